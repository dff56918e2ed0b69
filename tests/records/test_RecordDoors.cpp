// One stored rule at every door that brings records in a batch (the GPS
// receive, the server's rows and route lists, the data-file loader, the GPX,
// KML and ASCII imports) and the typed rule where a user types (the manager,
// the chart point editor): the same awkward records give the same stored
// record or a refusal; and a server import cycle (import, save, reopen,
// import) leaves the project's count unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/Codepage.h"
#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
#include "core/ServerMerge.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/ReceiveLoop.h"
#include "linechart/ChartDatabaseLogic.h"
#include "records/DatabaseLogic.h"
#include "records/WaypointRules.h"

namespace {

struct Awkward {
  const char* what;
  std::string name, lat, comment;
  // The stored name at the batch doors ("" when they refuse the record).
  std::string stored;
  // Typed into the manager: the stored name, "" when refused.
  std::string typed;
  // At the doors of 6-character names (GPX, ASCII), when that differs.
  const char* stored6 = nullptr;
};

const std::string kLong36(36, 'L');
const std::string kComment150 = std::string(150, 'c');

// Names as receivers, files and servers give them.
const Awkward kCases[] = {
    {"digits", "001", "5408.000", "", "001", ""},
    {"letters and digits", "WPT001", "5408.000", "", "WPT001", "WPT001"},
    {"an A first", "ANKER 2", "5408.000", "", "ANKER 2", "ANKER 2", "ANKER"},
    {"umlaut", "\xD6-HAFEN", "5408.000", "", "\xD6-HAFEN", "", "\xD6-HAFE"},
    {"apostrophe", "KAPT'N", "5408.000", "", "KAPT'N", ""},
    {"leading blank", " PAD", "5408.000", "", "PAD", ""},
    {"lower case", "Lighthouse", "5408.000", "", "LIGHTHOUSE", "LIGHTHOUSE", "LIGHTH"},
    {"trailing blank", "PAD ", "5408.000", "", "PAD", "PAD"},
    {"dot", "ST.MAR", "5408.000", "", "ST.MAR", ""},
    {"36 characters", kLong36, "5408.000", "", kLong36, kLong36, "LLLLLL"},
    {"150-character comment", "LONGC", "5408.000", kComment150, "LONGC", "LONGC"},
    {"@ in the name", "A@B", "5408.000", "", "A-B", ""},
    {"sign", "SIGN", "+5408.0", "", "", ""},
    {"letters", "LETTER", "ABC", "", "", ""},
    {"comma minutes", "COMMA", "5401,500", "", "", "COMMA"},
};

bool Sound(const Awkward& c) { return rules::PositionFault(PositionRec{c.lat, 'N', "00430.000", 'E'}).empty(); }

TWayPointRec Record(const Awkward& c, int32_t number) {
  TWayPointRec w;
  w.Number = number;
  w.Data.Name = c.name;
  w.Data.Pos = PositionRec{c.lat, 'N', "00430.000", 'E'};
  w.Data.Comment = c.comment;
  return w;
}

// What a door left: the stored name, or "" when nothing was stored.
std::string StoredName(TWayPointClass& s) { return s.Count == 1 ? s.Oldest->Data.Name : std::string(); }

// A typed door: the record's fields typed into a fresh point of a store of
// that kind, checked and stored; the stored name, "" when refused.
std::string ThroughTyped(const Awkward& c, bool chart) {
  TWayPointClass store(false, "", chart ? 1 : 0);
  TWayPointRec fresh;
  fresh.Number = 1;
  TWayPointRec* node = store.Add(fresh);
  WaypointFields f = FieldsFromWaypoint(Record(c, 1).Data);
  if (chart) {
    if (!ChartPointStoreFault(f, &store, "").empty()) return "";
    StoreChartPointFields(store, node, f);
  } else {
    if (!ManagerStoreFault(f, nullptr, &store).empty()) return "";
    ManagerStoreFields(f, true, *node, store);
  }
  return node->Data.Name;
}
std::string ThroughManager(const Awkward& c) { return ThroughTyped(c, false); }
// The chart point editor.
std::string ThroughChartEditor(const Awkward& c) { return ThroughTyped(c, true); }

std::string ThroughReceive(const Awkward& c) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  const rules::RefusedRecords refused =
      MergeReceived({c.name + "\t" + c.lat + "\tN\t00430.000\tE\t0\t" + c.comment}, {});
  EXPECT_EQ(refused.Count(), 1 - CurrentWaypoints->Count) << c.what;
  const std::string stored = StoredName(*CurrentWaypoints);
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  return stored;
}

