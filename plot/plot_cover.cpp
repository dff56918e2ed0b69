// Cover proofs: the cover's bits and sums. The plot's Cover calls fill it
// (plot_fast.cpp): markers and arrows from their stamps, labels from their
// tables. A figure without a stamp or tables sets nothing surely and makes
// its whole reach unknown to the figures before it (CoverRect).
#include "plot/plot_cover.h"

#include <algorithm>

using namespace plotrooms;

namespace plotrooms {

// Answers true when the rectangle is already wholly in the cover or wholly off the device. It adds
// no set bits itself, so a figure drawn this way never helps to cover an earlier one. An empty
// rectangle gives false, unlike in Holds and HoldsRect.
bool CoverRect(PlotCover& cover, const QRect& r) {
  if (r.isEmpty()) return false;
  // Figures before it pass through it in ways not known.
  cover.Unknown(r);
  // Past this size no mask of ones is built: the answer is true only when the rectangle misses the
  // device altogether.
  if (r.width() > 4096 || r.height() > 4096) return !r.intersects(QRect(0, 0, cover.Width(), cover.Height()));
  const int32_t words = (r.width() + 63) / 64;
  std::vector<uint64_t> ones(static_cast<size_t>(words) * static_cast<size_t>(r.height()), ~uint64_t{0});
  // The bits past the right edge are cleared, or Holds would ask for pixels outside the rectangle.
  // A width of 70 takes 2 words with a tail of 6, so the second word keeps its low 6 bits.
  if (const int tail = r.width() % 64; tail != 0)
    for (int y = 0; y < r.height(); ++y) ones[static_cast<size_t>(y * words + words - 1)] = (uint64_t{1} << tail) - 1;
  return cover.Holds(r, words, ones.data());
}

}  // namespace plotrooms

// The size fields have no initialisers, so Reset must set them before anything reads them.
PlotCover::PlotCover(int32_t width, int32_t height) { Reset(width, height); }

PlotCover::PlotCover(const PlotCover&) = default;
PlotCover& PlotCover::operator=(const PlotCover&) = default;
PlotCover::~PlotCover() = default;

// Sets every bit, then clears those of the device, which leaves the padding set. With the sums
// emptied too, SurelyCovers reads the bits until the next Seal.
void PlotCover::Reset(int32_t width, int32_t height) {
  w_ = std::max(0, width);
  h_ = std::max(0, height);
  words_ = (w_ + 2 * PlotCoverRep::kPad) / 64 + 2;
  rows_ = h_ + 2 * PlotCoverRep::kPad;
  bits_.assign(static_cast<size_t>(words_) * static_cast<size_t>(rows_), ~uint64_t{0});
  unset_.clear();
  levels_.clear();
  unknown_.clear();
  sealed_ = false;
  Blends = true;
  if (w_ == 0) return;
  const int32_t left = PlotCoverRep::kPad, right = PlotCoverRep::kPad + w_ - 1, first = left / 64, last = right / 64;
  for (int32_t y = PlotCoverRep::kPad; y < PlotCoverRep::kPad + h_; ++y)
    for (int32_t j = first; j <= last; ++j) {
      // The bits of this word that are device pixels. For a width of 100 they run from 256 to 355:
      // the whole of word 4 and bits 0 to 35 of word 5.
      uint64_t device = ~uint64_t{0};
      if (j == first) device &= ~uint64_t{0} << (left % 64);
      if (j == last && right % 64 != 63) device &= (uint64_t{1} << (right % 64 + 1)) - 1;
      bits_[static_cast<size_t>(y) * words_ + j] &= ~device;
    }
}

// The one word more is for the bits that a shifted row spills to the right; Holds and Take touch
// it without a further check.
bool PlotCover::Fits(const QRect& rect, int32_t words) const {
  const int32_t x = rect.left() + PlotCoverRep::kPad, top = rect.top() + PlotCoverRep::kPad,
                bottom = rect.bottom() + PlotCoverRep::kPad;
  return x >= 0 && top >= 0 && bottom < rows_ && x / 64 + words + 1 <= words_;
}

