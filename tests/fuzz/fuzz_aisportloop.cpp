// The main window's AIS port loop, fed as the serial port delivers the text:
// a cluster at a time, a tick after each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/ConnectRec.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/AisPortLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  ResetConnections();
  AisConnection.CableOk = 1;
  AisPortLoop loop;
  loop.ResetTerminal(2);
  fuzz::ForEachCluster(std::string(reinterpret_cast<const char*>(data), size), [&](const std::string& cluster) {
    loop.Receive(cluster);
    loop.Tick();
  });
  AisTargets.reset();
  CurrentTrack.reset();
  ResetConnections();
  return 0;
}
