// Start-up of a run: the process-wide settings every later step relies on (code page, date
// handling, hidden deleted records, exclusive opens, the executable's folder as current folder, the
// working date, the common library's folder settings), the auxiliary program `Bootst.exe`, and the
// trace marker of the target folder. Reading the options is not done here.
#pragma once

#include <string>
#include <string_view>

namespace renova {

// Code page "ESWIN" and the default table driver.
void select_code_page();

// The common library's start-up in its reduced form: the executable's folder becomes the current
// folder, today becomes the working date, the date format, year window, hidden deleted records and
// exclusive default open mode are set, and the start folder (from the current folder as it was)
// and the reports folder are initialised.
void ARRANQUE();

// The start folder setting for a current folder: ".\" when it has no folder below the root,
// otherwise "\" + the folder without its drive and root + "\".
std::string start_folder_setting(std::string_view current_folder);

// Runs "Bootst.exe -JET40 " hidden in the folder and waits for it, when "Bootst.exe" is there.
// Its outcome is not checked. Answers whether it was started.
bool run_bootst(const std::string& executable_folder);

// Trace mode: a file "update.config" exists in the target folder (its content is not read).
bool trace_mode(std::string_view target_folder);

}  // namespace renova
