/*
 * Builds the start-up records of the three serial links, translates their index fields into texts
 * and rates, and keeps the two test-mode logs. Log lines go through PutLine, which works on the
 * global ReceiveLogFile or SendLogFile and skips a log that is not open, so a log has to be opened
 * before its lines count. A failed write closes the log and leaves a message in g_logError until
 * TakeLogError fetches it. The device line in both log headers comes from the current
 * GpsConnection.
 */
#include "ConnectRec.h"

#include <cstdio>

#include "Clock.h"
#include "Datalib.h"
#include "DateTime.h"
#include "EventWait.h"
#include "NumText.h"
#include "Paths.h"
#include "TextFile.h"

// Port 0 and baud index 4 mean COM1 at 4800 baud. Fields not set here keep the defaults of their
// structs.
ConnectRec StartGpsConnection() {
  ConnectRec c;
  ComRec& m = c.Com;
  m.DeviceType = 1;
  m.uploadMaxWP = 500;
  m.uploadMaxRoute = 20;
  m.MaxWPperRoute = 20;
  m.AutoUpdate = 1;
  m.alarm = 1;
  m.range = 2.5;
  m.TrackDist = 0.25;
  m.AutoCycle = 180;
  m.AutoActive = 30;
  m.port = 0;
  m.baud = 4;
  m.parity = 0;
  m.databits = 8;
  m.stopbits = 2;
  m.Garmin.GRMprotocol = 0;
  m.Garmin.ProductId = -1;
  m.Garmin.WaypointFormat = 2;
  return c;
}

namespace {
// Shared by AIS and NAVTEX, which differ in type, port and channel only: ports 1 and 2 are COM2
// and COM3, and baud index 7 is 38400 for both. The upload limits stay 0.
ConnectRec StartReceiver(int32_t type, int32_t port, char channel) {
  ConnectRec c;
  ComRec& m = c.Com;
  m.DeviceType = type;
  m.alarm = 1;
  m.range = 2.5;
  m.AutoActive = 1;
  m.port = port;
  m.baud = 7;
  m.databits = 8;
  m.stopbits = 2;
  m.Garmin.ProductId = 0;
  m.Garmin.WaypointFormat = 0;
  c.Status.Channel = channel;
  return c;
}
}  // namespace

ConnectRec StartAisConnection() { return StartReceiver(6, 1, '?'); }
ConnectRec StartNavtexConnection() { return StartReceiver(10, 2, 'A'); }

// The start functions use only literals and struct defaults, so these globals do not depend on the
// initialisation order of other units.
ConnectRec GpsConnection = StartGpsConnection();
ConnectRec AisConnection = StartAisConnection();
ConnectRec NavtexConnection = StartNavtexConnection();

void ResetConnections() {
  GpsConnection = StartGpsConnection();
  AisConnection = StartAisConnection();
  NavtexConnection = StartNavtexConnection();
}

const int32_t BaudRates[10] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

int32_t BaudRateOf(int32_t index) { return index >= 0 && index < 10 ? BaudRates[index] : 0; }

std::string PortNameOf(int32_t index) {
  return index >= 0 && index < 16 ? "COM" + num::FormatInt(index + 1) : std::string();
}

// Types count from 1, so 3 reads texts[2], "Gps : Garmin". NAVTEX, type 10, has no text and gives
// "".
std::string DeviceTypeText(int32_t deviceType) {
  static const char* const texts[] = {"Gps : Brightmar QL880", "Gps : Furuno",    "Gps : Garmin",
                                      "Gps : Magellan",        "Gps : NMEA 0183", "AIS : Generic"};
  return deviceType >= 1 && deviceType <= 6 ? texts[deviceType - 1] : "";
}

// ---------------------------------------------------------------------------
// Logs

