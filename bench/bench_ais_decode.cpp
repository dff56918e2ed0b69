// Decoding speed of the AIS decoder: every VDM sentence of the real logs,
// assembly of multi-part messages included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/TextFile.h"
#include "link/AisInterpreter.h"

namespace {

// Collects the VDM and VDO lines of several logs, then times passing them through one assembler
// and decoding each message it completes. A log that can't be read is left out, so the measured
// mix depends on the files present.
std::vector<std::string> VdmLines() {
  std::vector<std::string> out;
  for (const char* name :
       {"nmea/ais-nmea.log", "nmea/ais-18-27.log", "nmea/saab-r4.log", "ais/typeexamples.nmea", "ais/test.aivdm"}) {
    std::string text;
    if (!tf::ReadWholeFile(std::string(ZORVANT_CORPUS) + "/" + name, text)) continue;
    for (std::string& l : tf::SplitLines(text))
      if (l.find("VDM,") != std::string::npos || l.find("VDO,") != std::string::npos) out.push_back(l);
  }
  return out;
}

void BM_DecodeVdmLogs(benchmark::State& state) {
  const std::vector<std::string> lines = VdmLines();
  // One assembler serves all passes, since the parts of a message arrive on separate lines and its
  // state must last between calls.
  VdmAssembler assembler;
  std::string payload;
  int64_t messages = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      char channel = '?';
      if (assembler.Add(line, payload, channel) != VdmAssembler::Outcome::Complete) continue;
      AISRec rec;
      benchmark::DoNotOptimize(DecodeAisPayload(payload, rec));
      // Counts completed messages, not lines: a message sent in two parts adds one.
      ++messages;
    }
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeVdmLogs);

}  // namespace
