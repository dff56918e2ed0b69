// The GPS window's sentence loop over a full buffer (850 lines) of a real
// instrument-bus log: classify, parse, update the navigation state and the
// display texts, with the navigation panel shown.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ConnectRec.h"
#include "core/MapRec.h"
#include "core/TextFile.h"
#include "link/PositionLoop.h"

namespace {

std::string BufferText() {
  std::string text;
  if (!tf::ReadWholeFile(std::string(ZORVANT_CORPUS) + "/nmea/bundg_zeus_9.log", text)) return {};
  std::string out;
  int32_t n = 0;
  for (const std::string& line : tf::SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    out += line + "\r\n";
    if (++n == PositionLoop::kMaxLines) break;
  }
  return out;
}

void SentenceLoop850(benchmark::State& state) {
  static const std::string text = BufferText();
  if (text.empty()) {
    state.SkipWithError("nmea/bundg_zeus_9.log not found in the corpus");
    return;
  }
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  GpsConnection.Com.AutoUpdate = 0;
  GpsConnection.CableOk = 1;
  PositionLoop loop;
  loop.NavPanelVisible = true;
  int64_t lines = 0;
  for (auto _ : state) {
    loop.ResetBuffer({});
    loop.Receive(text);
    lines += loop.RunSentences();
    benchmark::DoNotOptimize(CurrentMap.NavState.LatDeg);
  }
  state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["lines_per_tick"] = static_cast<double>(PositionLoop::kMaxLines);
}
BENCHMARK(SentenceLoop850)->Unit(benchmark::kMillisecond);

}  // namespace
