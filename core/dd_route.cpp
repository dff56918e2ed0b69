/*
 * Keeps routes and chart lines as lists of waypoint numbers; names and positions are looked up in
 * a waypoint store when a length, bounds or an export needs them. TRouteClass owns its nodes in a
 * linked list from Oldest to Newest, with indexes by number and name beside it that Add,
 * DeleteNode, Rename and Clear keep in step. LoadFromFile picks one of two readers by the file's
 * header and then renumbers, and SaveDataFile writes waypoints and routes as one file. The rest
 * turns routes into SQL, GPX, KML and ASCII text, reads ASCII and SQL rows back, and joins chart
 * lines.
 */
#include "dd_route.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Clock.h"
#include "Datalib.h"
#include "GpxWrite.h"
#include "KeptFile.h"
#include "KmlWrite.h"
#include "NumText.h"
#include "Paths.h"
#include "RecordRules.h"
#include "SqlNames.h"
#include "SqlScript.h"
#include "StoreEvents.h"
#include "TextFile.h"
#include "UserPrompt.h"
#include "dd_track.h"
#include "dd_waypoint.h"

std::unique_ptr<TRouteClass> CurrentRoutes;
std::unique_ptr<TRouteClass> ChartLines;
std::unique_ptr<TRouteClass> DigitizedLines;
std::unique_ptr<TRouteClass> WindFarmLines;
std::unique_ptr<TRouteClass> VisibleLines;
std::unique_ptr<TRouteClass> OtherRoutes;
std::unique_ptr<TRouteClass> CompressedLines;

namespace {
constexpr int kFreeWorkLines = 201;

// Initialising this constant registers the steps before any store is built. Resetting a pointer
// runs the destructor, which deletes the nodes.
const bool kRegistered = [] {
  RegisterFreeStep(FreeCurrentRoutes, [] { CurrentRoutes.reset(); });
  RegisterFreeStep(FreeChartLines, [] { ChartLines.reset(); });
  RegisterFreeStep(FreeVisibleLines, [] { VisibleLines.reset(); });
  RegisterFreeStep(FreeCompressedLines, [] { CompressedLines.reset(); });
  RegisterFreeStep(FreeWindFarmLines, [] { WindFarmLines.reset(); });
  RegisterFreeStep(kFreeWorkLines, [] {
    DigitizedLines.reset();
    OtherRoutes.reset();
  });
  return true;
}();

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

std::string IsoDate(TDateTime v) {
  int y, m, d;
  dt::DecodeDate(v, y, m, d);
  return ZeroPad(num::FormatInt(y), 4) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

std::string ColonTimeOf(TDateTime v) {
  int h, m, s, ms;
  dt::DecodeTime(v, h, m, s, ms);
  return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

// Takes a node out of its bucket and erases a bucket that becomes empty. MaxNumber reads the last
// key and the finders call back() without a test, so an empty bucket must not stay behind.
template <class Map, class Key>
void RemoveFrom(Map& m, const Key& k, TRouteRec* r) {
  auto it = m.find(k);
  if (it == m.end()) return;
  auto& v = it->second;
  auto at = std::find(v.begin(), v.end(), r);
  if (at != v.end()) v.erase(at);
  if (v.empty()) m.erase(it);
}

// Corners that were never computed carry 'x' from the constructor and fail here, which keeps them
// out of the data file.
bool CornerOk(const PositionRec& p) {
  return (p.NS == 'N' || p.NS == 'S') && !p.Lat.empty() && !p.Lon.empty() && IsFloatText(p.Lat) && IsFloatText(p.Lon);
}

bool HasPoints(const TRouteRec& r) { return r.Points && r.Points->Count > 0; }

// Returns true when n is over the limit, whatever the answer. With a limit of 50, Yes to a route
// of 60 points sets the limit to 60 and another route of 60 passes unasked; after No it asks
// again.
bool AskRouteLimit(int32_t n) {
  if (n <= MaxRoutePoints) return false;
  if (prompt::AskYesNo("Nr of Wapoints in ROUTE exceeds default limit, adjust the limit?")) MaxRoutePoints = n;
  return true;
}

// ImportAscii reads these as three words parted by blanks, so the order and the single blanks are
// part of the file format.
std::string PlannerText(const TRouteRec& r) {
  return num::FormatInt(r.DepartArrival) + " " + TimeDateText(r.When) + " " + num::FormatGeneral(r.Speed, 15);
}

// Appends text to a file that may exist; false when it cannot be written.
bool AppendToFile(const std::string& path, const std::string& text) {
  std::string content;
  // An existing file that cannot be read stops the append; going on would replace it with the new
  // text alone.
  if (tf::FileExists(path) && !tf::ReadWholeFile(path, content)) return false;
  return tf::SaveFileAtomic(path, content + text);
}

// A route whose points are not all upload-marked is skipped with a warning.
bool ExportableRoute(const TRouteRec& r, TWayPointClass* points) {
  if (!r.Upload || !HasPoints(r)) return false;
  if (points)
    for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) {
      TWayPointRec* w = points->FindByNumber(n->Value);
      // A number without a waypoint does not hold the route back here; a waypoint that exists and
      // is unmarked does.
      if (w && !w->Upload) {
        prompt::Warning("Route " + r.Name + " skipped, not all WAYPOINTS were marked for upload");
        return false;
      }
    }
  return true;
}
}  // namespace

// A key for comparing moments to the second, not a count of elapsed seconds. The factors 13 and 32
// lie above the highest month and day, so no two dates meet and order is kept: 31 January 2024
// gives day 842047, 1 February gives 842049.
int64_t RouteSecond(TDateTime when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  dt::DecodeDateTime(when, y, mo, d, h, mi, sec, ms);
  return ((static_cast<int64_t>(y) * 13 + mo) * 32 + d) * 86400 + h * 3600 + mi * 60 + sec;
}

// Drops the milliseconds, 10:20:30.750 becoming 10:20:30; a moment that cannot be encoded again is
// returned unchanged.
TDateTime AtRouteSecond(TDateTime when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  dt::DecodeDateTime(when, y, mo, d, h, mi, sec, ms);
  TDateTime out = when;
  return dt::TryEncodeDateTime(y, mo, d, h, mi, sec, 0, out) ? out : when;
}

// 7 gives "07", 12 gives "12"; a negative number is written as it is.
std::string RouteNumberName(int32_t number) {
  return number >= 0 && number < 10 ? "0" + num::FormatInt(number) : num::FormatInt(number);
}

// ---------------------------------------------------------------------------
// TRouteRec

TRouteRec::TRouteRec() {
  // 'x' is no hemisphere letter, so CornerOk refuses these corners until bounds have been set.
  BoundsNW.NS = BoundsNW.EW = BoundsSE.NS = BoundsSE.EW = 'x';
  When = AtRouteSecond(clk::NowLocal());
  Speed = DefaultRouteSpeed;
}

TRouteRec::TRouteRec(const TRouteRec& o) { *this = o; }

// Copies the points into the route's own list and takes over the neighbour links, but not Id,
// which Add gives to each node. For a node that stands in a list use CopyRoute, or its links would
// point to the neighbours of the source.
TRouteRec& TRouteRec::operator=(const TRouteRec& o) {
  if (this == &o) return *this;
  Number = o.Number;
  Name = o.Name;
  BoundsNW = o.BoundsNW;
  BoundsSE = o.BoundsSE;
  CopyIntList(o.Points.get(), Points);
  Flag = o.Flag;
  Upload = o.Upload;
  Attr = o.Attr;
  When = o.When;
  DepartArrival = o.DepartArrival;
  Speed = o.Speed;
  UploadIndex = o.UploadIndex;
  Newer = o.Newer;
  Older = o.Older;
  return *this;
}

// Id and the links are left alone, so a node can be cleared in place. Points ends as null and not
// as an empty list: callers that add points create the list first.
void ClearRoute(TRouteRec& r) {
  r.Number = 0;
  r.Name.clear();
  r.Points.reset();
  r.Flag = false;
  r.When = AtRouteSecond(clk::NowLocal());
  r.DepartArrival = 0;
  r.Speed = DefaultRouteSpeed;
  r.BoundsNW = PositionRec{};
  r.BoundsSE = PositionRec{};
  r.Upload = true;
  r.Attr = 0;
  r.UploadIndex = -1;
}

void ResetRoute(TRouteRec& r) {
  if (r.Points) r.Points->Clear();
  ClearRoute(r);
}

// The target keeps its place in its own list; everything else that the assignment copies is
// replaced.
void CopyRoute(const TRouteRec* from, TRouteRec* to) {
  if (!from || !to || from == to) return;
  TRouteRec* newer = to->Newer;
  TRouteRec* older = to->Older;
  *to = *from;
  to->Newer = newer;
  to->Older = older;
}

// Speeds are compared in whole hundredths, the precision of the server's DECIMAL(5,2) column:
// 5.004 and 5.00 both give 500 and count as equal. With a null route both flags are false.
bool CompareRoutes(const TRouteRec* a, const TRouteRec* b, bool& plannerEqual, bool& pointsEqual) {
  plannerEqual = pointsEqual = false;
  if (!a || !b) return false;
  const bool whenEqual = RouteSecond(a->When) == RouteSecond(b->When);
  const bool speedEqual = std::llround(a->Speed * 100.0) == std::llround(b->Speed * 100.0);
  plannerEqual = whenEqual && a->DepartArrival == b->DepartArrival && speedEqual;
  pointsEqual = !IntListsDiffer(a->Points.get(), b->Points.get());
  return plannerEqual && pointsEqual;
}

// Gives the points the keys 1 to n in list order, so keys 1, 2, 4 become 1, 2, 3. FromToText
// depends on this, as it finds the last point under the key Count.
void RenumberRoutePoints(TRouteRec& r) {
  if (!r.Points) return;
  std::unique_ptr<TIntList> fresh = std::make_unique<TIntList>();
  int32_t k = 0;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) fresh->Add(++k, n->Value);
  r.Points = std::move(fresh);
}

