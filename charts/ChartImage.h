// Reading a chart image: JPEG through the core's JPEG reader, BMP (and
// ".wmf"/".emf" files that hold bitmap data) through Qt's image reader.
// The result is an image or an error, never a half-read picture.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

// Largest image the Qt reader may allocate, in MB. The default 128 MB refuses
// an 8000 x 6000 chart.
constexpr int ChartImageAllocationLimitMb = 2048;

struct ChartImage {
  QImage Image;       // null on error
  std::string Error;  // why it could not be read
  bool Ok() const { return !Image.isNull(); }
};

// Reads path (bytes). JPEG by the upper-cased extension ".JPG" (EXIF
// orientation ignored, at most 80 Mpx) into RGB888; every other file by its
// content, in the format it decoded to (1-bit, palette, RGB32, ...).
ChartImage LoadChartImage(const std::string& path);

// For a file that starts as a BMP and is stored uncompressed: false when it
// is shorter than its pixel data (data offset + rows x row stride). Other
// files pass.
bool BmpLengthIsComplete(const std::string& header, uint64_t fileSize);
// For a file that starts as a BMP, whatever its compression: false when its
// header names more than 80 megapixels, the JPEG reader's bound (checked
// before Qt's reader allocates). Other files pass.
bool BmpPixelsAreBounded(const std::string& header);
