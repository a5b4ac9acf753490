// Index tags from key expression texts: creating tags in the current work area's production index,
// reading its tag rows back, adding missing tags to a table, and deleting the records of one key.
// Keys and filters are compiled by the expression compiler; a text that does not compile raises a
// run-time error to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace renova {

// One tag as the index functions take and give it: {tag, key, filter, unique}. The descending flag
// travels with it so that a tag read back is built again the same way.
struct TagRow {
  std::string tag;
  std::string key;
  std::string filter;
  bool unique = false;
  bool descending = false;
};

// Creates (or replaces) a tag over every record of the current work area.
void CREATEINDEXDATA(const std::string& tag, const std::string& key, bool unique = false,
                     const std::string& filter = {});
void INDEXDATA(const std::string& tag, const std::string& key, bool unique = false,
               const std::string& filter = {});

// Creates the tag of one row in the current work area.
void CREAFICHEROINDICE(const TagRow& row);
// Creates every row's tag, trimmed, in the work area of `alias`, in array order.
void CREAINDICES(const std::string& alias, const std::vector<TagRow>& rows);

// Called with the record number before each key while a tag builds (the progress meter).
using IndexMeter = std::function<void(std::uint32_t recno)>;

// CREATEINDEXDATA with the key trimmed, a descending flag and an optional meter.
void INDEXAR(const std::string& tag, const std::string& key, const IndexMeter& meter = {},
             double unused1 = 0, double unused2 = 0, const std::string& filter = {},
             bool unique = false, bool descending = false);

// The rows of the current work area's tags, in tag order.
std::vector<TagRow> GETDATAINDEX();

// Opens folder + table + ".DBF" exclusive and creates each row's tag unless a tag with exactly
// that key exists. Nothing happens when the table cannot be opened.
void CREATEINDEXONDBFIFNOTEXISTS(const std::string& folder, const std::string& table,
                                 const std::vector<TagRow>& rows);

// Opens the table exclusive, deletes every record whose key in the tag equals `key` and packs.
// With a row, its tag is created first when no tag has its key. Nothing happens when the table
// cannot be opened.
void DELETERECORDSBYINDEX(const std::string& file, const xbase::Value& key,
                          const std::optional<std::string>& tag = std::nullopt,
                          const std::optional<TagRow>& row = std::nullopt);

}  // namespace renova
