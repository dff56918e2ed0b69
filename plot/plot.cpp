// The plotting layer: palette, world window, figures, styles and the
// TWPPlot calls, each drawn figure by figure with the painter: the plain
// drawing, which every faster path equals pixel for pixel. In a batch
// (plot_fast.cpp) figures may be held back and folded, labels drawn from
// their tables, markers and arrows from their stamps, and figures proven
// covered left out.
#include "plot/plot.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "plot/plot_batch.h"
#include "plot/plot_cover.h"
#include "plot/plot_stamps.h"
#include "plot/syntax.h"
#include "ui/QtText.h"

using namespace plotrooms;

// ---------------------------------------------------------------------------
// Palette.

namespace {

// One row of the fixed colour table. Rgb is the colour really drawn, while RefColour is a separate
// reference value with red in the low byte, so the two can differ: the YELLOW row draws 250, 250,
// 41 but has 0x00FFFF as its reference. ResolvePlotColour copies a row into a PlotColourRec.
struct PaletteRow {
  const char* Name;
  PlotRgb Rgb;
  int32_t RefColour;
  int32_t AltIndex;
};

// Screen numbering; a printer swaps rows 0 and 1.
constexpr std::array<PaletteRow, PlotPaletteSize> Palette{{
    {"BLACK", {0, 0, 0}, 0x000000, 0},
    {"WHITE", {255, 255, 255}, 0xFFFFFF, 15},
    {"YELLOW", {250, 250, 41}, 0x00FFFF, 6},
    {"PURPLE", {182, 4, 234}, 0x800080, 2},
    {"RED", {249, 120, 43}, 0x0000FF, 3},
    {"LIGHTBLUE", {38, 216, 253}, 0xFFFF00, 4},
    {"LIGHTGREEN", {64, 220, 18}, 0x00FF00, 5},
    {"BLUE", {19, 31, 255}, 0xFF0000, 8},
    {"DARKGREY", {112, 128, 144}, 0x808080, 10},
    {"LIGHTGREY", {190, 190, 190}, 0xC0C0C0, 14},
    {"BROWN", {122, 98, 48}, 0x008080, 11},
    {"CYAN", {181, 41, 197}, 0xFF00FF, 13},
    {"DARKRED", {255, 0, 0}, 0x000080, 7},
    {"LIGHTMAGENTA", {85, 185, 206}, 0x808000, 9},
    {"GREEN", {49, 171, 14}, 0x008000, 12},
    {"DARKBLUE", {19, 31, 255}, 0x800000, 1},
}};

// Splits a packed colour value with red in the low byte, then green, then blue. It is the inverse
// of FromQColor and ignores bits above the lowest 24.
QColor ToQColor(int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

int32_t FromQColor(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

// A record that holds an arbitrary canvas colour.
void TakeColour(PlotColourRec& rec, const QColor& c) {
  // Index, AltIndex and Name keep what they had, because a free canvas colour need not be in the
  // palette. Colour and RefColour come out equal here, unlike in many palette rows.
  rec.Rgb = {c.red(), c.green(), c.blue()};
  rec.Colour = FromQColor(c);
  rec.RefColour = c.blue() * 65536 + c.green() * 256 + c.red();
}

}  // namespace

// Packs as ToQColor unpacks: 250, 250, 41 gives 250 + 64000 + 2686976 = 2751226, which is
// 0x29FAFA.
int32_t PlotColourValue(const PlotRgb& rgb) { return rgb.R + 256 * rgb.G + 65536 * rgb.B; }

// An index outside the palette is still stored in rec.Index, but the colour fields stay as they
// were. Callers that need a defined colour in that case must fill rec beforehand, as SetFillStyle
// does.
void ResolvePlotColour(int32_t index, bool printer, PlotColourRec& rec) {
  rec.Index = index;
  if (index < 0 || index >= PlotPaletteSize) return;
  int32_t row = index;
  // Black and white change places on a printer, so index 1 is white on the screen and black on
  // paper. rec.Index keeps the number asked for, not the swapped row.
  if (printer && index <= 1) row = 1 - index;
  const PaletteRow& p = Palette[static_cast<size_t>(row)];
  rec.AltIndex = p.AltIndex;
  rec.Name = p.Name;
  rec.Rgb = p.Rgb;
  rec.RefColour = p.RefColour;
  rec.Colour = PlotColourValue(p.Rgb);
}

// ---------------------------------------------------------------------------
// World window and transform.

int32_t PlotPixel(double value) { return PixelOf(value); }

// ---------------------------------------------------------------------------
// Figures.

ArrowHeadRec PlotArrowHead(const PlotWindow& w, double x1, double y1, double x2, double y2, double p, double q) {
  // Places the arrow head in world units. The base lies at fraction a of the shaft, and each wing
  // stands off it sideways by b times the head's length. With a square window, a shaft from (0,0)
  // to (10,0), p = 8 and q = 5 give a = 0.8 and b = 0.5, so the base is (8,0) and the wings are
  // (8,-1) and (8,1).
  ArrowHeadRec r;
  const double L = std::hypot(x2 - x1, y2 - y1);
  // p and q are lengths along the shaft. A negative one, one longer than the shaft, or a shaft of
  // length zero falls back to the fixed fractions 0.9 and 0.2. The test of L comes first so that
  // nothing is divided by zero.
  r.a = (L != 0 && p >= 0 && p <= L) ? p / L : 0.9;
  r.b = (L != 0 && q >= 0 && q <= L) ? q / L : 0.2;
  // A p or q of exactly 0 is in range and gives a zero fraction, which means a shaft without a
  // head. Base and the wings are then not computed, so callers must test Head first.
  r.Head = r.a != 0 && r.b != 0;
  if (!r.Head) return r;
  r.Base = {x1 + (x2 - x1) * r.a, y1 + (y2 - y1) * r.a};
  const double ex = x2 - r.Base.x;
  const double ey = y2 - r.Base.y;
  const double width = w.xmax - w.xmin;
  const double height = w.ymax - w.ymin;
  // The x offset of the wings is stretched by the ratio of window width to height, since the
  // offset was taken from a y distance. The test of height keeps the division defined.
  const double k = (width != height && height != 0) ? width / height : 1.0;
  r.Wing1 = {r.Base.x + r.b * ey * k, r.Base.y - r.b * ex};
  r.Wing2 = {r.Base.x - r.b * ey * k, r.Base.y + r.b * ex};
  return r;
}

// Types 9 to 16 repeat the shapes of 1 to 8: type 10 gives (10 - 1) % 8 = 1, the same CircleCross
// as type 2. A number outside 1 to 18 also draws as CircleCross, so a bad type stays visible.
MarkerShape MarkerShapeOf(int32_t type) {
  static constexpr std::array<MarkerShape, 8> shapes{
      MarkerShape::Circle,       MarkerShape::CircleCross, MarkerShape::Diamond,       MarkerShape::Square,
      MarkerShape::TriangleDown, MarkerShape::TriangleUp,  MarkerShape::TriangleRight, MarkerShape::TriangleLeft};
  if (type >= 1 && type <= 16) return shapes[static_cast<size_t>((type - 1) % 8)];
  if (type == 17) return MarkerShape::Nothing;
  if (type == 18) return MarkerShape::Plus;
  return MarkerShape::CircleCross;
}

// Goes by the type number, not by the shape: type 2 has a pen of 1, while type 10 has the same
// shape with a pen of 2.
int32_t MarkerPenWidth(int32_t type) { return (type == 1 || type == 2 || type == 17 || type == 18) ? 1 : 2; }

// A marker's size in world units is 0.75 percent of the shorter window side for each unit of size.
// A window of 100 by 200 with size 2 gives min(1.5, 3.0) = 1.5.
double MarkerExtent(const PlotWindow& w, double size) {
  return std::min((w.xmax - w.xmin) * size * 0.0075, (w.ymax - w.ymin) * size * 0.0075);
}

namespace {

// A marker's figures without allocation: the circle, up to four polygon
// corners and up to two lines.
struct FixedMarkerFigure {
  bool HasCircle = false;
  double CircleSize = 0;
  int32_t Corners = 0;
  // Only the first Corners entries are valid; no shape has more than four corners.
  PlotPoint Polygon[4];
  int32_t LineCount = 0;
  PlotSegment Lines[2];
};

// Builds the figure around (x, y) in world units with s as its full size. The corners are appended
// at f.Corners, so f must be freshly made; a record used before would run past its four places.
void FixedMarkerFigureOf(int32_t type, double x, double y, double s, FixedMarkerFigure& f) {
  // The thirds put a triangle's centre of gravity on the marked point. With s = 6 the base lies 2
  // on one side and the tip 4 on the other, so the two base corners balance the tip.
  const double h = s / 2, t = s / 3, tt = 2 * s / 3;
  auto polygon = [&f](std::initializer_list<PlotPoint> points) {
    for (PlotPoint p : points) f.Polygon[f.Corners++] = p;
  };
  switch (MarkerShapeOf(type)) {
    case MarkerShape::CircleCross:
      f.HasCircle = true;
      f.CircleSize = s;
      // The arms reach 0.75 s from the point while the circle's radius is 0.5 s, so the cross
      // sticks out of the circle. MarkerReach counts on 0.75 s as the widest reach; a longer arm
      // here must be raised there too.
      f.Lines[0] = {{x - 0.75 * s, y}, {x + 0.75 * s, y}};
      f.Lines[1] = {{x, y - 0.75 * s}, {x, y + 0.75 * s}};
      f.LineCount = 2;
      break;
    case MarkerShape::Circle:
      f.HasCircle = true;
      f.CircleSize = s;
      break;
    case MarkerShape::Diamond: polygon({{x - h, y}, {x, y + h}, {x + h, y}, {x, y - h}}); break;
    case MarkerShape::Square: polygon({{x - h, y + h}, {x - h, y - h}, {x + h, y - h}, {x + h, y + h}}); break;
    case MarkerShape::TriangleDown: polygon({{x - h, y + t}, {x + h, y + t}, {x, y - tt}}); break;
    case MarkerShape::TriangleUp: polygon({{x - h, y - t}, {x + h, y - t}, {x, y + tt}}); break;
    case MarkerShape::TriangleRight: polygon({{x - t, y - h}, {x - t, y + h}, {x + tt, y}}); break;
    case MarkerShape::TriangleLeft: polygon({{x + t, y - h}, {x + t, y + h}, {x - tt, y}}); break;
    case MarkerShape::Nothing: break;
    case MarkerShape::Plus:
      f.Lines[0] = {{x - h, y}, {x + h, y}};
      f.Lines[1] = {{x, y - h}, {x, y + h}};
      f.LineCount = 2;
      break;
  }
}

}  // namespace

// The same figure in growable lists, copied from the fixed record so that both forms share one
// geometry. Only the filled part of each array is copied.
MarkerFigure MarkerFigureOf(int32_t type, double x, double y, double s) {
  FixedMarkerFigure fixed;
  FixedMarkerFigureOf(type, x, y, s, fixed);
  MarkerFigure f;
  f.HasCircle = fixed.HasCircle;
  f.CircleSize = fixed.CircleSize;
  f.Polygon.assign(fixed.Polygon, fixed.Polygon + fixed.Corners);
  f.Lines.assign(fixed.Lines, fixed.Lines + fixed.LineCount);
  return f;
}

// Turns an anchor point and a measured text size into the top left corner. Code 2 centres and code
// 3 puts the text before or above the anchor; other codes start at the anchor. The halves are
// whole-number divisions, so a text 15 wide centred at 100 starts at 93.
void PlotTextOrigin(int32_t x, int32_t y, int32_t textWidth, int32_t textHeight, int32_t hAlign, int32_t vAlign,
                    int32_t& left, int32_t& top) {
  left = x;
  top = y;
  if (hAlign == 2) left = x - textWidth / 2;
  if (hAlign == 3) left = x - textWidth;
  if (vAlign == 2) top = y - textHeight / 2;
  if (vAlign == 3) top = y - textHeight;
}

// ---------------------------------------------------------------------------
// Style tables.

PlotPenStyle PlotPenStyleOf(int32_t code) {
  static constexpr std::array<PlotPenStyle, 6> styles{PlotPenStyle::None,    PlotPenStyle::Solid,
                                                      PlotPenStyle::Dash,    PlotPenStyle::Dot,
                                                      PlotPenStyle::DashDot, PlotPenStyle::DashDotDot};
  // The range test keeps the index inside the six entries; an unknown code draws as a solid line
  // rather than vanishing.
  if (code >= 0 && code <= 5) return styles[static_cast<size_t>(code)];
  return PlotPenStyle::Solid;
}

PlotFillStyle PlotFillStyleOf(int32_t code) {
  static constexpr std::array<PlotFillStyle, 7> styles{
      PlotFillStyle::Solid,           PlotFillStyle::Horizontal,       PlotFillStyle::Vertical,
      PlotFillStyle::ForwardDiagonal, PlotFillStyle::BackwardDiagonal, PlotFillStyle::Cross,
      PlotFillStyle::DiagonalCross};
  // Codes 9 to 15 repeat 1 to 7, so 9 is solid again. Code 8 must be kept out: (8 - 1) % 8 is 7,
  // one past the end of the seven entries.
  if (code >= 1 && code <= 15 && code != 8) return styles[static_cast<size_t>((code - 1) % 8)];
  return PlotFillStyle::None;
}

std::string PlotFontName(int32_t code) {
  static constexpr std::array<const char*, 7> names{"Courier New", "MS Sans Serif", "Times New Roman", "Courier New",
                                                    "Arial",       "Modern",        "Symbol"};
  // The table starts at code 0, and codes 0 and 3 name the same family.
  if (code >= 0 && code <= 6) return names[static_cast<size_t>(code)];
  return "System";
}

PlotTextStyleRec PlotTextStyleOf(int32_t code) {
  // Bold, italic, underline, struck out for codes 2..12.
  static constexpr std::array<PlotTextStyleRec, 11> styles{{
      {true, false, false, false},
      {false, true, false, false},
      {false, false, true, false},
      {false, false, false, true},
      {true, true, false, false},
      {true, false, true, false},
      {true, false, false, true},
      {false, true, true, false},
      {false, true, false, true},
      {true, true, false, true},
      {true, true, true, false},
  }};
  // The table begins at code 2, so code 6 takes entry 4, bold and italic. Code 1 and unknown codes
  // get the default record.
  if (code >= 2 && code <= 12) return styles[static_cast<size_t>(code - 2)];
  return {};
}

// Maps a size number to points in steps: below 1 gives 8, 1.0 gives 10, 4.9 gives 18, and 5 or
// more gives 24.
int32_t PlotFontSize(double s) {
  // Written as a negated test so that NaN is caught together with negative sizes. SetTextStyle
  // takes -1 to mean that the font's size stays unchanged.
  if (!(s >= 0)) return -1;
  static constexpr std::array<int32_t, 5> sizes{8, 10, 12, 14, 18};
  for (size_t i = 0; i < sizes.size(); ++i)
    if (s < static_cast<double>(i + 1)) return sizes[i];
  return 24;
}

namespace {

// The family that draws a fixed-pitch name fixed-pitch: the name itself where
// it resolves to a fixed-pitch font, else (on a machine whose font set maps it
// to a proportional one) the system's fixed font, else any fixed-pitch family.
QString FixedPitchFamily(const QFont& asked) {
  // The answer is kept by family name for the whole run, because searching the families is slow.
  // Fonts added later do not change a choice already made, and the map has no lock.
  static std::map<QString, QString> chosen;
  const auto known = chosen.find(asked.family());
  if (known != chosen.end()) return known->second;
  QString family = asked.family();
  if (!QFontInfo(asked).fixedPitch()) {
    QFont fixed = asked;
    fixed.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    if (QFontInfo(fixed).fixedPitch()) {
      family = fixed.family();
    } else {
      // The first fixed-pitch family in the database's order wins. If there is none, the asked
      // name is stored and returned, so the search is not repeated.
      for (const QString& f : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(f)) {
          family = f;
          break;
        }
    }
  }
  chosen.emplace(asked.family(), family);
  return family;
}

}  // namespace

// Sets family and style hint only; size, weight and the other attributes stay. The hint guides
// Qt's choice of a replacement when the named family is not installed.
void ApplyPlotFontFamily(QFont& font, const std::string& family) {
  const QString name = QString::fromStdString(family);
  // A symbol font has no stand-in: without it the font stays as it was.
  if (family == "Symbol" && !QFontDatabase::hasFamily(name)) return;
  QFont::StyleHint hint = QFont::SansSerif;
  if (family == "Courier New" || family == "Modern") hint = QFont::TypeWriter;
  if (family == "Times New Roman") hint = QFont::Serif;
  font.setFamily(name);
  font.setStyleHint(hint);
  // This must come after the family and hint are set, since the check looks at the font Qt
  // resolves from both.
  if (hint == QFont::TypeWriter) font.setFamily(FixedPitchFamily(font));
}

// ---------------------------------------------------------------------------
// Paint box.

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Window)) {}

