/*
 * Formats run-time errors as text. error_description builds the part that depends on the error
 * alone, and ERRORMESSAGE adds up to three call levels to it. GENERROR builds the system's own
 * errors with fixed defaults, and CERRORCODE maps a mail result code to a text; accented texts are
 * written as Windows-1252 escapes.
 */
#include "support/error_text.h"

#include <algorithm>
#include <array>

#include "xbase/settings.h"

namespace renova {

std::string error_description(const xbase::Error& e) {
  std::string text;
  // An os code takes precedence over severity. Otherwise a severity above 1 gives "Error " and any
  // lower severity gives the warning word with no blank after it, which the tests expect.
  if (e.osCode != 0)
    text = "(Error DOS " + std::to_string(e.osCode) + ") ";
  else
    text = e.severity > 1 ? "Error " : "Atenci\xf3n";
  text += e.subSystem ? *e.subSystem : std::string("???");
  text += e.subCode ? "/" + std::to_string(*e.subCode) : std::string("/???");
  text += "  " + e.description;
  // A file name wins over an operation; with neither, nothing is appended.
  if (!e.fileName.empty())
    text += ": " + e.fileName;
  else if (!e.operation.empty())
    text += ": " + e.operation;
  return text;
}

std::string ERRORMESSAGE(const xbase::Error& e) {
  std::string text = error_description(e) + " Llamado desde: ";
  // Writes at most three levels, in stored order, with no separator between them. An empty stack
  // leaves the text ending in " Llamado desde: ".
  std::size_t levels = std::min<std::size_t>(3, e.callStack.size());
  for (std::size_t i = 0; i < levels; ++i)
    text += e.callStack[i].procedure + "( " + std::to_string(e.callStack[i].line) + " )";
  return text;
}

xbase::Error GENERROR(std::string text, xbase::RaiseSite where) {
  xbase::Error e(std::move(text), where);
  e.subsystem("", 0);
  return e;
}

std::string CERRORCODE(int code) {
  static const std::array<const char*, 27> kTexts = {
      "",
      "Abortado por el usuario",
      "Fallo general ",
      "Login erroneo",
      "Disco lleno",
      "Memoria insuficiente",
      "Acceso denegado",
      "",
      "Demasiadas sesiones abiertas",
      "Demasiados ficheros",
      "Demasiados contactos",
      "Fichero adjunto no encontrado",
      "Error al abrir fichero adjunto",
      "Error de escritura fichero adjunto",
      "Destinatario desconocido",
      "Tipo erroneo",
      "Sin mensaje",
      "Mensaje invalido",
      "Texto demasiado largo",
      "Sesi\xf3n inv\xe1lida",
      "Tipo no soportado",
      "Destinatario ambiguo",
      "Mensaje en uso",
      "Error de red",
      "Campos editables invalidos",
      "Destinatario inv\xe1lido",
      "No soportado",
  };
  // Codes 0 to 26 index the table directly, and both 0 and 7 map to empty texts.
  if (code >= 0 && code < int(kTexts.size())) return kTexts[std::size_t(code)];
  if (!xbase::settings().debugMode) return "Error gen\xe9rico en el env\xedo.";
  // The runtime's ten-place number text: right-aligned, stars when it does not fit.
  std::string number = std::to_string(code);
  // Pads on the left to ten places, so 27 gives eight blanks then "27". A number text longer than
  // ten characters, such as -2147483648, becomes ten stars.
  number =
      number.size() > 10 ? std::string(10, '*') : std::string(10 - number.size(), ' ') + number;
  return "Error gen\xe9rico. C\xf3"
         "digo ( " +
         number + " )";
}

}  // namespace renova
