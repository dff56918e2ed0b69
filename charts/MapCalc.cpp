/*
 * Converts between bitmap pixels, geographic positions and screen pixels of a raster chart, and
 * clips lines to the visible part. Calibrate derives the scale fields of the map record from two
 * reference points, and PositionToPixel and PixelToPosition then read them, choosing the linear or
 * the Mercator formula by scaletype. The screen conversions add zoom and scroll, and VisibleExtent
 * chains both stages to give the extent that DrawClippedLine can cut against. Refused calibrations
 * zero the scales, and the reset functions bring a map record back to its state without a chart.
 */
#include "charts/MapCalc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "core/Unitlib.h"
#include "core/UserPrompt.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

// M(phi) = ln(tan(phi) + sec(phi)), phi in radians.
double Mercator(double phi) { return std::log(std::tan(phi) + 1.0 / std::cos(phi)); }

// With these zeros PositionToPixel gives pixel 0, 0 and PixelToPosition gives position 0, 0,
// without a division by zero. The picked points and the Calibrated flag stay as they are.
void ZeroCalibration(MapRec& map) {
  map.xscale = 0;
  map.yscale = 0;
  map.x0 = 0;
  map.y0 = 0;
  map.MercatorScale = 0;
  map.LAT0 = 0;
  map.ReferenceRow = 0;
  map.scaletype = 0;
}

// Bitmap coordinate of the view's left (or top) edge.
double ViewOrigin(int32_t scroll, int32_t size, double zoom) { return scroll - size * zoom; }
}  // namespace

// Converting a double outside the int32_t range is undefined in C++, so large values are held at
// the limits and NaN becomes 0. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundChart(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  if (value <= lo) return std::numeric_limits<int32_t>::min();
  if (value >= hi) return std::numeric_limits<int32_t>::max();
  // The default rounding mode rounds halves to the even neighbour.
  return static_cast<int32_t>(std::nearbyint(value));
}

const std::array<ZoomEntry, 10> ZoomTable = {{
    {0.25, "400 %"},
    {0.5, "200 %"},
    {2.0 / 3.0, "150 %"},
    {1.0, "100 %"},
    {4.0 / 3.0, "75%"},
    {2.0, "50 %"},
    {3.0, "33 %"},
    {4.0, "25 %"},
    {5.0, "20 %"},
    {6.0, "16 %"},
}};

// An index outside the table falls back to DefaultZoomIndex.
double ZoomFactorOf(int32_t zoomindex) {
  if (zoomindex < 0 || zoomindex >= static_cast<int32_t>(ZoomTable.size())) zoomindex = DefaultZoomIndex;
  return ZoomTable[static_cast<size_t>(zoomindex)].Factor;
}

// The Mercator distance from latitude q to p, scaled to degrees of latitude as they measure at q.
// It is positive when p lies north of q; from 0 to 60 degrees it is about 75.46, not 60. Swapping
// the arguments changes the size as well as the sign, since the cosine is taken at q.
double MercatorDelta(double p, double q) {
  return (Mercator(p * kDegToRad) - Mercator(q * kDegToRad)) * std::cos(q * kDegToRad) * 180.0 / kPi;
}

// Rows grow southward, so a latitude north of LAT0 gets a row above ReferenceRow. A zero scale
// gives row 0.
int32_t LatToRowMercator(const MapRec& map, double lat) {
  if (map.MercatorScale == 0) return 0;
  return map.ReferenceRow - RoundChart(MercatorDelta(lat, map.LAT0) / map.MercatorScale);
}

// Undoes LatToRowMercator: the row distance times MercatorScale is the Mercator delta, and
// dividing by the cosine at LAT0 removes the factor that MercatorDelta put in.
double RowToLatMercator(const MapRec& map, int32_t row) {
  const double phi0 = map.LAT0 * kDegToRad;
  const double f = Mercator(phi0) +
                   kPi * map.MercatorScale * (static_cast<double>(map.ReferenceRow) - row) / (180.0 * std::cos(phi0));
  // Inverse of M: the Gudermannian function.
  return std::atan(std::sinh(f)) * 180.0 / kPi;
}

// A zero scale gives coordinate 0 on its axis, and so does a scaletype other than 0 or 1 for y.
void PositionToPixel(const MapRec& map, double lat, double lon, int32_t& x, int32_t& y) {
  x = map.xscale == 0 ? 0 : RoundChart((lon - map.x0) / map.xscale);
  y = 0;
  if (map.scaletype == 0) {
    if (map.yscale != 0) y = RoundChart((map.y0 - lat) / map.yscale);
  } else if (map.scaletype == 1) {
    y = LatToRowMercator(map, lat);
  }
}

