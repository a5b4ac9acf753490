// Trimming as the system does it everywhere: leading blanks, tabs, line feeds and carriage
// returns go, and trailing blanks only.
#pragma once

#include <string_view>

namespace renova::internal {

inline bool is_leading_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline std::string_view alltrim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_leading_space(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

}  // namespace renova::internal
