// Table layer adapter: statement-scoped changes, written out through a rollback journal.
#include "odbc/vtab/xbase_table.h"

#include <algorithm>

#include "platform/filesystem.h"
#include "xbase/error.h"

namespace odbc::vtab {
namespace {

// Rough memory held per pending record besides its bytes (map node, string header).
constexpr std::size_t kEntryOverhead = 64;
// Disk reads fetch about 256 KiB of records at once; a record length of 100 gives 2621 records per
// read.
constexpr std::size_t kReadAhead = 256 << 10;

}  // namespace

XbaseTable::XbaseTable(std::unique_ptr<xbase::Table> table) : table_(std::move(table)) {
  // Column index c is field c+1 of the table layer in every call made to it.
  for (int pos = 1; pos <= table_->field_count(); ++pos) {
    const xbase::DbfField& f = table_->field(pos);
    columns_.push_back({f.name, f.type, f.length, f.decimals});
    offsets_.push_back(f.offset);
    memo_.push_back(f.is_memo());
  }
  // disk_count_ is the record count on disk as this object knows it; any higher number is an entry
  // of appended_.
  disk_count_ = table_->record_count();
  changed_ = PendingRecords(static_cast<std::size_t>(table_->record_length()));
  appended_ = NewRecords(static_cast<std::size_t>(table_->record_length()));
}

std::unique_ptr<XbaseTable> XbaseTable::open(const std::string& path) {
  auto table = xbase::Table::open(path, /*shared=*/true);
  // A journal left by a killed writer: undo its statement now, unless someone is writing (then the
  // journal is theirs, or will be undone by whoever next locks the table).
  if (platform::file_exists(RollbackJournal::path_for(table->path())) && table->lock_file()) {
    try {
      RollbackJournal::restore(*table);
    } catch (...) {
      table->unlock();
      throw;
    }
    table->unlock();
  }
  return std::unique_ptr<XbaseTable>(new XbaseTable(std::move(table)));
}

std::uint32_t XbaseTable::record_count() const {
  // 10 records on disk and 2 appended give 12; the appended ones are numbers 11 and 12.
  return disk_count_ + static_cast<std::uint32_t>(appended_.size());
}

std::string_view XbaseTable::record(std::uint32_t recno) const {
  // Lookup order: unflushed appends, then pending changed bytes, then disk. With disk_count_ 10,
  // record 12 is appended_ index 1.
  if (recno > disk_count_) {
    if (recno - disk_count_ > appended_.size())
      throw xbase::Error("record out of range").gen(xbase::kGenBound);
    return appended_.get(recno - disk_count_ - 1);
  }
  if (!changed_.empty())
    if (const char* bytes = changed_.find(recno))
      return std::string_view(bytes, static_cast<std::size_t>(table_->record_length()));
  return disk_record(recno);
}

std::string_view XbaseTable::disk_record(std::uint32_t recno) const {
  const std::size_t length = static_cast<std::size_t>(table_->record_length());
  // On a cache miss, the cache refills starting at the requested record.
  if (recno < cache_first_ || recno >= cache_first_ + cache_count_) {
    const std::uint32_t block =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kReadAhead / length));
    cache_first_ = recno;
    // The read is capped at the records left on disk: with disk_count_ 100, record 95 reads at
    // most 6 records.
    cache_count_ = table_->read_records(recno, std::min(block, disk_count_ - recno + 1), cache_);
    if (cache_count_ == 0)
      throw xbase::Error("record out of range").gen(xbase::kGenBound).file(table_->path());
  }
  return std::string_view(cache_).substr((recno - cache_first_) * length, length);
}

bool XbaseTable::deleted(std::uint32_t recno) const {
  return record(recno)[0] == '*';
}

std::string XbaseTable::get(std::uint32_t recno, std::size_t column) const {
  // Memo text never comes from the record bytes. Pending text comes first; an appended, unflushed
  // record has none; otherwise the table layer is positioned and read.
  if (memo_.at(column)) {
    if (auto it = memos_.find({recno, column}); it != memos_.end()) return it->second;
    if (recno > disk_count_) return "";
    if (table_->recno() != recno || table_->eof()) table_->go_to(recno);
    return table_->get_text(static_cast<int>(column) + 1);
  }
  return std::string(record(recno).substr(offsets_[column], columns_[column].width));
}

