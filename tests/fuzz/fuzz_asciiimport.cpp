// The fixed-column text import of waypoints and routes into fresh stores.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

// Saves the input as one scratch file, imports it as waypoints and then as routes into new global
// stores, and exports both, so records built from damaged text also reach the writers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("import.txt", data, size);
  // The global outlives this call, so its value is kept for the restore at the end.
  const int32_t keepLimit = MaxRoutePoints;
  MaxRoutePoints = 20;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  CurrentWaypoints->ImportAscii(path);
  CurrentRoutes->ImportAscii(path);
  // An empty store has a null Oldest and skips the loop.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) p->Upload = true;
  const std::string out = fuzz::ScratchFile("export.txt");
  CurrentWaypoints->ExportAscii(out);
  CurrentRoutes->ExportAscii(out);
  FreeGlobalStores();
  MaxRoutePoints = keepLimit;
  return 0;
}
