// Glyph bits (see plot_glyphs.h): the layout of a label from the steps of
// its characters and pairs, and its bits from those of its glyphs.
#include "plot/plot_glyphs.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "plot/plot_labels.h"

namespace plotrooms {

namespace {

// Works out where each glyph of a label falls and which canvas pixels the label changes or surely
// sets, without laying out or drawing the label itself. The constructor measures the font and
// proves the method on sample labels. LayOut then sums cached pair steps into glyph places, and
// PhaseOf draws a glyph once for each of its 64 sub-pixel places and keeps the bits. CoverAt,
// InkOf and BitsOf combine those bits. They all share usable_, which PhaseOf can clear at any
// time, so a caller must look at it after asking for glyph bits, not just before.
constexpr int32_t kNotAsked = 0x7FFFFFFF;
constexpr int kGreys[4] = {255, 0, 85, 170};

// The inverse of GlyphBits::CharIndex, so the two must change together: 0 gives 'A', 26 gives '0',
// 36 the blank and 37 the hyphen.
char CharOf(int index) {
  if (index < 26) return static_cast<char>('A' + index);
  if (index < 36) return static_cast<char>('0' + index - 26);
  return index == 36 ? ' ' : '-';
}

// Rounds to the nearest 1/64 pixel, so that places can be added and compared exactly as integers:
// 2.35 pixels become 150.
int32_t Fixed(qreal v) { return static_cast<int32_t>(std::lround(v * 64)); }

// The glyphs of a text as the plot's labels lay it out, with their places
// in 1/64 pixel; false when it is not one run of one glyph per character
// in the font without decorations.
struct QtLayout {
  std::vector<quint32> Glyphs;
  std::vector<QPoint> At;
  qreal Advance = 0;
  QRawFont Raw;
  qreal Ascent = 0;
  std::unique_ptr<LaidOut> Laid;
};
// On false, out may be partly filled and must not be used. LayOut has already refused runs of
// differing fonts, so the first run's font stands for all of them.
bool LayOutByQt(const QString& q, const QFont& font, QPaintDevice* like, QtLayout& out) {
  int32_t rounded = 0;
  out.Laid = TextStamps::LayOut(q, font, like, rounded, &out.Advance);
  if (!out.Laid || out.Laid->Runs.isEmpty()) return false;
  out.Glyphs.clear();
  out.At.clear();
  out.Raw = out.Laid->Runs.front().rawFont();
  out.Ascent = out.Laid->Ascent;
  for (const QGlyphRun& run : out.Laid->Runs) {
    if (run.flags() != QGlyphRun::GlyphRunFlags()) return false;
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    if (glyphs.size() != at.size()) return false;
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
      out.Glyphs.push_back(glyphs[k]);
      out.At.push_back(QPoint(Fixed(at[k].x()), Fixed(at[k].y())));
    }
  }
  // With as many glyphs as characters, callers take glyph k to belong to character k.
  return static_cast<qsizetype>(out.Glyphs.size()) == q.size();
}

// Rows of bits over a rectangle ORed into rows over a larger one, moved by
// (dx, dy) bits within it; bits already there also go into twice.
void OrInto(PixelBits& to, const PixelBits& from, const std::vector<uint64_t>& rows, std::vector<uint64_t>& into,
            int32_t dx, int32_t dy, std::vector<uint64_t>* twice) {
  // dx and dy must not be negative, which holds as the target rectangle encloses the source. With
  // dx = 70, bits go one word on and 6 bits up.
  const int32_t first = dx / 64, shift = dx % 64;
  for (int32_t r = 0; r < from.Rect.height(); ++r) {
    uint64_t* line = &into[static_cast<size_t>((dy + r) * to.Words + first)];
    uint64_t* again = twice ? &(*twice)[static_cast<size_t>((dy + r) * to.Words + first)] : nullptr;
    uint64_t carry = 0;
    const uint64_t* src = &rows[static_cast<size_t>(r * from.Words)];
    // Runs one word past the source to put down the last carry; the break below stops it from
    // writing past the end of the target's row.
    for (int32_t j = 0; j <= from.Words; ++j) {
      const uint64_t v = j < from.Words ? src[j] : 0;
      // A shift of 0 is handled apart because shifting a 64-bit value by 64 is undefined.
      const uint64_t w = shift == 0 ? v : (v << shift) | carry;
      carry = shift == 0 ? 0 : v >> (64 - shift);
      if (first + j >= to.Words) break;
      // Must come before the OR into line, or each new bit would count as already there.
      if (again) again[j] |= line[j] & w;
      line[j] |= w;
    }
  }
}

}  // namespace

