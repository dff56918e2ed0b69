/*
 * Checks how a wind forecast gets from two text files, a summary in INI form and a dump of
 * numbers, into a TGRIBClass store, and the helpers that parse record keys, format dates, turn u
 * and v into a wind and place grid nodes. Most load tests write both files into a TempDir, tell a
 * ScriptedPrompt which boxes to expect, then construct the store. Passing true to the constructor
 * loads at once, so files and expectations have to be ready before that line. CurrentGrib and the
 * program directory are process-wide, and the tests that set them clear them again.
 */
#include "grib/dd_grib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

const char* const kU = "u wind [m/s]";
const char* const kV = "v wind [m/s]";

// Builds a key of nine fields parted by @: time, nx, ny, lat1, lat2, lon1, lon2, base date and
// description. The grid argument supplies two of them, so "3@2" means nx 3 and ny 2; a grid
// without its own @ would make the key one field short.
std::string Key(const std::string& time, const std::string& desc, const std::string& grid = "3@2") {
  return time + "@" + grid + "@52.000000@51.000000@2.000000@4.000000@2024060112@" + desc;
}

// One dump record of the 3 x 2 grid: value i is base + i.
std::string Record(double base, const std::string& eol, const std::string& header = "3 2") {
  std::string s = header + eol;
  // A base of 1e21 does not change when i is added, because a double that large cannot hold the
  // difference. Such a record has the same huge value at all six nodes, which the tests of
  // undefined values rely on.
  for (int i = 0; i < 6; ++i) s += num::FormatGeneral(base + i, 6) + eol;
  return s;
}

// One record to be written. The defaults let a row give just time, description and base, which
// then stands for a latitude/longitude grid with no level named and nothing to report about
// decoding.
struct Part {
  std::string time;
  std::string desc;
  double base;
  int gridType = 0;
  int levelType = -1;  // -1: the dump line does not name the level
  // Its unit follows from levelType: hPa for 100, metres above ground for 105, ten-thousandths for
  // the sigma level 107. It is written to the summary only when levelType is 0 or more.
  int levelValue = 0;
  // The two reasons add up, so 3 means both: complex packing and values that do not fit.
  int undecoded = 0;  // why the converter did not decode the values (1 complex packing, 2 not fitting the grid)
};

// Writes the summary and the dump of the given records in file order as
// Aeolyx does: one "records" key per distinct key and, unless left out as
// older summaries do, the "dump" section with each record's key and grid.
std::string WriteForecast(const TempDir& dir, const std::vector<Part>& parts, const std::string& eol = "\r\n",
                          int badHeaderAt = 0, bool withDumpSection = true) {
  // Distinct keys in order of first appearance; the position plus one is the number a dump line
  // refers to. For kTwoLevels the five records share four keys, so the dump lines begin 1=1, 2=1,
  // 3=2, 4=3 and 5=4.
  std::vector<std::string> keys;
  std::string dumpSection = "[dump]\r\n";
  std::string dump;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string key = Key(parts[i].time, parts[i].desc);
    auto at = std::find(keys.begin(), keys.end(), key);
    // The insertion may move the vector's storage, so the iterator is taken anew from insert
    // before the position is computed from it.
    if (at == keys.end()) at = keys.insert(keys.end(), key);
    dumpSection += std::to_string(i + 1) + "=" + std::to_string(at - keys.begin() + 1) + "@" +
                   std::to_string(parts[i].gridType) + "@0";
    if (parts[i].levelType >= 0)
      dumpSection += "@" + std::to_string(parts[i].levelType) + "@" + std::to_string(parts[i].levelValue);
    // This field comes straight after the level pair. A part that sets undecoded therefore needs a
    // levelType too, or the number would stand where the level type belongs.
    if (parts[i].undecoded != 0) dumpSection += "@" + std::to_string(parts[i].undecoded);
    dumpSection += "\r\n";
    // badHeaderAt counts records from 1, so the default 0 matches none. The spoiled record agrees
    // with itself, 4 x 2 and eight values, and contradicts only the 3 x 2 of its key. A reader can
    // thus step over it and find the next header. The value 99 would give it away if it were
    // stored after all.
    if (static_cast<int>(i + 1) == badHeaderAt) {
      dump += "4 2" + eol;
      for (int k = 0; k < 8; ++k) dump += "99" + eol;
    } else {
      dump += Record(parts[i].base, eol);
    }
  }
  // nrec counts the records in the dump, not the keys. When several records share a key it is
  // larger than the number of lines under "records".
  std::string ini = "[grib]\r\nconst=1\r\nnrec=" + std::to_string(parts.size()) +
                    "\r\n[data]\r\n1=u wind [m/s]\r\n2=v wind [m/s]\r\ngribfile=test.grb\r\n[records]\r\n";
  for (size_t k = 0; k < keys.size(); ++k) ini += std::to_string(k + 1) + "=" + keys[k] + "\r\n";
  if (withDumpSection) ini += dumpSection;
  WriteFile(dir.file("ZORVANT_grib.INI"), ini);
  WriteFile(dir.file("ZORVANT_grib.dat"), dump);
  // Only the dump's path is returned and handed to the store; the summary has to lie beside it
  // under its own name.
  return dir.file("ZORVANT_grib.dat");
}

// The bases are chosen so that forecast number id has u from 20 * id - 10 and v from 20 * id: 10
// and 20 for the analysis, 30 and 40 for 6 h, 50 and 60 for 12 h. ExpectWinds computes its values
// from this, so the two have to change together.
const std::vector<Part> kAlternating = {{"anl:", kU, 10},      {"anl:", kV, 20},       {"6hr fcst:", kU, 30},
                                        {"6hr fcst:", kV, 40}, {"12hr fcst:", kU, 50}, {"12hr fcst:", kV, 60}};

// Expects kAlternating as loaded, with ids 1 to 3 in order of time. A failing ASSERT here returns
// from this function only; the calling test goes on.
void ExpectWinds(TGRIBClass& g) {
  ASSERT_EQ(g.Count(), 3);
  const char* forecasts[] = {"000hr fcst:", "006hr fcst:", "012hr fcst:"};
  for (int32_t id = 1; id <= 3; ++id) {
    TGRIBRec* r = g.FindById(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->forecast, forecasts[id - 1]);
    EXPECT_EQ(r->loaded, 1);
    ASSERT_TRUE(r->values.has_value()) << id;
    ASSERT_EQ(r->values->size(), 6u);
    for (int k = 0; k < 6; ++k) {
      const GribValue& v = (*r->values)[static_cast<size_t>(k)];
      // Nodes are numbered from 1 while the vector starts at 0, so element k carries Key k + 1.
      EXPECT_EQ(v.Key, k + 1);
      EXPECT_EQ(v.X, 20.0 * id - 10 + k) << id << " " << k;
      EXPECT_EQ(v.Y, 20.0 * id + k) << id << " " << k;
    }
  }
}

