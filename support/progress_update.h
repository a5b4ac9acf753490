// The progress window of an interactive run, shown on the terminal: the run's title, an action
// line and a detail line, a bar stepped once per finished table set or company, and a turning sign
// that shows the program is alive while long steps run (REFRESCA and VL_SYSREFRESH move it). It
// writes nothing when it has no output: silent runs create none, and without a terminal it is
// inert.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace renova {

class TDlgProgressUpdate {
 public:
  // Receives the display's bytes (UTF-8, with carriage returns and terminal escapes).
  using Output = std::function<void(std::string_view)>;

  // New: the display on standard output when it is a terminal, otherwise an inert one.
  TDlgProgressUpdate();
  // A display writing to the given output (an empty one writes nothing), at most one sign of life
  // per interval, lines cut to the given width in columns.
  TDlgProgressUpdate(Output output, std::chrono::milliseconds interval, int width);
  ~TDlgProgressUpdate();
  TDlgProgressUpdate(const TDlgProgressUpdate&) = delete;
  TDlgProgressUpdate& operator=(const TDlgProgressUpdate&) = delete;

  // Shows the display with a bar from 0 to the total and makes it the one REFRESCA moves.
  void Activate(int total);
  void SayTextAction(std::string_view text);  // Windows-1252
  void SayTextDetail(std::string_view text);  // Windows-1252
  // One more step done, and the bar moved to it.
  void SetNextPos();
  // Back to 0 steps; the bar is not moved.
  void InitializePos() { nContSteps = 0; }
  // Closes the display: the last state stays on its line, and REFRESCA no longer moves it.
  void End();

  // Moves the sign of life (at most once per interval).
  void Refresh();

  int steps() const { return nContSteps; }
  int total() const { return total_; }

 protected:
  void SetTotal(int n) { total_ = n; }
  int nContSteps = 0;

 private:
  void draw();

  Output output_;
  std::chrono::milliseconds interval_;
  int width_;
  int total_ = 0;
  bool active_ = false;
  std::string action_;
  std::string detail_;
  unsigned turn_ = 0;
  std::chrono::steady_clock::time_point last_turn_{};
};

// Lets the display in use show that the program is alive; answers true (the progress callback of
// index rebuilds and record copies).
bool REFRESCA();
// The same, as the hook the XML reader calls every 1,000 steps.
void VL_SYSREFRESH();

}  // namespace renova
