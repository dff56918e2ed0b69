/*
 * Checks the path from a sentence line to its field texts and on to the values of the navigation
 * state. Single lines go either straight to a parser or through Apply, which classifies the line
 * and then updates a state; log lines go through Feed, which also asks the receiver's checksum
 * rule before it updates. UpdateNavState needs the kind that ClassifySentence found, so
 * classification comes first. The two updaters, GPS window and main window, take different
 * sentences and values, and many tests compare them. The last part empties fields one by one to
 * show which values depend on which field.
 */
#include "link/NmeaParsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "Fakes.h"
#include "core/MapRec.h"
#include "core/TextFile.h"
#include "link/Interpreter.h"

namespace {

// The start values are not all 0: VectorHours is 0.25, and WindSide and WindUnit are 1. Tests that
// expect "unchanged" compare with these.
NavStateRec Fresh() {
  NavStateRec n;
  ResetNavState(n, false);
  return n;
}

// The state comes in by value, so the caller's copy stays as it was and can serve several calls.
// The checksum state is thrown away, which is why sample lines here may carry a wrong sum.
NavStateRec Apply(const std::string& line, NavUpdater who = NavUpdater::GpsWindow, NavStateRec nav = Fresh()) {
  int32_t cs = 0;
  const int32_t kind = ClassifySentence(line, 5, cs);
  UpdateNavState(nav, kind, line, 5, who);
  return nav;
}

TEST(NavState, ResetKeepsWindowOnlyWhenAsked) {
  NavStateRec n;
  // All values set here differ from their reset values, so a field that the reset skips shows up.
  n.GpsWindowOpen = 1;
  n.PositionValid = 1;
  n.LatDeg = 5;
  n.VectorHours = 1;
  n.WindSide = -1;
  n.WindUnit = 2;
  ResetNavState(n, true);
  EXPECT_EQ(n.GpsWindowOpen, 1);
  EXPECT_EQ(n.PositionValid, 0);
  EXPECT_EQ(n.LatDeg, 0);
  EXPECT_EQ(n.VectorHours, 0.25);
  EXPECT_EQ(n.WindSide, 1);
  EXPECT_EQ(n.WindUnit, 1);
  ResetNavState(n, false);
  EXPECT_EQ(n.GpsWindowOpen, 0);
  // The state inside the global map is reset in place; this also leaves it clean for tests that
  // run later.
  CurrentMap.NavState.BoatSpeed = 3;
  ResetNavState(CurrentMap.NavState, false);
  EXPECT_EQ(CurrentMap.NavState.BoatSpeed, 0);
}

// ---------------------------------------------------------------------------
// Position sentences

TEST(Parsers, GgaGllRmc) {
  // One record serves all three calls, so fields left over from an earlier line would show up in
  // the later checks.
  GgaFields g;
  ParseGGA("$GPGGA,123519.00,4807.0389,N,01131.0004,E,1,08,0.947,545.4,M,46.9,M,,*47", 5, g);
  EXPECT_EQ(g.Time, "123519");
  EXPECT_EQ(g.Lat, "4807.03");  // cut, not rounded
  EXPECT_EQ(g.NS, 'N');
  EXPECT_EQ(g.Lon, "01131.00");
  EXPECT_EQ(g.EW, 'E');
  EXPECT_EQ(g.Quality, 1);
  EXPECT_EQ(g.Satellites, 8);
  // Cut like the coordinates: 0.947 gives 0.94.
  EXPECT_DOUBLE_EQ(g.Hdop, 0.94);
  ParseGGA("$GPGGA,123519,4807.0389,S,01131.0004,W,1,08,0.9*47", 10, g);  // NAVTEX: defaults
  EXPECT_EQ(g.Lat, "");
  // The line says S, so N shows that the default was written and the line not read.
  EXPECT_EQ(g.NS, 'N');
  ParseGGA("$GPGGA,,,,,,0,,,,M,,M,,*66", 5, g);
  EXPECT_EQ(g.Lat, "");  // an empty field stays empty
  EXPECT_EQ(g.Lon, "");

  GllFields l;
  ParseGLL("$GPGLL,4916.4512,S,12311.1299,W,225444.5,A*31", 2, l);
  EXPECT_EQ(l.Lat, "4916.45");
  EXPECT_EQ(l.NS, 'S');
  EXPECT_EQ(l.Lon, "12311.12");
  EXPECT_EQ(l.EW, 'W');
  EXPECT_EQ(l.Time, "225444");
  ParseGLL("$GPGLL,4916.45,N,12311.12,W,225444,V*31", 2, l);
  // With status V the position is still read, but the time comes back empty.
  EXPECT_EQ(l.Time, "");
  EXPECT_EQ(l.Lat, "4916.45");

  RmcFields r;
  ParseRMC("$GPRMC,094737.50,A,5251.0093,N,00518.8170,E,005.68,230.5,200818,1.4,E,A*1F", 5, r);
  EXPECT_EQ(r.Time, "094737");
  EXPECT_EQ(r.Lat, "5251.00");
  EXPECT_EQ(r.Lon, "00518.81");
  // The leading zeros go and one decimal stays, cut and not rounded: 005.68 gives 5.6. The course
  // loses its decimals altogether, 230.5 to 230.
  EXPECT_EQ(r.Speed, "5.6");
  EXPECT_EQ(r.Course, "230");
  EXPECT_EQ(r.Date, "200818");
  // A text no sentence can give, to show that status V leaves the speed untouched while it empties
  // the latitude. After such a line the speed may therefore belong to an earlier one.
  r.Speed = "keep";
  ParseRMC("$GPRMC,094738,V,5251.0093,N,00518.8170,E,5.6,230.5,200818*1F", 5, r);
  EXPECT_EQ(r.Time, "094738");
  EXPECT_EQ(r.Lat, "");
  EXPECT_EQ(r.Speed, "keep");
}

TEST(Update, PositionRules) {
  // Fix quality 0 with filled fields still sets the position.
  NavStateRec n = Apply("$GPGGA,123519,4807.038,N,01131.000,W,0,08,0.9,545.4,M,46.9,M,,*47");
  EXPECT_EQ(n.PositionValid, 1);
  // The first two digits are degrees and the rest minutes, cut to two decimals: 4807.038 becomes
  // 48 + 7.03 / 60 = 48.11717.
  EXPECT_NEAR(n.LatDeg, 48 + 7.03 / 60, 1e-9);
  // West is negative; the longitude has three digits of degrees, so 01131 is 11 degrees and 31
  // minutes.
  EXPECT_NEAR(n.LonDeg, -(11 + 31.0 / 60), 1e-9);
  // Empty fields set nothing, and never clear a good position.
  n = Apply("$GPGGA,,,,,,0,,,,M,,M,,*66", NavUpdater::GpsWindow, n);
  EXPECT_EQ(n.PositionValid, 1);
  EXPECT_NEAR(n.LatDeg, 48 + 7.03 / 60, 1e-9);
  // The main window does not take GGA.
  EXPECT_EQ(
      Apply("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", NavUpdater::MainWindow).PositionValid,
      0);
  // GLL with status V still sets the position; RMC with V does not.
  EXPECT_EQ(Apply("$GPGLL,4916.45,N,12311.12,W,225444,V*31").PositionValid, 1);
  EXPECT_EQ(Apply("$GPGLL,4916.45,N,12311.12,W,225444,V*31", NavUpdater::MainWindow).PositionValid, 1);
  EXPECT_EQ(Apply("$GPRMC,094737,V,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F").PositionValid, 0);

  n = Apply("$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F");
  EXPECT_EQ(n.PositionValid, 1);
  EXPECT_DOUBLE_EQ(n.BoatSpeed, 5.6);
  EXPECT_DOUBLE_EQ(n.CourseGround, 230);
  // In the GPS window the course over ground also serves as the boat's course.
  EXPECT_DOUBLE_EQ(n.BoatCourse, 230);
  n = Apply("$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F", NavUpdater::MainWindow);
  EXPECT_DOUBLE_EQ(n.BoatCourse, 230);
  // A GPS relayed by the AIS receiver gives the chart's vector too.
  EXPECT_DOUBLE_EQ(n.CourseGround, 230);

  // A short RMC keeps speed and course.
  NavStateRec before = Fresh();
  // Values that differ from the reset state, so that keeping them can be told from setting 0.
  before.BoatSpeed = 4.5;
  before.CourseGround = 90;
  // The line ends after the east/west letter: enough for a position, with no field left for speed
  // and course.
  n = Apply("$GPRMC,094737,A,5251.0093,N,00518.8170,E*1F", NavUpdater::GpsWindow, before);
  EXPECT_EQ(n.PositionValid, 1);
  EXPECT_DOUBLE_EQ(n.BoatSpeed, 4.5);
  EXPECT_DOUBLE_EQ(n.CourseGround, 90);
}

TEST(Parsers, VtgAndSatellites) {
  VtgFields v;
  ParseVTG("$GPVTG,054.7,T,034.4,M,005.58,N,010.2,K*48", 5, v);
  // The course is cut to whole degrees, 054.7 to 54, and the speed to one decimal, 005.58 to 5.5.
  EXPECT_EQ(v.Course, "54");
  EXPECT_EQ(v.Speed, "5.5");
  // An unsupported device type writes 0 over the results of the earlier call instead of leaving
  // them.
  ParseVTG("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", 0, v);
  EXPECT_EQ(v.Course, "0");
  EXPECT_EQ(v.Speed, "0");
  NavStateRec n = Apply("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48");
  EXPECT_DOUBLE_EQ(n.BoatSpeed, 5.5);
  EXPECT_DOUBLE_EQ(n.CourseGround, 54);
  EXPECT_DOUBLE_EQ(n.BoatCourse, 54);

  GsaFields a;
  ParseGSA("$GPGSA,A,3,07,08,,16,20,21,26,27,29,76,75,70,1.10,0.60,0.97*0B", a);
  EXPECT_EQ(a.Sats[0].PRN, 7);
  // The third satellite field is empty. Its slot stays with PRN 0 and the later ones do not move
  // up, so the twelfth field still lands in slot 11.
  EXPECT_EQ(a.Sats[2].PRN, 0);
  EXPECT_EQ(a.Sats[11].PRN, 70);
  EXPECT_DOUBLE_EQ(a.Pdop, 1.1);
  EXPECT_DOUBLE_EQ(a.Vdop, 0.9);
  // The root of the sum of the three squares, taken from the cut values: 1.21 + 0.36 + 0.81 =
  // 2.38, so about 1.543.
  EXPECT_NEAR(a.Dop, std::sqrt(1.1 * 1.1 + 0.6 * 0.6 + 0.9 * 0.9), 1e-12);
  // The line ends after the first of the three precision values. It is refused as a whole, and the
  // satellites of the earlier call are cleared too.
  ParseGSA("$GPGSA,A,3,07,08,10,16,20,21,26,27,29,76,75,70,1.10*0B", a);  // 16 fields
  EXPECT_EQ(a.Sats[0].PRN, 0);
  EXPECT_EQ(a.Dop, 0);

  SatelliteTable t{};
  // A leftover entry far behind the satellites of the first sentence, to show that the whole table
  // is cleared and not just the slots written.
  t[20].PRN = 99;
  ParseGSV("$GPGSV,3,1,12,07,10,333,39,08,12,279,35,10,16,158,33,16,74,249,37*73", t);
  EXPECT_EQ(t[0].PRN, 7);
  EXPECT_EQ(t[0].Azimuth, 333);
  EXPECT_EQ(t[3].SNR, 37);
  EXPECT_EQ(t[20].PRN, 0);  // sentence 1 cleared the table
  ParseGSV("$GPGSV,3,2,12,20,10,333,39*73", t);
  // Sentence 2 does not clear; it goes on at the first free slot, index 4 after the four
  // satellites of sentence 1.
  EXPECT_EQ(t[4].PRN, 20);
  // A repeated last field makes no phantom satellite.
  ParseGSV("$GPGSV,3,3,12,21,10,333,39,*73", t);
  EXPECT_EQ(t[5].PRN, 21);
  // The result counts from 1: with indexes 0 to 5 taken, the next free slot is number 7. A full
  // table gives 0.
  EXPECT_EQ(FreeSatSlot(t), 7);
  {
    // The last group is complete; the checksum field alone would make a
    // satellite 22 of elevation 22 under a count of groups that rounds up.
    SatelliteTable one{};
    ParseGSV("$GPGSV,3,1,10,21,10,333,39,22*73", one);
    EXPECT_EQ(one[0].PRN, 21);
    EXPECT_EQ(one[0].SNR, 39);
    EXPECT_EQ(FreeSatSlot(one), 2);
    for (const SatelliteRec& s : one) EXPECT_NE(s.PRN, 22);
  }
  {
    // One sentence carries four satellites at most, however long it is.
    SatelliteTable four{};
    std::string longLine = "$GPGSV,1,1,08";
    // Eight complete groups with PRN 1 to 8, twice as many as are taken.
    for (int g = 1; g <= 8; ++g) longLine += "," + std::to_string(g) + ",10,20,30";
    ParseGSV(longLine + "*00", four);
    EXPECT_EQ(four[3].PRN, 4);
    EXPECT_EQ(FreeSatSlot(four), 5);
  }
  // Beyond 24 satellites the rest is dropped.
  for (int i = 0; i < 6; ++i) ParseGSV("$GPGSV,9,2,36,31,1,2,3,32,1,2,3,33,1,2,3,34,1,2,3*00", t);
  // Six slots were taken, so 18 were free for the 24 satellites offered. Being sentence 2 of 9,
  // none of these lines clears the table.
  EXPECT_EQ(FreeSatSlot(t), 0);
  // Four sentences fill indexes 6 to 21; the fifth still places its first two satellites, 31 and
  // 32, and the rest is dropped in the middle of the sentence.
  EXPECT_EQ(t[22].PRN, 31);
  EXPECT_EQ(t[23].PRN, 32);
  // Too few fields: unchanged.
  ParseGSV("$GPGSV,1,1,01,05,1*00", t);
  // The short line is sentence 1, which would normally clear the table, so the length has to be
  // checked before the clearing.
  EXPECT_EQ(t[0].PRN, 7);
}

// ---------------------------------------------------------------------------
// Heading, depth, temperature, wind

TEST(Parsers, ValidValueTextRefusesTheEmptyText) {
  // NNN is what the parsers return for no value. A lone sign or point has no digit and is refused;
  // a comma as the decimal mark is accepted.
  const std::pair<const char*, bool> cases[] = {{"", false},  {"NNN", false}, {"0", true},    {"45.5", true},
                                                {".5", true}, {"1,5", true},  {"-3.2", true}, {"1e3", true},
                                                {"x", false}, {" ", false},   {"-", false},   {".", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidValueText(text), valid) << '"' << text << '"';
  // A shown field keeps its text when the value is empty.
  std::string shown = "5.6";
  ShowValue(shown, "");
  EXPECT_EQ(shown, "5.6");
}

TEST(Parsers, HeadingDepthTemperature) {
  // A heading of zeros is 0 (its parser says so), not the empty text.
  EXPECT_EQ(ParseHDT("$HEHDT,000,T*12"), "0");
  // Leading zeros are removed up to the point, so 000.0 becomes ".0", which still counts as a
  // number and reads as 0.
  EXPECT_EQ(ParseHDM("$HCHDM,000.0,M*12"), ".0");
  EXPECT_EQ(ParseHDT("$HEHDT,045.5,T*12"), "45.5");
  // The unit letter has to fit the sentence; a heading with the wrong letter or with none is no
  // value.
  EXPECT_EQ(ParseHDT("$HEHDT,045.5,M*12"), "NNN");
  EXPECT_EQ(ParseHDM("$HCHDM,090.1,M*12"), "90.1");
  EXPECT_EQ(ParseHDM("$HCHDM,090.1*12"), "NNN");
  NavStateRec before = Fresh();
  // Not 0, so the 0 expected next must have been written by the sentence.
  before.HeadingTrue = 77;
  NavStateRec n = Apply("$HEHDT,000,T*12", NavUpdater::GpsWindow, before);
  EXPECT_EQ(n.HeadingTrue, 0);
  n = Apply("$HCHDM,090.1,M*12", NavUpdater::MainWindow);
  EXPECT_DOUBLE_EQ(n.HeadingMag, 90.1);
  // The main window takes the magnetic heading but leaves the boat's course alone; the GPS window
  // uses it as the course as well, see below.
  EXPECT_EQ(n.BoatCourse, 0);
  EXPECT_DOUBLE_EQ(Apply("$HCHDM,090.1,M*12").BoatCourse, 90.1);

  // The expected depth is the measured one plus the offset, 12.3 - 0.5 = 11.8, and ref is the sign
  // of the offset: -1, 0 or 1. The offset field may be empty, but it has to be there.
  struct DptCase {
    const char* line;
    const char* depth;
    int32_t ref;
  } dpt[] = {
      {"$SDDPT,12.3,-0.5*00", "11.8", -1}, {"$SDDPT,12.3,0.0*00", "12.3", 0}, {"$SDDPT,12.3,*00", "12.3", 0},
      {"$SDDPT,5.4,0.4,*7E", "5.8", 1},    {"$SDDPT,abc,0.4*00", "NNN", 7},   {"$SDDPT,5.4*00", "NNN", 7},
  };
  for (const DptCase& c : dpt) {
    std::string d;
    // A value that ParseDPT does not write, so a 7 afterwards means that a refused line left the
    // reference alone.
    int32_t ref = 7;
    ParseDPT(c.line, d, ref);
    EXPECT_EQ(d, c.depth) << c.line;
    EXPECT_EQ(ref, c.ref) << c.line;
  }
  n = Apply("$SDDPT,12.3,-0.5*00");
  EXPECT_DOUBLE_EQ(n.Depth, 11.8);
  EXPECT_EQ(n.DepthRef, -1);

  EXPECT_EQ(ParseDBT("$SDDBT,7.7,f,2.3,M,1.3,F*05"), "2.3");
  EXPECT_EQ(ParseDBT("$SDDBT,7.7,f,2.3,X,1.3,F*05"), "NNN");
  // The metres and their letter are there, yet the line is refused because the fields behind them
  // are missing.
  EXPECT_EQ(ParseDBT("$SDDBT,7.7,f,2.3,M*05"), "NNN");
  // DBT has no offset, so a reference left by an earlier DPT has to go back to 0.
  before.DepthRef = 1;
  n = Apply("$SDDBT,7.7,f,2.3,M,1.3,F*05", NavUpdater::MainWindow, before);
  EXPECT_DOUBLE_EQ(n.Depth, 2.3);
  EXPECT_EQ(n.DepthRef, 0);

  EXPECT_EQ(ParseMTW("$YXMTW,17.5,C*00"), "17.5");
  // Degrees Fahrenheit are refused, not converted.
  EXPECT_EQ(ParseMTW("$YXMTW,63.5,F*00"), "NNN");
  before = Fresh();
  before.WaterTemp = 12;
  EXPECT_EQ(Apply("$YXMTW,63.5,F*00", NavUpdater::GpsWindow, before).WaterTemp, 12);  // no 0 degrees
  EXPECT_EQ(Apply("$YXMTW,63.5,F*00", NavUpdater::MainWindow, before).WaterTemp, 12);
  EXPECT_DOUBLE_EQ(Apply("$YXMTW,17.5,C*00", NavUpdater::MainWindow, before).WaterTemp, 17.5);
}

TEST(Parsers, Wind) {
  MwvFields m;
  ParseMWV("$WIMWV,57.5,R,13.0,N,A*26", m);
  EXPECT_EQ(m.Angle, "57.5");
  EXPECT_EQ(m.Speed, "13.0");
  EXPECT_EQ(m.Reference, 0);
  EXPECT_EQ(m.Unit, 1);
  // Unit letters become codes: M is 0, N is 1 and K is 2. An unknown or empty letter gives 1, the
  // same code as N, so the code alone does not prove that a unit was sent.
  const std::pair<const char*, int32_t> units[] = {{"M", 0}, {"N", 1}, {"K", 2}, {"S", 1}, {"", 1}};
  for (auto [u, code] : units) {
    ParseMWV(std::string("$WIMWV,96.6,T,11.2,") + u + ",A*2E", m);
    EXPECT_EQ(m.Reference, 1);
    EXPECT_EQ(m.Unit, code) << u;
  }
  NavStateRec n = Apply("$WIMWV,96.6,T,11.2,K,A*2E");
  EXPECT_DOUBLE_EQ(n.WindAngleTrue, 96.6);
  EXPECT_DOUBLE_EQ(n.WindSpeedTrue, 11.2);
  EXPECT_EQ(n.WindRef, 1);
  EXPECT_EQ(n.WindUnit, 2);
  n = Apply("$WIMWV,57.5,R,13.0,M,A*26", NavUpdater::MainWindow);
  // With R the values go to the relative pair, with T, as above, to the true pair; WindUnit is
  // shared by both.
  EXPECT_DOUBLE_EQ(n.WindAngleRel, 57.5);
  EXPECT_DOUBLE_EQ(n.WindSpeedRel, 13.0);
  EXPECT_EQ(n.WindUnit, 0);
  // Neither R nor T: nothing changes.
  NavStateRec before = Fresh();
  before.WindSpeedRel = 3;
  n = Apply("$WIMWV,57.5,Q,13.0,N,A*26", NavUpdater::GpsWindow, before);
  EXPECT_EQ(n.WindSpeedRel, 3);
  EXPECT_EQ(n.WindAngleRel, 0);

  VwrFields w;
  ParseVWR("$IIVWR,045,L,12.5,N,6.4,M,23.1,K*00", w);
  // Unlike the headings, this angle keeps its leading zero; the number read from it is the same.
  EXPECT_EQ(w.Angle, "045");
  EXPECT_EQ(w.Side, -1);
  EXPECT_EQ(w.Speed, "12.5");
  ParseVWR("$IIVWR,045,L,12.5,M,6.4,M,23.1,K*00", w);
  // The speed is read from the first speed field and only in N; the later M and K fields do not
  // stand in for it.
  EXPECT_EQ(w.Speed, "NNN");
  ParseVWR("$IIVWR,045,X,12.5,N,6.4,M,23.1,K*00", w);
  // Without L or R the angle has no side and is refused.
  EXPECT_EQ(w.Angle, "NNN");
  n = Apply("$IIVWR,045,L,12.5,N,6.4,M,23.1,K*00");
  EXPECT_DOUBLE_EQ(n.WindAngle, 45);
  // WindAngle keeps the angle to one side, 45, with the side in WindSide; WindAngleRel counts the
  // full circle, so 45 to the left is 360 - 45 = 315.
  EXPECT_DOUBLE_EQ(n.WindAngleRel, 315);
  EXPECT_EQ(n.WindSide, -1);
  EXPECT_DOUBLE_EQ(n.WindSpeedRel, 12.5);

  // VWT: only the main window.
  EXPECT_EQ(Apply("$IIVWT,030,R,10.0,N,5.1,M*00").WindSpeedTrue, 0);
  n = Apply("$IIVWT,030,L,10.0,N,5.1,M*00", NavUpdater::MainWindow);
  EXPECT_DOUBLE_EQ(n.WindSpeedTrue, 10);
  // Left again, counted round the circle: 360 - 30 = 330.
  EXPECT_DOUBLE_EQ(n.WindAngleTrue, 330);

  MwdFields d;
  ParseMWD("$WIMWD,328.2,T,326.8,M,011.2,N,5.8,M*61", d);
  EXPECT_EQ(d.DirTrue, "328.2");
  EXPECT_EQ(d.DirMag, "326.8");
  EXPECT_EQ(d.Speed, "11.2");
  // Differs from the 1 that an accepted MWD sets.
  before.WindUnit = 0;
  n = Apply("$WIMWD,328.2,T,326.8,M,11.2,N,5.8,M*61", NavUpdater::GpsWindow, before);
  EXPECT_DOUBLE_EQ(n.WindDirTrue, 328.2);
  EXPECT_DOUBLE_EQ(n.WindSpeedTrue, 11.2);
  EXPECT_EQ(n.WindRef, 1);
  EXPECT_EQ(n.WindUnit, 1);
  n = Apply("$WIMWD,328.2,T,326.8,M,5.8,M,,*61", NavUpdater::GpsWindow, before);
  // The speed is not in N, and the sentence is then refused as a whole: even its good direction is
  // not taken.
  EXPECT_EQ(n.WindDirTrue, 0);

  VhwFields h;
  ParseVHW("$SDVHW,231.3,T,229.9,M,06.6,N,12.3,K*71", h);
  EXPECT_EQ(h.HeadingTrue, "231.3");
  EXPECT_EQ(h.Speed, "6.6");
  n = Apply("$SDVHW,231.3,T,229.9,M,6.6,N,12.3,K*71");
  EXPECT_DOUBLE_EQ(n.HeadingTrue, 231.3);
  EXPECT_DOUBLE_EQ(n.HeadingMag, 229.9);
  // The true heading becomes the course in the GPS window; the magnetic one in the same sentence
  // does not.
  EXPECT_DOUBLE_EQ(n.BoatCourse, 231.3);
  // The speed through water is no speed over ground, in either window.
  EXPECT_EQ(n.BoatSpeed, 0);
  // A 0 alone could be a real speed; the given flag tells a value that was sent from one that was
  // not.
  EXPECT_FALSE(NavIsGiven(n, nvBoatSpeed));
  EXPECT_DOUBLE_EQ(n.SpeedWater, 6.6);
  n = Apply("$SDVHW,231.3,T,229.9,M,6.6,N,12.3,K*71", NavUpdater::MainWindow);
  EXPECT_EQ(n.BoatSpeed, 0);
  EXPECT_DOUBLE_EQ(n.SpeedWater, 6.6);
  // Each value from its own field: an empty one or one in another unit
  // leaves only its own value not given.
  for (const char* line : {"$SDVHW,231.3,T,,M,6.6,N,12.3,K*71", "$SDVHW,231.3,T,229.9,X,6.6,N,12.3,K*71"}) {
    n = Apply(line);
    EXPECT_DOUBLE_EQ(n.HeadingTrue, 231.3) << line;
    EXPECT_DOUBLE_EQ(n.SpeedWater, 6.6) << line;
    EXPECT_FALSE(NavIsGiven(n, nvHeadingMag)) << line;
  }
}

// ---------------------------------------------------------------------------
// Navigation and status sentences

TEST(Parsers, RouteTimeAndStatus) {
  RmbFields b;
  ParseRMB("$GPRMB,A,0.66,L,003,004,4917.2412,N,12309.5712,W,001.3,052.5,000.5,V*20", 5, b);
  EXPECT_EQ(b.Xte, "0.66");
  EXPECT_EQ(b.Steer, 'L');
  EXPECT_EQ(b.Origin, "003");
  EXPECT_EQ(b.Destination, "004");
  EXPECT_EQ(b.Lat, "4917.24");
  EXPECT_EQ(b.Lon, "12309.57");
  EXPECT_EQ(b.EW, 'W');
  EXPECT_EQ(b.Range, "1.3");
  EXPECT_EQ(b.Bearing, "52.5");
  EXPECT_EQ(b.Closing, "0.5");
  // Empty fields get placeholder texts instead of empty ones, and overwrite those of the line
  // before.
  ParseRMB("$GPRMB,V,,,,,,,,,,,,A,S*0E", 5, b);
  EXPECT_EQ(b.Origin, "------");
  EXPECT_EQ(b.Lat, "0000.00");
  EXPECT_EQ(b.Range, "0.0");

  BwcFields c;
  ParseBWC("$GPBWC,081837.5,,,,,,T,,M,,N,*13", 5, c);
  EXPECT_EQ(c.Time, "081837");
  EXPECT_EQ(c.Id, "------");
  EXPECT_EQ(c.Lat, "0000.00");
  EXPECT_EQ(c.Lon, "00000.00");
  EXPECT_EQ(c.NS, 'N');
  // The default longitude letter is W and the default latitude letter N.
  EXPECT_EQ(c.EW, 'W');
  ParseBWC("$GPBWC,220516,5130.0234,N,00046.3421,W,213.8,T,218.0,M,0004.6,N,EGLM*21", 3, c);
  EXPECT_EQ(c.Lat, "5130.02");
  EXPECT_EQ(c.Bearing, "213.8");
  EXPECT_EQ(c.Distance, "4.6");
  EXPECT_EQ(c.Id, "EGLM");
  ParseBWC("$GPBWC,220516,5130.02,N,00046.34,W,213.8,T,218.0,M,0004.6,N,EGLM*21", 4, c);  // Magellan
  // The line is complete, but for device type 4 it is not read, and the fields go back to their
  // defaults.
  EXPECT_EQ(c.Id, "------");
  EXPECT_EQ(c.Time, "");

  ZtgFields z;
  ParseZTG("$GPZTG,145832.12,042359.17,WPT*24", 5, z);
  EXPECT_EQ(z.Time, "145832");
  EXPECT_EQ(z.TimeToGo, "042359");
  EXPECT_EQ(z.Id, "WPT");
  ParseZTG("$GPZTG,145832.12,042359.17,*24", 5, z);
  EXPECT_EQ(z.Id, "------");

  XteFields x;
  ParseXTE("$GPXTE,A,A,0.67,L,N*6F", 5, x);
  EXPECT_EQ(x.Xte, "0.67");
  EXPECT_EQ(x.Direction, 'L');
  ParseXTE("$GPXTE,A,A,0.67*6F", 5, x);
  // Without the direction field the line is too short, and the 0.67 in it is not used.
  EXPECT_EQ(x.Xte, "0.0");

  // The date is day, month and year put together, and the year may have two or four digits. A day
  // of one digit or an empty date gives 999999.
  const std::pair<const char*, const char*> zda[] = {
      {"$GPZDA,094737,20,08,2018,-01,00*6B", "20082018"},
      {"$GPZDA,094737,20,08,18,-01,00*6B", "200818"},
      {"$GPZDA,094737,2,08,2018,-01,00*6B", "999999"},
      {"$GPZDA,094737,,,,,*6B", "999999"},
  };
  for (auto [line, date] : zda) {
    ZdaFields f;
    ParseZDA(line, 5, f);
    EXPECT_EQ(f.Date, date) << line;
  }
  ZdaFields f;
  ParseZDA("$GPZDA,094737.25,20,08,2018,-01,00*6B", 5, f);
  EXPECT_EQ(f.Time, "094737");
  EXPECT_EQ(f.ZoneHours, "-01");

  StatusRec s;
  // Left over on purpose, to show that the parser clears the text.
  s.StatusText = "old";
  ParsePNMLS("$PNMLS,27,12,30*00", 6, s);
  EXPECT_EQ(s.Manufacturer, 5);
  EXPECT_EQ(s.StatusText, "");
  EXPECT_EQ(s.SignalLevel, 27);
  EXPECT_EQ(s.Threshold, 12);
  EXPECT_EQ(s.Interval, 30);
  ParsePNMLS("$PNMLS,27,12,30*00", 10, s);
  // Device type 10 gives -1 for the levels, which cannot be mistaken for a measured 0.
  EXPECT_EQ(s.SignalLevel, -1);
  EXPECT_EQ(s.Interval, -1);
}

// ---------------------------------------------------------------------------
// Real logs

// Classify, parse and update one line the way the windows do.
void Feed(NavStateRec& nav, NavUpdater who, const std::string& line, int32_t device, SatelliteTable& sats) {
  // The checksum rule stands before the update, so a refused line changes neither the state nor
  // the satellites. The main window is judged by the rules of the AIS port.
  int32_t cs = 0;
  const int32_t kind = ClassifySentence(line, device, cs);
  const SentenceReceiver r = who == NavUpdater::GpsWindow ? SentenceReceiver::LiveGps : SentenceReceiver::AisPort;
  if (!ReceiverAcceptsChecksum(r, kind, cs, line)) return;
  UpdateNavState(nav, kind, line, device, who);
  // Only the satellites are handed back to the caller. The other records are dropped; these
  // parsers run just to show that real lines do not make them fail.
  switch (kind) {
    case skGSV: ParseGSV(line, sats); break;
    case skGSA: {
      GsaFields a;
      ParseGSA(line, a);
      break;
    }
    case skRMB: {
      RmbFields b;
      ParseRMB(line, device, b);
      break;
    }
    case skBWC: {
      BwcFields b;
      ParseBWC(line, device, b);
      break;
    }
    case skZTG: {
      ZtgFields z;
      ParseZTG(line, device, z);
      break;
    }
    case skXTE: {
      XteFields x;
      ParseXTE(line, device, x);
      break;
    }
    case skZDA: {
      ZdaFields z;
      ParseZDA(line, device, z);
      break;
    }
    case skPNMLS: {
      StatusRec s;
      ParsePNMLS(line, device, s);
      break;
    }
    default: break;
  }
}

TEST(RealLogs, InstrumentBusGivesTheLastValues) {
  NavStateRec nav = Fresh();
  SatelliteTable sats{};
  // One state goes through the whole log, so each check below sees the last line that set its
  // value, whatever came before.
  for (const std::string& line : tf::SplitLines(ReadFile(TestData("nmea/bundg-head.log"))))
    Feed(nav, NavUpdater::GpsWindow, line, 5, sats);
  EXPECT_EQ(nav.PositionValid, 1);
  EXPECT_NEAR(nav.LatDeg, 52 + 51.00 / 60, 1e-9);  // last RMC, minutes cut to 2 decimals
  EXPECT_NEAR(nav.LonDeg, 5 + 18.80 / 60, 1e-9);
  EXPECT_DOUBLE_EQ(nav.BoatSpeed, 6.7);  // last VTG
  EXPECT_DOUBLE_EQ(nav.CourseGround, 231);
  EXPECT_DOUBLE_EQ(nav.BoatCourse, 231);
  EXPECT_DOUBLE_EQ(nav.HeadingTrue, 234.3);  // last VHW
  EXPECT_DOUBLE_EQ(nav.HeadingMag, 232.9);
  EXPECT_DOUBLE_EQ(nav.SpeedWater, 6.7);
  EXPECT_DOUBLE_EQ(nav.Depth, 5.8);  // DPT 5.4 + 0.4 after DBT
  EXPECT_EQ(nav.DepthRef, 1);
  EXPECT_DOUBLE_EQ(nav.WindDirTrue, 328.0);  // MWD
  EXPECT_DOUBLE_EQ(nav.WindAngleRel, 58.7);  // MWV R
  EXPECT_DOUBLE_EQ(nav.WindSpeedRel, 12.0);
  EXPECT_DOUBLE_EQ(nav.WindAngleTrue, 93.9);  // MWV T
  EXPECT_DOUBLE_EQ(nav.WindSpeedTrue, 11.5);
  EXPECT_EQ(nav.WindRef, 1);
  EXPECT_EQ(nav.WaterTemp, 0);  // MTW with an empty value
  // More than 1 means that a satellite was stored and that the table is not full, since a full one
  // gives 0.
  EXPECT_GT(FreeSatSlot(sats), 1);
}

TEST(RealLogs, EveryCorpusLineWithoutFault) {
  std::vector<std::string> files = {TestData("nmea/bundg-head.log"), TestData("nmea/hemi-head.log")};
  const std::string corpus = std::string(ZORVANT_CORPUS) + "/nmea";
  std::error_code ec;
  // The folder is optional; the overload with an error code does not throw when it is missing, and
  // the two log heads are read in any case.
  if (std::filesystem::is_directory(corpus, ec))
    for (const auto& e : std::filesystem::directory_iterator(corpus)) files.push_back(e.path().string());
  size_t lines = 0;
  for (const std::string& file : files) {
    for (int32_t device : {1, 3, 4, 5, 6}) {
      // One state per window, since both get the same lines and would otherwise overwrite each
      // other's values.
      NavStateRec gps = Fresh(), main = Fresh();
      SatelliteTable sats{};
      for (const std::string& line : tf::SplitLines(ReadFile(file))) {
        Feed(gps, NavUpdater::GpsWindow, line, device, sats);
        Feed(main, NavUpdater::MainWindow, line, device, sats);
        // Counted once per device type, so 201 lines are enough to pass the limit of 1000 over the
        // five types.
        ++lines;
      }
      EXPECT_TRUE(std::isfinite(gps.LatDeg) && std::isfinite(gps.BoatSpeed)) << file;
      EXPECT_LE(std::abs(gps.LatDeg), 90) << file;
    }
  }
  EXPECT_GT(lines, 1000u);
}

// The live values of the navigation state, by name, with their given flag
// (nvCount for the codes that go with a value).
struct NavField {
  // The name is also the key by which FedBy finds a value, so it has to match the text in FeedsOf.
  // A misspelt name there counts as a value that no field feeds.
  const char* name;
  double (*get)(const NavStateRec&);
  NavValue flag;
};
// The member's name becomes the text, and a lambda without captures becomes the function pointer;
// the cast lets integer and floating members share one type.
#define NAV_FIELD(f, v)                                                  \
  {                                                                      \
#f, [](const NavStateRec& n) { return static_cast<double>(n.f); }, v \
  }
const NavField kNavFields[] = {
    NAV_FIELD(PositionValid, nvPosition),
    NAV_FIELD(LatDeg, nvPosition),
    NAV_FIELD(LonDeg, nvPosition),
    NAV_FIELD(Depth, nvDepth),
    NAV_FIELD(WaterTemp, nvWaterTemp),
    NAV_FIELD(DepthRef, nvCount),
    NAV_FIELD(WindDirTrue, nvWindDirTrue),
    NAV_FIELD(WindAngle, nvWindAngle),
    NAV_FIELD(WindAngleRel, nvWindAngleRel),
    NAV_FIELD(WindAngleTrue, nvWindAngleTrue),
    NAV_FIELD(WindSpeedRel, nvWindSpeedRel),
    NAV_FIELD(WindSpeedTrue, nvWindSpeedTrue),
    NAV_FIELD(WindRef, nvCount),
    NAV_FIELD(WindSide, nvCount),
    NAV_FIELD(WindUnit, nvCount),
    NAV_FIELD(BoatSpeed, nvBoatSpeed),
    NAV_FIELD(SpeedWater, nvSpeedWater),
    NAV_FIELD(BoatCourse, nvBoatCourse),
    NAV_FIELD(CourseGround, nvCourseGround),
    NAV_FIELD(HeadingMag, nvHeadingMag),
    NAV_FIELD(HeadingTrue, nvHeadingTrue),
};
#undef NAV_FIELD

// A state whose every value differs from anything a sentence sets.
NavStateRec Marked() {
  // PositionValid stays 0, so a position that gets stored shows there as well as in the degrees.
  NavStateRec n = Fresh();
  // 777.25 has an exact binary form, so the comparisons with == need no tolerance.
  n.LatDeg = n.LonDeg = n.Depth = n.WaterTemp = n.WindDirTrue = n.WindAngle = n.WindAngleRel = n.WindAngleTrue =
      n.WindSpeedRel = n.WindSpeedTrue = n.BoatSpeed = n.SpeedWater = n.BoatCourse = n.CourseGround = n.HeadingMag =
          n.HeadingTrue = 777.25;
  n.DepthRef = n.WindRef = n.WindSide = n.WindUnit = 7;
  return n;
}

TEST(EmptyFields, LogSpeedWithoutTrueHeading) {
  // A paddle-wheel log with a magnetic compass: each value from its own field.
  const NavStateRec rmc = Apply("$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,30.0,200818,1.4,E,A*1F");
  // The checks below rest on this course; without it, "the course stays" would prove nothing.
  ASSERT_DOUBLE_EQ(rmc.BoatCourse, 30);
  for (NavUpdater who : {NavUpdater::GpsWindow, NavUpdater::MainWindow}) {
    const NavStateRec n = Apply("$IIVHW,,T,25.0,M,5.9,N,10.9,K*00", who, rmc);
    // The log's 5.9 and the GPS's 5.6 differ, so a mix-up of the two speeds would be seen.
    EXPECT_DOUBLE_EQ(n.SpeedWater, 5.9);
    EXPECT_DOUBLE_EQ(n.HeadingMag, 25);
    EXPECT_DOUBLE_EQ(n.BoatCourse, 30);  // no true heading: the course stays
    EXPECT_FALSE(NavIsGiven(n, nvHeadingTrue));
    // The speed over ground stays the GPS's.
    EXPECT_DOUBLE_EQ(n.BoatSpeed, 5.6);
  }
  // Empty speed and course of RMC and VTG are no 0 kn and no course north.
  const char* lines[] = {"$GPRMC,094738,A,5251.0084,N,00518.8149,E,,,200818,1.4,E,A*00", "$GPVTG,,T,,M,,N,,K*00",
                         "$HEHDT,,T*00", "$YXMTW,,C*00", "$SDDBT,,f,,M,,F*00", "$SDDPT,,0.4*00",
                         "$WIMWV,,R,,N,A*00", "$WIMWV,57.5,R,13.0,,A*00", "$IIVWR,045,L,,N,6.4,M,23.1,K*00"};
  for (NavUpdater who : {NavUpdater::GpsWindow, NavUpdater::MainWindow}) {
    const NavStateRec marked = Marked();
    for (const char* line : lines) {
      const NavStateRec n = Apply(line, who, marked);
      // These are compared after all lines, including those of other kinds, so a sentence that
      // writes a value not its own fails too.
      EXPECT_EQ(n.BoatSpeed, 777.25) << line;
      EXPECT_EQ(n.BoatCourse, 777.25) << line;
      EXPECT_EQ(n.HeadingTrue, 777.25) << line;
      EXPECT_EQ(n.WaterTemp, 777.25) << line;
      EXPECT_EQ(n.Depth, 777.25) << line;
      // ParseMWV gives unit code 1 for an empty unit, yet the update refuses that line: a speed
      // without its unit is not taken as N.
      EXPECT_EQ(n.WindSpeedRel, 777.25) << line;
    }
  }
  // A position without its hemisphere is no position.
  for (const char* line : {"$GPGGA,125106,3854.5087,N,07726.4523,,8,10,2.0,268.8,M,-33.9,M,,*00",
                           "$GPGLL,3854.5087,,07726.4523,W,125106,A*00",
                           "$GPRMC,125106,A,3854.5087,N,07726.4523,,5.6,30.0,200818,,*00"})
    EXPECT_EQ(Apply(line).PositionValid, 0) << line;
}

// The fields (numbered as NmeaField does) that each value of a kind comes
// from; a value fed by several fields needs all of them.
struct Feeds {
  std::vector<int32_t> fields;
  std::vector<const char*> values;
};
// Field 1 is the sentence id, so field 2 is the first one behind a comma. Kinds that set no value
// give an empty list.
std::vector<Feeds> FeedsOf(int32_t kind, NavUpdater who) {
  const bool gps = who == NavUpdater::GpsWindow;
  const std::vector<const char*> pos = {"PositionValid", "LatDeg", "LonDeg"};
  switch (kind) {
    case skGGA: return {{{3, 4, 5, 6}, pos}};
    case skGLL: return {{{2, 3, 4, 5}, pos}};
    case skRMC: {
      const std::vector<const char*> course = {"BoatCourse", "CourseGround"};
      // The position fields stand in all three groups: an RMC without a complete position gives no
      // speed or course either. Speed and course do not depend on each other.
      return {{{3, 4, 5, 6, 7}, pos}, {{3, 4, 5, 6, 7, 8}, {"BoatSpeed"}}, {{3, 4, 5, 6, 7, 9}, course}};
    }
    case skVTG:
      // The GPS window takes speed and course separately; the main window, below, takes both or
      // neither.
      if (gps) return {{{6}, {"BoatSpeed"}}, {{2}, {"BoatCourse", "CourseGround"}}};
      return {{{2, 6}, {"BoatSpeed", "BoatCourse", "CourseGround"}}};
    case skHDM:
      return {{{2, 3},
               gps ? std::vector<const char*>{"HeadingMag", "BoatCourse"} : std::vector<const char*>{"HeadingMag"}}};
    case skHDT:
      return {{{2, 3},
               gps ? std::vector<const char*>{"HeadingTrue", "BoatCourse"} : std::vector<const char*>{"HeadingTrue"}}};
    case skVHW:
      return {
          {{2, 3},
           gps ? std::vector<const char*>{"HeadingTrue", "BoatCourse"} : std::vector<const char*>{"HeadingTrue"}},
          {{4, 5}, {"HeadingMag"}},
          {{6, 7}, {"SpeedWater"}}};
    // The offset, field 3, is left out because an empty one counts as 0 and does not take the
    // depth away.
    case skDPT: return {{{2}, {"Depth", "DepthRef"}}};
    case skDBT: return {{{4, 5}, {"Depth", "DepthRef"}}};
    case skMTW: return {{{2, 3}, {"WaterTemp"}}};
    case skMWD: return {{{2, 3, 6, 7}, {"WindRef", "WindUnit", "WindDirTrue", "WindSpeedTrue"}}};
    // A line sets the relative or the true pair, as its reference letter says. Both are listed;
    // the pair that is not set is the same before and after, so it passes either way.
    case skMWV:
      return {
          {{2, 3, 4, 5}, {"WindRef", "WindUnit", "WindSpeedRel", "WindAngleRel", "WindSpeedTrue", "WindAngleTrue"}}};
    case skVWR: return {{{2, 3, 4, 5}, {"WindAngle", "WindSpeedRel", "WindSide", "WindAngleRel"}}};
    case skVWT: return {{{2, 3, 4, 5}, {"WindSpeedTrue", "WindSide", "WindAngleTrue"}}};
    default: return {};
  }
}

// One group must hold both the field and the value. The std::string makes the comparison go by
// content and not by pointer.
bool FedBy(const std::vector<Feeds>& feeds, const std::string& value, int32_t field) {
  for (const Feeds& f : feeds)
    if (std::find(f.fields.begin(), f.fields.end(), field) != f.fields.end())
      for (const char* v : f.values)
        if (value == v) return true;
  return false;
}

// The line with field k (NmeaField's numbering) replaced.
std::string WithField(const std::string& line, const std::vector<size_t>& commas, size_t k, const std::string& text) {
  // commas[k] is the comma in front of the field, and the field runs to the next comma or, for the
  // last one, to the end of the line. Both commas stay, so the other fields keep their numbers.
  const size_t end = k + 1 < commas.size() ? commas[k + 1] : line.size();
  return line.substr(0, commas[k] + 1) + text + line.substr(end);
}

// Every handled sentence of the real logs with each field emptied in turn:
// the values that field feeds are not given (they keep what they held);
// every other value is set exactly as the whole sentence sets it.
TEST(EmptyFields, EmptiedFieldTakesOnlyItsOwnValues) {
  const std::string corpus = std::string(ZORVANT_CORPUS) + "/nmea";
  std::vector<std::string> files = {TestData("nmea/bundg-head.log"), TestData("nmea/hemi-head.log")};
  std::error_code ec;
  if (std::filesystem::is_directory(corpus, ec))
    for (const auto& e : std::filesystem::directory_iterator(corpus)) files.push_back(e.path().string());
  size_t checked = 0, failed = 0;
  for (const std::string& file : files) {
    for (std::string line : tf::SplitLines(ReadFile(file))) {
      // The star and the sum go first, so the last field is plain data and no emptied line carries
      // the sum of the whole one.
      if (const size_t star = line.find('*'); star != std::string::npos) line.resize(star);
      int32_t cs = 0;
      // The kind is found once, from the whole line, and used for its emptied forms too; a shorter
      // line could otherwise fall below the minimum length and become another kind.
      const int32_t kind = ClassifySentence(line, 5, cs);
      std::vector<size_t> commas;
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == ',') commas.push_back(i);
      for (NavUpdater who : {NavUpdater::GpsWindow, NavUpdater::MainWindow}) {
        const NavStateRec before = Marked();
        NavStateRec whole = before;
        // This call also fills whole, the state all emptied lines are compared with; kinds this
        // window does not handle are skipped.
        if (!UpdateNavState(whole, kind, line, 5, who).handled) continue;
        const std::vector<Feeds> feeds = FeedsOf(kind, who);
        for (size_t k = 0; k < commas.size(); ++k) {
          // The text behind the first comma, k = 0, is field 2.
          const int32_t field = static_cast<int32_t>(k) + 2;
          const std::string emptied = WithField(line, commas, k, "");
          NavStateRec n = before;
          UpdateNavState(n, kind, emptied, 5, who);
          // An empty depth offset counts as 0.
          NavStateRec expected = whole;
          // For $SDDPT,5.4,0.4 the expected depth is therefore 5.4 with reference 0, not the 5.8
          // of the whole line.
          if (kind == skDPT && field == 3) {
            expected = before;
            UpdateNavState(expected, kind, WithField(line, commas, k, "0"), 5, who);
          }
          ++checked;
          for (const NavField& v : kNavFields) {
            const bool fed = FedBy(feeds, v.name, field) && !(kind == skDPT && field == 3);
            const NavStateRec& want = fed ? before : expected;
            // The fix quality of GGA and the status of GLL decide whether the
            // position is a fix: emptied, it is stored but not given.
            const bool fixField = (kind == skGGA || kind == skGLL) && field == 7 && v.flag == nvPosition;
            // Both sides come from the same calculation on the same texts, so they must be equal
            // to the last bit.
            bool ok = v.get(n) == v.get(want);
            // nvCount is no flag of its own and is not looked up. For a fix field the value is
            // expected from the whole line but the flag from before, so the two are checked apart.
            if (v.flag != nvCount) ok = ok && NavIsGiven(n, v.flag) == NavIsGiven(fixField ? before : want, v.flag);
            if (!ok) ++failed;
            EXPECT_TRUE(ok) << v.name << " = " << v.get(n) << (fed ? " (fed by the emptied field)" : "") << " from "
                            << emptied << " (whole: " << v.get(whole) << ")";
          }
        }
      }
    }
  }
  EXPECT_EQ(failed, 0u) << "of " << checked << " emptied lines";
  // Without this, missing or empty logs would pass with nothing checked.
  EXPECT_GT(checked, 500u);
}

TEST(RealLogs, GarbledAndShortLines) {
  // Every prefix of real sentences, and bytes of every value: no fault, no
  // position from a cut line.
  const std::string samples[] = {
      "$GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A*1F",
      "$GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,*4B",
      "$GPGSV,3,1,12,07,10,333,39,08,12,279,35,10,16,158,33,16,74,249,37*73",
      "$GPGSA,A,3,07,08,10,16,20,21,26,27,29,76,75,70,1.10,0.60,0.90*0B",
      "$SDDPT,5.3,0.4,*79",
      "$IIVWR,045,L,12.5,N,6.4,M,23.1,K*00",
      "$PNMLS,27,12,30*00",
  };
  for (const std::string& s : samples) {
    // From the empty line up to and including the whole one.
    for (size_t n = 0; n <= s.size(); ++n) {
      NavStateRec nav = Fresh();
      SatelliteTable sats{};
      Feed(nav, NavUpdater::GpsWindow, s.substr(0, n), 5, sats);
      // The same state and satellites go on through the other window, with another device type.
      Feed(nav, NavUpdater::MainWindow, s.substr(0, n), 6, sats);
    }
  }
  // The field holds all byte values, among them 0, the comma, the star and the dollar sign, so it
  // splits into odd fields. The string keeps its length in spite of the 0 byte.
  std::string odd = "$GPGGA,";
  for (int b = 0; b < 256; ++b) odd += static_cast<char>(b);
  odd += ",,,*";
  NavStateRec nav = Fresh();
  SatelliteTable sats{};
  // One step beyond the kinds 1 to 25 at the top, and 0 and -1 at the bottom. The kind passed need
  // not fit the line, so these updates meet fields of the wrong sort.
  for (int32_t kind = -1; kind <= 26; ++kind) {
    UpdateNavState(nav, kind, odd, 5, NavUpdater::GpsWindow);
    UpdateNavState(nav, kind, odd, 5, NavUpdater::MainWindow);
  }
  ParseGSV(odd, sats);
  // The state is shared by all those calls, so one of them storing a position would be enough to
  // fail.
  EXPECT_EQ(nav.PositionValid, 0);
  // A position without its minutes is refused.
  EXPECT_EQ(Apply("$GPGLL,52,N,005,E,094736,A*00").PositionValid, 0);
}

}  // namespace