// Gives the image that drawing goes into. A change of the box's size discards the old picture, so
// the plot has to be drawn again after a resize.
QImage& TPaintBox::Canvas() {
  // The buffer follows the box's size; a new buffer starts in the box colour.
  if (buffer_.size() != size() && !buffer_.paintingActive()) {
    buffer_ = QImage(size(), QImage::Format_RGB32);
    // A box without area gives a null image; Paint checks for that before it begins a painter.
    if (!buffer_.isNull()) buffer_.fill(color_);
  }
  return buffer_;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // The fill covers what the buffer does not, for example the strip gained when the box has grown
  // and nothing has been drawn since.
  p.fillRect(event->rect(), color_);
  if (!buffer_.isNull()) p.drawImage(0, 0, buffer_);
}

// ---------------------------------------------------------------------------
// TWPPlot.

namespace {

Qt::PenStyle ToQt(PlotPenStyle s) {
  switch (s) {
    case PlotPenStyle::None: return Qt::NoPen;
    case PlotPenStyle::Solid: return Qt::SolidLine;
    case PlotPenStyle::Dash: return Qt::DashLine;
    case PlotPenStyle::Dot: return Qt::DotLine;
    case PlotPenStyle::DashDot: return Qt::DashDotLine;
    case PlotPenStyle::DashDotDot: return Qt::DashDotDotLine;
  }
  return Qt::SolidLine;
}

Qt::BrushStyle ToQt(PlotFillStyle s) {
  switch (s) {
    case PlotFillStyle::None: return Qt::NoBrush;
    case PlotFillStyle::Solid: return Qt::SolidPattern;
    case PlotFillStyle::Horizontal: return Qt::HorPattern;
    case PlotFillStyle::Vertical: return Qt::VerPattern;
    case PlotFillStyle::ForwardDiagonal: return Qt::FDiagPattern;
    case PlotFillStyle::BackwardDiagonal: return Qt::BDiagPattern;
    case PlotFillStyle::Cross: return Qt::CrossPattern;
    case PlotFillStyle::DiagonalCross: return Qt::DiagCrossPattern;
  }
  return Qt::NoBrush;
}

// Looks the pen up by style, width and packed colour. Callers may change the pen they get: QPen
// copies its data on a write, so the stored one is not touched.
QPen MakePen(int32_t style, int32_t width, const PlotColourRec& colour) {
  // The few pens a drawing uses, made once and shared (the drawing runs on
  // the main thread only).
  struct Made {
    // Width starts at -1 so that an unused slot does not match a request for a width of 0 or more.
    int32_t Style = 0, Width = -1, Colour = 0;
    QPen Pen;
  };
  static std::array<Made, 16> made;
  static size_t next = 0;
  for (const Made& m : made)
    if (m.Width == width && m.Style == style && m.Colour == colour.Colour) return m.Pen;
  QPen pen(ToQColor(colour.Colour));
  pen.setStyle(ToQt(PlotPenStyleOf(style)));
  pen.setWidth(std::max<int32_t>(width, 0));
  // The slots are filled in a ring, so a seventeenth different pen replaces the oldest. The width
  // is stored as asked, before it is raised to 0, so that the lookup above finds it again.
  made[next] = {style, width, colour.Colour, pen};
  next = (next + 1) % made.size();
  return pen;
}

// Sets the font's cell height (ascent + descent) to the given points.
void SetCellHeight(QFont& font, int32_t points, const QPaintDevice* device) {
  // Without a device 96 dots per inch are assumed. 12 points then give a target of 12 * 96 / 72 =
  // 16 pixels.
  const double dpi = device ? device->logicalDpiY() : 96.0;
  const int target = std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
  font.setPixelSize(target);
  // A font's cell is often taller than its pixel size, so the size is scaled once by target over
  // measured height. A target of 16 with a measured cell of 19 gives 16 * 16 / 19, rounded to 13.
  // One step brings the cell near the target, not always exactly onto it.
  const int cell = QFontMetrics(font, device).height();
  if (cell > 0 && cell != target)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(double(target) * target / cell))));
}

