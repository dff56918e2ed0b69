#include "charts/MapCanvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPen>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ui/QtText.h"

namespace {

// Sprites are square, the marker's centre at (c, c).
int SpriteCentre(int32_t shape) { return shape == MarkerTarget ? 20 : 8; }

QPen MarkPen(const QColor& colour) { return QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A marker drawn once: its image and the offsets of its pixels (drawn
// without antialiasing, so every pixel it sets is opaque).
struct MarkerSprite {
  QImage Image;
  std::vector<QPoint> Pixels;
  QRgb Colour = 0;
};

QHash<qint64, MarkerSprite>& Sprites() {
  static QHash<qint64, MarkerSprite> sprites;
  return sprites;
}

}  // namespace

QColor ChartColour(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QFont ChartTextFont() {
  static const QFont font = [] {
    const QString family =
        QFontDatabase::hasFamily(QStringLiteral("System")) ? QStringLiteral("System") : QStringLiteral("DejaVu Sans");
    QFont f(family);
    f.setStyleStrategy(QFont::NoAntialias);
    // The largest pixel size whose cell is at most 13 pixels high.
    int size = 13;
    f.setPixelSize(size);
    while (size > 6 && QFontMetrics(f).height() > 13) f.setPixelSize(--size);
    return f;
  }();
  return font;
}

void PaintMarkerDirect(QPainter& p, int32_t sx, int32_t sy, int32_t shape, const QColor& colour) {
  p.setPen(MarkPen(colour));
  p.setBrush(Qt::NoBrush);
  switch (shape) {
    case MarkerCross:
      p.drawLine(sx - 5, sy, sx + 5, sy);
      p.drawLine(sx, sy - 5, sx, sy + 5);
      break;
    case MarkerCircle: p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10)); break;
    case MarkerDisc:
      p.setBrush(colour);
      p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10));
      break;
    case MarkerSquare: p.drawRect(QRect(sx - 5, sy - 5, 10, 10)); break;
    case MarkerTarget:
      p.drawLine(sx - 16, sy, sx + 16, sy);
      p.drawLine(sx, sy - 16, sx, sy + 16);
      p.drawEllipse(QRect(sx - 8, sy - 8, 16, 16));
      break;
    default: break;
  }
  p.setBrush(Qt::NoBrush);
}

QtChartCanvas::QtChartCanvas(QImage& target, const QImage* chart, qint64 chartKey, ChartBackground& background)
    : target_(target), chart_(chart), chartKey_(chartKey), background_(background) {
  if (!target_.isNull()) painter_.begin(&target_);
  if (painter_.isActive()) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setFont(ChartTextFont());
    ascent_ = painter_.fontMetrics().ascent();
  }
}

QtChartCanvas::~QtChartCanvas() {
  if (painter_.isActive()) painter_.end();
}

void QtChartCanvas::Clear() {
  if (painter_.isActive()) painter_.fillRect(target_.rect(), Qt::white);
}

void QtChartCanvas::StretchChart(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!painter_.isActive() || !chart_ || chart_->isNull()) return;
  const QSize size = target_.size();
  ChartBackground& bg = background_;
  if (bg.Image.size() != size || bg.ChartKey != chartKey_ || bg.Left != left || bg.Top != top || bg.Right != right ||
      bg.Bottom != bottom) {
    bg.Image = QImage(size, QImage::Format_RGB32);
    bg.Image.fill(Qt::white);
    bg.ChartKey = chartKey_;
    bg.Left = left;
    bg.Top = top;
    bg.Right = right;
    bg.Bottom = bottom;
    const double sw = right - left, sh = bottom - top;
    if (sw > 0 && sh > 0 && !bg.Image.isNull()) {
      // Only the part that lies on the bitmap; beyond it the view stays white.
      const double cl = std::max<double>(left, 0), ct = std::max<double>(top, 0);
      const double cr = std::min<double>(right, chart_->width());
      const double cb = std::min<double>(bottom, chart_->height());
      if (cr > cl && cb > ct) {
        const double kx = size.width() / sw, ky = size.height() / sh;
        const QRectF targetRect((cl - left) * kx, (ct - top) * ky, (cr - cl) * kx, (cb - ct) * ky);
        QPainter p(&bg.Image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(targetRect, *chart_, QRectF(cl, ct, cr - cl, cb - ct));
      }
    }
  }
  painter_.drawImage(0, 0, bg.Image);
}

