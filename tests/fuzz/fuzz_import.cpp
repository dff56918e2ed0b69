// GPX and KML import into fresh stores.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

// Runs one scratch file through the GPX importer and then twice through the KML importer, with
// waypoint, route, track and chart stores created beforehand and freed afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("import.xml", data, size);
  const int32_t keepLimit = MaxRoutePoints;
  MaxRoutePoints = 20;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  // The stores are not recreated between these three calls, so each import starts from what the
  // one before left.
  ImportGpx(path, true, true, true);
  ImportKml(path, 0);
  ImportKml(path, 1);
  FreeGlobalStores();
  MaxRoutePoints = keepLimit;
  return 0;
}
