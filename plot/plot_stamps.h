// Stamps: markers and open arrows drawn once and then set as the pixels
// they drew. Both are aliased and opaque, so their rasterising does not
// change when they are moved by whole pixels: a marker sprite is its
// figures drawn into an image once, an arrow stamp the pixels its shaft and
// head set. That rests on how Qt 6.4's raster engine draws aliased figures:
// a sprite with a blended pixel is not used, and the first uses of each
// arrow shape are drawn by the painter and compared (the plot tests move
// them pixel by pixel across the edges).
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "plot/plot_cover.h"

namespace plotrooms {

// A marker's figures in device pixels, as the circle, polygon and line
// figures would draw them one by one.
struct DeviceMarker {
  bool HasCircle = false;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Corners = 0;
  QPoint Polygon[4];
  int32_t LineCount = 0;
  QPoint Lines[2][2];

  bool operator==(const DeviceMarker& o) const {
    if (HasCircle != o.HasCircle || Corners != o.Corners || LineCount != o.LineCount) return false;
    if (HasCircle && (Left != o.Left || Top != o.Top || Right != o.Right || Bottom != o.Bottom)) return false;
    for (int32_t k = 0; k < Corners; ++k)
      if (Polygon[k] != o.Polygon[k]) return false;
    for (int32_t k = 0; k < LineCount; ++k)
      if (Lines[k][0] != o.Lines[k][0] || Lines[k][1] != o.Lines[k][1]) return false;
    return true;
  }
};

inline void DrawDeviceMarker(QPainter& p, const DeviceMarker& m) {
  if (m.HasCircle) p.drawEllipse(m.Left, m.Top, m.Right - m.Left, m.Bottom - m.Top);
  if (m.Corners > 0) p.drawPolygon(m.Polygon, m.Corners);
  for (int32_t k = 0; k < m.LineCount; ++k) p.drawLine(m.Lines[k][0], m.Lines[k][1]);
}

// A marker drawn once into an image and then copied to each place: the
// same pixels, as the figures are aliased and opaque and their rasterising
// does not change when moved by whole pixels.
struct MarkerSprite {
  DeviceMarker Shape;  // moved to Shape's own corner
  QPen Pen;
  QBrush Brush;
  QPoint Offset;  // of the image from the corner
  QImage Image;
  bool Usable = false;
  // The image's pixels that it draws, all opaque, with their values;
  // made on first use.
  std::vector<QPoint> Drawn;
  std::vector<QRgb> Values;
  std::vector<uint32_t> Offsets;  // of Drawn in a canvas of OffsetStride
  qsizetype OffsetStride = -1;
  bool HasDrawn = false;
  // The sprite set into an RGB32 canvas at the image's corner, as drawing
  // the image sets it: every pixel is opaque or left.
  void CopyInto(const QImage& canvas, QPoint at) {
    if (!HasDrawn) {
      HasDrawn = true;
      for (int y = 0; y < Image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
          if (qAlpha(line[x]) == 255) {
            Drawn.push_back(QPoint(x, y));
            Values.push_back(line[x]);
          }
      }
    }
    // Into the buffer the painter draws into: no detach while painting.
    uchar* bits = const_cast<uchar*>(canvas.constBits());
    const qsizetype stride = canvas.bytesPerLine();
    const bool inside = canvas.rect().contains(QRect(at, Image.size()));
    if (inside) {
      // The pixels' byte offsets from the corner, made once for the stride.
      if (OffsetStride != stride) {
        Offsets.clear();
        for (QPoint p : Drawn) Offsets.push_back(static_cast<uint32_t>(p.y() * stride + p.x() * 4));
        OffsetStride = stride;
      }
      uchar* corner = bits + at.y() * stride + at.x() * 4;
      for (size_t k = 0; k < Offsets.size(); ++k) *reinterpret_cast<QRgb*>(corner + Offsets[k]) = Values[k];
      return;
    }
    for (size_t k = 0; k < Drawn.size(); ++k) {
      const int x = at.x() + Drawn[k].x(), y = at.y() + Drawn[k].y();
      if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) continue;
      reinterpret_cast<QRgb*>(bits + y * stride)[x] = Values[k];
    }
  }
  // Its pixels, all set, relative to the image's corner; made on first use.
  bool HasBits = false;
  PixelBits Bits;
  PixelBits& BitsOf() {
    if (HasBits) return Bits;
    HasBits = true;
    Bits.Start(Image.rect());
    for (int y = 0; y < Image.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
      for (int x = 0; x < Image.width(); ++x)
        if (qAlpha(line[x]) != 0) Bits.Mark(x, y, true);
    }
    return Bits;
  }
};

