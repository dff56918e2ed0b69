// Field parsers, one per sentence kind, and the routine that writes their
// results into the live navigation state. Plain C++ (no Qt).
//
// Parsers return texts and small codes and never touch the navigation state.
// "NNN" marks a value that the sentence did not give in the expected unit or
// reference. Position texts are cut to two decimals of minutes (an empty
// field stays empty); times and dates keep the digits before the point.
#pragma once

#include <cstdint>
#include <string>

#include "core/ConnectRec.h"
#include "core/NavState.h"
#include "core/Unitlib.h"

struct GgaFields {
  std::string Time, Lat;
  char NS = 'N';
  std::string Lon;
  char EW = 'E';
  int32_t Quality = 0;
  int32_t Satellites = 0;
  double Hdop = 0;
};
void ParseGGA(const std::string& line, int32_t deviceType, GgaFields& out);

struct GllFields {
  std::string Lat;
  char NS = 'N';
  std::string Lon;
  char EW = 'E';
  std::string Time;
};
void ParseGLL(const std::string& line, int32_t deviceType, GllFields& out);

// Lat, NS, Lon, EW are set to their defaults first; Time, Speed, Course and
// Date keep what out held unless the sentence gives them.
struct RmcFields {
  std::string Time, Lat;
  char NS = 'N';
  std::string Lon;
  char EW = 'E';
  std::string Speed, Course, Date;
};
void ParseRMC(const std::string& line, int32_t deviceType, RmcFields& out);

struct VtgFields {
  std::string Course = "0";
  std::string Speed = "0";
};
void ParseVTG(const std::string& line, int32_t deviceType, VtgFields& out);

struct GsaFields {
  SatelliteTable Sats{};  // PRNs of the satellites in use in slots 1..12
  double Pdop = 0, Hdop = 0, Vdop = 0;
  double Dop = 0;  // sqrt(PDOP^2 + HDOP^2 + VDOP^2)
};
void ParseGSA(const std::string& line, GsaFields& out);

// Fills the window's satellite table; sentence number 1 clears it first.
void ParseGSV(const std::string& line, SatelliteTable& table);

// Heading without leading zeros ("0" for one of zeros only), or "NNN".
std::string ParseHDM(const std::string& line);
std::string ParseHDT(const std::string& line);

// Depth = depth + offset as a number text, or "NNN"; reference unchanged then.
void ParseDPT(const std::string& line, std::string& depth, int32_t& reference);
std::string ParseDBT(const std::string& line);
std::string ParseMTW(const std::string& line);

struct MwvFields {
  std::string Angle = "NNN";
  std::string Speed = "NNN";
  int32_t Reference = 0;  // 0 relative, 1 true
  int32_t Unit = 1;       // 0 m/s, 1 knots, 2 km/h
};
void ParseMWV(const std::string& line, MwvFields& out);

struct VwrFields {
  std::string Angle = "NNN";
  std::string Speed = "NNN";
  int32_t Side = 1;  // -1 port, 1 starboard
};
void ParseVWR(const std::string& line, VwrFields& out);
void ParseVWT(const std::string& line, VwrFields& out);

struct VhwFields {
  std::string HeadingTrue = "NNN";
  std::string HeadingMag = "NNN";
  std::string Speed = "NNN";
};
void ParseVHW(const std::string& line, VhwFields& out);

struct MwdFields {
  std::string DirTrue = "NNN";
  std::string DirMag = "NNN";
  std::string Speed = "NNN";
  int32_t Unit = 1;
};
void ParseMWD(const std::string& line, MwdFields& out);

struct RmbFields {
  std::string Xte = "0.0";
  char Steer = 'L';
  std::string Origin = "------";
  std::string Destination = "------";
  std::string Lat = "0000.00";
  char NS = 'N';
  std::string Lon = "00000.00";
  char EW = 'W';
  std::string Range = "0.0";
  std::string Bearing = "0.0";
  std::string Closing = "0.0";
};
void ParseRMB(const std::string& line, int32_t deviceType, RmbFields& out);

struct BwcFields {
  std::string Time;
  std::string Lat = "0000.00";
  char NS = 'N';
  std::string Lon = "00000.00";
  char EW = 'W';
  std::string Bearing = "0.0";
  std::string Distance = "0.0";
  std::string Id = "------";
};
void ParseBWC(const std::string& line, int32_t deviceType, BwcFields& out);

struct ZtgFields {
  std::string Time;
  std::string TimeToGo;
  std::string Id = "------";
};
void ParseZTG(const std::string& line, int32_t deviceType, ZtgFields& out);

struct XteFields {
  std::string Xte = "0.0";
  char Direction = 'L';
};
void ParseXTE(const std::string& line, int32_t deviceType, XteFields& out);

struct ZdaFields {
  std::string Time, Day, Month, Year, ZoneHours;
  // "ddmmyyyy" or "ddmmyy" from day, month and year; "999999" otherwise.
  std::string Date;
};
void ParseZDA(const std::string& line, int32_t deviceType, ZdaFields& out);

// The AIS engine's status into a link's status record.
void ParsePNMLS(const std::string& line, int32_t deviceType, StatusRec& status);

// The value text of a field that holds no number in the expected unit.
extern const char* const kNoValue;
// True when a parser's value text holds a number: the decimal normaliser
// accepts it and it has a digit ("NNN", the empty text, a sign or a point
// alone are no value). The one test of the handlers.
bool IsValidValueText(const std::string& text);
// The same test on a sentence field; an empty field is no value.
bool IsFieldValue(const std::string& field);
// A shown field takes a parser's value (with its suffix) only when it is one;
// otherwise it keeps what it shows.
void ShowValue(std::string& field, const std::string& value, const std::string& suffix = {});

// Which window's rules update the navigation state.
enum class NavUpdater { GpsWindow, MainWindow };

struct NavUpdateResult {
  bool handled = false;   // the kind is one that this updater handles
  bool position = false;  // a valid position was stored
  bool fix = false;       // ... and it came with a fix: it is current, a track point
};

// Parses a classified line of the given kind and writes the navigation state
// by the rules of the updater. Kinds without navigation values (VDM, PNMLS,
// GSA, GSV, route kinds) are left to the windows.
NavUpdateResult UpdateNavState(NavStateRec& nav, int32_t kind, const std::string& line, int32_t deviceType,
                               NavUpdater updater);
