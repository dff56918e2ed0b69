// The boat's recorded track: track points in time order, the track file
// (".TRC"), its GPX, KML and SQL exports, and the live track recording.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DateTime.h"
#include "StoreGeneration.h"
#include "Unitlib.h"

struct TTrackPointRec {
  int32_t Id = 0;
  PositionRec Pos;
  double Cog = 0;        // degrees true; 0 with Sog 0: not known
  double Sog = 0;        // knots
  TDateTime Stamp = 0;   // from TimeText and DateText
  std::string TimeText;  // "hhmmss"; "999999" unknown
  std::string DateText;  // "ddmmyy" or "ddmmyyyy"; "999999" unknown
  uint8_t Flag = 0;
  uint8_t Flag2 = 0;
  int32_t Value = 0;
  // A live point dated by the computer's clock while the GPS had given no
  // date; it takes the GPS's first date (not kept in the file).
  bool ComputerDated = false;
  TTrackPointRec* Earlier = nullptr;
  TTrackPointRec* Later = nullptr;
};

void ClearTrackPoint(TTrackPointRec& point);
// Every field but the links; nothing when either is nullptr.
void CopyTrackPoint(const TTrackPointRec* from, TTrackPointRec* to);
// Distance (nm) and true course from a to b, and the whole seconds between
// their moments (0 unless both time texts are valid and known).
void TrackLegBetween(const TTrackPointRec& a, const TTrackPointRec& b, double& distance, double& course,
                     uint64_t& seconds);
// Course and speed of p derived from the earlier point q.
void DeriveCourseAndSpeed(TTrackPointRec& p, const TTrackPointRec& q);

// A date text is valid when numeric with 6 or 8 characters; a time text
// when numeric with 6 characters.
bool IsValidDateText(const std::string& text);
bool IsValidTimeText(const std::string& text);

class TTrackPointClass {
 public:
  TTrackPointClass(bool load, const std::string& fileName);
  ~TTrackPointClass();
  TTrackPointClass(const TTrackPointClass&) = delete;
  TTrackPointClass& operator=(const TTrackPointClass&) = delete;

  TTrackPointRec* First = nullptr;
  std::string FileName;
  TTrackPointRec* Last = nullptr;
  int32_t Count = 0;
  // Set by every change; its generation is the store's.
  TChangeFlag IsModified;
  // The last load of FileName dropped or refused records: the file as read
  // is kept before it is written over (KeepFileAsRead).
  bool FileLostRecords = false;

  int32_t MaxId() const;
  // MaxId() + 1, held at the largest id so that it never overflows.
  int32_t NextId() const;
  bool Modified() const { return IsModified; }
  uint64_t Generation() const { return IsModified.Generation(); }
  // Changes by every change but a fix added after the last one: what was
  // drawn of the track stays valid while it does not change.
  uint64_t EditGeneration() const { return Generation() == appended_ ? edits_ : Generation(); }
  // How many fixes were added at the end since the store had this
  // generation, when that is all that changed since; -1 when something else
  // changed or the generation is not one of the store's since its last edit.
  int32_t FixesAppendedSince(uint64_t generation) const;
  TTrackPointRec* FindByStamp(const std::string& timeText, const std::string& dateText) const;
  bool HasTime(TDateTime stamp) const;
  TTrackPointRec* FindById(int32_t id) const;
  // Inserts a copy in time order; a point without a valid date and time, or
  // of a moment already present, is dropped. True when added.
  bool Add(const TTrackPointRec& point);
  // Returns the removed point's later neighbour.
  TTrackPointRec* Delete(int32_t id);
  void Clear();
  bool LoadFromFile();
  bool SaveToFile();
  bool SaveAs(const std::string& fileName);
  bool LoadFrom(const std::string& fileName);
  // The computer-dated points take the GPS's date: a fix at gpsTime had
  // gpsDate, and each point's own time of day comes from the GPS. The number
  // of points re-dated. A re-dated point that did not move farther than the
  // tracking distance (or for more than an hour) from its neighbours is
  // dropped.
  int32_t RedateComputerDated(const std::string& gpsDate, const std::string& gpsTime, double trackingDistance);
  TTrackPointRec* FirstOfDay(TDateTime day) const;
  int32_t CountOfDay(TDateTime day) const;

  // The file's content as SaveToFile writes it.
  std::string TrackFileText() const;

  // The exports; false when the file could not be written (the old one
  // stays). The KML export tells its failures, the others leave it to the
  // caller.
  bool ExportKml(const std::string& fileName, TDateTime day);
  bool ExportGpx(const std::string& fileName);
  bool ExportSql(const std::string& fileName);
  std::string SqlScriptText(const std::string& fileName) const;
  std::string SqlInsertsText() const;
  void WriteSqlCreate(const std::string& fileName);
  void AppendSqlInserts(const std::string& fileName);

 private:
  void Unlink(TTrackPointRec* p);
  bool WriteFile(const std::string& path);
  std::map<TDateTime, TTrackPointRec*> byStamp_;
  std::map<int32_t, std::vector<TTrackPointRec*>> byId_;
  // The points dated by the computer's clock, until the GPS gives a date.
  std::set<TTrackPointRec*> computerDated_;
  // The generation after the last fix added at the end, and the last
  // change before it that was none.
  uint64_t appended_ = 0, edits_ = 0;
  // The generations the fixes added at the end since the last edit gave, in
  // order (the older half dropped past a bound); tailBase_ the one before.
  std::vector<uint64_t> tail_;
  uint64_t tailBase_ = 0;
};

// A live fix offered to CurrentTrack, its fields named so that callers
// cannot swap them.
struct LiveFix {
  std::string TimeText;
  std::string DateText;
  std::string Lat;
  std::string Lon;
  char NS = 'N';
  char EW = 'E';
  double TrackingDistance = 0;  // nautical miles
  // DateText is the computer's stand-in: the GPS has given no date yet.
  bool ComputerDated = false;
};

// The date ("ddmmyyyy") of a fix at time of day `time` ("hhmmss"), next to a
// fix at refTime on refDate: a day later when the time of day has passed
// midnight since (more than 12 h earlier), a day earlier when more than 12 h
// later. refDate itself (expanded) when a text is not valid; "" when refDate
// is no date.
std::string RolledDate(const std::string& refDate, const std::string& refTime, const std::string& time);

// Keeps the fix in CurrentTrack when the boat has moved farther than the
// tracking distance or more than 3600 s have passed, and never a fix earlier
// than the newest kept point. A fix with the GPS's date first re-dates the
// computer-dated points. True when kept.
bool AddLiveTrackPoint(const std::string& timeText, const std::string& dateText, const std::string& lat,
                       const std::string& lon, char ns, char ew, double trackingDistance);
bool AddLiveTrackPoint(const LiveFix& fix);

// The "Server data ERROR:" text of a track row: its id, position, time and
// date as the row holds them.
std::string TrackRowText(const std::vector<std::string>& fields, int32_t n);

// A row of the server's track table: id, trackday, tracktime, lat, ns, lon,
// ew, cog, sog. False (after the "Server data ERROR:" message) when the row
// does not form a point; with error given the message text goes there
// instead, for a caller that shows one box for many rows.
bool TrackPointFromRow(const std::vector<std::string>& fields, int32_t n, TTrackPointRec& point,
                       std::string* error = nullptr);

extern std::unique_ptr<TTrackPointClass> CurrentTrack;
extern std::unique_ptr<TTrackPointClass> OtherTrack;