TEST(GribKey, FieldsAndForecastTexts) {
  // The count is the number of separators plus one, so an empty text still has one field.
  EXPECT_EQ(GribKeyFieldCount(""), 1);
  EXPECT_EQ(GribKeyFieldCount(Key("anl:", kU)), 9);
  // Blanks and tabs in front and line ends behind are stripped, so a key can be passed as it was
  // read from the file.
  EXPECT_EQ(GribKeyField(1, "  \tanl:@3@2\r\n"), "anl:");
  EXPECT_EQ(GribKeyField(3, "  \tanl:@3@2\r\n"), "2");
  // A field number past the end gives the last field, not an empty text. Whoever needs to know
  // that a field exists has to ask GribKeyFieldCount first.
  EXPECT_EQ(GribKeyField(7, "a@b"), "b");

  // A single time becomes hours padded to three digits, so 6 h sorts before 12 h as text. Days are
  // multiplied by 24: 2d gives 048. Ranges such as 6-12hr or 2d-3d have no single hour and stay as
  // written.
  struct Case {
    const char* time;
    const char* forecast;
  } cases[] = {{"anl:", "000hr fcst:"},
               {"6hr fcst:", "006hr fcst:"},
               {"12hr fcst:", "012hr fcst:"},
               {"120hr fcst:", "120hr fcst:"},
               {"6-12hr acc:", "6-12hr acc:"},
               // Days are counted in hours: the valid time and the order follow.
               {"2d fcst:", "048hr fcst:"},
               {"10d fcst:", "240hr fcst:"},
               {"2d-3d fcst:", "2d-3d fcst:"}};
  for (const Case& c : cases) {
    TGRIBRec r;
    ParseGribRecordKey(r, Key(c.time, kU));
    EXPECT_EQ(r.forecast, c.forecast) << c.time;
  }
  TGRIBRec days;
  ParseGribRecordKey(days, Key("2d fcst:", kU));
  EXPECT_EQ(ForecastHours(days.forecast), 48);
  TGRIBRec r;
  // A decimal comma is read like a point, so 60,25 gives 60.25. The negative nx comes through as
  // it stands: parsing does not check ranges.
  ParseGribRecordKey(r, "6hr fcst:@-1@73@-10.500000@60,25@2.000000@-4.000000@2024060112@" + std::string(kU));
  EXPECT_EQ(r.nx, -1);
  EXPECT_EQ(r.ny, 73);
  EXPECT_EQ(r.lat1, -10.5);
  EXPECT_EQ(r.lat2, 60.25);
  EXPECT_EQ(r.lon2, -4.0);
  EXPECT_EQ(r.basedate, 2024060112u);
  EXPECT_EQ(r.name1, kU);
  // A second key parsed into the same record adds its v description as name2 and leaves name1
  // alone, which is how one record comes to describe both halves of a wind. The other fields are
  // taken from the new key: the unreadable x sets nx to 0 instead of keeping the earlier -1.
  ParseGribRecordKey(r, Key("6hr fcst:", kV, "x@2"));
  EXPECT_EQ(r.name1, kU);
  EXPECT_EQ(r.name2, kV);
  EXPECT_EQ(r.nx, 0);

  // A key that does not have exactly nine fields is ignored as a whole. The preset nx of 5 would
  // show even a partial assignment.
  TGRIBRec untouched;
  untouched.nx = 5;
  ParseGribRecordKey(untouched, "anl:@3@2@52@51@2@4@2024060112");  // eight fields
  ParseGribRecordKey(untouched, Key("anl:", kU) + "@extra");       // ten fields
  EXPECT_EQ(untouched.nx, 5);
  EXPECT_EQ(untouched.forecast, "");
}

TEST(GribDates, BaseDateTexts) {
  // A base date is the decimal number yyyymmddhh: 2024060112 is 1 June 2024, 12 h. The flag of
  // GribBaseDayText selects the full month name (true) or the short one (false).
  EXPECT_EQ(GribBaseYearText(2024060112u), "2024");
  EXPECT_EQ(GribBaseDayText(2024060112u, true), "june, 1");
  EXPECT_EQ(GribBaseDayText(2024011506u, true), "januari, 15");
  EXPECT_EQ(GribBaseDayText(2024021506u, true), "februari, 15");
  EXPECT_EQ(GribBaseDayText(2024121506u, false), "dec, 15");
  EXPECT_EQ(GribBaseHourText(2024060106u), "06:00 hr UTC");
  // Eight digits lack the century, so the number is not a valid base date and the texts come back
  // empty; the same goes for 0 and for month 13.
  EXPECT_EQ(GribBaseYearText(24060112u), "");
  EXPECT_EQ(GribBaseDayText(24060112u, true), "");
  EXPECT_EQ(GribBaseHourText(0u), "");
  EXPECT_EQ(GribBaseDayText(2024130112u, true), "");
  // The preset 7 has to be overwritten on success and has to survive a failed conversion, so a
  // caller keeps its old value when the date is bad.
  TDateTime t = 7;
  EXPECT_TRUE(GribBaseDateTime(2024060112u, t));
  TDateTime expected = 0;
  ASSERT_TRUE(dt::TryEncodeDateTime(2024, 6, 1, 12, 0, 0, 0, expected));
  EXPECT_EQ(t, expected);
  t = 7;
  EXPECT_FALSE(GribBaseDateTime(2024023012u, t));  // 30 February
  EXPECT_FALSE(GribBaseDateTime(123u, t));
  EXPECT_EQ(t, 7);
  EXPECT_EQ(ForecastHours("006hr fcst:"), 6);
  EXPECT_EQ(ForecastHours("120hr fcst:"), 120);
  // The analysis has no digits in its time and counts as hour 0.
  EXPECT_EQ(ForecastHours("anl:"), 0);
}

TEST(WindFromUV, SpeedDirectionAndForce) {
  // The direction is the one the wind comes from, in degrees clockwise from north. For u 3 and v 4
  // the air moves towards 36.87 degrees, so it comes from 216.87. A north wind gives 360, not 0. A
  // calm gives 270 with force 0, so the direction means nothing without a speed.
  struct Case {
    double u, v, speed, direction;
    int32_t force;
  } cases[] = {
      {0, -5, 5, 360, 3},
      {3, 4, 5, 216.86989764584402, 3},
      {0, 0, 0, 270, 0},
      {0, 5, 5, 180, 3},
      {5, 0, 5, 270, 3},
      {-5, 0, 5, 90, 3},
      {-3, -4, 5, 36.86989764584402, 3},
      {3, -4, 5, 323.13010235415598, 3},
      {-3, 4, 5, 143.13010235415598, 3},
      {0, 9.999e20, 9.999e20, 180, 12},
  };
  for (const Case& c : cases) {
    GribValue node{1, c.u, c.v};
    // The presets of -1 cannot be results, so an output that WindFromUV leaves unwritten makes the
    // test fail.
    double speed = -1, dir = -1;
    int32_t force = -1;
    WindFromUV(&node, speed, dir, force);
    // The tolerance grows with the speed, because at 9.999e20 neighbouring doubles lie far more
    // than 1e-9 apart.
    EXPECT_NEAR(speed, c.speed, 1e-9 * std::max(1.0, c.speed)) << c.u << "," << c.v;
    EXPECT_NEAR(dir, c.direction, 1e-9) << c.u << "," << c.v;
    EXPECT_EQ(force, c.force) << c.u << "," << c.v;
  }
  GribValue north{1, 0, -5};
  double speed = 0, dir = 0;
  int32_t force = 0;
  WindFromUV(&north, speed, dir, force);
  EXPECT_NEAR(speed * 3.6 / 1.852, 9.72, 0.005);
  // Inclusive knot bounds.
  const double knot = 1.852 / 3.6;
  // Each force includes its upper bound: 10 knots is still 3 and 10.01 is 4. The speed goes in as
  // m/s, 10 knots being about 5.144, so rounding in the conversion back to knots must not push a
  // bound into the next force.
  for (auto [knots, expected] : {std::pair{10.0, 3}, {10.01, 4}, {63.0, 11}, {63.01, 12}, {1.0, 0}, {0.5, 0}}) {
    GribValue n{1, 0, knots * knot};
    WindFromUV(&n, speed, dir, force);
    EXPECT_EQ(force, expected) << knots;
  }
  // For a null node the outputs are set to zero. They do not keep the last values of the loop,
  // about 0.257 m/s from 180 degrees.
  WindFromUV(nullptr, speed, dir, force);
  EXPECT_EQ(speed, 0);
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(force, 0);
}

