// The store of routes and, in chart-data mode, of chart lines: ordered
// lists of waypoint numbers, with the data-file section, renumbering,
// bounds, joining of chart lines, and the SQL, GPX, KML and ASCII exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DateTime.h"
#include "Dynrec.h"
#include "Readfile.h"
#include "StoreGeneration.h"
#include "Unitlib.h"

class TWayPointClass;
struct TWayPointRec;

struct TRouteRec {
  TRouteRec();
  TRouteRec(const TRouteRec& other);  // copies the point list too
  TRouteRec& operator=(const TRouteRec& other);

  int32_t Number = 0;
  std::string Name;
  PositionRec BoundsNW;
  PositionRec BoundsSE;
  std::unique_ptr<TIntList> Points;  // key = position 1..n, value = waypoint number
  bool Flag = false;
  bool Upload = true;
  int32_t Attr = 0;
  TDateTime When = 0;
  int32_t DepartArrival = 0;  // 0 departure, 1 arrival
  double Speed = 0;
  // Its route number at the last upload (marked routes 0, 1, ...); -1 for
  // an unmarked route and one that no upload of this run numbered.
  int32_t UploadIndex = -1;
  // Given by the store to each route it takes in, never given twice in a run
  // and kept through renumbering; a copy does not take it.
  uint64_t Id = 0;
  TRouteRec* Newer = nullptr;
  TRouteRec* Older = nullptr;
};

class TRouteClass {
 public:
  TRouteClass(bool loadNow, const std::string& fileName, int32_t chartData);
  ~TRouteClass();
  TRouteClass(const TRouteClass&) = delete;
  TRouteClass& operator=(const TRouteClass&) = delete;

  TRouteRec* Newest = nullptr;
  std::string FileName;
  FileSystemRec FileHeader;
  TRouteRec* Oldest = nullptr;
  int32_t Count = 0;
  bool IsChartData = false;
  bool ClosedOutline = false;
  bool BoundsValid = false;
  // Set by every change; its generation is the store's.
  TChangeFlag Modified;
  // The last load of FileName dropped, refused or changed records: the file
  // as read is kept before it is written over (KeepFileAsRead).
  bool FileLostRecords = false;

  TRouteRec* Add(const TRouteRec& route);
  TRouteRec* Delete(int32_t number);
  // Removes the given route (numbers may repeat); returns its older neighbour.
  TRouteRec* DeleteNode(TRouteRec* route);
  void Clear();
  TRouteRec* FindByNumber(int32_t number);
  TRouteRec* FindByName(const std::string& name);
  TRouteRec* FindById(uint64_t id);
  TRouteRec* FindByWhen(TDateTime when);
  TRouteRec* FindUsingWaypoint(int32_t waypointNumber);
  int32_t MaxNumber() const;
  int32_t UploadCount() const;
  void ClearUploadMarks();
  bool IsModified() const { return Modified; }
  void SetModified() { Modified = true; }
  uint64_t Generation() const { return Modified.Generation(); }
  // Change a route's Number or Name through these (or call Reindex).
  void Rename(TRouteRec* route, const std::string& name);
  void Reindex();

  void Renumber();
  void Reverse(TRouteRec* route);
  std::string FromToText(const TRouteRec* route, int32_t style, TWayPointClass* points) const;
  std::string FromToText(const TRouteRec* route, int32_t style) const;
  void ComputeBounds(TWayPointClass* points);
  void UpdateBoundsAndUseCounts(TWayPointClass* points);

  bool LoadFromFile();
  bool SaveToFile(bool noRenumber = false);
  // The section as SaveToFile writes it (renumbers first unless told not to).
  std::string SectionText(bool noRenumber = false);

  // Appended to the waypoint script; the number of texts cut to their columns.
  // A route whose waypoint list does not fit the table's column is left out
  // and its name kept in SqlLeftOut (set by every SqlInsertsText).
  int32_t ExportSql(const std::string& fileName, int32_t mode);
  void AppendSqlCreate(const std::string& fileName);
  int32_t AppendSqlInserts(const std::string& fileName, int32_t mode);
  // What ExportSql appends ("" without routes), and its inserts.
  std::string SqlText(int32_t mode, int32_t& cut) const;
  std::string SqlInsertsText(int32_t mode, int32_t& cut) const;
  mutable std::vector<std::string> SqlLeftOut;
  static std::string SqlColumns();
  std::string SqlValuesText(const TRouteRec& route) const;
  std::string SqlUpdateText(const TRouteRec& route, const std::string& id) const;
  // The exports; false when the file could not be written (or, for KML, the
  // route is incomplete, which is told).
  bool ExportGpx(const std::string& fileName);
  bool ExportKml(const std::string& routeName, const std::string& fileName);
  // The same for the given route record, which need not be in this store.
  bool ExportRouteKml(const TRouteRec& route, const std::string& fileName);
  bool ExportAscii(const std::string& fileName);
  // What ExportGpx and ExportAscii append (the GPX one ends the document).
  std::string GpxText() const;
  std::string AsciiText() const;
  void ImportAscii(const std::string& fileName);

