// The connection classes end to end, as the updater uses them: one connection per statement or
// condition, through the driver manager with the two folder connection strings, on a copy of a
// table written by the original runtime. Every outcome is read back with the table layer and
// checked with renova-dbf check.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "commands/csql_odbc.h"
#include "commands/odbc_test_util.h"
#include "commands/tdb_odbc.h"
#include "tools/dbf_tool.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_context.h"
#include "xbase/table_keys.h"

namespace renova {
namespace {

using testing::OdbcTest;
using xbase::testing::copy_fixture;
using xbase::testing::read_bytes;

// One record: its deletion mark and each field by name (stored bytes; memo fields: their text).
struct Record {
  bool deleted = false;
  std::map<std::string, std::string> field;
  std::string operator[](const std::string& name) const { return field.at(name); }
  double number(const std::string& name) const { return std::stod(field.at(name)); }
};

class OdbcClientTest : public OdbcTest {
 protected:
  static void SetUpTestSuite() {
    OdbcTest::SetUpTestSuite();
    previous_compiler_ = xbase::install_expression_key_compiler();  // check recomputes keys
  }
  static void TearDownTestSuite() { xbase::set_key_compiler(previous_compiler_); }

  // The table as the updater leaves it before its commands: data and memos, the index moved
  // aside.
  void copy_clientes(const std::string& name = "clientes", bool with_index = false) {
    copy_fixture("clientes.dbf", file(name + ".dbf"));
    copy_fixture("clientes.fpt", file(name + ".fpt"));
    if (with_index) copy_fixture("clientes.cdx", file(name + ".cdx"));
  }

  std::vector<Record> records(const std::string& name = "clientes") {
    xbase::Settings saved = xbase::settings();
    xbase::settings().deletedHidden = false;
    std::vector<Record> out;
    auto t = xbase::Table::open(file(name + ".dbf"), true, true);
    for (t->go_top(); !t->eof(); t->skip()) {
      Record r;
      r.deleted = t->deleted();
      for (int i = 1; i <= t->field_count(); ++i)
        r.field[t->field_name(i)] =
            t->field(i).is_memo() ? t->get_text(i) : std::string(t->get_raw(i));
      out.push_back(std::move(r));
    }
    xbase::settings() = saved;
    return out;
  }

  // renova-dbf check: memo pointers and every tag against the records.
  void expect_check_ok(const std::string& name = "clientes") {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(renova_dbf::run({"check", file(name + ".dbf")}, in, out, err), 0)
        << out.str() << err.str();
  }

  void connect(CSqlOdbc& o, bool fox) {
    if (fox)
      o.SQLFoxPro(folder());
    else
      o.SQLHarbour(folder());
    ASSERT_TRUE(o.lSuccess);
  }

  // A statement as the commands run it: a connection of its own that raises every ODBC
  // failure, the statement, the commit, and the connection closed with its list emptied.
  bool run_statement(bool fox, const std::string& sql) {
    CSqlOdbc o;
    connect(o, fox);
    o.lAbort = true;
    int rc = -99;
    bool ok = o.Execute(sql, "CLIENTES: " + sql, nullptr, &rc);
    EXPECT_EQ(rc, ok ? 0 : -1);
    o.Commit();
    o.End();
    o.aErrors.clear();
    return ok;
  }

  // A condition as the commands evaluate it: true on a first row whose first column is not 0.
  bool condition(bool fox, const std::string& sql, std::size_t* errors = nullptr) {
    CSqlOdbc o;
    connect(o, fox);
    auto cursor = TDbOdbc::New(sql, &o, true);
    bool holds = condition_holds(*cursor);
    cursor->End();
    if (errors) *errors = o.aErrors.size();
    o.End();
    return holds;
  }

