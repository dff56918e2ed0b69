/*
 * Works on the chart point and line stores without a window: proposes names, edits the 20 slots of
 * a line, shifts datums, deletes unreferenced points and builds the clipboard text. A line refers
 * to points by number, through a list whose key is the slot and whose value is the point number; a
 * number without a point is tolerated. Point names and positions go through the store's Rename and
 * Move, the other fields are written directly. SetModified is not called here, so the caller must
 * do that. ChartPointStoreFault has to pass before StoreChartPointFields writes the same fields.
 */
#include "linechart/ChartDatabaseLogic.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/Dynrec.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

std::string NewChartPointName(TWayPointClass& points, int32_t number) { return rules::FreePointName(points, number); }

void NewChartLineName(TRouteClass& lines, int32_t& number, std::string& name) {
  number = lines.MaxNumber() + 1;
  name = RouteNumberName(number);
  // Bounded by the number of lines: each step passes a line of that name.
  for (int32_t guard = 0; guard <= lines.Count; ++guard) {
    TRouteRec* taken = lines.FindByName(name);
    if (!taken) return;
    number = taken->Number + 1;
    name = RouteNumberName(number);
  }
}

// Counts start from zero, so a repeated call gives the same result. A point in two slots counts
// twice, and a number that no point bears is skipped.
void RecountChartPointUse(TWayPointClass& points, TRouteClass& lines) {
  for (TWayPointRec* p = points.Oldest; p; p = p->Newer) p->RouteUseCount = 0;
  for (TRouteRec* r = lines.Oldest; r; r = r->Newer) {
    if (!r->Points) continue;
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      if (TWayPointRec* p = points.FindByNumber(n->Value)) ++p->RouteUseCount;
  }
}

void SetChartLineSlot(TRouteRec& line, int32_t slot, int32_t number) {
  if (!line.Points) line.Points = std::make_unique<TIntList>();
  // An entry already at this key is overwritten, so the slot keeps a single entry.
  if (IntListNode* n = line.Points->FindKey(slot)) n->Value = number;
  else line.Points->Add(slot, number);
}

// Emptying slot 2 of a line with slots 1, 2, 3 and 5 leaves 1, 2 and 4: keys 3 and 5 each drop by
// one. An already empty slot changes nothing, so later slots stay put then.
void EmptyChartLineSlot(TRouteRec& line, int32_t slot) {
  if (!line.Points || !line.Points->FindKey(slot)) return;
  line.Points->Delete(slot);
  std::vector<std::pair<int32_t, int32_t>> entries;
  for (IntListNode* n = line.Points->Oldest; n; n = n->Newer)
    entries.emplace_back(n->Key > slot && n->Key <= 20 ? n->Key - 1 : n->Key, n->Value);
  line.Points->Clear();
  for (auto [k, v] : entries) line.Points->Add(k, v);
}

void StoreChartLineSlots(TRouteRec& line) {
  if (!line.Points) return;
  std::vector<std::pair<int32_t, int32_t>> entries;
  for (IntListNode* n = line.Points->Oldest; n; n = n->Newer) entries.emplace_back(n->Key, n->Value);
  // The stable sort keeps entries with equal keys in their list order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  line.Points->Clear();
  for (auto [k, v] : entries) line.Points->Add(k, v);
  RenumberRoutePoints(line);
}

int32_t ConvertChartDatum(TWayPointClass& points) {
  int32_t moved = 0;
  for (TWayPointRec* p = points.Oldest; p; p = p->Newer) {
    // Only datum -1 and 0 are shifted. A moved point ends with 1, so a second run does not shift
    // it again.
    if (p->Data.ChartDatum != -1 && p->Data.ChartDatum != 0) continue;
    const double lat = PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS) - 0.00075;
    const double lon = PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW) - 0.00165;
    PositionRec pos;
    pos.NS = 'N';
    pos.EW = 'E';
    pos.Lat = DegreesToPosText(pos.NS, lat);
    pos.Lon = DegreesToPosText(pos.EW, lon);
    points.Move(p, pos);
    p->Data.ChartDatum = 1;
    ++moved;
  }
  return moved;
}

