/*
 * Drives the boat simulation with a clock moved by hand and checks what it leaves in the
 * navigation state, the display labels, the track and the messages to the main window. Most tests
 * fill the waypoint store and a route, start the simulation and then take steps, moving the clock
 * in between. The tests with a TPositionForm go through the window instead, where thirty timer
 * ticks of one second make one step. The stores, the map state, the connections and the simulation
 * start are globals, so the fixture sets them up before a test and clears them after it.
 */
#include "link/Simulation.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/RecordText.h"
#include "core/SimulateRec.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "link/Position.h"
#include "ui/QtText.h"

namespace {

// Counts the position messages sent to the main window and ignores other codes. The tests compare
// the count with the number of steps taken.
class Recorder final : public MainMessageReceiver {
 public:
  int positions = 0;
  void WMUser(int32_t code, int32_t) override {
    if (code == MsgOwnPositionUpdated) ++positions;
  }
};

// The coordinates are degrees and minutes run together: "5200.300" is 52 degrees and 0.3 minutes.
// Hemispheres are fixed to north and east. Tests with a computed position pass empty texts and
// overwrite Data.Pos.
TWayPointRec Waypoint(int32_t number, const std::string& name, const std::string& lat, const std::string& lon) {
  TWayPointRec w;
  w.Number = number;
  w.Data.Name = name;
  w.Data.Pos = PositionRec{lat, 'N', lon, 'E'};
  return w;
}

// The members are constructed before SetUp and destroyed after TearDown, so the temporary folder
// and the fakes are there as long as the stores built in SetUp.
class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    GpsConnection.Com.AutoUpdate = 0;  // tracking off: the simulation offers points anyway
    GpsConnection.Com.TrackDist = 0.01;
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
    CurrentMap.ChartRedrawRequest = 0;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("w.WPT"), 0);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("t.TRC"));
    SimulationStart = SimulateRec{};
    // The tests add their route points through this list, so it has to exist before the test body
    // runs.
    route.Points = std::make_unique<TIntList>();
  }
  // Runs after a failed test too, so a test that breaks off halfway does not leave its stores,
  // speed or test mode to the next one.
  void TearDown() override {
    CurrentWaypoints.reset();
    CurrentTrack.reset();
    SimulationStart = SimulateRec{};
    ResetNavState(CurrentMap.NavState, false);
    ResetConnections();
    TestMode = 0;
  }
  // Tests that need their own speed or start position set SimulationStart before this call.
  void Start() { StartSimulationState(sim, loop, CurrentMap.NavState); }
  // The boat moves by the time gone since the step before, so the first call after Start only
  // places it at its starting point.
  void Step() { SimulatedPos(sim, loop, CurrentMap.NavState, &route); }

  TempDir dir;
  FakeClock clock;
  FakeSystem system;
  ScriptedPrompt prompt;
  Recorder rec;
  // Holds a pointer to rec, which is declared above it and therefore destroyed after it.
  ScopedMainMessageReceiver scoped{&rec};
  PositionLoop loop;
  SimulationState sim;
  TRouteRec route;
};

TEST_F(SimulationTest, StartSetsTheSampleValuesAndTheirWind) {
  // Set beforehand to show that the start keeps this flag while it fills in the sample readings.
  CurrentMap.NavState.GpsWindowOpen = 1;
  GpsConnection.Com.port = 2;
  Start();
  const NavStateRec& s = CurrentMap.NavState;
  EXPECT_TRUE(loop.Simulating);
  EXPECT_EQ(s.GpsWindowOpen, 1);
  EXPECT_DOUBLE_EQ(s.Depth, 1.95);
  EXPECT_DOUBLE_EQ(s.WaterTemp, 9.0);
  EXPECT_EQ(s.WindRef, 0);
  EXPECT_EQ(s.WindUnit, 1);
  // No boat speed: the apparent wind is the true wind, from starboard.
  EXPECT_NEAR(s.WindAngleRel, 35, 1e-9);
  EXPECT_NEAR(s.WindSpeedRel, 16, 1e-9);
  EXPECT_NEAR(s.WindAngle, 35, 1e-9);
  EXPECT_EQ(s.WindSide, 1);
  EXPECT_NEAR(s.WindDirTrue, 35, 1e-9);
}

