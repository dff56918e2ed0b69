#include "grib/dd_grib.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/IniFile.h"
#include "core/MainMessages.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"

std::unique_ptr<TGRIBClass> CurrentGrib;

namespace {
const bool kRegistered = RegisterFreeStep(FreeForecastStore, [] { CurrentGrib.reset(); });

constexpr double kPi = 3.14159265358979323846;

// Shortest decimal form that reads back as the same number.
std::string Shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// Reads the whitespace-separated tokens of the dump in blocks.
class DumpTokens {
 public:
  explicit DumpTokens(std::FILE* file) : file_(file), buf_(1 << 16) {}
  // False at the end. A token too long for a number comes back as "?".
  bool Next(std::string_view& token) {
    int c = Get();
    while (c != EOF && IsBlank(c)) c = Get();
    if (c == EOF) return false;
    size_t n = 0;
    bool tooLong = false;
    for (; c != EOF && !IsBlank(c); c = Get()) {
      if (n < sizeof token_) {
        token_[n++] = static_cast<char>(c);
      } else {
        tooLong = true;
      }
    }
    token = tooLong ? std::string_view("?") : std::string_view(token_, n);
    return true;
  }

 private:
  static bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  int Get() {
    if (pos_ == len_) {
      len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
      pos_ = 0;
      if (len_ == 0) return EOF;
    }
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  std::FILE* file_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  char token_[64];
};

// The u and v descriptions of the converter's parameter tables, one pair a
// row, with the level the pair holds by its definition (type -1: the level
// its records name).
struct WindPair {
  const char* u;
  const char* v;
  int32_t levelType = -1;
  int32_t levelValue = 0;
};
const WindPair kWindDescriptions[] = {
    {"u wind [m/s]", "v wind [m/s]"},
    {"U component of wind [m s**-1]", "V component of wind [m s**-1]"},
    {"10 metre U wind component [m s**-1]", "10 metre V wind component [m s**-1]", 105, 10},
    {"u-component (zonal) of wind [m/s]", "v-component (merdional) of wind [m/s]"},
    {"ZONAL WIND (U) [m/s]", "MERIDIONAL WIND (V) [m/s]"},
    {"SURFACE ZONAL WIND (U) [m/s]", "SURFACE MERIDIONAL WIND (V) [m/s]"},
    {"10 METRE U-WIND COMPONENT [m/s]", "10 METRE V-WIND COMPONENT [m/s]", 105, 10},
};

// The level of a record: its type and value as the summary's "dump" section
// names them (type -1 when it does not). 10 m above ground, or a parameter
// that is the 10 m wind by its name, is kept as type 105 value 10.
struct GribLevel {
  int32_t type = -1;
  int32_t value = 0;
  bool operator==(const GribLevel& o) const { return type == o.type && value == o.value; }
  bool operator<(const GribLevel& o) const { return type != o.type ? type < o.type : value < o.value; }
  bool TenMetre() const { return type == 105 && value == 10; }
};

// One dump record as the summary's "dump" section names it.
struct DumpEntry {
  int32_t key = 0;         // its "records" key, 1..
  bool latLonGrid = true;  // a regular latitude/longitude grid scanned east- and row-wise
  GribLevel level;
  bool complexPacked = false;  // the converter wrote its values as undefined
  bool unfit = false;          // its values did not fit its grid
};

// A forecast time of one level being put together from its u and v keys.
struct Candidate {
  TGRIBRec rec;
  GribLevel level;
  int32_t uKey = 0, vKey = 0;  // their "records" key numbers
  int32_t uRow = -1, vRow = -1;
  int32_t uDump = -1, vDump = -1;  // their dump records, from 0
  bool ambiguous = false;          // two u or two v keys
  bool placed = false;             // its two dump records are known
  int filled = 0;                  // 1 u read, 2 v read
  bool failed = false;             // a dump record that did not fit
  bool complexPacked = false;      // the converter said u or v is complex-packed
};

// Where a dump record goes.
struct DumpSlot {
  Candidate* to = nullptr;
  bool isV = false;
};

const char* const kNoUsableWind = "GRIB : the file holds no usable wind (u and v on a latitude/longitude grid) !";
const char* const kTooManyValues = "GRIB : too many values in the file, not loaded !";
const char* const kNoGrib1Record =
    "GRIB : the file holds no GRIB edition 1 wind record (another GRIB edition, or no GRIB file at all) !";
const char* const kInconsistent = "GRIB record : record inconsistancies !";
const char* const kTooManyRecords = "GRIB : too many records in the file, not loaded !";
const char* const kComplexNote = " (complex packing is not decoded)";

// The converter's undefined value (9.999e+20) and anything as far out.
constexpr double kUndefinedBeyond = 1e10;

// True when some node has both u and v.
bool HasDefinedNode(const std::vector<GribValue>& values) {
  return std::any_of(values.begin(), values.end(), [](const GribValue& v) {
    return std::fabs(v.X) <= kUndefinedBeyond && std::fabs(v.Y) <= kUndefinedBeyond;
  });
}

// The most bytes a summary of GribMaxRecords records takes: its key and its
// dump line each, with room to spare.
constexpr int64_t kMaxSummaryBytes = GribMaxRecords * 512 + (int64_t{1} << 16);

// The longest text a value takes in the dump, with its line end.
constexpr int64_t kMaxValueText = 16;

bool TenDigits(uint32_t basedate) { return basedate >= 1000000000u; }

const char* const kLongMonths[12] = {"januari", "februari", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};
const char* const kShortMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Beaufort force: upper bound in knots (inclusive) of forces 0..11.
const double kBeaufortBounds[12] = {1, 3, 6, 10, 16, 21, 27, 33, 40, 47, 55, 63};
}  // namespace

void ClearGribRec(TGRIBRec& rec) { rec = TGRIBRec(); }

TGRIBClass::TGRIBClass(const std::string& dumpFileName, bool loadNow) : dumpFileName_(dumpFileName) {
  (void)kRegistered;
  if (loadNow) LoadFromFile();
}

void TGRIBClass::Clear() {
  records_.clear();
  byGridAndForecast_.clear();
  valueCount_ = 0;
  maxId_ = 0;
  modified_ = true;
}

TGRIBRec* TGRIBClass::Add(TGRIBRec rec) {
  records_.push_back(std::move(rec));
  TGRIBRec& added = records_.back();
  if (added.values) valueCount_ += static_cast<int64_t>(added.values->size());
  added.created = clk::NowLocal();
  modified_ = true;
  maxId_ = std::max(maxId_, added.id);
  byGridAndForecast_[{added.nx, added.ny, added.forecast}] = &added;  // the newest wins
  return &added;
}

TGRIBRec* TGRIBClass::FindById(int32_t id) {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->id == id) return &*it;
  }
  return nullptr;
}

