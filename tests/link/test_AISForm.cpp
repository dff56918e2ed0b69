/*
 * Drives the AIS list window, its details window and the sentence dialog, and compares the texts
 * they show with fixed ones. The window tests share the global target store, own position and link
 * settings, which the fixture resets around each test. A TAIS form fills its list while it is
 * constructed, so targets and position are set up before the form. Later changes reach the list
 * through Timer1Timer, WatchOwnFix or the window's own timers, while the details read the position
 * at the moment they open. The sentence dialog is tested on its plain state first and then through
 * its widgets.
 */
#include "link/AISForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/MapRec.h"
#include "core/dd_ais.h"
#include "link/AISDetails.h"
#include "link/AISsentence.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

// The windows read globals rather than constructor arguments, so this fixture is what keeps the
// tests independent of each other. A test that needs other settings changes the globals after
// SetUp and leaves the cleaning up to TearDown.
class AisWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
    // A fresh store for each test. Tests may also reset AisTargets themselves to see how a window
    // behaves without one, and TearDown can cope with that because resetting an empty unique_ptr
    // does nothing.
    AisTargets = std::make_unique<TAISClass>(false, "");
  }
  void TearDown() override {
    AisTargets.reset();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
  }
  // The own position at 53 N, 5 E.
  static void OwnPositionAt53N5E() {
    CurrentMap.NavState.PositionValid = 1;
    CurrentMap.NavState.LatDeg = 53.0;
    CurrentMap.NavState.LonDeg = 5.0;
    // Writing the fields alone is not enough for the tests that follow the age of the fix.
    // NavGiven reports the position as just received, and the same call is used later to bring
    // back a fix after NavFeedLost.
    NavGiven(CurrentMap.NavState, nvPosition);
  }
  // Starts from a cleared record, so fields not given here have their cleared values, and numbers
  // the target one above the highest in the store. The pointer returned is the one Add gives,
  // through which a test can still change the stored report.
  static TAISRec* AddTarget(int32_t mmsi, const std::string& name, const PositionRec& pos) {
    TAISRec node;
    ClearTAisRec(node);
    node.Number = AisTargets->MaxNumber() + 1;
    node.Report.MMSI = mmsi;
    node.Report.ShipName = name;
    node.Report.Pos = pos;
    return AisTargets->Add(node);
  }
  // Copies the row texts in display order. FromQ turns them into byte strings, in which the degree
  // sign is the single byte B0, as in the literals below.
  static std::vector<std::string> ListLines(TAIS& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.AISListBox->count(); ++i) lines.push_back(FromQ(form.AISListBox->item(i)->text()));
    return lines;
  }
  FakeClock clock;
  // Holds the address of the clock, so the clock has to be declared before it: members are
  // constructed in this order and destroyed in reverse.
  FakeEventWait wait{&clock};
};

TEST_F(AisWindows, ListShowsTheTestTargetsSortedByMmsi) {
  ScriptedPrompt prompts;
  AddTestTargets();
  ASSERT_EQ(AisTargets->Count, 4);
  TAIS form;
  EXPECT_EQ(form.windowTitle(), "AIS ");
  EXPECT_EQ(form.Timer1->interval(), 30000);
  EXPECT_TRUE(form.Timer1->isActive());
  const std::vector<std::string> lines = ListLines(form);
  ASSERT_EQ(lines.size(), 4u);
  // The MMSI is filled up to nine digits, so 1234567 becomes 001234567. Without an own position
  // the last two columns, distance and bearing, both read n.a.
  EXPECT_EQ(lines[0], "001234567\tNOORD HINDER\t52\xB0 00.084 N\t002\xB0 51.089 E\tn.a.\tn.a.");
  // The first 23 characters are nine digits, a tab, the name column of twelve and a tab: 9 + 1 +
  // 12 + 1. The comparison stops there and leaves the position out.
  EXPECT_EQ(lines[1].substr(0, 23), "123456789\tKOMPASROOS  \t");
  EXPECT_EQ(lines[2].substr(0, 23), "123456987\tCONTAINER-TE\t");
  EXPECT_EQ(lines[3].substr(0, 23), "244000001\tZORVANT     \t");
  EXPECT_EQ(form.AISListBox->currentRow(), 0);
  EXPECT_EQ(wait.processed, 4);  // the message loop runs after each line
  EXPECT_EQ(form.StatusPanels[1]->text(), "not avail");
  EXPECT_EQ(form.StatusPanels[2]->text(), "list update every 30 s");
  EXPECT_EQ(form.StatusPanels[4]->text(), "");
  EXPECT_EQ(form.AISListBox->TabPercentages(), "0, 20, 40, 60, 80");
}

