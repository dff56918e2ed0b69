/*
 * Clicks chart pixels through a digitiser and checks the points and lines it collects, then saves,
 * reloads and merges them. The digitiser works on a chart record it is given, but its results go
 * into the global lists DigitizedPoints and DigitizedLines, so those must exist before the first
 * step. Start opens a line, Step adds a point to it, and Escape, another Start or the point limit
 * closes it. The later tests write both lists to one file and read them back through fresh
 * objects. Two plain tests cover the check of start numbers and the help text.
 */
#include "charts/Digitizer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Fakes.h"
#include "core/Dynrec.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

// A linear chart of 1/600 degree per pixel from 53 N 5 E.
class DigitiserTest : public ::testing::Test {
 protected:
  // Column 0 is 5 E and row 0 is 53 N. Pixel (60, 30) is then 5 + 60/600 = 5.1 E, or 5 degrees 6
  // minutes, and 53 - 30/600 = 52.95 N, or 52 degrees 57 minutes.
  void SetUp() override {
    m.Calibrated = 1;
    m.x0 = 5;
    m.xscale = 1 / 600.0;
    m.y0 = 53;
    m.yscale = 1 / 600.0;
    path = dir.file("digitize.cht");
    DigitizedPoints = std::make_unique<TWayPointClass>(false, path, 1);
    DigitizedLines = std::make_unique<TRouteClass>(false, path, 1);
  }
  // The lists are globals and outlive the fixture, so they are dropped here to keep one test's
  // points out of the next. ChartPoints and ChartLines are filled by the merge test only.
  void TearDown() override {
    DigitizedPoints.reset();
    DigitizedLines.reset();
    ChartPoints.reset();
    ChartLines.reset();
  }
  TempDir dir;
  std::string path;
  MapRec m;
};

// Point numbers run on from DigitPointStart, so fifteen clicks from 121 end at 135.
TEST_F(DigitiserTest, FifteenPointsEndTheLineAndTheSixteenthWaitsForStart) {
  TDigitizer d(m);
  m.DigitPointStart = 121;
  m.DigitLineStart = 7;
  d.Start();
  EXPECT_EQ(m.Digitising, 1);
  DigitiserResult r = d.Step({60, 30});
  EXPECT_TRUE(r.PointAdded);
  EXPECT_FALSE(r.LineFromLast);
  EXPECT_EQ(r.PointLine, "52\xB0 57.000\t005\xB0 06.000");
  EXPECT_EQ(DigitizedPoints->Newest->Number, 121);
  EXPECT_EQ(DigitizedPoints->Newest->Data.Pos.NS, 'N');
  EXPECT_EQ(m.DigitLine.Name, "07");
  // Thirteen more clicks make fourteen points. LastPixel is the click before the current one: for
  // i = 1 the new pixel is 61 and the last is 60, the start of the segment to draw.
  for (int i = 1; i < 14; ++i) {
    r = d.Step({60 + i, 30});
    EXPECT_TRUE(r.LineFromLast);
    EXPECT_EQ(r.LastPixel.x, 59 + i);
    EXPECT_FALSE(r.Stopped);
  }
  // The fifteenth point is still added before the line closes, and digitising goes off with it.
  // The last pixel returns to -1, so no segment can be drawn from the finished line.
  r = d.Step({100, 100});
  EXPECT_TRUE(r.LimitMessage);
  EXPECT_TRUE(r.LineFinished);
  EXPECT_EQ(r.LineName, "07");
  EXPECT_EQ(m.Digitising, 0);
  EXPECT_EQ(m.LastDigitPixel.x, -1);
  ASSERT_EQ(DigitizedLines->Count, 1);
  EXPECT_EQ(DigitizedLines->Newest->Points->Count, 15);
  // The key is the place within the line and the value is the point number: place 15 holds 121 +
  // 14 = 135.
  EXPECT_EQ(DigitizedLines->Newest->Points->FindKey(15)->Value, 135);
  EXPECT_EQ(d.PointLines().size(), 15u);
  // The next line: numbered on, two digits from 10.
  m.DigitLineStart = 11;
  d.Start();
  d.Step({10, 10});
  // One line is already kept, so the name is 11 + 1 = 12. Point numbers likewise count the fifteen
  // kept points: 121 + 15 = 136.
  EXPECT_EQ(m.DigitLine.Name, "12");
  EXPECT_EQ(DigitizedPoints->Newest->Number, 136);
}

TEST_F(DigitiserTest, EscapeAndStartFinishTheLineBeingCollected) {
  TDigitizer d(m);
  d.Start();
  DigitiserResult r = d.Escape();  // no point yet: no line
  EXPECT_FALSE(r.LineFinished);
  EXPECT_EQ(DigitizedLines->Count, 0);
  EXPECT_EQ(m.Digitising, 0);

  d.Start();
  d.Step({10, 10});
  d.Step({20, 20});
  // Start while a line is open both finishes that line and leaves digitising on with a new line
  // pending.
  r = d.Start();  // keeps the two points as a line
  EXPECT_TRUE(r.LineFinished);
  EXPECT_EQ(DigitizedLines->Count, 1);
  EXPECT_EQ(m.Digitising, 1);
  EXPECT_EQ(m.NewLinePending, 1);
  d.Step({30, 30});
  d.Step({40, 40});
  EXPECT_FALSE(d.Escape().LimitMessage);
  ASSERT_EQ(DigitizedLines->Count, 2);
  EXPECT_EQ(DigitizedLines->Newest->Name, "02");
  // Points are numbered across lines: the first line used 1 and 2, so the second begins with point
  // 3.
  EXPECT_EQ(DigitizedLines->Newest->Points->FindKey(1)->Value, 3);
  EXPECT_EQ(d.LineNames(), (std::vector<std::string>{"01", "02"}));
}

