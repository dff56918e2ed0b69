#include "link/PositionLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/AisPortLoop.h"
#include "link/Interpreter.h"

namespace {

std::string Sentence(const std::string& body, char lead = '$') { return lead + body + "*" + NmeaChecksum(body); }

class Recorder final : public MainMessageReceiver {
 public:
  std::vector<int32_t> codes;
  std::function<void()> during;
  void WMUser(int32_t code, int32_t) override {
    codes.push_back(code);
    if (during) during();
  }
  int Count(int32_t code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    GpsConnection.Com.DeviceType = 5;
    GpsConnection.Com.AutoUpdate = 0;
    GpsConnection.CableOk = 1;
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
    loop.Reset();
  }
  void TearDown() override {
    CurrentTrack.reset();
    AisTargets.reset();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
  }
  void Feed(const std::string& text) {
    loop.Receive(text);
    loop.Tick();
  }
  // A track in dir that takes a point at every fix.
  void TrackEveryFix(const TempDir& dir) {
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("t.TRC"));
    GpsConnection.Com.AutoUpdate = 1;
    GpsConnection.Com.TrackDist = 0.01;
  }

  FakeClock clock;
  ScriptedPrompt prompt;
  Recorder rec;
  ScopedMainMessageReceiver scoped{&rec};
  PositionLoop loop;
};

const std::string kRmc = "$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F";

TEST_F(LoopTest, CutLineIsHandledOnceWhenItsEndArrives) {
  Feed(kRmc.substr(0, 30));
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  EXPECT_TRUE(rec.codes.empty());
  Feed(kRmc.substr(30) + "\r");
  Feed("\n");  // the LF of the CR LF ends nothing more
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 1);
  EXPECT_NEAR(CurrentMap.NavState.LatDeg, 52 + 51.00 / 60, 1e-9);
  EXPECT_NEAR(CurrentMap.NavState.BoatSpeed, 5.6, 1e-9);
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1);
  EXPECT_EQ(loop.Display.Speed, "5.6");
  EXPECT_EQ(loop.Display.Course, "230\xB0");
  EXPECT_EQ(loop.UtcTime, "094737");
  EXPECT_EQ(loop.UtcDate, "200818");
  Feed("");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1);
}

TEST_F(LoopTest, NothingRunsWithoutCableOrWhileSimulating) {
  GpsConnection.CableOk = 0;
  Feed(kRmc + "\r\n");
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  GpsConnection.CableOk = 1;
  loop.Simulating = true;
  int steps = 0;
  loop.OnSimulationStep = [&] { ++steps; };
  for (int i = 0; i < 62; ++i) loop.Tick();
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 0);
  EXPECT_EQ(steps, 3);  // ticks 1, 31 and 61
  loop.Simulating = false;
  loop.Tick();  // the line kept waiting is handled now
  EXPECT_EQ(CurrentMap.NavState.PositionValid, 1);
}

TEST_F(LoopTest, ChecksumRules) {
  struct Case {
    std::string line;
    bool position;
  };
  const std::string body = "GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A";
  const Case cases[] = {
      {"$" + body + "*00", false},  // wrong checksum: refused
      {"$" + body + "*1", true},    // marker with one character: used
      {"$" + body, false},          // no marker: refused
      {Sentence(body), true},
  };
  for (const Case& c : cases) {
    ResetNavState(CurrentMap.NavState, false);
    Feed(c.line + "\r\n");
    EXPECT_EQ(CurrentMap.NavState.PositionValid, c.position ? 1 : 0) << c.line;
  }
  const std::string gsv = "GPGSV,3,1,12,07,10,333,39,08,12,279,35,10,16,158,33,16,74,249,37";
  Feed("$" + gsv + "*00\r\n");
  EXPECT_EQ(loop.SatTable[0].PRN, 0) << "a GSV with a wrong checksum is refused";
  Feed(Sentence(gsv) + "\r\n");
  EXPECT_EQ(loop.SatTable[0].PRN, 7);
  EXPECT_EQ(loop.SatTable[3].SNR, 37);
}

