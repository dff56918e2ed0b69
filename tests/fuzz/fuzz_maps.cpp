// The chart catalogue "maps.ini": every section read as the entry of its
// image, written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "charts/MapCatalogue.h"
#include "core/IniFile.h"
#include "core/MapRec.h"

// Reads catalogue sections as map calibrations, writes each named one back to the scratch
// catalogue and reads it again under the name the first read gave it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch(MapCatalogueFileName, data, size);
  // ChartDir has to point at the scratch folder before the calibration calls.
  ChartDir = fuzz::ScratchDir();
  IniFile ini(path);
  int32_t sections = 0;
  for (const std::string& section : ini.ReadSections()) {
    // Counted before the test: eight sections are handled and the ninth ends the loop.
    if (++sections > 8) break;
    const int32_t width = ini.ReadInteger(section, "xpixels", 0), height = ini.ReadInteger(section, "ypixels", 0);
    MapRec map;
    ReadMapCalibration(section, width, height, map);
    MapDescriptionLine(map.Description);
    if (map.MapName.empty()) continue;
    WriteMapCalibration(map, MapGroupAll);
    MapRec again;
    ReadMapCalibration(map.MapName, width, height, again);
  }
  // The scratch folder is removed on return, so the global must not keep its path.
  ChartDir.clear();
  return 0;
}
