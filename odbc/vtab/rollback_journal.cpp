// Rollback journal: a header (magic, record length, record count at the start) followed by
// entries of a 4-byte record number and the record's original bytes. An entry cut short by a crash
// is ignored: its record was not written yet, since the table is written only after the journal.
#include "odbc/vtab/rollback_journal.h"

#include <cstring>

#include "platform/filesystem.h"
#include "xbase/error.h"

namespace odbc::vtab {
namespace {

// Eight-byte tag that opens the header; restore() refuses a file that does not start with it.
constexpr char kMagic[8] = {'R', 'N', 'V', 'J', 'R', 'N', 'L', '1'};
// Header layout: the 8-byte tag, then record length and record count as 4-byte little-endian
// numbers.
constexpr std::size_t kHeaderSize = 16;
// add() writes the queued entries once they reach 1 MiB, which bounds memory for large statements.
constexpr std::size_t kFlushBytes = 1 << 20;

void put32(std::string& out, std::uint32_t v) {
  // Little-endian: 0x01020304 appends the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t get32(const char* p) {
  std::uint32_t v = 0;
  // Reverse of put32, walking from the highest byte down: 04 03 02 01 gives back 0x01020304.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

xbase::Error journal_error(const std::string& path, int os, const char* what) {
  xbase::Error e(std::string("Rollback journal: ") + what);
  e.gen(xbase::kGenWrite).file(path).os(os);
  return e;
}

}  // namespace

std::string RollbackJournal::path_for(const std::string& table_path) {
  return table_path + "-journal";
}

void RollbackJournal::create(const std::string& table_path, std::uint32_t record_length,
                             std::uint32_t count) {
  path_ = path_for(table_path);
  // create() truncates or makes the file. The header is then written and synced at once, so a
  // journal found later is at least recognisable.
  if (int rc = file_.create(path_); rc != 0) throw journal_error(path_, rc, "cannot create");
  buffer_.assign(kMagic, sizeof kMagic);
  put32(buffer_, record_length);
  put32(buffer_, count);
  // size_ is both the count of bytes already in the file and the offset of the next write.
  size_ = 0;
  flush();
}

void RollbackJournal::add(std::uint32_t recno, std::string_view bytes) {
  put32(buffer_, recno);
  buffer_.append(bytes);
  // Only full buffers are written here, without a sync; flush() does the sync that must come
  // before table writes.
  if (buffer_.size() >= kFlushBytes) {
    if (int rc = file_.write_at(size_, buffer_.data(), buffer_.size()); rc != 0)
      throw journal_error(path_, rc, "cannot write");
    size_ += buffer_.size();
    buffer_.clear();
  }
}

void RollbackJournal::flush() {
  if (!buffer_.empty()) {
    if (int rc = file_.write_at(size_, buffer_.data(), buffer_.size()); rc != 0)
      throw journal_error(path_, rc, "cannot write");
    size_ += buffer_.size();
    buffer_.clear();
  }
  // The sync runs even when nothing was queued, so that entries add() already wrote are on disk.
  if (int rc = file_.sync(); rc != 0) throw journal_error(path_, rc, "cannot write");
}

void RollbackJournal::discard() {
  if (!file_.is_open()) return;
  file_.close();
  buffer_.clear();
  // Once the file is gone, restore() finds no journal and the statement's changes are kept.
  platform::remove_file(path_);
}

void RollbackJournal::close() {
  if (!file_.is_open()) return;
  // What is still queued belongs to records not written yet.
  buffer_.clear();
  file_.close();
}

bool RollbackJournal::restore(xbase::Table& table) {
  const std::string path = path_for(table.path());
  if (!platform::file_exists(path)) return false;
  platform::File file;
  if (int rc = file.open(path, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared);
      rc != 0)
    throw journal_error(path, rc, "cannot open");
  char header[kHeaderSize];
  // A header that is not read whole means the file was cut before any entry. The journal is then
  // only removed.
  const long long got = file.read_at(0, header, sizeof header);
  if (got == static_cast<long long>(sizeof header)) {
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        get32(header + 8) != static_cast<std::uint32_t>(table.record_length()))
      throw journal_error(path, 0, "not the journal of this table");
    const std::uint32_t count = get32(header + 12);
    // Each entry is the 4-byte number plus one record; a record length of 50 gives 54-byte
    // entries.
    const std::size_t entry = 4 + static_cast<std::size_t>(table.record_length());
    std::string chunk;
    std::uint64_t offset = kHeaderSize;
    for (;;) {
      chunk.resize(entry * 4096);
      long long n = file.read_at(offset, chunk.data(), chunk.size());
      if (n < 0) throw journal_error(path, 0, "cannot read");
      // Reads 4096 entries at a time; integer division drops a trailing partial entry cut by a
      // crash.
      std::size_t whole = static_cast<std::size_t>(n) / entry;
      for (std::size_t i = 0; i < whole; ++i) {
        const char* p = chunk.data() + i * entry;
        std::uint32_t recno = get32(p);
        // Numbers past the start count are records the statement appended; truncate_appended()
        // removes those instead.
        if (recno < 1 || recno > count) continue;
        std::string_view before(p + 4, entry - 4);
        table.go_to(recno);
        if (table.eof()) continue;
        for (int pos = 1; pos <= table.field_count(); ++pos) {
          const xbase::DbfField& f = table.field(pos);
          std::string_view bytes =
              before.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
          // Only fields whose bytes differ are rewritten. Byte 0 of the saved image carries the
          // deleted mark, which is restored separately.
          if (table.get_raw(pos) != bytes) table.put_raw(pos, bytes);
        }
        bool mark = before[0] == '*';
        if (mark != table.deleted()) mark ? table.delete_record() : table.recall();
        table.commit();
      }
      offset += whole * entry;
      // A read of fewer than 4096 whole entries means the end of the file.
      if (whole < 4096) break;
    }
    // Cuts the table back to the record count it had when the journal began.
    table.truncate_appended(count);
  }
  // Anything shorter than a header was cut before the table was touched.
  file.close();
  // The file is removed only after a full replay; any throw before this leaves it in place for
  // another attempt.
  if (int rc = platform::remove_file(path); rc != 0) throw journal_error(path, rc, "cannot remove");
  return true;
}

}  // namespace odbc::vtab
