// Statement attributes, execution, result description, fetching and column data.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "odbc/api/handles.h"

using namespace odbc::api;
using odbc::engine::SqlType;

namespace {

// Maps the engine's column type to an ODBC SQL type code. kDate and kTimestamp get the ODBC 2
// codes when the environment chose ODBC 2 behaviour and the ODBC 3 codes otherwise. kBinary is
// always reported as SQL_LONGVARBINARY.
SQLSMALLINT sql_type_code(SqlType type, bool odbc2) {
  switch (type) {
    case SqlType::kChar:
      return SQL_CHAR;
    case SqlType::kVarchar:
      return SQL_VARCHAR;
    case SqlType::kLongVarchar:
      return SQL_LONGVARCHAR;
    case SqlType::kNumeric:
      return SQL_NUMERIC;
    case SqlType::kDecimal:
      return SQL_DECIMAL;
    case SqlType::kInteger:
      return SQL_INTEGER;
    case SqlType::kDouble:
      return SQL_DOUBLE;
    case SqlType::kBit:
      return SQL_BIT;
    case SqlType::kDate:
      return odbc2 ? SQL_DATE : SQL_TYPE_DATE;
    case SqlType::kTimestamp:
      return odbc2 ? SQL_TIMESTAMP : SQL_TYPE_TIMESTAMP;
    case SqlType::kBinary:
      return SQL_LONGVARBINARY;
  }
  // Reached only for a value outside the listed enumerators; such a column is described as
  // variable-length character data.
  return SQL_VARCHAR;
}

// Looks up the statement and empties its diagnostic list, so records left by an earlier call are
// not reported for this one. A handle of another kind gives nullptr, which each entry point turns
// into SQL_INVALID_HANDLE.
Statement* begin(SQLHSTMT handle) {
  Statement* s = as_stmt(handle);
  if (s) s->diagnostics.clear();
  return s;
}

// Also resets the fetch flag and the SQLGetData position, so a later cursor starts with no row
// handed out and its first SQLGetData begins at offset zero.
void close_cursor(Statement& s) {
  s.cursor.reset();
  s.fetched = false;
  s.data_column = 0;
  s.data_offset = 0;
}

// Replaces the statement's result with that of text. The old cursor is closed before anything
// else, so a failed execution (08003 here, or an exception from execute) leaves the statement with
// no cursor. Callers run this inside guarded(), which turns what execute throws into a diagnostic.
SQLRETURN run(Statement& s, const std::string& text) {
  close_cursor(s);
  if (!s.dbc->session) return s.add("08003", "connection not open", SQL_ERROR);
  s.cursor = s.dbc->session->execute(text);
  return SQL_SUCCESS;
}

// A numeric column's text: its decimals when the column has them ("20.00"), else the shortest form.
std::string number_text(const odbc::engine::Cursor& c, int i) {
  const auto& info = c.column(i);
  char buf[64];
  // Whole values in a column without decimals print as plain integers, e.g. 42 gives "42".
  if (c.value_type(i) == SQLITE_INTEGER && info.decimals == 0) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.integer(i)));
  } else if (info.type == SqlType::kNumeric || info.type == SqlType::kDecimal) {
    std::snprintf(buf, sizeof buf, "%.*f", info.decimals, c.real(i));
  } else if (c.value_type(i) == SQLITE_INTEGER) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.integer(i)));
  } else {
    // Remaining floats use up to 15 significant digits with trailing zeros dropped: 0.5 gives
    // "0.5" and 1e20 gives "1e+20".
    std::snprintf(buf, sizeof buf, "%.15g", c.real(i));
  }
  return buf;
}

// Numbers go through number_text and blobs come back as raw bytes. Text and NULL values go through
// text(), where NULL reads as an empty string.
std::string value_text(const odbc::engine::Cursor& c, int i) {
  int t = c.value_type(i);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return number_text(c, i);
  if (t == SQLITE_BLOB) return c.blob(i);
  return c.text(i);
}

