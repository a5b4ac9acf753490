// A table held in memory, for tests of the module: records as raw bytes, changes journalled so
// that a rollback restores them, and an injectable write failure.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "odbc/vtab/table_source.h"

namespace odbc::vtab {

class MemoryTable : public TableSource {
 public:
  explicit MemoryTable(std::vector<Column> columns);

  const std::vector<Column>& columns() const override { return columns_; }
  std::uint32_t record_count() const override {
    return static_cast<std::uint32_t>(records_.size());
  }
  bool deleted(std::uint32_t recno) const override;
  std::string get(std::uint32_t recno, std::size_t column) const override;

  void begin() override;
  void put(std::uint32_t recno, std::size_t column, std::string_view bytes) override;
  void set_deleted(std::uint32_t recno, bool deleted) override;
  std::uint32_t append() override;
  void commit() override;
  void rollback() override;
  void savepoint(int n) override;
  void rollback_to(int n) override;
  void release(int n) override;

  // Faults injected by tests: put() fails once this many puts have succeeded (-1: never).
  void fail_after_puts(int count) { fail_after_ = count; }

 private:
  std::string& record(std::uint32_t recno);
  void save(std::uint32_t recno);

  std::vector<Column> columns_;
  std::vector<int> offsets_;  // of each field inside a record (byte 0 is the deleted mark)
  int record_length_ = 1;
  std::vector<std::string> records_;
  bool in_change_ = false;
  std::size_t count_at_begin_ = 0;
  std::map<std::uint32_t, std::string> before_;  // pre-images of records changed since begin()
  int fail_after_ = -1;
  // While savepoints exist: every change's previous record bytes (nullopt: the record was
  // appended), and where each savepoint starts in that log.
  std::vector<std::pair<std::uint32_t, std::optional<std::string>>> undo_;
  std::vector<std::size_t> marks_;
};

}  // namespace odbc::vtab