// A true wind 300 degrees from the bow comes from 60 degrees to port. SimulationWind is called on
// a local record, without a running simulation.
TEST_F(SimulationTest, WindFromPortFoldsTheAngle) {
  NavStateRec s;
  s.SpeedWater = 6;
  s.HeadingTrue = 350;
  s.WindAngleTrue = 300;
  s.WindSpeedTrue = 10;
  SimulationWind(s);
  // The 10 knots of wind give 10 x cos 300 = 5 knots from ahead, which the boat's own 6 raise to
  // 11, and 8.7 knots from port. That is an apparent angle of about 322 degrees, folded to 38 on
  // the port side.
  EXPECT_GT(s.WindAngleRel, 180);
  EXPECT_NEAR(s.WindAngle, 360 - s.WindAngleRel, 1e-9);
  EXPECT_EQ(s.WindSide, -1);
  // Heading plus true wind angle, brought back below 360: 350 + 300 - 360 = 290.
  EXPECT_NEAR(s.WindDirTrue, 290, 1e-9);
}

// A route of three waypoints: 0.3 nm north, then east. At 12 knots a step
// of 30 s sails 0.1 nm; the arrival radius is 0.06 nm.
TEST_F(SimulationTest, StepsAlongATwoLegRoute) {
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5200.300", "00400.000"));
  // At 52 N a minute of longitude is only about 0.616 nm, so 0.325 minutes are 0.2 nm: two steps
  // east of BRAVO.
  CurrentWaypoints->Add(Waypoint(13, "CHARLY", "5200.300", "00400.325"));
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  route.Points->Add(3, 13);
  SimulationStart.Name = "Harbour";
  SimulationStart.Speed = 12;
  Start();
  struct Row {
    double lat, lon;  // minutes beyond 52 N and 4 E
    // Place in the route, counted from 1, of the waypoint steered for. With three points, 4 is one
    // past the last and goes with the end of the route.
    int32_t target;
    const char* from;
    const char* to;
    const char* range;
    bool end;
  };
  // In the third row BRAVO is still 0.1 nm away, outside the arrival radius, so the target stays
  // 2. One step later the distance is 0, and target and labels change to the new leg within that
  // same step.
  const Row rows[] = {
      {0.0, 0.0, 2, "ALPHA", "BRAVO (database)", "0.3 nm", false},  // the first waypoint
      {0.1, 0.0, 2, "ALPHA", "BRAVO (database)", "0.2 nm", false},
      {0.2, 0.0, 2, "ALPHA", "BRAVO (database)", "0.1 nm", false},
      {0.3, 0.0, 3, "BRAVO", "CHARLY (database)", "0.2 nm", false},  // BRAVO reached: new leg east
      {0.3, 0.1625, 3, "BRAVO", "CHARLY (database)", "0.1 nm", false},
      {0.3, 0.325, 4, "Harbour", "??????", "?.? nm", true},  // CHARLY reached: end of route
  };
  int step = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("step " + std::to_string(step));
    // The first row is checked without moving the clock, since the first step sails no distance.
    // The later rows add 12 x 30 / 3600 = 0.1 nm.
    if (step++ > 0) clock.AdvanceMs(30000);
    Step();
    const NavStateRec& s = CurrentMap.NavState;
    // Degrees are turned into minutes past the whole degree. In latitude the tolerance of 0.002
    // minutes is about 4 m.
    EXPECT_NEAR((s.LatDeg - 52) * 60, r.lat, 0.002);
    EXPECT_NEAR((s.LonDeg - 4) * 60, r.lon, 0.002);
    EXPECT_EQ(sim.TargetIndex, r.target);
    EXPECT_EQ(loop.Display.FromWpLabel, r.from);
    EXPECT_EQ(loop.Display.ToWpLabel, r.to);
    EXPECT_EQ(loop.Display.RangeLabel, r.range);
    EXPECT_EQ(sim.EndOfRoute, r.end);
    EXPECT_EQ(s.PositionValid, 1);
    EXPECT_DOUBLE_EQ(s.BoatSpeed, 12);
  }
  // One beep for two legs: it belongs to the end of the route, as the window test with a single
  // leg also counts one. Passing BRAVO is silent.
  EXPECT_EQ(system.beeps, 1);
  // The second leg steers east: course, heading and the wind follow.
  EXPECT_NEAR(CurrentMap.NavState.BoatCourse, 90, 0.5);
  EXPECT_EQ(CurrentMap.NavState.HeadingTrue, CurrentMap.NavState.BoatCourse);
  EXPECT_EQ(loop.Display.Course, "90\xB0");
  EXPECT_EQ(loop.Display.Speed, "12.0");
  EXPECT_EQ(loop.Display.Depth, "1.95 BT");
  EXPECT_EQ(loop.Display.XteLabel, "0.0 nm");
  EXPECT_EQ(loop.Display.SideLabel, "STARBOARD");
  EXPECT_EQ(loop.Display.BearingLabel, "??? \xB0");
  // Every step offered a track point (tracking off) and told the main window.
  EXPECT_EQ(CurrentTrack->Count, 6);
  EXPECT_EQ(CurrentTrack->Last->Pos.Lat, "5200.300");
  EXPECT_EQ(rec.positions, 6);

  // EndOfRoute alone does not stop the loop at this level; the caller has to. The stop takes the
  // position out of the state and leaves a chart redraw requested.
  StopSimulationState(loop, CurrentMap.NavState);
  EXPECT_FALSE(loop.Simulating);
  EXPECT_EQ(CurrentMap.NavState.LatDeg, 0);
  EXPECT_EQ(CurrentMap.ChartRedrawRequest, 1);
  EXPECT_EQ(loop.Timer1Counter, 0);
}

