/*
 * Runs the GPX and KML imports end to end and checks what they leave behind. A test writes a small
 * file into a temporary folder, or takes a corpus file, calls the import, and then walks the
 * global waypoint, route, track or chart stores to compare names, numbers and positions. Those
 * stores are globals, so a Stores object has to exist before an import runs. TestMode and
 * MaxRoutePoints are globals as well, and tests that change them set them back afterwards.
 * Messages from the import are matched against a ScriptedPrompt declared beforehand. The time and
 * piece-count helpers are called directly and need no stores.
 */
#include "core/GPXimport.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {
// Puts five new, empty stores into the globals and frees them on leaving scope. A second Stores
// made while a first is alive replaces the first one's stores, and when the inner one ends the
// globals are freed for both, so code after it needs a new Stores.
struct Stores {
  Stores() {
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "p.WQD", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "p.WQD", 0);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, "p.TRC");
    ChartPoints = std::make_unique<TWayPointClass>(false, "c.CHT", 1);
    ChartLines = std::make_unique<TRouteClass>(false, "c.CHT", 1);
  }
  ~Stores() { FreeGlobalStores(); }
};

// Writes the current stores as text, in list order, so that two imports can be compared with one
// string comparison. Route speed, time and the depart or arrive flag are left out, as are the
// chart stores; a difference there does not show here.
std::string Dump() {
  std::string s;
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    s += num::FormatInt(p->Number) + ":" + p->Data.Name + "/" + p->Data.Pos.Lat + p->Data.Pos.NS + p->Data.Pos.Lon +
         p->Data.Pos.EW + "/" + p->Data.Comment + "/" + p->Data.Icon + "\n";
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
    s += "R" + r->Name + ":";
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) s += " " + num::FormatInt(n->Value);
    s += "\n";
  }
  for (TTrackPointRec* p = CurrentTrack->First; p; p = p->Later)
    s += "T" + p->TimeText + p->DateText + p->Pos.Lat + p->Pos.Lon + num::FormatFixed(p->Sog, 4) + "\n";
  return s;
}

// One input for many cases. The waypoints give numbers 1 (HOME) and 2 (the long name), and the one
// with latitude "x" gives none. In the first route HOME is found again as 1, NEW becomes 3 and the
// two unnamed points 4 and 5; ONE in the second route becomes 6. The track has one UTC time, one
// with an offset and one without a zone.
const char* const kPretty =
    "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"52.5\"\n lon=\"4.5\">\n <name>HOME</name>\n <cmt>a &amp; b</cmt>\n <sym>7</sym>\n</wpt>\n"
    "<wpt lat=\"52.6\" lon=\"-4.5\"><name>  LONGNAME9 </name><sym>Anchor</sym></wpt>\n"
    "<wpt lat=\"x\" lon=\"4.5\"><name>BAD</name></wpt>\n"
    "<rte><name>ignored</name>\n<extensions><!--<zorvant>1 123045150622 6.5</zorvant>--></extensions>\n"
    "<rtept lat=\"52.5\" lon=\"4.5\"><name>HOME</name></rtept>\n"
    "<rtept lat=\"52.7\" lon=\"4.7\"><name>NEW</name></rtept>\n"
    "<rtept lat=\"52.8\" lon=\"4.8\"></rtept>\n<rtept lat=\"52.9\" lon=\"4.9\"></rtept>\n</rte>\n"
    "<rte><rtept lat=\"53\" lon=\"5\"><name>ONE</name></rtept></rte>\n"
    "<trk><trkseg>\n<trkpt lat=\"52.5\" lon=\"4.5\"><time>2022-06-15T12:00:00Z</time><speed>1.0</speed></trkpt>\n"
    "<trkpt lat=\"52.5\" lon=\"4.6\"><time>2022-06-15T15:00:00+02:00</time></trkpt>\n"
    "<trkpt lat=\"52.5\" lon=\"4.7\"><time>2022-06-15T13:00:00</time></trkpt>\n"
    "</trkseg></trk>\n</gpx>\n";

// Drops the line ends without putting a blank in their place. The tag split over two lines stays
// well formed because its second line starts with a blank, which still separates lat from lon.
std::string OnOneLine(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\n') out += c;
  return out;
}
}  // namespace

