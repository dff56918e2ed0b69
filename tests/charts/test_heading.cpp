/*
 * Checks the range and bearing tool, first its texts and then its window. HeadingDisplayOf turns
 * two positions into strings and numbers without needing a window. The window is a single shared
 * form held in the global HeadingForm: EnsureHeadingForm creates it or hands back the existing one
 * under a new parent, ShowHeadingAndRange fills and shows it, closing hides it, and
 * ReleaseHeadingForm destroys it. Since the pointer is global, the fixture releases the form after
 * each test so that the next one starts without it.
 */
#include "charts/heading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include "QtTestSupport.h"
#include "core/MapRec.h"
#include "ui/QtText.h"

namespace {

// Latitude text is ddmm.mmm and longitude text dddmm.mmm, with the hemisphere as a separate
// letter. "5218.500" is 52 degrees and 18.5 minutes.
PositionRec Pos(const std::string& lat, char ns, const std::string& lon, char ew) {
  PositionRec p;
  p.Lat = lat;
  p.NS = ns;
  p.Lon = lon;
  p.EW = ew;
  return p;
}

// A label that is not found gives a visible marker, so the comparison fails with a readable text
// instead of a null access.
std::string Text(QWidget* form, const char* name) {
  QLabel* label = Child<QLabel>(form, name);
  return label ? FromQ(label->text()) : std::string("<missing>");
}

TEST(HeadingDisplay, LegTexts) {
  struct Case {
    PositionRec from, to;
    const char* range;
    const char* bearing;
  };
  // The course separates 0 from 360: 0 stands for two equal positions, while due north is written
  // as 360. One degree of arc gives the same 60.11 miles along the meridian and along the equator.
  const PositionRec home = Pos("5218.500", 'N', "00418.500", 'E');
  const Case cases[] = {
      // Two equal positions: range 0 and course 0.
      {home, home, "0.00 nautical miles", "0 \xB0 true bearing"},
      // Due north along a meridian: one degree of arc, course 360.
      {Pos("5200.000", 'N', "00400.000", 'E'), Pos("5300.000", 'N', "00400.000", 'E'), "60.11 nautical miles",
       "360 \xB0 true bearing"},
      // Due east along the equator, and back west.
      {Pos("0000.000", 'N', "00400.000", 'E'), Pos("0000.000", 'N', "00500.000", 'E'), "60.11 nautical miles",
       "90 \xB0 true bearing"},
      {Pos("0000.000", 'N', "00030.000", 'E'), Pos("0000.000", 'N', "00030.000", 'W'), "60.11 nautical miles",
       "270 \xB0 true bearing"},
      // Due south across the equator.
      {Pos("0030.000", 'N', "00000.000", 'W'), Pos("0030.000", 'S', "00000.000", 'W'), "60.11 nautical miles",
       "180 \xB0 true bearing"},
  };
  for (const Case& c : cases) {
    const HeadingDisplay d = HeadingDisplayOf(c.from, c.to);
    EXPECT_EQ(d.RangeText, c.range) << c.from.Lat << " " << c.to.Lat;
    EXPECT_EQ(d.BearingText, c.bearing) << c.from.Lat << " " << c.to.Lat;
  }

  // "5218.5" has six characters where eight are required. The bad coordinate becomes "invalid"
  // with its hemisphere still attached, and the other three texts are not affected.
  const HeadingDisplay d = HeadingDisplayOf(home, Pos("5218.5", 'S', "00418.500", 'W'));
  EXPECT_EQ(d.FromLat, "52\xB0 18.500 N");
  EXPECT_EQ(d.FromLon, "004\xB0 18.500 E");
  EXPECT_EQ(d.ToLat, "invalid S");  // wrong length
  EXPECT_EQ(d.ToLon, "004\xB0 18.500 W");
}

class HeadingWindow : public ::testing::Test {
 protected:
  // Runs while the chart widget, the form's parent, still exists. Destroying that parent would
  // delete the form as well.
  void TearDown() override { ReleaseHeadingForm(); }
  ScriptedPrompt prompts;
  QWidget chart;
};

TEST_F(HeadingWindow, ControlsAndTexts) {
  THeadingForm* form = EnsureHeadingForm(&chart);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(HeadingForm.data(), form);
  EXPECT_EQ(form->parent(), &chart);
  EXPECT_EQ(form->windowTitle(), "Heading and Range");
  EXPECT_EQ(form->size(), QSize(327, 160));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt::Tool consists of several bits that other window types share, so a plain truth test would
  // also pass for a dialog. Masking and comparing checks the complete type.
  EXPECT_EQ(form->windowFlags() & Qt::Tool, Qt::Tool);
  EXPECT_FALSE(form->isVisible());

  for (const char* name : {"Panel1", "Panel2", "Panel3", "Panel4"})
    EXPECT_NE(form->findChild<QFrame*>(name), nullptr) << name;
  EXPECT_EQ(Child<QFrame>(form, "Panel2")->geometry(), QRect(8, 8, 153, 73));
  EXPECT_EQ(Child<QFrame>(form, "Panel3")->geometry(), QRect(168, 8, 153, 73));
  EXPECT_EQ(Child<QFrame>(form, "Panel4")->geometry(), QRect(8, 88, 313, 65));

  const std::pair<const char*, const char*> captions[] = {{"modeLabel", "FROM GPS position"},
                                                          {"Label8", "LAT"},
                                                          {"Label1", "LON"},
                                                          {"Label6", "TO"},
                                                          {"Label2", "LAT"},
                                                          {"Label3", "LON"},
                                                          {"Label7", "RANGE"},
                                                          {"Label9", "COURSE"}};
  for (auto [name, text] : captions) EXPECT_EQ(Text(form, name), text) << name;
  EXPECT_TRUE(Child<QLabel>(form, "Label7")->font().bold());
  EXPECT_EQ(Child<QLabel>(form, "Label7")->font().pixelSize(), 16);
  EXPECT_EQ(Child<QLabel>(form, "Label10")->font().pixelSize(), 15);
  EXPECT_EQ(Child<QLabel>(form, "Label10")->palette().color(QPalette::WindowText), QColor(255, 255, 0));

  form->ShowHeadingAndRange(Pos("5200.000", 'N', "00400.000", 'E'), Pos("5300.000", 'N', "00400.000", 'E'));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Text(form, "LATlabel1"), "52\xB0 00.000 N");
  EXPECT_EQ(Text(form, "LONLabel1"), "004\xB0 00.000 E");
  EXPECT_EQ(Text(form, "LATlabel2"), "53\xB0 00.000 N");
  EXPECT_EQ(Text(form, "LONlabel2"), "004\xB0 00.000 E");
  EXPECT_EQ(Text(form, "Label10"), "60.11 nautical miles");
  EXPECT_EQ(Text(form, "Label11"), "360 \xB0 true bearing");
  // The number is kept unrounded beside its text, so a caller can use Range without parsing "60.11
  // nautical miles".
  EXPECT_NEAR(form->Range, 60.1067, 1e-3);
  EXPECT_EQ(form->Bearing, 360);
  EXPECT_EQ(form->ToPos.Lat, "5300.000");
}