// A null route is allowed. The boat then starts at SimulationStart.Start and holds the given
// course and speed, and the labels that need a next waypoint show question marks.
TEST_F(SimulationTest, WithoutARouteTheBoatSailsFromTheSimulationStart) {
  SimulationStart.Name = "IJmuiden";
  SimulationStart.Start = PositionRec{"5228.000", 'N', "00434.000", 'E'};
  SimulationStart.Course = 180;
  SimulationStart.Speed = 6;
  Start();
  SimulatedPos(sim, loop, CurrentMap.NavState, nullptr);
  const NavStateRec& s = CurrentMap.NavState;
  EXPECT_NEAR(s.LatDeg, 52 + 28 / 60.0, 1e-6);
  EXPECT_NEAR(s.LonDeg, 4 + 34 / 60.0, 1e-6);
  EXPECT_DOUBLE_EQ(s.BoatCourse, 180);
  EXPECT_DOUBLE_EQ(s.HeadingTrue, 180);
  EXPECT_DOUBLE_EQ(s.SpeedWater, 6);
  EXPECT_EQ(loop.Display.FromWpLabel, "IJmuiden");
  EXPECT_EQ(loop.Display.ToWpLabel, "??????");
  EXPECT_EQ(loop.Display.ArrivalLabel, "??????");
  EXPECT_EQ(loop.Display.RangeLabel, "?.? nm");
  EXPECT_EQ(loop.Display.BearingLabel, "??? \xB0");
  EXPECT_EQ(loop.Display.Lat, LatDisplayText("5228.000"));
  EXPECT_EQ(loop.Display.NS, "N");
  EXPECT_EQ(loop.UtcTime, TimeToHhmmss(clock.utc));
  EXPECT_EQ(loop.UtcDate, DateToDdmmyyyy(clock.utc));
  EXPECT_EQ(loop.Display.UtcLabel, ColonTime(TimeToHhmmss(clock.utc)));
  // Boat 6 knots with 4.9 knots of apparent wind ahead of the true wind.
  EXPECT_EQ(loop.Display.Wind.substr(loop.Display.Wind.size() - 1), "R");
  EXPECT_NE(loop.Display.Wind.find(" kts "), std::string::npos);
  // One hour later: 6 nm south, on the same course for ever.
  clock.AdvanceMs(3600 * 1000);
  SimulatedPos(sim, loop, CurrentMap.NavState, nullptr);
  // s refers to the global state, so it already shows the second step.
  EXPECT_NEAR(s.LatDeg, 52 + 22 / 60.0, 1e-4);
  EXPECT_NEAR(s.LonDeg, 4 + 34 / 60.0, 1e-6);
  EXPECT_FALSE(sim.EndOfRoute);
  EXPECT_EQ(CurrentTrack->Count, 2);
  EXPECT_EQ(rec.positions, 2);
  EXPECT_EQ(system.beeps, 0);
}

