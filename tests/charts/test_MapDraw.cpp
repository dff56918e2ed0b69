#include "charts/MapDraw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Fakes.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

// Every call the drawing makes.
struct Call {
  enum Kind { Clear, Stretch, Marker, Line, Polyline, Text } kind = Clear;
  int32_t x = 0, y = 0, x2 = 0, y2 = 0;
  int32_t shape = -1;
  int32_t colour = -1;
  std::string text;
  std::vector<ScreenPoint> points;
};

Call Mk(Call::Kind kind, int32_t x = 0, int32_t y = 0, int32_t x2 = 0, int32_t y2 = 0) {
  Call c;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y2;
  return c;
}

class RecordingCanvas : public ChartCanvas {
 public:
  std::vector<Call> calls;
  int repaints = 0;  // ClearMarks: a repaint, not a redraw under the marks
  void Clear() override { calls.push_back(Mk(Call::Clear)); }
  void ClearMarks() override { ++repaints; }
  void StretchChart(int32_t l, int32_t t, int32_t r, int32_t b) override {
    calls.push_back(Mk(Call::Stretch, l, t, r, b));
  }
  void Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) override {
    Call c = Mk(Call::Marker, sx, sy);
    c.shape = shape;
    c.colour = colour;
    calls.push_back(c);
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) override {
    Call c = Mk(Call::Line, x1, y1, x2, y2);
    c.colour = colour;
    calls.push_back(c);
  }
  void Polyline(const std::vector<ScreenPoint>& points, int32_t colour) override {
    Call c = Mk(Call::Polyline);
    c.points = points;
    c.colour = colour;
    calls.push_back(c);
  }
  void Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) override {
    Call c = Mk(Call::Text, sx, sy);
    c.text = text;
    c.colour = colour;
    calls.push_back(c);
  }
  std::vector<Call> Of(Call::Kind kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  const Call* TextOf(const std::string& text) const {
    for (const Call& c : calls)
      if (c.kind == Call::Text && c.text == text) return &c;
    return nullptr;
  }
};

// Position text of a pixel on the fixture chart: 0.1' per pixel from 53 N 5 E.
std::string LatText(int32_t row) {
  char ns = 'N';
  return DegreesToPosText(ns, 53.0 - row / 600.0);
}
std::string LonText(int32_t col) {
  char ew = 'E';
  return DegreesToPosText(ew, 5.0 + col / 600.0);
}
PositionRec PosAt(int32_t col, int32_t row) { return {LatText(row), 'N', LonText(col), 'E'}; }
double LatAt(int32_t row) { return 53.0 - row / 600.0; }
double LonAt(int32_t col) { return 5.0 + col / 600.0; }

TWayPointRec Waypoint(int32_t number, int32_t col, int32_t row, const std::string& name, const std::string& comment) {
  TWayPointRec w;
  w.Number = number;
  w.Data.Pos = PosAt(col, row);
  w.Data.Name = name;
  w.Data.Comment = comment;
  return w;
}

TRouteRec Line(int32_t number, const std::string& name, std::initializer_list<int32_t> points) {
  TRouteRec r;
  r.Number = number;
  r.Name = name;
  r.Points = std::make_unique<TIntList>();
  int32_t key = 0;
  for (int32_t p : points) r.Points->Add(++key, p);
  return r;
}

class MapDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentMap;
    savedAis_ = AisConnection;
    savedTestMode_ = TestMode;
    CurrentMap = MapRec{};
    ResetChart(CurrentMap);
    map().ChartLoaded = 1;
    map().Calibrated = 1;
    map().xpixels = 800;
    map().ypixels = 600;
    map().x0 = 5.0;
    map().xscale = 1.0 / 600;
    map().y0 = 53.0;
    map().yscale = 1.0 / 600;
    map().ZoomFactor = 1.0;
    state.View = {400, 300, 400, 300};
    state.ShowWaypoints = true;
    AisConnection.Com.range = 2;
    AisConnection.Com.hide = 0;
    TestMode = 0;
  }
  void TearDown() override {
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    RigPoints.reset();
    WindFarmPoints.reset();
    WindFarmLines.reset();
    AisTargets.reset();
    CurrentTrack.reset();
    CurrentGrib.reset();
    DigitizedPoints.reset();
    DigitizedLines.reset();
    CurrentMap = saved_;
    AisConnection = savedAis_;
    TestMode = savedTestMode_;
  }
  MapRec& map() { return CurrentMap; }
  void Paint() {
    canvas.calls.clear();
    TMapDrawing(canvas, map(), state).PaintChart();
  }
  MapTickResult Tick() {
    canvas.calls.clear();
    return TMapDrawing(canvas, map(), state).PositionTick();
  }
  // A current fix at that pixel of the fixture chart.
  NavStateRec& FixAt(int32_t col, int32_t row) {
    NavStateRec& nav = map().NavState;
    nav.PositionValid = 1;
    nav.LatDeg = LatAt(row);
    nav.LonDeg = LonAt(col);
    NavGiven(nav, nvPosition);
    return nav;
  }
  TAISRec* AddTarget(int32_t mmsi, int32_t col, int32_t row, double sog, double cog) {
    if (!AisTargets) AisTargets = std::make_unique<TAISClass>(false, "");
    TAISRec t;
    t.Number = AisTargets->MaxNumber() + 1;
    t.Report.MMSI = mmsi;
    t.Report.Pos = PosAt(col, row);
    t.Report.SOG = sog;
    t.Report.COG = cog;
    return AisTargets->Add(t);
  }

  RecordingCanvas canvas;
  MapWindowState state;
  FakeClock clock;

 private:
  MapRec saved_;
  ConnectRec savedAis_;
  int32_t savedTestMode_ = 0;
};

