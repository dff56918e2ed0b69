/*
 * Does the work of a waypoint and route manager on the stores it is handed, without touching a
 * widget: list lines by letter, a date tree of routes, numbering, slot edits, field checks and a
 * text report. The lines and trees it returns hold raw pointers to store nodes, so they are good
 * only while those nodes exist. GroupRoutesByDay makes the tree that RenumberRoutesByTree numbers
 * from. ManagerStoreFields writes without checking, so ManagerStoreFault has to pass the same
 * fields first.
 */
#include "records/DatabaseLogic.h"

#include <algorithm>
#include <map>

#include "charts/MapRoutes.h"
#include "core/RecordRules.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "linechart/ChartDatabaseLogic.h"

namespace {

// Changes ASCII letters only; an accented letter stays as it is and so lands on the tab of other
// names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Fills up to six characters to align what follows, and never cuts: "AB" gets four spaces, a name
// of eight stays whole.
std::string Pad6(const std::string& s) { return s.size() >= 6 ? s : s + std::string(6 - s.size(), ' '); }

std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

// With 12 points and 3 marked, "Waypoints:" becomes "Waypoints:12, marked for GPS upload: 3". The
// second part is left out when nothing is marked.
std::string MarkedLabel(const std::string& head, int32_t count, int32_t marked) {
  std::string s = head + num::FormatInt(count);
  if (marked != 0) s += ", marked for GPS upload: " + num::FormatInt(marked);
  return s;
}

// The first word of a node text as an integer.
bool FirstNumber(const std::string& text, int64_t& value) {
  // Without a space, find gives npos and substr takes the whole text, so a bare "2024" parses too.
  const size_t end = text.find(' ');
  return num::ParseInt64(std::string_view(text).substr(0, end), value);
}

std::string DateText(TDateTime when) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(when, y, m, d);
  return num::FormatInt(y) + "-" + Two(m) + "-" + Two(d);
}

std::string TimeText(TDateTime when) {
  int h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeTime(when, h, mi, s, ms);
  return Two(h) + ":" + Two(mi) + ":" + Two(s);
}

// The first and last names of a route (the store's text rules).
std::string FromTo(const TRouteRec& route, int32_t style, TWayPointClass* points) {
  // An empty store, built on the first call, gives access to FromToText, which is a member of the
  // class.
  static const TRouteClass rules(false, "", 0);
  return rules.FromToText(&route, style, points);
}

}  // namespace

// Decides by the first character: "Buoy" goes to 'b', while an empty name or one that starts with
// a digit goes to OtherNamesTab.
char WaypointTabOf(const std::string& name) {
  const char c = name.empty() ? OtherNamesTab : Lower(name[0]);
  return c >= 'a' && c <= 'z' ? c : OtherNamesTab;
}

// The last index is the tab of other names; an index out of range falls back to 'a'.
char WaypointTabLetter(int index) {
  if (index == WaypointTabCount - 1) return OtherNamesTab;
  return static_cast<char>('a' + (index >= 0 && index < 26 ? index : 0));
}

// The way back from WaypointTabLetter, for either case of letter: 'C' gives 2. A character without
// a tab gives 0.
int WaypointTabIndex(char letter) {
  if (letter == OtherNamesTab) return WaypointTabCount - 1;
  const char c = Lower(letter);
  return c >= 'a' && c <= 'z' ? c - 'a' : 0;
}

std::vector<ManagerListLine> ManagerListLines(TWayPointClass* store, char letter) {
  std::vector<ManagerListLine> lines;
  if (!store) return lines;
  // OtherNamesTab is compared as it stands and a letter in lower case, the same form that
  // WaypointTabOf returns.
  const char want = letter == OtherNamesTab ? OtherNamesTab : Lower(letter);
  for (TWayPointRec* p = store->Newest; p; p = p->Older) {
    const std::string& name = p->Data.Name;
    if (WaypointTabOf(name) != want) continue;
    lines.push_back({Pad6(name) + " " + p->Data.Comment, p});
  }
  // Sorts by the bytes of the padded text. Lines with equal text keep the store's order, newest
  // first.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ManagerListLine& a, const ManagerListLine& b) { return a.Text < b.Text; });
  return lines;
}