void XbaseTable::refresh() {
  forget_read_ahead();
  // While locked, this object keeps disk_count_ itself, since flushes add records. Unlocked, it is
  // re-read so other writers' appends show.
  if (!locked_) disk_count_ = table_->record_count();
}

void XbaseTable::begin() {
  // Pending changes left from an earlier statement are dropped.
  discard();
  // The table lock is held from a statement's start to its commit, as the runtime's writers do.
  if (!table_->lock_file())
    throw xbase::Error("table is locked by another user")
        .gen(xbase::kGenLock)
        .file(table_->path())
        .os(32);
  locked_ = true;
  try {
    RollbackJournal::restore(*table_);  // a crashed writer's statement, undone first
  } catch (...) {
    release_lock();
    throw;
  }
  // start_count_ stays fixed for the statement. It is the journal header's count and the size
  // bound of saved_.
  disk_count_ = start_count_ = table_->record_count();
  forget_read_ahead();
  // The reservation never exceeds the table's record count or the entries that fit under the flush
  // threshold at record length plus 64 bytes each.
  changed_.reserve(std::min<std::size_t>(
      start_count_,
      flush_threshold_ / (static_cast<std::size_t>(table_->record_length()) + kEntryOverhead)));
  // saved_[recno] records whether the original bytes are already journalled; index 0 is unused.
  saved_.assign(start_count_ + 1, false);
}

char* XbaseTable::changed_record(std::uint32_t recno) {
  if (recno > disk_count_) {
    if (recno - disk_count_ > appended_.size())
      throw xbase::Error("record out of range").gen(xbase::kGenBound);
    const std::size_t i = recno - disk_count_ - 1;
    // An appended record is edited in place; with savepoints, its bytes are logged first.
    if (!marks_.empty()) undo_.push_back({Undo::kRecord, recno, 0, std::string(appended_.get(i))});
    return appended_.at(i);
  }
  char* bytes = changed_.find(recno);
  if (!marks_.empty())
    undo_.push_back({Undo::kRecord, recno, 0,
                     bytes ? std::optional(std::string(changed_.get(recno))) : std::nullopt});
  if (!bytes) {
    // The first change copies the record's current bytes into changed_ and charges them against
    // the flush threshold.
    bytes = changed_.set(recno, record(recno));
    pending_bytes_ += static_cast<std::size_t>(table_->record_length()) + kEntryOverhead;
  }
  return bytes;
}

void XbaseTable::put(std::uint32_t recno, std::size_t column, std::string_view bytes) {
  if (!locked_) throw xbase::Error("change outside a statement").gen(xbase::kGenUnlocked);
  if (memo_.at(column)) {
    // Clearing the memo of an appended record that has no memo text changes nothing.
    if (bytes.empty() && recno > disk_count_ && !memos_.count({recno, column}))
      return;               // a new record has no memo yet
    changed_record(recno);  // makes the record part of the commit
    auto key = std::make_pair(recno, column);
    auto it = memos_.find(key);
    if (!marks_.empty())
      undo_.push_back({Undo::kMemo, recno, column,
                       it == memos_.end() ? std::nullopt : std::optional(it->second)});
    pending_bytes_ += bytes.size() + kEntryOverhead;
    memos_[key] = std::string(bytes);
  } else {
    char* r = changed_record(recno) + offsets_[column];
    const std::size_t width = static_cast<std::size_t>(columns_[column].width);
    // Bytes are cut or blank-padded to the column width: "AB" in a 5-wide field becomes "AB   ".
    const std::size_t n = std::min(bytes.size(), width);
    std::copy_n(bytes.data(), n, r);
    std::fill_n(r + n, width - n, ' ');
  }
  flush_if_full();
}

void XbaseTable::set_deleted(std::uint32_t recno, bool deleted) {
  if (!locked_) throw xbase::Error("change outside a statement").gen(xbase::kGenUnlocked);
  changed_record(recno)[0] = deleted ? '*' : ' ';
  flush_if_full();
}