double RouteLength(const TRouteRec& r, TWayPointClass* points) {
  if (!points || !HasPoints(r)) return 0;
  double total = 0;
  for (IntListNode* n = r.Points->Oldest; n && n->Newer; n = n->Newer) {
    TWayPointRec* a = points->FindByNumber(n->Value);
    TWayPointRec* b = points->FindByNumber(n->Newer->Value);
    // A leg with a missing end adds nothing and is not bridged: for A, a missing point and C, both
    // legs drop out and A to C is not measured.
    if (!a || !b) continue;
    double d = 0, c = 0;
    DistanceAndCourse(a->Data.Pos, b->Data.Pos, d, c);
    total += d;
  }
  return total;
}

double RouteLength(const TRouteRec& r) { return CurrentRoutes ? RouteLength(r, CurrentWaypoints.get()) : 0; }

int32_t WaypointListText(const TIntList* list, std::string& text, TWayPointClass* points) {
  text.clear();
  return points ? SqlPointNames(*points).ListText(list, text) : 0;
}

int32_t WaypointListText(const TIntList* list, std::string& text) {
  return WaypointListText(list, text, CurrentWaypoints.get());
}

std::string SqlRouteTooLongText(const std::vector<std::string>& routeNames) {
  const bool one = routeNames.size() == 1;
  std::string names;
  for (const std::string& n : routeNames) names += (names.empty() ? "" : ", ") + n;
  return std::string(one ? "ROUTE " : "ROUTES ") + names + (one ? ": its list" : ": their lists") +
         " of WAYPOINT names " + (one ? "is" : "are") + " longer than the " +
         num::FormatInt(static_cast<int32_t>(kSqlWaypointListWidth)) +
         " characters the server's route table holds.\rSplit the route to store it on a MySQL-server.";
}

// The columns are id, name, day, time, direction, speed, count and waypoint list. True means that
// the moment, the count and all names were matched; on false r may be partly filled, with its
// points incomplete.
bool RouteFromSqlRow(const std::vector<std::string>& v, int32_t n, TRouteRec& r, TWayPointClass* points) {
  // A column beyond n or beyond the row reads as empty, so a short row fails the checks below
  // instead of reading past its end.
  auto col = [&](int32_t i) {
    return i < n && i < static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i)] : std::string();
  };
  r.Number = TextToInt(col(0));
  r.Name = col(1);
  rules::NormaliseRoute(r);
  r.DepartArrival = TextToInt(col(4));
  r.Speed = TextToFloat(col(5));
  const int32_t count = TextToInt(col(6));
  TDateTime d = 0, t = 0;
  const bool dated =
      col(2).size() == 10 && col(3).size() == 8 && TryIsoDateToDate(col(2), d) && TryColonTimeToTime(col(3), t);
  if (dated) r.When = dt::DatePart(d) + dt::TimePart(t);
  r.Points = std::make_unique<TIntList>();
  // Without its own moment the row would match nothing (a zero date, a
  // DATETIME day, a TIME(3) time).
  if (!dated) return false;
  const std::string list = col(7);
  if (list.size() < 2 || list.front() != '@' || list.back() != '@' || !points) return false;
  // The names as the waypoint rows were stored ("Lighthouse" is "LIGHTHOUSE").
  const std::vector<std::string> names = rules::RouteListNames(list);
  // The row's own count guards against a list that lost names: 12 in the count column with 11
  // names in the list is refused.
  if (static_cast<int32_t>(names.size()) != count) return false;
  int32_t k = 0;
  for (const std::string& name : names) {
    TWayPointRec* w = FindBySqlName(*points, name);
    if (!w) return false;
    r.Points->Add(++k, w->Number);
  }
  return true;
}

bool RouteFromSqlRow(const std::vector<std::string>& v, int32_t n, TRouteRec& r) {
  return RouteFromSqlRow(v, n, r, CurrentWaypoints.get());
}

// Reads a route from one line of fields: the name first, then groups of six of which the first is
// skipped and the other five name points. Unknown names are gathered into one warning, and the
// route keeps the points that were found.
void ParseRouteText(TWayPointClass* points, TRouteRec& r, const std::string& text,
                    const std::unordered_map<std::string, const TWayPointRec*>* taken) {
  // Stays -1 when the text is empty or has fewer than three fields, which tells the caller that
  // nothing was read. ClearRoute sets it to 0 once the text is accepted.
  r.Number = -1;
  if (text.empty()) return;
  char sep = '\t';
  // '@' parts the fields only when the text holds no tab, so a tabbed line may have '@' inside a
  // name.
  if (text.find('\t') == std::string::npos && text.find('@') != std::string::npos) sep = '@';
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(sep, start);
    f.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  // The id and a group number at least; a route of one point is a route.
  if (f.size() < 3) return;
  ClearRoute(r);
  r.Points = std::make_unique<TIntList>();
  r.Name = f[0];
  rules::NormaliseRoute(r);
  std::string missing;
  // Fields from 2 on in groups of 6: the first of each group is skipped.
  for (size_t i = 0; 1 + 6 * i < f.size(); ++i)
    for (size_t j = 2; j <= 6; ++j) {
      const size_t at = 6 * i + j;  // field 6i + j + 1, 1-based
      if (at >= f.size()) break;
      const std::string& name = f[at];
      const TWayPointRec* w = nullptr;
      bool inBatch = false;
      // An entry in taken settles the name, even one that holds a null pointer: the store is then
      // not asked, and the point counts as not found.
      if (taken)
        if (auto t = taken->find(rules::StoredName(name)); t != taken->end()) {
          w = t->second;
          inBatch = true;
        }
      if (!inBatch && points) {
        w = points->FindByName(name);
        if (!w) w = points->FindByName(rules::StoredName(name));
      }
      // Keys run on across the groups: field 2 gets key 1, field 6 key 5 and field 8, the first
      // name of the next group, key 6. A name that was not found leaves its key unused.
      if (w) r.Points->Add(static_cast<int32_t>(5 * i + j - 1), w->Number);
      else if (!name.empty()) missing += (missing.empty() ? "" : ", ") + name;
    }
  if (!missing.empty()) prompt::Warning("Route " + r.Name + " : waypoints not found : " + missing);
}

