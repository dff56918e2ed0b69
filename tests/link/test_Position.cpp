#include "link/Position.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "Pty.h"
#include "QtTestSupport.h"
#include "charts/MapDraw.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/dd_track.h"
#include "link/AISForm.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/SerialPortNG.h"
#include "records/TrackSummary.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"
#include "ui/Waitfrm.h"

namespace {

class Recorder final : public MainMessageReceiver {
 public:
  int positions = 0;
  void WMUser(int32_t code, int32_t) override {
    if (code == MsgOwnPositionUpdated) ++positions;
  }
};

std::string Text(QLineEdit* e) { return FromQ(e->text()); }

// What the readers of the navigation state show: the AIS list's own
// position panel (the raster chart's panel is NavPanelOf).
std::string AisOwnPosition() {
  PositionRec own;
  bool valid = false;
  return AisStatusPanels(CurrentMap.NavState, own, valid)[1];
}

// A window on a pseudo-terminal mapped to COM1. Waits advance a fake clock
// and let real events run for a few milliseconds, so the port's data comes in
// while the 3 s of a cable check pass at once.
class PositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ports::SetDevice(0, pty.SlavePath());
    ResetConnections();
    GpsConnection.Com.DeviceType = 5;
    GpsConnection.Com.AutoUpdate = 0;
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
    wait.onStep = [] { Pump(5); };
    form = new TPositionForm();
  }
  void TearDown() override {
    delete form.data();
    CurrentTrack.reset();
    ports::ClearDevices();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
  }
  // Pumps until the window's port has taken everything and ticks the loop.
  void Settle() {
    Pump(150);
    form->Timer1Timer();
  }

  FakeClock clock;
  FakeEventWait wait{&clock};
  ScriptedPrompt prompt;
  Recorder rec;
  ScopedMainMessageReceiver scoped{&rec};
  Pty pty;
  QPointer<TPositionForm> form;
};

TEST_F(PositionTest, ControlsAndStartState) {
  EXPECT_EQ(form->objectName(), "PositionForm");
  EXPECT_EQ(PositionForm, form.data());
  EXPECT_EQ(form->windowTitle(), "Position:  Offline");
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  for (const char* name : {"LATPosEdit", "NSPosEdit", "LONPosEdit", "EWPosEdit", "PosCourseEdit", "PosSpeedEdit",
                           "PosDepthEdit", "WindSpeedEdit"})
    Child<QLineEdit>(form, name);
  Child<QPlainTextEdit>(form, "MemoMain");
  for (const char* name : {"OnLineClick", "OffLineClick", "AutomaticClick", "SimulateClick", "CheckCableClick",
                           "HelpClick", "ShowGPSdataClick", "CloseClick", "CableItem"})
    Child<QAction>(form, name);
  for (const char* name : {"Timer", "Timer1", "UpLinkTimer", "DataTimer"}) Child<QTimer>(form, name);
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  EXPECT_EQ(form->UpLinkTimer->interval(), 10000);
  EXPECT_FALSE(form->DataTimer->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_EQ(form->Timer->interval(), 50);
  EXPECT_EQ(CurrentMap.NavState.GpsWindowOpen, 1);
  EXPECT_EQ(form->OnLinePanel->toolTip(), "no status");
  form->TimerTimer();
  EXPECT_EQ(form->windowTitle(), "Position: Offline + waiting for auto connection");
}

TEST_F(PositionTest, RealLogInCutChunksEndsWithTheLastValues) {
  TempDir dir;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("voyage.TRC"));
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0.25;
  const std::string log = ReadFile(TestData("nmea/bundg_zeus_9_slice.log"));
  ASSERT_FALSE(log.empty());

  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->OnLineClick();
  ASSERT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(form->windowTitle().toStdString(), "Position: COM1 (" + pty.SlavePath() + ") Online");
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable connected ]");
  EXPECT_TRUE(prompt.Records().empty());

  // Chunks that cut lines anywhere, each its own cluster.
  const size_t sizes[] = {1, 7, 33, 150, 2, 511, 64, 97, 3, 260};
  size_t at = 0;
  for (int i = 0; at < log.size(); ++i) {
    const size_t n = std::min(sizes[i % 10], log.size() - at);
    ASSERT_TRUE(pty.Write(log.substr(at, n)));
    at += n;
    Pump(i % 3 == 0 ? 30 : 8);
    if (i % 7 == 0) form->Timer1Timer();
  }
  Settle();
  Settle();

  const NavStateRec& nav = CurrentMap.NavState;
  EXPECT_EQ(nav.PositionValid, 1);
  EXPECT_NEAR(nav.LatDeg, 52 + 50.99 / 60, 1e-9);
  EXPECT_NEAR(nav.LonDeg, 5 + 18.79 / 60, 1e-9);
  EXPECT_NEAR(nav.CourseGround, 233, 1e-9);
  EXPECT_NEAR(nav.BoatCourse, 233.7, 1e-9);  // the VHW heading came last
  EXPECT_NEAR(nav.BoatSpeed, 5.6, 1e-9);  // over the ground: the last VTG, not the log
  EXPECT_NEAR(nav.SpeedWater, 6.8, 1e-9);
  EXPECT_NEAR(nav.Depth, 5.8, 1e-9);
  EXPECT_EQ(nav.DepthRef, 1);
  EXPECT_EQ(nav.WaterTemp, 0);  // the log's MTW has no value
  EXPECT_NEAR(nav.WindAngleTrue, 93.9, 1e-9);
  EXPECT_NEAR(nav.WindSpeedTrue, 11.5, 1e-9);
  EXPECT_NEAR(nav.WindAngleRel, 60.2, 1e-9);
  EXPECT_NEAR(nav.WindSpeedRel, 13.0, 1e-9);
  EXPECT_NEAR(nav.WindDirTrue, 327.8, 1e-9);

  EXPECT_EQ(Text(form->LATPosEdit), FromQ(ToQ(LatDisplayText("5250.99"))));
  EXPECT_EQ(Text(form->LONPosEdit), FromQ(ToQ(LonDisplayText("00518.79"))));
  EXPECT_EQ(Text(form->NSPosEdit), "N");
  EXPECT_EQ(Text(form->EWPosEdit), "E");
  EXPECT_EQ(Text(form->PosSpeedEdit), "5.6");
  EXPECT_EQ(Text(form->PosCourseEdit), "233\xB0");
  EXPECT_EQ(Text(form->PosDepthEdit), "5.80 WL");
  EXPECT_EQ(Text(form->WindSpeedEdit), "11.5 kts 93.9\xB0T");

  // Every position of the log was handled once.
  size_t fixes = 0;
  for (size_t p = 0; (p = log.find("\n$GP", p)) != std::string::npos; ++p) {
    const std::string id = log.substr(p + 4, 3);
    if (id == "GGA" || id == "GLL" || id == "RMC") ++fixes;
  }
  EXPECT_EQ(static_cast<size_t>(rec.positions), fixes);

  // 12 s at 6 knots stay within the tracking distance: one point.
  ASSERT_EQ(CurrentTrack->Count, 1);
  EXPECT_EQ(CurrentTrack->First->TimeText, "094737");
  EXPECT_EQ(CurrentTrack->First->DateText, "20082018");

  // Going off line saves the track and notes the shut-down in the buffer.
  form->OffLineClick();
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_EQ(GpsConnection.DataSeen, 0);
  EXPECT_FALSE(CurrentTrack->IsModified);
  EXPECT_FALSE(ReadFile(dir.file("voyage.TRC")).empty());
  EXPECT_EQ(FromQ(form->MemoMain->toPlainText()), "COM1 (" + pty.SlavePath() + ") port shut down");
  EXPECT_EQ(form->Loop.LastParsedLine, 1);
}

