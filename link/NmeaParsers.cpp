#include "NmeaParsers.h"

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

std::string Normalized(const std::string& field) { return NormalizeNumberText(field); }

double Value(const std::string& text) { return TextToFloat(text); }

bool ValidPosition(const std::string& lat, char ns, const std::string& lon, char ew) {
  return IsValidPosition(lat, lon, ns, ew);
}

void SetPosition(NavStateRec& nav, const std::string& lat, char ns, const std::string& lon, char ew) {
  nav.LatDeg = PosTextToDegrees(lat, ns);
  nav.LonDeg = PosTextToDegrees(lon, ew);
  nav.PositionValid = 1;
}

}  // namespace

bool IsValidValueText(const std::string& text) {
  std::string t = text;
  return NormalizeDecimal(t);
}

void ParseGGA(const std::string& line, int32_t deviceType, GgaFields& out) {
  out = GgaFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  out.Lat = Pos2(F(3, line));
  out.NS = FirstChar(F(4, line), 'N');
  out.Lon = Pos2(F(5, line));
  out.EW = FirstChar(F(6, line), 'E');
  if (NmeaFieldCount(line) >= 9) {
    out.Quality = TextToInt(IntPart(F(7, line)));
    out.Satellites = TextToInt(IntPart(F(8, line)));
    out.Hdop = TextToFloat(FormatDecimals(F(9, line), 2));
  }
}

void ParseGLL(const std::string& line, int32_t deviceType, GllFields& out) {
  out = GllFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Lat = Pos2(F(2, line));
  out.NS = FirstChar(F(3, line), 'N');
  out.Lon = Pos2(F(4, line));
  out.EW = FirstChar(F(5, line), 'E');
  if (NmeaFieldCount(line) >= 7 && F(7, line) == "A") out.Time = IntPart(F(6, line));
}

void ParseRMC(const std::string& line, int32_t deviceType, RmcFields& out) {
  out.Lat.clear();
  out.Lon.clear();
  out.NS = 'N';
  out.EW = 'E';
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  if (F(3, line) != "A") return;
  out.Lat = Pos2(F(4, line));
  out.NS = FirstChar(F(5, line), 'N');
  out.Lon = Pos2(F(6, line));
  out.EW = FirstChar(F(7, line), 'E');
  if (NmeaFieldCount(line) >= 10) {
    out.Speed = Normalized(FormatDecimals(F(8, line), 1));
    out.Course = Normalized(IntPart(F(9, line)));
    out.Date = IntPart(F(10, line));
  }
}

void ParseVTG(const std::string& line, int32_t deviceType, VtgFields& out) {
  out = VtgFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Course = Normalized(IntPart(F(2, line)));
  out.Speed = Normalized(FormatDecimals(F(6, line), 1));
}

void ParseGSA(const std::string& line, GsaFields& out) {
  out = GsaFields{};
  if (NmeaFieldCount(line) < 17) return;
  for (int32_t k = 4; k <= 15; ++k) out.Sats[static_cast<size_t>(k - 4)].PRN = TextToInt(IntPart(F(k, line)));
  out.Pdop = TextToFloat(FormatDecimals(F(16, line), 1));
  out.Hdop = TextToFloat(FormatDecimals(F(17, line), 1));
  out.Vdop = TextToFloat(FormatDecimals(F(18, line), 1));
  out.Dop = std::sqrt(out.Pdop * out.Pdop + out.Hdop * out.Hdop + out.Vdop * out.Vdop);
}

void ParseGSV(const std::string& line, SatelliteTable& table) {
  const int32_t fields = NmeaFieldCount(line);
  if (fields < 8) return;
  if (TextToInt(F(3, line)) == 1) ClearSatTable(table);
  // Whole groups of four only: a repeated last field makes no satellite.
  const int32_t groups = (fields - 4) / 4;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t k = 5 + 4 * g;
    SatelliteRec s;
    s.PRN = TextToInt(IntPart(F(k, line)));
    s.Elevation = TextToInt(IntPart(F(k + 1, line)));
    s.Azimuth = TextToInt(IntPart(F(k + 2, line)));
    s.SNR = TextToInt(IntPart(F(k + 3, line)));
    const int32_t slot = FreeSatSlot(table);
    if (slot == 0) break;  // table full: the rest is dropped
    table[static_cast<size_t>(slot - 1)] = s;
  }
}

namespace {
std::string HeadingIf(const std::string& line, const char* unit) {
  if (NmeaFieldCount(line) >= 3 && F(3, line) == unit) return StripLeadingZeros(F(2, line));
  return "NNN";
}
}  // namespace

std::string ParseHDM(const std::string& line) { return HeadingIf(line, "M"); }
std::string ParseHDT(const std::string& line) { return HeadingIf(line, "T"); }

