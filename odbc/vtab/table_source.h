// What the "dbf" virtual-table module needs from a table: its fields, records by number with their
// deleted mark and field bytes, and statement-scoped changes that either all land or none do. It
// says nothing of files or locks; an implementation decides how a table is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace odbc::vtab {

struct Column {
  std::string name;
  char type = 'C';  // DBF field type letter
  int width = 0;
  int decimals = 0;
};

class TableSource {
 public:
  virtual ~TableSource() = default;

  virtual const std::vector<Column>& columns() const = 0;
  // Records are numbered from 1 and never renumbered: deleting only sets the mark.
  virtual std::uint32_t record_count() const = 0;
  virtual bool deleted(std::uint32_t recno) const = 0;
  // The field's stored bytes (Windows-1252 text, numbers as text, dates as YYYYMMDD...); for a memo
  // field, the memo's content.
  virtual std::string get(std::uint32_t recno, std::size_t column) const = 0;

  // A new statement starts reading: what was read ahead for an earlier one may be out of date.
  virtual void refresh() {}

  // Changes happen between begin() and commit() or rollback(); rollback() restores the table as it
  // was at begin(). Each throws xbase::Error when the table cannot be changed.
  virtual void begin() = 0;
  virtual void put(std::uint32_t recno, std::size_t column, std::string_view bytes) = 0;
  virtual void set_deleted(std::uint32_t recno, bool deleted) = 0;
  // Appends a record of blank fields and returns its number.
  virtual std::uint32_t append() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

  // Nested savepoints inside a change scope, numbered from 0, so that one failing statement of a
  // longer transaction can be undone alone. savepoint(n) drops savepoints n and above first;
  // rollback_to(n) undoes the changes made since savepoint n and keeps it; release(n) drops
  // savepoints n and above and keeps their changes.
  virtual void savepoint(int n) = 0;
  virtual void rollback_to(int n) = 0;
  virtual void release(int n) = 0;
};

// Opens the table stored at a path (throws xbase::Error when it cannot).
using TableOpener = std::function<std::unique_ptr<TableSource>(const std::string& path)>;

}  // namespace odbc::vtab