const QImage& QtChartCanvas::Sprite(int32_t shape, int32_t colour) {
  const qint64 key = (static_cast<qint64>(shape) << 32) | static_cast<quint32>(colour);
  auto& sprites = Sprites();
  auto it = sprites.find(key);
  if (it != sprites.end()) return it->Image;
  const int c = SpriteCentre(shape);
  MarkerSprite sprite;
  sprite.Image = QImage(2 * c + 1, 2 * c + 1, QImage::Format_ARGB32_Premultiplied);
  sprite.Image.fill(Qt::transparent);
  {
    QPainter p(&sprite.Image);
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintMarkerDirect(p, c, c, shape, ChartColour(colour));
  }
  bool opaque = true;
  for (int y = 0; y < sprite.Image.height(); ++y)
    for (int x = 0; x < sprite.Image.width(); ++x) {
      const QRgb px = sprite.Image.pixel(x, y);
      if (qAlpha(px) == 0) continue;
      opaque = opaque && qAlpha(px) == 255;
      sprite.Colour = px;
      sprite.Pixels.push_back(QPoint(x - c, y - c));
    }
  if (!opaque) sprite.Pixels.clear();
  return sprites.insert(key, sprite)->Image;
}

void QtChartCanvas::Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) {
  if (!painter_.isActive() || shape < MarkerCross || shape > MarkerTarget) return;
  const int c = SpriteCentre(shape);
  if (sx + c < 0 || sy + c < 0 || sx - c >= target_.width() || sy - c >= target_.height()) return;
  const QImage& image = Sprite(shape, colour);
  const MarkerSprite& sprite = *Sprites().find((static_cast<qint64>(shape) << 32) | static_cast<quint32>(colour));
  const QImage::Format f = target_.format();
  if (sprite.Pixels.empty() || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied)) {
    painter_.drawImage(sx - c, sy - c, image);
    return;
  }
  // Opaque pixels written straight into the buffer: the same pixels as the
  // stamped image, without blending a mostly transparent square.
  const int w = target_.width(), h = target_.height();
  uchar* bits = target_.bits();
  const qsizetype bpl = target_.bytesPerLine();
  for (const QPoint& d : sprite.Pixels) {
    const int x = sx + d.x(), y = sy + d.y();
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    reinterpret_cast<QRgb*>(bits + y * bpl)[x] = sprite.Colour;
  }
}

void QtChartCanvas::UsePen(int32_t colour) {
  if (penColour_ == colour) return;
  penColour_ = colour;
  textColour_ = -1;
  painter_.setPen(MarkPen(ChartColour(colour)));
  painter_.setBrush(Qt::NoBrush);
}

void QtChartCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  if (!painter_.isActive()) return;
  UsePen(colour);
  painter_.drawLine(x1, y1, x2, y2);
}

void QtChartCanvas::Polyline(const std::vector<ScreenPoint>& points, int32_t colour) {
  if (!painter_.isActive() || points.size() < 2) return;
  UsePen(colour);
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const ScreenPoint& p : points) polygon << QPoint(p.x, p.y);
  painter_.drawPolyline(polygon);
}

