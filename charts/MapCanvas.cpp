#include "charts/MapCanvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPen>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "plot/plot.h"
#include "ui/QtText.h"

namespace {

// Rows and columns round a label's cell that its ink may reach.
constexpr int kTextInkMargin = 8;

// Sprites are square, the marker's centre at (c, c).
int SpriteCentre(int32_t shape) { return shape == MarkerTarget ? 20 : 8; }

QPen MarkPen(const QColor& colour) { return QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A figure drawn once into a transparent image and kept as the runs of
// pixels it sets, relative to its anchor. Usable when every pixel it sets
// is opaque and of one colour (drawn without antialiasing).
struct Stamp {
  struct Run {
    int32_t Dy = 0, Dx = 0, Length = 0;
  };
  std::vector<Run> Runs;
  QRgb Colour = 0;
  bool Usable = false;
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;  // the runs' bounds
  bool Built = false;
  // The runs as bit rows from (Left, Top), Words words a row (made on use).
  mutable std::vector<uint64_t> Bits;
  mutable int32_t Words = 0;
};

// Of the image's top-left width x height pixels (all of it for -1).
Stamp StampOf(const QImage& image, int anchorX, int anchorY, int width = -1, int height = -1) {
  Stamp s;
  bool usable = true, first = true;
  const int w = width < 0 ? image.width() : width, h = height < 0 ? image.height() : height;
  for (int y = 0; y < h && usable; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w && usable; ++x) {
      // Clear pixels passed over four at a time.
      while (x + 4 <= w) {
        uint64_t pair[2];
        std::memcpy(pair, line + x, sizeof pair);
        if ((pair[0] | pair[1]) != 0) break;
        x += 4;
      }
      if (x >= w) break;
      const QRgb px = line[x];
      if (qAlpha(px) == 0) continue;
      if (qAlpha(px) != 255 || (!first && px != s.Colour)) usable = false;
      s.Colour = px;
      first = false;
      const int dy = y - anchorY, dx = x - anchorX;
      if (!s.Runs.empty() && s.Runs.back().Dy == dy && s.Runs.back().Dx + s.Runs.back().Length == dx)
        ++s.Runs.back().Length;
      else
        s.Runs.push_back({dy, dx, 1});
    }
  }
  s.Usable = usable;
  s.Built = true;
  if (!usable) s.Runs.clear();
  if (!s.Runs.empty()) {
    s.Left = s.Right = s.Runs[0].Dx;
    s.Top = s.Bottom = s.Runs[0].Dy;
  }
  for (const Stamp::Run& r : s.Runs) {
    s.Left = std::min(s.Left, r.Dx);
    s.Right = std::max(s.Right, r.Dx + r.Length - 1);
    s.Top = std::min(s.Top, r.Dy);
    s.Bottom = std::max(s.Bottom, r.Dy);
  }
  return s;
}

// Sets the stamp's pixels with its anchor at (x, y), clipped to the image.
void PutStamp(QImage& target, const Stamp& s, int x, int y) {
  const int w = target.width(), h = target.height();
  uchar* bits = target.bits();
  const qsizetype bpl = target.bytesPerLine();
  if (x + s.Left >= 0 && y + s.Top >= 0 && x + s.Right < w && y + s.Bottom < h) {
    for (const Stamp::Run& r : s.Runs) {
      QRgb* at = reinterpret_cast<QRgb*>(bits + (y + r.Dy) * bpl) + x + r.Dx;
      for (int k = 0; k < r.Length; ++k) at[k] = s.Colour;
    }
    return;
  }
  for (const Stamp::Run& r : s.Runs) {
    const int py = y + r.Dy;
    if (py < 0 || py >= h) continue;
    const int from = std::max(0, x + r.Dx), to = std::min(w, x + r.Dx + r.Length);
    if (from >= to) continue;
    QRgb* line = reinterpret_cast<QRgb*>(bits + py * bpl);
    std::fill(line + from, line + to, s.Colour);
  }
}

void MakeBits(const Stamp& s) {
  s.Words = (s.Right - s.Left + 64) / 64;
  s.Bits.assign(static_cast<size_t>(s.Words) * static_cast<size_t>(s.Bottom - s.Top + 1), 0);
  for (const Stamp::Run& r : s.Runs)
    for (int32_t k = 0; k < r.Length; ++k) {
      const int32_t bx = r.Dx + k - s.Left;
      s.Bits[static_cast<size_t>((r.Dy - s.Top) * s.Words + bx / 64)] |= uint64_t{1} << (bx % 64);
    }
}

// Canvases gathering figures: the stamp caches are not emptied meanwhile.
int g_gathering = 0;

// The room of the figure lists of ended gatherings, reused (a repaint
// gathers hundreds of thousands).
std::vector<std::vector<GatherMask::Figure>>& FigureRoom() {
  static std::vector<std::vector<GatherMask::Figure>> room;
  return room;
}

// Bits lo .. hi of a word.
inline uint64_t BitsFromTo(int lo, int hi) {
  return (hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1) & ~((uint64_t{1} << lo) - 1);
}

// True when the words a .. b of a row are all full.
inline bool WordsFull(const uint64_t* full, int a, int b) {
  if (a / 64 == b / 64) {
    const uint64_t want = BitsFromTo(a % 64, b % 64);
    return (full[a / 64] & want) == want;
  }
  for (int k = a / 64; k <= b / 64; ++k) {
    const uint64_t want = BitsFromTo(k == a / 64 ? a % 64 : 0, k == b / 64 ? b % 64 : 63);
    if ((full[k] & want) != want) return false;
  }
  return true;
}

// Clips the box x0..x1 x y0..y1 to the view; false when nothing is left.
inline bool ClipToView(const CoverBits& c, int& x0, int& y0, int& x1, int& y1) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(c.Width - 1, x1);
  y1 = std::min(c.Height - 1, y1);
  return x0 <= x1 && y0 <= y1;
}

