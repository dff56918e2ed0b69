/*
 * Keeps the received AIS targets in memory, merges new reports into them, drops silent ones and
 * turns them into log and display text. Each target is a heap node owned by TAISClass, chained
 * from Oldest to Newest in order of adding and also indexed by number and by MMSI; the chain, both
 * indexes and Count must change together. A report for a known target goes through MergeAisReport,
 * and Touch restarts the clock that ExpireOld reads. The text functions at the end translate AIS
 * codes through range tables.
 */
#include "dd_ais.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Clock.h"
#include "Datalib.h"
#include "NumText.h"
#include "Readfile.h"
#include "TextFile.h"
#include "Unitlib.h"

std::unique_ptr<TAISClass> AisTargets;
std::unique_ptr<TAISClass> SecondAisTargets;

namespace {

// Runs while the program's globals are initialised and registers the steps that release the two
// target lists. The && lets the second registration run only when the first returned true.
const bool kRegistered = RegisterFreeStep(FreeAisTargets, [] { AisTargets.reset(); }) &&
                         RegisterFreeStep(FreeSecondAisTargets, [] { SecondAisTargets.reset(); });

// Compared with whole minutes, rounded down: 959999 ms counts as 15 and is kept, 960000 ms counts
// as 16 and expires.
constexpr int64_t kExpireMinutes = 16;

// The remaining nodes keep their order, which the finders need: they take the back of the vector
// as the node added last.
void EraseFrom(std::vector<TAISRec*>& v, TAISRec* node) { v.erase(std::remove(v.begin(), v.end(), node), v.end()); }

std::string OneDecimal(double v) { return num::FormatFixed(v, 1); }

// Only-while-empty rules of the static reports.
void TakeNames(AISRec& stored, const AISRec& report) {
  if (stored.CallSign.empty() && !report.CallSign.empty()) stored.CallSign = report.CallSign;
  if (stored.ShipName.empty() && !report.ShipName.empty()) stored.ShipName = report.ShipName;
}
void TakeSizes(AISRec& stored, const AISRec& report) {
  // Zero stands for a size that was not given, so it neither replaces a stored size nor blocks a
  // later one.
  if (stored.Length == 0 && report.Length != 0) stored.Length = report.Length;
  if (stored.Beam == 0 && report.Beam != 0) stored.Beam = report.Beam;
}

}  // namespace

void ClearAisRec(AISRec& rec) { rec = AISRec(); }

// The links and update times are left alone; Add sets them on its own copy.
void ClearTAisRec(TAISRec& rec) {
  rec.Number = 0;
  ClearAisRec(rec.Report);
  rec.Flag = false;
  rec.Value = 0;
}

TAISClass::TAISClass(bool /*loadNow*/, const std::string& fileName) : FileName(fileName) { (void)kRegistered; }

TAISClass::~TAISClass() { Clear(); }

// Copies rec into a node that the list owns; the returned pointer is valid until that node is
// deleted, expired or cleared. Nothing rejects a duplicate number or MMSI: the new node goes
// behind the earlier ones in the index, and the finders then prefer it.
TAISRec* TAISClass::Add(const TAISRec& rec) {
  auto* node = new TAISRec(rec);
  node->Newer = nullptr;
  node->Older = Newest;
  if (Newest) Newest->Newer = node;
  else Oldest = node;
  Newest = node;
  ++Count;
  // The node is filed under the number and MMSI it has now. Changing either in place later would
  // make Unlink search under the wrong key and leave a pointer to a deleted node in the index.
  byNumber_[node->Number].push_back(node);
  byMmsi_[node->Report.MMSI].push_back(node);
  Touch(*node);
  // Must follow Touch, which sets the time copied here. A target added without a latitude keeps
  // the PosGivenMs it came with.
  if (!node->Report.Pos.Lat.empty()) node->Report.PosGivenMs = node->LastUpdateMs;
  Modified = true;
  return node;
}

// Ages are measured on the monotonic clock, so setting the computer's clock neither expires
// targets nor keeps them alive. The node stays at its place in the chain, so Newest means added
// last, not heard last.
void TAISClass::Touch(TAISRec& node) {
  node.LastUpdate = clk::NowLocal();
  node.LastUpdateMs = clk::MonotonicMs();
  Modified.Bump();
}