TEST_F(AisWindows, ListWithOwnPositionShowsDistanceAndBearing) {
  ScriptedPrompt prompts;
  OwnPositionAt53N5E();
  // The position is degrees and minutes in one text: 5300.499 is 53 degrees and 0.499 minute. A
  // minute of latitude is about one nautical mile, which gives the 0.5 in the distance column. The
  // target lies due north, and the bearing is then written as 360.0, not 0.0.
  AddTarget(244000002, "HALF MILE", {"5300.499", 'N', "00500.000", 'E'});
  AddTarget(244000003, "", {"", 'N', "", 'E'});  // no position heard yet
  TAIS form;
  const std::vector<std::string> lines = ListLines(form);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "244000002\tHALF MILE   \t53\xB0 00.499 N\t005\xB0 00.000 E\t0.5\t360.0");
  // An empty latitude or longitude reads "invalid" but keeps its hemisphere letter, and no
  // distance is worked out even though the own position is known.
  EXPECT_EQ(lines[1], "244000003\tnot avail   \tinvalid N\tinvalid E\tn.a.\tn.a.");
  EXPECT_EQ(form.StatusPanels[0]->text(), "GPS position");
  EXPECT_EQ(form.StatusPanels[1]->text(), "avail");
  EXPECT_EQ(FromQ(form.StatusPanels[4]->text()), "53\xB0 00.000 N");
  EXPECT_EQ(FromQ(form.StatusPanels[6]->text()), "005\xB0 00.000 E");
  EXPECT_TRUE(form.OwnPositionValid);
}

// The column is twelve characters wide whatever the name: shorter names are filled with blanks, a
// thirteenth character is cut off. A tab inside a name becomes a blank, because tabs separate the
// columns of a list row and one more would shift those behind it.
TEST_F(AisWindows, NameColumn) {
  const struct {
    const char* name;
    const char* column;
  } cases[] = {
      {"", "not avail   "},
      {"ELEVENCHARS", "ELEVENCHARS "},
      {"TWELVE CHARS", "TWELVE CHARS"},
      {"THIRTEEN CHAR", "THIRTEEN CHA"},
      {"A\tB", "A B         "},
  };
  for (const auto& c : cases) EXPECT_EQ(AisNameColumn(c.name), c.column) << c.name;
}

TEST_F(AisWindows, CheckBoxesShowAndSetTheAisLink) {
  ScriptedPrompt prompts;
  // The link settings are in place before the form is made, since the boxes and the range in the
  // caption are checked right after construction.
  AisConnection.Com.range = 2.5;
  AisConnection.Com.alarm = 1;
  AisConnection.Com.hide = 0;
  TAIS form;
  auto* alarm = Child<QCheckBox>(&form, "AlarmCheckBox");
  auto* hide = Child<QCheckBox>(&form, "HideCheckBox");
  const std::string caption = "AIS alarm for nearby ships ( < 2.5 n.m.)";
  const std::string inactive = caption + "   alarm inactive: no current position";
  // On, and no own fix to measure from: it says so for as long as it lasts.
  EXPECT_EQ(FromQ(alarm->text()), inactive);
  EXPECT_TRUE(alarm->isChecked());
  OwnPositionAt53N5E();
  // Called directly, so the test doesn't have to wait for the window's timer. The caption has to
  // change without a refresh of the list.
  form.WatchOwnFix();
  EXPECT_EQ(FromQ(alarm->text()), caption);
  // Eleven seconds on the fake clock are more than the ten for which a fix counts as current, so
  // NavExpireFix ends it and the warning returns.
  clock.AdvanceMs(11000);
  NavExpireFix(CurrentMap.NavState, clock.MonotonicMs());
  form.WatchOwnFix();
  EXPECT_EQ(FromQ(alarm->text()), inactive);
  EXPECT_EQ(hide->text(), "hide non moving vessels");
  EXPECT_EQ(hide->toolTip(), "moored or sog=0.0");
  // The alarm goes from 1 to 0 and hide from 0 to 1, both written straight to the link. There is
  // still no current fix at this point, so the plain caption shows that the warning needs both
  // conditions: alarm on and no fix.
  alarm->click();
  hide->click();
  EXPECT_EQ(AisConnection.Com.alarm, 0);
  EXPECT_EQ(AisConnection.Com.hide, 1);
  EXPECT_EQ(FromQ(alarm->text()), caption) << "off: nothing to say";
}

