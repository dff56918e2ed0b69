// The ship's log file: the day section and the note section.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("log.spl", data, size);
  TShipslogClass days(true, path);
  TLogNoteClass notes(true, path);
  return 0;
}