// Takes the node out of the chain and both indexes, deletes it and returns its older neighbour, so
// that a walk from Newest can go on. With A, B, C from oldest to newest, unlinking B joins A to C
// and returns A. Setting Modified is left to the callers.
TAISRec* TAISClass::Unlink(TAISRec* node) {
  TAISRec* older = node->Older;
  if (node->Newer) node->Newer->Older = node->Older;
  else Newest = node->Older;
  if (node->Older) node->Older->Newer = node->Newer;
  else Oldest = node->Newer;
  auto n = byNumber_.find(node->Number);
  if (n != byNumber_.end()) {
    EraseFrom(n->second, node);
    // Empty entries must go, because MaxNumber reads the highest key without looking at its nodes.
    if (n->second.empty()) byNumber_.erase(n);
  }
  auto m = byMmsi_.find(node->Report.MMSI);
  if (m != byMmsi_.end()) {
    EraseFrom(m->second, node);
    if (m->second.empty()) byMmsi_.erase(m);
  }
  --Count;
  delete node;
  return older;
}

// If several targets share the number, only the one added last goes. A null result means either
// that no target has the number or that the deleted one was the oldest.
TAISRec* TAISClass::Delete(int32_t number) {
  TAISRec* node = FindByNumber(number);
  if (!node) return nullptr;
  Modified = true;
  return Unlink(node);
}

// Deletes the nodes directly instead of through Unlink, since both indexes are emptied as a whole
// afterwards; they hold bare pointers and must not outlive the nodes.
void TAISClass::Clear() {
  TAISRec* p = Newest;
  while (p) {
    TAISRec* older = p->Older;
    delete p;
    p = older;
  }
  Newest = Oldest = nullptr;
  Count = 0;
  byNumber_.clear();
  byMmsi_.clear();
  Modified = true;
}

// Among targets with the same MMSI, the one added last is returned; null when there is none.
TAISRec* TAISClass::FindByMmsi(int32_t mmsi) const {
  auto it = byMmsi_.find(mmsi);
  return it == byMmsi_.end() || it->second.empty() ? nullptr : it->second.back();
}

TAISRec* TAISClass::FindByNumber(int32_t number) const {
  auto it = byNumber_.find(number);
  return it == byNumber_.end() || it->second.empty() ? nullptr : it->second.back();
}

// Returns the first match going from the newest target to the oldest, which need not be the
// closest one.
TAISRec* TAISClass::FindNear(const PositionRec& pos) const {
  const double lat = PosTextToDegrees(pos.Lat, pos.NS);
  const double lon = PosTextToDegrees(pos.Lon, pos.EW);
  // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees, 0.15 degrees of
  // longitude counts as 0.075 and stays inside the 0.1 box.
  const double lonScale = std::cos(lat * std::numbers::pi / 180.0);
  for (TAISRec* p = Newest; p; p = p->Older) {
    const PositionRec& q = p->Report.Pos;
    if (!IsValidPosition(q.Lat, q.Lon, q.NS, q.EW)) continue;
    // Targets well outside the box cannot be within the distance.
    double dlon = std::fabs(PosTextToDegrees(q.Lon, q.EW) - lon);
    // Takes the short way round across the date line: 179.99 and -179.99 differ by 359.98, which
    // becomes 0.02.
    if (dlon > 180) dlon = 360 - dlon;
    if (std::fabs(PosTextToDegrees(q.Lat, q.NS) - lat) > 0.1 || dlon * lonScale > 0.1) continue;
    // Only targets that pass the cheap box test reach the full distance calculation.
    double distance = 0, course = 0;
    DistanceAndCourse(pos, q, distance, course);
    if (distance < 0.05) return p;
  }
  return nullptr;
}

// The index is sorted by number, so its last key is the highest. An empty list gives 0, which
// makes the first number handed out by "MaxNumber() + 1" a 1.
int32_t TAISClass::MaxNumber() const { return byNumber_.empty() ? 0 : byNumber_.rbegin()->first; }

