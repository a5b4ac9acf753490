// Before-images of the records a statement changes, kept in a file beside the table so that a
// statement failing half-way (or a killed process) can be undone: each record's original bytes are
// saved before its first write, with the record count the table had when the statement began.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "xbase/table.h"

namespace odbc::vtab {

class RollbackJournal {
 public:
  // The journal's file name for a table.
  static std::string path_for(const std::string& table_path);

  // Creates the journal of a statement that begins with `count` records of `record_length` bytes.
  // Throws xbase::Error.
  void create(const std::string& table_path, std::uint32_t record_length, std::uint32_t count);
  bool is_open() const { return file_.is_open(); }

  // Queues the original bytes of a record; flush() writes them and waits for the disk, and must
  // come before the table's own writes of those records.
  void add(std::uint32_t recno, std::string_view bytes);
  void flush();

  // Closes and removes the journal: the statement's changes stay.
  void discard();
  // Closes the journal and leaves it in place, for restore().
  void close();

  // Puts the table back as the journal says (the table must hold its file lock) and removes the
  // journal. Returns false when there is no journal. Throws xbase::Error, leaving the journal for
  // the next attempt.
  static bool restore(xbase::Table& table);

 private:
  platform::File file_;
  std::string path_;
  std::string buffer_;
  std::uint64_t size_ = 0;
};

}  // namespace odbc::vtab
