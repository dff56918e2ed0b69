/*
 * Moves a simulated boat in place of a GPS: along a route leg by leg, or on a fixed course from
 * the set start when the route lacks its first two points. StartSimulationState comes first; each
 * SimulatedPos call then makes one step, through FirstStep at the start and LaterStep afterwards,
 * and passes the result to the display, the track and the main program. SimulationState holds the
 * current leg, NavStateRec the boat's own values. A step reports the end of the route in
 * EndOfRoute but does not end the run; that takes a call of StopSimulationState.
 */
#include "Simulation.h"

#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/RecordText.h"
#include "core/SimulateRec.h"
#include "core/System.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

const char* const kEndOfRouteCaption = "End of route, simulation stopped.";

namespace {

const char* const kUnknownName = "??????";

// The waypoint at a route position; null when the position or the point is missing.
TWayPointRec* RouteWaypoint(const TRouteRec* route, int32_t index) {
  // Route positions count from 1; the node found holds the waypoint's number, not the waypoint
  // itself.
  if (!route || !route->Points || !CurrentWaypoints || index < 1) return nullptr;
  const IntListNode* node = route->Points->FindKey(index);
  return node ? CurrentWaypoints->FindByNumber(node->Value) : nullptr;
}

int32_t RoutePointCount(const TRouteRec* route) { return route && route->Points ? route->Points->Count : 0; }

PositionRec PositionOfDegrees(double lat, double lon) {
  PositionRec p;
  p.NS = 'N';
  p.Lat = DegreesToPosText(p.NS, lat);
  p.EW = 'E';
  p.Lon = DegreesToPosText(p.EW, lon);
  return p;
}

void TakePosition(NavStateRec& state, const PositionRec& p) {
  state.LatDeg = PosTextToDegrees(p.Lat, p.NS);
  state.LonDeg = PosTextToDegrees(p.Lon, p.EW);
}

void SetUtcTexts(PositionLoop& loop, TDateTime now) {
  loop.UtcTime = TimeToHhmmss(now);
  loop.UtcDate = DateToDdmmyyyy(now);
}

void FirstStep(SimulationState& sim, PositionLoop& loop, NavStateRec& state, const TRouteRec* route, TDateTime now) {
  const TWayPointRec* first = RouteWaypoint(route, 1);
  const TWayPointRec* second = RouteWaypoint(route, 2);
  PositionRec start;
  if (first && second) {
    start = first->Data.Pos;
    // The boat starts on the first point, so the second is the first target. Without both points
    // the index keeps its initial value and the course comes from the start settings.
    sim.TargetIndex = 2;
    // On a route a speed of 0 is replaced by the default, since the boat would never arrive;
    // without a route 0 is kept and the boat lies still.
    state.BoatSpeed = SimulationStart.Speed != 0 ? SimulationStart.Speed : DefaultRouteSpeed;
    double distance = 0, course = 0;
    DistanceAndCourse(first->Data.Pos, second->Data.Pos, distance, course);
    state.BoatCourse = course;
    sim.LegLength = distance;
  } else {
    start = SimulationStart.Start;
    state.BoatSpeed = SimulationStart.Speed;
    state.BoatCourse = SimulationStart.Course;
  }
  TakePosition(state, start);
  state.HeadingTrue = state.BoatCourse;
  state.CourseGround = state.BoatCourse;  // no stream: over the ground as through the water
  state.SpeedWater = state.BoatSpeed;
  // Needs the heading and the speed through the water, so it follows their assignment.
  SimulationWind(state);
  sim.LegStart = PositionOfDegrees(state.LatDeg, state.LonDeg);
  sim.SimPosition = sim.LegStart;
  sim.LegStartTime = now;
  // Sailing time is measured on the monotonic clock, so setting the system clock does not make the
  // boat jump.
  sim.LegStartMs = clk::MonotonicMs();
  SetUtcTexts(loop, now);
}

// Dead reckoning along the leg, then the arrival at the target. False at the
// end of the route.
bool LaterStep(SimulationState& sim, PositionLoop& loop, NavStateRec& state, const TRouteRec* route, TDateTime now) {
  const double elapsed = static_cast<double>(clk::MonotonicMs() - sim.LegStartMs) / 1000.0;
  SetUtcTexts(loop, now);
  // Seconds to hours, times speed: 360 s at 5 knots are 0.1 h and 0.5 nm.
  const double sailed = elapsed / 3600.0 * state.BoatSpeed;
  // Reckons from the start of the leg each time, not from the last step, so rounding does not add
  // up and uneven step intervals do no harm.
  sim.SimPosition = DeadReckon(sim.LegStart, sailed, state.BoatCourse);
  TakePosition(state, sim.SimPosition);
  // Without a route leg there is nothing to arrive at: the boat holds its course and the run goes
  // on.
  if (sim.TargetIndex < 2 || !RouteWaypoint(route, sim.TargetIndex - 1)) return true;
  const TWayPointRec* target = RouteWaypoint(route, sim.TargetIndex);
  if (!target) return true;
  double distance = 0, course = 0;
  DistanceAndCourse(sim.SimPosition, target->Data.Pos, distance, course);
  // Arrived inside the radius, or once the leg's length is sailed: a leg
  // whose rhumb line passes the target wider than the radius ends too.
  const bool sailedOut = sim.LegLength > 0 && sailed >= sim.LegLength;
  if (distance >= WaypointArrivalRadius(state.BoatSpeed) && !sailedOut) return true;
  ++sim.TargetIndex;
  // On a route of three points, reaching the third makes the index 4, past the count, and ends the
  // route.
  if (sim.TargetIndex > RoutePointCount(route)) return false;
  const TWayPointRec* next = RouteWaypoint(route, sim.TargetIndex);
  if (!next) return true;
  // The new leg starts where the boat is, not at the waypoint it passed within the radius, so the
  // track has no jump. Start, time and length must change together, as later steps measure from
  // all three.
  sim.LegStart = sim.SimPosition;
  sim.LegStartTime = now;
  sim.LegStartMs = clk::MonotonicMs();
  DistanceAndCourse(sim.SimPosition, next->Data.Pos, distance, course);
  sim.LegLength = distance;
  state.BoatCourse = course;
  state.HeadingTrue = course;
  state.CourseGround = course;
  state.SpeedWater = state.BoatSpeed;
  SimulationWind(state);
  return true;
}

std::string Fixed(double value, int decimals) { return num::FormatFixed(value, decimals); }

}  // namespace

