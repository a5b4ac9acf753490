// One ODBC connection through the driver manager, as the system uses it: its handles, statements
// executed directly, commit, the list of errors and whether each one is shown or raised, and
// closing. It neither builds connection strings (CSqlOdbc) nor reads result rows (TDbOdbc).
//
// Every handle belongs to the object: statements left allocated by Execute, cursors still open
// and the connection itself are released by End or, at the latest, by the destructor, whatever
// path (a failed connect, an error raised half-way) led there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/error.h"

namespace renova {

// A handle of the driver manager (SQLHANDLE); nullptr is the handle 0.
using OdbcHandle = void*;

// One entry of a connection's error list.
struct OdbcError {
  std::string cOperation;   // what was being done
  std::string cWhere;       // "On Procedure: NAME Line: N" of the caller
  std::string cDiagnostic;  // "Class: STATE, Error: message" (empty without a statement)
  int nCode = 0;            // the driver's native error number, or the return code given
};

// The title of the box that shows an ODBC error, and the tag of the errors it raises.
inline constexpr const char* kOdbcErrorTitle = "Error ODBC";
inline constexpr const char* kOdbcSubsystem = "ODBC";

class TDbOdbc;

class TOdbc {
 public:
  // The list keeps the latest entries only: past this size the oldest goes for each new one.
  static constexpr std::size_t kMaxErrors = 101;

  TOdbc() = default;
  virtual ~TOdbc();
  TOdbc(const TOdbc&) = delete;
  TOdbc& operator=(const TOdbc&) = delete;

  // Runs a statement on a statement handle of its own, dropped afterwards. True when the driver
  // answered exactly SQL_SUCCESS.
  bool Execute(std::string_view cStatement, xbase::RaiseSite where = xbase::RaiseSite::current());
  // Runs a statement on hStmt, or on a new handle that stays allocated until End. nRetCode, when
  // given, receives 0 on success, else the driver's return code (-1 when nothing could run).
  // Any answer but exactly SQL_SUCCESS, including SQL_SUCCESS_WITH_INFO, is a failure.
  bool Execute(std::string_view cStatement, std::string_view cOperation, OdbcHandle hStmt = nullptr,
               int* nRetCode = nullptr, xbase::RaiseSite where = xbase::RaiseSite::current());

  // A new statement handle, owned by the connection until DropStatement or End; nullptr (with
  // an error recorded) when the driver refuses.
  OdbcHandle AllocStatement(xbase::RaiseSite where = xbase::RaiseSite::current());
  void DropStatement(OdbcHandle hStmt);

  // Commits the connection's work; answers the return code (an error is recorded unless 0).
  int Commit(xbase::RaiseSite where = xbase::RaiseSite::current());

  // Records an error: appended to aErrors, shown when lShowError, raised (xbase::Error) when
  // lAbort. With a statement handle (nullptr included) the diagnostics and the native code come
  // from the driver; without one the code is nCode (default 0) and the diagnostic is empty.
  void NewError(std::optional<std::string_view> cOperation = std::nullopt,
                std::optional<std::string_view> cWhere = std::nullopt,
                std::optional<OdbcHandle> hStmt = std::nullopt,
                std::optional<int> nCode = std::nullopt,
                xbase::RaiseSite where = xbase::RaiseSite::current());

  // Closes the connection: open cursors and statements are dropped, then the connection and
  // environment handles are freed. The error list stays (callers empty it). Safe to repeat.
  void End();

  // "On Procedure: NAME Line: N" for the caller at `where`.
  static std::string where_text(xbase::RaiseSite where);

  std::vector<OdbcError> aErrors;
  OdbcHandle hEnv = nullptr;
  OdbcHandle hDbc = nullptr;
  std::string cConnect;  // after a successful connect, the completed string from the driver
  std::string cDSN;
  bool lSuccess = false;
  bool lShowError = true;
  bool lAbort = false;
  bool lCsrDyn = false;
  bool lDateAsStr = false;

 protected:
  // Resets the state, allocates the handles and connects with the given string; then switches
  // auto-commit on. lSuccess tells whether the driver accepted the connection.
  void connect_with(const std::string& connection, xbase::RaiseSite where);

 private:
  friend class TDbOdbc;

  // Statement handles the connection answers for (from AllocStatement and from cursors).
  void adopt_statement(OdbcHandle hStmt);
  // Frees the handle when the connection still holds it; false when it was freed already.
  bool release_statement(OdbcHandle hStmt);
  void attach(TDbOdbc* cursor);
  void detach(TDbOdbc* cursor);
  bool execute(std::string_view cStatement, std::optional<std::string_view> cOperation,
               OdbcHandle hStmt, int* nRetCode, bool drop, xbase::RaiseSite where);

  std::vector<OdbcHandle> statements_;
  std::vector<TDbOdbc*> cursors_;
};

}  // namespace renova
