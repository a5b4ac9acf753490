// Catalog functions: tables of the folder, their columns and the data types, as result sets built
// by SQLite queries over literal rows.
#include "odbc/api/handles.h"
#include "odbc/engine/functions.h"
#include "xbase/codepage.h"

using namespace odbc::api;

namespace {

// Wraps a name in single quotes for the SQLite text of a catalog row, doubling each quote inside,
// so O'Hara becomes 'O''Hara' and cannot end the literal early.
std::string literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// ODBC search patterns use `%` and `_`; an empty or missing pattern matches everything.
bool matches(const std::string& pattern, const std::string& name) {
  // An empty pattern is answered without calling like_match, so a missing table or column argument
  // lists every name.
  if (pattern.empty()) return true;
  return odbc::engine::like_match(pattern, name, true);
}

// Replaces whatever result the statement held with a new cursor, clearing the fetch position and
// the column being read so that the new rows start fresh.
SQLRETURN result(Statement& s, const std::string& columns, const std::vector<std::string>& rows,
                 const std::string& empty_select) {
  s.cursor.reset();
  s.fetched = false;
  s.data_column = 0;
  std::string sql;
  // With no rows the query still has to name the columns, so empty_select gives one all-NULL row
  // under those names and LIMIT 0 removes it, leaving an empty result with the right headings.
  if (rows.empty()) {
    sql = empty_select + " LIMIT 0";
  } else {
    sql = "SELECT * FROM (SELECT " + rows[0].substr(0, 0);
    // Each row is already SQL text for one tuple; columns "A,B" with rows "1, 2" and "3, 4" give
    // WITH r(A,B) AS (VALUES (1, 2),(3, 4)) SELECT * FROM r.
    sql = "WITH r(" + columns + ") AS (VALUES ";
    for (size_t i = 0; i < rows.size(); ++i)
      sql += (i ? "," : "") + std::string("(") + rows[i] + ")";
    sql += ") SELECT * FROM r";
  }
  // The rows are read later through s.cursor; errors thrown here reach the caller's guarded
  // wrapper, and SQL_SUCCESS is only returned once the query has run.
  s.cursor = s.dbc->session->execute_native(sql);
  return SQL_SUCCESS;
}

// Splits the comma-separated heading list into NULL AS columns: "A,B" becomes SELECT NULL AS A,
// NULL AS B, because the loop runs one more time past the last comma.
std::string empty_of(const std::string& columns) {
  std::string sql = "SELECT ";
  size_t start = 0;
  bool first = true;
  while (start <= columns.size()) {
    size_t comma = columns.find(',', start);
    if (comma == std::string::npos) comma = columns.size();
    sql += (first ? "" : ", ") + std::string("NULL AS ") + columns.substr(start, comma - start);
    first = false;
    start = comma + 1;
  }
  return sql;
}

// Name, SQL type, size, prefix/suffix of each type the driver reports.
struct TypeRow {
  const char* name;
  int type;
  int size;
  const char* quote;
};
// The order here is the order of the SQLGetTypeInfo rows; an empty quote marks a type whose
// literals need no prefix or suffix.
const TypeRow kTypes[] = {
    {"LOGICAL", SQL_BIT, 1, ""},
    {"CHAR", SQL_CHAR, 254, "'"},
    {"NUMERIC", SQL_NUMERIC, 20, ""},
    {"INTEGER", SQL_INTEGER, 10, ""},
    {"DOUBLE", SQL_DOUBLE, 15, ""},
    {"DATE", SQL_TYPE_DATE, 10, "'"},
    {"DATETIME", SQL_TYPE_TIMESTAMP, 19, "'"},
    {"MEMO", SQL_LONGVARCHAR, 65535, "'"},
};

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* types,
                            SQLSMALLINT types_length) {
  Statement* s = as_stmt(handle);
  if (!s) return SQL_INVALID_HANDLE;
  s->diagnostics.clear();
  return guarded(*s, [&] {
    const std::string columns = "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS";
    std::string pattern = s->dbc->session->from_client(text_arg(table, table_length));
    std::string wanted = text_arg(types, types_length);
    std::vector<std::string> rows;
    // Only tables exist here, so rows are built when no type list was given, when it names TABLE
    // anywhere, or when it is the lone wildcard; a request only for views gets an empty result.
    if (wanted.empty() || wanted.find("TABLE") != std::string::npos || wanted == "%") {
      // The pattern is converted with from_client before matching because table_names answers in
      // the session's own encoding.
      for (const std::string& name : s->dbc->session->table_names())
        if (matches(pattern, name))
          rows.push_back("NULL, NULL, " + literal(name) + ", 'TABLE', NULL");
    }
    return result(*s, columns, rows, empty_of(columns));
  });
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                             SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* column,
                             SQLSMALLINT column_length) {
  Statement* s = as_stmt(handle);
  if (!s) return SQL_INVALID_HANDLE;
  s->diagnostics.clear();
  return guarded(*s, [&] {
    const std::string columns =
        "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,DATA_TYPE,TYPE_NAME,COLUMN_SIZE,BUFFER_"
        "LENGTH,"
        "DECIMAL_DIGITS,NUM_PREC_RADIX,NULLABLE,REMARKS,COLUMN_DEF,SQL_DATA_TYPE,SQL_DATETIME_SUB,"
        "CHAR_OCTET_LENGTH,ORDINAL_POSITION,IS_NULLABLE";
    auto& session = *s->dbc->session;
    std::string table_pattern = session.from_client(text_arg(table, table_length));
    std::string column_pattern = session.from_client(text_arg(column, column_length));
    std::vector<std::string> rows;
    for (const std::string& name : session.table_names()) {
      // Tables that ensure_table cannot make ready are skipped silently rather than failing the
      // whole listing.
      if (!matches(table_pattern, name) || !session.ensure_table(name)) continue;
      // LIMIT 0 reads no rows; only the cursor's column descriptions are needed.
      auto cursor = session.execute_native("SELECT * FROM \"" + name + "\" LIMIT 0");
      for (int i = 0; i < cursor->column_count(); ++i) {
        const auto& c = cursor->column(i);
        std::string column_name = session.from_client(c.name);
        if (!matches(column_pattern, column_name)) continue;
        int type = 0;
        std::string type_name;
        using odbc::engine::SqlType;
        switch (c.type) {
          case SqlType::kChar:
            type = SQL_CHAR, type_name = "CHAR";
            break;
          case SqlType::kNumeric:
            type = SQL_NUMERIC, type_name = "NUMERIC";
            break;
          case SqlType::kDate:
            // Applications that asked for ODBC 2 behaviour get the older date and timestamp codes,
            // the others the ODBC 3 ones.
            type = s->dbc->odbc2() ? SQL_DATE : SQL_TYPE_DATE, type_name = "DATE";
            break;
          case SqlType::kBit:
            type = SQL_BIT, type_name = "LOGICAL";
            break;
          case SqlType::kLongVarchar:
            type = SQL_LONGVARCHAR, type_name = "MEMO";
            break;
          case SqlType::kInteger:
            type = SQL_INTEGER, type_name = "INTEGER";
            break;
          case SqlType::kDouble:
            type = SQL_DOUBLE, type_name = "DOUBLE";
            break;
          case SqlType::kDecimal:
            type = SQL_DECIMAL, type_name = "CURRENCY";
            break;
          case SqlType::kTimestamp:
            type = s->dbc->odbc2() ? SQL_TIMESTAMP : SQL_TYPE_TIMESTAMP, type_name = "DATETIME";
            break;
          default:
            type = SQL_LONGVARBINARY, type_name = "BLOB";
        }
        // BUFFER_LENGTH and CHAR_OCTET_LENGTH both repeat the column size, NUM_PREC_RADIX is
        // always 10, and ORDINAL_POSITION counts from 1, so the third column reports 3.
        rows.push_back("NULL, NULL, " + literal(name) + ", " + literal(column_name) + ", " +
                       std::to_string(type) + ", " + literal(type_name) + ", " +
                       std::to_string(c.size) + ", " + std::to_string(c.size) + ", " +
                       std::to_string(c.decimals) + ", 10, " + (c.nullable ? "1" : "0") +
                       ", NULL, NULL, " + std::to_string(type) + ", NULL, " +
                       std::to_string(c.size) + ", " + std::to_string(i + 1) + ", " +
                       (c.nullable ? "'YES'" : "'NO'"));
      }
    }
    return result(*s, columns, rows, empty_of(columns));
  });
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT wanted) {
  Statement* s = as_stmt(handle);
  if (!s) return SQL_INVALID_HANDLE;
  s->diagnostics.clear();
  return guarded(*s, [&] {
    const std::string columns =
        "TYPE_NAME,DATA_TYPE,COLUMN_SIZE,LITERAL_PREFIX,LITERAL_SUFFIX,CREATE_PARAMS,NULLABLE,CASE_"
        "SENSITIVE,"
        "SEARCHABLE,UNSIGNED_ATTRIBUTE,FIXED_PREC_SCALE,AUTO_UNIQUE_VALUE,LOCAL_TYPE_NAME,MINIMUM_"
        "SCALE,"
        "MAXIMUM_SCALE,SQL_DATA_TYPE,SQL_DATETIME_SUB,NUM_PREC_RADIX,INTERVAL_PRECISION";
    std::vector<std::string> rows;
    for (const TypeRow& t : kTypes) {
      int type = t.type;
      // The type is mapped before the filter, so an ODBC 2 caller asking for SQL_DATE still finds
      // the DATE row.
      if (s->dbc->odbc2() && type == SQL_TYPE_DATE) type = SQL_DATE;
      if (s->dbc->odbc2() && type == SQL_TYPE_TIMESTAMP) type = SQL_TIMESTAMP;
      if (wanted != SQL_ALL_TYPES && wanted != type) continue;
      // The quote text goes through literal too, so a single quote becomes the SQL text '''' and
      // yields the one-character value.
      std::string q = *t.quote ? literal(t.quote) : "NULL";
      // Every type reports nullable and fully searchable (3); only NUMERIC gets a maximum scale,
      // 19, and unquoted types report radix 10 while quoted ones report NULL.
      rows.push_back(literal(t.name) + ", " + std::to_string(type) + ", " + std::to_string(t.size) +
                     ", " + q + ", " + q + ", NULL, 1, 0, 3, NULL, 0, 0, " + literal(t.name) +
                     ", 0, " + (t.type == SQL_NUMERIC ? "19" : "0") + ", " + std::to_string(type) +
                     ", NULL, " + (t.quote[0] ? "NULL" : "10") + ", NULL");
    }
    return result(*s, columns, rows, empty_of(columns));
  });
}

}  // extern "C"
