#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "Fakes.h"
#include "Pty.h"
#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/SimulateRec.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Position.h"
#include "link/Receive.h"
#include "link/ReceiveLoop.h"
#include "link/SerialPortNG.h"
#include "records/ChartRefresh.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

const char* const kStoreQuestion =
    "Data will be added to your database,existing data will be\rreplaced by the received data from the GPS.\r\r"
    "Do want to continue?";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> ListTexts(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(FromQ(list->item(i)->text()));
  return out;
}

std::string Panel(TReceiveForm* f, int k) { return FromQ(f->Panels[k]->text()); }

// A window on a pseudo-terminal mapped to COM1. Waits advance a fake clock
// and let real events run, so the port's data comes in while the 5 s of a
// cable check pass at once.
class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ports::SetDevice(0, pty.SlavePath());
    ResetConnections();
    GpsConnection.Com.DeviceType = 5;
    GpsConnection.Com.Garmin.GRMprotocol = 1;  // no queries
    TestMode = 0;
    ProjectOpen = false;
    MaxRoutePoints = 20;
    wait.onStep = [] { Pump(5); };
    form = new TReceiveForm();
  }
  void TearDown() override {
    delete form.data();
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentTrack.reset();
    ProjectOpen = false;
    ReceiveProject = {};
    CurrentProject = ProjectRec{};
    ProjectDataFile.clear();
    MaxRoutePoints = 0;
    ports::ClearDevices();
    ResetConnections();
  }
  void GoOnline() {
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    form->OnLineClick();
    ASSERT_TRUE(form->GpsPort->Active());
    ASSERT_EQ(form->windowTitle().toStdString(), "Receive: COM1 (" + pty.SlavePath() + ") Online");
  }
  // An open project of empty stores, its files named base in dir.
  void OpenProject(const TempDir& dir, const std::string& base) {
    ProjectOpen = true;
    CurrentProject.projectfile = dir.file(base + ".gpr");
    ProjectDataFile = dir.file(base + ".WQD");
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, ProjectDataFile, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, ProjectDataFile, 0);
  }
  // Six seconds of end-of-transfer ticks, the window's data all taken.
  void QuietFiveSeconds() {
    for (int i = 0; i < 12 && form->Timer2->isActive(); ++i) {
      Pump(20);
      form->Timer1Timer();
      form->Timer2Timer();
    }
  }

  FakeClock clock;
  FakeEventWait wait{&clock};
  ScriptedPrompt prompt;
  Pty pty;
  QPointer<TReceiveForm> form;
};

TEST_F(ReceiveTest, ControlsAndStartState) {
  EXPECT_EQ(form->objectName(), "ReceiveForm");
  EXPECT_EQ(form->windowTitle(), "Receive:  Offline");
  for (const char* name :
       {"LATPosEdit", "NSPosEdit", "LONPosEdit", "EWPosEdit", "PosCourseEdit", "PosSpeedEdit", "NameEdit", "LATEdit",
        "NSEdit", "LONEdit", "EWEdit", "iconEdit", "commentEdit", "Edit1", "Edit20"})
    Child<QLineEdit>(form, name);
  for (const char* name : {"TabListBox1", "TabListBox2", "tmpRouteTabListBox"}) Child<TTabListBox>(form, name);
  for (const char* name : {"StoreClick", "CloseClick", "OnLineClick", "OffLineClick", "HelpClick"})
    Child<QAction>(form, name);
  for (const char* name : {"Label2", "Label12", "Label14", "OnLinePanel"}) Child<QLabel>(form, name);
  Child<QGroupBox>(form, "WaypointDataGroupBox");
  Child<QGroupBox>(form, "RouteGroupBox");
  Child<QListWidget>(form, "RouteWPListBox");
  Child<QPlainTextEdit>(form, "MemoMain");
  Child<QStatusBar>(form, "StatusBar1");
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_EQ(form->Timer2->interval(), 500);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_EQ(Panel(form, 0), "CIL=0");
  EXPECT_EQ(Panel(form, 1), "PIL=0");
  EXPECT_EQ(FromQ(form->Label14->text()), "GPS = ?");
  EXPECT_FALSE(form->OffLineItem->isVisible());
  EXPECT_FALSE(form->RouteGroupBox->isVisibleTo(form));
  ComRec com = GpsConnection.Com;
  com.port = 9;
  ports::SetDevice(9, "/dev/ttyS3");
  form->ShowDevice(com);
  EXPECT_EQ(FromQ(form->Label14->text()), DeviceTypeText(5) + " at COM10 (/dev/ttyS3)");
  ports::SetDevice(9, "");
}

