/*
 * Brings point, route and track records into the form the store keeps, and reports a remaining
 * fault as a message that is empty when the record is sound. The Apply functions normalise first
 * and check second, because the position check knows only upper-case hemisphere letters. Names
 * that are cut, listed by a server or shown as refused all pass through StoredName, so they
 * compare alike. The typed checks change nothing. Between calls only a RefusedRecords keeps state,
 * the tally of its batch.
 */
#include "RecordRules.h"

#include <set>

#include "NumText.h"
#include "Readfile.h"
#include "dd_route.h"
#include "dd_track.h"
#include "dd_waypoint.h"

namespace rules {

namespace {

// Labels a batch message names before "...".
constexpr size_t kLabelsShown = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: a byte above 127, such as an accented letter, would be
// negative there and count as a control character.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits, optionally followed by "." and digits.
bool IsMinutesPart(const std::string& t) {
  const size_t point = t.find('.');
  const std::string whole = t.substr(0, point);
  // The whole part must be exactly two digits, so "5.0" fails, while "05." passes because the
  // decimals may be empty.
  if (whole.size() != 2 || !AllDigits(whole)) return false;
  return point == std::string::npos || DigitsOrEmpty(t.substr(point + 1));
}

// The length test comes first so that both substr calls stay in range. With two degree digits and
// a limit of 90, "9000.000" passes, "9000.001" fails because nothing may lie beyond the limit, and
// "5960.0" fails on its minutes.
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
    if (c == '"' || IsControl(c)) return true;
  return false;
}

// What a quoted item of the data file cannot hold, as its writer replaces
// it: a line break would end the record, a double quote the item.
std::string QuotableText(std::string text) {
  CleanFieldText(text);
  return text;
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

// A text of blanks and dashes alone comes back empty, so callers must be ready for a name that
// vanishes. Dashes at the front of other text stay.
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

// The letters are compared in upper case only, so a record with "n" or "e" fails unless
// NormalisePosition ran before.
std::string PositionFault(const PositionRec& pos) {
  if ((pos.NS != 'N' && pos.NS != 'S') || (pos.EW != 'E' && pos.EW != 'W')) return kPositionFault;
  if (std::string f = CoordinateFault(pos.Lat, 2, 90); !f.empty()) return f;
  return CoordinateFault(pos.Lon, 3, 180);
}

void NormalisePosition(PositionRec& pos) {
  pos.NS = UpperChar(pos.NS);
  pos.EW = UpperChar(pos.EW);
}

// ---------------------------------------------------------------------------
// The stored rule

std::string StoredName(std::string name) {
  name = QuotableText(std::move(name));
  // This must come before the trimming: "PAD @" becomes "PAD -" and then "PAD".
  for (char& c : name)
    if (c == '@') c = '-';
  name = TrimmedName(Upper(std::move(name)));
  TrimLeft(name);
  return name;
}

// Unlike StoredName, this keeps leading blanks, "@" and trailing dashes.
std::string StoredText(std::string text) {
  text = Upper(QuotableText(std::move(text)));
  TrimRight(text);
  return text;
}

// For "BUOY 10A" in 6 characters, k = 0 gives "BUOY 1", k = 2 "BUOY-1" and k = 3 "BUOY-2". Results
// go through StoredName again because a cut can end in a blank or dash, so they may be shorter
// than width.
std::string CutCandidate(const std::string& name, size_t width, int32_t k) {
  const std::string s = StoredName(name);
  if (width == 0) return "";
  if (k <= 0 || (k == 1 && s.size() <= width)) return StoredName(s.substr(0, width));
  // The last word, or the number a one-word name ends in, kept whole.
  std::string tail;
  if (const size_t blank = s.rfind(' '); blank != std::string::npos) {
    tail = s.substr(blank + 1);
  } else {
    // The scan starts at 1 because it looks for a digit after a non-digit: "LIGHT12B" gives the
    // tail "12B", and digits that open the name are no tail.
    for (size_t i = 1; i < s.size(); ++i)
      if (IsDigit(s[i]) && !IsDigit(s[i - 1])) {
        tail = s.substr(i);
        break;
      }
  }
  std::string t = s;
  // Blanks go one at a time from the end, and only until the name fits: "A B CDEF" in 7 becomes "A
  // BCDEF".
  while (t.size() > width) {
    const size_t blank = t.rfind(' ');
    if (blank == std::string::npos) break;
    t.erase(blank, 1);
  }
  if (k == 1) {
    if (t.size() <= width) return StoredName(t);
    // A tail that would fill the column is shortened from its front to leave room for one leading
    // character: "PIER 1234567" in 6 becomes "P34567".
    if (tail.size() >= width) tail = tail.substr(tail.size() - (width - 1));
    return StoredName(t.substr(0, width - tail.size()) + tail);
  }
  const std::string number = "-" + num::FormatInt(k - 1);
  if (number.size() >= width) return StoredName(number.substr(number.size() - width));
  // The front is trimmed before the number is joined, so "AB-CDEFG" in 5 gives "AB-1" and not
  // "AB--1".
  return StoredName(TrimmedName(t.substr(0, width - number.size())) + number);
}

std::string FirstCutName(const std::string& name, size_t width) {
  const std::string s = StoredName(name);
  if (width == 0 || s.size() <= width) return s;
  // The name is longer than width here, so index width is valid. "LIGHT 7A" in 7 has a digit on
  // one side of the cut only and takes the plain cut "LIGHT 7".
  const bool splitsNumber = IsDigit(s[width - 1]) && IsDigit(s[width]);
  return CutCandidate(s, width, splitsNumber ? 1 : 0);
}

std::vector<std::string> UniqueCutNames(const std::vector<std::string>& names, size_t width,
                                        std::string (*key)(const std::string&), bool numbersWhole) {
  return UniqueCutNames(names, width, std::vector<std::string (*)(const std::string&)>{key}, numbersWhole);
}

std::vector<std::string> UniqueCutNames(const std::vector<std::string>& names, size_t width,
                                        const std::vector<std::string (*)(const std::string&)>& keys,
                                        bool numbersWhole) {
  // One set of taken keys per key (the identity when null).
  std::vector<std::set<std::string>> taken(keys.size());
  // All keys are tested before any is stored, so a refused name leaves every set as it was.
  auto take = [&](const std::string& n) {
    std::vector<std::string> k(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      k[i] = keys[i] ? keys[i](n) : n;
      if (taken[i].count(k[i])) return false;
    }
    for (size_t i = 0; i < keys.size(); ++i) taken[i].insert(std::move(k[i]));
    return true;
  };
  std::vector<std::string> out(names.size());
  // Names that fit go first, so that no cut name can take theirs. With "HARBOUR" and "HARBOU" in
  // 6, the second stays and the first becomes "HARB-1".
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string s = StoredName(names[i]);
    if (s.size() <= width && take(s)) out[i] = s;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty input stays empty, but one that only cleans to nothing, such as "---", goes on and
    // gets a numbered name.
    if (!out[i].empty() || names[i].empty()) continue;
    if (const std::string first = FirstCutName(names[i], width); numbersWhole && !first.empty() && take(first)) {
      out[i] = first;
      continue;
    }
    // A repeated name that fits ends here too: a second "A" finds candidates 0 and 1 taken and
    // becomes "A-1".
    for (int32_t k = 0;; ++k) {
      const std::string c = CutCandidate(names[i], width, k);
      if (!c.empty() && take(c)) {
        out[i] = c;
        break;
      }
    }
  }
  return out;
}

std::string FreePointName(TWayPointClass& store, int32_t preferred) {
  // A number is free only if both lookups miss, since a point may bear the default name of a
  // number that is not its own.
  for (int32_t n = preferred < 1 ? 1 : preferred;; ++n) {
    const std::string name = DefaultPointName(n);
    if (!store.FindByNumber(n) && !store.FindByName(name)) return name;
  }
}

void NormaliseWaypoint(TWayPointRec& node, bool chartPoint, TWayPointClass* store) {
  WayPointRec& w = node.Data;
  w.Name = StoredName(std::move(w.Name));
  if (chartPoint) {
    if (w.Name.empty() || w.Name[0] != 'A') w.Name = DefaultPointName(node.Number);
  } else if (w.Name.empty()) {
    w.Name = store ? FreePointName(*store, node.Number) : DefaultPointName(node.Number);
  }
  w.Comment = StoredText(std::move(w.Comment));
  NormalisePosition(w.Pos);
  if (!IsDigit(w.Icon)) w.Icon = '0';
  if (w.ChartDatum < -1 || w.ChartDatum > 1) w.ChartDatum = -1;
}

std::string WaypointFault(const WayPointRec& w) { return PositionFault(w.Pos); }

// The node keeps its normalised values even when the result is false.
bool ApplyWaypointRule(TWayPointRec& node, bool chartPoint, TWayPointClass* store) {
  NormaliseWaypoint(node, chartPoint, store);
  return WaypointFault(node.Data).empty();
}

void RefusedRecords::Add(const std::string& label) {
  ++count_;
  if (first_.size() < kLabelsShown) first_.push_back(label);
}

std::string RefusedRecords::Text(const std::string& what) const {
  return count_ == 0 ? std::string() : SkippedText(count_, what, first_);
}

std::string RefusedLabel(const TWayPointRec& node) {
  const std::string name = StoredName(node.Data.Name);
  return name.empty() ? "#" + num::FormatInt(node.Number) : name;
}

std::string SkippedText(int32_t count, const std::string& what) {
  return num::FormatInt(count) + " " + what + " skipped: a position that the record rules refuse";
}

// The dots appear only when more were skipped than named: 7 refusals with 5 labels end in ", ...",
// and an empty list adds nothing.
std::string SkippedText(int32_t count, const std::string& what, const std::vector<std::string>& names) {
  std::string text = SkippedText(count, what);
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? ": " : ", ") + names[i];
  if (count > static_cast<int32_t>(names.size()) && !names.empty()) text += ", ...";
  return text;
}

