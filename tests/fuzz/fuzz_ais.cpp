// AIS sentence assembly and payload decoding on every line of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "link/AisInterpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string text(reinterpret_cast<const char*>(data), size);
  VdmAssembler assembler;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    AISRec rec;
    DecodeVdm(line, rec);
    std::string payload;
    char channel = '?';
    if (assembler.Add(line, payload, channel) == VdmAssembler::Outcome::Complete) {
      AISRec whole;
      bool corrupt = false;
      DecodeAisPayload(payload, whole, corrupt);
    }
    // The line itself as a payload: every byte of the six-bit alphabet and beyond.
    AISRec raw;
    DecodeAisPayload(line, raw);
    start = end + 1;
  }
  return 0;
}