TEST_F(PositionTest, CableCheckWithoutData) {
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS at COM1 (" + pty.SlavePath() + "),\rcheck the connection.");
  EXPECT_FALSE(form->CheckCable());
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable error ]");
  EXPECT_FALSE(form->GpsPort->Active()) << "the port opened for the check is closed again";
  EXPECT_EQ(form->CableCheckIdle, 1);
  ASSERT_EQ(prompt.Records().size(), 1u);
  EXPECT_EQ(prompt.Records()[0].kind, prompt::Kind::Error);
  EXPECT_EQ(prompt.Records()[0].text, "No data received from GPS at COM1 (" + pty.SlavePath() + "),\rcheck the connection.");
  // Going on line fails the same way and leaves the window off line.
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS");
  form->OnLineClick();
  EXPECT_EQ(GpsConnection.CableOk, 0);
  EXPECT_TRUE(form->OnLineItem->isVisible());
  EXPECT_FALSE(form->OffLineItem->isVisible());
}

// Going on line after a passed cable check keeps the port the check opened:
// a device that cannot be opened again right after its close (as a real
// one can be) still goes on line.
TEST_F(PositionTest, OnLineAfterAPassedCableCheckKeepsThePortOpen) {
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  bool remapped = false;
  wait.onStep = [&] {
    Pump(5);
    // Once data was seen, the device's name leads nowhere: a reopen fails.
    if (!remapped && GpsConnection.DataSeen != 0) {
      ports::SetDevice(0, "/nonexistent/zorvant-gps");
      remapped = true;
    }
  };
  form->OnLineClick();
  EXPECT_TRUE(remapped);
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(GpsConnection.CableOk, 1);
  EXPECT_EQ(form->windowTitle().toStdString(), "Position: COM1 (/nonexistent/zorvant-gps) Online");
  EXPECT_FALSE(form->OnLineItem->isVisible());
  EXPECT_TRUE(form->OffLineItem->isVisible());
  EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(PositionTest, QueriesArriveInOrderWhenGoingOnLine) {
  GpsConnection.Com.DeviceType = 1;
  GpsConnection.Com.qZDA = 1;
  GpsConnection.Com.qGGA = 1;
  GpsConnection.Com.qBWC = 1;
  GpsConnection.Com.qRMC = 1;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  std::string expected;
  for (const char* id : {"BWC", "GGA", "RMC", "ZDA"})
    expected += "\n$CCGPQ," + std::string(id) + "*" + NmeaChecksum("CCGPQ," + std::string(id)) + "\r\n";
  ASSERT_NE(expected.find("\n$CCGPQ,GGA*2B\r\n"), std::string::npos);
  std::string sent;
  for (int i = 0; i < 40 && sent.size() < expected.size(); ++i) {
    Pump(20);
    sent += pty.Read(20);
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(form->OnLinePanel->palette().color(QPalette::Window), QColor(0, 0x80, 0));
}

TEST_F(PositionTest, SharedPortWithAnActiveAisLinkIsRefused) {
  AisConnection.Com.port = GpsConnection.Com.port;
  AisConnection.DataSeen = 1;
  prompt.Expect(prompt::Answer::Ok, "AIS uses the same Com Port as the GPS");
  EXPECT_FALSE(form->GoOnline());
  EXPECT_EQ(prompt.Records().at(0).text,
            "Connecting GPS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
}

TEST_F(PositionTest, ConnectionCycle) {
  GpsConnection.Com.AutoCycle = 2;
  GpsConnection.Com.AutoActive = 1;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(form->UpLinkTimer->interval(), 2000);
  EXPECT_TRUE(form->DataTimer->isActive());
  EXPECT_EQ(form->DataTimer->interval(), 1000);
  // The first data tick only clears the mark; the second ends the connection.
  form->DataTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  form->DataTimerTimer();
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_FALSE(form->DataTimer->isActive());
  EXPECT_EQ(form->windowTitle(), "Position: Offline + waiting for auto connection");
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  // The cycle's next turn while its connection still runs (a cycle of two
  // connection periods): the connection ends all the same.
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  form->DataTimerTimer();
  ASSERT_TRUE(form->GpsPort->Active());
  form->UpLinkTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  form->DataTimerTimer();
  EXPECT_FALSE(form->GpsPort->Active()) << "two connection periods at the most";

  // A cycle without data opens no box: its state is in the status line, and
  // the cycle goes on; the next connection clears it.
  const std::string noData =
      "Can not uplink to GPS: No data received from GPS at COM1 (" + pty.SlavePath() + "), check the connection.";
  form->UpLinkTimerTimer();
  EXPECT_TRUE(prompt.Records().empty());
  EXPECT_EQ(FromQ(form->StatusLabel->text()), noData);
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  EXPECT_EQ(form->windowTitle(), "Position: Offline + waiting for auto connection");
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(FromQ(form->StatusLabel->text()), "");
  // "OffLine" asked by the user ends the automatic connection.
  form->OffLineClick();
  EXPECT_FALSE(form->UpLinkTimer->isActive());
  EXPECT_FALSE(form->DataTimer->isActive());
  EXPECT_EQ(form->UpLinkTimer->interval(), 10000);
  EXPECT_EQ(form->windowTitle(), "Position: Offline");
  // A connection the user asks for still says so in a box.
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS");
  form->OnLineClick();
  ASSERT_EQ(prompt.Records().size(), 1u);
  EXPECT_EQ(prompt.Records()[0].kind, prompt::Kind::Error);
}

// "OffLine" clicked while a connection checks the cable or sends its queries
// (the cycle's or one the user asked for): the window stays off line, the
// cycle stopped, no box, and "Automatic" starts the cycle again.
TEST_F(PositionTest, OffLineWhileConnectingKeepsTheWindowOffLine) {
  GpsConnection.Com.AutoCycle = 2;
  GpsConnection.Com.AutoActive = 0;
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "cycle" : way == 1 ? "OnLine" : "OnLine sending its queries");
    bool clicked = false;
    GpsConnection.Com.qGGA = way == 2 ? 1 : 0;
    wait.onStep = [&] {
      Pump(5);
      const bool now = way == 2 ? !pty.Read(0).empty() : GpsConnection.DataSeen != 0;
      if (!clicked && now) {
        clicked = true;
        form->OffLineClick();
      }
    };
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    if (way == 0) form->UpLinkTimerTimer();
    else form->OnLineClick();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(form->GpsPort->Active());
    EXPECT_FALSE(form->UpLinkTimer->isActive());
    EXPECT_FALSE(form->DataTimer->isActive());
    EXPECT_EQ(form->windowTitle(), "Position: Offline");
    EXPECT_EQ(FromQ(form->StatusLabel->text()), "");
    EXPECT_TRUE(form->OnLineItem->isVisible());
    EXPECT_TRUE(prompt.Records().empty());
  }
  wait.onStep = [] { Pump(5); };
  form->AutomaticClick();
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_TRUE(form->UpLinkTimer->isActive());
}

// A silent device, unattended: the cycle opens no box at all, however many
// cycles run, and the shared-port refusal is said in the status line too.
TEST_F(PositionTest, SilentDeviceOpensNoBoxes) {
  for (int cycle = 0; cycle < 5; ++cycle) form->UpLinkTimerTimer();
  EXPECT_TRUE(prompt.Records().empty());
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  EXPECT_NE(FromQ(form->StatusLabel->text()).find("Can not uplink to GPS: No data received from GPS"),
            std::string::npos);
  AisConnection.Com.port = GpsConnection.Com.port;
  AisConnection.DataSeen = 1;
  form->UpLinkTimerTimer();
  EXPECT_TRUE(prompt.Records().empty());
  EXPECT_EQ(FromQ(form->StatusLabel->text()),
            "Can not uplink to GPS: Connecting GPS: AIS uses the same Com Port as the GPS, check the AIS & GPS "
            "connection Options.");
}

TEST_F(PositionTest, NoTimerRunsWithAnIntervalOfZero) {
  GpsConnection.Com.AutoCycle = 0;
  GpsConnection.Com.AutoActive = 0;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_FALSE(form->UpLinkTimer->isActive());
  EXPECT_FALSE(form->DataTimer->isActive());
}

TEST_F(PositionTest, AutomaticAndSimulateMenus) {
  form->UpLinkTimer->stop();
  form->AutomaticClick();
  EXPECT_TRUE(form->UpLinkTimer->isActive());
  EXPECT_FALSE(form->AutomaticItem->isVisible());
  EXPECT_FALSE(form->OnLineItem->isVisible());
  EXPECT_TRUE(form->OffLineItem->isVisible());
  prompt.Expect(prompt::Answer::Yes, "Start simulation ?");
  form->SimulateClick();
  EXPECT_TRUE(form->Loop.Simulating);
  EXPECT_EQ(FromQ(form->SimulateItem->text()), "Simulate OFF");
  form->SetActiveRoute("HOME");
  EXPECT_FALSE(form->Loop.Simulating) << "a new route stops the simulation";
  EXPECT_EQ(form->ActiveRouteName, "HOME");
  prompt.Expect(prompt::Answer::Yes, "Start simulation ?");
  form->SimulateClick();
  form->TimerTimer();
  EXPECT_EQ(FromQ(form->windowTitle()), "Simulated Position    route HOME : ");
  form->SimulateClick();
  EXPECT_FALSE(form->Loop.Simulating);
  // Refused while data arrives.
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  prompt.Expect(prompt::Answer::Ok, "GPS is connected, click OffLine first.");
  form->SimulateClick();
  EXPECT_FALSE(form->Loop.Simulating);
}

TEST_F(PositionTest, ClosingResetsTheNavigationStateAndFreesTheWindow) {
  CurrentMap.NavState.PositionValid = 1;
  form->CableCheckIdle = 0;
  EXPECT_FALSE(form->close()) << "refused while a cable check waits";
  form->CableCheckIdle = 1;
  EXPECT_TRUE(form->close());
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  EXPECT_EQ(CurrentMap.NavState.GpsWindowOpen, 0);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(PositionForm, nullptr);
}

TEST_F(PositionTest, ConnectGpsKeepsOneWindow) {
  form->showMinimized();
  Pump(20);
  if (form->isMinimized()) {
    prompt.Expect(prompt::Answer::Yes, "GPS already active, show it ?");
    ConnectGps("");
    EXPECT_FALSE(form->isMinimized());
  }
  ConnectGps("");  // shown: nothing happens
  EXPECT_EQ(PositionForm, form.data());
}

TEST_F(PositionTest, FailedTrackSaveIsShownOnceWithoutABox) {
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "/nonexistent-folder/voyage.TRC");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    ASSERT_TRUE(form->GoOnline());
    form->GoOffline();
    EXPECT_EQ(FromQ(form->StatusLabel->text()), "Track not saved: /nonexistent-folder/voyage.TRC");
  }
  EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(PositionTest, TestModeLogAndProgressWindowAndPlainTexts) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  FakeSystem sys;
  TestMode = 1;
  form->NavCheckBox->click();
  ASSERT_FALSE(form->Panel5->isHidden());
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  const std::string rmb = "GPRMB,A,0.66,L,003,<b>X</b>,4917.24,N,12309.57,W,001.3,052.5,000.5,V";
  ASSERT_TRUE(pty.Write("$" + rmb + "*" + NmeaChecksum(rmb) + "\r\n$GPTXT,01,01,02,two*00\r\n"));
  Settle();
  ASSERT_NE(WaitForm, nullptr);
  EXPECT_GE(WaitForm->ProgressBar1->maximum(), 2);
  EXPECT_EQ(form->ToWpLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(FromQ(form->ToWpLabel->text()), "<b>X</b>");
  form->GoOffline();
  TestMode = 0;
  delete WaitForm;
  paths::SetProgramDir("");
  const std::string log = ReadFile(dir.file("receiveGPS.log"));
  EXPECT_NE(log.find(" RMB $" + rmb), std::string::npos) << log;
  EXPECT_NE(log.find("connection closed"), std::string::npos);
}