// Two parts of two type 5 messages under one sequence id lost to their
// checksums: the first message's first part never takes the second's last,
// in the live GPS window and at the AIS port.
TEST_F(LoopTest, PartLostToItsChecksumEndsTheMessagesInAssembly) {
  const std::string first = "!AIVDM,2,1,4,A,53aGEvp000010;S3KH05H4q@T00000000000000U1@:33tl>0431CCAD,0*0C";
  const std::string last = "!AIVDM,2,2,4,A,P00000000000008,2*48";
  const std::string first2 = Sentence("AIVDM,2,1,4,B,53P<JdT000038DE?R21Hu>0@u8u@PD622222220`0`:444bWN3C1CCAD,0", '!');
  const std::string last2 = Sentence("AIVDM,2,2,4,B,gg5kEp5sCCk1CTh,2", '!');
  // One payload character changed, the checksum kept.
  const auto corrupted = [](std::string s) {
    s[20] = s[20] == '0' ? '1' : '0';
    return s;
  };
  const std::string lost = first + "\r\n" + corrupted(last) + "\r\n" + corrupted(first2) + "\r\n" + last2 + "\r\n";
  const std::string whole = first2 + "\r\n" + last2 + "\r\n" + first + "\r\n" + last + "\r\n";
  AisConnection.CableOk = 1;
  AisPortLoop port;
  const std::function<void(const std::string&)> doors[] = {
      [&](const std::string& text) { Feed(text); },
      [&](const std::string& text) {
        port.Receive(text);
        port.Tick();
      },
  };
  for (const auto& feed : doors) {
    AisTargets.reset();
    feed(lost);
    EXPECT_FALSE(AisTargets);
    feed(whole);
    ASSERT_TRUE(AisTargets);
    EXPECT_EQ(AisTargets->Count, 2);
  }
}

