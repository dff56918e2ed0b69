/*
 * Runs the waypoint, route and track import against a live MySQL test server and checks what ends
 * up in the project's stores. A test fills the server tables through its own admin_ connection,
 * scripts the message boxes it expects, calls MySQL_WP_RTEClick or MySQL_TRCKClick, and then reads
 * the global stores CurrentWaypoints, CurrentRoutes and CurrentTrack. The import works on those
 * globals and on the selected server entry, so the fixture sets them up before each test and puts
 * them back afterwards. Many tests import twice, because a repeated import must leave the project
 * as it was.
 */
#include "records/MySqlImport.h"

#include <gtest/gtest.h>

#include <random>

#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "core/Readfile.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "records/routedetails.h"
#include "records/waypoint.h"
#include "ui/Waitfrm.h"

namespace {

using fixture::Fix;
using fixture::Moment;
using fixture::Point;
using fixture::PointsOf;
using fixture::Route;

// Prompt texts are compared with what the import shows, so the odd wording here has to stay equal
// to the program's own text.
const char* const kWaypointQuestion =
    "Only WAYPOINTS and ROUTES can be imported from a MySQL server:\r\r- if the "
    "server data is specified as described in the manual,\r- and the the Zorvant "
    "program is connected to the database\r\rDo you want to continue?";
const char* const kTrackQuestion =
    "Only TRACKPOINTS can be imported from a MySQL server:\r\r- if the server data is "
    "specified as described in the manual,\r- and the Zorvant program is connected "
    "to the database\r\rDo you want to continue?";

// Gives each test an open, empty project in a temporary directory and empty server tables. Two
// connections are in play: admin_ belongs to the test and prepares data, while SqlConnection
// belongs to the program and must be closed again once an import ends.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER(login_);
    // UseAccount writes the server list into this same directory, so the program directory has to
    // point here before an import looks up its login.
    paths::SetProgramDir(dir_.path());
    savedServer_ = MySqlServerId;
    ProjectOpen = true;
    // These are the stores the import merges into. They start empty and without reading a file, so
    // a test's counts include just what it added and what the import brought.
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir_.file("trip.WQD"), 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, dir_.file("trip.WQD"), 0);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir_.file("trip.TRC"));
    UseAccount(login_.User);
    // The server's tables, made by the stores' own statements, empty.
    std::string state, error, charset, server;
    ASSERT_TRUE(MySqlLoadLibrary(admin_, state, error)) << error;
    admin_.Login = login_;
    MySqlConnect(admin_, charset, state, server, "waypoint", error);
    ASSERT_NE(admin_.Connection, nullptr) << state << " " << error;
    // The database outlives a test run, so tables left by an earlier test, perhaps with altered
    // columns or another character set, are dropped before new ones are made.
    Exec("DROP TABLE IF EXISTS waypoint, route, track");
    // These three stores hold no records; they are needed just to write the CREATE statements, so
    // that the tables have the layout the program itself uses.
    TWayPointClass waypoints(false, "", 0);
    TRouteClass routes(false, "", 0);
    TTrackPointClass track(false, "");
    // The waypoint store writes the file and the route store appends to it, so this order matters;
    // the finished script then creates both tables in one run.
    waypoints.WriteSqlHeader(dir_.file("tables.sql"));
    routes.AppendSqlCreate(dir_.file("tables.sql"));
    RunScript(dir_.file("tables.sql"));
    track.WriteSqlCreate(dir_.file("track.sql"));
    RunScript(dir_.file("track.sql"));
  }
  // Closes both connections and undoes the global state changed in SetUp, since later tests in the
  // same process share these globals.
  void TearDown() override {
    MySqlDisconnect(admin_);
    MySqlDisconnect();
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentTrack.reset();
    ProjectOpen = false;
    MySqlServerId = savedServer_;
    paths::SetProgramDir("");
  }
  // Writes a server list with one entry, the test login under the given user name, and selects it
  // as number 1. admin_ keeps its own login, so a test can switch the import to a weaker account
  // and still prepare tables with the full one.
  void UseAccount(const std::string& user) {
    TSQLlogin l = login_;
    l.User = user;
    ASSERT_TRUE(MySqlWriteServerList(dir_.file(MySqlServerFile), {l}));
    MySqlServerId = 1;
  }
  // A refused statement is reported with its SQL text and server error, but the test goes on, as
  // this is an EXPECT and not an ASSERT.
  void Exec(const std::string& sql) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(admin_, sql, error)) << sql << ": " << error;
  }
  // Statements end with ";" at the end of a line; "#" lines are comments.
  void RunScript(const std::string& path) {
    std::string text;
    ASSERT_TRUE(ReadFileText(path, text)) << path;
    std::string statement;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The last line may lack a line break; it then runs to the end of the text, and start moves
      // past the end and stops the loop.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      // Scripts with CR LF line ends leave a CR here; without removing it, the check for a closing
      // ";" below would fail.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      // Lines are joined without a separator, so a statement spread over several lines needs its
      // own blanks or punctuation at the breaks. A ";" within a line does not end the statement,
      // just one at its end does.
      statement += line;
      if (statement.back() != ';') continue;
      Exec(statement);
      statement.clear();
    }
  }
  // Uses the store's own column list and value text, so the row has the form the program's export
  // gives it.
  void ServerWaypoint(const TWayPointRec& w) {
    Exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() + TWayPointClass::SqlValuesText(w));
  }
  // The list holds point names, each preceded by "@", with one more "@" at the end:
  // "@HAVEN@KANAAL@" with n = 2. The count is passed separately and is not checked against the
  // list here.
  void ServerRoute(const std::string& name, const char* day, const char* time, const std::string& list, int n) {
    Exec("INSERT INTO route " + TRouteClass::SqlColumns() + "VALUES (" + SqlLiteral(admin_, name) + ", '" + day +
         "', '" + time + "', '0', '5', '" + std::to_string(n) + "', " + SqlLiteral(admin_, list) + ")");
  }
  // Every row gets the same position, course and speed, so rows differ by day and time alone,
  // which is what the track tests compare.
  void ServerFix(const char* day, const char* time) {
    Exec(std::string("INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES ('") + day + "', '" + time +
         "', '5230.000', 'N', '00430.000', 'E', '90', '5')");
  }
  // Checks that no wait window, open connection, loaded library or temporary store is left in the
  // globals. It holds after a finished import and equally after one that was refused or broken
  // off.
  static void ExpectCleanedUp() {
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_EQ(SqlConnection.Connection, nullptr);
    EXPECT_FALSE(SqlConnection.Loaded);
    EXPECT_EQ(OtherWaypoints, nullptr);
    EXPECT_EQ(OtherRoutes, nullptr);
    EXPECT_EQ(OtherTrack, nullptr);
  }
  static bool ReadFileText(const std::string& path, std::string& text);

  TempDir dir_;
  TSQLlogin login_;
  TSQLdata admin_;
  int32_t savedServer_ = 0;
};