GlyphBits::GlyphBits(const QFont& font, QRgb colour, const QImage& like)
    : font_(font), colour_(colour), like_(1, 1, QImage::Format_RGB32) {
  static std::atomic<uint64_t> made{0};
  // Counts from 1, which leaves 0 free to mean "none" in PlotLabelsInk::Serial.
  serial_ = ++made;
  like_.setDotsPerMeterX(like.dotsPerMeterX());
  like_.setDotsPerMeterY(like.dotsPerMeterY());
  pairs_.assign(static_cast<size_t>(kChars) * kChars, kNotAsked);
  // Each early return leaves usable_ false. A translucent colour never hides what lies below, and
  // decorations are pixels that belong to no glyph.
  if (qAlpha(colour) != 255 || font.underline() || font.strikeOut() || font.overline()) return;
  const QFontMetrics fm(font_, &like_);
  height_ = fm.height();
  ascent_ = fm.ascent();
  QtLayout sample;
  if (!LayOutByQt(QStringLiteral("A0"), font_, &like_, sample)) return;
  raw_ = sample.Raw;
  ascentF_ = sample.Ascent;
  runY_ = sample.At.front().y() / 64.0;
  // Room for a glyph in the middle third with about a third spare on each side, so that ink beyond
  // its own box is still seen.
  const int w = 3 * fm.maxWidth() + 8, h = 3 * fm.height() + 8;
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return;
  for (QImage& s : scratch_) {
    s = QImage(w, h, QImage::Format_RGB32);
    s.setDotsPerMeterX(like.dotsPerMeterX());
    s.setDotsPerMeterY(like.dotsPerMeterY());
  }
  // Set before the check because LayOut refuses to work while usable_ is false.
  usable_ = true;
  usable_ = CheckSamples(like);
}

// Requires the character alone to start at x 0 on the common baseline in the common font, since
// the sums in LayOut start from there. A failure is not remembered here, but PairStep remembers it
// for the pair.
bool GlyphBits::Learn(int ch) {
  CharInfo& c = chars_[static_cast<size_t>(ch)];
  if (c.Known) return true;
  QtLayout one;
  if (!LayOutByQt(QString(QChar(CharOf(ch))), font_, &like_, one) || !(one.Raw == raw_) || one.At[0].x() != 0 ||
      one.At[0].y() != Fixed(runY_))
    return false;
  c.Glyph = one.Glyphs[0];
  c.Advance = Fixed(one.Advance);
  c.Known = true;
  return true;
}

int32_t GlyphBits::PairStep(int a, int b) {
  int32_t& step = pairs_[static_cast<size_t>(a * kChars + b)];
  if (step != kNotAsked) return step;
  // Stored first, so that every failing return below leaves the pair marked as refused and it is
  // not laid out again.
  step = -1;
  if (!Learn(a) || !Learn(b)) return step;
  QtLayout two;
  const QString q = QString(QChar(CharOf(a))) + QChar(CharOf(b));
  // Both glyphs must be the ones the characters have alone; a pair that is substituted when the
  // two meet could not be built from single glyph images.
  if (!LayOutByQt(q, font_, &like_, two) || !(two.Raw == raw_) || two.Glyphs[0] != chars_[static_cast<size_t>(a)].Glyph ||
      two.Glyphs[1] != chars_[static_cast<size_t>(b)].Glyph || two.At[0] != QPoint(0, Fixed(runY_)) ||
      two.At[1].y() != Fixed(runY_) || two.At[1].x() < 0)
    return step;
  // The distance from the first glyph's start to the second's, so any kerning between them is
  // included.
  step = two.At[1].x();
  return step;
}

