/*
 * Implements the Table class: opening and creating DBF files with their memo and CDX files, the
 * record buffer, locks, appends, commits and navigation. Reads go from the file into record_
 * through load_record(), and changes go through mark_changed(), which keeps original_ so that
 * commit() can compute both old and new index keys. Each public navigation method calls commit()
 * first, so a pending change reaches the file and the index before the position moves. Exclusive
 * sessions keep count_ themselves and write the header and end mark at close. Shared sessions
 * measure the count from the file size on each call. Lock offsets depend on vfpx_, which is set
 * when a .cdx file exists.
 */
#include "xbase/table.h"

#include <algorithm>

#include "platform/local_time.h"
#include "platform/os_error.h"
#include "platform/path_lookup.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table_errors.h"
#include "xbase/table_index.h"

namespace xbase {

namespace {

// Lock positions of the runtime's default scheme, in its two variants.
constexpr std::uint64_t kVfpxBase = 0x7FFFFFFE;
// The file lock spans [0x77FFFFFF, 0x7FFFFFFE), ending just below the header lock byte. That is
// where record r is locked (base minus r) for records 1 to 0x07FFFFFF, so the file lock covers
// them but not the append lock.
constexpr std::uint64_t kVfpxFileStart = 0x7FFFFFFE - 0x07FFFFFF;
constexpr std::uint64_t kVfpxFileLength = 0x07FFFFFF;
constexpr std::uint64_t kVfpBase = 0x40000000;
// This range starts one byte past the header lock byte and ends at 0x7FFFFFFE. Record locks sit at
// the base plus the record's file offset, inside this range.
constexpr std::uint64_t kVfpFileStart = 0x40000001;
constexpr std::uint64_t kVfpFileLength = 0x3FFFFFFD;

// Appends ext only when the last path component has no dot: "data/t" gives "data/t.dbf", and
// "t.tmp" is kept. In "a.b/t" the dot lies before the slash, so the extension is added.
std::string with_extension(const std::string& path, const char* ext) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path;
}

// Swaps whatever follows the last dot of the last component, so "T.DBF" becomes "T.fpt". A name
// with no extension simply gets ext appended.
std::string replace_extension(const std::string& path, const char* ext) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

// ---- open, create, close -------------------------------------------------------------------

std::unique_ptr<Table> Table::open(const std::string& name, bool shared, bool read_only) {
  std::string path = platform::resolve_path(with_extension(name, ".dbf"));
  std::unique_ptr<Table> t(new Table());
  t->shared_ = shared;
  t->read_only_ = read_only;
  auto access = read_only ? platform::OpenAccess::kReadOnly : platform::OpenAccess::kReadWrite;
  auto share = shared ? platform::OpenShare::kShared : platform::OpenShare::kExclusive;
  int os = 0;
  t->dbf_ = open_shared_file(path, access, share, &os);
  if (!t->dbf_) throw open_error(path, os);
  t->path_ = t->dbf_->path();

  // A negative size is read as an I/O failure and reported with the current OS code.
  long long size = t->dbf_->file().size();
  if (size < 0) throw io_error(t->path_, platform::last_os_code(), false);
  std::vector<std::uint8_t> head(32);
  if (t->dbf_->file().read_at(0, head.data(), 32) != 32) {
    throw corruption_error(t->path_, "the header is incomplete");
  }
  // Bytes 8 and 9 hold the header length, little-endian: 0x08 and 0x03 give 0x0308 = 776.
  std::size_t hlen = std::size_t(head[8] | (head[9] << 8));
  // A stated length of 32 or less, or one past the end of the file, leaves only the first 32 bytes
  // for parse_dbf_header to judge.
  if (hlen > 32 && std::uint64_t(hlen) <= std::uint64_t(size)) {
    head.resize(hlen);
    if (t->dbf_->file().read_at(0, head.data(), hlen) != (long long)hlen)
      throw io_error(t->path_, 0, false);
  }
  t->header_ = parse_dbf_header(head, std::uint64_t(size), t->path_);
  // The buffer always holds exactly record_length bytes; load_record() and write_record() rely on
  // that size.
  t->record_.assign(std::size_t(t->header_.record_length), ' ');
  t->count_ = t->count_from_size();

  // The memo file opens with the same access and share mode as the table. If it fails, the
  // exception frees t, and with it the DBF handle.
  if (t->header_.has_memo_fields()) {
    std::string memo_path = platform::resolve_path(replace_extension(t->path_, ".fpt"));
    auto memo = open_shared_file(memo_path, access, share, &os);
    if (!memo) throw open_error(memo_path, os);
    t->memo_ = std::make_unique<FptFile>(std::move(memo), shared, t.get());
  }

  t->open_ = true;  // the index's key evaluators read the (phantom) record while it opens

  // The lock variant follows the structural index's presence, whether or not we can use it.
  t->cdx_path_ = platform::resolve_path(replace_extension(t->path_, ".cdx"));
  // A default FileId means no file. A .cdx that TableIndex::open returns as null still sets vfpx_
  // and index_missing_, so reads go on but require_writable() refuses changes.
  if (platform::file_id(t->cdx_path_) != platform::FileId{}) {
    t->vfpx_ = true;
    auto cdx = open_shared_file(t->cdx_path_, access, share, &os);
    if (!cdx) throw open_error(t->cdx_path_, os);
    t->index_ = TableIndex::open(*t, std::move(cdx));
    if (!t->index_) t->index_missing_ = true;
  }
  // order_ is still 0 here, so the table starts on its first visible record in record order, or at
  // end of file.
  t->go_top();
  return t;
}

// Builds an empty table: a header stamped with today's date, followed directly by the 0x1A end
// mark. A file this process still holds is refused with a sharing violation before anything is
// created.
void Table::create(const std::string& name, const std::vector<FieldSpec>& specs) {
  std::string path = platform::resolve_path(with_extension(name, ".dbf"));
  std::vector<DbfField> fields = fields_from_specs(specs);
  if (is_file_open_in_process(path)) throw open_error(path, platform::kOsSharingViolation);
  platform::LocalTime today = platform::local_now();
  std::vector<std::uint8_t> bytes = build_dbf_header(fields, today.year, today.month, today.day);
  bytes.push_back(0x1A);
  bool memo =
      std::any_of(fields.begin(), fields.end(), [](const DbfField& f) { return f.is_memo(); });

  platform::File file;
  if (int rc = file.create(path); rc != 0) throw create_error(path, rc);
  if (int rc = file.write_at(0, bytes.data(), bytes.size()); rc != 0)
    throw io_error(path, rc, true);
  if (memo) {
    std::string memo_path = platform::resolve_path(replace_extension(path, ".fpt"));
    if (is_file_open_in_process(memo_path))
      throw open_error(memo_path, platform::kOsSharingViolation);
    platform::File fpt;
    if (int rc = fpt.create(memo_path); rc != 0) throw create_error(memo_path, rc);
    FptFile::initialise(fpt);
  }
}

Table::~Table() {
  try {
    close();
  } catch (const Error&) {
    // A destructor cannot report; callers that care call close() themselves.
  }
}

// Collects the first failure of commit() and of the header finish, but releases locks and drops
// the files before rethrowing it. The table therefore ends closed even when a write fails, and a
// second close() returns at once.
void Table::close() {
  if (!open_) return;
  std::exception_ptr failure;
  try {
    commit();
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an exclusive, writable session with unfinished appends or counts owes the header, end
  // mark and truncation.
  if (!shared_ && header_dirty_ && !read_only_) {
    try {
      finish_header_exclusive();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  release_record_locks();
  if (dbf_) dbf_->unlock_all(this);
  if (memo_) memo_->shared_file().unlock_all(this);
  index_.reset();
  memo_.reset();
  dbf_.reset();
  open_ = false;
  if (failure) std::rethrow_exception(failure);
}

void Table::ensure_open() const {
  if (!open_) {
    Error e("Work area not in use");
    e.subsystem("DBFCDX", 1001).gen(kGenNoTable).file(path_);
    throw e;
  }
}

// Checks in this order: open, writable, usable index, then (unless need_keys is false) an
// evaluator for every tag.
void Table::require_writable(const char* operation, bool need_keys) {
  ensure_open();
  if (read_only_) {
    Error e("Table is read-only");
    e.subsystem("DBFCDX", 1025).gen(kGenReadOnly).file(path_).op(operation);
    throw e;
  }
  if (index_missing_) {
    throw corruption_error(cdx_path_, "the production index cannot be kept up to date")
        .op(operation);
  }
  // Refused before anything is written (a memo, a blank appended record), so that a tag can never
  // be left behind its records.
  if (index_ && need_keys) {
    int tag = index_->tag_without_evaluator();
    if (tag >= 0) {
      Error e("Index key of tag " + index_->info(tag).name +
              " cannot be evaluated: no expression compiler");
      e.subsystem("DBFCDX", 1012).gen(kGenCorruption).file(cdx_path_).op(operation);
      throw e;
    }
  }
}

void Table::require_exclusive(const char* operation) {
  require_writable(operation);
  if (shared_) {
    Error e("Exclusive required");
    e.subsystem("DBFCDX", 1023).gen(kGenShared).file(path_).op(operation);
    throw e;
  }
}

// ---- structure -------------------------------------------------------------------------------

const DbfField& Table::field(int pos) const {
  // Positions are 1-based; 0 and anything past the field count are argument errors.
  if (pos < 1 || pos > field_count()) {
    Error e("Argument error: no field at position " + std::to_string(pos));
    e.subsystem("DBFCDX", 1009).gen(kGenArg).file(path_);
    throw e;
  }
  return header_.fields[std::size_t(pos - 1)];
}

int Table::field_pos(std::string_view name) const {
  // Blanks on both ends are trimmed and ASCII letters compared without case, so " name " finds
  // NAME. The result is the 1-based position.
  std::string_view n = name;
  while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  for (int i = 0; i < field_count(); ++i) {
    const std::string& f = header_.fields[std::size_t(i)].name;
    if (f.size() == n.size() && std::equal(f.begin(), f.end(), n.begin(), [](char a, char b) {
          auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
          return up(a) == up(b);
        }))
      return i + 1;
  }
  return 0;
}

// ---- records on disk -------------------------------------------------------------------------

std::uint64_t Table::record_offset(std::uint32_t recno) const {
  // recno must be at least 1. With a header of 776 bytes and records of 100, record 3 starts at
  // 776 + 2*100 = 976.
  return std::uint64_t(header_.header_length) +
         std::uint64_t(recno - 1) * std::uint64_t(header_.record_length);
}

std::uint32_t Table::count_from_size() const {
  long long size = dbf_->file().size();
  // Integer division drops a trailing partial record and the 0x1A mark. A 1077-byte file with the
  // sizes above gives 301/100 = 3 records, and the result is capped at 0xFFFFFFFF.
  if (size < header_.header_length) return 0;
  std::uint64_t n = (std::uint64_t(size) - std::uint64_t(header_.header_length)) /
                    std::uint64_t(header_.record_length);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(n);
}

// Exclusive use answers count_, which already includes an append not yet written. Shared use
// measures the file each time, so other processes' appends count.
std::uint32_t Table::record_count() {
  ensure_open();
  if (!shared_) return count_;
  std::uint32_t n = count_from_size();
  if (new_record_ && recno_ > n) n = recno_;
  return n;
}

void Table::blank_record() {
  record_.assign(std::size_t(header_.record_length), ' ');
  for (const DbfField& f : header_.fields) {
    // These types, and memo fields 4 bytes wide, are binary and blank as zero bytes. Every other
    // field blanks as spaces.
    bool binary = f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' ||
                  f.type == '@' || f.type == '=' || f.type == '^' || f.type == '+' ||
                  f.type == '2' || f.type == '4' || f.type == '8' || f.type == '0' ||
                  (f.is_memo() && f.length == 4);
    if (binary) std::fill_n(record_.begin() + f.offset, f.length, '\0');
  }
}

void Table::load_record() {
  if (eof_) {
    blank_record();
    return;
  }
  if (pending_write_) return;  // an exclusive append not yet written: the buffer is the record
  // A short read turns into end of file instead of leaving a partly filled buffer.
  long long got = dbf_->file().read_at(record_offset(recno_), record_.data(), record_.size());
  if (got != (long long)record_.size()) {
    // The record vanished under us (another process cannot shrink a shared table; a damaged
    // file can end early): treat it as end of file rather than reading garbage.
    set_eof();
  }
}

void Table::write_record(std::uint32_t recno, const std::string& bytes) {
  if (int rc = dbf_->file().write_at(record_offset(recno), bytes.data(), bytes.size()); rc != 0)
    throw io_error(path_, rc, true);
}

// End of file is recno count+1 with a blank phantom record, which the field getters then read.
void Table::set_eof() {
  eof_ = true;
  recno_ = record_count() + 1;
  blank_record();
}

// A '*' in the first byte marks a deleted record. When deleted records are not hidden, every
// record is visible.
bool Table::visible() const {
  return !settings().deletedHidden || record_[0] != '*';
}

// ---- header ----------------------------------------------------------------------------------

std::uint32_t Table::today_stamp(int* year, int* month, int* day) const {
  platform::LocalTime today = platform::local_now();
  *year = today.year;
  *month = today.month;
  *day = today.day;
  return 0;
}

void Table::write_header(std::uint32_t count) {
  int y, m, d;
  today_stamp(&y, &m, &d);
  // stamp_dbf_header puts the count, the index flag and the date into raw. Only the first 32 bytes
  // go back to disk; the field descriptors are unchanged.
  stamp_dbf_header(header_.raw, header_, count, index_ != nullptr, y, m, d);
  if (int rc = dbf_->file().write_at(0, header_.raw.data(), 32); rc != 0)
    throw io_error(path_, rc, true);
}

// For count_ 3 with the sizes above, the end mark goes at record_offset(4) = 1076 and the file is
// cut to 1077 bytes. Anything past it is dropped.
void Table::finish_header_exclusive() {
  write_header(count_);
  std::uint64_t end = record_offset(count_ + 1);
  std::uint8_t eof_mark = 0x1A;
  if (int rc = dbf_->file().write_at(end, &eof_mark, 1); rc != 0) throw io_error(path_, rc, true);
  if (int rc = dbf_->file().truncate(end + 1); rc != 0) throw io_error(path_, rc, true);
  header_dirty_ = false;
}

// ---- locks -----------------------------------------------------------------------------------

std::uint64_t Table::lock_offset_header() const {
  return vfpx_ ? kVfpxBase : kVfpBase;
}

std::uint64_t Table::lock_offset_record(std::uint32_t recno) const {
  // With a .cdx, record 5 locks 0x7FFFFFF9. Without one, a record at file offset 976 locks
  // 0x40000000 + 976 = 0x400003D0.
  return vfpx_ ? kVfpxBase - recno : kVfpBase + record_offset(recno);
}

void Table::release_record_locks() {
  if (!dbf_) return;
  for (std::uint32_t r : locked_) dbf_->unlock(this, lock_offset_record(r), 1);
  locked_.clear();
  if (file_locked_) {
    if (vfpx_)
      dbf_->unlock(this, kVfpxFileStart, kVfpxFileLength);
    else
      dbf_->unlock(this, kVfpFileStart, kVfpFileLength);
    file_locked_ = false;
  }
}

// Exclusive use counts as holding every record's lock.
bool Table::is_locked(std::uint32_t recno) const {
  return !shared_ || file_locked_ || locked_.count(recno) > 0;
}

// The pending change is committed under the locks already held, before any of them is released. A
// record already locked stays locked without a second attempt. The reload after locking picks up
// another writer's last commit.
bool Table::lock_record() {
  ensure_open();
  commit();
  if (!shared_) return true;
  if (file_locked_) return true;
  if (eof_) return false;
  std::uint32_t target = recno_;
  // The loop runs over a copy because it erases from locked_.
  for (std::uint32_t r : std::set<std::uint32_t>(locked_))
    if (r != target) {
      dbf_->unlock(this, lock_offset_record(r), 1);
      locked_.erase(r);
    }
  if (!locked_.count(target)) {
    if (dbf_->lock(this, lock_offset_record(target), 1, platform::LockKind::kExclusive,
                   platform::LockWait::kNoWait) != 0)
      return false;
    locked_.insert(target);
  }
  load_record();
  return true;
}

bool Table::lock_record(std::uint32_t recno) {
  ensure_open();
  commit();
  if (!shared_ || file_locked_) return true;
  // The range is checked against the current count, so a shared table sees other processes'
  // appends. Only the current record is reloaded.
  if (recno < 1 || recno > record_count()) return false;
  if (!locked_.count(recno)) {
    if (dbf_->lock(this, lock_offset_record(recno), 1, platform::LockKind::kExclusive,
                   platform::LockWait::kNoWait) != 0)
      return false;
    locked_.insert(recno);
  }
  if (recno == recno_ && !eof_) load_record();
  return true;
}

bool Table::lock_file() {
  ensure_open();
  commit();
  if (!shared_) return true;
  if (file_locked_) return true;
  // Record locks are dropped before the file range is tried, so a failed attempt leaves this table
  // with no locks.
  release_record_locks();
  int rc = vfpx_ ? dbf_->lock(this, kVfpxFileStart, kVfpxFileLength, platform::LockKind::kExclusive,
                              platform::LockWait::kNoWait)
                 : dbf_->lock(this, kVfpFileStart, kVfpFileLength, platform::LockKind::kExclusive,
                              platform::LockWait::kNoWait);
  if (rc != 0) return false;
  file_locked_ = true;
  load_record();
  return true;
}

void Table::unlock() {
  ensure_open();
  commit();
  release_record_locks();
}

// ---- changes ---------------------------------------------------------------------------------

void Table::mark_changed() {
  if (eof_) {
    Error e("Write error: no current record (end of file)");
    e.subsystem("DBFCDX", 1011).gen(kGenWrite).file(path_);
    throw e;
  }
  if (!is_locked(recno_)) {
    Error e("Unlock error: the record is not locked");
    e.subsystem("DBFCDX", 1022).gen(kGenUnlocked).file(path_);
    throw e;
  }
  // original_ is taken only on the first change since the last commit, so the old index keys come
  // from the record as it was on disk.
  if (!dirty_) {
    original_ = record_;
    dirty_ = true;
  }
}

bool Table::append_blank() {
  require_writable("APPEND");
  commit();
  // Exclusive append writes nothing yet: the record waits in the buffer until commit(), and the
  // header and end mark wait until close().
  if (!shared_) {
    if (count_ == 0xFFFFFFFFu) return false;
    ++count_;
    recno_ = count_;
    eof_ = bof_ = false;
    blank_record();
    original_ = record_;
    dirty_ = true;
    new_record_ = true;
    pending_write_ = true;
    header_dirty_ = true;
    settings().networkError = false;
    return true;
  }
  // Shared: the runtime's protocol, so that two writers never take the same record number. A file
  // lock stays and covers the new record.
  if (!file_locked_) release_record_locks();
  std::uint64_t head = lock_offset_header();
  // The header byte serialises appenders and is waited for, unlike every other lock here. The
  // count is measured only while it is held.
  if (dbf_->lock(this, head, 1, platform::LockKind::kExclusive, platform::LockWait::kWait) != 0) {
    settings().networkError = true;
    return false;
  }
  std::uint32_t count = count_from_size();
  std::uint32_t target = count + 1;
  // With 10 records, record 11 is locked with no wait. If that fails, the header lock is released
  // and false is returned with the network-error flag set.
  if (count == 0xFFFFFFFFu || (!file_locked_ && dbf_->lock(this, lock_offset_record(target), 1,
                                                           platform::LockKind::kExclusive,
                                                           platform::LockWait::kNoWait) != 0)) {
    dbf_->unlock(this, head, 1);
    settings().networkError = true;
    return false;
  }
  if (!file_locked_) locked_.insert(target);
  try {
    recno_ = target;
    eof_ = bof_ = false;
    blank_record();
    // The blank record and the new count are written before the header lock is released, so the
    // next appender measures a size that already includes them.
    write_record(target, record_);
    write_header(target);
  } catch (...) {
    dbf_->unlock(this, head, 1);
    throw;
  }
  dbf_->unlock(this, head, 1);
  original_ = record_;
  dirty_ = true;  // the keys still have to reach the index
  new_record_ = true;
  settings().networkError = false;
  return true;
}

void Table::delete_record() {
  require_writable("DELETE");
  mark_changed();
  record_[0] = '*';
}

void Table::recall() {
  require_writable("RECALL");
  mark_changed();
  record_[0] = ' ';
}

void Table::commit() {
  if (!open_ || !dirty_) return;
  // Keys are computed before anything is written, so an evaluator failure leaves the files as
  // they were.
  std::vector<std::optional<std::string>> before, after;
  // The evaluators read record_, so the old keys are computed by swapping original_ in for a
  // moment; the current bytes come back even when an evaluator throws.
  if (index_) {
    after = index_->keys(*this);
    if (!new_record_) {
      std::string current = record_;
      record_ = original_;
      try {
        before = index_->keys(*this);
      } catch (...) {
        record_ = current;
        throw;
      }
      record_ = current;
    }
  }
  write_record(recno_, record_);
  pending_write_ = false;
  // A new record passes no old keys, so its keys are only added.
  if (index_) index_->update(recno_, new_record_ ? nullptr : &before, after);
  dirty_ = false;
  new_record_ = false;
}

// ---- navigation ------------------------------------------------------------------------------

void Table::position_natural(std::uint32_t recno, int direction) {
  // Steps from recno in the given direction until a visible record is found; direction 0 takes
  // recno whatever its mark. Leaving 1..count means end of file; stepping below 1 reaches 0 and
  // ends the loop.
  std::uint32_t count = record_count();
  while (recno >= 1 && recno <= count) {
    recno_ = recno;
    eof_ = false;
    load_record();
    if (eof_) return;
    if (visible()) return;
    if (direction == 0) return;
    recno = direction > 0 ? recno + 1 : recno - 1;
  }
  set_eof();
}

void Table::go_top() {
  ensure_open();
  commit();
  bof_ = false;
  if (order_ > 0) {
    // Walks the tag from its first key past hidden records; next() returns 0 after the last one.
    std::uint32_t r = index_->first(order_ - 1);
    while (r != 0) {
      recno_ = r;
      eof_ = false;
      load_record();
      if (!eof_ && visible()) return;
      r = index_->next(order_ - 1);
    }
    set_eof();
    return;
  }
  position_natural(1, +1);
}

void Table::go_bottom() {
  ensure_open();
  commit();
  bof_ = false;
  if (order_ > 0) {
    std::uint32_t r = index_->last(order_ - 1);
    while (r != 0) {
      recno_ = r;
      eof_ = false;
      load_record();
      if (!eof_ && visible()) return;
      r = index_->prev(order_ - 1);
    }
    set_eof();
    return;
  }
  // An empty table passes 0 here, which skips the loop and gives end of file.
  position_natural(record_count(), -1);
}

void Table::go_to(std::uint32_t recno) {
  ensure_open();
  commit();
  bof_ = false;
  // Unlike the other moves, go_to() lands on the record even when it is deleted and hidden.
  if (recno < 1 || recno > record_count()) {
    set_eof();
    return;
  }
  recno_ = recno;
  eof_ = false;
  load_record();
}

void Table::skip(long long count) {
  ensure_open();
  commit();
  // A zero skip only rereads the current record from disk.
  if (count == 0) {
    if (!eof_) load_record();
    return;
  }
  bof_ = false;
  bool tag = order_ > 0;
  // The tag walk continues from the current record, which is handed to sync() before stepping.
  if (tag && !eof_) index_->sync(*this, order_ - 1, recno_);
  while (count > 0) {
    // Reaching end of file ends the skip; the remaining count is dropped.
    if (eof_) return;
    if (!tag) {
      position_natural(recno_ + 1, +1);
    } else {
      std::uint32_t r = index_->next(order_ - 1);
      for (;;) {
        if (r == 0) {
          set_eof();
          break;
        }
        recno_ = r;
        eof_ = false;
        load_record();
        if (!eof_ && visible()) break;
        r = index_->next(order_ - 1);
      }
    }
    --count;
  }
  while (count < 0) {
    // From end of file, the first step back lands on the last visible record. If there is none,
    // eof and bof are both set.
    if (eof_) {
      go_bottom();
      if (eof_) {  // nothing visible: both ends at once
        bof_ = true;
        return;
      }
      ++count;
      continue;
    }
    std::uint32_t here = recno_;
    bool moved = false;
    if (!tag) {
      // Scans downward from here-1 to 1. From record 1 the loop never runs, so moved stays false.
      for (std::uint32_t r = here; r > 1;) {
        --r;
        recno_ = r;
        load_record();
        if (eof_) break;
        if (visible()) {
          moved = true;
          break;
        }
      }
    } else {
      for (std::uint32_t r = index_->prev(order_ - 1); r != 0; r = index_->prev(order_ - 1)) {
        recno_ = r;
        eof_ = false;
        load_record();
        if (!eof_ && visible()) {
          moved = true;
          break;
        }
      }
    }
    // Running off the start lands on the first visible record with bof set, and the rest of the
    // count is dropped.
    if (!moved) {
      go_top();
      bof_ = true;
      return;
    }
    ++count;
  }
}

}  // namespace xbase