void PixelToPosition(const MapRec& map, int32_t x, int32_t y, double& lat, double& lon) {
  lon = x * map.xscale + map.x0;
  lat = 0;
  if (map.scaletype == 0) {
    lat = map.y0 - y * map.yscale;
  } else if (map.scaletype == 1) {
    lat = RowToLatMercator(map, y);
  }
}

const char* const CalibrationPointsMessage = "Calibration points must differ in latitude and longitude";
const char* const CalibrationEastWestMessage =
    "Calibration refused: these points put the east edge of the chart west of its west edge";
const char* const CalibrationNorthSouthMessage =
    "Calibration refused: these points put the south edge of the chart north of its north edge";

// Needs both pixel pairs and both positions in the map record. Pixels that share a row or a column
// are refused without a message, the other refusals tell the user; each refusal zeroes the former
// calibration.
bool Calibrate(MapRec& map, bool linearScale) {
  const double x1 = map.CalPixelUL.x, y1 = map.CalPixelUL.y;
  const double x2 = map.CalPixelLR.x, y2 = map.CalPixelLR.y;
  if (y2 == y1 || x2 == x1) {
    ZeroCalibration(map);
    return false;
  }
  const double lat1 = map.CalLat1, lon1 = map.CalLon1, lat2 = map.CalLat2, lon2 = map.CalLon2;
  const bool finite = std::isfinite(lat1) && std::isfinite(lon1) && std::isfinite(lat2) && std::isfinite(lon2);
  // At 90 degrees the Mercator formula has no finite value, and equal latitudes or longitudes
  // would give a zero scale.
  if (!finite || lat1 == lat2 || lon1 == lon2 || std::fabs(lat1) >= 90.0 || std::fabs(lat2) >= 90.0) {
    ZeroCalibration(map);
    prompt::Error(CalibrationPointsMessage);
    return false;
  }
  // The upper-left point gives the west and north edges, the lower-right one
  // the east and south edges: a mirrored chart is no calibration.
  if ((lon2 - lon1) / (x2 - x1) < 0) {
    ZeroCalibration(map);
    prompt::Error(CalibrationEastWestMessage);
    return false;
  }
  // Only the sign of the quotient counts, so the two points may be swapped as long as the more
  // northern one also has the smaller row.
  if ((lat1 - lat2) / (y2 - y1) < 0) {
    ZeroCalibration(map);
    prompt::Error(CalibrationNorthSouthMessage);
    return false;
  }
  // Compares the Mercator distance with the plain latitude difference; within about 1 % the linear
  // scale serves. From 0 to 1 degree the ratio is about 1.00005, so the chart is linear; from 50
  // to 60 degrees it is about 1.128, so it is Mercator unless linearScale is set.
  const double m = MercatorDelta(lat1, lat2);
  const long double ratio = std::fabs(m) / std::fabs(lat1 - lat2);
  const bool nearlyLinear = ratio <= 1.01L && ratio >= 1.0L / 1.01L;
  map.scaletype = (nearlyLinear || linearScale) ? 0 : 1;
  // Degrees of longitude per pixel, with x0 as the longitude of column 0. Longitude 4 at column
  // 100 and 6 at column 1100 give a scale of 0.002 and x0 of 3.8.
  map.xscale = (lon2 - lon1) / (x2 - x1);
  map.x0 = lon1 - x1 * map.xscale;
  if (map.scaletype == 0) {
    // Positive when latitude falls down the chart; y0 is the latitude of row 0. Latitude 52 at row
    // 50 and 51 at row 550 give 0.002 and 52.1.
    map.yscale = (lat1 - lat2) / (y2 - y1);
    map.y0 = lat1 + y1 * map.yscale;
  } else {
    // The position conversions do not read y0 and yscale on a Mercator chart.
    map.y0 = 1.0;
    map.yscale = 1.0;
    // MercatorDelta measured from lat2, so LAT0 and ReferenceRow must come from the same
    // lower-right point, or the rows would shift.
    map.MercatorScale = std::fabs(m) / std::fabs(y2 - y1);
    map.LAT0 = lat2;
    map.ReferenceRow = map.CalPixelLR.y;
  }
  return true;
}

