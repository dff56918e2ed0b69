// Glyph bits: labels of capitals, digits, blanks and hyphens laid out from
// their characters' and pairs' steps exactly as QTextLayout lays them out,
// and their pixels, as the painter's drawText and the plot's kept layouts
// draw them, those their glyphs change (and surely set) one by one. Over
// whatever fonts the machine gives: the checks compare with Qt's own layout
// and drawing.
#include "plot/plot_glyphs.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

#include "plot/plot.h"
#include "plot/plot_labels.h"

namespace {

using namespace plotrooms;

const char kSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";

// A chart point's label: two blanks and a name of the set, not ending in a
// blank.
std::string RandomLabel(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(1, 14), pick(0, 37);
  std::string s = "  ";
  const int n = length(rng);
  for (int k = 0; k < n; ++k) s += kSet[pick(rng)];
  if (s.back() == ' ') s.back() = 'Q';
  return s;
}

struct FontCase {
  const char* Family;  // empty: the default
  int Pixels;
  bool Bold, Italic;
  QRgb Colour;
};

const FontCase kFonts[] = {
    {"", 11, false, false, qRgb(0, 0, 0)},         {"", 9, false, false, qRgb(200, 30, 60)},
    {"", 13, true, false, qRgb(0, 0, 128)},        {"", 10, false, true, qRgb(255, 255, 255)},
    {"Courier New", 12, false, false, qRgb(0, 128, 0)}, {"Times New Roman", 15, false, false, qRgb(90, 90, 90)},
};

QFont FontOf(const FontCase& c) {
  QFont font;
  if (*c.Family) ApplyPlotFontFamily(font, c.Family);
  font.setPixelSize(c.Pixels);
  font.setBold(c.Bold);
  font.setItalic(c.Italic);
  return font;
}

QImage Noise(int w, int h, std::mt19937& rng) {
  QImage image(w, h, QImage::Format_RGB32);
  std::uniform_int_distribution<int> v(0, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(v(rng), v(rng), v(rng)));
  return image;
}

bool Bit(const std::vector<uint64_t>& bits, const PixelBits& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.Rect.width() || y >= b.Rect.height()) return false;
  return bits[static_cast<size_t>(y * b.Words + x / 64)] >> (x % 64) & 1;
}

TEST(PlotGlyphBits, LabelsAreLaidOutAsQTextLayoutLaysThemOut) {
  std::mt19937 rng(7);
  QImage like(8, 8, QImage::Format_RGB32);
  int usable = 0;
  for (const FontCase& c : kFonts) {
    const QFont font = FontOf(c);
    GlyphBits g(font, c.Colour, like);
    SCOPED_TRACE(font.toString().toStdString());
    if (!g.Usable()) continue;
    ++usable;
    std::vector<GlyphBits::Glyph> glyphs;
    for (int n = 0; n < 400; ++n) {
      const std::string s = RandomLabel(rng);
      int32_t advance = 0, qtAdvance = 0;
      ASSERT_TRUE(g.LayOut(s, glyphs, advance)) << s;
      const auto laid = TextStamps::LayOut(QString::fromStdString(s), font, &like, qtAdvance);
      ASSERT_TRUE(laid) << s;
      EXPECT_EQ(advance, qtAdvance) << s;
      std::vector<QPointF> at;
      for (const QGlyphRun& run : laid->Runs)
        for (QPointF p : run.positions()) at.push_back(p);
      ASSERT_EQ(at.size(), glyphs.size()) << s;
      for (size_t k = 0; k < at.size(); ++k) EXPECT_EQ(at[k].x() * 64, glyphs[k].X) << s << " glyph " << k;
    }
    // Outside the set, or ending in a blank: not taken.
    int32_t advance = 0;
    for (const char* other : {"  a1", "  WP.1", "  X ", "  \xC4", ""}) EXPECT_FALSE(g.LayOut(other, glyphs, advance)) << other;
  }
  EXPECT_GT(usable, 0);
}

