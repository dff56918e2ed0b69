// The view of the line-drawn chart without a window: the visible extent
// around a centre, the graticule, every layer drawn through a small plotting
// interface, and the collection of the visible part of the chart lines into
// new stores (for the copy to a file and the upload to a plotter).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plot/plot_ink.h"

class TWayPointClass;
class TRouteClass;
struct TRouteRec;
struct TGRIBRec;

// One step of the hashes of what the layers are drawn from: a word into the
// state. A bijection of the word for a given state and of the state for a
// given word, so that a change of any one word changes the hash.
inline uint64_t LayerHashStep(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// What the chart draws with, in world units (longitude across, latitude up).
// The window implements it over TWPPlot; tests record the calls.
class PlotSink {
 public:
  virtual ~PlotSink() = default;
  virtual void Clear() = 0;
  virtual void SetScale(double west, double east, double south, double north) = 0;
  virtual void LineStyle(int32_t style, int32_t width, int32_t colour) = 0;
  // Texts horizontally centred; vAlign 1 top, 2 centred.
  virtual void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) = 0;
  // The horizontal alignment of the texts that follow, until the next text
  // style: 1 the text begins at x, 2 centred.
  virtual void TextAlign(int32_t hAlign) = 0;
  virtual void MarkerStyle(int32_t type, int32_t colour, double size) = 0;
  virtual void Line(double x1, double y1, double x2, double y2) = 0;
  struct Point {
    double X = 0, Y = 0;
  };
  // The lines between consecutive points, as Line calls one after the
  // other draw them (the default makes those calls).
  virtual void Polyline(std::span<const Point> points) {
    for (size_t k = 1; k < points.size(); ++k) Line(points[k - 1].X, points[k - 1].Y, points[k].X, points[k].Y);
  }
  virtual void Marker(double x, double y) = 0;
  virtual void Text(const std::string& text, double x, double y) = 0;
  // Whether the text with the style in force lies wholly inside the chart
  // (true where that is not known).
  virtual bool TextInside(const std::string& /*text*/, double /*x*/, double /*y*/) { return true; }
  // The device columns from left to right (both within) that the text with
  // the style in force takes; false where that is not known.
  virtual bool TextColumns(const std::string& /*text*/, double /*x*/, double /*y*/, int32_t& /*left*/,
                           int32_t& /*right*/) {
    return false;
  }
  // The device cell (its advance by the font's height; left, top, right and
  // bottom all within) of the text with the style in force; false where
  // that is not known.
  virtual bool TextBox(const std::string& /*text*/, double /*x*/, double /*y*/, int32_t& /*left*/,
                       int32_t& /*top*/, int32_t& /*right*/, int32_t& /*bottom*/) {
    return false;
  }
  // The device pixel that a figure anchored at (x, y) is placed from; false
  // where that is not known.
  virtual bool DevicePixel(double /*x*/, double /*y*/, int32_t& /*px*/, int32_t& /*py*/) { return false; }
  // An arrow without a filled head, the head at its default size.
  virtual void Arrow(double x1, double y1, double x2, double y2) = 0;
  // While on, the figures change the attributes as drawn ones do and paint
  // nothing: for figures proven painted over by later ones.
  virtual void Hide(bool /*on*/) {}
  // Whether the lines between the points (all within this area), the
  // markers at them in the style in force and texts of at most chars
  // characters, each one of charset, anchored at them change no pixel that
  // shows (left out, or painted over later): the caller may then draw them
  // hidden. False where that is not known.
  // The labels themselves may be given with ink, where the sink keeps what
  // their glyphs reach.
  virtual bool AreaUnseen(double /*west*/, double /*south*/, double /*east*/, double /*north*/,
                          std::span<const Point> /*points*/, size_t /*chars*/, std::string_view /*charset*/,
                          std::span<const std::string> /*labels*/ = {}, PlotLabelsInk* /*ink*/ = nullptr) {
    return false;
  }
  // False for a sink that takes only the markers and texts: the chart
  // points' segments are then not worked out for it.
  virtual bool TakesLines() const { return true; }
};

// The visible extent in decimal degrees (south and west negative).
struct LineChartExtent {
  double South = 0;
  double West = 0;
  double North = 0;
  double East = 0;
  bool Inside(double lat, double lon) const { return lat >= South && lat <= North && lon >= West && lon <= East; }
};

