#include "run/run_options.h"

#include <string_view>

namespace renova {

namespace {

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

// The list rule of the system: pieces between separators, each trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t at = text.find(separator);
    std::string_view piece = alltrim(text.substr(0, at));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

bool take_value(std::string_view argument, std::string_view prefix, std::string& value) {
  std::string_view trimmed = ltrim(argument);
  if (!trimmed.starts_with(prefix)) return false;
  value = std::string(trimmed.substr(prefix.size()));
  return true;
}

}  // namespace

RunOptions parse_run_options(const std::vector<std::string>& arguments) {
  RunOptions options;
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
      options.aCodEmpresas = split_list(value, ',');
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
