// The live GPS window's sentence loop, fed as the serial port delivers the
// text: a cluster at a time, a tick after each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/ConnectRec.h"
#include "core/MapRec.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/PositionLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  ResetConnections();
  GpsConnection.Com.DeviceType = 1 + static_cast<int32_t>(size % 5);
  GpsConnection.CableOk = 1;
  ResetNavState(CurrentMap.NavState, false);
  PositionLoop loop;
  loop.NavPanelVisible = true;
  loop.Reset();
  int32_t n = 0;
  fuzz::ForEachCluster(std::string(reinterpret_cast<const char*>(data), size), [&](const std::string& cluster) {
    loop.Receive(cluster);
    if (++n % 7 == 0) loop.PortOpened();
    loop.Tick();
  });
  AisTargets.reset();
  CurrentTrack.reset();
  ResetConnections();
  return 0;
}