// Radius in nautical miles of a zoom index 0..6 (1, 2, 5, 10, 20, 60, 120);
// any other index 5.
double ZoomRadiusNm(int32_t zoomIndex);
// Holds the latitude within +-85 degrees and folds the longitude into
// (-180, 180]; a value that is not finite becomes 0.
void NormalizeChartCentre(double& lat, double& lon);
// Cuts a value down to a whole minute: the signed minutes floored, so that a
// negative value moves away from zero; a value on a whole minute (within 1e-9
// minute) stays.
double CutToWholeMinute(double degrees);
// The extent around the centre (normalised first) at a zoom index.
LineChartExtent ChartExtentOf(double lat, double lon, int32_t zoomIndex);

struct GribNodeFigures;
// Clear, scale and the graticule for the extent. With wind, the wind layer's
// nodes drawn over it: a meridian's label that would meet one of their texts
// is left out.
void DrawGraticule(PlotSink& sink, const LineChartExtent& e, int32_t zoomIndex,
                   const std::vector<GribNodeFigures>* wind = nullptr);
// A grid line's label, its own value: degrees, a degree sign and two digits
// of whole minutes, with ".5" for a line on a half minute ("57\xB047.5").
std::string GridLabel(double degrees);
// The first parallel (or meridian) drawn from an edge value at a zoom index
// with the lines stepMinutes apart: the edge's 10-minute mark at or beyond
// it (zooms 5 and 6 snapped to a degree or half degree by the tens of its
// minutes, and stepped back while a whole step or more inside the edge, so
// that a line on the edge is drawn), on either side of 0.
double GraticuleStart(double edge, int32_t zoomIndex, double stepMinutes);

// Comment colour of a waypoint marker: 14 green words, 12 red words, 2 yellow
// words, else 0 (tested on the upper-cased comment, green first).
int32_t WaypointCommentColour(const std::string& comment);

// The layer switches and choices the window holds.
struct LineChartLayers {
  int32_t ZoomIndex = 3;
  bool HideWaypoints = false;
  bool HideNames = false;
  bool HideAis = true;
  bool ShowTrack = false;
  bool ShowChartPoints = false;
  bool ShowGrib = false;
  uint64_t ActiveRouteId = 0;  // the active route of CurrentRoutes (0: none)
  // The forecast text of the GRIB record drawn (looked up at every paint).
  std::string SelectedGrib;
};

// The chart lines decoded to degrees with a bounding box each, rebuilt only
// when the stores change, so that a redraw parses no position text and skips
// lines outside the view.
class ChartLineCache {
 public:
  struct Point {
    double Lat = 0;
    double Lon = 0;
    std::string Name;
  };
  struct Line {
    std::vector<Point> Points;  // the found points in list order
    double South = 0, West = 0, North = 0, East = 0;
    // The longest name's length, and the characters of the points' labels
    // (their names after two blanks), each once.
    size_t LongestName = 0;
    std::string LabelChars;
    // The points' labels, and what their glyphs reach as the plot last found it.
    std::vector<std::string> Labels;
    PlotLabelsInk Ink;
    std::vector<PlotSink::Point> Places;  // the points' lon, lat
  };
  // Rebuilds when the stores are not those of the last build or changed.
  void Update(TWayPointClass* points, TRouteClass* lines);
  // Forces a rebuild at the next Update (after an edit).
  void Invalidate() { valid_ = false; }
  const std::vector<Line>& Lines() const { return lines_; }
  std::vector<Line>& Lines() { return lines_; }
  int32_t Builds() const { return builds_; }

 private:
  // The stores' generations (0 for none).
  struct Signature {
    uint64_t points = 0;
    uint64_t lines = 0;
    bool operator==(const Signature&) const = default;
  };
  static Signature SignatureOf(TWayPointClass* points, TRouteClass* lines);
  std::vector<Line> lines_;
  Signature sig_;
  bool valid_ = false;
  int32_t builds_ = 0;
};

// The track decoded to degrees, rebuilt when the track changes.
class TrackCache {
 public:
  struct Point {
    double Lat = 0;
    double Lon = 0;
    double Sog = 0;
    double Cog = 0;
    int32_t Label = -1;  // index into Labels(); -1 without speed
  };
  // From CurrentTrack; fixes added at its end are decoded alone.
  void Update();
  void Invalidate() { valid_ = false; }
  const std::vector<Point>& Points() const { return points_; }
  // The speed and course labels, each text once.
  const std::vector<std::string>& Labels() const { return labels_; }

 private:
  void Append(double lat, double lon, double sog, double cog);
  std::vector<Point> points_;
  std::vector<std::string> labels_;
  std::vector<double> labelSog_, labelCog_;
  std::unordered_map<uint64_t, std::vector<int32_t>> labelIndex_;  // by speed and course bits
  // The track's generation and edit generation when decoded (0 for none).
  uint64_t generation_ = 0, edits_ = 0;
  const void* last_ = nullptr;
  int32_t count_ = -1;
  bool valid_ = false;
};

