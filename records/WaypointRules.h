// The field rules of a waypoint or chart point as the waypoint dialog, the
// waypoint manager and the chart point editor edit it: degrees and minutes
// as typed and on exit, the position built from them, the name and comment
// checks, and the fields read from and written into a record. Plain C++.
#pragma once

#include <cstdint>
#include <string>

struct WayPointRec;
class TWayPointClass;

// Degrees while typed: a non-empty text must be digits only, in 0..90
// (0..180 for a longitude). On a fault error names the message and text
// becomes "00" ("000"). True when the text was kept.
bool CheckDegreesText(std::string& text, bool lon, std::string& error);
// Minutes while typed: digits with at most one decimal separator ("," becomes
// "." in the text), not above 0 at 90 (180) degrees, not above 59.999. On a
// fault text becomes "00.000". True when the text was kept.
bool CheckMinutesText(std::string& text, const std::string& degrees, bool lon, std::string& error);
// Degrees on exit: empty becomes "00" ("000"), a shorter text zero-filled.
std::string DegreesExitText(const std::string& text, bool lon);
// Minutes on exit: empty "00.000"; ".0" added without a point; two digits
// before the point (leading zeros beyond them dropped, zeros added in front;
// more than two significant digits give "00.000"); cut or zero-padded to 6.
std::string MinutesExitText(const std::string& text);
// The position text from degrees and minutes ("5" and "5" give "0505.000").
std::string PositionFromParts(const std::string& degrees, const std::string& minutes, bool lon);

// What the dialog's fields hold.
struct WaypointFields {
  std::string Name;
  std::string LatDeg, LatMin;
  char NS = 'N';
  std::string LonDeg, LonMin;
  char EW = 'E';
  std::string Icon;        // the icon box's text
  int32_t DatumIndex = 0;  // entry of "not set", "ED50", "WGS84"; -1 none
  std::string Comment;
};

// The fields as the dialog fills them from a waypoint.
WaypointFields FieldsFromWaypoint(const WayPointRec& w);
// The waypoint read from the fields: name and comment upper-cased, icon the
// first character, datum = entry - 1, picture empty.
WayPointRec WaypointFromFields(const WaypointFields& f);

// The text with a..z upper-cased, as names and comments are stored.
std::string UpperText(std::string text);

// The name on exit; empty when it passes, else the message. The list check
// runs only with checkName, for a name other than the one set up.
std::string WaypointNameFault(const std::string& name, bool checkName, const std::string& originalName,
                              TWayPointClass* list);
// The comment on exit; empty when it passes.
std::string WaypointCommentFault(const std::string& comment);

// The fields of a store's "Store" against the record they were filled from:
// a field the user did not edit is kept as loaded. A name or comment that
// equals the loaded text takes the record's own; a latitude or longitude
// whose degrees and minutes are unchanged keeps the loaded position text.
struct EditedFields {
  bool Name = true, Comment = true, Lat = true, Lon = true;
};
EditedFields EditedAgainst(const WaypointFields& f, const WayPointRec& loaded);
