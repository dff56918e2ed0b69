/*
 * Turns the fields of a record's PDS and GDS into the pieces of text that describe it: time range,
 * dates, level, ensemble and centre extensions, winds and scan order, row lengths and raw bytes.
 * Most codes are looked up in constant tables whose rows hold a fixed text or a small function
 * that builds one. Dates start from the reference time in the PDS, to which the forecast time is
 * added when the verification date is wanted. Where a verbosity is taken, 2 selects the long form.
 * Octets missing from a short section read as 0, so length tests guard the optional parts.
 */
#include "decoder/GribTexts.h"

#include <cstring>

#include "decoder/GribFormat.h"
#include "decoder/GribTables.h"

namespace grib {

namespace {
using fmt::Fixed;
using fmt::Int;

struct UnitName {
  int32_t code;
  const char* text;
};
// The number is written directly before these texts, so some bring their own blank: 6 with code
// 254 reads "6 sec", with code 1 "6hr".
constexpr UnitName kUnitNames[] = {{0, "min"},        {1, "hr"},         {2, "d"},           {3, "mon"},
                                   {4, "yr"},         {5, "decade"},     {6, "normal"},      {7, "century"},
                                   {10, " x3 hours"}, {11, " x6 hours"}, {12, " x12 hours"}, {13, "x15 min"},
                                   {14, "x30 min"},   {254, " sec"}};

struct UnitTable {
  const char* names[255];
  constexpr UnitTable() : names{} {
    for (auto& n : names) n = "??";
    for (const UnitName& u : kUnitNames) names[u.code] = u.text;
  }
};
constexpr UnitTable kUnits;

std::string UnitText(int32_t unit) {
  if (unit >= 0 && unit <= 254) return TimeUnitNames[unit];
  return "";
}
}  // namespace

// The macros spell out 255 constant initializers: three blocks of 64, seven of 8 and seven single
// ones. As constants they are in place before any dynamic initialization runs, so other static
// objects may use them.
const char* const TimeUnitNames[255] = {
#define U(i) kUnits.names[i]
#define U8(i) U(i), U(i + 1), U(i + 2), U(i + 3), U(i + 4), U(i + 5), U(i + 6), U(i + 7)
#define U64(i) U8(i), U8(i + 8), U8(i + 16), U8(i + 24), U8(i + 32), U8(i + 40), U8(i + 48), U8(i + 56)
    U64(0),  U64(64), U64(128), U8(192), U8(200), U8(208), U8(216), U8(224), U8(232),
    U8(240), U(248),  U(249),   U(250),  U(251),  U(252),  U(253),  U(254)
#undef U64
#undef U8
#undef U
};

// Counted for a common year; users add the leap day themselves for dates after February.
const int32_t DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Indexed by the top three bits of the scan octet, as ScanModeText does.
const char* const ScanModeNames[8] = {"WE:NS", "NS:WE", "WE:SN", "SN:WE", "EW:NS", "NS:EW", "EW:SN", "SN:EW"};

namespace {
// What a time-range text opens with.
enum class TimeRangeLead { None, Forecast, LongForecast, Analysis };
// Holds the unit text by reference, so it must not outlive the string it was made from.
struct TimeRangeArgs {
  int32_t p1, p2;
  const std::string& u;
  // With p1 = 6, p2 = 12 and "hr" this is "6-12hr".
  std::string Range() const { return Int(p1) + "-" + Int(p2) + u; }
};
// The parts are written in the order lead, start, tail, and one that does not apply adds nothing.
struct TimeRangeRow {
  int32_t indicator;
  TimeRangeLead lead;  // Forecast: "P1 fcst:" or "anl:"; LongForecast: the same of P1 * 256 + P2
  bool start;          // "start@P1:" when P1 is not 0
  std::string (*tail)(const TimeRangeArgs& a);  // the range part, or none
};

// Keyed by the time range indicator, so the order of rows has no meaning, but an indicator should
// stand once: the search runs to the end and a later duplicate would win. The values have already
// been scaled when a tail sees them. Rows 129 and 131 take the averaging interval from the length
// of the range: 0 to 6 hours with 129 gives "0-6hr fcst acc:ave@6hr:".
const TimeRangeRow kTimeRanges[] = {
    {0, TimeRangeLead::Forecast, false, nullptr},
    {1, TimeRangeLead::Forecast, false, nullptr},
    {10, TimeRangeLead::LongForecast, false, nullptr},
    {2, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return "valid " + a.Range() + ":"; }},
    {3, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " ave:"; }},
    {4, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " acc:"; }},
    {5, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " diff:"; }},
    {6, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return "-" + Int(a.p1) + " to -" + Int(a.p2) + " " + a.u + " ave:"; }},
    {7, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return "-" + Int(a.p1) + " to " + Int(a.p2) + " " + a.u + " ave:"; }},
    {11, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return a.p1 > 0 ? "init fcst " + Int(a.p1) + a.u + ":" : std::string("time?:"); }},
    {13, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return "nudge ana " + Int(a.p1) + a.u + ":"; }},
    {14, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return "rel. fcst " + Int(a.p1) + a.u + ":"; }},
    {51, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) {
       // Here P1 is not a time but selects the kind of climate mean: P1 = 0 and P2 = 10 in years
       // give "0-10yr product:ave@1yr:".
       if (a.p1 == 0) return "0-" + Int(a.p2) + a.u + " product:ave@1yr:";
       if (a.p1 == 1) return "0-" + Int(a.p2) + a.u + " product:same-hour,ave@1yr:";
       return "clim? p1=" + Int(a.p1) + "? " + Int(a.p2) + a.u + "?:";
     }},
    {113, TimeRangeLead::Forecast, false, [](const TimeRangeArgs& a) { return "ave@" + Int(a.p2) + a.u + ":"; }},
    {114, TimeRangeLead::Forecast, false, [](const TimeRangeArgs& a) { return "acc@" + Int(a.p2) + a.u + ":"; }},
    {115, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return "ave of fcst:" + Int(a.p1) + " to " + Int(a.p2) + a.u + ":"; }},
    {116, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return "acc of fcst:" + Int(a.p1) + " to " + Int(a.p2) + a.u + ":"; }},
    {118, TimeRangeLead::Forecast, false, [](const TimeRangeArgs& a) { return "var@" + Int(a.p2) + a.u + ":"; }},
    {123, TimeRangeLead::Analysis, true, [](const TimeRangeArgs& a) { return "ave@" + Int(a.p2) + a.u + ":"; }},
    {124, TimeRangeLead::Analysis, true, [](const TimeRangeArgs& a) { return "acc@" + Int(a.p2) + a.u + ":"; }},
    {128, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " fcst acc:ave@24hr:"; }},
    {129, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return a.Range() + " fcst acc:ave@" + Int(a.p2 - a.p1) + a.u + ":"; }},
    {130, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " fcst ave:ave@24hr:"; }},
    {131, TimeRangeLead::None, false,
     [](const TimeRangeArgs& a) { return a.Range() + " fcst ave:ave@" + Int(a.p2 - a.p1) + a.u + ":"; }},
    {132, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " anl:ave@1yr:"; }},
    {133, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " fcst:ave@1yr:"; }},
    {134, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " fcst-anl:rms@1yr:"; }},
    {135, TimeRangeLead::Analysis, false,
     [](const TimeRangeArgs& a) { return a.Range() + " fcst-fcst_mean:rms@1yr:"; }},
    {136, TimeRangeLead::None, false, [](const TimeRangeArgs& a) { return a.Range() + " anl-anl_mean:rms@1yr:"; }},
};
}  // namespace