TEST(MapDrawColours, WaypointColourWords) {
  const std::pair<const char*, int32_t> cases[] = {
      {"harbour of Rotterdam", mapcolour::Red},  // "ROT"
      {"GR0EN buoy", mapcolour::Green},
      {"groen en rood", mapcolour::Green},  // green words first
      {"Red light", mapcolour::Red},
      {"rode ton", mapcolour::Red},
      {"gelb", mapcolour::Yellow},
      {"yellow and rood", mapcolour::Red},
      {"cardinal north", mapcolour::Black},
      {"", mapcolour::Black},
  };
  for (auto [comment, colour] : cases) EXPECT_EQ(WaypointColour(comment), colour) << comment;
}

TEST_F(MapDrawTest, NothingWithoutAChartAndTheChartPartFirst) {
  map().ChartLoaded = 0;
  Paint();
  EXPECT_TRUE(canvas.calls.empty());

  map().ChartLoaded = 1;
  Paint();
  ASSERT_GE(canvas.calls.size(), 2u);
  EXPECT_EQ(canvas.calls[0].kind, Call::Clear);
  EXPECT_EQ(canvas.calls[1].kind, Call::Stretch);
  EXPECT_EQ(canvas.calls[1].x, 0);
  EXPECT_EQ(canvas.calls[1].x2, 400);
  // Scrolled and zoomed: the part (hs - W z, vs - H z) .. (hs, vs); a negative
  // left edge starts at 0 and spans W z.
  map().ZoomFactor = 0.5;
  state.View = {400, 300, 700, 100};
  Paint();
  EXPECT_EQ(canvas.calls[1].x, 500);
  EXPECT_EQ(canvas.calls[1].y, 0);
  EXPECT_EQ(canvas.calls[1].x2, 700);
  EXPECT_EQ(canvas.calls[1].y2, 150);
  // A hidden window is not cleared.
  state.Visible = false;
  Paint();
  EXPECT_EQ(canvas.calls[0].kind, Call::Stretch);
}

TEST_F(MapDrawTest, WaypointsWithColoursNamesAndTheExtent) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentWaypoints->Add(Waypoint(1, 100, 120, "ROTT", "to Rotterdam"));
  CurrentWaypoints->Add(Waypoint(2, 200, 60, "G1", "GR0EN"));
  CurrentWaypoints->Add(Waypoint(3, 300, 240, "B", "nothing"));
  CurrentWaypoints->Add(Waypoint(4, 500, 100, "FAR", "outside"));  // beyond x 400
  state.ShowNames = true;
  Paint();
  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].x, 100);
  EXPECT_EQ(markers[0].y, 120);
  EXPECT_EQ(markers[0].shape, MarkerDisc);
  EXPECT_EQ(markers[0].colour, mapcolour::Red);
  EXPECT_EQ(markers[1].colour, mapcolour::Green);
  EXPECT_EQ(markers[2].colour, mapcolour::Black);
  // The name 0.05 of the extent height (300 rows) above: 15 rows.
  const Call* name = canvas.TextOf("ROTT");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->x, 100);
  EXPECT_EQ(name->y, 105);
  EXPECT_EQ(name->colour, mapcolour::Black);
  EXPECT_EQ(canvas.TextOf("FAR"), nullptr);

  state.ShowNames = false;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Text).empty());
  state.ShowWaypoints = false;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
  // Uncalibrated: no overlays.
  state.ShowWaypoints = true;
  map().Calibrated = 0;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
}

