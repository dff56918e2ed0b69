/*
 * Checks the arithmetic that ties chart pixels to positions and screen pixels to chart pixels.
 * Calibrate reads two pixel and position pairs from a MapRec and writes scales back into the same
 * record, linear or Mercator, and the conversions work from those fields. The screen functions add
 * zoom and scrolling from a ChartView on top, which is why the round trip tests pass through both
 * layers. Further tests cover the visible extent, the clipping of lines to it and the reset of the
 * record. Tolerances of one pixel appear where a result has been rounded to whole pixels.
 */
#include "charts/MapCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ScriptedPrompt.h"

namespace {

// Fills in only the two reference points; the caller still has to run Calibrate. The default
// corners are 1000 pixels apart both ways, so a scale is simply the difference in degrees divided
// by 1000.
std::unique_ptr<MapRec> CalibratedMap(double lat1, double lon1, double lat2, double lon2, PixelPair ul = {100, 100},
                                      PixelPair lr = {1100, 1100}) {
  auto m = std::make_unique<MapRec>();
  m->CalPixelUL = ul;
  m->CalPixelLR = lr;
  m->CalLat1 = lat1;
  m->CalLon1 = lon1;
  m->CalLat2 = lat2;
  m->CalLon2 = lon2;
  return m;
}

// Ties go to the even number, so 0.5 and 2.5 both round down while 1.5 rounds up. Values off the
// tie, such as 2.5001, round as usual.
TEST(RoundChart, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundChart(0.5), 0);
  EXPECT_EQ(RoundChart(1.5), 2);
  EXPECT_EQ(RoundChart(2.5), 2);
  EXPECT_EQ(RoundChart(-0.5), 0);
  EXPECT_EQ(RoundChart(-1.5), -2);
  EXPECT_EQ(RoundChart(2.4999), 2);
  EXPECT_EQ(RoundChart(2.5001), 3);
  // Converting a double that does not fit an int32_t is undefined in C++, so a huge value is held
  // at the limit and a NaN becomes 0.
  EXPECT_EQ(RoundChart(1e300), INT32_MAX);
  EXPECT_EQ(RoundChart(std::nan("")), 0);
}

// The factor is the number of chart pixels to one screen pixel, the inverse of the caption: 400 %
// is 0.25 and 20 % is 5. An index outside the table, such as 42, falls back to 1.0.
TEST(ZoomTable, FactorsAndCaptions) {
  EXPECT_EQ(ZoomTable[2].Factor, 0.6666666666666666);
  EXPECT_EQ(ZoomTable[4].Factor, 1.3333333333333333);
  EXPECT_EQ(ZoomFactorOf(DefaultZoomIndex), 1.0);
  EXPECT_EQ(ZoomFactorOf(42), 1.0);
  const char* captions[] = {"400 %", "200 %", "150 %", "100 %", "75%", "50 %", "33 %", "25 %", "20 %", "16 %"};
  const double factors[] = {0.25, 0.5, 2.0 / 3.0, 1, 4.0 / 3.0, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < ZoomTable.size(); ++i) {
    EXPECT_STREQ(ZoomTable[i].Caption, captions[i]);
    EXPECT_EQ(ZoomTable[i].Factor, factors[i]);
  }
}

// One calibration by its two latitudes. The expected scaletype is 0 for linear and 1 for Mercator.
struct CalCase {
  double lat1, lat2;
  bool linearBox;
  int32_t scaletype;
};

