// SQLite connection per ODBC connection.
#include "odbc/engine/session.h"

#include <cctype>

#include "odbc/engine/functions.h"
#include "odbc/sql/translator.h"
#include "odbc/vtab/xbase_table.h"
#include "platform/filesystem.h"
#include "platform/path_lookup.h"
#include "xbase/codepage.h"
#include "xbase/table_context.h"

namespace odbc::engine {
namespace {

// created_ keys are upper-cased, so table names that differ only in case map to one virtual table.
std::string upper_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Embedded double quotes are doubled, so a"b becomes "a""b".
std::string quote_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The text left after the first statement may hold only whitespace and semicolons: "SELECT 1; "
// passes, and "SELECT 1; SELECT 2" does not.
bool only_separators(const char* tail) {
  for (; tail && *tail; ++tail)
    if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') return false;
  return true;
}

}  // namespace

// Prefix tests use rfind(x, 0). The missing-table test comes first, then missing column, then
// syntax-type errors. Every other message maps to HY000.
std::string sqlstate_of(const std::string& m) {
  if (m.rfind("no such table", 0) == 0) return "42S02";
  if (m.rfind("no such column", 0) == 0) return "42S22";
  if (m.find("syntax error") != std::string::npos || m.rfind("no such function", 0) == 0 ||
      m.find("wrong number of arguments") != std::string::npos ||
      m.find("unrecognized token") != std::string::npos || m == "incomplete input")
    return "42000";
  return "HY000";
}

// The static's initialiser runs once per process, so every later Session skips installing the key
// compiler.
Session::Session(SessionOptions options) : options_(std::move(options)) {
  // Tables with a production index are written through the table layer, which keys every tag
  // with the expression compiler: install it once in this library's copy of the runtime.
  static const bool keys_installed = (xbase::install_expression_key_compiler(), true);
  (void)keys_installed;
  if (options_.folder.empty() || !platform::folder_exists(options_.folder))
    throw EngineError("08001", "folder not found: " + options_.folder);
  const bool jet = options_.dialect == sql::Dialect::kJet;
  context_.opener = options_.opener
                        ? options_.opener
                        : [](const std::string& path) -> std::unique_ptr<vtab::TableSource> {
    return vtab::XbaseTable::open(path);
  };
  context_.codec.jet = jet;
  context_.show_deleted = options_.show_deleted;
  // Jet compares text without regard to case; FoxPro with Collate=Machine compares bytes and, with
  // its ANSI padding, ignores trailing blanks.
  context_.collation = jet ? vtab::kCaseInsensitiveCollation : "RTRIM";
  // Even a failed open can return a handle, so it is closed before throwing.
  if (sqlite3_open_v2(":memory:", &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw EngineError("08001", "cannot start the SQL engine");
  }
  // Dialect strings were already turned into single-quoted literals; a double-quoted word is a
  // name.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // The module gets the address of context_, so later changes such as the statement counter reach
  // it. context_ must stay alive until db_ is closed.
  if (vtab::register_dbf_module(db_, &context_) != SQLITE_OK ||
      register_functions(db_, options_.dialect) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw EngineError("08001", "cannot start the SQL engine: " + message);
  }
}

Session::~Session() {
  if (db_) {
    // An open transaction is rolled back before the close. sqlite3_close_v2 defers the actual
    // close until any statements still open are finalized.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
}

std::string Session::to_client(std::string_view utf8) const {
  if (options_.client_utf8) return std::string(utf8);
  auto converted = xbase::utf8_to_cp1252(utf8);
  return converted ? *converted : std::string(utf8);
}

std::string Session::from_client(std::string_view text) const {
  return options_.client_utf8 ? std::string(text) : xbase::cp1252_to_utf8(text);
}

void Session::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw EngineError(sqlstate_of(message), message);
  }
}

// Returns true when the table was already loaded or has just been attached as a virtual table. It
// returns false when the name is rejected or no such .dbf file exists.
bool Session::ensure_table(const std::string& name) {
  // Only plain names of the folder: nothing that reaches another folder.
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." ||
      name == "..")
    return false;
  if (created_.count(upper_ascii(name))) return true;
  std::string path = platform::resolve_path(options_.folder + "/" + name + ".dbf");
  if (!platform::file_exists(path)) return false;
  // exec throws when creation fails, so the name is recorded only after success.
  exec(vtab::create_table_sql(name, path));
  created_.insert(upper_ascii(name));
  return true;
}

std::vector<std::string> Session::table_names() const {
  std::vector<platform::FolderEntry> entries;
  std::vector<std::string> names;
  if (platform::list_folder(options_.folder, "*.dbf", entries) != 0) return names;
  // Removes the last four characters, the '.dbf' extension. A folder that cannot be listed gives
  // an empty list.
  for (const auto& e : entries) names.push_back(e.name.substr(0, e.name.size() - 4));
  return names;
}