// Reduces the unit first, then assembles the text from the row of the indicator. Indicator 4 with
// p1 = 0, p2 = 2 and unit 11 (6 hours) becomes 0 and 12 hours, which reads "0-12hr acc:".
std::string TimeRangeText(int32_t indicator, int32_t p1, int32_t p2, int32_t unit) {
  switch (unit) {
    // Units that are multiples of hours or minutes are brought to the plain unit. Scaling both
    // values also keeps the combined P1 * 256 + P2 of indicator 10 right, since it scales by the
    // same factor.
    case 10:
      p1 *= 3;
      p2 *= 3;
      unit = 1;
      break;
    case 11:
      p1 *= 6;
      p2 *= 6;
      unit = 1;
      break;
    case 12:
      p1 *= 12;
      p2 *= 12;
      unit = 1;
      break;
    case 13:
      p1 *= 15;
      p2 *= 15;
      unit = 0;
      break;
    case 14:
      p1 *= 30;
      p2 *= 30;
      unit = 0;
      break;
    default: break;
  }
  // Minutes turn into hours when both values are whole hours: 0 and 120 become 0 and 2, while 0
  // and 90 stay in minutes. This also catches units 13 and 14, converted to minutes above.
  if (unit == 0 && p1 % 60 == 0 && p2 % 60 == 0) {
    p1 /= 60;
    p2 /= 60;
    unit = 1;
  }
  // Kept in a named variable because the arguments below refer to it until the tail has run.
  const std::string u = UnitText(unit);
  const TimeRangeArgs a{p1, p2, u};
  const TimeRangeRow* row = nullptr;
  for (const TimeRangeRow& r : kTimeRanges)
    if (r.indicator == indicator) row = &r;
  if (!row) return "time?:";
  std::string t;
  switch (row->lead) {
    case TimeRangeLead::Forecast: t = p1 != 0 ? Int(p1) + u + " fcst:" : "anl:"; break;
    case TimeRangeLead::LongForecast: {
      // The two octets form one 16-bit time: p1 = 1 and p2 = 44 mean 300, so hours read "300hr
      // fcst:".
      const int32_t v = p1 * 256 + p2;
      t = v != 0 ? Int(v) + u + " fcst:" : "anl:";
      break;
    }
    case TimeRangeLead::Analysis: t = "anl:"; break;
    case TimeRangeLead::None: break;
  }
  // Indicator 123 with p1 = 6 and p2 = 24 hours gives "anl:start@6hr:ave@24hr:"; with p1 = 0 the
  // start is left out.
  if (row->start && p1 != 0) t += "start@" + Int(p1) + u + ":";
  if (row->tail) t += row->tail(a);
  return t;
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

namespace {
int32_t YearLength(int32_t y) { return IsLeapYear(y) ? 366 : 365; }
// Rounds down where C++ division rounds towards zero: -1 / 24 must be -1, the previous day, and
// not 0.
int32_t FloorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// The day is tested against 31 whatever the month, which also keeps the month usable as an index
// into DaysBeforeMonth.
bool ValidTime(int32_t month, int32_t day, int32_t hour) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23;
}
}  // namespace

