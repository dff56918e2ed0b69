// The line chart's sinks over its plot: the plot itself (WPPlotSink), and
// the forwarding sinks that pass on only some figures (RegionSink here,
// CullSink in linechart_redraw.cpp). Private to the line chart's units.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "linechart/linechart_view.h"
#include "plot/plot.h"

// The chart drawn through the plotting layer.
class WPPlotSink final : public PlotSink {
 public:
  explicit WPPlotSink(TWPPlot& plot) : plot_(plot) {}
  void Clear() override { plot_.Clear(); }
  void SetScale(double west, double east, double south, double north) override {
    plot_.SetScale(0, west, east, south, north, 0);
  }
  void LineStyle(int32_t style, int32_t width, int32_t colour) override { plot_.SetLineStyle(style, width, colour); }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    plot_.SetTextStyle(font, style, 0, size, colour, vAlign);
  }
  void TextAlign(int32_t hAlign) override { plot_.TextHAlign = hAlign; }
  void MarkerStyle(int32_t type, int32_t colour, double size) override { plot_.SetMarkerStyle(type, colour, size); }
  void Line(double x1, double y1, double x2, double y2) override { plot_.Line(x1, y1, x2, y2); }
  void Polyline(std::span<const Point> points) override {
    points_.clear();
    for (const Point& p : points) points_.push_back({p.X, p.Y});
    plot_.Polyline(points_);
  }
  void Marker(double x, double y) override { plot_.Marker(x, y); }
  void Text(const std::string& text, double x, double y) override { plot_.Text(text, x, y); }
  bool TextInside(const std::string& text, double x, double y) override {
    const QRect cell = plot_.TextCell(text, x, y);
    return !cell.isEmpty() && QRect(0, 0, plot_.DeviceWidth, plot_.DeviceHeight).contains(cell);
  }
  bool TextColumns(const std::string& text, double x, double y, int32_t& left, int32_t& right) override {
    const QRect cell = plot_.TextCell(text, x, y);
    if (cell.isEmpty()) return false;
    left = cell.left();
    right = cell.right();
    return true;
  }
  bool TextBox(const std::string& text, double x, double y, int32_t& left, int32_t& top, int32_t& right,
               int32_t& bottom) override {
    const QRect cell = plot_.TextCell(text, x, y);
    if (cell.isEmpty()) return false;
    left = cell.left();
    top = cell.top();
    right = cell.right();
    bottom = cell.bottom();
    return true;
  }
  void Arrow(double x1, double y1, double x2, double y2) override { plot_.Arrow(0, x1, y1, x2, y2, -1, -1); }
  void Hide(bool on) override { plot_.SetSuppressed(on); }

 private:
  TWPPlot& plot_;
  std::vector<PlotPoint> points_;
};

// The device rectangle that the lines between points within the area, the
// markers at them with the attributes in force and texts of at most chars
// characters anchored at them can touch; empty for an invalid window.
inline QRect AreaFiguresReach(TWPPlot& plot, double west, double south, double east, double north, size_t chars) {
  if (!PlotWindowIsValid(plot.Window)) return {};
  double l = west, t = north, r = east, b = south;
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, l, t);
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, r, b);
  // The reaches about one anchor: the marker's, and a text of characters
  // each as wide as the widest (one pixel more each for rounding).
  double cx = west, cy = south;
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, cx, cy);
  const QPoint a(PlotPixel(cx), PlotPixel(cy));
  const QRect marker = plot.MarkerReach(west, south);
  const QRect text = plot.TextReach(std::string(std::min<size_t>(chars, 1000), '\xC0'), west, south);
  const int64_t extra = static_cast<int64_t>(std::min<size_t>(chars, 1000)) + 2 + std::max(1, plot.CanvasPen.width()) + 4;
  const int64_t left = std::min(a.x() - marker.left(), a.x() - text.left()) + extra;
  const int64_t right = std::max(marker.right() - a.x(), text.right() - a.x()) + extra;
  const int64_t up = std::min(a.y() - marker.top(), a.y() - text.top()) + extra;
  const int64_t down = std::max(marker.bottom() - a.y(), text.bottom() - a.y()) + extra;
  auto px = [](double v, int64_t by) {
    return static_cast<int>(std::clamp<int64_t>(PlotPixel(v) + by, -PlotPixelLimit, PlotPixelLimit));
  };
  return QRect(QPoint(px(std::min(l, r), -std::max<int64_t>(left, 0)), px(std::min(t, b), -std::max<int64_t>(up, 0))),
               QPoint(px(std::max(l, r), std::max<int64_t>(right, 0)), px(std::max(t, b), std::max<int64_t>(down, 0))));
}

