/*
 * Checks the start-up steps: the start folder setting for sample folders, the settings and current
 * folder that ARRANQUE leaves behind, when the auxiliary program runs, and what counts as the
 * trace marker. Tests that change the current folder put it back at the end.
 */
#include "run/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/local_time.h"
#include "platform/process.h"
#include "testing/temp_folder.h"
#include "xbase/settings.h"
#include "xbase/table_keys.h"

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_script;

// A forward slash counts as a separator only at the ends, so inside "/home/user/app" the slashes
// are kept.
TEST(Startup, StartFolderSetting) {
  struct Case {
    const char* current;
    const char* expected;
  } cases[] = {
      {"", ".\\"},
      {"/", ".\\"},
      {"C:\\", ".\\"},
      {"C:", ".\\"},
      {"C:\\App\\EXE", "\\App\\EXE\\"},
      {"C:\\App\\EXE\\", "\\App\\EXE\\"},
      {"\\\\server\\share", "\\server\\share\\"},
      {"/home/user/app", "\\home/user/app\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(renova::start_folder_setting(c.current), c.expected) << c.current;
}

TEST(Startup, SettingsInForceAfterStartUp) {
  std::string before = platform::current_folder();
  TempFolder temp("startup_arranque");
  ASSERT_EQ(platform::set_current_folder(temp.path().string()), 0);
  xbase::Settings& settings = xbase::settings();
  // These are set opposite to what ARRANQUE sets, so the checks below prove that it changed them.
  settings.deletedHidden = false;
  settings.exclusiveDefault = false;
  settings.pathInforme = "x";

  renova::select_code_page();
  // The time is read before ARRANQUE so that the working date can be compared with it.
  platform::LocalTime now = platform::local_now();
  renova::ARRANQUE();

  EXPECT_EQ(platform::current_folder(), platform::executable_folder());
  EXPECT_EQ(settings.codePage, "ESWIN");
  EXPECT_TRUE(bool(xbase::key_compiler())) << "tables opened by the run could not keep their tags";
  EXPECT_EQ(settings.dateFormat, "dd-mm-yy");
  EXPECT_EQ(settings.epoch, 1920);
  EXPECT_TRUE(settings.deletedHidden);
  EXPECT_TRUE(settings.exclusiveDefault);
  EXPECT_EQ(settings.pathInforme, "");
  std::string current = fs::canonical(temp.path()).string();
  // The canonical folder starts with "/", which substr(1) drops, just as start_folder_setting
  // strips it before wrapping the rest in backslashes.
  EXPECT_EQ(settings.pathStart, "\\" + current.substr(1) + "\\");
  char today[16];
  std::snprintf(today, sizeof today, "%04d%02d%02d", now.year, now.month, now.day);
  EXPECT_EQ(settings.workingDate, today);  // (fails only across midnight)

  ASSERT_EQ(platform::set_current_folder(before), 0);
}

TEST(Startup, AuxiliaryProgramRunsOnlyWhenPresent) {
  TempFolder temp("startup_bootst");
  EXPECT_FALSE(renova::run_bootst(temp.path().string()));

  // Found in any case, run in its folder with its one argument, waited for.
  write_script(temp.path() / "BOOTST.EXE", "echo \"$# [$1]\" > ran.txt\npwd >> ran.txt\nexit 9\n");
  // The file BOOTST.EXE is found under the name Bootst.exe and gets the single argument -JET40,
  // with the trailing blank adding none. It runs in the folder, and its exit code 9 does not
  // change the answer.
  EXPECT_TRUE(renova::run_bootst(temp.path().string()));
  EXPECT_EQ(read_file(temp.path() / "ran.txt"),
            "1 [-JET40]\n" + fs::canonical(temp.path()).string() + "\n");

  // One that cannot run is no error.
  fs::remove(temp.path() / "BOOTST.EXE");
  std::ofstream(temp.path() / "Bootst.exe") << "MZ not a program here";
  // The file is there, so the answer is true although it cannot run.
  EXPECT_TRUE(renova::run_bootst(temp.path().string()));
}

TEST(Startup, TraceModeFromTheMarkerFile) {
  TempFolder temp("startup_trace");
  std::string target = temp.path().string();
  EXPECT_FALSE(renova::trace_mode(target));
  fs::create_directories(temp.path() / "update.config");
  EXPECT_FALSE(renova::trace_mode(target));  // a folder of that name is no marker
  fs::remove(temp.path() / "update.config");
  std::ofstream(temp.path() / "Update.Config");  // empty: the content is not read
  EXPECT_TRUE(renova::trace_mode(target));
  // A trailing separator on the target folder changes nothing.
  EXPECT_TRUE(renova::trace_mode(target + "/"));
}
