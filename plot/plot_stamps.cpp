// Stamps: marker sprites and arrow stamps (see plot_stamps.h).
#include "plot/plot_stamps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace plotrooms {

// Works on the bare points, without the pen's width. Both circle corners are taken because nothing
// here orders Left before Right. The maximum of int stands for "no point seen", so a marker
// without figures gives (0, 0).
QPoint MarkerCorner(const DeviceMarker& m) {
  int x = std::numeric_limits<int>::max(), y = std::numeric_limits<int>::max();
  auto take = [&](QPoint p) {
    x = std::min(x, p.x());
    y = std::min(y, p.y());
  };
  if (m.HasCircle) {
    take({m.Left, m.Top});
    take({m.Right, m.Bottom});
  }
  for (int32_t k = 0; k < m.Corners; ++k) take(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    take(m.Lines[k][0]);
    take(m.Lines[k][1]);
  }
  return x == std::numeric_limits<int>::max() ? QPoint() : QPoint(x, y);
}

// Only the points in use are shifted; array entries past Corners and LineCount keep their old
// values, which DeviceMarker's comparison and HashOf don't read.
DeviceMarker Moved(const DeviceMarker& m, QPoint by) {
  DeviceMarker r = m;
  r.Left += by.x();
  r.Right += by.x();
  r.Top += by.y();
  r.Bottom += by.y();
  for (int32_t k = 0; k < r.Corners; ++k) r.Polygon[k] += by;
  for (int32_t k = 0; k < r.LineCount; ++k) {
    r.Lines[k][0] += by;
    r.Lines[k][1] += by;
  }
  return r;
}

// Mixes just the fields DeviceMarker's operator== compares, so equal markers with equal pen and
// brush hash alike; hashing an unused circle or corner would break that.
size_t HashOf(const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
  size_t h = 0;
  auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  auto point = [&mix](QPoint p) {
    // The casts through uint32_t keep a negative y from spreading its sign into x's half: (1, -1)
    // packs to 0x00000001FFFFFFFF.
    mix((static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32) | static_cast<uint32_t>(p.y()));
  };
  // One field per byte: a circle, 4 corners and 2 lines give 0x20401.
  mix(static_cast<uint64_t>(m.HasCircle) | static_cast<uint64_t>(m.Corners) << 8 |
      static_cast<uint64_t>(m.LineCount) << 16);
  if (m.HasCircle) {
    point({m.Left, m.Top});
    point({m.Right, m.Bottom});
  }
  for (int32_t k = 0; k < m.Corners; ++k) point(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    point(m.Lines[k][0]);
    point(m.Lines[k][1]);
  }
  mix(pen.color().rgba() | static_cast<uint64_t>(pen.style()) << 32);
  mix(std::bit_cast<uint64_t>(pen.widthF()));
  mix(brush.color().rgba() | static_cast<uint64_t>(brush.style()) << 32);
  return h;
}

void BuildSprite(MarkerSprite& s) {
  // Stays false through each early return below, so a sprite is used only after its pixels pass
  // the last check.
  s.Usable = false;
  // The figure's extent from its corner, with room for the pen.
  int right = 0, bottom = 0;
  auto take = [&](QPoint p) {
    right = std::max(right, p.x());
    bottom = std::max(bottom, p.y());
  };
  const DeviceMarker& m = s.Shape;
  if (m.HasCircle) take({std::max(m.Left, m.Right), std::max(m.Top, m.Bottom)});
  for (int32_t k = 0; k < m.Corners; ++k) take(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    take(m.Lines[k][0]);
    take(m.Lines[k][1]);
  }
  // A pen 1.5 wide gives a pad of 4; a figure reaching to x = 10 then needs 10 + 8 + 1 = 19
  // columns, the 1 because the extent is itself a pixel.
  const int pad = static_cast<int>(std::ceil(s.Pen.widthF())) + 2;
  constexpr int kLargest = 160;
  if (right + 2 * pad > kLargest || bottom + 2 * pad > kLargest) return;
  s.Image = QImage(right + 2 * pad + 1, bottom + 2 * pad + 1, QImage::Format_ARGB32_Premultiplied);
  if (s.Image.isNull()) return;
  s.Image.fill(Qt::transparent);
  QPainter p;
  if (!p.begin(&s.Image)) return;
  p.setPen(s.Pen);
  p.setBrush(s.Brush);
  p.setBackgroundMode(Qt::TransparentMode);
  DrawDeviceMarker(p, Moved(m, QPoint(pad, pad)));
  p.end();
  // Undoes the pad: the image is placed this far up and left of the marker's corner.
  s.Offset = QPoint(-pad, -pad);
  // Every pixel fully drawn or untouched, or the copy would blend.
  for (int y = 0; y < s.Image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(s.Image.constScanLine(y));
    for (int x = 0; x < s.Image.width(); ++x)
      if (qAlpha(line[x]) != 0 && qAlpha(line[x]) != 255) return;
  }
  s.Usable = true;
}

