/*
 * Exercises the process helpers: split_command_line on Windows-style quoting, the executable's
 * path and the current folder, and run_hidden_and_wait with the ProcessOutcome it reports. The run
 * tests write shell scripts into a TempFolder and read back the files those scripts write, so
 * arguments, working folder and input are checked from the child's side.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_script;

// Backslashes act as escapes only before a quote: an odd run yields a literal quote, and an even
// run halves and lets the quote close. The first word, the program name, keeps all its
// backslashes.
TEST(SplitCommandLine, FollowsWindowsRules) {
  using V = std::vector<std::string>;
  struct Case {
    std::string line;
    V expected;
  } cases[] = {
      {"", V{}},
      {"   ", V{}},
      {"Bootst.exe -JET40 ", V{"Bootst.exe", "-JET40"}},
      {"  prog  a\tb  ", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\App\\renova.exe\" /S", V{"C:\\Program Files\\App\\renova.exe", "/S"}},
      {"prog \"/TARGETPATH:C:\\App Dir\\EXE\" /SE",
       V{"prog", "/TARGETPATH:C:\\App Dir\\EXE", "/SE"}},
      {"prog /TARGETPATH:\"C:\\A B\"", V{"prog", "/TARGETPATH:C:\\A B"}},
      {"prog \"\"", V{"prog", ""}},
      {"prog a\\\\b c\\d", V{"prog", "a\\\\b", "c\\d"}},  // backslashes not before a quote
      {"prog a\\\"b", V{"prog", "a\"b"}},                 // odd count: literal quote
      {"prog \"a\\\\\" b", V{"prog", "a\\", "b"}},        // even count: quote closes
      {"prog \"a\"\"b\" c", V{"prog", "a\"b", "c"}},      // doubled quote inside quotes
      {"prog \"unterminated arg", V{"prog", "unterminated arg"}},
      {"C:\\x\\prog.exe\\ a", V{"C:\\x\\prog.exe\\", "a"}},  // program name takes no escapes
  };
  // The line is shown between brackets so that leading and trailing blanks are visible when a case
  // fails.
  for (const auto& c : cases)
    EXPECT_EQ(platform::split_command_line(c.line), c.expected) << "[" << c.line << "]";
}

TEST(Process, ExecutableAndCurrentFolder) {
  std::string exe = platform::executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_EQ(fs::path(exe).parent_path().string(), platform::executable_folder());

  TempFolder temp("process_cwd");
  std::string before = platform::current_folder();
  fs::create_directories(temp.path() / "Sub");
  // The folder was made as "Sub" but is given as "SUB", and the test expects the change to succeed
  // with 0 whatever the case of the name.
  EXPECT_EQ(platform::set_current_folder((temp.path() / "SUB").string()), 0);
  // current_folder is expected to give the canonical form, so links in the temporary folder's path
  // are resolved before comparing.
  EXPECT_EQ(platform::current_folder(), fs::canonical(temp.path() / "Sub").string());
  // A failed change answers non-zero, and the next check expects the current folder to stay where
  // it was.
  EXPECT_NE(platform::set_current_folder((temp.path() / "missing").string()), 0);
  EXPECT_EQ(platform::current_folder(), fs::canonical(temp.path() / "Sub").string());
  // The original folder is restored so that later tests start from the folder they expect.
  EXPECT_EQ(platform::set_current_folder(before), 0);
}

TEST(Process, RunsScriptHiddenInWorkingFolderAndReturnsExitCode) {
  TempFolder temp("process_run");
  // The script records its arguments, its folder and whether it could read any input.
  write_script(temp.path() / "Tool.sh",
               "for a in \"$@\"; do echo \"[$a]\"; done > args.txt\n"
               "pwd > where.txt\n"
               "if read line; then echo got > input.txt; else echo none > input.txt; fi\n"
               "exit 7\n");

  // The program name differs in case from the file, one argument is quoted with a blank in it,
  // another holds an escaped quote, and the trailing blank must add no argument.
  platform::ProcessOutcome outcome =
      platform::run_hidden_and_wait("tool.SH -JET40 \"two words\" a\\\"b ", temp.path().string());
  ASSERT_TRUE(outcome.ran()) << outcome.message;
  EXPECT_EQ(outcome.exitCode, 7);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(read_file(temp.path() / "args.txt"), "[-JET40]\n[two words]\n[a\"b]\n");
  EXPECT_EQ(read_file(temp.path() / "where.txt"), fs::canonical(temp.path()).string() + "\n");
  // The script's read fails at once, so the child is expected to get no input.
  EXPECT_EQ(read_file(temp.path() / "input.txt"), "none\n");
}

// Each case must come back with ran() false, the expected osCode and a non-empty message. The last
// case fails on its missing working folder although the script itself exists.
TEST(Process, ReportsWhatCouldNotRun) {
  TempFolder temp("process_fail");
  std::ofstream(temp.path() / "notexec.sh") << "#!/bin/sh\nexit 0\n";
  // With read and write permission only, the file exists but cannot be executed.
  fs::permissions(temp.path() / "notexec.sh", fs::perms::owner_read | fs::perms::owner_write);
  write_script(temp.path() / "killer.sh", "kill -9 $$\n");

  struct Case {
    std::string line;
    std::string folder;
    int osCode;
  } cases[] = {
      {"Missing.exe -JET40 ", temp.path().string(), 2},
      {"no_such_program_anywhere_x", "", 2},
      {"notexec.sh", temp.path().string(), 5},
      {"   ", temp.path().string(), 87},
      {"killer.sh", (temp.path() / "no_such_folder").string(), 2},
  };
  for (const auto& c : cases) {
    platform::ProcessOutcome outcome = platform::run_hidden_and_wait(c.line, c.folder);
    EXPECT_FALSE(outcome.ran()) << c.line;
    EXPECT_EQ(outcome.osCode, c.osCode) << c.line;
    EXPECT_FALSE(outcome.message.empty()) << c.line;
  }

  // A process that dies by a signal still counts as having run: signal is 9 and exitCode is -1.
  platform::ProcessOutcome killed =
      platform::run_hidden_and_wait("killer.sh", temp.path().string());
  ASSERT_TRUE(killed.ran()) << killed.message;
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(killed.exitCode, -1);
}

// With no folder given, sh is found on the search path, and the quoted "exit 3" reaches it as one
// argument.
TEST(Process, FindsProgramsOnTheSearchPath) {
  platform::ProcessOutcome outcome = platform::run_hidden_and_wait("sh -c \"exit 3\"");
  ASSERT_TRUE(outcome.ran()) << outcome.message;
  EXPECT_EQ(outcome.exitCode, 3);
}