TEST_F(SimulationTest, ARouteWithAMissingWaypointStartsFromTheSimulationStart) {
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  route.Points->Add(1, 11);
  // No waypoint 99 is in the store. The route is then not begun at ALPHA either, though that one
  // is known: the latitude checked below is the 28 minutes of the simulation start, not the 0 of
  // ALPHA.
  route.Points->Add(2, 99);
  SimulationStart.Name = "IJmuiden";
  SimulationStart.Start = PositionRec{"5228.000", 'N', "00434.000", 'E'};
  SimulationStart.Speed = 5;
  Start();
  Step();
  EXPECT_NEAR(CurrentMap.NavState.LatDeg, 52 + 28 / 60.0, 1e-6);
  EXPECT_EQ(loop.Display.FromWpLabel, "IJmuiden");
}

TEST_F(SimulationTest, WithoutSpeedThereIsNoArrivalTime) {
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5201.000", "00400.000"));
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  // SimulationStart.Speed is left unset here, so the default speed must be 0 as well for the boat
  // to have none. The fixture does not reset this global, hence the copy put back after the step.
  const double keep = DefaultRouteSpeed;
  DefaultRouteSpeed = 0;
  Start();
  Step();
  DefaultRouteSpeed = keep;
  // Target and range do not depend on speed and are still worked out. The arrival time stays 0 and
  // its label empty, where distance divided by speed would have no finite result.
  EXPECT_EQ(sim.TargetIndex, 2);
  EXPECT_EQ(CurrentMap.NavState.SimArrival, 0);
  EXPECT_EQ(loop.Display.RangeLabel, "1.0 nm");
  EXPECT_TRUE(loop.Display.TimeToGoLabel.empty());
}

TEST_F(SimulationTest, ArrivalTimeFromDistanceAndSpeed) {
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5206.000", "00400.000"));
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  SimulationStart.Speed = 6;
  Start();
  Step();
  // The distance comes from the same kind of calculation as in the program because the arrival is
  // compared within 1e-9 days. The round figure of 6 nm is only good to 2e-4 days, about 17
  // seconds.
  double distance = 0, course = 0;
  DistanceAndCourse(PositionRec{"5200.000", 'N', "00400.000", 'E'}, PositionRec{"5206.000", 'N', "00400.000", 'E'},
                    distance, course);
  // Times count in days: 6 nm at 6 knots is one hour, or 1/24.
  const TDateTime arrival = clock.utc + distance / 6 / 24;
  EXPECT_NEAR(CurrentMap.NavState.SimArrival, arrival, 1e-9);
  EXPECT_NEAR(arrival, clock.utc + 1.0 / 24, 2e-4);
  // Despite its name the label shows the clock time of arrival, not the hours left.
  EXPECT_EQ(loop.Display.TimeToGoLabel, ColonTimeText(arrival));
}

