/*
 * Checks the default names and numbers of new waypoints, the search for a free route name, and the
 * edits and searches on a route's point list. Such a list is keyed by position from 1 and holds
 * waypoint numbers as values. Route builds one from plain numbers and Values reads it back after
 * an edit, so a test compares whole routes. Each test makes its own stores and routes.
 */
#include "charts/MapRoutes.h"

#include <gtest/gtest.h>

#include "core/Dynrec.h"
#include "core/Unitlib.h"

namespace {

// A list that cannot be read fails the test with its fault text but does not stop it, so the
// caller still compares what was read.
std::vector<int32_t> Values(const TRouteRec& r) {
  std::vector<int32_t> v;
  std::string fault;
  EXPECT_TRUE(RoutePointValues(r.Points.get(), v, fault)) << fault;
  return v;
}

TRouteRec Route(const std::vector<int32_t>& values) {
  TRouteRec r;
  r.Points = PointListOf(values);
  return r;
}

TEST(NewWaypoints, NamesNumbersAndTheResetState) {
  TWayPointClass store(false, "", 0);
  TWayPointRec w = NewWaypointAt(store, LatLonToPosition(52.5, 4.5));
  EXPECT_EQ(w.Data.Name, "NEW");
  EXPECT_EQ(w.Number, 1);
  EXPECT_EQ(w.Data.Comment, "----------------------");
  EXPECT_EQ(w.Data.ChartDatum, -1);
  EXPECT_TRUE(w.Upload);
  EXPECT_EQ(w.Data.Icon, '0');
  store.Add(w);
  // The name depends on what the store holds: with "NEW" taken the second waypoint becomes "NEW0",
  // and the next would be "NEW1".
  store.Add(NewWaypointAt(store, LatLonToPosition(52.5, 4.5)));
  EXPECT_EQ(store.Newest->Data.Name, "NEW0");
  EXPECT_EQ(store.Newest->Number, 2);
  EXPECT_EQ(NewWaypointName(store), "NEW1");
}

TEST(RouteNames, TheLoopAlwaysMovesForward) {
  TRouteClass routes(false, "", 0);
  EXPECT_EQ(FreeRouteName(routes, 9), "09");
  EXPECT_EQ(FreeRouteName(routes, 10), "10");
  TRouteRec r;
  r.Number = 4;
  r.Name = "05";  // route 4 named "05"
  routes.Add(r);
  // The search goes by name, not by number: no route is numbered 5, yet "05" is taken, so "06" is
  // given.
  EXPECT_EQ(FreeRouteName(routes, 5), "06");
  r.Number = 6;
  r.Name = "06";
  routes.Add(r);
  EXPECT_EQ(FreeRouteName(routes, 5), "07");
  r.Number = 2;
  r.Name = "12";
  routes.Add(r);
  EXPECT_EQ(FreeRouteName(routes, 12), "13");
}

// The nearest is a position and 9 the new waypoint. At position 3, first puts 9 at 3 and moves the
// old point to 4; otherwise 9 goes to 4. An empty route takes position 0, which NearestRoutePoint
// returns for it.
TEST(RoutePoints, InsertBeforeOrAfterTheNearest) {
  struct Case {
    std::vector<int32_t> before;
    int32_t nearest;
    bool first;
    std::vector<int32_t> after;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 3, true, {1, 2, 9, 3, 4, 5}},
      {{1, 2, 3, 4, 5}, 3, false, {1, 2, 3, 9, 4, 5}},
      {{1, 2, 3, 4, 5}, 5, false, {1, 2, 3, 4, 5, 9}},
      {{1, 2, 3, 4, 5}, 1, true, {9, 1, 2, 3, 4, 5}},
      {{}, 0, true, {9}},
  };
  for (const Case& c : cases) {
    TRouteRec r = Route(c.before);
    std::string fault;
    ASSERT_TRUE(InsertRoutePoint(r, c.nearest, c.first, 9, fault)) << fault;
    EXPECT_EQ(Values(r), c.after);
  }
}

TEST(RoutePoints, AFaultyListIsLeftAsItWas) {
  TRouteRec r;
  r.Points = std::make_unique<TIntList>();
  r.Points->Add(1, 10);
  r.Points->Add(3, 30);  // position 2 missing
  std::string fault;
  EXPECT_FALSE(InsertRoutePoint(r, 1, true, 9, fault));
  EXPECT_NE(fault.find("bizar error"), std::string::npos);
  EXPECT_EQ(r.Points->Count, 2);
  EXPECT_EQ(r.Points->FindKey(3)->Value, 30);
  TRouteRec ok = Route({1, 2});
  // Position 7 does not exist in a route of two points, so the insert is refused and nothing
  // moves.
  EXPECT_FALSE(InsertRoutePoint(ok, 7, true, 9, fault));
  EXPECT_EQ(Values(ok), (std::vector<int32_t>{1, 2}));
}

TEST(RoutePoints, DeleteMovesEveryLaterPointDown) {
  TRouteRec r = Route({1, 2, 3, 4});
  ASSERT_TRUE(DeleteRoutePoint(r, 2));
  EXPECT_EQ(Values(r), (std::vector<int32_t>{1, 3, 4}));
  std::vector<int32_t> longer;
  for (int i = 1; i <= 60; ++i) longer.push_back(i);
  TRouteRec l = Route(longer);
  ASSERT_TRUE(DeleteRoutePoint(l, 1));
  EXPECT_EQ(l.Points->Count, 59);
  // With position 1 gone, waypoint 60 moves down to 59. Key 60 must go too, or the last point
  // would stand in the route twice.
  EXPECT_EQ(l.Points->FindKey(59)->Value, 60);
  EXPECT_EQ(l.Points->FindKey(60), nullptr);
  EXPECT_FALSE(DeleteRoutePoint(l, 61));
}

TEST(RoutePoints, NearestNewestAndAppend) {
  TWayPointClass points(false, "", 0);
  const double lats[] = {52.0, 52.1, 52.2, 52.1};
  for (int i = 0; i < 4; ++i) {
    TWayPointRec w;
    w.Number = i + 1;
    w.Data.Pos = LatLonToPosition(lats[i], 5.0);
    points.Add(w);
  }
  TRouteRec r = Route({1, 2, 3, 4, 2});
  // Waypoints 2 and 4 share latitude 52.1, so positions 2, 4 and 5 are equally near.
  EXPECT_EQ(NearestRoutePoint(r, points, LatLonToPosition(52.11, 5.0)), 2);  // first of equals
  // Waypoint 2 stands at positions 2 and 5, and the last one counts. Zero means not in the route,
  // as positions start at 1.
  EXPECT_EQ(NewestRoutePosition(r, 2), 5);
  EXPECT_EQ(NewestRoutePosition(r, 7), 0);
  TRouteRec empty;
  EXPECT_EQ(NearestRoutePoint(empty, points, LatLonToPosition(52, 5)), 0);
  AppendRoutePoint(empty, 3);
  EXPECT_EQ(Values(empty), (std::vector<int32_t>{3}));
}

TEST(RouteTree, LargerNumbersFirstAndWordsEqual) {
  EXPECT_LT(TreeView1Compare("2024", "2023"), 0);
  // Numbers are compared by value: as text "9" would come after "12", but here 12 is the larger
  // and goes first. What follows the first number does not count.
  EXPECT_GT(TreeView1Compare("9 05", "12 01"), 0);
  EXPECT_EQ(TreeView1Compare("3 a", "3 b"), 0);
  EXPECT_EQ(TreeView1Compare("x", "3"), 0);
  EXPECT_EQ(TreeView1Compare("3", "route"), 0);
}

}  // namespace