TEST(GribNodePosition, GridCornersAndSingleRowOrColumn) {
  TGRIBRec r;
  r.nx = 3;
  r.ny = 2;
  r.lat1 = 52;
  r.lat2 = 51;
  r.lon1 = 2;
  r.lon2 = 4;
  double lat = 0, lon = 0;
  // Nodes count from 1 along a row of equal latitude first and then to the next row. In this 3 x 2
  // grid node 2 is the middle of the first row, at longitude 3, and node 6 is the far corner at
  // 51, 4.
  GribNodePosition(r, 1, lat, lon);
  EXPECT_EQ(lat, 52);
  EXPECT_EQ(lon, 2);
  GribNodePosition(r, 6, lat, lon);
  EXPECT_EQ(lat, 51);
  EXPECT_EQ(lon, 4);
  GribNodePosition(r, 2, lat, lon);
  EXPECT_EQ(lon, 3);
  // With one row or one column the divisor ny - 1 or nx - 1 is zero. Dividing by it would give an
  // infinite step, and that times row or column 0 is NaN, so the position has to stay at the first
  // latitude or longitude.
  r.ny = 1;
  GribNodePosition(r, 3, lat, lon);
  EXPECT_EQ(lat, 52);
  EXPECT_EQ(lon, 4);
  r.nx = 1;
  r.ny = 4;
  GribNodePosition(r, 4, lat, lon);
  EXPECT_EQ(lon, 2);
  EXPECT_FALSE(std::isnan(lat));
}

TEST(GribNodePosition, LongitudesUnwrappedEastAndFoldedIntoOneTurn) {
  // A lon2 that lies west of lon1 is taken one turn further east before the step is computed: 179
  // to -179 becomes 179 to 181, which with three nodes is a step of 1. Node 2 is then 180, and
  // node 3 is 181, folded to -179. Without the unwrapping the nodes would run backwards round the
  // globe.
  const struct {
    const char* name;
    double lon1, lon2;
    int32_t nx, k;
    double lon;
  } cases[] = {
      {"grid in 0..360", 280, 290, 11, 2, -79},
      {"across 180 written 179 to -179", 179, -179, 3, 2, 180},
      {"across 180, last node", 179, -179, 3, 3, -179},
      {"across 180 written 170 to 190", 170, 190, 21, 12, -179},
      {"west of 0", -20, -19, 2, 2, -19},
  };
  for (const auto& c : cases) {
    TGRIBRec r;
    r.nx = c.nx;
    // A single row makes the node number k the column number.
    r.ny = 1;
    r.lat1 = r.lat2 = 50;
    r.lon1 = c.lon1;
    r.lon2 = c.lon2;
    double lat = 0, lon = 0;
    GribNodePosition(r, c.k, lat, lon);
    EXPECT_NEAR(lon, c.lon, 1e-9) << c.name;
  }
  // The first longitude is moved by whole turns until it lies near the second: -179 seen from 178
  // is 181, and 280 seen from -82 is -80. One that is near already stays as it is.
  EXPECT_DOUBLE_EQ(GribLonInFrame(-179, 178), 181);
  EXPECT_DOUBLE_EQ(GribLonInFrame(280, -82), -80);
  EXPECT_DOUBLE_EQ(GribLonInFrame(5, 2), 5);
  // The folded range excludes -180 and includes 180, so the date line has one spelling only.
  EXPECT_DOUBLE_EQ(GribLonFolded(-180), 180);
  EXPECT_DOUBLE_EQ(GribLonFolded(280), -80);
  EXPECT_DOUBLE_EQ(GribLonFolded(-200), 160);
}

// Records the messages sent to the main window.
struct Receiver : MainMessageReceiver {
  // Code and lParam of each message in order of arrival, so a test can check the sequence too.
  std::vector<std::pair<int32_t, int32_t>> got;
  void WMUser(int32_t code, int32_t lParam) override { got.emplace_back(code, lParam); }
};

TEST(GribLoad, AlternatingRecordsMakeOneRecordPerForecastTime) {
  TempDir dir;
  const std::string dump = WriteForecast(dir, kAlternating);
  Receiver rec;
  // The scope is given a pointer to rec, so rec is declared first and is destroyed after it.
  ScopedMainMessageReceiver scope(&rec);
  ScriptedPrompt prompt;
  TGRIBClass g(dump, true);
  ExpectWinds(g);
  EXPECT_EQ(g.GribFileName(), "test.grb");
  EXPECT_EQ(g.ConstGrid(), 1);
  // ValueCount counts nodes, not numbers in the dump: three forecast times of six nodes make 18,
  // although u and v together are 36 numbers.
  EXPECT_EQ(g.ValueCount(), 18);
  // Filling the store from its file does not count as a change to be saved, unlike Add, which sets
  // Modified.
  EXPECT_FALSE(g.Modified());
  EXPECT_EQ(g.FindById(1)->name1, kU);
  EXPECT_EQ(g.FindById(1)->name2, kV);
  EXPECT_EQ(g.FindByForecast("006hr fcst:"), g.FindById(2));
  // The lookup compares with the padded text only; the spelling in the file is not found.
  EXPECT_EQ(g.FindByForecast("6hr fcst:"), nullptr);
  ASSERT_EQ(rec.got.size(), 2u);
  EXPECT_EQ(rec.got[0].first, MsgShowLoadPanel);
  // The show message carries 3, where the file has six records and three forecast times.
  EXPECT_EQ(rec.got[0].second, 3);
  EXPECT_EQ(rec.got[1].first, MsgHideLoadPanel);
}

// A load into a store that holds a forecast changes it: the store takes
// another generation, as every change does.
TEST(GribLoad, AReloadIntoTheSameStoreTakesAnotherGeneration) {
  TempDir dir;
  Receiver rec;
  ScopedMainMessageReceiver scope(&rec);
  ScriptedPrompt prompt;
  TGRIBClass g(WriteForecast(dir, kAlternating), true);
  const uint64_t loaded = g.Generation();
  std::vector<Part> later = kAlternating;
  for (Part& p : later) p.base += 100;
  // Overwrites the two files the store already points at. Keys and grids stay the same and only
  // the values move by 100, so the change of generation cannot depend on the forecast looking
  // different in its times.
  WriteForecast(dir, later);
  g.LoadFromFile();
  EXPECT_NE(g.Generation(), loaded);
  EXPECT_FALSE(g.Modified());
}

const char* const kInconsistent = "GRIB record : record inconsistancies !";
const char* const kNoWind = "GRIB : the file holds no usable wind (u and v on a latitude/longitude grid) !";
// A file whose records do not fit and that leaves no wind: one box says both.
const std::string kBothText = std::string(kInconsistent) + "\r" + kNoWind;
// Points into kBothText, which therefore has to be a lasting object and be defined above; objects
// in one source file are initialized from top to bottom.
const char* const kInconsistentNoWind = kBothText.c_str();

