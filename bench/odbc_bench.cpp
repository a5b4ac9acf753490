// The ODBC driver's hot paths: whole-table statements through the "dbf" virtual tables against the
// same statements on a native SQLite table, and the updater's connect + condition + disconnect
// cycle through the driver manager (needs ODBCSYSINI pointing at the build folder's odbcinst.ini).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "odbc/engine/session.h"
#include "xbase/dbf_header.h"

namespace fs = std::filesystem;

namespace {

// A folder holding T.dbf with `count` records of CODIGO C(10) and IMPORTE N(10,2).
fs::path make_folder(long count) {
  // Together with the process id, the counter gives each call its own folder, so the insert
  // benchmark's temporary empty folder never collides with the one being measured.
  static int serial = 0;
  fs::path folder = fs::temp_directory_path() /
                    ("odbc_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  fs::create_directories(folder);
  // This is the header only. Bytes 4 to 7 are then overwritten with the record count, least
  // significant byte first: 100000 is 0x000186A0, stored as A0 86 01 00.
  std::vector<std::uint8_t> bytes = xbase::build_dbf_header(
      xbase::fields_from_specs({{"CODIGO", 'C', 10, 0}, {"IMPORTE", 'N', 10, 2}}), 2024, 1, 1);
  for (int i = 0; i < 4; ++i)
    bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
  std::ofstream out(folder / "T.dbf", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  char record[32];
  for (long r = 0; r < count; ++r) {
    // Each record is 21 bytes: a blank deletion flag, "C" plus the number left-aligned in 10
    // characters, and the amount right-aligned in 10 with two decimals. Record 1001 gives " C1001
    // " then "      0.25".
    std::snprintf(record, sizeof record, " C%-9ld%10.2f", r, (r % 1000) / 4.0);
    out.write(record, 21);
  }
  // The 0x1A byte after the last record ends the file, as DBF files do.
  out.put(0x1A);
  return folder;
}

// The statements measured, each through the dbf tables and on a native SQLite table holding the
// same data (a database file, as durable as the DBF).
const char* const kStatements[] = {
    "UPDATE T SET IMPORTE = IMPORTE + 1",
    "UPDATE T SET IMPORTE = IMPORTE + 1 WHERE IMPORTE > 200",
    "SELECT COUNT(*) FROM T WHERE IMPORTE > 100 AND CODIGO <> 'x'",
    "INSERT INTO T2 SELECT * FROM T",
};
// Index of the INSERT statement in kStatements, which needs an empty T2 before each run.
constexpr int kInsertStatement = 3;

void BM_StatementThroughDbfTables(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  // range(0) selects the statement and range(1) gives the record count.
  fs::path folder = make_folder(state.range(1));
  odbc::engine::SessionOptions options;
  options.folder = folder.string();
  for (auto _ : state) {
    if (which == kInsertStatement) {
      state.PauseTiming();
      // Copying an empty T.dbf over T2.dbf resets the insert target outside the timed region.
      fs::path empty = make_folder(0);
      fs::copy_file(empty / "T.dbf", folder / "T2.dbf", fs::copy_options::overwrite_existing);
      fs::remove_all(empty);
      state.ResumeTiming();
    }
    // Each iteration opens a new session, so opening the folder is part of every measurement. The
    // UPDATE statements keep changing T, so later iterations see larger IMPORTE values.
    odbc::engine::Session session(options);
    auto cursor = session.execute(kStatements[which]);
    benchmark::DoNotOptimize(cursor->row_count());
  }
  state.SetLabel(kStatements[which]);
  state.SetItemsProcessed(state.iterations() * state.range(1));
  fs::remove_all(folder);
}

void BM_StatementNativeSqlite(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  fs::path folder = make_folder(0);
  sqlite3* db = nullptr;
  // The database is a file in the temporary folder rather than in memory, so both sides work on
  // disk.
  sqlite3_open((folder / "native.db").string().c_str(), &db);
  sqlite3_exec(
      db, "CREATE TABLE T(CODIGO TEXT, IMPORTE REAL); CREATE TABLE T2(CODIGO TEXT, IMPORTE REAL)",
      nullptr, nullptr, nullptr);
  // One transaction around the load commits the rows together instead of once per insert.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?)", -1, &insert, nullptr);
  for (long r = 0; r < state.range(1); ++r) {
    std::string code = "C" + std::to_string(r);
    // SQLITE_TRANSIENT makes SQLite take its own copy, since code is destroyed at the end of the
    // loop body.
    sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 2, (r % 1000) / 4.0);
    sqlite3_step(insert);
    // Reset lets the same prepared statement be bound and stepped again for the next row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    if (which == kInsertStatement) {
      state.PauseTiming();
      // Emptying T2 outside the timing mirrors the fresh T2.dbf of the dbf benchmark.
      sqlite3_exec(db, "DELETE FROM T2", nullptr, nullptr, nullptr);
      state.ResumeTiming();
    }
    sqlite3_stmt* stmt = nullptr;
    // The statement is prepared inside the timed loop, as the session parses each statement in the
    // dbf benchmark.
    sqlite3_prepare_v2(db, kStatements[which], -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    // This reports the rows touched by UPDATE and INSERT, while the SELECT yields its count
    // through the column read above.
    benchmark::DoNotOptimize(sqlite3_changes(db));
  }
  state.SetLabel(kStatements[which]);
  state.SetItemsProcessed(state.iterations() * state.range(1));
  sqlite3_close(db);
  fs::remove_all(folder);
}

// Each statement beside its native twin, over 100,000 and 1,000,000 records.
void statement_args(benchmark::internal::Benchmark* b) {
  // Four statements times two sizes gives eight argument pairs for each benchmark.
  for (int which = 0; which < 4; ++which)
    for (long rows : {100000L, 1000000L}) b->Args({which, rows});
}
BENCHMARK(BM_StatementThroughDbfTables)->Apply(statement_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementNativeSqlite)->Apply(statement_args)->Unit(benchmark::kMillisecond);

// A correlated subquery per record, answered by the equality lookup instead of a scan per row.
void BM_CorrelatedUpdate(benchmark::State& state) {
  fs::path folder = make_folder(state.range(0));
  // U is an exact copy of T, so each record's subquery finds exactly one matching CODIGO.
  fs::copy_file(folder / "T.dbf", folder / "U.dbf");
  odbc::engine::SessionOptions options;
  options.folder = folder.string();
  for (auto _ : state) {
    odbc::engine::Session session(options);
    auto cursor = session.execute(
        "UPDATE T SET IMPORTE = (SELECT U.IMPORTE FROM U WHERE U.CODIGO = T.CODIGO) + 1");
    benchmark::DoNotOptimize(cursor->row_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove_all(folder);
}
BENCHMARK(BM_CorrelatedUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One condition as the updater evaluates it: its own connection, a static cursor, the first row.
void BM_ConditionThroughDriverManager(benchmark::State& state) {
  fs::path folder = make_folder(1000);
  // This is the same string GETSTRCONNECT builds for kOdbcHarbour, so the driver manager resolves
  // it as the updater does.
  std::string connection =
      "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=" + folder.string() + ";";
  for (auto _ : state) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLCHAR out[1024];
    SQLSMALLINT length;
    // Any result other than SQL_SUCCESS, SQL_SUCCESS_WITH_INFO included, ends the loop.
    if (SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, out, sizeof out,
                         &length, SQL_DRIVER_COMPLETE) != SQL_SUCCESS) {
      state.SkipWithError("cannot connect: is ODBCSYSINI set to the build folder?");
      break;
    }
    SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    SQLAllocStmt(dbc, &stmt);
    SQLSetStmtOption(stmt, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 1);
    // CODIGO values run from C0 to C999 here, so exactly one record matches.
    SQLExecDirect(stmt, (SQLCHAR*)"SELECT COUNT(*) FROM T WHERE CODIGO = 'C500'", SQL_NTS);
    SQLULEN rows;
    SQLUSMALLINT status[1];
    // Fetches the single result row from the first position of the static cursor.
    SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 1, &rows, status);
    char value[32];
    SQLLEN indicator;
    SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    benchmark::DoNotOptimize(value[0]);
    // All handles are freed in reverse order of allocation each iteration, so the whole connect
    // and disconnect cycle is measured.
    SQLFreeStmt(stmt, SQL_DROP);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ConditionThroughDriverManager)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