// Adds amount, which may be negative, to the date in place. Returns 0 on success and 1 for an
// invalid start or an unknown unit, in which case the date is unchanged. Months and longer units
// change the calendar fields directly; the shorter ones are reduced to hours, then to days, and
// carried through the day of the year.
int32_t AddForecastTime(GribContext& ctx, int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t amount,
                        int32_t unit) {
  if (!ValidTime(month, day, hour)) return 1;
  switch (unit) {
    case 3: {
      // Months are counted from 0 so that the division gives the years to carry: November plus 3
      // is 10 + 3 = 13, one year on and month 2.
      int32_t m0 = month - 1 + amount;
      year += FloorDiv(m0, 12);
      month = m0 - FloorDiv(m0, 12) * 12 + 1;
      return 0;
    }
    case 4: year += amount; return 0;
    case 5: year += amount * 10; return 0;
    case 6: year += amount * 30; return 0;
    case 7: year += amount * 100; return 0;
    case 254:
      // Dates here go no finer than hours, so the rest is dropped: 5400 seconds become 90 minutes
      // and then 1 hour.
      amount /= 60;
      amount /= 60;
      unit = 1;
      break;
    case 0:
      amount /= 60;
      unit = 1;
      break;
    case 10:
      amount *= 3;
      unit = 1;
      break;
    case 11:
      amount *= 6;
      unit = 1;
      break;
    case 12:
      amount *= 12;
      unit = 1;
      break;
    default: break;
  }
  if (unit == 1) {
    int32_t h = hour + amount;
    // Hour 18 plus 12 is 30, one day on at hour 6; hour 0 minus 6 is -6, one day back at hour 18.
    // The floor division keeps the hour within 0 to 23.
    int32_t days = FloorDiv(h, 24);
    hour = h - days * 24;
    amount = days;
    unit = 2;
  }
  if (unit != 2) {
    ctx.Error("add_time: undefined time unit " + Int(unit) + "\n");
    return 1;
  }
  // The day of the year counted from 1, with the leap day included: 1 March is 60 in a common year
  // and 61 in a leap year.
  int32_t doy = amount + day + DaysBeforeMonth[month - 1] + ((IsLeapYear(year) && month > 2) ? 1 : 0);
  while (doy <= 0) {
    // The year steps back before its length is added, because the days borrowed are those of the
    // earlier year: day 0 of 2001 becomes day 366 of 2000.
    --year;
    doy += YearLength(year);
  }
  while (doy > YearLength(year)) {
    // Here the length of the current year must come off before the year advances, the reverse of
    // the loop above.
    doy -= YearLength(year);
    ++year;
  }
  // DaysBeforeMonth has no 29 February, so day 60 of a leap year is answered at once and later
  // days move down by one to fit the common-year table.
  if (IsLeapYear(year)) {
    if (doy == 60) {
      month = 2;
      day = 29;
      return 0;
    }
    if (doy > 60) --doy;
  }
  // Searches down from December for the last month that starts before this day: for 59, March is
  // passed over since 59 days precede it, and February gives 59 - 31 = 28.
  int m = 12;
  while (m > 1 && DaysBeforeMonth[m - 1] >= doy) --m;
  month = m;
  day = doy - DaysBeforeMonth[m - 1];
  return 0;
}

