/*
 * Implements the by-name file operations with POSIX calls. Each function that takes a path turns
 * the Windows-style name into a native path with resolve_path, works on that path and maps errno
 * to the Windows-style codes, testing the parent to tell a missing file (2) from a missing folder
 * on the way (3). Copies are written under a hidden temporary name beside the target and then
 * renamed into place. The rename that never replaces tries the kernel's no-replace rename, then a
 * hard-link or test-and-rename fallback, and moves a file across file systems by copy and delete.
 * Listings translate a Windows mask, match entries by backtracking and sort by case-folded name.
 */
#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os_error.h"
#include "platform/path_lookup.h"

namespace platform {

namespace {

constexpr int kOsNotSameDevice = 17;  // a folder cannot be moved to another volume

std::string resolved(std::string_view path) {
  return resolve_path(path);
}

// The parent folder of a native path, "." for a bare name; a trailing separator is ignored.
std::string parent_of(const std::string& native) {
  // Trailing separators are dropped, but never the first character, so "/" stays the root: "/a/b/"
  // gives "/a", "/a" gives "/", "name" gives "." and "/" gives "/".
  std::size_t end = native.size();
  while (end > 1 && native[end - 1] == '/') --end;
  std::size_t slash = native.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// The last component with trailing separators ignored: "/a/b/" gives "b", "name" gives "name".
std::string base_of(const std::string& native) {
  std::size_t end = native.size();
  while (end > 1 && native[end - 1] == '/') --end;
  std::size_t slash = native.rfind('/', end - 1);
  std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
  return native.substr(begin, end - begin);
}

bool is_folder(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, so a symbolic link counts as existing even when what it points to is gone.
bool exists_no_follow(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// Windows tells a missing file (2) from a missing folder on the way to it (3).
int not_found_code(const std::string& native) {
  // The parent is tested as a folder, not for existence, so a parent that is a file also gives 3.
  return is_folder(parent_of(native)) ? kOsFileNotFound : kOsPathNotFound;
}

// errno is read before not_found_code, whose own stat calls may change it.
int errno_code(const std::string& native) {
  int e = errno;
  if (e == ENOENT || e == ENOTDIR) return not_found_code(native);
  return os_code_from_errno(e);
}

// Upper-cases ASCII letters, and bytes from 0xE0 to 0xFE except 0xF7 by subtracting 0x20; other
// bytes stay as they are. Both mask matching and listing order use it.
unsigned char fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

// The wildcard classes of the Windows matcher: `?` becomes kQm, `*` before a dot kStar, a dot
// before a wildcard or at the end kDot.
constexpr char kStar = '<';  // any characters, but never past the name's last dot
constexpr char kQm = '>';    // one character, or nothing at a dot or at the end of the name
constexpr char kDot = '"';   // a dot, or nothing at the end of the name

// Backtracking: literals compare after fold, `*` tries every split of the rest of the name with
// the end included, and the whole name must be consumed for a match.
bool match_from(std::string_view mask, std::size_t pi, std::string_view name, std::size_t ni) {
  while (pi < mask.size()) {
    char c = mask[pi];
    if (c == '*') {
      for (std::size_t k = ni; k <= name.size(); ++k)
        if (match_from(mask, pi + 1, name, k)) return true;
      return false;
    }
    if (c == kStar) {
      // The star stops at the last dot only while that dot is still ahead. For "<.xml" on
      // "a.b.xml" the tries stop at 3, where ".xml" matches; on "xml" there is no dot, so the
      // tries run to 3 and the literal dot then fails.
      std::size_t last_dot = name.rfind('.');
      std::size_t limit =
          (last_dot != std::string_view::npos && last_dot >= ni) ? last_dot : name.size();
      for (std::size_t k = ni; k <= limit; ++k)
        if (match_from(mask, pi + 1, name, k)) return true;
      return false;
    }
    if (c == kQm) {
      if (ni == name.size() || name[ni] == '.') {
        while (pi < mask.size() && mask[pi] == kQm) ++pi;
        continue;
      }
      ++pi;
      ++ni;
      continue;
    }
    if (c == kDot) {
      // At the end a dot class matches nothing, so "*." accepts "EMP0001"; on "a.b" the star stops
      // at 1, the dot matches, and "b" is left over.
      if (ni == name.size()) {
        ++pi;
        continue;
      }
      if (name[ni] != '.') return false;
      ++pi;
      ++ni;
      continue;
    }
    if (ni == name.size() || fold((unsigned char)name[ni]) != fold((unsigned char)c)) return false;
    ++pi;
    ++ni;
  }
  return ni == name.size();
}

std::string translate_mask(std::string_view mask) {
  // An empty mask and "*.*" both become a plain `*`, so "*.*" also matches names without a dot.
  if (mask.empty() || mask == "*.*") return "*";
  std::string out(mask);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Classes are decided from mask, not from out, so a replacement never changes the next
    // decision: "*.d?f" becomes "<.d>f".
    char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
    if (mask[i] == '?')
      out[i] = kQm;
    else if (mask[i] == '*' && next == '.')
      out[i] = kStar;
    else if (mask[i] == '.' && (next == '?' || next == '*' || next == '\0'))
      out[i] = kDot;
  }
  return out;
}

// Folders get only the directory bit and everything else the archive bit; a leading dot makes an
// entry hidden, and a file without the owner's write bit is read-only.
std::uint32_t attributes_of(const struct stat& st, const std::string& name) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes |= kAttrDirectory;
  else
    attributes |= kAttrArchive;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

// Copies the whole content of one open file into another.
int copy_bytes(int in, int out) {
  // copy_file_range with null offsets advances both files' offsets, at most 1 GiB per call, until
  // it returns 0 at end of file.
  bool kernel_copy = true;
  for (;;) {
    if (kernel_copy) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return kOsOk;
      if (errno == EINTR) continue;
      // These errors say the kernel copy cannot serve this pair of files, so the plain loop takes
      // over.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        kernel_copy = false;  // the plain loop goes on from the current offsets
        continue;
      }
      return last_os_code();
    }
    // 64 KiB per pass; each read is written out in full, retrying short writes and interrupts.
    char buffer[1 << 16];
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return kOsOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_code();
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return last_os_code();
      }
      done += w;
    }
  }
}