TGRIBRec* TGRIBClass::FindByForecast(const std::string& forecast) {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->forecast == forecast) return &*it;
  }
  return nullptr;
}

TGRIBRec* TGRIBClass::FindByGridAndForecast(const TGRIBRec& rec) {
  const auto it = byGridAndForecast_.find({rec.nx, rec.ny, rec.forecast});
  return it == byGridAndForecast_.end() ? nullptr : it->second;
}

char GribWindComponent(const std::string& description, int32_t& row) {
  row = -1;
  for (size_t r = 0; r < std::size(kWindDescriptions); ++r) {
    for (int c = 0; c < 2; ++c) {
      if (description == (c == 0 ? kWindDescriptions[r].u : kWindDescriptions[r].v)) {
        row = static_cast<int32_t>(r);
        return c == 0 ? 'u' : 'v';
      }
    }
  }
  return 0;
}

namespace {
// Section values "1".."count" by number; a missing or odd name leaves "".
std::vector<std::string> NumberedValues(const IniFile& ini, const std::string& section, int32_t count) {
  const std::vector<std::pair<std::string, std::string>> values = ini.ReadSectionValues(section);
  std::vector<std::string> out(static_cast<size_t>(std::min<int64_t>(std::max(count, 0), values.size())));
  for (const auto& [name, value] : values) {
    int32_t k = 0;
    if (num::ParseInt32(name, k) && k >= 1 && k <= static_cast<int32_t>(out.size()) && name == num::FormatInt(k))
      out[static_cast<size_t>(k - 1)] = value;
  }
  return out;
}

// The key text without its description: records of one forecast time share it.
std::string GridAndTime(const std::string& key) {
  std::string out;
  for (int32_t n = 1; n <= 8; ++n) out += GribKeyField(n, key) + "@";
  return out;
}
// Which key each dump record has. Without the "dump" section only a file
// whose every record has a key of its own is known; a line that names no
// key makes every record unknown (it could be any key's). A line of three
// fields (an older summary) does not name the level; a sixth field says why
// the converter did not decode the values (1 complex packing, 2 values that
// do not fit the grid).
std::vector<DumpEntry> ReadDumpEntries(const IniFile& ini, int32_t nrec, int32_t nkeys) {
  std::vector<DumpEntry> entries;
  const std::vector<std::string> lines = NumberedValues(ini, "dump", nrec);
  if (lines.empty()) {
    if (nrec == nkeys)
      for (int32_t p = 1; p <= nkeys; ++p) entries.push_back({p, true, {}});
    return entries;
  }
  for (const std::string& t : lines) {
    const int32_t fields = GribKeyFieldCount(t);
    int32_t key = 0, type = -1, scan = 0, undecoded = 0;
    GribLevel level;
    if ((fields != 3 && fields != 5 && fields != 6) || !num::ParseInt32(GribKeyField(1, t), key) || key < 1 ||
        key > nkeys || !num::ParseInt32(GribKeyField(2, t), type) || !num::ParseInt32(GribKeyField(3, t), scan))
      return {};
    if (fields >= 5 && (!num::ParseInt32(GribKeyField(4, t), level.type) || level.type < 0 || level.type > 255 ||
                        !num::ParseInt32(GribKeyField(5, t), level.value)))
      return {};
    if (fields == 6 && (!num::ParseInt32(GribKeyField(6, t), undecoded) || undecoded < 0 || undecoded > 3)) return {};
    // Type 0 with the first row west to east and rows one after another.
    entries.push_back({key, type == 0 && (scan & 0xA0) == 0, level, (undecoded & 1) != 0, (undecoded & 2) != 0});
  }
  return entries;
}

// The parameter rows that are the 10 m wind by their names.
// The level a record of a wind pair holds: the pair's own where its
// parameter names one, else the level the record names.
GribLevel HeldLevel(int32_t row, const GribLevel& named) {
  if (row < 0 || static_cast<size_t>(row) >= std::size(kWindDescriptions)) return named;
  const WindPair& p = kWindDescriptions[row];
  return p.levelType == -1 ? named : GribLevel{p.levelType, p.levelValue};
}

// "a", "a and b", "a, b and c".
std::string JoinAnd(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// A level of the GRIB edition 1 level table in words: a number with its
// unit, or the level's name alone.
void LevelWords(const GribLevel& l, std::string& number, std::string& unit) {
  const int32_t v = l.value, top = v / 256, bottom = v % 256;
  auto fixed = [](double x, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return std::string(buf);
  };
  auto layer = [](const std::string& a, const std::string& b) { return "the layer " + a + " to " + b; };
  const std::string n = num::FormatInt(v), t = num::FormatInt(top), b = num::FormatInt(bottom);
  switch (l.type) {
    case 1: unit = "the surface"; return;
    case 2: unit = "the cloud base"; return;
    case 3: unit = "the cloud top"; return;
    case 4: unit = "the 0 degree Celsius isotherm"; return;
    case 5: unit = "the condensation level of a lifted parcel"; return;
    case 6: unit = "the level of maximum wind"; return;
    case 7: unit = "the tropopause"; return;
    case 8: unit = "the top of the atmosphere"; return;
    case 9: unit = "the sea bottom"; return;
    case 101: unit = layer(num::FormatInt(top * 10), num::FormatInt(bottom * 10) + " hPa"); return;
    case 102: unit = "mean sea level"; return;
    case 103: number = n, unit = "m above sea level"; return;
    case 104: unit = layer(num::FormatInt(top * 100), num::FormatInt(bottom * 100) + " m above sea level"); return;
    case 106: unit = layer(num::FormatInt(top * 100), num::FormatInt(bottom * 100) + " m above ground"); return;
    case 107: unit = "sigma " + fixed(v / 10000.0, 4); return;
    case 108: unit = layer("sigma " + fixed(top / 100.0, 2), fixed(bottom / 100.0, 2)); return;
    case 109: unit = "hybrid level " + n; return;
    case 110: unit = layer("hybrid level " + t, b); return;
    case 111: number = n, unit = "cm below the land surface"; return;
    case 112: unit = layer(t, b + " cm below the land surface"); return;
    case 113: number = n, unit = "K potential temperature"; return;
    case 114:
      unit = layer(num::FormatInt(475 - top), num::FormatInt(475 - bottom) + " K potential temperature");
      return;
    case 115: number = n, unit = "hPa above ground"; return;
    case 116: unit = layer(t, b + " hPa above ground"); return;
    case 117: unit = "potential vorticity surface " + n; return;
    case 119: unit = "eta level " + fixed(v / 10000.0, 4); return;
    case 120: unit = layer("eta " + fixed(top / 100.0, 2), fixed(bottom / 100.0, 2)); return;
    case 121: unit = layer(num::FormatInt(1100 - top), num::FormatInt(1100 - bottom) + " hPa"); return;
    case 125: number = n, unit = "cm above ground"; return;
    case 128: unit = layer("sigma " + fixed(1.1 - top / 1000.0, 3), fixed(1.1 - bottom / 1000.0, 3)); return;
    case 141: unit = layer(num::FormatInt(top * 10), num::FormatInt(1100 - bottom) + " hPa"); return;
    case 160: number = n, unit = "m below sea level"; return;
    case 200: unit = "the whole atmosphere"; return;
    case 201: unit = "the whole ocean"; return;
    default: unit = "a level of type " + num::FormatInt(l.type) + " (value " + n + ")"; return;
  }
}

// The levels as a message names them: "1000, 850 and 500 hPa".
std::string LevelsText(const std::vector<GribLevel>& levels) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;  // unit, numbers
  for (const GribLevel& l : levels) {
    std::string number, unit;
    switch (l.type) {
      case 100: number = num::FormatInt(l.value), unit = "hPa"; break;
      case 105: number = num::FormatInt(l.value), unit = l.TenMetre() ? "m" : "m above ground"; break;
      case -1: unit = "a level not named"; break;
      default: LevelWords(l, number, unit); break;
    }
    if (!number.empty() && !groups.empty() && groups.back().first == unit && !groups.back().second.empty()) {
      groups.back().second.push_back(number);
    } else {
      groups.push_back({unit, number.empty() ? std::vector<std::string>{} : std::vector<std::string>{number}});
    }
  }
  std::vector<std::string> texts;
  for (const auto& [unit, numbers] : groups) texts.push_back(numbers.empty() ? unit : JoinAnd(numbers) + " " + unit);
  return JoinAnd(texts);
}

void AddLevel(std::vector<GribLevel>& levels, const GribLevel& l) {
  if (std::find(levels.begin(), levels.end(), l) == levels.end()) levels.push_back(l);
}
}  // namespace

