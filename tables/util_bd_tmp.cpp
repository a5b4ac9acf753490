/*
 * Creates numbered temporary tables. CFILETMP finds the first unused name of the form prefix plus
 * four digits and clears any stray index with that name. MAKETMP creates a table under that name,
 * opens it exclusively and builds TAG1, TAG2, and so on from the keys. CREATMPFILES does this for
 * each structure with the prefix "TMP" in the temporary folder, and returns the file names and
 * aliases in the same order.
 */
#include "tables/util_bd_tmp.h"

#include "paths/path_util.h"
#include "paths/program_paths.h"
#include "platform/filesystem.h"
#include "tables/util_bd_index.h"
#include "tables/util_bd_open.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace renova {

namespace {

constexpr int kMaxTmpNumber = 99999;

std::string four_digits(int n) {
  std::string digits = std::to_string(n);
  // Pads to at least four digits: 7 gives "0007", while 12345 stays "12345".
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// Tag rows of the keys: "TAG" + position, descending when the key ends in ".".
std::vector<TagRow> tag_rows(const TmpKeys& keys) {
  // One key string gives one tag and a list gives one tag per entry; any other content gives no
  // tags.
  std::vector<std::string> texts;
  if (const auto* one = std::get_if<std::string>(&keys))
    texts.push_back(*one);
  else if (const auto* many = std::get_if<std::vector<std::string>>(&keys))
    texts = *many;
  std::vector<TagRow> rows;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TagRow row;
    row.tag = "TAG" + std::to_string(i + 1);
    row.key = texts[i];
    // For example, "NOMBRE." becomes tag "TAG1" with key "NOMBRE", descending.
    if (!row.key.empty() && row.key.back() == '.') {
      row.key.pop_back();
      row.descending = true;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string CFILETMP(const std::optional<std::string>& folder, const std::string& prefix,
                     const std::string& extension) {
  std::string ext = extension;
  // An extension without a dot is cut to three letters, so "dbfx" becomes ".dbf"; an empty
  // extension becomes ".".
  if (ext.empty() || ext[0] != '.') ext = "." + ext.substr(0, 3);
  std::string base = ADDROOT(folder ? std::string_view(*folder) : std::string_view(GETTEMPPATH()));
  // Names are tried from "TMP0001.DBF" up to number 99999; an error is raised only when all of
  // them exist.
  for (int n = 1; n <= kMaxTmpNumber; ++n) {
    std::string name = base + prefix + four_digits(n) + ext;
    if (platform::file_exists(name)) continue;
    std::string index = CHANGEEXTENSION(name, std::string_view(".CDX"));
    if (platform::file_exists(index)) platform::delete_file(index);
    return name;
  }
  xbase::Error e("No free temporary file name in " + base);
  e.subsystem("DBCMD", 1001).gen(xbase::kGenCreate).file(base + prefix);
  throw e;
}

std::string MAKETMP(std::string& name, const std::vector<xbase::FieldSpec>& structure,
                    const std::optional<std::string>& folder, const std::string& prefix,
                    const std::string& extension, const TmpKeys& keys) {
  // `name` is set even when no table is created, so callers get the reserved name back.
  name = CFILETMP(folder, prefix, extension);
  platform::delete_file(name);
  // An empty structure creates no table and returns an empty alias.
  if (structure.empty()) return {};
  xbase::Table::create(name, structure);
  std::string alias = ABRIRBD(name, std::nullopt, true);
  if (alias.empty()) return {};
  std::vector<TagRow> rows = tag_rows(keys);
  if (!rows.empty()) {
    // Release keeps the table open once every tag has been built; until then the guard closes it
    // if a tag fails.
    AreaGuard on_error(alias);  // a key that does not compile closes the table again
    for (const TagRow& row : rows) CREAFICHEROINDICE(row);
    // Order 1 is TAG1, the first key given.
    xbase::work_areas().get(alias).set_order(1);
    on_error.release();
  }
  return alias;
}

std::vector<std::string> CREATMPFILES(const std::vector<std::vector<xbase::FieldSpec>>& structures,
                                      const std::vector<TmpKeys>& keys,
                                      std::vector<std::string>& aliases) {
  std::vector<std::string> names;
  aliases.clear();
  for (std::size_t i = 0; i < structures.size(); ++i) {
    std::string name;
    std::string alias = MAKETMP(name, structures[i], std::nullopt, "TMP", ".DBF",
                                i < keys.size() ? keys[i] : TmpKeys{});
    aliases.push_back(alias);
    // Each entry matches its structure by position. The name is empty where no file was created,
    // and the alias is empty where the table did not open.
    names.push_back(platform::file_exists(name) ? name : std::string());
  }
  return names;
}

}  // namespace renova