namespace {
void ReferenceTime(Bytes pds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour) {
  // Octet 13 is the year of the century, from 1 to 100, and octet 25 the century: 2000 is stored
  // as 100 in century 20, and 100 + 19 * 100 restores it.
  year = pds.Octet(13) + (pds.Octet(25) - 1) * 100;
  month = pds.Octet(14);
  day = pds.Octet(15);
  hour = pds.Octet(16);
}
}  // namespace

// Yields the time the field is valid for. The output starts as the reference time and still holds
// it when 1 is returned.
int32_t VerificationTime(GribContext& ctx, Bytes pds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour) {
  ReferenceTime(pds, year, month, day, hour);
  const int32_t indicator = pds.Octet(21), p1 = pds.Octet(19), p2 = pds.Octet(20);
  int32_t amount = p1;
  // The time to add depends on the indicator: 10 spreads it over both octets, 2 to 5 take the end
  // of the range, 6 and 7 count back from the reference time, and the others use P1.
  if (indicator == 10) amount = p1 * 256 + p2;
  else if (indicator >= 2 && indicator <= 5) amount = p2;
  else if (indicator == 6 || indicator == 7) amount = -p1;
  if (!ValidTime(month, day, hour)) return 1;
  // Leaving here means that the unit is not looked at, so a record without a forecast time is no
  // error even when its unit code is unknown.
  if (amount == 0) return 0;
  return AddForecastTime(ctx, year, month, day, hour, amount, pds.Octet(18));
}

// Writes year, month, day and hour without separators: 6 hours on 2 January 1996 is "96010206"
// with yearForm 0 and "1996010206" otherwise. A date that fails the checks still yields a text,
// made from the raw reference fields.
std::string PdsDateText(GribContext& ctx, Bytes pds, int32_t yearForm, bool verification) {
  int32_t y, m, d, h;
  bool problem = false;
  if (verification) {
    if (VerificationTime(ctx, pds, y, m, d, h) != 0) problem = true;
  } else {
    ReferenceTime(pds, y, m, d, h);
    problem = !ValidTime(m, d, h);
  }
  if (problem) {
    // The message stops after five problems per context, while the counter goes on.
    if (ctx.dateProblems < 5) ctx.Error("PDS_date: problem\n");
    ++ctx.dateProblems;
    // Falls back to the reference time, so the date printed then is not the verification date.
    ReferenceTime(pds, y, m, d, h);
  }
  std::string t;
  if (yearForm == 0) fmt::AppendInt(t, y % 100, 2, 2);
  else fmt::AppendInt(t, y, 4, 4);
  fmt::AppendInt(t, m, 2, 2);
  fmt::AppendInt(t, d, 2, 2);
  fmt::AppendInt(t, h, 2, 2);
  return t;
}