TEST_F(AisWindows, DetailsOfOneTarget) {
  // Puts the global format settings back to their defaults, so that the date and the decimals in
  // the expected lines don't depend on what ran before.
  FormatSettings = FormatSettingsRec{};
  AddTestTargets();
  const TAISRec* zorvant = AisTargets->FindByMmsi(244000001);
  ASSERT_NE(zorvant, nullptr);
  // With the last argument false the block about the own position becomes a notice. The first
  // fifteen lines describe the target and five follow, which makes twenty, the same total as with
  // a position.
  const std::vector<std::string> lines = AisDetailsLines(*zorvant, PositionRec{"", 'N', "", 'E'}, false);
  const std::vector<std::string> expected = {
      "mmsi         = \t244000001\tname   = ZORVANT",
      "call sign    = \tPA0001",
      "vessel type  = \t" + ShipTypeText(9),
      "status       = \t" + NavStatusText(8),
      "LAT          = \t53\xB0 03.089 N",
      "LON          = \t005\xB0 21.708 E",
      "length X beam= \t10m X 0m",
      "draugth      = \t1.7 m",
      "rate of turn = \t0.000 degrees/minute to the right",
      "speed  (SOG) = \t5.1 knots",
      "course (COG) = \t215 degrees",
      "heading      = \t210.0 degrees",
      "destination  = \tENKHUIZEN",
      "time stamp   = \t0",
      "received     = \t15-03-2023 12:00:00",
      "",
      "NO current position available:",
      "---> no distance and heading to AIS-vessel computed",
      "",
      "Connect GPS device for the current position",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(AisDetailsHeading(*zorvant), "mmsi = 244000001      vessel name = ZORVANT");

  // A coast station's number has seven digits.
  const TAISRec* station = AisTargets->FindByMmsi(1234567);
  ASSERT_NE(station, nullptr);
  const auto stationLines = AisDetailsLines(*station, PositionRec{"", 'N', "", 'E'}, false);
  EXPECT_EQ(stationLines[0], "mmsi         = \t001234567\tname   = NOORD HINDER");
  // The vessel type line says "shore station" here instead of giving a ship type text as it does
  // for ZORVANT.
  EXPECT_EQ(stationLines[2], "vessel type  = \tshore station");
}

TEST_F(AisWindows, DetailsDistanceFromTheOwnPosition) {
  const PositionRec own = LatLonToPosition(53.0, 5.0);
  const TAISRec* near = AddTarget(244000002, "HALF MILE", {"5300.499", 'N', "00500.000", 'E'});
  auto lines = AisDetailsLines(*near, own, true);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], "From current position to 244000002 (HALF MILE)");
  EXPECT_EQ(lines[17], std::string(54, '-'));
  // The distance is given twice, with two decimals in nautical miles and in whole meters: half a
  // mile of 1852 meters is 926.
  EXPECT_EQ(lines[18], "distance     = \t0.50 n.m.  (926 meters)");
  EXPECT_EQ(lines[19], "heading      = \t360.0");

  // Ten minutes of latitude, so about ten miles. This target has no name, and the title line then
  // ends at the number, without brackets. The number is not filled up with zeros here, unlike in
  // the list.
  const TAISRec* far = AddTarget(1234567, "", {"5310.000", 'N', "00500.000", 'E'});
  lines = AisDetailsLines(*far, own, true);
  EXPECT_EQ(lines[16], "From current position to 1234567");
  EXPECT_EQ(lines[18].substr(0, 20), "distance     = \t10.0");
  // The line ends with the unit, so at this distance no meters are added in brackets.
  EXPECT_EQ(lines[18].substr(lines[18].size() - 5), " n.m.");

  // The own position is valid but the target has none: the block keeps its lines and only the
  // values turn into n.a.
  const TAISRec* noPos = AddTarget(244000003, "X", {"", 'N', "", 'E'});
  lines = AisDetailsLines(*noPos, own, true);
  EXPECT_EQ(lines[18], "distance     = \tn.a.");
  EXPECT_EQ(lines[19], "heading      = \tn.a.");
}