void FatalBox(const std::string& text) { prompt::Ask(prompt::Kind::Error, text, prompt::Cancel, "Error"); }

}  // namespace

TWPPlot::TWPPlot(QPaintDevice* surface) {
  // The device must be bound before Reset, because Reset resolves its colours for the screen or
  // the printer. Reset then replaces the style records SetDevice left.
  SetDevice(surface);
  syntaxDlg_ = std::make_unique<TSyntaxErrorDlg>();
  Reset();
}

TWPPlot::~TWPPlot() {
  // Figures held back are drawn while the device and its painter are still there; after EndPrinter
  // there would be nothing to draw them on.
  FlushFold();
  EndPrinter();
}

// Ends the painter before it is destroyed, which completes the print job. Without a bound printer
// the call has no effect, so SetDevice and the destructor call it unconditionally.
void TWPPlot::EndPrinter() {
  if (printerPainter_ && printerPainter_->isActive()) printerPainter_->end();
  printerPainter_.reset();
  printer_ = nullptr;
}

// Puts the style records back to their defaults. CanvasPen, CanvasBrush and CanvasFont are not
// changed here; they follow when a later call applies a style or the recorded fill.
void TWPPlot::Reset() {
  LineStyle = 1;
  LineWidth = 1;
  ResolveColour(1, LineColour);
  TextFont = 1;
  TextStyle = 1;
  ResolveColour(1, TextColour);
  TextSize = 1.0;
  TextHAlign = 2;
  TextVAlign = 2;
  FillStyle = 0;
  ResolveColour(0, FillColour);
  MarkerType = 1;
  MarkerSize = 1.0;
  ResolveColour(4, MarkerColour);
}