// Applies the limit twice: to the last time the target was heard, which removes it, and to the
// last time it gave a position, which only blanks the position. True tells the caller that
// something changed.
bool TAISClass::ExpireOld() {
  const int64_t now = clk::MonotonicMs();
  bool changed = false;
  TAISRec* p = Newest;
  // The whole chain has to be walked: it is in order of adding, so an old node may have been heard
  // a moment ago and a fresh one cannot end the search.
  while (p) {
    if ((now - p->LastUpdateMs) / 60000 >= kExpireMinutes) {
      Modified = true;
      // Unlink deletes p and hands back the next node to look at, so the step at the end of the
      // loop must be skipped.
      p = Unlink(p);
      changed = true;
      continue;
    }
    AISRec& r = p->Report;
    // Either half of a position is enough to count as one, so a latitude without a longitude is
    // blanked too.
    if ((!r.Pos.Lat.empty() || !r.Pos.Lon.empty()) && (now - r.PosGivenMs) / 60000 >= kExpireMinutes) {
      // Heard, but its reports have given no position for as long.
      r.Pos = AISRec().Pos;
      Modified = true;
      changed = true;
    }
    p = p->Older;
  }
  return changed;
}

// Builds the log with a time section first, then the number of targets and one row for each,
// oldest first.
std::string TAISClass::LogText() const {
  const TDateTime now = clk::NowLocal();
  tf::TextWriter w;
  w.WriteLine("[TIMESTAMP]");
  // The file's own formats, whatever another window set.
  const FormatSettingsRec fixed;
  w.WriteLine("   date=" + FormatDateTimeText(fixed.ShortDateFormat, now, fixed));
  w.WriteLine("   time=" + FormatDateTimeText(fixed.LongTimeFormat, now, fixed));
  w.WriteLine("   comment=\"This file contains the recent received AIS data\"");
  w.WriteLine("");
  // The number announced here matches the rows below because Add, Unlink and Clear keep Count in
  // step with the chain.
  w.WriteLine("[AIS] " + num::FormatInt(Count));
  auto q = [](const std::string& s) { return QuotedField(s); };
  for (const TAISRec* p = Oldest; p; p = p->Newer) {
    const AISRec& r = p->Report;
    // Positions, MMSI, name and timestamp go through QuotedField; the target number, speed,
    // course, Value and the flag, as 1 or 0, are written bare.
    w.WriteLine(num::FormatInt(p->Number) + " " + q(r.Pos.Lat) + " " + q(std::string(1, r.Pos.NS)) + " " +
                q(r.Pos.Lon) + " " + q(std::string(1, r.Pos.EW)) + " " + q(num::FormatInt(r.MMSI)) + " " +
                q(r.ShipName) + " " + q(r.Timestamp) + " " + num::FormatGeneral(r.SOG) + " " +
                num::FormatGeneral(r.COG) + " " + num::FormatInt(p->Value) + " " + (p->Flag ? "1" : "0"));
  }
  w.WriteLine("");
  return w.Content();
}

bool TAISClass::SaveToFile() {
  if (FileName.empty()) return false;
  if (!tf::SaveFileAtomic(FileName, LogText())) return false;
  // Cleared only once the file is written, so after a failed save the list still counts as
  // changed.
  Modified = false;
  return true;
}

// Copies just the fields that the report's message type carries, so a position report does not
// wipe a name learned from a static one. A report for another MMSI is ignored. Only the report
// part of a target is seen here: the caller must also Touch the node, or it expires 16 minutes
// after its last Touch although it is still heard.
void MergeAisReport(AISRec& stored, const AISRec& report) {
  if (stored.MMSI != report.MMSI) return;
  // Stored for message types without a case below as well; AisTargetText chooses its layout by it.
  stored.MessageId = report.MessageId;
  bool takePosition = false;
  switch (report.MessageId) {
    case 1:
    case 2:
    case 3:
      stored.NavStatus = report.NavStatus;
      stored.RateOfTurn = report.RateOfTurn;
      stored.SOG = report.SOG;
      stored.PosAccuracy = report.PosAccuracy;
      stored.COG = report.COG;
      stored.Heading = report.Heading;
      stored.Timestamp = report.Timestamp;
      stored.DmaUtc = report.DmaUtc;
      takePosition = true;
      break;
    case 4:
      stored.Date = report.Date;
      stored.Time = report.Time;
      stored.PosAccuracy = report.PosAccuracy;
      stored.PosDevice = report.PosDevice;
      stored.DmaUtc = report.DmaUtc;
      takePosition = true;
      break;
    case 5:
      // A report too short for its layout carries nothing static.
      if (report.StaticKind != 0 && report.StaticKind != 2) break;
      stored.StaticKind = report.StaticKind;
      stored.IMO = report.IMO;
      stored.ShipType = report.ShipType;
      TakeNames(stored, report);
      // Kind 2 is an aid to navigation, whose static report also gives its position and the state
      // of its lights and Racon.
      if (report.StaticKind == 2) {
        stored.AtoNType = report.AtoNType;
        stored.PosAccuracy = report.PosAccuracy;
        stored.LightStatus = report.LightStatus;
        stored.RaconStatus = report.RaconStatus;
        stored.PositionStatus = report.PositionStatus;
        takePosition = true;
      }
      TakeSizes(stored, report);
      stored.PosDevice = report.PosDevice;
      stored.ETA = report.ETA;
      stored.Draught = report.Draught;
      stored.Destination = report.Destination;
      break;
    case 18:
      stored.SOG = report.SOG;
      stored.COG = report.COG;
      stored.Heading = report.Heading;
      takePosition = true;
      break;
    case 24:
      // Message 24 comes in two parts, one with the name and the other with ship type, call sign
      // and size. A zero type may just mean the other part, so it must not erase a known type.
      if (report.ShipType != 0) stored.ShipType = report.ShipType;
      TakeNames(stored, report);
      TakeSizes(stored, report);
      break;
    default: break;
  }
  // A report without a latitude does not overwrite a stored position that has one; in the other
  // cases the reported position is taken.
  if (takePosition && !(!stored.Pos.Lat.empty() && report.Pos.Lat.empty())) {
    stored.Pos = report.Pos;
    // Only a real position restarts this clock. A target that goes on reporting without one
    // therefore loses its old position in ExpireOld after 16 minutes.
    if (!report.Pos.Lat.empty()) stored.PosGivenMs = clk::MonotonicMs();
  }
}

