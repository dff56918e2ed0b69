/*
 * Turns the stores' waypoints, AIS targets, routes, rig points, wind farms, track, chart lines and
 * wind grid into calls on a PlotSink. DrawGraticule comes first, since it clears the plot and sets
 * the scale from a LineChartExtent; PaintChartLayers then draws over it in a fixed order, later
 * layers on top. Chart lines, track fixes and wind nodes are decoded once and kept, then made
 * again when a generation count or hash changes. Styles stay in force in the sink from one layer
 * to the next, so the order of calls matters. The rest collects visible segments into new stores
 * and orders and renumbers routes.
 */
#include "linechart/linechart_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/MapCalc.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/StoreEvents.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// More grid lines than any zoom draws: a guard, not a limit of the view.
constexpr int32_t kMaxGridLines = 2000;

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Raises ASCII letters only; other bytes, such as accented letters, pass through unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

double Degrees(const PositionRec& p, bool lat) {
  return lat ? PosTextToDegrees(p.Lat, p.NS) : PosTextToDegrees(p.Lon, p.EW);
}

bool HasPosition(const PositionRec& p) { return IsValidPosition(p.Lat, p.Lon, p.NS, p.EW); }


// The steps between grid lines in minutes of arc; callers divide them by 60 for degrees. An index
// outside 0 to 6 gets the steps of index 2, just as ZoomRadiusNm falls back to that index's 5
// miles.
void SplitSteps(int32_t zoomIndex, double& latStep, double& lonStep) {
  switch (zoomIndex) {
    case 0:
      latStep = 0.5;
      lonStep = 0.5;
      break;
    case 1:
      latStep = 1;
      lonStep = 1;
      break;
    case 2:
      latStep = 2;
      lonStep = 2;
      break;
    case 3:
      latStep = 5;
      lonStep = 5;
      break;
    case 4:
      latStep = 10;
      lonStep = 10;
      break;
    case 5:
      latStep = 15;
      lonStep = 20;
      break;
    case 6:
      latStep = 30;
      lonStep = 40;
      break;
    default:
      latStep = 2;
      lonStep = 2;
      break;
  }
}

// Sums of steps such as 1/60 degree can miss 0 by a rounding residue; this makes such a sum
// exactly 0. The threshold is far below the smallest step, half a minute or about 0.0083 degrees,
// so no real grid line is moved.
double Snap(double v) { return std::fabs(v) < 1e-5 ? 0.0 : v; }

}  // namespace

// The distance in nautical miles from the centre to the north and south edges, so the view is
// twice this high. The table has seven entries, which the range test must match.
double ZoomRadiusNm(int32_t zoomIndex) {
  static const double radius[] = {1, 2, 5, 10, 20, 60, 120};
  return zoomIndex >= 0 && zoomIndex <= 6 ? radius[zoomIndex] : 5;
}

// Leaves the latitude within -85 to 85 and the longitude above -180 and up to 180: 190 becomes
// -170, and -180 becomes 180. Values that are not finite are replaced first, because clamp and
// fmod would pass a NaN on. The latitude limit also keeps the cosine in ChartExtentOf well away
// from zero.
void NormalizeChartCentre(double& lat, double& lon) {
  if (!std::isfinite(lat)) lat = 0;
  if (!std::isfinite(lon)) lon = 0;
  lat = std::clamp(lat, -85.0, 85.0);
  lon = std::fmod(lon, 360.0);
  if (lon > 180) lon -= 360;
  if (lon <= -180) lon += 360;
}

// Floors towards the south and west, not towards zero: -0.01 degrees is -0.6 minutes and becomes
// -1 minute. The small addition keeps a whole minute that rounding left just below itself from
// losing a minute.
double CutToWholeMinute(double degrees) { return std::floor(degrees * 60.0 + 1e-9) / 60.0; }

// A minute of latitude counts as one mile, and the longitude span is widened by the cosine of the
// latitude. At 60 north with index 3 the radius is 10 miles, giving 10 minutes up and down and 20
// minutes to each side. East and West are not wrapped: a centre at 179.9 there has its east edge
// at about 180.233, so users of the extent must expect longitudes past 180.
LineChartExtent ChartExtentOf(double lat, double lon, int32_t zoomIndex) {
  NormalizeChartCentre(lat, lon);
  const double r = ZoomRadiusNm(zoomIndex);
  const double dlon = r / (60.0 * std::cos(lat * kPi / 180.0));
  LineChartExtent e;
  e.North = CutToWholeMinute(lat + r / 60.0);
  e.South = CutToWholeMinute(lat - r / 60.0);
  e.East = CutToWholeMinute(lon + dlon);
  e.West = CutToWholeMinute(lon - dlon);
  return e;
}

// Works in whole half minutes, so that rounding carries into the degrees: 0.999 gives 120 halves
// and reads as 1 degree 00. 52.508333 gives 6301 halves, that is 52 degrees, 30 minutes and an odd
// half, written as 30.5. The minus sign needs a nonzero rounded value, so a tiny negative does not
// become minus zero.
std::string GridLabel(double v) {
  const long long halves = std::llround(std::fabs(v) * 120.0);
  const long long minutes = halves % 120 / 2;
  std::string t = v < 0 && halves > 0 ? "-" : "";
  t += std::to_string(halves / 120) + "\xB0" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
  if (halves % 2) t += ".5";
  return t;
}

// Gives the latitude or longitude of the first grid line for a south or west edge; DrawGraticule
// counts on from it by the step. The edge is in degrees, the step in minutes.
double GraticuleStart(double edge, int32_t zoomIndex, double stepMinutes) {
  // Edges lie on whole minutes: work in whole minutes of the signed value,
  // the degrees floored and the minutes counted on from there, so that south
  // and west of 0 the first line lies at or beyond the edge as it does north
  // and east.
  const int64_t total = static_cast<int64_t>(std::floor(edge * 60.0 + 1e-6));
  // Integer division cuts towards zero, so negatives are rounded down by hand. An edge at -0.5 has
  // total -30 and wholeDegrees -1; the minutes counted on from there are 30, tens is 3, and the
  // start comes back to -0.5.
  const int64_t wholeDegrees = total >= 0 ? total / 60 : -((-total + 59) / 60);
  const double deg = static_cast<double>(wholeDegrees);
  const int32_t tens = static_cast<int32_t>((total - wholeDegrees * 60) / 10);
  // The ten-minute mark at or below the edge: 52 degrees 37 minutes has tens 3 and starts at 52
  // degrees 30. The two widest zooms replace this by a half or whole degree, so that their coarse
  // steps fall on round values.
  double start = deg + tens * 10.0 / 60.0;
  if (zoomIndex == 5) {
    if (tens <= 1) start = deg;
    else if (tens <= 4) start = deg + 0.5;
    else start = deg + 1;
  } else if (zoomIndex == 6) {
    start = tens <= 2 ? deg : deg + 1;
  }
  // A start snapped a whole step or more inside the edge leaves out the
  // lines between: the first line lies at the edge or within a step of it.
  const double step = stepMinutes / 60.0;
  // With index 6 and a step of 30 minutes, an edge at 0 degrees 30 is first snapped up to 1
  // degree; one step back gives the line on the edge itself. The step test comes first because a
  // step of zero would never bring the start nearer the edge.
  if (step > 0)
    for (int32_t n = 0; start - step >= edge - 1e-9 && n < kMaxGridLines; ++n) start -= step;
  return Snap(start);
}

namespace {
// A rectangle in device pixels with its edges included: columns 0 to 10 meet 10 to 20 but not 11
// to 20.
struct CellBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Meets(const CellBox& o) const { return Left <= o.Right && o.Left <= Right && Top <= o.Bottom && o.Top <= Bottom; }
};

