// The incident list window on the console: a title, an optional heading and a table of columns
// with headings, fitted to the terminal's width, long cells wrapped inside their column. It knows
// nothing of where the rows come from; the incident list builds them. No buttons are offered: the
// list is printed and the window counts as closed at once.
#pragma once

#include <string>
#include <vector>

namespace renova {

struct IncidentWindow {
  std::string cTitle;                           // Windows-1252
  std::string cHeading;                         // shown above the list when not empty
  std::vector<std::string> aHeaders;            // one per column
  std::vector<std::vector<std::string>> aRows;  // cells in column order, Windows-1252
};

// The window as UTF-8 text for a console `width` columns wide (at least a few columns are always
// given to each column, so a very narrow console still gets every character, just wrapped more).
// Trailing blanks of the cells (fixed-width fields) are not shown.
std::string render_incident_window(const IncidentWindow& window, int width);

// Prints the window on standard output when it is a terminal; without a terminal nothing is
// printed. Answers whether it was shown.
bool show_incident_window(const IncidentWindow& window);

}  // namespace renova
