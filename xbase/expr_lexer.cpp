/*
 * Splits expression text into tokens, one per next() call. Each call skips blanks and records the
 * token's start offset. It then reads a number (decimal or 0x hex), a name, a quoted or bracketed
 * string, a dotted word such as .AND. or .T. in any case, or an operator of one or two characters.
 * At the end of the text it returns a default Token. Malformed input throws syntax_error with the
 * whole text.
 */
#include "xbase/expr_lexer.h"

#include "xbase/expr_error.h"

namespace xbase::expr_internal {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The dotted words, any letter case.
struct Dotted {
  const char* word;
  Tok kind;
};
const Dotted kDotted[] = {{"AND", Tok::And}, {"OR", Tok::Or},  {"NOT", Tok::Not}, {"T", Tok::True},
                          {"F", Tok::False}, {"Y", Tok::True}, {"N", Tok::False}};

// Folds only ASCII a-z to upper case and requires equal lengths: "and" matches AND, "ANDX" does
// not.
bool same_word(std::string_view text, const char* word) {
  std::size_t n = 0;
  for (; word[n]; ++n) {
    if (n >= text.size()) return false;
    char c = text[n];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != word[n]) return false;
  }
  return n == text.size();
}

// The dotted word starting at text[i] == '.', or nullptr.
const Dotted* dotted_at(std::string_view text, std::size_t i, std::size_t& length) {
  std::size_t end = i + 1;
  while (end < text.size() && is_name_char(text[end])) ++end;
  // A word needs at least one name character and a closing point. For ".or." the length is 4; ".."
  // and ".5" give nullptr.
  if (end >= text.size() || text[end] != '.' || end == i + 1) return nullptr;
  std::string_view word = text.substr(i + 1, end - i - 1);
  for (const Dotted& d : kDotted) {
    if (same_word(word, d.word)) {
      length = end - i + 1;
      return &d;
    }
  }
  return nullptr;
}

}  // namespace

bool Lexer::dotted_word_at(std::size_t i) const {
  std::size_t length;
  return dotted_at(text_, i, length) != nullptr;
}

Token Lexer::next() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
    ++pos_;
  Token t;
  t.pos = pos_;
  if (pos_ >= text_.size()) return t;
  const char c = text_[pos_];
  auto single = [&](Tok kind, std::size_t length = 1) {
    t.kind = kind;
    t.text = text_.substr(pos_, length);
    pos_ += length;
    return t;
  };
  auto peek = [&](std::size_t ahead) {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  };

  // A number may start with a point followed by a digit, so ".5" is a number, not an unexpected
  // point.
  if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
    std::size_t start = pos_;
    // Hex needs a hex digit after the x. "0x" alone lexes as the number 0 followed by the name x.
    if (c == '0' && (peek(1) == 'x' || peek(1) == 'X') && is_hex(peek(2))) {
      pos_ += 2;
      while (pos_ < text_.size() && is_hex(text_[pos_])) ++pos_;
    } else {
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
      // A point that opens a dotted word ends the number, so "1.AND.x" lexes as 1, .AND., x. Any
      // other point must be followed by a digit, so "1." throws.
      if (pos_ < text_.size() && text_[pos_] == '.' && !dotted_word_at(pos_)) {
        if (pos_ + 1 >= text_.size() || !is_digit(text_[pos_ + 1]))
          throw syntax_error("number ending in a point", text_);
        ++pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
      }
    }
    t.kind = Tok::Number;
    t.text = text_.substr(start, pos_ - start);
    return t;
  }
  if (is_name_start(c)) {
    std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    t.kind = Tok::Name;
    t.text = text_.substr(start, pos_ - start);
    return t;
  }
  if (c == '"' || c == '\'' || c == '[') {
    // A string ends at the first matching close character, with no escapes. A quote can appear
    // only inside the other kind of quote or inside brackets. The token text excludes the
    // delimiters.
    char close = c == '[' ? ']' : c;
    std::size_t end = text_.find(close, pos_ + 1);
    if (end == std::string_view::npos) throw syntax_error("unterminated string", text_);
    t.kind = Tok::String;
    t.text = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return t;
  }
  if (c == '.') {
    std::size_t length;
    if (const Dotted* d = dotted_at(text_, pos_, length)) return single(d->kind, length);
    throw syntax_error("unexpected '.'", text_);
  }
  switch (c) {
    case '+':
      return single(Tok::Plus);
    case '-':
      // Two-character operators are checked before one-character ones, so "->" is Arrow and "**"
      // is Power, like "^".
      return peek(1) == '>' ? single(Tok::Arrow, 2) : single(Tok::Minus);
    case '*':
      return peek(1) == '*' ? single(Tok::Power, 2) : single(Tok::Star);
    case '^':
      return single(Tok::Power);
    case '/':
      return single(Tok::Slash);
    case '%':
      return single(Tok::Percent);
    case '$':
      return single(Tok::Dollar);
    case '(':
      return single(Tok::LParen);
    case ')':
      return single(Tok::RParen);
    case ',':
      return single(Tok::Comma);
    case '#':
      // "#", "!=" and "<>" all give NotEqual.
      return single(Tok::NotEqual);
    case '=':
      return peek(1) == '=' ? single(Tok::ExactEqual, 2) : single(Tok::Equal);
    case '!':
      return peek(1) == '=' ? single(Tok::NotEqual, 2) : single(Tok::Not);
    case '<':
      if (peek(1) == '=') return single(Tok::LessEqual, 2);
      if (peek(1) == '>') return single(Tok::NotEqual, 2);
      return single(Tok::Less);
    case '>':
      return peek(1) == '=' ? single(Tok::GreaterEqual, 2) : single(Tok::Greater);
    case ':':
      // "::" and ":=" are tried before the single colon.
      if (peek(1) == ':') return single(Tok::ColonColon, 2);
      if (peek(1) == '=') return single(Tok::Assign, 2);
      return single(Tok::Colon);
    default:
      break;
  }
  // Any other character, such as ";" or "@", is a syntax error.
  throw syntax_error("unexpected character '" + std::string(1, c) + "'", text_);
}

}  // namespace xbase::expr_internal