void TGRIBClass::Refuse(const std::string& text) {
  refusal_ = text;
  if (tellRefusal_)
    prompt::Error(text + "\r\r" + GribShownText(CurrentGrib.get() == this ? nullptr : CurrentGrib.get()));
}

std::string GribShownText(const TGRIBClass* shown) {
  if (!shown || shown->Count() == 0) return "No forecast is shown.";
  const uint32_t d = shown->Oldest()->basedate;
  char date[48];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:00 UTC", d / 1000000u, d / 10000u % 100u, d / 100u % 100u,
                d % 100u);
  return "The earlier forecast of " + std::string(TenDigits(d) ? date : "an unknown date") + " (" +
         shown->GribFileName() + ") is still shown.";
}

void TGRIBClass::LoadFromFile(bool tellRefusal) {
  constGrid_ = 1;
  refusal_.clear();
  tellRefusal_ = tellRefusal;
  const std::string summaryName = paths::ChangeFileExt(dumpFileName_, ".INI");
  if (!tf::FileExists(summaryName) || !tf::FileExists(dumpFileName_)) return;
  SendMainMessage(MsgShowLoadPanel, 3);
  ewait::ProcessEvents();
  auto finish = [this] {
    // Values read into records that were there change them in place.
    modified_.Bump();
    modified_ = false;
    SendMainMessage(MsgHideLoadPanel, 0);
    ewait::ProcessEvents();
  };

  // The record bound, before anything of the summary is read.
  std::error_code error;
  const uintmax_t summaryBytes = std::filesystem::file_size(summaryName, error);
  if (!error && summaryBytes > static_cast<uintmax_t>(kMaxSummaryBytes)) {
    Refuse(kTooManyRecords);
    finish();
    return;
  }
  IniFile ini(summaryName);
  constGrid_ = TextToInt(ini.ReadString("grib", "const", "1"));
  gribFileName_ = ini.ReadString("data", "gribfile", ini.ReadString(GribDownloadSection, "gribfile", "unknown .grb"));
  const int32_t nrec = std::max<int32_t>(TextToInt(ini.ReadString("grib", "nrec", "0")), 0);
  if (nrec > GribMaxRecords) {
    Refuse(kTooManyRecords);
    finish();
    return;
  }
  // Aeolyx writes one "records" key per distinct record; never walk beyond them.
  const std::vector<std::string> keyTexts = NumberedValues(ini, "records", nrec);
  const int32_t nkeys = static_cast<int32_t>(keyTexts.size());

  const std::vector<DumpEntry> entries = ReadDumpEntries(ini, nrec, nkeys);
  // The dump records of each key at each level, in file order of their first.
  struct KeyLevel {
    int32_t key;
    GribLevel level;
    int32_t records = 0;
    int32_t dump = -1;
    bool latLon = true;
    bool unfit = false;          // a record whose values did not fit its grid
    bool complexPacked = false;  // a record the converter did not decode
  };
  std::vector<KeyLevel> keyLevels;
  std::map<std::tuple<int32_t, int32_t, int32_t>, size_t> keyLevelAt;
  std::vector<bool> keyHasRecords(static_cast<size_t>(nkeys), false);
  for (size_t p = 0; p < entries.size(); ++p) {
    const DumpEntry& e = entries[p];
    const auto [it, added] = keyLevelAt.try_emplace({e.key, e.level.type, e.level.value}, keyLevels.size());
    if (added) keyLevels.push_back({e.key, e.level});
    KeyLevel& kl = keyLevels[it->second];
    ++kl.records;
    kl.dump = static_cast<int32_t>(p);
    if (!e.latLonGrid) kl.latLon = false;
    if (e.unfit) kl.unfit = true;
    if (e.complexPacked) kl.complexPacked = true;
    keyHasRecords[static_cast<size_t>(e.key - 1)] = true;
  }
  // A wind key that no dump record has.
  for (size_t k = 0; k < keyTexts.size(); ++k) {
    if (keyHasRecords[k] || GribKeyFieldCount(keyTexts[k]) != 9) continue;
    int32_t row = -1;
    if (GribWindComponent(GribKeyField(9, keyTexts[k]), row) != 0)
      keyLevels.push_back({static_cast<int32_t>(k + 1), {}});
  }

  // The u and v keys of each forecast time at each level; other parameters
  // are skipped.
  bool inconsistent = nrec > static_cast<int32_t>(entries.size()) && nkeys > 0;
  std::list<Candidate> candidates;
  std::map<std::string, Candidate*> byGridTimeAndLevel;
  std::vector<GribLevel> uLevels, vLevels;
  struct Unfit {
    GribLevel level;
    std::string forecast;
    bool complexPacked;
  };
  std::vector<Unfit> unfitTimes;  // of wind records that did not fit
  for (const KeyLevel& kl : keyLevels) {
    const std::string& key = keyTexts[static_cast<size_t>(kl.key - 1)];
    if (key.empty() || GribKeyFieldCount(key) != 9) continue;
    TGRIBRec work;
    ClearGribRec(work);
    ParseGribRecordKey(work, key);
    int32_t row = -1;
    const char component = GribWindComponent(work.name1, row);
    if (component == 0 || !kl.latLon || work.nx <= 0 || work.ny <= 0) continue;
    if (kl.unfit) {
      unfitTimes.push_back({HeldLevel(row, kl.level), work.forecast, kl.complexPacked});
      continue;
    }
    if (kl.records != 1 || int64_t{work.nx} * work.ny > GribMaxNodes) {
      inconsistent = true;  // several dump records share the key and level: none is known to be it
      continue;
    }
    const GribLevel level = HeldLevel(row, kl.level);
    Candidate*& c =
        byGridTimeAndLevel[GridAndTime(key) + num::FormatInt(level.type) + "@" + num::FormatInt(level.value)];
    if (!c) {
      c = &candidates.emplace_back();
      c->rec = work;
      c->rec.name1.clear();
      c->level = level;
    }
    const bool isU = component == 'u';
    int32_t& slot = isU ? c->uKey : c->vKey;
    if (slot != 0) c->ambiguous = true;
    slot = kl.key;
    (isU ? c->uRow : c->vRow) = row;
    (isU ? c->uDump : c->vDump) = kl.dump;
    (isU ? c->rec.name1 : c->rec.name2) = work.name1;
    if (kl.complexPacked) c->complexPacked = true;
    AddLevel(isU ? uLevels : vLevels, level);
  }
  // The level shown: 10 m where the file has it, else the one level that
  // has both u and v; several levels and none at 10 m are refused.
  std::vector<GribLevel> paired;
  for (const Candidate& c : candidates)
    if (c.uKey != 0 && c.vKey != 0) AddLevel(paired, c.level);
  const bool tenMetre = std::any_of(paired.begin(), paired.end(), [](const GribLevel& l) { return l.TenMetre(); });
  std::string levelRefusal;
  if (!tenMetre && paired.size() > 1) {
    levelRefusal = "GRIB : u and v at " + LevelsText(paired) + ", none at 10 m: not loaded !";
  } else if (paired.empty() && !uLevels.empty() && !vLevels.empty() &&
             std::none_of(uLevels.begin(), uLevels.end(), [&](const GribLevel& l) {
               return std::find(vLevels.begin(), vLevels.end(), l) != vLevels.end();
             })) {
    levelRefusal = "GRIB : u at " + LevelsText(uLevels) + " and v at " + LevelsText(vLevels) +
                   ", no u and v of one level: not loaded !";
  }
  auto shown = [&](const Candidate& c) {
    return levelRefusal.empty() && (tenMetre ? c.level.TenMetre() : paired.size() == 1 && c.level == paired[0]);
  };

  // One record per forecast time, of one u and one v of the same pair.
  std::vector<DumpSlot> slots(entries.size());
  std::map<std::string, bool> forecastTaken;
  int64_t values = 0;
  std::vector<std::string> halfTimes;  // of the level shown, u or v alone
  for (Candidate& c : candidates) {
    if ((c.uKey == 0 || c.vKey == 0) && shown(c)) halfTimes.push_back(c.rec.forecast);
    if (c.uKey == 0 || c.vKey == 0 || !shown(c)) continue;  // half a wind, or another level
    if (c.ambiguous || c.uRow != c.vRow || forecastTaken[c.rec.forecast]) {
      inconsistent = true;
      continue;
    }
    forecastTaken[c.rec.forecast] = true;
    c.placed = true;
    slots[static_cast<size_t>(c.uDump)] = {&c, false};
    slots[static_cast<size_t>(c.vDump)] = {&c, true};
    values += 2 * int64_t{c.rec.nx} * c.rec.ny;
  }
  if (!levelRefusal.empty()) {
    Refuse(levelRefusal);
    finish();
    return;
  }

  std::FILE* file = std::fopen(dumpFileName_.c_str(), "rb");
  if (!file) {
    Refuse("GRIB : Read from disk error !");
    finish();
    return;
  }
  // The bound on the whole file, before anything of it is read.
  int64_t dumpBytes = -1;
  if (fseeko(file, 0, SEEK_END) == 0) dumpBytes = ftello(file);
  std::rewind(file);
  if (values > GribMaxValues || dumpBytes < 0 ||
      dumpBytes > GribMaxValues * kMaxValueText + 64 * static_cast<int64_t>(entries.size())) {
    std::fclose(file);
    Refuse(kTooManyValues);
    finish();
    return;
  }

  DumpTokens tokens(file);
  std::string_view token;
  for (int32_t p = 1; p <= nrec; ++p) {
    int64_t a = 0, b = 0;
    if (!tokens.Next(token)) break;  // the dump ends here
    if (!num::ParseInt64(token, a) || !tokens.Next(token) || !num::ParseInt64(token, b) || a < 0 || b < 0 ||
        a > GribMaxNodes || b > GribMaxNodes) {
      inconsistent = true;  // no header: the rest cannot be placed
      break;
    }
    const int64_t count = a * b;
    const DumpSlot slot = static_cast<size_t>(p) <= slots.size() ? slots[static_cast<size_t>(p - 1)] : DumpSlot{};
    Candidate* to = slot.to;
    // Every value takes at least two bytes of the dump: never allocate more.
    const bool fits = to && a == to->rec.nx && b == to->rec.ny && count <= dumpBytes / 2;
    if (to && !fits) to->failed = true;
    if (fits && !to->rec.values) {
      to->rec.values.emplace(static_cast<size_t>(count));
      for (int64_t k = 0; k < count; ++k) (*to->rec.values)[static_cast<size_t>(k)].Key = static_cast<int32_t>(k + 1);
    }
    int64_t read = 0;
    for (; read < count && tokens.Next(token); ++read) {
      if (!fits) continue;  // read past a record that is not shown
      double v = 0;
      if (!num::ParseDouble(token, v)) to->failed = true;
      if (std::fabs(v) < 1e-5) v = 0;
      GribValue& node = (*to->rec.values)[static_cast<size_t>(read)];
      (slot.isV ? node.Y : node.X) = v;
    }
    if (read != count) {
      inconsistent = true;
      if (to) to->failed = true;
      break;
    }
    if (fits) to->filled |= slot.isV ? 2 : 1;
  }
  std::fclose(file);

  // The forecast times that cannot be shown, by their reason.
  auto timeText = [](std::string time) {
    if (!time.empty() && time.back() == ':') time.pop_back();
    return time;
  };
  auto addTime = [](std::vector<std::string>& times, const std::string& time) {
    if (std::find(times.begin(), times.end(), time) == times.end()) times.push_back(time);
  };
  std::vector<std::string> undefinedTimes, unfitTimesShown;
  std::vector<std::string> shownTimes;
  // Complex packing is named only where the converter said so.
  bool undefinedComplex = false, unfitComplex = false;
  for (Candidate& c : candidates) {
    if (!c.placed) continue;
    if (c.filled != 3 || c.failed) {
      inconsistent = true;
      continue;
    }
    if (!HasDefinedNode(*c.rec.values)) {
      addTime(undefinedTimes, timeText(c.rec.forecast));
      if (c.complexPacked) undefinedComplex = true;
      continue;
    }
    shownTimes.push_back(c.rec.forecast);
    c.rec.id = MaxId() + 1;
    c.rec.loaded = 1;
    Add(std::move(c.rec));
  }
  std::vector<std::string> halfTimesShown;
  for (const std::string& forecast : halfTimes) {
    if (std::find(shownTimes.begin(), shownTimes.end(), forecast) != shownTimes.end()) continue;
    if (std::any_of(unfitTimes.begin(), unfitTimes.end(), [&](const Unfit& u) { return u.forecast == forecast; }))
      continue;  // named for what did not fit
    addTime(halfTimesShown, timeText(forecast));
  }
  for (const Unfit& u : unfitTimes) {
    const bool levelShown = tenMetre ? u.level.TenMetre() : paired.size() == 1 ? u.level == paired[0] : paired.empty();
    if (!levelShown || std::find(shownTimes.begin(), shownTimes.end(), u.forecast) != shownTimes.end()) continue;
    addTime(unfitTimesShown, timeText(u.forecast));
    if (u.complexPacked) unfitComplex = true;
  }
  auto leftOutText = [&](const char* end) {
    std::vector<std::string> lines;
    if (!undefinedTimes.empty())
      lines.push_back("GRIB : u and v are undefined at every node" +
                      (records_.empty() && unfitTimesShown.empty() ? std::string() : " of " + JoinAnd(undefinedTimes)) +
                      (undefinedComplex ? kComplexNote : "") + ", " + end + " !");
    if (!unfitTimesShown.empty())
      lines.push_back("GRIB : the values of " + JoinAnd(unfitTimesShown) + " do not fit " +
                      (unfitTimesShown.size() == 1 ? "its" : "their") + " grid" + (unfitComplex ? kComplexNote : "") +
                      ", " + end + " !");
    if (!halfTimesShown.empty())
      lines.push_back("GRIB : u or v is missing at " + JoinAnd(halfTimesShown) + ", " + end + " !");
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\r") + l;
    return text;
  };
  const bool leftOut = !undefinedTimes.empty() || !unfitTimesShown.empty() || !halfTimesShown.empty();
  if (nrec == 0) {
    Refuse(kNoGrib1Record);
  } else if (records_.empty() && leftOut && !inconsistent) {
    Refuse(leftOutText("not loaded"));
  } else if (records_.empty()) {
    Refuse(inconsistent ? std::string(kInconsistent) + "\r" + kNoUsableWind : kNoUsableWind);
  } else if (inconsistent || leftOut) {
    // Forecast times left out beside those shown are told, in one box.
    const std::string leftOutLines = leftOutText("left out");
    if (inconsistent) prompt::Error(kInconsistent + (leftOut ? "\r" + leftOutLines : std::string()));
    else prompt::Warning(leftOutLines);
  }
  if (!records_.empty() && !tenMetre && paired[0].type != -1) {
    // Not the wind at the sea's surface: the user is told which it is.
    prompt::Warning("GRIB : the wind shown is at " + LevelsText(paired) + ", not at 10 m !");
  }
  finish();
}

