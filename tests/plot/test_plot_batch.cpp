// The batch room alone: a marker and label pair held back and drawn at the
// flush gives the pixels of drawing the pairs one by one, with no plot.
#include "plot/plot_batch.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>

namespace {

using namespace plotrooms;

// Corners run clockwise from the top left, with y growing downwards. Centre (30, 20) and r 4 give
// (26, 16) to (34, 24).
DeviceMarker Square(QPoint c, int r) {
  DeviceMarker m;
  m.Corners = 4;
  m.Polygon[0] = c + QPoint(-r, -r);
  m.Polygon[1] = c + QPoint(r, -r);
  m.Polygon[2] = c + QPoint(r, r);
  m.Polygon[3] = c + QPoint(-r, r);
  return m;
}

// The label's baseline starts at (24, 26), so its text runs over the square and the order of
// drawing shows in the pixels.
struct Pair {
  DeviceMarker marker = Square(QPoint(30, 20), 4);
  QPen markerPen = [] {
    QPen pen(QColor(19, 31, 255));
    pen.setWidth(2);
    return pen;
  }();
  QBrush markerBrush = QBrush(QColor(250, 250, 41), Qt::SolidPattern);
  QFont font = [] {
    QFont f("DejaVu Sans");
    f.setPixelSize(13);
    return f;
  }();
  QColor colour = QColor(182, 4, 234);
  std::string label = "5.2";
  QImage Canvas() const {
    QImage image(70, 40, QImage::Format_RGB32);
    // Colours wrap at 256 (x = 29 gives 261, so 5), yet 9 and 13 are odd, so no two pixels share a
    // colour.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 9) % 256, (y * 13) % 256, 200));
    return image;
  }
  void Text(QPainter& p) const {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPoint(24, 26), QString::fromStdString(label));
  }
};

TEST(PlotBatchRoom, HeldBackPairsDrawTheirOneByOnePixelsAtTheFlush) {
  const Pair pair;
  for (int pairs : {0, 1, 2, 3, 8, 40})
    for (bool trailing : {false, true}) {
      // Hold below always holds one marker, while the reference would draw nothing here, so the
      // two could not match.
      if (pairs == 0 && !trailing) continue;
      QImage one = pair.Canvas();
      {
        QPainter p(&one);
        // The extra last turn draws only the trailing marker: 2 pairs with one trailing give
        // marker, label, marker, label, marker.
        for (int k = 0; k <= pairs; ++k) {
          if (k == pairs && !trailing) break;
          p.setPen(pair.markerPen);
          p.setBrush(pair.markerBrush);
          DrawDeviceMarker(p, pair.marker);
          if (k < pairs) pair.Text(p);
        }
      }
      QImage held = pair.Canvas();
      int passes = 0;
      {
        QPainter p(&held);
        BatchState b;
        b.Hold(pair.marker, pair.markerPen, pair.markerBrush);
        for (int k = 0; k < pairs; ++k) {
          // The first marker is the one given to Hold, so only later ones are asked as repeats.
          if (k > 0) {
            ASSERT_TRUE(b.Repeats(pair.marker, pair.markerPen, pair.markerBrush));
          }
          ASSERT_TRUE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, pair.colour));
          // A label straight after a label is not held.
          EXPECT_FALSE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, pair.colour));
        }
        // With 0 pairs the marker from Hold is itself the trailing one.
        if (trailing && pairs > 0) {
          ASSERT_TRUE(b.Repeats(pair.marker, pair.markerPen, pair.markerBrush));
        }
        // Only joined labels count: neither the refused second label nor a trailing marker adds to
        // it.
        EXPECT_EQ(b.Pairs, pairs);
        // The callback sums its passes, so the total must equal the pairs however many calls they
        // are spread over.
        b.Flush(p, [&](int32_t times) {
          for (int32_t k = 0; k < times; ++k, ++passes) pair.Text(p);
        });
        EXPECT_FALSE(b.Pending);
      }
      EXPECT_EQ(held, one) << pairs << " pairs, trailing " << trailing;
      EXPECT_EQ(passes, pairs);
    }
}

