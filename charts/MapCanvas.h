// The raster chart's Qt canvas: draws into the image buffer of the chart
// window's paint box with one painter per paint, antialiasing off. The
// stretched chart part is kept between repaints that only redraw overlays,
// markers are stamped from pre-drawn sprites, texts use a 13-pixel cell.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/MapDraw.h"

// Pixels already set when gathering starts: a bit per view pixel, rows of
// Words words (the bits beyond the view's width set); a bit per full word,
// rows of FullWords words; and the same per block of kCoverBlock rows (the
// word full in every row of the block).
struct CoverBits {
  static constexpr int kCoverBlock = 8;
  int Width = 0, Height = 0, Words = 0, FullWords = 0;
  std::vector<uint64_t> Cover, Full, Blocks;
  // Clear, for a view of this size.
  void Reset(int width, int height);
  // Marks the full words of every row.
  void MarkFull();
  // Word k of row y is full.
  void SetFull(int y, int k);
};

// The stretched chart part of the last repaint, for one chart, zoom, scroll
// and view size; and the view after the track layer (see KeepLowerLayers).
struct ChartBackground {
  QImage Image;
  qint64 ChartKey = -1;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  QImage Lower;
  qint64 LowerChartKey = -1;
  LowerLayersKey LowerKey;
  LowerLayersTrack LowerTrack;
  // The layers above the track, clear where they draw nothing; when every
  // pixel it holds is opaque, the pixels it sets.
  QImage Upper;
  bool UpperKept = false, UpperOpaque = false;
  UpperLayersKey UpperKey;
  CoverBits UpperCover;
  // The kept view lacks figures the overlay hides.
  bool LowerHidden = false;
  // What was drawn on the view since the last repaint, clear elsewhere, and
  // the part it touches.
  QImage Marks;
  QRect MarksRect;
  void Clear() {
    Image = QImage();
    ChartKey = -1;
    Lower = QImage();
    LowerChartKey = -1;
    Upper = QImage();
    UpperKept = false;
    UpperOpaque = false;
    UpperCover = CoverBits();
    LowerHidden = false;
    Marks = QImage();
    MarksRect = QRect();
  }
};

// Stamped figures gathered before they are set: then set from the last to
// the first, each only on pixels no later one set, every pixel once. The
// cover starts as Base (nothing set, or what a kept overlay will cover).
struct GatherMask {
  struct Figure {
    const void* Stamp = nullptr;
    int32_t X = 0, Y = 0;
    // A polyline whose stamp is made when it is set, unless all it may set
    // is covered by then (its kept shape's entry).
    const void* Shape = nullptr;
  };
  bool On = false;
  std::vector<Figure> Figures;
  CoverBits Cover;
  const CoverBits* Base = nullptr;
};

// The text font: "System" when installed, else DejaVu Sans, in a 13-pixel cell.
QFont ChartTextFont();

// Draws marker shape at (sx, sy) directly (the reference for the sprites).
void PaintMarkerDirect(QPainter& painter, int32_t sx, int32_t sy, int32_t shape, const QColor& colour);

QColor ChartColour(int32_t colour);

class QtChartCanvas : public ChartCanvas {
 public:
  // target: the view's buffer (RGB32); chart: the loaded image (may be null);
  // chartKey changes whenever another image is loaded. A plain canvas draws
  // every figure with the painter and keeps no layers (the reference of the
  // cached figures); every canvas is plain while PlotPlainDrawing().
  QtChartCanvas(QImage& target, const QImage* chart, qint64 chartKey, ChartBackground& background,
                bool plain = false);
  ~QtChartCanvas() override;

  void Clear() override;
  void StretchChart(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) override;
  void Polyline(const std::vector<ScreenPoint>& points, int32_t colour) override;
  void Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) override;
  bool Overwrites() const override;
  void KeepLowerLayers(const LowerLayersKey& key, const LowerLayersTrack& track) override;
  bool RestoreLowerLayers(const LowerLayersKey& key, LowerLayersTrack& track) override;
  bool UpperLayersKept(const UpperLayersKey& key) override;
  bool PutUpperLayers(const UpperLayersKey& key) override;
  ChartCanvas* BeginUpperLayers() override;
  void EndUpperLayers(const UpperLayersKey& key) override;
  bool SetMarking(bool on) override;
  void ClearMarks() override;
  void PutMarks() override;
  void BeginGathering() override;
  void EndGathering() override;
  // Drops every kept marker, label and arrow shape of the process (none may
  // be gathering); they are drawn and kept again as they are met.
  static void DropKeptFigures();

 private:
  // The text drawn with the painter (the cache's source).
  void TextDirect(int32_t sx, int32_t sy, const std::string& text, int32_t colour);
  void UsePen(int32_t colour);
  bool Stampable() const;
  // The view's pixels can be copied as the marks hold them.
  bool MarkableFormat() const;
  // True when a gathered figure within x0..x1 x y0..y1 would set no pixel:
  // all lie under the kept overlay's cover.
  bool Hidden(int x0, int y0, int x1, int y1) const;
  // The canvas over the marks while marking, with the part the figure
  // drawn there touches; nullptr when not marking.
  QtChartCanvas* MarksCanvas(const QRect& touched);
  // Sets the gathered pixels and empties the mask.
  void SetGathered();
  // The painter over the scratch image new arrow shapes are drawn in, at
  // least width x height.
  QPainter& ShapePainter(int width, int height);
  // Makes the stamp of a kept polyline shape (its entry).
  void BuildShape(void* entry);

  QImage& target_;
  const QImage* chart_;
  qint64 chartKey_;
  ChartBackground& background_;
  bool plain_ = false;
  int width_ = 0, height_ = 0;
  bool stampable_ = false;
  // The labels kept for the colour of the last label (they keep their place).
  void* textStamps_ = nullptr;
  int32_t textStampsColour_ = -1;
  std::unique_ptr<ChartBackground> upperBackground_;
  std::unique_ptr<QtChartCanvas> upper_;
  QPainter painter_;
  int32_t penColour_ = -1;
  int32_t textColour_ = -1;
  int ascent_ = 0;
  GatherMask mask_;
  CoverBits empty_;
  // Gathered figures left out where the kept overlay will cover them.
  bool hidden_ = false;
  bool marking_ = true;
  std::unique_ptr<ChartBackground> marksBackground_;
  std::unique_ptr<QtChartCanvas> marks_;
  // New labels are drawn by textInner_ over textImage_.
  QImage textImage_;
  std::unique_ptr<ChartBackground> textInnerBackground_;
  std::unique_ptr<QtChartCanvas> textInner_;
  QImage shapeImage_;
  std::unique_ptr<QPainter> shapePainter_;
  int32_t shapeColour_ = -1;
};
