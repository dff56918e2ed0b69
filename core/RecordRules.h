// The record rules. Plain C++.
//
// The stored rule is for records that arrive in a batch: the GPS receive,
// the server's rows, the data-file readers and the ASCII, GPX and KML
// imports. It normalises a record as the data file's writer keeps it and
// replaces only what a store's text cannot hold; it refuses a record only
// for a position that is not sound. Names such as "001", "Ö-HAFEN" or
// "KAPT'N" are kept as they came.
//
// The typed rule is for what a user types in an editor (first character
// A-Z, then A-Z, 0-9, blank or "-"): TypedNameFault, TypedWaypointFault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Unitlib.h"

struct WayPointRec;
struct TWayPointRec;
struct TRouteRec;
struct TTrackPointRec;
class TWayPointClass;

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

// ---------------------------------------------------------------------------
// The stored rule

// A point name as stored: a control character (or a byte Windows-1252
// leaves undefined) becomes a blank, a double quote "'", "@" "-" (server route lists are "@"-separated); a..z
// upper-cased; blanks trimmed at both ends and a trailing run of blanks and
// "-" removed. May be empty (the caller names the point).
std::string StoredName(std::string name);
// A comment or other quoted text as stored: control characters as blanks,
// double quotes as "'", a..z upper-cased, trailing blanks removed.
std::string StoredText(std::string text);
// DefaultPointName(n) for the first n from `preferred` (at least 1) that no
// point of the store bears as its number or in its name.
std::string FreePointName(TWayPointClass& store, int32_t preferred);

// The k-th name a stored name may take in a column of `width` characters,
// worked out from the whole name so that it is the same at every import:
// k = 0 the plain cut; k = 1 blanks dropped from the end, then letters from
// the end of the part before the last word (or number) so that it stays
// whole ("BUOY 10A" -> "BUO10A"); k >= 2 the name cut short and "-" with
// k - 1. Each is a stored name of at most width characters; k = 1 may give
// the same name as k = 0.
std::string CutCandidate(const std::string& name, size_t width, int32_t k);
// The first name a stored name takes in `width`, at every writer and reader:
// the name when it fits, else the plain cut, except that a cut through a
// number ("BUOY 10" to "BUOY 1", which reads as another name) keeps the
// number whole (candidate 1: "BUOY10").
std::string FirstCutName(const std::string& name, size_t width);
// Stored names cut to `width`, none equal to another under `key` (the
// identity when null): names that fit keep theirs first, the others take
// their FirstCutName, else their first candidate, that no name took, in
// their order. numbersWhole false: the plain cut first (the server's names,
// which rows already on a server bear).
std::vector<std::string> UniqueCutNames(const std::vector<std::string>& names, size_t width,
                                        std::string (*key)(const std::string&) = nullptr, bool numbersWhole = true);
// The same, none equal to another under any of the keys.
std::vector<std::string> UniqueCutNames(const std::vector<std::string>& names, size_t width,
                                        const std::vector<std::string (*)(const std::string&)>& keys,
                                        bool numbersWhole = true);

// Waypoint or chart point under the stored rule: name and comment as above;
// an empty name becomes DefaultPointName(number), or with a store the
// FreePointName from the point's number; a chart point's name that does not
// begin with "A" becomes DefaultPointName(number) (the chart file's rule);
// hemispheres upper-cased; an icon that is no digit '0'; a datum other than
// -1, 0 or 1 becomes -1.
void NormaliseWaypoint(TWayPointRec& node, bool chartPoint, TWayPointClass* store = nullptr);
// What the stored rule refuses: a position that is not sound. Empty when
// the point may be stored.
std::string WaypointFault(const WayPointRec& w);
// Normalise, then check; true when the point may be stored.
bool ApplyWaypointRule(TWayPointRec& node, bool chartPoint, TWayPointClass* store = nullptr);

// The records of a batch that the rule refused, for the batch's one message.
class RefusedRecords {
 public:
  // The record's label (its name, or its number when it has none).
  void Add(const std::string& label);
  int32_t Count() const { return count_; }
  // Empty when nothing was refused; else SkippedText with the first few
  // labels.
  std::string Text(const std::string& what) const;

 private:
  int32_t count_ = 0;
  std::vector<std::string> first_;
};
// The label of a refused point for RefusedRecords.
std::string RefusedLabel(const TWayPointRec& node);

// The one message of a batch that skipped records ("3 waypoints skipped: ...").
std::string SkippedText(int32_t count, const std::string& what);
// The same, naming the given records ("...: 001, KAPT'N, ...").
std::string SkippedText(int32_t count, const std::string& what, const std::vector<std::string>& names);

// Route or chart line: the name with control characters as blanks, double
// quotes as "'" and without trailing blanks. RouteFault is empty for a name
// the data file holds (every normalised one).
void NormaliseRoute(TRouteRec& route);
std::string RouteFault(const TRouteRec& route);
bool ApplyRouteRule(TRouteRec& route);
// The names of a server route list ("@HAVEN@Lighthouse@PAD @"), each as
// StoredName keeps it; empty when the list is not "@"-framed.
std::vector<std::string> RouteListNames(const std::string& list);

// Track point: hemispheres upper-cased; the position must be sound.
void NormaliseTrackPoint(TTrackPointRec& point);
std::string TrackPointFault(const TTrackPointRec& point);
bool ApplyTrackPointRule(TTrackPointRec& point);

// ---------------------------------------------------------------------------
// The typed rule (the editors)

// A typed name: A-Z first, then A-Z, 0-9, "-" or blank. Empty when it
// passes, else kNameFault.
std::string TypedNameFault(const std::string& name);
// A typed point: the name as above, a comment without double quote or
// control character, a sound position.
std::string TypedWaypointFault(const WayPointRec& w);

}  // namespace rules
