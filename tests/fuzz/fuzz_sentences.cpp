// The sentence classifier and the field parsers on every line of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/NavState.h"
#include "core/Unitlib.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

// Sentences are short: inputs of at most 2 KB unless -max_len says otherwise
// (the seed logs would raise the limit to their size and slow every run).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char maxLen[] = "-max_len=2048";
  args.assign(*argv, *argv + *argc);
  if (args.empty()) return 0;
  for (char* a : args)
    if (std::strncmp(a, "-max_len=", 9) == 0) return 0;
  // Flags go before the corpus folders; libFuzzer takes them anywhere.
  args.insert(args.begin() + 1, maxLen);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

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
