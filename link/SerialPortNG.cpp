/*
 * Maps COM names to device paths, cuts received bytes into clusters and drives a QSerialPort with
 * both. Port settings are merely stored until Open resolves the name through the table and applies
 * them. Received bytes then go from OnReadyRead into the ClusterQueue, where a full cluster is cut
 * at once and a shorter one waits for the quiet timer or a line error; RxClusterEvent tells the
 * receiver to take it. The closing_ flag keeps the read and error slots silent while the port is
 * being shut.
 */
#include "SerialPortNG.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/ConnectRec.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "link/DeviceLink.h"

namespace ports {
namespace {
std::map<int32_t, std::string>& Table() {
  static std::map<int32_t, std::string> table;
  return table;
}
std::string Key(int32_t index) { return "COM" + num::FormatInt(index + 1); }
}  // namespace

// Index 3 without an entry gives "/dev/ttyUSB3"; a negative index falls back to "/dev/ttyUSB0".
std::string DeviceOf(int32_t index) {
  auto it = Table().find(index);
  if (it != Table().end()) return it->second;
  return "/dev/ttyUSB" + num::FormatInt(index < 0 ? 0 : index);
}

std::string DeviceOfName(const std::string& portName) {
  // Just "COM" and "com" count as the prefix. "COM3" becomes index 2, while "COM17" or "Com3" is
  // returned unchanged as a path.
  if (portName.size() > 3 && (portName.compare(0, 3, "COM") == 0 || portName.compare(0, 3, "com") == 0)) {
    int32_t n = 0;
    if (num::ParseInt32(std::string_view(portName).substr(3), n) && n >= 1 && n <= 16) return DeviceOf(n - 1);
  }
  return portName;
}

void SetDevice(int32_t index, const std::string& device) {
  if (index < 0 || index > 15) return;
  if (device.empty()) Table().erase(index);
  else Table()[index] = device;
}

void ClearDevices() { Table().clear(); }

bool HasDevice(int32_t index) { return Table().count(index) != 0; }

bool DevicePresent(const std::string& path, const std::string& sysTty) {
  // Never opened: opening a serial device can toggle its control lines and
  // reset the receiver behind it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // stat follows links, so a by-id link is judged by its target. A node that is neither a folder
  // nor a character device counts as present without the driver check.
  if (!S_ISCHR(st.st_mode)) return true;
  // A legacy serial port without a UART behind it reports type 0.
  char real[PATH_MAX];
  // The driver's folder bears the real node's name, so a link must be resolved first. If that
  // fails, or no type file can be read, the device counts as present.
  const std::string name = ::realpath(path.c_str(), real) ? std::filesystem::path(real).filename().string() : "";
  std::string type;
  if (!name.empty() && tf::ReadWholeFile(sysTty + "/" + name + "/type", type)) {
    TrimRight(type);
    if (type == "0") return false;
  }
  return true;
}

void LoadDevices(const IniFile& ini) {
  ClearDevices();
  for (int32_t i = 0; i < 16; ++i) SetDevice(i, ini.ReadString("Ports", Key(i), ""));
}

std::string PortCaption(int32_t index) { return Key(index) + " (" + DeviceOf(index) + ")"; }

std::string NoGpsDataText(int32_t index) {
  return "No data received from GPS at " + PortCaption(index) + ",\rcheck the connection.";
}

void SaveDevices(IniFile& ini) {
  ini.EraseSection("Ports");
  // Works on a copy, so the defaults added for the file do not become entries of the live table.
  // emplace leaves an existing entry alone; a GPS port of 2 without one is written as
  // COM3=/dev/ttyUSB2.
  std::map<int32_t, std::string> table = Table();
  for (int32_t port : {GpsConnection.Com.port, AisConnection.Com.port})
    if (port >= 0 && port <= 15) table.emplace(port, DeviceOf(port));
  for (const auto& [index, device] : table) ini.WriteString("Ports", Key(index), device);
}

std::vector<std::string> PresentDevices() {
  return PresentDevices({"/dev/serial/by-id/*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"});
}

std::vector<std::string> PresentDevices(const std::vector<std::string>& patterns, const std::string& sysTty) {
  std::vector<std::string> found;
  for (const std::string& pattern : patterns) {
    glob_t g{};
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        const std::string path = g.gl_pathv[i];
        if (!DevicePresent(path, sysTty)) continue;
        // Compares paths as text: a by-id link and the ttyUSB node it leads to are both listed.
        if (std::find(found.begin(), found.end(), path) == found.end()) found.push_back(path);
      }
    }
    ::globfree(&g);
  }
  return found;
}
}  // namespace ports

