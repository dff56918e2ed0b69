/*
 * Checks the GRIB display functions and the two dialogs built on them against a small, hand-made
 * set of wind records. The display functions turn a record into memo lines, labels, nearest-node
 * keys, forecast rows and chart points, and the dialog tests then look for the same results in
 * widgets and series. Valid times are tested through the store's text key, from which a record is
 * parsed and its time worked out. The details dialog shows the global CurrentGrib, so a store is
 * loaded there first, while the position dialog is handed its store and fills its list only on a
 * timer tick.
 */
#include <gtest/gtest.h>

#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

#include "QtTestSupport.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GRIBdetails.h"
#include "grib/GribDisplay.h"
#include "grib/dd_grib.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

// Stands for "no wind here" when put in both components of a node. Such a node is expected to
// print n.a.n. with force x and to give no chart point.
constexpr double kMissing = 9.999e20;

// Builds a calm record whose node keys run from 1 to nx * ny, row by row from the lat1/lon1
// corner. In a 4 x 3 grid, row 1, column 3 (both from 0) has key 1 * 4 + 3 + 1 = 8, which the memo
// and nearest-node tests rely on.
TGRIBRec Grid(int32_t nx, int32_t ny, double lat1, double lat2, double lon1, double lon2) {
  TGRIBRec r;
  r.nx = nx;
  r.ny = ny;
  r.lat1 = lat1;
  r.lat2 = lat2;
  r.lon1 = lon1;
  r.lon2 = lon2;
  // Read as year, month, day and hour: 1 June 2024, 12:00 UTC. The weekdays and times expected
  // below are counted from it.
  r.basedate = 2024060112;
  r.name1 = "u wind [m/s]";
  r.name2 = "v wind [m/s]";
  // The list must be created before nodes can be added; a record whose values are reset has no
  // nodes at all.
  r.values.emplace();
  for (int32_t k = 1; k <= nx * ny; ++k) r.values->push_back({k, 0, 0});
  return r;
}

// 4 x 3 nodes from 52N 2E to 50N 5E: 000 h everywhere 3/4 m/s, 006 h node 1
// 10 m/s from the west and node 2 missing, 012 h everywhere from the north.
// Added out of time order: the lists sort them.
std::unique_ptr<TGRIBClass> TestStore() {
  // The tests build the records in memory, so the folder need not exist. The last part of the path
  // still matters, as the details dialog shows it in its title.
  auto grib = std::make_unique<TGRIBClass>("/nowhere/ZORVANT_grib.dat", false);
  // The copies are taken before the winds are filled in, so each record gets its own node values.
  TGRIBRec r0 = Grid(4, 3, 52, 50, 2, 5), r6 = r0, r12 = r0;
  r0.forecast = "000hr fcst:";
  r6.forecast = "006hr fcst:";
  r12.forecast = "012hr fcst:";
  // Components 3 and 4 make a speed of 5 m/s, and a direction of 270 - 53.1 = 216.9 degrees, the
  // side the wind comes from.
  for (auto& v : *r0.values) v.X = 3, v.Y = 4;
  // A negative v blows towards the south, so this is 5 m/s from the north, written as 360.0 and
  // not 0.0.
  for (auto& v : *r6.values) v.X = 0, v.Y = -5;
  (*r6.values)[0] = {1, 10, 0};
  (*r6.values)[1] = {2, kMissing, kMissing};
  for (auto& v : *r12.values) v.X = 0, v.Y = -5;
  grib->Add(r6);
  grib->Add(r0);
  grib->Add(r12);
  return grib;
}

// Splits at line feeds and keeps the last piece even when it is empty: "a\nb" gives two lines,
// "a\n" also two, and an empty text one. A trailing line end in the memo would therefore show up
// in the line count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    // On the last line nl is npos, so the count is far too large; substr cuts it off at the end of
    // the text.
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

std::vector<QPointF> Points(QLineSeries* s) {
  const QList<QPointF> p = s->points();
  return std::vector<QPointF>(p.begin(), p.end());
}

