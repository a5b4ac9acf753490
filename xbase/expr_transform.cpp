/*
 * Formats a value through a picture: parse_picture splits an optional "@" function list from the
 * template after the first space, and transform sends character and memo values to
 * transform_string, numbers to transform_number, dates to their default DToC text and logicals to
 * one letter. Results are appended to out; transform_number records where its text starts so that
 * @Z blanking and @B left-justifying touch only the text it appended.
 */
#include "xbase/expr_transform.h"

#include "xbase/codepage.h"
#include "xbase/date_text.h"
#include "xbase/number_format.h"

namespace xbase {

namespace {

struct Picture {
  bool upper = false;       // @!
  bool insert = false;      // @R: literals are inserted, not laid over the value
  bool blank_zero = false;  // @Z
  bool left = false;        // @B
  std::string_view mask;
};

Picture parse_picture(std::string_view text) {
  Picture p;
  if (!text.empty() && text[0] == '@') {
    std::size_t end = text.find(' ');
    // The functions run from after "@" to the first space; without a space the whole rest is
    // functions and the mask stays empty.
    std::string_view functions = text.substr(1, end == std::string_view::npos ? end : end - 1);
    for (char f : functions) {
      switch (f) {
        case '!':
          p.upper = true;
          break;
        case 'R':
        case 'r':
          p.insert = true;
          break;
        case 'Z':
        case 'z':
          p.blank_zero = true;
          break;
        case 'B':
        case 'b':
          p.left = true;
          break;
        default:
          break;
      }
    }
    p.mask = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  } else {
    p.mask = text;
  }
  return p;
}

// Mask characters that consume a character of the value; every other character is a literal.
bool is_char_slot(char c) {
  return c == '!' || c == 'A' || c == 'N' || c == 'X' || c == '9' || c == '#' || c == 'a' ||
         c == 'n' || c == 'x' || c == 'L' || c == 'Y';
}

// Positions of a numeric mask that receive a digit, sign or blank.
bool is_digit_slot(char c) {
  return c == '9' || c == '#' || c == '*' || c == '$';
}

void transform_string(std::string_view s, const Picture& p, std::string& out) {
  if (p.mask.empty()) {
    for (char c : s) out += p.upper ? char(eswin::upper((unsigned char)c)) : c;
    return;
  }
  std::size_t i = 0;
  for (char m : p.mask) {
    if (is_char_slot(m)) {
      // Past the value's end, slots take blanks.
      char c = i < s.size() ? s[i] : ' ';
      ++i;
      if (m == '!' || p.upper) c = char(eswin::upper((unsigned char)c));
      out += c;
    } else {
      out += m;
      // With '99-99' on '1234' the '-' replaces '3', giving '12-4 '; with '@R 99-99' the result is
      // '12-34'.
      if (!p.insert) ++i;  // laid over the value: the value's character is dropped
    }
  }
}

void transform_number(const Value& v, const Picture& p, std::string& out) {
  std::size_t start = out.size();
  bool zero = v.is_integer() ? v.as_integer() == 0 : v.as_double() == 0;
  if (p.mask.empty()) {
    append_str(out, v, std::nullopt, std::nullopt);
  } else {
    // '9,999.99' counts 4 integer and 2 decimal slots, so the number is formatted at width 7 with
    // 2 decimals ('1234.50') and spread over the mask as '1,234.50'.
    int int_slots = 0, dec_slots = 0;
    std::size_t point = p.mask.find('.');
    for (std::size_t k = 0; k < p.mask.size(); ++k) {
      if (!is_digit_slot(p.mask[k])) continue;
      (point != std::string_view::npos && k > point ? dec_slots : int_slots)++;
    }
    std::string digits;
    int size = dec_slots > 0 ? int_slots + 1 + dec_slots : int_slots;
    append_number(digits, v, size, dec_slots);
    // A value too wide for its slots (12345 in '999') fills the whole mask with asterisks.
    if (size == 0 || digits[0] == '*') {
      out.append(p.mask.size(), '*');
      return;
    }
    std::size_t d = 0;  // next character of `digits`
    for (std::size_t k = 0; k < p.mask.size(); ++k) {
      char m = p.mask[k];
      if (is_digit_slot(m)) {
        char c = d < digits.size() ? digits[d++] : ' ';
        // Blank leading positions take the mask's own * or $ as fill.
        if (c == ' ' && (m == '*' || m == '$')) c = m;
        out += c;
      } else if (k == point) {
        out += '.';
        ++d;  // the point of `digits`
      } else if (m == ',') {
        char before = out.size() > start ? out.back() : ' ';
        // A separator after a digit stays, after a * fill becomes *, and otherwise becomes a
        // blank, so 5 in '9,999' gives '    5'.
        out += (before >= '0' && before <= '9') ? ',' : (before == '*' ? '*' : ' ');
      } else {
        out += m;
      }
    }
  }
  if (p.blank_zero && zero) {
    // @Z blanks every character appended here but keeps the length.
    out.replace(start, out.size() - start, out.size() - start, ' ');
  } else if (p.left) {
    // @B moves the leading blanks to the end, keeping the length.
    std::size_t lead = out.find_first_not_of(' ', start);
    if (lead != std::string::npos && lead > start) {
      std::size_t n = lead - start;
      out.erase(start, n);
      out.append(n, ' ');
    }
  }
}

}  // namespace

bool transform(const Value& value, std::string_view picture, std::string& out) {
  Picture p = parse_picture(picture);
  switch (value.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      transform_string(value.str(), p, out);
      return true;
    case ValueType::Numeric:
      transform_number(value, p, out);
      return true;
    case ValueType::Date:
      append_dtoc(out, value.as_date());
      return true;
    case ValueType::Logical: {
      // Any Y or y in the mask selects Y/N instead of T/F.
      bool yes_no = p.mask.find_first_of("Yy") != std::string_view::npos;
      out += value.as_logical() ? (yes_no ? 'Y' : 'T') : (yes_no ? 'N' : 'F');
      return true;
    }
    case ValueType::Nil:
      return true;
  }
  return false;
}

}  // namespace xbase