// Looks at the numbers the routes use as well as those of the waypoints. With waypoints up to 40
// and a route that still names 57, the new number is 58; 41 to 57 are passed over so that no old
// reference comes to mean a new point.
int32_t NewWaypointNumber(const TWayPointClass& points, const TRouteClass* routes) {
  int32_t max = points.MaxNumber();
  for (const TRouteRec* r = routes ? routes->Newest : nullptr; r; r = r->Older)
    for (const IntListNode* n = r->Points ? r->Points->Oldest : nullptr; n; n = n->Newer) max = std::max(max, n->Value);
  return max + 1;
}

// Pairs a waypoint store with the routes that refer to it; for other stores the waypoints alone
// decide.
int32_t NewWaypointNumber(const TWayPointClass& points) {
  const TRouteClass* routes = nullptr;
  if (&points == CurrentWaypoints.get()) routes = CurrentRoutes.get();
  else if (&points == ChartPoints.get()) routes = ChartLines.get();
  return NewWaypointNumber(points, routes);
}

namespace {
std::vector<int32_t> PointNumbers(const TRouteRec& r) {
  std::vector<int32_t> v;
  if (r.Points)
    for (const IntListNode* n = r.Points->Oldest; n; n = n->Newer) v.push_back(n->Value);
  return v;
}
}  // namespace

// Files the routes by their exact sequence of point numbers. The entries point to the store's
// nodes, so the object must not be used after one of them is deleted.
KnownRoutes::KnownRoutes(const TRouteClass& routes, size_t held) : store_(&routes) {
  for (const TRouteRec* r = routes.Oldest; r; r = r->Newer) {
    std::vector<int32_t> points = PointNumbers(*r);
    // A route longer than held is also filed under its first held points, so a copy cut to that
    // length still finds it: with held 20, a route of 25 points answers to all 25 and to the first
    // 20.
    if (held > 0 && points.size() > held) byPoints_[{points.begin(), points.begin() + held}].push_back(r);
    byPoints_[std::move(points)].push_back(r);
  }
}

// The same points in another order are another route. With planner set, the moment to the second,
// the direction and the exact speed have to agree too.
bool KnownRoutes::Has(const TRouteRec& route, bool planner) const {
  auto it = byPoints_.find(PointNumbers(route));
  if (it == byPoints_.end()) return false;
  for (const TRouteRec* r : it->second)
    if (!planner || (RouteSecond(r->When) == RouteSecond(route.When) && r->DepartArrival == route.DepartArrival &&
                     r->Speed == route.Speed))
      return true;
  return false;
}

namespace {
// Of each file: the routes over missing points that a load told, and the
// bytes a save wrote there with them after it kept the file as read.
struct MissingTold {
  std::string missing;
  bool kept = false;
  size_t written = 0;  // their hash
};
std::mutex missingLock;
// The map is shared by all stores and keyed by file name; hold missingLock for as long as the
// returned reference or an entry of it is used.
std::map<std::string, MissingTold>& MissingToldOf() {
  static std::map<std::string, MissingTold> told;
  return told;
}
}  // namespace

// Returns the names of the routes with a missing point, whether or not the user is told. The text
// in missing, with entries such as "07: 12 15", serves as a signature to recognise the same
// finding at a later load.
std::vector<std::string> CheckRoutePoints(TRouteClass& routes, TWayPointClass& points) {
  std::vector<std::string> names;
  std::string missing;  // each such route with the numbers it misses
  for (TRouteRec* r = routes.Oldest; r; r = r->Newer) {
    bool found = true;
    for (IntListNode* n = r->Points ? r->Points->Oldest : nullptr; n; n = n->Newer)
      if (!points.FindByNumber(n->Value)) {
        if (found) missing += "\n" + r->Name + ":";
        missing += " " + num::FormatInt(n->Value);
        found = false;
      }
    if (!found) names.push_back(r->Name);
  }
  // Told once, and the file kept once, until a load finds other points
  // missing there, or none.
  bool tell = true, keep = true;
  // A store without a file name has no memory of earlier findings, so it warns each time.
  if (!routes.FileName.empty()) {
    const std::lock_guard<std::mutex> guard(missingLock);
    auto& told = MissingToldOf();
    if (names.empty()) {
      told.erase(routes.FileName);
    } else {
      MissingTold& t = told[routes.FileName];
      tell = t.missing != missing;
      // A new finding also clears kept and written, so the next test asks for the file to be kept
      // again.
      if (tell) t = MissingTold{missing};
      // This program's own file since the keep; another one is kept again.
      std::string bytes;
      // Keeping is skipped only when the file was kept before and its present bytes hash to what
      // SaveDataFile wrote last. A file changed by anything else differs and is kept once more.
      keep = !(t.kept && tf::ReadFileUnnoted(routes.FileName, bytes) && std::hash<std::string>{}(bytes) == t.written);
    }
  }
  if (names.empty()) return names;
  if (keep) routes.FileLostRecords = true;
  if (!tell) return names;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  prompt::Warning((routes.IsChartData ? "Chart lines" : "Routes") + std::string(" naming points not in the file: ") +
                  list + "\rThe file is kept as read before it is saved.");
  return names;
}

