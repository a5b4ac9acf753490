// The entry function of a run (MAIN): start-up, the auxiliary program, the options, the choice of
// controller and its dispatch (ACTUALIZAR). The update controllers themselves live elsewhere;
// until they are there a run that would update says so and fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_options.h"

namespace renova {

// Exit status of a run that would update while no update controller is built in.
inline constexpr int kExitNoController = 3;

// What the controller is created with (besides the options it is later called with).
struct ControllerArguments {
  std::string cSourcePath;  // not empty: a controller for an update from a source installation
  std::string cPathExe;     // the target folder
  bool lSilentMode = false;
  std::string cPathFileError;
  bool lNoMostrarResultado = false;
  bool lTrace = false;
  std::optional<std::string> cResultPath;  // absent: the controller makes its own dated folder
};

ControllerArguments controller_arguments(const RunOptions& options, const std::string& target,
                                         bool trace);

// Dispatch to a controller: ActualizaEmpresas with /SE, otherwise Actualiza; the company codes
// only when /CODEMP: was given (absent means every company).
template <class Controller>
void ACTUALIZAR(bool lControlError, const std::vector<std::string>& aCodEmpresas,
                bool lSoloEmpresas, bool lSoloComandos, Controller& oActualiza, bool lConCodigos) {
  std::optional<std::vector<std::string>> codes;
  if (lConCodigos) codes = aCodEmpresas;
  if (lSoloEmpresas)
    oActualiza.ActualizaEmpresas(lControlError, codes, lSoloComandos);
  else
    oActualiza.Actualiza(lControlError, codes, lSoloComandos);
}

// The run for the arguments after the program name (Windows-1252). Answers the exit status.
int MAIN(const std::vector<std::string>& arguments);

}  // namespace renova
