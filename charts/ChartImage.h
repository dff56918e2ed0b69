// The one reader of every picture the program shows: chart images and the
// ship's log photographs. The result is an image or the reason it could not
// be read, never a half-read picture.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

#include "core/Filelib.h"

struct Picture {
  QImage Image;       // null on error
  std::string Error;  // why it could not be read
  bool Ok() const { return !Image.isNull(); }
};

// Reads path (bytes). A JPEG (by its content, or for a chart a name ending in ".JPG")
// through the core's JPEG decoder into RGB888, EXIF orientation ignored;
// every other file by its content through Qt's reader, in the format it
// decoded to (1-bit, palette, RGB32, ...). Whatever its name or header
// says, no picture beyond the pixel bound is kept and no decoder allocates
// more than kMaxPictureBytes for it. A BMP (plain or run-length) or a GIF
// whose data stop early is refused ("cut short"): Qt would return it whole.
// Charts follow their name: a ".JPG" chart is read as a JPEG or refused.
// Photographs are read by their content alone, whatever their name says.
enum class PictureRule { JpegByName, ByContent };
Picture ReadPicture(const std::string& path, PictureRule rule = PictureRule::JpegByName);

// What a picture may take while Qt decodes it: the pixel bound at 16 bits a
// channel, shown at 8 bits after. Qt's reader allocation limit, set once for
// the process; ReadPicture calls it before its first read.
inline constexpr uint64_t kMaxDecodedBytes = kMaxPictureBytes * 2;
void InitPictureReader();

// For a file that starts as a BMP and is stored uncompressed: false when it
// is shorter than its pixel data (data offset + rows x row stride). Other
// files pass.
bool BmpLengthIsComplete(const std::string& header, uint64_t fileSize);
// Why a picture that would be shown in more bytes than kMaxPictureBytes
// (4 a pixel) is refused.
inline constexpr const char* kPictureTooManyBytes = "decoded image larger than 320 MB";
