/*
 * Turns clicks on the calibrated raster chart into numbered chart points and joins them into
 * lines, steered by the Digitising and NewLinePending flags of the map record. Start arms it; Step
 * converts a click to a position, stores the point and appends its number to DigitLine. A line
 * reaches DigitizedLines through FinishLine, at the point limit in Step or when Escape or
 * FinishOpenLine ends an open one. NewLinePending 0 means DigitLine is being collected, 1 that the
 * next click starts it afresh. The two string lists also drive the numbering, while saving and
 * merging use the global stores alone.
 */
#include "charts/Digitizer.h"

#include "charts/MapCalc.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

const char* const DigitiserHelpText =
    "With DIGITIZE a line based map can be prepared. Start and create               \r"
    "points which will be connected by lines. Line segments will thus create a map. \r"
    "Each line segment can contain up to 15 points. Points and lines will be stored \r"
    "in the file <digitize.CHT> which can be found in the main program folder of the\r"
    "ZORVANT program.\r"
    "\r"
    "If a current line based map is already active the Start Number of points and   \r"
    "lines is based on the maximum used point and line index number of the current  \r"
    "line based map. However the user is free to overrule these settings, e.g. to   \r"
    "set them to 1 each if a new map has to be constructed.\r"
    "\r"
    "If the defaults are being used, the program will ask you if this data          \r"
    "has to be added to the current line based chart. If so the drawn lines will    \r"
    "be added to the <*.CHT> file in use.\r"
    "\r"
    "If the current line based chart is named <default.CHT> you should remember that\r"
    "the program will try to update this chart from the internet.  So if you want   \r"
    "create your own line based map, e.g. rename it to e.g. <mydefault.CHT>, before \r"
    "you add data other wise the data will be lost after updating.";

// Writes value only when the result is Ok, so after a bad entry the caller still holds its former
// number; "0" gives NotPositive.
StartNumberCheck CheckStartNumber(const std::string& text, int32_t& value) {
  int32_t v = 0;
  if (!num::ParseInt32(text, v)) return StartNumberCheck::NotInteger;
  if (v <= 0) return StartNumberCheck::NotPositive;
  value = v;
  return StartNumberCheck::Ok;
}

DigitiserResult TDigitizer::Start() {
  DigitiserResult r;
  if (map_.Digitising == 1) r = Escape();
  map_.Digitising = 1;
  // The line itself is opened by the next Step, so Start followed at once by Escape leaves no
  // empty line behind.
  map_.NewLinePending = 1;
  return r;
}

void TDigitizer::FinishLine(DigitiserResult& r) {
  // Without a line store nothing is reported or counted.
  if (!DigitizedLines) return;
  // A chart file drops lines of one point on reading; such a line is not
  // kept, its point is, and the next line takes its number.
  if (!map_.DigitLine.Points || map_.DigitLine.Points->Count < 2) {
    r.OnePointLine = map_.DigitLine.Name;
    return;
  }
  // Recording the name is what moves the numbering on: Step adds the size of this list to
  // DigitLineStart.
  lineNames_.push_back(map_.DigitLine.Name);
  DigitizedLines->Add(map_.DigitLine);
  r.LineFinished = true;
  r.LineName = map_.DigitLine.Name;
}

