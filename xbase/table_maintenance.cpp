// Whole-table operations of Table: pack, zap and append-from. Records are streamed in blocks, so
// memory stays bounded whatever the table's size.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "platform/os_error.h"
#include "xbase/dbf_number.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_errors.h"
#include "xbase/table_index.h"

namespace xbase {

namespace {

// Sets the read buffer for streaming. pack and append_from take max(1, 1 MiB / record length)
// records at a time, for example 24385 records of 43 bytes, and at least one record however long
// it is.
constexpr std::size_t kStreamBytes = 1 << 20;

}  // namespace

// Reads up to count whole records, starting at first, into out and returns how many arrived.
// Pending changes are committed first so that the bytes match the current values. A first outside
// 1..record_count() empties out and returns 0. count is clipped to the records left: with 10
// records, first 8 and count 5, it reads 3.
std::uint32_t Table::read_records(std::uint32_t first, std::uint32_t count, std::string& out) {
  ensure_open();
  commit();
  const std::uint32_t total = record_count();
  if (first < 1 || first > total) {
    out.clear();
    return 0;
  }
  count = std::min(count, total - first + 1);
  out.resize(std::size_t(count) * std::size_t(header_.record_length));
  long long got = dbf_->file().read_at(record_offset(first), out.data(), out.size());
  if (got < 0) throw io_error(path_, 0, false);
  // After a short read at the end of the file, only the whole records that arrived are kept.
  count = std::uint32_t(std::uint64_t(got) / std::uint64_t(header_.record_length));
  out.resize(std::size_t(count) * std::size_t(header_.record_length));
  return count;
}

// Overwrites existing records from first with raw bytes. It refuses while an index is open, since
// the keys would not follow the new bytes. It also refuses in a shared table without the file
// lock, with a partial record, or when the run passes the last record: with 10 records, two
// records at first 9 end at 10 and pass, but at first 10 they do not.
void Table::write_records(std::uint32_t first, std::string_view bytes) {
  require_writable("PUT");
  commit();
  const std::size_t rl = std::size_t(header_.record_length);
  if (index_ || (shared_ && !file_locked_) || bytes.size() % rl != 0 || first < 1 ||
      std::uint64_t(first) + bytes.size() / rl - 1 > record_count()) {
    Error e("Unlock error: bulk writes need the file lock, no index and existing records");
    e.subsystem("DBFCDX", 1022).gen(kGenUnlocked).file(path_);
    throw e;
  }
  if (int rc = dbf_->file().write_at(record_offset(first), bytes.data(), bytes.size()); rc != 0)
    throw io_error(path_, rc, true);
  // When the write covered the current record, it is reloaded so that its buffer matches the file.
  if (!eof_ && recno_ >= first && recno_ < first + bytes.size() / rl) load_record();
}

// Appends raw whole records after the last one and writes the header at once. It follows the same
// index and lock rules as write_records.
void Table::append_records(std::string_view bytes) {
  require_writable("APPEND");
  commit();
  const std::size_t rl = std::size_t(header_.record_length);
  if (index_ || (shared_ && !file_locked_) || bytes.size() % rl != 0) {
    Error e("Unlock error: bulk appends need the file lock and no index");
    e.subsystem("DBFCDX", 1022).gen(kGenUnlocked).file(path_);
    throw e;
  }
  if (bytes.empty()) return;
  const std::uint32_t count = record_count();
  const std::uint64_t added = bytes.size() / rl;
  // count is 32-bit, but added is 64-bit, so the sum cannot wrap before it is compared.
  if (count + added > 0xFFFFFFFFu) {
    Error e("Write error: too many records");
    e.subsystem("DBFCDX", 1011).gen(kGenWrite).file(path_);
    throw e;
  }
  std::string data(bytes);
  // The end-of-file mark goes out in the same write, right after the new records.
  data += char(0x1A);
  if (int rc = dbf_->file().write_at(record_offset(count + 1), data.data(), data.size()); rc != 0)
    throw io_error(path_, rc, true);
  count_ = count + std::uint32_t(added);
  write_header(count_);
  // The header has just been written, so no later header write is owed.
  header_dirty_ = false;
}

// Drops every record after count, taking their index keys out first. A count at or past the
// current total does nothing.
void Table::truncate_appended(std::uint32_t count) {
  require_writable("ZAP");
  commit();
  if (shared_ && !file_locked_) {
    Error e("Unlock error: the table is not locked");
    e.subsystem("DBFCDX", 1022).gen(kGenUnlocked).file(path_);
    throw e;
  }
  const std::uint32_t current = record_count();
  if (count >= current) return;
  if (index_) {
    // Each dropped record is loaded so that the index can compute its keys. update then receives
    // those keys as the old ones and an empty optional for each new one.
    for (std::uint32_t r = count + 1; r <= current; ++r) {
      recno_ = r;
      eof_ = false;
      load_record();
      if (eof_) break;
      auto keys = index_->keys(*this);
      index_->update(r, &keys, std::vector<std::optional<std::string>>(keys.size()));
    }
  }
  count_ = count;
  write_header(count);
  // The file ends right after a 0x1A placed where record count + 1 would begin.
  std::uint64_t end = record_offset(count + 1);
  std::uint8_t eof_mark = 0x1A;
  if (int rc = dbf_->file().write_at(end, &eof_mark, 1); rc != 0) throw io_error(path_, rc, true);
  if (int rc = dbf_->file().truncate(end + 1); rc != 0) throw io_error(path_, rc, true);
  header_dirty_ = false;
  // The index loop above moved recno_, so the position is reset to end of file.
  set_eof();
}

// Removes records whose first byte is '*' and moves the live ones down in order. When there is a
// memo file, their memos are rewritten compactly into it. Needs exclusive use.
void Table::pack() {
  require_exclusive("PACK");
  commit();
  const std::uint64_t rl = std::uint64_t(header_.record_length);
  const std::uint32_t total = count_;
  std::size_t per_block = std::max<std::size_t>(1, kStreamBytes / rl);
  std::string block(per_block * rl, '\0');

  // Live memos move to a fresh memo file built beside the table, then copied over the original.
  std::unique_ptr<FptFile> fresh;
  std::shared_ptr<SharedFile> fresh_file;
  std::string fresh_path;
  // The fresh memo file gets the original's block size, so the pointers computed in pass 2 count
  // in the same units.
  if (memo_) {
    fresh_path = memo_->path() + ".pack";
    platform::File created;
    if (int rc = created.create(fresh_path); rc != 0) throw io_error(fresh_path, rc, true);
    FptFile::initialise(created, memo_->block_size());
    created.close();
    int os = 0;
    fresh_file = open_shared_file(fresh_path, platform::OpenAccess::kReadWrite,
                                  platform::OpenShare::kExclusive, &os);
    if (!fresh_file) throw io_error(fresh_path, os, true);
    fresh = std::make_unique<FptFile>(fresh_file, false, this);
  }

  // Pass 1 copies every live memo into the fresh file, in record order, so that a damaged memo
  // stops the pack before the table is touched.
  auto for_each_live = [&](const std::function<void(std::uint32_t)>& visit) {
    for (std::uint32_t first = 1; first <= total;) {
      std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(per_block, total - first + 1));
      long long want = (long long)(n * rl);
      if (dbf_->file().read_at(record_offset(first), block.data(), std::size_t(want)) != want)
        throw io_error(path_, platform::last_os_code(), false);
      for (std::uint32_t i = 0; i < n; ++i) {
        const char* rec = block.data() + i * rl;
        // A record starting with '*' is deleted and is skipped.
        if (rec[0] == '*') continue;
        // record_ and recno_ are set so that memo_block and the visitor see the record being
        // streamed.
        record_.assign(rec, rl);
        recno_ = first + i;
        visit(first + i);
      }
      first += n;
    }
  };
  if (fresh) {
    try {
      for_each_live([&](std::uint32_t) {
        for (const DbfField& f : header_.fields)
          if (f.is_memo())
            if (std::uint64_t old = memo_block(f)) fresh->write(0, memo_->read(old));
      });
    } catch (...) {
      // On failure the fresh file is closed and removed, leaving the table and the original memo
      // file unwritten.
      fresh.reset();
      fresh_file.reset();
      platform::remove_file(fresh_path);
      throw;
    }
  }
  // Pass 2 moves the live records down; the new memo pointers follow the fresh file's order.
  std::uint64_t next_memo =
      (1024 + (memo_ ? memo_->block_size() : 1) - 1) / (memo_ ? memo_->block_size() : 1);
  std::uint32_t kept = 0;
  // next_memo starts at the first block after the 1024-byte memo header, which is 16 for 64-byte
  // blocks. Each memo then takes ceil((length + 8) / block size) blocks, where length is the
  // big-endian value in bytes 4 to 7 of its 8-byte header; 10 bytes of text take one 64-byte
  // block. These pointers match pass 1 only because both passes visit the same memos in the same
  // order.
  for_each_live([&](std::uint32_t) {
    ++kept;
    if (fresh) {
      for (const DbfField& f : header_.fields)
        if (f.is_memo() && memo_block(f) != 0) {
          set_memo_block(f, next_memo);
          std::uint8_t bh[8];
          if (fresh_file->file().read_at(next_memo * memo_->block_size(), bh, 8) != 8)
            throw io_error(fresh_path, platform::last_os_code(), false);
          std::uint64_t length = (std::uint64_t(bh[4]) << 24) | (std::uint64_t(bh[5]) << 16) |
                                 (std::uint64_t(bh[6]) << 8) | std::uint64_t(bh[7]);
          next_memo += (length + 8 + memo_->block_size() - 1) / memo_->block_size();
        }
    }
    // Record kept is never past the record being visited, and each block is read before any of its
    // records are written down, so no unread record is overwritten.
    write_record(kept, record_);
  });
  if (fresh) {
    // The FptFile over the fresh file is released before its bytes are read back through the raw
    // file.
    fresh.reset();
    // Copy the fresh memo file over the original, which keeps its name, locks and descriptor.
    long long size = fresh_file->file().size();
    for (long long at = 0; at < size; at += (long long)block.size()) {
      long long got = fresh_file->file().read_at(std::uint64_t(at), block.data(), block.size());
      if (got < 0) throw io_error(fresh_path, platform::last_os_code(), false);
      if (int rc = memo_->shared_file().file().write_at(std::uint64_t(at), block.data(),
                                                        std::size_t(got));
          rc != 0)
        throw io_error(memo_->path(), rc, true);
    }
    // Truncating removes whatever the original held beyond the compacted size.
    memo_->shared_file().file().truncate(std::uint64_t(size));
    fresh_file.reset();
    platform::remove_file(fresh_path);
  }
  count_ = kept;
  finish_header_exclusive();
  // The index is rebuilt from the packed records rather than adjusted.
  if (index_) index_->rebuild(*this);
  go_top();
}

