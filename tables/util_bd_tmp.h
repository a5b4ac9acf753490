// Temporary tables of the application's tools: a free numbered file name, a table created there
// and opened exclusive with tags on the given keys, and several of them at once. The update run
// itself does not use them.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "xbase/dbf_header.h"

namespace renova {

// A free name folder + prefix + four-digit number + extension (folder: the temporary folder;
// an extension without its dot becomes "." + its first three characters). An index file left
// under that base name is erased.
std::string CFILETMP(const std::optional<std::string>& folder = std::nullopt,
                     const std::string& prefix = "TMP", const std::string& extension = ".DBF");

// No key, one key text (tag "TAG1") or one per tag ("TAG1", "TAG2"...); a key ending in "."
// makes a descending tag.
using TmpKeys = std::variant<std::monostate, std::string, std::vector<std::string>>;

// Creates a temporary table of that structure under a CFILETMP name (stored in `name`), opens it
// exclusive with its tags, the first in control. Answers the alias, or "" (an empty structure, or
// a table that did not open).
std::string MAKETMP(std::string& name, const std::vector<xbase::FieldSpec>& structure,
                    const std::optional<std::string>& folder = std::nullopt,
                    const std::string& prefix = "TMP", const std::string& extension = ".DBF",
                    const TmpKeys& keys = {});

// MAKETMP for each structure with the matching keys; `aliases` receives the aliases. Answers the
// file names, empty where a table was not created.
std::vector<std::string> CREATMPFILES(const std::vector<std::vector<xbase::FieldSpec>>& structures,
                                      const std::vector<TmpKeys>& keys,
                                      std::vector<std::string>& aliases);

}  // namespace renova