void TWPPlot::SetDevice(QPaintDevice* surface) {
  // Held-back figures belong to the old device, so they are drawn before its painter ends and box_
  // is cleared.
  FlushFold();
  EndPrinter();
  box_ = nullptr;
  DeviceWidth = 0;
  DeviceHeight = 0;
  // The kind of surface is found by its real type; a null pointer or another kind of device ends
  // up as "none".
  if (auto* box = dynamic_cast<TPaintBox*>(surface)) {
    DeviceKind = "screen";
    box_ = box;
    DeviceWidth = box->width();
    DeviceHeight = box->height();
    Background = box->Color();
  } else if (auto* printer = dynamic_cast<QPrinter*>(surface)) {
    auto painter = std::make_unique<QPainter>();
    // begin can fail, for example when the printer cannot be opened. printer_ and the painter are
    // taken over only on success, so a failed printer leaves none of them set.
    if (painter->begin(printer)) {
      DeviceKind = "printer";
      printer_ = printer;
      printerPainter_ = std::move(painter);
      DeviceWidth = printer->width();
      DeviceHeight = printer->height();
      Background = Qt::white;
    } else {
      DeviceKind = "none";
    }
  } else {
    DeviceKind = "none";
  }
  if (DeviceKind == "none") {
    // The program goes on; a plot without a device draws nothing. The box
    // shows once until a usable device is bound.
    if (!deviceErrorShown_) FatalBox("Fatal device error");
    deviceErrorShown_ = true;
  } else {
    deviceErrorShown_ = false;
  }
  // The pen and brush keep their colours over a change of device and the records are brought in
  // line with them. Only the styles and the width go back to solid, 1 and no fill.
  TakeColour(LineColour, CanvasPen.color());
  LineStyle = 1;
  LineWidth = 1;
  CanvasPen.setStyle(Qt::SolidLine);
  CanvasPen.setWidth(1);
  TakeColour(FillColour, CanvasBrush.color());
  FillStyle = 0;
  CanvasBrush.setStyle(Qt::NoBrush);
}

void TWPPlot::GetSize(int32_t& width, int32_t& height) const {
  width = DeviceWidth;
  height = DeviceHeight;
}

bool TWPPlot::WindowIsValid(double xmin, double xmax, double ymin, double ymax) const {
  return PlotWindowIsValid(xmin, xmax, ymin, ymax);
}

// Returns false and keeps the previous window when the limits are not valid, so later figures
// still use the old scale.
bool TWPPlot::SetScale(int32_t mode, double xmin, double xmax, double ymin, double ymax, double rotation) {
  if (!WindowIsValid(xmin, xmax, ymin, ymax)) {
    // Once until a valid window is set: a timer that repeats the call does
    // not stack boxes.
    if (!scaleErrorShown_) FatalBox("Fatal SetScale command");
    scaleErrorShown_ = true;
    return false;
  }
  // The members are filled by position: the four limits, the rotation, then the mode, which is the
  // first parameter but the last member.
  Window = {xmin, xmax, ymin, ymax, rotation, mode};
  scaleErrorShown_ = false;
  // A valid window also rearms the message of CheckWindow, so the next invalid one is reported
  // again.
  windowErrorShown_ = false;
  return true;
}

bool TWPPlot::CheckWindow() {
  if (PlotWindowIsValid(Window)) return true;
  // One box per invalid window, not one per figure.
  if (!windowErrorShown_) FatalBox("error in plot size in WPlot2DevXY routine");
  windowErrorShown_ = true;
  return false;
}

// Converts in place, so a caller that still needs the world values must copy them first, as Text
// does. With an invalid window x and y stay unchanged.
bool TWPPlot::WorldToDevice(double& x, double& y) {
  if (!CheckWindow()) return false;
  return PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
}

void TWPPlot::ResolveColour(int32_t index, PlotColourRec& colour) const { ResolvePlotColour(index, Printer(), colour); }

// The common way of the drawing calls to the device: it picks the painter, gives it the canvas
// pen, brush and font, and runs fn. While drawing is suppressed nothing is painted and held-back
// figures stay held.
template <typename Fn>
void TWPPlot::Paint(Fn fn) {
  if (suppressed_) return;
  // A figure painted now may cover lines of the current run, so repeating one of them would no
  // longer be without effect. Line and Polyline open the run again after their own painting.
  lineRun_.Open = false;
  // Held-back figures were asked for earlier and must reach the device before this one, or the
  // overlap order would change.
  FlushFold();
  QPainter local;
  QPainter* p = nullptr;
  // The printer's painter lives as long as the print job and the batch's as long as the batch.
  // Outside both, a local painter is begun on the box's image for this one figure.
  if (Printer()) {
    p = printerPainter_.get();
  } else if (batch_ && batch_->isActive()) {
    p = batch_.get();
  } else if (box_) {
    QImage& image = box_->Canvas();
    if (image.isNull() || !local.begin(&image)) return;
    p = &local;
  }
  if (!p || !p->isActive()) return;
  if (p == batch_.get() && batchState_) {
    // The batch painter keeps its state: set only what changed.
    batchState_->SetPen(*p, CanvasPen);
    batchState_->SetBrush(*p, CanvasBrush);
    batchState_->SetFont(*p, CanvasFont);
    batchState_->Known = true;
  } else {
    // Printer and local painters get the full state each time, since nothing records what they
    // hold.
    p->setPen(CanvasPen);
    p->setBrush(CanvasBrush);
    p->setFont(CanvasFont);
  }
  p->setBackgroundMode(Qt::TransparentMode);
  fn(*p);
  if (p == batch_.get() && batchState_) {
    // fn may have changed the pen.
    batchState_->Pen = p->pen();
  }
  // Only the one-figure painter is ended here. It must end before the box is asked to repaint, and
  // also so that Canvas may replace the buffer again after a resize.
  if (local.isActive()) {
    local.end();
    box_->update();
  }
}