// The cells of the wind layer's texts that reach any of the bands of rows
// (top and bottom within), in the layer's text style (which the sink is left
// in). A text's rows are found from its anchor first, by the cells of a text
// at the south and north edges, so that only those near the bands are
// measured; where the sink knows the anchors' pixels, each text is measured
// once and its cell moved with its anchor.
std::vector<CellBox> WindTextCells(PlotSink& sink, const LineChartExtent& e, const std::vector<GribNodeFigures>& wind,
                                   const std::vector<std::pair<int32_t, int32_t>>& bands) {
  std::vector<CellBox> cells;
  // Each text's cell about its anchor's pixel.
  struct Measured {
    // Offsets from the anchor's pixel, not device positions; the anchor must be added back before
    // the cell is compared with others.
    CellBox Cell;
    bool Known = false;
  };
  std::unordered_map<std::string, Measured> measured;
  // Has to come before any measuring, since a text's cell depends on the style in force.
  SetStyle(sink, GribLayerStyles().Text);
  CellBox south, north;
  if (bands.empty() || !sink.TextBox("0", e.West, e.South, south.Left, south.Top, south.Right, south.Bottom) ||
      !sink.TextBox("0", e.West, e.North, north.Left, north.Top, north.Right, north.Bottom))
    return cells;
  // Rows grow downwards, so the south text has the larger Top. With tops at 590 and -10 over one
  // degree this is 600 rows a degree, and a text half a degree above the south edge has its top
  // near row 290. It needs North above South.
  const double down = (south.Top - north.Top) / (e.North - e.South);  // rows a degree
  const int32_t height = south.Bottom - south.Top;
  for (const GribNodeFigures& f : wind) {
    for (auto [text, lat] : {std::pair{f.Forecast, f.ForecastLat}, std::pair{f.ForceText, f.ForceLat},
                             std::pair{f.DirText, f.DirLat}}) {
      if (!text) continue;
      const double rowTop = south.Top - (lat - e.South) * down;
      // The row is an estimate, so two rows of room are given on both sides of a band; a text near
      // a band is measured rather than missed.
      if (std::none_of(bands.begin(), bands.end(), [&](const std::pair<int32_t, int32_t>& b) {
            return rowTop <= b.second + 2 && rowTop + height >= b.first - 2;
          }))
        continue;
      CellBox c;
      int32_t px = 0, py = 0;
      // Without the anchor's pixel a kept cell cannot be moved, so this text is measured where it
      // stands.
      if (!sink.DevicePixel(f.X, lat, px, py)) {
        if (sink.TextBox(*text, f.X, lat, c.Left, c.Top, c.Right, c.Bottom)) cells.push_back(c);
        continue;
      }
      // A text whose measuring failed stays in the map with Known false, so it is neither tried
      // again nor used, whatever its Cell holds.
      auto [at, made] = measured.try_emplace(*text);
      Measured& m = at->second;
      if (made) {
        m.Known = sink.TextBox(*text, f.X, lat, c.Left, c.Top, c.Right, c.Bottom);
        m.Cell = {c.Left - px, c.Top - py, c.Right - px, c.Bottom - py};
      }
      if (m.Known) cells.push_back({m.Cell.Left + px, m.Cell.Top + py, m.Cell.Right + px, m.Cell.Bottom + py});
    }
  }
  return cells;
}

bool MeetsAny(const std::vector<CellBox>& cells, const CellBox& c) {
  return std::any_of(cells.begin(), cells.end(), [&](const CellBox& w) { return w.Meets(c); });
}

// The grid labels' styles: parallels' begin at their point and hang from
// their line, meridians' are centred on theirs.
void ParallelLabelStyle(PlotSink& sink) {
  sink.TextStyle(0, 0, 2, 7, 1);
  sink.TextAlign(1);
}
void MeridianLabelStyle(PlotSink& sink) {
  sink.TextAlign(2);
  sink.TextStyle(0, 0, 2, 7, 2);
}
}  // namespace

// Draws all parallels with their labels, then all meridians with theirs. Without wind figures the
// labels go straight to their places; with them the space is measured first, because the wind
// texts are drawn later over the same plot and labels must keep out of their way.
void DrawGraticule(PlotSink& sink, const LineChartExtent& e, int32_t zoomIndex,
                   const std::vector<GribNodeFigures>* wind) {
  sink.Clear();
  sink.SetScale(e.West, e.East, e.South, e.North);
  sink.LineStyle(1, 2, 7);
  sink.LineStyle(3, 1, 9);
  double latStep = 2, lonStep = 2;
  SplitSteps(zoomIndex, latStep, lonStep);
  const double width = e.East - e.West, height = e.North - e.South;
  // A line on the far edge is drawn, whatever the rounding of the sum of
  // steps that reaches it.
  constexpr double kEdgeRoom = 1e-9;
  std::vector<double> lats, lons;
  double v = GraticuleStart(e.South, zoomIndex, latStep);
  for (int32_t n = 0; v <= e.North + kEdgeRoom && n < kMaxGridLines; ++n, v = Snap(v + latStep / 60.0))
    lats.push_back(v);
  v = GraticuleStart(e.West, zoomIndex, lonStep);
  for (int32_t n = 0; v <= e.East + kEdgeRoom && n < kMaxGridLines; ++n, v = Snap(v + lonStep / 60.0))
    lons.push_back(v);
  // Parallel labels begin just inside the west edge (centred there, their
  // degrees would lie outside the chart); meridian labels run along the foot.
  const double latLabelX = e.West + 0.00625 * width, lonLabelY = e.South + 0.025 * height;
  // A label that would meet a text of the wind drawn over it slides along
  // its line (a parallel's east, a meridian's north) to the first place
  // clear of the wind's texts and of the labels drawn, at most kSlides steps
  // of kSlide of the chart; a label that fits nowhere is left out.
  constexpr double kSlide = 0.005;
  // Thirty steps of 0.005 let a label move at most 0.15 of the chart's width or height.
  constexpr int32_t kSlides = 30;
  const bool windy = wind && !wind->empty();
  std::vector<CellBox> windCells;
  CellBox foot;  // the row of the meridians' labels at their place
  bool footKnown = false;
  if (windy) {
    // The rows the labels can take, then the wind's texts there (measured in
    // the wind's style).
    std::vector<std::pair<int32_t, int32_t>> bands;
    // Cells are measured in the very style and alignment the labels are later drawn in; otherwise
    // the bands would cover the wrong rows.
    ParallelLabelStyle(sink);
    for (double lat : lats) {
      CellBox c;
      if (sink.TextBox(GridLabel(lat), latLabelX, lat, c.Left, c.Top, c.Right, c.Bottom)) bands.emplace_back(c.Top, c.Bottom);
    }
    MeridianLabelStyle(sink);
    CellBox high;
    // One label stands for all meridians here, since only its rows are used and not its width.
    const std::string any = GridLabel(e.West);
    footKnown = sink.TextBox(any, e.West, lonLabelY, foot.Left, foot.Top, foot.Right, foot.Bottom);
    // The band runs from the foot row up to the highest place a meridian's label can slide to,
    // 0.175 of the chart's height above the south edge (0.025 for its own place and 0.15 of
    // sliding).
    if (footKnown &&
        sink.TextBox(any, e.West, lonLabelY + kSlides * kSlide * height, high.Left, high.Top, high.Right, high.Bottom))
      bands.emplace_back(std::min(high.Top, foot.Top), std::max(high.Bottom, foot.Bottom));
    windCells = WindTextCells(sink, e, *wind, bands);
  }
  // The labels drawn (a blank column round each), and those of them drawn
  // off their place.
  std::vector<CellBox> drawn, slid;
  // The room is widened by one column on each side, so a label tested against it keeps a blank
  // column between. Sliding labels are tested against all of drawn, meridians' labels at their own
  // place only against slid.
  auto note = [&](const CellBox& c, bool off) {
    const CellBox room{c.Left - 1, c.Top, c.Right + 1, c.Bottom};
    drawn.push_back(room);
    if (off) slid.push_back(room);
  };
  // The first place along the line from (x, y) by (dx, dy) a step where the
  // label fits, noted as drawn; false when none.
  auto slide = [&](const std::string& label, double& x, double& y, double dx, double dy, bool parallel) {
    // Starts at 1 because the caller has already found the label's own place taken. The caller's x
    // and y change only on success.
    for (int32_t k = 1; k <= kSlides; ++k) {
      const double px = x + k * dx, py = y + k * dy;
      CellBox c;
      // Both callers have checked that the label was inside at its own place, so once it is
      // outside, further steps the same way only take it farther out and the search can end.
      if (!sink.TextInside(label, px, py)) return false;
      if (!sink.TextBox(label, px, py, c.Left, c.Top, c.Right, c.Bottom)) return false;
      // A parallel's label keeps off the meridians' row, which is theirs.
      if (parallel && footKnown && c.Top <= foot.Bottom && foot.Top <= c.Bottom) continue;
      if (MeetsAny(windCells, c) || MeetsAny(drawn, c)) continue;
      x = px;
      y = py;
      note(c, true);
      return true;
    }
    return false;
  };
  // Measuring the wind texts leaves the sink in their style, so the labels' style is set again
  // before anything is drawn.
  ParallelLabelStyle(sink);
  for (double lat : lats) {
    sink.Line(e.West, lat, e.East, lat);
    // Labels that the chart's edge would cut are left out.
    const std::string label = GridLabel(lat);
    if (!sink.TextInside(label, latLabelX, lat)) continue;
    double x = latLabelX, y = lat;
    if (windy) {
      CellBox c;
      // A label whose cell is not known is still drawn at its place, but is not noted, so nothing
      // keeps clear of it.
      const bool known = sink.TextBox(label, x, y, c.Left, c.Top, c.Right, c.Bottom);
      if (known && MeetsAny(windCells, c)) {
        // No free place: the parallel keeps its line and loses just its label.
        if (!slide(label, x, y, kSlide * width, 0, true)) continue;
      } else if (known) {
        note(c, false);
      }
    }
    sink.Text(label, x, y);
  }
  MeridianLabelStyle(sink);
  // Far north the meridians crowd: a label that would meet the one drawn
  // before it (a blank column at least between them) is left out.
  std::optional<int32_t> lastRight;
  for (size_t n = 0; n < lons.size(); ++n) {
    const double lon = lons[n];
    sink.Line(lon, e.South, lon, e.North);
    const std::string label = GridLabel(lon);
    // The two westernmost meridians get a line but no label; the parallels' labels begin at that
    // same edge.
    if (n < 2 || !sink.TextInside(label, lon, lonLabelY)) continue;
    int32_t left = 0, right = 0;
    const bool known = sink.TextColumns(label, lon, lonLabelY, left, right);
    // If the last label ended in column 100, one starting at 101 is left out and one starting at
    // 102 is drawn, with column 101 blank.
    if (known && lastRight && left <= *lastRight + 1) continue;
    double x = lon, y = lonLabelY;
    if (windy) {
      CellBox c;
      if (sink.TextBox(label, x, y, c.Left, c.Top, c.Right, c.Bottom)) {
        if (MeetsAny(windCells, c) || MeetsAny(slid, c)) {
          if (!slide(label, x, y, 0, kSlide * height, false)) continue;
          // A label moved up its meridian no longer stands in the foot row, so lastRight is left
          // as it was. Later labels still keep off it through slid.
          sink.Text(label, x, y);
          continue;
        }
        note(c, false);
      }
    }
    sink.Text(label, x, y);
    if (known) lastRight = right;
  }
}

