/*
 * Computes figures and texts from a recorded track, thins the track out, and checks the distance
 * entry. SummarizeTrack walks the linked points once from latest to earliest, filling rows, chart
 * points and totals together. The removal functions walk the other way and change the store
 * itself, so a summary made earlier no longer matches and has to be computed again.
 */
#include "records/TrackSummary.h"

#include <cctype>
#include <cmath>

#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_track.h"

std::string WebMapHost = "https://www.google.com";

namespace {

struct TimeUnit {
  uint64_t below;  // span limit, seconds
  double seconds;
  const char* title;
};
// Limits must ascend because the first one above the span wins: 3599 s gives minutes, 3600 s hours
// and 172800 s days.
const TimeUnit kUnits[] = {
    {3600, 60, "minutes from start of recorded TRACK"},
    {172800, 3600, "hours from start of recorded TRACK"},
    {UINT64_MAX, 86400, "days from start of recorded TRACK"},
};

const TimeUnit& UnitFor(uint64_t span) {
  for (const TimeUnit& u : kUnits)
    if (span < u.below) return u;
  // Reached only by a span of exactly UINT64_MAX, which is not below the last limit.
  return kUnits[2];
}

TrackRow RowOf(const TTrackPointRec& p) {
  TrackRow r;
  r.Index = num::FormatInt(p.Id);
  r.Lat = LatDisplayText(p.Pos.Lat) + " " + std::string(1, p.Pos.NS);
  r.Lon = LonDisplayText(p.Pos.Lon) + " " + std::string(1, p.Pos.EW);
  r.Utc = IsValidTimeText(p.TimeText) ? ColonTime(p.TimeText) : "no signal";
  r.Date = IsValidDateText(p.DateText) ? DashDate(p.DateText) : "no signal";
  r.Sog = num::FormatFixed(p.Sog, 1);
  r.Cog = num::FormatFixed(p.Cog, 0);
  return r;
}

bool Idle(const TTrackPointRec& p) { return std::fabs(p.Sog) < 0.0001; }

// The store deletes by index; a point is deleted only when its index names
// it, so a repeated index never takes another point with it.
bool DeletePoint(TTrackPointClass& track, const TTrackPointRec* p) {
  if (track.FindById(p->Id) != p) return false;
  track.Delete(p->Id);
  return true;
}

const char kDistanceDefault[] = "0.25";

}  // namespace

double TrackUnitSeconds(uint64_t span) { return UnitFor(span).seconds; }

TrackSummaryRec SummarizeTrack(const TTrackPointClass& track) {
  TrackSummaryRec s;
  uint64_t span = 0;
  if (track.First && track.Last) {
    double d = 0, c = 0;
    TrackLegBetween(*track.First, *track.Last, d, c, span);
  }
  // The unit is needed before the walk, since every chart point is divided by it.
  const TimeUnit& unit = UnitFor(span);
  s.UnitSeconds = unit.seconds;
  s.AxisTitle = unit.title;

  // Each point is paired with its Later neighbour, so the latest point adds a row but no leg.
  for (const TTrackPointRec* p = track.Last; p; p = p->Earlier) {
    const bool latest = p == track.Last;
    if (!latest) {
      double d = 0, course = 0;
      uint64_t secs = 0;
      TrackLegBetween(*p, *p->Later, d, course, secs);
      // Two points with the same time would divide by zero, so their leg counts as speed 0.
      const double speed = secs == 0 ? 0 : d * 3600 / static_cast<double>(secs);
      if (speed > s.MaxSpeed) s.MaxSpeed = speed;
      s.Distance += d;
      s.Seconds += secs;
      // Seconds already includes this leg, so this is the time of the leg's earlier point. For
      // points at 0, 60 and 180 s the walk gives 180 - 120 = 60, then 180 - 180 = 0. Converting
      // before subtracting avoids unsigned wraparound.
      const double since = static_cast<double>(span) - static_cast<double>(s.Seconds);
      s.Speed.push_back({since / unit.seconds, speed});
      s.Course.push_back({since / unit.seconds, course});
    }
    s.Rows.push_back(RowOf(*p));
  }

  // Without distance, Totals and Summary stay empty; with distance but no elapsed time, only the
  // speeds are left out.
  if (s.Distance != 0) {
    const std::string distance = num::FormatFixed(s.Distance, 2);
    const std::string duration = DurationText(static_cast<int64_t>(s.Seconds));
    s.Totals = {"", "  TOTAL distance  : " + distance + " n.m.", "  TOTAL time      : " + duration};
    s.Summary = " " + distance + " nm" + " in " + duration;
    if (s.Seconds != 0) {
      const std::string average = num::FormatFixed(s.Distance * 3600 / static_cast<double>(s.Seconds), 2);
      const std::string maximum = num::FormatFixed(s.MaxSpeed, 2);
      s.Totals.push_back("  AVERAGE speed   : " + average + " knots" + "    MAXIMUM speed : " + maximum + " knots");
      s.Summary += "    [average " + average + " knots]  [max " + maximum + " knots]";
    }
  }
  return s;
}

