// The active route of the raster chart and the GPS window is the route the
// navigator chose, through manager commands, project save, close and reopen
// and chart reloads, until it is deleted or another is chosen.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <random>

#include "ChartFolders.h"
#include "ChartWindowState.h"
#include "Pty.h"
#include "QtTestSupport.h"
#include "charts/map.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "linechart/linechart_view.h"
#include "link/DeviceLink.h"
#include "link/Position.h"
#include "link/Receive.h"
#include "link/SerialPortNG.h"
#include "records/ChartRefresh.h"
#include "records/database.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

class ActiveRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorkingDir_ = WorkingDir;
    MaxRoutePoints = 20;
    WorkingDir = dir.path();
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("chart.bmp"))));
    ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"),
                                   "[chart.bmp]\r\nMapName=chart.bmp\r\nscaletype=0\r\nxpixels=800\r\nypixels=600\r\n"
                                   "x0=5\r\nxscale=0.00166666666666667\r\ny0=53\r\nyscale=0.00166666666666667\r\n"));
  }
  void TearDown() override {
    if (gps) {
      gps->close();
      delete gps;
    }
    if (map) {
      map->close();
      delete map;
    }
    if (ProjectOpen) {
      prompts.AllowAnyMessage(true);
      CloseProject();
    }
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentTrack.reset();
    MaxRoutePoints = 0;
    WorkingDir = savedWorkingDir_;
  }

  // A project of five routes "01".."05" from Wk to Wk+1, each on its own day.
  void OpenProjectWithRoutes() {
    prompts.FileAnswer(true, dir.file("voyage.GPR"));
    ASSERT_TRUE(NewProject());
    for (int n = 1; n <= 10; ++n) {
      TWayPointRec w;
      w.Number = n;
      w.Data.Name = "W" + std::to_string(n);
      w.Data.Pos = LatLonToPosition(52.9 - n / 100.0, 5.1 + n / 100.0);
      CurrentWaypoints->Add(w);
    }
    for (int k = 1; k <= 5; ++k) {
      TRouteRec r;
      r.Number = k;
      r.Name = RouteNumberName(k);
      ASSERT_TRUE(dt::TryEncodeDateTime(2024, 6, k, 10, 0, 0, 0, r.When));
      r.Points = std::make_unique<TIntList>();
      r.Points->Add(1, 2 * k - 1);
      r.Points->Add(2, 2 * k);
      CurrentRoutes->Add(r);
    }
    ASSERT_TRUE(SaveProject(true));
    map = new TMapForm;
    map->show();
    CurrentMap.MapWindowOpen = 1;
    Pump(20);
    map->Timer1Timer();
    map->LoadChart(CurrentMap, dir.file("chart.bmp"));
    gps = new TPositionForm(map);
    gps->Timer1->stop();
    gps->UpLinkTimer->stop();
    CurrentMap.NavState.GpsWindowOpen = 1;
  }
  TRouteRec* ByWhen(TDateTime when) {
    for (TRouteRec* r = CurrentRoutes ? CurrentRoutes->Oldest : nullptr; r; r = r->Newer)
      if (r->When == when) return r;
    return nullptr;
  }
  void Choose(TRouteRec* r) {
    map->FillRouteTree(r);
    chosen = r->When;
  }
  // The chart (its field, its tree, what it draws) and the GPS window hold
  // the chosen route, or none.
  void ExpectChosen(const std::string& step) {
    TRouteRec* r = chosen != 0 ? ByWhen(chosen) : nullptr;
    ASSERT_TRUE(chosen == 0 || r) << step;
    EXPECT_EQ(map->ActiveRoute(), r) << step;
    EXPECT_EQ(gps->ActiveRoute(), r) << step;
    const std::string name = r ? r->Name : std::string();
    EXPECT_EQ(map->ActiveRouteName, name) << step;
    EXPECT_EQ(gps->ActiveRouteName, name) << step;
    const std::string text = r ? CurrentRoutes->FromToText(r, 2) : std::string();
    EXPECT_EQ(FromQ(map->Edit7->text()), text) << step;
    EXPECT_EQ(gps->ActiveRouteText, text) << step;
    // The drawing is given that route.
    EXPECT_EQ(map->DrawState().ActiveRouteId, r ? r->Id : 0) << step;
  }
  // One manager command on route r, in a manager opened for it.
  void Manager(int command, TRouteRec* r) {
    auto* form = new TDatabaseForm();
    SelectedRoute = form->FillRouteTree(r);
    switch (command) {
      case 0:
        prompts.Expect(prompt::Answer::Yes, "Remove Route : ");
        form->DelRouteClick();
        break;
      case 1: form->BitBtn2Click(); break;
      case 2: form->Copy1Click(); break;
      case 3: form->Reverse1Click(); break;
      default: form->CheckRoutes1Click(); break;
    }
    delete form;
  }
  void SaveCloseReopen() {
    prompts.Expect(prompt::Answer::Yes, "Are you sure, your current project will be stored");
    ASSERT_TRUE(CloseProject());
    LoadProject(dir.file("voyage.GPR"), false);
    ASSERT_TRUE(CurrentRoutes);
  }

  TempDir dir;
  ChartFolders folders{dir.path(), dir.path()};
  ChartWindowState chartState;
  FakeClock clock;
  ScriptedPrompt prompts;
  QPointer<TMapForm> map;
  QPointer<TPositionForm> gps;
  TDateTime chosen = 0;

 private:
  std::string savedWorkingDir_;
};

