/*
 * Tests the serial link from the port up to whole lines, with a pseudo terminal in place of a real
 * device. Bytes written to the terminal reach SerialPortNG, which gathers them in clusters that
 * end when full or after a quiet time. A signal announces a cluster, the receiver takes it, and
 * LineBuffer joins the pieces into lines. The port table, the cluster queue and the settings taken
 * from a ComRec are also tested alone, without a terminal. Signals arrive only while events are
 * pumped, so waits go through Pump or PumpUntil.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "Pty.h"
#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/IniFile.h"
#include "core/TextFile.h"
#include "link/DeviceLink.h"
#include "link/LineBuffer.h"
#include "link/SerialPortNG.h"

namespace {

// Records what a port delivers through its own signals.
struct Receiver {
  // The connections last as long as the port and hold this, so the receiver must stay alive while
  // the port can still send signals.
  explicit Receiver(SerialPortNG& p) : port(p) {
    QObject::connect(&port, &SerialPortNG::RxClusterEvent, [this] {
      // A size of -1 means that no cluster is waiting, so an event without one is passed over.
      if (port.NextClusterSize() < 0) return;
      clusters.push_back(port.ReadNextClusterAsString());
    });
    QObject::connect(&port, &SerialPortNG::RxCharEvent, [this] { ++chars; });
    QObject::connect(&port, &SerialPortNG::WriteDone, [this](int bytes) {
      ++writeDone;
      written += bytes;
    });
    QObject::connect(&port, &SerialPortNG::LineError, [this](int) { ++lineErrors; });
    QObject::connect(&port, &SerialPortNG::DeviceLost, [this] { ++lost; });
  }
  size_t Bytes() const {
    size_t n = 0;
    for (const auto& c : clusters) n += c.size();
    return n;
  }
  // Pumps until cond or timeoutMs.
  template <typename F>
  bool PumpUntil(F cond, int timeoutMs = 5000) {
    // The condition is tested before the clock, so one that already holds succeeds without
    // pumping. On a timeout the result is false and the caller decides how to fail.
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > timeoutMs) return false;
      Pump(5);
    }
    return true;
  }
  SerialPortNG& port;
  std::vector<std::string> clusters;
  int chars = 0, writeDone = 0, lineErrors = 0, lost = 0, written = 0;
};

// The device table counts from 0 and port names from 1, so entry 5 is COM6. The port is declared
// after the terminal and is therefore destroyed first.
class SerialOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ports::SetDevice(5, pty.SlavePath());
    port.SetCommPort("COM6");
    port.SetBaudRate(4800);
  }
  void TearDown() override { ports::ClearDevices(); }
  Pty pty;
  SerialPortNG port;
};

TEST_F(SerialOnPty, ClustersBySizeAndQuietTime) {
  Receiver rx(port);
  ASSERT_TRUE(port.Open()) << port.LastError();
  EXPECT_TRUE(port.Open());  // already open: succeeds
  EXPECT_EQ(port.DevicePath(), pty.SlavePath());

  // One burst below the cluster size is one cluster.
  const std::string burst = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  ASSERT_TRUE(pty.Write(burst));
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 1; }));
  EXPECT_EQ(rx.clusters[0], burst);
  EXPECT_GE(rx.chars, 1);

  // 7000 bytes in one go: 3072 + 3072 + 856, order kept.
  rx.clusters.clear();
  std::string big;
  for (int i = 0; i < 7000; ++i) big += static_cast<char>('A' + i % 26);
  // The write runs in its own thread because a terminal takes only a limited amount at a time: a
  // write that blocks here would stop the thread that has to read. The join comes before the
  // assertion, since leaving the test with a running std::thread would end the program.
  std::thread writer([&] { pty.Write(big); });
  bool all = rx.PumpUntil([&] { return rx.Bytes() >= 7000; });
  writer.join();
  ASSERT_TRUE(all);
  // Leaves time for a surplus cluster to turn up before the count is checked.
  Pump(100);
  ASSERT_EQ(rx.clusters.size(), 3u);
  EXPECT_EQ(rx.clusters[0].size(), 3072u);
  EXPECT_EQ(rx.clusters[1].size(), 3072u);
  EXPECT_EQ(rx.clusters[2].size(), 856u);
  EXPECT_EQ(rx.clusters[0] + rx.clusters[1] + rx.clusters[2], big);

  // Two bursts apart are two clusters; binary bytes pass unchanged.
  rx.clusters.clear();
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  const std::string bin("\x10\x03\xB0\xFF\x00\x0D\x0A\x7F", 8);
  ASSERT_TRUE(pty.Write(bin));
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 1; }));
  Pump(150);
  ASSERT_TRUE(pty.Write("second"));
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 2; }));
  EXPECT_EQ(rx.clusters[0], bin);
  EXPECT_EQ(rx.clusters[1], "second");
}

TEST_F(SerialOnPty, SendAndNothingAfterClose) {
  Receiver rx(port);
  ASSERT_TRUE(port.Open());
  const std::string out("$PGRMO,,2*75\r\n\xB0\x10", 16);
  EXPECT_TRUE(port.SendString(out));
  std::string got;
  ASSERT_TRUE(rx.PumpUntil([&] {
    // The output may come in several pieces, so the condition adds up what it reads until all 16
    // bytes are there.
    got += pty.Read(0);
    return got.size() >= out.size();
  }));
  EXPECT_EQ(got, out);
  EXPECT_TRUE(rx.PumpUntil([&] { return rx.writeDone > 0; }));
  EXPECT_EQ(rx.written, 16);  // the byte count of the write-done events

  // Bytes still gathering when the port closes are dropped.
  ASSERT_TRUE(pty.Write("$GPRMC,partial"));
  // Waits until the port has received something, otherwise closing could come before the bytes and
  // the test would prove nothing.
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.chars > 0; }));
  port.Close();
  EXPECT_FALSE(port.Active());
  Pump(200);
  EXPECT_TRUE(rx.clusters.empty());
  EXPECT_EQ(port.NextClusterSize(), -1);
  EXPECT_FALSE(port.SendString("x"));

  // Reopening works after a close.
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(pty.Write("again"));
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 1; }));
  EXPECT_EQ(rx.clusters[0], "again");
}

TEST_F(SerialOnPty, DeviceLostClosesOnce) {
  Receiver rx(port);
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(pty.Write("$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n"));
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 1; }));
  pty.Hangup();
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.lost > 0; }));
  // The extra pumping gives a second DeviceLost the chance to show; the count must still be 1.
  Pump(200);
  EXPECT_FALSE(port.Active());
  EXPECT_EQ(rx.lost, 1);
  EXPECT_LE(rx.lineErrors, 2);
  // The device comes back under another path: the port reads again.
  Pty second;
  ASSERT_TRUE(second.ok());
  // Only the table entry changes. The port keeps the name COM6 and finds the new path when it is
  // opened. The count of 2 below includes the cluster from before the hangup.
  ports::SetDevice(5, second.SlavePath());
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(second.Write("$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n"));
  EXPECT_TRUE(rx.PumpUntil([&] { return rx.clusters.size() == 2; }));
}

TEST(SerialPort, MissingDeviceFails) {
  ports::SetDevice(3, "/dev/does-not-exist-zorvant");
  SerialPortNG port;
  port.SetCommPort("COM4");
  EXPECT_FALSE(port.Open());
  EXPECT_FALSE(port.Active());
  EXPECT_FALSE(port.LastError().empty());
  ports::ClearDevices();
}

// ---------------------------------------------------------------------------

TEST(PortTable, DefaultsAndSettings) {
  ports::ClearDevices();
  EXPECT_EQ(ports::DeviceOf(0), "/dev/ttyUSB0");
  EXPECT_EQ(ports::DeviceOfName("COM16"), "/dev/ttyUSB15");
  EXPECT_EQ(ports::DeviceOfName("/dev/ttyS0"), "/dev/ttyS0");
  IniFile ini;
  // The key com3 in small letters sets COM3 just as well, and COM4, which is not listed, keeps its
  // default.
  ini.LoadFromText("[Ports]\r\nCOM2=/dev/ttyACM0\r\ncom3=/dev/serial/by-id/x\r\n");
  ports::LoadDevices(ini);
  EXPECT_EQ(ports::DeviceOfName("COM2"), "/dev/ttyACM0");
  EXPECT_EQ(ports::DeviceOf(2), "/dev/serial/by-id/x");
  EXPECT_EQ(ports::DeviceOf(3), "/dev/ttyUSB3");
  // The GPS and AIS on the two mapped ports: no default entry is added.
  GpsConnection.Com.port = 1;
  AisConnection.Com.port = 2;
  IniFile out;
  ports::SaveDevices(out);
  EXPECT_EQ(out.ReadString("Ports", "COM2", ""), "/dev/ttyACM0");
  EXPECT_EQ(out.ReadString("Ports", "COM3", ""), "/dev/serial/by-id/x");
  EXPECT_FALSE(out.ValueExists("Ports", "COM1"));
  ResetConnections();
  ports::ClearDevices();
}

TEST(ClusterQueue, SizesAndFlush) {
  ClusterQueue q;
  EXPECT_EQ(q.NextClusterSize(), -1);
  // Add returns the number of clusters it filled: 7000 bytes make two of 3072 and leave 856
  // gathering. Flush turns the rest into a third cluster, and a second Flush finds nothing. While
  // bytes are gathering the quiet time is above the 25 passed in; with the queue empty it is
  // exactly 25.
  EXPECT_EQ(q.Add(std::string(7000, 'x')), 2);
  EXPECT_EQ(q.NextClusterSize(), 3072);
  EXPECT_EQ(q.Gathering(), 856u);
  EXPECT_GT(q.QuietTimeMs(25), 25);
  EXPECT_TRUE(q.Flush());
  EXPECT_FALSE(q.Flush());
  EXPECT_EQ(q.TakeNextCluster().size(), 3072u);
  EXPECT_EQ(q.TakeNextCluster().size(), 3072u);
  EXPECT_EQ(q.TakeNextCluster().size(), 856u);
  EXPECT_EQ(q.TakeNextCluster(), "");
  EXPECT_EQ(q.QuietTimeMs(25), 25);
}

TEST(ConfigureSerialPort, FromComRec) {
  SerialPortNG port;
  ComRec com = StartGpsConnection().Com;
  // Port and baud are indexes, so 15 gives COM16 and 9 gives 115200, while databits is the value
  // itself.
  com.port = 15;
  com.baud = 9;
  com.databits = 7;
  com.parity = 2;
  ConfigureSerialPort(port, com, 0);
  EXPECT_EQ(port.CommPort(), "COM16");
  EXPECT_EQ(port.BaudRate(), 115200);
  EXPECT_EQ(port.CharTimeoutMs(), 0);
  EXPECT_EQ(port.DataBits(), 7);
  EXPECT_EQ(port.Parity(), 2);
  EXPECT_EQ(port.StopBits(), 2);
  EXPECT_EQ(port.FlowControl(), 0);

  // Indexes outside their tables leave the settings.
  com.port = 16;
  com.baud = 10;
  com.databits = 3;
  ConfigureSerialPort(port, com, 0);
  EXPECT_EQ(port.CommPort(), "COM16");
  EXPECT_EQ(port.BaudRate(), 115200);
  EXPECT_EQ(port.DataBits(), 7);

  // A Garmin with its own protocol: 4800 to receive, 9600 for the upload.
  com = StartGpsConnection().Com;
  // With its own protocol on, the baud index is passed over and the last argument decides: 0 gives
  // 4800 and 1 gives 9600. With the protocol off, index 4 gives 4800 even for an upload.
  com.DeviceType = 3;
  com.Garmin.GRMprotocol = 1;
  com.baud = 4;
  ConfigureSerialPort(port, com, 0);
  EXPECT_EQ(port.BaudRate(), 4800);
  EXPECT_EQ(port.CharTimeoutMs(), 2);
  EXPECT_EQ(port.CommPort(), "COM1");
  ConfigureSerialPort(port, com, 1);
  EXPECT_EQ(port.BaudRate(), 9600);
  com.Garmin.GRMprotocol = 0;
  ConfigureSerialPort(port, com, 1);
  EXPECT_EQ(port.BaudRate(), 4800);
}

TEST_F(SerialOnPty, ConfigureClosesAnOpenPort) {
  ASSERT_TRUE(port.Open());
  ComRec com = StartAisConnection().Com;
  com.port = 5;
  ConfigureSerialPort(port, com, 0);
  EXPECT_FALSE(port.Active());
  EXPECT_EQ(port.BaudRate(), 38400);
  EXPECT_EQ(port.CharTimeoutMs(), 0);
  EXPECT_TRUE(port.Open());
}

// ---------------------------------------------------------------------------
// Line buffer

TEST(LineBuffer, EachLineOnceWhenComplete) {
  const std::string text = "$GPGGA,1*00\r\n$GPRMC,2*00\r\n\r\n$GPVTG,3*00\n$GPGLL,4*00\r$HEHDT,5*00\r\n$PART";
  const std::vector<std::string> expected = {"$GPGGA,1*00", "$GPRMC,2*00", "$GPVTG,3*00", "$GPGLL,4*00", "$HEHDT,5*00"};
  // Every way of cutting the text into two or three clusters gives the same lines.
  for (size_t a = 0; a <= text.size(); a += 3) {
    for (size_t b = a; b <= text.size(); b += 7) {
      LineBuffer lb;
      std::vector<std::string> got;
      auto take = [&] {
        for (auto& l : lb.TakeCompleteLines()) got.push_back(l.text);
      };
      lb.Append(text.substr(0, a));
      take();
      lb.Append(text.substr(a, b - a));
      take();
      lb.Append(text.substr(b));
      take();
      // Taking again without new data must add nothing, since a line is handed out once.
      take();
      ASSERT_EQ(got, expected) << a << " " << b;
      EXPECT_EQ(lb.Pending(), "$PART");
      EXPECT_EQ(lb.LineCount(), 6);
    }
  }
}

TEST(LineBuffer, NotesIndexesAndLimits) {
  LineBuffer lb;
  // A note takes an index but is not handed out as a line, so the first sentence has index 1.
  lb.AddNote("COM1 port shut down");
  lb.Append("$A,1\r\n$B,2\r\n");
  auto lines = lb.TakeCompleteLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].index, 1);
  EXPECT_EQ(lines[1].index, 2);
  EXPECT_EQ(lb.LineAt(0), "COM1 port shut down");
  EXPECT_TRUE(lb.TakeCompleteLines().empty());
  lb.Clear();
  EXPECT_EQ(lb.LineCount(), 0);
  // A line end that never comes does not grow the buffer without bound.
  lb.Append(std::string(LineBuffer::kMaxLineLength * 3 + 5, 'x'));
  EXPECT_EQ(lb.TakeCompleteLines().size(), 3u);
  EXPECT_EQ(lb.Pending().size(), 5u);
}

TEST_F(SerialOnPty, CorpusLinesArriveAsClustersIntoTheLineBuffer) {
  std::string log = ReadFile(TestData("nmea/hemi-head.log"));
  ASSERT_FALSE(log.empty());
  Receiver rx(port);
  LineBuffer lb;
  std::vector<std::string> got;
  // Qt calls slots in the order they were connected, so this one must be connected after the
  // receiver's own.
  QObject::connect(&port, &SerialPortNG::RxClusterEvent, [&] {
    // The receiver above takes the cluster first; append what it took.
    if (!rx.clusters.empty()) {
      lb.Append(rx.clusters.back());
      for (auto& l : lb.TakeCompleteLines()) got.push_back(l.text);
    }
  });
  ASSERT_TRUE(port.Open());
  // Written in pieces of odd sizes with pauses, as a slow device would.
  std::thread writer([&] {
    // Pieces of 37 bytes cut sentences at shifting places, and the pause after every tenth piece,
    // starting with the first, lets the quiet time end some clusters early.
    for (size_t i = 0; i < log.size(); i += 37) {
      pty.Write(log.substr(i, 37));
      if (i % 370 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  bool all = rx.PumpUntil([&] { return rx.Bytes() >= log.size(); }, 15000);
  writer.join();
  ASSERT_TRUE(all);
  Pump(100);
  EXPECT_GT(rx.clusters.size(), 1u);
  std::vector<std::string> expected;
  // Blank lines are left out because LineBuffer does not hand them out. The log has to end with a
  // line end, or its last line would stay pending and be missing from the result.
  for (auto& l : tf::SplitLines(log))
    if (!l.empty()) expected.push_back(l);
  EXPECT_EQ(got, expected);
}

}  // namespace
