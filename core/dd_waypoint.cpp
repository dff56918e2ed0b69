/*
 * Keeps waypoints in memory, reads and writes them as a section of a data file, and exports them
 * as SQL, GPX or fixed-column text, the last of which can be imported again. A store owns its
 * points as heap nodes in a doubly linked list from oldest to newest; three maps, by number, name
 * and position, refer to the same nodes, and where a key is shared the newest node answers. Key
 * fields are to be changed through Rename, Renumber or Move, or be followed by Reindex, so that
 * the maps stay right. Both file readers pass their records through one rule before adding them,
 * and set FileLostRecords when the file holds something the store does not.
 */
#include "dd_waypoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Datalib.h"
#include "GpxWrite.h"
#include "NumText.h"
#include "Paths.h"
#include "PointMatch.h"
#include "RecordRules.h"
#include "ServerMerge.h"
#include "SqlNames.h"
#include "SqlScript.h"
#include "TextFile.h"
#include "UserPrompt.h"
#include "dd_route.h"
#include "dd_track.h"

// These pointers are null until a store is created, and the free steps registered below release
// all of them. A node pointer taken from a store is dead once its store is reset.
std::unique_ptr<TWayPointClass> CurrentWaypoints;
std::unique_ptr<TWayPointClass> ChartPoints;
std::unique_ptr<TWayPointClass> DigitizedPoints;
std::unique_ptr<TWayPointClass> WindFarmPoints;
std::unique_ptr<TWayPointClass> RigPoints;
std::unique_ptr<TWayPointClass> VisiblePoints;
std::unique_ptr<TWayPointClass> SparePoints;
std::unique_ptr<TWayPointClass> OtherWaypoints;

namespace {
// Stores that their own windows free; released last if still there.
constexpr int kFreeWorkPoints = 200;

// The lambda runs during static initialisation, so the free steps are registered without a call
// from elsewhere; the bool only gives it a variable to initialise.
const bool kRegistered = [] {
  RegisterFreeStep(FreeCurrentWaypoints, [] { CurrentWaypoints.reset(); });
  RegisterFreeStep(FreeChartPoints, [] { ChartPoints.reset(); });
  RegisterFreeStep(FreeSparePoints, [] { SparePoints.reset(); });
  RegisterFreeStep(FreeWindFarmPoints, [] { WindFarmPoints.reset(); });
  RegisterFreeStep(FreeRigPoints, [] { RigPoints.reset(); });
  RegisterFreeStep(kFreeWorkPoints, [] {
    DigitizedPoints.reset();
    VisiblePoints.reset();
    OtherWaypoints.reset();
  });
  return true;
}();

// Changes the letters a to z only, by the fixed ASCII distance of 32; accented letters and other
// bytes above 127 stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Positions are keyed by their text, so "5230.0" and "5230.00" are different keys. The \x1f bytes
// end the two texts, whose lengths vary; NS is one character and needs no separator after it.
std::string PosKey(const PositionRec& p) { return p.Lat + '\x1f' + p.NS + p.Lon + '\x1f' + p.EW; }

// Takes a node out of the bucket of key k, which must be the key it was filed under, so callers do
// this before they change the field. An emptied bucket is erased: the finders call back() without
// a test, and MaxNumber reads the last key as a number in use.
template <class Map, class Key>
void RemoveFrom(Map& m, const Key& k, TWayPointRec* n) {
  auto it = m.find(k);
  if (it == m.end()) return;
  auto& v = it->second;
  auto at = std::find(v.begin(), v.end(), n);
  if (at != v.end()) v.erase(at);
  if (v.empty()) m.erase(it);
}

char FirstCharOr(const std::string& s, char def) { return s.empty() ? def : s[0]; }

std::string CharText(char c) { return std::string(1, c); }

bool ValidPos(const PositionRec& p) { return IsValidPosition(p.Lat, p.Lon, p.NS, p.EW); }
}  // namespace

// ---------------------------------------------------------------------------
// Free routines

std::string DefaultPointName(int32_t number) {
  // Gives the letter A and five digits: 7 becomes A00007 and 123 becomes A00123.
  if (number < 10) return "A0000" + num::FormatInt(number);
  return "A" + ZeroPad(num::FormatInt(number), 5);
}

// Resets the record but keeps its links and Seq, so a node inside a store can be cleared without
// breaking the list. The maps still file such a node under its old keys until Reindex runs.
void ClearWaypoint(TWayPointRec& w) {
  TWayPointRec* newer = w.Newer;
  TWayPointRec* older = w.Older;
  const uint64_t seq = w.Seq;
  w = TWayPointRec{};
  w.Newer = newer;
  w.Older = older;
  w.Seq = seq;
}

void InitWaypoint(TWayPointRec& w) { ClearWaypoint(w); }

// Expects seven fields: name, latitude, N or S, longitude, E or W, icon and comment. On false, w
// has not been touched.
bool ParseWaypointText(const std::string& text, WayPointRec& w) {
  if (text.empty()) return false;
  char sep = '\t';
  // The @ counts as separator only when the text has no tab, so a tabbed text may hold an @ in its
  // comment.
  if (text.find('\t') == std::string::npos && text.find('@') != std::string::npos) sep = '@';
  if (ItemCount(text, sep) != 7) {
    prompt::Info("Fatal internal error in Waypoint String.");
    return false;
  }
  // Fields split as they stand (ItemAt trims the whole text for n <= 0 only).
  std::vector<std::string> f;
  // The piece after the last separator is pushed even when it is empty, so six separators give
  // seven fields and f[6] exists.
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(sep, start);
    f.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  w.Name = f[0];
  w.Pos.Lat = f[1];
  // An empty one-character field leaves the value w already had; the same goes for EW and the icon
  // below.
  w.Pos.NS = FirstCharOr(f[2], w.Pos.NS);
  w.Pos.Lon = f[3];
  w.Pos.EW = FirstCharOr(f[4], w.Pos.EW);
  w.Icon = FirstCharOr(f[5], w.Icon);
  w.Comment = f[6];
  // The text carries neither picture nor datum, so what w held before is dropped; -1 means that no
  // datum is set.
  w.Picture.clear();
  w.ChartDatum = -1;
  return true;
}

