// The cover room alone: a figure's bits held against the cover and added to
// it, with no plot.
#include "plot/plot_cover.h"

#include <gtest/gtest.h>

#include <QRect>
#include <vector>

namespace {

using plotrooms::PixelBits;

// A 5 x 5 figure: a 3 x 3 block it sets, a ring round it that it changes
// only by blending.
PixelBits BlockWithRing() {
  PixelBits bits;
  bits.Start(QRect(-2, -2, 5, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) bits.Mark(x, y, x >= 1 && x <= 3 && y >= 1 && y <= 3);
  return bits;
}

TEST(PlotCoverRoom, FigureBitsAddWhatTheySetAndHoldOnlyWhatTheyChange) {
  // At places inside, across the edges and across word edges: the first
  // ask adds the block, the ring keeps the figure from being covered until
  // a figure that sets the ring comes; off the device everything is set.
  for (QPoint at :
       {QPoint(10, 10), QPoint(0, 0), QPoint(63, 5), QPoint(64, 19), QPoint(99, 3), QPoint(-3, 8), QPoint(102, 22)}) {
    PlotCover cover(100, 20);
    PixelBits figure = BlockWithRing();
    const bool off = !QRect(at - QPoint(2, 2), QSize(5, 5)).intersects(QRect(0, 0, 100, 20));
    EXPECT_EQ(figure.CoverAt(cover, at), off) << at.x() << "," << at.y();
    for (int y = -3; y <= 3; ++y)
      for (int x = -3; x <= 3; ++x) {
        const QPoint p = at + QPoint(x, y);
        if (p.x() < 0 || p.y() < 0 || p.x() >= 100 || p.y() >= 20) continue;
        EXPECT_EQ(cover.IsSet(p.x(), p.y()), std::abs(x) <= 1 && std::abs(y) <= 1) << p.x() << "," << p.y();
      }
    EXPECT_EQ(figure.CoverAt(cover, at), off) << at.x() << "," << at.y();
    PixelBits ring;
    ring.Start(QRect(-2, -2, 5, 5));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) ring.Mark(x, y, true);
    ring.TakeAt(cover, at);
    EXPECT_TRUE(figure.HoldsAt(cover, at)) << at.x() << "," << at.y();
    EXPECT_FALSE(figure.HoldsAt(cover, at + QPoint(1, 0)) && !off && at.x() < 97) << at.x() << "," << at.y();
  }
}

TEST(PlotCoverRoom, SealedSumsSeeOnlyWhatCameBeforeTheSeal) {
  PlotCover cover(40, 30);
  const QRect first(5, 5, 10, 10), second(20, 5, 10, 10);
  auto fill = [&](const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) cover.SetPixel(x, y);
  };
  fill(first);
  EXPECT_TRUE(cover.SurelyCovers(first));
  cover.Seal();
  fill(second);
  // The sums are the seal's: the second block is not seen until the next.
  EXPECT_TRUE(cover.SurelyCovers(first));
  EXPECT_FALSE(cover.SurelyCovers(second));
  EXPECT_TRUE(cover.HoldsRect(second));
  cover.Seal();
  EXPECT_TRUE(cover.Covers(second));
  EXPECT_FALSE(cover.Covers(first.united(second)));
  EXPECT_TRUE(cover.Covers(QRect(-20, -20, 10, 10)));
  // As new after Reset, the size taken anew.
  cover.Reset(10, 10);
  EXPECT_FALSE(cover.Covers(QRect(5, 5, 1, 1)));
  EXPECT_TRUE(cover.Covers(QRect(12, 12, 4, 4)));
}

TEST(PlotCoverRoom, AFigureWithoutBitsSetsNothingSurely) {
  PlotCover cover(50, 50);
  EXPECT_FALSE(plotrooms::CoverRect(cover, QRect(10, 10, 8, 8)));
  for (int y = 10; y < 18; ++y)
    for (int x = 10; x < 18; ++x) ASSERT_FALSE(cover.IsSet(x, y));
  EXPECT_FALSE(plotrooms::CoverRect(cover, QRect()));
  // Wholly off the device it changes nothing seen: covered.
  EXPECT_TRUE(plotrooms::CoverRect(cover, QRect(60, 0, 10, 10)));
  EXPECT_TRUE(plotrooms::CoverRect(cover, QRect(-6000, -6000, 5000, 5000)));
  EXPECT_FALSE(plotrooms::CoverRect(cover, QRect(-6000, -6000, 6020, 6020)));
}

}  // namespace