// Compares addresses and never reads through node, so a pointer kept from earlier can be checked
// before it is used.
bool WaypointInStore(const TWayPointClass* store, const TWayPointRec* node) {
  if (!store || !node) return false;
  for (const TWayPointRec* p = store->Newest; p; p = p->Older)
    if (p == node) return true;
  return false;
}

std::string WaypointsLabelText(const TWayPointClass* store) {
  return MarkedLabel("Waypoints:", store ? store->Count : 0, store ? store->UploadCount() : 0);
}

std::string RoutesLabelText(const TRouteClass* routes) {
  return MarkedLabel("Routes:", routes ? routes->Count : 0, routes ? routes->UploadCount() : 0);
}

// Returns a filled record by value; it takes its number and name from the store but is not added
// to it here.
TWayPointRec NewManagerWaypoint(TWayPointClass& store) {
  TWayPointRec w;
  w.Number = NewWaypointNumber(store);
  w.Data.Pos = {"5200.000", 'N', "00500.000", 'E'};
  w.Data.Name = NewWaypointName(store);
  w.Data.Icon = '0';
  w.Data.Comment = std::string(22, '-');
  w.Data.ChartDatum = -1;
  w.Extra = false;
  w.Upload = false;
  w.RouteUseCount = 0;
  return w;
}

// Number and name move on together. With a highest number of 7 the result is 8, or 9 if searchFree
// is set and the name of 8 is taken. Without searchFree the name may already be in use.
void NextRouteNumber(TRouteClass& routes, bool searchFree, int32_t& number, std::string& name) {
  number = routes.MaxNumber() + 1;
  name = RouteNumberName(number);
  while (searchFree && routes.FindByName(name)) name = RouteNumberName(++number);
}

// Orders by the leading number, largest first: "12 ..." comes before "3 ...", which a text
// comparison would turn round. Equal numbers, or a text without one, compare as 0.
int32_t RouteNodeCompare(const std::string& a, const std::string& b) {
  int64_t x = 0, y = 0;
  if (!FirstNumber(a, x) || !FirstNumber(b, y) || x == y) return 0;
  return x > y ? -1 : 1;
}

// The day comes first because RouteNodeCompare reads the leading number of a node text.
std::string RouteDayText(const TRouteRec& route, TWayPointClass* points) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(route.When, y, m, d);
  return num::FormatInt(d) + " " + FromTo(route, 0, points) + " R" + route.Name;
}

// The year map sorts downwards, while months and days sort upwards and are walked from the end, so
// the latest date comes first at each level. Routes of one day stay in store order, oldest first.
std::vector<RouteYearNode> GroupRoutesByDay(TRouteClass& routes, TWayPointClass* points) {
  // year -> month -> day -> routes in list order
  std::map<int, std::map<int, std::map<int, std::vector<TRouteRec*>>>, std::greater<int>> byYear;
  for (TRouteRec* r = routes.Oldest; r; r = r->Newer) {
    int y = 0, m = 0, d = 0;
    dt::DecodeDate(r->When, y, m, d);
    byYear[y][m][d].push_back(r);
  }
  std::vector<RouteYearNode> tree;
  tree.reserve(byYear.size());
  for (auto& [year, months] : byYear) {
    RouteYearNode yn{num::FormatInt(year), {}};
    for (auto mi = months.rbegin(); mi != months.rend(); ++mi) {
      RouteMonthNode mn{num::FormatInt(mi->first), {}};
      // Each route gets a node of its own, so two routes on one day make two entries with the same
      // leading number.
      for (auto di = mi->second.rbegin(); di != mi->second.rend(); ++di)
        for (TRouteRec* r : di->second) mn.Days.push_back({RouteDayText(*r, points), r});
      yn.Months.push_back(std::move(mn));
    }
    tree.push_back(std::move(yn));
  }
  return tree;
}

