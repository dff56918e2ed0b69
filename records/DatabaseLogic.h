// What the waypoint and route manager computes without a window: its list
// lines and labels, the route tree grouped by day with its renumbering walk,
// the names of new records, the chart datum shift, the route use counts, the
// point-list edit of a route slot and the report of the marked data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/WaypointRules.h"

struct TWayPointRec;
struct TRouteRec;
class TWayPointClass;
class TRouteClass;

// One line of the waypoint list and the node it stands for.
struct ManagerListLine {
  std::string Text;  // the name padded to 6, a space, the comment
  TWayPointRec* Node = nullptr;
};
// The tabs of the waypoint lists: "a" to "z", then one for every name that
// does not begin with a letter a-z (digits, other letters, no name), so that
// each stored point is under exactly one tab.
constexpr int WaypointTabCount = 27;
constexpr char OtherNamesTab = '#';
// The tab of a name: 'a'..'z' or OtherNamesTab.
char WaypointTabOf(const std::string& name);
// A tab's letter by its index and back (an unknown index or letter: 'a', 0).
char WaypointTabLetter(int index);
int WaypointTabIndex(char letter);
// The lines of every waypoint under the tab of that letter (either case, or
// OtherNamesTab), sorted by their text.
std::vector<ManagerListLine> ManagerListLines(TWayPointClass* store, char letter);
// True when node is one of the store's nodes.
bool WaypointInStore(const TWayPointClass* store, const TWayPointRec* node);

// "Waypoints:" + count (+ ", marked for GPS upload: " + marked when not 0).
std::string WaypointsLabelText(const TWayPointClass* store);
// "Routes:" + count, the same way.
std::string RoutesLabelText(const TRouteClass* routes);

// The waypoint "New" adds: the next number, 52°00.000' N 5°00.000' E, the
// free "NEW" name (NewWaypointName), icon '0', 22 dashes as comment, datum not set, unmarked.
TWayPointRec NewManagerWaypoint(TWayPointClass& store);
// The next route number and its name; with searchFree, later numbers are
// tried while a route of that name exists.
void NextRouteNumber(TRouteClass& routes, bool searchFree, int32_t& number, std::string& name);

// The route tree: years, months and days, each level largest number first.
struct RouteDayNode {
  std::string Text;  // day number, a space, the route's text
  TRouteRec* Route = nullptr;
};
struct RouteMonthNode {
  std::string Text;
  std::vector<RouteDayNode> Days;
};
struct RouteYearNode {
  std::string Text;
  std::vector<RouteMonthNode> Months;
};
// The order of two sibling node texts: their first words compared as
// integers, the larger first. Negative when a comes first, positive when b
// does, 0 for equal numbers or a first word that is empty or no integer.
int32_t RouteNodeCompare(const std::string& a, const std::string& b);
// The text of a route's day node: "5 HAVENH - MARINA R03".
std::string RouteDayText(const TRouteRec& route, TWayPointClass* points);
// Every route gets a day node of its own; routes of one day keep the
// order of the list (oldest first).
std::vector<RouteYearNode> GroupRoutesByDay(TRouteClass& routes, TWayPointClass* points);
// The routes as the tree shows them, top to bottom.
std::vector<TRouteRec*> RoutesInTreeOrder(const std::vector<RouteYearNode>& tree);
// Gives the routes, walked in tree order, the numbers n, n - 1, ..., 1 and
// their names ("01".."09", "10", ...). True when something changed (the
// store is then marked modified).
bool RenumberRoutesByTree(TRouteClass& routes, const std::vector<RouteYearNode>& tree);

// Every waypoint's route use count from the points of every route.
void RecountRouteUses(TWayPointClass* points, TRouteClass* routes);

// The point list after a choice for a route slot (slot -1 appends). A chosen
// waypoint: the slot's point refers to it, or a point is added. None: the
// slot's point is deleted and the keys above it, up to maxRoutePoints, move
// down by one. Returns the name to show ("" for none).
std::string ApplySlotChoice(TRouteRec& route, int32_t slot, const TWayPointRec* chosen, int32_t maxRoutePoints);
// Orders the points by key, then numbers them 1..n.
void OrderRoutePointsBySlot(TRouteRec& route);

// What showing a route puts into its box.
struct RouteShowRec {
  std::string Caption;             // "Route : 2012-03-05, internal name R03"
  std::vector<std::string> Names;  // the list box, in point order
  std::string Slots[20];           // by key 1..20
  std::vector<int32_t> Missing;    // waypoint numbers not in the store, one per point
};
RouteShowRec RouteShowData(const TRouteRec& route, TWayPointClass* points);
// Marks the upload of every waypoint of the route.
void MarkRouteWaypoints(const TRouteRec& route, TWayPointClass* points);
// The question of the route "Del".
std::string RouteDeleteQuestion(const TRouteRec& route, TWayPointClass* points);

// Shifts every waypoint whose datum is not set or ED50 to WGS84, as the
// chart points are shifted; returns how many changed.
int32_t ConvertWaypointDatum(TWayPointClass& store);

// The report of the marked waypoints and routes, line by line.
std::vector<std::string> ClipboardReport(TWayPointClass* points, TRouteClass* routes);

// The checks of the waypoint "Store" on the fields: degrees, minutes and
// their maxima, a valid name no other waypoint of the store has, a valid
// comment; a field the user did not edit is not checked. Empty when the
// fields may be stored, else the message; on a degrees or minutes fault the
// field's reset text is put into f.
std::string ManagerStoreFault(WaypointFields& f, const TWayPointRec* node, TWayPointClass* store);
// Writes the fields into the node through the store (name and position
// indexes follow). A field the user did not edit keeps the loaded value (a
// name or comment longer than the edit's limit stays whole); an icon or datum
// box without an entry keeps the stored value; the picture stays.
void ManagerStoreFields(const WaypointFields& f, bool upload, TWayPointRec& node, TWayPointClass& store);