TEST_F(ActiveRoute, KeptThroughEveryRenumberingCommandAfterADelete) {
  OpenProjectWithRoutes();
  Choose(CurrentRoutes->FindByName("02"));
  ASSERT_EQ(FromQ(map->Edit7->text()), "W3 - W4");
  ExpectChosen("chosen");
  // Del in the manager does not renumber; each command after it does.
  Manager(0, CurrentRoutes->FindByName("01"));
  ExpectChosen("01 deleted");
  const char* names[] = {"", "Store", "Copy", "Reverse", "Check routes"};
  for (int command : {4, 1, 2, 3}) {
    Manager(command, CurrentRoutes->FindByName("04"));
    ExpectChosen(names[command]);
    Manager(0, CurrentRoutes->Oldest != ByWhen(chosen) ? CurrentRoutes->Oldest : CurrentRoutes->Newest);
    ExpectChosen(std::string(names[command]) + ", then a delete");
  }
  ASSERT_TRUE(SaveProject(true));
  ExpectChosen("project save");
  EXPECT_EQ(FromQ(map->Edit7->text()), "W3 - W4");
  SaveCloseReopen();
  ExpectChosen("closed and opened again");
  map->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ExpectChosen("chart reloaded");
  EXPECT_EQ(FromQ(map->Edit7->text()), "W3 - W4");
}

TEST_F(ActiveRoute, DelActiveRouteLeavesNoneActive) {
  OpenProjectWithRoutes();
  Choose(CurrentRoutes->FindByName("03"));
  const TDateTime deleted = chosen;
  ExpectChosen("chosen");
  prompts.Expect(prompt::Answer::Yes, "Delete active ROUTE : 03\rW5 - W6 ?");
  map->PopItem("DelActiveRoute1")->trigger();
  chosen = 0;
  ExpectChosen("deleted");
  EXPECT_EQ(CurrentRoutes->Count, 4);
  EXPECT_EQ(map->TreeView1->currentItem(), nullptr);
  // Saved, closed and opened: still none.
  SaveCloseReopen();
  EXPECT_EQ(ByWhen(deleted), nullptr);
  EXPECT_EQ(CurrentRoutes->Count, 4);
  ExpectChosen("closed and opened again");
}