// Stricter than ExportableRoute: a missing waypoint gives false here. A list that exists but is
// empty gives true.
bool AllPointsUploadMarked(const TRouteRec* r, TWayPointClass* points) {
  if (!r || !r->Points || !points) return false;
  for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) {
    TWayPointRec* w = points->FindByNumber(n->Value);
    if (!w || !w->Upload) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TRouteClass

TRouteClass::TRouteClass(bool loadNow, const std::string& fileName, int32_t chartData)
    : FileName(fileName), IsChartData(chartData == 1) {
  // Set before the load, because LoadFromFile passes this header on as its starting value.
  FileHeader.Name = fileName;
  FileHeader.IsChartData = IsChartData;
  if (loadNow) LoadFromFile();
}

TRouteClass::~TRouteClass() { Clear(); }

// Keeps a bucket in the order in which its nodes were added, so that back() is the newest, as the
// finders expect. The sequence number of r has to be in seq_ already.
void TRouteClass::InsertOrdered(std::vector<TRouteRec*>& bucket, TRouteRec* r) {
  const uint64_t s = seq_[r];
  auto at = std::upper_bound(bucket.begin(), bucket.end(), s, [this](uint64_t v, TRouteRec* q) { return v < seq_[q]; });
  bucket.insert(at, r);
}

// Appends at the end, which is right only for nodes that come oldest first, as in Add and Reindex.
// A node entering a bucket later has to go through InsertOrdered.
void TRouteClass::Index(TRouteRec* r) {
  byNumber_[r->Number].push_back(r);
  byName_[r->Name].push_back(r);
}

void TRouteClass::Unindex(TRouteRec* r) {
  RemoveFrom(byNumber_, r->Number, r);
  RemoveFrom(byName_, r->Name, r);
}

// Rebuilds both indexes from the nodes, for use after Number or Name was written directly. seq_
// stays, since the order of the nodes does not change.
void TRouteClass::Reindex() {
  byNumber_.clear();
  byName_.clear();
  for (TRouteRec* p = Oldest; p; p = p->Newer) Index(p);
  Modified.Bump();
}

void TRouteClass::Rename(TRouteRec* r, const std::string& name) {
  if (!r || r->Name == name) return;
  // Has to run before the name is changed, since the old name is the key of the bucket.
  RemoveFrom(byName_, r->Name, r);
  r->Name = name;
  // A plain append would make this node look like the newest of its name. When the second of three
  // routes takes the name of the other two, it goes between them.
  InsertOrdered(byName_[name], r);
  Modified = true;  // an edit
  RoutesRenamed(*this);
}

TRouteRec* TRouteClass::Add(const TRouteRec& route) {
  // One counter serves all stores, so an Id is not given twice in a run. It starts at 1, which
  // leaves 0 free to mean none in FindById.
  static uint64_t lastId = 0;
  auto* n = new TRouteRec(route);
  n->Id = ++lastId;
  // The copy brought along the links of the argument, which may belong to another list, so both
  // are set anew.
  n->Newer = nullptr;
  n->Older = Newest;
  if (Newest) Newest->Newer = n;
  Newest = n;
  if (!Oldest) Oldest = n;
  ++Count;
  seq_[n] = ++nextSeq_;
  Index(n);
  Modified = true;
  return n;
}

TRouteRec* TRouteClass::Delete(int32_t number) { return DeleteNode(FindByNumber(number)); }

// Returns the older neighbour, so a walk from the newest end can go on after a deletion.
TRouteRec* TRouteClass::DeleteNode(TRouteRec* p) {
  if (!p) return nullptr;
  TRouteRec* older = p->Older;
  if (p->Newer) p->Newer->Older = p->Older;
  else Newest = p->Older;
  if (p->Older) p->Older->Newer = p->Newer;
  else Oldest = p->Newer;
  // Finds the buckets by the node's number and name, so it has to run before the node is deleted.
  Unindex(p);
  seq_.erase(p);
  delete p;
  --Count;
  Modified = true;
  return older;
}

void TRouteClass::Clear() {
  TRouteRec* p = Newest;
  while (p) {
    TRouteRec* older = p->Older;
    delete p;
    p = older;
  }
  Newest = Oldest = nullptr;
  Count = 0;
  byNumber_.clear();
  byName_.clear();
  seq_.clear();
  Modified = true;
  BoundsValid = false;
}

// An entry whose node carries another number by now is a sign of a direct change: the indexes are
// rebuilt and the search runs once more. The loop ends after two rounds. FindByName works in the
// same way.
TRouteRec* TRouteClass::FindByNumber(int32_t number) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = byNumber_.find(number);
    if (it == byNumber_.end()) return nullptr;
    if (it->second.back()->Number == number) return it->second.back();
    Reindex();
  }
  return nullptr;
}

TRouteRec* TRouteClass::FindByName(const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    if (it->second.back()->Name == name) return it->second.back();
    Reindex();
  }
  return nullptr;
}

TRouteRec* TRouteClass::FindById(uint64_t id) {
  if (id == 0) return nullptr;
  for (TRouteRec* p = Newest; p; p = p->Older)
    if (p->Id == id) return p;
  return nullptr;
}

TRouteRec* TRouteClass::FindByWhen(TDateTime when) {
  // The server keeps whole seconds: moments are compared as CompareRoutes does.
  const int64_t second = RouteSecond(when);
  for (TRouteRec* p = Newest; p; p = p->Older)
    if (RouteSecond(p->When) == second) return p;
  return nullptr;
}

TRouteRec* TRouteClass::FindUsingWaypoint(int32_t w) {
  for (TRouteRec* p = Newest; p; p = p->Older)
    if (p->Points && p->Points->HasValue(w)) return p;
  return nullptr;
}

// The map is sorted by number, so its last key is the highest.
int32_t TRouteClass::MaxNumber() const { return byNumber_.empty() ? 0 : byNumber_.rbegin()->first; }

int32_t TRouteClass::UploadCount() const {
  int32_t n = 0;
  for (TRouteRec* p = Newest; p; p = p->Older)
    if (p->Upload) ++n;
  return n;
}

void TRouteClass::ClearUploadMarks() {
  for (TRouteRec* p = Newest; p; p = p->Older) p->Upload = false;
}

// Numbers are left alone when they are exactly 1 to Count in some order: 3, 1, 2 stays. A number
// below 1, a duplicate or one above Count makes the routes count anew from the oldest. The points'
// keys are renumbered in any case.
void TRouteClass::Renumber() {
  int32_t count = 0;
  bool renumber = false;
  std::map<int32_t, int> seen;
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    RenumberRoutePoints(*p);
    ++count;
    if (p->Number <= 0 || ++seen[p->Number] > 1) renumber = true;
  }
  Count = count;
  for (TRouteRec* p = Oldest; p; p = p->Newer)
    if (p->Number > Count) renumber = true;
  if (renumber) {
    int32_t k = 0;
    for (TRouteRec* p = Oldest; p; p = p->Newer) {
      ++k;
      // A route whose number already fits keeps its name; a changed number replaces the name too.
      // With 1, 2, 5 only the third changes, to number 3 and name "03".
      if (p->Number != k) {
        p->Number = k;
        p->Name = RouteNumberName(k);
      }
    }
    // Numbers and names were written straight into the nodes, so the indexes still hold the old
    // ones until this call.
    Reindex();
    RoutesRenamed(*this);
  }
}

void TRouteClass::Reverse(TRouteRec* r) {
  if (!r || !HasPoints(*r)) return;
  std::unique_ptr<TIntList> copy;
  CopyIntList(r->Points.get(), copy);
  if (copy->Count != r->Points->Count) {
    prompt::Error("Fatal error in Route Reverse, notify your dealer");
    return;
  }
  std::vector<int32_t> values;
  for (IntListNode* n = copy->Oldest; n; n = n->Newer) values.push_back(n->Value);
  // Starts one past the last value and is lowered before each use. The keys stay in place and just
  // the values turn round: 10, 20, 30 become 30, 20, 10.
  size_t i = values.size();
  for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) n->Value = values[--i];
  Modified = true;  // an edit
}

// Styles 2 and 3 give the full names, other styles pad or cut them to 6 characters; 1 and 3 join
// them without blanks. The text is empty when an end point is missing or has no name.
std::string TRouteClass::FromToText(const TRouteRec* r, int32_t style, TWayPointClass* points) const {
  if (!r || !HasPoints(*r) || !points) return {};
  const std::string sep = (style == 1 || style == 3) ? "-" : " - ";
  IntListNode* a = r->Points->FindKey(1);
  IntListNode* b = r->Points->FindKey(r->Points->Count);
  TWayPointRec* first = a ? points->FindByNumber(a->Value) : nullptr;
  TWayPointRec* last = b ? points->FindByNumber(b->Value) : nullptr;
  if (!first || !last || first->Data.Name.empty() || last->Data.Name.empty()) return {};
  if (style == 2 || style == 3) return first->Data.Name + sep + last->Data.Name;
  return PadOrCut(first->Data.Name, 6, ' ') + sep + PadOrCut(last->Data.Name, 6, ' ');
}

