// Reading a chart image: JPEG through the core's JPEG reader, BMP (and
// ".wmf"/".emf" files that hold bitmap data) through Qt's image reader.
// The result is an image or an error, never a half-read picture.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

// Largest image the Qt reader may allocate, in MB, for a format whose size is
// known only as it decodes: the pixel bound at 8 bytes a pixel (the widest
// format Qt decodes to). The default 128 MB refuses an 8000 x 6000 chart.
constexpr int ChartImageAllocationLimitMb = 640;

struct ChartImage {
  QImage Image;       // null on error
  std::string Error;  // why it could not be read
  bool Ok() const { return !Image.isNull(); }
};

// Reads path (bytes). JPEG by the upper-cased extension ".JPG" (EXIF
// orientation ignored) into RGB888; every other file by its content, in the
// format it decoded to (1-bit, palette, RGB32, ...). Either refuses an image
// beyond the pixel bound from its header, before decoding it.
ChartImage LoadChartImage(const std::string& path);

// For a file that starts as a BMP and is stored uncompressed: false when it
// is shorter than its pixel data (data offset + rows x row stride). Other
// files pass.
bool BmpLengthIsComplete(const std::string& header, uint64_t fileSize);
// The one pixel bound of every chart image, whatever its format or name:
// at most 80 megapixels, as the core's JPEG reader takes.
bool ImagePixelsAreBounded(int64_t width, int64_t height);
// Why an image beyond the bound is refused.
inline constexpr const char* kImageTooLarge = "image larger than 80 megapixels";
