// The order of an upload to the GPS, against a recording port.
#include "link/GpsUpload.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Bitlib.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Garmin.h"
#include "link/Interpreter.h"
#include "link/ReceiveLoop.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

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
    // The upload replaces the GPS's points and routes of these names: Enter
    // sends nothing.
    prompt.Enter(c.question);
    const UploadResult r = Run();
    EXPECT_TRUE(r.Asked);
    EXPECT_TRUE(prompt.Records().back().buttons & prompt::Destructive);
    EXPECT_EQ(r.WaypointsSent, 0);
    EXPECT_EQ(port.sends, c.sends);  // LF and the space line, or three packets
  }
  EXPECT_EQ(UploadQuestionText(gps.Com).find("Start uploading all marked data ?\r\r"), 0u);
}

TEST_F(UploadTest, NothingMarked) {
  AddPoints(2, false);
  FiveRoutes();
  routes.Oldest->UploadIndex = 7;  // as an earlier upload left it
  prompt.Expect(prompt::Answer::Ok, "no Waypoints marked for upload");
  const UploadResult r = Run();
  EXPECT_FALSE(r.Asked);
  EXPECT_EQ(port.wire, "\n \r\n");
  EXPECT_EQ(routes.Oldest->UploadIndex, 7);  // indexes untouched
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
      {"the wake-up", false, 0, -1, false, 0, 0, "at the wake-up", "no room", ""},
      {"the line of waypoint 3", false, 7, -1, true, 2, 0, "at waypoint 3 of 4 (W3)", "no room", ""},
      {"gone in route 2's wait", false, -1, 19, true, 4, 1, "at route 2 of 3 (W1 - W3)", "the port is closed", ""},
      {"gone after waypoint 2's line", false, -1, 6, true, 1, 0, "at waypoint 2 of 4 (W2)",
       "the port is closed after the line was sent: it may have arrived", "waypoint 2"},
      {"gone after a line of route 2", false, -1, 20, true, 4, 1, "at route 2 of 3 (W1 - W3)",
       "the port is closed after the line was sent: it may have arrived", "route 2"},
      {"Garmin waypoint 2", true, 4, -1, true, 1, 0, "at waypoint 2 of 4 (W2)", "no room", ""},
      {"Garmin end of the waypoints", true, -1, 8, true, 4, 0, "at the end of the waypoints", "the port is closed", ""},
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

// What one upload put on the wire, read back: the waypoints in the order
// sent (name as the device holds it, latitude) and each route's names by its
// route number. NMEA: WPL and RTE sentences; Garmin: waypoint (23) and route
// waypoint (1E) packets, the route header (1D) opening the next route.
struct WireUpload {
  std::vector<std::pair<std::string, std::string>> Points;
  std::map<int32_t, std::vector<std::string>> Routes;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  const size_t end = line.find('*');
  std::string body = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  for (size_t start = 0;;) {
    const size_t comma = body.find(',', start);
    out.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The sentences of an NMEA upload.
std::vector<std::string> WireSentences(const std::string& wire) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < wire.size();) {
    size_t end = wire.find_first_of("\r\n", at);
    if (end == std::string::npos) end = wire.size();
    if (wire[at] == '$') lines.push_back(wire.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A QL880 holds names of 6 characters; the other devices take them whole.
WireUpload ReadNmeaWire(const std::string& wire, int32_t deviceType) {
  WireUpload out;
  const auto held = [&](const std::string& name) { return deviceType == 1 ? name.substr(0, 6) : name; };
  for (const std::string& line : WireSentences(wire)) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "CCWPL") {
      out.Points.emplace_back(held(f[5]), f[1]);
    } else if (f[0] == "CCRTE") {
      std::vector<std::string>& names = out.Routes[std::stoi(f[4])];
      for (size_t i = 5; i < f.size(); ++i)
        if (f[i] != "------") names.push_back(held(f[i]));
    }
  }
  return out;
}

WireUpload ReadGarminWire(const std::string& wire) {
  WireUpload out;
  int32_t route = -1;
  for (size_t at = 0; at + 1 < wire.size();) {
    // DLE, then the packet with every DLE doubled, then DLE ETX.
    std::string packet;
    size_t i = at + 1;
    for (; i + 1 < wire.size() && !(wire[i] == '\x10' && wire[i + 1] == '\x03'); ++i) {
      packet += wire[i];
      if (wire[i] == '\x10') ++i;
    }
    at = i + 2;
    const std::string hex = BytesToHex(packet.substr(0, packet.size() - 1));  // without the checksum
    const std::string id = hex.substr(0, 2);
    if (id == "1D") out.Routes[++route];
    if (id != "23" && id != "1E") continue;
    const std::string text = GarminDecodeWaypoint(hex);
    const std::string lat = ItemAt(2, text, '@');
    std::string name = text.substr(0, text.find('@'));
    // A D108 name runs to its NUL, whatever its length.
    const std::string data = packet.substr(2);
    if (data.size() > 48 && data.compare(14, 4, std::string(4, '\0')) != 0) name = data.substr(48, data.find('\0', 48) - 48);
    if (id == "23") out.Points.emplace_back(name, lat);
    else out.Routes[route].push_back(name);
  }
  return out;
}

// The sentences a GPS sends back of what it holds: those it was sent, with
// its own talker; a Garmin its names plain, five to an RTE sentence and a
// sentence more, as the program sends them.
std::vector<std::string> GpsSendsBack(const std::string& wire, const WireUpload& held, bool garmin) {
  std::vector<std::string> lines;
  if (!garmin) {
    for (const std::string& line : WireSentences(wire))
      if (line.rfind("$CCWPL", 0) == 0 || line.rfind("$CCRTE", 0) == 0)
        lines.push_back(NmeaSentence("GP" + line.substr(3, line.find('*') - 3)));
    return lines;
  }
  for (const auto& [name, lat] : held.Points) lines.push_back(NmeaSentence("GPWPL," + lat + ",N,01130.000,E," + name));
  for (const auto& [number, names] : held.Routes) {
    const size_t total = names.size() / 5 + 1;
    for (size_t s = 0; s < total; ++s) {
      std::string body =
          "GPRTE," + std::to_string(total) + "," + std::to_string(s + 1) + ",c," + std::to_string(number);
      for (size_t k = s * 5; k < names.size() && k < s * 5 + 5; ++k) body += "," + names[k];
      lines.push_back(NmeaSentence(body));
    }
  }
  return lines;
}

// What the GPS sends back of an NMEA upload when the user edited its route
// gpsId there: that route as onGps, in the device's own sentences.
std::vector<std::string> GpsSendsBackEdited(const std::string& wire, int32_t deviceType, const std::string& gpsId,
                                            const TRouteRec& onGps) {
  std::vector<std::string> back;
  for (const std::string& line : GpsSendsBack(wire, ReadNmeaWire(wire, deviceType), false))
    if (!(line.rfind("$GPRTE", 0) == 0 && Fields(line)[4] == gpsId)) back.push_back(line);
  const int32_t total = RouteSentenceCount(deviceType, onGps);
  for (int32_t s = 1; s <= total; ++s) {
    const std::string line = RouteSentence(deviceType, total, s, onGps, CurrentWaypoints.get());
    back.push_back(NmeaSentence("GP" + line.substr(3, line.find('*') - 3)));
  }
  return back;
}

// A route limit above 100: a QL880 takes the routes its two-digit numbers
// name, each sentence of its fixed length, and the receive reads every one
// back; another device takes them all.
TEST_F(UploadTest, EveryRouteSentenceSentIsReadBack) {
  for (const int32_t type : {1, 5}) {
    SCOPED_TRACE(type);
    points.Clear();
    routes.Clear();
    AddPoints(3);
    for (int i = 1; i <= 120; ++i) AddRoute(i, {1 + i % 3, 1 + (i + 1) % 3}, true);
    gps.Com.DeviceType = type;
    gps.Com.uploadMaxRoute = 150;
    GpsConnection = gps;
    port = RecordingPort();
    prompt.Answer(prompt::Answer::Yes);
    const UploadResult r = Run();
    EXPECT_EQ(r.RoutesSent, type == 1 ? 100 : 120);
    ReceiveLoop loop;
    int32_t sentences = 0;
    for (const std::string& line : WireSentences(port.wire)) {
      const std::string back = NmeaSentence("GP" + line.substr(3, line.find('*') - 3));
      int32_t cs = 0;
      EXPECT_EQ(ClassifySentence(back, type, cs), line.rfind("$CCRTE", 0) == 0 ? skRTE : skWPL) << back;
      sentences += line.rfind("$CCRTE", 0) == 0 ? 1 : 0;
      loop.HandleLine(0, 1, back);
    }
    EXPECT_EQ(sentences, type == 1 ? 400 : 120);
    loop.BuildRoutes();
    EXPECT_EQ(loop.Routes.size(), static_cast<size_t>(r.RoutesSent));
  }
  ResetConnections();
}

// The devices an upload speaks to: the QL880, a Garmin over its own
// protocol (D100 and D108 names) and over NMEA, and the generic layouts.
struct UploadDevice {
  int32_t Type;
  bool Garmin;
  int32_t WaypointFormat;
  const char* Text;
};
constexpr UploadDevice kUploadDevices[] = {{1, false, 1, "QL880"},    {3, true, 1, "Garmin D100"},
                                           {2, false, 1, "Furuno"},   {3, false, 1, "Garmin NMEA"},
                                           {4, false, 1, "Magellan"}, {5, false, 1, "NMEA"},
                                           {3, true, 2, "Garmin D108"}};

// Over many stores of long names that meet when cut to 6 ("BUOY 10" and
// "BUOY 11", "HARBOUR WEST" and "HARBOUR EAST", a short name equal to
// another's cut), of names of one character and of names twice, with routes
// of 0 to 25 points, uploaded to every device: (a) no two points sent carry
// one name on the wire, a name no older point bears goes as it is where it
// fits, a whole-name device's repeated name with "-" and a number; (b) every name of a route is the name its point was sent under;
// (c) what the GPS then sends back is received without a message, every
// route sent as far as the GPS holds it (a QL880 its first 20 points, the
// receive at most MaxRoutePoints); merged into the same project it changes
// nothing: whatever the project's routes are named ("01".., "1..", the
// upload's own "00".., numbers with gaps, names), no point is added or
// moved, every route keeps its name, number and points, none is added and
// neither store is marked modified.
TEST_F(UploadTest, EveryPointSentCarriesANameOfItsOwn) {
  const char* const kNames[] = {"BUOY 10",    "BUOY 11",      "BUOY 1",       "BUOY10",
                                "BUOY 100",   "HARBOUR WEST", "HARBOUR EAST", "HARBOU",
                                "N.O.ROCK 2", "N.O.ROCK 12",  "MARK 5A",      "MARK 5B",
                                "LIGHTHOUSE", "LIGHTHOUSE 2", "XY",           "WEST CARDINAL 3",
                                "001",        "\xD6-HAFEN",   "\xD6-HAFEN OST", "\xD6-HAFEN WEST"};
  const char* const kShortNames[] = {"A", "Z", "7", "Q2"};
  // Half of the routes are of a length where the sentences turn: none, one,
  // the multiples of 5 and their neighbours, the QL880's 20.
  const int32_t kEdgeLengths[] = {0, 1, 4, 5, 6, 10, 15, 20, 21, 25};
  std::mt19937 rng(8201);
  ScriptedPrompt any;
  any.AllowAnyMessage(true);
  for (int round = 0; round < 280; ++round) {
    const UploadDevice& device = kUploadDevices[round % std::size(kUploadDevices)];
    const bool garmin = device.Garmin;
    // How the project names its routes, by turns for each device.
    enum Naming { UploadNumbers, LeadingZero, Plain, WithGaps, Named };
    const char* const kNamingTexts[] = {"upload numbers", "01..", "1..", "numbers with gaps", "named"};
    const Naming naming = static_cast<Naming>(round / std::size(kUploadDevices) % 5);
    SCOPED_TRACE(std::to_string(round) + " " + device.Text + ", routes " + kNamingTexts[naming]);
    gps.Com.DeviceType = device.Type;
    gps.Com.Garmin.GRMprotocol = garmin ? 1 : 0;
    gps.Com.Garmin.WaypointFormat = device.WaypointFormat;
    GpsConnection = gps;
    MaxRoutePoints = device.Type == 1 ? 20 : 20 + static_cast<int32_t>(rng() % 11);
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    const int32_t n = 2 + static_cast<int32_t>(rng() % 12);
    // Names are cut to 6 for the QL880 and a D100 waypoint; the other
    // devices take names whole.
    const bool cut = device.Type == 1 || (garmin && device.WaypointFormat == 1);
    std::set<std::string> used;
    for (int32_t k = 1; k <= n; ++k) {
      std::string name;
      do {
        const size_t pick = rng() % (std::size(kNames) + std::size(kShortNames));
        name = pick < std::size(kNames) ? kNames[pick] : kShortNames[pick - std::size(kNames)];
        if (rng() % 3 == 0) name += std::to_string(rng() % 12);
      } while (!used.insert(name).second && round % 5 != 0);  // names twice too, now and then
      TWayPointRec w =
          fixture::Point(k, name, "57" + std::to_string(10 + k) + "." + std::to_string(100 + rng() % 900), "01130.000");
      w.Upload = rng() % 6 != 0;
      CurrentWaypoints->Add(w);
    }
    for (int32_t r = 1, index = 0, count = 2 + static_cast<int32_t>(rng() % 3); r <= count; ++r) {
      std::vector<int32_t> over;
      const int32_t len =
          rng() % 2 == 0 ? kEdgeLengths[rng() % std::size(kEdgeLengths)] : static_cast<int32_t>(rng() % 26);
      for (int32_t k = 0; k < len; ++k) over.push_back(1 + static_cast<int32_t>(rng() % n));
      const bool marked = rng() % 4 != 0;
      const int32_t number = naming == WithGaps ? 3 * r - 1 : r;
      std::string name = naming == Named ? "R" + std::to_string(r) : RouteNumberName(number);
      if (naming == Plain) name = std::to_string(number);
      if (naming == UploadNumbers) name = marked ? RouteNumberName(index++) : "R" + std::to_string(r);
      TRouteRec route = fixture::Route(number, name, fixture::Moment("120000150323"), over);
      route.Upload = marked;
      CurrentRoutes->Add(route);
    }
    port = RecordingPort();
    RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
    // Both stores whole, as the data file holds them (the use counts as the
    // receive recounts them).
    CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
    const std::string pointsBefore = CurrentWaypoints->SectionText();
    const std::string routesBefore = CurrentRoutes->SectionText(true);
    CurrentWaypoints->Modified = false;
    CurrentRoutes->Modified = false;
    WireUpload wire = garmin ? ReadGarminWire(port.wire) : ReadNmeaWire(port.wire, device.Type);
    if (garmin) {
      // Garmin routes carry no number: the k-th sent is the k-th marked
      // route whose points are all marked.
      std::map<int32_t, std::vector<std::string>> byIndex;
      int32_t k = 0;
      for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer)
        if (r->UploadIndex >= 0 && AllPointsUploadMarked(r, CurrentWaypoints.get()) && wire.Routes.count(k))
          byIndex[r->UploadIndex] = wire.Routes[k++];
      wire.Routes = byIndex;
    }

    // (a) The names of the points sent, oldest marked first.
    std::vector<const TWayPointRec*> sent;
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer)
      if (w->Upload) sent.push_back(w);
    ASSERT_EQ(wire.Points.size(), sent.size());
    std::map<std::string, int32_t> pointOf;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(wire.Points[i].second, sent[i]->Data.Pos.Lat);
      EXPECT_TRUE(pointOf.emplace(wire.Points[i].first, sent[i]->Number).second)
          << "\"" << wire.Points[i].first << "\" is sent for " << pointOf[wire.Points[i].first] << " and "
          << sent[i]->Number << " (" << sent[i]->Data.Name << ")";
      // A name that fits and that no older point bears goes as it is.
      bool older = false;
      for (size_t j = 0; j < i; ++j) older = older || sent[j]->Data.Name == sent[i]->Data.Name;
      std::string held = wire.Points[i].first;
      while (!held.empty() && held.back() == ' ') held.pop_back();
      if ((!cut || sent[i]->Data.Name.size() <= 6) && !older) {
        // As stored, or as a sentence carries it (Garmin's packets keep the bytes).
        const std::string& name = sent[i]->Data.Name;
        EXPECT_TRUE(held == name || held == SentWholeName(name) || held == PaddedSentName(name))
            << "\"" << held << "\" is sent for " << name;
      } else if (!cut) {
        const auto numbered = [&](const std::string& stem) {
          return held.size() > stem.size() && held.compare(0, stem.size(), stem) == 0 &&
                 held.find_first_not_of("0123456789", stem.size()) == std::string::npos;
        };
        EXPECT_TRUE(numbered(sent[i]->Data.Name + "-") || numbered(SentWholeName(sent[i]->Data.Name) + "-"))
            << "\"" << held << "\" is sent for a second " << sent[i]->Data.Name;
      }
    }
    // (b) Each route's names stand for its own points, as far as the device
    // takes them; what the GPS then holds, by route number.
    const auto namedPoints = [&](const std::vector<std::string>& names) {
      std::vector<int32_t> named;
      for (const std::string& name : names)
        if (name != "------") named.push_back(pointOf.count(name) ? pointOf[name] : -1);
      return named;
    };
    const auto prefix = [](std::vector<int32_t> v, size_t cap) {
      if (v.size() > cap) v.resize(cap);
      return v;
    };
    std::map<int32_t, std::vector<int32_t>> gpsHolds;
    for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
      if (r->UploadIndex < 0 || !AllPointsUploadMarked(r, CurrentWaypoints.get())) continue;
      ASSERT_EQ(wire.Routes.count(r->UploadIndex), 1u) << "route " << r->UploadIndex << " is not sent";
      const std::vector<int32_t> all = fixture::PointsOf(r);
      EXPECT_EQ(namedPoints(wire.Routes.at(r->UploadIndex)), prefix(all, device.Type == 1 ? 20 : all.size()))
          << "route " << r->UploadIndex;
      gpsHolds[r->UploadIndex] = prefix(all, device.Type == 1 ? 20 : static_cast<size_t>(MaxRoutePoints));
    }
    // (c) Received back, without a message: every route sent.
    ScriptedPrompt quiet;
    quiet.AllowAnyMessage(true);
    ReceiveLoop loop;
    for (const std::string& line : GpsSendsBack(port.wire, wire, garmin)) loop.HandleLine(0, 1, line);
    loop.BuildRoutes();
    for (const auto& [number, over] : gpsHolds) {
      size_t texts = 0;
      for (const std::string& text : loop.Routes)
        if (SameRouteId(RouteIdOf(text), std::to_string(number))) {
          ++texts;
          EXPECT_EQ(namedPoints(RouteWaypointNames(text)), over) << "received route " << number;
        }
      EXPECT_EQ(texts, 1u) << "received route " << number;
    }
    EXPECT_EQ(loop.Routes.size(), gpsHolds.size());
    // Merged into the same project: nothing changes.
    MergeReceived(loop.Waypoints, loop.Routes);
    EXPECT_EQ(quiet.MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(CurrentWaypoints->SectionText(), pointsBefore);
    EXPECT_EQ(CurrentRoutes->SectionText(true), routesBefore);
    EXPECT_FALSE(CurrentWaypoints->IsModified());
    EXPECT_FALSE(CurrentRoutes->IsModified());
    if (HasFailure()) break;
  }
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
  ResetConnections();
}