std::uint32_t XbaseTable::append() {
  if (!locked_) throw xbase::Error("change outside a statement").gen(xbase::kGenUnlocked);
  // Room for the new record first, so that its number stays valid until it is filled.
  flush_if_full();
  // A blank record as the table layer makes one, taken from the phantom record at end of file.
  if (blank_.empty()) {
    table_->go_to(0);
    blank_ = table_->record_buffer();
    // The copied phantom record has its mark byte set to a space, so the new record is not
    // deleted.
    blank_[0] = ' ';
  }
  appended_.push(blank_);
  pending_bytes_ += blank_.size();
  // Logged with the new number; rollback_to() undoes it by popping the last appended record.
  if (!marks_.empty()) undo_.push_back({Undo::kAppend, record_count(), 0, std::nullopt});
  return record_count();
}

void XbaseTable::write_record(std::string_view bytes, std::uint32_t recno) {
  // The caller has positioned the table on recno. The record is committed after its fields and
  // mark are set.
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    int pos = static_cast<int>(c) + 1;
    if (memo_[c]) {
      if (auto it = memos_.find({recno, c}); it != memos_.end()) {
        // Never over the old blocks: the journal's copy of the record points at them.
        const int width = columns_[c].width;
        // A 4-byte memo field is blanked with zero bytes and a wider one with spaces; put_text()
        // then stores the text.
        table_->put_raw(pos, std::string(static_cast<std::size_t>(width), width == 4 ? '\0' : ' '));
        table_->put_text(pos, it->second);
      }
      continue;
    }
    std::string_view field = std::string_view(bytes).substr(offsets_[c], columns_[c].width);
    if (table_->get_raw(pos) != field) table_->put_raw(pos, field);
  }
  bool mark = bytes[0] == '*';
  if (mark != table_->deleted()) mark ? table_->delete_record() : table_->recall();
  table_->commit();
}

void XbaseTable::flush_if_full() {
  // Savepoints undo pending changes only, so nothing is written out while one is open.
  if (pending_bytes_ >= flush_threshold_ && marks_.empty()) flush();
}

void XbaseTable::flush() {
  // With nothing pending, no journal is created.
  if (changed_.empty() && appended_.empty() && memos_.empty()) return;
  // The journal is created at the first flush of the statement, with the count from begin().
  if (!journal_.is_open())
    journal_.create(table_->path(), static_cast<std::uint32_t>(table_->record_length()),
                    start_count_);
  // Without an index or memo text, whole records are written raw in runs instead of field by
  // field.
  if (!table_->has_index() && memos_.empty()) return flush_in_bulk();
  forget_read_ahead();
  // In record order, so the file is written front to back.
  const std::vector<std::uint32_t> order = changed_.sorted();
  for (std::uint32_t recno : order) {
    // Only records that existed at begin() and are not journalled yet get an entry; each record is
    // journalled once per statement.
    if (recno > start_count_ || saved_[recno]) continue;
    table_->go_to(recno);
    journal_.add(recno, table_->record_buffer());
  }
  // Synced before the first table write, so any record touched on disk has its original bytes on
  // disk.
  journal_.flush();
  for (std::uint32_t recno : order) {
    table_->go_to(recno);
    write_record(changed_.get(recno), recno);
    if (recno <= start_count_) saved_[recno] = true;
  }
  for (std::size_t i = 0; i < appended_.size(); ++i) {
    if (!table_->append_blank())
      throw xbase::Error("cannot append: record locked by another user")
          .gen(xbase::kGenAppendLock)
          .file(table_->path());
    // Appended records take the numbers after disk_count_: disk_count_ + i + 1.
    write_record(appended_.get(i), disk_count_ + static_cast<std::uint32_t>(i) + 1);
  }
  disk_count_ += static_cast<std::uint32_t>(appended_.size());
  changed_.clear();
  appended_.clear();
  memos_.clear();
  pending_bytes_ = 0;
  forget_read_ahead();
}