// The words are looked for anywhere in the text, in either case, and some spellings with a zero
// for the letter O count too. Groups are tried in order and the first hit wins, so a comment with
// both red and green gives 14. A comment without these words gives 0.
int32_t WaypointCommentColour(const std::string& comment) {
  const std::string c = Upper(comment);
  for (const char* w : {"GROEN", "GREEN", "GRUEN", "GRUN", "GR0EN"})
    if (Contains(c, w)) return 14;
  for (const char* w : {"ROOD", "R00D", "R0OD", "RO0D", "RED", "ROT", "R0T", "RODE"})
    if (Contains(c, w)) return 12;
  for (const char* w : {"GEEL", "YELLOW", "GELB", "GELE"})
    if (Contains(c, w)) return 2;
  return 0;
}

// ---------------------------------------------------------------------------
// Caches.

ChartLineCache::Signature ChartLineCache::SignatureOf(TWayPointClass* points, TRouteClass* lines) {
  return {GenerationOf(points), GenerationOf(lines)};
}

// Rebuilds all lines when either store's generation differs from the one last seen. The signature
// is noted before the null test, so a missing store leaves an empty cache that is not rebuilt at
// each call.
void ChartLineCache::Update(TWayPointClass* points, TRouteClass* lines) {
  const Signature s = SignatureOf(points, lines);
  if (valid_ && s == sig_) return;
  sig_ = s;
  valid_ = true;
  ++builds_;
  lines_.clear();
  if (!points || !lines) return;
  for (TRouteRec* r = lines->Oldest; r; r = r->Newer) {
    Line line;
    if (r->Points) {
      for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) {
        TWayPointRec* p = points->FindByNumber(n->Value);
        // A number without a point is left out, so the points on either side of it become
        // neighbours and are joined directly.
        if (!p) continue;
        line.Points.push_back({Degrees(p->Data.Pos, true), Degrees(p->Data.Pos, false), p->Data.Name});
      }
    }
    if (!line.Points.empty()) {
      // Each label starts with two spaces, so the space belongs to the characters even when no
      // name has one.
      line.LabelChars = " ";
      line.South = line.North = line.Points[0].Lat;
      line.West = line.East = line.Points[0].Lon;
      for (const Point& p : line.Points) {
        line.South = std::min(line.South, p.Lat);
        line.North = std::max(line.North, p.Lat);
        line.West = std::min(line.West, p.Lon);
        line.East = std::max(line.East, p.Lon);
        // Counts the name alone; PaintChartLines adds 2 for the leading spaces of the label.
        line.LongestName = std::max(line.LongestName, p.Name.size());
        // Places and Labels run parallel to Points, by index; Places holds x as longitude and y as
        // latitude.
        line.Places.push_back({p.Lon, p.Lat});
        line.Labels.push_back("  " + p.Name);
        for (char c : p.Name)
          if (line.LabelChars.find(c) == std::string::npos) line.LabelChars += c;
      }
    }
    // A line with no points is kept too, with its box unset, so users must test Points before the
    // box.
    lines_.push_back(std::move(line));
  }
}

// Takes one of three ways: nothing when the generation is the same, decoding just the new fixes
// when the track has only grown at its end, and otherwise decoding everything again. A growing
// track thus costs no full decoding per fix.
void TrackCache::Update() {
  TTrackPointClass* t = CurrentTrack.get();
  const uint64_t generation = GenerationOf(t), edits = t ? t->EditGeneration() : 0;
  const void* last = t ? t->Last : nullptr;
  const int32_t count = t ? t->Count : -1;
  if (valid_ && generation == generation_) return;
  // The edit generation must be unchanged, because a changed fix in the middle would not show in
  // the count or the last record. It is equal here, so it needs no storing below.
  if (valid_ && t && edits == edits_ && count > count_ && last_) {
    // Walked back from the end: the fixes after the last decoded one.
    const TTrackPointRec* p = t->Last;
    // From 100 fixes to 103, three steps back from the end reach the hundredth, which must be the
    // record last decoded. If it is not, the points kept do not match the track and the full
    // rebuild below runs.
    for (int32_t k = count_; k < count && p; ++k) p = p->Earlier;
    if (p == last_) {
      for (p = p->Later; p; p = p->Later) Append(Degrees(p->Pos, true), Degrees(p->Pos, false), p->Sog, p->Cog);
      generation_ = generation;
      last_ = last;
      count_ = count;
      return;
    }
  }
  valid_ = true;
  generation_ = generation;
  edits_ = edits;
  last_ = last;
  count_ = count;
  points_.clear();
  labels_.clear();
  labelSog_.clear();
  labelCog_.clear();
  labelIndex_.clear();
  // No track leaves the lists empty, count_ at -1 and last_ null; the null last_ sends the next
  // track through the full rebuild.
  if (!t) return;
  points_.reserve(static_cast<size_t>(std::max(0, t->Count)));
  for (TTrackPointRec* p = t->First; p; p = p->Later) Append(Degrees(p->Pos, true), Degrees(p->Pos, false), p->Sog, p->Cog);
}

