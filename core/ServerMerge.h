// Records read from the MySQL server merged into the project's stores: the
// server wins where a record exists on both sides, and no project record is
// deleted.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TWayPointClass;
struct TWayPointRec;
class TRouteClass;
class TTrackPointClass;

// The project's points of a default name by place: a server row without a
// name is the point an earlier import made of it there (its data under that
// name), and no other.
class UnnamedPoints {
 public:
  explicit UnnamedPoints(const TWayPointClass& project);
  // The point that is this nameless row (put through the stored rule), or null.
  const TWayPointRec* Find(const TWayPointRec& row) const;
  void Add(const TWayPointRec* point);

 private:
  std::unordered_map<std::string, std::vector<const TWayPointRec*>> byPlace_;
};

// The name a server row that came without one is compared under beside the
// project (the data comparison): the name of the project point that the
// merge takes the row for, when `rows` does not bear it yet; else the row's
// name, moved on to the first default name from the row's number that no
// project point bears (and no point of `rows`). `row` has been through the
// stored rule against `rows`; `unnamed` and `project` may be null.
std::string UnnamedRowName(const TWayPointRec& row, const UnnamedPoints* unnamed, TWayPointClass* project,
                           TWayPointClass& rows);

// Server waypoints, from the newest, each through the stored rule (one that
// fails is skipped and counted in refused), matched by name: a new name is
// added with the project's highest number + 1; one whose data differ (the
// icon is not compared) is overwritten and keeps its number. A row without a
// name matches only a point of a default name with its data at its place
// (what an earlier import made of it); otherwise it is added under a name no
// point bears. The project store stays indexed. Returns the number of
// waypoints added or overwritten.
// A nameless row is named as the data comparison names it (UnnamedRowName
// over the rows before it). moved gets the names of the points whose
// position the server changed, for the import's box.
int32_t MergeServerWaypoints(TWayPointClass& project, const TWayPointClass& server, int32_t* refused = nullptr,
                             std::vector<std::string>* moved = nullptr);

// Server routes, from the newest, matched by planned moment to the whole
// second. Among the project routes of that second not yet matched in this
// merge an equal one is taken first, else the newest; a different one is
// overwritten (with its point list) and keeps its number; with none left the
// server route is added with the highest number + 1. Returns the number of
// routes added or overwritten.
int32_t MergeServerRoutes(TRouteClass& project, const TRouteClass& server);

// Server track points, from the earliest, whose moment the project track
// lacks are added with the next id; one the track point rule refuses, or
// the track does not take, is skipped and counted in refused. Returns the number added.
int32_t MergeServerTrack(TTrackPointClass& project, const TTrackPointClass& server, int32_t* refused = nullptr);
