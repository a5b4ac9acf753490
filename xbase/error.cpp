/*
 * The builder of the runtime error object. The constructor records the raising function, upper
 * case and without class or arguments, as the innermost call level. Each setter fills one property
 * and returns *this, so the setters chain inside a throw expression.
 */
#include "xbase/error.h"

#include <string_view>

namespace xbase {

namespace {

// "void xbase::Table::open(const string&)" -> "OPEN": the runtime shows procedure names upper case,
// without class or arguments.
std::string procedure_name(std::string_view signature) {
  // The cuts go in order: the argument list first, then everything up to the last blank (return
  // type), then everything up to the last "::". Cutting at the last blank first could land inside
  // the arguments: "void xbase::Table::open(const string&)" goes to "void xbase::Table::open",
  // then "xbase::Table::open", then "open", and is shown as "OPEN".
  std::string_view name = signature;
  if (auto paren = name.find('('); paren != std::string_view::npos) name = name.substr(0, paren);
  if (auto blank = name.rfind(' '); blank != std::string_view::npos) name = name.substr(blank + 1);
  if (auto colons = name.rfind("::"); colons != std::string_view::npos)
    name = name.substr(colons + 2);
  std::string upper;
  // Only ASCII a-z change; any other byte, such as '~' or '_', passes through as is.
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return upper;
}

}  // namespace

Error::Error(std::string text, RaiseSite where) : description(std::move(text)) {
  // The call stack starts with this one entry, and called_from() appends outer levels after it.
  callStack.push_back({procedure_name(where.function), where.line});
}

Error& Error::subsystem(std::string name, std::optional<int> code) {
  subSystem = std::move(name);
  subCode = code;
  return *this;
}
Error& Error::gen(int code) {
  genCode = code;
  return *this;
}
Error& Error::os(int code) {
  osCode = code;
  return *this;
}
Error& Error::file(std::string name) {
  fileName = std::move(name);
  return *this;
}
Error& Error::op(std::string name) {
  operation = std::move(name);
  return *this;
}
Error& Error::arg(std::string value) {
  args.push_back(std::move(value));
  return *this;
}
Error& Error::defaultable(bool value) {
  canDefault = value;
  return *this;
}
Error& Error::retryable(bool value) {
  canRetry = value;
  return *this;
}
Error& Error::warning() {
  // No setter raises the severity again, so once warning() is called the error stays a warning.
  severity = 1;
  return *this;
}
Error& Error::called_from(std::string procedure, int line) {
  callStack.push_back({std::move(procedure), line});
  return *this;
}

}  // namespace xbase