// In test mode a step also fills in the signal figures of the link and the hint built from them.
// After the stop the figures are -1 and the hint is empty.
TEST_F(SimulationTest, TestModeShowsTheLinkStatusAndTheStopClearsIt) {
  TestMode = 1;
  SimulationStart.Start = PositionRec{"5228.000", 'N', "00434.000", 'E'};
  Start();
  SimulatedPos(sim, loop, CurrentMap.NavState, nullptr);
  EXPECT_EQ(GpsConnection.Status.SignalLevel, 23);
  EXPECT_EQ(GpsConnection.Status.Threshold, 12);
  EXPECT_EQ(GpsConnection.Status.Interval, 3);
  EXPECT_EQ(loop.Display.LampHint, "AIS signallevel=23 threshold=12 interval=3");
  StopSimulationState(loop, CurrentMap.NavState);
  EXPECT_EQ(GpsConnection.Status.SignalLevel, -1);
  EXPECT_EQ(GpsConnection.Status.Threshold, -1);
  EXPECT_EQ(GpsConnection.Status.Interval, -1);
  EXPECT_TRUE(loop.Display.LampHint.empty());
}

TEST_F(SimulationTest, TheWindowStepsOnItsTimerAndStopsAtTheEndOfTheRoute) {
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("r.RTE"), 0);
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5200.030", "00400.000"));
  SimulationStart.Name = "Harbour";
  SimulationStart.Speed = 6;
  auto* form = new TPositionForm();
  // With the real timer stopped, only the Timer1Timer calls below count as ticks, and the test
  // does not depend on how fast it runs.
  form->Timer1->stop();
  route.Name = "05";
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  CurrentRoutes->Add(route);
  form->SetActiveRoute("05");
  // The first question is refused and must leave the simulation off; the same click with a Yes
  // then starts it. The longer text expected there checks that the start position's name is put
  // into the question.
  prompt.Expect(prompt::Answer::No, "Start simulation ?");
  form->SimulateClick();
  EXPECT_FALSE(form->Loop.Simulating);
  prompt.Expect(prompt::Answer::Yes,
                "Start simulation ?\r\r(Activated route will be simulated \r otherwise simulation starts at Harbour)");
  form->SimulateClick();
  EXPECT_TRUE(form->Loop.Simulating);
  EXPECT_EQ(FromQ(form->SimulateItem->text()), "Simulate OFF");
  // The first tick makes a step at once, with no wait of thirty ticks.
  form->Timer1Timer();
  EXPECT_EQ(rec.positions, 1);
  EXPECT_EQ(FromQ(form->LATPosEdit->text()), LatDisplayText("5200.000"));
  // 0.05 nm in 30 s: BRAVO (0.03 nm ahead) is reached at the next step.
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceMs(1000);
    form->Timer1Timer();
  }
  EXPECT_EQ(rec.positions, 2);
  // No click came in between: the window stopped the simulation itself, and the menu text, title
  // and state follow.
  EXPECT_FALSE(form->Loop.Simulating);
  EXPECT_EQ(FromQ(form->windowTitle()), "End of route, simulation stopped.");
  EXPECT_EQ(FromQ(form->SimulateItem->text()), "Simulate");
  EXPECT_EQ(system.beeps, 1);
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  EXPECT_EQ(CurrentTrack->Count, 2);
  delete form;
  // TearDown does not free the route store, so a test that makes one also releases it.
  CurrentRoutes.reset();
}

