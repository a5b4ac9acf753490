// TableSource over the runtime's table layer: a DBF with its memo file and index, opened shared
// with the runtime's locks. A statement's changes collect in a bounded buffer; when it fills, and
// at commit, the records' original bytes go to a rollback journal beside the table before the new
// bytes are written in place, so a statement that fails half-way (or a killed process, at the next
// open) puts the table back as it was, whatever its size.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "odbc/vtab/pending_records.h"
#include "odbc/vtab/rollback_journal.h"
#include "odbc/vtab/table_source.h"
#include "xbase/table.h"

namespace odbc::vtab {

class XbaseTable : public TableSource {
 public:
  // Opens the table shared, first undoing what a crashed writer left (when the table can be
  // locked). Throws xbase::Error.
  static std::unique_ptr<XbaseTable> open(const std::string& path);

  const std::vector<Column>& columns() const override { return columns_; }
  std::uint32_t record_count() const override;
  bool deleted(std::uint32_t recno) const override;
  std::string get(std::uint32_t recno, std::size_t column) const override;

  void refresh() override;
  void begin() override;
  void put(std::uint32_t recno, std::size_t column, std::string_view bytes) override;
  void set_deleted(std::uint32_t recno, bool deleted) override;
  std::uint32_t append() override;
  void commit() override;
  void rollback() override;
  void savepoint(int n) override;
  void rollback_to(int n) override;
  void release(int n) override;

  // Pending bytes above which changes are written out (journal first); for tests.
  void set_flush_threshold(std::size_t bytes) { flush_threshold_ = bytes; }

 private:
  // One change while savepoints exist: what the pending state of a record or memo was before it.
  struct Undo {
    enum Kind { kRecord, kAppend, kMemo } kind;
    std::uint32_t recno = 0;
    std::size_t column = 0;
    std::optional<std::string> before;  // nullopt: there was no pending change
  };

  explicit XbaseTable(std::unique_ptr<xbase::Table> table);
  // The record's bytes as the statement sees them (pending changes included), and as the file
  // holds them, read ahead in blocks.
  std::string_view record(std::uint32_t recno) const;
  std::string_view disk_record(std::uint32_t recno) const;
  void forget_read_ahead() const { cache_count_ = 0; }
  // The record's pending bytes, made from its current ones on its first change.
  char* changed_record(std::uint32_t recno);
  void write_record(std::string_view bytes, std::uint32_t recno);
  // Writes the pending changes: original bytes to the journal, then the records in place.
  void flush();
  // The same for a table without an index and no memo changes: whole runs of records at a time.
  void flush_in_bulk();
  void flush_if_full();
  void discard();
  void release_lock();

  std::unique_ptr<xbase::Table> table_;
  std::vector<Column> columns_;
  std::vector<int> offsets_;
  std::vector<bool> memo_;
  std::uint32_t start_count_ = 0;  // records when the statement began
  std::uint32_t disk_count_ = 0;   // records in the file now
  bool locked_ = false;
  RollbackJournal journal_;
  std::vector<bool> saved_;  // records whose original bytes are in the journal
  PendingRecords changed_;   // records in the file, new bytes
  NewRecords appended_;      // records after disk_count_
  std::map<std::pair<std::uint32_t, std::size_t>, std::string> memos_;  // new memo texts
  std::size_t pending_bytes_ = 0;
  std::size_t flush_threshold_ = 8u << 20;
  std::string blank_;          // a new record's bytes
  mutable std::string cache_;  // records cache_first_.. of the file
  mutable std::uint32_t cache_first_ = 0;
  mutable std::uint32_t cache_count_ = 0;
  std::vector<Undo> undo_;
  std::vector<std::size_t> marks_;
};

}  // namespace odbc::vtab
