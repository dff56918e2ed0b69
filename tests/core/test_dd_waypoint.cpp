/*
 * Checks the waypoint and route stores by building small ones in memory, writing them out and
 * reading them back. Waypoints and routes share one data file and one ASCII file, and a route
 * holds waypoint numbers, so most round trips fill or load both stores and then compare names,
 * numbers and point order. The data file is read with both settings of UseOldFileReader, which
 * must agree. The ASCII tests that carry routes work on the global CurrentWaypoints and
 * CurrentRoutes: waypoints go in first, because a route line in that file names its points and the
 * names are looked up there. Message boxes are answered by a ScriptedPrompt, and files live in a
 * temporary folder made for the test.
 */
#include "core/dd_waypoint.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/SqlScript.h"
#include "core/TextFile.h"
#include "core/dd_route.h"

namespace {
// Positions are texts of degrees and minutes run together: 5230.000 is 52 degrees 30.000 minutes,
// and a longitude has three digits for the degrees. The defaults, datum -1 and icon '0', are also
// what the importers below fall back on.
TWayPointRec Wp(int32_t n, const std::string& name, const std::string& lat, char ns, const std::string& lon, char ew,
                const std::string& comment = "", int32_t datum = -1, char icon = '0') {
  TWayPointRec w;
  w.Number = n;
  w.Data.Name = name;
  w.Data.Pos = PositionRec{lat, ns, lon, ew};
  w.Data.Comment = comment;
  w.Data.ChartDatum = datum;
  w.Data.Icon = icon;
  return w;
}

// Fills the point list with pairs of a position counted from 1 and a waypoint number, so {3}
// becomes the single pair 1 3. The data file writes the same pairs. The numbers are not checked
// against a store, which lets a test name a waypoint that does not exist.
TRouteRec Rt(int32_t n, const std::string& name, std::vector<int32_t> pts) {
  TRouteRec r;
  r.Number = n;
  r.Name = name;
  r.Points = std::make_unique<TIntList>();
  int32_t k = 0;
  for (int32_t v : pts) r.Points->Add(++k, v);
  return r;
}

// Walks from Oldest to Newer, which is the order in which the points were added and so the order
// of the route. Walking from the newest node would give the route reversed.
std::vector<int32_t> Values(const TRouteRec& r) {
  std::vector<int32_t> v;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) v.push_back(n->Value);
  return v;
}

// Switches the global reader choice for one scope. The destructor puts the old value back even
// when a failed ASSERT returns from the test early, so the choice does not leak into the tests
// that follow.
struct UseOld {
  explicit UseOld(int32_t v) : old(UseOldFileReader) { UseOldFileReader = v; }
  ~UseOld() { UseOldFileReader = old; }
  int32_t old;
};
}  // namespace