TEST(GpxImport, LayoutsGiveTheSameStores) {
  FakeClock clock;
  TempDir d;
  std::string expected;
  int i = 0;
  for (const std::string& text : {std::string(kPretty), OnOneLine(kPretty)}) {
    // New stores for each layout; otherwise the second import would find the points of the first
    // and the dumps could not be compared.
    Stores st;
    WriteFile(d.file("f" + std::to_string(++i) + ".gpx"), text);
    // The three flags select waypoints, routes and tracks, in that order.
    ImportGpx(d.file("f" + std::to_string(i) + ".gpx"), true, true, true);
    const std::string got = Dump();
    // The first layout sets the expected text, so its own comparison always holds; the real test
    // is the second pass.
    if (expected.empty()) expected = got;
    EXPECT_EQ(got, expected);
  }
  // Two equally wrong dumps would pass the loop, so one known line is checked as well: route 01
  // reuses waypoint 1 and goes on with 3, 4 and 5.
  EXPECT_NE(expected.find("R01: 1 3 4 5\n"), std::string::npos);
}

TEST(GpxImport, Details) {
  FakeClock clock;
  TempDir d;
  Stores st;
  WriteFile(d.file("a.gpx"), kPretty);
  ImportGpx(d.file("a.gpx"), true, true, true);
  // HOME, LONGNA, NEW, two unnamed points and ONE make six. The HOME of the route joins the
  // waypoint and BAD is left out.
  ASSERT_EQ(CurrentWaypoints->Count, 6);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Name, "HOME");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Comment, "A & B");  // upper-cased as the data file keeps it
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Icon, '7');
  // The blanks around the name go first and the cut to six characters comes after, so "  LONGNAME9
  // " gives LONGNA and not a name with leading blanks.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Name, "LONGNA");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.EW, 'W');
  // The symbol text "7" is kept as the icon, while the word "Anchor" ends as '0'.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Icon, '0');
  EXPECT_EQ(CurrentWaypoints->FindByName("BAD"), nullptr);            // no position: skipped
  EXPECT_EQ(CurrentWaypoints->FindByNumber(4)->Data.Name, "A00004");  // unnamed points are not merged
  ASSERT_EQ(CurrentRoutes->Count, 2);  // a route of one rtept is kept, as the exports write it
  EXPECT_EQ(CurrentRoutes->Newest->Points->Count, 1);
  TRouteRec* r = CurrentRoutes->Oldest;
  EXPECT_EQ(r->Name, "01");
  EXPECT_EQ(r->Points->Count, 4);
  // This flag, the speed and the time below come from the zorvant element, which sits inside an
  // XML comment: "1 123045150622 6.5" is flag, time with a two-digit year, and speed.
  EXPECT_EQ(r->DepartArrival, 1);
  EXPECT_DOUBLE_EQ(r->Speed, 6.5);
  EXPECT_EQ(TimeDateText(r->When), "12304515062022");
  ASSERT_EQ(CurrentTrack->Count, 2);  // the time without zone is dropped
  // GPX speed is in metres per second and the store holds knots: 1.0 * 3600 / 1852 = 1.9438.
  EXPECT_NEAR(CurrentTrack->First->Sog, 1.9438, 1e-4);
  EXPECT_EQ(CurrentTrack->First->DateText, "15062022");
  // The import works through a global file object, which has to be closed again when it returns.
  EXPECT_EQ(GpxImportFile.Open, false);
}

// Stamps are turned into UTC. Without a zone the time becomes "999999"; 23:30 at -01:00 is 00:30
// on the next day, so the date moves from the 15th to the 16th and the half second is dropped.
TEST(GpxImport, TimeTexts) {
  std::string t = "x", dd = "y";
  GpxTimeToStamp("2022-06-15T13:00:00", t, dd);
  EXPECT_EQ(t, "999999");
  GpxTimeToStamp("2022-06-15T23:30:00.5-01:00", t, dd);
  EXPECT_EQ(t, "003000");
  EXPECT_EQ(dd, "16062022");
  // Known texts go in first, so that the check can tell "left as it was" from "set to something".
  // A blank in place of the T leaves the time text untouched.
  t = dd = "keep";
  GpxTimeToStamp("2022-06-15 13:00:00Z", t, dd);
  EXPECT_EQ(t, "keep");
}

