// The Garmin packet decoders, on the input as packet hex text and on the
// hex form of its bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "link/Garmin.h"

namespace {
void DecodeAll(const std::string& hex) {
  GarminAckedPacket(hex);
  GarminCommandText(hex);
  GarminPacketString(hex);
  GarminDecodeWaypoint(hex);
  std::string route;
  GarminCollectRoute(hex, route, "END", 20);
  GarminRec garmin;
  GarminDecodeProduct(hex, garmin);
  GarminDecodeProtocols(hex, garmin);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::string text(reinterpret_cast<const char*>(data), size);
  DecodeAll(text);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kHex[data[i] >> 4];
    hex += kHex[data[i] & 15];
  }
  DecodeAll(hex);
  return 0;
}