void ParseDPT(const std::string& line, std::string& depth, int32_t& reference) {
  depth = "NNN";
  if (NmeaFieldCount(line) < 3) return;
  const std::string d = F(2, line), o = F(3, line);
  if (!IsValidValueText(d) || !IsValidValueText(o)) return;
  const double offset = Value(o);
  depth = num::FormatGeneral(Value(d) + offset, 15);
  reference = offset < 0 ? -1 : offset > 0 ? 1 : 0;
}

std::string ParseDBT(const std::string& line) {
  if (NmeaFieldCount(line) >= 7 && F(5, line) == "M") return F(4, line);
  return "NNN";
}

std::string ParseMTW(const std::string& line) {
  if (NmeaFieldCount(line) >= 3 && F(3, line) == "C") return F(2, line);
  return "NNN";
}

void ParseMWV(const std::string& line, MwvFields& out) {
  out = MwvFields{};
  if (NmeaFieldCount(line) < 5) return;
  const std::string ref = F(3, line);
  if (ref != "R" && ref != "T") return;
  out.Angle = F(2, line);
  out.Speed = F(4, line);
  out.Reference = ref == "T" ? 1 : 0;
  const std::string unit = F(5, line);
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
  out.Angle = F(2, line);
  out.Side = side == "L" ? -1 : 1;
  if (F(5, line) == "N") out.Speed = F(4, line);
}
}  // namespace

void ParseVWR(const std::string& line, VwrFields& out) { ParseRelWind(line, 9, out); }
void ParseVWT(const std::string& line, VwrFields& out) { ParseRelWind(line, 7, out); }

void ParseVHW(const std::string& line, VhwFields& out) {
  out = VhwFields{};
  if (NmeaFieldCount(line) < 9) return;
  if (F(3, line) == "T") out.HeadingTrue = StripLeadingZeros(F(2, line));
  if (F(5, line) == "M") out.HeadingMag = StripLeadingZeros(F(4, line));
  if (F(7, line) == "N") out.Speed = StripLeadingZeros(F(6, line));
}

void ParseMWD(const std::string& line, MwdFields& out) {
  out = MwdFields{};
  if (NmeaFieldCount(line) < 9) return;
  if (F(3, line) == "T") out.DirTrue = StripLeadingZeros(F(2, line));
  if (F(5, line) == "M") out.DirMag = StripLeadingZeros(F(4, line));
  if (F(7, line) == "N") out.Speed = StripLeadingZeros(F(6, line));
}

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

void ParseZTG(const std::string& line, int32_t deviceType, ZtgFields& out) {
  out = ZtgFields{};
  if (!DeviceNmea(deviceType)) return;
  out.Time = IntPart(F(2, line));
  out.TimeToGo = IntPart(F(3, line));
  out.Id = F(4, line);
  if (out.Id.empty()) out.Id = "------";
}

void ParseXTE(const std::string& line, int32_t deviceType, XteFields& out) {
  out = XteFields{};
  if (!DeviceNmea(deviceType) || NmeaFieldCount(line) < 5) return;
  out.Xte = F(4, line);
  out.Direction = FirstChar(F(5, line), 'L');
}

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
  else
    out.Date = "999999";
}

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

using Handler = bool (*)(NavStateRec&, const std::string&, int32_t, NavUpdater, bool& position);

bool OnGGA(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, bool& position) {
  if (who != NavUpdater::GpsWindow) return false;
  GgaFields f;
  ParseGGA(line, dev, f);
  if (ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) {
    SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW);
    position = true;
  }
  return true;
}

bool OnGLL(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater, bool& position) {
  GllFields f;
  ParseGLL(line, dev, f);
  if (ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) {
    SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW);
    position = true;
  }
  return true;
}

bool OnRMC(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, bool& position) {
  RmcFields f;
  // A short sentence leaves speed and course as they were.
  f.Speed = num::FormatGeneral(nav.BoatSpeed, 15);
  f.Course = num::FormatGeneral(who == NavUpdater::GpsWindow ? nav.CourseGround : nav.BoatCourse, 15);
  ParseRMC(line, dev, f);
  if (!ValidPosition(f.Lat, f.NS, f.Lon, f.EW)) return true;
  SetPosition(nav, f.Lat, f.NS, f.Lon, f.EW);
  position = true;
  nav.BoatSpeed = Value(f.Speed);
  if (who == NavUpdater::GpsWindow) {
    if (IsValidValueText(f.Course)) {
      nav.CourseGround = Value(f.Course);
      nav.BoatCourse = nav.CourseGround;
    }
  } else {
    nav.BoatCourse = Value(f.Course);
  }
  return true;
}

bool OnVTG(NavStateRec& nav, const std::string& line, int32_t dev, NavUpdater who, bool&) {
  VtgFields f;
  ParseVTG(line, dev, f);
  if (who == NavUpdater::GpsWindow) {
    nav.BoatSpeed = Value(f.Speed);
    if (IsValidValueText(f.Course)) {
      nav.CourseGround = Value(f.Course);
      nav.BoatCourse = nav.CourseGround;
    }
  } else if (IsValidValueText(f.Speed) && IsValidValueText(f.Course)) {
    nav.BoatSpeed = Value(f.Speed);
    nav.BoatCourse = Value(f.Course);
  }
  return true;
}

