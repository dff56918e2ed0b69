/*
 * Checks the route plan worked out from a route and a waypoint store: the text line for each leg,
 * the total, departure and arrival lines, the caption and the waypoint list. The fixture puts
 * three points on one meridian and a route over them, so courses come out as 360 or 180 and legs
 * can be recomputed with the same distance function. Leg times go through LegSeconds and are added
 * to the departure, which PlannedDeparture works back from the total when the route holds an
 * arrival time. Date formats must be set before a text is compared.
 */
#include "records/RoutePlan.h"

#include <gtest/gtest.h>

#include <memory>

#include "Fakes.h"
#include "core/DateTime.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Unitlib.h"
#include "core/dd_waypoint.h"
#include "records/RecordFormats.h"

namespace {

// A TDateTime counts in days, hence the divisions by 86400 below when seconds are added to it. A
// date that cannot be encoded fails the running test.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime v = 0;
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
  return v;
}

class RoutePlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRecordDialogFormats();
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    // Three points along the meridian 4° E, heading north.
    AddPoint(1, "HAVENH", "5200.000", "harbour");
    // Latitudes are degrees and minutes run together: 5200.000 to 5205.000 is 5 minutes north,
    // about 5 nm or one hour at speed 5; the next leg is 7.5 minutes, about an hour and a half.
    AddPoint(2, "BUOY", "5205.000", "");
    AddPoint(3, "MARINA", "5212.500", "berth 7");
    route.Number = 3;
    route.Name = "03";
    route.Points = std::make_unique<TIntList>();
    // Place in the route first, waypoint number second; here the two are equal.
    for (int k = 1; k <= 3; ++k) route.Points->Add(k, k);
    route.When = At(2012, 6, 1, 10, 0, 0);
    route.DepartArrival = 0;
    route.Speed = 5;
    route.Upload = false;
  }
  void TearDown() override { CurrentWaypoints.reset(); }
  void AddPoint(int n, const std::string& name, const std::string& lat, const std::string& comment) {
    TWayPointRec w;
    w.Number = n;
    w.Data.Name = name;
    w.Data.Pos = {lat, 'N', "00400.000", 'E'};
    w.Data.Comment = comment;
    w.Upload = false;
    ASSERT_NE(CurrentWaypoints->Add(w), nullptr);
  }
  // Both numbers must be in the store, as the lookups are dereferenced unchecked. The course is
  // discarded.
  double Leg(int a, int b) {
    double d = 0, c = 0;
    DistanceAndCourse(CurrentWaypoints->FindByNumber(a)->Data.Pos, CurrentWaypoints->FindByNumber(b)->Data.Pos, d, c);
    return d;
  }

  TRouteRec route;
};

}  // namespace

TEST(RoutePlanLogic, LegSecondsDropTheFraction) {
  // 1 nm at 7 knots is 514.28 s and gives 514. A speed of zero or below gives 0 instead of a
  // division.
  struct Case {
    double distance, speed;
    int64_t seconds;
  } cases[] = {{10, 5, 7200}, {1, 7, 514}, {0, 6, 0}, {3, 0, 0}, {3, -2, 0}};
  for (const Case& c : cases) EXPECT_EQ(LegSeconds(c.distance, c.speed), c.seconds) << c.distance << "@" << c.speed;
}

TEST(RoutePlanLogic, DepartureFromArrival) {
  SetRecordDialogFormats();
  TRouteRec r;
  r.When = At(2012, 6, 1, 18, 0, 0);
  r.Speed = 6;
  r.DepartArrival = 1;
  // 30 nm at 6 knots take 5 hours, so an arrival at 18:00 means leaving at 13:00. With
  // DepartArrival 0 the stored time is itself the departure.
  EXPECT_EQ(ShortDateLongTimeText(PlannedDeparture(r, 30)), "2012-06-01 13:00:00");
  r.DepartArrival = 0;
  EXPECT_EQ(ShortDateLongTimeText(PlannedDeparture(r, 30)), "2012-06-01 18:00:00");
  EXPECT_EQ(MonthDateText(At(2012, 6, 1, 0, 0, 0)), "2012-Jun-01");
  EXPECT_EQ(MonthDateText(At(2024, 12, 24, 0, 0, 0)), "2024-Dec-24");
}

