// The running process and the processes it starts: the executable's own name and folder, the
// current folder, and starting a program from a Windows-style command line with no window, waiting
// for it to end. It does not capture the started program's output: the program writes where this
// process writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the running executable ("" when the system does not tell).
std::string executable_path();
// Folder of the running executable, without a trailing separator.
std::string executable_folder();

// The current folder, without a trailing separator (the root keeps its own).
std::string current_folder();
// Makes the folder current (looked up case-insensitively). Returns 0 or an os code.
int set_current_folder(const std::string& folder);

// A command line split into arguments the way Windows programs split theirs: blanks and tabs
// separate; double quotes group; inside an argument 2n backslashes before a quote give n
// backslashes and a grouping quote, 2n+1 give n backslashes and a literal quote; "" inside a quoted
// part is a literal quote. The program name (first piece) ends at the first blank outside quotes
// and takes no backslash escapes.
std::vector<std::string> split_command_line(std::string_view command_line);

struct ProcessOutcome {
  int osCode = 0;       // 0 when the program ran; otherwise why it could not be started
  int exitCode = -1;    // its exit code when it ran and ended normally
  int signal = 0;       // the signal that ended it, 0 when it ended normally
  std::string message;  // what went wrong, for messages ("" when it ran)

  bool ran() const { return osCode == 0; }
};

// Starts the command line with no window (no terminal input: standard input reads as empty) in
// working_folder ("" = the current folder) and waits until it ends. The program name is looked up
// case-insensitively: relative to working_folder when it holds a separator or is found there,
// otherwise on the search path.
ProcessOutcome run_hidden_and_wait(std::string_view command_line,
                                   const std::string& working_folder = "");

}  // namespace platform
