/*
 * Checks the text reports made from the built-in sentence samples: the whole run, the parsed
 * values, the message boxes and deliberately broken input. SelfTestReports returns the reports as
 * strings in sample order, so most checks compare text without any window. SentenceSelfTest shows
 * the same strings through the prompt, where ScriptedPrompt answers and records them. Route
 * samples build on the ones before them within a run, so sample order matters.
 */
#include "link/SelfTest.h"

#include <gtest/gtest.h>

#include "ScriptedPrompt.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"

namespace {

// MaxRoutePoints is a global, so the value found is saved and put back after the test; otherwise
// later tests in the same program would run with 20.
class SelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMax_ = MaxRoutePoints;
    MaxRoutePoints = 20;
  }
  void TearDown() override { MaxRoutePoints = savedMax_; }
  int32_t savedMax_ = 0;
};

std::string Heading(const std::string& sentence, const std::string& device) {
  return "sentence : " + sentence + "<CR><LF>\r" + device + "\rcommand : ";
}

// The length is checked first: for a string shorter than the tail the unsigned subtraction would
// wrap round and compare would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Every sample: its heading, the block of its kind and its checksum line.
// Several samples carry checksums that do not match their bodies; the report
// shows that as it is.
TEST_F(SelfTest, EverySampleIsReportedWithItsKindAndChecksum) {
  struct Expect {
    const char* Block;  // start of the block
    bool ChecksumOk;
  };
  const Expect expect[] = {
      {"WPL\r", true},   {"VTG\r", true},  {"GGA\r", false}, {"RMC\r", false},
      {"GLL\r", false},  {"GSA\r", true},  {"GSV\r", true},  {"VDM AIS channel=A\r", false},
      {"PNMLS\r", true}, {"HDM\r", true},  {"HDT\r", false}, {"DBT\r", false},
      {"DPT\r", true},   {"MTW\r", true},  {"MWV\r", true},  {"VHW\r", true},
      {"VWR\r", true},   {"VWT\r", true},  {"MWD\r", true},  {"BWC\r", false},
      {"RMB\r", false},  {"GGA\r", true},  {"VTG\r", true},  {"RTE\r", true},
      {"RTE\r", true},   {"RTE\r", true},  {"RTE\r", true},  {"WPL\r", true},
      {"RMC\r", false},  {"GLL\r", false}, {"ZTG\r", false}, {"ZDA\r", false},
      {"XTE\r", false},
  };
  ScriptedPrompt prompts;  // a sound run asks nothing
  const auto samples = SelfTestSamples();
  ASSERT_EQ(samples.size(), 33u);
  const std::vector<std::string> reports = SelfTestReports();
  ASSERT_EQ(reports.size(), 33u);
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i + 1));
    // Samples 1 to 19 are read as type 5 and samples 20 to 33 as type 1, so i = 18 is the last
    // NMEA 0183 entry.
    EXPECT_EQ(samples[i].DeviceType, i < 19 ? 5 : 1);
    const std::string head =
        Heading(samples[i].Sentence, i < 19 ? "Gps : NMEA 0183" : "Gps : Brightmar QL880") + expect[i].Block;
    EXPECT_EQ(reports[i].substr(0, head.size()), head);
    EXPECT_TRUE(EndsWith(reports[i], expect[i].ChecksumOk ? "\rChecksum=ok" : "\rChecksum=wrong"));
  }
}

