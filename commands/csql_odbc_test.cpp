// The connection class through the driver manager: the connection string of every kind, what a
// failed connect leaves, the error list with its limit, and how a recorded error is shown and
// raised.
#include "commands/csql_odbc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "commands/odbc_test_util.h"
#include "support/error_text.h"
#include "xbase/table.h"

namespace renova {
namespace {

using testing::OdbcTest;

class CSqlOdbcTest : public OdbcTest {
 protected:
  // A table the driver can run statements on.
  void make_table() {
    xbase::Table::create(file("CLIENTES.dbf"), {{"CODIGO", 'C', 6, 0}, {"CANTIDAD", 'N', 3, 0}});
    auto t = xbase::Table::open(file("CLIENTES.dbf"), false);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(t->append_blank());
      t->put_text(1, "A00" + std::to_string(i));
      t->put_number(2, i * 100);
    }
    t->close();
  }
};

// A kind the class does not know.
struct UnknownKind : CSqlOdbc {
  UnknownKind() { nTypeDataBase = 9; }
};

TEST_F(CSqlOdbcTest, ConnectionStringOfEveryKindAndTheFailedConnect) {
  struct Case {
    std::function<void(CSqlOdbc&)> connect;
    int kind;
    std::string expected;
  } cases[] = {
      {[](CSqlOdbc& o) { o.SQLServer("srv", "db", "usr", "pwd"); }, kOdbcSqlServer,
       "DRIVER=SQL Server;UID=usr;PWD=pwd;DATABASE=db;APP=Microsoft Open Database "
       "Connectivity;SERVER=srv"},
      {[](CSqlOdbc& o) { o.SQLServer(); }, kOdbcSqlServer,
       "DRIVER=SQL Server;UID=;PWD=;DATABASE=;APP=Microsoft Open Database Connectivity;SERVER="},
      {[](CSqlOdbc& o) { o.SQLInterbase(" srv ", " db ", " usr ", " pwd "); }, kOdbcInterbase,
       "DRIVER=Firebird/InterBase(r) driver;UID=usr;PWD=pwd;DBNAME=srv:/db;CHARSET=WIN1251;"},
      {[](CSqlOdbc& o) { o.SQLInterbase("", " C:\\DATOS\\CONTA.FDB ", "SYSDBA"); }, kOdbcInterbase,
       "DRIVER=Firebird/InterBase(r) driver;UID=SYSDBA;PWD=;DBNAME=C:\\DATOS\\CONTA.FDB;"
       "CHARSET=WIN1251;"},
      {[](CSqlOdbc& o) { o.SQLInterbase("   ", "db"); }, kOdbcInterbase,
       "DRIVER=Firebird/InterBase(r) driver;UID=;PWD=;DBNAME=db;CHARSET=WIN1251;"},
      {[](CSqlOdbc& o) { o.User(); }, kOdbcUser, "DRIVER=SQL Server;;"},
      {[](CSqlOdbc& o) { o.User("PostgreSQL"); }, kOdbcUser, "DRIVER=PostgreSQL;"},
      {[](CSqlOdbc& o) { o.Def("DSN=nada;"); }, kOdbcDef, "DSN=nada;"},
      {[](CSqlOdbc& o) { o.Def(); }, kOdbcDef, ""},
      {[](CSqlOdbc& o) { o.VelaODBC("nada", "usr"); }, kOdbcVela, "DSN=nada;UID=usr;PWD=;"},
      {[](CSqlOdbc& o) { o.SQLHarbour("C:\\DATOS\\EMP0001\\"); }, kOdbcHarbour,
       "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=C:\\DATOS\\EMP0001\\;"},
      {[](CSqlOdbc& o) { o.SQLFoxPro("C:\\DATOS\\EMP0001\\"); }, kOdbcFoxPro,
       "Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;SourceDB=C:\\DATOS\\EMP0001\\;"
       "Exclusive=No;NULL=NO;Collate=Machine;BACKGROUNDFETCH=NO;DELETED=NO;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ui().shown.clear();
    CSqlOdbc o;
    c.connect(o);
    EXPECT_EQ(o.GetType(), c.kind);
    EXPECT_EQ(GETSTRCONNECT(o), c.expected);
    // None of these can connect here: the failure is recorded and shown, even for the folder
    // kinds, which stop showing errors only afterwards.
    EXPECT_FALSE(o.lSuccess);
    ASSERT_EQ(o.aErrors.size(), 1u);
    EXPECT_EQ(o.aErrors[0].cOperation, "SQLDriverConnect error from TODbc:New()");
    EXPECT_EQ(o.aErrors[0].cDiagnostic, "");
    EXPECT_EQ(o.aErrors[0].nCode, -1);
    EXPECT_EQ(o.aErrors[0].cWhere.rfind("On Procedure: ", 0), 0u);
    ASSERT_EQ(ui().shown.size(), 1u);
    EXPECT_EQ(ui().shown[0].kind, "warning");
    EXPECT_EQ(ui().shown[0].title, kOdbcErrorTitle);
    EXPECT_EQ(o.lShowError, c.kind != kOdbcHarbour && c.kind != kOdbcFoxPro);
    // What follows a failed connect fails in turn: no statement can be allocated.
    int rc = 0;
    EXPECT_FALSE(o.Execute("UPDATE CLIENTES SET CANTIDAD = 1", "op", nullptr, &rc));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(o.aErrors.back().cOperation, "TOdbc:AllocStatement()");
    o.End();
    EXPECT_EQ(o.hEnv, nullptr);
    EXPECT_EQ(o.hDbc, nullptr);
    EXPECT_EQ(o.aErrors.size(), 2u);  // End leaves the list to the caller
  }
  UnknownKind unknown;
  EXPECT_EQ(GETSTRCONNECT(unknown), "");
}

TEST_F(CSqlOdbcTest, AccessorsKeepWhatTheSettersGive) {
  CSqlOdbc o;
  o.SetServer("srv");
  o.SetDataBase("db");
  o.SetSession("usr");
  o.SetPassword("pwd");
  EXPECT_EQ(o.GetServer(), "srv");
  EXPECT_EQ(o.GetDataBase(), "db");
  EXPECT_EQ(o.GetSession(), "usr");
  EXPECT_EQ(o.GetPassword(), "pwd");
  EXPECT_EQ(o.GetType(), 0);
  o.SQLHarbour(folder());
  EXPECT_EQ(o.GetPathHB(), folder());
}

TEST_F(CSqlOdbcTest, FolderConnectionRunsStatementsAndCommits) {
  make_table();
  for (bool fox : {false, true}) {
    CSqlOdbc o;
    if (fox)
      o.SQLFoxPro(folder());
    else
      o.SQLHarbour(folder());
    ASSERT_TRUE(o.lSuccess);
    EXPECT_NE(o.hEnv, nullptr);
    EXPECT_NE(o.hDbc, nullptr);
    EXPECT_EQ(o.cConnect, GETSTRCONNECT(o));  // our driver gives the string back unchanged
    EXPECT_TRUE(o.aErrors.empty());
    EXPECT_FALSE(o.lShowError);
    EXPECT_FALSE(o.lAbort);
    int rc = 99;
    EXPECT_TRUE(
        o.Execute("UPDATE CLIENTES SET CANTIDAD = CANTIDAD + 1", "CLIENTES: UPDATE", nullptr, &rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(o.Commit(), 0);
    EXPECT_TRUE(o.Execute("UPDATE CLIENTES SET CANTIDAD = CANTIDAD + 1"));  // handle dropped
    EXPECT_EQ(o.Execute(""), false);                                        // nothing to run
    o.End();
    EXPECT_TRUE(o.aErrors.empty());
  }
  auto t = xbase::Table::open(file("CLIENTES.dbf"), true, true);
  t->go_top();
  EXPECT_EQ(t->get_number(2), 104);
  EXPECT_TRUE(ui().shown.empty());
}

TEST_F(CSqlOdbcTest, VelaConnectsThroughTheBuildsDataSource) {
  // odbc.ini beside odbcinst.ini names the data source "renova_test" over this folder.
  std::filesystem::create_directories(std::string(RENOVA_BINARY_DIR) + "/odbc_dsn_folder");
  CSqlOdbc o;
  o.VelaODBC("renova_test");
  EXPECT_TRUE(o.lSuccess);
  EXPECT_TRUE(o.aErrors.empty());
  EXPECT_TRUE(ui().shown.empty());
}

TEST_F(CSqlOdbcTest, FailedStatementIsRecordedShownAndRaisedAsAsked) {
  make_table();
  CSqlOdbc o;
  o.SQLHarbour(folder());
  ASSERT_TRUE(o.lSuccess);
  const std::string op = "CLIENTES: UPDATE NOTABLE SET X = 1";

  // Recorded only, as the folder kinds leave it after connecting.
  int rc = 0;
  EXPECT_FALSE(o.Execute("UPDATE NOTABLE SET X = 1", op, nullptr, &rc));
  EXPECT_EQ(rc, -1);
  ASSERT_EQ(o.aErrors.size(), 1u);
  const OdbcError first = o.aErrors[0];
  EXPECT_EQ(first.cOperation, op);
  EXPECT_EQ(first.cDiagnostic.rfind("Class: S0002, Error: [Renova][DBF]", 0), 0u)
      << first.cDiagnostic;
  // The driver's message comes twice: from SQLError and again from SQLGetDiagRec.
  EXPECT_NE(first.cDiagnostic.find("\r\n[Renova][DBF]"), std::string::npos);
  EXPECT_TRUE(ui().shown.empty());

  // Shown.
  o.lShowError = true;
  const int line = __LINE__ + 1;
  EXPECT_FALSE(o.Execute("UPDATE NOTABLE SET X = 1", op, nullptr, &rc));
  ASSERT_EQ(o.aErrors.size(), 2u);
  const OdbcError& shown = o.aErrors[1];
  EXPECT_EQ(shown.cWhere, "On Procedure: TESTBODY Line: " + std::to_string(line));
  ASSERT_EQ(ui().shown.size(), 1u);
  EXPECT_EQ(ui().shown[0].kind, "warning");
  EXPECT_EQ(ui().shown[0].title, kOdbcErrorTitle);
  EXPECT_EQ(ui().shown[0].text, op + "\r\n[# " + std::to_string(shown.nCode) + "] " +
                                    shown.cDiagnostic + "\r\n\r\n" + shown.cWhere);

  // Raised: the error carries the diagnostic, the operation and the code.
  o.lShowError = false;
  o.lAbort = true;
  try {
    o.Execute("UPDATE NOTABLE SET X = 1", op, nullptr, &rc);
    ADD_FAILURE() << "no error raised";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.description, first.cDiagnostic);
    EXPECT_EQ(e.operation, op);
    EXPECT_EQ(e.subSystem, "ODBC/" + std::to_string(first.nCode));
    EXPECT_EQ(e.subCode, 0);
    EXPECT_EQ(e.severity, 2);
    EXPECT_EQ(ERRORMESSAGE(e).rfind(
                  "Error ODBC/" + std::to_string(first.nCode) + "/0  Class: S0002, Error: ", 0),
              0u)
        << ERRORMESSAGE(e);
  }
  EXPECT_EQ(o.aErrors.size(), 3u);
  EXPECT_EQ(rc, -1);

  // The one-argument form names no operation.
  o.lAbort = false;
  EXPECT_FALSE(o.Execute("UPDATE NOTABLE SET X = 1"));
  EXPECT_EQ(o.aErrors.back().cOperation, "SQL Error");
  // The connection still works after its failures.
  EXPECT_TRUE(o.Execute("UPDATE CLIENTES SET CANTIDAD = 7", op, nullptr, &rc));
  EXPECT_EQ(rc, 0);
}

TEST_F(CSqlOdbcTest, ErrorListKeepsTheLatest101) {
  CSqlOdbc o;
  o.SQLHarbour(folder());
  ASSERT_TRUE(o.lSuccess);
  for (int i = 0; i < 150; ++i) o.NewError("op " + std::to_string(i));
  ASSERT_EQ(o.aErrors.size(), TOdbc::kMaxErrors);
  EXPECT_EQ(o.aErrors.front().cOperation, "op 49");
  EXPECT_EQ(o.aErrors.back().cOperation, "op 149");
  // Without a statement: no diagnostics, the code given or 0, the default texts.
  o.NewError();
  o.NewError("commit", "On Procedure: X Line: 1", std::nullopt, 5);
  EXPECT_EQ(o.aErrors.size(), TOdbc::kMaxErrors);
  EXPECT_EQ(o.aErrors[99].cOperation, "SQL Error");
  EXPECT_EQ(o.aErrors[99].nCode, 0);
  EXPECT_EQ(o.aErrors[99].cDiagnostic, "");
  EXPECT_EQ(o.aErrors[100].cWhere, "On Procedure: X Line: 1");
  EXPECT_EQ(o.aErrors[100].nCode, 5);
  // Statement failures count against the same limit.
  for (int i = 0; i < 3; ++i) o.Execute("UPDATE NOTABLE SET X = 1", "statement");
  EXPECT_EQ(o.aErrors.size(), TOdbc::kMaxErrors);
  EXPECT_EQ(o.aErrors.back().cOperation, "statement");
  EXPECT_EQ(o.aErrors.front().cOperation, "op 54");
}

TEST_F(CSqlOdbcTest, ReconnectingAndEndingTwiceLeakNothing) {
  CSqlOdbc o;
  o.SQLHarbour(folder());
  ASSERT_TRUE(o.lSuccess);
  OdbcHandle kept = o.AllocStatement();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(o.Connect());  // the first connection's handles go first
  o.DropStatement(kept);     // already gone with the first connection: nothing happens
  o.End();
  o.End();
  EXPECT_EQ(o.hDbc, nullptr);
}

}  // namespace
}  // namespace renova