 private:
  bool WriteRouteKml(const TRouteRec* route, const std::string& fileName);
  bool LoadLines();
  bool LoadTokens();
  void AddLoaded(TRouteRec& r, const std::vector<int32_t>& points);
  void InsertOrdered(std::vector<TRouteRec*>& bucket, TRouteRec* r);
  void Index(TRouteRec* r);
  void Unindex(TRouteRec* r);
  std::map<int32_t, std::vector<TRouteRec*>> byNumber_;
  std::unordered_map<std::string, std::vector<TRouteRec*>> byName_;
  std::unordered_map<const TRouteRec*, uint64_t> seq_;
  uint64_t nextSeq_ = 0;
  bool boundsOk_ = true;
};

// Detaches the point list (Points empty) and resets the other fields.
void ClearRoute(TRouteRec& route);
// Empties the point list first, then ClearRoute.
void ResetRoute(TRouteRec& route);
void CopyRoute(const TRouteRec* from, TRouteRec* to);
// The second a moment is written as in every file, script and server row
// (the time rounded to the millisecond, its fraction of a second dropped):
// planned moments are compared by it.
int64_t RouteSecond(TDateTime when);
// The moment at that second.
TDateTime AtRouteSecond(TDateTime when);
// When to the second (RouteSecond), Speed to two decimals, and the point lists.
bool CompareRoutes(const TRouteRec* a, const TRouteRec* b, bool& plannerEqual, bool& pointsEqual);
void RenumberRoutePoints(TRouteRec& route);
double RouteLength(const TRouteRec& route, TWayPointClass* points);
double RouteLength(const TRouteRec& route);
// "@" + the server names of the points (SqlPointNames), each followed by
// "@"; returns the count.
int32_t WaypointListText(const TIntList* list, std::string& text, TWayPointClass* points);
int32_t WaypointListText(const TIntList* list, std::string& text);
// The characters the route table's waypointlist column holds: a longer list
// cannot be stored whole, and a cut one never reads back.
inline constexpr size_t kSqlWaypointListWidth = 512;
// The named routes and why they cannot be stored on a server.
std::string SqlRouteTooLongText(const std::vector<std::string>& routeNames);
// A row of table route, its names read by FindBySqlName; false when the
// route is incomplete or its day ("yyyy-mm-dd") or time ("hh:mm:ss") does
// not read.
bool RouteFromSqlRow(const std::vector<std::string>& values, int32_t n, TRouteRec& route, TWayPointClass* points);
bool RouteFromSqlRow(const std::vector<std::string>& values, int32_t n, TRouteRec& route);
// A route received as text; names that are not found are reported.
// A name in `taken` (as the stored rule keeps it) is the point given there:
// the one the batch's match took for the point of that name.
void ParseRouteText(TWayPointClass* points, TRouteRec& route, const std::string& text,
                    const std::unordered_map<std::string, const TWayPointRec*>* taken = nullptr);
bool AllPointsUploadMarked(const TRouteRec* route, TWayPointClass* points);
// Joins chart lines that share their ends into lines of at most 20 points.
bool CompressChartLines(TWayPointClass* points, std::unique_ptr<TRouteClass>& lines, int32_t ask, int32_t rewrite);
// A full save of a data file in one atomic write: header, point section,
// route section. False leaves the old file.
bool SaveDataFile(const std::string& path, TWayPointClass& points, TRouteClass& routes, bool noRenumber = false);
// The number for a new point of `points`: above every number of the store
// and every point number a route of `routes` names, so that no route is
// re-pointed at the new point.
int32_t NewWaypointNumber(const TWayPointClass& points, const TRouteClass* routes);
// The same with the routes that go with the store (CurrentRoutes for
// CurrentWaypoints, ChartLines for ChartPoints, none for another store).
int32_t NewWaypointNumber(const TWayPointClass& points);
// The names of the routes that name a point not in `points`. When there are
// any, the routes' file is kept as read before a write over it (the numbers
// stay, so that the routes keep their points), and one warning names them:
// both once for a file, until a load finds other points missing there.
std::vector<std::string> CheckRoutePoints(TRouteClass& routes, TWayPointClass& points);
// The routes a store held before an import, by their point numbers in
// order, so that a route that a file brings a second time is not added
// again (routes repeated within one file are kept). With held, a longer
// route is known by its first held points too: a device that holds no more
// gives back that much of it.
class KnownRoutes {
 public:
  explicit KnownRoutes(const TRouteClass& routes, size_t held = 0);
  bool For(const TRouteClass& routes) const { return store_ == &routes; }
  // A route of these points (and, with planner, of this moment, departure
  // code and speed) is there.
  bool Has(const TRouteRec& route, bool planner) const;

 private:
  const TRouteClass* store_;
  std::map<std::vector<int32_t>, std::vector<const TRouteRec*>> byPoints_;
};
// The route name for a number: at least two digits ("01").
std::string RouteNumberName(int32_t number);
// The error for a chart line of one point (chart files keep no such line).
std::string OnePointLineMessage(const std::string& name);

extern std::unique_ptr<TRouteClass> CurrentRoutes;

// The route use counts of CurrentWaypoints recounted from CurrentRoutes.
void RefreshRouteUseCounts();
extern std::unique_ptr<TRouteClass> ChartLines;
extern std::unique_ptr<TRouteClass> DigitizedLines;
extern std::unique_ptr<TRouteClass> WindFarmLines;
extern std::unique_ptr<TRouteClass> VisibleLines;
extern std::unique_ptr<TRouteClass> OtherRoutes;
extern std::unique_ptr<TRouteClass> CompressedLines;