TEST(Waypoints, FindersDeleteAndNames) {
  TWayPointClass s(false, "x.WQD", 0);
  s.Add(Wp(1, "HOME", "5230.000", 'N', "00430.000", 'E'));
  s.Add(Wp(2, "PORT", "5231.000", 'N', "00431.000", 'E'));
  s.Add(Wp(3, "HOME", "5232.000", 'N', "00432.000", 'E'));
  EXPECT_EQ(s.FindByName("HOME")->Number, 3);  // newest first
  // Look-up by name takes the exact spelling. Stored names are upper case after a save or an
  // import, so typed text has to be brought to that form first.
  EXPECT_EQ(s.FindByName("home"), nullptr);
  EXPECT_EQ(s.MaxNumber(), 3);
  EXPECT_EQ(s.FindByPosition(Wp(0, "", "5231.000", 'N', "00431.000", 'E'))->Number, 2);
  // Compares the position texts after rounding to two decimals: 5231.000 becomes 5231.00. The call
  // passes no hemisphere letters.
  EXPECT_EQ(s.FindByRoundedPosition("5231.00", "00431.00")->Number, 2);
  // One minute of latitude is one nautical mile, so a change of 0.040 in the minutes is 0.04 nm.
  // That still counts as near, while 0.050 below does not: the limit lies above 0.04 and does not
  // take in 0.05.
  TWayPointRec near = Wp(0, "", "5230.040", 'N', "00430.000", 'E');  // 0.04 nm
  EXPECT_EQ(s.FindNear(near)->Number, 1);
  near.Data.Pos.Lat = "5230.050";
  EXPECT_EQ(s.FindNear(near), nullptr);
  // This is the exact antipode of point 1: 180 degrees less 4 degrees 30 minutes is 175 degrees 30
  // minutes, on the other side. It is the extreme input for a distance on a sphere and must not
  // come out as a short one.
  EXPECT_EQ(s.FindNear(Wp(0, "", "5230.000", 'S', "17530.000", 'W')), nullptr);  // opposite side
  // Delete returns the next older node, or null when there is none. Removing 3 gives 2; removing 1
  // further down gives null although 2 is still in the store, so null does not mean that the store
  // is empty.
  EXPECT_EQ(s.Delete(3)->Number, 2);
  // Two points may share a name. With the newer HOME gone, the look-up has to fall back to the
  // older one instead of finding nothing.
  EXPECT_EQ(s.FindByName("HOME")->Number, 1);
  EXPECT_EQ(s.MaxNumber(), 2);
  // Rename keeps the name look-up in step by itself: the old name is free and the new one is found
  // with no call to Reindex. Writing to Data.Name directly, as below, does need that call.
  s.Rename(s.FindByNumber(1), "BASE");
  EXPECT_TRUE(s.NameIsFree("HOME"));
  EXPECT_EQ(s.FindByName("BASE")->Number, 1);
  s.FindByNumber(2)->Data.Name = "EDIT";  // edited directly, then reindexed
  s.Reindex();
  EXPECT_EQ(s.FindByName("EDIT")->Number, 2);
  EXPECT_EQ(s.Delete(1), nullptr);
  EXPECT_EQ(s.Delete(2), nullptr);
  EXPECT_EQ(s.Newest, nullptr);
  EXPECT_EQ(s.Oldest, nullptr);
  EXPECT_EQ(s.Delete(7), nullptr);
  EXPECT_EQ(DefaultPointName(7), "A00007");
  EXPECT_EQ(DefaultPointName(123), "A00123");
  EXPECT_EQ(DefaultPointName(12345), "A12345");
  EXPECT_EQ(DefaultPointName(0), "A00000");
}

