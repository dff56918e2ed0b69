// The line chart's sinks over its plot: the plot itself (WPPlotSink), the
// forwarding sinks (TapeSink here, which keeps what the plot got, and
// CullSink in linechart_redraw.cpp, which passes on only some figures) and
// the kept tape's replay. Private to the line chart's units.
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
  bool DevicePixel(double x, double y, int32_t& px, int32_t& py) override {
    if (!PlotWindowIsValid(plot_.Window)) return false;
    PlotWorldToDevice(plot_.Window, plot_.DeviceWidth, plot_.DeviceHeight, x, y);
    px = PlotPixel(x);
    py = PlotPixel(y);
    return true;
  }
  void Arrow(double x1, double y1, double x2, double y2) override { plot_.Arrow(0, x1, y1, x2, y2, -1, -1); }
  void Hide(bool on) override { plot_.SetSuppressed(on); }

 private:
  TWPPlot& plot_;
  std::vector<PlotPoint> points_;
};

// How far from their anchor pixel the markers at points, with the
// attributes in force, texts of at most chars characters of charset
// anchored there and the lines from there can reach, by side; none for an
// invalid window. The texts' reach is labelsReach where that is given (from
// the anchor pixel), else that of the longest one in the widest character.
struct FiguresMargins {
  bool Valid = false;
  int64_t Left = 0, Right = 0, Up = 0, Down = 0;
};
inline FiguresMargins AreaFiguresMargins(TWPPlot& plot, double x, double y, size_t chars, std::string_view charset,
                                         const QRect* labelsReach = nullptr) {
  if (!PlotWindowIsValid(plot.Window) || charset.empty()) return {};
  double cx = x, cy = y;
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, cx, cy);
  const QPoint a(PlotPixel(cx), PlotPixel(cy));
  const QRect marker = plot.MarkerReach(x, y);
  auto widestReach = [&] {
    char widest = charset.front();
    int widestWidth = -1;
    for (char c : charset) {
      const int w = plot.TextReach(std::string(1, c), x, y).width();
      if (w > widestWidth) {
        widest = c;
        widestWidth = w;
      }
    }
    return plot.TextReach(std::string(std::min<size_t>(chars, 1000), widest), x, y);
  };
  const QRect text = labelsReach ? labelsReach->translated(a) : widestReach();
  if (marker.isEmpty() || text.isEmpty()) return {};
  // A pixel more each way for the marker's rounding about its point; the
  // lines with room for the pen.
  const int64_t pen = std::max(1, plot.CanvasPen.width()) + 4;
  FiguresMargins m;
  m.Valid = true;
  m.Left = std::max<int64_t>({a.x() - marker.left() + 1, a.x() - text.left(), pen});
  m.Right = std::max<int64_t>({marker.right() - a.x() + 1, text.right() - a.x(), pen});
  m.Up = std::max<int64_t>({a.y() - marker.top() + 1, a.y() - text.top(), pen});
  m.Down = std::max<int64_t>({marker.bottom() - a.y() + 1, text.bottom() - a.y(), pen});
  return m;
}

// The device rectangle that those figures at points within the area, and
// the lines between them, can touch; empty for margins not known.
inline QRect AreaFiguresReach(const TWPPlot& plot, const FiguresMargins& m, double west, double south, double east,
                              double north) {
  if (!m.Valid || !PlotWindowIsValid(plot.Window)) return {};
  double l = west, t = north, r = east, b = south;
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, l, t);
  PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, r, b);
  auto px = [](double v, int64_t by) {
    return static_cast<int>(std::clamp<int64_t>(PlotPixel(v) + by, -PlotPixelLimit, PlotPixelLimit));
  };
  return QRect(QPoint(px(std::min(l, r), -m.Left), px(std::min(t, b), -m.Up)),
               QPoint(px(std::max(l, r), m.Right), px(std::max(t, b), m.Down)));
}

// The device rectangle round the points, with room for the pen in force;
// empty for an invalid window.
inline QRect PenReach(const TWPPlot& plot, std::initializer_list<PlotPoint> points) {
  if (!PlotWindowIsValid(plot.Window)) return {};
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (PlotPoint p : points) {
    PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, p.x, p.y);
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  const int32_t pad = std::max(1, plot.CanvasPen.width()) + 4;
  return QRect(QPoint(PlotPixel(l) - pad, PlotPixel(t) - pad), QPoint(PlotPixel(r) + pad, PlotPixel(b) + pad));
}

// An open arrow's reach, its head at the default size, with the pen in force.
inline QRect ArrowReach(const TWPPlot& plot, double x1, double y1, double x2, double y2) {
  const ArrowHeadRec h = PlotArrowHead(plot.Window, x1, y1, x2, y2, -1, -1);
  return PenReach(plot, {{x1, y1}, {x2, y2}, h.Wing1, h.Wing2});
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
  bool DevicePixel(double x, double y, int32_t& px, int32_t& py) override { return to_.DevicePixel(x, y, px, py); }
  void Hide(bool on) override { to_.Hide(on); }
  bool AreaUnseen(double west, double south, double east, double north, std::span<const Point> points,
                  size_t chars, std::string_view charset, std::span<const std::string> labels,
                  PlotLabelsInk* ink) override {
    return to_.AreaUnseen(west, south, east, north, points, chars, charset, labels, ink);
  }

 protected:
  PlotSink& to_;
};

