/*
 * Turns texts into values and back for numbers, dates, times, positions and NMEA fields, and does
 * the navigation arithmetic on the results. Number texts are cleaned, brought to a decimal point
 * and then converted; the date and time readers take their fields through the same route. A
 * position text becomes a packed number, then signed degrees, which feed the distance, course and
 * dead reckoning functions, and the end is written as text again. The round-trip functions give
 * the value a position has after being written and read back, mostly without building the text.
 * FormatSettings is the one changeable global; two-digit years and times of day also depend on the
 * local clock.
 */
#include "Unitlib.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "Clock.h"
#include "NumText.h"

// Read at the moment of the call by the FormatDateTimeText without a settings argument, so a
// change shows in the next text formatted.
FormatSettingsRec FormatSettings;
// 6378 km over 1.852 km per nautical mile, about 3443.84. A degree of arc is then about 60.1 miles
// in DistanceAndCourse, while ReckonedDegrees counts exactly 60, so a reckoned distance measured
// again differs slightly.
const double EarthRadiusNm = 6378.0 / 1.852;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tab is not in this set: a text of tabs survives trimming and is not blank to IsBlank.
bool IsTrimmed(char c) { return c == '\b' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Changes ASCII letters alone, whatever the locale; bytes above 127 pass through as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The number rules of IsFloatText (withPoints) and IsIntegerText.
bool IsNumberText(const std::string& text, bool withPoints) {
  // The test runs on a cleaned copy, so blanks round the number do not matter, but one inside
  // does: "1 2" fails at the last return. A blank text has nothing to refuse and counts as a
  // number, and so does a lone sign.
  std::string t = text;
  CleanText(t);
  int points = 0, commas = 0, exps = 0;
  const size_t n = t.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = t[i];
    if (IsDigit(c)) continue;
    if (c == '+' || c == '-') {
      if (i == 0) continue;
      // A sign inside the text must follow the exponent letter and have something after it: "1E-5"
      // passes, "1E-" and "1-5" do not.
      if ((t[i - 1] == 'E' || t[i - 1] == 'e') && i + 1 < n) continue;
      return false;
    }
    if (c == 'E' || c == 'e') {
      // The exponent letter needs a character on both sides and may occur once.
      if (i == 0 || i + 1 == n || ++exps > 1) return false;
      continue;
    }
    // One point and one comma may stand in the same text; NormalizeDecimal then decides which one
    // goes.
    if (withPoints && c == '.') {
      if (++points > 1) return false;
      continue;
    }
    if (withPoints && c == ',') {
      if (++commas > 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Cleaned, normalized and converted; false when it does not convert.
bool ParseNumberText(const std::string& text, double& out) {
  if (text.empty()) return false;
  std::string t = text;
  CleanText(t);
  if (!NormalizeDecimal(t)) return false;
  // The number rules accept a leading plus; it is taken off here, so "+12" reaches the converter
  // as "12".
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  return num::ParseDouble(t, out);
}

// Two-digit field of a date or time text: its value when an integer text,
// else the default.
int FieldValue(const std::string& text, size_t pos, size_t len, int def) {
  // substr throws when pos lies past the end, so callers check the length of the whole text first.
  const std::string f = text.substr(pos, len);
  // A blank field counts as an integer text and goes to TextToInt, not to the default.
  if (!IsIntegerText(f)) return def;
  return TextToInt(f);
}

int CurrentYear() {
  int y, m, d;
  dt::DecodeDate(clk::NowLocal(), y, m, d);
  return y;
}

// 2000 + yy, less 100 when that lies after the current year.
int ExpandTwoDigitYear(int yy) {
  // With a current year of 2024, 24 gives 2024 and 25 gives 1925: the result for 0 to 99 lies in
  // the hundred years that end with the current one.
  int year = 2000 + yy;
  if (year > CurrentYear()) year -= 100;
  return year;
}

bool DateFromParts(int year, int month, int day, TDateTime& out) { return dt::TryEncodeDate(year, month, day, out); }

// The time is placed on today's local date, so the same text gives another value tomorrow. out
// stays untouched when the encoder refuses the parts.
bool TimeOnToday(int hour, int minute, int second, TDateTime& out) {
  TDateTime t = 0;
  if (!dt::TryEncodeTime(hour, minute, second, 0, t)) return false;
  out = dt::DatePart(clk::NowLocal()) + t;
  return true;
}

[[noreturn]] void ThrowDateError() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void ThrowTimeError() { throw EConvertError("Invalid argument to time encode"); }

// Pads but does not cut: a value of three digits keeps all three.
std::string TwoDigits(int v) { return ZeroPad(num::FormatInt(v), 2); }

// Truncation toward zero and the signed rest.
double IntPart(double x) { return std::trunc(x); }
// Keeps the sign, so both parts add up to x again: -5.25 splits into -5 and -0.25.
double FracPart(double x) { return x - std::trunc(x); }

// Either case is accepted, and any other character counts as north or east.
bool IsSouthOrWest(char h) {
  const char u = Upper(h);
  return u == 'S' || u == 'W';
}

// Folds an angle in degrees into (-180, 180].
double FoldDegrees180(double a) {
  // Infinity and NaN pass through; DegreesToPosText and PosTextRoundTrip later take them as 0.
  if (!std::isfinite(a)) return a;
  // remainder gives -180 to 180 with both ends possible: 190 becomes -170, and 540 becomes -180,
  // which the next line lifts to 180 so that the half turn has one form.
  double r = std::remainder(a, 360.0);
  if (r <= -180.0) r += 360.0;
  return r;
}

// Degrees and minutes of |x|, the minutes rounded to `decimals` as printed,
// a carry of 60 minutes moved into the degrees.
void SplitDegrees(double ax, int decimals, std::string& degText, std::string& minText) {
  // ax must not be negative: floor would go the wrong way. The callers pass fabs.
  double deg = std::floor(ax);
  std::string m = num::FormatFixed((ax - deg) * 60.0, decimals);
  double mv = 0;
  // The test reads the printed minutes, because rounding alone can make 60: 5.999999 has 59.99994
  // minutes, which print as 60.000 with three decimals and become 6 degrees 00.000.
  if (num::ParseDouble(m, mv) && mv >= 60.0) {
    deg += 1.0;
    m = num::FormatFixed(0.0, decimals);
  }
  // Two digits of minutes before the point.
  const size_t point = m.find('.');
  const size_t whole = point == std::string::npos ? m.size() : point;
  if (whole < 2) m.insert(0, 2 - whole, '0');
  // The degrees get no leading zeros here; DegreesToPosText pads them where the form asks for it.
  degText = num::FormatFixed(deg, 0);
  minText = m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers.

bool IsFloatText(const std::string& text) { return IsNumberText(text, true); }

// No point or comma, but an exponent is allowed: "1E3" is an integer text and TextToInt makes 1000
// of it.
bool IsIntegerText(const std::string& text) { return IsNumberText(text, false); }

// Stricter than IsFloatText in refusing a lone minus, the state of a field while a negative number
// is being typed. An empty text still passes.
bool IsNumberEntry(const std::string& text) {
  if (!IsFloatText(text)) return false;
  std::string t = text;
  CleanText(t);
  return t != "-" && t != "=";
}

// Makes the point the decimal sign: "12,5" becomes "12.5", and in "1.234,5" the point before the
// comma is dropped as a thousands mark, giving "1234.5". A text that is no number is left
// unchanged. Blanks at the ends pass the test but stay in the text, so callers that need them gone
// call CleanText first.
bool NormalizeDecimal(std::string& text) {
  if (!IsFloatText(text)) return false;
  const size_t point = text.find('.');
  const size_t comma = text.find(',');
  if (point != std::string::npos && comma != std::string::npos && point < comma) {
    text.erase(point, 1);
  }
  // Searched again because erasing the point has moved the comma one place.
  const size_t c = text.find(',');
  if (c != std::string::npos) text[c] = '.';
  return true;
}

// Gives 0 for a text that does not convert, which the caller cannot tell from a real zero;
// IsFloatText can be asked first.
double TextToFloat(const std::string& text) {
  double v = 0;
  return ParseNumberText(text, v) ? v : 0.0;
}

int32_t TextToInt(const std::string& text) {
  double v = 0;
  if (!ParseNumberText(text, v)) return 0;
  double r = std::round(v);  // halves away from zero
  // Turns the rounding of halves into rounding to even: 2.5 was rounded to 3, which is odd, and
  // goes back to 2; 3.5 stays 4; -2.5 becomes -2.
  if (std::fabs(v - std::trunc(v)) == 0.5 && std::fmod(r, 2.0) != 0.0) r -= std::copysign(1.0, v);
  // Casting a double outside the int32_t range is undefined, so such a number gives 0 like an
  // unreadable text.
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max()))
    return 0;
  return static_cast<int32_t>(r);
}

// Works on the digits as text and cuts, not rounds: "1.999" with n = 2 gives "1.99", "1.5" with n
// = 3 gives "1.500", and "12" with n = 2 gives "12.00". A text that is no number counts as "0.0".
std::string FormatDecimals(const std::string& text, int32_t n) {
  std::string t = text;
  CleanText(t);
  if (!NormalizeDecimal(t)) t = "0.0";
  // An exponent has to be resolved before the cut: "1.5E3" cut to two decimals as text would leave
  // "1.5E".
  if (t.find_first_of("eE") != std::string::npos) {
    double v = 0;
    std::string p = t;
    if (!p.empty() && p.front() == '+') p.erase(0, 1);
    t = num::ParseDouble(p, v) ? num::FormatGeneral(v, 15) : "0.0";
  }
  const size_t point = t.find('.');
  if (point != std::string::npos) {
    // Without decimals the point goes too.
    if (n <= 0) return t.substr(0, point);
    std::string dec = t.substr(point + 1);
    if (dec.size() > static_cast<size_t>(n)) dec.resize(static_cast<size_t>(n));
    else dec.append(static_cast<size_t>(n) - dec.size(), '0');
    return t.substr(0, point + 1) + dec;
  }
  if (n > 0) t += "." + std::string(static_cast<size_t>(n), '0');
  return t;
}

// Brings a typed number to one form: "007,50" gives "7.50", "0,5" loses its zero and gets it back
// as "0.5", and "000" ends as "0".
std::string NormalizeNumberText(const std::string& text) {
  std::string t = text;
  if (!NormalizeDecimal(t)) return "0";
  t = StripLeadingZeros(t);
  if (!t.empty() && t.front() == '.') t.insert(0, "0");
  if (t.empty()) t = "0";
  return t;
}

// A text of nothing but zeros becomes empty; NormalizeNumberText puts one zero back.
std::string StripLeadingZeros(const std::string& text) {
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string ZeroPad(const std::string& text, int32_t width) {
  // Taken in 64 bits with a sign: a text longer than the width gives a negative number and is
  // returned uncut, where an unsigned difference would wrap to a huge one. The zeros also go
  // before a sign, so the function suits values that are not negative.
  const int64_t missing = static_cast<int64_t>(width) - static_cast<int64_t>(text.size());
  if (missing <= 0) return text;
  return std::string(static_cast<size_t>(missing), '0') + text;
}

std::string PadOrCut(const std::string& text, int32_t width, char fill) {
  // A negative width counts as 0 and gives an empty text; otherwise the result has exactly width
  // bytes.
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (text.size() >= w) return text.substr(0, w);
  return text + std::string(w - text.size(), fill);
}

bool IsEven(int32_t value) { return value % 2 == 0; }

// ---------------------------------------------------------------------------
// Texts.

void TrimLeft(std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  text.erase(0, i);
}

void TrimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  text.resize(n);
}

void CollapseSpaces(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Joins runs of spaces alone; runs of tabs stay. One leading space also stays, which is why
    // CleanText trims the left side itself.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  text = std::move(out);
  TrimRight(text);
}

// Afterwards neither end has a trimmed character and no two spaces stand together: "  12   5 \r"
// becomes "12 5". Line ends and tabs inside the text are kept.
void CleanText(std::string& text) {
  TrimLeft(text);
  TrimRight(text);
  CollapseSpaces(text);
}

bool IsBlank(const std::string& text) {
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  return t.empty();
}

void TrimRightChar(std::string& text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
}

void ReplaceChar(std::string& text, char c, char replacement) {
  for (char& ch : text)
    if (ch == c) ch = replacement;
}

void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
  // An empty find would match at each position again and the loop would not end.
  if (text.empty() || find.empty()) return;
  size_t pos = text.find(find);
  while (pos != std::string::npos) {
    text.replace(pos, find.size(), replacement);
    // The search goes on behind the inserted text, so a replacement that contains find ("a" to
    // "aa") is not replaced again.
    pos = text.find(find, pos + replacement.size());
  }
}

// Takes single and double quotes in any mixture; a text made only of quotes becomes empty.
void StripLeadingQuotes(std::string& text) {
  const size_t first = text.find_first_not_of("'\"");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

void StripTrailingQuotes(std::string& text) {
  while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.pop_back();
}

// Undoes TabToAt as long as the text had no '@' of its own; one that was there also comes back as
// a tab.
void AtToTab(std::string& text) { ReplaceChar(text, '@', '\t'); }
void TabToAt(std::string& text) { ReplaceChar(text, '\t', '@'); }
void TabToSpace(std::string& text) { ReplaceChar(text, '\t', ' '); }

int32_t CountQuotes(const std::string& text) {
  int32_t n = 0;
  for (char c : text)
    if (c == '"') ++n;
  return n;
}

// The position counts from 1, so that 0 can mean that there is no quote.
int32_t LastQuotePos(const std::string& text) {
  const size_t p = text.rfind('"');
  return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::string QuotedItem(int32_t n, const std::string& text) {
  const int32_t quotes = CountQuotes(text);
  // The quotes must pair up, so an odd count gives nothing. The product is taken in 64 bits
  // because 2 * n could overflow for a large n; past this test it is no greater than the count of
  // quotes, and the int32_t products below fit.
  if (n <= 0 || quotes % 2 != 0 || quotes < 2 * static_cast<int64_t>(n)) return {};
  size_t open = std::string::npos;
  int32_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    ++seen;
    // Item n lies between quotes 2n-1 and 2n: in "a" "bc" with their quotes, item 2 lies between
    // the third and the fourth. An empty item and a missing one both give an empty text.
    if (seen == 2 * n - 1) open = i;
    if (seen == 2 * n) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

// Counts separators plus one, so an empty text has one word and a double space adds one. WordItem
// skips runs of spaces and does not split at tabs: the two agree for words parted by single
// spaces.
int32_t WordCount(const std::string& text) {
  int32_t n = 1;
  for (char c : text)
    if (c == ' ' || c == '\t') ++n;
  return n;
}

std::string WordItem(int32_t n, const std::string& text) {
  if (n <= 0) return {};
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  int32_t word = 0;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size()) break;
    const size_t start = i;
    while (i < t.size() && t[i] != ' ') ++i;
    if (++word == n) return t.substr(start, i - start);
  }
  return {};
}

// Empty items count: "a,,b" has three, and an empty text has one.
int32_t ItemCount(const std::string& text, char separator) {
  int32_t n = 1;
  for (char c : text)
    if (c == separator) ++n;
  return n;
}

std::string ItemAt(int32_t n, const std::string& text, char separator) {
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  // Item 0 or below stands for the whole trimmed text.
  if (n <= 0) return t;
  size_t start = 0;
  for (int32_t k = 1;; ++k) {
    const size_t sep = t.find(separator, start);
    // Past the end the last item is returned, not an empty text: item 5 of "a,b" is "b". A caller
    // that must know whether an item exists asks ItemCount.
    if (sep == std::string::npos) return t.substr(start);
    if (k == n) return t.substr(start, sep - start);
    start = sep + 1;
  }
}

void CutAtDot(std::string& text) {
  const size_t p = text.find('.');
  if (p != std::string::npos) text.resize(p);
}

namespace {
// Capitals, digits, space and hyphen; small letters are refused, so a caller converts them before
// the test.
bool IsNameChar(char c) { return IsUpperLetter(c) || IsDigit(c) || c == ' ' || c == '-'; }

bool AllNameChars(const std::string& text) {
  for (char c : text)
    if (!IsNameChar(c)) return false;
  return true;
}
}  // namespace

bool IsValidName(const std::string& text) { return !text.empty() && IsUpperLetter(text[0]) && AllNameChars(text); }

// Besides the empty text this also lets a name begin with a hyphen, which IsValidName refuses.
bool IsValidNameOrEmpty(const std::string& text) {
  if (text.empty()) return true;
  return (IsUpperLetter(text[0]) || text[0] == '-') && AllNameChars(text);
}

// ---------------------------------------------------------------------------
// Dates and times.

TDateTime NowUtc() { return clk::NowUtc(); }

// "123456" becomes "12:34:56"; a text of another length comes back unchanged, and the characters
// are not checked for being digits.
std::string ColonTime(const std::string& hhmmss) {
  if (hhmmss.size() != 6) return hhmmss;
  return hhmmss.substr(0, 2) + ":" + hhmmss.substr(2, 2) + ":" + hhmmss.substr(4, 2);
}

// Takes both year lengths, since the rest from the fifth character is the year: "010224" gives
// "01-02-24" and "01022024" gives "01-02-2024".
std::string DashDate(const std::string& ddmmyy) {
  if (ddmmyy.size() != 6 && ddmmyy.size() != 8) return ddmmyy;
  return ddmmyy.substr(0, 2) + "-" + ddmmyy.substr(2, 2) + "-" + ddmmyy.substr(4);
}

bool TryIsoDateToDate(const std::string& text, TDateTime& out) {
  // A text of the wrong length is no failure: it gives 1 January of the year 1. Likewise a field
  // that is no integer counts as 1. False comes back when the encoder refuses the parts, as for
  // month 13. The separators themselves are not looked at.
  if (text.size() != 10) return DateFromParts(1, 1, 1, out);
  return DateFromParts(FieldValue(text, 0, 4, 1), FieldValue(text, 5, 2, 1), FieldValue(text, 8, 2, 1), out);
}

bool TryDdmmyyToDate(const std::string& text, TDateTime& out) {
  if (text.size() != 6 && text.size() != 8) return DateFromParts(1, 1, 1, out);
  const int day = FieldValue(text, 0, 2, 1);
  const int month = FieldValue(text, 2, 2, 1);
  const std::string yf = text.substr(4);
  int year = 1;
  if (IsIntegerText(yf)) {
    year = TextToInt(yf);
    // Two digits get a century; the four digits of the long form are taken as they stand.
    if (text.size() == 6) year = ExpandTwoDigitYear(year);
  }
  return DateFromParts(year, month, day, out);
}

bool TryColonTimeToTime(const std::string& text, TDateTime& out) {
  // The wrong length gives midnight today, in the same way as the date readers fall back to a
  // fixed date.
  if (text.size() != 8) return TimeOnToday(0, 0, 0, out);
  return TimeOnToday(FieldValue(text, 0, 2, 0), FieldValue(text, 3, 2, 0), FieldValue(text, 6, 2, 0), out);
}

bool TryHhmmssToTime(const std::string& text, TDateTime& out) {
  if (text.size() != 6) return TimeOnToday(0, 0, 0, out);
  return TimeOnToday(FieldValue(text, 0, 2, 0), FieldValue(text, 2, 2, 0), FieldValue(text, 4, 2, 0), out);
}

// The throwing form of the Try reader: EConvertError comes for parts that make no date, not for a
// text of the wrong length.
TDateTime IsoDateToDate(const std::string& text) {
  TDateTime d = 0;
  if (!TryIsoDateToDate(text, d)) ThrowDateError();
  return d;
}

TDateTime DdmmyyToDate(const std::string& text) {
  TDateTime d = 0;
  if (!TryDdmmyyToDate(text, d)) ThrowDateError();
  return d;
}

TDateTime ColonTimeToTime(const std::string& text) {
  TDateTime d = 0;
  if (!TryColonTimeToTime(text, d)) ThrowTimeError();
  return d;
}

TDateTime HhmmssToTime(const std::string& text) {
  TDateTime d = 0;
  if (!TryHhmmssToTime(text, d)) ThrowTimeError();
  return d;
}

std::string ExpandYear(const std::string& text) {
  if ((text.size() != 6 && text.size() != 8) || !IsIntegerText(text)) return text;
  const std::string yf = text.substr(4);
  int year = TextToInt(yf);
  // With the clock in 2024, "010203" becomes "01022003" and "010230" becomes "01021930".
  if (text.size() == 6) year = ExpandTwoDigitYear(year);
  return text.substr(0, 4) + num::FormatInt(year);
}

std::string DateToDdmmyyyy(TDateTime date) {
  int y, m, d;
  dt::DecodeDate(date, y, m, d);
  return TwoDigits(d) + TwoDigits(m) + ZeroPad(num::FormatInt(y), 4);
}

// Milliseconds are dropped, not rounded in.
std::string TimeToHhmmss(TDateTime time) {
  int h, m, s, ms;
  dt::DecodeTime(time, h, m, s, ms);
  return TwoDigits(h) + TwoDigits(m) + TwoDigits(s);
}

std::string DurationText(int64_t seconds) {
  // The comparisons here and below are strict, so a duration of exactly one unit is written in the
  // smaller one: 86400 gives "24 h ", 3600 gives "60 m " and 60 gives "60 s". 90061 gives "1 day 1
  // h 1 m 1 s". Parts that are 0 are left out, so 0 seconds gives an empty text, and a text that
  // ends before the seconds keeps its last space.
  const int64_t days = seconds > 86400 ? seconds / 86400 : 0;
  int64_t r = seconds - days * 86400;
  const int64_t hours = r > 3600 ? r / 3600 : 0;
  r -= hours * 3600;
  const int64_t minutes = r > 60 ? r / 60 : 0;
  const int64_t secs = r - minutes * 60;
  std::string out;
  if (days != 0) out += num::FormatInt(days) + (days == 1 ? " day " : " days ");
  if (hours != 0) out += num::FormatInt(hours) + " h ";
  if (minutes != 0) out += num::FormatInt(minutes) + " m ";
  if (secs != 0) out += num::FormatInt(secs) + " s";
  return out;
}

// Goes back to the default member values of FormatSettingsRec, undoing whatever was set in the
// global.
void SetFixedFormats() { FormatSettings = FormatSettingsRec{}; }

std::string FormatDateTimeText(const std::string& format, TDateTime value) {
  return FormatDateTimeText(format, value, FormatSettings);
}

std::string FormatDateTimeText(const std::string& format, TDateTime value, const FormatSettingsRec& settings) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  auto two = [](int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); };
  std::string out;
  // An m means minutes after an hour and the month elsewhere: "hh:mm" prints minutes, "dd/mm/yyyy"
  // prints the month.
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const char c = lower(format[i]);
    // The length of a run of one letter, in either case, chooses the width: "d" prints 5 and "dd"
    // prints 05. Longer runs of d or m still print digits, no names.
    size_t n = 1;
    while (i + n < format.size() && lower(format[i + n]) == c) ++n;
    auto put = [&](int v) { out += n >= 2 ? two(v) : num::FormatInt(v); };
    switch (c) {
      case 'd': put(d); break;
      case 'm': put(afterHour ? mi : mo); break;
      case 'n': put(mi); break;
      case 'h': put(h); break;
      case 's': put(s); break;
      case 'z': out += n >= 3 ? ZeroPad(num::FormatInt(ms), 3) : num::FormatInt(ms); break;
      // One or two letters give the last two digits of the year, more give four.
      case 'y': out += n <= 2 ? two(y % 100) : ZeroPad(num::FormatInt(y), 4); break;
      case '/': out.append(n, settings.DateSeparator); break;
      case ':': out.append(n, settings.TimeSeparator); break;
      // Other characters are copied in their own case. There is no quoting, so a format letter
      // inside literal words is replaced as well.
      default: out.append(format, i, n); break;
    }
    // Seconds and separators leave the flag alone, so the colon in "hh:mm" does not cut the m off
    // from its hour. After the minutes it is cleared, and a later m is the month again.
    if (c == 'h') afterHour = true;
    else if (c == 'm' || c == 'n' || c == 'd' || c == 'y') afterHour = false;
    i += n;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Sails.

namespace {
// The index is the sail code, so the order must stay; code 0 is no sail and has an empty name.
const char* const kHeadsails[] = {
    "",
    "105% Genua furl",
    "105% Genua 25% furled",
    "105% Genua 50% furled",
    "140% Genua furl",
    "140% Genua 25% furled",
    "140% Genua 50% furled",
    "code zero",
    "reacher",
    "spi",
};
// The index is the tens digit that SailSetText reads; its upper limit of 39 fits these codes 0 to
// 3.
const char* const kMainsails[] = {"", "main", "main 1 reef", "main 2 reefs"};

template <size_t N>
std::string TableText(const char* const (&table)[N], int32_t code) {
  // N comes from the table itself, so the check follows when a table grows. An unknown code gives
  // an empty text.
  if (code < 0 || static_cast<size_t>(code) >= N) return {};
  return table[code];
}
}  // namespace

std::string HeadsailName(int32_t code) { return TableText(kHeadsails, code); }

std::string MainsailName(int32_t code) { return TableText(kMainsails, code); }

std::string SailSetText(int32_t code) {
  if (code >= 0 && code <= 9) return HeadsailName(code);
  // Two digits: main sail code, then head sail code.
  if (code < 10 || code > 39) return {};
  // 24 splits into 2 and 4 and reads "main 1 reef + 140% Genua furl"; 20 has no head sail and
  // reads "main 1 reef".
  const int32_t m = code / 10;
  const int32_t h = code % 10;
  if (h == 0) return MainsailName(m);
  return MainsailName(m) + " + " + HeadsailName(h);
}

// ---------------------------------------------------------------------------
// Satellite table.

namespace {
// All four fields must be 0. The two text functions skip a slot on PRN 0 alone, so one with PRN 0
// and another value set is neither listed nor given out as free.
bool IsFreeSlot(const SatelliteRec& s) { return s.PRN == 0 && s.Elevation == 0 && s.Azimuth == 0 && s.SNR == 0; }
std::string SlotText(size_t index) { return "[" + num::FormatInt(static_cast<int64_t>(index) + 1) + "]="; }
}  // namespace

void ClearSatTable(SatelliteTable& table) { table.fill(SatelliteRec{}); }

// Slots count from 1, as in the printed texts, and 0 means that the table is full; subtract 1
// before indexing.
int32_t FreeSatSlot(const SatelliteTable& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (IsFreeSlot(table[i])) return static_cast<int32_t>(i + 1);
  return 0;
}

// Mode 0 puts each entry on a line of its own, begun by a CR; mode 1 joins them with commas. PRN 5
// in slot 1 and 12 in slot 3 give "[1]=5, [3]=12" in mode 1.
std::string SatIdsText(const SatelliteTable& table, int32_t mode) {
  if (mode != 0 && mode != 1) return {};
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].PRN == 0) continue;
    if (mode == 0) out += "\r";
    else if (!out.empty()) out += ", ";
    out += SlotText(i) + num::FormatInt(table[i].PRN);
  }
  return out;
}