// The nine waypoints of a real transfer and a route over five of them, cut
// at random places, with a repeated sentence and one with a wrong checksum.
// The route comes as the program sends one of five points: its second
// sentence carries no point.
TEST_F(ReceiveTest, TransferCutAtRandomArrivesOnceAndIsStored) {
  const std::vector<std::string> wpl = Lines(ReadFile(TestData("nmea/gpsbabel-waypoints.nmea")));
  ASSERT_EQ(wpl.size(), 9u);
  const std::string rte =
      NmeaSentence("GPRTE,2,1,c,1,GCEBB,GC1A37,GC1C2B,GC25A9,GC2723") + "\r\n" + NmeaSentence("GPRTE,2,2,c,1");
  std::string stream;
  for (const std::string& l : wpl) stream += l + "\r\n";
  stream += wpl[3] + "\r\n";                                // the same sentence again
  stream += "$GPWPL,3600.000,N,08600.000,W,BADSUM*00\r\n";  // wrong checksum
  stream += rte + "\r\n" + rte + "\r\n";

  GoOnline();
  std::mt19937 random(20261215);
  size_t at = 0;
  for (int i = 0; at < stream.size(); ++i) {
    const size_t n = std::min<size_t>(1 + random() % 40, stream.size() - at);
    ASSERT_TRUE(pty.Write(stream.substr(at, n)));
    at += n;
    Pump(random() % 2 ? 15 : 3);
    if (random() % 3 == 0) form->Timer1Timer();
    form->Timer2Timer();  // the detection waits while data keep coming
    ASSERT_TRUE(form->GpsPort->Active());
  }
  QuietFiveSeconds();

  // The transfer ended by itself: off line, the route built.
  EXPECT_EQ(form->windowTitle(), "Receive: Offline");
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_FALSE(form->Timer2->isActive());
  EXPECT_EQ(FromQ(form->MemoMain->toPlainText()), "COM1 (" + pty.SlavePath() + ") port shut down");
  const std::vector<std::string> points = ListTexts(form->TabListBox1);
  ASSERT_EQ(points.size(), 9u);
  EXPECT_EQ(FromQ(form->Label2->text()), "9 Waypoints");
  EXPECT_EQ(points[0], "GC1A37\t3605.441\tN\t08640.773\tW\t0\t");
  const std::vector<std::string> routes = ListTexts(form->TabListBox2);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0], "1\t1\tGCEBB\tGC1A37\tGC1C2B\tGC25A9\tGC2723\t2");
  EXPECT_EQ(FromQ(form->Label12->text()), "1 Routes");
  EXPECT_EQ(form->tmpRouteTabListBox->count(), 0);
  EXPECT_EQ(FromQ(form->NameEdit->text()), "GC1A37");
  EXPECT_TRUE(form->WaypointDataGroupBox->isVisibleTo(form));

  form->TabListBox2->setCurrentRow(0);
  form->ShowRoute(form->TabListBox2->item(0));
  EXPECT_EQ(form->RouteGroupBox->title(), "Route 1");
  EXPECT_EQ(FromQ(form->RouteEdits[0]->text()), "GCEBB");
  EXPECT_EQ(FromQ(form->RouteEdits[4]->text()), "GC2723");
  EXPECT_EQ(FromQ(form->RouteEdits[5]->text()), "");

  // Store into an open project: every waypoint once, the route "01".
  TempDir dir;
  OpenProject(dir, "voyage");
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  form->StoreClick();
  EXPECT_FALSE(form->Loop.Received);
  ASSERT_EQ(CurrentWaypoints->Count, 9);
  for (const std::string& l : wpl) {
    const std::string name = NmeaField(6, l);
    const TWayPointRec* p = CurrentWaypoints->FindByName(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->Data.Pos.Lat, NmeaField(2, l));
    EXPECT_EQ(p->Data.Pos.Lon, NmeaField(4, l));
    EXPECT_EQ(p->Data.Pos.EW, 'W');
  }
  ASSERT_EQ(CurrentRoutes->Count, 1);
  const TRouteRec* r = CurrentRoutes->FindByName("1");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Points->Count, 5);
  EXPECT_EQ(CurrentWaypoints->FindByName("GCEBB")->RouteUseCount, 1);
  EXPECT_FALSE(ReadFile(dir.file("voyage.WQD")).empty());
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(ReceiveTest, PositionSentenceStopsTheDetectionAndCloseAsks) {
  GoOnline();
  const std::string stream = "$GPWPL,3558.322,N,08708.082,W,GCEBB*1D\r\n" + NmeaSentence("GPRTE,1,1,c,1,GCEBB") +
                             "\r\n" + NmeaSentence("GPGGA,120000,5250.990,N,00518.790,E,1,08,1.0,0.0,M,0.0,M,,") +
                             "\r\n";
  ASSERT_TRUE(pty.Write(stream));
  Pump(50);
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer2->isActive());
  for (int i = 0; i < 12; ++i)
    if (form->Timer2->isActive()) form->Timer2Timer();
  EXPECT_EQ(Panel(form, 2), "GGA $GPGGA");
  EXPECT_EQ(FromQ(form->NSPosEdit->text()), "N");
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(form->Loop.Waypoints.size(), 1u);
  EXPECT_EQ(form->Loop.Routes.size(), 0u);

  // Closing with unstored data asks; No keeps the window open and on line.
  const char* question = "You received data, and did not store it!\r\rClose window without storing your received data?";
  prompt.Expect(prompt::Answer::No, question);
  form->CloseClick();
  EXPECT_TRUE(form->GpsPort->Active());
  prompt.Expect(prompt::Answer::Yes, question);
  form->CloseClick();
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_EQ(form->windowTitle(), "Receive: Offline");
}

// As a user: a "Store" whose stored rule refused a received point says so,
// and the window still asks at the close, since that point is not stored.
TEST_F(ReceiveTest, StoreThatRefusedStillAsksAtTheClose) {
  TempDir dir;
  GoOnline();
  ASSERT_TRUE(pty.Write(NmeaSentence("GPWPL,5700.000,N,01144.345,E,001") + "\r\n" +
                        NmeaSentence("GPWPL,9500.000,N,01144.345,E,POLE") + "\r\n"));
  Pump(50);
  form->Timer1Timer();
  ASSERT_EQ(form->Loop.Waypoints.size(), 2u);
  OpenProject(dir, "trip");
  ReceiveProject.SaveProject = [] { return true; };
  prompt.Expect(prompt::Answer::Ok, "1 waypoints skipped");
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  form->StoreClick();
  ASSERT_EQ(CurrentWaypoints->Count, 1);
  EXPECT_EQ(CurrentWaypoints->Oldest->Data.Name, "001");
  prompt.Expect(prompt::Answer::Yes, "You received data, and did not store it!");
  form->CloseClick();
  EXPECT_FALSE(form->GpsPort->Active());
}

TEST_F(ReceiveTest, NoDataWithinFiveSeconds) {
  // A running live GPS link keeps its flags: the window has its own.
  GpsConnection.CableOk = 1;
  GpsConnection.DataSeen = 1;
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS at COM1 (" + pty.SlavePath() + "),\rcheck the connection.");
  const int64_t start = clk::MonotonicMs();
  form->OnLineClick();
  EXPECT_GE(clk::MonotonicMs() - start, 5000);
  EXPECT_LT(clk::MonotonicMs() - start, 5300);
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_EQ(form->CableOk, 0);
  EXPECT_EQ(form->DataSeen, 0);
  EXPECT_EQ(GpsConnection.CableOk, 1);
  EXPECT_EQ(GpsConnection.DataSeen, 1);
  EXPECT_EQ(form->windowTitle(), "Receive: Offline");
  EXPECT_EQ(Panel(form, 2), "cable error");
  // Store without anything received does nothing.
  form->StoreClick();
}