std::string TRouteClass::FromToText(const TRouteRec* r, int32_t style) const {
  return FromToText(r, style, CurrentWaypoints.get());
}

namespace {
// The first point sets both corners; later ones move the sides they pass. After 52 N 4 E, the
// point 51 N 5 E moves the south side to 51 and the east side to 5. A text and its letter are
// always taken together, since neither means anything alone.
void Widen(TRouteRec& r, const TWayPointRec& w, bool first) {
  const PositionRec& p = w.Data.Pos;
  if (first) {
    r.BoundsNW = p;
    r.BoundsSE = p;
    return;
  }
  const double lat = PosTextToDegrees(p.Lat, p.NS);
  const double lon = PosTextToDegrees(p.Lon, p.EW);
  if (lat >= PosTextToDegrees(r.BoundsNW.Lat, r.BoundsNW.NS)) {
    r.BoundsNW.Lat = p.Lat;
    r.BoundsNW.NS = p.NS;
  }
  if (lat < PosTextToDegrees(r.BoundsSE.Lat, r.BoundsSE.NS)) {
    r.BoundsSE.Lat = p.Lat;
    r.BoundsSE.NS = p.NS;
  }
  if (lon < PosTextToDegrees(r.BoundsNW.Lon, r.BoundsNW.EW)) {
    r.BoundsNW.Lon = p.Lon;
    r.BoundsNW.EW = p.EW;
  }
  if (lon >= PosTextToDegrees(r.BoundsSE.Lon, r.BoundsSE.EW)) {
    r.BoundsSE.Lon = p.Lon;
    r.BoundsSE.EW = p.EW;
  }
}

// Corners of one line over the points that exist; missing points are passed over.
void LineBounds(TRouteRec& r, TWayPointClass* points) {
  bool first = true;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) {
    TWayPointRec* w = points->FindByNumber(n->Value);
    if (!w) continue;
    Widen(r, *w, first);
    // Cleared by a point that exists, so a line whose first points are missing still starts its
    // corners at a real position.
    first = false;
  }
}
}  // namespace

std::string OnePointLineMessage(const std::string& name) {
  return "ROUTE/CHART nr " + name + " error : one POINT in segment.";
}

void TRouteClass::ComputeBounds(TWayPointClass* points) {
  // Chart data whose corners are valid and unchanged is not computed again; BoundsValid alone
  // would miss an edit made since.
  if (!IsChartData || !points || (BoundsValid && !Modified)) return;
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    if (!HasPoints(*p)) continue;
    if (p->Points->Count == 1) prompt::Error(OnePointLineMessage(p->Name));
    LineBounds(*p, points);
  }
  BoundsValid = true;
}

// Adds to the use counts without resetting them, so reset them first, as RefreshRouteUseCounts
// does. A point that occurs twice in a route counts twice.
void TRouteClass::UpdateBoundsAndUseCounts(TWayPointClass* points) {
  if (!points) return;
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    if (!HasPoints(*p)) continue;
    for (IntListNode* n = p->Points->Oldest; n; n = n->Newer)
      if (TWayPointRec* w = points->FindByNumber(n->Value)) ++w->RouteUseCount;
    if (IsChartData) LineBounds(*p, points);
  }
}

// ---------------------------------------------------------------------------
// Data file

std::string TRouteClass::SectionText(bool noRenumber) {
  // Renumbering comes before the text is built, as it sets Count and may change numbers and names
  // that go into the lines.
  if (!noRenumber) Renumber();
  std::string s = RouteSectionTag(IsChartData) + " " + num::FormatInt(Count) + "\r\n";
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    RouteLine l;
    l.Number = p->Number;
    l.Name = p->Name;
    if (p->Points)
      for (IntListNode* n = p->Points->Oldest; n; n = n->Newer) l.Points.push_back(n->Value);
    l.Attr = p->Attr;
    l.Flag = p->Flag;
    l.Upload = p->Upload;
    l.When = p->When;
    l.DepartArrival = p->DepartArrival;
    l.Speed = p->Speed;
    l.NWLat = p->BoundsNW.Lat;
    l.NWNS = p->BoundsNW.NS;
    l.NWLon = p->BoundsNW.Lon;
    l.NWEW = p->BoundsNW.EW;
    l.SELat = p->BoundsSE.Lat;
    l.SENS = p->BoundsSE.NS;
    l.SELon = p->BoundsSE.Lon;
    l.SEEW = p->BoundsSE.EW;
    // Corners are written when the whole store's bounds are valid and this line's two corners can
    // be read back as numbers.
    const bool corners = BoundsValid && CornerOk(p->BoundsNW) && CornerOk(p->BoundsSE);
    s += FormatRouteLine(l, IsChartData, corners) + "\r\n";
  }
  s += "\r\n";
  return s;
}

bool TRouteClass::SaveToFile(bool noRenumber) {
  if (!AppendDataSection(FileName, IsChartData, SectionText(noRenumber), FileHeader)) return false;
  Modified = false;
  return true;
}

// Appends to what the store already holds, as neither reader clears it. The readers set boundsOk_
// to false at the first line without usable corners, which makes ComputeBounds work out the whole
// store later.
bool TRouteClass::LoadFromFile() {
  FileLostRecords = false;
  FileHeader = ReadFileSystemHeader(FileName, FileHeader);
  boundsOk_ = true;
  const bool found = (FileHeader.Fs == "FNT" && UseOldFileReader == 0) ? LoadLines() : LoadTokens();
  BoundsValid = boundsOk_;
  // Add has set the flag for each record read; a load is not an edit.
  Modified = false;
  Renumber();
  return found;
}

// Keys are given anew from 1. A chart line needs two points and is dropped below that, with the
// loss noted; a route of one point stays.
void TRouteClass::AddLoaded(TRouteRec& r, const std::vector<int32_t>& points) {
  r.Points = std::make_unique<TIntList>();
  int32_t k = 0;
  for (int32_t v : points) r.Points->Add(++k, v);
  if (IsChartData && points.size() < 2) {
    FileLostRecords = true;
    return;
  }
  Add(r);
}