// Year, month, day and time of a 'YYYY-MM-DD[ HH:MM:SS[.mmm]]' text; false when it is none.
bool parse_timestamp(const std::string& s, SQL_TIMESTAMP_STRUCT& ts) {
  // The time fields start at zero, so a text holding only a date gives midnight.
  int y, m, d, hh = 0, mi = 0, ss = 0;
  // The date part is required; without three leading numbers the text is not a timestamp.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return false;
  int millis = 0;
  // The time part is optional and read field by field. sscanf stops at the first mismatch and
  // keeps what it has read, so a time given as hours and minutes leaves seconds and milliseconds
  // at zero.
  if (s.size() > 10) std::sscanf(s.c_str() + 10, " %2d:%2d:%2d.%3d", &hh, &mi, &ss, &millis);
  ts = {};
  // For example, a text ending in .250 gives 250 × 1000000 = 250000000.
  ts.fraction = static_cast<SQLUINTEGER>(millis) * 1000000u;  // nanoseconds
  ts.year = static_cast<SQLSMALLINT>(y);
  ts.month = static_cast<SQLUSMALLINT>(m);
  ts.day = static_cast<SQLUSMALLINT>(d);
  ts.hour = static_cast<SQLUSMALLINT>(hh);
  ts.minute = static_cast<SQLUSMALLINT>(mi);
  ts.second = static_cast<SQLUSMALLINT>(ss);
  return true;
}

// Writes a fixed-size C value without consulting any buffer length. A null target still gets its
// size reported through the indicator.
template <typename T>
SQLRETURN put_fixed(T v, SQLPOINTER target, SQLLEN* indicator) {
  if (target) std::memcpy(target, &v, sizeof v);
  if (indicator) *indicator = sizeof v;
  return SQL_SUCCESS;
}

