// The stamps room alone: marker sprites and arrow stamps set the pixels the
// painter's own drawing of their figures sets, with no plot.
#include "plot/plot_stamps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

namespace {

using namespace plotrooms;

// A canvas with a different colour at every pixel, so that a pixel set
// wrongly or left out shows.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x + y) % 256));
  return image;
}

DeviceMarker Diamond(QPoint c, int r) {
  DeviceMarker m;
  m.Corners = 4;
  m.Polygon[0] = c + QPoint(0, -r);
  m.Polygon[1] = c + QPoint(r, 0);
  m.Polygon[2] = c + QPoint(0, r);
  m.Polygon[3] = c + QPoint(-r, 0);
  return m;
}

DeviceMarker CircleCross(QPoint c, int r) {
  DeviceMarker m;
  m.HasCircle = true;
  m.Left = c.x() - r;
  m.Top = c.y() - r;
  m.Right = c.x() + r;
  m.Bottom = c.y() + r;
  m.LineCount = 2;
  m.Lines[0][0] = c - QPoint(r, 0);
  m.Lines[0][1] = c + QPoint(r, 0);
  m.Lines[1][0] = c - QPoint(0, r);
  m.Lines[1][1] = c + QPoint(0, r);
  return m;
}

DeviceMarker Triangle(QPoint c, int r) {
  DeviceMarker m;
  m.Corners = 3;
  m.Polygon[0] = c + QPoint(-r, -r);
  m.Polygon[1] = c + QPoint(r, -r);
  m.Polygon[2] = c + QPoint(0, r);
  return m;
}

QPen MarkerPen(int width, QColor colour) {
  QPen pen(colour);
  pen.setWidth(width);
  return pen;
}

TEST(PlotStampsRoom, MarkerSpritesSetThePixelsOfTheirFiguresDrawn) {
  // Shapes, pens and brushes the tables hold, at places inside and across
  // every edge of the canvas: a usable sprite copied in equals the painter
  // drawing the figures, and so does the painter drawing the sprite.
  const QImage background = Canvas(60, 40);
  int usable = 0, tried = 0;
  for (auto make : {&Diamond, &CircleCross, &Triangle})
    for (int r : {2, 5, 9})
      for (int width : {1, 2})
        for (QBrush brush : {QBrush(Qt::NoBrush), QBrush(QColor(19, 31, 255), Qt::SolidPattern)})
          for (QPoint at : {QPoint(30, 20), QPoint(0, 0), QPoint(59, 39), QPoint(-3, 20), QPoint(30, 41)}) {
            const DeviceMarker m = make(at, r);
            MarkerSprite s;
            const QPoint corner = MarkerCorner(m);
            s.Shape = Moved(m, -corner);
            s.Pen = MarkerPen(width, QColor(249, 120, 43));
            s.Brush = brush;
            BuildSprite(s);
            ++tried;
            if (!s.Usable) continue;
            ++usable;
            QImage drawn = background;
            {
              QPainter p(&drawn);
              p.setPen(s.Pen);
              p.setBrush(s.Brush);
              DrawDeviceMarker(p, m);
            }
            QImage copied = background.copy();  // the sprite writes into the buffer as it is
            s.CopyInto(copied, corner + s.Offset);
            EXPECT_EQ(copied, drawn) << r << " " << width << " " << at.x() << "," << at.y();
            QImage painted = background;
            {
              QPainter p(&painted);
              p.drawImage(corner + s.Offset, s.Image);
            }
            EXPECT_EQ(painted, drawn) << r << " " << width << " " << at.x() << "," << at.y();
            // Its bits are the pixels it set.
            PixelBits& bits = s.BitsOf();
            for (int y = 0; y < s.Image.height(); ++y)
              for (int x = 0; x < s.Image.width(); ++x) {
                const size_t i = static_cast<size_t>(y * bits.Words + x / 64);
                ASSERT_EQ(bool(bits.Set[i] >> (x % 64) & 1), qAlpha(s.Image.pixel(x, y)) == 255);
              }
          }
  EXPECT_GT(usable, tried / 2);
}

TEST(PlotStampsRoom, ArrowStampsSetThePixelsOfTheShaftAndHeadDrawn) {
  // Shapes of every direction at places across the edges: a stamp found
  // equals the painter drawing the shaft and the open head.
  const QImage background = Canvas(80, 60);
  ArrowStamps stamps;
  int found = 0;
  const QColor colour(49, 171, 14);
  for (int width : {1, 2, 3})
    for (QPoint to : {QPoint(20, 0), QPoint(-13, 7), QPoint(5, -25), QPoint(17, 17), QPoint(0, 3)})
      for (QPoint a : {QPoint(40, 30), QPoint(2, 2), QPoint(75, 55), QPoint(-1, 30)}) {
        const QPoint base = to * 9 / 10, across(-to.y() / 5, to.x() / 5);
        const ArrowKey key{width, to, base + across, base - across};
        QPen pen(colour);
        pen.setWidth(width);
        ArrowStamp* s = stamps.Find(pen, key, a, background.rect());
        if (!s) continue;
        ++found;
        QImage drawn = background;
        {
          QPainter p(&drawn);
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          p.drawLine(a, a + to);
          const QPoint head[4] = {a + to, a + key.Wing1, a + key.Wing2, a + to};
          p.drawPolygon(head, 4);
        }
        QImage stamped = background.copy();  // the stamp writes into the buffer as it is
        s->SetInto(stamped, a, colour.rgb());
        EXPECT_EQ(stamped, drawn) << width << " " << to.x() << "," << to.y() << " at " << a.x() << "," << a.y();
      }
  EXPECT_GT(found, 20);
  // One stamp a shape, whatever the place.
  EXPECT_EQ(stamps.Built, 15);
  // Pens whose strokes blend or break get none.
  QPen dashed(colour);
  dashed.setStyle(Qt::DashLine);
  EXPECT_FALSE(ArrowStamps::Takes(dashed));
  EXPECT_FALSE(ArrowStamps::Takes(QPen(QColor(0, 0, 0, 128))));
  QPen wide(colour);
  wide.setWidth(4);
  EXPECT_FALSE(ArrowStamps::Takes(wide));
  EXPECT_TRUE(ArrowStamps::Takes(QPen(colour)));
}

TEST(PlotStampsRoom, FullStoresDropTheHalfUsedLongestAgo) {
  ArrowStamps stamps;
  const QPen pen(Qt::black);
  const QRect canvas(0, 0, 1000, 1000);
  for (int k = 0; k < static_cast<int>(ArrowStamps::kMaxStamps); ++k)
    stamps.Find(pen, {1, QPoint(k % 100 + 1, k / 100), QPoint(0, 1), QPoint(1, 0)}, QPoint(500, 500), canvas);
  ASSERT_EQ(stamps.Stamps.size(), ArrowStamps::kMaxStamps);
  // The first shape used again: kept when the next new one fills the store.
  const ArrowKey first{1, QPoint(1, 0), QPoint(0, 1), QPoint(1, 0)};
  stamps.Find(pen, first, QPoint(500, 500), canvas);
  stamps.Find(pen, {2, QPoint(5, 5), QPoint(0, 1), QPoint(1, 0)}, QPoint(500, 500), canvas);
  EXPECT_LE(stamps.Stamps.size(), ArrowStamps::kMaxStamps / 2 + 2);
  EXPECT_TRUE(stamps.Stamps.contains(first));
  EXPECT_FALSE(stamps.Stamps.contains({1, QPoint(2, 0), QPoint(0, 1), QPoint(1, 0)}));
}

}  // namespace
