/*
 * Builds the usage text once from a fixed table of Windows-1252 lines and returns the same cached
 * string on every call. The lines are joined with a line feed followed by a carriage return, with
 * none after the last line. Some literals are split right after an escape such as \xf3 because a
 * hex escape would otherwise absorb the hex letters that follow it (d, f).
 */
#include "run/usage_text.h"

#include <array>

namespace renova {

// Returns a reference to a function-local static, so callers may keep it for the rest of the
// program; the first call builds it and later calls reuse it.
const std::string& usage_text() {
  // Each line keeps its leading and trailing blanks: they are part of the text as shown.
  static const std::array<const char*, 27> kLines = {
      " Renova.exe [/SOURCEPATH:path] [/TARGETPATH:path] [/CODEMP:cod1,cCod2,...|cCodn] [/SE] "
      "[/E] [/ERRORFILE:cPathFileError] [/SC] [/NMR] [/S] [/RESULTPATH:cPath]",
      "",
      " /SOURCEPATH:cPath     ",
      "                Especifica la ruta origen de actualizaci\xf3n de ",
      "                base de datos. ",
      " /TARGETPATH:cPath     ",
      "                Especifica la ruta destino donde se realizar\xe1 ",
      "                la actualizaci\xf3n de los datos, en caso de ",
      "                no pasarla es donde se encuentra el ejecutable.",
      " /CODEMP:cCod1,cCod2,...|cCodn   ",
      "                Lista de c\xf3"
      "digos de empresa a actualizar ",
      " /SE            ",
      "                Especifica que solo actualizar\xe1 las empresas",
      "                sin tener en cuenta la parte de comun.",
      " /SC            ",
      "                Solo ejecutar\xe1 los comandos contenidos en el xml",
      "                ignorando los Fields.",
      " /E             ",
      "                Sin control de errores, para que la aplicaci\xf3n pare al ",
      "                encontrar un error y rompa.",
      " /ERRORFILE:cPathFileError",
      "                Ruta completa donde se encuentran los errores reportados ",
      "                en el Pravek. Actualizamos el xml de salida con estos errores.",
      " /NMR           No mostrar mensaje de resultado de actualizaci\xf3n.",
      " /S             Modo silencioso. Realiza la actualizaci\xf3n sin interfaz gr\xe1"
      "fica",
      " /RESULTPATH:cPath",
      "                Ruta donde dejaremos el resultado de la actualizacion",
  };
  // The lambda runs once, at the first call. When a line is added or removed, the 27 in the array
  // type must change with it: an array with fewer initializers than its size fills the rest with
  // null pointers, and this loop appends every entry.
  static const std::string text = [] {
    std::string joined;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
      // The separator goes before every line but the first, so no break follows the last line. Its
      // order is line feed then carriage return, and the test expects exactly that order.
      if (i > 0) joined += "\n\r";
      joined += kLines[i];
    }
    return joined;
  }();
  return text;
}

}  // namespace renova