TEST_F(RoutePlanTest, ForwardPlan) {
  const RoutePlanRec plan = ComputeRoutePlan(route, CurrentWaypoints.get(), false);
  const double d1 = Leg(1, 2), d2 = Leg(2, 3), total = d1 + d2;
  // Each leg is cut to whole seconds before it is added, so the times must be built leg by leg;
  // taking the seconds of the total could differ by one.
  const TDateTime t1 = route.When + LegSeconds(d1, 5) / 86400.0;
  const TDateTime t2 = t1 + LegSeconds(d2, 5) / 86400.0;
  ASSERT_EQ(plan.Legs.size(), 6u);
  // Names are padded to six characters, and due north reads 360, not 0.
  EXPECT_EQ(plan.Legs[0], "HAVENH\t - \tBUOY  \t\t" + num::FormatFixed(d1, 2) + "\t360\t" + num::FormatFixed(d1, 2) +
                              "\t" + ShortDateLongTimeText(t1));
  EXPECT_EQ(plan.Legs[1], "BUOY  \t - \tMARINA\t\t" + num::FormatFixed(d2, 2) + "\t360\t" + num::FormatFixed(total, 2) +
                              "\t" + ShortDateLongTimeText(t2));
  EXPECT_EQ(plan.Legs[2], " ");
  EXPECT_EQ(plan.Legs[3], "\t\t\tTOTAL    \t" + num::FormatFixed(total, 2));
  EXPECT_EQ(plan.Legs[4], "\t\t\tDEPARTURE\t2012-06-01 10:00:00");
  EXPECT_EQ(plan.Legs[5], "\t\t\tARRIVAL  \t" + ShortDateLongTimeText(t2));
  EXPECT_EQ(plan.Caption, "Details route 03,  HAVENH-MARINA=" + num::FormatFixed(total, 2) + " nm on 2012-Jun-01");
  ASSERT_EQ(plan.Waypoints.size(), 3u);
  EXPECT_EQ(plan.Waypoints[0],
            "HAVENH\t" + LatDisplayText("5200.000") + " N " + LonDisplayText("00400.000") + " E  harbour");
  EXPECT_EQ(plan.Waypoints[2].substr(0, 7), "MARINA\t");
}

TEST_F(RoutePlanTest, ReversePlanRunsFromTheLastPoint) {
  const RoutePlanRec plan = ComputeRoutePlan(route, CurrentWaypoints.get(), true);
  ASSERT_EQ(plan.Legs.size(), 6u);
  EXPECT_EQ(plan.Legs[0].substr(0, 15), "MARINA\t - \tBUOY");
  EXPECT_NE(plan.Legs[0].find("\t180\t"), std::string::npos) << plan.Legs[0];
  EXPECT_EQ(plan.Legs[1].substr(0, 15), "BUOY  \t - \tHAVE");
  ASSERT_EQ(plan.Waypoints.size(), 3u);
  EXPECT_EQ(plan.Waypoints[0].substr(0, 7), "MARINA\t");
  EXPECT_EQ(plan.Waypoints[2].substr(0, 7), "HAVENH\t");
  EXPECT_NE(plan.Caption.find(",  MARINA-HAVENH="), std::string::npos) << plan.Caption;
  EXPECT_NE(plan.Caption.find(" nm (reverse) on 2012-Jun-01"), std::string::npos) << plan.Caption;
}

TEST_F(RoutePlanTest, ArrivalPlanEndsAtTheArrival) {
  route.DepartArrival = 1;
  route.When = At(2012, 6, 1, 18, 0, 0);
  route.Speed = 6;
  const RoutePlanRec plan = ComputeRoutePlan(route, CurrentWaypoints.get(), false);
  EXPECT_EQ(plan.Departure, PlannedDeparture(route, plan.Total));
  const double early = (route.When - plan.Arrival) * 86400.0;
  // Two legs each lose less than a second, so the computed arrival falls slightly before the
  // wanted one, not after it. The small negative bound allows for rounding in the day fractions.
  EXPECT_GE(early, -0.01);
  EXPECT_LT(early, 3.0);
}

TEST_F(RoutePlanTest, MissingWaypointsAndShortRoutes) {
  CurrentWaypoints->Delete(2);
  RoutePlanRec plan = ComputeRoutePlan(route, CurrentWaypoints.get(), false);
  EXPECT_EQ(plan.Legs.size(), 4u);  // both legs touch the missing point
  EXPECT_EQ(plan.Waypoints.size(), 2u);
  // Without leg lines the four closing lines remain: blank, total, departure, arrival. The total
  // is therefore at index 1.
  EXPECT_EQ(plan.Legs[4 - 3], "\t\t\tTOTAL    \t0.00");

  TRouteRec one;
  one.Name = "01";
  one.When = route.When;
  one.Points = std::make_unique<TIntList>();
  one.Points->Add(1, 1);
  plan = ComputeRoutePlan(one, CurrentWaypoints.get(), false);
  ASSERT_EQ(plan.Legs.size(), 4u);
  EXPECT_EQ(plan.Departure, plan.Arrival);
  // A single point makes no leg, so the caption leaves both end names empty although the point
  // exists.
  EXPECT_EQ(plan.Caption, "Details route 01,  -=0.00 nm on 2012-Jun-01");
  TRouteRec none;
  // A default route with a null store must still give the four closing lines.
  plan = ComputeRoutePlan(none, nullptr, true);
  EXPECT_EQ(plan.Legs.size(), 4u);
  EXPECT_TRUE(plan.Waypoints.empty());
}