TEST_F(LoopTest, DisplayRules) {
  loop.NavPanelVisible = true;
  struct Case {
    std::string body;
    std::string PositionDisplay::*field;
    std::string expected;
  };
  const Case cases[] = {
      {"SDDPT,12.3,-0.5,", &PositionDisplay::Depth, "11.80 BK"},
      {"SDDPT,5.3,0.4,", &PositionDisplay::Depth, "5.70 WL"},
      {"SDDPT,5.3,0.0,", &PositionDisplay::Depth, "5.30 BT"},
      {"SDDBT,17.7,f,5.4,M,2.9,F", &PositionDisplay::Depth, "5.40 BT"},
      {"SDDBT,17.7,f,5.4,X,2.9,F", &PositionDisplay::Depth, "5.40 BT"},  // no metres: no 0.00
      {"SDDBT,17.7,f,,M,2.9,F", &PositionDisplay::Depth, "5.40 BT"},
      {"SDDPT,,0.4,", &PositionDisplay::Depth, "5.40 BT"},
      {"WIMWV,57.5,R,13.0,N,A", &PositionDisplay::Wind, "13.0 kts 57.5\xB0R"},
      {"WIMWV,96.6,T,5.0,M,A", &PositionDisplay::Wind, "5.0 m/s 96.6\xB0T"},
      {"IIVWR,45.0,L,10.2,N,5.2,M,18.9,K", &PositionDisplay::Wind, "10.2 kts 45.0\xB0 L"},
      {"HCHDM,231.5,M", &PositionDisplay::Course, "231.5\xB0 M"},
      {"HEHDT,012.0,T", &PositionDisplay::Course, "12.0\xB0T"},
      {"GPVTG,230.5,T,229.1,M,5.6,N,10.4,K,A", &PositionDisplay::Speed, "5.6"},
      {"GPVTG,,T,,M,,N,,K,A", &PositionDisplay::Speed, "5.6"},
      {"GPVTG,,T,,M,,N,,K,A", &PositionDisplay::Course, "230\xB0"},
      {"HEHDT,,T", &PositionDisplay::Course, "230\xB0"},
      {"WIMWV,,R,,N,A", &PositionDisplay::Wind, "10.2 kts 45.0\xB0 L"},
      {"GPGGA,094736,5251.0094,N,00518.8172,E,2,12,0.60,-4,M,46.8,M,,", &PositionDisplay::FixLabel,
       "DGPS : hor. DOP = 0.6    nr of Satelites = 12"},
      {"GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,", &PositionDisplay::UtcLabel, "09:47:36"},
      {"GPGGA,094736,5251.0094,S,00518.8172,W,1,12,0.60,-4,M,46.8,M,,", &PositionDisplay::NS, "S"},
      {"GPZDA,094737,20,08,2018,-01,00", &PositionDisplay::DateLabel, "20-08-2018"},
      {"GPXTE,A,A,0.67,L,N", &PositionDisplay::XteLabel, "0.67 nm"},
      {"GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V", &PositionDisplay::ToWpLabel, "004"},
      {"GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V", &PositionDisplay::SideLabel, "LEFT"},
      {"GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V", &PositionDisplay::RangeLabel, "1.3 nm"},
      {"GPZTG,145832.12,042359.17,WPT", &PositionDisplay::TimeToGoLabel, "04:23:59"},
  };
  for (const Case& c : cases) {
    Feed(Sentence(c.body) + "\r\n");
    EXPECT_EQ(loop.Display.*c.field, c.expected) << c.body;
  }
  // The navigation panel's labels stay as they are while it is hidden.
  loop.NavPanelVisible = false;
  Feed(Sentence("GPZTG,145832.12,010000.00,WPT") + "\r\n");
  EXPECT_EQ(loop.Display.TimeToGoLabel, "04:23:59");
}

TEST_F(LoopTest, SatellitePanel) {
  loop.NavPanelVisible = true;
  Feed("$GPGSV,3,1,12,07,10,333,39,08,12,279,35,10,16,158,33,16,74,249,37*73\r\n");
  EXPECT_EQ(loop.Display.Bars[0].Label, "id 7");
  EXPECT_EQ(loop.Display.Bars[0].Position, 39);
  EXPECT_EQ(loop.Display.Bars[0].Hint, "elevation=10 azimuth=333 SNR=39");
  EXPECT_EQ(loop.Display.Bars[4].Label, "sat 5");
  Feed("$GPGSA,A,3,07,08,10,16,20,21,26,27,29,76,75,70,1.10,0.60,0.90*0B\r\n");
  EXPECT_EQ(loop.Display.DopLabel, "1.54");  // sqrt(1.1^2 + 0.6^2 + 0.9^2)
  EXPECT_EQ(loop.Display.DopHint, "active sattelites=" + SatIdsText(loop.GsaTable, 1));
  EXPECT_EQ(loop.GsaTable[0].PRN, 7);
}

TEST_F(LoopTest, StatusOfTheAisEngineInTheLampHint) {
  EXPECT_EQ(loop.Display.LampHint, "no status");
  Feed(Sentence("PNMLS,20,-1,2") + "\r\n");
  EXPECT_EQ(loop.Display.LampHint, "no status");
  Feed(Sentence("PNMLS,20,15,2") + "\r\n");
  EXPECT_EQ(loop.Display.LampHint, "AIS signallevel=20 threshold=15 interval=2");
  EXPECT_EQ(GpsConnection.Status.SignalLevel, 20);
}