// Names that meet only as a sentence carries them ("A,B" goes as "A-B") go
// apart, and come back as their own points, the route over them whole.
TEST_F(UploadTest, NamesMeetingInASentenceComeBackAsTheirOwnPoints) {
  gps.Com.DeviceType = 5;
  GpsConnection = gps;
  MaxRoutePoints = 20;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  const char* const names[] = {"A,B", "A-B", "A-B", "C*D"};
  for (int32_t k = 1; k <= 4; ++k) {
    TWayPointRec w = fixture::Point(k, names[k - 1], "571" + std::to_string(k) + ".500", "01130.000");
    w.Upload = true;
    CurrentWaypoints->Add(w);
  }
  TRouteRec route = fixture::Route(1, "00", fixture::Moment("120000150323"), {3, 2, 1, 4});
  route.Upload = true;
  CurrentRoutes->Add(route);
  prompt.Answer(prompt::Answer::Yes);
  RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
  const WireUpload wire = ReadNmeaWire(port.wire, 5);
  const std::vector<std::pair<std::string, std::string>> sent = {
      {"A-B", "5711.500"}, {"A-B-1", "5712.500"}, {"A-B-2", "5713.500"}, {"C-D", "5714.500"}};
  EXPECT_EQ(wire.Points, sent);
  EXPECT_EQ(wire.Routes.at(0), (std::vector<std::string>{"A-B-2", "A-B-1", "A-B", "C-D"}));
  ReceiveLoop loop;
  for (const std::string& line : GpsSendsBack(port.wire, wire, false)) loop.HandleLine(0, 1, line);
  loop.BuildRoutes();
  MergeReceived(loop.Waypoints, loop.Routes);
  EXPECT_EQ(CurrentWaypoints->Count, 4);
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("00")), (std::vector<int32_t>{3, 2, 1, 4}));
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
  ResetConnections();
}

