// The data file readers (line and token forms) of waypoints, routes, chart
// points and chart lines.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string path = fuzz::WriteScratch("data.WQD", data, size);
  const int32_t keepReader = UseOldFileReader, keepLimit = MaxRoutePoints;
  for (int32_t reader : {0, 1}) {
    UseOldFileReader = reader;
    for (int32_t chart : {0, 1}) {
      MaxRoutePoints = 20;
      TWayPointClass points(true, path, chart);
      TRouteClass routes(true, path, chart);
      routes.ComputeBounds(&points);
    }
  }
  UseOldFileReader = keepReader;
  MaxRoutePoints = keepLimit;
  return 0;
}