TEST(DataFile, GoldenAndBothReaders) {
  FakeClock clock;
  TempDir d;
  TWayPointClass w(false, d.file("trip.WQD"), 0);
  // The name tests normalizing on save: upper case, with the dash and the blanks at the end
  // removed. The double quotes in the comment would end the quoted field in the file, so they come
  // back as single quotes.
  w.Add(Wp(1, "home-  ", "5230.000", 'N', "00430.000", 'E', "say \"hi\"", 1, '3'));
  // An empty name is filled from the number, so waypoint 2 becomes A00002.
  w.Add(Wp(2, "", "5231.000", 'S', "00431.000", 'W', "", -1));
  w.Add(Wp(3, "PORT", "5232.000", 'N', "00432.000", 'E', "x", 0));
  TRouteClass r(false, d.file("trip.WQD"), 0);
  TRouteRec a = Rt(1, "01", {1, 2, 3});
  // The text is the time followed by the date: 12:30:45 on 15-06-2022.
  ASSERT_TRUE(TryTimeDateText("12304515062022", a.When));
  a.DepartArrival = 1;
  a.Speed = 6.25;
  r.Add(a);
  // Number 3 leaves a gap after route 1. Saving closes it, so this route becomes number 2, and its
  // name HOME is replaced by one made from the new number, 02.
  TRouteRec b = Rt(3, "HOME", {3});
  b.When = a.When;
  r.Add(b);
  // Saving changes the stores as well as the file: names and route numbers in memory are brought
  // to the form that was written. Code that keeps a route number across a save may afterwards hold
  // the wrong one.
  ASSERT_TRUE(SaveDataFile(d.file("trip.WQD"), w, r));
  ExpectSameAsReference(d.file("trip.WQD"), "trip.WQD");
  EXPECT_EQ(w.FindByNumber(1)->Data.Name, "HOME");  // the nodes are normalized
  EXPECT_EQ(r.FindByNumber(2)->Name, "02");         // renumbered and renamed
  EXPECT_FALSE(w.IsModified());
  // Both readers must give the same result from the same file, so every check in the loop runs
  // once for each.
  for (int32_t old : {0, 1}) {
    UseOld u(old);
    TWayPointClass w2(true, d.file("trip.WQD"), 0);
    TRouteClass r2(true, d.file("trip.WQD"), 0);
    ASSERT_EQ(w2.Count, 3) << old;
    EXPECT_EQ(w2.FindByNumber(1)->Data.Comment, "SAY 'HI'");
    EXPECT_EQ(w2.FindByNumber(1)->Data.ChartDatum, 1);  // kept
    EXPECT_EQ(w2.FindByNumber(3)->Data.ChartDatum, 0);
    EXPECT_EQ(w2.FindByNumber(2)->Data.Name, "A00002");
    EXPECT_EQ(w2.FindByNumber(1)->Data.Icon, '3');
    EXPECT_FALSE(w2.IsModified());
    ASSERT_EQ(r2.Count, 2);
    EXPECT_EQ(Values(*r2.FindByNumber(1)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(TimeDateText(r2.FindByNumber(1)->When), "12304515062022");
    EXPECT_EQ(r2.FindByNumber(1)->DepartArrival, 1);
    EXPECT_DOUBLE_EQ(r2.FindByNumber(1)->Speed, 6.25);
    EXPECT_EQ(r2.FindByNumber(2)->Points->Count, 1);  // a route of one point is kept
  }
}

TEST(DataFile, ChartLinesWithCornersAndOnePointLine) {
  TempDir d;
  TWayPointClass p(false, d.file("c.CHT"), 1);
  p.Add(Wp(1, "A00001", "0130.000", 'N', "00430.000", 'W'));
  p.Add(Wp(2, "x", "0130.000", 'S', "00500.000", 'E'));
  p.Add(Wp(3, "A00003", "0200.000", 'S', "00600.000", 'E'));
  TRouteClass l(false, d.file("c.CHT"), 1);
  l.Add(Rt(1, "01", {1, 2}));
  l.Add(Rt(2, "02", {3}));
  l.ComputeBounds(&p);  // one message for the one-point line
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "ROUTE/CHART nr 02 error : one POINT in segment.");
    // Clearing BoundsValid marks the corners as out of date, so the next ComputeBounds works them
    // out again and shows the message that the script waits for.
    l.BoundsValid = false;
    l.ComputeBounds(&p);
  }
  ASSERT_TRUE(SaveDataFile(d.file("c.CHT"), p, l));
  const std::string text = ReadFile(d.file("c.CHT"));
  // After the number and name come the point count 2, the pairs 1 1 and 2 2, three more numbers,
  // and then the two corners: north-west first, taking the northern latitude and the western
  // longitude, then south-east.
  EXPECT_NE(text.find("1 \"01\" 2 1 1 2 2 0 0 1 0130.000N00430.000W 0130.000S00500.000E"), std::string::npos);
  // Point 2 was added as "x". A chart file does not keep such a name but writes the one made from
  // the number.
  EXPECT_NE(text.find("\"A00002\""), std::string::npos);
  for (int32_t old : {0, 1}) {
    UseOld u(old);
    TRouteClass l2(true, d.file("c.CHT"), 1);
    ASSERT_EQ(l2.Count, 1) << old;  // the one-point line is dropped
    // Nothing here calls ComputeBounds, so loading the file must by itself leave the corners
    // filled in and marked valid.
    EXPECT_TRUE(l2.BoundsValid);
    EXPECT_EQ(l2.Oldest->BoundsSE.NS, 'S');
    EXPECT_EQ(l2.Oldest->BoundsNW.Lon, "00430.000");
  }
}

