// The manager's widget-free logic: list lines, names of new records, the
// route tree and its renumbering, slot edits, the datum shift, the report.
#include "records/DatabaseLogic.h"

#include <gtest/gtest.h>

#include "Reference.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

TDateTime At(int y, int mo, int d, int h = 10, int mi = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, 0, 0, v));
  return v;
}

// The stores here are members, not the program's globals. Point and Route return the record as
// stored, so a test can follow the same record through later changes.
class ManagerLogic : public ::testing::Test {
 protected:
  TWayPointRec* Point(int32_t n, const std::string& name, const std::string& lat = "5200.000",
                      const std::string& lon = "00400.000", bool upload = false) {
    TWayPointRec w;
    w.Number = n;
    w.Data.Name = name;
    w.Data.Pos = {lat, 'N', lon, 'E'};
    w.Data.Comment = "C" + name;
    w.Upload = upload;
    return points.Add(w);
  }
  TRouteRec* Route(int32_t number, TDateTime when, const std::vector<int32_t>& wps, bool upload = false) {
    TRouteRec r;
    r.Number = number;
    r.Name = RouteNumberName(number);
    r.When = when;
    r.Speed = 5.5;
    r.Upload = upload;
    r.Points = std::make_unique<TIntList>();
    // Keys count from 1 in the order given: {1, 7, 2} is stored as 1 to 1, 2 to 7, 3 to 2. The
    // waypoints need not exist.
    int32_t k = 0;
    for (int32_t w : wps) r.Points->Add(++k, w);
    return routes.Add(r);
  }
  // Lists key and waypoint number in stored order, so a wrong order fails as well as a wrong
  // number.
  static std::vector<std::pair<int32_t, int32_t>> Pairs(const TRouteRec& r) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) out.emplace_back(n->Key, n->Value);
    return out;
  }

  TWayPointClass points{false, "", 0};
  TRouteClass routes{false, "", 0};
};

// The tab letter matches names in either case, and the lines come sorted by name.
TEST_F(ManagerLogic, ListLinesCarryTheirNodes) {
  TWayPointRec* seven = Point(1, "HARBOUR");  // longer than the six columns
  TWayPointRec* blank = Point(2, "HA ");
  Point(3, "BUOY");
  Point(4, "1MILE");
  TWayPointRec* lower = Point(5, "haven");
  const std::vector<ManagerListLine> lines = ManagerListLines(&points, 'h');
  ASSERT_EQ(lines.size(), 3u);
  // The name is padded to six columns plus a blank: "HA" is followed by five blanks. A longer name
  // such as HARBOUR is not cut and pushes the comment along.
  EXPECT_EQ(lines[0].Text, "HA     CHA ");
  EXPECT_EQ(lines[0].Node, blank);
  EXPECT_EQ(lines[1].Text, "HARBOUR CHARBOUR");
  EXPECT_EQ(lines[1].Node, seven);
  EXPECT_EQ(lines[2].Node, lower);
  // A name that does not begin with a letter is under no tab.
  for (char c = 'a'; c <= 'z'; ++c)
    for (const ManagerListLine& l : ManagerListLines(&points, c)) EXPECT_NE(l.Text.substr(0, 5), "1MILE");
  EXPECT_TRUE(WaypointInStore(&points, seven));
  points.Delete(1);
  // A line can outlive its record. After the delete its pointer belongs to nothing in the store,
  // which is what this check must find out before the pointer is used.
  EXPECT_FALSE(WaypointInStore(&points, lines[1].Node));
}

