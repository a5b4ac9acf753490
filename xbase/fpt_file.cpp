/*
 * Reads and writes memo texts in a file of fixed-size blocks whose header holds, big-endian, the
 * next free block and the block size. Each memo starts a run of blocks with an 8-byte header of a
 * type word and the text length, then the text. read checks a block number against the header and
 * the file size before returning its text; write, under the memo lock when locking is on, rereads
 * the header, reuses the old run if it is long enough and otherwise appends at the next free block
 * and advances the header. A header with the signature at offset 512 also keeps a counter bumped
 * on each append.
 */
#include "xbase/fpt_file.h"

#include <cstring>
#include <vector>

#include "xbase/error.h"
#include "xbase/table_errors.h"

namespace xbase {

namespace {

// The memo lock covers one byte at this offset.
constexpr std::uint64_t kMemoLockOffset = 0;
constexpr std::uint32_t kFlexCounterOffset = 532;
constexpr std::uint32_t kHeaderSize = 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

// Holds the memo lock for one write sequence in a shared table.
class MemoLock {
 public:
  // Waits for the exclusive lock; with active false it does nothing, so callers can create it
  // unconditionally. A failed lock throws a DBFCDX 1038 lock error naming the file.
  MemoLock(SharedFile& file, const void* owner, bool active)
      : file_(file), owner_(owner), active_(active) {
    if (active_ && file_.lock(owner_, kMemoLockOffset, 1, platform::LockKind::kExclusive,
                              platform::LockWait::kWait) != 0) {
      Error e("Lock error");
      e.subsystem("DBFCDX", 1038).gen(kGenLock).file(file_.path());
      throw e;
    }
  }
  // Releases the lock on every exit from the write sequence, exceptions included; copying is
  // deleted so the release happens once.
  ~MemoLock() {
    if (active_) file_.unlock(owner_, kMemoLockOffset, 1);
  }
  MemoLock(const MemoLock&) = delete;
  MemoLock& operator=(const MemoLock&) = delete;

