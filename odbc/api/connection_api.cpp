// Connecting, connection attributes, transactions and connection information.
#include <odbcinst.h>

#include "odbc/api/handles.h"
#include "odbc/engine/connection_string.h"

using namespace odbc::api;
using odbc::engine::ConnectionAttributes;

namespace {

// Values the connection string leaves out come from the DSN, then from the driver's own section.
void fill_from_profile(ConnectionAttributes& a, const std::string& section, const char* file) {
  // Each key is looked up on its own; a key missing from the section reads as empty and is not
  // added.
  static const char* const kKeys[] = {"Driver",     "Dbq",     "DefaultDir",    "SourceDB",
                                      "SourceType", "Deleted", "ClientCharset", "Exclusive",
                                      "Null",       "Collate"};
  for (const char* key : kKeys) {
    char buffer[1024] = {};
    // The default text is empty, so n is 0 or buffer starts empty when the file has no such key,
    // and nothing is added then.
    int n = SQLGetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer, file);
    if (n > 0 && buffer[0]) a.add(key, buffer);
  }
}

SQLRETURN connect(Connection& dbc, const std::string& text) {
  // A second connect on the same handle is refused with 08002 instead of replacing the open
  // session.
  if (dbc.session) return dbc.add("08002", "connection already open", SQL_ERROR);
  ConnectionAttributes a = ConnectionAttributes::parse(text);
  // The DSN section of odbc.ini is read before the driver section of odbcinst.ini, so for a key
  // both define, the DSN's value is the one added first.
  if (auto dsn = a.get("DSN"); dsn && !dsn->empty()) fill_from_profile(a, *dsn, "odbc.ini");
  if (auto driver = a.get("DRIVER"); driver && !driver->empty())
    fill_from_profile(a, *driver, "odbcinst.ini");
  odbc::engine::SessionOptions options = odbc::engine::session_options(a);
  dbc.session = std::make_unique<odbc::engine::Session>(std::move(options));
  // Auto-commit may have been set on the handle before connecting; it is copied to the new session
  // here so that setting takes effect.
  dbc.session->set_autocommit(dbc.autocommit);
  dbc.connection_string = text;
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* in, SQLSMALLINT in_length,
                                   SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                                   SQLUSMALLINT) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  return guarded(*dbc, [&]() -> SQLRETURN {
    std::string text = text_arg(in, in_length);
    // Any error from connect is already in the diagnostics; the output string is only written
    // after a successful connect.
    SQLRETURN rc = connect(*dbc, text);
    if (rc != SQL_SUCCESS) return rc;
    // The completed string is the one given: nothing was prompted for.
    return copy_out(*dbc, text, out, out_size, out_length);
  });
}

SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR* dsn, SQLSMALLINT dsn_length, SQLCHAR*,
                             SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  return guarded(*dbc, [&]() -> SQLRETURN {
    std::string name = text_arg(dsn, dsn_length);
    // The name is pasted into "DSN=name;", so braces or a semicolon could add or change keys; such
    // names are refused with IM002. User and password are ignored.
    if (name.find_first_of("{};") != std::string::npos)
      return dbc->add("IM002", "invalid data source name", SQL_ERROR);
    return connect(*dbc, "DSN=" + name + ";");
  });
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  // Disconnecting a handle that was never connected still answers SQL_SUCCESS.
  dbc->session.reset();  // an open transaction is rolled back
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  return guarded(*dbc, [&]() -> SQLRETURN {
    // Integer attributes arrive in the pointer argument itself, so the pointer's value is the
    // setting.
    auto number = reinterpret_cast<SQLULEN>(value);
    if (attribute == SQL_ATTR_AUTOCOMMIT) {
      // Any value but SQL_AUTOCOMMIT_OFF switches auto-commit on; when no session is open the
      // choice waits in dbc->autocommit until connect.
      dbc->autocommit = number != SQL_AUTOCOMMIT_OFF;
      if (dbc->session) dbc->session->set_autocommit(dbc->autocommit);
      return SQL_SUCCESS;
    }
    // Other attributes are only remembered for SQLGetConnectAttr; they change nothing in the
    // session.
    dbc->attributes[attribute] = number;
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER size, SQLINTEGER* length) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  // The current catalog is the only text attribute; without a session it is the empty string.
  if (attribute == SQL_ATTR_CURRENT_CATALOG)
    return copy_out(*dbc, dbc->session ? dbc->session->options().folder : "",
                    static_cast<SQLCHAR*>(value), size, length);
  SQLULEN result = 0;
  if (attribute == SQL_ATTR_AUTOCOMMIT)
    result = dbc->autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  else if (attribute == SQL_ATTR_CONNECTION_DEAD)
    result = dbc->session ? SQL_CD_FALSE : SQL_CD_TRUE;
  else if (attribute == SQL_ATTR_TXN_ISOLATION)
    result = SQL_TXN_SERIALIZABLE;
  else if (auto it = dbc->attributes.find(attribute); it != dbc->attributes.end())
    result = it->second;
  // Every numeric answer is written as a 32-bit SQLUINTEGER whatever size the caller gave.
  if (value) *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(result);
  if (length) *length = sizeof(SQLUINTEGER);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  if (type == SQL_HANDLE_ENV) {
    // The manager passes each connection on its own; nothing is pending at the environment.
    return as_env(handle) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
  }
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  return guarded(*dbc, [&]() -> SQLRETURN {
    if (!dbc->session) return dbc->add("08003", "connection not open", SQL_ERROR);
    // Any completion other than SQL_COMMIT, SQL_ROLLBACK included, ends the transaction without
    // committing.
    dbc->session->end_transaction(completion == SQL_COMMIT);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC handle, SQLCHAR* in, SQLINTEGER in_length, SQLCHAR* out,
                               SQLINTEGER out_size, SQLINTEGER* out_length) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  return guarded(*dbc, [&]() -> SQLRETURN {
    if (!dbc->session) return dbc->add("08003", "connection not open", SQL_ERROR);
    // native_sql gives the statement as the session would run it; copy_out handles a short output
    // buffer.
    return copy_out(*dbc, dbc->session->native_sql(text_arg(in, in_length)), out, out_size,
                    out_length);
  });
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
  Connection* dbc = as_dbc(handle);
  if (!dbc) return SQL_INVALID_HANDLE;
  dbc->diagnostics.clear();
  // text writes strings through copy_out, small writes 16-bit answers and integer 32-bit ones;
  // each type below must use the width ODBC defines for it.
  auto text = [&](const std::string& s) {
    return copy_out(*dbc, s, static_cast<SQLCHAR*>(value), size, length);
  };
  auto small = [&](SQLUSMALLINT n) {
    if (value) *static_cast<SQLUSMALLINT*>(value) = n;
    if (length) *length = sizeof n;
    return SQL_SUCCESS;
  };
  auto integer = [&](SQLUINTEGER n) {
    if (value) *static_cast<SQLUINTEGER*>(value) = n;
    if (length) *length = sizeof n;
    return SQL_SUCCESS;
  };
  // Before a session exists the Jet dialect is assumed, so SQL_DBMS_NAME answers DBASE until a
  // connection chooses otherwise.
  bool jet = !dbc->session || dbc->session->options().dialect == odbc::sql::Dialect::kJet;
  switch (type) {
    case SQL_DRIVER_NAME:
      return text("librenovaodbc.so");
    case SQL_DRIVER_VER:
      return text("01.00.0000");
    case SQL_DRIVER_ODBC_VER:
      return text("03.00");
    case SQL_ODBC_VER:
      return text("03.00");
    case SQL_DBMS_NAME:
      return text(jet ? "DBASE" : "Visual FoxPro");
    case SQL_DBMS_VER:
      return text("01.00.0000");
    case SQL_DATA_SOURCE_NAME:
    case SQL_SERVER_NAME:
    case SQL_USER_NAME:
      return text("");
    case SQL_DATABASE_NAME:
      return text(dbc->session ? dbc->session->options().folder : "");
    case SQL_DATA_SOURCE_READ_ONLY:
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_PROCEDURES:
    case SQL_MULT_RESULT_SETS:
      return text("N");
    case SQL_COLUMN_ALIAS:
    case SQL_LIKE_ESCAPE_CLAUSE:
    case SQL_NEED_LONG_DATA_LEN:
      // The three cases share a line: SQL_NEED_LONG_DATA_LEN answers N, column aliases and LIKE
      // escapes answer Y.
      return text(type == SQL_NEED_LONG_DATA_LEN ? "N" : "Y");
    case SQL_IDENTIFIER_QUOTE_CHAR:
      return text("\"");
    case SQL_SEARCH_PATTERN_ESCAPE:
      return text("\\");
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_CATALOG_TERM:
    case SQL_SCHEMA_TERM:
    case SQL_PROCEDURE_TERM:
    case SQL_SPECIAL_CHARACTERS:
    case SQL_KEYWORDS:
      return text("");
    case SQL_TABLE_TERM:
      return text("table");
    // In ODBC a maximum of 0 means no limit is known.
    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
      return small(0);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
      return small(128);
    case SQL_TXN_CAPABLE:
      // SQL_TC_DML: transactions may hold data changes only, and commit or rollback closes open
      // cursors (SQL_CB_CLOSE below).
      return small(SQL_TC_DML);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      return small(SQL_CB_CLOSE);
    case SQL_CONCAT_NULL_BEHAVIOR:
      return small(SQL_CB_NULL);
    case SQL_NON_NULLABLE_COLUMNS:
      return small(SQL_NNC_NULL);
    case SQL_NULL_COLLATION:
      return small(SQL_NC_LOW);
    case SQL_IDENTIFIER_CASE:
    case SQL_QUOTED_IDENTIFIER_CASE:
      return small(SQL_IC_MIXED);
    case SQL_CATALOG_LOCATION:
      return small(0);
    case SQL_GETDATA_EXTENSIONS:
      return integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_TXN_ISOLATION_OPTION:
    case SQL_DEFAULT_TXN_ISOLATION:
      return integer(SQL_TXN_SERIALIZABLE);
    case SQL_SCROLL_OPTIONS:
      // Only forward-only and static cursors are announced, matching the next-only fetch
      // attributes given further down.
      return integer(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC);
    case SQL_CURSOR_SENSITIVITY:
      return integer(SQL_INSENSITIVE);
    case SQL_FETCH_DIRECTION:
      return integer(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
      return integer(SQL_CA1_NEXT);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
      return integer(SQL_OIC_CORE);
    case SQL_SQL_CONFORMANCE:
      return integer(SQL_SC_SQL92_ENTRY);
    default:
      // Any information type not listed gets HY096 and SQL_ERROR rather than a guessed value.
      return dbc->add("HY096", "information type not supported", SQL_ERROR);
  }
}

}  // extern "C"
