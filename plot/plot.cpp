#include "plot/plot.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QPrinter>
#include <QStaticText>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>

#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "plot/syntax.h"
#include "ui/QtText.h"

// ---------------------------------------------------------------------------
// Palette.

namespace {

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

QColor ToQColor(int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

int32_t FromQColor(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

// A record that holds an arbitrary canvas colour.
void TakeColour(PlotColourRec& rec, const QColor& c) {
  rec.Rgb = {c.red(), c.green(), c.blue()};
  rec.Colour = FromQColor(c);
  rec.RefColour = c.blue() * 65536 + c.green() * 256 + c.red();
}

}  // namespace

int32_t PlotColourValue(const PlotRgb& rgb) { return rgb.R + 256 * rgb.G + 65536 * rgb.B; }

void ResolvePlotColour(int32_t index, bool printer, PlotColourRec& rec) {
  rec.Index = index;
  if (index < 0 || index >= PlotPaletteSize) return;
  int32_t row = index;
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




namespace {
inline int32_t PixelOf(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -PlotPixelLimit) return -PlotPixelLimit;
  if (value >= PlotPixelLimit) return PlotPixelLimit;
  return static_cast<int32_t>(value);
}
}  // namespace

int32_t PlotPixel(double value) { return PixelOf(value); }

// ---------------------------------------------------------------------------
// Figures.

ArrowHeadRec PlotArrowHead(const PlotWindow& w, double x1, double y1, double x2, double y2, double p, double q) {
  ArrowHeadRec r;
  const double L = std::hypot(x2 - x1, y2 - y1);
  r.a = (L != 0 && p >= 0 && p <= L) ? p / L : 0.9;
  r.b = (L != 0 && q >= 0 && q <= L) ? q / L : 0.2;
  r.Head = r.a != 0 && r.b != 0;
  if (!r.Head) return r;
  r.Base = {x1 + (x2 - x1) * r.a, y1 + (y2 - y1) * r.a};
  const double ex = x2 - r.Base.x;
  const double ey = y2 - r.Base.y;
  const double width = w.xmax - w.xmin;
  const double height = w.ymax - w.ymin;
  const double k = (width != height && height != 0) ? width / height : 1.0;
  r.Wing1 = {r.Base.x + r.b * ey * k, r.Base.y - r.b * ex};
  r.Wing2 = {r.Base.x - r.b * ey * k, r.Base.y + r.b * ex};
  return r;
}

MarkerShape MarkerShapeOf(int32_t type) {
  static constexpr std::array<MarkerShape, 8> shapes{
      MarkerShape::Circle,       MarkerShape::CircleCross, MarkerShape::Diamond,       MarkerShape::Square,
      MarkerShape::TriangleDown, MarkerShape::TriangleUp,  MarkerShape::TriangleRight, MarkerShape::TriangleLeft};
  if (type >= 1 && type <= 16) return shapes[static_cast<size_t>((type - 1) % 8)];
  if (type == 17) return MarkerShape::Nothing;
  if (type == 18) return MarkerShape::Plus;
  return MarkerShape::CircleCross;
}

int32_t MarkerPenWidth(int32_t type) { return (type == 1 || type == 2 || type == 17 || type == 18) ? 1 : 2; }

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
  PlotPoint Polygon[4];
  int32_t LineCount = 0;
  PlotSegment Lines[2];
};

void FixedMarkerFigureOf(int32_t type, double x, double y, double s, FixedMarkerFigure& f) {
  const double h = s / 2, t = s / 3, tt = 2 * s / 3;
  auto polygon = [&f](std::initializer_list<PlotPoint> points) {
    for (PlotPoint p : points) f.Polygon[f.Corners++] = p;
  };
  switch (MarkerShapeOf(type)) {
    case MarkerShape::CircleCross:
      f.HasCircle = true;
      f.CircleSize = s;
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
  if (code >= 0 && code <= 5) return styles[static_cast<size_t>(code)];
  return PlotPenStyle::Solid;
}

PlotFillStyle PlotFillStyleOf(int32_t code) {
  static constexpr std::array<PlotFillStyle, 7> styles{
      PlotFillStyle::Solid,           PlotFillStyle::Horizontal,       PlotFillStyle::Vertical,
      PlotFillStyle::ForwardDiagonal, PlotFillStyle::BackwardDiagonal, PlotFillStyle::Cross,
      PlotFillStyle::DiagonalCross};
  if (code >= 1 && code <= 15 && code != 8) return styles[static_cast<size_t>((code - 1) % 8)];
  return PlotFillStyle::None;
}

std::string PlotFontName(int32_t code) {
  static constexpr std::array<const char*, 7> names{"Courier New", "MS Sans Serif", "Times New Roman", "Courier New",
                                                    "Arial",       "Modern",        "Symbol"};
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
  if (code >= 2 && code <= 12) return styles[static_cast<size_t>(code - 2)];
  return {};
}

int32_t PlotFontSize(double s) {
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

void ApplyPlotFontFamily(QFont& font, const std::string& family) {
  const QString name = QString::fromStdString(family);
  // A symbol font has no stand-in: without it the font stays as it was.
  if (family == "Symbol" && !QFontDatabase::hasFamily(name)) return;
  QFont::StyleHint hint = QFont::SansSerif;
  if (family == "Courier New" || family == "Modern") hint = QFont::TypeWriter;
  if (family == "Times New Roman") hint = QFont::Serif;
  font.setFamily(name);
  font.setStyleHint(hint);
  if (hint == QFont::TypeWriter) font.setFamily(FixedPitchFamily(font));
}

// ---------------------------------------------------------------------------
// Paint box.

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Window)) {}

QImage& TPaintBox::Canvas() {
  // The buffer follows the box's size; a new buffer starts in the box colour.
  if (buffer_.size() != size() && !buffer_.paintingActive()) {
    buffer_ = QImage(size(), QImage::Format_RGB32);
    if (!buffer_.isNull()) buffer_.fill(color_);
  }
  return buffer_;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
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

QPen MakePen(int32_t style, int32_t width, const PlotColourRec& colour) {
  // The few pens a drawing uses, made once and shared (the drawing runs on
  // the main thread only).
  struct Made {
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
  made[next] = {style, width, colour.Colour, pen};
  next = (next + 1) % made.size();
  return pen;
}

// Sets the font's cell height (ascent + descent) to the given points.
void SetCellHeight(QFont& font, int32_t points, const QPaintDevice* device) {
  const double dpi = device ? device->logicalDpiY() : 96.0;
  const int target = std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
  font.setPixelSize(target);
  const int cell = QFontMetrics(font, device).height();
  if (cell > 0 && cell != target)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(double(target) * target / cell))));
}

void FatalBox(const std::string& text) { prompt::Ask(prompt::Kind::Error, text, prompt::Cancel, "Error"); }

QPoint Pixel(double x, double y) { return QPoint(PixelOf(x), PixelOf(y)); }

// A marker's figures in device pixels, as the circle, polygon and line
// figures would draw them one by one.
struct DeviceMarker {
  bool HasCircle = false;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Corners = 0;
  QPoint Polygon[4];
  int32_t LineCount = 0;
  QPoint Lines[2][2];

  bool operator==(const DeviceMarker& o) const {
    if (HasCircle != o.HasCircle || Corners != o.Corners || LineCount != o.LineCount) return false;
    if (HasCircle && (Left != o.Left || Top != o.Top || Right != o.Right || Bottom != o.Bottom)) return false;
    for (int32_t k = 0; k < Corners; ++k)
      if (Polygon[k] != o.Polygon[k]) return false;
    for (int32_t k = 0; k < LineCount; ++k)
      if (Lines[k][0] != o.Lines[k][0] || Lines[k][1] != o.Lines[k][1]) return false;
    return true;
  }
};

void DrawDeviceMarker(QPainter& p, const DeviceMarker& m) {
  if (m.HasCircle) p.drawEllipse(m.Left, m.Top, m.Right - m.Left, m.Bottom - m.Top);
  if (m.Corners > 0) p.drawPolygon(m.Polygon, m.Corners);
  for (int32_t k = 0; k < m.LineCount; ++k) p.drawLine(m.Lines[k][0], m.Lines[k][1]);
}

// The pixels a figure changes and those it sets whatever lay below, as rows
// of bits over a rectangle relative to the figure's point.
struct PixelBits {
  QRect Rect;
  int32_t Words = 0;  // per row
  std::vector<uint64_t> Touched, Set;
  void Start(const QRect& rect) {
    Rect = rect;
    Words = rect.isEmpty() ? 0 : (rect.width() + 63) / 64;
    Touched.assign(static_cast<size_t>(Words) * static_cast<size_t>(std::max(0, rect.height())), 0);
    Set = Touched;
    Trimmed = false;
  }
  // x, y from the rectangle's corner.
  void Mark(int32_t x, int32_t y, bool set) {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(Words) + static_cast<size_t>(x / 64);
    const uint64_t bit = uint64_t{1} << (x % 64);
    Touched[i] |= bit;
    if (set) Set[i] |= bit;
  }
  // True when every changed pixel at this place is in the cover; else the
  // set ones are added.
  bool CoverAt(PlotCover& cover, QPoint at) {
    if (HoldsAt(cover, at)) return true;
    TakeAt(cover, at);
    return false;
  }
  // Every changed pixel at this place in the cover; the set ones added. Only
  // the rows with a bit are looked at.
  bool HoldsAt(const PlotCover& cover, QPoint at) {
    Trim();
    return cover.Holds(Rows(TouchedRows, at), Words, Touched.data() + TouchedRows.first * Words);
  }
  void TakeAt(PlotCover& cover, QPoint at) {
    Trim();
    cover.Take(Rows(SetRows, at), Words, Set.data() + SetRows.first * Words);
  }

 private:
  // The first row with a bit and the row after the last, of Touched and of
  // Set; found at first use.
  bool Trimmed = false;
  std::pair<int32_t, int32_t> TouchedRows{0, 0}, SetRows{0, 0};
  QRect Rows(std::pair<int32_t, int32_t> rows, QPoint at) const {
    return QRect(Rect.left() + at.x(), Rect.top() + rows.first + at.y(), Rect.width(), rows.second - rows.first);
  }
  void Trim() {
    if (Trimmed) return;
    Trimmed = true;
    auto rows = [this](const std::vector<uint64_t>& bits) {
      const int32_t h = std::max(0, Rect.height());
      auto any = [&](int32_t r) {
        for (int32_t j = 0; j < Words; ++j)
          if (bits[static_cast<size_t>(r * Words + j)]) return true;
        return false;
      };
      int32_t first = 0, end = h;
      while (first < end && !any(first)) ++first;
      while (end > first && !any(end - 1)) --end;
      return std::pair{first, end};
    };
    TouchedRows = rows(Touched);
    SetRows = rows(Set);
  }
};

// A rectangle the figure may change anywhere in, setting nothing surely.
bool CoverRect(PlotCover& cover, const QRect& r) {
  if (r.isEmpty()) return false;
  // Figures before it pass through it in ways not known.
  cover.Unknown(r);
  if (r.width() > 4096 || r.height() > 4096) return !r.intersects(QRect(0, 0, cover.Width(), cover.Height()));
  const int32_t words = (r.width() + 63) / 64;
  std::vector<uint64_t> ones(static_cast<size_t>(words) * static_cast<size_t>(r.height()), ~uint64_t{0});
  if (const int tail = r.width() % 64; tail != 0)
    for (int y = 0; y < r.height(); ++y) ones[static_cast<size_t>(y * words + words - 1)] = (uint64_t{1} << tail) - 1;
  return cover.Holds(r, words, ones.data());
}

// A marker drawn once into an image and then copied to each place: the
// same pixels, as the figures are aliased and opaque and their rasterising
// does not change when moved by whole pixels.
struct MarkerSprite {
  DeviceMarker Shape;  // moved to Shape's own corner
  QPen Pen;
  QBrush Brush;
  QPoint Offset;  // of the image from the corner
  QImage Image;
  bool Usable = false;
  // The image's pixels that it draws, all opaque, with their values;
  // made on first use.
  std::vector<QPoint> Drawn;
  std::vector<QRgb> Values;
  std::vector<uint32_t> Offsets;  // of Drawn in a canvas of OffsetStride
  qsizetype OffsetStride = -1;
  bool HasDrawn = false;
  // The sprite set into an RGB32 canvas at the image's corner, as drawing
  // the image sets it: every pixel is opaque or left.
  void CopyInto(const QImage& canvas, QPoint at) {
    if (!HasDrawn) {
      HasDrawn = true;
      for (int y = 0; y < Image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
          if (qAlpha(line[x]) == 255) {
            Drawn.push_back(QPoint(x, y));
            Values.push_back(line[x]);
          }
      }
    }
    // Into the buffer the painter draws into: no detach while painting.
    uchar* bits = const_cast<uchar*>(canvas.constBits());
    const qsizetype stride = canvas.bytesPerLine();
    const bool inside = canvas.rect().contains(QRect(at, Image.size()));
    if (inside) {
      // The pixels' byte offsets from the corner, made once for the stride.
      if (OffsetStride != stride) {
        Offsets.clear();
        for (QPoint p : Drawn) Offsets.push_back(static_cast<uint32_t>(p.y() * stride + p.x() * 4));
        OffsetStride = stride;
      }
      uchar* corner = bits + at.y() * stride + at.x() * 4;
      for (size_t k = 0; k < Offsets.size(); ++k) *reinterpret_cast<QRgb*>(corner + Offsets[k]) = Values[k];
      return;
    }
    for (size_t k = 0; k < Drawn.size(); ++k) {
      const int x = at.x() + Drawn[k].x(), y = at.y() + Drawn[k].y();
      if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) continue;
      reinterpret_cast<QRgb*>(bits + y * stride)[x] = Values[k];
    }
  }
  // Its pixels, all set, relative to the image's corner; made on first use.
  bool HasBits = false;
  PixelBits Bits;
  PixelBits& BitsOf() {
    if (HasBits) return Bits;
    HasBits = true;
    Bits.Start(Image.rect());
    for (int y = 0; y < Image.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
      for (int x = 0; x < Image.width(); ++x)
        if (qAlpha(line[x]) != 0) Bits.Mark(x, y, true);
    }
    return Bits;
  }
};

