#include "grib/dd_grib.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

// Reads whitespace-separated tokens from the dump held in memory.
class DumpTokens {
 public:
  explicit DumpTokens(const std::string& text) : text_(text) {}
  bool Next(std::string_view& token) {
    const size_t n = text_.size();
    while (pos_ < n && IsBlank(text_[pos_])) ++pos_;
    if (pos_ >= n) return false;
    const size_t start = pos_;
    while (pos_ < n && !IsBlank(text_[pos_])) ++pos_;
    token = std::string_view(text_).substr(start, pos_ - start);
    return true;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  const std::string& text_;
  size_t pos_ = 0;
};

bool IsDescriptionOf(const std::string& desc, char component) {
  return desc.size() >= 2 && desc[0] == component && desc[1] == ' ';
}

// Where dump record p goes: its record and whether it is the u (x) or v (y) part.
struct DumpSlot {
  TGRIBRec* rec = nullptr;
  bool isV = false;
};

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

TGRIBRec* TGRIBClass::Add(const TGRIBRec& rec) {
  records_.push_back(rec);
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

void TGRIBClass::LoadFromFile() {
  constGrid_ = 1;
  const std::string summaryName = paths::ChangeFileExt(dumpFileName_, ".INI");
  if (!tf::FileExists(summaryName) || !tf::FileExists(dumpFileName_)) return;
  SendMainMessage(MsgShowLoadPanel, 3);
  ewait::ProcessEvents();

  IniFile ini(summaryName);
  constGrid_ = TextToInt(ini.ReadString("grib", "const", "1"));
  gribFileName_ = ini.ReadString("data", "gribfile", "unknown .grb");
  const int32_t nrec = TextToInt(ini.ReadString("grib", "nrec", "0"));
  // Aeolyx writes one "records" key per distinct record; never walk beyond them.
  const std::vector<std::pair<std::string, std::string>> section = ini.ReadSectionValues("records");
  const int32_t nkeys = std::min<int32_t>(std::max(nrec, 0), static_cast<int32_t>(section.size()));
  // The keys "1".."nkeys" in one pass over the section.
  std::vector<std::string> keyTexts(static_cast<size_t>(nkeys));
  for (const auto& [name, value] : section) {
    int32_t k = 0;
    if (num::ParseInt32(name, k) && k >= 1 && k <= nkeys && name == num::FormatInt(k))
      keyTexts[static_cast<size_t>(k - 1)] = value;
  }

  std::vector<std::string> descriptions(static_cast<size_t>(nkeys));
  std::vector<TGRIBRec*> owners(static_cast<size_t>(nkeys), nullptr);
  for (int32_t p = 1; p <= nkeys; ++p) {
    const std::string& key = keyTexts[static_cast<size_t>(p - 1)];
    if (key.empty() || GribKeyFieldCount(key) != 9) continue;
    TGRIBRec work;
    ClearGribRec(work);
    ParseGribRecordKey(work, key);
    const std::string& desc = work.name1;
    TGRIBRec* rec = FindByGridAndForecast(work);
    if (rec) {
      if (rec->name2.empty() && desc != rec->name1) rec->name2 = desc;
    } else {
      work.id = MaxId() + 1;
      rec = Add(work);
    }
    descriptions[static_cast<size_t>(p - 1)] = desc;
    owners[static_cast<size_t>(p - 1)] = rec;
  }
  // u and v by description: the u part fills x and the v part y, in whatever
  // order the file holds them.
  std::vector<DumpSlot> slots(static_cast<size_t>(nkeys));
  for (size_t i = 0; i < slots.size(); ++i) {
    TGRIBRec* rec = owners[i];
    if (!rec) continue;
    const std::string& desc = descriptions[i];
    const bool swapped = IsDescriptionOf(rec->name1, 'v') || IsDescriptionOf(rec->name2, 'u');
    if (desc == rec->name1) {
      slots[i] = {rec, swapped};
    } else if (desc == rec->name2) {
      slots[i] = {rec, !swapped};
    }
  }

  std::string dump;
  if (!tf::ReadWholeFile(dumpFileName_, dump)) {
    prompt::Error("GRIB : Read from disk error !");
  } else {
    DumpTokens tokens(dump);
    bool inconsistent = false;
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
      const DumpSlot slot = p <= nkeys ? slots[static_cast<size_t>(p - 1)] : DumpSlot{};
      TGRIBRec* rec = slot.rec;
      // Every value takes at least two bytes of the dump: never allocate more.
      const bool fits = rec && a == rec->nx && b == rec->ny && count <= GribMaxNodes &&
                        count <= static_cast<int64_t>(dump.size() / 2) &&
                        (!rec->values || static_cast<int64_t>(rec->values->size()) == count);
      if (fits && !rec->values) {
        rec->values.emplace(static_cast<size_t>(count));
        for (int64_t k = 0; k < count; ++k) (*rec->values)[static_cast<size_t>(k)].Key = static_cast<int32_t>(k + 1);
        valueCount_ += count;
      }
      int64_t read = 0;
      for (; read < count && tokens.Next(token); ++read) {
        if (!fits) continue;  // read past a record that is not this grid's
        double v = 0;
        if (!num::ParseDouble(token, v)) inconsistent = true;
        if (std::fabs(v) < 1e-5) v = 0;
        GribValue& node = (*rec->values)[static_cast<size_t>(read)];
        (slot.isV ? node.Y : node.X) = v;
      }
      if (read != count || (rec && !fits)) inconsistent = true;
      if (rec) rec->loaded = 1;
      if (read != count) break;
    }
    if (inconsistent) prompt::Error("GRIB record : record inconsistancies !");
  }
  // Values read into records that were there change them in place.
  modified_.Bump();
  modified_ = false;
  SendMainMessage(MsgHideLoadPanel, 0);
  ewait::ProcessEvents();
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
  return w.Save(paths::ProgramDir() + "grib_dump.txt");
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

int32_t ForecastHours(const std::string& forecast) {
  const size_t p = forecast.find("hr");
  if (p == std::string::npos) return 0;
  size_t start = p;
  while (start > 0 && forecast[start - 1] >= '0' && forecast[start - 1] <= '9') --start;
  int32_t hours = 0;
  return num::ParseInt32(std::string_view(forecast).substr(start, p - start), hours) ? hours : 0;
}
