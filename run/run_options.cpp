/*
 * Turns the argument list into RunOptions in one pass. Prefix options are matched on the argument
 * with its leading whitespace removed, while flags match only the argument exactly as given. Every
 * match overwrites earlier ones.
 */
#include "run/run_options.h"

#include <string_view>

#include "paths/split.h"

namespace renova {

namespace {

// Tab, newline and carriage return count as leading blanks, but alltrim strips only spaces from
// the end, so "/?\r\n" is not a usage request.
bool is_leading_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view ltrim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_leading_space(text[begin])) ++begin;
  return text.substr(begin);
}

std::string_view alltrim(std::string_view text) {
  text = ltrim(text);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The match is case-sensitive, and the value is everything after the prefix with trailing blanks
// included. For example, "  /RESULTPATH: R " gives " R ".
bool take_value(std::string_view argument, std::string_view prefix, std::string& value) {
  std::string_view trimmed = ltrim(argument);
  if (!trimmed.starts_with(prefix)) return false;
  value = std::string(trimmed.substr(prefix.size()));
  return true;
}

}  // namespace

RunOptions parse_run_options(const std::vector<std::string>& arguments) {
  RunOptions options;
  // Usage is shown only when "/?" is the sole argument. Alongside other arguments, "/?" matches no
  // branch below and is ignored.
  if (arguments.size() == 1 && alltrim(arguments[0]) == "/?") {
    options.showUsage = true;
    return options;
  }
  for (const std::string& argument : arguments) {
    std::string value;
    if (take_value(argument, "/TARGETPATH:", value)) {
      options.cTargetPath = value;
    } else if (take_value(argument, "/SOURCEPATH:", value)) {
      options.cSourcePath = value;
    } else if (argument == "/E") {
      options.lControlError = false;
    } else if (take_value(argument, "/CODEMP:", value)) {
      // lConCodigos is set even when the list is empty, so "/CODEMP:" means no company at all.
      options.aCodEmpresas = SPLIT(value, ',');
      options.lConCodigos = true;
    } else if (argument == "/SE") {
      options.lSoloEmpresas = true;
    } else if (argument == "/SC") {
      options.lSoloComandos = true;
    } else if (take_value(argument, "/ERRORFILE:", value)) {
      options.cPathFileError = value;
    } else if (argument == "/NMR") {
      options.lNoMostrarResultado = true;
    } else if (argument == "/S") {
      options.lSilentMode = true;
    } else if (take_value(argument, "/RESULTPATH:", value)) {
      options.cResultPath = value;
    }
  }
  return options;
}

}  // namespace renova
