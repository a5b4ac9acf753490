// The general error handler (ERRORSYS): what happens to a run-time error that no guarded step
// takes. A division by zero yields 0; open, create and append-lock refusals of the kinds another
// program causes fail quietly through the network-error flag; anything else is written to
// `Error.log` in the current folder, shown in the error window, and ends the program with exit
// code 1.
//
// C++ exceptions cannot resume the operation that raised them, so the operations that may resume
// ask first: an opener calls fail_quietly(), an expression calls handle_division_by_zero(), and
// raises the error only when the answer is false. The answer is false inside a guarded step, whose
// own error block abandons the step on any error.
#pragma once

#include <functional>
#include <string>

#include "xbase/error.h"

namespace renova {

// Installs the general handler: also errors that escape as exceptions end in it.
void ERRORSYS();

// True while the general handler is the error block in force (outside every guarded step, or
// inside a GeneralHandlerScope).
bool general_handler_in_force();

// A guarded step's error block for the scope's duration: errors abandon the step.
class GuardedScope {
 public:
  GuardedScope();
  ~GuardedScope();
  GuardedScope(const GuardedScope&) = delete;
  GuardedScope& operator=(const GuardedScope&) = delete;

 private:
  int saved_;
};

// The general handler in force again inside a guarded step, for the steps whose opens and
// divisions must behave as outside.
class GeneralHandlerScope {
 public:
  GeneralHandlerScope();
  ~GeneralHandlerScope();
  GeneralHandlerScope(const GeneralHandlerScope&) = delete;
  GeneralHandlerScope& operator=(const GeneralHandlerScope&) = delete;

 private:
  int saved_;
};

// A division by zero (genCode 5) under the general handler: true when the operation is to yield 0
// and go on; false when the caller must raise the error.
bool handle_division_by_zero(const xbase::Error& e);

// An open refused with os code 32, 5, 4, 2, 3, 53 or 67, a create refused with 3, 4, 5 or 2, or an
// append lock refused, each when the operation can be defaulted.
bool is_quiet_failure(const xbase::Error& e);

// Under the general handler and for a quiet failure: sets the network-error flag (and, for opens
// and creates, the last error code) and answers true: the operation answers false. Otherwise false:
// the caller must raise the error.
bool fail_quietly(const xbase::Error& e);

// The text of `Error.log` for an error (Windows-1252).
std::string error_report(const xbase::Error& e);

// Lets a lower layer fill a section of the report (for example "Bases de datos en uso" from the
// work areas); a heading that is not one of the report's own is added at the end.
void set_error_report_section(const std::string& heading, std::function<std::string()> contents);

// The general handler for an error that will not be resumed: writes `Error.log` in the current
// folder (a failure to write is ignored), shows the error window, and ends the program with exit
// code 1. Re-entered while it runs, it ends the program at once.
[[noreturn]] void handle_fatal_error(const xbase::Error& e);

// The run-time error that stands for an exception of another kind (memory, library failures).
xbase::Error error_from_exception(const std::exception& e);

}  // namespace renova
