#pragma once
// KML 2.2 as the route and track exports write it: one document with one
// line placemark over a list of coordinates.

#include <string>
#include <vector>

#include "Unitlib.h"

struct KmlLineDocument {
  std::string Name;                      // document name, e.g. "ZORVANT Route"
  std::string DataKind;                  // "ROUTE" or "TRACK" in the description
  std::string PlacemarkName;             // e.g. "Available Routes"
  std::string Description;               // placemark description, already XML text
  std::vector<std::string> Coordinates;  // "lon,lat" each
};

// "lon,lat" in decimal degrees of a position.
std::string KmlCoordinate(const PositionRec& pos);
// The whole file, CR LF line ends.
std::string KmlLineText(const KmlLineDocument& doc);
