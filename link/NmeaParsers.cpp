#include "NmeaParsers.h"

#include <algorithm>
#include <cmath>

#include "core/NumText.h"
#include "link/Interpreter.h"

namespace {

std::string F(int32_t k, const std::string& line) { return NmeaField(k, line); }

bool DeviceNmea(int32_t deviceType) { return deviceType >= 1 && deviceType <= 6; }

// Position text cut to two decimals of minutes; an empty field stays empty.
std::string Pos2(const std::string& field) { return field.empty() ? field : FormatDecimals(field, 2); }

// Digits before the decimal point.
std::string IntPart(std::string field) {
  CutAtDot(field);
  return field;
}

// First character of a field, or the default for an empty one.
char FirstChar(const std::string& field, char def) { return field.empty() ? def : field[0]; }

// Field k as a value text: "NNN" unless it holds a number (an empty field is
// no value).
std::string ValueField(int32_t k, const std::string& line) {
  std::string field = F(k, line);
  return IsFieldValue(field) ? field : std::string(kNoValue);
}

// A number field cut to n decimals (n < 0: its integer part) and normalised,
// or "NNN" when it holds no number.
std::string NumberField(int32_t k, const std::string& line, int32_t n) {
  const std::string field = ValueField(k, line);
  if (field == kNoValue) return field;
  return NormalizeNumberText(n < 0 ? IntPart(field) : FormatDecimals(field, n));
}

// A position text with its hemisphere field; a position without its
// hemisphere is none.
void PositionFields(int32_t k, const std::string& line, std::string& text, char& hemisphere, char def) {
  const std::string h = F(k + 1, line);
  hemisphere = FirstChar(h, def);
  text = h.empty() ? std::string() : Pos2(F(k, line));
}

std::string Normalized(const std::string& field) { return NormalizeNumberText(field); }

double Value(const std::string& text) { return TextToFloat(text); }

bool ValidPosition(const std::string& lat, char ns, const std::string& lon, char ew) {
  return IsValidPosition(lat, lon, ns, ew);
}

// A sentence without a fix (a receiver repeating its last position) stores
// the position but leaves it as old as the last fix.
void SetPosition(NavStateRec& nav, const std::string& lat, char ns, const std::string& lon, char ew, bool fix = true) {
  nav.LatDeg = PosTextToDegrees(lat, ns);
  nav.LonDeg = PosTextToDegrees(lon, ew);
  nav.PositionValid = 1;
  if (fix) NavGiven(nav, nvPosition);
}

// A value given by a sentence.
void Give(NavStateRec& nav, double NavStateRec::*field, NavValue flag, double value) {
  nav.*field = value;
  NavGiven(nav, flag);
}

// A heading or VHW/MWD value without its leading zeros; one of zeros only
// is 0, not the empty text.
std::string Unpadded(const std::string& text) {
  const std::string t = StripLeadingZeros(text);
  return t.empty() ? "0" : t;
}

}  // namespace

const char* const kNoValue = "NNN";

bool IsFieldValue(const std::string& field) { return IsValidValueText(field); }

bool IsValidValueText(const std::string& text) {
  // A sign, a point or blanks alone hold no number either.
  return IsFloatText(text) && text.find_first_of("0123456789") != std::string::npos;
}

void ShowValue(std::string& field, const std::string& value, const std::string& suffix) {
  if (IsValidValueText(value)) field = value + suffix;
}

// Each parser opens with a sample sentence and the fields it reads, by the
// numbers of F() (field 1 is the address, e.g. "$GPGGA").
//
// $GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*7F
//   2 UTC time  3 lat  4 N/S  5 lon  6 E/W  7 fix quality  8 satellites  9 HDOP
void ParseGGA(const std::string& line, int32_t deviceType, GgaFields& out) {
  out = GgaFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  PositionFields(3, line, out.Lat, out.NS, 'N');
  PositionFields(5, line, out.Lon, out.EW, 'E');
  if (NmeaFieldCount(line) >= 9) {
    out.Quality = TextToInt(IntPart(F(7, line)));
    out.Satellites = TextToInt(IntPart(F(8, line)));
    out.Hdop = TextToFloat(FormatDecimals(F(9, line), 2));
  }
}

