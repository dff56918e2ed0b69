// The labels room alone: a kept label and its tables set the pixels the
// painter's own drawing of the text sets, with no plot.
#include "plot/plot_labels.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

namespace {

using namespace plotrooms;

// Lines of every grey and colour under the labels, so that blending shows.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 5 + y) % 256, (y * 9) % 256, (x * 3 + y * 7) % 256));
  return image;
}

QFont LabelFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  return font;
}

const QColor kColour(249, 120, 43);

struct Label {
  TextStamps stamps;
  QImage canvas = Canvas(160, 60);
  QFont font = LabelFont();
  QPen pen = QPen(kColour);
  TextStamps::Stamp& Of(const std::string& text) {
    return stamps.Of(canvas, text, font, kColour.rgba(), QString::fromStdString(text));
  }
  // The painter's own drawing of the text at a baseline origin.
  QImage Drawn(const QImage& under, const std::string& text, QPoint at, int times = 1) const {
    QImage out = under;
    QPainter p(&out);
    p.setFont(font);
    p.setPen(pen);
    for (int k = 0; k < times; ++k) p.drawText(at, QString::fromStdString(text));
    return out;
  }
};

const char* const kTexts[] = {"12.5 / 270", "WP101", "4 Bf", "N 54.3"};

TEST(PlotLabelsRoom, AKeptLabelDrawsAsThePainterDrawsItsText) {
  Label l;
  for (const char* text : kTexts) {
    TextStamps::Stamp& s = l.Of(text);
    ASSERT_TRUE(s.Plain) << text;
    ASSERT_TRUE(s.Laid) << text;
    EXPECT_EQ(&l.Of(text), &s) << "kept once";
    EXPECT_EQ(s.Advance, QFontMetrics(l.font, &l.canvas).horizontalAdvance(QString(text))) << text;
    for (QPoint at : {QPoint(10, 30), QPoint(-7, 5), QPoint(120, 58)}) {
      QImage laid = l.canvas;
      {
        QPainter p(&laid);
        p.setPen(l.pen);
        s.Laid->Draw(p, at);
      }
      EXPECT_EQ(laid, l.Drawn(l.canvas, text, at)) << text << " at " << at.x() << "," << at.y();
    }
  }
  // A text with a control character is not laid out once.
  EXPECT_FALSE(l.Of("a\tb").Plain);
}

TEST(PlotLabelsRoom, ALabelsTablesGiveThePixelsOfItsDrawnPasses) {
  Label l;
  for (const char* text : kTexts) {
    TextStamps::Stamp& s = l.Of(text);
    l.stamps.Use(s, 1);
    EXPECT_FALSE(l.stamps.MakeTables(s, l.canvas, l.font, l.pen)) << "too few uses";
    l.stamps.Use(s, TextStamps::kUsesBeforeTables);
    ASSERT_TRUE(l.stamps.MakeTables(s, l.canvas, l.font, l.pen)) << text;
    ASSERT_TRUE(s.HasTables()) << text;
    EXPECT_FALSE(s.TablesChecked());
    // The checking passes, drawn over different pixels each time.
    int64_t failures = 0;
    const TextStamps::Draw draw = [&s](QPainter& p, QPoint at) { s.Laid->Draw(p, at); };
    for (int k = 0; k < 12 && !s.TablesChecked(); ++k) {
      QImage canvas = l.canvas;
      QPainter p(&canvas);
      p.setPen(l.pen);
      const QPoint at(5 + k * 9, 20 + k * 3);
      ASSERT_TRUE(s.CheckedPass(canvas, p, at, draw, failures));
      p.end();
      EXPECT_EQ(canvas, l.Drawn(l.canvas, text, at)) << "a checking pass is the drawing";
    }
    EXPECT_EQ(failures, 0) << text;
    ASSERT_TRUE(s.TablesChecked()) << text;
    // Once checked, one pass and a pile of passes equal the drawing, across
    // the canvas's edges too.
    for (QPoint at : {QPoint(30, 30), QPoint(-4, 8), QPoint(140, 59)})
      for (int times : {1, 3, 17}) {
        QImage applied = l.canvas.copy();  // the tables write into the buffer as it is
        s.ApplyTables(applied, at, times);
        EXPECT_EQ(applied, l.Drawn(l.canvas, text, at, times)) << text << " x" << times << " at " << at.x();
      }
  }
}

TEST(PlotLabelsRoom, PassesLeftOutOnceOneChangesNothingGiveTheSamePixels) {
  Label l;
  TextStamps::Stamp& s = l.Of("12.5 / 270");
  const QRect reach = TextStamps::ReachOf(s, l.canvas);
  std::vector<QRgb> snapshot;
  for (int times : {1, 2, 5, 300}) {
    int drawn = 0;
    const TextStamps::Draw draw = [&](QPainter& p, QPoint at) {
      ++drawn;
      s.Laid->Draw(p, at);
    };
    QImage canvas = l.canvas;
    {
      QPainter p(&canvas);
      p.setPen(l.pen);
      DrawPasses(canvas, p, reach, QPoint(20, 30), times, false, draw, snapshot);
    }
    EXPECT_EQ(canvas, l.Drawn(l.canvas, "12.5 / 270", QPoint(20, 30), times)) << times;
    EXPECT_LE(drawn, times);
    if (times == 300) {
      EXPECT_LT(drawn, 300) << "a pile of passes settles";
    }
  }
}

TEST(PlotLabelsRoom, ACoveredLabelSetsOnlyPixelsItsDrawingSetsWhateverLayBelow) {
  Label l;
  TextStamps::Stamp& s = l.Of("WP101");
  l.stamps.Use(s, TextStamps::kUsesBeforeTables);
  ASSERT_TRUE(l.stamps.MakeTables(s, l.canvas, l.font, l.pen));
  ASSERT_TRUE(s.HasTables());
  PlotCover cover(l.canvas.width(), l.canvas.height());
  cover.Blends = false;
  const QPoint at(40, 30);
  EXPECT_FALSE(s.CoverAt(cover, at));
  QImage black(l.canvas.size(), QImage::Format_RGB32), white = black;
  black.fill(Qt::black);
  white.fill(Qt::white);
  const QImage overBlack = l.Drawn(black, "WP101", at), overWhite = l.Drawn(white, "WP101", at);
  int set = 0;
  for (int y = 0; y < l.canvas.height(); ++y)
    for (int x = 0; x < l.canvas.width(); ++x)
      if (cover.IsSet(x, y)) {
        ++set;
        ASSERT_EQ(overBlack.pixel(x, y), overWhite.pixel(x, y)) << x << "," << y;
      }
  EXPECT_GT(set, 0);
  // A later label over the same pixels covers it wholly only when it
  // changes nothing the cover leaves open: the blended edges stay open.
  EXPECT_FALSE(s.CoverAt(cover, at));
}

}  // namespace