TEST(GribLoad, PairingTakesOnlyUAndVKnownForCertain) {
  const char* const kPressure = "Pressure [Pa]";
  const char* const kEcmwfU = "U component of wind [m s**-1]";
  struct Expected {
    const char* forecast;
    double u, v;  // the bases of the records that fill x and y
  };
  const std::vector<Expected> kThree = {{"000hr fcst:", 10, 20}, {"006hr fcst:", 30, 40}, {"012hr fcst:", 50, 60}};
  // u at two levels for 6 h: neither is known to be the one key's record
  const std::vector<Part> kTwoLevels = {{"6hr fcst:", kU, 30},
                                        {"6hr fcst:", kU, 90},
                                        {"6hr fcst:", kV, 40},
                                        {"12hr fcst:", kU, 50},
                                        {"12hr fcst:", kV, 60}};
  // The order of the records in the file does not matter, and other parameters are passed over
  // without a box. With kTwoLevels two records share the u key of 6 h, so that time is dropped and
  // 12 h stays. Without the dump section there are five records for four keys and nothing says
  // which belongs where, so 12 h is lost as well. Where the counts agree, the records match the
  // keys one by one and an older summary still loads.
  const struct {
    const char* name;
    std::vector<Part> parts;
    bool withDumpSection;
    std::vector<Expected> records;
    std::vector<const char*> messages;
  } cases[] = {
      {"u,v per step", kAlternating, true, kThree, {}},
      {"u,u,u,v,v,v",
       {{"anl:", kU, 10},
        {"6hr fcst:", kU, 30},
        {"12hr fcst:", kU, 50},
        {"anl:", kV, 20},
        {"6hr fcst:", kV, 40},
        {"12hr fcst:", kV, 60}},
       true,
       kThree,
       {}},
      {"v before u",
       {{"anl:", kV, 20}, {"anl:", kU, 10}, {"6hr fcst:", kV, 40}, {"6hr fcst:", kU, 30}},
       true,
       {{"000hr fcst:", 10, 20}, {"006hr fcst:", 30, 40}},
       {}},
      {"one step only", {{"6hr fcst:", kU, 30}, {"6hr fcst:", kV, 40}}, true, {{"006hr fcst:", 30, 40}}, {}},
      {"u, pressure, v per step",
       {{"anl:", kU, 10},
        {"anl:", kPressure, 101000},
        {"anl:", kV, 20},
        {"6hr fcst:", kU, 30},
        {"6hr fcst:", kPressure, 101100},
        {"6hr fcst:", kV, 40}},
       true,
       {{"000hr fcst:", 10, 20}, {"006hr fcst:", 30, 40}},
       {}},
      {"more records than keys", kTwoLevels, true, {{"012hr fcst:", 50, 60}}, {kInconsistent}},
      {"more records than keys, a summary without the dump section", kTwoLevels, false, {}, {kInconsistentNoWind}},
      {"one key each, a summary without the dump section", kAlternating, false, kThree, {}},
      {"u only", {{"anl:", kU, 10}, {"6hr fcst:", kU, 30}}, true, {}, {kNoWind}},
      {"pressure only", {{"anl:", kPressure, 101000}}, true, {}, {kNoWind}},
      {"a Lambert grid", {{"6hr fcst:", kU, 30, 3}, {"6hr fcst:", kV, 40, 3}}, true, {}, {kNoWind}},
      {"two u parameters for one step",
       {{"anl:", kU, 10}, {"anl:", kEcmwfU, 70}, {"anl:", kV, 20}, {"6hr fcst:", kU, 30}, {"6hr fcst:", kV, 40}},
       true,
       {{"006hr fcst:", 30, 40}},
       {kInconsistent}},
      {"u and v of different tables", {{"anl:", kEcmwfU, 10}, {"anl:", kV, 20}}, true, {}, {kInconsistentNoWind}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ScriptedPrompt prompt;
    // The boxes appear while the constructor loads, so they are announced first.
    for (const char* m : c.messages) prompt.Expect(prompt::Answer::Ok, m);
    TGRIBClass g(WriteForecast(dir, c.parts, "\r\n", 0, c.withDumpSection), true);
    EXPECT_EQ(prompt.Records().size(), c.messages.size()) << c.name;
    ASSERT_EQ(g.Count(), static_cast<int32_t>(c.records.size())) << c.name;
    int32_t id = 0;
    for (const Expected& e : c.records) {
      const TGRIBRec* r = g.FindByForecast(e.forecast);
      ASSERT_NE(r, nullptr) << c.name << " " << e.forecast;
      // The ids run from 1 without gaps over the forecast times kept; one that was dropped leaves
      // no hole. In the row with two u parameters 6 h gets id 1.
      EXPECT_EQ(r->id, ++id) << c.name;
      EXPECT_EQ(r->name1, kU) << c.name;
      EXPECT_EQ(r->name2, kV) << c.name;
      ASSERT_TRUE(r->values && r->values->size() == 6u) << c.name;
      for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ((*r->values)[k].X, e.u + static_cast<double>(k)) << c.name << " " << e.forecast << " " << k;
        EXPECT_EQ((*r->values)[k].Y, e.v + static_cast<double>(k)) << c.name << " " << e.forecast << " " << k;
      }
    }
    EXPECT_EQ(g.ValueCount(), 6 * g.Count()) << c.name;
  }
}

