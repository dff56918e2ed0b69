// The point match at every door: a project exported and imported back into
// itself (with a clock that has fractions of a second) gains and changes
// nothing; an edited file adds what was edited; every route point lies
// where its file puts it.
#include "core/PointMatch.h"

#include <gtest/gtest.h>

#include <random>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/NumText.h"
#include "core/RecordText.h"
#include "core/ServerMerge.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

using Stores = fixture::ProjectStores;

std::string PlaceOf(const TWayPointRec& w) { return w.Data.Pos.Lat + w.Data.Pos.NS + w.Data.Pos.Lon + w.Data.Pos.EW; }

// Every point and route of the project, routes by their points' numbers.
std::vector<std::string> Snapshot() {
  std::vector<std::string> out;
  for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer)
    out.push_back(num::FormatInt(w->Number) + " " + w->Data.Name + "|" + PlaceOf(*w) + "|" + w->Data.Comment);
  for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
    std::string t = "R" + r->Name + " " + TimeDateText(r->When);
    for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer) t += " " + num::FormatInt(n->Value);
    out.push_back(t);
  }
  return out;
}

// Four routes made now over random points of 1..points.
void AddRoutes(std::mt19937& rng, int32_t points) {
  for (int32_t r = 1; r <= 4; ++r) {
    TRouteRec route;
    ClearRoute(route);
    route.Number = r;
    route.Name = RouteNumberName(r);
    route.Points = std::make_unique<TIntList>();
    for (int32_t k = 1; k <= 2 + r; ++k)
      route.Points->Add(k, 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(points)));
    CurrentRoutes->Add(route);
  }
}

// A project of random points (long names, names that meet after 6
// characters, points at one place) and its routes.
void FillProject(std::mt19937& rng, int32_t points) {
  for (const TWayPointRec& w : fixture::RandomExchangePoints(rng, points)) CurrentWaypoints->Add(w);
  AddRoutes(rng, points);
}

// The doors: export the project to a file, import it back.
struct Door {
  const char* name;
  std::string (*write)();
  void (*read)(const std::string& file);
};

const Door kDoors[] = {
    {"GPX", [] { return CurrentWaypoints->GpxText(false) + CurrentRoutes->GpxText(); },
     [](const std::string& f) { ImportGpx(f, true, true, false); }},
    {"ASCII", [] { return CurrentWaypoints->AsciiText("p.txt") + CurrentRoutes->AsciiText(); },
     [](const std::string& f) {
       CurrentWaypoints->ImportAscii(f);
       CurrentRoutes->ImportAscii(f);
     }},
};

// Each route point of the store lies at the place of the file's point.
void ExpectRoutesAt(const std::vector<std::vector<std::string>>& places, const char* door) {
  size_t i = 0;
  for (const TRouteRec* r = CurrentRoutes->Oldest; r && i < places.size(); r = r->Newer, ++i) {
    std::vector<std::string> at;
    for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      at.push_back(PlaceOf(*CurrentWaypoints->FindByNumber(n->Value)));
    EXPECT_EQ(at, places[i]) << door << " route " << r->Name;
  }
}

std::vector<std::vector<std::string>> RoutePlaces() {
  std::vector<std::vector<std::string>> out;
  for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
    out.emplace_back();
    for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      out.back().push_back(PlaceOf(*CurrentWaypoints->FindByNumber(n->Value)));
  }
  return out;
}

}  // namespace