// Puts four made-up targets in the main list, and does nothing while that list does not exist.
void AddTestTargets() {
  if (!AisTargets) return;
  auto add = [](auto fill) {
    TAISRec node;
    ClearTAisRec(node);
    // Asked anew for each target, after the one before was added, so an empty list gets the
    // numbers 1 to 4.
    node.Number = AisTargets->MaxNumber() + 1;
    fill(node.Report);
    AisTargets->Add(node);
  };
  add([](AISRec& r) {
    r.MMSI = 244000001;
    r.ShipName = "ZORVANT";
    r.CallSign = "PA0001";
    r.NavStatus = 8;
    r.ShipType = 9;
    r.PosDevice = 1;
    // Positions are texts of degrees and minutes run together: "5303.089" is 53 degrees 3.089
    // minutes, and longitudes have three digits for the degrees.
    r.Pos = {"5303.089", 'N', "00521.708", 'E'};
    r.Length = 10;
    r.Draught = 1.7;
    r.SOG = 5.1;
    r.COG = 215;
    r.Heading = 210;
    r.Destination = "ENKHUIZEN";
  });
  add([](AISRec& r) {
    r.MMSI = 1234567;
    r.ShipName = "NOORD HINDER";
    r.NavStatus = 12;
    r.ShipType = 9;
    r.PosDevice = 1;
    r.Pos = {"5200.084", 'N', "00251.089", 'E'};
  });
  add([](AISRec& r) {
    r.MMSI = 123456789;
    r.ShipName = "KOMPASROOS";
    r.CallSign = "no call sign";
    r.PosDevice = 7;
    r.Destination = "fixed";
    r.ShipType = 0;
    r.Pos = {"5315.651", 'N', "00516.177", 'E'};
    r.SOG = 5.0;
    r.COG = 215;
    r.Heading = 210;
  });
  add([](AISRec& r) {
    r.MMSI = 123456987;
    r.ShipName = "CONTAINER-TEST";
    r.CallSign = "DB1234";
    r.ShipType = 7;
    r.PosDevice = 4;
    r.Destination = "HAMBURG";
    r.Pos = {"5326.366", 'N', "00453.581", 'E'};
    r.Length = 135;
    r.Draught = 18.0;
    r.SOG = 22.5;
    r.COG = 69;
    r.Heading = 68;
  });
}