QPoint MarkerCorner(const DeviceMarker& m) {
  int x = std::numeric_limits<int>::max(), y = std::numeric_limits<int>::max();
  auto take = [&](QPoint p) {
    x = std::min(x, p.x());
    y = std::min(y, p.y());
  };
  if (m.HasCircle) {
    take({m.Left, m.Top});
    take({m.Right, m.Bottom});
  }
  for (int32_t k = 0; k < m.Corners; ++k) take(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    take(m.Lines[k][0]);
    take(m.Lines[k][1]);
  }
  return x == std::numeric_limits<int>::max() ? QPoint() : QPoint(x, y);
}

DeviceMarker Moved(const DeviceMarker& m, QPoint by) {
  DeviceMarker r = m;
  r.Left += by.x();
  r.Right += by.x();
  r.Top += by.y();
  r.Bottom += by.y();
  for (int32_t k = 0; k < r.Corners; ++k) r.Polygon[k] += by;
  for (int32_t k = 0; k < r.LineCount; ++k) {
    r.Lines[k][0] += by;
    r.Lines[k][1] += by;
  }
  return r;
}

size_t HashOf(const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
  size_t h = 0;
  auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  auto point = [&mix](QPoint p) {
    mix((static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32) | static_cast<uint32_t>(p.y()));
  };
  mix(static_cast<uint64_t>(m.HasCircle) | static_cast<uint64_t>(m.Corners) << 8 |
      static_cast<uint64_t>(m.LineCount) << 16);
  if (m.HasCircle) {
    point({m.Left, m.Top});
    point({m.Right, m.Bottom});
  }
  for (int32_t k = 0; k < m.Corners; ++k) point(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    point(m.Lines[k][0]);
    point(m.Lines[k][1]);
  }
  mix(pen.color().rgba() | static_cast<uint64_t>(pen.style()) << 32);
  mix(std::bit_cast<uint64_t>(pen.widthF()));
  mix(brush.color().rgba() | static_cast<uint64_t>(brush.style()) << 32);
  return h;
}

void BuildSprite(MarkerSprite& s) {
  s.Usable = false;
  // The figure's extent from its corner, with room for the pen.
  int right = 0, bottom = 0;
  auto take = [&](QPoint p) {
    right = std::max(right, p.x());
    bottom = std::max(bottom, p.y());
  };
  const DeviceMarker& m = s.Shape;
  if (m.HasCircle) take({std::max(m.Left, m.Right), std::max(m.Top, m.Bottom)});
  for (int32_t k = 0; k < m.Corners; ++k) take(m.Polygon[k]);
  for (int32_t k = 0; k < m.LineCount; ++k) {
    take(m.Lines[k][0]);
    take(m.Lines[k][1]);
  }
  const int pad = static_cast<int>(std::ceil(s.Pen.widthF())) + 2;
  constexpr int kLargest = 160;
  if (right + 2 * pad > kLargest || bottom + 2 * pad > kLargest) return;
  s.Image = QImage(right + 2 * pad + 1, bottom + 2 * pad + 1, QImage::Format_ARGB32_Premultiplied);
  if (s.Image.isNull()) return;
  s.Image.fill(Qt::transparent);
  QPainter p;
  if (!p.begin(&s.Image)) return;
  p.setPen(s.Pen);
  p.setBrush(s.Brush);
  p.setBackgroundMode(Qt::TransparentMode);
  DrawDeviceMarker(p, Moved(m, QPoint(pad, pad)));
  p.end();
  s.Offset = QPoint(-pad, -pad);
  // Every pixel fully drawn or untouched, or the copy would blend.
  for (int y = 0; y < s.Image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(s.Image.constScanLine(y));
    for (int x = 0; x < s.Image.width(); ++x)
      if (qAlpha(line[x]) != 0 && qAlpha(line[x]) != 255) return;
  }
  s.Usable = true;
}

// A figure drawn with this pen and brush sets each pixel it covers to a
// value of its own, whatever was there: drawing it again changes nothing.
// A pen whose strokes set their pixels to its colour.
bool OpaquePen(const QPen& pen) { return pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern; }

bool Overwrites(const QPen& pen, const QBrush& brush) {
  if (pen.style() != Qt::NoPen && !OpaquePen(pen)) return false;
  if (brush.style() == Qt::NoBrush) return true;
  return brush.style() <= Qt::DiagCrossPattern && brush.color().alpha() == 255 && brush.transform().isIdentity();
}

// The tables of one label pixel, learned from labels of the same colour
// whose tables were read off in full: by what the pixel becomes over black
// and over white. A key seen with different tables is not used.
// Scratch images for drawing labels apart, kept with their size.
struct Scratch {
  QImage Image;
  QImage& For(const QSize& size, const QImage& like) {
    if (Image.width() < size.width() || Image.height() < size.height() || Image.format() != QImage::Format_RGB32)
      Image = QImage(std::max(size.width(), Image.width()), std::max(size.height(), Image.height()),
                     QImage::Format_RGB32);
    Image.setDotsPerMeterX(like.dotsPerMeterX());
    Image.setDotsPerMeterY(like.dotsPerMeterY());
    return Image;
  }
};

// The tables the labels of one colour take their pixels' channels through:
// each table kept once with what runs of passes and the levels make of it,
// and the tables learned by how a pixel comes out over black and over white.
struct TablePool {
  using Values = std::array<uint8_t, 256>;
  struct Table {
    Values Pass;
    bool Monotone = true, Constant = true;
    // Where passes end (a value no pass changes) and after how many; no
    // end: Steps 0xFFFF. Worked out at first use (Walked).
    mutable Values End;
    mutable std::array<uint16_t, 256> Steps;
    // How a rising table takes the lowest and highest levels (see
    // PlotCover::Levels); worked out at first use (Swept).
    mutable std::array<int16_t, 256> MaxBelow;  // the largest value taken to z or below; -1 none
    mutable std::array<int16_t, 256> MinAbove;  // the smallest value taken to z or above; 256 none
    mutable bool Walked = false, Swept = false;
    const Table& Walk() const {
      if (!Walked) WalkPasses(*this);
      return *this;
    }
    const Table& Sweep() const {
      if (!Swept) SweepLevels(*this);
      return *this;
    }
  };
  using Triple = std::array<uint16_t, 3>;
  // The tables of the pixels that came out one way. Pixels of other tables
  // may come out the same way over the greys of kOver: then every triple of
  // tables seen so is kept, and the greys that tell them apart.
  struct Learned {
    uint16_t T[3] = {0, 0, 0};
    bool Ambiguous = false;       // more than one triple
    bool Unusable = false;        // too many to tell apart
    std::vector<Triple> Triples;  // when ambiguous, T's first
    std::vector<uint8_t> Probe;   // greys that tell the triples apart
    // Takes the triple of a pixel that came out this way; false when the
    // triple is new.
    bool Knows(const Triple& t) const {
      if (!Ambiguous) return std::equal(t.begin(), t.end(), T);
      return std::find(Triples.begin(), Triples.end(), t) != Triples.end();
    }
  };
  static constexpr size_t kMaxTriples = 8;
  static constexpr size_t kMaxProbe = 6;
  void AddTriple(Learned& l, const Triple& t) {
    if (l.Knows(t) || l.Unusable) return;
    if (!l.Ambiguous) l.Triples.push_back({l.T[0], l.T[1], l.T[2]});
    l.Ambiguous = true;
    l.Triples.push_back(t);
    if (l.Triples.size() > kMaxTriples) {
      l.Unusable = true;
      return;
    }
    // Greedily, the grey that tells most pairs not yet told apart.
    l.Probe.clear();
    const size_t n = l.Triples.size();
    std::vector<std::pair<size_t, size_t>> open;
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b) open.emplace_back(a, b);
    auto differ = [&](size_t a, size_t b, int v) {
      for (size_t ch = 0; ch < 3; ++ch)
        if (Tables[l.Triples[a][ch]].Pass[static_cast<size_t>(v)] !=
            Tables[l.Triples[b][ch]].Pass[static_cast<size_t>(v)])
          return true;
      return false;
    };
    while (!open.empty()) {
      int best = -1;
      size_t told = 0;
      for (int v = 0; v < 256; ++v) {
        size_t k = 0;
        for (auto [a, b] : open) k += differ(a, b, v);
        if (k > told) {
          told = k;
          best = v;
        }
      }
      if (best < 0 || l.Probe.size() >= kMaxProbe) {
        l.Unusable = true;
        return;
      }
      l.Probe.push_back(static_cast<uint8_t>(best));
      std::erase_if(open, [&](auto pair) { return differ(pair.first, pair.second, best); });
    }
  }
  std::deque<Table> Tables;  // 0 is the identity
  std::vector<const uint8_t*> PassOf;  // each table's Pass
  std::vector<const Table*> TableOf;   // each table, for reading it at once
  // Every table's Pass one after the other, table k at k * 256; grown to
  // the tables made so far by Flatten.
  std::vector<uint8_t> Flat;
  const uint8_t* Flatten() {
    for (size_t k = Flat.size() / 256; k < PassOf.size(); ++k) Flat.insert(Flat.end(), PassOf[k], PassOf[k] + 256);
    return Flat.data();
  }
  struct ValuesHash {
    size_t operator()(const Values& v) const {
      uint64_t h = 0x9E3779B97F4A7C15ull;
      for (size_t k = 0; k < v.size(); k += 8) {
        uint64_t w;
        std::memcpy(&w, v.data() + k, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      }
      return static_cast<size_t>(h ^ (h >> 31));
    }
  };
  std::unordered_map<Values, uint16_t, ValuesHash> Index;
  // How a pixel comes out over the greys of kOver, which tells the tables
  // of a label's pixel apart (those that two pixels share over black and
  // over white alone may differ over the greys between).
  static constexpr int kOvers = 16;
  static constexpr int kOver[kOvers] = {0, 255, 3, 20, 37, 54, 71, 88, 105, 122, 139, 156, 173, 190, 207, 224};
  struct Over {
    QRgb V[kOvers];
    bool operator==(const Over& o) const { return std::equal(V, V + kOvers, o.V); }
  };
  struct OverHash {
    size_t operator()(const Over& o) const {
      uint64_t h = 0x9E3779B97F4A7C15ull;
      for (QRgb v : o.V) h = (h ^ (v & 0xFFFFFFu)) * 0xBF58476D1CE4E5B9ull;
      return static_cast<size_t>(h ^ (h >> 31));
    }
  };
  std::unordered_map<Over, Learned, OverHash> ByKey;
  // The drawing made over each grey of kOver, in bands of its height one
  // below the other, from the top of the painter's image.
  template <typename Draw>
  static void DrawOvers(QPainter& sp, int w, int h, Draw draw) {
    for (int k = 0; k < kOvers; ++k) {
      const QRect band(0, k * h, w, h);
      sp.setClipRect(band);
      sp.fillRect(band, QColor(kOver[k], kOver[k], kOver[k]));
      draw(sp, QPoint(0, k * h));
    }
  }
  // How a pixel the drawing leaves comes out.
  static const Over& Untouched() {
    static const Over over = [] {
      Over o;
      for (int k = 0; k < kOvers; ++k) o.V[k] = qRgb(kOver[k], kOver[k], kOver[k]) & 0xFFFFFFu;
      return o;
    }();
    return over;
  }
  static Over OverAt(const QImage& image, int x, int y, int h) {
    Over o;
    for (int k = 0; k < kOvers; ++k)
      o.V[k] = reinterpret_cast<const QRgb*>(image.constScanLine(y + k * h))[x] & 0xFFFFFFu;
    return o;
  }

  TablePool() {
    Values identity;
    for (int v = 0; v < 256; ++v) identity[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    Add(identity);
  }
  // The table's index; -1 when the pool is full.
  int32_t Add(const Values& t) {
    if (const auto it = Index.find(t); it != Index.end()) return it->second;
    if (Tables.size() > 0xFFFF) return -1;
    const uint16_t k = static_cast<uint16_t>(Tables.size());
    Index.emplace(t, k);
    Table& x = Tables.emplace_back();
    x.Pass = t;
    Finish(x);
    PassOf.push_back(x.Pass.data());
    TableOf.push_back(&x);
    return k;
  }
  const Table& operator[](uint16_t k) const { return *TableOf[k]; }

  // Whether the pool has been seeded and has learned from a sample of the
  // labels' characters.
  bool Sampled = false;
  // The tables of every pixel a glyph of this opaque colour covers by a
  // share of a / 255 and no other glyph touches, as the raster engine
  // blends them: c * a + v * (255 - a), each product divided by 255 with
  // its rounding. Pixels two glyphs touch come out otherwise and are
  // learned by drawing; a drawn pixel that comes out like a seed but differs
  // makes that way of coming out ambiguous (Learn).
  void Seed(QRgb colour) {
    if (qAlpha(colour) != 255) return;
    auto mul = [](int x, int a) {
      const int t = x * a;
      return (t + (t >> 8) + 0x80) >> 8;
    };
    const int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    for (int a = 1; a <= 255; ++a) {
      Values v[3];
      Triple t;
      for (size_t ch = 0; ch < 3; ++ch) {
        for (int g = 0; g < 256; ++g)
          v[ch][static_cast<size_t>(g)] = static_cast<uint8_t>(mul(c[ch], a) + mul(g, 255 - a));
        const int32_t index = Add(v[ch]);
        if (index < 0) return;
        t[ch] = static_cast<uint16_t>(index);
      }
      Over key;
      for (int k = 0; k < kOvers; ++k) {
        const size_t g = static_cast<size_t>(kOver[k]);
        key.V[k] = qRgb(v[0][g], v[1][g], v[2][g]) & 0xFFFFFFu;
      }
      Learned l;
      std::copy(t.begin(), t.end(), l.T);
      ByKey.emplace(key, l);
    }
  }
  // Learns how the pixels of a drawing of the given size come out over each
  // grey: the drawing is made over black and over white, then over the
  // greys between and read only where it shows pixels not learned yet.
  // draw (painter, offset) draws it with its top left corner at offset.
  template <typename Draw>
  bool Learn(const QImage& like, const QFont& font, const QPen& pen, QSize size, Draw draw, Scratch& scratch);

 private:
  static void Finish(Table& x) {
    const Values& t = x.Pass;
    for (int v = 1; v < 256; ++v) {
      if (t[static_cast<size_t>(v)] < t[static_cast<size_t>(v - 1)]) x.Monotone = false;
      if (t[static_cast<size_t>(v)] != t[0]) x.Constant = false;
    }
  }
  static void WalkPasses(const Table& x) {
    x.Walked = true;
    const Values& t = x.Pass;
    // Each value's walk to where it stays, shared by the values it meets.
    std::array<uint8_t, 256> state{};  // 0 not seen, 1 on the walk, 2 done
    for (int v0 = 0; v0 < 256; ++v0) {
      if (state[static_cast<size_t>(v0)] == 2) continue;
      uint8_t path[257];
      int n = 0;
      int v = v0;
      while (state[static_cast<size_t>(v)] == 0) {
        state[static_cast<size_t>(v)] = 1;
        path[n++] = static_cast<uint8_t>(v);
        if (t[static_cast<size_t>(v)] == v) break;
        v = t[static_cast<size_t>(v)];
      }
      // v is a fixed point just walked, a done value, or a value of a cycle.
      uint8_t end = 0;
      uint16_t steps = 0;
      int k = n;
      if (state[static_cast<size_t>(v)] == 1 && t[static_cast<size_t>(v)] == v) {
        end = static_cast<uint8_t>(v);
        steps = 0;
        --k;
        x.End[static_cast<size_t>(v)] = end;
        x.Steps[static_cast<size_t>(v)] = 0;
        state[static_cast<size_t>(v)] = 2;
      } else if (state[static_cast<size_t>(v)] == 2) {
        end = x.End[static_cast<size_t>(v)];
        steps = x.Steps[static_cast<size_t>(v)];
      } else {
        steps = 0xFFFF;  // a cycle: no end
      }
      while (k-- > 0) {
        const uint8_t u = path[k];
        if (steps != 0xFFFF) ++steps;
        x.End[u] = end;
        x.Steps[u] = steps;
        state[u] = 2;
      }
    }
  }
  static void SweepLevels(const Table& x) {
    x.Swept = true;
    const Values& t = x.Pass;
    if (!x.Monotone || x.Constant) return;
    // Sweeps over the rising table.
    int v = -1;
    for (int z = 0; z < 256; ++z) {
      while (v < 255 && t[static_cast<size_t>(v + 1)] <= z) ++v;
      x.MaxBelow[static_cast<size_t>(z)] = static_cast<int16_t>(v);
    }
    v = 256;
    for (int z = 255; z >= 0; --z) {
      while (v > 0 && t[static_cast<size_t>(v - 1)] >= z) --v;
      x.MinAbove[static_cast<size_t>(z)] = static_cast<int16_t>(v);
    }
  }
};

template <typename Draw>
bool TablePool::Learn(const QImage& like, const QFont& font, const QPen& pen, QSize size, Draw draw,
                      Scratch& scratch) {
  const int w = size.width(), h = size.height();
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  QImage& image = scratch.For(QSize(w, kOvers * h), like);
  QPainter sp;
  if (!sp.begin(&image)) return false;
  sp.setFont(font);
  sp.setPen(pen);
  sp.setBackgroundMode(Qt::TransparentMode);
  DrawOvers(sp, w, h, draw);
  // Every pixel the drawing changes whose tables are not known to differ
  // between pixels that come out alike, by how they come out: those learned
  // already are checked, so that a second kind of pixel behind one way of
  // coming out makes it ambiguous.
  std::unordered_map<Over, std::vector<QPoint>, OverHash> fresh;
  constexpr size_t kSamples = 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Over key = OverAt(image, x, y, h);
      if (key == Untouched()) continue;
      std::vector<QPoint>& seen = fresh[key];
      if (seen.size() < kSamples) seen.push_back(QPoint(x, y));
    }
  if (fresh.empty()) return true;
  std::vector<QPoint> at;
  for (const auto& [key, seen] : fresh) at.insert(at.end(), seen.begin(), seen.end());
  // By sample, then channel, then grey.
  std::vector<uint8_t> values(at.size() * 3 * 256);
  for (size_t i = 0; i < at.size(); ++i)
    for (int k = 0; k < kOvers; ++k) {
      const QRgb px = reinterpret_cast<const QRgb*>(image.constScanLine(at[i].y() + k * h))[at[i].x()];
      uint8_t* c = &values[i * 3 * 256];
      c[kOver[k]] = static_cast<uint8_t>(qRed(px));
      c[256 + kOver[k]] = static_cast<uint8_t>(qGreen(px));
      c[512 + kOver[k]] = static_cast<uint8_t>(qBlue(px));
    }
  const QRect top(0, 0, w, h);
  sp.setClipRect(top);
  for (int v = 1; v < 255; ++v) {
    if (std::find(kOver, kOver + kOvers, v) != kOver + kOvers) continue;
    sp.fillRect(top, QColor(v, v, v));
    draw(sp, QPoint(0, 0));
    for (size_t i = 0; i < at.size(); ++i) {
      const QRgb px = reinterpret_cast<const QRgb*>(image.constScanLine(at[i].y()))[at[i].x()];
      uint8_t* c = &values[i * 3 * 256];
      c[v] = static_cast<uint8_t>(qRed(px));
      c[256 + v] = static_cast<uint8_t>(qGreen(px));
      c[512 + v] = static_cast<uint8_t>(qBlue(px));
    }
  }
  sp.end();
  size_t i = 0;
  for (const auto& [key, seen] : fresh) {
    const auto known = ByKey.find(key);
    Learned l = known != ByKey.end() ? known->second : Learned{};
    for (size_t k = 0; k < seen.size(); ++k, ++i) {
      const uint8_t* c = &values[i * 3 * 256];
      Triple t;
      for (size_t ch = 0; ch < 3; ++ch) {
        Values v;
        std::copy_n(c + ch * 256, 256, v.begin());
        const int32_t index = Add(v);
        if (index < 0) return false;
        t[ch] = static_cast<uint16_t>(index);
      }
      if (k == 0 && known == ByKey.end()) std::copy(t.begin(), t.end(), l.T);
      else AddTriple(l, t);
    }
    ByKey.insert_or_assign(key, l);
  }
  return true;
}