bool TRouteClass::LoadLines() {
  std::string content;
  tf::NoteFileRead(FileName);
  if (!tf::ReadWholeFile(FileName, content, 1ull << 30)) {
    FileLostRecords = tf::FileExists(FileName);
    prompt::Error("Routes : Read from disk error !");
    return false;
  }
  const std::vector<std::string> lines = tf::SplitLines(content);
  size_t first = 0;
  int32_t n = 0;
  if (!FindSectionLines(lines, RouteSectionTag(IsChartData), "Routes", first, n)) {
    FileLostRecords = true;
    return false;
  }
  size_t at = first;
  int32_t corrupt = 0, damaged = 0;
  int32_t read = 0;
  // Skipped lines count as read, since continue still runs both increments. They are reported as
  // corrupt and do not also show up as a wrong record count.
  for (; read < n; ++read, ++at) {
    at = NextRecordLine(lines, at);
    if (at >= lines.size() || IsSectionEndLine(lines[at])) break;
    RouteLine l;
    if (!ParseRouteLine(lines[at], l)) {
      ++corrupt;
      continue;
    }
    if (l.BadNumber) ++damaged;
    TRouteRec r;
    r.Number = l.Number;
    r.Name = l.Name;
    r.Attr = l.Attr;
    r.Flag = l.Flag;
    r.Upload = l.Upload;
    // Only the limit hangs on the answer; the route is loaded either way.
    if (!IsChartData) AskRouteLimit(static_cast<int32_t>(l.Points.size()));
    if (l.Form == 1) boundsOk_ = false;
    // The layout of the line decides what it carries: form 2 gives chart lines their corners, form
    // 3 gives routes their moment, direction and speed.
    if (l.Form == 2 && IsChartData) {
      if (l.CornersValid) {
        r.BoundsNW = PositionRec{l.NWLat, l.NWNS, l.NWLon, l.NWEW};
        r.BoundsSE = PositionRec{l.SELat, l.SENS, l.SELon, l.SEEW};
      } else {
        boundsOk_ = false;
      }
    }
    if (l.Form == 3 && !IsChartData) {
      boundsOk_ = false;
      if (l.HasWhen) r.When = l.When;
      r.DepartArrival = l.DepartArrival;
      r.Speed = l.Speed;
    }
    AddLoaded(r, l.Points);
  }
  // One box for the section's skipped lines, one for lines read with a 0.
  if (corrupt > 0 || damaged > 0) FileLostRecords = true;
  if (corrupt > 0)
    prompt::Ask(prompt::Kind::Error,
                DamagedLinesText("Fatal error, data import corrupt!\rFatal error, syntax error in data line!", corrupt,
                                 "route"),
                prompt::Cancel, "Error");
  if (damaged > 0) prompt::Error(DamagedValuesText("Routes", damaged));
  // A count that does not match the records: one message, nothing read
  // from the next section.
  at = NextRecordLine(lines, at);
  // Catches a count that is wrong in either direction: 3 announced with 4 lines leaves a line
  // before the section's end, 5 announced with 4 lines ends with read at 4.
  if (n < 0 || (at < lines.size() && !IsSectionEndLine(lines[at])) || read < n) {
    FileLostRecords = true;
    prompt::Error("Routes : syntax error in file!");
  }
  return true;
}

bool TRouteClass::LoadTokens() {
  TextIn in;
  tf::NoteFileRead(FileName);
  if (!in.Open(FileName)) {
    FileLostRecords = tf::FileExists(FileName);
    prompt::Error("Routes : Read from disk error !");
    return false;
  }
  const std::string tag = RouteSectionTag(IsChartData);
  if (!SeekSectionToken(in, tag)) {
    FileLostRecords = true;
    return false;
  }
  const int32_t n = ReadLongint(in);
  bool mismatch = n < 0;
  int32_t extraErrors = 0, damaged = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (AtSectionEnd(in)) {
      mismatch = true;
      break;
    }
    TRouteRec r;
    r.Number = ReadLongint(in);
    std::string name = ReadQuoted(in);
    // NormalizeDecimal may rewrite its argument, so it gets a copy. A name that is empty or just a
    // number gives way to the name made from the route's number.
    std::string test = name;
    if (name.empty() || NormalizeDecimal(test)) name = RouteNumberName(r.Number);
    r.Name = name;
    TIntList list;
    list.ReadFromText(in);
    std::string rest = ReadDataLine(in);
    if (in.Exhausted()) {
      mismatch = true;
      break;
    }
    TrimLeft(rest);
    TrimRight(rest);
    const std::vector<std::string> w = SplitWords(rest);
    // The number of words tells the layout: attribute and flag come first, then the upload mark,
    // which counts as set when absent. Five words add two corners; six add moment, direction and
    // speed instead. With fewer than two words the defaults stay and the route is still added.
    if (w.size() < 2) {
      ++extraErrors;
    } else {
      bool bad = false;
      r.Attr = FileInt(w[0], bad);
      r.Flag = FileInt(w[1], bad) != 0;
      r.Upload = w.size() >= 3 ? FileInt(w[2], bad) != 0 : true;
      if (bad) ++damaged;
      if (w.size() == 3) boundsOk_ = false;
      if (w.size() == 5) {
        if (!SplitCorner(w[3], r.BoundsNW.Lat, r.BoundsNW.NS, r.BoundsNW.Lon, r.BoundsNW.EW) ||
            !SplitCorner(w[4], r.BoundsSE.Lat, r.BoundsSE.NS, r.BoundsSE.Lon, r.BoundsSE.EW))
          boundsOk_ = false;
      }
      if (w.size() == 6) {
        boundsOk_ = false;
        std::string t = w[3];
        TDateTime when = 0;
        if (NormalizeDecimal(t) && TryTimeDateText(t, when)) r.When = when;
        int32_t da = 0;
        r.DepartArrival = (num::ParseInt32(w[4], da) && da != 0) ? 1 : 0;
        r.Speed = TextToFloat(w[5]);
        if (r.Speed == 0) r.Speed = DefaultRouteSpeed;
      }
    }
    r.Points = std::make_unique<TIntList>();
    // The keys are taken as they stand in the file; Renumber closes any gaps at the end of
    // LoadFromFile.
    for (IntListNode* p = list.Oldest; p; p = p->Newer) r.Points->Add(p->Key, p->Value);
    if (IsChartData && r.Points->Count < 2) {
      FileLostRecords = true;
      continue;
    }
    Add(r);
  }
  // A number read as 0 changed the record: the file is kept as read.
  if (extraErrors > 0 || damaged > 0 || in.BadTokens() > 0) FileLostRecords = true;
  if (damaged > 0) prompt::Error(DamagedValuesText("Routes", damaged));
  if (extraErrors > 0)
    prompt::Error(DamagedLinesText("Routes : Read extra waypoint data error !", extraErrors, "route"));
  if (mismatch || !AtSectionEnd(in)) {
    FileLostRecords = true;
    prompt::Error("Routes : syntax error in file!");
  }
  return true;
}

bool SaveDataFile(const std::string& path, TWayPointClass& points, TRouteClass& routes, bool noRenumber) {
  // SectionText of the routes may renumber them, so the content is built once here, and the same
  // bytes are compared, written and hashed below.
  const std::string content = FileHeaderText(paths::ExtractFileName(path), points.IsChartData) + points.SectionText() +
                              routes.SectionText(noRenumber);
  // Over the file the stores were read from, a load that lost records keeps
  // the file as read first. A file that already holds these bytes loses
  // nothing more: its loss was kept and told when it was first written so.
  bool lost = (points.FileLostRecords && path == points.FileName) || (routes.FileLostRecords && path == routes.FileName);
  if (lost) {
    std::string present;
    if (tf::ReadWholeFile(path, present, content.size() + 1) && present == content) lost = false;
  }
  // Comes before the write, so that a failure here leaves the file and both stores' modified flags
  // as they were.
  if (!KeepFileAsRead(path, lost)) return false;
  if (path == points.FileName) points.FileLostRecords = lost;
  if (path == routes.FileName) routes.FileLostRecords = lost;
  if (!tf::SaveFileAtomic(path, content)) return false;
  if (path == routes.FileName) {
    // The file as read is kept; what stands there now is this program's.
    const std::lock_guard<std::mutex> guard(missingLock);
    const auto it = MissingToldOf().find(path);
    if (it != MissingToldOf().end()) {
      it->second.kept = true;
      it->second.written = std::hash<std::string>{}(content);
    }
  }
  // Both stores now stand for the file just written. "FNT" is the mark by which LoadFromFile
  // chooses the line reader.
  for (FileSystemRec* h : {&points.FileHeader, &routes.FileHeader}) {
    h->Name = paths::ExtractFileName(path);
    h->Fs = "FNT";
    h->IsChartData = points.IsChartData;
  }
  points.Modified = false;
  routes.Modified = false;
  return true;
}

