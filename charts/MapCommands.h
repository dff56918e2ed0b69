// The chart window's commands: the menus, the waypoint pop-up, the Data,
// Digitize and Grib pages' buttons (waypoints, the active route, GRIB,
// track, AIS, tools) and their wiring, as members of TMapForm.
#pragma once

#include <string>

#include "core/DateTime.h"

// A forecast's time as the window shows it: "ddd d mmm hh:00 yyyy".
std::string ForecastTimeText(TDateTime t);
