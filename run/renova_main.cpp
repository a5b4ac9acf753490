// The updater's executable: installs the general error handler, hands the command line to MAIN
// in the program's code page, and sends any error that escapes to the handler.
#include <exception>
#include <string>
#include <vector>

#include "run/update_entry.h"
#include "support/error_handler.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

int main(int argc, char** argv) {
  renova::ERRORSYS();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // Arguments come from the shell as UTF-8; bytes that are not are taken as they come.
    std::string raw = argv[i];
    arguments.push_back(xbase::utf8_to_cp1252(raw).value_or(raw));
  }
  try {
    return renova::MAIN(arguments);
  } catch (const xbase::Error& e) {
    renova::handle_fatal_error(e);
  } catch (const std::exception& e) {
    renova::handle_fatal_error(renova::error_from_exception(e));
  }
}