std::string ThroughServer(const Awkward& c) {
  TWayPointClass project(false, "", 0), server(false, "", 0);
  server.Add(Record(c, 40));
  int32_t refused = 0;
  MergeServerWaypoints(project, server, &refused);
  EXPECT_EQ(refused, 1 - project.Count) << c.what;
  return StoredName(project);
}

std::string ThroughLoader(const Awkward& c, TempDir& d) {
  const std::string file = d.file("doors.WQD");
  WriteFile(file, "[FILE]\r\nname=doors.WQD\r\ntype=navdata\r\nfs=FNT\r\n\r\n[WAYPOINTS] 1\r\n1 \"" + c.lat +
                      "\" \"N\" \"00430.000\" \"E\" \"" + c.name + "\" \"0\" \"" + c.comment + "\" -1 0 0 1\r\n\r\n");
  ScriptedPrompt prompt;
  prompt.AllowAnyMessage(true);
  TWayPointClass store(true, file, 0);
  EXPECT_EQ(store.LoadRefused, 1 - store.Count) << c.what;
  // A refused record is counted in one message, as at the batch doors.
  EXPECT_EQ(prompt.MessageTexts().size(), static_cast<size_t>(store.LoadRefused)) << c.what;
  return StoredName(store);
}

// The GPX file holds decimal degrees: a sound position as such, another as
// a text that is no number.
std::string GpxWaypoint(const Awkward& c) {
  std::string name;
  for (char ch : cp::Win1252ToUtf8(c.name))
    name += ch == '&' ? std::string("&amp;") : ch == '<' ? std::string("&lt;") : std::string(1, ch);
  return std::string("<wpt lat=\"") + (Sound(c) ? "54.1333333333" : "ABC") + "\" lon=\"4.5\"><name>" + name +
         "</name><cmt>" + c.comment + "</cmt></wpt>\n";
}

using Stores = fixture::ProjectStores;

std::string ThroughGpx(const Awkward& c, TempDir& d) {
  Stores st;
  WriteFile(d.file("doors.gpx"), "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
                                     GpxWaypoint(c) + "</gpx>\n");
  ScriptedPrompt prompt;
  prompt.AllowAnyMessage(true);
  ImportGpx(d.file("doors.gpx"), true, true, false);
  EXPECT_EQ(prompt.MessageTexts().size(), static_cast<size_t>(1 - CurrentWaypoints->Count)) << c.what;
  return StoredName(*CurrentWaypoints);
}

// Columns as the ASCII export writes them; a position text that is none
// fills them as it comes.
std::string AsciiLine(const Awkward& c) {
  std::string lat = c.lat + std::string(8, ' ');
  std::string comment = c.comment.substr(0, 22);
  return "W " + (c.name + std::string(6, ' ')).substr(0, 6) + std::string(12, ' ') + "N" + lat.substr(0, 2) + "\xB0" +
         lat.substr(2, 6) + "0' E004\xB0" + "30.0000' x E  " + comment;
}

std::string ThroughAscii(const Awkward& c, TempDir& d) {
  Stores st;
  WriteFile(d.file("doors.txt"), "; ASCII\r\n" + AsciiLine(c) + "\r\n");
  ScriptedPrompt prompt;
  prompt.AllowAnyMessage(true);
  CurrentWaypoints->ImportAscii(d.file("doors.txt"));
  EXPECT_EQ(prompt.MessageTexts().size(), static_cast<size_t>(1 - CurrentWaypoints->Count)) << c.what;
  return StoredName(*CurrentWaypoints);
}

// KML holds positions only: the point is named by the import.
std::string ThroughKml(const Awkward& c) {
  Stores st;
  ImportKmlCoordinates(Sound(c) ? "4.5,54.1333333333" : "4.5,ABC", 0);
  return StoredName(*CurrentWaypoints);
}

