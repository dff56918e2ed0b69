// The line chart's redraw: its kept pictures (the whole view, and the view
// after the track for new fixes), and the proofs that leave out figures
// lying wholly under later ones (the wind grid's, then the track's own,
// from the last figure back), with the redraw drawn again without leaving
// anything out when a proof may not hold (a kept label table or stamp
// found to differ). Every path paints the pixels of the plain drawing; with
// ZORVANT_PLAIN_DRAWING=1 none is taken.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include "charts/heading.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/EventWait.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "linechart/linechart.h"
#include "linechart/linechart_sinks.h"
#include "link/AISDetails.h"
#include "link/AISForm.h"
#include "link/DeviceLink.h"
#include "link/OutlineProgress.h"
#include "link/OutlineUpload.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "plot/plot.h"
#include "records/RoutePlan.h"
#include "records/routedetails.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "records/waypoint.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/waitcursor.h"

namespace {

// From the last wind grid figure back: which figures lie wholly under later
// ones (bits by node, as PaintGribLayer takes them), all they surely set
// added to cover. The plot's attributes are put back afterwards.
void CoverGrib(TWPPlot& plot, const std::vector<GribNodeFigures>& nodes, PlotCover& cover,
               std::vector<uint8_t>& covered) {
  covered.assign(nodes.size(), 0);
  // The texts' blends pile up to one value only where the nodes crowd
  // within a pixel or so; elsewhere following them costs more than it saves.
  if (nodes.size() >= 2 && plot.DeviceWidth > 0) {
    const double step = std::fabs(nodes[1].X - nodes[0].X) / (plot.Window.xmax - plot.Window.xmin) * plot.DeviceWidth;
    cover.Blends = step < 1.5;
  }
  const auto saved = plot.SaveAttributes();
  // The layer's styles, set as its drawing sets them.
  WPPlotSink styles(plot);
  const GribLayerStyle& style = GribLayerStyles();
  SetStyle(styles, style.Marker);
  int32_t textColour = -1;
  auto text = [&](int32_t colour) {
    if (colour == textColour) return;
    SetStyle(styles, style.Text.InColour(colour));
    textColour = colour;
  };
  // What the plot finds for each text by its number, in the texts' colour
  // and in the strong force's; the forecast's last. Texts not numbered go without.
  int32_t ids = 0;
  for (const GribNodeFigures& f : nodes) ids = std::max({ids, f.ForceTextId + 1, f.DirTextId + 1});
  std::vector<std::array<TWPPlot::TextMemo, 2>> memos(static_cast<size_t>(ids) + 1);
  TWPPlot::TextMemo* forecast = &memos.back()[0];
  auto memo = [&](int32_t id, int32_t colour) {
    return id < 0 ? nullptr : &memos[static_cast<size_t>(id)][colour == style.Text.Colour ? 0 : 1];
  };
  // Texts the walk meets often get their tables at their first proof, so
  // that a first view's proofs hold as a later view's do.
  struct Count {
    const std::string* Text = nullptr;
    int32_t Colour = 0;
    int32_t Uses = 0;
  };
  std::vector<std::array<Count, 2>> counts(memos.size());
  auto count = [&](int32_t id, const std::string* t, int32_t colour) {
    if (id < 0) return;
    Count& c = counts[static_cast<size_t>(id)][colour == style.Text.Colour ? 0 : 1];
    c.Text = t;
    c.Colour = colour;
    ++c.Uses;
  };
  for (const GribNodeFigures& f : nodes) {
    count(f.DirTextId, f.DirText, style.Text.Colour);
    count(f.ForceTextId, f.ForceText, f.ForceColour);
  }
  if (!nodes.empty()) counts.back()[0] = {nodes.front().Forecast, style.Text.Colour, static_cast<int32_t>(nodes.size())};
  for (const auto& pair : counts)
    for (const Count& c : pair)
      if (c.Text) {
        text(c.Colour);
        plot.ExpectText(*c.Text, c.Uses);
      }
  for (size_t i = nodes.size(); i-- > 0;) {
    const GribNodeFigures& f = nodes[i];
    uint8_t bits = 0;
    if (f.HasArrow) {
      SetStyle(styles, f.ArrowPen);
      if (plot.CoverArrow(cover, f.X, f.Lat, f.ToX, f.ToLat)) bits |= kGribArrowCovered;
    }
    text(style.Text.Colour);
    if (plot.CoverText(cover, *f.DirText, f.X, f.DirLat, memo(f.DirTextId, style.Text.Colour))) bits |= kGribDirCovered;
    text(f.ForceColour);
    if (plot.CoverText(cover, *f.ForceText, f.X, f.ForceLat, memo(f.ForceTextId, f.ForceColour)))
      bits |= kGribForceCovered;
    text(style.Text.Colour);
    if (plot.CoverText(cover, *f.Forecast, f.X, f.ForecastLat, forecast)) bits |= kGribForecastCovered;
    SetStyle(styles, style.MarkerPen);
    if (plot.CoverMarker(cover, f.X, f.Lat)) bits |= kGribMarkerCovered;
    covered[i] = bits;
  }
  plot.RestoreAttributes(*saved);
}

// The same for the track from its last fix back, the marker of each fix
// with the brush the layer draws it with: filled until the first label
// takes the fill away.
void CoverTrack(TWPPlot& plot, const std::vector<TrackFigure>& figures, const std::vector<std::string>& labels,
                PlotCover& cover, std::vector<uint8_t>& covered) {
  covered.assign(figures.size(), 0);
  if (figures.empty()) return;
  const auto saved = plot.SaveAttributes();
  // The layer's styles, set as its drawing sets them.
  WPPlotSink styles(plot);
  SetStyle(styles, TrackLayerStyles().Marker);
  SetStyle(styles, TrackLayerStyles().Label);
  const QBrush filled = plot.CanvasBrush;
  plot.SetSuppressed(true);
  plot.Text("", 0, 0);
  plot.SetSuppressed(false);
  const QBrush afterLabel = plot.CanvasBrush;
  size_t firstLabel = figures.size();
  for (size_t k = 0; k < figures.size() && firstLabel == figures.size(); ++k)
    if (figures[k].Label >= 0) firstLabel = k;
  // Only labels met often outside what the grid surely sets get tables,
  // here at their first proof (most of a first view's lie under the grid);
  // the others are left to their drawing.
  std::vector<TWPPlot::TextMemo> memos(labels.size(), TWPPlot::TextMemo{nullptr, -1, false});
  // Each label's and the marker's reach from their anchor pixel, for a quick
  // proof against what the grid sets (the reach moves with the pixel; a
  // pixel more each side for the rounding of the two transforms).
  const PlotWindow& w = plot.Window;
  const double sx = plot.DeviceWidth / (w.xmax - w.xmin), sy = plot.DeviceHeight / (w.ymax - w.ymin);
  auto anchor = [&](double x, double y) { return QPoint(PlotPixel((x - w.xmin) * sx), PlotPixel((w.ymax - y) * sy)); };
  std::vector<QRect> labelReach(labels.size());
  std::vector<bool> measured(labels.size(), false);
  const TrackFigure& any = figures.front();
  const QRect markerReach = plot.MarkerReach(any.X, any.Y).translated(-anchor(any.X, any.Y)).adjusted(-2, -2, 2, 2);
  // The labels under what the grid surely sets are marked covered here;
  // the others counted by label.
  std::vector<int32_t> open(labels.size(), 0);
  for (size_t k = 0; k < figures.size(); ++k) {
    const TrackFigure& f = figures[k];
    if (f.Label < 0) continue;
    const size_t label = static_cast<size_t>(f.Label);
    const QPoint at = anchor(f.LabelX, f.LabelY);
    if (!measured[label]) {
      labelReach[label] = plot.TextReach(labels[label], f.LabelX, f.LabelY).translated(-at).adjusted(-2, -2, 2, 2);
      measured[label] = true;
    }
    if (cover.SurelyCovers(labelReach[label].translated(at))) covered[k] = kTrackLabelCovered;
    else ++open[label];
  }
  for (size_t label = 0; label < labels.size(); ++label)
    if (open[label] > 0) memos[label].MakeTables = plot.ExpectText(labels[label], open[label]);
  for (size_t k = figures.size(); k-- > 0;) {
    const TrackFigure& f = figures[k];
    uint8_t bits = covered[k];
    if (f.Label >= 0 && !bits) {
      const size_t label = static_cast<size_t>(f.Label);
      if (plot.CoverText(cover, labels[label], f.LabelX, f.LabelY, &memos[label])) bits |= kTrackLabelCovered;
    }
    if (k == firstLabel || k + 1 == figures.size()) plot.CanvasBrush = k > firstLabel ? afterLabel : filled;
    if (cover.SurelyCovers(markerReach.translated(anchor(f.X, f.Y))) || plot.CoverMarker(cover, f.X, f.Y))
      bits |= kTrackMarkerCovered;
    covered[k] = bits;
  }
  plot.RestoreAttributes(*saved);
}

int32_t CoveredFigures(const std::vector<uint8_t>& covered) {
  int32_t n = 0;
  for (uint8_t bits : covered) n += std::popcount(static_cast<unsigned>(bits));
  return n;
}

// Passes every figure on, those wholly under the cover hidden: they change
// the plot's attributes as drawn ones do and paint nothing. A hidden marker
// or text whose effect on the attributes the last one of its kind made
// already (no style or arrow between) is not passed on at all.
class CullSink final : public ForwardingSink {
 public:
  CullSink(PlotSink& to, TWPPlot& plot, const LineChartExtent& e, int32_t width, int32_t height, const PlotCover& cover)
      : ForwardingSink(to), plot_(plot), e_(e), w_(width), h_(height), cover_(cover) {}
  int32_t Suppressed() const { return suppressed_; }
  void LineStyle(int32_t style, int32_t width, int32_t colour) override {
    Restyled();
    to_.LineStyle(style, width, colour);
  }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    Restyled();
    to_.TextStyle(font, style, size, colour, vAlign);
  }
  void MarkerStyle(int32_t type, int32_t colour, double size) override {
    Restyled();
    to_.MarkerStyle(type, colour, size);
  }
  void TextAlign(int32_t hAlign) override {
    Restyled();
    to_.TextAlign(hAlign);
  }
  // A line left out by its reach is not passed on: hidden, it would change
  // nothing (as the covered steps of a polyline).
  void Line(double x1, double y1, double x2, double y2) override {
    if (!hidden_ && byReach_ && PlotWindowIsValid(plot_.Window) && cover_.Covers(Around({{x1, y1}, {x2, y2}}))) {
      ++suppressed_;
      return;
    }
    Pass(hidden_ ? QRect() : Around({{x1, y1}, {x2, y2}}), nullptr, [&] { to_.Line(x1, y1, x2, y2); });
  }
  // The runs of segments not left out go on as polylines.
  void Polyline(std::span<const Point> points) override {
    if (hidden_ || !byReach_) {
      Pass(QRect(), nullptr, [&] { to_.Polyline(points); });
      return;
    }
    size_t from = 0;
    for (size_t k = 1; k <= points.size(); ++k) {
      if (k < points.size() && !cover_.Covers(Around({{points[k - 1].X, points[k - 1].Y}, {points[k].X, points[k].Y}})))
        continue;
      if (k < points.size()) ++suppressed_;
      if (k - from >= 2) to_.Polyline(points.subspan(from, k - from));
      from = k;
    }
  }
  void Marker(double x, double y) override {
    const bool proven = Proven();
    Pass(hidden_ || proven ? QRect() : plot_.MarkerReach(x, y), &markerDone_, [&] { to_.Marker(x, y); }, proven);
    markerDone_ = true;
  }
  void Text(const std::string& text, double x, double y) override {
    const bool proven = Proven();
    if (proven && !hidden_) ++provenTexts_;
    Pass(hidden_ || proven ? QRect() : plot_.TextReach(text, x, y), &textDone_, [&] { to_.Text(text, x, y); },
         proven);
    textDone_ = true;
  }
  void Arrow(double x1, double y1, double x2, double y2) override {
    const ArrowHeadRec h = PlotArrowHead(plot_.Window, x1, y1, x2, y2, -1, -1);
    Pass(hidden_ ? QRect() : Around({{x1, y1}, {x2, y2}, h.Wing1, h.Wing2}), nullptr,
         [&] { to_.Arrow(x1, y1, x2, y2); });
    Restyled();
  }
  // Figures proven painted over by the caller.
  void Hide(bool on) override { hidden_ = on; }
  // The whole area's reach in the cover, or else each step's between two
  // points (a lone point's own).
  // The labels' reach from their glyphs' bits where the plot takes them.
  bool AreaUnseen(double west, double south, double east, double north, std::span<const Point> points, size_t chars,
                  std::string_view charset, std::span<const std::string> labels, PlotLabelsInk* ink) override {
    if (unseen_) {
      const size_t k = area_++;
      if (k < unseen_->size()) return (*unseen_)[k];
    }
    if (!byReach_ || hidden_ || points.empty()) return false;
    QRect inked;
    const bool glyphs = ink && !labels.empty() && plot_.LabelsReach(labels, *ink, inked);
    const FiguresMargins m = AreaFiguresMargins(plot_, west, south, chars, charset, glyphs ? &inked : nullptr);
    const QRect reach = AreaFiguresReach(plot_, m, west, south, east, north);
    if (reach.isEmpty()) return false;
    if (cover_.Covers(reach)) return true;
    for (size_t k = points.size() == 1 ? 0 : 1; k < points.size(); ++k) {
      const Point& p = points[k];
      const Point& q = points[k == 0 ? 0 : k - 1];
      const QRect step = AreaFiguresReach(plot_, m, std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X),
                                          std::max(p.Y, q.Y));
      if (step.isEmpty() || !cover_.Covers(step)) return false;
    }
    return true;
  }
  // Whether a figure whose reach lies in the cover is left out: only while
  // every pixel of the cover is set by figures drawn later.
  void ByReach(bool on) { byReach_ = on; }
  // The markers and texts from now on, one flag each in the order they
  // come: those flagged proven painted over are left out; and the lines'
  // areas answered as the proofs' record found them, in order.
  void Prove(const std::vector<uint8_t>* proven, const std::vector<uint8_t>* unseen) {
    proven_ = proven;
    unseen_ = unseen;
    figure_ = area_ = 0;
  }
  int32_t ProvenTexts() const { return provenTexts_; }
  // The markers and texts, and the areas, met since Prove.
  size_t Figures() const { return figure_; }
  size_t Areas() const { return area_; }

 private:
  void Restyled() { markerDone_ = textDone_ = false; }
  // The device rectangle round the points, with room for pens.
  QRect Around(std::initializer_list<PlotPoint> points) const {
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (PlotPoint p : points) {
      const double x = (p.x - e_.West) / (e_.East - e_.West) * w_;
      const double y = (1.0 - (p.y - e_.South) / (e_.North - e_.South)) * h_;
      l = std::min(l, x);
      r = std::max(r, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
    return QRect(QPoint(PlotPixel(l) - 4, PlotPixel(t) - 4), QPoint(PlotPixel(r) + 4, PlotPixel(b) + 4));
  }
  bool Proven() {
    const size_t k = figure_++;
    return proven_ && k < proven_->size() && (*proven_)[k];
  }
  template <typename Fn>
  void Pass(const QRect& reach, const bool* effectMade, Fn draw, bool proven = false) {
    if (hidden_ || proven || (byReach_ && !reach.isEmpty() && cover_.Covers(reach))) {
      ++suppressed_;
      if (effectMade && *effectMade) return;
      plot_.SetSuppressed(true);
      draw();
      plot_.SetSuppressed(false);
      return;
    }
    draw();
  }
  TWPPlot& plot_;
  LineChartExtent e_;
  int32_t w_, h_;
  const PlotCover& cover_;
  int32_t suppressed_ = 0;
  bool markerDone_ = false, textDone_ = false;
  bool hidden_ = false;
  bool byReach_ = true;
  const std::vector<uint8_t>* proven_ = nullptr;
  const std::vector<uint8_t>* unseen_ = nullptr;
  size_t figure_ = 0, area_ = 0;
  int32_t provenTexts_ = 0;
};

// The chart lines' markers and texts in the order the cull sink gets them,
// with whether they come hidden, the lines whose figures the cull sink
// finds unseen told as it tells them; nothing drawn, the styles set on the
// plot and the figures' effect on its attributes made as the drawing makes
// them (the first marker and text after a style; later ones change them no
// further).
class FigureSink final : public ForwardingSink {
 public:
  using Figure = ChartLineFigure;
  FigureSink(PlotSink& styles, TWPPlot& plot, CullSink& cull, std::vector<Figure>& figures, std::string& texts,
             std::vector<uint8_t>& unseen)
      : ForwardingSink(styles), plot_(plot), cull_(cull), figures_(figures), texts_(texts), unseen_(unseen) {
    figures_.clear();
    texts_.clear();
    unseen_.clear();
  }
  bool TakesLines() const override { return false; }
  void LineStyle(int32_t style, int32_t width, int32_t colour) override {
    markerDone_ = textDone_ = false;
    to_.LineStyle(style, width, colour);
  }
  void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
    markerDone_ = textDone_ = false;
    to_.TextStyle(font, style, size, colour, vAlign);
  }
  void MarkerStyle(int32_t type, int32_t colour, double size) override {
    markerDone_ = textDone_ = false;
    to_.MarkerStyle(type, colour, size);
  }
  void TextAlign(int32_t hAlign) override {
    markerDone_ = textDone_ = false;
    to_.TextAlign(hAlign);
  }
  void Line(double, double, double, double) override {}
  void Polyline(std::span<const Point>) override {}
  void Arrow(double, double, double, double) override { markerDone_ = textDone_ = false; }
  void Marker(double x, double y) override {
    figures_.push_back({false, hidden_, x, y, 0, 0});
    if (markerDone_) return;
    markerDone_ = true;
    plot_.SetSuppressed(true);
    plot_.Marker(x, y);
    plot_.SetSuppressed(false);
  }
  void Text(const std::string& text, double x, double y) override {
    figures_.push_back({true, hidden_, x, y, texts_.size(), text.size()});
    texts_ += text;
    if (textDone_) return;
    textDone_ = true;
    plot_.SetSuppressed(true);
    plot_.Text(text, x, y);
    plot_.SetSuppressed(false);
  }
  void Hide(bool on) override { hidden_ = on; }
  bool AreaUnseen(double west, double south, double east, double north, std::span<const Point> points, size_t chars,
                  std::string_view charset, std::span<const std::string> labels, PlotLabelsInk* ink) override {
    const bool unseen = cull_.AreaUnseen(west, south, east, north, points, chars, charset, labels, ink);
    unseen_.push_back(unseen);
    return unseen;
  }

 private:
  TWPPlot& plot_;
  CullSink& cull_;
  std::vector<Figure>& figures_;
  std::string& texts_;
  std::vector<uint8_t>& unseen_;
  bool hidden_ = false;
  bool markerDone_ = false, textDone_ = false;
};