// Adds a fix and gives it the index of its label text. Equal speed and course share one text, so
// Labels() holds each pair once; a fix with speed 0 keeps -1 and gets no label.
void TrackCache::Append(double lat, double lon, double sog, double cog) {
  Point point{lat, lon, sog, cog, -1};
  if (sog != 0) {
    const uint64_t s = std::bit_cast<uint64_t>(sog), c = std::bit_cast<uint64_t>(cog);
    // The hash only finds candidates; the bits of both values are then compared, so two pairs that
    // hash alike do not share a text. Comparing bits also lets a NaN match itself, which the ==
    // operator would not.
    std::vector<int32_t>& same = labelIndex_[s * 0x9E3779B97F4A7C15ull ^ c];
    for (int32_t k : same)
      if (std::bit_cast<uint64_t>(labelSog_[static_cast<size_t>(k)]) == s &&
          std::bit_cast<uint64_t>(labelCog_[static_cast<size_t>(k)]) == c)
        point.Label = k;
    if (point.Label < 0) {
      point.Label = static_cast<int32_t>(labels_.size());
      labels_.push_back(num::FormatFixed(sog, 2) + " / " + num::FormatFixed(cog, 0));
      labelSog_.push_back(sog);
      labelCog_.push_back(cog);
      same.push_back(point.Label);
    }
  }
  points_.push_back(point);
}

// ---------------------------------------------------------------------------
// Clipping.

bool ClipSegment(const LineChartExtent& e, double& latA, double& lonA, double& latB, double& lonB) {
  ChartExtent x;
  x.minLat = e.South;
  x.maxLat = e.North;
  x.minLon = e.West;
  x.maxLon = e.East;
  bool drawn = false;
  DrawClippedLine(CurrentMap, 0, x, latA, lonA, latB, lonB,
                  [&](int32_t, double lon1, double lat1, double lon2, double lat2) {
                    latA = lat1;
                    lonA = lon1;
                    latB = lat2;
                    lonB = lon2;
                    drawn = true;
                  });
  return drawn;
}

// The coordinates are taken by value, so clipping does not reach the caller's, which go on as the
// start of the next segment.
bool DrawClippedSegment(PlotSink& sink, const LineChartExtent& e, double latA, double lonA, double latB, double lonB) {
  if (!ClipSegment(e, latA, lonA, latB, lonB)) return false;
  sink.Line(lonA, latA, lonB, latB);
  return true;
}

// ---------------------------------------------------------------------------
// Layers.

namespace {
// A waypoint's place from its position texts, worked out again only when
// they differ from those it was worked out from.
struct WaypointPlace {
  PositionRec Pos;
  bool Valid = false;
  double Lat = 0, Lon = 0;
  void Take(const PositionRec& p) {
    // A place with an empty latitude text is always worked out again; the test keeps a new entry,
    // whose texts are empty, from passing as already done.
    if (p.NS == Pos.NS && p.EW == Pos.EW && p.Lat == Pos.Lat && p.Lon == Pos.Lon && !Pos.Lat.empty()) return;
    Pos = p;
    // Lat and Lon keep their former values when the position is not valid, so Valid has to be
    // tested before they are used.
    Valid = HasPosition(p);
    if (Valid) {
      Lat = Degrees(p, true);
      Lon = Degrees(p, false);
    }
  }
};
}  // namespace

void PaintWaypointLayer(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers) {
  if (layers.HideWaypoints || !CurrentWaypoints) return;
  const double dy = e.North - e.South;
  // By the waypoint's place in the store.
  static std::vector<WaypointPlace> places;
  // Entries go by position in the store, not by identity. When a waypoint is removed, those after
  // it move to another entry, and Take sees the differing texts and works the place out again. The
  // list is shared by all calls and does not shrink.
  size_t k = 0;
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer, ++k) {
    if (k == places.size()) places.emplace_back();
    WaypointPlace& place = places[k];
    place.Take(p->Data.Pos);
    if (!place.Valid) continue;
    const double lat = place.Lat, lon = place.Lon;
    if (!e.Inside(lat, lon)) continue;
    sink.MarkerStyle(1, WaypointCommentColour(p->Data.Comment), 3);
    sink.Marker(lon, lat);
    if (!layers.HideNames) {
      sink.TextStyle(4, 0, 1, 0, 1);
      // The name stands a twentieth of the view's height above the marker, so the gap stays the
      // same on the plot at every zoom.
      sink.Text(p->Data.Name, lon, lat + 0.05 * dy);
    }
  }
}

// Three rows of text stand right of the marker, 0.025 of the view's height apart: the number
// above, the name and call sign level with the marker, speed and course below. The middle row
// stays empty when both name and call sign are missing.
void PaintAisLayer(PlotSink& sink, const LineChartExtent& e) {
  if (!AisTargets) return;
  const double dx = e.East - e.West, dy = e.North - e.South;
  for (TAISRec* t = AisTargets->Oldest; t; t = t->Newer) {
    const AISRec& r = t->Report;
    if (!HasPosition(r.Pos)) continue;
    const double lat = Degrees(r.Pos, true), lon = Degrees(r.Pos, false);
    if (!e.Inside(lat, lon)) continue;
    const int32_t colour = r.SOG >= 10 ? 12 : 14;
    sink.MarkerStyle(2, colour, 5);
    sink.Marker(lon, lat);
    const std::string mmsi = num::FormatInt(r.MMSI);
    sink.TextStyle(4, 0, 1, colour, 1);
    sink.Text(ZeroPad(mmsi, 9), lon + 0.01 * dx, lat + 0.025 * dy);
    // The marker, the number and the arrow take the colour for the speed; the two rows from here
    // on are always 14.
    sink.TextStyle(4, 0, 1, 14, 1);
    if (!r.ShipName.empty() || !r.CallSign.empty()) {
      std::string name = r.ShipName;
      if (!r.CallSign.empty()) name += " (" + r.CallSign + ")";
      sink.Text(name, lon + 0.01 * dx, lat);
    }
    // The number has lost its leading zeros here, so 001234567 counts as seven digits and shows as
    // a shore station instead of a speed and course.
    const std::string third = StripLeadingZeros(mmsi).size() == 7
                                  ? std::string("shore station")
                                  : num::FormatFixed(r.SOG, 1) + " knots, " + num::FormatFixed(r.COG, 0) + " \xB0";
    sink.Text(third, lon + 0.01 * dx, lat - 0.025 * dy);
    if (r.SOG != 0) {
      // The arrow ends where the target would be after a quarter of an hour: at 12 knots it is 3
      // nautical miles long. A target at rest has none.
      const PositionRec to = DeadReckon(r.Pos, r.SOG * 0.25, r.COG);
      sink.LineStyle(1, 1, colour);
      sink.Arrow(lon, lat, Degrees(to, false), Degrees(to, true));
    }
  }
}

