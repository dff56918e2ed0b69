// The chart window's commands: the menus, the waypoint pop-up, the Data,
// Digitize and Grib pages' buttons (waypoints, the active route, GRIB,
// track, AIS, tools) and their wiring, as members of TMapForm.
#pragma once
