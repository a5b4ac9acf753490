/*
 * Moves whole files between disk and memory for the XML code. Reading sizes the string to the
 * file's length and then keeps only the bytes actually read. Writing goes through a temporary file
 * in the target's folder, which is synced, copied over the target and deleted whether or not the
 * copy succeeded.
 */
#include "xml/file_text.h"

#include "paths/path_util.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/os_error.h"

namespace xml {

int read_file_text(std::string_view path, std::string& text) {
  text.clear();
  platform::File file;
  int code =
      file.open(std::string(path), platform::OpenAccess::kReadOnly, platform::OpenShare::kShared);
  if (code != platform::kOsOk) return code;
  long long size = file.size();
  if (size < 0) return platform::last_os_code();
  text.resize(static_cast<std::size_t>(size));
  // An empty file skips the read, so read_at never gets a zero-length buffer. A short read shrinks
  // the text to what came back.
  long long got = size > 0 ? file.read_at(0, text.data(), text.size()) : 0;
  if (got < 0) return platform::last_os_code();
  text.resize(static_cast<std::size_t>(got));
  return platform::kOsOk;
}

int write_file_text(std::string_view path, std::string_view text) {
  std::optional<std::string> folder = renova::GETDIRECTORYNAME(path);
  std::string temp;
  int code = platform::temp_file(folder ? *folder : std::string(), "xml", temp);
  if (code != platform::kOsOk) return code;
  {
    // The scope ends the File's lifetime before the copy reads the temporary file.
    platform::File file;
    code = file.open(temp, platform::OpenAccess::kReadWrite, platform::OpenShare::kExclusive);
    if (code == platform::kOsOk) code = file.write_at(0, text.data(), text.size());
    if (code == platform::kOsOk) code = file.sync();
  }
  // The copy goes through a temporary name of its own and replaces the target in one step.
  if (code == platform::kOsOk) code = platform::copy_file(temp, path, true);
  platform::delete_file(temp);
  return code;
}

}  // namespace xml
