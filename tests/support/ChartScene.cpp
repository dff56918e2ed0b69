/*
 * Fills the global stores with a repeatable chart scene, without any random numbers. LogFixes()
 * parses the log once, SceneFix() turns a running index into a track point, and BuildChartScene()
 * lays the other stores over the same area. Two counters let AddSceneFix() carry on where
 * BuildSceneTrack() stopped. The forecast, waypoint, track and AIS rebuilds copy from the present
 * stores, so those must exist first. SceneChartRecord() and then SceneWindowState() give the view
 * to draw the scene with.
 */
#include "ChartScene.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "charts/MapCalc.h"
#include "core/Datalib.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

// The log: a yacht on the IJsselmeer, one RMC fix a second.
constexpr const char* kLog = ZORVANT_TEST_DATA "/nmea/bundg_zeus_9_rmc.log";
// The area: 0.70 degrees of longitude by 0.52 of latitude.
constexpr double kNorth = 53.0, kWest = 4.9, kWidth = 0.70, kHeight = 0.52;
// Copies of the passage in a grid of this many columns.
constexpr int32_t kColumns = 37;

// Position in signed decimal degrees, south and west negative; speed and course as the log gives
// them.
struct Fix {
  double Lat = 0, Lon = 0, Sog = 0, Cog = 0;
};

// Parsed on the first call and kept for the whole run. A log that can't be opened gives an empty
// list, which callers must test before SceneFix(), since that divides by the list's size.
std::vector<Fix>& LogFixes() {
  static std::vector<Fix> fixes = [] {
    std::vector<Fix> out;
    std::ifstream in(kLog);
    std::string line;
    while (std::getline(in, line)) {
      // Skips the "$" and the two-letter talker, so "$GPRMC" and "$GNRMC" both match.
      if (line.size() < 7 || line.compare(3, 3, "RMC") != 0) continue;
      std::vector<std::string> f;
      std::stringstream ss(line);
      for (std::string part; std::getline(ss, part, ',');) f.push_back(part);
      // Field 2 is the status, "A" for a valid fix. The size checks make fields up to 8 exist and
      // leave text for the degrees and minutes split below.
      if (f.size() < 9 || f[2] != "A" || f[3].size() < 4 || f[5].size() < 5) continue;
      Fix x;
      // NMEA packs degrees and minutes together: "5242.6" is 52 + 42.6 / 60 = 52.71. Longitude has
      // three digits of degrees, hence the different split.
      x.Lat = std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60;
      x.Lon = std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60;
      if (f[4] == "S") x.Lat = -x.Lat;
      if (f[6] == "W") x.Lon = -x.Lon;
      x.Sog = f[7].empty() ? 0 : std::stod(f[7]);
      x.Cog = f[8].empty() ? 0 : std::stod(f[8]);
      out.push_back(x);
    }
    return out;
  }();
  return fixes;
}

// g_nextFix numbers the next track point and so sets its Id and time; g_liveFix is its index into
// the log, which starts again at 0 for fixes added after the track.
int32_t g_nextFix = 0;
int32_t g_liveFix = 0;

