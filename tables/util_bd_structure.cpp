/*
 * Rebuilds a table with a changed structure, creates new tables with their tags, and makes backup
 * copies. ACTUALIZAESTRUCTURA opens the table exclusively and merges the rows into its field list.
 * It then fills a work table ("TMP" plus three letters of the name) by copying records in the
 * chosen order through LNETRECADD, builds its tags, and closes both areas. Only after that are the
 * old files backed up and swapped for the work files by replace_files, which undoes its renames on
 * failure. AreaGuard objects close the areas on every exit. Any error before the swap erases the
 * work files and leaves the old files untouched.
 */
#include "tables/util_bd_structure.h"

#include <cctype>

#include "paths/path_util.h"
#include "platform/filesystem.h"
#include "platform/path_lookup.h"
#include "tables/util_bd_lock.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_context.h"
#include "xbase/work_areas.h"

namespace renova {

namespace {

// The message reads "what: file"; the error carries the DBCMD subsystem code 1001, the write
// category, and the OS code returned by the failing call.
xbase::Error file_error(const std::string& what, const std::string& file, int os) {
  xbase::Error e(what + ": " + file);
  e.subsystem("DBCMD", 1001).gen(xbase::kGenWrite).os(os).file(file);
  return e;
}

// The value type letter a field of this type gives (and accepts).
char value_letter(char field_type) {
  switch (field_type) {
    case 'C':
    case 'V':
    case 'Q':
      return 'C';
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      return 'M';
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      return 'N';
    case 'D':
      return 'D';
    case 'L':
      return 'L';
    default:
      return 0;  // types no value is carried into
  }
}

// An extension in the case of the table file's own ("clientes.dbf" gets ".fpt").
std::string extension_like(const std::string& dbf, const char* upper) {
  // The letter after the dot decides the case. For example, "clientes.dbf" has 'd', so ".FPT"
  // becomes ".fpt". "CLIENTES.DBF", or a name without an extension letter, keeps the upper-case
  // form.
  std::string ext = GETEXTENSION(dbf);
  std::string out = upper;
  if (ext.size() > 1 && std::islower(static_cast<unsigned char>(ext[1])))
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns the resolved path of `file` with `ext` if that file exists, and an empty string
// otherwise, so callers can test with empty().
std::string existing(const std::string& file, const char* ext) {
  std::string name = CHANGEEXTENSION(file, std::string_view(ext));
  return platform::file_exists(name) ? platform::resolve_path(name) : std::string();
}

// Deletes whichever of the table, index and memo files exist beside `dbf`; missing ones are
// skipped.
void erase_work_files(const std::string& dbf) {
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
    std::string name = existing(dbf, ext);
    if (!name.empty()) platform::delete_file(name);
  }
}

// Puts each new file in place of its target: the targets are first moved aside, then the new
// files take their names; when any step fails, every step done is undone and the error raised,
// so that the table is either wholly new or wholly as it was. The asides are erased at the end.
void replace_files(const std::vector<std::pair<std::string, std::string>>& moves,
                   const std::vector<std::string>& retire) {
  struct Done {
    std::string from, to;
  };
  std::vector<Done> done;
  // Undo renames each completed step back in reverse order. This also restores targets that were
  // set aside, because those moves are recorded in `done` too.
  auto undo = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it)
      platform::rename_no_replace(it->to, it->from);
  };
  auto move = [&](const std::string& from, const std::string& to) {
    // The rename never overwrites its destination, which is why every target is moved aside before
    // a new file takes its name.
    int rc = platform::rename_no_replace(from, to);
    if (rc != 0) {
      undo();
      throw file_error("Cannot rename " + from + " to", to, rc);
    }
    done.push_back({from, to});
  };
  std::vector<std::string> asides;
  auto set_aside = [&](const std::string& target) {
    if (!platform::file_exists(target)) return;
    // For example, "/d/clientes.dbf" is set aside as "/d/clientes.dbf.old". A leftover ".old" is
    // deleted first, otherwise the no-replace rename would fail.
    std::string aside = platform::resolve_path(target) + ".old";
    platform::delete_file(aside);
    move(platform::resolve_path(target), aside);
    asides.push_back(aside);
  };
  // All targets and retired files are set aside before any new file moves in. Retired files then
  // disappear with the asides, after every move has succeeded.
  for (const auto& m : moves) set_aside(m.second);
  for (const std::string& r : retire) set_aside(r);
  for (const auto& m : moves) move(m.first, m.second);
  for (const std::string& aside : asides) platform::delete_file(aside);
}

}  // namespace