// Serves SQLGetData for one column of the current row. data_column and data_offset remember which
// column is being read and how far. Character and binary values are handed out in pieces across
// calls; every other value is given once, after which the same column gives SQL_NO_DATA.
SQLRETURN get_data(Statement& s, SQLUSMALLINT column, SQLSMALLINT ctype, SQLPOINTER target,
                   SQLLEN size, SQLLEN* indicator) {
  auto* c = s.cursor.get();
  // Needs an open query cursor that stands on a row, that is, after a successful fetch.
  if (!c || !c->is_query() || !c->on_row())
    return s.add("24000", "invalid cursor state", SQL_ERROR);
  if (column < 1 || column > c->column_count())
    return s.add("07009", "invalid column number", SQL_ERROR);
  int i = column - 1;
  // Moving to a different column resets the offset, so going back to an earlier column reads it
  // again from the start.
  if (s.data_column != column) {
    s.data_column = column;
    s.data_offset = 0;
  }
  // NULL is reported once through the indicator. Offset 1 marks it as delivered, so the next call
  // gives SQL_NO_DATA. Without an indicator there is nowhere to put SQL_NULL_DATA, hence 22002.
  if (c->value_type(i) == SQLITE_NULL) {
    if (!indicator)
      return s.add("22002", "indicator variable required but not supplied", SQL_ERROR);
    if (s.data_offset > 0) return SQL_NO_DATA;
    s.data_offset = 1;
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  const SqlType type = c->column(i).type;
  // SQL_C_DEFAULT picks the C type from the column: kInteger gives SQL_C_SLONG, kDouble
  // SQL_C_DOUBLE, kBinary SQL_C_BINARY, and every other type, dates included, is read as text.
  if (ctype == SQL_C_DEFAULT) {
    ctype = type == SqlType::kInteger  ? SQL_C_SLONG
            : type == SqlType::kDouble ? SQL_C_DOUBLE
            : type == SqlType::kBinary ? SQL_C_BINARY
                                       : SQL_C_CHAR;
  }
  switch (ctype) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
      // Example with the value "ABCDE" read as SQL_C_CHAR with size 3 (room 2): the calls give
      // "AB" with indicator 5 and 01004, then "CD" with 3 and 01004, then "E" with 1 and
      // SQL_SUCCESS, then SQL_NO_DATA.
      std::string text = value_text(*c, i);
      // Once any part has been read, reaching the end means nothing is left. A zero offset still
      // lets an empty value be read once.
      if (s.data_offset > 0 && s.data_offset >= text.size()) return SQL_NO_DATA;
      size_t remaining = text.size() - s.data_offset;
      // The indicator reports the bytes still unread from this offset, not the full length of the
      // value.
      if (indicator) *indicator = static_cast<SQLLEN>(remaining);
      // SQL_C_CHAR keeps one byte of the buffer for the NUL terminator, while SQL_C_BINARY uses
      // all of it.
      size_t room = size <= 0 ? 0 : static_cast<size_t>(size) - (ctype == SQL_C_CHAR ? 1 : 0);
      // With no usable buffer the call only reports the length. Nothing is consumed, so the next
      // call returns the same piece.
      if (!target || size <= 0) {
        return remaining == 0
                   ? SQL_SUCCESS
                   : s.add("01004", "string data, right truncated", SQL_SUCCESS_WITH_INFO);
      }
      size_t n = std::min(room, remaining);
      std::memcpy(target, text.data() + s.data_offset, n);
      if (ctype == SQL_C_CHAR) static_cast<char*>(target)[n] = 0;
      s.data_offset += n;
      if (remaining == 0) s.data_offset = 1;  // an empty value is read once
      if (n < remaining)
        return s.add("01004", "string data, right truncated", SQL_SUCCESS_WITH_INFO);
      return SQL_SUCCESS;
    }
    default:
      break;
  }
  // Every non-character C type is delivered whole in one call; offset 1 marks it as read.
  if (s.data_offset > 0) return SQL_NO_DATA;
  s.data_offset = 1;
  double number = c->real(i);
  // Text holding a number is converted with strtod, which reads the leading number and ignores
  // whatever follows it. Text with no leading number fails with 22018. Date targets skip this step
  // because they parse the text themselves.
  if (c->value_type(i) == SQLITE_TEXT && ctype != SQL_C_DATE && ctype != SQL_C_TYPE_DATE &&
      ctype != SQL_C_TIMESTAMP && ctype != SQL_C_TYPE_TIMESTAMP) {
    std::string t = c->text(i);
    char* end = nullptr;
    number = std::strtod(t.c_str(), &end);
    if (end == t.c_str())
      return s.add("22018", "invalid character value for cast specification", SQL_ERROR);
  }
  switch (ctype) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      // Range is checked on the magnitude before truncating toward zero, so 3.9 gives 3 and -3.9
      // gives -3.
      if (std::fabs(number) > 2147483647.0)
        return s.add("22003", "numeric value out of range", SQL_ERROR);
      return put_fixed(static_cast<SQLINTEGER>(std::trunc(number)), target, indicator);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      // Same as the 32-bit case, with a bound of 32767.
      if (std::fabs(number) > 32767.0)
        return s.add("22003", "numeric value out of range", SQL_ERROR);
      return put_fixed(static_cast<SQLSMALLINT>(std::trunc(number)), target, indicator);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    // SQL_C_BIT stores 1 for any non-zero number and 0 for zero.
    case SQL_C_BIT:
      return put_fixed(static_cast<SQLCHAR>(ctype == SQL_C_BIT ? number != 0 : number), target,
                       indicator);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return put_fixed(static_cast<SQLBIGINT>(std::trunc(number)), target, indicator);
    case SQL_C_DOUBLE:
      return put_fixed(number, target, indicator);
    case SQL_C_FLOAT:
      return put_fixed(static_cast<SQLREAL>(number), target, indicator);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts;
      // Dates are read from the column's text, not from the number computed above.
      std::string t = c->text(i);
      if (t.empty()) {  // FoxPro's blank date
        if (!indicator)
          return s.add("22002", "indicator variable required but not supplied", SQL_ERROR);
        *indicator = SQL_NULL_DATA;
        return SQL_SUCCESS;
      }
      if (!parse_timestamp(t, ts)) return s.add("22018", "invalid date value", SQL_ERROR);
      // Date targets keep only the year, month and day of the parsed value; the time part is
      // dropped.
      if (ctype == SQL_C_DATE || ctype == SQL_C_TYPE_DATE) {
        SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
        return put_fixed(d, target, indicator);
      }
      return put_fixed(ts, target, indicator);
    }
    default:
      // Any C type not listed above gives HY003.
      return s.add("HY003", "C data type " + std::to_string(ctype) + " not supported", SQL_ERROR);
  }
}

