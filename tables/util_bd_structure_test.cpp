/*
 * Checks structure changes, new tables and backups on fixture copies. A change must carry records,
 * memos and tags over. The backups must match the old files byte for byte, and no TMP or ".old"
 * file may remain. A refused or failing change must leave the table's bytes and the work areas as
 * they were. visible_records compares contents regardless of record numbers, and
 * expect_tags_match_records checks every stored index key against the key computed from its
 * record.
 */
#include "tables/util_bd_structure.h"

#include <map>

#include "tables/util_bd_test_util.h"
#include "xbase/table.h"

namespace renova {
namespace {

using testing::TablesTest;
using xbase::testing::read_bytes;
using StructureTest = TablesTest;

// The visible records of a table by CODIGO: every field's stored text, memos by their contents.
std::map<std::string, std::vector<std::string>> visible_records(const std::string& path) {
  auto t = xbase::Table::open(path, true, true);
  std::map<std::string, std::vector<std::string>> out;
  for (t->go_top(); !t->eof(); t->skip()) {
    std::vector<std::string> fields;
    for (int i = 1; i <= t->field_count(); ++i)
      fields.push_back(t->field(i).is_memo() ? t->get_text(i) : std::string(t->get_raw(i)));
    // Keying by the first field lets two tables be compared even when their record numbers differ;
    // this assumes each first-field value is unique.
    out[fields[0]] = fields;
  }
  return out;
}

void expect_tags_match_records(xbase::Table& t) {
  for (int order = 1; order <= t.tag_count(); ++order) {
    SCOPED_TRACE(t.tag_info(order).name);
    std::map<std::uint32_t, std::string> stored;
    // The stored key of each record is compared with the key recomputed from that record, so any
    // key not rebuilt for the new contents shows up as a mismatch.
    t.for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
      stored.emplace(recno, std::string(key));
    });
    for (auto [recno, key] : stored) {
      t.go_to(recno);
      EXPECT_EQ(t.current_key(order), key) << "record " << recno;
    }
  }
}

TEST_F(StructureTest, ChangeKeepsRecordsMemosAndTags) {
  std::string path = copy_table("clientes");
  std::string dbf = read_bytes(path), cdx = read_bytes(dir_.file("clientes.cdx")),
              fpt = read_bytes(dir_.file("clientes.fpt"));
  auto before = visible_records(path);
  std::vector<TagRow> tags_before;
  {
    auto t = xbase::Table::open(path, true, true);
    for (int n = 1; n <= t->tag_count(); ++n) {
      xbase::TagInfo i = t->tag_info(n);
      tags_before.push_back({i.name, i.key, i.condition, i.unique, i.descending});
    }
  }
  // A work file of an earlier attempt is in the way.
  xbase::testing::write_bytes(dir_.file("TMPcli.DBF"), "left over");

  // NOMBRE is widened from 30 to 40 characters, and NUEVO is a new numeric field with 6 digits and
  // 2 decimals.
  std::vector<xbase::FieldSpec> rows = {{"nombre", 'C', 40, 0}, {"Nuevo", 'N', 6, 2}};
  ASSERT_TRUE(ACTUALIZAESTRUCTURA(folder(), "clientes", rows));
  EXPECT_EQ(rows[0].name, "NOMBRE");  // the caller's rows are upper-cased
  EXPECT_EQ(rows[1].name, "NUEVO");
  EXPECT_TRUE(xbase::work_areas().aliases().empty());

  // Backups of all three files, byte for byte; no work files left.
  EXPECT_EQ(read_bytes(dir_.file("clientes.BACKUP.DBF")), dbf);
  EXPECT_EQ(read_bytes(dir_.file("clientes.BACKUP.CDX")), cdx);
  EXPECT_EQ(read_bytes(dir_.file("clientes.BACKUP.FPT")), fpt);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_NE(name.substr(0, 3), "TMP") << name;
    EXPECT_EQ(name.find(".old"), std::string::npos) << name;
  }

  auto t = xbase::Table::open(path, true);
  // The table has 12 fields: the 11 old ones, with NOMBRE still third, plus NUEVO appended at the
  // end.
  ASSERT_EQ(t->field_count(), 12);
  EXPECT_EQ(t->field_width(3), 40);
  EXPECT_EQ(t->field_name(12), "NUEVO");
  EXPECT_EQ(t->field_decimals(12), 2);
  ASSERT_EQ(t->tag_count(), int(tags_before.size()));
  for (int n = 1; n <= t->tag_count(); ++n) {
    xbase::TagInfo i = t->tag_info(n);
    EXPECT_EQ(i.name, tags_before[n - 1].tag);
    EXPECT_EQ(i.key, tags_before[n - 1].key);
    EXPECT_EQ(i.condition, tags_before[n - 1].filter);
    EXPECT_EQ(i.unique, tags_before[n - 1].unique);
    EXPECT_EQ(i.descending, tags_before[n - 1].descending);
  }
  expect_tags_match_records(*t);
  t->close();

  // Every visible record came over with its memo; the widened field is padded.
  auto after = visible_records(path);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [code, fields] : before) {
    SCOPED_TRACE(code);
    const auto& now = after.at(code);
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(i == 2 ? now[i].substr(0, 30) : now[i], fields[i]) << "field " << i + 1;
    // A blank numeric field of width 6 is stored as six spaces.
    EXPECT_EQ(now[11], "      ");  // the new field is blank
  }
}

