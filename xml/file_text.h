// Whole files as bytes for the XML readers and writers: read a file into memory, and write a file
// through a temporary name beside it so that a reader never sees it half-written.
#pragma once

#include <string>
#include <string_view>

namespace xml {

// Reads the whole file; 0 or the os code of platform/os_error.h.
int read_file_text(std::string_view path, std::string& text);

// Replaces (or creates) the file with the bytes: written under a temporary name in the same folder,
// then put in place in one step. 0 or an os code; on failure the previous file is untouched.
int write_file_text(std::string_view path, std::string_view text);

}  // namespace xml
