// The position check every door shares, and the data file's normalisation.
#include "core/RecordRules.h"

#include <gtest/gtest.h>

#include "core/dd_waypoint.h"

TEST(RecordRules, PositionTexts) {
  const struct {
    const char* lat;
    const char* lon;
    bool sound;
  } cases[] = {
      {"5408.000", "00430.000", true},   {"5408", "00430", true},          {"5408.1234", "00430.1", true},
      {"9000.000", "18000.000", true},   {"9000.001", "00430.000", false}, {"9100.000", "00430.000", false},
      {"5460.000", "00430.000", false},  {"5408.000", "18000.100", false}, {"+5408.0", "00430.000", false},
      {"54 8.000", "00430.000", false},  {"5408,500", "00430.000", false}, {"541.000", "00430.000", false},
      {"ABC", "00430.000", false},       {"", "00430.000", false},         {"5408.000", "0043e.000", false},
      {"5408.0.0", "00430.000", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules::PositionFault(PositionRec{c.lat, 'N', c.lon, 'E'}).empty(), c.sound) << c.lat << " " << c.lon;
  EXPECT_NE(rules::PositionFault(PositionRec{"5408.000", 'n', "00430.000", 'E'}), "");
  PositionRec lower{"5408.000", 'n', "00430.000", 'w'};
  rules::NormalisePosition(lower);
  EXPECT_EQ(rules::PositionFault(lower), "");
}

TEST(RecordRules, WaypointAndChartPointNormalised) {
  TWayPointRec w;
  w.Number = 7;
  w.Data.Name = "harbour -- ";
  w.Data.Comment = "quay 3  ";
  w.Data.Icon = 'x';
  w.Data.ChartDatum = 5;
  w.Data.Pos = PositionRec{"5408.000", 's', "00430.000", 'e'};
  ASSERT_TRUE(rules::ApplyWaypointRule(w, false));
  EXPECT_EQ(w.Data.Name, "HARBOUR");
  EXPECT_EQ(w.Data.Comment, "QUAY 3");
  EXPECT_EQ(w.Data.Icon, '0');
  EXPECT_EQ(w.Data.ChartDatum, -1);
  EXPECT_EQ(w.Data.Pos.NS, 'S');
  w.Data.Name = "buoy";
  ASSERT_TRUE(rules::ApplyWaypointRule(w, true));  // a chart point's name begins with "A"
  EXPECT_EQ(w.Data.Name, "A00007");
  w.Data.Comment = "say \"hi\"\r\nagain";
  ASSERT_TRUE(rules::ApplyWaypointRule(w, false));
  EXPECT_EQ(w.Data.Comment, "SAY 'HI'  AGAIN");
}
