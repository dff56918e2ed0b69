// Import of GPX files (waypoints, routes, track segments) and KML files
// (every coordinates block becomes routes with their waypoints, or chart
// lines with chart points). Files are read with an XML parser; UTF-8 and
// UTF-16 files are read, texts are stored in Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dd_track.h"

// One wpt, rtept or trkpt element as read from the file.
struct GpxPoint {
  bool HasLatLon = false;  // both attributes present, numeric and in range
  double Lat = 0;
  double Lon = 0;
  bool HasName = false, HasCmt = false, HasSym = false, HasSymb = false, HasTime = false;
  bool HasCourse = false, HasSpeed = false;
  std::string Name, Cmt, Sym, Symb, Time, Course, Speed;  // Windows-1252
};

struct GpxRoute {
  bool HasPlanner = false;
  std::string Planner;  // content of the route's <zorvant> extension
  std::vector<GpxPoint> Points;
};

// The choices say which kinds of element are added.
void ImportGpx(const std::string& fileName, bool waypoints, bool routes, bool track);
// The most points a KML import may leave in the point store.
constexpr int64_t KmlMaxPoints = 250000;
// Mode 0: waypoints and routes; mode 1: chart points and chart lines. A file
// whose coordinates could pass KmlMaxPoints is refused with one message
// before anything is added.
void ImportKml(const std::string& fileName, int32_t mode);

class PointMatch;

// The Number of the waypoint that the element stands for (the stored point
// the match takes it for, or the point added), or -1 when it adds nothing.
// Without a match of the file's import the element is matched on its own.
int32_t ImportGpxWaypoint(const GpxPoint& element);
int32_t ImportGpxWaypoint(const GpxPoint& element, PointMatch& match);
void ImportGpxRoute(const GpxRoute& element);
void ImportGpxTrackSegment(const std::vector<GpxPoint>& points);
// True when the element has a time.
bool ParseGpxTrackPoint(TTrackPointRec& point, const GpxPoint& element);
void ImportKmlCoordinates(const std::string& block, int32_t mode);
// "yyyy-mm-ddThh:mm:ss" with a zone letter or offset (converted to UTC):
// TimeText "hhmmss" and DateText "ddmmyyyy"; a text shorter than 20
// characters gives "999999" for both; another form leaves both unchanged.
void GpxTimeToStamp(const std::string& time, std::string& timeText, std::string& dateText);
// The number of pieces of W slots of at most N each, every piece after the
// first beginning with the last slot of the piece before.
int32_t KmlPieceCount(int32_t words, int32_t n);