// From the chart lines' last figure back, over what the wind grid surely
// sets: which markers and labels lie wholly under later figures, one flag
// each in drawing order. A label is proven from its glyphs' bits, a marker
// from its sprite with the brush the layer draws it with (filled until the
// first label takes the fill away); the lines are never left out and add
// nothing. The plot's attributes are put back afterwards.
void ProveChartLines(TWPPlot& plot, const LineChartExtent& e, const LineChartLayers& layers, ChartLineCache& cache,
                     CullSink& cull, const PlotCover& grid, std::unique_ptr<PlotCover>& room,
                     std::vector<FigureSink::Figure>& figures, std::string& texts, std::vector<uint8_t>& unseen,
                     std::vector<uint8_t>& proven) {
  const auto saved = plot.SaveAttributes();
  const QBrush filled = plot.CanvasBrush;
  plot.SetSuppressed(true);
  plot.Text("", 0, 0);
  plot.SetSuppressed(false);
  const QBrush afterLabel = plot.CanvasBrush;
  plot.RestoreAttributes(*saved);
  WPPlotSink styles(plot);
  FigureSink record(styles, plot, cull, figures, texts, unseen);
  PaintChartLines(record, e, layers, cache);
  proven.assign(figures.size(), 0);
  if (std::all_of(figures.begin(), figures.end(), [](const FigureSink::Figure& f) { return f.Hidden; })) {
    plot.RestoreAttributes(*saved);
    return;
  }
  // The cover from the grid's on, in buffers kept.
  if (!room) room = std::make_unique<PlotCover>(grid);
  else *room = grid;
  PlotCover& cover = *room;
  size_t firstText = figures.size();
  for (size_t k = 0; k < figures.size() && firstText == figures.size(); ++k)
    if (figures[k].Text) firstText = k;
  cover.Blends = false;
  std::string text;
  for (size_t k = figures.size(); k-- > 0;) {
    const FigureSink::Figure& f = figures[k];
    if (f.Hidden) continue;
    if (f.Text) {
      text.assign(texts, f.From, f.Length);
      proven[k] = plot.CoverLabel(cover, text, f.X, f.Y);
      continue;
    }
    plot.CanvasBrush = k > firstText ? afterLabel : filled;
    proven[k] = plot.CoverMarker(cover, f.X, f.Y);
  }
  plot.RestoreAttributes(*saved);
}

}  // namespace

