// In-memory table with a pre-image journal per change scope.
#include "odbc/vtab/memory_table.h"

#include <cstring>

#include "platform/file.h"
#include "platform/local_time.h"
#include "xbase/dbf_header.h"
#include "xbase/error.h"

namespace odbc::vtab {

MemoryTable::MemoryTable(std::vector<Column> columns) : columns_(std::move(columns)) {
  for (const Column& c : columns_) {
    offsets_.push_back(record_length_);
    record_length_ += c.width;
  }
}

std::unique_ptr<MemoryTable> MemoryTable::load_dbf(const std::string& path) {
  platform::File file;
  if (int rc = file.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared))
    throw xbase::Error("cannot open table").os(rc).file(path).gen(xbase::kGenOpen);
  long long size = file.size();
  if (size < 32) throw xbase::Error("table file is damaged").file(path).gen(xbase::kGenCorruption);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (file.read_at(0, bytes.data(), bytes.size()) != size)
    throw xbase::Error("cannot read table").file(path).gen(xbase::kGenRead);
  xbase::DbfHeader header = xbase::parse_dbf_header(bytes, static_cast<std::uint64_t>(size), path);
  std::vector<Column> columns;
  for (const xbase::DbfField& f : header.fields) {
    if (f.is_memo())
      throw xbase::Error("memo fields are not supported yet")
          .file(path)
          .gen(xbase::kGenUnsupported);
    columns.push_back({f.name, f.type, f.length, f.decimals});
  }
  auto table = std::make_unique<MemoryTable>(std::move(columns));
  if (table->record_length_ != header.record_length)
    throw xbase::Error("table file is damaged").file(path).gen(xbase::kGenCorruption);
  table->path_ = path;
  table->header_length_ = header.header_length;
  std::uint64_t available = static_cast<std::uint64_t>(size) - header.header_length;
  std::uint64_t count = available / header.record_length;
  for (std::uint64_t r = 0; r < count; ++r) {
    const char* at = reinterpret_cast<const char*>(bytes.data()) + header.header_length +
                     r * header.record_length;
    table->records_.emplace_back(at, header.record_length);
  }
  return table;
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
  if (!path_.empty() && in_change_ && (records_.size() != count_at_begin_ || !before_.empty()))
    write_back();
  in_change_ = false;
  before_.clear();
}

void MemoryTable::rollback() {
  for (auto& [recno, bytes] : before_) records_[recno - 1] = std::move(bytes);
  if (in_change_) records_.resize(count_at_begin_);
  before_.clear();
  in_change_ = false;
}

void MemoryTable::write_back() {
  platform::File file;
  if (int rc = file.open(path_, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared))
    throw xbase::Error("cannot open table for writing").os(rc).file(path_).gen(xbase::kGenOpen);
  auto write = [&](std::uint64_t offset, const void* data, std::size_t size) {
    if (int rc = file.write_at(offset, data, size))
      throw xbase::Error("cannot write table").os(rc).file(path_).gen(xbase::kGenWrite);
  };
  for (const auto& entry : before_) {
    std::uint32_t recno = entry.first;
    write(header_length_ + std::uint64_t(recno - 1) * record_length_, records_[recno - 1].data(),
          record_length_);
  }
  for (std::size_t r = count_at_begin_; r < records_.size(); ++r)
    write(header_length_ + std::uint64_t(r) * record_length_, records_[r].data(), record_length_);
  std::uint64_t end = header_length_ + std::uint64_t(records_.size()) * record_length_;
  const char eof = 0x1A;
  write(end, &eof, 1);
  if (file.size() > static_cast<long long>(end + 1)) file.truncate(end + 1);
  // Header: date of last update (bytes 1-3) and record count (bytes 4-7).
  platform::LocalTime now = platform::local_now();
  std::uint8_t stamp[7] = {static_cast<std::uint8_t>(now.year % 100),
                           static_cast<std::uint8_t>(now.month),
                           static_cast<std::uint8_t>(now.day)};
  std::uint32_t count = static_cast<std::uint32_t>(records_.size());
  for (int i = 0; i < 4; ++i) stamp[3 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  write(1, stamp, sizeof stamp);
}

}  // namespace odbc::vtab