void XbaseTable::flush_in_bulk() {
  const std::vector<std::uint32_t> order = changed_.sorted();
  for (std::uint32_t recno : order)
    if (recno <= start_count_ && !saved_[recno]) journal_.add(recno, disk_record(recno));
  journal_.flush();
  // Cached bytes go stale once the writes below land.
  forget_read_ahead();
  // Runs of consecutive records, one write each.
  std::string run;
  std::uint32_t run_first = 0;
  auto write_run = [&] {
    if (!run.empty()) table_->write_records(run_first, run);
    run.clear();
  };
  const std::size_t limit = 1 << 20;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::uint32_t recno = order[i];
    // A new run starts at a gap or at 1 MiB. Records 4, 5, 6, 9 give a run of three at 4 and a run
    // of one at 9.
    if (run.empty() || i == 0 || order[i - 1] + 1 != recno || run.size() >= limit) {
      write_run();
      run_first = recno;
    }
    run += changed_.get(recno);
    if (recno <= start_count_) saved_[recno] = true;
  }
  write_run();
  const std::size_t length = static_cast<std::size_t>(table_->record_length());
  // The largest multiple of the record length up to 1 MiB, at least one record. A length of 300
  // gives 1048500.
  const std::size_t chunk = std::max(length, limit - limit % length);
  for (std::size_t at = 0; at < appended_.all().size(); at += chunk)
    table_->append_records(appended_.all().substr(at, chunk));
  disk_count_ += static_cast<std::uint32_t>(appended_.size());
  changed_.clear();
  appended_.clear();
  pending_bytes_ = 0;
}

void XbaseTable::commit() {
  // Outside a statement there is nothing to commit.
  if (!locked_) return;
  try {
    flush();
    journal_.discard();  // before the lock goes: nobody may replay a finished statement
  } catch (...) {
    try {
      // A failed write is undone through the journal. If that also fails, the pending changes and
      // the lock are dropped and the journal file stays.
      rollback();
    } catch (...) {
      // The journal stays; the next open or statement undoes it.
      discard();
      release_lock();
    }
    throw;
  }
  discard();
  release_lock();
  // Re-read after unlocking, so other writers' appends are counted.
  disk_count_ = table_->record_count();
}

void XbaseTable::rollback() {
  // Pending changes are dropped first; if nothing reached the disk, no journal is open and only
  // the lock is released.
  discard();
  if (!locked_) return;
  if (journal_.is_open()) {
    // close() keeps the file so that restore() can replay it; restore() then removes it.
    journal_.close();
    try {
      RollbackJournal::restore(*table_);
    } catch (...) {
      release_lock();
      disk_count_ = table_->record_count();
      throw;
    }
  }
  release_lock();
  disk_count_ = table_->record_count();
}

void XbaseTable::release_lock() {
  table_->unlock();
  locked_ = false;
}

void XbaseTable::savepoint(int n) {
  // A negative n is treated as 0.
  marks_.resize(static_cast<std::size_t>(std::max(n, 0)));
  marks_.push_back(undo_.size());
}

void XbaseTable::rollback_to(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= marks_.size()) return;
  while (undo_.size() > marks_[n]) {
    Undo& u = undo_.back();
    switch (u.kind) {
      case Undo::kAppend:
        appended_.pop();
        break;
      case Undo::kRecord:
        // For an appended record, the saved bytes are copied back only if it still exists. For a
        // record on disk, the pending copy is restored, or erased when it had none.
        if (u.recno > disk_count_) {
          if (u.recno - disk_count_ <= appended_.size())
            std::copy(u.before->begin(), u.before->end(), appended_.at(u.recno - disk_count_ - 1));
        } else if (u.before) {
          changed_.set(u.recno, *u.before);
        } else {
          changed_.erase(u.recno);
        }
        break;
      case Undo::kMemo:
        if (u.before)
          memos_[{u.recno, u.column}] = std::move(*u.before);
        else
          memos_.erase({u.recno, u.column});
        break;
    }
    undo_.pop_back();
  }
  // Savepoint n itself is kept, so it can be rolled back to again.
  marks_.resize(static_cast<std::size_t>(n) + 1);
}

void XbaseTable::release(int n) {
  if (static_cast<std::size_t>(std::max(n, 0)) < marks_.size())
    marks_.resize(static_cast<std::size_t>(std::max(n, 0)));
  // When the last savepoint goes, the undo log is cleared and any flush held back while savepoints
  // were open can happen.
  if (marks_.empty()) {
    undo_.clear();
    flush_if_full();
  }
}

// Clears in-memory state only; the journal and the table lock are left as they are.
void XbaseTable::discard() {
  undo_.clear();
  marks_.clear();
  changed_.clear();
  appended_.clear();
  memos_.clear();
  pending_bytes_ = 0;
}

}  // namespace odbc::vtab