TEST_F(ManagerLogic, LabelsAndNewNames) {
  EXPECT_EQ(WaypointsLabelText(&points), "Waypoints:0");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    TWayPointRec w = NewManagerWaypoint(points);
    names.push_back(w.Data.Name);
    EXPECT_EQ(w.Number, i + 1);
    EXPECT_EQ(w.Data.Pos.Lat, "5200.000");
    EXPECT_EQ(w.Data.Pos.Lon, "00500.000");
    EXPECT_EQ(w.Data.Comment, std::string(22, '-'));
    EXPECT_EQ(w.Data.ChartDatum, -1);
    EXPECT_FALSE(w.Upload);
    // Each record is added before the next is asked for; otherwise the name NEW and number 1 would
    // come back every time.
    points.Add(w);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"NEW", "NEW0", "NEW1"}));
  points.Newest->Upload = true;
  EXPECT_EQ(WaypointsLabelText(&points), "Waypoints:3, marked for GPS upload: 1");
  Route(1, At(2012, 1, 1), {1}, true);
  Route(2, At(2012, 1, 1), {1});
  EXPECT_EQ(RoutesLabelText(&routes), "Routes:2, marked for GPS upload: 1");
  int32_t number = 0;
  std::string name;
  NextRouteNumber(routes, true, number, name);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(name, "03");
  // Route 2 now has the name 03. With true a name in use is passed over, giving 04; with false 03
  // is returned although it is taken.
  routes.Rename(routes.Newest, "03");
  NextRouteNumber(routes, true, number, name);
  EXPECT_EQ(name, "04");
  NextRouteNumber(routes, false, number, name);
  EXPECT_EQ(name, "03");
}

// Higher leading numbers sort first, so a negative result means a goes before b. They are compared
// as numbers: 12 goes before 3. Text after the number does not count, and a text without a number
// ties with anything.
TEST(ManagerTree, NodeOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"2012", "2011", -1}, {"3", "12", 1}, {"5 HAVENH - MARINA R03", "20 X R01", 1},
               {"5 A", "5 B", 0},    {"", "3", 0},   {"x", "3", 0}};
  for (const Case& c : cases) {
    const int32_t r = RouteNodeCompare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, as only its sign matters.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The tree shows the newest route first, but numbers are given from the oldest up, so the two
// orders run against each other.
TEST_F(ManagerLogic, TreeGroupsByDayAndRenumbersOldestFirst) {
  Point(1, "HAVENH");
  Point(2, "MARINA");
  // The numbers 9, 4 and 7 do not follow the dates, so renumbering has to change all three.
  TRouteRec* mar20 = Route(9, At(2012, 3, 20), {1, 2});
  TRouteRec* may11 = Route(4, At(2011, 5, 1), {2, 1});
  TRouteRec* mar5 = Route(7, At(2012, 3, 5), {1, 2});
  std::vector<RouteYearNode> tree = GroupRoutesByDay(routes, &points);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].Text, "2012");
  EXPECT_EQ(tree[1].Text, "2011");
  ASSERT_EQ(tree[0].Months.size(), 1u);
  EXPECT_EQ(tree[0].Months[0].Text, "3");
  ASSERT_EQ(tree[0].Months[0].Days.size(), 2u);
  EXPECT_EQ(tree[0].Months[0].Days[0].Text, "20 HAVENH - MARINA R09");
  EXPECT_EQ(tree[0].Months[0].Days[1].Text, "5 HAVENH - MARINA R07");
  EXPECT_EQ(tree[0].Months[0].Days[1].Route, mar5);

  // Cleared so that the flag seen next can only come from the renumbering.
  routes.Modified = false;
  EXPECT_TRUE(RenumberRoutesByTree(routes, tree));
  EXPECT_TRUE(routes.Modified);
  for (auto [r, n, name] : {std::tuple{may11, 1, "01"}, {mar5, 2, "02"}, {mar20, 3, "03"}}) {
    EXPECT_EQ(r->Number, n);
    EXPECT_EQ(r->Name, name);
    // The lookup by name must find the route under its new name too.
    EXPECT_EQ(routes.FindByName(name), r);
  }
  routes.Modified = false;
  // Grouped afresh, since the old node texts still show the former numbers. Nothing is out of
  // order, so nothing is changed or marked as modified.
  EXPECT_FALSE(RenumberRoutesByTree(routes, GroupRoutesByDay(routes, &points)));
  EXPECT_FALSE(routes.Modified);

  // A fourth route with the day text of another gets a node and a number of its own.
  TRouteRec* twin = Route(2, At(2012, 3, 5, 18), {1, 2});
  tree = GroupRoutesByDay(routes, &points);
  EXPECT_EQ(tree[0].Months[0].Days.size(), 3u);
  EXPECT_EQ(tree[0].Months[0].Days[1].Text, tree[0].Months[0].Days[2].Text);
  RenumberRoutesByTree(routes, tree);
  std::vector<int32_t> numbers;
  for (TRouteRec* r : RoutesInTreeOrder(tree)) numbers.push_back(r->Number);
  // Tree order is newest first: 20 March gets 4, the two routes of 5 March get 3 and 2, and May
  // 2011 gets 1.
  EXPECT_EQ(numbers, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_NE(twin->Number, mar5->Number);
}