// Names with a separator, sent with it replaced (a blank in the padded
// fields of a QL880) beside names that then meet them: on every device that
// sends them in sentences each comes back to its own point, the route over
// them as it was.
TEST_F(UploadTest, NamesWithSeparatorsComeBackToTheirPoints) {
  for (const UploadDevice& device : kUploadDevices) {
    if (device.Garmin) continue;
    SCOPED_TRACE(device.Text);
    gps.Com.DeviceType = device.Type;
    gps.Com.Garmin.GRMprotocol = device.Garmin ? 1 : 0;
    gps.Com.Garmin.WaypointFormat = device.WaypointFormat;
    GpsConnection = gps;
    MaxRoutePoints = 20;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    const char* const names[] = {"A,B WEST", "A B,C", "A B C", "A B WE"};
    for (int32_t k = 1; k <= 4; ++k) {
      TWayPointRec w = fixture::Point(k, names[k - 1], "571" + std::to_string(k) + ".500", "01130.000");
      w.Upload = true;
      CurrentWaypoints->Add(w);
    }
    TRouteRec route = fixture::Route(1, "01", fixture::Moment("120000150323"), {2, 1, 4, 3});
    route.Upload = true;
    CurrentRoutes->Add(route);
    port = RecordingPort();
    ScriptedPrompt any;
    any.AllowAnyMessage(true);
    any.Answer(prompt::Answer::Yes);
    RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
    CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
    const std::string points = CurrentWaypoints->SectionText(), routesSent = CurrentRoutes->SectionText(true);
    const WireUpload wire = device.Garmin ? ReadGarminWire(port.wire) : ReadNmeaWire(port.wire, device.Type);
    ScriptedPrompt quiet;
    quiet.AllowAnyMessage(true);
    ReceiveLoop loop;
    for (const std::string& line : GpsSendsBack(port.wire, wire, device.Garmin)) loop.HandleLine(0, 1, line);
    loop.BuildRoutes();
    ASSERT_EQ(loop.Waypoints.size(), 4u);
    ASSERT_EQ(loop.Routes.size(), 1u);
    MergeReceived(loop.Waypoints, loop.Routes);
    EXPECT_EQ(quiet.MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(CurrentWaypoints->SectionText(), points);
    EXPECT_EQ(CurrentRoutes->SectionText(true), routesSent);
  }
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
  ResetConnections();
}

// A route edited on the GPS after an upload comes back under the number the
// upload gave it ("00" for the oldest marked route, then "01", ...): it
// replaces the points of the route sent under that number, which keeps its
// name and number; every other route stays as it was and none is added. When
// that route was deleted since, it is added under a number of its own. In a
// new run the GPS's numbers name no stored route: a route of the received
// name is replaced, or the route is added.
TEST_F(UploadTest, ARouteEditedOnTheGpsComesBackToTheRouteSentUnderItsNumber) {
  struct Case {
    const char* Text;
    std::vector<std::pair<std::string, bool>> Routes;  // name, marked
    const char* Edited;                                // the route GPS route 01 is
    const char* Deleted;                               // deleted after the upload
    bool NewRun;
  };
  const Case kCases[] = {
      {"01 02 03", {{"01", true}, {"02", true}, {"03", true}}, "02", "", false},
      {"named", {{"HOME", true}, {"ISLE", true}, {"REEF", true}}, "ISLE", "", false},
      {"unmarked between", {{"01", true}, {"02", false}, {"03", true}, {"04", false}, {"05", true}}, "03", "", false},
      {"deleted", {{"01", true}, {"02", true}, {"03", true}}, "", "02", false},
      {"new run", {{"01", true}, {"02", true}, {"03", true}}, "", "", true},
  };
  const std::vector<int32_t> edit = {6, 5, 4};
  for (const UploadDevice& device : kUploadDevices) {
    if (device.Garmin) continue;  // its routes go without a number
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(device.Text) + ", " + c.Text);
      TempDir dir;
      gps.Com.DeviceType = device.Type;
      gps.Com.Garmin.GRMprotocol = 0;
      GpsConnection = gps;
      MaxRoutePoints = 20;
      CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
      CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
      for (int32_t k = 1; k <= 6; ++k) {
        TWayPointRec w = fixture::Point(k, "W" + std::to_string(k), "571" + std::to_string(k) + ".500", "01130.000");
        w.Upload = true;
        CurrentWaypoints->Add(w);
      }
      int32_t number = 0;
      for (const auto& [name, marked] : c.Routes) {
        ++number;
        TRouteRec r = fixture::Route(number, name, fixture::Moment("120000150323"), {number % 3 + 1, (number + 1) % 3 + 1});
        r.Upload = marked;
        CurrentRoutes->Add(r);
      }
      port = RecordingPort();
      ScriptedPrompt any;
      any.AllowAnyMessage(true);
      any.Answer(prompt::Answer::Yes);
      RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
      if (c.NewRun) {
        const std::string data = dir.file("project.WQD");
        ASSERT_TRUE(SaveDataFile(data, *CurrentWaypoints, *CurrentRoutes));
        CurrentWaypoints = std::make_unique<TWayPointClass>(true, data, 0);
        CurrentRoutes = std::make_unique<TRouteClass>(true, data, 0);
        for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) EXPECT_EQ(r->UploadIndex, -1) << r->Name;
        // No upload of the new run has sent a route: as one that numbers none.
        TRouteClass none(false, "", 0);
        AssignUploadIndexes(none);
      }
      if (*c.Deleted) CurrentRoutes->DeleteNode(CurrentRoutes->FindByName(c.Deleted));
      std::vector<std::pair<std::string, std::vector<int32_t>>> before;
      std::vector<int32_t> wantNumbers;
      for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
        before.emplace_back(r->Name, fixture::PointsOf(r));
        wantNumbers.push_back(r->Number);
      }
      // The GPS sends its route 01 with the points the user gave it there.
      TRouteRec onGps = fixture::Route(1, "", fixture::Moment("120000150323"), edit);
      onGps.UploadIndex = 1;
      // A QL880 and a Garmin number routes with two digits.
      const std::string gpsId = device.Type == 1 || device.Type == 3 ? "01" : "1";
      const std::vector<std::string> back = GpsSendsBackEdited(port.wire, device.Type, gpsId, onGps);
      ReceiveLoop loop;
      for (const std::string& line : back) loop.HandleLine(0, 1, line);
      loop.BuildRoutes();
      ASSERT_EQ(loop.Routes.size(), static_cast<size_t>(std::count_if(c.Routes.begin(), c.Routes.end(),
                                                                        [](const auto& r) { return r.second; })));
      MergeReceived(loop.Waypoints, loop.Routes);
      EXPECT_EQ(CurrentWaypoints->Count, 6);
      // What the route store should hold now, by name, oldest first.
      std::vector<std::pair<std::string, std::vector<int32_t>>> want = before;
      const std::string owner = c.NewRun ? gpsId : c.Edited;
      const auto it = std::find_if(want.begin(), want.end(), [&](const auto& r) { return r.first == owner; });
      if (it != want.end()) it->second = edit;
      else want.emplace_back(c.NewRun ? gpsId : "04", edit), wantNumbers.push_back(wantNumbers.back() + 1);
      std::vector<std::pair<std::string, std::vector<int32_t>>> now;
      std::vector<int32_t> numbers;
      for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
        now.emplace_back(r->Name, fixture::PointsOf(r));
        numbers.push_back(r->Number);
      }
      EXPECT_EQ(now, want);
      EXPECT_EQ(numbers, wantNumbers);
      EXPECT_TRUE(CurrentRoutes->IsModified());
    }
  }
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
  ResetConnections();
}