TEST_F(AisWindows, RightClickShowsTheDetailsModally) {
  OwnPositionAt53N5E();
  AddTestTargets();
  TAIS form;
  ScriptedPrompt prompts;
  QString heading, text, title;
  // The dialog runs modally inside the click, so this callback is the only chance to look at it.
  // It copies the texts into local variables, because the checks are made after the click has
  // returned and don't rely on the dialog still existing.
  prompts.ModalAnswer([&](void* w) {
    auto* dialog = static_cast<QDialog*>(w);
    title = dialog->windowTitle();
    heading = Child<QLabel>(dialog, "Label1")->text();
    text = Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText();
    return 0;
  });
  // The form has to be shown before the click, so that the list is laid out and visualItemRect
  // gives a place inside the viewport.
  form.show();
  QListWidgetItem* item = form.AISListBox->item(3);  // 244000001
  QTest::mouseClick(form.AISListBox->viewport(), Qt::RightButton, Qt::NoModifier,
                    form.AISListBox->visualItemRect(item).center());
  EXPECT_EQ(title, "AIS Details");
  EXPECT_EQ(heading, "mmsi = 244000001      vessel name = ZORVANT");
  EXPECT_TRUE(text.startsWith("mmsi         = \t244000001\tname   = ZORVANT\n"));
  EXPECT_TRUE(text.contains("From current position to 244000001 (ZORVANT)"));
  // Nothing pending means the prepared answer was used, so the click really opened a dialog.
  EXPECT_EQ(prompts.Pending(), 0u);
}

// The details take the own position as it is when they open, not as the
// last 30 s refresh of the list found it.
TEST_F(AisWindows, DetailsBetweenRefreshesFollowTheFix) {
  OwnPositionAt53N5E();
  AddTarget(244000002, "HALF MILE", {"5300.499", 'N', "00500.000", 'E'});
  TAIS form;
  ScriptedPrompt prompts;
  QString text;
  auto read = [&](void* w) {
    text = Child<QPlainTextEdit>(static_cast<QDialog*>(w), "Memo1")->toPlainText();
    return 0;
  };
  // One answer for each of the two right clicks below. Both write to the same text, so the checks
  // after a click see what that click showed.
  prompts.ModalAnswer(read).ModalAnswer(read);
  NavFeedLost(CurrentMap.NavState);  // the device went away
  // Timer1Timer is not run in between, so the list still holds the result of the first fill. The
  // notice can therefore only come from the position state read at this moment.
  form.AISListBoxRightClick(0);
  EXPECT_TRUE(text.contains("NO current position available:")) << FromQ(text);
  EXPECT_FALSE(text.contains("From current position"));
  NavGiven(CurrentMap.NavState, nvPosition);  // a new fix
  form.AISListBoxRightClick(0);
  EXPECT_TRUE(text.contains("From current position to 244000002 (HALF MILE)")) << FromQ(text);
}

TEST_F(AisWindows, HostileNamesStayPlainText) {
  OwnPositionAt53N5E();
  AddTarget(244000009, "<b>X</b>\r\nY&amp;", {"5301.000", 'N', "00500.000", 'E'})->Report.Destination = "<img src=x>\n";
  TAIS form;
  const std::vector<std::string> lines = ListLines(form);
  ASSERT_EQ(lines.size(), 1u);
  // Carriage return and line feed each become a blank, and the tags count as ordinary characters.
  // The eight of the tagged X, two blanks and "Y&" fill the twelve of the column, so the rest of
  // the name is cut off.
  EXPECT_EQ(lines[0].substr(0, 23), "244000009\t<b>X</b>  Y&\t");

  ScriptedPrompt prompts;
  QString heading, text;
  Qt::TextFormat format = Qt::AutoText;
  prompts.ModalAnswer([&](void* w) {
    auto* dialog = static_cast<QDialog*>(w);
    auto* label = Child<QLabel>(dialog, "Label1");
    heading = label->text();
    format = label->textFormat();
    text = Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText();
    return 0;
  });
  form.AISListBoxRightClick(0);
  // A label left on AutoText would guess the format and could show the name as rich text.
  // PlainText makes it show the tags as they were sent.
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(heading, "mmsi = 244000009      vessel name = <b>X</b>  Y&amp;");
  EXPECT_EQ(text.split('\n').size(), 20);  // no line added by the name
  EXPECT_TRUE(text.contains("destination  = \t<img src=x> \n"));
}

