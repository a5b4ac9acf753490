/*
 * Implements the general error handler. A global nesting counter decides whether a resumable error
 * (a division by zero, or a quiet open, create or append-lock refusal) is absorbed here or must be
 * raised for a guarded step to catch. An error that will not be resumed becomes an Error.log
 * report and an error window, and the process then exits with 1. GuardedScope and
 * GeneralHandlerScope change the counter and put back the saved value on destruction, so the
 * nesting unwinds even when an exception leaves the scope. ERRORSYS routes exceptions that reach
 * std::terminate into the same fatal path, and lower layers can register section providers that
 * the report consults by heading.
 */
#include "support/error_handler.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <vector>

#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "support/error_text.h"
#include "support/user_interface.h"
#include "xbase/settings.h"

namespace renova {

namespace {

// Nesting of guarded steps whose error block is in force; 0 means the general handler is.
int guarded_depth = 0;
// Set on the first entry to handle_fatal_error and never cleared, since that function always ends
// the process. A second entry sees it and exits at once.
bool handler_running = false;

// Caps the call levels written to the report; deeper levels of the error's call stack are left
// out.
constexpr int kMaxCallLevels = 72;
constexpr const char* kNotAvailable = "   (no disponible)";
constexpr const char* kEol = "\r\n";

// Constructed on first use, so a registration works whatever order static initializers run in.
std::map<std::string, std::function<std::string()>>& section_providers() {
  static std::map<std::string, std::function<std::string()>> providers;
  return providers;
}

// Pads to two digits: 7 gives "07" and 12 gives "12".
std::string two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Day-month-year order. For example, day 5, month 3, hour 9, minute 4 and second 0 give
// "05-03-<year> 09:04:00".
std::string date_time(const platform::LocalTime& t) {
  return two(t.day) + "-" + two(t.month) + "-" + std::to_string(t.year) + " " + two(t.hour) + ":" +
         two(t.minute) + ":" + two(t.second);
}

// Integer division truncates: 1,572,864 bytes gives "1 MB", and anything under 1 MB gives "0 MB".
std::string megabytes(std::uint64_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

struct Section {
  std::string heading;
  std::vector<std::string> lines;
};

// Returns the fallback when no provider is registered, when the entry holds an empty function
// (which set_error_report_section with nullptr leaves behind), or when the provider answers an
// empty string.
std::string provided_or(const std::string& heading, const std::string& fallback) {
  auto& providers = section_providers();
  auto found = providers.find(heading);
  if (found == providers.end() || !found->second) return fallback;
  // A provider that fails must not cost the report.
  try {
    std::string text = found->second();
    return text.empty() ? fallback : text;
  } catch (...) {
    return fallback;
  }
}

// Writes the heading, an underline of '=' as long as the heading in bytes, the body, and a blank
// line. A body not ending in '\n' gets a line end first, so the blank line stays separate; an
// empty body leaves just the heading, the underline and one empty line.
void add(std::string& report, const std::string& heading, const std::string& body) {
  report += heading + kEol + std::string(heading.size(), '=') + kEol;
  report += body;
  if (!body.empty() && body.back() != '\n') report += kEol;
  report += kEol;
}

// Rethrows the exception in flight only to learn its type: runtime errors and standard exceptions
// go to the fatal handler as they are. Any other exception, or a terminate with no exception,
// falls through to the generic abnormal-end error, because handle_fatal_error never returns.
[[noreturn]] void on_terminate() {
  std::exception_ptr current = std::current_exception();
  if (current) {
    try {
      std::rethrow_exception(current);
    } catch (const xbase::Error& e) {
      handle_fatal_error(e);
    } catch (const std::exception& e) {
      handle_fatal_error(error_from_exception(e));
    } catch (...) {
    }
  }
  handle_fatal_error(xbase::Error("Terminaci\xf3n anormal del programa").subsystem("???", 0));
}

}  // namespace

// Only installs the terminate handler; the counter already starts at 0, so the general handler is
// in force from the start.
void ERRORSYS() {
  std::set_terminate(on_terminate);
}

bool general_handler_in_force() {
  return guarded_depth == 0;
}

// Restores the exact saved depth on destruction rather than decrementing, so scopes must end in
// the reverse order of their creation, which block scope guarantees.
GuardedScope::GuardedScope() : saved_(guarded_depth) {
  ++guarded_depth;
}
GuardedScope::~GuardedScope() {
  guarded_depth = saved_;
}

// Sets the depth to 0 whatever the nesting, and the destructor puts the guarded depth back: inside
// two guarded steps the depth goes 2 → 0 → 2.
GeneralHandlerScope::GeneralHandlerScope() : saved_(guarded_depth) {
  guarded_depth = 0;
}
GeneralHandlerScope::~GeneralHandlerScope() {
  guarded_depth = saved_;
}

// True only for a zero-division error outside every guarded step; the caller then yields 0 instead
// of raising the error.
bool handle_division_by_zero(const xbase::Error& e) {
  return e.genCode == xbase::kGenZeroDiv && general_handler_in_force();
}

// Only an error that can be defaulted qualifies. The accepted os codes differ between opens and
// creates, and an append-lock refusal qualifies whatever its os code. For example, an open with os
// code 33, or a read error with any code, answers false.
bool is_quiet_failure(const xbase::Error& e) {
  if (!e.canDefault) return false;
  switch (e.genCode) {
    case xbase::kGenOpen:
      switch (e.osCode) {
        case 32:
        case 5:
        case 4:
        case 2:
        case 3:
        case 53:
        case 67:
          return true;
      }
      return false;
    case xbase::kGenCreate:
      switch (e.osCode) {
        case 3:
        case 4:
        case 5:
        case 2:
          return true;
      }
      return false;
    case xbase::kGenAppendLock:
      return true;
  }
  return false;
}

// The handler check comes first, so inside a guarded step nothing is set and the step's own block
// gets the error. An append lock leaves any earlier last error code as it was.
bool fail_quietly(const xbase::Error& e) {
  if (!general_handler_in_force() || !is_quiet_failure(e)) return false;
  xbase::Settings& settings = xbase::settings();
  settings.networkError = true;
  if (e.genCode != xbase::kGenAppendLock) settings.lastErrorCode = e.osCode;
  return true;
}

// Replaces any earlier provider under the same heading. An empty function keeps the heading
// registered, but the report then uses the heading's fallback text.
void set_error_report_section(const std::string& heading, std::function<std::string()> contents) {
  section_providers()[heading] = std::move(contents);
}

// Builds the sections in a fixed order: application, description, arguments, call sequence and
// system; then the five sections a provider may fill; then any other registered headings, in the
// map's byte order.
std::string error_report(const xbase::Error& e) {
  std::string report;
  std::string exe = platform::executable_path();
  platform::FileStamp stamp = platform::file_stamp(exe);

  std::string application;
  application += "   Ruta y nombre: " + exe + kEol;
  // The size and modification date appear only when the executable's stamp was found.
  if (stamp.exists) {
    application += "   Tama\xf1o: " + std::to_string(stamp.size) + " bytes" + kEol;
    application += "   Fecha: " + date_time(platform::local_time_of(stamp.modified)) + kEol;
  }
  application +=
      "   M\xe1ximo de ficheros abiertos: " + std::to_string(platform::open_files_limit()) + kEol;
  application += "   Fecha y hora del error: " + date_time(platform::local_now()) + kEol;
  add(report, "Aplicacion", application);

  add(report, "Descripci\xf3n del error", "   " + error_description(e) + kEol);

  std::string args;
  for (std::size_t i = 0; i < e.args.size(); ++i) {
    std::string index = std::to_string(i + 1);
    // Right-aligns the 1-based index in four places: argument 1 gives "[   1]" and argument 12
    // gives "[  12]". An index of five or more digits gets no padding.
    args += "   [" + std::string(index.size() < 4 ? 4 - index.size() : 0, ' ') + index +
            "] = " + e.args[i] + kEol;
  }
  add(report, "Argumentos", args.empty() ? std::string("   (ninguno)") + kEol : args);

  std::string calls;
  // Writes at most kMaxCallLevels levels, in stored order; an empty stack leaves the section with
  // only its heading.
  for (std::size_t i = 0; i < e.callStack.size() && i < std::size_t(kMaxCallLevels); ++i)
    calls += "   Llamado desde: " + e.callStack[i].procedure + "(" +
             std::to_string(e.callStack[i].line) + ")" + kEol;
  add(report, "Secuencia de llamadas", calls);

  std::string system;
  system += "   Procesador: " + platform::processor_name() + kEol;
  system += "   Memoria: " + megabytes(platform::physical_memory_bytes()) + kEol;
  system += "   Sistema operativo: " + platform::os_version() + kEol;
  system += "   Tareas en ejecuci\xf3n: " + std::to_string(platform::running_processes()) + kEol;
  add(report, "Sistema", system);

  add(report, "Variables en uso", provided_or("Variables en uso", kNotAvailable));
  add(report, "RDDs Enlazados", provided_or("RDDs Enlazados", "   DBFCDX"));
  add(report, "Bases de datos en uso", provided_or("Bases de datos en uso", "   (ninguna)"));
  add(report, "Clases en uso", provided_or("Clases en uso", kNotAvailable));
  add(report, "An\xe1lisis de memoria",
      provided_or("An\xe1lisis de memoria",
                  "   Memoria libre: " + megabytes(platform::available_memory_bytes())));

  // These headings were already added above, so the loop appends only the other registered
  // headings.
  static const char* const kOwn[] = {"Variables en uso", "RDDs Enlazados", "Bases de datos en uso",
                                     "Clases en uso", "An\xe1lisis de memoria"};
  for (const auto& [heading, provider] : section_providers()) {
    bool own = false;
    for (const char* name : kOwn) own = own || heading == name;
    if (!own) add(report, heading, provided_or(heading, kNotAvailable));
  }
  return report;
}

void handle_fatal_error(const xbase::Error& e) {
  // A second error raised while the report is built or the window is shown must not recurse. _Exit
  // skips atexit handlers and static destructors, so C streams are flushed by hand first.
  if (handler_running) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
  handler_running = true;

  std::string folder = platform::current_folder();
  // Joins with '/' unless the folder already ends in one; an empty folder gives a relative
  // "Error.log".
  std::string log =
      folder.empty() || folder.back() == '/' ? folder + "Error.log" : folder + "/Error.log";
  std::string report;
  // If building the full report throws, the log still gets the one-line description.
  try {
    report = error_report(e);
  } catch (...) {
    report = error_description(e) + kEol;
  }
  platform::File file;
  if (file.create(log) == platform::kOsOk) {
    // When the log cannot be created or written, the error window gets an empty path; the exit
    // still follows.
    if (file.write_at(0, report.data(), report.size()) != platform::kOsOk) log.clear();
    file.close();
  } else {
    log.clear();
  }

  // The summary is the description plus, when a call stack exists, its first level as
  // PROCEDURE(line) on a second line.
  std::string summary = error_description(e);
  if (!e.callStack.empty())
    summary +=
        "\n" + e.callStack.front().procedure + "(" + std::to_string(e.callStack.front().line) + ")";
  // A failing window is swallowed, so the process still ends with exit code 1.
  try {
    user_interface().error_window(summary, log);
  } catch (...) {
  }
  std::exit(1);
}

xbase::Error error_from_exception(const std::exception& e) {
  xbase::Error error(e.what());
  error.subsystem("???", 0);
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    error.description = "Memoria insuficiente";
    error.gen(xbase::kGenMem);
  }
  return error;
}

}  // namespace renova
