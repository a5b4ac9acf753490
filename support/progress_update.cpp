#include "support/progress_update.h"

#include <algorithm>

#include "platform/terminal.h"
#include "xbase/codepage.h"

namespace renova {

namespace {

constexpr int kBarWidth = 20;
constexpr char kTurns[] = {'|', '/', '-', '\\'};

// The display REFRESCA moves: one progress window per run, one thread.
TDlgProgressUpdate* g_current = nullptr;

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Texts come from tables (company names): control bytes, and the bytes that become C1 controls in
// UTF-8, could drive the terminal, so they are shown as blanks.
void append_shown(std::string& line, std::string_view text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool control =
        c < 0x20 || c == 0x7f || c == 0x81 || c == 0x8d || c == 0x8f || c == 0x90 || c == 0x9d;
    line += control ? ' ' : ch;
  }
}

}  // namespace

TDlgProgressUpdate::TDlgProgressUpdate()
    : TDlgProgressUpdate(platform::stdout_is_terminal() ? Output(platform::write_stdout) : Output(),
                         std::chrono::milliseconds(100), platform::terminal_width()) {}

TDlgProgressUpdate::TDlgProgressUpdate(Output output, std::chrono::milliseconds interval, int width)
    : output_(std::move(output)), interval_(interval), width_(std::max(width, 20)) {}

TDlgProgressUpdate::~TDlgProgressUpdate() {
  if (g_current == this) g_current = nullptr;
}

void TDlgProgressUpdate::Activate(int total) {
  SetTotal(total);
  active_ = true;
  g_current = this;
  if (output_) output_(xbase::cp1252_to_utf8("Proceso de actualizaci\xf3n de datos\n"));
  draw();
}

void TDlgProgressUpdate::SayTextAction(std::string_view text) {
  action_ = text;
  draw();
}

void TDlgProgressUpdate::SayTextDetail(std::string_view text) {
  detail_ = text;
  draw();
}

void TDlgProgressUpdate::SetNextPos() {
  ++nContSteps;
  draw();
}

void TDlgProgressUpdate::End() {
  if (g_current == this) g_current = nullptr;
  if (!active_) return;
  draw();
  active_ = false;
  if (output_) output_("\n");
}

void TDlgProgressUpdate::Refresh() {
  if (!active_) return;
  auto now = std::chrono::steady_clock::now();
  if (interval_.count() > 0 && now - last_turn_ < interval_) return;
  last_turn_ = now;
  ++turn_;
  draw();
}

// One line, rewritten in place: sign of life, bar, steps, action and detail, cut to the width.
void TDlgProgressUpdate::draw() {
  if (!active_ || !output_) return;
  int done = std::clamp(nContSteps, 0, std::max(total_, 0));
  int filled = total_ > 0 ? done * kBarWidth / total_ : 0;
  std::string line;
  line += kTurns[turn_ % 4];
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] ";
  line += std::to_string(nContSteps) + "/" + std::to_string(total_);
  std::string_view action = trim_right(action_);
  if (!action.empty() || !detail_.empty()) line += "  ";
  append_shown(line, action);
  if (!action.empty() && !detail_.empty()) line += ": ";
  append_shown(line, detail_);
  // Windows-1252 holds one byte per column; cut before converting.
  if (line.size() > static_cast<std::size_t>(width_ - 1)) line.resize(width_ - 1);
  output_("\r" + xbase::cp1252_to_utf8(line) + "\x1b[K");
}

bool REFRESCA() {
  if (g_current != nullptr) g_current->Refresh();
  return true;
}

void VL_SYSREFRESH() {
  REFRESCA();
}

}  // namespace renova
