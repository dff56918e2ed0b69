// The plotting layer: draws in world coordinates on a paint box or on a
// printer page, with a pen, a text, a marker and a fill attribute set whose
// colours come from a palette of 16 indexes. The arithmetic (palette, window
// transform, arrow heads, marker figures, text placement, style tables) is in
// plain functions that need no painter.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plot/plot_cover.h"
#include "plot/plot_ink.h"
#include "plot/plot_pixel.h"

class QPainter;
class QPaintDevice;
class QPrinter;
class TSyntaxErrorDlg;

// What the faster paths keep (plot_stamps.h, plot_labels.h, plot_batch.h).
namespace plotrooms {
struct ArrowKey;
struct ArrowStamp;
struct ArrowStamps;
struct BatchState;
struct DeviceMarker;
class GlyphBits;
struct LaidOut;
struct TextStamps;
}  // namespace plotrooms

// ---------------------------------------------------------------------------
// Palette.

struct PlotRgb {
  int32_t R = 0;
  int32_t G = 0;
  int32_t B = 0;
};

// One resolved palette colour. Only Colour is used for drawing.
struct PlotColourRec {
  int32_t Index = -1;     // the index asked for
  int32_t AltIndex = -1;  // the second numbering of the same colour
  std::string Name;
  PlotRgb Rgb;
  int32_t RefColour = 0;  // 0xBBGGRR
  int32_t Colour = 0;     // drawn: red + 256 * green + 65536 * blue
};

constexpr int32_t PlotPaletteSize = 16;

// Fills rec from the palette (indexes 0 and 1 swap on a printer). An index
// outside 0..15 only stores the index: the colour stays as it was.
void ResolvePlotColour(int32_t index, bool printer, PlotColourRec& rec);
int32_t PlotColourValue(const PlotRgb& rgb);

// ---------------------------------------------------------------------------
// World window and transform.

struct PlotWindow {
  double xmin = 0;
  double xmax = 0;
  double ymin = 0;
  double ymax = 0;
  double rotation = 0;  // degrees; has no effect
  int32_t mode = 0;     // 0; other modes transform as mode 0
};

struct PlotPoint {
  double x = 0;
  double y = 0;
};

// False when the window is narrower or lower than 1e-6.
inline bool PlotWindowIsValid(double xmin, double xmax, double ymin, double ymax) {
  // Written so that NaN bounds count as invalid; infinite ones too.
  if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(ymin) || !std::isfinite(ymax)) return false;
  return std::fabs(xmax - xmin) >= 1e-6 && std::fabs(ymax - ymin) >= 1e-6;
}
inline bool PlotWindowIsValid(const PlotWindow& w) { return PlotWindowIsValid(w.xmin, w.xmax, w.ymin, w.ymax); }
// World to device on a width x height device, y growing downwards. False
// (x and y unchanged) for an invalid window.
inline bool PlotWorldToDevice(const PlotWindow& w, int32_t width, int32_t height, double& x, double& y) {
  if (!PlotWindowIsValid(w)) return false;
  const double dx = (x - w.xmin) / (w.xmax - w.xmin) * width;
  const double dy = (1.0 - (y - w.ymin) / (w.ymax - w.ymin)) * height;
  x = dx;
  y = dy;
  return true;
}
// Device coordinate to a whole pixel: truncated towards zero, clamped to
// +-PlotPixelLimit, NaN 0.
int32_t PlotPixel(double value);

// ---------------------------------------------------------------------------
// Figures in world units.

// The head of an arrow from (x1, y1) to (x2, y2): p and q are the head's base
// position and half-width along the shaft, in world units (defaults 0.9 and
// 0.2 of the length when outside 0..length). No head when a or b is 0.
struct ArrowHeadRec {
  double a = 0;
  double b = 0;
  bool Head = false;
  PlotPoint Base;
  PlotPoint Wing1;
  PlotPoint Wing2;
};
ArrowHeadRec PlotArrowHead(const PlotWindow& window, double x1, double y1, double x2, double y2, double p, double q);