namespace {
// v is the whole 16-bit level value, o11 and o12 its high and low byte. Single levels use v,
// layers use the two bytes as their bounds.
struct LevelArgs {
  int32_t v, o11, o12, centre, verbosity;
};
// Exactly one of text and make is set in a row; GribLevelText calls make without a test whenever
// text is null.
struct LevelRow {
  int32_t type;
  const char* text;                         // fixed text, or null
  std::string (*make)(const LevelArgs& a);  // computed text
};

// The functions turn the stored steps into the printed unit. Layer 101 counts in tens of mb, so
// bytes 100 and 85 read "1000-850 mb". Some layers are stored as a distance from a fixed top value
// instead: byte 100 is 1000 mb in type 121 and 375 K in type 114. Type 141 mixes both, its first
// bound in tens and its second taken from 1100.
const LevelRow kLevels[] = {
    {1, "sfc", nullptr},
    {2, "cld base", nullptr},
    {3, "cld top", nullptr},
    {4, "0C isotherm", nullptr},
    {5, "cond lev", nullptr},
    {6, "max wind lev", nullptr},
    {7, "tropopause", nullptr},
    {8, "nom. top", nullptr},
    {9, "sea bottom", nullptr},
    {10, "atmos col", nullptr},
    {200, "atmos col", nullptr},
    {12, "low cld bot", nullptr},
    {212, "low cld bot", nullptr},
    {13, "low cld top", nullptr},
    {213, "low cld top", nullptr},
    {14, "low cld lay", nullptr},
    {214, "low cld lay", nullptr},
    {20, nullptr, [](const LevelArgs& a) { return (a.verbosity == 2 ? "temp=" : "T=") + Fixed(a.v * 0.01) + "K"; }},
    {22, "mid cld bot", nullptr},
    {222, "mid cld bot", nullptr},
    {23, "mid cld top", nullptr},
    {223, "mid cld top", nullptr},
    {24, "mid cld lay", nullptr},
    {224, "mid cld lay", nullptr},
    {32, "high cld bot", nullptr},
    {232, "high cld bot", nullptr},
    {33, "high cld top", nullptr},
    {233, "high cld top", nullptr},
    {34, "high cld lay", nullptr},
    {234, "high cld lay", nullptr},
    {100, nullptr, [](const LevelArgs& a) { return Int(a.v) + " mb"; }},
    {101, nullptr, [](const LevelArgs& a) { return Int(a.o11 * 10) + "-" + Int(a.o12 * 10) + " mb"; }},
    {102, "MSL", nullptr},
    {103, nullptr, [](const LevelArgs& a) { return Int(a.v) + " m above MSL"; }},
    {104, nullptr, [](const LevelArgs& a) { return Int(a.o11 * 100) + "-" + Int(a.o12 * 100) + " m above msl"; }},
    {105, nullptr, [](const LevelArgs& a) { return Int(a.v) + " m above gnd"; }},
    {106, nullptr, [](const LevelArgs& a) { return Int(a.o11 * 100) + "-" + Int(a.o12 * 100) + " m above gnd"; }},
    {107, nullptr, [](const LevelArgs& a) { return "sigma=" + Fixed(a.v * 0.0001, 4); }},
    {108, nullptr, [](const LevelArgs& a) { return "sigma " + Fixed(a.o11 * 0.01, 2) + "-" + Fixed(a.o12 * 0.01, 2); }},
    {109, nullptr, [](const LevelArgs& a) { return "hybrid lev " + Int(a.v); }},
    {110, nullptr, [](const LevelArgs& a) { return "hybrid " + Int(a.o11) + "-" + Int(a.o12); }},
    {111, nullptr, [](const LevelArgs& a) { return Int(a.v) + " cm down"; }},
    {112, nullptr, [](const LevelArgs& a) { return Int(a.o11) + "-" + Int(a.o12) + " cm down"; }},
    {113, nullptr, [](const LevelArgs& a) { return (a.verbosity == 2 ? "pot-temp=" : "") + Int(a.v) + "K"; }},
    {114, nullptr, [](const LevelArgs& a) { return Int(475 - a.o11) + "-" + Int(475 - a.o12) + "K"; }},
    {115, nullptr, [](const LevelArgs& a) { return Int(a.v) + " mb above gnd"; }},
    {116, nullptr, [](const LevelArgs& a) { return Int(a.o11) + "-" + Int(a.o12) + " mb above gnd"; }},
    {117, nullptr,
     [](const LevelArgs& a) {
       // The value is sign and magnitude, not two's complement: 0x8002 has the sign bit set and
       // magnitude 2, which reads "-2 pv units".
       int32_t mag = (a.v & 0x7F00) + a.o12;
       return Int((a.v & 0x8000) ? -mag : mag) + " pv units";
     }},
    {119, nullptr, [](const LevelArgs& a) { return Fixed(a.v * 0.0001, 5) + " (ETA level)"; }},
    {120, nullptr,
     [](const LevelArgs& a) { return Fixed(a.o11 * 0.01, 2) + "-" + Fixed(a.o12 * 0.01, 2) + " (ETA levels)"; }},
    {121, nullptr, [](const LevelArgs& a) { return Int(1100 - a.o11) + "-" + Int(1100 - a.o12) + " mb"; }},
    {125, nullptr, [](const LevelArgs& a) { return Int(a.v) + " cm above gnd"; }},
    {126, nullptr, [](const LevelArgs& a) { return a.centre == 7 ? Fixed(a.v * 0.01, 2) + " mb" : std::string(); }},
    {128, nullptr,
     [](const LevelArgs& a) {
       // Bounds are stored as thousandths below 1.1: bytes 100 and 200 read "1.000-0.900 (sigma)".
       return Fixed(1.1 - a.o11 * 0.001, 3) + "-" + Fixed(1.1 - a.o12 * 0.001, 3) + " (sigma)";
     }},
    {141, nullptr, [](const LevelArgs& a) { return Int(a.o11 * 10) + "-" + Int(1100 - a.o12) + " mb"; }},
    {160, nullptr, [](const LevelArgs& a) { return Int(a.v) + " m below sea level"; }},
    {201, "ocean column", nullptr},
    {204, "high trop freezing lvl", nullptr},
    {206, "grid-scale cld bot", nullptr},
    {207, "grid-scale cld top", nullptr},
    {209, "bndary-layer cld bot", nullptr},
    {210, "bndary-layer cld top", nullptr},
    {211, "bndary-layer cld layer", nullptr},
    {235, nullptr,
     [](const LevelArgs& a) {
       // v counts tenths of a degree, and the decimal appears when needed: 200 gives "20C", 205
       // gives "20.5C".
       return (a.v % 10 != 0 ? Fixed(a.v * 0.1, 1) : Int(a.v / 10)) + "C ocean isotherm level";
     }},
    {236, nullptr, [](const LevelArgs& a) { return Int(a.o11 * 10) + "-" + Int(a.o12 * 10) + "m ocean layer"; }},
    {237, "ocean mixed layer bot", nullptr},
    {238, "ocean isothermal layer bot", nullptr},
    {242, "convect-cld bot", nullptr},
    {243, "convect-cld top", nullptr},
    {244, "convect-cld layer", nullptr},
    {246, "max e-pot-temp lvl", nullptr},
    {247, "equilibrium lvl", nullptr},
    {248, "shallow convect-cld bot", nullptr},
    {249, "shallow convect-cld top", nullptr},
    {251, "deep convect-cld bot", nullptr},
    {252, "deep convect-cld top", nullptr},
};
}  // namespace