// The scroll value marks the right edge in bitmap pixels, so the left edge is hs minus the view
// width times the zoom. With hs 1000, width 800 and zoom 0.5 it is 600, and bitmap column 700
// lands on screen column 200. A left edge below 0 counts as 0.
int32_t BitmapToScreenX(const MapRec& map, const ChartView& view, int32_t bx) {
  const double z = map.ZoomFactor;
  if (z == 0) return bx;
  const int32_t origin = std::max(0, RoundChart(ViewOrigin(view.hs, view.Width, z)));
  return RoundChart((static_cast<double>(bx) - origin) / z);
}

int32_t BitmapToScreenY(const MapRec& map, const ChartView& view, int32_t by) {
  const double z = map.ZoomFactor;
  if (z == 0) return by;
  const int32_t origin = std::max(0, RoundChart(ViewOrigin(view.vs, view.Height, z)));
  return RoundChart((static_cast<double>(by) - origin) / z);
}

// The reverse step: with the same numbers screen column 200 gives 600 + 0.5 * 200 = 700. Without a
// loaded chart the coordinate comes back unchanged.
int32_t ScreenToBitmapX(const MapRec& map, const ChartView& view, int32_t sx) {
  if (map.ChartLoaded != 1) return sx;
  const double z = map.ZoomFactor;
  return RoundChart(ViewOrigin(view.hs, view.Width, z) + z * sx);
}

int32_t ScreenToBitmapY(const MapRec& map, const ChartView& view, int32_t sy) {
  if (map.ChartLoaded != 1) return sy;
  const double z = map.ZoomFactor;
  return RoundChart(ViewOrigin(view.vs, view.Height, z) + z * sy);
}

// Two opposite corners are enough, as longitude depends on the column alone and latitude on the
// row alone.
ChartExtent VisibleExtent(const MapRec& map, const ChartView& view) {
  const int32_t left = ScreenToBitmapX(map, view, 0);
  const int32_t bottom = ScreenToBitmapY(map, view, view.Height);
  const int32_t right = ScreenToBitmapX(map, view, view.Width);
  const int32_t top = ScreenToBitmapY(map, view, 0);
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
  PixelToPosition(map, left, bottom, lat1, lon1);
  PixelToPosition(map, right, top, lat2, lon2);
  ChartExtent e;
  e.minLat = std::min(lat1, lat2);
  e.maxLat = std::max(lat1, lat2);
  e.minLon = std::min(lon1, lon2);
  e.maxLon = std::max(lon1, lon2);
  return e;
}

namespace {
// Region codes whose points all lie beyond one side of the extent.
bool BeyondOneSide(int32_t a, int32_t b) {
  // The sides are north, west, east and south. Codes 1 to 3 lie above the extent, 4 and 5 beside
  // it, 6 to 8 below it, and 0 is in none of the sets. Codes 1 and 6 share the west side; 4 and 7
  // share none.
  static const int32_t kSides[4][3] = {{1, 2, 3}, {1, 4, 6}, {3, 5, 8}, {6, 7, 8}};
  for (const auto& side : kSides) {
    const bool inA = a == side[0] || a == side[1] || a == side[2];
    const bool inB = b == side[0] || b == side[1] || b == side[2];
    if (inA && inB) return true;
  }
  return false;
}
}  // namespace

