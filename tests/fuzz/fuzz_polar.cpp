// The polar data file reader.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/dd_polar.h"

// Writes the input to a scratch file and lets the polar class's constructor read it; nothing is
// checked afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("polar.dat", data, size);
  TPolarClass polar(true, path);
  return 0;
}
