#include "charts/MapDraw.h"

#include <cmath>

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

}  // namespace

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
  t.TWS = num::FormatFixed(nav.WindSpeedTrue, 1);
  t.TWD = num::FormatFixed(nav.WindDirTrue, 1) + "\xB0";
  t.TWA = num::FormatFixed(nav.WindAngleTrue, 1) + "\xB0";
  t.BSP = num::FormatFixed(nav.SpeedWater, 1);
  t.SOG = num::FormatFixed(nav.BoatSpeed, 1);
  t.HDT = num::FormatFixed(nav.HeadingTrue, 1) + "\xB0";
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
  t.Temp = num::FormatFixed(nav.WaterTemp, 1) + "\xB0" + "C";
  return t;
}

TMapDrawing::TMapDrawing(ChartCanvas& canvas, MapRec& map, const MapWindowState& state)
    : canvas_(canvas), map_(map), state_(state) {
  lineFn_ = [this](int32_t colour, double lon1, double lat1, double lon2, double lat2) {
    DrawLineBetween(colour, lon1, lat1, lon2, lat2);
  };
}

ScreenPoint TMapDrawing::ToScreen(PixelPair p) const {
  return {BitmapToScreenX(map_, state_.View, p.x), BitmapToScreenY(map_, state_.View, p.y)};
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
  if (state_.Visible) canvas_.Clear();
}

void TMapDrawing::DrawTextAt(int32_t colour, const std::string& text, double lon, double lat) {
  const ScreenPoint s = ToScreen(ToPixel(lat, lon));
  canvas_.Text(s.x, s.y, text, colour);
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
  canvas_.Marker(s.x, s.y, shape, colour);
}

void TMapDrawing::DrawPixelLine(PixelPair p1, int32_t colour, PixelPair p2) {
  if (p1.x < 0 || p1.y < 0 || p2.x < 0 || p2.y < 0) return;
  const ScreenPoint a = ToScreen(p1), b = ToScreen(p2);
  canvas_.Line(a.x, a.y, b.x, b.y, colour);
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
  canvas_.Polyline({T, L, {L.x - ey, L.y + ex}, P, {L.x + ey, L.y - ex}, L}, colour);
}

// ---------------------------------------------------------------------------
// The repaint.

void TMapDrawing::PaintChart() {
  if (map_.ChartLoaded != 1) return;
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
  canvas_.StretchChart(left, top, right, bottom);

  if (map_.CalPixelUL.x != map_.CalPixelLR.x && map_.CalPixelUL.y != map_.CalPixelLR.y) {
    DrawMarker(map_.CalPixelUL, MarkerDisc, mapcolour::Red);
    DrawMarker(map_.CalPixelLR, MarkerDisc, mapcolour::Red);
  }

  extent_ = VisibleExtent(map_, state_.View);
  w_ = std::fabs(extent_.maxLon - extent_.minLon);
  h_ = std::fabs(extent_.maxLat - extent_.minLat);

  const bool calibrated = map_.Calibrated == 1;
  if (calibrated) {
    DrawWaypoints();
    DrawActiveRoute();
    DrawRigs();
    DrawWindFarms();
  }
  DrawSubFrames();
  if (calibrated) {
    DrawAisTargets();
    DrawTrack();
    DrawGrib();
    DrawDigitised();
  }
}

void TMapDrawing::DrawWaypoints() {
  if (!CurrentWaypoints || !state_.ShowWaypoints) return;
  for (const TWayPointRec* n = CurrentWaypoints->Oldest; n; n = n->Newer) {
    const double lat = LatOf(n->Data.Pos), lon = LonOf(n->Data.Pos);
    if (!InExtent(lat, lon)) continue;
    DrawMarkerAt(WaypointColour(n->Data.Comment), MarkerDisc, lon, lat);
    if (state_.ShowNames) DrawTextAt(mapcolour::Black, n->Data.Name, lon, lat + 0.05 * h_);
  }
}

