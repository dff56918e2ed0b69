/*
 * Sends the points of chart lines to a device one after another and words the outcome for the
 * user. A counting pass gives the total first; the sending loop then walks the same lists, reports
 * each step before it writes, and fills the result record that the text functions read. The two
 * waits poll a caller's condition while the event loop keeps running.
 */
#include "link/OutlineUpload.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/Dynrec.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"

int32_t OutlinePointCount(TWayPointClass& points, TRouteClass& lines) {
  int32_t n = 0;
  for (TRouteRec* r = lines.Oldest; r; r = r->Newer) {
    if (!r->Points) continue;
    for (IntListNode* k = r->Points->Oldest; k; k = k->Newer)
      if (points.FindByNumber(k->Value)) ++n;
  }
  return n;
}

OutlineUploadResult UploadOutline(LinePort& port, const ConnectRec& connection, TWayPointClass& points,
                                  TRouteClass& lines, const OutlineProgress& progress, int32_t limit,
                                  const std::function<bool()>& cancelled) {
  OutlineUploadResult result;
  const int32_t all = OutlinePointCount(points, lines);
  result.Total = limit >= 0 ? std::min(all, limit) : all;
  const int32_t lineCount = lines.Count > 0 ? lines.Count : 1;
  int32_t index = 0;
  for (TRouteRec* r = lines.Oldest; r; r = r->Newer) {
    ++index;
    if (!r->Points) continue;
    bool first = true;
    for (IntListNode* k = r->Points->Oldest; k; k = k->Newer) {
      TWayPointRec* p = points.FindByNumber(k->Value);
      if (!p) continue;
      // The loop goes on past the cap so that LeftOut counts the rest: 260 points under a cap of
      // 250 end with Sent 250 and LeftOut 10.
      if (limit >= 0 && result.Sent >= limit) {
        ++result.LeftOut;
        continue;
      }
      const std::string step = "line: " + r->Name + " point: " + num::FormatInt(k->Key) + " = " + p->Data.Name;
      if (progress) progress(step, static_cast<int32_t>(static_cast<int64_t>(index) * 100 / lineCount));
      // first drops only after a write, so points that are not found do not use up the line's
      // start.
      if (!UploadWaypoint(port, connection, p, 1, !first, &result.Cause)) {
        result.Failed = true;
        result.Point = step;
        return result;
      }
      first = false;
      ++result.Sent;
      ewait::ProcessEvents();
      if (cancelled && cancelled()) {
        result.Cancelled = true;
        return result;
      }
    }
  }
  return result;
}

std::string UploadLimitText(int32_t leftOut) {
  return "Upload limit reached: " + num::FormatInt(leftOut) + " points not sent";
}

std::string UploadFailureText(const OutlineUploadResult& result) {
  // Sent + 1 is the number of the failing point, counted from 1: with 11 sent, the upload stopped
  // at point 12.
  return "Check the connection with the GPS device\rThe upload stopped at point " + num::FormatInt(result.Sent + 1) +
         " of " + num::FormatInt(result.Total) + " (" + result.Point + "): " + result.Cause + "\r" +
         num::FormatInt(result.Sent) + " points were sent" +
         (MayHaveArrived(result.Cause) ? ", and point " + num::FormatInt(result.Sent + 1) + " may have arrived too."
                                       : ".");
}

std::string UploadCancelText(const OutlineUploadResult& result) {
  return "Upload cancelled: " + num::FormatInt(result.Sent) + " of " + num::FormatInt(result.Total) + " points sent";
}

int32_t OutlineLimitOf(int32_t deviceType) { return deviceType == 1 || deviceType == 5 ? OutlineUploadLimit : -1; }

bool WaitForData(const std::function<bool()>& seen, const std::function<void(const std::string&)>& status,
                 int32_t timeoutMs, const std::function<bool()>& alive) {
  const int64_t start = clk::MonotonicMs();
  while (!seen()) {
    const int64_t left = timeoutMs - (clk::MonotonicMs() - start);
    if (left <= 0) break;
    if (status) status("wait .. " + num::FormatFixed(static_cast<double>(left) / 1000.0, 1) + " s");
    ewait::DelayMs(100);
    // Asked before seen() runs again, since seen may use objects that went with the window.
    if (alive && !alive()) return false;
  }
  return seen();
}

bool WaitForLink(LinePort& port, const std::function<bool()>& seen,
                 const std::function<void(const std::string&)>& status, int32_t timeoutMs) {
  // The carriage return and the pause count against the timeout: 60 ms spent out of 3000 leave
  // 2940.
  const int64_t start = clk::MonotonicMs();
  port.SendString("\r");
  ewait::DelayMs(50);
  const int64_t spent = clk::MonotonicMs() - start;
  return WaitForData(seen, status, static_cast<int32_t>(std::max<int64_t>(0, timeoutMs - spent)));
}
