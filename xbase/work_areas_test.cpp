/*
 * Tests the alias rule, alias allocation, lookup, selection and closing in a private WorkAreas. It
 * then tests cmp_dbf, which is expected to compare two tables by content and leave no areas in the
 * process registry.
 */
#include "xbase/work_areas.h"

#include <gtest/gtest.h>

#include "xbase/cmp_dbf.h"
#include "xbase/error.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::TempDir;

// The cases cover Windows separators, a dot in a folder name, punctuation, a byte outside ASCII
// and a name with no extension.
TEST(WorkAreas, AliasRule) {
  struct Case {
    const char* file;
    const char* alias;
  } cases[] = {
      {"C:\\Datos\\Clientes 2013.dbf", "clientes"},
      {"/data/EMPRESA.DBF", "empresa"},
      {"a b-c.d.dbf", "a_b_c_d"},
      {"Nu\xf1"
       "ez.dbf",
       "nu_ez"},
      {"ab", "ab"},
      {"dir.x/file", "file"},
  };
  for (const Case& c : cases) EXPECT_EQ(alias_from_file_name(c.file), c.alias) << c.file;
}

TEST(WorkAreas, OpensUnderFreeAliasesAndLooksThemUpInAnyCase) {
  TempDir dir;
  std::string path = dir.file("Clientes 2013.dbf");
  Table::create(path, {{"ID", 'N', 3, 0}});
  WorkAreas areas;
  // Three aliasless opens of one file give the base alias, then the 002 and 003 suffixes, and the
  // last open becomes current.
  EXPECT_EQ(areas.open(path, "", true), "clientes");
  EXPECT_EQ(areas.open(path, "", true), "clientes002");
  EXPECT_EQ(areas.open(path, "", true), "clientes003");
  EXPECT_EQ(areas.current_alias(), "clientes003");
  EXPECT_NE(areas.find("CLIENTES002"), nullptr);
  EXPECT_EQ(areas.find("other"), nullptr);
  EXPECT_THROW(areas.get("other"), Error);
  // An explicit alias that differs only in case from a taken one is refused with kGenDupAlias.
  try {
    areas.open(path, "Clientes", true);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, kGenDupAlias);
  }
  EXPECT_THROW(areas.open(path, "1bad", true), Error);
  EXPECT_THROW(areas.open(dir.file("missing.dbf"), "", true), Error);
  // Closing by the upper-case alias frees "clientes", so the next derived alias reuses it before
  // trying any suffix.
  areas.close("CLIENTES");
  EXPECT_FALSE(areas.in_use("clientes"));
  EXPECT_EQ(areas.open(path, "", true), "clientes");
  EXPECT_TRUE(areas.select("clientes002"));
  EXPECT_EQ(areas.current(), areas.find("clientes002"));
  areas.close_all();
  EXPECT_TRUE(areas.aliases().empty());
  EXPECT_EQ(areas.current(), nullptr);
}

// Appends one record per row, writing the code to field 1 and the amount to field 2.
void fill(const std::string& path, const std::vector<std::pair<std::string, double>>& rows) {
  auto t = Table::open(path, false);
  for (const auto& [code, amount] : rows) {
    t->append_blank();
    t->put_text(1, code);
    t->put_number(2, amount);
  }
}

TEST(CmpDbf, ComparesContentNotRecordOrder) {
  TempDir dir;
  std::vector<FieldSpec> fields = {{"CODE", 'C', 4, 0}, {"AMOUNT", 'N', 8, 2}};
  auto make = [&](const char* name, const std::vector<std::pair<std::string, double>>& rows,
                  std::vector<FieldSpec> f) {
    std::string p = dir.file(name);
    Table::create(p, f);
    fill(p, rows);
    return p;
  };
  std::string a = make("a.dbf", {{"A", 1}, {"B", 2}}, fields);
  std::string copy = dir.file("copy.dbf");
  testing::write_bytes(copy, testing::read_bytes(a));
  std::string reordered = make("r.dbf", {{"B", 2}, {"A", 1}}, fields);
  std::string changed = make("c.dbf", {{"A", 1}, {"B", 3}}, fields);
  std::string fewer = make("f.dbf", {{"A", 1}}, fields);
  std::string wider =
      make("w.dbf", {{"A", 1}, {"B", 2}}, {{"CODE", 'C', 5, 0}, {"AMOUNT", 'N', 8, 2}});
  std::string unmatched = make("u.dbf", {{"A", 1}, {"Z", 9}}, fields);
  struct Case {
    const std::string& other;
    bool same;
  } cases[] = {{copy, true},   {reordered, true}, {changed, false},
               {fewer, false}, {wider, false},    {unmatched, true}};
  for (const Case& c : cases) EXPECT_EQ(cmp_dbf(a, c.other), c.same) << c.other;
  EXPECT_TRUE(work_areas().aliases().empty());
  // A table held by someone else cannot be compared: the open error reaches the caller.
  auto held = Table::open(changed, true);
  EXPECT_THROW(cmp_dbf(a, changed), Error);
  EXPECT_TRUE(work_areas().aliases().empty());
}

}  // namespace
}  // namespace xbase