void ReplayTape(UpperLayerTape& tape, TWPPlot& plot, const QRect& changed, const PlotCover* underGrid) {
  using Op = UpperLayerTape::Op;
  const bool find = !tape.Reached;
  // An empty reach (no valid window) is not known: drawn. A figure drawn
  // before the wind grid whose part in the changed one the grid surely
  // sets shows nothing there.
  size_t at = 0;
  auto meets = [&](const QRect& reach) {
    if (reach.isEmpty()) return true;
    if (!reach.intersects(changed)) return false;
    return !underGrid || at >= tape.GridFrom || !underGrid->Covers(reach & changed);
  };
  auto hidden = [&](auto draw) {
    plot.SetSuppressed(true);
    draw();
    plot.SetSuppressed(false);
  };
  // A marker or text not drawn whose effect on the attributes the last of
  // its kind made already (no style or arrow between) is left out.
  bool markerDone = false, textDone = false;
  std::string text;
  auto replay = [&](UpperLayerTape::Step& s) {
    switch (s.Kind) {
      case Op::LineStyle:
        plot.SetLineStyle(s.A, s.B, s.C);
        markerDone = textDone = false;
        break;
      case Op::TextStyle:
        plot.SetTextStyle(s.A, s.B, 0, s.X1, s.C, s.D);
        markerDone = textDone = false;
        break;
      case Op::TextAlign:
        plot.TextHAlign = s.A;
        markerDone = textDone = false;
        break;
      case Op::MarkerStyle:
        plot.SetMarkerStyle(s.A, s.B, s.X1);
        markerDone = textDone = false;
        break;
      case Op::Line:
        // A hidden line changes nothing.
        if (s.Hidden) break;
        if (find) s.Reach = PenReach(plot, {{s.X1, s.Y1}, {s.X2, s.Y2}});
        if (meets(s.Reach)) plot.Line(s.X1, s.Y1, s.X2, s.Y2);
        break;
      case Op::Polyline: {
        if (s.Hidden) break;
        const std::span<const PlotSink::Point> points(tape.Points.data() + s.A, static_cast<size_t>(s.B));
        auto segment = [&](size_t k) {
          return PenReach(plot, {{points[k - 1].X, points[k - 1].Y}, {points[k].X, points[k].Y}});
        };
        if (find) {
          s.Reach = QRect();
          for (size_t k = 1; k < points.size(); ++k) {
            const QRect r = segment(k);
            if (r.isEmpty()) {
              s.Reach = QRect();
              break;
            }
            s.Reach |= r;
          }
        }
        if (!meets(s.Reach)) break;
        // The runs of segments that reach the part, as polylines.
        size_t from = 0;
        for (size_t k = 1; k <= points.size(); ++k) {
          if (k < points.size() && meets(segment(k))) continue;
          if (k - from >= 2) {
            std::vector<PlotPoint>& run = tape.Run;
            run.clear();
            for (size_t j = from; j < k; ++j) run.push_back({points[j].X, points[j].Y});
            plot.Polyline(run);
          }
          from = k;
        }
        break;
      }
      case Op::Marker:
        if (find && !s.Hidden) s.Reach = plot.MarkerReach(s.X1, s.Y1);
        if (!s.Hidden && meets(s.Reach)) plot.Marker(s.X1, s.Y1);
        else if (!markerDone) hidden([&] { plot.Marker(s.X1, s.Y1); });
        markerDone = true;
        break;
      case Op::Text: {
        const bool draw = !s.Hidden && (find || meets(s.Reach));
        if (draw || !textDone) text.assign(tape.Texts, static_cast<size_t>(s.A), static_cast<size_t>(s.B));
        if (find && !s.Hidden) s.Reach = plot.TextReach(text, s.X1, s.Y1);
        if (!s.Hidden && meets(s.Reach)) plot.Text(text, s.X1, s.Y1);
        else if (!textDone) hidden([&] { plot.Text(text, s.X1, s.Y1); });
        textDone = true;
        break;
      }
      case Op::Arrow:
        if (find && !s.Hidden) s.Reach = ArrowReach(plot, s.X1, s.Y1, s.X2, s.Y2);
        if (!s.Hidden && meets(s.Reach)) plot.Arrow(0, s.X1, s.Y1, s.X2, s.Y2, -1, -1);
        else hidden([&] { plot.Arrow(0, s.X1, s.Y1, s.X2, s.Y2, -1, -1); });
        markerDone = textDone = false;
        break;
    }
  };
  if (find) {
    // The runs, with the attributes after each as its replay leaves them.
    constexpr size_t kBlockSteps = 128;
    tape.Blocks.clear();
    UpperLayerTape::Block block;
    for (size_t i = 0; i < tape.Steps.size(); ++i) {
      UpperLayerTape::Step& s = tape.Steps[i];
      at = i;
      replay(s);
      const bool style = s.Kind == Op::LineStyle || s.Kind == Op::TextStyle || s.Kind == Op::TextAlign ||
                         s.Kind == Op::MarkerStyle;
      if (!style && !s.Hidden) {
        if (s.Reach.isEmpty()) block.Unbounded = true;
        else block.Reach |= s.Reach;
      }
      if ((i + 1) % kBlockSteps == 0 || i + 1 == tape.Steps.size()) {
        block.End = i + 1;
        block.After = plot.SaveAttributes();
        tape.Blocks.push_back(std::move(block));
        block = {};
      }
    }
    tape.Reached = true;
    return;
  }
  // The attributes after the runs passed over, put in force before the
  // next run replayed.
  const PlotAttributes* skipped = nullptr;
  size_t from = 0;
  for (const UpperLayerTape::Block& b : tape.Blocks) {
    // The block by its last step: wholly before the grid or not.
    at = b.End - 1;
    if (!b.Unbounded && !meets(b.Reach)) {
      skipped = b.After.get();
    } else {
      if (skipped) {
        plot.RestoreAttributes(*skipped);
        skipped = nullptr;
        markerDone = textDone = false;
      }
      for (at = from; at < b.End; ++at) replay(tape.Steps[at]);
    }
    from = b.End;
  }
  if (skipped) plot.RestoreAttributes(*skipped);
}