enum class MarkerShape {
  CircleCross,
  Circle,
  Diamond,
  Square,
  TriangleDown,
  TriangleUp,
  TriangleRight,
  TriangleLeft,
  Nothing,
  Plus,
};
MarkerShape MarkerShapeOf(int32_t type);
// Pen width of a marker type: 1 for types 1, 2, 17 and 18, else 2.
int32_t MarkerPenWidth(int32_t type);
// The marker extent in world units for a marker size.
double MarkerExtent(const PlotWindow& window, double size);

struct PlotSegment {
  PlotPoint From;
  PlotPoint To;
};
// What a marker draws, in this order: a circle of diameter CircleSize (when
// HasCircle), the polygon (when not empty), then the lines.
struct MarkerFigure {
  bool HasCircle = false;
  double CircleSize = 0;
  std::vector<PlotPoint> Polygon;
  std::vector<PlotSegment> Lines;
};
MarkerFigure MarkerFigureOf(int32_t type, double x, double y, double s);

// The device point of a text's left top corner for an anchor (x, y) and the
// text's size: alignment 2 centred, 3 right or bottom, else left or top.
void PlotTextOrigin(int32_t x, int32_t y, int32_t textWidth, int32_t textHeight, int32_t hAlign, int32_t vAlign,
                    int32_t& left, int32_t& top);

// ---------------------------------------------------------------------------
// Style tables.

enum class PlotPenStyle { None, Solid, Dash, Dot, DashDot, DashDotDot };
PlotPenStyle PlotPenStyleOf(int32_t code);

enum class PlotFillStyle { None, Solid, Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };
PlotFillStyle PlotFillStyleOf(int32_t code);

// "Courier New", "MS Sans Serif", ... "System" for any other code.
std::string PlotFontName(int32_t code);
// Sets the family with a style hint, so that a missing family falls back to
// a font of its kind (typewriter for "Courier New" and "Modern", serif for
// "Times New Roman", else sans). "Symbol" is set only when installed.
void ApplyPlotFontFamily(QFont& font, const std::string& family);

struct PlotTextStyleRec {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};
PlotTextStyleRec PlotTextStyleOf(int32_t code);

// Font size in points for a size value; -1 (leave the size) for a negative one.
int32_t PlotFontSize(double size);

// ---------------------------------------------------------------------------
// The screen surface: a widget that shows an image buffer, the canvas that
// the plot draws into. Color is the background.

class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(QWidget* parent = nullptr);
  // The buffer, sized to the box (a new buffer starts in the box colour).
  QImage& Canvas();
  QColor Color() const { return color_; }
  void SetColor(const QColor& color) { color_ = color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage buffer_;
  QColor color_;
};

// ---------------------------------------------------------------------------

// The attributes and canvas state of a plot (see TWPPlot::SaveAttributes).
struct PlotAttributes;

class TWPPlot {
  friend class PlotBatch;

 public:
  // Binds the surface (a TPaintBox or a QPrinter; the surface must outlive
  // the plot), creates the syntax-error dialog, then Reset.
  explicit TWPPlot(QPaintDevice* surface);
  // Ends the printer document, when printing.
  ~TWPPlot();
  TWPPlot(const TWPPlot&) = delete;
  TWPPlot& operator=(const TWPPlot&) = delete;

  void Reset();
  void SetDevice(QPaintDevice* surface);
  void GetSize(int32_t& width, int32_t& height) const;
  bool WindowIsValid(double xmin, double xmax, double ymin, double ymax) const;
  // False, after its error box, for an invalid window (the window stays).
  bool SetScale(int32_t mode, double xmin, double xmax, double ymin, double ymax, double rotation);
  // False, after its error box, for an invalid window (x, y unchanged).
  bool WorldToDevice(double& x, double& y);
  void ResolveColour(int32_t index, PlotColourRec& colour) const;

  void SetLineStyle(int32_t style, int32_t width, int32_t colourIndex);
  void SetTextStyle(int32_t fontCode, int32_t styleCode, double angle, double size, int32_t colourIndex,
                    int32_t vAlign);
  void SetMarkerStyle(int32_t type, int32_t colourIndex, double size);
  void SetFillStyle(int32_t style, int32_t second, int32_t colourIndex);