 private:
  SharedFile& file_;
  const void* owner_;
  bool active_;
};

}  // namespace

void FptFile::initialise(platform::File& file, std::uint32_t block_size) {
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  // The first free block is the header rounded up to whole blocks: 64-byte blocks give 16,
  // 512-byte blocks give 2.
  put_be32(&head[0], (kHeaderSize + block_size - 1) / block_size);
  put_be32(&head[4], block_size);
  std::memcpy(&head[8], "Harbour", 7);
  std::memcpy(&head[512], "FlexFile3\x03", 10);
  if (int rc = file.write_at(0, head.data(), head.size()); rc != 0)
    throw io_error(file.path(), rc, true);
  // Cutting the file back to the header drops every memo written before.
  if (int rc = file.truncate(kHeaderSize); rc != 0) throw io_error(file.path(), rc, true);
}

FptFile::FptFile(std::shared_ptr<SharedFile> file, bool locking, const void* owner)
    : file_(std::move(file)), locking_(locking), owner_(owner) {
  std::uint8_t head[8];
  long long size = file_->file().size();
  // Fewer than 512 bytes, or first 8 bytes that cannot be read, count as damage.
  if (size < 512 || file_->file().read_at(0, head, 8) != 8)
    throw damaged("the memo file header is incomplete");
  std::uint32_t bs = be32(head + 4);
  // A stored size above 65536 with nonzero low 16 bits keeps only those low bits.
  if (bs > 65536 && (bs & 0xFFFF) != 0) bs &= 0xFFFF;
  if (bs == 0) {
    std::uint8_t alt[2] = {0, 0};
    // A zero size falls back to a 16-bit little-endian value at offset 540; zero there too is
    // damage, since every block offset is a multiple of the size.
    if (file_->file().read_at(540, alt, 2) == 2) bs = std::uint32_t(alt[0] | (alt[1] << 8));
  }
  if (bs == 0) throw damaged("the memo block size is zero");
  block_size_ = bs;
}

Error FptFile::damaged(const std::string& why) const {
  return corruption_error(file_->path(), why);
}

FptFile::Head FptFile::read_head() const {
  std::uint8_t head[kHeaderSize];
  long long got = file_->file().read_at(0, head, kHeaderSize);
  if (got < 512) throw damaged("the memo file header is incomplete");
  Head h;
  h.next_free = be32(head);
  // The signature must lie wholly within what was read.
  h.flex = got >= 536 && std::memcmp(head + 512, "FlexFile3\x03", 10) == 0;
  if (h.flex)
    std::memcpy(&h.counter, head + kFlexCounterOffset, 4);  // little endian on every host we build
  return h;
}

std::string FptFile::read(std::uint64_t block) const {
  // Block 0 marks a memo with no text.
  if (block == 0) return {};
  long long size = file_->file().size();
  Head h = read_head();
  std::uint64_t offset = block * block_size_;
  // The block must be below the next free block and its 8-byte header inside the file; the length
  // it states is checked against the file next.
  if (block >= h.next_free || size < 0 || offset + 8 > std::uint64_t(size))
    throw damaged("memo block " + std::to_string(block) + " lies outside the memo file");
  std::uint8_t bh[8];
  if (file_->file().read_at(offset, bh, 8) != 8) throw io_error(path(), 0, false);
  std::uint32_t length = be32(bh + 4);
  if (offset + 8 + length > std::uint64_t(size))
    throw damaged("memo block " + std::to_string(block) + " runs past the end of the memo file");
  std::string text(length, '\0');
  if (length > 0 && file_->file().read_at(offset + 8, text.data(), length) != length)
    throw io_error(path(), 0, false);
  return text;
}

std::uint64_t FptFile::write(std::uint64_t old_block, std::string_view text) {
  // Keeps the length within its 32-bit field.
  if (text.size() > 0xFFFFFFF0u) throw damaged("memo value too long");
  MemoLock lock(*file_, owner_, locking_);
  Head h = read_head();  // never cached: another process may have written since
  const std::uint64_t bs = block_size_;
  // Blocks needed for header plus text: 100 bytes in 64-byte blocks take (100 + 8 + 63) / 64 = 2.
  std::uint64_t need = (text.size() + 8 + bs - 1) / bs;
  std::uint64_t old_blocks = 0;
  long long size = file_->file().size();
  // The old run's length is used only if its first block is allocated and inside the file and its
  // type word is 0 or 1.
  if (old_block > 0 && old_block < h.next_free && (old_block + 1) * bs <= std::uint64_t(size)) {
    std::uint8_t bh[8];
    if (file_->file().read_at(old_block * bs, bh, 8) == 8 && be32(bh) <= 1)
      old_blocks = (std::uint64_t(be32(bh + 4)) + 8 + bs - 1) / bs;
    if (old_block + old_blocks > h.next_free) old_blocks = 0;  // damaged: do not trust it
  }
  if (text.empty()) return 0;  // the old blocks are simply no longer referenced
  // The old run is rewritten in place when it has at least as many blocks as needed; otherwise the
  // text goes to the end and the old run is left unreferenced.
  std::uint64_t block = old_blocks >= need ? old_block : h.next_free;
  // Block numbers must fit the header's 4 bytes.
  if (block == h.next_free && std::uint64_t(h.next_free) + need > 0xFFFFFFFFu)
    throw damaged("the memo file is full");

  std::vector<std::uint8_t> data(8 + text.size());
  // Type word 1 and the text length, both big-endian.
  put_be32(&data[0], 1);
  put_be32(&data[4], std::uint32_t(text.size()));
  std::memcpy(data.data() + 8, text.data(), text.size());
  if (int rc = file_->file().write_at(block * bs, data.data(), data.size()); rc != 0)
    throw io_error(path(), rc, true);
  // When the data does not fill its last block, one byte is written at that block's last position
  // so the file reaches a block boundary: 108 bytes in 64-byte blocks put it 127 bytes past the
  // run's start.
  if (h.flex && data.size() % bs != 0) {
    std::uint8_t end = 0xAF;
    if (int rc = file_->file().write_at((block + need) * bs - 1, &end, 1); rc != 0)
      throw io_error(path(), rc, true);
  }
  // Only an append moves the next free block, and the header is written after the data, so a
  // failed data write leaves the header unchanged.
  if (block == h.next_free) {
    std::uint8_t head[4];
    put_be32(head, std::uint32_t(h.next_free + need));
    if (int rc = file_->file().write_at(0, head, 4); rc != 0) throw io_error(path(), rc, true);
    if (h.flex) {
      // The counter is written in host order, as read_head reads it.
      std::uint32_t counter = h.counter + 1;
      if (int rc = file_->file().write_at(kFlexCounterOffset, &counter, 4); rc != 0)
        throw io_error(path(), rc, true);
    }
  }
  return block;
}

// Reinitialises under the lock with the current block size, discarding every memo.
void FptFile::reset() {
  MemoLock lock(*file_, owner_, locking_);
  initialise(file_->file(), block_size_);
}

}  // namespace xbase
