// Setting a serial port from a link's settings.
#pragma once

#include <cstdint>

#include "core/ConnectRec.h"

class SerialPortNG;

// Closes the port when open and sets port name, baud rate, data bits, read
// time-out per character, stop bits, parity and no flow control from com. An
// index outside its table leaves that setting. With upload 1, a Garmin
// device (type 3) that uses the Garmin protocol is set to 9600 baud. The
// port is left closed. (Defined with the serial port layer.)
void ConfigureSerialPort(SerialPortNG& port, ComRec com, uint8_t upload);

// ---------------------------------------------------------------------------
// NMEA output and the reading of waypoint and route sentences.

#include <string>
#include <unordered_map>

struct TWayPointRec;
struct TRouteRec;
class TWayPointClass;

// What the senders need of a serial port: whether it is open, and writing
// bytes. SerialPortNG is reached through SerialLinePort.
class LinePort {
 public:
  virtual ~LinePort() = default;
  virtual bool Active() const = 0;
  virtual bool SendString(const std::string& bytes) = 0;
  // Why the port is closed or its last write failed ("" when unknown).
  virtual std::string LastError() const { return ""; }
  // The device behind the port: one send at a time per device.
  virtual const void* Device() const { return this; }
};

class SerialLinePort final : public LinePort {
 public:
  explicit SerialLinePort(SerialPortNG& port) : port_(port) {}
  bool Active() const override;
  bool SendString(const std::string& bytes) override;
  std::string LastError() const override;
  const void* Device() const override { return &port_; }

 private:
  SerialPortNG& port_;
};

// True while a paced send runs on the port's device.
bool PortBusy(const LinePort& port);

// Marks the port's device busy for the length of one send; entered() is
// false when another send already holds it.
class PortSendGuard {
 public:
  explicit PortSendGuard(const LinePort& port);
  ~PortSendGuard();
  bool entered() const { return entered_; }
  PortSendGuard(const PortSendGuard&) = delete;
  PortSendGuard& operator=(const PortSendGuard&) = delete;

 private:
  const void* device_;
  bool entered_ = false;
};

// Why a write on the port failed: its LastError, else "the write failed" or
// "the port is closed".
std::string WriteFailureCause(const LinePort& port);

// Ends the why of a paced send whose line was written before the port went:
// the device may have taken it.
extern const char* const LineMayHaveArrived;
bool MayHaveArrived(const std::string& why);

// CR LF + line + CR LF at once, no wait. A closed port writes nothing.
void SendLine(LinePort& port, const std::string& line);
// LF, 100 ms, line + CR LF, 1000 ms. False, with why when given, when
// another send waits on the same port (nothing is written then), when the
// port is closed, when a write fails or when the port went away before the
// line's wait was over.
bool SendLinePaced(LinePort& port, const std::string& line, std::string* why = nullptr);
// Query for a sentence kind, laid out by device type.
bool SendQuery(LinePort& port, int32_t deviceType, int32_t kind);
// "$" + body + "*" + checksum.
std::string NmeaSentence(const std::string& body);
// A name or comment made safe for a sentence field: separators, markers,
// line ends and bytes outside printable ASCII become "-" (blank when
// padWithBlanks, for fields padded with blanks).
std::string SentenceSafeText(const std::string& text, bool padWithBlanks);

// A whole name as a sentence carries it: SentenceSafeText with "-".
std::string SentWholeName(const std::string& name);
// A QL880's name as a sentence carries it and a receiver reads it back:
// without blanks at either end.
std::string PaddedSentName(const std::string& name);

// The names the points of a store go to a GPS under, one rule for every
// device: the names the ASCII file's rule gives the upload-marked points,
// oldest first (CutNamesOf), in the device's width, none equal to another as
// the device carries it. A name that fits and that no older point bears
// stays as it is; a repeated one takes "-" and a number ("BUOY-1"). A point
// outside that set (not marked, or of no store) takes the first cut of its
// own name. Where a QL880 and a Garmin D100 waypoint hold 6 characters, the
// other devices (and a D108 waypoint) take names whole.
class GpsNames {
 public:
  static constexpr size_t kWidth = 6;
  // Names for the WPL and RTE sentences of a device type.
  static GpsNames ForSentences(const TWayPointClass* store, int32_t deviceType);
  // Names for the Garmin waypoint layout (1 D100, 2 D108).
  static GpsNames ForGarmin(const TWayPointClass* store, int32_t waypointFormat);
  std::string Of(const TWayPointRec& point) const;

 private:
  // width 0: names whole; key: the name as the device carries it.
  GpsNames(const TWayPointClass* store, size_t width, std::string (*key)(const std::string&));
  size_t width_;
  std::unordered_map<const TWayPointRec*, std::string> names_;
};

// The WPL sentence of a waypoint (mode 0) or of a chart-outline point
// (mode 1; continuesLine false for the first point of a line); "" for none.
// A waypoint is named by names, or by the names of CurrentWaypoints when
// none are given.
std::string WaypointSentence(const ConnectRec& connection, const TWayPointRec& point, int32_t mode, bool continuesLine,
                             const GpsNames* names = nullptr);
bool UploadWaypoint(LinePort& port, const ConnectRec& connection, const TWayPointRec* point, int32_t mode,
                    bool continuesLine, std::string* why = nullptr, const GpsNames* names = nullptr);

// Sentence number index (1-based) of total for a route; points looked up in
// points and named by names (those of points when none are given).
std::string RouteSentence(int32_t deviceType, int32_t total, int32_t index, const TRouteRec& route,
                          const TWayPointClass* points, const GpsNames* names = nullptr);
// Number of RTE sentences of a route.
int32_t RouteSentenceCount(int32_t deviceType, const TRouteRec& route);
// The points of a route that reach the device: a QL880 its first 20 (its
// four sentences), other devices all of them.
int32_t RoutePointsSent(int32_t deviceType, int32_t pointCount);
bool UploadRouteSentence(LinePort& port, int32_t deviceType, int32_t total, int32_t index, const TRouteRec& route,
                         const TWayPointClass* points);
// Names from CurrentWaypoints unless points is given. Stops at the first
// sentence that could not be sent (false, with why when given).
bool UploadRoute(LinePort& port, int32_t deviceType, const TRouteRec* route, const TWayPointClass* points = nullptr,
                 std::string* why = nullptr, const GpsNames* names = nullptr);

// A received WPL sentence becomes its waypoint transfer text (device types
// 1..6; others leave the text).
void ParseWPL(std::string& text, int32_t deviceType);
// Adds one received RTE sentence to a route transfer text (device types
// 1..6). maxRoutePoints < 0 takes the program-wide MaxRoutePoints.
void CollectRTE(std::string& collected, const std::string& sentence, int32_t deviceType, int32_t maxRoutePoints = -1);