// An empty file counts as a failure, so a script that was never written stops RunScript instead of
// passing as a run with no statements.
bool ImportTest::ReadFileText(const std::string& path, std::string& text) {
  text = ReadFile(path);
  return !text.empty();
}

// One import covers the main merge cases together: a moved point, a point differing in icon alone,
// a new point, a renamed route, two new routes of one moment and a route naming an unknown point.
TEST_F(ImportTest, WaypointsAndRoutesMergeIntoTheProject) {
  TWayPointClass& wp = *CurrentWaypoints;
  wp.Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  wp.Add(Point(2, "KANAAL", "5310.500", "00445.250", '1', "LOCK"));
  wp.Add(Point(3, "HOORN", "5238.000", "00504.000"));
  TRouteClass& rt = *CurrentRoutes;
  // The server stores whole seconds, 10:00:00, while this route lies 0.25 s later. It must still
  // be matched with the server's R1, or a second R1 would be added.
  rt.Add(Route(1, "R1", Moment("10000001062024", 0.25), {1, 2}));  // a fraction of a second
  rt.Add(Route(2, "R2", Moment("11000001062024"), {1, 3}));

  ServerWaypoint(Point(7, "HAVEN", "5231.000", "00431.000", '1', "MOVED"));
  ServerWaypoint(Point(8, "KANAAL", "5310.500", "00445.250", '9', "LOCK"));  // icon only
  ServerWaypoint(Point(9, "NIEUW", "5300.000", "00400.000", '1', "TWO\r\nLINES"));
  ServerRoute("R1", "2024-06-01", "10:00:00", "@HAVEN@KANAAL@", 2);
  // Has the moment of the project's R2 but another name and list. The checks below expect it to
  // replace R2 under number 2, not to come in as an extra route.
  ServerRoute("R2 NEW", "2024-06-01", "11:00:00", "@HAVEN@NIEUW@", 2);
  // R3A and R3B share one moment that the project does not have yet; both must be added, the
  // second not taken for an update of the first.
  ServerRoute("R3A", "2024-06-01", "12:00:00", "@KANAAL@HOORN@", 2);
  ServerRoute("R3B", "2024-06-01", "12:00:00", "@HOORN@KANAAL@", 2);
  // NOWHERE is in neither the waypoint table nor the project, so this route cannot be resolved and
  // is the one counted as skipped.
  ServerRoute("BAD", "2024-06-01", "13:00:00", "@HAVEN@NOWHERE@", 2);

  FakeClock clock;
  FakeEventWait wait(&clock);
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
    // The server wins, and says which point it moved.
    prompts.Expect(prompt::Answer::Ok, "1 waypoint moved to the server's position: HAVEN");
    prompts.Expect(prompt::Answer::Ok, "ROUTE rows skipped: 1");
    MySQL_WP_RTEClick();
  }
  // A full waypoint and route import waits four times for 500 ms. Other tests use this number to
  // tell how far an import got.
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{500, 500, 500, 500}));
  ExpectCleanedUp();

  // Three project points plus NIEUW; HAVEN and KANAAL were matched by name.
  ASSERT_EQ(wp.Count, 4);
  TWayPointRec* haven = wp.FindByName("HAVEN");
  ASSERT_NE(haven, nullptr);
  EXPECT_EQ(haven->Number, 1);
  EXPECT_EQ(haven->Data.Pos.Lat, "5231.000");
  // The moved point keeps number 1, which routes refer to, although the server row carried number
  // 7.
  EXPECT_EQ(wp.FindByNumber(1), haven);
  // A difference in icon alone does not count as a change: the server has '9', the project keeps
  // '1'.
  EXPECT_EQ(wp.FindByName("KANAAL")->Data.Icon, '1');
  ASSERT_NE(wp.FindByName("NIEUW"), nullptr);
  EXPECT_EQ(wp.FindByName("NIEUW")->Number, 4);

  // R1, R2 NEW, R3A and R3B; BAD is left out.
  ASSERT_EQ(rt.Count, 4);
  EXPECT_EQ(rt.FindByName("BAD"), nullptr);
  EXPECT_EQ(rt.FindByName("R1")->Number, 1);
  TRouteRec* r2 = rt.FindByName("R2 NEW");
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->Number, 2);
  // Server names are turned into project numbers: HAVEN is 1 and NIEUW got 4, the next free
  // number.
  EXPECT_EQ(PointsOf(r2), (std::vector<int32_t>{1, 4}));
  ASSERT_NE(rt.FindByName("R3A"), nullptr);
  ASSERT_NE(rt.FindByName("R3B"), nullptr);
  // Use counts follow the merged routes: HAVEN is in R1 and R2 NEW, KANAAL in R1, R3A and R3B,
  // HOORN in R3A and R3B. HOORN would show 3 if the replaced R2 were still counted.
  EXPECT_EQ(haven->RouteUseCount, 2);
  EXPECT_EQ(wp.FindByName("KANAAL")->RouteUseCount, 3);
  EXPECT_EQ(wp.FindByName("HOORN")->RouteUseCount, 2);
  EXPECT_EQ(wp.FindByName("NIEUW")->RouteUseCount, 1);

  // A second import changes nothing.
  const std::string before = wp.SectionText() + rt.SectionText(true);
  {
    // No "moved" box this time, as HAVEN already has the server's position. BAD is still
    // unresolvable and is counted again.
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
    prompts.Expect(prompt::Answer::Ok, "ROUTE rows skipped: 1");
    MySQL_WP_RTEClick();
  }
  EXPECT_EQ(wp.SectionText() + rt.SectionText(true), before);

  // The server's comment with a line break saves and reloads.
  const std::string file = dir_.file("saved.WQD");
  ASSERT_TRUE(SaveDataFile(file, wp, rt));
  TWayPointClass back(true, file, 0);
  ASSERT_EQ(back.Count, 4);
  // Compared by number, so the reload must keep the numbers as well as names and latitudes.
  for (const TWayPointRec* w = wp.Oldest; w; w = w->Newer) {
    const TWayPointRec* b = back.FindByNumber(w->Number);
    ASSERT_NE(b, nullptr) << w->Data.Name;
    EXPECT_EQ(b->Data.Name, w->Data.Name);
    EXPECT_EQ(b->Data.Pos.Lat, w->Data.Pos.Lat);
  }
}

