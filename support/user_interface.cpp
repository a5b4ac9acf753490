/*
 * Shows message boxes and asks yes/no questions, either on the console or into a record kept for
 * tests, through one process-wide implementation reached by user_interface(). The Msg helpers only
 * pick the box kind and pass the call on, and replace_user_interface swaps the implementation.
 * Console text first goes through console_text, which joins paired line breaks and converts
 * Windows-1252 to UTF-8.
 */
#include "support/user_interface.h"

#include "platform/terminal.h"
#include "xbase/codepage.h"

namespace renova {

// Box texts break lines with LF CR (and sometimes CR LF): one line break each on a terminal.
std::string console_text(std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR and an LF side by side, in either order, make one break, while two equal ones make two.
    // So "a\n\rb" becomes "a\nb", and "a\n\nb" keeps both breaks.
    if (c == '\n' || c == '\r') {
      if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c)
        ++i;
      lines += '\n';
    } else {
      lines += c;
    }
  }
  return xbase::cp1252_to_utf8(lines);
}

namespace {

std::string box(std::string_view text, std::string_view title) {
  std::string head = console_text(title);
  // One dash per byte of the Windows-1252 title, counted before conversion, so an accented letter
  // counts once.
  std::string rule(title.size(), '-');
  std::string body = console_text(text);
  if (body.empty() || body.back() != '\n') body += '\n';
  return "\n" + head + "\n" + rule + "\n" + body;
}

const char* kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::kInformation:
      return "information";
    case BoxKind::kStop:
      return "stop";
    case BoxKind::kWarning:
      return "warning";
  }
  return "";
}

std::unique_ptr<UserInterface>& current() {
  // Created on first use and kept until exit; replace_user_interface moves in and out of this same
  // object.
  static std::unique_ptr<UserInterface> instance = std::make_unique<TerminalUserInterface>();
  return instance;
}

}  // namespace

void TerminalUserInterface::message(BoxKind, std::string_view text, std::string_view title) {
  if (silent_) return;
  if (platform::stdout_is_terminal())
    platform::write_stdout(box(text, title));
  else
    platform::write_stderr(box(text, title));
}

bool TerminalUserInterface::question(std::string_view text, std::string_view title,
                                     bool safe_answer) {
  if (silent_) return safe_answer;
  // Asking needs both streams to be terminals. Otherwise the box and the safe answer go to
  // standard error and nothing is read.
  if (!platform::stdin_is_terminal() || !platform::stdout_is_terminal()) {
    platform::write_stderr(box(text, title) + (safe_answer ? "(s\xc3\xad)\n" : "(no)\n"));
    return safe_answer;
  }
  platform::write_stdout(box(text, title));
  // Up to three prompts. End of input stops asking, and a blank line takes the safe answer. Only
  // the first non-blank character counts: s or y means yes and n means no, in either case. For
  // example, "quiza" then "yes" answers yes at the second prompt.
  for (int tries = 0; tries < 3; ++tries) {
    platform::write_stdout(safe_answer ? "[S/n] " : "[s/N] ");
    std::optional<std::string> line = platform::read_stdin_line();
    if (!line) break;
    std::size_t first = line->find_first_not_of(" \t");
    if (first == std::string::npos) return safe_answer;
    char c = (*line)[first];
    if (c == 's' || c == 'S' || c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
  platform::write_stdout("\n");
  return safe_answer;
}

void TerminalUserInterface::error_window(std::string_view summary, std::string_view report_file) {
  std::string text(summary);
  if (!report_file.empty()) text += "\nInforme completo en " + std::string(report_file);
  platform::write_stderr(box(text, "Error"));
}

void RecordingUserInterface::message(BoxKind kind, std::string_view text, std::string_view title) {
  if (silent_) return;
  shown.push_back({kind_name(kind), std::string(text), std::string(title)});
}

bool RecordingUserInterface::question(std::string_view text, std::string_view title,
                                      bool safe_answer) {
  if (silent_) return safe_answer;
  shown.push_back({"question", std::string(text), std::string(title)});
  if (answers.empty()) return safe_answer;
  bool answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

void RecordingUserInterface::error_window(std::string_view summary, std::string_view report_file) {
  // Recorded even when silent, with the report file kept in the title field.
  shown.push_back({"error", std::string(summary), std::string(report_file)});
}

UserInterface& user_interface() {
  return *current();
}

std::unique_ptr<UserInterface> replace_user_interface(std::unique_ptr<UserInterface> next) {
  if (!next) next = std::make_unique<TerminalUserInterface>();
  // The caller owns the old implementation from here on. A reference taken earlier from
  // user_interface() lasts only as long as the returned pointer.
  std::unique_ptr<UserInterface> previous = std::move(current());
  current() = std::move(next);
  return previous;
}

void MsgInfo(std::string_view text, std::string_view title) {
  user_interface().message(BoxKind::kInformation, text, title);
}
void MsgStop(std::string_view text, std::string_view title) {
  user_interface().message(BoxKind::kStop, text, title);
}
void MsgAlert(std::string_view text, std::string_view title) {
  user_interface().message(BoxKind::kWarning, text, title);
}
bool MsgYesNo(std::string_view text, std::string_view title, bool safe_answer) {
  return user_interface().question(text, title, safe_answer);
}

}  // namespace renova