std::vector<TRouteRec*> RoutesInTreeOrder(const std::vector<RouteYearNode>& tree) {
  std::vector<TRouteRec*> out;
  for (const RouteYearNode& y : tree)
    for (const RouteMonthNode& m : y.Months)
      for (const RouteDayNode& d : m.Days) out.push_back(d.Route);
  return out;
}

// Numbers downwards from the count: with three routes the top one gets 3 and the last gets 1.
// Returns false, and leaves the store unmodified, when the numbers and names already fit.
bool RenumberRoutesByTree(TRouteClass& routes, const std::vector<RouteYearNode>& tree) {
  const std::vector<TRouteRec*> order = RoutesInTreeOrder(tree);
  int32_t n = static_cast<int32_t>(order.size());
  bool changed = false;
  for (TRouteRec* r : order) {
    const std::string name = RouteNumberName(n);
    if (r->Number != n || r->Name != name) {
      r->Number = n;
      routes.Rename(r, name);
      changed = true;
    }
    --n;
  }
  if (changed) {
    // Runs once after the loop, because two routes can share a name on the way: when 1 and 2
    // change places, the first becomes 2 while the other still bears it.
    routes.Reindex();
    routes.SetModified();
  }
  return changed;
}

// Counts from zero again. A waypoint that a route visits twice counts twice, numbers without a
// waypoint are skipped, and without routes the counts stay at zero.
void RecountRouteUses(TWayPointClass* points, TRouteClass* routes) {
  if (!points) return;
  points->ResetRouteUseCounts();
  if (!routes) return;
  for (TRouteRec* r = routes->Oldest; r; r = r->Newer) {
    if (!r->Points) continue;
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      if (TWayPointRec* w = points->FindByNumber(n->Value)) ++w->RouteUseCount;
  }
}

// Puts the chosen waypoint into a slot, or empties the slot when chosen is null. A slot is the key
// of a list node; -1 appends. Returns the name to show, empty after a removal.
std::string ApplySlotChoice(TRouteRec& route, int32_t slot, const TWayPointRec* chosen, int32_t maxRoutePoints) {
  if (!route.Points) route.Points = std::make_unique<TIntList>();
  TIntList& list = *route.Points;
  IntListNode* at = slot > 0 ? list.FindKey(slot) : nullptr;
  if (chosen) {
    if (at) at->Value = chosen->Number;
    else if (slot == -1) list.Add(list.Count + 1, chosen->Number);
    else list.Add(slot, chosen->Number);
    return chosen->Data.Name;
  }
  if (at) {
    // The node that at points to is gone after this. The keys above then close the gap: removing
    // slot 2 of 1, 2, 3, 4 leaves 1, 2, 3. Keys beyond maxRoutePoints are not moved.
    list.Delete(slot);
    for (IntListNode* n = list.Oldest; n; n = n->Newer)
      if (n->Key > slot && n->Key <= maxRoutePoints) --n->Key;
    // Keys changed in place: rebuild so the list's highest key follows.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (IntListNode* n = list.Oldest; n; n = n->Newer) pairs.emplace_back(n->Key, n->Value);
    list.Clear();
    for (const auto& [k, v] : pairs) list.Add(k, v);
  }
  return "";
}

// Rebuilds the list in ascending slot order, so nodes with keys 3, 1, 5 come out as 1, 3, 5, and
// only then renumbers. The pairs are copied first because Clear empties the list.
void OrderRoutePointsBySlot(TRouteRec& route) {
  if (!route.Points) return;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (IntListNode* n = route.Points->Oldest; n; n = n->Newer) pairs.emplace_back(n->Key, n->Value);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  route.Points->Clear();
  for (const auto& [k, v] : pairs) route.Points->Add(k, v);
  RenumberRoutePoints(route);
}

