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
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plot/plot.h"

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

}  // namespace plotrooms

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
    QRect Reach;            // from the baseline origin; see ReachOf
    bool Measured = false;  // Reach
    bool Plain = true;      // no control characters
    int64_t Batch = -1;     // the batch of Uses
    int32_t Uses = 0;
    uint64_t LastUse = 0;   // Tick at its last use
    int64_t Expected = -1;  // the batch in which it is drawn often enough for tables
    std::shared_ptr<plotrooms::LabelBlend> Blend;
    std::unique_ptr<LaidOut> Laid;  // a plain text's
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
  std::unordered_map<QRgb, std::shared_ptr<plotrooms::TablePool>> Pools;  // by label colour
  plotrooms::Scratch Drawn;
  std::shared_ptr<plotrooms::TablePool> PoolOf(QRgb colour);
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
  // metrics give it.
  static std::unique_ptr<LaidOut> LayOut(const QString& q, const QFont& font, QPaintDevice* canvas, int32_t& advance);
  // Every pixel the text can touch, with room for antialiasing: measured
  // when first asked (most labels drawn once never are).
  static const QRect& ReachOf(Stamp& s, const QImage& canvas);
};

// The label stores by the resolution of the canvas their tables were made
// on, and the arrow stamps; each made when first asked for.
struct TWPPlot::Kept {
  std::map<std::pair<int, int>, std::shared_ptr<TextStamps>> Texts;
  std::shared_ptr<plotrooms::ArrowStamps> Arrows;
  std::shared_ptr<TextStamps> TextsFor(const QImage& canvas) {
    std::shared_ptr<TextStamps>& kept = Texts[{canvas.dotsPerMeterX(), canvas.dotsPerMeterY()}];
    if (!kept) kept = std::make_shared<TextStamps>();
    return kept;
  }
  std::shared_ptr<plotrooms::ArrowStamps> ArrowsFor();
};
