// The start of a route simulation when no route can be followed (settings
// keys simulation_startname .. simulation_course).
#pragma once

#include <string>

#include "Unitlib.h"

struct SimulateRec {
  std::string Name;
  PositionRec Start;
  double Course = 0;  // degrees
  double Speed = 0;   // knots
};

extern SimulateRec SimulationStart;