namespace {

// Glyphs of the printable ASCII characters and the degree sign, prepared
// once: labels made of them are drawn as glyph runs without shaping each
// call (the repaint draws up to hundreds of thousands of labels).
struct NumberGlyphs {
  QRawFont Raw;
  std::array<quint32, 256> Index{};
  std::array<qreal, 256> Advance{};
  std::array<bool, 256> Known{};
  bool Ready = false;
};

NumberGlyphs& Glyphs() {
  static NumberGlyphs g = [] {
    NumberGlyphs n;
    n.Raw = QRawFont::fromFont(ChartTextFont());
    if (!n.Raw.isValid()) return n;
    for (int u = 32; u < 256; ++u) {
      if (u >= 127 && u != 176) continue;
      const QList<quint32> idx = n.Raw.glyphIndexesForString(QString(QChar(u)));
      if (idx.size() != 1 || idx[0] == 0) continue;
      const QList<QPointF> adv = n.Raw.advancesForGlyphIndexes(idx);
      n.Index[u] = idx[0];
      n.Advance[u] = adv.isEmpty() ? 0 : adv[0].x();
      n.Known[u] = true;
    }
    n.Ready = true;
    return n;
  }();
  return g;
}

}  // namespace

// Labels drawn once and kept as their opaque pixels: the repaint draws the
// same speed, force and forecast texts many times. Bounded.
struct TextSprite {
  std::vector<QPoint> Pixels;
  QRgb Colour = 0;
  bool Usable = false;
};

std::unordered_map<std::string, TextSprite>& TextSprites() {
  static std::unordered_map<std::string, TextSprite> sprites;
  return sprites;
}

void QtChartCanvas::Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) {
  if (!painter_.isActive() || text.empty()) return;
  if (sx >= target_.width() || sy >= target_.height() || sy + 13 < 0) return;
  const QImage::Format f = target_.format();
  if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied) {
    auto& cache = TextSprites();
    const std::string key = std::to_string(colour) + '\t' + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() >= 50000) cache.clear();
      TextSprite sprite;
      const int width = QFontMetrics(ChartTextFont()).horizontalAdvance(ToQ(text)) + 4;
      QImage image(std::min(width, 2000), 16, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        QtChartCanvas inner(image, nullptr, 0, background_);
        inner.TextDirect(0, 0, text, colour);
      }
      bool opaque = true;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QRgb px = image.pixel(x, y);
          if (qAlpha(px) == 0) continue;
          opaque = opaque && qAlpha(px) == 255;
          sprite.Colour = px;
          sprite.Pixels.push_back(QPoint(x, y));
        }
      sprite.Usable = opaque;
      it = cache.emplace(key, std::move(sprite)).first;
    }
    if (it->second.Usable) {
      const int w = target_.width(), h = target_.height();
      uchar* bits = target_.bits();
      const qsizetype bpl = target_.bytesPerLine();
      for (const QPoint& d : it->second.Pixels) {
        const int x = sx + d.x(), y = sy + d.y();
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        reinterpret_cast<QRgb*>(bits + y * bpl)[x] = it->second.Colour;
      }
      return;
    }
  }
  TextDirect(sx, sy, text, colour);
}

void QtChartCanvas::TextDirect(int32_t sx, int32_t sy, const std::string& text, int32_t colour) {
  if (textColour_ != colour) {
    textColour_ = colour;
    penColour_ = -1;
    painter_.setPen(ChartColour(colour));
  }
  NumberGlyphs& g = Glyphs();
  bool numeric = g.Ready && text.size() < 64;
  for (char c : text) numeric = numeric && g.Known[static_cast<unsigned char>(c)];
  if (!numeric) {
    painter_.drawText(QPoint(sx, sy + ascent_), ToQ(text));
    return;
  }
  QList<quint32> indexes;
  QList<QPointF> positions;
  indexes.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  qreal x = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    indexes.append(g.Index[u]);
    positions.append(QPointF(x, 0));
    x += g.Advance[u];
  }
  QGlyphRun run;
  run.setRawFont(g.Raw);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  painter_.drawGlyphRun(QPointF(sx, sy + ascent_), run);
}
