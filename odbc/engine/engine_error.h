// A failure of the engine with the SQLSTATE the driver reports for it.
#pragma once

#include <stdexcept>
#include <string>

namespace odbc::engine {

class EngineError : public std::runtime_error {
 public:
  EngineError(std::string sqlstate, const std::string& message)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const { return sqlstate_; }

 private:
  std::string sqlstate_;
};

// The SQLSTATE of an SQLite error message: missing table 42S02, missing column 42S22, syntax and
// unknown functions 42000, anything else HY000.
std::string sqlstate_of(const std::string& sqlite_message);

}  // namespace odbc::engine
