/*
 * Checks the store of routes, whose points are numbers of waypoints held in a second store. Most
 * of the tests fill both global stores through a fixture, because names, lengths and exports are
 * found by looking up those numbers. Other tests use a route store alone as a set of chart lines,
 * to be joined and split by the compression. The last ones save and load data files and check what
 * damaged lines cost.
 */
#include "core/dd_route.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/TextFile.h"
#include "core/dd_waypoint.h"

namespace {
// Points are stored under keys counted from 1, with the waypoint number as value: {5, 7} becomes
// key 1 with 5 and key 2 with 7.
TRouteRec Rt(int32_t n, const std::string& name, std::vector<int32_t> pts) {
  TRouteRec r;
  r.Number = n;
  r.Name = name;
  r.Points = std::make_unique<TIntList>();
  int32_t k = 0;
  for (int32_t v : pts) r.Points->Add(++k, v);
  return r;
}

// Reads the list from its oldest entry and leaves the keys out, so a gap in the keys does not show
// in the result.
std::vector<int32_t> Values(const TRouteRec& r) {
  std::vector<int32_t> v;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) v.push_back(n->Value);
  return v;
}

std::vector<std::vector<int32_t>> Lines(const TRouteClass& s) {
  std::vector<std::vector<int32_t>> v;
  for (TRouteRec* r = s.Oldest; r; r = r->Newer) v.push_back(Values(*r));
  return v;
}

// Three waypoints, numbered 1 to 3, lie one minute of latitude apart on the same meridian: 52
// degrees 30, 31 and 32 north. The distance from HOME to PORT is therefore two nautical miles.
struct Stores {
  Stores() {
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "p.WQD", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "p.WQD", 0);
    const char* names[] = {"HOME", "MID", "PORT"};
    for (int i = 0; i < 3; ++i) {
      TWayPointRec w;
      w.Number = i + 1;
      w.Data.Name = names[i];
      w.Data.Pos = PositionRec{"523" + std::to_string(i) + ".000", 'N', "00430.000", 'E'};
      // The characters &, < and > must be escaped in XML, so the GPX and KML exports meet them
      // here.
      w.Data.Comment = i == 1 ? "A&B <C>" : "";
      CurrentWaypoints->Add(w);
    }
  }
  ~Stores() {
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
  }
};
}  // namespace

// Each row gives numbers and names before and after renumbering. A name that only spells its
// number follows it: 3 with "03" becomes 2 with "02", while "X" stays.
TEST(Routes, RenumberTable) {
  struct Case {
    std::vector<std::pair<int32_t, std::string>> in;
    std::vector<std::pair<int32_t, std::string>> out;
  };
  const Case cases[] = {
      {{{1, "01"}, {3, "03"}}, {{1, "01"}, {2, "02"}}},
      {{{1, "HOME"}, {2, "X"}}, {{1, "HOME"}, {2, "X"}}},
      {{{1, "A"}, {1, "B"}}, {{1, "A"}, {2, "02"}}},  // repeated numbers
      {{{0, "A"}, {2, "B"}}, {{1, "01"}, {2, "B"}}},  // not positive
  };
  for (const Case& c : cases) {
    TRouteClass s(false, "", 0);
    for (auto& [n, name] : c.in) s.Add(Rt(n, name, {1, 2}));
    s.Renumber();
    std::vector<std::pair<int32_t, std::string>> got;
    for (TRouteRec* r = s.Oldest; r; r = r->Newer) got.emplace_back(r->Number, r->Name);
    EXPECT_EQ(got, c.out);
    // The lookup by number has to follow the new numbers too.
    EXPECT_EQ(s.FindByNumber(2)->Name, c.out[1].second);
  }
}

