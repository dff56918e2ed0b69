#include "link/GpsUpload.h"

#include <algorithm>

#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Garmin.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Lost(const UploadHooks& hooks) { return hooks.PortLost && hooks.PortLost(); }

void Step(const UploadHooks& hooks, const std::string& message, int32_t position) {
  if (hooks.ShowStep) hooks.ShowStep(message, position);
}

void ReportLost(UploadResult& result) {
  result.Lost = true;
  prompt::Error("Serial communication error,\rcheck the connection with the GPS");
}

// The first and last names of a route joined by " - ".
std::string RouteEnds(const TRouteRec* route, TWayPointClass* points) {
  static const TRouteClass rules(false, "", 0);
  return rules.FromToText(route, 2, points);
}

}  // namespace

bool GarminProtocolInUse(const ComRec& com) { return com.DeviceType == 3 && com.Garmin.GRMprotocol == 1; }

std::string UploadQuestionText(const ComRec& com) {
  if (GarminProtocolInUse(com))
    return "Start uploading all marked data ?\r\rMake sure your device is set to Garmin Protocol";
  return "Start uploading all marked data ?\r\rRoutes will be renumbered from 00 to nn,\rexisting routes with these "
         "names in the GPS will\rbe replaced.";
}

int32_t AssignUploadIndexes(TRouteClass& routes) {
  int32_t next = 0;
  for (TRouteRec* r = routes.Oldest; r; r = r->Newer) r->UploadIndex = r->Upload ? next++ : -1;
  return next;
}

int32_t UploadProgress(int32_t count, int32_t total) {
  if (total <= 0) return 0;
  const int64_t p = static_cast<int64_t>(count) * 100 / total;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, 100));
}

void UploadWakeUp(LinePort& port, const ComRec& com) {
  if (GarminProtocolInUse(com)) {
    GarminProductRequest(port);
    GarminAck(port, 12);
    GarminAck(port, 13);
  } else {
    SendLinePaced(port, " ");
  }
}

UploadResult RunGpsUpload(LinePort& port, const ConnectRec& gps, TWayPointClass* points, TRouteClass* routes,
                          const UploadHooks& hooks) {
  UploadResult result;
  const ComRec& com = gps.Com;
  const bool garmin = GarminProtocolInUse(com);
  UploadWakeUp(port, com);
  if (Lost(hooks)) {
    ReportLost(result);
    return result;
  }

  int32_t markedWaypoints = 0;
  if (points) {
    markedWaypoints = points->UploadCount();
    if (markedWaypoints == 0) {
      prompt::Info("no Waypoints marked for upload");
      return result;
    }
  }
  result.Asked = true;
  if (!prompt::AskYesNo(UploadQuestionText(com))) return result;
  result.Confirmed = true;

  if (TestMode) WriteSendLog("sending WAYPOINTS");
  if (points) {
    const bool wasModified = points->Modified;
    for (TWayPointRec* w = points->Oldest; w && result.WaypointsSent < com.uploadMaxWP; w = w->Newer) {
      if (!w->Upload) continue;
      points->Rename(w, Upper(w->Data.Name));
      Step(hooks, "waypoint: " + w->Data.Name, UploadProgress(result.WaypointsSent + 1, markedWaypoints));
      if (garmin) GarminUploadWaypoint(port, com.Garmin, w);
      else UploadWaypoint(port, gps, w, 0, false);
      ewait::ProcessEvents();
      ++result.WaypointsSent;
      if (Lost(hooks)) {
        points->Modified = wasModified;
        ReportLost(result);
        return result;
      }
    }
    points->Modified = wasModified;
  }
  if (garmin && result.WaypointsSent > 0) GarminTransferComplete(port, 1);

  if (!routes) return result;
  const int32_t markedRoutes = AssignUploadIndexes(*routes);
  if (markedRoutes == 0) return result;
  if (TestMode) WriteSendLog("sending ROUTES");
  if (hooks.ResetProgress) hooks.ResetProgress();
  for (TRouteRec* r = routes->Oldest; r && result.RoutesTaken < com.uploadMaxRoute; r = r->Newer) {
    if (!r->Upload) continue;
    Step(hooks, "route: " + RouteEnds(r, points), UploadProgress(result.RoutesTaken + 1, markedRoutes));
    if (!AllPointsUploadMarked(r, points)) {
      prompt::Ask(prompt::Kind::Information, "can not upload route since not all its WAYPOINTS are marked for upload",
                  prompt::Yes, "Information");
    } else {
      if (garmin) GarminUploadRoute(port, com.Garmin, r, points);
      else UploadRoute(port, com.DeviceType, r, points);
      ++result.RoutesSent;
    }
    ++result.RoutesTaken;
    ewait::ProcessEvents();
    if (Lost(hooks)) {
      ReportLost(result);
      return result;
    }
  }
  if (garmin && result.RoutesTaken > 0) GarminTransferComplete(port, 2);
  return result;
}
