// Cover proofs: the device pixels that the figures drawn later surely set,
// kept as padded rows of bits, so that a figure found wholly under them can
// be left out. A figure is left out only where every pixel it can change is
// set by later figures whatever lay below; the picture is then the plain
// drawing's. What a figure surely sets comes from its stamp or its label
// tables, which were drawn and compared before use (plot_stamps.cpp,
// plot_labels.cpp).
#pragma once

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "plot/plot_pixel.h"

// Device pixels that figures drawn later surely set, for proving a figure
// painted over. The plot's Cover calls, made from the last figure back, tell
// whether a figure lies wholly under what the later ones set and otherwise
// add what it sets itself. Pixels off the device count as set.

class PlotCover {
 public:
  PlotCover(int32_t width, int32_t height);
  PlotCover(const PlotCover&);
  PlotCover& operator=(const PlotCover&);
  ~PlotCover();
  // As new, its buffers kept.
  void Reset(int32_t width, int32_t height);
  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }
  // Every device pixel of the rectangle is set.
  bool Covers(const QRect& r) const;
  // Sums the set pixels so that Covers takes constant time; Cover calls
  // after it are not seen by Covers until the next Seal.
  void Seal();
  // Every pixel of the rectangle set at the last Seal (pixels stay set), or
  // now when not sealed yet: false may mean either.
  bool SurelyCovers(const QRect& r) const { return unset_.empty() ? HoldsRect(r) : SumCovers(r); }
  // Rows of bits over a device rectangle, words per row from its left edge:
  // all given bits set in the cover, and the given bits added.
  bool Holds(const QRect& rect, int32_t words, const uint64_t* rows) const;
  // Every pixel of the rectangle set (the bits, without the sums).
  bool HoldsRect(const QRect& rect) const;
  void Take(const QRect& rect, int32_t words, const uint64_t* rows);

  // Whether texts with tables take the levels below through their blends
  // (else they add only the pixels they set): worth its cost only where
  // figures crowd so that blends pile up.
  bool Blends = true;
  bool IsSet(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y);
  // Later figures change these pixels in ways not known: only a figure
  // that sets them sets them.
  void Unknown(const QRect& r);
  // The levels of the pixels not set forgotten: later Cover calls prove
  // figures covered only by what the calls after this one set.
  void ResetLevels();

 private:
  // The representation (padded rows of bits, the levels of pixels not set)
  // is the cover proofs' own: PlotCoverRep below.
  friend struct PlotCoverRep;
  struct Levels;
  bool Fits(const QRect& rect, int32_t words) const;
  bool SumCovers(const QRect& r) const;
  void MakeLevels();
  int32_t w_, h_, words_, rows_;
  std::vector<uint64_t> bits_;     // padded; the padding set
  std::vector<int32_t> unset_;     // sums of unset device pixels, (w + 1) x (h + 1)
  std::vector<Levels> levels_;     // made at first use
  std::vector<uint64_t> unknown_;  // as bits_, made at first use
  bool sealed_ = false;
};

namespace plotrooms {

// The pixels a figure changes and those it sets whatever lay below, as rows
// of bits over a rectangle relative to the figure's point.
struct PixelBits {
  QRect Rect;
  int32_t Words = 0;  // per row
  std::vector<uint64_t> Touched, Set;
  void Start(const QRect& rect) {
    Rect = rect;
    Words = rect.isEmpty() ? 0 : (rect.width() + 63) / 64;
    Touched.assign(static_cast<size_t>(Words) * static_cast<size_t>(std::max(0, rect.height())), 0);
    Set = Touched;
    Trimmed = false;
  }
  // x, y from the rectangle's corner.
  void Mark(int32_t x, int32_t y, bool set) {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(Words) + static_cast<size_t>(x / 64);
    const uint64_t bit = uint64_t{1} << (x % 64);
    Touched[i] |= bit;
    if (set) Set[i] |= bit;
  }
  // True when every changed pixel at this place is in the cover; else the
  // set ones are added.
  bool CoverAt(PlotCover& cover, QPoint at) {
    if (HoldsAt(cover, at)) return true;
    TakeAt(cover, at);
    return false;
  }
  // Every changed pixel at this place in the cover; the set ones added. Only
  // the rows with a bit are looked at.
  bool HoldsAt(const PlotCover& cover, QPoint at) {
    Trim();
    return cover.Holds(Rows(TouchedRows, at), Words, Touched.data() + TouchedRows.first * Words);
  }
  void TakeAt(PlotCover& cover, QPoint at) {
    Trim();
    cover.Take(Rows(SetRows, at), Words, Set.data() + SetRows.first * Words);
  }

 private:
  // The first row with a bit and the row after the last, of Touched and of
  // Set; found at first use.
  bool Trimmed = false;
  std::pair<int32_t, int32_t> TouchedRows{0, 0}, SetRows{0, 0};
  QRect Rows(std::pair<int32_t, int32_t> rows, QPoint at) const {
    return QRect(Rect.left() + at.x(), Rect.top() + rows.first + at.y(), Rect.width(), rows.second - rows.first);
  }
  void Trim() {
    if (Trimmed) return;
    Trimmed = true;
    auto rows = [this](const std::vector<uint64_t>& bits) {
      const int32_t h = std::max(0, Rect.height());
      auto any = [&](int32_t r) {
        for (int32_t j = 0; j < Words; ++j)
          if (bits[static_cast<size_t>(r * Words + j)]) return true;
        return false;
      };
      int32_t first = 0, end = h;
      while (first < end && !any(first)) ++first;
      while (end > first && !any(end - 1)) --end;
      return std::pair{first, end};
    };
    TouchedRows = rows(Touched);
    SetRows = rows(Set);
  }
};

// A rectangle the figure may change anywhere in, setting nothing surely.
bool CoverRect(PlotCover& cover, const QRect& r);

}  // namespace plotrooms

// Of a device pixel not yet set, by channel: the later figures take the
// values 0..Low to what they take 0 to, and High..255 to what they take 255
// to; -1 and 256 when not known. Low 255 or High 0: the pixel is set.
struct PlotCover::Levels {
  int16_t Low[3];
  int16_t High[3];
};

// The cover's rows, for the proofs that walk a figure's pixels.
struct PlotCoverRep {
  using Levels = PlotCover::Levels;
  // The bits of device pixel x lie at x + kPad; the padding counts as set.
  static constexpr int32_t kPad = 256;
  // A device row: set ones added through Set; Unknown null when no pixel is
  // unknown; Level null until LevelsRow.
  struct Row {
    uint64_t* Set = nullptr;
    const uint64_t* Unknown = nullptr;
    Levels* Level = nullptr;
  };
  static Row RowAt(PlotCover& c, int32_t y) {
    c.sealed_ = false;
    const size_t at = static_cast<size_t>(y + kPad) * c.words_;
    return {&c.bits_[at], c.unknown_.empty() ? nullptr : &c.unknown_[at], nullptr};
  }
  // Whether rows of bits over the rectangle, words per row from its left
  // edge and one word more, lie in the padded bits (for RowAt).
  static bool Walkable(const PlotCover& c, const QRect& rect, int32_t words) {
    return !rect.isEmpty() && c.Fits(rect, words);
  }
  static Levels* LevelsRow(PlotCover& c, int32_t y) {
    if (c.levels_.empty()) c.MakeLevels();
    return &c.levels_[static_cast<size_t>(y) * static_cast<size_t>(c.w_)];
  }
};