TEST(DataFile, ReaderErrorsAndEmptySections) {
  TempDir d;
  {
    // Two empty stores save one after the other into the same file. Both saves succeed, and the
    // empty table is reported when it is read, not when it is written.
    TWayPointClass w(false, d.file("e.WQD"), 0);
    TRouteClass r(false, d.file("e.WQD"), 0);
    ASSERT_TRUE(w.SaveToFile());
    ASSERT_TRUE(r.SaveToFile());
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Waypoints : empty [WAYPOINTS] table!");
    TWayPointClass w2(true, d.file("e.WQD"), 0);
    EXPECT_EQ(w2.Count, 0);
  }
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Waypoints : Read from disk error !");
    TWayPointClass w(true, d.file("none.WQD"), 0);
    EXPECT_EQ(w.Count, 0);
  }
  // The section announces four routes but holds three lines. The first ends in a stray word, and
  // the second has 30 points, written as the pairs 1 1 to 30 30, which is more than the limit of
  // 20 set below.
  WriteFile(
      d.file("bad.WQD"), FileHeaderText("bad.WQD", false) +
                             "[ROUTES] 4\r\n"
                             "1 \"01\" 2 1 5 2 7 0 0 1 x\r\n"
                             "2 \"02\" 30 " +
                             [] {
                               std::string s;
                               for (int i = 1; i <= 30; ++i) s += std::to_string(i) + " " + std::to_string(i) + " ";
                               return s;
                             }() +
                             "0 0 1\r\n"
                             "3 \"03\" 2 1 5 2 7 0 0 1\r\n");
  {
    // MaxRoutePoints is global, and answering Yes raises it to what the long route needs, here
    // from 20 to 30. It is therefore saved first and put back once the reader has finished.
    const int32_t keep = MaxRoutePoints;
    MaxRoutePoints = 20;
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Yes, "Nr of Wapoints in ROUTE exceeds default limit, adjust the limit?")
        .Expect(prompt::Answer::Cancel, "Fatal error, data import corrupt!\rFatal error, syntax error in data line!")
        .Expect(prompt::Answer::Ok, "Routes : syntax error in file!");  // the file ends before the count
    TRouteClass r(true, d.file("bad.WQD"), 0);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(MaxRoutePoints, 30);
    MaxRoutePoints = keep;
  }
  // The header promises 100000 records, but the text stops inside a quoted field of the second.
  // The reader must not rely on the count: it keeps the one whole record and reports the rest.
  WriteFile(d.file("short.WQD"),
            "[WAYPOINTS] 100000\r\n1 \"5230.000\" \"N\" \"00430.000\" \"E\" \"A\" \"0\" \"\" 1 0 0 1\r\n2 \"52");
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Waypoints : syntax error in file!");
    TWayPointClass w(true, d.file("short.WQD"), 0);  // token reader: no header
    EXPECT_EQ(w.Count, 1);
  }
}

