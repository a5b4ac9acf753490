/*
 * Checks how the incident window is rendered: its layout at three terminal widths, that a very
 * narrow terminal still shows every character of a cell, that control characters become blanks
 * under an optional heading, and that nothing is printed without a terminal. Each rendered text is
 * split into lines and compared with the expected lines or as a whole.
 */
#include "support/incident_window.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace renova {
namespace {

// Splits at each newline. A rendered window always ends in one, so no empty last line is added.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Columns on screen: UTF-8 continuation bytes take none.
std::size_t columns(const std::string& line) {
  std::size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

IncidentWindow sample() {
  IncidentWindow w;
  w.cTitle = "Listado de incidencias";
  w.aHeaders = {"Ruta", "Incidencia"};
  // The renderer drops the trailing blanks of these cells. That leaves natural widths of 15 for
  // the paths and 51 for the longer message, counted in Windows-1252 bytes.
  w.aRows = {{"C:\\App\\EMP0001\\     ", "Tabla: DIARIO No se pudo actualizar     "},
             {"C:\\App\\COMUN\\", "No se ha podido actualizar el men\xfa de la aplicaci\xf3n"}};
  return w;
}

// At width 80, the 78 columns left after the gap give a share of 39, so both columns fit at 15 and
// 51. At width 40, the share of 19 fits the paths (15) and leaves 23 for the messages. At width
// 24, the share of 11 fits neither column, so each gets 11 and the paths are cut mid-word.
TEST(IncidentWindow, FitsTheTerminalWidthWrappingAtBlanks) {
  struct Case {
    int width;
    std::vector<std::string> body;  // the lines after the title, its rule and the blank line
  } cases[] = {
      {80,
       {"Ruta             Incidencia",
        "---------------  ---------------------------------------------------",
        "C:\\App\\EMP0001\\  Tabla: DIARIO No se pudo actualizar",
        "C:\\App\\COMUN\\    No se ha podido actualizar el men\xc3\xba de la aplicaci\xc3\xb3n"}},
      {40,
       {"Ruta             Incidencia", "---------------  -----------------------",
        "C:\\App\\EMP0001\\  Tabla: DIARIO No se", "                 pudo actualizar",
        "C:\\App\\COMUN\\    No se ha podido", "                 actualizar el men\xc3\xba de",
        "                 la aplicaci\xc3\xb3n"}},
      // Too narrow for the paths: both columns share the width and paths break where they must.
      {24,
       {"Ruta         Incidencia", "-----------  -----------", "C:\\App\\EMP0  Tabla:",
        "001\\         DIARIO No", "             se pudo", "             actualizar",
        "C:\\App\\COMU  No se ha", "N\\           podido", "             actualizar",
        "             el men\xc3\xba de", "             la", "             aplicaci\xc3\xb3n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::string> lines = lines_of(render_incident_window(sample(), c.width));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Listado de incidencias");
    EXPECT_EQ(lines[1], std::string(22, '='));
    EXPECT_EQ(lines[2], "");
    std::vector<std::string> body(lines.begin() + 3, lines.end());
    EXPECT_EQ(body, c.body);
    // Byte length would overcount the accented letters, which take two bytes in UTF-8.
    for (const std::string& line : body) EXPECT_LE(columns(line), std::size_t(c.width)) << line;
  }
}

TEST(IncidentWindow, NothingIsLostOnAVeryNarrowTerminal) {
  IncidentWindow w;
  w.cTitle = "T";
  w.aHeaders = {"Ruta", "Incidencia"};
  w.aRows = {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz0123456789"}};
  // At each of these widths both columns end up 6 wide. At width 1 nothing is left after the gap,
  // and at width 9 the 7 columns left split into 3 and 4. The minimum of 6 then raises both, so
  // the heading "Incidencia" wraps onto two lines.
  for (int width : {1, 5, 9}) {
    SCOPED_TRACE(width);
    std::vector<std::string> lines = lines_of(render_incident_window(w, width));
    std::string left, right;
    std::size_t i = 3;  // after the title, its rule and the blank line
    while (i < lines.size() && lines[i][0] != '-') ++i;  // the headings may take several lines
    while (i < lines.size() && lines[i][0] == '-') ++i;
    ASSERT_LT(i, lines.size());
    for (; i < lines.size(); ++i) {
      std::string line = lines[i];
      // The left pieces hold no blanks. The first double blank is therefore either the gap or the
      // start of a line whose left cell is empty, which then yields an empty left part.
      std::size_t gap = line.find("  ");
      left += line.substr(0, std::min(gap, line.size()));
      if (gap != std::string::npos) {
        std::size_t start = line.find_first_not_of(' ', gap);
        if (start != std::string::npos) right += line.substr(start);
      }
    }
    EXPECT_EQ(left, w.aRows[0][0]);
    EXPECT_EQ(right, w.aRows[0][1]);
  }
}

TEST(IncidentWindow, HeadingControlCharactersAndTypeColumn) {
  IncidentWindow w;
  w.cTitle = "Atenci\xf3n";
  w.cHeading = "Actualizaci\xf3n del 15-04-13";
  w.aHeaders = {"T", "Ruta", "Incidencia"};
  // The carriage return and line feed become two blanks and the tab becomes one, giving "una
  // línea rota", 15 wide. The path column takes the 5 of "C:\X\", which is more than the heading's
  // 4.
  w.aRows = {{"1", "C:\\X\\", "una\r\nl\xednea\trota"}};
  EXPECT_EQ(render_incident_window(w, 80),
            "Atenci\xc3\xb3n\n"
            "========\n"  // one column per character, not per byte
            "Actualizaci\xc3\xb3n del 15-04-13\n"
            "\n"
            "T  Ruta   Incidencia\n"
            "-  -----  ---------------\n"
            "1  C:\\X\\  una  l\xc3\xadnea rota\n");
}

TEST(IncidentWindow, NotShownWithoutATerminal) {
  // The tests run with standard output redirected by the test runner or a pipe.
  if (isatty(1)) GTEST_SKIP() << "standard output is a terminal";
  EXPECT_FALSE(show_incident_window(sample()));
}

}  // namespace
}  // namespace renova
