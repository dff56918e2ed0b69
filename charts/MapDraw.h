// Drawing of the raster chart: the repaint (chart part, calibration points,
// waypoints, active route, rigs, wind farms, sub-frames, AIS targets, track,
// GRIB wind, digitised lines), its primitives and the own-position tick. It
// draws on an abstract canvas, so it needs no window; the chart window gives
// it a canvas over its image buffer and shows what the tick returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charts/MapCalc.h"
#include "core/MapRec.h"
#include "core/Unitlib.h"

// Colours as red + 256 * green + 65536 * blue.
namespace mapcolour {
constexpr int32_t Black = 0;
constexpr int32_t Red = 255;
constexpr int32_t Green = 32768;
constexpr int32_t Yellow = 65535;
constexpr int32_t Blue = 16711680;
constexpr int32_t White = 16777215;
}  // namespace mapcolour

// Marker shapes around a screen point: 0 cross, 1 open circle, 2 filled
// circle, 3 square, 4 large cross with a circle.
constexpr int32_t MarkerCross = 0;
constexpr int32_t MarkerCircle = 1;
constexpr int32_t MarkerDisc = 2;
constexpr int32_t MarkerSquare = 3;
constexpr int32_t MarkerTarget = 4;

struct LowerLayersKey;
struct LowerLayersTrack;
struct UpperLayersKey;
struct TTrackPointRec;
struct AISRec;

struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// What the drawing draws on: the view of W x H screen pixels. Lines and
// marker outlines are 2 pixels wide.
class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;
  // The whole view white.
  virtual void Clear() = 0;
  // The bitmap rectangle (left, top) .. (right, bottom) stretched onto the
  // whole view.
  virtual void StretchChart(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void Marker(int32_t sx, int32_t sy, int32_t shape, int32_t colour) = 0;
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) = 0;
  virtual void Polyline(const std::vector<ScreenPoint>& points, int32_t colour) = 0;
  // Plain text, its cell's top-left corner at (sx, sy).
  virtual void Text(int32_t sx, int32_t sy, const std::string& text, int32_t colour) = 0;
  // True when every figure sets its pixels to its colour without blending:
  // then a figure whose pixels a later figure sets again may be left out.
  virtual bool Overwrites() const { return false; }
  // Figures drawn on the view outside a repaint (picked points) are kept as
  // marks while marking is on (it returns what it was), and put back over the
  // view a tick restores. A repaint clears them. The own ship and the heading
  // arrow are drawn with marking off: each tick draws them anew.
  virtual bool SetMarking(bool on) { return on; }
  virtual void ClearMarks() {}
  virtual void PutMarks() {}
  // Until EndGathering the canvas may gather the pixels figures set and set
  // them later, the same picture.
  virtual void BeginGathering() {}
  virtual void EndGathering() {}
  // The view as it is after the track (the layers under the wind grid), kept
  // with what it was drawn from; a tick restores it and adds the new fixes.
  virtual void KeepLowerLayers(const LowerLayersKey& /*key*/, const LowerLayersTrack& /*track*/) {}
  // Puts the kept view back when it was drawn from this key and gives its
  // track; else false.
  virtual bool RestoreLowerLayers(const LowerLayersKey& /*key*/, LowerLayersTrack& /*track*/) { return false; }
  // The layers above the track: puts the kept overlay on the view when it
  // was drawn from this key, else false.
  virtual bool PutUpperLayers(const UpperLayersKey& /*key*/) { return false; }
  // True when the overlay of this key is kept; until it is put, gathered
  // figures may be left out where it will cover them.
  virtual bool UpperLayersKept(const UpperLayersKey& /*key*/) { return false; }
  // A canvas over a new, clear overlay for drawing them (nullptr: draw on
  // this canvas); EndUpperLayers keeps it, PutUpperLayers puts it.
  virtual ChartCanvas* BeginUpperLayers() { return nullptr; }
  virtual void EndUpperLayers(const UpperLayersKey& /*key*/) {}
};