int32_t DeleteTrackDay(TTrackPointClass& track, const std::string& dateText) {
  int32_t n = 0;
  for (TTrackPointRec* p = track.First; p;) {
    // The neighbour is fetched first because p may be gone after DeletePoint.
    TTrackPointRec* next = p->Later;
    if (p->DateText == dateText && DeletePoint(track, p)) ++n;
    p = next;
  }
  return n;
}

int32_t RemoveEverySecondPoint(TTrackPointClass& track) {
  if (track.Count <= 2) return 0;
  int32_t n = 0;
  int32_t position = 1;
  for (TTrackPointRec* p = track.First; p;) {
    TTrackPointRec* next = p->Later;
    // Positions count the points as they stood before any deletion: of 6 points the 2nd and 4th
    // go, and the 6th stays as the latest.
    if (position % 2 == 0 && p != track.Last && DeletePoint(track, p)) ++n;
    ++position;
    p = next;
  }
  return n;
}

int32_t RemoveIdlePoints(TTrackPointClass& track) {
  if (track.Count <= 20) return 0;
  int32_t n = 0;
  for (TTrackPointRec* p = track.First; p;) {
    TTrackPointRec* next = p->Later;
    // Earlier is read after previous deletions, so a run of idle points shrinks to its first one:
    // with moving A, idle B, C, D and moving E, C goes, then D is compared with B and goes too.
    if (p->Earlier && p->Later && Idle(*p) && Idle(*p->Earlier) && DeletePoint(track, p)) ++n;
    p = next;
  }
  return n;
}

namespace {
enum class DistanceText { Empty, Valid, NotNumber, OutOfRange };

// Works on a trimmed copy and writes value only for Valid; both 0 and 100 are accepted.
DistanceText ParseDistance(const std::string& text, double& value) {
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  if (t.empty()) return DistanceText::Empty;
  double v = 0;
  if (!IsNumberEntry(t) || !NormalizeDecimal(t) || !num::ParseDouble(t, v)) return DistanceText::NotNumber;
  if (v < 0 || v > 100) return DistanceText::OutOfRange;
  value = v;
  return DistanceText::Valid;
}
}  // namespace

bool TrackDistanceValue(const std::string& text, double& value) {
  return ParseDistance(text, value) == DistanceText::Valid;
}

bool CheckTrackDistance(std::string& text, std::string& error) {
  error.clear();
  double v = 0;
  switch (ParseDistance(text, v)) {
    case DistanceText::Valid: return true;
    // An empty field returns false with error empty, so the caller can tell it from a refused
    // entry.
    case DistanceText::Empty: break;
    case DistanceText::NotNumber: error = "Number value expected"; break;
    case DistanceText::OutOfRange: error = "Valid value from 0 up to 100 nautical miles!"; break;
  }
  text = kDistanceDefault;
  return false;
}

std::string WebMapUrl(double lat, double lon, const std::string& label) {
  const std::string q = num::FormatGeneral(lat, 10) + "," + num::FormatGeneral(lon, 10) + "(" + label + ")";
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // The unsigned type keeps bytes above 127 positive, as isalnum and the hex index require. A
  // blank becomes %20, and a multi-byte character is encoded byte by byte.
  for (unsigned char c : q) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == ',' || c == '(' || c == ')' ||
        c == ':') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return WebMapHost + "/maps?q=" + encoded;
}
