/*
 * Keeps a boat track in memory and moves it to and from its file, the export formats and the live
 * fixes. The nodes form a doubly linked list from the oldest point, First, to the newest, Last,
 * with one map by moment and one by id pointing into it; Add creates nodes and enters them in all
 * three, Unlink takes them out again. File loading, live recording and re-dating all end in Add,
 * so its checks on date, time and duplicate moments hold for each of them. A change must also set
 * IsModified, whose generation tells readers whether the track only grew at its end or was edited.
 */
#include "dd_track.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Clock.h"
#include "Codepage.h"
#include "Datalib.h"
#include "GpxWrite.h"
#include "KeptFile.h"
#include "KmlWrite.h"
#include "NumText.h"
#include "Paths.h"
#include "Readfile.h"
#include "RecordRules.h"
#include "SqlScript.h"
#include "TextFile.h"
#include "UserPrompt.h"
#include "dd_waypoint.h"

// AddLiveTrackPoint records into CurrentTrack and keeps nothing while it is null.
std::unique_ptr<TTrackPointClass> CurrentTrack;
std::unique_ptr<TTrackPointClass> OtherTrack;

namespace {
// Registered during static initialisation; resetting the two pointers runs the destructor, which
// frees the points.
const bool kRegistered = RegisterFreeStep(FreeCurrentTrack, [] {
  CurrentTrack.reset();
  OtherTrack.reset();
});

using rules::AllDigits;

// Course or speed of a record line; a value beyond any real one is written
// as 0, the value that means "not known, derive it".
std::string MotionText(double v) { return std::isfinite(v) && std::fabs(v) < 1e6 ? num::FormatFixed(v, 2) : "0.00"; }

// The text may pass without being digits only, since NormalizeDecimal has the second say, on a
// copy. Code that goes on to cut out digits therefore checks AllDigits again, as Add does.
bool IsNumericText(const std::string& text) {
  if (AllDigits(text)) return true;
  std::string t = text;
  return !t.empty() && NormalizeDecimal(t);
}

// The value of n digits at a place of a text checked with AllDigits.
int Digits(const std::string& t, size_t at, size_t n) {
  // For "15032024" with at 4 and n 4, v runs 2, 20, 202, 2024. A range beyond the text stops at
  // its end.
  int v = 0;
  for (size_t i = at; i < at + n && i < t.size(); ++i) v = v * 10 + (t[i] - '0');
  return v;
}

// The moment of a point: its time on its date, or on the current day when
// the date is invalid or unknown. False when the time is not known.
bool PointMoment(const TTrackPointRec& p, TDateTime& out) {
  // "999999" is numeric and six characters long, so it passes IsValidTimeText and has to be
  // excluded by name.
  if (!IsValidTimeText(p.TimeText) || p.TimeText == "999999") return false;
  TDateTime t = 0;
  if (!TryHhmmssToTime(p.TimeText, t)) return false;
  if (IsValidDateText(p.DateText) && p.DateText != "999999") {
    TDateTime d = 0;
    if (TryDdmmyyToDate(p.DateText, d)) t = dt::DatePart(d) + dt::TimePart(t);
  }
  // Written only on success; the caller's value is untouched when false is returned.
  out = t;
  return true;
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

// Keeps a line break or tab in a file name from splitting the header line that TrackFileText
// writes. The cast matters: where char is signed, bytes from 128 up would compare as negative and
// be dropped as well.
std::string WithoutControls(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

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

// Compares texts, so points with a short or a long date both match: 15 March 2024 gives
// "15032024", and its first four and last two characters give "150324".
bool SameDay(const std::string& dateText, TDateTime day) {
  const std::string d8 = DateToDdmmyyyy(day);
  const std::string d6 = d8.substr(0, 4) + d8.substr(6, 2);
  return dateText == d6 || dateText == d8;
}

char FirstCharOr(const std::string& s, char def) { return s.empty() ? def : s[0]; }

// Changes ASCII letters only: 'n' (110) becomes 'N' (78), and anything outside a to z is returned
// as it came.
char UpperHemisphere(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

// ---------------------------------------------------------------------------

bool IsValidDateText(const std::string& text) { return (text.size() == 6 || text.size() == 8) && IsNumericText(text); }

bool IsValidTimeText(const std::string& text) { return text.size() == 6 && IsNumericText(text); }

// Flag2 becomes 1 here, unlike the 0 of a freshly constructed record. The links and ComputerDated
// are not touched.
void ClearTrackPoint(TTrackPointRec& p) {
  p.Id = 0;
  p.Pos = PositionRec{};
  p.Pos.NS = 'N';
  p.Pos.EW = 'E';
  p.Cog = p.Sog = p.Stamp = 0;
  p.TimeText.clear();
  p.DateText.clear();
  p.Flag = 0;
  p.Flag2 = 1;
  p.Value = 0;
}

// The whole record is assigned and the target's own links are put back, so a target inside a list
// stays in its place and a newly added field is copied without a change here.
void CopyTrackPoint(const TTrackPointRec* from, TTrackPointRec* to) {
  if (!from || !to) return;
  TTrackPointRec* e = to->Earlier;
  TTrackPointRec* l = to->Later;
  *to = *from;
  to->Earlier = e;
  to->Later = l;
}

// Distance and course are set in any case; an unknown moment on either side only leaves seconds at
// 0, so callers must read 0 as "no usable time" as well as "same moment".
void TrackLegBetween(const TTrackPointRec& a, const TTrackPointRec& b, double& distance, double& course,
                     uint64_t& seconds) {
  DistanceAndCourse(a.Pos, b.Pos, distance, course);
  seconds = 0;
  TDateTime ma = 0, mb = 0;
  if (!PointMoment(a, ma) || !PointMoment(b, mb)) return;
  // Moments are fractions of days, so a gap of 10 s can come out as 9999.9999 ms. Rounding to
  // whole milliseconds before the integer division gives 10 and not 9. The absolute value makes
  // the order of the two points irrelevant.
  const double ms = std::fabs(ma - mb) * 86400000.0;
  seconds = static_cast<uint64_t>(std::llround(ms) / 1000);
}

void DeriveCourseAndSpeed(TTrackPointRec& p, const TTrackPointRec& q) {
  double d = 0, c = 0;
  uint64_t s = 0;
  TrackLegBetween(p, q, d, c, s);
  // A leg of no length has no course: "not known".
  if (d == 0) {
    p.Cog = p.Sog = 0;
    return;
  }
  // The leg was measured from p back to q, so the course sailed is its reverse: 270 gives 450 and
  // then 90, while 180 gives 360, which stays as it is.
  double cog = c + 180.0;
  if (cog > 360.0) cog -= 360.0;
  p.Cog = cog;
  // Nautical miles per second times 3600 are knots: 0.5 nm in 300 s is 6. Without a usable time
  // the speed is 0 and the course is still kept.
  p.Sog = s != 0 ? d * 3600.0 / static_cast<double>(s) : 0.0;
}

// ---------------------------------------------------------------------------
// TTrackPointClass

TTrackPointClass::TTrackPointClass(bool load, const std::string& fileName) : FileName(fileName) {
  if (load) LoadFromFile();
  // Points read by the constructor count as saved, though Add marked the store as changed for each
  // of them.
  IsModified = false;
}

TTrackPointClass::~TTrackPointClass() { Clear(); }

// The map is ordered by id, so its last key is the largest. This relies on Unlink removing an id
// whose last point has gone.
int32_t TTrackPointClass::MaxId() const { return byId_.empty() ? 0 : byId_.rbegin()->first; }

// At the top of int32 the same id is handed out again; byId_ allows several points per id, so they
// can still be stored.
int32_t TTrackPointClass::NextId() const {
  const int32_t m = MaxId();
  return m < std::numeric_limits<int32_t>::max() ? m + 1 : m;
}

TTrackPointRec* TTrackPointClass::FindByStamp(const std::string& timeText, const std::string& dateText) const {
  // Stored texts are "hhmmss" and "ddmmyyyy" and name their moment: look the
  // moment up and check the texts.
  if (timeText.size() != 6 || dateText.size() != 8 || !AllDigits(timeText) || !AllDigits(dateText)) return nullptr;
  TDateTime date = 0, time = 0;
  if (!dt::TryEncodeDate(Digits(dateText, 4, 4), Digits(dateText, 2, 2), Digits(dateText, 0, 2), date) ||
      !dt::TryEncodeTime(Digits(timeText, 0, 2), Digits(timeText, 2, 2), Digits(timeText, 4, 2), 0, time))
    return nullptr;
  // The map is keyed by a double, so the moment must be built with the same expression as in Add;
  // another way of adding the parts could miss by the last bit.
  const auto it = byStamp_.find(dt::DatePart(date) + dt::TimePart(time));
  if (it == byStamp_.end()) return nullptr;
  TTrackPointRec* p = it->second;
  return p->TimeText == timeText && p->DateText == dateText ? p : nullptr;
}

bool TTrackPointClass::HasTime(TDateTime stamp) const { return byStamp_.count(stamp) != 0; }

// Several points may share an id; the earliest of them is returned. Delete and the lookup of the
// point before, at Id - 1, both depend on this choice.
TTrackPointRec* TTrackPointClass::FindById(int32_t id) const {
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second.empty()) return nullptr;
  TTrackPointRec* best = it->second.front();
  for (TTrackPointRec* p : it->second)
    if (p->Stamp < best->Stamp) best = p;
  return best;
}

// Works on a copy, since the date and time texts are brought into their stored form before
// anything is decided. A refused point leaves the store and its generation unchanged.
bool TTrackPointClass::Add(const TTrackPointRec& point) {
  TTrackPointRec c = point;
  // Date: valid and known, kept in the eight-character form.
  bool hasDate = false;
  TDateTime date = 0;
  if (IsValidDateText(c.DateText) && c.DateText != "999999") {
    // An eight-digit date whose year has no leading zero is its own expanded form.
    if (!(c.DateText.size() == 8 && AllDigits(c.DateText) && c.DateText[4] != '0')) c.DateText = ExpandYear(c.DateText);
    // Numeric text need not be all digits, and digits need not be a real date: "31022024" passes
    // the first test and fails in TryEncodeDate.
    hasDate = AllDigits(c.DateText) && c.DateText.size() == 8 &&
              dt::TryEncodeDate(Digits(c.DateText, 4, 4), Digits(c.DateText, 2, 2), Digits(c.DateText, 0, 2), date);
  }
  bool hasTime = false;
  TDateTime time = 0;
  if ((c.TimeText.size() == 6 || c.TimeText.size() == 8) && IsNumericText(c.TimeText) && c.TimeText != "999999") {
    // An eight-character time loses its last two characters: "12304550" is kept as "123045".
    c.TimeText = c.TimeText.substr(0, 6);
    hasTime = AllDigits(c.TimeText) && c.TimeText != "999999" &&
              dt::TryEncodeTime(Digits(c.TimeText, 0, 2), Digits(c.TimeText, 2, 2), Digits(c.TimeText, 4, 2), 0, time);
  }
  if (!hasDate || !hasTime) return false;
  const TDateTime stamp = dt::DatePart(date) + dt::TimePart(time);
  // One point per moment: byStamp_ holds a single node per key, and a second node would be in the
  // list but out of the index's reach.
  if (HasTime(stamp)) return false;

  // The store owns the node; it is freed in Clear, Delete or RedateComputerDated. The fields are
  // copied one by one so that links of the caller's record never enter the list.
  auto* n = new TTrackPointRec;
  n->Id = c.Id;
  n->Pos = c.Pos;
  n->Cog = c.Cog;
  n->Sog = c.Sog;
  n->TimeText = c.TimeText;
  n->DateText = c.DateText;
  n->Stamp = stamp;
  n->Flag = c.Flag;
  n->Value = c.Value;
  n->ComputerDated = c.ComputerDated;
  if (n->ComputerDated) computerDated_.insert(n);
  // Course and speed both 0 mean "not known" and are derived from the point with the preceding id,
  // if the store has it. The texts must already be set, as the speed needs both moments.
  if (n->Cog == 0 && n->Sog == 0 && n->Id > 1)
    if (TTrackPointRec* q = FindById(n->Id - 1)) DeriveCourseAndSpeed(*n, *q);

  // Equal moments were refused above, so this finds the first later point, and the new node goes
  // right in front of it. No such point means the new one is the newest and is appended after
  // Last.
  auto at = byStamp_.lower_bound(stamp);
  TTrackPointRec* before = at == byStamp_.end() ? nullptr : at->second;
  if (before) {
    n->Later = before;
    n->Earlier = before->Earlier;
    if (before->Earlier) before->Earlier->Later = n;
    else First = n;
    before->Earlier = n;
  } else {
    n->Earlier = Last;
    if (Last) Last->Later = n;
    else First = n;
    Last = n;
  }
  // The map has not changed since lower_bound, so the iterator is still valid and spares a second
  // search.
  byStamp_.emplace_hint(at, stamp, n);
  byId_[n->Id].push_back(n);
  // A generation other than the last append's means something else changed in between. The run of
  // appended fixes then starts anew, with the present generation as its base; this must be read
  // before IsModified is set below, which moves it on.
  if (IsModified.Generation() != appended_) {
    edits_ = IsModified.Generation();
    tail_.clear();
    tailBase_ = edits_;
  }
  IsModified = true;
  if (!before) {
    appended_ = IsModified.Generation();
    constexpr size_t kTailBound = size_t{1} << 16;
    // Bounds the memory of a long recording: at 65536 entries the older 32768 go and the last of
    // them becomes the base. A reader holding that generation still gets a count, one holding an
    // older generation gets -1.
    if (tail_.size() >= kTailBound) {
      tailBase_ = tail_[kTailBound / 2 - 1];
      tail_.erase(tail_.begin(), tail_.begin() + kTailBound / 2);
    }
    tail_.push_back(appended_);
  } else {
    // A point put in between is an edit. appended_ keeps its old value, so EditGeneration now
    // follows the store's generation and the next Add starts a new run.
    tail_.clear();
  }
  ++Count;
  return true;
}

// With base 7 and two fixes that gave generations 8 and 9, asking for 7 returns 2, for 8 returns 1
// and for 9 returns 0.
int32_t TTrackPointClass::FixesAppendedSince(uint64_t generation) const {
  if (generation == Generation()) return 0;
  if (Generation() != appended_ || tail_.empty()) return -1;
  if (generation == tailBase_) return static_cast<int32_t>(tail_.size());
  // Binary search, which needs tail_ in rising order; a generation that is not in it exactly
  // yields -1 and not a near guess.
  const auto at = std::lower_bound(tail_.begin(), tail_.end(), generation);
  if (at == tail_.end() || *at != generation) return -1;
  return static_cast<int32_t>(tail_.end() - at - 1);
}

// Takes the point out of the list, both maps and the computer-dated set, but neither frees it nor
// sets IsModified; the caller does both. Must run before the delete, as it reads the point's
// links, Stamp and Id.
void TTrackPointClass::Unlink(TTrackPointRec* p) {
  if (p->Earlier) p->Earlier->Later = p->Later;
  else First = p->Later;
  if (p->Later) p->Later->Earlier = p->Earlier;
  else Last = p->Earlier;
  byStamp_.erase(p->Stamp);
  computerDated_.erase(p);
  auto it = byId_.find(p->Id);
  if (it != byId_.end()) {
    auto& v = it->second;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == p) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    // An empty entry left behind would make MaxId report an id that no point has.
    if (v.empty()) byId_.erase(it);
  }
  --Count;
}

// Null is returned when the id is not found, and also when the removed point was the newest and
// has no later neighbour.
TTrackPointRec* TTrackPointClass::Delete(int32_t id) {
  TTrackPointRec* p = FindById(id);
  if (!p) return nullptr;
  TTrackPointRec* later = p->Later;
  Unlink(p);
  delete p;
  IsModified = true;
  return later;
}

void TTrackPointClass::Clear() {
  TTrackPointRec* p = First;
  while (p) {
    TTrackPointRec* next = p->Later;
    delete p;
    p = next;
  }
  First = Last = nullptr;
  Count = 0;
  byStamp_.clear();
  byId_.clear();
  computerDated_.clear();
  // The new generation differs from appended_, so the old tail_ is no longer consulted and the
  // next Add clears it.
  IsModified = true;
}

bool TTrackPointClass::LoadFromFile() {
  FileLostRecords = false;
  tf::NoteFileRead(FileName);
  if (!tf::FileExists(FileName)) return false;
  TextIn in;
  if (!in.Open(FileName)) {
    FileLostRecords = true;
    prompt::Error("Track : Read from disk error !");
    return false;
  }
  // Taken before the search consumes the text: a file with no content has lost nothing, one with
  // content but no section has.
  const bool empty = in.AtEnd();
  bool found = false;
  while (!in.Exhausted()) {
    const std::string t = ReadToken(in);
    if (t.find("[TRACK]") != std::string::npos) {
      found = true;
      break;
    }
  }
  if (!found) {
    FileLostRecords = !empty;  // a track file without its section
    IsModified = false;
    return false;
  }
  in.Quiet();
  // Merged into points already there (LoadFrom), a moment the store holds is
  // the documented skip, not a loss.
  const bool merging = Count > 0;
  const int32_t n = ReadLongint(in);
  // Each record is read from its own line, so a damaged line costs that
  // point alone; the load shows one box for the whole section.
  int32_t damaged = 0;
  // A negative or unreadable count is reported but does not end the load; with a negative one the
  // loop simply reads no records.
  bool countWrong = n < 0 || in.BadTokens() > 0;
  for (int32_t i = 0; i < n; ++i) {
    // A count above the records present stops at the section's end.
    if (AtSectionEnd(in)) {
      countWrong = true;
      break;
    }
    TextIn line;
    line.Assign(in.RestOfLine());
    line.Quiet();
    TTrackPointRec p;
    ClearTrackPoint(p);
    const std::string idToken = ReadToken(line);
    int32_t id = 0;
    // An id may carry a plus sign, which is removed before the number is parsed.
    std::string idText = idToken;
    if (!idText.empty() && idText[0] == '+') idText.erase(0, 1);
    // Ids are positive: any other is an error record, read and skipped.
    const bool idOk = num::ParseInt32(idText, id) && id > 0;
    p.Id = id;
    p.Pos.Lat = ReadQuoted(line);
    p.Pos.NS = UpperHemisphere(FirstCharOr(ReadQuoted(line), 'N'));
    p.Pos.Lon = ReadQuoted(line);
    p.Pos.EW = UpperHemisphere(FirstCharOr(ReadQuoted(line), 'E'));
    const std::string td = ReadQuoted(line);
    // Time and date share one field: "123045150324" is time "123045" and date "150324", and 14
    // characters carry a four-digit year. With any other length the date stays empty and Add
    // refuses the point.
    if (td.size() >= 6) p.TimeText = td.substr(0, 6);
    if (td.size() == 12) p.DateText = ExpandYear(td.substr(6, 6));
    else if (td.size() == 14) p.DateText = td.substr(6, 8);
    const std::string form = ReadToken(line);
    int32_t value = 0;
    bool formOk = true;
    // Two record forms are read: "cogsog" followed by course, speed and Value, or a bare number
    // that is Value itself. The flag comes last in both.
    if (form == "cogsog") {
      p.Cog = ReadDouble(line);
      p.Sog = ReadDouble(line);
      p.Value = ReadLongint(line);
    } else if (!form.empty() && num::ParseInt32(form, value)) {
      p.Value = value;
    } else {
      formOk = false;  // read on with course and speed 0
    }
    p.Flag = ReadLongint(line) != 0 ? 1 : 0;
    // A line that ran out of fields holds no point to trust.
    const bool cut = line.Exhausted();
    const bool lineDamaged = !idOk || !formOk || cut || line.BadTokens() > 0 || !line.LineDone();
    if (lineDamaged) {
      ++damaged;
      FileLostRecords = true;
    }
    // Without a usable id or with fields missing the record is dropped. Other damage is counted,
    // yet the point is still offered to Add with what could be read.
    if (!idOk || cut) continue;
    if (p.Cog == 0 && p.Sog == 0 && p.Id > 1)
      if (TTrackPointRec* q = FindById(p.Id - 1)) {
        TTrackPointRec tmp = p;
        // The moment of the new point must be known to derive its speed.
        DeriveCourseAndSpeed(tmp, *q);
        p.Cog = tmp.Cog;
        p.Sog = tmp.Sog;
      }
    // A point the store refuses (no moment, or a moment it holds) is lost.
    if (!Add(p) && !lineDamaged && !merging) {
      ++damaged;
      FileLostRecords = true;
    }
  }
  // Text left before the section's end means more records than the count announced, so a count of
  // 3 over 4 lines is reported too.
  if (!countWrong && !AtSectionEnd(in)) countWrong = true;
  if (countWrong) FileLostRecords = true;
  if (damaged > 0 || countWrong) prompt::Error(DamagedLinesText("Fatal error in reading TRACK data", damaged, "track"));
  // Ids near the top of int32 leave no room for the next fixes: the points
  // are numbered 1..n again in time order, which keeps the ids increasing
  // and unique and the point before at Id - 1.
  if (MaxId() > std::numeric_limits<int32_t>::max() / 2) {
    // Only the id index is rebuilt; the moments do not change, so the list order and byStamp_ stay
    // valid.
    byId_.clear();
    int32_t id = 0;
    for (TTrackPointRec* p = First; p; p = p->Later) {
      p->Id = ++id;
      byId_[p->Id].push_back(p);
    }
  }
  // Each Add marked the store as changed; what was just loaded is not an edit. The result is true
  // even after damaged lines, which the caller sees in FileLostRecords.
  IsModified = false;
  return true;
}

std::string TTrackPointClass::TrackFileText() const {
  tf::TextWriter w;
  const TDateTime now = clk::NowLocal();
  w.WriteLine("[TIMESTAMP]");
  // The file's own formats, whatever another window set.
  const FormatSettingsRec fixed;
  w.WriteLine("   date=" + FormatDateTimeText(fixed.ShortDateFormat, now, fixed));
  w.WriteLine("   time=" + FormatDateTimeText(fixed.LongTimeFormat, now, fixed));
  w.WriteLine("   file=" + WithoutControls(FileName));
  w.WriteLine("   comment=\"This file contains the boat track data\"");
  w.WriteLine("");
  w.WriteLine("[TRACK] " + num::FormatInt(Count));
  // Newest point first. Fields and their order must match what LoadFromFile reads, and the count
  // above must equal the number of lines.
  for (TTrackPointRec* p = Last; p; p = p->Earlier) {
    w.WriteLine(num::FormatInt(p->Id) + " " + QuotedField(p->Pos.Lat) + " " + QuotedField(std::string(1, p->Pos.NS)) +
                " " + QuotedField(p->Pos.Lon) + " " + QuotedField(std::string(1, p->Pos.EW)) + " " +
                QuotedField(p->TimeText + ExpandYear(p->DateText)) + "  cogsog " + MotionText(p->Cog) + " " +
                MotionText(p->Sog) + " " + num::FormatInt(p->Value) + " " + (p->Flag ? "1" : "0"));
  }
  w.WriteLine("");
  return w.Content();
}

bool TTrackPointClass::WriteFile(const std::string& path) {
  const std::string keepName = FileName;
  // TrackFileText takes the name for its header from FileName, so the target's path stands there
  // while the text is made and is put back whether or not the write succeeded.
  FileName = path;  // the file names itself
  const bool ok = tf::SaveFileAtomic(path, TrackFileText());
  FileName = keepName;
  return ok;
}

bool TTrackPointClass::SaveToFile() {
  // The order matters: if the file as read cannot be kept, it is not written over. The store then
  // stays marked as modified, as it does when the write fails.
  if (!KeepFileAsRead(FileName, FileLostRecords) || !WriteFile(FileName)) return false;
  IsModified = false;
  return true;
}

// Writes a copy elsewhere; FileName and IsModified stay, so unsaved changes still count as
// unsaved.
bool TTrackPointClass::SaveAs(const std::string& fileName) { return WriteFile(fileName); }

bool TTrackPointClass::LoadFrom(const std::string& fileName) {
  // Two confirmations are needed to clear the track. Declining either one does not cancel the
  // load: the other file's points are merged in, and those of moments already held are skipped.
  if (Count > 0 && prompt::AskYesNoDestructive("Delete current TRACK data?") &&
      prompt::AskYesNoDestructive("Are you sure to delete the existing TRACK data?\r (You can not undo this action)"))
    Clear();
  const std::string keepName = FileName;
  const bool keepLost = FileLostRecords;  // what the other file lost is not this file's
  // LoadFromFile reads the name from FileName, so it is lent the other file's name for the call.
  // Afterwards the store belongs to its own file again and is marked as changed.
  FileName = fileName;
  const bool found = LoadFromFile();
  FileName = keepName;
  FileLostRecords = keepLost;
  IsModified = true;
  return found;
}

// Walks back from Last, so the result is the newest point of that day.
TTrackPointRec* TTrackPointClass::FirstOfDay(TDateTime day) const {
  for (TTrackPointRec* p = Last; p; p = p->Earlier)
    if (SameDay(p->DateText, day)) return p;
  return nullptr;
}

int32_t TTrackPointClass::CountOfDay(TDateTime day) const {
  int32_t n = 0;
  for (TTrackPointRec* p = First; p; p = p->Later)
    if (SameDay(p->DateText, day)) ++n;
  return n;
}

bool TTrackPointClass::ExportKml(const std::string& fileName, TDateTime day) {
  // Day 0 selects the whole track.
  const bool allDays = day == 0;
  if (Count == 0 || (!allDays && !FirstOfDay(day))) {
    prompt::Error("No valid track data found");
    return false;
  }
  KmlLineDocument doc{"ZORVANT Track",
                      "TRACK",
                      "Available Track",
                      std::string("Track of ") + (allDays ? "all data" : IsoDate(day)),
                      {}};
  for (TTrackPointRec* p = Last; p; p = p->Earlier)
    if (allDays || SameDay(p->DateText, day)) doc.Coordinates.push_back(KmlCoordinate(p->Pos));
  tf::MayReplace(fileName);  // the program's own view file, made for each showing
  if (tf::SaveFileAtomic(fileName, KmlLineText(doc))) return true;
  TellExportError(fileName);
  return false;
}

bool TTrackPointClass::ExportGpx(const std::string& fileName) {
  return tf::SaveFileAtomic(fileName, GpxTrackText(*this, fileName));
}

namespace {
// The INSERT lines of SqlInsertsText name these columns except id_nr, which the database numbers
// itself; a column changed here must be changed there too.
const char* const kCreateTrack =
    "CREATE TABLE track (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,trackday DATE NOT NULL,tracktime TIME NOT "
    "NULL,lat  VARCHAR(8) NOT NULL,ns CHAR NOT NULL,lon  VARCHAR(9) NOT NULL,ew CHAR NOT NULL,cog DECIMAL(5,2) NOT "
    "NULL,sog DECIMAL(5,2) NOT NULL);";
}  // namespace

bool TTrackPointClass::ExportSql(const std::string& fileName) {
  // An empty track writes no file and still counts as success.
  if (Count == 0) return true;
  return tf::SaveFileAtomic(SqlScriptPath(FileName, fileName), SqlScriptText(fileName));
}

std::string TTrackPointClass::SqlScriptText(const std::string& fileName) const {
  return SqlScriptHeader(SqlScriptPath(FileName, fileName)) + SqlScriptSettings() + kCreateTrack + "\r\n" +
         SqlInsertsText();
}

void TTrackPointClass::WriteSqlCreate(const std::string& fileName) {
  WriteSqlScript(SqlScriptPath(FileName, fileName), kCreateTrack);
}

void TTrackPointClass::AppendSqlInserts(const std::string& fileName) {
  AppendSqlScript(SqlScriptPath(FileName, fileName), SqlInsertsText());
}

std::string TTrackPointClass::SqlInsertsText() const {
  tf::TextWriter w;
  const TDateTime now = clk::NowLocal();
  for (TTrackPointRec* p = Last; p; p = p->Earlier) {
    // One moment is taken for the whole script and stands in for an unknown date or time, since
    // both columns are NOT NULL.
    TDateTime d = now, t = now;
    if (IsValidDateText(p->DateText) && p->DateText != "999999") TryDdmmyyToDate(p->DateText, d);
    if (IsValidTimeText(p->TimeText) && p->TimeText != "999999") TryHhmmssToTime(p->TimeText, t);
    w.WriteLine("INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES (" + SqlQuoted(IsoDate(d)) + "," +
                SqlQuoted(ColonTimeOf(t)) + "," + SqlQuoted(p->Pos.Lat) + "," + SqlQuoted(std::string(1, p->Pos.NS)) +
                "," + SqlQuoted(p->Pos.Lon) + "," + SqlQuoted(std::string(1, p->Pos.EW)) + "," +
                SqlQuoted(num::FormatFixed(p->Cog, 2)) + "," + SqlQuoted(num::FormatFixed(p->Sog, 2)) + ");");
  }
  return w.Content();
}

// ---------------------------------------------------------------------------

std::string RolledDate(const std::string& refDate, const std::string& refTime, const std::string& time) {
  TDateTime date = 0;
  if (!IsValidDateText(refDate) || refDate == "999999" || !TryDdmmyyToDate(refDate, date)) return {};
  TDateTime ref = 0, t = 0;
  if (IsValidTimeText(refTime) && refTime != "999999" && IsValidTimeText(time) && time != "999999" &&
      TryHhmmssToTime(refTime, ref) && TryHhmmssToTime(time, t)) {
    // The shift is a fraction of a day, so 0.5 is 12 hours. From 235950 to 000010 it is about
    // -0.9998: "15032024" becomes "16032024". The other way round it is +0.9998 and the date goes
    // back a day.
    const double shift = dt::TimePart(t) - dt::TimePart(ref);
    if (shift < -0.5) date += 1;
    else if (shift > 0.5) date -= 1;
  }
  return DateToDdmmyyyy(date);
}

namespace {
// The tracking rule between a fix and the point before it.
bool MovedSince(const TTrackPointRec& p, const TTrackPointRec& earlier, double trackingDistance) {
  double d = 0, c = 0;
  uint64_t s = 0;
  TrackLegBetween(p, earlier, d, c, s);
  // Without a known time on both sides s is 0, and the distance alone decides. A leg exactly as
  // long as the tracking distance does not count as movement.
  return d > trackingDistance || s > 3600;
}
}  // namespace

int32_t TTrackPointClass::RedateComputerDated(const std::string& gpsDate, const std::string& gpsTime,
                                              double trackingDistance) {
  // Passing gpsTime as both times makes the shift 0, so an empty result can only mean that gpsDate
  // is no date.
  if (computerDated_.empty() || RolledDate(gpsDate, gpsTime, gpsTime).empty()) return 0;
  std::vector<TTrackPointRec> marked;
  for (TTrackPointRec* p : computerDated_) marked.push_back(*p);
  // Unlink also takes the point out of computerDated_, which is what ends this loop. All marked
  // points leave before the first returns, so none is refused because of a moment that another
  // still holds under its old date.
  while (!computerDated_.empty()) {
    TTrackPointRec* p = *computerDated_.begin();
    Unlink(p);
    delete p;
  }
  std::vector<TTrackPointRec*> redated;
  for (TTrackPointRec p : marked) {
    p.DateText = RolledDate(gpsDate, gpsTime, p.TimeText);
    // Cleared before Add, which would otherwise enter the point in the computer-dated set again.
    p.ComputerDated = false;
    p.Cog = p.Sog = 0;
    // A moment the track already holds makes Add refuse the point, and it is then gone. Add
    // returns no node, so the new one is looked up by its texts.
    if (Add(p))
      if (TTrackPointRec* node = FindByStamp(p.TimeText, p.DateText)) redated.push_back(node);
  }
  // The set was ordered by address, not by time. Going through the points from oldest to newest
  // means the earlier neighbour of each has already been kept or removed when the point is
  // compared with it.
  std::sort(redated.begin(), redated.end(),
            [](const TTrackPointRec* a, const TTrackPointRec* b) { return a->Stamp < b->Stamp; });
  // Re-dated beside points of the GPS's own dates, a point that did not move
  // from its neighbours goes; the others take their course and speed from
  // the point before them.
  int32_t n = 0;
  for (TTrackPointRec* p : redated) {
    if ((p->Earlier && !MovedSince(*p, *p->Earlier, trackingDistance)) ||
        (p->Later && !MovedSince(*p->Later, *p, trackingDistance))) {
      Unlink(p);
      delete p;
      continue;
    }
    if (p->Earlier) DeriveCourseAndSpeed(*p, *p->Earlier);
    else p->Cog = p->Sog = 0;
    ++n;
  }
  // The order changed: an edit, not an append.
  IsModified = true;
  return n;
}

bool AddLiveTrackPoint(const std::string& timeText, const std::string& dateText, const std::string& lat,
                       const std::string& lon, char ns, char ew, double trackingDistance) {
  return AddLiveTrackPoint(LiveFix{timeText, dateText, lat, lon, ns, ew, trackingDistance, false});
}

bool AddLiveTrackPoint(const LiveFix& f) {
  if (!CurrentTrack) return false;
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Pos.Lat = f.Lat;
  p.Pos.Lon = f.Lon;
  p.Pos.NS = UpperHemisphere(f.NS);
  p.Pos.EW = UpperHemisphere(f.EW);
  // Checked first, so a fix with a refused position does not re-date the track either.
  if (!rules::ApplyTrackPointRule(p)) return false;
  std::string t = f.TimeText;
  if (t.size() == 8 && IsNumericText(t)) t = t.substr(0, 6);
  // A time or date that is not valid becomes "999999", and Add drops such a point.
  p.TimeText = (t.size() == 6 && IsNumericText(t)) ? t : "999999";
  p.DateText = IsValidDateText(f.DateText) ? f.DateText : "999999";
  p.ComputerDated = f.ComputerDated;
  // The stand-in dates give way to the GPS's before this fix is compared.
  if (!f.ComputerDated && p.DateText != "999999") CurrentTrack->RedateComputerDated(p.DateText, p.TimeText, f.TrackingDistance);
  // Taken after the re-dating, which can remove points and so change the largest id.
  p.Id = CurrentTrack->NextId();
  if (CurrentTrack->Count == 0) return CurrentTrack->Add(p);
  const TTrackPointRec& last = *CurrentTrack->Last;
  // A fix earlier than the newest kept point is not kept.
  TDateTime mine = 0, theirs = 0;
  if (PointMoment(p, mine) && PointMoment(last, theirs) && mine < theirs) return false;
  double d = 0, c = 0;
  uint64_t s = 0;
  TrackLegBetween(p, last, d, c, s);
  // With a tracking distance of 0.1, a leg of 0.05 nm is dropped after 600 s and kept after 3601
  // s.
  if (!(d > f.TrackingDistance || s > 3600)) return false;
  DeriveCourseAndSpeed(p, last);
  return CurrentTrack->Add(p);
}

std::string TrackRowText(const std::vector<std::string>& fields, int32_t n) {
  // A column beyond n or beyond the vector reads as empty, so a short row yields a message and no
  // access out of range.
  auto field = [&](int32_t i) -> std::string {
    return (i < n && i < static_cast<int32_t>(fields.size())) ? fields[static_cast<size_t>(i)] : std::string();
  };
  return "Server data ERROR:\rrecord=" + field(0) + "\r" + "LAT=" + field(3) + " " + field(4) + " " + "LON=" +
         field(5) + " " + field(6) + "\r" + "time=" + field(2) + " date=" + field(1);
}

bool TrackPointFromRow(const std::vector<std::string>& fields, int32_t n, TTrackPointRec& point, std::string* error) {
  ClearTrackPoint(point);
  auto field = [&](int32_t i) -> std::string {
    return (i < n && i < static_cast<int32_t>(fields.size())) ? fields[static_cast<size_t>(i)] : std::string();
  };
  point.Id = TextToInt(field(0));
  TDateTime d = 0, t = 0;
  // Parsing alone is not enough: the length must also fit "yyyy-mm-dd" here and "hh:mm:ss" below.
  // Otherwise the text stays empty, and an empty date fails the row.
  if (TryIsoDateToDate(field(1), d) && field(1).size() == 10) point.DateText = DateToDdmmyyyy(d);
  if (field(2).size() == 8 && TryColonTimeToTime(field(2), t)) point.TimeText = TimeToHhmmss(t);
  point.Pos.Lat = field(3);
  point.Pos.Lon = field(5);
  // An empty column becomes a space, which is no hemisphere letter, so the row is refused while
  // the point keeps the N and E set by ClearTrackPoint.
  const char ns = UpperHemisphere(field(4).empty() ? ' ' : field(4)[0]);
  const char ew = UpperHemisphere(field(6).empty() ? ' ' : field(6)[0]);
  const bool nsOk = field(4).size() == 1 && (ns == 'N' || ns == 'S');
  const bool ewOk = field(6).size() == 1 && (ew == 'E' || ew == 'W');
  if (nsOk) point.Pos.NS = ns;
  if (ewOk) point.Pos.EW = ew;
  point.Cog = TextToFloat(field(7));
  point.Sog = TextToFloat(field(8));
  // ApplyTrackPointRule gets the point to work on and so comes last, after the cheap tests have
  // passed. Id 0, which no stored row may have here, fails the row.
  if (point.Id != 0 && (point.DateText.size() == 6 || point.DateText.size() == 8) && nsOk && ewOk &&
      rules::ApplyTrackPointRule(point))
    return true;
  const std::string text = TrackRowText(fields, n);
  if (error) *error = text;
  else prompt::ShowMessage(text);
  return false;
}
