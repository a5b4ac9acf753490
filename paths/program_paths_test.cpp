/*
 * Tests the folder forms on fixed executable names, then on the running test executable, and the
 * temporary folder and file on the real system.
 */
#include "paths/program_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"

namespace fs = std::filesystem;
using namespace renova;

namespace {

// An empty executable name gives "" for the plain folder forms, but "..\" forms for the relative
// ones. COMBINEPATH with an empty folder answers the name alone, and RESOLVEPATH keeps an
// unmatched `..`.
TEST(ProgramPaths, FormsOfTheExecutableFolder) {
  struct Case {
    std::string_view executable, exe_path, program_path, path_emp, curdirs;
  } cases[] = {
      {"C:\\App\\EXE\\Actualiza.exe", "C:\\App\\EXE\\", "C:\\App\\EXE\\..\\", "C:\\App\\EMP\\",
       "C:\\App\\EXE"},
      {"C:\\Actualiza.exe", "C:\\", "C:\\..\\", "C:\\EMP\\", "C:"},
      {"/opt/app/bin/renova", "/opt/app/bin/", "/opt/app/bin/..\\", "/opt/app/EMP\\",
       "/opt/app/bin"},
      {"", "", "..\\", "..\\EMP\\", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::exe_path_of(c.executable), c.exe_path) << c.executable;
    EXPECT_EQ(internal::program_path_of(c.executable), c.program_path) << c.executable;
    EXPECT_EQ(internal::path_emp_of(c.executable), c.path_emp) << c.executable;
    EXPECT_EQ(internal::curdirs_of(c.executable), c.curdirs) << c.executable;
  }
  EXPECT_EQ(internal::path_emp_of("C:\\App\\EXE\\Actualiza.exe", "0001"), "C:\\App\\EMP0001\\");
}

// The running executable's folder uses `/`, so GETEXEPATH ends in "/" while the joined parts keep
// `\`. GETPATH_EMP is the parent folder followed by "/EMP\".
TEST(ProgramPaths, RunningExecutable) {
  std::string folder = platform::executable_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(CURDIRS(), folder);
  EXPECT_EQ(GETEXEPATH(), folder + "/");
  EXPECT_EQ(GETPROGRAMPATH(), folder + "/..\\");
  std::string emp = fs::path(folder).parent_path().string() + "/EMP\\";
  EXPECT_EQ(GETPATH_EMP(), emp);
  EXPECT_EQ(GETPATH_EMPXXXX(), emp);
}

// Two calls must create two distinct empty files in GETTEMPPATH, each with the "TMP" prefix. Each
// file is removed after its checks.
TEST(ProgramPaths, TemporaryFolderAndFile) {
  std::string folder = GETTEMPPATH();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  std::string a = cGetTempFileName();
  std::string b = cGetTempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(name.rfind(folder + "TMP", 0), 0u) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_EQ(fs::file_size(name), 0u);
    fs::remove(name);
  }
}

}  // namespace