// On false, glyphs may hold the part laid out so far and advance is left as it was.
bool GlyphBits::LayOut(std::string_view text, std::vector<Glyph>& glyphs, int32_t& advance) {
  glyphs.clear();
  if (!usable_ || text.empty() || text.size() > 256 || text.back() == ' ') return false;
  int32_t x = 0;
  int previous = -1;
  for (unsigned char c : text) {
    const int ch = CharIndex(c);
    if (ch < 0) return false;
    if (previous >= 0) {
      const int32_t step = PairStep(previous, ch);
      if (step < 0) return false;
      x += step;
    } else if (!Learn(ch)) {
      return false;
    }
    glyphs.push_back({static_cast<int8_t>(ch), x});
    previous = ch;
  }
  // The pair steps reach only to the start of the last character, so its own advance is added.
  // With x = 640 and an advance of 600, 1240 / 64 = 19.375 gives 19.
  advance = qRound((x + chars_[static_cast<size_t>(previous)].Advance) / 64.0);
  return true;
}

// Only the fraction of x picks the image; callers move it by the whole pixels, x >> 6. For x = 150
// that is image 22 moved by 2 pixels. The 64 images of a character are allocated at its first use
// and stay in place, so the reference remains valid.
GlyphBits::Phase& GlyphBits::PhaseOf(int ch, int32_t x) {
  auto& phases = phases_[static_cast<size_t>(ch)];
  if (!phases) phases = std::make_unique<std::array<Phase, 64>>();
  Phase& ph = (*phases)[static_cast<size_t>(x & 63)];
  if (ph.Made) return ph;
  ph.Made = true;
  ++learned_;
  // Drawn alone as a label's run draws it, over each grey.
  const int w = scratch_[0].width(), h = scratch_[0].height();
  const QPoint origin(w / 3, h / 3 + ascent_);
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes({chars_[static_cast<size_t>(ch)].Glyph});
  run.setPositions({QPointF((x & 63) / 64.0, runY_)});
  for (int k = 0; k < 4; ++k) {
    scratch_[k].fill(qRgb(kGreys[k], kGreys[k], kGreys[k]));
    QPainter p(&scratch_[k]);
    p.setPen(QPen(QColor::fromRgba(colour_)));
    // The run's y is measured from the top of the line, so the ascent is taken off to bring the
    // baseline to origin.
    p.drawGlyphRun(QPointF(origin.x(), origin.y() - ascentF_), run);
  }
  // A change over one grey is enough: black ink leaves the black ground as it was but shows on the
  // white one.
  auto touched = [&](int px, int py) {
    for (int k = 0; k < 4; ++k)
      if ((reinterpret_cast<const QRgb*>(scratch_[k].constScanLine(py))[px] & 0xFFFFFFu) !=
          (qRgb(kGreys[k], kGreys[k], kGreys[k]) & 0xFFFFFFu))
        return true;
    return false;
  };
  // Must come out as the colour over all four greys; over one alone, a pixel could match because
  // the ground had that colour already.
  auto set = [&](int px, int py) {
    for (int k = 0; k < 4; ++k)
      if ((reinterpret_cast<const QRgb*>(scratch_[k].constScanLine(py))[px] & 0xFFFFFFu) != (colour_ & 0xFFFFFFu))
        return false;
    return true;
  };
  QRect box;
  // Searches the whole scratch instead of the box the metrics promise, as ink may reach outside
  // it.
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      if (touched(px, py)) box |= QRect(px, py, 1, 1);
  // A glyph that reaches the scratch's edge is not known whole.
  if (!box.isEmpty() && (box.left() == 0 || box.top() == 0 || box.right() == w - 1 || box.bottom() == h - 1))
    usable_ = false;
  // Kept relative to the baseline origin, so a label's origin plus whole pixels places it. For a
  // glyph without ink the box is empty and the loops below do not run.
  ph.Bits.Start(box.translated(-origin));
  for (int py = box.top(); py <= box.bottom(); ++py)
    for (int px = box.left(); px <= box.right(); ++px)
      if (touched(px, py)) {
        const bool s = set(px, py);
        ph.Sets = ph.Sets || s;
        ph.Bits.Mark(px - box.left(), py - box.top(), s);
      }
  return ph;
}

