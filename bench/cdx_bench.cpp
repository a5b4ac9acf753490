// Compound index speed: bulk build of one tag over a million keys (30-byte names, 8-byte numbers)
// from a synthetic key source, incremental insertion of keys in random order, and seeks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/file.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_key.h"

namespace {

// The bulk-build and seek benchmarks both use this count, and record numbers run from 1 to
// kRecords.
constexpr std::uint32_t kRecords = 1000000;

// The static initializer creates the folder on the first call only, and every later call returns
// the same path.
std::string folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / "renova-cdx-bench";
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

// Names made of syllables (so prefixes repeat as in real data), or pseudo-random amounts.
class SyntheticSource : public xbase::CdxKeySource {
 public:
  SyntheticSource(char type, std::uint32_t count) : type_(type), count_(count) {}
  std::uint32_t record_count() override { return count_; }
  // Keys depend only on recno. The multiply by a 64-bit odd constant and the xor with its own high
  // bits spread consecutive record numbers over unrelated keys, so inserting in record order
  // reaches the index in scattered key order.
  bool key_of(std::uint32_t recno, std::string& key) override {
    std::uint64_t x = recno * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    if (type_ == 'N') {
      // Amounts are x % 100000000 divided by 100, so they run from 0.00 to 999999.99.
      key = xbase::cdx_numeric_key(static_cast<double>(x % 100000000) / 100.0);
      return true;
    }
    // Twelve entries, one for each base-12 digit value; adjacent string literals in this list join
    // into a single entry.
    static const char* syllables[] = {"MAR",
                                      "GAR",
                                      "C\xcd"
                                      "A",
                                      "LO",
                                      "PE",
                                      "\xd1O",
                                      "RE",
                                      "Z",
                                      "SAN",
                                      "TA",
                                      "BE",
                                      "N\xda"};
    std::string name;
    // Six base-12 digits of x, lowest first, pick the syllables, so a name is at most 18 bytes and
    // fits the 30-byte key length.
    for (int i = 0; i < 6; ++i, x /= 12) name += syllables[x % 12];
    key = xbase::cdx_character_key(name, 30);
    return true;
  }

 private:
  char type_;
  std::uint32_t count_;
};

// Type 'N' gets the name NUM and an 8-byte key; any other type gets NAME and 30 bytes, matching
// what SyntheticSource emits for the same type.
xbase::CdxTagInfo spec(char type) {
  xbase::CdxTagInfo t;
  t.name = type == 'N' ? "NUM" : "NAME";
  t.key_expr = t.name;
  t.key_type = type;
  t.key_length = type == 'N' ? 8 : 30;
  return t;
}

void BM_BulkBuild(benchmark::State& state) {
  const char type = static_cast<char>(state.range(0));
  const std::string path = folder() + "/build.cdx";
  for (auto _ : state) {
    platform::File file;
    if (file.create(path) != 0) state.SkipWithError("cannot create the index file");
    // Each iteration makes a fresh index on a freshly created file, so every build starts empty
    // and the size counter reflects one build.
    auto index = xbase::CdxIndex::create(file, false);
    SyntheticSource source(type, kRecords);
    index->create_tag(spec(type), source);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // Read after the loop, so it is the size of the last iteration's file.
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_BulkBuild)->Arg('C')->Arg('N')->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state) {
  const std::string path = folder() + "/seek.cdx";
  platform::File file;
  if (file.create(path) != 0) state.SkipWithError("cannot create the index file");
  auto index = xbase::CdxIndex::create(file, false);
  SyntheticSource source('C', kRecords);
  index->create_tag(spec('C'), source);
  std::mt19937 rng(1);
  std::string key;
  // Tag 0 is the only tag, created just above and outside the timed loop.
  xbase::CdxCursor cursor(*index, 0);
  for (auto _ : state) {
    // Record numbers 1..kRecords all exist, so every key sought was indexed, and the fixed seed
    // repeats the sequence from run to run.
    source.key_of(rng() % kRecords + 1, key);
    benchmark::DoNotOptimize(cursor.seek(key));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek);

void BM_InsertRandom(benchmark::State& state) {
  const std::string path = folder() + "/insert.cdx";
  const auto count = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    platform::File file;
    if (file.create(path) != 0) state.SkipWithError("cannot create the index file");
    auto index = xbase::CdxIndex::create(file, false);
    // The empty source creates the tag with no keys, so every key of source goes through
    // insert_key.
    SyntheticSource none('C', 0), source('C', count);
    index->create_tag(spec('C'), none);
    std::string key;
    for (std::uint32_t r = 1; r <= count; ++r) {
      source.key_of(r, key);
      // Records go in by number, which key_of turns into a scattered key order.
      index->insert_key(0, key, r);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertRandom)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