TRouteRec* SimulationRoute(const std::string& routeName) {
  if (routeName.empty() || !CurrentRoutes) return nullptr;
  return CurrentRoutes->FindByName(routeName);
}

void SimulationWind(NavStateRec& state) {
  AddPolarVectors(state.SpeedWater, state.WindAngleTrue, state.WindSpeedTrue, state.WindSpeedRel, state.WindAngleRel);
  // The true wind angle is counted from the bow, so the wind direction turns with the boat:
  // heading 90 and angle 35 give 125.
  state.WindDirTrue = AddAngle360(state.HeadingTrue, state.WindAngleTrue);
  // Folds the full circle into an angle of up to 180 and a side: 300 becomes 60 with side -1,
  // while 60 stays 60 with side 1.
  if (state.WindAngleRel > 180) {
    state.WindAngle = 360 - state.WindAngleRel;
    state.WindSide = -1;
  } else {
    state.WindAngle = state.WindAngleRel;
    state.WindSide = 1;
  }
}

void SimulationSampleValues(NavStateRec& state) {
  state.WindAngleTrue = 35;
  state.WindSpeedTrue = 16;
  state.Depth = 1.95;
  state.WaterTemp = 9.0;
  state.WindRef = 0;
  state.WindUnit = 1;
  SimulationWind(state);
  NavGivenAll(state);
}

void StartSimulationState(SimulationState& sim, PositionLoop& loop, NavStateRec& state) {
  sim = SimulationState{};
  loop.ResetBuffer("COM" + num::FormatInt(GpsConnection.Com.port + 1) + " port inactive (simulation)");
  loop.Simulating = true;
  loop.Timer1Counter = 0;
  // The reset goes before the sample values, which would otherwise be lost.
  ResetNavState(state, true);
  SimulationSampleValues(state);
}

