#include "support/incident_window.h"

#include <algorithm>
#include <cstddef>

#include "platform/terminal.h"
#include "xbase/codepage.h"

namespace renova {

namespace {

constexpr int kGap = 2;       // blanks between columns
constexpr int kMinWidth = 6;  // narrowest a column is made when space is short

// One line per cell as shown: control characters (a stray line break in a text) become blanks so
// that they cannot break the table's layout; trailing blanks go.
std::string clean_cell(const std::string& cell) {
  std::string out = cell;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  return out;
}

// Column widths: every column gets what it needs when everything fits; otherwise the space is
// shared out so that narrow columns keep their full width and the wide ones split the rest.
std::vector<int> fit_widths(const std::vector<int>& natural, int width) {
  const int n = int(natural.size());
  std::vector<int> widths(natural.size(), 0);
  int available = std::max(0, width - kGap * (n - 1));
  std::vector<int> open;
  for (int i = 0; i < n; ++i) open.push_back(i);
  while (!open.empty()) {
    int share = available / int(open.size());
    std::vector<int> still;
    for (int i : open) {
      if (natural[i] <= share) {
        widths[i] = std::max(1, natural[i]);
        available -= widths[i];
      } else {
        still.push_back(i);
      }
    }
    if (still.size() == open.size()) {
      // Nobody fits its share: split what is left, the remainder to the last columns.
      int count = int(still.size());
      for (int k = 0; k < count; ++k) {
        int w = available / count + (k >= count - available % count ? 1 : 0);
        widths[still[k]] = std::max({w, std::min(kMinWidth, natural[still[k]]), 1});
      }
      break;
    }
    open = std::move(still);
  }
  return widths;
}

// Breaks a cell into pieces of at most `width` bytes, at a blank when there is one.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  const std::size_t w = std::size_t(width);
  while (text.size() - pos > w) {
    std::size_t cut = text.rfind(' ', pos + w);
    if (cut == std::string::npos || cut <= pos) cut = pos + w;
    std::string piece = text.substr(pos, cut - pos);
    std::size_t end = piece.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? std::string() : piece.substr(0, end + 1));
    pos = cut;
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  if (pos < text.size() || lines.empty()) lines.push_back(text.substr(pos));
  return lines;
}

void append_row(std::string& out, const std::vector<std::string>& cells,
                const std::vector<int>& widths) {
  std::vector<std::vector<std::string>> pieces;
  std::size_t height = 1;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    pieces.push_back(wrap(c < cells.size() ? clean_cell(cells[c]) : std::string(), widths[c]));
    height = std::max(height, pieces.back().size());
  }
  for (std::size_t line = 0; line < height; ++line) {
    std::string text;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) text.append(kGap, ' ');
      const std::string piece = line < pieces[c].size() ? pieces[c][line] : std::string();
      text += piece;
      text.append(std::size_t(widths[c]) - std::min(piece.size(), std::size_t(widths[c])), ' ');
    }
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    out += xbase::cp1252_to_utf8(text);
    out += '\n';
  }
}

}  // namespace

std::string render_incident_window(const IncidentWindow& window, int width) {
  std::string out;
  std::string title = clean_cell(window.cTitle);
  out += xbase::cp1252_to_utf8(title) + "\n" + std::string(title.size(), '=') + "\n";
  if (!window.cHeading.empty()) out += xbase::cp1252_to_utf8(clean_cell(window.cHeading)) + "\n";
  out += "\n";
  if (window.aHeaders.empty()) return out;

  std::vector<int> natural;
  for (const std::string& h : window.aHeaders) natural.push_back(int(clean_cell(h).size()));
  for (const auto& row : window.aRows)
    for (std::size_t c = 0; c < natural.size() && c < row.size(); ++c)
      natural[c] = std::max(natural[c], int(clean_cell(row[c]).size()));
  std::vector<int> widths = fit_widths(natural, width);

  append_row(out, window.aHeaders, widths);
  std::vector<std::string> rules;
  for (int w : widths) rules.push_back(std::string(std::size_t(w), '-'));
  append_row(out, rules, widths);
  for (const auto& row : window.aRows) append_row(out, row, widths);
  return out;
}

bool show_incident_window(const IncidentWindow& window) {
  if (!platform::stdout_is_terminal()) return false;
  platform::write_stdout("\n" + render_incident_window(window, platform::terminal_width()));
  return true;
}

}  // namespace renova