TEST_F(SelfTest, BlocksCarryTheParsedValues) {
  const std::vector<std::string> r = SelfTestReports();
  // Takes a sample number counted from 1 and returns the block alone: it skips the 10 characters
  // of "command : " and stops at the last \r, which parts off the checksum line.
  auto block = [&](size_t no) {
    const std::string& s = r[no - 1];
    const size_t from = s.find("command : ") + 10;
    return s.substr(from, s.rfind('\r') - from);
  };
  // Sentence 1 read as an NMEA 0183 source by the same WPL reader.
  EXPECT_EQ(block(1), "WPL\rHAVE02@5253.080@N@00521.100@E@0@----------------------");
  EXPECT_EQ(block(2), "VTG\rvmg=15.7\rcourse=285");
  EXPECT_EQ(block(3),
            "GGA\rLAT=3444.00N\rLON=13521.00E\rtime=123456\rFIX(0) GPS(1) DGPS(2)=1\rnr of Satelites=4\r"
            "hor. DOP=2");
  EXPECT_EQ(block(4), "RMC\rLAT=3444.00N\rLON=13521.00E\rtime=123456\rdate=020197\rvmg=5.6\rcourse=123");
  // Empty slots are left out but the others keep their numbers, so 3, 6 and 7 are missing here.
  // 3.514 is the square root of 2.5² + 1.3² + 2.1², the last three values of the GSA line in
  // test_SentenceReport.cpp.
  EXPECT_EQ(block(6), "GSA\rDOP=3.514\ractive satellites\r[1]=4\r[2]=5\r[4]=9\r[5]=12\r[8]=24");
  EXPECT_EQ(block(7),
            "GSV\rviewed satellites\r[1]= id=  1 elev=40 azim=83 SNR=46\r[2]= id=  2 elev=17 azim=308 SNR=41"
            "\r[3]= id=  12 elev=7 azim=344 SNR=39\r[4]= id=  14 elev=22 azim=228 SNR=45");
  EXPECT_NE(block(8).find("\rMMSI=127\r"), std::string::npos);
  EXPECT_EQ(block(9), "PNMLS\rsignal level=21\rthreshold=40\rinterval=3 sec");
  EXPECT_EQ(block(10), "HDM\rheading magnetic=288");
  EXPECT_EQ(block(11), "HDT\rheading true=202.5");
  EXPECT_EQ(block(12), "DBT\rdepth=0405.5");
  EXPECT_EQ(block(13), "DPT\rdepth=3.6 ref=0");
  EXPECT_EQ(block(14), "MTW\rwater temperature=26.8");
  EXPECT_EQ(block(15), "MWV\rangle=214.8 relative wind=0.1 km/h");
  EXPECT_EQ(block(17), "VWR\rrelative wind=133 R  wind=07.03 knots");
  EXPECT_EQ(block(18), "VWT\rtrue wind=068 L  wind=14.01 knots");
  EXPECT_EQ(block(19), "MWD\r161.77 T 159.27 M 7.01 knots");
  EXPECT_EQ(block(20), "BWC\rbearing=269\rrange=1.36\rrawtime=123456\rToWP=WPT001 LAT 4710.69N LON 00117.69W");
  EXPECT_EQ(block(21),
            "RMB\rcrt_err=0.00\rLR=R\rFromWP=fromWP\rToWP=destWP LAT 4710.69N LON 00117.69W\rrange=1.3\r"
            "bearing=269.0\rvmg=0.0");
  // The route transfer grows sentence by sentence; after the fourth it is
  // route '02' complete, four groups, the last of five "------".
  EXPECT_EQ(block(24), "RTE\r02@1@OUDEHA@VF-B  @VF-A  @VF16  @VF14  @2,0,2,1");
  // Four numbered groups of five names give 20 places, the number MaxRoutePoints is set to. Short
  // names keep their padding blanks.
  EXPECT_EQ(block(27),
            "RTE\r02@1@OUDEHA@VF-B  @VF-A  @VF16  @VF14  @2@VF12  @VF10  @VF8   @VF6   @VF1   "
            "@3@MA5   @HAVENH@HAVE02@KANAAL@MARINA@4@------@------@------@------@------");
  EXPECT_EQ(block(28), "WPL\rMA5   @5303.420@N@00521.610@E@4@----------------------");
  EXPECT_EQ(block(31), "ZTG\rtime=123456\rTimeToGo=123400\rToWP=WPT001");
  EXPECT_EQ(block(32), "ZDA\rtime=123456\r 01:04:1998 LZ=-09");
  EXPECT_EQ(block(33), "XTE\rcrt_err=0.21\rLR=L");
}

