// Whole-table changes of the application's tools: a general structure change in place (records,
// memos and tags carried into a new table that replaces the old one only once it is complete),
// a new table with its tags, and the backup copies taken before a table is replaced.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tables/util_bd_index.h"
#include "tables/util_bd_open.h"
#include "xbase/dbf_header.h"

namespace renova {

// Applies structure rows to folder + table + ".dbf": a row naming an existing field sets its type,
// width and decimals, any other row adds a field (row names are upper-cased in the caller's
// array). The visible records are carried over in `order`, field by field where the types match;
// the tags are the given rows, or the table's own. The old files are backed up beside the table
// (see BACKUPDBF_CDX) before the new ones take their names; the memo file goes with the table.
// Answers true when the structure changed; false when the table does not open, nothing changes,
// or the new table could not be opened (the old one is then untouched).
bool ACTUALIZAESTRUCTURA(const std::string& folder, const std::string& table,
                         std::vector<xbase::FieldSpec>& rows,
                         const std::optional<std::vector<TagRow>>& tags = std::nullopt,
                         const OrderSpec& order = 0);

// Creates folder + table + ".DBF" when it does not exist (answers whether it did); when tag rows
// are given and the table has no index file, builds them.
bool CREARNUEVODBF(const std::string& folder, const std::string& table,
                   const std::vector<xbase::FieldSpec>& structure,
                   const std::optional<std::vector<TagRow>>& tags = std::nullopt);

// Copies the table file to base name + ".BACKUP.DBF" in `folder` (default: the table's folder),
// replacing an older backup, and its index and memo files to ".BACKUP.CDX" and ".BACKUP.FPT".
// Raises a run-time error when a copy fails.
void BACKUPDBF_CDX(const std::string& file,
                   const std::optional<std::string>& folder = std::nullopt);

}  // namespace renova