// Sets the records and the canvas pen together. Arrow rebuilds its pen from these records, so a
// pen changed without them lasts only until the next arrow.
void TWPPlot::SetLineStyle(int32_t style, int32_t width, int32_t colourIndex) {
  LineStyle = style;
  LineWidth = width;
  ResolveColour(colourIndex, LineColour);
  CanvasPen = MakePen(style, width, LineColour);
}

void TWPPlot::SetTextStyle(int32_t fontCode, int32_t styleCode, double /*angle*/, double size, int32_t colourIndex,
                           int32_t vAlign) {
  TextFont = fontCode;
  TextStyle = styleCode;
  TextVAlign = vAlign;
  // Each call goes back to horizontal centring; another alignment has to be set after this call.
  TextHAlign = 2;
  ResolveColour(colourIndex, TextColour);
  FontColour = ToQColor(TextColour.Colour);
  const int32_t points = PlotFontSize(size);
  const QPaintDevice* device = nullptr;
  if (Printer()) device = printer_;
  else if (box_) device = &box_->Canvas();
  // The canvas is a member of the box, so its address stays the same when the image is replaced.
  // Comparing the resolution as well catches an image with another one.
  const int dpi = device && points > 0 ? device->logicalDpiY() : 0;
  FontMemo& m = fontMemo_;
  // The font the last call with the same style made, still in force: the
  // steps below would make it again.
  if (points > 0 && m.Valid && m.FontCode == fontCode && m.StyleCode == styleCode && m.Size == size &&
      m.Device == device && m.Dpi == dpi && CanvasFont == m.Out)
    return;
  ApplyPlotFontFamily(CanvasFont, PlotFontName(fontCode));
  const PlotTextStyleRec style = PlotTextStyleOf(styleCode);
  CanvasFont.setBold(style.Bold);
  CanvasFont.setItalic(style.Italic);
  CanvasFont.setUnderline(style.Underline);
  CanvasFont.setStrikeOut(style.StrikeOut);
  // A negative size has no points: family and style change, but the font keeps its height.
  if (points > 0) {
    // The font of the last call with the same style is taken again: its
    // result does not depend on the size it had before.
    if (m.Valid && m.FontCode == fontCode && m.StyleCode == styleCode && m.Size == size && m.Device == device &&
        m.Dpi == dpi && (CanvasFont == m.In || CanvasFont == m.Out)) {
      CanvasFont = m.Out;
      return;
    }
    // In is the font with family and style applied but not yet sized, Out the finished one. A
    // later call with the same values may arrive at either, and both lead to Out without measuring
    // again.
    m.In = CanvasFont;
    SetCellHeight(CanvasFont, points, device);
    m = {true, fontCode, styleCode, size, device, dpi, m.In, CanvasFont};
  }
}

void TWPPlot::SetMarkerStyle(int32_t type, int32_t colourIndex, double size) {
  MarkerType = type;
  MarkerSize = size;
  ResolveColour(colourIndex, MarkerColour);
  const QColor colour = ToQColor(MarkerColour.Colour);
  // Types -10 and -9 act as brush commands here, applied before the colour is set below.
  if (type == -10) CanvasBrush.setStyle(Qt::SolidPattern);
  if (type == -9) CanvasBrush.setStyle(Qt::NoBrush);
  // Giving a clear brush a colour makes it solid, as on the original canvas:
  // filled markers take the marker colour, the others the background.
  CanvasBrush.setColor(type > 9 ? colour : Background);
  if (CanvasBrush.style() == Qt::NoBrush) CanvasBrush.setStyle(Qt::SolidPattern);
  // Colours the pen for what is drawn before the next marker. Marker itself puts in a solid pen of
  // the width MarkerPenWidth gives.
  CanvasPen.setColor(colour);
  CanvasPen.setWidth(1);
}

// Style and colour are set together: a style of 0 or less takes the background colour. The pattern
// comes from PlotFillStyleOf, so code 8 sets a colour but no pattern.
void TWPPlot::ApplyFill(int32_t style, const QColor& colour) {
  CanvasBrush.setStyle(ToQt(PlotFillStyleOf(style)));
  CanvasBrush.setColor(style > 0 ? colour : Background);
}

// Brings back the recorded pattern after a call that cleared or changed the brush; the brush's
// colour is not restored.
void TWPPlot::ApplyRecordedFill() { CanvasBrush.setStyle(ToQt(PlotFillStyleOf(FillStyle))); }

void TWPPlot::SetFillStyle(int32_t style, int32_t /*second*/, int32_t colourIndex) {
  PlotColourRec colour;
  // Starts from the brush's present colour, so an index outside the palette keeps that colour
  // instead of giving an undefined one.
  TakeColour(colour, CanvasBrush.color());
  ResolveColour(colourIndex, colour);
  ApplyFill(style, ToQColor(colour.Colour));
}

namespace {
// A device line as a key of a run's table; small false when an end lies
// beyond what the key holds.
uint64_t LineKey(QPoint a, QPoint b, bool& small) {
  small = std::abs(a.x()) < 32768 && std::abs(a.y()) < 32768 && std::abs(b.x()) < 32768 && std::abs(b.y()) < 32768;
  // Four 16-bit fields: the line from (1,2) to (3,4) gives 0x0001000200030004. The casts to
  // uint16_t stop the sign of a negative coordinate from spilling into the other fields. The ends
  // keep their order, so the same line drawn backwards has another key.
  return (uint64_t{static_cast<uint16_t>(a.x())} << 48) | (uint64_t{static_cast<uint16_t>(a.y())} << 32) |
         (uint64_t{static_cast<uint16_t>(b.x())} << 16) | static_cast<uint16_t>(b.y());
}

}  // namespace

// Tells whether the next line may be checked against the lines already drawn, and starts a fresh
// run where needed. Only an opaque pen qualifies, because a translucent line drawn twice changes
// its pixels twice.
bool TWPPlot::JoinLineRun() {
  if (suppressed_ || !CanFold() || CanvasPen.style() != Qt::SolidLine || !OpaquePen(CanvasPen)) return false;
  // A marker or label held back is drawn before this line, over the lines
  // of the run so far: a new run.
  if (!(lineRun_.Pen == CanvasPen) || !lineRun_.Open || batchState_->Pending) {
    lineRun_.Start();
    lineRun_.Pen = CanvasPen;
    lineRun_.Open = true;
  }
  return true;
}

void TWPPlot::Line(double x1, double y1, double x2, double y2) {
  if (!WorldToDevice(x1, y1) || !WorldToDevice(x2, y2)) return;
  const QPoint a = Pixel(x1, y1), b = Pixel(x2, y2);
  // In a run of lines with one solid opaque pen, a line drawn again sets
  // the pixels it set before to the colour they have: left out.
  if (JoinLineRun()) {
    bool small = false;
    const uint64_t key = LineKey(a, b, small);
    // Add gives false for a line the run already has. A line too far out for the key is not looked
    // up and is simply drawn.
    if (small && !lineRun_.Add(key)) return;
    Paint([&](QPainter& p) { p.drawLine(a, b); });
    // Paint has closed the run, but this line belongs to it, so it is opened again.
    lineRun_.Open = true;
    return;
  }
  Paint([&](QPainter& p) { p.drawLine(a, b); });
}

