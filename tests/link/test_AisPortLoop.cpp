/*
 * Checks how text from an AIS receiver turns into targets, own position, track points and alarms,
 * first on a bare AisPortLoop and then through the main window on a pseudo-terminal. In the first
 * group Feed hands text to Receive and lets Tick handle the finished lines; in the second the
 * bytes travel through a real device, and the form's slots drive the same kind of loop. Both
 * groups read results from shared globals such as AisConnection, AisTargets and
 * CurrentMap.NavState, so each fixture resets them before and after a test. Clock, sounds and
 * message boxes are fakes.
 */
#include "link/AisPortLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "Pty.h"
#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/NavState.h"
#include "core/Paths.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/AISForm.h"
#include "link/Interpreter.h"
#include "link/SerialPortNG.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"

namespace {

// The checksum covers the body only, so the lead character and the star stay out of it. Tests that
// change a field build the sentence here to keep the checksum matching.
std::string Sentence(const std::string& body, char lead = '$') { return lead + body + "*" + NmeaChecksum(body); }

// A class A position report and a second vessel's.
const std::string kVdm = "!AIVDM,1,1,,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29";
const std::string kVdm2 = "!AIVDM,1,1,,A,15N1u<PP1FJuvSRHOE6QIwwh0HQ6,0*30";
// 5251.0093 is degrees and minutes: 52 + 51.0093 / 60 gives about 52.850 degrees. The tests cut
// this text from its end, so it must go on ending in a star and two digits.
const std::string kRmc = "$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F";

class AisLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    // With the flag at 0 a complete sentence produces no target, so every test of this fixture
    // starts with the cable marked as present.
    AisConnection.CableOk = 1;
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
    // Stands in for the window's reaction to a new own position. It adds up the rings, so a test
    // can tell whether the check ran from the feed and not from a direct call.
    loop.OnPosition = [this] { alarms += CheckAISProximity(sound); };
  }
  void TearDown() override {
    CurrentTrack.reset();
    AisTargets.reset();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
  }
  // Receive only stores the text; the sentences are handled in Tick. A cluster without a line end
  // therefore leaves the results as they were.
  void Feed(const std::string& text) {
    loop.Receive(text);
    loop.Tick();
  }
  // Puts the own position on the first target, moved north by nm.
  void OwnPositionNear(const TAISRec& t, double nm) {
    NavStateRec& nav = CurrentMap.NavState;
    // A minute of latitude is one nautical mile, so nm / 60 is the offset in degrees: 3 miles add
    // 0.05. Longitude stays equal, which makes the distance simply nm.
    nav.LatDeg = PosTextToDegrees(t.Report.Pos.Lat, t.Report.Pos.NS) + nm / 60.0;
    nav.LonDeg = PosTextToDegrees(t.Report.Pos.Lon, t.Report.Pos.EW);
    nav.PositionValid = 1;
    NavGiven(nav, nvPosition);
  }

  // The fakes are declared before the loop, so they exist when it is built and outlive it at the
  // end.
  FakeClock clock;
  FakeSystem system;
  ScriptedPrompt prompt;
  AisPortLoop loop;
  // Stays empty, so a ring that comes through OnPosition is counted as a beep and not as a played
  // wave.
  std::string sound;
  int alarms = 0;
};

TEST_F(AisLoopTest, VdmBecomesATargetInTheStoreWithItsLog) {
  Feed(kVdm + "\r\n");
  ASSERT_TRUE(AisTargets);
  EXPECT_EQ(AisTargets->Count, 1);
  EXPECT_EQ(AisTargets->FileName, "ZORVANT_AIS.log");
  EXPECT_EQ(AisConnection.Status.Channel, 'B');
  EXPECT_EQ(loop.Panel3, "VDM ch=B message type=1");
  Feed(kVdm + "\r\n");  // the same vessel again: merged
  EXPECT_EQ(AisTargets->Count, 1);
  EXPECT_TRUE(AisTargets->Modified);
}

