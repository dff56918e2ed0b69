/*
 * Checks how a received sentence is sorted into a kind and how its checksum is judged.
 * ClassifySentence takes the line and a device type and gives back the kind, with the checksum
 * state in an out parameter; the sample table holds the expected pair for strict and loose
 * devices. That state, the kind and the line itself then go to ReceiverAcceptsChecksum, which
 * decides per receiver whether the line may be used. The beep on a good sum depends on the global
 * TestMode, so the test that changes it does so through TestModeScope.
 */
#include <gtest/gtest.h>

#include <set>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "link/Interpreter.h"

namespace {

// One line with its expected results. A strictKind of -1 has a second meaning: the line has no
// start mark or no comma and is refused for all device types, see ExpectedKind.
struct SampleCase {
  const char* line;
  int32_t strictKind;  // device type 1
  int32_t looseKind;   // device types 2..6
  // Expected for all device types alike, because the sum is judged apart from the kind: the PGRME
  // sample is kind 0 and still csOk. A line refused with -1 gives csNoMarker even when it holds a
  // star, as "$GPGGA*7D" does.
  int32_t state;
};

// The sample sentences of the sentence test tool and of the built-in self-test,
// then edge cases.
const SampleCase kSamples[] = {
    {"$--ABC,,,,this is an unknown NMEA command*3E", 0, 0, csWrong},
    {"$GPVTG,285,T,285,M,015.7,N,029.0,K*46", skVTG, skVTG, csOk},
    {"$GPBWC,123456,4710.69,N,00117.69,W,269,T,280,M,1.36,N,WPT001*22", skBWC, skBWC, csWrong},
    {"$GPRMB,A,0.00,R,fromWP,destWP,4710.699,N,00117.697,W,001.3,269.0,000.0,A*22", skRMB, skRMB, csWrong},
    {"$GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7D", skGGA, skGGA, csOk},
    {"$GPRTE,4,1,C,02,OUDEHA,VF-B  ,VF-A  ,VF16  ,VF14  *2F", skRTE, skRTE, csOk},
    {"$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32", skRTE, skRTE, csOk},
    {"$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33", skRTE, skRTE, csOk},
    {"$GPRTE,4,4,C,02,------,------,------,------,------*39", skRTE, skRTE, csOk},
    {"$GPWPL,5303.420,N,00521.610,E,MA5   4----------------------*64", skWPL, skWPL, csOk},
    {"$GPRMC,132008,A,5212.813,N,00307.038,E,015.7,012,080498,000,W*7D", skRMC, skRMC, csWrong},
    {"$GPGLL,5212.813,N,00307.035,E,123456,A*7D", skGLL, skGLL, csWrong},
    {"$GPZTG,123456,123400,WPT001*22", skZTG, skZTG, csWrong},
    {"$GPZDA,123456,01,04,1998,-09,XX*hh", skZDA, skZDA, csWrong},
    {"$GPXTE,A,A,0.21,L,N*6E", skXTE, skXTE, csWrong},
    {"$GPVTG,285.3,T,285.0,M,015.7,N,029.0,K*46", skVTG, skVTG, csWrong},
    {"$GPXTE,A,A,0.213,L,N*6E", skXTE, skXTE, csWrong},
    {"$PNMLS,21,40,3*54", skPNMLS, skPNMLS, csOk},
    // Self-test samples not in the tool's file; the WPL is 64 characters long.
    {"$GPWPL,5253.0800,N,00521.1000,E,HAVE020----------------------*6D", 0, skWPL, csOk},
    {"$GPVTG,285.3,T,285.3,M,015.7,N,029.0,K*46", skVTG, skVTG, csOk},
    {"$GPGGA,123456.123,3444.0000,N,13521.0000,E,1,04,02.00,000123.0,M,0036.0,M,13,0001,*76", skGGA, skGGA, csWrong},
    {"$GPRMC,123456.123,A,3444.0000,N,13521.0000,E,005.6,123.5,020197,001.0,W,A,*07", skRMC, skRMC, csWrong},
    {"$GPGLL,5212.8132,N,00307.0351,E,003456.123,A*7D", skGLL, skGLL, csWrong},
    {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39", skGSA, skGSA, csOk},
    {"$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75", skGSV, skGSV, csOk},
    {"!AIVDM,1,1,,A,1P000Oh1IT1svTP2r:43grwb05q4,0*01", skVDM, skVDM, csWrong},
    {"$IIHDM,288,M*3E", skHDM, skHDM, csOk},
    {"$HCHDT,202.5,T*26", skHDT, skHDT, csWrong},
    {"$SDDBT,1330.5,f,0405.5,M,0221.6,F*2E", skDBT, skDBT, csWrong},
    {"$SDDPT,3.6,0.0*52", skDPT, skDPT, csOk},
    {"$SDMTW,26.8,C*08", skMTW, skMTW, csOk},
    {"$WIMWV,214.8,R,0.1,K,A*28", skMWV, skMWV, csOk},
    {"$IIVHW,288,T,288,M,00.00,N,00.00,K*55", skVHW, skVHW, csOk},
    {"$IIVWR,133,R,07.03,N,03.62,M,,*30", skVWR, skVWR, csOk},
    {"$IIVWT,068,L,14.01,N,07.21,M,,*24", skVWT, skVWT, csOk},
    {"$IIMWD,161.77,T,159.27,M,07.01,N,03.61,M*48", skMWD, skMWD, csOk},
    // Edge cases.
    {"$GPGGA,1,2,", 0, 0, csNoMarker},                                                       // 11 characters: too short
    {"$GPGGA,1,2,3", skGGA, skGGA, csNoMarker},                                              // 12 characters
    {"$GPWPL,5303.420,N,00521.610,E,MA5   4---------------------*64", 0, skWPL, csWrong},    // 61
    {"$GPWPL,5303.420,N,00521.610,E,MA5   4-----------------------*64", 0, skWPL, csWrong},  // 63
    {"$GPWPL,1,N,", 0, 0, csNoMarker},                                                       // loose minimum is 12
    {"$GPWPL,1,N,1", 0, skWPL, csNoMarker},
    {"$IIDBT,1330.5,f,0405.5,M,0221.6,F*", skDBT, skDBT, csMarker},
    {"$PGRME,15.0,M,45.0,M,25.0,M*1C", 0, 0, csOk},       // another maker's sentence
    {"$PNMLS,1,", 0, 0, csNoMarker},                      // 9 characters...
    {"$PNMLS,1,2", skPNMLS, skPNMLS, csNoMarker},         // ...10
    {"$PXPNMLS,1,2,3", 0, skPNMLS, csNoMarker},           // not at character 2
    {"$PGGA,1,2,3,4", 0, 0, csNoMarker},                  // proprietary: never GGA
    {"$GNSSGGA,132008,5212.81,N", 0, skGGA, csNoMarker},  // long talker
    {"$GPXXX,GGA,132008,5212.81", 0, 0, csNoMarker},      // id behind the first comma
    {"$GPRMC,132008,A,5212.813,N*7", skRMC, skRMC, csMarker},
    {"$GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7d", skGGA, skGGA, csWrong},
    {"$GPGLL,5212.813,N*0E,extra", skGLL, skGLL, csOk},  // text behind the sum
    {"GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7D", -1, -1, csNoMarker},
    {"$GPGGA*7D", -1, -1, csNoMarker},
    {"", -1, -1, csNoMarker},
    {"$", -1, -1, csNoMarker},
    {"$,", 0, 0, csNoMarker},
    {"$*,", 0, 0, csMarker},
    {"!*AB,", 0, 0, csWrong},  // empty body: no sum matches
    {"$P,", 0, 0, csNoMarker},
    // The last part of a two-part type 5 and a short single message are VDM too.
    {"!AIVDM,2,2,3,B,1@0000000000000,2*55", skVDM, skVDM, csOk},
    {"!AIVDM,1,1,,B,K8VSqb9LdU28WP8p,0*41", skVDM, skVDM, csOk},
    {"!AIVDM,1,1,,A,x,0*5E", skVDM, skVDM, csOk},  // 20 characters: the shortest
    {"!AIVDM,1,1,,A,,0*26", 0, 0, csOk},           // 19: too short
    // A route's last sentence without a point, or with one short name.
    {"$GPRTE,2,2,c,12*34", 0, skRTE, csOk},
    {"$GPRTE,1,1,c,0,A*6A", 0, skRTE, csOk},
    {"$GPRTE,1,1,c,0*07", 0, skRTE, csOk},  // 17 characters: the shortest
    {"$GPRTE,1,1,c,*37", 0, 0, csOk},       // 16: too short
};

// 1 is the strict device and 2 to 6 the loose ones; 10, 0, 7 and -1 lie outside that range, 0 and
// 7 directly at its edges.
const int32_t kDeviceTypes[] = {1, 2, 3, 4, 5, 6, 10, 0, 7, -1};

// Outside 1..6 no sentence is recognised, but a malformed line is still told apart from an unknown
// one: for device 10 the VTG sample gives 0 and the empty line gives -1.
int32_t ExpectedKind(const SampleCase& c, int32_t device) {
  if (device == 1) return c.strictKind;
  if (device >= 2 && device <= 6) return c.looseKind;
  return c.strictKind == -1 ? -1 : 0;
}

// Restores the test-mode flag.
struct TestModeScope {
  // The member initializer runs before the constructor body, so the old flag is saved before the
  // new mode overwrites it.
  int32_t saved = TestMode;
  explicit TestModeScope(int32_t mode) { TestMode = mode; }
  ~TestModeScope() { TestMode = saved; }
};

}  // namespace

TEST(ClassifySentence, SamplesForEveryDeviceType) {
  FakeSystem system;
  for (const auto& c : kSamples) {
    for (int32_t device : kDeviceTypes) {
      // No sample expects -99, so a call that returns without writing the state fails the
      // comparison.
      int32_t state = -99;
      const int32_t kind = ClassifySentence(c.line, device, state);
      EXPECT_EQ(kind, ExpectedKind(c, device)) << c.line << " device " << device;
      EXPECT_EQ(state, c.state) << c.line << " device " << device;
    }
  }
  // Many samples carry a good sum, so this holds only with TestMode off, which this test leaves as
  // it finds it.
  EXPECT_EQ(system.beeps, 0);
}

TEST(ClassifySentence, BeepsOnGoodChecksumInTestModeOnly) {
  FakeSystem system;
  int32_t state = 0;
  {
    // The inner block ends the scope before the second half starts, so the two modes never
    // overlap.
    TestModeScope mode(1);
    ClassifySentence("$GPVTG,285,T,285,M,015.7,N,029.0,K*46", 1, state);
    EXPECT_EQ(system.beeps, 1);
    // The two added points cancel in the XOR, and '3' with '0' leaves 3: the sum is 46 ^ 03 = 45,
    // not the 46 given. With 285.3 in both places it would be 46 again.
    ClassifySentence("$GPVTG,285.3,T,285.0,M,015.7,N,029.0,K*46", 1, state);  // wrong sum
    ClassifySentence("$PNMLS,21,40,3*54", 10, state);                         // good sum, NAVTEX device: still checked
    // Two of the three calls in this block had a good sum; the wrong one added nothing.
    EXPECT_EQ(system.beeps, 2);
  }
  // Sets 0 outright instead of relying on the restored value, so the last check does not depend on
  // how the flag stood before the test.
  TestModeScope mode(0);
  ClassifySentence("$GPVTG,285,T,285,M,015.7,N,029.0,K*46", 1, state);
  EXPECT_EQ(system.beeps, 2);
}

TEST(ClassifySentence, TableKindsAreDistinctAndComplete) {
  // The insert reports false for a kind already present, which catches two rows sharing a number.
  std::set<int32_t> kinds;
  for (const auto& r : SentenceKindTable()) {
    EXPECT_TRUE(kinds.insert(r.Kind).second) << r.Match;
    EXPECT_EQ(SentenceIdText(r.Kind), r.IdText);
  }
  // Together with the lowest and highest kind below, 25 distinct numbers mean that 1 to 25 are
  // used without a gap. A new kind has to be added to all three numbers.
  EXPECT_EQ(kinds.size(), 25u);
  EXPECT_EQ(*kinds.begin(), 1);
  EXPECT_EQ(*kinds.rbegin(), 25);
}

// Kind 0, an unknown sentence, has a text of its own; numbers outside 0..25, such as the refusal
// value -1, give ERR instead of reading past the table.
TEST(SentenceIdText, Texts) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "NNN"},  {1, "WPL"},  {2, "RTE"},  {4, "GGA"},  {12, "VDM"},   {13, "NMLS"},
      {14, "GSA"}, {25, "VWT"}, {-1, "ERR"}, {26, "ERR"}, {-100, "ERR"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(SentenceIdText(kind), text) << kind;
}

