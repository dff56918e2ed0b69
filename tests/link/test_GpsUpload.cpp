// The order of an upload to the GPS, against a recording port.
#include "link/GpsUpload.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Bitlib.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"

namespace {

class RecordingPort final : public LinePort {
 public:
  bool active = true;
  std::string wire;
  int sends = 0;
  int failAt = -1;      // the write (0-based) that fails, and every later one
  int closeAfter = -1;  // the port goes after this many writes
  bool Active() const override { return active; }
  bool SendString(const std::string& bytes) override {
    if (failAt >= 0 && sends >= failAt) return false;
    wire += bytes;
    ++sends;
    if (sends == closeAfter) active = false;
    return true;
  }
  std::string LastError() const override { return active ? "no room" : ""; }
};

// The test data of an upload: waypoints "W1".."Wn" (all marked unless
// told), five routes of which the 2nd, 3rd and 5th are marked.
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestMode = 0;
    gps.Com.DeviceType = 1;
    gps.Com.uploadMaxWP = 500;
    gps.Com.uploadMaxRoute = 20;
  }
  void AddPoints(int n, bool marked = true) {
    for (int i = 1; i <= n; ++i) {
      TWayPointRec w;
      w.Number = i;
      w.Data.Name = "W" + std::to_string(i);
      w.Data.Pos = {"52" + std::to_string(10 + i % 40) + ".125", 'N', "00405.500", 'E'};
      w.Data.Icon = '2';
      w.Data.Comment = "POINT " + std::to_string(i);
      w.Upload = marked;
      points.Add(w);
    }
  }
  TRouteRec* AddRoute(int32_t number, const std::vector<int32_t>& wps, bool marked) {
    TRouteRec r;
    r.Number = number;
    r.Name = RouteNumberName(number);
    r.Upload = marked;
    r.When = 41000 + number;
    r.Points = std::make_unique<TIntList>();
    int32_t k = 0;
    for (int32_t w : wps) r.Points->Add(++k, w);
    return routes.Add(r);
  }
  void FiveRoutes() {
    AddRoute(1, {1, 2}, false);
    AddRoute(2, {2, 3}, true);
    AddRoute(3, {1, 3}, true);
    AddRoute(4, {3, 1}, false);
    AddRoute(5, {3, 2, 1}, true);
  }
  UploadResult Run() { return RunGpsUpload(port, gps, &points, &routes, hooks); }

  FakeEventWait wait;
  ScriptedPrompt prompt;
  RecordingPort port;
  ConnectRec gps;
  UploadHooks hooks;
  TWayPointClass points{false, "", 0};
  TRouteClass routes{false, "", 0};
};

TEST_F(UploadTest, QL880WireAndIndexes) {
  AddPoints(3);
  FiveRoutes();
  std::vector<std::pair<std::string, int32_t>> steps;
  int resets = 0;
  hooks.ShowStep = [&](const std::string& m, int32_t p) { steps.emplace_back(m, p); };
  hooks.ResetProgress = [&] { ++resets; };
  prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn");
  const UploadResult r = Run();
  EXPECT_EQ(r.WaypointsSent, 3);
  EXPECT_EQ(r.RoutesSent, 3);
  std::vector<int32_t> indexes;
  for (TRouteRec* p = routes.Oldest; p; p = p->Newer) indexes.push_back(p->UploadIndex);
  EXPECT_EQ(indexes, (std::vector<int32_t>{-1, 0, 1, -1, 2}));
  ExpectTextAsReference(port.wire, "upload_ql880.txt");
  EXPECT_EQ(resets, 1);
  const std::vector<std::pair<std::string, int32_t>> want = {{"waypoint: W1", 33},   {"waypoint: W2", 66},
                                                             {"waypoint: W3", 100},  {"route: W2 - W3", 33},
                                                             {"route: W1 - W3", 66}, {"route: W3 - W1", 100}};
  EXPECT_EQ(steps, want);
}

TEST_F(UploadTest, LimitsCutSilently) {
  AddPoints(600);
  prompt.Answer(prompt::Answer::Yes);
  const UploadResult r = Run();  // no routes: nothing but the question
  EXPECT_EQ(r.WaypointsSent, 500);
  // The oldest 500: the last WPL names W500.
  EXPECT_NE(port.wire.find(",W500  "), std::string::npos);
  EXPECT_EQ(port.wire.find(",W501  "), std::string::npos);
  EXPECT_EQ(prompt.Records().size(), 1u);
}

TEST_F(UploadTest, RouteLimitAndUnmarkedWaypoint) {
  AddPoints(3);
  points.FindByNumber(3)->Upload = false;
  for (int i = 1; i <= 25; ++i) AddRoute(i, i == 2 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1, 2}, true);
  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Yes, "can not upload route since not all its WAYPOINTS are marked for upload");
  const UploadResult r = Run();
  EXPECT_EQ(r.RoutesTaken, 20);
  EXPECT_EQ(r.RoutesSent, 19);
  EXPECT_EQ(prompt.Records().back().buttons, unsigned(prompt::Yes));
}

