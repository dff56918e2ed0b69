// Classify, parse and update the navigation state for every line of a real
// instrument-bus log, as the GPS window and the main window do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/TextFile.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

namespace {

const std::vector<std::string>& LogLines() {
  static const std::vector<std::string> lines = [] {
    std::string text;
    if (!tf::ReadWholeFile(std::string(ZORVANT_CORPUS) + "/nmea/bundg_zeus_9.log", text))
      return std::vector<std::string>{};
    return tf::SplitLines(text);
  }();
  return lines;
}

void UpdateFromLog(benchmark::State& state, NavUpdater updater) {
  const auto& lines = LogLines();
  if (lines.empty()) {
    state.SkipWithError("nmea/bundg_zeus_9.log not found in the corpus");
    return;
  }
  NavStateRec nav;
  for (auto _ : state) {
    for (const auto& line : lines) {
      int32_t checksum = 0;
      const int32_t kind = ClassifySentence(line, 5, checksum);
      UpdateNavState(nav, kind, line, 5, updater);
    }
    benchmark::DoNotOptimize(nav);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  state.SetLabel("items = lines");
}

void BM_GpsWindowUpdate(benchmark::State& state) { UpdateFromLog(state, NavUpdater::GpsWindow); }
void BM_MainWindowUpdate(benchmark::State& state) { UpdateFromLog(state, NavUpdater::MainWindow); }
BENCHMARK(BM_GpsWindowUpdate);
BENCHMARK(BM_MainWindowUpdate);

// A faulty device's GSV line at the line cap (4 KB of satellite groups).
void BM_LongGsvLine(benchmark::State& state) {
  std::string line = "$GPGSV,1,1,99";
  while (line.size() < 4096) line += ",01,10,20,30";
  SatelliteTable table{};
  for (auto _ : state) {
    ParseGSV(line, table);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_LongGsvLine);

}  // namespace
