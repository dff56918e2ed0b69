// The line chart's sinks over its plot: the plot itself (WPPlotSink), and
// the forwarding sinks that pass on only some figures (RegionSink here,
// CullSink in linechart_redraw.cpp). Private to the line chart's units.
#pragma once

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
  void Arrow(double x1, double y1, double x2, double y2) override { plot_.Arrow(0, x1, y1, x2, y2, -1, -1); }
  void Hide(bool on) override { plot_.SetSuppressed(on); }

 private:
  TWPPlot& plot_;
  std::vector<PlotPoint> points_;
};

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
  void Hide(bool on) override { to_.Hide(on); }

 protected:
  PlotSink& to_;
};

// Passes on only the figures that can reach a device rectangle (with room
// for pens, marker sizes, arrow heads and texts); styles always.
class RegionSink final : public ForwardingSink {
 public:
  RegionSink(PlotSink& to, const LineChartExtent& e, int32_t width, int32_t height, const QRect& region)
      : ForwardingSink(to), e_(e), w_(width), h_(height), region_(region) {}
  void Line(double x1, double y1, double x2, double y2) override {
    if (Reaches(x1, y1, x2, y2, 4, 4)) to_.Line(x1, y1, x2, y2);
  }
  // The runs of segments that reach the region.
  void Polyline(std::span<const Point> points) override {
    size_t from = 0;
    for (size_t k = 1; k <= points.size(); ++k) {
      if (k < points.size() && Reaches(points[k - 1].X, points[k - 1].Y, points[k].X, points[k].Y, 4, 4)) continue;
      if (k - from >= 2) to_.Polyline(points.subspan(from, k - from));
      from = k;
    }
  }
  void Marker(double x, double y) override {
    if (Reaches(x, y, x, y, 40, 40)) to_.Marker(x, y);
  }
  void Text(const std::string& text, double x, double y) override {
    const int reach = 30 + 20 * static_cast<int>(std::min<size_t>(text.size(), 1000));
    if (Reaches(x, y, x, y, reach, 60)) to_.Text(text, x, y);
  }
  void Arrow(double x1, double y1, double x2, double y2) override {
    const double dx = (x2 - x1) / (e_.East - e_.West) * w_, dy = (y2 - y1) / (e_.North - e_.South) * h_;
    const int head = 4 + static_cast<int>(std::min(1e6, std::hypot(dx, dy)));
    if (Reaches(x1, y1, x2, y2, head, head)) to_.Arrow(x1, y1, x2, y2);
  }

 private:
  bool Reaches(double x1, double y1, double x2, double y2, int mx, int my) const {
    auto dx = [&](double x) { return (x - e_.West) / (e_.East - e_.West) * w_; };
    auto dy = [&](double y) { return (1.0 - (y - e_.South) / (e_.North - e_.South)) * h_; };
    const double l = std::min(dx(x1), dx(x2)) - mx, r = std::max(dx(x1), dx(x2)) + mx;
    const double t = std::min(dy(y1), dy(y2)) - my, b = std::max(dy(y1), dy(y2)) + my;
    return !(r < region_.left() || l > region_.right() + 1 || b < region_.top() || t > region_.bottom() + 1);
  }
  LineChartExtent e_;
  int32_t w_, h_;
  QRect region_;
};