std::string SatTableText(const SatelliteTable& table) {
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    const SatelliteRec& s = table[i];
    if (s.PRN == 0) continue;
    out += "\r" + SlotText(i) + " id=  " + num::FormatInt(s.PRN) + " elev=" + num::FormatInt(s.Elevation) +
           " azim=" + num::FormatInt(s.Azimuth) + " SNR=" + num::FormatInt(s.SNR);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Positions.

namespace {
// The well-formed texts ("DDMM.mmm", "DDDMM.mmm": digits and one point at 4
// or 5) read without copies: the chart repaint reads every stored position.
// The same number as the general path below.
bool PackedFast(const std::string& text, double& out) {
  const size_t n = text.size();
  // The upper limit keeps the rebuilt text, which has as many characters as the input, inside buf
  // below.
  if (n < 5 || n > 30) return false;
  size_t point = std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point != std::string::npos) return false;
      point = i;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  if (point != 4 && point != 5) return false;
  // The two digits before the point are whole minutes; what stands before them, two or three
  // digits, are the degrees.
  const size_t degrees = point - 2;
  // The digits as one integer over a power of ten: when both are exact
  // doubles their quotient is the correctly rounded number the parser gives.
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Up to 15 digits stay below 2^53 and so are exact. "5430.500" gives 5430500 over 1e5 = 54.305:
  // 54 degrees and 30.5 minutes as hundredths.
  if (n - 1 <= 15) {
    uint64_t digits = 0;
    for (size_t i = 0; i < n; ++i)
      if (i != point) digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
    out = static_cast<double>(digits) / kTens[n - 1 - degrees];
    return true;
  }
  // With more digits the integer might not be exact, so the point is moved two places left in the
  // text and the parser does the rounding.
  char buf[32];
  size_t k = 0;
  for (size_t i = 0; i < degrees; ++i) buf[k++] = text[i];
  buf[k++] = '.';
  buf[k++] = text[degrees];
  buf[k++] = text[degrees + 1];
  for (size_t i = point + 1; i < n; ++i) buf[k++] = text[i];
  return num::ParseDouble(std::string_view(buf, k), out);
}
}  // namespace