// $GPGLL,5250.53669,N,00542.34920,E,213950.00,A,A*67
//   2 lat  3 N/S  4 lon  5 E/W  6 UTC time (taken when 7 is "A")  7 status
void ParseGLL(const std::string& line, int32_t deviceType, GllFields& out) {
  out = GllFields{};
  if (!DeviceNmea(deviceType)) return;
  PositionFields(2, line, out.Lat, out.NS, 'N');
  PositionFields(4, line, out.Lon, out.EW, 'E');
  if (NmeaFieldCount(line) >= 7 && F(7, line) == "A") out.Time = IntPart(F(6, line));
}

// $GPRMC,213950.00,A,5250.53669,N,00542.34920,E,0.020,,070420,,,A*7D
//   2 UTC time  3 status ("A" valid)  4 lat  5 N/S  6 lon  7 E/W
//   8 speed over ground (kn)  9 course over ground  10 date ddmmyy
void ParseRMC(const std::string& line, int32_t deviceType, RmcFields& out) {
  out.Lat.clear();
  out.Lon.clear();
  out.NS = 'N';
  out.EW = 'E';
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  if (F(3, line) != "A") return;
  PositionFields(4, line, out.Lat, out.NS, 'N');
  PositionFields(6, line, out.Lon, out.EW, 'E');
  if (NmeaFieldCount(line) >= 10) {
    out.Speed = NumberField(8, line, 1);
    out.Course = NumberField(9, line, -1);
    out.Date = IntPart(F(10, line));
  }
}

// $GPVTG,0.0,T,10.5,M,0.0,N,0.0,K*7A
//   2 course true  (4 course magnetic)  6 speed (kn)  (8 speed km/h)
void ParseVTG(const std::string& line, int32_t deviceType, VtgFields& out) {
  out = VtgFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Course = NumberField(2, line, -1);
  out.Speed = NumberField(6, line, 1);
}

// $GPGSA,A,3,03,07,08,11,13,16,19,23,24,28,,,3.6,2.0,3.0*3A
//   2 mode  3 fix type  4-15 satellites used  16 PDOP  17 HDOP  18 VDOP
void ParseGSA(const std::string& line, GsaFields& out) {
  out = GsaFields{};
  if (NmeaFieldCount(line) < 17) return;
  for (int32_t k = 4; k <= 15; ++k) out.Sats[static_cast<size_t>(k - 4)].PRN = TextToInt(IntPart(F(k, line)));
  out.Pdop = TextToFloat(FormatDecimals(F(16, line), 1));
  out.Hdop = TextToFloat(FormatDecimals(F(17, line), 1));
  out.Vdop = TextToFloat(FormatDecimals(F(18, line), 1));
  out.Dop = std::sqrt(out.Pdop * out.Pdop + out.Hdop * out.Hdop + out.Vdop * out.Vdop);
}

// $GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71
//   2 sentences  3 this sentence  4 satellites in view
//   then groups of four from 5: PRN, elevation, azimuth, SNR
void ParseGSV(const std::string& line, SatelliteTable& table) {
  const std::vector<std::string> f = NmeaFields(line);
  if (f.size() < 8) return;
  if (TextToInt(f[2]) == 1) ClearSatTable(table);
  // Whole groups of four only: a repeated last field makes no satellite; one
  // sentence carries at most four.
  const size_t groups = std::min<size_t>((f.size() - 4) / 4, 4);
  for (size_t g = 0; g < groups; ++g) {
    const size_t k = 4 + 4 * g;
    SatelliteRec s;
    s.PRN = TextToInt(IntPart(f[k]));
    s.Elevation = TextToInt(IntPart(f[k + 1]));
    s.Azimuth = TextToInt(IntPart(f[k + 2]));
    s.SNR = TextToInt(IntPart(f[k + 3]));
    const int32_t slot = FreeSatSlot(table);
    if (slot == 0) break;  // table full: the rest is dropped
    table[static_cast<size_t>(slot - 1)] = s;
  }
}

namespace {
std::string HeadingIf(const std::string& line, const char* unit) {
  if (NmeaFieldCount(line) >= 3 && F(3, line) == unit) return Unpadded(ValueField(2, line));
  return kNoValue;
}
}  // namespace

// $HCHDM,238.5,M*25 (e.g.)  2 magnetic heading  3 "M"
// $GPHDT,274.07,T*03        2 true heading  3 "T"
std::string ParseHDM(const std::string& line) { return HeadingIf(line, "M"); }
std::string ParseHDT(const std::string& line) { return HeadingIf(line, "T"); }

