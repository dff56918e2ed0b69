// The store of waypoints and, in chart-data mode, of chart points: a doubly
// linked list, newest first, with its data-file section, SQL, GPX and
// fixed-column ASCII exports and the ASCII import.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Readfile.h"
#include "RecordRules.h"
#include "StoreGeneration.h"
#include "Unitlib.h"

struct WayPointRec {
  PositionRec Pos{"", 'N', "", 'E'};
  int32_t ChartDatum = -1;  // -1 not set, 0 ED50, 1 WGS84
  std::string Name;
  char Icon = '0';
  std::string Comment;
  std::string Picture;
};

struct TWayPointRec {
  int32_t Number = 0;
  WayPointRec Data;
  bool Extra = false;
  bool Upload = true;
  int32_t RouteUseCount = 0;
  TWayPointRec* Newer = nullptr;
  TWayPointRec* Older = nullptr;
  uint64_t Seq = 0;  // insertion order within its store (kept by the store)
};

// Searches walk from Newest and return the first match; files and exports
// walk from Oldest. Node addresses stay valid until the node is deleted.
//
// The store keeps indexes by number, name and position beside the list.
// Change a node's Number, Name or position through Renumber/Rename/Move, or
// call Reindex after editing them directly.
class TWayPointClass {
 public:
  // chartData: chart-data mode only for the value 1.
  TWayPointClass(bool loadNow, const std::string& fileName, int32_t chartData);
  ~TWayPointClass();
  TWayPointClass(const TWayPointClass&) = delete;
  TWayPointClass& operator=(const TWayPointClass&) = delete;

  TWayPointRec* Newest = nullptr;
  std::string FileName;
  FileSystemRec FileHeader;
  TWayPointRec* Oldest = nullptr;
  int32_t Count = 0;
  bool IsChartData = false;
  // Set by every change; its generation is the store's.
  TChangeFlag Modified;
  // The last load of FileName dropped, refused or changed records: the file
  // as read is kept before it is written over (KeepFileAsRead).
  bool FileLostRecords = false;
  // Records of the last load that the waypoint rule refused (not stored).
  int32_t LoadRefused = 0;

  // Appends a copy at the newest end; returns the new node.
  TWayPointRec* Add(const TWayPointRec& point);
  // Returns the older neighbour of the removed node.
  TWayPointRec* Delete(int32_t number);
  // Removes the given node (numbers may repeat); returns its older neighbour.
  TWayPointRec* DeleteNode(TWayPointRec* node);
  void Clear();
  TWayPointRec* FindByNumber(int32_t number);
  TWayPointRec* FindByName(const std::string& name);
  bool NameIsFree(const std::string& name) { return FindByName(name) == nullptr; }
  TWayPointRec* FindByPosition(const TWayPointRec& point);
  // First node with a valid position less than 0.05 nm from the point.
  TWayPointRec* FindNear(const TWayPointRec& point);
  TWayPointRec* FindByRoundedPosition(const std::string& lat, const std::string& lon);
  int32_t MaxNumber() const;
  int32_t UploadCount() const;
  void ClearUploadMarks();
  void ResetRouteUseCounts();
  bool IsModified() const { return Modified; }
  void SetModified() { Modified = true; }
  uint64_t Generation() const { return Modified.Generation(); }

  void Rename(TWayPointRec* node, const std::string& name);
  void Renumber(TWayPointRec* node, int32_t number);
  void Move(TWayPointRec* node, const PositionRec& pos);
  void Reindex();

  bool LoadFromFile();
  // Appends the section to FileName (a new file gets the header first).
  bool SaveToFile();
  // The section as SaveToFile writes it; normalizes the names and comments
  // of the nodes first.
  std::string SectionText();

  // The script and its inserts; the number of texts cut to their columns.
  int32_t ExportSql(const std::string& fileName, int32_t mode);
  void WriteSqlHeader(const std::string& fileName);
  int32_t AppendSqlInserts(const std::string& fileName, int32_t mode);
  // The script ExportSql writes, in one text ("" without points), and its inserts.
  std::string SqlScriptText(const std::string& fileName, int32_t mode, int32_t& cut);
  std::string SqlInsertsText(int32_t mode, int32_t& cut) const;
  static std::string SqlColumns();
  static std::string SqlValuesText(const TWayPointRec& point);
  static std::string SqlUpdateText(const TWayPointRec& point, const std::string& id);
  // The exports; false when the file could not be written (the old one stays).
  bool ExportGpx(const std::string& fileName, bool closeFile);
  bool ExportAscii(const std::string& fileName);
  // The files' contents as the exports write them.
  std::string GpxText(bool closeFile) const;
  std::string AsciiText(const std::string& fileName) const;
  void ImportAscii(const std::string& fileName);