TEST_F(AisWindows, RefreshDropsExpiredTargets) {
  ScriptedPrompt prompts;
  AddTestTargets();
  TAIS form;
  ASSERT_EQ(form.AISListBox->count(), 4);
  // After sixteen minutes without a report the targets are too old to keep. Touch renews the age
  // of one of them, so it has to come after the clock is moved and before the refresh that drops
  // the others.
  clock.AdvanceMs(16 * 60 * 1000);
  AisTargets->Touch(*AisTargets->FindByMmsi(123456987));
  form.Timer1Timer();
  EXPECT_EQ(AisTargets->Count, 1);
  const std::vector<std::string> lines = ListLines(form);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "123456987\t");

  // Without a store the check boxes still follow the link and the list stays.
  AisTargets.reset();
  AisConnection.Com.range = 1;
  form.Timer1Timer();
  EXPECT_EQ(form.AlarmCheckBox->text(),
            "AIS alarm for nearby ships ( < 1 n.m.)   alarm inactive: no current position");
  // The row from the last refresh is still there, although the store behind it is gone. A right
  // click on it therefore has to cope with a missing store.
  EXPECT_EQ(form.AISListBox->count(), 1);
  form.AISListBoxRightClick(0);  // nothing to look up: no window
}

// The steps run on one state and build on each other, so their order matters. Choosing a channel
// clears the threshold and the other way round, which leaves at most one command in the sentence.
TEST(AisSendDialog, AtMostOneCommand) {
  const struct {
    bool channel;
    int32_t index;
    int32_t channelAfter, thresholdAfter;
    const char* sentence;
  } steps[] = {
      {true, 1, 1, 0, "$PNMLC,A*31"},  {true, 2, 2, 0, "$PNMLC,B*32"},
      {false, 3, 0, 3, "$PNMLT,3*54"},  // channel back to "not set"
      {true, 0, 0, 3, "$PNMLT,3*54"},   // "not set" beside a command keeps it
      {false, 8, 0, 8, "$PNMLT,0*57"}, {false, 0, 0, 0, ""},
      {true, 3, 3, 0, "$PNMLC,S*23"},  {true, 9, 0, 0, ""},  // outside the list: "not set"
  };
  AisFormatterState state;
  for (const auto& s : steps) {
    if (s.channel) ChooseAisChannel(state, s.index);
    else ChooseAisThreshold(state, s.index);
    EXPECT_EQ(state.Channel, s.channelAfter) << s.sentence;
    EXPECT_EQ(state.Threshold, s.thresholdAfter) << s.sentence;
    // The two digits after the star are the exclusive or of the characters between "$" and "*", in
    // hexadecimal. For "PNMLC,A" this is 31; B differs from A in the two lowest bits and gives 32.
    EXPECT_EQ(state.Sentence, s.sentence);
  }
  EXPECT_EQ(AisThresholdItems().size(), 9u);
  EXPECT_STREQ(AisChannelItems()[3].Caption, "Channel A/B every 36 sec");
}

