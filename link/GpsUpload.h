// The upload of marked waypoints and routes to the GPS, without a window:
// the wake-up, the question by device, which waypoints and routes go (the
// device limits), the route upload indexes, the progress steps and the
// order on the wire. The window gives it a port and a few callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ConnectRec.h"

class LinePort;
class TWayPointClass;
class TRouteClass;
struct TRouteRec;

// The Garmin link protocol is used for a Garmin (type 3) set to it.
bool GarminProtocolInUse(const ComRec& com);
// The confirmation asked before the upload.
std::string UploadQuestionText(const ComRec& com);
// Marked routes, oldest first, get 0, 1, 2, ...; the others -1, and the
// routes an earlier upload sent are forgotten. Returns the number of marked
// routes.
int32_t AssignUploadIndexes(TRouteClass& routes);
// The GPS's route of a number: Sent when the last upload of this run sent a
// route whole under it as its route number (never over the Garmin protocol,
// whose routes go without one); Route that route when the store holds it;
// Held how many of its first points the GPS holds (what the upload sent of
// it, or what a receive since took back).
struct GpsRoute {
  bool Sent = false;
  TRouteRec* Route = nullptr;
  int32_t Held = 0;
};
GpsRoute RouteSentAs(TRouteClass& routes, const std::string& number);
// The GPS's route of that number came back as the first points of its
// stored route.
void RouteHeldAs(const std::string& number, int32_t points);
// The most routes one upload takes: uploadMaxRoute, and for a QL880 no
// more than its two-digit route numbers name (00 to 99).
int32_t UploadRouteLimit(const ComRec& com);
// Position of the bar for the count-th (1-based) of total, within 0..100.
int32_t UploadProgress(int32_t count, int32_t total);

struct UploadHooks {
  // A step for the progress window; reset starts the route part.
  std::function<void(const std::string& message, int32_t position)> ShowStep;
  std::function<void()> ResetProgress;
  // True when the port was lost; the upload stops after the current send.
  std::function<bool()> PortLost;
  // True when the user asked to stop; the upload stops after the current
  // waypoint or route.
  std::function<bool()> Cancelled;
};

struct UploadResult {
  int32_t WaypointsSent = 0;
  int32_t RoutesTaken = 0;
  int32_t RoutesSent = 0;
  int32_t Waypoints = 0;  // to send, under the device limit
  int32_t Routes = 0;
  bool Asked = false;  // the question was put
  bool Confirmed = false;
  bool Lost = false;       // stopped by a lost port or a failed write
  bool Cancelled = false;  // stopped when asked
  std::string Point;       // where it stopped ("at waypoint 3 of 4 (W3)")
  std::string Cause;       // why
  std::string Unsure;      // what the port went after ("waypoint 3", "route 2"): it may have arrived
};

// The error after a failed upload: the point reached, the cause and what
// went.
std::string GpsUploadStopText(const UploadResult& result);
// The notice after a cancelled upload: what went.
std::string GpsUploadCancelText(const UploadResult& result);

// The wake-up: Garmin product request and two ACKs, else a line with a
// single space. False, with why, when a write failed.
bool UploadWakeUp(LinePort& port, const ComRec& com, std::string* why = nullptr);
// Everything after the link test: wake-up, the checks and the question, the
// waypoints, then the routes. Sent waypoints get upper-case names (through
// the store, its modified flag left as it was). A write that fails, or a
// lost port, stops it with GpsUploadStopText; a port closed from the start
// in test mode only logs the lines, as simulated.
UploadResult RunGpsUpload(LinePort& port, const ConnectRec& gps, TWayPointClass* points, TRouteClass* routes,
                          const UploadHooks& hooks);
