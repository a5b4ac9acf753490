/*
 * Tests ConnectionAttributes::parse and session_options. The first test checks braced values,
 * lookups that ignore case, the rule that the first occurrence wins, a trailing word with no value
 * and the error for an unterminated brace. The second runs a table of strings through both
 * functions, checks dialect, folder and deleted visibility, and then checks the SQLSTATEs that
 * failing strings produce.
 */
#include "odbc/engine/connection_string.h"

#include <gtest/gtest.h>

namespace odbc::engine {
namespace {

TEST(ConnectionString, ParsesPairsBracesAndCase) {
  ConnectionAttributes a = ConnectionAttributes::parse(
      "Driver={Microsoft dBASE Driver "
      "(*.dbf)};DriverID=277;Dbq=C:\\DATOS\\EMP0001\\;x={a;b}}c};dbq=second; noval");
  EXPECT_EQ(a.get("DRIVER"), "Microsoft dBASE Driver (*.dbf)");
  EXPECT_EQ(a.get("driverid"), "277");
  EXPECT_EQ(a.get("DBQ"), "C:\\DATOS\\EMP0001\\");  // the first occurrence wins
  EXPECT_EQ(a.get("X"), "a;b}c");
  // "noval" has no '=', so the parser drops it and the key does not exist.
  EXPECT_FALSE(a.get("NOVAL"));
  EXPECT_THROW(ConnectionAttributes::parse("Driver={open"), EngineError);
}

TEST(ConnectionString, SelectsDialectFolderAndDeletedVisibility) {
  struct Case {
    const char* text;
    sql::Dialect dialect;
    const char* folder;
    bool show_deleted;
  } cases[] = {
      {"Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=/d;", sql::Dialect::kJet, "/d",
       false},
      {"Driver={Microsoft dBASE Driver (*.dbf)};DefaultDir=/e;Deleted=0;", sql::Dialect::kJet, "/e",
       true},
      {"Driver={Microsoft Visual FoxPro "
       "Driver};SourceType=DBF;SourceDB=/f;Exclusive=No;NULL=NO;Collate=Machine;"
       "BACKGROUNDFETCH=NO;DELETED=NO;",
       sql::Dialect::kFoxPro, "/f", true},
      {"Driver={Microsoft Visual FoxPro Driver};SourceDB=/g;", sql::Dialect::kFoxPro, "/g", false},
  };
  for (const Case& c : cases) {
    SessionOptions o = session_options(ConnectionAttributes::parse(c.text));
    EXPECT_EQ(o.dialect, c.dialect) << c.text;
    EXPECT_EQ(o.folder, c.folder) << c.text;
    EXPECT_EQ(o.show_deleted, c.show_deleted) << c.text;
  }
  // Gives the SQLSTATE of the EngineError thrown, or "none" when the string is accepted.
  auto state_of = [](const char* text) {
    try {
      session_options(ConnectionAttributes::parse(text));
    } catch (const EngineError& e) {
      return e.sqlstate();
    }
    return std::string("none");
  };
  // Without Dbq or DefaultDir the folder is empty.
  EXPECT_EQ(state_of("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;"), "IM008");
  EXPECT_EQ(state_of("Driver={Microsoft Visual FoxPro Driver};SourceType=DBC;SourceDB=/x.dbc;"),
            "HY000");
}

}  // namespace
}  // namespace odbc::engine