TEST(GribDisplay, MemoLinesInMetresPerSecondAndKnots) {
  auto grib = TestStore();
  // The reference points into the store, so grib has to outlive it.
  const TGRIBRec& r6 = *grib->FindByForecast("006hr fcst:");
  const std::vector<std::string> ms = Lines(GribMemoText(r6, false));
  ASSERT_EQ(ms.size(), 12u);
  EXPECT_EQ(ms[0], "52\xB0 00.000 N\t002\xB0 00.000 E  \t10.00\t0.00\t\t10.00\t270.0 \xB0\t5");
  EXPECT_EQ(ms[1], "52\xB0 00.000 N\t003\xB0 00.000 E  \tn.a.n.\tn.a.n.\t\tn.a.n.\tn.a.n.\tx");
  // Index 7 is node 8, the last column of the second row, hence 51 N 5 E.
  EXPECT_EQ(ms[7], "51\xB0 00.000 N\t005\xB0 00.000 E  \t0.00\t-5.00\t\t5.00\t360.0 \xB0\t3");
  EXPECT_EQ(ms[11], "50\xB0 00.000 N\t005\xB0 00.000 E  \t0.00\t-5.00\t\t5.00\t360.0 \xB0\t3");
  // Knots change the speed columns only: 10 m/s * 3.6 / 1.852 = 19.44, while direction and
  // Beaufort force stay as they were.
  const std::vector<std::string> kn = Lines(GribMemoText(r6, true));
  EXPECT_EQ(kn[0], "52\xB0 00.000 N\t002\xB0 00.000 E  \t19.44\t0.00\t\t19.44\t270.0 \xB0\t5");
  EXPECT_EQ(kn[1], ms[1]);

  // Negative corners must come out as S and W without a sign. The nodes are calm, for which the
  // expected direction is 270.0 with force 0.
  TGRIBRec west = Grid(2, 2, -10, -11, -20, -19);
  EXPECT_EQ(Lines(GribMemoText(west, false))[3],
            "11\xB0 00.000 S\t019\xB0 00.000 W\t0.00\t0.00\t\t0.00\t270.0 \xB0\t0");
}

TEST(GribDisplay, RecordLabelsAndColumnCaptions) {
  auto grib = TestStore();
  const GribRecordView v = GribRecordDisplay(*grib->FindByForecast("006hr fcst:"), false);
  EXPECT_EQ(v.ForecastLabel, "006hr fcst:=Sat 1 Jun 18:00");
  EXPECT_EQ(v.ForecastHint, "Sat 1 Jun 18:00");
  EXPECT_EQ(v.Label1, "nx=4");
  EXPECT_EQ(v.Label2, "ny=3");
  EXPECT_EQ(v.Label3, "date=2024060112");
  EXPECT_EQ(v.Label5, "LAT1=52\xB0 00.000 N");
  EXPECT_EQ(v.Label8, "LON2=005\xB0 00.000 E");
  EXPECT_EQ(v.YearLabel, "Year : 2024");
  // Corners written 0..360 (and past 180) are shown as the charts place them.
  for (const auto& [lon1, lon2, label6, label8] :
       {std::tuple{280.0, 290.0, "LON1=080\xB0 00.000 W", "LON2=070\xB0 00.000 W"},
        std::tuple{170.0, 190.0, "LON1=170\xB0 00.000 E", "LON2=170\xB0 00.000 W"},
        std::tuple{-180.0, 180.0, "LON1=180\xB0 00.000 E", "LON2=180\xB0 00.000 E"}}) {
    // 280 - 360 = -80 is shown as 80 W and 190 - 360 = -170 as 170 W. Both -180 and 180 are
    // expected as 180 E.
    const GribRecordView w = GribRecordDisplay(Grid(2, 2, 52, 51, lon1, lon2), false);
    EXPECT_EQ(w.Label6, label6) << lon1;
    EXPECT_EQ(w.Label8, label8) << lon2;
  }
  EXPECT_EQ(v.DateLabel, "Date : june, 1");
  EXPECT_EQ(v.TimeLabel, "Time : 12:00 hr UTC");
  EXPECT_EQ(v.Label10, "u wind [m/s]");
  EXPECT_EQ(v.Label12, "wind [m/s]");
  std::string a, b, c;
  // In knots the bracketed m/s unit is dropped from the name, but the space before it stays: "u
  // wind ". A name without a unit comes back unchanged.
  GribColumnLabels("u wind [m/s]", "v wind", true, a, b, c);
  EXPECT_EQ(a, "u wind ");
  EXPECT_EQ(b, "v wind");
  EXPECT_EQ(c, "wind");
  // Exactly zero takes the S and W letters, in contrast to the positive latitude in the next
  // check.
  EXPECT_EQ(GribPositionCaption(0, 0), " LAT:00\xB0 00.000 S   LON:000\xB0 00.000 W");
  EXPECT_EQ(GribPositionCaption(52.5, -4.25), " LAT:52\xB0 30.000 N   LON:004\xB0 15.000 W");
}