TEST(AisSendDialog, WindowBuildsTheSentence) {
  TAISsendForm form;
  EXPECT_EQ(form.windowTitle(), "AIS sending sentences");
  EXPECT_EQ(form.GetSentence(), "");
  auto* manufacturer = Child<QComboBox>(&form, "ManufacturerBox");
  auto* group = Child<QGroupBox>(&form, "FormatterGroup");
  auto* channel = Child<QComboBox>(&form, "ChannelBox");
  auto* threshold = Child<QComboBox>(&form, "ThresholdBox");
  auto* sentence = Child<QLineEdit>(&form, "SentenceEdit");
  EXPECT_EQ(group->title(), "Nasa AIS Sentence Formatter");
  EXPECT_TRUE(sentence->isReadOnly());
  EXPECT_EQ(sentence->toolTip(), "formatted according to NMEA0183");
  EXPECT_EQ(threshold->toolTip(), "default = 3 sec");
  EXPECT_EQ(Child<QLabel>(&form, "SentenceLabel")->text(), "AIS sentence");

  StatusRec status;
  status.Manufacturer = 5;
  status.SignalLevel = 7;
  status.Threshold = 3;
  status.Interval = 36;
  // isVisible is true only when the parent window is shown too, so without this the check on the
  // group would fail whatever SetStatus did.
  form.show();
  form.SetStatus(status);
  EXPECT_EQ(manufacturer->currentText(), "Nasa AIS Engine");
  EXPECT_TRUE(group->isVisible());
  channel->setCurrentIndex(2);
  EXPECT_EQ(sentence->text(), "$PNMLC,B*32");
  // Choosing a threshold through its box also sets the channel box back, so the two boxes follow
  // the state and not just the sentence.
  threshold->setCurrentIndex(3);
  EXPECT_EQ(channel->currentText(), "not set");
  EXPECT_EQ(form.GetSentence(), "$PNMLT,3*54");

  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok,
                 "AIS connected, received status:\r\rmanufacturer:5\rsignal level:7\rthreshold   :3\r"
                 "interval    :36");
  QTest::mouseClick(group, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(prompts.Pending(), 0u);

  // Going back to manufacturer 0 hides the group and also clears the choices made in it, so no old
  // command can be fetched from the hidden boxes.
  status.Manufacturer = 0;
  form.SetStatus(status);
  EXPECT_EQ(manufacturer->currentText(), "---");
  EXPECT_FALSE(group->isVisible());
  EXPECT_EQ(form.GetSentence(), "");
  EXPECT_EQ(channel->currentText(), "not set");
  EXPECT_EQ(threshold->currentText(), "not set");
}

}  // namespace

// The list's ranges and the "avail" panel go within a second of the own fix
// ceasing to be current (lost device or 10 s without a valid position), not
// at the next 30 s refresh; a new fix waits for that refresh as before.
TEST_F(AisWindows, ListDropsItsRangesWhenTheFixStopsBeingCurrent) {
  ScriptedPrompt prompts;
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "device lost" : "fix expired");
    ResetNavState(CurrentMap.NavState, false);
    // Each round starts with an empty store and a reset position. The form of the round before
    // went out of scope at the end of the loop body, so no window is open while the store is
    // replaced.
    AisTargets = std::make_unique<TAISClass>(false, "");
    OwnPositionAt53N5E();
    AddTarget(244000002, "HALF MILE", {"5300.500", 'N', "00500.000", 'E'});
    TAIS form;
    ASSERT_EQ(form.StatusPanels[1]->text(), "avail");
    // Makes sure that the ranges are really there before the fix ends; otherwise the check at the
    // end could pass without anything having changed.
    ASSERT_EQ(ListLines(form).at(0).find("n.a."), std::string::npos) << ListLines(form).at(0);
    if (way == 0) {
      NavFeedLost(CurrentMap.NavState);
    } else {
      // One millisecond past the limit, enough for NavExpireFix to report that it ended the fix.
      clock.AdvanceMs(kFixCurrentMs + 1);
      ASSERT_TRUE(NavExpireFix(CurrentMap.NavState, clock.monotonic));
    }
    // This wait is in real time and runs the event loop, as the window's timer doesn't follow the
    // fake clock. 1200 ms leaves some room above the one second of the watch.
    QTest::qWait(1200);  // the window's own one-second watch, not its 30 s refresh
    EXPECT_EQ(form.StatusPanels[1]->text(), "not avail");
    EXPECT_EQ(form.StatusPanels[4]->text(), "");
    const std::string line = ListLines(form).at(0);
    EXPECT_NE(line.find("\tn.a.\tn.a."), std::string::npos) << line;
  }
}
