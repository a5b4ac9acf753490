/*
 * Best-effort machine facts read through POSIX calls and the /proc filesystem. Each function
 * stands alone and returns an empty string, zero or a default stamp when its call or file fails.
 */
#include "platform/system_info.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/path_lookup.h"

namespace platform {

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  // When stat fails, the stamp keeps exists false, size 0 and modified 0.
  if (stat(resolve_path(path).c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = std::uint64_t(st.st_size);
  stamp.modified = st.st_mtime;
  return stamp;
}

long open_files_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // 0 means the limit could not be read, and -1 means there is no limit.
  return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

std::string processor_name() {
  std::FILE* file = std::fopen("/proc/cpuinfo", "r");
  if (!file) return {};
  char line[512];
  std::string name;
  while (std::fgets(line, sizeof line, file)) {
    // The first "model name" line is taken, and the name is the text after its colon, with the
    // line break and blanks trimmed below.
    if (std::strncmp(line, "model name", 10) != 0) continue;
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    name = colon + 1;
    break;
  }
  std::fclose(file);
  while (!name.empty() && std::isspace((unsigned char)name.back())) name.pop_back();
  while (!name.empty() && std::isspace((unsigned char)name.front())) name.erase(0, 1);
  return name;
}

std::uint64_t physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // If either sysconf call fails with -1 or answers zero, the result is 0 rather than a
  // meaningless product.
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

std::uint64_t available_memory_bytes() {
  long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

std::string os_version() {
  utsname name{};
  if (uname(&name) != 0) return {};
  return std::string(name.sysname) + " " + name.release + " " + name.version;
}

int running_processes() {
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  int count = 0;
  while (dirent* entry = readdir(dir))
    if (std::isdigit((unsigned char)entry->d_name[0])) ++count;
  closedir(dir);
  return count;
}

}  // namespace platform