// Advances exactly one row, since the rowset size is held at 1: on success, rows receives 1 and
// status[0] receives SQL_ROW_SUCCESS. Only SQL_FETCH_NEXT and SQL_FETCH_FIRST are accepted.
SQLRETURN fetch(Statement& s, SQLSMALLINT orientation, SQLULEN* rows, SQLUSMALLINT* status) {
  auto* c = s.cursor.get();
  // Set to zero first, so the count reads 0 after an error or SQL_NO_DATA.
  if (rows) *rows = 0;
  if (!c || !c->is_query()) return s.add("24000", "invalid cursor state", SQL_ERROR);
  // Before any row has been handed out, the cursor still holds its first row pending, so
  // FETCH_FIRST then acts like FETCH_NEXT without stepping the statement again.
  if (orientation == SQL_FETCH_FIRST) {
    if (s.fetched) c->rewind();  // a static cursor read again from its first row
  } else if (orientation != SQL_FETCH_NEXT) {
    return s.add("HY106", "fetch type out of range", SQL_ERROR);
  }
  // A new row restarts SQLGetData for every column.
  s.data_column = 0;
  s.data_offset = 0;
  if (!c->next()) return SQL_NO_DATA;
  s.fetched = true;
  if (rows) *rows = 1;
  if (status) status[0] = SQL_ROW_SUCCESS;
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

// Accepts only what the cursor supports. Any other requested value is replaced and reported with
// 01S02 and SQL_SUCCESS_WITH_INFO. value carries integer attributes directly and pointer
// attributes as the pointer itself.
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  auto number = reinterpret_cast<SQLULEN>(value);
  switch (attribute) {
    case SQL_ATTR_CONCURRENCY:
      // Concurrency is stored as read-only whatever was requested.
      s->concurrency = SQL_CONCUR_READ_ONLY;
      if (number != SQL_CONCUR_READ_ONLY)
        return s->add("01S02", "option value changed to read-only", SQL_SUCCESS_WITH_INFO);
      return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_TYPE:
      if (number == SQL_CURSOR_FORWARD_ONLY || number == SQL_CURSOR_STATIC) {
        s->cursor_type = number;
        return SQL_SUCCESS;
      }
      // Any cursor type other than forward-only or static falls back to static.
      s->cursor_type = SQL_CURSOR_STATIC;
      return s->add("01S02", "option value changed to static", SQL_SUCCESS_WITH_INFO);
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE:
      // Only one row per fetch is supported. Other sizes are not stored, and SQLGetStmtAttr keeps
      // reporting 1.
      if (number != 1) return s->add("01S02", "option value changed to 1", SQL_SUCCESS_WITH_INFO);
      return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      // The pointer is kept and written by SQLFetch and SQLFetchScroll after each fetch, so it
      // must stay valid while the statement is fetched from.
      s->rows_fetched = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      s->row_status = static_cast<SQLUSMALLINT*>(value);
      return SQL_SUCCESS;
    default:
      // Unknown attributes are stored only so that SQLGetStmtAttr can give them back.
      s->attributes[attribute] = number;
      return SQL_SUCCESS;
  }
}