// The chart file keeps no line of one point, so such a line is refused when it
// is finished; its point stays, and the next line takes the number.
TEST_F(DigitiserTest, ALineOfOnePointIsRefusedAndTheSaveReadsBackWhole) {
  TDigitizer d(m);
  m.DigitLineStart = 1;
  d.Start();
  d.Step({10, 10});
  d.Step({20, 20});
  d.Start();  // line 01, two points
  d.Step({30, 30});
  // Three ways to finish a line, held as member pointers so that the same checks run on each.
  struct Finish {
    const char* how;
    DigitiserResult (TDigitizer::*step)();
  };
  for (const Finish& f : {Finish{"escape", &TDigitizer::Escape}, Finish{"start", &TDigitizer::Start},
                          Finish{"chart change", &TDigitizer::FinishOpenLine}}) {
    SCOPED_TRACE(f.how);
    // The finishing calls leave different states behind: digitising may be off, or on with a new
    // line pending. These two guards bring every round to exactly one collected point. The first
    // round needs neither, since the click at (30, 30) is already waiting.
    if (m.Digitising != 1) d.Start();
    if (m.NewLinePending == 1) d.Step({50, 50});
    const DigitiserResult r = (d.*f.step)();
    EXPECT_FALSE(r.LineFinished);
    EXPECT_EQ(r.OnePointLine, "02");
    EXPECT_EQ(DigitizedLines->Count, 1);
    EXPECT_EQ(d.LineNames(), std::vector<std::string>{"01"});
  }
  if (m.Digitising != 1) d.Start();
  d.Step({60, 60});
  d.Step({70, 70});
  EXPECT_TRUE(d.Escape().OnePointLine.empty());
  ASSERT_EQ(DigitizedLines->Count, 2);
  EXPECT_EQ(DigitizedLines->Newest->Name, "02");
  EXPECT_EQ(DigitizedPoints->Count, 7);  // refused lines keep their points

  ASSERT_TRUE(TDigitizer::SaveDigitised(path));
  TWayPointClass points(false, path, 1);
  TRouteClass lines(false, path, 1);
  ASSERT_TRUE(points.LoadFromFile());
  ASSERT_TRUE(lines.LoadFromFile());
  EXPECT_EQ(points.Count, DigitizedPoints->Count);
  EXPECT_EQ(lines.Count, DigitizedLines->Count);
}

// A refused text must leave the caller's number alone, so v is still 9 after three refusals and
// changes only on Ok.
TEST(StartNumbers, Checks) {
  int32_t v = 9;
  EXPECT_EQ(CheckStartNumber("abc", v), StartNumberCheck::NotInteger);
  EXPECT_EQ(CheckStartNumber("0", v), StartNumberCheck::NotPositive);
  EXPECT_EQ(CheckStartNumber("-3", v), StartNumberCheck::NotPositive);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(CheckStartNumber("5", v), StartNumberCheck::Ok);
  EXPECT_EQ(v, 5);
}

TEST(DigitiserHelp, NineteenLinesWithTheirTrailingBlanks) {
  const std::string text = DigitiserHelpText;
  std::vector<std::string> lines;
  size_t start = 0;
  // The index runs one past the end so that the last line, which has no carriage return after it,
  // is also collected. Nineteen lines therefore mean eighteen carriage returns.
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[0].back(), ' ');
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[4], "ZORVANT program.");
  EXPECT_EQ(lines[18], "you add data other wise the data will be lost after updating.");
}

// Point 120 is already on the line chart, so 121 is the number that follows it. The merge is
// wanted with start numbers 121 and 1 but not with 5 and 1.
TEST_F(DigitiserTest, SavedInOneFileUnrenumberedAndMergedWithTheDefaults) {
  ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("chart.cht"), 1);
  ChartLines = std::make_unique<TRouteClass>(false, dir.file("chart.cht"), 1);
  TWayPointRec p;
  p.Number = 120;
  ChartPoints->Add(p);
  m.DigitPointStart = 121;
  m.DigitLineStart = 1;
  TDigitizer d(m);
  d.Start();
  d.Step({10, 10});
  d.Step({20, 20});
  d.Escape();
  ASSERT_TRUE(TDigitizer::SaveDigitised(path));
  TWayPointClass points(false, path, 1);
  TRouteClass lines(false, path, 1);
  ASSERT_TRUE(points.LoadFromFile());
  ASSERT_TRUE(lines.LoadFromFile());
  EXPECT_EQ(points.Count, 2);
  ASSERT_NE(points.FindByNumber(121), nullptr);
  ASSERT_EQ(lines.Count, 1);
  // The saved line still refers to point 122, not to 2: numbers keep their values in the file, so
  // the line's references match its points.
  EXPECT_EQ(lines.Oldest->Points->FindKey(2)->Value, 122);

  EXPECT_TRUE(TDigitizer::MergeWanted("121", "1"));
  EXPECT_FALSE(TDigitizer::MergeWanted("5", "1"));
  TDigitizer::MergeIntoLineChart();
  TWayPointRec* merged = ChartPoints->FindByNumber(121);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->Data.Name, "A00121");
  EXPECT_EQ(merged->Data.Comment, "from ZORVANT digitizer");
  ASSERT_EQ(ChartLines->Count, 1);
  EXPECT_EQ(ChartLines->Oldest->Name, "01");

  // A folder in the file's place: the save fails and leaves it.
  const std::string blocked = dir.file("blocked.cht");
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_FALSE(TDigitizer::SaveDigitised(blocked));
}

}  // namespace