// Device type 1 asks once before the first transfer; in test mode the
// received lines go to the receive log.
TEST_F(ReceiveTest, FirstTransferQuestionAndTestModeLog) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  FakeSystem sys;
  GpsConnection.Com.DeviceType = 1;
  form->ShowDevice(GpsConnection.Com);
  TestMode = 1;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  prompt.Expect(prompt::Answer::No, "Start with uploading all data ?");
  form->OnLineClick();
  EXPECT_FALSE(form->GpsPort->Active());
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->OnLineClick();  // asked only once
  ASSERT_TRUE(form->GpsPort->Active());
  const std::string wpl = NmeaSentence("GPWPL,5303.420,N,00521.610,E,MA5   4" + std::string(22, '-'));
  ASSERT_TRUE(pty.Write(wpl + "\r\n"));
  Pump(50);
  form->Timer1Timer();
  EXPECT_EQ(form->Loop.Waypoints.size(), 1u) << FromQ(form->MemoMain->toPlainText());
  form->OffLineClick();
  TestMode = 0;
  paths::SetProgramDir("");
  const std::string log = ReadFile(dir.file("receiveGPS.log"));
  EXPECT_NE(log.find(wpl), std::string::npos) << log;
}

// Off line by hand before the detection fired: "Store" builds the pending
// route. With no project open a new one is made through the file choice and
// its stores are used.
TEST_F(ReceiveTest, OffLineThenStoreBuildsTheRouteIntoANewProject) {
  TempDir dir;
  GoOnline();
  const std::string stream = "$GPWPL,3558.322,N,08708.082,W,GCEBB*1D\r\n" +
                             NmeaSentence("GPWPL,3600.000,N,08700.000,W,TWO") + "\r\n" +
                             NmeaSentence("GPRTE,1,1,c,5,GCEBB,TWO") + "\r\n";
  ASSERT_TRUE(pty.Write(stream));
  Pump(50);
  form->Timer1Timer();
  // Off line builds the routes as the end of a transfer does.
  form->OffLineClick();
  EXPECT_TRUE(form->Loop.RteSentences.empty());
  ASSERT_EQ(form->Loop.Routes.size(), 1u);
  prompt.FileAnswer(true, dir.file("new.gpr"));
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  form->StoreClick();
  EXPECT_TRUE(ProjectOpen);
  EXPECT_FALSE(form->Loop.Received);
  ASSERT_NE(CurrentRoutes, nullptr);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentRoutes->Oldest->Points->Count, 2);
  EXPECT_EQ(CurrentWaypoints->FileName, dir.file("new.WQD"));
  EXPECT_NE(ReadFile(dir.file("new.WQD")).find("GCEBB"), std::string::npos);
  EXPECT_EQ(FromQ(form->Label12->text()), "1 Routes");
}

// What the store takes in is shown on the open raster chart: its route tree
// and its waypoint list are refilled.
TEST_F(ReceiveTest, StoreRefreshesTheOpenChart) {
  TempDir dir;
  GoOnline();
  ASSERT_TRUE(pty.Write(NmeaSentence("GPWPL,5200.000,N,00400.000,E,ALPHA") + "\r\n" +
                        NmeaSentence("GPWPL,5210.000,N,00400.000,E,BRAVO") + "\r\n" +
                        NmeaSentence("GPRTE,1,1,c,02,ALPHA,BRAVO") + "\r\n"));
  Pump(50);
  form->Timer1Timer();
  form->OffLineClick();
  OpenProject(dir, "trip");
  ReceiveProject.SaveProject = [] { return true; };
  std::vector<ChartRefreshKind> seen;
  const ChartRefreshHook previous = SetChartRefreshHook([&](ChartRefreshKind k) { seen.push_back(k); });
  CurrentMap.MapWindowOpen = 1;
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  form->StoreClick();
  CurrentMap.MapWindowOpen = 0;
  SetChartRefreshHook(previous);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_NE(std::find(seen.begin(), seen.end(), ChartRefreshKind::Routes), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), ChartRefreshKind::Waypoints), seen.end());
}

// A save that fails is reported and keeps the data unsaved.
TEST_F(ReceiveTest, FailedSaveIsReported) {
  TempDir dir;
  GoOnline();
  ASSERT_TRUE(pty.Write("$GPWPL,3558.322,N,08708.082,W,GCEBB*1D\r\n"));
  Pump(50);
  form->Timer1Timer();
  OpenProject(dir, "gone/trip");
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  prompt.Expect(prompt::Answer::Ok, "Error writing project file to disk !\r" + dir.file("gone/trip.gpr") +
                                        "\rError writing waypoints to disk !\rError writing routes to disk !");
  form->StoreClick();
  EXPECT_TRUE(form->Loop.Received);
  EXPECT_EQ(CurrentWaypoints->Count, 1);
}

// A burst far beyond the 850-line reset: every waypoint listed, the port open.
TEST_F(ReceiveTest, ThousandWaypointsInOneBurst) {
  GoOnline();
  std::string burst;
  for (int i = 0; i < 1000; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "W%04d", i);
    burst += NmeaSentence(std::string("GPWPL,5300.000,N,00500.000,E,") + name) + "\r\n";
  }
  // Faster than the sentence loop: ticks only now and then.
  for (size_t at = 0, n = 0; at < burst.size(); at += 2048, ++n) {
    ASSERT_TRUE(pty.Write(burst.substr(at, 2048)));
    Pump(5);
    if (n % 20 == 19) form->Timer1Timer();
  }
  for (int i = 0; i < 200 && form->Loop.Waypoints.size() < 1000; ++i) {
    Pump(20);
    form->Timer1Timer();
  }
  EXPECT_EQ(form->Loop.Waypoints.size(), 1000u);
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_LE(form->Loop.Buffer.LineCount(), ReceiveLoop::kMaxLines);
}

