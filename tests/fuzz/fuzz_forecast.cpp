// The forecast store's summary and dump readers. The input holds the
// summary, a line "#dump", then the dump.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "grib/dd_grib.h"

// Splits the input into a summary and a dump file, loads the forecast store from them, and runs
// the position and wind calculations on the first nodes of each record that has values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // For "ab\n#dump\nxy" the marker is at 3: the summary is "ab\n" and the dump starts at 3 + 6 =
  // 9, "xy". Without a marker the dump is empty.
  const size_t at = text.find("#dump\n");
  const std::string summary = at == std::string::npos ? text : text.substr(0, at);
  const std::string dump = at == std::string::npos ? std::string() : text.substr(at + 6);
  const std::string dumpPath = fuzz::ScratchFile("ZORVANT_grib.dat");
  tf::SaveFileAtomic(fuzz::ScratchFile("ZORVANT_grib.INI"), summary);
  tf::SaveFileAtomic(dumpPath, dump);
  TGRIBClass grib(dumpPath, true);
  for (const TGRIBRec& r : grib.Records()) {
    if (!r.values) continue;
    // Nodes count from 1 but values from 0, hence k - 1 below; two values give k = 1 and 2.
    for (int32_t k = 1; k <= 3 && k <= static_cast<int32_t>(r.values->size()); ++k) {
      double lat = 0, lon = 0, speed = 0, direction = 0;
      int32_t force = 0;
      GribNodePosition(r, k, lat, lon);
      WindFromUV(&(*r.values)[static_cast<size_t>(k - 1)], speed, direction, force);
    }
  }
  return 0;
}