bool TGRIBClass::WriteListing() {
  tf::TextWriter w;
  const std::string line56(56, '-');
  w.WriteLine("GRIB data from :" + (gribFileName_ == "unknown .grb" ? dumpFileName_ : gribFileName_));
  w.WriteLine("grid data  : (u-wind/v-wind) printed as a grid");
  if (constGrid_ == 1) {
    w.WriteLine("grid type  : constant");
    if (const TGRIBRec* r = Newest()) {
      w.WriteLine("  nx       = " + num::FormatInt(r->nx));
      w.WriteLine("  ny       = " + num::FormatInt(r->ny));
      w.WriteLine("  LAT1     = " + Shortest(r->lat1));
      w.WriteLine("  LAT2     = " + Shortest(r->lat2));
      w.WriteLine("  LON1     = " + Shortest(r->lon1));
      w.WriteLine("  LON2     = " + Shortest(r->lon2));
      w.WriteLine("  BaseDate = " + num::FormatInt(r->basedate));
    }
  }
  w.WriteLine("  nrecords = " + num::FormatInt(Count()));
  w.WriteLine("");
  w.WriteLine(line56);
  w.WriteLine("");
  w.WriteLine("record listing with forecasts of:");
  std::string list = "   ";
  int n = 0;
  for (const TGRIBRec& r : records_) {
    if (n > 0 && n % 6 == 0) list += "\r\n   ";
    std::string f = r.forecast;
    if (f.size() < 15) f.insert(0, 15 - f.size(), ' ');
    list += f + "   ";
    ++n;
  }
  w.Write(list + "\r\n\r\n");
  w.WriteLine(line56);
  w.WriteLine("");
  for (const TGRIBRec& r : records_) {
    w.WriteLine("");
    w.WriteLine("Forecast=" + r.forecast);
    w.WriteLine(std::string(56, '='));
    if (!r.values) continue;
    const size_t perLine = r.nx > 0 ? static_cast<size_t>(r.nx) : r.values->size();
    std::string row;
    size_t inRow = 0;
    for (const GribValue& v : *r.values) {
      row += Shortest(v.X) + "/" + Shortest(v.Y) + " ";
      if (++inRow == perLine) {
        w.WriteLine(row);
        row.clear();
        inRow = 0;
      }
    }
    if (inRow > 0) w.WriteLine(row);
  }
  const std::string listing = paths::ProgramDir() + "grib_dump.txt";
  tf::MayReplace(listing);  // the program's own listing, made anew at each run
  return w.Save(listing);
}