TEST_F(StructureTest, GivenTagsOrderAndNewMemoFile) {
  std::string path = copy_table("orden");
  std::vector<xbase::FieldSpec> rows = {{"NOTA", 'M', 10, 0}};
  std::vector<TagRow> tags = {{" INVERSA ", "PALABRA", "", false, true}};
  // Records are carried in the UPALABRA order. The given tag name " INVERSA " is stored trimmed as
  // "INVERSA".
  ASSERT_TRUE(ACTUALIZAESTRUCTURA(folder(), "orden", rows, tags, std::string("UPALABRA")));
  // The new memo file follows the table's lower-case extension.
  EXPECT_TRUE(EXISTSFILE(dir_.file("orden.fpt")));
  auto t = xbase::Table::open(path, true);
  ASSERT_EQ(t->tag_count(), 1);
  EXPECT_EQ(t->tag_info(1).name, "INVERSA");
  EXPECT_TRUE(t->tag_info(1).descending);
  // Records were appended in the order asked for.
  t->go_to(1);
  // Record 1 holds "ALVAREZ" and record 2 holds "alvarez", which shows the records were appended
  // in tag order.
  EXPECT_EQ(t->get_raw(1), "ALVAREZ   ");
  t->go_to(2);
  EXPECT_EQ(t->get_raw(1), "alvarez   ");
  EXPECT_EQ(t->get_text(2), "");
  t->close();
  expect_tags_match_records(*xbase::Table::open(path, true, true));
}

TEST_F(StructureTest, NothingToDoLeavesTheFilesAlone) {
  std::string path = copy_table("orden");
  std::string dbf = read_bytes(path);
  std::vector<xbase::FieldSpec> same = {{"palabra", 'C', 10, 0}};
  // The same specs change nothing, and a table that does not exist cannot be opened; both calls
  // return false.
  EXPECT_FALSE(ACTUALIZAESTRUCTURA(folder(), "orden", same));
  std::vector<xbase::FieldSpec> rows = {{"X", 'C', 1, 0}};
  EXPECT_FALSE(ACTUALIZAESTRUCTURA(folder(), "nada", rows));
  // Held by another user: cannot be opened exclusive.
  auto holder = xbase::Table::open(path, true);
  EXPECT_FALSE(ACTUALIZAESTRUCTURA(folder(), "orden", rows));
  holder->close();
  EXPECT_EQ(read_bytes(path), dbf);
  EXPECT_FALSE(EXISTSFILE(dir_.file("orden.BACKUP.DBF")));
  EXPECT_TRUE(xbase::work_areas().aliases().empty());
}

TEST_F(StructureTest, AFailedCopyLeavesTheTableAsItWas) {
  std::string path = copy_table("clientes");
  std::string dbf = read_bytes(path);
  // IMPORTE values do not fit in three digits: the copy fails part-way.
  std::vector<xbase::FieldSpec> rows = {{"IMPORTE", 'N', 3, 0}};
  EXPECT_THROW(ACTUALIZAESTRUCTURA(folder(), "clientes", rows), xbase::Error);
  EXPECT_EQ(read_bytes(path), dbf);
  // The catch erased every work file, and the table bytes are unchanged.
  EXPECT_FALSE(EXISTSFILE(dir_.file("TMPcli.DBF")));
  EXPECT_FALSE(EXISTSFILE(dir_.file("TMPcli.CDX")));
  EXPECT_FALSE(EXISTSFILE(dir_.file("TMPcli.FPT")));
  EXPECT_TRUE(xbase::work_areas().aliases().empty());
}

TEST_F(StructureTest, NewTableWithTagsAndBackupsElsewhere) {
  std::vector<xbase::FieldSpec> structure = {{"CODIGO", 'C', 6, 0}, {"NOTA", 'M', 10, 0}};
  std::vector<TagRow> tags = {{"CODIGO", "CODIGO", "", true},
                              {"NOTA", "CODIGO+LEFT(NOTA,5)", "", false}};
  EXPECT_TRUE(CREARNUEVODBF(folder(), "nueva", structure, tags));
  EXPECT_TRUE(EXISTSFILE(dir_.file("nueva.fpt")));
  // The table now exists, so a second call reports false.
  EXPECT_FALSE(CREARNUEVODBF(folder(), "nueva", structure, tags));
  {
    auto t = xbase::Table::open(dir_.file("nueva.DBF"), true);
    ASSERT_EQ(t->tag_count(), 2);
    EXPECT_TRUE(t->tag_info(1).unique);
  }
  // A table that exists without its index gets its tags.
  for (const char* name : {"nueva.CDX", "nueva.cdx"}) std::filesystem::remove(dir_.file(name));
  EXPECT_FALSE(EXISTSFILE(dir_.file("nueva.cdx")));
  EXPECT_FALSE(CREARNUEVODBF(folder(), "nueva", structure, tags));
  EXPECT_TRUE(EXISTSFILE(dir_.file("nueva.cdx")));

  std::filesystem::create_directory(dir_.path() / "copias");
  BACKUPDBF_CDX(dir_.file("nueva.DBF"), folder() + "copias");
  EXPECT_EQ(read_bytes(dir_.file("copias/nueva.BACKUP.DBF")), read_bytes(dir_.file("nueva.DBF")));
  EXPECT_TRUE(EXISTSFILE(dir_.file("copias/nueva.BACKUP.CDX")));
  EXPECT_TRUE(EXISTSFILE(dir_.file("copias/nueva.BACKUP.FPT")));
  BACKUPDBF_CDX(dir_.file("nada.dbf"));  // nothing to copy
  // Copying into a folder that does not exist raises an error; a missing source table, by
  // contrast, raises nothing.
  EXPECT_THROW(BACKUPDBF_CDX(dir_.file("nueva.DBF"), folder() + "no/existe"), xbase::Error);
}

}  // namespace
}  // namespace renova
