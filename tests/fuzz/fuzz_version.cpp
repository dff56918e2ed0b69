// The version file of the update site: the check, the reader, the version
// comparison and the write-back of the local copy.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/Filelib.h"
#include "core/WWWUpdateRec.h"
#include "shell/Update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  fuzz::WriteScratch(LocalVersionFile, data, size);
  if (CheckInternetVersionFile(LocalVersionFile)) {
    WWWUpdateRec u;
    ReadInternetVersionFile(u);
    VersionRec latest, running;
    if (ParseVersionText(u.version, latest) && ParseVersionText(ProgramVersionText, running)) {
      IsOlderVersion(running, latest);
      IsOlderVersion(latest, running);
    }
    WriteInternetVersionFile(u);
    ReadInternetVersionFile(u);
  }
  return 0;
}
