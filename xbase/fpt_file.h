// The FPT memo file beside a table: reading memo values by block number and writing them with the
// allocation the runtime tolerates (a value that fits its old blocks is rewritten in place,
// anything else goes to the next free block; freed space is left for PACK). It never maintains the
// FLEX free list, only leaves it as it is, so the runtime's own allocator keeps working on our
// files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/error.h"
#include "xbase/lock_registry.h"

namespace xbase {

class FptFile {
 public:
  static constexpr std::uint32_t kDefaultBlockSize = 64;

  // Writes the header of an empty FLEX memo file into an open, empty, writable file.
  static void initialise(platform::File& file, std::uint32_t block_size = kDefaultBlockSize);

  // Takes an open memo file; `locking` is true when other processes may use it (shared tables),
  // so every write runs under the memo lock. Validates the header (xbase::Error when damaged).
  FptFile(std::shared_ptr<SharedFile> file, bool locking, const void* owner);

  std::uint32_t block_size() const { return block_size_; }
  const std::string& path() const { return file_->path(); }
  SharedFile& shared_file() { return *file_; }

  // The value stored at `block` (0: the empty string). Throws xbase::Error when the block lies
  // outside the file or its length runs past the end.
  std::string read(std::uint64_t block) const;

  // Stores `text` for a field that pointed at `old_block` (0: none) and returns the new block
  // number, 0 for the empty string (nothing is stored then).
  std::uint64_t write(std::uint64_t old_block, std::string_view text);

  // Back to an empty file (ZAP).
  void reset();

 private:
  struct Head {
    std::uint32_t next_free = 0;
    bool flex = false;
    std::uint32_t counter = 0;
  };
  Head read_head() const;
  Error damaged(const std::string& why) const;

  std::shared_ptr<SharedFile> file_;
  bool locking_;
  const void* owner_;
  std::uint32_t block_size_ = kDefaultBlockSize;
};

}  // namespace xbase