TEST_F(PositionTest, FailedOnLineInTestModeOffersTheSimulation) {
  EXPECT_FALSE(form->CheckCableItem->isVisible());
  TempDir dir;
  paths::SetProgramDir(dir.path());
  FakeSystem sys;
  TestMode = 1;
  SimulationStart.Name = "IJmuiden";
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS");
  prompt.Expect(prompt::Answer::Yes,
                "Start simulation ?\r\r(Activated route will be simulated \r otherwise simulation starts at IJmuiden)");
  form->OnLineClick();
  TestMode = 0;
  paths::SetProgramDir("");
  EXPECT_TRUE(form->Loop.Simulating);
  EXPECT_EQ(FromQ(form->SimulateItem->text()), "Simulate OFF");
  EXPECT_EQ(form->OnLinePanel->palette().color(QPalette::Window), QColor(0, 0x80, 0));
  SimulationStart = SimulateRec{};
}

TEST_F(PositionTest, LostDeviceGoesOffLine) {
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  ASSERT_TRUE(pty.Write(NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n" +
                        NmeaSentence("GPVTG,230.5,T,229.1,M,5.6,N,10.4,K,A") + "\r\n" +
                        NmeaSentence("SDDPT,5.3,0.4,") + "\r\n"));
  Settle();
  ASSERT_EQ(Text(form->PosSpeedEdit), "5.6");
  pty.Hangup();
  for (int i = 0; i < 20 && form->GpsPort->Active(); ++i) Pump(20);
  EXPECT_FALSE(form->GpsPort->Active());
  EXPECT_EQ(GpsConnection.DataSeen, 0);
  EXPECT_EQ(form->OnLinePanel->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_TRUE(form->OnLineItem->isVisible());
  // Said where the user looks, with the device named.
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable error ]");
  EXPECT_EQ(FromQ(form->StatusLabel->text()), "GPS device lost: COM1 (" + pty.SlavePath() + ")");
  EXPECT_TRUE(prompt.Records().empty());
  EXPECT_EQ(AisOwnPosition(), "not avail");
  EXPECT_EQ(NavPanelOf(CurrentMap.NavState).Depth, "");
  // What it showed is no longer current.
  for (QLineEdit* e : {form->LATPosEdit, form->NSPosEdit, form->LONPosEdit, form->EWPosEdit, form->PosCourseEdit,
                       form->PosSpeedEdit, form->PosDepthEdit, form->WindSpeedEdit})
    EXPECT_EQ(Text(e), "") << FromQ(e->objectName());

  // The device comes back (under another path): the cycle's next connection
  // reads it again.
  Pty back;
  ASSERT_TRUE(back.ok());
  ports::SetDevice(0, back.SlavePath());
  GpsConnection.Com.AutoUpdate = 0;
  ASSERT_TRUE(back.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  ASSERT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable connected ]");
  ASSERT_TRUE(back.Write(NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n"));
  Settle();
  EXPECT_EQ(Text(form->LATPosEdit), "52\xB0 51.00");
  EXPECT_EQ(FromQ(form->StatusLabel->text()), "");
  EXPECT_EQ(AisOwnPosition(), "avail");
}

// The navigation panel's values go with the feed too: no fix quality, cross
// track error, bearing or range to the waypoint from a lost device.
TEST_F(PositionTest, LostDeviceEmptiesTheNavigationPanel) {
  form->NavCheckBox->click();
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  ASSERT_TRUE(pty.Write(NmeaSentence("GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n" +
                        NmeaSentence("GPRMB,A,0.66,L,003,004,5250.24,N,00519.57,E,001.3,052.5,000.5,V") + "\r\n" +
                        NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n"));
  Settle();
  QLabel* const labels[] = {form->FixLabel, form->XteLabel, form->BearingLabel, form->RangeLabel};
  for (QLabel* l : labels) ASSERT_NE(FromQ(l->text()), "") << FromQ(l->objectName());
  pty.Hangup();
  for (int i = 0; i < 20 && form->GpsPort->Active(); ++i) Pump(20);
  ASSERT_FALSE(form->GpsPort->Active());
  form->Timer1Timer();
  for (QLabel* l : labels) EXPECT_EQ(FromQ(l->text()), "") << FromQ(l->objectName());
}

// No reader may take the last fix as the boat's position now once the feed
// is gone or talks without a valid position; a new fix makes it live again.
TEST_F(PositionTest, FixIsNotCurrentAfterLossNoDataOrTenSecondsWithoutAValidPosition) {
  const NavStateRec& nav = CurrentMap.NavState;
  const std::string fix = NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n";
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  ASSERT_TRUE(pty.Write(fix + NmeaSentence("GPVTG,230.5,T,229.1,M,5.6,N,10.4,K,A") + "\r\n" +
                        NmeaSentence("SDDPT,5.3,0.4,") + "\r\n"));
  Settle();
  ASSERT_EQ(AisOwnPosition(), "avail");
  ASSERT_EQ(NavPanelOf(nav).SOG, "5.6");
  // Never received (no wind instruments, no log): empty, not 0.
  for (const std::string& t : {NavPanelOf(nav).TWS, NavPanelOf(nav).TWD, NavPanelOf(nav).BSP, NavPanelOf(nav).Temp})
    EXPECT_EQ(t, "");
  // A receiver that lost its fix: RMC with status V every second.
  const std::string noFix = NmeaSentence("GPRMC,094737,V,,,,,,,200818,,,N") + "\r\n";
  for (int s = 1; s <= 10; ++s) {
    clock.AdvanceMs(1000);
    ASSERT_TRUE(pty.Write(noFix + NmeaSentence("SDDPT,5.3,0.4,") + "\r\n"));
    Settle();
  }
  EXPECT_EQ(AisOwnPosition(), "avail") << "10 s: still the fix";
  clock.AdvanceMs(1000);
  ASSERT_TRUE(pty.Write(noFix));
  Settle();
  EXPECT_EQ(AisOwnPosition(), "not avail");
  EXPECT_EQ(nav.PositionValid, 1) << "kept, not current";
  EXPECT_EQ(NavPanelOf(nav).SOG, "");
  EXPECT_EQ(NavPanelOf(nav).Depth, "5.7 m BW") << "the sounder still talks";
  EXPECT_EQ(Text(form->LATPosEdit), "");
  EXPECT_EQ(Text(form->PosSpeedEdit), "");
  EXPECT_EQ(Text(form->PosDepthEdit), "5.70 WL");
  ASSERT_TRUE(pty.Write(fix));
  Settle();
  EXPECT_EQ(AisOwnPosition(), "avail");
  EXPECT_EQ(Text(form->LATPosEdit), "52\xB0 51.00");

  // Between the connections of the cycle the fix ages the same way.
  form->GoOffline();
  clock.AdvanceMs(9000);
  form->Timer1Timer();
  EXPECT_EQ(AisOwnPosition(), "avail");
  clock.AdvanceMs(2000);
  form->Timer1Timer();
  EXPECT_EQ(AisOwnPosition(), "not avail");
  EXPECT_EQ(Text(form->LATPosEdit), "");

  // Off line, and the cable check finds no data: nothing is current.
  form->OffLineClick();
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS");
  form->CheckCableClick();
  EXPECT_EQ(AisOwnPosition(), "not avail");
  EXPECT_EQ(NavPanelOf(nav).Depth, "");
  EXPECT_EQ(Text(form->LATPosEdit), "");
  EXPECT_EQ(Text(form->PosDepthEdit), "");
}

// On line and the instrument silent (off, or its wire loose) for more than
// 10 s: no value it gave is current, and the status line says why; its next
// data make it live again.
TEST_F(PositionTest, SilentFeedOnLineLeavesNoValueCurrent) {
  const NavStateRec& nav = CurrentMap.NavState;
  const std::string talk = NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n" +
                           NmeaSentence("SDDPT,5.3,0.4,") + "\r\n" + NmeaSentence("WIMWV,96.6,T,11.2,N,A") + "\r\n";
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  ASSERT_TRUE(pty.Write(talk));
  Settle();
  ASSERT_EQ(NavPanelOf(nav).Depth, "5.7 m BW");
  for (int s = 1; s <= 11; ++s) {
    clock.AdvanceMs(1000);
    Settle();
    if (s == 10) {
      EXPECT_EQ(NavPanelOf(nav).TWS, "11.2") << "10 s";
    }
  }
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(AisOwnPosition(), "not avail");
  EXPECT_EQ(NavPanelOf(nav).Depth, "");
  EXPECT_EQ(NavPanelOf(nav).TWS, "");
  for (QLineEdit* e : {form->LATPosEdit, form->PosDepthEdit, form->WindSpeedEdit})
    EXPECT_EQ(Text(e), "") << FromQ(e->objectName());
  EXPECT_EQ(FromQ(form->StatusLabel->text()), "No data from GPS: COM1 (" + pty.SlavePath() + ")");
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable error ]") << "as the status says";
  EXPECT_TRUE(prompt.Records().empty());
  // A fix the AIS port relays meanwhile stays current.
  NavGiven(CurrentMap.NavState, nvPosition);
  clock.AdvanceMs(1000);
  Settle();
  EXPECT_EQ(AisOwnPosition(), "avail");
  ASSERT_TRUE(pty.Write(talk));
  Settle();
  EXPECT_EQ(AisOwnPosition(), "avail");
  EXPECT_EQ(NavPanelOf(nav).Depth, "5.7 m BW");
  EXPECT_EQ(FromQ(form->StatusLabel->text()), "");
  EXPECT_EQ(FromQ(form->CableItem->text()), "[ cable connected ]");
}

// The GPS talks on while the sounder and the wind instrument fall silent:
// after 10 s their fields are empty, the fix stays.
TEST_F(PositionTest, SilentInstrumentWhileTheGpsTalksIsShownEmpty) {
  const NavStateRec& nav = CurrentMap.NavState;
  const std::string gps = NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n";
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  ASSERT_TRUE(pty.Write(gps + NmeaSentence("SDDPT,5.3,0.4,") + "\r\n" + NmeaSentence("WIMWV,96.6,T,11.2,N,A") + "\r\n"));
  Settle();
  ASSERT_NE(Text(form->PosDepthEdit), "");
  for (int s = 1; s <= 11; ++s) {
    clock.AdvanceMs(1000);
    ASSERT_TRUE(pty.Write(gps));
    Settle();
    if (s == 10) {
      EXPECT_NE(Text(form->PosDepthEdit), "") << "10 s";
    }
  }
  EXPECT_EQ(AisOwnPosition(), "avail");
  EXPECT_NE(Text(form->LATPosEdit), "");
  EXPECT_EQ(NavPanelOf(nav).Depth, "");
  EXPECT_EQ(NavPanelOf(nav).TWS, "");
  for (QLineEdit* e : {form->PosDepthEdit, form->WindSpeedEdit}) EXPECT_EQ(Text(e), "") << FromQ(e->objectName());
}

// Seconds of a watch: what the instruments send each second (nothing is a
// silent second), and what every shown value must be after it. The speed
// and course over ground come from RMC and VTG only and are shown while the
// last of those is current; the log's speed through water is BSP.
struct WatchSecond {
  std::string rmcSpeed, rmcCourse;  // RMC "A" with these ("" none)
  bool rmcVoid = false;             // RMC "V"
  std::string vtgSpeed, vtgCourse;  // VTG ("" none)
  std::string stw;                  // VHW with this speed and headings ("" none)
};

class WatchModel {
 public:
  void Take(const WatchSecond& w, int64_t now) {
    if (!w.rmcSpeed.empty()) Sog(w.rmcSpeed, w.rmcCourse, now), fixMs_ = now;
    if (!w.vtgSpeed.empty()) Sog(w.vtgSpeed, w.vtgCourse, now);
    if (!w.stw.empty()) stw_ = w.stw, stwMs_ = now;
    if (!w.rmcSpeed.empty() || w.rmcVoid || !w.vtgSpeed.empty() || !w.stw.empty()) dataMs_ = now;
  }
  std::string Speed(int64_t now) const { return Current(sogMs_, now) ? sog_ : ""; }
  std::string Course(int64_t now) const { return Current(sogMs_, now) ? course_ + "\xB0" : ""; }
  std::string Bsp(int64_t now) const { return Current(stwMs_, now) ? stw_ : ""; }
  bool Fix(int64_t now) const { return Current(fixMs_, now); }

 private:
  void Sog(const std::string& speed, const std::string& course, int64_t now) {
    sog_ = speed;
    course_ = course;
    sogMs_ = now;
  }
  // Current for 10 s, and only while the feed has talked within 10 s.
  bool Current(int64_t at, int64_t now) const { return at > 0 && now - at <= 10000 && now - dataMs_ <= 10000; }
  std::string sog_, course_, stw_;
  int64_t sogMs_ = 0, stwMs_ = 0, fixMs_ = 0, dataMs_ = 0;
};

std::string WatchLines(const WatchSecond& w, int second) {
  char time[16];
  std::snprintf(time, sizeof time, "0947%02d", second % 60);
  std::string lines;
  auto add = [&](const std::string& body) { lines += NmeaSentence(body) + "\r\n"; };
  if (!w.rmcSpeed.empty())
    add("GPRMC," + std::string(time) + ",A,5251.0093,N,00518.8170,E," + w.rmcSpeed + "," + w.rmcCourse +
        ",200818,1.4,E,A");
  if (w.rmcVoid) add("GPRMC," + std::string(time) + ",V,,,,,,,200818,,,N");
  if (!w.vtgSpeed.empty()) add("GPVTG," + w.vtgCourse + ",T,,M," + w.vtgSpeed + ",N,,K,A");
  if (!w.stw.empty()) add("IIVHW,244.0,T,242.0,M," + w.stw + ",N,,K");
  return lines;
}

TEST_F(PositionTest, EveryShownValueIsCurrentByItsOwnSource) {
  const NavStateRec& nav = CurrentMap.NavState;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ASSERT_TRUE(form->GoOnline());
  // Scripted watches first: RMC "A", then 11 s of RMC "V" with the log
  // talking; a fix every second with the log 0.3 kn faster through the water
  // (a foul stream); then a minute of seconds drawn at random.
  std::vector<WatchSecond> watch;
  watch.push_back({"5.9", "230"});
  for (int s = 0; s < 11; ++s) watch.push_back({"", "", true, "", "", "6.2"});
  for (int s = 0; s < 12; ++s) watch.push_back({"3.7", "41", false, "", "", "4.0"});
  uint32_t seed = 76;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* speeds[] = {"3.7", "3.8", "6.1", "0.4"};
  const char* courses[] = {"41", "230", "7", "359"};
  for (int s = 0; s < 90; ++s) {
    WatchSecond w;
    const uint32_t kind = next(8);
    if (kind < 3) w.rmcSpeed = speeds[next(4)], w.rmcCourse = courses[next(4)];
    if (kind == 3 || kind == 4) w.rmcVoid = true;
    if (kind == 5) w.vtgSpeed = speeds[next(4)], w.vtgCourse = courses[next(4)];
    if (next(3) != 0 && kind != 7) w.stw = speeds[next(4)];
    // A silent spell now and then: nothing at all for 12 s.
    if (s % 40 == 39)
      for (int q = 0; q < 12; ++q) watch.push_back({});
    watch.push_back(w);
  }
  WatchModel model;
  int second = 0;
  for (const WatchSecond& w : watch) {
    clock.AdvanceMs(1000);
    const int64_t now = clock.MonotonicMs();
    const std::string lines = WatchLines(w, ++second);
    if (!lines.empty()) {
      ASSERT_TRUE(pty.Write(lines));
    }
    Settle();
    model.Take(w, now);
    const NavPanelTexts panel = NavPanelOf(nav);
    const std::string at = "second " + std::to_string(second);
    EXPECT_EQ(Text(form->PosSpeedEdit), model.Speed(now)) << at;
    EXPECT_EQ(Text(form->PosCourseEdit), model.Course(now)) << at;
    EXPECT_EQ(panel.SOG, model.Speed(now)) << at;
    EXPECT_EQ(panel.BSP, model.Bsp(now)) << at;
    EXPECT_EQ(Text(form->LATPosEdit).empty(), !model.Fix(now)) << at;
    // The chart's vector: only from a current speed and course over ground.
    EXPECT_EQ(NavIsCurrent(nav, nvBoatSpeed) && NavIsCurrent(nav, nvCourseGround), !model.Speed(now).empty()) << at;
  }
}

// "OnLine" chosen while the automatic cycle runs: the cycle stops, and the
// window stays on line past the cycle's next turn ("Automatic" starts it
// again).
TEST_F(PositionTest, OnLineDuringTheCycleStaysOnLine) {
  GpsConnection.Com.AutoCycle = 1;
  GpsConnection.Com.AutoActive = 1;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->UpLinkTimerTimer();
  ASSERT_TRUE(form->GpsPort->Active());
  form->DataTimerTimer();
  form->DataTimerTimer();
  ASSERT_FALSE(form->GpsPort->Active());
  ASSERT_TRUE(form->UpLinkTimer->isActive());
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  form->OnLineClick();
  ASSERT_TRUE(form->GpsPort->Active());
  EXPECT_FALSE(form->UpLinkTimer->isActive());
  EXPECT_FALSE(form->DataTimer->isActive());
  // Three of the cycle's turns (1 s each) and its connection's end.
  for (int k = 0; k < 35; ++k) {
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    Pump(100);
  }
  EXPECT_TRUE(form->GpsPort->Active());
  EXPECT_EQ(form->windowTitle().toStdString(), "Position: COM1 (" + pty.SlavePath() + ") Online");
  EXPECT_TRUE(prompt.Records().empty());
  form->OffLineClick();
  EXPECT_EQ(form->windowTitle(), "Position: Offline");
  form->AutomaticClick();
  EXPECT_TRUE(form->UpLinkTimer->isActive());
}

// The corpus beside the tree (a worktree sits one folder deeper).
std::vector<std::string> CorpusLines(const char* name) {
  std::string text;
  for (const std::string& base :
       {std::string(ZORVANT_CORPUS), std::string(ZORVANT_SOURCE_DIR) + "/../../shared/corpus"})
    if (tf::ReadWholeFile(base + "/nmea/" + name, text)) break;
  return tf::SplitLines(text);
}

// A real log through the pseudo-terminal with the computer's clock a day
// ahead of it; the GPS window closed and opened again in the middle, its
// first fix then a GGA. The track goes on, in time order, to the log's end.
TEST_F(PositionTest, WholeLogWithAReopenedWindowAndAWrongClock) {
  const std::vector<std::string> lines = CorpusLines("bundg_zeus_9.log");
  if (lines.empty()) GTEST_SKIP() << "no corpus beside this tree";
  ASSERT_GT(lines.size(), 1000u);
  TempDir dir;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("watch.TRC"));
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0.001;
  TDateTime tomorrow = 0;
  ASSERT_TRUE(dt::TryEncodeDate(2018, 8, 21, tomorrow));
  clock.utc = clock.local = tomorrow + 0.5;
  // Half the log, then up to its next GGA, is left for the reopened window.
  size_t half = lines.size() / 2;
  while (half < lines.size() && lines[half].rfind("$GPGGA", 0) != 0) ++half;
  ASSERT_LT(half, lines.size());
  auto feed = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i += 25) {
      std::string chunk;
      for (size_t k = i; k < std::min(to, i + 25); ++k) chunk += lines[k] + "\r\n";
      ASSERT_TRUE(pty.Write(chunk));
      Pump(10);
      form->Timer1Timer();
    }
    Settle();
  };
  auto online = [&] {
    ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
    form->OnLineClick();
    ASSERT_TRUE(form->GpsPort->Active());
  };
  online();
  feed(0, half);
  const int32_t before = CurrentTrack->Count;
  ASSERT_GT(before, 10);
  form->CloseClick();
  Pump(20);
  ASSERT_FALSE(form);
  form = new TPositionForm();
  online();
  feed(half, lines.size());

  ASSERT_GT(CurrentTrack->Count, before + 10);
  for (const TTrackPointRec* p = CurrentTrack->First; p->Later; p = p->Later) {
    EXPECT_LT(p->Stamp, p->Later->Stamp) << p->TimeText;
    EXPECT_EQ(p->DateText, "20082018") << p->TimeText;
  }
  // The log ends at 09:50:04; its positions come in hundredths of a minute,
  // so the last seconds may not move the boat by the tracking distance.
  EXPECT_GE(CurrentTrack->Last->TimeText, std::string("095000"));
  EXPECT_LE(CurrentTrack->Last->TimeText, std::string("095004"));
  const TrackSummaryRec summary = SummarizeTrack(*CurrentTrack);
  EXPECT_EQ(summary.AxisTitle, "minutes from start of recorded TRACK");
  EXPECT_LT(summary.Seconds, 300u);
}

// What the chart windows' "Connect GPS" runs.
TEST_F(PositionTest, ConnectGpsOpensTheWindowOnline) {
  delete form.data();
  TMainForm main;
  ASSERT_TRUE(pty.Write("$GPTXT,01,01,02,hello*00\r\n"));
  ConnectGps("", &main);
  ASSERT_NE(PositionForm, nullptr);
  EXPECT_EQ(PositionForm->parentWidget(), &main);
  EXPECT_TRUE(PositionForm->isVisible());
  EXPECT_TRUE(PositionForm->GpsPort->Active());
  EXPECT_EQ(PositionForm->windowTitle().toStdString(), "Position: COM1 (" + pty.SlavePath() + ") Online");
  form = PositionForm;
}

}  // namespace