namespace {
// Joins the route's points in list order, clipping each segment by itself, so an outline that
// leaves the view and returns is still drawn. Numbers without a point are skipped and their
// neighbours joined.
void PaintOutline(PlotSink& sink, const LineChartExtent& e, const TRouteRec& route, TWayPointClass& points,
                  bool closed) {
  if (!route.Points) return;
  bool havePrev = false, haveFirst = false;
  double pLat = 0, pLon = 0, fLat = 0, fLon = 0;
  for (IntListNode* n = route.Points->Oldest; n; n = n->Newer) {
    TWayPointRec* p = points.FindByNumber(n->Value);
    if (!p) continue;
    const double lat = Degrees(p->Data.Pos, true), lon = Degrees(p->Data.Pos, false);
    if (havePrev) DrawClippedSegment(sink, e, pLat, pLon, lat, lon);
    if (!haveFirst) {
      fLat = lat;
      fLon = lon;
      haveFirst = true;
    }
    pLat = lat;
    pLon = lon;
    havePrev = true;
  }
  // The first point's coordinates were kept unclipped for this closing segment, from the last
  // point back to the first.
  if (closed && havePrev) DrawClippedSegment(sink, e, pLat, pLon, fLat, fLon);
}
}  // namespace

// An id of 0 stands for no active route, and one not found in the store draws nothing.
void PaintActiveRoute(PlotSink& sink, const LineChartExtent& e, uint64_t routeId) {
  if (!CurrentRoutes || !CurrentWaypoints || routeId == 0) return;
  // By identity: another route may bear the same name.
  TRouteRec* r = CurrentRoutes->FindById(routeId);
  if (!r) return;
  sink.LineStyle(3, 1, 12);
  PaintOutline(sink, e, *r, *CurrentWaypoints, false);
}

void PaintRigPoints(PlotSink& sink, const LineChartExtent& e) {
  if (!RigPoints) return;
  const double dy = e.North - e.South;
  for (TWayPointRec* p = RigPoints->Oldest; p; p = p->Newer) {
    if (!HasPosition(p->Data.Pos)) continue;
    const double lat = Degrees(p->Data.Pos, true), lon = Degrees(p->Data.Pos, false);
    if (!e.Inside(lat, lon)) continue;
    sink.MarkerStyle(1, 12, 3);
    sink.Marker(lon, lat);
    // The second marker goes on the same spot as the first and is drawn over it, so the two make
    // one figure.
    sink.MarkerStyle(2, 0, 5);
    sink.Marker(lon, lat);
    sink.TextStyle(4, 0, 1, 0, 1);
    sink.Text(p->Data.Name, lon, lat + 0.05 * dy);
  }
}

void PaintWindFarms(PlotSink& sink, const LineChartExtent& e) {
  if (!WindFarmLines || !WindFarmPoints) return;
  for (TRouteRec* r = WindFarmLines->Oldest; r; r = r->Newer) {
    sink.LineStyle(3, 1, 7);
    PaintOutline(sink, e, *r, *WindFarmPoints, WindFarmLines->ClosedOutline);
    if (!r->Points) continue;
    // The name goes at the plain mean of the corner points: longitudes 4, 4 and 5 put it at 4.333.
    // A part of the outline with many points draws the name towards itself.
    double sumLat = 0, sumLon = 0;
    int32_t n = 0;
    for (IntListNode* k = r->Points->Oldest; k; k = k->Newer) {
      TWayPointRec* p = WindFarmPoints->FindByNumber(k->Value);
      if (!p) continue;
      sumLat += Degrees(p->Data.Pos, true);
      sumLon += Degrees(p->Data.Pos, false);
      ++n;
    }
    // No text style or alignment is set in this layer, so the name takes what earlier drawing left
    // in the sink; moving the layer can change its look.
    if (n > 0) sink.Text("windfarm " + r->Name, sumLon / n, sumLat / n);
  }
}

// Brings the cache up to date, then lists the fixes inside the extent from index from onwards,
// which lets a caller take just those added since it last drew. The label is placed 0.01 of the
// width east and 0.025 of the height north of its fix.
void TrackFiguresInView(const LineChartExtent& e, TrackCache& cache, size_t from, std::vector<TrackFigure>& out) {
  cache.Update();
  const double dx = e.East - e.West, dy = e.North - e.South;
  out.clear();
  const std::vector<TrackCache::Point>& points = cache.Points();
  for (size_t k = from; k < points.size(); ++k) {
    const TrackCache::Point& p = points[k];
    if (!e.Inside(p.Lat, p.Lon)) continue;
    out.push_back({p.Lon, p.Lat, p.Lon + 0.01 * dx, p.Lat + 0.025 * dy, p.Label});
  }
}

std::vector<TrackFigure> TrackFiguresInView(const LineChartExtent& e, TrackCache& cache, size_t from) {
  std::vector<TrackFigure> out;
  TrackFiguresInView(e, cache, from, out);
  return out;
}

size_t PaintTrackLayer(PlotSink& sink, const LineChartExtent& e, TrackCache& cache, size_t from,
                       const std::vector<uint8_t>* covered, bool styled) {
  // Has to run before cache.Labels() is read, since it updates the cache and the figures' label
  // indexes refer to the updated list.
  const std::vector<TrackFigure> figures = TrackFiguresInView(e, cache, from);
  PaintTrackLayer(sink, figures, cache.Labels(), covered, styled);
  return figures.size();
}

void SetStyle(PlotSink& sink, const PlotLineStyle& s) { sink.LineStyle(s.Style, s.Width, s.Colour); }
void SetStyle(PlotSink& sink, const PlotMarkerStyle& s) { sink.MarkerStyle(s.Type, s.Colour, s.Size); }
void SetStyle(PlotSink& sink, const PlotTextStyle& s) { sink.TextStyle(s.Font, s.Style, s.Size, s.Colour, s.VAlign); }

namespace {
// The pointers name the styles in force and start at the defaults. LayerStylesOverride moves them
// for as long as it lives.
const TrackLayerStyle kTrackLayerStyle;
const GribLayerStyle kGribLayerStyle;
const TrackLayerStyle* g_trackStyle = &kTrackLayerStyle;
const GribLayerStyle* g_gribStyle = &kGribLayerStyle;
uint64_t g_stylesGeneration = 0;
}  // namespace

const TrackLayerStyle& TrackLayerStyles() { return *g_trackStyle; }
const GribLayerStyle& GribLayerStyles() { return *g_gribStyle; }
uint64_t LayerStylesGeneration() { return g_stylesGeneration; }

// Overrides can nest, as each remembers the pointers it found, but they must end in reverse order.
// Were the first of two to end before the second, the defaults would return while the second still
// lives, and the second's end would then put back the pointers to the first's styles.
LayerStylesOverride::LayerStylesOverride(const TrackLayerStyle& track, const GribLayerStyle& grib)
    : track_(track), grib_(grib), previousTrack_(g_trackStyle), previousGrib_(g_gribStyle) {
  g_trackStyle = &track_;
  g_gribStyle = &grib_;
  ++g_stylesGeneration;
}

LayerStylesOverride::~LayerStylesOverride() {
  g_trackStyle = previousTrack_;
  g_gribStyle = previousGrib_;
  // Counted up again rather than back, so styles that return to the earlier ones still have a new
  // generation.
  ++g_stylesGeneration;
}