// Points whose number has no waypoint go to Missing by number; without a waypoint store that is
// all of them.
RouteShowRec RouteShowData(const TRouteRec& route, TWayPointClass* points) {
  RouteShowRec s;
  s.Caption = "Route : " + DateText(route.When) + ", internal name R" + route.Name;
  if (!route.Points) return s;
  for (IntListNode* n = route.Points->Oldest; n; n = n->Newer) {
    TWayPointRec* w = points ? points->FindByNumber(n->Value) : nullptr;
    if (!w) {
      s.Missing.push_back(n->Value);
      continue;
    }
    s.Names.push_back(w->Data.Name);
    // Key 1 fills index 0, and keys outside 1 to 20 have no slot, though their names are still in
    // Names.
    if (n->Key >= 1 && n->Key <= 20) s.Slots[n->Key - 1] = w->Data.Name;
  }
  return s;
}

// Only sets marks; waypoints marked before and not on this route keep theirs.
void MarkRouteWaypoints(const TRouteRec& route, TWayPointClass* points) {
  if (!route.Points || !points) return;
  for (IntListNode* n = route.Points->Oldest; n; n = n->Newer)
    if (TWayPointRec* w = points->FindByNumber(n->Value)) w->Upload = true;
}

std::string RouteDeleteQuestion(const TRouteRec& route, TWayPointClass* points) {
  const std::string fromTo = FromTo(route, 2, points);
  const std::string number = num::FormatInt(route.Number);
  // Without points there are no end names to show, so the question gives the index alone.
  if (!route.Points || route.Points->Count == 0) return "Remove Route with index " + number + " ?";
  return "Remove Route : " + fromTo + "\rwith index " + number + " ?";
}

int32_t ConvertWaypointDatum(TWayPointClass& store) { return ConvertChartDatum(store); }

