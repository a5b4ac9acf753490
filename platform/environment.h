// The process environment: reading and setting one variable. Variables set here reach the
// libraries loaded into this process (the ODBC driver manager reads its configuration folder from
// one) and the programs it starts.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, replacing any value. 0, or an os code (87 for a name the system refuses).
int set_environment_variable(const std::string& name, const std::string& value);

}  // namespace platform