double PosTextToPacked(const std::string& text) {
  if (double fast = 0; PackedFast(text, fast)) return fast;
  // Reached by texts with a decimal comma, blanks or a sign. The point must still stand at index 4
  // or 5; a text without one there gives 0.
  std::string t = text;
  if (!NormalizeDecimal(t)) return 0;
  const size_t point = t.find('.');
  if (point == 4) return TextToFloat(t.substr(0, 2) + "." + t.substr(2, 2) + t.substr(5));
  if (point == 5) return TextToFloat(t.substr(0, 3) + "." + t.substr(3, 2) + t.substr(6));
  return 0;
}

double PosTextToDegrees(const std::string& text, char hemisphere) {
  const double a = PosTextToPacked(text);
  // Packed minutes are hundredths and become sixtieths: 54.305 gives 54 + 0.305 * 100 / 60 =
  // 54.50833.
  const double deg = IntPart(a) + FracPart(a) * 100.0 / 60.0;
  return IsSouthOrWest(hemisphere) ? -deg : deg;
}

double PosTextToRadians(const std::string& text, char hemisphere) {
  return PosTextToDegrees(text, hemisphere) * kPi / 180.0;
}

// mode is read and may be changed. 'x' and '0' give a short form with whole minutes, 5.5 with '0'
// being "5.30"; N, S, E and W give the stored form, where -5.5 with 'N' returns "0530.000" and
// turns mode to 'S'. Pass a variable and use its new value together with the text, since that form
// carries no sign.
std::string DegreesToPosText(char& mode, double degrees) {
  const double x = std::isfinite(degrees) ? degrees : 0.0;
  const bool negative = x < 0;
  std::string degText, minText;
  if (mode == 'x' || mode == '0') {
    SplitDegrees(std::fabs(x), 0, degText, minText);
    // Decided on the printed digits, so a tiny negative value does not show a minus before zero.
    const bool zero = degText == "0" && minText == "00";
    const std::string sign = negative && !zero ? "-" : "";
    return sign + degText + (mode == 'x' ? "\xB0" : ".") + minText;
  }
  SplitDegrees(std::fabs(x), 3, degText, minText);
  // A value that prints as zero keeps the caller's hemisphere.
  if (negative && !(degText == "0" && minText == "00.000")) {
    // S and W are kept for either sign, so a positive value passed with 'S' is written as south.
    if (mode == 'N') mode = 'S';
    else if (mode == 'E') mode = 'W';
  }
  std::string t = degText + minText;
  size_t wantPoint = 0;  // 0-based index of the point
  if (mode == 'N' || mode == 'S') wantPoint = 4;
  else if (mode == 'E' || mode == 'W') wantPoint = 5;
  const size_t point = t.find('.');
  // The zeros bring the point to index 4 for a latitude and 5 for a longitude, where
  // PosTextToPacked looks for it. Other modes get no padding.
  if (point < wantPoint) t.insert(0, wantPoint - point, '0');
  return t;
}