  void Line(double x1, double y1, double x2, double y2);
  // The lines between consecutive points, with the pixels that Line calls
  // one after the other set. In a batch, runs of short steps with a solid
  // opaque pen of width 1 or 2 inside the device go as one polyline.
  void Polyline(std::span<const PlotPoint> points);
  // Since the plot was made: the polylines drawn and the segments in them.
  int64_t Polylines() const { return polylines_; }
  int64_t PolylineSegments() const { return polylineSegments_; }
  void Circle(double x, double y, double size);
  void Polygon(const std::vector<PlotPoint>& points);
  void Arrow(int32_t fill, double x1, double y1, double x2, double y2, double p, double q);
  void Text(const std::string& text, double x, double y);
  void Marker(double x, double y);
  void Clear();

  // While set, the figures change the attributes as drawn ones do and paint
  // nothing: for figures known to be painted over later.
  void SetSuppressed(bool on) { suppressed_ = on; }
  // The device rectangle that a text or a marker at (x, y) can touch with
  // the attributes in force, with room to spare; empty for an invalid window.
  QRect TextReach(const std::string& text, double x, double y);
  QRect MarkerReach(double x, double y) const;
  // The device rectangle of the text's cell (its advance by the font's
  // height) as Text places it at (x, y); empty for an invalid window.
  QRect TextCell(const std::string& text, double x, double y);

  // For figures known to be painted over, asked from the last figure back
  // with the attributes the figure is drawn with: true when every pixel it
  // can change lies in cover (then nothing is added), else the pixels it
  // surely sets are added. In a batch on the paint box only; elsewhere false
  // and nothing added. Texts drawn often get their tables here.
  bool CoverMarker(PlotCover& cover, double x, double y);
  // What CoverText finds for a text, kept by a caller that asks about the
  // same text with the same attributes again and again.
  struct TextMemo {
    const void* Stamp = nullptr;
    int64_t Generation = -1;
    bool MakeTables = true;  // false: only tables drawing made already are used
  };
  bool CoverText(PlotCover& cover, const std::string& text, double x, double y, TextMemo* memo = nullptr);
  // The same for a label of capitals, digits, blanks and hyphens, proven
  // from its glyphs' bits without laying it out or drawing it
  // (plot_glyphs.h); a label of other characters or fonts from its reach.
  bool CoverLabel(PlotCover& cover, const std::string& text, double x, double y);
  // The device rectangle, from the anchor pixel, round every pixel that any
  // of the labels drawn with the attributes in force from an anchor there
  // changes, from their glyphs' bits; false where those do not take them
  // (another character or font). What the glyphs reach is kept in memo for
  // the bits it was found from.
  bool LabelsReach(std::span<const std::string> texts, PlotLabelsInk& memo, QRect& reach);
  // While on, each label drawn that CoverLabel can prove is compared with
  // its glyphs' bits: a pixel it changes outside them, or one they surely
  // set that is not its colour after it, counts in StampFailures (and puts
  // the glyph bits of that font out of use).
  void CheckLabels(bool on) { checkLabels_ = on; }
  int64_t LabelsChecked() const { return labelsChecked_; }
  // The text is about to be drawn some uses times in this batch with the
  // attributes in force: when that many uses earn it tables, it gets them at
  // its first drawing or proof (else after some drawn by the painter), and
  // the result is true. In a batch on the paint box only.
  bool ExpectText(const std::string& text, int32_t uses);
  bool CoverArrow(PlotCover& cover, double x1, double y1, double x2, double y2);
  // Kept label tables and arrow stamps found to differ from a drawn figure,
  // since the plot was made: a proof that relied on them may not hold.
  int64_t StampFailures() const { return stampFailures_; }
  // The label tables and arrow stamps that plots make are kept for every
  // plot, so that a plot made later (a window opened again) draws from them
  // at once; until the application ends or this is called. A plot keeps
  // those it has.
  static void ForgetKeptFigures();
  // The arrow shapes given stamps since then: a shape dropped from the kept
  // ones (the least used go when they fill up) is built again when met.
  static int64_t ArrowShapesBuilt();
  // The labels this plot made tables for.
  int64_t LabelTablesMade() const { return tablesMade_; }
  // Of the labels given tables in this plot's stores, those whose tables
  // had to be drawn over every grey: the pool of their colour had no tables
  // for some of their pixels.
  int64_t LabelsLearnedAlone() const;
  // The attributes and canvas state, to put back after Cover calls or to
  // go on from where a drawing before left them.
  using Attributes = PlotAttributes;
  std::shared_ptr<Attributes> SaveAttributes() const;
  void RestoreAttributes(const Attributes& a);
  // Every attribute and every part of the canvas state the same.
  static bool SameAttributes(const Attributes& a, const Attributes& b);
  bool Suppressed() const { return suppressed_; }