// Splits the value into its two bytes for the layer types: 25685 is 100 * 256 + 85. A type without
// a row gives an empty text.
std::string GribLevelText(int32_t type, int32_t value, int32_t centre, int32_t verbosity) {
  const LevelArgs a{value, value / 256, value % 256, centre, verbosity};
  for (const LevelRow& row : kLevels) {
    if (row.type != type) continue;
    return row.text ? std::string(row.text) : row.make(a);
  }
  return "";
}

namespace {
// Reads an IBM float that starts at the given octet, counted from 1. Octets beyond the section
// read as 0, so callers test the size when a missing value must not pass as a number.
double IbmAt(Bytes s, size_t octet) {
  uint8_t b[4] = {s.Octet(octet), s.Octet(octet + 1), s.Octet(octet + 2), s.Octet(octet + 3)};
  return IbmFloatToDouble(b);
}

struct NamedCode {
  int32_t code;
  const char* text;
};
// Product 1 is absent because EnsembleText treats it by itself; codes not listed add no text
// there.
constexpr NamedCode kEnsembleProducts[] = {{2, "weighted mean"},
                                           {3, "no bias"},
                                           {4, "weighted mean no bias"},
                                           {5, "weight"},
                                           {6, "climate percentile"},
                                           {7, "daily climate mean"},
                                           {8, "daily climate std dev"},
                                           {11, "std dev"},
                                           {12, "norm std dev"},
                                           {21, "max val"},
                                           {22, "min val"}};
constexpr NamedCode kEcmwfClasses[] = {
    {1, "operations"}, {2, "research"}, {3, "ERA-15"},  {4, "Euro clim support network"},
    {5, "ERA-40"},     {6, "DEMETER"},  {7, "PROVOST"}, {8, "ELDAS"}};
constexpr NamedCode kEcmwfTypes[] = {{1, "first guess"},
                                     {2, "analysis"},
                                     {3, "init analysis"},
                                     {4, "OI analysis"},
                                     {10, "Control forecast"},
                                     {11, "Perturbed forecasts"},
                                     {14, "Cluster means"},
                                     {15, "Cluster std. dev."},
                                     {16, "Forecast probability"},
                                     {17, "Ensemble means"},
                                     {18, "Ensemble std. dev."},
                                     {20, "Climatology"},
                                     {21, "Climatology simulation"},
                                     {80, "Fcst seasonal mean"}};
constexpr NamedCode kEcmwfStreams[] = {{1035, "ensemble forecasts"}, {1043, "mon mean"},
                                       {1070, "mon (co)var"},        {1071, "mon mean from daily"},
                                       {1090, "EC ensemble fcsts"},  {1091, "EC seasonal fcst mon means"}};

// The table's length is deduced from the argument, so rows can be added without a count. An
// unlisted code is shown as its number.
template <size_t N>
std::string CodeText(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& c : table)
    if (c.code == code) return c.text;
  return Int(code);
}
}  // namespace

