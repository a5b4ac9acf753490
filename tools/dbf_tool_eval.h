// `renova-dbf eval`: an expression evaluated as the runtime shows its value, alone or over one
// record of a table opened read-only; also the command-line helpers it shares with `index`.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace renova_dbf {

// eval 'EXPR' [T.dbf [--recno N]]: prints the value's type letter (C N D L M, U for NIL), a tab
// and the value (text as is, numbers as Str() gives them, dates as DToS(), .T./.F., NIL).
// Answers 0; 1 with the error on `err` when the text does not compile or evaluate; 2 for a wrong
// command line.
int eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage lines of the two commands.
extern const char* const kEvalIndexUsage;

namespace internal {

// A wrong command line: the text, then the usage lines, exit code 2.
struct Usage {
  std::string text;
};
// Command-line texts arrive as UTF-8; expressions and tables speak Windows-1252.
std::string to_cp1252(const std::string& text);
// Runs a command: usage errors answer 2, run-time errors 1, each told on `err`.
int guarded(const std::function<int(const std::vector<std::string>&, std::ostream&)>& command,
            const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace internal

}  // namespace renova_dbf