PositionRec LatLonToPosition(double lat, double lon) {
  PositionRec p;
  // Zero goes to S and W. LatLonRoundTrip picks its letters by the same test; change both
  // together.
  p.NS = lat > 0 ? 'N' : 'S';
  p.EW = lon > 0 ? 'E' : 'W';
  p.Lat = DegreesToPosText(p.NS, lat);
  p.Lon = DegreesToPosText(p.EW, lon);
  return p;
}

bool IsValidPosition(const std::string& lat, const std::string& lon, char ns, char ew) {
  std::string a = lat, b = lon;
  if (!NormalizeDecimal(a) || !NormalizeDecimal(b)) return false;
  // The minimum lengths are those of "DDMM.mm" and "DDDMM.mm". This checks the form of the texts,
  // not whether the degrees are in range.
  if (lat.size() < 7 || lon.size() < 8) return false;
  const char n = Upper(ns), e = Upper(ew);
  return (n == 'N' || n == 'S') && (e == 'W' || e == 'E');
}

namespace {
std::string DisplayText(const std::string& t, size_t degDigits) {
  // Accepts minutes with three or two decimals: "5430.500" has 2 + 6 characters and shows 54
  // degrees, a space and 30.500.
  if (t.size() != degDigits + 6 && t.size() != degDigits + 5) return "invalid";
  return t.substr(0, degDigits) + "\xB0 " + t.substr(degDigits);
}
}  // namespace