TEST(Routes, ReverseFromToAndFinders) {
  Stores st;
  TRouteClass& s = *CurrentRoutes;
  TRouteRec* r = s.Add(Rt(1, "01", {1, 2, 3}));
  // Form 0 pads each name to six characters around " - ", form 2 leaves the padding out and form 3
  // the blanks as well. Without a waypoint store there are no names, so the text is empty.
  EXPECT_EQ(s.FromToText(r, 0), "HOME   - PORT  ");
  EXPECT_EQ(s.FromToText(r, 2), "HOME - PORT");
  EXPECT_EQ(s.FromToText(r, 3), "HOME-PORT");
  EXPECT_EQ(s.FromToText(r, 3, nullptr), "");
  s.Reverse(r);
  EXPECT_EQ(Values(*r), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(s.FindUsingWaypoint(2), r);
  EXPECT_EQ(s.FindByName("01"), r);
  EXPECT_EQ(s.FindByName("HOME"), nullptr);
  // Two legs of one nautical mile each; the limit of 1.9 leaves room for the way the distance is
  // computed.
  EXPECT_GT(RouteLength(*r), 1.9);
  EXPECT_EQ(RouteLength(*r, nullptr), 0);
  std::string list;
  // Returns the number of points. The list has an @ before, between and after the names, in the
  // order of the route, which is reversed by now.
  EXPECT_EQ(WaypointListText(r->Points.get(), list), 3);
  EXPECT_EQ(list, "@PORT@MID@HOME@");
  // Counts are set back first, so the 1 expected for MID comes from this one route.
  CurrentWaypoints->ResetRouteUseCounts();
  s.UpdateBoundsAndUseCounts(CurrentWaypoints.get());
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->RouteUseCount, 1);
  EXPECT_TRUE(AllPointsUploadMarked(r, CurrentWaypoints.get()));
  // One unmarked waypoint is enough to make the whole route fail the check.
  CurrentWaypoints->FindByNumber(2)->Upload = false;
  EXPECT_FALSE(AllPointsUploadMarked(r, CurrentWaypoints.get()));
  EXPECT_EQ(s.Delete(1), nullptr);
  EXPECT_EQ(s.Count, 0);
}

TEST(Routes, SqlScriptOnlyAppendsToTheWaypointScript) {
  Stores st;
  TempDir d;
  const std::string file = d.file("all.sql");
  TRouteRec* r = CurrentRoutes->Add(Rt(1, "01", {1, 3}));
  r->When = 45458.5;  // 2024-06-15 12:00
  r->Speed = 6.5;
  TRouteRec skipped = Rt(2, "02", {2});
  skipped.Upload = false;
  CurrentRoutes->Add(skipped);
  // Called with 0 while the file does not exist, the export creates nothing. The waypoint script
  // has to be written first, and the later call adds the route table behind it.
  CurrentRoutes->ExportSql(file, 0);
  EXPECT_FALSE(tf::FileExists(file));
  CurrentWaypoints->ExportSql(file, 0);
  const std::string points = ReadFile(file);
  CurrentRoutes->ExportSql(file, 1);
  // Route 2 is not marked for upload and is missing from the script. The waypoint list is stored
  // by name, not by number, so numbers 1 and 3 appear as HOME and PORT.
  EXPECT_EQ(ReadFile(file),
            points +
                "CREATE TABLE route (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,name VARCHAR(64) NOT NULL,routeday "
                "DATE NOT NULL,routetime TIME NOT NULL,depart_arrival INT NOT NULL,speed DECIMAL(5,2) NOT NULL,n INT "
                "NOT NULL,waypointlist VARCHAR(512) NOT NULL);\r\n"
                "INSERT INTO route (name,routeday,routetime,depart_arrival,speed,n,waypointlist) VALUES "
                "('01','2024-06-15','12:00:00','0','6.5','2','@HOME@PORT@');\r\n");
}