void BACKUPDBF_CDX(const std::string& file, const std::optional<std::string>& folder) {
  // Without `folder`, the backup goes beside the table. For example, "/d/clientes.dbf" backs up to
  // "/d/clientes.BACKUP.DBF", ".BACKUP.CDX" and ".BACKUP.FPT".
  std::string dir = folder ? ADDROOT(*folder) : GETDIRECTORYNAME(file).value_or("");
  std::string backup = COMBINEPATH(dir, GETFILENAMEWITHOUTEXTENSION(file) + ".BACKUP.DBF");
  auto copy = [](const std::string& from, const std::string& to) {
    // A missing source is skipped, so a table with no index or memo, or no table at all, raises
    // nothing. An existing backup is deleted before copying.
    if (!platform::file_exists(from)) return;
    platform::delete_file(to);
    int rc = platform::copy_file(from, to);
    if (rc != 0) throw file_error("Cannot make the backup copy", to, rc);
  };
  copy(file, backup);
  copy(CHANGEEXTENSION(file, std::string_view(".CDX")),
       CHANGEEXTENSION(backup, std::string_view(".CDX")));
  // A table's memos are only readable with it: the memo file is backed up too.
  copy(CHANGEEXTENSION(file, std::string_view(".FPT")),
       CHANGEEXTENSION(backup, std::string_view(".FPT")));
}

bool CREARNUEVODBF(const std::string& folder, const std::string& table,
                   const std::vector<xbase::FieldSpec>& structure,
                   const std::optional<std::vector<TagRow>>& tags) {
  // The return value only reports whether the table file was created; building tags for an
  // existing table still returns false.
  std::string path = COMBINEPATH(folder, table + ".DBF");
  bool created = false;
  if (!platform::file_exists(path)) {
    xbase::Table::create(path, structure);
    created = true;
  }
  // Tags are built only when given and no index file exists. If the table cannot be opened, the
  // tags are skipped silently.
  if (tags && !platform::file_exists(CHANGEEXTENSION(path, std::string_view(".CDX")))) {
    std::string alias = ABRIRBD(path);
    if (!alias.empty()) {
      // The guard closes the area even if building the tags throws.
      AreaGuard guard(alias);
      CREAINDICES(alias, *tags);
      guard.close();
    }
  }
  return created;
}

