#include "charts/ChartImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstring>
#include <mutex>

#include "core/TextFile.h"

namespace {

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

Picture Failed(const std::string& why) {
  Picture r;
  r.Error = why;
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

namespace {

// Decoded straight into the image's rows (their pitch is the image's), so the
// picture is held once.
Picture ReadJpeg(const std::string& path, uint64_t fileSize, bool reduce) {
  if (fileSize > kMaxJpegFileBytes) return Failed("JPEG file larger than 256 MB");
  std::string data;
  if (!tf::ReadWholeFile(path, data, kMaxJpegFileBytes)) return Failed("not a readable JPEG");
  Picture r;
  QImage image;
  const bool ok = DecodeJpeg(
      data,
      [&image](int32_t w, int32_t h, size_t& pitch) -> uint8_t* {
        image = QImage(w, h, QImage::Format_RGB888);
        if (image.isNull()) return nullptr;
        pitch = static_cast<size_t>(image.bytesPerLine());
        return image.bits();
      },
      r.Error, reduce);
  if (ok) r.Image = std::move(image);
  return r;
}

// The sizes an icon or cursor file's entries decode to, from the entries'
// own data (an embedded PNG's header, or a bitmap's): the directory may
// name another. False for any other file.
bool IconEntriesTooLarge(QFile& file, const std::string& header) {
  if (header.size() < 6 || header[0] != 0 || header[1] != 0 || (header[2] != 1 && header[2] != 2) || header[3] != 0)
    return false;
  const uint16_t count = Le16(header, 4);
  for (uint16_t i = 0; i < count; ++i) {
    if (!file.seek(6 + 16 * static_cast<qint64>(i))) return false;
    const std::string entry = file.read(16).toStdString();
    if (entry.size() < 16) return false;
    if (!file.seek(Le32(entry, 12))) continue;
    const std::string data = file.read(24).toStdString();
    int64_t w = 0, h = 0;
    if (data.size() >= 24 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
      const auto be32 = [&](size_t at) {
        return static_cast<int64_t>(static_cast<uint8_t>(data[at])) << 24 |
               static_cast<int64_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
               static_cast<int64_t>(static_cast<uint8_t>(data[at + 2])) << 8 | static_cast<uint8_t>(data[at + 3]);
      };
      w = be32(16);
      h = be32(20);
    } else if (data.size() >= 12) {
      w = static_cast<int32_t>(Le32(data, 4));
      h = static_cast<int32_t>(Le32(data, 8)) / 2;  // the mask's rows too
    }
    if (w < 0) w = -w;
    if (h < 0) h = -h;
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > kMaxPictureBytes) return true;
  }
  return false;
}

// Reads a file forward from a place; false once it ends.
class FileBytes {
 public:
  FileBytes(QFile& file, qint64 at) : file_(file) { ok_ = file_.seek(at); }
  bool Get(uint8_t& byte) {
    char c = 0;
    ok_ = ok_ && file_.getChar(&c);
    byte = static_cast<uint8_t>(c);
    return ok_;
  }
  bool Skip(qint64 n) {
    ok_ = ok_ && (n <= 0 || file_.skip(n) == n);
    return ok_;
  }

 private:
  QFile& file_;
  bool ok_ = false;
};

// GIF data sub-blocks up to their terminator.
bool GifBlocksEnd(FileBytes& in) {
  for (uint8_t size = 0;;) {
    if (!in.Get(size)) return false;
    if (size == 0) return true;
    if (!in.Skip(size)) return false;
  }
}

// A GIF whose first image's data stop before their terminator: Qt returns
// it whole, the rest blank.
bool GifIsCutShort(QFile& file, const std::string& header) {
  if (header.size() < 13 || header.compare(0, 3, "GIF") != 0) return false;
  const uint8_t flags = static_cast<uint8_t>(header[10]);
  FileBytes in(file, 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0));
  for (uint8_t kind = 0;;) {
    if (!in.Get(kind)) return true;
    if (kind == '!') {
      uint8_t label = 0;
      if (!in.Get(label) || !GifBlocksEnd(in)) return true;
    } else if (kind == ',') {
      uint8_t local = 0, codeSize = 0;
      if (!in.Skip(8) || !in.Get(local)) return true;
      if ((local & 0x80) && !in.Skip(3 * (2 << (local & 7)))) return true;
      return !in.Get(codeSize) || !GifBlocksEnd(in);
    } else {
      return false;  // the trailer, or not for this check
    }
  }
}

// A run-length BMP whose runs stop before the end-of-bitmap mark or the
// last row: Qt returns it whole, the rest filled.
bool BmpRunsAreCutShort(QFile& file, uint64_t offset, int64_t height, uint32_t compression) {
  FileBytes in(file, static_cast<qint64>(offset));
  int64_t rows = 0;
  for (uint8_t count = 0, value = 0;;) {
    if (!in.Get(count) || !in.Get(value)) return true;
    if (count > 0) continue;
    if (value == 0 || value == 1) {
      if (value == 1 || ++rows >= height) return false;
    } else if (value == 2) {
      uint8_t dx = 0, dy = 0;
      if (!in.Get(dx) || !in.Get(dy)) return true;
      if ((rows += dy) >= height) return false;
    } else {
      const qint64 bytes = compression == 1 ? value : (value + 1) / 2;
      if (!in.Skip(bytes + (bytes & 1))) return true;
    }
  }
}

bool IsJpeg(const std::string& header) {
  return header.size() >= 3 && static_cast<uint8_t>(header[0]) == 0xFF && static_cast<uint8_t>(header[1]) == 0xD8 &&
         static_cast<uint8_t>(header[2]) == 0xFF;
}

}  // namespace