// In test mode the import reports the record counts in a message. The files after that are read
// for their cumulative effect, with no check per file.
TEST(GpxImport, TestModeCountsAndCorpus) {
  FakeClock clock;
  Stores st;
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok,
              "IMPORT GPX file with <?xml parser:\r\rnr of waypoint records : 3\rnr of route records    : 1\rnr or "
              "track segments   : 1");
    TestMode = 1;
    ImportGpx(TestData("gpxpassthrough11.gpx"), true, true, true);
    // Back to normal mode before the next imports, which have no scripted answer for the count
    // message.
    TestMode = 0;
  }
  // Test mode stores the points as well as counting them.
  EXPECT_GE(CurrentWaypoints->Count, 3);
  ImportGpx(TestData("nmea.gpx"), false, false, true);
  EXPECT_GT(CurrentTrack->Count, 100);
  // Taken before the loop, so the check after it asks that the five files together add at least
  // one waypoint.
  const int32_t before = CurrentWaypoints->Count;
  for (const char* f : {"empty.gpx", "lowrance-utf16-test.gpx", "unknowntag.gpx", "foo.gpx", "none.gpx"})
    ImportGpx(TestData(f), true, true, true);
  EXPECT_GT(CurrentWaypoints->Count, before);
  // foo.gpx names its route points "001"...: no valid waypoint names, so the
  // points get new names and the route stays.
  EXPECT_GE(CurrentRoutes->Count, 2);
}

// Neighbouring pieces share an end point, so the first piece covers n points and each further one
// adds n - 1. With n = 20, two pieces reach 39 points and the 40th needs a third; no points need
// no piece.
TEST(KmlImport, PieceCountTable) {
  const int32_t n = 20;
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},     {1, 1},         {n - 1, 1}, {n, 1},
                                               {n + 1, 2}, {2 * n - 1, 2}, {2 * n, 3}};
  for (auto [w, pieces] : cases) EXPECT_EQ(KmlPieceCount(w, n), pieces) << w;
}

TEST(KmlImport, PiecesOverlapAndReusePoints) {
  FakeClock clock;
  const int32_t keep = MaxRoutePoints;
  // A small limit makes six slots enough to see the split and the shared points.
  MaxRoutePoints = 3;
  for (int32_t mode : {0, 1}) {
    Stores st;
    // One tuple per line, a run of blanks, one word with altitude, one bad word.
    ImportKmlCoordinates("4.0,52.0\n4.1,52.1,0    4.2,52.2 bad 4.3,52.3\n4.4,52.4", mode);
    // Mode 0 fills the current routes and waypoints, mode 1 the chart lines and chart points. The
    // piece length differs too: MaxRoutePoints in mode 0, 20 in mode 1.
    TRouteClass& lines = mode == 0 ? *CurrentRoutes : *ChartLines;
    TWayPointClass& pts = mode == 0 ? *CurrentWaypoints : *ChartPoints;
    EXPECT_EQ(pts.Count, 5);
    if (mode == 0) {
      // N = 3 over 6 slots: 1-3, 3-5, 5-6.
      ASSERT_EQ(lines.Count, 3);
      EXPECT_EQ(pts.FindByNumber(1)->Data.Name, "Z1");
      EXPECT_EQ(pts.FindByNumber(1)->Data.Comment, "IMPORTED FROM KML");
      // Slots 1 to 3 all hold good positions, so the first piece is full. The second covers slots
      // 3 to 5, and its key 2 is slot 4, the bad word.
      EXPECT_EQ(lines.Oldest->Points->Count, 3);
      EXPECT_EQ(lines.Oldest->Newer->Points->FindKey(2), nullptr);  // the bad word keeps its slot
    } else {
      ASSERT_EQ(lines.Count, 1);  // N = 20
      EXPECT_EQ(pts.FindByNumber(1)->Data.Name, "A00001");
      EXPECT_EQ(pts.FindByNumber(1)->Data.ChartDatum, 1);
    }
    // Both positions are already stored as the first and the last point, so the second import
    // links to them instead of adding two more.
    ImportKmlCoordinates("4.0,52.0 4.4,52.4", mode);
    EXPECT_EQ(pts.Count, 5);  // found by position
  }
  MaxRoutePoints = keep;
}