// A live GPS window holds the port: the receive window cannot open it, fails
// its cable check and closes, and the GPS window goes on with its link's
// flags and its sentences.
TEST_F(ReceiveTest, LiveGpsWindowRunsOnBesideAFailingReceiveWindow) {
  QPointer<TPositionForm> gps = new TPositionForm();
  gps->Timer1->stop();
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(gps->GoOnline());
  ASSERT_TRUE(gps->GpsPort->Active());
  ASSERT_EQ(GpsConnection.CableOk, 1);
  const std::string first = NmeaSentence("GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A");
  const std::string second = NmeaSentence("GPRMC,094738,A,5252.5000,N,00518.8170,E,5.6,230.5,200818,1.4,E,A");
  ASSERT_TRUE(pty.Write(first + "\r\n"));

  prompt.Expect(prompt::Answer::Ok, "No data received from GPS at COM1 (" + pty.SlavePath() + "),\rcheck the connection.");
  form->OnLineClick();
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_EQ(form->CableOk, 0);
  EXPECT_EQ(form->windowTitle(), "Receive: Offline");
  form->CloseClick();
  EXPECT_FALSE(form->isVisible());

  EXPECT_EQ(GpsConnection.CableOk, 1);
  EXPECT_EQ(GpsConnection.DataSeen, 1);
  ASSERT_TRUE(gps && gps->GpsPort->Active());
  Pump(50);
  gps->Timer1Timer();
  EXPECT_NEAR(CurrentMap.NavState.LatDeg, 52.85, 1e-6);
  ASSERT_TRUE(pty.Write(second + "\r\n"));
  Pump(100);
  gps->Timer1Timer();
  EXPECT_NEAR(CurrentMap.NavState.LatDeg, 52.875, 1e-6);
  delete gps.data();
  ResetNavState(CurrentMap.NavState, false);
}

// The route a GPS window simulates is received again and stored: the stored
// route is updated in place, so the simulation goes on over the node it
// holds, now with the received points.
TEST_F(ReceiveTest, RouteReplacedUnderTheSimulation) {
  TempDir dir;
  OpenProject(dir, "voyage");
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("voyage.TRC"));
  auto point = [](int32_t number, const std::string& name, const std::string& lat) {
    TWayPointRec w;
    w.Number = number;
    w.Data.Name = name;
    w.Data.Pos = PositionRec{lat, 'N', "00400.000", 'E'};
    return w;
  };
  CurrentWaypoints->Add(point(11, "ALPHA", "5200.000"));
  CurrentWaypoints->Add(point(12, "BRAVO", "5210.000"));
  TRouteRec route;
  route.Name = "01";
  route.Number = 1;
  route.Points = std::make_unique<TIntList>();
  route.Points->Add(1, 11);
  route.Points->Add(2, 12);
  CurrentRoutes->Add(route);
  const TRouteRec* held = CurrentRoutes->FindByName("01");
  ASSERT_NE(held, nullptr);

  SimulationStart.Speed = 6;
  QPointer<TPositionForm> gps = new TPositionForm();
  gps->Timer1->stop();
  gps->SetActiveRoute("01");
  prompt.Expect(prompt::Answer::Yes, "Start simulation ?");
  gps->SimulateClick();
  ASSERT_TRUE(gps->Loop.Simulating);
  auto step = [&] {
    for (int k = 0; k < 30; ++k) {
      clock.AdvanceMs(1000);
      gps->Timer1Timer();
    }
  };
  gps->Timer1Timer();  // the first step
  step();
  EXPECT_EQ(gps->Loop.Display.ToWpLabel, "BRAVO (database)");

  GoOnline();
  const std::string stream = NmeaSentence("GPWPL,5200.000,N,00400.000,E,ALPHA") + "\r\n" +
                             NmeaSentence("GPWPL,5205.000,N,00400.000,E,CHARLY") + "\r\n" +
                             NmeaSentence("GPWPL,5215.000,N,00400.000,E,DELTA") + "\r\n" +
                             NmeaSentence("GPRTE,1,1,c,01,ALPHA,CHARLY,DELTA") + "\r\n";
  ASSERT_TRUE(pty.Write(stream));
  Pump(50);
  form->Timer1Timer();
  form->OffLineClick();
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  form->StoreClick();
  ASSERT_EQ(CurrentRoutes->Count, 1);
  ASSERT_EQ(CurrentRoutes->FindByName("01"), held);
  EXPECT_EQ(held->Points->Count, 3);

  step();
  EXPECT_TRUE(gps->Loop.Simulating);
  EXPECT_EQ(gps->Loop.Display.ToWpLabel, "CHARLY (database)");
  delete gps.data();
  SimulationStart = SimulateRec{};
  ResetNavState(CurrentMap.NavState, false);
}

// A route of twelve sentences fed in any order is built in sentence order;
// a missing sentence drops the route with one message.
TEST(ReceiveLoop, LongRouteInSentenceOrder) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 60;
  std::vector<std::string> sentences;
  std::vector<std::string> names;
  for (int n = 1; n <= 12; ++n) {
    std::string body = "GPRTE,12," + std::to_string(n) + ",c,7";
    for (int k = 0; k < 5; ++k) {
      names.push_back("P" + std::to_string((n - 1) * 5 + k + 1));
      body += "," + names.back();
    }
    sentences.push_back(NmeaSentence(body));
  }
  std::mt19937 random(7);
  std::shuffle(sentences.begin(), sentences.end(), random);
  ReceiveLoop loop;
  for (const std::string& s : sentences) loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  EXPECT_EQ(RouteIdOf(loop.Routes[0]), "7");
  EXPECT_EQ(RouteWaypointNames(loop.Routes[0]), names);
  EXPECT_TRUE(prompt.Records().empty());

  for (const std::string& s : sentences)
    if (NmeaField(3, s) != "5") loop.HandleLine(0, 1, s);
  loop.Routes.clear();
  prompt.Expect(prompt::Answer::Ok, "Error in sequence of RTE sentences");
  loop.BuildRoutes();
  EXPECT_TRUE(loop.Routes.empty());
  EXPECT_EQ(prompt.Records().size(), 1u);
  // The last sentence missing: the same.
  for (const std::string& s : sentences)
    if (NmeaField(3, s) != "12") loop.HandleLine(0, 1, s);
  prompt.Expect(prompt::Answer::Ok, "Error in sequence of RTE sentences");
  loop.BuildRoutes();
  EXPECT_TRUE(loop.Routes.empty());
  ResetConnections();
  MaxRoutePoints = 0;
}