// Reports only what is marked for upload. A null waypoint store leaves out its section, and a null
// route store ends the report after the waypoints.
std::vector<std::string> ClipboardReport(TWayPointClass* points, TRouteClass* routes) {
  std::vector<std::string> lines;
  const std::string rule55(55, '-');
  if (points) {
    lines.push_back("WAYPOINTS");
    lines.push_back(rule55);
    std::vector<std::string> marked;
    for (TWayPointRec* p = points->Newest; p; p = p->Older) {
      if (!p->Upload) continue;
      const WayPointRec& d = p->Data;
      marked.push_back(d.Name + "\t" + LatDisplayText(d.Pos.Lat) + " " + std::string(1, d.Pos.NS) + "\t" +
                       LonDisplayText(d.Pos.Lon) + " " + std::string(1, d.Pos.EW) + "\t" + d.Comment);
    }
    // Each line starts with the name, so sorting whole lines sorts by name.
    std::sort(marked.begin(), marked.end());
    lines.insert(lines.end(), marked.begin(), marked.end());
  }
  if (!routes) return lines;
  lines.push_back(" ");
  lines.push_back("ROUTES");
  lines.push_back(rule55);
  int32_t reported = 0;
  double total = 0;
  for (TRouteRec* r = routes->Oldest; r; r = r->Newer) {
    if (!r->Upload || !r->Points) continue;
    const double length = RouteLength(*r, points);
    total += length;
    ++reported;
    lines.push_back("Route        : " + FromTo(*r, 2, points));
    lines.push_back("distance     : " + num::FormatFixed(length, 2) + " nm");
    lines.push_back("date         : " + DateText(r->When));
    lines.push_back((r->DepartArrival == 1 ? "arrival      : " : "departure    : ") + TimeText(r->When));
    lines.push_back("average speed: " + num::FormatGeneral(r->Speed));
    lines.push_back("");
    // Rounds up to lines of five: 7 points give (7 + 4) / 5 = 2 lines.
    const int32_t groups = (r->Points->Count + 4) / 5;
    for (int32_t g = 0; g < groups; ++g) {
      std::string line = g == 0 ? r->Name : "";
      for (int32_t i = 1; i <= 5; ++i) {
        // Looks up by slot key, not by place in the list: the second field of the second line is
        // key 1 * 5 + 2 = 7. With points 1 to 7, the last three fields of that line are dashes.
        IntListNode* n = r->Points->FindKey(g * 5 + i);
        TWayPointRec* w = n && points ? points->FindByNumber(n->Value) : nullptr;
        line += "\t" + (w ? Pad6(w->Data.Name) : std::string("------"));
      }
      lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back(std::string(46, '-'));
  }
  // A sum is worth printing only for more than one route and a length above nothing.
  if (reported > 1 && total != 0) {
    lines.push_back("");
    lines.push_back("CUMULATIVE RESULT");
    lines.push_back(rule55);
    lines.push_back("");
    lines.push_back("total        : " + num::FormatInt(reported) + " routes");
    lines.push_back("distance     : " + num::FormatFixed(total, 2) + " nm");
    lines.push_back("");
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Store checks.

std::string ManagerStoreFault(WaypointFields& f, const TWayPointRec* node, TWayPointClass* store) {
  // Against an existing node only edited fields are checked, so an old value that breaks a rule
  // does not block a change elsewhere. The first fault found is returned; an empty text means
  // none.
  const EditedFields edited = node ? EditedAgainst(f, node->Data) : EditedFields{};
  std::string error;
  if (edited.Lat) {
    if (!CheckDegreesText(f.LatDeg, false, error)) return error;
    // The minutes check needs the degrees as well, so the degrees must have passed first.
    if (!CheckMinutesText(f.LatMin, DegreesExitText(f.LatDeg, false), false, error)) return error;
  }
  if (edited.Lon) {
    if (!CheckDegreesText(f.LonDeg, true, error)) return error;
    if (!CheckMinutesText(f.LonMin, DegreesExitText(f.LonDeg, true), true, error)) return error;
  }
  if (edited.Name) {
    const std::string original = node ? node->Data.Name : std::string();
    error = WaypointNameFault(f.Name, true, original, store);
    if (error.empty() && store) {
      // Another node that already carries the name (the dialog's rule lets a
      // name equal to the original pass).
      const TWayPointRec* other = store->FindByName(rules::TrimmedName(UpperText(f.Name)));
      if (other && other != node) error = "Name already in list !";
    }
    if (!error.empty()) return error;
  }
  return edited.Comment ? WaypointCommentFault(f.Comment) : std::string();
}

void ManagerStoreFields(const WaypointFields& f, bool upload, TWayPointRec& node, TWayPointClass& store) {
  // Must be worked out before Rename and Move change the node it compares with.
  const EditedFields edited = EditedAgainst(f, node.Data);
  const WayPointRec w = WaypointFromFields(f);
  if (edited.Name) store.Rename(&node, w.Name);
  // Starts from the stored position, so an unedited coordinate keeps its exact text. The
  // hemisphere letters come from the fields in any case.
  PositionRec pos = node.Data.Pos;
  pos.NS = w.Pos.NS;
  pos.EW = w.Pos.EW;
  if (edited.Lat) pos.Lat = w.Pos.Lat;
  if (edited.Lon) pos.Lon = w.Pos.Lon;
  store.Move(&node, pos);
  // An empty icon or a negative datum index means no choice was made, and the stored value stays.
  if (!f.Icon.empty()) node.Data.Icon = w.Icon;
  if (f.DatumIndex >= 0) node.Data.ChartDatum = w.ChartDatum;
  if (edited.Comment) node.Data.Comment = w.Comment;
  node.Upload = upload;
}