// u and v pair only within one level; 10 m is shown where the file has it,
// else its one level with a message, and several other levels are refused
// with what the file holds.
TEST(GribLoad, UAndVPairOnlyWithinTheLevelShown) {
  const char* const kEcmwfU = "U component of wind [m s**-1]";
  const char* const kEcmwfV = "V component of wind [m s**-1]";
  // These descriptions name the height themselves. The rows below give them the surface as level
  // (1, 0), and they still count as 10 m, while the plain kU at that same level is reported as
  // being at the surface.
  const char* const kEcmwf10U = "10 metre U wind component [m s**-1]";
  const char* const kEcmwf10V = "10 metre V wind component [m s**-1]";
  struct Expected {
    const char* forecast;
    double u, v;
  };
  // u and v at 1000, 850 and 500 hPa for 6 h, bases 100 + level index.
  std::vector<Part> pressure;
  const int levels[] = {1000, 850, 500};
  // The u bases are 100, 110 and 120 and the v bases 200, 210 and 220. A record spans six values,
  // so steps of 10 keep the levels apart and a wrong pairing shows in the numbers.
  for (int i = 0; i < 3; ++i) pressure.push_back({"6hr fcst:", kU, 100.0 + 10 * i, 0, 100, levels[i]});
  for (int i = 0; i < 3; ++i) pressure.push_back({"6hr fcst:", kV, 200.0 + 10 * i, 0, 100, levels[i]});
  std::vector<Part> withTen = pressure;
  // Level type 105 with value 10 is 10 m above ground. It comes last in the file, so picking the
  // first level found would fail the row that uses it.
  withTen.push_back({"6hr fcst:", kU, 30, 0, 105, 10});
  withTen.push_back({"6hr fcst:", kV, 40, 0, 105, 10});
  // An empty message list means that 10 m was found and is shown without comment. Records of one
  // key at different levels are no longer uncertain, because the dump lines name the level: u at
  // 1000 and 700 hPa with v at 1000 hPa still gives a pair. The layer value holds two heights in
  // hundreds of metres, so 1 * 256 + 0 reads as 100 to 0 m.
  const struct {
    const char* name;
    std::vector<Part> parts;
    std::vector<Expected> records;
    std::vector<const char*> messages;
  } cases[] = {
      {"u at 10 m, v at 850 hPa",
       {{"anl:", kU, 10, 0, 105, 10},
        {"anl:", kV, 20, 0, 100, 850},
        {"6hr fcst:", kU, 30, 0, 105, 10},
        {"6hr fcst:", kV, 40, 0, 100, 850}},
       {},
       {"GRIB : u at 10 m and v at 850 hPa, no u and v of one level: not loaded !"}},
      {"three pressure levels", pressure, {}, {"GRIB : u and v at 1000, 850 and 500 hPa, none at 10 m: not loaded !"}},
      {"three pressure levels and 10 m", withTen, {{"006hr fcst:", 30, 40}}, {}},
      {"10 m first, then u at 850 hPa only",
       {{"6hr fcst:", kU, 30, 0, 105, 10}, {"6hr fcst:", kV, 40, 0, 105, 10}, {"6hr fcst:", kU, 50, 0, 100, 850}},
       {{"006hr fcst:", 30, 40}},
       {}},
      {"ECMWF 10 m beside one pressure level",
       {{"anl:", kEcmwf10U, 10, 0, 1, 0},
        {"anl:", kEcmwf10V, 20, 0, 1, 0},
        {"anl:", kEcmwfU, 70, 0, 100, 850},
        {"anl:", kEcmwfV, 80, 0, 100, 850}},
       {{"000hr fcst:", 10, 20}},
       {}},
      {"ECMWF 10 m beside two pressure levels",
       {{"anl:", kEcmwfU, 70, 0, 100, 850},
        {"anl:", kEcmwfV, 80, 0, 100, 850},
        {"anl:", kEcmwfU, 50, 0, 100, 500},
        {"anl:", kEcmwfV, 60, 0, 100, 500},
        {"anl:", kEcmwf10U, 10, 0, 1, 0},
        {"anl:", kEcmwf10V, 20, 0, 1, 0}},
       {{"000hr fcst:", 10, 20}},
       {}},
      {"300 hPa only",
       {{"anl:", kU, 10, 0, 100, 300},
        {"anl:", kV, 20, 0, 100, 300},
        {"6hr fcst:", kU, 30, 0, 100, 300},
        {"6hr fcst:", kV, 40, 0, 100, 300}},
       {{"000hr fcst:", 10, 20}, {"006hr fcst:", 30, 40}},
       {"GRIB : the wind shown is at 300 hPa, not at 10 m !"}},
      // one key for u at two levels: told apart by the level
      {"u at 1000 and 700 hPa, v at 1000 hPa",
       {{"6hr fcst:", kU, 30, 0, 100, 1000}, {"6hr fcst:", kU, 90, 0, 100, 700}, {"6hr fcst:", kV, 40, 0, 100, 1000}},
       {{"006hr fcst:", 30, 40}},
       {"GRIB : the wind shown is at 1000 hPa, not at 10 m !"}},
      {"the surface",
       {{"anl:", kU, 10, 0, 1, 0}, {"anl:", kV, 20, 0, 1, 0}},
       {{"000hr fcst:", 10, 20}},
       {"GRIB : the wind shown is at the surface, not at 10 m !"}},
      {"80 m and 100 m above ground",
       {{"anl:", kU, 10, 0, 105, 80},
        {"anl:", kV, 20, 0, 105, 80},
        {"anl:", kU, 30, 0, 105, 100},
        {"anl:", kV, 40, 0, 105, 100}},
       {},
       {"GRIB : u and v at 80 and 100 m above ground, none at 10 m: not loaded !"}},
      // levels named in words, not as codes
      {"sigma 0.995",
       {{"anl:", kU, 10, 0, 107, 9950}, {"anl:", kV, 20, 0, 107, 9950}},
       {{"000hr fcst:", 10, 20}},
       {"GRIB : the wind shown is at sigma 0.9950, not at 10 m !"}},
      {"two hybrid levels and a layer",
       {{"anl:", kU, 10, 0, 109, 1},
        {"anl:", kV, 20, 0, 109, 1},
        {"anl:", kU, 30, 0, 109, 2},
        {"anl:", kV, 40, 0, 109, 2},
        {"anl:", kU, 50, 0, 106, 1 * 256 + 0},
        {"anl:", kV, 60, 0, 106, 1 * 256 + 0}},
       {},
       {"GRIB : u and v at hybrid level 1, hybrid level 2 and the layer 100 to 0 m above ground, none at 10 m: "
        "not loaded !\r\rNo forecast is shown."}},
      {"the tropopause",
       {{"anl:", kU, 10, 0, 7, 0}, {"anl:", kV, 20, 0, 7, 0}},
       {{"000hr fcst:", 10, 20}},
       {"GRIB : the wind shown is at the tropopause, not at 10 m !"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ScriptedPrompt prompt;
    // The expected text may be shorter than the box, since a refusal goes on with a sentence about
    // the forecast still shown. One row spells that ending out.
    for (const char* m : c.messages) prompt.Expect(prompt::Answer::Ok, m);
    TGRIBClass g(WriteForecast(dir, c.parts), true);
    EXPECT_EQ(prompt.Records().size(), c.messages.size()) << c.name;
    ASSERT_EQ(g.Count(), static_cast<int32_t>(c.records.size())) << c.name;
    for (const Expected& e : c.records) {
      const TGRIBRec* r = g.FindByForecast(e.forecast);
      ASSERT_TRUE(r && r->values && r->values->size() == 6u) << c.name << " " << e.forecast;
      for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ((*r->values)[k].X, e.u + static_cast<double>(k)) << c.name << " " << e.forecast << " " << k;
        EXPECT_EQ((*r->values)[k].Y, e.v + static_cast<double>(k)) << c.name << " " << e.forecast << " " << k;
      }
    }
  }
}

// A summary larger than the record bound allows is refused before it is read.
TEST(GribLoad, ASummaryOverTheRecordBoundIsRefusedUnread) {
  EXPECT_EQ(GribMaxRecords, 65536);
  TempDir dir;
  const std::string dump = WriteForecast(dir, kAlternating);
  // The file grows to 1 GiB without taking up disk space, as truncate leaves a hole. Its text
  // still says nrec=6, so the size alone has to cause the refusal.
  ASSERT_EQ(::truncate(dir.file("ZORVANT_grib.INI").c_str(), off_t{1} << 30), 0);
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, "GRIB : too many records in the file, not loaded !");
  TGRIBClass g(dump, true);
  EXPECT_EQ(g.Count(), 0);
}

// A "dump" line that names no key makes every key's records uncertain.
TEST(GribLoad, ADumpSectionLineOfNoKeyPlacesNothing) {
  TempDir dir;
  const std::string dump = WriteForecast(dir, kAlternating);
  std::string ini = ReadFile(dir.file("ZORVANT_grib.INI"));
  // The fifth dump line keeps its number but names x as its key. Starting the search at the line
  // break ties it to the beginning of a line, and the fifth line under "records" cannot match
  // because a forecast time follows its equals sign. Record 5 might now belong to any key, so the
  // other forecast times are given up too.
  ini.replace(ini.find("\r\n5=5@0@0"), 10, "\r\n5=x@0@0");
  WriteFile(dir.file("ZORVANT_grib.INI"), ini);
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, kInconsistentNoWind);
  TGRIBClass g(dump, true);
  EXPECT_EQ(g.Count(), 0);
}

TEST(GribLoad, LineFeedDumpReadsAsCrLf) {
  TempDir dir;
  ScriptedPrompt prompt;
  // Only the dump gets bare line feeds; the summary is still written with carriage returns.
  TGRIBClass g(WriteForecast(dir, kAlternating, "\n"), true);
  ExpectWinds(g);
}

