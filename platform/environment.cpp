/*
 * Reads and sets process environment variables through getenv and setenv, turning failures into
 * the platform's os codes.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>

#include "platform/os_error.h"

namespace platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // The text is copied out because getenv's storage can change with later environment changes.
  return std::string(value);
}

int set_environment_variable(const std::string& name, const std::string& value) {
  // An empty name or one holding `=` is refused before setenv is called.
  if (name.empty() || name.find('=') != std::string::npos) return kOsInvalidParameter;
  if (::setenv(name.c_str(), value.c_str(), 1) != 0)
    return errno == ENOMEM ? kOsNotEnoughMemory : kOsInvalidParameter;
  return kOsOk;
}

}  // namespace platform