// Empties the table, dropping any unsaved edit of the current record, and resets the memo file and
// the index. Needs exclusive use.
void Table::zap() {
  require_exclusive("ZAP");
  commit();
  dirty_ = new_record_ = pending_write_ = false;
  count_ = 0;
  finish_header_exclusive();
  if (memo_) memo_->reset();
  if (index_) index_->zap();
  go_top();
}

// Appends the visible records of another table in order, copying fields whose names match. Target
// fields with no counterpart stay blank. A condition that returns false ends the run rather than
// skipping that record. Returns the number of records appended.
std::uint64_t Table::append_from(const std::string& source_path,
                                 const std::function<bool(Table&)>& condition) {
  require_writable("APPEND FROM");
  commit();
  // The source is opened shared and read-only.
  std::unique_ptr<Table> source = Table::open(source_path, true, true);

  struct Pair {
    int from;
    int to;
  };
  std::vector<Pair> pairs;
  for (int to = 1; to <= field_count(); ++to) {
    int from = source->field_pos(field_name(to));
    if (from == 0) continue;
    char a = source->field_type(from), b = field_type(to);
    bool text_a = a == 'C' || a == 'M', text_b = b == 'C' || b == 'M';
    bool num_a = a == 'N' || a == 'F', num_b = b == 'N' || b == 'F';
    // Text and memo pair freely, as do N and F. Any other pair must have the same type, or the
    // whole call fails before anything is appended.
    if (!(text_a && text_b) && !(num_a && num_b) && a != b) {
      Error e("Data type error: field " + field_name(to) + " has another type in " +
              source->path());
      e.subsystem("DBFCDX", 1020).gen(kGenDataType).file(path_).arg(field_name(to));
      throw e;
    }
    pairs.push_back({from, to});
  }

  std::uint64_t appended = 0;
  std::string built;
  // The source is read in blocks of records rather than one read per record; the condition still
  // sees the source positioned on each record it is asked about.
  const std::uint64_t srl = std::uint64_t(source->record_length());
  const std::uint32_t total = source->record_count();
  const std::size_t per_block = std::max<std::size_t>(1, kStreamBytes / srl);
  std::string block(per_block * srl, '\0');
  std::uint32_t in_block = 0, block_first = 1, next = 1;
  for (;;) {
    // A new block is read once next passes the records held. The first pass reads at once because
    // in_block starts at 0. A read that yields no whole record ends the loop.
    if (next >= block_first + in_block) {
      if (next > total) break;
      block_first = next;
      std::uint64_t want = std::min<std::uint64_t>(per_block, total - next + 1) * srl;
      long long got = source->dbf_->file().read_at(source->record_offset(next), block.data(),
                                                   std::size_t(want));
      if (got < 0) throw io_error(source->path(), platform::last_os_code(), false);
      in_block = std::uint32_t(std::uint64_t(got) / srl);
      if (in_block == 0) break;
    }
    source->record_.assign(block.data() + (next - block_first) * srl, srl);
    source->recno_ = next++;
    source->eof_ = false;
    // Records that visible() rejects, such as deleted ones while those are hidden, are skipped
    // without consulting the condition.
    if (!source->visible()) continue;
    if (condition && !condition(*source)) break;
    // Build the whole record first: a value that does not fit stops the run before the record
    // is appended.
    blank_record();
    std::vector<std::pair<const DbfField*, std::string>> memos;
    for (const Pair& p : pairs) {
      const DbfField& f = field(p.to);
      char* out = record_.data() + f.offset;
      switch (f.type) {
        case 'C': {
          std::string text = source->get_text(p.from);
          // Text longer than the target field is cut to its width.
          std::size_t n = std::min(text.size(), std::size_t(f.length));
          std::memcpy(out, text.data(), n);
          break;
        }
        case 'M': {
          std::string text = source->get_text(p.from);
          // Memo texts wait until after append_blank, where each is written and its pointer set in
          // the appended record.
          if (!text.empty()) memos.emplace_back(&f, std::move(text));
          break;
        }
        case 'N':
        case 'F': {
          auto text = format_number(source->get_number(p.from), f.length, f.decimals);
          // A number too wide for the target, such as 12 in N(1,0), throws before this record is
          // appended. Records appended earlier stay.
          if (!text) {
            Error e("Data width error: field " + f.name + " of record " +
                    std::to_string(source->recno()) + " of " + source->path());
            e.subsystem("DBFCDX", 1021).gen(kGenDataWidth).file(path_).arg(f.name);
            throw e;
          }
          std::memcpy(out, text->data(), text->size());
          break;
        }
        case 'D': {
          std::string text = dtos(source->get_date(p.from));
          // A date is copied only when the target field is 8 wide.
          if (f.length == 8) std::memcpy(out, text.data(), 8);
          break;
        }
        case 'L':
          *out = source->get_logical(p.from) ? 'T' : 'F';
          break;
        default: {
          std::string_view raw = source->get_raw(p.from);
          // Other types copy raw bytes only when the widths agree.
          if (raw.size() == std::size_t(f.length)) std::memcpy(out, raw.data(), raw.size());
          break;
        }
      }
    }
    // built keeps the assembled bytes across append_blank, and they are put back into the appended
    // record.
    built = record_;
    if (!append_blank()) {
      Error e("Append lock error");
      e.subsystem("DBFCDX", 1024).gen(kGenAppendLock).file(path_);
      throw e;
    }
    record_ = built;
    for (auto& [f, text] : memos) set_memo_block(*f, memo_->write(0, text));
    // Each record is committed on its own before the next source record is read.
    commit();
    ++appended;
  }
  source->close();
  // A shared table is unlocked at the end, releasing what the appends held.
  if (shared_) unlock();
  return appended;
}

}  // namespace xbase