// Rows as a user types them: the route list names them as typed, the import
// finds the stored points; a nameless row moves no project point; import,
// save, reopen and import again leave the project as it was.
TEST_F(ImportTest, RowsAsTypedThroughImportSaveReopenImport) {
  CurrentWaypoints->Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  // This name must stay with its own position: the nameless server row below becomes a separate
  // point, and the latitude check in the loop fails if that row takes over A00003.
  CurrentWaypoints->Add(Point(2, "A00003", "5600.000", "00600.000"));
  ServerWaypoint(Point(7, "HAVEN", "5230.000", "00430.000"));
  ServerWaypoint(Point(8, "Lighthouse", "5231.000", "00431.000"));
  ServerWaypoint(Point(9, "PAD ", "5232.000", "00432.000"));
  ServerWaypoint(Point(10, "001", "5233.000", "00433.000"));
  Exec("INSERT INTO waypoint (id_nr,name,lat,ns,lon,ew,comment,icon,chartdatum,picture) VALUES "
       "('30','','5800.000','N','01100.000','E','','0','-1','')");
  ServerRoute("R1", "2024-06-01", "10:00:00", "@HAVEN@Lighthouse@PAD @", 3);
  // The double quotes and the tab test a name that the data file cannot hold; it is expected back
  // with single quotes and a blank.
  ServerRoute("R2 \"NEW\"\tX", "2024-06-01", "11:00:00", "@001@HAVEN@", 2);
  FakeClock clock;
  FakeEventWait wait(&clock);
  const std::string file = dir_.file("trip.WQD");
  std::string first;
  // Round 0 imports into the prepared project. Each round ends by saving and reloading the stores,
  // so rounds 1 and 2 import into a project read back from its file.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      ScriptedPrompt prompts;  // nothing skipped
      prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
      MySQL_WP_RTEClick();
    }
    ExpectCleanedUp();
    // HAVEN and A00003 from the project, Lighthouse, "PAD " and 001 from the server, and the
    // nameless row make six; HAVEN is matched, not added.
    ASSERT_EQ(CurrentWaypoints->Count, 6);
    EXPECT_EQ(CurrentWaypoints->FindByName("A00003")->Data.Pos.Lat, "5600.000");
    ASSERT_EQ(CurrentRoutes->Count, 2);
    const TRouteRec* r1 = CurrentRoutes->FindByName("R1");
    ASSERT_NE(r1, nullptr);
    std::vector<std::string> names;
    for (int32_t n : PointsOf(r1)) names.push_back(CurrentWaypoints->FindByNumber(n)->Data.Name);
    // The route list says "Lighthouse" and "PAD " as typed, while the points are stored in
    // capitals and without the trailing blank. The import has to bridge that to find them.
    EXPECT_EQ(names, (std::vector<std::string>{"HAVEN", "LIGHTHOUSE", "PAD"}));
    // A name the data file's quoted item cannot hold is stored as it can.
    ASSERT_NE(CurrentRoutes->FindByName("R2 'NEW' X"), nullptr);
    const std::string text = CurrentWaypoints->SectionText() + CurrentRoutes->SectionText(true);
    if (round == 0) first = text;
    else EXPECT_EQ(text, first);
    ASSERT_TRUE(SaveDataFile(file, *CurrentWaypoints, *CurrentRoutes));
    CurrentWaypoints = std::make_unique<TWayPointClass>(true, file, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(true, file, 0);
  }
}