// A QL880 holds a route's first 20 points: the route edited there comes back
// as what the GPS holds of it (all 20, or fewer with points deleted there),
// and the points it never held stay behind them; the same route received
// again changes nothing.
TEST_F(UploadTest, ARouteEditedOnTheGpsKeepsThePointsItNeverHeld) {
  std::vector<int32_t> long25, short3 = {1, 2, 3};
  for (int32_t k = 1; k <= 25; ++k) long25.push_back(k);
  struct Edit {
    const char* Text;
    std::vector<int32_t> Points;
  };
  const Edit kEdits[] = {
      // Its 20 points backwards.
      {"reversed", std::vector<int32_t>(long25.rbegin() + 5, long25.rend())},
      // Its 3rd and 7th points deleted.
      {"two deleted", {1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.Text);
    gps.Com.DeviceType = 1;
    gps.Com.Garmin.GRMprotocol = 0;
    GpsConnection = gps;
    MaxRoutePoints = 30;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    for (int32_t k = 1; k <= 25; ++k) {
      char lat[16];
      std::snprintf(lat, sizeof lat, "57%02d.500", k);
      TWayPointRec w = fixture::Point(k, "P" + std::to_string(k), lat, "01130.000");
      w.Upload = true;
      CurrentWaypoints->Add(w);
    }
    TRouteRec first = fixture::Route(1, "01", fixture::Moment("120000150323"), short3);
    TRouteRec second = fixture::Route(2, "02", fixture::Moment("120000150323"), long25);
    first.Upload = second.Upload = true;
    CurrentRoutes->Add(first);
    CurrentRoutes->Add(second);
    port = RecordingPort();
    ScriptedPrompt any;
    any.AllowAnyMessage(true);
    any.Answer(prompt::Answer::Yes);
    RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
    // On the GPS, its route 01 (the project's 02) is edited.
    TRouteRec onGps = fixture::Route(2, "", fixture::Moment("120000150323"), edit.Points);
    onGps.UploadIndex = 1;
    const std::vector<std::string> back = GpsSendsBackEdited(port.wire, 1, "01", onGps);
    std::vector<int32_t> want = edit.Points;
    want.insert(want.end(), long25.begin() + 20, long25.end());
    std::string routesOnce;
    for (int receive = 1; receive <= 2; ++receive) {
      SCOPED_TRACE("receive " + std::to_string(receive));
      ReceiveLoop loop;
      for (const std::string& line : back) loop.HandleLine(0, 1, line);
      loop.BuildRoutes();
      CurrentRoutes->Modified = false;
      MergeReceived(loop.Waypoints, loop.Routes);
      ASSERT_EQ(CurrentRoutes->Count, 2);
      EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("01")), short3);
      EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("02")), want);
      if (receive == 1) routesOnce = CurrentRoutes->SectionText(true);
      else {
        EXPECT_EQ(CurrentRoutes->SectionText(true), routesOnce);
        EXPECT_FALSE(CurrentRoutes->IsModified());
      }
    }
  }
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
  ResetConnections();
}

