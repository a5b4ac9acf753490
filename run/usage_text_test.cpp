/*
 * Checks the usage text byte for byte against the same lines written here in UTF-8 and converted
 * to Windows-1252, so the escaped bytes in the table and the readable lines here must stay in
 * step. It also checks both ends of a line: no separator after the last line, and a trailing blank
 * kept before the separator.
 */
#include "run/usage_text.h"

#include <gtest/gtest.h>

#include "xbase/codepage.h"

// The lines as a reader sees them (UTF-8 here), to be shown in the program's code page.
TEST(UsageText, BytesOfTheShownText) {
  const char* lines[] = {
      " Renova.exe [/SOURCEPATH:path] [/TARGETPATH:path] [/CODEMP:cod1,cCod2,...|cCodn] [/SE] [/E] "
      "[/ERRORFILE:cPathFileError] [/SC] [/NMR] [/S] [/RESULTPATH:cPath]",
      "",
      " /SOURCEPATH:cPath     ",
      "                Especifica la ruta origen de actualización de ",
      "                base de datos. ",
      " /TARGETPATH:cPath     ",
      "                Especifica la ruta destino donde se realizará ",
      "                la actualización de los datos, en caso de ",
      "                no pasarla es donde se encuentra el ejecutable.",
      " /CODEMP:cCod1,cCod2,...|cCodn   ",
      "                Lista de códigos de empresa a actualizar ",
      " /SE            ",
      "                Especifica que solo actualizará las empresas",
      "                sin tener en cuenta la parte de comun.",
      " /SC            ",
      "                Solo ejecutará los comandos contenidos en el xml",
      "                ignorando los Fields.",
      " /E             ",
      "                Sin control de errores, para que la aplicación pare al ",
      "                encontrar un error y rompa.",
      " /ERRORFILE:cPathFileError",
      "                Ruta completa donde se encuentran los errores reportados ",
      "                en el Pravek. Actualizamos el xml de salida con estos errores.",
      " /NMR           No mostrar mensaje de resultado de actualización.",
      " /S             Modo silencioso. Realiza la actualización sin interfaz gráfica",
      " /RESULTPATH:cPath",
      "                Ruta donde dejaremos el resultado de la actualizacion",
  };
  std::string expected;
  for (const char* line : lines) {
    // Compares pointers, not text: only the first element is skipped, even though the second line
    // is also empty. This mirrors the index check that joins the lines in usage_text.
    if (line != lines[0]) expected += "\n\r";
    // value() assumes every character written here has a Windows-1252 byte.
    expected += xbase::utf8_to_cp1252(line).value();
  }
  const std::string& text = renova::usage_text();
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(text.ends_with("de la actualizacion"));  // no break after the last line
  // The blank after the third line's last word must stay in front of the line feed and carriage
  // return, because the table's lines keep their trailing blanks.
  EXPECT_NE(text.find("actualizaci\xf3n de \n\r"), std::string::npos);
}
