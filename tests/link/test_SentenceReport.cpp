#include "link/SentenceReport.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Bitlib.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/dd_waypoint.h"
#include "link/Garmin.h"
#include "link/SentenceSamples.h"

namespace {

class SentenceReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    GpsConnection.Com.DeviceType = 1;
    savedMax_ = MaxRoutePoints;
    MaxRoutePoints = 20;
  }
  void TearDown() override {
    MaxRoutePoints = savedMax_;
    CurrentWaypoints.reset();
    ResetConnections();
  }
  std::string Report(const std::string& line, int32_t type = 1) { return SentenceToolReport(line, type, state); }

  SelfTestState state;
  ScriptedPrompt prompt;
  int32_t savedMax_ = 0;
};

std::string Heading(const std::string& line, const std::string& device) {
  return "sentence : " + line + "<CR><LF>\r" + device + "\rcommand : ";
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string Frame(const std::string& id, const std::string& dataHex) {
  return FrameGarminHex(GarminPacket(id, dataHex));
}

std::string D100(const std::string& name, const std::string& lat, const std::string& lon) {
  TWayPointRec w;
  w.Data.Name = name;
  w.Data.Pos = PositionRec{lat, 'N', lon, 'E'};
  return GarminWaypointD100(w);
}

}  // namespace

// Every sample of the created file, under the type of its section: the kind
// it shows and its checksum line, unknown and invalid lines included.
TEST_F(SentenceReport, SamplesOfTheCreatedFile) {
  struct Expect {
    const char* Part;
    const char* Checksum;
  };
  const Expect expect[] = {
      {"unknown command", "Checksum=wrong"},  // ABC
      {"VTG\r", "Checksum=ok"},
      {"BWC\r", "Checksum=wrong"},
      {"RMB\r", "Checksum=wrong"},
      {"GGA\r", "Checksum=ok"},
      {"VTG\r", "Checksum=ok"},
      {"RTE\r", "Checksum=ok"},
      {"RTE\r", "Checksum=ok"},
      {"RTE\r", "Checksum=ok"},
      {"RTE\r", "Checksum=ok"},
      {"WPL\r", "Checksum=ok"},
      {"RMC\r", "Checksum=wrong"},
      {"GLL\r", "Checksum=wrong"},
      {"ZTG\r", "Checksum=wrong"},
      {"ZDA\r", "Checksum=wrong"},
      {"XTE\r", "Checksum=wrong"},
      // NMEA 0183 section
      {"VTG\r", "Checksum=wrong"},
      {"VDM AIS channel=A\r", "Checksum=ok"},
      {"VDM AIS channel=A\r", "Checksum=ok"},
      {"XTE\r", "Checksum=wrong"},
      {"PNMLS\r", "Checksum=ok"},
  };
  size_t i = 0;
  int32_t type = 0;
  for (const std::string line : DefaultSentenceIni()) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      type = line == "[NorvikQL880]" ? 1 : line == "[NMEA0183]" ? 5 : 0;
      continue;
    }
    ASSERT_LT(i, std::size(expect));
    SCOPED_TRACE(line);
    const std::string report = Report(line, type);
    const std::string head = Heading(line, DeviceTypeText(type)) + expect[i].Part;
    EXPECT_EQ(report.substr(0, head.size()), head);
    EXPECT_TRUE(report.ends_with(std::string("\r") + expect[i].Checksum)) << report;
    ++i;
  }
  EXPECT_EQ(i, std::size(expect));
  EXPECT_EQ(Report("hello"), Heading("hello", "Gps : Brightmar QL880") + "invalid command\rNo Checksum marker found");
}

// The remembered route text grows with each RTE line taken in order; a new
// run (the window opened again) starts empty.
TEST_F(SentenceReport, RouteLinesGrowTheRememberedText) {
  const char* rte[] = {
      "$GPRTE,4,1,C,02,OUDEHA,VF-B  ,VF-A  ,VF16  ,VF14  *2F",
      "$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32",
      "$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33",
      "$GPRTE,4,4,C,02,------,------,------,------,------*39",
  };
  size_t last = 0;
  for (const char* line : rte) {
    const std::string report = Report(line);
    EXPECT_TRUE(Has(report, "RTE\r" + state.RouteText + "\rChecksum=ok")) << report;
    EXPECT_GT(state.RouteText.size(), last);
    last = state.RouteText.size();
  }
  EXPECT_TRUE(state.RouteText.starts_with("02@")) << state.RouteText;
  EXPECT_TRUE(state.RouteText.ends_with("------")) << state.RouteText;
  SelfTestState fresh;
  EXPECT_TRUE(fresh.RouteText.empty());
}

