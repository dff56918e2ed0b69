// The raster chart's repaint and own-position tick on a 1200 x 900 view over
// an 8000 x 6000 chart (24-bit and 1-bit) of the real-voyage scene (a real
// log repeated into a 200,000-point track, 10,000 named waypoints, a
// 500-point route, 500 AIS targets and a 200 x 200 wind grid), at the zooms
// "100 %", "50 %", "25 %" and "16 %" (everything in view). The tick adds a fix
// to the track and shows it with the own position and its vector; the tick
// after a report moved an AIS target shows it, with a current or a stale fix.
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
#include "core/NavState.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "tests/support/ChartScene.h"

namespace {

constexpr int kChartW = 8000, kChartH = 6000;
constexpr int kViewW = 1200, kViewH = 900;
constexpr double kScale = 0.0001;  // degrees per chart pixel

struct Charts {
  QImage Rgb;
  QImage Mono;
  Charts() {
    Rgb = QImage(kChartW, kChartH, QImage::Format_RGB888);
    Rgb.fill(QColor(200, 220, 255));
    Mono = QImage(kChartW, kChartH, QImage::Format_Mono);
    Mono.fill(1);
  }
};

Charts& TheCharts(int32_t trackPoints = 200000) {
  static Charts charts;
  static int32_t built = 0;
  if (built == 0) {
    if (!BuildChartScene({})) std::abort();
    built = 200000;
    AisConnection.Com.range = 2;
  }
  if (built != trackPoints) {
    BuildSceneTrack(trackPoints);
    built = trackPoints;
  }
  return charts;
}

int32_t ZoomIndexOf(int percent) { return percent == 100 ? 3 : percent == 50 ? 5 : percent == 25 ? 7 : 9; }

MapRec ChartRecord(int32_t zoomindex) {
  return SceneChartRecord({kChartW, kChartH, kViewW, kViewH, kScale}, zoomindex, 0, 0, 0.04, 0.05);
}

MapWindowState WindowState(const MapRec& m) { return SceneWindowState(m, kViewW, kViewH); }

// Args: zoom in per cent, colour depth of the chart (24 or 1).
void PaintChart(benchmark::State& state) {
  Charts& charts = TheCharts();
  MapRec map = ChartRecord(ZoomIndexOf(static_cast<int>(state.range(0))));
  const MapWindowState ws = WindowState(map);
  const bool mono = state.range(1) == 1;
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  const QImage& chart = mono ? charts.Mono : charts.Rgb;
  // Not timed: the first repaints at a zoom prepare the glyphs and figure
  // shapes later repaints stamp (FirstPaintChart measures them).
  for (int k = 0; k < 2; ++k) {
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  for (auto _ : state) {
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
    benchmark::DoNotOptimize(view.constBits());
  }
}

// The zoom the user steps from to reach this one (in from "50 %" to "100 %").
int32_t ZoomBeforeOf(int percent) { return percent == 100 ? 50 : percent == 50 ? 100 : percent == 25 ? 50 : 25; }

// Args as PaintChart: a zoom step, the first repaint at the zoom after a
// repaint at the zoom before it, with none of the figures, labels and arrow
// shapes kept that earlier repaints of the process met (dropped, then the
// zoom before drawn, not timed). The glyphs are prepared once for the
// process; the window's buffers are kept across zoom steps, as the window
// keeps them.
void FirstPaintChart(benchmark::State& state) {
  Charts& charts = TheCharts();
  const bool mono = state.range(1) == 1;
  const QImage& chart = mono ? charts.Mono : charts.Rgb;
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  const int percent = static_cast<int>(state.range(0));
  MapRec map = ChartRecord(ZoomIndexOf(percent));
  MapRec before = ChartRecord(ZoomIndexOf(ZoomBeforeOf(percent)));
  const MapWindowState ws = WindowState(map), wsBefore = WindowState(before);
  ChartBackground background;
  for (auto _ : state) {
    state.PauseTiming();
    QtChartCanvas::DropKeptFigures();
    DropKeptDrawing();
    {
      QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
      TMapDrawing(canvas, before, wsBefore).PaintChart();
    }
    state.ResumeTiming();
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
    benchmark::DoNotOptimize(view.constBits());
  }
}

// Args as PaintChart; every repaint scrolled by a pixel, there and back, so
// that nothing is kept from the repaint before.
void PaintChartAfterScroll(benchmark::State& state) {
  Charts& charts = TheCharts();
  MapRec map = ChartRecord(ZoomIndexOf(static_cast<int>(state.range(0))));
  const bool mono = state.range(1) == 1;
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  const QImage& chart = mono ? charts.Mono : charts.Rgb;
  int32_t step = 1;
  // Not timed, as in PaintChart: both scroll positions seen twice.
  for (int k = 0; k < 4; ++k) {
    map.hs += step;
    step = -step;
    const MapWindowState ws = WindowState(map);
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  for (auto _ : state) {
    map.hs += step;
    step = -step;
    const MapWindowState ws = WindowState(map);
    QtChartCanvas canvas(view, &chart, mono ? 2 : 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
    benchmark::DoNotOptimize(view.constBits());
  }
}

// The chart part itself, without a kept background (a scroll or zoom).
// Arg: colour depth of the chart (24 or 1).
void StretchChart16(benchmark::State& state) {
  Charts& charts = TheCharts();
  const bool mono = state.range(0) == 1;
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  for (auto _ : state) {
    ChartBackground background;
    QtChartCanvas canvas(view, mono ? &charts.Mono : &charts.Rgb, 1, background);
    canvas.StretchChart(0, 0, kViewW * 6, kViewH * 6);
  }
}

// Arg: track points. A new fix, then the tick that shows it at "100 %".
void PositionTick(benchmark::State& state) {
  Charts& charts = TheCharts(static_cast<int32_t>(state.range(0)));
  MapRec map = ChartRecord(3);
  // The view centred where the new fixes are drawn.
  double lat = 0, lon = 0;
  NextSceneFix(lat, lon);
  int32_t x = 0, y = 0;
  PositionToPixel(map, lat, lon, x, y);
  map.hs = x + kViewW / 2;
  map.vs = y + kViewH / 2;
  map.NavState.LatDeg = lat - 0.002;
  map.NavState.LonDeg = lon + 0.002;
  const MapWindowState ws = WindowState(map);
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  {
    QtChartCanvas canvas(view, &charts.Rgb, 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  for (auto _ : state) {
    // The store's own insertion is not the tick's.
    state.PauseTiming();
    AddSceneFix();
    state.ResumeTiming();
    QtChartCanvas canvas(view, &charts.Rgb, 1, background);
    benchmark::DoNotOptimize(TMapDrawing(canvas, map, ws).PositionTick());
  }
  TheCharts();
}

// Args: fix 1 with a current own fix, 0 with a stale one (no own ship; the
// window dropped it at an earlier tick); moved 1 when a position report
// moved one AIS target before each tick, 0 when none came. At "100 %"; no
// fix is added to the track.
void PositionTickMovingTargets(benchmark::State& state) {
  Charts& charts = TheCharts();
  MapRec map = ChartRecord(3);
  const bool current = state.range(0) == 1, moving = state.range(1) == 1;
  MapWindowState ws = WindowState(map);
  if (!current) {
    NavFeedLost(map.NavState);
    ws.OwnPositionKnown = false;
  }
  QImage view(kViewW, kViewH, QImage::Format_RGB32);
  ChartBackground background;
  {
    QtChartCanvas canvas(view, &charts.Rgb, 1, background);
    TMapDrawing(canvas, map, ws).PaintChart();
  }
  TAISRec* moved = AisTargets->Oldest;
  double step = 0.0005;
  for (auto _ : state) {
    // The receiver's merge of the report is not the tick's.
    state.PauseTiming();
    if (moving) {
      if (!moved) moved = AisTargets->Oldest;
      PositionRec& pos = moved->Report.Pos;
      pos = LatLonToPosition(PosTextToDegrees(pos.Lat, pos.NS) + step, PosTextToDegrees(pos.Lon, pos.EW));
      AisTargets->Touch(*moved);
      AisTargets->Modified = true;
      moved = moved->Newer;
      if (!moved) step = -step;
    }
    state.ResumeTiming();
    QtChartCanvas canvas(view, &charts.Rgb, 1, background);
    benchmark::DoNotOptimize(TMapDrawing(canvas, map, ws).PositionTick());
  }
}

BENCHMARK(PaintChart)
    ->ArgsProduct({{100, 50, 25, 16}, {24, 1}})
    ->ArgNames({"zoom", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(PaintChartAfterScroll)
    ->ArgsProduct({{100, 50, 25, 16}, {24, 1}})
    ->ArgNames({"zoom", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(FirstPaintChart)
    ->ArgsProduct({{100, 50, 25, 16}, {24, 1}})
    ->ArgNames({"zoom", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(StretchChart16)->Arg(24)->Arg(1)->ArgName("bits")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The same fixes for both lengths: their cost depends on what lies under them.
BENCHMARK(PositionTick)
    ->Arg(200000)
    ->Arg(400000)
    ->ArgName("track")
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(PositionTickMovingTargets)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->ArgNames({"fix", "moved"})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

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