int32_t CleanUpChartPoints(TWayPointClass& points, TRouteClass& lines) {
  points.ResetRouteUseCounts();
  lines.UpdateBoundsAndUseCounts(&points);
  // Numbers are gathered first because deleting a node during the walk would break the step to its
  // Newer neighbour.
  std::vector<int32_t> unused;
  for (TWayPointRec* p = points.Oldest; p; p = p->Newer)
    if (p->RouteUseCount == 0) unused.push_back(p->Number);
  for (int32_t n : unused) points.Delete(n);
  return static_cast<int32_t>(unused.size());
}

std::string ChartClipboardText(TWayPointClass& points, TRouteClass& lines) {
  std::vector<std::string> pointLines;
  for (TWayPointRec* p = points.Oldest; p; p = p->Newer) {
    const WayPointRec& w = p->Data;
    pointLines.push_back(w.Name + "\t" + LatDisplayText(w.Pos.Lat) + " " + w.Pos.NS + "\t" + LonDisplayText(w.Pos.Lon) +
                         " " + w.Pos.EW + "\t" + w.Comment);
  }
  std::sort(pointLines.begin(), pointLines.end());
  std::string out = "CHARTPOINTS\n-----------\n";
  for (const std::string& l : pointLines) out += l + "\n";
  if (lines.Count > 0) {
    out += " \nCHARTLINES\n----------\n";
    for (TRouteRec* r = lines.Oldest; r; r = r->Newer) {
      if (!r->Points) continue;
      // Twenty slots print as four rows of five: row 0 holds slots 1 to 5, row 3 holds 16 to 20,
      // and only row 0 bears the line's name. An empty slot shows dashes, a slot whose point is
      // gone shows six blanks.
      for (int32_t row = 0; row < 4; ++row) {
        std::string text = row == 0 ? r->Name : std::string();
        for (int32_t slot = row * 5 + 1; slot <= row * 5 + 5; ++slot) {
          std::string name = "------";
          if (IntListNode* n = r->Points->FindKey(slot)) {
            TWayPointRec* p = points.FindByNumber(n->Value);
            name = PadOrCut(p ? p->Data.Name : std::string(), 6, ' ');
          }
          text += "\t" + name;
        }
        out += text + "\n";
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The point "Store".

std::string ChartPointStoreFault(WaypointFields& f, TWayPointClass* points, const std::string& originalName) {
  // The checks write the texts they passed back ("1,5" minutes become
  // "1.5"), so that what is stored is what was checked.
  std::string error;
  // Degrees come before minutes because the minute checks need the accepted degree texts.
  if (!CheckDegreesText(f.LatDeg, false, error)) return error;
  if (!CheckDegreesText(f.LonDeg, true, error)) return error;
  const std::string latDeg = DegreesExitText(f.LatDeg, false), lonDeg = DegreesExitText(f.LonDeg, true);
  if (!CheckMinutesText(f.LatMin, latDeg, false, error)) return error;
  if (!CheckMinutesText(f.LonMin, lonDeg, true, error)) return error;
  std::string fault = WaypointNameFault(f.Name, true, originalName, points);
  if (!fault.empty()) return fault;
  // The chart file names every point not beginning with "A" after its number.
  if (rules::TrimmedName(UpperText(f.Name))[0] != 'A') return kChartNameFault;
  return WaypointCommentFault(f.Comment);
}

void StoreChartPointFields(TWayPointClass& points, TWayPointRec* node, const WaypointFields& f) {
  if (!node) return;
  points.Rename(node, WaypointFromFields(f).Name);
  PositionRec pos;
  pos.NS = f.NS;
  pos.EW = f.EW;
  pos.Lat = PositionFromParts(f.LatDeg, f.LatMin, false);
  pos.Lon = PositionFromParts(f.LonDeg, f.LonMin, true);
  points.Move(node, pos);
  if (!f.Icon.empty()) node->Data.Icon = f.Icon[0];
  // The combo index 0, 1 or 2 is stored as datum -1, 0 or 1; any other index leaves the old datum.
  if (f.DatumIndex >= 0 && f.DatumIndex <= 2) node->Data.ChartDatum = f.DatumIndex - 1;
  node->Data.Comment = UpperText(f.Comment);
  node->Data.Picture.clear();
}