// The route is looked up at every step: deleted, or its store freed, the
// boat sails on as without waypoints.
TEST_F(SimulationTest, TheWindowSurvivesTheRouteGoingAway) {
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("r.RTE"), 0);
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5210.000", "00400.000"));
  SimulationStart.Speed = 6;
  auto* form = new TPositionForm();
  form->Timer1->stop();
  route.Name = "07";
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  CurrentRoutes->Add(route);
  form->SetActiveRoute("07");
  prompt.Expect(prompt::Answer::Yes, "Start simulation ?");
  form->SimulateClick();
  // One simulation step through the window: thirty ticks, with the clock a second further at each.
  auto step = [&] {
    for (int k = 0; k < 30; ++k) {
      clock.AdvanceMs(1000);
      form->Timer1Timer();
    }
  };
  form->Timer1Timer();  // the first step
  step();
  EXPECT_EQ(form->Loop.Display.ToWpLabel, "BRAVO (database)");
  // The route goes while the simulation runs and the form still has its name as the active one.
  CurrentRoutes->Delete(CurrentRoutes->FindByName("07")->Number);
  EXPECT_EQ(form->ActiveRoute(), nullptr);  // no node of it is held
  step();
  EXPECT_EQ(form->Loop.Display.ToWpLabel, "??????");
  CurrentRoutes.reset();
  step();
  EXPECT_TRUE(form->Loop.Simulating);
  // The tick that placed the boat adds nothing. The two steps after the route is gone still go
  // north at 6 knots, so 3 x 0.05 = 0.15 minutes.
  EXPECT_NEAR((CurrentMap.NavState.LatDeg - 52) * 60, 0.15, 0.002);  // three steps of 0.05 nm
  delete form;
}

// In test mode a failed "OnLine" can start the simulation: it starts as the
// menu's does, at the first waypoint, whatever the state held before.
TEST_F(SimulationTest, TestModeStartAfterAFailedOnLineBeginsAtTheFirstWaypoint) {
  FakeEventWait wait{&clock};  // the cable check's 5 s pass at once
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("r.RTE"), 0);
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", "5200.000", "00400.000"));
  CurrentWaypoints->Add(Waypoint(12, "BRAVO", "5210.000", "00400.000"));
  auto* form = new TPositionForm();
  form->Timer1->stop();
  route.Name = "07";
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  CurrentRoutes->Add(route);
  form->SetActiveRoute("07");
  NavStateRec& s = CurrentMap.NavState;
  // Leftovers of an earlier fix. If the start took them over, the boat would set out from 10 N 20
  // E instead of ALPHA.
  s.LatDeg = 10;
  s.LonDeg = 20;
  s.BoatSpeed = 4;
  s.BoatCourse = 90;
  TestMode = 1;
  prompt.AllowAnyMessage(true);  // the failed connection's messages, then the question
  form->OnLineClick();
  ASSERT_TRUE(form->Loop.Simulating);
  form->Timer1Timer();  // the first step
  EXPECT_NEAR(s.LatDeg, 52.0, 1e-6);
  EXPECT_NEAR(s.LonDeg, 4.0, 1e-6);
  EXPECT_EQ(form->Sim.TargetIndex, 2);
  delete form;
  CurrentRoutes.reset();
}

// Legs of 1 and 30 nm on the four diagonals near 53 N at 5 and 12 kn all
// end: a rhumb line that passes its waypoint wider than the radius ends once
// its length is sailed.
TEST_F(SimulationTest, DiagonalLegsAllArrive) {
  // Two lengths, four courses and two speeds give sixteen runs. State, waypoints and point list
  // are made anew in each, so no run begins with the end of the one before.
  for (double length : {1.0, 30.0})
    for (double course : {45.0, 135.0, 225.0, 315.0})
      for (double speed : {5.0, 12.0}) {
        SCOPED_TRACE(std::to_string(length) + " nm " + std::to_string(course) + " deg " + std::to_string(speed) +
                     " kn");
        ResetNavState(CurrentMap.NavState, false);
        CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
        const PositionRec a{"5300.000", 'N', "00500.000", 'E'};
        // The end point is reckoned from the start, which gives the leg the wanted length and
        // course.
        const PositionRec b = DeadReckon(a, length, course);
        TWayPointRec wa = Waypoint(1, "A", a.Lat, a.Lon), wb = Waypoint(2, "B", "", "");
        wb.Data.Pos = b;
        CurrentWaypoints->Add(wa);
        CurrentWaypoints->Add(wb);
        route.Points = std::make_unique<TIntList>();
        route.Points->Add(1, 1);
        route.Points->Add(2, 2);
        SimulationStart.Speed = speed;
        Start();
        Step();
        // An hour has 120 steps of 30 s, so 30 nm at 5 knots need 720 and the limit is 723. A boat
        // that never arrives runs into the limit and fails the check instead of looping for ever.
        const int limit = static_cast<int>(length / speed * 120) + 3;
        int steps = 0;
        while (!sim.EndOfRoute && steps < limit) {
          clock.AdvanceMs(30000);
          Step();
          ++steps;
        }
        EXPECT_TRUE(sim.EndOfRoute) << steps;
      }
}

