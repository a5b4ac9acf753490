// The driver as the updater reaches it: through the driver manager (libodbc) with the two fixed
// connection strings and the ODBC 2 calls, on DBF files in a temporary folder.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file.h"
#include "xbase/date.h"
#include "xbase/dbf_header.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

// The folder and a closing ";" are appended by DriverTest::jet(); the FoxPro string puts the
// folder between kFoxHead and kFoxTail.
const std::string kJet = "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=";
const std::string kFoxHead = "Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;SourceDB=";
const std::string kFoxTail = ";Exclusive=No;NULL=NO;Collate=Machine;BACKGROUNDFETCH=NO;DELETED=NO;";

// A DBF file with the given fields and records (each record's bytes start with its deleted mark).
void write_dbf(const fs::path& path, const std::vector<xbase::FieldSpec>& specs,
               const std::vector<std::string>& records) {
  // The header builder leaves the record count unset, so the next line patches it as a
  // little-endian 32-bit value at bytes 4 to 7. For example, 3 records give 03 00 00 00.
  std::vector<std::uint8_t> bytes =
      xbase::build_dbf_header(xbase::fields_from_specs(specs), 2024, 1, 2);
  std::uint32_t count = static_cast<std::uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  // Records are appended as given, so each string must be exactly one record long: the deleted
  // mark plus every field width. For CLIENTES that is 1+6+10+8+8+1 = 34 bytes.
  for (const std::string& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  // 0x1A closes the file after the last record.
  bytes.push_back(0x1A);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns the whole file as bytes, so tests can check that a failed statement left it
  // byte-for-byte unchanged.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The updater's side of one connection: ODBC 2 handles, auto-commit on, statements and first-row
// conditions, errors read with SQLError and then SQLGetDiagRec.
class Client {
 public:
  // Uses the ODBC 2 allocation calls, which the manager maps onto the driver's handle functions.
  // SQL_DRIVER_COMPLETE with an output buffer lets the test compare the completed string with the
  // one given.
  explicit Client(const std::string& connection) {
    SQLAllocEnv(&env_);
    SQLAllocConnect(env_, &dbc_);
    SQLCHAR out[1024];
    SQLSMALLINT out_length = 0;
    connect_rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, out,
                                  sizeof out, &out_length, SQL_DRIVER_COMPLETE);
    // Auto-commit is set only after a successful connect. On failure, the error is read with a
    // null statement so SQLError looks at the connection.
    if (connect_rc == SQL_SUCCESS || connect_rc == SQL_SUCCESS_WITH_INFO) {
      completed.assign(reinterpret_cast<char*>(out), out_length);
      autocommit_rc = SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    } else {
      // Leaves completed empty and autocommit_rc at SQL_ERROR.
      error = read_error(SQL_NULL_HSTMT);
    }
  }
  ~Client() {
    SQLDisconnect(dbc_);
    SQLFreeConnect(dbc_);
    SQLFreeEnv(env_);
  }

  // Runs a statement and commits; returns the return code of SQLExecDirect.
  SQLRETURN execute(const std::string& sql) {
    SQLHSTMT stmt;
    SQLAllocStmt(dbc_, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // Anything other than plain SQL_SUCCESS, including SUCCESS_WITH_INFO, is read as an error and
    // skips the commit. commit_rc therefore keeps the value from the last statement that
    // succeeded.
    if (rc != SQL_SUCCESS)
      error = read_error(stmt);
    else
      commit_rc = SQLTransact(env_, dbc_, SQL_COMMIT);
    // The statement is dropped on both paths, so each call starts on a fresh handle.
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  // rc stays SQL_ERROR until SQLExecDirect runs.
  struct Result {
    SQLRETURN rc = SQL_ERROR;
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;
    std::vector<std::string> first_row;  // "~" for NULL
  };

  // Opens a static read-only cursor and reads its first row, twice through FIRST.
  Result first_row(const std::string& sql) {
    Result r;
    SQLHSTMT stmt;
    SQLAllocStmt(dbc_, &stmt);
    // The cursor options must be set before executing, because the driver fixes the cursor when
    // the statement runs.
    EXPECT_EQ(SQLSetStmtOption(stmt, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 1), SQL_SUCCESS);
    r.rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (r.rc != SQL_SUCCESS) {
      error = read_error(stmt);
      SQLFreeStmt(stmt, SQL_DROP);
      return r;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    for (SQLUSMALLINT i = 1; i <= columns; ++i) {
      SQLCHAR name[128];
      SQLSMALLINT name_length, type, decimals, nullable;
      SQLULEN size;
      SQLDescribeCol(stmt, i, name, sizeof name, &name_length, &type, &size, &decimals, &nullable);
      r.names.emplace_back(reinterpret_cast<char*>(name));
      r.types.push_back(type);
    }
    // Fetching FIRST twice checks that the static cursor can be rewound. first_row keeps only the
    // second pass and is cleared before each fetch, so SQL_NO_DATA leaves it empty.
    for (int pass = 0; pass < 2; ++pass) {
      SQLULEN fetched = 0;
      SQLUSMALLINT status[1];
      SQLRETURN rc = SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 1, &fetched, status);
      r.first_row.clear();
      if (rc == SQL_NO_DATA) break;
      EXPECT_EQ(rc, SQL_SUCCESS);
      for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        char buffer[256];
        SQLLEN indicator = 0;
        // The return code is not checked. A NULL value shows as "~"; anything else is taken as the
        // terminated text in the buffer.
        SQLGetData(stmt, i, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        r.first_row.push_back(indicator == SQL_NULL_DATA ? "~" : buffer);
      }
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return r;
  }

  // Returns the driver's translation of the text without running it.
  std::string native(const std::string& sql) {
    SQLCHAR out[1024];
    SQLINTEGER length = 0;
    SQLNativeSql(dbc_, (SQLCHAR*)sql.c_str(), SQL_NTS, out, sizeof out, &length);
    return reinterpret_cast<char*>(out);
  }

  SQLRETURN connect_rc = SQL_ERROR;
  SQLRETURN autocommit_rc = SQL_ERROR;
  SQLRETURN commit_rc = SQL_ERROR;
  std::string completed;
  std::string error;  // "STATE|message|message from SQLGetDiagRec"

 private:
  // SQLError supplies the state and first message. For a statement, record 1 from SQLGetDiagRec is
  // appended only when it comes back as plain SQL_SUCCESS, so a truncated message is left out.
  std::string read_error(SQLHSTMT stmt) {
    SQLCHAR state[6] = {}, message[256] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(env_, dbc_, stmt, state, &native, message, sizeof message, &length);
    std::string out =
        std::string(reinterpret_cast<char*>(state)) + "|" + reinterpret_cast<char*>(message);
    if (stmt != SQL_NULL_HSTMT) {
      SQLCHAR again[256] = {};
      if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, again, sizeof again, &length) ==
          SQL_SUCCESS)
        out += std::string("|") + reinterpret_cast<char*>(again);
    }
    return out;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

class DriverTest : public ::testing::Test {
 protected:
  // Runs once before any test in the suite, so the variable is set before the manager's first
  // call. The last argument 0 keeps an ODBCSYSINI already present in the environment.
  static void SetUpTestSuite() {
    // The manager reads ODBCSYSINI once, at its first call.
    setenv("ODBCSYSINI", RENOVA_BINARY_DIR, 0);
  }

  void SetUp() override {
    // The process id keeps parallel runs apart. remove_all first clears anything a crashed run
    // left behind.
    folder_ = fs::temp_directory_path() / ("odbc_driver_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Record length is 1 + 6 + 10 + 8 + 8 + 1 = 34 bytes.
    const std::vector<xbase::FieldSpec> fields = {{"CODIGO", 'C', 6, 0},
                                                  {"NOMBRE", 'C', 10, 0},
                                                  {"SALDO", 'N', 8, 2},
                                                  {"ALTA", 'D', 8, 0},
                                                  {"ACTIVO", 'L', 1, 0}};
    // The second record starts with "*", so it is deleted. The literal is split after "\xD1"
    // because a C++ hex escape would otherwise swallow the following "E" as a hex digit.
    write_dbf(folder_ / "CLIENTES.DBF", fields,
              {" A001  LOPEZ        20.0020240315T", "*A002  PEREZ         1.0020230101F",
               " A003  N\xD1"
               "EZ          3.5020200229T"});
    // The carry-over's copy: an older structure without ACTIVO and with a field the new one lacks.
    write_dbf(folder_ / "XCLIENTES.dbf",
              {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 10, 0}, {"SALDO", 'N', 8, 2}},
              {" B001  GIL          5.00", "*B002  BORRADO      9.00"});
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Each connection string names this test's own folder.
  std::string jet() const { return kJet + folder_.string() + ";"; }
  std::string fox() const { return kFoxHead + folder_.string() + kFoxTail; }

  fs::path folder_;
};

// The completed string handed back must equal the input exactly.
TEST_F(DriverTest, ConnectsWithBothStringsAsTheUpdaterDoes) {
  for (const std::string& connection : {jet(), fox()}) {
    Client c(connection);
    EXPECT_EQ(c.connect_rc, SQL_SUCCESS) << c.error;
    EXPECT_EQ(c.autocommit_rc, SQL_SUCCESS);
    EXPECT_EQ(c.completed, connection);
  }
}

// Each step runs a statement, commits, then checks the first column of a follow-up query, so later
// steps see the effects of earlier ones.
TEST_F(DriverTest, RunsTheUpdatersStatementsOnTheDbaseConnection) {
  Client c(jet());
  ASSERT_EQ(c.connect_rc, SQL_SUCCESS) << c.error;
  struct Step {
    const char* statement;
    const char* condition;
    const char* first;
  } steps[] = {
      {"UPDATE CLIENTES SET SALDO = SALDO * 2 WHERE CODIGO = 'a001'",
       "SELECT SALDO FROM CLIENTES WHERE CODIGO = 'A001'", "40.00"},
      {"UPDATE CLIENTES SET NOMBRE = NOMBRE & '-' & UCASE('x\xF1')",
       "SELECT NOMBRE FROM CLIENTES WHERE CODIGO = 'A003'",
       "N\xD1"
       "EZ-X\xD1"},
      {"DELETE FROM CLIENTES WHERE ALTA < #01/01/2021#", "SELECT COUNT(*) FROM CLIENTES", "1"},
      // The carry-over: columns matched by name, deleted records of the copy left behind.
      {"INSERT INTO CLIENTES SELECT XCLIENTES.* ,TRUE AS ACTIVO FROM XCLIENTES",
       "SELECT COUNT(*), SUM(SALDO), MIN(ACTIVO) FROM CLIENTES", "2"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(c.execute(s.statement), SQL_SUCCESS) << s.statement << ": " << c.error;
    EXPECT_EQ(c.commit_rc, SQL_SUCCESS);
    Client::Result r = c.first_row(s.condition);
    ASSERT_EQ(r.rc, SQL_SUCCESS) << s.condition << ": " << c.error;
    ASSERT_FALSE(r.first_row.empty()) << s.condition;
    EXPECT_EQ(r.first_row[0], s.first) << s.statement;
  }
  Client::Result all = c.first_row("SELECT COUNT(*), SUM(SALDO), MIN(ACTIVO) FROM CLIENTES");
  // The result follows from the steps: 2 records, 40 + 5 = 45, and both ACTIVO true, so MIN is 1.
  EXPECT_EQ(all.first_row, (std::vector<std::string>{"2", "45", "1"}));
  // ODBC 2 type codes: CHAR, NUMERIC, DATE, BIT; COUNT(*) is an integer.
  Client::Result types =
      c.first_row("SELECT CODIGO, SALDO, ALTA, ACTIVO, COUNT(*) AS N FROM CLIENTES");
  EXPECT_EQ(types.types,
            (std::vector<SQLSMALLINT>{SQL_CHAR, SQL_NUMERIC, SQL_DATE, SQL_BIT, SQL_INTEGER}));
  EXPECT_EQ(types.names, (std::vector<std::string>{"CODIGO", "SALDO", "ALTA", "ACTIVO", "N"}));
  // Shows how & and LEFT are translated into the engine's functions.
  EXPECT_EQ(c.native("UPDATE T SET A = LEFT(B, 2) & 'x'"),
            "UPDATE T SET A = xb_concat(xb_left(B, 2), 'x')");
}

// FoxPro with DELETED=NO counts all three records, including A002, and can filter on DELETED().
TEST_F(DriverTest, FoxProConnectionSeesDeletedRecords) {
  Client c(fox());
  ASSERT_EQ(c.connect_rc, SQL_SUCCESS) << c.error;
  EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM CLIENTES").first_row[0], "3");
  EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM CLIENTES WHERE DELETED()").first_row[0], "1");
  // Uses FoxPro's == and .AND. and updates the deleted record A002, which the next query finds
  // active and still deleted.
  EXPECT_EQ(
      c.execute(
          "UPDATE CLIENTES SET ACTIVO = .T. WHERE CODIGO == 'A002' .AND. EMPTY(NOMBRE) = .F."),
      SQL_SUCCESS)
      << c.error;
  EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM CLIENTES WHERE ACTIVO AND DELETED()").first_row[0],
            "1");
  // Text is padded to the field width and compared without regard to trailing blanks.
  EXPECT_EQ(c.first_row("SELECT NOMBRE + '|' FROM CLIENTES WHERE NOMBRE = 'LOPEZ'").first_row[0],
            "LOPEZ     |");
  // The dBase connection on the same folder hides the deleted record and counts 2.
  Client jet_view(jet());
  EXPECT_EQ(jet_view.first_row("SELECT COUNT(*) FROM CLIENTES").first_row[0], "2");
}

// The snapshot is taken before any statement runs. Every failing statement, including one that
// fails partway through the rows, must leave the file identical to it.
TEST_F(DriverTest, FailingStatementsReportAndChangeNothing) {
  const std::string before = file_bytes(folder_ / "CLIENTES.DBF");
  struct Case {
    const char* statement;
    const char* state;  // as the manager gives it to an ODBC 2 application
    const char* text;
  } cases[] = {
      {"UPDATE NOTABLE SET X = 1", "S0002", "no such table"},
      {"UPDATE CLIENTES SET NOPE = 1", "S0022", "no such column"},
      {"UPDATE CLIENTES SET SALDO = SALDO + 99999", "S1000",
       "numeric field overflow"},  // fails on the last row
      {"UPDATE CLIENTES SET = 1", "37000", "unexpected"},
      {"UPDATE CLIENTES SET SALDO = 1 WHERE", "37000", "incomplete input"},
      {"UPDATE CLIENTES SET SALDO = 1; DELETE FROM CLIENTES", "37000", "one statement"},
      {"INSERT INTO CLIENTES SELECT XCLIENTES.*, 1 AS NOEXISTE FROM XCLIENTES", "S0022",
       "unknown field name NOEXISTE"},
      {"UPDATE CLIENTES SET NOMBRE = 'it''s", "37000", "unterminated"},
  };
  Client c(jet());
  for (const Case& k : cases) {
    EXPECT_EQ(c.execute(k.statement), SQL_ERROR) << k.statement;
    // The first six characters are the five-character state followed by the "|" that read_error
    // inserts.
    EXPECT_EQ(c.error.substr(0, 6), std::string(k.state) + "|") << k.statement << ": " << c.error;
    // Handle::add puts this prefix on every message the driver records.
    EXPECT_NE(c.error.find("[Renova][DBF]"), std::string::npos) << c.error;
    EXPECT_NE(c.error.find(k.text), std::string::npos) << k.statement << ": " << c.error;
    EXPECT_EQ(file_bytes(folder_ / "CLIENTES.DBF"), before) << k.statement;
  }
  // A failing condition yields no row; the connection keeps working.
  EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM NOTABLE").rc, SQL_ERROR);
  // Two records remain, A001 and A003, so no failed statement deleted or changed rows.
  EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM CLIENTES").first_row[0], "2");
}

// Uses the ODBC 3 calls and a DSN instead of a connection string.
TEST_F(DriverTest, ConnectsThroughTheGeneratedDsn) {
  // The build's odbc.ini names a folder beside itself for the DSN "renova_test".
  fs::path dsn_folder = fs::path(RENOVA_BINARY_DIR) / "odbc_dsn_folder";
  fs::create_directories(dsn_folder);
  // The copy has a lower-case name while the query says CLIENTES, so the table lookup must match
  // the file name regardless of case.
  fs::copy_file(folder_ / "CLIENTES.DBF", dsn_folder / "clientes.dbf",
                fs::copy_options::overwrite_existing);
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  ASSERT_EQ(SQLConnect(dbc, (SQLCHAR*)"renova_test", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  ASSERT_EQ(
      SQLPrepare(stmt, (SQLCHAR*)"SELECT COUNT(*) FROM CLIENTES WHERE ALTA > #1/1/2021#", SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  SQLINTEGER count = 0;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, &indicator), SQL_SUCCESS);
  // Of the two records not deleted, only A001 is later than the cutoff, and the deleted A002 is
  // not counted, so the count is 1.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  fs::remove_all(dsn_folder);
}

TEST_F(DriverTest, GetDataReadsInPiecesAndConvertsTypes) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  std::string connection = fox();
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                             nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  SQLAllocStmt(dbc, &stmt);
  // rowid = 1 selects the first record, A001. {} is FoxPro's blank date literal.
  ASSERT_EQ(
      SQLExecDirect(
          stmt,
          (SQLCHAR*)"SELECT NOMBRE, ALTA, SALDO, ACTIVO, {} AS VACIA FROM CLIENTES WHERE rowid = 1",
          SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  // A padded 10-character name read 4 bytes (3 characters and the terminator) at a time.
  char piece[4];
  SQLLEN indicator = 0;
  std::string name;
  SQLRETURN rc;
  // The 10-character value is read 3 characters per call: "LOP", "EZ ", "   ", " ". The fifth call
  // returns SQL_NO_DATA. name += piece relies on the driver terminating every piece.
  while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &indicator)) != SQL_NO_DATA) {
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
    name += piece;
  }
  EXPECT_EQ(name, "LOPEZ     ");
  // The ODBC 2 timestamp and date C types, numbers and logicals in their own C types.
  SQL_TIMESTAMP_STRUCT ts{};
  // The date field converts to a timestamp whose date part is 20240315.
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_TIMESTAMP, &ts, sizeof ts, &indicator), SQL_SUCCESS);
  EXPECT_EQ(ts.year * 10000 + ts.month * 100 + ts.day, 20240315);
  double saldo = 0;
  ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_DOUBLE, &saldo, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(saldo, 20.0);
  unsigned char activo = 0;
  ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_BIT, &activo, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(activo, 1);
  // FoxPro's blank date reads as NULL through the date types.
  ASSERT_EQ(SQLGetData(stmt, 5, SQL_C_DATE, &ts, sizeof ts, &indicator), SQL_SUCCESS);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
  // rowid = 1 matches exactly one record.
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
}

// Date-time fields: the timestamp C types (the updater's 11 among them) and text, written back by
// UPDATE and INSERT.
TEST_F(DriverTest, DateTimeFieldsAreTimestamps) {
  // Builds the 8-byte date-time value: a 4-byte Julian day and then 4 bytes of milliseconds since
  // midnight, both in native byte order. For 13:05:09 that is (13*60+5)*60+9 = 47109 s, or
  // 47109000 ms.
  auto stamp = [](int y, int m, int d, std::int32_t millis) {
    std::int32_t day = xbase::julian_from_ymd(y, m, d);
    std::string out(8, '\0');
    std::memcpy(out.data(), &day, 4);
    std::memcpy(out.data() + 4, &millis, 4);
    return out;
  };
  // Written as an 8-byte character field, then given its type letter: the header builder makes
  // only the types the application creates.
  write_dbf(folder_ / "CITAS.DBF", {{"ID", 'N', 3, 0}, {"CUANDO", 'C', 8, 0}},
            {"   1" + stamp(2024, 3, 15, ((13 * 60 + 5) * 60 + 9) * 1000),
             "   2" + std::string(8, '\0')});
  {
    std::fstream file(folder_ / "CITAS.DBF", std::ios::in | std::ios::out | std::ios::binary);
    // The file header and the first field descriptor take 32 bytes each, and byte 11 of a
    // descriptor is its type letter. This turns CUANDO from C into T without moving any data.
    file.seekp(32 + 32 + 11);
    file.put('T');
  }
  // Both connections must report SQL_TIMESTAMP and give the same text form.
  for (const std::string& connection : {jet(), fox()}) {
    Client c(connection);
    ASSERT_EQ(c.connect_rc, SQL_SUCCESS) << c.error;
    Client::Result r = c.first_row("SELECT CUANDO FROM CITAS WHERE ID = 1");
    ASSERT_EQ(r.rc, SQL_SUCCESS) << c.error;
    EXPECT_EQ(r.types, std::vector<SQLSMALLINT>{SQL_TIMESTAMP});
    EXPECT_EQ(r.first_row, std::vector<std::string>{"2024-03-15 13:05:09"});
  }
  Client c(jet());
  // Writes from text: a full date-time for ID 2, a date only for ID 3 (read back at midnight), and
  // nothing for ID 4, which reads back as NULL.
  EXPECT_EQ(c.execute("UPDATE CITAS SET CUANDO = '2025-12-31 23:59:58' WHERE ID = 2"), SQL_SUCCESS)
      << c.error;
  EXPECT_EQ(c.execute("INSERT INTO CITAS (ID, CUANDO) VALUES (3, '2001-02-03')"), SQL_SUCCESS)
      << c.error;
  EXPECT_EQ(c.execute("INSERT INTO CITAS (ID) VALUES (4)"), SQL_SUCCESS) << c.error;
  // Text that does not parse as a date fails the whole statement.
  EXPECT_EQ(c.execute("UPDATE CITAS SET CUANDO = 'ayer' WHERE ID = 1"), SQL_ERROR);
  EXPECT_NE(c.error.find("not a date"), std::string::npos) << c.error;

  // As the updater fetches a TIMESTAMP column: C type 11, one value per row.
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  const std::string connection = jet();
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                             nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  SQLAllocStmt(dbc, &stmt);
  // ORDER BY ID returns IDs 1 to 4 in the order of the expected table below.
  ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELECT CUANDO FROM CITAS ORDER BY ID", SQL_NTS),
            SQL_SUCCESS);
  struct Expected {
    int date;   // YYYYMMDD, 0 for NULL
    int clock;  // hhmmss
  } expected[] = {{20240315, 130509}, {20251231, 235958}, {20010203, 0}, {0, 0}};
  for (const Expected& e : expected) {
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN indicator = 0;
    // The literal 11 is the C type the updater passes. A NULL row still returns SQL_SUCCESS, with
    // the indicator set.
    ASSERT_EQ(SQLGetData(stmt, 1, 11, &ts, sizeof ts, &indicator), SQL_SUCCESS) << e.date;
    if (e.date == 0) {
      EXPECT_EQ(indicator, SQL_NULL_DATA);
      continue;
    }
    EXPECT_EQ(ts.year * 10000 + ts.month * 100 + ts.day, e.date);
    EXPECT_EQ(ts.hour * 10000 + ts.minute * 100 + ts.second, e.clock);
    // Stored milliseconds are whole seconds here, so no fraction is expected.
    EXPECT_EQ(ts.fraction, 0u);
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
}

// An aggregate over no records is a numeric NULL, on both connections; with records it is a number.
TEST_F(DriverTest, AggregatesAreNumericEvenWithoutRecords) {
  for (const std::string& connection : {jet(), fox()}) {
    Client c(connection);
    ASSERT_EQ(c.connect_rc, SQL_SUCCESS) << c.error;
    // With no matching records, SUM, MAX and AVG are NULL ("~") but still typed SQL_DOUBLE, while
    // COUNT is the integer 0.
    Client::Result none = c.first_row(
        "SELECT SUM(SALDO), MAX(SALDO), AVG(SALDO) AS MEDIA, COUNT(*) FROM CLIENTES WHERE 1=0");
    ASSERT_EQ(none.rc, SQL_SUCCESS) << c.error;
    EXPECT_EQ(none.types,
              (std::vector<SQLSMALLINT>{SQL_DOUBLE, SQL_DOUBLE, SQL_DOUBLE, SQL_INTEGER}));
    EXPECT_EQ(none.first_row, (std::vector<std::string>{"~", "~", "~", "0"}));
    // A001's SALDO of 20.00 comes back as the double 20, shown as "20".
    Client::Result some = c.first_row("SELECT SUM(SALDO) FROM CLIENTES WHERE CODIGO = 'A001'");
    EXPECT_EQ(some.types, std::vector<SQLSMALLINT>{SQL_DOUBLE});
    EXPECT_EQ(some.first_row, std::vector<std::string>{"20"});
  }
}

TEST_F(DriverTest, RefusesConnectionsWithoutAUsableFolder) {
  struct Case {
    std::string connection;
    const char* state;
  } cases[] = {
      {kJet + (folder_ / "missing").string() + ";", "08001"},
      {"Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;", "IM008"},
      {"Driver={Microsoft Visual FoxPro Driver};SourceType=DBC;SourceDB=" + folder_.string() + ";",
       "S1000"},
  };
  for (const Case& k : cases) {
    Client c(k.connection);
    EXPECT_EQ(c.connect_rc, SQL_ERROR) << k.connection;
    EXPECT_EQ(c.error.substr(0, 5), k.state) << k.connection << ": " << c.error;
  }
}

// The driver carries its own copy of the table layer. A host holding a record lock while the
// driver works on the same table keeps it: the driver sees it as another user's lock, and closing
// its own descriptor does not release it.
TEST_F(DriverTest, HostsRecordLocksHoldWhileTheDriverUsesTheTable) {
  const std::string path = (folder_ / "CLIENTES.DBF").string();
  const std::string before = file_bytes(folder_ / "CLIENTES.DBF");
  // The host opens the table shared, outside the driver, and holds a lock on record 1 through the
  // test's first part.
  auto host = xbase::Table::open(path, /*shared=*/true);
  host->go_to(1);
  ASSERT_TRUE(host->lock_record());
  // Where the runtime locks record 1 of a table with the classic lock scheme.
  const std::uint64_t record_one = 0x40000000u + std::uint64_t(host->header_length());
  {
    Client c(jet());
    // The update meets the host's lock and fails, but the count query still reads the table, and
    // the file stays unchanged.
    EXPECT_EQ(c.execute("UPDATE CLIENTES SET SALDO = 1"), SQL_ERROR);
    EXPECT_NE(c.error.find("locked"), std::string::npos) << c.error;
    EXPECT_EQ(c.first_row("SELECT COUNT(*) FROM CLIENTES").first_row.at(0), "2");
  }
  EXPECT_EQ(file_bytes(folder_ / "CLIENTES.DBF"), before);

  // Any other opener of the file still meets the host's lock, as another process would.
  platform::File other;
  // A separate opener of the same file checks that the lock outlived the driver's connection. The
  // test expects 32 from lock while it is held and 0 after unlock.
  ASSERT_EQ(other.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared), 0);
  EXPECT_EQ(other.lock(record_one, 1, platform::LockKind::kExclusive, platform::LockWait::kNoWait),
            32);
  // The host writes NOMBRE of record 1 before releasing, and the driver must later read that
  // value.
  host->put_text(2, "HOST");
  host->unlock();
  EXPECT_EQ(other.lock(record_one, 1, platform::LockKind::kExclusive, platform::LockWait::kNoWait),
            0);
  other.close();

  Client c(jet());
  // After the unlock, the driver can update A001 and sees the host's "HOST" in its NOMBRE.
  EXPECT_EQ(c.execute("UPDATE CLIENTES SET SALDO = 1 WHERE CODIGO = 'A001'"), SQL_SUCCESS)
      << c.error;
  EXPECT_EQ(c.first_row("SELECT NOMBRE FROM CLIENTES WHERE SALDO = 1").first_row.at(0), "HOST");
}

}  // namespace
