// The per-second check of the three time alarms and the texts of their
// date and time. The reminder window is reached through a small interface
// that the windows install (tests install their own).
#pragma once

#include <string>

#include "AlarmRec.h"

// The reminder window seen from the check.
class AlarmReminder {
 public:
  virtual ~AlarmReminder() = default;
  // A reminder window is open.
  virtual bool IsOpen() = 0;
  // Shows the reminder for a copy of the alarm modally; returns when closed.
  virtual void Show(const AlarmRec& alarm) = 0;
};

// Installs r (not owned); nullptr shows no reminders. Returns the previous one.
AlarmReminder* InstallAlarmReminder(AlarmReminder* r);

// At least one of Alarm1..Alarm3 is active.
bool AnyAlarmActive();

// Seconds from now to the alarm: for a daily alarm to today's time of day of
// when (negative once passed, within one day), else to when.
double AlarmSecondsToGo(const AlarmRec& alarm, TDateTime now);

// One check of Alarm1, Alarm2 and Alarm3 against the local clock.
void CheckAlarms();
// One check of a single alarm.
void CheckAlarm(AlarmRec& alarm, TDateTime now);

// "dd-mm-yyyy h:mm:ss", empty for -1.0.
std::string AlarmWhenText(TDateTime when);
// Reads such a text; -1.0 for an empty text; false for a text that is no
// date and time (when unchanged).
bool ParseAlarmWhen(const std::string& text, TDateTime& when);
