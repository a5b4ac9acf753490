// In-memory table with a pre-image journal per change scope.
#include "odbc/vtab/memory_table.h"

#include <cstring>

#include "xbase/error.h"

namespace odbc::vtab {

MemoryTable::MemoryTable(std::vector<Column> columns) : columns_(std::move(columns)) {
  for (const Column& c : columns_) {
    offsets_.push_back(record_length_);
    record_length_ += c.width;
  }
}

std::string& MemoryTable::record(std::uint32_t recno) {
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
  if (recno <= count_at_begin_ && !before_.count(recno)) before_[recno] = record(recno);
}

void MemoryTable::put(std::uint32_t recno, std::size_t column, std::string_view bytes) {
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
    if (t == 'I' || t == 'B' || t == 'Y' || t == 'T')
      std::memset(&r[offsets_[i]], 0, columns_[i].width);
  }
  records_.push_back(std::move(r));
  return static_cast<std::uint32_t>(records_.size());
}

void MemoryTable::commit() {
  in_change_ = false;
  before_.clear();
}

void MemoryTable::rollback() {
  for (auto& [recno, bytes] : before_) records_[recno - 1] = std::move(bytes);
  if (in_change_) records_.resize(count_at_begin_);
  before_.clear();
  in_change_ = false;
}

}  // namespace odbc::vtab