void SimulatedPos(SimulationState& sim, PositionLoop& loop, NavStateRec& state, const TRouteRec* route) {
  SetFixedFormats();
  const TDateTime now = clk::NowUtc();
  sim.EndOfRoute = false;
  bool running = true;
  // All four values at zero mean that the boat has not started yet; one of them differing from
  // zero is enough for a later step.
  if (state.LatDeg == 0 && state.LonDeg == 0 && state.BoatCourse == 0 && state.BoatSpeed == 0) {
    FirstStep(sim, loop, state, route, now);
  } else {
    running = LaterStep(sim, loop, state, route, now);
  }
  if (!running) {
    sim.EndOfRoute = true;
    sys::Beep();
  }

  state.PositionValid = 1;
  NavGivenAll(state);
  const PositionRec here = PositionOfDegrees(state.LatDeg, state.LonDeg);
  // After the end of the route the target index lies past the last point, so no leg is looked up
  // and the display falls back to the start's name without a target.
  const TWayPointRec* from = running ? RouteWaypoint(route, sim.TargetIndex - 1) : nullptr;
  const TWayPointRec* to = running && sim.TargetIndex >= 2 ? RouteWaypoint(route, sim.TargetIndex) : nullptr;
  if (from && to) {
    sim.FromName = from->Data.Name;
    sim.ToName = to->Data.Name;
    DistanceAndCourse(sim.SimPosition, to->Data.Pos, sim.Distance, sim.Course);
    // Without a speed there is no arrival.
    state.SimArrival = state.BoatSpeed > 0 ? now + sim.Distance / state.BoatSpeed / 24.0 : 0;
  } else {
    sim.FromName = SimulationStart.Name;
    sim.ToName.clear();
    sim.Distance = 0;
    sim.Course = 0;
  }
  if (TestMode != 0) {
    StatusRec& status = GpsConnection.Status;
    status.SignalLevel = 23;
    status.Threshold = 12;
    status.Interval = 3;
    loop.Display.LampHint = "AIS signallevel=" + num::FormatInt(status.SignalLevel) +
                            " threshold=" + num::FormatInt(status.Threshold) +
                            " interval=" + num::FormatInt(status.Interval);
  }
  SimulationDataToScreen(sim, state, loop);
  // Offered on every step; the track store keeps it by its own rule.
  AddLiveTrackPoint(loop.UtcTime, loop.UtcDate, here.Lat, here.Lon, here.NS, here.EW, GpsConnection.Com.TrackDist);
  // Sent last, when state, display and track already hold the new position.
  SendMainMessage(MsgOwnPositionUpdated);
}

void SimulationDataToScreen(const SimulationState& sim, const NavStateRec& state, PositionLoop& loop) {
  PositionDisplay& d = loop.Display;
  const PositionRec here = PositionOfDegrees(state.LatDeg, state.LonDeg);
  d.Lat = LatDisplayText(here.Lat);
  d.NS = std::string(1, here.NS);
  d.Lon = LonDisplayText(here.Lon);
  d.EW = std::string(1, here.EW);
  d.Course = Fixed(state.BoatCourse, 0) + kDegree;
  d.Speed = Fixed(state.BoatSpeed, 1);
  static const char* const kDepthRef[] = {" BK", " BT", " WL"};
  // A reference outside -1..1 is shown as 0, " BT"; this also keeps the index into the three texts
  // within 0..2.
  const int32_t ref = state.DepthRef >= -1 && state.DepthRef <= 1 ? state.DepthRef : 0;
  d.Depth = Fixed(state.Depth, 2) + kDepthRef[ref + 1];
  static const char* const kUnits[] = {" m/s ", " kts ", " km/h "};
  const char* unit = state.WindUnit >= 0 && state.WindUnit <= 2 ? kUnits[state.WindUnit] : "";
  // With a wind reference other than 0 or 1 the wind text stays as it was.
  if (state.WindRef == 0) d.Wind = Fixed(state.WindSpeedRel, 1) + unit + Fixed(state.WindAngleRel, 1) + kDegree + "R";
  else if (state.WindRef == 1)
    d.Wind = Fixed(state.WindSpeedTrue, 1) + unit + Fixed(state.WindAngleTrue, 1) + kDegree + "T";
  d.XteLabel = "0.0 nm";
  d.SideLabel = "STARBOARD";
  d.UtcLabel = ColonTime(loop.UtcTime);
  d.DateLabel = DashDate(loop.UtcDate);
  if (sim.ToName.empty()) {
    d.ToWpLabel = kUnknownName;
    d.ArrivalLabel = kUnknownName;
  } else {
    d.ToWpLabel = sim.ToName + " (database)";
    d.ArrivalLabel = sim.ToName;
  }
  d.FromWpLabel = sim.FromName.empty() ? kUnknownName : sim.FromName;
  // A distance of 0 stands for no target and is shown as unknown.
  d.RangeLabel = sim.Distance != 0 ? Fixed(sim.Distance, 1) + " nm" : "?.? nm";
  d.BearingLabel = sim.Course != 0 ? Fixed(sim.Course, 0) + " " + kDegree : std::string("??? ") + kDegree;
  if (state.SimArrival != 0) d.TimeToGoLabel = ColonTimeText(state.SimArrival);
}

// Ends the run: the boat's values are reset, a chart redraw is requested, and -1 replaces the
// signal figures that test mode may have set.
void StopSimulationState(PositionLoop& loop, NavStateRec& state) {
  loop.Simulating = false;
  ResetNavState(state, true);
  CurrentMap.ChartRedrawRequest = 1;
  loop.Timer1Counter = 0;
  StatusRec& status = GpsConnection.Status;
  status.SignalLevel = -1;
  status.Threshold = -1;
  status.Interval = -1;
  loop.Display.LampHint.clear();
}
