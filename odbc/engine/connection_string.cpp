// Connection-string parsing and the options it selects.
#include "odbc/engine/connection_string.h"

#include <cctype>

namespace odbc::engine {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  // Strips only spaces and tabs; an empty or all-blank input gives an empty string.
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string_view::npos ? "" : std::string(s.substr(a, b - a + 1));
}

}  // namespace

ConnectionAttributes ConnectionAttributes::parse(std::string_view text) {
  ConnectionAttributes out;
  size_t i = 0;
  // i marks the start of the next pair; each pass consumes one segment up to and including its
  // ';'.
  while (i < text.size()) {
    size_t eq = text.find('=', i), semi = text.find(';', i);
    // A segment with no '=' before its ';' is skipped whole, so ";noval;" adds nothing.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) break;  // a trailing word without a value
      i = semi + 1;
      continue;
    }
    std::string key = upper(trim(text.substr(i, eq - i)));
    size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::string value;
    // A braced value runs to the first single '}', with '}}' standing for one '}': {a;b}}c} gives
    // a;b}c. Text after the closing brace up to the next ';' is discarded.
    if (v < text.size() && text[v] == '{') {
      size_t k = v + 1;
      while (true) {
        if (k >= text.size()) throw EngineError("08001", "unterminated { in the connection string");
        if (text[k] == '}') {
          if (k + 1 < text.size() && text[k + 1] == '}') {
            value += '}';
            k += 2;
            continue;
          }
          break;
        }
        value += text[k++];
      }
      i = text.find(';', k);
      i = i == std::string_view::npos ? text.size() : i + 1;
    } else {
      size_t end = text.find(';', v);
      if (end == std::string_view::npos) end = text.size();
      // Unbraced values are trimmed, while braced ones keep their spaces.
      value = trim(text.substr(v, end - v));
      i = end + 1;
    }
    // A pair with an empty key, as in "=x;", is dropped. add() keeps the first value given for a
    // repeated key.
    if (!key.empty()) out.add(key, value);
  }
  return out;
}

std::optional<std::string> ConnectionAttributes::get(std::string_view key) const {
  // Keys are stored upper-cased, so lookups ignore case.
  auto it = values_.find(upper(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void ConnectionAttributes::add(std::string_view key, std::string value) {
  values_.emplace(upper(key), std::move(value));
}

SessionOptions session_options(const ConnectionAttributes& a) {
  SessionOptions o;
  std::string driver = upper(a.get("DRIVER").value_or(""));
  // Any SourceDB or SourceType attribute, or the searched marker in the upper-cased driver name,
  // selects kFoxPro; everything else gets kJet.
  bool fox = a.get("SOURCEDB") || a.get("SOURCETYPE") || driver.find("FOXPRO") != std::string::npos;
  o.dialect = fox ? sql::Dialect::kFoxPro : sql::Dialect::kJet;
  // Applies to both dialects, and a missing SourceType counts as DBF.
  if (upper(a.get("SOURCETYPE").value_or("DBF")) == "DBC")
    throw EngineError("HY000",
                      "database containers (SourceType=DBC) are not supported; use SourceType=DBF");
  // kFoxPro reads the folder only from SourceDB, while kJet prefers Dbq and falls back to
  // DefaultDir.
  o.folder = fox ? a.get("SOURCEDB").value_or("")
                 : a.get("DBQ").value_or(a.get("DEFAULTDIR").value_or(""));
  if (o.folder.empty())
    throw EngineError("IM008", "no folder given (Dbq or SourceDB) and no dialog can be shown");
  // Both drivers hide deleted records unless told otherwise (SET DELETED ON).
  std::string deleted = upper(a.get("DELETED").value_or("YES"));
  // Only NO, 0, OFF or FALSE show deleted records; any other value, or no value, hides them.
  o.show_deleted = deleted == "NO" || deleted == "0" || deleted == "OFF" || deleted == "FALSE";
  std::string charset = upper(a.get("CLIENTCHARSET").value_or(""));
  o.client_utf8 = charset == "UTF-8" || charset == "UTF8";
  return o;
}

}  // namespace odbc::engine