// Passes the scale and the styles on; the figures are the subclass's.
class ForwardingSink : public PlotSink {
 public:
  explicit ForwardingSink(PlotSink& to) : to_(to) {}
  void Clear() override { to_.Clear(); }
  void SetScale(double west, double east, double south, double north) override {
    to_.SetScale(west, east, south, north);
  }
  void LineStyle(int32_t style, int32_t width, int32_t colour) override { to_.LineStyle(style, width, colour); }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    to_.TextStyle(font, style, size, colour, vAlign);
  }
  void MarkerStyle(int32_t type, int32_t colour, double size) override { to_.MarkerStyle(type, colour, size); }
  void TextAlign(int32_t hAlign) override { to_.TextAlign(hAlign); }
  bool TextInside(const std::string& text, double x, double y) override { return to_.TextInside(text, x, y); }
  bool TextColumns(const std::string& text, double x, double y, int32_t& left, int32_t& right) override {
    return to_.TextColumns(text, x, y, left, right);
  }
  bool TextBox(const std::string& text, double x, double y, int32_t& left, int32_t& top, int32_t& right,
               int32_t& bottom) override {
    return to_.TextBox(text, x, y, left, top, right, bottom);
  }
  void Hide(bool on) override { to_.Hide(on); }
  bool AreaUnseen(double west, double south, double east, double north, size_t chars) override {
    return to_.AreaUnseen(west, south, east, north, chars);
  }

 protected:
  PlotSink& to_;
};