// Describes the ensemble extension of the PDS: the kind of member, then the product, then for
// probability fields the event. Pieces end with ":" in the short form and a blank in the long one.
std::string EnsembleText(GribContext& ctx, Bytes pds, int32_t verbosity) {
  // The extension is read for centre 7, or for any centre when the option asks for it; it also
  // needs 45 octets and a 1 in octet 41.
  if (!(pds.Octet(5) == 7 || ctx.options.NcepEnsemble)) return "";
  if (pds.size < 45 || pds.Octet(41) != 1) return "";
  const bool diag = verbosity == 2;
  const std::string s = diag ? " " : ":";
  const int32_t type = pds.Octet(42), id = pds.Octet(43), product = pds.Octet(44);
  std::string t;
  switch (type) {
    case 1:
      if (diag) t += std::string(id == 1 ? "hi" : "low") + "-res_ens_control ";
      else t += std::string("ens") + (id == 1 ? "+" : "-") + "0:" + s;
      break;
    case 2:
    case 3:
      // Types 2 and 3 are the negative and positive perturbation of a pair: type 3 with id 5 reads
      // "ens_perturbation=+5 " here and "ens+5:" in the short form.
      if (diag) t += std::string("ens_perturbation=") + (type == 3 ? "+" : "-") + Int(id) + " ";
      else t += std::string("ens") + (type == 3 ? "+" : "-") + Int(id) + s;
      break;
    case 4:
    case 5: {
      const char* word = type == 4 ? "cluster" : "ensemble";
      if (!diag) t += word + s;
      else if (pds.Has(61)) t += std::string(word) + "(" + Int(pds.Octet(61)) + " members) ";
      break;
    }
    default: t += "ens " + Int(type) + "/" + Int(id) + "/" + Int(product) + "/" + Int(pds.Octet(45)) + s; break;
  }
  if (product == 1) {
    // For single members product 1 needs no word; from type 4 on it is named as the mean.
    if (type > 3) t += "mean" + s;
  } else {
    for (const NamedCode& c : kEnsembleProducts)
      if (c.code == product) t += c.text + s;
  }
  const int32_t param = pds.Octet(9);
  // These two parameters are probabilities, and the quantity they are about has its own number in
  // octet 46.
  if ((param == 191 || param == 192) && pds.size >= 47) {
    // A copy of the PDS with that number in octet 9 goes through the normal name lookup, so the
    // same table rules apply. The copy must live as long as the view made of it.
    std::string copy(reinterpret_cast<const char*>(pds.data), pds.size);
    copy[8] = static_cast<char>(pds.Octet(46));
    Bytes other{reinterpret_cast<const uint8_t*>(copy.data()), copy.size()};
    const std::string name = ParameterShortName(ctx, other);
    // The code tells which limits count: 1 below the lower (octets 48 to 51), 2 above the upper
    // (52 to 55), 3 between both. A lower limit of 100 reads "prob(name<100.000000)". When the PDS
    // is too short for its limit, the piece is left out.
    switch (pds.Octet(47)) {
      case 1:
        if (pds.size >= 51) t += "prob(" + name + "<" + Fixed(IbmAt(pds, 48)) + ")" + s;
        break;
      case 2:
        if (pds.size >= 55) t += "prob(" + name + ">" + Fixed(IbmAt(pds, 52)) + ")" + s;
        break;
      case 3:
        if (pds.size >= 55) t += "prob(" + Fixed(IbmAt(pds, 48)) + "<" + name + "<" + Fixed(IbmAt(pds, 52)) + ")" + s;
        break;
      default: break;
    }
  }
  return t;
}

// Lists the local extension of centre 98 as key=value pieces, each between prefix and suffix, so
// the caller sets the separators. Empty when octet 41 is missing or 0. Class, type, stream and
// version appear at verbosity 2; the member and date of extension 16 appear at any verbosity.
std::string EcmwfExtensionText(Bytes pds, const std::string& prefix, const std::string& suffix, int32_t verbosity) {
  if (pds.Octet(5) != 98 || pds.size <= 40 || pds.Octet(41) == 0) return "";
  const int32_t local = pds.Octet(41);
  const int32_t cls = pds.Octet(42), type = pds.Octet(43);
  const int32_t stream = pds.Has(45) ? pds.Signed2(44) : 0;
  auto piece = [&](const char* key, const std::string& value) { return prefix + key + "=" + value + suffix; };
  std::string t;
  if (verbosity == 2) {
    t += piece("ECext", Int(local));
    t += piece("class", CodeText(kEcmwfClasses, cls));
    t += piece("type", CodeText(kEcmwfTypes, type));
    t += piece("stream", CodeText(kEcmwfStreams, stream));
    if (pds.Has(49)) {
      std::string v;
      // The version is four characters in the PDS and is copied as they stand, without conversion.
      for (size_t o = 46; o <= 49; ++o) v += static_cast<char>(pds.Octet(o));
      t += piece("Version", v);
    }
    if (local == 16) {
      if (pds.Has(53)) t += piece("SysVersion", Int(pds.Uint2(52)));
      if (pds.Has(60)) t += piece("AvgPeriod", Int(pds.Octet(60)));
      if (pds.Has(62)) t += piece("FcstMon", Int(pds.Uint2(61)));
    }
  }
  if (local == 16) {
    if (pds.Has(51)) t += piece("Ensem_mem", Int(pds.Uint2(50)));
    if (pds.Has(59)) {
      // Octets 56 to 59 form one 32-bit number, high half first.
      uint32_t v = (pds.Uint2(56) << 16) | pds.Uint2(58);
      t += piece("VerfDate", Int(static_cast<int32_t>(v)));
    }
  }
  return t;
}

