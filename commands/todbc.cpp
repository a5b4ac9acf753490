/*
 * Holds one ODBC environment and connection, the statement handles allocated on it, and the
 * cursors opened on it, and records failures. connect_with resets the flags and then allocates the
 * environment and connection, connects and turns on autocommit. Each handle is stored once
 * allocated, so End frees whatever was reached. Statements enter statements_ through
 * adopt_statement and leave through release_statement or End. End tells attached cursors to drop
 * their handles before freeing them. NewError is the single failure path: it appends an entry,
 * keeps only the newest kMaxErrors, may show an alert and may throw.
 */
#include "commands/todbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <type_traits>

#include "commands/tdb_odbc.h"
#include "paths/text_trim.h"
#include "support/user_interface.h"

namespace renova {

static_assert(std::is_same_v<SQLHANDLE, OdbcHandle>, "OdbcHandle must be the manager's handle");

namespace {

bool succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Reads at most size bytes, stopping at the first NUL.
std::string buffer_text(const SQLCHAR* buffer, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(buffer);
  return std::string(text, std::find(text, text + size, '\0'));
}

}  // namespace

TOdbc::~TOdbc() {
  End();
}

std::string TOdbc::where_text(xbase::RaiseSite where) {
  std::string name = where.function ? where.function : "";
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return "On Procedure: " + name + " Line: " + std::to_string(where.line);
}

void TOdbc::connect_with(const std::string& connection, xbase::RaiseSite where) {
  End();  // a second connect must not leak the first one's handles
  aErrors.clear();
  // Flags set before a connect are reset here, lAbort included.
  lSuccess = true;
  lShowError = true;
  lAbort = false;
  lCsrDyn = false;
  lDateAsStr = false;

  SQLHENV env = SQL_NULL_HENV;
  SQLRETURN rc = SQLAllocEnv(&env);
  if (!succeeded(rc)) {
    lSuccess = false;
    NewError("SQLAllocEnv error from TODbc:New()", std::nullopt, std::nullopt, rc, where);
    return;
  }
  hEnv = env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  rc = SQLAllocConnect(env, &dbc);
  if (!succeeded(rc)) {
    lSuccess = false;
    NewError("SQLAllocConnect error from TODbc:New()", std::nullopt, std::nullopt, rc, where);
    return;
  }
  hDbc = dbc;

  // The driver may complete the string; with the driver named in it nothing is ever prompted,
  // so no parent window is needed.
  SQLCHAR out[1024] = {0};
  SQLSMALLINT out_length = 0;
  // SQLDriverConnect takes an SQLSMALLINT length.
  if (connection.size() > std::size_t(std::numeric_limits<SQLSMALLINT>::max())) {
    rc = SQL_ERROR;  // a longer string cannot even be handed over whole
  } else {
    rc = SQLDriverConnect(dbc, nullptr,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.data())),
                          SQLSMALLINT(connection.size()), out, SQLSMALLINT(sizeof out), &out_length,
                          SQL_DRIVER_COMPLETE);
  }
  if (!succeeded(rc)) {
    lSuccess = false;
    NewError("SQLDriverConnect error from TODbc:New()", std::nullopt, std::nullopt, rc, where);
    return;
  }
  // out_length may report more than the buffer held, so the completed string is clamped to the
  // 1023 bytes written.
  cConnect =
      buffer_text(out, std::min<std::size_t>(std::max<SQLSMALLINT>(out_length, 0), sizeof out - 1));

  rc = SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
  // A failure here is recorded, SQL_SUCCESS_WITH_INFO included, but lSuccess stays true.
  if (rc != SQL_SUCCESS)
    NewError("AutoCommit could not be set from TOdbc:New()", std::nullopt, std::nullopt, rc, where);
}

bool TOdbc::Execute(std::string_view cStatement, xbase::RaiseSite where) {
  return execute(cStatement, std::nullopt, nullptr, nullptr, true, where);
}

// A handle passed in stays open. One allocated here because hStmt was null stays adopted until
// End.
bool TOdbc::Execute(std::string_view cStatement, std::string_view cOperation, OdbcHandle hStmt,
                    int* nRetCode, xbase::RaiseSite where) {
  return execute(cStatement, cOperation, hStmt, nRetCode, false, where);
}

bool TOdbc::execute(std::string_view cStatement, std::optional<std::string_view> cOperation,
                    OdbcHandle hStmt, int* nRetCode, bool drop, xbase::RaiseSite where) {
  // An empty statement returns false without touching nRetCode or recording an error.
  if (cStatement.empty()) return false;
  int code = -1;
  // Early returns report -1.
  if (nRetCode) *nRetCode = code;
  if (hStmt == nullptr) hStmt = AllocStatement(where);
  if (hStmt == nullptr) return false;
  if (cStatement.size() > std::size_t(std::numeric_limits<SQLINTEGER>::max())) {
    NewError(cOperation, std::nullopt, std::nullopt, code, where);
    return false;
  }
  SQLRETURN rc =
      SQLExecDirect(hStmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cStatement.data())),
                    SQLINTEGER(cStatement.size()));
  // Only SQL_SUCCESS gives code 0. SQL_SUCCESS_WITH_INFO reports 1 and makes the call return
  // false.
  code = rc == SQL_SUCCESS ? 0 : rc;
  if (nRetCode) *nRetCode = code;
  // The diagnostics are read before the handle goes; a raised error leaves the handle to End.
  if (rc != SQL_SUCCESS) NewError(cOperation, std::nullopt, hStmt, std::nullopt, where);
  if (drop) DropStatement(hStmt);
  return code == 0;
}