// How one pass of a label changes the canvas: each channel of each pixel it
// touches goes through a table of that channel's value alone. The tables are
// read off by drawing the label once over each of the 256 greys (or taken
// from the pool by how its pixels come out over black and over white); a
// run of passes is then worked out without drawing. The first passes are
// compared with drawn ones, and any difference puts the tables out of use.
struct LabelBlend {
  QRgb Colour = 0;
  QRect Rect;  // relative to the label's baseline origin
  bool Usable = false;
  int32_t Checks = 0;  // passes found equal to a drawn one
  std::shared_ptr<TablePool> Pool;
  // A pixel the label changes: its tables for red, green and blue (0 leaves
  // the channel).
  struct Pixel {
    int16_t X = 0;  // relative to Rect's corner
    int16_t Y = 0;
    uint16_t Table[3] = {0, 0, 0};
  };
  std::vector<Pixel> Pixels;

  static constexpr int32_t kChecks = 8;

  // The pixels it changes, and those every channel of which it sets to one
  // value whatever lay below; relative to the baseline origin.
  bool HasBits = false;
  PixelBits Bits;
  PixelBits& BitsOf() {
    if (HasBits) return Bits;
    HasBits = true;
    const TablePool& pool = *Pool;
    auto constant = [&pool](uint16_t k) { return k != 0 && pool[k].Constant; };
    Bits.Start(Rect);
    for (const Pixel& e : Pixels)
      Bits.Mark(e.X, e.Y, constant(e.Table[0]) && constant(e.Table[1]) && constant(e.Table[2]));
    return Bits;
  }

  // Where each row's pixels start in Pixels, when they go row by row and
  // from left to right in a row (else Sorted is false).
  struct RowStarts {
    const Pixel* Of = nullptr;  // the Pixels they were found for
    size_t Count = 0;
    bool Sorted = false;
    std::vector<uint32_t> Start;  // by row of Rect, and one more
  };
  RowStarts Rows;
  bool MakeRows() {
    RowStarts& w = Rows;
    if (w.Of == Pixels.data() && w.Count == Pixels.size()) return w.Sorted;
    w.Of = Pixels.data();
    w.Count = Pixels.size();
    w.Sorted = false;
    w.Start.assign(static_cast<size_t>(Rect.height()) + 1, 0);
    int prevY = -1, prevX = -1;
    for (const Pixel& e : Pixels) {
      if (e.Y < prevY || (e.Y == prevY && e.X <= prevX) || e.Y >= Rect.height() || e.X < 0) return false;
      prevY = e.Y;
      prevX = e.X;
      ++w.Start[static_cast<size_t>(e.Y) + 1];
    }
    for (size_t r = 1; r < w.Start.size(); ++r) w.Start[r] += w.Start[r - 1];
    w.Sorted = true;
    return true;
  }

  // The label drawn before the later figures of cover at its baseline
  // origin: each of its pixels not set taken through its tables, and set
  // when the later figures then take every value to one. Rows whose pixels
  // are all set are passed over by their bits.
  void Through(PlotCover& cover, QPoint at) {
    const TablePool& pool = *Pool;
    const QPoint corner = at + Rect.topLeft();
    const int width = cover.Width(), height = cover.Height();
    auto step = [&pool](uint16_t k, int16_t& low, int16_t& high) {
      const TablePool::Table& l = pool[k];
      if (l.Constant) {
        low = 255;
        high = 0;
      } else if (!l.Monotone) {
        low = -1;
        high = 256;
      } else {
        l.Sweep();
        low = low >= 0 && l.Pass[0] <= low ? l.MaxBelow[static_cast<size_t>(low)] : -1;
        high = high <= 255 && l.Pass[255] >= high ? l.MinAbove[static_cast<size_t>(high)] : 256;
      }
    };
    auto constant = [&pool](uint16_t k) { return k != 0 && pool[k].Constant; };
    PlotCover::Row row{};
    // One pixel not set at device (x, y), its bit in the row given.
    auto take = [&](const Pixel& e, int x, int y, uint64_t& word, uint64_t bit) {
      if (row.Unknown && (row.Unknown[static_cast<uint32_t>(x + PlotCover::kPad) / 64] & bit)) {
        // Only a pixel this label sets is known.
        if (constant(e.Table[0]) && constant(e.Table[1]) && constant(e.Table[2])) word |= bit;
        return;
      }
      if (!row.Level) row.Level = cover.LevelsRow(y);
      PlotCover::Levels& lv = row.Level[x];
      bool set = true;
      if (e.Table[0] == e.Table[1] && e.Table[1] == e.Table[2] && lv.Low[0] == lv.Low[1] &&
          lv.Low[1] == lv.Low[2] && lv.High[0] == lv.High[1] && lv.High[1] == lv.High[2]) {
        // A grey pixel: one channel for the three.
        if (e.Table[0] != 0) step(e.Table[0], lv.Low[0], lv.High[0]);
        lv.Low[1] = lv.Low[2] = lv.Low[0];
        lv.High[1] = lv.High[2] = lv.High[0];
        set = lv.Low[0] >= 255 || lv.High[0] <= 0;
      } else {
        for (size_t ch = 0; ch < 3; ++ch) {
          if (e.Table[ch] != 0) step(e.Table[ch], lv.Low[ch], lv.High[ch]);
          if (lv.Low[ch] < 255 && lv.High[ch] > 0) set = false;
        }
      }
      if (set) word |= bit;
    };
    const PixelBits& bits = BitsOf();
    constexpr int32_t kMostWords = 16;
    if (MakeRows() && bits.Words <= kMostWords && cover.Walkable(QRect(corner, Rect.size()), bits.Words)) {
      const uint32_t left = static_cast<uint32_t>(corner.x() + PlotCover::kPad);
      const uint32_t shift = left % 64;
      uint64_t open[kMostWords];
      for (int r = 0; r < Rect.height(); ++r) {
        const uint32_t first = Rows.Start[static_cast<size_t>(r)], last = Rows.Start[static_cast<size_t>(r) + 1];
        const int y = corner.y() + r;
        if (first == last || y < 0 || y >= height) continue;
        row = cover.RowAt(y);
        // The label's pixels of this row not set yet (off the device all
        // count as set).
        const uint64_t* set = row.Set + left / 64;
        const uint64_t* touched = bits.Touched.data() + static_cast<size_t>(r) * static_cast<size_t>(bits.Words);
        uint64_t any = 0;
        for (int32_t j = 0; j < bits.Words; ++j) {
          const uint64_t covered = shift ? (set[j] >> shift) | (set[j + 1] << (64 - shift)) : set[j];
          open[j] = touched[j] & ~covered;
          any |= open[j];
        }
        if (!any) continue;
        for (uint32_t k = first; k < last; ++k) {
          const Pixel& e = Pixels[k];
          if (!(open[e.X / 64] >> (e.X % 64) & 1)) continue;
          const int x = corner.x() + e.X;
          const uint32_t b = static_cast<uint32_t>(x + PlotCover::kPad);
          take(e, x, y, row.Set[b / 64], uint64_t{1} << (b % 64));
        }
      }
      return;
    }
    int rowOf = std::numeric_limits<int>::min();
    bool inRow = false;
    for (const Pixel& e : Pixels) {
      const int x = corner.x() + e.X, y = corner.y() + e.Y;
      if (y != rowOf) {
        rowOf = y;
        inRow = y >= 0 && y < height;
        if (inRow) row = cover.RowAt(y);
      }
      if (!inRow || x < 0 || x >= width) continue;
      const uint32_t b = static_cast<uint32_t>(x + PlotCover::kPad);
      const uint64_t bit = uint64_t{1} << (b % 64);
      uint64_t& word = row.Set[b / 64];
      if (word & bit) continue;
      take(e, x, y, word, bit);
    }
  }