TEST(KmlImport, CorpusFiles) {
  FakeClock clock;
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 30;
  Stores st;
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok,
              "IMPORT KML file with <?xml parser:\r\rnr of <coordinates> records: 9\r\rdata not stored yet");
    TestMode = 1;
    ImportKml(TestData("kml-points.kml"), 0);
    TestMode = 0;
  }
  // The message text says the data are not stored, yet test mode does store them: nine coordinate
  // records give nine routes.
  EXPECT_EQ(CurrentRoutes->Count, 9);
  ImportKml(TestData("bendgc-input.kml"), 0);
  ImportKml(TestData("segmented_tracks.kml"), 1);
  EXPECT_GT(ChartLines->Count, 0);
  // Looks at the waypoints of the two mode 0 imports; the mode 1 import went to the chart stores.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    EXPECT_TRUE(IsValidPosition(p->Data.Pos.Lat, p->Data.Pos.Lon, p->Data.Pos.NS, p->Data.Pos.EW)) << p->Data.Name;
  MaxRoutePoints = keep;
}

TEST(GpxImport, ExportsReadBack) {
  FakeClock clock;
  TempDir d;
  {
    // The inner scope frees the exported stores before the import starts, so what is found later
    // can only come from the files.
    Stores st;
    TWayPointRec w;
    w.Number = 1;
    w.Data.Name = "AB";
    w.Data.Comment = "A&B <c>";
    // One thousandth of a minute west of Greenwich is about 0.0000167 degrees. The export needs
    // enough decimals, and the minus sign, for 00000.001 W to come back.
    w.Data.Pos = PositionRec{"5230.000", 'N', "00000.001", 'W'};
    CurrentWaypoints->Add(w);
    // The record is used again, so PORT keeps the comment, the longitude and the hemispheres of
    // AB; only number, name and latitude change.
    w.Number = 2;
    w.Data.Name = "PORT";
    w.Data.Pos.Lat = "5231.000";
    CurrentWaypoints->Add(w);
    TRouteRec r;
    r.Number = 1;
    r.Name = "01";
    r.Speed = 7.25;
    ASSERT_TRUE(TryTimeDateText("12304515062022", r.When));
    // The list has to be created before points are added. Add takes the place in the route first
    // and the waypoint number second.
    r.Points = std::make_unique<TIntList>();
    r.Points->Add(1, 1);
    r.Points->Add(2, 2);
    CurrentRoutes->Add(r);
    // Both exports go to the same file, waypoints first and routes second, and one import reads
    // them back.
    CurrentWaypoints->ExportGpx(d.file("x.gpx"), false);
    CurrentRoutes->ExportGpx(d.file("x.gpx"));
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = 1;
    p.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
    p.TimeText = "120000";
    p.DateText = "150622";
    CurrentTrack->Add(p);
    p.Id = 2;
    p.TimeText = "121000";
    p.Pos.Lat = "5231.000";
    CurrentTrack->Add(p);
    CurrentTrack->ExportGpx(d.file("t.gpx"));
  }
  Stores st;
  ImportGpx(d.file("x.gpx"), true, true, false);
  ImportGpx(d.file("t.gpx"), false, false, true);
  ASSERT_EQ(CurrentWaypoints->Count, 2);
  // The ampersand and angle brackets come through the XML escaping unharmed; just the letter is
  // raised to a capital.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Comment, "A&B <C>");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Pos.Lon, "00000.001");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Pos.EW, 'W');
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_DOUBLE_EQ(CurrentRoutes->Oldest->Speed, 7.25);
  EXPECT_EQ(TimeDateText(CurrentRoutes->Oldest->When), "12304515062022");
  ASSERT_EQ(CurrentTrack->Count, 2);
  EXPECT_EQ(CurrentTrack->Last->TimeText, "121000");
}

