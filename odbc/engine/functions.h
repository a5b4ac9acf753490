// The SQL functions the translated statements call (xb_add, jet_instr, vfp_str, ...), plus the
// replacements of SQLite's upper(), lower(), like() and 0-argument date(), whose built-ins are
// ASCII-only or answer in UTC. Text arrives and leaves as UTF-8 and is handled as Windows-1252.
#pragma once

#include <sqlite3.h>

#include "odbc/sql/token.h"

namespace odbc::engine {

// Returns an SQLite result code.
int register_functions(sqlite3* db, sql::Dialect dialect);

// LIKE with the dialect's rules, on Windows-1252 bytes: `%` and `_`; Jet also folds case (ESWIN)
// and accepts `[abc]`, `[a-z]` and `[!abc]` lists.
bool like_match(std::string_view pattern, std::string_view text, bool jet, int escape = -1);

}  // namespace odbc::engine
