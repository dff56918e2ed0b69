/*
 * Exercises the chart editing functions on small stores of points and lines built in memory. Lines
 * refer to points by number through keyed slots, so edits to slots, use counts and orphan removal
 * have to agree across both stores. Each test fills a Chart, calls the function and then reads the
 * stores back. The clipboard test also compares text with a reference file.
 */
#include "linechart/ChartDatabaseLogic.h"

#include <gtest/gtest.h>

#include "Reference.h"
#include "core/Dynrec.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

struct Chart {
  TWayPointClass points{false, "", 1};
  TRouteClass lines{false, "", 1};
  TWayPointRec* Point(int32_t number, const std::string& name, const std::string& lat = "5200.000",
                      const std::string& lon = "00500.000", int32_t datum = 0) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = number;
    w.Data.Name = name;
    w.Data.Pos = {lat, 'N', lon, 'E'};
    w.Data.ChartDatum = datum;
    w.Data.Comment = "COMMENT " + name;
    return points.Add(w);
  }
  // Slot keys run 1, 2, 3 in the order given and the values are point numbers, so {1, 3} becomes
  // slot 1 -> point 1, slot 2 -> point 3. A point may occur more than once.
  TRouteRec* Line(int32_t number, const std::vector<int32_t>& slots) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = number;
    r.Name = RouteNumberName(number);
    r.Points = std::make_unique<TIntList>();
    int32_t k = 0;
    for (int32_t p : slots) r.Points->Add(++k, p);
    return lines.Add(r);
  }
};

// Walks the list as it is linked, without sorting, so a comparison checks the stored order as well
// as the pairs.
std::vector<std::pair<int32_t, int32_t>> Slots(const TRouteRec& r) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) out.emplace_back(n->Key, n->Value);
  return out;
}

TEST(ChartEditor, NewNames) {
  Chart c;
  EXPECT_EQ(NewChartPointName(c.points, 1), "A00001");
  c.Point(1, "A00002");
  c.Point(2, "NEW0");
  EXPECT_EQ(NewChartPointName(c.points, 3), "A00003");
  EXPECT_EQ(NewChartPointName(c.points, 2), "A00003");  // A00002 is a name, 2 a number of the chart

  int32_t number = 0;
  std::string name;
  NewChartLineName(c.lines, number, name);
  EXPECT_EQ(name, "01");
  for (int32_t k = 1; k <= 3; ++k) c.Line(k, {});
  NewChartLineName(c.lines, number, name);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(name, "04");
  for (int32_t k = 4; k <= 9; ++k) c.Line(k, {});
  NewChartLineName(c.lines, number, name);
  EXPECT_EQ(name, "10");
  // A name taken by a line of a lower number: past it.
  Chart d;
  d.Line(1, {});
  TRouteRec* odd = d.Line(2, {});
  d.lines.Rename(odd, "03");
  d.Line(3, {});
  d.lines.Rename(d.lines.FindByNumber(3), "X");
  // The names are now 01, 03 and X on numbers 1, 2 and 3. The free name 02 is not reused.
  NewChartLineName(d.lines, number, name);
  EXPECT_EQ(name, "04");
}

TEST(ChartEditor, SlotsEmptiedFilledAndStoredInSlotOrder) {
  Chart c;
  for (int32_t k = 1; k <= 6; ++k) c.Point(k, "P" + std::to_string(k));
  TRouteRec* line = c.Line(1, {1, 2, 3, 4, 5});
  // Emptying a slot closes the gap: the points of slots 4 and 5 move to keys 3 and 4.
  EmptyChartLineSlot(*line, 3);
  EXPECT_EQ(Slots(*line), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 4}, {4, 5}}));
  // Slots filled 6 then 5: stored in slot order.
  TRouteRec* other = c.Line(2, {1, 2, 3, 4});
  SetChartLineSlot(*other, 6, 6);
  SetChartLineSlot(*other, 5, 5);
  SetChartLineSlot(*other, 1, 3);  // a filled slot takes the new point
  StoreChartLineSlots(*other);
  EXPECT_EQ(Slots(*other), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
  RecountChartPointUse(c.points, c.lines);
  EXPECT_EQ(c.points.FindByNumber(3)->RouteUseCount, 2);
  EXPECT_EQ(c.points.FindByNumber(6)->RouteUseCount, 1);
  EXPECT_EQ(c.points.FindByNumber(1)->RouteUseCount, 1);
}

TEST(ChartEditor, CleanUpDeletesExactlyTheOrphans) {
  Chart c;
  for (int32_t k = 1; k <= 5; ++k) c.Point(k, "P" + std::to_string(k));
  c.Line(1, {1, 3});
  c.Line(2, {3, 5});
  // The lines use 1, 3 and 5, so 2 and 4 go. Point 3 has its use count of 2 afterwards without a
  // separate recount here.
  EXPECT_EQ(CleanUpChartPoints(c.points, c.lines), 2);
  EXPECT_EQ(c.points.Count, 3);
  EXPECT_EQ(c.points.FindByNumber(2), nullptr);
  EXPECT_EQ(c.points.FindByNumber(4), nullptr);
  EXPECT_EQ(c.points.FindByNumber(3)->RouteUseCount, 2);
}

TEST(ChartEditor, DatumShiftOnce) {
  Chart c;
  c.Point(1, "A", "5200.000", "00500.000", 0);
  c.Point(2, "B", "5200.000", "00500.000", -1);
  c.Point(3, "C", "5200.000", "00500.000", 1);
  // Datum 0 and -1 are shifted, 1 is left alone. The shift takes 52 00.000 N to 51 59.955 N and
  // marks the point with 1, which is why the second call finds nothing to do.
  EXPECT_EQ(ConvertChartDatum(c.points), 2);
  const TWayPointRec* a = c.points.FindByNumber(1);
  EXPECT_EQ(a->Data.Pos.Lat, "5159.955");
  EXPECT_EQ(a->Data.Pos.Lon, "00459.901");
  EXPECT_EQ(a->Data.ChartDatum, 1);
  EXPECT_EQ(c.points.FindByNumber(2)->Data.Pos.Lat, "5159.955");
  EXPECT_EQ(c.points.FindByNumber(3)->Data.Pos.Lat, "5200.000");
  // The index follows the new position.
  TWayPointRec probe;
  probe.Data.Pos = a->Data.Pos;
  EXPECT_NE(c.points.FindByPosition(probe), nullptr);
  EXPECT_EQ(ConvertChartDatum(c.points), 0);
  EXPECT_EQ(a->Data.Pos.Lat, "5159.955");
}

TEST(ChartEditor, ClipboardText) {
  Chart c;
  c.Point(2, "ZULU", "5301.500", "00412.250");
  c.Point(1, "ALFA");
  c.Point(3, "MIKE");
  c.Line(1, {1, 2, 3, 1, 2, 3});
  c.Line(2, {3});
  ExpectTextAsReference(ChartClipboardText(c.points, c.lines), "charts/chart_clipboard.txt");
  Chart empty;
  empty.Point(1, "ALFA");
  // Without lines the text ends after the points. The degree sign is the single byte B0, and the
  // space after it also ends the hex escape.
  EXPECT_EQ(ChartClipboardText(empty.points, empty.lines),
            "CHARTPOINTS\n-----------\nALFA\t52\xB0 00.000 N\t005\xB0 00.000 E\tCOMMENT ALFA\n");
}

}  // namespace
