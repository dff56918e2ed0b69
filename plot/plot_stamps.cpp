// Stamps: marker sprites and arrow stamps (see plot_stamps.h), and the
// Cover calls of markers and arrows, which add the pixels their stamps set.
#include "plot/plot_stamps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "plot/plot_batch.h"
#include "plot/plot_labels.h"

using namespace plotrooms;

namespace plotrooms {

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

size_t HashOf(const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
  size_t h = 0;
  auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  auto point = [&mix](QPoint p) {
    mix((static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32) | static_cast<uint32_t>(p.y()));
  };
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
  s.Offset = QPoint(-pad, -pad);
  // Every pixel fully drawn or untouched, or the copy would blend.
  for (int y = 0; y < s.Image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(s.Image.constScanLine(y));
    for (int x = 0; x < s.Image.width(); ++x)
      if (qAlpha(line[x]) != 0 && qAlpha(line[x]) != 255) return;
  }
  s.Usable = true;
}

}  // namespace plotrooms

// Open arrows kept as the pixels their shaft and head set, by the shape
// relative to the shaft's start: aliased and opaque, they set the same pixels
// wherever they are moved by whole pixels. The first uses of each shape are
// drawn by the painter and compared.
struct TWPPlot::ArrowStamps {
  struct Stamp {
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
  };
  struct Key {
    int32_t Width;
    QPoint To, Wing1, Wing2;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint32_t>(k.Width);
      for (QPoint p : {k.To, k.Wing1, k.Wing2})
        h = h * 0x9E3779B97F4A7C15ull ^
            (static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32 | static_cast<uint32_t>(p.y()));
      return static_cast<size_t>(h);
    }
  };
  static constexpr int32_t kChecks = 2;
  static constexpr size_t kMaxStamps = 8192;
  static constexpr int kLargest = 400;  // pixels across
  std::unordered_map<Key, Stamp, KeyHash> Stamps;
  uint64_t Tick = 0;  // one more at every use
  int64_t Built = 0;

  // The half of the shapes used longest ago dropped.
  void DropLeastUsed() {
    std::vector<uint64_t> uses;
    for (const auto& [key, s] : Stamps) uses.push_back(s.LastUse);
    const std::optional<uint64_t> cut = OlderHalfCut(std::move(uses));
    if (!cut) return;
    std::erase_if(Stamps, [c = *cut](const auto& entry) { return entry.second.LastUse <= c; });
  }

  // The stamp Arrow draws from, with the shaft's device ends; null when it
  // draws the arrow with the painter.
  static Stamp* For(TWPPlot& plot, double x1, double y1, double x2, double y2, const ArrowHeadRec& head, QPoint& a,
                    QPoint& b, Key& key) {
    if (!plot.box_ || !plot.batch_ || !plot.batch_->isActive() || plot.Printer()) return nullptr;
    const QPen& pen = plot.CanvasPen;
    if (pen.style() != Qt::SolidLine || !OpaquePen(pen) || pen.widthF() > 3) return nullptr;
    QImage& canvas = plot.box_->Canvas();
    if (canvas.format() != QImage::Format_RGB32) return nullptr;
    // The device points as Line and Polygon compute them.
    auto device = [&plot](double x, double y) {
      PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, x, y);
      return Pixel(x, y);
    };
    a = device(x1, y1);
    b = device(x2, y2);
    key = {pen.width(), b - a, device(head.Wing1.x, head.Wing1.y) - a, device(head.Wing2.x, head.Wing2.y) - a};
    if (!plot.arrows_) plot.arrows_ = KeptFigures().ArrowsFor();
    ArrowStamps& st = *plot.arrows_;
    auto it = st.Stamps.find(key);
    if (it == st.Stamps.end()) {
      if (st.Stamps.size() >= kMaxStamps) st.DropLeastUsed();
      it = st.Stamps.emplace(key, Stamp{}).first;
      Build(it->second, pen, key);
      ++st.Built;
    }
    Stamp& s = it->second;
    s.LastUse = ++st.Tick;
    if (!s.Usable || !canvas.rect().contains(s.Bounds.translated(a))) return nullptr;
    return &s;
  }

  static void Build(Stamp& s, const QPen& pen, const Key& k) {
    QRect box(QPoint(0, 0), QPoint(0, 0));
    for (QPoint p : {k.To, k.Wing1, k.Wing2}) box |= QRect(p, QSize(1, 1));
    const int pad = static_cast<int>(std::ceil(pen.widthF())) + 3;
    box.adjust(-pad, -pad, pad, pad);
    if (box.width() > kLargest || box.height() > kLargest) return;
    QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p;
    if (!p.begin(&img)) return;
    QPen opaque = pen;
    opaque.setColor(Qt::black);
    p.setPen(opaque);
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);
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
};

