// The base library: number, text and date routines, sail names, the satellite
// table, position texts, NMEA field access and navigation arithmetic.
// Every routine reads and writes "." as the decimal point whatever the locale.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "DateTime.h"

// ---------------------------------------------------------------------------
// Conversion error: an impossible date or time (month 13, hour 25).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Numbers.

// The cleaned text is a number: digits, signs, one ".", one ",", one exponent.
// An empty text passes.
bool IsFloatText(const std::string& text);
// As IsFloatText without "." and ",".
bool IsIntegerText(const std::string& text);
// IsFloatText, and the cleaned text is not a lone "-" or "=".
bool IsNumberEntry(const std::string& text);
// False (text unchanged) when not a float text; else a "." before a "," is
// dropped as thousands mark and the first "," becomes ".".
bool NormalizeDecimal(std::string& text);
// 0 for an empty or unconvertible text.
double TextToFloat(const std::string& text);
// Rounded half to even; 0 for an empty, unconvertible or out-of-range text.
int32_t TextToInt(const std::string& text);
// Exactly n decimals, cut (not rounded); n <= 0: no point. "0.0" when invalid.
std::string FormatDecimals(const std::string& text, int32_t n);
// Without leading zeros; "0" when invalid or empty.
std::string NormalizeNumberText(const std::string& text);
std::string StripLeadingZeros(const std::string& text);
std::string ZeroPad(const std::string& text, int32_t width);
std::string PadOrCut(const std::string& text, int32_t width, char fill);
bool IsEven(int32_t value);

// ---------------------------------------------------------------------------
// Texts. "Trim" removes backspace, line feed, form feed, carriage return and
// space; a tab stays.

void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void CollapseSpaces(std::string& text);
void CleanText(std::string& text);
bool IsBlank(const std::string& text);
void TrimRightChar(std::string& text, char c);
void ReplaceChar(std::string& text, char c, char replacement);
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);
void StripLeadingQuotes(std::string& text);
void StripTrailingQuotes(std::string& text);
void AtToTab(std::string& text);
void TabToAt(std::string& text);
void TabToSpace(std::string& text);
int32_t CountQuotes(const std::string& text);
// 1-based; 0 when there is none.
int32_t LastQuotePos(const std::string& text);
std::string QuotedItem(int32_t n, const std::string& text);
// Every space and tab + 1.
int32_t WordCount(const std::string& text);
std::string WordItem(int32_t n, const std::string& text);
int32_t ItemCount(const std::string& text, char separator);
// n <= 0: the whole trimmed text; n beyond the last item: the last item.
std::string ItemAt(int32_t n, const std::string& text, char separator);
void CutAtDot(std::string& text);
bool IsValidName(const std::string& text);
bool IsValidNameOrEmpty(const std::string& text);

// ---------------------------------------------------------------------------
// Dates and times.

TDateTime NowUtc();
std::string ColonTime(const std::string& hhmmss);
std::string DashDate(const std::string& ddmmyy);
// These throw EConvertError for a date or time that does not exist.
TDateTime IsoDateToDate(const std::string& text);
TDateTime DdmmyyToDate(const std::string& text);
std::string ExpandYear(const std::string& text);
std::string DateToDdmmyyyy(TDateTime date);
TDateTime ColonTimeToTime(const std::string& text);
TDateTime HhmmssToTime(const std::string& text);
std::string TimeToHhmmss(TDateTime time);
std::string DurationText(int64_t seconds);

// The same conversions without an exception: false for an impossible date or
// time (out unchanged). Loaders use these.
bool TryIsoDateToDate(const std::string& text, TDateTime& out);
bool TryDdmmyyToDate(const std::string& text, TDateTime& out);
bool TryColonTimeToTime(const std::string& text, TDateTime& out);
bool TryHhmmssToTime(const std::string& text, TDateTime& out);

// Program-wide number and date formats.
struct FormatSettingsRec {
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  std::string ShortDateFormat = "dd/mm/yyyy";
  char TimeSeparator = ':';
  std::string ShortTimeFormat = "h:mm";
  std::string LongTimeFormat = "h:mm:ss";
  char ListSeparator = ';';
  std::string TimeAMString;
  std::string TimePMString;
};
extern FormatSettingsRec FormatSettings;
void SetFixedFormats();
// A date or time in a Delphi-style format string: d dd, m mm (the minute when
// it follows an hour, else the month), n nn, h hh, s ss, z zzz, yy yyyy; the
// letters in either case. "/" and ":" stand for the separators of
// FormatSettings, any other character is copied.
std::string FormatDateTimeText(const std::string& format, TDateTime value);
// The same with the separators of settings.
std::string FormatDateTimeText(const std::string& format, TDateTime value, const FormatSettingsRec& settings);

