// The raster chart's repaint and own-position tick on a 1200 x 900 view over
// an 8000 x 6000 chart (24-bit and 1-bit) with a 200,000-point track, 10,000
// named waypoints, a 500-point route, 500 AIS targets and a 200 x 200 wind
// grid, at "100 %" and at "16 %" (everything in view).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "charts/MapCalc.h"
#include "charts/MapCanvas.h"
#include "charts/MapDraw.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

constexpr int kChartW = 8000, kChartH = 6000;
constexpr int kViewW = 1200, kViewH = 900;
// 0.0001 degree per pixel from 54 N 3 E.
constexpr double kLon0 = 3.0, kLat0 = 54.0, kScale = 0.0001;

PositionRec PosOfPixel(double x, double y) { return LatLonToPosition(kLat0 - y * kScale, kLon0 + x * kScale); }

struct Scene {
  QImage Rgb;
  QImage Mono;
  Scene() {
    Rgb = QImage(kChartW, kChartH, QImage::Format_RGB888);
    Rgb.fill(QColor(200, 220, 255));
    Mono = QImage(kChartW, kChartH, QImage::Format_Mono);
    Mono.fill(1);
    // The objects spread over the part that "16 %" shows from the top left.
    const double spanX = kViewW * 6.0 - 20, spanY = kViewH * 6.0 - 20;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    for (int i = 0; i < 10000; ++i) {
      TWayPointRec w;
      w.Number = i + 1;
      w.Data.Pos = PosOfPixel(10 + (i * 7919 % 10000) / 10000.0 * spanX, 10 + (i * 104729 % 10000) / 10000.0 * spanY);
      w.Data.Name = "WP" + num::FormatInt(i);
      w.Data.Comment = i % 3 == 0 ? "groen" : i % 3 == 1 ? "rood" : "";
      CurrentWaypoints->Add(w);
    }
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    TRouteRec r;
    r.Number = 1;
    r.Name = "R1";
    r.Points = std::make_unique<TIntList>();
    for (int i = 0; i < 500; ++i) r.Points->Add(i + 1, i * 20 + 1);
    CurrentRoutes->Add(r);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
    for (int i = 0; i < 200000; ++i) {
      TTrackPointRec p;
      const double t = i / 200000.0;
      p.Pos = PosOfPixel(10 + t * spanX, 10 + (0.5 + 0.45 * std::sin(t * 40)) * spanY);
      const int day = 1 + i / 86400, s = i % 86400;
      auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
      p.TimeText = two(s / 3600) + two(s / 60 % 60) + two(s % 60);
      p.DateText = two(day) + "062024";
      p.Sog = i % 2 == 0 ? 5.5 : 0;
      p.Cog = 270;
      CurrentTrack->Add(p);
    }
    AisTargets = std::make_unique<TAISClass>(false, "");
    for (int i = 0; i < 500; ++i) {
      TAISRec t;
      t.Number = i + 1;
      t.Report.MMSI = 244000000 + i;
      t.Report.Pos = PosOfPixel(20 + (i * 37 % 500) / 500.0 * spanX, 20 + (i * 91 % 500) / 500.0 * spanY);
      t.Report.SOG = i % 4 * 4.0;
      t.Report.COG = i % 360;
      t.Report.ShipName = "SHIP" + num::FormatInt(i);
      AisTargets->Add(t);
    }
    CurrentGrib = std::make_unique<TGRIBClass>("", false);
    TGRIBRec g;
    g.nx = 200;
    g.ny = 200;
    g.lat1 = kLat0 - 10 * kScale;
    g.lat2 = kLat0 - spanY * kScale;
    g.lon1 = kLon0 + 10 * kScale;
    g.lon2 = kLon0 + spanX * kScale;
    g.forecast = "006hr fcst:";
    std::vector<GribValue> values;
    for (int k = 1; k <= 40000; ++k) values.push_back({k, 5.0 + k % 7, -3.0 + k % 5});
    g.values = std::move(values);
    CurrentGrib->Add(g);
    AisConnection.Com.range = 2;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

MapRec ChartRecord(int zoomindex) {
  MapRec m;
  ResetChart(m);
  m.ChartLoaded = 1;
  m.Calibrated = 1;
  m.xpixels = kChartW;
  m.ypixels = kChartH;
  m.x0 = kLon0;
  m.xscale = kScale;
  m.y0 = kLat0;
  m.yscale = kScale;
  m.zoomindex = zoomindex;
  m.ZoomFactor = ZoomFactorOf(zoomindex);
  m.hs = RoundChart(kViewW * m.ZoomFactor);
  m.vs = RoundChart(kViewH * m.ZoomFactor);
  m.NavState.PositionValid = 1;
  m.NavState.LatDeg = kLat0 - 400 * kScale;
  m.NavState.LonDeg = kLon0 + 500 * kScale;
  m.NavState.BoatSpeed = 6;
  m.NavState.VectorHours = 0.25;
  return m;
}

MapWindowState WindowState(const MapRec& m) {
  MapWindowState s;
  s.View = {kViewW, kViewH, m.hs, m.vs};
  s.ShowWaypoints = true;
  s.ShowNames = true;
  s.ShowTrack = true;
  s.ShowGrib = true;
  s.ActiveRouteName = "R1";
  s.SelectedForecast = "006hr fcst:";
  s.OwnPosition = LatLonToPosition(m.NavState.LatDeg, m.NavState.LonDeg);
  s.OwnPositionKnown = true;
  return s;
}

void Paint(benchmark::State& state, int zoomindex, bool mono) {
  Scene& scene = TheScene();
  MapRec map = ChartRecord(zoomindex);
  const MapWindowState ws = WindowState(map);
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  const QImage& chart = mono ? scene.Mono : scene.Rgb;
  for (auto _ : state) {
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
    benchmark::DoNotOptimize(view.constBits());
  }
}

void PaintChart100(benchmark::State& state) { Paint(state, 3, false); }
void PaintChart16(benchmark::State& state) { Paint(state, 9, false); }
void PaintChart16OneBit(benchmark::State& state) { Paint(state, 9, true); }

// The chart part itself, without a kept background (a scroll or zoom).
void StretchChart16(benchmark::State& state) {
  Scene& scene = TheScene();
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  for (auto _ : state) {
    ChartBackground background;
    QtChartCanvas canvas(view, &scene.Rgb, 1, background);
    canvas.StretchChart(0, 0, kViewW * 6, kViewH * 6);
  }
}

void PositionTick(benchmark::State& state) {
  Scene& scene = TheScene();
  MapRec map = ChartRecord(3);
  const MapWindowState ws = WindowState(map);
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  for (auto _ : state) {
    QtChartCanvas canvas(view, &scene.Rgb, 1, background);
    benchmark::DoNotOptimize(TMapDrawing(canvas, map, ws).PositionTick());
  }
}

BENCHMARK(PaintChart100)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintChart16)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintChart16OneBit)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchChart16)->Unit(benchmark::kMillisecond);
BENCHMARK(PositionTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
