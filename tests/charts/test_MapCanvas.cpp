// The raster chart drawn figure by figure (a plain canvas) and by the fast
// path (stamped figures, folded track, kept layers) over the chart scene at
// every zoom, for the 24-bit and the 1-bit chart: the same picture.
#include "charts/MapCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <functional>

#include "ChartScene.h"
#include "charts/MapCalc.h"
#include "charts/MapDraw.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

// A 400 x 300 view over a 2400 x 1800 chart: "16 %" shows all of it.
constexpr int kChartW = 2400, kChartH = 1800, kViewW = 400, kViewH = 300;
constexpr double kScale = 0.0003;

struct Scene {
  QImage Rgb, Mono;
  Scene() {
    ChartSceneSize size;
    size.TrackPoints = 8000;
    size.Waypoints = 600;
    size.RoutePoints = 60;
    size.AisTargets = 60;
    size.GribSide = 30;
    size.CoastPoints = 0;
    size.AwkwardNames = true;
    EXPECT_TRUE(BuildChartScene(size));
    // No AIS change pending: a tick would repaint the whole chart for it.
    AisTargets->Modified = false;
    AisConnection.Com.range = 2;
    // A chart with detail, so that a pixel left as chart is told apart.
    Rgb = QImage(kChartW, kChartH, QImage::Format_RGB888);
    Mono = QImage(kChartW, kChartH, QImage::Format_Mono);
    Mono.fill(1);
    for (int y = 0; y < kChartH; ++y)
      for (int x = 0; x < kChartW; ++x) {
        Rgb.setPixel(x, y, qRgb(150 + x % 97, 180 + y % 71, 255 - (x + y) % 50));
        if ((x / 7 + y / 5) % 11 == 0) Mono.setPixel(x, y, 0);
      }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

MapRec ChartRecord(int32_t zoomindex) {
  return SceneChartRecord({kChartW, kChartH, kViewW, kViewH, kScale}, zoomindex, 40, 30, 0.03, 0.06);
}

MapWindowState WindowState(const MapRec& m) { return SceneWindowState(m, kViewW, kViewH); }

// Pixels where the two pictures differ, or where one shows the chart and the
// other a figure.
struct Difference {
  int Differ = 0;
  int ChartVersusFigure = 0;
  int Drawn = 0;  // pixels the figures set at all
};

Difference Compare(const QImage& a, const QImage& b, const QImage& chartOnly) {
  Difference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y), c = chartOnly.pixel(x, y);
      if (p != q) ++d.Differ;
      if ((p == c) != (q == c)) ++d.ChartVersusFigure;
      if (p != c) ++d.Drawn;
    }
  return d;
}

QImage ChartOnly(const QImage& chart, bool mono, const MapRec& map, const MapWindowState& ws) {
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  MapRec m = map;
  m.Calibrated = 0;
  MapWindowState s = ws;
  s.DigitizeOrSetupPage = true;
  QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background, true);
  TMapDrawing(canvas, m, s).PaintChart();
  return view;
}

struct Case {
  int32_t ZoomIndex;
  bool Mono;
};

class MapFastPath : public ::testing::TestWithParam<Case> {};

TEST(MapPlainDrawing, TheSwitchMakesEveryCanvasPlain) {
  // With ZORVANT_PLAIN_DRAWING=1 the window's canvas keeps no layers.
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  const LowerLayersKey key{};
  LowerLayersTrack track{};
  for (const bool plain : {false, true}) {
    if (plain) {
      ASSERT_EQ(setenv("ZORVANT_PLAIN_DRAWING", "1", 1), 0);
    }
    QtChartCanvas canvas(view, nullptr, 1, background);
    canvas.KeepLowerLayers(key, track);
    EXPECT_EQ(canvas.RestoreLowerLayers(key, track), !plain) << plain;
    EXPECT_EQ(canvas.Overwrites(), !plain) << plain;
    unsetenv("ZORVANT_PLAIN_DRAWING");
  }
}