  // Starts a build for a label in this pen over this rectangle: false when
  // no tables can be made for it.
  bool Begin(const QImage& canvas, const QPen& pen, const QRect& rect) {
    Colour = pen.color().rgba();
    Rect = rect;
    Usable = false;
    return canvas.format() == QImage::Format_RGB32 && !rect.isEmpty() && rect.width() <= 0x7FFF &&
           rect.height() <= 0x3FFF;
  }

  // From the label drawn over the greys of kOver and the tables the pool
  // learned from earlier labels of this colour; false (nothing made) when a
  // pixel's tables were not learned.
  template <typename Draw>
  bool BuildLearned(const QImage& canvas, const QFont& font, const QPen& pen, const QRect& rect, Draw draw,
                    Scratch& scratch) {
    const TablePool& pool = *Pool;
    if (!Begin(canvas, pen, rect) || pool.ByKey.empty()) return false;
    const int h = rect.height();
    QImage& image = scratch.For(QSize(rect.width(), (TablePool::kOvers + TablePool::kMaxProbe) * h), canvas);
    QPainter sp;
    if (!sp.begin(&image)) return false;
    sp.setFont(font);
    sp.setPen(pen);
    sp.setBackgroundMode(Qt::TransparentMode);
    auto placed = [&](QPainter& p, QPoint off) { draw(p, off - rect.topLeft()); };
    TablePool::DrawOvers(sp, rect.width(), h, placed);
    std::vector<Pixel> pixels;
    // Pixels of ambiguous ways of coming out, told apart below.
    std::vector<std::pair<size_t, const TablePool::Learned*>> ambiguous;
    TablePool::Over lastKey{};
    const TablePool::Learned* last = nullptr;
    for (int y = 0; y < h; ++y) {
      const QRgb* black = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      const QRgb* white = reinterpret_cast<const QRgb*>(image.constScanLine(y + h));
      for (int x = 0; x < rect.width(); ++x) {
        // A pixel a label touches comes out other over black or over white.
        if ((black[x] & 0xFFFFFFu) == 0 && (white[x] & 0xFFFFFFu) == 0xFFFFFFu) continue;
        const TablePool::Over key = TablePool::OverAt(image, x, y, h);
        if (!last || !(key == lastKey)) {
          const auto it = pool.ByKey.find(key);
          if (it == pool.ByKey.end() || it->second.Unusable) return false;
          last = &it->second;
          lastKey = key;
        }
        if (last->Ambiguous) ambiguous.emplace_back(pixels.size(), last);
        if (last->Ambiguous || last->T[0] || last->T[1] || last->T[2])
          pixels.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), {last->T[0], last->T[1], last->T[2]}});
      }
    }
    if (!ambiguous.empty()) {
      // The label over the greys that tell their triples apart.
      std::vector<uint8_t> greys;
      for (const auto& [at, l] : ambiguous)
        for (uint8_t v : l->Probe)
          if (std::find(greys.begin(), greys.end(), v) == greys.end()) greys.push_back(v);
      if (greys.size() > TablePool::kMaxProbe) return false;
      for (size_t k = 0; k < greys.size(); ++k) {
        const QRect band(0, (TablePool::kOvers + static_cast<int>(k)) * h, rect.width(), h);
        sp.setClipRect(band);
        sp.fillRect(band, QColor(greys[k], greys[k], greys[k]));
        placed(sp, band.topLeft());
      }
      for (const auto& [at, l] : ambiguous) {
        Pixel& px = pixels[at];
        const TablePool::Triple* found = nullptr;
        for (const TablePool::Triple& t : l->Triples) {
          bool match = true;
          for (uint8_t v : l->Probe) {
            const size_t k = static_cast<size_t>(std::find(greys.begin(), greys.end(), v) - greys.begin());
            const int row = px.Y + (TablePool::kOvers + static_cast<int>(k)) * h;
            const QRgb drawn = reinterpret_cast<const QRgb*>(image.constScanLine(row))[px.X];
            match = match && pool[t[0]].Pass[v] == qRed(drawn) && pool[t[1]].Pass[v] == qGreen(drawn) &&
                    pool[t[2]].Pass[v] == qBlue(drawn);
          }
          if (match) {
            found = &t;
            break;
          }
        }
        if (!found) return false;
        std::copy(found->begin(), found->end(), px.Table);
      }
      std::erase_if(pixels, [](const Pixel& e) { return !e.Table[0] && !e.Table[1] && !e.Table[2]; });
    }
    Pixels = std::move(pixels);
    Usable = true;
    return true;
  }

  // From the label drawn over each of the 256 greys, its tables added to
  // the pool (the pool learns in Learn).
  template <typename Draw>
  void Build(const QImage& canvas, const QFont& font, const QPen& pen, const QRect& rect, Draw draw,
             Scratch& scratch) {
    TablePool& pool = *Pool;
    if (!Begin(canvas, pen, rect)) return;
    QImage& image = scratch.For(rect.size(), canvas);
    const size_t w = static_cast<size_t>(rect.width()), h = static_cast<size_t>(rect.height());
    // By pixel, then channel, then grey.
    std::vector<uint8_t> columns(w * h * 3 * 256);
    {
      QPainter sp;
      if (!sp.begin(&image)) return;
      sp.setClipRect(QRect(QPoint(0, 0), rect.size()));
      sp.setFont(font);
      sp.setPen(pen);
      sp.setBackgroundMode(Qt::TransparentMode);
      const QPoint at(-rect.left(), -rect.top());
      for (int v = 0; v < 256; ++v) {
        sp.fillRect(QRect(QPoint(0, 0), rect.size()), QColor(v, v, v));
        draw(sp, at);
        for (size_t y = 0; y < h; ++y) {
          const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
          for (size_t x = 0; x < w; ++x) {
            uint8_t* c = &columns[(y * w + x) * 3 * 256];
            c[v] = static_cast<uint8_t>(qRed(line[x]));
            c[256 + v] = static_cast<uint8_t>(qGreen(line[x]));
            c[512 + v] = static_cast<uint8_t>(qBlue(line[x]));
          }
        }
      }
    }
    std::vector<Pixel> pixels;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const uint8_t* t = &columns[(y * w + x) * 3 * 256];
        Pixel px{static_cast<int16_t>(x), static_cast<int16_t>(y), {0, 0, 0}};
        TablePool::Over key;
        for (int k = 0; k < TablePool::kOvers; ++k) {
          const size_t v = static_cast<size_t>(TablePool::kOver[k]);
          key.V[k] = qRgb(t[v], t[256 + v], t[512 + v]) & 0xFFFFFFu;
        }
        // A pixel that comes out as one learned already: its tables, when
        // they are the same (found without looking every table up).
        const auto known = pool.ByKey.find(key);
        bool same = known != pool.ByKey.end() && !known->second.Ambiguous;
        for (size_t ch = 0; ch < 3 && same; ++ch)
          same = std::equal(t + ch * 256, t + ch * 256 + 256, pool[known->second.T[ch]].Pass.begin());
        if (same) {
          std::copy_n(known->second.T, 3, px.Table);
        } else {
          for (size_t ch = 0; ch < 3; ++ch) {
            TablePool::Values values;
            std::copy_n(t + ch * 256, 256, values.begin());
            const int32_t k = pool.Add(values);
            if (k < 0) return;
            px.Table[ch] = static_cast<uint16_t>(k);
          }
        }
        if (px.Table[0] || px.Table[1] || px.Table[2]) pixels.push_back(px);
      }
    Pixels = std::move(pixels);
    Usable = true;
  }

  uint32_t After(uint16_t k, uint32_t x, int32_t times) const {
    const TablePool::Table& t = (*Pool)[k].Walk();
    const uint16_t steps = t.Steps[x];
    if (steps != 0xFFFF && times >= steps) return t.End[x];
    for (int32_t n = 0; n < times; ++n) x = t.Pass[x];
    return x;
  }

  // The pixels as Apply sets them into a canvas of one stride: byte offsets
  // from the label's corner and the places of their tables in the pool's
  // Flat. A pixel with one table for the three channels apart, its three
  // look-ups in one table (without a test for a grey below: whether a pixel
  // below is grey cannot be foretold, and the test cost more than it saved).
  struct GreyStep {
    uint32_t Offset;
    uint32_t Table;
  };
  struct ColourStep {
    uint32_t Offset;
    uint32_t Table[3];
  };
  struct Steps {
    qsizetype Stride = -1;
    const Pixel* Of = nullptr;  // the Pixels they were made from
    size_t Count = 0;
    std::vector<GreyStep> Grey;
    std::vector<ColourStep> Colour;
  };
  mutable Steps Made;
  // False when the offsets do not fit.
  bool MakeSteps(qsizetype stride) const {
    Steps& m = Made;
    if (m.Stride == stride && m.Of == Pixels.data() && m.Count == Pixels.size()) return true;
    if (stride <= 0 || static_cast<uint64_t>(stride) * static_cast<uint64_t>(Rect.height()) > 0x7FFFFFFFu) return false;
    Pool->Flatten();
    m.Grey.clear();
    m.Colour.clear();
    for (const Pixel& e : Pixels) {
      const uint32_t offset = static_cast<uint32_t>(e.Y * stride + e.X * 4);
      if (e.Table[0] == e.Table[1] && e.Table[1] == e.Table[2])
        m.Grey.push_back({offset, uint32_t{e.Table[0]} * 256});
      else
        m.Colour.push_back({offset, {uint32_t{e.Table[0]} * 256, uint32_t{e.Table[1]} * 256, uint32_t{e.Table[2]} * 256}});
    }
    m.Stride = stride;
    m.Of = Pixels.data();
    m.Count = Pixels.size();
    return true;
  }

  // The canvas after the given passes of the label at its baseline origin.
  void Apply(const QImage& canvas, QPoint at, int32_t times) const {
    const QPoint corner = at + Rect.topLeft();
    const int width = canvas.width(), height = canvas.height();
    const bool inside = QRect(corner, Rect.size()).intersected(canvas.rect()) == QRect(corner, Rect.size());
    // Into the buffer the painter draws into: no detach while painting.
    uchar* bits = const_cast<uchar*>(canvas.constBits());
    const qsizetype stride = canvas.bytesPerLine();
    const TablePool& pool = *Pool;
    if (times == 1 && inside && MakeSteps(stride)) {
      uchar* origin = bits + corner.y() * stride + corner.x() * 4;
      const uint8_t* flat = Pool->Flat.data();
      for (const GreyStep& e : Made.Grey) {
        QRgb& px = *reinterpret_cast<QRgb*>(origin + e.Offset);
        const QRgb v = px;
        const uint8_t* t = flat + e.Table;
        px = (v & 0xFF000000u) | (uint32_t{t[(v >> 16) & 0xFF]} << 16) | (uint32_t{t[(v >> 8) & 0xFF]} << 8) |
             t[v & 0xFF];
      }
      for (const ColourStep& e : Made.Colour) {
        QRgb& px = *reinterpret_cast<QRgb*>(origin + e.Offset);
        const QRgb v = px;
        px = (v & 0xFF000000u) | (uint32_t{flat[e.Table[0] + ((v >> 16) & 0xFF)]} << 16) |
             (uint32_t{flat[e.Table[1] + ((v >> 8) & 0xFF)]} << 8) | flat[e.Table[2] + (v & 0xFF)];
      }
      return;
    }
    for (const Pixel& e : Pixels) {
      const int x = corner.x() + e.X, y = corner.y() + e.Y;
      if (!inside && (x < 0 || y < 0 || x >= width || y >= height)) continue;
      QRgb& px = reinterpret_cast<QRgb*>(bits + y * stride)[x];
      uint32_t r = qRed(px), g = qGreen(px), b = qBlue(px);
      if (times == 1) {
        r = pool[e.Table[0]].Pass[r];
        g = pool[e.Table[1]].Pass[g];
        b = pool[e.Table[2]].Pass[b];
      } else {
        r = After(e.Table[0], r, times);
        g = After(e.Table[1], g, times);
        b = After(e.Table[2], b, times);
      }
      px = (px & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
};

}  // namespace

// What the batch painter holds, and the figures held back. A marker M that
// overwrites its pixels and a label T that changes each pixel by its own
// value alone are drawn (M T)^K as T^(K-1) M T, and (M T)^K M as
// T^(K-1) M T M: the same pixels. T^(K-1) stops early once one more T
// changes no pixel. A track of many fixes per pixel so draws each place once.
struct TWPPlot::BatchState {
  QPen Pen;
  QBrush Brush;
  QFont Font;
  bool Known = false;  // Pen, Brush and Font are the painter's

  bool Pending = false;
  DeviceMarker Marker;
  QPen MarkerPen;
  QBrush MarkerBrush;
  int32_t Pairs = 0;      // K
  bool Trailing = false;  // the marker once more after the pairs
  // The label of the pairs.
  std::string Shown;
  int32_t AnchorX = 0, AnchorY = 0, HAlign = 0, VAlign = 0;
  QFont TextFont;
  QColor TextColour;
  std::vector<QRgb> Snapshot;

  // Labels laid out once per batch, by text and painter font.
  struct Prepared {
    std::string Shown;
    QFont Font;
    QString Text;
    int32_t Advance = 0;
    int32_t Height = 0;
    int32_t Ascent = 0;
    qreal ExactAscent = 0;
    QRect Ink;  // relative to the baseline origin
    // A static text breaks lines where a drawn text does not: only for
    // texts without control characters.
    bool UseStatic = true;
    QStaticText Static;
    std::vector<std::shared_ptr<LabelBlend>> Blends;  // by colour
    int64_t Passes = 0;                               // drawn one by one
  };
  std::vector<Prepared> Texts;
  size_t NextText = 0;

  // Sprites by a hash of shape and colours.
  std::deque<MarkerSprite> Sprites;
  std::unordered_multimap<size_t, size_t> SpriteIndex;
  struct Recent {
    MarkerSprite* Sprite = nullptr;
  };
  std::array<Recent, 4> Recents;
  size_t NextRecent = 0;
  // Draws the marker from its sprite when it has one.
  // The sprite DrawMarker draws the marker from, with the marker's corner;
  // null when it draws it with the painter.
  MarkerSprite* SpriteFor(const DeviceMarker& m, const QPen& pen, const QBrush& brush, QPoint& corner) {
    const bool plain = brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
    if (!plain) return nullptr;
    corner = MarkerCorner(m);
    const DeviceMarker shape = Moved(m, -corner);
    // The few shapes a layer draws, found again without hashing.
    for (const Recent& r : Recents)
      if (r.Sprite && r.Sprite->Shape == shape && r.Sprite->Pen == pen && r.Sprite->Brush == brush)
        return r.Sprite->Usable ? r.Sprite : nullptr;
    const size_t key = HashOf(shape, pen, brush);
    MarkerSprite* sprite = nullptr;
    for (auto [it, end] = SpriteIndex.equal_range(key); it != end && !sprite; ++it) {
      MarkerSprite& x = Sprites[it->second];
      if (x.Shape == shape && x.Pen == pen && x.Brush == brush) sprite = &x;
    }
    constexpr size_t kKept = 1024;
    if (!sprite && Sprites.size() < kKept) {
      MarkerSprite made;
      made.Shape = shape;
      made.Pen = pen;
      made.Brush = brush;
      Sprites.push_back(std::move(made));
      sprite = &Sprites.back();
      SpriteIndex.emplace(key, Sprites.size() - 1);
      BuildSprite(*sprite);
    }
    if (sprite) {
      Recents[NextRecent].Sprite = sprite;
      NextRecent = (NextRecent + 1) % Recents.size();
    }
    return sprite && sprite->Usable ? sprite : nullptr;
  }
  void DrawMarker(QPainter& p, const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
    QPoint corner;
    if (MarkerSprite* sprite = SpriteFor(m, pen, brush, corner)) {
      QPaintDevice* device = p.device();
      if (device && device->devType() == QInternal::Image &&
          static_cast<QImage*>(device)->format() == QImage::Format_RGB32 && !p.hasClipping())
        sprite->CopyInto(*static_cast<QImage*>(device), corner + sprite->Offset);
      else
        p.drawImage(corner + sprite->Offset, sprite->Image);
      return;
    }
    SetPen(p, pen);
    SetBrush(p, brush);
    Known = true;
    p.setBackgroundMode(Qt::TransparentMode);
    DrawDeviceMarker(p, m);
  }
  Prepared* Find(const QPainter& p, const std::string& shown) {
    for (Prepared& t : Texts)
      if (t.Shown == shown && t.Font == p.font()) return &t;
    return nullptr;
  }
  Prepared& Prepare(const QPainter& p, const std::string& shown) {
    if (Prepared* found = Find(p, shown)) return *found;
    Prepared t;
    t.Shown = shown;
    t.Font = p.font();
    t.Text = ToQ(shown);
    const QFontMetrics fm = p.fontMetrics();
    t.Advance = fm.horizontalAdvance(t.Text);
    t.Height = fm.height();
    t.Ascent = fm.ascent();
    t.ExactAscent = QFontMetricsF(p.font(), p.device()).ascent();
    t.Ink = fm.boundingRect(t.Text);
    for (QChar c : t.Text)
      if (c.unicode() < 0x20) t.UseStatic = false;
    t.Static.setTextFormat(Qt::PlainText);
    t.Static.setText(t.Text);
    constexpr size_t kKept = 64;
    if (Texts.size() < kKept) {
      Texts.push_back(std::move(t));
      return Texts.back();
    }
    Prepared& slot = Texts[NextText];
    NextText = (NextText + 1) % kKept;
    slot = std::move(t);
    return slot;
  }

  void SetPen(QPainter& p, const QPen& pen) {
    if (Known && pen == Pen) return;
    p.setPen(pen);
    Pen = pen;
  }
  void SetBrush(QPainter& p, const QBrush& brush) {
    if (Known && brush == Brush) return;
    p.setBrush(brush);
    Brush = brush;
  }
  void SetFont(QPainter& p, const QFont& font) {
    if (Known && font == Font) return;
    p.setFont(font);
    Font = font;
  }
};

// Labels drawn again and again (the track's speeds, the wind grid's texts)
// are kept with the tables of their pixels (LabelBlend above), made once a
// label has been drawn often enough in one batch, and kept across batches.
// A label laid out once, drawn as drawing its text draws it: its glyphs
// placed from the top left corner of its line.
struct TWPPlot::LaidOut {
  QList<QGlyphRun> Runs;
  qreal Ascent = 0;
  void Draw(QPainter& p, QPoint origin) const {
    const QPointF corner(origin.x(), origin.y() - Ascent);
    for (const QGlyphRun& run : Runs) p.drawGlyphRun(corner, run);
  }
};

struct TWPPlot::TextStamps {
  struct Stamp {
    std::string Shown;
    QFont Font;
    QRgb Colour = 0;
    int32_t Advance = 0, Height = 0, Ascent = 0;
    QRect Reach;  // from the baseline origin; see ReachOf
    bool Measured = false;  // Reach
    bool Plain = true;  // no control characters
    int64_t Batch = -1;  // the batch of Uses
    int32_t Uses = 0;
    int64_t Expected = -1;  // the batch in which it is drawn often enough for tables
    std::shared_ptr<LabelBlend> Blend;
    std::unique_ptr<LaidOut> Laid;  // a plain text's
  };
  static constexpr int32_t kUsesBeforeTables = 24;
  static constexpr int kLargestTables = 12000;  // pixels
  static constexpr size_t kMaxStamps = 20000;
  // A label's tables are its pixels' indexes into the pool of its colour:
  // some 10 to 20 KB a label.
  static constexpr size_t kMaxTables = 4096;

  int64_t Batch = 0;
  int64_t Generation = 0;  // of the stamps, one more at every drop
  int64_t LearnedAlone = 0;  // labels whose tables the pool could not give
  size_t Tables = 0;
  std::unordered_map<QRgb, std::shared_ptr<TablePool>> Pools;  // by label colour
  Scratch Drawn;
  std::shared_ptr<TablePool> PoolOf(QRgb colour) {
    std::shared_ptr<TablePool>& pool = Pools[colour];
    if (!pool) pool = std::make_shared<TablePool>();
    return pool;
  }
  std::unordered_map<std::string, std::vector<std::unique_ptr<Stamp>>> Stamps;
  size_t Count = 0;

  Stamp* Find(const std::string& shown, const QFont& font, QRgb colour) {
    const auto it = Stamps.find(shown);
    if (it == Stamps.end()) return nullptr;
    for (auto& s : it->second)
      if (s->Colour == colour && s->Font == font) return s.get();
    return nullptr;
  }
  // The label's tables, once it has been drawn often enough in this batch.
  // Its many drawings here are of its text laid out once, as Text draws a
  // kept label: the first uses of the tables are compared with drawn ones.
  // True when it made them now.
  bool MakeTables(Stamp& s, const QImage& canvas, const QFont& font, const QPen& pen) {
    if (!s.Laid || s.Blend || (s.Uses < kUsesBeforeTables && s.Expected != Batch) || Tables >= kMaxTables ||
        ReachOf(s, canvas).width() * s.Reach.height() > kLargestTables)
      return false;
    ++Tables;
    s.Blend = std::make_shared<LabelBlend>();
    s.Blend->Pool = PoolOf(s.Colour);
    TablePool& pool = *s.Blend->Pool;
    if (!pool.Sampled) {
      pool.Sampled = true;
      pool.Seed(s.Colour);
      // A few characters drawn over every grey, at two places within a
      // pixel: the seeds checked against the drawing.
      const QString sample = QString::fromUtf8("W0\u00B0.");
      const QFontMetrics fm(font, const_cast<QImage*>(&canvas));
      const int line = fm.height();
      int32_t width = 0;
      std::unique_ptr<LaidOut> lines[2];
      for (int k = 0; k < 2; ++k) {
        int32_t advance = 0;
        lines[k] = LayOut((k ? "1" : "") + sample, font, const_cast<QImage*>(&canvas), advance);
        width = std::max(width, advance + fm.maxWidth() + 4);
      }
      if (lines[0] && lines[1])
        pool.Learn(canvas, font, pen, QSize(width, line * 2 + 4),
                   [&](QPainter& p, QPoint off) {
                     for (int k = 0; k < 2; ++k) lines[k]->Draw(p, off + QPoint(2, 2 + k * line + fm.ascent()));
                   },
                   Drawn);
    }
    const LaidOut* laid = s.Laid.get();
    auto draw = [laid](QPainter& p, QPoint origin) { laid->Draw(p, origin); };
    bool l = s.Blend->BuildLearned(canvas, font, pen, s.Reach, draw, Drawn);
    if (!l) {
      ++LearnedAlone;
      const QRect r = s.Reach;
      auto placed = [&](QPainter& p, QPoint off) { draw(p, off - r.topLeft()); };
      l = pool.Learn(canvas, font, pen, r.size(), placed, Drawn) &&
          s.Blend->BuildLearned(canvas, font, pen, s.Reach, draw, Drawn);
    }
    if (!l) s.Blend->Build(canvas, font, pen, s.Reach, draw, Drawn);
    return true;
  }
  // Every kept stamp dropped at once.
  void Drop() {
    Stamps.clear();
    ++Generation;
    Count = 0;
    Tables = 0;
  }
  // At a batch's start. The stamps are kept for the session: once no more
  // tables can be made, they are dropped, so that the labels of the views
  // to come get tables again.
  void NewBatch() {
    ++Batch;
    if (Tables >= kMaxTables) Drop();
  }
  Stamp& Of(const QImage& canvas, const std::string& shown, const QFont& font, QRgb colour, const QString& q) {
    std::vector<std::unique_ptr<Stamp>>& same = Stamps[shown];
    for (auto& s : same)
      if (s->Colour == colour && s->Font == font) return *s;
    if (Count >= kMaxStamps) {
      // This text's list goes too.
      Drop();
      return Of(canvas, shown, font, colour, q);
    }
    auto stamp = std::make_unique<Stamp>();
    Stamp& s = *stamp;
    same.push_back(std::move(stamp));
    ++Count;
    s.Shown = shown;
    s.Font = font;
    s.Colour = colour;
    const QFontMetrics fm(font, const_cast<QImage*>(&canvas));
    s.Height = fm.height();
    s.Ascent = fm.ascent();
    for (QChar c : q)
      if (c.unicode() < 0x20) s.Plain = false;
    // Laid out once: its advance, its drawings and its tables' drawings.
    if (s.Plain) s.Laid = LayOut(q, font, const_cast<QImage*>(&canvas), s.Advance);
    if (!s.Laid) {
      s.Plain = false;
      s.Advance = fm.horizontalAdvance(q);
    }
    return s;
  }
  // A plain text laid out once for the canvas, with its advance as the font's
  // metrics give it.
  static std::unique_ptr<LaidOut> LayOut(const QString& q, const QFont& font, QPaintDevice* canvas, int32_t& advance) {
    QTextLayout layout(q, font, canvas);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      layout.endLayout();
      return nullptr;
    }
    line.setLeadingIncluded(true);
    line.setLineWidth(std::numeric_limits<int>::max() / 256);
    line.setPosition(QPointF(0, 0));
    const bool one = !layout.createLine().isValid();
    layout.endLayout();
    if (!one) return nullptr;
    auto laid = std::make_unique<LaidOut>();
    laid->Runs = layout.glyphRuns();
    laid->Ascent = QFontMetricsF(font, canvas).ascent();
    advance = qRound(line.horizontalAdvance());
    return laid;
  }
  // Every pixel the text can touch, with room for antialiasing: measured
  // when first asked (most labels drawn once never are).
  static const QRect& ReachOf(Stamp& s, const QImage& canvas) {
    if (s.Measured) return s.Reach;
    const QFontMetrics fm(s.Font, const_cast<QImage*>(&canvas));
    const int margin = s.Height / 2 + 2;
    s.Reach = fm.boundingRect(ToQ(s.Shown))
                  .united(QRect(0, -s.Ascent, s.Advance, s.Height))
                  .adjusted(-margin, -margin, margin, margin);
    s.Measured = true;
    return s.Reach;
  }
};