// ---------------------------------------------------------------------------
// SQL

namespace {
const char* const kCreateRoute =
    "CREATE TABLE route (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,name VARCHAR(64) NOT NULL,routeday "
    "DATE NOT NULL,routetime TIME NOT NULL,depart_arrival INT NOT NULL,speed DECIMAL(5,2) NOT NULL,n INT "
    "NOT NULL,waypointlist VARCHAR(512) NOT NULL);\r\n";
}  // namespace

// Returns the count that SqlFit keeps in cut for shortened names. Routes left out for a list that
// is too long are named in SqlLeftOut instead.
int32_t TRouteClass::ExportSql(const std::string& fileName, int32_t mode) {
  SqlLeftOut.clear();
  if (Count == 0) return 0;
  int32_t cut = 0;
  AppendSqlScript(SqlScriptPath(FileName, fileName), SqlText(mode, cut));
  return cut;
}

std::string TRouteClass::SqlText(int32_t mode, int32_t& cut) const {
  if (Count == 0) return {};
  return kCreateRoute + SqlInsertsText(mode, cut);
}

void TRouteClass::AppendSqlCreate(const std::string& fileName) {
  AppendSqlScript(SqlScriptPath(FileName, fileName), kCreateRoute);
}

namespace {
// The list names the points as the server does (names worked out once for
// a whole script).
std::vector<std::string> RouteSqlValues(const TRouteRec& r, const SqlPointNames* names = nullptr) {
  // The values stand in the order of SqlColumns and of kColumns in SqlUpdateText. SqlInsertsText
  // also relies on the name being value 0 and the list value 6.
  std::string list;
  const int32_t n = names ? names->ListText(r.Points.get(), list) : WaypointListText(r.Points.get(), list);
  return {r.Name,
          IsoDate(r.When),
          ColonTimeOf(r.When),
          num::FormatInt(r.DepartArrival),
          num::FormatGeneral(r.Speed, 15),
          num::FormatInt(n),
          list};
}
}  // namespace

int32_t TRouteClass::AppendSqlInserts(const std::string& fileName, int32_t mode) {
  if (mode != 0 && mode != 1) return 0;
  int32_t cut = 0;
  AppendSqlScript(SqlScriptPath(FileName, fileName), SqlInsertsText(mode, cut));
  return cut;
}

std::string TRouteClass::SqlInsertsText(int32_t mode, int32_t& cut) const {
  if (mode != 0 && mode != 1) return {};
  std::string text;
  // The lists name the points as the waypoint rows of the same script do.
  const TWayPointClass empty(false, "", 0);
  // An empty store stands in when no project waypoints exist, so the names object always has a
  // store to refer to.
  const SqlPointNames names(CurrentWaypoints ? *CurrentWaypoints : empty);
  SqlLeftOut.clear();
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    // Mode 0 writes all routes, mode 1 just those marked for upload.
    if (mode != 0 && !p->Upload) continue;
    // Texts cut to their columns: no row stops the script.
    std::vector<std::string> values = RouteSqlValues(*p, &names);
    // A cut list names other points or none: the route is left out.
    if (values[6].size() > kSqlWaypointListWidth) {
      SqlLeftOut.push_back(p->Name);
      continue;
    }
    values[0] = SqlFit(values[0], 64, cut);
    text += "INSERT INTO route " + SqlColumns() + "VALUES (" + SqlQuotedList(values) + ");\r\n";
  }
  return text;
}

std::string TRouteClass::SqlColumns() { return "(name,routeday,routetime,depart_arrival,speed,n,waypointlist) "; }

std::string TRouteClass::SqlValuesText(const TRouteRec& r) const {
  return "VALUES (" + SqlQuotedList(RouteSqlValues(r)) + ");";
}

std::string TRouteClass::SqlUpdateText(const TRouteRec& r, const std::string& id) const {
  static const char* const kColumns[] = {"name",  "routeday", "routetime",   "depart_arrival",
                                         "speed", "n",        "waypointlist"};
  return SqlUpdateSet(kColumns, RouteSqlValues(r), id);
}

// ---------------------------------------------------------------------------
// GPX, KML, ASCII

bool TRouteClass::ExportGpx(const std::string& fileName) { return AppendToFile(fileName, GpxText()); }

std::string TRouteClass::GpxText() const {
  TWayPointClass* points = CurrentWaypoints.get();
  std::string text;
  for (TRouteRec* p = Oldest; p; p = p->Newer)
    if (ExportableRoute(*p, points)) text += GpxRouteText(*p, FromToText(p, 2, points), PlannerText(*p), points);
  return text + GpxRoutesEnd();
}

bool TRouteClass::ExportKml(const std::string& routeName, const std::string& fileName) {
  return WriteRouteKml(FindByName(routeName), fileName);
}

bool TRouteClass::ExportRouteKml(const TRouteRec& route, const std::string& fileName) {
  return WriteRouteKml(&route, fileName);
}

// A single missing waypoint makes the route incomplete, which is checked before any position is
// read, so the lookups further down cannot give null.
bool TRouteClass::WriteRouteKml(const TRouteRec* r, const std::string& fileName) {
  TWayPointClass* points = CurrentWaypoints.get();
  bool complete = r && HasPoints(*r) && points;
  if (complete)
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      if (!points->FindByNumber(n->Value)) complete = false;
  std::string text;
  if (complete) {
    KmlLineDocument doc{"ZORVANT Route", "ROUTE", "Available Routes", XmlText(FromToText(r, 2, points)), {}};
    for (IntListNode* n = r->Points->Oldest; n; n = n->Newer)
      doc.Coordinates.push_back(KmlCoordinate(points->FindByNumber(n->Value)->Data.Pos));
    text = KmlLineText(doc);
  }
  // The save runs first in the test, so an incomplete route also writes the file, with empty text,
  // and no earlier export remains under that name.
  if (tf::SaveFileAtomic(fileName, text) && complete) return true;
  prompt::Error("Route incomplete or disk acces problems");
  return false;
}

bool TRouteClass::ExportAscii(const std::string& fileName) { return AppendToFile(fileName, AsciiText()); }

std::string TRouteClass::AsciiText() const {
  TWayPointClass* points = CurrentWaypoints.get();
  std::string text;
  // The names the waypoint lines of the file carry.
  std::unordered_map<const TWayPointRec*, std::string> cut;
  if (points) cut = CutNamesOf(*points, 6, true);
  for (TRouteRec* p = Oldest; p; p = p->Newer) {
    if (!ExportableRoute(*p, points)) continue;
    std::string names;
    int32_t n = 0;
    if (points)
      for (IntListNode* k = p->Points->Oldest; k; k = k->Newer)
        if (TWayPointRec* w = points->FindByNumber(k->Value)) {
          names += " " + QuotedField(PadOrCut(cut.count(w) ? cut[w] : rules::FirstCutName(w->Data.Name, 6), 6, ' '));
          ++n;
        }
    // The count is that of the names really written, not of the route's points, because
    // ImportAscii refuses a line whose count differs from its quoted names.
    text += "R ext1 " + PlannerText(*p) + " " + num::FormatInt(n) + names + "\r\n";
  }
  return text;
}

