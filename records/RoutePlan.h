// The route plan: legs with distances, true courses, cumulative distance and
// planned times, and the waypoint lines, for the route details window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/dd_route.h"

class TWayPointClass;
struct TWayPointRec;

// The plan of a route as the dialog shows it.
struct RoutePlanRec {
  std::vector<std::string> Legs;       // leg lines and the totals
  std::vector<std::string> Waypoints;  // waypoint lines
  std::string Caption;
  std::string FirstName;
  std::string LastName;
  double Total = 0;  // nautical miles
  TDateTime Departure = 0;
  TDateTime Arrival = 0;
};

// Whole seconds of distance at speed (fraction dropped); 0 without a speed.
int64_t LegSeconds(double distance, double speed);
// The departure: When itself, or When less the whole route at Speed when
// When is the arrival.
TDateTime PlannedDeparture(const TRouteRec& route, double total);
// "yyyy-mmm-dd" with the English month abbreviation.
std::string MonthDateText(TDateTime value);
std::string RouteLegLine(const std::string& from, const std::string& to, double distance, double course,
                         double cumulative, TDateTime time);
std::string RouteWaypointLine(const TWayPointRec& point);
// The plan forward, or from the last point to the first.
RoutePlanRec ComputeRoutePlan(const TRouteRec& route, TWayPointClass* points, bool reverse);

// The speed field's text after a refused value: the simulation speed when it
// lies in (0, 550], else 5, as a plain number.
std::string SpeedResetText(double simulationSpeed);

struct TSQLdata;
// The select of the server's routes planned for the moment when.
std::string RouteSelectSql(const TSQLdata& session, TDateTime when);