// $SDDPT,5.3,0.4,*79
//   2 depth below the transducer (m)  3 offset (+ waterline, - keel)
void ParseDPT(const std::string& line, std::string& depth, int32_t& reference) {
  depth = kNoValue;
  if (NmeaFieldCount(line) < 3) return;
  // An empty offset counts as 0; an empty depth is none.
  const std::string d = F(2, line), o = F(3, line);
  if (!IsFieldValue(d) || !(o.empty() || IsValidValueText(o))) return;
  const double offset = Value(o);
  depth = num::FormatGeneral(Value(d) + offset, 15);
  reference = offset < 0 ? -1 : offset > 0 ? 1 : 0;
}

// $SDDBT,18.0,f,5.4,M,3.0,F*3D
//   2 depth feet  3 "f"  4 depth metres  5 "M"  6 fathoms  7 "F"
std::string ParseDBT(const std::string& line) {
  if (NmeaFieldCount(line) >= 7 && F(5, line) == "M") return ValueField(4, line);
  return kNoValue;
}

// $INMTW,17.9,C*1B
//   2 water temperature  3 "C"
std::string ParseMTW(const std::string& line) {
  if (NmeaFieldCount(line) >= 3 && F(3, line) == "C") return ValueField(2, line);
  return kNoValue;
}

// $WIMWV,57.5,R,13.0,N,A*26
//   2 wind angle  3 "R" relative or "T" true  4 wind speed  5 unit (M, N, K)  6 status
void ParseMWV(const std::string& line, MwvFields& out) {
  out = MwvFields{};
  if (NmeaFieldCount(line) < 5) return;
  const std::string ref = F(3, line);
  if (ref != "R" && ref != "T") return;
  out.Angle = ValueField(2, line);
  out.Reference = ref == "T" ? 1 : 0;
  const std::string unit = F(5, line);
  // A speed without its unit is none.
  out.Speed = unit.empty() ? kNoValue : ValueField(4, line);
  if (unit == "M") out.Unit = 0;
  else if (unit == "N") out.Unit = 1;
  else if (unit == "K") out.Unit = 2;
}

namespace {
void ParseRelWind(const std::string& line, int32_t minFields, VwrFields& out) {
  out = VwrFields{};
  if (NmeaFieldCount(line) < minFields) return;
  const std::string side = F(3, line);
  if (side != "L" && side != "R") return;
  out.Angle = ValueField(2, line);
  out.Side = side == "L" ? -1 : 1;
  if (F(5, line) == "N") out.Speed = ValueField(4, line);
}
}  // namespace

// $IIVWR,045.0,L,12.6,N,6.5,M,23.3,K*52 (e.g.; VWT the same with 7 fields)
//   2 wind angle off the bow  3 "L" port or "R" starboard  4 speed  5 "N" knots
void ParseVWR(const std::string& line, VwrFields& out) { ParseRelWind(line, 9, out); }
void ParseVWT(const std::string& line, VwrFields& out) { ParseRelWind(line, 7, out); }

// $SDVHW,231.3,T,229.9,M,6.6,N,12.3,K*71
//   2 heading true  3 "T"  4 heading magnetic  5 "M"  6 speed through water  7 "N"
void ParseVHW(const std::string& line, VhwFields& out) {
  out = VhwFields{};
  if (NmeaFieldCount(line) < 9) return;
  if (F(3, line) == "T") out.HeadingTrue = Unpadded(ValueField(2, line));
  if (F(5, line) == "M") out.HeadingMag = Unpadded(ValueField(4, line));
  if (F(7, line) == "N") out.Speed = Unpadded(ValueField(6, line));
}

// $WIMWD,328.2,T,326.8,M,11.2,N,5.8,M*61
//   2 wind direction true  3 "T"  4 magnetic  5 "M"  6 wind speed  7 "N"
void ParseMWD(const std::string& line, MwdFields& out) {
  out = MwdFields{};
  if (NmeaFieldCount(line) < 9) return;
  if (F(3, line) == "T") out.DirTrue = Unpadded(ValueField(2, line));
  if (F(5, line) == "M") out.DirMag = Unpadded(ValueField(4, line));
  if (F(7, line) == "N") out.Speed = Unpadded(ValueField(6, line));
}

