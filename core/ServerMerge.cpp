#include "core/ServerMerge.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/RecordRules.h"
#include "core/SqlNames.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

// "A" and digits: a name the stores give a point that came without one.
bool IsDefaultName(const std::string& name) {
  return name.size() >= 2 && name[0] == 'A' && rules::AllDigits(name.substr(1));
}

std::string PositionKey(const PositionRec& p) { return p.Lat + p.NS + p.Lon + p.EW; }

}  // namespace

UnnamedPoints::UnnamedPoints(const TWayPointClass& project) {
  for (const TWayPointRec* p = project.Newest; p; p = p->Older) Add(p);
}

void UnnamedPoints::Add(const TWayPointRec* point) {
  if (IsDefaultName(point->Data.Name)) byPlace_[PositionKey(point->Data.Pos)].push_back(point);
}

const TWayPointRec* UnnamedPoints::Find(const TWayPointRec& row) const {
  auto it = byPlace_.find(PositionKey(row.Data.Pos));
  if (it == byPlace_.end()) return nullptr;
  for (const TWayPointRec* p : it->second) {
    TWayPointRec same = row;
    same.Newer = same.Older = nullptr;
    same.Data.Name = p->Data.Name;
    if (SameWaypointData(p, &same)) return p;
  }
  return nullptr;
}

std::string UnnamedRowName(const TWayPointRec& row, const UnnamedPoints* unnamed, TWayPointClass* project,
                           TWayPointClass& rows) {
  if (const TWayPointRec* same = unnamed ? unnamed->Find(row) : nullptr; same && rows.NameIsFree(same->Data.Name))
    return same->Data.Name;
  std::string name = row.Data.Name;
  for (int32_t n = row.Number; project && !project->NameIsFree(name);) name = rules::FreePointName(rows, ++n);
  return name;
}

namespace {
// The names the data comparison gives the server's nameless rows, by row:
// the rows from the first, each under the stored rule beside the rows before
// it, then UnnamedRowName.
std::unordered_map<const TWayPointRec*, std::string> UnnamedRowNames(const TWayPointClass& server,
                                                                     TWayPointClass& project,
                                                                     const UnnamedPoints& unnamed) {
  std::unordered_map<const TWayPointRec*, std::string> names;
  TWayPointClass before(false, "", 0);
  for (const TWayPointRec* row = server.Oldest; row; row = row->Newer) {
    TWayPointRec w = *row;
    w.Newer = w.Older = nullptr;
    const bool nameless = rules::StoredName(w.Data.Name).empty();
    if (!rules::ApplyWaypointRule(w, false, &before)) continue;
    if (nameless) {
      w.Data.Name = UnnamedRowName(w, &unnamed, &project, before);
      names[row] = w.Data.Name;
    }
    before.Add(w);
  }
  return names;
}
}  // namespace

int32_t MergeServerWaypoints(TWayPointClass& project, const TWayPointClass& server, int32_t* refused,
                             std::vector<std::string>* moved) {
  int32_t changed = 0, skipped = 0;
  bool overwritten = false;
  UnnamedPoints unnamed(project);
  // A nameless row is named as the data comparison names it.
  const auto unnamedNames = UnnamedRowNames(server, project, unnamed);
  const SqlPointNames serverNames(project);
  // New numbers are above every number a route of the project names.
  const int32_t floor = NewWaypointNumber(project) - 1;
  auto next = [&] { return std::max(project.MaxNumber(), floor) + 1; };
  for (const TWayPointRec* row = server.Newest; row; row = row->Older) {
    TWayPointRec point = *row;
    point.Newer = point.Older = nullptr;
    const bool nameless = rules::StoredName(row->Data.Name).empty();
    point.Number = next();
    if (nameless) {
      auto it = unnamedNames.find(row);
      if (it != unnamedNames.end()) point.Data.Name = it->second;
    }
    if (!rules::ApplyWaypointRule(point, project.IsChartData, &project)) {
      ++skipped;
      continue;
    }
    if (nameless) {
      // The same data at the same place under a default name is the point an
      // earlier import made of this row.
      if (unnamed.Find(point)) continue;
      if (!project.NameIsFree(point.Data.Name)) point.Data.Name = rules::FreePointName(project, point.Number);
      unnamed.Add(project.Add(point));
      ++changed;
      continue;
    }
    if (SqlRowOfPoint(project, serverNames, point)) continue;
    TWayPointRec* own = project.FindByName(point.Data.Name);
    if (own == nullptr) {
      project.Add(point);
      ++changed;
    } else if (!SameWaypointData(own, &point)) {
      // The server wins: a point it moves is named in the import's box.
      if (moved && (own->Data.Pos.Lat != point.Data.Pos.Lat || own->Data.Pos.NS != point.Data.Pos.NS ||
                    own->Data.Pos.Lon != point.Data.Pos.Lon || own->Data.Pos.EW != point.Data.Pos.EW))
        moved->push_back(own->Data.Name);
      const int32_t number = own->Number;
      CopyWaypoint(&point, own);
      own->Number = number;
      overwritten = true;
      ++changed;
    }
  }
  if (overwritten) {
    // CopyWaypoint wrote past the store's indexes.
    project.Reindex();
    project.SetModified();
  }
  if (refused) *refused = skipped;
  return changed;
}

int32_t MergeServerRoutes(TRouteClass& project, const TRouteClass& server) {
  // The project's routes by second, newest first; a route leaves its bucket
  // once a server route has matched it.
  std::unordered_map<int64_t, std::vector<TRouteRec*>> bySecond;
  for (TRouteRec* r = project.Newest; r; r = r->Older) bySecond[RouteSecond(r->When)].push_back(r);

  int32_t changed = 0;
  bool overwritten = false;
  for (const TRouteRec* s = server.Newest; s; s = s->Older) {
    std::vector<TRouteRec*>* bucket = nullptr;
    if (auto it = bySecond.find(RouteSecond(s->When)); it != bySecond.end() && !it->second.empty())
      bucket = &it->second;
    if (bucket == nullptr) {
      TRouteRec copy(*s);
      copy.Number = project.MaxNumber() + 1;
      project.Add(copy);
      ++changed;
      continue;
    }
    size_t pick = 0;
    bool equal = false;
    for (size_t i = 0; i < bucket->size() && !equal; ++i) {
      bool planner = false, points = false;
      if (CompareRoutes((*bucket)[i], s, planner, points)) {
        pick = i;
        equal = true;
      }
    }
    TRouteRec* own = (*bucket)[pick];
    bucket->erase(bucket->begin() + static_cast<std::ptrdiff_t>(pick));
    if (equal) continue;
    const int32_t number = own->Number;
    CopyRoute(s, own);
    own->Number = number;
    overwritten = true;
    ++changed;
  }
  if (overwritten) {
    project.Reindex();
    project.SetModified();
  }
  return changed;
}

int32_t MergeServerTrack(TTrackPointClass& project, const TTrackPointClass& server, int32_t* refused) {
  int32_t added = 0, skipped = 0;
  for (const TTrackPointRec* p = server.First; p; p = p->Later) {
    TTrackPointRec copy;
    CopyTrackPoint(p, &copy);
    if (!rules::ApplyTrackPointRule(copy)) {
      ++skipped;
      continue;
    }
    if (project.HasTime(p->Stamp)) continue;
    copy.Id = project.NextId();
    if (project.Add(copy)) ++added;
    else ++skipped;
  }
  if (refused) *refused = skipped;
  return added;
}
