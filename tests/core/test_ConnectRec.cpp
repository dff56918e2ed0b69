/*
 * Checks the start values of the global connection records, the port, baud and device tables, and
 * the receive and send logs. The records and log files are globals shared by the tests, so
 * ResetConnections runs before their values matter. The log tests work in a temporary program
 * folder with a fake clock and a recorded event wait, and compare the written files with stored
 * references.
 */
#include "core/ConnectRec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Fakes.h"
#include "Reference.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

TEST(ConnectRec, StartValues) {
  ResetConnections();
  const ComRec& g = GpsConnection.Com;
  EXPECT_EQ(g.DeviceType, 1);
  EXPECT_EQ(g.uploadMaxWP, 500);
  EXPECT_EQ(g.uploadMaxRoute, 20);
  EXPECT_EQ(g.MaxWPperRoute, 20);
  EXPECT_EQ(g.AutoUpdate, 1);
  EXPECT_EQ(g.alarm, 1);
  // 2.5 and 0.25 are exact in binary, so comparing for equality works.
  EXPECT_EQ(g.range, 2.5);
  EXPECT_EQ(g.TrackDist, 0.25);
  EXPECT_EQ(g.AutoCycle, 180);
  EXPECT_EQ(g.AutoActive, 30);
  EXPECT_EQ(g.port, 0);
  // This is an index into the baud table, not a rate: BaudRateOf(4) is 4800.
  EXPECT_EQ(g.baud, 4);
  EXPECT_EQ(g.databits, 8);
  EXPECT_EQ(g.stopbits, 2);
  EXPECT_EQ(g.Garmin.ProductId, -1);
  EXPECT_EQ(g.Garmin.WaypointFormat, 2);
  EXPECT_EQ(g.Garmin.GRMprotocol, 0);
  EXPECT_EQ(GpsConnection.Status.StatusText, "?");
  EXPECT_EQ(GpsConnection.Status.Channel, '?');
  EXPECT_EQ(GpsConnection.Status.SignalLevel, -1);

  const ConnectRec* receivers[] = {&AisConnection, &NavtexConnection};
  // Both arrays, and channels below, run parallel to receivers; a new receiver needs an entry in
  // each and a higher loop limit.
  const int32_t types[] = {6, 10}, portsAt[] = {1, 2};
  const char channels[] = {'?', 'A'};
  for (int i = 0; i < 2; ++i) {
    const ConnectRec& c = *receivers[i];
    EXPECT_EQ(c.Com.DeviceType, types[i]);
    EXPECT_EQ(c.Com.uploadMaxWP, 0);
    EXPECT_EQ(c.Com.AutoUpdate, 0);
    EXPECT_EQ(c.Com.alarm, 1);
    EXPECT_EQ(c.Com.range, 2.5);
    EXPECT_EQ(c.Com.TrackDist, 0);
    EXPECT_EQ(c.Com.AutoCycle, 0);
    EXPECT_EQ(c.Com.AutoActive, 1);
    EXPECT_EQ(c.Com.port, portsAt[i]);
    EXPECT_EQ(c.Com.baud, 7);
    EXPECT_EQ(c.Com.stopbits, 2);
    EXPECT_EQ(c.Status.Channel, channels[i]);
    EXPECT_EQ(c.Status.Threshold, -1);
    EXPECT_EQ(c.CableOk, 0);
    EXPECT_EQ(c.DataSeen, 0);
  }
}

TEST(ConnectRec, TablesAndDeviceTexts) {
  EXPECT_EQ(PortNameOf(0), "COM1");
  EXPECT_EQ(PortNameOf(15), "COM16");
  // An index just past the last port, or a negative one below, gives an empty result instead of
  // reading outside the table.
  EXPECT_EQ(PortNameOf(16), "");
  EXPECT_EQ(BaudRateOf(4), 4800);
  EXPECT_EQ(BaudRateOf(9), 115200);
  EXPECT_EQ(BaudRateOf(-1), 0);
  const char* texts[] = {
      "", "Gps : Brightmar QL880", "Gps : Furuno", "Gps : Garmin", "Gps : Magellan", "Gps : NMEA 0183", "AIS : Generic",
      ""};
  for (int t = 0; t <= 7; ++t) EXPECT_EQ(DeviceTypeText(t), texts[t]) << t;
  // 10 is the start type of NavtexConnection, and it has no text.
  EXPECT_EQ(DeviceTypeText(10), "");
}

class Logs : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    ResetConnections();
  }
  void TearDown() override {
    // The logs are closed before the members are destroyed, because their files lie in the
    // temporary folder and the globals would stay open into the next test.
    CloseReceiveLog();
    CloseSendLog();
    paths::SetProgramDir("");
  }
  TempDir dir;
  FakeClock clock;
  // Takes the address of clock, so clock has to be declared first.
  FakeEventWait wait{&clock};
};

TEST_F(Logs, ReceiveLogMatchesReference) {
  CloseReceiveLog();  // never opened: nothing happens
  EXPECT_FALSE(tf::FileExists(dir.file("receiveGPS.log")));
  OpenReceiveLog();
  ASSERT_TRUE(ReceiveLogFile.Open);
  EXPECT_TRUE(WriteReceiveLog(ReceiveLogLine(2, 5, "GGA", "$GPGGA,1,2*00", "Checksum=wrong")));
  CloseReceiveLog();
  EXPECT_FALSE(ReceiveLogFile.Open);
  OpenReceiveLog();  // appending
  CloseReceiveLog();
  ExpectSameAsReference(dir.file("receiveGPS.log"), "logs/receiveGPS.log");
  // Two sessions give two waits of 100; the close before the first open added none.
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{100, 100}));
}

TEST_F(Logs, SendLogMatchesReference) {
  GpsConnection.Com.DeviceType = 3;
  GpsConnection.Com.Garmin.GRMprotocol = 1;
  EXPECT_FALSE(WriteSendLog("skipped while closed"));
  OpenSendLog();
  EXPECT_TRUE(WriteSendLog("$GPWPL,5230.00,N,00430.00,E,A*00"));
  // Opening an open log is allowed and adds a line to the file.
  OpenSendLog();  // again: "continue sending data: ", same file
  EXPECT_TRUE(WriteSendLog("second"));
  CloseSendLog();
  GpsConnection.Com.DeviceType = 5;
  OpenSendLog();  // file exists: header without the title
  CloseSendLog();
  ExpectSameAsReference(dir.file("sendGPS.log"), "logs/sendGPS.log");
}

TEST_F(Logs, WriteErrorClosesTheLogOnce) {
  // On Linux /dev/full can be opened but refuses each write with "no space left", so the failure
  // comes from writing, not from opening.
  ASSERT_EQ(::symlink("/dev/full", dir.file("sendGPS.log").c_str()), 0);
  OpenSendLog();
  EXPECT_FALSE(SendLogFile.Open);
  EXPECT_FALSE(WriteSendLog("x"));
  EXPECT_NE(TakeLogError().find("sendGPS.log"), std::string::npos);
  // Taking the error also clears it, so one failure is reported once.
  EXPECT_EQ(TakeLogError(), "");
  CloseSendLog();

  // A log that cannot be opened stays closed, silently.
  paths::SetProgramDir(dir.file("missing/"));
  OpenReceiveLog();
  EXPECT_FALSE(ReceiveLogFile.Open);
  EXPECT_FALSE(WriteReceiveLog("x"));
  EXPECT_EQ(TakeLogError(), "");
}

}  // namespace
