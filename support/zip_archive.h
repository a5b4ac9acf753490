// Zip archives of a few files, as the incident mail sends them: each file stored under its own name
// without folders, deflated at a given level. The archive is written under a temporary name and
// renamed into place when complete, so a failure never leaves a partial archive under its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace renova {

// Writes `archive` (replacing an older one) with every file of `files` (Windows-1252 names, either
// separator), compressed with deflate at `level` 1..9. Throws xbase::Error naming the file that
// failed; an empty list is an error too (there would be nothing to send).
void zip_files(std::string_view archive, const std::vector<std::string>& files, int level);

}  // namespace renova
