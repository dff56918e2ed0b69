/*
 * Follows the tab stops of a list box from text to pixels: percentages are parsed and printed
 * back, turned into dialog units for a given width and base unit, and at last set on a shown
 * widget. The widget test computes its expected stops with the same free functions that the tests
 * before it hold to fixed numbers, so an error in the arithmetic shows there and not in the widget
 * test.
 */
#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "ui/Tablist.h"

TEST(TabPercentages, ParseAndReadBack) {
  const struct {
    const char* text;
    const char* readBack;
  } cases[] = {
      {"15, 30, 45, 120", "15, 30, 45, 120"},
      {"0", "0"},
      {"50", "50"},
      {"120", "120"},
      {"0, 20, 40, 60, 80", "0, 20, 40, 60, 80"},  // 0 first: no stops, all read back
      {"  10 20 30 ", "10, 20, 30"},
      {"1,2,3,4,5,6,7,8,9,10,11,12", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10"},  // after the tenth ignored
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTabPercentages(ParseTabPercentages(c.text)), c.readBack) << c.text;
}

TEST(TabPercentages, BadValuesRaise) {
  const struct {
    const char* text;
    const char* message;
  } order[] = {
      {"30 20", "Tab percentage values must be in increasing order"},
      {"20, 20", "Tab percentage values must be in increasing order"},
      {"250", "Tab percentage values must be between 0 and 200"},
      {"10, -5", "Tab percentage values must be between 0 and 200"},
  };
  for (const auto& c : order) {
    // ADD_FAILURE is reached only when the parse raises nothing.
    try {
      ParseTabPercentages(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EOrderException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  EXPECT_THROW(ParseTabPercentages(""), std::invalid_argument);
  EXPECT_THROW(ParseTabPercentages("1a"), std::invalid_argument);
  EXPECT_THROW(ParseTabPercentages("10,"), std::invalid_argument);
  EXPECT_THROW(ParseTabPercentages("10 20,30"), std::invalid_argument);  // a comma first splits at the comma
}

// The fraction is dropped once, at the end. With width 333 and base 7, 30 per cent is 99.9 pixels,
// and 99.9 * 4 / 7 = 57.08 gives 57; cutting to 99 pixels first would give 56.
TEST(TabPercentages, DialogUnitsTruncate) {
  const TabValues v = ParseTabPercentages("15, 30, 45, 120");
  EXPECT_EQ(TabStopDialogUnits(400, v, 8), (std::vector<int>{30, 60, 90, 240}));
  EXPECT_EQ(TabStopDialogUnits(333, v, 7), (std::vector<int>{28, 57, 85, 228}));
  EXPECT_TRUE(TabStopDialogUnits(400, ParseTabPercentages("0"), 8).empty());
  EXPECT_TRUE(TabStopDialogUnits(400, ParseTabPercentages("0, 20, 40"), 8).empty());
}

TEST(TabListBox, StopsFollowTheWidth) {
  TTabListBox list;
  list.setObjectName("list");
  list.resize(400, 100);
  list.show();
  Pump(5);
  EXPECT_EQ(list.TabPercentages(), "0");
  EXPECT_TRUE(list.TabStopPixels().empty());
  list.SetTabPercentages("15, 30, 45, 120");
  const int base = list.HorizontalBaseUnit();
  auto expectStops = [&](int width) {
    std::vector<int> want;
    // A horizontal dialog unit is a quarter of the base unit, so 30 units at base 8 are 60 pixels,
    // which is 15 per cent of 400.
    for (int dlu : TabStopDialogUnits(width, ParseTabPercentages("15, 30, 45, 120"), base))
      want.push_back(dlu * base / 4);
    EXPECT_EQ(list.TabStopPixels(), want);
    // each stop lies within a few pixels of its per cent of the width
    const int pct[] = {15, 30, 45, 120};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(list.TabStopPixels()[i], width * pct[i] / 100, base + 1);
  };
  expectStops(400);
  list.resize(600, 100);
  Pump(5);
  expectStops(600);
  EXPECT_THROW(list.SetTabPercentages("30 20"), EOrderException);
  EXPECT_EQ(list.TabPercentages(), "15, 30, 45, 120");  // unchanged after an error
  EXPECT_EQ(list.property("TabPercentages").toString(), "15, 30, 45, 120");
  list.addItem("a\tb\tc");
  list.viewport()->grab();  // paints through the tab delegate
}
