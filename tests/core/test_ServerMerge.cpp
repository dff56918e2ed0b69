#include "core/ServerMerge.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "RecordFixtures.h"
#include "core/Readfile.h"
#include "core/RecordRules.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

using fixture::Fix;
using fixture::Moment;
using fixture::Point;
using fixture::PointsOf;
using fixture::Route;

}  // namespace

TEST(ServerMerge, WaypointsByName) {
  TWayPointClass project(false, "", 0);
  project.Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  project.Add(Point(2, "KANAAL", "5310.500", "00445.250", '1', "LOCK"));
  project.Add(Point(7, "HOORN", "5238.000", "00504.000"));
  TRouteClass routes(false, "", 0);
  routes.Add(Route(1, "one", Moment("12000001062024"), {1, 2}));
  project.Modified = false;

  TWayPointClass server(false, "", 0);
  server.Add(Point(40, "HAVEN", "5231.000", "00431.000", '1', "MOVED"));  // moved: overwrites
  server.Add(Point(41, "KANAAL", "5310.500", "00445.250", '9', "LOCK"));  // icon only: nothing
  server.Add(Point(42, "NIEUW", "5300.000", "00400.000"));                // new: next number
  EXPECT_EQ(MergeServerWaypoints(project, server), 2);
  EXPECT_TRUE(project.Modified);
  EXPECT_EQ(project.Count, 4);

  TWayPointRec* haven = project.FindByName("HAVEN");
  ASSERT_NE(haven, nullptr);
  EXPECT_EQ(haven->Number, 1);
  EXPECT_EQ(haven->Data.Pos.Lat, "5231.000");
  EXPECT_EQ(haven->Data.Comment, "MOVED");
  EXPECT_EQ(project.FindByNumber(1), haven);
  EXPECT_EQ(project.FindByNumber(40), nullptr);
  EXPECT_EQ(project.FindByPosition(*haven), haven);
  EXPECT_EQ(project.FindByName("KANAAL")->Data.Icon, '1');
  EXPECT_EQ(project.FindByName("NIEUW")->Number, 8);
  EXPECT_EQ(project.MaxNumber(), 8);
  // The route still names the moved waypoint by its number.
  EXPECT_EQ(PointsOf(routes.FindByNumber(1)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(project.FindByNumber(PointsOf(routes.FindByNumber(1))[0])->Data.Name, "HAVEN");

  // A second merge changes nothing.
  project.Modified = false;
  EXPECT_EQ(MergeServerWaypoints(project, server), 0);
  EXPECT_FALSE(project.Modified);
  EXPECT_EQ(project.Count, 4);
}

TEST(ServerMerge, RoutesBySecond) {
  const TDateTime t1 = Moment("10000001062024"), t2 = Moment("11000001062024"), t3 = Moment("12000001062024"),
                  t4 = Moment("13000001062024");
  TRouteClass project(false, "", 0);
  project.Add(Route(1, "fraction", t1 + 0.4 / 86400.0, {1, 2}));  // the server keeps whole seconds
  project.Add(Route(2, "replaced", t2, {1, 2}));
  project.Add(Route(3, "kept", t4, {3, 4}));
  project.Modified = false;

  TRouteClass server(false, "", 0);
  server.Add(Route(11, "fraction", t1, {1, 2}));       // equal to the second: nothing
  server.Add(Route(12, "new points", t2, {2, 3, 4}));  // other points: overwrites, keeps number 2
  server.Add(Route(13, "first of t3", t3, {1, 3}));    // two of one new moment: both added
  server.Add(Route(14, "second of t3", t3, {3, 1}));
  server.Add(Route(15, "other of t4", t4, {4, 3}));  // t4: the equal one matches, this one is added
  server.Add(Route(16, "kept", t4, {3, 4}));
  EXPECT_EQ(MergeServerRoutes(project, server), 4);
  EXPECT_TRUE(project.Modified);
  ASSERT_EQ(project.Count, 6);

  EXPECT_EQ(project.FindByNumber(1)->Name, "fraction");
  TRouteRec* replaced = project.FindByNumber(2);
  EXPECT_EQ(replaced->Name, "new points");
  EXPECT_EQ(PointsOf(replaced), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(project.FindByName("new points"), replaced);
  EXPECT_EQ(project.FindByName("replaced"), nullptr);
  EXPECT_EQ(PointsOf(project.FindByNumber(3)), (std::vector<int32_t>{3, 4}));
  ASSERT_NE(project.FindByName("first of t3"), nullptr);
  ASSERT_NE(project.FindByName("second of t3"), nullptr);
  ASSERT_NE(project.FindByName("other of t4"), nullptr);
  EXPECT_EQ(project.MaxNumber(), 6);
  // The moment is found to the second.
  EXPECT_EQ(project.FindByWhen(t1), project.FindByNumber(1));

  project.Modified = false;
  EXPECT_EQ(MergeServerRoutes(project, server), 0);
  EXPECT_FALSE(project.Modified);
  EXPECT_EQ(project.Count, 6);
}

TEST(ServerMerge, TrackByMoment) {
  TTrackPointClass project(false, "");
  ASSERT_TRUE(project.Add(Fix(1, "120000", "01062024")));
  ASSERT_TRUE(project.Add(Fix(2, "121000", "01062024")));
  TTrackPointClass server(false, "");
  ASSERT_TRUE(server.Add(Fix(1, "121000", "01062024")));  // there already
  ASSERT_TRUE(server.Add(Fix(2, "115000", "01062024")));
  ASSERT_TRUE(server.Add(Fix(3, "130000", "01062024")));
  EXPECT_EQ(MergeServerTrack(project, server), 2);
  ASSERT_EQ(project.Count, 4);
  EXPECT_EQ(project.First->TimeText, "115000");
  EXPECT_EQ(project.First->Id, 3);
  EXPECT_EQ(project.Last->Id, 4);
  EXPECT_EQ(MergeServerTrack(project, server), 0);
}

// The stamp index gives what a walk over the texts gives.
TEST(ServerMerge, FindByStampMatchesTheTexts) {
  TTrackPointClass track(false, "");
  ASSERT_TRUE(track.Add(Fix(1, "120000", "01062024")));
  ASSERT_TRUE(track.Add(Fix(2, "235959", "010624")));  // stored as "01062024"
  ASSERT_TRUE(track.Add(Fix(3, "000000", "29022024")));
  struct Case {
    const char* time;
    const char* date;
    int32_t id;  // 0: none
  };
  const Case cases[] = {
      {"120000", "01062024", 1}, {"235959", "01062024", 2}, {"235959", "010624", 0},   {"000000", "29022024", 3},
      {"000001", "29022024", 0}, {"120000", "30022024", 0}, {"12000a", "01062024", 0}, {"", "", 0},
      {"1200", "01062024", 0}};
  for (const auto& c : cases) {
    const TTrackPointRec* walk = nullptr;
    for (const TTrackPointRec* p = track.First; p && !walk; p = p->Later)
      if (p->TimeText == c.time && p->DateText == c.date) walk = p;
    const TTrackPointRec* found = track.FindByStamp(c.time, c.date);
    EXPECT_EQ(found, walk) << c.time << " " << c.date;
    EXPECT_EQ(found ? found->Id : 0, c.id) << c.time << " " << c.date;
  }
}

// A row without a name moves no project point: it becomes a point of its
// own, under a name that no point bears, and the next merge finds that point
// again instead of adding another.
TEST(ServerMerge, NamelessRowMovesNoPoint) {
  TWayPointClass project(false, "", 0);
  project.Add(Point(1, "A00003", "5230.000", "00430.000"));
  project.Add(Point(2, "A00004", "5231.000", "00431.000"));
  TWayPointClass server(false, "", 0);
  server.Add(Point(3, "", "5800.000", "01100.000"));
  server.Add(Point(4, "  ", "5801.000", "01101.000"));
  for (int round = 0; round < 2; ++round) {
    MergeServerWaypoints(project, server);
    ASSERT_EQ(project.Count, 4) << round;
    EXPECT_EQ(project.FindByName("A00003")->Data.Pos.Lat, "5230.000");
    EXPECT_EQ(project.FindByName("A00004")->Data.Pos.Lat, "5231.000");
  }
  std::set<std::string> names;
  for (TWayPointRec* p = project.Oldest; p; p = p->Newer) names.insert(p->Data.Name);
  EXPECT_EQ(names.size(), 4u);
}

// The data comparison names a nameless row as the merge takes it: the
// project point an earlier import made of it (its data at its place under a
// default name), else a default name neither list bears.
TEST(ServerMerge, NamelessRowNamedAsTheMergeTakesIt) {
  TWayPointClass project(false, "", 0), rows(false, "", 0);
  project.Add(Point(1, "A00005", "5800.000", "01100.000"));
  project.Add(Point(2, "A00007", "5230.000", "00430.000"));
  const UnnamedPoints unnamed(project);
  auto nameOf = [&](TWayPointRec row, const UnnamedPoints* u, TWayPointClass* p) {
    row.Data.Name.clear();
    EXPECT_TRUE(rules::ApplyWaypointRule(row, false, &rows));
    return UnnamedRowName(row, u, p, rows);
  };
  // The point an import made of it.
  EXPECT_EQ(nameOf(Point(7, "", "5800.000", "01100.000"), &unnamed, &project), "A00005");
  // At that place with other data, or elsewhere: a free name, passing over
  // the project's A00007.
  TWayPointRec other = Point(7, "", "5800.000", "01100.000");
  other.Data.Comment = "OTHER";
  EXPECT_EQ(nameOf(other, &unnamed, &project), "A00008");
  EXPECT_EQ(nameOf(Point(7, "", "5900.000", "01100.000"), &unnamed, &project), "A00008");
  // A name the rows list bears already is not taken twice.
  rows.Add(Point(9, "A00005", "5000.000", "00100.000"));
  EXPECT_EQ(nameOf(Point(3, "", "5800.000", "01100.000"), &unnamed, &project), "A00003");
  // Without a project the stored rule's name stands.
  EXPECT_EQ(nameOf(Point(7, "", "5900.000", "01100.000"), nullptr, nullptr), "A00007");
}

// The import names a nameless row as the data comparison does: the rows
// from the first under the stored rule beside the rows before, then
// UnnamedRowName.
TEST(ServerMerge, ImportNamesANamelessRowAsTheComparison) {
  TWayPointClass project(false, "", 0), server(false, "", 0);
  for (int32_t n = 1; n <= 3; ++n)
    project.Add(Point(n, "P" + std::to_string(n), "5230.000", "0043" + std::to_string(n) + ".000"));
  server.Add(Point(1, "P1", "5230.000", "00431.000"));
  server.Add(Point(2, "P2", "5230.000", "00432.000"));
  server.Add(Point(3, "", "5800.000", "01100.000"));
  // What the comparison shows.
  std::string compared;
  {
    const UnnamedPoints unnamed(project);
    TWayPointClass rows(false, "", 0);
    for (const TWayPointRec* row = server.Oldest; row; row = row->Newer) {
      TWayPointRec w = *row;
      w.Newer = w.Older = nullptr;
      const bool nameless = w.Data.Name.empty();
      ASSERT_TRUE(rules::ApplyWaypointRule(w, false, &rows));
      if (nameless) compared = w.Data.Name = UnnamedRowName(w, &unnamed, &project, rows);
      rows.Add(w);
    }
  }
  EXPECT_EQ(compared, "A00003");
  for (int round = 0; round < 2; ++round) {
    MergeServerWaypoints(project, server);
    ASSERT_EQ(project.Count, 4) << round;
    ASSERT_NE(project.FindByName(compared), nullptr) << round;
    EXPECT_EQ(project.FindByName(compared)->Data.Pos.Lat, "5800.000");
  }
}

// The server wins, and says so: a point it moves is named.
TEST(ServerMerge, MovedPointsAreNamed) {
  TWayPointClass project(false, "", 0), server(false, "", 0);
  project.Add(Point(1, "HOME", "5700.000", "01000.000"));
  project.Add(Point(2, "ROCK", "5710.000", "01010.000"));
  TWayPointRec rock = Point(8, "ROCK", "5710.000", "01010.000");
  rock.Data.Comment = "NEW";
  server.Add(Point(7, "HOME", "5800.000", "01000.000"));
  server.Add(rock);
  std::vector<std::string> moved;
  EXPECT_EQ(MergeServerWaypoints(project, server, nullptr, &moved), 2);
  EXPECT_EQ(moved, std::vector<std::string>{"HOME"});
  EXPECT_EQ(project.FindByName("HOME")->Number, 1);
}