// Reads columns in the order of the waypoint table: id_nr, name, lat, ns, lon, ew, comment, icon,
// chartdatum, picture. A row shorter than n is read as far as it goes, and the fields it lacks
// keep the defaults of a cleared record.
bool WaypointFromSqlRow(const std::vector<std::string>& values, int32_t n, TWayPointRec& node) {
  ClearWaypoint(node);
  const int32_t m = std::min<int32_t>(n, static_cast<int32_t>(values.size()));
  for (int32_t i = 0; i < m; ++i) {
    const std::string& v = values[static_cast<size_t>(i)];
    const char c = v.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    switch (i) {
      case 0: node.Number = TextToInt(v); break;
      case 1: node.Data.Name = v; break;
      case 2: node.Data.Pos.Lat = v; break;
      case 3:
        // Takes a single letter in either case; other text leaves the default hemisphere in place.
        if (v.size() == 1 && (c == 'N' || c == 'S')) node.Data.Pos.NS = c;
        break;
      case 4: node.Data.Pos.Lon = v; break;
      case 5:
        if (v.size() == 1 && (c == 'E' || c == 'W')) node.Data.Pos.EW = c;
        break;
      case 6:
        if (!v.empty()) node.Data.Comment = v;
        break;
      case 7: node.Data.Icon = v.empty() ? '0' : v[0]; break;
      case 8: node.Data.ChartDatum = TextToInt(v); break;
      case 9:
        if (!v.empty()) node.Data.Picture = v;
        break;
      default: break;
    }
  }
  // The result depends on the requested column count, not on how many values the row held.
  return n >= 1;
}

// Leaves out the number, the icon, the route use count and the Extra and Upload marks, and
// compares positions as text. A null on either side gives false, so two nulls are not the same.
bool SameWaypointData(const TWayPointRec* a, const TWayPointRec* b) {
  if (!a || !b) return false;
  const WayPointRec& x = a->Data;
  const WayPointRec& y = b->Data;
  return x.Pos.Lat == y.Pos.Lat && x.Pos.NS == y.Pos.NS && x.Pos.Lon == y.Pos.Lon && x.Pos.EW == y.Pos.EW &&
         x.ChartDatum == y.ChartDatum && x.Name == y.Name && x.Comment == y.Comment && x.Picture == y.Picture;
}

bool SameWaypoint(const TWayPointRec* a, const TWayPointRec* b) {
  return SameWaypointData(a, b) && a->Data.Icon == b->Data.Icon;
}

// Leaves the links and Seq of the target alone, so a record can be copied into a node of a list
// without moving it. Maps are not updated, so a target that is already indexed needs Reindex if a
// key field changes.
void CopyWaypoint(const TWayPointRec* from, TWayPointRec* to) {
  if (!from || !to) return;
  to->Number = from->Number;
  to->Data = from->Data;
  to->Extra = from->Extra;
  to->Upload = from->Upload;
  to->RouteUseCount = from->RouteUseCount;
}

// ---------------------------------------------------------------------------
// TWayPointClass

TWayPointClass::TWayPointClass(bool loadNow, const std::string& fileName, int32_t chartData)
    : FileName(fileName), IsChartData(chartData == 1) {
  // The header gets its name and kind before loading, because LoadFromFile passes it to
  // ReadFileSystemHeader as the starting value. Only the value 1 for chartData makes this a store
  // of chart points.
  FileHeader.Name = fileName;
  FileHeader.IsChartData = IsChartData;
  if (loadNow) LoadFromFile();
}

TWayPointClass::~TWayPointClass() { Clear(); }

// A node that gets a key late must not pass for the newest: with Seq 2, 5 and 9 in the bucket, a
// node of Seq 7 goes in before 9, and the finders still return 9.
void TWayPointClass::InsertOrdered(std::vector<TWayPointRec*>& bucket, TWayPointRec* n) {
  // Buckets stay in list order (oldest first) so that back() is the newest.
  auto at =
      std::upper_bound(bucket.begin(), bucket.end(), n->Seq, [](uint64_t v, TWayPointRec* q) { return v < q->Seq; });
  bucket.insert(at, n);
}

// Appends without sorting, so nodes must come in rising Seq. Add gives the new node the highest
// Seq, and Reindex walks from Oldest to Newest.
void TWayPointClass::Index(TWayPointRec* n) {
  byNumber_[n->Number].push_back(n);
  byName_[n->Data.Name].push_back(n);
  byPos_[PosKey(n->Data.Pos)].push_back(n);
}

// Works from the keys the node holds now, so it must run before they change and before the node is
// deleted.
void TWayPointClass::Unindex(TWayPointRec* n) {
  RemoveFrom(byNumber_, n->Number, n);
  RemoveFrom(byName_, n->Data.Name, n);
  RemoveFrom(byPos_, PosKey(n->Data.Pos), n);
}

// Rebuilds the three maps from the list, which is what counts when the two disagree. The records
// themselves do not change, so Modified is bumped and not set as for an edit.
void TWayPointClass::Reindex() {
  byNumber_.clear();
  byName_.clear();
  byPos_.clear();
  for (TWayPointRec* p = Oldest; p; p = p->Newer) Index(p);
  Modified.Bump();
}

