/*
 * Cuts a text at each separator, trimming the pieces and dropping the empty ones.
 */
#include "paths/split.h"

#include "paths/text_trim.h"

namespace renova {

namespace {

bool only_spaces(std::string_view text) {
  for (char c : text)
    if (!internal::is_leading_space(c)) return false;
  return true;
}

}  // namespace

std::vector<std::string> SPLIT(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  // The loop stops once the rest holds only blanks, tabs or line breaks, so a trailing separator
  // or whitespace tail adds no empty piece. The final piece is therefore never blank.
  while (!only_spaces(rest)) {
    std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) {
      pieces.emplace_back(internal::alltrim(rest));
      break;
    }
    std::string_view piece = internal::alltrim(rest.substr(0, at));
    if (!piece.empty()) pieces.emplace_back(piece);
    rest = rest.substr(at + 1);
  }
  return pieces;
}

}  // namespace renova
