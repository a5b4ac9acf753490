// Splits expression text into tokens: literals, names, operators (including the dotted .AND.
// .OR. .NOT. and .T. .F. .Y. .N.). Reports malformed literals as syntax errors. Internal to the
// expression compiler.
#pragma once

#include <cstddef>
#include <string_view>

namespace xbase::expr_internal {

enum class Tok {
  End,
  Number,
  String,
  Name,
  True,
  False,
  And,
  Or,
  Not,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Power,
  Equal,
  ExactEqual,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Dollar,
  LParen,
  RParen,
  Comma,
  Arrow,
  ColonColon,
  Colon,
  Assign,
};

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // the token as written (a string literal without its delimiters)
  std::size_t pos = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  // The next token; throws the syntax error of a malformed literal or an unknown character.
  Token next();

 private:
  bool dotted_word_at(std::size_t i) const;
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace xbase::expr_internal