// The label stores by the resolution of the canvas their tables were made
// on, and the arrow stamps; each made when first asked for.
struct TWPPlot::Kept {
  std::map<std::pair<int, int>, std::shared_ptr<TextStamps>> Texts;
  std::shared_ptr<ArrowStamps> Arrows;
  std::shared_ptr<TextStamps> TextsFor(const QImage& canvas) {
    std::shared_ptr<TextStamps>& kept = Texts[{canvas.dotsPerMeterX(), canvas.dotsPerMeterY()}];
    if (!kept) kept = std::make_shared<TextStamps>();
    return kept;
  }
  std::shared_ptr<ArrowStamps> ArrowsFor();
};

TWPPlot::Kept& TWPPlot::KeptFigures() {
  static Kept kept;
  // Fonts and laid-out texts go before the application does.
  static const bool registered = [] {
    qAddPostRoutine([] { ForgetKeptFigures(); });
    return true;
  }();
  (void)registered;
  return kept;
}

int64_t TWPPlot::LabelsLearnedAlone() const { return stamps_ ? stamps_->LearnedAlone : 0; }

void TWPPlot::ForgetKeptFigures() {
  Kept& kept = KeptFigures();
  kept.Texts.clear();
  kept.Arrows.reset();
}

bool TWPPlot::StampedText(const std::string& shown, int32_t ax, int32_t ay) {
  return StampedText(shown, ax, ay, {CanvasFont, FontColour, TextHAlign, TextVAlign});
}

