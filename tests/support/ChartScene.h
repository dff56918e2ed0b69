// The chart scene of the drawing benchmarks and of the test that compares the
// plain drawing with the fast one: a real sailing log's fixes (positions, SOG
// and COG as recorded) repeated with an offset into a long track, named
// waypoints, a route over them, AIS targets, a wind grid and a coastline of
// chart lines, all in the global stores.
#pragma once

#include <cstdint>
#include <string>

#include "charts/MapDraw.h"
#include "core/MapRec.h"

struct ChartSceneSize {
  int32_t TrackPoints = 200000;
  int32_t Waypoints = 10000;
  int32_t RoutePoints = 500;
  int32_t AisTargets = 500;
  int32_t GribSide = 200;  // GribSide x GribSide nodes
  int32_t CoastPoints = 50000;
  // Waypoints and targets named by SceneAwkwardName(), not "WP<n>" and
  // "SHIP<n>".
  bool AwkwardNames = false;
};

// Names with letters beyond ASCII (tall accented capitals among them, and
// UTF-8 read as Windows-1252), quotes, soft hyphens and every byte 0x20-0xFF
// of the code page, in turn, each with its round's number.
std::string SceneAwkwardName(int32_t i);

// The area the scene covers (the track, waypoints and targets lie inside it).
struct ChartSceneArea {
  double North = 0, South = 0, West = 0, East = 0;
};

// The route's name and the forecast text of the wind grid.
inline const std::string kSceneRoute = "01";
inline const std::string kSceneForecast = "006hr fcst:";

ChartSceneArea SceneArea();
// Replaces CurrentTrack, CurrentWaypoints, CurrentRoutes, AisTargets,
// CurrentGrib, ChartPoints and ChartLines. False when the log is missing.
bool BuildChartScene(const ChartSceneSize& size);
// A track of this many fixes only (the other stores stay).
bool BuildSceneTrack(int32_t points);
// One more fix at the track's end, continuing the log, at the place of the
// passage copy place (of a grid of 37 columns), or in the middle of the area
// for -1, whatever the track's length; false when the scene has no track.
bool AddSceneFix(int32_t place = -1);
// Where AddSceneFix() puts the next fix.
void NextSceneFix(double& lat, double& lon);

// Stores rebuilt as the program rebuilds them: freed, then made anew with the
// same shape and other values, so that a freed block's address may come
// back. Each gives the new store's generation.
// The forecast store as the GRIB loader makes it (u and v swapped).
uint64_t RebuildSceneForecast();
// The waypoint store as a project close and open leave it (points moved).
uint64_t RebuildSceneWaypoints();
uint64_t RebuildSceneTrack();
uint64_t RebuildSceneAisTargets();
// The digitiser's stores as a calibration restart makes them: a line of 12
// points, placed by round.
uint64_t RebuildSceneDigitised(int32_t round);

// A calibrated chart record over the scene: a chart of chartW x chartH pixels
// at scale degrees per pixel from just north-west of the area, at this zoom,
// scrolled one view of viewW x viewH plus (scrollX, scrollY) from the top
// left; the own position (dLat, dLon) south-east of the north-west corner,
// sailing 6 kn at 230 degrees with a quarter-hour vector.
struct SceneChart {
  int32_t ChartW = 0, ChartH = 0, ViewW = 0, ViewH = 0;
  double Scale = 0;
};
MapRec SceneChartRecord(const SceneChart& chart, int32_t zoomindex, int32_t scrollX, int32_t scrollY, double dLat,
                        double dLon);

// The window state both comparisons and benchmarks draw with: every layer on,
// the scene's route and forecast, the own position of the chart record.
MapWindowState SceneWindowState(const MapRec& m, int32_t viewW, int32_t viewH);