// Goes from the cheapest test to the dearest: the box round all glyphs, then each glyph's bits,
// and the composed label only when something is to be added.
bool GlyphBits::CoverAt(PlotCover& cover, const std::vector<Glyph>& glyphs, QPoint origin) {
  // The glyphs' boxes first: where the cover surely holds the box round
  // them, the label lies under it.
  int32_t left = 0x7FFFFFFF, right = -0x7FFFFFFF, top = 0x7FFFFFFF, bottom = -0x7FFFFFFF;
  bool sets = false;
  for (const Glyph& g : glyphs) {
    const Phase& ph = PhaseOf(g.Char, g.X);
    sets = sets || ph.Sets;
    const QRect& r = ph.Bits.Rect;
    if (r.isEmpty()) continue;
    left = std::min(left, r.left() + (g.X >> 6));
    right = std::max(right, r.right() + (g.X >> 6));
    top = std::min(top, r.top());
    bottom = std::max(bottom, r.bottom());
  }
  // A glyph not known whole proves nothing (and puts the font out of use).
  if (!usable_) return false;
  // No glyph has ink, so the label changes nothing and counts as covered.
  if (left > right) return true;
  if (cover.SurelyCovers(QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin))) return true;
  bool held = true;
  for (const Glyph& g : glyphs) {
    Phase& ph = PhaseOf(g.Char, g.X);
    // The label changes just the pixels its glyphs change, so it is held when each glyph is; the
    // first one not held settles it.
    if (!ph.Bits.Rect.isEmpty() && !ph.Bits.HoldsAt(cover, origin + QPoint(g.X >> 6, 0))) {
      held = false;
      break;
    }
  }
  if (held) return true;
  // Without a pixel set by some glyph there is nothing to add, and composing the label is spared.
  if (!sets) return false;
  BitsOf(glyphs, label_);
  label_.TakeAt(cover, origin);
  return false;
}

QRect GlyphBits::InkOf(const std::vector<Glyph>& glyphs) {
  QRect rect;
  for (const Glyph& g : glyphs) {
    const Phase& ph = PhaseOf(g.Char, g.X);
    if (!ph.Bits.Rect.isEmpty()) rect |= ph.Bits.Rect.translated(g.X >> 6, 0);
  }
  return rect;
}

void GlyphBits::BitsOf(const std::vector<Glyph>& glyphs, PixelBits& out) {
  const QRect rect = InkOf(glyphs);
  out.Start(rect);
  if (rect.isEmpty()) return;
  // Must match the size of out.Touched, since OrInto uses the same index for both.
  twice_.assign(out.Touched.size(), 0);
  for (const Glyph& g : glyphs) {
    const Phase& ph = PhaseOf(g.Char, g.X);
    if (ph.Bits.Rect.isEmpty()) continue;
    const QRect at = ph.Bits.Rect.translated(g.X >> 6, 0);
    const int32_t dx = at.left() - rect.left(), dy = at.top() - rect.top();
    // Only the changed bits feed twice_: a second glyph that merely tints a pixel is enough to
    // make its final value uncertain.
    OrInto(out, ph.Bits, ph.Bits.Touched, out.Touched, dx, dy, &twice_);
    OrInto(out, ph.Bits, ph.Bits.Set, out.Set, dx, dy, nullptr);
  }
  // A pixel that two glyphs change is set by neither for sure.
  for (size_t k = 0; k < out.Set.size(); ++k) out.Set[k] &= ~twice_[k];
}