// The project's dump with names a latin1 and a utf8mb4 table hold apart
// (BAY, BAU, BÜY) and names utf8mb4 holds as one (ÅLAND, ALAND), in either
// charset: no statement refused; the route and waypoint windows find the
// dumped records identical; a point and a route uploaded from their windows
// and the dump, imported back into the same project, add and change nothing.
TEST_F(ImportTest, DumpWindowUploadsAndImportBackAddNothingInEitherCharset) {
  FakeClock clock;
  FakeEventWait wait(&clock);
  TWayPointClass& wp = *CurrentWaypoints;
  wp.Add(Point(1, "BAY", "5230.000", "00430.000"));
  wp.Add(Point(2, "BAU", "5231.000", "00431.000"));
  // Names are single-byte text here: \xC5 is Å and \xDC is Ü in Latin-1. A hex escape runs on over
  // following hex digits, so a letter from A to F right after it would become part of the escape.
  wp.Add(Point(3, "\xC5LAND", "6010.000", "01955.000"));
  wp.Add(Point(4, "ALAND", "5233.000", "00433.000"));
  wp.Add(Point(5, "B\xDCY", "5234.000", "00434.000"));
  TRouteClass& rt = *CurrentRoutes;
  rt.Add(Route(1, "01", Moment("10000001062024"), {2, 3, 4}));
  const std::string script = dir_.file("trip.sql");
  for (const char* charset : {"latin1", "utf8mb4"}) {
    SCOPED_TRACE(charset);
    // Changes the default for tables created later and leaves existing ones alone. The tables are
    // therefore dropped, and the exported script has to create them anew in this character set.
    Exec(std::string("ALTER DATABASE shipslog CHARACTER SET ") + charset);
    Exec("DROP TABLE IF EXISTS waypoint, route");
    wp.ExportSql(script, 0);
    rt.ExportSql(script, 0);
    RunScript(script);
    {
      ScriptedPrompt prompts;  // nothing to upload
      TWaypointForm point;
      // Point 4 is ALAND, whose name meets that of point 3, ÅLAND, in utf8mb4. The window must
      // find its own row and not the other point's.
      point.SetWaypoint(false, wp.FindByNumber(4), false, false, false, false);
      point.Timer1Timer();
      EXPECT_EQ(point.CompareState(), ServerIdentical);
      TRouteDetailsForm dumped;
      dumped.SetRoute(*rt.FindByNumber(1), false);
      dumped.Timer1Timer();
      EXPECT_EQ(dumped.CompareState(), 2);
      // Closing with an identical server record asks nothing, whereas the same call further down,
      // for a route not on the server, offers the upload.
      dumped.reject();
    }
    // A new point whose name meets BAY in utf8mb4 goes up under its server name.
    TWayPointRec* fresh = wp.Add(Point(6, "B\xC4Y", "5240.000", "00440.000"));
    {
      ScriptedPrompt prompts;
      TWaypointForm point;
      point.SetWaypoint(false, fresh, false, false, false, false);
      point.Timer1Timer();
      EXPECT_EQ(point.CompareState(), ServerNotFound);
      prompts.Expect(prompt::Answer::Yes, "WAYPOINT not on server \rDo you want to upload the current local data");
      point.StoreBitBtnClick();
    }
    // Uses points 1, 5, 4 and 6, names that are hard to tell apart in utf8mb4, so a wrong match on
    // the way back would change the route's point list.
    TRouteRec& added = *rt.Add(Route(2, "02", Moment("11000001062024"), {1, 5, 4, 6}));
    {
      ScriptedPrompt prompts;
      TRouteDetailsForm window;
      window.SetRoute(added, false);
      window.Timer1Timer();
      EXPECT_EQ(window.CompareState(), 0);
      prompts.Expect(prompt::Answer::Yes, "ROUTE not on server \rDo you want to upload the current local data");
      window.reject();
    }
    // Leaves admin_ connected; the next pass and the table rebuild after the loop still need it.
    MySqlDisconnect();
    RefreshRouteUseCounts();  // as the import leaves them
    const std::string before = wp.SectionText() + rt.SectionText(true);
    {
      ScriptedPrompt prompts;  // nothing skipped
      prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
      MySQL_WP_RTEClick();
    }
    EXPECT_EQ(wp.Count, 6);
    EXPECT_EQ(rt.Count, 2);
    EXPECT_EQ(wp.SectionText() + rt.SectionText(true), before);
    // The route goes first because it refers to point 6. With both removed, the next character set
    // starts from the same five points and one route.
    rt.Delete(2);
    wp.Delete(6);
  }
  // The database default stays in force after the test, so it is set to latin1 for tables made
  // later, and the two tables are rebuilt with it.
  Exec("ALTER DATABASE shipslog CHARACTER SET latin1");
  Exec("DROP TABLE IF EXISTS waypoint, route");
  TWayPointClass waypoints(false, "", 0);
  TRouteClass routes(false, "", 0);
  waypoints.WriteSqlHeader(dir_.file("tables.sql"));
  routes.AppendSqlCreate(dir_.file("tables.sql"));
  RunScript(dir_.file("tables.sql"));
}