void WindFromUV(const GribValue* node, double& speed, double& direction, int32_t& force) {
  speed = 0;
  direction = 0;
  force = 0;
  if (!node) return;
  const double u = node->X, v = node->Y;
  speed = std::sqrt(u * u + v * v);
  const double knots = speed * 3.6 / 1.852;
  force = 12;
  for (int32_t f = 0; f < 12; ++f) {
    // A hair of tolerance, so that exactly 10 knots after the unit conversion stays 10.
    if (knots <= kBeaufortBounds[f] + 1e-9) {
      force = f;
      break;
    }
  }
  double towards;
  if (u == 0 && v != 0) {
    towards = v > 0 ? 0 : 180;
  } else if (v == 0) {
    towards = u >= 0 ? 90 : 270;
  } else {
    const double a = std::atan(std::fabs(u) / std::fabs(v)) * 180.0 / kPi;
    if (u > 0) {
      towards = v > 0 ? a : 180 - a;
    } else {
      towards = v > 0 ? 360 - a : 180 + a;
    }
  }
  direction = towards + 180;
  if (direction > 360) direction -= 360;
}

double GribLonInFrame(double lon, double west) {
  if (!std::isfinite(lon) || !std::isfinite(west)) return lon;
  double d = std::fmod(lon - west, 360.0);
  if (d < 0) d += 360.0;
  if (d >= 360.0) d = 0;
  return west + d;
}

