// The serial port layer: a port over QSerialPort on the GUI thread that
// gathers received bytes into clusters. A cluster ends at 3072 bytes, after a
// quiet time that grows with the amount gathered, or at a line error. Text
// passes as bytes, unchanged. Port names "COM1".."COM16" name devices through
// the port table (settings section "Ports"; default /dev/ttyUSB<N>).
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class IniFile;

// The port table: index 0..15 ("COM1".."COM16") to a device path.
namespace ports {
// The device of an index: the table's entry, else "/dev/ttyUSB<index>".
std::string DeviceOf(int32_t index);
// The device of "COM<N>" (N = index + 1); a name that is no COM name is
// taken as a device path.
std::string DeviceOfName(const std::string& portName);
void SetDevice(int32_t index, const std::string& device);  // "" removes the entry
// Whether the table names a device for the index (not the default).
bool HasDevice(int32_t index);
// Whether a device is there, told from the file system without opening it:
// a node (through its links) that is no folder, and for a character device
// not a legacy serial port whose driver reports no UART under sysTty.
bool DevicePresent(const std::string& path, const std::string& sysTty = "/sys/class/tty");
void ClearDevices();
// "COM<N> (device)" for captions and status texts.
std::string PortCaption(int32_t index);
// The failed cable check of a GPS at that port, naming its device.
std::string NoGpsDataText(int32_t index);
// Section "Ports", keys "COM1".."COM16". Saving writes the table, and the
// default device of the GPS and AIS ports when the table has none for them.
void LoadDevices(const IniFile& ini);
void SaveDevices(IniFile& ini);
// The serial devices of this system that are present, by glob patterns
// (default: /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*), in
// order; none is opened.
std::vector<std::string> PresentDevices();
std::vector<std::string> PresentDevices(const std::vector<std::string>& patterns,
                                        const std::string& sysTty = "/sys/class/tty");
}  // namespace ports

// Gathers bytes into clusters; plain logic, no port.
class ClusterQueue {
 public:
  static constexpr size_t kClusterSize = 3072;
  static constexpr size_t kMaxClusters = 4096;  // oldest dropped beyond this

  // Adds received bytes; full clusters are cut off at once. Returns the
  // number of clusters completed.
  int Add(const std::string& bytes);
  // Ends the gathered bytes as a cluster (quiet time or line error); true
  // when there was something.
  bool Flush();
  // The quiet time after which the gathered bytes form a cluster: at least
  // floorMs, growing with the amount gathered.
  int32_t QuietTimeMs(int32_t floorMs) const;
  size_t Gathering() const { return gathering_.size(); }
  // -1 when no cluster is ready.
  int32_t NextClusterSize() const;
  std::string TakeNextCluster();
  size_t Ready() const { return ready_.size(); }
  void Clear();

 private:
  void Push(std::string cluster);
  std::deque<std::string> ready_;
  std::string gathering_;
};

class SerialPortNG : public QObject {
  Q_OBJECT
 public:
  explicit SerialPortNG(QObject* parent = nullptr);
  ~SerialPortNG() override;

  // Settings; they take effect at the next open.
  void SetCommPort(const std::string& name) { commPort_ = name; }
  const std::string& CommPort() const { return commPort_; }
  void SetBaudRate(int32_t baud) { baud_ = baud; }
  int32_t BaudRate() const { return baud_; }
  void SetDataBits(int32_t bits) { dataBits_ = bits; }
  int32_t DataBits() const { return dataBits_; }
  // 0 one, 1 one and a half (not on this system: two are used), 2 two.
  void SetStopBits(int32_t code) { stopBits_ = code; }
  int32_t StopBits() const { return stopBits_; }
  // 0 none, 1 odd, 2 even, 3 mark, 4 space.
  void SetParity(int32_t code) { parity_ = code; }
  int32_t Parity() const { return parity_; }
  // 0 none, 1 hardware, 2 software.
  void SetFlowControl(int32_t code) { flow_ = code; }
  int32_t FlowControl() const { return flow_; }
  // Read time-out per character in ms; raises the quiet time's floor.
  void SetCharTimeoutMs(int32_t ms) { charTimeout_ = ms; }
  int32_t CharTimeoutMs() const { return charTimeout_; }
  // Floor of the quiet time that ends a cluster.
  void SetQuietFloorMs(int32_t ms) { quietFloor_ = ms; }

  // Opens with the settings; an open port stays open and succeeds.
  bool Open();
  // Waits a short bounded time for unsent bytes, closes, and drops every
  // cluster not taken yet.
  void Close();
  bool Active() const;
  void SetActive(bool on);
  // The device path opened (after the port table).
  std::string DevicePath() const;
  // Why the last open failed, or since then why the device went or a write
  // failed.
  const std::string& LastError() const { return lastError_; }

  // Size of the oldest cluster; -1 when none.
  int32_t NextClusterSize() const { return queue_.NextClusterSize(); }
  // Takes the oldest cluster as text (bytes unchanged); "" when none.
  std::string ReadNextClusterAsString() { return queue_.TakeNextCluster(); }
  // Sends text as given; false when the port is closed or refused it.
  bool SendString(const std::string& text);

 signals:
  void RxClusterEvent();      // a cluster is ready
  void RxCharEvent();         // bytes arrived
  void WriteDone(int bytes);  // everything sent; bytes written since the last one
  void LineError(int error);  // a QSerialPort::SerialPortError
  void DeviceLost();          // the device went away; the port is closed

 private:
  void OnReadyRead();
  void OnQuiet();
  void OnError(QSerialPort::SerialPortError error);
  void OnBytesWritten(qint64);

  QSerialPort port_;
  QTimer quiet_;
  ClusterQueue queue_;
  std::string commPort_ = "COM1";
  int32_t baud_ = 4800;
  int32_t dataBits_ = 8;
  int32_t stopBits_ = 0;
  int32_t parity_ = 0;
  int32_t flow_ = 0;
  int32_t charTimeout_ = 0;
  int32_t quietFloor_ = 25;
  std::string lastError_;
  bool closing_ = false;
  int64_t written_ = 0;
};