TEST(GribDisplay, NearestNode) {
  const TGRIBRec grid = Grid(4, 3, 52, 50, 2, 5);
  // Two rows on one latitude: nodes 2 and 6 lie on one spot.
  const TGRIBRec twin = Grid(4, 2, 50, 50, 2, 5);
  const TGRIBRec row = Grid(4, 1, 50, 50, 2, 5);
  // 280..290 is 80 W..70 W; 179 -> -179 and 170 -> 190 cross 180 eastwards.
  const TGRIBRec east360 = Grid(11, 1, 50, 50, 280, 290);
  // Three nodes, one degree apart, at 179, 180 and -179. Subtracting the corners directly would
  // give -358 degrees instead of the 2 the grid spans.
  const TGRIBRec across = Grid(3, 1, 50, 50, 179, -179);
  const TGRIBRec across360 = Grid(21, 1, 50, 50, 170, 190);
  // "Far outside" expects node 4 (52 N 5 E), not node 12 (50 N 5 E). The position is 165 degrees
  // of longitude away, so the short way over the globe passes near the pole and favours the
  // northern row; a flat distance in degrees would pick 12.
  const struct {
    const char* name;
    const TGRIBRec& rec;
    double lat, lon;
    // For example, -179.1 on the 170 to 190 grid is 180.9, which is 10.9 steps from the first
    // node; the nearest is step 11, so key 12.
    int32_t key;
  } cases[] = {
      {"first node", grid, 52.1, 1.9, 1},     {"last column of a row", grid, 51.05, 5.2, 8},
      {"last node", grid, 49.0, 6.0, 12},     {"tie keeps the earlier", twin, 50.0, 3.0, 2},
      {"far outside", grid, -40.0, 170.0, 4}, {"one row", row, 50.1, 4.2, 3},
      {"grid in 0..360", east360, 50.0, -78.9, 2},  {"180 across 179 -> -179", across, 50.0, 180.0, 2},
      {"view across 180", across, 50.0, 181.0, 3},  {"-179 across 170 -> 190", across360, 50.0, -179.1, 12},
      {"181 across 170 -> 190", across360, 50.0, 181.0, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(GribNearestNode(c.rec, c.lat, c.lon), c.key) << c.name;
  // A record without values answers 0, which cannot be mistaken for a node because keys start at
  // 1.
  TGRIBRec empty = grid;
  empty.values.reset();
  EXPECT_EQ(GribNearestNode(empty, 0, 0), 0);
}

TEST(GribDisplay, PositionForecastRowsAndChartPoints) {
  auto grib = TestStore();
  // 3.1 E lies nearest to the node at 3 E, and the rows show the node's position, not the one
  // asked for. That is node 2, the one without wind at 6 hours.
  const GribPositionForecast f = GribForecastAt(*grib, 52.0, 3.1);
  ASSERT_EQ(f.Rows.size(), 3u);
  EXPECT_EQ(f.Rows[0], "000hr fcst:  Sat 1 Jun 12:00\t52\xB0 00.000 N\t003\xB0 00.000 E\t5.00\t9.72\t216.9 \xB0\t3");
  EXPECT_EQ(f.Rows[1], "006hr fcst:  Sat 1 Jun 18:00\t52\xB0 00.000 N\t003\xB0 00.000 E\tn.a.n.\tn.a.n.\tn.a.n.\tx");
  EXPECT_EQ(f.Rows[2], "012hr fcst:  Sun 2 Jun 00:00\t52\xB0 00.000 N\t003\xB0 00.000 E\t5.00\t9.72\t360.0 \xB0\t3");
  // The node without wind at 6 h gives no point on any chart, not a calm.
  ASSERT_EQ(f.Knots.size(), 2u);
  // X counts days after the base time, so the 12 hour forecast stands at 0.5.
  EXPECT_EQ(f.Knots[0].X, 0.0);
  EXPECT_NEAR(f.Knots[0].Y, 5 * 3.6 / 1.852, 1e-9);
  EXPECT_EQ(f.Knots[1].X, 0.5);
  ASSERT_EQ(f.Beaufort.size(), 2u);
  ASSERT_EQ(f.Direction.size(), 2u);
  EXPECT_EQ(f.Beaufort[0].X, 0.0);
  // Index 1 is the 12 hour record here, because the 6 hour one was skipped; points and rows do not
  // share an index.
  EXPECT_EQ(f.Beaufort[1].Y, 3.0);
  EXPECT_EQ(f.Direction[1].X, 0.5);
  EXPECT_EQ(f.Direction[1].Y, 360.0);
}

// The forecast text the converter writes for a forecast p minutes after the
// base time: whole hours in hours, the rest in minutes.
std::string ConverterForecastText(int p) {
  // 120 gives "2hr fcst:" and 90 gives "90min fcst:"; the hour count has no leading zeros, unlike
  // the "006hr" of the stored records.
  if (p == 0) return "anl:";
  return p % 60 == 0 ? std::to_string(p / 60) + "hr fcst:" : std::to_string(p) + "min fcst:";
}

// Every forecast of the first two days after 1 June 2024 12:00, minute by
// minute, through the store's key: valid and shown at its own minute, and
// charted at its own place on the time axis.
TEST(GribDisplay, AForecastInMinutesIsValidAtItsOwnTime) {
  // Indexed by days since Saturday 1 June. The last forecast, 2880 minutes after noon, is minute
  // 3600 and so day 2, Monday.
  static const char* const kWeekdays[] = {"Sat", "Sun", "Mon", "Tue"};
  TDateTime base = 0;
  ASSERT_TRUE(GribBaseDateTime(2024060112u, base));
  std::string wrong;  // the forecasts valid or shown at another time
  int count = 0;
  for (int p = 0; p <= 2 * 24 * 60; ++p) {
    TGRIBRec r;
    // The key's fields are split by @: forecast, nx, ny, lat1, lat2, lon1, lon2, base date and
    // name, the same grid as Grid(4, 3, 52, 50, 2, 5).
    ParseGribRecordKey(r, ConverterForecastText(p) + "@4@3@52@50@2@5@2024060112@u wind [m/s]");
    TDateTime when = 0;
    ASSERT_TRUE(GribValidTime(r, when)) << p;
    // Counting from midnight makes the day change fall out of the division: p = 750 is minute
    // 1470, so day 1, 00:30, shown as "Sun 2 Jun 00:30".
    const int minutes = 12 * 60 + p, day = minutes / 1440, hh = minutes % 1440 / 60, mm = minutes % 60;
    const std::string shown = std::string(kWeekdays[day]) + " " + std::to_string(1 + day) + " Jun " +
                              (hh < 10 ? "0" : "") + std::to_string(hh) + ":" + (mm < 10 ? "0" : "") +
                              std::to_string(mm);
    // Times are in days, so 1e-9 is under a tenth of a millisecond: it absorbs rounding but no
    // wrong minute.
    if (std::fabs(when - (base + p / 1440.0)) > 1e-9 || GribDayText(when) != shown ||
        GribDayText(when, true) != shown + " 2024") {
      // All failures are counted, but only the first five are named, to keep the message readable
      // if the whole range goes wrong.
      if (++count <= 5) wrong += " " + r.forecast + "=" + GribDayText(when);
    }
  }
  EXPECT_EQ(count, 0) << wrong;
  // Days count in hours; a time range is valid at its end, as it was.
  for (const auto& [text, hours] : {std::pair{"2d fcst:", 48.0},
                                    {"6-12hr acc:", 12.0},
                                    {"0-30min acc:", 0.5},
                                    {"120hr fcst:", 120.0},
                                    {"2d-3d fcst:", 48.0},
                                    {"time?:", 0.0}}) {
    TGRIBRec r;
    ParseGribRecordKey(r, std::string(text) + "@4@3@52@50@2@5@2024060112@u wind [m/s]");
    TDateTime when = 0;
    ASSERT_TRUE(GribValidTime(r, when));
    // "2d-3d fcst:" is expected at 48 hours, since its first number already carries a unit.
    // "time?:" has nothing to count and stays at the base time.
    EXPECT_NEAR(when, base + hours / 24.0, 1e-9) << text;
  }

  auto grib = std::make_unique<TGRIBClass>("/nowhere/ZORVANT_grib.dat", false);
  TGRIBRec r30 = Grid(4, 3, 52, 50, 2, 5);
  r30.forecast = "30min fcst:";
  for (auto& v : *r30.values) v.X = 3, v.Y = 4;
  grib->Add(r30);
  const GribRecordView v = GribRecordDisplay(r30, false);
  EXPECT_EQ(v.ForecastLabel, "30min fcst:=Sat 1 Jun 12:30");
  const GribPositionForecast f = GribForecastAt(*grib, 52.0, 3.1);
  ASSERT_EQ(f.Rows.size(), 1u);
  // The first 28 characters are the forecast text (11), two spaces and the valid time (15).
  EXPECT_EQ(f.Rows[0].substr(0, 28), "30min fcst:  Sat 1 Jun 12:30");
  ASSERT_EQ(f.Knots.size(), 1u);
  EXPECT_DOUBLE_EQ(f.Knots[0].X, 30 / 1440.0);
}

// Every time unit the converter writes, from its table and its time-range
// forms, through the store's key: valid and shown at its own time. Hours,
// days, minutes and seconds agree with ecCodes' validityDate/validityTime
// of the same record (units 1, 2, 0, 10-14, 254); months and years are
// calendar ones, the day kept or the month's last day.
TEST(GribDisplay, EveryTimeUnitIsValidAtItsOwnTime) {
  // Month steps go by the calendar: one month after 31 January 2024 is 29 February, and 13 months
  // after it is 28 February 2025. A "normal" counts as 30 years. Counts too large for a date, such
  // as "65535century", fall back to the base time.
  struct Case {
    const char* base;
    const char* time;
    const char* shown;
  } cases[] = {
      {"2024013112", "anl:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "5hr fcst:", "Wed 31 Jan 17:00 2024"},
      {"2024013112", "5d fcst:", "Mon 5 Feb 12:00 2024"},
      {"2024013112", "5min fcst:", "Wed 31 Jan 12:05 2024"},
      {"2024013112", "75min fcst:", "Wed 31 Jan 13:15 2024"},   // 5 quarter hours
      {"2024013112", "150min fcst:", "Wed 31 Jan 14:30 2024"},  // 5 half hours
      {"2024013112", "15hr fcst:", "Thu 1 Feb 03:00 2024"},     // 5 x 3 hours
      {"2024013112", "30hr fcst:", "Thu 1 Feb 18:00 2024"},     // 5 x 6 hours
      {"2024013112", "60hr fcst:", "Sat 3 Feb 00:00 2024"},     // 5 x 12 hours
      {"2024013112", "120 sec fcst:", "Wed 31 Jan 12:02 2024"},
      {"2024013112", "2 x3 hours fcst:", "Wed 31 Jan 18:00 2024"},
      {"2024013112", "2 x6 hours fcst:", "Thu 1 Feb 00:00 2024"},
      {"2024013112", "1 x12 hours fcst:", "Thu 1 Feb 00:00 2024"},
      {"2024013112", "3x15 min fcst:", "Wed 31 Jan 12:45 2024"},
      {"2024013112", "3x30 min fcst:", "Wed 31 Jan 13:30 2024"},
      {"2024011512", "1mon fcst:", "Thu 15 Feb 12:00 2024"},
      {"2024013112", "1mon fcst:", "Thu 29 Feb 12:00 2024"},
      {"2024013112", "13mon fcst:", "Fri 28 Feb 12:00 2025"},
      {"2024013112", "0-3mon ave:", "Tue 30 Apr 12:00 2024"},
      {"2024013112", "1yr fcst:", "Fri 31 Jan 12:00 2025"},
      {"2024022906", "1yr fcst:", "Fri 28 Feb 06:00 2025"},
      {"2024022906", "4yr fcst:", "Tue 29 Feb 06:00 2028"},
      {"2024013112", "2decade fcst:", "Sun 31 Jan 12:00 2044"},
      {"2024013112", "1normal fcst:", "Sat 31 Jan 12:00 2054"},
      {"2024013112", "1century fcst:", "Mon 31 Jan 12:00 2124"},
      // A range is valid at its end; the "d" of "valid" is no unit.
      {"2024013112", "6-12hr acc:", "Thu 1 Feb 00:00 2024"},
      {"2024013112", "valid 0-2d:", "Fri 2 Feb 12:00 2024"},
      // No unit to count by: the base time, as before.
      {"2024013112", "6 fcst:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "6?? fcst:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "-6 to -12 hr ave:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "time?:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "65535century fcst:", "Wed 31 Jan 12:00 2024"},
      {"2024013112", "2147483647d fcst:", "Wed 31 Jan 12:00 2024"},
  };
  for (const Case& c : cases) {
    TGRIBRec r;
    ParseGribRecordKey(r, std::string(c.time) + "@4@3@52@50@2@5@" + c.base + "@u wind [m/s]");
    TDateTime when = 0;
    // The call is expected to succeed even for a text it cannot count by; the time is then the
    // base time, not a failure.
    ASSERT_TRUE(GribValidTime(r, when)) << c.time;
    EXPECT_EQ(GribDayText(when, true), c.shown) << c.base << " " << c.time;
    // Compared exactly, not within a tolerance: the order time and the time shown to the user must
    // be the same value.
    EXPECT_EQ(GribOrderTime(r), when) << c.time;
  }
}

// The one loaded forecast for a test.
struct ScopedGrib {
  // Takes the store over into the global that the details dialog shows.
  explicit ScopedGrib(std::unique_ptr<TGRIBClass> g) { CurrentGrib = std::move(g); }
  // Runs also when an ASSERT leaves the test early, so the store does not leak into the next test.
  // Declared before a dialog, this object is destroyed after it.
  ~ScopedGrib() { CurrentGrib.reset(); }
};

// Forecasts in minutes take their place in time among the hours, in both
// dialogs' sorted lists.
TEST(GribDetailsForm, MinuteForecastsSortInTimeOrder) {
  auto grib = std::make_unique<TGRIBClass>("/nowhere/ZORVANT_grib.dat", false);
  for (const char* forecast :
       {"150min fcst:", "000hr fcst:", "048hr fcst:", "30min fcst:", "001hr fcst:", "90min fcst:", "006hr fcst:"}) {
    TGRIBRec r = Grid(4, 3, 52, 50, 2, 5);
    r.forecast = forecast;
    grib->Add(r);
  }
  ScopedGrib loaded(std::move(grib));
  // 150 minutes is 2.5 hours and belongs between 90 minutes and 6 hours. Sorting by text would put
  // "001hr" and "048hr" before "30min".
  const std::vector<std::string> inTime = {
      "000hr fcst:", "30min fcst:", "001hr fcst:", "90min fcst:", "150min fcst:", "006hr fcst:", "048hr fcst:"};
  TGRIBForm form;
  form.DisplayGribData();
  std::vector<std::string> listed;
  for (int i = 0; i < form.ListBox1->count(); ++i) listed.push_back(FromQ(form.ListBox1->item(i)->text()));
  EXPECT_EQ(listed, inTime);
  TGRIBPosDetailsForm pos;
  pos.ShowPositionForecast(CurrentGrib.get(), 52.0, 2.0);
  // The rows are made by the timer's handler; calling it directly avoids waiting in an event loop.
  pos.Timer1Timer();
  listed.clear();
  for (int i = 0; i < pos.TabListBox1->count(); ++i) {
    const std::string row = FromQ(pos.TabListBox1->item(i)->text());
    // Two spaces separate the forecast text from its valid time, so cutting there leaves just the
    // text.
    listed.push_back(row.substr(0, row.find("  ")));
  }
  EXPECT_EQ(listed, inTime);
}

// A file whose records are not in time order: the position dialog's list
// and its charts both run forward in time, each point with its own row's
// wind.
TEST(GribPosDetailsForm, ChartsRunInValidTimeOrderWhateverTheFileOrder) {
  auto grib = std::make_unique<TGRIBClass>("/nowhere/ZORVANT_grib.dat", false);
  // The u values 1 to 5 follow time order, not the order of adding, so a point's wind tells which
  // record it came from.
  const struct {
    const char* forecast;
    double u;
  } added[] = {{"1mon fcst:", 5}, {"012hr fcst:", 3}, {"000hr fcst:", 1}, {"30min fcst:", 2}, {"048hr fcst:", 4}};
  for (const auto& a : added) {
    TGRIBRec r = Grid(4, 3, 52, 50, 2, 5);
    r.forecast = a.forecast;
    for (auto& v : *r.values) v.X = a.u, v.Y = 0;
    grib->Add(r);
  }
  TGRIBPosDetailsForm pos;
  pos.ShowPositionForecast(grib.get(), 52.0, 2.0);
  pos.Timer1Timer();
  std::vector<std::string> rows;
  for (int i = 0; i < pos.TabListBox1->count(); ++i) {
    const std::string row = FromQ(pos.TabListBox1->item(i)->text());
    rows.push_back(row.substr(0, row.find('\t')));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"000hr fcst:  Sat 1 Jun 12:00", "30min fcst:  Sat 1 Jun 12:30",
                                            "012hr fcst:  Sun 2 Jun 00:00", "048hr fcst:  Mon 3 Jun 12:00",
                                            "1mon fcst:  Mon 1 Jul 12:00"}));
  // 1 June plus a month is 30 days on.
  const std::vector<double> days = {0, 1 / 48.0, 0.5, 2, 30};
  // Each series has to carry the same times. The size is asserted first because the loop indexes
  // points by the length of days.
  for (QLineSeries* series : {pos.KnotsSeries, pos.BeaufortSeries, pos.DirectionSeries}) {
    const std::vector<QPointF> points = Points(series);
    ASSERT_EQ(points.size(), days.size());
    for (size_t i = 0; i < days.size(); ++i) EXPECT_NEAR(points[i].x(), days[i], 1e-9) << i;
  }
  const std::vector<QPointF> knots = Points(pos.KnotsSeries);
  // Point i must have wind i + 1, so sorting the times without moving the winds along fails here,
  // even though the X values would be right.
  for (size_t i = 0; i < knots.size(); ++i) EXPECT_NEAR(knots[i].y(), (i + 1) * GribKnotsPerMs, 1e-9) << rows[i];
}

TEST(GribDetailsForm, ShowsTheSortedForecastsAndSwitchesToKnots) {
  ScopedGrib loaded(TestStore());
  TGRIBForm form;
  EXPECT_EQ(form.objectName(), "GRIBForm");
  form.DisplayGribData();
  EXPECT_EQ(form.windowTitle(), "GRIB details : ZORVANT_grib.dat");
  EXPECT_EQ(form.TypeLabel->text(), "GRIB : constant grid");
  EXPECT_EQ(form.Label4->text(), "nrec=3");
  // 3 records of 12 nodes each; the node without wind counts as well.
  EXPECT_EQ(form.FieldCountLabel->text(), "nr of observations: 36");
  ASSERT_EQ(form.ListBox1->count(), 3);
  EXPECT_EQ(form.ListBox1->item(0)->text(), "000hr fcst:");
  EXPECT_EQ(form.ListBox1->item(2)->text(), "012hr fcst:");
  EXPECT_EQ(form.ForecastLabel->text(), "000hr fcst:=Sat 1 Jun 12:00");
  // Selecting a row is enough: the list's own signal has to refresh the labels and the memo.
  form.ListBox1->setCurrentRow(1);
  EXPECT_EQ(form.ForecastLabel->text(), "006hr fcst:=Sat 1 Jun 18:00");
  EXPECT_EQ(form.ForecastLabel->toolTip(), "Sat 1 Jun 18:00");
  EXPECT_TRUE(form.Memo1->isReadOnly());
  // The first row was already selected after loading, so this shows that the memo followed the
  // selection to the 6 hour record.
  EXPECT_EQ(FromQ(form.Memo1->toPlainText()), GribMemoText(*CurrentGrib->FindByForecast("006hr fcst:"), false));
  form.CheckBox1->setChecked(true);
  EXPECT_EQ(form.Units, 1);
  EXPECT_EQ(form.Label10->text(), "u wind ");
  EXPECT_EQ(form.Label12->text(), "wind");
  // Switching units rewrites the memo for the row still selected: 10 m/s has become 19.44.
  EXPECT_TRUE(form.Memo1->toPlainText().startsWith(ToQ("52\xB0 00.000 N\t002\xB0 00.000 E  \t19.44\t")));
}

// File names are bytes of the file system (UTF-8), not Windows-1252 text.
TEST(GribDetailsForm, BothDialogsShowAFileNameWithAnUmlaut) {
  // The two bytes C3 B6 are one letter in UTF-8. Read as Windows-1252, like the single-byte degree
  // sign in the other texts, they would show as two characters.
  auto grib = std::make_unique<TGRIBClass>("/nowhere/T\xC3\xB6rn.grb", false);
  grib->Add(Grid(2, 2, 52, 51, 2, 3));
  TGRIBPosDetailsForm pos;
  pos.ShowPositionForecast(grib.get(), 52.0, 2.0);
  EXPECT_EQ(pos.Label6->text(), QString::fromUtf8("T\xC3\xB6rn.grb"));
  // The move empties grib but hands on the same store object, so it has to come after the last use
  // of grib.get().
  ScopedGrib loaded(std::move(grib));
  TGRIBForm form;
  form.DisplayGribData();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("GRIB details : T\xC3\xB6rn.grb"));
}