// $GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20 (e.g.)
//   2 status ("A" valid)  3 cross-track error  4 steer L/R  5 origin id  6 destination id
//   7 destination lat  8 N/S  9 lon  10 E/W  11 range  12 bearing  13 closing speed
void ParseRMB(const std::string& line, int32_t deviceType, RmbFields& out) {
  out = RmbFields{};
  if (!DeviceNmea(deviceType)) return;
  const std::string status = F(2, line);
  if (status.empty() || status[0] != 'A') return;
  out.Xte = F(3, line);
  out.Steer = FirstChar(F(4, line), 'L');
  out.Origin = F(5, line);
  out.Destination = F(6, line);
  out.Lat = Pos2(F(7, line));
  out.NS = FirstChar(F(8, line), 'N');
  out.Lon = Pos2(F(9, line));
  out.EW = FirstChar(F(10, line), 'W');
  out.Range = Normalized(F(11, line));
  out.Bearing = Normalized(F(12, line));
  out.Closing = Normalized(F(13, line));
}

// $GPBWC,125106,,,,,,T,,M,,N,,S*68
//   2 UTC time  3 waypoint lat  4 N/S  5 lon  6 E/W  7 bearing true
//   (9 bearing magnetic)  11 distance (nm)  13 waypoint id
void ParseBWC(const std::string& line, int32_t deviceType, BwcFields& out) {
  out = BwcFields{};
  if (DeviceNmea(deviceType) && deviceType != 4) {
    out.Time = IntPart(F(2, line));
    out.Lat = Pos2(F(3, line));
    out.NS = FirstChar(F(4, line), 'N');
    out.Lon = Pos2(F(5, line));
    out.EW = FirstChar(F(6, line), 'W');
    out.Bearing = Normalized(F(7, line));
    out.Distance = Normalized(F(11, line));
    out.Id = F(13, line);
  }
  if (out.Id.empty()) out.Id = "------";
  if (out.Lat.empty()) out.Lat = "0000.00";
  if (out.Lon.empty()) out.Lon = "00000.00";
  if (out.Distance.empty()) out.Distance = "0.0";
  if (out.Bearing.empty()) out.Bearing = "0.0";
}

// $GPZTG,145832.12,042359.17,WPT*24 (e.g.)
//   2 UTC time  3 time to go hhmmss  4 destination id
void ParseZTG(const std::string& line, int32_t deviceType, ZtgFields& out) {
  out = ZtgFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  out.TimeToGo = IntPart(F(3, line));
  out.Id = F(4, line);
  if (out.Id.empty()) out.Id = "------";
}

// $GPXTE,V,V,,,N,S*43
//   2, 3 status  4 cross-track error  5 steer L/R  6 unit "N"
void ParseXTE(const std::string& line, int32_t deviceType, XteFields& out) {
  out = XteFields{};
  if (!DeviceNmea(deviceType) || NmeaFieldCount(line) < 5) return;
  out.Xte = F(4, line);
  out.Direction = FirstChar(F(5, line), 'L');
}

// $GPZDA,094737,20,08,2018,-01,00*6B
//   2 UTC time  3 day  4 month  5 year  6 local zone hours  (7 zone minutes)
void ParseZDA(const std::string& line, int32_t deviceType, ZdaFields& out) {
  out = ZdaFields{};
  if (DeviceNmea(deviceType)) {
    out.Time = IntPart(F(2, line));
    out.Day = F(3, line);
    out.Month = F(4, line);
    out.Year = F(5, line);
    out.ZoneHours = F(6, line);
  }
  if (out.Day.size() == 2 && out.Month.size() == 2 && (out.Year.size() == 4 || out.Year.size() == 2))
    out.Date = out.Day + out.Month + out.Year;
  else out.Date = "999999";
}

// $PNMLS,36,-9,0*41 (e.g.; the receiver's status)
//   2 signal level  3 threshold  4 interval
void ParsePNMLS(const std::string& line, int32_t deviceType, StatusRec& status) {
  status.SignalLevel = status.Threshold = status.Interval = -1;
  if (!DeviceNmea(deviceType)) return;
  status.Manufacturer = 5;
  status.StatusText.clear();
  status.SignalLevel = TextToInt(IntPart(F(2, line)));
  status.Threshold = TextToInt(IntPart(F(3, line)));
  status.Interval = TextToInt(IntPart(F(4, line)));
}

