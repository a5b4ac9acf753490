// Where the program lives and where temporary files go: the executable's folder in the forms the
// system asks for, the company folders beside it, the temporary folder and a new temporary file.
// Nothing is cached: each call asks the operating system again.
#pragma once

#include <string>
#include <string_view>

namespace renova {

// The executable's folder with its trailing separator ("C:\App\Bin\").
std::string GETEXEPATH();
// The executable's folder followed by "..\", unresolved ("C:\App\Bin\..\").
std::string GETPROGRAMPATH();
// The "EMP" folder beside the executable's folder, resolved ("C:\App\EMP\").
std::string GETPATH_EMP();
// The current company's "EMP" folder; the updater has no current company, so it is GETPATH_EMP.
std::string GETPATH_EMPXXXX();
// The executable's folder without a trailing separator ("C:\App\Bin").
std::string CURDIRS();

// The temporary folder with its trailing separator.
std::string GETTEMPPATH();
// The full name of a new empty file "TMP" + number + ".TMP" in the temporary folder, or "" when
// none could be created.
std::string cGetTempFileName();

namespace internal {

// The folder forms above for a given executable file name.
std::string exe_path_of(std::string_view executable);
std::string program_path_of(std::string_view executable);
std::string path_emp_of(std::string_view executable, std::string_view company = {});
std::string curdirs_of(std::string_view executable);

}  // namespace internal

}  // namespace renova