TEST(GribLoad, AMismatchedHeaderDropsItsForecastTimeAndNoOther) {
  TempDir dir;
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, kInconsistent);
  std::vector<Part> parts = kAlternating;
  parts.push_back({"18hr fcst:", kU, 70});
  parts.push_back({"18hr fcst:", kV, 80});
  // Records 2 and 5 announce a grid of 4 x 2.
  WriteForecast(dir, parts, "\r\n", 2);
  std::string dumpText = ReadFile(dir.file("ZORVANT_grib.dat"));
  // WriteForecast can spoil one record, so the second is exchanged by hand. The header and the
  // values from 50 on occur together only in the u record of 12 h.
  const std::string fifth = Record(50, "\r\n");
  dumpText.replace(dumpText.find(fifth), fifth.size(), "4 2\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  WriteFile(dir.file("ZORVANT_grib.dat"), dumpText);
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  // Two spoiled records still make a single box.
  EXPECT_EQ(prompt.Records().size(), 1u);
  // The analysis lost its v, 12 h its u: neither is shown half.
  ASSERT_EQ(g.Count(), 2);
  EXPECT_EQ(g.FindByForecast("000hr fcst:"), nullptr);
  EXPECT_EQ(g.FindByForecast("012hr fcst:"), nullptr);
  const TGRIBRec* r6 = g.FindByForecast("006hr fcst:");
  ASSERT_TRUE(r6 && r6->values);
  // 6 h lies between the two spoiled records and 18 h after both. Their values are right only if
  // the reader skips eight lines as the wrong header announces, not the six of the key's grid: 30
  // + 5 is 35 and 70 + 2 is 72.
  EXPECT_EQ((*r6->values)[5].X, 35);
  EXPECT_EQ((*r6->values)[5].Y, 45);
  const TGRIBRec* r18 = g.FindByForecast("018hr fcst:");
  ASSERT_TRUE(r18 && r18->values);
  EXPECT_EQ((*r18->values)[2].X, 72);
  EXPECT_EQ((*r18->values)[2].Y, 82);
  EXPECT_EQ(g.ValueCount(), 12);
}

TEST(GribLoad, MissingFilesLeaveTheStoreEmpty) {
  TempDir dir;
  ScriptedPrompt prompt;
  TGRIBClass none(dir.file("ZORVANT_grib.dat"), true);
  EXPECT_EQ(none.Count(), 0);
  // Now the dump exists without a summary. Its numbers have no keys to belong to, so nothing is
  // loaded.
  WriteFile(dir.file("ZORVANT_grib.dat"), Record(1, "\r\n"));
  TGRIBClass noSummary(dir.file("ZORVANT_grib.dat"), true);
  EXPECT_EQ(noSummary.Count(), 0);
}

TEST(GribLoad, HugeOrBrokenCountsAllocateNothing) {
  // Only three keys are listed, so each nrec promises more than there is. 65536 is the bound
  // itself and is still let through to the keys; the largest 32-bit number is refused beforehand.
  // The grid of 100000 x 100000 has 10^10 nodes, more than 32 bits can count, and the dump adds a
  // header with a negative nx.
  for (const char* nrec : {"4", "65536", "2147483647"}) {
    TempDir dir;
    WriteFile(dir.file("ZORVANT_grib.INI"), "[grib]\r\nconst=1\r\nnrec=" + std::string(nrec) +
                                                "\r\n[records]\r\n1=" + Key("anl:", kU, "100000@100000") +
                                                "\r\n2=" + Key("anl:", kV, "100000@100000") +
                                                "\r\n3=" + Key("6hr fcst:", kU) + "\r\n");
    WriteFile(dir.file("ZORVANT_grib.dat"),
              "100000 100000\r\n1\r\n2\r\n" + std::string("-3 5\r\n") + Record(1, "\r\n"));
    ScriptedPrompt prompt;
    // Beyond the converter's record bound the summary is not read further.
    if (std::string(nrec) == "2147483647") {
      prompt.Expect(prompt::Answer::Ok, "GRIB : too many records in the file, not loaded !");
    } else {
      prompt.Expect(prompt::Answer::Ok, kInconsistentNoWind);
    }
    TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
    EXPECT_EQ(g.Count(), 0) << nrec;
    EXPECT_EQ(g.ValueCount(), 0) << nrec;
  }
}

TEST(GribLoad, UndefinedValuesPassAndTinyOnesBecomeZero) {
  TempDir dir;
  WriteFile(dir.file("ZORVANT_grib.INI"), "[grib]\r\nconst=1\r\nnrec=2\r\n[records]\r\n1=" + Key("anl:", kU, "2@1") +
                                              "\r\n2=" + Key("anl:", kV, "2@1") + "\r\n");
  // The two nodes are (9.999e20, -2.5) and (1e-06, -9.9e-06). The undefined u of the first is
  // stored unchanged, and the time is kept because u is defined at the other node. Both values of
  // the second are smaller than 1e-5 in size and become 0.
  WriteFile(dir.file("ZORVANT_grib.dat"), "2 1\r\n9.999e+20\r\n1e-06\r\n2 1\r\n-2.5\r\n-9.9e-06\r\n");
  ScriptedPrompt prompt;
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  const TGRIBRec* r = g.FindById(1);
  ASSERT_TRUE(r && r->values);
  EXPECT_EQ((*r->values)[0].X, 9.999e20);
  EXPECT_EQ((*r->values)[0].Y, -2.5);
  EXPECT_EQ((*r->values)[1].X, 0);
  EXPECT_EQ((*r->values)[1].Y, 0);
}

