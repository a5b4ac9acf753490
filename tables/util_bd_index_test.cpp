/*
 * Exercises the index routines and the temporary-table helpers against copies of sample tables,
 * checking tag rows, tag contents, record deletion and temporary names. expect_tags_match_records
 * compares every tag's stored keys with the keys computed from the records. The tests call it
 * after each change, so a tag that has fallen out of step with its records is caught.
 */
#include "tables/util_bd_index.h"

#include <map>
#include <set>

#include "tables/util_bd_open.h"
#include "tables/util_bd_test_util.h"
#include "tables/util_bd_tmp.h"
#include "xbase/table.h"

namespace renova {
namespace {

using testing::TablesTest;
using IndexTest = TablesTest;

// Every tag of the table holds exactly the keys its records give (deleted ones included).
void expect_tags_match_records(xbase::Table& t) {
  // Deleted records must be visible to the walk below, so the setting is saved here and restored
  // at the end.
  bool hidden = xbase::settings().deletedHidden;
  xbase::settings().deletedHidden = false;
  for (int order = 1; order <= t.tag_count(); ++order) {
    xbase::TagInfo info = t.tag_info(order);
    SCOPED_TRACE(info.name);
    std::map<std::uint32_t, std::string> stored;
    std::set<std::string> keys;
    t.for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
      stored.emplace(recno, std::string(key));
      keys.emplace(key);
    });
    for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
      t.go_to(r);
      std::optional<std::string> key = t.current_key(order);
      auto it = stored.find(r);
      // A record missing from a unique tag must share its key with a record that is present; a
      // record missing from a normal tag must be filtered out, so it has no key.
      if (it != stored.end())
        EXPECT_EQ(key, it->second) << "record " << r;
      else if (info.unique)
        EXPECT_TRUE(key && keys.count(*key)) << "record " << r;
      else
        EXPECT_FALSE(key) << "record " << r;
    }
  }
  xbase::settings().deletedHidden = hidden;
}

std::vector<std::string> words_in_order(xbase::Table& t) {
  std::vector<std::string> words;
  for (t.go_top(); !t.eof(); t.skip()) words.emplace_back(t.get_raw(1));
  return words;
}

TEST_F(IndexTest, TagRowsOfATableInTagOrder) {
  ASSERT_EQ(ABRIRBD(copy_table("clientes")), "clientes");
  std::vector<TagRow> rows = GETDATAINDEX();
  // clientes has 13 tags; rows 4 and 5 show a filter read back and the unique flag.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0].tag, "NOMBRE");
  EXPECT_EQ(rows[0].key, "UPPER(NOMBRE)");
  EXPECT_EQ(rows[1].key, "STR(IMPORTE,10,2)");
  EXPECT_EQ(rows[4].tag, "ACTIVOS");
  EXPECT_EQ(rows[4].filter, "ACTIVO .AND. IMPORTE > 0");
  EXPECT_FALSE(rows[4].unique);
  EXPECT_EQ(rows[5].tag, "CIUDADU");
  EXPECT_TRUE(rows[5].unique);
}

TEST_F(IndexTest, TagsFromExpressionTexts) {
  std::string alias = ABRIRBD(copy_table("orden"), std::nullopt, true);
  ASSERT_FALSE(alias.empty());
  xbase::Table& t = xbase::work_areas().get(alias);
  CREATEINDEXDATA("RESTO", "SUBSTR(PALABRA,2)", false, "");
  INDEXDATA("CORTAS", "UPPER(PALABRA)", false, "LEN(TRIM(PALABRA)) < 4");
  std::uint32_t metered = 0;
  INDEXAR(
      "DESC", "  UPPER(PALABRA)  ", [&](std::uint32_t) { ++metered; }, 0, 0, "", false, true);
  CREAINDICES(alias, {{" UNICA ", " LEFT(PALABRA,1) ", "  ", true}});
  CREAFICHEROINDICE({"LARGO", "LEN(TRIM(PALABRA))", "", false});
  // orden comes with two tags, and the five calls above add five more, making 7 in all.
  EXPECT_EQ(t.tag_count(), 7);
  // The meter runs at least once per record while DESC builds.
  EXPECT_GE(metered, t.record_count());
  xbase::TagInfo desc = t.tag_info(t.find_tag("DESC"));
  EXPECT_TRUE(desc.descending);
  EXPECT_EQ(desc.key, "UPPER(PALABRA)");
  EXPECT_EQ(t.tag_info(t.find_tag("CORTAS")).condition, "LEN(TRIM(PALABRA)) < 4");
  EXPECT_TRUE(t.tag_info(t.find_tag("UNICA")).unique);
  // LEN(...) yields a number, so the tag's key type is N.
  EXPECT_EQ(t.tag_info(t.find_tag("LARGO")).key_type, 'N');
  expect_tags_match_records(t);

  // Descending order walks backwards through the ascending one.
  t.set_order(std::string_view("UPALABRA"));
  std::vector<std::string> up = words_in_order(t);
  t.set_order(std::string_view("DESC"));
  std::vector<std::string> down = words_in_order(t);
  ASSERT_EQ(up.size(), down.size());
  EXPECT_EQ(up.front(), down.back());

  // Texts that do not compile raise, and leave the tags as they were.
  for (auto [key, filter] : {std::pair{"UPPER(", ""}, std::pair{"PALABRA", "PALABRA ="}}) {
    SCOPED_TRACE(key);
    EXPECT_THROW(CREATEINDEXDATA("MALA", key, false, filter), xbase::Error);
  }
  EXPECT_EQ(t.tag_count(), 7);
  EXPECT_EQ(t.find_tag("MALA"), 0);
  // A key naming a field the table does not have fails when the tag is built.
  EXPECT_THROW(CREATEINDEXDATA("MALA", "NOHAY"), xbase::Error);
}

