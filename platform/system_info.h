// What an error report tells about the machine and the program: the executable file's size and
// date, the open-file limit, processor, memory, operating system and running tasks. Every answer
// is best effort: what the system does not tell comes back empty or zero.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  long long modified = 0;  // seconds since 1970-01-01 UTC
};
FileStamp file_stamp(const std::string& path);

// The most files this process may have open at once.
long open_files_limit();

std::string processor_name();
std::uint64_t physical_memory_bytes();
std::uint64_t available_memory_bytes();
// Operating system name, release and version.
std::string os_version();
// Processes running on the machine (0 when unknown).
int running_processes();

}  // namespace platform
