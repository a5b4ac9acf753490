#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/path_lookup.h"

namespace platform {

File::~File() {
  close();
}

File::File(File&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

int File::open(const std::string& path, OpenAccess access, OpenShare share) {
  close();
  std::string native = resolve_path(path);
  int flags = (access == OpenAccess::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = ::open(native.c_str(), flags);
  if (fd < 0) return last_os_code();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kOsAccessDenied;
  }
  // Exclusive and shared use are emulated with flock(), as the runtime does on Linux.
  if (flock(fd, (share == OpenShare::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int code = errno == EWOULDBLOCK ? kOsSharingViolation : last_os_code();
    ::close(fd);
    return code;
  }
  fd_ = fd;
  writable_ = access == OpenAccess::kReadWrite;
  path_ = native;
  return kOsOk;
}

int File::create(const std::string& path) {
  close();
  std::string native = resolve_path(path);
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_code();
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno == EWOULDBLOCK ? kOsSharingViolation : last_os_code();
    ::close(fd);
    return code;
  }
  if (ftruncate(fd, 0) != 0) {
    int code = last_os_code();
    ::close(fd);
    return code;
  }
  fd_ = fd;
  writable_ = true;
  path_ = native;
  return kOsOk;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock and this descriptor's record locks
  fd_ = -1;
  writable_ = false;
}

long long File::read_at(std::uint64_t offset, void* data, std::size_t size) const {
  std::size_t done = 0;
  auto* out = static_cast<char*>(data);
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  return (long long)done;
}

int File::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  std::size_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < size) {
    ssize_t n = ::pwrite(fd_, in + done, size - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_code();
    }
    done += std::size_t(n);
  }
  return kOsOk;
}

long long File::size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return (long long)st.st_size;
}

int File::truncate(std::uint64_t size) {
  return ftruncate(fd_, off_t(size)) == 0 ? kOsOk : last_os_code();
}

int File::sync() {
  return fdatasync(fd_) == 0 ? kOsOk : last_os_code();
}

FileId File::id() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return {};
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

int File::lock(std::uint64_t offset, std::uint64_t length, LockKind kind, LockWait wait) {
  struct flock fl {};
  fl.l_type = (kind == LockKind::kExclusive && writable_) ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  // Locks of the open file description rather than of the process: they still conflict with the
  // runtime's record locks, but closing another descriptor of the same file (one opened by a second
  // copy of the table layer loaded in this process, such as the ODBC driver's) no longer drops
  // them, and the two copies' locks conflict with each other as two processes' would.
  for (;;) {
    if (fcntl(fd_, wait == LockWait::kWait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return kOsOk;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kOsSharingViolation;
    return last_os_code();
  }
}

int File::unlock(std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  return fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? kOsOk : last_os_code();
}

}  // namespace platform

namespace platform {

FileId file_id(const std::string& path) {
  struct stat st;
  if (::stat(resolve_path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

int remove_file(const std::string& path) {
  return ::unlink(resolve_path(path).c_str()) == 0 ? kOsOk : last_os_code();
}

}  // namespace platform
