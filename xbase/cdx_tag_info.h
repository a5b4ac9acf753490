// What one tag of a compound index is: name, expressions, key type and length, flags. The index
// stores everything except the key type, which the table supplies after compiling the key
// expression (the file does not record it).
#pragma once

#include <string>

namespace xbase {

struct CdxTagInfo {
  std::string name;      // upper-case, at most 10 bytes
  std::string key_expr;  // as given, blanks trimmed
  std::string for_expr;  // empty: no FOR condition
  char key_type = 'C';   // 'C' character, 'N' numeric, 'D' date, 'T' timestamp, 'L' logical
  int key_length = 0;    // C 1..240, N/D/T 8 (N 4 read only), L 1
  bool unique = false;
  bool descending = false;  // navigation only: the tree is stored ascending either way
};

}  // namespace xbase