TEST(Calibrate, LinearOrMercatorByTheRatio) {
  // The chart counts as linear while the ratio lies between 1 / 1.01, about 0.9901, and 1.01. So
  // 1.0056 and 0.994 stay linear, while 1.0114 and 0.9898 become Mercator. The ticked box forces
  // linear whatever the ratio.
  const CalCase cases[] = {
      {52.5, 52.0, false, 0},    // ratio 1.0056
      {53.0, 52.0, false, 1},    // 1.0114
      {53.0, 52.0, true, 0},     // box ticked
      {60.0, 50.0, false, 1},    // 1.128
      {-52.0, -53.0, false, 1},  // 0.9886: southern Mercator chart
      {-52.0, -52.5, false, 0},  // 0.994: near enough linear
      {10.0, -10.0, false, 1},   // 0.9898, just beyond 1 / 1.01
      {-52.0, -53.0, true, 0},
  };
  for (const CalCase& c : cases) {
    auto m = CalibratedMap(c.lat1, 4.0, c.lat2, 5.0);
    ASSERT_TRUE(Calibrate(*m, c.linearBox)) << c.lat1 << " " << c.lat2;
    EXPECT_EQ(m->scaletype, c.scaletype) << c.lat1 << " " << c.lat2 << " box " << c.linearBox;
    // Longitude is linear in both kinds: (5 - 4) / 1000 = 0.001 degree per column, and column 0
    // lies 100 columns left of 4 E, at 4 - 0.1 = 3.9.
    EXPECT_DOUBLE_EQ(m->xscale, 0.001);
    EXPECT_DOUBLE_EQ(m->x0, 3.9);
    // A Mercator chart does not use the linear row values, which are just set to 1. Rows are
    // measured from the second point instead: LAT0 is its latitude, ReferenceRow its row, and
    // MercatorScale the projected distance per row over the 1000 rows.
    if (c.scaletype == 1) {
      EXPECT_EQ(m->y0, 1.0);
      EXPECT_EQ(m->yscale, 1.0);
      EXPECT_EQ(m->LAT0, c.lat2);
      EXPECT_EQ(m->ReferenceRow, 1100);
      EXPECT_NEAR(m->MercatorScale, std::fabs(MercatorDelta(c.lat1, c.lat2)) / 1000.0, 1e-15);
    }
  }
}

TEST(Calibrate, LinearValuesAndPixels) {
  auto m = CalibratedMap(52.5, 4.0, 52.0, 5.0);
  ASSERT_TRUE(Calibrate(*m, false));
  // Half a degree over 1000 rows gives 0.0005, and row 0 lies 100 rows above 52.5, at 52.55.
  // Latitude 52.25 is then at row (52.55 - 52.25) / 0.0005 = 600.
  EXPECT_DOUBLE_EQ(m->yscale, 0.0005);
  EXPECT_DOUBLE_EQ(m->y0, 52.55);
  int32_t x = 0, y = 0;
  PositionToPixel(*m, 52.25, 4.5, x, y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 600);
  double lat = 0, lon = 0;
  // Mind the argument order: this direction takes column then row and returns latitude then
  // longitude, while PositionToPixel takes latitude first and returns the column first.
  PixelToPosition(*m, 1100, 100, lat, lon);
  EXPECT_NEAR(lat, 52.5, 1e-12);
  EXPECT_NEAR(lon, 5.0, 1e-12);
}

