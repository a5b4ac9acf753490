#include "xbase/cdx_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace xbase::cdx {
namespace {

// The same records sorted in memory and through spilled runs come out identical, duplicates
// included, also when every record begins with the same bytes (keys such as "NAME 123").
TEST(RecordSorter, SortsWithinAndBeyondTheBudget) {
  struct Case {
    std::size_t record_size;
    std::size_t count;
    std::size_t budget;
    bool spills;
    std::size_t shared = 0;  // leading bytes alike in every record
  } cases[] = {
      {12, 5000, RecordSorter::kDefaultBudget, false},
      {12, 5000, 4096, true},
      {5, 20000, 1000, true},  // records shorter than the 8-byte sort prefix
      {34, 3000, 8192, true},
      {6, 0, 1000, false},
      {44, 5000, RecordSorter::kDefaultBudget, false, 20},
      {44, 5000, 8192, true, 38},  // fewer than 8 bytes after the shared ones
      {10, 300, RecordSorter::kDefaultBudget, false, 10},  // all records equal
      {10, 1, RecordSorter::kDefaultBudget, false, 4},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_size);
    std::vector<std::string> records;
    RecordSorter sorter(c.record_size, c.budget);
    for (std::size_t i = 0; i < c.count; ++i) {
      std::string r(c.record_size, '\0');
      // Few distinct leading bytes, so that ties on the prefix are common.
      for (std::size_t k = 0; k < c.record_size; ++k)
        r[k] = static_cast<char>(k < c.shared ? 'K' : k < c.shared + 6 ? rng() % 3 : rng() % 256);
      records.push_back(r);
      sorter.add(r);
    }
    std::sort(records.begin(), records.end());
    std::vector<std::string> out;
    sorter.finish([&](std::string_view r) { out.emplace_back(r); });
    EXPECT_EQ(out, records);
    EXPECT_EQ(sorter.spilled_runs() > 0, c.spills);
  }
}

}  // namespace
}  // namespace xbase::cdx
