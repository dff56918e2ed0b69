// The GPS receive through the point match: plain names longer than 6 are
// points of their own, no stored point moves, and every received route
// point lies where the GPS put the point of its name.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/ReceiveLoop.h"

namespace {

// The waypoint names of an RTE body "GPRTE,1,1,c,id,A,B".
std::vector<std::string> SplitRoute(const std::string& body) {
  std::vector<std::string> names;
  size_t start = 0;
  for (int field = 0;; ++field) {
    const size_t comma = body.find(',', start);
    if (field >= 5) names.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

}  // namespace

// A GPS that sends plain names longer than 6: each is a point of its own
// under the name its whole name gives, at the received place; a stored
// point of a name the cut meets, 6 nm away, is neither moved nor taken;
// every route point lies where the GPS puts it.
TEST(ReceiveLoop, LongPlainNamesArePointsOfTheirOwn) {
  const std::vector<std::string> sentences = {NmeaSentence("GPWPL,5736.000,N,01130.000,E,BUOY 10"),
                                              NmeaSentence("GPWPL,5736.600,N,01130.000,E,BUOY 11"),
                                              NmeaSentence("GPWPL,5737.000,N,01131.000,E,HARBOUR WEST"),
                                              NmeaSentence("GPRTE,1,1,c,7,BUOY 10,BUOY 11,HARBOUR WEST")};
  const std::map<std::string, std::string> sent = {
      {"BUOY 10", "5736.000"}, {"BUOY 11", "5736.600"}, {"HARBOUR WEST", "5737.000"}};
  for (const int32_t device : {3, 5})
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(std::to_string(device) + (stored ? " with a stored BUOY 1" : ""));
      ScriptedPrompt prompt;
      GpsConnection.Com.DeviceType = device;
      MaxRoutePoints = 20;
      CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
      CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
      if (stored) {
        CurrentWaypoints->Add(fixture::Point(1, "BUOY 1", "5742.000", "01130.000"));
        CurrentRoutes->Add(fixture::Route(1, "01", fixture::Moment("120000150323"), {1, 1}));
      }
      ReceiveLoop loop;
      for (const std::string& s : sentences) loop.HandleLine(0, 1, s);
      loop.BuildRoutes();
      std::vector<std::string> renamed;
      MergeReceived(loop.Waypoints, loop.Routes, &renamed);
      EXPECT_TRUE(renamed.empty());
      ASSERT_EQ(CurrentWaypoints->Count, stored ? 4 : 3);
      for (const char* name : {"BUOY10", "BUOY11", "HARBOU"}) {
        const TWayPointRec* w = CurrentWaypoints->FindByName(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->Data.Comment, "") << name;
        EXPECT_EQ(w->Data.Icon, '0') << name;
      }
      if (stored) {
        EXPECT_EQ(CurrentWaypoints->FindByName("BUOY 1")->Data.Pos.Lat, "5742.000");
      }
      const TRouteRec* r = CurrentRoutes->FindByName("7");
      ASSERT_NE(r, nullptr);
      std::vector<std::string> at;
      for (const IntListNode* n = r->Points->Oldest; n; n = n->Newer)
        at.push_back(CurrentWaypoints->FindByNumber(n->Value)->Data.Pos.Lat);
      EXPECT_EQ(at, (std::vector<std::string>{"5736.000", "5736.600", "5737.000"}));
      CurrentWaypoints.reset();
      CurrentRoutes.reset();
    }
  MaxRoutePoints = 0;
  ResetConnections();
}

// Over many receives into a project that holds points of the same and of
// meeting names elsewhere: every received route point lies where the GPS
// put the point of that name, and a stored point never moves.
TEST(ReceiveLoop, EveryReceivedRoutePointLiesWhereTheGpsPutsIt) {
  std::mt19937 rng(1077);
  const char* const kWords[] = {"BUOY", "BUOY 1", "BUOY 10", "HARBOUR", "HARBOUR WEST", "ROCK", "N.O.ROCK", "X"};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ScriptedPrompt prompt;
    prompt.AllowAnyMessage(true);
    GpsConnection.Com.DeviceType = round % 2 ? 5 : 3;
    MaxRoutePoints = 50;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    // Stored points north of 57°30', received ones south of it.
    auto lat = [&](int from) {
      return "57" + std::to_string(from + rng() % 20) + "." + std::to_string(100 + rng() % 900);
    };
    for (int32_t k = 1; k <= 5; ++k) CurrentWaypoints->Add(fixture::Point(k, kWords[rng() % 8], lat(31), "01130.000"));
    std::vector<std::string> before;
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) before.push_back(w->Data.Pos.Lat);
    std::map<std::string, std::string> sent;
    ReceiveLoop loop;
    std::string route = "GPRTE,1,1,c,3";
    for (int32_t k = 0; k < 5; ++k) {
      const std::string name = kWords[rng() % 8] + std::string(k % 2 ? " " : "") + std::to_string(k);
      const std::string at = lat(10);
      sent[name] = at;
      loop.HandleLine(0, 1, NmeaSentence("GPWPL," + at + ",N,01130.000,E," + name));
      route += "," + name;
    }
    loop.HandleLine(0, 1, NmeaSentence(route));
    loop.BuildRoutes();
    MergeReceived(loop.Waypoints, loop.Routes);
    std::vector<std::string> after;
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w && after.size() < before.size(); w = w->Newer)
      after.push_back(w->Data.Pos.Lat);
    EXPECT_EQ(after, before) << "a stored point moved";
    ASSERT_EQ(CurrentRoutes->Count, 1);
    std::vector<std::string> at, expected;
    for (const IntListNode* n = CurrentRoutes->Oldest->Points->Oldest; n; n = n->Newer)
      at.push_back(CurrentWaypoints->FindByNumber(n->Value)->Data.Pos.Lat);
    for (const std::string& name : SplitRoute(route)) expected.push_back(sent[name]);
    EXPECT_EQ(at, expected);
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
  }
  MaxRoutePoints = 0;
  ResetConnections();
}