bool GlyphBits::CheckSamples(const QImage& like) {
  // Labels of every character: their places as QTextLayout gives them, and
  // their pixels as drawn, against the glyphs'.
  std::vector<std::string> samples = {"  A200000", "  WP-17 QZ", "  M0", "-", "  KXJ 9876543210"};
  // A fixed seed, so every font is tried on the same 24 made-up labels, of 1 to 14 characters
  // each.
  uint32_t seed = 12345;
  for (int n = 0; n < 24; ++n) {
    std::string s;
    seed = seed * 1103515245u + 12345u;
    const int length = 1 + static_cast<int>((seed >> 16) % 14);
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      s += CharOf(static_cast<int>((seed >> 16) % kChars));
    }
    // LayOut refuses a text that ends in a blank, which would fail the font for no reason.
    if (s.back() == ' ') s.back() = 'E';
    samples.push_back(s);
  }
  std::vector<Glyph> glyphs;
  PixelBits composed;
  for (size_t n = 0; n < samples.size(); ++n) {
    const std::string& s = samples[n];
    int32_t advance = 0;
    // Also catches a glyph that reached the scratch's edge in an earlier sample: PhaseOf has then
    // cleared usable_, and LayOut fails. This needs at least one sample after the last one drawn.
    if (!LayOut(s, glyphs, advance)) return false;
    QtLayout qt;
    if (!LayOutByQt(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())), font_, &like_, qt) ||
        qRound(qt.Advance) != advance)
      return false;
    for (size_t k = 0; k < glyphs.size(); ++k)
      if (qt.Glyphs[k] != chars_[static_cast<size_t>(glyphs[k].Char)].Glyph ||
          qt.At[k] != QPoint(glyphs[k].X, Fixed(runY_)))
        return false;
    // All 29 samples have their places checked, but only the five fixed ones and the first three
    // made-up ones are drawn.
    if (n >= 8) continue;
    // The first ones drawn whole over each grey.
    BitsOf(glyphs, composed);
    // The margin of 4 pixels lets ink outside the composed box show up; there inside is false and
    // the pixel must still be the plain grey.
    const QRect r = composed.Rect.adjusted(-4, -4, 4, 4);
    for (int k = 0; k < 4; ++k) {
      QImage image(r.size(), QImage::Format_RGB32);
      image.setDotsPerMeterX(like.dotsPerMeterX());
      image.setDotsPerMeterY(like.dotsPerMeterY());
      image.fill(qRgb(kGreys[k], kGreys[k], kGreys[k]));
      {
        // In a scope of its own so that painting has ended before the pixels are read.
        QPainter p(&image);
        p.setPen(QPen(QColor::fromRgba(colour_)));
        qt.Laid->Draw(p, -r.topLeft());
      }
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
          const QRgb v = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xFFFFFFu;
          const int bx = x + r.left() - composed.Rect.left(), by = y + r.top() - composed.Rect.top();
          const bool inside = bx >= 0 && by >= 0 && bx < composed.Rect.width() && by < composed.Rect.height();
          const size_t i = inside ? static_cast<size_t>(by * composed.Words + bx / 64) : 0;
          const uint64_t bit = inside ? uint64_t{1} << (bx % 64) : 0;
          const bool t = inside && (composed.Touched[i] & bit), st = inside && (composed.Set[i] & bit);
          // Only the two promises are tested: an unmarked pixel keeps the ground and a set one has
          // the colour. A pixel changed but not set may come out as anything.
          if (!t && v != (qRgb(kGreys[k], kGreys[k], kGreys[k]) & 0xFFFFFFu)) return false;
          if (st && v != (colour_ & 0xFFFFFFu)) return false;
        }
    }
  }
  return true;
}

}  // namespace plotrooms