// The old map entry goes first, while the node still holds its old name. An old point renamed to a
// name in use is filed by its age, so a newer point of that name still answers FindByName.
void TWayPointClass::Rename(TWayPointRec* node, const std::string& name) {
  if (!node || node->Data.Name == name) return;
  RemoveFrom(byName_, node->Data.Name, node);
  node->Data.Name = name;
  InsertOrdered(byName_[name], node);
  Modified = true;  // an edit
}

void TWayPointClass::Renumber(TWayPointRec* node, int32_t number) {
  if (!node || node->Number == number) return;
  RemoveFrom(byNumber_, node->Number, node);
  node->Number = number;
  InsertOrdered(byNumber_[number], node);
  Modified = true;  // an edit
}

// Has no test for an unchanged position, so a move to the same place also counts as an edit.
void TWayPointClass::Move(TWayPointRec* node, const PositionRec& pos) {
  if (!node) return;
  RemoveFrom(byPos_, PosKey(node->Data.Pos), node);
  node->Data.Pos = pos;
  InsertOrdered(byPos_[PosKey(pos)], node);
  Modified = true;  // an edit
}

// Stores a copy and returns the new node, which the store owns. Numbers and names already in use
// are accepted; the new node then becomes the one the finders return.
TWayPointRec* TWayPointClass::Add(const TWayPointRec& point) {
  auto* n = new TWayPointRec;
  CopyWaypoint(&point, n);
  n->Older = Newest;
  if (Newest) Newest->Newer = n;
  Newest = n;
  if (!Oldest) Oldest = n;
  ++Count;
  // Seq rises with each added point and is not restarted by Clear, so it gives the list order even
  // after deletions.
  n->Seq = ++nextSeq_;
  Index(n);
  Modified = true;
  return n;
}

// Where several points share the number, this removes the newest of them.
TWayPointRec* TWayPointClass::Delete(int32_t number) { return DeleteNode(FindByNumber(number)); }

// Returns the next older node, so a loop from Newest down can delete and go on. The result is null
// after the oldest node, and also when p is null.
TWayPointRec* TWayPointClass::DeleteNode(TWayPointRec* p) {
  if (!p) return nullptr;
  TWayPointRec* older = p->Older;
  // A node at an end of the list has no neighbour on that side, so Newest or Oldest moves instead;
  // for the last remaining node both become null.
  if (p->Newer) p->Newer->Older = p->Older;
  else Newest = p->Older;
  if (p->Older) p->Older->Newer = p->Newer;
  else Oldest = p->Newer;
  Unindex(p);
  delete p;
  --Count;
  Modified = true;
  return older;
}

// Frees the nodes and drops the maps whole, which is cheaper than unindexing node by node. Node
// pointers held elsewhere are dead afterwards.
void TWayPointClass::Clear() {
  TWayPointRec* p = Newest;
  while (p) {
    TWayPointRec* older = p->Older;
    delete p;
    p = older;
  }
  Newest = Oldest = nullptr;
  Count = 0;
  byNumber_.clear();
  byName_.clear();
  byPos_.clear();
  Modified = true;
}

// Checks the node found against its own number. If the field was changed without Renumber, the
// maps are rebuilt and the search runs once more. A number missing from the map gives null without
// a rebuild, so code that writes the field directly must call Reindex. FindByName and
// FindByPosition work the same way.
TWayPointRec* TWayPointClass::FindByNumber(int32_t number) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = byNumber_.find(number);
    if (it == byNumber_.end()) return nullptr;
    TWayPointRec* n = it->second.back();
    if (n->Number == number) return n;
    Reindex();
  }
  return nullptr;
}

TWayPointRec* TWayPointClass::FindByName(const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    TWayPointRec* n = it->second.back();
    if (n->Data.Name == name) return n;
    Reindex();
  }
  return nullptr;
}

// Looks for the same position text and hemisphere letters; FindNear is the one that measures
// distance.
TWayPointRec* TWayPointClass::FindByPosition(const TWayPointRec& point) {
  const std::string key = PosKey(point.Data.Pos);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = byPos_.find(key);
    if (it == byPos_.end()) return nullptr;
    TWayPointRec* n = it->second.back();
    if (PosKey(n->Data.Pos) == key) return n;
    Reindex();
  }
  return nullptr;
}

// Returns the newest point within the limit, not the nearest one. Points without a valid position
// are skipped, and an invalid search position gives null.
TWayPointRec* TWayPointClass::FindNear(const TWayPointRec& point) {
  if (!ValidPos(point.Data.Pos)) return nullptr;
  const double lat = PosTextToDegrees(point.Data.Pos.Lat, point.Data.Pos.NS);
  const double lon = PosTextToDegrees(point.Data.Pos.Lon, point.Data.Pos.EW);
  for (TWayPointRec* p = Newest; p; p = p->Older) {
    if (!ValidPos(p->Data.Pos)) continue;
    // Points far apart are never near, whatever the distance formula gives
    // for nearly opposite points.
    const double plat = PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS);
    // Longitudes may lie on both sides of the 180 degree line: 179.9 and -179.9 differ by 359.8,
    // which the next line turns into 0.2.
    double dlon = std::fabs(PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW) - lon);
    if (dlon > 180) dlon = 360 - dlon;
    // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees a difference
    // of 0.15 counts as 0.075 and passes on to the exact measurement.
    if (std::fabs(plat - lat) > 0.1 || dlon * std::cos(lat * std::numbers::pi / 180.0) > 0.1) continue;
    double d = 0, c = 0;
    DistanceAndCourse(point.Data.Pos, p->Data.Pos, d, c);
    if (d < 0.05) return p;
  }
  return nullptr;
}

// The caller must give both texts already rounded to two decimals in the form FormatDecimals
// makes. The hemisphere letters play no part in the comparison.
TWayPointRec* TWayPointClass::FindByRoundedPosition(const std::string& lat, const std::string& lon) {
  for (TWayPointRec* p = Newest; p; p = p->Older)
    if (FormatDecimals(p->Data.Pos.Lat, 2) == lat && FormatDecimals(p->Data.Pos.Lon, 2) == lon) return p;
  return nullptr;
}

