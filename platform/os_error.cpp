/*
 * Translates POSIX errno values into the Windows-numbered codes declared in os_error.h.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace platform {

// Several errno values share one code, so the mapping cannot be reversed.
int os_code_from_errno(int e) {
  switch (e) {
    case 0:
      return kOsOk;
    case ENOENT:
      return kOsFileNotFound;
    case ENOTDIR:
      return kOsPathNotFound;
    case EMFILE:
    case ENFILE:
      return kOsTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kOsAccessDenied;
    case ENOMEM:
      return kOsNotEnoughMemory;
    case EROFS:
      return kOsWriteProtect;
    // A resource that is busy or would block is reported as a sharing violation.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return kOsSharingViolation;
    case EDEADLK:
      return kOsLockViolation;
    case EEXIST:
      return kOsAlreadyExists;
    case EINVAL:
      return kOsInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return kOsDiskFull;
    case ENAMETOOLONG:
      return kOsInvalidName;
    case ENOTEMPTY:
      return kOsDirNotEmpty;
    default:
      // Every errno without a case above, including unknown ones, lands here.
      return 31;  // ERROR_GEN_FAILURE
  }
}

int last_os_code() {
  return os_code_from_errno(errno);
}

}  // namespace platform
