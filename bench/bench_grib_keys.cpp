// Loading a forecast summary of many record keys (one-node grids, so the
// keys, not the values, make the work): linear in the keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/TextFile.h"
#include "grib/dd_grib.h"

namespace {

// Writes a summary with one key per record and a dump with one value per record, then times
// TGRIBClass loading the pair. The folder name carries the key count, so each size has its own
// files, removed after its run.
std::string MakeForecast(const std::string& folder, int64_t keys) {
  std::string ini = "[grib]\r\nconst=1\r\nnrec=" + std::to_string(keys) + "\r\n[records]\r\n";
  std::string dump;
  for (int64_t k = 1; k <= keys; ++k) {
    // Integer division pairs the keys: 1 and 2 give hour 0, 3 and 4 hour 1; the odd key of a pair
    // is u, the even one v.
    const int64_t t = (k - 1) / 2;
    ini += std::to_string(k) + "=" + std::to_string(t) +
           "hr fcst:@1@1@60.000000@60.000000@5.000000@5.000000@2024060112@" +
           (k % 2 ? "u wind [m/s]" : "v wind [m/s]") + "\r\n";
    // Dump records are written in key order, each with its grid size before its value.
    dump += "1 1\r\n1.5\r\n";
  }
  tf::SaveFileAtomic(folder + "/ZORVANT_grib.INI", ini);
  tf::SaveFileAtomic(folder + "/ZORVANT_grib.dat", dump);
  return folder + "/ZORVANT_grib.dat";
}

void BM_LoadForecastKeys(benchmark::State& state) {
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/bench_grib_keys_" + std::to_string(state.range(0));
  std::filesystem::create_directories(folder);
  const std::string dump = MakeForecast(folder, state.range(0));
  int32_t records = 0;
  for (auto _ : state) {
    TGRIBClass g(dump, true);
    records = g.Count();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = records;
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(folder);
}
// The sizes run are 2500, 4096, 8192, 16384 and 20000.
BENCHMARK(BM_LoadForecastKeys)->RangeMultiplier(2)->Range(2500, 20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
