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
#include <random>

#include "Fakes.h"
#include "Pty.h"
#include "QtTestSupport.h"
#include "ScriptedPrompt.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Receive.h"
#include "link/SerialPortNG.h"
#include "shell/QtText.h"
#include "shell/Tablist.h"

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
    ProjectOpen = false;
    ReceiveProject = {};
    MaxRoutePoints = 0;
    ports::ClearDevices();
    ResetConnections();
  }
  void GoOnline() {
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    form->OnLineClick();
    ASSERT_TRUE(form->GpsPort->Active());
    ASSERT_EQ(form->windowTitle(), "Receive: COM1 Online");
  }
  // Ten ticks of the end-of-transfer timer, the window's data all taken.
  void QuietFiveSeconds() {
    for (int i = 0; i < 10 && form->Timer2->isActive(); ++i) {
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
  for (const char* name : {"LATPosEdit", "NSPosEdit", "LONPosEdit", "EWPosEdit", "PosCourseEdit", "PosSpeedEdit",
                           "NameEdit", "LATEdit", "NSEdit", "LONEdit", "EWEdit", "iconEdit", "commentEdit", "Edit1",
                           "Edit20"})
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
  form->ShowDevice(com);
  EXPECT_EQ(FromQ(form->Label14->text()), DeviceTypeText(5) + " at COM10");
}

// The nine waypoints of a real transfer and a route over five of them, cut
// at random places, with a repeated sentence and one with a wrong checksum.
TEST_F(ReceiveTest, TransferCutAtRandomArrivesOnceAndIsStored) {
  const std::vector<std::string> wpl = Lines(ReadFile(TestData("nmea/gpsbabel-waypoints.nmea")));
  ASSERT_EQ(wpl.size(), 9u);
  const std::string rte = NmeaSentence("GPRTE,1,1,c,1,GCEBB,GC1A37,GC1C2B,GC25A9,GC2723");
  std::string stream;
  for (const std::string& l : wpl) stream += l + "\r\n";
  stream += wpl[3] + "\r\n";                                       // the same sentence again
  stream += "$GPWPL,3600.000,N,08600.000,W,BADSUM*00\r\n";         // wrong checksum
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
  EXPECT_EQ(FromQ(form->MemoMain->toPlainText()), "COM1 port shut down");
  const std::vector<std::string> points = ListTexts(form->TabListBox1);
  ASSERT_EQ(points.size(), 9u);
  EXPECT_EQ(FromQ(form->Label2->text()), "9 Waypoints");
  EXPECT_EQ(points[0], "GC1A37\t3605.441\tN\t08640.773\tW\t0\t");
  const std::vector<std::string> routes = ListTexts(form->TabListBox2);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0], "1\t1\tGCEBB\tGC1A37\tGC1C2B\tGC25A9\tGC2723");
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
  ProjectOpen = true;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("voyage.WQD"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("voyage.WQD"), 0);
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

}  // namespace
