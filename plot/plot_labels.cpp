// Label tables (see plot_labels.h): the pool of tables of each colour and
// its seeds, a label's tables and how they are read off, checked and
// applied, and the kept labels.
#include "plot/plot_labels.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <array>
#include <cstring>
#include <deque>
#include <limits>

#include "plot/plot_stamps.h"
#include "ui/QtText.h"

namespace plotrooms {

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
  std::deque<Table> Tables;            // 0 is the identity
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
bool TablePool::Learn(const QImage& like, const QFont& font, const QPen& pen, QSize size, Draw draw, Scratch& scratch) {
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
    PlotCoverRep::Row row{};
    // One pixel not set at device (x, y), its bit in the row given.
    auto take = [&](const Pixel& e, int x, int y, uint64_t& word, uint64_t bit) {
      if (row.Unknown && (row.Unknown[static_cast<uint32_t>(x + PlotCoverRep::kPad) / 64] & bit)) {
        // Only a pixel this label sets is known.
        if (constant(e.Table[0]) && constant(e.Table[1]) && constant(e.Table[2])) word |= bit;
        return;
      }
      if (!row.Level) row.Level = PlotCoverRep::LevelsRow(cover, y);
      PlotCoverRep::Levels& lv = row.Level[x];
      bool set = true;
      if (e.Table[0] == e.Table[1] && e.Table[1] == e.Table[2] && lv.Low[0] == lv.Low[1] && lv.Low[1] == lv.Low[2] &&
          lv.High[0] == lv.High[1] && lv.High[1] == lv.High[2]) {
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
    if (MakeRows() && bits.Words <= kMostWords &&
        PlotCoverRep::Walkable(cover, QRect(corner, Rect.size()), bits.Words)) {
      const uint32_t left = static_cast<uint32_t>(corner.x() + PlotCoverRep::kPad);
      const uint32_t shift = left % 64;
      uint64_t open[kMostWords];
      for (int r = 0; r < Rect.height(); ++r) {
        const uint32_t first = Rows.Start[static_cast<size_t>(r)], last = Rows.Start[static_cast<size_t>(r) + 1];
        const int y = corner.y() + r;
        if (first == last || y < 0 || y >= height) continue;
        row = PlotCoverRep::RowAt(cover, y);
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
          const uint32_t b = static_cast<uint32_t>(x + PlotCoverRep::kPad);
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
        if (inRow) row = PlotCoverRep::RowAt(cover, y);
      }
      if (!inRow || x < 0 || x >= width) continue;
      const uint32_t b = static_cast<uint32_t>(x + PlotCoverRep::kPad);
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
  void Build(const QImage& canvas, const QFont& font, const QPen& pen, const QRect& rect, Draw draw, Scratch& scratch) {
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
      if (e.Table[0] == e.Table[1] && e.Table[1] == e.Table[2]) m.Grey.push_back({offset, uint32_t{e.Table[0]} * 256});
      else
        m.Colour.push_back(
            {offset, {uint32_t{e.Table[0]} * 256, uint32_t{e.Table[1]} * 256, uint32_t{e.Table[2]} * 256}});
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

namespace {

// Whether a text is drawn by its glyphs laid out once as drawText draws
// it: no control character (C0, DEL or C1) and no soft hyphen, which
// drawText lays out in ways of its own.
bool PlainText(const QString& q) {
  for (QChar c : q) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xAD) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<TablePool> TextStamps::PoolOf(QRgb colour) {
  std::shared_ptr<TablePool>& pool = Pools[colour];
  if (!pool) pool = std::make_shared<TablePool>();
  return pool;
}

bool TextStamps::MakeTables(Stamp& s, const QImage& canvas, const QFont& font, const QPen& pen) {
  if (!s.Laid || s.Blend || (s.Uses < kUsesBeforeTables && s.Expected != Batch) || Tables >= kMaxTables ||
      int64_t{ReachOf(s, canvas).width()} * s.Reach.height() > kLargestTables)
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
      pool.Learn(
          canvas, font, pen, QSize(width, line * 2 + 4),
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

void TextStamps::NewBatch() {
  ++Batch;
  if (Tables >= kMaxTables) DropLeastUsed(true);
}

void TextStamps::DropLeastUsed(bool tables) {
  // The half used longest ago, of the stamps or of those with tables.
  std::vector<uint64_t> uses;
  for (const auto& [shown, same] : Stamps)
    for (const auto& x : same)
      if (!tables || x->Blend) uses.push_back(x->LastUse);
  const std::optional<uint64_t> older = OlderHalfCut(std::move(uses));
  if (!older) return;
  const uint64_t cut = *older;
  Count = 0;
  Tables = 0;
  for (auto it = Stamps.begin(); it != Stamps.end();) {
    std::erase_if(it->second,
                  [&](const std::unique_ptr<Stamp>& x) { return x->LastUse <= cut && (!tables || x->Blend); });
    for (const auto& x : it->second) Tables += x->Blend ? 1 : 0;
    Count += it->second.size();
    it = it->second.empty() ? Stamps.erase(it) : std::next(it);
  }
  ++Generation;
}

TextStamps::Stamp& TextStamps::Of(const QImage& canvas, const std::string& shown, const QFont& font, QRgb colour,
                                  const QString& q) {
  std::vector<std::unique_ptr<Stamp>>& same = Stamps[shown];
  for (auto& s : same)
    if (s->Colour == colour && s->Font == font) return *s;
  if (Count >= kMaxStamps) {
    // This text's list may go too.
    DropLeastUsed(false);
    return Of(canvas, shown, font, colour, q);
  }
  auto stamp = std::make_unique<Stamp>();
  Stamp& s = *stamp;
  same.push_back(std::move(stamp));
  ++Count;
  s.LastUse = ++Tick;
  s.Shown = shown;
  s.Font = font;
  s.Colour = colour;
  const QFontMetrics fm(font, const_cast<QImage*>(&canvas));
  s.Height = fm.height();
  s.Ascent = fm.ascent();
  s.Plain = PlainText(q);
  // Laid out once: its advance, its drawings and its tables' drawings.
  if (s.Plain) s.Laid = LayOut(q, font, const_cast<QImage*>(&canvas), s.Advance);
  if (!s.Laid) {
    s.Plain = false;
    s.Advance = fm.horizontalAdvance(q);
  }
  return s;
}

std::unique_ptr<LaidOut> TextStamps::LayOut(const QString& q, const QFont& font, QPaintDevice* canvas,
                                            int32_t& advance, qreal* exact) {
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
  // Glyphs of a font that fell back are placed otherwise by drawText.
  for (const QGlyphRun& run : laid->Runs)
    if (!(run.rawFont() == laid->Runs.front().rawFont())) return nullptr;
  laid->Ascent = QFontMetricsF(font, canvas).ascent();
  advance = qRound(line.horizontalAdvance());
  if (exact) *exact = line.horizontalAdvance();
  return laid;
}

const QRect& TextStamps::ReachOf(Stamp& s, const QImage& canvas) {
  if (s.Measured) return s.Reach;
  const QFontMetrics fm(s.Font, const_cast<QImage*>(&canvas));
  const int margin = s.Height / 2 + 2;
  s.Reach = fm.boundingRect(ToQ(s.Shown))
                .united(QRect(0, -s.Ascent, s.Advance, s.Height))
                .adjusted(-margin, -margin, margin, margin);
  s.Measured = true;
  return s.Reach;
}

namespace {

// The canvas rows of a region, for copying and comparing.
const QRgb* RowOf(const QImage& image, int y, int left) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y)) + left;
}

}  // namespace

bool TextStamps::Stamp::HasTables() const { return Blend && Blend->Usable && Blend->Rect == Reach; }

bool TextStamps::Stamp::TablesChecked() const { return HasTables() && Blend->Checks >= LabelBlend::kChecks; }

void TextStamps::Stamp::ApplyTables(const QImage& canvas, QPoint at, int32_t times) const {
  Blend->Apply(canvas, at, times);
}

bool TextStamps::Stamp::CheckedPass(QImage& canvas, QPainter& p, QPoint at, const Draw& draw, int64_t& failures) {
  LabelBlend& blend = *Blend;
  const QRect region = Reach.translated(at).intersected(canvas.rect());
  if (region.isEmpty()) return false;
  const size_t width = static_cast<size_t>(region.width());
  QImage expected(region.size(), QImage::Format_RGB32);
  for (int y = region.top(); y <= region.bottom(); ++y)
    std::copy_n(RowOf(canvas, y, region.left()), width, reinterpret_cast<QRgb*>(expected.scanLine(y - region.top())));
  blend.Apply(expected, at - region.topLeft(), 1);
  draw(p, at);
  bool same = true;
  for (int y = region.top(); y <= region.bottom() && same; ++y)
    same = std::equal(RowOf(canvas, y, region.left()), RowOf(canvas, y, region.left()) + width,
                      RowOf(expected, y - region.top(), 0));
  if (same) {
    ++blend.Checks;
  } else {
    blend.Usable = false;
    ++failures;
  }
  return true;
}

bool TextStamps::Stamp::CoverAt(PlotCover& cover, QPoint at) {
  PixelBits& bits = Blend->BitsOf();
  if (bits.HoldsAt(cover, at)) return true;
  if (cover.Blends) Blend->Through(cover, at);
  else bits.TakeAt(cover, at);
  return false;
}

void DrawPasses(QImage& image, QPainter& p, const QRect& reach, QPoint at, int32_t times, bool compareFirst,
                const TextStamps::Draw& draw, std::vector<QRgb>& snapshot) {
  const QRect region = reach.translated(at).intersected(image.rect());
  if (region.isEmpty()) {
    for (int32_t k = 0; k < times; ++k) draw(p, at);
    return;
  }
  const size_t width = static_cast<size_t>(region.width());
  auto row = [&](int y) { return RowOf(image, y, region.left()); };
  auto saved = [&](int y) { return snapshot.data() + static_cast<size_t>(y - region.top()) * width; };
  for (int32_t k = 0; k < times; ++k) {
    const bool compare = k > 0 || compareFirst;
    if (compare) {
      snapshot.resize(width * static_cast<size_t>(region.height()));
      for (int y = region.top(); y <= region.bottom(); ++y) std::copy_n(row(y), width, saved(y));
    }
    draw(p, at);
    if (!compare) continue;
    bool changed = false;
    for (int y = region.top(); y <= region.bottom() && !changed; ++y)
      changed = !std::equal(row(y), row(y) + width, saved(y));
    // Once a pass changes nothing, the further passes change nothing.
    if (!changed) return;
  }
}

}  // namespace plotrooms