TEST_F(AisLoopTest, LinesHandledOnceWhenTheirEndHasArrived) {
  Feed(kVdm.substr(0, 20));
  EXPECT_FALSE(AisTargets);  // incomplete: waits for its end
  // The CR comes without its LF, which follows in a cluster of its own. Together they must end one
  // line, not two.
  Feed(kVdm.substr(20) + "\r");
  Feed("\n");
  ASSERT_TRUE(AisTargets);
  EXPECT_EQ(AisTargets->Count, 1);
  // Merging a known vessel sets Modified again. Clearing it first makes a second handling of the
  // old line visible, which the count of 1 would hide.
  AisTargets->Modified = false;
  loop.Tick();
  loop.Tick();
  EXPECT_FALSE(AisTargets->Modified);  // not handled again
}

TEST_F(AisLoopTest, NothingWithoutCableAndBlankClustersDropped) {
  AisConnection.CableOk = 0;
  Feed(kVdm + "\r\n");
  EXPECT_FALSE(AisTargets);
  // Receive tells whether it kept the cluster. Line ends alone are dropped when no cut line is
  // waiting, but after "$GP" the same characters carry meaning and are kept.
  EXPECT_FALSE(loop.Receive("\r\n\r\n"));
  EXPECT_TRUE(loop.Receive("$GP"));
  EXPECT_TRUE(loop.Receive("\r\n"));  // ends the cut line
}

// The total is not a number in the first line, and the sequence field is "x" and then 12 in the
// two-part ones. Parts 1 and 2 with 12 both arrive, yet even the pair makes no target.
TEST_F(AisLoopTest, BadVdmCountsAreSkipped) {
  Feed("!AIVDM,x,1,,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29\r\n");
  Feed("!AIVDM,2,1,x,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29\r\n");
  Feed("!AIVDM,2,1,12,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29\r\n");
  Feed("!AIVDM,2,2,12,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29\r\n");
  EXPECT_FALSE(AisTargets);
}

TEST_F(AisLoopTest, RelayedGpsSentences) {
  // GGA only shows its id.
  Feed(Sentence("GPGGA,094737,5251.0093,N,00518.8170,E,1,08,1.0,2.0,M,47.0,M,,") + "\r\n");
  EXPECT_EQ(loop.Panel3, "GGA Cs=ok");
  // The GGA does hold a latitude and longitude, but they must not become the own position.
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  // MWD sets the true wind.
  Feed(Sentence("WIMWD,270.0,T,268.0,M,12.5,N,6.4,M") + "\r\n");
  EXPECT_EQ(CurrentMap.NavState.WindRef, 1);
  EXPECT_DOUBLE_EQ(CurrentMap.NavState.WindDirTrue, 270.0);
  // RMC with a wrong checksum: only its id.
  Feed(kRmc.substr(0, kRmc.size() - 2) + "00\r\n");
  EXPECT_EQ(loop.Panel3, "RMC");
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  // Without a checksum: position, speed and course.
  Feed(kRmc.substr(0, kRmc.size() - 3) + "\r\n");
  EXPECT_EQ(loop.Panel3, "RMC");
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 1);
  EXPECT_NEAR(CurrentMap.NavState.LatDeg, 52.85, 1e-3);
  EXPECT_DOUBLE_EQ(CurrentMap.NavState.BoatSpeed, 5.6);
  EXPECT_NEAR(CurrentMap.NavState.BoatCourse, 230.5, 1.0);
  // PNMLS: the engine's status in panel 1.
  Feed(Sentence("PNMLS,45,3,36") + "\r\n");
  // The three fields follow in their order behind the channel, which is shown as a question mark
  // here.
  EXPECT_EQ(loop.Panel1, "ch=? 45 3 36");
  EXPECT_EQ(AisConnection.Status.Manufacturer, 5);
}

