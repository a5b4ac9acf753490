// Compound index fuzz target: the input is a .cdx file. It is opened, every tag is walked both
// ways, sought and checked, and then changed by a key insertion and removal, all of which may
// only end in a run-time error, never in a crash or a hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "xbase/cdx_check.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_key.h"
#include "xbase/error.h"

namespace {

std::string case_path() {
  static const std::string path = [] {
    auto dir =
        std::filesystem::temp_directory_path() / ("renova-fuzz-cdx-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "case.cdx").string();
  }();
  return path;
}

// The file does not say a tag's type; guess one its length allows.
char guess_type(const xbase::CdxTagInfo& info) {
  return info.key_length == 8 ? 'N' : info.key_length == 1 ? 'L' : 'C';
}

void exercise(xbase::CdxIndex& index) {
  for (int t = 0; t < index.tag_count(); ++t) {
    std::uint64_t n = index.key_count(t);
    xbase::CdxCursor c(index, t);
    std::uint64_t steps = 0;
    for (bool ok = c.first(); ok && steps <= n; ok = c.next()) ++steps;
    steps = 0;
    for (bool ok = c.last(); ok && steps <= n; ok = c.prev()) ++steps;
    const xbase::CdxTagInfo& info = index.tag(t);
    std::string key = info.key_type == 'C'   ? xbase::cdx_character_key("M", info.key_length)
                      : info.key_type == 'L' ? xbase::cdx_logical_key(true)
                                             : xbase::cdx_numeric_key(42);
    c.seek(key.substr(0, 1));
    c.seek(key, true);
    xbase::cdx_check(index);
    index.insert_key(t, key, 7);
    index.delete_key(t, key, 7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = case_path();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::File file;
  if (file.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kExclusive) != 0)
    return 0;
  try {
    auto index = xbase::CdxIndex::open(file, false, guess_type);
    exercise(*index);
  } catch (const xbase::Error&) {
  }
  return 0;
}