// A server route list that names the point as the row does, over the
// points the merge stored: the number of route points it gives (0: the row
// is skipped).
int32_t ThroughRouteList(const Awkward& c) {
  TWayPointClass project(false, "", 0), server(false, "", 0);
  TWayPointRec haven = Record(Awkward{"", "HAVEN", "5400.000", "", "", ""}, 41);
  server.Add(haven);
  server.Add(Record(c, 40));
  MergeServerWaypoints(project, server);
  TRouteRec r;
  ResetRoute(r);
  const std::vector<std::string> row = {"1", "R", "2024-06-01", "10:00:00", "0", "5", "2", "@HAVEN@" + c.name + "@"};
  if (!RouteFromSqlRow(row, static_cast<int32_t>(row.size()), r, &project)) return 0;
  const TWayPointRec* second = project.FindByNumber(r.Points->Newest->Value);
  EXPECT_NE(second, nullptr) << c.what;
  if (second) {
    EXPECT_EQ(second->Data.Pos.Lat, c.lat) << c.what;
  }
  return r.Points->Count;
}

}  // namespace

TEST(RecordDoors, SameRecordOrRefusalAtEveryDoor) {
  FakeClock clock;
  ScriptedPrompt prompt;
  TempDir d;
  for (const Awkward& c : kCases) {
    const std::string stored6 = c.stored6 ? c.stored6 : c.stored;
    EXPECT_EQ(ThroughManager(c), c.typed) << c.what;
    // The chart file keeps only names beginning with "A": its editor refuses others.
    EXPECT_EQ(ThroughChartEditor(c), c.typed.rfind('A', 0) == 0 ? c.typed : "") << c.what;
    // A GPS holds 6 characters: a longer received name gives its name as the files' do.
    EXPECT_EQ(ThroughReceive(c), stored6) << c.what;
    EXPECT_EQ(ThroughServer(c), c.stored) << c.what;
    EXPECT_EQ(ThroughLoader(c, d), c.stored) << c.what;
    EXPECT_EQ(ThroughGpx(c, d), stored6) << c.what;
    EXPECT_EQ(ThroughAscii(c, d), stored6) << c.what;
    EXPECT_EQ(ThroughKml(c), Sound(c) ? "Z1" : "") << c.what;
    if (c.name.find('@') == std::string::npos) {
      EXPECT_EQ(ThroughRouteList(c), Sound(c) ? 2 : 0) << c.what;
    }
  }
  // An empty name: typed, it is refused; brought by a batch, it gets the
  // data file's default name, of a number no point bears.
  const Awkward empty{"empty", "", "5408.000", "", "", ""};
  EXPECT_EQ(ThroughManager(empty), "");
  EXPECT_EQ(ThroughChartEditor(empty), "");
  EXPECT_EQ(ThroughReceive(empty), "A00001");
  // A server row is named from its id (40), as the data comparison names it.
  EXPECT_EQ(ThroughServer(empty), "A00040");
  EXPECT_EQ(ThroughLoader(empty, d), "A00001");
  EXPECT_EQ(ThroughGpx(empty, d), "A00001");
  EXPECT_EQ(ThroughAscii(empty, d), "A00001");
  // A list cannot name a point without a name.
  EXPECT_EQ(ThroughRouteList(empty), 0);
}

// Server rows as a user types them into the table: an import, a save, a
// reopen and the next import leave the project as it was.
TEST(RecordDoors, ServerImportCycleDoesNotGrowTheProject) {
  ScriptedPrompt prompt;
  TempDir d;
  TWayPointClass server(false, "", 0);
  int32_t id = 40;
  for (const char* name : {"Lighthouse", "PAD ", "", "BAD", "A@B"}) {
    TWayPointRec w = Record(Awkward{"", name, "5408.000", "", "", ""}, ++id);
    if (std::string(name) == "BAD") w.Data.Pos.Lat = "ABC";
    server.Add(w);
  }
  const std::string file = d.file("cycle.WQD");
  auto project = std::make_unique<TWayPointClass>(false, file, 0);
  TWayPointRec home;
  home.Number = 1;
  home.Data.Name = "HOME";
  home.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  project->Add(home);
  std::vector<int32_t> counts;
  for (int round = 0; round < 3; ++round) {
    int32_t refused = 0;
    MergeServerWaypoints(*project, server, &refused);
    EXPECT_EQ(refused, 1);
    counts.push_back(project->Count);
    TRouteClass routes(false, file, 0);
    ASSERT_TRUE(SaveDataFile(file, *project, routes));
    project = std::make_unique<TWayPointClass>(true, file, 0);
    EXPECT_EQ(project->LoadRefused, 0);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{5, 5, 5}));
  EXPECT_NE(project->FindByName("LIGHTHOUSE"), nullptr);
  EXPECT_NE(project->FindByName("PAD"), nullptr);
}

