/*
 * Runs one SELECT on a TOdbc connection and turns its first result row into runtime values. New
 * checks the SELECT prefix, then prepare allocates and configures a statement, SQLExecDirect runs
 * it, describe fills aFields and sizes the parallel value vectors, and GoTop fetches the first
 * row. describe must run before GoTop, since GoTop and blank_row index aBuffer, aDataOrg and
 * aDataNull by field. The connection owns the statement handle (adopt_statement/release_statement)
 * and keeps the cursor in its list (attach/detach), so closing the connection first reaches the
 * cursor through connection_closed. Every failure goes through fail, which sets lError and records
 * an entry on the connection.
 */
#include "commands/tdb_odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "paths/text_trim.h"
#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/expr_ops.h"
#include "xbase/number_format.h"

namespace renova {

namespace {

// The runtime's default number of decimals (SET DECIMALS), taken by floating columns that the
// driver describes without any.
constexpr int kDefaultDecimals = 2;
// Upper bound for nLen, so a GoTop text buffer is at most 32768 bytes; a memo the driver sizes at
// 100000 is fetched as at most 32767 bytes.
constexpr int kMaxColumnLength = 32767;

bool succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Type letter, conversion and fetched C type from the SQL type the driver reports.
void classify(TDbOdbcField& f) {
  // Every type is fetched as text except SQL_TIMESTAMP, which overrides this below.
  f.nCType = SQL_C_CHAR;
  switch (f.nSqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      f.cType = 'C';
      f.conversion = OdbcConversion::kPaddedText;
      break;
    case SQL_LONGVARCHAR:
      f.cType = 'M';
      f.conversion = OdbcConversion::kMemo;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
      f.cType = 'U';
      f.conversion = OdbcConversion::kText;
      break;
    case SQL_LONGVARBINARY:
      f.cType = 'M';
      f.conversion = OdbcConversion::kMemo;
      break;
    case SQL_BIT:
      f.cType = 'L';
      f.conversion = OdbcConversion::kLogical;
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TINYINT:
      f.cType = 'N';
      f.conversion = OdbcConversion::kNumber;
      break;
    case SQL_DATE:
      f.cType = 'D';
      f.conversion = OdbcConversion::kText;
      break;
    case SQL_TIMESTAMP:
      f.cType = 'D';
      f.conversion = OdbcConversion::kTimestamp;
      f.nCType = SQL_C_TIMESTAMP;
      break;
    case SQL_TIME:
      f.cType = 'C';
      f.conversion = OdbcConversion::kText;
      break;
    default:
      f.cType = 'U';
      f.conversion = OdbcConversion::kText;
      break;
  }
}

// Derives nLen from the driver's column size, after classify has set nSqlType. An 8-byte
// SQL_BINARY becomes 16. Types below SQL_BIT are tripled, so a 10-character wide column gets 30.
// The result is clamped, so even a size near the top of SQLULEN yields 32767.
int column_length(const TDbOdbcField& f, SQLULEN size) {
  unsigned long long length = size;
  if (f.nSqlType == SQL_BINARY && length == 8) length = 16;
  if (f.nSqlType < SQL_BIT) length *= 3;  // wide characters: up to three bytes each
  return int(std::min<unsigned long long>(length, kMaxColumnLength));
}

// Value for each column when no row was fetched; numbers blank as integer 0 and unknown types as
// nil.
xbase::Value blank_value(const TDbOdbcField& f) {
  switch (f.cType) {
    case 'C':
      return xbase::Value::character("");
    case 'M':
      return xbase::Value::memo("");
    case 'N':
      return xbase::Value::integer(0);
    case 'L':
      return xbase::Value::logical(false);
    case 'D':
      return xbase::Value::date(xbase::kEmptyDate);
    default:
      return xbase::Value::nil();
  }
}

// Turns fetched text into a value by the column's conversion; NULL arrives here as empty text.
xbase::Value convert(const TDbOdbcField& f, std::string text) {
  switch (f.conversion) {
    case OdbcConversion::kPaddedText:
      // Pads to nLen + 1 but never shortens: "A003" in a 6-wide column becomes "A003" plus three
      // blanks, 7 characters.
      if (text.size() < std::size_t(f.nLen) + 1) text.resize(std::size_t(f.nLen) + 1, ' ');
      return xbase::Value::character(text);
    case OdbcConversion::kMemo:
      return xbase::Value::memo(text);
    case OdbcConversion::kLogical:
      // Empty text, as from NULL, reads true.
      return xbase::Value::logical(text.empty() || text[0] != '0');
    case OdbcConversion::kNumber:
      return xbase::val(text);
    case OdbcConversion::kText:
    case OdbcConversion::kTimestamp:
      break;
  }
  return xbase::Value::character(text);
}

}  // namespace

// Returns a cursor even on failure, so the caller can read lError and Eof. It is attached before
// any check, so the connection's End reaches it in every case.
std::unique_ptr<TDbOdbc> TDbOdbc::New(std::string_view cSource, TOdbc* oOdbc, bool lReadOnly,
                                      xbase::RaiseSite where) {
  if (oOdbc == nullptr) return nullptr;
  std::unique_ptr<TDbOdbc> cursor(new TDbOdbc);
  cursor->oOdbc = oOdbc;
  oOdbc->attach(cursor.get());
  cursor->lReadOnly = lReadOnly;
  // Only the first six characters are compared after upper-casing, so "select ..." passes but
  // leading blanks fail.
  if (xbase::eswin::upper(cSource.substr(0, 6)) != "SELECT") {
    // Table names as sources are not served: only queries run through this cursor.
    cursor->lError = true;
    // No statement exists yet, so NewError gets no handle and the entry has no diagnostics.
    oOdbc->NewError("TDbOdbc:New() only SELECT statements can be opened", TOdbc::where_text(where),
                    std::nullopt, std::nullopt, where);
    return cursor;
  }
  cursor->cSelect = std::string(cSource);
  cursor->prepare(where);
  if (cursor->hStmt == nullptr) return cursor;

  // The length handed over is clamped to the SQLINTEGER range.
  SQLRETURN rc =
      SQLExecDirect(cursor->hStmt, reinterpret_cast<SQLCHAR*>(cursor->cSelect.data()),
                    SQLINTEGER(std::min<std::size_t>(cursor->cSelect.size(), 0x7fffffff)));
  // Only SQL_SUCCESS counts here: SQL_SUCCESS_WITH_INFO is recorded as a failure and leaves
  // executed_ false. If the connection aborts, fail throws; the unique_ptr then runs End, which
  // releases the statement.
  if (rc != SQL_SUCCESS) {
    cursor->fail("TDbOdbc:New() SQLExecDirect", where);
    return cursor;
  }
  cursor->executed_ = true;
  cursor->describe(where);
  cursor->GoTop(where);
  return cursor;
}

TDbOdbc::~TDbOdbc() {
  End();
}

// Drops any earlier statement first, so a cursor holds at most one handle on its connection.
void TDbOdbc::prepare(xbase::RaiseSite where) {
  if (hStmt != nullptr) {
    oOdbc->release_statement(hStmt);
    hStmt = nullptr;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // On failure hStmt briefly holds the returned handle so fail can read diagnostics from it, then
  // is cleared so End frees nothing.
  if (!succeeded(SQLAllocStmt(oOdbc->hDbc, &stmt))) {
    hStmt = stmt;
    fail("TDbOdbc:New() SQLAllocStmt", where);
    hStmt = nullptr;
    return;
  }
  hStmt = stmt;
  oOdbc->adopt_statement(stmt);
  bool dynamic = oOdbc->lCsrDyn;
  // Locking concurrency only when the cursor is writable and the connection is dynamic.
  // Keyset-driven cursors go with dynamic connections, static ones otherwise. Option failures are
  // recorded, but the statement still runs.
  if (!succeeded(SQLSetStmtOption(stmt, SQL_CONCURRENCY,
                                  lReadOnly || !dynamic ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_LOCK)))
    fail("TDbOdbc:New() SQLSetStmtOption SQL_CONCURRENCY", where);
  if (!succeeded(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE,
                                  dynamic ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC)))
    fail("TDbOdbc:New() SQLSetStmtOption SQL_CURSOR_TYPE", where);
  // One row per fetch, matching the single status slot in GoTop.
  if (!succeeded(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 1)))
    fail("TDbOdbc:New() SQLSetStmtOption SQL_ROWSET_SIZE", where);
}