// Random sequences of manager commands, saves, reopens, chart reloads,
// choices and drops: the chart and the GPS window hold the chosen route, or
// none, throughout.
TEST_F(ActiveRoute, PropertyOverCommandSequences) {
  OpenProjectWithRoutes();
  std::mt19937 rng(68);
  auto pick = [&]() -> TRouteRec* {
    std::vector<TRouteRec*> all;
    for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) all.push_back(r);
    return all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
  };
  Choose(pick());
  for (int step = 0; step < 120; ++step) {
    clock.local += 1.0 / 24;  // copies are made at distinct moments
    const int what = std::uniform_int_distribution<int>(0, 9)(rng);
    std::string label = "step " + std::to_string(step) + " kind " + std::to_string(what);
    if (what <= 4) {
      TRouteRec* r = pick();
      if (what == 0 && (CurrentRoutes->Count <= 3 || r->When == chosen)) continue;
      Manager(what, r);
    } else if (what == 5) {
      ASSERT_TRUE(SaveProject(true));
    } else if (what == 6) {
      SaveCloseReopen();
    } else if (what == 7) {
      map->LoadChart(CurrentMap, dir.file("chart.bmp"));
    } else if (what == 8 && CurrentRoutes->Count > 3) {
      // The active route deleted in the manager or on the chart, or the
      // selection cleared: none is active, through the next steps too,
      // until one is chosen.
      const int how = std::uniform_int_distribution<int>(0, 2)(rng);
      if (chosen == 0) continue;
      if (how == 0) {
        Manager(0, ByWhen(chosen));
      } else if (how == 1) {
        prompts.Expect(prompt::Answer::Yes, "Delete active ROUTE : ");
        map->PopItem("DelActiveRoute1")->trigger();
      } else {
        map->TreeNodeSelected(nullptr);
      }
      chosen = 0;
    } else {
      Choose(pick());
    }
    ExpectChosen(label);
    if (HasFailure()) return;
  }
}

// Two routes of one name: only the chosen one is drawn and followed, also by
// a GPS window opened from the chart and after a close and reopen.
TEST_F(ActiveRoute, OfTwoRoutesOfOneNameOnlyTheChosenIsDrawnAndFollowed) {
  OpenProjectWithRoutes();
  CurrentRoutes->Rename(CurrentRoutes->FindByNumber(2), "HOME");
  CurrentRoutes->Rename(CurrentRoutes->FindByNumber(4), "HOME");
  map->RoutesChangedRefresh();
  // The one a lookup by name does not find.
  TRouteRec* second = CurrentRoutes->FindByNumber(CurrentRoutes->FindByName("HOME")->Number == 4 ? 2 : 4);
  const std::string text = CurrentRoutes->FromToText(second, 2);
  Choose(second);
  ExpectChosen("chosen");

  // "Connect GPS" on the chart: the new window follows that route.
  gps->close();
  delete gps;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ports::SetDevice(0, pty.SlavePath());
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  GpsConnection.Com.AutoUpdate = 0;
  FakeEventWait wait{&clock};
  wait.onStep = [] { Pump(5); };
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  map->ConnectGPSButton->click();
  gps = PositionForm;
  ASSERT_TRUE(gps);
  gps->Timer1->stop();
  gps->UpLinkTimer->stop();
  ExpectChosen("GPS window connected");
  EXPECT_EQ(gps->ActiveRouteText, text);
  gps->close();
  delete gps;
  ports::ClearDevices();
  ResetConnections();

  gps = new TPositionForm(map);
  gps->Timer1->stop();
  gps->UpLinkTimer->stop();
  CurrentMap.NavState.GpsWindowOpen = 1;
  map->FillRouteTree(second);
  SaveCloseReopen();
  ExpectChosen("closed and opened again");
  EXPECT_EQ(CurrentRoutes->FindByNumber(2)->Name, "HOME");
  EXPECT_EQ(CurrentRoutes->FindByNumber(4)->Name, "HOME");
  EXPECT_EQ(FromQ(map->Edit7->text()), text);
}

