#include "paths/split.h"

#include <gtest/gtest.h>

using namespace renova;

namespace {

// Empty pieces before, between or after separators vanish, and a text of only separators or
// whitespace gives no pieces at all.
TEST(Split, PiecesAreTrimmedAndNeverEmpty) {
  using V = std::vector<std::string>;
  struct Case {
    std::string_view text;
    char separator;
    V pieces;
  } cases[] = {
      {"0001#texto", '#', {"0001", "texto"}},
      {"a, ,b", ',', {"a", "b"}},
      {"a,b,", ',', {"a", "b"}},
      {"", ',', {}},
      {" \t\r\n ", ',', {}},
      {",,,", ',', {}},
      {"  uno  ;\tdos ; tres", ';', {"uno", "dos", "tres"}},
      {"sin separador ", ',', {"sin separador"}},
      {"a,b, \r\n", ',', {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SPLIT(c.text, c.separator), c.pieces) << c.text;
}

}  // namespace
