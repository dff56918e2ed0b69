// Decoding speed of the converter: the ERA5 file (160 records, 1.17 M values)
// to a text dump, beside ecCodes' grib_get_data on the same file; and a
// constant field of 2^24 to 2^26 points.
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
// A constant field (0 bits per value) of nx x ny points to a text dump on
// /dev/null: the time grows linearly with the points, without an array of
// their size. The record is 83 bytes whatever its grid.
void BM_AeolyxConstantField(benchmark::State& state) {
  const int nx = 8192, ny = static_cast<int>(state.range(0) / nx);
  std::string pds(28, '\0');
  pds[2] = 28;
  pds[7] = static_cast<char>(0x80);
  pds[12] = 24;
  pds[13] = 6;
  pds[14] = 1;
  pds[24] = 21;
  std::string gds(32, '\0');
  gds[2] = 32;
  gds[4] = static_cast<char>(255);
  gds[6] = static_cast<char>(nx >> 8);
  gds[7] = static_cast<char>(nx);
  gds[8] = static_cast<char>(ny >> 8);
  gds[9] = static_cast<char>(ny);
  std::string bds(11, '\0');
  bds[2] = 11;
  bds[6] = 0x41;
  bds[7] = 0x28;  // 2.5
  std::string rec = "GRIB" + std::string(3, '\0') + std::string(1, 1) + pds + gds + bds + "7777";
  rec[6] = static_cast<char>(rec.size());
  const std::string input = "/tmp/bench_aeolyx_constant.grb";
  if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(rec.data(), 1, rec.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    grib::GribDecoder d;
    d.ctx.options.InputFileName = input;
    d.ctx.options.DecodeMode = grib::DecodeAll;
    d.ctx.options.OutputType = grib::OutputText;
    d.ctx.options.Quiet = true;
    d.ctx.options.DumpFileName = "/dev/null";
    std::string message;
    if (grib::DecodeGribFile(d, message) != 0) state.SkipWithError(message.c_str());
  }
  std::remove(input.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AeolyxConstantField)
    ->Arg(int64_t{1} << 24)
    ->Arg(int64_t{1} << 25)
    ->Arg(int64_t{1} << 26)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
