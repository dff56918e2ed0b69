// The program as the main block starts it, a GPS on a pseudo-terminal named
// in the settings' port table, and a real log fed in random chunks.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <random>

#include "Pty.h"
#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/dd_track.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '*') break;
    if (c == ',') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

TEST(MainEndToEnd, GpsLogThroughThePortTableReachesTheGpsWindowAndTheTrack) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  FreeGlobalStores();
  ResetConnections();
  ports::ClearDevices();
  ScriptedPrompt prompt;
  prompt.AllowAnyMessage(true);
  FakeSystem system;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  paths::ForceDirectories(dir.file("database"));
  paths::ForceDirectories(dir.file("charts"));
  for (const char* f : {"voyage.gpr", "voyage.WQD"})
    WriteFile(dir.file(std::string("database/") + f), ReadFile(TestData(std::string("reference/project/") + f)));
  WriteFile(OwnSettingsFile(),
            "[QL880]\r\nwwwAutomat=0\r\nais_AutoActive=0\r\ngps=5\r\nAutoUpdate=1\r\n"
            "TrackDist=0.002\r\nopenlastproject=1\r\nlastproject=" +
                dir.file("database/voyage.gpr") + "\r\n[Ports]\r\nCOM1=" + pty.SlavePath() + "\r\n");
  const std::string log = ReadFile(TestData("nmea/bundg_zeus_9_slice.log"));
  ASSERT_FALSE(log.empty());

  std::unique_ptr<TMainForm> form(CreateMainForms({}, dir.file("zorvant")));
  form->show();
  Pump(300);  // Timer1 runs the start-up
  ASSERT_TRUE(form->centralWidget()->isEnabled());
  ASSERT_TRUE(ProjectOpen);
  ASSERT_TRUE(CurrentTrack);
  const int32_t before = CurrentTrack->Count;
  ASSERT_EQ(ports::DeviceOf(GpsConnection.Com.port), pty.SlavePath()) << GpsConnection.Com.port;

  // The cable check waits for data: the GPS talks while it waits.
  FakeClock clock;
  FakeEventWait wait(&clock);
  wait.onStep = [&] {
    pty.Write("$GPTXT,01,01,02,hello*00\r\n");
    Pump(5);
  };
  ConnectGps("", form.get());
  ASSERT_NE(PositionForm, nullptr);
  // With tracking on the window connects in its automatic cycle; go on line now.
  if (!PositionForm->GpsPort->Active()) PositionForm->OnLineClick();
  wait.onStep = [] { Pump(5); };
  ASSERT_TRUE(PositionForm->GpsPort->Active()) << testing::PrintToString(prompt.MessageTexts());

  std::mt19937 random(20240601);
  std::uniform_int_distribution<size_t> size(1, 300);
  for (size_t at = 0; at < log.size();) {
    const size_t n = std::min(size(random), log.size() - at);
    ASSERT_TRUE(pty.Write(log.substr(at, n)));
    at += n;
    Pump(5);
    PositionForm->Timer1Timer();
  }
  for (int i = 0; i < 3; ++i) {
    Pump(150);
    PositionForm->Timer1Timer();
  }

  // The last fix (GLL) and the last course and speed (RMC) of the log; the
  // window shows minutes to two decimals.
  std::string lastRmc, lastGll;
  for (size_t p = 0; (p = log.find("$GPRMC", p)) != std::string::npos; ++p)
    lastRmc = log.substr(p, log.find('\n', p) - p);
  for (size_t p = 0; (p = log.find("$GPGLL", p)) != std::string::npos; ++p)
    lastGll = log.substr(p, log.find('\n', p) - p);
  const std::vector<std::string> rmc = Fields(lastRmc), gll = Fields(lastGll);
  ASSERT_GE(rmc.size(), 9u);
  ASSERT_GE(gll.size(), 5u);
  const NavStateRec& nav = CurrentMap.NavState;
  EXPECT_EQ(nav.PositionValid, 1);
  EXPECT_NEAR(nav.LatDeg, PosTextToDegrees(gll[1], gll[2][0]), 0.01 / 60);
  EXPECT_NEAR(nav.LonDeg, PosTextToDegrees(gll[3], gll[4][0]), 0.01 / 60);
  EXPECT_EQ(FromQ(PositionForm->LATPosEdit->text()), FromQ(ToQ(LatDisplayText(gll[1].substr(0, 7)))));
  EXPECT_EQ(FromQ(PositionForm->LONPosEdit->text()), FromQ(ToQ(LonDisplayText(gll[3].substr(0, 8)))));
  EXPECT_EQ(FromQ(PositionForm->NSPosEdit->text()), gll[2]);
  EXPECT_EQ(FromQ(PositionForm->EWPosEdit->text()), gll[4]);
  EXPECT_EQ(FromQ(PositionForm->PosSpeedEdit->text()), rmc[7]);
  EXPECT_EQ(FromQ(PositionForm->PosCourseEdit->text()), rmc[8].substr(0, rmc[8].find('.')) + "\xB0");

  // Kept points: each one farther than the tracking distance from the one
  // before it, or more than an hour later.
  ASSERT_GT(CurrentTrack->Count, before + 1);
  for (TTrackPointRec* p = CurrentTrack->First; p && p->Later; p = p->Later) {
    double distance = 0, course = 0;
    uint64_t seconds = 0;
    TrackLegBetween(*p, *p->Later, distance, course, seconds);
    EXPECT_TRUE(distance > 0.002 || seconds > 3600) << p->Later->TimeText << " " << distance;
  }
  form.reset();
  EXPECT_EQ(PositionForm, nullptr);
  FreeGlobalStores();
  ports::ClearDevices();
  paths::SetProgramDir("");
}

}  // namespace
