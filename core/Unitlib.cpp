#include "Unitlib.h"

// Placeholder bodies; the routines follow.
FormatSettingsRec FormatSettings;
const double EarthRadiusNm = 6378.0 / 1.852;

bool IsFloatText(const std::string&) { return false; }
bool IsIntegerText(const std::string&) { return false; }
bool IsNumberEntry(const std::string&) { return false; }
bool NormalizeDecimal(std::string&) { return false; }
double TextToFloat(const std::string&) { return 0; }
int32_t TextToInt(const std::string&) { return 0; }
std::string FormatDecimals(const std::string&, int32_t) { return "0.0"; }
std::string NormalizeNumberText(const std::string&) { return "0"; }
std::string StripLeadingZeros(const std::string& t) { return t; }
std::string ZeroPad(const std::string& t, int32_t) { return t; }
std::string PadOrCut(const std::string& t, int32_t, char) { return t; }
bool IsEven(int32_t v) { return v % 2 == 0; }
void TrimLeft(std::string&) {}
void TrimRight(std::string&) {}
void CollapseSpaces(std::string&) {}
void CleanText(std::string&) {}
bool IsBlank(const std::string& t) { return t.empty(); }
void TrimRightChar(std::string&, char) {}
void ReplaceChar(std::string&, char, char) {}
void ReplaceAll(std::string&, const std::string&, const std::string&) {}
void StripLeadingQuotes(std::string&) {}
void StripTrailingQuotes(std::string&) {}
void AtToTab(std::string&) {}
void TabToAt(std::string&) {}
void TabToSpace(std::string&) {}
int32_t CountQuotes(const std::string&) { return 0; }
int32_t LastQuotePos(const std::string&) { return 0; }
std::string QuotedItem(int32_t, const std::string&) { return {}; }
int32_t WordCount(const std::string&) { return 1; }
std::string WordItem(int32_t, const std::string&) { return {}; }
int32_t ItemCount(const std::string&, char) { return 1; }
std::string ItemAt(int32_t, const std::string& t, char) { return t; }
void CutAtDot(std::string&) {}
bool IsValidName(const std::string&) { return false; }
bool IsValidNameOrEmpty(const std::string&) { return false; }
TDateTime NowUtc() { return 0; }
std::string ColonTime(const std::string& t) { return t; }
std::string DashDate(const std::string& t) { return t; }
TDateTime IsoDateToDate(const std::string&) { return 0; }
TDateTime DdmmyyToDate(const std::string&) { return 0; }
std::string ExpandYear(const std::string& t) { return t; }
std::string DateToDdmmyyyy(TDateTime) { return {}; }
TDateTime ColonTimeToTime(const std::string&) { return 0; }
TDateTime HhmmssToTime(const std::string&) { return 0; }
std::string TimeToHhmmss(TDateTime) { return {}; }
std::string DurationText(int64_t) { return {}; }
bool TryIsoDateToDate(const std::string&, TDateTime&) { return false; }
bool TryDdmmyyToDate(const std::string&, TDateTime&) { return false; }
bool TryColonTimeToTime(const std::string&, TDateTime&) { return false; }
bool TryHhmmssToTime(const std::string&, TDateTime&) { return false; }
void SetFixedFormats() {}
std::string HeadsailName(int32_t) { return {}; }
std::string MainsailName(int32_t) { return {}; }
std::string SailSetText(int32_t) { return {}; }
void ClearSatTable(SatelliteTable& t) { t = {}; }
int32_t FreeSatSlot(const SatelliteTable&) { return 0; }
std::string SatIdsText(const SatelliteTable&, int32_t) { return {}; }
std::string SatTableText(const SatelliteTable&) { return {}; }
double PosTextToPacked(const std::string&) { return 0; }
double PosTextToDegrees(const std::string&, char) { return 0; }
double PosTextToRadians(const std::string&, char) { return 0; }
std::string DegreesToPosText(char&, double) { return {}; }
PositionRec LatLonToPosition(double, double) { return {}; }
bool IsValidPosition(const std::string&, const std::string&, char, char) { return false; }
std::string LatDisplayText(const std::string&) { return "invalid"; }
std::string LonDisplayText(const std::string&) { return "invalid"; }
void DistanceAndCourse(const PositionRec&, const PositionRec&, double& d, double& c) { d = c = 0; }
PositionRec DeadReckon(const PositionRec& f, double, double) { return f; }
double ArcCosine(double) { return 0; }
double WaypointArrivalRadius(double) { return 0.025; }
void AddPolarVectors(double, double, double, double& l, double& d) { l = d = 0; }
double AddAngle360(double a, double b) { return a + b; }
int32_t RegionCode(double, double, double, double, double, double) { return 0; }
void ClipToRegion(int32_t, const ClipPoint&, const ClipPoint&, const ClipPoint&, const ClipPoint&,
                  double, double, double, double, double&, double&) {}
int32_t NmeaFieldCount(const std::string&) { return 1; }
std::string NmeaField(int32_t, const std::string& s) { return s; }