void NormaliseRoute(TRouteRec& route) {
  route.Name = QuotableText(std::move(route.Name));
  TrimRight(route.Name);
}

std::string RouteFault(const TRouteRec& route) { return HasControlOrQuote(route.Name) ? kNameFault : ""; }

bool ApplyRouteRule(TRouteRec& route) {
  NormaliseRoute(route);
  return RouteFault(route).empty();
}

std::vector<std::string> RouteListNames(const std::string& list) {
  std::vector<std::string> names;
  if (list.size() < 2 || list.front() != '@' || list.back() != '@') return names;
  // The closing "@" guarantees that find succeeds; npos + 1 would wrap to 0 and restart the scan.
  // "@@" yields one empty name.
  for (size_t start = 1; start < list.size();) {
    const size_t at = list.find('@', start);
    names.push_back(StoredName(list.substr(start, at - start)));
    start = at + 1;
  }
  return names;
}

void NormaliseTrackPoint(TTrackPointRec& point) { NormalisePosition(point.Pos); }

std::string TrackPointFault(const TTrackPointRec& point) { return PositionFault(point.Pos); }

bool ApplyTrackPointRule(TTrackPointRec& point) {
  NormaliseTrackPoint(point);
  return TrackPointFault(point).empty();
}

// ---------------------------------------------------------------------------
// The typed rule

std::string TypedNameFault(const std::string& name) { return IsValidName(name) ? "" : kNameFault; }

std::string TypedWaypointFault(const WayPointRec& w) {
  if (std::string f = TypedNameFault(w.Name); !f.empty()) return f;
  if (HasControlOrQuote(w.Comment)) return kTextFault;
  return PositionFault(w.Pos);
}

}  // namespace rules
