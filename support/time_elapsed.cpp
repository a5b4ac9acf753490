/*
 * Times a piece of work with an injected clock, keeping each mark as a TTime of the day. Start
 * stamps the beginning, and on its first call since construction or Reset also stamps the start of
 * the accumulated span. End stamps the finish and passes the measure to the setter or, lacking
 * one, to the log. The getters compute from the stored marks on each call.
 */
#include "support/time_elapsed.h"

#include "platform/file.h"
#include "platform/os_error.h"
#include "support/user_interface.h"
#include "xbase/date.h"
#include "xbase/date_text.h"

namespace renova {

namespace {

// Works on a copy because TTime::cGetTimeElapsed overwrites its value. For example, 09:32:00 to
// 09:33:15 gives "00:01:15", and a missing mark gives zero time.
std::string elapsed(const std::optional<TTime>& from, const std::optional<TTime>& to) {
  if (!from || !to) return TTime().cGetTime();
  TTime measure = *to;
  return measure.cGetTimeElapsed(&*from);
}

std::string time_text(const std::optional<TTime>& t) {
  return t ? t->cGetTime() : TTime().cGetTime();
}

}  // namespace

TTimeElapsed::TTimeElapsed(TimeSetter node, Clock clock)
    : oXmlTableNode(std::move(node)), clock_(std::move(clock)) {}

void TTimeElapsed::Start() {
  oTimeBefore = TTime::Of(clock_());
  if (!oTimeStart) oTimeStart = oTimeBefore;
}

void TTimeElapsed::End(std::optional<std::string_view> name) {
  if (!oTimeBefore) {
    MsgInfo("Reloj no iniciado");
    return;
  }
  oTimeAfter = TTime::Of(clock_());
  oTimeAfterAcumulated = oTimeAfter;
  // With a setter, the name is ignored and nothing is logged.
  if (oXmlTableNode) {
    oXmlTableNode(cGetTimeElapsed());
  } else if (name) {
    WriteLog(*name);  // the log is a convenience of tuning runs: a failed write changes nothing
  }
}

std::string TTimeElapsed::cGetTimeElapsed() const {
  return elapsed(oTimeBefore, oTimeAfter);
}

std::string TTimeElapsed::cGetTimeElapsedAcumulated() const {
  return elapsed(oTimeStart, oTimeAfterAcumulated);
}

std::string TTimeElapsed::LogLine(std::string_view name) const {
  // The clock is read again, so the prefix is the time of writing, not the End mark.
  platform::LocalTime now = clock_();
  std::string line = xbase::dtoc(xbase::julian_from_ymd(now.year, now.month, now.day));
  line += ' ';
  line += TTime::Of(now).cGetTime();
  line += ": ";
  line += "Tabla:";
  line += name;
  line += '\t';
  line += "Hora inicial:" + time_text(oTimeBefore) + '\t';
  line += "Hora final:" + time_text(oTimeAfter) + '\t';
  line += "tiempo:" + cGetTimeElapsed() + '\t';
  line += "tiempo acumulado:" + cGetTimeElapsedAcumulated() + '\t';
  line += "\r\n";
  return line;
}

bool TTimeElapsed::WriteLog(std::string_view name) const {
  const std::string path = "Rendimiento.log";
  platform::File file;
  int code = file.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kExclusive);
  // Only a missing file is created; any other failure answers false. The line is written at the
  // current size, which is the end of the file.
  if (code == platform::kOsFileNotFound) code = file.create(path);
  if (code != platform::kOsOk) return false;
  long long size = file.size();
  if (size < 0) return false;
  std::string line = LogLine(name);
  return file.write_at(static_cast<std::uint64_t>(size), line.data(), line.size()) ==
         platform::kOsOk;
}

void TTimeElapsed::Reset() {
  oTimeBefore.reset();
  oTimeAfter.reset();
  oTimeAfterAcumulated.reset();
  oTimeStart.reset();
}

}  // namespace renova