OdbcHandle TOdbc::AllocStatement(xbase::RaiseSite where) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocStmt(hDbc, &stmt);
  if (!succeeded(rc)) {
    // Diagnostics are read from whatever handle the failed allocation returned.
    NewError("TOdbc:AllocStatement()", std::nullopt, stmt, std::nullopt, where);
    return nullptr;
  }
  adopt_statement(stmt);
  return stmt;
}

// Only handles this connection adopted are freed.
void TOdbc::DropStatement(OdbcHandle hStmt) {
  release_statement(hStmt);
}

// Returns the raw SQLRETURN. Anything but SQL_SUCCESS is recorded.
int TOdbc::Commit(xbase::RaiseSite where) {
  SQLRETURN rc = SQLTransact(hEnv, hDbc, SQL_COMMIT);
  if (rc != SQL_SUCCESS)
    NewError("SQLCommit error from TODbc:Commit()", std::nullopt, std::nullopt, rc, where);
  return rc;
}

void TOdbc::NewError(std::optional<std::string_view> cOperation,
                     std::optional<std::string_view> cWhere, std::optional<OdbcHandle> hStmt,
                     std::optional<int> nCode, xbase::RaiseSite where) {
  OdbcError entry;
  entry.cOperation = cOperation ? std::string(*cOperation) : std::string("SQL Error");
  entry.cWhere = cWhere ? std::string(*cWhere) : where_text(where);
  entry.nCode = nCode.value_or(0);
  // With a handle, nCode becomes the driver's native error. The message from SQLGetDiagRec record
  // 1 is appended after a CRLF.
  if (hStmt) {
    SQLCHAR state[256] = {0};
    SQLCHAR message[256] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(hEnv, hDbc, *hStmt, state, &native, message, SQLSMALLINT(sizeof message), &length);
    entry.nCode = int(native);
    entry.cDiagnostic =
        "Class: " + std::string(internal::alltrim(buffer_text(state, sizeof state)));
    std::string text(internal::alltrim(buffer_text(message, sizeof message)));
    if (!text.empty()) entry.cDiagnostic += ", Error: " + text;

    SQLCHAR state2[6] = {0};
    SQLCHAR message2[256] = {0};
    SQLINTEGER native2 = 0;
    SQLSMALLINT length2 = 0;
    SQLRETURN rc = SQLGetDiagRec(SQL_HANDLE_STMT, *hStmt, 1, state2, &native2, message2,
                                 SQLSMALLINT(sizeof message2), &length2);
    std::string more = buffer_text(message2, sizeof message2);
    if (succeeded(rc) && !more.empty()) entry.cDiagnostic += "\r\n" + more;
  }

  aErrors.push_back(entry);
  // Drops the oldest entries beyond kMaxErrors.
  if (aErrors.size() > kMaxErrors)
    aErrors.erase(aErrors.begin(), aErrors.begin() + std::ptrdiff_t(aErrors.size() - kMaxErrors));

  // The alert comes before the throw, so it is shown either way.
  if (lShowError)
    MsgAlert(entry.cOperation + "\r\n[# " + std::to_string(entry.nCode) + "] " + entry.cDiagnostic +
                 "\r\n\r\n" + entry.cWhere,
             kOdbcErrorTitle);
  if (lAbort)
    throw xbase::Error(entry.cDiagnostic, where)
        .subsystem(std::string(kOdbcSubsystem) + "/" + std::to_string(entry.nCode), 0)
        .op(entry.cOperation);
}

void TOdbc::End() {
  // Cursors are told first, so none keeps a handle freed below.
  for (TDbOdbc* cursor : cursors_) cursor->connection_closed();
  cursors_.clear();
  for (OdbcHandle stmt : statements_) SQLFreeStmt(stmt, SQL_DROP);
  statements_.clear();
  if (hDbc != nullptr) {
    SQLDisconnect(hDbc);
    SQLFreeConnect(hDbc);
    hDbc = nullptr;
  }
  if (hEnv != nullptr) {
    SQLFreeEnv(hEnv);
    hEnv = nullptr;
  }
}

void TOdbc::adopt_statement(OdbcHandle hStmt) {
  if (hStmt != nullptr) statements_.push_back(hStmt);
}

bool TOdbc::release_statement(OdbcHandle hStmt) {
  auto it = std::find(statements_.begin(), statements_.end(), hStmt);
  // A null or unknown handle returns false without freeing. A cursor ended after its connection
  // therefore frees nothing twice.
  if (hStmt == nullptr || it == statements_.end()) return false;
  statements_.erase(it);
  SQLFreeStmt(hStmt, SQL_DROP);
  return true;
}

void TOdbc::attach(TDbOdbc* cursor) {
  cursors_.push_back(cursor);
}

void TOdbc::detach(TDbOdbc* cursor) {
  // Removes every occurrence of the cursor.
  std::erase(cursors_, cursor);
}

}  // namespace renova
