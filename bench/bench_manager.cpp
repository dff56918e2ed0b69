// The waypoint and route manager over a large project: the list lines of a
// letter, the route tree with its renumbering walk, the use counts and the
// report with every route marked.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "records/DatabaseLogic.h"

namespace {

// Builds an in-memory project of waypoints and routes and times four manager functions on it.
// MakeProject runs before the timed loop, so its cost stays out of the results. Each benchmark
// varies the size of one store, holds the other fixed, and passes the varied size to
// SetComplexityN so that Complexity() can fit a growth curve.
struct Project {
  TWayPointClass points{false, "", 0};
  TRouteClass routes{false, "", 0};
};

std::unique_ptr<Project> MakeProject(int32_t waypoints, int32_t routes) {
  auto p = std::make_unique<Project>();
  for (int32_t i = 1; i <= waypoints; ++i) {
    TWayPointRec w;
    w.Number = i;
    // The letter follows i % 26 and the digits keep the names unique: 1 gives "B1", 26 gives
    // "A26".
    w.Data.Name = std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    w.Data.Pos = {"52" + std::to_string(10 + i % 40) + ".125", 'N', "004" + std::to_string(10 + i % 40) + ".500", 'E'};
    w.Data.Comment = "POINT " + std::to_string(i);
    w.Upload = true;
    p->points.Add(w);
  }
  for (int32_t r = 1; r <= routes; ++r) {
    TRouteRec route;
    // Numbers run down while times run up, so the numbering starts out against the time order: of
    // 250 routes the first gets number 250 at 40001.7, the second 249 at 40003.4.
    route.Number = routes + 1 - r;
    route.Name = RouteNumberName(route.Number);
    route.When = 40000 + r * 1.7;
    route.Upload = true;
    route.Speed = 5;
    route.Points = std::make_unique<TIntList>();
    // The modulo keeps each reference within 1 to waypoints, which must not be zero; route 1
    // starts at 1 + (7 + 13) = 21.
    for (int32_t k = 1; k <= 12; ++k) route.Points->Add(k, 1 + (r * 7 + k * 13) % waypoints);
    p->routes.Add(route);
  }
  return p;
}

void BM_ListLines(benchmark::State& state) {
  auto p = MakeProject(static_cast<int32_t>(state.range(0)), 10);
  for (auto _ : state) benchmark::DoNotOptimize(ManagerListLines(&p->points, 'k').size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListLines)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_TreeAndRenumbering(benchmark::State& state) {
  auto p = MakeProject(10000, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    // The tree comes first because the renumbering takes it as input. The project outlives the
    // pass, so the next pass starts from whatever numbers this one left.
    const auto tree = GroupRoutesByDay(p->routes, &p->points);
    RenumberRoutesByTree(p->routes, tree);
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TreeAndRenumbering)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RecountRouteUses(benchmark::State& state) {
  auto p = MakeProject(10000, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) RecountRouteUses(&p->points, &p->routes);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecountRouteUses)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ClipboardReport(benchmark::State& state) {
  auto p = MakeProject(10000, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ClipboardReport(&p->points, &p->routes).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClipboardReport)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
