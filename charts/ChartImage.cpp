#include "charts/ChartImage.h"

#include <turbojpeg.h>

#include <QFile>
#include <QImageReader>
#include <cstring>

#include "core/TextFile.h"

namespace {

// As the core's JPEG reader: at most 256 MB of file and 80 megapixels (the
// bound of every format).
constexpr uint64_t kMaxJpegFileBytes = 256ull << 20;
constexpr uint64_t kMaxPixels = 80ull << 20;

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

std::string UpperExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

ChartImage Failed(const std::string& why) {
  ChartImage r;
  r.Error = why;
  return r;
}

// Decoded straight into the image's rows (their pitch is the image's), so the
// picture is held once.
ChartImage LoadJpeg(const std::string& path) {
  std::string data;
  if (!tf::ReadWholeFile(path, data, kMaxJpegFileBytes)) return Failed("not a readable JPEG");
  tjhandle decoder = tjInitDecompress();
  if (!decoder) return Failed("not a readable JPEG");
  auto* src = reinterpret_cast<const unsigned char*>(data.data());
  const auto size = static_cast<unsigned long>(data.size());
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  ChartImage r;
  const bool header = tjDecompressHeader3(decoder, src, size, &w, &h, &subsampling, &colourspace) == 0;
  if (header && !ImagePixelsAreBounded(w, h)) {
    r.Error = kImageTooLarge;
  } else if (header && w > 0 && h > 0) {
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull()) {
      r.Error = "out of memory";
    } else if (tjDecompress2(decoder, src, size, image.bits(), w, static_cast<int>(image.bytesPerLine()), h, TJPF_RGB,
                             0) == 0) {
      // A warning (a truncated or damaged file) also gives -1: refused.
      r.Image = std::move(image);
    }
  }
  tjDestroy(decoder);
  if (!r.Ok() && r.Error.empty()) r.Error = "not a readable JPEG";
  return r;
}

}  // namespace

namespace {
// The size fields of a BMP header; Known false for any other file.
struct BmpFields {
  bool Known = false;
  uint64_t Offset = 0;
  int64_t Width = 0, Height = 0;  // the height without its sign
  uint32_t Bpp = 0, Compression = 0;
};

BmpFields BmpFieldsOf(const std::string& header) {
  BmpFields f;
  if (header.size() < 30 || header[0] != 'B' || header[1] != 'M') return f;
  f.Offset = Le32(header, 10);
  const uint32_t dibSize = Le32(header, 14);
  if (dibSize == 12) {
    f.Width = Le16(header, 18);
    f.Height = Le16(header, 20);
    f.Bpp = Le16(header, 24);
  } else if (dibSize >= 40 && header.size() >= 34) {
    f.Width = static_cast<int32_t>(Le32(header, 18));
    f.Height = static_cast<int32_t>(Le32(header, 22));
    f.Bpp = Le16(header, 28);
    f.Compression = Le32(header, 30);
  } else {
    return f;
  }
  if (f.Height < 0) f.Height = -f.Height;
  f.Known = true;
  return f;
}
}  // namespace

bool BmpLengthIsComplete(const std::string& header, uint64_t fileSize) {
  const BmpFields f = BmpFieldsOf(header);
  if (!f.Known) return true;
  // Run-length and embedded JPEG/PNG data have no fixed length.
  if (f.Compression != 0 && f.Compression != 3 && f.Compression != 6) return true;
  if (f.Width <= 0 || f.Bpp == 0) return true;
  const uint64_t stride = (static_cast<uint64_t>(f.Width) * f.Bpp + 31) / 32 * 4;
  return fileSize >= f.Offset + static_cast<uint64_t>(f.Height) * stride;
}

bool ImagePixelsAreBounded(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return true;
  if (width > static_cast<int64_t>(kMaxPixels) || height > static_cast<int64_t>(kMaxPixels)) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

ChartImage LoadChartImage(const std::string& path) {
  if (UpperExtension(path) == ".JPG") return LoadJpeg(path);

  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::ReadOnly)) return Failed("file not found");
  // Qt returns a cut-short bitmap at full size without an error.
  const std::string header = file.read(64).toStdString();
  if (!BmpLengthIsComplete(header, static_cast<uint64_t>(file.size()))) return Failed("bitmap data cut short");
  // A BMP's own header first: Qt's reader may not tell the size of every one.
  if (const BmpFields f = BmpFieldsOf(header); f.Known && !ImagePixelsAreBounded(f.Width, f.Height))
    return Failed(kImageTooLarge);
  file.seek(0);

  QImageReader::setAllocationLimit(ChartImageAllocationLimitMb);
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  // Decoded by content whatever the name: the size its header names is
  // checked before anything is decoded.
  if (const QSize size = reader.size(); size.isValid() && !ImagePixelsAreBounded(size.width(), size.height()))
    return Failed(kImageTooLarge);
  ChartImage r;
  if (!reader.read(&r.Image)) {
    r.Image = QImage();
    r.Error = reader.errorString().toStdString();
  }
  return r;
}