void TDbOdbc::describe(xbase::RaiseSite where) {
  SQLSMALLINT columns = 0;
  // A failed count is treated as no columns.
  if (!succeeded(SQLNumResultCols(hStmt, &columns))) {
    fail("TDbOdbc:New() SQLNumResultCols", where);
    columns = 0;
  }
  for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(std::max<SQLSMALLINT>(columns, 0)); ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    TDbOdbcField f;
    // A failed describe is recorded, but the field is still added from the zeroed locals, so the
    // field count matches the column count.
    if (!succeeded(SQLDescribeCol(hStmt, i, name, SQLSMALLINT(sizeof name), &name_length, &type,
                                  &size, &decimals, &nullable)))
      fail("TDbOdbc:New() SQLDescribeCol", where);
    const char* text = reinterpret_cast<const char*>(name);
    f.cName = xbase::eswin::upper(
        internal::alltrim(std::string(text, std::find(text, text + 255, '\0'))));
    f.nSqlType = type;
    f.nDec = decimals;
    f.lNullable = nullable == SQL_NULLABLE;
    classify(f);
    f.nLen = column_length(f, size);
    // FLOAT or DOUBLE columns described with 0 decimals take 2.
    if ((type == SQL_FLOAT || type == SQL_DOUBLE) && decimals == 0) f.nDec = kDefaultDecimals;
    aFields.push_back(std::move(f));
  }
  nFields = int(aFields.size());
  aBuffer.assign(aFields.size(), xbase::Value());
  aDataOrg.assign(aFields.size(), xbase::Value());
  aDataNull.assign(aFields.size(), false);
}