std::string LatDisplayText(const std::string& lat) { return DisplayText(lat, 2); }

std::string LonDisplayText(const std::string& lon) { return DisplayText(lon, 3); }

// ---------------------------------------------------------------------------
// Navigation arithmetic.

namespace {
double CoordinateRadians(const std::string& text, char h) { return PosTextToDegrees(text, h) * 2.0 * kPi / 360.0; }

struct SpherePoint {
  double x, y, z;
};

SpherePoint OnSphere(double lat, double lon) {
  const double R = EarthRadiusNm;
  const double z = R * std::cos(kPi / 2.0 - lat);
  // Near a pole rounding can make the difference slightly negative; fmax keeps the root from
  // becoming NaN.
  const double r = std::sqrt(std::fmax(0.0, R * R - z * z));
  return {r * std::cos(lon), r * std::sin(lon), z};
}
}  // namespace

// Distance and course come from different models: the distance, in nautical miles, is the great
// circle, the course, in degrees, is one constant heading taken at the middle latitude.
void DistanceAndCourse(const PositionRec& from, const PositionRec& to, double& distance, double& course) {
  const double lat1 = CoordinateRadians(from.Lat, from.NS);
  const double lon1 = CoordinateRadians(from.Lon, from.EW);
  const double lat2 = CoordinateRadians(to.Lat, to.NS);
  const double lon2 = CoordinateRadians(to.Lon, to.EW);

  // Central angle from the chord: exact for every pair of points.
  const SpherePoint p1 = OnSphere(lat1, lon1), p2 = OnSphere(lat2, lon2);
  const double dx = p1.x - p2.x, dy = p1.y - p2.y, dz = p1.z - p2.z;
  const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
  // For opposite points rounding can lift the ratio above 1, where asin gives NaN.
  const double angle = 2.0 * std::asin(std::fmin(1.0, chord / (2.0 * EarthRadiusNm)));
  distance = std::fabs(EarthRadiusNm * angle);

  // Mid-latitude course; the longitude difference the short way round.
  const double dlat = lat2 - lat1;
  // From 170 E to 170 W the difference of -340 degrees becomes +20, eastward. Exactly half way
  // round is taken as east.
  double dlon = std::remainder(lon2 - lon1, 2.0 * kPi);
  if (dlon <= -kPi) dlon += 2.0 * kPi;
  const double m = (lat1 + lat2) / 2.0;
  double a = 0;
  // Below a millionth of a radian, some 0.003 miles, a difference counts as none. This also keeps
  // a zero dlat out of the division below.
  const bool flatLat = std::fabs(dlat) < 1e-6, flatLon = std::fabs(dlon) < 1e-6;
  if (flatLat || flatLon) {
    if (flatLat) a = dlon > 0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    // Due north is 360, not 0; 0 is left for two positions that coincide.
    if (flatLon) a = dlat > 0 ? 2.0 * kPi : kPi;
    if (flatLat && flatLon) a = 0;
  } else {
    // atan covers just the northern half, -90 to 90 degrees. Southward courses get 180 added, and
    // north-westward ones 360: -45 becomes 315.
    a = std::atan(std::cos(m) * dlon / dlat);
    if (dlat < 0) a += kPi;
    if (dlon < 0 && dlat > 0) a += 2.0 * kPi;
  }
  course = a * 360.0 / (2.0 * kPi);
}

