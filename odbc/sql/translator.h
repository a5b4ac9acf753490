// Translation of the Jet (dBASE driver) and FoxPro dialects into SQLite SQL, on tokens: literals,
// operators and functions are rewritten to SQLite syntax or to functions the engine registers
// (xb_add, xb_concat, ...). Pure text to text: it does not know which tables or columns exist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "odbc/sql/token.h"

namespace odbc::sql {

// Name of the hidden column holding a record's deleted mark (FoxPro's DELETED()).
inline constexpr const char* kDeletedColumn = "_deleted_";

struct Translation {
  std::string sql;
  // Names written where a table is expected (FROM, JOIN, INTO, UPDATE), as written.
  std::vector<std::string> tables;
  // Jet's `INSERT INTO t SELECT ...` without a column list matches columns by name, which needs the
  // SELECT's result names: then insert_table is t and sql.substr(select_offset) is the SELECT.
  std::string insert_table;
  size_t select_offset = 0;
};

// Throws TranslateError for text it cannot translate.
Translation translate(std::string_view statement, Dialect dialect);

}  // namespace odbc::sql