TEST_F(MapDrawTest, ActiveRouteSkipsMissingWaypoints) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentWaypoints->Add(Waypoint(1, 50, 50, "A", ""));
  CurrentWaypoints->Add(Waypoint(3, 250, 150, "C", ""));
  CurrentWaypoints->Add(Waypoint(5, 350, 250, "E", ""));
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  // Middle point 2 and last point 4 have no waypoint.
  const TRouteRec* r1 = CurrentRoutes->Add(Line(1, "R1", {1, 2, 3, 4}));
  CurrentRoutes->Add(Line(2, "R2", {5, 1}));
  state.ShowWaypoints = false;
  state.ActiveRouteId = r1->Id;
  Paint();
  const auto lines = canvas.Of(Call::Line);
  ASSERT_EQ(lines.size(), 1u);
  // Walked from the last point: 3 to 1.
  EXPECT_EQ(lines[0].x, 250);
  EXPECT_EQ(lines[0].y, 150);
  EXPECT_EQ(lines[0].x2, 50);
  EXPECT_EQ(lines[0].y2, 50);
  EXPECT_EQ(lines[0].colour, mapcolour::Red);

  state.ActiveRouteId = 0;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Line).empty());
}

TEST_F(MapDrawTest, ActiveRouteIsTheChosenOneOfRoutesOfOneName) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentWaypoints->Add(Waypoint(1, 50, 50, "A", ""));
  CurrentWaypoints->Add(Waypoint(2, 250, 150, "B", ""));
  CurrentWaypoints->Add(Waypoint(3, 350, 250, "C", ""));
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  const TRouteRec* first = CurrentRoutes->Add(Line(1, "HOME", {1, 2}));
  const TRouteRec* second = CurrentRoutes->Add(Line(2, "HOME", {2, 3}));
  state.ShowWaypoints = false;
  for (const TRouteRec* chosen : {first, second}) {
    state.ActiveRouteId = chosen->Id;
    Paint();
    const auto lines = canvas.Of(Call::Line);
    ASSERT_EQ(lines.size(), 1u);
    const int32_t x = chosen == first ? 50 : 250;
    EXPECT_EQ(lines[0].x2, x) << chosen->Number;
  }
}

TEST_F(MapDrawTest, RigsAndAClosedWindFarmWithAMissingPoint) {
  RigPoints = std::make_unique<TWayPointClass>(false, "", 1);
  RigPoints->Add(Waypoint(1, 40, 80, "K13", ""));
  WindFarmPoints = std::make_unique<TWayPointClass>(false, "", 1);
  WindFarmPoints->Add(Waypoint(1, 100, 100, "", ""));
  WindFarmPoints->Add(Waypoint(2, 200, 100, "", ""));
  WindFarmPoints->Add(Waypoint(4, 200, 190, "", ""));
  WindFarmLines = std::make_unique<TRouteClass>(false, "", 1);
  WindFarmLines->Add(Line(1, "Egmond", {1, 2, 3, 4}));  // point 3 missing
  WindFarmLines->ClosedOutline = true;
  Paint();

  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].shape, MarkerDisc);
  EXPECT_EQ(markers[0].colour, mapcolour::Red);
  EXPECT_EQ(markers[1].shape, MarkerSquare);
  EXPECT_EQ(markers[1].colour, mapcolour::Black);
  ASSERT_NE(canvas.TextOf("K13"), nullptr);
  EXPECT_EQ(canvas.TextOf("K13")->y, 65);

  const auto lines = canvas.Of(Call::Line);
  ASSERT_EQ(lines.size(), 3u);  // 4-2, 2-1 and the closing 1-4
  for (const Call& l : lines) EXPECT_EQ(l.colour, mapcolour::Blue);
  EXPECT_EQ(lines[0].x, 200);
  EXPECT_EQ(lines[0].y, 190);
  EXPECT_EQ(lines[0].x2, 200);
  EXPECT_EQ(lines[0].y2, 100);
  EXPECT_EQ(lines[2].x, 100);
  EXPECT_EQ(lines[2].x2, 200);
  EXPECT_EQ(lines[2].y2, 190);
  // The label at the mean of the three points found.
  const Call* label = canvas.TextOf("windfarm Egmond");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->x, 167);
  EXPECT_EQ(label->y, 130);

  // Open outline: no closing line and no label; a line without points found
  // gets no label either.
  WindFarmLines->ClosedOutline = false;
  Paint();
  EXPECT_EQ(canvas.Of(Call::Line).size(), 2u);
  EXPECT_EQ(canvas.TextOf("windfarm Egmond"), nullptr);
  WindFarmLines->ClosedOutline = true;
  WindFarmLines->Add(Line(2, "Ghost", {7, 8}));
  Paint();
  EXPECT_EQ(canvas.TextOf("windfarm Ghost"), nullptr);
}

