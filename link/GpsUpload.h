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

// The Garmin link protocol is used for a Garmin (type 3) set to it.
bool GarminProtocolInUse(const ComRec& com);
// The confirmation asked before the upload.
std::string UploadQuestionText(const ComRec& com);
// Marked routes, oldest first, get 0, 1, 2, ...; the others -1. Returns the
// number of marked routes.
int32_t AssignUploadIndexes(TRouteClass& routes);
// Position of the bar for the count-th (1-based) of total, within 0..100.
int32_t UploadProgress(int32_t count, int32_t total);

struct UploadHooks {
  // A step for the progress window; reset starts the route part.
  std::function<void(const std::string& message, int32_t position)> ShowStep;
  std::function<void()> ResetProgress;
  // True when the port was lost; the upload stops after the current send.
  std::function<bool()> PortLost;
};

struct UploadResult {
  int32_t WaypointsSent = 0;
  int32_t RoutesTaken = 0;
  int32_t RoutesSent = 0;
  bool Asked = false;  // the question was put
  bool Confirmed = false;
  bool Lost = false;  // stopped by a lost port
};

// The wake-up: Garmin product request and two ACKs, else a line with a
// single space.
void UploadWakeUp(LinePort& port, const ComRec& com);
// Everything after the link test: wake-up, the checks and the question, the
// waypoints, then the routes. Sent waypoints get upper-case names (through
// the store, its modified flag left as it was).
UploadResult RunGpsUpload(LinePort& port, const ConnectRec& gps, TWayPointClass* points, TRouteClass* routes,
                          const UploadHooks& hooks);