TEST(Waypoints, SqlEscapesHostileText) {
  // The length 15 is given because the text holds a zero byte, at which a plain C string would
  // end. The h after \x1a is no hex digit, so it ends the escape and stands as a character of its
  // own.
  EXPECT_EQ(SqlEscape(std::string("a'b\"c\\d\0e\nf\rg\x1ah", 15)), "a\\'b\\\"c\\\\d\\0e\\nf\\rg\\Zh");
  TWayPointRec w = Wp(1, "O'HARA", "5230.000", 'N', "00430.000", 'E', "x\"); DROP", 1, '2');
  w.Data.Picture = "c:\\pic.jpg";
  // The quote in the comment gets a backslash, so the text after it stays inside the SQL string
  // instead of closing the statement.
  EXPECT_EQ(TWayPointClass::SqlValuesText(w),
            "VALUES ('O\\'HARA','5230.000','N','00430.000','E','x\\\"); DROP','2','1','c:\\\\pic.jpg');");
  // The row id is text too and is escaped like the other values: 7' becomes 7\' inside its quotes.
  EXPECT_EQ(TWayPointClass::SqlUpdateText(w, "7'"),
            " SET name='O\\'HARA',lat='5230.000',ns='N',lon='00430.000',ew='E',comment='x\\\"); DROP',icon='2',"
            "chartdatum='1',picture='c:\\\\pic.jpg' WHERE id_nr='7\\''");
  TempDir d;
  TWayPointClass s(false, d.file("p.WQD"), 0);
  // With no file name given, the name comes from the store's own file, p.WQD giving p.sql. An
  // empty store writes no file at all.
  s.ExportSql("", 0);
  EXPECT_FALSE(tf::FileExists(d.file("p.sql")));
  s.Add(w);
  s.ExportSql("", 0);
  TRouteClass r(false, d.file("p.WQD"), 0);
  EXPECT_NE(ReadFile(d.file("p.sql"))
                .find("INSERT INTO waypoint (name,lat,ns,lon,ew,comment,icon,chartdatum,picture) VALUES ('O\\'HARA'"),
            std::string::npos);
}