bool TWPPlot::StampedText(const std::string& shown, int32_t ax, int32_t ay, const LabelLook& look) {
  if (!stamps_ || !box_ || !batch_ || !batch_->isActive() || Printer()) return false;
  TextStamps::Stamp* s = stamps_->Find(shown, look.Font, look.Colour.rgba());
  if (!s || !s->Blend || !s->Blend->Usable || s->Blend->Checks < LabelBlend::kChecks || s->Blend->Rect != s->Reach)
    return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return false;
  FlushFold();
  lineRun_.Open = false;
  int32_t left = 0, top = 0;
  PlotTextOrigin(ax, ay, s->Advance, s->Height, look.HAlign, look.VAlign, left, top);
  s->Blend->Apply(canvas, QPoint(left, top + s->Ascent), 1);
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
  if (s.Batch != st.Batch) {
    s.Batch = st.Batch;
    s.Uses = 0;
  }
  ++s.Uses;
  int32_t left = 0, top = 0;
  PlotTextOrigin(ax, ay, s.Advance, s.Height, look.HAlign, look.VAlign, left, top);
  const QPoint at(left, top + s.Ascent);
  if (origin) *origin = at;
  if (laidOut) *laidOut = s.Laid.get();
  if (textPen_.color() != look.Colour || textPen_.widthF() != 1) textPen_ = QPen(look.Colour);
  if (st.MakeTables(s, canvas, look.Font, textPen_)) ++tablesMade_;
  LabelBlend* blend = s.Blend.get();
  if (!blend || !blend->Usable || blend->Rect != s.Reach) return false;
  if (blend->Checks >= LabelBlend::kChecks) {
    blend->Apply(canvas, at, 1);
    return true;
  }
  // Drawn, and compared with what the tables give.
  const QRect region = s.Reach.translated(at).intersected(canvas.rect());
  if (region.isEmpty()) return false;
  const size_t width = static_cast<size_t>(region.width());
  QImage expected(region.size(), QImage::Format_RGB32);
  for (int y = region.top(); y <= region.bottom(); ++y)
    std::copy_n(reinterpret_cast<const QRgb*>(canvas.constScanLine(y)) + region.left(), width,
                reinterpret_cast<QRgb*>(expected.scanLine(y - region.top())));
  blend->Apply(expected, at - region.topLeft(), 1);
  p.setPen(textPen_);
  s.Laid->Draw(p, at);
  bool same = true;
  for (int y = region.top(); y <= region.bottom() && same; ++y)
    same = std::equal(reinterpret_cast<const QRgb*>(canvas.constScanLine(y)) + region.left(),
                      reinterpret_cast<const QRgb*>(canvas.constScanLine(y)) + region.left() + width,
                      reinterpret_cast<const QRgb*>(expected.constScanLine(y - region.top())));
  if (same) ++blend->Checks;
  else {
    blend->Usable = false;
    ++stampFailures_;
  }
  return true;
}

// Open arrows kept as the pixels their shaft and head set, by the shape
// relative to the shaft's start: aliased and opaque, they set the same pixels
// wherever they are moved by whole pixels. The first uses of each shape are
// drawn by the painter and compared.
struct TWPPlot::ArrowStamps {
  struct Stamp {
    bool Usable = false;
    int32_t Checks = 0;
    QRect Bounds;                  // from the start
    std::vector<QPoint> Pixels;    // from the start
    bool HasBits = false;
    PixelBits Bits;  // relative to the start
    PixelBits& BitsOf() {
      if (HasBits) return Bits;
      HasBits = true;
      Bits.Start(Bounds);
      for (QPoint p : Pixels) Bits.Mark(p.x() - Bounds.left(), p.y() - Bounds.top(), true);
      return Bits;
    }
  };
  struct Key {
    int32_t Width;
    QPoint To, Wing1, Wing2;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint32_t>(k.Width);
      for (QPoint p : {k.To, k.Wing1, k.Wing2})
        h = h * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(static_cast<uint32_t>(p.x())) << 32 | static_cast<uint32_t>(p.y()));
      return static_cast<size_t>(h);
    }
  };
  static constexpr int32_t kChecks = 2;
  static constexpr size_t kMaxStamps = 8192;
  static constexpr int kLargest = 400;  // pixels across
  std::unordered_map<Key, Stamp, KeyHash> Stamps;

  // The stamp Arrow draws from, with the shaft's device ends; null when it
  // draws the arrow with the painter.
  static Stamp* For(TWPPlot& plot, double x1, double y1, double x2, double y2, const ArrowHeadRec& head, QPoint& a,
                    QPoint& b, Key& key) {
    if (!plot.box_ || !plot.batch_ || !plot.batch_->isActive() || plot.Printer()) return nullptr;
    const QPen& pen = plot.CanvasPen;
    if (pen.style() != Qt::SolidLine || !OpaquePen(pen) || pen.widthF() > 3) return nullptr;
    QImage& canvas = plot.box_->Canvas();
    if (canvas.format() != QImage::Format_RGB32) return nullptr;
    // The device points as Line and Polygon compute them.
    auto device = [&plot](double x, double y) {
      PlotWorldToDevice(plot.Window, plot.DeviceWidth, plot.DeviceHeight, x, y);
      return Pixel(x, y);
    };
    a = device(x1, y1);
    b = device(x2, y2);
    key = {pen.width(), b - a, device(head.Wing1.x, head.Wing1.y) - a, device(head.Wing2.x, head.Wing2.y) - a};
    if (!plot.arrows_) plot.arrows_ = KeptFigures().ArrowsFor();
    ArrowStamps& st = *plot.arrows_;
    auto it = st.Stamps.find(key);
    if (it == st.Stamps.end()) {
      if (st.Stamps.size() >= kMaxStamps) st.Stamps.clear();
      it = st.Stamps.emplace(key, Stamp{}).first;
      Build(it->second, pen, key);
    }
    Stamp& s = it->second;
    if (!s.Usable || !canvas.rect().contains(s.Bounds.translated(a))) return nullptr;
    return &s;
  }

  static void Build(Stamp& s, const QPen& pen, const Key& k) {
    QRect box(QPoint(0, 0), QPoint(0, 0));
    for (QPoint p : {k.To, k.Wing1, k.Wing2}) box |= QRect(p, QSize(1, 1));
    const int pad = static_cast<int>(std::ceil(pen.widthF())) + 3;
    box.adjust(-pad, -pad, pad, pad);
    if (box.width() > kLargest || box.height() > kLargest) return;
    QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p;
    if (!p.begin(&img)) return;
    QPen opaque = pen;
    opaque.setColor(Qt::black);
    p.setPen(opaque);
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);
    const QPoint o = -box.topLeft();
    p.drawLine(o, o + k.To);
    const QPoint head[4] = {o + k.To, o + k.Wing1, o + k.Wing2, o + k.To};
    p.drawPolygon(head, 4);
    p.end();
    const int w = img.width(), h = img.height();
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const uint32_t a = qAlpha(line[x]);
        if (a == 0) continue;
        // Blended or at the scratch's border: no stamp.
        if (a != 255 || x == 0 || y == 0 || x == w - 1 || y == h - 1) {
          s.Pixels.clear();
          return;
        }
        s.Pixels.push_back(QPoint(x, y) + box.topLeft());
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right >= 0) s.Bounds |= QRect(QPoint(left, top), QPoint(right, bottom)).translated(box.topLeft());
    s.Usable = true;
  }
};

std::shared_ptr<TWPPlot::ArrowStamps> TWPPlot::Kept::ArrowsFor() {
  if (!Arrows) Arrows = std::make_shared<ArrowStamps>();
  return Arrows;
}

