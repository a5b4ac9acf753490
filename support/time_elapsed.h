// The meter that times a table's update: Start and End around the work, the elapsed time written
// to the table's result node as HH:MM:SS, or appended to "Rendimiento.log" when there is no node.
// The meter knows nothing of XML: the node is reached through the setter its owner gives it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "support/ttime.h"

namespace renova {

class TTimeElapsed {
 public:
  // Sets the `Time` attribute of the result node the meter was made for.
  using TimeSetter = std::function<void(const std::string& hhmmss)>;
  // The wall clock (tests give a fixed one).
  using Clock = std::function<platform::LocalTime()>;

  // New: without a setter the meter has no node.
  explicit TTimeElapsed(TimeSetter node = {}, Clock clock = platform::local_now);

  void Start();
  // Without a prior Start shows "Reloj no iniciado" and does nothing else. Otherwise takes the end
  // time and writes the measure to the node, or, without a node and with a name, to the log.
  void End(std::optional<std::string_view> name = std::nullopt);

  // From the last Start to the last End, and from the first Start to the last End, as HH:MM:SS.
  // Asking does not change the stored times: each measure can be asked for again.
  std::string cGetTimeElapsed() const;
  std::string cGetTimeElapsedAcumulated() const;

  // Appends one line to "Rendimiento.log" in the current folder (created when missing); false when
  // the file could not be written.
  bool WriteLog(std::string_view name) const;
  // The line WriteLog appends, with its CR LF.
  std::string LogLine(std::string_view name) const;

  void Reset();

 protected:
  std::optional<TTime> oTimeBefore;
  std::optional<TTime> oTimeAfter;
  std::optional<TTime> oTimeAfterAcumulated;
  std::optional<TTime> oTimeStart;
  TimeSetter oXmlTableNode;

 private:
  Clock clock_;
};

}  // namespace renova