TEST(Calibrate, PixelsOnOneRowOrColumnGiveNoCalibration) {
  ScriptedPrompt prompt;  // no message for this case
  // The first pair shares a row and the second a column, so one of the pixel distances to divide
  // by is zero.
  for (auto [ul, lr] : {std::pair<PixelPair, PixelPair>{{100, 100}, {1100, 100}}, {{100, 100}, {100, 900}}}) {
    auto m = CalibratedMap(53, 4, 52, 5, ul, lr);
    // Left over from an earlier calibration, to show that a refusal clears the Mercator fields too
    // and does not leave a half valid record.
    m->MercatorScale = 7;
    m->scaletype = 1;
    EXPECT_FALSE(Calibrate(*m, false));
    EXPECT_EQ(m->xscale, 0);
    EXPECT_EQ(m->yscale, 0);
    EXPECT_EQ(m->x0, 0);
    EXPECT_EQ(m->y0, 0);
    EXPECT_EQ(m->MercatorScale, 0);
    EXPECT_EQ(m->scaletype, 0);
    int32_t x = 5, y = 5;
    // With both scales at 0 there is nothing to divide by; the conversion answers 0, 0 and
    // overwrites the 5s.
    PositionToPixel(*m, 52.5, 4.5, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST(Calibrate, PointsSharingALatitudeOrLongitudeOrAtAPoleAreRefused) {
  // In order: same latitude, same longitude, a pole at the first point and a pole at the second.
  // The Mercator projection runs to infinity at 90 degrees, so a pole cannot serve as a reference.
  const double bad[][4] = {{52, 4, 52, 5}, {53, 4, 52, 4}, {90, 4, 52, 5}, {53, 4, -90, 5}};
  for (const auto& b : bad) {
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, "Calibration points must differ in latitude and longitude");
    auto m = CalibratedMap(b[0], b[1], b[2], b[3]);
    EXPECT_FALSE(Calibrate(*m, false));
    EXPECT_EQ(m->xscale, 0);
    EXPECT_EQ(m->yscale, 0);
    EXPECT_EQ(m->MercatorScale, 0);
  }
}

// Corners that mirror the chart are refused, said, and leave no calibration;
// corners picked the other way round that describe the same chart are taken.
TEST(Calibrate, MirroredCornersAreRefused) {
  // What counts is the direction between the points, not which one is named first. In the case
  // with 5 E at column 1100 and 4 E at column 100, longitude changes by -1 over -1000 columns, a
  // positive scale, so it is taken. In the 0 N 0 E case longitude rises by 5 as the column falls
  // by 1000, which mirrors the chart.
  struct Case {
    double lat1, lon1, lat2, lon2;
    PixelPair ul, lr;
    const char* message;  // null: taken
  } cases[] = {
      {52.5, 5, 52.0, 4, {100, 100}, {1100, 1100}, "east edge of the chart west"},
      {52.0, 4, 52.5, 5, {100, 100}, {1100, 1100}, "south edge of the chart north"},
      {0, 0, 52.5, 5, {1100, 800}, {100, 100}, "east edge of the chart west"},  // 0 N 0 E, as after an Escape
      {-33.5, 18, -34.5, 19, {10, 10}, {200, 300}, nullptr},
      {-33.5, 18, -34.5, 17, {10, 10}, {200, 300}, "east edge of the chart west"},
      {52.0, 5, 52.5, 4, {1100, 1100}, {100, 100}, nullptr},  // the same chart, named the other way
      {10, -5, -10, 5, {0, 0}, {900, 900}, nullptr},
  };
  for (const Case& c : cases) {
    ScriptedPrompt prompt;
    if (c.message) prompt.Expect(prompt::Answer::Ok, c.message);
    auto m = CalibratedMap(c.lat1, c.lon1, c.lat2, c.lon2, c.ul, c.lr);
    EXPECT_EQ(Calibrate(*m, false), c.message == nullptr) << c.lat1 << " " << c.lon1;
    if (c.message) {
      EXPECT_EQ(m->xscale, 0);
      EXPECT_EQ(m->yscale, 0);
    } else {
      EXPECT_GT(m->xscale, 0);
      EXPECT_GT(m->yscale, 0);
    }
  }
}

TEST(Mercator, ReferenceRowAndCalibrationRows) {
  for (auto [lat1, lat2] : {std::pair{60.0, 50.0}, {-50.0, -60.0}, {53.0, 52.0}, {5.0, -15.0}}) {
    auto m = CalibratedMap(lat1, 4, lat2, 5);
    ASSERT_TRUE(Calibrate(*m, false));
    ASSERT_EQ(m->scaletype, 1);
    // The row of LAT0 must match exactly, because distances are measured from there. The other
    // calibration latitude is reached by calculation and rounding, hence one pixel of leeway; its
    // way back from row to latitude has no rounding and is held to 1e-9.
    EXPECT_EQ(LatToRowMercator(*m, m->LAT0), m->ReferenceRow);
    int32_t x = 0, y = 0;
    PositionToPixel(*m, lat1, 4, x, y);
    EXPECT_NEAR(y, 100, 1);
    EXPECT_EQ(x, 100);
    EXPECT_NEAR(RowToLatMercator(*m, 100), lat1, 1e-9);
  }
}

TEST(Mercator, RoundTripsWithinOnePixelInBothHemispheres) {
  for (auto [lat1, lat2] : {std::pair{60.0, 50.0}, {-50.0, -60.0}, {20.0, -20.0}}) {
    auto m = CalibratedMap(lat1, -10, lat2, 10, {0, 0}, {2000, 3000});
    ASSERT_TRUE(Calibrate(*m, false));
    ASSERT_EQ(m->scaletype, 1);
    // Rows run from 500 above the calibrated range of 0 to 3000 to 500 below it, so positions off
    // the chart have to convert as well.
    for (int32_t row = -500; row <= 3500; row += 125) {
      double lat = 0, lon = 0;
      PixelToPosition(*m, 700, row, lat, lon);
      int32_t x = 0, y = 0;
      PositionToPixel(*m, lat, lon, x, y);
      EXPECT_LE(std::abs(y - row), 1) << row;
      EXPECT_LE(std::abs(x - 700), 1);
    }
  }
  // Rows below the equator give southern latitudes.
  auto m = CalibratedMap(20, -10, -20, 10, {0, 0}, {2000, 3000});
  ASSERT_TRUE(Calibrate(*m, false));
  // The points are 20 N at row 0 and 20 S at row 3000, so the equator falls at row 1500 and these
  // two rows lie on either side of it.
  EXPECT_LT(RowToLatMercator(*m, 2999), 0);
  EXPECT_GT(RowToLatMercator(*m, 1), 0);
}

TEST(Projection, RoundTripsAtEveryZoom) {
  for (bool linear : {false, true}) {
    auto m = CalibratedMap(60, -3, 50, 9, {0, 0}, {4000, 5000});
    ASSERT_TRUE(Calibrate(*m, linear));
    ASSERT_EQ(m->scaletype, linear ? 0 : 1);
    m->ChartLoaded = 1;
    for (const ZoomEntry& z : ZoomTable) {
      m->ZoomFactor = z.Factor;
      ChartView v{800, 600, 0, 0};
      // The scroll values mark the right and bottom edges of the view. The left edge is hs - width
      // * factor, so adding 800 * factor keeps it at about column 1500, and the top at row 2000,
      // at every zoom.
      v.hs = RoundChart(1500 + 800 * z.Factor);
      v.vs = RoundChart(2000 + 600 * z.Factor);
      // Goes from screen to chart pixel, to position and back again. Half of sx serves as the row,
      // so one loop covers both axes.
      for (int32_t sx : {0, 1, 399, 800}) {
        const int32_t bx = ScreenToBitmapX(*m, v, sx);
        const int32_t by = ScreenToBitmapY(*m, v, sx / 2);
        double lat = 0, lon = 0;
        PixelToPosition(*m, bx, by, lat, lon);
        int32_t px = 0, py = 0;
        PositionToPixel(*m, lat, lon, px, py);
        EXPECT_LE(std::abs(px - bx), 1) << z.Caption;
        EXPECT_LE(std::abs(py - by), 1) << z.Caption;
        EXPECT_LE(std::abs(BitmapToScreenX(*m, v, bx) - sx), 1) << z.Caption;
      }
    }
  }
}

TEST(ScreenPixels, HalvesRoundToEven) {
  MapRec m;
  m.ChartLoaded = 1;
  m.ZoomFactor = 2.0;
  // The origin is 200 - 100 * 2 = 0, which leaves the bare division by the zoom factor: chart
  // pixel 5 becomes 2.5 and rounds to 2.
  ChartView v{100, 50, 200, 100};          // view origin at bitmap 0
  EXPECT_EQ(BitmapToScreenX(m, v, 1), 0);  // 0.5
  EXPECT_EQ(BitmapToScreenX(m, v, 3), 2);  // 1.5
  EXPECT_EQ(BitmapToScreenX(m, v, 5), 2);  // 2.5
  EXPECT_EQ(BitmapToScreenY(m, v, 5), 2);
  m.ZoomFactor = 0.5;
  // The origin is 50 - 100 * 0.5 = 0 again. This direction multiplies by the factor, so the ties
  // appear at a factor of 0.5.
  v = {100, 50, 50, 25};
  EXPECT_EQ(ScreenToBitmapX(m, v, 0), 0);
  EXPECT_EQ(ScreenToBitmapX(m, v, 1), 0);  // 0.5
  EXPECT_EQ(ScreenToBitmapX(m, v, 3), 2);  // 1.5
  EXPECT_EQ(ScreenToBitmapY(m, v, 5), 2);  // 2.5
  EXPECT_EQ(BitmapToScreenX(m, v, 0), 0);
}

TEST(ScreenPixels, ZoomAndScrolling) {
  MapRec m;
  m.ChartLoaded = 1;
  m.ZoomFactor = 0.25;
  ChartView v{400, 300, 100, 75};  // scrolled to the left end: hs = W * z
  EXPECT_EQ(BitmapToScreenX(m, v, 0), 0);
  EXPECT_EQ(ScreenToBitmapX(m, v, 0), 0);
  // At a factor of 0.25 one chart pixel covers four screen pixels, so pixel 2 starts at 8.
  EXPECT_EQ(BitmapToScreenX(m, v, 1), 4);
  EXPECT_EQ(BitmapToScreenX(m, v, 2), 8);
  // The bitmap-to-screen direction clamps the origin at 0, the other does not.
  m.ZoomFactor = 1.0;
  // The view is wider than the scroll value, so the origin works out at 100 - 400 = -300. Held at
  // 0, pixel 10 stays 10; not held, it becomes -300 + 10 = -290.
  v = {400, 300, 100, 300};
  EXPECT_EQ(BitmapToScreenX(m, v, 10), 10);
  EXPECT_EQ(ScreenToBitmapX(m, v, 10), -290);
  // The origin is now 1000 - 400 = 600, above zero, so both directions agree: 650 - 600 = 50.
  v.hs = 1000;
  EXPECT_EQ(BitmapToScreenX(m, v, 650), 50);
  EXPECT_EQ(ScreenToBitmapX(m, v, 50), 650);
  // Without a loaded chart the screen value comes back unchanged, with zoom and scroll ignored.
  m.ChartLoaded = 0;
  EXPECT_EQ(ScreenToBitmapX(m, v, 50), 50);
}

TEST(VisibleExtent, CornersInOrderWhateverTheCalibration) {
  // A catalogue entry whose longitudes grow westwards (Calibrate refuses to
  // make one, an old entry may hold it): upper left 52.5 N 5 E, lower right
  // 52 N 4 E at pixels (100, 100) and (1100, 1100).
  auto m = std::make_unique<MapRec>();
  m->xscale = -0.001;
  m->x0 = 5.1;
  m->yscale = 0.0005;
  m->y0 = 52.55;
  m->ChartLoaded = 1;
  m->ZoomFactor = 1;
  // The view starts at column 1100 - 1000 = 100, where the longitude is 5.1 - 0.1 = 5.0, and ends
  // at column 1100, at 4.0. The left edge is thus the larger value, and the extent has to put the
  // two in order.
  ChartView v{1000, 1000, 1100, 1100};
  ChartExtent e = VisibleExtent(*m, v);
  EXPECT_LT(e.minLon, e.maxLon);
  EXPECT_LT(e.minLat, e.maxLat);
  EXPECT_NEAR(e.minLon, 4.0, 1e-9);
  EXPECT_NEAR(e.maxLon, 5.0, 1e-9);
  EXPECT_NEAR(e.minLat, 52.0, 1e-9);
  EXPECT_NEAR(e.maxLat, 52.5, 1e-9);
}

// A line from A to B and what should remain of it. The out values count only where drawn is true.
struct ClipCase {
  const char* what;
  double latA, lonA, latB, lonB;
  bool drawn;
  double outLatA, outLonA, outLatB, outLonB;
};

TEST(DrawClippedLine, ClippingTable) {
  const ChartExtent e{50, 4, 52, 2};  // minLat, maxLon, maxLat, minLon
  const ClipCase cases[] = {
      {"inside", 51, 3, 51.5, 3.5, true, 51, 3, 51.5, 3.5},
      {"both north", 53, 3, 54, 3.5, false, 0, 0, 0, 0},
      {"north-west and north-east", 53, 1, 53, 5, false, 0, 0, 0, 0},
      {"both west", 49, 1, 53, 1.5, false, 0, 0, 0, 0},
      {"both east", 51, 5, 51.5, 6, false, 0, 0, 0, 0},
      {"both south", 49, 3, 48, 3.5, false, 0, 0, 0, 0},
      {"meridian across", 49, 3, 53, 3, true, 50, 3, 52, 3},
      {"parallel across", 51, 1, 51, 5, true, 51, 2, 51, 4},
      {"to north-east, top edge", 51, 3, 53, 4.5, true, 51, 3, 52, 3.75},
      {"to north-east, right edge", 51, 3, 52.5, 6, true, 51, 3, 51.5, 4},
      {"north across", 51, 3, 53, 3.5, true, 51, 3, 52, 3.25},
      {"south-west to north-east", 49, 1, 53, 5, true, 50, 2, 52, 4},
  };
  MapRec m;
  for (const ClipCase& c : cases) {
    int calls = 0;
    double got[4] = {0, 0, 0, 0};
    // The callback receives longitude before latitude, the reverse of the arguments here, so the
    // values are stored swapped to match the table.
    bool drawn = DrawClippedLine(m, 255, e, c.latA, c.lonA, c.latB, c.lonB,
                                 [&](int32_t colour, double lon1, double lat1, double lon2, double lat2) {
                                   ++calls;
                                   EXPECT_EQ(colour, 255);
                                   got[0] = lat1;
                                   got[1] = lon1;
                                   got[2] = lat2;
                                   got[3] = lon2;
                                 });
    EXPECT_EQ(drawn, c.drawn) << c.what;
    // The return value and the callback must agree: one call for a line that is drawn, none for
    // one that is not.
    EXPECT_EQ(calls, c.drawn ? 1 : 0) << c.what;
    if (!c.drawn) continue;
    EXPECT_NEAR(got[0], c.outLatA, 1e-9) << c.what;
    EXPECT_NEAR(got[1], c.outLonA, 1e-9) << c.what;
    EXPECT_NEAR(got[2], c.outLatB, 1e-9) << c.what;
    EXPECT_NEAR(got[3], c.outLonB, 1e-9) << c.what;
  }
}

// The fields are first set away from their defaults so that the reset shows. The chart's file name
// is kept, and so is a running digitiser.
TEST(ResetChart, RecordPartAndTheDigitiser) {
  auto m = std::make_unique<MapRec>();
  m->MapName = "/charts/a.jpg";
  m->Note = "n";
  m->Description = "d";
  m->MapSetName = "Set";
  m->NorthMap = "x";
  m->x0 = m->xscale = m->y0 = m->yscale = 1;
  m->MercatorScale = m->LAT0 = 2;
  m->ReferenceRow = 3;
  m->scaletype = 1;
  m->ChartLoaded = m->Calibrated = m->Digitising = m->RepaintSuppressed = m->ChartRedrawRequest = 1;
  m->FramePickLR = m->GribPickPending = 1;
  m->FrameUnderMouse = 7;
  m->SubFrames[6].ChartFile = "f.jpg";
  m->SubFrames[6].BorderColour = 7;
  m->ZoomFactor = 4;
  m->DigitPointStart = m->DigitLineStart = 9;
  m->CalPixelUL = {3, 4};
  m->CalPointUL.Extra = true;
  m->CalPointUL.Data.Pos.Lat = "5230.000";
  m->NavState.VectorHours = 1;
  ResetChart(*m);
  EXPECT_EQ(m->MapName, "/charts/a.jpg");
  EXPECT_EQ(m->Note, "");
  EXPECT_EQ(m->Description, "");
  EXPECT_EQ(m->MapSetName, "Default");
  EXPECT_EQ(m->NorthMap, "");
  // One sum covers six fields. They were set to 1 or 2, all positive, so values left behind could
  // not cancel out to 0.
  EXPECT_EQ(m->x0 + m->xscale + m->y0 + m->yscale + m->MercatorScale + m->LAT0, 0);
  EXPECT_EQ(m->ReferenceRow, 0);
  EXPECT_EQ(m->scaletype, 0);
  EXPECT_EQ(m->ChartLoaded, 0);
  EXPECT_EQ(m->Calibrated, 0);
  EXPECT_EQ(m->RepaintSuppressed, 0);
  EXPECT_EQ(m->ChartRedrawRequest, 0);
  EXPECT_EQ(m->FramePickLR, 0);
  EXPECT_EQ(m->GribPickPending, 0);
  EXPECT_EQ(m->FrameUnderMouse, 0);
  // Digitising survives the reset, but a new line is made pending and the last pixel goes back to
  // -1, so the next click does not continue a line from the chart before.
  EXPECT_EQ(m->Digitising, 1);
  EXPECT_EQ(m->NewLinePending, 1);
  for (const SubFrameRec& f : m->SubFrames) {
    EXPECT_EQ(f.ChartFile, "");
    EXPECT_EQ(f.BorderColour, 255);
    EXPECT_EQ(f.UpperLeft.Data.Pos.Lat, "0");
    EXPECT_EQ(f.UpperLeft.Data.Pos.NS, 'N');
    EXPECT_EQ(f.LowerRight.Data.Pos.Lon, "0");
    EXPECT_EQ(f.LowerRight.Data.Pos.EW, 'E');
  }
  EXPECT_EQ(m->ZoomFactor, 1.0);
  EXPECT_EQ(m->DigitPointStart, 1);
  EXPECT_EQ(m->DigitLineStart, 1);
  EXPECT_EQ(m->LastDigitPixel.x, -1);
  EXPECT_EQ(m->LastDigitPixel.y, -1);
  EXPECT_EQ(m->CalPixelUL.x, 0);
  EXPECT_EQ(m->CalPixelUL.y, 0);
  EXPECT_EQ(m->NavState.VectorHours, 0.25);
  EXPECT_EQ(m->CalPointUL.Data.Name, "UL-cpoint");
  EXPECT_EQ(m->CalPointUL.Data.Comment, "upper left calibration point");
  EXPECT_EQ(m->CalPointLR.Data.Name, "LR-cpoint");
  EXPECT_EQ(m->CalPointLR.Data.Comment, "lower right calibration point");
  EXPECT_EQ(m->CalPointLR.Data.Pos.NS, 'N');
  EXPECT_FALSE(m->CalPointUL.Extra);

  // With the digitiser off, a pending new line left over from before is cleared as well: the reset
  // makes NewLinePending follow Digitising.
  m->Digitising = 0;
  m->NewLinePending = 1;
  ResetChart(*m);
  EXPECT_EQ(m->Digitising, 0);
  EXPECT_EQ(m->NewLinePending, 0);
}

}  // namespace