TEST(NmeaChecksum, TwoUpperCaseDigits) {
  // Both G and both L cancel in the XOR and leave P, 0x50, so the expected text is "50".
  const char gpgll = 'G' ^ 'P' ^ 'G' ^ 'L' ^ 'L';
  const char hex[] = "0123456789ABCDEF";
  // High digit first; the mask keeps the index within 0..15.
  const std::string expected = {hex[(gpgll >> 4) & 0xF], hex[gpgll & 0xF]};
  EXPECT_EQ(NmeaChecksum("GPGLL"), expected);
  EXPECT_EQ(NmeaChecksum("GPVTG,285,T,285,M,015.7,N,029.0,K"), "46");
  // The leading zero stays, since a sentence carries two digits after the star.
  EXPECT_EQ(NmeaChecksum("\x0A"), "0A");
  // Equal bytes cancel to 0, which is still a sum and is written as two digits.
  EXPECT_EQ(NmeaChecksum("AA"), "00");
  // Where char is signed this byte is negative, and its high digit comes out right only if the
  // sign bits are kept out of the shift.
  EXPECT_EQ(NmeaChecksum("\xB0"), "B0");  // bytes above 127
  // No bytes give no digits rather than "00", so a star with nothing before it cannot match any
  // sum.
  EXPECT_EQ(NmeaChecksum(""), "");
}

