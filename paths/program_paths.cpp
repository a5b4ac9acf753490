/*
 * Derives the program's folders from the executable's file name by chaining the path helpers.
 * GETDIRECTORYNAME takes the folder, COMBINEPATH adds a relative part, RESOLVEPATH folds `..`, and
 * ADDROOT ends the result in one separator. The public functions only pass the platform's
 * executable path to the internal forms, which lets those be tested with any name.
 */
#include "paths/program_paths.h"

#include "paths/path_util.h"
#include "paths/text_trim.h"
#include "platform/filesystem.h"
#include "platform/process.h"

namespace renova {

namespace internal {

// An absent folder part (an empty or root-only name) reaches ADDROOT as absent and gives "".
std::string exe_path_of(std::string_view executable) {
  return std::string(alltrim(ADDROOT(GETDIRECTORYNAME(executable))));
}

// ".." is appended but not resolved.
std::string program_path_of(std::string_view executable) {
  return std::string(alltrim(ADDROOT(COMBINEPATH(exe_path_of(executable), ".."))));
}

// The company code follows "EMP" with no separator: "0001" gives "..\EMP0001".
std::string path_emp_of(std::string_view executable, std::string_view company) {
  std::string relative = "..\\EMP" + std::string(company);
  return std::string(alltrim(ADDROOT(RESOLVEPATH(COMBINEPATH(exe_path_of(executable), relative)))));
}

std::string curdirs_of(std::string_view executable) {
  std::optional<std::string> folder = GETDIRECTORYNAME(executable);
  std::string text(alltrim(folder ? *folder : std::string()));
  // Only one trailing separator is dropped, so "C:\" becomes "C:".
  if (!text.empty() && is_trailing_separator(text.back())) text.pop_back();
  return text;
}

}  // namespace internal

std::string GETEXEPATH() {
  return internal::exe_path_of(platform::executable_path());
}

std::string GETPROGRAMPATH() {
  return internal::program_path_of(platform::executable_path());
}

std::string GETPATH_EMP() {
  return internal::path_emp_of(platform::executable_path());
}

std::string GETPATH_EMPXXXX() {
  return internal::path_emp_of(platform::executable_path(), /*company=*/"");
}

std::string CURDIRS() {
  return internal::curdirs_of(platform::executable_path());
}

std::string GETTEMPPATH() {
  return platform::temp_folder();
}

std::string cGetTempFileName() {
  std::string name;
  // A zero result means name holds the new file; any other code gives "".
  return platform::temp_file(platform::temp_folder(), "TMP", name) == 0 ? name : std::string();
}

}  // namespace renova