// The manager's store step on its own: what was not edited is kept as
// loaded, what was edited is checked.
TEST(RecordDoors, ManagerStoreKeepsUneditedAndChecksEdited) {
  TWayPointClass store(false, "", 0);
  TWayPointRec a;
  a.Number = 1;
  a.Data.Name = "ALPHA";
  a.Data.Pos = PositionRec{"5230.5", 'N', "00430.000", 'E'};  // a short text, as an old file may hold
  TWayPointRec* node = store.Add(a);
  TWayPointRec b = a;
  b.Number = 2;
  b.Data.Name = "BRAVO";
  store.Add(b);

  WaypointFields f = FieldsFromWaypoint(node->Data);
  const EditedFields none = EditedAgainst(f, node->Data);
  EXPECT_FALSE(none.Name || none.Comment || none.Lat || none.Lon);
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "");
  f.LonMin = "31,5";
  const EditedFields lon = EditedAgainst(f, node->Data);
  EXPECT_TRUE(lon.Lon && !lon.Lat && !lon.Name && !lon.Comment);
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "");
  ManagerStoreFields(f, true, *node, store);
  EXPECT_EQ(node->Data.Pos.Lat, "5230.5");  // not edited: kept as loaded
  EXPECT_EQ(node->Data.Pos.Lon, "00431.500");

  f = FieldsFromWaypoint(node->Data);
  f.Name = "bravo ";
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "Name already in list !");
  f.Name = "A@B";
  EXPECT_EQ(ManagerStoreFault(f, node, &store), rules::kNameFault);
}

TEST(RecordDoors, RouteIdsCompareByValue) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {{"1", "01", true}, {"01", "1", true},  {"0", "00", true},    {"12", "1", false},
               {"A", "a", false}, {"1a", "01a", false}, {"", "0", false}, {"007", "7", true}};
  for (const auto& c : cases) EXPECT_EQ(SameRouteId(c.a, c.b), c.same) << c.a << " " << c.b;
}

namespace {

std::string PointText(const TWayPointRec& w, bool datum) {
  const WayPointRec& d = w.Data;
  return d.Name + "|" + d.Pos.Lat + d.Pos.NS + d.Pos.Lon + d.Pos.EW + "|" + d.Comment + "|" + d.Icon +
         (datum ? "|" + num::FormatInt(d.ChartDatum) : std::string());
}

// The points of a store, and its routes as the names of their points.
std::vector<std::string> StoreTexts(TWayPointClass& points, TRouteClass& routes, bool datum) {
  std::vector<std::string> out;
  for (const TWayPointRec* w = points.Oldest; w; w = w->Newer) out.push_back(PointText(*w, datum));
  for (const TRouteRec* r = routes.Oldest; r; r = r->Newer) {
    std::string t = "R";
    for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer) {
      const TWayPointRec* w = points.FindByNumber(n->Value);
      t += " " + (w ? w->Data.Name : "?");
    }
    out.push_back(t);
  }
  return out;
}

void FillStores(const std::vector<TWayPointRec>& points) {
  for (const TWayPointRec& w : points) CurrentWaypoints->Add(w);
  for (int32_t r = 0; r < 3; ++r) {
    TRouteRec route;
    ClearRoute(route);
    route.Number = r + 1;
    route.Name = RouteNumberName(route.Number);
    route.Upload = true;
    route.Points = std::make_unique<TIntList>();
    for (int32_t k = 0; k < 5; ++k) route.Points->Add(k + 1, 1 + (r * 7 + k * 3) % static_cast<int32_t>(points.size()));
    CurrentRoutes->Add(route);
  }
}

}  // namespace