TEST_F(UploadTest, QuestionByDeviceAndNoKeepsTheWakeUp) {
  AddPoints(2);
  struct Case {
    int32_t type, protocol;
    const char* question;
    int sends;
  } cases[] = {{4, 0, "Routes will be renumbered", 2},
               {7, 0, "Routes will be renumbered", 2},
               {3, 0, "Routes will be renumbered", 2},
               {3, 1, "Make sure your device is set to Garmin Protocol", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    port.wire.clear();
    port.sends = 0;
    gps.Com.DeviceType = c.type;
    gps.Com.Garmin.GRMprotocol = c.protocol;
    prompt.Expect(prompt::Answer::No, c.question);
    const UploadResult r = Run();
    EXPECT_TRUE(r.Asked);
    EXPECT_EQ(r.WaypointsSent, 0);
    EXPECT_EQ(port.sends, c.sends);  // LF and the space line, or three packets
  }
  EXPECT_EQ(UploadQuestionText(gps.Com).find("Start uploading all marked data ?\r\r"), 0u);
}

TEST_F(UploadTest, NothingMarked) {
  AddPoints(2, false);
  FiveRoutes();
  prompt.Expect(prompt::Answer::Ok, "no Waypoints marked for upload");
  const UploadResult r = Run();
  EXPECT_FALSE(r.Asked);
  EXPECT_EQ(port.wire, "\n \r\n");
  EXPECT_EQ(routes.Oldest->UploadIndex, 0);  // indexes untouched
}

TEST_F(UploadTest, GarminPackets) {
  AddPoints(3);
  FiveRoutes();
  gps.Com.DeviceType = 3;
  gps.Com.Garmin.GRMprotocol = 1;
  gps.Com.Garmin.WaypointFormat = 2;
  prompt.Answer(prompt::Answer::Yes);
  const UploadResult r = Run();
  EXPECT_EQ(r.WaypointsSent, 3);
  EXPECT_EQ(r.RoutesSent, 3);
  ExpectTextAsReference(port.wire, "upload_garmin.bin");
}

TEST_F(UploadTest, SentNamesBecomeUpperCase) {
  AddPoints(1);
  points.Rename(points.Oldest, "haven");
  points.Modified = false;
  prompt.Answer(prompt::Answer::Yes);
  Run();
  EXPECT_EQ(points.Oldest->Data.Name, "HAVEN");
  EXPECT_EQ(points.FindByName("HAVEN"), points.Oldest);
  EXPECT_EQ(points.FindByName("haven"), nullptr);
  EXPECT_FALSE(points.Modified);
}

// A longer name goes out in the 6 characters every file door writes it in
// ("BUOY10", never "BUOY 1"), in the WPL and in the RTE.
TEST_F(UploadTest, LongNamesKeepTheirNumberWhole) {
  AddPoints(2);
  points.Rename(points.FindByNumber(1), "BUOY 10");
  points.Rename(points.FindByNumber(2), "HARBOUR WEST");
  AddRoute(1, {1, 2}, true);
  prompt.Answer(prompt::Answer::Yes);
  Run();
  EXPECT_NE(port.wire.find(",BUOY102POINT 1"), std::string::npos) << port.wire;
  EXPECT_NE(port.wire.find(",HARBOU2POINT 2"), std::string::npos) << port.wire;
  EXPECT_NE(port.wire.find(",BUOY10,HARBOU"), std::string::npos) << port.wire;
  EXPECT_EQ(port.wire.find("BUOY 1"), std::string::npos) << port.wire;
}

TEST_F(UploadTest, LostPortStopsTheUpload) {
  AddPoints(4);
  FiveRoutes();
  int sent = 0;
  hooks.ShowStep = [&](const std::string&, int32_t) { ++sent; };
  hooks.PortLost = [&] { return sent >= 2; };
  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Ok, "Serial communication error,\rcheck the connection with the GPS");
  const UploadResult r = Run();
  EXPECT_TRUE(r.Lost);
  EXPECT_EQ(r.WaypointsSent, 2);
  EXPECT_EQ(r.RoutesTaken, 0);
  EXPECT_EQ(port.wire.find(",W3    "), std::string::npos);
}

