// Device coordinates to whole pixels, as every figure of the plot takes them.
#pragma once

#include <QPoint>
#include <cmath>
#include <cstdint>

// Device coordinates beyond this are clamped: the painter's own arithmetic
// overflows long before the int32 bounds.
constexpr int32_t PlotPixelLimit = 10000000;

namespace plotrooms {

// Truncated towards zero, clamped to +-PlotPixelLimit, NaN 0.
inline int32_t PixelOf(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -PlotPixelLimit) return -PlotPixelLimit;
  if (value >= PlotPixelLimit) return PlotPixelLimit;
  return static_cast<int32_t>(value);
}

inline QPoint Pixel(double x, double y) { return QPoint(PixelOf(x), PixelOf(y)); }

}  // namespace plotrooms