// Pointer-valued attributes write a pointer. All others write one SQLULEN and report its size
// through length.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER, SQLINTEGER* length) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  SQLULEN result = 0;
  switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
      // The four descriptor attributes are consecutive in sqlext.h, so attribute -
      // SQL_ATTR_APP_ROW_DESC indexes 0 to 3 of descriptors. Each kind therefore gets a distinct
      // non-null address that lasts as long as the statement.
      if (value)
        *static_cast<SQLPOINTER*>(value) = &s->descriptors[attribute - SQL_ATTR_APP_ROW_DESC];
      if (length) *length = sizeof(SQLPOINTER);
      return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      if (value) *static_cast<SQLPOINTER*>(value) = s->rows_fetched;
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      if (value) *static_cast<SQLPOINTER*>(value) = s->row_status;
      return SQL_SUCCESS;
    case SQL_ATTR_CONCURRENCY:
      result = s->concurrency;
      break;
    case SQL_ATTR_CURSOR_TYPE:
      result = s->cursor_type;
      break;
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE:
      result = 1;
      break;
    case SQL_ATTR_ROW_NUMBER:
      // Reports 1 once any row has been fetched and 0 before that, not the row's position in the
      // result.
      result = s->fetched ? 1 : 0;
      break;
    default:
      // An attribute that was never set reads as 0.
      if (auto it = s->attributes.find(attribute); it != s->attributes.end()) result = it->second;
  }
  if (value) *static_cast<SQLULEN*>(value) = result;
  if (length) *length = sizeof(SQLULEN);
  return SQL_SUCCESS;
}

// The text follows the SQL_NTS convention of text_arg. Any exception from execution becomes a
// diagnostic through guarded().
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  return guarded(*s, [&] { return run(*s, text_arg(text, length)); });
}