// Shapes that can't be stamped stay in the map too, so they aren't rasterised at each call. The
// returned pointer holds until its entry is dropped.
ArrowStamp* ArrowStamps::Find(const QPen& pen, const ArrowKey& key, QPoint a, const QRect& canvas) {
  auto it = Stamps.find(key);
  if (it == Stamps.end()) {
    // Dropped before the new entry goes in: its LastUse is still 0 and it would be among the first
    // to go.
    if (Stamps.size() >= kMaxStamps) DropLeastUsed();
    it = Stamps.emplace(key, ArrowStamp{}).first;
    Build(it->second, pen, key);
    ++Built;
  }
  ArrowStamp& s = it->second;
  s.LastUse = ++Tick;
  if (!s.Usable || !canvas.contains(s.Bounds.translated(a))) return nullptr;
  return &s;
}

void ArrowStamps::DropLeastUsed() {
  // The half of the shapes used longest ago.
  std::vector<uint64_t> uses;
  for (const auto& [key, s] : Stamps) uses.push_back(s.LastUse);
  const std::optional<uint64_t> cut = OlderHalfCut(std::move(uses));
  if (!cut) return;
  // The cut itself goes too: last uses 1 to 8 give a cut of 5, and 1 to 5 are erased.
  std::erase_if(Stamps, [c = *cut](const auto& entry) { return entry.second.LastUse <= c; });
}

void ArrowStamps::Build(ArrowStamp& s, const QPen& pen, const ArrowKey& k) {
  QRect box(QPoint(0, 0), QPoint(0, 0));
  for (QPoint p : {k.To, k.Wing1, k.Wing2}) box |= QRect(p, QSize(1, 1));
  const int pad = static_cast<int>(std::ceil(pen.widthF())) + 3;
  box.adjust(-pad, -pad, pad, pad);
  // Too large a shape leaves the stamp unusable, with no pixels.
  if (box.width() > kLargest || box.height() > kLargest) return;
  QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p;
  if (!p.begin(&img)) return;
  QPen opaque = pen;
  // The stamp keeps positions only; the colour comes with SetInto, so one shape serves pens of
  // different colours.
  opaque.setColor(Qt::black);
  p.setPen(opaque);
  p.setBrush(Qt::NoBrush);
  p.setBackgroundMode(Qt::TransparentMode);
  // The shaft's start inside the scratch image. With To (10, 0), wings (6, -3) and (6, 3) and
  // width 1, the pad is 4, the box starts at (-4, -7) and o is (4, 7).
  const QPoint o = -box.topLeft();
  p.drawLine(o, o + k.To);
  const QPoint head[4] = {o + k.To, o + k.Wing1, o + k.Wing2, o + k.To};
  p.drawPolygon(head, 4);
  p.end();
  const int w = img.width(), h = img.height();
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint32_t a = qAlpha(line[x]);
      if (a == 0) continue;
      // Blended or at the scratch's border: no stamp.
      if (a != 255 || x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        s.Pixels.clear();
        return;
      }
      // Back from image coordinates to offsets from the shaft's start, as SetInto adds them to the
      // arrow's place.
      s.Pixels.push_back(QPoint(x, y) + box.topLeft());
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right >= 0) s.Bounds |= QRect(QPoint(left, top), QPoint(right, bottom)).translated(box.topLeft());
  s.Usable = true;
}

}  // namespace plotrooms