TEST_F(MapDrawTest, SubFramesOnlyOutsideDigitizeAndSetup) {
  SubFrameRec& f = map().SubFrames[4];
  f.ChartFile = "/charts/detail.bmp";
  f.UpperLeft.Data.Pos = PosAt(100, 50);
  f.LowerRight.Data.Pos = PosAt(300, 250);
  f.BorderColour = 65280;
  map().Calibrated = 1;
  Paint();
  auto lines = canvas.Of(Call::Line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].x, 100);
  EXPECT_EQ(lines[0].y, 50);
  EXPECT_EQ(lines[0].x2, 300);
  EXPECT_EQ(lines[0].y2, 50);
  EXPECT_EQ(lines[1].x2, 300);
  EXPECT_EQ(lines[1].y2, 250);
  for (const Call& l : lines) EXPECT_EQ(l.colour, 65280);
  state.DigitizeOrSetupPage = true;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Line).empty());
}

TEST_F(MapDrawTest, AisTargetColoursAndTexts) {
  state.OwnPositionKnown = true;
  state.OwnPosition = PosAt(200, 150);
  map().NavState.VectorHours = 0.25;
  AddTarget(244000001, 300, 150, 12, 90);                 // fast and far: red
  AddTarget(244000002, 205, 150, 2, 0);                   // slow, inside 2 nm: red
  TAISRec* slow = AddTarget(244000003, 50, 280, 2, 180);  // slow and far: green
  slow->Report.CallSign = "PD1234";
  TAISRec* named = AddTarget(244000004, 380, 20, 0, 0);
  named->Report.ShipName = "ZEUS";
  named->Report.CallSign = "PB5";
  AddTarget(2440001, 100, 100, 0, 0);  // base station: 7 digits
  Paint();

  const auto squares = canvas.Of(Call::Marker);
  ASSERT_EQ(squares.size(), 5u);
  for (const Call& s : squares) EXPECT_EQ(s.shape, MarkerSquare);
  EXPECT_EQ(squares[0].colour, mapcolour::Red);
  EXPECT_EQ(squares[1].colour, mapcolour::Red);
  EXPECT_EQ(squares[2].colour, mapcolour::Green);
  const Call* mmsi = canvas.TextOf("mmsi=244000001");
  ASSERT_NE(mmsi, nullptr);
  EXPECT_EQ(mmsi->colour, mapcolour::Red);
  // At (lon + 0.02 w, lat + 0.02 h): 8 columns right, 6 rows up.
  EXPECT_EQ(mmsi->x, 308);
  EXPECT_EQ(mmsi->y, 144);
  ASSERT_NE(canvas.TextOf("12.0 knots, 90 \xB0"), nullptr);
  EXPECT_EQ(canvas.TextOf("12.0 knots, 90 \xB0")->y, 156);
  // A call sign without a name: a space and the call sign in brackets.
  ASSERT_NE(canvas.TextOf(" (PD1234)"), nullptr);
  EXPECT_EQ(canvas.TextOf(" (PD1234)")->colour, mapcolour::Green);
  ASSERT_NE(canvas.TextOf("ZEUS (PB5)"), nullptr);
  EXPECT_NE(canvas.TextOf("mmsi=002440001"), nullptr);
  EXPECT_NE(canvas.TextOf("shore station"), nullptr);
  // Arrows for the three moving targets, red for the fast one.
  const auto arrows = canvas.Of(Call::Polyline);
  ASSERT_EQ(arrows.size(), 3u);
  EXPECT_EQ(arrows[0].colour, mapcolour::Red);
  EXPECT_EQ(arrows[0].points.front().x, 300);
  // 12 kn for 0.25 h due east: 3 nm, about 5' of longitude at 53 N: 50 columns.
  EXPECT_NEAR(arrows[0].points[3].x, 300 + 3.0 / std::cos(53.0 * M_PI / 180) * 10, 1.5);

  // Own position unknown: the speed alone decides.
  state.OwnPositionKnown = false;
  AisConnection.Com.range = 5000;  // would hold 0 N 0 E
  Paint();
  EXPECT_EQ(canvas.Of(Call::Marker)[1].colour, mapcolour::Green);
  EXPECT_EQ(canvas.Of(Call::Marker)[0].colour, mapcolour::Red);

  // Vector time 0 ("off"): no arrows. Hiding skips still and anchored targets.
  map().NavState.VectorHours = 0;
  AisConnection.Com.hide = 1;
  named->Report.SOG = 3;
  named->Report.NavStatus = 1;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Polyline).empty());
  EXPECT_EQ(canvas.Of(Call::Marker).size(), 3u);
}

