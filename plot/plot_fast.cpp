// The TWPPlot calls of the batch's faster paths: markers and arrows from
// their stamps (plot_stamps.h), labels from their tables (plot_labels.h),
// the figures held back (plot_batch.h), and the Cover calls, which add what
// the figures' stamps and tables set (plot_cover.h). Each equals the plain
// drawing of plot.cpp pixel for pixel.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "core/Unitlib.h"
#include "plot/plot.h"
#include "plot/plot_batch.h"
#include "plot/plot_cover.h"
#include "plot/plot_labels.h"
#include "plot/plot_stamps.h"
#include "ui/QtText.h"

using namespace plotrooms;

namespace {

// The label stores by the resolution of the canvas their tables were made
// on, and the arrow stamps, kept for every plot; each made when first asked
// for.
struct Kept {
  std::map<std::pair<int, int>, std::shared_ptr<TextStamps>> Texts;
  std::shared_ptr<ArrowStamps> Arrows;
  std::shared_ptr<TextStamps> TextsFor(const QImage& canvas) {
    std::shared_ptr<TextStamps>& kept = Texts[{canvas.dotsPerMeterX(), canvas.dotsPerMeterY()}];
    if (!kept) kept = std::make_shared<TextStamps>();
    return kept;
  }
  std::shared_ptr<ArrowStamps> ArrowsFor() {
    if (!Arrows) Arrows = std::make_shared<ArrowStamps>();
    return Arrows;
  }
};

Kept& KeptFigures() {
  static Kept kept;
  // Fonts and laid-out texts go before the application does.
  static const bool registered = [] {
    qAddPostRoutine([] { TWPPlot::ForgetKeptFigures(); });
    return true;
  }();
  (void)registered;
  return kept;
}

// The pen labels are drawn with, made anew only when its colour changes.
void TakeTextColour(QPen& pen, const QColor& colour) {
  if (pen.color() != colour || pen.widthF() != 1) pen = QPen(colour);
}

// The baseline origin of a kept label anchored at (ax, ay), as its metrics
// place it.
QPoint BaselineOf(const TextStamps::Stamp& s, int32_t ax, int32_t ay, int32_t hAlign, int32_t vAlign) {
  int32_t left = 0, top = 0;
  PlotTextOrigin(ax, ay, s.Advance, s.Height, hAlign, vAlign, left, top);
  return QPoint(left, top + s.Ascent);
}

// The kept label of a text as Text shows it (its quotes stripped), made
// when it is new.
TextStamps::Stamp& KeptLabel(TextStamps& st, const QImage& canvas, const std::string& text, const QFont& font,
                             const QColor& colour) {
  std::string shown = text;
  StripLeadingQuotes(shown);
  StripTrailingQuotes(shown);
  if (TextStamps::Stamp* s = st.Find(shown, font, colour.rgba())) return *s;
  return st.Of(canvas, shown, font, colour.rgba(), ToQ(shown));
}

}  // namespace

