// The GRIB wind forecast decoded by the converter: one record per forecast
// time with its grid and the u and v wind of every grid node, read from the
// converter's summary INI file and its text dump.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/DateTime.h"
#include "core/StoreGeneration.h"

// One grid node: key 1..nx*ny in grid order, x = u and y = v in m/s.
struct GribValue {
  int32_t Key = 0;
  double X = 0;
  double Y = 0;
};

// One forecast time.
struct TGRIBRec {
  int32_t id = 0;
  double lat1 = 0;  // first corner
  double lat2 = 0;  // last corner
  double lon1 = 0;
  double lon2 = 0;
  int32_t nx = 0;         // points along a row
  int32_t ny = 0;         // rows
  uint32_t basedate = 0;  // YYYYMMDDHH
  std::string name1;      // description of the first record of the pair
  std::string name2;      // and of the second
  std::string forecast;   // normalised time-range text, "006hr fcst:"
  // The nodes in grid order; absent until the dump has reached the record.
  std::optional<std::vector<GribValue>> values;
  TDateTime created = 0;
  uint8_t flag = 0;
  int32_t loaded = 0;
};

void ClearGribRec(TGRIBRec& rec);

// Records are kept oldest first; searches walk from the newest.
class TGRIBClass {
 public:
  // The dump file name (full path); loads at once when asked.
  TGRIBClass(const std::string& dumpFileName, bool loadNow);
  TGRIBClass(const TGRIBClass&) = delete;
  TGRIBClass& operator=(const TGRIBClass&) = delete;

  void Clear();
  // Adds a copy (its values copied too) at the newest end.
  TGRIBRec* Add(TGRIBRec rec);
  int32_t MaxId() const { return maxId_; }
  TGRIBRec* FindById(int32_t id);
  TGRIBRec* FindByForecast(const std::string& forecast);
  // The newest record with the same nx, ny and forecast text (an index kept
  // by Add; a record's grid and forecast are not changed once added).
  TGRIBRec* FindByGridAndForecast(const TGRIBRec& rec);
  // Reads the summary (the dump name with ".INI") and the dump; reports by
  // message boxes. A file that gives no forecast is refused: Refusal() says
  // why, and with tellRefusal a box says so and which forecast is still
  // shown (CurrentGrib, when it is another store) or that none is. Only u and v of one level on a latitude/longitude grid
  // whose dump records are known for certain make a record: the 10 m wind
  // where the file has it, else the file's one level with u and v (named in
  // a message); a forecast time whose u and v are undefined at every node,
  // whose values did not fit their grid, or with u or v alone, is left out
  // and named with its reason (complex packing where the converter's
  // summary says so). A file without such wind, with
  // several levels and none at 10 m, or with more values than GribMaxValues
  // or more records than GribMaxRecords, leaves the store empty.
  void LoadFromFile(bool tellRefusal = true);
  // Why the last load gave no forecast; "" when it gave one or found no files.
  const std::string& Refusal() const { return refusal_; }
  // Writes "grib_dump.txt" in the program folder; true when written.
  bool WriteListing();

  const std::list<TGRIBRec>& Records() const { return records_; }
  const TGRIBRec* Newest() const { return records_.empty() ? nullptr : &records_.back(); }
  const TGRIBRec* Oldest() const { return records_.empty() ? nullptr : &records_.front(); }
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  int64_t ValueCount() const { return valueCount_; }
  const std::string& DumpFileName() const { return dumpFileName_; }
  const std::string& GribFileName() const { return gribFileName_; }
  int32_t ConstGrid() const { return constGrid_; }
  bool Modified() const { return modified_; }
  // Changes with every load and change; a new store has a new one.
  uint64_t Generation() const { return modified_.Generation(); }
  // Tells the store that a record's values were changed in place.
  void ValuesChanged() { modified_.Bump(); }