// Draws connected segments with few painter calls and the same pixels as separate calls of Line.
// The points are converted first, then neighbouring short segments are gathered and each gathered
// stretch is drawn at once.
void TWPPlot::Polyline(std::span<const PlotPoint> points) {
  const int32_t limit = PolylineStepLimit(CanvasPen);
  // The joints' pixels are set into the batch's canvas.
  if (points.size() < 3 || limit == 0 || !PlotWindowIsValid(Window) || !CanFold() ||
      box_->Canvas().format() != QImage::Format_RGB32 || batch_->device() != &box_->Canvas() || !JoinLineRun()) {
    for (size_t k = 1; k < points.size(); ++k) Line(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y);
    return;
  }
  std::vector<QPoint>& px = polylinePixels_;
  px.clear();
  for (PlotPoint pt : points) {
    PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, pt.x, pt.y);
    px.push_back(Pixel(pt.x, pt.y));
  }
  // The device's pixels and those just after its right and bottom edges.
  const QRect reach(0, 0, batch_->device()->width() + 1, batch_->device()->height() + 1);
  QImage& canvas = box_->Canvas();
  const int32_t wide = CanvasPen.width();
  const QRgb colour = CanvasPen.color().rgb();
  // The captured painter and the direct pixel writes go to the same image, which is why the
  // batch's device was compared with the canvas above.
  Paint([&](QPainter& p) {
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const int32_t w = canvas.width(), h = canvas.height();
    // Direct writes are not clipped by the painter, so each pixel is tested against the image
    // before it is set.
    auto set = [&](int32_t x, int32_t y) {
      if (x >= 0 && y >= 0 && x < w && y < h) reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
    };
    // The pixels drawPoint sets with the pen: the point's, or with the 2-px
    // pen the two by two ending there.
    auto points = [&](size_t first, size_t last) {
      // Inside this lambda, points is the helper and not the parameter; the coordinates come from
      // px. It fills the joints so that they come out as with lines drawn one by one.
      for (size_t i = first; i <= last; ++i) {
        const int32_t x = px[i].x(), y = px[i].y();
        set(x, y);
        if (wide == 2) {
          set(x - 1, y);
          set(x, y - 1);
          set(x - 1, y - 1);
        }
      }
    };
    // The polyline gathered from point from on, and whether a segment of it
    // was not drawn in this run yet (each line in the run is left out as
    // Line leaves it out; one drawn again inside a polyline changes nothing).
    size_t from = 0;
    bool fresh = false;
    // Draws the gathered points from..to: two or more segments as a polyline with its joints, a
    // single one as a line. When each segment was already drawn in this run, nothing is painted.
    auto flush = [&](size_t to) {
      if (fresh && to - from >= 2) {
        p.drawPolyline(px.data() + from, static_cast<int>(to - from + 1));
        points(from + 1, to);
        ++polylines_;
        polylineSegments_ += static_cast<int64_t>(to - from);
      } else if (fresh && to - from == 1) {
        p.drawLine(px[from], px[to]);
      }
      fresh = false;
    };
    bool inside = reach.contains(px[0]);
    for (size_t k = 1; k < px.size(); ++k) {
      const QPoint a = px[k - 1], b = px[k];
      bool small = false;
      const uint64_t key = LineKey(a, b, small);
      const bool drawn = small && !lineRun_.Add(key);
      // A segment joins the stretch only if both ends are within reach and neither step is longer
      // than the pen's limit.
      const bool fits =
          inside && reach.contains(b) && std::abs(b.x() - a.x()) <= limit && std::abs(b.y() - a.y()) <= limit;
      // Updated before the branch, so the next segment knows whether its start is within reach,
      // however this one is drawn.
      inside = reach.contains(b);
      if (fits) {
        fresh = fresh || !drawn;
        continue;
      }
      // The stretch before a segment that does not fit is drawn first, then the segment alone, and
      // gathering starts anew at its end. With five points and a too long step from 2 to 3, points
      // 0 to 2 go as a polyline, 2 to 3 as a line, and the final flush draws 3 to 4.
      flush(k - 1);
      if (!drawn) p.drawLine(a, b);
      from = k;
    }
    flush(px.size() - 1);
  });
  lineRun_.Open = true;
}

void TWPPlot::Circle(double x, double y, double size) {
  // size is a diameter in world units along x. Mapping 0 and size and subtracting removes the
  // window's offset and leaves the diameter in pixels, used for both directions so that the figure
  // stays round.
  double x0 = 0, y0 = 0, xs = size, ys = 0;
  if (!WorldToDevice(x, y) || !WorldToDevice(x0, y0) || !WorldToDevice(xs, ys)) return;
  const double d = xs - x0;
  const QRect box(Pixel(x - d / 2, y - d / 2), Pixel(x + d / 2, y + d / 2));
  // The distance between the corners is wanted, not QRect's width, which counts both edge pixels:
  // corners at 10 and 20 give 10 here, while width() would give 11.
  Paint([&](QPainter& p) { p.drawEllipse(box.left(), box.top(), box.right() - box.left(), box.bottom() - box.top()); });
}

void TWPPlot::Polygon(const std::vector<PlotPoint>& points) {
  // The window is checked once here, so the conversions in the loop need no test of their own.
  if (points.empty() || !CheckWindow()) return;
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (PlotPoint pt : points) {
    WorldToDevice(pt.x, pt.y);
    polygon << Pixel(pt.x, pt.y);
  }
  // drawPolygon joins the last point to the first and fills with the canvas brush, so callers
  // choose the fill by setting CanvasBrush beforehand.
  Paint([&](QPainter& p) { p.drawPolygon(polygon); });
}

void TWPPlot::Arrow(int32_t fill, double x1, double y1, double x2, double y2, double p, double q) {
  if (!CheckWindow()) return;
  const ArrowHeadRec head = PlotArrowHead(Window, x1, y1, x2, y2, p, q);
  // Only open heads have stamps. When the stamp has drawn the arrow, pen and brush are set to just
  // what the plain way leaves behind, so later figures do not depend on which way was taken.
  if (!suppressed_ && fill != 1 && head.Head && StampArrow(x1, y1, x2, y2, head)) {
    CanvasBrush = QBrush(Background, Qt::NoBrush);
    CanvasPen = MakePen(LineStyle, LineWidth, LineColour);
    ApplyFill(FillStyle, ToQColor(FillColour.Colour));
    return;
  }
  // Suppressed, the shaft and the head paint nothing: only the brush as
  // the head leaves it.
  if (!suppressed_) Line(x1, y1, x2, y2);
  if (head.Head) {
    if (fill == 1) {
      // A filled head takes the recorded line colour, while its outline and the shaft use the
      // current canvas pen.
      CanvasBrush = QBrush(ToQColor(LineColour.Colour), Qt::SolidPattern);
    } else {
      CanvasBrush = QBrush(Background, Qt::NoBrush);
    }
    if (!suppressed_) Polygon({{x2, y2}, head.Wing1, head.Wing2, {x2, y2}});
  }
  // The pen and fill come from the records, not from what was set before the call, so changes made
  // only to the canvas pen or brush end here.
  CanvasPen = MakePen(LineStyle, LineWidth, LineColour);
  ApplyFill(FillStyle, ToQColor(FillColour.Colour));
}

