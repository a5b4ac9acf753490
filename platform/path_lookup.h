// Name lookup for data that come from Windows: a path written with `\` separators is mapped to the
// native separator, and each name in it that does not exist as written is looked up in its folder
// without regard to case ("EMPRESA.DBF", "empresa.dbf" and "Empresa.Dbf" are one file). Names that
// do not exist in any case are kept as written, so the result also serves to create new files.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The native path for a path in either separator style, with existing names in their stored case.
std::string resolve_path(std::string_view path);

// `\` to `/` only, with no lookup.
std::string native_separators(std::string_view path);

// Case-insensitive equality of two names (ASCII letters and the Windows-1252 accented letters).
bool same_name(std::string_view a, std::string_view b);

}  // namespace platform