namespace {
// The end of a dead reckoning from a position in degrees as its texts read,
// before the end is written as texts.
void ReckonedDegrees(double lat, double lon, double distance, double course, double& newLat, double& newLon) {
  double k = std::cos(lat * kPi / 180.0);
  // At a pole the cosine goes to 0 and the division for the longitude would blow up; its size is
  // held at 1e-5 or more, with the sign kept.
  if (std::fabs(k) < 1e-5) k = std::copysign(1e-5, k);
  // One degree of latitude is 60 miles, while a degree of longitude shrinks with the cosine of the
  // starting latitude: 60 miles due east from 60 N move the longitude by 2 degrees.
  newLat = lat + std::cos(course * kPi / 180.0) * distance / 60.0;
  newLon = lon + std::sin(course * kPi / 180.0) * (distance / 60.0) / k;

  // Over a pole: reflect the latitude and go half way round.
  newLat = FoldDegrees180(newLat);
  if (newLat > 90.0) {
    newLat = 180.0 - newLat;
    newLon += 180.0;
  } else if (newLat < -90.0) {
    newLat = -180.0 - newLat;
    newLon += 180.0;
  }
  newLon = FoldDegrees180(newLon);
}
}  // namespace

PositionRec DeadReckon(const PositionRec& from, double distance, double course) {
  double newLat = 0, newLon = 0;
  ReckonedDegrees(PosTextToDegrees(from.Lat, from.NS), PosTextToDegrees(from.Lon, from.EW), distance, course, newLat,
                  newLon);
  PositionRec p;
  // Starting from N and E lets DegreesToPosText turn the letters for negative results.
  p.NS = 'N';
  p.EW = 'E';
  p.Lat = DegreesToPosText(p.NS, newLat);
  p.Lon = DegreesToPosText(p.EW, newLon);
  return p;
}

