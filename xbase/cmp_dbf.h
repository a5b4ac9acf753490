// Content comparison of two tables (CMPDBF): byte-identical files, or the same structure and, for
// every record of the first, a record of the second with the same first field and equal fields.
#pragma once

#include <string>

namespace xbase {

// True when the two tables hold the same data. Both are opened exclusively under the aliases
// "cAlias1" and "cAlias2" of the process's work areas; an open failure throws xbase::Error.
// Fields of different types at the same position count as a difference.
bool cmp_dbf(const std::string& table1, const std::string& table2);

}  // namespace xbase
