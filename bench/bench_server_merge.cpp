// Merging server records into the project's stores: waypoints by name,
// routes by second, track points by moment.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/ServerMerge.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

// Times the three server merges on pairs of overlapping stores. Name and the Fill functions derive
// a record's key from its index alone, so the same index in project and server gives the same
// name, time or moment, and the index ranges decide how many records match. Both stores are built
// anew for each pass with the clock stopped, so no merge starts from the result of the one before.
std::string Name(int i) {
  std::string s = "W";
  s += std::to_string(i);
  return s;
}

void FillWaypoints(TWayPointClass& store, int from, int count, const char* lat) {
  for (int i = from; i < from + count; ++i) {
    TWayPointRec w;
    w.Number = i + 1;
    w.Data.Name = Name(i);
    w.Data.Pos = PositionRec{lat, 'N', "00430.000", 'E'};
    store.Add(w);
  }
}

void FillRoutes(TRouteClass& store, int from, int count, int firstPoint) {
  for (int i = from; i < from + count; ++i) {
    TRouteRec r;
    r.Number = i + 1;
    r.Name = Name(i);
    // One minute per index, computed alike for both stores, so index 500 has exactly the same time
    // in each.
    r.When = 45000.0 + i / 1440.0;
    r.Points = std::make_unique<TIntList>();
    r.Points->Add(1, firstPoint);
    r.Points->Add(2, 2);
    store.Add(r);
  }
}

void FillTrack(TTrackPointClass& store, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = i + 1;
    char time[16], date[16];
    // One second per index: 25000 becomes "065640". The date moves on every 86400 points and
    // returns to the first after 28 days, from where moments would repeat.
    std::snprintf(time, sizeof time, "%02d%02d%02d", (i / 3600) % 24, (i / 60) % 60, i % 60);
    std::snprintf(date, sizeof date, "%02d062024", 1 + (i / 86400) % 28);
    p.TimeText = time;
    p.DateText = date;
    p.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
    store.Add(p);
  }
}

// Half of the server's records exist in the project (with other data), half are new.
void BM_MergeWaypoints(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TWayPointClass project(false, "", 0), server(false, "", 0);
    FillWaypoints(project, 0, 10000, "5230.000");
    // Indexes 5000 to 9999 are in both stores with different latitudes; 10000 to 14999 are new.
    FillWaypoints(server, 5000, 10000, "5231.000");
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeServerWaypoints(project, server));
  }
}
BENCHMARK(BM_MergeWaypoints)->Unit(benchmark::kMillisecond);

void BM_MergeRoutes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TRouteClass project(false, "", 0), server(false, "", 0);
    FillRoutes(project, 0, 1000, 1);
    // The 500 shared routes differ in their first point, 1 in the project and 3 on the server.
    FillRoutes(server, 500, 1000, 3);
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeServerRoutes(project, server));
  }
}
BENCHMARK(BM_MergeRoutes)->Unit(benchmark::kMillisecond);

void BM_MergeTrack(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TTrackPointClass project(false, ""), server(false, "");
    FillTrack(project, 0, 50000);
    // Indexes 25000 to 49999 are in both stores with the same data, so here the match by moment is
    // the work; 50000 to 74999 are new.
    FillTrack(server, 25000, 50000);
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeServerTrack(project, server));
  }
}
BENCHMARK(BM_MergeTrack)->Unit(benchmark::kMillisecond);

}  // namespace
