// Table layer throughput on a million records of about 100 bytes: appending, append-from into a
// table with one more field, building tags through the expression compiler (the keys of the
// runtime's own benchmark among them), a seek, and pack after deleting every tenth record, without
// and with tags to rebuild. Records are streamed and keys sorted within a fixed budget, so memory
// stays flat whatever the table size (see the peak RSS counter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_context.h"

namespace {

// RENOVA_BENCH_RECORDS overrides the table size (for example a smaller table under a profiler).
const int kRecords = [] {
  const char* v = std::getenv("RENOVA_BENCH_RECORDS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1000000;
}();

std::vector<xbase::FieldSpec> source_fields() {
  // 1 + 8 + 40 + 12 + 8 + 1 + 30 = 100 bytes a record.
  return {{"ID", 'N', 8, 0},   {"NAME", 'C', 40, 0}, {"NUM", 'N', 12, 2},
          {"DATE", 'D', 8, 0}, {"FLAG", 'L', 1, 0},  {"TEXT", 'C', 30, 0}};
}

std::filesystem::path folder() {
  static std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "renova-table-bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void fill(const std::string& path) {
  xbase::Table::create(path, source_fields());
  auto t = xbase::Table::open(path, false);
  for (int i = 1; i <= kRecords; ++i) {
    t->append_blank();
    t->put_number(1, i);
    t->put_text(2, "NAME " + std::to_string(static_cast<long long>(i) * 7919 % kRecords));
    t->put_number(3, (i % 100000) / 100.0 - 250);
    t->put_date(4, 2451545 + i % 9000);
    t->put_logical(5, i % 3 == 0);
    t->put_text(6, "text of record " + std::to_string(i));
  }
  t->close();
}

const std::string& source() {
  static std::string path = [] {
    std::string p = (folder() / "bench_a.dbf").string();
    fill(p);
    return p;
  }();
  return path;
}

void BM_Append(benchmark::State& state) {
  for (auto _ : state) {
    std::string path = (folder() / "bench_append.dbf").string();
    fill(path);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_AppendFrom(benchmark::State& state) {
  const std::string& from = source();
  std::string to = (folder() / "bench_b.dbf").string();
  std::uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fields = source_fields();
    fields.push_back({"EXTRA", 'C', 9, 0});
    xbase::Table::create(to, fields);
    state.ResumeTiming();
    auto t = xbase::Table::open(to, false);
    t->append_from(from, [&](xbase::Table&) {
      ++calls;
      return true;
    });
    t->close();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["condition_calls"] = double(calls) / double(state.iterations());
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// The keys built: 0 UPPER(NAME) (40 bytes), 1 TEXT (30 bytes), 2 STR(NUM,12,2)+DTOS(DATE), 3 NUM
// (numeric).
const char* const kTagKeys[] = {"UPPER(NAME)", "TEXT", "STR(NUM,12,2)+DTOS(DATE)", "NUM"};

void create_tag(xbase::Table& t, const std::string& name, const std::string& key) {
  xbase::CompiledKey compiled = xbase::compile_table_key(key, "");
  t.create_tag(name, key, compiled.key);
}

void BM_CreateTag(benchmark::State& state) {
  xbase::install_expression_key_compiler();
  const std::string& from = source();
  std::string path = (folder() / "bench_tag.dbf").string();
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  const std::string key = kTagKeys[state.range(0)];
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(folder() / "bench_tag.cdx");
    auto t = xbase::Table::open(path, false);
    state.ResumeTiming();
    create_tag(*t, "T", key);
    t->close();
  }
  state.SetLabel(key);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_Seek(benchmark::State& state) {
  xbase::install_expression_key_compiler();
  const std::string& from = source();
  std::string path = (folder() / "bench_seek.dbf").string();
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder() / "bench_seek.cdx");
  auto t = xbase::Table::open(path, false);
  create_tag(*t, "NAME", "UPPER(NAME)");
  t->set_order(1);
  std::uint64_t i = 0, found = 0;
  for (auto _ : state) {
    std::string name = "NAME " + std::to_string(i++ * 7919 % kRecords);
    found += t->seek(xbase::KeyValue::character(name));
  }
  state.counters["found"] = double(found) / double(state.iterations());
}

// A copy of the source table with every tenth record marked deleted and, unless `tag_key` is
// empty, a tag on that key: what the pack benchmarks start from.
void prepare_pack(const std::string& path, const std::string& tag_key) {
  std::filesystem::copy_file(source(), path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(std::filesystem::path(path).replace_extension(".cdx"));
  auto t = xbase::Table::open(path, false);
  if (!tag_key.empty()) {
    create_tag(*t, "T", tag_key);
    t->set_order(0);
  }
  xbase::settings().deletedHidden = false;
  for (std::uint32_t r = 10; r <= static_cast<std::uint32_t>(kRecords); r += 10) {
    t->go_to(r);
    t->delete_record();
  }
  t->close();
}

void run_pack(benchmark::State& state, const std::string& name, const std::string& tag_key) {
  std::string path = (folder() / name).string();
  for (auto _ : state) {
    state.PauseTiming();
    prepare_pack(path, tag_key);
    state.ResumeTiming();
    auto t = xbase::Table::open(path, false);
    t->pack();
    if (t->record_count() != static_cast<std::uint32_t>(kRecords - kRecords / 10))
      state.SkipWithError("wrong count");
    t->close();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_PackAfterDeletingTenPercent(benchmark::State& state) {
  run_pack(state, "bench_pack.dbf", "");
}

void BM_PackWithTags(benchmark::State& state) {
  xbase::install_expression_key_compiler();
  run_pack(state, "bench_packtags.dbf", "UPPER(NAME)");
}

BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendFrom)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PackAfterDeletingTenPercent)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CreateTag)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Seek)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackWithTags)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
