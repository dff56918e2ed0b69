// The three time alarms.
#pragma once

#include <string>

#include "DateTime.h"

struct AlarmRec {
  std::string text;       // the alarm's message
  std::string task;       // program started when the alarm fires; empty for none
  TDateTime when = -1.0;  // local time; -1.0 = not set
  bool daily = false;     // re-activate after firing; only the time of day counts
  bool active = false;
  // The due moment it last fired for (-1.0 none); kept in memory only, so a
  // due moment fires once.
  TDateTime lastFired = -1.0;
};

extern AlarmRec Alarm1;
extern AlarmRec Alarm2;
extern AlarmRec Alarm3;
