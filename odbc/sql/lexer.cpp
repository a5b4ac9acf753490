// Tokenizer for the Jet and FoxPro dialects.
#include <cctype>
#include <cstdio>

#include "odbc/sql/token.h"

namespace odbc::sql {
namespace {

// Bytes of 0x80 and above count as letters, so non-ASCII letters in either client character set
// stay inside one word token.
bool is_word_start(unsigned char c) {
  return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool is_word_char(unsigned char c) {
  return std::isalnum(c) || c == '_' || c >= 0x80;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// February is allowed 29 days by the table, and the leap check below rejects the 29th in other
// years. For example, 1900 is not a leap year but 2000 is.
bool valid_ymd(int y, int m, int d) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

}  // namespace

std::string normalize_date(std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  int a = 0, b = 0, c = 0, hh = 0, mi = 0, ss = 0, used = 0;
  char s1 = 0, s2 = 0;
  // %n records how many characters the date part used, so the time part can be parsed from the
  // rest. Fewer than five fields, as in "2024-01", gives an empty result.
  if (std::sscanf(s.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &used) != 5) return "";
  if (s1 != s2 || (s1 != '/' && s1 != '-' && s1 != '.')) return "";
  int y, m, d;
  // Year first only when the first separator sits at offset 4, as in "2024-01-05". "12/31/99" has
  // it at offset 2 and is read as month, day, year.
  if (used >= 5 && s.find_first_of("/-.") == 4) {  // year first
    y = a, m = b, d = c;
  } else {  // month/day/year, both drivers' reading of a literal
    m = a, d = b, y = c;
    // Two-digit years pivot at 30: "1/2/29" is 2029 and "1/2/30" is 1930.
    if (y < 100) y += y < 30 ? 2000 : 1900;
  }
  if (!valid_ymd(y, m, d)) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  std::string rest = s.substr(used);
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  if (rest.empty()) return buf;
  // A time needs at least hours and minutes; the seconds stay 0 when omitted.
  int n = std::sscanf(rest.c_str(), "%d:%d:%d", &hh, &mi, &ss);
  if (n < 2 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) return "";
  std::string upper = upper_ascii(rest);
  // The markers are looked for anywhere in the rest. "3:04 PM" becomes 15:04:00 and "12:10 AM"
  // becomes 00:10:00.
  if (upper.find("PM") != std::string::npos && hh < 12) hh += 12;
  if (upper.find("AM") != std::string::npos && hh == 12) hh = 0;
  char tbuf[16];
  std::snprintf(tbuf, sizeof tbuf, " %02d:%02d:%02d", hh, mi, ss);
  return std::string(buf) + tbuf;
}

// Each pass takes the blanks before one token and then one token. The final kEnd token carries any
// trailing blanks, so the whole input is kept across the tokens' space and text.
std::vector<Token> tokenize(std::string_view in, Dialect dialect) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = in.size();
  auto at = [&](size_t k) -> unsigned char {
    return k < n ? static_cast<unsigned char>(in[k]) : 0;
  };
  while (true) {
    Token t;
    size_t ws = i;
    while (i < n && std::isspace(at(i))) ++i;
    t.space = std::string(in.substr(ws, i - ws));
    if (i >= n) {
      t.kind = TokenKind::kEnd;
      out.push_back(std::move(t));
      return out;
    }
    size_t start = i;
    unsigned char c = at(i);
    // In FoxPro a bracket opens a string and cannot be escaped by doubling. In Jet it is handled
    // below as a name.
    if (c == '\'' || c == '"' || (c == '[' && dialect == Dialect::kFoxPro)) {
      // Quoted strings; a doubled quote stands for itself. FoxPro brackets delimit strings too.
      char close = c == '[' ? ']' : static_cast<char>(c);
      ++i;
      while (true) {
        if (i >= n)
          throw TranslateError("unterminated string literal: " + std::string(in.substr(start, 40)));
        if (in[i] == close) {
          // A doubled quote such as 'it''s' adds one quote to the value and keeps scanning.
          if (close != ']' && i + 1 < n && in[i + 1] == close) {
            t.value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.value += in[i++];
      }
      t.kind = TokenKind::kString;
    } else if (c == '[') {
      size_t close = in.find(']', i);
      if (close == std::string_view::npos) throw TranslateError("unterminated [name]");
      t.kind = TokenKind::kName;
      t.value = std::string(in.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '#' && dialect == Dialect::kJet) {
      size_t close = in.find('#', i + 1);
      if (close == std::string_view::npos) throw TranslateError("unterminated #date# literal");
      t.kind = TokenKind::kDate;
      t.value = normalize_date(in.substr(i + 1, close - i - 1));
      if (t.value.empty())
        throw TranslateError("invalid date literal " + std::string(in.substr(i, close - i + 1)));
      i = close + 1;
    } else if (c == '{' && dialect == Dialect::kFoxPro &&
               (at(i + 1) == '^' || at(i + 1) == '}' || std::isdigit(at(i + 1)) ||
                (at(i + 1) == ' ' &&
                 (at(i + 2) == '}' || at(i + 2) == '^' || std::isdigit(at(i + 2)))))) {
      // Reached only when the brace is followed by ^, }, a digit, or one blank and then one of
      // those. Any other brace, such as the start of an ODBC escape {fn ...}, becomes an operator
      // token.
      size_t close = in.find('}', i);
      if (close == std::string_view::npos) throw TranslateError("unterminated {date} literal");
      std::string body(in.substr(i + 1, close - i - 1));
      std::string trimmed;
      for (char ch : body)
        if (ch != ' ' || !trimmed.empty()) trimmed += ch;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      t.kind = TokenKind::kDate;
      // {}, {^}, {/  /} and {//} are blank dates: a kDate token whose value stays empty.
      if (!trimmed.empty() && trimmed != "^" && trimmed != "/  /" && trimmed != "//") {
        bool strict = trimmed[0] == '^';
        std::string date = strict ? trimmed.substr(1) : trimmed;
        // {^yyyy-mm-dd} is year first whatever the separator.
        t.value = normalize_date(date);
        if (t.value.empty())
          throw TranslateError("invalid date literal " + std::string(in.substr(i, close - i + 1)));
      }
      i = close + 1;
    } else if (std::isdigit(c) || (c == '.' && std::isdigit(at(i + 1)))) {
      while (std::isdigit(at(i))) ++i;
      // A number never includes a sign; a leading minus is a separate operator token. Letters
      // right after digits start a new token, so "12ab" is the number 12 followed by the word ab.
      if (at(i) == '.' && std::isdigit(at(i + 1))) {
        ++i;
        while (std::isdigit(at(i))) ++i;
      } else if (at(i) == '.' && !std::isalpha(at(i + 1))) {
        ++i;  // "5." is a number; "5.AND." is not
      }
      // An exponent is taken only when a digit follows the e or its sign, so "2e" stays the number
      // 2 followed by the word e.
      if ((at(i) == 'e' || at(i) == 'E') &&
          (std::isdigit(at(i + 1)) ||
           ((at(i + 1) == '+' || at(i + 1) == '-') && std::isdigit(at(i + 2))))) {
        i += 2;
        while (std::isdigit(at(i))) ++i;
      }
      t.kind = TokenKind::kNumber;
    } else if (c == '.' && dialect == Dialect::kFoxPro && std::isalpha(at(i + 1))) {
      size_t k = i + 1;
      while (std::isalpha(at(k))) ++k;
      std::string word = upper_ascii(in.substr(i + 1, k - i - 1));
      // Only these words between dots form a dot word. In "t.name" without a closing dot, the dot
      // becomes a one-character operator and the name a separate word.
      if (at(k) == '.' && (word == "T" || word == "F" || word == "Y" || word == "N" ||
                           word == "NULL" || word == "AND" || word == "OR" || word == "NOT")) {
        t.kind = TokenKind::kDotWord;
        t.value = word;
        i = k + 1;
      } else {
        t.kind = TokenKind::kOp;
        ++i;
      }
    } else if (is_word_start(c)) {
      while (is_word_char(at(i))) ++i;
      t.kind = TokenKind::kWord;
    } else {
      // Two-character operators are tried against the input; anything else, including a lone '.',
      // '!' or '{', is a one-character operator.
      static const char* const kTwo[] = {"<>", "<=", ">=", "!=", "==", "||"};
      t.kind = TokenKind::kOp;
      i += 1;
      for (const char* two : kTwo)
        if (in.substr(start, 2) == two) i = start + 2;
    }
    t.text = std::string(in.substr(start, i - start));
    out.push_back(std::move(t));
  }
}

}  // namespace odbc::sql