// The date a time-only fix takes: the GPS's last date, rolled over at
// midnight; with no date ever given, the computer's.
TEST_F(LoopTest, TimeOnlyFixesTakeTheGpsDate) {
  TempDir dir;
  TrackEveryFix(dir);
  clock.utc = clock.local = 45001.5;  // the computer is a day ahead: 16-03-2023
  auto gga = [](const std::string& time, const std::string& lat) {
    return Sentence("GPGGA," + time + "," + lat + ",N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n";
  };
  Feed(Sentence("GPRMC,235900,A,5251.0000,N,00518.8172,E,5.0,90.0,150323,,") + "\r\n");
  Feed(gga("235959", "5251.1000"));
  Feed(gga("000030", "5251.2000"));  // before the new day's RMC
  Feed(Sentence("GPRMC,000100,A,5251.3000,N,00518.8172,E,5.0,90.0,160323,,") + "\r\n");
  Feed(gga("000130", "5251.4000"));
  std::vector<std::string> kept;
  for (TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) kept.push_back(p->DateText + " " + p->TimeText);
  EXPECT_EQ(kept, (std::vector<std::string>{"15032023 235900", "15032023 235959", "16032023 000030",
                                             "16032023 000100", "16032023 000130"}));

  // A GPS that sends no date at all: a track in order, dated by the computer.
  CurrentTrack->Clear();
  loop.Reset();
  for (const char* t : {"101000", "101100", "101200"}) Feed(gga(t, std::string("5252.") + t[3] + "000"));
  kept.clear();
  for (TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) kept.push_back(p->DateText + " " + p->TimeText);
  EXPECT_EQ(kept, (std::vector<std::string>{"16032023 101000", "16032023 101100", "16032023 101200"}));
}

TEST_F(LoopTest, TrackPointsOnlyWhileTracking) {
  TempDir dir;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("t.TRC"));
  GpsConnection.Com.TrackDist = 0.25;
  // Before any date was received the date is today's (UTC).
  loop.UtcDate = "999999";
  Feed(Sentence("GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
  EXPECT_EQ(CurrentTrack->Count, 0) << "tracking is off";
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1);
  GpsConnection.Com.AutoUpdate = 1;
  Feed(Sentence("GPGGA,094737,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
  ASSERT_EQ(CurrentTrack->Count, 1);
  EXPECT_EQ(CurrentTrack->Last->TimeText, "094737");
  EXPECT_EQ(CurrentTrack->Last->DateText, DateToDdmmyyyy(clock.utc));
  EXPECT_EQ(loop.UtcDate, DateToDdmmyyyy(clock.utc));
  // Near the last point and within the hour: dropped; 0.3 nm further: kept.
  Feed(Sentence("GPGGA,094800,5251.0100,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
  EXPECT_EQ(CurrentTrack->Count, 1);
  Feed(Sentence("GPGGA,094900,5251.3100,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
  EXPECT_EQ(CurrentTrack->Count, 2);
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 4);
  // An invalid position sends nothing.
  Feed(Sentence("GPGGA,095000,,,,,0,00,,,M,,M,,") + "\r\n");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 4);
}

// The reset drops only the handled lines: the port stays open and a
// sentence cut across the reset is handled once its end arrives.
TEST_F(LoopTest, ResetBeyond850LinesKeepsTheUnfinishedLine) {
  int trims = 0;
  loop.OnBufferTrimmed = [&] { ++trims; };
  std::string text;
  for (int i = 0; i < 900; ++i) text += kRmc + "\r\n";
  text += kRmc.substr(0, 20);
  Feed(text);
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 900);
  EXPECT_EQ(trims, 1);
  EXPECT_EQ(loop.Buffer.LineCount(), 1);
  EXPECT_EQ(loop.Buffer.Pending(), kRmc.substr(0, 20));
  EXPECT_EQ(loop.LastParsedLine, 1);
  Feed(kRmc.substr(20) + "\r\n" + kRmc + "\r\n");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 902);
  EXPECT_EQ(loop.Buffer.LineCount(), 2);
  // A line cut by an earlier port close is skipped, and the reset after it
  // does not skip another.
  Feed(kRmc.substr(0, 30));
  loop.PortOpened();
  std::string more;
  for (int i = 0; i < 860; ++i) more += kRmc + "\r\n";
  Feed(more);
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1762);
  EXPECT_EQ(trims, 2);
  Feed(kRmc + "\r\n");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1763);
}

TEST_F(LoopTest, LineCutByAPortCloseIsNeverHandled) {
  Feed(kRmc.substr(0, 40));
  loop.PortOpened();
  Feed("0,E,5.6,230.5,200818,1.4,E,A*1F\r\n" + kRmc + "\r\n");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 1);
  // Text that starts a sentence right after the open is kept.
  loop.PortOpened();
  Feed(kRmc + "\r\n");
  EXPECT_EQ(rec.Count(MsgOwnPositionUpdated), 2);
}

