// The run-time error: the one exception type that every layer throws for a failure that ends a
// step (a table that cannot be read, an expression that does not compile, a failed SQL statement).
// It carries the properties of the runtime's error object so that error texts, the error log and
// the quiet-failure rules can be built from it. Expected outcomes (a file that may be absent, a
// lock not obtained) are return values, not errors.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xbase {

// Generic error classes (the runtime's EG_* numbers), as tested by callers and by the error
// handler.
enum GenCode : int {
  kGenNone = 0,
  kGenArg = 1,
  kGenBound = 2,
  kGenStrOverflow = 3,
  kGenNumOverflow = 4,
  kGenZeroDiv = 5,
  kGenNumErr = 6,
  kGenSyntax = 7,
  kGenComplexity = 8,
  kGenMem = 11,
  kGenNoFunc = 12,
  kGenNoMethod = 13,
  kGenNoVar = 14,
  kGenNoAlias = 15,
  kGenNoVarMethod = 16,
  kGenBadAlias = 17,
  kGenDupAlias = 18,
  kGenCreate = 20,
  kGenOpen = 21,
  kGenClose = 22,
  kGenRead = 23,
  kGenWrite = 24,
  kGenUnsupported = 30,
  kGenLimit = 31,
  kGenCorruption = 32,
  kGenDataType = 33,
  kGenDataWidth = 34,
  kGenNoTable = 35,
  kGenNoOrder = 36,
  kGenShared = 37,
  kGenUnlocked = 38,
  kGenReadOnly = 39,
  kGenAppendLock = 40,
  kGenLock = 41,
};

// Where an error was raised. std::source_location would do, but not every compiler we build with
// (clang for the fuzzers) provides it; the builtins below are available everywhere.
struct RaiseSite {
  const char* function = "";
  int line = 0;
  static constexpr RaiseSite current(const char* function = __builtin_FUNCTION(),
                                     int line = __builtin_LINE()) {
    return {function, line};
  }
};

// One level of the call sequence: a procedure name and the line it was at.
struct CallSite {
  std::string procedure;
  int line = 0;
};

class Error : public std::exception {
 public:
  // An error raised by the system itself (GENERROR): only the description is set.
  explicit Error(std::string description, RaiseSite where = RaiseSite::current());

  // Builder-style setters keep raising sites readable:
  //   throw Error("file is damaged").subsystem("DBFCDX", 1012).gen(kGenCorruption).file(path);
  Error& subsystem(std::string name, std::optional<int> code = std::nullopt);
  Error& gen(int code);
  Error& os(int code);
  Error& file(std::string name);
  Error& op(std::string name);
  Error& arg(std::string value);
  Error& defaultable(bool value = true);
  Error& retryable(bool value = true);
  Error& warning();  // severity 1
  // Adds an outer level to the call sequence (innermost first).
  Error& called_from(std::string procedure, int line);

  const char* what() const noexcept override { return description.c_str(); }

  std::string description;
  std::optional<std::string> subSystem;  // absent: shown as "???"
  std::optional<int> subCode;            // absent: shown as "???"
  int genCode = kGenNone;
  int osCode = 0;
  int severity = 2;  // above 1 is an error, 1 or less a warning
  std::string fileName;
  std::string operation;
  std::vector<std::string> args;
  bool canDefault = false;
  bool canRetry = false;
  std::vector<CallSite> callStack;  // innermost first
};

}  // namespace xbase