// ---------------------------------------------------------------------------
// Updating the navigation state.

namespace {

using Handler = bool (*)(NavStateRec&, const std::string&, int32_t, NavUpdater, NavUpdateResult&);

// A GGA that carries the fix quality and tells no fix by it: 0 (none),
// 8 (simulated) or an empty field.
bool GgaWithoutFix(const std::string& line) {
  if (NmeaFieldCount(line) < 9) return false;
  const std::string q = IntPart(F(7, line));
  if (!IsFieldValue(q)) return true;
  const int32_t quality = TextToInt(q);
  return quality == 0 || quality == 8;
}

bool OnGGA(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, NavUpdateResult& r) {
  if (who != NavUpdater::GpsWindow) return false;
  GgaFields f;
  ParseGGA(line, dev, f);
  if (ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) {
    r.fix = !GgaWithoutFix(line);
    SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW, r.fix);
    r.position = true;
  }
  return true;
}

bool OnGLL(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater, NavUpdateResult& r) {
  GllFields f;
  ParseGLL(line, dev, f);
  if (ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) {
    // As for the time: a status other than "A" is no fix.
    r.fix = NmeaFieldCount(line) < 7 || F(7, line) == "A";
    SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW, r.fix);
    r.position = true;
  }
  return true;
}

bool OnRMC(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, NavUpdateResult& r) {
  bool& position = r.position;
  RmcFields f;
  // A short sentence leaves speed and course as they were.
  f.Speed = f.Course = kNoValue;
  ParseRMC(line, dev, f);
  if (!ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) return true;
  SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW);
  position = true;
  r.fix = true;
  if (IsValidValueText(f.Speed)) Give(nav, &NavStateRec::BoatSpeed, nvBoatSpeed, Value(f.Speed));
  // Both windows: the course over ground is the chart's vector.
  if (IsValidValueText(f.Course)) {
    Give(nav, &NavStateRec::CourseGround, nvCourseGround, Value(f.Course));
    Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.CourseGround);
  }
  return true;
}

bool OnVTG(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, NavUpdateResult&) {
  VtgFields f;
  ParseVTG(line, dev, f);
  if (who == NavUpdater::GpsWindow) {
    if (IsValidValueText(f.Speed)) Give(nav, &NavStateRec::BoatSpeed, nvBoatSpeed, Value(f.Speed));
    if (IsValidValueText(f.Course)) {
      Give(nav, &NavStateRec::CourseGround, nvCourseGround, Value(f.Course));
      Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.CourseGround);
    }
  } else if (IsValidValueText(f.Speed) && IsValidValueText(f.Course)) {
    Give(nav, &NavStateRec::BoatSpeed, nvBoatSpeed, Value(f.Speed));
    Give(nav, &NavStateRec::CourseGround, nvCourseGround, Value(f.Course));
    Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.CourseGround);
  }
  return true;
}

bool OnHDM(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, NavUpdateResult&) {
  const std::string h = ParseHDM(line);
  if (IsValidValueText(h)) {
    Give(nav, &NavStateRec::HeadingMag, nvHeadingMag, Value(h));
    if (who == NavUpdater::GpsWindow) Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.HeadingMag);
  }
  return true;
}

bool OnHDT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, NavUpdateResult&) {
  const std::string h = ParseHDT(line);
  if (IsValidValueText(h)) {
    Give(nav, &NavStateRec::HeadingTrue, nvHeadingTrue, Value(h));
    if (who == NavUpdater::GpsWindow) Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.HeadingTrue);
  }
  return true;
}

// Each value from its own field: a log with a magnetic compass and no true
// heading sensor still gives its speed through water. The speed through
// water is no speed over ground: in a tidal stream they differ by knots, so
// BoatSpeed (SOG, the vector) stays with RMC and VTG.
bool OnVHW(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, NavUpdateResult&) {
  VhwFields f;
  ParseVHW(line, f);
  const bool gps = who == NavUpdater::GpsWindow;
  if (IsValidValueText(f.HeadingTrue)) {
    Give(nav, &NavStateRec::HeadingTrue, nvHeadingTrue, Value(f.HeadingTrue));
    if (gps) Give(nav, &NavStateRec::BoatCourse, nvBoatCourse, nav.HeadingTrue);
  }
  if (IsValidValueText(f.HeadingMag)) Give(nav, &NavStateRec::HeadingMag, nvHeadingMag, Value(f.HeadingMag));
  if (IsValidValueText(f.Speed)) Give(nav, &NavStateRec::SpeedWater, nvSpeedWater, Value(f.Speed));
  return true;
}