double PosTextRoundTrip(double degrees, char mode) {
  const bool southOrWest = mode == 'S' || mode == 'W';
  const double x = std::isfinite(degrees) ? degrees : 0.0;
  const double ax = std::fabs(x);
  const double deg = std::floor(ax);
  // The minutes to three decimals as FormatFixed rounds them (half up on the
  // shortest decimal form): the same as rounding the product half up unless
  // it lies next to a half, where the texts decide.
  const double y = (ax - deg) * 60.0 * 1000.0;
  const double whole = std::floor(y);
  const double frac = y - whole;
  // The text path decides where the short way could differ: next to a rounding half, for an
  // unknown mode, and from 1000 degrees on, where the point no longer stands where PosTextToPacked
  // expects it.
  if (ax >= 1000.0 || std::fabs(frac - 0.5) < 1e-6 || (!southOrWest && mode != 'N' && mode != 'E')) {
    char m = mode;
    const std::string t = DegreesToPosText(m, degrees);
    return PosTextToDegrees(t, m);
  }
  auto thousandths = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  auto d = static_cast<uint64_t>(deg);
  // The same carry as in SplitDegrees: 60.000 minutes become the next whole degree.
  if (thousandths >= 60000) {
    ++d;
    thousandths = 0;
  }
  // "DDMM.mmm" or "DDDMM.mmm" read back: its digits over 1e5.
  const double a = static_cast<double>(d * 100000 + thousandths) / 1e5;
  const double value = IntPart(a) + FracPart(a) * 100.0 / 60.0;
  // South and west stay; north and east turn for a value that does not
  // print as zero.
  if (southOrWest) return -value;
  return x < 0 && (d != 0 || thousandths != 0) ? -value : value;
}

