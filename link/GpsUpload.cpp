/*
 * Runs the upload of the marked waypoints and routes to a GPS, as Garmin packets or as NMEA
 * sentences depending on the device settings. RunGpsUpload wakes the device, asks the user, sends
 * the waypoints and then the routes, and returns an UploadResult that tells how far it came. After
 * each item it looks for a failed send, a lost port and a cancel request, the last two through
 * optional hooks. The routes sent as sentences are remembered under their GPS number in
 * SentRoutes, where RouteSentAs and RouteHeldAs find them later; AssignUploadIndexes empties that
 * record for a new run.
 */
#include "link/GpsUpload.h"

#include <algorithm>
#include <map>

#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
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

// A hook that is not set counts as "no", here and in CancelAsked.
bool Lost(const UploadHooks& hooks) { return hooks.PortLost && hooks.PortLost(); }
bool CancelAsked(const UploadHooks& hooks) { return hooks.Cancelled && hooks.Cancelled(); }

void Step(const UploadHooks& hooks, const std::string& message, int32_t position) {
  if (hooks.ShowStep) hooks.ShowStep(message, position);
}

std::string Counted(int32_t n, const char* one, const char* many) {
  return num::FormatInt(n) + " " + (n == 1 ? one : many);
}

// The first and last names of a route joined by " - ".
std::string RouteEnds(const TRouteRec* route, TWayPointClass* points) {
  static const TRouteClass rules(false, "", 0);
  return rules.FromToText(route, 2, points);
}

// The routes the last upload sent, by the route number the GPS holds them
// under: the store's id of each (never given twice in a run) and how many of
// its first points the GPS holds.
struct SentRoute {
  uint64_t Id = 0;
  int32_t Held = 0;
};
// Keyed by UploadIndex, and kept for the life of the program so that it can be asked after the
// upload has ended.
std::map<int32_t, SentRoute>& SentRoutes() {
  static std::map<int32_t, SentRoute> sent;
  return sent;
}

SentRoute* SentAs(const std::string& number) {
  // Nine digits at most, so that stoi cannot overflow an int. Leading zeros do not matter: "00"
  // finds route 0.
  if (!rules::AllDigits(number) || number.size() > 9) return nullptr;
  const auto it = SentRoutes().find(std::stoi(number));
  return it == SentRoutes().end() ? nullptr : &it->second;
}

}  // namespace

// The protocol setting counts for device type 3 alone; other types get sentences whatever it says.
bool GarminProtocolInUse(const ComRec& com) { return com.DeviceType == 3 && com.Garmin.GRMprotocol == 1; }

std::string UploadQuestionText(const ComRec& com) {
  if (GarminProtocolInUse(com))
    return "Start uploading all marked data ?\r\rMake sure your device is set to Garmin Protocol";
  return "Start uploading all marked data ?\r\rRoutes will be renumbered from 00 to nn,\rexisting routes with these "
         "names in the GPS will\rbe replaced.";
}

int32_t UploadRouteLimit(const ComRec& com) {
  // Its route sentences are of fixed width: a number of three digits makes
  // one that no reader of that width takes.
  constexpr int32_t kQl880Routes = 100;
  // With a maximum of 250 a type 1 device gets 100 routes, numbered 0 to 99.
  return com.DeviceType == 1 ? std::min(com.uploadMaxRoute, kQl880Routes) : com.uploadMaxRoute;
}

int32_t AssignUploadIndexes(TRouteClass& routes) {
  // The numbers are about to be given out anew, so the old links from number to route no longer
  // hold.
  SentRoutes().clear();
  int32_t next = 0;
  // Marked routes are numbered from the oldest without gaps: marked, unmarked, marked gives 0, -1,
  // 1. The count returned is thus also the next free number.
  for (TRouteRec* r = routes.Oldest; r; r = r->Newer) r->UploadIndex = r->Upload ? next++ : -1;
  return next;
}

GpsRoute RouteSentAs(TRouteClass& routes, const std::string& number) {
  const SentRoute* sent = SentAs(number);
  if (!sent) return {};
  // The route is looked up by id at the time of the call; no pointer is stored that could outlive
  // it.
  return {true, routes.FindById(sent->Id), sent->Held};
}

void RouteHeldAs(const std::string& number, int32_t points) {
  if (SentRoute* sent = SentAs(number)) sent->Held = points;
}

int32_t UploadProgress(int32_t count, int32_t total) {
  if (total <= 0) return 0;
  // Multiplied in 64 bits, so a large count cannot overflow. 3 of 7 gives 42, and a count above
  // the total is held at 100.
  const int64_t p = static_cast<int64_t>(count) * 100 / total;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, 100));
}

