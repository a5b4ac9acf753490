// Connection strings and DSN attributes: `key=value;` pairs with `{...}` values, and the session
// options they describe (dialect, folder, deleted-record visibility, client character set).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "odbc/engine/session.h"

namespace odbc::engine {

// Attributes by upper-case key; the first occurrence of a key wins.
class ConnectionAttributes {
 public:
  // Parses `key=value;...`; a value in braces may hold `;` and `}}` stands for `}`. Throws
  // EngineError (08001) for an unterminated brace.
  static ConnectionAttributes parse(std::string_view text);

  std::optional<std::string> get(std::string_view key) const;
  // Adds a value unless the key is present already (DSN and driver defaults fill the gaps).
  void add(std::string_view key, std::string value);

 private:
  std::map<std::string, std::string> values_;
};

// The session options of a connection. Throws EngineError: IM008 without a folder (the driver
// shows no dialog), HY000 for a database container (SourceType=DBC).
SessionOptions session_options(const ConnectionAttributes& attributes);

}  // namespace odbc::engine
