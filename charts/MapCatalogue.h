// The chart catalogue "maps.ini" in the program folder: one section per chart
// image with its description, neighbour links, calibration, last view and
// sub-frames; and the check that a line chart file holds points and lines.
#pragma once

#include <cstdint>
#include <string>

#include "core/MapRec.h"

extern const char* const MapCatalogueFileName;  // "maps.ini"

// Groups of WriteMapCalibration.
enum MapCatalogueGroup : int32_t {
  MapGroupAll = 0,
  MapGroupDescription = 1,
  MapGroupCalibration = 2,
  MapGroupView = 3,
  MapGroupSubFrames = 4,
};

// Fills map from the section of imageName (its file name). True when the
// entry belongs to that image and its stored size equals width x height.
bool ReadMapCalibration(const std::string& imageName, int32_t width, int32_t height, MapRec& map);

// Writes one group of keys (or all, group 0) into the section of the
// record's image; creates the catalogue when missing. False when the record
// has no image or the file could not be saved (the old file then stays).
// When the section holds the entry of another chart file of the same name
// that exists, the user is asked first; No keeps that entry (false), Yes
// replaces it with this chart's whole entry.
bool WriteMapCalibration(const MapRec& map, int32_t group);
// The same, telling why nothing was written: a catalogue that cannot be read
// (said already), the user's No, or a failed save (not said).
enum class CatalogueWrite { Written, Unreadable, Declined, NotSaved, NameRefused };
// Why the catalogue cannot keep the calibration of the chart at path (a name
// with blanks around it, a line break or a backslash: the file cannot hold
// it, or reads it back as another name); empty when it can.
std::string CatalogueNameFault(const std::string& path);
CatalogueWrite WriteMapCalibrationResult(const MapRec& map, int32_t group);
// The same, saying a failed save ("Error writing maps.ini to disk !") or a
// refused name; true when written.
bool WriteMapCalibrationOrSay(const MapRec& map, int32_t group);

// Copies the fields of the descriptive group (MapGroupDescription) from one record to another.
void CopyMapDescription(const MapRec& from, MapRec& to);

// The first line of a description, at most 65 characters, " ....." when cut.
std::string MapDescriptionLine(const std::string& text);

// True when the data file has a non-zero count after "[CHARTPOINTS]" and
// after "[CHARTLINES]".
bool CheckChartFile(const std::string& fileName);