// The last message type decides the layout. An aid to navigation gets the short list only while
// its latest report is a message 5 of kind 2; otherwise the ship's list is used.
std::string AisTargetText(const AISRec& r) {
  std::vector<std::string> lines;
  const std::string lat = "LAT=" + LatDisplayText(r.Pos.Lat) + " " + std::string(1, r.Pos.NS);
  const std::string lon = "LON=" + LonDisplayText(r.Pos.Lon) + " " + std::string(1, r.Pos.EW);
  if (r.MessageId == 5 && r.StaticKind == 2) {
    lines = {"MMSI=" + num::FormatInt(r.MMSI),
             "name=" + r.ShipName,
             "nav-aid type=" + AtoNTypeText(r.AtoNType),
             "pos_accur=" + PosAccuracyText(r.PosAccuracy),
             "pos device=" + PosDeviceText(r.PosDevice),
             lat,
             lon,
             "timestamp=" + r.Timestamp,
             "light status=" + LightStatusText(r.LightStatus),
             "Racon status=" + RaconStatusText(r.RaconStatus),
             "Position status=" + PositionStatusText(r.PositionStatus, r.Timestamp, r.AtoNType)};
  } else {
    lines = {"MMSI=" + num::FormatInt(r.MMSI),
             "name=" + r.ShipName,
             "callsign=" + r.CallSign,
             "IMO nr=" + num::FormatInt(r.IMO),
             "messageID=" + num::FormatInt(r.MessageId),
             "status=" + NavStatusText(r.NavStatus),
             "vesseltype=" + ShipTypeText(r.ShipType),
             "length=" + OneDecimal(r.Length),
             "beam=" + OneDecimal(r.Beam),
             "draught=" + OneDecimal(r.Draught),
             lat,
             lon,
             "SOG=" + OneDecimal(r.SOG) + " knots",
             "COG=" + OneDecimal(r.COG) + " degrees",
             "heading=" + HeadingText(r.Heading),
             "rate of turn=" + RateOfTurnText(r.RateOfTurn),
             "destination=" + r.Destination,
             "ETA=" + r.ETA + " <ddmm:hhmm>",
             "Date=" + r.Date + " <ddmmyy>",
             "Time=" + r.Time + " <hhmmss>",
             "timestamp=" + r.Timestamp,
             "DMA_UTC=" + r.DmaUtc,
             "pos_accur=" + PosAccuracyText(r.PosAccuracy),
             "pos device=" + PosDeviceText(r.PosDevice)};
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines, not after the last one; "\r" is the line break that prompt
    // texts use.
    if (i > 0) out += '\r';
    out += lines[i];
  }
  return out;
}

namespace {

// A code table: codes lo..hi give text.
struct CodeRange {
  // Both ends belong to the range; a single code has lo equal to hi.
  int32_t lo, hi;
  const char* text;
};

// The first range that holds the code wins, and a code outside all of them gives other. Ship type
// 75 lies in 70..79 and gives "Cargo vessel". The table's size comes from its type, so rows can be
// added without changing a count.
template <size_t N>
std::string Lookup(const CodeRange (&table)[N], int32_t code, const char* other) {
  for (const CodeRange& r : table)
    if (code >= r.lo && code <= r.hi) return r.text;
  return other;
}

// The border between 15 and 16 is also used by PositionStatusText, which gives a status for types
// above 15 only; the two must agree.
const CodeRange kAtoNTypes[] = {
    {0, 0, "not available"}, {1, 15, "fixed aid-to-navigation"}, {16, 30, "floating aid-to-naviagation"}};
const CodeRange kLightStatus[] = {{0, 0, "no lights mounted"},
                                  {1, 1, "lights mounted, but status not available"},
                                  {2, 2, "lights operation normal"},
                                  {3, 3, "lights operation at reduced power"},
                                  {4, 4, "lights failed"}};
const CodeRange kRaconStatus[] = {{0, 0, "no Racon mounted"},
                                  {1, 1, "Racon mounted, but status not available"},
                                  {2, 2, "Racon operation normal"},
                                  {3, 3, "Racon failed"}};
// Codes 9 to 13 are known but have no text: status 12 shows an empty field, while 16 lies outside
// the table and shows "data not set".
const CodeRange kNavStatus[] = {{0, 0, "under way using engine"},
                                {1, 1, "at anchor"},
                                {2, 2, "not under command"},
                                {3, 3, "restricted manoeuvrebility"},
                                {4, 4, "constrained by her draught"},
                                {5, 5, "moored"},
                                {6, 6, "aground"},
                                {7, 7, "engaged in fishing"},
                                {8, 8, "under way sailing"},
                                {9, 13, ""},
                                {14, 14, "AIS-SART is active"},
                                {15, 15, "not defined"}};
const CodeRange kPosAccuracy[] = {{0, 0, "low > 10 m"}, {1, 1, "high < 10 m "}};
const CodeRange kPosDevice[] = {{0, 0, "Undefined"},
                                {1, 1, "GPS "},
                                {2, 2, "GLONASS"},
                                {3, 3, "Combined GPS/GLONASS"},
                                {4, 4, "Loran-C"},
                                {5, 5, "Chayka"},
                                {6, 6, "Integrated Navigation System"},
                                {7, 7, "surveyed"}};
// The ranges follow each other without a gap from 0 to 255, so the empty fallback in ShipTypeText
// is reached only outside these limits.
const CodeRange kShipTypes[] = {{0, 0, "not available or no ship"},
                                {1, 1, "unknown"},
                                {2, 2, "WIG"},
                                {3, 3, "Towing"},
                                {4, 5, "Harmful Substance Carrier"},
                                {6, 6, "Passenger ship"},
                                {7, 7, "Cargo ship"},
                                {8, 8, "Tanker"},
                                {9, 9, "Ship"},
                                {10, 19, "for future use"},
                                {20, 29, "WIG"},
                                {30, 30, "Fishing"},
                                {31, 31, "Towing"},
                                {32, 32, "Towing long"},
                                {33, 33, "Dredging"},
                                {34, 34, "Diving"},
                                {35, 35, "Military"},
                                {36, 36, "Sailing"},
                                {37, 37, "Pleasure Craft"},
                                {38, 39, "Towing"},
                                {40, 40, "High Speed Craft"},
                                {41, 41, "High Speed Craft A"},
                                {42, 42, "High Speed Craft B"},
                                {43, 43, "High Speed Craft C"},
                                {44, 44, "High Speed Craft D"},
                                {45, 49, "High Speed Craft"},
                                {50, 50, "Pilot vessel"},
                                {51, 51, "Search and rescue vessel"},
                                {52, 52, "Tug"},
                                {53, 53, "Port tender"},
                                {54, 54, "Vessel with anti-pollution facilities"},
                                {55, 55, "Law enforcement vessel"},
                                {56, 57, "special local craft"},
                                {58, 58, "medical transport"},
                                {59, 59, "resolution No 18 (Mob-83) vessel"},
                                {60, 69, "Passenger vessel"},
                                {70, 79, "Cargo vessel"},
                                {80, 89, "Tanker vessel"},
                                {90, 99, "Other vessel"},
                                {100, 199, "regional defined type nr"},
                                {200, 255, "unknown type nr"}};

}  // namespace