// Forecast times whose u and v are undefined at every node, or whose
// values did not fit their grid, are left out beside the good ones, and the
// one box of the load names them; complex packing is named only where the
// converter said so.
TEST(GribLoad, ForecastTimesLeftOutAreNamedWithTheirReason) {
  const std::string note = " (complex packing is not decoded)";
  const std::string undefined6 = "GRIB : u and v are undefined at every node of 006hr fcst";
  const std::string undefinedBoth = "GRIB : u and v are undefined at every node of 000hr fcst and 012hr fcst";
  const std::string values6 = "GRIB : the values of 006hr fcst do not fit its grid";
  // One component that is undefined at every node is enough to drop a time, and one record marked
  // as packed is enough for the note. Values that do not fit take precedence over undefined ones:
  // code 3 with a base of 1e21 is reported as not fitting. The box is a warning while some time is
  // still shown, and an error when nothing is left or a record was inconsistent.
  const struct {
    const char* name;
    std::vector<double> bases;  // u and v of each forecast time
    std::vector<int> undecoded;  // as the converter's summary says
    int badHeaderAt;
    // Empty when no box may appear.
    std::string box;
    prompt::Kind kind;
    std::vector<const char*> shown;
  } rows[] = {
      {"one time", {10, 20, 1e21, 1e21, 50, 60}, {0, 0, 1, 1, 0, 0}, 0, undefined6 + note + ", left out !",
       prompt::Kind::Warning, {"000hr fcst:", "012hr fcst:"}},
      {"one time, simple-packed", {10, 20, 1e21, 1e21, 50, 60}, {}, 0, undefined6 + ", left out !",
       prompt::Kind::Warning, {"000hr fcst:", "012hr fcst:"}},
      {"two times", {1e21, 1e21, 30, 40, 1e21, 1e21}, {1, 1, 0, 0, 0, 1}, 0, undefinedBoth + note + ", left out !",
       prompt::Kind::Warning, {"006hr fcst:"}},
      {"u alone undefined leaves no wind", {10, 20, 1e21, 40, 50, 60}, {}, 0, undefined6 + ", left out !",
       prompt::Kind::Warning, {"000hr fcst:", "012hr fcst:"}},
      {"none undefined", {10, 20, 30, 40, 50, 60}, {}, 0, "", prompt::Kind::Warning,
       {"000hr fcst:", "006hr fcst:", "012hr fcst:"}},
      {"beside an inconsistent time", {10, 20, 1e21, 1e21, 50, 60}, {0, 0, 1, 1, 0, 0}, 5,
       std::string(kInconsistent) + "\r" + undefined6 + note + ", left out !", prompt::Kind::Error, {"000hr fcst:"}},
      {"values that do not fit", {10, 20, 1e21, 1e21, 50, 60}, {0, 0, 3, 3, 0, 0}, 0, values6 + note + ", left out !",
       prompt::Kind::Warning, {"000hr fcst:", "012hr fcst:"}},
      {"u alone does not fit", {10, 20, 30, 40, 50, 60}, {0, 0, 2, 0, 0, 0}, 0, values6 + ", left out !",
       prompt::Kind::Warning, {"000hr fcst:", "012hr fcst:"}},
      {"nothing fits", {1e21, 1e21, 1e21, 1e21, 1e21, 1e21}, {3, 3, 3, 2, 1, 1}, 0,
       "GRIB : u and v are undefined at every node of 012hr fcst" + note +
           ", not loaded !\rGRIB : the values of 000hr fcst and 006hr fcst do not fit their grid" + note +
           ", not loaded !",
       prompt::Kind::Error, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::vector<Part> parts = kAlternating;
    for (size_t i = 0; i < parts.size(); ++i) {
      parts[i].base = row.bases[i];
      // Each record is put at 10 m, so no remark about the level gets into the box and the
      // undecoded number has its place after the level.
      parts[i].levelType = 105;
      parts[i].levelValue = 10;
      if (!row.undecoded.empty()) parts[i].undecoded = row.undecoded[i];
    }
    WriteForecast(dir, parts, "\r\n", row.badHeaderAt);
    ScriptedPrompt prompt;
    if (!row.box.empty()) prompt.Expect(prompt::Answer::Ok, row.box);
    TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
    ASSERT_EQ(prompt.Records().size(), row.box.empty() ? 0u : 1u);
    if (!row.box.empty()) {
      // Only the beginning is compared, because the box of a refused load goes on after the
      // reasons.
      EXPECT_EQ(prompt.Records()[0].text.substr(0, row.box.size()), row.box);
      EXPECT_EQ(prompt.Records()[0].kind, row.kind);
    }
    ASSERT_EQ(g.Count(), static_cast<int32_t>(row.shown.size()));
    for (const char* f : row.shown) EXPECT_NE(g.FindByForecast(f), nullptr) << f;
  }
  // A forecast time with u and no v is named too.
  TempDir dir;
  std::vector<Part> parts = kAlternating;
  // Index 3 is the v record of 6 h, which leaves that time with its u alone.
  parts.erase(parts.begin() + 3);
  WriteForecast(dir, parts);
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, "GRIB : u or v is missing at 006hr fcst, left out !");
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(g.Count(), 2);
}

TEST(GribStore, AddFindAndClear) {
  TGRIBClass g("x.dat", false);
  FakeClock clock;
  TGRIBRec r;
  r.id = 1;
  r.nx = 2;
  r.ny = 1;
  r.forecast = "000hr fcst:";
  r.values.emplace(std::vector<GribValue>{{1, 1, 2}, {2, 3, 4}});
  TGRIBRec* added = g.Add(r);
  // Changes the caller's record after it was added; the stored one has to keep its 1.
  r.values->at(0).X = 99;
  EXPECT_EQ(added->values->at(0).X, 1);  // a copy of its values
  EXPECT_EQ(added->created, clock.local);
  r.id = 2;
  r.forecast = "006hr fcst:";
  r.values.reset();
  // This record has no values at all. It counts as a record and raises MaxId, but ValueCount stays
  // at the 2 nodes of the first.
  g.Add(r);
  EXPECT_EQ(g.MaxId(), 2);
  EXPECT_EQ(g.Count(), 2);
  EXPECT_EQ(g.ValueCount(), 2);
  EXPECT_TRUE(g.Modified());
  TGRIBRec probe;
  probe.nx = 2;
  probe.ny = 1;
  probe.forecast = "006hr fcst:";
  EXPECT_EQ(g.FindByGridAndForecast(probe), g.FindById(2));
  // The forecast text still matches, but nx and ny have to agree as well.
  probe.ny = 3;
  EXPECT_EQ(g.FindByGridAndForecast(probe), nullptr);
  EXPECT_EQ(g.FindById(3), nullptr);
  g.Clear();
  EXPECT_EQ(g.Count(), 0);
  // Clearing also takes the highest id back to 0, so numbering starts afresh.
  EXPECT_EQ(g.MaxId(), 0);
  EXPECT_EQ(g.ValueCount(), 0);
}

TEST(GribStore, ListingMatchesTheReference) {
  TempDir dir;
  // WriteListing puts its file into the program directory, so that is pointed at the temporary
  // one. The setting outlives the test and is emptied again once the listing has been read.
  paths::SetProgramDir(dir.path());
  {
    ScriptedPrompt prompt;
    std::vector<Part> parts = kAlternating;
    // Adds four times to the three of kAlternating, seven in all. The bases 0.5 and -1.25 bring
    // fractions and negative values into the listing.
    for (const char* t : {"18hr fcst:", "24hr fcst:", "30hr fcst:", "36hr fcst:"}) {
      parts.push_back({t, kU, 0.5});
      parts.push_back({t, kV, -1.25});
    }
    TGRIBClass g(WriteForecast(dir, parts), true);
    ASSERT_EQ(g.Count(), 7);
    // An earlier run's listing is the program's own: replaced with no copy and no box.
    WriteFile(dir.file("grib_dump.txt"), "an earlier run's listing\r\n");
    EXPECT_TRUE(g.WriteListing());
  }
  EXPECT_FALSE(tf::FileExists(dir.file("grib_dump.txt.bak")));
  const std::string listing = ReadFile(dir.file("grib_dump.txt"));
  paths::SetProgramDir("");
  ExpectTextAsReference(listing, "charts/grib_dump.txt");
}

TEST(GribStore, FreedWithTheOtherStores) {
  CurrentGrib = std::make_unique<TGRIBClass>("x.dat", false);
  FreeGlobalStores();
  EXPECT_EQ(CurrentGrib, nullptr);
}

}  // namespace

