#include "linechart/linechart_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

constexpr double kMin = 1.0 / 60.0;

// Records what the chart draws, with the styles in force.
struct Recorder final : PlotSink {
  struct Txt {
    std::string text;
    double x, y;
    int32_t colour;
    int32_t hAlign;
  };
  struct Seg {
    double x1, y1, x2, y2;
    int32_t style, width, colour;
  };
  struct Mark {
    double x, y;
    int32_t type, colour;
    double size;
  };
  std::vector<Txt> texts;
  std::vector<Seg> lines, arrows;
  std::vector<Mark> markers;
  int32_t style = 0, width = 0, colour = 0, textColour = 0, markType = 0, markColour = 0, hAlign = 2;
  double markSize = 0;
  int clears = 0;
  double west = 0, east = 0, south = 0, north = 0;

  void Clear() override { ++clears; }
  void SetScale(double w, double e, double s, double n) override {
    west = w;
    east = e;
    south = s;
    north = n;
  }
  void LineStyle(int32_t s, int32_t w, int32_t c) override {
    style = s;
    width = w;
    colour = c;
  }
  void TextStyle(int32_t, int32_t, double, int32_t c, int32_t) override {
    textColour = c;
    hAlign = 2;
  }
  void TextAlign(int32_t h) override { hAlign = h; }
  void MarkerStyle(int32_t t, int32_t c, double s) override {
    markType = t;
    markColour = c;
    markSize = s;
  }
  void Line(double x1, double y1, double x2, double y2) override {
    lines.push_back({x1, y1, x2, y2, style, width, colour});
  }
  // The points of each polyline; its segments go to lines.
  std::vector<size_t> polylines;
  void Polyline(std::span<const Point> points) override {
    polylines.push_back(points.size());
    PlotSink::Polyline(points);
  }
  void Marker(double x, double y) override { markers.push_back({x, y, markType, markColour, markSize}); }
  void Text(const std::string& t, double x, double y) override { texts.push_back({t, x, y, textColour, hAlign}); }
  void Arrow(double x1, double y1, double x2, double y2) override {
    arrows.push_back({x1, y1, x2, y2, style, width, colour});
  }
  const Txt* FindText(const std::string& t) const {
    for (const Txt& x : texts)
      if (x.text == t) return &x;
    return nullptr;
  }
};

// Resets the global stores a test sets.
struct Stores {
  ~Stores() {
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    AisTargets.reset();
    ChartPoints.reset();
    ChartLines.reset();
    CurrentTrack.reset();
    CurrentGrib.reset();
    GribAvailable = false;
  }
};

TWayPointRec Point(int32_t number, const std::string& name, double lat, double lon, const std::string& comment = "") {
  TWayPointRec w;
  ClearWaypoint(w);
  w.Number = number;
  w.Data.Name = name;
  w.Data.Comment = comment;
  w.Data.Pos = LatLonToPosition(lat, lon);
  return w;
}

TRouteRec LineOf(int32_t number, const std::vector<int32_t>& points) {
  TRouteRec r;
  ClearRoute(r);
  r.Number = number;
  r.Name = RouteNumberName(number);
  r.Points = std::make_unique<TIntList>();
  for (int32_t p : points) r.Points->Add(r.Points->MaxKey() + 1, p);
  return r;
}

std::string Dm(double v) {
  char mode = 'x';
  return DegreesToPosText(mode, v);
}

// ---------------------------------------------------------------------------

