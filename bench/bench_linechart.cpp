// One redraw of the line-drawn chart window (extent, graticule and every
// layer into the 558 x 558 buffer) over the real-voyage scene: a real log
// repeated into a 200,000-point track, 10,000 named waypoints, a 500-point
// route, 500 AIS targets, a 200 x 200 wind grid and a 50,000-point coastline
// in lines of 20 points sharing their ends; at the zoom list's near, middle
// and far ends (zoom 0, 3 and 6). The position tick adds a fix and shows it
// with the own position, also with the chart points shown. A chart of
// 200,000 points has its points shown and is panned at zooms 3 and 6. The
// rebuild of the decoded chart lines and track is measured apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/NavState.h"
#include "core/Unitlib.h"
#include "linechart/linechart.h"
#include "linechart/linechart_view.h"
#include "plot/plot.h"
#include "tests/support/ChartScene.h"

namespace {

// The scene with a track of trackPoints fixes and a chart of coastPoints
// points.
void Scene(int32_t trackPoints = 200000, int32_t coastPoints = 50000) {
  static int32_t built = 0, coast = 0;
  if (built == 0 || coast != coastPoints) {
    ChartSceneSize size;
    size.CoastPoints = coastPoints;
    if (!BuildChartScene(size)) std::abort();
    built = size.TrackPoints;
    coast = coastPoints;
    GribAvailable = true;
  }
  if (built != trackPoints) {
    BuildSceneTrack(trackPoints);
    built = trackPoints;
  }
}

void Centre(int32_t zoom) {
  const ChartSceneArea a = SceneArea();
  LineChartLat = (a.North + a.South) / 2;
  LineChartLon = (a.West + a.East) / 2;
  LineChartZoom = zoom;
  LineChartShowFlags = {true, true, true, false};
}

// Arg: zoom index.
void Redraw(benchmark::State& state) {
  Scene();
  Centre(static_cast<int32_t>(state.range(0)));
  TChartForm form;
  form.HideAis = false;
  form.ShowChartPoints = false;
  form.Prepare("bench");
  for (auto _ : state) form.Redraw();
}
BENCHMARK(Redraw)->Arg(0)->Arg(3)->Arg(6)->ArgName("zoom")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Pans by a quarter of the view east and back, two untimed, then one an
// iteration.
void PansThereAndBack(benchmark::State& state, TChartForm& form) {
  form.Pan(1, 0);
  form.Pan(-1, 0);
  int32_t side = 1;
  for (auto _ : state) {
    form.Pan(side, 0);
    side = -side;
  }
}

// Arg: zoom index. Every redraw after a pan by a quarter of the view, there
// and back: no picture kept from the redraw before. The window's label
// tables are made in its first redraws (measured apart by FirstRedraw).
void RedrawAfterPan(benchmark::State& state) {
  Scene();
  Centre(static_cast<int32_t>(state.range(0)));
  TChartForm form;
  form.HideAis = false;
  form.Prepare("bench");
  PansThereAndBack(state, form);
}
BENCHMARK(RedrawAfterPan)->Arg(0)->Arg(3)->Arg(6)->ArgName("zoom")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first redraw (a pan) of new windows with plots that have drawn
// nothing yet; with forget, nothing kept from plots before either.
void NewWindowRedraws(benchmark::State& state, bool forget) {
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TChartForm>();
    form->HideAis = false;
    form->Prepare("bench");
    if (forget) TWPPlot::ForgetKeptFigures();
    form->Plot = std::make_unique<TWPPlot>(form->ChartPaintBox);
    state.ResumeTiming();
    form->Pan(1, 0);
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}

// Arg: zoom index. The first redraw of the first window of the session,
// its label tables made.
void FirstRedraw(benchmark::State& state) {
  Scene();
  Centre(static_cast<int32_t>(state.range(0)));
  NewWindowRedraws(state, true);
}
BENCHMARK(FirstRedraw)->Arg(0)->Arg(3)->Arg(6)->ArgName("zoom")->Iterations(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Arg: zoom index. The first redraw of a window opened again, after one
// window of the session drew this view.
void ReopenedRedraw(benchmark::State& state) {
  Scene();
  Centre(static_cast<int32_t>(state.range(0)));
  TWPPlot::ForgetKeptFigures();
  {
    TChartForm before;
    before.HideAis = false;
    before.Prepare("bench");
    before.Pan(1, 0);
  }
  NewWindowRedraws(state, false);
}
BENCHMARK(ReopenedRedraw)->Arg(0)->Arg(3)->Arg(6)->ArgName("zoom")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Arg: zoom index. A zoom step into it from the next zoom of the list
// (1 before 0, 2 before 3, 5 before 6), in a window that has drawn both
// before: the step from it, untimed, then the step back, timed.
void ZoomStep(benchmark::State& state) {
  const auto zoom = static_cast<int32_t>(state.range(0));
  const int32_t from = zoom == 0 ? 1 : zoom - 1;
  Scene();
  Centre(zoom);
  TChartForm form;
  form.HideAis = false;
  form.Prepare("bench");
  auto step = [&form](int32_t to) {
    if (to == 0) form.ZoomOneButtonClick();
    else form.ZoomRadioGroupClick(to - 1);
  };
  for (int k = 0; k < 2; ++k) {
    step(from);
    step(zoom);
  }
  for (auto _ : state) {
    state.PauseTiming();
    step(from);
    state.ResumeTiming();
    step(zoom);
  }
}
BENCHMARK(ZoomStep)->Arg(0)->Arg(3)->Arg(6)->ArgName("zoom")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Arg: track points. A new fix, then the tick that shows it, at zoom 3.
// Position ticks on the scene at zoom index zoom: each adds a fix where the
// view is centred and draws it with the own position.
void RunPositionTicks(benchmark::State& state, int32_t fixes, int32_t zoom, bool chartPoints) {
  Scene(fixes);
  Centre(zoom);
  NextSceneFix(LineChartLat, LineChartLon);
  TChartForm form;
  form.HideAis = false;
  form.Prepare("bench");
  if (chartPoints) form.ShowChartPoints = true;
  const ChartSceneArea a = SceneArea();
  CurrentMap.NavState.PositionValid = 1;
  NavGiven(CurrentMap.NavState, nvPosition);
  CurrentMap.NavState.LatDeg = (a.North + a.South) / 2;
  CurrentMap.NavState.LonDeg = (a.West + a.East) / 2;
  form.Redraw();
  for (auto _ : state) {
    // The store's own insertion is not the tick's.
    state.PauseTiming();
    AddSceneFix();
    state.ResumeTiming();
    form.PositionTimerTimer();
  }
  CurrentMap.NavState.PositionValid = 0;
  NavFeedLost(CurrentMap.NavState);
  Scene();
}

void PositionTick(benchmark::State& state) {
  RunPositionTicks(state, static_cast<int32_t>(state.range(0)), 3, false);
}
// The same fixes for both lengths: their cost depends on what lies under them.
BENCHMARK(PositionTick)
    ->Arg(200000)
    ->Arg(400000)
    ->ArgName("track")
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Arg: zoom index. The tick with the chart points shown, on a track of
// 100,000 fixes: the new fix and the own position drawn.
void PositionTickWithChartPoints(benchmark::State& state) {
  RunPositionTicks(state, 100000, static_cast<int32_t>(state.range(0)), true);
}
BENCHMARK(PositionTickWithChartPoints)
    ->Arg(0)
    ->Arg(3)
    ->Arg(6)
    ->ArgName("zoom")
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// A chart of 200,000 points (the scene's coast): a window of this zoom
// with the chart points hidden, then shown, drawn once each.
constexpr int32_t kBigChart = 200000;
void BigChartWindow(TChartForm& form, int32_t zoom) {
  Scene(200000, kBigChart);
  Centre(zoom);
  form.HideAis = false;
  form.Prepare("bench");
  form.Redraw();
  form.ShowChartPointsClick();
  form.ShowChartPointsClick();
}

// Arg: zoom index. "Show Chart Points" on the big chart: the view with the
// points hidden drawn before, untimed.
void ShowChartPointsBigChart(benchmark::State& state) {
  TChartForm form;
  BigChartWindow(form, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    form.ShowChartPointsClick();
    state.PauseTiming();
    form.ShowChartPointsClick();
    state.ResumeTiming();
  }
  Scene();
}
BENCHMARK(ShowChartPointsBigChart)
    ->Arg(3)
    ->Arg(6)
    ->ArgName("zoom")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Arg: zoom index. A pan by a quarter of the view, there and back, on the
// big chart with its points shown.
void PanBigChart(benchmark::State& state) {
  TChartForm form;
  BigChartWindow(form, static_cast<int32_t>(state.range(0)));
  form.ShowChartPointsClick();
  PansThereAndBack(state, form);
  Scene();
}
BENCHMARK(PanBigChart)->Arg(3)->Arg(6)->ArgName("zoom")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void RebuildArrays(benchmark::State& state) {
  Scene();
  for (auto _ : state) {
    ChartLineCache lines;
    lines.Update(ChartPoints.get(), ChartLines.get());
    TrackCache track;
    track.Update();
    benchmark::DoNotOptimize(lines.Lines().size() + track.Points().size());
  }
}
BENCHMARK(RebuildArrays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
