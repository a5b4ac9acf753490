// Helpers shared by the table layer's tests: a temporary folder, whole-file reads and writes, and
// the fixtures folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace xbase::testing {

// A fresh folder for one test, removed at the end.
class TempDir : public test_support::TempFolder {
 public:
  TempDir() : TempFolder("renova-table") {}
};

inline std::string fixture(const std::string& name) {
  return std::string(RENOVA_SHARED_DIR) + "/fixtures/runtime/" + name;
}

inline std::string read_bytes(const std::string& path) {
  return test_support::read_file(path);
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  test_support::write_file(path, bytes);
}

inline void copy_fixture(const std::string& name, const std::string& to) {
  write_bytes(to, read_bytes(fixture(name)));
  std::filesystem::permissions(
      to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace xbase::testing