TEST_F(ManagerLogic, UseCountsAndSlotEdits) {
  Point(1, "A1");
  Point(2, "B2");
  Point(3, "C3");
  TRouteRec* r = Route(1, At(2012, 1, 1), {});
  // Slot 3 filled, then slot 1: stored in slot order.
  EXPECT_EQ(ApplySlotChoice(*r, 3, points.FindByNumber(3), 20), "C3");
  EXPECT_EQ(ApplySlotChoice(*r, 1, points.FindByNumber(1), 20), "A1");
  // Sorts by slot and closes the gaps: slots 3 and 1 become keys 1 and 2.
  OrderRoutePointsBySlot(*r);
  EXPECT_EQ(Pairs(*r), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 3}}));
  // Replace, append, empty a slot (the keys above move down).
  ApplySlotChoice(*r, 2, points.FindByNumber(2), 20);
  // Slot -1 appends after the last point.
  ApplySlotChoice(*r, -1, points.FindByNumber(3), 20);
  EXPECT_EQ(Pairs(*r), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 3}}));
  // No waypoint means the slot is emptied: key 1 goes, and keys 2 and 3 become 1 and 2.
  EXPECT_EQ(ApplySlotChoice(*r, 1, nullptr, 20), "");
  EXPECT_EQ(Pairs(*r), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 3}}));
  EXPECT_EQ(r->Points->MaxKey(), 2);

  Route(2, At(2012, 1, 2), {3, 3});
  RecountRouteUses(&points, &routes);
  EXPECT_EQ(points.FindByNumber(1)->RouteUseCount, 0);
  EXPECT_EQ(points.FindByNumber(2)->RouteUseCount, 1);
  // Every occurrence counts: once in route 1 and twice in route 2.
  EXPECT_EQ(points.FindByNumber(3)->RouteUseCount, 3);
}