// Takes lines starting with "R " whose count matches their quoted names. A route with an unknown
// point is left out whole and its missing points are counted for one warning at the end.
void TRouteClass::ImportAscii(const std::string& fileName) {
  TWayPointClass* points = CurrentWaypoints.get();
  std::string content;
  if (!points || !tf::ReadWholeFile(fileName, content, 1ull << 30)) return;
  int32_t missing = 0;
  // Shows the store as it was before the import; routes added below do not enter it.
  const KnownRoutes known(*this);
  // A name of the file's waypoint lines is the point the match takes that
  // line for; another name is the project's point of that name.
  const auto filePoints = AsciiFilePoints(*points, content, false);
  for (const std::string& line : tf::SplitLines(content)) {
    if (line.compare(0, 2, "R ") != 0) continue;
    const int32_t quotes = CountQuotes(line);
    if (quotes == 0 || quotes % 2 != 0) continue;
    // Two quotes make one name: a line with 4 quotes has 2 names and passes only when its count
    // word is 2 as well.
    const int32_t c = quotes / 2;
    const std::vector<std::string> w = SplitWords(line.substr(0, line.find('"')));
    TRouteRec r;
    std::string countWord;
    bool planned = false;
    // With ext1 the words behind it are direction, moment, speed and count, so the count is word
    // 5; in the short form it is word 1.
    if (w.size() >= 2 && w[1] == "ext1") {
      int32_t da = 0;
      if (w.size() > 2 && num::ParseInt32(w[2], da)) r.DepartArrival = da;
      std::string t = w.size() > 3 ? w[3] : std::string();
      TDateTime when = 0;
      if (NormalizeDecimal(t) && TryTimeDateText(t, when)) {
        r.When = when;
        // Only a line with a readable moment is compared by its planner data too. Without one, r
        // holds the current moment, which would match no earlier import of the same route.
        planned = true;
      }
      r.Speed = w.size() > 4 ? TextToFloat(w[4]) : 0;
      if (r.Speed == 0) r.Speed = DefaultRouteSpeed;
      countWord = w.size() > 5 ? w[5] : std::string();
    } else {
      countWord = w.size() > 1 ? w[1] : std::string();
    }
    int32_t count = 0;
    if (!num::ParseInt32(countWord, count) || count != c) continue;
    r.Number = MaxNumber() + 1;
    r.Name = RouteNumberName(r.Number);
    r.Attr = 0;
    r.Flag = false;
    r.Upload = true;
    r.Points = std::make_unique<TIntList>();
    bool complete = true;
    int32_t lost = 0;
    for (int32_t i = 1; i <= c; ++i) {
      // Looked up as the point's name was stored.
      const std::string name = rules::StoredName(QuotedItem(i, line));
      // An empty name is passed over without making the route incomplete. Its key i stays unused
      // until Renumber closes the gap.
      if (name.empty()) continue;
      const auto inFile = filePoints.find(name);
      const TWayPointRec* p = inFile != filePoints.end() ? inFile->second : points->FindByName(name);
      if (!p) {
        complete = false;
        ++lost;
        continue;
      }
      r.Points->Add(i, p->Number);
    }
    if (!complete) {
      missing += lost;
      continue;
    }
    // A one-point route is kept, as the data file keeps it.
    if (r.Points->Count > 0 && !known.Has(r, planned)) Add(r);
    AskRouteLimit(c);
  }
  Renumber();
  if (missing > 0)
    prompt::Warning("Routes : " + num::FormatInt(missing) +
                    " route points name no waypoint of the project, their routes were left out");
}

// ---------------------------------------------------------------------------

bool CompressChartLines(TWayPointClass* points, std::unique_ptr<TRouteClass>& lines, int32_t ask, int32_t rewrite) {
  // The new set replaces the lines: Enter keeps them.
  if (ask == 1 && !prompt::AskYesNoDestructive("Compress will create a new Chart Line set with a maximum\rof 20 points "
                                               "per line. Do you want to continue with this operation ?"))
    return false;
  if (!lines) return false;
  // The new set is built apart, so lines stays untouched until the result proves to be smaller.
  CompressedLines = std::make_unique<TRouteClass>(false, "", 1);
  TRouteClass& work = *CompressedLines;
  TRouteRec* current = nullptr;
  int32_t lastHandled = INT32_MIN;
  bool anyHandled = false;
  // The name of the line each new line begins in, by its number.
  std::map<int32_t, std::string> sourceName;
  const TRouteRec* source = nullptr;
  // Opens a new line in the work set. withPoint repeats the last point of a full line as the first
  // of the next, so the drawn line has no gap.
  auto startLine = [&](int32_t firstPoint, bool withPoint) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = work.MaxNumber() + 1;
    r.Name = RouteNumberName(r.Number);
    r.Points = std::make_unique<TIntList>();
    current = work.Add(r);
    sourceName[r.Number] = source->Name;
    if (withPoint) current->Points->Add(1, firstPoint);
  };
  for (TRouteRec* l = lines->Oldest; l; l = l->Newer) {
    source = l;
    if (!HasPoints(*l)) continue;
    bool firstOfLine = true;
    for (IntListNode* n = l->Points->Oldest; n; n = n->Newer) {
      const int32_t v = n->Value;
      // A line that begins at the point where the previous one ended is carried on: 1-2-3 and
      // 3-4-5 become 1-2-3-4-5. anyHandled keeps the start value of lastHandled from being taken
      // for a point.
      if (firstOfLine && (!anyHandled || v != lastHandled)) startLine(0, false);
      firstOfLine = false;
      TIntList& pts = *current->Points;
      if (!pts.Newest || pts.Newest->Value != v) {
        // A line of 45 different points gives 1 to 20, 20 to 39 and 39 to 45, thus 20, 20 and 7
        // points.
        if (pts.Count >= 20) {
          startLine(pts.Newest->Value, true);
        }
        // Goes through current and not pts, which still refers to the full line when a new one was
        // just started.
        current->Points->Add(current->Points->Count + 1, v);
      }
      lastHandled = v;
      anyHandled = true;
    }
  }
  bool result = false;
  // A line whose points all repeat is left with one point, which a chart
  // file drops at its next load: it goes now, said only when the compressed
  // set is taken.
  std::vector<std::string> onePoint;
  for (TRouteRec* p = work.Oldest; p;) {
    // Taken before DeleteNode frees p.
    TRouteRec* next = p->Newer;
    if (p->Points->Count == 1) {
      onePoint.push_back(sourceName[p->Number]);
      work.DeleteNode(p);
    }
    p = next;
  }
  // The new set is used only when it has fewer lines. One long line cut into three is no gain, and
  // lines then stays as it is.
  if (work.Count < lines->Count) {
    if (ask == 1)
      for (const std::string& name : onePoint) prompt::Error(OnePointLineMessage(name));
    // The result is copied into the caller's store and not swapped for it, so pointers to that
    // store stay valid, though those to its old nodes do not.
    lines->Clear();
    for (TRouteRec* p = work.Oldest; p; p = p->Newer) {
      TRouteRec r;
      ClearRoute(r);
      r.Number = p->Number;
      r.Name = p->Name;
      CopyIntList(p->Points.get(), r.Points);
      lines->Add(r);
    }
    if (rewrite == 1 && points) SaveDataFile(points->FileName, *points, *lines);
    result = true;
  } else if (ask == 1) {
    prompt::Info("No compression possible");
  }
  // Destroys the work set, after which work and current refer to nothing.
  CompressedLines.reset();
  return result;
}

void RefreshRouteUseCounts() {
  // Needed first, because the second call adds to the counts already there.
  if (CurrentWaypoints) CurrentWaypoints->ResetRouteUseCounts();
  if (CurrentRoutes) CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
}
