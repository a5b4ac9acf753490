#include "support/progress_update.h"

#include <gtest/gtest.h>

namespace {

using renova::TDlgProgressUpdate;

struct Screen {
  std::string bytes;
  TDlgProgressUpdate::Output output() {
    return [this](std::string_view b) { bytes += b; };
  }
  // The line as the terminal shows it last: after the last carriage return, without the escape.
  std::string last_line() const {
    std::string line = bytes.substr(bytes.rfind('\r') + 1);
    return line.substr(0, line.find("\x1b[K"));
  }
};

TEST(ProgressUpdate, RendersTitleBarStepsAndTexts) {
  Screen screen;
  TDlgProgressUpdate dlg(screen.output(), std::chrono::milliseconds(0), 200);
  dlg.Activate(4);
  EXPECT_EQ(screen.bytes,
            "Proceso de actualizaci\xc3\xb3n de datos\n\r| [....................] 0/4\x1b[K");
  dlg.SayTextAction("Actualizando datos generales ");
  dlg.SayTextDetail("Tablas comunes");
  EXPECT_EQ(screen.last_line(),
            "| [....................] 0/4  Actualizando datos generales: Tablas comunes");
  dlg.SetNextPos();
  EXPECT_EQ(screen.last_line(),
            "| [#####...............] 1/4  Actualizando datos generales: Tablas comunes");
  dlg.SayTextAction("Actualizando datos empresa ");
  dlg.SayTextDetail("0001 - CAF\xc9 ESPA\xd1OL\x1b[2J");
  EXPECT_EQ(screen.last_line(),
            "| [#####...............] 1/4  Actualizando datos empresa: 0001 - CAF\xc3\x89 "
            "ESPA\xc3\x91OL [2J");  // the escape byte of the data is shown as a blank
  EXPECT_TRUE(renova::REFRESCA());
  EXPECT_EQ(screen.last_line().substr(0, 1), "/");
  renova::VL_SYSREFRESH();
  EXPECT_EQ(screen.last_line().substr(0, 1), "-");
  for (int i = 0; i < 5; ++i) dlg.SetNextPos();  // more steps than the total keep the bar full
  EXPECT_EQ(screen.last_line().substr(0, 27), "- [####################] 6/");
  dlg.InitializePos();
  EXPECT_EQ(dlg.steps(), 0);
  dlg.End();
  EXPECT_EQ(screen.bytes.back(), '\n');
  std::size_t size = screen.bytes.size();
  renova::REFRESCA();  // an ended display is no longer moved
  dlg.SayTextAction("x");
  EXPECT_EQ(screen.bytes.size(), size);
}

TEST(ProgressUpdate, CutsLinesToTheWidthAndLimitsSignsOfLife) {
  Screen screen;
  TDlgProgressUpdate dlg(screen.output(), std::chrono::hours(1), 40);
  dlg.Activate(0);
  dlg.SayTextAction(std::string(100, 'x'));
  EXPECT_EQ(screen.last_line(), "| [....................] 0/0  xxxxxxxxx");
  EXPECT_EQ(screen.last_line().size(), 39u);
  renova::REFRESCA();  // the first sign of life shows at once, the next only after the interval
  std::size_t size = screen.bytes.size();
  renova::REFRESCA();
  EXPECT_EQ(screen.bytes.size(), size);
}

TEST(ProgressUpdate, WithoutOutputNothingIsWrittenAndRefreshIsHarmless) {
  TDlgProgressUpdate dlg(TDlgProgressUpdate::Output(), std::chrono::milliseconds(0), 80);
  dlg.Activate(3);
  dlg.SayTextAction("a");
  dlg.SetNextPos();
  EXPECT_EQ(dlg.steps(), 1);
  EXPECT_TRUE(renova::REFRESCA());
  dlg.End();
  EXPECT_TRUE(renova::REFRESCA());  // no display in use
}

}  // namespace