bool PlotCover::Holds(const QRect& rect, int32_t words, const uint64_t* rows) const {
  if (rect.isEmpty()) return true;
  // Without room in the padded rows nothing can be proved, so a rectangle that meets the device
  // gives false.
  if (!Fits(rect, words)) return !rect.intersects(QRect(0, 0, w_, h_));
  const int32_t x = rect.left() + PlotCoverRep::kPad, first = x / 64, shift = x % 64;
  const size_t stride = static_cast<size_t>(words_);
  const uint64_t* to =
      &bits_[static_cast<size_t>(rect.top() + PlotCoverRep::kPad) * stride + static_cast<size_t>(first)];
  const uint64_t* from = rows;
  // Handled apart because the carry below would shift a 64-bit word by 64, which C++ leaves
  // undefined.
  if (shift == 0) {
    for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride)
      for (int32_t j = 0; j < words; ++j)
        if (from[j] & ~to[j]) return false;
    return true;
  }
  for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < words; ++j) {
      const uint64_t v = from[j];
      // Each given word straddles two cover words. With the left edge at 10, x is 266 and shift
      // 10: the low 54 bits are tested in word 4 and the top 10 are carried into word 5.
      if (((v << shift) | carry) & ~to[j]) return false;
      carry = v >> (64 - shift);
    }
    if (carry & ~to[words]) return false;
  }
  return true;
}

bool PlotCover::HoldsRect(const QRect& rect) const {
  if (rect.isEmpty()) return true;
  const int32_t words = (rect.width() + 63) / 64;
  if (!Fits(rect, words)) return !rect.intersects(QRect(0, 0, w_, h_));
  const int32_t left = rect.left() + PlotCoverRep::kPad, right = rect.right() + PlotCoverRep::kPad;
  const int32_t first = left / 64, span = right / 64 - first;
  // The bits wanted of the first and the last word of a row.
  uint64_t head = ~uint64_t{0} << (left % 64);
  const uint64_t tail = right % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (right % 64 + 1)) - 1;
  // Both edges lie in one word, so one mask serves: pixels 10 to 19 ask for bits 10 to 19 of word
  // 4.
  if (span == 0) head &= tail;
  const size_t stride = static_cast<size_t>(words_);
  const uint64_t* row =
      &bits_[static_cast<size_t>(rect.top() + PlotCoverRep::kPad) * stride + static_cast<size_t>(first)];
  for (int32_t r = 0; r < rect.height(); ++r, row += stride) {
    if ((row[0] & head) != head) return false;
    if (span == 0) continue;
    for (int32_t j = 1; j < span; ++j)
      if (row[j] != ~uint64_t{0}) return false;
    if ((row[span] & tail) != tail) return false;
  }
  return true;
}

// Rows that do not fit are dropped whole, which can only lose a later proof, never make a false
// one.
void PlotCover::Take(const QRect& rect, int32_t words, const uint64_t* rows) {
  if (rect.isEmpty() || !Fits(rect, words)) return;
  const int32_t x = rect.left() + PlotCoverRep::kPad, first = x / 64, shift = x % 64;
  const size_t stride = static_cast<size_t>(words_);
  uint64_t* to = &bits_[static_cast<size_t>(rect.top() + PlotCoverRep::kPad) * stride + static_cast<size_t>(first)];
  const uint64_t* from = rows;
  // The sums no longer match the bits, so Covers goes back to reading the bits.
  sealed_ = false;
  if (shift == 0) {
    for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride)
      for (int32_t j = 0; j < words; ++j) to[j] |= from[j];
    return;
  }
  for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < words; ++j) {
      const uint64_t v = from[j];
      to[j] |= (v << shift) | carry;
      carry = v >> (64 - shift);
    }
    to[words] |= carry;
  }
}

void PlotCover::MakeLevels() {
  // The starting levels say that no later figure alters the pixel: 0 stays 0 and 255 stays 255.
  // There is one entry per device pixel, without padding.
  levels_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_), {{0, 0, 0}, {255, 255, 255}});
}

