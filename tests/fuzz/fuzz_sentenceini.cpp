// The sentence samples file "sentence.ini": every GPS type's section, and
// its lines as the tool sends them (classified for that type).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "link/Interpreter.h"
#include "link/SentenceSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch(kSentenceIniName, data, size);
  for (int32_t type = 1; type <= 5; ++type) {
    std::vector<std::string> lines;
    if (!ReadSampleSection(path, SampleSectionHeader(type), lines)) continue;
    for (const std::string& line : lines) {
      int32_t checksum = 0;
      ClassifySentence(line, type, checksum);
    }
  }
  return 0;
}
