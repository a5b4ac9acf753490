// The driver's ODBC handles (environment, connection, statement) and their diagnostic records.
// Entry points validate a handle, clear its diagnostics, and report failures through fail().
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "odbc/engine/session.h"

namespace odbc::api {

struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

struct Handle {
  explicit Handle(SQLSMALLINT t) : type(t) {}
  virtual ~Handle() = default;
  SQLSMALLINT type;
  std::vector<Diagnostic> diagnostics;
  SQLRETURN last_return = SQL_SUCCESS;

  // Records a diagnostic ("[Renova][DBF]" + message) and returns `rc`.
  SQLRETURN add(const std::string& state, const std::string& message, SQLRETURN rc);
};

struct Environment : Handle {
  Environment() : Handle(SQL_HANDLE_ENV) {}
  SQLINTEGER odbc_version = SQL_OV_ODBC3;
};

struct Connection : Handle {
  explicit Connection(Environment* e) : Handle(SQL_HANDLE_DBC), env(e) {}
  Environment* env;
  std::unique_ptr<engine::Session> session;
  std::string connection_string;
  bool autocommit = true;
  std::map<SQLINTEGER, SQLULEN> attributes;  // accepted and given back, otherwise unused
  bool odbc2() const { return env->odbc_version == SQL_OV_ODBC2; }
};

struct Statement : Handle {
  explicit Statement(Connection* c) : Handle(SQL_HANDLE_STMT), dbc(c) {}
  Connection* dbc;
  std::unique_ptr<engine::Cursor> cursor;
  std::string prepared;
  bool has_prepared = false;
  bool fetched = false;  // a row was handed out since the cursor was opened
  int data_column = 0;   // SQLGetData's current column and how far it has read it
  size_t data_offset = 0;
  SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
  SQLULEN cursor_type = SQL_CURSOR_FORWARD_ONLY;
  SQLULEN* rows_fetched = nullptr;
  SQLUSMALLINT* row_status = nullptr;
  std::map<SQLINTEGER, SQLULEN> attributes;
  char descriptors[4] = {};  // stand-ins for the implicit descriptor handles
};

// Casts with a type check; nullptr for a handle of another kind.
Environment* as_env(SQLHANDLE h);
Connection* as_dbc(SQLHANDLE h);
Statement* as_stmt(SQLHANDLE h);

// Copies a string into a client buffer with NUL termination; 01004 on truncation.
SQLRETURN copy_out(Handle& h, const std::string& value, SQLCHAR* buffer, SQLLEN size,
                   SQLSMALLINT* length);
SQLRETURN copy_out(Handle& h, const std::string& value, SQLCHAR* buffer, SQLLEN size,
                   SQLINTEGER* length);

// A string argument with the SQL_NTS convention.
std::string text_arg(const SQLCHAR* text, SQLINTEGER length);

// Runs a body that may throw, turning engine and runtime failures into diagnostics.
template <typename Fn>
SQLRETURN guarded(Handle& h, Fn&& body) {
  try {
    return h.last_return = body();
  } catch (const engine::EngineError& e) {
    return h.last_return = h.add(e.sqlstate(), e.what(), SQL_ERROR);
  } catch (const std::bad_alloc&) {
    return h.last_return = h.add("HY001", "out of memory", SQL_ERROR);
  } catch (const std::exception& e) {
    return h.last_return = h.add("HY000", e.what(), SQL_ERROR);
  }
}

}  // namespace odbc::api