TEST_F(LoopTest, TickIsNotEnteredAgainFromTheMessageToTheMainWindow) {
  std::vector<bool> nested;
  rec.during = [&] { nested.push_back(loop.Tick()); };
  Feed(kRmc + "\r\n" + kRmc + "\r\n");
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_FALSE(nested[0]);
  EXPECT_FALSE(nested[1]);
  EXPECT_FALSE(loop.Running());
}

TEST_F(LoopTest, ReceiveLogInTestMode) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  TestMode = 1;
  FakeSystem sys;  // the beep of a matching checksum
  OpenReceiveLog();
  Feed(kRmc + "\r\nhello,world\r\n");
  CloseReceiveLog();
  TestMode = 0;
  paths::SetProgramDir("");
  const std::string log = ReadFile(dir.file("receiveGPS.log"));
  EXPECT_NE(log.find(ReceiveLogLine(0, 2, "RMC", kRmc, "Checksum=ok")), std::string::npos) << log;
  EXPECT_NE(log.find(ReceiveLogLine(1, 2, "ERR", "hello,world", "No Checksum marker found")), std::string::npos);
}

TEST_F(LoopTest, StoppedReceiveLogIsShownOnce) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  paths::SetProgramDir(dir.path());
  std::filesystem::create_symlink("/dev/full", dir.file("receiveGPS.log"));
  TestMode = 1;
  FakeSystem sys;
  OpenReceiveLog();
  Feed(kRmc + "\r\n");
  EXPECT_EQ(loop.Display.StatusText.rfind("Write error in ", 0), 0u) << loop.Display.StatusText;
  loop.Display.StatusText.clear();
  Feed(kRmc + "\r\n");
  EXPECT_EQ(loop.Display.StatusText, "");
  CloseReceiveLog();
  TestMode = 0;
  paths::SetProgramDir("");
}

// A type 5 message of the corpus split so that its second part is long
// enough to be classified as VDM (the classifier wants 43 characters).
const std::string kPayload5 = "55R3Vn82=ILTQ3KKS>1<D60Dq@E918U<F222221J1`?164vc03S1CCAD`88888888888880";
const std::string kPart1 = Sentence("AIVDM,2,1,9,B," + kPayload5.substr(0, 48) + ",0", '!');
const std::string kPart2 = Sentence("AIVDM,2,2,9,B," + kPayload5.substr(48) + ",2", '!');

int32_t Targets() { return AisTargets ? AisTargets->Count : 0; }

bool SlotsEmpty(const PositionLoop& loop) {
  for (const SlotRec& s : loop.Vdm.Slots())
    if (s.Received != 0 || !s.Payload.empty()) return false;
  return true;
}

