#include "platform/mail_client.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/path_lookup.h"

namespace platform {

namespace {

constexpr const char* kProgram = "xdg-email";

// The program's full name from the search path, "" when it is not there.
std::string find_program() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    // An empty entry means the current folder.
    std::string_view folder =
        colon == 0 || rest.empty() ? std::string_view(".") : rest.substr(0, colon);
    std::string candidate(folder);
    candidate += '/';
    candidate += kProgram;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

namespace internal {

std::string quote_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& arg : arguments) {
    if (!line.empty()) line += ' ';
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as
      // they are.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line += '"';
  }
  return line;
}

}  // namespace internal

bool mail_client_available() {
  return !find_program().empty();
}

ProcessOutcome open_mail_client(const MailMessage& message) {
  std::string program = find_program();
  if (program.empty()) {
    ProcessOutcome outcome;
    outcome.osCode = 2;
    outcome.message = std::string(kProgram) + " not found";
    return outcome;
  }
  std::vector<std::string> arguments = {program,         "--utf8", "--subject",
                                        message.subject, "--body", message.body};
  for (const std::string& file : message.attachments) {
    arguments.push_back("--attach");
    arguments.push_back(resolve_path(file));
  }
  return run_hidden_and_wait(internal::quote_command_line(arguments));
}

}  // namespace platform
