/*
 * Retries record appends and record locks on the current work area at half-second intervals, and
 * keeps process semaphores as exclusively opened files. Both retry routines go through
 * with_retries, whose wait set_retry_wait can replace. Held semaphores live in a process-wide map
 * keyed by handle, and LIBERARPROCESO consults that map before it closes and erases a file.
 */
#include "tables/util_bd_lock.h"

#include <map>
#include <thread>

#include "paths/path_util.h"
#include "paths/program_paths.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "support/user_interface.h"
#include "tables/util_bd_open.h"
#include "xbase/settings.h"

namespace renova {

namespace {

constexpr std::chrono::milliseconds kRetryInterval{500};

// A function-local static, so the replaceable wait exists before its first use; an empty one means
// a real sleep.
RetryWait& retry_wait() {
  static RetryWait wait;
  return wait;
}

void wait_half_second() {
  if (retry_wait())
    retry_wait()(kRetryInterval);
  else
    std::this_thread::sleep_for(kRetryInterval);
}

// First attempt, then one more attempt per half second while seconds are left (forever for 0).
template <class Attempt>
bool with_retries(double seconds, Attempt attempt) {
  if (attempt()) return true;
  bool forever = seconds == 0;
  // Example: seconds 1 gives the first attempt, then attempts at left 1 and left 0.5, each
  // followed by a wait, for three attempts and two waits. Seconds 0 loops until an attempt
  // succeeds.
  for (double left = seconds; forever || left > 0; left -= 0.5) {
    if (attempt()) return true;
    wait_half_second();
  }
  return false;
}

// Semaphore files held by this process, by handle.
std::map<int, platform::File>& semaphores() {
  static std::map<int, platform::File> open;
  return open;
}

std::string semaphore_path(const std::string& name, const std::string& folder) {
  return ADDROOT(folder.empty() ? GETEXEPATH() : folder) + name + ".smp";
}

}  // namespace

RetryWait set_retry_wait(RetryWait wait) {
  RetryWait previous = std::move(retry_wait());
  retry_wait() = std::move(wait);
  return previous;
}

bool LNETRECADD(double seconds) {
  xbase::Table& table = current_table("LNETRECADD");
  return with_retries(seconds, [&] {
    // The flag is cleared before each append so that only a failure of this attempt counts.
    xbase::settings().networkError = false;
    return table.append_blank() && !xbase::settings().networkError;
  });
}

bool LNETRECLOCK(double seconds) {
  xbase::Table& table = current_table("LNETRECLOCK");
  if (with_retries(seconds, [&] { return table.lock_record(); })) return true;
  user_interface().message(BoxKind::kWarning,
                           "El registro que se intenta procesar est\xe1 bloqueado", "Advertencia");
  return false;
}

bool BLOQUEARPROCESO(int& handle, const std::string& name, const std::string& folder) {
  std::string path = semaphore_path(name, folder);
  platform::File file;
  // An existing file must open exclusively, so a second holder fails here; a missing file is
  // created instead.
  int rc = platform::file_exists(path)
               ? file.open(path, platform::OpenAccess::kReadOnly, platform::OpenShare::kExclusive)
               : file.create(path);
  if (rc != 0) {
    handle = -1;
    return false;
  }
  auto& open = semaphores();
  // Handles are one above the largest handle held, starting at 1.
  handle = open.empty() ? 1 : open.rbegin()->first + 1;
  open.emplace(handle, std::move(file));
  return true;
}

void LIBERARPROCESO(int handle, const std::string& name, const std::string& folder) {
  if (handle <= 0) return;
  auto& open = semaphores();
  auto it = open.find(handle);
  if (it == open.end()) return;  // not ours: another process's semaphore is left alone
  it->second.close();
  open.erase(it);
  platform::delete_file(semaphore_path(name, folder));
}

}  // namespace renova