void TWPPlot::Text(const std::string& text, double x, double y) {
  if (suppressed_) {
    // Nothing is drawn, but the brush ends with the recorded pattern, as after a drawn label.
    CanvasBrush.setStyle(Qt::NoBrush);
    ApplyRecordedFill();
    return;
  }
  // WorldToDevice overwrites x and y, and the label check further down needs the world position.
  const double x0 = x, y0 = y;
  if (!WorldToDevice(x, y)) return;
  std::string shown = text;
  StripLeadingQuotes(shown);
  StripTrailingQuotes(shown);
  const int32_t ax = PixelOf(x), ay = PixelOf(y);
  // The ways to draw are tried in order: the stamp tables first, then the painter. It is a lambda
  // because CheckedLabel is handed it as well.
  auto draw = [&] {
    CanvasBrush.setStyle(Qt::NoBrush);
    if (StampedText(shown, ax, ay)) return;
    const QString q = ToQ(shown);
    Paint([&](QPainter& p) { DrawLabel(p, shown, q, ax, ay, {CanvasFont, FontColour, TextHAlign, TextVAlign}); });
  };
  // True means the label has been dealt with there. Like the other ways out after the conversion,
  // this one puts the recorded fill back.
  if (checkLabels_ && CheckedLabel(text, shown, x0, y0, ax, ay, draw)) {
    ApplyRecordedFill();
    return;
  }
  // A label after a held-back marker joins its pairs when it is the same.
  if (CanFold() && batchState_->JoinsLabel(shown, ax, ay, TextHAlign, TextVAlign, CanvasFont, FontColour)) {
    ApplyRecordedFill();
    return;
  }
  draw();
  ApplyRecordedFill();
}

// Computes the marker's pixels once, so that Marker can compare, hold or draw the same record. It
// divides by the window's width and height, so the window must have been checked before.
DeviceMarker TWPPlot::DeviceMarkerAt(double x, double y) const {
  FixedMarkerFigure figure;
  FixedMarkerFigureOf(MarkerType, x, y, MarkerExtent(Window, MarkerSize), figure);
  DeviceMarker m;
  const PlotWindow& w = Window;
  const double width = DeviceWidth, height = DeviceHeight;
  auto devX = [&](double v) { return (v - w.xmin) / (w.xmax - w.xmin) * width; };
  // World y grows upwards and device y downwards, so ymax lands on row 0.
  auto devY = [&](double v) { return (1.0 - (v - w.ymin) / (w.ymax - w.ymin)) * height; };
  auto device = [&](PlotPoint pt) { return Pixel(devX(pt.x), devY(pt.y)); };
  if (figure.HasCircle) {
    // The diameter is scaled by x alone, as in Circle: with 100 units over 500 pixels, a size of 2
    // gives 10 pixels, 5 to each side of the centre.
    const double cx = devX(x), cy = devY(y), x0 = devX(0), xs = devX(figure.CircleSize);
    const double d = xs - x0;
    m.HasCircle = true;
    m.Left = PixelOf(cx - d / 2);
    m.Top = PixelOf(cy - d / 2);
    m.Right = PixelOf(cx + d / 2);
    m.Bottom = PixelOf(cy + d / 2);
  }
  m.Corners = figure.Corners;
  for (int32_t k = 0; k < figure.Corners; ++k) m.Polygon[k] = device(figure.Polygon[k]);
  m.LineCount = figure.LineCount;
  for (int32_t k = 0; k < figure.LineCount; ++k) {
    m.Lines[k][0] = device(figure.Lines[k].From);
    m.Lines[k][1] = device(figure.Lines[k].To);
  }
  return m;
}

// Makes the marker's pen the current line style as well. An arrow drawn next takes these line
// records until SetLineStyle sets others.
void TWPPlot::TakeMarkerPen() {
  LineStyle = 1;
  LineWidth = MarkerPenWidth(MarkerType);
  LineColour = MarkerColour;
  // The last marker pen is kept, so a row of equal markers does not search the pen table each
  // time.
  if (markerPenWidth_ != LineWidth || markerPenColour_ != LineColour.Colour) {
    markerPen_ = MakePen(LineStyle, LineWidth, LineColour);
    markerPenWidth_ = LineWidth;
    markerPenColour_ = LineColour.Colour;
  }
  if (!(CanvasPen == markerPen_)) CanvasPen = markerPen_;
}

void TWPPlot::Marker(double x, double y) {
  // The pen is taken before the tests, so a suppressed marker leaves the same state as a drawn
  // one.
  TakeMarkerPen();
  if (!CheckWindow() || suppressed_) return;
  const DeviceMarker m = DeviceMarkerAt(x, y);
  if (CanFold()) {
    BatchState& b = *batchState_;
    // Once more after its label, or again straight after itself.
    if (b.Repeats(m, CanvasPen, CanvasBrush)) return;
    // A marker may be held only if drawing it twice sets the same pixels as drawing it once. The
    // one held before is drawn first, which keeps the order.
    if (Overwrites(CanvasPen, CanvasBrush)) {
      FlushFold();
      b.Hold(m, CanvasPen, CanvasBrush);
      return;
    }
  }
  Paint([&](QPainter& p) { DrawDeviceMarker(p, m); });
}

// Gives a rectangle meant to enclose the label's ink, without laying the text out. It errs on the
// large side, since a rectangle too small would miss pixels the label sets. An invalid window
// gives an empty rectangle and no message box.
QRect TWPPlot::TextReach(const std::string& text, double x, double y) {
  if (!PlotWindowIsValid(Window)) return {};
  PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
  const QPaintDevice* device = nullptr;
  if (Printer()) device = printer_;
  else if (box_) device = &box_->Canvas();
  ReachFont& f = reachFont_;
  // The measurements hold for one font on one device; another of either clears the advances to -1,
  // which marks them as not measured.
  if (!f.Valid || f.Device != device || !(f.Font == CanvasFont)) {
    const QFontMetrics fm(CanvasFont, const_cast<QPaintDevice*>(device));
    f.Valid = true;
    f.Font = CanvasFont;
    f.Device = device;
    f.Height = fm.height();
    f.MaxAdvance = fm.maxWidth();
    std::fill(std::begin(f.Advance), std::end(f.Advance), -1);
  }
  // Each character's own advance, rounded up, one pixel more for kerning;
  // characters above 127 at the widest advance.
  int64_t width = 2;
  // Counts bytes, not characters: a character of two bytes above 127 is counted twice at the
  // widest advance, which only enlarges the result. For advances of 8 and 9 the width is 2 + 9 +
  // 10 = 21.
  for (unsigned char c : text) {
    // Tabs and other controls may draw wide: no bound.
    if (c < 32) return QRect(QPoint(-PlotPixelLimit, -PlotPixelLimit), QPoint(PlotPixelLimit, PlotPixelLimit));
    if (c >= 128) {
      width += f.MaxAdvance + 1;
      continue;
    }
    if (f.Advance[c] < 0) {
      const QFontMetricsF fm(CanvasFont, const_cast<QPaintDevice*>(device));
      f.Advance[c] = static_cast<int32_t>(std::ceil(fm.horizontalAdvance(QChar(c))));
    }
    width += f.Advance[c] + 1;
  }
  const int64_t ax = PixelOf(x), ay = PixelOf(y), w = std::min<int64_t>(width, PlotPixelLimit);
  int64_t left = ax, top = ay;
  // The extra pixel makes up for the half lost in the whole-number division.
  if (TextHAlign == 2) left = ax - w / 2 - 1;
  if (TextHAlign == 3) left = ax - w;
  if (TextVAlign == 2) top = ay - f.Height / 2 - 1;
  if (TextVAlign == 3) top = ay - f.Height;
  // Ink may reach past the cell and the advances.
  const int64_t margin = 3 + f.Height / 4;
  auto clampPx = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -PlotPixelLimit, PlotPixelLimit)); };
  return QRect(QPoint(clampPx(left - margin), clampPx(top - margin)),
               QPoint(clampPx(left + w + margin), clampPx(top + f.Height + margin)));
}

