/*
 * Checks the table-opening helpers on fixture copies: how ABRIRBD derives aliases and fails
 * without a box, how LNETUSE and _DBUSEAREA place tables in work areas, CLOSEAREA, the retrying
 * append and record lock, the process semaphore, and field definition lookups. Each test runs on
 * TablesTest, which records boxes in ui_ and counts retry waits in waits_ and waited_ instead of
 * sleeping, so a test can assert on both. Areas opened in one step stay open for the next unless
 * closed, so later expectations depend on earlier opens.
 */
#include "tables/util_bd_open.h"

#include "tables/util_bd_lock.h"
#include "tables/util_bd_test_util.h"
#include "xbase/table.h"

namespace renova {
namespace {

using testing::TablesTest;
using OpenTest = TablesTest;

// The tables are opened without being closed, so each alias stays in use. Traced from the cases:
// "Clientes 2013" is lower-cased and cut to eight characters, giving "clientes". "Fact-Prov2024"
// becomes "fact_pro" because punctuation turns into "_". A later table whose name reduces to an
// alias already in use gets a numeric suffix: "clientes002", then "clientes003".
TEST_F(OpenTest, AliasRuleWithLongNamesBlanksPunctuationAndSuffixes) {
  struct Case {
    const char* file;
    const char* alias;
  };
  const Case cases[] = {
      {"Clientes 2013.dbf", "clientes"}, {"Fact-Prov2024.dbf", "fact_pro"}, {"a b.c.dbf", "a_b_c"},
      {"clientes.dbf", "clientes002"},   {"CLIENTESX.DBF", "clientes003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    xbase::Table::create(dir_.file(c.file), {{"CODIGO", 'C', 4, 0}});
    EXPECT_EQ(ABRIRBD(dir_.file(c.file)), c.alias);
    // The opened table also becomes the current area.
    EXPECT_EQ(xbase::work_areas().current_alias(), c.alias);
  }
  // An explicit alias is taken as given.
  EXPECT_EQ(ABRIRBD(dir_.file("clientes.dbf"), std::string("OTRA")), "OTRA");
  // None of these opens shows a box.
  EXPECT_TRUE(ui_->shown.empty());
}

TEST_F(OpenTest, FailedOpensGiveAnEmptyAliasWithoutBoxes) {
  std::string path = copy_table("clientes");
  // The third argument opens the table exclusively, so the "held exclusively" case below cannot
  // open it again.
  ASSERT_EQ(ABRIRBD(path, std::string("HELD"), true), "HELD");
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> alias;
  };
  const Case cases[] = {
      {"missing file", dir_.file("nada.dbf"), std::nullopt},
      {"held exclusively", path, std::nullopt},
      {"invalid alias", dir_.file("clientes.dbf"), std::string("1ABC")},
      {"alias in use", dir_.file("clientes.dbf"), std::string("held")},
  };
  // CLOSEAREA finds "HELD" through the lower-case name.
  CLOSEAREA("held");
  ASSERT_EQ(ABRIRBD(path, std::string("HELD"), true), "HELD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ABRIRBD(c.file, c.alias), "");
  }
  EXPECT_TRUE(ui_->shown.empty());
  // No failed open leaves an area behind; only the held one remains.
  EXPECT_EQ(xbase::work_areas().aliases().size(), 1u);
}

TEST_F(OpenTest, OpenWithIndexControlsTheFirstTag) {
  std::string alias = ABRIRBD(copy_table("clientes"));
  ASSERT_EQ(alias, "clientes");
  xbase::Table& t = xbase::work_areas().get(alias);
  // A plain ABRIRBD opens the table shared and makes its first tag the controlling order.
  EXPECT_EQ(t.order(), 1);
  EXPECT_TRUE(t.shared());
  CLOSEAREA(alias);
  EXPECT_FALSE(xbase::work_areas().in_use(alias));
  CLOSEAREA("nunca");  // nothing happens
  // Another order by name, in the current area's place.
  ASSERT_TRUE(
      LNETUSE(dir_.file("clientes.dbf"), true, 1, "CLI", false, false, true, std::string("FECHA")));
  // The order was chosen by tag name and resolves to that tag's number.
  EXPECT_EQ(current_table("test").order(), current_table("test").find_tag("FECHA"));
  EXPECT_FALSE(current_table("test").shared());
  // Without a new area the table takes the current area's place.
  copy_table("orden");
  // With false as the first argument, ORD replaces the current area instead of taking a new one,
  // so it is the only alias left.
  _DBUSEAREA(false, "DBFCDX", dir_.file("ORDEN.DBF"), "ORD", true, true);
  EXPECT_EQ(xbase::work_areas().aliases(), std::vector<std::string>{"ORD"});
  EXPECT_TRUE(current_table("test").read_only());
  EXPECT_THROW(_DBUSEAREA(true, "DBFNTX", dir_.file("orden.dbf"), "", true, false), xbase::Error);
  // The upper-case name still finds the fixture copied under a lower-case name.
  EXPECT_TRUE(EXISTSFILE(dir_.file("CLIENTES.DBF")));
  EXPECT_FALSE(EXISTSFILE(dir_.file("nada.dbf")));
  CLOSEAREA("ord");
  // Once the only area is closed, asking for the current table raises an error.
  EXPECT_THROW(current_table("test"), xbase::Error);
}

TEST_F(OpenTest, RefusedOpenUnderTheGeneralHandlerShowsItsBox) {
  std::string path = copy_table("orden");
  auto holder = xbase::Table::open(path, false);  // another user holds it exclusively
  // The nonzero code selects the general handler path; after the refused open it is reset to 0.
  xbase::settings().lastErrorCode = 99;
  EXPECT_FALSE(LNETUSE(path));
  ASSERT_EQ(ui_->shown.size(), 1u);
  EXPECT_EQ(ui_->shown[0].kind, "stop");
  // The stop box names the file, and its title is the folder.
  EXPECT_EQ(ui_->shown[0].text, "Error de apertura  orden.dbf");
  EXPECT_EQ(ui_->shown[0].title, folder());
  EXPECT_EQ(xbase::settings().lastErrorCode, 0);
  EXPECT_TRUE(xbase::work_areas().aliases().empty());
}

// Each retry waits 500 ms, so the number of waits is seconds / 0.5. For example, 1 s gives 2 waits
// (1000 ms) and 2 s gives 4 waits.
TEST_F(OpenTest, AppendRetriesHalfASecondForTheSecondsGiven) {
  std::string path = copy_table("orden");
  struct Case {
    double seconds;
    int waits;
  };
  for (Case c : {Case{1, 2}, Case{0.5, 1}, Case{2, 4}}) {
    SCOPED_TRACE(c.seconds);
    std::string alias = ABRIRBD(path);
    xbase::Table& t = xbase::work_areas().get(alias);
    auto other = xbase::Table::open(path, true);
    // A file lock held through a second handle makes every append attempt fail until unlock.
    ASSERT_TRUE(other->lock_file());  // another user holds the table
    waits_ = 0;
    waited_ = {};
    std::uint32_t count = t.record_count();
    EXPECT_FALSE(LNETRECADD(c.seconds));
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(waited_, std::chrono::milliseconds(500 * c.waits));
    other->unlock();
    EXPECT_TRUE(LNETRECADD());
    EXPECT_EQ(t.record_count(), count + 1);
    // After a successful append, the new record is left locked.
    EXPECT_TRUE(t.is_locked(t.recno()));
    CLOSEAREA(alias);
  }
}

TEST_F(OpenTest, RecordLockWaitsUntilReleasedOrGivesUp) {
  std::string path = copy_table("orden");
  std::string alias = ABRIRBD(path);
  xbase::Table& t = xbase::work_areas().get(alias);
  t.go_to(3);
  auto other = xbase::Table::open(path, true);
  ASSERT_TRUE(other->lock_record(3));
  // Without a limit it keeps trying until the other user lets go.
  on_wait_ = [&] {
    if (waits_ == 7) other->unlock();
  };
  EXPECT_TRUE(LNETRECLOCK(0));
  EXPECT_EQ(waits_, 7);
  EXPECT_TRUE(ui_->shown.empty());
  t.unlock();
  // With the default it gives up after two waits and says so.
  on_wait_ = {};
  waits_ = 0;
  ASSERT_TRUE(other->lock_record(3));
  // With the default limit it gives up after two waits and shows a warning box.
  EXPECT_FALSE(LNETRECLOCK());
  EXPECT_EQ(waits_, 2);
  ASSERT_EQ(ui_->shown.size(), 1u);
  EXPECT_EQ(ui_->shown[0].kind, "warning");
  EXPECT_EQ(ui_->shown[0].text, "El registro que se intenta procesar est\xe1 bloqueado");
  EXPECT_EQ(ui_->shown[0].title, "Advertencia");
}

TEST_F(OpenTest, ProcessSemaphoreIsHeldByOneAtATime) {
  int first = 0, second = 0;
  // The first holder gets a positive handle and a "proceso.smp" file in the folder.
  ASSERT_TRUE(BLOQUEARPROCESO(first, "proceso", folder()));
  EXPECT_GT(first, 0);
  EXPECT_TRUE(EXISTSFILE(dir_.file("proceso.smp")));
  // A second claim on the same name fails and sets its handle to -1; a different name ("otro") is
  // independent.
  EXPECT_FALSE(BLOQUEARPROCESO(second, "proceso", folder()));
  EXPECT_EQ(second, -1);
  int other_name = 0;
  EXPECT_TRUE(BLOQUEARPROCESO(other_name, "otro", folder()));
  LIBERARPROCESO(first, "proceso", folder());
  // Releasing deletes the semaphore file, after which the name can be claimed again.
  EXPECT_FALSE(EXISTSFILE(dir_.file("proceso.smp")));
  EXPECT_TRUE(BLOQUEARPROCESO(second, "proceso", folder()));
  LIBERARPROCESO(second, "proceso", folder());
  LIBERARPROCESO(other_name, "otro", folder());
  LIBERARPROCESO(-1, "otro", folder());  // nothing to release
  EXPECT_FALSE(EXISTSFILE(dir_.file("otro.smp")));
}

// The " observ " row shows that field names are matched after trimming and regardless of case. The
// blank value of C and M fields is spaces as wide as the field; N is 0, D is the empty date, and L
// is false.
TEST_F(OpenTest, FieldRowsBlankValuesAndPositions) {
  ASSERT_EQ(ABRIRBD(copy_table("clientes")), "clientes");
  struct Case {
    const char* field;
    char type;
    int width;
    char value_type;
    std::string text;  // blank text of C and M
  };
  const Case cases[] = {
      {"NOMBRE", 'C', 30, 'C', std::string(30, ' ')},
      {" observ ", 'M', 10, 'C', std::string(10, ' ')},
      {"IMPORTE", 'N', 12, 'N', ""},
      {"CANTIDAD", 'N', 5, 'N', ""},
      {"FECHA", 'D', 8, 'D', ""},
      {"ACTIVO", 'L', 1, 'L', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::optional<xbase::FieldSpec> row = AGETFIELDDEF(c.field);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->type, c.type);
    EXPECT_EQ(row->width, c.width);
    xbase::Value blank = UVALBLANKBYNAME(c.field);
    EXPECT_EQ(blank.type_letter(), c.value_type);
    if (blank.is_string()) {
      EXPECT_EQ(blank.str(), c.text);
    }
    if (blank.is_numeric()) {
      EXPECT_EQ(blank.as_double(), 0);
    }
    if (blank.is_date()) {
      EXPECT_EQ(blank.as_date(), xbase::kEmptyDate);
    }
    if (blank.is_logical()) {
      EXPECT_FALSE(blank.as_logical());
    }
  }
  EXPECT_TRUE(ui_->shown.empty());
  // An unknown name gives a nil value and an empty name gives no row. Both show a box, so exactly
  // two are recorded.
  EXPECT_TRUE(UVALBLANKBYNAME("NOSUCH").is_nil());
  EXPECT_FALSE(AGETFIELDDEF("").has_value());
  ASSERT_EQ(ui_->shown.size(), 2u);
  EXPECT_EQ(ui_->shown[0].text, "No se ha localizado informaci\xf3n del campo solicitado: NOSUCH");
  EXPECT_EQ(ui_->shown[0].title, "Atenci\xf3n");

  // The position is 1-based; 0 means the field is not in the table and -1 means the table file was
  // not found.
  EXPECT_EQ(POSCAMPOENDBF(folder(), "clientes.dbf", "CIUDAD"), 4);
  EXPECT_EQ(POSCAMPOENDBF(folder(), "clientes.dbf", "nada"), 0);
  EXPECT_EQ(POSCAMPOENDBF(folder(), "nada.dbf", "CIUDAD"), -1);
  EXPECT_EQ(xbase::work_areas().aliases().size(), 1u);  // its own area is closed again
}

}  // namespace
}  // namespace renova
