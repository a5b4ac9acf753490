// The renova executable run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run/usage_text.h"
#include "testing/temp_folder.h"
#include "xbase/codepage.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error
};

Outcome run_renova(const std::string& arguments,
                   const std::string& program = std::string(RENOVA_BINARY_DIR) + "/renova",
                   bool with_stderr = true) {
  std::string command =
      "'" + program + "' " + arguments + " </dev/null " + (with_stderr ? "2>&1" : "2>/dev/null");
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace

TEST(Renova, UsageTextInUtf8OnStandardOutputAndExitZero) {
  // Piped, as a calling program reads it: the text alone on standard output.
  Outcome outcome = run_renova("'/?'", std::string(RENOVA_BINARY_DIR) + "/renova", false);
  EXPECT_EQ(outcome.status, 0);
  // On the console the usage lines end in one line break each.
  std::string usage = renova::usage_text();
  std::string shown;
  for (std::size_t i = 0; i < usage.size(); ++i) {
    shown += usage[i];
    if (usage[i] == '\n' && i + 1 < usage.size() && usage[i + 1] == '\r') ++i;
  }
  shown = xbase::cp1252_to_utf8(shown);
  EXPECT_EQ(outcome.output, shown + "\n");
  EXPECT_NE(outcome.output.find("actualizaci\xc3\xb3n sin interfaz gr\xc3\xa1"
                                "fica"),
            std::string::npos);
}

TEST(Renova, RunsThatWouldUpdateSaySoAndFail) {
  struct Case {
    const char* arguments;
  } cases[] = {
      {""}, {"/S"}, {"/s"}, {"'/?' /S"}, {"/S '/?'"}, {"'/TARGETPATH:/tmp/no such' /CODEMP:"},
  };
  for (const auto& c : cases) {
    Outcome outcome = run_renova(c.arguments);
    EXPECT_EQ(outcome.status, 3) << c.arguments;
    EXPECT_NE(outcome.output.find("controlador de actualizaci\xc3\xb3n"), std::string::npos)
        << c.arguments << ": " << outcome.output;
    EXPECT_EQ(outcome.output.find("Renova.exe ["), std::string::npos) << c.arguments;
  }
}

// The auxiliary program beside the executable runs first, in the executable's folder, whatever
// the folder the updater was started from, also when only the usage text is asked for.
TEST(Renova, AuxiliaryProgramRunsBeforeTheOptionsAreRead) {
  namespace fs = std::filesystem;
  test_support::TempFolder temp("renova_bootst");
  const fs::path& folder = temp.path();
  fs::create_directories(folder / "elsewhere");
  fs::copy_file(fs::path(RENOVA_BINARY_DIR) / "renova", folder / "renova");
  test_support::write_script(folder / "bootst.EXE", "echo \"$1 $(pwd)\" >> ran.txt\n");

  std::string before = fs::current_path();
  fs::current_path(folder / "elsewhere");
  Outcome usage = run_renova("'/?'", (folder / "renova").string());
  Outcome update = run_renova("/S", (folder / "renova").string());
  fs::current_path(before);

  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(update.status, 3);
  std::string line = "-JET40 " + fs::canonical(folder).string() + "\n";
  EXPECT_EQ(test_support::read_file(folder / "ran.txt"), line + line);
  EXPECT_FALSE(fs::exists(folder / "elsewhere" / "ran.txt"));
}
