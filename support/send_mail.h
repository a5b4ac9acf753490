// The incident mail: the run's result documents packed into one archive in the result folder and
// handed to the user's mail program, which lets the user choose the recipients. Without a mail
// program the user is told where the archive is, to send it by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace renova {

// The installation identifier that names the archive. The application keeps no licence number of
// its own we could use, so the installation is named by its folder: the folder that holds the
// result folder's "Actualizaciones" (C:\App\EXE\Actualizaciones\20130415_0932 gives "EXE"), or the
// result folder's parent when the result folder is somewhere else (a /RESULTPATH: folder). Blanks
// around it are dropped and characters a file name cannot hold (< > : " / \ | ? * and control
// characters) become "_"; "Incidencias" stands in when no name is left.
std::string GetLicensePlate(std::string_view result_folder);

// The mail program's outcome as a mail result code (0 handed over, 11 an attachment missing, 12 one
// that cannot be read, 2 any other failure), the codes CERRORCODE explains.
int mail_result_code(const platform::ProcessOutcome& outcome);

// Packs every "*.xml" file of the result folder into GetLicensePlate + ".zip" there (deflate, level
// 9), shows the archive's name, and hands the mail to the user's mail program. Answers the mail
// result code (its text shown in a stop box when there is one), or NIL when the archive could not
// be made ("Error al comprimir ficheros") or there is no mail program to hand it to.
std::optional<int> send_incident_mail(std::string_view result_folder);

}  // namespace renova
