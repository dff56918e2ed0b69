/*
 * Turns a route and its waypoint store into the text of a plan. ComputeRoutePlan fixes the
 * departure first, then walks the legs, adding distance and sailing time to running sums that each
 * leg line prints. The small helpers format names, dates and times, and the last functions serve
 * the speed field and the server query. Nothing here changes the route or the store.
 */
#include "records/RoutePlan.h"

#include <cmath>

#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_waypoint.h"
#include "records/RecordFormats.h"

namespace {

std::string PadName(const std::string& name) {
  return name.size() >= 6 ? name : name + std::string(6 - name.size(), ' ');
}

// A TDateTime counts days, so 43200 seconds add 0.5.
TDateTime AddSeconds(TDateTime value, int64_t seconds) { return value + static_cast<double>(seconds) / 86400.0; }

std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

std::string IsoDay(TDateTime v) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(v, y, m, d);
  return num::FormatInt(y) + "-" + Two(m) + "-" + Two(d);
}

std::string ClockTime(TDateTime v) {
  int h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeTime(v, h, mi, s, ms);
  return Two(h) + ":" + Two(mi) + ":" + Two(s);
}

}  // namespace

// The negated test also refuses a NaN speed, and the 1e12 limit keeps the cast within int64_t. 10
// nm at 6 knots gives 10 * 3600 / 6 = 6000 s.
int64_t LegSeconds(double distance, double speed) {
  if (!(speed > 0) || !std::isfinite(distance)) return 0;
  const double seconds = distance * 3600.0 / speed;
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return 0;
  return static_cast<int64_t>(seconds);
}

TDateTime PlannedDeparture(const TRouteRec& route, double total) {
  if (route.DepartArrival == 1) return AddSeconds(route.When, -LegSeconds(total, route.Speed));
  return route.When;
}

std::string MonthDateText(TDateTime value) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(value, y, m, d);
  if (m < 1 || m > 12) return "";
  return num::FormatInt(y) + "-" + kMonths[m - 1] + "-" + Two(d);
}

std::string RouteLegLine(const std::string& from, const std::string& to, double distance, double course,
                         double cumulative, TDateTime time) {
  return PadName(from) + "\t - \t" + PadName(to) + "\t\t" + num::FormatFixed(distance, 2) + "\t" +
         num::FormatFixed(course, 0) + "\t" + num::FormatFixed(cumulative, 2) + "\t" + ShortDateLongTimeText(time);
}

std::string RouteWaypointLine(const TWayPointRec& p) {
  const PositionRec& pos = p.Data.Pos;
  return p.Data.Name + "\t" + LatDisplayText(pos.Lat) + " " + std::string(1, pos.NS) + " " + LonDisplayText(pos.Lon) +
         " " + std::string(1, pos.EW) + "  " + p.Data.Comment;
}

RoutePlanRec ComputeRoutePlan(const TRouteRec& route, TWayPointClass* points, bool reverse) {
  RoutePlanRec plan;
  plan.Total = points ? RouteLength(route, points) : 0;
  plan.Departure = PlannedDeparture(route, plan.Total);
  TDateTime running = plan.Departure;
  plan.Caption = "Details route " + route.Name + ", ";

  const int32_t n = route.Points ? route.Points->Count : 0;
  // Keys are 1-based positions in the route. The result is null when the position has no entry or
  // its waypoint number is not in the store.
  auto pointAt = [&](int32_t key) -> TWayPointRec* {
    if (!points || !route.Points) return nullptr;
    const IntListNode* node = route.Points->FindKey(key);
    return node ? points->FindByNumber(node->Value) : nullptr;
  };
  double cumulative = 0;
  for (int32_t leg = 1; leg <= n - 1; ++leg) {
    // With 4 points in reverse, leg 1 runs from 4 to 3 and leg 3 from 2 to 1.
    const int32_t ka = reverse ? n - leg + 1 : leg;
    const int32_t kb = reverse ? ka - 1 : ka + 1;
    TWayPointRec* a = pointAt(ka);
    TWayPointRec* b = pointAt(kb);
    // Each leg lists its start and the last leg also its end, so no point between two legs is
    // listed twice.
    if (a) plan.Waypoints.push_back(RouteWaypointLine(*a));
    if (leg == n - 1 && b) plan.Waypoints.push_back(RouteWaypointLine(*b));
    // A leg with an unknown end adds no line, distance or time.
    if (!a || !b) continue;
    if (leg == 1) plan.FirstName = a->Data.Name;
    plan.LastName = b->Data.Name;
    double distance = 0, course = 0;
    DistanceAndCourse(a->Data.Pos, b->Data.Pos, distance, course);
    cumulative += distance;
    // Fractions are dropped per leg: four legs of 1 nm at 7 knots add 4 * 514 = 2056 s, while a
    // single 4 nm leg gives 2057.
    running = AddSeconds(running, LegSeconds(distance, route.Speed));
    plan.Legs.push_back(RouteLegLine(a->Data.Name, b->Data.Name, distance, course, cumulative, running));
  }
  plan.Arrival = running;
  plan.Legs.push_back(" ");
  plan.Legs.push_back("\t\t\tTOTAL    \t" + num::FormatFixed(plan.Total, 2));
  plan.Legs.push_back("\t\t\tDEPARTURE\t" + ShortDateLongTimeText(plan.Departure));
  plan.Legs.push_back("\t\t\tARRIVAL  \t" + ShortDateLongTimeText(plan.Arrival));
  plan.Caption += " " + plan.FirstName + "-" + plan.LastName + "=" + num::FormatFixed(plan.Total, 2) +
                  (reverse ? " nm (reverse) on " : " nm on ") + MonthDateText(route.When);
  return plan;
}

// 550 is kept; 0, 551 and NaN all give 5.
std::string SpeedResetText(double simulationSpeed) {
  return num::FormatGeneral(simulationSpeed > 0 && simulationSpeed <= 550 ? simulationSpeed : 5.0);
}

// Day and time are compared as separate texts in whole seconds; milliseconds in when are ignored.
std::string RouteSelectSql(const TSQLdata& session, TDateTime when) {
  return "select * from " + SqlName("route") + " WHERE routeday=" + SqlLiteral(session, IsoDay(when)) +
         " and routetime=" + SqlLiteral(session, ClockTime(when));
}