// Draws the segment's part inside the extent (as the raster chart clips).
// True when anything was drawn.
bool DrawClippedSegment(PlotSink& sink, const LineChartExtent& e, double latA, double lonA, double latB, double lonB);
// The segment clipped to the extent; false when no part is visible.
bool ClipSegment(const LineChartExtent& e, double& latA, double& lonA, double& latB, double& lonB);

// Every layer, in order, over the global stores (those that exist).
void PaintChartLayers(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers,
                      ChartLineCache& lineCache, TrackCache& trackCache);
// The single layers (PaintChartLayers calls them in this order).
void PaintWaypointLayer(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers);
void PaintAisLayer(PlotSink& sink, const LineChartExtent& e);
void PaintActiveRoute(PlotSink& sink, const LineChartExtent& e, uint64_t routeId);
void PaintRigPoints(PlotSink& sink, const LineChartExtent& e);
void PaintWindFarms(PlotSink& sink, const LineChartExtent& e);
// A fix the track layer draws: its marker at (X, Y) and, with a label (an
// index into the cache's labels, else -1), the label at (LabelX, LabelY).
struct TrackFigure {
  double X = 0, Y = 0, LabelX = 0, LabelY = 0;
  int32_t Label = -1;
};
// The fixes the track layer draws from index from on, in its order.
std::vector<TrackFigure> TrackFiguresInView(const LineChartExtent& e, TrackCache& cache, size_t from = 0);
// The same into out (its room kept from call to call).
void TrackFiguresInView(const LineChartExtent& e, TrackCache& cache, size_t from, std::vector<TrackFigure>& out);
// Styles as PlotSink takes them.
struct PlotLineStyle {
  int32_t Style = 1, Width = 1, Colour = 0;
};
struct PlotMarkerStyle {
  int32_t Type = 10, Colour = 0;
  double Size = 3;
};
struct PlotTextStyle {
  int32_t Font = 4, Style = 0;
  double Size = 1;
  int32_t Colour = 0, VAlign = 1;
  PlotTextStyle InColour(int32_t colour) const {
    PlotTextStyle s = *this;
    s.Colour = colour;
    return s;
  }
};
void SetStyle(PlotSink& sink, const PlotLineStyle& style);
void SetStyle(PlotSink& sink, const PlotMarkerStyle& style);
void SetStyle(PlotSink& sink, const PlotTextStyle& style);
// The styles of the track layer and of the wind layer (whose texts each take
// their own colour), read by the layer's drawing and by its proof alike: the
// one place these styles live.
struct TrackLayerStyle {
  PlotMarkerStyle Marker{10, 7, 3};
  PlotTextStyle Label{4, 0, 1, 7, 1};
};
struct GribLayerStyle {
  PlotLineStyle MarkerPen{1, 1, 0};
  PlotMarkerStyle Marker{10, 3, 3};
  PlotTextStyle Text{4, 0, 1, 0, 1};
  // From this force on the force text takes StrongColour and the arrow the
  // strong pen.
  int32_t StrongForce = 7;
  int32_t StrongColour = 12;
  PlotLineStyle Arrow{1, 1, 0};
  PlotLineStyle StrongArrow{1, 2, 12};
};
const TrackLayerStyle& TrackLayerStyles();
const GribLayerStyle& GribLayerStyles();
// Other layer styles for a test while it lives; the tables in force before
// come back when it goes.
class LayerStylesOverride {
 public:
  LayerStylesOverride(const TrackLayerStyle& track, const GribLayerStyle& grib);
  ~LayerStylesOverride();
  LayerStylesOverride(const LayerStylesOverride&) = delete;
  LayerStylesOverride& operator=(const LayerStylesOverride&) = delete;

 private:
  TrackLayerStyle track_;
  GribLayerStyle grib_;
  const TrackLayerStyle* previousTrack_;
  const GribLayerStyle* previousGrib_;
};
// Changes whenever the styles in force change (an override made or gone):
// for what is kept from styles drawn with.
uint64_t LayerStylesGeneration();
// The track's figure bits in PaintTrackLayer's covered.
constexpr uint8_t kTrackMarkerCovered = 1, kTrackLabelCovered = 2;
// The fixes from index from on (earlier ones are drawn already). With
// covered (one entry a fix, in TrackFiguresInView's order), the figures
// proven painted over are hidden. The layer's styles are set before its
// first figure; styled: a drawing before set them, and its figures' effects
// on the attributes are in force (the fixes go on from there). Gives the
// number of fixes drawn.
size_t PaintTrackLayer(PlotSink& sink, const LineChartExtent& e, TrackCache& cache, size_t from = 0,
                       const std::vector<uint8_t>* covered = nullptr, bool styled = false);
