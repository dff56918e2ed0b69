#include "RecordRules.h"

#include "NumText.h"
#include "dd_route.h"
#include "dd_track.h"
#include "dd_waypoint.h"

namespace rules {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits, optionally followed by "." and digits.
bool IsMinutesPart(const std::string& t) {
  const size_t point = t.find('.');
  const std::string whole = t.substr(0, point);
  if (whole.size() != 2 || !AllDigits(whole)) return false;
  return point == std::string::npos || DigitsOrEmpty(t.substr(point + 1));
}

std::string CoordinateFault(const std::string& text, size_t degreeDigits, int32_t maxDegrees) {
  if (text.size() < degreeDigits + 2) return kPositionFault;
  const std::string degrees = text.substr(0, degreeDigits), minutes = text.substr(degreeDigits);
  if (!AllDigits(degrees) || !IsMinutesPart(minutes)) return kPositionFault;
  const int32_t d = TextToInt(degrees);
  const double m = TextToFloat(minutes);
  if (d > maxDegrees || m > 59.999 || (d == maxDegrees && m > 0)) return kPositionFault;
  return "";
}

bool HasControlOrQuote(const std::string& text) {
  for (char c : text)
    if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

}  // namespace

bool AllDigits(const std::string& text) { return !text.empty() && DigitsOrEmpty(text); }

bool DigitsOrEmpty(const std::string& text) {
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

std::string Upper(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

std::string TrimmedName(std::string text) {
  // Until nothing changes: "PORT -" would otherwise keep a blank that the
  // next load trims, and the name would change at every reload.
  for (size_t before = text.size() + 1; text.size() != before;) {
    before = text.size();
    TrimRight(text);
    TrimRightChar(text, '-');
  }
  return text;
}

std::string PositionFault(const PositionRec& pos) {
  if ((pos.NS != 'N' && pos.NS != 'S') || (pos.EW != 'E' && pos.EW != 'W')) return kPositionFault;
  if (std::string f = CoordinateFault(pos.Lat, 2, 90); !f.empty()) return f;
  return CoordinateFault(pos.Lon, 3, 180);
}

void NormalisePosition(PositionRec& pos) {
  pos.NS = UpperChar(pos.NS);
  pos.EW = UpperChar(pos.EW);
}

void NormaliseWaypoint(TWayPointRec& node, bool chartPoint) {
  WayPointRec& w = node.Data;
  std::string name = TrimmedName(Upper(w.Name));
  if (name.empty() || (chartPoint && name[0] != 'A')) name = DefaultPointName(node.Number);
  w.Name = name;
  // A line break or tab from a server row becomes a blank, a double quote the
  // single quote the data file writes for it.
  for (char& c : w.Comment)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    else if (c == '"') c = '\'';
  w.Comment = Upper(w.Comment);
  TrimRight(w.Comment);
  NormalisePosition(w.Pos);
  if (!IsDigit(w.Icon)) w.Icon = '0';
  if (w.ChartDatum < -1 || w.ChartDatum > 1) w.ChartDatum = -1;
}

std::string WaypointFault(const WayPointRec& w) {
  if (!IsValidName(w.Name)) return kNameFault;
  // A comment is free text: only what the data file's quoted item cannot
  // hold is refused; the editors type it under their own rule.
  if (HasControlOrQuote(w.Comment)) return kTextFault;
  return PositionFault(w.Pos);
}

std::string SkippedText(int32_t count, const std::string& what) {
  return num::FormatInt(count) + " " + what + " skipped: a name, comment or position that the record rules refuse";
}

bool ApplyWaypointRule(TWayPointRec& node, bool chartPoint) {
  NormaliseWaypoint(node, chartPoint);
  return WaypointFault(node.Data).empty();
}

void NormaliseRoute(TRouteRec& route) { TrimRight(route.Name); }

std::string RouteFault(const TRouteRec& route) { return HasControlOrQuote(route.Name) ? kNameFault : ""; }

bool ApplyRouteRule(TRouteRec& route) {
  NormaliseRoute(route);
  return RouteFault(route).empty();
}

void NormaliseTrackPoint(TTrackPointRec& point) { NormalisePosition(point.Pos); }

std::string TrackPointFault(const TTrackPointRec& point) { return PositionFault(point.Pos); }

bool ApplyTrackPointRule(TTrackPointRec& point) {
  NormaliseTrackPoint(point);
  return TrackPointFault(point).empty();
}

}  // namespace rules