// Fix n of the repeated passage: copy n / size placed in a grid cell (or in
// the cell of copy place, when that is 0 or more).
// Fixes added after the track: the log from its start again, half a cell
// east of the copies, so that they fall between the track's fixes.
TTrackPointRec SceneFix(int32_t n, int32_t place = -1, int32_t live = 0) {
  // With a log of 100 fixes, n = 250 is log fix 50 of copy 2. When place is given, n still sets
  // the Id and time, but live picks the log fix.
  const std::vector<Fix>& log = LogFixes();
  const int32_t size = static_cast<int32_t>(log.size());
  const Fix& f = log[static_cast<size_t>((place >= 0 ? live : n) % size)];
  const int32_t copy = place >= 0 ? place : n / size;
  const double cellW = kWidth / kColumns, cellH = kHeight / kColumns;
  // Each fix keeps its offset from the log's first one, moved to its cell. Copy 40 lands in row 1,
  // column 3; after 37 * 37 copies the rows start again at the top.
  const double lat = f.Lat - log[0].Lat + kNorth - 0.7 * cellH - (copy / kColumns % kColumns) * cellH;
  const double lon = f.Lon - log[0].Lon + kWest + (place >= 0 ? 0.2 : 0.7) * cellW + (copy % kColumns) * cellW;
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = n + 1;
  p.Pos = LatLonToPosition(lat, lon);
  p.Sog = f.Sog;
  p.Cog = f.Cog;
  // One fix a second: n = 90061 gives day 2 and 3661 seconds, so "030818" and "010101". The day
  // wraps at 28 to stay a valid date, so dates repeat on very long tracks.
  const int32_t day = 1 + n / 86400, s = n % 86400;
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d0818", day % 28 + 1);
  std::snprintf(time, sizeof time, "%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
  p.DateText = date;
  p.TimeText = time;
  return p;
}

// A fraction 0..1 spread evenly and shuffled by a multiplier.
double Spread(int32_t i, int32_t n, int32_t multiplier) {
  // For n = 500 and multiplier 91, i = 1 gives 0.182 and i = 6 gives 46 / 500 = 0.092. Values
  // don't repeat for i below n as long as n and the multiplier share no factor. The product is
  // 64-bit because 104729 * i leaves 32 bits from i = 20506.
  return static_cast<double>(static_cast<int64_t>(i) * multiplier % n) / n;
}

}  // namespace

ChartSceneArea SceneArea() { return {kNorth, kNorth - kHeight, kWest, kWest + kWidth}; }

// Fails before touching any store. The counters are set back here, so the next added fix gets Id
// points + 1 and the log's first position.
bool BuildSceneTrack(int32_t points) {
  if (LogFixes().empty()) return false;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  for (int32_t n = 0; n < points; ++n) CurrentTrack->Add(SceneFix(n));
  g_nextFix = points;
  g_liveFix = 0;
  return true;
}

bool AddSceneFix(int32_t place) {
  if (!CurrentTrack || LogFixes().empty()) return false;
  // Copy 37 * 18 + 18 = 684 is row 18, column 18, the middle cell of the grid.
  if (place < 0) place = kColumns * (kColumns / 2) + kColumns / 2;
  return CurrentTrack->Add(SceneFix(g_nextFix++, place, g_liveFix++));
}

void NextSceneFix(double& lat, double& lon) {
  // Looks ahead without moving the counters, for the middle cell only. Going through the position
  // text gives the same rounding as the stored fix has.
  const TTrackPointRec p = SceneFix(g_nextFix, kColumns * (kColumns / 2) + kColumns / 2, g_liveFix);
  lat = PosTextToDegrees(p.Pos.Lat, p.Pos.NS);
  lon = PosTextToDegrees(p.Pos.Lon, p.Pos.EW);
}

namespace {
// A position text moved by `by` degrees south and east.
PositionRec Shifted(const PositionRec& p, double by) {
  return LatLonToPosition(PosTextToDegrees(p.Lat, p.NS) - by, PosTextToDegrees(p.Lon, p.EW) + by);
}
}  // namespace

uint64_t RebuildSceneForecast() {
  // The records are copied out first, as the reset below frees the store they are in.
  std::vector<TGRIBRec> records(CurrentGrib->Records().begin(), CurrentGrib->Records().end());
  // Reset comes before make_unique on purpose: assigning alone would build the new store while the
  // old one still held its memory, and an address could not come back.
  CurrentGrib.reset();
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  for (TGRIBRec& r : records) {
    if (r.values)
      for (GribValue& v : *r.values) std::swap(v.X, v.Y);
    CurrentGrib->Add(r);
  }
  return CurrentGrib->Generation();
}

