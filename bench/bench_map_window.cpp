// The chart window's mouse move (waypoint and AIS lookups, the sub-frame scan
// and the position texts) and its list fills over large stores.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "charts/MapTools.h"
#include "charts/map.h"
#include "core/Datalib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

// Positions spread over 52..54 N, 4..6 E by a fixed sequence.
double Spread(int i, int salt) { return ((i * 7919 + salt * 104729) % 100000) / 50000.0; }

// Replaces all three global stores. A count of zero still creates an empty store, so none of the
// pointers is null afterwards, whatever sizes were asked for.
void FillStores(int waypoints, int targets, int routes) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  for (int i = 0; i < waypoints; ++i) {
    TWayPointRec w;
    w.Number = i + 1;
    w.Data.Name = "WP" + std::to_string(i);
    w.Data.Pos = LatLonToPosition(52 + Spread(i, 1), 4 + Spread(i, 2));
    CurrentWaypoints->Add(w);
  }
  AisTargets = std::make_unique<TAISClass>(false, "");
  for (int i = 0; i < targets; ++i) {
    TAISRec t;
    t.Report.MMSI = 244000000 + i;
    t.Report.Pos = LatLonToPosition(52 + Spread(i, 3), 4 + Spread(i, 4));
    AisTargets->Add(t);
  }
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  for (int i = 0; i < routes; ++i) {
    TRouteRec r;
    r.Number = i + 1;
    r.Name = RouteNumberName(i + 1);
    // 37 and 3000 share no factor, so the first 3000 routes get different values before they
    // repeat, and 10,000 routes put three or four on each. Route 1 gets 44000, route 2 gets 44037.
    r.When = 44000 + (i * 37) % 3000;
    CurrentRoutes->Add(r);
  }
}

void BM_MouseMoveLookups(benchmark::State& state) {
  FillStores(100000, 2000, 0);
  MapRec map;
  for (int s = 0; s < SubFrameCount; s += 2) {
    SubFrameRec& f = map.SubFrames[static_cast<size_t>(s)];
    f.ChartFile = "frame.bmp";
    // The frames lie between 10 and 11 E while the pointer stays between 4 and 6 E, so no scan can
    // end early on a hit.
    f.UpperLeft.Data.Pos = CornerPosition(60 + s * 0.01, 10);
    f.LowerRight.Data.Pos = CornerPosition(59 + s * 0.01, 11);
  }
  int i = 0;
  for (auto _ : state) {
    // The pointer moves over the same area as the stored points, with salts of its own, so the
    // searches run where there are points to find.
    const double lat = 52 + Spread(i, 5), lon = 4 + Spread(i, 6);
    ++i;
    TWayPointRec mouse;
    mouse.Data.Pos = ClickPosition(lat, lon);
    benchmark::DoNotOptimize(CurrentWaypoints->FindNear(mouse));
    benchmark::DoNotOptimize(AisTargets->FindNear(mouse.Data.Pos));
    benchmark::DoNotOptimize(SubFrameAt(map, lat, lon));
    benchmark::DoNotOptimize(LatitudeLabel(lat) + LongitudeLabel(lon));
  }
  CurrentWaypoints.reset();
  AisTargets.reset();
}
BENCHMARK(BM_MouseMoveLookups)->Unit(benchmark::kMillisecond);

void BM_FillWaypointList(benchmark::State& state) {
  FillStores(100000, 0, 0);
  // One form serves all passes, so its construction is not timed, and from the second pass on the
  // list being filled already has content.
  TMapForm form;
  for (auto _ : state) form.FillWaypointList();
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  AisTargets.reset();
}
BENCHMARK(BM_FillWaypointList)->Unit(benchmark::kMillisecond);

void BM_FillRouteTree(benchmark::State& state) {
  FillStores(0, 0, 10000);
  TMapForm form;
  for (auto _ : state) benchmark::DoNotOptimize(form.FillRouteTree(nullptr));
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  AisTargets.reset();
}
BENCHMARK(BM_FillRouteTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so the variable has to be set before
  // that; a value already in the environment wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The BENCHMARK macros only register the functions. Their bodies run here, while app exists for
  // the forms they create.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