// Once the navigator's route is deleted (on the chart or in the manager) or
// cleared, later manager changes and a reopen keep none active, until a
// route is chosen again.
TEST_F(ActiveRoute, NoneStaysActiveAfterADeleteOrAClear) {
  OpenProjectWithRoutes();
  for (int way : {0, 1, 2}) {
    const std::string label = "way " + std::to_string(way);
    Choose(CurrentRoutes->FindByName("03"));
    ExpectChosen(label + ": chosen");
    if (way == 0) {
      prompts.Expect(prompt::Answer::Yes, "Delete active ROUTE : 03");
      map->PopItem("DelActiveRoute1")->trigger();
    } else if (way == 1) {
      Manager(0, CurrentRoutes->FindByName("03"));
    } else {
      map->TreeNodeSelected(nullptr);
    }
    chosen = 0;
    ExpectChosen(label + ": dropped");
    clock.local += 1.0 / 24;  // new routes and copies at moments of their own
    auto* form = new TDatabaseForm();
    form->NewRouteClick();
    delete form;
    ExpectChosen(label + ": a new route in the manager");
    for (int command : {4, 1, 2, 3}) {
      clock.local += 1.0 / 24;
      Manager(command, CurrentRoutes->Oldest);
      ExpectChosen(label + ": manager command " + std::to_string(command));
    }
    EXPECT_EQ(map->TreeView1->currentItem(), nullptr) << label;
    ASSERT_TRUE(SaveProject(true));
    SaveCloseReopen();
    ExpectChosen(label + ": closed and opened again");
    Manager(4, CurrentRoutes->Oldest);
    ExpectChosen(label + ": check routes after the reopen");
    // Another project file: the first route there is taken, as on any open.
  }
}

// A renumber that the tree was not refilled for (the project save after a
// delete in the manager): a click on a node still makes that node's route
// active, not the one that took its number.
TEST_F(ActiveRoute, TreeNodesKeepTheirRoutesThroughARenumber) {
  OpenProjectWithRoutes();
  Choose(CurrentRoutes->FindByName("04"));
  Manager(0, CurrentRoutes->FindByName("01"));
  ASSERT_TRUE(SaveProject(true));
  ASSERT_EQ(CurrentRoutes->FindByNumber(1)->Points->Oldest->Value, 3);
  ExpectChosen("saved");
  int days = 0;
  for (QTreeWidgetItemIterator it(map->TreeView1); *it; ++it) {
    if ((*it)->childCount() > 0 || (*it)->parent() == nullptr) continue;
    const std::string label = FromQ((*it)->text(0));
    map->TreeView1->setCurrentItem(*it);
    map->TreeNodeSelected(*it);
    ASSERT_TRUE(map->ActiveRoute()) << label;
    int y = 0, m = 0, d = 0;
    dt::DecodeDate(map->ActiveRoute()->When, y, m, d);
    EXPECT_EQ(std::to_string(d), label.substr(0, label.find(' '))) << label;
    chosen = map->ActiveRoute()->When;
    ExpectChosen(label);
    ++days;
  }
  EXPECT_EQ(days, 4);
}

// Opening the line chart numbers the routes in its tree order: the chart and
// the GPS window show the new name of the route they hold, and a close and
// reopen finds that route.
TEST_F(ActiveRoute, LineChartNumberingRenamesTheHeldRoute) {
  OpenProjectWithRoutes();
  Choose(CurrentRoutes->FindByName("02"));
  Manager(0, CurrentRoutes->FindByName("01"));
  ExpectChosen("01 deleted");
  NumberRoutesInTreeOrder(*CurrentRoutes);
  ASSERT_NE(ByWhen(chosen)->Name, "02");
  ExpectChosen("numbered as the line chart does");
  SaveCloseReopen();
  ExpectChosen("closed and opened again");
}