uint64_t RebuildSceneWaypoints() {
  std::vector<TWayPointRec> points;
  // Walking from Oldest to Newer and adding in that order keeps the sequence of the points.
  for (const TWayPointRec* n = CurrentWaypoints->Oldest; n; n = n->Newer) {
    TWayPointRec w;
    CopyWaypoint(n, &w);
    w.Data.Pos = Shifted(w.Data.Pos, 0.001);
    points.push_back(w);
  }
  CurrentWaypoints.reset();
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  for (const TWayPointRec& w : points) CurrentWaypoints->Add(w);
  return CurrentWaypoints->Generation();
}

uint64_t RebuildSceneTrack() {
  std::vector<TTrackPointRec> fixes;
  for (const TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) {
    TTrackPointRec f;
    CopyTrackPoint(p, &f);
    f.Pos = Shifted(f.Pos, 0.0007);
    fixes.push_back(f);
  }
  // The fix counters are left alone, so AddSceneFix() goes on numbering after a rebuild.
  CurrentTrack.reset();
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  for (const TTrackPointRec& f : fixes) CurrentTrack->Add(f);
  return CurrentTrack->Generation();
}

uint64_t RebuildSceneAisTargets() {
  std::vector<TAISRec> targets;
  for (const TAISRec* n = AisTargets->Oldest; n; n = n->Newer) {
    TAISRec t = *n;
    // The plain copy also took the list links, which point into the store about to be freed.
    t.Newer = t.Older = nullptr;
    t.Report.Pos = Shifted(t.Report.Pos, 0.002);
    targets.push_back(t);
  }
  AisTargets.reset();
  AisTargets = std::make_unique<TAISClass>(false, "");
  for (const TAISRec& t : targets) AisTargets->Add(t);
  return AisTargets->Generation();
}

uint64_t RebuildSceneDigitised(int32_t round) {
  DigitizedPoints.reset();
  DigitizedLines.reset();
  DigitizedPoints = std::make_unique<TWayPointClass>(false, "", 1);
  DigitizedLines = std::make_unique<TRouteClass>(false, "", 1);
  const ChartSceneArea a = SceneArea();
  TRouteRec line;
  line.Number = 1;
  line.Name = "01";
  line.Points = std::make_unique<TIntList>();
  // Points step south by sixteenths and zigzag east by eighths of the area. With round 1, k = 3
  // lies 4/16 down and 5/8 across. Rounds 0 to 3 stay inside the area; a larger one runs past its
  // east edge.
  for (int32_t k = 1; k <= 12; ++k) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = k;
    w.Data.Pos = LatLonToPosition(a.North - (a.North - a.South) * (k + round) / 16,
                                  a.West + (a.East - a.West) * (k % 5 + 1 + round) / 8);
    DigitizedPoints->Add(w);
    line.Points->Add(k, k);
  }
  DigitizedLines->Add(line);
  return DigitizedLines->Generation();
}

// There are 36 base names, 8 fixed and 28 blocks of eight bytes, so i = 40 gives the fifth name
// followed by "1". Needs i of 0 or more.
std::string SceneAwkwardName(int32_t i) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"\xF6land",   "\"Q\" 1",        "it's \x93X\x94",     "SOFT\xADHY",
                                  "\xC9\xC0\xDD\xD1", "\xC3\x8A\x8E\x9F", "\xC3\x85rhus", "\xC3\xA9t\xC3\xA9"};
    for (int32_t b = 0x20; b < 0x100; b += 8) {
      std::string s;
      for (int32_t k = b; k < b + 8; ++k) s += static_cast<char>(k);
      n.push_back(s);
    }
    return n;
  }();
  const auto count = static_cast<int32_t>(names.size());
  return names[static_cast<size_t>(i % count)] + std::to_string(i / count);
}