TEST_F(MapDrawTest, TrackLabelsOnlyWhenMoving) {
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  TTrackPointRec p;
  p.Pos = PosAt(100, 100);
  p.TimeText = "120000";
  p.DateText = "01062024";
  p.Sog = 5.5;
  p.Cog = 271;
  ASSERT_TRUE(CurrentTrack->Add(p));
  p.Pos = PosAt(120, 100);
  p.TimeText = "120100";
  p.Sog = 0;
  p.Cog = 0;
  ASSERT_TRUE(CurrentTrack->Add(p));
  state.ShowTrack = true;
  Paint();
  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].colour, mapcolour::Blue);
  EXPECT_EQ(markers[0].shape, MarkerDisc);
  const auto texts = canvas.Of(Call::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "5.50 / 271");
  EXPECT_EQ(texts[0].colour, mapcolour::Blue);
  state.ShowTrack = false;
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
}

TEST_F(MapDrawTest, GribWindOnAOneRowGrid) {
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  TGRIBRec rec;
  rec.nx = 3;
  rec.ny = 1;
  rec.lat1 = rec.lat2 = LatAt(150);
  rec.lon1 = LonAt(60);
  rec.lon2 = LonAt(300);
  rec.forecast = "006hr fcst:";
  // u, v in m/s: a node without data, a force 7 from the west, a light breeze.
  rec.values = std::vector<GribValue>{{1, 9.999e20, 9.999e20}, {2, 15.0, 0.0}, {3, 0.0, -4.0}};
  CurrentGrib->Add(rec);
  state.ShowGrib = true;
  state.SelectedForecast = "006hr fcst:";
  Paint();

  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].shape, MarkerTarget);
  EXPECT_EQ(markers[0].colour, mapcolour::Red);
  EXPECT_EQ(markers[0].x, 60);
  EXPECT_EQ(markers[2].x, 300);
  EXPECT_NE(canvas.TextOf("n.a.n."), nullptr);
  ASSERT_NE(canvas.TextOf("x Bf"), nullptr);
  EXPECT_EQ(canvas.TextOf("x Bf")->colour, mapcolour::Black);
  ASSERT_NE(canvas.TextOf("7 Bf"), nullptr);
  EXPECT_EQ(canvas.TextOf("7 Bf")->colour, mapcolour::Red);
  EXPECT_EQ(canvas.TextOf("7 Bf")->y, 135);  // 0.05 h above
  EXPECT_NE(canvas.TextOf("270.0 \xB0"), nullptr);
  EXPECT_NE(canvas.TextOf("360.0 \xB0"), nullptr);
  int forecasts = 0;
  for (const Call& t : canvas.Of(Call::Text)) forecasts += t.text == "006hr fcst:";
  EXPECT_EQ(forecasts, 3);
  // No arrow for the node without data; the force 7 arrow is red, downwind (east).
  const auto arrows = canvas.Of(Call::Polyline);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0].colour, mapcolour::Red);
  EXPECT_EQ(arrows[1].colour, mapcolour::Black);
  const int32_t len100 = arrows[0].points[3].x - arrows[0].points[0].x;
  EXPECT_NEAR(len100, 7.0 / std::cos(LatAt(150) * M_PI / 180) * 10, 1.5);

  // At 16 % (factor 6) the arrow is three times as long in bitmap pixels.
  map().ZoomFactor = 6;
  state.View = {400, 300, 2400, 1800};
  Paint();
  const auto zoomed = canvas.Of(Call::Polyline);
  ASSERT_EQ(zoomed.size(), 2u);
  EXPECT_NEAR((zoomed[0].points[3].x - zoomed[0].points[0].x) * 6.0, 3.0 * len100, 7);

  // Another forecast text, or the box off: nothing.
  state.SelectedForecast = "012hr fcst:";
  Paint();
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
}