void InitPictureReader() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxDecodedBytes >> 20)); });
}

Picture ReadPicture(const std::string& path, PictureRule rule) {
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.exists()) return Failed("file not found");
  // A pipe or a device would block the read, or never end it.
  if (const QFileInfo info(file); !info.isFile() && !info.isDir()) return Failed("not a regular file");
  if (!file.open(QIODevice::ReadOnly)) return Failed(file.errorString().toStdString());
  const std::string header = file.read(64).toStdString();
  // A photograph beyond the pixel bound is shown reduced; a chart never is.
  if (IsJpeg(header) || (rule == PictureRule::JpegByName && UpperExtension(path) == ".JPG"))
    return ReadJpeg(path, static_cast<uint64_t>(file.size()), rule == PictureRule::ByContent);
  // Qt returns a cut-short bitmap at full size without an error.
  if (!BmpLengthIsComplete(header, static_cast<uint64_t>(file.size()))) return Failed("bitmap data cut short");
  // A BMP's own header first: Qt's reader may not tell the size of every one.
  const BmpFields bmp = BmpFieldsOf(header);
  if (bmp.Known && !ImagePixelsAreBounded(bmp.Width, bmp.Height))
    return Failed(bmp.Width <= 0 || bmp.Height <= 0 ? "bitmap without pixels" : kImageTooLarge);
  if (bmp.Known && (bmp.Compression == 1 || bmp.Compression == 2) &&
      BmpRunsAreCutShort(file, bmp.Offset, bmp.Height, bmp.Compression))
    return Failed("bitmap data cut short");
  if (GifIsCutShort(file, header)) return Failed("picture data cut short");
  if (IconEntriesTooLarge(file, header)) return Failed(kPictureTooManyBytes);
  file.seek(0);

  InitPictureReader();
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  // Decoded by content whatever the name: the size its header names is
  // checked before anything is decoded (an icon's entries above). Pixels are
  // bounded, not bytes: 16 bits a channel decode within Qt's limit and are
  // shown at 8.
  if (const QSize size = reader.size(); size.isValid() && !ImagePixelsAreBounded(size.width(), size.height()))
    return Failed(size.width() <= 0 || size.height() <= 0 ? "image without pixels" : kImageTooLarge);
  Picture r;
  if (!reader.read(&r.Image) || r.Image.isNull()) {
    r.Image = QImage();
    r.Error = reader.errorString().toStdString();
  } else if (!ImagePixelsAreBounded(r.Image.width(), r.Image.height())) {
    r.Image = QImage();
    r.Error = kImageTooLarge;
  } else if (r.Image.depth() > 32) {
    // 16 bits a channel are shown as 8.
    r.Image.convertTo(r.Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
  return r;
}
