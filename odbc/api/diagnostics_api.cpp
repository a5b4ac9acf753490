// Diagnostic records: SQLGetDiagRec and SQLGetDiagField.
#include <cstring>

#include "odbc/api/handles.h"

using namespace odbc::api;

namespace {

// Each as_* helper checks the handle's stored type tag. A null handle, a handle of another kind or
// an unknown type code therefore comes back as nullptr, and both entry points turn that into
// SQL_INVALID_HANDLE.
Handle* handle_of(SQLSMALLINT type, SQLHANDLE h) {
  switch (type) {
    case SQL_HANDLE_ENV:
      return as_env(h);
    case SQL_HANDLE_DBC:
      return as_dbc(h);
    case SQL_HANDLE_STMT:
      return as_stmt(h);
    default:
      return nullptr;
  }
}

// Copies without recording a truncation diagnostic on the handle being read.
SQLRETURN copy_plain(const std::string& v, SQLCHAR* buffer, SQLLEN size, SQLSMALLINT* length) {
  // The full text length is reported, not the copied count, so the caller can spot truncation.
  // Example: a 12-character message into a 5-byte buffer copies 4 characters and a terminator,
  // sets *length to 12 and returns SQL_SUCCESS_WITH_INFO.
  if (length) *length = static_cast<SQLSMALLINT>(v.size());
  // With no buffer or a non-positive size nothing is written. The call only warns when there was
  // text to lose.
  if (!buffer || size <= 0) return v.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
  size_t n = std::min<size_t>(v.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return n < v.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                SQLSMALLINT size, SQLSMALLINT* length) {
  Handle* h = handle_of(type, handle);
  if (!h) return SQL_INVALID_HANDLE;
  // Records are numbered from 1, so 0 or a negative number is an error. A number past the end is
  // SQL_NO_DATA, which is how callers learn the list is exhausted.
  if (record < 1) return SQL_ERROR;
  if (record > static_cast<SQLSMALLINT>(h->diagnostics.size())) return SQL_NO_DATA;
  const Diagnostic& d = h->diagnostics[record - 1];
  if (state) {
    // Exactly five state characters are copied and then terminated, so the caller's state buffer
    // must hold six bytes.
    std::memcpy(state, d.state.c_str(), 5);
    state[5] = 0;
  }
  if (native) *native = d.native;
  // copy_plain, unlike copy_out, adds no record, so reading a long message leaves the record count
  // unchanged.
  return copy_plain(d.message, message, size, length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                  SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT size,
                                  SQLSMALLINT* length) {
  Handle* h = handle_of(type, handle);
  if (!h) return SQL_INVALID_HANDLE;
  // For text fields, info is taken as a character buffer of size bytes.
  auto text = [&](const std::string& v) {
    return copy_plain(v, static_cast<SQLCHAR*>(info), size, length);
  };
  // Header fields.
  switch (field) {
    // Header fields are answered before the record number is checked, so the record argument is
    // ignored for them.
    case SQL_DIAG_NUMBER:
      if (info) *static_cast<SQLINTEGER*>(info) = static_cast<SQLINTEGER>(h->diagnostics.size());
      return SQL_SUCCESS;
    case SQL_DIAG_RETURNCODE:
      if (info) *static_cast<SQLRETURN*>(info) = h->last_return;
      return SQL_SUCCESS;
    case SQL_DIAG_ROW_COUNT: {
      // Only a statement handle with an open cursor has a row count; environment and connection
      // handles and cursorless statements report 0.
      auto* s = as_stmt(handle);
      if (info)
        *static_cast<SQLLEN*>(info) =
            s && s->cursor ? static_cast<SQLLEN>(s->cursor->row_count()) : 0;
      return SQL_SUCCESS;
    }
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      if (info) *static_cast<SQLINTEGER*>(info) = 0;
      return SQL_SUCCESS;
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return text("");
    default:
      break;
  }
  // Record fields take the same 1-based range check as SQLGetDiagRec.
  if (record < 1) return SQL_ERROR;
  if (record > static_cast<SQLSMALLINT>(h->diagnostics.size())) return SQL_NO_DATA;
  const Diagnostic& d = h->diagnostics[record - 1];
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      return text(d.state);
    case SQL_DIAG_MESSAGE_TEXT:
      return text(d.message);
    case SQL_DIAG_NATIVE:
      if (info) *static_cast<SQLINTEGER*>(info) = d.native;
      return SQL_SUCCESS;
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
      // rfind from position 0 is a starts-with test. "IM008" gives "ODBC 3.0", while "S0002" or
      // "08001" gives "ISO 9075".
      return text(d.state.rfind("IM", 0) == 0 ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return text("");
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
      if (info) *static_cast<SQLLEN*>(info) = -1;  // unknown
      return SQL_SUCCESS;
    default:
      // An unknown field code fails without adding a record to the handle.
      return SQL_ERROR;
  }
}

}  // extern "C"
