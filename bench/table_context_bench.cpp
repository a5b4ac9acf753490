// Index keys through the expression compiler: per-record evaluation of compiled keys over a table
// (field look-up, value conversion, key bytes) and a whole tag build on 20,000 records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_context.h"

namespace {

// A table of 20,000 records like the application's: a number, a name, an amount, a date, a flag.
struct Sample {
  // Temporary folder holding muestra.dbf; the destructor removes it with everything in it.
  std::filesystem::path dir;
  Sample() {
    std::random_device rd;
    // The random suffix keeps separate Sample instances and concurrent runs from sharing a folder.
    dir = std::filesystem::temp_directory_path() / ("renova-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    xbase::Table::create(table(), {{"ID", 'N', 8, 0},
                                   {"NOMBRE", 'C', 40, 0},
                                   {"IMPORTE", 'N', 14, 2},
                                   {"FECHA", 'D', 8, 0},
                                   {"ACTIVO", 'L', 1, 0}});
    auto t = xbase::Table::open(table(), false);
    // The fixed seed makes the field values repeat from run to run; only the folder name varies.
    std::mt19937 random(7);
    for (int i = 1; i <= 20000; ++i) {
      t->append_blank();
      t->put_number(1, i);
      t->put_text(2, "Cliente n\xfamero " + std::to_string(random() % 5000));
      t->put_number(3, double(random() % 10000000) / 100);
      t->put_date(4, xbase::JulianDay(2451545 + random() % 9000));
      t->put_logical(5, random() % 3 != 0);
      t->commit();
    }
    t->close();
  }
  ~Sample() { std::filesystem::remove_all(dir); }
  std::string table() const { return (dir / "muestra.dbf").string(); }
};

void BM_KeyPerRecord(benchmark::State& state, const char* key) {
  xbase::install_expression_key_compiler();
  Sample sample;
  auto t = xbase::Table::open(sample.table(), true, true);
  xbase::CompiledKey compiled = xbase::compile_table_key(key, "");
  std::uint32_t count = t->record_count();
  std::uint32_t r = 0;
  for (auto _ : state) {
    // Cycles through records 1..count and wraps back to 1 after the last.
    t->go_to(r % count + 1);
    benchmark::DoNotOptimize(compiled.key(*t));
    ++r;
  }
  state.SetItemsProcessed(state.iterations());
}
// Three keys of growing cost: a bare field, a function over a field, and a concatenation of two
// converted fields.
BENCHMARK_CAPTURE(BM_KeyPerRecord, field, "ID");
BENCHMARK_CAPTURE(BM_KeyPerRecord, upper, "UPPER(NOMBRE)");
BENCHMARK_CAPTURE(BM_KeyPerRecord, composite, "DTOS(FECHA)+STR(IMPORTE,14,2)");

void BM_BuildTag(benchmark::State& state) {
  xbase::install_expression_key_compiler();
  Sample sample;
  auto t = xbase::Table::open(sample.table(), false);
  // The second argument is the FOR condition, and its compiled form is passed to create_tag beside
  // the key.
  xbase::CompiledKey compiled = xbase::compile_table_key("UPPER(NOMBRE)+DTOS(FECHA)", "ACTIVO");
  for (auto _ : state)
    t->create_tag("BENCH", "UPPER(NOMBRE)+DTOS(FECHA)", compiled.key, "ACTIVO", compiled.condition);
  // Items are records keyed, so the rate reads as records per second.
  state.SetItemsProcessed(state.iterations() * t->record_count());
}
BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