TEST_F(IndexTest, MissingTagsAreAddedOnlyWhenNoTagHasTheKey) {
  copy_table("orden");
  CREATEINDEXONDBFIFNOTEXISTS(folder(), "orden",
                              {{"OTRO", "PALABRA", "", false},  // the key exists as PALABRA
                               {"RESTO", "SUBSTR(PALABRA,2)", "", false},
                               {"CASI", "upper(PALABRA)", "", false}});  // not exactly equal
  // The routine closes the area it opened, so no alias is left open.
  EXPECT_TRUE(xbase::work_areas().aliases().empty());
  auto t = xbase::Table::open(dir_.file("orden.dbf"), true);
  // PALABRA is already a key, so OTRO is skipped; RESTO and CASI are added, which takes the tag
  // count from 2 to 4.
  EXPECT_EQ(t->tag_count(), 4);
  EXPECT_EQ(t->find_tag("OTRO"), 0);
  EXPECT_GT(t->find_tag("RESTO"), 0);
  EXPECT_GT(t->find_tag("CASI"), 0);
  expect_tags_match_records(*t);
  t->close();
  // A table that does not open: nothing happens.
  CREATEINDEXONDBFIFNOTEXISTS(folder(), "nada", {{"X", "PALABRA", "", false}});
  EXPECT_FALSE(EXISTSFILE(dir_.file("nada.cdx")));
}

TEST_F(IndexTest, DeleteRecordsOfAKey) {
  struct Case {
    const char* what;
    xbase::Value key;
    std::optional<std::string> tag;
    std::optional<TagRow> row;
    bool deleted_visible;
    std::vector<std::string> gone;
  };
  // orden holds 17 records. The controlling tag matches case exactly, so only ALVAREZ goes.
  // UPALABRA matches both spellings. The third case builds INICIAL from its row and deletes the
  // three words starting with N, even with deleted records shown. An absent key deletes nothing.
  const Case cases[] = {
      {"controlling tag",
       xbase::Value::character("ALVAREZ"),
       std::nullopt,
       std::nullopt,
       false,
       {"ALVAREZ"}},
      {"named tag",
       xbase::Value::character("ALVAREZ"),
       std::string("UPALABRA"),
       std::nullopt,
       false,
       {"ALVAREZ", "alvarez"}},
      {"row creates its tag",
       xbase::Value::character("N"),
       std::nullopt,
       TagRow{"INICIAL", "LEFT(PALABRA,1)", "", false},
       true,
       {"NUNEZ",
        "NU\xd1"
        "EZ",
        "NUOZ"}},
      {"no such key", xbase::Value::character("QQ"), std::nullopt, std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = copy_table("orden");
    // Each case starts from a fresh copy and sets the caller's deleted-records setting, which the
    // routine must leave as it found it.
    xbase::settings().deletedHidden = !c.deleted_visible;
    DELETERECORDSBYINDEX(path, c.key, c.tag, c.row);
    EXPECT_EQ(xbase::settings().deletedHidden, !c.deleted_visible);  // the caller's setting
    EXPECT_TRUE(xbase::work_areas().aliases().empty());
    auto t = xbase::Table::open(path, true);
    // Packing shrinks the record count by the number of records deleted, e.g. 17 - 2 = 15 for the
    // named tag.
    EXPECT_EQ(t->record_count(), 17 - c.gone.size());
    std::set<std::string> left;
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
      t->go_to(r);
      // No marked record survives the pack.
      EXPECT_FALSE(t->deleted());
      std::string w(t->get_raw(1));
      left.insert(w.substr(0, w.find_last_not_of(' ') + 1));
    }
    for (const std::string& g : c.gone) EXPECT_EQ(left.count(g), 0u) << g;
    if (c.row) {
      EXPECT_GT(t->find_tag("INICIAL"), 0);
    }
    expect_tags_match_records(*t);
    t->close();
    // The files are removed so that the next case's copy_table starts without the old index.
    std::filesystem::remove(path);
    std::filesystem::remove(dir_.file("orden.cdx"));
  }
  DELETERECORDSBYINDEX(dir_.file("nada.dbf"), xbase::Value::character("X"));  // nothing happens
}

