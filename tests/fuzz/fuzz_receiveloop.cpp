// The receive window's loop, fed as the serial port delivers the text; then
// the end of the transfer, the routes built and merged into fresh stores.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/ReceiveLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  ResetConnections();
  GpsConnection.Com.DeviceType = 1 + static_cast<int32_t>(size % 5);
  GpsConnection.CableOk = 1;
  const int32_t keepLimit = MaxRoutePoints;
  MaxRoutePoints = 20;
  ReceiveLoop loop;
  fuzz::ForEachCluster(std::string(reinterpret_cast<const char*>(data), size), [&](const std::string& cluster) {
    loop.Receive(cluster);
    loop.Tick();
  });
  for (int32_t i = 0; i < 12 && !loop.EndOfTransferTick(); ++i) {
  }
  loop.BuildRoutes();
  for (const std::string& route : loop.Routes) {
    RouteWaypointNames(route);
    RouteIdOf(route);
  }
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  MergeReceived(loop.Waypoints, loop.Routes);
  FreeGlobalStores();
  MaxRoutePoints = keepLimit;
  ResetConnections();
  return 0;
}