// ---------------------------------------------------------------------------
// Sails.

std::string HeadsailName(int32_t code);
std::string MainsailName(int32_t code);
std::string SailSetText(int32_t code);

// ---------------------------------------------------------------------------
// Satellite table. A slot is free when all four values are 0.

struct SatelliteRec {
  int32_t PRN = 0;
  int32_t Elevation = 0;
  int32_t Azimuth = 0;
  int32_t SNR = 0;
};
// Slots 1..24 live at index 0..23.
using SatelliteTable = std::array<SatelliteRec, 24>;

void ClearSatTable(SatelliteTable& table);
// 1..24, 0 when none is free.
int32_t FreeSatSlot(const SatelliteTable& table);
// Mode 0: "\r[slot]=PRN" per used slot; mode 1: "[slot]=PRN" joined by ", ".
std::string SatIdsText(const SatelliteTable& table, int32_t mode);
std::string SatTableText(const SatelliteTable& table);

// ---------------------------------------------------------------------------
// Positions.

// Lat "DDMM.mmm", Lon "DDDMM.mmm"; NS/EW 'x' when the record holds no position.
struct PositionRec {
  std::string Lat;
  char NS = 'x';
  std::string Lon;
  char EW = 'x';
};

// Packed degrees (degrees + minutes / 100); 0 when not a position text.
double PosTextToPacked(const std::string& text);
// Signed decimal degrees; negative for 'S' and 'W' (either case).
double PosTextToDegrees(const std::string& text, char hemisphere);
double PosTextToRadians(const std::string& text, char hemisphere);
// Mode 'x': "52°18"; '0': "52.18"; 'N','S','E','W': "5218.500" / "00418.500",
// and a negative value turns 'N' into 'S' and 'E' into 'W'.
std::string DegreesToPosText(char& mode, double degrees);
PositionRec LatLonToPosition(double lat, double lon);
bool IsValidPosition(const std::string& lat, const std::string& lon, char ns, char ew);
// "DD° MM.mmm" or "invalid".
std::string LatDisplayText(const std::string& lat);
// "DDD° MM.mmm" or "invalid".
std::string LonDisplayText(const std::string& lon);

// ---------------------------------------------------------------------------
// Navigation arithmetic. The sphere has R = 6378 / 1.852 nautical miles.

extern const double EarthRadiusNm;

// Great-circle distance (nm) and true course (degrees; north is 360, 0 only
// for two equal positions).
void DistanceAndCourse(const PositionRec& from, const PositionRec& to, double& distance, double& course);
// One nautical mile per minute of arc.
PositionRec DeadReckon(const PositionRec& from, double distance, double course);
// Degrees as their position text reads back: DegreesToPosText in the mode
// given ('N', 'S', 'E' or 'W'), then PosTextToDegrees, mostly without making
// the text.
double PosTextRoundTrip(double degrees, char mode);
// The degrees LatLonToPosition's texts read back as.
void LatLonRoundTrip(double lat, double lon, double& readLat, double& readLon);
// The degrees DeadReckon's end texts read back as, from a position in
// degrees as its texts read (PosTextToDegrees), without the texts.
void DeadReckonDegrees(double fromLat, double fromLon, double distance, double course, double& lat, double& lon);
// atan(sqrt(1 - x^2) / x).
double ArcCosine(double x);
double WaypointArrivalRadius(double speed);
// Vector of length a along north plus length c at direction b (degrees).
void AddPolarVectors(double a, double b, double c, double& length, double& direction);
double AddAngle360(double a, double b);

// Region of a point against a rectangle: 0 inside, 1..8 outside.
int32_t RegionCode(double x, double y, double xmin, double ymin, double xmax, double ymax);

struct ClipPoint {
  double x = 0;
  double y = 0;
};
// B, T, L, Rt: crossings of the segment's line with y = ymin, y = ymax,
// x = xmin, x = xmax. Code 0 leaves x, y unchanged.
void ClipToRegion(int32_t code, const ClipPoint& B, const ClipPoint& T, const ClipPoint& L, const ClipPoint& Rt,
                  double xmin, double ymin, double xmax, double ymax, double& x, double& y);

// ---------------------------------------------------------------------------
// NMEA sentences.

// Commas + 1.
int32_t NmeaFieldCount(const std::string& sentence);
// Field k (1 = the address field); k <= 0: the whole trimmed sentence; beyond
// the last field: the last field; the checksum is cut from the last field.
std::string NmeaField(int32_t k, const std::string& sentence);
// Every field of a sentence, split once: element k - 1 is NmeaField(k).
std::vector<std::string> NmeaFields(const std::string& sentence);