std::shared_ptr<TWPPlot::ArrowStamps> TWPPlot::Kept::ArrowsFor() {
  if (!Arrows) Arrows = std::make_shared<ArrowStamps>();
  return Arrows;
}

bool TWPPlot::StampArrow(double x1, double y1, double x2, double y2, const ArrowHeadRec& head) {
  QPoint a, b;
  ArrowStamps::Key key{};
  ArrowStamps::Stamp* found = ArrowStamps::For(*this, x1, y1, x2, y2, head, a, b, key);
  if (!found) return false;
  ArrowStamps::Stamp& s = *found;
  QImage& canvas = box_->Canvas();
  FlushFold();
  lineRun_.Open = false;
  const QRgb colour = CanvasPen.color().rgb() | 0xFF000000u;
  // Into the buffer the painter draws into: no detach while painting.
  auto stamp = [&](const QImage& into, QPoint at) {
    uchar* to = const_cast<uchar*>(into.constBits());
    const qsizetype line = into.bytesPerLine();
    for (QPoint p : s.Pixels) reinterpret_cast<QRgb*>(to + (at.y() + p.y()) * line)[at.x() + p.x()] = colour;
  };
  if (s.Checks >= ArrowStamps::kChecks) {
    stamp(canvas, a);
    return true;
  }
  // Drawn by the painter, and compared with the stamp.
  const QRect region = s.Bounds.translated(a).adjusted(-2, -2, 2, 2).intersected(canvas.rect());
  QImage expected = canvas.copy(region);
  stamp(expected, a - region.topLeft());
  QPainter& p = *batch_;
  if (batchState_) {
    batchState_->SetPen(p, CanvasPen);
    batchState_->SetBrush(p, QBrush(Background, Qt::NoBrush));
    batchState_->Known = true;
  } else {
    p.setPen(CanvasPen);
    p.setBrush(Qt::NoBrush);
  }
  p.setBackgroundMode(Qt::TransparentMode);
  p.drawLine(a, b);
  const QPoint poly[4] = {b, a + key.Wing1, a + key.Wing2, b};
  p.drawPolygon(poly, 4);
  if (canvas.copy(region) == expected) ++s.Checks;
  else {
    s.Usable = false;
    ++stampFailures_;
  }
  return true;
}

bool TWPPlot::CoverMarker(PlotCover& cover, double x, double y) {
  TakeMarkerPen();
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  if (cover.SurelyCovers(MarkerReach(x, y))) return true;
  // Marker holds it back and draws it from its sprite, as here.
  if (Overwrites(CanvasPen, CanvasBrush)) {
    QPoint corner;
    if (MarkerSprite* sprite = batchState_->SpriteFor(DeviceMarkerOf(*this, x, y), CanvasPen, CanvasBrush, corner))
      return sprite->BitsOf().CoverAt(cover, corner + sprite->Offset);
  }
  return CoverRect(cover, MarkerReach(x, y));
}

bool TWPPlot::CoverArrow(PlotCover& cover, double x1, double y1, double x2, double y2) {
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  const ArrowHeadRec head = PlotArrowHead(Window, x1, y1, x2, y2, -1, -1);
  if (head.Head) {
    QPoint a, b;
    ArrowStamps::Key key{};
    if (ArrowStamps::Stamp* s = ArrowStamps::For(*this, x1, y1, x2, y2, head, a, b, key))
      return s->BitsOf().CoverAt(cover, a);
  }
  // Drawn by the painter: anywhere round its points.
  double l = 1e300, t = 1e300, r = -1e300, bottom = -1e300;
  for (PlotPoint p : {PlotPoint{x1, y1}, PlotPoint{x2, y2}, head.Wing1, head.Wing2}) {
    PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, p.x, p.y);
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int pad = static_cast<int>(std::ceil(CanvasPen.widthF())) + 4;
  return CoverRect(cover,
                   QRect(QPoint(PixelOf(l) - pad, PixelOf(t) - pad), QPoint(PixelOf(r) + pad, PixelOf(bottom) + pad)));
}

int64_t TWPPlot::ArrowShapesBuilt() {
  const Kept& kept = KeptFigures();
  return kept.Arrows ? kept.Arrows->Built : 0;
}