// A GLL sentence has a time but no date, so the loop must remember the date of the last RMC. The
// recording itself is governed by the GPS link's settings, although the sentences arrive on the
// AIS port.
TEST_F(AisLoopTest, PositionsOfferTrackPointsWithTheLastRmcDate) {
  TempDir dir;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("voyage.TRC"));
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0.25;
  Feed(kRmc + "\r\n");
  ASSERT_EQ(CurrentTrack->Count, 1);
  EXPECT_EQ(loop.UtcDate, "200818");
  // One hour later and far away: a GLL point carries the RMC's date.
  Feed(Sentence("GPGLL,5301.0000,N,00518.8170,E,104737,A") + "\r\n");
  EXPECT_EQ(CurrentTrack->Count, 2);
  EXPECT_EQ(loop.UtcTime, "104737");
  // Not recorded while the GPS link does not track.
  GpsConnection.Com.AutoUpdate = 0;
  // Again 10 minutes further north and an hour later. Time and distance would allow a point, so
  // only the cleared AutoUpdate keeps the count at 2.
  Feed(Sentence("GPGLL,5311.0000,N,00518.8170,E,114737,A") + "\r\n");
  EXPECT_EQ(CurrentTrack->Count, 2);
}

TEST_F(AisLoopTest, BufferResetBeyond850LinesKeepsTheUnfinishedLine) {
  int trims = 0;
  loop.OnBufferTrimmed = [&] { ++trims; };
  loop.ResetTerminal(1);
  EXPECT_EQ(loop.Buffer.LineAt(0), "COM2 set for AIS");
  std::string many;
  // 850 sentences and the heading make 851 lines, one more than the limit, so exactly one trim is
  // expected.
  for (int i = 0; i < 850; ++i) many += Sentence("GPGGA,1") + "\r\n";
  Feed(many + kVdm.substr(0, 25));
  EXPECT_EQ(trims, 1);
  // Equal to the line count after the trim: nothing left in the buffer is parsed again, and the
  // next finished line is the next one handled.
  EXPECT_EQ(loop.LastParsedLine, 1);
  // Only the handled lines are gone; the cut sentence waits for its end.
  EXPECT_EQ(loop.Buffer.LineCount(), 1);
  EXPECT_EQ(loop.Buffer.Pending(), kVdm.substr(0, 25));
  Feed(kVdm.substr(25) + "\r\n");
  ASSERT_TRUE(AisTargets);
  EXPECT_EQ(AisTargets->Count, 1);
}

