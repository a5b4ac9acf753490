// Path composition and decomposition with the rules of Windows paths, on strings: `\` and `/`
// separate folders, `:` ends a drive, a path is rooted when it starts with a separator or a drive.
// Only the folder tests touch the file system; nothing here fails for a path that does not exist.
//
// Arguments are texts; where the system's value can be absent (NIL) the type says so: an absent
// extension removes it, an absent value is an empty folder, and a folder part that cannot be taken
// is answered as absent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace renova {

// Folder and name joined with one `\` (none added after `\`, `/` or `:`), both trimmed and cleaned.
// An empty name answers the trimmed folder, an empty folder the trimmed name; a rooted name
// answers itself. No `.` or `..` is resolved.
std::string COMBINEPATH(std::string_view folder, std::string_view name);

// True when the cleaned path starts with a separator or has `:` as its second character.
bool ISPATHROOTED(std::string_view path);

// The trimmed path without double quotes, `<`, `>`, `|` and control characters.
std::string GETSAFEPATH(std::string_view path);

// The last component (after the last `\`, `/` or `:`).
std::string GETFILENAME(std::string_view path);
// The last component without its last extension.
std::string GETFILENAMEWITHOUTEXTENSION(std::string_view path);
// The extension of the last component with its dot ("" when there is none or it is only a dot).
std::string GETEXTENSION(std::string_view path);
// The path with its extension replaced by ext (a dot is added when ext has none); an absent ext
// removes the extension, an empty one leaves the dot.
std::string CHANGEEXTENSION(std::string_view path, std::optional<std::string_view> ext);

// The folder part with its trailing separator ("C:\Datos\Diario.dbf" gives "C:\Datos\"); a path
// naming an existing folder answers itself; a path no longer than its root answers nothing.
std::optional<std::string> GETDIRECTORYNAME(std::string_view path);

// The trimmed text ending in one trailing separator (an empty or absent value gives "").
std::string ADDROOT(std::optional<std::string_view> value);
// The trimmed text without one trailing separator.
std::string SUBROOT(std::optional<std::string_view> value);
// The same for any value, first turned into text: NIL "", a number its digits, a logical ".T." or
// ".F.", a date its display form.
std::string ADDROOT(const xbase::Value& value);
std::string SUBROOT(const xbase::Value& value);

// `.` segments dropped and each `..` removing the segment before it ("C:\App\Bin\..\EMP" gives
// "C:\App\EMP"). A path too long for the system is answered unchanged.
std::string RESOLVEPATH(std::string_view path);

// True only when the path names an existing folder.
bool DIRECTORYEXISTS(std::string_view path);
// True when the folder part of the path exists.
bool EXISTSPATH(std::string_view path);

namespace internal {

// Number of leading characters of a cleaned path that form its root: 1 for `\x`, the server and
// share of `\\server\share\x`, 2 for `C:x`, 3 for `C:\x`, 0 otherwise.
std::size_t nGetRootLength(std::string_view path);

// True for the separators that end a folder name in ADDROOT and SUBROOT: `\`, and on systems
// whose own separator is `/`, `/` as well.
bool is_trailing_separator(char c);

}  // namespace internal

}  // namespace renova
