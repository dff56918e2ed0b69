// Arithmetic of the raster chart: the zoom table, the linear and Mercator
// projections of a two-point calibration, bitmap and screen pixels, and the
// clipping of a line to the visible part of the chart. No window needed: the
// chart window passes its view size, scroll positions and "linear scale" box.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/MapRec.h"

// Rounds to the nearest integer, halves to the even neighbour; clamped to the
// int32 range, NaN gives 0.
int32_t RoundChart(double value);

// Zoom choices: bitmap pixels per screen pixel and the caption of the choice.
struct ZoomEntry {
  double Factor;
  const char* Caption;
};
extern const std::array<ZoomEntry, 10> ZoomTable;
constexpr int32_t DefaultZoomIndex = 3;
// The factor of a zoom index; indexes outside 0..9 give the default's.
double ZoomFactorOf(int32_t zoomindex);

// The chart window's view: its size in screen pixels and the positions of its
// scroll bars (the bitmap x of the right edge and the bitmap y of the bottom).
struct ChartView {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t hs = 0;
  int32_t vs = 0;
};

// The positions of the view's corners, in the order the chart code passes them.
struct ChartExtent {
  double minLat = 0;
  double maxLon = 0;
  double maxLat = 0;
  double minLon = 0;
};

// Mercator latitude difference of p and q (degrees), scaled to degrees at q.
double MercatorDelta(double p, double q);
int32_t LatToRowMercator(const MapRec& map, double lat);
double RowToLatMercator(const MapRec& map, int32_t row);

void PositionToPixel(const MapRec& map, double lat, double lon, int32_t& x, int32_t& y);
void PixelToPosition(const MapRec& map, int32_t x, int32_t y, double& lat, double& lon);

// Message of a calibration whose points do not span the chart.
extern const char* const CalibrationPointsMessage;
extern const char* const CalibrationEastWestMessage;
extern const char* const CalibrationNorthSouthMessage;

// Computes the calibration fields from CalPixelUL, CalPixelLR and CalLat1,
// CalLon1, CalLat2, CalLon2. False, with every calibration value 0 and
// scaletype 0, when the pixels share a row or a column, or (after the message)
// when the points share a latitude or a longitude or one lies at a pole.
// A ratio of Mercator to plain latitude difference beyond 1.01 either way
// makes the chart Mercator unless linearScale is set.
bool Calibrate(MapRec& map, bool linearScale);

int32_t BitmapToScreenX(const MapRec& map, const ChartView& view, int32_t bx);
int32_t BitmapToScreenY(const MapRec& map, const ChartView& view, int32_t by);
int32_t ScreenToBitmapX(const MapRec& map, const ChartView& view, int32_t sx);
int32_t ScreenToBitmapY(const MapRec& map, const ChartView& view, int32_t sy);

// The positions of the view's corners, minimum and maximum in order whatever
// the orientation of the calibration.
ChartExtent VisibleExtent(const MapRec& map, const ChartView& view);

// Draws a line between two positions (colour, lon1, lat1, lon2, lat2).
using DrawLineFn = std::function<void(int32_t colour, double lon1, double lat1, double lon2, double lat2)>;

// Clips the segment from (latA, lonA) to (latB, lonB) to the extent and draws
// what is left with draw; a segment wholly beyond one side is not drawn.
// True when draw was called.
bool DrawClippedLine(const MapRec& map, int32_t colour, const ChartExtent& extent, double latA, double lonA,
                     double latB, double lonB, const DrawLineFn& draw);

// Zoom 1, digitiser start numbers 1 and the two calibration points empty
// under their default names.
void ResetCalibrationPoints(MapRec& map);

// The record part of the chart reset.
void ResetChart(MapRec& map);