namespace {

// What a layer is drawn from, hashed a word at a time.
struct Hasher {
  uint64_t h = 0xCBF29CE484222325ull;
  void Word(uint64_t w) { h = LayerHashStep(h, w); }
  template <typename T>
  void Value(const T& v) {
    static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
    uint64_t w = 0;
    std::memcpy(&w, &v, sizeof v);
    Word(w);
  }
  // The length first, so that the zeros filling the last word are not text.
  void Text(const std::string& t) {
    Word(t.size());
    const char* d = t.data();
    size_t n = t.size();
    for (; n >= 8; d += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, d, 8);
      Word(w);
    }
    if (n > 0) {
      uint64_t w = 0;
      std::memcpy(&w, d, n);
      Word(w);
    }
  }
  // A store by its generation (0 for none): any load, replacement or
  // change gives another.
  template <class T>
  void Store(const std::unique_ptr<T>& store) {
    Word(GenerationOf(store.get()));
  }
};

void CopyPixels(const QImage& from, QImage& to) {
  if (to.size() != from.size() || to.format() != from.format()) to = QImage(from.size(), from.format());
  if (to.isNull()) return;
  const qsizetype bytes = std::min(from.bytesPerLine(), to.bytesPerLine());
  for (int y = 0; y < from.height(); ++y) std::memcpy(to.scanLine(y), from.constScanLine(y), bytes);
}

}  // namespace