std::string GpsUploadStopText(const UploadResult& result) {
  // Point has to continue this sentence, as in "at waypoint 3 of 10 (BUOY)".
  return "Serial communication error,\rcheck the connection with the GPS\rThe upload stopped " + result.Point + ": " +
         result.Cause + "\r" + Counted(result.WaypointsSent, "waypoint", "waypoints") + " and " +
         Counted(result.RoutesSent, "route", "routes") + " were sent" +
         (result.Unsure.empty() ? "." : ", and " + result.Unsure + " may have arrived too.");
}

std::string GpsUploadCancelText(const UploadResult& result) {
  return "Upload cancelled: " + num::FormatInt(result.WaypointsSent) + " of " + num::FormatInt(result.Waypoints) +
         " waypoints and " + num::FormatInt(result.RoutesSent) + " of " + num::FormatInt(result.Routes) +
         " routes sent";
}

bool UploadWakeUp(LinePort& port, const ComRec& com, std::string* why) {
  if (!GarminProtocolInUse(com)) return SendLinePaced(port, " ", why);
  // All three, so that a simulated one logs them all; why tells the first
  // that failed.
  bool sent = GarminProductRequest(port, why);
  // The call stands before && so that it is made even after a failed request; the other way round
  // it would be skipped.
  sent = GarminAck(port, 12, sent ? why : nullptr) && sent;
  return GarminAck(port, 13, sent ? why : nullptr) && sent;
}

