// The route simulation of the live GPS window: without a GPS the boat sails
// along the active route (or on a fixed course from the simulation start),
// one dead-reckoning step every 30 s. Plain C++ (no Qt); the window calls it.
#pragma once

#include <cstdint>
#include <string>

#include "core/DateTime.h"
#include "core/NavState.h"
#include "core/Unitlib.h"
#include "link/PositionLoop.h"

struct TRouteRec;

struct SimulationState {
  int32_t TargetIndex = 0;  // route position of the waypoint steered to; 0 without one
  PositionRec LegStart;     // where the current leg began
  TDateTime LegStartTime = 0;
  // Monotonic clock at the leg's start: the time sailed does not follow a
  // change of the wall clock.
  int64_t LegStartMs = 0;
  double LegLength = 0;     // nm from the leg's start to its target, measured at the start
  PositionRec SimPosition;  // the current simulated position
  // Of the last step.
  std::string FromName, ToName;
  double Distance = 0;      // nm to the target
  double Course = 0;        // degrees to the target
  bool EndOfRoute = false;  // the last step reached the route's end
};

// Apparent wind, true wind direction and wind side from the boat's speed
// through the water, heading and the true wind.
void SimulationWind(NavStateRec& state);
// The fixed sample values of a simulation and their wind.
void SimulationSampleValues(NavStateRec& state);
// The state of a simulation just started (the next step is a first step).
void StartSimulationState(SimulationState& sim, PositionLoop& loop, NavStateRec& state);
// One step: the new position, the leg change, the screen texts, the track
// point and the message to the main window. At the end of the route
// sim.EndOfRoute is set (after the beep); the caller stops the simulation.
// route is looked up afresh for every step (null when it is gone: its
// waypoints count as missing).
void SimulatedPos(SimulationState& sim, PositionLoop& loop, NavStateRec& state, const TRouteRec* route);
// The route followed: the one named in CurrentRoutes; null when there is none.
TRouteRec* SimulationRoute(const std::string& routeName);
// The values of a step into the window's texts.
void SimulationDataToScreen(const SimulationState& sim, const NavStateRec& state, PositionLoop& loop);
// The state side of a stop: flag, navigation state, chart redraw, step
// counter and the AIS status of the GPS link.
void StopSimulationState(PositionLoop& loop, NavStateRec& state);

extern const char* const kEndOfRouteCaption;
