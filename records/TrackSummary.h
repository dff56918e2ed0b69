// What the track details window shows, computed without a window: the table
// rows, the legs with their chart points, the totals, the caption summary,
// the removals and the check of the tracking distance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TTrackPointClass;

struct TrackRow {
  std::string Index, Lat, Lon, Utc, Date, Sog, Cog;
};

struct TrackChartPoint {
  double X = 0;
  double Y = 0;
};

struct TrackSummaryRec {
  std::vector<TrackRow> Rows;  // latest point first
  // One point per leg, in the order of the walk (latest leg first).
  std::vector<TrackChartPoint> Speed;
  std::vector<TrackChartPoint> Course;
  double UnitSeconds = 60;  // 60, 3600 or 86400
  std::string AxisTitle;    // title of both bottom axes
  double Distance = 0;      // nm
  uint64_t Seconds = 0;
  double MaxSpeed = 0;              // knots
  std::vector<std::string> Totals;  // lines of the totals text
  std::string Summary;              // caption after "Track : "
};

// The chart time unit for a span between the earliest and the latest point.
double TrackUnitSeconds(uint64_t span);
TrackSummaryRec SummarizeTrack(const TTrackPointClass& track);

// Every point whose date text equals dateText exactly; returns the count.
int32_t DeleteTrackDay(TTrackPointClass& track, const std::string& dateText);
// With more than 2 points: the 2nd, 4th, ... from the earliest, never the
// latest. Returns the count deleted.
int32_t RemoveEverySecondPoint(TTrackPointClass& track);
// With more than 20 points: a point with a later neighbour whose speed and
// that of its earlier neighbour are both below 0.0001 in magnitude.
int32_t RemoveIdlePoints(TTrackPointClass& track);

// The distance field on exit: empty becomes "0.25"; a text that is not a
// number or outside 0..100 is reset to "0.25" and error names the message.
// True when the text was kept.
bool CheckTrackDistance(std::string& text, std::string& error);
// The value of a valid distance text; false when the text is not one.
bool TrackDistanceValue(const std::string& text, double& value);

// The web map address: host + "/maps?q=" + signed decimal latitude + "," +
// longitude + "(" + label + ")", the query encoded for a URL.
extern std::string WebMapHost;
std::string WebMapUrl(double lat, double lon, const std::string& label);
