/*
 * Start-up steps of a run, working on the process-wide xbase settings and the current folder.
 * ARRANQUE must read the current folder before moving to the executable's folder, because the
 * start folder setting comes from where the process was started. run_bootst and trace_mode only
 * look at files in the folder they are given.
 */
#include "run/startup.h"

#include "paths/path_util.h"
#include "platform/filesystem.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "xbase/settings.h"
#include "xbase/table_context.h"

namespace renova {

namespace {

std::string digits(int value, int width) {
  std::string text = std::to_string(value);
  // The value is padded with zeros to the width, so digits(3, 2) gives "03", while longer numbers
  // are kept whole.
  return text.size() < std::size_t(width) ? std::string(width - text.size(), '0') + text : text;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

void select_code_page() {
  xbase::Settings& settings = xbase::settings();
  settings.codePage = "ESWIN";
  // DBFCDX is the only table driver there is; what it needs from us is the expression compiler,
  // so that every tag of a production index can be kept up to date when a table is written.
  xbase::install_expression_key_compiler();
}

std::string start_folder_setting(std::string_view current) {
  // Any character followed by a colon counts as a drive. For example, "C:\App\EXE\" loses "C:" and
  // its outer separators, then becomes "\App\EXE\", with inner separators left as they are.
  if (current.size() >= 2 && current[1] == ':') current.remove_prefix(2);
  while (!current.empty() && is_separator(current.front())) current.remove_prefix(1);
  while (!current.empty() && is_separator(current.back())) current.remove_suffix(1);
  if (current.empty()) return ".\\";
  return "\\" + std::string(current) + "\\";
}

void ARRANQUE() {
  xbase::Settings& settings = xbase::settings();
  // This is read before the change below, because the start folder setting must come from the
  // original folder.
  std::string previous = platform::current_folder();
  std::string folder = platform::executable_folder();
  // An empty answer leaves the current folder alone, and a failed change is not checked.
  if (!folder.empty()) platform::set_current_folder(folder);

  platform::LocalTime today = platform::local_now();
  settings.workingDate = digits(today.year, 4) + digits(today.month, 2) + digits(today.day, 2);
  settings.dateFormat = "dd-mm-yy";
  settings.epoch = 1920;
  settings.deletedHidden = true;
  settings.exclusiveDefault = true;

  settings.pathStart = start_folder_setting(previous);
  settings.pathInforme.clear();
}

bool run_bootst(const std::string& executable_folder) {
  if (!platform::file_exists(COMBINEPATH(executable_folder, "Bootst.exe"))) return false;
  // The outcome is dropped, so a file that is present but cannot run still answers true.
  platform::run_hidden_and_wait("Bootst.exe -JET40 ", executable_folder);
  return true;
}

bool trace_mode(std::string_view target_folder) {
  return platform::file_exists(COMBINEPATH(target_folder, "update.config"));
}

}  // namespace renova
