/*
 * Tests the box routing and both implementations: the recording one through the Msg helpers, and
 * the terminal one with standard error sent to a file in a run without a terminal. The terminal
 * one is also run in a child process on a pseudo-terminal, with answers typed into it. A test that
 * swaps the process-wide implementation puts the previous one back before it ends.
 */
#include "support/user_interface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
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
  // The saved duplicate keeps the real standard error. After dup2, the new descriptor is closed
  // because standard error now refers to the file.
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
    // Restores first, so later writes reach the real standard error. Setting saved_ to -1 makes
    // the destructor's restore do nothing.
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
  // The one queued answer goes to the first question; the questions after it fall back to their
  // safe answers.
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
  // A true is queued again, yet the silent question answers false without consuming it. Only the
  // error window adds an entry, the seventh.
  ui->answers = {true};
  renova::MsgInfo("hidden");
  EXPECT_FALSE(renova::MsgYesNo("hidden?"));
  renova::user_interface().error_window("Error grave", "/x/Error.log");
  ASSERT_EQ(ui->shown.size(), 7u);
  expect(ui->shown[6], "error", "Error grave", "/x/Error.log");

  // The returned recording implementation is dropped here, which destroys the object ui points to.
  renova::replace_user_interface(std::move(previous));
}

TEST(UserInterface, WithoutATerminalMessagesGoToStandardErrorInUtf8) {
  // Skipped when either stream is a terminal, since the box would then go to standard output or
  // the question would read input.
  if (platform::stdout_is_terminal() || platform::stdin_is_terminal())
    GTEST_SKIP() << "needs a run without a terminal";
  renova::TerminalUserInterface ui;
  std::string shown;
  bool answer;
  {
    CapturedStderr captured;
    // The LF CR pair becomes one break, and the title is followed by one dash per byte of its
    // Windows-1252 form.
    ui.message(renova::BoxKind::kStop, "No se pudo leer fichero.\n\rProceso cancelado.",
               renova::kTitleAttention);
    answer = ui.question(
        "\xbf"
        "Desea consultar?",
        renova::kTitleConfirmation, false);
    ui.set_silent(true);
    ui.message(renova::BoxKind::kInformation, "silencio", renova::kTitleInformation);
    ui.error_window("Fallo", "/tmp/Error.log");
    // Read inside the scope, before the destructor removes the file.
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

namespace {

// Runs ask() in a child whose standard streams are a new terminal, types `typed` into it, and
// gives back what the terminal showed; the child's exit code is the answer (1 yes, 0 no).
std::pair<int, std::string> on_a_terminal(const std::string& typed, bool (*ask)()) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  // The child reports its answer through its exit status. _exit ends it without running exit
  // handlers or flushing buffers copied from the parent.
  if (pid == 0) _exit(ask() ? 1 : 0);
  if (pid < 0) return {-1, ""};
  // Typed before anything is read: the input waits in the terminal until the child's question
  // reads it.
  if (!typed.empty()) (void)!write(master, typed.data(), typed.size());
  std::string shown;
  char buffer[512];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    shown.append(buffer, std::size_t(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // An abnormal end of the child gives -1, which matches no case.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

bool ask_default_no() {
  renova::TerminalUserInterface ui;
  return ui.question(
      "\xbf"
      "Desea consultar las incidencias?",
      renova::kTitleConfirmation, false);
}

bool show_then_ask_default_yes() {
  renova::TerminalUserInterface ui;
  ui.message(renova::BoxKind::kInformation, "Proceso terminado.", renova::kTitleInformation);
  return ui.question(
      "\xbf"
      "Seguir?",
      renova::kTitleConfirmation, true);
}

}  // namespace

TEST(UserInterface, OnATerminalTheBoxIsPrintedAndTheAnswerRead) {
  // Only the first non-blank character of a line is read, so what follows the first letter of each
  // typed answer does not matter.
  struct Case {
    std::string typed;
    bool (*ask)();
    int answer;
  } cases[] = {
      {"s\n", ask_default_no, 1},
      {"S\xc3\xad\n", ask_default_no, 1},
      {"n\n", ask_default_no, 0},
      {"\n", ask_default_no, 0},            // nothing typed: the safe answer
      {"quiza\nyes\n", ask_default_no, 1},  // asked again after an answer it cannot read
      {"\n", show_then_ask_default_yes, 1},
      {"no\n", show_then_ask_default_yes, 0},
  };
  for (const auto& c : cases) {
    auto [answer, shown] = on_a_terminal(c.typed, c.ask);
    EXPECT_EQ(answer, c.answer) << c.typed << shown;
    EXPECT_NE(shown.find("Confirmaci\xc3\xb3n"), std::string::npos) << shown;
    // The capital letter in the prompt marks the safe answer.
    bool prompted = shown.find(c.ask == ask_default_no ? "[s/N] " : "[S/n] ") != std::string::npos;
    EXPECT_TRUE(prompted) << shown;
  }
  // One more run, to check that the information box was printed before the question.
  auto [answer, shown] = on_a_terminal("\n", show_then_ask_default_yes);
  EXPECT_NE(shown.find("Informaci\xc3\xb3n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Proceso terminado."), std::string::npos) << shown;
}