// Only stores the text. Nothing is checked until SQLExecute, so errors in the statement surface
// there. Any open cursor is closed first.
SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  close_cursor(*s);
  s->prepared = text_arg(text, length);
  s->has_prepared = true;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // The prepared text stays stored, so it can be executed again with further SQLExecute calls.
  if (!s->has_prepared) return s->add("HY010", "function sequence error", SQL_ERROR);
  return guarded(*s, [&] { return run(*s, s->prepared); });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // Reports 0 when nothing has been executed.
  if (count) *count = s->cursor ? static_cast<SQLSMALLINT>(s->cursor->column_count()) : 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR* name,
                                 SQLSMALLINT name_size, SQLSMALLINT* name_length, SQLSMALLINT* type,
                                 SQLULEN* size, SQLSMALLINT* decimals, SQLSMALLINT* nullable) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // Column 0 is rejected, as are numbers past the last column and any call made before execution.
  if (!s->cursor || column < 1 || column > s->cursor->column_count())
    return s->add("07009", "invalid column number", SQL_ERROR);
  const auto& c = s->cursor->column(column - 1);
  if (type) *type = sql_type_code(c.type, s->dbc->odbc2());
  if (size) *size = static_cast<SQLULEN>(c.size);
  if (decimals) *decimals = static_cast<SQLSMALLINT>(c.decimals);
  if (nullable) *nullable = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
  // The name is copied last, so the other outputs are already filled when truncation makes the
  // call return 01004.
  return copy_out(*s, c.name, name, name_size, name_length);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                                  SQLPOINTER text, SQLSMALLINT text_size, SQLSMALLINT* text_length,
                                  SQLLEN* number) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // SQL_DESC_COUNT is answered before the column check, so it works with any column number.
  if (field == SQL_DESC_COUNT) {
    if (number) *number = s->cursor ? s->cursor->column_count() : 0;
    return SQL_SUCCESS;
  }
  if (!s->cursor || column < 1 || column > s->cursor->column_count())
    return s->add("07009", "invalid column number", SQL_ERROR);
  const auto& c = s->cursor->column(column - 1);
  auto out_text = [&](const std::string& v) {
    return copy_out(*s, v, static_cast<SQLCHAR*>(text), text_size, text_length);
  };
  auto out_number = [&](SQLLEN v) {
    if (number) *number = v;
    return SQL_SUCCESS;
  };
  // This flag covers the three text types and decides the literal quotes, type name, unsigned flag
  // and case sensitivity below.
  bool character =
      c.type == SqlType::kChar || c.type == SqlType::kVarchar || c.type == SqlType::kLongVarchar;
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_COLUMN_NAME:
      return out_text(c.name);
    case SQL_DESC_BASE_COLUMN_NAME:
      return out_text(c.base_column);
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
      return out_text(c.table);
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
      // Catalog and schema names are always empty. Character columns quote literals with a single
      // quote, and other columns with nothing.
      return out_text(
          character && (field == SQL_DESC_LITERAL_PREFIX || field == SQL_DESC_LITERAL_SUFFIX) ? "'"
                                                                                              : "");
    case SQL_DESC_TYPE_NAME:
      // Every non-character type other than kDate and kBit is named NUMERIC, including timestamp
      // and binary.
      return out_text(character                  ? "CHAR"
                      : c.type == SqlType::kDate ? "DATE"
                      : c.type == SqlType::kBit  ? "LOGICAL"
                                                 : "NUMERIC");
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
      return out_number(sql_type_code(c.type, s->dbc->odbc2()));
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_OCTET_LENGTH:
      return out_number(c.size);
    case SQL_DESC_DISPLAY_SIZE:
      // NUMERIC columns get two extra positions: a size of 10 gives a display size of 12.
      return out_number(c.type == SqlType::kNumeric ? c.size + 2 : c.size);
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
      return out_number(c.decimals);
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
      return out_number(c.nullable ? SQL_NULLABLE : SQL_NO_NULLS);
    case SQL_DESC_UNSIGNED:
      // Character columns report SQL_TRUE, as ODBC defines for non-numeric types; numeric types
      // report SQL_FALSE.
      return out_number(character ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_SEARCHABLE:
      return out_number(SQL_PRED_SEARCHABLE);
    case SQL_DESC_UPDATABLE:
      // SQL_ATTR_READONLY marks every column as not updatable.
      return out_number(SQL_ATTR_READONLY);
    case SQL_DESC_CASE_SENSITIVE:
      // Character data is case-sensitive except under the kJet dialect. This reads the options of
      // the connection's session.
      return out_number(character &&
                        s->dbc->session->options().dialect != odbc::sql::Dialect::kJet);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_FIXED_PREC_SCALE:
      return out_number(SQL_FALSE);
    default:
      // Unhandled fields report 0 and succeed.
      return out_number(0);
  }
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN, SQLULEN* rows,
                                   SQLUSMALLINT* status) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // The offset argument is ignored. The row count and status go to the caller's arguments, not to
  // the pointers set as statement attributes.
  return guarded(*s,
                 [&] { return fetch(*s, static_cast<SQLSMALLINT>(orientation), rows, status); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // Row count and status go to the pointers set through SQLSetStmtAttr; they may be null.
  return guarded(*s, [&] { return fetch(*s, orientation, s->rows_fetched, s->row_status); });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  return guarded(*s, [&] { return fetch(*s, SQL_FETCH_NEXT, s->rows_fetched, s->row_status); });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT ctype,
                             SQLPOINTER target, SQLLEN size, SQLLEN* indicator) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  return guarded(*s, [&] { return get_data(*s, column, ctype, target, size, indicator); });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // -1 means no count is available, which is the case when nothing has been executed.
  if (count) *count = s->cursor ? static_cast<SQLLEN>(s->cursor->row_count()) : -1;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // A statement yields at most one result, so there is never a next one.
  return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  // Unlike SQLFreeStmt with SQL_CLOSE, closing when no cursor is open is an error here.
  if (!s->cursor) return s->add("24000", "invalid cursor state", SQL_ERROR);
  close_cursor(*s);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  Statement* s = begin(handle);
  if (!s) return SQL_INVALID_HANDLE;
  if (option == SQL_DROP) {
    // The statement object is freed, so the handle must not be used again.
    delete s;
    return SQL_SUCCESS;
  }
  // SQL_UNBIND and SQL_RESET_PARAMS succeed without doing anything.
  if (option == SQL_CLOSE) close_cursor(*s);
  return SQL_SUCCESS;
}

}  // extern "C"