double GribLonFolded(double lon) {
  // The frame [-180, 180) mirrored, so that 180 stays east.
  return lon > 180.0 || lon <= -180.0 ? -GribLonInFrame(-lon, -180.0) : lon;
}

void GribNodePosition(const TGRIBRec& rec, int32_t k, double& lat, double& lon) {
  const int32_t nx = std::max(rec.nx, 1);
  const int32_t r = (k - 1) / nx;
  const int32_t c = (k - 1) % nx;
  const double lon2 = rec.lon2 < rec.lon1 ? GribLonInFrame(rec.lon2, rec.lon1) : rec.lon2;
  const double dLat = rec.ny > 1 ? (rec.lat2 - rec.lat1) / (rec.ny - 1) : 0.0;
  const double dLon = rec.nx > 1 ? (lon2 - rec.lon1) / (rec.nx - 1) : 0.0;
  lat = rec.lat1 + r * dLat;
  lon = GribLonFolded(rec.lon1 + c * dLon);
}

int32_t GribKeyFieldCount(const std::string& key) {
  return static_cast<int32_t>(std::count(key.begin(), key.end(), '@')) + 1;
}

std::string GribKeyField(int32_t n, const std::string& key) {
  size_t a = 0, b = key.size();
  while (a < b && static_cast<unsigned char>(key[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(key[b - 1]) <= 32) --b;
  std::string rest = key.substr(a, b - a);
  for (int32_t field = 1;; ++field) {
    const size_t at = rest.find('@');
    if (at == std::string::npos) return rest;
    if (field >= n) return rest.substr(0, at);
    rest.erase(0, at + 1);
  }
}

void ParseGribRecordKey(TGRIBRec& rec, const std::string& key) {
  if (GribKeyFieldCount(key) != 9) return;
  std::string forecast = GribKeyField(1, key);
  if (forecast == "anl:") forecast = "0hr fcst:";
  // A forecast the converter counts in days ("2d fcst:") is one in hours, so
  // that its valid time and its place among the others are right.
  if (const size_t d = forecast.find("d fcst:"); d != std::string::npos && d + 7 == forecast.size()) {
    int32_t days = 0;
    if (num::ParseInt32(std::string_view(forecast).substr(0, d), days) && days >= 0 && days <= 99999)
      forecast = num::FormatInt(days * 24) + "hr fcst:";
  }
  if (forecast.find("hr fcst:") != std::string::npos && forecast.size() <= 10) {
    forecast.insert(0, 11 - forecast.size(), '0');
  }
  rec.forecast = forecast;
  auto integer = [&](int32_t n) {
    int32_t v = 0;
    return num::ParseInt32(GribKeyField(n, key), v) ? v : 0;
  };
  rec.nx = integer(2);
  rec.ny = integer(3);
  rec.lat1 = TextToFloat(GribKeyField(4, key));
  rec.lat2 = TextToFloat(GribKeyField(5, key));
  rec.lon1 = TextToFloat(GribKeyField(6, key));
  rec.lon2 = TextToFloat(GribKeyField(7, key));
  int64_t date = 0;
  rec.basedate = num::ParseInt64(GribKeyField(8, key), date) && date >= 0 && date <= 0xFFFFFFFFLL
                     ? static_cast<uint32_t>(date)
                     : 0;
  const std::string desc = GribKeyField(9, key);
  if (rec.name1.empty()) {
    rec.name1 = desc;
  } else {
    rec.name2 = desc;
  }
}

std::string GribBaseYearText(uint32_t basedate) {
  if (!TenDigits(basedate)) return "";
  return num::FormatInt(basedate / 1000000u);
}

bool GribBaseDateTime(uint32_t basedate, TDateTime& value) {
  if (!TenDigits(basedate)) return false;
  const int year = static_cast<int>(basedate / 1000000u);
  const int month = static_cast<int>(basedate / 10000u % 100u);
  const int day = static_cast<int>(basedate / 100u % 100u);
  const int hour = static_cast<int>(basedate % 100u);
  return dt::TryEncodeDateTime(year, month, day, hour, 0, 0, 0, value);
}

std::string GribBaseDayText(uint32_t basedate, bool longNames) {
  if (!TenDigits(basedate)) return "";
  const uint32_t month = basedate / 10000u % 100u;
  if (month < 1 || month > 12) return "";
  const char* name = (longNames ? kLongMonths : kShortMonths)[month - 1];
  return std::string(name) + ", " + num::FormatInt(basedate / 100u % 100u);
}

std::string GribBaseHourText(uint32_t basedate) {
  if (!TenDigits(basedate)) return "";
  const uint32_t hour = basedate % 100u;
  return std::string(1, static_cast<char>('0' + hour / 10)) + static_cast<char>('0' + hour % 10) + ":00 hr UTC";
}

namespace {
// The integer that ends just before position p of text, 0 when there is none.
int32_t IntegerBefore(const std::string& text, size_t p) {
  size_t start = p;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  int32_t n = 0;
  return num::ParseInt32(std::string_view(text).substr(start, p - start), n) ? n : 0;
}

// The converter's time-unit texts: a count of calendar months or of days.
struct ForecastUnit {
  const char* text;
  int32_t months;
  double days;
};
const ForecastUnit kForecastUnits[] = {{"min", 0, 1.0 / (24 * 60)},
                                       {"hr", 0, 1.0 / 24},
                                       {"d", 0, 1.0},
                                       {"mon", 1, 0},
                                       {"yr", 12, 0},
                                       {"decade", 120, 0},
                                       {"normal", 360, 0},
                                       {"century", 1200, 0},
                                       {" x3 hours", 0, 3.0 / 24},
                                       {" x6 hours", 0, 6.0 / 24},
                                       {" x12 hours", 0, 12.0 / 24},
                                       {"x15 min", 0, 15.0 / (24 * 60)},
                                       {"x30 min", 0, 30.0 / (24 * 60)},
                                       {" sec", 0, 1.0 / (24 * 3600)}};

// The longest unit text that starts at position p of text, or none.
const ForecastUnit* UnitAt(const std::string& text, size_t p) {
  const ForecastUnit* best = nullptr;
  for (const ForecastUnit& u : kForecastUnits) {
    const size_t n = std::char_traits<char>::length(u.text);
    if (text.compare(p, n, u.text) == 0 && (!best || n > std::char_traits<char>::length(best->text))) best = &u;
  }
  return best;
}

// base plus months calendar months, the day kept or, past the new month's
// end, its last day; false beyond the dates the program holds.
bool AddMonths(TDateTime base, int64_t months, TDateTime& out) {
  int y, m, d;
  dt::DecodeDate(base, y, m, d);
  const int64_t m0 = int64_t{m} - 1 + months;
  const int64_t year = y + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
  if (year < 1 || year > 9999) return false;
  const int month = static_cast<int>(m0 - (year - y) * 12) + 1;
  TDateTime date = 0;
  if (!dt::TryEncodeDate(static_cast<int>(year), month, std::min(d, dt::DaysInMonth(static_cast<int>(year), month)),
                         date))
    return false;
  out = date + dt::TimePart(base);
  return true;
}
}  // namespace

TDateTime ForecastOffset(const std::string& forecast, TDateTime base) {
  // The first count followed by a unit text; minutes that are no whole hours
  // stay minutes, a time range is valid at its end ("6-12hr acc:").
  for (size_t p = 1; p <= forecast.size(); ++p) {
    if (!std::isdigit(static_cast<unsigned char>(forecast[p - 1]))) continue;
    if (p < forecast.size() && std::isdigit(static_cast<unsigned char>(forecast[p]))) continue;
    const ForecastUnit* unit = UnitAt(forecast, p);
    if (!unit) continue;
    const int64_t count = IntegerBefore(forecast, p);
    if (unit->months == 0) {
      const double days = static_cast<double>(count) * unit->days;
      // 1 January of year 1 up to 31 December 9999.
      return base + days >= -693593.0 && base + days < 2958466.0 ? days : 0.0;
    }
    TDateTime valid = 0;
    return AddMonths(base, count * unit->months, valid) ? valid - base : 0.0;
  }
  return 0.0;
}

int32_t ForecastHours(const std::string& forecast) {
  return static_cast<int32_t>(std::floor(ForecastOffset(forecast, 0) * 24 + 1e-9));
}
