/*
 * Builds the table layer's file errors. Each builder fills an Error with its DBFCDX and generic
 * codes, the OS code where there is one, the file path and the given raise site.
 */
#include "xbase/table_errors.h"

#include "platform/os_error.h"

namespace xbase {

Error open_error(const std::string& path, int os, RaiseSite where) {
  Error e(os == platform::kOsSharingViolation ? "Open error: the file is in use" : "Open error",
          where);
  // Of these four builders, only open failures are marked defaultable and retryable.
  e.subsystem("DBFCDX", 1001).gen(kGenOpen).os(os).file(path).defaultable().retryable();
  return e;
}

Error create_error(const std::string& path, int os, RaiseSite where) {
  Error e("Create error", where);
  e.subsystem("DBFCDX", 1004).gen(kGenCreate).os(os).file(path);
  return e;
}

Error io_error(const std::string& path, int os, bool writing, RaiseSite where) {
  Error e(writing ? "Write error" : "Read error", where);
  e.subsystem("DBFCDX", writing ? 1011 : 1010)
      .gen(writing ? kGenWrite : kGenRead)
      .os(os)
      .file(path);
  return e;
}

Error corruption_error(const std::string& path, const std::string& why, RaiseSite where) {
  Error e("Corruption detected: " + why, where);
  e.subsystem("DBFCDX", 1012).gen(kGenCorruption).file(path);
  return e;
}

}  // namespace xbase
