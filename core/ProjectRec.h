// The open project.
#pragma once

#include <cstdint>
#include <string>

struct ProjectRec {
  std::string name;         // "no name" when none
  std::string remark;       // may hold line breaks; "no remark" when none
  std::string chart;        // full path of the line chart file; empty when none
  std::string map;          // full path of the raster chart image; empty when none
  std::string shipslog;     // logbook file name, relative to the project folder
  std::string projectfile;  // full path of the project file
  int32_t startup = -1;     // -1 none, 0 GPS, 1 waypoints, 2 points, 3 line chart, 4 map, 5 log, 6 AIS
};

extern ProjectRec CurrentProject;
