// TDateTime: days since 1899-12-30 as a double, the time of day as fraction.
#pragma once

#include <cstdint>

using TDateTime = double;

namespace dt {

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);
// Return false (and leave out unchanged) for a date or time that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Rounded to the nearest millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);
// Whole days of the value (the date part), for negative values too.
double DatePart(TDateTime value);
double TimePart(TDateTime value);

// Unix seconds <-> TDateTime (UTC, no time zone applied).
TDateTime FromUnixSeconds(double seconds);
double ToUnixSeconds(TDateTime value);

}  // namespace dt