// A label's pixels, drawn by the painter's drawText and by the plot's kept
// layout over noise, over white and over black: it changes exactly the
// pixels its glyphs change, and those its glyphs surely set alone come out
// in its colour.
TEST(PlotGlyphBits, ALabelChangesThePixelsItsGlyphsChange) {
  std::mt19937 rng(11);
  int usable = 0;
  for (const FontCase& c : kFonts) {
    const QFont font = FontOf(c);
    QImage like(8, 8, QImage::Format_RGB32);
    GlyphBits g(font, c.Colour, like);
    SCOPED_TRACE(font.toString().toStdString());
    if (!g.Usable()) continue;
    ++usable;
    std::vector<GlyphBits::Glyph> glyphs;
    PixelBits bits;
    const QImage noise = Noise(260, 60, rng);
    std::uniform_int_distribution<int> ox(-20, 120), oy(0, 70);
    for (int n = 0; n < 60; ++n) {
      const std::string s = RandomLabel(rng);
      const QString q = QString::fromStdString(s);
      int32_t advance = 0;
      ASSERT_TRUE(g.LayOut(s, glyphs, advance));
      g.BitsOf(glyphs, bits);
      const QPoint origin(ox(rng), oy(rng));
      const auto laid = TextStamps::LayOut(q, font, &like, advance);
      ASSERT_TRUE(laid);
      std::vector<QImage> unders = {noise, noise, noise};
      unders[1].fill(Qt::white);
      unders[2].fill(Qt::black);
      std::vector<bool> changedSomewhere(static_cast<size_t>(noise.width() * noise.height()), false);
      for (const QImage& under : unders) {
        QImage byText = under, byRuns = under;
        {
          QPainter p(&byText);
          p.setFont(font);
          p.setPen(QPen(QColor::fromRgba(c.Colour)));
          p.drawText(origin, q);
        }
        {
          QPainter p(&byRuns);
          p.setPen(QPen(QColor::fromRgba(c.Colour)));
          laid->Draw(p, origin);
        }
        ASSERT_TRUE(byText == byRuns) << s;
        for (int y = 0; y < under.height(); ++y)
          for (int x = 0; x < under.width(); ++x) {
            const int bx = x - origin.x() - bits.Rect.left(), by = y - origin.y() - bits.Rect.top();
            const bool touched = Bit(bits.Touched, bits, bx, by), set = Bit(bits.Set, bits, bx, by);
            const QRgb v = byText.pixel(x, y) & 0xFFFFFFu;
            const bool changed = v != (under.pixel(x, y) & 0xFFFFFFu);
            if (changed) changedSomewhere[static_cast<size_t>(y * under.width() + x)] = true;
            EXPECT_TRUE(!changed || touched) << s << " at " << x << "," << y;
            EXPECT_TRUE(!set || v == (c.Colour & 0xFFFFFFu)) << s << " at " << x << "," << y;
          }
      }
      // Every pixel the glyphs change shows a change over white or black
      // (or the noise) when the label lies wholly on the image.
      const QRect whole = bits.Rect.translated(origin);
      if (!QRect(0, 0, noise.width(), noise.height()).contains(whole)) continue;
      for (int y = whole.top(); y <= whole.bottom(); ++y)
        for (int x = whole.left(); x <= whole.right(); ++x) {
          if (!Bit(bits.Touched, bits, x - whole.left(), y - whole.top())) continue;
          EXPECT_TRUE(changedSomewhere[static_cast<size_t>(y * noise.width() + x)]) << s << " at " << x << "," << y;
        }
    }
  }
  EXPECT_GT(usable, 0);
}

// The proof: a label whose every changed pixel lies in the cover lies under
// it, and one with any of them missing does not.
TEST(PlotGlyphBits, ALabelLiesUnderACoverHoldingWhatItChanges) {
  QImage like(8, 8, QImage::Format_RGB32);
  const QFont font = FontOf(kFonts[0]);
  GlyphBits g(font, kFonts[0].Colour, like);
  ASSERT_TRUE(g.Usable());
  std::vector<GlyphBits::Glyph> glyphs;
  int32_t advance = 0;
  ASSERT_TRUE(g.LayOut("  A200000", glyphs, advance));
  PixelBits bits;
  g.BitsOf(glyphs, bits);
  const QPoint at(40, 30);
  PlotCover empty(200, 60);
  EXPECT_FALSE(g.CoverAt(empty, glyphs, at));
  // A cover of exactly the touched pixels holds it; with one missing, not.
  PlotCover exact(200, 60);
  exact.Take(bits.Rect.translated(at), bits.Words, bits.Touched.data());
  EXPECT_TRUE(g.CoverAt(exact, glyphs, at));
  // Each pixel it changes counts: one left out of the cover, the label shows.
  int checked = 0;
  for (int y = 0; y < bits.Rect.height(); ++y)
    for (int x = 0; x < bits.Rect.width(); x += 3)
      if (Bit(bits.Touched, bits, x, y)) {
        std::vector<uint64_t> rest = bits.Touched;
        rest[static_cast<size_t>(y * bits.Words + x / 64)] &= ~(uint64_t{1} << (x % 64));
        PlotCover without(200, 60);
        without.Take(bits.Rect.translated(at), bits.Words, rest.data());
        EXPECT_FALSE(g.CoverAt(without, glyphs, at)) << x << "," << y;
        ++checked;
      }
  EXPECT_GT(checked, 10);
  // Off the device, nothing shows.
  EXPECT_TRUE(g.CoverAt(empty, glyphs, QPoint(-500, 30)));
}

}  // namespace