// Returns false when both ends lie beyond the same side, otherwise true, even when no draw
// function is set. The ends are passed by value, so cutting them leaves the caller's positions
// alone.
bool DrawClippedLine(const MapRec& /*map*/, int32_t colour, const ChartExtent& extent, double latA, double lonA,
                     double latB, double lonB, const DrawLineFn& draw) {
  const double minLat = extent.minLat, maxLat = extent.maxLat;
  const double minLon = extent.minLon, maxLon = extent.maxLon;
  const int32_t codeA = RegionCode(latA, lonA, minLat, minLon, maxLat, maxLon);
  const int32_t codeB = RegionCode(latB, lonB, minLat, minLon, maxLat, maxLon);
  if (BeyondOneSide(codeA, codeB)) return false;
  if (codeA != 0 || codeB != 0) {
    // Handled apart because the slope below divides by the longitude difference.
    if (std::fabs(lonA - lonB) <= 1e-8) {
      // A meridian: cut at the north and south edges.
      for (auto [code, lat] : {std::pair<int32_t, double*>{codeA, &latA}, {codeB, &latB}}) {
        if (code == 2) *lat = maxLat;
        if (code == 7) *lat = minLat;
      }
    } else {
      // The line as lat = s * lon + c. From latitude 10, longitude 0 to latitude 20, longitude 20,
      // s is 0.5 and c is 10, so a west edge at longitude 5 is crossed at latitude 12.5.
      const double s = (latA - latB) / (lonA - lonB);
      const double c = latA - lonA * s;
      const double latW = minLon * s + c;
      const double latE = maxLon * s + c;
      // Handled apart because the crossings with the south and north edges divide by s.
      if (std::fabs(s) <= 1e-8) {
        // A parallel: cut at the west and east edges.
        for (auto [code, lat, lon] :
             {std::tuple<int32_t, double*, double*>{codeA, &latA, &lonA}, {codeB, &latB, &lonB}}) {
          if (code == 4) {
            *lon = minLon;
            *lat = latW;
          }
          if (code == 5) {
            *lon = maxLon;
            *lat = latE;
          }
        }
      } else {
        const double lonS = (minLat - c) / s;
        const double lonN = (maxLat - c) / s;
        // Crossings as (lat, lon): with the west, east, south and north edges.
        const ClipPoint west{latW, minLon}, east{latE, maxLon}, south{minLat, lonS}, north{maxLat, lonN};
        ClipToRegion(codeA, west, east, south, north, minLat, minLon, maxLat, maxLon, latA, lonA);
        ClipToRegion(codeB, west, east, south, north, minLat, minLon, maxLat, maxLon, latB, lonB);
      }
    }
  }
  // The callback takes longitude before latitude, the reverse of this function's own parameters.
  if (draw) draw(colour, lonA, latA, lonB, latB);
  return true;
}

// Both calibration pixels become 0, 0, which Calibrate refuses quietly until distinct points are
// picked. The last digitised pixel of -1, -1 keeps the next click from being joined to an earlier
// one.
void ResetCalibrationPoints(MapRec& map) {
  map.ZoomFactor = 1.0;
  map.DigitPointStart = 1;
  map.DigitLineStart = 1;
  map.LastDigitPixel = {-1, -1};
  map.CalPixelUL = {0, 0};
  map.CalPixelLR = {0, 0};
  ClearWaypoint(map.CalPointUL);
  map.CalPointUL.Data.Name = "UL-cpoint";
  map.CalPointUL.Data.Comment = "upper left calibration point";
  ClearWaypoint(map.CalPointLR);
  map.CalPointLR.Data.Name = "LR-cpoint";
  map.CalPointLR.Data.Comment = "lower right calibration point";
}

void ResetChart(MapRec& map) {
  // Has to be read before the flag loop below clears Digitising.
  const bool wasDigitising = map.Digitising == 1;
  map.scaletype = 0;
  map.Note.clear();
  map.ChartLabel.clear();
  map.PublicationYear.clear();
  map.ChartDatumName.clear();
  map.RevisionDate.clear();
  map.Description.clear();
  map.MapSetName = "Default";
  map.OverSailorMap.clear();
  map.NorthMap.clear();
  map.SouthMap.clear();
  map.WestMap.clear();
  map.EastMap.clear();
  map.x0 = 0;
  map.xscale = 0;
  map.y0 = 0;
  map.yscale = 0;
  map.MercatorScale = 0;
  map.LAT0 = 0;
  map.ReferenceRow = 0;
  for (uint8_t* flag :
       {&map.ChartLoaded, &map.Calibrated, &map.Digitising, &map.MovePending, &map.NewWaypointPending,
        &map.NewLinePending, &map.GribPickPending, &map.RepaintSuppressed, &map.ChartRedrawRequest, &map.RangePick1,
        &map.RangePick2, &map.CalPickUL, &map.CalPickLR, &map.FramePickUL, &map.FramePickLR}) {
    *flag = 0;
  }
  map.FrameUnderMouse = 0;
  for (SubFrameRec& f : map.SubFrames) {
    for (TWayPointRec* corner : {&f.UpperLeft, &f.LowerRight}) {
      corner->Data.Pos.Lat = "0";
      corner->Data.Pos.NS = 'N';
      corner->Data.Pos.Lon = "0";
      corner->Data.Pos.EW = 'E';
    }
    f.ChartFile.clear();
    f.BorderColour = 255;
  }
  ResetCalibrationPoints(map);
  map.NavState.VectorHours = 0.25;
  // Digitising outlives the reset, but the next click opens a new line. A line still being
  // collected has to be finished before this call, as TDigitizer::FinishOpenLine does, since Step
  // would replace its point list.
  if (wasDigitising) {
    map.Digitising = 1;
    map.NewLinePending = 1;
  }
}