// Without a fetched row only nRecno and the buffers change; lBof and lEof are cleared only when a
// row arrives, so a new cursor keeps both true.
void TDbOdbc::GoTop(xbase::RaiseSite where) {
  bool fetched = false;
  // A statement that did not run has nothing to fetch from: its failure is recorded once.
  if (executed_ && hStmt != nullptr) {
    SQLULEN rows = 0;
    SQLUSMALLINT status[1] = {0};
    SQLRETURN rc = SQLExtendedFetch(hStmt, SQL_FETCH_FIRST, 1, &rows, status);
    // SQL_NO_DATA means an empty result, not a failure.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
      fail("TDbOdbc:GoTop() SQLExtendedFetch", where);
    // Rows is checked too, since a successful fetch may return none.
    fetched = succeeded(rc) && rows > 0;
  }
  if (!fetched) {
    nRecno = 0;
    blank_row();
    return;
  }
  lBof = false;
  lEof = false;
  for (std::size_t i = 0; i < aFields.size(); ++i) {
    const TDbOdbcField& f = aFields[i];
    SQLUSMALLINT column = SQLUSMALLINT(i + 1);
    SQLLEN indicator = 0;
    xbase::Value value;
    if (f.conversion == OdbcConversion::kTimestamp) {
      SQL_TIMESTAMP_STRUCT stamp{};
      SQLRETURN rc = SQLGetData(hStmt, column, SQL_C_TIMESTAMP, &stamp, sizeof stamp, &indicator);
      if (!succeeded(rc)) fail("TDbOdbc:GoTop() SQLGetData", where);
      bool present = succeeded(rc) && indicator != SQL_NULL_DATA;
      // Only the date part of the timestamp is kept; NULL or a failed read gives the empty date.
      value = xbase::Value::date(
          present ? xbase::julian_from_ymd(stamp.year, stamp.month, stamp.day) : xbase::kEmptyDate);
    } else {
      // One extra byte for the terminator. Longer data is cut to fit, and the cut read returns
      // SQL_SUCCESS_WITH_INFO, which still counts as success.
      std::string buffer(std::size_t(f.nLen) + 1, '\0');
      SQLRETURN rc =
          SQLGetData(hStmt, column, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &indicator);
      if (!succeeded(rc) && rc != SQL_NO_DATA) fail("TDbOdbc:GoTop() SQLGetData", where);
      std::string text;
      if (succeeded(rc) && indicator != SQL_NULL_DATA)
        text.assign(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
      value = convert(f, std::move(text));
    }
    // A failed read leaves the indicator at 0, so that column counts as not NULL.
    aDataNull[i] = indicator == SQL_NULL_DATA;
    aBuffer[i] = value;
    aDataOrg[i] = std::move(value);
  }
  // Only the first row is ever fetched, so a present row is always record 1.
  nRecno = 1;
}

// Columns count from 1. After End the buffer is empty, so every n throws.
const xbase::Value& TDbOdbc::FieldGet(int n) const {
  if (n < 1 || std::size_t(n) > aBuffer.size())
    throw xbase::Error("Bound error: array access")
        .subsystem("BASE", 1132)
        .gen(xbase::kGenBound)
        .arg(std::to_string(n));
  return aBuffer[std::size_t(n - 1)];
}

// A repeated call skips the connection part because oOdbc is already null. release_statement
// ignores a handle the connection no longer holds.
void TDbOdbc::End() {
  if (oOdbc != nullptr) {
    oOdbc->release_statement(hStmt);
    oOdbc->detach(this);
    oOdbc = nullptr;
  }
  hStmt = nullptr;
  executed_ = false;
  aFields.clear();
  aFldPrimary.clear();
  aBuffer.clear();
  aDataOrg.clear();
  aDataNull.clear();
  aIndex.clear();
  nFields = 0;
}

// The connection has already freed the handle, so the cursor just forgets it. Clearing executed_
// makes the next GoTop blank the row instead of fetching.
void TDbOdbc::connection_closed() {
  hStmt = nullptr;
  oOdbc = nullptr;
  executed_ = false;
}

// Without a connection only lError is set. With the connection's lAbort on, NewError throws, so
// the caller's next steps do not run.
void TDbOdbc::fail(const char* operation, xbase::RaiseSite where) {
  lError = true;
  if (oOdbc != nullptr)
    oOdbc->NewError(operation, TOdbc::where_text(where), OdbcHandle(hStmt), std::nullopt, where);
}

void TDbOdbc::blank_row() {
  for (std::size_t i = 0; i < aFields.size(); ++i) {
    aBuffer[i] = blank_value(aFields[i]);
    aDataOrg[i] = aBuffer[i];
    // Blank rows are never marked NULL.
    aDataNull[i] = false;
  }
}

// Eof is checked first, so an empty result never compares anything. COUNT(*) over no matches still
// returns one row with 0, and that yields false, not Eof.
bool condition_holds(const TDbOdbc& cursor) {
  if (cursor.Eof()) return false;
  xbase::Value differs;
  xbase::apply_binary(xbase::BinaryOp::NotEqual, cursor.FieldGet(1), xbase::Value::integer(0),
                      differs);
  return differs.as_logical();
}

}  // namespace renova
