/*
 * Reads one flat JSON object per line with a hand-written recursive-descent parser, and writes the
 * JSON string literals that dump uses. Parser walks a string_view with a single cursor, i_. Each
 * helper either consumes what it recognises and answers true, or answers false, and object() turns
 * any failure into a message carrying the cursor's 1-based column. Values are strings, numbers
 * kept as their source text, booleans and null; arrays and nested objects are refused. json_string
 * escapes quotes, backslashes, C0 controls, DEL and C1 controls, and copies all other bytes
 * unchanged.
 */
#include "tools/json_line.h"

#include <cstdint>
#include <cstdio>

namespace renova_dbf {

namespace {

class Parser {
 public:
  // The view must stay valid while parsing; text is copied only into the keys and values that are
  // stored.
  explicit Parser(std::string_view s) : s_(s) {}

  // Keys keep their input order and are not merged, so a repeated name appears twice in the
  // result; "{}" gives an empty object.
  std::optional<JsonObject> object(std::string* error) {
    JsonObject out;
    skip();
    if (!eat('{')) return fail(error, "expected '{'");
    skip();
    if (eat('}')) return finish(out, error);
    for (;;) {
      skip();
      std::string key;
      // A ',' must be followed by a string key, so a trailing comma fails here with "expected a
      // field name".
      if (!string(&key)) return fail(error, "expected a field name");
      skip();
      if (!eat(':')) return fail(error, "expected ':'");
      skip();
      JsonValue v;
      if (!value(&v)) return fail(error, "unsupported value for \"" + key + "\"");
      out.emplace_back(std::move(key), std::move(v));
      skip();
      if (eat(',')) continue;
      if (eat('}')) return finish(out, error);
      return fail(error, "expected ',' or '}'");
    }
  }

 private:
  // Trailing whitespace is allowed, but anything else after the closing brace fails, so a line
  // holds exactly one object.
  std::optional<JsonObject> finish(JsonObject& out, std::string* error) {
    skip();
    if (i_ != s_.size()) return fail(error, "text after the object");
    return std::move(out);
  }
  // error must not be null. The column is the cursor plus one, e.g. "[1]" fails at i_ 0 as
  // "expected '{' at column 1".
  std::optional<JsonObject> fail(std::string* error, const std::string& why) {
    *error = why + " at column " + std::to_string(i_ + 1);
    return std::nullopt;
  }
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
      ++i_;
  }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // substr clamps at the end of the text, so "nul" at the end fails the comparison instead of
  // reading past it.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  // Encodes a code point of up to 21 bits in 1 to 4 bytes; e.g. 0x100 is below 0x800, so it gives
  // 0xC0|4 and 0x80|0, which is C4 80.
  static void utf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += char(cp);
    } else if (cp < 0x800) {
      *out += char(0xC0 | (cp >> 6));
      *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += char(0xE0 | (cp >> 12));
      *out += char(0x80 | ((cp >> 6) & 0x3F));
      *out += char(0x80 | (cp & 0x3F));
    } else {
      *out += char(0xF0 | (cp >> 18));
      *out += char(0x80 | ((cp >> 12) & 0x3F));
      *out += char(0x80 | ((cp >> 6) & 0x3F));
      *out += char(0x80 | (cp & 0x3F));
    }
  }
  // Consumes exactly four hex digits of either case; on a bad digit the cursor has already moved
  // past it, which shows in the failure column.
  bool hex4(unsigned* cp) {
    if (i_ + 4 > s_.size()) return false;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= unsigned(c - 'A' + 10);
      else
        return false;
    }
    *cp = v;
    return true;
  }
  // Raw bytes below 0x20 are refused, because JSON requires them escaped; other bytes, multibyte
  // UTF-8 included, are copied without validation.
  bool string(std::string* out) {
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (std::uint8_t(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          unsigned cp;
          if (!hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low;
            if (!literal("\\u") || !hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low surrogate that arrives alone is refused.
            return false;
          }
          utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // null leaves the default kNull and false leaves boolean at its default false, so v must be a
  // fresh JsonValue.
  bool value(JsonValue* v) {
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '"') {
      v->kind = JsonValue::Kind::kString;
      return string(&v->text);
    }
    if (literal("null")) return true;
    if (literal("true")) {
      v->kind = JsonValue::Kind::kBool;
      v->boolean = true;
      return true;
    }
    if (literal("false")) {
      v->kind = JsonValue::Kind::kBool;
      return true;
    }
    // Numbers need an optional minus, at least one digit, an optional fraction with digits and an
    // optional exponent with digits, so '+1' and '.5' are refused while 012 is accepted. The text
    // is kept as written, e.g. -12.35 stays "-12.35", and conversion is left to the caller.
    std::size_t start = i_;
    if (c == '-') ++i_;
    std::size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == digits) return false;
    if (eat('.')) {
      std::size_t frac = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == frac) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      std::size_t exp = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == exp) return false;
    }
    v->kind = JsonValue::Kind::kNumber;
    v->text = std::string(s_.substr(start, i_ - start));
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<JsonObject> parse_json_object(std::string_view line, std::string* error) {
  return Parser(line).object(error);
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    // C1 controls (U+0080..U+009F, encoded C2 80..C2 9F) are escaped like the C0 ones.
    if (std::uint8_t(c) == 0xC2 && i + 1 < utf8.size() && std::uint8_t(utf8[i + 1]) >= 0x80 &&
        std::uint8_t(utf8[i + 1]) <= 0x9F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(std::uint8_t(utf8[i + 1])));
      out += buf;
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (std::uint8_t(c) < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(std::uint8_t(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace renova_dbf
