// The records of the three serial links (GPS, AIS, NAVTEX), their single
// instances, the device type texts and the two diagnostic logs of test mode.
#pragma once

#include <cstdint>
#include <string>

// Garmin link data (only the GPS record uses it).
struct GarminRec {
  int32_t ProductId = -1;
  std::string SoftwareVersion;
  std::string Protocols;
  std::string Description;
  int32_t WaypointFormat = 2;  // 1 D100, 2 D108
  int32_t GRMprotocol = 0;
  std::string RouteText;
  std::string RouteStart;
  std::string RouteEnd;
  int32_t RouteComplete = 0;
};

// Settings of one link.
struct ComRec {
  int32_t DeviceType = 0;  // 1 QL880, 2 Furuno, 3 Garmin, 4 Magellan, 5 NMEA 0183, 6 AIS, 10 NAVTEX
  int32_t uploadMaxWP = 0;
  int32_t uploadMaxRoute = 0;
  int32_t MaxWPperRoute = 0;
  int32_t AutoUpdate = 0;
  int32_t alarm = 0;
  double range = 0;
  int32_t hide = 0;
  double TrackDist = 0;
  int32_t AutoCycle = 0;
  int32_t AutoActive = 0;
  int32_t port = 0;    // 0..15 = COM1..COM16
  int32_t baud = 0;    // index into BaudRates
  int32_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int32_t databits = 8;
  int32_t stopbits = 0;  // 0 one, 1 one and a half, 2 two
  GarminRec Garmin;
  int32_t qBWC = 0, qGGA = 0, qGLL = 0, qRMB = 0, qRMC = 0, qRTE = 0, qVTG = 0, qWPL = 0, qXTE = 0, qZDA = 0, qZTG = 0;
};

// Status reported by a device.
struct StatusRec {
  int32_t Manufacturer = 0;  // 0 generic, 5 the AIS engine
  std::string StatusText = "?";
  int32_t SignalLevel = -1;
  int32_t Threshold = -1;
  int32_t Interval = -1;
  char Channel = '?';
  std::string ChAtime1, ChAtime2, ChBtime1, ChBtime2;
};

struct ConnectRec {
  ComRec Com;
  uint8_t CableOk = 0;
  StatusRec Status;
  uint8_t DataSeen = 0;
};

extern ConnectRec GpsConnection;
extern ConnectRec AisConnection;
extern ConnectRec NavtexConnection;

// The start-up values of the three links, before the settings are read.
ConnectRec StartGpsConnection();
ConnectRec StartAisConnection();
ConnectRec StartNavtexConnection();
// Puts the start-up values into the three globals.
void ResetConnections();

// Baud rates by index 0..9.
extern const int32_t BaudRates[10];
// The baud rate of an index; 0 outside the table.
int32_t BaudRateOf(int32_t index);
// "COM1".."COM16" for 0..15; "" outside.
std::string PortNameOf(int32_t index);

// "Gps : Garmin" and so on; "" for types without a text.
std::string DeviceTypeText(int32_t deviceType);

// Test-mode logs "receiveGPS.log" and "sendGPS.log" in the program folder
// (ReceiveLogFile, SendLogFile of Datalib.h). A log that cannot be opened
// stays closed and writes to it are skipped. A write error closes the log;
// its message is kept for TakeLogError.
void OpenReceiveLog();
// One received line as the receiving loops log it.
std::string ReceiveLogLine(int32_t index, int32_t count, const std::string& idText, const std::string& sentence,
                           const std::string& checksumText);
bool WriteReceiveLog(const std::string& line);
void CloseReceiveLog();
void OpenSendLog();
bool WriteSendLog(const std::string& line);
void CloseSendLog();
// The message of the last log write error, once; "" when none.
std::string TakeLogError();
