// The texts of run-time errors: the one-line description of an error (ERRORMESSAGE) that result
// documents and incidents store, the system's own errors (GENERROR), and the texts of the mail
// component's result codes (CERRORCODE). All texts are Windows-1252. It does not decide what
// happens to an error: that is the error handler's and the guarded step's business.
#pragma once

#include <string>

#include "xbase/error.h"

namespace renova {

// "Error " / "(Error DOS n) " / "Atención", subsystem and code ("???" when absent), the
// description, and ": " + file name (or operation): the part of the message that depends on the
// error alone.
std::string error_description(const xbase::Error& e);

// error_description + " Llamado desde: " + the three innermost levels of the error's call sequence,
// each as "PROCEDURE( line )".
std::string ERRORMESSAGE(const xbase::Error& e);

// An error of the system's own with the given description and every other property at the runtime's
// defaults (empty subsystem, code 0, severity 2); raised with `throw GENERROR(text)`.
xbase::Error GENERROR(std::string text, xbase::RaiseSite where = xbase::RaiseSite::current());

// The Spanish text of a mail result code: "" for 0 and 7, the code's text for 1 to 26, otherwise
// a generic text (with the code, right-aligned in ten places, in debug mode).
std::string CERRORCODE(int code);

}  // namespace renova