  // Device.
  std::string DeviceKind = "none";  // "none", "screen", "printer"
  int32_t DeviceWidth = 0;
  int32_t DeviceHeight = 0;
  QColor Background = Qt::white;
  // World window.
  PlotWindow Window;
  // Line attributes.
  int32_t LineStyle = 1;
  int32_t LineWidth = 1;
  PlotColourRec LineColour;
  // Text attributes.
  int32_t TextFont = 1;
  int32_t TextStyle = 1;
  double TextSize = 1.0;
  PlotColourRec TextColour;
  int32_t TextHAlign = 2;
  int32_t TextVAlign = 2;
  // Fill attributes.
  int32_t FillStyle = 0;
  PlotColourRec FillColour;
  // Marker attributes.
  int32_t MarkerType = 1;
  double MarkerSize = 1.0;
  PlotColourRec MarkerColour;

  // The canvas: pen, brush, font and text colour in force.
  QPen CanvasPen;
  QBrush CanvasBrush;
  QFont CanvasFont;
  QColor FontColour = Qt::black;

  TSyntaxErrorDlg* SyntaxDialog() const { return syntaxDlg_.get(); }

 private:
  bool Printer() const { return DeviceKind == "printer"; }
  bool CheckWindow();
  // Runs fn with a painter on the bound surface in the canvas state.
  template <typename Fn>
  void Paint(Fn fn);
  void ApplyFill(int32_t style, const QColor& colour);
  void ApplyRecordedFill();
  void EndPrinter();
  // Labels kept across batches with their metrics and, once drawn often in
  // one batch, the tables of their pixels. Shared by the plots on canvases
  // of one resolution (see ForgetKeptFigures).
  std::shared_ptr<plotrooms::TextStamps> stamps_;
  // The label in this font, colour and alignment at its anchor: from its
  // tables (the first uses drawn and compared); false when drawn otherwise.
  struct LabelLook {
    const QFont& Font;
    QColor Colour;
    int32_t HAlign, VAlign;
  };
  // When it is drawn otherwise, origin (when given) gets the baseline origin
  // it is drawn at, or stays as it was when not known, and laidOut (when
  // given) the label laid out once for drawing it again, or null.
  bool StampText(QPainter& p, const std::string& shown, const QString& q, int32_t ax, int32_t ay, const LabelLook& look,
                 QPoint* origin = nullptr, const plotrooms::LaidOut** laidOut = nullptr);
  // The label drawn as Text draws it where it has no checked tables: from
  // its kept metrics and layout where it has them, else as the painter lays
  // it out.
  void DrawLabel(QPainter& p, const std::string& shown, const QString& q, int32_t ax, int32_t ay,
                 const LabelLook& look);
  // The label from its checked stamp, without a painter call; false when
  // it has none.
  bool StampedText(const std::string& shown, int32_t ax, int32_t ay);
  bool StampedText(const std::string& shown, int32_t ax, int32_t ay, const LabelLook& look);
  // Open arrows kept as the pixels they set. Shared by the plots.
  std::shared_ptr<plotrooms::ArrowStamps> arrows_;
  // The arrow from its stamp (the first uses drawn and compared); false
  // when it is drawn otherwise.
  bool StampArrow(double x1, double y1, double x2, double y2, const ArrowHeadRec& head);
  // The stamp the arrow is drawn from, with the shaft's device ends and
  // the arrow's shape; null when it is drawn by the painter.
  plotrooms::ArrowStamp* ArrowStampFor(double x1, double y1, double x2, double y2, const ArrowHeadRec& head, QPoint& a,
                                       QPoint& b, plotrooms::ArrowKey& key);
  // A marker in device pixels, as Circle, Polygon and Line compute them (for
  // a valid window: the arithmetic of PlotWorldToDevice without its checks).
  plotrooms::DeviceMarker DeviceMarkerAt(double x, double y) const;
  bool CanFold() const;
  void FlushFold();
  void DrawFoldedText(QPainter& p, int32_t times);