TEST(Routes, SqlRowsTextAndCompare) {
  Stores st;
  TRouteRec r;
  // The columns are id, name, day, time, depart or arrival, speed, number of points and the list
  // of names. The names are looked up in the waypoint store, which gives 1 and 3.
  EXPECT_TRUE(RouteFromSqlRow({"4", "R'1", "2024-06-15", "12:30:45", "1", "6.5", "2", "@HOME@PORT@"}, 8, r));
  EXPECT_EQ(Values(r), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(TimeDateText(r.When), "12304515062024");
  // The list's names and the route's name as the stored rule keeps them.
  TRouteRec kept;
  // Names are matched without regard to case or trailing blanks, so "port" and "Home " are found.
  // The tab and blank behind the route's name go as well.
  EXPECT_TRUE(RouteFromSqlRow({"5", "Back\t ", "2024-06-15", "12:30:45", "1", "6.5", "3", "@port@Home @PORT@"}, 8, kept));
  EXPECT_EQ(Values(kept), (std::vector<int32_t>{3, 1, 3}));
  EXPECT_EQ(kept.Name, "Back");
  TRouteRec bad;
  // Both rows have 30 February as their day. The first also claims three points for a list of two,
  // the second has an hour of 25.
  EXPECT_FALSE(RouteFromSqlRow({"4", "x", "2024-02-30", "12:30:45", "0", "5", "3", "@HOME@PORT@"}, 8, bad));
  EXPECT_FALSE(RouteFromSqlRow({"4", "x", "2024-02-30", "25:00:00", "0", "5", "2", "@HOME@PORT@"}, 8, bad, nullptr));
  EXPECT_EQ(CurrentRoutes->SqlValuesText(r), "VALUES ('R\\'1','2024-06-15','12:30:45','1','6.5','2','@HOME@PORT@');");
  EXPECT_EQ(CurrentRoutes->SqlUpdateText(r, "4"),
            " SET name='R\\'1',routeday='2024-06-15',routetime='12:30:45',depart_arrival='1',speed='6.5',n='2',"
            "waypointlist='@HOME@PORT@' WHERE id_nr='4'");
  // The copy has a point list of its own; with a shared list the point added below would change
  // both routes and they would still be equal.
  TRouteRec c = r;
  c.When += 0.2 / 86400.0;
  // A fifth of a second and a thousandth in speed are within the tolerance of the comparison.
  c.Speed += 0.001;
  bool planner = false, points = false;
  EXPECT_TRUE(CompareRoutes(&r, &c, planner, points));
  c.Points->Add(3, 2);
  EXPECT_FALSE(CompareRoutes(&r, &c, planner, points));
  // The two flags tell which part agrees: the times and speeds still do, the points no longer.
  EXPECT_TRUE(planner);
  EXPECT_FALSE(points);
  EXPECT_FALSE(CompareRoutes(nullptr, &c, planner, points));

  TRouteRec t;
  ParseRouteText(CurrentWaypoints.get(), t, "a@b");
  // Two parts are too few for a route, which needs a name, a number and at least one point. Number
  // is then -1 and no list is made.
  EXPECT_EQ(t.Number, -1);
  EXPECT_EQ(t.Points, nullptr);
  // A route of one point.
  ParseRouteText(CurrentWaypoints.get(), t, "R1@1@PORT");
  EXPECT_EQ(t.Name, "R1");
  EXPECT_EQ(Values(t), (std::vector<int32_t>{3}));
  ScriptedPrompt sp;
  sp.Expect(prompt::Answer::Ok, "GONE");
  // The record still holds the route of the call before, so the result also shows that the old
  // list is replaced. The x in place of the number does not stop the parse.
  ParseRouteText(CurrentWaypoints.get(), t, "R1@x@HOME@GONE@PORT@MID@HOME");
  EXPECT_EQ(t.Name, "R1");
  EXPECT_EQ(Values(t), (std::vector<int32_t>{1, 3, 2, 1}));
  EXPECT_EQ(t.Points->FindKey(2), nullptr);  // the name not found leaves its key out
}

// Lines that share an end point are joined, and the result is cut into lines of at most 20 points.
TEST(Routes, CompressChartLinesTable) {
  struct Case {
    std::vector<std::vector<int32_t>> in;
    bool result;
    std::vector<std::vector<int32_t>> out;
  };
  std::vector<std::vector<int32_t>> chain;
  // Makes nine short lines that each begin with the last point of the one before: 1 to 6, 6 to 11,
  // and so on up to 41 to 45.
  for (int i = 0; i < 45; i += 5) {
    std::vector<int32_t> l;
    for (int k = i; k <= std::min(i + 5, 44); ++k) l.push_back(k + 1);
    chain.push_back(l);
  }
  // The 45 points of the chain come back as 1 to 20, 20 to 39 and 39 to 45. The point at each cut
  // is in both lines, so the drawn line has no gap.
  std::vector<int32_t> a, b, c;
  for (int k = 1; k <= 20; ++k) a.push_back(k);
  for (int k = 20; k <= 39; ++k) b.push_back(k);
  for (int k = 39; k <= 45; ++k) c.push_back(k);
  const Case cases[] = {
      {{{1, 2, 3}, {3, 4}, {9, 10}}, true, {{1, 2, 3, 4}, {9, 10}}},
      {{{1, 2}, {3, 4}}, false, {{1, 2}, {3, 4}}},
      {chain, true, {a, b, c}},
  };
  for (const Case& k : cases) {
    auto lines = std::make_unique<TRouteClass>(false, "", 1);
    int n = 0;
    for (auto& l : k.in) lines->Add(Rt(++n, "x", l));
    ScriptedPrompt sp;
    // Only the case that fails is run with the question on: it is answered with Yes and then told
    // that nothing was gained.
    if (!k.result) sp.Answer(prompt::Answer::Yes).Expect(prompt::Answer::Ok, "No compression possible");
    EXPECT_EQ(CompressChartLines(nullptr, lines, k.result ? 0 : 1, 0), k.result);
    EXPECT_EQ(Lines(*lines), k.out);
    // The global working set must be gone after success and failure alike.
    EXPECT_EQ(CompressedLines, nullptr);
  }
  auto lines = std::make_unique<TRouteClass>(false, "", 1);
  lines->Add(Rt(1, "x", {1, 2}));
  lines->Add(Rt(2, "x", {2, 3}));
  ScriptedPrompt sp;
  // The new set replaces the lines: Enter keeps them.
  sp.Enter("Compress will create a new Chart Line set with a maximum\rof 20 points per line.");
  EXPECT_FALSE(CompressChartLines(nullptr, lines, 1, 0));
  EXPECT_TRUE(sp.Records().back().buttons & prompt::Destructive);
  EXPECT_EQ(Lines(*lines), (std::vector<std::vector<int32_t>>{{1, 2}, {2, 3}}));
}

TEST(Routes, CompressDropsALineItLeavesWithOnePoint) {
  // A line whose points repeat would become one point, which a chart file
  // drops at its next load: it goes now, with the one-point message.
  for (const int32_t ask : {1, 0}) {
    auto lines = std::make_unique<TRouteClass>(false, "", 1);
    lines->Add(Rt(1, "a", {7, 7, 7}));
    lines->Add(Rt(2, "b", {1, 2, 3}));
    lines->Add(Rt(3, "c", {3, 4}));
    ScriptedPrompt sp;
    if (ask == 1)
      sp.Answer(prompt::Answer::Yes).Expect(prompt::Answer::Ok, OnePointLineMessage("a"));
    EXPECT_TRUE(CompressChartLines(nullptr, lines, ask, 0)) << ask;
    EXPECT_EQ(Lines(*lines), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}})) << ask;
  }
  // A set not taken (as many lines as before) says only that: the lines
  // stay as they were, the one-point line among them.
  auto lines = std::make_unique<TRouteClass>(false, "", 1);
  // The 25 points would be split in two and the line of repeated sevens would be dropped, which
  // makes two lines out of two. Nothing is gained, so the set is refused.
  std::vector<int32_t> long1;
  for (int32_t k = 1; k <= 25; ++k) long1.push_back(k);
  lines->Add(Rt(1, "01", long1));
  lines->Add(Rt(2, "02", {7, 7}));
  ScriptedPrompt sp;
  sp.Answer(prompt::Answer::Yes).Expect(prompt::Answer::Ok, "No compression possible");
  EXPECT_FALSE(CompressChartLines(nullptr, lines, 1, 0));
  EXPECT_EQ(Lines(*lines), (std::vector<std::vector<int32_t>>{long1, {7, 7}}));
  EXPECT_EQ(sp.Pending(), 0u);
}

