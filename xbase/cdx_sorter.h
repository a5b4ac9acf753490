// Sorting of fixed-size records by their bytes (memcmp order) within a memory budget: runs that
// outgrow the budget are sorted and spilled to temporary files, then merged. The bulk index build
// feeds it keys already turned into byte-comparable form.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::cdx {

class RecordSorter {
 public:
  static constexpr std::size_t kDefaultBudget = 64u << 20;

  RecordSorter(std::size_t record_size, std::size_t budget = kDefaultBudget);
  ~RecordSorter();
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;

  // record must hold record_size bytes.
  void add(std::string_view record);
  // Hands every record to visit in ascending order; the sorter is empty afterwards.
  void finish(const std::function<void(std::string_view)>& visit);

  // Runs written to temporary files so far.
  std::size_t spilled_runs() const { return spilled_; }

 private:
  void sort_buffer(std::vector<std::uint32_t>& order) const;
  void spill();

  std::size_t size_;
  std::size_t budget_;
  std::size_t spilled_ = 0;
  std::string buffer_;
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::vector<std::unique_ptr<std::FILE, FileCloser>> runs_;
};

}  // namespace xbase::cdx
