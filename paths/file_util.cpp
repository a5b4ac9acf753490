#include "paths/file_util.h"

#include <vector>

#include "paths/path_util.h"
#include "paths/sys_refresh.h"
#include "paths/text_trim.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/os_error.h"
#include "xbase/error.h"

namespace renova {

namespace {

xbase::Error copy_error(const char* description, int sub_code, int gen_code, int os_code,
                        const std::string& name) {
  xbase::Error error(description);
  error.subsystem("BASE", sub_code).gen(gen_code).os(os_code).op(name).defaultable().retryable();
  return error;
}

// The runtime's error for a file copy that failed: a source that cannot be read is an open
// error, anything else a create or write error of the target.
[[noreturn]] void raise_copy_error(int code, const std::string& source, const std::string& target) {
  platform::File probe;
  int open_code = probe.open(source, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared);
  if (open_code != platform::kOsOk)
    throw copy_error("Open error", 2012, xbase::kGenOpen, open_code, source);
  if (code == platform::kOsDiskFull)
    throw copy_error("Write error", 2016, xbase::kGenWrite, code, target);
  throw copy_error("Create error", 2012, xbase::kGenCreate, code, target);
}

}  // namespace

void COPYDIRECTORY(std::string_view source, std::string_view target) {
  std::string from(source);
  std::string to(target);
  std::vector<platform::FolderEntry> entries;
  // A source that cannot be listed would otherwise give an empty copy that looks complete.
  int code = platform::list_folder(from, "*.*", entries, {.folders = true});
  if (code != platform::kOsOk) throw copy_error("Open error", 2012, xbase::kGenOpen, code, from);

  code = platform::create_folder(to);
  if (code != platform::kOsOk && !platform::folder_exists(to))
    throw copy_error("Create error", 2012, xbase::kGenCreate, code, to);

  int steps = 0;
  for (const platform::FolderEntry& entry : entries) {
    std::string from_entry = from + "\\" + entry.name;
    std::string to_entry = to + "\\" + entry.name;
    if (DIRECTORYEXISTS(from_entry)) {
      std::string_view trimmed = internal::alltrim(entry.name);
      if (trimmed != "." && trimmed != "..") COPYDIRECTORY(from_entry, to_entry);
      continue;
    }
    code = platform::copy_file(from_entry, to_entry, /*replace=*/true);
    if (code != platform::kOsOk) raise_copy_error(code, from_entry, to_entry);
    if (++steps % 1000 == 0) VL_SYSREFRESH();
  }
}

bool MOVEFILE(std::string_view source, std::string_view target) {
  return platform::rename_no_replace(source, target) == platform::kOsOk;
}

std::string FILEVERCONT() {
  return {};
}

}  // namespace renova