  QPointer<TPaintBox> box_;
  QPrinter* printer_ = nullptr;
  std::unique_ptr<QPainter> printerPainter_;
  std::unique_ptr<QPainter> batch_;  // open while a PlotBatch lives
  // Repeated marker and label pairs held back while a batch is open;
  // FlushFold draws what is held back.
  std::unique_ptr<plotrooms::BatchState> batchState_;
  std::unique_ptr<plotrooms::BatchState> spentBatch_;  // the last batch's, for its sprites
  // Pens and fonts made once for repeated styles.
  QPen markerPen_;
  int32_t markerPenWidth_ = -1;
  int32_t markerPenColour_ = -1;
  QPen textPen_;
  struct FontMemo {
    bool Valid = false;
    int32_t FontCode = 0;
    int32_t StyleCode = 0;
    double Size = 0;
    const QPaintDevice* Device = nullptr;
    int Dpi = 0;
    QFont In;
    QFont Out;
  } fontMemo_;
  bool suppressed_ = false;
  bool checkLabels_ = false;
  int64_t labelsChecked_ = 0;
  // The label drawn and compared with its glyphs' bits; false when they
  // cannot be had (nothing drawn).
  bool CheckedLabel(const std::string& text, const std::string& shown, double x, double y, int32_t ax, int32_t ay,
                    const std::function<void()>& draw);
  // The glyph bits of labels with the font and colour in force, when usable.
  plotrooms::GlyphBits* LabelGlyphs();
  int64_t stampFailures_ = 0;
  int64_t tablesMade_ = 0;
  int64_t polylines_ = 0;
  int64_t polylineSegments_ = 0;
  std::vector<QPoint> polylinePixels_;
  // The device lines drawn since the last other figure, with the pen they
  // share (see Line).
  struct LineRun {
    bool Open = false;
    QPen Pen;
    // Open addressing; a slot holds a line of this run when its mark is
    // Run, so that a new run empties the table at once.
    struct Slot {
      uint64_t Line = 0;
      uint32_t Run = 0;
    };
    std::vector<Slot> Slots;
    uint32_t Run = 0;
    uint32_t Count = 0;
    void Start();
    // False when the line was drawn in this run already.
    bool Add(uint64_t line);
  } lineRun_;
  // Whether the pen in force takes part in a run of lines (see Line); a new
  // run started with it when the last one ended.
  bool JoinLineRun();
  // The line attributes and pen that Marker takes.
  void TakeMarkerPen();
  // Metrics of the font of the last TextReach: cell height, ascent and the
  // whole-pixel advance of each character below 256 (-1 not yet measured).
  struct ReachFont {
    bool Valid = false;
    QFont Font;
    const QPaintDevice* Device = nullptr;
    int32_t Height = 0;
    int32_t MaxAdvance = 0;
    int32_t Advance[256];
  } reachFont_;
  std::unique_ptr<TSyntaxErrorDlg> syntaxDlg_;
  // Each fatal box shows once until a valid device or window is set.
  bool deviceErrorShown_ = false;
  bool scaleErrorShown_ = false;
  bool windowErrorShown_ = false;
};

// True while the environment holds ZORVANT_PLAIN_DRAWING=1: the charts then
// draw figure by figure with nothing kept (no batch, no kept pictures, no
// figures left out), so that a wrong picture can be held against the plain
// drawing.
bool PlotPlainDrawing();

// Keeps one painter open on the plot's paint box for a run of figures (a
// whole redraw) and updates the box once at its end, where each figure would
// otherwise begin a painter of its own and schedule an update. Nests: only
// the outermost batch paints. No effect on a printer. A marker and its label
// may be held back until the next other figure or the batch's end, so that
// repeats at one place are drawn once: read the canvas after the batch.
// No effect while PlotPlainDrawing().
class PlotBatch {
 public:
  explicit PlotBatch(TWPPlot& plot);
  ~PlotBatch();
  PlotBatch(const PlotBatch&) = delete;
  PlotBatch& operator=(const PlotBatch&) = delete;

 private:
  TWPPlot& plot_;
  bool began_ = false;
};
