// Glyph bits: labels of a small character set (capitals, digits, blank and
// hyphen, as chart point names are) laid out and given the bits of the
// pixels they change and surely set, without QTextLayout and without
// drawing them. A label is its glyph run, and the raster engine blends each
// glyph's coverage into the canvas one glyph after the other, so the pixels
// a label changes are those its glyphs change, and it surely sets those a
// glyph sets at full coverage that no other glyph of it changes. Each
// glyph's bits are read off once for each sub-pixel place it is met at, by
// drawing it alone over four backgrounds; its place comes from the advance
// of each character and of each pair of them as QTextLayout gives them.
// Both rest on how Qt lays out and draws text: a font whose sample labels do
// not come out so is not used (Usable), the plot tests check the rule over
// many names, and a label drawn after its bits were used is compared with
// them (the plot's label checks).
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "plot/plot_cover.h"

namespace plotrooms {

class GlyphBits {
 public:
  // The characters taken: A-Z, 0-9, blank and hyphen.
  static constexpr int kChars = 38;
  static int CharIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    if (c == ' ') return 36;
    if (c == '-') return 37;
    return -1;
  }
  // For labels in the font and colour on canvases like this one; checked
  // against QTextLayout and the drawing of sample labels at once.
  GlyphBits(const QFont& font, QRgb colour, const QImage& like);
  bool Usable() const { return usable_; }
  void PutOutOfUse() { usable_ = false; }
  const QFont& Font() const { return font_; }
  QRgb Colour() const { return colour_; }
  // The font's line height and ascent in whole pixels, as the plot places
  // labels by them.
  int32_t Height() const { return height_; }
  int32_t Ascent() const { return ascent_; }

  struct Glyph {
    int8_t Char;  // CharIndex
    int32_t X;    // from the line's start, in 1/64 pixel
  };
  // The glyphs as QTextLayout places them, and the advance it gives rounded
  // to whole pixels; false for a text with a character outside the set,
  // ending in a blank, or longer than 256.
  bool LayOut(std::string_view text, std::vector<Glyph>& glyphs, int32_t& advance);
  // For a label laid out so with its baseline origin at origin, drawn
  // before the figures of the cover: true when every pixel it changes is in
  // the cover; else what it surely sets added.
  bool CoverAt(PlotCover& cover, const std::vector<Glyph>& glyphs, QPoint origin);
  // The label's bits from its baseline origin: what it changes, and what it
  // surely sets.
  void BitsOf(const std::vector<Glyph>& glyphs, PixelBits& out);
  // The box round every pixel the label changes, from its baseline origin;
  // empty for none.
  QRect InkOf(const std::vector<Glyph>& glyphs);
  // Unique in the process: what a caller keeps with what it found from
  // these bits.
  uint64_t Serial() const { return serial_; }
  // Glyph images read off since the font was taken.
  int64_t Learned() const { return learned_; }

 private:
  struct Phase {
    bool Made = false;
    bool Sets = false;  // some pixel set
    PixelBits Bits;     // from the baseline origin of a label whose glyph lies at x 0..63/64
  };
  struct CharInfo {
    bool Known = false;
    quint32 Glyph = 0;
    int32_t Advance = 0;  // 1/64 pixel
  };
  bool Learn(int ch);
  int32_t PairStep(int a, int b);  // -1 when it cannot be had
  Phase& PhaseOf(int ch, int32_t x);
  bool CheckSamples(const QImage& like);

  QFont font_;
  QRgb colour_;
  QImage like_;  // its resolution
  bool usable_ = false;
  int32_t height_ = 0, ascent_ = 0;
  QRawFont raw_;
  qreal ascentF_ = 0;
  qreal runY_ = 0;  // the glyphs' y in the run
  std::array<CharInfo, kChars> chars_{};
  std::vector<int32_t> pairs_;  // kChars x kChars; 0x7FFFFFFF not asked yet
  std::array<std::unique_ptr<std::array<Phase, 64>>, kChars> phases_{};
  QImage scratch_[4];
  PixelBits label_;  // room
  std::vector<uint64_t> twice_;
  int64_t learned_ = 0;
  uint64_t serial_ = 0;
};

}  // namespace plotrooms
