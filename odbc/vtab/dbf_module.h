// The SQLite virtual-table module "dbf": one virtual table per DBF table, rows in natural order
// with the record number as rowid, writes through TableSource (DELETE marks, INSERT appends, UPDATE
// rewrites in place) and one change scope per SQLite transaction, so a statement that fails
// half-way leaves the table as it was. Opening files is left to the context's opener.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "odbc/vtab/field_codec.h"
#include "odbc/vtab/table_source.h"

namespace odbc::vtab {

// Collation of Jet character columns: ESWIN order after ESWIN upper-casing.
inline constexpr const char* kCaseInsensitiveCollation = "ESWIN_CI";

struct ModuleContext {
  TableOpener opener;
  CodecOptions codec;
  bool show_deleted = false;  // scans return records marked for deletion
  std::string collation;      // of character columns; empty for none
  // Raised by the owner before each statement: lookup tables built by an earlier statement are
  // dropped, since other users may have changed the files since.
  std::uint64_t statement = 0;
};

// Registers the module and the ESWIN_CI collation on a connection; `context` must outlive it.
// Returns an SQLite result code.
int register_dbf_module(sqlite3* db, ModuleContext* context);

// The statement creating virtual table `name` over the file at `path`.
std::string create_table_sql(const std::string& name, const std::string& path);

}  // namespace odbc::vtab
