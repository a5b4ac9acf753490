// In-memory table with a pre-image journal per change scope.
#include "odbc/vtab/memory_table.h"

#include <cstring>

#include "xbase/error.h"

namespace odbc::vtab {

// Offsets start at 1 because record_length_ starts at 1 for the deleted mark. For example, columns
// of widths 10 and 4 get offsets 1 and 11 and a record length of 15.
MemoryTable::MemoryTable(std::vector<Column> columns) : columns_(std::move(columns)) {
  for (const Column& c : columns_) {
    offsets_.push_back(record_length_);
    record_length_ += c.width;
  }
}

std::string& MemoryTable::record(std::uint32_t recno) {
  // Numbers are 1-based, so 0 and anything past the last record throw a bound error. put() and
  // set_deleted() therefore reject a bad number before save() logs anything.
  if (recno < 1 || recno > records_.size())
    throw xbase::Error("record out of range").gen(xbase::kGenBound);
  return records_[recno - 1];
}

bool MemoryTable::deleted(std::uint32_t recno) const {
  return records_.at(recno - 1)[0] == '*';
}

std::string MemoryTable::get(std::uint32_t recno, std::size_t column) const {
  return records_.at(recno - 1).substr(offsets_.at(column), columns_.at(column).width);
}

void MemoryTable::begin() {
  in_change_ = true;
  count_at_begin_ = records_.size();
  before_.clear();
}

void MemoryTable::save(std::uint32_t recno) {
  // With savepoints open, every change first logs the record's current bytes for rollback_to().
  if (!marks_.empty()) undo_.emplace_back(recno, record(recno));
  // Only the first change since begin() keeps a pre-image, and only for records that existed at
  // begin(). Records appended later need none, since rollback() drops them by resizing.
  if (recno <= count_at_begin_ && !before_.count(recno)) before_[recno] = record(recno);
}

void MemoryTable::put(std::uint32_t recno, std::size_t column, std::string_view bytes) {
  // fail_after_ counts down on each successful put; once it is 0 every later put throws, and -1
  // never throws.
  if (fail_after_ == 0) throw xbase::Error("injected write failure").gen(xbase::kGenWrite);
  if (fail_after_ > 0) --fail_after_;
  const Column& c = columns_.at(column);
  std::string& r = record(recno);
  save(recno);
  std::string field(bytes.substr(0, c.width));
  field.resize(c.width, ' ');
  r.replace(offsets_[column], c.width, field);
}

void MemoryTable::set_deleted(std::uint32_t recno, bool deleted) {
  std::string& r = record(recno);
  save(recno);
  r[0] = deleted ? '*' : ' ';
}

std::uint32_t MemoryTable::append() {
  std::string r(record_length_, ' ');
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // Binary fields are blank as zeros, not as blanks.
    char t = columns_[i].type;
    // Integer, double, currency and datetime fields are stored as binary, so a blank one is all
    // zero bytes.
    if (t == 'I' || t == 'B' || t == 'Y' || t == 'T')
      std::memset(&r[offsets_[i]], 0, columns_[i].width);
  }
  records_.push_back(std::move(r));
  if (!marks_.empty())
    undo_.emplace_back(static_cast<std::uint32_t>(records_.size()), std::nullopt);
  return static_cast<std::uint32_t>(records_.size());
}

void MemoryTable::commit() {
  undo_.clear();
  marks_.clear();
  in_change_ = false;
  before_.clear();
}

void MemoryTable::rollback() {
  undo_.clear();
  marks_.clear();
  // Pre-images first restore the records that existed at begin(); the resize then drops any
  // records appended since.
  for (auto& [recno, bytes] : before_) records_[recno - 1] = std::move(bytes);
  if (in_change_) records_.resize(count_at_begin_);
  before_.clear();
  in_change_ = false;
}

void MemoryTable::savepoint(int n) {
  // Savepoint n and the ones above it are dropped; n then restarts at the current end of the undo
  // log.
  marks_.resize(static_cast<std::size_t>(n));
  marks_.push_back(undo_.size());
}

void MemoryTable::rollback_to(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= marks_.size()) return;
  // Undoes newest first, so an append's entry meets its record at the end of records_ and pop_back
  // removes that one.
  while (undo_.size() > marks_[n]) {
    auto& [recno, bytes] = undo_.back();
    if (bytes)
      records_[recno - 1] = std::move(*bytes);
    else
      records_.pop_back();
    undo_.pop_back();
  }
  marks_.resize(static_cast<std::size_t>(n) + 1);
}

void MemoryTable::release(int n) {
  if (n < 0) n = 0;
  if (static_cast<std::size_t>(n) < marks_.size()) marks_.resize(static_cast<std::size_t>(n));
  // With no savepoint left, the undo log has no use and is emptied.
  if (marks_.empty()) undo_.clear();
}

}  // namespace odbc::vtab