// The text is turned into little-endian UTF-16 by hand: the mark FF FE, then each ASCII byte
// followed by a zero byte.
TEST(GpxImport, Utf16AndDeclaredEntities) {
  FakeClock clock;
  TempDir d;
  Stores st;
  const std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><wpt lat=\"1\" "
      "lon=\"2\"><name>E</name><cmt>\xC3\xA9t\xC3\xA9</cmt></wpt></gpx>";
  std::string utf16 = "\xFF\xFE";
  for (size_t i = 0; i < gpx.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(gpx[i]);
    if (c == 0xC3) {  // the two-byte é
      // C3 A9 in UTF-8 is the single code E9, so it is written as E9 00, and the extra step of i
      // passes over the second byte.
      utf16 += '\xE9';
      utf16 += '\0';
      ++i;
      continue;
    }
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  WriteFile(d.file("u.gpx"), utf16);
  ImportGpx(d.file("u.gpx"), true, false, false);
  ASSERT_EQ(CurrentWaypoints->Count, 1);
  // Stored texts use one byte per character. The t is raised to a capital and the E9 stays as it
  // is.
  EXPECT_EQ(CurrentWaypoints->Oldest->Data.Comment, "\xE9T\xE9");
  WriteFile(d.file("e.gpx"),
            "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
            "<gpx><wpt lat=\"1\" lon=\"2\"><name>&b;</name></wpt></gpx>");
  ImportGpx(d.file("e.gpx"), true, false, false);
  EXPECT_EQ(CurrentWaypoints->Count, 1);  // the file with declared entities is not read
}

// Needs the limit of 30, so that the three points stay in one route whatever value the global had
// before.
TEST(KmlImport, RouteExportReadsBack) {
  FakeClock clock;
  const int32_t keep = MaxRoutePoints;
  MaxRoutePoints = 30;
  Stores st;
  ImportKml(TestData("reference/route.kml"), 0);  // written by the route export
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentRoutes->Oldest->Points->Count, 3);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lat, "5231.000");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lon, "00430.000");
  MaxRoutePoints = keep;
}

// A stored point of the imported point's (cut) name is the same point only
// when the two lie within 0.1 nm; otherwise the import adds a new point.
TEST(GpxImport, NameClashesMergeOnlyNearby) {
  TempDir d;
  // The field merged tells whether the first route point should be the stored waypoint 1. For the
  // 36 m case the latitudes differ by 0.000324 degrees, which is 0.0194 nm and well inside 0.1 nm.
  struct Case {
    const char* what;
    const char* name;
    const char* lat;
    const char* lon;
    bool merged;
  } cases[] = {
      {"same name and position", "HARBOU", "52.5", "4.5", true},
      {"same cut name 36 m apart", "HARBOUR NORTH", "52.500324", "4.5", true},
      {"same cut name 2,800 km apart", "HARBOUR FAR", "12.3", "45.6", false},
      {"unnamed", nullptr, "52.5", "4.5", false},
  };
  // Both modes must merge alike; they differ in the messages. Test mode reports the number of
  // replaced names even when it is 0, normal mode speaks up only when a name was replaced.
  for (int32_t testMode : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (testMode ? " (test mode)" : ""));
      Stores st;
      const int32_t keep = TestMode;
      TestMode = testMode;
      TWayPointRec home;
      ClearWaypoint(home);
      home.Number = 1;
      // Already six characters long, so HARBOUR NORTH and HARBOUR FAR both meet it after the cut.
      // The position is 52 degrees 30 minutes by 4 degrees 30 minutes, the same as 52.5 and 4.5 in
      // the cases.
      home.Data.Name = "HARBOU";
      home.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
      CurrentWaypoints->Add(home);
      const std::string name = c.name ? std::string("<name>") + c.name + "</name>" : std::string();
      WriteFile(d.file("c.gpx"),
                std::string("<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n") +
                    "<rte><rtept lat=\"" + c.lat + "\" lon=\"" + c.lon + "\">" + name + "</rtept>\n" +
                    "<rtept lat=\"53\" lon=\"5\"><name>OTHER</name></rtept></rte>\n</gpx>\n");
      ScriptedPrompt prompts;
      // A point without a name gets the default name, which does not count as a replacement. That
      // leaves HARBOUR FAR as the one case that counts 1.
      const bool renamed = !c.merged && c.name;
      if (testMode)
        prompts.Expect(prompt::Answer::Ok, std::string("names replaced         : ") + (renamed ? "1" : "0"));
      else if (renamed) prompts.Expect(prompt::Answer::Ok, "names replaced         : 1");
      ImportGpx(d.file("c.gpx"), true, true, false);
      TestMode = keep;
      ASSERT_EQ(CurrentRoutes->Count, 1);
      const int32_t first = CurrentRoutes->Oldest->Points->Oldest->Value;
      // HARBOU and OTHER are there in each case, which makes 2; a first point that was not merged
      // makes 3.
      EXPECT_EQ(CurrentWaypoints->Count, c.merged ? 2 : 3);
      EXPECT_EQ(first == 1, c.merged);
      const TWayPointRec* p = CurrentWaypoints->FindByNumber(first);
      ASSERT_NE(p, nullptr);
      if (!c.merged) {
        // Worked out from the whole name; a nameless point gets the default name.
        EXPECT_EQ(p->Data.Name, c.name ? std::string("HARFAR") : DefaultPointName(first));
      }
      EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Pos.Lat, "5230.000");  // the stored point is untouched
    }
  }
}