TEST(LineChartExtent, EdgesCutToWholeMinutes) {
  struct Case {
    double lat, lon;
    int32_t zoom;
    const char *north, *south, *east, *west;
  } cases[] = {
      {53.0, 5.0, 3,
       "53\xB0"
       "10",
       "52\xB0"
       "50",
       "5\xB0"
       "16",
       "4\xB0"
       "43"},  // the documented example
      {53.0, 5.0, 0,
       "53\xB0"
       "01",
       "52\xB0"
       "59",
       "5\xB0"
       "01",
       "4\xB0"
       "58"},  // north on a whole minute
      {53.0, 5.0, 6,
       "55\xB0"
       "00",
       "51\xB0"
       "00",
       "8\xB0"
       "19",
       "1\xB0"
       "40"},
      {-33.5, -70.6, 3,
       "-33\xB0"
       "20",
       "-33\xB0"
       "40",
       "-70\xB0"
       "25",
       "-70\xB0"
       "48"},  // south and west
      {-33.5, -70.6, 0,
       "-33\xB0"
       "29",
       "-33\xB0"
       "31",
       "-70\xB0"
       "35",
       "-70\xB0"
       "38"},
  };
  for (const Case& c : cases) {
    const LineChartExtent e = ChartExtentOf(c.lat, c.lon, c.zoom);
    EXPECT_EQ(Dm(e.North), c.north) << c.lat << " zoom " << c.zoom;
    EXPECT_EQ(Dm(e.South), c.south) << c.lat << " zoom " << c.zoom;
    EXPECT_EQ(Dm(e.East), c.east) << c.lat << " zoom " << c.zoom;
    EXPECT_EQ(Dm(e.West), c.west) << c.lat << " zoom " << c.zoom;
    for (double v : {e.North, e.South, e.East, e.West}) EXPECT_NEAR(v * 60, std::round(v * 60), 1e-6);  // whole minutes
  }
  // Zoom radius table, any other index 5 miles.
  const double radius[] = {1, 2, 5, 10, 20, 60, 120};
  for (int32_t z = 0; z <= 6; ++z) {
    const LineChartExtent e = ChartExtentOf(53.0, 5.0, z);
    EXPECT_NEAR(e.North - 53.0, radius[z] / 60.0, 1e-9) << z;
  }
  EXPECT_NEAR(ChartExtentOf(53.0, 5.0, 9).North - 53.0, 5 / 60.0, 1e-9);
}

TEST(LineChartExtent, CentreHeldAwayFromThePoleAndFolded) {
  double lat = 89.9, lon = 180.5;
  NormalizeChartCentre(lat, lon);
  EXPECT_EQ(lat, 85.0);
  EXPECT_NEAR(lon, -179.5, 1e-9);
  lat = -1e9;
  lon = -180;
  NormalizeChartCentre(lat, lon);
  EXPECT_EQ(lat, -85.0);
  EXPECT_EQ(lon, 180.0);
  lat = NAN;
  lon = INFINITY;
  NormalizeChartCentre(lat, lon);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lon, 0);
  const LineChartExtent e = ChartExtentOf(89.9, 5, 6);
  EXPECT_TRUE(std::isfinite(e.East) && std::isfinite(e.West));
  EXPECT_LT(e.West, e.East);
  EXPECT_NEAR(e.North, 87.0, 1e-9);
}

TEST(LineChartGraticule, StartsAndSnapping) {
  const double latSteps[] = {0.5, 1, 2, 5, 10, 15, 30};
  struct Case {
    double edge;
    int32_t zoom;
    double start;
  } cases[] = {
      // A line on the edge is the first, not the snapped degree a step in.
      {52 + 30 * kMin, 6, 52.5},
      {-(33 + 30 * kMin), 6, -33.5},
      {52 + 30 * kMin, 5, 52.5},
      {52 + 35 * kMin, 6, 53.0},
      {52 + 25 * kMin, 6, 52.0},
      {52 + 15 * kMin, 5, 52.0},
      {52 + 25 * kMin, 5, 52.5},
      {52 + 45 * kMin, 5, 52.5},
      {52 + 55 * kMin, 5, 53.0},
      {52 + 47 * kMin, 3, 52 + 40 * kMin},
      {53.0, 3, 53.0},
      // South and west of 0 the same rule on the signed value: degrees
      // floored, the minutes counted on from there.
      {-(33 + 47 * kMin), 3, -(33 + 50 * kMin)},
      {-(33 + 35 * kMin), 6, -34.0},
      {-(33 + 5 * kMin), 5, -33.0},
      {-(33 + 25 * kMin), 5, -33.5},
      {-(33 + 45 * kMin), 5, -34.0},
      {-(22 + 56 * kMin), 0, -23.0},
      {-(43 + 11 * kMin), 1, -(43 + 20 * kMin)},
      {-(43 + 10 * kMin), 1, -(43 + 10 * kMin)},
      {-(0 + 3 * kMin), 2, -(10 * kMin)},
      {4 + 43 * kMin, 4, 4 + 40 * kMin},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GraticuleStart(c.edge, c.zoom, latSteps[c.zoom]), c.start, 1e-9) << c.edge << " " << c.zoom;
}

