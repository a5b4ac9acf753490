// Operating-system error codes as the system reports them: the Windows numbers (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 32 sharing violation, ...), so that
// messages and quiet-failure rules behave the same on every platform.
#pragma once

namespace platform {

enum OsCode : int {
  kOsOk = 0,
  kOsFileNotFound = 2,
  kOsPathNotFound = 3,
  kOsTooManyOpenFiles = 4,
  kOsAccessDenied = 5,
  kOsNotEnoughMemory = 8,
  kOsWriteProtect = 19,
  kOsSharingViolation = 32,
  kOsLockViolation = 33,
  kOsHandleEof = 38,
  kOsBadNetPath = 53,
  kOsBadNetName = 67,
  kOsFileExists = 80,
  kOsInvalidParameter = 87,
  kOsDiskFull = 112,
  kOsInvalidName = 123,
  kOsDirNotEmpty = 145,
  kOsAlreadyExists = 183,
};

// Maps an errno value to the code above (unknown values map to 5, access denied, only when they are
// permission-like; otherwise to 31, general failure).
int os_code_from_errno(int errno_value);

// The mapped code of the current errno.
int last_os_code();

}  // namespace platform