void PlotCover::Unknown(const QRect& r) {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return;
  // An empty unknown_ means that no pixel is unknown, and RowAt then hands out null. Once made, it
  // has the layout of bits_, so one offset serves both.
  if (unknown_.empty()) unknown_.assign(bits_.size(), 0);
  const int32_t left = c.left() + PlotCoverRep::kPad, right = c.right() + PlotCoverRep::kPad, first = left / 64,
                last = right / 64;
  for (int32_t y = c.top() + PlotCoverRep::kPad; y <= c.bottom() + PlotCoverRep::kPad; ++y) {
    uint64_t* row = &unknown_[static_cast<size_t>(y) * words_];
    for (int32_t j = first; j <= last; ++j) {
      uint64_t bits = ~uint64_t{0};
      if (j == first) bits &= ~uint64_t{0} << (left % 64);
      if (j == last && right % 64 != 63) bits &= (uint64_t{1} << (right % 64 + 1)) - 1;
      row[j] |= bits;
    }
  }
}

// Builds a summed table: the entry at (x + 1, y + 1) counts the unset pixels from the device's
// corner to (x, y). The extra row and column of zeros let SumCovers treat rectangles at the left
// and top edges like the others.
void PlotCover::Seal() {
  const size_t stride = static_cast<size_t>(w_) + 1;
  unset_.assign(stride * (static_cast<size_t>(h_) + 1), 0);
  for (int32_t y = 0; y < h_; ++y) {
    const uint64_t* row = &bits_[static_cast<size_t>(y + PlotCoverRep::kPad) * words_];
    int32_t run = 0;
    for (int32_t x = 0; x < w_; ++x) {
      const int32_t b = x + PlotCoverRep::kPad;
      run += (row[b / 64] >> (b % 64) & 1) ? 0 : 1;
      unset_[(y + 1) * stride + x + 1] = unset_[y * stride + x + 1] + run;
    }
  }
  sealed_ = true;
}

// Clipping first makes the parts off the device count as set.
bool PlotCover::Covers(const QRect& r) const {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return true;
  return sealed_ ? SumCovers(c) : HoldsRect(c);
}

// May run on sums older than the bits, through SurelyCovers. As bits are only added between
// Resets, old sums can count too many unset pixels but not too few, so true still holds.
bool PlotCover::SumCovers(const QRect& r) const {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return true;
  const size_t stride = static_cast<size_t>(w_) + 1;
  const size_t l = static_cast<size_t>(c.left()), rr = static_cast<size_t>(c.right()) + 1;
  const size_t t = static_cast<size_t>(c.top()), b = static_cast<size_t>(c.bottom()) + 1;
  // The count within the rectangle from four corners. In a row of three pixels with only the
  // middle one unset, the sums are 0, 0, 1, 1: pixel 0 gives 0 - 0 and is covered, pixels 1 to 2
  // give 1 - 0 and are not.
  return unset_[b * stride + rr] - unset_[t * stride + rr] - unset_[b * stride + l] + unset_[t * stride + l] == 0;
}

// The coordinates are not checked: they must lie on the device or in its padding, where the answer
// is true.
bool PlotCover::IsSet(int32_t x, int32_t y) const {
  const int32_t b = x + PlotCoverRep::kPad;
  return bits_[static_cast<size_t>(y + PlotCoverRep::kPad) * words_ + b / 64] >> (b % 64) & 1;
}

void PlotCover::SetPixel(int32_t x, int32_t y) {
  const int32_t b = x + PlotCoverRep::kPad;
  bits_[static_cast<size_t>(y + PlotCoverRep::kPad) * words_ + b / 64] |= uint64_t{1} << (b % 64);
  sealed_ = false;
}

// The set bits and the sums stay. The levels are made afresh by the next LevelsRow, and no pixel
// is unknown until Unknown is called again.
void PlotCover::ResetLevels() {
  levels_.clear();
  unknown_.clear();
}