bool ACTUALIZAESTRUCTURA(const std::string& folder, const std::string& table,
                         std::vector<xbase::FieldSpec>& rows,
                         const std::optional<std::vector<TagRow>>& tags, const OrderSpec& order) {
  // The work table goes in the same folder. For example, table "clientes" uses "TMPcli.DBF". Any
  // leftover of an earlier attempt is erased first.
  std::string work_dbf = ADDROOT(folder) + "TMP" + table.substr(0, 3) + ".DBF";
  erase_work_files(work_dbf);

  std::string file = COMBINEPATH(folder, table + ".dbf");
  // The true argument opens the table exclusively. If another user has it open, the alias is empty
  // and nothing is changed.
  std::string old_alias = ABRIRBD(file, std::nullopt, true);
  // Upper-casing happens before the open is checked, so the caller's rows are upper-cased even
  // when the call returns false.
  for (xbase::FieldSpec& row : rows)
    for (char& c : row.name) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (old_alias.empty()) return false;
  AreaGuard old_guard(old_alias);
  xbase::Table& old_table = xbase::work_areas().get(old_alias);
  // The order is a tag number or a tag name. Records are later read in this order, so it decides
  // the record numbers in the new table.
  if (const int* n = std::get_if<int>(&order))
    old_table.set_order(*n);
  else
    old_table.set_order(std::string_view(std::get<std::string>(order)));

  std::vector<xbase::FieldSpec> structure;
  for (int i = 1; i <= old_table.field_count(); ++i)
    structure.push_back({old_table.field_name(i), old_table.field_type(i), old_table.field_width(i),
                         old_table.field_decimals(i)});
  bool changed = false;
  // A row naming an existing field changes it in place. Any other row is appended at the end, so
  // old fields keep positions 1 to n. Fields not named in `rows` are kept, so no row can remove a
  // field.
  for (const xbase::FieldSpec& row : rows) {
    auto it = std::find_if(structure.begin(), structure.end(),
                           [&](const xbase::FieldSpec& f) { return f.name == row.name; });
    if (it == structure.end()) {
      structure.push_back(row);
      changed = true;
    } else if (it->type != row.type || it->width != row.width || it->decimals != row.decimals) {
      it->type = row.type;
      it->width = row.width;
      it->decimals = row.decimals;
      changed = true;
    }
  }
  // Returning here also covers rows that repeat the current specs exactly.
  if (!changed) return false;  // the guard closes the table

  // The table's own tags are taken while the old table is still open.
  std::vector<TagRow> tag_rows = tags ? *tags : GETDATAINDEX();
  // The old index counts whether the table had one open or an index file sits beside it. This
  // decides below whether an old index file is retired.
  bool had_index = old_table.has_index() || !existing(file, ".CDX").empty();
  // The real path is fixed before any file is moved.
  std::string actual_dbf = platform::resolve_path(file);

  try {
    xbase::Table::create(work_dbf, structure);
    std::string new_alias = ABRIRBD(work_dbf, std::nullopt, true);
    if (new_alias.empty()) {
      // The old table stays as it was: nothing changed.
      old_guard.close();
      erase_work_files(work_dbf);
      return false;
    }
    AreaGuard new_guard(new_alias);
    xbase::Table& new_table = xbase::work_areas().get(new_alias);
    // Positions up to `common` hold the same fields in both tables, because new fields were only
    // appended. Fields beyond it start blank.
    int common = std::min(old_table.field_count(), new_table.field_count());
    xbase::Value value;
    for (old_table.go_top(); !old_table.eof(); old_table.skip()) {
      // LNETRECADD appends to the current area, so the new table is selected again before each
      // record.
      xbase::work_areas().select(new_alias);
      // A record whose append fails is skipped without an error.
      if (!LNETRECADD()) continue;
      for (int pos = 1; pos <= common; ++pos) {
        xbase::field_to_value(old_table, pos, value);
        // A value is stored only when its type letter matches what the new field accepts. For
        // example, a field changed from C to N stays blank, and N to F still copies. A value too
        // wide for a narrowed field raises an error here.
        if (value.type_letter() == value_letter(new_table.field_type(pos)))
          xbase::value_to_field(new_table, pos, value);
      }
      new_table.commit();
    }
    // The old table is closed before the tags are built, and the new one is made current so that
    // CREAFICHEROINDICE builds each tag on it.
    old_guard.close();
    xbase::work_areas().select(new_alias);
    if (tags)
      CREAINDICES(new_alias, tag_rows);
    else
      for (const TagRow& row : tag_rows) CREAFICHEROINDICE(row);
    // The new table must be closed before its files are renamed.
    new_guard.close();
  } catch (...) {
    // The old files have not been touched; the half-made work files go.
    erase_work_files(work_dbf);
    throw;
  }

  // The backup copies the old files before any of them is replaced.
  BACKUPDBF_CDX(actual_dbf);
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<std::string> retire;
  moves.emplace_back(platform::resolve_path(work_dbf), actual_dbf);
  std::string new_memo = existing(work_dbf, ".FPT");
  std::string old_memo = existing(actual_dbf, ".FPT");
  // The new memo file takes the old memo file's name. If there was none, it takes the table's name
  // with a memo extension in the table's case, e.g. "orden.dbf" gets "orden.fpt".
  if (!new_memo.empty())
    moves.emplace_back(
        new_memo, old_memo.empty() ? CHANGEEXTENSION(actual_dbf, extension_like(actual_dbf, ".FPT"))
                                   : old_memo);
  else if (!old_memo.empty())
    retire.push_back(old_memo);  // no memo field left; its contents stay in the backup
  std::string new_index = existing(work_dbf, ".CDX");
  std::string old_index = existing(actual_dbf, ".CDX");
  if (!new_index.empty())
    moves.emplace_back(new_index,
                       old_index.empty()
                           ? CHANGEEXTENSION(actual_dbf, extension_like(actual_dbf, ".CDX"))
                           : old_index);
  else if (had_index && !old_index.empty())
    retire.push_back(old_index);  // the new table has no tags: an old index would not match it
  // If the swap fails, replace_files has already undone its renames, so the work files are back
  // under their own names and are erased here.
  try {
    replace_files(moves, retire);
  } catch (...) {
    erase_work_files(work_dbf);
    throw;
  }
  return true;
}

}  // namespace renova