// Points of any stored name and comment written to the server by the
// store's own statement come back whole, and a second import adds nothing.
TEST_F(ImportTest, ServerExportImportKeepsEveryRecord) {
  // A fixed seed gives the same generator sequence on every run, so a failing record can be
  // reproduced.
  std::mt19937 rng(59);
  std::vector<TWayPointRec> points = fixture::RandomStoredPoints(rng, 60);
  // The table holds names of up to 20 characters.
  points[0].Data.Name = "LONG NAME OF A HAVEN";
  for (const TWayPointRec& w : points) ServerWaypoint(w);
  FakeClock clock;
  FakeEventWait wait(&clock);
  // Round 0 adds the 60 points to an empty project; round 1 must match each of them again. The
  // route table is empty, so both rounds report that no route was found.
  for (int round = 0; round < 2; ++round) {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
    prompts.Expect(prompt::Answer::Ok, "Found no ROUTE on MySQL server");
    MySQL_WP_RTEClick();
    ASSERT_EQ(CurrentWaypoints->Count, 60) << round;
  }
  for (const TWayPointRec& w : points) {
    // Looked up by name, since the import may give a point another number than its server row had.
    const TWayPointRec* got = CurrentWaypoints->FindByName(w.Data.Name);
    ASSERT_NE(got, nullptr) << w.Data.Name;
    EXPECT_TRUE(SameWaypoint(got, &w)) << w.Data.Name << " / " << got->Data.Comment;
  }
}