// True when every pixel of x0..x1 x y0..y1 on the view lies in full blocks.
bool BlocksFull(const CoverBits& c, int x0, int y0, int x1, int y1) {
  if (!ClipToView(c, x0, y0, x1, y1)) return true;
  constexpr int B = CoverBits::kCoverBlock;
  for (int b = y0 / B; b <= y1 / B; ++b)
    if (!WordsFull(c.Blocks.data() + static_cast<size_t>(b) * c.FullWords, x0 / 64, x1 / 64)) return false;
  return true;
}

// True when every pixel of x0..x1 x y0..y1 on the view is set in the cover.
bool BoxCovered(const CoverBits& c, int x0, int y0, int x1, int y1) {
  if (!ClipToView(c, x0, y0, x1, y1)) return true;
  if (BlocksFull(c, x0, y0, x1, y1)) return true;
  for (int y = y0; y <= y1; ++y) {
    if (WordsFull(c.Full.data() + static_cast<size_t>(y) * c.FullWords, x0 / 64, x1 / 64)) continue;
    const uint64_t* row = c.Cover.data() + static_cast<size_t>(y) * c.Words;
    for (int k = x0 / 64; k <= x1 / 64; ++k) {
      const uint64_t want = BitsFromTo(k == x0 / 64 ? x0 % 64 : 0, k == x1 / 64 ? x1 % 64 : 63);
      if ((row[k] & want) != want) return false;
    }
  }
  return true;
}

// Sets the stamp's pixels with its anchor at (x, y) on the view where the
// cover has none, and adds them to it; rows top..bottom of the cover touched.
// Rows where the cover is full under the stamp are passed over.
void Reveal(QImage& target, int w, int h, GatherMask& m, const Stamp& s, int x, int y, int& touchedTop,
            int& touchedBottom) {
  const int top = std::max(0, y + s.Top), bottom = std::min(h - 1, y + s.Bottom);
  const int left = std::max(0, x + s.Left), right = std::min(w - 1, x + s.Right);
  if (top > bottom || left > right) return;
  CoverBits& c = m.Cover;
  const int wa = left / 64, wb = right / 64;
  uchar* bits = target.bits();
  const qsizetype bpl = target.bytesPerLine();
  const QRgb colour = s.Colour;
  bool touched = false;
  const auto put = [&](int py, int k, uint64_t b) {
    uint64_t& cover = c.Cover[static_cast<size_t>(py) * c.Words + k];
    const uint64_t fresh = b & ~cover;
    if (fresh == 0) return;
    cover |= fresh;
    touched = true;
    if (cover == ~uint64_t{0}) c.SetFull(py, k);
    QRgb* line = reinterpret_cast<QRgb*>(bits + py * bpl) + k * 64;
    for (uint64_t v = fresh; v != 0; v &= v - 1) line[std::countr_zero(v)] = colour;
  };
  const auto full = [&](int py) { return WordsFull(c.Full.data() + static_cast<size_t>(py) * c.FullWords, wa, wb); };
  // Wholly under what is set: nothing to do.
  if (BlocksFull(c, left, top, right, bottom)) return;
  const bool inside = x + s.Left >= 0 && x + s.Right < w;
  // Bit rows where they hold fewer words than the stamp has runs.
  if (inside && static_cast<size_t>((s.Right - s.Left + 64) / 64) * static_cast<size_t>(s.Bottom - s.Top + 1) <
                    s.Runs.size()) {
    if (s.Words == 0) MakeBits(s);
    const int word = left / 64, shift = left % 64;
    for (int py = top; py <= bottom; ++py) {
      if (full(py)) continue;
      const uint64_t* from = s.Bits.data() + static_cast<size_t>((py - y - s.Top) * s.Words);
      for (int k = 0; k < s.Words; ++k) {
        const uint64_t b = from[k];
        if (b == 0) continue;
        put(py, word + k, b << shift);
        if (shift != 0) put(py, word + k + 1, b >> (64 - shift));
      }
    }
  } else {
    int row = -1;
    bool rowFull = false;
    for (const Stamp::Run& r : s.Runs) {
      const int py = y + r.Dy;
      if (py < top || py > bottom) continue;
      if (py != row) {
        row = py;
        rowFull = full(py);
      }
      if (rowFull) continue;
      const int from = std::max(0, x + r.Dx), to = std::min(w, x + r.Dx + r.Length);
      if (from >= to) continue;
      // Bits from .. to - 1, a word at a time.
      for (int k = from / 64; k <= (to - 1) / 64; ++k) {
        const int a = std::max(from, k * 64) - k * 64, b = std::min(to, k * 64 + 64) - k * 64;
        put(py, k, (b == 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1) & ~((uint64_t{1} << a) - 1));
      }
    }
  }
  if (touched) {
    touchedTop = std::min(touchedTop, top);
    touchedBottom = std::max(touchedBottom, bottom);
  }
}

