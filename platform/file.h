// A file handle for the table layer: positioned reads and writes, size and truncation, the
// open-mode lock (shared or exclusive use of the whole file) and byte-range locks. Failures are
// answered with the Windows-style code of platform/os_error.h, never thrown: the caller decides
// what a failure means. It does not share descriptors between handles; callers that need one
// descriptor per file (byte-range locks belong to the process on POSIX) keep that registry
// themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class OpenAccess { kReadOnly, kReadWrite };
enum class OpenShare { kShared, kExclusive };
enum class LockKind { kShared, kExclusive };
enum class LockWait { kNoWait, kWait };

// Identity of a physical file (same file under two names or two handles).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file (the path is looked up case-insensitively) and takes the open-mode lock;
  // fails with 32 when another holder's mode conflicts. Returns 0 or an os code.
  int open(const std::string& path, OpenAccess access, OpenShare share);
  // Creates (or truncates) a file for read-write use, exclusive; the exclusive lock is taken before
  // truncating, so a file another process has open is never cut. Returns 0 or an os code.
  int create(const std::string& path);
  void close();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  bool writable() const { return writable_; }

  // Reads up to size bytes at offset; returns the count read (short at end of file) or -1.
  long long read_at(std::uint64_t offset, void* data, std::size_t size) const;
  // Writes all bytes at offset; returns 0 or an os code.
  int write_at(std::uint64_t offset, const void* data, std::size_t size);
  // Current size in bytes, or -1.
  long long size() const;
  int truncate(std::uint64_t size);
  int sync();
  FileId id() const;

  // Byte-range locks. Returns 0, 32 when the range is held by another process (no-wait), or an os
  // code. A read-only handle always takes a shared lock, as the runtime does.
  int lock(std::uint64_t offset, std::uint64_t length, LockKind kind, LockWait wait);
  int unlock(std::uint64_t offset, std::uint64_t length);

 private:
  int fd_ = -1;
  bool writable_ = false;
  std::string path_;
};

}  // namespace platform

namespace platform {

// Identity of the file a path names (looked up like File::open), or {} when there is none. Lets a
// caller find a file it already has open without opening a second descriptor, whose close would
// drop the process's byte-range locks on it.
FileId file_id(const std::string& path);

// Removes a file; returns 0 or an os code.
int remove_file(const std::string& path);

}  // namespace platform