bool BuildChartScene(const ChartSceneSize& size) {
  // Done first, so that a missing log leaves the other stores as they were.
  if (!BuildSceneTrack(size.TrackPoints)) return false;
  const ChartSceneArea a = SceneArea();
  const double w = a.East - a.West, h = a.North - a.South;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  for (int32_t i = 0; i < size.Waypoints; ++i) {
    TWayPointRec wp;
    ClearWaypoint(wp);
    wp.Number = i + 1;
    // The 0.002 margin on both sides keeps points off the border. Each axis has its own
    // multiplier, otherwise all points would lie on one diagonal.
    wp.Data.Pos = LatLonToPosition(a.North - 0.002 - Spread(i, size.Waypoints, 104729) * (h - 0.004),
                                   a.West + 0.002 + Spread(i, size.Waypoints, 7919) * (w - 0.004));
    wp.Data.Name = size.AwkwardNames ? SceneAwkwardName(i) : "WP" + std::to_string(i);
    wp.Data.Comment = i % 3 == 0 ? "groen" : i % 3 == 1 ? "rood" : "";
    CurrentWaypoints->Add(wp);
  }
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TRouteRec r;
  ClearRoute(r);
  r.Number = 1;
  r.Name = kSceneRoute;
  r.Points = std::make_unique<TIntList>();
  // Spreads the route over the waypoints: 10000 waypoints and 500 route points give step 20, so
  // numbers 1, 21, 41 up to 9981. The inner max avoids dividing by zero, the outer one a step of 0
  // when waypoints are few.
  const int32_t step = std::max(1, size.Waypoints / std::max(1, size.RoutePoints));
  for (int32_t i = 0; i < size.RoutePoints && i * step < size.Waypoints; ++i) r.Points->Add(i + 1, i * step + 1);
  CurrentRoutes->Add(r);
  AisTargets = std::make_unique<TAISClass>(false, "");
  for (int32_t i = 0; i < size.AisTargets; ++i) {
    TAISRec t;
    ClearTAisRec(t);
    t.Number = i + 1;
    // Every fiftieth target gets a seven-digit number instead of a nine-digit one: 2440050 for i =
    // 50, 244000051 for i = 51.
    t.Report.MMSI = i % 50 == 0 ? 2440000 + i : 244000000 + i;
    t.Report.Pos = LatLonToPosition(a.North - 0.004 - Spread(i, size.AisTargets, 91) * (h - 0.008),
                                    a.West + 0.004 + Spread(i, size.AisTargets, 37) * (w - 0.008));
    // Speeds cycle through 0, 4, 8 and 12, so a quarter of the targets lie still.
    t.Report.SOG = i % 4 * 4.0;
    t.Report.COG = i % 360;
    // Shifted by 3 so that a target and the waypoint of the same index get different names.
    t.Report.ShipName = size.AwkwardNames ? SceneAwkwardName(i + 3) : "SHIP" + std::to_string(i);
    AisTargets->Add(t);
  }
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  TGRIBRec g;
  ClearGribRec(g);
  g.nx = size.GribSide;
  g.ny = size.GribSide;
  g.lat1 = a.North - 0.001;
  g.lat2 = a.South + 0.001;
  g.lon1 = a.West + 0.001;
  g.lon2 = a.East - 0.001;
  g.forecast = kSceneForecast;
  std::vector<GribValue> values;
  // Nodes count from 1. The components run from 5 to 11 and from -3 to 1; these ranges don't
  // overlap, so the swap in RebuildSceneForecast() changes every node.
  for (int32_t k = 1; k <= size.GribSide * size.GribSide; ++k) values.push_back({k, 5.0 + k % 7, -3.0 + k % 5});
  g.values = std::move(values);
  CurrentGrib->Add(g);
  // A shore round the area's centre, in lines of 20 points sharing their ends.
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  const double cLat = (a.North + a.South) / 2, cLon = (a.West + a.East) / 2;
  for (int32_t k = 1; k <= size.CoastPoints; ++k) {
    const double t = static_cast<double>(k) / size.CoastPoints * 2 * 3.14159265358979;
    double rad = 1.0;
    // Seven sines of halving height make the shore ragged at several scales. Their sum stays below
    // 0.6, so the shore reaches at most 0.3 * 1.6 = 0.48 of the area's size from its centre and
    // stays inside.
    for (int32_t o = 1; o <= 64; o *= 2) rad += 0.3 / o * std::sin(o * 7 * t + o);
    TWayPointRec p;
    ClearWaypoint(p);
    p.Number = k;
    p.Data.Name = DefaultPointName(k);
    p.Data.Pos = LatLonToPosition(cLat + 0.3 * h * rad * std::sin(t), cLon + 0.3 * w * rad * std::cos(t));
    ChartPoints->Add(p);
  }
  int32_t line = 0;
  // Steps of 19 with 20 points a line: 50 points give 1-20, 20-39 and 39-50. Stopping before the
  // last point avoids a line of a single point; no line joins the last point to the first.
  for (int32_t first = 1; first < size.CoastPoints; first += 19) {
    TRouteRec l;
    ClearRoute(l);
    l.Number = ++line;
    l.Name = RouteNumberName(line);
    l.Points = std::make_unique<TIntList>();
    for (int32_t k = first; k <= std::min(size.CoastPoints, first + 19); ++k) l.Points->Add(l.Points->MaxKey() + 1, k);
    ChartLines->Add(l);
  }
  return true;
}

