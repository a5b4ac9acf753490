// How the updater finds its ODBC driver without any system-wide file: the driver manager reads
// the driver registrations from the folder named by ODBCSYSINI, and the build (or installation)
// puts an odbcinst.ini beside the executable that names the driver library.
#pragma once

#include <string>

namespace renova {

// Points the driver manager at `folder` when ODBCSYSINI is not set and the folder holds an
// odbcinst.ini. Answers true when ODBCSYSINI was set here. Must run before the first ODBC call,
// since the manager reads its configuration then.
bool register_odbc_drivers_from(const std::string& folder);

// register_odbc_drivers_from the running executable's folder: called once at start-up.
bool ensure_odbc_driver_registration();

}  // namespace renova
