// Waypoint and route edits of the raster chart window without a window: new
// names, the route point list edits, the nearest route point and the order
// of the route tree.
#pragma once

#include <cstdint>
#include <string>

#include "core/dd_route.h"
#include "core/dd_waypoint.h"

// "NEW", then "NEW0", "NEW1", ...: the first name not in the store.
std::string NewWaypointName(TWayPointClass& store);
// A new waypoint at the position: the store's highest number + 1, named by
// NewWaypointName, icon '0', 22 dashes as comment, chart datum -1, upload mark on.
TWayPointRec NewWaypointAt(TWayPointClass& store, const PositionRec& pos);

// The name of a new route numbered number: at least two digits; while a
// route of that name exists the next candidate is formed from the larger of
// the candidate's and that route's number, + 1.
std::string FreeRouteName(TRouteClass& routes, int32_t number);

// The values of a point list by position 1..Count; false when a position is
// missing (fault names the position).
bool RoutePointValues(const TIntList* list, std::vector<int32_t>& values, std::string& fault);
// A new list holding the values at positions 1..n.
std::unique_ptr<TIntList> PointListOf(const std::vector<int32_t>& values);

// Appends the waypoint number at Count + 1 (the list is created when absent).
void AppendRoutePoint(TRouteRec& route, int32_t waypointNumber);
// The position (1..n) of the route point nearest to pos, the first of equal
// distances in point order; 0 when the route has no point found in the store.
int32_t NearestRoutePoint(const TRouteRec& route, TWayPointClass& points, const PositionRec& pos);
// Inserts the waypoint number before (before = true) or after position
// nearest. Works on a copy: on a fault the route stays as it was and fault
// holds the message.
bool InsertRoutePoint(TRouteRec& route, int32_t nearest, bool before, int32_t waypointNumber, std::string& fault);
// Deletes the point at position and moves every later point one down.
bool DeleteRoutePoint(TRouteRec& route, int32_t position);
// The position of the newest occurrence of the waypoint number; 0 when absent.
int32_t NewestRoutePosition(const TRouteRec& route, int32_t waypointNumber);

// The route tree's order: the first words as integers, larger first; a
// word that is not an integer makes the two equal. < 0 when a goes first.
int32_t TreeView1Compare(const std::string& a, const std::string& b);
