// The shared chart record: the current raster chart (file, catalogue data,
// calibration, view, sub-frames, mouse-tool state) and the live navigation
// values. One instance, CurrentMap, for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "NavState.h"
#include "StoreGeneration.h"
#include "dd_route.h"
#include "dd_waypoint.h"

// A bitmap pixel (column, row).
struct PixelPair {
  int32_t x = 0;
  int32_t y = 0;
};

// A rectangle of the chart that links to another chart image. The slot is in
// use exactly when ChartFile is not empty. Of the corners only the position
// texts and hemisphere characters are used.
struct SubFrameRec {
  TWayPointRec UpperLeft;
  TWayPointRec LowerRight;
  int32_t BorderColour = 255;  // red + 256 * green + 65536 * blue
  std::string ChartFile;       // full path of the linked image
};

constexpr int32_t SubFrameCount = 250;

struct MapRec {
  // Changed by every load of a chart and every change of its calibration or
  // sub-frames (ChartRecordChanged); a kept picture keys on it.
  uint64_t Generation = NextStoreGeneration();
  std::string MapName;  // full path of the chart image; empty = no chart
  std::string MapSetName = "Default";
  std::string OverSailorMap;
  std::string NorthMap;
  std::string SouthMap;
  std::string WestMap;
  std::string EastMap;
  std::string ChartDatumName;
  std::string PublicationYear;
  std::string RevisionDate;
  std::string ChartLabel;
  std::string Note;         // may hold CR LF
  std::string Description;  // may hold CR LF
  int32_t zoomindex = 3;
  int32_t xpixels = 0;
  int32_t ypixels = 0;
  int32_t hs = 0;            // bitmap x of the view's right edge
  int32_t vs = 0;            // bitmap y of the view's bottom edge
  double x0 = 0;             // longitude of column 0
  double xscale = 0;         // degrees of longitude per column
  double y0 = 0;             // linear: latitude of row 0; Mercator: 1.0
  double yscale = 0;         // linear: degrees of latitude per row; Mercator: 1.0
  int32_t scaletype = 0;     // 0 linear, 1 Mercator
  double MercatorScale = 0;  // Mercator: degrees per row at LAT0
  double LAT0 = 0;           // Mercator: reference latitude
  int32_t ReferenceRow = 0;  // Mercator: row of LAT0
  NavStateRec NavState;
  int32_t SailPlan = 0;
  uint8_t OpenChartOnStart = 0;
  uint8_t MapWindowOpen = 0;
  uint8_t CatalogueChanged = 0;
  int32_t FrameUnderMouse = 0;  // 1..250, 0 none
  // Slot n (1..250) at index n - 1.
  std::array<SubFrameRec, SubFrameCount> SubFrames;
  uint8_t ChartLoaded = 0;
  uint8_t Calibrated = 0;
  uint8_t Digitising = 0;
  uint8_t MovePending = 0;
  uint8_t NewWaypointPending = 0;
  uint8_t NewLinePending = 0;
  uint8_t GribPickPending = 0;
  uint8_t RepaintSuppressed = 0;
  uint8_t ChartRedrawRequest = 0;
  uint8_t RangePick1 = 0;
  uint8_t RangePick2 = 0;
  uint8_t CalPickUL = 0;
  uint8_t CalPickLR = 0;
  uint8_t FramePickUL = 0;
  uint8_t FramePickLR = 0;
  int32_t DigitPointStart = 1;
  int32_t DigitLineStart = 1;
  PixelPair LastDigitPixel{-1, -1};
  PixelPair PickPixel1;
  PixelPair PickPixel2;
  PixelPair CalPixelUL;     // (x1, y1)
  PixelPair CalPixelLR;     // (x2, y2)
  TWayPointRec PickPoint1;  // range point 1 or the new frame's upper-left corner
  TWayPointRec PickPoint2;
  // The calibration points as entered; Extra is set once a point is entered.
  TWayPointRec CalPointUL;
  TWayPointRec CalPointLR;
  double CalLat1 = 0;
  double CalLon1 = 0;
  double CalLat2 = 0;
  double CalLon2 = 0;
  double ZoomFactor = 1.0;  // bitmap pixels per screen pixel
  TWayPointRec DigitPoint;  // the digitiser's point being added
  TRouteRec DigitLine;      // and its line being built
};

extern MapRec CurrentMap;

inline void ChartRecordChanged(MapRec& map) { map.Generation = NextStoreGeneration(); }
