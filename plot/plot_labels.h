// Label tables: the labels of the plot kept across batches, one layout and
// one set of tables per label, font and colour. A kept label is its text
// laid out once, drawn as drawText draws it (only texts whose layout is one
// line in one font are kept so). Once a label has been drawn often enough
// in a batch it gets the tables of its pixels: how one pass changes each
// channel of each pixel it touches, read off by drawing it over greys
// (plot_labels.cpp). The first uses of the tables are drawn and compared,
// and a difference puts them out of use, so the picture stays the drawing's.
// The tables' seeds follow how Qt 6.4's raster engine blends a glyph's
// coverage into the canvas; the pool checks them against a drawn sample.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plot/plot_cover.h"
#include "plot/plot_glyphs.h"

namespace plotrooms {

struct TablePool;
struct LabelBlend;

// Scratch images for drawing labels apart, kept with their size.
struct Scratch {
  QImage Image;
  QImage& For(const QSize& size, const QImage& like) {
    if (Image.width() < size.width() || Image.height() < size.height() || Image.format() != QImage::Format_RGB32)
      Image =
          QImage(std::max(size.width(), Image.width()), std::max(size.height(), Image.height()), QImage::Format_RGB32);
    Image.setDotsPerMeterX(like.dotsPerMeterX());
    Image.setDotsPerMeterY(like.dotsPerMeterY());
    return Image;
  }
};

// A label laid out once, drawn as drawing its text draws it: its glyphs
// placed from the top left corner of its line.
struct LaidOut {
  QList<QGlyphRun> Runs;
  qreal Ascent = 0;
  void Draw(QPainter& p, QPoint origin) const {
    const QPointF corner(origin.x(), origin.y() - Ascent);
    for (const QGlyphRun& run : Runs) p.drawGlyphRun(corner, run);
  }
};

// Labels drawn again and again (the track's speeds, the wind grid's texts)
// are kept with the tables of their pixels (LabelBlend, plot_labels.cpp),
// made once a label has been drawn often enough in one batch, and kept
// across batches.
struct TextStamps {
  // Draws the label with its baseline origin at the point.
  using Draw = std::function<void(QPainter&, QPoint)>;
  struct Stamp {
    std::string Shown;
    QFont Font;
    QRgb Colour = 0;
    int32_t Advance = 0, Height = 0, Ascent = 0;
    QRect Reach;            // from the baseline origin; see ReachOf
    bool Measured = false;  // Reach
    bool Plain = true;      // no control characters
    int64_t Batch = -1;     // the batch of Uses
    int32_t Uses = 0;
    uint64_t LastUse = 0;   // Tick at its last use
    int64_t Expected = -1;  // the batch in which it is drawn often enough for tables
    std::shared_ptr<LabelBlend> Blend;
    std::unique_ptr<LaidOut> Laid;  // a plain text's
    // Its tables made, in use and for its reach; checked when they were
    // found equal to kChecks drawn passes too (until then each use is
    // drawn by CheckedPass).
    bool HasTables() const;
    bool TablesChecked() const;
    // Passes of the label at its baseline origin on an RGB32 canvas, from
    // its tables.
    void ApplyTables(const QImage& canvas, QPoint at, int32_t times) const;
    // One pass drawn on the painter's canvas and compared with what the
    // tables give over the pixels below: the tables counted checked once
    // more, or put out of use (failures counts them). False, nothing
    // drawn, when the label lies off the canvas.
    bool CheckedPass(QImage& canvas, QPainter& p, QPoint at, const Draw& draw, int64_t& failures);
    // For a label with tables drawn at at before the figures of the cover:
    // true when every pixel it changes is in the cover, else what it surely
    // sets (taken through the levels below when the cover Blends) added.
    bool CoverAt(PlotCover& cover, QPoint at);
  };
  static constexpr int32_t kUsesBeforeTables = 24;
  static constexpr int kLargestTables = 12000;  // pixels
  static constexpr size_t kMaxStamps = 20000;
  // A label's tables are its pixels' indexes into the pool of its colour:
  // some 10 to 20 KB a label.
  static constexpr size_t kMaxTables = 4096;

  int64_t Batch = 0;
  uint64_t Tick = 0;         // one more at every use
  int64_t Generation = 0;    // of the stamps, one more whenever some are dropped
  int64_t LearnedAlone = 0;  // labels whose tables the pool could not give
  size_t Tables = 0;
  std::unordered_map<QRgb, std::shared_ptr<TablePool>> Pools;  // by label colour
  Scratch Drawn;
  std::shared_ptr<TablePool> PoolOf(QRgb colour);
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
  bool MakeTables(Stamp& s, const QImage& canvas, const QFont& font, const QPen& pen);
  // Counts uses of the label in this batch (its passes, for one drawn
  // again and again at one place).
  void Use(Stamp& s, int32_t uses) {
    if (s.Batch != Batch) {
      s.Batch = Batch;
      s.Uses = 0;
    }
    s.Uses += uses;
    s.LastUse = ++Tick;
  }
  // At a batch's start. The stamps are kept for the session: once no more
  // tables can be made, the least used with tables are dropped, so that the
  // labels of the views to come get tables again.
  void NewBatch();
  // The half used longest ago dropped: of every stamp, or of those with
  // tables. Pointers to stamps kept by callers go (Generation).
  void DropLeastUsed(bool tables);
  Stamp& Of(const QImage& canvas, const std::string& shown, const QFont& font, QRgb colour, const QString& q);
  // A plain text laid out once for the canvas, with its advance as the font's
  // metrics give it (exact, when asked, before it is rounded).
  static std::unique_ptr<LaidOut> LayOut(const QString& q, const QFont& font, QPaintDevice* canvas, int32_t& advance,
                                         qreal* exact = nullptr);
  // The glyph bits of labels in this font and colour, made when first asked.
  std::vector<std::unique_ptr<GlyphBits>> Glyphs;
  GlyphBits& GlyphsFor(const QFont& font, QRgb colour, const QImage& canvas) {
    for (auto& g : Glyphs)
      if (g->Colour() == colour && g->Font() == font) return *g;
    return *Glyphs.emplace_back(std::make_unique<GlyphBits>(font, colour, canvas));
  }
  // Room for a label's glyphs, its bits and the pixels under it.
  std::vector<GlyphBits::Glyph> GlyphRoom;
  PixelBits BitsRoom;
  std::vector<QRgb> Under;
  // Every pixel the text can touch, with room for antialiasing: measured
  // when first asked (most labels drawn once never are).
  static const QRect& ReachOf(Stamp& s, const QImage& canvas);
};

// Passes of a label drawn one by one at its baseline origin, the label
// changing pixels only in reach around it; once a pass (the first only when
// compareFirst) changes nothing, the rest are left out. snapshot is scratch.
void DrawPasses(QImage& image, QPainter& p, const QRect& reach, QPoint at, int32_t times, bool compareFirst,
                const TextStamps::Draw& draw, std::vector<QRgb>& snapshot);

}  // namespace plotrooms