UploadResult RunGpsUpload(LinePort& port, const ConnectRec& gps, TWayPointClass* points, TRouteClass* routes,
                          const UploadHooks& hooks) {
  UploadResult result;
  const ComRec& com = gps.Com;
  const bool garmin = GarminProtocolInUse(com);
  // In test mode with a closed port every send returns false. This flag keeps those failures from
  // stopping the run and lets the counters advance.
  const bool simulated = TestMode != 0 && !port.Active();
  // True, the error shown, when the send just made failed (why set) or the
  // port was lost since; where names the point.
  const auto stopped = [&](bool sent, const std::string& why, const std::string& at, const std::string& after,
                           const std::string& item = std::string()) {
    if (simulated) return false;
    // A failed send with a blank why is an item that was refused, not a broken connection, so the
    // upload goes on unless the port is lost.
    if (!sent && !why.empty()) {
      result.Point = at;
      result.Cause = why;
      // The item may have reached the GPS although its send failed, so the message names it apart
      // from the counted ones.
      if (MayHaveArrived(why)) result.Unsure = item;
    } else if (Lost(hooks)) {
      result.Point = after;
      result.Cause = port.LastError().empty() ? "the port was lost" : port.LastError();
    } else {
      return false;
    }
    result.Lost = true;
    prompt::Error(GpsUploadStopText(result));
    return true;
  };
  std::string why;
  // Done before the question, so a dead connection shows before the user is asked to confirm.
  bool sent = UploadWakeUp(port, com, &why);
  if (stopped(sent, why, "at the wake-up", "after the wake-up")) return result;

  int32_t markedWaypoints = 0;
  if (points) {
    markedWaypoints = points->UploadCount();
    // Ends the run before the question and with Asked still false, even when routes are marked. A
    // null store skips this test and goes on to the routes.
    if (markedWaypoints == 0) {
      prompt::Info("no Waypoints marked for upload");
      return result;
    }
  }
  result.Asked = true;
  // The GPS's waypoints and routes of these names are replaced.
  if (!prompt::AskYesNoDestructive(UploadQuestionText(com))) return result;
  result.Confirmed = true;
  // The number to be tried, not the number marked: 60 marked with a limit of 50 gives 50.
  result.Waypoints = std::min(markedWaypoints, com.uploadMaxWP);
  if (routes) {
    int32_t marked = 0;
    for (const TRouteRec* r = routes->Oldest; r; r = r->Newer) marked += r->Upload ? 1 : 0;
    result.Routes = std::min(marked, UploadRouteLimit(com));
  }

  // One name per point on the wire, for its WPL and every RTE that names it.
  const GpsNames names =
      garmin ? GpsNames::ForGarmin(points, com.Garmin.WaypointFormat) : GpsNames::ForSentences(points, com.DeviceType);
  if (TestMode) WriteSendLog("sending WAYPOINTS");
  if (points) {
    // The names are put in capitals for the upload. The flag is set back at each way out of the
    // loop, so that uploading alone does not make the store count as changed.
    const bool wasModified = points->Modified;
    for (TWayPointRec* w = points->Oldest; w && result.WaypointsSent < com.uploadMaxWP; w = w->Newer) {
      if (!w->Upload) continue;
      points->Rename(w, Upper(w->Data.Name));
      const int32_t n = result.WaypointsSent + 1;
      const std::string which =
          "waypoint " + num::FormatInt(n) + " of " + num::FormatInt(result.Waypoints) + " (" + w->Data.Name + ")";
      Step(hooks, "waypoint: " + w->Data.Name, UploadProgress(n, markedWaypoints));
      why.clear();
      sent = garmin ? GarminUploadWaypoint(port, com.Garmin, w, &why, &names)
                    : UploadWaypoint(port, gps, w, 0, false, &why, &names);
      // Lets waiting events run before the two checks below, so that a cancel or a lost port is
      // noticed after this waypoint.
      ewait::ProcessEvents();
      // A refused waypoint counts too, which moves the numbering and the limit on.
      if (sent || why.empty() || simulated) ++result.WaypointsSent;
      if (stopped(sent, why, "at " + which, "after " + which, "waypoint " + num::FormatInt(n))) {
        points->Modified = wasModified;
        return result;
      }
      if (CancelAsked(hooks)) {
        points->Modified = wasModified;
        result.Cancelled = true;
        // Leaves the loop but not the function: a Garmin device must still get the end packet for
        // the waypoints it took. The routes are skipped further down.
        break;
      }
    }
    points->Modified = wasModified;
  }
  if (garmin && result.WaypointsSent > 0) {
    why.clear();
    sent = GarminTransferComplete(port, 1, &why);
    if (stopped(sent, why, "at the end of the waypoints", "after the waypoints")) return result;
  }
  if (result.Cancelled) {
    prompt::Info(GpsUploadCancelText(result));
    return result;
  }

  if (!routes) return result;
  // Reached after the waypoints are done, so a run that ends earlier leaves the record of the
  // previous upload as it was.
  const int32_t markedRoutes = AssignUploadIndexes(*routes);
  if (markedRoutes == 0) return result;
  if (TestMode) WriteSendLog("sending ROUTES");
  if (hooks.ResetProgress) hooks.ResetProgress();
  // The limit counts routes taken up, including those turned down below; RoutesSent leaves the
  // latter out.
  for (TRouteRec* r = routes->Oldest; r && result.RoutesTaken < UploadRouteLimit(com); r = r->Newer) {
    if (!r->Upload) continue;
    const std::string ends = RouteEnds(r, points);
    const std::string which =
        "route " + num::FormatInt(result.RoutesTaken + 1) + " of " + num::FormatInt(result.Routes) + " (" + ends + ")";
    Step(hooks, "route: " + ends, UploadProgress(result.RoutesTaken + 1, markedRoutes));
    // Stands for a route that is turned down without a send, so that stopped then reacts to a lost
    // port alone.
    sent = true;
    why.clear();
    // A route is sent if its waypoints are all marked; otherwise it would name points this upload
    // did not deliver.
    if (!AllPointsUploadMarked(r, points)) {
      prompt::Ask(prompt::Kind::Information, "can not upload route since not all its WAYPOINTS are marked for upload",
                  prompt::Yes, "Information");
    } else {
      sent = garmin ? GarminUploadRoute(port, com.Garmin, r, points, &why, &names)
                    : UploadRoute(port, com.DeviceType, r, points, &why, &names);
      // Every sentence written: the GPS's route of that number is this one.
      if (sent && !garmin && com.DeviceType >= 1 && com.DeviceType <= 5)
        SentRoutes()[r->UploadIndex] = {r->Id, RoutePointsSent(com.DeviceType, r->Points ? r->Points->Count : 0)};
      if (sent || why.empty() || simulated) ++result.RoutesSent;
    }
    // Raised before the check, so that the number given to stopped agrees with the one in which.
    ++result.RoutesTaken;
    ewait::ProcessEvents();
    if (stopped(sent, why, "at " + which, "after " + which, "route " + num::FormatInt(result.RoutesTaken)))
      return result;
    if (CancelAsked(hooks)) {
      result.Cancelled = true;
      break;
    }
  }
  // Sent after a cancel as well, to close the transfer on the device.
  if (garmin && result.RoutesTaken > 0) {
    why.clear();
    sent = GarminTransferComplete(port, 2, &why);
    if (stopped(sent, why, "at the end of the routes", "after the routes")) return result;
  }
  // A lost connection has returned by now with its own message, so the user sees one of the two.
  if (result.Cancelled) prompt::Info(GpsUploadCancelText(result));
  return result;
}