// Cuts of the line ends between clusters: every sentence is handled once,
// nothing is glued onto a cut line.
TEST_F(AisLoopTest, LineEndsCutBetweenClusters) {
  struct Case {
    const char* name;
    std::vector<std::string> clusters;
  };
  // 849 short sentences, the heading and one VDM make 851 lines. The reset thus happens while the
  // first characters of the second VDM are still waiting for their end.
  const std::string many = [] {
    std::string t;
    for (int i = 0; i < 849; ++i) t += Sentence("GPGGA,1") + "\r\n";
    return t;
  }();
  // A lone line end must finish a waiting sentence in the first case, but add no line in the blank
  // cluster. Dropping it in the first would glue the second VDM onto the first; keeping it in the
  // third would raise the handled count above 2.
  const std::vector<Case> cases = {
      {"line end alone after a cut VDM", {kVdm.substr(0, 30), kVdm.substr(30), "\r\n", kVdm2 + "\r\n"}},
      {"CR and LF in separate clusters", {kVdm + "\r", "\n", kVdm2 + "\r", "\n"}},
      {"blank cluster between sentences", {kVdm + "\r\n", "\r\n  \r\n", kVdm2 + "\r\n"}},
      {"cut across the buffer reset", {many + kVdm + "\r\n" + kVdm2.substr(0, 10), kVdm2.substr(10), "\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AisTargets.reset();
    // Every case needs an empty buffer and store, since the counts below are absolute.
    loop.ResetTerminal(0);
    int32_t handled = 0, vdms = 0;
    for (const std::string& cluster : c.clusters) {
      loop.Receive(cluster);
      // Called directly instead of Tick because it returns the number of lines handled.
      handled += loop.RunSentences();
      // The store does not exist until the first VDM has been accepted.
      if (AisTargets) vdms = AisTargets->Count;
    }
    // 849 GGA sentences plus two VDMs give 851; the other cases hold just the two VDMs. The
    // std::string makes this a comparison of text and not of pointers.
    const int32_t lines = c.name == std::string("cut across the buffer reset") ? 851 : 2;
    EXPECT_EQ(handled, lines);
    // The two sentences come from different vessels, so a lost or glued one would leave fewer than
    // 2 targets.
    EXPECT_EQ(vdms, 2);
    EXPECT_EQ(loop.Buffer.Pending(), "");
  }
}

TEST_F(AisLoopTest, CorruptPayloadIsReportedOnce) {
  // The "~" is no character of the AIS six-bit alphabet. The checksum is computed over the changed
  // body, so it matches and the payload alone is at fault.
  Feed(Sentence("AIVDM,1,1,,B,13aDp~PP000IwSlN?Wm@0?wN2<1T,0", '!') + "\r\n");
  EXPECT_FALSE(AisTargets);
  EXPECT_EQ(loop.Panel3, "AIS data corrupt !");
  Feed(kVdm + "\r\n");
  // The next good sentence replaces the message, so it does not stick in the panel.
  EXPECT_EQ(loop.Panel3, "VDM ch=B message type=1");
}

TEST_F(AisLoopTest, TargetInsideTheRangeRingsAtEveryPositionOutsideDoesNot) {
  Feed(kVdm + "\r\n" + kVdm2 + "\r\n");
  ASSERT_EQ(AisTargets->Count, 2);
  const TAISRec& first = *AisTargets->Oldest;
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;

  // No own position: silent however close.
  EXPECT_EQ(CheckAISProximity(""), 0);

  OwnPositionNear(first, 1.0);
  EXPECT_EQ(CheckAISProximity(""), 1);
  EXPECT_EQ(system.beeps, 1);  // no wave: the beep
  // The reminder: every further check while it stays inside rings again.
  EXPECT_EQ(CheckAISProximity("/p/AISALARM.WAV"), 1);
  EXPECT_EQ(CheckAISProximity("/p/AISALARM.WAV"), 1);
  // The two checks with a wave file play it and leave the beep count at 1.
  EXPECT_EQ(system.sounds, (std::vector<std::string>{"/p/AISALARM.WAV", "/p/AISALARM.WAV"}));

  OwnPositionNear(first, 3.0);  // outside
  EXPECT_EQ(CheckAISProximity(""), 0);
  OwnPositionNear(first, 1.0);
  AisConnection.Com.alarm = 0;  // alarm off
  EXPECT_EQ(CheckAISProximity(""), 0);
  EXPECT_EQ(system.beeps, 1);

  // Two targets inside: two rings per check.
  AisConnection.Com.alarm = 1;
  // Larger than any distance on earth in nautical miles, so both vessels are inside wherever they
  // are.
  AisConnection.Com.range = 100000;
  EXPECT_EQ(CheckAISProximity(""), 2);
}

TEST_F(AisLoopTest, TargetWithoutPositionNeverRings) {
  TAISRec rec;
  // After clearing, only the MMSI is filled in. The record goes straight into the store, as no
  // sentence is needed for it.
  ClearTAisRec(rec);
  rec.Report.MMSI = 244000000;
  AisTargets = std::make_unique<TAISClass>(false, "");
  AisTargets->Add(rec);
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;
  CurrentMap.NavState.PositionValid = 1;
  EXPECT_EQ(CheckAISProximity(""), 0);
  EXPECT_EQ(system.beeps, 0);
}

TEST_F(AisLoopTest, OwnPositionFromTheAisPortRunsTheCheck) {
  Feed(kVdm + "\r\n");
  const TAISRec& t = *AisTargets->Oldest;
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;
  // Shortens the target's own text to a field for a GLL sentence. A latitude like 5251.0093
  // becomes 5251.000; longitude keeps one character more for its third degree digit. The shift is
  // under a hundredth of a minute, far inside the 2.5 range.
  const std::string lat = t.Report.Pos.Lat.substr(0, 7) + "0", lon = t.Report.Pos.Lon.substr(0, 8) + "0";
  const std::string gll =
      Sentence("GPGLL," + lat + "," + t.Report.Pos.NS + "," + lon + "," + t.Report.Pos.EW + ",094737,A");
  Feed(gll + "\r\n");
  EXPECT_EQ(alarms, 1);
  Feed(gll + "\r\n");  // the next position rings again
  EXPECT_EQ(alarms, 2);
  EXPECT_EQ(system.beeps, 2);
}

// A relayed receiver without a fix (RMC "V" while the AIS talks): after 10 s
// the last position is no own position to measure from; a new one is. With
// the GPS window open its own feed decides.
TEST_F(AisLoopTest, RelayedFixWithoutAValidPositionForTenSecondsIsNotCurrent) {
  Feed(kVdm + "\r\n");
  const TAISRec& t = *AisTargets->Oldest;
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;
  const std::string gll = Sentence("GPGLL," + t.Report.Pos.Lat.substr(0, 7) + "0," + t.Report.Pos.NS + "," +
                                   t.Report.Pos.Lon.substr(0, 8) + "0," + t.Report.Pos.EW + ",094737,A");
  Feed(gll + "\r\n");
  ASSERT_EQ(CheckAISProximity(""), 1);
  // Eleven steps of one second pass the 10 s limit. The VDM in each step keeps the port busy, so
  // it is the age of the position that counts and not silence on the line.
  for (int s = 0; s < 11; ++s) {
    clock.AdvanceMs(1000);
    Feed(Sentence("GPRMC,094738,V,,,,,,,200818,,,N") + "\r\n" + kVdm + "\r\n");
  }
  EXPECT_EQ(CheckAISProximity(""), 0);
  Feed(gll + "\r\n");
  EXPECT_EQ(CheckAISProximity(""), 1);
  // The same eleven seconds without a new fix no longer silence the alarm once the GPS window is
  // open.
  CurrentMap.NavState.GpsWindowOpen = 1;
  for (int s = 0; s < 11; ++s) {
    clock.AdvanceMs(1000);
    Feed(kVdm + "\r\n");
  }
  EXPECT_EQ(CheckAISProximity(""), 1);
}

// The main window on a pseudo-terminal mapped to COM2. Waits advance a fake
// clock and let real events run for a few milliseconds.
class MainAisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // The device must be mapped before the form is built and connects. Number 1 is COM2.
    ports::SetDevice(1, pty.SlavePath());
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
    // Runs while the form waits for data. The text in feed is sent once and then cleared, so a
    // test must fill it again before every ConnectAIS that should succeed.
    wait.onStep = [this] {
      if (!feed.empty()) pty.Write(feed);
      feed.clear();
      Pump(10);
    };
    form = new TMainForm();
  }
  void TearDown() override {
    // The form goes first, while the globals and fakes it uses still exist. TearDown also runs
    // when the pty check ended SetUp early; the pointer is then null and the delete does nothing.
    delete form.data();
    AisTargets.reset();
    ports::ClearDevices();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
  }
  QString Panel(int i) { return Child<QLabel>(form, ("StatusBar3Panel" + std::to_string(i)).c_str())->text(); }

  FakeClock clock;
  FakeEventWait wait{&clock};
  FakeSystem system;
  ScriptedPrompt prompt;
  Pty pty;
  std::string feed;
  QPointer<TMainForm> form;
};

