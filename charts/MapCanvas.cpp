#include "charts/MapCanvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "ui/QtText.h"

namespace {

// Sprites are square, the marker's centre at (c, c).
int SpriteCentre(int32_t shape) { return shape == MarkerTarget ? 20 : 8; }

QPen MarkPen(const QColor& colour) {
  return QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QHash<qint64, QImage>& Sprites() {
  static QHash<qint64, QImage> sprites;
  return sprites;
}

}  // namespace

QColor ChartColour(int32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QFont ChartTextFont() {
  static const QFont font = [] {
    const QString family = QFontDatabase::hasFamily(QStringLiteral("System")) ? QStringLiteral("System")
                                                                              : QStringLiteral("DejaVu Sans");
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
    case MarkerCircle:
      p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10));
      break;
    case MarkerDisc:
      p.setBrush(colour);
      p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10));
      break;
    case MarkerSquare:
      p.drawRect(QRect(sx - 5, sy - 5, 10, 10));
      break;
    case MarkerTarget:
      p.drawLine(sx - 16, sy, sx + 16, sy);
      p.drawLine(sx, sy - 16, sx, sy + 16);
      p.drawEllipse(QRect(sx - 8, sy - 8, 16, 16));
      break;
    default:
      break;
  }
  p.setBrush(Qt::NoBrush);
}

QtChartCanvas::QtChartCanvas(QImage& target, const QImage* chart, qint64 chartKey,
                             ChartBackground& background)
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
  if (bg.Image.size() != size || bg.ChartKey != chartKey_ || bg.Left != left || bg.Top != top ||
      bg.Right != right || bg.Bottom != bottom) {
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
  if (it != sprites.end()) return *it;
  const int c = SpriteCentre(shape);
  QImage sprite(2 * c + 1, 2 * c + 1, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  {
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintMarkerDirect(p, c, c, shape, ChartColour(colour));
  }
  return *sprites.insert(key, sprite);
}

void QtChartCanvas::Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) {
  if (!painter_.isActive() || shape < MarkerCross || shape > MarkerTarget) return;
  const int c = SpriteCentre(shape);
  if (sx + c < 0 || sy + c < 0 || sx - c >= target_.width() || sy - c >= target_.height()) return;
  painter_.drawImage(sx - c, sy - c, Sprite(shape, colour));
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

void QtChartCanvas::Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) {
  if (!painter_.isActive() || text.empty()) return;
  if (sx >= target_.width() || sy >= target_.height() || sy + 13 < 0) return;
  if (textColour_ != colour) {
    textColour_ = colour;
    penColour_ = -1;
    painter_.setPen(ChartColour(colour));
  }
  painter_.drawText(QPoint(sx, sy + ascent_), ToQ(text));
}