namespace {

std::string g_logError;
const std::string kDashes(63, '-');

// Pads to the width of kDashes; a longer text is kept whole, not cut.
std::string Pad63(std::string s) {
  if (s.size() < 63) s.append(63 - s.size(), ' ');
  return s;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

// The program-wide short date "dd-mm-yyyy" and long time "h:mm:ss".
void NowTexts(std::string& date, std::string& time) {
  int y, mo, d, h, mi, s, ms;
  dt::DecodeDateTime(clk::NowLocal(), y, mo, d, h, mi, s, ms);
  date = Two(d) + "-" + Two(mo) + "-" + num::FormatInt(y);
  time = num::FormatInt(h) + ":" + Two(mi) + ":" + Two(s);
}

// Clears the handle and the flag together, so a second call does nothing. Name is kept, and
// PutLine still needs it for its message after closing.
void CloseFile(MyFileRec& f) {
  if (f.File) std::fclose(f.File);
  f.File = nullptr;
  f.Open = false;
}

// Writes one line with CR LF; a failure closes the log and keeps the message.
bool PutLine(MyFileRec& f, const std::string& line) {
  if (!f.Open || !f.File) return false;
  std::string out = line + "\r\n";
  // Flushing after each line hands it to the system at once and also brings out write errors that
  // buffering would hide until later.
  if (std::fwrite(out.data(), 1, out.size(), f.File) != out.size() || std::fflush(f.File) != 0) {
    CloseFile(f);
    g_logError = "Write error in " + f.Name + ", logging stopped.";
    return false;
  }
  return true;
}

// Opens for appending, or creates; true when the file existed.
bool OpenAppend(MyFileRec& f, const std::string& name, bool& existed) {
  f.Name = paths::ProgramDir() + name;
  // Must be asked before fopen, because mode "ab" creates a missing file and the answer would then
  // be true for a new log too.
  existed = tf::FileExists(f.Name);
  f.File = std::fopen(f.Name.c_str(), "ab");
  f.Open = f.File != nullptr;
  return f.Open;
}

std::string SendDeviceText() {
  std::string t = DeviceTypeText(GpsConnection.Com.DeviceType);
  if (GpsConnection.Com.DeviceType == 3 && GpsConnection.Com.Garmin.GRMprotocol == 1)
    t += " upload with GARMIN PROTOCOL";
  return t;
}

// kind is 0 for a new file, 1 for an existing file just opened, 2 for a log that was still open.
// Only 0 writes the title line, and only 2 says "continue" instead of "start".
void SendHeader(int kind) {
  std::string date, time;
  NowTexts(date, time);
  PutLine(SendLogFile, kDashes);
  if (kind == 0) PutLine(SendLogFile, "ZORVANT logfile with sended serial data");
  PutLine(SendLogFile, (kind == 2 ? "continue sending data: " : "start sending data: ") + date + " at " + time);
  PutLine(SendLogFile, SendDeviceText());
  PutLine(SendLogFile, kDashes);
}

}  // namespace

void OpenReceiveLog() {
  // An open log is left as it is, with no second header.
  if (ReceiveLogFile.Open) return;
  bool existed = false;
  if (!OpenAppend(ReceiveLogFile, ReceiveLogName, existed)) return;
  std::string date, time;
  NowTexts(date, time);
  const std::string device = DeviceTypeText(GpsConnection.Com.DeviceType);
  const std::string start = "GPS LOG    start receiving data from GPS at: " + date + ", " + time;
  PutLine(ReceiveLogFile, kDashes);
  // The title and the column legend go only into a new file; an existing one gets a shorter header
  // for the new session.
  if (!existed) {
    PutLine(ReceiveLogFile, Pad63("ZORVANT logfile with received NMEA serial data"));
    PutLine(ReceiveLogFile, device);
    PutLine(ReceiveLogFile, start);
    PutLine(ReceiveLogFile, kDashes);
    PutLine(ReceiveLogFile, Pad63("line     = linenumber of memobuffer"));
    PutLine(ReceiveLogFile, Pad63("maxlines = lines in memobuffer"));
    PutLine(ReceiveLogFile, Pad63("command  = NMEA command name, ERR=error, NNN=unknown"));
    PutLine(ReceiveLogFile, Pad63("sentence = received NMEA sentence"));
  } else {
    PutLine(ReceiveLogFile, device);
    PutLine(ReceiveLogFile, start);
  }
  PutLine(ReceiveLogFile, kDashes);
  PutLine(ReceiveLogFile, Pad63("line maxlines command sentence"));
  PutLine(ReceiveLogFile, kDashes);
  ewait::DelayMs(100);
}

std::string ReceiveLogLine(int32_t index, int32_t count, const std::string& idText, const std::string& sentence,
                           const std::string& checksumText) {
  // A lone carriage return separates the sentence from the checksum text. No line end is added
  // here, since PutLine appends CR LF when the line is written.
  return num::FormatInt(index) + " " + num::FormatInt(count) + " " + idText + " " + sentence + "\r" + checksumText;
}

bool WriteReceiveLog(const std::string& line) { return PutLine(ReceiveLogFile, line); }

void CloseReceiveLog() {
  // If this last line fails, PutLine has already closed the file, and the CloseFile below finds a
  // null handle.
  if (ReceiveLogFile.Open) PutLine(ReceiveLogFile, "connection closed");
  CloseFile(ReceiveLogFile);
}

void OpenSendLog() {
  if (!SendLogFile.Open) {
    bool existed = false;
    if (!OpenAppend(SendLogFile, SendLogName, existed)) return;
    SendHeader(existed ? 1 : 0);
  } else if (tf::FileExists(SendLogFile.Name)) {
    SendHeader(2);
  }
}

bool WriteSendLog(const std::string& line) { return PutLine(SendLogFile, line); }

void CloseSendLog() {
  if (SendLogFile.Open) PutLine(SendLogFile, "connection closed");
  CloseFile(SendLogFile);
}

std::string TakeLogError() {
  std::string e;
  // The swap empties g_logError, so a message is handed out once. An error not fetched in time is
  // replaced by the next one.
  e.swap(g_logError);
  return e;
}