TEST_F(LoopTest, VdmPartsAssembledAcrossTicks) {
  Feed(kPart1 + "\r\n" + kPart2 + "\r\n");  // one tick
  ASSERT_EQ(Targets(), 1);
  EXPECT_FALSE(AisTargets->Newest->Report.ShipName.empty());
  AisTargets.reset();
  Feed(kPart1 + "\r\n");  // two ticks
  EXPECT_EQ(Targets(), 0);
  Feed(kPart2 + "\r\n");
  EXPECT_EQ(Targets(), 1);
  EXPECT_EQ(GpsConnection.Status.Channel, '?') << "a multi-part message leaves the channel";
  // The same vessel again updates its node.
  Feed(kPart1 + "\r\n" + kPart2 + "\r\n");
  EXPECT_EQ(Targets(), 1);
  EXPECT_TRUE(SlotsEmpty(loop));
}

TEST_F(LoopTest, VdmPartsReversedOrStaleOrOutsideTheSlotsAreDropped) {
  Feed(kPart2 + "\r\n" + kPart1 + "\r\n");
  EXPECT_EQ(Targets(), 0);
  clock.AdvanceMs(10001);  // part 1 waited too long
  Feed(kPart2 + "\r\n");
  EXPECT_EQ(Targets(), 0);
  EXPECT_TRUE(SlotsEmpty(loop));
  const std::string body12 = "AIVDM,2,1,12,B,55R3Vn82=ILTQ3KKS>1<D60Dq@E918U<F222221J1`?164vc03S1CCAD,0";
  Feed(Sentence(body12, '!') + "\r\n");
  EXPECT_TRUE(SlotsEmpty(loop));
  EXPECT_EQ(Targets(), 0);
}

TEST_F(LoopTest, SingleVdmSetsTheChannelAndACorruptPayloadOnlyTheStatus) {
  Feed("!AIVDM,1,1,,B,13aDp<PP000IwSlN?Wm@0?wN2<1T,0*29\r\n");
  EXPECT_EQ(Targets(), 1);
  EXPECT_EQ(GpsConnection.Status.Channel, 'B');
  Feed(Sentence("AIVDM,1,1,,A,13aDp<PP000IwSlN?Wm@0?wN2<1~,0", '!') + "\r\n");
  EXPECT_EQ(Targets(), 1);
  EXPECT_EQ(loop.Display.StatusText, "AIS data corrupt !");
  EXPECT_TRUE(prompt.Records().empty());
}

}  // namespace