bool TWPPlot::StampArrow(double x1, double y1, double x2, double y2, const ArrowHeadRec& head) {
  QPoint a, b;
  ArrowStamps::Key key{};
  ArrowStamps::Stamp* found = ArrowStamps::For(*this, x1, y1, x2, y2, head, a, b, key);
  if (!found) return false;
  ArrowStamps::Stamp& s = *found;
  QImage& canvas = box_->Canvas();
  FlushFold();
  lineRun_.Open = false;
  const QRgb colour = CanvasPen.color().rgb() | 0xFF000000u;
  // Into the buffer the painter draws into: no detach while painting.
  auto stamp = [&](const QImage& into, QPoint at) {
    uchar* to = const_cast<uchar*>(into.constBits());
    const qsizetype line = into.bytesPerLine();
    for (QPoint p : s.Pixels) reinterpret_cast<QRgb*>(to + (at.y() + p.y()) * line)[at.x() + p.x()] = colour;
  };
  if (s.Checks >= ArrowStamps::kChecks) {
    stamp(canvas, a);
    return true;
  }
  // Drawn by the painter, and compared with the stamp.
  const QRect region = s.Bounds.translated(a).adjusted(-2, -2, 2, 2).intersected(canvas.rect());
  QImage expected = canvas.copy(region);
  stamp(expected, a - region.topLeft());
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

TWPPlot::TWPPlot(QPaintDevice* surface) {
  SetDevice(surface);
  syntaxDlg_ = std::make_unique<TSyntaxErrorDlg>();
  Reset();
}

TWPPlot::~TWPPlot() {
  FlushFold();
  EndPrinter();
}

void TWPPlot::EndPrinter() {
  if (printerPainter_ && printerPainter_->isActive()) printerPainter_->end();
  printerPainter_.reset();
  printer_ = nullptr;
}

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
  FlushFold();
  EndPrinter();
  box_ = nullptr;
  DeviceWidth = 0;
  DeviceHeight = 0;
  if (auto* box = dynamic_cast<TPaintBox*>(surface)) {
    DeviceKind = "screen";
    box_ = box;
    DeviceWidth = box->width();
    DeviceHeight = box->height();
    Background = box->Color();
  } else if (auto* printer = dynamic_cast<QPrinter*>(surface)) {
    auto painter = std::make_unique<QPainter>();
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

bool TWPPlot::SetScale(int32_t mode, double xmin, double xmax, double ymin, double ymax, double rotation) {
  if (!WindowIsValid(xmin, xmax, ymin, ymax)) {
    // Once until a valid window is set: a timer that repeats the call does
    // not stack boxes.
    if (!scaleErrorShown_) FatalBox("Fatal SetScale command");
    scaleErrorShown_ = true;
    return false;
  }
  Window = {xmin, xmax, ymin, ymax, rotation, mode};
  scaleErrorShown_ = false;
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

bool TWPPlot::WorldToDevice(double& x, double& y) {
  if (!CheckWindow()) return false;
  return PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
}

void TWPPlot::ResolveColour(int32_t index, PlotColourRec& colour) const { ResolvePlotColour(index, Printer(), colour); }

template <typename Fn>
void TWPPlot::Paint(Fn fn) {
  if (suppressed_) return;
  lineRun_.Open = false;
  FlushFold();
  QPainter local;
  QPainter* p = nullptr;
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
  if (local.isActive()) {
    local.end();
    box_->update();
  }
}

bool TWPPlot::CanFold() const { return !Printer() && batch_ && batch_->isActive() && batchState_ && box_; }

void TWPPlot::FlushFold() {
  if (!batchState_ || !batchState_->Pending) return;
  lineRun_.Open = false;
  BatchState& b = *batchState_;
  b.Pending = false;
  if (!batch_ || !batch_->isActive()) return;
  QPainter& p = *batch_;
  auto marker = [&] { b.DrawMarker(p, b.Marker, b.MarkerPen, b.MarkerBrush); };
  if (b.Pairs > 0) DrawFoldedText(p, b.Pairs - 1);
  marker();
  if (b.Pairs > 0) {
    DrawFoldedText(p, 1);
    if (b.Trailing) marker();
  }
}

void TWPPlot::DrawFoldedText(QPainter& p, int32_t times) {
  if (times <= 0) return;
  BatchState& b = *batchState_;
  b.SetFont(p, b.TextFont);
  if (textPen_.color() != b.TextColour || textPen_.widthF() != 1) textPen_ = QPen(b.TextColour);
  b.SetPen(p, textPen_);
  b.Known = true;
  p.setBackgroundMode(Qt::TransparentMode);
  if (times == 1 && !b.Find(p, b.Shown)) {
    // A label drawn once: from its tables, or as Text draws it.
    const LabelLook look{b.TextFont, b.TextColour, b.HAlign, b.VAlign};
    if (StampedText(b.Shown, b.AnchorX, b.AnchorY, look)) return;
    DrawLabel(p, b.Shown, ToQ(b.Shown), b.AnchorX, b.AnchorY, look);
    return;
  }
  BatchState::Prepared& t = b.Prepare(p, b.Shown);
  int32_t left = 0, top = 0;
  PlotTextOrigin(b.AnchorX, b.AnchorY, t.Advance, t.Height, b.HAlign, b.VAlign, left, top);
  const QPoint at(left, top + t.Ascent);
  auto draw = [&t](QPainter& painter, QPoint origin) {
    if (t.UseStatic) painter.drawStaticText(QPointF(origin.x(), origin.y() - t.ExactAscent), t.Static);
    else painter.drawText(origin, t.Text);
  };
  QImage& image = box_->Canvas();
  // Every pixel the text can touch, with room for antialiasing; relative to
  // the baseline origin.
  const int margin = t.Height / 2 + 2;
  const QRect reach = t.Ink.united(QRect(0, -t.Ascent, t.Advance, t.Height)).adjusted(-margin, -margin, margin, margin);
  const QRect region = reach.translated(at).intersected(image.rect());
  const size_t width = static_cast<size_t>(std::max(0, region.width()));
  auto row = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)) + region.left(); };
  auto saved = [&](int y) { return b.Snapshot.data() + static_cast<size_t>(y - region.top()) * width; };
  auto snapshot = [&] {
    b.Snapshot.resize(width * static_cast<size_t>(region.height()));
    for (int y = region.top(); y <= region.bottom(); ++y) std::copy_n(row(y), width, saved(y));
  };
  if (region.isEmpty() || image.depth() != 32) {
    for (int32_t k = 0; k < times; ++k) draw(p, at);
    return;
  }

  // The tables of this label in this colour, made once drawing its passes
  // one by one has cost about as much as making them.
  LabelBlend* blend = nullptr;
  for (const auto& x : t.Blends)
    if (x->Colour == textPen_.color().rgba()) blend = x.get();
  constexpr int64_t kPassesBeforeTables = 256;
  constexpr int kLargestTables = 12000;  // pixels
  // stamps_ lives with the batch this runs in.
  if (!blend && stamps_ && times >= 2 && t.Passes >= kPassesBeforeTables &&
      reach.width() * reach.height() <= kLargestTables) {
    t.Blends.push_back(std::make_shared<LabelBlend>());
    blend = t.Blends.back().get();
    blend->Pool = stamps_->PoolOf(textPen_.color().rgba());
    blend->Build(image, p.font(), textPen_, reach, draw, stamps_->Drawn);
  }
  if (blend && blend->Usable && blend->Rect == reach) {
    if (blend->Checks >= LabelBlend::kChecks) {
      blend->Apply(image, at, times);
      return;
    }
    if (times == 1) {
      // One pass drawn and compared with what the tables give.
      snapshot();
      draw(p, at);
      QImage expected(region.size(), QImage::Format_RGB32);
      for (int y = region.top(); y <= region.bottom(); ++y)
        std::copy_n(saved(y), width, reinterpret_cast<QRgb*>(expected.scanLine(y - region.top())));
      blend->Apply(expected, at - region.topLeft(), 1);
      bool same = true;
      for (int y = region.top(); y <= region.bottom() && same; ++y)
        same =
            std::equal(row(y), row(y) + width, reinterpret_cast<const QRgb*>(expected.constScanLine(y - region.top())));
      if (same) ++blend->Checks;
      else {
        blend->Usable = false;
        ++stampFailures_;
      }
      return;
    }
  }

  draw(p, at);
  ++t.Passes;
  for (int32_t k = 1; k < times; ++k) {
    snapshot();
    draw(p, at);
    ++t.Passes;
    bool changed = false;
    for (int y = region.top(); y <= region.bottom() && !changed; ++y)
      changed = !std::equal(row(y), row(y) + width, saved(y));
    // Once a pass changes nothing, the further passes change nothing.
    if (!changed) return;
  }
}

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
  TextHAlign = 2;
  ResolveColour(colourIndex, TextColour);
  FontColour = ToQColor(TextColour.Colour);
  const int32_t points = PlotFontSize(size);
  const QPaintDevice* device = nullptr;
  if (Printer()) device = printer_;
  else if (box_) device = &box_->Canvas();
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
  if (points > 0) {
    // The font of the last call with the same style is taken again: its
    // result does not depend on the size it had before.
    if (m.Valid && m.FontCode == fontCode && m.StyleCode == styleCode && m.Size == size && m.Device == device &&
        m.Dpi == dpi && (CanvasFont == m.In || CanvasFont == m.Out)) {
      CanvasFont = m.Out;
      return;
    }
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
  if (type == -10) CanvasBrush.setStyle(Qt::SolidPattern);
  if (type == -9) CanvasBrush.setStyle(Qt::NoBrush);
  // Giving a clear brush a colour makes it solid, as on the original canvas:
  // filled markers take the marker colour, the others the background.
  CanvasBrush.setColor(type > 9 ? colour : Background);
  if (CanvasBrush.style() == Qt::NoBrush) CanvasBrush.setStyle(Qt::SolidPattern);
  CanvasPen.setColor(colour);
  CanvasPen.setWidth(1);
}

void TWPPlot::ApplyFill(int32_t style, const QColor& colour) {
  CanvasBrush.setStyle(ToQt(PlotFillStyleOf(style)));
  CanvasBrush.setColor(style > 0 ? colour : Background);
}

void TWPPlot::ApplyRecordedFill() { CanvasBrush.setStyle(ToQt(PlotFillStyleOf(FillStyle))); }

void TWPPlot::SetFillStyle(int32_t style, int32_t /*second*/, int32_t colourIndex) {
  PlotColourRec colour;
  TakeColour(colour, CanvasBrush.color());
  ResolveColour(colourIndex, colour);
  ApplyFill(style, ToQColor(colour.Colour));
}

namespace {
// A device line as a key of a run's table; small false when an end lies
// beyond what the key holds.
uint64_t LineKey(QPoint a, QPoint b, bool& small) {
  small = std::abs(a.x()) < 32768 && std::abs(a.y()) < 32768 && std::abs(b.x()) < 32768 && std::abs(b.y()) < 32768;
  return (uint64_t{static_cast<uint16_t>(a.x())} << 48) | (uint64_t{static_cast<uint16_t>(a.y())} << 32) |
         (uint64_t{static_cast<uint16_t>(b.x())} << 16) | static_cast<uint16_t>(b.y());
}

// The longest step in whole pixels, across and down, between the points of a
// polyline that sets with the pen just the pixels of its segments drawn one
// by one, when the points after the first are drawn too (the segments' last
// pixels) and every point lies on the device or on the pixel after its right
// or bottom edge. Found by trying every run of two and three steps on and by
// the edges, and long runs; the plot tests hold it. 0: no polyline.
int32_t PolylineStepLimit(const QPen& pen) {
  if (pen.isCosmetic() || pen.capStyle() != Qt::SquareCap || pen.joinStyle() != Qt::BevelJoin) return 0;
  return pen.width() == 1 ? 4 : pen.width() == 2 ? 7 : 0;
}
}  // namespace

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
    if (small && !lineRun_.Add(key)) return;
    Paint([&](QPainter& p) { p.drawLine(a, b); });
    lineRun_.Open = true;
    return;
  }
  Paint([&](QPainter& p) { p.drawLine(a, b); });
}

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
  Paint([&](QPainter& p) {
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const int32_t w = canvas.width(), h = canvas.height();
    auto set = [&](int32_t x, int32_t y) {
      if (x >= 0 && y >= 0 && x < w && y < h) reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
    };
    // The pixels drawPoint sets with the pen: the point's, or with the 2-px
    // pen the two by two ending there.
    auto points = [&](size_t first, size_t last) {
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
      const bool fits = inside && reach.contains(b) && std::abs(b.x() - a.x()) <= limit && std::abs(b.y() - a.y()) <= limit;
      inside = reach.contains(b);
      if (fits) {
        fresh = fresh || !drawn;
        continue;
      }
      flush(k - 1);
      if (!drawn) p.drawLine(a, b);
      from = k;
    }
    flush(px.size() - 1);
  });
  lineRun_.Open = true;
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

void TWPPlot::Circle(double x, double y, double size) {
  double x0 = 0, y0 = 0, xs = size, ys = 0;
  if (!WorldToDevice(x, y) || !WorldToDevice(x0, y0) || !WorldToDevice(xs, ys)) return;
  const double d = xs - x0;
  const QRect box(Pixel(x - d / 2, y - d / 2), Pixel(x + d / 2, y + d / 2));
  Paint([&](QPainter& p) { p.drawEllipse(box.left(), box.top(), box.right() - box.left(), box.bottom() - box.top()); });
}

void TWPPlot::Polygon(const std::vector<PlotPoint>& points) {
  if (points.empty() || !CheckWindow()) return;
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (PlotPoint pt : points) {
    WorldToDevice(pt.x, pt.y);
    polygon << Pixel(pt.x, pt.y);
  }
  Paint([&](QPainter& p) { p.drawPolygon(polygon); });
}

void TWPPlot::Arrow(int32_t fill, double x1, double y1, double x2, double y2, double p, double q) {
  if (!CheckWindow()) return;
  const ArrowHeadRec head = PlotArrowHead(Window, x1, y1, x2, y2, p, q);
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
      CanvasBrush = QBrush(ToQColor(LineColour.Colour), Qt::SolidPattern);
    } else {
      CanvasBrush = QBrush(Background, Qt::NoBrush);
    }
    if (!suppressed_) Polygon({{x2, y2}, head.Wing1, head.Wing2, {x2, y2}});
  }
  CanvasPen = MakePen(LineStyle, LineWidth, LineColour);
  ApplyFill(FillStyle, ToQColor(FillColour.Colour));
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
  if (textPen_.color() != look.Colour || textPen_.widthF() != 1) textPen_ = QPen(look.Colour);
  p.setPen(textPen_);
  if (laid) laid->Draw(p, at);
  else p.drawText(at, q);
}

void TWPPlot::Text(const std::string& text, double x, double y) {
  if (suppressed_) {
    CanvasBrush.setStyle(Qt::NoBrush);
    ApplyRecordedFill();
    return;
  }
  if (!WorldToDevice(x, y)) return;
  std::string shown = text;
  StripLeadingQuotes(shown);
  StripTrailingQuotes(shown);
  const int32_t ax = PixelOf(x), ay = PixelOf(y);
  if (CanFold() && batchState_->Pending && batchState_->Trailing) {
    // A label after a held-back marker joins its pairs when it is the same.
    BatchState& b = *batchState_;
    if (b.Pairs == 0) {
      b.Shown = shown;
      b.AnchorX = ax;
      b.AnchorY = ay;
      b.HAlign = TextHAlign;
      b.VAlign = TextVAlign;
      b.TextFont = CanvasFont;
      b.TextColour = FontColour;
    }
    if (b.Pairs == 0 || (b.AnchorX == ax && b.AnchorY == ay && b.HAlign == TextHAlign && b.VAlign == TextVAlign &&
                         b.TextColour == FontColour && b.Shown == shown && b.TextFont == CanvasFont)) {
      ++b.Pairs;
      b.Trailing = false;
      ApplyRecordedFill();
      return;
    }
  }
  CanvasBrush.setStyle(Qt::NoBrush);
  if (StampedText(shown, ax, ay)) {
    ApplyRecordedFill();
    return;
  }
  const QString q = ToQ(shown);
  Paint([&](QPainter& p) { DrawLabel(p, shown, q, ax, ay, {CanvasFont, FontColour, TextHAlign, TextVAlign}); });
  ApplyRecordedFill();
}