// The map is sorted by number, so its last key is the highest; an empty store gives 0.
int32_t TWayPointClass::MaxNumber() const { return byNumber_.empty() ? 0 : byNumber_.rbegin()->first; }

int32_t TWayPointClass::UploadCount() const {
  int32_t n = 0;
  for (TWayPointRec* p = Newest; p; p = p->Older)
    if (p->Upload) ++n;
  return n;
}

void TWayPointClass::ClearUploadMarks() {
  for (TWayPointRec* p = Newest; p; p = p->Older) p->Upload = false;
}

void TWayPointClass::ResetRouteUseCounts() {
  for (TWayPointRec* p = Newest; p; p = p->Older) p->RouteUseCount = 0;
}

// ---------------------------------------------------------------------------
// Data file

std::string TWayPointClass::SectionText() {
  // Building the text also normalises the stored points, so memory and file agree after a save.
  // Points are written oldest first, which keeps their order, and so the newest of a shared key,
  // on the next load.
  std::string s = WaypointSectionTag(IsChartData) + " " + num::FormatInt(Count) + "\r\n";
  for (TWayPointRec* p = Oldest; p; p = p->Newer) {
    std::string name = p->Data.Name;
    // Chart points must have a name starting with a capital A, tested before the change to upper
    // case: point 7 named BUOY, or a12, becomes A00007. Other waypoints get the default name only
    // when theirs is empty.
    if (IsChartData) name = (name.empty() || name[0] != 'A') ? DefaultPointName(p->Number) : Upper(name);
    else name = name.empty() ? DefaultPointName(p->Number) : Upper(name);
    // Blanks go before dashes, so that dashes followed by blanks are reached: "BUOY-- " ends as
    // "BUOY".
    TrimRight(name);
    TrimRightChar(name, '-');
    // Goes through Rename so that byName_ follows the new name; a name that is already in this
    // form changes nothing.
    Rename(p, name);
    p->Data.Comment = Upper(p->Data.Comment);
    WaypointLine w;
    w.Number = p->Number;
    w.Lat = p->Data.Pos.Lat;
    w.NS = p->Data.Pos.NS;
    w.Lon = p->Data.Pos.Lon;
    w.EW = p->Data.Pos.EW;
    w.Name = p->Data.Name;
    w.Icon = p->Data.Icon;
    w.Comment = p->Data.Comment;
    w.ChartDatum = p->Data.ChartDatum;
    w.RouteUseCount = p->RouteUseCount;
    w.Extra = p->Extra;
    w.Upload = p->Upload;
    s += FormatWaypointLine(w) + "\r\n";
  }
  s += "\r\n";
  return s;
}

bool TWayPointClass::SaveToFile() {
  if (!AppendDataSection(FileName, IsChartData, SectionText(), FileHeader)) return false;
  // Cleared after the write, because SectionText may set it through Rename. After a failed write
  // it is left alone, so edits still count as unsaved.
  Modified = false;
  return true;
}

// Adds to what the store already holds. False means that the file could not be read or has no
// section of this kind; true can still go with lost records, which FileLostRecords tells.
bool TWayPointClass::LoadFromFile() {
  FileLostRecords = false;
  LoadRefused = 0;
  refused_ = rules::RefusedRecords();
  FileHeader = ReadFileSystemHeader(FileName, FileHeader);
  // The line reader serves files whose header says FNT, unless UseOldFileReader asks for the token
  // reader, which also takes the other files.
  const bool found = (FileHeader.Fs == "FNT" && UseOldFileReader == 0) ? LoadLines() : LoadTokens();
  // A record the rule refused is not in the store: the file keeps it.
  if (LoadRefused > 0) {
    FileLostRecords = true;
    prompt::Info(refused_.Text(IsChartData ? "chart points" : "waypoints"));
  }
  // Numbers given twice (a hand edit): both points are kept as read, and
  // the message names them, since a route point of such a number runs to
  // the newest.
  std::string twice;
  int32_t shown = 0, numbers = 0;
  for (const auto& [number, bucket] : byNumber_) {
    if (bucket.size() < 2) continue;
    // Numbers past the fifth are counted but not listed: with seven shared numbers, five are named
    // and a line of dots follows, while the message still says 7.
    if (++numbers > 5) continue;
    std::string names;
    for (const TWayPointRec* p : bucket) names += (names.empty() ? "" : ", ") + p->Data.Name;
    twice += "\r" + num::FormatInt(number) + ": " + names + " (a route runs to " + bucket.back()->Data.Name + ")";
    ++shown;
  }
  if (numbers > 0) {
    FileLostRecords = true;
    if (numbers > shown) twice += "\r...";
    prompt::Warning(std::string(IsChartData ? "Chart points" : "Waypoints") + " : " + num::FormatInt(numbers) +
                    " number(s) given to more than one point:" + twice +
                    "\rThe file is kept as read before it is saved.");
  }
  // Adding the loaded points set the mark, although the store only holds what the file gave.
  Modified = false;
  return found;
}

// Both readers end here, so one rule decides for both formats. A refused record is counted and
// labelled, and LoadFromFile reports them together in one message.
void TWayPointClass::AddLoaded(TWayPointRec& p) {
  if (rules::ApplyWaypointRule(p, IsChartData, this)) {
    Add(p);
    return;
  }
  ++LoadRefused;
  refused_.Add(rules::RefusedLabel(p));
}