TEST_F(MainAisTest, ConnectsReadsTargetsAndRingsOnTheOwnPosition) {
  AisConnection.Com.AutoActive = 1;
  form->StartAISPort();
  for (const char* name : {"AISParserTimer", "AISConnectTimer"}) Child<QTimer>(form, name);
  EXPECT_TRUE(form->AISParserTimer->isActive());
  EXPECT_EQ(form->AISConnectTimer->interval(), 30000);
  EXPECT_EQ(FromQ(Child<QPlainTextEdit>(form, "AISTerminal")->toPlainText()), "COM2 set for AIS");
  EXPECT_EQ(Panel(1), "not checked");

  feed = kVdm + "\r\n";
  ASSERT_TRUE(form->ConnectAIS()) << Panel(1).toStdString() << " ";
  EXPECT_EQ(AisConnection.CableOk, 1);
  EXPECT_EQ(Panel(1).toStdString(), "COM2 (" + pty.SlavePath() + ") Online");
  EXPECT_EQ(Child<QLabel>(form, "AISlabel")->text(), "AIS connected");
  pty.Write(kVdm + "\r\n");
  Pump(150);
  // Calls the slot directly so that the result does not depend on the timer's interval. If the
  // timer has already run, the count stays 1.
  form->AISParserTimerTimer();
  ASSERT_TRUE(AisTargets);
  EXPECT_EQ(AisTargets->Count, 1);
  EXPECT_EQ(Panel(3), "VDM ch=B message type=1");

  // The GPS window's own-position message rings the alarm.
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;
  const PositionRec& p = AisTargets->Oldest->Report.Pos;
  CurrentMap.NavState.LatDeg = PosTextToDegrees(p.Lat, p.NS);
  CurrentMap.NavState.LonDeg = PosTextToDegrees(p.Lon, p.EW);
  CurrentMap.NavState.PositionValid = 1;
  NavGiven(CurrentMap.NavState, nvPosition);
  // The own position is set to exactly that of the target, so the distance is 0 and the message
  // must lead to one ring.
  SendMainMessage(MsgOwnPositionUpdated);
  EXPECT_EQ(system.beeps, 1);

  form->StopAISPort();
  EXPECT_EQ(AisConnection.DataSeen, 0);
}