TEST_F(HeadingWindow, CloseHidesAndTheSameWindowComesBack) {
  THeadingForm* form = EnsureHeadingForm(&chart);
  const PositionRec from = Pos("5218.500", 'N', "00418.500", 'E');
  form->ShowHeadingAndRange(from, from);
  EXPECT_EQ(Text(form, "Label10"), "0.00 nautical miles");

  // Cleared first, so that the 1 seen after the close can only come from it. Closing the tool asks
  // the chart to repaint.
  CurrentMap.ChartRedrawRequest = 0;
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(CurrentMap.ChartRedrawRequest, 1);
  EXPECT_EQ(HeadingForm.data(), form);

  // "Heading and Range" again: the same object with the new positions.
  THeadingForm* again = EnsureHeadingForm(&chart);
  EXPECT_EQ(again, form);
  again->ShowHeadingAndRange(from, Pos("5218.500", 'N', "00518.500", 'E'));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Text(form, "LONlabel2"), "005\xB0 18.500 E");
  EXPECT_NE(Text(form, "Label10"), "0.00 nautical miles");
  EXPECT_EQ(Text(form, "Label11"), "90 \xB0 true bearing");

  // A feed from the position timer refreshes the range as the boat moves.
  form->FromPos = Pos("5218.500", 'N', "00448.500", 'E');
  form->UpdateDisplay();
  EXPECT_NEAR(form->Range, HeadingDisplayOf(form->FromPos, form->ToPos).Range, 1e-12);
  EXPECT_LT(form->Range, 20.0);

  // The owner's close releases it.
  QPointer<THeadingForm> watch(form);
  ReleaseHeadingForm();
  EXPECT_TRUE(HeadingForm.isNull());
  EXPECT_TRUE(watch.isNull());
  EXPECT_NE(EnsureHeadingForm(&chart), nullptr);
}

TEST_F(HeadingWindow, OwnerGoneLeavesNoDanglingWindow) {
  auto* owner = new QWidget;
  EnsureHeadingForm(owner);
  ASSERT_FALSE(HeadingForm.isNull());
  // Deleting the owner deletes its child form, and the global pointer must turn null by itself.
  // The release that follows has to accept that there is no form.
  delete owner;
  EXPECT_TRUE(HeadingForm.isNull());
  ReleaseHeadingForm();  // nothing to do
}

TEST_F(HeadingWindow, MovesToTheWindowThatFeedsIt) {
  THeadingForm* form = EnsureHeadingForm(&chart);
  const Qt::WindowFlags flags = form->windowFlags();
  const PositionRec p = Pos("5218.500", 'N', "00418.500", 'E');
  form->ShowHeadingAndRange(p, p);
  // A second chart window (the modal vector chart) picks the tool.
  QWidget second;
  // Reparenting a Qt widget normally hides it and can reset its window flags. The checks below
  // make sure that the flags, the visibility and the state as a separate window are restored.
  EXPECT_EQ(EnsureHeadingForm(&second), form);
  EXPECT_EQ(form->parentWidget(), &second);
  EXPECT_EQ(form->windowFlags(), flags);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isWindow());
  // Asking again from the current parent must change nothing and return the same form.
  EXPECT_EQ(EnsureHeadingForm(&second), form);
  ReleaseHeadingForm();
}

TEST_F(HeadingWindow, ActiveOnlyWhenShownAndActive) {
  EXPECT_FALSE(HeadingToolActive());  // none
  THeadingForm* form = EnsureHeadingForm(&chart);
  EXPECT_FALSE(HeadingToolActive());  // hidden
  chart.show();
  const PositionRec p = Pos("5218.500", 'N', "00418.500", 'E');
  form->ShowHeadingAndRange(p, p);
  form->activateWindow();
  // activateWindow is a request that the window system may ignore or delay. setActiveWindow sets
  // Qt's own idea of the active window, so the answer does not depend on the platform.
  QApplication::setActiveWindow(form);
  EXPECT_TRUE(HeadingToolActive());
  chart.activateWindow();
  QApplication::setActiveWindow(&chart);
  EXPECT_FALSE(HeadingToolActive());  // shown, not active
  form->activateWindow();
  QApplication::setActiveWindow(form);
  // Made active again before closing, so that the hiding is what turns the answer to false.
  form->close();
  EXPECT_FALSE(HeadingToolActive());  // closed (hidden)
}

}  // namespace