TEST_P(MapFastPath, RepaintAndTickDrawThePlainPicture) {
  Scene& scene = TheScene();
  BuildSceneTrack(8000);
  const Case c = GetParam();
  const QImage& chart = c.Mono ? scene.Mono : scene.Rgb;
  MapRec map = ChartRecord(c.ZoomIndex);
  const MapWindowState ws = WindowState(map);
  const QImage chartOnly = ChartOnly(chart, c.Mono, map, ws);

  QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground plainBackground, fastBackground;
  {
    QtChartCanvas canvas(plain, &chart, 1, plainBackground, true);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  // Twice: the second repaint draws from the caches the first one filled.
  for (int k = 0; k < 2; ++k) {
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  Difference d = Compare(plain, fast, chartOnly);
  EXPECT_EQ(d.Differ, 0);
  EXPECT_EQ(d.ChartVersusFigure, 0);
  EXPECT_GT(d.Drawn, kViewW * kViewH / 20);

  // Scrolled by an odd step and back: nothing kept from the view before
  // may show.
  for (const int32_t step : {7, -7}) {
    MapRec scrolled = map;
    scrolled.hs += step;
    scrolled.vs += step / 7 * 5;
    const MapWindowState sws = WindowState(scrolled);
    QImage before(kViewW, kViewH, QImage::Format_RGB32);
    ChartBackground beforeBackground;
    {
      QtChartCanvas canvas(before, &chart, 1, beforeBackground, true);
      TMapDrawing(canvas, scrolled, sws).PaintChart();
    }
    {
      QtChartCanvas canvas(fast, &chart, 1, fastBackground);
      TMapDrawing(canvas, scrolled, sws).PaintChart();
    }
    d = Compare(before, fast, ChartOnly(chart, c.Mono, scrolled, sws));
    EXPECT_EQ(d.Differ, 0) << "scrolled by " << step;
    EXPECT_EQ(d.ChartVersusFigure, 0) << "scrolled by " << step;
  }
  {
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  }

  // New fixes, then the tick: the kept layers with the new fixes, the wind
  // grid over them and the own position, as a repaint and a tick show them.
  for (int k = 0; k < 40; ++k) AddSceneFix(3);
  {
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PositionTick();
  }
  {
    QtChartCanvas canvas(plain, &chart, 1, plainBackground, true);
    TMapDrawing drawing(canvas, map, ws);
    drawing.PaintChart();
    drawing.PositionTick();
  }
  d = Compare(plain, fast, chartOnly);
  EXPECT_EQ(d.Differ, 0);
  EXPECT_EQ(d.ChartVersusFigure, 0);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  const int32_t z = i.param.ZoomIndex;
  const std::string zoom = z == 3 ? "100" : z == 5 ? "50" : z == 7 ? "25" : "16";
  return "Zoom" + zoom + (i.param.Mono ? "OneBit" : "Rgb");
}

// "100 %", "50 %", "25 %" and "16 %".
INSTANTIATE_TEST_SUITE_P(Zooms, MapFastPath,
                         ::testing::Values(Case{3, false}, Case{5, false}, Case{7, false}, Case{9, false},
                                           Case{3, true}, Case{5, true}, Case{7, true}, Case{9, true}),
                         CaseName);

// A zoom step with nothing kept but what the zoom before it kept (the kept
// figures dropped first): the first repaint at each zoom draws the plain
// picture, for both charts.
TEST(MapFastPath, ZoomStepAfterKeptFiguresDropped) {
  TheScene();
  BuildSceneTrack(8000);
  const int32_t steps[][2] = {{5, 3}, {3, 5}, {5, 7}, {7, 9}, {9, 7}};
  for (const bool mono : {false, true})
    for (const auto& step : steps) {
      const QImage& chart = mono ? TheScene().Mono : TheScene().Rgb;
      MapRec from = ChartRecord(step[0]), to = ChartRecord(step[1]);
      const MapWindowState fromWs = WindowState(from), toWs = WindowState(to);
      QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
      ChartBackground plainBackground, fastBackground;
      QtChartCanvas::DropKeptFigures();
      DropKeptDrawing();
      {
        QtChartCanvas canvas(fast, &chart, 1, fastBackground);
        TMapDrawing(canvas, from, fromWs).PaintChart();
      }
      {
        QtChartCanvas canvas(fast, &chart, 1, fastBackground);
        TMapDrawing(canvas, to, toWs).PaintChart();
      }
      {
        QtChartCanvas canvas(plain, &chart, 1, plainBackground, true);
        TMapDrawing(canvas, to, toWs).PaintChart();
      }
      const Difference d = Compare(plain, fast, ChartOnly(chart, mono, to, toWs));
      EXPECT_EQ(d.Differ, 0) << step[0] << " to " << step[1] << (mono ? " 1-bit" : "");
      EXPECT_EQ(d.ChartVersusFigure, 0) << step[0] << " to " << step[1] << (mono ? " 1-bit" : "");
      EXPECT_GT(d.Drawn, kViewW * kViewH / 20);
    }
}

// What was drawn on the view after the repaint (a picked point) stays there
// when a tick adds new fixes; the own ship of earlier ticks does not.
TEST(MapFastPath, TickKeepsWhatWasDrawnOnTheView) {
  TheScene();
  BuildSceneTrack(8000);
  MapRec map = ChartRecord(7);
  const MapWindowState ws = WindowState(map);
  const QImage& chart = TheScene().Rgb;
  QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground plainBackground, fastBackground;
  const PixelPair pick{map.hs - RoundChart(kViewW * map.ZoomFactor / 2),
                       map.vs - RoundChart(kViewH * map.ZoomFactor / 3)};
  const double lat0 = map.NavState.LatDeg, lon0 = map.NavState.LonDeg;
  {
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing drawing(canvas, map, ws);
    drawing.PaintChart();
    drawing.DrawMarker(pick, MarkerDisc, mapcolour::Green);
  }
  for (int tick = 0; tick < 2; ++tick) {
    for (int k = 0; k < 40; ++k) AddSceneFix(3);
    map.NavState.LatDeg = lat0 - 0.01 * tick;
    map.NavState.LonDeg = lon0 + 0.02 * tick;
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PositionTick();
  }
  {
    QtChartCanvas canvas(plain, &chart, 1, plainBackground, true);
    TMapDrawing drawing(canvas, map, ws);
    map.NavState.LatDeg = lat0;
    map.NavState.LonDeg = lon0;
    drawing.PaintChart();
    drawing.DrawMarker(pick, MarkerDisc, mapcolour::Green);
    map.NavState.LatDeg = lat0 - 0.01;
    map.NavState.LonDeg = lon0 + 0.02;
    drawing.PositionTick();
  }
  const Difference d = Compare(plain, fast, ChartOnly(chart, false, map, ws));
  EXPECT_EQ(d.Differ, 0);
  EXPECT_EQ(d.ChartVersusFigure, 0);
  // A repaint clears them.
  {
    QtChartCanvas canvas(fast, &chart, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  {
    QtChartCanvas canvas(plain, &chart, 1, plainBackground, true);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  EXPECT_EQ(plain, fast);
}

// The wind grid's nodes and its overlay are kept between repaints with
// what they were drawn from: values changed in place (the store told) draw
// as the plain drawing draws them.
TEST(MapFastPath, WindGridFollowsItsValues) {
  TheScene();
  BuildSceneTrack(8000);
  MapRec map = ChartRecord(7);
  const MapWindowState ws = WindowState(map);
  QImage fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground fastBackground;
  const auto paint = [&](bool plain) {
    if (!plain) {
      QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
      TMapDrawing(canvas, map, ws).PaintChart();
      return fast;
    }
    QImage view(kViewW, kViewH, QImage::Format_RGB32);
    ChartBackground background;
    QtChartCanvas canvas(view, &TheScene().Rgb, 1, background, true);
    TMapDrawing(canvas, map, ws).PaintChart();
    return view;
  };
  const QImage before = paint(false);
  TGRIBRec* rec = CurrentGrib->FindByForecast(kSceneForecast);
  ASSERT_TRUE(rec && rec->values);
  const uint64_t generation = CurrentGrib->Generation();
  for (GribValue& v : *rec->values) v.Y += 4;
  CurrentGrib->ValuesChanged();
  EXPECT_NE(CurrentGrib->Generation(), generation);
  const QImage edited = paint(false);
  EXPECT_NE(before, edited);
  EXPECT_EQ(edited, paint(true));
  for (GribValue& v : *rec->values) v.Y -= 4;
  CurrentGrib->ValuesChanged();
  EXPECT_EQ(paint(false), before);
}

// Stores rebuilt in place as the program rebuilds them (freed, then made
// anew with the same shape and other values, where a freed block's address
// comes back): the next repaint with no view change draws the plain
// picture, and the rebuilt store has another generation.
TEST(MapFastPath, StoresRebuiltInPlaceDrawThePlainPicture) {
  TheScene();
  BuildSceneTrack(8000);
  int32_t round = 0;
  const struct {
    const char* what;
    std::function<uint64_t()> rebuild;
    std::function<uint64_t()> generation;
  } rows[] = {
      {"forecast", RebuildSceneForecast, [] { return CurrentGrib->Generation(); }},
      {"waypoints", RebuildSceneWaypoints, [] { return CurrentWaypoints->Generation(); }},
      {"track", RebuildSceneTrack, [] { return CurrentTrack->Generation(); }},
      {"AIS targets", RebuildSceneAisTargets, [] { return AisTargets->Generation(); }},
      {"digitised", [&] { return RebuildSceneDigitised(round++); },
       [] { return DigitizedLines ? DigitizedLines->Generation() : 0; }},
  };
  for (const int32_t zoom : {3, 7, 9}) {
    MapRec map = ChartRecord(zoom);
    const MapWindowState ws = WindowState(map);
    const QImage chartOnly = ChartOnly(TheScene().Rgb, false, map, ws);
    QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
    ChartBackground plainBackground, fastBackground;
    const auto paintFast = [&] {
      QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
      TMapDrawing(canvas, map, ws).PaintChart();
    };
    for (const auto& row : rows) {
      paintFast();
      const uint64_t before = row.generation();
      EXPECT_NE(row.rebuild(), before) << row.what;
      paintFast();
      {
        QtChartCanvas canvas(plain, &TheScene().Rgb, 1, plainBackground, true);
        TMapDrawing(canvas, map, ws).PaintChart();
      }
      const Difference d = Compare(plain, fast, chartOnly);
      EXPECT_EQ(d.Differ, 0) << row.what << " at zoom index " << zoom;
      EXPECT_EQ(d.ChartVersusFigure, 0) << row.what << " at zoom index " << zoom;
    }
  }
  DigitizedPoints.reset();
  DigitizedLines.reset();
  // The scene as the others take it: no AIS change pending for a tick.
  AisTargets->Modified = false;
}

// The fast repaint leaves out lower figures the wind grid covers: a tick
// after the grid was switched off (before the repaint that follows) must
// not show the view kept under it.
TEST(MapFastPath, TickAfterTheWindGridChangedShowsNoneOfTheKeptView) {
  TheScene();
  BuildSceneTrack(8000);
  for (const int32_t zoom : {7, 9}) {
    MapRec map = ChartRecord(zoom);
    const MapWindowState before = WindowState(map);
    MapWindowState after = before;
    after.ShowGrib = false;
    QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
    ChartBackground plainBackground, fastBackground;
    {
      QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
      TMapDrawing(canvas, map, before).PaintChart();
    }
    {
      QtChartCanvas canvas(plain, &TheScene().Rgb, 1, plainBackground, true);
      TMapDrawing(canvas, map, before).PaintChart();
    }
    for (int k = 0; k < 40; ++k) AddSceneFix(3);
    {
      QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
      TMapDrawing(canvas, map, after).PositionTick();
    }
    {
      QtChartCanvas canvas(plain, &TheScene().Rgb, 1, plainBackground, true);
      TMapDrawing(canvas, map, after).PositionTick();
    }
    const Difference d = Compare(plain, fast, ChartOnly(TheScene().Rgb, false, map, before));
    EXPECT_EQ(d.Differ, 0) << "zoom index " << zoom;
    EXPECT_EQ(d.ChartVersusFigure, 0) << "zoom index " << zoom;
  }
}

// Labels are found again by the text passed: names edited in place (the
// same strings, other letters) draw as the plain drawing draws them.
TEST(MapFastPath, RepaintAfterNamesEditedInPlace) {
  TheScene();
  BuildSceneTrack(8000);
  MapRec map = ChartRecord(3);
  const MapWindowState ws = WindowState(map);
  QImage plain(kViewW, kViewH, QImage::Format_RGB32), fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground plainBackground, fastBackground;
  const auto paintFast = [&] {
    QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  };
  // Turns every digit of every name on by `by` (3, then 7, puts them back).
  const auto turnDigits = [](int by) {
    for (TWayPointRec* n = CurrentWaypoints->Oldest; n; n = n->Newer)
      for (char& c : n->Data.Name)
        if (c >= '0' && c <= '9') c = static_cast<char>('0' + (c - '0' + by) % 10);
  };
  paintFast();
  turnDigits(3);
  paintFast();
  {
    QtChartCanvas canvas(plain, &TheScene().Rgb, 1, plainBackground, true);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  turnDigits(7);
  const Difference d = Compare(plain, fast, ChartOnly(TheScene().Rgb, false, map, ws));
  EXPECT_EQ(d.Differ, 0);
  EXPECT_EQ(d.ChartVersusFigure, 0);
}

// The fast picture after its ticks is the plain repaint followed by a tick.
void ExpectTheRepaintAndTick(const QImage& fast, MapRec& map, const MapWindowState& ws) {
  QImage plain(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground plainBackground;
  {
    QtChartCanvas canvas(plain, &TheScene().Rgb, 1, plainBackground, true);
    TMapDrawing drawing(canvas, map, ws);
    drawing.PaintChart();
    drawing.PositionTick();
  }
  const Difference d = Compare(plain, fast, ChartOnly(TheScene().Rgb, false, map, ws));
  EXPECT_EQ(d.Differ, 0);
  EXPECT_EQ(d.ChartVersusFigure, 0);
}

// A new voyage: the chart kept with the track empty, then fixes come; the
// tick draws them as a repaint would.
TEST(MapFastPath, TickDrawsTheFirstFixesOfAnEmptyTrack) {
  TheScene();
  BuildSceneTrack(8000);
  CurrentTrack->Clear();
  MapRec map = ChartRecord(7);
  const MapWindowState ws = WindowState(map);
  QImage fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground fastBackground;
  {
    QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  for (int tick = 0; tick < 2; ++tick) {
    for (int k = 0; k < 20; ++k) ASSERT_TRUE(AddSceneFix());
    QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PositionTick();
  }
  ASSERT_EQ(CurrentTrack->Count, 40);
  ExpectTheRepaintAndTick(fast, map, ws);
}

TEST(MapFastPath, TickAfterAnEditedTrackRepaints) {
  TheScene();
  BuildSceneTrack(8000);
  MapRec map = ChartRecord(9);
  const MapWindowState ws = WindowState(map);
  QImage fast(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground fastBackground;
  {
    QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  // A fix removed in the middle: the kept layers no longer hold the track.
  CurrentTrack->Delete(CurrentTrack->First->Later->Later->Id);
  {
    QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
    TMapDrawing(canvas, map, ws).PositionTick();
  }
  ExpectTheRepaintAndTick(fast, map, ws);
}


// The window's side of a tick: what it keeps of the result, and the repaint
// it asks for.
void TakeTick(const MapTickResult& r, QImage& view, ChartBackground& background, const MapRec& map,
              MapWindowState& ws) {
  if (r.OwnPositionSet) {
    ws.OwnPosition = r.OwnPosition;
    ws.OwnPositionKnown = true;
  }
  if (r.OwnPositionCleared) ws.OwnPositionKnown = false;
  if (r.Repaint || r.Redraw) {
    QtChartCanvas canvas(view, &TheScene().Rgb, 1, background);
    TMapDrawing(canvas, const_cast<MapRec&>(map), ws).PaintChart();
  }
}

// Reports of every third target, each a few pixels on; the targets' places
// back as they were at the end.
class MovingTargets {
 public:
  MovingTargets() {
    for (const TAISRec* n = AisTargets->Oldest; n; n = n->Newer) kept_.push_back(n->Report.Pos);
  }
  ~MovingTargets() {
    size_t k = 0;
    for (TAISRec* n = AisTargets->Oldest; n && k < kept_.size(); n = n->Newer) n->Report.Pos = kept_[k++];
    AisTargets->Modified = false;
  }
  void Report(int round) {
    int i = 0;
    for (TAISRec* n = AisTargets->Oldest; n; n = n->Newer, ++i) {
      if (i % 3 != round % 3) continue;
      const double lat = PosTextToDegrees(n->Report.Pos.Lat, n->Report.Pos.NS) - 0.002;
      const double lon = PosTextToDegrees(n->Report.Pos.Lon, n->Report.Pos.EW) + 0.003;
      n->Report.Pos = LatLonToPosition(lat, lon);
      AisTargets->Touch(*n);
    }
    AisTargets->Modified = true;
  }

 private:
  std::vector<PositionRec> kept_;
};

// The view after any sequence of ticks is the view of a repaint followed by
// one tick: under way with no AIS reports (the kept view, new fixes), with
// targets reporting while the own fix is current, and while it is not (the
// targets move by their own reports; no own ship is drawn).
TEST(MapFastPath, TicksShowARepaintAndOneTick) {
  TheScene();
  BuildSceneTrack(8000);
  enum Traffic { NoReports, ReportsWithAFix, ReportsWithoutAFix };
  const std::pair<Traffic, int32_t> cases[] = {{NoReports, 3}, {ReportsWithAFix, 7}, {ReportsWithoutAFix, 3}};
  for (const auto& [traffic, zoom] : cases) {
      MovingTargets targets;
      MapRec map = ChartRecord(zoom);
      MapWindowState ws = WindowState(map);
      QImage fast(kViewW, kViewH, QImage::Format_RGB32);
      ChartBackground fastBackground;
      {
        QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
        TMapDrawing(canvas, map, ws).PaintChart();
      }
      const double lat0 = map.NavState.LatDeg, lon0 = map.NavState.LonDeg;
      for (int tick = 1; tick <= 12; ++tick) {
        if (traffic != ReportsWithoutAFix) {
          // Under way: a fix further on, and the track grows.
          map.NavState.LatDeg = lat0 - 0.004 * tick;
          map.NavState.LonDeg = lon0 + 0.003 * tick;
          NavGiven(map.NavState, nvPosition);
          AddSceneFix(3);
        } else if (tick == 3) {
          NavFeedLost(map.NavState);  // the GPS pulled
        }
        if (traffic != NoReports && tick % 2 == 0) targets.Report(tick / 2);
        MapTickResult r;
        {
          QtChartCanvas canvas(fast, &TheScene().Rgb, 1, fastBackground);
          r = TMapDrawing(canvas, map, ws).PositionTick();
        }
        TakeTick(r, fast, fastBackground, map, ws);
        SCOPED_TRACE("traffic " + std::to_string(traffic) + " zoom " + std::to_string(zoom) + " tick " +
                     std::to_string(tick));
        ExpectTheRepaintAndTick(fast, map, ws);
      }
    }
}

}  // namespace
