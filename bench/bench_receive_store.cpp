// The receive window's "Store" merge: 999 received waypoints, each already
// in the project under its name, into a project of 10,000 and 50,000.
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/ReceiveLoop.h"

namespace {

// Times MergeReceived on a project that already holds each received name. Name makes both the
// stored names and the first field of the received lines, which is what lets the two match.
std::string Name(int i) { return "W" + std::to_string(i); }

void BM_StoreReceivedWaypoints(benchmark::State& state) {
  const int held = static_cast<int>(state.range(0));
  std::set<std::string> received;
  for (int i = 0; i < 999; ++i) received.insert(Name(i) + "\t5231.000\tN\t00431.000\tE\t0\tMOVED");
  for (auto _ : state) {
    // Rebuilt with the clock stopped, so that every merge meets the old positions: 5230.000 stored
    // against 5231.000 received.
    state.PauseTiming();
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    for (int i = 0; i < held; ++i) {
      TWayPointRec w;
      w.Number = i + 1;
      w.Data.Name = Name(i);
      w.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
      CurrentWaypoints->Add(w);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeReceived(received, {}));
  }
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}
// The fixed count also limits the untimed rebuilding of up to 50,000 points.
BENCHMARK(BM_StoreReceivedWaypoints)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