// A receiver that lost its fix goes on sending its last position: GGA with
// fix quality 0 or 8, GLL with status "V". The position is stored, but the
// fix grows old as without them and the track takes no point from them.
TEST_F(LoopTest, PositionWithoutAFixNeitherRefreshesTheFixNorAddsTrackPoints) {
  const std::string noFix[] = {
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E,0,00,,,M,,M,,"),
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E,8,00,,,M,,M,,"),
      Sentence("GPGLL,5251.3094,N,00518.8172,E,094738,V,N"),
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E,,00,,,M,,M,,"),
      Sentence("GPGLL,5251.3094,N,00518.8172,E,094738,,N"),
  };
  const NavStateRec& nav = CurrentMap.NavState;
  for (const std::string& line : noFix) {
    SCOPED_TRACE(line);
    ResetNavState(CurrentMap.NavState, false);
    TempDir dir;
    TrackEveryFix(dir);
    Feed(Sentence("GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
    ASSERT_EQ(CurrentTrack->Count, 1);
    const int64_t fixAt = nav.GivenAtMs[nvPosition];
    // Every second for 11 s: the last position (0.3 nm on, as a drifting
    // receiver may send it) without a fix.
    for (int s = 1; s <= 11; ++s) {
      clock.AdvanceMs(1000);
      Feed(line + "\r\n");
      EXPECT_EQ(NavExpireFix(CurrentMap.NavState, clock.monotonic), s == 11) << s << " s";
    }
    EXPECT_NEAR(nav.LatDeg, 52 + 51.3094 / 60, 0.01 / 60) << "the position field is still set";
    EXPECT_EQ(nav.PositionValid, 1);
    EXPECT_EQ(nav.GivenAtMs[nvPosition], fixAt);
    EXPECT_FALSE(NavPositionCurrent(nav));
    EXPECT_EQ(CurrentTrack->Count, 1) << "no track point without a fix";
    // The window emptied its fields: a further sentence without a fix does
    // not fill them again with the stale position.
    loop.Display.Lat.clear();
    clock.AdvanceMs(1000);
    Feed(line + "\r\n");
    EXPECT_EQ(loop.Display.Lat, "") << "no stale position shown";
    EXPECT_EQ(CurrentTrack->Count, 1);
    // A valid fix is current again and a track point.
    Feed(Sentence("GPGGA,094750,5251.3094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,") + "\r\n");
    EXPECT_TRUE(NavPositionCurrent(nav));
    EXPECT_EQ(CurrentTrack->Count, 2);
  }
}

// Fix qualities that are a fix, a GLL with status "A" or without the field:
// current and a track point, as before.
TEST_F(LoopTest, PositionWithAFixIsCurrentAndATrackPoint) {
  const std::string fix[] = {
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,"),
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E,2,12,0.60,-4,M,46.8,M,,"),
      Sentence("GPGGA,094738,5251.3094,N,00518.8172,E"),
      Sentence("GPGLL,5251.3094,N,00518.8172,E,094738,A,A"),
      Sentence("GPGLL,5251.3094,N,00518.8172,E"),
  };
  for (const std::string& line : fix) {
    SCOPED_TRACE(line);
    ResetNavState(CurrentMap.NavState, false);
    TempDir dir;
    TrackEveryFix(dir);
    Feed(line + "\r\n");
    EXPECT_TRUE(NavPositionCurrent(CurrentMap.NavState));
    EXPECT_EQ(CurrentTrack->Count, 1);
  }
}

// Each single instrument ages by its own last given time, like the fix,
// while the feed talks with other sentences.
TEST_F(LoopTest, AnInstrumentFallenSilentStopsBeingCurrentAfterTenSeconds) {
  struct Case {
    const char* body;
    std::vector<NavValue> values;
  };
  const Case cases[] = {
      {"IIMWV,045,R,12.5,N,A", {nvWindAngleRel, nvWindSpeedRel}},
      {"IIMWV,045,T,12.5,N,A", {nvWindAngleTrue, nvWindSpeedTrue}},
      {"IIMWD,200,T,190,M,12.0,N,6.2,M", {nvWindDirTrue}},
      {"SDDPT,2.5,0.0,", {nvDepth}},
      {"SDDBT,8.2,f,2.5,M,1.4,F", {nvDepth}},
      {"IIMTW,14.5,C", {nvWaterTemp}},
      {"IIVHW,,T,25.0,M,5.9,N,10.9,K", {nvHeadingMag, nvSpeedWater}},
      {"HCHDM,25.0,M", {nvHeadingMag}},
      {"HEHDT,30.0,T", {nvHeadingTrue}},
  };
  const NavStateRec& nav = CurrentMap.NavState;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ResetNavState(CurrentMap.NavState, false);
    Feed(Sentence(c.body) + "\r\n");
    for (NavValue v : c.values) ASSERT_TRUE(NavIsCurrent(nav, v)) << v;
    for (int s = 1; s <= 11; ++s) {
      clock.AdvanceMs(1000);
      Feed(kRmc + "\r\n");  // the GPS goes on talking
      NavExpireFix(CurrentMap.NavState, clock.monotonic);
      for (NavValue v : c.values) EXPECT_EQ(NavIsCurrent(nav, v), s < 11) << v << " after " << s << " s";
      EXPECT_TRUE(NavPositionCurrent(nav));
    }
    for (NavValue v : c.values) EXPECT_TRUE(NavIsGiven(nav, v)) << "given stays";
    Feed(Sentence(c.body) + "\r\n");
    for (NavValue v : c.values) EXPECT_TRUE(NavIsCurrent(nav, v)) << "current again";
  }
}