// Each export and import pair keeps every record within what its format
// holds, and a second import of the same file adds nothing.
TEST(RecordDoors, ExportImportPairsKeepRecords) {
  FakeClock clock;
  TempDir d;
  std::mt19937 rng(59);
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 20;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::vector<TWayPointRec> points = fixture::RandomStoredPoints(rng, 40);
    std::vector<std::string> written, kmlRoute;
    const std::string gpx = d.file("p.gpx"), ascii = d.file("p.txt"), kml = d.file("p.kml");
    {
      Stores st;
      FillStores(points);
      written = StoreTexts(*CurrentWaypoints, *CurrentRoutes, true);
      CurrentWaypoints->ExportGpx(gpx, false);
      CurrentRoutes->ExportGpx(gpx);
      CurrentWaypoints->ExportAscii(ascii);
      CurrentRoutes->ExportAscii(ascii);
      CurrentRoutes->ExportKml("01", kml);
      for (const IntListNode* n = CurrentRoutes->Oldest->Points->Oldest; n; n = n->Newer) {
        const TWayPointRec* w = CurrentWaypoints->FindByNumber(n->Value);
        kmlRoute.push_back(w->Data.Pos.Lat + w->Data.Pos.NS + w->Data.Pos.Lon + w->Data.Pos.EW);
      }
    }
    // GPX holds no chart datum; ASCII holds all.
    const std::vector<std::string> noDatum = [&] {
      Stores st;
      FillStores(points);
      return StoreTexts(*CurrentWaypoints, *CurrentRoutes, false);
    }();
    for (int pass = 0; pass < 2; ++pass) {
      Stores st;
      ScriptedPrompt prompt;
      for (int again = 0; again < 2; ++again) ImportGpx(gpx, true, true, false);
      EXPECT_EQ(StoreTexts(*CurrentWaypoints, *CurrentRoutes, false), noDatum) << "GPX";
    }
    {
      Stores st;
      ScriptedPrompt prompt;
      CurrentWaypoints->ImportAscii(ascii);
      CurrentRoutes->ImportAscii(ascii);
      EXPECT_EQ(StoreTexts(*CurrentWaypoints, *CurrentRoutes, true), written) << "ASCII";
      // A second import: each point is there already, and says so.
      prompt.AllowAnyMessage(true);
      CurrentWaypoints->ImportAscii(ascii);
      CurrentRoutes->ImportAscii(ascii);
      EXPECT_EQ(StoreTexts(*CurrentWaypoints, *CurrentRoutes, true), written) << "ASCII again";
    }
    {
      Stores st;
      ScriptedPrompt prompt;
      for (int again = 0; again < 2; ++again) ImportKml(kml, 0);
      ASSERT_EQ(CurrentRoutes->Count, 1) << "KML";
      std::vector<std::string> read;
      for (const IntListNode* n = CurrentRoutes->Oldest->Points->Oldest; n; n = n->Newer) {
        const TWayPointRec* w = CurrentWaypoints->FindByNumber(n->Value);
        read.push_back(w->Data.Pos.Lat + w->Data.Pos.NS + w->Data.Pos.Lon + w->Data.Pos.EW);
      }
      EXPECT_EQ(read, kmlRoute) << "KML";
    }
  }
  MaxRoutePoints = keep;
}