bool TWayPointClass::LoadLines() {
  std::string content;
  tf::NoteFileRead(FileName);
  if (!tf::ReadWholeFile(FileName, content, 1ull << 30)) {
    // A missing file has nothing to lose; one that exists but cannot be read does, so only that
    // sets the mark.
    FileLostRecords = tf::FileExists(FileName);
    prompt::Error("Waypoints : Read from disk error !");
    return false;
  }
  const std::vector<std::string> lines = tf::SplitLines(content);
  size_t first = 0;
  int32_t n = 0;
  if (!FindSectionLines(lines, WaypointSectionTag(IsChartData), "Waypoints", first, n)) {
    FileLostRecords = true;
    return false;
  }
  // Declared outside the loop, so a field that ParseWaypointLine leaves unset keeps the value of
  // the line before; the values set here serve the first record.
  WaypointLine w;
  w.ChartDatum = 0;
  w.RouteUseCount = 0;
  w.Extra = true;
  w.Upload = true;
  size_t at = first;
  int32_t extraErrors = 0, damaged = 0;
  int32_t read = 0;
  // Stops at the section's end even if the count promises more records, and read then tells how
  // many there were.
  for (; read < n; ++read, ++at) {
    at = NextRecordLine(lines, at);
    if (at >= lines.size() || IsSectionEndLine(lines[at])) break;
    // A line with damage is counted but still goes on to AddLoaded, with whatever values were
    // read.
    if (!ParseWaypointLine(lines[at], w)) ++extraErrors;
    if (w.BadNumber) ++damaged;
    TWayPointRec p;
    p.Number = w.Number;
    p.Data.Pos = PositionRec{w.Lat, w.NS, w.Lon, w.EW};
    p.Data.Name = w.Name;
    p.Data.Icon = w.Icon;
    p.Data.Comment = w.Comment;
    p.Data.ChartDatum = w.ChartDatum;
    p.RouteUseCount = w.RouteUseCount;
    p.Extra = w.Extra;
    p.Upload = w.Upload;
    AddLoaded(p);
  }
  // One box each for the section's damaged lines.
  if (extraErrors > 0 || damaged > 0) FileLostRecords = true;
  if (extraErrors > 0)
    prompt::Error(DamagedLinesText("Waypoints : Read extra waypoint data error !", extraErrors, "waypoint"));
  if (damaged > 0) prompt::Error(DamagedValuesText("Waypoints", damaged));
  // A count that does not match the records: one message, nothing read
  // from the next section.
  at = NextRecordLine(lines, at);
  // Both directions are caught: a count of 5 with four records leaves read at 4, and a count of 3
  // with four records leaves at on the fourth. The records read stay in the store, and the result
  // is true.
  if (n < 0 || (at < lines.size() && !IsSectionEndLine(lines[at])) || read < n) {
    FileLostRecords = true;
    prompt::Error("Waypoints : syntax error in file!");
  }
  return true;
}

// Reads the same record as LoadLines, but token by token: number, quoted texts, then the remaining
// numbers on the line.
bool TWayPointClass::LoadTokens() {
  TextIn in;
  tf::NoteFileRead(FileName);
  if (!in.Open(FileName)) {
    FileLostRecords = tf::FileExists(FileName);
    prompt::Error("Waypoints : Read from disk error !");
    return false;
  }
  const std::string tag = WaypointSectionTag(IsChartData);
  if (!SeekSectionToken(in, tag)) {
    FileLostRecords = true;
    return false;
  }
  const int32_t n = ReadLongint(in);
  // These four values live outside the loop, so a record whose closing numbers are missing takes
  // those of the record before it, or these defaults if it is the first.
  int32_t datum = 0, uses = 0, extraErrors = 0, damaged = 0;
  bool extra = true, upload = true;
  bool mismatch = n < 0;
  for (int32_t i = 0; i < n; ++i) {
    if (AtSectionEnd(in)) {
      mismatch = true;
      break;
    }
    TWayPointRec p;
    p.Number = ReadLongint(in);
    p.Data.Pos.Lat = ReadQuoted(in);
    p.Data.Pos.NS = FirstCharOr(ReadQuoted(in), 'N');
    p.Data.Pos.Lon = ReadQuoted(in);
    p.Data.Pos.EW = FirstCharOr(ReadQuoted(in), 'E');
    // Name and comment as the writer wrote them: the stored rule below keeps
    // what the line reader keeps.
    p.Data.Name = ReadQuoted(in);
    p.Data.Icon = FirstCharOr(ReadQuoted(in), '0');
    p.Data.Comment = ReadQuoted(in);
    std::string rest = ReadDataLine(in);
    // The input ended inside this record, so it is dropped and not added half read.
    if (in.Exhausted()) {
      mismatch = true;
      break;
    }
    TrimLeft(rest);
    TrimRight(rest);
    const std::vector<std::string> w = SplitWords(rest);
    // The words are datum, route use count, Extra and Upload. "1 0 1" gives datum 1, no uses and
    // Extra set; Upload is read only when there are exactly four words, and is true otherwise.
    if (w.size() >= 3) {
      int32_t d = -1;
      std::string t = w[0];
      // A leading plus is removed before parsing. A datum that cannot be read becomes -1, not set,
      // and does not count as damage.
      if (!t.empty() && t[0] == '+') t.erase(0, 1);
      datum = num::ParseInt32(t, d) ? d : -1;
      bool bad = false;
      uses = FileInt(w[1], bad);
      extra = FileInt(w[2], bad) != 0;
      upload = w.size() == 4 ? FileInt(w[3], bad) != 0 : true;
      if (bad) ++damaged;
    } else {
      ++extraErrors;
    }
    p.Data.ChartDatum = datum;
    p.RouteUseCount = uses;
    p.Extra = extra;
    p.Upload = upload;
    AddLoaded(p);
  }
  // A number read as 0 changed the record: the file is kept as read.
  if (extraErrors > 0 || damaged > 0 || in.BadTokens() > 0) FileLostRecords = true;
  if (damaged > 0) prompt::Error(DamagedValuesText("Waypoints", damaged));
  if (extraErrors > 0)
    prompt::Error(DamagedLinesText("Waypoints : Read extra waypoint data error !", extraErrors, "waypoint"));
  // Left-over records after the promised count are a mismatch too, so the section must end here.
  if (mismatch || !AtSectionEnd(in)) {
    FileLostRecords = true;
    prompt::Error("Waypoints : syntax error in file!");
  }
  return true;
}

