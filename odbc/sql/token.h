// Tokens of the two SQL dialects the driver accepts (Jet and FoxPro). The lexer keeps each token's
// leading white space so that a translation keeps the statement's layout.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace odbc::sql {

enum class Dialect { kJet, kFoxPro };

enum class TokenKind {
  kWord,     // identifier or keyword
  kName,     // bracketed name (Jet `[name]`): value holds the name
  kString,   // string literal: value holds the decoded text
  kNumber,   // numeric literal
  kDate,     // date literal: value holds "YYYY-MM-DD" (or with time), "" for a blank date
  kDotWord,  // FoxPro `.T.`, `.AND.`...: value holds the upper-case word between the dots
  kOp,       // operator or punctuation
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;   // the token as written
  std::string value;  // decoded value (see TokenKind)
  std::string space;  // white space before the token
};

// A statement the translator cannot turn into SQLite SQL; the message names the construct.
class TranslateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a statement into tokens; the last one is kEnd. Throws TranslateError on an unterminated
// literal or a malformed date literal.
std::vector<Token> tokenize(std::string_view text, Dialect dialect);

// "YYYY-MM-DD" (plus " HH:MM:SS" when a time is given) for a date written as mm/dd/yyyy (US order,
// as both drivers read it), yyyy-mm-dd or yyyy/mm/dd; empty when the text is not a valid date.
std::string normalize_date(std::string_view text);

}  // namespace odbc::sql
