/*
 * Works out what a click or drag on a raster chart means and leaves the window's part to an
 * interface. The helpers turn pixels or degrees into an edge band, a scroll position, a slot or a
 * text and keep no state. RunLeftClick reads and clears the pick flags in MapRec, acts through
 * LeftClickTools and gathers the steps taken as bits. Sub-frame slots count from 1, so 0 can mean
 * none.
 */
#include "charts/MapTools.h"

#include "charts/MapCalc.h"
#include "charts/MapCatalogue.h"
#include "core/NumText.h"
#include "core/UserPrompt.h"

// In a view of 1000 x 800, West needs x < 100 and 200 < y < 600. A click at (50, 100) is in a
// corner and gives None, so no click fits two bands.
EdgeBand ClickEdgeBand(int32_t width, int32_t height, int32_t x, int32_t y) {
  const bool midRow = RoundChart(0.25 * height) < y && y < RoundChart(0.75 * height);
  const bool midColumn = RoundChart(0.25 * width) < x && x < RoundChart(0.75 * width);
  if (x < RoundChart(0.1 * width) && midRow) return EdgeBand::West;
  if (x > RoundChart(0.9 * width) && midRow) return EdgeBand::East;
  if (y < RoundChart(0.1 * height) && midColumn) return EdgeBand::North;
  if (y > RoundChart(0.9 * height) && midColumn) return EdgeBand::South;
  return EdgeBand::None;
}

// Dragging right or down lowers the position: with maximum 2000 and a view of 500, a move from 100
// to 150 takes 700 to 500. The product is formed in double, so it cannot overflow int32_t. The
// result is not limited to 0..maximum.
int32_t DragScrollPosition(int32_t position, int32_t maximum, int32_t down, int32_t move, int32_t viewSize) {
  if (viewSize <= 0) return position;
  return position - RoundChart(static_cast<double>(maximum) * (move - down) / viewSize);
}

PositionRec ClickPosition(double lat, double lon) { return LatLonToPosition(lat, lon); }

PositionRec CornerPosition(double lat, double lon) {
  PositionRec p;
  p.NS = lat < 0 ? 'S' : 'N';
  p.EW = lon < 0 ? 'W' : 'E';
  // The letters in the result come from the sign tests above; ns and ew only serve the calls and
  // are not read back.
  char ns = 'N', ew = 'E';
  p.Lat = DegreesToPosText(ns, lat);
  p.Lon = DegreesToPosText(ew, lon);
  return p;
}

std::string LatitudeLabel(double lat) {
  const PositionRec p = ClickPosition(lat, 0);
  return LatDisplayText(p.Lat) + " " + (lat > 0 ? "N" : "S");
}

std::string LongitudeLabel(double lon) {
  const PositionRec p = ClickPosition(0, lon);
  return LonDisplayText(p.Lon) + " " + (lon > 0 ? "E" : "W");
}

// Edges count as inside, so on an edge shared by two frames the lower slot wins.
int32_t SubFrameAt(const MapRec& map, double lat, double lon) {
  for (int32_t slot = 1; slot <= SubFrameCount; ++slot) {
    const SubFrameRec& f = map.SubFrames[static_cast<size_t>(slot - 1)];
    if (f.ChartFile.empty()) continue;
    const PositionRec& ul = f.UpperLeft.Data.Pos;
    const PositionRec& lr = f.LowerRight.Data.Pos;
    const double ulLat = PosTextToDegrees(ul.Lat, ul.NS), ulLon = PosTextToDegrees(ul.Lon, ul.EW);
    const double lrLat = PosTextToDegrees(lr.Lat, lr.NS), lrLon = PosTextToDegrees(lr.Lon, lr.EW);
    if (lrLat <= lat && lat <= ulLat && ulLon <= lon && lon <= lrLon) return slot;
  }
  return 0;
}

// An empty ChartFile is what marks a slot as free; SubFrameAt skips the same slots.
int32_t FreeSubFrameSlot(const MapRec& map) {
  for (int32_t slot = 1; slot <= SubFrameCount; ++slot)
    if (map.SubFrames[static_cast<size_t>(slot - 1)].ChartFile.empty()) return slot;
  return 0;
}

std::string RangeMessage(double distance, double course) {
  return "distance = " + num::FormatFixed(distance, 2) + " nm \rcourse   = " + num::FormatFixed(course, 0) +
         " \xB0 true bearing";
}

uint32_t RunLeftClick(MapRec& map, LeftClickTools& tools, bool& buttonDown) {
  uint32_t acted = 0;
  const auto take = [&](LeftStep step) {
    acted |= step;
    buttonDown = false;
  };
  // The pick steps are separate tests, not a chain: a flag that one action sets for a later step
  // is seen by the same click.
  if (map.FramePickUL) {
    map.FramePickUL = 0;
    take(StepFrameUL);
    tools.PickFrameUL();
  }
  if (map.FramePickLR) {
    map.FramePickLR = 0;
    take(StepFrameLR);
    tools.PickFrameLR();
  }
  if (map.CalPickUL) {
    map.CalPickUL = 0;
    take(StepCalibrationUL);
    tools.PickCalibrationUL();
  }
  if (map.CalPickLR) {
    map.CalPickLR = 0;
    take(StepCalibrationLR);
    tools.PickCalibrationLR();
  }
  if (map.RangePick1) {
    map.RangePick1 = 0;
    take(StepRange1);
    tools.PickRange1();
  }
  if (map.RangePick2) {
    map.RangePick2 = 0;
    take(StepRange2);
    tools.PickRange2();
    // The second range point ends the click, so it can neither digitise nor start a calibration.
    return acted;
  }
  if (map.Calibrated == 1) {
    // Digitising is a mode and stays set here, so each further click digitises again until
    // something else ends it.
    if (map.Digitising == 1) {
      take(StepDigitise);
      tools.Digitise();
    }
    if (map.MovePending == 1 && tools.MoveHeld()) {
      map.MovePending = 0;
      take(StepMoveWaypoint);
      tools.MoveWaypoint();
    }
    if (map.NewWaypointPending == 1) {
      map.NewWaypointPending = 0;
      take(StepNewWaypoint);
      tools.AddWaypoint();
    }
    // This flag is still 1 while GribForecast runs and drops only afterwards.
    if (map.GribPickPending == 1) {
      take(StepGribForecast);
      tools.GribForecast();
      map.GribPickPending = 0;
    }
    if (acted == 0 && map.FrameUnderMouse != 0 && !tools.WaypointSelected() && map.Digitising == 0 &&
        tools.SubFramesOpen()) {
      take(StepOpenSubFrame);
      tools.OpenSubFrame(map.FrameUnderMouse);
    }
    return acted;
  }
  // Both points must be entered, no pick may be pending, and the pixels must differ on both axes,
  // since two points in one row or column give no scale for the other axis.
  if (map.CalPointUL.Extra && map.CalPointLR.Extra && !map.CalPickUL && !map.CalPickLR &&
      map.CalPixelUL.x != map.CalPixelLR.x && map.CalPixelUL.y != map.CalPixelLR.y) {
    take(StepCalibrate);
    if (!Calibrate(map, tools.LinearScale())) {
      // Refused points are entered again, not refused on every click.
      map.CalPointUL.Extra = false;
      map.CalPointLR.Extra = false;
    } else if (!WriteMapCalibrationOrSay(map, MapGroupAll)) {
      // Not stored, so not done: said once, and the points are entered again.
      map.CalPointUL.Extra = false;
      map.CalPointLR.Extra = false;
    } else {
      map.Calibrated = 1;
      tools.Calibrated();
    }
  }
  return acted;
}