// The top left corner of what a marker draws.
QPoint MarkerCorner(const DeviceMarker& m);
DeviceMarker Moved(const DeviceMarker& m, QPoint by);
size_t HashOf(const DeviceMarker& m, const QPen& pen, const QBrush& brush);
// Draws the sprite's image; Usable when every pixel came out opaque or left.
void BuildSprite(MarkerSprite& s);

// A figure drawn with this pen and brush sets each pixel it covers to a
// value of its own, whatever was there: drawing it again changes nothing.
// A pen whose strokes set their pixels to its colour.
inline bool OpaquePen(const QPen& pen) { return pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern; }

inline bool Overwrites(const QPen& pen, const QBrush& brush) {
  if (pen.style() != Qt::NoPen && !OpaquePen(pen)) return false;
  if (brush.style() == Qt::NoBrush) return true;
  return brush.style() <= Qt::DiagCrossPattern && brush.color().alpha() == 255 && brush.transform().isIdentity();
}

// The kept stamps and label stores drop the half used longest ago when they
// fill up: the last use at or below which that half lies, of these last uses
// (none when there are none).
inline std::optional<uint64_t> OlderHalfCut(std::vector<uint64_t> uses) {
  if (uses.empty()) return std::nullopt;
  const auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
  std::nth_element(uses.begin(), middle, uses.end());
  return *middle;
}

// Open arrows kept as the pixels their shaft and head set, by the shape
// relative to the shaft's start: aliased and opaque, they set the same pixels
// wherever they are moved by whole pixels. The first uses of each shape are
// drawn by the painter and compared (kChecks).

// An arrow's shape: the pen's width, and the shaft's end and the head's
// wings from the shaft's start.
struct ArrowKey {
  int32_t Width;
  QPoint To, Wing1, Wing2;
  bool operator==(const ArrowKey&) const = default;
};
struct ArrowKeyHash {
  size_t operator()(const ArrowKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.Width);
    for (QPoint p : {k.To, k.Wing1, k.Wing2})
      h = h * 0x9E3779B97F4A7C15ull ^
          (static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32 | static_cast<uint32_t>(p.y()));
    return static_cast<size_t>(h);
  }
};

struct ArrowStamp {
  bool Usable = false;
  int32_t Checks = 0;
  uint64_t LastUse = 0;
  QRect Bounds;                // from the start
  std::vector<QPoint> Pixels;  // from the start
  bool HasBits = false;
  PixelBits Bits;  // relative to the start
  PixelBits& BitsOf() {
    if (HasBits) return Bits;
    HasBits = true;
    Bits.Start(Bounds);
    for (QPoint p : Pixels) Bits.Mark(p.x() - Bounds.left(), p.y() - Bounds.top(), true);
    return Bits;
  }
  // Its pixels set to the colour in an RGB32 image, the shaft's start at
  // at; the image must hold them. Into the buffer a painter may be drawing
  // into: no detach.
  void SetInto(const QImage& into, QPoint at, QRgb colour) const {
    uchar* to = const_cast<uchar*>(into.constBits());
    const qsizetype line = into.bytesPerLine();
    for (QPoint p : Pixels) reinterpret_cast<QRgb*>(to + (at.y() + p.y()) * line)[at.x() + p.x()] = colour;
  }
};

struct ArrowStamps {
  static constexpr int32_t kChecks = 2;
  static constexpr size_t kMaxStamps = 8192;
  static constexpr int kLargest = 400;  // pixels across
  std::unordered_map<ArrowKey, ArrowStamp, ArrowKeyHash> Stamps;
  uint64_t Tick = 0;  // one more at every use
  int64_t Built = 0;

  // Whether arrows drawn with the pen get stamps: solid, opaque, at most 3
  // pixels wide.
  static bool Takes(const QPen& pen) { return pen.style() == Qt::SolidLine && OpaquePen(pen) && pen.widthF() <= 3; }
  // The stamp of the shape, built when first met (the half used longest ago
  // dropped when full), for an arrow from a on a canvas of that rectangle;
  // null when it has none or would reach off the canvas.
  ArrowStamp* Find(const QPen& pen, const ArrowKey& key, QPoint a, const QRect& canvas);
  void DropLeastUsed();
  static void Build(ArrowStamp& s, const QPen& pen, const ArrowKey& k);
};

}  // namespace plotrooms