 private:
  bool LoadLines();
  bool LoadTokens();
  // A record read from the file, under the stored rule.
  void AddLoaded(TWayPointRec& p);
  void Index(TWayPointRec* n);
  void InsertOrdered(std::vector<TWayPointRec*>& bucket, TWayPointRec* n);
  void Unindex(TWayPointRec* n);
  std::map<int32_t, std::vector<TWayPointRec*>> byNumber_;
  std::unordered_map<std::string, std::vector<TWayPointRec*>> byName_;
  std::unordered_map<std::string, std::vector<TWayPointRec*>> byPos_;
  uint64_t nextSeq_ = 0;
  rules::RefusedRecords refused_;
};

// A width every name fits: CutNamesOf in it keeps each name and gives a
// repeated one "-" and a number ("BUOY-1").
inline constexpr size_t kWholeNameWidth = std::string::npos;
// The names a file of narrower names gives the points from the oldest (the
// upload-marked ones only when uploadOnly), none equal to another under key
// (the identity when null): rules::UniqueCutNames.
std::unordered_map<const TWayPointRec*, std::string> CutNamesOf(const TWayPointClass& store, size_t width,
                                                                bool uploadOnly,
                                                                std::string (*key)(const std::string&) = nullptr);
// Why a waypoint does not fit the columns of the server's waypoint table
// (its name, comment or picture is longer), or "" when it fits.
std::string SqlWaypointTooLongText(const TWayPointRec& point);

// The ASCII file's 22-character comment column: the comment filled with "-"
// (an empty one is 22 dashes, which reads back as empty); a comment that
// ends in "-" is filled with blanks (and followed by one when it fills the
// column), so that it reads back as it was.
std::string AsciiCommentColumn(const std::string& comment);
// A comment read from the line from that column on (its 22 characters and
// the one after them, or fewer).
std::string AsciiCommentOf(const std::string& field);

// A "W " line of the fixed-column ASCII file read into a point (its name
// as the 6 columns hold it); false for any other line.
bool AsciiWaypointLine(const std::string& line, TWayPointRec& point);
class PointMatch;
// The W lines of an ASCII file's content, each through the match (one of
// its own when null): the point each name of the file stands for (the first
// line of that name; null when a look-up found none).
std::unordered_map<std::string, const TWayPointRec*> AsciiFilePoints(TWayPointClass& store, const std::string& content,
                                                                     bool add, PointMatch* match = nullptr);

// "A" followed by the number zero-filled to 5 digits ("A00007").
std::string DefaultPointName(int32_t number);
// Seven fields separated by tabs (or "@"): name, lat, NS, lon, EW, icon,
// comment. Another count shows "Fatal internal error in Waypoint String."
// and leaves w unchanged (false).
bool ParseWaypointText(const std::string& text, WayPointRec& w);
// A row of table waypoint (NULL as empty text); true when it had a column.
bool WaypointFromSqlRow(const std::vector<std::string>& values, int32_t n, TWayPointRec& node);
void ClearWaypoint(TWayPointRec& w);
void InitWaypoint(TWayPointRec& w);
bool SameWaypoint(const TWayPointRec* a, const TWayPointRec* b);
bool SameWaypointData(const TWayPointRec* a, const TWayPointRec* b);
void CopyWaypoint(const TWayPointRec* from, TWayPointRec* to);

extern std::unique_ptr<TWayPointClass> CurrentWaypoints;
extern std::unique_ptr<TWayPointClass> ChartPoints;
extern std::unique_ptr<TWayPointClass> DigitizedPoints;
extern std::unique_ptr<TWayPointClass> WindFarmPoints;
extern std::unique_ptr<TWayPointClass> RigPoints;
extern std::unique_ptr<TWayPointClass> VisiblePoints;
extern std::unique_ptr<TWayPointClass> SparePoints;
extern std::unique_ptr<TWayPointClass> OtherWaypoints;