 private:
  std::list<TGRIBRec> records_;
  std::map<std::tuple<int32_t, int32_t, std::string>, TGRIBRec*> byGridAndForecast_;
  std::string dumpFileName_;
  std::string gribFileName_ = "unknown .grb";
  int32_t constGrid_ = 1;
  int64_t valueCount_ = 0;
  int32_t maxId_ = 0;
  TChangeFlag modified_;
  std::string refusal_;
  bool tellRefusal_ = true;
  void Refuse(const std::string& text);
};

// The summary section in which the loader names the downloaded file before
// the converter runs (the converter keeps sections it does not write): the
// file's name when "data" "gribfile" is missing, as after a conversion that
// outlived the program.
constexpr const char* GribDownloadSection = "download";

// The one loaded forecast; null until the GRIB loader or the start-up makes it.
extern std::unique_ptr<TGRIBClass> CurrentGrib;

// What a refusal leaves on the chart: "The earlier forecast of <date> (<file>)
// is still shown." or "No forecast is shown." (no store, or an empty one).
std::string GribShownText(const TGRIBClass* shown);

// The largest grid a record may have (nodes).
constexpr int64_t GribMaxNodes = 16 * 1024 * 1024;
// The most values a dump may hold, all records together (the converter's
// own bound); a larger dump is refused before it is read.
constexpr int64_t GribMaxValues = 16 * 1024 * 1024;
// The most records a file may hold (the converter's own bound); a summary
// that lists more, or is larger than so many take, is refused unread.
constexpr int64_t GribMaxRecords = 64 * 1024;

// The wind component a parameter description names: 'u', 'v' or 0 for any
// other parameter. row is the pair of descriptions it belongs to.
char GribWindComponent(const std::string& description, int32_t& row);

// Speed in m/s, the direction the wind comes from (degrees, north 360) and the
// Beaufort force; all 0 without a node.
void WindFromUV(const GribValue* node, double& speed, double& direction, int32_t& force);

// Position of node k (1-based): rows from the first corner, columns fastest.
// A grid of one row or one column has spacing 0 along that axis. The last
// longitude is taken east of the first (a grid may cross 180); the node's
// longitude comes back in (-180, 180].
void GribNodePosition(const TGRIBRec& rec, int32_t k, double& lat, double& lon);
// The longitude moved by whole turns into [west, west + 360): a view's frame.
double GribLonInFrame(double lon, double west);
// The longitude moved by whole turns into (-180, 180].
double GribLonFolded(double lon);

// Number of "@" plus 1.
int32_t GribKeyFieldCount(const std::string& key);
// Field n (from 1) of the trimmed key; the last field when there are fewer.
std::string GribKeyField(int32_t n, const std::string& key);
// Uses only a key of nine fields; any other leaves rec unchanged.
void ParseGribRecordKey(TGRIBRec& rec, const std::string& key);

// Date helpers over a ten-digit basedate; any other gives "" or leaves the
// value unchanged.
std::string GribBaseYearText(uint32_t basedate);
// The date at HH:00:00; false (value unchanged) when it does not exist.
bool GribBaseDateTime(uint32_t basedate, TDateTime& value);
// "june, 1" (long names) or "jun, 1".
std::string GribBaseDayText(uint32_t basedate, bool longNames);
// "06:00 hr UTC".
std::string GribBaseHourText(uint32_t basedate);
// How long after base a forecast text is valid, in days: the first count
// followed by a time unit ("6hr fcst:", "30min fcst:", "3mon fcst:"; a range
// "6-12hr acc:" ends at 12 hours). Months, years, decades, 30-year normals
// and centuries are calendar months after base (31 January plus one month is
// 29 February 2024); a text without a known unit ("6 fcst:", "6?? fcst:",
// "time?:") or beyond the year 9999 gives 0, the base time.
TDateTime ForecastOffset(const std::string& forecast, TDateTime base);
// The whole hours of ForecastOffset.
int32_t ForecastHours(const std::string& forecast);