// The labels must be the list the figures' Label indexes were made for. With styled the caller has
// already set the two styles, and they are not sent again.
void PaintTrackLayer(PlotSink& sink, const std::vector<TrackFigure>& figures, const std::vector<std::string>& labels,
                     const std::vector<uint8_t>* covered, bool styled) {
  if (figures.empty()) return;
  if (!styled) {
    SetStyle(sink, TrackLayerStyles().Marker);
    SetStyle(sink, TrackLayerStyles().Label);
  }
  for (size_t k = 0; k < figures.size(); ++k) {
    const TrackFigure& f = figures[k];
    // A list of covers shorter than the figures is allowed; figures beyond its end are drawn in
    // full.
    const uint8_t hidden = covered && k < covered->size() ? (*covered)[k] : 0;
    // A covered figure is still sent, with the sink hiding it, so its effect on the sink's
    // attributes stays the same as when it shows.
    if (hidden & kTrackMarkerCovered) sink.Hide(true);
    sink.Marker(f.X, f.Y);
    if (hidden & kTrackMarkerCovered) sink.Hide(false);
    if (f.Label < 0) continue;
    if (hidden & kTrackLabelCovered) sink.Hide(true);
    sink.Text(labels[static_cast<size_t>(f.Label)], f.LabelX, f.LabelY);
    if (hidden & kTrackLabelCovered) sink.Hide(false);
  }
}

void PaintChartLines(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers, ChartLineCache& cache) {
  if (!ChartLines || !ChartPoints) return;
  // Must come before cache.Lines() is walked, or lines of an earlier state of the stores would be
  // drawn.
  cache.Update(ChartPoints.get(), ChartLines.get());
  if (layers.ZoomIndex == 0) sink.LineStyle(1, 2, 8);
  else sink.LineStyle(1, 1, 0);
  if (layers.ShowChartPoints) sink.MarkerStyle(10, 4, 4);
  // Without the points' figures between them, the segments inside the
  // extent (no clipping) go as runs.
  std::vector<PlotSink::Point> run;
  // The run never holds a single point, because the segment's start is put in before its end. Two
  // points go as one line, more as a polyline, and an empty run draws nothing.
  auto flush = [&] {
    if (run.size() > 2) sink.Polyline(run);
    else if (run.size() == 2) sink.Line(run[0].X, run[0].Y, run[1].X, run[1].Y);
    run.clear();
  };
  // A chart point's marker and label have drawn (or hidden): later ones
  // change the attributes no further.
  bool pointDrawn = false;
  // Asked once for all lines; a sink that takes no lines spares the clipping of each segment
  // further down.
  const bool lines = sink.TakesLines();
  for (ChartLineCache::Line& line : cache.Lines()) {
    if (line.Points.empty()) continue;
    // Passes over lines whose box lies wholly outside. One that remains may still miss the view,
    // which the clipping settles segment by segment.
    if (line.North < e.South || line.South > e.North || line.East < e.West || line.West > e.East) continue;
    if (layers.ShowChartPoints) {
      // The sink gets all it needs to judge the line without drawing it: the box, the places, the
      // longest label with its two leading spaces and the characters that occur. It is also handed
      // the line's own Ink, so the cached lines are walked as non-const.
      if (sink.AreaUnseen(line.West, line.South, line.East, line.North, line.Places, line.LongestName + 2,
                          line.LabelChars, line.Labels, &line.Ink)) {
        // Nothing of the line shows: only the attributes its first point's
        // figures leave.
        for (size_t k = 0; k < line.Points.size(); ++k) {
          const ChartLineCache::Point& p = line.Points[k];
          // One hidden marker and text are enough for all the lines together, since later ones
          // leave the attributes as they are.
          if (pointDrawn || !e.Inside(p.Lat, p.Lon)) continue;
          sink.Hide(true);
          sink.Marker(p.Lon, p.Lat);
          sink.Text(line.Labels[k], p.Lon, p.Lat);
          sink.Hide(false);
          pointDrawn = true;
        }
        continue;
      }
    }
    if (!layers.ShowChartPoints) {
      bool inside = false;
      // For points A outside, B, C and D inside and E outside, A to B is clipped, B, C and D
      // gather in the run, and at E the run goes out as a polyline before D to E is clipped.
      for (size_t k = 0; k < line.Points.size(); ++k) {
        const ChartLineCache::Point& p = line.Points[k];
        const bool was = inside;
        inside = e.Inside(p.Lat, p.Lon);
        if (k == 0) continue;
        const ChartLineCache::Point& q = line.Points[k - 1];
        if (was && inside) {
          if (run.empty()) run.push_back({q.Lon, q.Lat});
          run.push_back({p.Lon, p.Lat});
          continue;
        }
        // The run goes out before the clipped segment, which keeps the drawing in the line's
        // order.
        flush();
        DrawClippedSegment(sink, e, q.Lat, q.Lon, p.Lat, p.Lon);
      }
      flush();
      continue;
    }
    // With the points shown, each marker and label comes between two segments, so the segments
    // cannot be gathered into runs without changing what lies over what.
    for (size_t k = 0; k < line.Points.size(); ++k) {
      const ChartLineCache::Point& p = line.Points[k];
      if (e.Inside(p.Lat, p.Lon)) {
        sink.Marker(p.Lon, p.Lat);
        sink.Text(line.Labels[k], p.Lon, p.Lat);
        pointDrawn = true;
      }
      if (k > 0 && lines) DrawClippedSegment(sink, e, line.Points[k - 1].Lat, line.Points[k - 1].Lon, p.Lat, p.Lon);
    }
  }
}

namespace {

// A wind grid node with its texts and arrow end, as every view draws it.
struct GribNode {
  // Holds nothing that depends on the view, so zooming with the same arrow factor or moving the
  // view needs no new nodes. Nodes with equal texts have equal text ids within one record.
  double Lat = 0, Lon = 0;
  int32_t Force = 0;  // -1 missing
  std::string ForceText, DirText;
  int32_t ForceTextId = 0, DirTextId = 0;
  // The arrow's end as an offset in longitude from the node, so that it can be added to the node's
  // longitude in whichever frame a view uses.
  double ToLonDelta = 0, ToLat = 0;
};

// The nodes of the record last drawn, for one arrow length factor; made
// again when the record's hash (GribRecordHash) differs.
const std::vector<GribNode>& GribNodesOf(const TGRIBRec& rec, double factor, uint64_t recordHash) {
  // One slot for factor 1 and one for the others, so views at near and far zooms do not push out
  // each other's nodes. The factor is also part of the key. The returned reference, and pointers
  // to the texts within it, hold until the same slot is made again for another record or factor.
  struct Kept {
    uint64_t Key = 0;
    bool Valid = false;
    std::vector<GribNode> Nodes;
  };
  static Kept kept[2];
  const std::vector<GribValue>& values = *rec.values;
  const uint64_t h = LayerHashStep(recordHash, std::bit_cast<uint64_t>(factor));
  Kept& k = kept[factor == 1 ? 0 : 1];
  if (k.Valid && k.Key == h) return k.Nodes;
  k.Valid = true;
  k.Key = h;
  k.Nodes.clear();
  k.Nodes.reserve(values.size());
  std::unordered_map<std::string, int32_t> ids;
  // The number for a new text is the count of texts before it, so the first gets 0 and the second
  // 1; a text already there keeps its own, as emplace does not replace it.
  auto id = [&ids](const std::string& text) { return ids.emplace(text, static_cast<int32_t>(ids.size())).first->second; };
  for (size_t i = 0; i < values.size(); ++i) {
    GribNode n;
    GribNodePosition(rec, static_cast<int32_t>(i + 1), n.Lat, n.Lon);
    double speed = 0, direction = 0;
    WindFromUV(&values[i], speed, direction, n.Force);
    std::string forceText = num::FormatInt(n.Force), dirText = num::FormatFixed(direction, 1);
    // Written as a negated test so that a NaN speed is caught along with huge ones. The force is
    // set to -1 after the texts are replaced, and that value keeps the node from getting an arrow.
    if (!(std::fabs(speed) <= 1e10)) {
      forceText = "x";
      dirText = "n.a.n.";
      n.Force = -1;
    }
    n.ForceText = forceText + " Bf";
    n.DirText = dirText + " \xB0";
    n.ForceTextId = id(n.ForceText);
    n.DirTextId = id(n.DirText);
    if (n.Force >= 0) {
      // The arrow points opposite to the direction written at the node: 225 gives 405, brought
      // back to 45.
      double course = direction + 180;
      if (course > 360) course -= 360;
      const PositionRec from = LatLonToPosition(n.Lat, n.Lon);
      // The length is the force times the factor in nautical miles: force 6 is 6 miles long, or 18
      // with factor 3.
      const PositionRec to = DeadReckon(from, n.Force * factor, course);
      // Takes the short way round: from 179.9 to -179.9 the plain difference is -359.8, and the
      // remainder makes it 0.2.
      n.ToLonDelta = std::remainder(Degrees(to, false) - n.Lon, 360.0);
      n.ToLat = Degrees(to, true);
    }
    k.Nodes.push_back(std::move(n));
  }
  return k.Nodes;
}

}  // namespace

