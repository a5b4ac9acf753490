/*
 * Runs Session against a temporary folder holding two identical three-record tables, t.dbf and
 * U.DBF, each opened by a fresh Session with the default Jet dialect. Statements go through
 * execute, and the helper reads the first column of the first row as text. The tests cover manual
 * transactions, a failing statement inside one, Jet joined UPDATEs, and finding tables by name in
 * any case but never by path or when missing.
 */
#include "odbc/engine/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "xbase/dbf_header.h"

namespace fs = std::filesystem;

namespace odbc::engine {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing or deleting each other's folder.
    folder_ = fs::temp_directory_path() / ("odbc_session_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::vector<std::uint8_t> bytes = xbase::build_dbf_header(
        xbase::fields_from_specs({{"CODIGO", 'C', 4, 0}, {"N", 'N', 3, 0}}), 2024, 1, 1);
    // Sets the header's record count to the three 8-byte records appended next: a blank deletion
    // flag, four characters of CODIGO and three of N.
    bytes[4] = 3;
    for (const char* r : {" A  1  1", " B  2  2", " C  3  3"}) bytes.insert(bytes.end(), r, r + 8);
    bytes.push_back(0x1A);
    for (const char* name : {"t.dbf", "U.DBF"})
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void TearDown() override { fs::remove_all(folder_); }

  Session open() {
    SessionOptions o;
    o.folder = folder_.string();
    return Session(o);
  }
  static std::string first(Session& s, const std::string& sql) {
    auto c = s.execute(sql);
    if (!c->next()) return "none";
    return c->text(0);
  }

  fs::path folder_;
};

TEST_F(SessionTest, ManualTransactionsCommitRollBackAndKeepStatementsWhole) {
  {
    Session s = open();
    s.set_autocommit(false);
    s.execute("UPDATE T SET N = N + 10");
    // The values 1, 2 and 3 each gain 10, so the sum is 36 inside the transaction and back to 6
    // after the rollback.
    EXPECT_EQ(first(s, "SELECT SUM(N) FROM T"), "36");
    s.end_transaction(false);
    EXPECT_EQ(first(s, "SELECT SUM(N) FROM T"), "6");
    s.execute("UPDATE T SET N = N + 100");
    // Fails on its last record: none of its changes may survive, the earlier statement's do.
    EXPECT_THROW(s.execute("UPDATE T SET N = N + 897"), EngineError);
    s.end_transaction(true);
  }
  Session s = open();
  // A new Session reads 101 + 102 + 103 = 306 from the files, so the commit reached disk and the
  // failed statement left nothing.
  EXPECT_EQ(first(s, "SELECT SUM(N) FROM T"), "306");
}

TEST_F(SessionTest, RunsJetJoinedUpdates) {
  Session s = open();
  s.execute("UPDATE U SET N = N * 10");
  s.execute(
      "UPDATE T INNER JOIN U ON T.CODIGO = U.CODIGO SET T.N = U.N + T.N WHERE U.CODIGO <> 'b  "
      "2'");  // codes are "A  1", "B  2", "C  3"
  // U.N becomes 10, 20, 30, so A gets 1 + 10 and C gets 3 + 30. B is skipped because the
  // lower-case literal still matches "B  2", so comparisons here ignore case.
  EXPECT_EQ(first(s, "SELECT group_concat(N, ',') FROM T"), "11,2,33");
}

TEST_F(SessionTest, FindsTablesByNameInAnyCaseOnly) {
  Session s = open();
  EXPECT_EQ(first(s, "SELECT COUNT(*) FROM t"), "3");
  EXPECT_EQ(first(s, "SELECT COUNT(*) FROM T"), "3");
  for (const char* sql : {"SELECT COUNT(*) FROM [../t]", "SELECT COUNT(*) FROM [/etc/passwd]",
                          "SELECT * FROM nada"}) {
    try {
      s.execute(sql);
      ADD_FAILURE() << sql;
    } catch (const EngineError& e) {
      EXPECT_EQ(e.sqlstate(), "42S02") << sql;
    }
  }
  SessionOptions missing;
  missing.folder = (folder_ / "none").string();
  EXPECT_THROW(Session{missing}, EngineError);
}

}  // namespace
}  // namespace odbc::engine