std::string AtoNTypeText(int32_t code) { return Lookup(kAtoNTypes, code, "unknown"); }
std::string LightStatusText(int32_t code) { return Lookup(kLightStatus, code, "unknown"); }
std::string RaconStatusText(int32_t code) { return Lookup(kRaconStatus, code, "unknown"); }
std::string NavStatusText(int32_t code) { return Lookup(kNavStatus, code, "data not set"); }
std::string PosAccuracyText(int32_t code) { return Lookup(kPosAccuracy, code, ""); }
std::string PosDeviceText(int32_t code) { return Lookup(kPosDevice, code, "unknown"); }
std::string ShipTypeText(int32_t type) { return Lookup(kShipTypes, type, ""); }

// Only floating aids, types above 15, with a timestamp below 60 get a status; AIS uses 60 and up
// for special cases instead of seconds. Timestamp "35", type 20 and status 1 give "off position",
// but with type 5 the result is empty.
std::string PositionStatusText(int32_t status, const std::string& timestamp, int32_t atonType) {
  int32_t second = 0;
  if (!num::ParseInt32(timestamp, second)) return "unknwon";
  if (second < 60 && atonType > 15) {
    if (status == 0) return "on position";
    if (status == 1) return "off position";
    return "not set";
  }
  return std::string();
}

std::string HeadingText(double heading) {
  // 511 is the AIS value for no heading. It must be tested before the wrap below, which would turn
  // it into 151 degrees.
  if (heading == 511) return "not available";
  // Takes off one full turn: 360 is shown as 0 and 365 as 5.
  if (heading >= 360) return OneDecimal(heading - 360) + " degrees";
  return OneDecimal(heading) + " degrees";
}

// Exactly 720 either way marks the end of the scale and gets its own text. Other rates take their
// side from the sign, with zero counted as right.
std::string RateOfTurnText(double rate) {
  if (rate == 720) return "720 degrees/minute or more to the right";
  if (rate == -720) return "720 degrees/minute or more to the left";
  return num::FormatFixed(rate, 3) + " degrees/minute to the " + (rate >= 0 ? "right" : "left");
}