// A grid label read back as degrees: an optional "-", degrees, the degree
// sign and minutes with an optional fraction; NAN for any other text.
double ReadGridLabel(const std::string& t) {
  size_t k = t[0] == '-' ? 1 : 0;
  const size_t sign = t.find('\xB0');
  if (sign == std::string::npos || sign == k || sign + 3 > t.size()) return NAN;
  double deg = 0, min = 0, scale = 0;
  for (; k < sign; ++k) {
    if (t[k] < '0' || t[k] > '9') return NAN;
    deg = deg * 10 + (t[k] - '0');
  }
  for (k = sign + 1; k < t.size(); ++k) {
    if (t[k] == '.' && scale == 0 && k > sign + 1) scale = 1;
    else if (t[k] >= '0' && t[k] <= '9') min = scale > 0 ? min + (t[k] - '0') * (scale /= 10) : min * 10 + (t[k] - '0');
    else return NAN;
  }
  if (min >= 60) return NAN;
  return (t[0] == '-' ? -1 : 1) * (deg + min / 60);
}

// Harbours in all four quadrants and the places mirrored through 0, at
// every zoom, and views whose edges lie on grid lines: every parallel and
// meridian of the grid inside the view is drawn (the first on the south and
// west edges or less than a step inside them, the last on the north and
// east ones or less than a step inside), each with its label, every label
// read back equals its line's value, and a view and its mirror image draw
// as many lines and labels.
TEST(LineChartGraticule, EveryLineInsideTheViewInAllFourQuadrants) {
  const std::pair<double, double> harbours[] = {
      {-(22 + 55 * kMin), -(43 + 10 * kMin)}, {-33.906, 18.42}, {-36.84, 174.77}, {-42.88, 147.33},
      {-34.6, -58.37},  {-12.05, -77.15},  {-33.03, -71.63},  {-12.46, 130.84}, {44.65, -63.57},
      {64.15, -21.94},  {50.15, -5.07},    {41.28, -70.1},    {52.96, 4.76},    {1.26, 103.84},
      {21.3, -157.86},  {-0.01, -0.02},    {57.9976, 11.7512}, {-8.77, -13.2},
      // Edges on grid lines: at zoom 6 the south edge on 52 30' (and its
      // mirror's on -56 30'), and whole degrees at every zoom.
      {54.5, 6.0},      {-54.5, -6.0},     {53.0 + 10 * kMin, 5.0}};
  const double latSteps[] = {0.5, 1, 2, 5, 10, 15, 30}, lonSteps[] = {0.5, 1, 2, 5, 10, 20, 40};
  struct Count {
    int parallels = 0, meridians = 0, latLabels = 0, lonLabels = 0;
  };
  auto draw = [](const LineChartExtent& e, int32_t zoom, double latStep, double lonStep) {
    Recorder r;
    DrawGraticule(r, e, zoom);
    // Inside: on the edges too, whatever the rounding of a sum of steps.
    auto in = [](double v, double from, double to) { return v >= from - 1e-9 && v <= to + 1e-9; };
    std::vector<double> lats, lons;
    for (const auto& l : r.lines) {
      if (l.y1 == l.y2 && in(l.y1, e.South, e.North)) lats.push_back(l.y1);
      if (l.x1 == l.x2 && in(l.x1, e.West, e.East)) lons.push_back(l.x1);
    }
    Count c;
    c.parallels = static_cast<int>(lats.size());
    c.meridians = static_cast<int>(lons.size());
    const double latLabelX = e.West + 0.00625 * (e.East - e.West);
    for (const auto& t : r.texts) {
      // Each label names its own line: a parallel's at its latitude, a
      // meridian's at its longitude.
      const bool parallel = t.x == latLabelX;
      EXPECT_NEAR(ReadGridLabel(t.text), parallel ? t.y : t.x, 1e-9) << t.text;
      if (parallel && in(t.y, e.South, e.North)) ++c.latLabels;
      else if (!parallel && in(t.x, e.West, e.East)) ++c.lonLabels;
    }
    // No line of the grid missing at either edge or between.
    auto whole = [](const std::vector<double>& v, double from, double to, double step, const char* what) {
      ASSERT_FALSE(v.empty()) << what;
      EXPECT_LT(v.front() - from, step / 60 - 1e-9) << what << " first " << v.front();
      EXPECT_LT(to - v.back(), step / 60 - 1e-9) << what << " last " << v.back();
      for (size_t k = 1; k < v.size(); ++k) EXPECT_NEAR(v[k] - v[k - 1], step / 60, 1e-9) << what;
    };
    whole(lats, e.South, e.North, latStep, "parallels");
    whole(lons, e.West, e.East, lonStep, "meridians");
    // Parallels lie on multiples of their step.
    for (double v : lats) EXPECT_NEAR(std::remainder(v * 60, latStep), 0, 1e-6) << v;
    EXPECT_EQ(c.latLabels, c.parallels);
    EXPECT_GE(c.lonLabels, c.meridians - 2);
    return c;
  };
  for (const auto& [lat, lon] : harbours)
    for (int32_t zoom = 0; zoom <= 6; ++zoom) {
      SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon) + " zoom " + std::to_string(zoom));
      const LineChartExtent e = ChartExtentOf(lat, lon, zoom);
      const LineChartExtent mirror{-e.North, -e.East, -e.South, -e.West};
      const double latStep = latSteps[zoom], lonStep = lonSteps[zoom];
      const Count here = draw(e, zoom, latStep, lonStep), there = draw(mirror, zoom, latStep, lonStep);
      EXPECT_EQ(here.parallels, there.parallels);
      EXPECT_EQ(here.latLabels, there.latLabels);
      // The meridians of zooms 5 and 6 run from a snapped degree or half
      // degree, which a mirror image need not share.
      if (zoom <= 4) {
        EXPECT_EQ(here.meridians, there.meridians);
      }
      EXPECT_NEAR(here.lonLabels, there.lonLabels, zoom <= 4 ? 2 : 3);
    }
}