// ---------------------------------------------------------------------------
// SQL

namespace {
// The column widths come back in SqlInsertsText and SqlWaypointTooLongText, and the column order
// in SqlColumns, SqlValues and WaypointFromSqlRow; a change here must be made there as well.
const char* const kCreateWaypoint =
    "CREATE TABLE waypoint (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,name VARCHAR(20) NOT NULL UNIQUE,lat  "
    "VARCHAR(8) NOT NULL,ns CHAR NOT NULL,lon  VARCHAR(9) NOT NULL,ew CHAR NOT NULL,comment VARCHAR(22),icon CHAR "
    "NOT NULL,chartdatum INT NOT NULL,picture VARCHAR(256));";
}  // namespace

// Returns the count of cut texts, so the caller can report it. An empty store gives an empty
// script, and then no file is written.
int32_t TWayPointClass::ExportSql(const std::string& fileName, int32_t mode) {
  int32_t cut = 0;
  const std::string text = SqlScriptText(fileName, mode, cut);
  if (!text.empty()) tf::SaveFileAtomic(SqlScriptPath(FileName, fileName), text);
  return cut;
}

std::string TWayPointClass::SqlScriptText(const std::string& fileName, int32_t mode, int32_t& cut) {
  if (Count == 0) return {};
  return SqlScriptHeader(SqlScriptPath(FileName, fileName)) + SqlScriptSettings() + kCreateWaypoint + "\r\n" +
         SqlInsertsText(mode, cut);
}

// Starts a script with the table definition alone; rows are added after it by AppendSqlInserts.
void TWayPointClass::WriteSqlHeader(const std::string& fileName) {
  WriteSqlScript(SqlScriptPath(FileName, fileName), kCreateWaypoint);
}

namespace {
// The order must match SqlColumns and the list in SqlUpdateText, as values and columns are paired
// by place. The number is left out, because the server assigns id_nr itself.
std::vector<std::string> SqlValues(const TWayPointRec& p) {
  return {
      p.Data.Name,    p.Data.Pos.Lat,        CharText(p.Data.Pos.NS),           p.Data.Pos.Lon, CharText(p.Data.Pos.EW),
      p.Data.Comment, CharText(p.Data.Icon), num::FormatInt(p.Data.ChartDatum), p.Data.Picture};
}

}  // namespace

int32_t TWayPointClass::AppendSqlInserts(const std::string& fileName, int32_t mode) {
  if (mode != 0 && mode != 1) return 0;
  int32_t cut = 0;
  AppendSqlScript(SqlScriptPath(FileName, fileName), SqlInsertsText(mode, cut));
  return cut;
}

// Mode 0 writes all points, mode 1 those marked for upload; another mode gives an empty text.
// Oldest points come first.
std::string TWayPointClass::SqlInsertsText(int32_t mode, int32_t& cut) const {
  if (mode != 0 && mode != 1) return {};
  tf::TextWriter w;
  // The name column is UNIQUE: every point goes under its server name.
  const SqlPointNames names(*this);
  for (TWayPointRec* p = Oldest; p; p = p->Newer) {
    if (mode != 0 && !p->Upload) continue;
    // Texts cut to their columns (the table layout is shared with other
    // installations): no row stops the script.
    TWayPointRec fit = *p;
    // The next line replaces this name, so the call matters only for what it adds to cut.
    fit.Data.Name = SqlFit(fit.Data.Name, 20, cut);
    fit.Data.Name = names.Of(p);
    fit.Data.Pos.Lat = SqlFit(fit.Data.Pos.Lat, 8, cut);
    fit.Data.Pos.Lon = SqlFit(fit.Data.Pos.Lon, 9, cut);
    fit.Data.Comment = SqlFit(fit.Data.Comment, 22, cut);
    fit.Data.Picture = SqlFit(fit.Data.Picture, 256, cut);
    w.WriteLine("INSERT INTO waypoint " + SqlColumns() + SqlValuesText(fit));
  }
  return w.Content();
}

std::string TWayPointClass::SqlColumns() { return "(name,lat,ns,lon,ew,comment,icon,chartdatum,picture) "; }

std::string TWayPointClass::SqlValuesText(const TWayPointRec& point) {
  return "VALUES (" + SqlQuotedList(SqlValues(point)) + ");";
}

std::string TWayPointClass::SqlUpdateText(const TWayPointRec& point, const std::string& id) {
  static const char* const kColumns[] = {"name", "lat", "ns", "lon", "ew", "comment", "icon", "chartdatum", "picture"};
  return SqlUpdateSet(kColumns, SqlValues(point), id);
}

// ---------------------------------------------------------------------------
// GPX and ASCII

bool TWayPointClass::ExportGpx(const std::string& fileName, bool closeFile) {
  return tf::SaveFileAtomic(fileName, GpxText(closeFile));
}

std::string TWayPointClass::GpxText(bool closeFile) const { return GpxWaypointsText(*this, closeFile); }