TEST(ChecksumStateText, Texts) {
  EXPECT_EQ(ChecksumStateText(0), "No Checksum marker found");
  EXPECT_EQ(ChecksumStateText(1), "Checksum marker found");
  EXPECT_EQ(ChecksumStateText(2), "Checksum=wrong");
  EXPECT_EQ(ChecksumStateText(3), "Checksum=ok");
  // States outside 0..3 give an empty text, on both sides of the range.
  EXPECT_EQ(ChecksumStateText(-1), "");
  EXPECT_EQ(ChecksumStateText(4), "");
}

TEST(ChecksumRules, ReceiversAcceptTheirStates) {
  using R = SentenceReceiver;
  struct Case {
    R receiver;
    int32_t kind;
    bool handled;
    // Indexed by the state number, in the order none, marker, wrong, ok.
    bool accepts[4];  // states 0..3
  };
  // A wrong checksum is refused wherever the line would set a value; only the
  // receive window's navigation sentences, shown by their id, take it.
  const Case cases[] = {
      {R::LiveGps, skVTG, true, {false, true, false, true}},
      {R::LiveGps, skRMC, true, {false, true, false, true}},
      {R::LiveGps, skBWC, true, {false, true, false, true}},
      {R::LiveGps, skHDM, true, {false, true, false, true}},
      {R::LiveGps, skVWR, true, {false, true, false, true}},
      {R::LiveGps, skVWT, false, {false, false, false, false}},
      {R::LiveGps, skGSA, true, {false, false, false, true}},
      {R::LiveGps, skGSV, true, {false, false, false, true}},
      {R::LiveGps, skZTG, true, {true, true, false, true}},
      {R::LiveGps, skVDM, true, {true, true, false, true}},
      {R::LiveGps, skPNMLS, true, {true, true, false, true}},
      {R::LiveGps, skWPL, false, {false, false, false, false}},
      {R::LiveGps, skUnknown, false, {false, false, false, false}},
      {R::AisPort, skVTG, true, {true, true, false, true}},
      {R::AisPort, skGGA, false, {false, false, false, false}},
      {R::AisPort, skGLL, true, {true, true, false, true}},
      {R::AisPort, skXTE, false, {false, false, false, false}},
      {R::AisPort, skVDM, true, {true, true, false, true}},
      {R::AisPort, skGSV, false, {false, false, false, false}},
      {R::AisPort, skVWT, true, {true, true, false, true}},
      {R::ReceiveWindow, skWPL, true, {false, false, false, true}},
      {R::ReceiveWindow, skGLL, true, {false, false, false, true}},
      {R::ReceiveWindow, skRMB, true, {true, true, true, true}},
      {R::ReceiveWindow, skXTE, true, {true, true, true, true}},
      {R::ReceiveWindow, skVDM, false, {false, false, false, false}},
      {R::ReceiveWindow, skNoSentence, false, {false, false, false, false}},
  };
  // The real sum of this body is 52, so a recheck of the line cannot turn the state wrong into a
  // good one. The same line goes with all states, which shows that 0, 1 and 3 are judged without
  // its sum.
  const std::string wrong = "$GPXXX,1*00";
  for (const auto& c : cases) {
    EXPECT_EQ(ReceiverHandlesKind(c.receiver, c.kind), c.handled) << int(c.receiver) << " kind " << c.kind;
    for (int32_t s = 0; s < 4; ++s)
      EXPECT_EQ(ReceiverAcceptsChecksum(c.receiver, c.kind, s, wrong), c.accepts[s])
          << int(c.receiver) << " kind " << c.kind << " state " << s;
    // A state outside 0..3 is refused for all cases, even for the navigation sentences of the
    // receive window that take all four.
    EXPECT_FALSE(ReceiverAcceptsChecksum(c.receiver, c.kind, 4, wrong));
    EXPECT_FALSE(ReceiverAcceptsChecksum(c.receiver, c.kind, -1, wrong));
  }
}