// The stamp set on the view, or gathered while the mask is on.
void PutOrGather(QImage& target, GatherMask& m, const Stamp& s, int x, int y) {
  if (!m.On) {
    PutStamp(target, s, x, y);
    return;
  }
  if (!s.Runs.empty()) m.Figures.push_back({&s, x, y});
}

// By shape and colour; a stamp keeps its place while others are added.
std::unordered_map<qint64, Stamp>& MarkerStamps() {
  static std::unordered_map<qint64, Stamp> stamps;
  return stamps;
}

// Labels by colour, then text. Bounded.
std::unordered_map<int32_t, std::unordered_map<std::string, Stamp>>& TextStamps() {
  static std::unordered_map<int32_t, std::unordered_map<std::string, Stamp>> stamps;
  return stamps;
}
size_t g_textStamps = 0;
// Changes whenever kept labels are dropped.
uint64_t g_textGeneration = 1;

// Labels last looked up, by the place of the text passed (the same strings
// are passed again and again); a hit holds only for the same text, colour
// and generation.
struct TextHit {
  const std::string* Text = nullptr;
  const std::string* Key = nullptr;
  const Stamp* Found = nullptr;
  int32_t Colour = 0;
  uint64_t Generation = 0;
};
TextHit& TextHitFor(const std::string& text) {
  static std::array<TextHit, 4096> hits;
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&text)) * 0x9E3779B97F4A7C15ull;
  return hits[static_cast<size_t>(h >> 52)];
}

// Polylines of up to kLinePoints points by colour and shape (points
// relative to the first). Bounded.
constexpr size_t kLinePoints = 8;
struct LineKey {
  int32_t Colour = 0, Count = 0;
  std::array<int32_t, 2 * kLinePoints> D{};
  bool operator==(const LineKey&) const = default;
};
struct LineKeyHash {
  size_t operator()(const LineKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.Colour) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(k.Count);
    for (int32_t d : k.D) h = (h ^ static_cast<uint32_t>(d)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};
std::unordered_map<LineKey, Stamp, LineKeyHash>& LineStamps() {
  static std::unordered_map<LineKey, Stamp, LineKeyHash> stamps;
  return stamps;
}
// The margin around a polyline's points its stamp is drawn in.
constexpr int32_t kShapeMargin = 4;

// The box of a kept polyline's points, relative to its first (which it holds).
struct ShapeBox {
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};
ShapeBox BoxOf(const LineKey& key) {
  ShapeBox b;
  for (int32_t k = 0; k < key.Count; ++k) {
    b.X0 = std::min(b.X0, key.D[2 * k]);
    b.X1 = std::max(b.X1, key.D[2 * k]);
    b.Y0 = std::min(b.Y0, key.D[2 * k + 1]);
    b.Y1 = std::max(b.Y1, key.D[2 * k + 1]);
  }
  return b;
}

// The runs all kept polylines hold, and their bound (about 24 MB).
size_t g_lineStampRuns = 0;
constexpr size_t kLineStampRuns = 2000000;

}  // namespace

void CoverBits::Reset(int width, int height) {
  Width = width;
  Height = height;
  Words = width / 64 + 2;
  FullWords = (Words + 63) / 64;
  Cover.assign(static_cast<size_t>(Words) * static_cast<size_t>(height), 0);
  Full.assign(static_cast<size_t>(FullWords) * static_cast<size_t>(height), 0);
  Blocks.assign(static_cast<size_t>(FullWords) * static_cast<size_t>((height + kCoverBlock - 1) / kCoverBlock), 0);
  // No pixel lies beyond the width: its bits count as set.
  for (int y = 0; y < height; ++y) {
    uint64_t* row = Cover.data() + static_cast<size_t>(y) * Words;
    if (width % 64 != 0) row[width / 64] = ~((uint64_t{1} << (width % 64)) - 1);
    for (int k = (width + 63) / 64; k < Words; ++k) row[k] = ~uint64_t{0};
  }
  MarkFull();
}

void CoverBits::MarkFull() {
  std::fill(Full.begin(), Full.end(), 0);
  std::fill(Blocks.begin(), Blocks.end(), 0);
  for (int y = 0; y < Height; ++y)
    for (int k = 0; k < Words; ++k)
      if (Cover[static_cast<size_t>(y) * Words + k] == ~uint64_t{0}) SetFull(y, k);
}

void CoverBits::SetFull(int y, int k) {
  const uint64_t bit = uint64_t{1} << (k % 64);
  const size_t at = static_cast<size_t>(k / 64);
  Full[static_cast<size_t>(y) * FullWords + at] |= bit;
  // The block full when every one of its rows is (the last block may be short).
  const int first = y / kCoverBlock * kCoverBlock, last = std::min(Height, first + kCoverBlock);
  for (int r = first; r < last; ++r)
    if ((Full[static_cast<size_t>(r) * FullWords + at] & bit) == 0) return;
  Blocks[static_cast<size_t>(y / kCoverBlock) * FullWords + at] |= bit;
}

