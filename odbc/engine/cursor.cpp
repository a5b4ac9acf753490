// Statement results over a stepped SQLite statement.
#include "odbc/engine/cursor.h"

#include <cstdio>
#include <cstring>

#include "odbc/engine/session.h"

namespace odbc::engine {
namespace {

// Type, size and decimals from a virtual-table column's declared type.
bool from_declared(const char* decl, ColumnInfo& c) {
  // Returns false for expressions, whose declared type is null, and for unknown type names;
  // describe() then derives their type from the values. Example: NUMERIC(10,2) gives kNumeric with
  // size 10 and decimals 2.
  if (!decl) return false;
  int a = 0, b = 0;
  if (std::sscanf(decl, "CHAR(%d)", &a) == 1)
    c.type = SqlType::kChar, c.size = a;
  else if (std::sscanf(decl, "NUMERIC(%d,%d)", &a, &b) == 2)
    c.type = SqlType::kNumeric, c.size = a, c.decimals = b;
  else if (!std::strcmp(decl, "DATE"))
    c.type = SqlType::kDate, c.size = 10;
  else if (!std::strcmp(decl, "LOGICAL"))
    c.type = SqlType::kBit, c.size = 1;
  else if (!std::strcmp(decl, "MEMO"))
    c.type = SqlType::kLongVarchar, c.size = 65535;
  else if (!std::strcmp(decl, "INTEGER"))
    c.type = SqlType::kInteger, c.size = 10;
  else if (!std::strcmp(decl, "DOUBLE"))
    c.type = SqlType::kDouble, c.size = 15;
  else if (!std::strcmp(decl, "CURRENCY"))
    c.type = SqlType::kDecimal, c.size = 19, c.decimals = 4;
  else if (!std::strcmp(decl, "DATETIME"))
    c.type = SqlType::kTimestamp, c.size = 19;
  else if (!std::strcmp(decl, "BLOB"))
    c.type = SqlType::kBinary, c.size = 65535;
  else
    return false;
  return true;
}

}  // namespace

// The first step runs here, so execution errors surface when the cursor is created and describe()
// can see the first row's value types. That row stays in pending_ until next() hands it out.
Cursor::Cursor(Session& session, sqlite3_stmt* statement) : session_(session), stmt_(statement) {
  try {
    pending_ = step();
  } catch (...) {
    sqlite3_finalize(stmt_);
    throw;
  }
  // A statement with no result columns changed data, and row_count_ takes the number of rows it
  // changed.
  if (sqlite3_column_count(stmt_) > 0)
    describe();
  else
    row_count_ = sqlite3_changes(session_.db());
}

Cursor::~Cursor() {
  sqlite3_finalize(stmt_);
}

bool Cursor::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  // The message is read before sqlite3_reset, which can replace the connection's error message.
  // Setting done_ stops later next() calls from stepping again.
  std::string message = sqlite3_errmsg(session_.db());
  sqlite3_reset(stmt_);
  done_ = true;
  throw EngineError(sqlstate_of(message), message);
}

void Cursor::describe() {
  const bool jet = session_.options().dialect == sql::Dialect::kJet;
  for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
    ColumnInfo c;
    c.name = session_.to_client(sqlite3_column_name(stmt_, i));
    if (from_declared(sqlite3_column_decltype(stmt_, i), c)) {
      // Table columns are reported as nullable under kJet only.
      c.nullable = jet;
      const char* table = sqlite3_column_table_name(stmt_, i);
      const char* origin = sqlite3_column_origin_name(stmt_, i);
      c.table = table ? session_.to_client(table) : "";
      c.base_column = origin ? session_.to_client(origin) : "";
    } else {
      // An expression takes the type of its first value. Without one (no row, or NULL, as an
      // aggregate over no records gives) it is numeric: a client then reads an absent number,
      // where as text it would read a blank that no number compares with.
      int type = pending_ ? sqlite3_column_type(stmt_, i) : SQLITE_NULL;
      if (type == SQLITE_INTEGER)
        c.type = SqlType::kInteger, c.size = 10;
      else if (type == SQLITE_FLOAT || type == SQLITE_NULL)
        c.type = SqlType::kDouble, c.size = 15;
      else if (type == SQLITE_BLOB)
        c.type = SqlType::kBinary, c.size = 65535;
      else
        c.type = SqlType::kVarchar, c.size = 254;
    }
    columns_.push_back(std::move(c));
  }
}

bool Cursor::next() {
  if (pending_) {
    pending_ = false;
    // Hands out the row already stepped by the constructor or rewind().
    return on_row_ = true;
  }
  if (done_) return on_row_ = false;
  return on_row_ = step();
}

void Cursor::rewind() {
  // Restarts the statement and steps to its first row again, leaving that row pending so the next
  // call to next() returns it.
  sqlite3_reset(stmt_);
  done_ = false;
  on_row_ = false;
  pending_ = step();
}

std::string Cursor::text(int i) const {
  const unsigned char* t = sqlite3_column_text(stmt_, i);
  if (!t) return "";
  // sqlite3_column_bytes is called after sqlite3_column_text so it gives the length of the text
  // form. The bytes are then converted to the client's encoding.
  return session_.to_client(
      std::string_view(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, i)));
}

std::string Cursor::blob(int i) const {
  // A zero-length blob can come back as a null pointer, which gives an empty string.
  const void* b = sqlite3_column_blob(stmt_, i);
  return b ? std::string(static_cast<const char*>(b), sqlite3_column_bytes(stmt_, i))
           : std::string();
}

}  // namespace odbc::engine