// A route received complete stays when a later transfer of it is cut off;
// a route sent twice with an edited point gives one route, the later one.
TEST(ReceiveLoop, OnlyACompleteLaterTransferReplacesARoute) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 60;
  // Route 7 in twelve sentences; the first name of sentence 5 as given.
  auto transfer = [](const std::string& fifth) {
    std::vector<std::string> sentences;
    for (int n = 1; n <= 12; ++n) {
      std::string body = "GPRTE,12," + std::to_string(n) + ",c,7";
      for (int k = 0; k < 5; ++k) body += "," + (n == 5 && k == 0 ? fifth : "P" + std::to_string((n - 1) * 5 + k + 1));
      sentences.push_back(NmeaSentence(body));
    }
    return sentences;
  };
  auto fifthName = [](const ReceiveLoop& loop) { return RouteWaypointNames(loop.Routes.at(0)).at(20); };
  ReceiveLoop loop;
  for (const std::string& s : transfer("P21")) loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  const std::string complete = loop.Routes[0];

  // The second transfer cut after 4 of 12 sentences.
  const std::vector<std::string> again = transfer("P21");
  for (size_t i = 0; i < 4; ++i) loop.HandleLine(0, 1, again[i]);
  prompt.Expect(prompt::Answer::Ok, "Error in sequence of RTE sentences");
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  EXPECT_EQ(loop.Routes[0], complete);

  // Sent twice within one transfer, the second time with an edited point.
  loop.Routes.clear();
  for (const std::string& s : transfer("P21")) loop.HandleLine(0, 1, s);
  for (const std::string& s : transfer("EDITED")) loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  EXPECT_EQ(fifthName(loop), "EDITED");
  // And in a later transfer: the complete one replaces the route.
  for (const std::string& s : transfer("LATER")) loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  EXPECT_EQ(fifthName(loop), "LATER");
  EXPECT_EQ(prompt.Records().size(), 1u);
  ResetConnections();
  MaxRoutePoints = 0;
}

// Transfers kept until "Store" (a GPS streaming positions holds the end of
// each transfer back): the newest complete transfer of a route is built,
// never sentences of two transfers mixed.
TEST(ReceiveLoop, TransfersKeptUntilStoreBuildTheNewestComplete) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 60;
  auto transfer = [](int total, const std::string& tag) {
    std::vector<std::string> sentences;
    for (int n = 1; n <= total; ++n) {
      std::string body = "GPRTE," + std::to_string(total) + "," + std::to_string(n) + ",c,7";
      for (int k = 0; k < 5; ++k) body += "," + tag + std::to_string((n - 1) * 5 + k + 1);
      sentences.push_back(NmeaSentence(body));
    }
    return sentences;
  };
  const struct {
    const char* what;
    int resendTotal;
    const char* resendTag;
  } cases[] = {{"cut resend with another count", 10, "P"}, {"edited cut resend", 12, "Q"}};
  for (const auto& c : cases) {
    ReceiveLoop loop;
    for (const std::string& s : transfer(12, "P")) loop.HandleLine(0, 1, s);
    const std::vector<std::string> resend = transfer(c.resendTotal, c.resendTag);
    for (size_t i = 0; i < 4; ++i) loop.HandleLine(0, 1, resend[i]);
    loop.BuildRoutes();
    ASSERT_EQ(loop.Routes.size(), 1u) << c.what;
    const std::vector<std::string> names = RouteWaypointNames(loop.Routes[0]);
    ASSERT_EQ(names.size(), 60u) << c.what;
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "P" + std::to_string(i + 1)) << c.what;
    EXPECT_TRUE(prompt.Records().empty()) << c.what;
  }
  // The same sentence twice in a row is one sentence, not a new transfer.
  ReceiveLoop loop;
  const std::vector<std::string> once = transfer(3, "R");
  for (const std::string& s : {once[0], once[1], once[1], once[2]}) loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  EXPECT_EQ(loop.Routes.size(), 1u);
  EXPECT_TRUE(prompt.Records().empty());
  ResetConnections();
  MaxRoutePoints = 0;
}

