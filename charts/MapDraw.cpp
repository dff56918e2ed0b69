#include "charts/MapDraw.h"

#include <bit>
#include <cmath>
#include <unordered_map>

#include "charts/MapCatalogue.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

std::string Upper(const std::string& text) {
  std::string u = text;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

double LatOf(const PositionRec& p) { return PosTextToDegrees(p.Lat, p.NS); }
double LonOf(const PositionRec& p) { return PosTextToDegrees(p.Lon, p.EW); }

std::string ZeroPadded(int64_t value, size_t digits) {
  std::string t = num::FormatInt(value < 0 ? -value : value);
  if (t.size() < digits) t.insert(0, digits - t.size(), '0');
  return value < 0 ? "-" + t : t;
}

bool Same(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

// Marking off for a repaint's figures, back as it was afterwards.
class NoMarks {
 public:
  explicit NoMarks(ChartCanvas& canvas) : canvas_(canvas), was_(canvas.SetMarking(false)) {}
  ~NoMarks() { canvas_.SetMarking(was_); }
  NoMarks(const NoMarks&) = delete;
  NoMarks& operator=(const NoMarks&) = delete;

 private:
  ChartCanvas& canvas_;
  bool was_;
};

// Labels formatted once per paint for each pair of values they show.
struct PairKey {
  uint64_t a = 0, b = 0;
  bool operator==(const PairKey&) const = default;
};
struct PairHash {
  size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
using LabelMemo = std::unordered_map<PairKey, std::string, PairHash>;

template <typename Format>
const std::string& Memo(LabelMemo& memo, double a, double b, Format format) {
  const PairKey key{std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)};
  auto it = memo.find(key);
  if (it == memo.end()) it = memo.emplace(key, format()).first;
  return it->second;
}

// The end of a wind arrow (a dead-reckoned position, as its texts read) for
// the node and the arrow's length and course, kept across repaints. Bounded.
struct ReckonKey {
  uint64_t v[4] = {};
  bool operator==(const ReckonKey&) const = default;
};
struct ReckonHash {
  size_t operator()(const ReckonKey& k) const {
    uint64_t h = 0;
    for (uint64_t x : k.v) h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

std::unordered_map<ReckonKey, std::pair<double, double>, ReckonHash>& WindArrowEnds() {
  static std::unordered_map<ReckonKey, std::pair<double, double>, ReckonHash> ends;
  return ends;
}

// fromLat, fromLon: the node's position as its texts read
// (LatLonToPosition(lat, lon), then PosTextToDegrees).
void WindArrowEnd(double fromLat, double fromLon, double lat, double lon, double length, double course,
                  double& endLat, double& endLon) {
  auto& ends = WindArrowEnds();
  const ReckonKey key{{std::bit_cast<uint64_t>(lat), std::bit_cast<uint64_t>(lon), std::bit_cast<uint64_t>(length),
                       std::bit_cast<uint64_t>(course)}};
  auto it = ends.find(key);
  if (it == ends.end()) {
    if (ends.size() >= 200000) ends.clear();
    double toLat = 0, toLon = 0;
    DeadReckonDegrees(fromLat, fromLon, length, course, toLat, toLon);
    it = ends.emplace(key, std::make_pair(toLat, toLon)).first;
  }
  endLat = it->second.first;
  endLon = it->second.second;
}

// A wind grid node as the repaint draws it, kept with the value it was
// worked out from: its position, texts and arrow end (the arrow three times
// longer beyond zoom factor 4).
struct WindNode {
  GribValue Value;
  bool LongArrow = false;
  double Lat = 0, Lon = 0, EndLat = 0, EndLon = 0;
  // The position as its texts read, the arrow's start (made when first
  // needed).
  double FromLat = 0, FromLon = 0;
  bool HasFrom = false;
  int32_t Force = 0;
  double Direction = 0;
  bool Missing = false;
  const std::string* ForceText = nullptr;
  const std::string* DirectionText = nullptr;
};

// The nodes of the last forecast drawn, for its grid; the texts kept with them.
struct WindNodes {
  int32_t nx = 0, ny = 0;
  double lat1 = 0, lat2 = 0, lon1 = 0, lon2 = 0;
  std::vector<WindNode> Nodes;
  LabelMemo Directions, Forces;
};

WindNodes& KeptWindNodes(const TGRIBRec& rec) {
  static WindNodes kept;
  if (kept.nx != rec.nx || kept.ny != rec.ny || kept.lat1 != rec.lat1 || kept.lat2 != rec.lat2 ||
      kept.lon1 != rec.lon1 || kept.lon2 != rec.lon2 || kept.Directions.size() + kept.Forces.size() > 100000) {
    kept = WindNodes();
    kept.nx = rec.nx;
    kept.ny = rec.ny;
    kept.lat1 = rec.lat1;
    kept.lat2 = rec.lat2;
    kept.lon1 = rec.lon1;
    kept.lon2 = rec.lon2;
  }
  if (rec.values && kept.Nodes.size() != rec.values->size()) kept.Nodes.assign(rec.values->size(), WindNode{});
  return kept;
}

}  // namespace

void DropKeptDrawing() { WindArrowEnds().clear(); }

int32_t WaypointColour(const std::string& comment) {
  const std::string c = Upper(comment);
  if (ContainsAny(c, {"GROEN", "GREEN", "GRUEN", "GRUN", "GR0EN"})) return mapcolour::Green;
  if (ContainsAny(c, {"ROOD", "R00D", "R0OD", "RO0D", "RED", "ROT", "R0T", "RODE"})) return mapcolour::Red;
  if (ContainsAny(c, {"GEEL", "YELLOW", "GELB", "GELE"})) return mapcolour::Yellow;
  return mapcolour::Black;
}

std::string MapCaption(const MapRec& map) {
  const std::string line = MapDescriptionLine(map.Description);
  if (map.ChartLabel.empty()) return "Chart : " + line;
  return "Chart (" + map.ChartLabel + ") : " + line;
}

NavPanelTexts NavPanelOf(const NavStateRec& nav) {
  NavPanelTexts t;
  // A value never given, or no longer current, is shown empty.
  auto text = [&nav](NavValue v, double value, const std::string& unit) {
    return NavIsCurrent(nav, v) ? num::FormatFixed(value, 1) + unit : std::string();
  };
  t.TWS = text(nvWindSpeedTrue, nav.WindSpeedTrue, "");
  t.TWD = text(nvWindDirTrue, nav.WindDirTrue, "\xB0");
  t.TWA = text(nvWindAngleTrue, nav.WindAngleTrue, "\xB0");
  t.BSP = text(nvSpeedWater, nav.SpeedWater, "");
  t.SOG = text(nvBoatSpeed, nav.BoatSpeed, "");
  t.HDT = text(nvHeadingTrue, nav.HeadingTrue, "\xB0");
  t.Temp = text(nvWaterTemp, nav.WaterTemp, std::string("\xB0") + "C");
  if (!NavIsCurrent(nav, nvDepth)) return t;
  t.Depth = num::FormatFixed(nav.Depth, 1);
  switch (nav.DepthRef) {
    case -1:
      t.Depth += " m BK";
      t.DepthHint = "depth below keel";
      break;
    case 0:
      t.Depth += " m BT";
      t.DepthHint = "depth below transducer";
      break;
    case 1:
      t.Depth += " m BW";
      t.DepthHint = "depth below waterline";
      break;
    default: break;
  }
  return t;
}

double PolarWindAngle(const NavStateRec& nav) {
  if (NavIsCurrent(nav, nvWindAngle)) return nav.WindAngle;
  // An instrument with MWV only gives the relative angle all round.
  return nav.WindAngleRel <= 180 ? nav.WindAngleRel : 360 - nav.WindAngleRel;
}

namespace {
// "Add polar" takes the relative wind and the speed through water: all of
// them current, none a 0 never received.
bool PolarValuesCurrent(const NavStateRec& nav) {
  const double windSum =
      nav.WindDirTrue + nav.WindAngle + nav.WindAngleRel + nav.WindAngleTrue + nav.WindSpeedRel + nav.WindSpeedTrue;
  return windSum != 0 && nav.SpeedWater != 0 && NavIsCurrent(nav, nvSpeedWater) && NavIsCurrent(nav, nvWindSpeedRel) &&
         (NavIsCurrent(nav, nvWindAngle) || NavIsCurrent(nav, nvWindAngleRel));
}
}  // namespace

TMapDrawing::TMapDrawing(ChartCanvas& canvas, MapRec& map, const MapWindowState& state)
    : canvas_(&canvas), map_(map), state_(state) {
  lineFn_ = [this](int32_t colour, double lon1, double lat1, double lon2, double lat2) {
    DrawLineBetween(colour, lon1, lat1, lon2, lat2);
  };
}

ScreenPoint TMapDrawing::ToScreen(PixelPair p) const {
  // BitmapToScreenX and BitmapToScreenY with the view's origin worked out once.
  const double z = map_.ZoomFactor;
  if (z == 0) return {p.x, p.y};
  if (originZoom_ != z) {
    originX_ = std::max(0, RoundChart(state_.View.hs - state_.View.Width * z));
    originY_ = std::max(0, RoundChart(state_.View.vs - state_.View.Height * z));
    originZoom_ = z;
  }
  return {RoundChart((static_cast<double>(p.x) - originX_) / z), RoundChart((static_cast<double>(p.y) - originY_) / z)};
}

PixelPair TMapDrawing::ToPixel(double lat, double lon) const {
  PixelPair p;
  PositionToPixel(map_, lat, lon, p.x, p.y);
  return p;
}

bool TMapDrawing::InExtent(double lat, double lon) const {
  return lat >= extent_.minLat && lat <= extent_.maxLat && lon >= extent_.minLon && lon <= extent_.maxLon;
}

void TMapDrawing::ClippedLine(int32_t colour, double latA, double lonA, double latB, double lonB) {
  DrawClippedLine(map_, colour, extent_, latA, lonA, latB, lonB, lineFn_);
}

// ---------------------------------------------------------------------------
// Primitives.

void TMapDrawing::ClearView() {
  if (state_.Visible) canvas_->Clear();
}

void TMapDrawing::DrawTextAt(int32_t colour, const std::string& text, double lon, double lat) {
  const ScreenPoint s = ToScreen(ToPixel(lat, lon));
  canvas_->Text(s.x, s.y, text, colour);
}

void TMapDrawing::DrawMarkerAt(int32_t colour, int32_t shape, double lon, double lat) {
  DrawMarker(ToPixel(lat, lon), shape, colour);
}

void TMapDrawing::DrawWaypointMarker(const TWayPointRec* node, int32_t shape, int32_t colour) {
  if (!node) return;
  DrawMarkerAt(colour, shape, LonOf(node->Data.Pos), LatOf(node->Data.Pos));
}

void TMapDrawing::DrawLineBetween(int32_t colour, double lon1, double lat1, double lon2, double lat2) {
  DrawPixelLine(ToPixel(lat1, lon1), colour, ToPixel(lat2, lon2));
}

void TMapDrawing::DrawArrowBetween(int32_t colour, double headWidth, double headBase, double tipLon, double tipLat,
                                   double tailLon, double tailLat) {
  DrawPixelArrow(ToPixel(tailLat, tailLon), headWidth, headBase, colour, ToPixel(tipLat, tipLon));
}

void TMapDrawing::DrawWaypointLine(const TWayPointRec* from, int32_t colour, const TWayPointRec* to) {
  if (!from || !to) return;
  DrawLineBetween(colour, LonOf(from->Data.Pos), LatOf(from->Data.Pos), LonOf(to->Data.Pos), LatOf(to->Data.Pos));
}

void TMapDrawing::DrawMarker(PixelPair pixel, int32_t shape, int32_t colour) {
  const ScreenPoint s = ToScreen(pixel);
  canvas_->Marker(s.x, s.y, shape, colour);
}

void TMapDrawing::DrawPixelLine(PixelPair p1, int32_t colour, PixelPair p2) {
  if (p1.x < 0 || p1.y < 0 || p2.x < 0 || p2.y < 0) return;
  const ScreenPoint a = ToScreen(p1), b = ToScreen(p2);
  canvas_->Line(a.x, a.y, b.x, b.y, colour);
}

void TMapDrawing::DrawPixelArrow(PixelPair tail, double a, double b, int32_t colour, PixelPair tip) {
  if (tail.x < 0 || tail.y < 0 || tip.x < 0 || tip.y < 0) return;
  const ScreenPoint T = ToScreen(tail), P = ToScreen(tip);
  if (a < 0) a = 0.1;
  if (b < 0) b = 0.9;
  const double dx = P.x - T.x, dy = P.y - T.y;
  const ScreenPoint L{RoundChart(dx * b) + T.x, RoundChart(dy * b) + T.y};
  const int32_t ex = RoundChart(a * (P.x - L.x));
  const int32_t ey = RoundChart(a * (P.y - L.y));
  arrow_ = {T, L, {L.x - ey, L.y + ex}, P, {L.x + ey, L.y - ex}, L};
  canvas_->Polyline(arrow_, colour);
}

// ---------------------------------------------------------------------------
// The repaint.

void TMapDrawing::PaintChart() {
  if (map_.ChartLoaded != 1) return;
  // No drawing survives a repaint.
  canvas_->ClearMarks();
  PaintLayers();
}

void TMapDrawing::PaintLayers() {
  if (map_.ChartLoaded != 1) return;
  const NoMarks noMarks(*canvas_);
  const double z = map_.ZoomFactor;
  const int32_t W = state_.View.Width, H = state_.View.Height;
  int32_t left = RoundChart(state_.View.hs - W * z), right = state_.View.hs;
  if (left < 0) {
    left = 0;
    right = RoundChart(W * z);
  }
  int32_t top = RoundChart(state_.View.vs - H * z), bottom = state_.View.vs;
  if (top < 0) {
    top = 0;
    bottom = RoundChart(H * z);
  }
  ClearView();
  canvas_->StretchChart(left, top, right, bottom);

  if (map_.CalPixelUL.x != map_.CalPixelLR.x && map_.CalPixelUL.y != map_.CalPixelLR.y) {
    DrawMarker(map_.CalPixelUL, MarkerDisc, mapcolour::Red);
    DrawMarker(map_.CalPixelLR, MarkerDisc, mapcolour::Red);
  }

  ComputeExtent();

  const bool calibrated = map_.Calibrated == 1;
  UpperLayersKey upper;
  if (calibrated) {
    // A fast canvas draws the overlay aside first, then leaves out what it
    // will cover.
    upper = UpperKey();
    PrepareUpperLayers(upper);
    DrawWaypoints();
    DrawActiveRoute();
    DrawRigs();
    DrawWindFarms();
  }
  DrawSubFrames();
  if (calibrated) {
    DrawAisTargets();
    DrawTrack();
    canvas_->KeepLowerLayers(LowerKey(upper), {GenerationOf(CurrentTrack.get())});
    DrawUpperLayers(upper);
  }
}

bool TMapDrawing::PrepareUpperLayers(const UpperLayersKey& key) {
  if (canvas_->UpperLayersKept(key)) return true;
  ChartCanvas* view = canvas_;
  ChartCanvas* layer = view->BeginUpperLayers();
  if (!layer) return false;
  canvas_ = layer;
  DrawGrib();
  DrawDigitised();
  canvas_ = view;
  view->EndUpperLayers(key);
  return view->UpperLayersKept(key);
}

void TMapDrawing::DrawUpperLayers(const UpperLayersKey& key) {
  if (canvas_->PutUpperLayers(key)) return;
  if (PrepareUpperLayers(key) && canvas_->PutUpperLayers(key)) return;
  DrawGrib();
  DrawDigitised();
}

void TMapDrawing::ComputeExtent() {
  extent_ = VisibleExtent(map_, state_.View);
  w_ = std::fabs(extent_.maxLon - extent_.minLon);
  h_ = std::fabs(extent_.maxLat - extent_.minLat);
}

ChartViewKey TMapDrawing::ViewKey() const {
  ChartViewKey v;
  v.Width = state_.View.Width;
  v.Height = state_.View.Height;
  v.hs = state_.View.hs;
  v.vs = state_.View.vs;
  v.ZoomIndex = map_.zoomindex;
  v.ScaleType = map_.scaletype;
  v.ReferenceRow = map_.ReferenceRow;
  v.ZoomFactor = map_.ZoomFactor;
  v.x0 = map_.x0;
  v.y0 = map_.y0;
  v.xscale = map_.xscale;
  v.yscale = map_.yscale;
  v.MercatorScale = map_.MercatorScale;
  v.Lat0 = map_.LAT0;
  return v;
}

UpperLayersKey TMapDrawing::UpperKey() const {
  UpperLayersKey k;
  k.View = ViewKey();
  k.ShowGrib = state_.ShowGrib;
  k.Forecast = state_.SelectedForecast;
  if (state_.ShowGrib && !state_.SelectedForecast.empty()) k.Grib = GenerationOf(CurrentGrib.get());
  k.Stores[0] = GenerationOf(DigitizedPoints.get());
  k.Stores[1] = GenerationOf(DigitizedLines.get());
  return k;
}

LowerLayersKey TMapDrawing::LowerKey(const UpperLayersKey& upper) const {
  LowerLayersKey k;
  k.Upper = upper;
  k.View = ViewKey();
  k.ShowWaypoints = state_.ShowWaypoints;
  k.ShowNames = state_.ShowNames;
  k.ShowTrack = state_.ShowTrack;
  k.SubFrames = !state_.DigitizeOrSetupPage;
  k.ActiveRouteId = state_.ActiveRouteId;
  k.Stores[0] = GenerationOf(CurrentWaypoints.get());
  k.Stores[1] = GenerationOf(CurrentRoutes.get());
  k.Stores[2] = GenerationOf(RigPoints.get());
  k.Stores[3] = GenerationOf(WindFarmLines.get());
  k.Stores[4] = GenerationOf(WindFarmPoints.get());
  k.Stores[5] = GenerationOf(AisTargets.get());
  k.Track = CurrentTrack ? CurrentTrack->EditGeneration() : 0;
  k.Chart = map_.Generation;
  k.VectorHours = map_.NavState.VectorHours;
  k.AisHide = AisConnection.Com.hide;
  // Which targets are red by their range: it follows the own position.
  if (AisTargets && state_.OwnPositionKnown) {
    uint64_t close = 0x9E3779B97F4A7C15ull;
    for (const TAISRec* n = AisTargets->Oldest; n; n = n->Newer)
      close = (close ^ (static_cast<uint64_t>(InAlarmRange(n->Report)) + 2)) * 0x100000001B3ull;
    k.AisClose = close;
  }
  return k;
}

bool TMapDrawing::InAlarmRange(const AISRec& r) const {
  // Without a known own position only the speed decides.
  if (!state_.OwnPositionKnown) return false;
  double distance = 0, course = 0;
  DistanceAndCourse(state_.OwnPosition, r.Pos, distance, course);
  return distance < AisConnection.Com.range;
}

void TMapDrawing::DrawWaypoints() {
  if (!CurrentWaypoints || !state_.ShowWaypoints) return;
  canvas_->BeginGathering();
  for (const TWayPointRec* n = CurrentWaypoints->Oldest; n; n = n->Newer) {
    const double lat = LatOf(n->Data.Pos), lon = LonOf(n->Data.Pos);
    if (!InExtent(lat, lon)) continue;
    DrawMarkerAt(WaypointColour(n->Data.Comment), MarkerDisc, lon, lat);
    if (state_.ShowNames) DrawTextAt(mapcolour::Black, n->Data.Name, lon, lat + 0.05 * h_);
  }
  canvas_->EndGathering();
}

void TMapDrawing::DrawActiveRoute() {
  if (!CurrentRoutes || !CurrentWaypoints || state_.ActiveRouteId == 0) return;
  // By identity: another route may bear the same name.
  const TRouteRec* route = CurrentRoutes->FindById(state_.ActiveRouteId);
  if (!route || !route->Points) return;
  // From the last point to the first; a point without its waypoint is skipped
  // and the line joins its neighbours.
  const TWayPointRec* previous = nullptr;
  for (const IntListNode* p = route->Points->Newest; p; p = p->Older) {
    const TWayPointRec* wp = CurrentWaypoints->FindByNumber(p->Value);
    if (!wp) continue;
    if (previous)
      ClippedLine(mapcolour::Red, LatOf(previous->Data.Pos), LonOf(previous->Data.Pos), LatOf(wp->Data.Pos),
                  LonOf(wp->Data.Pos));
    previous = wp;
  }
}

void TMapDrawing::DrawRigs() {
  if (!RigPoints) return;
  for (const TWayPointRec* n = RigPoints->Oldest; n; n = n->Newer) {
    const double lat = LatOf(n->Data.Pos), lon = LonOf(n->Data.Pos);
    if (!InExtent(lat, lon)) continue;
    DrawMarkerAt(mapcolour::Red, MarkerDisc, lon, lat);
    DrawMarkerAt(mapcolour::Black, MarkerSquare, lon, lat);
    DrawTextAt(mapcolour::Black, n->Data.Name, lon, lat + 0.05 * h_);
  }
}

void TMapDrawing::DrawWindFarms() {
  if (!WindFarmLines || !WindFarmPoints) return;
  for (const TRouteRec* line = WindFarmLines->Oldest; line; line = line->Newer) {
    if (!line->Points) continue;
    const TWayPointRec* first = nullptr;
    const TWayPointRec* previous = nullptr;
    double sumLat = 0, sumLon = 0;
    int32_t found = 0;
    for (const IntListNode* p = line->Points->Newest; p; p = p->Older) {
      const TWayPointRec* wp = WindFarmPoints->FindByNumber(p->Value);
      if (!wp) continue;
      const double lat = LatOf(wp->Data.Pos), lon = LonOf(wp->Data.Pos);
      sumLat += lat;
      sumLon += lon;
      ++found;
      if (previous) ClippedLine(mapcolour::Blue, LatOf(previous->Data.Pos), LonOf(previous->Data.Pos), lat, lon);
      if (!first) first = wp;
      previous = wp;
    }
    if (!WindFarmLines->ClosedOutline) continue;
    // The walk runs from the last point: previous is the line's first point.
    if (first && previous && first != previous)
      ClippedLine(mapcolour::Blue, LatOf(previous->Data.Pos), LonOf(previous->Data.Pos), LatOf(first->Data.Pos),
                  LonOf(first->Data.Pos));
    // The label at the mean of the points found; none without any.
    if (found > 0) {
      const double lat = sumLat / found, lon = sumLon / found;
      if (InExtent(lat, lon)) DrawTextAt(mapcolour::Black, "windfarm " + line->Name, lon, lat);
    }
  }
}

void TMapDrawing::DrawSubFrames() {
  if (state_.DigitizeOrSetupPage) return;
  for (const SubFrameRec& f : map_.SubFrames) {
    if (f.ChartFile.empty()) continue;
    const double lat1 = LatOf(f.UpperLeft.Data.Pos), lon1 = LonOf(f.UpperLeft.Data.Pos);
    const double lat2 = LatOf(f.LowerRight.Data.Pos), lon2 = LonOf(f.LowerRight.Data.Pos);
    ClippedLine(f.BorderColour, lat1, lon1, lat1, lon2);
    ClippedLine(f.BorderColour, lat1, lon2, lat2, lon2);
    ClippedLine(f.BorderColour, lat2, lon2, lat2, lon1);
    ClippedLine(f.BorderColour, lat2, lon1, lat1, lon1);
  }
}

void TMapDrawing::DrawAisTargets() {
  if (!AisTargets) return;
  const ComRec& com = AisConnection.Com;
  const double hours = map_.NavState.VectorHours;
  canvas_->BeginGathering();
  for (const TAISRec* n = AisTargets->Oldest; n; n = n->Newer) {
    const AISRec& r = n->Report;
    if (com.hide == 1 && (r.SOG == 0 || r.NavStatus == 1)) continue;
    const double lat = LatOf(r.Pos), lon = LonOf(r.Pos);
    if (!InExtent(lat, lon)) continue;
    const bool close = InAlarmRange(r);
    const int32_t colour = (r.SOG >= 10 || close) ? mapcolour::Red : mapcolour::Green;
    const double x = lon + 0.02 * w_;
    DrawMarkerAt(colour, MarkerSquare, lon, lat);
    DrawTextAt(colour, "mmsi=" + ZeroPadded(r.MMSI, 9), x, lat + 0.02 * h_);
    if (!r.ShipName.empty() || !r.CallSign.empty()) {
      std::string name = r.ShipName;
      if (!r.CallSign.empty()) name += " (" + r.CallSign + ")";
      DrawTextAt(mapcolour::Green, name, x, lat);
    }
    const int64_t mmsi = r.MMSI < 0 ? -int64_t(r.MMSI) : r.MMSI;
    const std::string motion = (mmsi >= 1000000 && mmsi <= 9999999)
                                   ? std::string("shore station")
                                   : num::FormatFixed(r.SOG, 1) + " knots, " + num::FormatFixed(r.COG, 0) + " \xB0";
    DrawTextAt(mapcolour::Green, motion, x, lat - 0.02 * h_);
    if (r.SOG != 0 && hours != 0) {
      const PositionRec end = DeadReckon(r.Pos, r.SOG * hours, r.COG);
      DrawArrowBetween(r.SOG >= 10 ? mapcolour::Red : mapcolour::Green, -1, -1, LonOf(end), LatOf(end), lon, lat);
    }
  }
  canvas_->EndGathering();
}

void TMapDrawing::DrawTrack() {
  if (CurrentTrack) DrawTrackFrom(CurrentTrack->First);
}

void TMapDrawing::DrawTrackFrom(const TTrackPointRec* first) {
  if (!CurrentTrack || !state_.ShowTrack) return;
  // On a canvas whose figures overwrite their pixels, a fix is left out when
  // the next fix drawn repeats it (same place and label), and its marker
  // when the next one lies on the same place: the next marker sets all its
  // pixels again, and only the fix's own label lies between the two.
  const bool fold = canvas_->Overwrites();
  // Formatted once for each speed and course, kept across repaints. Bounded.
  static LabelMemo labels;
  if (labels.size() > 100000) labels.clear();
  struct Fix {
    ScreenPoint At, LabelAt;
    const std::string* Label = nullptr;
  };
  Fix pending;
  bool havePending = false;
  auto draw = [&](const Fix& f, bool marker) {
    if (marker) canvas_->Marker(f.At.x, f.At.y, MarkerDisc, mapcolour::Blue);
    if (f.Label) canvas_->Text(f.LabelAt.x, f.LabelAt.y, *f.Label, mapcolour::Blue);
  };
  canvas_->BeginGathering();
  for (const TTrackPointRec* p = first; p; p = p->Later) {
    const double lat = LatOf(p->Pos), lon = LonOf(p->Pos);
    if (!InExtent(lat, lon)) continue;
    Fix f;
    f.At = ToScreen(ToPixel(lat, lon));
    if (p->Sog != 0) {
      f.LabelAt = ToScreen(ToPixel(lat + 0.02 * h_, lon + 0.02 * w_));
      f.Label = &Memo(labels, p->Sog, p->Cog,
                      [&] { return num::FormatFixed(p->Sog, 2) + " / " + num::FormatFixed(p->Cog, 0); });
    }
    if (!fold) {
      draw(f, true);
      continue;
    }
    if (havePending) {
      const bool samePlace = Same(pending.At, f.At);
      const bool sameLabel = pending.Label == f.Label && (!f.Label || Same(pending.LabelAt, f.LabelAt));
      if (!(samePlace && sameLabel)) draw(pending, !samePlace);
    }
    pending = f;
    havePending = true;
  }
  if (havePending) draw(pending, true);
  canvas_->EndGathering();
}

void TMapDrawing::DrawGrib() {
  if (!CurrentGrib || !state_.ShowGrib || state_.SelectedForecast.empty()) return;
  // Looked up by its text at every paint: the loader rebuilds the store.
  const TGRIBRec* rec = CurrentGrib->FindByForecast(state_.SelectedForecast);
  if (!rec || !rec->values) return;
  WindNodes& kept = KeptWindNodes(*rec);
  const bool longArrow = map_.ZoomFactor > 4;
  canvas_->BeginGathering();
  for (size_t k = 0; k < rec->values->size(); ++k) {
    const GribValue& v = (*rec->values)[k];
    WindNode& n = kept.Nodes[k];
    if (n.Value.Key != v.Key || n.Value.X != v.X || n.Value.Y != v.Y || !n.ForceText) {
      n.Value = v;
      n.LongArrow = !longArrow;
      n.HasFrom = false;
      GribNodePosition(*rec, v.Key, n.Lat, n.Lon);
      double speed = 0, direction = 0;
      WindFromUV(&v, speed, direction, n.Force);
      n.Missing = std::fabs(speed) > 1e10;
      const bool missing = n.Missing;
      const int32_t force = n.Force;
      n.DirectionText = &Memo(kept.Directions, missing ? 1.0 : 0.0, missing ? 0.0 : direction, [&] {
        return missing ? std::string("n.a.n.") : num::FormatFixed(direction, 1) + " \xB0";
      });
      n.ForceText = &Memo(kept.Forces, missing ? 1.0 : 0.0, missing ? 0.0 : double(force),
                          [&] { return (missing ? std::string("x") : num::FormatInt(force)) + " Bf"; });
      n.Direction = direction;
    }
    // The arrow's end again when only its length changed (zoom factor 4).
    if (n.LongArrow != longArrow) {
      n.LongArrow = longArrow;
      if (!n.Missing) {
        double course = n.Direction + 180;
        if (course > 360) course -= 360;
        double length = n.Force;
        if (longArrow) length *= 3;
        if (!n.HasFrom) {
          LatLonRoundTrip(n.Lat, n.Lon, n.FromLat, n.FromLon);
          n.HasFrom = true;
        }
        WindArrowEnd(n.FromLat, n.FromLon, n.Lat, n.Lon, length, course, n.EndLat, n.EndLon);
      }
    }
    // Drawn at its longitude in the chart's frame: a chart may cross 180.
    const double lat = n.Lat, x = GribLonInFrame(n.Lon, extent_.minLon);
    if (!InExtent(lat, x)) continue;
    DrawMarkerAt(mapcolour::Red, MarkerTarget, x, lat);
    DrawTextAt(mapcolour::Black, rec->forecast, x, lat + 0.075 * h_);
    DrawTextAt(!n.Missing && n.Force >= 7 ? mapcolour::Red : mapcolour::Black, *n.ForceText, x, lat + 0.05 * h_);
    DrawTextAt(mapcolour::Black, *n.DirectionText, x, lat + 0.025 * h_);
    if (n.Missing) continue;
    const double endX = x + std::remainder(n.EndLon - n.Lon, 360.0);
    DrawArrowBetween(n.Force >= 7 ? mapcolour::Red : mapcolour::Black, -1, -1, endX, n.EndLat, x, lat);
  }
  canvas_->EndGathering();
}

void TMapDrawing::DrawDigitised() {
  if (!DigitizedLines || !DigitizedPoints) return;
  for (const TRouteRec* line = DigitizedLines->Oldest; line; line = line->Newer) {
    if (!line->Points) continue;
    const TWayPointRec* previous = nullptr;
    for (const IntListNode* p = line->Points->Oldest; p; p = p->Newer) {
      const TWayPointRec* wp = DigitizedPoints->FindByNumber(p->Value);
      if (!wp) continue;
      DrawWaypointMarker(wp, MarkerCross, mapcolour::Red);
      DrawWaypointLine(previous, mapcolour::Red, wp);
      previous = wp;
    }
  }
}

// ---------------------------------------------------------------------------
// The own-position tick.

bool TMapDrawing::ShowNewFixes() {
  // The kept view of the last repaint, with the fixes added since; the
  // track only grows at its end, later fixes drawn over earlier ones.
  const UpperLayersKey upper = UpperKey();
  const LowerLayersKey key = LowerKey(upper);
  LowerLayersTrack kept;
  const NoMarks noMarks(*canvas_);
  if (!canvas_->RestoreLowerLayers(key, kept)) return false;
  const int32_t added = CurrentTrack ? CurrentTrack->FixesAppendedSince(kept.Generation) : 0;
  if (added < 0) return false;
  if (added > 0) {
    const TTrackPointRec* from = CurrentTrack->Last;
    for (int32_t k = 1; k < added && from; ++k) from = from->Earlier;
    canvas_->UpperLayersKept(upper);
    DrawTrackFrom(from);
    canvas_->KeepLowerLayers(key, {CurrentTrack->Generation()});
  }
  DrawUpperLayers(upper);
  return true;
}

void TMapDrawing::ShowChartUnderTheShip() {
  // The AIS receiver is a device of its own: its targets move and expire by
  // their reports whatever the own fix. A changed store is a repaint.
  if (AisRefresh()) {
    PaintChart();
    return;
  }
  if (!ShowNewFixes()) PaintLayers();
  // What was drawn on the view since the repaint lies over the layers.
  canvas_->PutMarks();
}

void TMapDrawing::DrawOwnShip(const PositionRec& own) {
  const NoMarks noMarks(*canvas_);
  const NavStateRec& nav = map_.NavState;
  if (InExtent(nav.LatDeg, nav.LonDeg)) {
    DrawMarkerAt(mapcolour::Blue, MarkerCross, nav.LonDeg, nav.LatDeg);
    // The vector over the ground, from a speed and course over ground still
    // current (the speed through water is no speed over ground).
    if (nav.BoatSpeed != 0 && nav.VectorHours != 0 && NavIsCurrent(nav, nvBoatSpeed) &&
        NavIsCurrent(nav, nvCourseGround)) {
      const PositionRec end = DeadReckon(own, nav.VectorHours * nav.BoatSpeed, nav.CourseGround);
      DrawLineBetween(mapcolour::Blue, nav.LonDeg, nav.LatDeg, LonOf(end), LatOf(end));
    }
  }
  if (state_.HeadingActive)
    DrawArrowBetween(mapcolour::Red, -1, -1, LonOf(state_.HeadingTarget), LatOf(state_.HeadingTarget), nav.LonDeg,
                     nav.LatDeg);
}

bool TMapDrawing::AisRefresh() {
  if (!AisTargets) return false;
  const bool expired = AisTargets->ExpireOld();
  if (!expired && !AisTargets->Modified) return false;
  AisTargets->Modified = false;
  return true;
}

MapTickResult TMapDrawing::PositionTick() {
  MapTickResult r;
  NavStateRec& nav = map_.NavState;
  const bool current = NavPositionCurrent(nav);
  const bool calibrated = map_.Calibrated == 1;
  if (current && !calibrated) return r;
  r.Ran = true;
  // The window as it is after this tick: the chart under the ship is drawn
  // with its own position (the targets' colours follow it).
  MapWindowState after = state_;
  PositionRec own;
  if (current) {
    own = LatLonToPosition(nav.LatDeg, nav.LonDeg);
    const std::string label = map_.ChartLabel.empty() ? MapDescriptionLine(map_.Description) : map_.ChartLabel;
    r.CaptionSet = true;
    r.Caption = "Chart (" + label + "), current position : " + LatDisplayText(own.Lat) + " " + own.NS + "   " +
                LonDisplayText(own.Lon) + " " + own.EW;
    r.OwnPositionSet = true;
    r.OwnPosition = own;
    r.SetHeadingEnabled = true;
    r.HeadingEnabled = true;
    after.OwnPosition = own;
    after.OwnPositionKnown = true;
  } else {
    r.SetHeadingEnabled = true;
    r.HeadingEnabled = false;
    r.ModeMouse = true;
    if (nav.PositionValid != 1) {
      // The vector length is the user's menu choice: it survives the reset.
      const double hours = nav.VectorHours;
      ResetNavState(nav, true);
      nav.VectorHours = hours;
    }
    // A fix that is no longer current (device lost, no data, no valid
    // position for a while) is shown as none; the values still current stay
    // in the panel.
    r.CaptionSet = true;
    r.Caption = MapCaption(map_);
    r.OwnPositionCleared = state_.OwnPositionKnown;
    after.OwnPositionKnown = false;
    after.HeadingActive = false;
  }
  if (calibrated) {
    TMapDrawing under(*canvas_, map_, after);
    under.ComputeExtent();
    under.ShowChartUnderTheShip();
    if (current) {
      under.DrawOwnShip(own);
      if (after.HeadingActive) {
        r.FeedHeading = true;
        r.HeadingFrom = own;
        r.HeadingTo = after.HeadingTarget;
      }
    }
  } else if (!current) {
    // Nothing of the fix is drawn on a chart without calibration; an own
    // ship drawn before its calibration was dropped goes with a redraw.
    r.Redraw = state_.OwnPositionKnown;
    if (TestMode != 0) r.Repaint = AisRefresh();
  }
  r.NavPanelSet = true;
  r.Nav = NavPanelOf(nav);
  r.PolarEnabled = PolarValuesCurrent(nav);
  r.SendOwnPositionUpdated = current && TestMode != 0 && !state_.GpsWindowExists;
  return r;
}