TEST(Waypoints, AsciiRoundTripGolden) {
  FakeClock clock;
  TempDir d;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("p.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("p.WQD"), 0);
  TWayPointClass& s = *CurrentWaypoints;
  s.Add(Wp(1, "AB12", "5249.878", 'N', "00525.386", 'E', "SHORT", -1, '0'));
  s.Add(Wp(2, "LONGNAME", "5249.87", 'S', "00525.38", 'W', "A COMMENT LONGER THAN TWENTY TWO", 0, '9'));
  s.Add(Wp(3, "DASH", "0100.000", 'N', "00100.000", 'E', "---", 1, 'x'));
  s.Add(Wp(4, "ODD", "0100.000", 'N', "00100.000", 'E', "", 2, '5'));
  TRouteRec r = Rt(1, "01", {1, 2, 3});
  ASSERT_TRUE(TryTimeDateText("12304515062022", r.When));
  CurrentRoutes->Add(r);
  s.ExportAscii(d.file("a.txt"));
  // The route export adds its lines to the file that the waypoint export has just written, so one
  // file carries both parts for the import below.
  CurrentRoutes->ExportAscii(d.file("a.txt"));
  const std::string ascii = ReadFile(d.file("a.txt"));
  // The first line holds the path of the temporary folder, which differs from run to run. It is
  // checked here and then replaced by a fixed one, so that the rest can be compared with the
  // reference file.
  EXPECT_EQ(ascii.substr(0, ascii.find("\r\n")), "; FILE : " + d.file("a.txt"));
  ExpectTextAsReference("; FILE : a.txt" + ascii.substr(ascii.find("\r\n")), "waypoints_ascii.txt");

  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("q.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("q.WQD"), 0);
  // Waypoints have to be imported before routes: a route line gives names, and these can be turned
  // into numbers only when the points are in CurrentWaypoints.
  CurrentWaypoints->ImportAscii(d.file("a.txt"));
  CurrentRoutes->ImportAscii(d.file("a.txt"));
  TWayPointClass& q = *CurrentWaypoints;
  ASSERT_EQ(q.Count, 4);
  EXPECT_EQ(q.FindByName("LONGNA")->Data.Pos.Lat, "5249.870");
  EXPECT_EQ(q.FindByName("LONGNA")->Data.Pos.NS, 'S');
  // The comment field is 22 characters wide. The first 22 characters of this comment end in the
  // blank after THAN, and that blank is dropped on reading, which leaves 21.
  EXPECT_EQ(q.FindByName("LONGNA")->Data.Comment, "A COMMENT LONGER THAN");
  EXPECT_EQ(q.FindByName("LONGNA")->Data.ChartDatum, 0);
  EXPECT_EQ(q.FindByName("LONGNA")->Data.Icon, '9');
  EXPECT_EQ(q.FindByName("AB12")->Data.Pos.Lon, "00525.386");
  EXPECT_EQ(q.FindByName("AB12")->Data.Comment, "SHORT");
  // A comment of dashes is filled with blanks, an empty one with the 22
  // dashes that read back as empty.
  EXPECT_EQ(q.FindByName("DASH")->Data.Comment, "---");
  EXPECT_EQ(q.FindByName("ODD")->Data.Comment, "");
  // Icon x and, below, datum 2 do not survive the trip: they come back as '0' and -1, the
  // defaults.
  EXPECT_EQ(q.FindByName("DASH")->Data.Icon, '0');
  EXPECT_EQ(q.FindByName("ODD")->Data.ChartDatum, -1);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(Values(*CurrentRoutes->Oldest).size(), 3u);
  EXPECT_EQ(TimeDateText(CurrentRoutes->Oldest->When), "12304515062022");
  {
    // One box names the points the store holds already.
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "4 waypoints already in database, data skipped: AB12, LONGNA, DASH, ODD");
    q.ImportAscii(d.file("a.txt"));
    EXPECT_EQ(q.Count, 4);
  }
  // The stores are global, so they are released here to keep this data out of later tests.
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}

// foo.gpx through the ASCII export and import: its 13 empty comments stay
// empty, and a one-point route (as a KML placemark gives) is kept.
TEST(Waypoints, AsciiKeepsEmptyCommentsAndOnePointRoutes) {
  FakeClock clock;
  TempDir d;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("p.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("p.WQD"), 0);
  {
    ScriptedPrompt sp;
    ImportGpx(TestData("foo.gpx"), true, true, false);
  }
  ASSERT_EQ(CurrentWaypoints->Count, 13);
  CurrentRoutes->Add(Rt(2, "02", {5}));
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) EXPECT_EQ(p->Data.Comment, "");
  CurrentWaypoints->ExportAscii(d.file("a.txt"));
  CurrentRoutes->ExportAscii(d.file("a.txt"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("q.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("q.WQD"), 0);
  CurrentWaypoints->ImportAscii(d.file("a.txt"));
  CurrentRoutes->ImportAscii(d.file("a.txt"));
  ASSERT_EQ(CurrentWaypoints->Count, 13);
  int32_t empty = 0;
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) empty += p->Data.Comment.empty() ? 1 : 0;
  EXPECT_EQ(empty, 13);
  ASSERT_EQ(CurrentRoutes->Count, 2);
  EXPECT_EQ(Values(*CurrentRoutes->Oldest).size(), 13u);
  ASSERT_EQ(Values(*CurrentRoutes->Newest).size(), 1u);
  // The point is checked by name, because what must survive is which waypoint the route means; the
  // file carries names, and the import assigns the numbers.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(Values(*CurrentRoutes->Newest)[0])->Data.Name, "005");
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}

// A name longer than 6 takes one name at every door: the ASCII export writes
// what the GPX import of the whole name stores, and the ASCII file read back
// into a fresh project stores the same.
TEST(Waypoints, OneCutNameAtEveryDoor) {
  FakeClock clock;
  TempDir d;
  const std::string names[] = {"BUOY 10", "HARBOUR WEST", "MARK 5A", "BUOY11 N", "A 12345"};
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n";
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("p.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("p.WQD"), 0);
  int32_t n = 0;
  for (const std::string& name : names) {
    ++n;
    // Each point gets its own position, so none can be taken for another. The two sources do not
    // describe the same places: for n = 1 the store has 57 degrees 11 minutes, the GPX 57.11
    // degrees, which is 57 degrees 6.6 minutes. Only the names are compared.
    const std::string lat = "57" + std::to_string(10 + n) + ".000";
    CurrentWaypoints->Add(Wp(n, name, lat, 'N', "01140.000", 'E'));
    gpx += "<wpt lat=\"57." + std::to_string(10 + n) + "\" lon=\"11.7\"><name>" + name + "</name></wpt>\n";
  }
  CurrentRoutes->Add(Rt(1, "01", {1, 2, 3, 4, 5}));
  ASSERT_TRUE(CurrentWaypoints->ExportAscii(d.file("a.txt")));
  ASSERT_TRUE(CurrentRoutes->ExportAscii(d.file("a.txt")));
  WriteFile(d.file("a.gpx"), gpx + "</gpx>\n");
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("q.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("q.WQD"), 0);
  {
    ScriptedPrompt sp;
    sp.AllowAnyMessage(true);
    ImportGpx(d.file("a.gpx"), true, false, false);
  }
  std::vector<std::string> viaGpx;
  for (const TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) viaGpx.push_back(p->Data.Name);
  // A plain cut after six characters would turn BUOY 10 into BUOY 1, the name of another buoy.
  // BUOY 10 and A 12345, which end in digits, lose their blank instead and keep every digit. MARK
  // 5A ends in a letter and is simply cut.
  EXPECT_EQ(viaGpx, (std::vector<std::string>{"BUOY10", "HARBOU", "MARK 5", "BUOY11", "A12345"}));
  const std::string ascii = ReadFile(d.file("a.txt"));
  for (const std::string& cut : viaGpx) {
    // The name stands in two places, in the column of the W line and in quotes on the route line.
    // Both need the same cut, or the route import would not find its points.
    EXPECT_NE(ascii.find("W " + (cut + "      ").substr(0, 6) + " "), std::string::npos) << cut;
    EXPECT_NE(ascii.find("\"" + (cut + "      ").substr(0, 6) + "\""), std::string::npos) << cut;
  }
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("r.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("r.WQD"), 0);
  CurrentWaypoints->ImportAscii(d.file("a.txt"));
  CurrentRoutes->ImportAscii(d.file("a.txt"));
  std::vector<std::string> viaAscii;
  for (const TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) viaAscii.push_back(p->Data.Name);
  EXPECT_EQ(viaAscii, viaGpx);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(Values(*CurrentRoutes->Oldest).size(), 5u);
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}

// A hand-typed ASCII file: route names are looked up as the points were
// stored, a second import adds nothing (a nameless point included), and no
// imported point takes a number that a route of the project still names.
// Comments through the ASCII export and import into another project come
// back as they were, dashes at their end included (hand-typed lines of the
// older layout keep their reading).
TEST(Waypoints, AsciiCommentsEndingInDashesReadBack) {
  TempDir d;
  // The lengths sit around the field width of 22: none, 21 and exactly 22 characters. The comment
  // of 22 dashes must come back as dashes and the empty one as empty, so the export has to write
  // the two differently.
  const std::string comments[] = {"",
                                  "SHORT",
                                  "KEEP CLEAR -",
                                  "-",
                                  "---",
                                  "A-B",
                                  "A - -",
                                  "TWENTY ONE CHARACTER-",
                                  "TWENTY TWO CHARACTERS-",
                                  std::string(22, '-'),
                                  "A COMMENT OF 22 CHARS.",
                                  "TWENTY TWO CHARS - - -"};
  TWayPointClass out(false, d.file("p.WQD"), 0);
  int32_t n = 0;
  for (const std::string& c : comments) {
    ++n;
    // The points share one position and differ by name. The import must still store each of them,
    // so an equal position alone does not make a point a duplicate.
    out.Add(Wp(n, "P" + std::to_string(n), "5230.000", 'N', "00430.000", 'E', c));
  }
  ASSERT_TRUE(out.ExportAscii(d.file("a.txt")));
  TWayPointClass in(false, d.file("q.WQD"), 0);
  in.ImportAscii(d.file("a.txt"));
  ASSERT_EQ(in.Count, n);
  n = 0;
  for (const std::string& c : comments) EXPECT_EQ(in.FindByName("P" + std::to_string(++n))->Data.Comment, c) << c;
  // The older layout: dashes at the end are filler.
  EXPECT_EQ(AsciiCommentOf("KEEP CLEAR" + std::string(12, '-')), "KEEP CLEAR");
  EXPECT_EQ(AsciiCommentOf(std::string(22, '-')), "");
}

TEST(Waypoints, AsciiImportTwiceAndHandTypedNames) {
  FakeClock clock;
  TempDir d;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, d.file("p.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, d.file("p.WQD"), 0);
  // Route 01 runs over waypoint 2, which a hand edit dropped from the file.
  CurrentWaypoints->Add(Wp(1, "HOME", "5400.000", 'N', "00400.000", 'E'));
  CurrentRoutes->Add(Rt(1, "01", {1, 2}));
  // \xB0 is the degree sign as a single byte. The literals are split after it because a hex escape
  // takes in every hex digit that follows, so the 08 of the minutes would become part of the
  // escape.
  WriteFile(d.file("a.txt"),
            "; typed\r\n"
            "W lighth            N54\xB0"
            "08.0000' E004\xB0"
            "30.0000' x E  NEW LIGHT\r\n"
            "W pad               N54\xB0"
            "09.0000' E004\xB0"
            "31.0000' x E\r\n"
            "R 2  \"lighth\" \" pad  \"\r\n"
            "R ext1 0 120000010120 5 3  \"PAD\" \"LIGHTH\" \"home\"\r\n"
            "W                   N54\xB0"
            "10.0000' E004\xB0"
            "32.0000' x E  NO NAME\r\n");
  ScriptedPrompt sp;
  sp.AllowAnyMessage(true);
  // The first pass adds three points to HOME and two routes to route 01, giving 4 and 3. The
  // second must leave both counts as they are.
  for (int pass = 0; pass < 2; ++pass) {
    CurrentWaypoints->ImportAscii(d.file("a.txt"));
    CurrentRoutes->ImportAscii(d.file("a.txt"));
    ASSERT_EQ(CurrentWaypoints->Count, 4) << pass;
    ASSERT_EQ(CurrentRoutes->Count, 3) << pass;
  }
  const TWayPointRec* light = CurrentWaypoints->FindByName("LIGHTH");
  const TWayPointRec* pad = CurrentWaypoints->FindByName("PAD");
  ASSERT_TRUE(light && pad);
  EXPECT_NE(light->Number, 2);
  EXPECT_NE(pad->Number, 2);
  std::vector<std::vector<int32_t>> routes;
  for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) routes.push_back(Values(*r));
  // The first route still names the absent waypoint 2. The other two show that typed names match
  // despite lower case and blanks around them, and that "home" finds the point that was there
  // before the import.
  EXPECT_EQ(routes,
            (std::vector<std::vector<int32_t>>{{1, 2}, {light->Number, pad->Number}, {pad->Number, light->Number, 1}}));
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}

TEST(Waypoints, ParseTextAndSqlRow) {
  WayPointRec w;
  EXPECT_TRUE(ParseWaypointText("HOME@5230.000@N@00430.000@E@3@NICE", w));
  EXPECT_EQ(w.Name, "HOME");
  EXPECT_EQ(w.Icon, '3');
  ScriptedPrompt sp;
  sp.Expect(prompt::Answer::Ok, "Fatal internal error in Waypoint String.");
  // This text has six fields where the one above has seven. A failed parse must leave the record
  // as it was, hence the check that the name is still HOME.
  EXPECT_FALSE(ParseWaypointText("A\tB\tC\tD\tE\tF", w));
  EXPECT_EQ(w.Name, "HOME");
  TWayPointRec n;
  // The row comes as text in the column order of the SQL export, with the id in front. Hemisphere
  // letters are raised to upper case, and an empty icon becomes '0'.
  EXPECT_TRUE(WaypointFromSqlRow({"5", "X", "5230.000", "s", "00430.000", "w", "", "", "1", ""}, 10, n));
  EXPECT_EQ(n.Number, 5);
  EXPECT_EQ(n.Data.Pos.NS, 'S');
  EXPECT_EQ(n.Data.Pos.EW, 'W');
  EXPECT_EQ(n.Data.Icon, '0');
  EXPECT_EQ(n.Data.ChartDatum, 1);
  EXPECT_FALSE(WaypointFromSqlRow({}, 0, n));
}