// A received route of other points replaces only the route of its very
// name, keeping its node and number: "1" is not the stored "01", nor "01"
// the stored "1" (the upload numbers routes from 0 on whatever they are
// named). Received again, it changes nothing.
TEST(ReceiveLoop, OnlyARouteOfTheSameNameIsReplaced) {
  ScriptedPrompt prompt;
  MaxRoutePoints = 20;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  for (const char* name : {"HOME", "ISLE"}) {
    TWayPointRec w;
    w.Number = CurrentWaypoints->MaxNumber() + 1;
    w.Data.Name = name;
    w.Data.Pos = {"5300.000", 'N', "00500.000", 'E'};
    CurrentWaypoints->Add(w);
  }
  struct Case {
    const char* stored;
    const char* received;
    bool replaced;
  };
  for (const Case& c : {Case{"01", "1", false}, Case{"1", "01", false}, Case{"01", "01", true}, Case{"7", "7", true}}) {
    SCOPED_TRACE(c.received);
    CurrentRoutes->Clear();
    TRouteRec old;
    old.Number = 4;
    old.Name = c.stored;
    old.Points = std::make_unique<TIntList>();
    old.Points->Add(1, 1);
    old.Points->Add(2, 2);
    TRouteRec* held = CurrentRoutes->Add(old);
    for (int round = 0; round < 2; ++round) {
      CurrentRoutes->Modified = false;
      MergeReceived({}, {std::string(c.received) + "\t1\tISLE\tHOME"});
      EXPECT_EQ(CurrentRoutes->IsModified(), round == 0);
    }
    ASSERT_EQ(CurrentRoutes->Count, c.replaced ? 1 : 2);
    EXPECT_EQ(CurrentRoutes->Oldest, held);
    EXPECT_EQ(held->Number, 4);
    EXPECT_EQ(fixture::PointsOf(held), (c.replaced ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{1, 2}));
    if (!c.replaced) {
      EXPECT_EQ(CurrentRoutes->Newest->Name, c.received);
      EXPECT_EQ(fixture::PointsOf(CurrentRoutes->Newest), (std::vector<int32_t>{2, 1}));
    }
  }
  // The points of a route the batch replaced are no stored route any more:
  // received after it, they are kept as a route of their own.
  CurrentRoutes->Clear();
  CurrentRoutes->Add(fixture::Route(1, "00", 0, {1, 2}));
  MergeReceived({}, {"00\t1\tISLE\tHOME", "01\t1\tHOME\tISLE"});
  ASSERT_EQ(CurrentRoutes->Count, 2);
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("00")), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("01")), (std::vector<int32_t>{1, 2}));
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  MaxRoutePoints = 0;
}

// A slow transfer, a waypoint every 1.5 s for 20 s, is not cut off; it ends
// 5 s after its last new waypoint.
TEST(ReceiveLoop, SlowTransferEndsFiveSecondsAfterItsLastWaypoint) {
  ReceiveLoop loop;
  loop.RteSentences = {NmeaSentence("GPRTE,1,1,c,1,W0")};
  int lastAdd = 0, endedAt = -1;
  for (int t = 0; t <= 40000 && endedAt < 0; t += 500) {
    if (t % 1500 == 0 && t <= 20000) {
      loop.Waypoints.insert("W" + std::to_string(t));
      lastAdd = t;
    }
    if (loop.EndOfTransferTick()) endedAt = t;
  }
  ASSERT_GE(endedAt, 0);
  EXPECT_GE(endedAt - lastAdd, 5000);
  EXPECT_LE(endedAt - lastAdd, 6000);
}

// A position sentence with empty course or speed fields shows no "NNN": the
// panel keeps what the last value was.
TEST(ReceiveLoop, EmptyCourseAndSpeedKeepTheShownValues) {
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  ReceiveLoop loop;
  auto feed = [&](const std::string& body) {
    loop.Receive(NmeaSentence(body) + "\r\n");
    loop.Tick();
  };
  feed("GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A");
  ASSERT_EQ(loop.Display.Course, "230");
  ASSERT_EQ(loop.Display.Speed, "5.6");
  for (const char* body : {"GPVTG,,T,,M,,N,,K,N", "GPRMC,094738,A,5251.0093,N,00518.8170,E,,,200818,1.4,E,A"}) {
    feed(body);
    EXPECT_EQ(loop.Display.Course, "230") << body;
    EXPECT_EQ(loop.Display.Speed, "5.6") << body;
  }
  feed("GPVTG,231,T,,M,5.7,N,,K,A");
  EXPECT_EQ(loop.Display.Course, "231");
  EXPECT_EQ(loop.Display.Speed, "5.7");
  ResetConnections();
}

// Hostile waypoint sentences are cleaned of the transfer text's separators
// or ignored.
TEST(ReceiveLoop, HostileWaypointsAreCleanedOrIgnored) {
  GpsConnection.Com.DeviceType = 5;
  ReceiveLoop loop;
  for (const std::string& body :
       {std::string("GPWPL,5300.000,,00500.000,E,EMPTY"), std::string("GPWPL,abc,N,00500.000,E,ABC"),
        std::string("GPWPL,5300.000,N,00500.000,X,BADEW"), std::string("GPWPL,5300.000,N,,E,NOLON")})
    loop.HandleLine(0, 1, NmeaSentence(body));
  EXPECT_TRUE(loop.Waypoints.empty());
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5300.000,N,00500.000,E,A@B\tC"));
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5301.000,N,00501.000,E,MA5   4" + std::string(22, '-')));
  ASSERT_EQ(loop.Waypoints.size(), 2u);
  EXPECT_EQ(*loop.Waypoints.begin(), "A-B-C\t5300.000\tN\t00500.000\tE\t0\t");
  // The name as received; the stored rule trims it once, at store.
  EXPECT_EQ(loop.Waypoints.rbegin()->substr(0, 7), "MA5   \t");
  ResetConnections();
}