// A fresh name beside the target, hidden so that folder listings do not show it.
std::string temporary_beside(const std::string& target) {
  // The counter and the process id make each name distinct: "/data/x.dbf" gives
  // "/data/.x.dbf.~<pid>-1", then "-2".
  static unsigned counter = 0;
  std::string folder = parent_of(target);
  // For a target in the root the folder is dropped, so the name starts "/." rather than "//.".
  return (folder == "/" ? "" : folder) + "/." + base_of(target) + ".~" +
         std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Copies the source file to a new temporary file beside the target and answers its name.
int copy_to_temporary(const std::string& source, const std::string& target, std::string& temp) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno_code(source);
  struct stat st;
  if (::fstat(in, &st) != 0) {
    int code = last_os_code();
    ::close(in);
    return code;
  }
  // A folder opens read-only without error, so it is refused here with access denied.
  if (S_ISDIR(st.st_mode)) {
    int code = kOsAccessDenied;
    ::close(in);
    return code;
  }
  int out = -1;
  // O_EXCL fails on any existing name; up to 100 fresh names are tried, and any error other than
  // EEXIST stops the loop at once.
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = temporary_beside(target);
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    int code = errno_code(temp);
    ::close(in);
    return code;
  }
  int code = copy_bytes(in, out);
  if (code == kOsOk) {
    // The source's access and modification times and permission bits go onto the copy; failures of
    // these two calls are not reported.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, st.st_mode & 07777);
  }
  ::close(in);
  // A close failure counts only when the copy succeeded, so the first error is the one returned;
  // after any failure the partial temporary is removed.
  if (::close(out) != 0 && code == kOsOk) code = last_os_code();
  if (code != kOsOk) ::unlink(temp.c_str());
  return code;
}

// Renames onto a target name that must not exist. 0 or an os code; 183 when the target exists,
// 17 when it lies on another file system.
int place_no_replace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the existence test and the rename one kernel step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return kOsOk;
  if (errno == EEXIST || errno == ENOTEMPTY) return kOsAlreadyExists;
  if (errno == EXDEV) return kOsNotSameDevice;
  // These mean the no-replace flag is not offered here, not that the rename is refused.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return internal::rename_no_replace_fallback(from, to);
  return errno_code(to);
}

}  // namespace

namespace internal {

int rename_no_replace_fallback(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return not_found_code(from);
  if (S_ISREG(st.st_mode)) {
    // A hard link fails on an existing name, which makes the test and the rename one step.
    if (::link(from.c_str(), to.c_str()) == 0) {
      // Once linked, the file has both names; if the old name cannot go, the new link is removed
      // so that only the source remains.
      if (::unlink(from.c_str()) == 0) return kOsOk;
      int code = last_os_code();
      ::unlink(to.c_str());
      return code;
    }
    if (errno == EEXIST) return kOsAlreadyExists;
    // EPERM, EOPNOTSUPP and ENOSYS mean no hard links here and fall through to the test and rename
    // below.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno_code(to);
  }
  // Folders, and files where there are no hard links: test, then rename; only a racing writer
  // could slip in between.
  if (exists_no_follow(to)) return kOsAlreadyExists;
  return ::rename(from.c_str(), to.c_str()) == 0 ? kOsOk : errno_code(to);
}

}  // namespace internal