// ---------------------------------------------------------------------------

void ClusterQueue::Push(std::string cluster) {
  // Bounds the memory when nobody takes clusters: 4096 of 3072 bytes are 12 MiB at most.
  if (ready_.size() >= kMaxClusters) ready_.pop_front();
  ready_.push_back(std::move(cluster));
}

int ClusterQueue::Add(const std::string& bytes) {
  int done = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Takes no more than the cluster still lacks. With 3000 bytes gathered and 200 arriving, 72
    // complete the cluster and the other 128 start the next one.
    size_t take = std::min(kClusterSize - gathering_.size(), bytes.size() - pos);
    gathering_.append(bytes, pos, take);
    pos += take;
    if (gathering_.size() == kClusterSize) {
      Push(std::move(gathering_));
      // A moved-from string has no certain content, so it is emptied before gathering goes on.
      gathering_.clear();
      ++done;
    }
  }
  return done;
}

bool ClusterQueue::Flush() {
  if (gathering_.empty()) return false;
  Push(std::move(gathering_));
  gathering_.clear();
  return true;
}

// The division drops the remainder: 2550 bytes with a floor of 25 ms give 25 + 25 = 50 ms.
int32_t ClusterQueue::QuietTimeMs(int32_t floorMs) const {
  // About 1 ms more for every 100 bytes gathered.
  return floorMs + static_cast<int32_t>(gathering_.size() / 100);
}

int32_t ClusterQueue::NextClusterSize() const {
  return ready_.empty() ? -1 : static_cast<int32_t>(ready_.front().size());
}

std::string ClusterQueue::TakeNextCluster() {
  if (ready_.empty()) return {};
  std::string c = std::move(ready_.front());
  ready_.pop_front();
  return c;
}

void ClusterQueue::Clear() {
  ready_.clear();
  gathering_.clear();
}

// ---------------------------------------------------------------------------

SerialPortNG::SerialPortNG(QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this, &SerialPortNG::OnQuiet);
  connect(&port_, &QSerialPort::readyRead, this, &SerialPortNG::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortNG::OnError);
  connect(&port_, &QSerialPort::bytesWritten, this, &SerialPortNG::OnBytesWritten);
}

SerialPortNG::~SerialPortNG() {
  // Unlike Close, this does not wait for unsent bytes. The flag stops the slots from emitting
  // signals out of a half-destroyed object.
  closing_ = true;
  quiet_.stop();
  if (port_.isOpen()) port_.close();
}

std::string SerialPortNG::DevicePath() const { return ports::DeviceOfName(commPort_); }

bool SerialPortNG::Active() const { return port_.isOpen(); }

void SerialPortNG::SetActive(bool on) {
  if (on) Open();
  else Close();
}

bool SerialPortNG::Open() {
  if (port_.isOpen()) return true;
  // Clusters left from a port that was open before must not mix with the new data.
  queue_.Clear();
  lastError_.clear();
  port_.setPortName(QString::fromLocal8Bit(DevicePath().c_str()));
  if (!port_.open(QIODevice::ReadWrite)) {
    lastError_ = port_.errorString().toStdString();
    port_.clearError();
    return false;
  }
  port_.setBaudRate(baud_ > 0 ? baud_ : 4800);
  if (dataBits_ >= 5 && dataBits_ <= 8) port_.setDataBits(static_cast<QSerialPort::DataBits>(dataBits_));
  // 1.5 stop bits do not exist here: two are used.
  if (stopBits_ == 1) qWarning("%s: 1.5 stop bits are not available, 2 are used", commPort_.c_str());
  port_.setStopBits(stopBits_ == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop);
  static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                                 QSerialPort::MarkParity, QSerialPort::SpaceParity};
  port_.setParity(parity_ >= 0 && parity_ <= 4 ? parities[parity_] : QSerialPort::NoParity);
  port_.setFlowControl(flow_ == 1   ? QSerialPort::HardwareControl
                       : flow_ == 2 ? QSerialPort::SoftwareControl
                                    : QSerialPort::NoFlowControl);
  port_.clearError();
  return true;
}

void SerialPortNG::Close() {
  quiet_.stop();
  if (port_.isOpen()) {
    closing_ = true;
    // Blocks the calling thread for up to 500 ms. Bytes arriving or errors raised meanwhile are
    // ignored because closing_ is already set.
    if (port_.bytesToWrite() > 0) port_.waitForBytesWritten(500);
    port_.close();
    closing_ = false;
  }
  queue_.Clear();
  written_ = 0;
}