TEST(LineChartGraticule, ParallelsMeridiansAndLabels) {
  Recorder r;
  LineChartExtent e{52 + 35 * kMin, 4.0, 54 + 35 * kMin, 7.0};
  DrawGraticule(r, e, 6);
  EXPECT_EQ(r.clears, 1);
  EXPECT_EQ(r.west, 4.0);
  EXPECT_EQ(r.north, e.North);
  ASSERT_FALSE(r.lines.empty());
  // Parallels every 30 minutes from 53 degrees, dotted, width 1, colour 9.
  EXPECT_NEAR(r.lines[0].y1, 53.0, 1e-9);
  EXPECT_EQ(r.lines[0].style, 3);
  EXPECT_EQ(r.lines[0].width, 1);
  EXPECT_EQ(r.lines[0].colour, 9);
  int parallels = 0;
  for (const auto& l : r.lines)
    if (l.y1 == l.y2) ++parallels;
  EXPECT_EQ(parallels, 4);  // 53, 53.5, 54, 54.5
  ASSERT_NE(r.FindText("53\xB0"
                       "00"),
            nullptr);
  EXPECT_NEAR(r.FindText("53\xB0"
                         "00")
                  ->x,
              4.0 + 0.00625 * 3.0, 1e-9);
  // Meridians every 40 minutes from 4 degrees; labels from the third on.
  EXPECT_EQ(r.FindText("4\xB0"
                       "00"),
            nullptr);
  EXPECT_EQ(r.FindText("4\xB0"
                       "40"),
            nullptr);
  ASSERT_NE(r.FindText("5\xB0"
                       "20"),
            nullptr);
  EXPECT_NEAR(r.FindText("5\xB0"
                         "20")
                  ->y,
              e.South + 0.025 * 2.0, 1e-9);
  EXPECT_NE(r.FindText("6\xB0"
                       "40"),
            nullptr);
}

// Parallel labels are degrees and minutes that begin inside the west edge;
// meridian labels stay centred on their meridian.
TEST(LineChartGraticule, LatitudeLabelsBeginInsideTheChart) {
  for (const int32_t zoom : {0, 3, 6}) {
    Recorder r;
    const LineChartExtent e = ChartExtentOf(53.1, 4.9, zoom);
    DrawGraticule(r, e, zoom);
    int parallels = 0;
    for (const auto& t : r.texts) {
      if (t.x != e.West + 0.00625 * (e.East - e.West)) {
        EXPECT_EQ(t.hAlign, 2) << zoom << " " << t.text;
        continue;
      }
      ++parallels;
      EXPECT_EQ(t.hAlign, 1) << zoom << " " << t.text;
      // Degrees, the degree sign and whole minutes: "52\xB005", and at zoom
      // 0 the half minutes too: "52\xB005.5".
      const bool half = zoom == 0 && t.text.size() == 7 && t.text.ends_with(".5");
      ASSERT_TRUE(t.text.size() == 5u || half) << zoom << " " << t.text;
      EXPECT_TRUE(t.text[0] == '5' && t.text[2] == '\xB0') << zoom << " " << t.text;
    }
    EXPECT_GT(parallels, 1) << zoom;
  }
}

