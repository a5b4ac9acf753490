// The result of one executed statement: the row count of a change, or a forward cursor over a
// query's rows whose first row was already stepped (it gives expression columns their types).
// Rewinding re-runs the query, which is how a static cursor's FIRST is answered.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace odbc::engine {

enum class SqlType {
  kChar,
  kVarchar,
  kLongVarchar,
  kNumeric,
  kDecimal,
  kInteger,
  kDouble,
  kBit,
  kDate,
  kTimestamp,
  kBinary
};

struct ColumnInfo {
  std::string name;  // in the client's character set
  SqlType type = SqlType::kVarchar;
  int size = 254;
  int decimals = 0;
  bool nullable = true;
  std::string table;        // base table, empty for expressions
  std::string base_column;  // base column, empty for expressions
};

class Session;

class Cursor {
 public:
  // Takes the prepared statement and steps it once; throws EngineError when that fails.
  Cursor(Session& session, sqlite3_stmt* statement);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  bool is_query() const { return !columns_.empty(); }
  long long row_count() const { return row_count_; }  // rows changed; -1 for a query
  int column_count() const { return static_cast<int>(columns_.size()); }
  const ColumnInfo& column(int i) const { return columns_.at(i); }

  // Moves to the next row; false past the last one. Throws EngineError.
  bool next();
  // Back before the first row.
  void rewind();
  bool on_row() const { return on_row_; }

  // Values of the current row. Text comes in the client's character set.
  int value_type(int i) const { return sqlite3_column_type(stmt_, i); }
  std::int64_t integer(int i) const { return sqlite3_column_int64(stmt_, i); }
  double real(int i) const { return sqlite3_column_double(stmt_, i); }
  std::string text(int i) const;
  std::string blob(int i) const;

 private:
  bool step();
  void describe();

  Session& session_;
  sqlite3_stmt* stmt_;
  std::vector<ColumnInfo> columns_;
  long long row_count_ = -1;
  bool pending_ = false;  // a row stepped but not yet handed out
  bool done_ = false;
  bool on_row_ = false;
};

}  // namespace odbc::engine
