// The TWPPlot calls of the batch's faster paths: markers and arrows from
// their stamps (plot_stamps.h), labels from their tables (plot_labels.h),
// the figures held back (plot_batch.h), and the Cover calls, which add what
// the figures' stamps and tables set (plot_cover.h). Each equals the plain
// drawing of plot.cpp pixel for pixel.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "plot/plot.h"
#include "plot/plot_batch.h"
#include "plot/plot_cover.h"
#include "plot/plot_labels.h"
#include "plot/plot_stamps.h"

using namespace plotrooms;

std::shared_ptr<ArrowStamps> TWPPlot::Kept::ArrowsFor() {
  if (!Arrows) Arrows = std::make_shared<ArrowStamps>();
  return Arrows;
}

ArrowStamp* TWPPlot::ArrowStampFor(double x1, double y1, double x2, double y2, const ArrowHeadRec& head, QPoint& a,
                                   QPoint& b, ArrowKey& key) {
  if (!box_ || !batch_ || !batch_->isActive() || Printer()) return nullptr;
  const QPen& pen = CanvasPen;
  if (!ArrowStamps::Takes(pen)) return nullptr;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return nullptr;
  // The device points as Line and Polygon compute them.
  auto device = [this](double x, double y) {
    PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
    return Pixel(x, y);
  };
  a = device(x1, y1);
  b = device(x2, y2);
  key = {pen.width(), b - a, device(head.Wing1.x, head.Wing1.y) - a, device(head.Wing2.x, head.Wing2.y) - a};
  if (!arrows_) arrows_ = KeptFigures().ArrowsFor();
  return arrows_->Find(pen, key, a, canvas.rect());
}

bool TWPPlot::StampArrow(double x1, double y1, double x2, double y2, const ArrowHeadRec& head) {
  QPoint a, b;
  ArrowKey key{};
  ArrowStamp* found = ArrowStampFor(x1, y1, x2, y2, head, a, b, key);
  if (!found) return false;
  ArrowStamp& s = *found;
  QImage& canvas = box_->Canvas();
  FlushFold();
  lineRun_.Open = false;
  const QRgb colour = CanvasPen.color().rgb() | 0xFF000000u;
  if (s.Checks >= ArrowStamps::kChecks) {
    s.SetInto(canvas, a, colour);
    return true;
  }
  // Drawn by the painter, and compared with the stamp.
  const QRect region = s.Bounds.translated(a).adjusted(-2, -2, 2, 2).intersected(canvas.rect());
  QImage expected = canvas.copy(region);
  s.SetInto(expected, a - region.topLeft(), colour);
  QPainter& p = *batch_;
  if (batchState_) {
    batchState_->SetPen(p, CanvasPen);
    batchState_->SetBrush(p, QBrush(Background, Qt::NoBrush));
    batchState_->Known = true;
  } else {
    p.setPen(CanvasPen);
    p.setBrush(Qt::NoBrush);
  }
  p.setBackgroundMode(Qt::TransparentMode);
  p.drawLine(a, b);
  const QPoint poly[4] = {b, a + key.Wing1, a + key.Wing2, b};
  p.drawPolygon(poly, 4);
  if (canvas.copy(region) == expected) ++s.Checks;
  else {
    s.Usable = false;
    ++stampFailures_;
  }
  return true;
}

bool TWPPlot::CoverMarker(PlotCover& cover, double x, double y) {
  TakeMarkerPen();
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  if (cover.SurelyCovers(MarkerReach(x, y))) return true;
  // Marker holds it back and draws it from its sprite, as here.
  if (Overwrites(CanvasPen, CanvasBrush)) {
    QPoint corner;
    if (MarkerSprite* sprite = batchState_->SpriteFor(DeviceMarkerAt(x, y), CanvasPen, CanvasBrush, corner))
      return sprite->BitsOf().CoverAt(cover, corner + sprite->Offset);
  }
  return CoverRect(cover, MarkerReach(x, y));
}

bool TWPPlot::CoverArrow(PlotCover& cover, double x1, double y1, double x2, double y2) {
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  const ArrowHeadRec head = PlotArrowHead(Window, x1, y1, x2, y2, -1, -1);
  if (head.Head) {
    QPoint a, b;
    ArrowKey key{};
    if (ArrowStamp* s = ArrowStampFor(x1, y1, x2, y2, head, a, b, key)) return s->BitsOf().CoverAt(cover, a);
  }
  // Drawn by the painter: anywhere round its points.
  double l = 1e300, t = 1e300, r = -1e300, bottom = -1e300;
  for (PlotPoint p : {PlotPoint{x1, y1}, PlotPoint{x2, y2}, head.Wing1, head.Wing2}) {
    PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, p.x, p.y);
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int pad = static_cast<int>(std::ceil(CanvasPen.widthF())) + 4;
  return CoverRect(cover,
                   QRect(QPoint(PixelOf(l) - pad, PixelOf(t) - pad), QPoint(PixelOf(r) + pad, PixelOf(bottom) + pad)));
}

int64_t TWPPlot::ArrowShapesBuilt() {
  const Kept& kept = KeptFigures();
  return kept.Arrows ? kept.Arrows->Built : 0;
}
