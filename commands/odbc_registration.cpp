#include "commands/odbc_registration.h"

#include "paths/path_util.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/process.h"

namespace renova {

namespace {
constexpr const char* kSysIniVariable = "ODBCSYSINI";
}  // namespace

bool register_odbc_drivers_from(const std::string& folder) {
  // A setting made by whoever started us (a test, an administrator) wins over ours.
  if (platform::environment_variable(kSysIniVariable)) return false;
  if (folder.empty() || !platform::file_exists(COMBINEPATH(folder, "odbcinst.ini"))) return false;
  return platform::set_environment_variable(kSysIniVariable, folder) == 0;
}

bool ensure_odbc_driver_registration() {
  return register_odbc_drivers_from(platform::executable_folder());
}

}  // namespace renova