// A route over a point that the stored rule refuses never runs to another
// point: the point is left out (and said so), or the route is not taken.
TEST(RecordDoors, RouteOverARefusedPointRunsNowhereElse) {
  FakeClock clock;
  TempDir d;
  const Awkward good{"", "GOOD", "5408.000", "", "GOOD", ""}, bad{"", "BAD", "ABC", "", "", ""};
  // Every route point names the point at its slot's place, or no point.
  auto expectNoOtherPoint = [](const char* door) {
    for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer)
      for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer)
        if (const TWayPointRec* w = CurrentWaypoints->FindByNumber(n->Value)) {
          EXPECT_EQ(w->Data.Name, "GOOD") << door;
        }
  };
  {
    Stores st;
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, "BAD");
    WriteFile(d.file("r.gpx"), "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<rte>" +
                                   GpxWaypoint(good) + GpxWaypoint(bad) + GpxWaypoint(good) + "</rte></gpx>\n");
    std::string text = ReadFile(d.file("r.gpx"));
    for (size_t at; (at = text.find("<wpt")) != std::string::npos;) text.replace(at, 4, "<rtept");
    for (size_t at; (at = text.find("</wpt>")) != std::string::npos;) text.replace(at, 6, "</rtept>");
    WriteFile(d.file("r.gpx"), text);
    ImportGpx(d.file("r.gpx"), true, true, false);
    EXPECT_EQ(CurrentWaypoints->Count, 1);
    expectNoOtherPoint("GPX");
  }
  {
    Stores st;
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, "1 waypoints skipped");
    prompt.Expect(prompt::Answer::Ok, "their routes were left out");
    WriteFile(d.file("r.txt"), AsciiLine(good) + "\r\n" + AsciiLine(bad) + "\r\nR 2  \"GOOD\" \"BAD\"\r\n");
    CurrentWaypoints->ImportAscii(d.file("r.txt"));
    CurrentRoutes->ImportAscii(d.file("r.txt"));
    EXPECT_EQ(CurrentWaypoints->Count, 1);
    EXPECT_EQ(CurrentRoutes->Count, 0);
  }
  {
    Stores st;
    ScriptedPrompt prompt;
    prompt.AllowAnyMessage(true);
    const rules::RefusedRecords refused =
        MergeReceived({"GOOD\t5408.000\tN\t00430.000\tE\t0\t", "BAD\t9500.000\tN\t00430.000\tE\t0\t"},
                      {"1\t1\tGOOD\tBAD\tGOOD"});
    EXPECT_EQ(refused.Count(), 1);
    ASSERT_EQ(CurrentRoutes->Count, 1);
    EXPECT_EQ(CurrentRoutes->Oldest->Points->Count, 2);
    expectNoOtherPoint("GPS");
  }
}

// A route that names a point the load dropped: no point that a batch door
// adds takes that number, so the route never runs to it.
TEST(RecordDoors, NewPointsPassOverNumbersARouteNames) {
  FakeClock clock;
  TempDir d;
  ScriptedPrompt prompt;
  Stores st;
  CurrentWaypoints->Add(Record(Awkward{"", "HOME", "5704.444", "", "", ""}, 1));
  CurrentRoutes->Add(fixture::Route(1, "BACK", 0, {2, 1}));
  TWayPointClass server(false, "", 0);
  server.Add(Record(Awkward{"", "SERVER", "5800.000", "", "", ""}, 9));
  MergeServerWaypoints(*CurrentWaypoints, server);
  WriteFile(d.file("n.gpx"), "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
                                 GpxWaypoint(Awkward{"", "GPX", "5408.000", "", "", ""}) + "</gpx>\n");
  ImportGpx(d.file("n.gpx"), true, false, false);
  ImportKmlCoordinates("11.0,58.5", 0);
  MergeReceived({"GPS\t5801.000\tN\t01100.000\tE\t0\t"}, {});
  EXPECT_EQ(CurrentWaypoints->Count, 5);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2), nullptr);
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("BACK")), (std::vector<int32_t>{2, 1}));
}

