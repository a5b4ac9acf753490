// Process-wide settings of the runtime, set once at start-up and read by every layer: the code
// page, date handling, whether deleted records are hidden, the default open mode, the working date,
// and the folder settings of the common library. Also the runtime's network-error flag and last
// error code, which quiet open and lock failures set for the openers to test. One process, one
// thread: these are plain data behind one accessor, the only global state the system keeps.
#pragma once

#include <string>

namespace xbase {

struct Settings {
  std::string codePage = "ESWIN";
  std::string dateFormat = "dd-mm-yy";  // day-month-year, two-digit year, century display off
  int epoch = 1920;                     // two-digit years read as 1920..2019
  bool deletedHidden = true;            // navigation, appends and copies skip deleted records
  bool exclusiveDefault = true;         // tables opened without an explicit mode are exclusive
  bool exact = false;                   // SET EXACT OFF: non-exact text comparison
  std::string workingDate;              // "YYYYMMDD", the date at start-up

  // Folder settings of the common library (each with its trailing separator, as the library keeps
  // them): the start folder, the data folder and the reports folder.
  std::string pathStart;
  std::string pathDbf;
  std::string pathInforme;

  // The runtime's network-error flag and the operating-system code of the last quiet failure.
  bool networkError = false;
  int lastErrorCode = 0;

  // Debug mode of the application (changes the generic mail error text).
  bool debugMode = false;
};

// The settings of this process.
Settings& settings();

}  // namespace xbase