QColor ChartColour(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QFont ChartTextFont() {
  static const QFont font = [] {
    const QString family =
        QFontDatabase::hasFamily(QStringLiteral("System")) ? QStringLiteral("System") : QStringLiteral("DejaVu Sans");
    QFont f(family);
    f.setStyleStrategy(QFont::NoAntialias);
    // The largest pixel size whose cell is at most 13 pixels high.
    int size = 13;
    f.setPixelSize(size);
    while (size > 6 && QFontMetrics(f).height() > 13) f.setPixelSize(--size);
    return f;
  }();
  return font;
}

void PaintMarkerDirect(QPainter& p, int32_t sx, int32_t sy, int32_t shape, const QColor& colour) {
  p.setPen(MarkPen(colour));
  p.setBrush(Qt::NoBrush);
  switch (shape) {
    case MarkerCross:
      p.drawLine(sx - 5, sy, sx + 5, sy);
      p.drawLine(sx, sy - 5, sx, sy + 5);
      break;
    case MarkerCircle: p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10)); break;
    case MarkerDisc:
      p.setBrush(colour);
      p.drawEllipse(QRect(sx - 5, sy - 5, 10, 10));
      break;
    case MarkerSquare: p.drawRect(QRect(sx - 5, sy - 5, 10, 10)); break;
    case MarkerTarget:
      p.drawLine(sx - 16, sy, sx + 16, sy);
      p.drawLine(sx, sy - 16, sx, sy + 16);
      p.drawEllipse(QRect(sx - 8, sy - 8, 16, 16));
      break;
    default: break;
  }
  p.setBrush(Qt::NoBrush);
}

QtChartCanvas::QtChartCanvas(QImage& target, const QImage* chart, qint64 chartKey, ChartBackground& background,
                             bool plain)
    : target_(target),
      chart_(chart),
      chartKey_(chartKey),
      background_(background),
      plain_(plain || PlotPlainDrawing()),
      width_(target.width()),
      height_(target.height()) {
  if (!target_.isNull()) painter_.begin(&target_);
  const QImage::Format f = target_.format();
  stampable_ = !plain_ && (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied);
  if (painter_.isActive()) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setFont(ChartTextFont());
    ascent_ = painter_.fontMetrics().ascent();
  }
}

QtChartCanvas::~QtChartCanvas() {
  EndGathering();
  if (painter_.isActive()) painter_.end();
}

bool QtChartCanvas::SetMarking(bool on) {
  const bool was = marking_;
  marking_ = on;
  if (!on) marks_.reset();
  return was;
}

void QtChartCanvas::ClearMarks() {
  marks_.reset();
  background_.Marks = QImage();
  background_.MarksRect = QRect();
}

QtChartCanvas* QtChartCanvas::MarksCanvas(const QRect& touched) {
  if (!marking_ || !painter_.isActive() || !MarkableFormat()) return nullptr;
  ChartBackground& bg = background_;
  if (!marks_) {
    if (bg.Marks.size() != target_.size()) {
      bg.Marks = QImage(target_.size(), QImage::Format_ARGB32_Premultiplied);
      bg.Marks.fill(Qt::transparent);
      bg.MarksRect = QRect();
    }
    if (bg.Marks.isNull()) return nullptr;
    marksBackground_ = std::make_unique<ChartBackground>();
    // Drawn as this canvas draws: the plain one keeps its marks too.
    marks_ = std::make_unique<QtChartCanvas>(bg.Marks, nullptr, chartKey_, *marksBackground_, plain_);
    marks_->marking_ = false;
  }
  bg.MarksRect |= touched.intersected(target_.rect());
  return marks_.get();
}