void LatLonRoundTrip(double lat, double lon, double& readLat, double& readLon) {
  // The hemispheres as LatLonToPosition picks them.
  readLat = PosTextRoundTrip(lat, lat > 0 ? 'N' : 'S');
  readLon = PosTextRoundTrip(lon, lon > 0 ? 'E' : 'W');
}

// Ends where DeadReckon does once its texts are read back, provided that the start is in degrees
// as PosTextToDegrees gives them. The letters N and E match those DeadReckon starts with.
void DeadReckonDegrees(double fromLat, double fromLon, double distance, double course, double& lat, double& lon) {
  double newLat = 0, newLon = 0;
  ReckonedDegrees(fromLat, fromLon, distance, course, newLat, newLon);
  lat = PosTextRoundTrip(newLat, 'N');
  lon = PosTextRoundTrip(newLon, 'E');
}

double ArcCosine(double x) {
  // Zero is answered apart because the line below divides by x.
  if (x == 0.0) return kPi / 2.0;
  return std::atan2(std::sqrt(std::fmax(0.0, 1.0 - x * x)) / x, 1.0);
}

// Half a hundredth of the speed, but at least 0.025: speed 10 gives 0.05, and the lower limit
// holds up to speed 5.
double WaypointArrivalRadius(double speed) { return std::fmax(speed / 100.0 * 0.5, 0.025); }

void AddPolarVectors(double a, double b, double c, double& length, double& direction) {
  // Adds a vector of length a along bearing 0 to one of length c along bearing b. 90 - b turns a
  // bearing into an angle from the x axis; a = 3, b = 90, c = 4 give x = 4, y = 3, length 5 and a
  // direction of about 53.13.
  const double x = c * std::cos((90.0 - b) * kPi / 180.0);
  const double y = c * std::sin((90.0 - b) * kPi / 180.0) + a;
  length = std::sqrt(x * x + y * y);
  // With next to no sideways part the direction is set to exactly 0 or 180; a sum of zero length
  // gets 0.
  if (std::fabs(x) <= 1e-6) {
    direction = y >= 0 ? 0.0 : 180.0;
    return;
  }
  // The bearing of the sum, 0..360 (from port too).
  direction = std::atan2(x, y) * 180.0 / kPi;
  if (direction < 0) direction += 360.0;
}

// Takes off one turn at most, so the inputs should add up to 0 to 720: 350 + 20 gives 10, while a
// sum of exactly 360 stays 360.
double AddAngle360(double a, double b) {
  const double s = a + b;
  return s > 360.0 ? s - 360.0 : s;
}

int32_t RegionCode(double x, double y, double xmin, double ymin, double xmax, double ymax) {
  // Rows: y below, inside, above; columns: x left, inside, right.
  static const int32_t kCodes[3][3] = {{6, 4, 1}, {7, 0, 2}, {8, 5, 3}};
  // A point on an edge counts as inside, so code 0 includes the border.
  const int row = y < ymin ? 0 : (y > ymax ? 2 : 1);
  const int col = x < xmin ? 0 : (x > xmax ? 2 : 1);
  return kCodes[row][col];
}

// Takes the code from RegionCode and moves x, y to one of four candidate points that the caller
// has worked out. A side code has one candidate. A corner code has two: the first is used while
// its x lies within the limit on that side, else the second. Code 0 and unknown codes leave x and
// y as they are.
void ClipToRegion(int32_t code, const ClipPoint& B, const ClipPoint& T, const ClipPoint& L, const ClipPoint& Rt,
                  double xmin, double /*ymin*/, double xmax, double /*ymax*/, double& x, double& y) {
  const ClipPoint* p = nullptr;
  switch (code) {
    case 4: p = &B; break;
    case 5: p = &T; break;
    case 7: p = &L; break;
    case 2: p = &Rt; break;
    case 1: p = B.x < xmax ? &B : &Rt; break;
    case 3: p = T.x < xmax ? &T : &Rt; break;
    case 6: p = B.x > xmin ? &B : &L; break;
    case 8: p = T.x > xmin ? &T : &L; break;
    default: return;
  }
  x = p->x;
  y = p->y;
}

// ---------------------------------------------------------------------------
// NMEA sentences.

int32_t NmeaFieldCount(const std::string& sentence) { return ItemCount(sentence, ','); }

namespace {
// The sentence without the trimmed characters at its ends, not copied.
std::string_view TrimmedSentence(const std::string& sentence) {
  size_t b = 0, e = sentence.size();
  while (b < e && IsTrimmed(sentence[b])) ++b;
  while (e > b && IsTrimmed(sentence[e - 1])) --e;
  // The view points into sentence, which must outlive it; the callers copy each field into a
  // string before they return.
  return std::string_view(sentence).substr(b, e - b);
}

// Cuts the checksum, which follows the asterisk; without one, find gives npos and the whole rest
// is kept.
std::string LastField(std::string_view rest) { return std::string(rest.substr(0, rest.find('*'))); }
}  // namespace

std::string NmeaField(int32_t k, const std::string& sentence) {
  const std::string_view s = TrimmedSentence(sentence);
  // Field 0 or below gives the whole trimmed sentence, checksum included.
  if (k <= 0) return std::string(s);
  size_t start = 0;
  for (int32_t field = 1;; ++field) {
    const size_t comma = s.find(',', start);
    // A number past the end gives the last field, as in ItemAt; compare with NmeaFieldCount to
    // learn whether a field exists. Field 1 is the part before the first comma, the sentence's
    // name.
    if (comma == std::string_view::npos) return LastField(s.substr(start));
    if (field == k) return std::string(s.substr(start, comma - start));
    start = comma + 1;
  }
}

// Splits in one pass, where repeated NmeaField calls search from the start each time. Element k -
// 1 equals NmeaField(k), and there is at least one element, an empty one for an empty sentence.
std::vector<std::string> NmeaFields(const std::string& sentence) {
  const std::string_view s = TrimmedSentence(sentence);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) break;
    fields.emplace_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(LastField(s.substr(start)));
  return fields;
}