TEST(PointMatch, RoundTripIntoTheSameProjectAddsAndChangesNothing) {
  FakeClock clock;
  clock.local += 0.7 / 86400.0;  // a clock with fractions of a second
  TempDir d;
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 20;
  for (const Door& door : kDoors) {
    std::mt19937 rng(77);
    for (int round = 0; round < 7; ++round) {
      SCOPED_TRACE(std::string(door.name) + " round " + num::FormatInt(round));
      Stores st;
      if (round < 6) {
        FillProject(rng, 30);
      } else {
        // Two points of one name: the file gets the second under a name of
        // its own ("BUOY1", "BUOY-1"); read back, each is its own point.
        for (const char* name : {"BUOY1", "HAVEN"})
          for (int k = 0; k < 2; ++k)
            CurrentWaypoints->Add(fixture::Point(CurrentWaypoints->Count + 1, name,
                                                 "57" + num::FormatInt(11 + 10 * CurrentWaypoints->Count) + ".000",
                                                 "01130.000"));
        CurrentRoutes->Add(fixture::Route(1, "01", fixture::Moment("120000150323"), {2, 4, 1}));
      }
      const std::string file = d.file("round.txt");
      WriteFile(file, door.write());
      const std::vector<std::string> before = Snapshot();
      const auto places = RoutePlaces();
      ScriptedPrompt prompt;
      prompt.AllowAnyMessage(true);
      door.read(file);
      EXPECT_EQ(Snapshot(), before);
      ExpectRoutesAt(places, door.name);
      EXPECT_LE(prompt.MessageTexts().size(), 1u) << "one closing box";
    }
  }
  MaxRoutePoints = keep;
}

TEST(PointMatch, EditedFileAddsWhatWasEdited) {
  FakeClock clock;
  TempDir d;
  for (const Door& door : kDoors) {
    SCOPED_TRACE(door.name);
    // The file: the project with one point inserted and one moved 1 nm north.
    std::string text;
    {
      Stores copy;
      std::mt19937 rng(7);
      FillProject(rng, 20);
      TWayPointRec* moved = CurrentWaypoints->FindByNumber(5);
      PositionRec p = moved->Data.Pos;
      p.Lat = DegreesToPosText(p.NS, PosTextToDegrees(p.Lat, p.NS) + 1.0 / 60);
      CurrentWaypoints->Move(moved, p);
      TWayPointRec inserted = fixture::Point(99, "INSERT", "5959.000", "00100.000");
      CurrentWaypoints->Add(inserted);
      text = door.write();
    }
    Stores st;
    std::mt19937 rng(7);
    FillProject(rng, 20);
    const std::string file = d.file("edited.txt");
    WriteFile(file, text);
    const int32_t count = CurrentWaypoints->Count;
    const std::vector<std::string> before = Snapshot();
    ScriptedPrompt prompt;
    prompt.AllowAnyMessage(true);
    door.read(file);
    EXPECT_EQ(CurrentWaypoints->Count, count + 2);
    // What was there is unchanged.
    const std::vector<std::string> after = Snapshot();
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) EXPECT_EQ(after[i], before[i]);
  }
}

// The server door: rows as the dump writes them merged back.
TEST(PointMatch, ServerRowsOfTheProjectMergeBackAsNothing) {
  FakeClock clock;
  clock.local += 0.7 / 86400.0;
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Stores st;
    for (const TWayPointRec& w : fixture::RandomStoredPoints(rng, 30)) CurrentWaypoints->Add(w);
    AddRoutes(rng, 30);
    const std::vector<std::string> before = Snapshot();
    TWayPointClass server(false, "", 0);
    TRouteClass serverRoutes(false, "", 0);
    int32_t id = 1;
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) {
      const WayPointRec& d = w->Data;
      TWayPointRec row;
      WaypointFromSqlRow(
          {num::FormatInt(id++), d.Name, d.Pos.Lat, std::string(1, d.Pos.NS), d.Pos.Lon, std::string(1, d.Pos.EW),
           d.Comment, std::string(1, d.Icon), num::FormatInt(d.ChartDatum), d.Picture},
          10, row);
      server.Add(row);
    }
    for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
      std::string list;
      const int32_t n = WaypointListText(r->Points.get(), list);
      TRouteRec row;
      ASSERT_TRUE(
          RouteFromSqlRow({num::FormatInt(id++), r->Name, IsoDateText(r->When), ColonTimeText(r->When),
                           num::FormatInt(r->DepartArrival), num::FormatGeneral(r->Speed, 15), num::FormatInt(n), list},
                          8, row, CurrentWaypoints.get()));
      serverRoutes.Add(row);
    }
    EXPECT_EQ(MergeServerWaypoints(*CurrentWaypoints, server), 0);
    EXPECT_EQ(MergeServerRoutes(*CurrentRoutes, serverRoutes), 0);
    EXPECT_EQ(Snapshot(), before);
  }
}

