// The errors the table layer raises for files it cannot open, create, read or write, or finds
// damaged, with the runtime's DBFCDX codes: one builder each, so that tables, memo files and
// maintenance report the same failure the same way. Internal to the table layer.
#pragma once

#include <string>

#include "xbase/error.h"

namespace xbase {

// The raise site defaults to the caller, so that the error names the function that failed.

// The file cannot be opened; a sharing violation says the file is in use. Can default and retry.
Error open_error(const std::string& path, int os, RaiseSite where = RaiseSite::current());

// The file cannot be created.
Error create_error(const std::string& path, int os, RaiseSite where = RaiseSite::current());

// A read (or, with `writing`, a write) of the file failed.
Error io_error(const std::string& path, int os, bool writing,
               RaiseSite where = RaiseSite::current());

// The file's contents are not what the format allows; `why` says what was found.
Error corruption_error(const std::string& path, const std::string& why,
                       RaiseSite where = RaiseSite::current());

}  // namespace xbase
