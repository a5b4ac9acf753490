/*
 * Builds index tags from key and filter texts, reads a table's tags back as rows, adds the tags a
 * table lacks, and deletes every record of one key. All tag creation goes through create_tag,
 * which compiles both texts and hands the table a key function and a condition; the entry points
 * differ in which work area they use and in how they trim the texts. The two routines that open a
 * table themselves close it through AreaGuard on every exit.
 */
#include "tables/util_bd_index.h"

#include "paths/path_util.h"
#include "tables/util_bd_open.h"
#include "xbase/settings.h"
#include "xbase/table_context.h"
#include "xbase/work_areas.h"

namespace renova {

namespace {

// Drops leading spaces, tabs, CR and LF but only trailing spaces; a text made only of those
// characters gives "", which the callers treat as no filter.
std::string trimmed(std::string_view s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

void create_tag(xbase::Table& table, const std::string& tag, const std::string& key,
                const std::string& filter, bool unique, bool descending,
                const IndexMeter& meter = {}) {
  // Both texts compile before the index is touched: a bad text leaves the tags as they were.
  xbase::CompiledKey compiled = xbase::compile_table_key(key, filter);
  xbase::KeyFn key_fn = compiled.key;
  // With a meter, the key function is wrapped so the meter receives each record number just before
  // that record's key is computed.
  if (meter)
    key_fn = [meter, inner = std::move(compiled.key)](xbase::Table& t) {
      meter(t.recno());
      return inner(t);
    };
  table.create_tag(tag, key, std::move(key_fn), filter, std::move(compiled.condition), unique,
                   descending);
}

}  // namespace

void CREATEINDEXDATA(const std::string& tag, const std::string& key, bool unique,
                     const std::string& filter) {
  // A blank filter becomes "" so no condition is attached; any other filter is passed on
  // untrimmed.
  create_tag(current_table("CREATEINDEXDATA"), tag, key, trimmed(filter).empty() ? "" : filter,
             unique, false);
}

void INDEXDATA(const std::string& tag, const std::string& key, bool unique,
               const std::string& filter) {
  CREATEINDEXDATA(tag, key, unique, filter);
}

void CREAFICHEROINDICE(const TagRow& row) {
  create_tag(current_table("CREAFICHEROINDICE"), row.tag, row.key,
             trimmed(row.filter).empty() ? "" : row.filter, row.unique, row.descending);
}

void CREAINDICES(const std::string& alias, const std::vector<TagRow>& rows) {
  xbase::Table& table = xbase::work_areas().get(alias);
  // Uses the alias's work area, not the current one, and trims every text, so " UNICA " creates
  // the tag UNICA.
  for (const TagRow& row : rows)
    create_tag(table, trimmed(row.tag), trimmed(row.key), trimmed(row.filter), row.unique,
               row.descending);
}

void INDEXAR(const std::string& tag, const std::string& key, const IndexMeter& meter, double,
             double, const std::string& filter, bool unique, bool descending) {
  // The two doubles are ignored; the key is trimmed and a blank filter becomes "".
  create_tag(current_table("INDEXAR"), tag, trimmed(key), trimmed(filter).empty() ? "" : filter,
             unique, descending, meter);
}

std::vector<TagRow> GETDATAINDEX() {
  xbase::Table& table = current_table("GETDATAINDEX");
  std::vector<TagRow> rows;
  // Tags are numbered from 1, and an empty key from tag_info ends the list.
  for (int n = 1;; ++n) {
    xbase::TagInfo info = table.tag_info(n);
    if (info.key.empty()) break;
    rows.push_back({info.name, info.key, info.condition, info.unique, info.descending});
  }
  return rows;
}

void CREATEINDEXONDBFIFNOTEXISTS(const std::string& folder, const std::string& table,
                                 const std::vector<TagRow>& rows) {
  std::string alias = ABRIRBD(COMBINEPATH(folder, table + ".DBF"), std::nullopt, true);
  if (alias.empty()) return;
  AreaGuard guard(alias);
  xbase::Table& t = xbase::work_areas().get(alias);
  // Keys are compared character for character, so "upper(PALABRA)" is added even when
  // UPPER(PALABRA) exists.
  for (const TagRow& row : rows) {
    bool found = false;
    // The controlling order's key first, then every tag's.
    if (t.order() > 0 && t.tag_info(t.order()).key == row.key) found = true;
    for (int n = 1; !found; ++n) {
      std::string key = t.tag_info(n).key;
      if (key.empty()) break;
      found = key == row.key;
    }
    if (!found) {
      // CREATEINDEXDATA works on the current area, so this table's area is selected first.
      xbase::work_areas().select(alias);
      CREATEINDEXDATA(row.tag, row.key, row.unique, row.filter);
    }
  }
  t.commit();
  guard.close();
}

void DELETERECORDSBYINDEX(const std::string& file, const xbase::Value& key,
                          const std::optional<std::string>& tag, const std::optional<TagRow>& row) {
  std::string alias = ABRIRBD(file, std::nullopt, true);
  if (alias.empty()) return;
  AreaGuard guard(alias);
  xbase::Table& t = xbase::work_areas().get(alias);
  std::optional<std::string> tag_name = tag;
  if (row) {
    // An explicit tag wins over the row's tag, and a tag for a missing key is built under that
    // name.
    if (!tag_name) tag_name = row->tag;
    bool has_key = false;
    for (int n = 1; !has_key; ++n) {
      std::string k = t.tag_info(n).key;
      if (k.empty()) break;
      has_key = k == row->key;
    }
    if (!has_key) create_tag(t, *tag_name, row->key, row->filter, row->unique, row->descending);
  }
  if (tag_name && !t.set_order(std::string_view(*tag_name))) {
    xbase::Error e("No such tag: " + *tag_name);
    e.subsystem("DBFCDX", 1050).gen(xbase::kGenNoOrder).file(file).arg(*tag_name);
    throw e;
  }
  xbase::KeyValue wanted = xbase::key_value(key);
  // The loop relies on seeks passing over the records it has marked: with deleted records shown
  // it would find the first one again and stop there.
  struct HiddenDeleted {
    bool saved = xbase::settings().deletedHidden;
    HiddenDeleted() { xbase::settings().deletedHidden = true; }
    ~HiddenDeleted() { xbase::settings().deletedHidden = saved; }
  } hidden;
  // Each delete is committed before the next seek; pack then removes the marked records, which
  // shrinks the record count.
  while (!t.eof() && t.seek(wanted) && !t.deleted()) {
    t.delete_record();
    t.commit();
    t.skip();
  }
  t.pack();
  t.commit();
  guard.close();
}

}  // namespace renova