bool OnHDM(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, bool&) {
  const std::string h = ParseHDM(line);
  if (IsValidValueText(h)) {
    nav.HeadingMag = Value(h);
    if (who == NavUpdater::GpsWindow) nav.BoatCourse = nav.HeadingMag;
  }
  return true;
}

bool OnHDT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, bool&) {
  const std::string h = ParseHDT(line);
  if (IsValidValueText(h)) {
    nav.HeadingTrue = Value(h);
    if (who == NavUpdater::GpsWindow) nav.BoatCourse = nav.HeadingTrue;
  }
  return true;
}

bool OnVHW(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, bool&) {
  VhwFields f;
  ParseVHW(line, f);
  if (IsValidValueText(f.Speed) && IsValidValueText(f.HeadingTrue) && IsValidValueText(f.HeadingMag)) {
    nav.HeadingTrue = Value(f.HeadingTrue);
    nav.HeadingMag = Value(f.HeadingMag);
    nav.SpeedWater = Value(f.Speed);
    if (who == NavUpdater::GpsWindow) {
      nav.BoatCourse = nav.HeadingTrue;
      nav.BoatSpeed = nav.SpeedWater;
    }
  }
  return true;
}

bool OnDPT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, bool&) {
  std::string depth;
  int32_t ref = nav.DepthRef;
  ParseDPT(line, depth, ref);
  if (IsValidValueText(depth)) {
    nav.Depth = Value(depth);
    nav.DepthRef = ref;
  }
  return true;
}

bool OnDBT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, bool&) {
  const std::string depth = ParseDBT(line);
  if (IsValidValueText(depth)) {
    nav.Depth = Value(depth);
    nav.DepthRef = 0;
  }
  return true;
}

bool OnMTW(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, bool&) {
  const std::string t = ParseMTW(line);
  // The GPS window takes "NNN" too, which reads as 0.
  if (who == NavUpdater::GpsWindow || IsValidValueText(t)) nav.WaterTemp = Value(t);
  return true;
}

bool OnMWD(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, bool&) {
  MwdFields f;
  ParseMWD(line, f);
  if (IsValidValueText(f.DirTrue) && IsValidValueText(f.Speed)) {
    nav.WindRef = 1;
    nav.WindUnit = 1;
    nav.WindDirTrue = Value(f.DirTrue);
    nav.WindSpeedTrue = Value(f.Speed);
  }
  return true;
}

bool OnMWV(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, bool&) {
  MwvFields f;
  ParseMWV(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    nav.WindRef = f.Reference;
    nav.WindUnit = f.Unit;
    if (f.Reference == 0) {
      nav.WindSpeedRel = Value(f.Speed);
      nav.WindAngleRel = Value(f.Angle);
    } else {
      nav.WindSpeedTrue = Value(f.Speed);
      nav.WindAngleTrue = Value(f.Angle);
    }
  }
  return true;
}

double SideAngle(double angle, int32_t side) { return side == 1 ? angle : 360.0 - angle; }

bool OnVWR(NavStateRec& nav, const std::string& line, int32_t, NavUpdater, bool&) {
  VwrFields f;
  ParseVWR(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    nav.WindAngle = Value(f.Angle);
    nav.WindSpeedRel = Value(f.Speed);
    nav.WindSide = f.Side;
    nav.WindAngleRel = SideAngle(nav.WindAngle, f.Side);
  }
  return true;
}

bool OnVWT(NavStateRec& nav, const std::string& line, int32_t, NavUpdater who, bool&) {
  if (who != NavUpdater::MainWindow) return false;
  VwrFields f;
  ParseVWT(line, f);
  if (IsValidValueText(f.Angle) && IsValidValueText(f.Speed)) {
    nav.WindSpeedTrue = Value(f.Speed);
    nav.WindSide = f.Side;
    nav.WindAngleTrue = SideAngle(Value(f.Angle), f.Side);
  }
  return true;
}

struct UpdateRow {
  int32_t kind;
  Handler handler;
};

const UpdateRow kUpdateTable[] = {
    {skGGA, OnGGA}, {skGLL, OnGLL}, {skRMC, OnRMC}, {skVTG, OnVTG}, {skHDM, OnHDM},
    {skHDT, OnHDT}, {skVHW, OnVHW}, {skDPT, OnDPT}, {skDBT, OnDBT}, {skMTW, OnMTW},
    {skMWD, OnMWD}, {skMWV, OnMWV}, {skVWR, OnVWR}, {skVWT, OnVWT},
};

}  // namespace

NavUpdateResult UpdateNavState(NavStateRec& nav, int32_t kind, const std::string& line, int32_t deviceType,
                               NavUpdater updater) {
  NavUpdateResult r;
  for (const UpdateRow& row : kUpdateTable) {
    if (row.kind != kind) continue;
    r.handled = row.handler(nav, line, deviceType, updater, r.position);
    break;
  }
  return r;
}