// stat follows symbolic links, so a link counts by what it points to.
bool file_exists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(resolved(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folder_exists(std::string_view path) {
  if (path.empty()) return false;
  return is_folder(resolved(path));
}

// The mode 0777 is reduced by the process umask. An existing name of any kind gives 183, a missing
// or non-folder parent 3.
int create_folder(std::string_view path) {
  if (path.empty()) return kOsPathNotFound;
  std::string native = resolved(path);
  if (::mkdir(native.c_str(), 0777) == 0) return kOsOk;
  if (errno == EEXIST) return kOsAlreadyExists;
  if (errno == ENOENT || errno == ENOTDIR) return kOsPathNotFound;
  return last_os_code();
}

int create_folders(std::string_view path) {
  if (path.empty()) return kOsPathNotFound;
  std::string native = resolved(path);
  if (is_folder(native)) return kOsOk;
  if (exists_no_follow(native)) return kOsAlreadyExists;
  std::string parent = parent_of(native);
  // The climb stops at a folder, or where parent_of returns its own argument, as for "/". For
  // "fichero/debajo/mas" it recurses to "fichero/debajo", whose parent "fichero" is a file, and
  // answers 3.
  if (parent != native && !is_folder(parent)) {
    if (exists_no_follow(parent)) return kOsPathNotFound;  // a file stands on the way
    int code = create_folders(parent);
    if (code != kOsOk) return code;
  }
  if (::mkdir(native.c_str(), 0777) == 0) return kOsOk;
  // EEXIST here means another creator got there first; that is success only if it made a folder.
  if (errno == EEXIST) return is_folder(native) ? kOsOk : kOsAlreadyExists;
  return errno_code(native);
}

int remove_tree(std::string_view path) {
  if (path.empty()) return kOsPathNotFound;
  std::string native = resolved(path);
  struct stat st;
  // lstat, so a symbolic link to a folder answers 3 and what it points to is never emptied.
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kOsPathNotFound;
  std::error_code error;
  std::filesystem::remove_all(native, error);
  return error ? os_code_from_errno(error.value()) : kOsOk;
}

int delete_file(std::string_view path) {
  if (path.empty()) return kOsPathNotFound;
  std::string native = resolved(path);
  struct stat st;
  // lstat lets a dangling symbolic link be deleted as a name of its own.
  if (::lstat(native.c_str(), &st) != 0) return not_found_code(native);
  if (S_ISDIR(st.st_mode)) return kOsAccessDenied;
  return ::unlink(native.c_str()) == 0 ? kOsOk : errno_code(native);
}

int copy_file(std::string_view source, std::string_view target, bool replace) {
  if (source.empty() || target.empty()) return kOsPathNotFound;
  std::string from = resolved(source);
  std::string to = resolved(target);
  // The checks come before anything is written, in this order: missing source, folder target (5),
  // existing target without replace (80), missing target folder (3).
  if (!exists_no_follow(from)) return not_found_code(from);
  if (is_folder(to)) return kOsAccessDenied;
  if (!replace && exists_no_follow(to)) return kOsFileExists;
  if (!is_folder(parent_of(to))) return kOsPathNotFound;
  std::string temp;
  int code = copy_to_temporary(from, to, temp);
  if (code != kOsOk) return code;
  // rename replaces the target only after the copy is complete, which is why a file copied onto
  // itself stays whole. A failed placement on either branch removes the temporary.
  if (replace) {
    if (::rename(temp.c_str(), to.c_str()) == 0) return kOsOk;
    code = errno_code(to);
  } else {
    code = place_no_replace(temp, to);
    // The no-replace rename reports 183, but copy_file reports an existing target as 80.
    if (code == kOsAlreadyExists) code = kOsFileExists;
    if (code == kOsOk) return kOsOk;
  }
  ::unlink(temp.c_str());
  return code;
}

int rename_no_replace(std::string_view source, std::string_view target) {
  if (source.empty() || target.empty()) return kOsPathNotFound;
  std::string from = resolved(source);
  std::string to = resolved(target);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return not_found_code(from);
  // Source "B.TXT" and target "b.txt" both resolve to ".../B.TXT"; the written base "b.txt"
  // differs, so the rename goes to ".../b.txt".
  if (from == to) {
    // The target is the source under another case: only the stored spelling changes.
    std::string written = base_of(native_separators(target));
    if (written == base_of(from)) return kOsOk;
    std::string folder = parent_of(from);
    to = (folder == "/" ? "" : folder) + "/" + written;
  }
  int code = place_no_replace(from, to);
  // Only a regular file crosses file systems: a copy to a temporary beside the target, a
  // no-replace placement, then deletion of the source. Anything else keeps 17.
  if (code == kOsNotSameDevice) {
    if (!S_ISREG(st.st_mode)) return kOsNotSameDevice;
    // Tested before copying so an existing target costs no copy; place_no_replace still guards the
    // final step.
    if (exists_no_follow(to)) return kOsAlreadyExists;
    std::string temp;
    code = copy_to_temporary(from, to, temp);
    if (code != kOsOk) return code;
    code = place_no_replace(temp, to);
    if (code != kOsOk) {
      ::unlink(temp.c_str());
      return code;
    }
    if (::unlink(from.c_str()) != 0) {
      // Both names would hold the file: undo the copy and report why the source stays.
      code = last_os_code();
      ::unlink(to.c_str());
      return code;
    }
    return kOsOk;
  }
  return code;
}

int file_attributes(std::string_view path, std::uint32_t& attributes) {
  // Zeroed first, so every failure leaves attributes 0.
  attributes = 0;
  if (path.empty()) return kOsPathNotFound;
  std::string native = resolved(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return errno_code(native);
  attributes = attributes_of(st, base_of(native));
  return kOsOk;
}

bool mask_matches(std::string_view mask, std::string_view name) {
  return match_from(translate_mask(mask), 0, name, 0);
}

int list_folder(std::string_view folder, std::string_view mask, std::vector<FolderEntry>& entries,
                ListOptions options) {
  // Cleared first, so a failure leaves entries empty. An empty folder name lists the current
  // folder.
  entries.clear();
  std::string native = folder.empty() ? std::string(".") : resolved(folder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? kOsPathNotFound : last_os_code();
  std::string pattern = translate_mask(mask);
  // Avoids a doubled separator for a folder written with a trailing one, such as "/".
  std::string prefix = native.back() == '/' ? native : native + "/";
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Matching comes before stat, so rejected names cost no system call.
    if (!match_from(pattern, 0, name, 0)) continue;
    std::string full = prefix + name;
    struct stat st;
    // stat first so a link reports what it points to; lstat keeps a dangling link listed; an entry
    // gone in between is skipped.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    FolderEntry item;
    item.attributes = attributes_of(st, name);
    if (item.folder() && !options.folders) continue;
    if ((item.attributes & kAttrHidden) && !options.hidden) continue;
    item.name = std::move(name);
    item.size = item.folder() ? 0 : std::uint64_t(st.st_size);
    item.modified = std::int64_t(st.st_mtim.tv_sec);
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  // In name order without regard to case, as NTFS lists a folder, so that runs are repeatable.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    // Folded bytes first, then the shorter name, then plain bytes, so names equal without regard
    // to case keep a fixed order: "A" before "a", and "a" before "AB".
    std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char x = fold((unsigned char)a.name[i]), y = fold((unsigned char)b.name[i]);
      if (x != y) return x < y;
    }
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return kOsOk;
}

int list_pattern(std::string_view pattern, std::vector<FolderEntry>& entries, ListOptions options) {
  // Either separator splits folder from mask: "C:\x\*.xml" gives folder "C:\x" and mask "*.xml".
  std::size_t slash = pattern.find_last_of("\\/");
  if (slash == std::string_view::npos) return list_folder("", pattern, entries, options);
  // The root keeps its separator: "/*.*" lists "/", not the current folder.
  std::string_view folder = pattern.substr(0, slash == 0 ? 1 : slash);
  return list_folder(folder, pattern.substr(slash + 1), entries, options);
}

std::string temp_folder() {
  const char* env = std::getenv("TMPDIR");
  // TMPDIR counts only when set and not empty.
  std::string folder = env && *env ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int temp_file(std::string_view folder, std::string_view prefix, std::string& name) {
  name.clear();
  std::string native = folder.empty() ? std::string(".") : resolved(folder);
  if (!is_folder(native)) return kOsPathNotFound;
  if (native.back() != '/') native += '/';
  // Only the first three characters of prefix are used, so "TMPX" gives "TMP".
  std::string start = native + std::string(prefix.substr(0, 3));
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // The start comes from the clock and the process id, cut to 16 bits; the loop counts upward with
  // wrap, trying each of the 65536 values once and skipping 0.
  unsigned unique = unsigned(now ^ (std::int64_t(::getpid()) << 8)) & 0xFFFF;
  for (int attempt = 0; attempt < 0x10000; ++attempt, unique = (unique + 1) & 0xFFFF) {
    if (unique == 0) continue;
    char hex[8];
    // Upper-case hexadecimal without padding, one to four digits, which eight bytes hold with the
    // terminator.
    std::snprintf(hex, sizeof hex, "%X", unique);
    std::string candidate = start + hex + ".TMP";
    // O_EXCL guarantees a new name; the file is closed empty and only its name is kept.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      name = std::move(candidate);
      return kOsOk;
    }
    if (errno != EEXIST) return last_os_code();
  }
  // Every number is taken, which answers 80.
  return kOsFileExists;
}

}  // namespace platform