namespace {
// Positions in the sample count from after the "; " and match what AsciiText writes. The degree
// sign is the single byte B0, so columns are bytes. The literals are broken after it because a hex
// escape swallows the hex digits that follow, here the 49 and the 25.
const char* const kAsciiHeader[] = {
    "; ASCII export of WAYPOINTS and ROUTES from ZORVANT",
    ";",
    "; This file has a fixed syntax for Waypoints and Routes and contains:",
    "; - comment lines starting with ; ",
    "; - waypoint records starting with W",
    "; - route records starting with R",
    ";",
    "; For WAYPOINTS the position of each data record within a line is important.",
    ";",
    "; 12345678901234567890123456789012345678901234567890123456789012345678901234 ",
    "; W xxxxxx            N52\xB0"
    "49.8785' E005\xB0"
    "25.3868' i j  cccccccccccccccccccccc",
    ";",
    ";   remark: ",
    ";           - name field xxx... is maximum 6 characters and must start at position 3",
    ";           - north or south is marked with a N or S at position 21",
    ";           - west or east is marked with W or E at position 34",
    ";           - comment field ccc... is maximum 22 characters and starts at position 53",
    ";           - chart datum is set with i = x (not set) ",
    ";                                       = O (ED50)    ",
    ";                                       = I (WGS84)   ",
    ";           - icon is set with        j = E,F, ... N  ",
    ";",
    "; For ROUTES the following syntax is used in which nameX must exist.",
    ";",
    "; old style:",
    "; R npoints  \"name1\" \"name2\" \"name3\" ....",
    ";",
    "; new style:",
    "; R ext1 startend datetime velo npoints  \"name1\" \"name2\" \"name3\" ....",
    ";",
    ";   remark:",
    ";           - npoints = number of waypoints in this route  ",
    ";           - nameX   = name of waypoint X in current route",
};

// A position text padded with "0" to its full length (or cut to it).
std::string FullPosText(const std::string& t, size_t size) { return PadOrCut(t, static_cast<int32_t>(size), '0'); }
}  // namespace

// Both lists are filled in step, so cut[i] belongs to nodes[i]. With uploadOnly, unmarked points
// are missing from the result, so a caller that uses at() must skip the same points.
std::unordered_map<const TWayPointRec*, std::string> CutNamesOf(const TWayPointClass& store, size_t width,
                                                                bool uploadOnly,
                                                                std::string (*key)(const std::string&)) {
  std::vector<const TWayPointRec*> nodes;
  std::vector<std::string> names;
  for (const TWayPointRec* p = store.Oldest; p; p = p->Newer) {
    if (uploadOnly && !p->Upload) continue;
    nodes.push_back(p);
    names.push_back(p->Data.Name);
  }
  const std::vector<std::string> cut = rules::UniqueCutNames(names, width, key);
  std::unordered_map<const TWayPointRec*, std::string> out;
  for (size_t i = 0; i < nodes.size(); ++i) out[nodes[i]] = cut[i];
  return out;
}

// Names the first text that is too long, or returns an empty text when the three fit. The inserts
// cut such texts; this tells the user about them instead.
std::string SqlWaypointTooLongText(const TWayPointRec& p) {
  struct Column {
    const char* what;
    const std::string& text;
    size_t width;
  } const columns[] = {{"name", p.Data.Name, 20}, {"comment", p.Data.Comment, 22}, {"picture name", p.Data.Picture, 256}};
  for (const Column& c : columns)
    if (c.text.size() > c.width)
      return "WAYPOINT " + p.Data.Name + ": its " + c.what + " is longer than the " +
             num::FormatInt(static_cast<int32_t>(c.width)) + " characters the server's waypoint table holds.";
  return "";
}

// "BUOY" is filled with 18 dashes, "BUOY-" with 17 blanks, and an empty comment becomes 22 dashes.
// Only a comment of 22 or more characters whose 22nd is a dash makes the column 23 wide.
// AsciiCommentOf undoes this, so the two must change together.
std::string AsciiCommentColumn(const std::string& comment) {
  // A comment that ends in "-" is filled with blanks, so that its dashes
  // read back; one that fills the column is followed by a blank.
  const std::string cut = comment.substr(0, 22);
  const bool dashEnd = !cut.empty() && cut.back() == '-';
  return PadOrCut(comment, 22, dashEnd ? ' ' : '-') + (dashEnd && cut.size() == 22 ? " " : "");
}

std::string AsciiCommentOf(const std::string& field) {
  std::string comment = Upper(field.substr(0, 22));
  // A blank in the last column or just behind it shows that the writer filled with blanks, so the
  // dashes belong to the comment: "BUOY-" and 17 blanks gives BUOY- back.
  const bool blankFilled = (comment.size() == 22 && comment.back() == ' ') || (field.size() > 22 && field[22] == ' ');
  // The writer's filler of an empty comment.
  if (!blankFilled && comment == std::string(22, '-')) return "";
  TrimRight(comment);
  if (blankFilled) return comment;
  std::string cut = comment;
  TrimRightChar(cut, '-');
  // A shorter field made of dashes alone would end up empty, so it is kept as it stands.
  return cut.empty() ? comment : cut;
}

bool TWayPointClass::ExportAscii(const std::string& fileName) {
  return tf::SaveFileAtomic(fileName, AsciiText(fileName));
}