// Every track row that is not imported is counted: rows that form no point,
// rows without a time of day, rows of a moment the table holds twice.
TEST_F(ImportTest, EveryTrackRowNotImportedIsCounted) {
  // Three rows of one moment: one is imported and the other two are counted as skipped.
  ServerFix("2024-06-01", "12:00:00");
  ServerFix("2024-06-01", "12:00:00");
  ServerFix("2024-06-01", "12:00:00");
  std::string values;
  // Five rows that must be refused: a wrong N/S letter, an empty E/W letter, and three times
  // outside a day. MySQL's TIME type holds hours beyond 24 and negative values, so the server
  // accepts these rows and the import has to reject them.
  for (const char* row : {"('2024-06-01', '12:10:00', '5230.000', 'X', '00430.000', 'E', '0', '0')",
                          "('2024-06-01', '12:20:00', '5230.000', 'N', '00430.000', '', '0', '0')",
                          "('2024-06-01', '25:00:00', '5230.000', 'N', '00430.000', 'E', '0', '0')",
                          "('2024-06-01', '-01:00:00', '5230.000', 'N', '00430.000', 'E', '0', '0')",
                          "('2024-06-01', '100:00:00', '5230.000', 'N', '00430.000', 'E', '0', '0')"})
    values += std::string(values.empty() ? "" : ",") + row;
  Exec("INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES " + values);
  ServerFix("2024-06-01", "13:00:00");
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
  // Two repeats of 12:00:00 plus the five bad rows make 7. The 12:00:00 and 13:00:00 fixes remain,
  // hence the count of 2 below.
  prompts.Expect(prompt::Answer::Ok, "7 server rows with errors skipped");
  MySQL_TRCKClick();
  ExpectCleanedUp();
  EXPECT_EQ(CurrentTrack->Count, 2);
}

// Covers the ways an import ends without data, in the order the import checks them: no project,
// which is reported before any question, then a No to the question, then no server selected, and
// last an empty table.
TEST_F(ImportTest, NoProjectNoServerAndEmptyTables) {
  {
    ScriptedPrompt prompts;
    ProjectOpen = false;
    prompts.Expect(prompt::Answer::Ok, "No project in use, start or create a project");
    MySQL_WP_RTEClick();
    ProjectOpen = true;
    prompts.Expect(prompt::Answer::No, kTrackQuestion);  // No ends it
    MySQL_TRCKClick();
    MySqlServerId = 0;
    prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
    prompts.Expect(prompt::Answer::Ok, "No MySQL-server login");
    MySQL_TRCKClick();
  }
  ExpectCleanedUp();
  // Selects the entry written by UseAccount again. The login now works, and the tables are still
  // empty from SetUp.
  MySqlServerId = 1;
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
  prompts.Expect(prompt::Answer::Ok, "Found no WAYPOINT on MySQL server");
  prompts.Expect(prompt::Answer::Ok, "Found no ROUTE on MySQL server");
  MySQL_WP_RTEClick();
  prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
  prompts.Expect(prompt::Answer::Ok, "Found no TRACKPOINT on MySQL server");
  MySQL_TRCKClick();
  ExpectCleanedUp();
}