uint64_t TChartForm::LowerLayersHash() const {
  Hasher h;
  h.Value(Extent.South);
  h.Value(Extent.West);
  h.Value(Extent.North);
  h.Value(Extent.East);
  h.Value(ZoomIndex);
  h.Value(ChartPaintBox->width());
  h.Value(ChartPaintBox->height());
  h.Value(HideWaypoints);
  h.Value(HideNames);
  h.Value(HideAis);
  h.Value(ShowTrack);
  h.Value(ActiveRoute() ? ActiveRouteId : uint64_t{0});
  h.Store(CurrentWaypoints);
  h.Store(AisTargets);
  h.Store(CurrentRoutes);
  h.Store(RigPoints);
  h.Store(WindFarmPoints);
  h.Store(WindFarmLines);
  h.Value(LayerStylesGeneration());
  // The grid's labels keep clear of the wind's texts.
  h.Value(ShowGrib);
  h.Value(GribAvailable);
  h.Text(SelectedGrib);
  h.Store(CurrentGrib);
  return h.h;
}

uint64_t TChartForm::UpperLayersHash(GribRecordKey* grib) const {
  Hasher h;
  h.Value(ShowChartPoints);
  h.Value(ShowGrib);
  h.Value(GribAvailable);
  h.Text(SelectedGrib);
  h.Store(ChartPoints);
  h.Store(ChartLines);
  h.Store(CurrentGrib);
  h.Value(LayerStylesGeneration());
  if (CurrentGrib && ShowGrib && !SelectedGrib.empty())
    if (const TGRIBRec* rec = CurrentGrib->FindByForecast(SelectedGrib)) {
      // Within one generation of the store its records and values stay.
      h.Value(static_cast<const void*>(rec));
      if (grib) *grib = {rec, LayerHashStep(CurrentGrib->Generation(), reinterpret_cast<uintptr_t>(rec))};
    }
  return h.h;
}

