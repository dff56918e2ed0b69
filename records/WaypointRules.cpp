/*
 * Checks and converts the text fields of a waypoint editor. The two Check functions run while a
 * field is being typed in and replace a faulty text by zeros; the Exit functions bring what is
 * left to a fixed width, and PositionFromParts joins the two parts into the stored position text.
 * FieldsFromWaypoint and WaypointFromFields go between a record and its fields, and EditedAgainst
 * uses the first of them to tell typed changes from loaded text.
 */
#include "records/WaypointRules.h"

#include "core/RecordRules.h"
#include "core/Unitlib.h"
#include "core/dd_waypoint.h"

namespace {

const char* const kNameFault = rules::kNameFault;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one "." or ",": no sign, exponent or blank.
bool IsMinutesText(const std::string& text) {
  int separators = 0;
  for (char c : text) {
    if (IsDigit(c)) continue;
    // The count goes up at a separator, so "1.2,3" fails at the comma, the second one.
    if ((c == '.' || c == ',') && ++separators == 1) continue;
    return false;
  }
  return true;
}

}  // namespace

bool CheckDegreesText(std::string& text, bool lon, std::string& error) {
  error.clear();
  if (text.empty()) return true;
  if (!rules::DigitsOrEmpty(text)) {
    error = "Integer value expected";
  } else {
    const int32_t v = TextToInt(text);
    const int32_t max = lon ? 180 : 90;
    // The length counts as well as the value: "0090" is refused as a longitude although it reads
    // as 90.
    if (text.size() > (lon ? 3u : 2u) || v > max)
      error = lon ? "Valid LON from 0 up to 180 degrees!" : "Valid LAT from 0 up to 90 degrees!";
  }
  if (error.empty()) return true;
  text = lon ? "000" : "00";
  return false;
}

bool CheckMinutesText(std::string& text, const std::string& degrees, bool lon, std::string& error) {
  error.clear();
  std::string t = text;
  if (!IsMinutesText(t) || !NormalizeDecimal(t)) {
    error = "Digit value expected";
  } else {
    text = t;
    const double v = TextToFloat(t);
    const int32_t max = lon ? 180 : 90;
    // At the full 90 or 180 degrees no minutes may follow: 90 with "00.001" fails here, while 89
    // with "59.999" passes both tests.
    if (TextToInt(degrees) == max && v > 0)
      error = lon ? "Max LON is 180 00.000 degrees !" : "Max LAT is 90 00.000 degrees !";
    else if (v > 59.999) error = "Max 59.999 minutes !";
  }
  if (error.empty()) return true;
  text = "00.000";
  return false;
}

std::string DegreesExitText(const std::string& text, bool lon) {
  const size_t width = lon ? 3 : 2;
  std::string t = text;
  while (t.size() < width) t = "0" + t;
  return t;
}

std::string MinutesExitText(const std::string& text) {
  if (text.empty()) return "00.000";
  std::string t = text;
  // "5" becomes "5.0", then "05.0" and at last "05.000". The loops below measure the integer
  // digits by the place of the point, so there has to be one.
  if (t.find('.') == std::string::npos) t += ".0";
  // Two integer digits: leading zeros beyond them go, a larger number is no
  // minutes value.
  while (t.find('.') > 2 && t[0] == '0') t.erase(0, 1);
  if (t.find('.') > 2) return "00.000";
  while (t.find('.') < 2) t = "0" + t;
  // Further decimals are cut, not rounded: "12.3456" gives "12.345".
  if (t.size() > 6) t.resize(6);
  while (t.size() < 6) t += '0';
  return t;
}

std::string PositionFromParts(const std::string& degrees, const std::string& minutes, bool lon) {
  return DegreesExitText(degrees, lon) + MinutesExitText(minutes);
}

WaypointFields FieldsFromWaypoint(const WayPointRec& w) {
  WaypointFields f;
  f.Name = w.Name;
  f.LatDeg = w.Pos.Lat.substr(0, 2);
  f.LatMin = w.Pos.Lat.size() > 2 ? w.Pos.Lat.substr(2, 6) : "";
  f.NS = (w.Pos.NS == 'S' || w.Pos.NS == 's') ? 'S' : 'N';
  f.LonDeg = w.Pos.Lon.substr(0, 3);
  f.LonMin = w.Pos.Lon.size() > 3 ? w.Pos.Lon.substr(3, 6) : "";
  f.EW = (w.Pos.EW == 'W' || w.Pos.EW == 'w') ? 'W' : 'E';
  f.Icon = std::string(1, w.Icon);
  // Record values -1, 0 and 1 are the entries 0, 1 and 2. Another value shows no entry (-1), which
  // WaypointFromFields writes back as -1, the value of the first entry.
  f.DatumIndex = (w.ChartDatum >= -1 && w.ChartDatum <= 1) ? w.ChartDatum + 1 : -1;
  f.Comment = w.Comment;
  return f;
}

WayPointRec WaypointFromFields(const WaypointFields& f) {
  WayPointRec w;
  // As the waypoint rule keeps names: upper case, no trailing blanks or "-".
  w.Name = rules::TrimmedName(UpperText(f.Name));
  w.Pos.NS = (f.NS == 'S' || f.NS == 's') ? 'S' : 'N';
  w.Pos.EW = (f.EW == 'W' || f.EW == 'w') ? 'W' : 'E';
  w.Pos.Lat = PositionFromParts(f.LatDeg, f.LatMin, false);
  w.Pos.Lon = PositionFromParts(f.LonDeg, f.LonMin, true);
  w.Icon = f.Icon.empty() ? '0' : f.Icon[0];
  w.ChartDatum = f.DatumIndex < 0 ? -1 : f.DatumIndex - 1;
  w.Comment = UpperText(f.Comment);
  w.Picture.clear();
  return w;
}

std::string UpperText(std::string text) { return rules::Upper(std::move(text)); }

std::string WaypointNameFault(const std::string& name, bool checkName, const std::string& originalName,
                              TWayPointClass* list) {
  const std::string up = rules::TrimmedName(UpperText(name));
  if (std::string fault = rules::TypedNameFault(up); !fault.empty()) return fault;
  // A name equal to the original skips the list, else an unchanged record would clash with itself.
  if (checkName && up != UpperText(originalName) && list != nullptr && list->FindByName(up) != nullptr)
    return "Name already in list !";
  return "";
}

std::string WaypointCommentFault(const std::string& comment) {
  if (comment.empty() || IsValidNameOrEmpty(UpperText(comment))) return "";
  return kNameFault;
}

EditedFields EditedAgainst(const WaypointFields& f, const WayPointRec& loaded) {
  // The comparison is with the fields as they were shown, not with the raw record, so a position
  // that was cut for display does not count as edited.
  const WaypointFields shown = FieldsFromWaypoint(loaded);
  EditedFields e;
  e.Name = f.Name != shown.Name;
  e.Comment = f.Comment != shown.Comment;
  e.Lat = f.LatDeg != shown.LatDeg || f.LatMin != shown.LatMin;
  e.Lon = f.LonDeg != shown.LonDeg || f.LonMin != shown.LonMin;
  return e;
}