namespace {

std::string PlaceText(const PositionRec& p) { return p.Lat + p.NS + p.Lon + p.EW; }

struct Written {
  std::vector<TWayPointRec> points;
  std::vector<TRouteRec> routes;
};

void FillStores(const Written& w) {
  for (const TWayPointRec& p : w.points) CurrentWaypoints->Add(p);
  for (const TRouteRec& r : w.routes) CurrentRoutes->Add(r);
}

// The store read back against what was written, point by point in file
// order: the same place, comment and icon (and datum where the format holds
// it), the name whole where it fits the format's width and else one of that
// width no other point bears; every route point the read point of its file
// position. Returns the number of faults found.
int32_t ReadBackFaults(const char* door, const Written& w, size_t width, bool datum) {
  int32_t faults = 0;
  auto fault = [&](const std::string& what) {
    if (++faults <= 5) ADD_FAILURE() << door << ": " << what;
  };
  const TWayPointClass& read = *CurrentWaypoints;
  if (read.Count != static_cast<int32_t>(w.points.size()))
    fault(num::FormatInt(read.Count) + " points read, " + num::FormatInt(static_cast<int32_t>(w.points.size())) +
          " written");
  std::map<int32_t, int32_t> readNumber;
  std::set<std::string> names;
  const TWayPointRec* r = read.Oldest;
  for (const TWayPointRec& x : w.points) {
    if (!r) break;
    readNumber[x.Number] = r->Number;
    const WayPointRec& a = r->Data;
    const WayPointRec& b = x.Data;
    if (!names.insert(a.Name).second) fault("name twice: " + a.Name);
    if (b.Name.size() <= width ? a.Name != b.Name : a.Name.size() > width) fault("name " + a.Name + " for " + b.Name);
    if (PlaceText(a.Pos) != PlaceText(b.Pos)) fault(b.Name + " at " + PlaceText(a.Pos) + ", written " + PlaceText(b.Pos));
    if (a.Comment != b.Comment) fault(b.Name + " comment \"" + a.Comment + "\", written \"" + b.Comment + "\"");
    if (a.Icon != b.Icon) fault(b.Name + " icon");
    if (datum && a.ChartDatum != b.ChartDatum) fault(b.Name + " datum");
    r = r->Newer;
  }
  std::vector<std::vector<int32_t>> expected, got;
  for (const TRouteRec& x : w.routes) {
    std::vector<int32_t> numbers;
    for (int32_t n : fixture::PointsOf(&x)) numbers.push_back(readNumber.count(n) ? readNumber[n] : -n);
    expected.push_back(numbers);
  }
  for (const TRouteRec* x = CurrentRoutes->Oldest; x; x = x->Newer) got.push_back(fixture::PointsOf(x));
  if (got.size() != expected.size())
    fault(num::FormatInt(static_cast<int32_t>(got.size())) + " routes read, " +
          num::FormatInt(static_cast<int32_t>(expected.size())) + " written");
  else
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != expected[i]) fault("route " + num::FormatInt(static_cast<int32_t>(i + 1)) + " runs elsewhere");
  return faults;
}

}  // namespace

// Every exchange format the program writes and reads gives back what it
// wrote, within what the format holds, and a second import of the same
// file adds nothing: awkward names (1-30 characters of any byte, meeting
// after the cut), empty and dash comments, routes of 1, 2 and 250 points,
// points sharing a place.
TEST(RecordDoors, EveryFormatReadsBackWhatItWrote) {
  FakeClock clock;
  TempDir d;
  std::mt19937 rng(69);
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 250;
  std::map<std::string, int32_t> failedRounds;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Written w;
    w.points = fixture::RandomExchangePoints(rng, 40);
    for (TRouteRec& r : fixture::RandomExchangeRoutes(rng, 40)) w.routes.push_back(std::move(r));
    const std::string data = d.file("x.WQD"), gpx = d.file("x.gpx"), ascii = d.file("x.txt");
    {
      Stores st;
      FillStores(w);
      ASSERT_TRUE(SaveDataFile(data, *CurrentWaypoints, *CurrentRoutes));
      CurrentWaypoints->ExportGpx(gpx, false);
      CurrentRoutes->ExportGpx(gpx);
      CurrentWaypoints->ExportAscii(ascii);
      CurrentRoutes->ExportAscii(ascii);
      for (const TRouteRec& r : w.routes) CurrentRoutes->ExportKml(r.Name, d.file(r.Name + ".kml"));
    }
    {
      Stores st;
      ScriptedPrompt prompt;
      CurrentWaypoints = std::make_unique<TWayPointClass>(true, data, 0);
      CurrentRoutes = std::make_unique<TRouteClass>(true, data, 0);
      if (ReadBackFaults("data file", w, 1000, true) > 0) ++failedRounds["data file"];
    }
    for (int again = 1; again <= 2; ++again) {
      Stores st;
      ScriptedPrompt prompt;
      prompt.AllowAnyMessage(true);
      for (int k = 0; k < again; ++k) ImportGpx(gpx, true, true, false);
      if (ReadBackFaults(again == 1 ? "GPX" : "GPX twice", w, 6, false) > 0)
        ++failedRounds[again == 1 ? "GPX" : "GPX twice"];
    }
    for (int again = 1; again <= 2; ++again) {
      Stores st;
      ScriptedPrompt prompt;
      prompt.AllowAnyMessage(true);
      for (int k = 0; k < again; ++k) {
        CurrentWaypoints->ImportAscii(ascii);
        CurrentRoutes->ImportAscii(ascii);
      }
      if (ReadBackFaults(again == 1 ? "ASCII" : "ASCII twice", w, 6, true) > 0)
        ++failedRounds[again == 1 ? "ASCII" : "ASCII twice"];
    }
    for (const TRouteRec& written : w.routes) {
      Stores st;
      ScriptedPrompt prompt;
      std::vector<std::string> places;
      for (int32_t n : fixture::PointsOf(&written)) places.push_back(PlaceText(w.points[static_cast<size_t>(n - 1)].Data.Pos));
      const std::set<std::string> distinct(places.begin(), places.end());
      for (int again = 1; again <= 2; ++again) {
        ImportKml(d.file(written.Name + ".kml"), 0);
        ASSERT_EQ(CurrentRoutes->Count, 1) << "KML " << written.Name << " import " << again;
        EXPECT_EQ(CurrentWaypoints->Count, static_cast<int32_t>(distinct.size())) << "KML " << written.Name;
        std::vector<std::string> read;
        for (int32_t n : fixture::PointsOf(CurrentRoutes->Oldest))
          read.push_back(PlaceText(CurrentWaypoints->FindByNumber(n)->Data.Pos));
        EXPECT_EQ(read, places) << "KML " << written.Name;
      }
    }
  }
  for (const auto& [door, rounds] : failedRounds) ADD_FAILURE() << door << ": " << rounds << " of 8 rounds lost records";
  MaxRoutePoints = keep;
}