TEST_F(MainAisTest, NoDataMeansCheckConnectionAndNoBox) {
  AisConnection.Com.AutoActive = 0;
  form->StartAISPort();
  EXPECT_FALSE(form->AISParserTimer->isActive());
  EXPECT_EQ(Panel(1), "disabled");
  // Nothing was put into feed, so the wait runs out without data and without a message box.
  EXPECT_FALSE(form->ConnectAIS());
  EXPECT_EQ(Panel(1), "check connection");
  EXPECT_EQ(AisConnection.CableOk, 0);
  // GPS with data on the same port: the information at every attempt.
  GpsConnection.DataSeen = 1;
  GpsConnection.Com.port = 1;
  const std::string clash =
      "Connecting AIS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.";
  // One box for each of the two attempts: the clash is reported again and not just the first time.
  prompt.Expect(prompt::Answer::Ok, "same Com Port").Expect(prompt::Answer::Ok, "same Com Port");
  EXPECT_FALSE(form->ConnectAIS());
  EXPECT_FALSE(form->ConnectAIS());
  ASSERT_EQ(prompt.Records().size(), 2u);
  EXPECT_EQ(prompt.Records().at(0).text, clash);
  EXPECT_EQ(Panel(1), "check connection");
  // Sending without a link: the state in a box, no dialog.
  prompt.Expect(prompt::Answer::Ok, "AIS not active.");
  form->SendAISSentence();
  // The second line of the box repeats the text of panel 1, so it names the current state.
  EXPECT_EQ(prompt.Records().at(2).text, "AIS not active.\rcheck connection");
}