TEST(LineChartGraticule, ZeroCrossingAndPoleEnd) {
  Recorder r;
  DrawGraticule(r, ChartExtentOf(0.0, 0.0, 0), 0);
  // A parallel through the equator is exactly 0.
  bool equator = false;
  for (const auto& l : r.lines)
    if (l.y1 == 0.0 && l.y2 == 0.0) equator = true;
  EXPECT_TRUE(equator);
  Recorder pole;
  DrawGraticule(pole, ChartExtentOf(1e6, 1e6, 6), 6);  // held at 85 degrees: ends
  EXPECT_GT(pole.lines.size(), 0u);
  EXPECT_LT(pole.lines.size(), 200u);
}

TEST(LineChartLayers, WaypointColoursAndNames) {
  struct Case {
    const char* comment;
    int32_t colour;
  } cases[] = {{"haven groen", 14}, {"ROOD EN GREEN", 14}, {"R0T", 12}, {"boei rode", 12},
               {"gelb", 2},         {"none", 0},           {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(WaypointCommentColour(c.comment), c.colour) << c.comment;

  Stores s;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentWaypoints->Add(Point(1, "IN", 53.0, 5.0, "groen"));
  CurrentWaypoints->Add(Point(2, "OUT", 54.0, 5.0, "rood"));
  const LineChartExtent e = ChartExtentOf(53.0, 5.0, 3);
  Recorder r;
  LineChartLayers layers;
  PaintWaypointLayer(r, e, layers);
  ASSERT_EQ(r.markers.size(), 1u);
  EXPECT_EQ(r.markers[0].type, 1);
  EXPECT_EQ(r.markers[0].colour, 14);
  ASSERT_NE(r.FindText("IN"), nullptr);
  EXPECT_NEAR(r.FindText("IN")->y, 53.0 + 0.05 * (e.North - e.South), 1e-9);
  Recorder hidden;
  layers.HideNames = true;
  PaintWaypointLayer(hidden, e, layers);
  EXPECT_EQ(hidden.markers.size(), 1u);
  EXPECT_TRUE(hidden.texts.empty());
  layers.HideWaypoints = true;
  Recorder none;
  PaintWaypointLayer(none, e, layers);
  EXPECT_TRUE(none.markers.empty());
}

TEST(LineChartLayers, AisTargets) {
  Stores s;
  AisTargets = std::make_unique<TAISClass>(false, "");
  auto add = [](int32_t mmsi, double lat, double sog, const char* name, const char* call) {
    TAISRec t;
    ClearTAisRec(t);
    t.Report.MMSI = mmsi;
    t.Report.Pos = LatLonToPosition(lat, 5.0);
    t.Report.SOG = sog;
    t.Report.COG = 90;
    t.Report.ShipName = name;
    t.Report.CallSign = call;
    AisTargets->Add(t);
  };
  add(244123456, 53.0, 10.0, "FAST", "PD1");
  add(244123457, 53.05, 0.0, "", "");
  add(2441234, 52.95, 0.0, "BASE", "");
  const LineChartExtent e = ChartExtentOf(53.0, 5.0, 3);
  Recorder r;
  PaintAisLayer(r, e);
  ASSERT_EQ(r.markers.size(), 3u);
  EXPECT_EQ(r.markers[0].type, 2);
  EXPECT_EQ(r.markers[0].colour, 12);
  EXPECT_EQ(r.markers[1].colour, 14);
  ASSERT_NE(r.FindText("244123456"), nullptr);
  EXPECT_EQ(r.FindText("244123456")->colour, 12);
  EXPECT_NE(r.FindText("FAST (PD1)"), nullptr);
  EXPECT_NE(r.FindText("10.0 knots, 90 \xB0"), nullptr);
  EXPECT_NE(r.FindText("002441234"), nullptr);
  EXPECT_NE(r.FindText("shore station"), nullptr);
  EXPECT_NE(r.FindText("BASE"), nullptr);
  // Only the moving target has its 15-minute arrow: 2.5 nm east.
  ASSERT_EQ(r.arrows.size(), 1u);
  EXPECT_EQ(r.arrows[0].colour, 12);
  EXPECT_NEAR(r.arrows[0].y2, 53.0, 1e-3);
  EXPECT_NEAR((r.arrows[0].x2 - 5.0) * 60 * std::cos(53.0 * M_PI / 180), 2.5, 0.01);
}

TEST(LineChartLayers, ChartLineCrossingTheExtent) {
  Stores s;
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  ChartPoints->Add(Point(1, "A", 53.0, 4.0));
  ChartPoints->Add(Point(2, "B", 53.0, 5.0));
  ChartPoints->Add(Point(3, "C", 53.0, 6.0));
  ChartPoints->Add(Point(4, "FAR", 60.0, 6.0));
  ChartLines->Add(LineOf(1, {1, 2, 3}));
  ChartLines->Add(LineOf(2, {4, 4}));  // wholly outside: skipped by its box
  const LineChartExtent e = ChartExtentOf(53.0, 5.0, 3);
  Recorder r;
  LineChartLayers layers;
  ChartLineCache cache;
  PaintChartLines(r, e, layers, cache);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_NEAR(r.lines[0].x1, e.West, 1e-9);
  EXPECT_NEAR(r.lines[1].x2, e.East, 1e-9);
  EXPECT_EQ(r.lines[0].width, 1);
  EXPECT_EQ(r.lines[0].colour, 0);
  EXPECT_TRUE(r.markers.empty());
  // Zoom 0 draws wide lines in colour 8; chart points show their names.
  layers.ZoomIndex = 0;
  layers.ShowChartPoints = true;
  Recorder z;
  PaintChartLines(z, ChartExtentOf(53.0, 5.0, 0), layers, cache);
  EXPECT_EQ(z.lines.size(), 2u);
  EXPECT_EQ(z.lines[0].width, 2);
  EXPECT_EQ(z.lines[0].colour, 8);
  ASSERT_EQ(z.markers.size(), 1u);
  EXPECT_NE(z.FindText("  B"), nullptr);
  EXPECT_EQ(cache.Builds(), 1);  // decoded once
  ChartPoints->Add(Point(5, "D", 53.1, 5.1));
  ChartLines->Add(LineOf(3, {5, 2}));
  Recorder again;
  PaintChartLines(again, e, layers, cache);
  EXPECT_EQ(cache.Builds(), 2);
  EXPECT_EQ(again.lines.size(), 3u);
}

// The segments inside the view go as runs, those that cross its edge as
// clipped lines, in the line's order; with the chart points shown, whose
// figures come between the segments, every segment goes alone.
TEST(LineChartLayers, ChartLineRunsInsideTheViewGoAsPolylines) {
  Stores s;
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  const double at[][2] = {{53.0, 4.95},  {53.01, 4.96}, {53.02, 4.97}, {53.03, 4.98}, {53.5, 5.0},
                          {53.05, 5.0},  {53.06, 5.01}, {53.07, 5.02}, {53.5, 5.1},  {53.08, 5.03},
                          {53.09, 5.04}};
  std::vector<int32_t> numbers;
  for (int32_t k = 0; k < 11; ++k) {
    ChartPoints->Add(Point(k + 1, "P" + std::to_string(k + 1), at[k][0], at[k][1]));
    numbers.push_back(k + 1);
  }
  ChartLines->Add(LineOf(1, numbers));
  const LineChartExtent e = ChartExtentOf(53.0, 5.0, 3);
  ASSERT_FALSE(e.Inside(53.5, 5.0));
  ChartLineCache cache;
  LineChartLayers layers;
  Recorder r;
  PaintChartLines(r, e, layers, cache);
  // Points 1-4 and 6-8 as polylines; 10-11 a single line.
  EXPECT_EQ(r.polylines, (std::vector<size_t>{4, 3}));
  // Line k is segment k: those across the north edge cut there, the others
  // between their decoded points.
  ASSERT_EQ(r.lines.size(), 10u);
  for (size_t k = 0; k < r.lines.size(); ++k) {
    SCOPED_TRACE(k);
    if (k == 3 || k == 7) {
      EXPECT_NEAR(r.lines[k].y2, e.North, 1e-9);
    } else if (k == 4 || k == 8) {
      EXPECT_NEAR(r.lines[k].y1, e.North, 1e-9);
    } else {
      const std::vector<ChartLineCache::Point>& points = cache.Lines()[0].Points;
      EXPECT_EQ(r.lines[k].x1, points[k].Lon);
      EXPECT_EQ(r.lines[k].y1, points[k].Lat);
      EXPECT_EQ(r.lines[k].x2, points[k + 1].Lon);
      EXPECT_EQ(r.lines[k].y2, points[k + 1].Lat);
    }
  }
  // The chart points' figures between the segments: no runs.
  layers.ShowChartPoints = true;
  Recorder p;
  PaintChartLines(p, e, layers, cache);
  EXPECT_TRUE(p.polylines.empty());
  EXPECT_EQ(p.lines.size(), 10u);
  EXPECT_EQ(p.markers.size(), 9u);
}

TEST(LineChartLayers, GribNodes) {
  Stores s;
  TempDir dir;
  WriteFile(dir.file("ZORVANT_grib.INI"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
  WriteFile(dir.file("ZORVANT_grib.dat"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
  ScriptedPrompt prompt;
  CurrentGrib = std::make_unique<TGRIBClass>(dir.file("ZORVANT_grib.dat"), true);
  ASSERT_EQ(CurrentGrib->Count(), 1);
  GribAvailable = true;
  LineChartLayers layers;
  layers.ShowGrib = true;
  layers.SelectedGrib = "006hr fcst:";
  layers.ZoomIndex = 6;
  // Node 1 (52 N, 2 E): u 5, v 0: 9.7 knots, force 3, from 270.
  const LineChartExtent e = ChartExtentOf(52.0, 2.0, 6);
  Recorder r;
  PaintGribLayer(r, e, layers);
  ASSERT_FALSE(r.markers.empty());
  EXPECT_EQ(r.markers[0].colour, 3);
  EXPECT_NE(r.FindText("006hr fcst:"), nullptr);
  EXPECT_NE(r.FindText("3 Bf"), nullptr);
  EXPECT_NE(r.FindText("270.0 \xB0"), nullptr);
  ASSERT_FALSE(r.arrows.empty());
  // 3 Bf times 3 miles at zoom 6, blowing towards 90 (east).
  EXPECT_NEAR(r.arrows[0].y2, 52.0, 1e-3);
  EXPECT_NEAR((r.arrows[0].x2 - 2.0) * 60 * std::cos(52.0 * M_PI / 180), 9.0, 0.05);
  // The texts' numbers: the same number exactly for the same text.
  const std::vector<GribNodeFigures> nodes = GribNodesInView(e, layers);
  ASSERT_GT(nodes.size(), 1u);
  std::map<int32_t, std::string> textOf;
  std::map<std::string, int32_t> idOf;
  for (const GribNodeFigures& f : nodes)
    for (auto [id, text] : {std::pair{f.ForceTextId, f.ForceText}, std::pair{f.DirTextId, f.DirText}}) {
      ASSERT_GE(id, 0);
      EXPECT_EQ(textOf.emplace(id, *text).first->second, *text);
      EXPECT_EQ(idOf.emplace(*text, id).first->second, id);
    }
  EXPECT_GT(idOf.size(), 2u);
  // A forecast text that is not loaded draws nothing; so does the switch off.
  layers.SelectedGrib = "012hr fcst:";
  Recorder none;
  PaintGribLayer(none, e, layers);
  EXPECT_TRUE(none.markers.empty());

  // A missing value: texts, no arrow.
  TGRIBRec rec;
  ClearGribRec(rec);
  rec.forecast = "000hr fcst:";
  rec.lat1 = rec.lat2 = 52.0;
  rec.lon1 = rec.lon2 = 2.0;
  rec.nx = rec.ny = 1;
  rec.values = std::vector<GribValue>{{1, 9.999e20, 9.999e20}};
  CurrentGrib->Add(rec);
  layers.SelectedGrib = "000hr fcst:";
  Recorder missing;
  PaintGribLayer(missing, e, layers);
  EXPECT_NE(missing.FindText("x Bf"), nullptr);
  EXPECT_NE(missing.FindText("n.a.n. \xB0"), nullptr);
  EXPECT_TRUE(missing.arrows.empty());
}

// Grids in 0..360 and across 180, and views across 180: each node is drawn
// at its longitude taken into the view's frame, its arrow beside it.
TEST(LineChartLayers, GribNodesOnEveryLongitudeFrame) {
  const struct {
    const char* name;
    int32_t nx;
    double lon1, lon2, centre;
    std::vector<double> xs;
  } cases[] = {
      {"grid in 0..360, view at 79 W", 11, 280, 290, -79, {-80, -79, -78, -77, -76}},
      {"grid 179 -> -179, view at 180", 3, 179, -179, 180, {179, 180, 181}},
      {"grid 170 -> 190, view at 179 W", 21, 170, 190, -179, {-182, -181, -180, -179, -178, -177, -176}},
      {"grid west of 180, view across 180", 5, -179, -175, 179, {181, 182}},
      {"grid east of 180, view across 180 west", 5, 176, 180, -179, {-182, -181, -180}},
  };
  for (const auto& c : cases) {
    Stores s;
    CurrentGrib = std::make_unique<TGRIBClass>("", false);
    TGRIBRec rec;
    ClearGribRec(rec);
    rec.forecast = "006hr fcst:";
    rec.nx = c.nx;
    rec.ny = 1;
    rec.lat1 = rec.lat2 = 50;
    rec.lon1 = c.lon1;
    rec.lon2 = c.lon2;
    rec.values.emplace();
    for (int32_t k = 1; k <= c.nx; ++k) rec.values->push_back({k, 5, 0});
    CurrentGrib->Add(rec);
    GribAvailable = true;
    LineChartLayers layers;
    layers.ShowGrib = true;
    layers.SelectedGrib = rec.forecast;
    layers.ZoomIndex = 6;
    Recorder r;
    PaintGribLayer(r, ChartExtentOf(50, c.centre, 6), layers);
    std::vector<double> xs;
    for (const auto& m : r.markers) xs.push_back(std::round(m.x * 1e6) / 1e6);
    EXPECT_EQ(xs, c.xs) << c.name;
    ASSERT_EQ(r.arrows.size(), r.markers.size()) << c.name;
    for (const auto& a : r.arrows) EXPECT_NEAR(a.x2 - a.x1, 9.0 / (60 * std::cos(50 * M_PI / 180)), 0.01) << c.name;
  }
}

TEST(LineChartLayers, TrackLabelsOnlyInside) {
  Stores s;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Pos = LatLonToPosition(53.0, 5.0);
  p.Sog = 5.5;
  p.Cog = 181;
  p.Id = 1;
  p.DateText = "150323";
  p.TimeText = "120000";
  ASSERT_TRUE(CurrentTrack->Add(p));
  p.Pos = LatLonToPosition(58.0, 5.0);
  p.Id = 2;
  p.TimeText = "120100";
  ASSERT_TRUE(CurrentTrack->Add(p));
  Recorder r;
  TrackCache cache;
  PaintTrackLayer(r, ChartExtentOf(53.0, 5.0, 3), cache);
  ASSERT_EQ(r.markers.size(), 1u);
  EXPECT_EQ(r.markers[0].type, 10);
  EXPECT_EQ(r.markers[0].colour, 7);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0].text, "5.50 / 181");
}

TEST(LineChartCollect, VisibleSegmentsShareTheirEnds) {
  Stores s;
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  ChartPoints->Add(Point(1, "A", 53.0, 4.0));  // west of the view
  ChartPoints->Add(Point(2, "B", 53.0, 5.0));
  ChartPoints->Add(Point(3, "C", 53.05, 5.1));
  ChartPoints->Add(Point(4, "FAR", 60.0, 5.0));
  ChartLines->Add(LineOf(1, {1, 2, 3}));
  ChartLines->Add(LineOf(2, {3, 2}));  // its ends are points already collected
  ChartLines->Add(LineOf(3, {4, 4}));
  const LineChartExtent e = ChartExtentOf(53.0, 5.0, 3);
  TWayPointClass points(false, "", 1);
  TRouteClass lines(false, "", 1);
  CollectVisible(e, points, lines);
  ASSERT_EQ(lines.Count, 3);
  EXPECT_EQ(points.Count, 3);  // the clipped west end, B and C
  EXPECT_EQ(lines.Oldest->Name, "01");
  EXPECT_EQ(lines.Newest->Name, "03");
  for (TRouteRec* l = lines.Oldest; l; l = l->Newer) EXPECT_EQ(l->Points->Count, 2) << l->Name;
  TWayPointRec* west = points.FindByNumber(1);
  ASSERT_NE(west, nullptr);
  EXPECT_EQ(west->Data.Name, DefaultPointName(1));
  EXPECT_NEAR(PosTextToDegrees(west->Data.Pos.Lon, west->Data.Pos.EW), e.West, 1e-4);
}

TEST(LineChartView, PixelToPosition) {
  const LineChartExtent e{52.0, 4.0, 54.0, 6.0};
  double lat = 0, lon = 0;
  ChartPixelToLatLon(e, 558, 558, 279, 279, lat, lon);
  EXPECT_NEAR(lat, 53.0, 1e-9);
  EXPECT_NEAR(lon, 5.0, 1e-9);
  ChartPixelToLatLon(e, 558, 558, 0, 558, lat, lon);
  EXPECT_NEAR(lat, 52.0, 1e-9);
  EXPECT_NEAR(lon, 4.0, 1e-9);
}

}  // namespace