namespace {

std::string Gpx(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n" + body + "</gpx>\n";
}

std::string Pt(const char* tag, double lat, double lon, const std::string& name) {
  return std::string("<") + tag + " lat=\"" + num::FormatGeneral(lat, 15) + "\" lon=\"" + num::FormatGeneral(lon, 15) +
         "\">" + (name.empty() ? "" : "<name>" + name + "</name>") + "</" + tag + ">\n";
}

// A route of rtepts of one name, a leg of `legNm` north each, with one more
// point after `insertAfter` (-1: none) halfway along its leg.
std::string GenericRoute(int32_t points, double legNm, int32_t insertAfter) {
  std::string rte = "<rte>\n";
  for (int32_t k = 0; k < points; ++k) {
    rte += Pt("rtept", 57.5 + k * legNm / 60, 11.5, "Waypoint");
    if (k == insertAfter) rte += Pt("rtept", 57.5 + (k + 0.5) * legNm / 60, 11.5, "Waypoint");
  }
  return Gpx(rte + "</rte>\n");
}

std::vector<std::string> RouteLats(const TRouteRec* r) {
  std::vector<std::string> out;
  for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer)
    out.push_back(CurrentWaypoints->FindByNumber(n->Value)->Data.Pos.Lat);
  return out;
}

std::vector<std::string> Lats(int32_t points, double legNm, int32_t insertAfter) {
  std::vector<std::string> out;
  char mode = 'N';
  for (int32_t k = 0; k < points; ++k) {
    out.push_back(DegreesToPosText(mode, 57.5 + k * legNm / 60));
    if (k == insertAfter) out.push_back(DegreesToPosText(mode, 57.5 + (k + 0.5) * legNm / 60));
  }
  return out;
}

}  // namespace

// Generic names: a route of 40 re-imported with one point inserted adds
// that point and the new route, whatever names the earlier points took; an
// approach of legs under the same-place distance keeps every point.
TEST(PointMatch, GenericNamesAfterAnInsertAndShortLegs) {
  TempDir d;
  struct Case {
    int32_t points;
    double legNm;
  } const cases[] = {{40, 1.0}, {6, 0.048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legNm);
    Stores st;
    ScriptedPrompt prompt;
    prompt.AllowAnyMessage(true);
    WriteFile(d.file("r.gpx"), GenericRoute(c.points, c.legNm, -1));
    ImportGpx(d.file("r.gpx"), true, true, false);
    ASSERT_EQ(CurrentWaypoints->Count, c.points);
    ASSERT_EQ(CurrentRoutes->Count, 1);
    EXPECT_EQ(RouteLats(CurrentRoutes->Oldest), Lats(c.points, c.legNm, -1));
    ImportGpx(d.file("r.gpx"), true, true, false);
    EXPECT_EQ(CurrentWaypoints->Count, c.points) << "the same file again";
    WriteFile(d.file("r2.gpx"), GenericRoute(c.points, c.legNm, c.points / 4));
    ImportGpx(d.file("r2.gpx"), true, true, false);
    EXPECT_EQ(CurrentWaypoints->Count, c.points + 1);
    ASSERT_EQ(CurrentRoutes->Count, 2);
    EXPECT_EQ(RouteLats(CurrentRoutes->Newest), Lats(c.points, c.legNm, c.points / 4));
  }
}