void QtChartCanvas::PutMarks() {
  SetGathered();
  marks_.reset();
  ChartBackground& bg = background_;
  if (bg.Marks.size() != target_.size() || bg.MarksRect.isEmpty() || !MarkableFormat()) return;
  const QRect r = bg.MarksRect.intersected(target_.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(bg.Marks.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(target_.scanLine(y));
    for (int x = r.left(); x <= r.right(); ++x)
      if (qAlpha(from[x]) != 0) to[x] = from[x];
  }
}

void QtChartCanvas::BeginGathering() {
  SetGathered();
  if (mask_.On || !Stampable() || !painter_.isActive()) return;
  mask_.On = true;
  ++g_gathering;
  if (!FigureRoom().empty()) {
    mask_.Figures = std::move(FigureRoom().back());
    FigureRoom().pop_back();
  }
  const CoverBits& hiding = background_.UpperCover;
  if (hidden_ && hiding.Width == width_ && hiding.Height == height_) {
    mask_.Base = &hiding;
  } else {
    if (empty_.Width != width_ || empty_.Height != height_) empty_.Reset(width_, height_);
    mask_.Base = &empty_;
  }
  mask_.Cover = *mask_.Base;
}

void QtChartCanvas::EndGathering() {
  SetGathered();
  if (!mask_.On) return;
  mask_.On = false;
  --g_gathering;
  if (FigureRoom().size() < 4) FigureRoom().push_back(std::move(mask_.Figures));
  mask_.Figures = {};
  mask_.Cover = CoverBits();
  mask_.Base = nullptr;
}

void QtChartCanvas::DropKeptFigures() {
  if (g_gathering != 0) return;
  MarkerStamps().clear();
  for (auto& [c, m] : TextStamps()) m.clear();
  g_textStamps = 0;
  ++g_textGeneration;
  LineStamps().clear();
  g_lineStampRuns = 0;
}

void QtChartCanvas::SetGathered() {
  if (mask_.Figures.empty()) return;
  int top = height_, bottom = -1;
  for (auto f = mask_.Figures.rbegin(); f != mask_.Figures.rend(); ++f) {
    const Stamp& stamp = *static_cast<const Stamp*>(f->Stamp);
    if (f->Shape && !stamp.Built) {
      // Not drawn when every pixel it may set is set already.
      const ShapeBox b = BoxOf(static_cast<const std::pair<const LineKey, Stamp>*>(f->Shape)->first);
      if (BoxCovered(mask_.Cover, f->X + b.X0 - kShapeMargin, f->Y + b.Y0 - kShapeMargin, f->X + b.X1 + kShapeMargin,
                     f->Y + b.Y1 + kShapeMargin))
        continue;
      BuildShape(const_cast<void*>(f->Shape));
      // An aliased line of one opaque colour always makes a usable stamp.
      if (!stamp.Usable) continue;
    }
    Reveal(target_, width_, height_, mask_, stamp, f->X, f->Y, top, bottom);
  }
  mask_.Figures.clear();
  if (bottom < top) return;
  // Back to the base cover.
  CoverBits& c = mask_.Cover;
  const CoverBits& base = *mask_.Base;
  std::copy(base.Cover.begin() + static_cast<qsizetype>(top) * c.Words,
            base.Cover.begin() + static_cast<qsizetype>(bottom + 1) * c.Words,
            c.Cover.begin() + static_cast<qsizetype>(top) * c.Words);
  std::copy(base.Full.begin() + static_cast<qsizetype>(top) * c.FullWords,
            base.Full.begin() + static_cast<qsizetype>(bottom + 1) * c.FullWords,
            c.Full.begin() + static_cast<qsizetype>(top) * c.FullWords);
  constexpr int B = CoverBits::kCoverBlock;
  std::copy(base.Blocks.begin() + static_cast<qsizetype>(top / B) * c.FullWords,
            base.Blocks.begin() + static_cast<qsizetype>(bottom / B + 1) * c.FullWords,
            c.Blocks.begin() + static_cast<qsizetype>(top / B) * c.FullWords);
}

void QtChartCanvas::Clear() {
  SetGathered();
  if (marking_) ClearMarks();
  if (painter_.isActive()) painter_.fillRect(target_.rect(), Qt::white);
}

void QtChartCanvas::StretchChart(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  SetGathered();
  if (!painter_.isActive() || !chart_ || chart_->isNull()) return;
  const QSize size = target_.size();
  ChartBackground& bg = background_;
  if (bg.Image.size() != size || bg.ChartKey != chartKey_ || bg.Left != left || bg.Top != top || bg.Right != right ||
      bg.Bottom != bottom) {
    // The buffer kept for the next scroll: a new one costs its pages again.
    if (bg.Image.size() != size || bg.Image.format() != QImage::Format_RGB32)
      bg.Image = QImage(size, QImage::Format_RGB32);
    bg.Image.fill(Qt::white);
    bg.ChartKey = chartKey_;
    bg.Left = left;
    bg.Top = top;
    bg.Right = right;
    bg.Bottom = bottom;
    const double sw = right - left, sh = bottom - top;
    if (sw > 0 && sh > 0 && !bg.Image.isNull()) {
      // Only the part that lies on the bitmap; beyond it the view stays white.
      const double cl = std::max<double>(left, 0), ct = std::max<double>(top, 0);
      const double cr = std::min<double>(right, chart_->width());
      const double cb = std::min<double>(bottom, chart_->height());
      if (cr > cl && cb > ct) {
        const double kx = size.width() / sw, ky = size.height() / sh;
        const QRectF targetRect((cl - left) * kx, (ct - top) * ky, (cr - cl) * kx, (cb - ct) * ky);
        QPainter p(&bg.Image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(targetRect, *chart_, QRectF(cl, ct, cr - cl, cb - ct));
      }
    }
  }
  painter_.drawImage(0, 0, bg.Image);
}

bool QtChartCanvas::Stampable() const { return stampable_; }

bool QtChartCanvas::MarkableFormat() const {
  const QImage::Format f = target_.format();
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

bool QtChartCanvas::Hidden(int x0, int y0, int x1, int y1) const {
  // What a gathered figure sets lies where the cover will have it already.
  return mask_.On && hidden_ && mask_.Base && mask_.Base->Width == width_ && mask_.Base->Height == height_ &&
         BlocksFull(*mask_.Base, x0, y0, x1, y1);
}

bool QtChartCanvas::Overwrites() const { return !plain_ && painter_.isActive(); }

void QtChartCanvas::KeepLowerLayers(const LowerLayersKey& key, const LowerLayersTrack& track) {
  SetGathered();
  if (plain_ || !painter_.isActive()) return;
  ChartBackground& bg = background_;
  if (bg.Lower.size() != target_.size() || bg.Lower.format() != target_.format())
    bg.Lower = QImage(target_.size(), target_.format());
  if (bg.Lower.isNull()) return;
  const qsizetype bytes = std::min(bg.Lower.bytesPerLine(), target_.bytesPerLine());
  for (int y = 0; y < target_.height(); ++y) std::memcpy(bg.Lower.scanLine(y), target_.constScanLine(y), bytes);
  bg.LowerChartKey = chartKey_;
  bg.LowerKey = key;
  bg.LowerTrack = track;
  bg.LowerHidden = hidden_;
}

bool QtChartCanvas::RestoreLowerLayers(const LowerLayersKey& key, LowerLayersTrack& track) {
  SetGathered();
  ChartBackground& bg = background_;
  if (plain_ || !painter_.isActive() || bg.Lower.isNull() || bg.LowerChartKey != chartKey_ || !(bg.LowerKey == key) ||
      bg.Lower.size() != target_.size() || bg.Lower.format() != target_.format())
    return false;
  // Figures left out under the overlay: only with that overlay to put over them.
  if (bg.LowerHidden && !(bg.UpperKept && bg.UpperOpaque && bg.UpperKey == key.Upper)) return false;
  const qsizetype bytes = std::min(bg.Lower.bytesPerLine(), target_.bytesPerLine());
  for (int y = 0; y < target_.height(); ++y) std::memcpy(target_.scanLine(y), bg.Lower.constScanLine(y), bytes);
  track = bg.LowerTrack;
  return true;
}

bool QtChartCanvas::UpperLayersKept(const UpperLayersKey& key) {
  SetGathered();
  ChartBackground& bg = background_;
  if (plain_ || !painter_.isActive() || !bg.UpperKept || !(bg.UpperKey == key) || bg.Upper.size() != target_.size() ||
      !Stampable())
    return false;
  hidden_ = bg.UpperOpaque;
  return true;
}

bool QtChartCanvas::PutUpperLayers(const UpperLayersKey& key) {
  SetGathered();
  ChartBackground& bg = background_;
  if (plain_ || !painter_.isActive() || !bg.UpperKept || !(bg.UpperKey == key) || bg.Upper.size() != target_.size() ||
      !Stampable())
    return false;
  hidden_ = false;
  if (!bg.UpperOpaque) {
    painter_.drawImage(0, 0, bg.Upper);
    return true;
  }
  // Every pixel the overlay holds is opaque: it replaces the view's.
  for (int y = 0; y < height_; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(bg.Upper.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(target_.scanLine(y));
    for (int x = 0; x < width_; ++x)
      if (from[x] != 0) to[x] = from[x];
  }
  return true;
}

ChartCanvas* QtChartCanvas::BeginUpperLayers() {
  SetGathered();
  if (plain_ || !painter_.isActive() || !Stampable()) return nullptr;
  ChartBackground& bg = background_;
  bg.UpperKept = false;
  hidden_ = false;
  if (bg.Upper.size() != target_.size() || bg.Upper.format() != QImage::Format_ARGB32_Premultiplied)
    bg.Upper = QImage(target_.size(), QImage::Format_ARGB32_Premultiplied);
  if (bg.Upper.isNull()) return nullptr;
  bg.Upper.fill(Qt::transparent);
  upperBackground_ = std::make_unique<ChartBackground>();
  upper_ = std::make_unique<QtChartCanvas>(bg.Upper, nullptr, chartKey_, *upperBackground_);
  upper_->marking_ = false;
  return upper_.get();
}

void QtChartCanvas::EndUpperLayers(const UpperLayersKey& key) {
  SetGathered();
  if (!upper_) return;
  upper_.reset();
  upperBackground_.reset();
  // Drawn without antialiasing: a pixel of the overlay is clear or opaque.
  // Then the pixels it sets are kept as a cover.
  ChartBackground& bg = background_;
  CoverBits& c = bg.UpperCover;
  c.Reset(bg.Upper.width(), bg.Upper.height());
  bool opaque = true;
  for (int y = 0; y < c.Height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(bg.Upper.constScanLine(y));
    uint64_t* row = c.Cover.data() + static_cast<size_t>(y) * c.Words;
    for (int x = 0; x < c.Width; ++x) {
      const int alpha = qAlpha(line[x]);
      opaque &= alpha == 0 || alpha == 255;
      if (alpha != 0) row[x / 64] |= uint64_t{1} << (x % 64);
    }
  }
  if (opaque)
    c.MarkFull();
  else
    c = CoverBits();
  bg.UpperKept = true;
  bg.UpperOpaque = opaque;
  bg.UpperKey = key;
}

void QtChartCanvas::Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) {
  if (!painter_.isActive() || shape < MarkerCross || shape > MarkerTarget) return;
  const int c = SpriteCentre(shape);
  if (sx + c < 0 || sy + c < 0 || sx - c >= width_ || sy - c >= height_) return;
  if (marking_)
    if (QtChartCanvas* marks = MarksCanvas(QRect(sx - c, sy - c, 2 * c + 1, 2 * c + 1)))
      marks->Marker(sx, sy, shape, colour);
  if (Stampable()) {
    if (Hidden(sx - c, sy - c, sx + c, sy + c)) return;
    const qint64 key = (static_cast<qint64>(shape) << 32) | static_cast<quint32>(colour);
    auto& stamps = MarkerStamps();
    auto it = stamps.find(key);
    if (it == stamps.end()) {
      QImage image(2 * c + 1, 2 * c + 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        PaintMarkerDirect(p, c, c, shape, ChartColour(colour));
      }
      it = stamps.emplace(key, StampOf(image, c, c)).first;
    }
    if (it->second.Usable) {
      PutOrGather(target_, mask_, it->second, sx, sy);
      return;
    }
  }
  SetGathered();
  penColour_ = -1;
  textColour_ = -1;
  PaintMarkerDirect(painter_, sx, sy, shape, ChartColour(colour));
}

void QtChartCanvas::UsePen(int32_t colour) {
  if (penColour_ == colour) return;
  penColour_ = colour;
  textColour_ = -1;
  painter_.setPen(MarkPen(ChartColour(colour)));
  painter_.setBrush(Qt::NoBrush);
}

void QtChartCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  SetGathered();
  if (!painter_.isActive()) return;
  if (marking_)
    if (QtChartCanvas* marks =
            MarksCanvas(QRect(QPoint(std::min(x1, x2) - 2, std::min(y1, y2) - 2),
                              QPoint(std::max(x1, x2) + 2, std::max(y1, y2) + 2))))
      marks->Line(x1, y1, x2, y2, colour);
  UsePen(colour);
  painter_.drawLine(x1, y1, x2, y2);
}

void QtChartCanvas::Polyline(const std::vector<ScreenPoint>& points, int32_t colour) {
  if (!painter_.isActive() || points.size() < 2) return;
  if (marking_) {
    QRect touched;
    for (const ScreenPoint& p : points) touched |= QRect(p.x - 2, p.y - 2, 5, 5);
    if (QtChartCanvas* marks = MarksCanvas(touched)) marks->Polyline(points, colour);
  }
  if (Stampable()) {
    // Small figures (arrows) drawn once per shape and colour.
    int32_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const ScreenPoint& p : points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    constexpr int32_t kLargest = 2000, kMargin = kShapeMargin;
    if (points.size() <= kLinePoints && x1 - x0 <= kLargest && y1 - y0 <= kLargest && x1 + kMargin >= 0 &&
        y1 + kMargin >= 0 && x0 - kMargin < width_ && y0 - kMargin < height_) {
      if (Hidden(x0 - kMargin, y0 - kMargin, x1 + kMargin, y1 + kMargin)) return;
      LineKey key;
      key.Colour = colour;
      key.Count = static_cast<int32_t>(points.size());
      for (size_t k = 0; k < points.size(); ++k) {
        key.D[2 * k] = points[k].x - points[0].x;
        key.D[2 * k + 1] = points[k].y - points[0].y;
      }
      auto& stamps = LineStamps();
      auto it = stamps.find(key);
      // A shape seen once is drawn directly, the second time it is kept;
      // while gathering it is kept at once (drawing it would set the
      // figures gathered before it).
      if (it == stamps.end()) {
        if ((stamps.size() >= 50000 || g_lineStampRuns >= kLineStampRuns) && g_gathering == (mask_.On ? 1 : 0)) {
          SetGathered();
          stamps.clear();
          g_lineStampRuns = 0;
        }
        it = stamps.emplace(key, Stamp{}).first;
        if (!mask_.On) {
          UsePen(colour);
          QPolygon polygon;
          for (const ScreenPoint& p : points) polygon << QPoint(p.x, p.y);
          painter_.drawPolyline(polygon);
          return;
        }
      }
      if (!it->second.Built) {
        // While gathering, made when set, if any of it shows by then.
        if (mask_.On) {
          mask_.Figures.push_back({&it->second, points[0].x, points[0].y, &*it});
          return;
        }
        BuildShape(&*it);
      }
      if (it->second.Usable) {
        PutOrGather(target_, mask_, it->second, points[0].x, points[0].y);
        return;
      }
    }
  }
  SetGathered();
  UsePen(colour);
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const ScreenPoint& p : points) polygon << QPoint(p.x, p.y);
  painter_.drawPolyline(polygon);
}

QPainter& QtChartCanvas::ShapePainter(int width, int height) {
  if (shapeImage_.width() < width || shapeImage_.height() < height) {
    shapePainter_.reset();
    shapeImage_ = QImage(std::max(width, std::max(shapeImage_.width(), 128)),
                         std::max(height, std::max(shapeImage_.height(), 128)), QImage::Format_ARGB32_Premultiplied);
  }
  if (!shapePainter_) {
    shapePainter_ = std::make_unique<QPainter>(&shapeImage_);
    shapePainter_->setRenderHint(QPainter::Antialiasing, false);
    shapePainter_->setBrush(Qt::NoBrush);
    shapeColour_ = -1;
  }
  return *shapePainter_;
}

void QtChartCanvas::BuildShape(void* entry) {
  auto& [key, stamp] = *static_cast<std::pair<const LineKey, Stamp>*>(entry);
  const auto [x0, y0, x1, y1] = BoxOf(key);
  // Drawn in the top-left part of a scratch image kept by the canvas (with
  // its painter), cleared first; only that part is read.
  const int iw = x1 - x0 + 2 * kShapeMargin + 1, ih = y1 - y0 + 2 * kShapeMargin + 1;
  QPainter& p = ShapePainter(iw, ih);
  const int ax = kShapeMargin - x0, ay = kShapeMargin - y0;
  for (int y = 0; y < ih; ++y) std::memset(shapeImage_.scanLine(y), 0, static_cast<size_t>(iw) * 4);
  if (shapeColour_ != key.Colour) {
    shapeColour_ = key.Colour;
    p.setPen(MarkPen(ChartColour(key.Colour)));
  }
  QPolygon polygon;
  for (int32_t k = 0; k < key.Count; ++k) polygon << QPoint(key.D[2 * k] + ax, key.D[2 * k + 1] + ay);
  p.drawPolyline(polygon);
  stamp = StampOf(shapeImage_, ax, ay, iw, ih);
  g_lineStampRuns += stamp.Runs.size();
}

namespace {

// Glyphs of the printable ASCII characters and the degree sign, prepared
// once: labels made of them are drawn as glyph runs without shaping each
// call (the repaint draws up to hundreds of thousands of labels).
struct NumberGlyphs {
  QRawFont Raw;
  std::array<quint32, 256> Index{};
  std::array<qreal, 256> Advance{};
  std::array<bool, 256> Known{};
  bool Ready = false;
};

NumberGlyphs& Glyphs() {
  static NumberGlyphs g = [] {
    NumberGlyphs n;
    n.Raw = QRawFont::fromFont(ChartTextFont());
    if (!n.Raw.isValid()) return n;
    for (int u = 32; u < 256; ++u) {
      if (u >= 127 && u != 176) continue;
      const QList<quint32> idx = n.Raw.glyphIndexesForString(QString(QChar(u)));
      if (idx.size() != 1 || idx[0] == 0) continue;
      const QList<QPointF> adv = n.Raw.advancesForGlyphIndexes(idx);
      n.Index[u] = idx[0];
      n.Advance[u] = adv.isEmpty() ? 0 : adv[0].x();
      n.Known[u] = true;
    }
    n.Ready = true;
    return n;
  }();
  return g;
}

}  // namespace

void QtChartCanvas::Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) {
  if (!painter_.isActive() || text.empty()) return;
  // Ink may reach beyond the label's cell (16 high): accents above tall
  // capitals, descenders, overhangs. Every bound below allows this margin.
  constexpr int m = kTextInkMargin;
  if (sx >= width_ || sy - m >= height_ || sy + 15 + m < 0) return;
  if (marking_)
    if (QtChartCanvas* marks = MarksCanvas(QRect(sx - m, sy - m, target_.width() - sx + 2 * m, 16 + 2 * m)))
      marks->Text(sx, sy, text, colour);
  if (Stampable()) {
    // Within the widest a label of its length can be.
    static const int widest = std::max(1, QFontMetrics(ChartTextFont()).maxWidth());
    const int64_t bound = static_cast<int64_t>(text.size()) * 2 * widest + 4 + m;
    if (Hidden(sx - m, sy - m, static_cast<int32_t>(std::min<int64_t>(sx + bound, width_)), sy + 15 + m)) return;
    // Labels drawn once and kept as their pixels: the repaint draws the same
    // speed, force and forecast texts many times.
    if (!textStamps_ || textStampsColour_ != colour) {
      textStamps_ = &TextStamps()[colour];
      textStampsColour_ = colour;
    }
    TextHit& hit = TextHitFor(text);
    if (hit.Text == &text && hit.Colour == colour && hit.Generation == g_textGeneration && *hit.Key == text) {
      if (hit.Found->Usable) {
        PutOrGather(target_, mask_, *hit.Found, sx, sy);
        return;
      }
      TextDirect(sx, sy, text, colour);
      return;
    }
    auto& byText = *static_cast<std::unordered_map<std::string, Stamp>*>(textStamps_);
    auto it = byText.find(text);
    if (it == byText.end()) {
      if (g_textStamps >= 50000 && g_gathering == (mask_.On ? 1 : 0)) {
        SetGathered();
        for (auto& [c, m] : TextStamps()) m.clear();
        g_textStamps = 0;
        ++g_textGeneration;
      }
      // Drawn by a plain canvas over a scratch image kept by this one, in
      // its top-left part (cleared first), the cell with the margin round
      // it; only that part is read.
      const int width = std::min(QFontMetrics(ChartTextFont()).horizontalAdvance(ToQ(text)) + 4, 2000) + 2 * m;
      const int height = 16 + 2 * m;
      if (!textInner_) {
        textImage_ = QImage(2000 + 2 * m, height, QImage::Format_ARGB32_Premultiplied);
        textInnerBackground_ = std::make_unique<ChartBackground>();
        textInner_ = std::make_unique<QtChartCanvas>(textImage_, nullptr, 0, *textInnerBackground_, true);
      }
      for (int y = 0; y < height; ++y) std::memset(textImage_.scanLine(y), 0, static_cast<size_t>(width) * 4);
      textInner_->TextDirect(m, m, text, colour);
      it = byText.emplace(text, StampOf(textImage_, m, m, width, height)).first;
      ++g_textStamps;
    }
    hit = {&text, &it->first, &it->second, colour, g_textGeneration};
    if (it->second.Usable) {
      PutOrGather(target_, mask_, it->second, sx, sy);
      return;
    }
  }
  TextDirect(sx, sy, text, colour);
}

void QtChartCanvas::TextDirect(int32_t sx, int32_t sy, const std::string& text, int32_t colour) {
  SetGathered();
  if (textColour_ != colour) {
    textColour_ = colour;
    penColour_ = -1;
    painter_.setPen(ChartColour(colour));
  }
  NumberGlyphs& g = Glyphs();
  bool numeric = g.Ready && text.size() < 64;
  for (char c : text) numeric = numeric && g.Known[static_cast<unsigned char>(c)];
  if (!numeric) {
    painter_.drawText(QPoint(sx, sy + ascent_), ToQ(text));
    return;
  }
  QList<quint32> indexes;
  QList<QPointF> positions;
  indexes.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  qreal x = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    indexes.append(g.Index[u]);
    positions.append(QPointF(x, 0));
    x += g.Advance[u];
  }
  QGlyphRun run;
  run.setRawFont(g.Raw);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  painter_.drawGlyphRun(QPointF(sx, sy + ascent_), run);
}