// The GPS's route of a number is the route an upload sent whole under it:
// not a marked route that stayed back, nor one after a failed write, nor one
// sent over the Garmin protocol or only logged; a later upload forgets the
// earlier one's; a copy of a sent route is another route.
TEST_F(UploadTest, TheGpsRouteOfANumberIsTheRouteSentWholeUnderIt) {
  const auto sentAs = [&](std::initializer_list<const char*> numbers) {
    std::vector<std::string> names;
    for (const char* n : numbers) {
      const GpsRoute gps = RouteSentAs(routes, n);
      names.push_back(!gps.Sent ? "-" : gps.Route ? gps.Route->Name : "gone");
    }
    return names;
  };
  using Names = std::vector<std::string>;
  ScriptedPrompt any;
  any.AllowAnyMessage(true);
  any.Answer(prompt::Answer::Yes);
  AddPoints(3);
  FiveRoutes();  // 02, 03 and 05 marked
  gps.Com.DeviceType = 5;
  Run();
  EXPECT_EQ(sentAs({"0", "1", "2", "3", "00", "01", "x", ""}), (Names{"02", "03", "05", "-", "02", "03", "-", "-"}));
  // The second route's sentence fails (each route one sentence of two
  // writes): neither it nor the later ones.
  const int writes = port.sends;
  port = RecordingPort();
  port.failAt = writes - 4;
  EXPECT_EQ(Run().RoutesSent, 1);
  EXPECT_EQ(sentAs({"0", "1", "2"}), (Names{"02", "-", "-"}));
  // A marked route whose points are not all marked stays back: the GPS keeps
  // what it held under that number.
  port = RecordingPort();
  Run();
  points.FindByNumber(1)->Upload = false;  // in 03 and 05
  port = RecordingPort();
  Run();
  EXPECT_EQ(sentAs({"0", "1", "2"}), (Names{"02", "-", "-"}));
  points.FindByNumber(1)->Upload = true;
  for (const bool garmin : {true, false}) {
    gps.Com.DeviceType = 3;
    gps.Com.Garmin.GRMprotocol = garmin ? 1 : 0;
    port = RecordingPort();
    Run();
    EXPECT_EQ(sentAs({"0", "1", "2"}), garmin ? (Names{"-", "-", "-"}) : (Names{"02", "03", "05"}));
  }
  // Logged only (test mode, no port).
  TestMode = 1;
  port = RecordingPort();
  port.active = false;
  Run();
  TestMode = 0;
  EXPECT_EQ(sentAs({"0", "1", "2"}), (Names{"-", "-", "-"}));
  // A copy added to the store is not the route sent.
  port = RecordingPort();
  Run();
  TRouteRec copy;
  CopyRoute(routes.FindByName("03"), &copy);
  copy.Name = "06";
  copy.Number = 6;
  routes.DeleteNode(routes.FindByName("03"));
  routes.Add(copy);
  EXPECT_EQ(sentAs({"0", "1", "2"}), (Names{"02", "gone", "05"}));
  // Another store's routes are not the ones sent.
  TRouteClass other(false, "", 0);
  for (const TRouteRec* r = routes.Oldest; r; r = r->Newer) other.Add(*r);
  const GpsRoute elsewhere = RouteSentAs(other, "0");
  EXPECT_TRUE(elsewhere.Sent);
  EXPECT_EQ(elsewhere.Route, nullptr);
}