// Number 7 is not in the store. Names leaves it out, while Slots keeps its place empty so the
// later points stay in their own slots.
TEST_F(ManagerLogic, ShownRouteSkipsMissingWaypoints) {
  Point(1, "A1");
  Point(2, "B2");
  TRouteRec* r = Route(3, At(2012, 3, 5), {1, 7, 2});
  const RouteShowRec s = RouteShowData(*r, &points);
  EXPECT_EQ(s.Caption, "Route : 2012-03-05, internal name R03");
  EXPECT_EQ(s.Names, (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(s.Slots[0], "A1");
  EXPECT_EQ(s.Slots[1], "");
  EXPECT_EQ(s.Slots[2], "B2");
  EXPECT_EQ(s.Missing, std::vector<int32_t>{7});
  EXPECT_EQ(RouteDeleteQuestion(*r, &points), "Remove Route : A1 - B2\rwith index 3 ?");
  TRouteRec* empty = Route(4, At(2012, 3, 5), {});
  // A route without points has no first and last name to show, so the question gives only its
  // index.
  EXPECT_EQ(RouteDeleteQuestion(*empty, &points), "Remove Route with index 4 ?");
}

// Records with datum 0 or the default are shifted and then marked 1; a record already at 1 is left
// alone. That mark is what stops a second shift.
TEST_F(ManagerLogic, DatumShiftRunsOnce) {
  TWayPointRec* ed50 = Point(1, "A1", "5200.000", "00400.000");
  ed50->Data.ChartDatum = 0;
  // So close to zero that the shift carries it over both lines.
  TWayPointRec* unset = Point(2, "B2", "0000.020", "00000.060");
  TWayPointRec* wgs = Point(3, "C3", "5100.000", "00300.000");
  wgs->Data.ChartDatum = 1;
  EXPECT_EQ(ConvertWaypointDatum(points), 2);
  // 0.045 minutes less than 52 degrees, borrowed from the degrees: 51 degrees 59.955 minutes.
  EXPECT_EQ(ed50->Data.Pos.Lat, "5159.955");
  EXPECT_EQ(ed50->Data.Pos.Lon, "00359.901");
  EXPECT_EQ(ed50->Data.ChartDatum, 1);
  // Across the equator and the meridian the hemispheres follow.
  EXPECT_EQ(unset->Data.Pos.NS, 'S');
  EXPECT_EQ(unset->Data.Pos.EW, 'W');
  EXPECT_EQ(wgs->Data.Pos.Lat, "5100.000");
  // Looking up by position must work with the new position, not the one the point was added with.
  EXPECT_EQ(points.FindByPosition(*ed50), ed50);
  const PositionRec once = ed50->Data.Pos;
  EXPECT_EQ(ConvertWaypointDatum(points), 0);
  EXPECT_EQ(ed50->Data.Pos.Lat, once.Lat);
}

TEST_F(ManagerLogic, ReportOfMarkedData) {
  const char* names[] = {"HAVENH", "BUOY1", "BUOY2", "CAPE", "BAY", "ISLE", "MARINA"};
  // Seven marked points, from 5210.500 N 00410.250 E up to 5216.500 N 00416.250 E.
  for (int i = 0; i < 7; ++i)
    Point(i + 1, names[i], "52" + std::to_string(10 + i) + ".500", "004" + std::to_string(10 + i) + ".250", true);
  Point(8, "UNMARK");
  Route(1, At(2011, 5, 1, 9, 30), {1, 2, 3, 4, 5, 6, 7}, true);
  TRouteRec* back = Route(2, At(2012, 3, 5, 17, 45), {7, 1}, true);
  back->DepartArrival = 1;
  back->Speed = 6;
  Route(3, At(2012, 3, 6), {1, 7}, false);
  std::string text;
  for (const std::string& l : ClipboardReport(&points, &routes)) text += l + "\n";
  ExpectTextAsReference(text, "manager_report.txt");
  // Only one route reported: no cumulative part.
  back->Upload = false;
  // The loop appends, so the first report has to be cleared or its cumulative part would still be
  // found.
  text.clear();
  for (const std::string& l : ClipboardReport(&points, &routes)) text += l + "\n";
  EXPECT_EQ(text.find("CUMULATIVE"), std::string::npos);
}

}  // namespace

// A route that still names a number the store no longer holds keeps it: the
// manager's new waypoint takes the next free one.
TEST(ManagerNewWaypoint, TakesNoNumberARouteNames) {
  // The globals are used here because NewManagerWaypoint is handed only the waypoints and has to
  // find the routes' numbers itself.
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TWayPointRec w = NewManagerWaypoint(*CurrentWaypoints);
  CurrentWaypoints->Add(w);
  TRouteRec r;
  r.Number = 1;
  r.Name = "BACK";
  r.Points = std::make_unique<TIntList>();
  r.Points->Add(1, 3);  // dropped at the load
  r.Points->Add(2, 1);
  CurrentRoutes->Add(r);
  // The store holds only number 1, but the route names 3, so the result is 4. Giving out 3 would
  // silently put the new point into that route.
  EXPECT_EQ(NewManagerWaypoint(*CurrentWaypoints).Number, 4);
  CurrentRoutes.reset();
  CurrentWaypoints.reset();
}