void TChartForm::PaintUpperLayers(const std::vector<GribNodeFigures>& gribNodes,
                                  const std::vector<uint8_t>* gribCovered, const PlotCover* underGrid) {
  WPPlotSink drawn(*Plot);
  if (!kept_.Tape) kept_.Tape = std::make_unique<UpperLayerTape>();
  kept_.Tape->Clear();
  TapeSink plot(drawn, *Plot, *kept_.Tape);
  const QImage& canvas = ChartPaintBox->Canvas();
  std::optional<CullSink> cull;
  if (underGrid) cull.emplace(plot, *Plot, Extent, canvas.width(), canvas.height(), *underGrid);
  PlotSink& under = cull ? static_cast<PlotSink&>(*cull) : plot;
  const LineChartLayers layers = Layers();
  std::vector<uint8_t> proven;
  const bool proofs = cull && layers.ShowChartPoints;
  if (proofs) {
    // The chart lines' own figures under their later ones and the grid;
    // the labels drawn are compared with the bits their proofs took.
    ProveChartLines(*Plot, Extent, layers, lineCache_, *cull, *underGrid, lineCover_, lineFigures_, lineTexts_,
                    lineUnseen_, proven);
    cull->Prove(&proven, &lineUnseen_);
    Plot->CheckLabels(true);
  }
  PaintChartLines(under, Extent, layers, lineCache_);
  Plot->CheckLabels(false);
  LeftOutChartLabels = cull ? cull->ProvenTexts() : 0;
  LeftOutChartLines = proofs ? static_cast<int32_t>(std::count(lineUnseen_.begin(), lineUnseen_.end(), 1)) : 0;
  // The drawing met other figures than its proofs: they may not hold.
  lineProofsMissed_ = cull && proofs && (cull->Figures() != proven.size() || cull->Areas() != lineUnseen_.size());
  if (cull) LeftOutFigures += cull->Suppressed();
  kept_.Tape->GridFrom = kept_.Tape->Steps.size();
  PaintGribLayer(plot, gribNodes, gribCovered);
}

