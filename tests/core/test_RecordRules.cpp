// The position check every door shares, and the data file's normalisation.
#include "core/RecordRules.h"

#include <gtest/gtest.h>

#include "core/SqlNames.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

TEST(RecordRules, PositionTexts) {
  // Latitude is two digits of degrees and two of minutes, longitude three and two, with optional
  // decimals. Minutes must stay below 60, and the limits are exact: 9000.000 passes, 9000.001 does
  // not.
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
  // The check itself does not accept a small hemisphere letter, so NormalisePosition has to run
  // before it.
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
  // Trailing blanks and dashes go and letters become capitals; an unknown icon falls back to '0'
  // and datum 5 to -1. None of these refuses the record.
  ASSERT_TRUE(rules::ApplyWaypointRule(w, false));
  EXPECT_EQ(w.Data.Name, "HARBOUR");
  EXPECT_EQ(w.Data.Comment, "QUAY 3");
  EXPECT_EQ(w.Data.Icon, '0');
  EXPECT_EQ(w.Data.ChartDatum, -1);
  EXPECT_EQ(w.Data.Pos.NS, 'S');
  w.Data.Name = "buoy";
  ASSERT_TRUE(rules::ApplyWaypointRule(w, true));  // a chart point's name begins with "A"
  // The replacement is "A" and the point's number in five digits, so 7 gives A00007.
  EXPECT_EQ(w.Data.Name, "A00007");
  w.Data.Comment = "say \"hi\"\r\nagain";
  ASSERT_TRUE(rules::ApplyWaypointRule(w, false));
  // CR and LF each turn into a blank, hence the two blanks before AGAIN.
  EXPECT_EQ(w.Data.Comment, "SAY 'HI'  AGAIN");
}