// Grids in 0..360 and across 180, and a chart across 180: each node is drawn
// at its longitude taken into the chart's frame, its arrow beside it.
TEST_F(MapDrawTest, GribNodesOnEveryLongitudeFrame) {
  const struct {
    const char* name;
    double x0, lon1, lon2;
    std::vector<int32_t> xs;
  } cases[] = {
      {"grid in 0..360, chart at 79 W", -79.6, 280.25, 280.75, {60, 210}},
      {"grid 179.9 -> -179.5, chart across 180", 179.8, 179.9, -179.5, {60, 240}},
      {"grid 179.9 -> 180.5, chart across 180", 179.8, 179.9, 180.5, {60, 240}},
      {"grid west of 180, chart across 180", 179.8, -179.9, -179.7, {180, 240, 300}},
  };
  for (const auto& c : cases) {
    map().x0 = c.x0;
    CurrentGrib = std::make_unique<TGRIBClass>("", false);
    TGRIBRec rec;
    rec.nx = 3;
    rec.ny = 1;
    rec.lat1 = rec.lat2 = LatAt(150);
    rec.lon1 = c.lon1;
    rec.lon2 = c.lon2;
    rec.forecast = "006hr fcst:";
    rec.values = std::vector<GribValue>{{1, 5.0, 0.0}, {2, 5.0, 0.0}, {3, 5.0, 0.0}};
    CurrentGrib->Add(rec);
    state.ShowGrib = true;
    state.SelectedForecast = "006hr fcst:";
    Paint();
    std::vector<int32_t> xs;
    for (const Call& m : canvas.Of(Call::Marker)) xs.push_back(m.x);
    EXPECT_EQ(xs, c.xs) << c.name;
    const auto arrows = canvas.Of(Call::Polyline);
    ASSERT_EQ(arrows.size(), c.xs.size()) << c.name;
    for (const Call& a : arrows) EXPECT_LT(std::abs(a.points[3].x - a.points[0].x), 100) << c.name;
  }
}

TEST_F(MapDrawTest, DigitisedLinesAndCalibrationPoints) {
  DigitizedPoints = std::make_unique<TWayPointClass>(false, "", 1);
  DigitizedPoints->Add(Waypoint(1, 10, 10, "", ""));
  DigitizedPoints->Add(Waypoint(2, 30, 40, "", ""));
  DigitizedLines = std::make_unique<TRouteClass>(false, "", 1);
  DigitizedLines->Add(Line(1, "01", {1, 2}));
  map().CalPixelUL = {20, 20};
  map().CalPixelLR = {380, 280};
  state.ShowWaypoints = false;
  Paint();
  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(markers[0].shape, MarkerDisc);
  EXPECT_EQ(markers[1].x, 380);
  EXPECT_EQ(markers[2].shape, MarkerCross);
  EXPECT_EQ(markers[2].colour, mapcolour::Red);
  const auto lines = canvas.Of(Call::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x, 10);
  EXPECT_EQ(lines[0].x2, 30);
  // Calibration pixels sharing a row: no markers.
  map().CalPixelLR.y = 20;
  Paint();
  EXPECT_EQ(canvas.Of(Call::Marker).size(), 2u);
}

TEST_F(MapDrawTest, PixelArrowAndNegativeCoordinates) {
  TMapDrawing d(canvas, map(), state);
  d.DrawPixelArrow({100, 100}, -1, -1, mapcolour::Red, {200, 100});
  ASSERT_EQ(canvas.calls.size(), 1u);
  const std::vector<ScreenPoint>& p = canvas.calls[0].points;
  ASSERT_EQ(p.size(), 6u);
  // Base at 90 %, wings 0.1 of the head length aside.
  EXPECT_EQ(p[1].x, 190);
  EXPECT_EQ(p[2].x, 190);
  EXPECT_EQ(p[2].y, 101);
  EXPECT_EQ(p[3].x, 200);
  EXPECT_EQ(p[4].y, 99);
  EXPECT_EQ(p[5].x, 190);
  canvas.calls.clear();
  d.DrawPixelArrow({-1, 100}, -1, -1, mapcolour::Red, {200, 100});
  d.DrawPixelLine({10, 10}, mapcolour::Red, {20, -3});
  EXPECT_TRUE(canvas.calls.empty());
  d.DrawWaypointLine(nullptr, mapcolour::Red, nullptr);
  d.DrawWaypointMarker(nullptr, 2, mapcolour::Red);
  EXPECT_TRUE(canvas.calls.empty());
}

// ---------------------------------------------------------------------------
// The own-position tick.