// Six buoys whose names meet after the cut, and a route over them: every
// import gives 6 waypoints and 1 route, each route point at its file
// position, under names worked out from the whole names.
TEST(GpxImport, NamesMeetingAfterTheCutReimportAddNothing) {
  FakeClock clock;
  TempDir d;
  const struct {
    // "Buoy 10A" without its blank has seven characters and cut plainly would be BUOY10, the name
    // of another buoy. Shortening the word in front gives BUO10A. The last field is the latitude
    // in degrees and minutes: 54.11 is 54 degrees 6.6 minutes, so 5406.600.
    const char *name, *lat, *stored, *latText;
  } buoys[] = {{"Buoy 10", "54.10", "BUOY10", "5406.000"},  {"Buoy 11", "54.11", "BUOY11", "5406.600"},
               {"Buoy 12", "54.12", "BUOY12", "5407.200"},  {"Buoy 13", "54.13", "BUOY13", "5407.800"},
               {"Buoy 10A", "54.14", "BUO10A", "5408.400"}, {"Buoy 10B", "54.15", "BUO10B", "5409.000"}};
  std::string wpts, rtepts;
  for (const auto& b : buoys) {
    const std::string point = std::string(" lat=\"") + b.lat + "\" lon=\"4.5\"><name>" + b.name + "</name>";
    wpts += "<wpt" + point + "</wpt>\n";
    rtepts = "<rtept" + point + "</rtept>\n" + rtepts;  // the route runs back
  }
  WriteFile(d.file("b.gpx"), "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n" + wpts +
                                 "<rte>" + rtepts + "</rte>\n</gpx>\n");
  Stores st;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ScriptedPrompt prompts;
    // A cut keeps the number whole, so no name is replaced; the imports
    // after the first add nothing.
    ImportGpx(d.file("b.gpx"), true, true, false);
    ASSERT_EQ(CurrentWaypoints->Count, 6);
    ASSERT_EQ(CurrentRoutes->Count, 1);
    int32_t k = 0;
    // List and table are walked side by side; the count of 6 asserted above keeps k inside the
    // table.
    for (const TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer, ++k) {
      EXPECT_EQ(p->Data.Name, buoys[k].stored);
      EXPECT_EQ(p->Data.Pos.Lat, buoys[k].latText) << p->Data.Name;
    }
    // The route is compared by the latitudes of its points, so a link to the wrong buoy shows even
    // where the numbers look plausible.
    std::vector<std::string> route;
    for (int32_t n : fixture::PointsOf(CurrentRoutes->Oldest))
      route.push_back(CurrentWaypoints->FindByNumber(n)->Data.Pos.Lat);
    EXPECT_EQ(route, (std::vector<std::string>{"5409.000", "5408.400", "5407.800", "5407.200", "5406.600",
                                               "5406.000"}));
  }
  // Many points of one name (as some programs name every point) are as many
  // points, found again by the next import.
  std::string many = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  // Steps of 0.01 degree are 0.6 nm, beyond the merging distance of 0.1 nm, so none of the 3000
  // equal names may merge. The last latitude is 79.99, still a valid one.
  for (int32_t k = 0; k < 3000; ++k)
    many += "<wpt lat=\"" + num::FormatFixed(50 + k * 0.01, 2) + "\" lon=\"4\"><name>Waypoint</name></wpt>\n";
  WriteFile(d.file("m.gpx"), many + "</gpx>\n");
  {
    Stores manyStores;
    for (int round = 0; round < 2; ++round) {
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);
      ImportGpx(d.file("m.gpx"), true, true, false);
      ASSERT_EQ(CurrentWaypoints->Count, 3000);
    }
    // Six characters are enough for "W-" and a four-digit number: the word gives way and the
    // number stays whole.
    EXPECT_NE(CurrentWaypoints->FindByName("W-2999"), nullptr);
  }
  // A name that fits is that point's: no cut name of another takes it, in
  // whichever order the file gives them.
  WriteFile(d.file("s.gpx"), "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                             "<wpt lat=\"55\" lon=\"4\"><name>BUOY1 X</name></wpt>\n"
                             "<wpt lat=\"55.5\" lon=\"4\"><name>BUOY1</name></wpt>\n</gpx>\n");
  // Needed here because the end of manyStores has freed the global stores.
  Stores fresh;
  for (int round = 0; round < 2; ++round) {
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    ImportGpx(d.file("s.gpx"), true, true, false);
    ASSERT_EQ(CurrentWaypoints->Count, 2);
    EXPECT_EQ(CurrentWaypoints->Oldest->Data.Name, "BUOY1X");
    EXPECT_EQ(CurrentWaypoints->Newest->Data.Name, "BUOY1");
  }
}