TEST_F(MainAisTest, Image2TogglesTheBufferAndTheNavtexLinkStaysDormant) {
  auto* terminal = Child<QPlainTextEdit>(form, "AISTerminal");
  // isVisibleTo asks whether the widget would show along with the form, so the form itself need
  // not be on screen.
  EXPECT_FALSE(terminal->isVisibleTo(form));
  Child<QToolButton>(form, "Image2")->click();
  EXPECT_TRUE(terminal->isVisibleTo(form));
  form->ToggleTerminal();
  EXPECT_FALSE(terminal->isVisibleTo(form));

  for (const char* name : {"NAVTEXLabel", "NAVTEXTerminal", "StatusBar4"})
    EXPECT_FALSE(Child<QWidget>(form, name)->isVisibleTo(form)) << name;
  EXPECT_EQ(Child<QLabel>(form, "NAVTEXLabel")->text(), "NAVTEX not connected");
  EXPECT_FALSE(Child<QTimer>(form, "NAVTEXConnectTimer")->isActive());
  EXPECT_EQ(Child<QTimer>(form, "NAVTEXConnectTimer")->interval(), 30000);
  EXPECT_FALSE(form->ConnectNAVTEX());
  form->ToggleNAVTEXTerminal();
  EXPECT_TRUE(Child<QWidget>(form, "NAVTEXTerminal")->isVisibleTo(form));

  // The version request goes out and the port is closed again.
  ports::SetDevice(NavtexConnection.Com.port, pty.SlavePath());
  form->SendNAVTEXVersionRequest();
  EXPECT_FALSE(form->SerialPortNG3->Active());
  std::string got;
  // The request is 6 characters long and may arrive in pieces, so reading goes on until they are
  // there or 20 tries have passed.
  for (int i = 0; i < 20 && got.size() < 6; ++i) got += pty.Read(50);
  EXPECT_EQ(got, "\r\n$V\r\n");
  // A device that cannot be opened: the information.
  ports::SetDevice(NavtexConnection.Com.port, "/dev/does-not-exist-zorvant");
  prompt.Expect(prompt::Answer::Ok, "ok this will come soon");
  form->SendNAVTEXVersionRequest();
  EXPECT_FALSE(form->SerialPortNG3->Active());
}

TEST_F(MainAisTest, HangupNamesTheLostDeviceAndALaterAttemptReconnects) {
  AisConnection.Com.AutoActive = 1;
  form->StartAISPort();
  feed = kVdm + "\r\n";
  ASSERT_TRUE(form->ConnectAIS());
  pty.Hangup();
  // The hangup is noticed through the event loop, so events must run. The bound of 50 rounds keeps
  // a failure from hanging the test.
  for (int i = 0; i < 50 && AisConnection.DataSeen != 0; ++i) Pump(10);
  EXPECT_EQ(AisConnection.DataSeen, 0);
  EXPECT_EQ(Panel(1).toStdString(), "device lost: COM2 (" + pty.SlavePath() + ")");
  EXPECT_EQ(Child<QLabel>(form, "AISlabel")->text(), "AIS not connected");

  Pty second;
  ASSERT_TRUE(second.ok());
  ports::SetDevice(1, second.SlavePath());
  feed = kVdm + "\r\n";
  // The fixture's step writes to the terminal that hung up, so the feed is redirected to the new
  // one. The lambda refers to a local and must not run after this test body.
  wait.onStep = [&] {
    if (!feed.empty()) second.Write(feed);
    feed.clear();
    Pump(10);
  };
  // The slot of the 30 s timer, called by hand to make the next attempt at once.
  form->AISConnectTimerTimer();
  EXPECT_EQ(AisConnection.DataSeen, 1);
  EXPECT_EQ(Panel(1).toStdString(), "COM2 (" + second.SlavePath() + ") Online");
  EXPECT_EQ(Child<QLabel>(form, "AISlabel")->text(), "AIS connected");
  form->StopAISPort();
}

