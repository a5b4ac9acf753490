// Handle allocation, environment attributes and the handle helpers.
#include "odbc/api/handles.h"

#include <cstring>

namespace odbc::api {

// Appends a record with native code 0 and the driver prefix, then returns rc, so callers can
// record and return in one statement. Records build up until a call clears the list.
SQLRETURN Handle::add(const std::string& state, const std::string& message, SQLRETURN rc) {
  diagnostics.push_back({state, 0, "[Renova][DBF]" + message});
  return rc;
}

// A null handle or a handle whose type tag names another kind gives nullptr. The same check is
// repeated in as_dbc and as_stmt.
Environment* as_env(SQLHANDLE h) {
  auto* p = static_cast<Handle*>(h);
  return p && p->type == SQL_HANDLE_ENV ? static_cast<Environment*>(p) : nullptr;
}
Connection* as_dbc(SQLHANDLE h) {
  auto* p = static_cast<Handle*>(h);
  return p && p->type == SQL_HANDLE_DBC ? static_cast<Connection*>(p) : nullptr;
}
Statement* as_stmt(SQLHANDLE h) {
  auto* p = static_cast<Handle*>(h);
  return p && p->type == SQL_HANDLE_STMT ? static_cast<Statement*>(p) : nullptr;
}

// Works like copy_plain in the diagnostics code but records 01004 on truncation. The template lets
// the SQLSMALLINT and SQLINTEGER length overloads share one body.
template <typename Len>
static SQLRETURN copy_out_impl(Handle& h, const std::string& value, SQLCHAR* buffer, SQLLEN size,
                               Len* length) {
  // The full length is reported even when truncated. For example, "ABCDE" into a 3-byte buffer
  // copies "AB" plus a terminator and sets length to 5.
  if (length) *length = static_cast<Len>(value.size());
  if (!buffer || size <= 0)
    return value.empty() ? SQL_SUCCESS
                         : h.add("01004", "string data, right truncated", SQL_SUCCESS_WITH_INFO);
  size_t n = std::min<size_t>(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return n < value.size() ? h.add("01004", "string data, right truncated", SQL_SUCCESS_WITH_INFO)
                          : SQL_SUCCESS;
}

SQLRETURN copy_out(Handle& h, const std::string& value, SQLCHAR* buffer, SQLLEN size,
                   SQLSMALLINT* length) {
  return copy_out_impl(h, value, buffer, size, length);
}
SQLRETURN copy_out(Handle& h, const std::string& value, SQLCHAR* buffer, SQLLEN size,
                   SQLINTEGER* length) {
  return copy_out_impl(h, value, buffer, size, length);
}

// SQL_NTS or any other negative length means a terminated string; otherwise exactly length bytes
// are taken. A null pointer gives an empty string.
std::string text_arg(const SQLCHAR* text, SQLINTEGER length) {
  if (!text) return "";
  const char* p = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(p)
                                         : std::string(p, static_cast<size_t>(length));
}

}  // namespace odbc::api

using namespace odbc::api;

extern "C" {

// *output is nulled first, so every failure path leaves the caller with a null handle.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (!output) return SQL_ERROR;
  *output = SQL_NULL_HANDLE;
  try {
    switch (type) {
      case SQL_HANDLE_ENV:
        *output = new Environment();
        return SQL_SUCCESS;
      case SQL_HANDLE_DBC: {
        Environment* env = as_env(input);
        if (!env) return SQL_INVALID_HANDLE;
        // The parent's records are cleared before allocating, so a later diagnostics read reflects
        // only this call.
        env->diagnostics.clear();
        *output = new Connection(env);
        return SQL_SUCCESS;
      }
      case SQL_HANDLE_STMT: {
        Connection* dbc = as_dbc(input);
        if (!dbc) return SQL_INVALID_HANDLE;
        dbc->diagnostics.clear();
        // A statement needs an open session. Otherwise the 08003 record goes on the connection and
        // no statement is created.
        if (!dbc->session) return dbc->add("08003", "connection not open", SQL_ERROR);
        *output = new Statement(dbc);
        return SQL_SUCCESS;
      }
      default:
        return SQL_ERROR;
    }
  } catch (const std::bad_alloc&) {
    return SQL_ERROR;
  }
}

// Each kind is checked before deletion, so a handle passed with the wrong type code returns
// SQL_INVALID_HANDLE and is not freed.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  switch (type) {
    case SQL_HANDLE_ENV:
      if (!as_env(handle)) return SQL_INVALID_HANDLE;
      delete as_env(handle);
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
      Connection* dbc = as_dbc(handle);
      if (!dbc) return SQL_INVALID_HANDLE;
      delete dbc;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT:
      if (!as_stmt(handle)) return SQL_INVALID_HANDLE;
      delete as_stmt(handle);
      return SQL_SUCCESS;
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER) {
  Environment* env = as_env(handle);
  if (!env) return SQL_INVALID_HANDLE;
  env->diagnostics.clear();
  // Only the version is checked and stored. Any other attribute is accepted and ignored with
  // SQL_SUCCESS.
  if (attribute == SQL_ATTR_ODBC_VERSION) {
    // The manager tells an ODBC 2 application's version and reads it back: keep what it says.
    auto version = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(value));
    // Versions other than SQL_OV_ODBC2, SQL_OV_ODBC3 and 380 are refused with HY024, and the
    // stored version is left as it was.
    if (version != SQL_OV_ODBC2 && version != SQL_OV_ODBC3 && version != 380)
      return env->add("HY024", "invalid ODBC version", SQL_ERROR);
    env->odbc_version = version;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                SQLINTEGER* length) {
  Environment* env = as_env(handle);
  if (!env) return SQL_INVALID_HANDLE;
  env->diagnostics.clear();
  // Attributes other than the version and SQL_ATTR_OUTPUT_NTS read as 0. OUTPUT_NTS always reads
  // SQL_TRUE, and the length is always 4 bytes.
  SQLINTEGER result = 0;
  if (attribute == SQL_ATTR_ODBC_VERSION)
    result = env->odbc_version;
  else if (attribute == SQL_ATTR_OUTPUT_NTS)
    result = SQL_TRUE;
  if (value) *static_cast<SQLINTEGER*>(value) = result;
  if (length) *length = sizeof(SQLINTEGER);
  return SQL_SUCCESS;
}

}  // extern "C"