// What the layers over the track did to the plot in the last drawing of
// the whole view: each style, each figure with its text and whether it was
// drawn hidden, in order. Drawn again over a changed part (ReplayTape),
// only the figures that reach it paint; the reaches are found at the first
// replay, with the attributes in force as the figures were drawn with, and
// kept.
struct UpperLayerTape {
  enum class Op : uint8_t { LineStyle, TextStyle, TextAlign, MarkerStyle, Line, Polyline, Marker, Text, Arrow };
  struct Step {
    Op Kind = Op::Line;
    bool Hidden = false;
    // Styles: their arguments (a text style's size in X1); a text: its
    // offset and length in Texts; a polyline: its first point and count.
    int32_t A = 0, B = 0, C = 0, D = 0;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QRect Reach;
  };
  std::vector<Step> Steps;
  // The wind grid's steps from here on.
  size_t GridFrom = 0;
  // The steps in runs, each with the reach of its figures and the plot's
  // attributes after it: a run that cannot reach the part is passed over.
  struct Block {
    size_t End = 0;
    QRect Reach;
    bool Unbounded = false;  // a figure's reach not known
    std::shared_ptr<PlotAttributes> After;
  };
  std::vector<Block> Blocks;
  std::string Texts;
  std::vector<PlotSink::Point> Points;
  // Room for a run of a polyline drawn again.
  std::vector<PlotPoint> Run;
  // Drawn with nothing the tape cannot draw again (a scale or a clear).
  bool Whole = true;
  bool Reached = false;
  void Clear() {
    Steps.clear();
    GridFrom = 0;
    Blocks.clear();
    Texts.clear();
    Points.clear();
    Whole = true;
    Reached = false;
  }
};

// Passes everything on to the plot's sink and puts on the tape what reaches
// the plot, hidden where the plot is suppressed as it gets it.
class TapeSink final : public ForwardingSink {
 public:
  TapeSink(PlotSink& to, const TWPPlot& plot, UpperLayerTape& tape) : ForwardingSink(to), plot_(plot), tape_(tape) {}
  void Clear() override {
    tape_.Whole = false;
    to_.Clear();
  }
  void SetScale(double west, double east, double south, double north) override {
    tape_.Whole = false;
    to_.SetScale(west, east, south, north);
  }
  void LineStyle(int32_t style, int32_t width, int32_t colour) override {
    Put(Op::LineStyle, style, width, colour);
    to_.LineStyle(style, width, colour);
  }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    Put(Op::TextStyle, font, style, colour, vAlign).X1 = size;
    to_.TextStyle(font, style, size, colour, vAlign);
  }
  void TextAlign(int32_t hAlign) override {
    Put(Op::TextAlign, hAlign);
    to_.TextAlign(hAlign);
  }
  void MarkerStyle(int32_t type, int32_t colour, double size) override {
    Put(Op::MarkerStyle, type, colour).X1 = size;
    to_.MarkerStyle(type, colour, size);
  }
  void Line(double x1, double y1, double x2, double y2) override {
    Put(Op::Line, 0, 0, 0, 0, x1, y1, x2, y2);
    to_.Line(x1, y1, x2, y2);
  }
  void Polyline(std::span<const Point> points) override {
    Put(Op::Polyline, static_cast<int32_t>(tape_.Points.size()), static_cast<int32_t>(points.size()));
    tape_.Points.insert(tape_.Points.end(), points.begin(), points.end());
    to_.Polyline(points);
  }
  void Marker(double x, double y) override {
    Put(Op::Marker, 0, 0, 0, 0, x, y);
    to_.Marker(x, y);
  }
  void Text(const std::string& text, double x, double y) override {
    Put(Op::Text, static_cast<int32_t>(tape_.Texts.size()), static_cast<int32_t>(text.size()), 0, 0, x, y);
    tape_.Texts += text;
    to_.Text(text, x, y);
  }
  void Arrow(double x1, double y1, double x2, double y2) override {
    Put(Op::Arrow, 0, 0, 0, 0, x1, y1, x2, y2);
    to_.Arrow(x1, y1, x2, y2);
  }

 private:
  using Op = UpperLayerTape::Op;
  UpperLayerTape::Step& Put(Op kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0, double x1 = 0,
                            double y1 = 0, double x2 = 0, double y2 = 0) {
    return tape_.Steps.emplace_back(UpperLayerTape::Step{kind, plot_.Suppressed(), a, b, c, d, x1, y1, x2, y2, {}});
  }
  const TWPPlot& plot_;
  UpperLayerTape& tape_;
};

// The tape drawn again on the plot over the changed part: the styles and
// the effect of every figure on the attributes as in its drawing, the
// pixels of those that reach the part. With underGrid, what the wind grid
// surely sets: the figures before it are drawn only where it leaves some
// of the part unset.
void ReplayTape(UpperLayerTape& tape, TWPPlot& plot, const QRect& changed, const PlotCover* underGrid);