TEST(GribPosDetailsForm, ComputesOnceOnTheTick) {
  auto grib = TestStore();
  TGRIBPosDetailsForm form;
  EXPECT_EQ(form.objectName(), "GRIBPosDetailsForm");
  form.ShowPositionForecast(grib.get(), 52.0, 3.1);
  // The title keeps the position asked for, 3.1 E as 3 degrees 6 minutes, while the rows give the
  // node's 3 E.
  EXPECT_EQ(FromQ(form.windowTitle()), "GRIB forecast for : LAT:52\xB0 00.000 N   LON:003\xB0 06.000 E");
  EXPECT_EQ(form.Label8->text(), "3");
  EXPECT_EQ(form.Label9->text(), "36");
  EXPECT_EQ(form.Label17->toolTip(), "Sat 1 Jun 12:00 2024");
  // isHidden tells whether the widget itself was hidden. isVisible would be false throughout, as
  // the dialog is never shown here.
  EXPECT_FALSE(form.ProgressBar1->isHidden());
  EXPECT_EQ(form.PageControl1->currentWidget(), form.Chart3);
  EXPECT_EQ(form.PageControl1->tabText(0), "Knots");
  EXPECT_TRUE(form.Timer1->isActive());
  form.Timer1Timer();
  // The handler stops its own timer once it has a result, so the forecast is not computed again on
  // later ticks.
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_TRUE(form.ProgressBar1->isHidden());
  ASSERT_EQ(form.TabListBox1->count(), 3);
  EXPECT_TRUE(form.TabListBox1->item(0)->text().startsWith("000hr fcst:  Sat 1 Jun 12:00\t"));
  EXPECT_TRUE(form.TabListBox1->item(1)->text().endsWith("\tn.a.n.\tn.a.n.\tn.a.n.\tx"));
  // Two points for three rows: the 6 hour record has no wind at this node, and the line runs from
  // 0 straight to 0.5.
  EXPECT_EQ(Points(form.KnotsSeries), (std::vector<QPointF>{{0, 5 * GribKnotsPerMs}, {0.5, 5 * GribKnotsPerMs}}));
  EXPECT_EQ(Points(form.BeaufortSeries), (std::vector<QPointF>{{0, 3}, {0.5, 3}}));
  EXPECT_EQ(Points(form.DirectionSeries).size(), 2u);
  EXPECT_EQ(form.KnotsSeries->color(), QColor(Qt::red));
  EXPECT_EQ(form.BeaufortSeries->color(), QColor(Qt::blue));
  for (QChartView* v : {form.Chart1, form.Chart2, form.Chart3}) {
    EXPECT_FALSE(v->chart()->legend()->isVisible());
    EXPECT_EQ(v->rubberBand(), QChartView::NoRubberBand);
    const auto axes = v->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(axes[0]->titleText(), "Day forecast");
  }
  EXPECT_EQ(form.Chart2->chart()->title(), "Wind direction forecast 0-360 degrees true");
}

TEST(GribPosDetailsForm, WithoutAStoreTheTickHidesTheList) {
  TGRIBPosDetailsForm form;
  // A null store is allowed: the title is still set, and the list is hidden only when the tick
  // comes.
  form.ShowPositionForecast(nullptr, 0, 0);
  EXPECT_EQ(FromQ(form.windowTitle()), "GRIB forecast for : LAT:00\xB0 00.000 S   LON:000\xB0 00.000 W");
  EXPECT_FALSE(form.TabListBox1->isHidden());
  form.Timer1Timer();
  EXPECT_TRUE(form.TabListBox1->isHidden());
  // Unlike the case with a store, the tick leaves the timer running here.
  EXPECT_TRUE(form.Timer1->isActive());
}

}  // namespace