// The run has records of its own: the live links are left as they were, and
// the route transfer starts afresh at every run.
TEST_F(SelfTest, RunLeavesLiveStateAndStartsAfresh) {
  ResetConnections();
  const StatusRec before = GpsConnection.Status;
  const std::vector<std::string> first = SelfTestReports();
  EXPECT_EQ(GpsConnection.Status.SignalLevel, before.SignalLevel);
  EXPECT_EQ(AisConnection.Status.SignalLevel, StartAisConnection().Status.SignalLevel);
  // Route text kept from the first run would change the route blocks of the second, so equal
  // reports show the fresh start.
  EXPECT_EQ(SelfTestReports(), first);
}

TEST_F(SelfTest, ShowsOneInformationBoxPerSample) {
  const std::vector<std::string> reports = SelfTestReports();
  ScriptedPrompt prompts;
  // The answers must be queued before the run, one per report, each tied to text found in the
  // heading.
  for (size_t i = 0; i < reports.size(); ++i) prompts.Expect(prompt::Answer::Ok, "command : ");
  SentenceSelfTest();
  ASSERT_EQ(prompts.Records().size(), 33u);
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(prompts.Records()[i].kind, prompt::Kind::Information);
    EXPECT_EQ(prompts.Records()[i].text, reports[i]);
  }
}

// Broken samples: a corrupted checksum, a missing one, a line that is no
// sentence, a sentence of no known kind and a route transfer out of order.
TEST_F(SelfTest, BrokenSamplesAreReported) {
  // The first three share one body and differ in the tail: a wrong checksum, no star, and a star
  // with a single digit. The last two are not parsed at all, and their reports end at the command
  // line without a checksum line.
  const SelfTestSample broken[] = {
      {5, "$GPVTG,285.3,T,285.3,M,015.7,N,029.0,K*47"},
      {5, "$GPVTG,285.3,T,285.3,M,015.7,N,029.0,K"},
      {5, "$GPVTG,285.3,T,285.3,M,015.7,N,029.0,K*4"},
      {5, "garbage"},
      {5, "$GPXYZ,1,2,3*00"},
  };
  ScriptedPrompt prompts;
  const std::vector<std::string> r = SelfTestReports(broken);
  ASSERT_EQ(r.size(), 5u);
  // 285.3 is shown as 285 and 015.7 as 15.7. A bad checksum does not stop the parser, so all three
  // reports carry this block.
  const std::string vtg = "VTG\rvmg=15.7\rcourse=285\r";
  EXPECT_EQ(r[0], Heading(broken[0].Sentence, "Gps : NMEA 0183") + vtg + "Checksum=wrong");
  EXPECT_EQ(r[1], Heading(broken[1].Sentence, "Gps : NMEA 0183") + vtg + "No Checksum marker found");
  EXPECT_EQ(r[2], Heading(broken[2].Sentence, "Gps : NMEA 0183") + vtg + "Checksum marker found");
  EXPECT_EQ(r[3], Heading("garbage", "Gps : NMEA 0183") + "invalid command");
  EXPECT_EQ(r[4], Heading(broken[4].Sentence, "Gps : NMEA 0183") + "unknown command");

  // Part 2 of 4 arrives with no part 1 before it. The prompt tells the sequence error and the
  // route text stays empty, which leaves two \r in a row, yet the checksum line still says ok.
  const SelfTestSample outOfOrder[] = {{1, "$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32"}};
  prompts.Expect(prompt::Answer::Ok, "Error in sequence of RTE sentences");
  const std::vector<std::string> rte = SelfTestReports(outOfOrder);
  ASSERT_EQ(rte.size(), 1u);
  EXPECT_EQ(rte[0], Heading(outOfOrder[0].Sentence, "Gps : Brightmar QL880") + "RTE\r\rChecksum=ok");
}
