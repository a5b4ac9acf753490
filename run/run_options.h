// The command line of a run: the options the updater understands, read the way it always read
// them (case-sensitive, prefix options on the argument without its leading blanks, flags exact,
// the last occurrence winning, anything else ignored). It decides nothing about the run itself.
#pragma once

#include <string>
#include <vector>

namespace renova {

struct RunOptions {
  bool showUsage = false;  // the only argument was "/?": show the usage text and do nothing else

  std::string cTargetPath;    // /TARGETPATH:  ("" when not given: the executable's folder)
  std::string cSourcePath;    // /SOURCEPATH:  (not empty: update from a source installation)
  bool lControlError = true;  // /E turns it off
  std::vector<std::string> aCodEmpresas;  // /CODEMP: pieces, trimmed, empty ones dropped
  bool lConCodigos = false;               // /CODEMP: was given (even empty: no company at all)
  bool lSoloEmpresas = false;             // /SE
  bool lSoloComandos = false;             // /SC
  std::string cPathFileError;             // /ERRORFILE:
  bool lNoMostrarResultado = false;       // /NMR
  bool lSilentMode = false;               // /S
  std::string cResultPath;                // /RESULTPATH: ("" : the controller makes its own)
};

// Reads the arguments that follow the program name.
RunOptions parse_run_options(const std::vector<std::string>& arguments);

}  // namespace renova