// With the GPS window closed the AIS receiver's relayed fix is the own
// position: it stops being current when that device goes away, is
// disconnected, or falls silent for 10 s, and a new fix makes it live again.
TEST_F(MainAisTest, RelayedFixIsNotCurrentWhenTheAisFeedIsLostOrSilent) {
  // Reads the own position the way the status display does; the two output values are not needed
  // here.
  auto own = [] {
    PositionRec p;
    bool valid = false;
    return AisStatusPanels(CurrentMap.NavState, p, valid)[1];
  };
  // Gives a fresh fix before each kind of loss, so that every "not avail" starts from "avail". A
  // failed ASSERT leaves only this lambda, not the test.
  auto relay = [&] {
    ASSERT_TRUE(pty.Write(kRmc + "\r\n"));
    Pump(150);
    form->AISParserTimerTimer();
    ASSERT_EQ(own(), "avail");
  };
  AisConnection.Com.AutoActive = 1;
  form->StartAISPort();
  feed = kVdm + "\r\n";
  ASSERT_TRUE(form->ConnectAIS());
  relay();
  // Silent: no line at all for more than 10 s.
  for (int s = 0; s < 11; ++s) {
    clock.AdvanceMs(1000);
    form->AISParserTimerTimer();
  }
  EXPECT_EQ(own(), "not avail") << "silent feed";
  relay();
  form->DisconnectAIS();
  EXPECT_EQ(own(), "not avail") << "disconnected";
  feed = kVdm + "\r\n";
  ASSERT_TRUE(form->ConnectAIS());
  relay();
  pty.Hangup();
  for (int i = 0; i < 50 && AisConnection.DataSeen != 0; ++i) Pump(10);
  ASSERT_EQ(AisConnection.DataSeen, 0);
  EXPECT_EQ(own(), "not avail") << "device lost";
  form->StopAISPort();
}

TEST_F(MainAisTest, StoppedSendLogIsShownOnceInTheStatus) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  paths::SetProgramDir(dir.path());
  // Writes to /dev/full fail with "no space left", so a link under the log's name brings about the
  // write error. The program directory must point here before the log is opened.
  std::filesystem::create_symlink("/dev/full", dir.file("sendGPS.log"));
  AisConnection.Com.AutoActive = 1;
  form->StartAISPort();
  feed = kVdm + "\r\n";
  ASSERT_TRUE(form->ConnectAIS());
  TestMode = 1;
  OpenSendLog();  // the full device stops the log at its first write
  // Sending opens a dialog and then a message box, so both answers are prepared before the call.
  // The dialog's answer picks the second channel and accepts.
  auto send = [&] {
    prompt.ModalAnswer([](void* w) {
      auto* d = static_cast<QDialog*>(w);
      Child<QComboBox>(d, "ChannelBox")->setCurrentIndex(1);
      return static_cast<int>(QDialog::Accepted);
    });
    prompt.Expect(prompt::Answer::Ok, "send to AIS: ");
    form->SendAISSentence();
  };
  send();
  // rfind with position 0 matches at the start only, so this is a test for the prefix.
  EXPECT_EQ(Panel(1).toStdString().rfind("Write error in ", 0), 0u) << Panel(1).toStdString();
  EXPECT_NE(Panel(1).indexOf("logging stopped."), -1);
  form->ResetAISTerminal();
  Child<QLabel>(form, "StatusBar3Panel1")->setText("COM2 Online");
  // The label and the loop's own text are set alike, so a redraw from Panel1 still shows "COM2
  // Online" and only a new report could change it.
  form->AisLoop.Panel1 = "COM2 Online";
  send();  // shown once: the next send leaves the status alone
  EXPECT_EQ(Panel(1), "COM2 Online");
  CloseSendLog();
  TestMode = 0;
  form->StopAISPort();
  // TearDown does not touch the program directory, so the test must end its use of the temporary
  // one itself.
  paths::SetProgramDir("");
}

}  // namespace