// The project's own fix wins when the moment exists: 12:10 is passed over, 12:20 and 11:50 are
// added, giving 2 + 2 = 4. No box is expected, so such a row is not an error, unlike a moment that
// the server table holds twice.
TEST_F(ImportTest, TrackRowsOfExistingMomentsAreSkipped) {
  ASSERT_TRUE(CurrentTrack->Add(Fix(1, "120000", "01062024")));
  ASSERT_TRUE(CurrentTrack->Add(Fix(2, "121000", "01062024")));
  ServerFix("2024-06-01", "12:10:00");
  ServerFix("2024-06-01", "12:20:00");
  ServerFix("2024-06-01", "11:50:00");
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
  MySQL_TRCKClick();
  ExpectCleanedUp();
  ASSERT_EQ(CurrentTrack->Count, 4);
  // 11:50 was inserted last and still comes first, so the track is kept in order of time and not
  // of arrival.
  EXPECT_EQ(CurrentTrack->First->TimeText, "115000");
  EXPECT_EQ(CurrentTrack->Last->TimeText, "122000");
  EXPECT_EQ(CurrentTrack->MaxId(), 4);
}

// Rows that form no point: one box with the first of them and their count.
TEST_F(ImportTest, BadTrackRowsGiveOneBox) {
  std::string values;
  // The 1000 rows go up in one INSERT; the 'X' in place of N or S makes each of them unusable.
  for (int i = 0; i < 1000; ++i)
    values += std::string(i ? "," : "") + "('2024-06-01', '12:00:00', '5230.000', 'X', '00430.000', 'E', '0', '0')";
  Exec("INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES " + values);
  ServerFix("2024-06-01", "13:00:00");
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
  // Just the start of the box's text is given here; the count that follows in the same box is
  // checked separately below.
  prompts.Expect(prompt::Answer::Ok, "Server data ERROR:\rrecord=1\r");
  MySQL_TRCKClick();
  ExpectCleanedUp();
  EXPECT_EQ(CurrentTrack->Count, 1);
  const std::vector<std::string> texts = prompts.MessageTexts();
  // The opening question and one box, however many rows are bad.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("\r\r1000 server rows with errors skipped"), std::string::npos) << texts[1];
}

// While the import waits: a second start does nothing, the MySQL commands
// are off, and a project closed meanwhile ends the import.
TEST_F(ImportTest, WaitsAreGuardedAndRecheckTheProject) {
  CurrentWaypoints->Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  ServerWaypoint(Point(7, "HAVEN", "5231.000", "00431.000"));
  std::vector<bool> enabled;
  // Records each switch of the commands, so that both the order and the number of calls can be
  // checked.
  EnableMySqlCommands = [&](bool on) { enabled.push_back(on); };
  FakeEventWait wait;
  ScriptedPrompt prompts;
  // Runs during every wait of the import and tries to start both imports again. They must return
  // at once, without a question or a switch of the commands.
  wait.onStep = [&] {
    MySQL_WP_RTEClick();  // asks nothing
    MySQL_TRCKClick();
    // In the second wait the project is closed and its waypoint store destroyed, so the import
    // must look at the project again before it touches the store.
    if (wait.delays.size() == 2) {
      ProjectOpen = false;
      CurrentWaypoints.reset();
    }
  };
  prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
  MySQL_WP_RTEClick();
  // The handler refers to a local variable of this test and must not outlive it.
  EnableMySqlCommands = nullptr;
  // Off once and on once, even though the import was broken off. It stopped after the second wait
  // instead of going through all four.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(wait.delays.size(), 2u);
  ExpectCleanedUp();
}