// A stored waypoint updated by a received one of the same (padded) name keeps
// its number, picture, marks and use count; empty route slots are no missing
// waypoints; a route of the same name is updated in its node.
TEST(ReceiveLoop, StoreUpdatesInPlace) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 1;
  MaxRoutePoints = 20;
  ProjectOpen = true;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TWayPointRec ma5;
  ma5.Number = 7;
  ma5.Data.Name = "MA5";
  ma5.Data.Pos = {"5303.420", 'N', "00521.610", 'E'};
  ma5.Data.Picture = "ma5.jpg";
  ma5.Data.ChartDatum = 1;
  ma5.Upload = false;
  CurrentWaypoints->Add(ma5);
  TRouteRec old;
  old.Number = 3;
  old.Name = "02";
  old.Points = std::make_unique<TIntList>();
  old.Points->Add(1, 7);
  old.Points->Add(2, 7);
  CurrentRoutes->Add(old);
  CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
  ASSERT_EQ(CurrentWaypoints->FindByName("MA5")->RouteUseCount, 2);
  TRouteRec* held = CurrentRoutes->FindByName("02");

  ReceiveLoop loop;
  loop.HandleLine(0, 1, "$GPWPL,5303.420,N,00521.610,E,MA5   4----------------------*64");
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5304.000,N,00522.000,E,HAVENH4" + std::string(22, '-')));
  loop.HandleLine(0, 1, "$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33");
  loop.HandleLine(0, 1, "$GPRTE,4,4,C,02,------,------,------,------,------*39");
  for (int n : {1, 2})
    loop.HandleLine(0, 1, NmeaSentence("GPRTE,4," + std::to_string(n) + ",C,02,MA5   ,MA5   ,MA5   ,MA5   ,MA5   "));
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 1u);
  prompt.Expect(prompt::Answer::Ok, "waypoints not found : HAVE02, KANAAL, MARINA");
  MergeReceived(loop.Waypoints, loop.Routes);
  ASSERT_EQ(prompt.Records().size(), 1u) << "empty slots are not reported";
  ASSERT_EQ(CurrentWaypoints->Count, 2);
  const TWayPointRec* w = CurrentWaypoints->FindByName("MA5");
  ASSERT_NE(w, nullptr);
  // The received MA5 lies at the stored one's place: it is that point, kept
  // as stored.
  EXPECT_EQ(w->Number, 7);
  EXPECT_EQ(w->Data.Pos.Lat, "5303.420");
  EXPECT_EQ(w->Data.Picture, "ma5.jpg");
  EXPECT_EQ(w->Data.ChartDatum, 1);
  EXPECT_FALSE(w->Upload);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentRoutes->FindByName("02"), held);
  EXPECT_EQ(held->Number, 3);
  EXPECT_EQ(held->Points->Count, 12);
  EXPECT_EQ(w->RouteUseCount, 11);

  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  ProjectOpen = false;
  MaxRoutePoints = 0;
  ResetConnections();
}

TEST(ReceiveLoop, RouteIdsAreMatchedWhole) {
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 20;
  ReceiveLoop loop;
  // Sorted, the sentence of route 12 comes before the two of route 1.
  for (const std::string& s : {NmeaSentence("GPRTE,1,1,c,12,AAA,BBB"), NmeaSentence("GPRTE,2,1,c,1,CCC,DDD,EEE,FFF,GGG"),
                                NmeaSentence("GPRTE,2,2,c,1,HHH")})
    loop.HandleLine(0, 1, s);
  loop.BuildRoutes();
  ASSERT_EQ(loop.Routes.size(), 2u);
  EXPECT_EQ(loop.Routes[0], "1\t1\tCCC\tDDD\tEEE\tFFF\tGGG\t2\tHHH");
  EXPECT_EQ(loop.Routes[1], "12\t1\tAAA\tBBB");
  EXPECT_TRUE(loop.RteSentences.empty());
  EXPECT_EQ(RouteWaypointNames(loop.Routes[0]), (std::vector<std::string>{"CCC", "DDD", "EEE", "FFF", "GGG", "HHH"}));
  ResetConnections();
  MaxRoutePoints = 0;
}

// A transfer as real receivers name it: 20 points "001".."020" and a route
// over them are stored whole, two nameless points at different places get a
// default name each, and the new numbers pass over a number that a route
// still names.
TEST(ReceiveLoop, WholeTransferOfNumberedPointsIsStored) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 20;
  ProjectOpen = true;
  ReceiveProject.SaveProject = [] { return true; };
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  // A route of the project names point 2, which the load dropped.
  TWayPointRec home;
  home.Number = 1;
  home.Data.Name = "HOME";
  home.Data.Pos = {"5700.000", 'N', "01100.000", 'E'};
  CurrentWaypoints->Add(home);
  CurrentRoutes->Add(fixture::Route(1, "BACK", 0, {2, 1}));

  ReceiveLoop loop;
  std::string names[20];
  for (int k = 0; k < 20; ++k) {
    names[k] = ZeroPad(std::to_string(k + 1), 3);
    loop.HandleLine(0, 1, NmeaSentence("GPWPL,57" + ZeroPad(std::to_string(k), 2) + ".000,N,01144.345,E," + names[k]));
  }
  for (int s = 0; s < 4; ++s) {
    std::string body = "GPRTE,4," + std::to_string(s + 1) + ",c,7";
    for (int k = 0; k < 5; ++k) body += "," + names[s * 5 + k];
    loop.HandleLine(0, 1, NmeaSentence(body));
  }
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5800.000,N,01000.000,E,"));
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5801.000,N,01001.000,E,"));
  loop.BuildRoutes();
  ASSERT_EQ(loop.Waypoints.size(), 22u);
  ASSERT_EQ(loop.Routes.size(), 1u);
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  EXPECT_TRUE(StoreReceived(loop.Waypoints, loop.Routes, loop.Received));
  EXPECT_FALSE(loop.Received);
  ASSERT_EQ(CurrentWaypoints->Count, 23);
  ASSERT_EQ(CurrentRoutes->Count, 2);
  const TRouteRec* route = CurrentRoutes->Newest;
  ASSERT_EQ(route->Points->Count, 20);
  int k = 0;
  for (IntListNode* n = route->Points->Oldest; n; n = n->Newer, ++k) {
    const TWayPointRec* w = CurrentWaypoints->FindByNumber(n->Value);
    ASSERT_NE(w, nullptr) << k;
    EXPECT_EQ(w->Data.Name, names[k]);
    EXPECT_EQ(w->Data.Pos.Lat, "57" + ZeroPad(std::to_string(k), 2) + ".000");
  }
  // Point 2 stays unknown to the route "BACK": no new point took its number.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2), nullptr);
  std::set<std::string> defaults;
  for (TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer)
    if (w->Data.Pos.Lat.rfind("580", 0) == 0) defaults.insert(w->Data.Name);
  EXPECT_EQ(defaults.size(), 2u);
  // Saved and read back whole.
  TempDir dir;
  const std::string file = dir.file("trip.WQD");
  ASSERT_TRUE(SaveDataFile(file, *CurrentWaypoints, *CurrentRoutes));
  const std::string before = CurrentWaypoints->SectionText() + CurrentRoutes->SectionText(true);
  prompt.AllowAnyMessage(true);  // the load names the route over the dropped point
  TWayPointClass points(true, file, 0);
  TRouteClass routes(true, file, 0);
  EXPECT_EQ(points.SectionText() + routes.SectionText(true), before);

  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  ReceiveProject = {};
  ProjectOpen = false;
  MaxRoutePoints = 0;
  ResetConnections();
}

