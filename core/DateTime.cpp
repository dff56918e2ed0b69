/*
 * Converts between calendar fields, Unix seconds and TDateTime by way of a day count from
 * 1970-01-01, shifted to the 1899-12-30 origin. The encoders check their input first and write out
 * only on success, while DecodeDate and DecodeTime both go through DecodeDateTime and so share its
 * rounding. Before the origin the fraction still counts forward from midnight, so the sign belongs
 * to the day alone; encoder and decoder must agree on this.
 */
#include "DateTime.h"

#include <cmath>

namespace dt {
namespace {
// Days from 1970-01-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end and the month lengths follow
  // one formula. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The correction terms take out the leap days gathered so far, which leaves a plain division by
  // 365.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kDelphiEpochFromUnix = 25569;  // days 1899-12-30 .. 1970-01-01
constexpr double kMsPerDay = 86400000.0;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This check also keeps the table index within 0..11.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 && msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                            kDelphiEpochFromUnix);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out) {
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
  // One day before the origin at 06:00 is -1 - 0.25 = -1.25, not -0.75.
  out = d >= 0 ? d + t : d - t;
  return true;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  int64_t days = static_cast<int64_t>(std::trunc(value));
  // fabs undoes the subtraction made for negative days: -1.25 gives 0.25, which is 21600000 ms.
  int64_t rest = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
  // Rounding up to midnight moves to the next calendar day.
  if (rest >= 86400000LL) {
    rest -= 86400000LL;
    days += 1;
  }
  CivilFromDays(days - kDelphiEpochFromUnix, year, month, day);
  hour = static_cast<int>(rest / 3600000LL);
  minute = static_cast<int>(rest / 60000LL % 60);
  second = static_cast<int>(rest / 1000LL % 60);
  msec = static_cast<int>(rest % 1000LL);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int h, mi, s, ms;
  DecodeDateTime(value, year, month, day, h, mi, s, ms);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int y, mo, d;
  DecodeDateTime(value, y, mo, d, hour, minute, second, msec);
}

// The double modulo keeps the remainder within 0..6 for days before the origin: -1 gives 6, a
// Friday.
int DayOfWeek(TDateTime value) {
  int64_t days = static_cast<int64_t>(std::trunc(value));
  // 1899-12-30 was a Saturday (7).
  int64_t w = (days % 7 + 7) % 7;  // 0 = Saturday
  return static_cast<int>(w == 0 ? 7 : w);
}

double DatePart(TDateTime value) { return std::trunc(value); }
double TimePart(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime FromUnixSeconds(double seconds) { return seconds / 86400.0 + kDelphiEpochFromUnix; }
double ToUnixSeconds(TDateTime value) { return (value - kDelphiEpochFromUnix) * 86400.0; }

}  // namespace dt
