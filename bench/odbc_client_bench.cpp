// The updater's ODBC round trips through its own connection classes and the driver manager: one
// connection, one condition (or one statement), closed again, as every command and condition
// does. The registration beside the build's executables is found as the program finds it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "commands/csql_odbc.h"
#include "commands/odbc_registration.h"
#include "commands/tdb_odbc.h"
#include "platform/process.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

// A folder holding T.dbf with `count` records of CODIGO C(10), IMPORTE N(10,2), CANTIDAD N(5).
std::string make_folder(long count) {
  fs::path folder = fs::temp_directory_path() / ("odbc_client_bench_" + std::to_string(::getpid()) +
                                                 "_" + std::to_string(count));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string path = (folder / "T.dbf").string();
  xbase::Table::create(path,
                       {{"CODIGO", 'C', 10, 0}, {"IMPORTE", 'N', 10, 2}, {"CANTIDAD", 'N', 5, 0}});
  auto t = xbase::Table::open(path, false);
  for (long r = 0; r < count; ++r) {
    t->append_blank();
    t->put_text(1, "C" + std::to_string(r));
    t->put_number(2, double(r % 1000) / 4.0);
    t->put_number(3, double(r % 100));
  }
  t->close();
  return folder.string();
}

void connect(renova::CSqlOdbc& o, bool fox, const std::string& folder) {
  if (fox)
    o.SQLFoxPro(folder);
  else
    o.SQLHarbour(folder);
}

void BM_ConnectConditionDisconnect(benchmark::State& state) {
  const bool fox = state.range(0) != 0;
  const std::string folder = make_folder(state.range(1));
  bool holds = false;
  for (auto _ : state) {
    renova::CSqlOdbc o;
    connect(o, fox, folder);
    auto cursor = renova::TDbOdbc::New("SELECT COUNT(*) FROM T WHERE IMPORTE > 20", &o, true);
    holds = renova::condition_holds(*cursor);
    cursor->End();
    o.End();
    o.aErrors.clear();
  }
  if (!holds) state.SkipWithError("the condition did not hold: is the driver registered?");
  fs::remove_all(folder);
}
BENCHMARK(BM_ConnectConditionDisconnect)
    ->ArgNames({"fox", "records"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({0, 20000})
    ->Unit(benchmark::kMicrosecond);

void BM_ConnectStatementCommitDisconnect(benchmark::State& state) {
  const std::string folder = make_folder(state.range(0));
  bool ok = false;
  for (auto _ : state) {
    renova::CSqlOdbc o;
    o.SQLHarbour(folder);
    o.lAbort = true;
    int rc = 0;
    ok = o.Execute("UPDATE T SET CANTIDAD = CANTIDAD + 1 WHERE CODIGO = 'C7'", "T: UPDATE", nullptr,
                   &rc);
    o.Commit();
    o.End();
    o.aErrors.clear();
  }
  if (!ok) state.SkipWithError("the statement failed");
  fs::remove_all(folder);
}
BENCHMARK(BM_ConnectStatementCommitDisconnect)
    ->ArgNames({"records"})
    ->Arg(100)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // build/bench/odbc_client_bench: the registration is one folder up, beside build/renova.
  renova::register_odbc_drivers_from(platform::executable_folder() + "/..");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