// The view and calibration that place every figure.
struct ChartViewKey {
  int32_t Width = 0, Height = 0, hs = 0, vs = 0, ZoomIndex = 0, ScaleType = 0, ReferenceRow = 0;
  double ZoomFactor = 0, x0 = 0, y0 = 0, xscale = 0, yscale = 0, MercatorScale = 0, Lat0 = 0;
  bool operator==(const ChartViewKey&) const = default;
};

// What the wind grid and the digitised lines were drawn from: the stores by
// their generations (0 for none).
struct UpperLayersKey {
  ChartViewKey View;
  bool ShowGrib = false;
  std::string Forecast;
  uint64_t Grib = 0;
  uint64_t Stores[2] = {};
  bool operator==(const UpperLayersKey&) const = default;
};

// What the layers under the wind grid were drawn from. The track is kept
// apart: a tick draws the fixes added after the kept ones, while the track
// had no other change (its edit generation).
struct LowerLayersKey {
  ChartViewKey View;
  bool ShowWaypoints = false, ShowNames = false, ShowTrack = false, SubFrames = false;
  uint64_t ActiveRouteId = 0;
  uint64_t Stores[6] = {};
  uint64_t Track = 0;
  uint64_t Chart = 0;  // the chart record's generation
  double VectorHours = 0;
  // What the AIS targets' colours were drawn from: the hide switch and
  // which targets lay inside the alarm range of the own position.
  int32_t AisHide = 0;
  uint64_t AisClose = 0;
  // The overlay over them (a fast canvas leaves out what it hides).
  UpperLayersKey Upper;
  bool operator==(const LowerLayersKey&) const = default;
};

// The track's generation when its fixes were drawn into the kept view (the
// fixes added since are told by the store).
struct LowerLayersTrack {
  uint64_t Generation = 0;
};

// What the chart window tells the drawing besides CurrentMap and the stores.
struct MapWindowState {
  ChartView View;
  bool Visible = true;
  bool ShowWaypoints = false;        // "WayPoints"
  bool ShowNames = false;            // "Names"
  bool ShowTrack = false;            // "TrackPoints"
  bool ShowGrib = false;             // "Show on map"
  bool DigitizeOrSetupPage = false;  // the tool panel shows "Digitize" or "Setup"
  uint64_t ActiveRouteId = 0;        // the active route of CurrentRoutes (0: none)
  PositionRec OwnPosition;
  bool OwnPositionKnown = false;
  std::string SelectedForecast;  // forecast text; empty = none
  bool HeadingActive = false;    // HeadingToolActive()
  PositionRec HeadingTarget;     // the heading tool's target
  bool GpsWindowExists = false;
};

// The navigation panel's texts.
struct NavPanelTexts {
  std::string TWS, TWD, TWA, BSP, SOG, HDT, Depth, DepthHint, Temp;
};

// What the own-position tick asks the window to show and do.
struct MapTickResult {
  bool Ran = false;  // anything done at all
  bool CaptionSet = false;
  std::string Caption;
  bool SetHeadingEnabled = false;
  bool HeadingEnabled = false;
  bool OwnPositionSet = false;  // OwnPosition now known
  bool OwnPositionCleared = false;  // no own position any more
  PositionRec OwnPosition;
  bool ModeMouse = false;  // mode label back to "mouse"
  bool NavPanelSet = false;
  NavPanelTexts Nav;
  bool PolarEnabled = false;
  bool FeedHeading = false;  // THeadingForm.ShowHeadingAndRange(From, To)
  PositionRec HeadingFrom;
  PositionRec HeadingTo;
  bool Repaint = false;
  bool Redraw = false;  // redrawn without dropping the selection
  bool SendOwnPositionUpdated = false;
};

