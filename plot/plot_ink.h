// What the glyphs of a set of labels reach, kept by a caller from one
// drawing to the next for the glyph bits it was found from.
#pragma once

#include <cstdint>

struct PlotLabelsInk {
  uint64_t Serial = 0;  // of the glyph bits it was found from; 0 none
  bool Known = false;   // false: a label the glyph bits do not take
  // The box round every pixel the labels' glyphs change, from a label's
  // baseline origin with the label laid out from there (Left > Right for
  // none), and the labels' least and greatest advance.
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
  int32_t MinAdvance = 0, MaxAdvance = 0;
};