// A write that fails, or a port that goes while a line or packet waits,
// stops the upload there with the point and the cause; nothing after it is
// tried. Writes: NMEA a wake-up and every sentence as LF + line, a QL880
// route four sentences; Garmin three wake-up packets, then one a waypoint.
TEST_F(UploadTest, AFailedWriteStopsItWithThePointAndTheCause) {
  struct Case {
    const char* name;
    bool garmin;
    int failAt, closeAfter;
    bool asked;
    int32_t waypoints, routes;
    std::string at, cause, unsure;
  } cases[] = {
      {"the wake-up", false, 0, -1, false, 0, 0, "at the wake-up", "no room"},
      {"the line of waypoint 3", false, 7, -1, true, 2, 0, "at waypoint 3 of 4 (W3)", "no room"},
      {"gone in route 2's wait", false, -1, 19, true, 4, 1, "at route 2 of 3 (W1 - W3)", "the port is closed"},
      {"gone after waypoint 2's line", false, -1, 6, true, 1, 0, "at waypoint 2 of 4 (W2)",
       "the port is closed after the line was sent: it may have arrived", "waypoint 2"},
      {"gone after a line of route 2", false, -1, 20, true, 4, 1, "at route 2 of 3 (W1 - W3)",
       "the port is closed after the line was sent: it may have arrived", "route 2"},
      {"Garmin waypoint 2", true, 4, -1, true, 1, 0, "at waypoint 2 of 4 (W2)", "no room"},
      {"Garmin end of the waypoints", true, -1, 8, true, 4, 0, "at the end of the waypoints", "the port is closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    points.Clear();
    routes.Clear();
    AddPoints(4);
    FiveRoutes();
    port = RecordingPort();
    port.failAt = c.failAt;
    port.closeAfter = c.closeAfter;
    gps.Com.DeviceType = c.garmin ? 3 : 1;
    gps.Com.Garmin.GRMprotocol = c.garmin ? 1 : 0;
    ScriptedPrompt script;
    if (c.asked) script.Answer(prompt::Answer::Yes);
    const std::string text = "Serial communication error,\rcheck the connection with the GPS\rThe upload stopped " +
                             c.at + ": " + c.cause + "\r" + std::to_string(c.waypoints) + " waypoint" +
                             (c.waypoints == 1 ? "" : "s") + " and " + std::to_string(c.routes) + " route" +
                             (c.routes == 1 ? "" : "s") + " were sent" +
                             (c.unsure.empty() ? "." : ", and " + c.unsure + " may have arrived too.");
    script.Expect(prompt::Answer::Ok, text);
    const UploadResult r = Run();
    EXPECT_TRUE(r.Lost);
    EXPECT_EQ(r.Asked, c.asked);
    EXPECT_EQ(r.WaypointsSent, c.waypoints);
    EXPECT_EQ(r.RoutesSent, c.routes);
    EXPECT_EQ(GpsUploadStopText(r), text);
    EXPECT_EQ(script.Pending(), 0u);
    const int writes = port.sends;
    EXPECT_EQ(writes, c.failAt >= 0 ? c.failAt : c.closeAfter);
  }
}

// Cancel stops after the waypoint or route being sent and says what went; a
// Garmin transfer still gets its end.
TEST_F(UploadTest, CancelStopsAfterThePointBeingSent) {
  struct Case {
    bool garmin;
    int stepsBeforeCancel;
    int32_t waypoints, routes;
  } cases[] = {{false, 2, 2, 0}, {false, 5, 4, 1}, {true, 2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.garmin) + " " + std::to_string(c.stepsBeforeCancel));
    points.Clear();
    routes.Clear();
    AddPoints(4);
    FiveRoutes();
    port = RecordingPort();
    gps.Com.DeviceType = c.garmin ? 3 : 1;
    gps.Com.Garmin.GRMprotocol = c.garmin ? 1 : 0;
    int steps = 0;
    hooks.ShowStep = [&](const std::string&, int32_t) { ++steps; };
    hooks.Cancelled = [&] { return steps >= c.stepsBeforeCancel; };
    ScriptedPrompt script;
    script.Answer(prompt::Answer::Yes)
        .Expect(prompt::Answer::Ok, "Upload cancelled: " + std::to_string(c.waypoints) + " of 4 waypoints and " +
                                        std::to_string(c.routes) + " of 3 routes sent");
    const UploadResult r = Run();
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(r.Lost);
    EXPECT_EQ(r.WaypointsSent, c.waypoints);
    EXPECT_EQ(r.RoutesSent, c.routes);
    EXPECT_EQ(steps, c.stepsBeforeCancel);
    EXPECT_EQ(script.Pending(), 0u);
    const std::string end = HexToBytes(FrameGarminHex("0C020700"));
    if (c.garmin) {
      EXPECT_EQ(port.wire.substr(port.wire.size() - end.size()), end);
    }
  }
}

TEST(UploadProgress, StaysInTheBar) {
  EXPECT_EQ(UploadProgress(1, 3), 33);
  EXPECT_EQ(UploadProgress(3, 3), 100);
  EXPECT_EQ(UploadProgress(9, 3), 100);
  EXPECT_EQ(UploadProgress(1, 0), 0);
}

}  // namespace
