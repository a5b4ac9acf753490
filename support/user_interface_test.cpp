#include "support/user_interface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/terminal.h"

namespace fs = std::filesystem;

namespace {

// Standard error sent to a file for the scope, to see what a run without a terminal shows.
class CapturedStderr {
 public:
  CapturedStderr() : path_(fs::temp_directory_path() / ("ui_" + std::to_string(::getpid()))) {
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() {
    restore();
    fs::remove(path_);
  }
  std::string text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  fs::path path_;
  int saved_ = -1;
};

}  // namespace

TEST(UserInterface, BoxesGoToTheImplementationInUseWithTheSystemTitles) {
  auto recording = std::make_unique<renova::RecordingUserInterface>();
  renova::RecordingUserInterface* ui = recording.get();
  ui->answers = {true};
  auto previous = renova::replace_user_interface(std::move(recording));

  renova::MsgInfo("Proceso terminado");
  renova::MsgStop("No se pudo leer");
  renova::MsgAlert("Cuidado", "C:\\APP\\EMP");
  EXPECT_TRUE(
      renova::MsgYesNo("\xbf"
                       "Desea consultar las incidencias?"));
  EXPECT_FALSE(renova::MsgYesNo("Otra pregunta"));  // no answer queued: safe answer
  EXPECT_TRUE(renova::MsgYesNo("Y otra", renova::kTitleConfirmation, true));

  using Shown = renova::RecordingUserInterface::Shown;
  auto expect = [](const Shown& s, const char* kind, const char* text, const char* title) {
    EXPECT_EQ(s.kind, kind);
    EXPECT_EQ(s.text, text);
    EXPECT_EQ(s.title, title);
  };
  ASSERT_EQ(ui->shown.size(), 6u);
  expect(ui->shown[0], "information", "Proceso terminado", "Informaci\xf3n");
  expect(ui->shown[1], "stop", "No se pudo leer", "Atenci\xf3n");
  expect(ui->shown[2], "warning", "Cuidado", "C:\\APP\\EMP");
  expect(ui->shown[3], "question",
         "\xbf"
         "Desea consultar las incidencias?",
         "Confirmaci\xf3n");

  // Silent: nothing shown, questions take the safe answer; the error window shows all the same.
  ui->set_silent(true);
  ui->answers = {true};
  renova::MsgInfo("hidden");
  EXPECT_FALSE(renova::MsgYesNo("hidden?"));
  renova::user_interface().error_window("Error grave", "/x/Error.log");
  ASSERT_EQ(ui->shown.size(), 7u);
  expect(ui->shown[6], "error", "Error grave", "/x/Error.log");

  renova::replace_user_interface(std::move(previous));
}

TEST(UserInterface, WithoutATerminalMessagesGoToStandardErrorInUtf8) {
  if (platform::stdout_is_terminal() || platform::stdin_is_terminal())
    GTEST_SKIP() << "needs a run without a terminal";
  renova::TerminalUserInterface ui;
  std::string shown;
  bool answer;
  {
    CapturedStderr captured;
    ui.message(renova::BoxKind::kStop, "No se pudo leer fichero.\n\rProceso cancelado.",
               renova::kTitleAttention);
    answer = ui.question(
        "\xbf"
        "Desea consultar?",
        renova::kTitleConfirmation, false);
    ui.set_silent(true);
    ui.message(renova::BoxKind::kInformation, "silencio", renova::kTitleInformation);
    ui.error_window("Fallo", "/tmp/Error.log");
    shown = captured.text();
  }
  EXPECT_FALSE(answer);
  EXPECT_NE(shown.find("Atenci\xc3\xb3n\n--------\nNo se pudo leer fichero.\nProceso cancelado.\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\xc2\xbf"
                       "Desea consultar?"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("silencio"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Fallo"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/tmp/Error.log"), std::string::npos) << shown;
}