TEST_F(IndexTest, TemporaryFileNames) {
  struct Case {
    const char* prefix;
    const char* extension;
    const char* expected;
  };
  // The cases show a dot added when it is missing and an extension cut to three characters: dbfx
  // gives .dbf.
  const Case cases[] = {
      {"TMP", ".DBF", "TMP0001.DBF"},
      {"TMP", "dbfx", "TMP0001.dbf"},
      {"LST", "tx", "LST0001.tx"},
      {"TMP", ".TXT", "TMP0001.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(CFILETMP(folder(), c.prefix, c.extension), folder() + c.expected);
  }
  // Taken names are passed over; an index file left under the free name is erased.
  xbase::testing::write_bytes(dir_.file("TMP0001.DBF"), "x");
  xbase::testing::write_bytes(dir_.file("TMP0002.CDX"), "left over");
  // A folder without its separator gets the system's own.
  EXPECT_EQ(CFILETMP(dir_.path().string()), dir_.path().string() + "\\TMP0002.DBF");
  EXPECT_FALSE(EXISTSFILE(dir_.file("TMP0002.CDX")));
}

TEST_F(IndexTest, TemporaryTablesWithTheirTags) {
  std::vector<xbase::FieldSpec> structure = {{"CODIGO", 'C', 4, 0}, {"NOMBRE", 'C', 10, 0}};
  std::string name;
  // A trailing dot in a key text marks the tag descending and is stripped from the stored key.
  std::string alias = MAKETMP(name, structure, folder(), "TMP", ".DBF", std::string("NOMBRE."));
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(name, folder() + "TMP0001.DBF");
  xbase::Table& t = xbase::work_areas().get(alias);
  // The temporary table is opened exclusive, and its first tag controls the order.
  EXPECT_FALSE(t.shared());
  ASSERT_EQ(t.tag_count(), 1);
  xbase::TagInfo tag1 = t.tag_info(1);
  EXPECT_EQ(tag1.name, "TAG1");
  EXPECT_EQ(tag1.key, "NOMBRE");
  EXPECT_TRUE(tag1.descending);
  EXPECT_EQ(t.order(), 1);
  for (const char* n : {"BETA", "ALFA", "GAMMA"}) {
    ASSERT_TRUE(LNETRECADD());
    t.put_text(2, n);
    t.commit();
  }
  std::vector<std::string> names;
  for (t.go_top(); !t.eof(); t.skip()) names.emplace_back(t.get_text(2).substr(0, 5));
  // Descending by NOMBRE, the appended BETA, ALFA and GAMMA walk as GAMMA, BETA, ALFA; substr(0,5)
  // keeps the field padding of the shorter names.
  EXPECT_EQ(names, (std::vector<std::string>{"GAMMA", "BETA ", "ALFA "}));

  alias = MAKETMP(name, structure, folder(), "TMP", ".DBF",
                  std::vector<std::string>{"CODIGO", "UPPER(NOMBRE)."});
  xbase::Table& two = xbase::work_areas().get(alias);
  EXPECT_EQ(name, folder() + "TMP0002.DBF");
  ASSERT_EQ(two.tag_count(), 2);
  EXPECT_EQ(two.tag_info(1).name, "TAG1");
  EXPECT_FALSE(two.tag_info(1).descending);
  EXPECT_EQ(two.tag_info(2).name, "TAG2");
  EXPECT_EQ(two.tag_info(2).key, "UPPER(NOMBRE)");
  EXPECT_TRUE(two.tag_info(2).descending);

  // An empty structure gives no table: an empty alias and no file.
  EXPECT_EQ(MAKETMP(name, {}, folder()), "");
  EXPECT_FALSE(EXISTSFILE(name));
  // A key that does not compile is an error, and the table is not left open.
  std::size_t open = xbase::work_areas().aliases().size();
  EXPECT_THROW(MAKETMP(name, structure, folder(), "TMP", ".DBF", std::string("NOMBRE +")),
               xbase::Error);
  EXPECT_EQ(xbase::work_areas().aliases().size(), open);
}

TEST_F(IndexTest, SeveralTemporaryTables) {
  std::vector<std::string> aliases;
  std::vector<std::string> names =
      CREATMPFILES({{{"A", 'C', 3, 0}}, {}, {{"B", 'N', 5, 0}}}, {std::string("A"), {}}, aliases);
  ASSERT_EQ(names.size(), 3u);
  ASSERT_EQ(aliases.size(), 3u);
  EXPECT_FALSE(names[0].empty());
  EXPECT_TRUE(names[1].empty());
  EXPECT_TRUE(aliases[1].empty());
  EXPECT_FALSE(names[2].empty());
  EXPECT_NE(names[0], names[2]);
  EXPECT_EQ(xbase::work_areas().get(aliases[0]).tag_count(), 1);
  EXPECT_EQ(xbase::work_areas().get(aliases[2]).tag_count(), 0);
  xbase::work_areas().close_all();
  for (const std::string& n : names)
    if (!n.empty()) {
      std::filesystem::remove(n);
      // The index file's name comes from the table name with its four-character extension replaced
      // by .CDX.
      std::filesystem::remove(n.substr(0, n.size() - 4) + ".CDX");
    }
}

}  // namespace
}  // namespace renova
