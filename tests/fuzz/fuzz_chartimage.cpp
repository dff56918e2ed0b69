// The chart picture loaders: the input as a ".JPG" file (the JPEG reader)
// and as a ".bmp" file (Qt's reader after the length check).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "charts/ChartImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BmpLengthIsComplete(bytes.substr(0, 64), size);
  for (const char* name : {"chart.JPG", "chart.bmp"}) {
    const Picture image = ReadPicture(fuzz::WriteScratch(name, data, size));
    if (image.Ok()) image.Image.pixel(image.Image.width() - 1, image.Image.height() - 1);
  }
  return 0;
}
