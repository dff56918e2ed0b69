// One redraw of the line-drawn chart window (extent, graticule and every
// layer into the 558 x 558 buffer) over a generated chart: a 50,000-point
// coastline in lines of at most 20 points sharing their junctions, a
// 200,000-point track through the view, 500 AIS targets (half at 10 knots or
// more) and 1,000 waypoints; at zoom 3 and zoom 6. The rebuild of the
// decoded chart lines and track is measured apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/Datalib.h"
#include "core/Dynrec.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "linechart/linechart.h"
#include "linechart/linechart_view.h"

namespace {

void BuildChart() {
  if (ChartPoints) return;
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  AisTargets = std::make_unique<TAISClass>(false, "");
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  std::srand(7);
  auto jitter = [] { return (std::rand() % 2001 - 1000) / 1000.0; };
  // A shore wandering round the view: sums of waves of falling size.
  const int32_t shore = 50000;
  for (int32_t k = 1; k <= shore; ++k) {
    const double t = static_cast<double>(k) / shore * 2 * 3.14159265358979;
    double r = 1.2;
    for (int32_t o = 1; o <= 64; o *= 2) r += 0.3 / o * std::sin(o * 7 * t + o);
    r += 0.002 * jitter();
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = k;
    w.Data.Name = DefaultPointName(k);
    w.Data.Pos = LatLonToPosition(53.0 + r * std::sin(t), 5.0 + 1.6 * r * std::cos(t));
    ChartPoints->Add(w);
  }
  int32_t line = 0;
  for (int32_t first = 1; first < shore; first += 19) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = ++line;
    r.Name = RouteNumberName(line);
    r.Points = std::make_unique<TIntList>();
    for (int32_t k = first; k <= std::min(shore, first + 19); ++k) r.Points->Add(r.Points->MaxKey() + 1, k);
    ChartLines->Add(r);
  }
  for (int32_t k = 1; k <= 1000; ++k) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = k;
    w.Data.Name = "W" + std::to_string(k);
    w.Data.Comment = k % 3 == 0 ? "GROEN" : "ROOD";
    w.Data.Pos = LatLonToPosition(53.0 + 1.5 * jitter(), 5.0 + 2.5 * jitter());
    CurrentWaypoints->Add(w);
  }
  for (int32_t k = 1; k <= 500; ++k) {
    TAISRec t;
    ClearTAisRec(t);
    t.Number = k;
    t.Report.MMSI = 244000000 + k;
    t.Report.SOG = k % 2 == 0 ? 12.0 : 4.0;
    t.Report.COG = k % 360;
    t.Report.ShipName = "SHIP" + std::to_string(k);
    t.Report.Pos = LatLonToPosition(53.0 + 0.15 * jitter(), 5.0 + 0.25 * jitter());
    AisTargets->Add(t);
  }
  // The track: a passage across the view, one fix every 4 seconds.
  for (int32_t k = 0; k < 200000; ++k) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = k + 1;
    p.Pos = LatLonToPosition(52.9 + 0.2 * k / 200000.0, 4.8 + 0.4 * k / 200000.0);
    p.Sog = 6.5;
    p.Cog = 60;
    const int32_t s = k * 4;
    const int32_t day = 1 + s / 86400;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d0124", day);
    std::snprintf(time, sizeof time, "%02d%02d%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    p.DateText = date;
    p.TimeText = time;
    CurrentTrack->Add(p);
  }
}

void Redraw(benchmark::State& state) {
  BuildChart();
  LineChartLat = 53.0;
  LineChartLon = 5.0;
  LineChartZoom = static_cast<int32_t>(state.range(0));
  LineChartShowFlags = {true, true, true, false};
  TChartForm form;
  form.HideAis = false;
  form.ShowChartPoints = false;
  form.Prepare("bench");
  for (auto _ : state) form.Redraw();
}
BENCHMARK(Redraw)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void RebuildArrays(benchmark::State& state) {
  BuildChart();
  for (auto _ : state) {
    ChartLineCache lines;
    lines.Update(ChartPoints.get(), ChartLines.get());
    TrackCache track;
    track.Update();
    benchmark::DoNotOptimize(lines.Lines().size() + track.Points().size());
  }
}
BENCHMARK(RebuildArrays)->Unit(benchmark::kMillisecond);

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