DigitiserResult TDigitizer::Step(PixelPair pixel) {
  DigitiserResult r;
  double lat = 0, lon = 0;
  PixelToPosition(map_, pixel.x, pixel.y, lat, lon);
  TWayPointRec& p = map_.DigitPoint;
  // The count of points listed since Clear is added to the start number: with start 41 and three
  // points listed, this one becomes 44. Points of refused lines count too.
  p.Number = static_cast<int32_t>(pointLines_.size()) + map_.DigitPointStart;
  p.Data.Pos = LatLonToPosition(lat, lon);
  p.Data.ChartDatum = -1;
  p.Data.Name.clear();
  p.Data.Comment.clear();
  p.Data.Picture.clear();
  p.Data.Icon = '0';
  p.Extra = false;
  p.Upload = false;
  p.RouteUseCount = 0;
  p.Newer = p.Older = nullptr;
  // A chart point as the record rule keeps it (named after its number).
  rules::NormaliseWaypoint(p, true);
  if (DigitizedPoints) DigitizedPoints->Add(p);
  r.PointAdded = true;
  r.PointLine = LatDisplayText(p.Data.Pos.Lat) + "\t" + LonDisplayText(p.Data.Pos.Lon);
  pointLines_.push_back(r.PointLine);
  r.Pixel = pixel;
  r.LastPixel = map_.LastDigitPixel;
  // The pair -1, -1 marks a click with no predecessor in its line. It has to be tested before the
  // next statement overwrites it.
  r.LineFromLast = !(map_.LastDigitPixel.x == -1 && map_.LastDigitPixel.y == -1);
  map_.LastDigitPixel = pixel;

  TRouteRec& line = map_.DigitLine;
  if (map_.NewLinePending == 1) {
    line.Number = static_cast<int32_t>(lineNames_.size()) + map_.DigitLineStart;
    line.Name = RouteNumberName(line.Number);
    line.Points = std::make_unique<TIntList>();
    line.Flag = false;
    line.Upload = false;
    line.Attr = 0;
    map_.NewLinePending = 0;
  }
  if (!line.Points) line.Points = std::make_unique<TIntList>();
  // The first argument is the point's place in the line, counted from 1.
  line.Points->Add(line.Points->Count + 1, p.Number);

  // The fifteenth point is still stored; it closes the line and switches digitising off, so
  // another line needs Start again.
  if (line.Points->Count >= MaxDigitisedLinePoints) {
    FinishLine(r);
    map_.Digitising = 0;
    map_.LastDigitPixel = {-1, -1};
    r.Stopped = true;
    r.LimitMessage = true;
  }
  return r;
}

DigitiserResult TDigitizer::Escape() {
  DigitiserResult r;
  if (map_.Digitising != 1) return r;
  // While a new line is pending, DigitLine may still hold the line finished before, which would
  // then be stored twice.
  if (map_.NewLinePending == 0) FinishLine(r);
  map_.Digitising = 0;
  map_.LastDigitPixel = {-1, -1};
  r.Stopped = true;
  return r;
}

DigitiserResult TDigitizer::FinishOpenLine() {
  DigitiserResult r;
  if (map_.Digitising != 1 || map_.NewLinePending != 0) return r;
  FinishLine(r);
  // Opens a new line on the next click and keeps a second call from finishing the same line again.
  map_.NewLinePending = 1;
  map_.LastDigitPixel = {-1, -1};
  return r;
}

// Numbering falls back to the start numbers, because Step counts these entries. The stores and a
// line being collected are not touched.
void TDigitizer::Clear() {
  pointLines_.clear();
  lineNames_.clear();
}

bool TDigitizer::SaveDigitised(const std::string& path) {
  if (!DigitizedPoints || !DigitizedLines) return true;
  if (DigitizedPoints->Count == 0 && DigitizedLines->Count == 0) return true;
  return SaveDataFile(path, *DigitizedPoints, *DigitizedLines, true);
}

bool TDigitizer::MergeWanted(const std::string& pointStartText, const std::string& lineStartText) {
  if (!ChartPoints || !ChartLines || !DigitizedLines || DigitizedLines->Count == 0) return false;
  // The fields are compared as text: with 41 as the highest number, "42" is the default but "042"
  // is not.
  return pointStartText == num::FormatInt(ChartPoints->MaxNumber() + 1) &&
         lineStartText == num::FormatInt(ChartLines->MaxNumber() + 1);
}

void TDigitizer::MergeIntoLineChart() {
  if (!ChartPoints || !ChartLines) return;
  if (DigitizedPoints)
    for (const TWayPointRec* n = DigitizedPoints->Oldest; n; n = n->Newer) {
      TWayPointRec p = *n;
      // The copy carries the links of the digitised store and must not take them into the chart's;
      // the loop goes on through the original.
      p.Newer = p.Older = nullptr;
      p.Data.Name = DefaultPointName(p.Number);
      p.Data.Comment = "from ZORVANT digitizer";
      ChartPoints->Add(p);
    }
  if (DigitizedLines)
    for (const TRouteRec* l = DigitizedLines->Oldest; l; l = l->Newer) {
      TRouteRec line(*l);
      line.Newer = line.Older = nullptr;
      line.Name = RouteNumberName(line.Number);
      ChartLines->Add(line);
    }
}
