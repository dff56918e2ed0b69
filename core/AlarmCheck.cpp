#include "AlarmCheck.h"

#include <cmath>

#include "Clock.h"
#include "Settings.h"
#include "System.h"
#include "TextFile.h"

namespace {

AlarmReminder* gReminder = nullptr;

// The settings file's alarm value carries the date-time after the third "#".
const std::string kEmptyAlarmPrefix = "#0#0#";

}  // namespace

AlarmReminder* InstallAlarmReminder(AlarmReminder* r) {
  AlarmReminder* previous = gReminder;
  gReminder = r;
  return previous;
}

bool AnyAlarmActive() { return Alarm1.active || Alarm2.active || Alarm3.active; }

double AlarmSecondsToGo(const AlarmRec& alarm, TDateTime now) {
  double days;
  if (alarm.daily) {
    days = dt::DatePart(now) + dt::TimePart(alarm.when) - now;
    days -= std::trunc(days);
  } else {
    days = alarm.when - now;
  }
  // Whole milliseconds, so a time given to the second compares exactly.
  return std::round(days * 86400000.0) / 1000.0;
}

void CheckAlarm(AlarmRec& alarm, TDateTime now) {
  // A daily alarm without a time set has no time of day to fire at.
  if (alarm.daily && alarm.when == -1.0) return;
  const double s = AlarmSecondsToGo(alarm, now);
  if (!alarm.daily && s < 0) alarm.active = false;
  if (!alarm.active || s < 0 || s >= 10) return;
  // Its date-time, or today + its time of day, to the whole second.
  const TDateTime due = std::round((now + s / 86400.0) * 86400.0) / 86400.0;
  if (alarm.lastFired != -1.0 && std::fabs(alarm.lastFired - due) * 86400.0 < 0.5) return;
  alarm.lastFired = due;
  alarm.active = false;
  if (!alarm.task.empty() && tf::FileExists(alarm.task)) sys::StartProgram(alarm.task, {}, {});
  if (gReminder && !gReminder->IsOpen()) {
    const AlarmRec copy = alarm;
    gReminder->Show(copy);
  }
  // A daily alarm is armed again whether or not a reminder could be shown.
  if (alarm.daily) alarm.active = true;
}

void CheckAlarms() {
  for (AlarmRec* a : {&Alarm1, &Alarm2, &Alarm3}) CheckAlarm(*a, clk::NowLocal());
}

std::string AlarmWhenText(TDateTime when) {
  if (when == -1.0) return "";
  AlarmRec a;
  a.when = when;
  return AlarmValueText(a).substr(kEmptyAlarmPrefix.size());
}

bool ParseAlarmWhen(const std::string& text, TDateTime& when) {
  if (text.empty()) {
    when = -1.0;
    return true;
  }
  AlarmRec a;
  ParseAlarmValue(kEmptyAlarmPrefix + text, a);
  if (a.when == -1.0) return false;
  when = a.when;
  return true;
}
