// Message boxes of the run: information, stop, warning and yes/no questions, and the general error
// handler's error window, behind one interface so that a windowed implementation can stand beside
// the terminal one and tests can record what would have been shown. Texts are Windows-1252. The
// progress window and the incident list have interfaces of their own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace renova {

// The box titles of the system.
inline constexpr const char* kTitleInformation = "Informaci\xf3n";
inline constexpr const char* kTitleAttention = "Atenci\xf3n";
inline constexpr const char* kTitleConfirmation = "Confirmaci\xf3n";

// A Windows-1252 text with LF CR line breaks as the console shows it: UTF-8, one "\n" per break.
std::string console_text(std::string_view text);

enum class BoxKind { kInformation, kStop, kWarning };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box.
  virtual void message(BoxKind kind, std::string_view text, std::string_view title) = 0;
  // A yes/no question; safe_answer is what it answers when nobody can be asked.
  virtual bool question(std::string_view text, std::string_view title, bool safe_answer) = 0;
  // The general error handler's window: the description and innermost call, and where the full
  // report was written. Shown even in silent runs, since the program ends right after it.
  virtual void error_window(std::string_view summary, std::string_view report_file) = 0;
  // Silent runs show no boxes and ask nothing (questions take their safe answer).
  virtual void set_silent(bool silent) = 0;
};

// Boxes on the console: on a terminal the box is printed and a question is asked there; without a
// terminal questions take their safe answer and messages go to standard error. Text is written as
// UTF-8.
class TerminalUserInterface : public UserInterface {
 public:
  void message(BoxKind kind, std::string_view text, std::string_view title) override;
  bool question(std::string_view text, std::string_view title, bool safe_answer) override;
  void error_window(std::string_view summary, std::string_view report_file) override;
  void set_silent(bool silent) override { silent_ = silent; }

 private:
  bool silent_ = false;
};

// Keeps what would have been shown, for tests; questions answer from a queue, then the safe answer.
class RecordingUserInterface : public UserInterface {
 public:
  struct Shown {
    std::string kind;  // "information", "stop", "warning", "question", "error"
    std::string text;
    std::string title;
  };
  void message(BoxKind kind, std::string_view text, std::string_view title) override;
  bool question(std::string_view text, std::string_view title, bool safe_answer) override;
  void error_window(std::string_view summary, std::string_view report_file) override;
  void set_silent(bool silent) override { silent_ = silent; }

  std::vector<Shown> shown;
  std::vector<bool> answers;  // consumed from the front

 private:
  bool silent_ = false;
};

// The implementation in use (a TerminalUserInterface until replaced).
UserInterface& user_interface();
// Puts another implementation in use and gives back the previous one (nullptr restores the
// terminal one).
std::unique_ptr<UserInterface> replace_user_interface(std::unique_ptr<UserInterface> next);

// The boxes with the system's titles, through the implementation in use.
void MsgInfo(std::string_view text, std::string_view title = kTitleInformation);
void MsgStop(std::string_view text, std::string_view title = kTitleAttention);
void MsgAlert(std::string_view text, std::string_view title = kTitleAttention);
bool MsgYesNo(std::string_view text, std::string_view title = kTitleConfirmation,
              bool safe_answer = false);

}  // namespace renova
