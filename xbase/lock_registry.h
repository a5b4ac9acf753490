// One descriptor per physical file for the whole process, shared by every table that opens it, with
// the table of byte ranges each owner holds. POSIX byte-range locks belong to the process, so two
// work areas of ours never conflict at the OS and closing any descriptor would drop them all: the
// registry refuses in-process conflicts itself and keeps the descriptor open while anyone uses it.
// It decides nothing about lock positions; the table layer computes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace xbase {

class SharedFile {
 public:
  platform::File& file() { return file_; }
  const std::string& path() const { return file_.path(); }
  bool exclusive() const { return share_ == platform::OpenShare::kExclusive; }

  // One attempt (or a wait, for the waiting locks) on a byte range for `owner`. Returns 0, 32 when
  // another owner in this process or another process holds a conflicting range, or an os code.
  int lock(const void* owner, std::uint64_t offset, std::uint64_t length, platform::LockKind kind,
           platform::LockWait wait);
  // Releases exactly a range `owner` locked; the OS lock stays while another owner still holds an
  // overlapping range.
  int unlock(const void* owner, std::uint64_t offset, std::uint64_t length);
  void unlock_all(const void* owner);
  bool holds(const void* owner, std::uint64_t offset, std::uint64_t length) const;

  ~SharedFile();

 private:
  friend std::shared_ptr<SharedFile> open_shared_file(const std::string&, platform::OpenAccess,
                                                      platform::OpenShare, int*);
  struct Range {
    const void* owner;
    std::uint64_t offset;
    std::uint64_t length;
    platform::LockKind kind;
  };
  platform::File file_;
  platform::FileId id_;
  platform::OpenShare share_ = platform::OpenShare::kShared;
  std::vector<Range> held_;
};

// The process's handle on a file: the one already open when the same file is open (shared opens
// only; exclusive use conflicts with any other), else a new descriptor with the open-mode lock.
// Returns null and sets *os_code (32: in use) on failure.
std::shared_ptr<SharedFile> open_shared_file(const std::string& path, platform::OpenAccess access,
                                             platform::OpenShare share, int* os_code);

// Whether this process has the file open (through any table).
bool is_file_open_in_process(const std::string& path);

}  // namespace xbase