TEST(UploadProgress, StaysInTheBar) {
  EXPECT_EQ(UploadProgress(1, 3), 33);
  EXPECT_EQ(UploadProgress(3, 3), 100);
  EXPECT_EQ(UploadProgress(9, 3), 100);
  EXPECT_EQ(UploadProgress(1, 0), 0);
}

}  // namespace

// Sent, then the marks changed or an older point of a repeated name deleted,
// then received back: "BUOY-1" is still the second "BUOY", not a new point at
// its place; the routes of 5 and 10 points come back over their own points.
TEST_F(UploadTest, ARepeatedNameComesBackToItsPointAfterTheMarksChange) {
  enum Change { Unmarked, Deleted };
  for (const int32_t type : {1, 5})
    for (const Change change : {Unmarked, Deleted}) {
      SCOPED_TRACE(std::to_string(type) + (change == Deleted ? " deleted" : " unmarked"));
      gps.Com.DeviceType = type;
      GpsConnection = gps;
      MaxRoutePoints = 20;
      CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
      CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
      const char* const names[] = {"HARBOUR WEST", "HARBOUR EAST", "BUOY",   "BUOY",   "MARK 1",
                                   "MARK 2",       "MARK 3",       "MARK 4", "MARK 5", "MARK 6"};
      for (int32_t k = 1; k <= 10; ++k) {
        TWayPointRec w = fixture::Point(k, names[k - 1], "57" + std::to_string(10 + k) + ".500", "01130.000");
        w.Upload = true;
        CurrentWaypoints->Add(w);
      }
      const std::vector<int32_t> five = {1, 3, 2, 4, 5}, ten = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
      for (const auto& over : {five, ten}) {
        TRouteRec r = fixture::Route(CurrentRoutes->Count + 1, "R" + std::to_string(over.size()),
                                     fixture::Moment("120000150323"), over);
        r.Upload = true;
        CurrentRoutes->Add(r);
      }
      port = RecordingPort();
      ScriptedPrompt any;
      any.AllowAnyMessage(true);
      any.Answer(prompt::Answer::Yes);
      RunGpsUpload(port, gps, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
      const WireUpload wire = ReadNmeaWire(port.wire, type);
      if (change == Deleted) {
        CurrentRoutes->DeleteNode(CurrentRoutes->FindByName("R5"));
        CurrentRoutes->DeleteNode(CurrentRoutes->FindByName("R10"));
        CurrentWaypoints->Delete(3);
      } else {
        for (TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) w->Upload = false;
      }
      ReceiveLoop loop;
      for (const std::string& line : GpsSendsBack(port.wire, wire, false)) loop.HandleLine(0, 1, line);
      loop.BuildRoutes();
      MergeReceived(loop.Waypoints, loop.Routes);
      // Deleted: the first "BUOY" comes back from the GPS as a point of its own.
      EXPECT_EQ(CurrentWaypoints->Count, 10);
      EXPECT_EQ(CurrentWaypoints->FindByNumber(4)->Data.Name, "BUOY");
      const int32_t first = change == Deleted ? 11 : 3;
      // Unmarked: the routes received are the stored ones, nothing is added.
      std::vector<std::vector<int32_t>> back;
      for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) back.push_back(fixture::PointsOf(r));
      EXPECT_EQ(back, (std::vector<std::vector<int32_t>>{{1, first, 2, 4, 5}, {10, 9, 8, 7, 6, 5, 4, first, 2, 1}}));
      CurrentWaypoints.reset();
      CurrentRoutes.reset();
    }
  MaxRoutePoints = 0;
  ResetConnections();
}
