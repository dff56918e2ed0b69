#pragma once
// GPX 1.1 as the stores export it (UTF-8 XML): the waypoint file, the route
// blocks appended to it, and the track file; and the XML text and number
// forms the KML writer shares.

#include <string>

#include "Unitlib.h"

struct TWayPointRec;
class TWayPointClass;
struct TRouteRec;
class TTrackPointClass;

// Windows-1252 text as XML character data in UTF-8, with the escapes for
// "&", "<", ">" and both quotes; control characters other than tab dropped.
std::string XmlText(const std::string& text);
// A coordinate or value in the shortest form, fixed notation.
std::string XmlNumber(double value);
// A position text with its hemisphere as signed decimal degrees.
std::string XmlDegrees(const std::string& posText, char hemisphere);

// "<tag lat=.. lon=..><ele>0.0</ele><name>..</name><cmt>..</cmt><sym>..</sym></tag>"
// for a "wpt" or "rtept" element, without line end.
std::string GpxPointLine(const char* tag, const TWayPointRec& point);
// The waypoint file: header, the upload-marked points oldest first, and the
// closing tag when closeFile (routes are appended before it otherwise).
std::string GpxWaypointsText(const TWayPointClass& points, bool closeFile);
// One "<rte>" block with its name, number, planner comment, label and the
// points of the route that exist in points.
std::string GpxRouteText(const TRouteRec& route, const std::string& name, const std::string& planner,
                         TWayPointClass* points);
// What follows the last route block.
std::string GpxRoutesEnd();
// The track file: a START waypoint, then the track segment when the track
// holds more than one point. Empty for an empty track.
std::string GpxTrackText(const TTrackPointClass& track, const std::string& fileName);