// Routes received from the GPS while the chart and the GPS window follow a
// route: a new one and the active one updated in place; the store is saved
// (and renumbered). The route held stays, with its new points.
TEST_F(ActiveRoute, RoutesReceivedFromTheGpsKeepTheRouteFollowed) {
  OpenProjectWithRoutes();
  Choose(CurrentRoutes->FindByName("03"));
  Manager(0, CurrentRoutes->FindByName("01"));
  ExpectChosen("01 deleted");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ports::SetDevice(0, pty.SlavePath());
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  GpsConnection.Com.Garmin.GRMprotocol = 1;
  FakeEventWait wait{&clock};
  wait.onStep = [] { Pump(5); };
  auto* receive = new TReceiveForm();
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  receive->OnLineClick();
  ASSERT_TRUE(receive->GpsPort->Active());
  // "03" is the active route: its points come again, longer.
  ASSERT_TRUE(pty.Write(NmeaSentence("GPWPL,5200.000,N,00400.000,E,ALPHA") + "\r\n" +
                        NmeaSentence("GPWPL,5210.000,N,00400.000,E,BRAVO") + "\r\n" +
                        NmeaSentence("GPRTE,1,1,c,HOME,ALPHA,BRAVO") + "\r\n" +
                        NmeaSentence("GPRTE,1,1,c,03,W5,W6,ALPHA") + "\r\n"));
  Pump(50);
  receive->Timer1Timer();
  receive->OffLineClick();
  prompts.Expect(prompt::Answer::Yes, "Data will be added to your database");
  receive->StoreClick();
  delete receive;
  ports::ClearDevices();
  ResetConnections();
  EXPECT_EQ(CurrentRoutes->Count, 5);
  ExpectChosen("received and saved");
  EXPECT_EQ(FromQ(map->Edit7->text()), "W5 - ALPHA");
  EXPECT_EQ(gps->ActiveRouteText, "W5 - ALPHA");
}

}  // namespace

// A route over an awkward point (an umlaut, a comment that reads as a
// section head) stays chosen through a close and a reopen; a data file
// another program put in place by a rename is kept once with one box.
TEST_F(ActiveRoute, RouteOverAnAwkwardPointThroughReopenAndARenamedDataFile) {
  OpenProjectWithRoutes();
  TWayPointRec* w = CurrentWaypoints->FindByNumber(5);
  ASSERT_NE(w, nullptr);
  CurrentWaypoints->Rename(w, "\xD6-HAFEN");
  w->Data.Comment = "[ROUTES] 5";
  CurrentWaypoints->FindByNumber(6)->Data.Comment = "----------";
  CurrentWaypoints->SetModified();  // as the waypoint window marks its edit
  Choose(ByWhen(CurrentRoutes->FindByNumber(3)->When));
  ASSERT_TRUE(SaveProject(true));
  SaveCloseReopen();
  ExpectChosen("closed and opened again");
  ASSERT_NE(CurrentWaypoints->FindByName("\xD6-HAFEN"), nullptr);
  EXPECT_EQ(CurrentWaypoints->FindByName("\xD6-HAFEN")->Data.Comment, "[ROUTES] 5");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(6)->Data.Comment, "----------");
  EXPECT_EQ(CurrentRoutes->Count, 5);
  const std::string data = dir.file("voyage.WQD");
  ASSERT_TRUE(std::filesystem::exists(data));
  WriteFile(data + ".new", "theirs");
  ASSERT_EQ(std::rename((data + ".new").c_str(), data.c_str()), 0);
  prompts.Expect(prompt::Answer::Ok, ".bak");
  ASSERT_TRUE(SaveProject(true));
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(ReadFile(data + ".bak"), "theirs");
  ASSERT_TRUE(SaveProject(true));
  EXPECT_FALSE(std::filesystem::exists(data + ".bak2"));
  ExpectChosen("saved twice");
  SaveCloseReopen();
  ExpectChosen("reopened after the kept file");
}