void TMapDrawing::DrawActiveRoute() {
  if (!CurrentRoutes || !CurrentWaypoints || state_.ActiveRouteName.empty()) return;
  const TRouteRec* route = CurrentRoutes->FindByName(state_.ActiveRouteName);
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
  for (const TAISRec* n = AisTargets->Oldest; n; n = n->Newer) {
    const AISRec& r = n->Report;
    if (com.hide == 1 && (r.SOG == 0 || r.NavStatus == 1)) continue;
    const double lat = LatOf(r.Pos), lon = LonOf(r.Pos);
    if (!InExtent(lat, lon)) continue;
    // Without a known own position only the speed decides.
    bool close = false;
    if (state_.OwnPositionKnown) {
      double distance = 0, course = 0;
      DistanceAndCourse(state_.OwnPosition, r.Pos, distance, course);
      close = distance < com.range;
    }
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
}

void TMapDrawing::DrawTrack() {
  if (!CurrentTrack || !state_.ShowTrack) return;
  for (const TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) {
    const double lat = LatOf(p->Pos), lon = LonOf(p->Pos);
    if (!InExtent(lat, lon)) continue;
    DrawMarkerAt(mapcolour::Blue, MarkerDisc, lon, lat);
    if (p->Sog != 0)
      DrawTextAt(mapcolour::Blue, num::FormatFixed(p->Sog, 2) + " / " + num::FormatFixed(p->Cog, 0), lon + 0.02 * w_,
                 lat + 0.02 * h_);
  }
}

void TMapDrawing::DrawGrib() {
  if (!CurrentGrib || !state_.ShowGrib || state_.SelectedForecast.empty()) return;
  // Looked up by its text at every paint: the loader rebuilds the store.
  const TGRIBRec* rec = CurrentGrib->FindByForecast(state_.SelectedForecast);
  if (!rec || !rec->values) return;
  for (const GribValue& v : *rec->values) {
    double lat = 0, lon = 0;
    GribNodePosition(*rec, v.Key, lat, lon);
    if (!InExtent(lat, lon)) continue;
    DrawMarkerAt(mapcolour::Red, MarkerTarget, lon, lat);
    double speed = 0, direction = 0;
    int32_t force = 0;
    WindFromUV(&v, speed, direction, force);
    const bool missing = std::fabs(speed) > 1e10;
    const std::string directionText = missing ? "n.a.n." : num::FormatFixed(direction, 1) + " \xB0";
    const std::string forceText = missing ? "x" : num::FormatInt(force);
    DrawTextAt(mapcolour::Black, rec->forecast, lon, lat + 0.075 * h_);
    DrawTextAt(!missing && force >= 7 ? mapcolour::Red : mapcolour::Black, forceText + " Bf", lon, lat + 0.05 * h_);
    DrawTextAt(mapcolour::Black, directionText, lon, lat + 0.025 * h_);
    if (missing) continue;
    double course = direction + 180;
    if (course > 360) course -= 360;
    double length = force;
    if (map_.ZoomFactor > 4) length *= 3;
    const PositionRec end = DeadReckon(LatLonToPosition(lat, lon), length, course);
    DrawArrowBetween(force >= 7 ? mapcolour::Red : mapcolour::Black, -1, -1, LonOf(end), LatOf(end), lon, lat);
  }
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
  if (nav.PositionValid == 1) {
    if (map_.Calibrated != 1) return r;
    r.Ran = true;
    const PositionRec own = LatLonToPosition(nav.LatDeg, nav.LonDeg);
    const std::string label = map_.ChartLabel.empty() ? MapDescriptionLine(map_.Description) : map_.ChartLabel;
    r.CaptionSet = true;
    r.Caption = "Chart (" + label + "), current position : " + LatDisplayText(own.Lat) + " " + own.NS + "   " +
                LonDisplayText(own.Lon) + " " + own.EW;
    r.OwnPositionSet = true;
    r.OwnPosition = own;
    r.SetHeadingEnabled = true;
    r.HeadingEnabled = true;

    extent_ = VisibleExtent(map_, state_.View);
    w_ = std::fabs(extent_.maxLon - extent_.minLon);
    h_ = std::fabs(extent_.maxLat - extent_.minLat);
    if (InExtent(nav.LatDeg, nav.LonDeg)) {
      DrawMarkerAt(mapcolour::Blue, MarkerCross, nav.LonDeg, nav.LatDeg);
      if (nav.BoatSpeed != 0 && nav.VectorHours != 0) {
        const PositionRec end = DeadReckon(own, nav.VectorHours * nav.BoatSpeed, nav.BoatCourse);
        DrawLineBetween(mapcolour::Blue, nav.LonDeg, nav.LatDeg, LonOf(end), LatOf(end));
      }
    }
    r.NavPanelSet = true;
    r.Nav = NavPanelOf(nav);
    const double windSum =
        nav.WindDirTrue + nav.WindAngle + nav.WindAngleRel + nav.WindAngleTrue + nav.WindSpeedRel + nav.WindSpeedTrue;
    r.PolarEnabled = windSum != 0 && nav.SpeedWater != 0;
    if (state_.HeadingActive) {
      DrawArrowBetween(mapcolour::Red, -1, -1, LonOf(state_.HeadingTarget), LatOf(state_.HeadingTarget), nav.LonDeg,
                       nav.LatDeg);
      r.FeedHeading = true;
      r.HeadingFrom = own;
      r.HeadingTo = state_.HeadingTarget;
    }
    r.Repaint = AisRefresh();
    r.SendOwnPositionUpdated = TestMode != 0 && !state_.GpsWindowExists;
    return r;
  }
  r.Ran = true;
  r.SetHeadingEnabled = true;
  r.HeadingEnabled = false;
  r.ModeMouse = true;
  // The vector length is the user's menu choice: it survives the reset.
  const double hours = nav.VectorHours;
  ResetNavState(nav, true);
  nav.VectorHours = hours;
  r.CaptionSet = true;
  r.Caption = MapCaption(map_);
  if (TestMode != 0) r.Repaint = AisRefresh();
  return r;
}
