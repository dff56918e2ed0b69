// The batch's rooms (see plot_batch.h).
#include "plot/plot_batch.h"

namespace plotrooms {

// The longest step in whole pixels, across and down, between the points of a
// polyline that sets with the pen just the pixels of its segments drawn one
// by one, when the points after the first are drawn too (the segments' last
// pixels) and every point lies on the device or on the pixel after its right
// or bottom edge. Found by trying every run of two and three steps on and by
// the edges, and long runs, with Qt 6.4's raster engine: the plot tests try
// every step up to it, so that a Qt that draws otherwise fails a test.
// 0: no polyline.
int32_t PolylineStepLimit(const QPen& pen) {
  if (pen.isCosmetic() || pen.capStyle() != Qt::SquareCap || pen.joinStyle() != Qt::BevelJoin) return 0;
  return pen.width() == 1 ? 4 : pen.width() == 2 ? 7 : 0;
}

}  // namespace plotrooms