// Route rows whose day or time does not read (a zero date, a DATETIME day,
// a TIME(3) time) are skipped and counted, not given the import's clock
// time: a second import adds nothing.
TEST_F(ImportTest, RouteRowsWithoutADayAreSkippedAndCounted) {
  TWayPointClass& wp = *CurrentWaypoints;
  wp.Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  wp.Add(Point(2, "KANAAL", "5310.500", "00445.250"));
  ServerWaypoint(Point(7, "HAVEN", "5230.000", "00430.000"));
  ServerRoute("GOOD", "2024-06-01", "10:00:00", "@HAVEN@KANAAL@", 2);
  ServerRoute("ZERO", "0000-00-00", "11:00:00", "@KANAAL@HAVEN@", 2);
  // The cases build on each other, as an altered table stays altered. First just ZERO is
  // unreadable and GOOD is imported; after each ALTER neither row reads, so 2 are skipped while
  // GOOD remains in the project from the first case.
  struct Case {
    const char* what;
    const char* alter;
    const char* summary;
  } cases[] = {
      {"zero date", nullptr, "ROUTE rows skipped: 1"},
      {"DATETIME day", "ALTER TABLE route MODIFY routeday DATETIME NOT NULL", "ROUTE rows skipped: 2"},
      {"TIME(3) time", "ALTER TABLE route MODIFY routeday DATE NOT NULL, MODIFY routetime TIME(3) NOT NULL",
       "ROUTE rows skipped: 2"},
  };
  FakeClock clock;
  FakeEventWait wait(&clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.alter) Exec(c.alter);
    for (int round = 0; round < 2; ++round) {
      // Moves the clock 90 s between imports. A route stamped with the import's time would then
      // get a new moment in each round and show up as an extra route.
      clock.AdvanceMs(90000);
      ScriptedPrompt prompts;
      prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
      prompts.Expect(prompt::Answer::Ok, c.summary);
      MySQL_WP_RTEClick();
      ExpectCleanedUp();
      ASSERT_EQ(CurrentRoutes->Count, 1) << round;
      EXPECT_NE(CurrentRoutes->FindByName("GOOD"), nullptr);
    }
  }
}

// An account that may read waypoint only, and write track but not read it.
TEST_F(ImportTest, LimitedAccount) {
  // This test needs a second server account with restricted rights, named in the environment;
  // without it the test is skipped, not failed.
  const char* limited = std::getenv("ZORVANT_TEST_MYSQL_LIMITED_USER");
  if (limited == nullptr) GTEST_SKIP() << "no limited test account";
  UseAccount(limited);
  TWayPointClass& wp = *CurrentWaypoints;
  wp.Add(Point(1, "HAVEN", "5230.000", "00430.000"));
  wp.Add(Point(2, "KANAAL", "5310.500", "00445.250"));
  CurrentRoutes->Add(Route(1, "R1", Moment("10000001062024"), {1, 2}));
  RefreshRouteUseCounts();
  ServerWaypoint(Point(5, "KANAAL", "5311.000", "00445.250"));  // moved
  // Differs from the project's R1 on purpose: if the route table were read after all, R1 would
  // shrink from two points to one and the check below would show it.
  ServerRoute("R1", "2024-06-01", "10:00:00", "@KANAAL@", 1);
  ServerFix("2024-06-01", "12:10:00");
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Yes, kWaypointQuestion);
  prompts.Expect(prompt::Answer::Ok, "1 waypoint moved to the server's position: KANAAL");
  MySQL_WP_RTEClick();
  ExpectCleanedUp();
  EXPECT_EQ(wp.FindByName("KANAAL")->Data.Pos.Lat, "5311.000");
  EXPECT_EQ(PointsOf(CurrentRoutes->FindByNumber(1)), (std::vector<int32_t>{1, 2}));  // routes left out
  EXPECT_EQ(wp.FindByName("KANAAL")->RouteUseCount, 1);
  // Two waits instead of four: the import ends after the waypoints when it may not read the
  // routes.
  EXPECT_EQ(wait.delays.size(), 2u);

  prompts.Expect(prompt::Answer::Yes, kTrackQuestion);
  // The account may write track rows but not read them, so the server's refusal reaches the user
  // and the project's track stays empty.
  prompts.Expect(prompt::Answer::Ok, "denied");
  MySQL_TRCKClick();
  ExpectCleanedUp();
  EXPECT_EQ(CurrentTrack->Count, 0);
}

}  // namespace
