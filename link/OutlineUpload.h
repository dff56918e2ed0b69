// The upload of chart outlines to a plotter: every line's points as chart
// point sentences, the first point of a line starting it, under the device's
// cap of sentences; and the link wait that the chart windows use before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ConnectRec.h"

class LinePort;
class TWayPointClass;
class TRouteClass;

// Sentences a plotter takes in one outline.
constexpr int32_t OutlineUploadLimit = 250;

struct OutlineUploadResult {
  int32_t Sent = 0;
  int32_t LeftOut = 0;  // points not sent because of the cap
  int32_t Total = 0;    // points to send under the cap
  bool Failed = false;  // a sentence could not be written: the upload stopped
  bool Cancelled = false;  // stopped when asked, after the point being sent
  std::string Point;       // the point it stopped at ("line: 01 point: 2 = A00007")
  std::string Cause;       // why
};

// text ("line: 01 point: 2 = A00007") and the percentage of the lines done.
using OutlineProgress = std::function<void(const std::string& text, int32_t percent)>;

// Total points of the lines that are found in points (a point shared by two
// lines counts for each).
int32_t OutlinePointCount(TWayPointClass& points, TRouteClass& lines);
// Lines oldest first, points in list order; a point not in points is
// skipped. limit < 0: no cap. The event loop runs after every point; when
// cancelled() is then true the upload stops there.
OutlineUploadResult UploadOutline(LinePort& port, const ConnectRec& connection, TWayPointClass& points,
                                  TRouteClass& lines, const OutlineProgress& progress,
                                  int32_t limit = OutlineUploadLimit, const std::function<bool()>& cancelled = {});
// The notice after an upload that left points out.
std::string UploadLimitText(int32_t leftOut);
// The error after a failed upload: "Check the connection with the GPS
// device", the point reached, the cause and the points sent (the point
// reached too when its line was written before the port went).
std::string UploadFailureText(const OutlineUploadResult& result);
// The notice after a cancelled upload: how many points went.
std::string UploadCancelText(const OutlineUploadResult& result);

// The cap for a device type: QL880 and NMEA 0183 take OutlineUploadLimit,
// others have none (-1).
int32_t OutlineLimitOf(int32_t deviceType);

// Keeps the event loop running in steps of 100 ms until seen() or timeoutMs
// have passed, calling status with "wait .. 2.9 s" before each step. A
// caller whose window may go during the wait passes alive: false after a
// step ends the wait at once with false. True when seen() came true.
bool WaitForData(const std::function<bool()>& seen, const std::function<void(const std::string&)>& status,
                 int32_t timeoutMs, const std::function<bool()>& alive = {});
// Sends a carriage return, waits 50 ms, then WaitForData.
bool WaitForLink(LinePort& port, const std::function<bool()>& seen,
                 const std::function<void(const std::string&)>& status, int32_t timeoutMs = 3000);