// An awkward point (an umlaut, a comment of dashes, a comment that reads as
// a section head) and a route over it: the data file keeps them through a
// save and a reopen; a file another program put in its place by a rename is
// kept once, with one box, and the next save asks nothing.
TEST(RecordDoors, AwkwardPointThroughTheDataFileAndARenamedFile) {
  FakeClock clock;
  TempDir d;
  const std::string data = d.file("a.WQD");
  std::vector<std::string> names, comments;
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 20;
  {
    Stores st;
    ScriptedPrompt prompt;
    CurrentWaypoints->Add(Record(Awkward{"", "\xD6-HAFEN", "5408.000", "----------", "", ""}, 1));
    CurrentWaypoints->Add(Record(Awkward{"", "HOME", "5400.000", "[ROUTES] 5", "", ""}, 2));
    CurrentWaypoints->Add(Record(Awkward{"", "PORT", "5410.000", "[WAYPOINTS] 9", "", ""}, 3));
    CurrentRoutes->Add(fixture::Route(1, "01", 0, {2, 1, 3}));
    ASSERT_TRUE(SaveDataFile(data, *CurrentWaypoints, *CurrentRoutes));
    int32_t cut = 0;
    const std::string sql = CurrentWaypoints->SqlInsertsText(0, cut);
    EXPECT_NE(sql.find("[ROUTES] 5"), std::string::npos);
    EXPECT_NE(sql.find("----------"), std::string::npos);
  }
  {
    Stores st;
    ScriptedPrompt prompt;
    CurrentWaypoints = std::make_unique<TWayPointClass>(true, data, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(true, data, 0);
    ASSERT_EQ(CurrentWaypoints->Count, 3);
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) {
      names.push_back(w->Data.Name);
      comments.push_back(w->Data.Comment);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"\xD6-HAFEN", "HOME", "PORT"}));
    EXPECT_EQ(comments, (std::vector<std::string>{"----------", "[ROUTES] 5", "[WAYPOINTS] 9"}));
    ASSERT_EQ(CurrentRoutes->Count, 1);
    EXPECT_EQ(fixture::PointsOf(CurrentRoutes->Oldest), (std::vector<int32_t>{2, 1, 3}));
    // Another program replaces the file by a rename.
    WriteFile(data + ".new", "theirs");
    ASSERT_EQ(std::rename((data + ".new").c_str(), data.c_str()), 0);
    prompt.Expect(prompt::Answer::Ok, ".bak");
    ASSERT_TRUE(SaveDataFile(data, *CurrentWaypoints, *CurrentRoutes));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(ReadFile(data + ".bak"), "theirs");
    ASSERT_TRUE(SaveDataFile(data, *CurrentWaypoints, *CurrentRoutes));
    EXPECT_FALSE(std::filesystem::exists(data + ".bak2"));
    EXPECT_NE(ReadFile(data).find("[ROUTES] 1"), std::string::npos);
  }
  MaxRoutePoints = keep;
}