TEST(RecordRules, StoredRuleKeepsWhatTheFileHolds) {
  // "@" separates the names in a route list, so in a name it becomes "-"; at the end, as in
  // "PAD@", that dash is then stripped. A blank or dash at the start stays.
  const struct {
    const char* in;
    const char* stored;
  } cases[] = {
      {"001", "001"},
      {"WPT001", "WPT001"},
      {"\xD6-HAFEN", "\xD6-HAFEN"},  // Windows-1252 bytes are kept as they are
      {"kapt'n", "KAPT'N"},
      {"st.mar", "ST.MAR"},
      {"buoy 3", "BUOY 3"},
      {" PAD", "PAD"},
      {"PAD -  - ", "PAD"},
      {"-X", "-X"},
      {"say \"hi\"", "SAY 'HI'"},
      {"a\tb\r\n", "A B"},
      {"HAVEN@2", "HAVEN-2"},
      {"PAD@", "PAD"},
      {"", ""},
      {" - ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules::StoredName(c.in), c.stored) << c.in;
    // Applying the rule to its own result must change nothing, or names would drift with each
    // further pass.
    EXPECT_EQ(rules::StoredName(rules::StoredName(c.in)), c.stored) << c.in;
  }
  // Only the position refuses a point.
  TWayPointRec w;
  w.Number = 3;
  w.Data.Name = "\xD6-HAFEN";
  w.Data.Pos = PositionRec{"5408.000", 'N', "00430.000", 'E'};
  EXPECT_TRUE(rules::ApplyWaypointRule(w, false));
  // The rule for typed names is stricter than the stored one: the same record passes
  // ApplyWaypointRule and is still a fault here.
  EXPECT_EQ(rules::TypedWaypointFault(w.Data), rules::kNameFault);
  w.Data.Pos.Lat = "5460.000";
  EXPECT_FALSE(rules::ApplyWaypointRule(w, false));
  EXPECT_EQ(rules::WaypointFault(w.Data), rules::kPositionFault);
}

TEST(RecordRules, EmptyNameTakesAFreeDefaultName) {
  TWayPointClass store(false, "", 0);
  TWayPointRec a;
  a.Number = 3;
  a.Data.Name = "A00004";  // the name a point numbered 4 would get
  a.Data.Pos = PositionRec{"5408.000", 'N', "00430.000", 'E'};
  store.Add(a);
  TWayPointRec b = a;
  b.Number = 3;
  b.Data.Name = "  ";
  ASSERT_TRUE(rules::ApplyWaypointRule(b, false, &store));
  EXPECT_EQ(b.Data.Name, "A00005");  // 3 is a number, A00004 a name of the store
  store.Add(b);
  TWayPointRec c = a;
  c.Number = 9;
  c.Data.Name.clear();
  // Number 9 is free both as a number and as a name, so the point's own number is used without
  // searching on.
  ASSERT_TRUE(rules::ApplyWaypointRule(c, false, &store));
  EXPECT_EQ(c.Data.Name, "A00009");
  EXPECT_EQ(rules::FreePointName(store, 0), "A00001");
}

TEST(RecordRules, OneBatchMessageNamesTheFirstRefused) {
  rules::RefusedRecords refused;
  EXPECT_EQ(refused.Text("waypoints"), "");
  for (const char* name : {"001", "", "KAPT'N", "B", "C", "D", "E"}) {
    TWayPointRec w;
    w.Number = 42;
    // The empty name in the list is shown by its number instead, as "#42".
    w.Data.Name = name;
    refused.Add(rules::RefusedLabel(w));
  }
  const std::string text = refused.Text("waypoints");
  // The count covers all seven refusals, while the text lists the first five labels and then
  // "...".
  EXPECT_EQ(text.rfind("7 waypoints skipped", 0), 0u) << text;
  EXPECT_NE(text.find(": 001, #42, KAPT'N, B, C, ..."), std::string::npos) << text;
}

TEST(RecordRules, RouteNameAndRouteList) {
  TRouteRec r;
  r.Name = "Trip \"north\"\t ";
  ASSERT_TRUE(rules::ApplyRouteRule(r));
  // Unlike a waypoint name, a route name keeps its small letters.
  EXPECT_EQ(r.Name, "Trip 'north'");
  EXPECT_EQ(rules::RouteListNames("@HAVEN@Lighthouse@PAD @"), (std::vector<std::string>{"HAVEN", "LIGHTHOUSE", "PAD"}));
  // Nothing between two "@" is still an entry, returned as an empty name. A text that does not
  // start with "@", as below, is no route list and gives no names at all.
  EXPECT_EQ(rules::RouteListNames("@001@@"), (std::vector<std::string>{"001", ""}));
  EXPECT_TRUE(rules::RouteListNames("HAVEN@PAD").empty());
}

// The names a cut name may take, worked out from the whole name; and a set
// of names made unique in a column, those that fit keeping theirs.
TEST(RecordRules, CutNamesWorkedOutFromTheWholeName) {
  const struct {
    const char* name;
    size_t width;
    // 0 is the plain cut without trailing blanks. 1 keeps the end of the name, its number or last
    // word, and shortens the front: "Buoy 10A" at width 6 gives BUO and 10A. From 2 on a counter
    // k-1 is appended and the front makes room, so 12 gives LON-11. An end that is too long is cut
    // from its left, leaving one character of the front: AFGHIJ.
    int32_t k;
    const char* cut;
  } cases[] = {
      {"Buoy 10", 6, 0, "BUOY 1"},          {"Buoy 10", 6, 1, "BUOY10"},
      {"Buoy 10A", 6, 1, "BUO10A"},         {"example name r", 6, 1, "EXAMPR"},
      {"WPT0010A", 6, 1, "W0010A"},         {"HARBOUR", 6, 1, "HARBOU"},
      {"PORT A B", 6, 0, "PORT A"},         {"PORT   X", 6, 0, "PORT"},
      {"NORTH CARDINAL BUOY 2", 20, 1, "NORTH CARDINAL BUOY2"},
      {"ETANG", 20, 2, "ETANG-1"},          {"BUOY", 6, 3, "BUOY-2"},
      {"LONGNAME", 6, 12, "LON-11"},        {"A BCDEFGHIJ", 6, 1, "AFGHIJ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules::CutCandidate(c.name, c.width, c.k), c.cut) << c.name << " " << c.k;
  // BUOY1 fits and keeps its name although "BUOY1 X" comes first; that one's plain cut would be
  // BUOY1 too, so it takes BUOY1X. The second BUOY1 has no other cut and gets the counter. Results
  // stay in the order of the input.
  EXPECT_EQ(rules::UniqueCutNames({"BUOY1 X", "BUOY1", "BUOY1 Y", "BUOY1", "ab"}, 6),
            (std::vector<std::string>{"BUOY1X", "BUOY1", "BUOY1Y", "BUOY-1", "AB"}));
  // A cut through a number keeps the number whole, unless that name is taken.
  EXPECT_EQ(rules::UniqueCutNames({"BUOY 10", "BUOY 1", "BUOY 11", "BUOY11", "MARK 5A", "HARBOUR WEST"}, 6),
            (std::vector<std::string>{"BUOY10", "BUOY 1", "BUOY-1", "BUOY11", "MARK 5", "HARBOU"}));
  // The server's names keep the plain cut its rows bear.
  EXPECT_EQ(rules::UniqueCutNames({"BUOY 10", "BUOY 11"}, 6, nullptr, false),
            (std::vector<std::string>{"BUOY 1", "BUOY11"}));
  // The key decides which names count as equal. Under this one the accent and the case make no
  // difference, so all three clash and the first keeps its name.
  EXPECT_EQ(rules::UniqueCutNames({"\xC9TANG", "ETANG", "etang"}, 20, SqlUtf8NameKey),
            (std::vector<std::string>{"\xC9TANG", "ETANG-1", "ETANG-2"}));
  // Apart under each key, though a chain of both would join them.
  EXPECT_EQ(rules::UniqueCutNames({"BAY", "B\xC4Y", "BAU", "BUY", "B\xDCY"}, 20, {SqlLatin1NameKey, SqlUtf8NameKey}),
            (std::vector<std::string>{"BAY", "B\xC4Y-1", "BAU", "BUY", "B\xDCY-1"}));
}
