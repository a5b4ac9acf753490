/*
 * Tests TTime's folding, arithmetic and elapsed text, then TTimeElapsed with a clock moved by
 * hand. The meter tests cover the setter receiving each measure, the accumulated span and its
 * reset, the information box for an End without Start, and the exact lines appended to the log in
 * a temporary current folder.
 */
#include "support/time_elapsed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/user_interface.h"
#include "testing/temp_folder.h"
#include "xbase/settings.h"

namespace {

using renova::TTime;
using renova::TTimeElapsed;

TEST(TTime, FoldsIntoOneDayAndFormats) {
  struct Case {
    long long h, m, s;
    long long seconds;
    std::string text;
  } cases[] = {
      {25, 0, 0, 3600, "01:00:00"},    {1, 2, 5, 3725, "01:02:05"},  {0, 0, 0, 0, "00:00:00"},
      {23, 59, 59, 86399, "23:59:59"}, {0, 0, 86400, 0, "00:00:00"}, {0, 0, -1, 86399, "23:59:59"},
  };
  for (const auto& c : cases) {
    // 25 hours fold to 3600 seconds, 86400 seconds fold to 0, and -1 second folds to 86399.
    TTime t(c.h, c.m, c.s);
    EXPECT_EQ(t.nTime, c.seconds);
    EXPECT_EQ(t.cGetTime(), c.text);
  }
}

TEST(TTime, ArithmeticAndElapsed) {
  TTime t(23, 0, 0);
  EXPECT_EQ(t.cAdd(2, 0, 5), "01:00:05");  // wraps
  EXPECT_EQ(t.cSub(1, 0, 10), "23:59:55");
  EXPECT_EQ(t.cSub(TTime(0, 0, 55)), "23:59:00");
  t.AddHours(2);  // no wrap
  EXPECT_EQ(t.cGetTime(), "25:59:00");
  t.AddMinutes(-1);
  t.AddSeconds(30);
  // Unfolded arithmetic: 25:59:00, less a minute, plus 30 seconds, is 93510 seconds.
  EXPECT_EQ(t.nTime, 25 * 3600 + 58 * 60 + 30);

  TTime end(10, 1, 15), start(10, 0, 0);
  EXPECT_EQ(end.cGetTimeElapsed(&start), "00:01:15");
  // The elapsed call replaces end's own value with the measure.
  EXPECT_EQ(end.nTime, 75);
  TTime after_midnight(0, 1, 0), before_midnight(23, 59, 0);
  EXPECT_EQ(after_midnight.cGetTimeElapsed(&before_midnight), "00:02:00");
  TTime alone(1, 0, 0);
  EXPECT_EQ(alone.cGetTimeElapsed(), "01:00:00");
}

// A clock the test moves by hand.
struct FakeClock {
  platform::LocalTime now{2013, 4, 15, 9, 32, 0};
  TTimeElapsed::Clock clock() {
    // The lambda captures the FakeClock, so the FakeClock must outlive the meter using it.
    return [this] { return now; };
  }
};

TEST(TTimeElapsed, WritesTheMeasureToTheNodeAndAccumulates) {
  FakeClock clock;
  std::vector<std::string> set;
  TTimeElapsed meter([&](const std::string& t) { set.push_back(t); }, clock.clock());
  meter.Start();
  clock.now.minute = 33;
  clock.now.second = 15;  // 75 seconds later
  meter.End("CLIENTES");
  EXPECT_EQ(set, std::vector<std::string>{"00:01:15"});
  EXPECT_EQ(meter.cGetTimeElapsed(), "00:01:15");
  EXPECT_EQ(meter.cGetTimeElapsed(), "00:01:15");  // asking again gives the same measure
  clock.now.minute = 40;
  meter.Start();
  clock.now.minute = 41;
  // End without a name still reaches the setter.
  meter.End();
  EXPECT_EQ(set.back(), "00:01:00");
  // Runs from the first Start at 09:32:00 to the last End at 09:41:15.
  EXPECT_EQ(meter.cGetTimeElapsedAcumulated(), "00:09:15");
  meter.Reset();
  meter.Start();
  meter.End();
  // After Reset, the accumulated span starts at the new Start; Start and End both read the same
  // unmoved clock.
  EXPECT_EQ(meter.cGetTimeElapsedAcumulated(), "00:00:00");
}

TEST(TTimeElapsed, EndWithoutStartShowsTheBoxAndLeavesTheNode) {
  // The recording implementation is put in use so the box is kept rather than printed, then
  // swapped back before the checks.
  auto previous =
      renova::replace_user_interface(std::make_unique<renova::RecordingUserInterface>());
  bool called = false;
  TTimeElapsed meter([&](const std::string&) { called = true; });
  meter.End("X");
  auto used = renova::replace_user_interface(std::move(previous));
  EXPECT_FALSE(called);
  auto& shown = static_cast<renova::RecordingUserInterface&>(*used).shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "information");
  EXPECT_EQ(shown[0].text, "Reloj no iniciado");
  // This is MsgInfo's default title.
  EXPECT_EQ(shown[0].title, "Informaci\xf3n");
}

TEST(TTimeElapsed, LogLinesAreAppendedToRendimientoLog) {
  namespace fs = std::filesystem;
  test_support::TempFolder temp("rendimiento");
  const fs::path& folder = temp.path();
  fs::path previous = fs::current_path();
  // The log is written in the current folder, so the test moves into the temporary one and back.
  fs::current_path(folder);
  // Sets how the date in each log line's prefix is written.
  xbase::settings().dateFormat = "dd-mm-yy";

  FakeClock clock;
  TTimeElapsed meter({}, clock.clock());
  meter.Start();
  clock.now.second = 5;
  meter.End("Clientes");
  // The second Start is at 09:35:05, because the second was left at 5.
  clock.now.minute = 35;
  meter.Start();
  clock.now.minute = 36;
  meter.End("Proveed");
  meter.End();  // without a name nothing is logged
  fs::current_path(previous);

  // The second accumulated span runs from 09:32:00 to 09:36:05.
  EXPECT_EQ(test_support::read_file(folder / "Rendimiento.log"),
            "15-04-13 09:32:05: Tabla:Clientes\tHora inicial:09:32:00\tHora final:09:32:05\t"
            "tiempo:00:00:05\ttiempo acumulado:00:00:05\t\r\n"
            "15-04-13 09:36:05: Tabla:Proveed\tHora inicial:09:35:05\tHora final:09:36:05\t"
            "tiempo:00:01:00\ttiempo acumulado:00:04:05\t\r\n");
}

}  // namespace