void TWPPlot::ForgetKeptFigures() {
  Kept& kept = KeptFigures();
  kept.Texts.clear();
  kept.Arrows.reset();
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
  const QRect reach = MarkerReach(x, y);
  if (cover.SurelyCovers(reach)) return true;
  // Marker holds it back and draws it from its sprite, as here.
  if (Overwrites(CanvasPen, CanvasBrush)) {
    QPoint corner;
    if (MarkerSprite* sprite = batchState_->SpriteFor(DeviceMarkerAt(x, y), CanvasPen, CanvasBrush, corner))
      return sprite->BitsOf().CoverAt(cover, corner + sprite->Offset);
  }
  return CoverRect(cover, reach);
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

int64_t TWPPlot::LabelsLearnedAlone() const { return stamps_ ? stamps_->LearnedAlone : 0; }

bool TWPPlot::StampedText(const std::string& shown, int32_t ax, int32_t ay) {
  return StampedText(shown, ax, ay, {CanvasFont, FontColour, TextHAlign, TextVAlign});
}

bool TWPPlot::StampedText(const std::string& shown, int32_t ax, int32_t ay, const LabelLook& look) {
  if (!stamps_ || !box_ || !batch_ || !batch_->isActive() || Printer()) return false;
  TextStamps::Stamp* s = stamps_->Find(shown, look.Font, look.Colour.rgba());
  if (!s || !s->TablesChecked()) return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return false;
  s->LastUse = ++stamps_->Tick;
  FlushFold();
  lineRun_.Open = false;
  s->ApplyTables(canvas, BaselineOf(*s, ax, ay, look.HAlign, look.VAlign), 1);
  return true;
}

bool TWPPlot::StampText(QPainter& p, const std::string& shown, const QString& q, int32_t ax, int32_t ay,
                        const LabelLook& look, QPoint* origin, const LaidOut** laidOut) {
  if (!box_ || !batch_ || &p != batch_.get() || !stamps_) return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return false;
  TextStamps& st = *stamps_;
  TextStamps::Stamp& s = st.Of(canvas, shown, look.Font, look.Colour.rgba(), q);
  if (!s.Plain) return false;
  st.Use(s, 1);
  const QPoint at = BaselineOf(s, ax, ay, look.HAlign, look.VAlign);
  if (origin) *origin = at;
  if (laidOut) *laidOut = s.Laid.get();
  TakeTextColour(textPen_, look.Colour);
  if (st.MakeTables(s, canvas, look.Font, textPen_)) ++tablesMade_;
  if (!s.HasTables()) return false;
  if (s.TablesChecked()) {
    s.ApplyTables(canvas, at, 1);
    return true;
  }
  // Drawn, and compared with what the tables give.
  p.setPen(textPen_);
  const LaidOut* laid = s.Laid.get();
  return s.CheckedPass(
      canvas, p, at, [laid](QPainter& painter, QPoint o) { laid->Draw(painter, o); }, stampFailures_);
}

void TWPPlot::DrawLabel(QPainter& p, const std::string& shown, const QString& q, int32_t ax, int32_t ay,
                        const LabelLook& look) {
  // The origin as the label's kept metrics give it, when it has them.
  QPoint at(PlotPixelLimit, PlotPixelLimit);
  const LaidOut* laid = nullptr;
  if (StampText(p, shown, q, ax, ay, look, &at, &laid)) return;
  if (at.x() == PlotPixelLimit) {
    const QFontMetrics fm = p.fontMetrics();
    int32_t left = 0, top = 0;
    PlotTextOrigin(ax, ay, fm.horizontalAdvance(q), fm.height(), look.HAlign, look.VAlign, left, top);
    at = QPoint(left, top + fm.ascent());
  }
  // Made here: drawing what was held back may have used the pen.
  TakeTextColour(textPen_, look.Colour);
  p.setPen(textPen_);
  if (laid) laid->Draw(p, at);
  else p.drawText(at, q);
}

void TWPPlot::DrawFoldedText(QPainter& p, int32_t times) {
  if (times <= 0) return;
  BatchState& b = *batchState_;
  b.SetFont(p, b.TextFont);
  TakeTextColour(textPen_, b.TextColour);
  b.SetPen(p, textPen_);
  b.Known = true;
  p.setBackgroundMode(Qt::TransparentMode);
  const LabelLook look{b.TextFont, b.TextColour, b.HAlign, b.VAlign};
  QImage& image = box_->Canvas();
  if (times == 1 || !stamps_ || image.format() != QImage::Format_RGB32) {
    // From its tables, or as Text draws it.
    for (int32_t k = 0; k < times; ++k) {
      if (StampedText(b.Shown, b.AnchorX, b.AnchorY, look)) continue;
      DrawLabel(p, b.Shown, ToQ(b.Shown), b.AnchorX, b.AnchorY, look);
    }
    return;
  }
  // The kept label, with its uses counted as the passes it stands for.
  const QString q = ToQ(b.Shown);
  TextStamps& st = *stamps_;
  TextStamps::Stamp& s = st.Of(image, b.Shown, b.TextFont, b.TextColour.rgba(), q);
  if (s.Plain) st.Use(s, times);
  const QPoint at = BaselineOf(s, b.AnchorX, b.AnchorY, b.HAlign, b.VAlign);
  const LaidOut* laid = s.Laid.get();
  const TextStamps::Draw draw = [laid, &q](QPainter& painter, QPoint origin) {
    if (laid) laid->Draw(painter, origin);
    else painter.drawText(origin, q);
  };
  const QRect reach = TextStamps::ReachOf(s, image);
  const int32_t passes = times;
  if (s.Plain && st.MakeTables(s, image, b.TextFont, textPen_)) ++tablesMade_;
  p.setPen(textPen_);
  if (s.Plain && s.HasTables()) {
    if (s.TablesChecked()) {
      s.ApplyTables(image, at, times);
      return;
    }
    // The first pass drawn and compared with what the tables give.
    if (s.CheckedPass(image, p, at, draw, stampFailures_)) --times;
  }
  // After a checked pass every pass is compared; else from the second on.
  DrawPasses(image, p, reach, at, times, times < passes, draw, b.Snapshot);
}

bool TWPPlot::CoverText(PlotCover& cover, const std::string& text, double x, double y, TextMemo* memo) {
  if (!PlotWindowIsValid(Window) || !CanFold() || !stamps_) return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return CoverRect(cover, TextReach(text, x, y));
  double dx = x, dy = y;
  PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, dx, dy);
  TextStamps& st = *stamps_;
  TextStamps::Stamp* s = nullptr;
  if (memo && memo->Generation == st.Generation && memo->Stamp) {
    s = static_cast<TextStamps::Stamp*>(const_cast<void*>(memo->Stamp));
  } else {
    s = &KeptLabel(st, canvas, text, CanvasFont, FontColour);
    if (memo) {
      memo->Stamp = s;
      memo->Generation = st.Generation;
    }
  }
  if (!s->Plain) return CoverRect(cover, TextReach(text, x, y));
  st.Use(*s, !memo || memo->MakeTables ? 1 : 0);
  if (!s->Blend && (!memo || memo->MakeTables)) {
    TakeTextColour(textPen_, FontColour);
    if (st.MakeTables(*s, canvas, CanvasFont, textPen_)) ++tablesMade_;
  }
  const QPoint at = BaselineOf(*s, PixelOf(dx), PixelOf(dy), TextHAlign, TextVAlign);
  if (cover.SurelyCovers(TextStamps::ReachOf(*s, canvas).translated(at))) return true;
  if (s->HasTables()) return s->CoverAt(cover, at);
  return CoverRect(cover, s->Reach.translated(at).united(TextReach(text, x, y)));
}

