#include "run/update_entry.h"

#include "commands/odbc_registration.h"
#include "paths/program_paths.h"
#include "platform/terminal.h"
#include "run/startup.h"
#include "run/usage_text.h"
#include "support/user_interface.h"
#include "xbase/codepage.h"

namespace renova {

ControllerArguments controller_arguments(const RunOptions& options, const std::string& target,
                                         bool trace) {
  ControllerArguments args;
  args.cSourcePath = options.cSourcePath;
  args.cPathExe = target;
  args.lSilentMode = options.lSilentMode;
  args.cPathFileError = options.cPathFileError;
  args.lNoMostrarResultado = options.lNoMostrarResultado;
  args.lTrace = trace;
  if (!options.cResultPath.empty()) args.cResultPath = options.cResultPath;
  return args;
}

int MAIN(const std::vector<std::string>& arguments) {
  select_code_page();
  ARRANQUE();
  ensure_odbc_driver_registration();  // before the first ODBC call of the run
  run_bootst(CURDIRS());

  RunOptions options = parse_run_options(arguments);
  if (options.showUsage) {
    // Asked for explicitly: on a terminal as the information box, otherwise plain on standard
    // output, where a caller that pipes it expects it.
    if (platform::stdout_is_terminal())
      MsgInfo(usage_text(), kTitleInformation);
    else
      platform::write_stdout(console_text(usage_text()) + "\n");
    return 0;
  }
  user_interface().set_silent(options.lSilentMode);

  std::string target = options.cTargetPath.empty() ? CURDIRS() : options.cTargetPath;
  ControllerArguments controller = controller_arguments(options, target, trace_mode(target));

  // No update controller is built in yet: say so plainly (also in silent runs, on standard error,
  // so that a calling program sees it) and fail rather than pretend an update took place.
  std::string what =
      controller.cSourcePath.empty()
          ? "No se puede actualizar " + controller.cPathExe
          : "No se puede actualizar " + controller.cPathExe + " desde " + controller.cSourcePath;
  platform::write_stderr(xbase::cp1252_to_utf8(what +
                                               ": el controlador de actualizaci\xf3n todav\xed"
                                               "a no est\xe1 disponible.\n"));
  return kExitNoController;
}

}  // namespace renova