// Names and comments keep 6 and 22 characters of the trimmed text: the
// collection stops early, the stored texts are those of the whole text.
TEST(GpxImport, KeptTextsOfAnyLength) {
  FakeClock clock;
  TempDir d;
  const std::string blanks(5000, ' '), lines(5000, '\n');
  const struct {
    // In the first case the comment keeps "a" and 21 blanks, which trim to "A", so the b is never
    // reached. Line ends inside a name vanish, giving ABCD, and double quotes become single ones.
    // In the last case the accented letter is the 22nd character: the limit counts characters, not
    // UTF-8 bytes.
    std::string name, cmt;
    std::string storedName, storedCmt;
  } cases[] = {
      {lines + blanks + "HOME" + blanks, "a" + blanks + "b", "HOME", "A"},
      {"AB" + blanks, blanks + "short" + lines, "AB", "SHORT"},
      {"AB\nC" + lines + "D", "x &amp; \"y\"", "ABCD", "X & 'Y'"},
      {"TORNAS" + std::string(4000000, 'Q'), std::string(21, 'c') + "\xC3\xA9" + std::string(9, 'z'), "TORNAS",
       "CCCCCCCCCCCCCCCCCCCCC\xE9"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // New stores per case, since the cases share one position and a merge would hide the later
    // texts.
    Stores st;
    const std::string file = d.file("k" + std::to_string(++i) + ".gpx");
    WriteFile(file, "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                    "<wpt lat=\"52.5\" lon=\"4.5\"><name>" + c.name + "</name><cmt>" + c.cmt + "</cmt></wpt>\n</gpx>\n");
    ImportGpx(file, true, false, false);
    ASSERT_EQ(CurrentWaypoints->Count, 1) << i;
    EXPECT_EQ(CurrentWaypoints->Oldest->Data.Name, c.storedName) << i;
    EXPECT_EQ(CurrentWaypoints->Oldest->Data.Comment, c.storedCmt) << i;
  }
}

// Coordinates that could take the point store past its limit: one message,
// nothing added.
TEST(KmlImport, OverThePointLimitAddsNothing) {
  FakeClock clock;
  TempDir d;
  std::string kml = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString>"
                    "<coordinates>\n";
  // The loop includes its upper bound and so gives 250001 points; the two of the second placemark
  // make the 250003 of the message. That small line would fit by itself but is refused with the
  // rest.
  for (int64_t k = 0; k <= KmlMaxPoints; ++k)
    kml += num::FormatFixed(4 + k * 1e-5, 5) + "," + num::FormatFixed(52 + (k % 7) * 1e-3, 3) + ",0\n";
  kml += "</coordinates></LineString></Placemark><Placemark><LineString><coordinates>5,53 5.1,53.1"
         "</coordinates></LineString></Placemark></kml>\n";
  WriteFile(d.file("big.kml"), kml);
  for (int32_t mode : {0, 1}) {
    Stores st;
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "250003 points, more than the 250000");
    ImportKml(d.file("big.kml"), mode);
    // The two stores are summed because the mode decides which of them an import would have
    // filled.
    EXPECT_EQ(CurrentWaypoints->Count + ChartPoints->Count, 0) << mode;
    EXPECT_EQ(CurrentRoutes->Count + ChartLines->Count, 0) << mode;
  }
}