// The classifier calls a lower-case checksum wrong; every receiver takes it
// as the good one it is.
TEST(ChecksumRules, LowerCaseChecksumCountsAsGood) {
  using R = SentenceReceiver;
  const std::string body = "GPGLL,5300.97914,N,00259.98174,E,125924,A";
  // The cases below are built on this sum; if it were different, their good and wrong lines would
  // change places, so the test stops here.
  ASSERT_EQ(NmeaChecksum(body), "2A");
  struct Case {
    std::string line;
    int32_t state;
    bool accepted;
  };
  const Case cases[] = {
      {"$" + body + "*2A", csOk, true},
      {"$" + body + "*2a", csWrong, true},
      {"$" + body + "*2a,trailing", csWrong, true},
      {"$" + body + "*2B", csWrong, false},
      {"$" + body + "*2b", csWrong, false},
      {"$" + body + "*2j", csWrong, false},  // no hex digit in either case
      {"$" + body + "*A2", csWrong, false},
  };
  for (const Case& c : cases) {
    int32_t cs = -1;
    ClassifySentence(c.line, 5, cs);
    EXPECT_EQ(cs, c.state) << c.line;
    // GLL is refused with a wrong sum by all three receivers, so a lower-case line can pass only
    // because the receiver looks at the text itself.
    for (R r : {R::LiveGps, R::AisPort, R::ReceiveWindow})
      EXPECT_EQ(ReceiverAcceptsChecksum(r, skGLL, cs, c.line), c.accepted) << c.line << " receiver " << int(r);
  }
  // A GSV, taken by the live GPS window with a good checksum only.
  const std::string gsv = "$GPGSV,3,1,12,07,10,333,39,08,12,279,35,10,16,158,33,16,74,249,38*7c";
  int32_t cs = -1;
  EXPECT_EQ(ClassifySentence(gsv, 5, cs), skGSV);
  EXPECT_EQ(cs, csWrong);
  // The state is csWrong, which this window refuses for a GSV; the 7c in the line decides.
  EXPECT_TRUE(ReceiverAcceptsChecksum(R::LiveGps, skGSV, cs, gsv));
  // The last digit becomes d, so the line ends in 7d. It is lower-case too, but a different
  // number, and must stay refused.
  EXPECT_FALSE(ReceiverAcceptsChecksum(R::LiveGps, skGSV, cs, gsv.substr(0, gsv.size() - 1) + "d"));
}