TEST_F(MapDrawTest, TickWithAPosition) {
  map().ChartLabel = "1810";
  map().Description = "IJsselmeer\r\nnorth";
  NavStateRec& nav = map().NavState;
  nav.PositionValid = 1;
  nav.GpsWindowOpen = 1;
  nav.LatDeg = LatAt(150);
  nav.LonDeg = LonAt(200);
  nav.BoatSpeed = 6;
  nav.CourseGround = 180;
  nav.BoatCourse = 90;  // a heading: the vector goes over the ground
  nav.VectorHours = 0.5;
  nav.Depth = 3.26;
  nav.DepthRef = -1;
  nav.WindSpeedTrue = 12.34;
  nav.WaterTemp = 17;
  for (NavValue v : {nvPosition, nvBoatSpeed, nvBoatCourse, nvCourseGround, nvDepth, nvWindSpeedTrue, nvWaterTemp})
    NavGiven(nav, v);
  MapTickResult r = Tick();
  EXPECT_EQ(r.Caption, "Chart (1810), current position : 52\xB0 45.000 N   005\xB0 20.000 E");
  EXPECT_TRUE(r.OwnPositionSet);
  EXPECT_EQ(r.OwnPosition.Lat, "5245.000");
  EXPECT_TRUE(r.HeadingEnabled);
  const auto markers = canvas.Of(Call::Marker);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].x, 200);
  EXPECT_EQ(markers[0].y, 150);
  EXPECT_EQ(markers[0].shape, MarkerCross);
  EXPECT_EQ(markers[0].colour, mapcolour::Blue);
  // The vector: 3 nm south, 30 rows.
  const auto lines = canvas.Of(Call::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x2, 200);
  EXPECT_EQ(lines[0].y2, 180);
  EXPECT_EQ(r.Nav.Depth, "3.3 m BK");
  EXPECT_EQ(r.Nav.DepthHint, "depth below keel");
  EXPECT_EQ(r.Nav.TWS, "12.3");
  EXPECT_EQ(r.Nav.Temp,
            "17.0\xB0"
            "C");
  EXPECT_FALSE(r.PolarEnabled);
  EXPECT_FALSE(r.FeedHeading);
  EXPECT_FALSE(r.SendOwnPositionUpdated);

  // Without a label the description's first line stands in.
  map().ChartLabel.clear();
  r = Tick();
  EXPECT_EQ(r.Caption.substr(0, 39), "Chart (IJsselmeer), current position : ");
  // Polar data need wind and speed through the water.
  nav.WindAngle = 40;
  nav.SpeedWater = 5;
  EXPECT_FALSE(Tick().PolarEnabled);  // not given: a speed never received
  NavGiven(nav, nvWindAngle);
  NavGiven(nav, nvSpeedWater);
  EXPECT_FALSE(Tick().PolarEnabled);  // no apparent wind speed received
  nav.WindSpeedRel = 12;
  NavGiven(nav, nvWindSpeedRel);
  EXPECT_TRUE(Tick().PolarEnabled);
  // The heading tool is fed only while active.
  state.HeadingActive = true;
  state.HeadingTarget = PosAt(300, 100);
  r = Tick();
  EXPECT_TRUE(r.FeedHeading);
  EXPECT_EQ(r.HeadingTo.Lon, state.HeadingTarget.Lon);
  EXPECT_EQ(r.HeadingFrom.Lat, "5245.000");
  ASSERT_EQ(canvas.Of(Call::Polyline).size(), 1u);
  EXPECT_EQ(canvas.Of(Call::Polyline)[0].colour, mapcolour::Red);
  EXPECT_EQ(canvas.Of(Call::Polyline)[0].points[3].x, 300);
  // Test mode without the live GPS window tells the main window.
  TestMode = 1;
  EXPECT_TRUE(Tick().SendOwnPositionUpdated);
  state.GpsWindowExists = true;
  EXPECT_FALSE(Tick().SendOwnPositionUpdated);
  // Outside the view: no cross; uncalibrated: nothing at all.
  nav.LonDeg = LonAt(600);
  Tick();
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
  map().Calibrated = 0;
  EXPECT_FALSE(Tick().Ran);
}

TEST_F(MapDrawTest, DepthReferences) {
  const std::tuple<int32_t, const char*, const char*> refs[] = {
      {-1, " m BK", "depth below keel"}, {0, " m BT", "depth below transducer"}, {1, " m BW", "depth below waterline"}};
  for (auto [ref, unit, hint] : refs) {
    NavStateRec nav;
    nav.Depth = 4;
    nav.DepthRef = ref;
    NavGiven(nav, nvDepth);
    const NavPanelTexts t = NavPanelOf(nav);
    EXPECT_EQ(t.Depth, std::string("4.0") + unit);
    EXPECT_EQ(t.DepthHint, hint);
  }
}

