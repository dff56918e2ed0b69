// The sentence classifier and the field parsers on every line of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/NavState.h"
#include "core/Unitlib.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string text(reinterpret_cast<const char*>(data), size);
  NavStateRec nav;
  SatelliteTable sats;
  ClearSatTable(sats);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (int32_t device = 1; device <= 6; ++device) {
      int32_t checksum = 0;
      const SentenceKind kind = ClassifySentence(line, device, checksum);
      UpdateNavState(nav, static_cast<int32_t>(kind), line, device, NavUpdater::GpsWindow);
      UpdateNavState(nav, static_cast<int32_t>(kind), line, device, NavUpdater::MainWindow);
    }
    ParseGSV(line, sats);
    GsaFields gsa;
    ParseGSA(line, gsa);
    StatusRec status;
    ParsePNMLS(line, 2, status);
    start = end + 1;
  }
  return 0;
}
