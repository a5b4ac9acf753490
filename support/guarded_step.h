// The guarded step: one unit of work (a table, a command, a report, a menu) that a run-time error
// abandons without ending the run. With error control on the failure is recorded and the step
// answers false; with it off the error goes on to the general handler, which ends the program.
// Steps that only test something use tested_step: any error is a plain false, recorded nowhere.
#pragma once

#include <string>
#include <type_traits>

#include "support/error_handler.h"
#include "support/error_text.h"
#include "xbase/error.h"

namespace renova {

namespace internal {

// Runs step() inside a guarded scope; true when it completed, or what it answered when it answers
// a bool. The scope ends before any error reaches the caller's handler.
template <class Step>
bool run_step(Step& step) {
  GuardedScope scope;
  if constexpr (std::is_same_v<std::invoke_result_t<Step>, bool>)
    return step();
  else {
    step();
    return true;
  }
}

}  // namespace internal

// Runs step(); answers true when it completed (or what it answered, when it answers a bool). On a
// run-time error: with lControlError, calls record(ERRORMESSAGE(e)) (or record(text, e)) and
// answers false; without, hands the error to the error block in force (the general handler, or
// an enclosing step's recovery). What the step had open is
// released by its own destructors before record runs.
template <class Step, class Recorder>
bool guarded_step(bool lControlError, Step&& step, Recorder&& record) {
  try {
    return internal::run_step(step);
  } catch (const xbase::Error& e) {
    // Without error control the error goes to the error block in force again: the general
    // handler, or the recovery of an enclosing step.
    if (!lControlError) {
      if (general_handler_in_force()) handle_fatal_error(e);
      throw;
    }
    std::string text = ERRORMESSAGE(e);
    if constexpr (std::is_invocable_v<Recorder, const std::string&, const xbase::Error&>)
      record(text, e);
    else
      record(text);
    return false;
  }
}

// Runs a step that only tests something: any run-time error answers false.
template <class Step>
bool tested_step(Step&& step) {
  try {
    return internal::run_step(step);
  } catch (const xbase::Error&) {
    return false;
  }
}

}  // namespace renova