// mode 1 gives the short wind text, mode 2 the long one with the scan order, and other modes
// nothing. Grid types not in the list return an empty text, so octets 17 and 28 are not
// interpreted for them.
std::string ScanModeText(Bytes gds, int32_t mode) {
  if (!gds.data) return "";
  switch (gds.Octet(6)) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 10:
    case 201:
    case 202:
    case 203: break;
    default: return "";
  }
  const bool grid = gds.Octet(17) & 0x08;
  if (mode == 1) return grid ? "winds in grid direction:" : "winds are N/S:";
  if (mode == 2)
    return std::string(" scan: ") + ScanModeNames[(gds.Octet(28) >> 5) & 7] + (grid ? " winds(grid) " : " winds(N/S) ");
  return "";
}

// Prints the number of points in each row of a thinned grid, 15 to a line. The caller must make
// sure that octet 5 is not 255, which is reported as a program error.
std::string ThinnedRowsText(GribContext& ctx, Bytes gds) {
  const int32_t pv = gds.Octet(5);
  if (pv == 255) {
    ctx.Error("\nprogram error: GDS_prt_thin\n");
    return "";
  }
  // The list follows the vertical coordinates, of 4 octets each: with none of them and octet 5
  // equal to 33 it starts at octet 33, and with two at 41. Each row takes two octets.
  const size_t start = static_cast<size_t>(gds.Octet(4)) * 4 + static_cast<size_t>(pv);
  const int32_t ny = static_cast<int32_t>(gds.Uint2(9));
  std::string t;
  for (int32_t i = 0; i < ny; ++i) {
    if (i % 15 == 0) t += "   ";
    fmt::AppendInt(t, gds.Uint2(start + 2 * static_cast<size_t>(i)), 5);
    // Ends the line after 15 numbers or after the last row, so a full last line gets one line end,
    // not two.
    if (i % 15 == 14 || i == ny - 1) t += "\n";
  }
  return t;
}

namespace {
// Writes a section's bytes in hexadecimal, decimal or both. The short form is one run for an
// inventory line, ":PDS=00001c" or ":PDS10= 0 0 28"; the long form at verbosity 2 breaks into
// numbered lines of 20.
std::string SectionBytesText(Bytes s, const char* tag, bool hex, bool dec, int32_t verbosity, bool decLineEnd) {
  std::string t;
  const size_t len = s.size;
  if (verbosity != 2) {
    if (hex) {
      t += std::string(":") + tag + "=";
      for (size_t i = 1; i <= len; ++i) fmt::AppendHex(t, s.Octet(i), 2, 2);
    }
    if (dec) {
      t += std::string(":") + tag + "10=";
      for (size_t i = 1; i <= len; ++i) {
        t += " ";
        fmt::AppendInt(t, s.Octet(i));
      }
    }
    return t;
  }
  if (hex) {
    t += std::string("  ") + tag + "(1.." + Int(static_cast<int64_t>(len)) + ")=";
    for (size_t i = 1; i <= len; ++i) {
      // A new line opens at octets 1, 21, 41 and so on, headed by the number of its first octet.
      if ((i - 1) % 20 == 0) {
        t += "\n    ";
        fmt::AppendInt(t, static_cast<int64_t>(i), 4);
        t += ":";
      }
      t += " ";
      fmt::AppendHex(t, s.Octet(i), 3, 2);
    }
  }
  if (dec) {
    t += std::string("  ") + tag + "10(1.." + Int(static_cast<int64_t>(len)) + ")=";
    for (size_t i = 1; i <= len; ++i) {
      if ((i - 1) % 20 == 0) {
        t += "\n    ";
        fmt::AppendInt(t, static_cast<int64_t>(i), 4);
        t += ":";
      }
      t += " ";
      fmt::AppendInt(t, s.Octet(i), 3);
    }
    // Applies to the long decimal form alone; the hexadecimal block leaves its last line open.
    if (decLineEnd) t += "\n";
  }
  return t;
}
}  // namespace

std::string PdsBytesText(Bytes pds, bool hex, bool dec, int32_t verbosity) {
  return SectionBytesText(pds, "PDS", hex, dec, verbosity, true);
}

std::string GdsBytesText(Bytes gds, bool hex, bool dec, int32_t verbosity) {
  // A record without a GDS gives no text at all, where an empty section would still print its
  // label.
  if (!gds.data) return "";
  return SectionBytesText(gds, "GDS", hex, dec, verbosity, false);
}

}  // namespace grib