bool TWPPlot::ExpectText(const std::string& text, int32_t uses) {
  if (uses < TextStamps::kUsesBeforeTables || !CanFold() || !stamps_) return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return false;
  TextStamps& st = *stamps_;
  KeptLabel(st, canvas, text, CanvasFont, FontColour).Expected = st.Batch;
  return true;
}

bool PlotPlainDrawing() {
  const char* plain = std::getenv("ZORVANT_PLAIN_DRAWING");
  return plain && std::strcmp(plain, "1") == 0;
}

bool TWPPlot::CanFold() const { return !Printer() && batch_ && batch_->isActive() && batchState_ && box_; }

void TWPPlot::FlushFold() {
  if (!batchState_ || !batchState_->Pending) return;
  lineRun_.Open = false;
  BatchState& b = *batchState_;
  b.Pending = false;
  if (!batch_ || !batch_->isActive()) return;
  QPainter& p = *batch_;
  b.Flush(p, [&](int32_t times) { DrawFoldedText(p, times); });
}

void TWPPlot::LineRun::Start() {
  Count = 0;
  if (++Run == 0) {
    // The marks wrapped: every slot emptied once.
    for (Slot& s : Slots) s.Run = 0;
    Run = 1;
  }
}

bool TWPPlot::LineRun::Add(uint64_t line) {
  constexpr size_t kSlots = size_t{1} << 16;
  if (Slots.empty()) Slots.resize(kSlots);
  // Half full: a new run, as if another figure came between.
  if (Count >= kSlots / 2) Start();
  uint64_t h = line * 0x9E3779B97F4A7C15ull;
  for (size_t i = static_cast<size_t>(h >> 48);; i = (i + 1) & (kSlots - 1)) {
    Slot& s = Slots[i];
    if (s.Run != Run) {
      s = {line, Run};
      ++Count;
      return true;
    }
    if (s.Line == line) return false;
  }
}