MapRec SceneChartRecord(const SceneChart& chart, int32_t zoomindex, int32_t scrollX, int32_t scrollY, double dLat,
                        double dLon) {
  const ChartSceneArea a = SceneArea();
  MapRec m;
  ResetChart(m);
  m.ChartLoaded = 1;
  m.Calibrated = 1;
  m.xpixels = chart.ChartW;
  m.ypixels = chart.ChartH;
  m.x0 = a.West - 0.001;
  m.xscale = chart.Scale;
  m.y0 = a.North + 0.001;
  m.yscale = chart.Scale;
  m.zoomindex = zoomindex;
  m.ZoomFactor = ZoomFactorOf(zoomindex);
  // The view size is scaled to chart pixels before the scroll is added: a view 800 wide at factor
  // 2 with scrollX 10 gives 1610.
  m.hs = RoundChart(chart.ViewW * m.ZoomFactor) + scrollX;
  m.vs = RoundChart(chart.ViewH * m.ZoomFactor) + scrollY;
  m.NavState.PositionValid = 1;
  m.NavState.LatDeg = a.North - dLat;
  m.NavState.LonDeg = a.West + dLon;
  m.NavState.BoatSpeed = 6;
  m.NavState.BoatCourse = m.NavState.CourseGround = 230;
  m.NavState.VectorHours = 0.25;
  // Marks as given the values set just above.
  for (NavValue v : {nvPosition, nvBoatSpeed, nvBoatCourse, nvCourseGround}) NavGiven(m.NavState, v);
  return m;
}

MapWindowState SceneWindowState(const MapRec& m, int32_t viewW, int32_t viewH) {
  MapWindowState s;
  s.View = {viewW, viewH, m.hs, m.vs};
  s.ShowWaypoints = true;
  s.ShowNames = true;
  s.ShowTrack = true;
  s.ShowGrib = true;
  // Looked up at each call, so call this after the routes are built; without the store or the
  // route the id is 0.
  const TRouteRec* route = CurrentRoutes ? CurrentRoutes->FindByName(kSceneRoute) : nullptr;
  s.ActiveRouteId = route ? route->Id : 0;
  s.SelectedForecast = kSceneForecast;
  s.OwnPosition = LatLonToPosition(m.NavState.LatDeg, m.NavState.LonDeg);
  s.OwnPositionKnown = true;
  return s;
}