// The parsers get the chosen type; the kinds that follow the GPS link get its
// type (here one that no parser reads).
TEST_F(SentenceReport, ChosenTypeAndTheLinksType) {
  GpsConnection.Com.DeviceType = 10;
  EXPECT_TRUE(Has(Report("$GPXTE,A,A,0.21,L,N*6E"), "XTE\rcrt_err=0.0\rLR=L\r"));
  EXPECT_TRUE(Has(Report("$GPVTG,285,T,285,M,015.7,N,029.0,K*46"), "VTG\rvmg=15.7\rcourse=285\r"));
  GpsConnection.Com.DeviceType = 5;
  EXPECT_TRUE(Has(Report("$GPXTE,A,A,0.21,L,N*6E"), "XTE\rcrt_err=0.21\rLR=L\r"));
}

// The tool's labels: a labelled value per line and times as hh:mm:ss.
TEST_F(SentenceReport, ToolLabels) {
  struct Case {
    int32_t Type;
    const char* Line;
    const char* Part;
  };
  const Case cases[] = {
      {1, "$GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7D", "\rtime=13:20:08\r"},
      {1, "$GPRMC,132008,A,5212.813,N,00307.038,E,015.7,012,080498,000,W*7D", "\rtime=13:20:08\rdate=080498\r"},
      {1, "$GPGLL,5212.813,N,00307.035,E,123456,A*7D", "\rtime=12:34:56\r"},
      {1, "$GPBWC,123456,4710.69,N,00117.69,W,269,T,280,M,1.36,N,WPT001*22", "\rrawtime=12:34:56\rToWP=WPT001 LAT "},
      {1, "$GPZDA,123456,01,04,1998,-09,XX*hh", "ZDA\rtime=123456\rDay=01\rMonth=04\rYear=1998\rLocalZone=-09\r"},
      {5, "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39", "\ractive satellites="},
      {5, "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75", "\rviewed satellites="},
      {5, "$IIMWD,161.77,T,159.27,M,07.01,N,03.61,M*48", "MWD\rtrue wind=161.77 T 159.27 M \rwindspeed=7.01 knots\r"},
      {5, "$IIVWR,133,R,07.03,N,03.62,M,,*30", "VWR\rrelative wind angle=133 R  wind=07.03 knots\r"},
      {5, "$IIVWT,068,L,14.01,N,07.21,M,,*24", "VWT\rtrue wind angle=068 L  wind=14.01 knots\r"},
  };
  GpsConnection.Com.DeviceType = 5;
  for (const Case& c : cases) {
    const std::string report = Report(c.Line, c.Type);
    EXPECT_TRUE(Has(report, c.Part)) << report;
  }
}