namespace {
// The record to draw, or null when the layer is off, none is selected or the record has no values.
// GribNodesOf follows rec.values without a test and relies on this.
const TGRIBRec* DrawnGribRecord(const LineChartLayers& layers) {
  if (!CurrentGrib || !GribAvailable || !layers.ShowGrib || layers.SelectedGrib.empty()) return nullptr;
  const TGRIBRec* rec = CurrentGrib->FindByForecast(layers.SelectedGrib);
  return rec && rec->values ? rec : nullptr;
}
}  // namespace

// Covers the corners, the grid's size and all values, so a record changed in place is noticed as
// well as another one. The forecast text is not in it: the nodes do not hold it, and
// GribNodesInView points to the record's own.
uint64_t GribRecordHash(const TGRIBRec& rec) {
  uint64_t h = 0x6A09E667F3BCC908ull;
  for (double v : {rec.lat1, rec.lat2, rec.lon1, rec.lon2}) h = LayerHashStep(h, std::bit_cast<uint64_t>(v));
  // nx fills the high half and ny the low, so 3 by 5 and 5 by 3 differ. Going through 32 unsigned
  // bits keeps a negative ny from spreading over nx.
  h = LayerHashStep(h, static_cast<uint64_t>(static_cast<uint32_t>(rec.nx)) << 32 | static_cast<uint32_t>(rec.ny));
  // A record without values ends in another step than one with an empty list, which mixes in a
  // size of 0.
  if (!rec.values) return LayerHashStep(h, ~0ull);
  const std::vector<GribValue>& values = *rec.values;
  h = LayerHashStep(h, values.size());
  for (const GribValue& v : values) {
    h = LayerHashStep(h, static_cast<uint32_t>(v.Key));
    h = LayerHashStep(h, std::bit_cast<uint64_t>(v.X));
    h = LayerHashStep(h, std::bit_cast<uint64_t>(v.Y));
  }
  return h;
}

// The figures point into the kept nodes and the record, so they must be used before either
// changes. A known key spares hashing all the values; it is taken for the same record only, and
// the caller answers for its hash being up to date.
void GribNodesInView(const LineChartExtent& e, const LineChartLayers& layers, std::vector<GribNodeFigures>& out,
                     const GribRecordKey* known) {
  out.clear();
  const TGRIBRec* rec = DrawnGribRecord(layers);
  if (!rec) return;
  const double dy = e.North - e.South;
  const double factor = layers.ZoomIndex == 5 || layers.ZoomIndex == 6 ? 3 : 1;
  const uint64_t hash = known && known->Rec == rec ? known->Hash : GribRecordHash(*rec);
  for (const GribNode& n : GribNodesOf(*rec, factor, hash)) {
    // Drawn at its longitude in the view's frame: a view may cross 180.
    const double x = GribLonInFrame(n.Lon, e.West);
    if (!e.Inside(n.Lat, x)) continue;
    GribNodeFigures& f = out.emplace_back();
    f.X = x;
    f.Lat = n.Lat;
    f.Forecast = &rec->forecast;
    f.ForecastLat = n.Lat + 0.075 * dy;
    f.ForceText = &n.ForceText;
    f.ForceTextId = n.ForceTextId;
    f.ForceLat = n.Lat + 0.05 * dy;
    const GribLayerStyle& style = GribLayerStyles();
    const bool strong = n.Force >= style.StrongForce;
    f.ForceColour = strong ? style.StrongColour : style.Text.Colour;
    f.DirText = &n.DirText;
    f.DirTextId = n.DirTextId;
    f.DirLat = n.Lat + 0.025 * dy;
    f.HasArrow = n.Force >= 0;
    // The offset keeps the arrow with its node across 180: a node drawn at 180.2 with an offset of
    // 0.1 ends at 180.3, not at -179.7.
    f.ToX = x + n.ToLonDelta;
    f.ToLat = n.ToLat;
    f.ArrowPen = strong ? style.StrongArrow : style.Arrow;
  }
}

std::vector<GribNodeFigures> GribNodesInView(const LineChartExtent& e, const LineChartLayers& layers) {
  std::vector<GribNodeFigures> out;
  GribNodesInView(e, layers, out);
  return out;
}

void PaintGribLayer(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers,
                    const std::vector<uint8_t>* covered) {
  PaintGribLayer(sink, GribNodesInView(e, layers), covered);
}

// Each cover bit hides one figure of its node. Nodes beyond the end of covered are drawn in full.
void PaintGribLayer(PlotSink& sink, const std::vector<GribNodeFigures>& nodes, const std::vector<uint8_t>* covered) {
  const size_t n = nodes.size();
  const GribLayerStyle& style = GribLayerStyles();
  // The text style set again only when its colour changes: the layer's
  // other figures and styles leave the text attributes alone.
  int32_t textColour = -1;
  auto textStyle = [&](int32_t colour) {
    if (colour == textColour) return;
    SetStyle(sink, style.Text.InColour(colour));
    textColour = colour;
  };
  for (size_t i = 0; i < n; ++i) {
    const GribNodeFigures& f = nodes[i];
    const uint8_t hidden = covered && i < covered->size() ? (*covered)[i] : 0;
    // A node without an arrow counts as wholly covered by its other four bits.
    const uint8_t all = kGribMarkerCovered | kGribForecastCovered | kGribForceCovered | kGribDirCovered |
                        (f.HasArrow ? kGribArrowCovered : 0);
    // A wholly covered node is skipped, except the first and the last. Those still go to the sink
    // hidden, so the layer's styles are set even when all of it is covered, and the last node
    // leaves the attributes as it would in a full drawing.
    if ((hidden & all) == all && i != 0 && i + 1 != n) continue;
    auto figure = [&](uint8_t bit, auto draw) {
      if (hidden & bit) sink.Hide(true);
      draw();
      if (hidden & bit) sink.Hide(false);
    };
    // Set at each node because the previous node's arrow left its own pen in force.
    SetStyle(sink, style.MarkerPen);
    SetStyle(sink, style.Marker);
    figure(kGribMarkerCovered, [&] { sink.Marker(f.X, f.Lat); });
    textStyle(style.Text.Colour);
    figure(kGribForecastCovered, [&] { sink.Text(*f.Forecast, f.X, f.ForecastLat); });
    // A strong wind changes the colour for the force alone, and the next call changes it back.
    // With the ordinary colour neither call reaches the sink.
    textStyle(f.ForceColour);
    figure(kGribForceCovered, [&] { sink.Text(*f.ForceText, f.X, f.ForceLat); });
    textStyle(style.Text.Colour);
    figure(kGribDirCovered, [&] { sink.Text(*f.DirText, f.X, f.DirLat); });
    if (f.HasArrow) {
      SetStyle(sink, f.ArrowPen);
      figure(kGribArrowCovered, [&] { sink.Arrow(f.X, f.Lat, f.ToX, f.ToLat); });
    }
  }
}