TEST(PlotBatchRoom, OnlyTheSamePairJoinsWhatIsHeld) {
  const Pair pair;
  BatchState b;
  EXPECT_FALSE(b.Repeats(pair.marker, pair.markerPen, pair.markerBrush)) << "nothing held";
  EXPECT_FALSE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, pair.colour)) << "nothing held";
  b.Hold(pair.marker, pair.markerPen, pair.markerBrush);
  ASSERT_TRUE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, pair.colour));
  // Each refusal must leave the held pair as it was, or the matching marker after these three
  // would fail.
  EXPECT_FALSE(b.Repeats(Square(QPoint(31, 20), 4), pair.markerPen, pair.markerBrush));
  EXPECT_FALSE(b.Repeats(pair.marker, QPen(Qt::red), pair.markerBrush));
  EXPECT_FALSE(b.Repeats(pair.marker, pair.markerPen, QBrush(Qt::red)));
  // With this marker joined a label is due again, so the refusals below come from the one changed
  // argument, not from the order.
  ASSERT_TRUE(b.Repeats(pair.marker, pair.markerPen, pair.markerBrush));
  QFont other = pair.font;
  other.setBold(true);
  EXPECT_FALSE(b.JoinsLabel("5.3", 24, 26, 1, 1, pair.font, pair.colour));
  EXPECT_FALSE(b.JoinsLabel(pair.label, 25, 26, 1, 1, pair.font, pair.colour));
  EXPECT_FALSE(b.JoinsLabel(pair.label, 24, 26, 2, 1, pair.font, pair.colour));
  EXPECT_FALSE(b.JoinsLabel(pair.label, 24, 26, 1, 1, other, pair.colour));
  EXPECT_FALSE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, Qt::black));
  EXPECT_TRUE(b.JoinsLabel(pair.label, 24, 26, 1, 1, pair.font, pair.colour));
  // The labels joined before and after the refusals; the refused ones add nothing.
  EXPECT_EQ(b.Pairs, 2);
}

TEST(PlotBatchRoom, OneSpriteAShapeWhereverItIsAndNoneForAPatternedBrush) {
  const Pair pair;
  BatchState b;
  QPoint corner, again;
  MarkerSprite* s = b.SpriteFor(pair.marker, pair.markerPen, pair.markerBrush, corner);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(corner, QPoint(26, 16));
  // The corner goes from (26, 16) to (19, 27), but the shape relative to it is unchanged, so the
  // same sprite must come back.
  const DeviceMarker moved = Moved(pair.marker, QPoint(-7, 11));
  EXPECT_EQ(b.SpriteFor(moved, pair.markerPen, pair.markerBrush, again), s);
  EXPECT_EQ(again, corner + QPoint(-7, 11));
  EXPECT_EQ(b.Sprites.size(), 1u);
  EXPECT_NE(b.SpriteFor(pair.marker, pair.markerPen, QBrush(Qt::red), corner), s);
  // Qt lays a brush pattern from the brush origin, not from the shape, so one picture would not
  // fit every place.
  EXPECT_EQ(b.SpriteFor(pair.marker, pair.markerPen, QBrush(Qt::red, Qt::Dense4Pattern), corner), nullptr);
  // Drawn from its sprite or by the painter: the painter's pixels.
  for (QBrush brush : {pair.markerBrush, QBrush(Qt::red, Qt::Dense4Pattern)}) {
    QImage drawn = pair.Canvas(), sprite = pair.Canvas();
    {
      QPainter p(&drawn);
      p.setPen(pair.markerPen);
      p.setBrush(brush);
      DrawDeviceMarker(p, pair.marker);
    }
    {
      QPainter p(&sprite);
      // Pen and brush go in as arguments; unlike the reference above, the painter is not given
      // them first.
      b.DrawMarker(p, pair.marker, pair.markerPen, brush);
    }
    EXPECT_EQ(sprite, drawn) << brush.style();
  }
}

}  // namespace
