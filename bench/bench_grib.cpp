// Loading a regional forecast: 40 records (20 forecast times, u and v) of a
// 200 x 200 grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/NumText.h"
#include "core/TextFile.h"
#include "grib/GribDisplay.h"
#include "grib/dd_grib.h"

namespace {

// Builds synthetic wind forecasts and times loading them from disk and querying them in memory.
// MakeForecast writes a summary and a value dump side by side and returns only the dump's path,
// which the loading benchmark passes to TGRIBClass. GridStore fills a store through Add instead,
// so the position and memo benchmarks need no files.
std::string MakeForecast(const std::string& folder) {
  const int nx = 200, ny = 200, times = 20;
  std::string ini = "[grib]\r\nconst=1\r\nnrec=" + std::to_string(2 * times) + "\r\n[records]\r\n";
  std::string dump;
  // Reserves 40 x 40,000 x 8 = 12,800,000 bytes, to spare the string repeated regrowth.
  dump.reserve(static_cast<size_t>(2 * times) * nx * ny * 8);
  int key = 1;
  for (int t = 0; t < times; ++t) {
    for (const char* desc : {"u wind [m/s]", "v wind [m/s]"}) {
      // The u and v records of one time share its hour but have keys of their own: keys 1 and 2
      // are hour 0, 3 and 4 hour 6, 39 and 40 hour 114.
      ini += std::to_string(key++) + "=" + std::to_string(6 * t) +
             "hr fcst:@200@200@60.000000@40.100000@-10.000000@9.900000@2024060112@" + desc + "\r\n";
      dump += "200 200\r\n";
      // The values repeat every two rows, from -10 to 9.95: node 0 is -10, node 200 is 0 and node
      // 400 is -10 again.
      for (int k = 0; k < nx * ny; ++k) dump += num::FormatGeneral((k % 400) * 0.05 - 10, 6) + "\r\n";
    }
  }
  tf::SaveFileAtomic(folder + "/ZORVANT_grib.INI", ini);
  tf::SaveFileAtomic(folder + "/ZORVANT_grib.dat", dump);
  return folder + "/ZORVANT_grib.dat";
}

void BM_LoadForecast(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/bench_grib";
  std::filesystem::create_directories(folder);
  const std::string dump = MakeForecast(folder);
  int64_t values = 0;
  for (auto _ : state) {
    TGRIBClass g(dump, true);
    values = g.ValueCount();
    benchmark::DoNotOptimize(values);
  }
  state.counters["nodes"] = static_cast<double>(values);
  // An iteration-invariant rate is multiplied by the iteration count, so values must hold the
  // nodes of one load, not a running sum.
  state.counters["nodes_per_s"] =
      benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadForecast)->Unit(benchmark::kMillisecond);

// A store of `times` forecasts on one 200 x 200 grid, built in memory.
std::unique_ptr<TGRIBClass> GridStore(int times) {
  auto g = std::make_unique<TGRIBClass>("bench.dat", false);
  TGRIBRec r;
  r.nx = 200;
  r.ny = 200;
  // The corners give 0.1 degree steps: 19.9 degrees over 199 intervals, both ways.
  r.lat1 = 60;
  r.lat2 = 40.1;
  r.lon1 = -10;
  r.lon2 = 9.9;
  r.basedate = 2024060112;
  // Creates the value list, which must exist before the loop appends to it; node numbers start at
  // 1.
  r.values.emplace();
  for (int32_t k = 1; k <= r.nx * r.ny; ++k) r.values->push_back({k, (k % 400) * 0.05 - 10, (k % 37) * 0.5 - 9});
  for (int t = 0; t < times; ++t) {
    // Starting at 100 keeps the hour at three digits for up to 150 forecasts, where it reaches
    // 994; the 40 used here end at 334.
    r.forecast = num::FormatInt(100 + 6 * t).substr(0, 3) + "hr fcst:";
    g->Add(r);
  }
  return g;
}

// Goal: under 100 ms for the rows of 40 forecasts.
void BM_PositionForecast(benchmark::State& state) {
  const auto g = GridStore(40);
  for (auto _ : state) {
    // The position lies between grid lines, inside the cell from 50.0 to 50.1 north and 0.0 to 0.1
    // east.
    GribPositionForecast f = GribForecastAt(*g, 50.03, 0.07, [](int64_t) {});
    benchmark::DoNotOptimize(f.Rows.data());
  }
}
BENCHMARK(BM_PositionForecast)->Unit(benchmark::kMillisecond);

// Goal: under 200 ms for the memo text of one 40,000-node record.
void BM_MemoText(benchmark::State& state) {
  const auto g = GridStore(1);
  for (auto _ : state) {
    std::string memo = GribMemoText(*g->Oldest(), true);
    benchmark::DoNotOptimize(memo.data());
  }
}
BENCHMARK(BM_MemoText)->Unit(benchmark::kMillisecond);

}  // namespace