// Expects the extent that DrawGraticule gave the sink as its scale. The order decides what covers
// what, with the wind grid on top, and also which styles a layer finds in force.
void PaintChartLayers(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers,
                      ChartLineCache& lineCache, TrackCache& trackCache) {
  PaintWaypointLayer(sink, e, layers);
  if (!layers.HideAis) PaintAisLayer(sink, e);
  PaintActiveRoute(sink, e, layers.ActiveRouteId);
  PaintRigPoints(sink, e);
  PaintWindFarms(sink, e);
  if (layers.ShowTrack) PaintTrackLayer(sink, e, trackCache);
  PaintChartLines(sink, e, layers, lineCache);
  PaintGribLayer(sink, e, layers);
}

// ---------------------------------------------------------------------------
// The visible part as new stores.

namespace {
// Finds or adds the point by its position text, so ends that read the same in text become one
// point and adjoining segments share its number. A new point is numbered after the highest in use.
int32_t VisiblePointOf(double lat, double lon, TWayPointClass& points) {
  TWayPointRec w;
  ClearWaypoint(w);
  w.Data.Pos.NS = 'N';
  w.Data.Pos.EW = 'E';
  w.Data.Pos.Lat = DegreesToPosText(w.Data.Pos.NS, lat);
  w.Data.Pos.Lon = DegreesToPosText(w.Data.Pos.EW, lon);
  if (TWayPointRec* found = points.FindByPosition(w)) return found->Number;
  w.Number = points.MaxNumber() + 1;
  w.Data.Name = DefaultPointName(w.Number);
  return points.Add(w)->Number;
}
}  // namespace

// Each visible segment becomes a route of its own with two points, even where several came from
// one chart line.
void AddVisibleSegment(double latA, double lonA, double latB, double lonB, TWayPointClass& visiblePoints,
                       TRouteClass& visibleLines) {
  TRouteRec line;
  ClearRoute(line);
  line.Number = visibleLines.Count + 1;
  line.Name = RouteNumberName(line.Number);
  line.Points = std::make_unique<TIntList>();
  for (auto [lat, lon] : {std::pair{latA, lonA}, std::pair{latB, lonB}}) {
    const int32_t number = VisiblePointOf(lat, lon, visiblePoints);
    // Ends that come out as the same point are entered once, so a very short segment gives a route
    // with a single point.
    if (!line.Points->HasValue(number)) line.Points->Add(line.Points->MaxKey() + 1, number);
  }
  visibleLines.Add(line);
}

// Adds to the two stores without emptying them; numbering goes on from what they hold.
void CollectVisible(const LineChartExtent& e, TWayPointClass& visiblePoints, TRouteClass& visibleLines) {
  if (!ChartLines || !ChartPoints) return;
  for (TRouteRec* r = ChartLines->Oldest; r; r = r->Newer) {
    if (!r->Points) continue;
    bool havePrev = false;
    double pLat = 0, pLon = 0;
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) {
      TWayPointRec* p = ChartPoints->FindByNumber(n->Value);
      if (!p) continue;
      const double lat = Degrees(p->Data.Pos, true), lon = Degrees(p->Data.Pos, false);
      if (havePrev) {
        // ClipSegment overwrites what it is given, so it gets copies; the next segment must start
        // from the true point, not from where this one was cut.
        double a = pLat, b = pLon, c = lat, d = lon;
        if (ClipSegment(e, a, b, c, d)) AddVisibleSegment(a, b, c, d, visiblePoints, visibleLines);
      }
      pLat = lat;
      pLon = lon;
      havePrev = true;
    }
  }
}

// Row 0 is the north edge: with edges 53 and 52 and a height of 600, row 150 gives 52.75. A size
// of zero or less counts as 1, which avoids dividing by zero. Pixels outside the chart give places
// beyond its edges, and the longitude is not wrapped.
void ChartPixelToLatLon(const LineChartExtent& e, int32_t width, int32_t height, int32_t x, int32_t y, double& lat,
                        double& lon) {
  const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
  lon = e.West + x / w * (e.East - e.West);
  lat = e.North + y / h * (e.South - e.North);
}

// ---------------------------------------------------------------------------
// Route tree.

namespace {
// Reads the number before the first space, so "12 Name" gives 12; without a space the whole text
// is the word. An empty word or one over 12 characters is refused.
bool FirstWordNumber(const std::string& text, int64_t& value) {
  const size_t end = text.find(' ');
  const std::string word = text.substr(0, end);
  if (word.empty() || word.size() > 12) return false;
  return num::ParseInt64(word, value);
}
}  // namespace

// Higher numbers come first, so 2 against 1 gives -1. Texts without a leading number compare as
// equal, which under a stable sort leaves them in the order they had.
int32_t TreeTextCompare(const std::string& a, const std::string& b) {
  int64_t x = 0, y = 0;
  if (!FirstWordNumber(a, x) || !FirstWordNumber(b, y)) return 0;
  return x > y ? -1 : (x < y ? 1 : 0);
}

// Newest year, month and day come first, with routes of one day in the store's order. The entries
// point to the store's own records, so they hold only while those records exist.
std::vector<RouteTreeEntry> RouteTreeOrder(TRouteClass& routes) {
  std::vector<RouteTreeEntry> all;
  for (TRouteRec* r = routes.Oldest; r; r = r->Newer) {
    RouteTreeEntry e;
    e.Route = r;
    int year = 0, month = 0, day = 0;
    dt::DecodeDate(r->When, year, month, day);
    e.Year = num::FormatInt(year);
    e.Month = num::FormatInt(month);
    // The day carries the route's name, so two routes of one day are told apart by name, while
    // sorting reads just the number in front.
    e.Day = num::FormatInt(day) + " " + r->Name;
    all.push_back(std::move(e));
  }
  std::vector<RouteTreeEntry> carried, left;
  for (RouteTreeEntry& e : all) {
    bool seen = false;
    // Of routes with the same date and name, the first in the store is carried in the tree; the
    // others go to left and follow after all the sorted ones.
    for (const RouteTreeEntry& c : carried)
      if (c.Year == e.Year && c.Month == e.Month && c.Day == e.Day) seen = true;
    e.Carried = !seen;
    (seen ? left : carried).push_back(e);
  }
  // Must be stable: routes of the same day compare as equal, and their order would otherwise be
  // arbitrary.
  std::stable_sort(carried.begin(), carried.end(), [](const RouteTreeEntry& a, const RouteTreeEntry& b) {
    if (int32_t c = TreeTextCompare(a.Year, b.Year)) return c < 0;
    if (int32_t c = TreeTextCompare(a.Month, b.Month)) return c < 0;
    return TreeTextCompare(a.Day, b.Day) < 0;
  });
  carried.insert(carried.end(), left.begin(), left.end());
  return carried;
}

// Gives the routes the numbers 1, 2, 3 and so on in tree order, with names made from the numbers.
// Repeated entries at the end of the order are numbered too.
void NumberRoutesInTreeOrder(TRouteClass& routes) {
  // Kept and put back after Reindex, so renumbering alone does not mark the store as changed.
  const bool modified = routes.Modified;
  int32_t k = 0;
  bool renamed = false;
  // The order is worked out in full before the loop, so new names given inside it cannot shift the
  // entries still to come.
  for (RouteTreeEntry& e : RouteTreeOrder(routes)) {
    ++k;
    const std::string name = RouteNumberName(k);
    // Compared before the new values are written; afterwards there would be no difference to see.
    renamed = renamed || e.Route->Number != k || e.Route->Name != name;
    e.Route->Number = k;
    e.Route->Name = name;
  }
  // The numbers were written straight into the records, so the store's index has to be made again
  // before anything looks a route up.
  routes.Reindex();
  routes.Modified = modified;
  // The windows that hold an active route take its new name.
  if (renamed) RoutesRenamed(routes);
}
