/*
 * Makes new waypoints and edits the point lists of routes, without touching a window. A point list
 * holds waypoint numbers under the keys 1 to Count with no gap. Insertion and deletion copy the
 * values out with RoutePointValues, change the copy and build a fresh list with PointListOf, which
 * numbers the keys anew; a failed edit therefore leaves the route untouched.
 */
#include "charts/MapRoutes.h"

#include <limits>

#include "core/Dynrec.h"
#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"

std::string NewWaypointName(TWayPointClass& store) {
  std::string name = "NEW";
  for (int64_t n = 0; !store.NameIsFree(name); ++n) name = "NEW" + num::FormatInt(n);
  return name;
}

// The waypoint is only returned, not stored, so the caller must add it before asking for another,
// or both get the same name.
TWayPointRec NewWaypointAt(TWayPointClass& store, const PositionRec& pos) {
  TWayPointRec w;
  InitWaypoint(w);
  w.Number = NewWaypointNumber(store);
  w.Data.Pos = pos;
  w.Data.Name = NewWaypointName(store);
  w.Data.Icon = '0';
  w.Data.Comment = std::string(22, '-');
  w.Data.ChartDatum = -1;
  w.Extra = false;
  w.RouteUseCount = 0;
  w.Upload = true;
  return w;
}

std::string FreeRouteName(TRouteClass& routes, int32_t number) {
  int32_t candidate = number;
  std::string name = RouteNumberName(candidate);
  while (const TRouteRec* found = routes.FindByName(name)) {
    // If candidate 5 finds its name taken by a route numbered 12, the next candidate is 13. The
    // candidate rises on each pass, so no name is tried twice.
    candidate = std::max(candidate, found->Number) + 1;
    name = RouteNumberName(candidate);
  }
  return name;
}

bool RoutePointValues(const TIntList* list, std::vector<int32_t>& values, std::string& fault) {
  values.clear();
  // A route without a list counts as one with no points, not as a fault.
  if (!list) return true;
  values.reserve(static_cast<size_t>(list->Count));
  for (int32_t i = 1; i <= list->Count; ++i) {
    const IntListNode* n = list->FindKey(i);
    if (!n) {
      fault = "bizar error for i=" + num::FormatInt(i) + " can not read data from position " + num::FormatInt(i) + "!";
      return false;
    }
    values.push_back(n->Value);
  }
  return true;
}

std::unique_ptr<TIntList> PointListOf(const std::vector<int32_t>& values) {
  auto list = std::make_unique<TIntList>();
  for (size_t i = 0; i < values.size(); ++i) list->Add(static_cast<int32_t>(i + 1), values[i]);
  return list;
}

void AppendRoutePoint(TRouteRec& route, int32_t waypointNumber) {
  if (!route.Points) route.Points = std::make_unique<TIntList>();
  route.Points->Add(route.Points->Count + 1, waypointNumber);
}

int32_t NearestRoutePoint(const TRouteRec& route, TWayPointClass& points, const PositionRec& pos) {
  if (!route.Points) return 0;
  int32_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int32_t i = 1; i <= route.Points->Count; ++i) {
    const IntListNode* n = route.Points->FindKey(i);
    if (!n) continue;
    const TWayPointRec* w = points.FindByNumber(n->Value);
    // Numbers unknown to the store are skipped but still counted, so the result is a true list
    // position.
    if (!w) continue;
    double distance = 0, course = 0;
    DistanceAndCourse(w->Data.Pos, pos, distance, course);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

bool InsertRoutePoint(TRouteRec& route, int32_t nearest, bool before, int32_t waypointNumber, std::string& fault) {
  std::vector<int32_t> values;
  if (!RoutePointValues(route.Points.get(), values, fault)) return false;
  const int32_t n = static_cast<int32_t>(values.size()) + 1;
  // The first point of a route goes in whatever nearest says.
  if (values.empty()) {
    values.push_back(waypointNumber);
  } else {
    // With nearest 3, before gives position 3 and after gives 4. For a route of three points n is
    // 4, the highest position a new point can take.
    const int32_t at = nearest - (before ? 1 : 0) + 1;  // the waypoint's new position
    if (nearest < 1 || nearest >= n || at < 1 || at > n) {
      fault = "bizar error storing position outside range of list!";
      return false;
    }
    values.insert(values.begin() + (at - 1), waypointNumber);
  }
  route.Points = PointListOf(values);
  return true;
}

bool DeleteRoutePoint(TRouteRec& route, int32_t position) {
  std::vector<int32_t> values;
  std::string fault;
  if (!route.Points || !RoutePointValues(route.Points.get(), values, fault)) return false;
  if (position < 1 || position > static_cast<int32_t>(values.size())) return false;
  values.erase(values.begin() + (position - 1));
  route.Points = PointListOf(values);
  return true;
}

int32_t NewestRoutePosition(const TRouteRec& route, int32_t waypointNumber) {
  if (!route.Points) return 0;
  const IntListNode* n = route.Points->FindValue(waypointNumber);
  return n ? n->Key : 0;
}

// "14 Anna" against "9 Ben" compares 14 with 9 and gives -1, so the later day stands first.
int32_t TreeView1Compare(const std::string& a, const std::string& b) {
  int32_t x = 0, y = 0;
  if (!num::ParseInt32(WordItem(1, a), x) || !num::ParseInt32(WordItem(1, b), y)) return 0;
  if (x == y) return 0;
  return x > y ? -1 : 1;
}