// ---------------------------------------------------------------------------

PlotBatch::PlotBatch(TWPPlot& plot) : plot_(plot) {
  if (plot_.Printer() || !plot_.box_ || plot_.batch_ || PlotPlainDrawing()) return;
  QImage& image = plot_.box_->Canvas();
  if (image.isNull()) return;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&image)) return;
  plot_.batch_ = std::move(painter);
  plot_.batchState_ = std::make_unique<BatchState>();
  if (plot_.spentBatch_ && plot_.spentBatch_->Sprites.size() < 768) {
    // The marker sprites of the batches before, while there is room for new.
    plot_.batchState_->Sprites = std::move(plot_.spentBatch_->Sprites);
    plot_.batchState_->SpriteIndex = std::move(plot_.spentBatch_->SpriteIndex);
  }
  plot_.spentBatch_.reset();
  plot_.lineRun_.Open = false;
  if (!plot_.stamps_) plot_.stamps_ = KeptFigures().TextsFor(image);
  plot_.stamps_->NewBatch();
  began_ = true;
}

PlotBatch::~PlotBatch() {
  if (!began_) return;
  plot_.FlushFold();
  plot_.lineRun_.Open = false;
  plot_.batch_->end();
  plot_.batch_.reset();
  plot_.spentBatch_ = std::move(plot_.batchState_);
  if (plot_.box_) plot_.box_->update();
}

GlyphBits* TWPPlot::LabelGlyphs() {
  if (!PlotWindowIsValid(Window) || !CanFold() || !stamps_) return nullptr;
  const QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return nullptr;
  GlyphBits& g = stamps_->GlyphsFor(CanvasFont, FontColour.rgba(), canvas);
  return g.Usable() ? &g : nullptr;
}

namespace {

// The baseline origin of a label of that advance anchored at (ax, ay), as
// BaselineOf places a kept one.
QPoint GlyphsOrigin(const GlyphBits& g, int32_t advance, int32_t ax, int32_t ay, int32_t hAlign, int32_t vAlign) {
  int32_t left = 0, top = 0;
  PlotTextOrigin(ax, ay, advance, g.Height(), hAlign, vAlign, left, top);
  return QPoint(left, top + g.Ascent());
}

}  // namespace

bool TWPPlot::CoverLabel(PlotCover& cover, const std::string& text, double x, double y) {
  if (!PlotWindowIsValid(Window) || !CanFold() || !stamps_) return false;
  if (GlyphBits* g = LabelGlyphs()) {
    std::string shown = text;
    StripLeadingQuotes(shown);
    StripTrailingQuotes(shown);
    int32_t advance = 0;
    if (g->LayOut(shown, stamps_->GlyphRoom, advance)) {
      double dx = x, dy = y;
      PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, dx, dy);
      return g->CoverAt(cover, stamps_->GlyphRoom,
                        GlyphsOrigin(*g, advance, PixelOf(dx), PixelOf(dy), TextHAlign, TextVAlign));
    }
  }
  return CoverRect(cover, TextReach(text, x, y));
}

