/*
 * Defines the three global alarms, which start inactive with no time set.
 */
#include "AlarmRec.h"

AlarmRec Alarm1;
AlarmRec Alarm2;
AlarmRec Alarm3;