sqlite3_stmt* Session::prepare(const std::string& sql) {
  // A statement may name several tables that were never loaded. Each failed prepare loads the one
  // it reports and retries, for at most 16 extra attempts.
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) ==
        SQLITE_OK) {
      // A string holding only whitespace or comments prepares successfully but yields no
      // statement.
      if (!stmt) throw EngineError("42000", "empty statement");
      if (!only_separators(tail)) {
        sqlite3_finalize(stmt);
        throw EngineError("42000", "only one statement can be executed at a time");
      }
      return stmt;
    }
    std::string message = sqlite3_errmsg(db_);
    // A table the token pass did not see (e.g. named only inside an unusual construct).
    const std::string prefix = "no such table: ";
    if (attempt < 16 && message.rfind(prefix, 0) == 0) {
      std::string name = message.substr(prefix.size());
      if (name.rfind("main.", 0) == 0) name = name.substr(5);
      // An already-loaded name that is still reported missing is not retried. This ends the loop
      // instead of repeating the same failure.
      if (!created_.count(upper_ascii(name)) && ensure_table(name)) continue;
    }
    throw EngineError(sqlstate_of(message), message);
  }
}

// Jet fills the columns of an `INSERT INTO t SELECT ...` by the names of the SELECT's columns.
std::string Session::match_insert_columns(const std::string& table, const std::string& select_sql) {
  // The target's column names come from preparing a SELECT * that is never stepped.
  sqlite3_stmt* target = prepare("SELECT * FROM " + quote_name(table));
  std::vector<std::string> fields;
  for (int i = 0; i < sqlite3_column_count(target); ++i)
    fields.push_back(sqlite3_column_name(target, i));
  sqlite3_finalize(target);
  sqlite3_stmt* source = prepare(select_sql);
  std::string list;
  std::set<std::string> seen;
  for (int i = 0; i < sqlite3_column_count(source); ++i) {
    std::string name = sqlite3_column_name(source, i);
    std::string found;
    for (const std::string& f : fields)
      if (upper_ascii(f) == upper_ascii(name)) found = f;
    // An unknown name is reported as 42S22 and a field named twice as 42000. The source statement
    // is finalized before either is thrown.
    if (found.empty() || !seen.insert(upper_ascii(found)).second) {
      sqlite3_finalize(source);
      throw EngineError(found.empty() ? "42S22" : "42000",
                        (found.empty() ? "INSERT INTO " + table + ": unknown field name "
                                       : "INSERT INTO " + table + ": field given twice ") +
                            name);
    }
    list += (list.empty() ? "" : ", ") + quote_name(found);
  }
  sqlite3_finalize(source);
  return "INSERT INTO " + quote_name(table) + " (" + list + ") " + select_sql;
}

std::unique_ptr<Cursor> Session::execute(std::string_view statement) {
  sql::Translation t;
  try {
    t = sql::translate(statement, options_.dialect);
  } catch (const sql::TranslateError& e) {
    throw EngineError("42000", std::string("cannot translate the statement: ") + e.what());
  }
  // ensure_table's result is ignored here; a table that still does not exist surfaces when prepare
  // fails with "no such table".
  for (const std::string& name : t.tables) ensure_table(from_client(name));
  std::string sql = from_client(t.sql);
  // select_offset marks where the SELECT begins in the translated text, and that part alone is
  // matched against the target's fields.
  if (!t.insert_table.empty())
    sql = match_insert_columns(from_client(t.insert_table),
                               from_client(t.sql.substr(t.select_offset)));
  // With autocommit off, a transaction is opened before the first statement and stays open until
  // end_transaction or set_autocommit(true).
  if (!autocommit_ && sqlite3_get_autocommit(db_)) exec("BEGIN");
  ++context_.statement;
  // The statement counter is raised before the Cursor steps the statement for the first time.
  return std::make_unique<Cursor>(*this, prepare(sql));
}

// The SQL is used as given: no translation, no client conversion and no implicit BEGIN. Tables
// load only through prepare's retry.
std::unique_ptr<Cursor> Session::execute_native(const std::string& utf8_sql) {
  ++context_.statement;
  return std::make_unique<Cursor>(*this, prepare(utf8_sql));
}

std::string Session::native_sql(std::string_view statement) const {
  try {
    return sql::translate(statement, options_.dialect).sql;
  } catch (const sql::TranslateError& e) {
    throw EngineError("42000", std::string("cannot translate the statement: ") + e.what());
  }
}

void Session::set_autocommit(bool on) {
  // Turning autocommit on commits whatever transaction the manual mode left open.
  if (on && !autocommit_ && !sqlite3_get_autocommit(db_)) exec("COMMIT");
  autocommit_ = on;
}

void Session::end_transaction(bool commit) {
  // With no transaction open there is nothing to end, so both COMMIT and ROLLBACK are skipped.
  if (sqlite3_get_autocommit(db_)) return;
  exec(commit ? "COMMIT" : "ROLLBACK");
}

}  // namespace odbc::engine