// A "Store" that refused a record says so and keeps the received flag, so
// that closing the window still asks.
TEST(ReceiveLoop, StoreThatRefusedKeepsTheReceivedFlag) {
  ScriptedPrompt prompt;
  GpsConnection.Com.DeviceType = 5;
  ProjectOpen = true;
  int saves = 0;
  ReceiveProject.SaveProject = [&] { return ++saves > 0; };
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  ReceiveLoop loop;
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,5700.000,N,01144.345,E,GOOD"));
  loop.HandleLine(0, 1, NmeaSentence("GPWPL,9500.000,N,01144.345,E,POLE"));
  ASSERT_EQ(loop.Waypoints.size(), 2u);
  prompt.Expect(prompt::Answer::Ok, "POLE");
  prompt.Expect(prompt::Answer::Yes, kStoreQuestion);
  EXPECT_TRUE(StoreReceived(loop.Waypoints, loop.Routes, loop.Received));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(CurrentWaypoints->Count, 1);
  EXPECT_TRUE(loop.Received) << "the refused record was not stored";

  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  ReceiveProject = {};
  ProjectOpen = false;
  ResetConnections();
}

TEST(ReceiveLoop, StoreMergesByNameAndNumbersRoutes) {
  ScriptedPrompt prompt;
  TempDir dir;
  const std::string data = dir.file("trip.WQD");
  ProjectOpen = false;
  CurrentProject.projectfile = dir.file("trip.gpr");
  bool refused = false;
  ReceiveProject.NewProject = [&] { return !refused; };
  std::string shown;
  ReceiveProject.ShowProject = [&](const std::string& t) { shown = t; };

  std::set<std::string> points = {"HOME\t5300.000\tN\t00500.000\tE\t0\t", "ISLE\t5310.000\tN\t00510.000\tE\t1\tx"};
  std::vector<std::string> routes = {"ABC\t1\tHOME\tISLE"};
  bool received = true;

  refused = true;
  EXPECT_FALSE(StoreReceived(points, routes, received));
  EXPECT_FALSE(ProjectOpen);
  EXPECT_EQ(CurrentWaypoints, nullptr);

  refused = false;
  prompt.Expect(prompt::Answer::No, "Do want to continue?");
  EXPECT_FALSE(StoreReceived(points, routes, received));
  EXPECT_TRUE(ProjectOpen);
  EXPECT_EQ(shown, "project : trip.gpr");
  ASSERT_NE(CurrentWaypoints, nullptr);
  EXPECT_EQ(CurrentWaypoints->FileName, data);
  EXPECT_EQ(CurrentWaypoints->Count, 2);
  EXPECT_TRUE(received) << "refused save keeps the data unsaved";
  // A name that is not a number becomes the next route number, "01".
  ASSERT_NE(CurrentRoutes->FindByName("01"), nullptr);

  // The same name 1 nm away: a point of its own, named in the box; the
  // stored HOME stays where it is, the route runs to the received one.
  points = {"HOME\t5301.000\tN\t00501.000\tE\t0\t"};
  routes = {"01\t1\tISLE\tHOME"};
  prompt.Expect(prompt::Answer::Ok, "HOME -> HOME-1");
  prompt.Expect(prompt::Answer::Yes, "Do want to continue?");
  EXPECT_TRUE(StoreReceived(points, routes, received));
  EXPECT_FALSE(received);
  EXPECT_EQ(CurrentWaypoints->Count, 3);
  EXPECT_EQ(CurrentWaypoints->FindByName("HOME")->Data.Pos.Lat, "5300.000");
  EXPECT_EQ(CurrentWaypoints->FindByName("HOME-1")->Data.Pos.Lat, "5301.000");
  ASSERT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentRoutes->FindByName("01")->Number, 1);
  EXPECT_EQ(fixture::PointsOf(CurrentRoutes->FindByName("01")),
            (std::vector<int32_t>{CurrentWaypoints->FindByName("ISLE")->Number,
                                  CurrentWaypoints->FindByName("HOME-1")->Number}));
  // At its own place it is the stored point: nothing added.
  points = {"HOME\t5300.000\tN\t00500.000\tE\t0\t"};
  received = true;
  prompt.Expect(prompt::Answer::Yes, "Do want to continue?");
  EXPECT_TRUE(StoreReceived(points, routes, received));
  EXPECT_EQ(CurrentWaypoints->Count, 3);
  EXPECT_FALSE(ReadFile(data).empty());

  // Nothing received: nothing; an empty list: the information.
  EXPECT_FALSE(StoreReceived(points, routes, received));
  received = true;
  prompt.Expect(prompt::Answer::Ok, "No data to store");
  EXPECT_FALSE(StoreReceived({}, {}, received));

  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  ProjectOpen = false;
  ReceiveProject = {};
  CurrentProject = ProjectRec{};
}

// A GPS that writes its checksums in lower case sends its waypoints; a
// checksum that is wrong in either case is refused.
TEST(ReceiveLoop, LowerCaseChecksumsAreGood) {
  GpsConnection.Com.DeviceType = 5;
  ReceiveLoop loop;
  for (std::string line : Lines(ReadFile(TestData("nmea/gpsbabel-waypoints.nmea")))) {
    for (size_t i = line.find('*'); i < line.size(); ++i)
      if (line[i] >= 'A' && line[i] <= 'F') line[i] = static_cast<char>(line[i] - 'A' + 'a');
    loop.HandleLine(0, 1, line);
  }
  loop.HandleLine(0, 1, "$GPWPL,3600.000,N,08600.000,W,BADSUM*0a");
  loop.HandleLine(0, 1, "$GPWPL,3600.000,N,08600.000,W,BADSUM*0A");
  EXPECT_EQ(loop.Waypoints.size(), 9u);
  EXPECT_EQ(loop.StatusText, "WPL GC317D");
  ResetConnections();
}

}  // namespace
