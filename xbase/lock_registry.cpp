/*
 * Gives the process one SharedFile per device and inode through a map of weak pointers, so a
 * second open of a file that is still open returns the same handle, and tracks each owner's byte
 * ranges on that handle. Conflicts between owners are refused in lock before the OS is asked.
 * After the OS drops a range, unlock takes back the locks other owners still hold.
 */
#include "xbase/lock_registry.h"

#include <algorithm>
#include <map>

#include "platform/os_error.h"

namespace xbase {

namespace {

struct IdLess {
  bool operator()(const platform::FileId& a, const platform::FileId& b) const {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  }
};

// Weak pointers keep entries from holding files open; an expired entry stays until the destructor
// erases it or a new open replaces it.
std::map<platform::FileId, std::weak_ptr<SharedFile>, IdLess>& registry() {
  static std::map<platform::FileId, std::weak_ptr<SharedFile>, IdLess> files;
  return files;
}

// Ranges are half-open: offset 10 length 5 and offset 15 length 1 only touch, so they do not
// overlap.
bool overlaps(std::uint64_t a, std::uint64_t alen, std::uint64_t b, std::uint64_t blen) {
  return a < b + blen && b < a + alen;
}

}  // namespace

// Erases only an expired entry, so a live handle registered under the same id is kept.
SharedFile::~SharedFile() {
  auto& files = registry();
  auto it = files.find(id_);
  if (it != files.end() && it->second.expired()) files.erase(it);
}

int SharedFile::lock(const void* owner, std::uint64_t offset, std::uint64_t length,
                     platform::LockKind kind, platform::LockWait wait) {
  // The OS sees one process and would grant these, so conflicts between owners are refused here,
  // at once even for a waiting lock. Shared against shared never conflicts, and the owner's own
  // ranges are skipped.
  for (const Range& r : held_) {
    if (r.owner == owner || !overlaps(r.offset, r.length, offset, length)) continue;
    if (kind == platform::LockKind::kExclusive || r.kind == platform::LockKind::kExclusive)
      return platform::kOsSharingViolation;  // waiting would wait for ourselves
  }
  bool covered = false;  // a range some owner already holds at the OS with at least this strength
  for (const Range& r : held_)
    if (r.offset <= offset && r.offset + r.length >= offset + length &&
        (r.kind == platform::LockKind::kExclusive || kind == platform::LockKind::kShared))
      covered = true;
  // No OS call when a range held by any owner contains the request at equal or greater strength:
  // exclusive 0..100 covers shared 10..20. A request the OS refuses is not recorded.
  if (!covered) {
    int rc = file_.lock(offset, length, kind, wait);
    if (rc != 0) return rc;
  }
  held_.push_back({owner, offset, length, kind});
  return 0;
}

int SharedFile::unlock(const void* owner, std::uint64_t offset, std::uint64_t length) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Range& r) {
    return r.owner == owner && r.offset == offset && r.length == length;
  });
  // A range the owner never locked with this exact offset and length is ignored, and the call
  // reports success.
  if (it == held_.end()) return 0;
  held_.erase(it);
  // The OS releases the whole range; each other overlapping range is then taken again in full,
  // without waiting and without checking the result.
  int rc = file_.unlock(offset, length);
  // The OS released the whole range for the process: take back what other holders still need.
  for (const Range& r : held_)
    if (overlaps(r.offset, r.length, offset, length))
      file_.lock(r.offset, r.length, r.kind, platform::LockWait::kNoWait);
  return rc;
}

void SharedFile::unlock_all(const void* owner) {
  // Copied first because unlock erases from held_.
  std::vector<Range> mine;
  for (const Range& r : held_)
    if (r.owner == owner) mine.push_back(r);
  for (const Range& r : mine) unlock(owner, r.offset, r.length);
}

// Only a single range of the owner that contains the whole query counts, not adjacent ranges
// together.
bool SharedFile::holds(const void* owner, std::uint64_t offset, std::uint64_t length) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Range& r) {
    return r.owner == owner && r.offset <= offset && r.offset + r.length >= offset + length;
  });
}

std::shared_ptr<SharedFile> open_shared_file(const std::string& path, platform::OpenAccess access,
                                             platform::OpenShare share, int* os_code) {
  *os_code = 0;
  auto& files = registry();
  platform::FileId id = platform::file_id(path);
  if (id == platform::FileId{}) {
    *os_code = platform::kOsFileNotFound;
    return nullptr;
  }
  if (auto it = files.find(id); it != files.end()) {
    if (auto existing = it->second.lock()) {
      if (existing->exclusive() || share == platform::OpenShare::kExclusive) {
        *os_code = platform::kOsSharingViolation;
        return nullptr;
      }
      if (access == platform::OpenAccess::kReadWrite && !existing->file_.writable()) {
        // Upgrading needs a new descriptor; closing the old one is harmless only while no
        // byte-range lock is held through it.
        if (!existing->held_.empty()) {
          *os_code = platform::kOsSharingViolation;
          return nullptr;
        }
        // The read-write descriptor replaces the old one by move; share_ and the registry entry
        // are left unchanged.
        platform::File upgraded;
        if (int rc = upgraded.open(path, access, share); rc != 0) {
          *os_code = rc;
          return nullptr;
        }
        existing->file_ = std::move(upgraded);
      }
      return existing;
    }
  }
  auto shared = std::make_shared<SharedFile>();
  if (int rc = shared->file_.open(path, access, share); rc != 0) {
    *os_code = rc;
    return nullptr;
  }
  shared->id_ = shared->file_.id();
  shared->share_ = share;
  files[shared->id_] = shared;
  return shared;
}

bool is_file_open_in_process(const std::string& path) {
  platform::FileId id = platform::file_id(path);
  if (id == platform::FileId{}) return false;
  auto it = registry().find(id);
  return it != registry().end() && !it->second.expired();
}

}  // namespace xbase
