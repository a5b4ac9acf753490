// One SQLite connection standing for one ODBC connection on a folder of tables: the dialect's
// functions and collations, tables made into virtual tables on first mention, statements
// translated and executed, transactions. Knows nothing of ODBC handles.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "odbc/engine/cursor.h"
#include "odbc/engine/engine_error.h"
#include "odbc/sql/token.h"
#include "odbc/vtab/dbf_module.h"

namespace odbc::engine {

struct SessionOptions {
  sql::Dialect dialect = sql::Dialect::kJet;
  std::string folder;
  bool show_deleted = false;  // records marked for deletion take part in statements
  bool client_utf8 = false;   // the client's text is UTF-8 instead of Windows-1252
  vtab::TableOpener opener;   // how tables are opened; empty: the default store
};

class Session {
 public:
  // Throws EngineError (08001) when the folder does not exist or SQLite cannot start.
  explicit Session(SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Translates and runs one statement given in the client's character set. Throws EngineError.
  std::unique_ptr<Cursor> execute(std::string_view statement);
  // Runs SQLite SQL as it is (UTF-8), for the driver's own catalog queries. Throws EngineError.
  std::unique_ptr<Cursor> execute_native(const std::string& utf8_sql);
  // The SQLite text a statement becomes (in the client's character set). Throws EngineError.
  std::string native_sql(std::string_view statement) const;

  void set_autocommit(bool on);
  bool autocommit() const { return autocommit_; }
  // Commits or rolls back the open transaction, if any. Throws EngineError.
  void end_transaction(bool commit);

  const SessionOptions& options() const { return options_; }
  sqlite3* db() const { return db_; }
  std::string to_client(std::string_view utf8) const;
  std::string from_client(std::string_view text) const;

  // Creates the virtual table for a name of the folder; false when no such table file exists.
  bool ensure_table(const std::string& name);
  // Table names of the folder (file names of its .dbf files without extension).
  std::vector<std::string> table_names() const;

 private:
  sqlite3_stmt* prepare(const std::string& utf8_sql);
  std::string match_insert_columns(const std::string& table, const std::string& select_sql);
  void exec(const std::string& sql);

  SessionOptions options_;
  vtab::ModuleContext context_;
  sqlite3* db_ = nullptr;
  std::set<std::string> created_;  // upper-case names of the virtual tables made so far
  bool autocommit_ = true;
};

}  // namespace odbc::engine
