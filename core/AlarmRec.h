// The three time alarms.
#pragma once

#include <string>

#include "DateTime.h"

struct AlarmRec {
  std::string text;   // the alarm's message
  std::string task;   // program started when the alarm fires; empty for none
  TDateTime when = -1.0;  // local time; -1.0 = not set
  bool daily = false;     // re-activate after firing; only the time of day counts
  bool active = false;
};

extern AlarmRec Alarm1;
extern AlarmRec Alarm2;
extern AlarmRec Alarm3;