TEST(Routes, GpxAndKmlExports) {
  FakeClock clock;
  Stores st;
  TempDir d;
  TRouteRec r = Rt(1, "01", {1, 2, 3});
  // The text holds time before date: 12:30:45 on 15 June 2022.
  ASSERT_TRUE(TryTimeDateText("12304515062022", r.When));
  CurrentRoutes->Add(r);
  TRouteRec skip = Rt(2, "02", {1, 2});
  CurrentRoutes->Add(skip);
  CurrentWaypoints->ExportGpx(d.file("p.gpx"), false);
  // Unmarked only now, after the waypoint export and before the route export to the same path.
  CurrentRoutes->FindByNumber(2)->Upload = false;
  CurrentRoutes->ExportGpx(d.file("p.gpx"));
  ExpectSameAsReference(d.file("p.gpx"), "routes.gpx");
  CurrentRoutes->ExportKml("01", d.file("r.kml"));
  ExpectSameAsReference(d.file("r.kml"), "route.kml");
  ScriptedPrompt sp;
  // No route has this name, so the export ends in a box.
  sp.Expect(prompt::Answer::Ok, "Route incomplete or disk acces problems");
  CurrentRoutes->ExportKml("nope", d.file("n.kml"));
}

// A waypoint whose name and comment read like the route section's tag: the
// routes are read back all the same, with no box and nothing to keep.
TEST(Routes, SectionTagInAWaypointTextIsText) {
  FakeClock clock;
  Stores st;
  TempDir d;
  // The limit is global and is put back at the end of the test.
  const int32_t keepLimit = MaxRoutePoints;
  MaxRoutePoints = 50;
  CurrentWaypoints->FindByNumber(1)->Data.Name = "[ROUTES] 5";
  CurrentWaypoints->FindByNumber(2)->Data.Comment = "[ROUTES] 3";
  CurrentRoutes->Add(Rt(1, "01", {1, 2}));
  CurrentRoutes->Add(Rt(2, "02", {2, 3}));
  ASSERT_TRUE(SaveDataFile(d.file("p.WQD"), *CurrentWaypoints, *CurrentRoutes));
  ScriptedPrompt sp;  // no box
  // Both stores read the same file, each its own section, and neither may take the tag in a text
  // for a real section.
  TWayPointClass points(true, d.file("p.WQD"), 0);
  TRouteClass routes(true, d.file("p.WQD"), 0);
  EXPECT_EQ(points.Count, 3);
  EXPECT_EQ(routes.Count, 2);
  EXPECT_FALSE(points.FileLostRecords || routes.FileLostRecords);
  MaxRoutePoints = keepLimit;
}

