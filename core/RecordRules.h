// One rule per record kind, used by every path that makes or changes a
// record: the editors, the GPS and Garmin receive, the server import, the
// GPX, KML and ASCII imports and the data-file loader. Each rule first
// normalises the record as the data file keeps it, then checks it; a record
// that fails is refused with the rule's message (an editor) or skipped and
// counted (a batch). Plain C++.
#pragma once

#include <cstdint>
#include <string>

#include "Unitlib.h"

struct WayPointRec;
struct TWayPointRec;
struct TRouteRec;
struct TTrackPointRec;

namespace rules {

// The messages of the checks.
inline constexpr const char* kNameFault = "Not a valid text A-Z 0-9 - or space !";
inline constexpr const char* kPositionFault = "Not a valid position !";
inline constexpr const char* kTextFault = "Not a valid text: no double quote or control character !";

// Digits only, at least one.
bool AllDigits(const std::string& text);
// Digits only, or empty.
bool DigitsOrEmpty(const std::string& text);

// a..z upper-cased.
std::string Upper(std::string text);
// Trailing blanks and "-" removed (a run of both, so that the result is kept
// by the next load).
std::string TrimmedName(std::string text);

// A stored position: latitude "DDMM.mmm" (longitude "DDDMM.mmm"), degree and
// minute parts digits only (the minutes' decimals may be fewer or more),
// degrees not above 90 (180), minutes not above 59.999 and none beyond
// 90 (180) 00.000; hemisphere N or S, E or W. Empty when sound.
std::string PositionFault(const PositionRec& pos);
// The hemisphere letters upper-cased.
void NormalisePosition(PositionRec& pos);

// Waypoint or chart point. The data file's rules: the name upper-cased and
// without trailing blanks and "-"; an empty name (for a chart point also one
// that does not begin with "A") becomes DefaultPointName(number); the comment
// upper-cased without trailing blanks, control characters as blanks and
// double quotes as single ones; the hemispheres upper-cased; an
// icon that is no digit '0'; a datum other than -1, 0 or 1 becomes -1.
void NormaliseWaypoint(TWayPointRec& node, bool chartPoint);
// The checks of a normalised point: a valid name (A-Z first, then A-Z, 0-9,
// "-" or blank), a comment without double quote or control character, a
// sound position. Empty when it
// passes, else the message.
std::string WaypointFault(const WayPointRec& w);
// Normalise, then check; true when the point may be stored.
bool ApplyWaypointRule(TWayPointRec& node, bool chartPoint);
// The one message of a batch that skipped records ("3 waypoints skipped: ...").
std::string SkippedText(int32_t count, const std::string& what);

// Route or chart line: the name without trailing blanks; a name holding a
// double quote (which ends the data file's quoted item) or a control
// character fails.
void NormaliseRoute(TRouteRec& route);
std::string RouteFault(const TRouteRec& route);
bool ApplyRouteRule(TRouteRec& route);

// Track point: hemispheres upper-cased; the position must be sound.
void NormaliseTrackPoint(TTrackPointRec& point);
std::string TrackPointFault(const TTrackPointRec& point);
bool ApplyTrackPointRule(TTrackPointRec& point);

}  // namespace rules
