// Decoding speed of the converter: the ERA5 file (160 records, 1.17 M values)
// to a text dump, beside ecCodes' grib_get_data on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/GribDecode.h"

namespace {
const std::string kFile = std::string(ZORVANT_CORPUS) + "/grib1/era5-levels-members.grib";

bool HaveFile() { return access(kFile.c_str(), R_OK) == 0; }

void BM_AeolyxTextDump(benchmark::State& state) {
  if (!HaveFile()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  const std::string dump = "/tmp/bench_aeolyx_dump.txt";
  int64_t values = 0;
  for (auto _ : state) {
    grib::GribDecoder d;
    d.ctx.options.InputFileName = kFile;
    d.ctx.options.DecodeMode = grib::DecodeAll;
    d.ctx.options.OutputType = grib::OutputText;
    d.ctx.options.Quiet = true;
    d.ctx.options.DumpFileName = dump;
    std::string message;
    if (grib::DecodeGribFile(d, message) != 0) state.SkipWithError(message.c_str());
    values += d.nxny * d.summary.RecordCount;
  }
  std::remove(dump.c_str());
  state.counters["values/s"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AeolyxTextDump)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EcCodesGribGetData(benchmark::State& state) {
  if (!HaveFile() || access("/usr/bin/grib_get_data", X_OK) != 0) {
    state.SkipWithError("corpus file or grib_get_data missing");
    return;
  }
  const std::string cmd = "/usr/bin/grib_get_data -m 9.999e20 " + kFile + " > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("grib_get_data failed");
  }
  state.counters["values/s"] =
      benchmark::Counter(1171200.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EcCodesGribGetData)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