// The same for figures found already (labels the cache's).
void PaintTrackLayer(PlotSink& sink, const std::vector<TrackFigure>& figures, const std::vector<std::string>& labels,
                     const std::vector<uint8_t>* covered = nullptr, bool styled = false);
void PaintChartLines(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers, ChartLineCache& cache);
// A wind grid node inside the view with its figures as the layer draws them,
// in this order: the marker at (X, Lat), the forecast, force and direction
// texts, and for a known force the arrow.
struct GribNodeFigures {
  double X = 0, Lat = 0;
  const std::string* Forecast = nullptr;
  const std::string* ForceText = nullptr;
  const std::string* DirText = nullptr;
  // The force and direction texts numbered from 0 by their text, the same
  // number for the same text among the nodes of one record; -1 not numbered.
  int32_t ForceTextId = -1, DirTextId = -1;
  double ForecastLat = 0, ForceLat = 0, DirLat = 0;
  int32_t ForceColour = 0;
  bool HasArrow = false;
  double ToX = 0, ToLat = 0;
  PlotLineStyle ArrowPen;
};
// The nodes the wind layer draws, in its order (texts held by the layer's
// store of formatted nodes until the record or view changes).
std::vector<GribNodeFigures> GribNodesInView(const LineChartExtent& e, const LineChartLayers& layers);
// A hash of what the wind layer's nodes are made from: the record's grid and
// every value.
uint64_t GribRecordHash(const TGRIBRec& rec);
// A record with its GribRecordHash, made by a caller that hashed it already.
struct GribRecordKey {
  const TGRIBRec* Rec = nullptr;
  uint64_t Hash = 0;
};
// The same into out (its room kept). With known for the record drawn, its
// values are not hashed again.
void GribNodesInView(const LineChartExtent& e, const LineChartLayers& layers, std::vector<GribNodeFigures>& out,
                     const GribRecordKey* known = nullptr);
// The figures of a node proven painted over, bits of covered in PaintGribLayer.
constexpr uint8_t kGribMarkerCovered = 1, kGribForecastCovered = 2, kGribForceCovered = 4, kGribDirCovered = 8,
                  kGribArrowCovered = 16;
// With covered (one entry a node, in GribNodesInView's order), the figures
// covered are hidden and a node wholly covered is left out, its styles too:
// every node sets its styles before its figures. The first and last nodes
// run their styles, so the attributes before and after stay as drawn.
void PaintGribLayer(PlotSink& sink, const LineChartExtent& e, const LineChartLayers& layers,
                    const std::vector<uint8_t>* covered = nullptr);
// The same for nodes found already by GribNodesInView.
void PaintGribLayer(PlotSink& sink, const std::vector<GribNodeFigures>& nodes,
                    const std::vector<uint8_t>* covered = nullptr);

// The visible part of every chart line into points and lines (chart-data
// stores, normally empty): every visible part of a segment becomes a line
// "01", "02", ... of its two clipped ends; ends with the same position texts
// share one point.
void CollectVisible(const LineChartExtent& e, TWayPointClass& visiblePoints, TRouteClass& visibleLines);
// One clipped segment as a new line of the work stores.
void AddVisibleSegment(double latA, double lonA, double latB, double lonB, TWayPointClass& visiblePoints,
                       TRouteClass& visibleLines);

// Pixel of the paint box to position: x across from west, y down from north.
void ChartPixelToLatLon(const LineChartExtent& e, int32_t width, int32_t height, int32_t x, int32_t y, double& lat,
                        double& lon);

// ---------------------------------------------------------------------------
// The route tree: year, month, then day number + " " + route name.

// Tree order of two node texts: the first words as integers, the larger
// first; negative when a goes before b, 0 when equal or either first word is
// not an integer.
int32_t TreeTextCompare(const std::string& a, const std::string& b);

struct RouteTreeEntry {
  TRouteRec* Route = nullptr;
  std::string Year, Month, Day;  // the three node texts
  bool Carried = false;          // the day node carries this route
};
// The routes in tree order (oldest first among equals); a route whose year,
// month and day texts repeat an earlier one's is not carried and comes last.
std::vector<RouteTreeEntry> RouteTreeOrder(TRouteClass& routes);
// Numbers 1, 2, ... and names "01", "02", ... in tree order, the routes the
// tree does not carry after the carried ones; the modified flag is kept.
void NumberRoutesInTreeOrder(TRouteClass& routes);