bool TWPPlot::LabelsReach(std::span<const std::string> texts, PlotLabelsInk& memo, QRect& reach) {
  GlyphBits* g = LabelGlyphs();
  if (!g || texts.empty()) return false;
  if (memo.Serial != g->Serial()) {
    memo = {};
    memo.Serial = g->Serial();
    memo.Known = true;
    memo.MinAdvance = 0x7FFFFFFF;
    memo.MaxAdvance = -0x7FFFFFFF;
    QRect ink;
    std::string shown;
    for (const std::string& text : texts) {
      shown = text;
      StripLeadingQuotes(shown);
      StripTrailingQuotes(shown);
      int32_t advance = 0;
      if (!g->LayOut(shown, stamps_->GlyphRoom, advance)) {
        memo.Known = false;
        break;
      }
      ink |= g->InkOf(stamps_->GlyphRoom);
      memo.MinAdvance = std::min(memo.MinAdvance, advance);
      memo.MaxAdvance = std::max(memo.MaxAdvance, advance);
    }
    // A glyph not known whole puts the bits out of use: nothing found.
    if (!g->Usable()) {
      memo = {};
      return false;
    }
    if (!ink.isEmpty()) {
      memo.Left = ink.left();
      memo.Top = ink.top();
      memo.Right = ink.right();
      memo.Bottom = ink.bottom();
    }
  }
  if (!memo.Known) return false;
  // Placed as GlyphsOrigin places each: the widest and the narrowest label
  // bound how far the alignment moves them.
  const QPoint wide = GlyphsOrigin(*g, memo.MaxAdvance, 0, 0, TextHAlign, TextVAlign);
  const QPoint narrow = GlyphsOrigin(*g, memo.MinAdvance, 0, 0, TextHAlign, TextVAlign);
  // No ink: only the anchor, which the caller's other figures take in.
  if (memo.Left > memo.Right) reach = QRect(0, 0, 1, 1);
  else
    reach = QRect(QPoint(std::min(wide.x(), narrow.x()) + memo.Left, wide.y() + memo.Top),
                  QPoint(std::max(wide.x(), narrow.x()) + memo.Right, wide.y() + memo.Bottom));
  return true;
}

bool TWPPlot::CheckedLabel(const std::string& text, const std::string& shown, double x, double y, int32_t ax,
                           int32_t ay, const std::function<void()>& draw) {
  GlyphBits* g = LabelGlyphs();
  if (!g) return false;
  TextStamps& st = *stamps_;
  int32_t advance = 0;
  if (!g->LayOut(shown, st.GlyphRoom, advance)) return false;
  const QPoint at = GlyphsOrigin(*g, advance, ax, ay, TextHAlign, TextVAlign);
  PixelBits& bits = st.BitsRoom;
  g->BitsOf(st.GlyphRoom, bits);
  QImage& canvas = box_->Canvas();
  const QRect bitsRect = bits.Rect.translated(at);
  const QRect region = TextReach(text, x, y).united(bitsRect).intersected(canvas.rect());
  // What was held back drawn first, so that the label's own change shows.
  FlushFold();
  const size_t width = static_cast<size_t>(std::max(0, region.width()));
  std::vector<QRgb>& under = st.Under;
  under.resize(width * static_cast<size_t>(std::max(0, region.height())));
  for (int py = region.top(); py <= region.bottom(); ++py)
    std::copy_n(reinterpret_cast<const QRgb*>(canvas.constScanLine(py)) + region.left(), width,
                under.data() + static_cast<size_t>(py - region.top()) * width);
  const QColor colour = FontColour;
  draw();
  ++labelsChecked_;
  const QRgb pen = colour.rgb() & 0xFFFFFFu;
  // Outside the glyphs' box nothing may change; inside it, only what they
  // change, and what they surely set is the label's colour.
  const QRect box = bitsRect.intersected(region);
  auto unchanged = [](const QRgb* a, const QRgb* b, int n) {
    return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(QRgb)) == 0;
  };
  bool same = true;
  for (int py = region.top(); py <= region.bottom() && same; ++py) {
    const QRgb* now = reinterpret_cast<const QRgb*>(canvas.constScanLine(py)) + region.left();
    const QRgb* was = under.data() + static_cast<size_t>(py - region.top()) * width;
    if (box.isEmpty() || py < box.top() || py > box.bottom()) {
      same = unchanged(now, was, region.width());
      continue;
    }
    const int left = box.left() - region.left(), right = box.right() - region.left();
    same = unchanged(now, was, left) && unchanged(now + right + 1, was + right + 1, region.width() - right - 1);
    const int by = py - bitsRect.top();
    for (int k = left; k <= right && same; ++k) {
      const int bx = k + region.left() - bitsRect.left();
      const size_t i = static_cast<size_t>(by * bits.Words + bx / 64);
      const uint64_t bit = uint64_t{1} << (bx % 64);
      const QRgb v = now[k] & 0xFFFFFFu;
      if (!(bits.Touched[i] & bit) && v != (was[k] & 0xFFFFFFu)) same = false;
      if ((bits.Set[i] & bit) && v != pen) same = false;
    }
  }
  if (!same) {
    ++stampFailures_;
    g->PutOutOfUse();
  }
  return true;
}