namespace {

TEST(GribLoad, ConverterOutputOfARealFile) {
  TempDir dir;
  WriteFile(dir.file("ZORVANT_grib.INI"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
  WriteFile(dir.file("ZORVANT_grib.dat"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
  ScriptedPrompt prompt;
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  // Stops the test when nothing was loaded, before the result of Newest is used.
  ASSERT_EQ(g.Count(), 1);
  const TGRIBRec* r = g.Newest();
  EXPECT_EQ(r->forecast, "006hr fcst:");
  EXPECT_EQ(r->nx, 4);
  EXPECT_EQ(r->ny, 3);
  EXPECT_EQ(r->basedate, 2024060112u);
  EXPECT_EQ(g.GribFileName(), "unknown .grb");
  ASSERT_TRUE(r->values && r->values->size() == 12u);
  const double u[] = {5.0, 0.0, -5.0, 10.0, 0.0, 3.5, 7.25, -12.0, 1.0, -1.0, 0.0, 20.0};
  const double v[] = {0.0, 5.0, 0.0, -10.0, -4.0, 3.5, -7.25, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_EQ((*r->values)[k].X, u[k]) << k;
    EXPECT_EQ((*r->values)[k].Y, v[k]) << k;
  }
  double speed = 0, dir1 = 0, lat = 0, lon = 0;
  int32_t force = 0;
  // Element 3 is node 4, with u 10 and v -10, so the speed is the root of 200, about 14.14 m/s.
  WindFromUV(&(*r->values)[3], speed, dir1, force);
  EXPECT_NEAR(speed, std::sqrt(200.0), 1e-12);
  EXPECT_NEAR(dir1, 315, 1e-9);  // towards the south-east, from the north-west
  // The last node of the 4 x 3 grid lies at the corner given by lat2 and lon2.
  GribNodePosition(*r, 12, lat, lon);
  EXPECT_EQ(lat, 50);
  EXPECT_EQ(lon, 5);
}

}  // namespace

namespace {

TEST(GribLoad, AGridLargerThanTheDumpIsNotAllocated) {
  TempDir dir;
  // 2000 x 2000 is 4 million nodes, 8 million values for both records and thus below the bound of
  // 2^24. Only the size of the dump, a few bytes, shows that the grid cannot be filled.
  WriteFile(dir.file("ZORVANT_grib.INI"), "[grib]\r\nnrec=2\r\n[records]\r\n1=" + Key("anl:", kU, "2000@2000") +
                                              "\r\n2=" + Key("anl:", kV, "2000@2000") + "\r\n");
  WriteFile(dir.file("ZORVANT_grib.dat"), "2000 2000\r\n1\r\n2\r\n3\r\n");
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, kInconsistentNoWind);
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  EXPECT_EQ(g.Count(), 0);
}

// Aeolyx refuses grids beyond the same 2^24 points before it writes them.
TEST(GribLoad, TheGridLimitIsTheConvertersLimit) {
  EXPECT_EQ(GribMaxNodes, int64_t{1} << 24);
  TempDir dir;
  // 4097 x 4096 is 16781312 nodes, 4096 more than the limit of 16777216.
  WriteFile(dir.file("ZORVANT_grib.INI"), "[grib]\r\nnrec=2\r\n[records]\r\n1=" + Key("anl:", kU, "4097@4096") +
                                              "\r\n2=" + Key("anl:", kV, "4097@4096") + "\r\n");
  // 40 million characters would have room for one such grid at two bytes a value, about 33.6
  // million, so a dump that is too short is not what stops the load.
  WriteFile(dir.file("ZORVANT_grib.dat"), "4097 4096\r\n" + std::string(40000000, '1'));
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, kInconsistentNoWind);
  TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
  EXPECT_EQ(g.Count(), 0);
}

// The values of the whole file are bounded as Aeolyx bounds them, before any
// of the dump is read: by what the summary promises and by the dump's size.
TEST(GribLoad, AFileOverTheTotalBoundIsRefusedUnread) {
  EXPECT_EQ(GribMaxValues, int64_t{1} << 24);
  const char* const kTooMany = "GRIB : too many values in the file, not loaded !";
  {
    // 3 forecast times of 2048 x 2048 u and v: 1.5 times the bound.
    TempDir dir;
    std::string ini = "[grib]\r\nnrec=6\r\n[records]\r\n";
    // Pairs of u and v at 0, 6 and 12 h. One grid has 2^22 nodes, a quarter of the bound, so no
    // record is too large by itself. The six together make 25165824 values, which shows that u and
    // v are counted separately here.
    for (int i = 0; i < 6; ++i)
      ini += std::to_string(i + 1) + "=" + Key(std::to_string(6 * (i / 2)) + "hr fcst:", i % 2 ? kV : kU, "2048@2048") +
             "\r\n";
    WriteFile(dir.file("ZORVANT_grib.INI"), ini);
    WriteFile(dir.file("ZORVANT_grib.dat"), "2048 2048\r\n1\r\n");
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, kTooMany);
    TGRIBClass g(dir.file("ZORVANT_grib.dat"), true);
    EXPECT_EQ(g.Count(), 0);
  }
  {
    // A small forecast with a dump far larger than 2^24 values can take
    // (sparse: nothing of it is on the disk).
    TempDir dir;
    const std::string dump = WriteForecast(dir, kAlternating);
    // 1 GiB comes to 64 bytes for each of 2^24 values. The summary promises only 36, so the
    // refusal has to come from the size of the dump.
    ASSERT_EQ(::truncate(dump.c_str(), off_t{1} << 30), 0);
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, kTooMany);
    TGRIBClass g(dump, true);
    EXPECT_EQ(g.Count(), 0);
  }
}

}  // namespace

// Every refusal of the store ends with what is still shown: the loaded
// forecast's date and file, or that no forecast is shown.
TEST(GribLoad, ARefusalSaysWhichForecastIsStillShown) {
  // Two directories, because the refused files are written under the same names and would
  // otherwise overwrite those of the forecast still shown.
  TempDir shownDir, dir;
  {
    ScriptedPrompt none;
    CurrentGrib = std::make_unique<TGRIBClass>(WriteForecast(shownDir, kAlternating), true);
  }
  ASSERT_EQ(CurrentGrib->Count(), 3);
  // The date comes from the base date 2024060112 in the keys and the name from the gribfile entry
  // of the summary.
  const std::string shown = "\r\rThe earlier forecast of 2024-06-01 12:00 UTC (test.grb) is still shown.";
  const struct {
    const char* name;
    std::vector<Part> parts;
    const char* refusal;
  } cases[] = {
      {"no record", {}, "GRIB : the file holds no GRIB edition 1 wind record"},
      {"no wind", {{"anl:", kU, 10}}, kNoWind},
      {"two levels, none at 10 m",
       {{"anl:", kU, 10, 0, 100, 850},
        {"anl:", kV, 20, 0, 100, 850},
        {"anl:", kU, 30, 0, 100, 500},
        {"anl:", kV, 40, 0, 100, 500}},
       "GRIB : u and v at 850 and 500 hPa, none at 10 m: not loaded !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool withEarlier : {true, false}) {
      std::unique_ptr<TGRIBClass> kept;
      // Parks the earlier forecast so that the same refusal can be checked with nothing shown. It
      // is moved back at the end of the pass, since the next case starts with it in place again.
      if (!withEarlier) kept = std::move(CurrentGrib);
      ScriptedPrompt prompt;
      prompt.Expect(prompt::Answer::Ok, c.refusal);
      TGRIBClass g(WriteForecast(dir, c.parts), true);
      EXPECT_EQ(g.Count(), 0);
      // A search from the end that may only match at position 0 tests whether the text begins with
      // the refusal.
      EXPECT_EQ(g.Refusal().rfind(c.refusal, 0), 0u) << g.Refusal();
      ASSERT_EQ(prompt.Records().size(), 1u);
      const std::string& box = prompt.Records()[0].text;
      // Refusal keeps the reason alone; the sentence about what is shown is added for the box. The
      // store g is a local one, so its failure leaves CurrentGrib as it was.
      EXPECT_EQ(box, g.Refusal() + (withEarlier ? shown : "\r\rNo forecast is shown."));
      if (!withEarlier) CurrentGrib = std::move(kept);
    }
  }
  // Loaded quietly, the refusal is only kept.
  ScriptedPrompt quiet;
  TGRIBClass g(WriteForecast(dir, {}), false);
  // The argument false asks for a load without boxes; the caller reads the reason from Refusal
  // afterwards.
  g.LoadFromFile(false);
  EXPECT_EQ(quiet.Records().size(), 0u);
  EXPECT_FALSE(g.Refusal().empty());
  // Empties the global store again, as other tests expect a refusal to end with the sentence that
  // no forecast is shown.
  CurrentGrib.reset();
}
