// Whole-folder copy and the file or folder move that never replaces, as the update uses them to
// copy an installation's folders and to set previous data aside. The copy raises a run-time error
// for a file it cannot copy; the move answers its outcome.
#pragma once

#include <string>
#include <string_view>

namespace renova {

// Copies the tree of the source folder into the target folder (created when missing; an existing
// one stays), replacing files of the same name. Hidden entries are not copied. Throws
// xbase::Error for a source folder that cannot be listed and for a file or folder that cannot be
// copied (what was copied before stays).
void COPYDIRECTORY(std::string_view source, std::string_view target);

// Renames a file or folder; false when the system refuses, also when the target exists (nothing
// is replaced and the source stays where it was).
bool MOVEFILE(std::string_view source, std::string_view target);

// The installation's file version text, which the updater does not keep: always empty.
std::string FILEVERCONT();

}  // namespace renova