bool SerialPortNG::SendString(const std::string& text) {
  if (!port_.isOpen()) return false;
  if (text.empty()) return true;
  // True means the port took all bytes into its buffer, not that they are on the line; WriteDone
  // reports that the buffer has emptied.
  return port_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

void SerialPortNG::OnReadyRead() {
  if (closing_ || !port_.isOpen()) return;
  QByteArray data = port_.readAll();
  if (data.isEmpty()) return;
  int full = queue_.Add(std::string(data.constData(), static_cast<size_t>(data.size())));
  // A receiver may close the port from within these signals, which also empties the queue. Hence
  // the port is checked before each further signal and again before the timer is started.
  emit RxCharEvent();
  for (int i = 0; i < full && port_.isOpen(); ++i) emit RxClusterEvent();
  if (!port_.isOpen()) return;
  // Each arrival restarts the timer, so the quiet time counts from the latest bytes. When they
  // ended exactly on a cluster boundary nothing is gathered, and the timer is stopped.
  if (queue_.Gathering() > 0) quiet_.start(queue_.QuietTimeMs(std::max(quietFloor_, charTimeout_)));
  else quiet_.stop();
}

void SerialPortNG::OnQuiet() {
  if (port_.isOpen() && queue_.Flush()) emit RxClusterEvent();
}

void SerialPortNG::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError || closing_) return;
  // A timed-out wait, such as the one in Close, is no line error and must not cut a cluster.
  if (error == QSerialPort::TimeoutError) return;
  const bool lost = error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
  if (!port_.isOpen()) {
    port_.clearError();
    return;
  }
  // A line error ends the cluster being gathered.
  quiet_.stop();
  const std::string text = port_.errorString().toStdString();
  if (lost) lastError_ = "the device went away (" + text + ")";
  else if (error == QSerialPort::WriteError) lastError_ = "the write failed (" + text + ")";
  port_.clearError();
  // Hands over the last bytes while the port is still open. If the device is lost, the receiver
  // must take them during this signal, because the queue is cleared below.
  if (queue_.Flush()) emit RxClusterEvent();
  // The receiver may have closed the port during the signal above, so its state is asked again.
  if (lost && port_.isOpen()) {
    closing_ = true;
    port_.close();
    closing_ = false;
  }
  if (lost) queue_.Clear();  // nothing arrives after the close
  // Both signals come after the close and the clearing, so a receiver finds the port in its final
  // state and may reopen it.
  emit LineError(static_cast<int>(error));
  if (lost) emit DeviceLost();
}

void SerialPortNG::OnBytesWritten(qint64 bytes) {
  written_ += bytes;
  // Qt may report one send in several parts. They are summed until the buffer is empty and then
  // reported as one number, capped to fit an int.
  if (port_.bytesToWrite() == 0) {
    const int done = static_cast<int>(std::min<int64_t>(written_, INT32_MAX));
    written_ = 0;
    emit WriteDone(done);
  }
}

// ---------------------------------------------------------------------------
// The serial side of the link settings and of the senders' port (declared
// in DeviceLink.h, whose other routines need no port class).

void ConfigureSerialPort(SerialPortNG& port, ComRec com, uint8_t upload) {
  // The settings count from the next open, so an open port is closed here and the caller has to
  // open it again.
  if (port.Active()) port.Close();
  const std::string name = PortNameOf(com.port);
  if (!name.empty()) port.SetCommPort(name);
  const int32_t baud = BaudRateOf(com.baud);
  if (baud > 0) port.SetBaudRate(baud);
  if (com.databits >= 4 && com.databits <= 8) port.SetDataBits(com.databits);
  // The time of ten bits in whole milliseconds: 10000 / 4800 gives 2. At such rates the quiet
  // floor of 25 ms remains the larger value.
  port.SetCharTimeoutMs(port.BaudRate() > 0 ? 10000 / port.BaudRate() : 0);
  port.SetStopBits(com.stopbits);
  port.SetParity(com.parity);
  port.SetFlowControl(0);
  // Must follow the general baud setting, which would otherwise replace the 9600.
  if (upload == 1 && com.DeviceType == 3 && com.Garmin.GRMprotocol == 1) port.SetBaudRate(9600);
}

bool SerialLinePort::Active() const { return port_.Active(); }
bool SerialLinePort::SendString(const std::string& bytes) { return port_.SendString(bytes); }
std::string SerialLinePort::LastError() const { return port_.LastError(); }