  static inline xbase::KeyCompiler previous_compiler_;
};

TEST_F(OdbcClientTest, StatementsChangeExactlyWhatTheyName) {
  using Check = std::function<void(const std::vector<Record>&, const std::vector<Record>&)>;
  struct Case {
    bool fox;
    const char* statement;
    Check check;
  } cases[] = {
      {false, "UPDATE CLIENTES SET CANTIDAD = CANTIDAD + 1 WHERE CODIGO <= '000010'",
       [](const std::vector<Record>& before, const std::vector<Record>& after) {
         ASSERT_EQ(after.size(), before.size());
         for (std::size_t i = 0; i < after.size(); ++i) {
           bool changed = !before[i].deleted && before[i]["CODIGO"] <= "000010";
           EXPECT_EQ(after[i].number("CANTIDAD"), before[i].number("CANTIDAD") + (changed ? 1 : 0))
               << i;
           EXPECT_EQ(after[i]["OBSERV"], before[i]["OBSERV"]);
           EXPECT_EQ(after[i]["NOMBRE"], before[i]["NOMBRE"]);
           EXPECT_EQ(after[i].deleted, before[i].deleted);
         }
       }},
      {false, "DELETE FROM CLIENTES WHERE IMPORTE < 0",
       [](const std::vector<Record>& before, const std::vector<Record>& after) {
         ASSERT_EQ(after.size(), before.size());  // deleting only marks
         int marked = 0;
         for (std::size_t i = 0; i < after.size(); ++i) {
           bool negative = before[i].number("IMPORTE") < 0;
           EXPECT_EQ(after[i].deleted, before[i].deleted || negative) << i;
           marked += after[i].deleted && !before[i].deleted;
           EXPECT_EQ(after[i].field, before[i].field);
         }
         EXPECT_GT(marked, 0);
       }},
      // FoxPro sees the deleted records too and keeps their marks.
      {true, "UPDATE CLIENTES SET PORCEN = 1.5 WHERE ACTIVO",
       [](const std::vector<Record>& before, const std::vector<Record>& after) {
         ASSERT_EQ(after.size(), before.size());
         int deleted_changed = 0;
         for (std::size_t i = 0; i < after.size(); ++i) {
           bool active = before[i]["ACTIVO"] == "T";
           EXPECT_EQ(after[i]["PORCEN"], active ? "  1.500" : before[i]["PORCEN"]) << i;
           EXPECT_EQ(after[i].deleted, before[i].deleted);
           deleted_changed += active && before[i].deleted;
         }
         EXPECT_GT(deleted_changed, 0);
       }},
      // INSERT ... SELECT from the same table: the source is read before the first append,
      // deleted records are left behind and memos are copied.
      {false, "INSERT INTO CLIENTES SELECT * FROM CLIENTES WHERE CODIGO <= '000010'",
       [](const std::vector<Record>& before, const std::vector<Record>& after) {
         std::vector<const Record*> copied;
         for (const Record& r : before)
           if (!r.deleted && r["CODIGO"] <= "000010") copied.push_back(&r);
         ASSERT_EQ(after.size(), before.size() + copied.size());
         for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].field, before[i].field);
         for (std::size_t i = 0; i < copied.size(); ++i) {
           const Record& added = after[before.size() + i];
           EXPECT_FALSE(added.deleted);
           EXPECT_EQ(added["CODIGO"], (*copied[i])["CODIGO"]);
           EXPECT_EQ(added["OBSERV"], (*copied[i])["OBSERV"]);
           EXPECT_EQ(added["FECHA"], (*copied[i])["FECHA"]);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    copy_clientes();
    std::vector<Record> before = records();
    EXPECT_TRUE(run_statement(c.fox, c.statement));
    c.check(before, records());
    expect_check_ok();
  }
  EXPECT_TRUE(ui().shown.empty());
}

TEST_F(OdbcClientTest, CarryOverFillsTheNewStructureFromThePreviousData) {
  // The previous data moved aside as XCLIENTES; CLIENTES created empty with three new fields.
  copy_clientes("XCLIENTES");
  std::vector<xbase::FieldSpec> fields;
  {
    auto old = xbase::Table::open(file("XCLIENTES.dbf"), true, true);
    for (int i = 1; i <= old->field_count(); ++i)
      fields.push_back(
          {old->field_name(i), old->field_type(i), old->field_width(i), old->field_decimals(i)});
  }
  fields.push_back({"NUEVO", 'L', 1, 0});
  fields.push_back({"NOTA", 'C', 10, 0});
  fields.push_back({"DOBLE", 'N', 14, 2});
  xbase::Table::create(file("CLIENTES.dbf"), fields);
  std::vector<Record> previous = records("XCLIENTES");

  EXPECT_TRUE(run_statement(false,
                            "INSERT INTO CLIENTES SELECT XCLIENTES.* ,TRUE AS NUEVO ,'abc' AS NOTA "
                            ",XCLIENTES.IMPORTE*2 AS DOBLE FROM XCLIENTES"));

  std::vector<Record> live;
  for (const Record& r : previous)
    if (!r.deleted) live.push_back(r);
  std::vector<Record> now = records("CLIENTES");
  ASSERT_EQ(now.size(), live.size());
  for (std::size_t i = 0; i < now.size(); ++i) {
    SCOPED_TRACE(live[i]["CODIGO"]);
    EXPECT_FALSE(now[i].deleted);
    for (const auto& [name, value] : live[i].field) EXPECT_EQ(now[i][name], value) << name;
    EXPECT_EQ(now[i]["NUEVO"], "T");
    EXPECT_EQ(now[i]["NOTA"], "abc       ");
    EXPECT_NEAR(now[i].number("DOBLE"), 2 * live[i].number("IMPORTE"), 0.005);
  }
  EXPECT_EQ(records("XCLIENTES").size(), previous.size());
  expect_check_ok("CLIENTES");
  expect_check_ok("XCLIENTES");
}

TEST_F(OdbcClientTest, ConditionsCountWhatTheTableLayerCounts) {
  copy_clientes();
  std::vector<Record> all = records();
  int visible_big = 0, all_big = 0;
  for (const Record& r : all) {
    bool big = r.number("IMPORTE") > 1000;
    all_big += big;
    visible_big += big && !r.deleted;
  }
  ASSERT_GT(visible_big, 0);
  ASSERT_GT(all_big, visible_big);

  for (bool fox : {false, true}) {
    CSqlOdbc o;
    connect(o, fox);
    auto count = TDbOdbc::New("SELECT COUNT(*) FROM CLIENTES WHERE IMPORTE > 1000", &o);
    EXPECT_EQ(count->FieldGet(1).as_integer(), fox ? all_big : visible_big);
  }
  struct Case {
    bool fox;
    const char* query;
    bool holds;
    std::size_t errors;
  } cases[] = {
      {false, "SELECT COUNT(*) FROM CLIENTES WHERE IMPORTE > 1000", true, 0},
      {false, "SELECT COUNT(*) FROM CLIENTES WHERE IMPORTE > 999999999", false, 0},
      {true, "SELECT COUNT(*) FROM CLIENTES WHERE CIUDAD = 'NINGUNA'", false, 0},
      {false, "SELECT COUNT(*) FROM CLIENTES WHERE NOEXISTE = 1", false, 1},
      {false, "SELECT COUNT(*) FROM NOTABLE", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    std::size_t errors = 99;
    EXPECT_EQ(condition(c.fox, c.query, &errors), c.holds);
    EXPECT_EQ(errors, c.errors);
  }
  EXPECT_TRUE(ui().shown.empty());
  expect_check_ok();
}

TEST_F(OdbcClientTest, FailingStatementChangesNothingAndIsReportedAsAsked) {
  // CANTIDAD is N(5,0): multiplying overflows on some record, after others were changed.
  const std::string sql = "UPDATE CLIENTES SET CANTIDAD = CANTIDAD * 1000";
  copy_clientes();
  const std::string dbf = read_bytes(file("clientes.dbf"));
  const std::string fpt = read_bytes(file("clientes.fpt"));
  struct Case {
    bool show;
    bool abort;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.show) + std::to_string(c.abort));
    ui().shown.clear();
    CSqlOdbc o;
    connect(o, false);
    o.lShowError = c.show;
    o.lAbort = c.abort;
    int rc = 0;
    bool raised = false;
    try {
      EXPECT_FALSE(o.Execute(sql, "CLIENTES: " + sql, nullptr, &rc));
    } catch (const xbase::Error& e) {
      raised = true;
      EXPECT_EQ(e.subSystem->rfind("ODBC/", 0), 0u);
      EXPECT_NE(e.description.find("numeric field overflow"), std::string::npos) << e.description;
      EXPECT_EQ(e.operation, "CLIENTES: " + sql);
    }
    EXPECT_EQ(raised, c.abort);
    EXPECT_EQ(rc, -1);
    ASSERT_EQ(o.aErrors.size(), 1u);
    EXPECT_EQ(o.aErrors[0].cDiagnostic.rfind("Class: S1000, Error: ", 0), 0u)
        << o.aErrors[0].cDiagnostic;
    EXPECT_EQ(ui().shown.size(), c.show ? 1u : 0u);
    o.End();
    EXPECT_EQ(read_bytes(file("clientes.dbf")), dbf);
    EXPECT_EQ(read_bytes(file("clientes.fpt")), fpt);
  }
  expect_check_ok();
}

TEST_F(OdbcClientTest, TableStillHoldingItsIndexStaysConsistent) {
  copy_clientes("clientes", true);
  const std::string dbf = read_bytes(file("clientes.dbf"));
  const std::string cdx = read_bytes(file("clientes.cdx"));
  // The driver keys every tag through the expression compiler: the write goes through and the
  // index matches the records afterwards.
  EXPECT_TRUE(run_statement(false, "UPDATE CLIENTES SET NOMBRE = 'X' WHERE CODIGO = '000001'"));
  EXPECT_NE(read_bytes(file("clientes.dbf")), dbf);
  EXPECT_NE(read_bytes(file("clientes.cdx")), cdx);
  expect_check_ok();
}

}  // namespace
}  // namespace renova
