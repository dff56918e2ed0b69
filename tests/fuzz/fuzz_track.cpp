// The track file reader, and the derived courses and speeds of its points.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/dd_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("track.TRC", data, size);
  TTrackPointClass track(true, path);
  track.SaveAs(fuzz::ScratchFile("track2.TRC"));
  return 0;
}