// Damaged route lines cost one box per section with their count, a point
// that is no number is told, and either load marks the file to be kept as
// read before a write over it.
TEST(Routes, DamagedLinesOneBoxPerSection) {
  const int32_t keepLimit = MaxRoutePoints;
  MaxRoutePoints = 50;
  TempDir d;
  std::string lines;
  // After the name come the number of points and pairs of key and waypoint: 1 5 and 2 7 in a whole
  // line. These lines end after the key 2, so the second point has no value.
  for (int i = 1; i <= 20; ++i) lines += std::to_string(i) + " \"R\" 2 1 5 2\r\n";  // cut short
  WriteFile(d.file("cut.WQD"), FileHeaderText("cut.WQD", false) + "[ROUTES] 21\r\n" + lines +
                                   "21 \"01\" 2 1 5 2 7 0 0 1 06000015032023 0 5.00\r\n\r\n");
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Cancel,
              "Fatal error, data import corrupt!\rFatal error, syntax error in data line!\r20 damaged route lines");
    TRouteClass r(true, d.file("cut.WQD"), 0);
    EXPECT_EQ(r.Count, 1);
    EXPECT_TRUE(r.FileLostRecords);
    EXPECT_EQ(sp.Records().size(), 1u);
  }
  struct Row {
    const char* what;
    const char* line;
    bool lossy;
  };
  // A token that is no number damages a value, not the line: the route is kept and Count stays 1,
  // but the file is marked as lossy. The last row has no damage and raises no box.
  const Row rows[] = {
      {"route point x", "1 \"01\" 2 1 x 2 7 0 0 1 06000015032023 0 5.00", true},
      {"attribute x", "1 \"01\" 2 1 5 2 7 x 0 1 06000015032023 0 5.00", true},
      {"all numbers", "1 \"01\" 2 1 5 2 7 0 0 1 06000015032023 0 5.00", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(d.file("x.WQD"), FileHeaderText("x.WQD", false) + "[ROUTES] 1\r\n" + row.line + "\r\n\r\n");
    ScriptedPrompt sp;
    if (row.lossy) sp.Expect(prompt::Answer::Ok, "Routes : 1 record(s) read with damaged values");
    TRouteClass r(true, d.file("x.WQD"), 0);
    ASSERT_EQ(r.Count, 1);
    EXPECT_EQ(r.FileLostRecords, row.lossy);
  }
  // The token reader of older files: a point that is no number.
  WriteFile(d.file("old.WQD"), "[ROUTES] 1\r\n1 \"01\" 2 1 x 2 7 0 0 1\r\n\r\n");
  ScriptedPrompt sp;
  // Accepts whatever boxes come up and checks only that there was one; exact matching is switched
  // on again for the second file.
  sp.AllowAnyMessage(true);
  TRouteClass r(true, d.file("old.WQD"), 0);
  EXPECT_TRUE(r.FileLostRecords);
  EXPECT_FALSE(sp.Records().empty());
  sp.AllowAnyMessage(false);
  WriteFile(d.file("old2.WQD"), "[ROUTES] 1\r\n1 \"01\" 2 1 5 2 7 x 0 1\r\n\r\n");
  sp.Expect(prompt::Answer::Ok, "Routes : 1 record(s) read with damaged values");
  TRouteClass r2(true, d.file("old2.WQD"), 0);
  EXPECT_EQ(r2.Count, 1);
  EXPECT_TRUE(r2.FileLostRecords);
  MaxRoutePoints = keepLimit;
}