std::string TWayPointClass::AsciiText(const std::string& fileName) const {
  tf::TextWriter w;
  w.WriteLine("; FILE : " + fileName);
  for (const char* line : kAsciiHeader) w.WriteLine(line);
  w.WriteLine("; " + std::string(75, '-'));
  // Names that meet after the 6 characters are written apart.
  const auto names = CutNamesOf(*this, 6, true);
  for (TWayPointRec* p = Oldest; p; p = p->Newer) {
    if (!p->Upload) continue;
    // The texts are brought to 8 and 9 characters so that the cuts below stay in range: latitude
    // 5249.878 is written as 52, the degree sign and 49.8780', the last 0 being added.
    const std::string lat = FullPosText(p->Data.Pos.Lat, 8);
    const std::string lon = FullPosText(p->Data.Pos.Lon, 9);
    const int32_t datum = p->Data.ChartDatum;
    const char icon = p->Data.Icon;
    // Icons 0 to 9 are written as the letters E to N, 69 being E; an icon that is not a digit is
    // written as E.
    const int digit = (icon >= '0' && icon <= '9') ? icon - '0' : 0;
    const std::string& name = names.at(p).empty() ? p->Data.Name : names.at(p);
    // W, a blank, 6 characters of name and 12 blanks put N or S at index 20. From there E or W
    // falls at 33, datum at 47, icon at 49 and comment at 52, the places AsciiWaypointLine reads.
    std::string line = "W " + PadOrCut(name, 6, ' ') + std::string(12, ' ') + CharText(p->Data.Pos.NS) +
                       lat.substr(0, 2) + "\xB0" + lat.substr(2, 6) + "0'" + " " + CharText(p->Data.Pos.EW) +
                       lon.substr(0, 3) + "\xB0" + lon.substr(3, 6) + "0'" + " " +
                       (datum == 0   ? "O "
                        : datum == 1 ? "I "
                                     : "x ") +
                       CharText(static_cast<char>(69 + digit)) + "  " + AsciiCommentColumn(p->Data.Comment);
    w.WriteLine(line);
  }
  return w.Content();
}

// Reads one line by fixed columns. Lines that are not waypoints, such as comments and routes, give
// false and leave p untouched.
bool AsciiWaypointLine(const std::string& raw, TWayPointRec& p) {
  // The length test comes first, because index 33 is read before the line is padded.
  if (raw.size() < 34 || raw.compare(0, 2, "W ") != 0) return false;
  const char ns = raw[20];
  const char ew = raw[33];
  if (std::string("NSns").find(ns) == std::string::npos || std::string("EWew").find(ew) == std::string::npos)
    return false;
  // Short lines are filled with blanks to 74 characters, so the columns below exist even when an
  // editor has removed trailing blanks.
  const std::string line = raw + std::string(raw.size() < 74 ? 74 - raw.size() : 0, ' ');
  p = TWayPointRec{};
  std::string name = line.substr(2, 6);
  TrimRight(name);
  p.Data.Name = name;
  p.Data.Pos.NS = static_cast<char>(std::toupper(static_cast<unsigned char>(ns)));
  // Skips the degree sign at index 23 and stops before the fourth decimal: 52, the sign and
  // 49.8780' gives 5249.878 again.
  p.Data.Pos.Lat = line.substr(21, 2) + line.substr(24, 6);
  p.Data.Pos.EW = static_cast<char>(std::toupper(static_cast<unsigned char>(ew)));
  p.Data.Pos.Lon = line.substr(34, 3) + line.substr(38, 6);
  const char d = line[47];
  p.Data.ChartDatum = (d == '0' || d == 'O' || d == 'o') ? 0 : (d == '1' || d == 'I' || d == 'i') ? 1 : -1;
  const char ic = static_cast<char>(std::toupper(static_cast<unsigned char>(line[49])));
  // Turns E to N back into 0 to 9, so G gives 2; other characters give 0.
  p.Data.Icon = (ic >= 'E' && ic <= 'N') ? static_cast<char>('0' + (ic - 'E')) : '0';
  p.Data.Comment = AsciiCommentOf(line.substr(52, 23));
  p.Extra = false;
  p.Upload = false;
  p.RouteUseCount = 0;
  return true;
}

// Returns, for each name in the file, the stored point it stands for. It goes over the lines
// twice: the waypoints are all announced through Expect before the first Take, so the match has
// the whole file before it decides on a line.
std::unordered_map<std::string, const TWayPointRec*> AsciiFilePoints(TWayPointClass& store, const std::string& content,
                                                                     bool add, PointMatch* match) {
  PointMatch own(store, 6, add);
  PointMatch& m = match ? *match : own;
  std::unordered_map<std::string, const TWayPointRec*> byName;
  const std::vector<std::string> lines = tf::SplitLines(content);
  for (const std::string& raw : lines)
    if (TWayPointRec p; AsciiWaypointLine(raw, p)) m.Expect(p);
  for (const std::string& raw : lines) {
    TWayPointRec p;
    if (!AsciiWaypointLine(raw, p)) continue;
    // Names are keyed in the form the store keeps, so a lookup must put its name through the same
    // rule.
    const std::string name = rules::StoredName(p.Data.Name);
    const PointMatch::Result taken = m.Take(p);
    // A route line names the first point of its name in the file.
    if (!name.empty() && taken.Point) byName.emplace(name, taken.Point);
    // Without adding, a name with no match is noted as null. As emplace does not overwrite, a
    // later line of that name cannot then take its place.
    if (!name.empty() && !taken.Point && !add) byName.emplace(name, nullptr);
  }
  return byName;
}

void TWayPointClass::ImportAscii(const std::string& fileName) {
  std::string content;
  if (!tf::ReadWholeFile(fileName, content, 1ull << 30)) return;
  // Each line is the stored point the match takes it for, or a new one.
  PointMatch match(*this, 6);
  // The name map is not needed here; the match is passed in so that its lists of kept, renamed and
  // refused points can be read afterwards.
  AsciiFilePoints(*this, content, true, &match);
  std::string text;
  // The three reports are joined with an empty line between them and shown in one box; nothing is
  // shown if the points were simply added.
  if (!match.Kept().empty()) text = PointMatch::ListText(match.Kept(), " already in database, data skipped");
  if (!match.Renamed().empty())
    text += (text.empty() ? "" : "\r\r") +
            PointMatch::ListText(match.Renamed(), " added under a new name, a point of that name lies elsewhere");
  if (match.Refused().Count() > 0) text += (text.empty() ? "" : "\r\r") + match.Refused().Text("waypoints");
  if (!text.empty()) prompt::Info(text);
}