// Time sailed is measured on the monotonic clock: the wall clock set back an
// hour moves the boat by one step.
TEST_F(SimulationTest, WallClockSetBackMovesTheBoatOneStep) {
  SimulationStart.Start = PositionRec{"5300.000", 'N', "00500.000", 'E'};
  SimulationStart.Speed = 6;
  SimulationStart.Course = 0;
  Start();
  Step();
  // The clocks are set one by one: the monotonic one counts milliseconds and goes 30 s forward,
  // the other two count days and go back 1/24, an hour.
  clock.monotonic += 30000;
  clock.utc -= 1.0 / 24;
  clock.local -= 1.0 / 24;
  Step();
  // 6 knots for 30 s are 0.05 minutes north. Measured on the wall clock the time sailed would have
  // been negative.
  EXPECT_NEAR((CurrentMap.NavState.LatDeg - 53) * 60, 0.05, 0.001);
}

// Once through the window: a 30 nm diagonal leg at 5 kn, which passes its
// waypoint wider than the radius, ends the route on time, though the wall
// clock is set back an hour on the way.
TEST_F(SimulationTest, TheWindowEndsADiagonalLegOnTime) {
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("r.RTE"), 0);
  const PositionRec a{"5300.000", 'N', "00500.000", 'E'};
  TWayPointRec wb = Waypoint(12, "BRAVO", "", "");
  wb.Data.Pos = DeadReckon(a, 30, 45);
  CurrentWaypoints->Add(Waypoint(11, "ALPHA", a.Lat, a.Lon));
  CurrentWaypoints->Add(wb);
  SimulationStart.Speed = 5;
  auto* form = new TPositionForm();
  form->Timer1->stop();
  route.Name = "09";
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  CurrentRoutes->Add(route);
  form->SetActiveRoute("09");
  prompt.Expect(prompt::Answer::Yes, "Start simulation ?");
  form->SimulateClick();
  ASSERT_TRUE(form->Loop.Simulating);
  int steps = 0;
  // The limit of 730 steps lies just above the expected 721, so a route that does not end stops
  // the loop and fails the checks below.
  for (int tick = 0; tick < 30 * 730 && form->Loop.Simulating; ++tick) {
    // Steps fall on the first tick and on every thirtieth after it, so they can be counted from
    // the tick number.
    if (tick % 30 == 0) ++steps;
    // After 300 steps, two and a half hours under way. An hour wrongly added or lost would shift
    // the end by 120 steps, far outside the tolerance of 2.
    if (tick == 30 * 300) {
      clock.utc -= 1.0 / 24;
      clock.local -= 1.0 / 24;
    }
    clock.AdvanceMs(1000);
    form->Timer1Timer();
  }
  EXPECT_FALSE(form->Loop.Simulating);
  EXPECT_EQ(FromQ(form->windowTitle()), "End of route, simulation stopped.");
  // Six hours of 30 s steps, and the first one at the start.
  EXPECT_NEAR(steps, 721, 2);
  delete form;
  CurrentRoutes.reset();
}

}  // namespace
