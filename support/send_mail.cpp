/*
 * Packs the result folder's XML files into an archive named after the installation folder, shows
 * its path, and hands subject, body and attachment to the mail client. GetLicensePlate derives the
 * name from the components of the resolved path. mail_result_code turns the client's outcome into
 * a code whose text CERRORCODE gives. A failed compression or a missing mail program ends the run
 * with a message and no code.
 */
#include "support/send_mail.h"

#include <vector>

#include "paths/path_util.h"
#include "platform/filesystem.h"
#include "platform/mail_client.h"
#include "platform/path_lookup.h"
#include "support/error_text.h"
#include "support/user_interface.h"
#include "support/zip_archive.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

namespace renova {

namespace {

// Plain ASCII, unlike the body, whose accented letters are Windows-1252 bytes and are converted to
// UTF-8 before the hand-off.
constexpr const char* kSubject = "Incidencias proceso de actualizacion";
constexpr const char* kBody =
    "Adjunto documentaci\xf3n necesaria sobre las incidencias producidas en el proceso de "
    "actualizaci\xf3n de datos";
constexpr int kLevel = 9;
constexpr int kMailFailure = 2;            // "Fallo general "
constexpr int kAttachmentMissing = 11;     // "Fichero adjunto no encontrado"
constexpr int kAttachmentUnreadable = 12;  // "Error al abrir fichero adjunto"
constexpr int kNoMailProgramExit = 3;      // the hand-off program found no mail program

// Both separators split and empty pieces are skipped. So "C:\App\EXE\" gives C:, App and EXE, and
// a trailing separator changes nothing.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// An all-blank name comes back empty, and GetLicensePlate then uses "Incidencias" instead.
std::string safe_file_name(std::string name) {
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      c = '_';
  }
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

void tell_where_the_archive_is(const std::string& archive) {
  MsgInfo(
      "No se ha encontrado ning\xfan programa de correo electr\xf3nico.\n"
      "Puede enviar las incidencias adjuntando el fichero " +
      archive);
}

}  // namespace

std::string GetLicensePlate(std::string_view result_folder) {
  std::string folder = std::string(result_folder);
  if (!ISPATHROOTED(folder)) folder = COMBINEPATH(platform::current_folder(), folder);
  // Resolving first removes ".." with the folder before it:
  // /srv/App/EXE/Actualizaciones/../Otra/run gives srv, App, EXE, Otra and run, so "Otra" is
  // taken.
  std::vector<std::string> parts = components(RESOLVEPATH(folder));
  std::string name;
  if (parts.size() >= 2) {
    name = parts[parts.size() - 2];
    // A lowercase "actualizaciones" also matches, as the tests show. For
    // C:\App\EXE\Actualizaciones\20130415_0932 the part before the last matches, so "EXE" is
    // taken.
    if (platform::same_name(name, "Actualizaciones"))
      name = parts.size() >= 3 ? parts[parts.size() - 3] : std::string();
  }
  // A drive ("C:") names no installation.
  if (name.size() == 2 && name[1] == ':') name.clear();
  name = safe_file_name(std::move(name));
  return name.empty() ? "Incidencias" : name;
}

int mail_result_code(const platform::ProcessOutcome& outcome) {
  // A client that did not run, or was ended by a signal, counts as a general failure whatever its
  // exit code.
  if (!outcome.ran() || outcome.signal != 0) return kMailFailure;
  if (outcome.exitCode == 0) return 0;
  if (outcome.exitCode == 2) return kAttachmentMissing;
  if (outcome.exitCode == 5) return kAttachmentUnreadable;
  return kMailFailure;
}

std::optional<int> send_incident_mail(std::string_view result_folder) {
  const std::string folder = SUBROOT(result_folder);
  std::vector<platform::FolderEntry> entries;
  platform::list_folder(folder, "*.xml", entries);
  std::vector<std::string> files;
  for (const platform::FolderEntry& entry : entries)
    files.push_back(COMBINEPATH(folder, entry.name));

  // The name the user sees is the one to look for on this system.
  const std::string archive =
      platform::resolve_path(COMBINEPATH(folder, GetLicensePlate(folder) + ".zip"));
  // Shown before packing, so the user sees the path even when compression fails.
  MsgAlert(archive);
  try {
    // A folder without any XML file also ends up in the catch, as the tests expect.
    zip_files(archive, files, kLevel);
  } catch (const xbase::Error&) {
    MsgStop("Error al comprimir ficheros", kTitleAttention);
    return std::nullopt;
  }

  if (!platform::mail_client_available()) {
    tell_where_the_archive_is(archive);
    return std::nullopt;
  }
  platform::MailMessage message;
  message.subject = xbase::cp1252_to_utf8(kSubject);
  message.body = xbase::cp1252_to_utf8(kBody);
  message.attachments.push_back(archive);
  platform::ProcessOutcome outcome = platform::open_mail_client(message);
  // Checked first because mail_result_code would report exit 3 as a general failure.
  if (outcome.ran() && outcome.signal == 0 && outcome.exitCode == kNoMailProgramExit) {
    tell_where_the_archive_is(archive);
    return std::nullopt;
  }
  int code = mail_result_code(outcome);
  std::string text = CERRORCODE(code);
  // Code 0 has no text, so a successful hand-off shows no stop box.
  if (!text.empty()) MsgStop(text, kTitleAttention);
  return code;
}

}  // namespace renova