// A destination is named after the project's waypoint at its position, cut
// to 2 decimals; without waypoints the plain report.
TEST_F(SentenceReport, DestinationFoundAmongTheWaypoints) {
  const std::string rmb = "$GPRMB,A,0.00,R,fromWP,destWP,4710.699,N,00117.697,W,001.3,269.0,000.0,A*22";
  const std::string bwc = "$GPBWC,123456,4710.69,N,00117.69,W,269,T,280,M,1.36,N,WPT001*22";
  EXPECT_TRUE(Has(Report(rmb), "\rToWP=destWP LAT 4710.69N LON 00117.69W\r"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  EXPECT_TRUE(Has(Report(rmb), "\rToWP=destWP LAT "));
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "PORNIC";
  w.Data.Pos = PositionRec{"4710.695", 'N', "00117.699", 'W'};
  CurrentWaypoints->Add(w);
  EXPECT_TRUE(Has(Report(rmb), "\rToWP=destWP found as: PORNIC LAT 4710.69N"));
  EXPECT_TRUE(Has(Report(bwc), "\rToWP=WPT001 found as: PORNIC LAT 4710.69N"));
}

TEST_F(SentenceReport, GarminProbeAndIdentification) {
  EXPECT_EQ(Report("10FE00021003"), "probe");
  EXPECT_EQ(Report("10fe00021003"), "probe");
  const std::string id = Frame("FF", BytesToHex(std::string("\x23\x01\x72\x01", 4) + "GPSMAP 76S" + '\0'));
  EXPECT_EQ(Report(id), "identification\rproductID=291\rsoftware version=3.7\rdescription:GPSMAP 76S");
  EXPECT_EQ(GpsConnection.Com.Garmin.ProductId, 291);
  EXPECT_EQ(GpsConnection.Com.Garmin.SoftwareVersion, "3.7");
  EXPECT_EQ(GpsConnection.Com.Garmin.Description, "GPSMAP 76S");
  EXPECT_EQ(Report(Frame("FD",
                         "500000"
                         "4C0100"
                         "410A00")),
            "capabilities\rGPSMAP 76S\rP0\rL1\rA10");
  EXPECT_EQ(GpsConnection.Com.Garmin.Protocols, "\rP0\rL1\rA10");
  EXPECT_EQ(Report(Frame("06", "FE00")), "message received previous command = probe");
  EXPECT_EQ(Report(Frame("0C", "0700")), "package end identifier = transfer waypoints");
  EXPECT_EQ(Report(FrameGarminHex("62150300000000000000FFFFFFFFFFFFFFFFFFFFFFFF00")), "route link class = direct");
  EXPECT_TRUE(Report(Frame("23", D100("MA5", "5303.420", "00521.610"))).starts_with("waypoint data\rMA5@53"));
  EXPECT_TRUE(prompt.Records().empty());
}

// A route name "start - end" starts a route; its waypoints are collected up
// to the end name, which completes it.
TEST_F(SentenceReport, GarminRouteCollectedToItsEnd) {
  GarminRec& g = GpsConnection.Com.Garmin;
  g.RouteText = "old";
  g.RouteComplete = 1;
  EXPECT_EQ(Report(Frame("1D", BytesToHex("AA - BB") + "00")), "route name\rroute start  = AA\rroute end    = BB");
  EXPECT_EQ(g.RouteStart, "AA");
  EXPECT_EQ(g.RouteEnd, "BB");
  EXPECT_TRUE(g.RouteText.empty());
  EXPECT_EQ(g.RouteComplete, 0);
  EXPECT_EQ(Report(Frame("1E", D100("AA", "5300.000", "00500.000"))), "route data\r00@1@AA = incomplete");
  EXPECT_EQ(Report(Frame("1E", D100("CC", "5301.000", "00500.000"))), "route data\r00@1@AA@CC = incomplete");
  EXPECT_EQ(g.RouteComplete, 0);
  EXPECT_EQ(Report(Frame("1E", D100("BB", "5302.000", "00500.000"))),
            "route data\r00@1@AA@CC@BB\rcomplete\rROUTE\r1=AA\r2=CC\r3=BB");
  EXPECT_EQ(g.RouteComplete, 1);
  // A name without " - " is shown and changes nothing.
  EXPECT_EQ(Report(Frame("1D", BytesToHex("HOME") + "00")), "route name = HOME");
  EXPECT_EQ(g.RouteEnd, "BB");
}

TEST_F(SentenceReport, GarminWrongChecksumIsToldThenDecoded) {
  prompt.Expect(prompt::Answer::Ok, "GARMIN protocol : wrong checksum ignored");
  EXPECT_EQ(Report("10FE00051003"), "probe");
  EXPECT_EQ(prompt.Records().size(), 1u);
}

// Frames that do not hold a whole packet are no Garmin packets: the line is
// reported as an invalid command and nothing beyond it is read.
TEST_F(SentenceReport, BrokenGarminFramesAreInvalidCommands) {
  const char* frames[] = {
      "10FE000201003",       // odd length
      "10FEZZ021003",        // not a hex digit
      "10FE10101003",        // no room for the size
      "10FE05FD1003",        // five data bytes announced, none there
      "101D09414100B61003",  // nine announced, three there
  };
  for (const std::string frame : frames) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(Report(frame), Heading(frame, "Gps : Brightmar QL880") + "invalid command\rNo Checksum marker found");
  }
  // An unknown packet id is no Garmin line either.
  EXPECT_TRUE(Has(Report("107700891003"), "invalid command"));
  EXPECT_TRUE(GpsConnection.Com.Garmin.RouteEnd.empty());
  EXPECT_TRUE(prompt.Records().empty());
}