// The label's measured cell, without the widening of TextReach. The quotes are stripped and the
// origin is found as for drawing, so the cell matches the label Text places.
QRect TWPPlot::TextCell(const std::string& text, double x, double y) {
  if (!PlotWindowIsValid(Window)) return {};
  PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
  std::string shown = text;
  StripLeadingQuotes(shown);
  StripTrailingQuotes(shown);
  QPaintDevice* device = nullptr;
  if (Printer()) device = printer_;
  else if (box_) device = &box_->Canvas();
  const QFontMetrics fm(CanvasFont, device);
  const int32_t width = fm.horizontalAdvance(ToQ(shown)), height = fm.height();
  int32_t left = 0, top = 0;
  PlotTextOrigin(PixelOf(x), PixelOf(y), width, height, TextHAlign, TextVAlign, left, top);
  return QRect(left, top, width, height);
}

// A rectangle that encloses the marker, square around its point by the larger of the two axis
// scales. Sizes of 20 and 10 pixels give a reach of 0.75 * 20 + 4 = 19.
QRect TWPPlot::MarkerReach(double x, double y) const {
  if (!PlotWindowIsValid(Window)) return {};
  const double s = MarkerExtent(Window, MarkerSize);
  const double sx = std::fabs(s / (Window.xmax - Window.xmin) * DeviceWidth);
  const double sy = std::fabs(s / (Window.ymax - Window.ymin) * DeviceHeight);
  PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
  // The widest figure reaches 0.75 s from its point; the pen and the
  // truncation add a few pixels.
  const double rx = 0.75 * std::max(sx, sy) + 4, ry = rx;
  return QRect(QPoint(PixelOf(x - rx), PixelOf(y - ry)), QPoint(PixelOf(x + rx) + 1, PixelOf(y + ry) + 1));
}

// A snapshot of the style records and the canvas tools. SaveAttributes fills it by position, so
// the order of members matters, and a new one must also go into RestoreAttributes and
// SameAttributes.
struct PlotAttributes {
  int32_t LineStyle, LineWidth;
  PlotColourRec LineColour;
  int32_t TextFont, TextStyle;
  double TextSize;
  PlotColourRec TextColour;
  int32_t TextHAlign, TextVAlign, FillStyle;
  PlotColourRec FillColour;
  int32_t MarkerType;
  double MarkerSize;
  PlotColourRec MarkerColour;
  QPen CanvasPen;
  QBrush CanvasBrush;
  QFont CanvasFont;
  QColor FontColour;
};

// Copies the whole drawing style but not the window or the device. The colours are saved as
// already resolved, so after a change between screen and printer the swap of black and white is
// not redone on restoring.
std::shared_ptr<TWPPlot::Attributes> TWPPlot::SaveAttributes() const {
  return std::make_shared<Attributes>(Attributes{
      LineStyle, LineWidth, LineColour, TextFont, TextStyle, TextSize, TextColour, TextHAlign, TextVAlign, FillStyle,
      FillColour, MarkerType, MarkerSize, MarkerColour, CanvasPen, CanvasBrush, CanvasFont, FontColour});
}

// Puts records and canvas tools back together; restoring only one side would let Arrow or a marker
// bring the other state back.
void TWPPlot::RestoreAttributes(const Attributes& a) {
  LineStyle = a.LineStyle;
  LineWidth = a.LineWidth;
  LineColour = a.LineColour;
  TextFont = a.TextFont;
  TextStyle = a.TextStyle;
  TextSize = a.TextSize;
  TextColour = a.TextColour;
  TextHAlign = a.TextHAlign;
  TextVAlign = a.TextVAlign;
  FillStyle = a.FillStyle;
  FillColour = a.FillColour;
  MarkerType = a.MarkerType;
  MarkerSize = a.MarkerSize;
  MarkerColour = a.MarkerColour;
  CanvasPen = a.CanvasPen;
  CanvasBrush = a.CanvasBrush;
  CanvasFont = a.CanvasFont;
  FontColour = a.FontColour;
}

namespace {
// Compares field by field, so two records with the same drawn colour but different palette numbers
// count as different.
bool SameColour(const PlotColourRec& a, const PlotColourRec& b) {
  return a.Index == b.Index && a.AltIndex == b.AltIndex && a.Name == b.Name && a.Rgb.R == b.Rgb.R &&
         a.Rgb.G == b.Rgb.G && a.Rgb.B == b.Rgb.B && a.RefColour == b.RefColour && a.Colour == b.Colour;
}
}  // namespace

// Sizes are compared exactly, without a tolerance, so a size computed in another way may count as
// a change.
bool TWPPlot::SameAttributes(const Attributes& a, const Attributes& b) {
  return a.LineStyle == b.LineStyle && a.LineWidth == b.LineWidth && SameColour(a.LineColour, b.LineColour) &&
         a.TextFont == b.TextFont && a.TextStyle == b.TextStyle && a.TextSize == b.TextSize &&
         SameColour(a.TextColour, b.TextColour) && a.TextHAlign == b.TextHAlign && a.TextVAlign == b.TextVAlign &&
         a.FillStyle == b.FillStyle && SameColour(a.FillColour, b.FillColour) && a.MarkerType == b.MarkerType &&
         a.MarkerSize == b.MarkerSize && SameColour(a.MarkerColour, b.MarkerColour) && a.CanvasPen == b.CanvasPen &&
         a.CanvasBrush == b.CanvasBrush && a.CanvasFont == b.CanvasFont && a.FontColour == b.FontColour;
}

void TWPPlot::Clear() {
  lineRun_.Open = false;
  if (Printer()) {
    // A printed page cannot be wiped, so clearing starts a new one with the same painter. Styles
    // and tools stay as they are.
    if (printer_ && printerPainter_ && printerPainter_->isActive()) printer_->newPage();
    return;
  }
  // The outline is in the background colour too, so no frame shows. The pen keeps that colour
  // afterwards, and a line style has to be set before lines can be seen again.
  CanvasPen = QPen(Background);
  CanvasBrush = QBrush(Background, Qt::SolidPattern);
  Paint([&](QPainter& p) { p.drawRect(0, 0, DeviceWidth, DeviceHeight); });
  // Only the pattern goes back to the recorded one; the brush keeps the background colour.
  ApplyRecordedFill();
}