// Colour of a waypoint from its comment's colour words.
int32_t WaypointColour(const std::string& comment);
// "Chart (label) : line" or "Chart : line".
std::string MapCaption(const MapRec& map);
// The navigation panel's texts for a state.
NavPanelTexts NavPanelOf(const NavStateRec& nav);
// The relative wind angle (0..180) "Add polar" stores: VWR's, or else the
// MWV relative angle folded to one side.
double PolarWindAngle(const NavStateRec& nav);

// Drops what repaints keep across views of the process (the wind arrows'
// ends); it is worked out again as it is met.
void DropKeptDrawing();

class TMapDrawing {
 public:
  TMapDrawing(ChartCanvas& canvas, MapRec& map, const MapWindowState& state);

  void ClearView();
  void DrawTextAt(int32_t colour, const std::string& text, double lon, double lat);
  void DrawMarkerAt(int32_t colour, int32_t shape, double lon, double lat);
  void DrawWaypointMarker(const TWayPointRec* node, int32_t shape, int32_t colour);
  void DrawLineBetween(int32_t colour, double lon1, double lat1, double lon2, double lat2);
  void DrawArrowBetween(int32_t colour, double headWidth, double headBase, double tipLon, double tipLat, double tailLon,
                        double tailLat);
  void DrawWaypointLine(const TWayPointRec* from, int32_t colour, const TWayPointRec* to);
  void DrawMarker(PixelPair pixel, int32_t shape, int32_t colour);
  void DrawPixelLine(PixelPair p1, int32_t colour, PixelPair p2);
  void DrawPixelArrow(PixelPair tail, double a, double b, int32_t colour, PixelPair tip);

  // The full repaint; nothing without a loaded chart.
  void PaintChart();
  // The own-position tick (every 10 s): the chart as a repaint shows it, with
  // what was drawn on it since (picked points), and the own ship of now over
  // it; the own ship of earlier ticks is gone.
  MapTickResult PositionTick();

 private:
  ScreenPoint ToScreen(PixelPair p) const;
  PixelPair ToPixel(double lat, double lon) const;
  bool InExtent(double lat, double lon) const;
  void ClippedLine(int32_t colour, double latA, double lonA, double latB, double lonB);
  void DrawWaypoints();
  void DrawActiveRoute();
  void DrawRigs();
  void DrawWindFarms();
  void DrawSubFrames();
  void DrawAisTargets();
  void DrawTrack();
  void DrawGrib();
  void DrawDigitised();
  bool AisRefresh();
  // The target lies inside the alarm range of the known own position.
  bool InAlarmRange(const AISRec& r) const;
  ChartViewKey ViewKey() const;
  LowerLayersKey LowerKey(const UpperLayersKey& upper) const;
  UpperLayersKey UpperKey() const;
  void ComputeExtent();
  // The track's fixes from first on (all fixes for nullptr).
  void DrawTrackFrom(const TTrackPointRec* first);
  // The overlay of the layers above the track drawn aside (kept by the
  // canvas); false when the canvas keeps none.
  bool PrepareUpperLayers(const UpperLayersKey& key);
  void DrawUpperLayers(const UpperLayersKey& key);
  // The layers of a repaint, the view's marks kept.
  void PaintLayers();
  // The kept view of the last repaint with the fixes added since; false
  // when the canvas keeps none for this view.
  bool ShowNewFixes();
  // The chart as a repaint draws it (from the kept view when it may), the
  // marks over it; a changed AIS store repaints (the marks go).
  void ShowChartUnderTheShip();
  // The own ship and the heading arrow: no marks, the next tick replaces them.
  void DrawOwnShip(const PositionRec& own);

  ChartCanvas* canvas_;
  MapRec& map_;
  const MapWindowState& state_;
  ChartExtent extent_;
  double w_ = 0;  // extent width and height (absolute)
  double h_ = 0;
  DrawLineFn lineFn_;
  std::vector<ScreenPoint> arrow_;  // the last arrow's points, their room reused
  mutable double originZoom_ = 0;
  mutable int32_t originX_ = 0, originY_ = 0;
};