TEST_F(MapDrawTest, TickWithoutAPositionKeepsTheVectorChoice) {
  map().ChartLabel = "";
  map().Description = "Waddenzee";
  NavStateRec& nav = map().NavState;
  nav.PositionValid = 0;
  nav.GpsWindowOpen = 1;
  nav.VectorHours = 0;  // "off"
  nav.Depth = 5;
  MapTickResult r = Tick();
  EXPECT_EQ(r.Caption, "Chart : Waddenzee");
  EXPECT_TRUE(r.ModeMouse);
  EXPECT_TRUE(r.SetHeadingEnabled);
  EXPECT_FALSE(r.HeadingEnabled);
  EXPECT_EQ(nav.VectorHours, 0);
  EXPECT_EQ(nav.GpsWindowOpen, 1);
  EXPECT_EQ(nav.Depth, 0);
  // The chart as a repaint draws it, and no own ship.
  EXPECT_EQ(canvas.Of(Call::Stretch).size(), 1u);
  EXPECT_TRUE(canvas.Of(Call::Marker).empty());
  EXPECT_TRUE(canvas.Of(Call::Line).empty());
  map().ChartLabel = "1811";
  map().Calibrated = 0;  // calibrated or not
  EXPECT_EQ(Tick().Caption, "Chart (1811) : Waddenzee");
}

TEST_F(MapDrawTest, AisExpiryRepaints) {
  NavStateRec& nav = FixAt(200, 150);
  // The tick repaints the chart itself, and the own position over it; a
  // tick without a change draws the chart again (this canvas keeps no view)
  // under the marks.
  auto repaintedUnderTheCross = [&] {
    const int before = canvas.repaints;
    const MapTickResult r = Tick();
    EXPECT_FALSE(r.Repaint);
    EXPECT_EQ(canvas.Of(Call::Stretch).size(), 1u);
    if (canvas.repaints == before) return false;
    const Call& last = canvas.calls.back();
    return last.kind == Call::Marker && last.shape == MarkerCross && last.colour == mapcolour::Blue;
  };
  AddTarget(244000001, 300, 150, 5, 90);
  EXPECT_TRUE(repaintedUnderTheCross());  // modified by the add
  EXPECT_FALSE(AisTargets->Modified);
  EXPECT_FALSE(repaintedUnderTheCross());
  clock.AdvanceMs(17 * 60 * 1000);
  EXPECT_TRUE(repaintedUnderTheCross());  // expired
  EXPECT_EQ(AisTargets->Count, 0);
  // Without a position the targets are refreshed all the same: the AIS
  // receiver is a device of its own. No own ship over them.
  nav.PositionValid = 0;
  TAISRec* moving = AddTarget(244000002, 300, 150, 5, 90);
  EXPECT_FALSE(Tick().Repaint);
  ASSERT_EQ(canvas.Of(Call::Marker).size(), 1u);
  EXPECT_EQ(canvas.Of(Call::Marker)[0].shape, MarkerSquare);
  // Uncalibrated, nothing of them is drawn; the window repaints in test mode.
  map().Calibrated = 0;
  moving->Report.SOG = 6;
  AisTargets->Modified = true;
  EXPECT_FALSE(Tick().Repaint);
  EXPECT_TRUE(canvas.calls.empty());
  AisTargets->Modified = true;
  TestMode = 1;
  EXPECT_TRUE(Tick().Repaint);
}

// A target reports a new place while the own fix has expired (a minute of
// RMC "V", a silent or pulled GPS): the tick draws it where it is now.
TEST_F(MapDrawTest, TargetsMoveWhileTheOwnFixIsNotCurrent) {
  NavStateRec& nav = FixAt(200, 150);
  TAISRec* target = AddTarget(244000001, 300, 150, 10.5, 90);
  state.OwnPosition = PosAt(200, 150);
  state.OwnPositionKnown = true;
  Tick();
  clock.AdvanceMs(11000);
  ASSERT_TRUE(NavExpireFix(nav, clock.MonotonicMs()));
  auto squareAt = [&](int32_t x, int32_t y) {
    for (const Call& c : canvas.Of(Call::Marker))
      if (c.shape == MarkerSquare && c.x == x && c.y == y) return true;
    return false;
  };
  target->Report.Pos = PosAt(309, 150);  // its next report, 0.9 nm east
  AisTargets->Touch(*target);
  AisTargets->Modified = true;
  const MapTickResult r = Tick();
  EXPECT_TRUE(r.OwnPositionCleared);
  EXPECT_TRUE(squareAt(309, 150));
  EXPECT_FALSE(squareAt(300, 150));
  // No own ship: no cross.
  for (const Call& c : canvas.Of(Call::Marker)) EXPECT_NE(c.shape, MarkerCross);
  // Expired by its own reports, whatever the fix: 16 minutes later it goes.
  clock.AdvanceMs(17 * 60 * 1000);
  Tick();
  EXPECT_FALSE(squareAt(309, 150));
  EXPECT_EQ(AisTargets->Count, 0);
}

}  // namespace
