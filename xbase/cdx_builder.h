// Lays out a tag's B+tree from keys arriving in order, exactly as the runtime's bulk build does:
// leaves filled left to right as far as they fit, interior nodes filled to capacity, pages
// allocated in the order the runtime allocates them. Sorting the keys is the caller's job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_page.h"

namespace xbase::cdx {

// Where the builder's pages go.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual std::uint32_t allocate() = 0;
  virtual void write(std::uint32_t offset, const std::string& page) = 0;
};

class BulkBuilder {
 public:
  // record_count: the table's record count, which sets the leaves' entry size.
  BulkBuilder(int key_length, char fill, std::uint32_t record_count, PageSink& sink);
  void add(std::string_view key, std::uint32_t recno);
  // Writes the open nodes and answers the root's offset.
  std::uint32_t finish();

 private:
  void push_up(std::size_t level, std::string_view key, std::uint32_t recno, std::uint32_t child);
  void write(const Node& node);

  int key_length_;
  char fill_;
  int entry_bytes_;
  int capacity_;
  PageSink& sink_;
  std::vector<Node> levels_;  // the open node of each level, leaves first
  int leaf_used_ = 0;
  std::string page_;
};

}  // namespace xbase::cdx
