// Classification and checksum test of every line of a real instrument-bus log.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/TextFile.h"
#include "link/Interpreter.h"

namespace {

// Reads the log once, on the first call, and shares its lines among the benchmarks of sentence
// classification and checksum calculation. An unreadable file gives an empty list, which the
// benchmarks report as an error instead of timing empty passes. The strict and loose benchmarks
// run the same loop and differ only in the device type they pass.
const std::vector<std::string>& LogLines() {
  static const std::vector<std::string> lines = [] {
    std::string text;
    if (!tf::ReadWholeFile(std::string(ZORVANT_CORPUS) + "/nmea/bundg_zeus_9.log", text))
      return std::vector<std::string>{};
    return tf::SplitLines(text);
  }();
  return lines;
}

void ClassifyLog(benchmark::State& state, int32_t deviceType) {
  const auto& lines = LogLines();
  if (lines.empty()) {
    state.SkipWithError("nmea/bundg_zeus_9.log not found in the corpus");
    return;
  }
  int64_t ok = 0;
  for (auto _ : state) {
    for (const auto& line : lines) {
      int32_t checksum = 0;
      const int32_t kind = ClassifySentence(line, deviceType, checksum);
      benchmark::DoNotOptimize(kind);
      // The comparison adds 1 or 0, so ok counts matching lines over all passes.
      ok += checksum == csOk;
    }
  }
  // Covers all passes, as ok does, so their quotient is a share per line: 10 passes over 1000
  // lines with ok = 9000 give 0.9.
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(lines.size());
  state.counters["lines_per_second"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["checksum_ok_share"] = total > 0 ? static_cast<double>(ok) / total : 0;
}

void BM_ClassifyStrict(benchmark::State& state) { ClassifyLog(state, 1); }
void BM_ClassifyLoose(benchmark::State& state) { ClassifyLog(state, 5); }

void BM_NmeaChecksum(benchmark::State& state) {
  const auto& lines = LogLines();
  if (lines.empty()) {
    state.SkipWithError("nmea/bundg_zeus_9.log not found in the corpus");
    return;
  }
  for (auto _ : state) {
    for (const auto& line : lines) {
      const size_t star = line.find('*');
      // A star at index 0 must not reach the substr below: star - 1 would wrap round to the
      // largest size_t.
      if (star == std::string::npos || star == 0) continue;
      // Takes the text between the first character and the star: in "$GPGLL,x*" the star is at 8,
      // so 7 characters, "GPGLL,x", are summed.
      std::string sum = NmeaChecksum(line.substr(1, star - 1));
      benchmark::DoNotOptimize(sum);
    }
  }
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(lines.size()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ClassifyStrict);
BENCHMARK(BM_ClassifyLoose);
BENCHMARK(BM_NmeaChecksum);
