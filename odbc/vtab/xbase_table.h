// TableSource over the runtime's table layer: a DBF with its memo file and index, opened shared
// with the runtime's locks. A statement's changes are held in memory and written at commit with
// the table locked, so a statement that fails before its commit leaves the files untouched.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "odbc/vtab/table_source.h"
#include "xbase/table.h"

namespace odbc::vtab {

class XbaseTable : public TableSource {
 public:
  // Opens the table shared. Throws xbase::Error.
  static std::unique_ptr<XbaseTable> open(const std::string& path);

  const std::vector<Column>& columns() const override { return columns_; }
  std::uint32_t record_count() const override;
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

 private:
  // One change while savepoints exist: what the pending state of a record or memo was before it.
  struct Undo {
    enum Kind { kRecord, kAppend, kMemo } kind;
    std::uint32_t recno = 0;
    std::size_t column = 0;
    std::optional<std::string> before;  // nullopt: there was no pending change
  };

  explicit XbaseTable(std::unique_ptr<xbase::Table> table);
  // The record's bytes as the statement sees them (pending changes included).
  const std::string& record(std::uint32_t recno) const;
  std::string& changed_record(std::uint32_t recno);
  void discard();

  std::unique_ptr<xbase::Table> table_;
  std::vector<Column> columns_;
  std::vector<int> offsets_;
  std::vector<bool> memo_;
  std::uint32_t disk_count_ = 0;
  bool locked_ = false;
  std::unordered_map<std::uint32_t, std::string> changed_;  // existing records, new bytes
  std::vector<std::string> appended_;                       // records after disk_count_
  std::map<std::pair<std::uint32_t, std::size_t>, std::string> memos_;  // new memo texts
  std::vector<Undo> undo_;
  std::vector<std::size_t> marks_;
};

}  // namespace odbc::vtab