// The same store bound for GPX: waypoints and route points that could take
// the point store past it give one message and add nothing, not even the
// track.
TEST(GpxImport, OverThePointLimitAddsNothing) {
  FakeClock clock;
  TempDir d;
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  // Exactly 250000 waypoints, which is the limit itself; the two route points take it to 250002.
  // The track point is not counted.
  for (int64_t k = 0; k < KmlMaxPoints; ++k)
    gpx += "<wpt lat=\"52.5\" lon=\"" + num::FormatFixed(4 + k * 1e-5, 5) + "\"/>\n";
  gpx += "<rte><rtept lat=\"53\" lon=\"5\"/><rtept lat=\"53.1\" lon=\"5.1\"/></rte>\n"
         "<trk><trkseg><trkpt lat=\"53\" lon=\"5\"><time>2024-06-01T12:00:00Z</time></trkpt></trkseg></trk>\n</gpx>\n";
  WriteFile(d.file("big.gpx"), gpx);
  Stores st;
  ScriptedPrompt sp;
  sp.Expect(prompt::Answer::Ok, "250002 points, more than the 250000");
  ImportGpx(d.file("big.gpx"), true, true, true);
  EXPECT_EQ(CurrentWaypoints->Count, 0);
  EXPECT_EQ(CurrentRoutes->Count, 0);
  EXPECT_EQ(CurrentTrack->Count, 0);
}

// Names as files give them are kept ("001", "3", a cut "Völker..."), so the
// match by name finds the points again: a second and third import of the
// same file add nothing, and a route joins the points the file names.
TEST(GpxImport, NamesKeptAndReimportAddsNothing) {
  FakeClock clock;
  Stores st;
  for (int round = 0; round < 3; ++round) {
    ScriptedPrompt prompts;  // no message
    ImportGpx(TestData("foo.gpx"), true, true, false);
    ASSERT_EQ(CurrentWaypoints->Count, 13) << round;
    EXPECT_EQ(CurrentRoutes->Count, 1) << round;
  }
  int32_t k = 0;
  // The thirteen names are 001 to 013 in store order, leading zeros included.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    EXPECT_EQ(p->Data.Name, ZeroPad(num::FormatInt(++k), 3));
  EXPECT_EQ(CurrentRoutes->Oldest->Points->Count, 13);

  TempDir d;
  WriteFile(d.file("v.gpx"),
            "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "<wpt lat=\"51.312\" lon=\"12.413\"><name>V\xC3\xB6lkerschlachtdenkmal</name></wpt>\n"
            "<wpt lat=\"51.3\" lon=\"12.4\"><name>3</name></wpt>\n"
            "<rte><rtept lat=\"51.3\" lon=\"12.4\"><name>3</name></rtept>"
            "<rtept lat=\"51.312\" lon=\"12.413\"><name>V\xC3\xB6lkerschlachtdenkmal</name></rtept></rte>\n</gpx>\n");
  // Replaces the stores above, so numbering starts again at 1.
  Stores fresh;
  ScriptedPrompt prompts;
  ImportGpx(d.file("v.gpx"), true, true, false);
  ASSERT_EQ(CurrentWaypoints->Count, 2);
  // The two UTF-8 bytes of the accented letter become the one byte F6, which counts as one of the
  // six characters and is not raised to a capital.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Name, "V\xF6LKER");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Name, "3");
  ASSERT_EQ(CurrentRoutes->Count, 1);
  // The route names point 3 first, so it reads 2, 1 and not the order of the waypoints.
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->Oldest), (std::vector<int32_t>{2, 1}));
}

// Points without a name (route points often come so) are found again at
// their place: a second import adds no point and no route.
TEST(GpxImport, NamelessPointsReimportAddNothing) {
  FakeClock clock;
  TempDir d;
  WriteFile(d.file("n.gpx"),
            "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "<wpt lat=\"54.5\" lon=\"4.5\"><cmt>buoy</cmt></wpt>\n"
            "<rte><rtept lat=\"54.7\" lon=\"4.7\"></rtept><rtept lat=\"54.5\" lon=\"4.5\"></rtept>"
            "<rtept lat=\"54.8\" lon=\"4.8\"></rtept></rte>\n</gpx>\n");
  Stores st;
  ScriptedPrompt prompts;
  for (int round = 0; round < 2; ++round) {
    ImportGpx(d.file("n.gpx"), true, true, false);
    // One waypoint and three route points. The middle route point lies exactly on the waypoint but
    // still gets its own number, as the route 2, 3, 4 below shows.
    ASSERT_EQ(CurrentWaypoints->Count, 4) << round;
    ASSERT_EQ(CurrentRoutes->Count, 1) << round;
  }
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Comment, "BUOY");
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->Oldest), (std::vector<int32_t>{2, 3, 4}));
}