bool OnDPT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  std::string depth;
  int32_t ref = nav.DepthRef;
  ParseDPT(line, depth, ref);
  if (IsValidValueText(depth)) {
    Give(nav, &NavStateRec::Depth, nvDepth, Value(depth));
    nav.DepthRef = ref;
  }
  return true;
}

bool OnDBT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  const std::string depth = ParseDBT(line);
  if (IsValidValueText(depth)) {
    Give(nav, &NavStateRec::Depth, nvDepth, Value(depth));
    nav.DepthRef = 0;
  }
  return true;
}

bool OnMTW(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  // Both windows: a temperature that is not in Celsius is no 0 degrees.
  const std::string t = ParseMTW(line);
  if (IsValidValueText(t)) Give(nav, &NavStateRec::WaterTemp, nvWaterTemp, Value(t));
  return true;
}

bool OnMWD(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  MwdFields f;
  ParseMWD(line, f);
  if (IsValidValueText(f.DirTrue) && IsValidValueText(f.Speed)) {
    nav.WindRef = 1;
    nav.WindUnit = 1;
    Give(nav, &NavStateRec::WindDirTrue, nvWindDirTrue, Value(f.DirTrue));
    Give(nav, &NavStateRec::WindSpeedTrue, nvWindSpeedTrue, Value(f.Speed));
  }
  return true;
}

bool OnMWV(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  MwvFields f;
  ParseMWV(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    nav.WindRef = f.Reference;
    nav.WindUnit = f.Unit;
    if (f.Reference == 0) {
      Give(nav, &NavStateRec::WindSpeedRel, nvWindSpeedRel, Value(f.Speed));
      Give(nav, &NavStateRec::WindAngleRel, nvWindAngleRel, Value(f.Angle));
    } else {
      Give(nav, &NavStateRec::WindSpeedTrue, nvWindSpeedTrue, Value(f.Speed));
      Give(nav, &NavStateRec::WindAngleTrue, nvWindAngleTrue, Value(f.Angle));
    }
  }
  return true;
}

double SideAngle(double angle, int32_t side) { return side == 1 ? angle : 360.0 - angle; }

bool OnVWR(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, NavUpdateResult&) {
  VwrFields f;
  ParseVWR(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    Give(nav, &NavStateRec::WindAngle, nvWindAngle, Value(f.Angle));
    Give(nav, &NavStateRec::WindSpeedRel, nvWindSpeedRel, Value(f.Speed));
    nav.WindSide = f.Side;
    Give(nav, &NavStateRec::WindAngleRel, nvWindAngleRel, SideAngle(nav.WindAngle, f.Side));
  }
  return true;
}

bool OnVWT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, NavUpdateResult&) {
  if (who != NavUpdater::MainWindow) return false;
  VwrFields f;
  ParseVWT(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    Give(nav, &NavStateRec::WindSpeedTrue, nvWindSpeedTrue, Value(f.Speed));
    nav.WindSide = f.Side;
    Give(nav, &NavStateRec::WindAngleTrue, nvWindAngleTrue, SideAngle(Value(f.Angle), f.Side));
  }
  return true;
}

struct UpdateRow {
  int32_t kind;
  Handler handler;
};

const UpdateRow kUpdateTable[] = {
    {skGGA, OnGGA}, {skGLL, OnGLL}, {skRMC, OnRMC}, {skVTG, OnVTG}, {skHDM, OnHDM}, {skHDT, OnHDT}, {skVHW, OnVHW},
    {skDPT, OnDPT}, {skDBT, OnDBT}, {skMTW, OnMTW}, {skMWD, OnMWD}, {skMWV, OnMWV}, {skVWR, OnVWR}, {skVWT, OnVWT},
};

}  // namespace

NavUpdateResult UpdateNavState(NavStateRec& nav, int32_t kind, const std::string& line, int32_t deviceType,
                               NavUpdater updater) {
  NavUpdateResult r;
  for (const UpdateRow& row : kUpdateTable) {
    if (row.kind != kind) continue;
    r.handled = row.handler(nav, line, deviceType, updater, r);
    break;
  }
  return r;
}