// Passes on only the figures that can reach a device rectangle, their reach
// found by the plot with the attributes in force (so that it follows the
// styles drawn with); styles always. A figure that cannot reach the
// rectangle changes the attributes as a drawn one does and paints nothing;
// one whose effect on them the last of its kind made already (no style or
// arrow between) is not passed on at all.
class RegionSink final : public ForwardingSink {
 public:
  RegionSink(PlotSink& to, TWPPlot& plot, const QRect& region) : ForwardingSink(to), plot_(plot), region_(region) {}
  void LineStyle(int32_t style, int32_t width, int32_t colour) override {
    Restyled();
    to_.LineStyle(style, width, colour);
  }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    Restyled();
    textBound_ = -1;
    to_.TextStyle(font, style, size, colour, vAlign);
  }
  void MarkerStyle(int32_t type, int32_t colour, double size) override {
    Restyled();
    markerBound_ = -1;
    to_.MarkerStyle(type, colour, size);
  }
  void TextAlign(int32_t hAlign) override {
    Restyled();
    to_.TextAlign(hAlign);
  }
  void Line(double x1, double y1, double x2, double y2) override {
    if (Meets(Around({{x1, y1}, {x2, y2}}))) to_.Line(x1, y1, x2, y2);
  }
  // The runs of segments that reach the region.
  void Polyline(std::span<const Point> points) override {
    size_t from = 0;
    for (size_t k = 1; k <= points.size(); ++k) {
      if (k < points.size() && Meets(Around({{points[k - 1].X, points[k - 1].Y}, {points[k].X, points[k].Y}})))
        continue;
      if (k - from >= 2) to_.Polyline(points.subspan(from, k - from));
      from = k;
    }
  }
  void Marker(double x, double y) override {
    if (markerBound_ < 0) {
      // The reach's farthest pixel from the anchor, for a quick test.
      const QRect r = plot_.MarkerReach(x, y);
      const QPoint a = Anchor(x, y);
      markerBound_ = std::max({a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y(), 0}) + 1;
    }
    if (Near(x, y, markerBound_, markerBound_) && Meets(plot_.MarkerReach(x, y))) to_.Marker(x, y);
    else if (!markerDone_) Unseen([&] { to_.Marker(x, y); });
    markerDone_ = true;
  }
  void Text(const std::string& text, double x, double y) override {
    if (textBound_ < 0) {
      const QFontMetrics fm(plot_.CanvasFont);
      textBound_ = 2 * (std::max(fm.maxWidth(), fm.height()) + 2);
    }
    // Quick: every character within twice the widest, controls not bounded.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 32; });
    const int64_t across = plain ? static_cast<int64_t>(text.size() + 2) * textBound_ : PlotPixelLimit;
    if (Near(x, y, across, textBound_ * 2) && Meets(plot_.TextReach(text, x, y))) to_.Text(text, x, y);
    else if (!textDone_) Unseen([&] { to_.Text(text, x, y); });
    textDone_ = true;
  }
  void Arrow(double x1, double y1, double x2, double y2) override {
    const ArrowHeadRec h = PlotArrowHead(plot_.Window, x1, y1, x2, y2, -1, -1);
    if (Meets(Around({{x1, y1}, {x2, y2}, h.Wing1, h.Wing2}))) to_.Arrow(x1, y1, x2, y2);
    else Unseen([&] { to_.Arrow(x1, y1, x2, y2); });
    Restyled();
  }
  bool AreaUnseen(double west, double south, double east, double north, size_t chars) override {
    return !Meets(AreaFiguresReach(plot_, west, south, east, north, chars)) ||
           to_.AreaUnseen(west, south, east, north, chars);
  }

 private:
  void Restyled() { markerDone_ = textDone_ = false; }
  template <typename Fn>
  void Unseen(Fn draw) {
    const bool was = plot_.Suppressed();
    plot_.SetSuppressed(true);
    draw();
    plot_.SetSuppressed(was);
  }
  QPoint Anchor(double x, double y) const {
    PlotWorldToDevice(plot_.Window, plot_.DeviceWidth, plot_.DeviceHeight, x, y);
    return QPoint(PlotPixel(x), PlotPixel(y));
  }
  // Whether the anchor lies within these pixels of the region (true where
  // the window is not valid).
  bool Near(double x, double y, int64_t across, int64_t down) const {
    if (!PlotWindowIsValid(plot_.Window)) return true;
    const QPoint a = Anchor(x, y);
    return a.x() + across >= region_.left() && a.x() - across <= region_.right() && a.y() + down >= region_.top() &&
           a.y() - down <= region_.bottom();
  }
  // An empty reach (no valid window) is not known: passed on.
  bool Meets(const QRect& reach) const { return reach.isEmpty() || reach.intersects(region_); }
  // The device rectangle round the points, with room for the pen in force.
  QRect Around(std::initializer_list<PlotPoint> points) const {
    if (!PlotWindowIsValid(plot_.Window)) return {};
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (PlotPoint p : points) {
      PlotWorldToDevice(plot_.Window, plot_.DeviceWidth, plot_.DeviceHeight, p.x, p.y);
      l = std::min(l, p.x);
      r = std::max(r, p.x);
      t = std::min(t, p.y);
      b = std::max(b, p.y);
    }
    const int32_t pad = std::max(1, plot_.CanvasPen.width()) + 4;
    return QRect(QPoint(PlotPixel(l) - pad, PlotPixel(t) - pad), QPoint(PlotPixel(r) + pad, PlotPixel(b) + pad));
  }
  TWPPlot& plot_;
  QRect region_;
  int64_t markerBound_ = -1, textBound_ = -1;
  bool markerDone_ = false, textDone_ = false;
};
