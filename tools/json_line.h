// The one-line JSON objects renova-dbf reads and writes: flat objects whose values are strings,
// numbers, booleans or null. Enough for record dumps and loads, nothing more.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace renova_dbf {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString } kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // the string (UTF-8), or the number exactly as written
};

using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// Parses one object; nullopt with `error` set for anything else (nested values included).
std::optional<JsonObject> parse_json_object(std::string_view line, std::string* error);

// A JSON string literal for UTF-8 text, control characters escaped.
std::string json_string(std::string_view utf8);

}  // namespace renova_dbf
