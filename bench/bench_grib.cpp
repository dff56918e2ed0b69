// Loading a regional forecast: 40 records (20 forecast times, u and v) of a
// 200 x 200 grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "charts/dd_grib.h"
#include "core/NumText.h"
#include "core/TextFile.h"

namespace {

std::string MakeForecast(const std::string& folder) {
  const int nx = 200, ny = 200, times = 20;
  std::string ini = "[grib]\r\nconst=1\r\nnrec=" + std::to_string(2 * times) + "\r\n[records]\r\n";
  std::string dump;
  dump.reserve(static_cast<size_t>(2 * times) * nx * ny * 8);
  int key = 1;
  for (int t = 0; t < times; ++t) {
    for (const char* desc : {"u wind [m/s]", "v wind [m/s]"}) {
      ini += std::to_string(key++) + "=" + std::to_string(6 * t) +
             "hr fcst:@200@200@60.000000@40.100000@-10.000000@9.900000@2024060112@" + desc + "\r\n";
      dump += "200 200\r\n";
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
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadForecast)->Unit(benchmark::kMillisecond);

}  // namespace
