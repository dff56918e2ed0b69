/*
 * Checks the chart window's click handling without opening a window. Plain functions are called
 * with view sizes, pixels and degrees, and their results are compared with values worked out by
 * hand. The click sequence is tested by passing a MapRec with pending flags to RunLeftClick
 * together with a Recorder, which logs the callbacks in order. Recorder and test share one MapRec,
 * so a callback can change what later steps of the same click see. The calibration tests point the
 * program directory at a temporary folder, because a completed calibration is written to maps.ini
 * there.
 */
#include "charts/MapTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "charts/MapCalc.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

// A band is a tenth of the view deep and covers the middle half of its side, with the limits
// themselves outside. For 400 by 300 this means x < 40 or x > 360 with 75 < y < 225, and y < 30 or
// y > 270 with 100 < x < 300. The corners therefore belong to no band.
TEST(EdgeBand, BandsOfA400By300View) {
  struct Case {
    int x, y;
    EdgeBand band;
  } cases[] = {
      {20, 150, EdgeBand::West},   {39, 150, EdgeBand::West},  {40, 150, EdgeBand::None},  // Round(0.1 W) = 40
      {20, 60, EdgeBand::None},    {20, 75, EdgeBand::None},   {20, 76, EdgeBand::West},    {20, 224, EdgeBand::West},
      {20, 225, EdgeBand::None},   {380, 150, EdgeBand::East}, {360, 150, EdgeBand::None},  {361, 150, EdgeBand::East},
      {200, 10, EdgeBand::North},  {200, 30, EdgeBand::None},  {100, 10, EdgeBand::None},   {101, 10, EdgeBand::North},
      {200, 290, EdgeBand::South}, {200, 270, EdgeBand::None}, {299, 290, EdgeBand::South}, {300, 290, EdgeBand::None},
      {200, 150, EdgeBand::None},  {5, 5, EdgeBand::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ClickEdgeBand(400, 300, c.x, c.y), c.band) << c.x << "," << c.y;
}

TEST(Drag, ScrollsByTheShareOfTheScrollMaximum) {
  // Half the view to the right: half the maximum back.
  EXPECT_EQ(DragScrollPosition(800, 1600, 100, 300, 400), 0);
  // The share dragged is taken from the scroll maximum and subtracted: 400 - 800 * (100 - 300) /
  // 400 = 800. Dragging left moves the view to the right.
  EXPECT_EQ(DragScrollPosition(400, 800, 300, 100, 400), 800);
  EXPECT_EQ(DragScrollPosition(500, 801, 0, 200, 400), 500 - 400);  // Round(400.5) = 400
  EXPECT_EQ(DragScrollPosition(500, 800, 10, 10, 400), 500);
  // A view of width 0 has no share to compute, so the position comes back unchanged instead of
  // dividing by zero.
  EXPECT_EQ(DragScrollPosition(500, 800, 0, 10, 0), 500);
}

// Zero belongs to S and W for a click but to N and E for a frame corner. The labels follow the
// click rule. Merging the two functions would change stored corners on the equator or the zero
// meridian.
TEST(ClickTexts, HemispheresOfZeroDifferBetweenClickAndCorner) {
  const PositionRec click = ClickPosition(0, 0);
  EXPECT_EQ(click.NS, 'S');
  EXPECT_EQ(click.EW, 'W');
  const PositionRec corner = CornerPosition(0, 0);
  EXPECT_EQ(corner.NS, 'N');
  EXPECT_EQ(corner.EW, 'E');
  const PositionRec south = CornerPosition(-52.5, -4.25);
  EXPECT_EQ(south.NS, 'S');
  EXPECT_EQ(south.EW, 'W');
  // Positions are stored as degrees directly followed by minutes with three decimals. Latitude has
  // two degree digits and longitude three, so 4.25 becomes 004 and 15.000.
  EXPECT_EQ(south.Lat, "5230.000");
  EXPECT_EQ(south.Lon, "00415.000");
  EXPECT_EQ(LatitudeLabel(0), "00\xB0 00.000 S");
  EXPECT_EQ(LongitudeLabel(0), "000\xB0 00.000 W");
  EXPECT_EQ(LatitudeLabel(52.5), "52\xB0 30.000 N");
  EXPECT_EQ(LongitudeLabel(4.25), "004\xB0 15.000 E");
}

TEST(SubFrames, FirstSlotWithAFileHoldingThePosition) {
  MapRec m;
  // Slots are counted from 1 while the array starts at 0, hence the subtraction. Slot 0 is free to
  // mean "no frame" in the results below.
  auto frame = [&](int slot, double ulLat, double ulLon, double lrLat, double lrLon, const std::string& file) {
    SubFrameRec& f = m.SubFrames[static_cast<size_t>(slot - 1)];
    f.UpperLeft.Data.Pos = CornerPosition(ulLat, ulLon);
    f.LowerRight.Data.Pos = CornerPosition(lrLat, lrLon);
    f.ChartFile = file;
  };
  frame(1, 53, 4, 52, 5, "");  // no file: not a frame
  frame(3, 53, 4, 52, 5, "c.bmp");
  frame(4, 53, 4, 52, 5, "d.bmp");
  // Slots 3 and 4 have the same corners, so the lower slot wins. Slot 1 has them too but is passed
  // over for its empty file name.
  EXPECT_EQ(SubFrameAt(m, 52.5, 4.5), 3);
  EXPECT_EQ(SubFrameAt(m, 53, 4), 3);  // edges inside
  EXPECT_EQ(SubFrameAt(m, 52, 5), 3);
  EXPECT_EQ(SubFrameAt(m, 53.01, 4.5), 0);
  EXPECT_EQ(SubFrameAt(m, 52.5, 5.01), 0);
  // A slot counts as free by its empty ChartFile alone; slot 1 is offered although its corners are
  // filled in.
  EXPECT_EQ(FreeSubFrameSlot(m), 1);
  for (SubFrameRec& f : m.SubFrames) f.ChartFile = "x";
  EXPECT_EQ(FreeSubFrameSlot(m), 0);
}

TEST(Range, MessageText) {
  EXPECT_EQ(RangeMessage(12.345, 44.6), "distance = 12.35 nm \rcourse   = 45 \xB0 true bearing");
  EXPECT_EQ(RangeMessage(0, 360), "distance = 0.00 nm \rcourse   = 360 \xB0 true bearing");
}

// Records the order of the actions; each may change the map like the window.
class Recorder : public LeftClickTools {
 public:
  // Keeps a reference to the caller's map, which must outlive the recorder.
  explicit Recorder(MapRec& m) : m_(m) {}
  std::vector<std::string> calls;
  bool selected = false;
  bool framesOpen = true;
  bool linear = true;
  void PickFrameUL() override { calls.push_back("frameUL"); }
  void PickFrameLR() override { calls.push_back("frameLR"); }
  void PickCalibrationUL() override {
    calls.push_back("calUL");
    // Extra marks this calibration point as entered. RunLeftClick looks at both marks after the
    // picks, so setting the second one here leads to the calibration within the same click.
    m_.CalPointUL.Extra = true;
  }
  void PickCalibrationLR() override {
    calls.push_back("calLR");
    m_.CalPointLR.Extra = true;
  }
  void PickRange1() override { calls.push_back("range1"); }
  void PickRange2() override { calls.push_back("range2"); }
  void Digitise() override { calls.push_back("digitise"); }
  bool WaypointSelected() override { return selected; }
  bool MoveHeld() override { return selected; }
  void MoveWaypoint() override {
    calls.push_back("move");
    // The selection ends with the move, so a move requested afterwards finds no waypoint and has
    // to wait.
    selected = false;
  }
  void AddWaypoint() override { calls.push_back("add"); }
  void GribForecast() override { calls.push_back("grib"); }
  bool SubFramesOpen() override { return framesOpen; }
  void OpenSubFrame(int32_t slot) override { calls.push_back("frame" + std::to_string(slot)); }
  bool LinearScale() override { return linear; }
  void Calibrated() override { calls.push_back("calibrated"); }

 private:
  MapRec& m_;
};

using Calls = std::vector<std::string>;

TEST(LeftClick, StepsInOrderAndTheirFlags) {
  MapRec m;
  Recorder r(m);
  bool down = true;
  m.FramePickUL = m.RangePick1 = 1;
  m.Calibrated = 1;
  m.Digitising = 1;
  // One click can serve several pending picks: the first frame corner and the first range point do
  // not stop the digitiser from taking the same click. The return value is the set of steps that
  // acted, joined by OR.
  uint32_t acted = RunLeftClick(m, r, down);
  EXPECT_EQ(r.calls, (Calls{"frameUL", "range1", "digitise"}));
  EXPECT_EQ(acted, StepFrameUL | StepRange1 | StepDigitise);
  EXPECT_FALSE(down);
  EXPECT_EQ(m.FramePickUL, 0);
  EXPECT_EQ(m.RangePick1, 0);

  // The second range point ends the click.
  r.calls.clear();
  m.RangePick2 = 1;
  // Digitising is still 1 here, yet no digitise call follows, which shows that the second range
  // point returns before the later steps.
  RunLeftClick(m, r, down);
  EXPECT_EQ(r.calls, (Calls{"range2"}));

  // Move, new waypoint and forecast in one click; no sub-frame after them.
  r.calls.clear();
  m.Digitising = 0;
  m.MovePending = m.NewWaypointPending = m.GribPickPending = 1;
  m.FrameUnderMouse = 3;
  r.selected = true;
  RunLeftClick(m, r, down);
  EXPECT_EQ(r.calls, (Calls{"move", "add", "grib"}));
  // The flags are 0 or 1, so a sum of 0 means that the click cleared all three.
  EXPECT_EQ(m.MovePending + m.NewWaypointPending + m.GribPickPending, 0);

  // Move without a selected waypoint waits.
  r.calls.clear();
  m.MovePending = 1;
  down = true;
  // MoveWaypoint cleared the recorder's selection, so the pending move cannot act and keeps its
  // flag. The click then falls through to the sub-frame under the mouse.
  EXPECT_EQ(RunLeftClick(m, r, down), StepOpenSubFrame);
  EXPECT_EQ(r.calls, (Calls{"frame3"}));
  EXPECT_EQ(m.MovePending, 1);

  // A plain click that nothing takes keeps the button down.
  r.calls.clear();
  m.MovePending = 0;
  m.FrameUnderMouse = 0;
  down = true;
  EXPECT_EQ(RunLeftClick(m, r, down), 0u);
  EXPECT_TRUE(down);
  // Sub-frames stay shut on the Digitize and Setup pages and while a range runs.
  m.FrameUnderMouse = 2;
  r.framesOpen = false;
  EXPECT_EQ(RunLeftClick(m, r, down), 0u);
  EXPECT_TRUE(r.calls.empty());
}

class CalibrationClick : public ::testing::Test {
 protected:
  // The catalogue maps.ini is looked up in the program directory, so each test gets its own. The
  // directory is set back afterwards because it is global.
  void SetUp() override { paths::SetProgramDir(dir.path()); }
  void TearDown() override { paths::SetProgramDir(""); }
  // Sets two points 600 columns and 500 rows apart, from 53 N 4 E to lat2 N 5 E. With lat2 = 52.5
  // that is 1/600 degree per column and 0.001 degree per row.
  void Points(double lat2) {
    m.MapName = dir.file("chart.bmp");
    m.xpixels = 800;
    m.ypixels = 600;
    m.CalPixelUL = {100, 50};
    m.CalPixelLR = {700, 550};
    m.CalLat1 = 53;
    m.CalLon1 = 4;
    m.CalLat2 = lat2;
    m.CalLon2 = 5;
  }
  TempDir dir;
  MapRec m;
};

TEST_F(CalibrationClick, SecondPickCalibratesAndWritesTheCatalogue) {
  Points(52.5);
  Recorder r(m);
  bool down = true;
  m.CalPickUL = 1;
  // One entered point is not enough: the pick is taken, but nothing is calibrated until the second
  // point is marked as well.
  RunLeftClick(m, r, down);
  EXPECT_EQ(r.calls, (Calls{"calUL"}));
  EXPECT_EQ(m.Calibrated, 0);
  m.CalPickLR = 1;
  RunLeftClick(m, r, down);
  EXPECT_EQ(r.calls, (Calls{"calUL", "calLR", "calibrated"}));
  EXPECT_EQ(m.Calibrated, 1);
  const std::string ini = ReadFile(dir.file("maps.ini"));
  EXPECT_NE(ini.find("[chart.bmp]"), std::string::npos);
  EXPECT_NE(ini.find("x0="), std::string::npos);
  // 1/600 degree per column from 4 E at column 100: x0 = 4 - 100/600.
  EXPECT_NEAR(m.x0, 4 - 100 / 600.0, 1e-12);
  EXPECT_NEAR(m.xscale, 1 / 600.0, 1e-12);
  EXPECT_NEAR(m.yscale, 0.5 / 500.0, 1e-12);
  // Latitude falls as rows increase, so row 0 lies above the first point: 53 + 50 * 0.001 = 53.05.
  EXPECT_NEAR(m.y0, 53 + 50 * 0.001, 1e-12);
}

TEST_F(CalibrationClick, RefusedPointsLeaveTheChartUncalibratedAndUnwritten) {
  Points(53);  // equal latitudes
  // Marking both points directly skips the picks, so this click goes straight to the calibration.
  m.CalPointUL.Extra = m.CalPointLR.Extra = true;
  Recorder r(m);
  bool down = true;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "differ in latitude");
  RunLeftClick(m, r, down);
  EXPECT_EQ(m.Calibrated, 0);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_FALSE(tf::FileExists(dir.file("maps.ini")));
  // A refusal clears both marks. If they stayed set, the next click would try the same points
  // again.
  EXPECT_FALSE(m.CalPointUL.Extra);
  EXPECT_FALSE(m.CalPointLR.Extra);
  // Pixels on one column: not even tried.
  Points(52.5);
  m.CalPointUL.Extra = m.CalPointLR.Extra = true;
  m.CalPixelLR.x = 100;
  RunLeftClick(m, r, down);
  EXPECT_EQ(m.Calibrated, 0);
}