void TChartForm::Redraw() {
  if (!Plot) return;
  if (!ChartReady) {
    {
      PlotBatch batch(*Plot);
      SetExtent();
    }
    ChartPaintBox->update();
    return;
  }
  NormalizeChartCentre(ChartCentreLat, ChartCentreLon);
  Extent = ChartExtentOf(ChartCentreLat, ChartCentreLon, ZoomIndex);
  QImage& canvas = ChartPaintBox->Canvas();
  GribRecordKey gribKey;
  const uint64_t lower = LowerLayersHash(), upper = UpperLayersHash(&gribKey);
  TTrackPointClass* track = CurrentTrack.get();
  const int32_t count = track ? track->Count : 0;
  // Whether the kept pictures hold this view, and the fixes added since.
  // A picture after the track that left out figures under the wind grid
  // holds only with that grid over it.
  // Drawn plain for diagnosis: no kept picture used, nothing left out.
  const bool plain = PlotPlainDrawing();
  bool same = !plain && kept_.Valid && kept_.Lower == lower && kept_.AfterTrack.size() == canvas.size() &&
              kept_.Track == (track ? track->EditGeneration() : 0) && count >= kept_.TrackCount &&
              (!kept_.Culled || kept_.Upper == upper);
  bool grown = false;
  if (same && track && count > kept_.TrackCount) {
    const TTrackPointRec* p = track->Last;
    for (int32_t k = kept_.TrackCount; k < count && p; ++k) p = p->Earlier;
    // From an empty track every fix is new.
    same = p == kept_.TrackLast && (p || kept_.TrackCount == 0);
    grown = same;
  }
  if (same && !grown && kept_.Upper == upper && kept_.Whole.size() == canvas.size()) {
    CopyPixels(kept_.Whole, canvas);
    ChartPaintBox->update();
    return;
  }
  if (same && grown && kept_.Upper == upper && kept_.Whole.size() == canvas.size()) {
    // The new fixes change the picture after the track in a small part: the
    // kept whole picture with that part drawn again, the figures over it
    // that reach it drawn over the new fixes. The fixes go on from the
    // attributes the track left, as in a drawing of the whole view.
    CopyPixels(kept_.AfterTrack, canvas);
    Plot->RestoreAttributes(*kept_.AfterTrackState);
    if (ShowTrack) {
      trackCache_.Update();
      PlotBatch batch(*Plot);
      WPPlotSink sink(*Plot);
      if (PaintTrackLayer(sink, Extent, trackCache_, static_cast<size_t>(kept_.TrackCount), nullptr,
                          kept_.TrackStyled) > 0)
        kept_.TrackStyled = true;
    }
    std::shared_ptr<TWPPlot::Attributes> after = Plot->SaveAttributes();
    // The chart points' labels take the text style the track leaves: when
    // the new fixes left other attributes, the layers over the track are
    // all drawn again.
    const bool restyled = !TWPPlot::SameAttributes(*after, *kept_.AfterTrackState);
    QRect changed;
    for (int y = 0; y < canvas.height(); ++y) {
      const QRgb* a = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
      const QRgb* b = reinterpret_cast<const QRgb*>(kept_.AfterTrack.constScanLine(y));
      for (int x = 0; x < canvas.width(); ++x)
        if (a[x] != b[x]) changed |= QRect(x, y, 1, 1);
    }
    CopyPixels(canvas, kept_.AfterTrack);
    kept_.AfterTrackState = after;
    kept_.TrackLast = track->Last;
    kept_.TrackCount = count;
    if (restyled || !kept_.Tape || !kept_.Tape->Whole) {
      {
        PlotBatch batch(*Plot);
        GribNodesInView(Extent, Layers(), gribNodes_, &gribKey);
        PaintUpperLayers(gribNodes_);
        gribNodes_.clear();
      }
      CopyPixels(canvas, kept_.Whole);
      ChartPaintBox->update();
      return;
    }
    if (!changed.isEmpty()) {
      const int64_t failures = Plot->StampFailures();
      {
        // The kept picture's proofs hold for this view and these layers.
        PlotBatch batch(*Plot);
        ReplayTape(*kept_.Tape, *Plot, changed, gridCover_.get());
      }
      if (Plot->StampFailures() != failures) {
        // A table or stamp the proofs relied on differed from a drawn
        // figure: the whole view drawn again.
        kept_.Valid = false;
        Redraw();
        return;
      }
      // Only the changed part is right: the rest is the kept picture.
      for (int y = changed.top(); y <= changed.bottom(); ++y)
        std::memcpy(kept_.Whole.scanLine(y) + changed.left() * 4, canvas.constScanLine(y) + changed.left() * 4,
                    static_cast<size_t>(changed.width()) * 4);
    }
    CopyPixels(kept_.Whole, canvas);
    ChartPaintBox->update();
    return;
  }
  // Bits by wind grid node of the figures proven painted over.
  std::vector<uint8_t>& gribCovered = gribCovered_;
  gribCovered.clear();
  const LineChartLayers layers = Layers();
  GribNodesInView(Extent, layers, gribNodes_, &gribKey);
  const int64_t failures = Plot->StampFailures();
  // The grid's proofs hold for the grid's figures in the view they were
  // found for, while no kept table or stamp has failed since.
  auto gridProofFor = [&] {
    GridProof p;
    p.Valid = true;
    p.Lower = lower;
    p.Grib = gribKey.Hash;
    p.Rec = gribKey.Rec;
    p.Failures = failures;
    return p;
  };
  const GridProof wanted = gridProofFor();
  const bool gridProven = gridProof_.Valid && gridCover_ && gridProof_.Lower == wanted.Lower &&
                          gridProof_.Grib == wanted.Grib && gridProof_.Rec == wanted.Rec &&
                          gridProof_.Failures == wanted.Failures && gridProof_.Covered.size() == gribNodes_.size();
  if (same) {
    // The layers over the track changed: their proofs made anew, but for
    // the grid's when they hold.
    if (!noCulling_ && !plain && gridProven) {
      gribCovered = gridProof_.Covered;
      ++KeptGridProofs;
      LeftOutGribFigures = CoveredFigures(gribCovered);
      LeftOutFigures = LeftOutGribFigures;
    } else if (!noCulling_ && !plain) {
      PlotBatch batch(*Plot);
      if (!cover_) cover_ = std::make_unique<PlotCover>(canvas.width(), canvas.height());
      cover_->Reset(canvas.width(), canvas.height());
      CoverGrib(*Plot, gribNodes_, *cover_, gribCovered);
      cover_->Seal();
      if (!gridCover_) gridCover_ = std::make_unique<PlotCover>(*cover_);
      else *gridCover_ = *cover_;
      gridProof_ = wanted;
      gridProof_.Covered = gribCovered;
      LeftOutGribFigures = CoveredFigures(gribCovered);
      LeftOutFigures = LeftOutGribFigures;
    } else {
      gridCover_.reset();
      gridProof_.Valid = false;
    }
    CopyPixels(kept_.AfterTrack, canvas);
    Plot->RestoreAttributes(*kept_.AfterTrackState);
    if (grown && ShowTrack) {
      trackCache_.Update();
      PlotBatch batch(*Plot);
      WPPlotSink sink(*Plot);
      if (PaintTrackLayer(sink, Extent, trackCache_, static_cast<size_t>(kept_.TrackCount), nullptr,
                          kept_.TrackStyled) > 0)
        kept_.TrackStyled = true;
    }
  } else {
    ++WholeRedraws;
    PlotBatch batch(*Plot);
    WPPlotSink plot(*Plot);
    // As SetExtent draws it, with the wind's nodes found above.
    DrawGraticule(plot, Extent, ZoomIndex, &gribNodes_);
    if (WaitCursor) WaitCursor->BusyHourGlass();
    // Wind grid figures under later ones are left out, and so are the
    // figures of the layers under the chart lines that lie under the grid.
    if (!cover_) cover_ = std::make_unique<PlotCover>(canvas.width(), canvas.height());
    PlotCover& cover = *cover_;
    cover.Reset(canvas.width(), canvas.height());
    std::vector<uint8_t>& trackCovered = trackCovered_;
    trackCovered.clear();
    std::vector<TrackFigure>& figures = trackFigures_;
    figures.clear();
    if (layers.ShowTrack) TrackFiguresInView(Extent, trackCache_, 0, figures);
    const bool culling = !noCulling_ && !plain;
    if (!culling) {
      gridCover_.reset();
      gridProof_.Valid = false;
    }
    if (culling && gridProven) {
      cover = *gridCover_;
      gribCovered = gridProof_.Covered;
      ++KeptGridProofs;
    } else if (culling) {
      CoverGrib(*Plot, gribNodes_, cover, gribCovered);
      // What the grid surely sets, for the chart lines under it.
      cover.Seal();
      if (!gridCover_) gridCover_ = std::make_unique<PlotCover>(cover);
      else *gridCover_ = cover;
      gridProof_ = wanted;
      gridProof_.Covered = gribCovered;
    }
    if (culling) {
      // The track's own figures under its later ones, proven apart from the
      // grid's blends: new fixes come between the two.
      cover.ResetLevels();
      cover.Blends = true;
      if (layers.ShowTrack && !figures.empty()) {
        // What the grid sets, summed for quick proofs of the track's figures
        // (where it sets every pixel a figure can reach, the figure is left
        // out by that alone).
        cover.Seal();
        CoverTrack(*Plot, figures, trackCache_.Labels(), cover, trackCovered);
      }
    }
    cover.Seal();
    CullSink cull(plot, *Plot, Extent, canvas.width(), canvas.height(), cover);
    PlotSink& sink = culling ? static_cast<PlotSink&>(cull) : plot;
    PaintWaypointLayer(sink, Extent, layers);
    if (!layers.HideAis) PaintAisLayer(sink, Extent);
    PaintActiveRoute(sink, Extent, layers.ActiveRouteId);
    PaintRigPoints(sink, Extent);
    PaintWindFarms(sink, Extent);
    // The track's proofs added what its own figures set, earlier ones too:
    // its figures are then left out by those proofs alone.
    cull.ByReach(trackCovered.empty());
    if (layers.ShowTrack) PaintTrackLayer(sink, figures, trackCache_.Labels(), &trackCovered);
    kept_.TrackStyled = layers.ShowTrack && !figures.empty();
    LeftOutFigures = cull.Suppressed();
    kept_.Culled = LeftOutFigures > 0;
    LeftOutGribFigures = CoveredFigures(gribCovered);
    LeftOutFigures += LeftOutGribFigures;
    if (WaitCursor) WaitCursor->Restore();
  }
  CopyPixels(canvas, kept_.AfterTrack);
  kept_.AfterTrackState = Plot->SaveAttributes();
  kept_.Valid = !plain;
  kept_.Lower = lower;
  kept_.Track = track ? track->EditGeneration() : 0;
  kept_.TrackLast = track ? track->Last : nullptr;
  kept_.TrackCount = count;
  {
    PlotBatch batch(*Plot);
    PaintUpperLayers(gribNodes_, &gribCovered, gridCover_.get());
  }
  // The nodes point into the wind layer's store: not kept past the redraw.
  gribNodes_.clear();
  if ((Plot->StampFailures() != failures || lineProofsMissed_) && !noCulling_) {
    // A table or stamp the proofs relied on differed from a drawn figure.
    kept_.Valid = false;
    noCulling_ = true;
    Redraw();
    noCulling_ = false;
    return;
  }
  CopyPixels(canvas, kept_.Whole);
  kept_.Upper = upper;
  ChartPaintBox->update();
}