namespace {
// A marker in device pixels, as Circle, Polygon and Line compute them (for a
// valid window: the arithmetic of PlotWorldToDevice without its checks).
DeviceMarker DeviceMarkerOf(const TWPPlot& plot, double x, double y) {
  FixedMarkerFigure figure;
  FixedMarkerFigureOf(plot.MarkerType, x, y, MarkerExtent(plot.Window, plot.MarkerSize), figure);
  DeviceMarker m;
  const PlotWindow& w = plot.Window;
  const double width = plot.DeviceWidth, height = plot.DeviceHeight;
  auto devX = [&](double v) { return (v - w.xmin) / (w.xmax - w.xmin) * width; };
  auto devY = [&](double v) { return (1.0 - (v - w.ymin) / (w.ymax - w.ymin)) * height; };
  auto device = [&](PlotPoint pt) { return Pixel(devX(pt.x), devY(pt.y)); };
  if (figure.HasCircle) {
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
}  // namespace

void TWPPlot::TakeMarkerPen() {
  LineStyle = 1;
  LineWidth = MarkerPenWidth(MarkerType);
  LineColour = MarkerColour;
  if (markerPenWidth_ != LineWidth || markerPenColour_ != LineColour.Colour) {
    markerPen_ = MakePen(LineStyle, LineWidth, LineColour);
    markerPenWidth_ = LineWidth;
    markerPenColour_ = LineColour.Colour;
  }
  if (!(CanvasPen == markerPen_)) CanvasPen = markerPen_;
}

void TWPPlot::Marker(double x, double y) {
  TakeMarkerPen();
  if (!CheckWindow() || suppressed_) return;
  const DeviceMarker m = DeviceMarkerOf(*this, x, y);
  if (CanFold()) {
    BatchState& b = *batchState_;
    if (b.Pending && m == b.Marker && CanvasPen == b.MarkerPen && CanvasBrush == b.MarkerBrush) {
      // Once more after its label, or again straight after itself.
      b.Trailing = true;
      return;
    }
  }
  if (CanFold() && Overwrites(CanvasPen, CanvasBrush)) {
    BatchState& b = *batchState_;
    FlushFold();
    b.Pending = true;
    b.Marker = m;
    b.MarkerPen = CanvasPen;
    b.MarkerBrush = CanvasBrush;
    b.Pairs = 0;
    b.Trailing = true;
    return;
  }
  Paint([&](QPainter& p) { DrawDeviceMarker(p, m); });
}

QRect TWPPlot::TextReach(const std::string& text, double x, double y) {
  if (!PlotWindowIsValid(Window)) return {};
  PlotWorldToDevice(Window, DeviceWidth, DeviceHeight, x, y);
  const QPaintDevice* device = nullptr;
  if (Printer()) device = printer_;
  else if (box_) device = &box_->Canvas();
  ReachFont& f = reachFont_;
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

bool TWPPlot::CoverMarker(PlotCover& cover, double x, double y) {
  TakeMarkerPen();
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  if (cover.SurelyCovers(MarkerReach(x, y))) return true;
  // Marker holds it back and draws it from its sprite, as here.
  if (Overwrites(CanvasPen, CanvasBrush)) {
    QPoint corner;
    if (MarkerSprite* sprite = batchState_->SpriteFor(DeviceMarkerOf(*this, x, y), CanvasPen, CanvasBrush, corner))
      return sprite->BitsOf().CoverAt(cover, corner + sprite->Offset);
  }
  return CoverRect(cover, MarkerReach(x, y));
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
    std::string shown = text;
    StripLeadingQuotes(shown);
    StripTrailingQuotes(shown);
    s = st.Find(shown, CanvasFont, FontColour.rgba());
    if (!s) s = &st.Of(canvas, shown, CanvasFont, FontColour.rgba(), ToQ(shown));
    if (memo) {
      memo->Stamp = s;
      memo->Generation = st.Generation;
    }
  }
  if (!s->Plain) return CoverRect(cover, TextReach(text, x, y));
  if (s->Batch != st.Batch) {
    s->Batch = st.Batch;
    s->Uses = 0;
  }
  if (!memo || memo->MakeTables) ++s->Uses;
  if (!s->Blend && (!memo || memo->MakeTables)) {
    if (textPen_.color() != FontColour || textPen_.widthF() != 1) textPen_ = QPen(FontColour);
    if (st.MakeTables(*s, canvas, CanvasFont, textPen_)) ++tablesMade_;
  }
  int32_t left = 0, top = 0;
  PlotTextOrigin(PixelOf(dx), PixelOf(dy), s->Advance, s->Height, TextHAlign, TextVAlign, left, top);
  const QPoint at(left, top + s->Ascent);
  if (cover.SurelyCovers(TextStamps::ReachOf(*s, canvas).translated(at))) return true;
  if (LabelBlend* blend = s->Blend.get(); blend && blend->Usable && blend->Rect == s->Reach) {
    PixelBits& bits = blend->BitsOf();
    if (bits.HoldsAt(cover, at)) return true;
    if (cover.Blends) blend->Through(cover, at);
    else bits.TakeAt(cover, at);
    return false;
  }
  return CoverRect(cover, s->Reach.translated(at).united(TextReach(text, x, y)));
}

bool TWPPlot::ExpectText(const std::string& text, int32_t uses) {
  if (uses < TextStamps::kUsesBeforeTables || !CanFold() || !stamps_) return false;
  QImage& canvas = box_->Canvas();
  if (canvas.format() != QImage::Format_RGB32) return false;
  std::string shown = text;
  StripLeadingQuotes(shown);
  StripTrailingQuotes(shown);
  TextStamps& st = *stamps_;
  TextStamps::Stamp* s = st.Find(shown, CanvasFont, FontColour.rgba());
  if (!s) s = &st.Of(canvas, shown, CanvasFont, FontColour.rgba(), ToQ(shown));
  s->Expected = st.Batch;
  return true;
}

bool TWPPlot::CoverArrow(PlotCover& cover, double x1, double y1, double x2, double y2) {
  if (!PlotWindowIsValid(Window) || !CanFold()) return false;
  const ArrowHeadRec head = PlotArrowHead(Window, x1, y1, x2, y2, -1, -1);
  if (head.Head) {
    QPoint a, b;
    ArrowStamps::Key key{};
    if (ArrowStamps::Stamp* s = ArrowStamps::For(*this, x1, y1, x2, y2, head, a, b, key))
      return s->BitsOf().CoverAt(cover, a);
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
  return CoverRect(cover, QRect(QPoint(PixelOf(l) - pad, PixelOf(t) - pad), QPoint(PixelOf(r) + pad, PixelOf(bottom) + pad)));
}

struct TWPPlot::Attributes {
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

std::shared_ptr<TWPPlot::Attributes> TWPPlot::SaveAttributes() const {
  return std::make_shared<Attributes>(Attributes{LineStyle, LineWidth, LineColour, TextFont, TextStyle, TextSize,
                                                 TextColour, TextHAlign, TextVAlign, FillStyle, FillColour, MarkerType,
                                                 MarkerSize, MarkerColour, CanvasPen, CanvasBrush, CanvasFont,
                                                 FontColour});
}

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

void TWPPlot::Clear() {
  lineRun_.Open = false;
  if (Printer()) {
    if (printer_ && printerPainter_ && printerPainter_->isActive()) printer_->newPage();
    return;
  }
  CanvasPen = QPen(Background);
  CanvasBrush = QBrush(Background, Qt::SolidPattern);
  Paint([&](QPainter& p) { p.drawRect(0, 0, DeviceWidth, DeviceHeight); });
  ApplyRecordedFill();
}

// ---------------------------------------------------------------------------

PlotCover::PlotCover(int32_t width, int32_t height) { Reset(width, height); }

void PlotCover::Reset(int32_t width, int32_t height) {
  w_ = std::max(0, width);
  h_ = std::max(0, height);
  words_ = (w_ + 2 * kPad) / 64 + 2;
  rows_ = h_ + 2 * kPad;
  bits_.assign(static_cast<size_t>(words_) * static_cast<size_t>(rows_), ~uint64_t{0});
  unset_.clear();
  levels_.clear();
  unknown_.clear();
  sealed_ = false;
  Blends = true;
  if (w_ == 0) return;
  const int32_t left = kPad, right = kPad + w_ - 1, first = left / 64, last = right / 64;
  for (int32_t y = kPad; y < kPad + h_; ++y)
    for (int32_t j = first; j <= last; ++j) {
      uint64_t device = ~uint64_t{0};
      if (j == first) device &= ~uint64_t{0} << (left % 64);
      if (j == last && right % 64 != 63) device &= (uint64_t{1} << (right % 64 + 1)) - 1;
      bits_[static_cast<size_t>(y) * words_ + j] &= ~device;
    }
}

bool PlotCover::Fits(const QRect& rect, int32_t words) const {
  const int32_t x = rect.left() + kPad, top = rect.top() + kPad, bottom = rect.bottom() + kPad;
  return x >= 0 && top >= 0 && bottom < rows_ && x / 64 + words + 1 <= words_;
}

bool PlotCover::Holds(const QRect& rect, int32_t words, const uint64_t* rows) const {
  if (rect.isEmpty()) return true;
  if (!Fits(rect, words)) return !rect.intersects(QRect(0, 0, w_, h_));
  const int32_t x = rect.left() + kPad, first = x / 64, shift = x % 64;
  const size_t stride = static_cast<size_t>(words_);
  const uint64_t* to = &bits_[static_cast<size_t>(rect.top() + kPad) * stride + static_cast<size_t>(first)];
  const uint64_t* from = rows;
  if (shift == 0) {
    for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride)
      for (int32_t j = 0; j < words; ++j)
        if (from[j] & ~to[j]) return false;
    return true;
  }
  for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < words; ++j) {
      const uint64_t v = from[j];
      if (((v << shift) | carry) & ~to[j]) return false;
      carry = v >> (64 - shift);
    }
    if (carry & ~to[words]) return false;
  }
  return true;
}

bool PlotCover::HoldsRect(const QRect& rect) const {
  if (rect.isEmpty()) return true;
  const int32_t words = (rect.width() + 63) / 64;
  if (!Fits(rect, words)) return !rect.intersects(QRect(0, 0, w_, h_));
  const int32_t left = rect.left() + kPad, right = rect.right() + kPad;
  const int32_t first = left / 64, span = right / 64 - first;
  // The bits wanted of the first and the last word of a row.
  uint64_t head = ~uint64_t{0} << (left % 64);
  const uint64_t tail = right % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (right % 64 + 1)) - 1;
  if (span == 0) head &= tail;
  const size_t stride = static_cast<size_t>(words_);
  const uint64_t* row = &bits_[static_cast<size_t>(rect.top() + kPad) * stride + static_cast<size_t>(first)];
  for (int32_t r = 0; r < rect.height(); ++r, row += stride) {
    if ((row[0] & head) != head) return false;
    if (span == 0) continue;
    for (int32_t j = 1; j < span; ++j)
      if (row[j] != ~uint64_t{0}) return false;
    if ((row[span] & tail) != tail) return false;
  }
  return true;
}

void PlotCover::Take(const QRect& rect, int32_t words, const uint64_t* rows) {
  if (rect.isEmpty() || !Fits(rect, words)) return;
  const int32_t x = rect.left() + kPad, first = x / 64, shift = x % 64;
  const size_t stride = static_cast<size_t>(words_);
  uint64_t* to = &bits_[static_cast<size_t>(rect.top() + kPad) * stride + static_cast<size_t>(first)];
  const uint64_t* from = rows;
  sealed_ = false;
  if (shift == 0) {
    for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride)
      for (int32_t j = 0; j < words; ++j) to[j] |= from[j];
    return;
  }
  for (int32_t r = 0; r < rect.height(); ++r, from += words, to += stride) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < words; ++j) {
      const uint64_t v = from[j];
      to[j] |= (v << shift) | carry;
      carry = v >> (64 - shift);
    }
    to[words] |= carry;
  }
}

void PlotCover::MakeLevels() {
  levels_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_), {{0, 0, 0}, {255, 255, 255}});
}

void PlotCover::Unknown(const QRect& r) {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return;
  if (unknown_.empty()) unknown_.assign(bits_.size(), 0);
  const int32_t left = c.left() + kPad, right = c.right() + kPad, first = left / 64, last = right / 64;
  for (int32_t y = c.top() + kPad; y <= c.bottom() + kPad; ++y) {
    uint64_t* row = &unknown_[static_cast<size_t>(y) * words_];
    for (int32_t j = first; j <= last; ++j) {
      uint64_t bits = ~uint64_t{0};
      if (j == first) bits &= ~uint64_t{0} << (left % 64);
      if (j == last && right % 64 != 63) bits &= (uint64_t{1} << (right % 64 + 1)) - 1;
      row[j] |= bits;
    }
  }
}

void PlotCover::Seal() {
  const size_t stride = static_cast<size_t>(w_) + 1;
  unset_.assign(stride * (static_cast<size_t>(h_) + 1), 0);
  for (int32_t y = 0; y < h_; ++y) {
    const uint64_t* row = &bits_[static_cast<size_t>(y + kPad) * words_];
    int32_t run = 0;
    for (int32_t x = 0; x < w_; ++x) {
      const int32_t b = x + kPad;
      run += (row[b / 64] >> (b % 64) & 1) ? 0 : 1;
      unset_[(y + 1) * stride + x + 1] = unset_[y * stride + x + 1] + run;
    }
  }
  sealed_ = true;
}

bool PlotCover::Covers(const QRect& r) const {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return true;
  return sealed_ ? SumCovers(c) : HoldsRect(c);
}

bool PlotCover::SumCovers(const QRect& r) const {
  const QRect c = r.intersected(QRect(0, 0, w_, h_));
  if (c.isEmpty()) return true;
  const size_t stride = static_cast<size_t>(w_) + 1;
  const size_t l = static_cast<size_t>(c.left()), rr = static_cast<size_t>(c.right()) + 1;
  const size_t t = static_cast<size_t>(c.top()), b = static_cast<size_t>(c.bottom()) + 1;
  return unset_[b * stride + rr] - unset_[t * stride + rr] - unset_[b * stride + l] + unset_[t * stride + l] == 0;
}

// ---------------------------------------------------------------------------

PlotBatch::PlotBatch(TWPPlot& plot) : plot_(plot) {
  if (plot_.Printer() || !plot_.box_ || plot_.batch_) return;
  QImage& image = plot_.box_->Canvas();
  if (image.isNull()) return;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&image)) return;
  plot_.batch_ = std::move(painter);
  plot_.batchState_ = std::make_unique<TWPPlot::BatchState>();
  if (plot_.spentBatch_ && plot_.spentBatch_->Sprites.size() < 768) {
    // The marker sprites of the batches before, while there is room for new.
    plot_.batchState_->Sprites = std::move(plot_.spentBatch_->Sprites);
    plot_.batchState_->SpriteIndex = std::move(plot_.spentBatch_->SpriteIndex);
  }
  plot_.spentBatch_.reset();
  plot_.lineRun_.Open = false;
  if (!plot_.stamps_) plot_.stamps_ = TWPPlot::KeptFigures().TextsFor(image);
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