// A catalogue that cannot be read, and the user's No to replacing another
// chart's entry: each says what happened once, and the points are entered
// again.
TEST_F(CalibrationClick, AnUnwrittenCalibrationSaysWhatHappenedOnce) {
  struct Row {
    const char* what;
    bool unreadable;  // a folder in the catalogue's place
    std::vector<std::string> messages;
  };
  const std::string other = dir.file("elsewhere/chart.bmp");
  const Row rows[] = {
      {"unreadable", true, {"Cannot read : " + dir.file("maps.ini")}},
      {"No to the replacement",
       false,
       {"Calibration of " + other + " will be replaced by " + dir.file("chart.bmp") + ". Continue ?"}},
  };
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  ASSERT_TRUE(tf::SaveFileAtomic(other, "x"));
  // The rows depend on their order: the first puts a folder in place of maps.ini, and the second
  // removes it and writes a real catalogue.
  for (const Row& row : rows) {
    if (row.unreadable) {
      ASSERT_EQ(mkdir(dir.file("maps.ini").c_str(), 0755), 0);
    } else {
      ASSERT_EQ(rmdir(dir.file("maps.ini").c_str()), 0);
      // Sections are named by file name without folder, so two charts called chart.bmp share one
      // entry. MapName holds the other path, which leads to the question about replacing it.
      ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[chart.bmp]\r\nMapName=" + other + "\r\n"));
    }
    Points(52.5);
    m.CalPointUL.Extra = m.CalPointLR.Extra = true;
    Recorder r(m);
    bool down = true;
    ScriptedPrompt prompts;
    prompts.Answer(row.unreadable ? prompt::Answer::Ok : prompt::Answer::No);
    RunLeftClick(m, r, down);
    // Comparing the whole list, not just the last message, is what proves that each failure is
    // reported exactly once.
    EXPECT_EQ(prompts.MessageTexts(), row.messages) << row.what;
    EXPECT_EQ(m.Calibrated, 0) << row.what;
    EXPECT_FALSE(m.CalPointUL.Extra) << row.what;
  }
}

}  // namespace