// Two buoys 0.078 nm apart whose names meet after 6 characters, a route over
// them from another file, and the real Buoy 1 6 nm away from a third: each
// route point is the buoy of its name, and no cut takes a short name.
TEST(PointMatch, ChannelPairAcrossFiles) {
  TempDir d;
  Stores st;
  ScriptedPrompt prompt;
  const double b10 = 57.6, b11 = 57.6 + 0.078 / 60;
  WriteFile(d.file("a.gpx"), Gpx(Pt("wpt", b10, 11.5, "Buoy 10") + Pt("wpt", b11, 11.5, "Buoy 11")));
  WriteFile(d.file("b.gpx"),
            Gpx("<rte>\n" + Pt("rtept", b11, 11.5, "Buoy 11") + Pt("rtept", b10, 11.5, "Buoy 10") + "</rte>\n"));
  WriteFile(d.file("c.gpx"), Gpx(Pt("wpt", 57.7, 11.5, "Buoy 1")));
  for (const char* f : {"a.gpx", "b.gpx", "c.gpx"}) ImportGpx(d.file(f), true, true, false);
  EXPECT_TRUE(prompt.MessageTexts().empty());
  ASSERT_EQ(CurrentWaypoints->Count, 3);
  char mode = 'N';
  ASSERT_NE(CurrentWaypoints->FindByName("BUOY10"), nullptr);
  EXPECT_EQ(CurrentWaypoints->FindByName("BUOY10")->Data.Pos.Lat, DegreesToPosText(mode, b10));
  EXPECT_EQ(CurrentWaypoints->FindByName("BUOY11")->Data.Pos.Lat, DegreesToPosText(mode, b11));
  ASSERT_NE(CurrentWaypoints->FindByName("BUOY 1"), nullptr);
  EXPECT_EQ(CurrentWaypoints->FindByName("BUOY 1")->Data.Pos.Lat, "5742.000");
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(RouteLats(CurrentRoutes->Oldest),
            (std::vector<std::string>{DegreesToPosText(mode, b11), DegreesToPosText(mode, b10)}));
}

// Another boat's ASCII export: its HOME lies 60 nm from the project's. It
// becomes a point of its own at the file's place, the route starts there,
// and one box names it.
TEST(PointMatch, AsciiHomeOfAnotherBoat) {
  TempDir d;
  std::string file;
  {
    Stores other;
    CurrentWaypoints->Add(fixture::Point(1, "HOME", "5800.000", "01000.000"));
    CurrentWaypoints->Add(fixture::Point(2, "ROCK", "5810.000", "01010.000"));
    CurrentRoutes->Add(fixture::Route(1, "01", fixture::Moment("120000150323"), {1, 2}));
    file = CurrentWaypoints->AsciiText("other.txt") + CurrentRoutes->AsciiText();
  }
  WriteFile(d.file("other.txt"), file);
  Stores st;
  CurrentWaypoints->Add(fixture::Point(1, "HOME", "5700.000", "01000.000"));
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 20;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, pass == 0 ? "HOME -> HOME-1" : "2 waypoints already in database");
    CurrentWaypoints->ImportAscii(d.file("other.txt"));
    CurrentRoutes->ImportAscii(d.file("other.txt"));
    EXPECT_EQ(CurrentWaypoints->Count, 3);
    EXPECT_EQ(CurrentWaypoints->FindByName("HOME")->Data.Pos.Lat, "5700.000");
    ASSERT_EQ(CurrentRoutes->Count, 1);
    EXPECT_EQ(RouteLats(CurrentRoutes->Oldest), (std::vector<std::string>{"5800.000", "5810.000"}));
  }
  MaxRoutePoints = keep;
}

// An old project whose names are longer than 6 or meet after the cut,
// through its own GPX and ASCII export, back into itself.
TEST(PointMatch, OldNamesThroughTheirOwnExports) {
  TempDir d;
  for (const Door& door : kDoors) {
    SCOPED_TRACE(door.name);
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, TestData("project/oldnames.WQD"), 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, TestData("project/oldnames.WQD"), 0);
    ASSERT_TRUE(CurrentWaypoints->LoadFromFile());
    ASSERT_TRUE(CurrentRoutes->LoadFromFile());
    ASSERT_EQ(CurrentWaypoints->Count, 15);
    ASSERT_EQ(CurrentRoutes->Count, 2);
    const std::vector<std::string> before = Snapshot();
    WriteFile(d.file("old.txt"), door.write());
    ScriptedPrompt prompt;
    prompt.AllowAnyMessage(true);
    door.read(d.file("old.txt"));
    EXPECT_EQ(Snapshot(), before);
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
  }
}
