/*
 * Sorts fixed-size records into memcmp order while keeping memory within a byte budget. add
 * appends to one in-memory buffer. When the records plus 12 bytes of sort bookkeeping per record
 * reach the budget, spill sorts the buffer by index and writes it to a new temporary file as one
 * sorted run. finish sorts the buffer directly if nothing was spilled. Otherwise it spills the
 * remainder and merges all runs through a heap of RunReaders. Any failed write or read on a
 * temporary file throws a write error.
 */
#include "xbase/cdx_sorter.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "xbase/error.h"

namespace xbase::cdx {

namespace {

// Packs the first eight bytes big-endian into an integer, so integer order matches memcmp order.
// Bytes past size count as zero: with size 5, the five bytes are followed by three zero bytes.
std::uint64_t prefix_of(const char* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i)
    v = v << 8 | (i < size ? static_cast<unsigned char>(p[i]) : 0u);
  return v;
}

[[noreturn]] void temp_failure() {
  throw Error("Temporary file for the index sort could not be written").gen(kGenWrite);
}

// Buffered sequential reader of one spilled run.
class RunReader {
 public:
  // The run was left positioned at its end by spill, so reading must restart at the beginning.
  RunReader(std::FILE* file, std::size_t record_size) : file_(file), size_(record_size) {
    std::rewind(file_);
  }
  // The current record, or empty at the end of the run.
  std::string_view current() const {
    return pos_ < end_ ? std::string_view(buf_.data() + pos_, size_) : std::string_view();
  }
  void advance() {
    pos_ += size_;
    if (pos_ >= end_) fill();
  }
  // Reads up to 4096 whole records. A short count near the end of the file shrinks end_, and a
  // count of zero makes current() empty, which marks the end of the run.
  void fill() {
    buf_.resize(size_ * 4096);
    std::size_t got = std::fread(buf_.data(), size_, 4096, file_);
    if (got == 0 && std::ferror(file_)) temp_failure();
    pos_ = 0;
    end_ = got * size_;
  }

 private:
  std::FILE* file_;
  std::size_t size_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// The budget is raised to at least 16 records. With 12-byte records and a budget of 100, the
// budget becomes 192.
RecordSorter::RecordSorter(std::size_t record_size, std::size_t budget)
    : size_(record_size), budget_(budget < record_size * 16 ? record_size * 16 : budget) {}

RecordSorter::~RecordSorter() = default;

void RecordSorter::add(std::string_view record) {
  buffer_.append(record.data(), size_);
  // The budget covers the records and the 12 bytes per record that sorting them needs.
  if (buffer_.size() / size_ * (size_ + 12) >= budget_) spill();
}

void RecordSorter::sort_buffer(std::vector<std::uint32_t>& order) const {
  const std::size_t n = buffer_.size() / size_;
  const char* base = buffer_.data();
  const std::size_t size = size_;
  // Bytes every record shares (keys often begin alike) decide nothing: the 8-byte prefix that
  // settles most comparisons is taken after them.
  std::size_t common = n > 1 ? size : 0;
  // Shrinks common to the length shared by record 0 and every later record. A single record gives
  // common 0.
  for (std::size_t i = 1; i < n && common > 0; ++i) {
    const char* r = base + i * size;
    common = static_cast<std::size_t>(std::mismatch(base, base + common, r).first - base);
  }
  struct Item {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Item> items(n);
  for (std::size_t i = 0; i < n; ++i)
    items[i] = {prefix_of(base + i * size + common, size - common), static_cast<std::uint32_t>(i)};
  // When 8 or fewer bytes follow the common part, the prefix holds all of them, so equal prefixes
  // mean equal records and no memcmp is needed.
  const std::size_t rest = size - common > 8 ? size - common - 8 : 0;
  const std::size_t from = common + 8;
  std::sort(items.begin(), items.end(), [base, size, rest, from](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest == 0) return false;
    return std::memcmp(base + a.index * size + from, base + b.index * size + from, rest) < 0;
  });
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = items[i].index;
}

void RecordSorter::spill() {
  std::vector<std::uint32_t> order;
  sort_buffer(order);
  // A tmpfile is removed when it is closed, so clearing runs_ also deletes the runs.
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  if (!file) temp_failure();
  std::string out;
  out.reserve(size_ * 4096);
  for (std::uint32_t i : order) {
    out.append(buffer_.data() + i * size_, size_);
    if (out.size() >= size_ * 4096) {
      if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) temp_failure();
      out.clear();
    }
  }
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file.get()) != out.size())
    temp_failure();
  if (std::fflush(file.get()) != 0) temp_failure();
  runs_.push_back(std::move(file));
  ++spilled_;
  buffer_.clear();
  // Gives the buffer's memory back between runs, so the budget bounds the peak use.
  buffer_.shrink_to_fit();
}

void RecordSorter::finish(const std::function<void(std::string_view)>& visit) {
  if (runs_.empty()) {
    std::vector<std::uint32_t> order;
    sort_buffer(order);
    for (std::uint32_t i : order) visit(std::string_view(buffer_.data() + i * size_, size_));
    buffer_.clear();
    return;
  }
  // The last partial buffer becomes a run of its own, so the merge handles every record the same
  // way.
  if (!buffer_.empty()) spill();
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  for (auto& run : runs_) {
    readers.emplace_back(run.get(), size_);
    // The constructor only rewinds, so fill loads the first block of each run.
    readers.back().fill();
  }
  // priority_queue keeps the greatest element on top, so with this ordering the smallest record
  // comes out first. Ties go to the lower run index, which keeps earlier runs first.
  auto greater = [&](std::size_t a, std::size_t b) {
    int r = std::memcmp(readers[a].current().data(), readers[b].current().data(), size_);
    return r > 0 || (r == 0 && a > b);  // equal records keep run order
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(greater)> heap(greater);
  for (std::size_t i = 0; i < readers.size(); ++i)
    if (!readers[i].current().empty()) heap.push(i);
  while (!heap.empty()) {
    std::size_t i = heap.top();
    heap.pop();
    // The view points into the reader's buffer and stays valid only until advance refills it.
    visit(readers[i].current());
    readers[i].advance();
    if (!readers[i].current().empty()) heap.push(i);
  }
  runs_.clear();
}

}  // namespace xbase::cdx
