/*
 * Checks the dialog that edits the GPS, AIS and NAVTEX link records, and the table that gives port
 * numbers their device paths. Records go in through LoadSettings, are changed through child
 * widgets found by name, and come out through StoreSettings; ViewFromRecords and RecordsFromView
 * make the same conversion without widgets. EditCommOptions runs the whole round on the global
 * connections and changes them only after OK. The device table is global too, so the fixture
 * clears it together with the connections.
 */
#include "link/commset.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>

#include "Pty.h"
#include "QtTestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "ui/QtText.h"
#include "core/ConnectRec.h"
#include "core/NumText.h"
#include "link/SerialPortNG.h"

namespace {

// The fields the dialog edits, side by side for comparison.
std::string Shown(const ConnectRec& g, const ConnectRec& a, const ConnectRec& n) {
  // These are mostly places in the dialog's lists, not the values themselves: port 15 is COM 16.
  // Data bits are the exception and hold the real number.
  auto port = [](const ComRec& c) {
    return std::to_string(c.port) + "/" + std::to_string(c.baud) + "/" + std::to_string(c.stopbits) + "/" +
           std::to_string(c.databits) + "/" + std::to_string(c.parity);
  };
  const ComRec& c = g.Com;
  std::string s = port(c) + " " + port(a.Com) + " " + port(n.Com);
  s += " type" + std::to_string(c.DeviceType) + " grm" + std::to_string(c.Garmin.GRMprotocol);
  s += " cyc" + std::to_string(c.AutoCycle) + " dur" + std::to_string(c.AutoActive);
  s += " upd" + std::to_string(c.AutoUpdate) + " dist" + num::FormatGeneral(c.TrackDist);
  s += " q";
  // One digit for each sentence switch, in fixed order, so two switches that were mixed up show as
  // soon as their values differ.
  for (int32_t q : {c.qBWC, c.qGGA, c.qGLL, c.qRMB, c.qRMC, c.qRTE, c.qVTG, c.qWPL, c.qXTE, c.qZDA, c.qZTG})
    s += std::to_string(q);
  s += " man" + std::to_string(a.Status.Manufacturer) + " aauto" + std::to_string(a.Com.AutoActive);
  s += " alarm" + std::to_string(a.Com.alarm) + " range" + num::FormatGeneral(a.Com.range);
  s += " nauto" + std::to_string(n.Com.AutoActive) + " ch" + std::string(1, n.Status.Channel);
  s += " " + n.Status.ChAtime1 + "," + n.Status.ChAtime2 + "," + n.Status.ChBtime1 + "," + n.Status.ChBtime2;
  return s;
}

// One record for each link. A plain Links{} holds the start-up values and serves as the target
// that a conversion writes into.
struct Links {
  ConnectRec gps = StartGpsConnection();
  ConnectRec ais = StartAisConnection();
  ConnectRec navtex = StartNavtexConnection();
};

// Start-up records with the times every record reaching the dialog carries.
Links StartLinks() {
  Links l;
  // The dialog stores times as six digits, hours first, so midnight has to be written this way to
  // come back as the same text.
  l.navtex.Status.ChAtime1 = l.navtex.Status.ChAtime2 = "000000";
  l.navtex.Status.ChBtime1 = l.navtex.Status.ChBtime2 = "000000";
  return l;
}

// Gives the three links values that differ from one another, several at the end of their list, so
// a field that is lost or lands in the wrong link changes the text from Shown.
Links VariedLinks() {
  Links l = StartLinks();
  ComRec& g = l.gps.Com;
  g.port = 15;
  g.baud = 9;
  g.stopbits = 1;
  // The word length button is the number of data bits less 5: here button 0, and for the 7 of the
  // AIS link button 2.
  g.databits = 5;
  g.parity = 4;
  // Device types count from 1 and their buttons from 0, so type 3 is GpsType2.
  g.DeviceType = 3;
  g.Garmin.GRMprotocol = 1;
  g.AutoCycle = 600;
  g.AutoActive = 45;
  // Tracking off disables the fields for cycle and track distance, but their values must still
  // pass through. The alarm and its range below are the same case for AIS.
  g.AutoUpdate = 0;
  g.TrackDist = 1.75;
  g.qGGA = g.qRMC = g.qZTG = 1;
  l.ais.Com.port = 3;
  l.ais.Com.baud = 0;
  l.ais.Com.databits = 7;
  l.ais.Com.parity = 2;
  l.ais.Status.Manufacturer = 5;
  l.ais.Com.AutoActive = 0;
  l.ais.Com.alarm = 0;
  l.ais.Com.range = 12.5;
  l.navtex.Com.port = 7;
  l.navtex.Com.AutoActive = 0;
  // 'X' stands for switching between the channels at set times, where 'A' or 'B' is one fixed
  // channel.
  l.navtex.Status.Channel = 'X';
  l.navtex.Status.ChAtime1 = "081500";
  l.navtex.Status.ChAtime2 = "203000";
  l.navtex.Status.ChBtime1 = "120000";
  l.navtex.Status.ChBtime2 = "235959";
  return l;
}

// Adds what the other sets leave out: a fixed channel B, device type 5, and the two distances at
// their limits of 0 and 100.
Links ChannelB() {
  Links l = StartLinks();
  l.navtex.Status.Channel = 'B';
  l.gps.Com.DeviceType = 5;
  l.gps.Com.TrackDist = 0;
  l.ais.Com.range = 100;
  return l;
}

class CommOptions : public ::testing::Test {
 protected:
  void SetUp() override { ResetConnections(); }
  void TearDown() override {
    ResetConnections();
    // Paths set by one port test would otherwise appear in the button labels of the next.
    ports::ClearDevices();
  }
};

TEST_F(CommOptions, RecordsPassThroughTheDialogUnchanged) {
  for (const Links& in : {StartLinks(), VariedLinks(), ChannelB()}) {
    const std::string want = Shown(in.gps, in.ais, in.navtex);
    // The target starts from fresh records, not from a copy of the input, so a field the
    // conversion forgets keeps its start-up value and shows in the comparison.
    Links plain = Links{};
    RecordsFromView(ViewFromRecords(in.gps, in.ais, in.navtex), plain.gps, plain.ais, plain.navtex);
    EXPECT_EQ(Shown(plain.gps, plain.ais, plain.navtex), want);

    // The same records once more through the real widgets, which can lose a value that the plain
    // conversion keeps, such as a disabled field or a number turned into text.
    TCommOptionForm form;
    form.LoadSettings(in.gps, in.ais, in.navtex);
    Links out = Links{};
    form.StoreSettings(out.gps, out.ais, out.navtex);
    EXPECT_EQ(Shown(out.gps, out.ais, out.navtex), want);
  }
}

TEST_F(CommOptions, LoadingShowsTheFields) {
  Links l = VariedLinks();
  TCommOptionForm form;
  form.LoadSettings(l.gps, l.ais, l.navtex);
  EXPECT_TRUE(Child<QRadioButton>(&form, "GpsComPort15")->isChecked());
  // Buttons count from 0 and COM numbers from 1. With no device set for the number, the label
  // names the default path, which ends in the button's number.
  EXPECT_EQ(Child<QRadioButton>(&form, "GpsComPort15")->text(), "COM 16 (/dev/ttyUSB15)");
  EXPECT_TRUE(Child<QRadioButton>(&form, "GpsWordLength0")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(&form, "AisWordLength2")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(&form, "GpsType2")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(&form, "CycleEdit")->text(), "600");
  EXPECT_EQ(Child<QLineEdit>(&form, "TrackDistEdit")->text(), "1.75");
  // Tracking is off in these records: the field is disabled, yet shows its value.
  EXPECT_FALSE(Child<QLineEdit>(&form, "TrackDistEdit")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(&form, "CycleEdit")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(&form, "QueryRMC")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&form, "QueryBWC")->isChecked());
  // This box is ticked for the manufacturer number 5 set in VariedLinks.
  EXPECT_TRUE(Child<QCheckBox>(&form, "NasaEngineCheck")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(&form, "AisRangeEdit")->text(), "12.5");
  EXPECT_FALSE(Child<QLineEdit>(&form, "AisRangeEdit")->isEnabled());
  // Channel 'X': switching on, fixed channel A selected but disabled.
  EXPECT_TRUE(Child<QCheckBox>(&form, "SwitchingCheck")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(&form, "FixedChannel0")->isChecked());
  EXPECT_FALSE(Child<QGroupBox>(&form, "FixedChannel")->isEnabled());
  EXPECT_TRUE(Child<QTimeEdit>(&form, "ChAtime1Edit")->isEnabled());
  EXPECT_EQ(Child<QTimeEdit>(&form, "ChAtime1Edit")->time(), QTime(8, 15, 0));
  EXPECT_EQ(Child<QTimeEdit>(&form, "ChBtime2Edit")->time(), QTime(23, 59, 59));
  EXPECT_EQ(form.windowTitle(), "Communication Options");
}

// Records may hold numbers the lists do not have. They are moved to the nearest end, so that a
// button is still selected: port 40 becomes 15, baud -3 becomes 0, and 9 data bits become entry 3,
// which is 8 bits.
TEST_F(CommOptions, IndexesOutsideTheListsAreBroughtInside) {
  Links l = StartLinks();
  l.gps.Com.port = 40;
  l.gps.Com.baud = -3;
  l.gps.Com.databits = 9;
  l.gps.Com.DeviceType = 0;
  l.ais.Com.parity = 7;
  l.navtex.Status.Channel = '?';
  l.navtex.Status.ChAtime1 = "256100";  // no such time
  const CommOptionView v = ViewFromRecords(l.gps, l.ais, l.navtex);
  EXPECT_EQ(v.gps.port, 15);
  EXPECT_EQ(v.gps.baud, 0);
  EXPECT_EQ(v.gps.wordLength, 3);
  EXPECT_EQ(v.gpsType, 0);
  EXPECT_EQ(v.ais.parity, 4);
  // An unknown channel letter counts as a fixed channel, and as the first one.
  EXPECT_FALSE(v.switching);
  EXPECT_EQ(v.fixedChannel, 0);
  // Hour 25 and minute 61 make no time, so the field starts at midnight.
  EXPECT_EQ(v.channelTimes[0], 0.0);
}

TEST_F(CommOptions, OkKeepsTheEditsCancelKeepsTheRecords) {
  const std::string before = Shown(GpsConnection, AisConnection, NavtexConnection);
  // The prompt hands over the open dialog as a plain pointer while it would wait for the user. The
  // edits touch all three links, so a record that is not written back shows up.
  auto edit = [](void* w) {
    auto* form = static_cast<QDialog*>(w);
    Child<QRadioButton>(form, "GpsComPort4")->setChecked(true);
    Child<QRadioButton>(form, "AisBaudRate9")->setChecked(true);
    Child<QRadioButton>(form, "NavtexParity1")->setChecked(true);
    // A decimal comma is taken like a point; the value stored below is 3.5.
    Child<QLineEdit>(form, "TrackDistEdit")->setText("3,5");
    Child<QCheckBox>(form, "QueryZDA")->setChecked(true);
    Child<QCheckBox>(form, "AisAlarmCheck")->setChecked(false);
    Child<QRadioButton>(form, "FixedChannel1")->setChecked(true);
    return static_cast<int>(QDialog::Accepted);
  };
  {
    ScriptedPrompt prompt;
    // The same edits are made, but the answer is Rejected, so the changed widgets must not reach
    // the records.
    prompt.ModalAnswer([&](void* w) {
      edit(w);
      return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_FALSE(EditCommOptions(nullptr));
  }
  EXPECT_EQ(Shown(GpsConnection, AisConnection, NavtexConnection), before);
  {
    ScriptedPrompt prompt;
    prompt.ModalAnswer(edit);
    EXPECT_TRUE(EditCommOptions(nullptr));
  }
  EXPECT_EQ(GpsConnection.Com.port, 4);
  EXPECT_EQ(AisConnection.Com.baud, 9);
  EXPECT_EQ(NavtexConnection.Com.parity, 1);
  EXPECT_EQ(GpsConnection.Com.TrackDist, 3.5);
  EXPECT_EQ(GpsConnection.Com.qZDA, 1);
  EXPECT_EQ(AisConnection.Com.alarm, 0);
  EXPECT_EQ(NavtexConnection.Status.Channel, 'B');
  // Fields the dialog does not show stay.
  EXPECT_EQ(GpsConnection.Com.uploadMaxWP, 500);
}

// Emptied timing fields keep the loaded values through OK.
TEST_F(CommOptions, EmptiedTimingFieldsKeepTheirValues) {
  // Neither value is the default, which is 180 and 30, so the test can tell a kept value from one
  // that was put back.
  GpsConnection.Com.AutoCycle = 600;
  GpsConnection.Com.AutoActive = 20;
  ScriptedPrompt prompt;
  prompt.ModalAnswer([](void* w) {
    auto* form = static_cast<QDialog*>(w);
    Child<QLineEdit>(form, "CycleEdit")->setText("");
    // A blank counts as empty, like the cleared field above.
    Child<QLineEdit>(form, "DurationEdit")->setText(" ");
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_TRUE(EditCommOptions(nullptr));
  EXPECT_EQ(GpsConnection.Com.AutoCycle, 600);
  EXPECT_EQ(GpsConnection.Com.AutoActive, 20);
}

// CheckCommField tells whether a text may stand. If not, it replaces the text with the field's
// default and gives a message, which may be empty when the change is made silently.
TEST(CommFieldCheck, LimitsAndValuesPutBack) {
  struct Case {
    CommField field;
    const char* text;
    bool stands;
    const char* after;
    const char* message;
  };
  // Both limits belong to the range: 60 and 3600 stand, 59 and 3601 do not. An empty time field
  // stands, while an empty distance is replaced without a message. A number too large for an
  // integer, such as 99999999999, is reported as no integer and not as out of range.
  const Case cases[] = {
      {CommField::Cycle, "60", true, "60", ""},
      {CommField::Cycle, "3600", true, "3600", ""},
      {CommField::Cycle, "59", false, "180", "Valid value from 60 up to 3600 seconds!"},
      {CommField::Cycle, "3601", false, "180", "Valid value from 60 up to 3600 seconds!"},
      {CommField::Cycle, "12.5", false, "180", "Integer value expected"},
      {CommField::Cycle, "", true, "", ""},
      {CommField::Duration, "5", true, "5", ""},
      {CommField::Duration, "61", false, "30", "Valid value from 5 up to 60 seconds!"},
      {CommField::Duration, "abc", false, "30", "Integer value expected"},
      {CommField::Duration, "99999999999", false, "30", "Integer value expected"},
      {CommField::TrackDist, "0", true, "0", ""},
      {CommField::TrackDist, "100", true, "100", ""},
      {CommField::TrackDist, "0,5", true, "0,5", ""},
      {CommField::TrackDist, "-1", false, "0.25", "Valid value from 0 up to 100 nautical miles!"},
      {CommField::TrackDist, "x", false, "0.25", "Number value expected"},
      {CommField::TrackDist, "", false, "0.25", ""},
      {CommField::AisRange, "100.5", false, "2.5", "Valid value from 0 up to 100 nautical miles!"},
      {CommField::AisRange, "1..2", false, "2.5", "Number value expected"},
      {CommField::AisRange, " ", false, "2.5", ""},
  };
  for (const Case& c : cases) {
    // The message starts with old text to show that a check that passes, or corrects silently,
    // empties it.
    std::string text = c.text, message = "old";
    EXPECT_EQ(CheckCommField(c.field, text, message), c.stands) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
  // With a duration of 60 s a cycle of 120 s is still too short and 121 s is enough. There is no
  // conflict when tracking is off, the first argument, or when the cycle is empty.
  EXPECT_TRUE(TimingConflict(true, "100", "60"));
  EXPECT_TRUE(TimingConflict(true, "120", "60"));
  EXPECT_FALSE(TimingConflict(true, "121", "60"));
  EXPECT_FALSE(TimingConflict(false, "100", "60"));
  EXPECT_FALSE(TimingConflict(true, "", "60"));
}

TEST_F(CommOptions, LeavingAFieldShowsItsMessageAndPutsBackTheValue) {
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  auto* duration = Child<QLineEdit>(&form, "DurationEdit");
  auto* dist = Child<QLineEdit>(&form, "TrackDistEdit");
  auto* range = Child<QLineEdit>(&form, "AisRangeEdit");
  ScriptedPrompt prompt;
  // Three messages for four exits: the emptied distance gets its default back without one. They
  // are expected in the order in which the fields are left.
  prompt.Expect(prompt::Answer::Ok, "Integer value expected")
      .Expect(prompt::Answer::Ok, "Valid value from 0 up to 100 nautical miles!")
      .Expect(prompt::Answer::Ok, "Number value expected");
  duration->setText("abc");
  // The exit handler is called directly, so the form need not be shown and no focus has to move.
  form.DurationEditExit();
  EXPECT_EQ(duration->text(), "30");
  dist->setText("-1");
  form.TrackDistEditExit();
  EXPECT_EQ(dist->text(), "0.25");
  dist->setText("");
  form.TrackDistEditExit();  // silently
  EXPECT_EQ(dist->text(), "0.25");
  range->setText("far");
  form.AisRangeEditExit();
  EXPECT_EQ(range->text(), "2.5");
  // Nothing is left over, so the three messages really came.
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(CommOptions, ShortCycleAsksForTheDefaults) {
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  auto* cycle = Child<QLineEdit>(&form, "CycleEdit");
  auto* duration = Child<QLineEdit>(&form, "DurationEdit");
  ScriptedPrompt prompt;
  // The same question comes on leaving either field. No leaves the short cycle as typed; Yes puts
  // both fields back to their defaults, not only the one just left.
  prompt.Expect(prompt::Answer::No, kTimingQuestion).Expect(prompt::Answer::Yes, kTimingQuestion);
  cycle->setText("100");
  duration->setText("60");
  form.CycleEditExit();
  EXPECT_EQ(cycle->text(), "100");
  form.DurationEditExit();
  EXPECT_EQ(cycle->text(), "180");
  EXPECT_EQ(duration->text(), "30");
  // With tracking off the fields are disabled: no question.
  Child<QCheckBox>(&form, "TrackingCheck")->setChecked(false);
  cycle->setText("100");
  duration->setText("60");
  form.CycleEditExit();
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(CommOptions, GarminProtocolBoxFollowsTheType) {
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  auto* grm = Child<QCheckBox>(&form, "GarminProtocolCheck");
  // isHidden is asked because the form is never shown: isVisible would be false for its children
  // in any case.
  EXPECT_TRUE(grm->isHidden());
  Child<QRadioButton>(&form, "GpsType2")->setChecked(true);
  EXPECT_FALSE(grm->isHidden());
  grm->setChecked(true);
  ConnectRec g, a, n;
  form.StoreSettings(g, a, n);
  EXPECT_EQ(g.Com.DeviceType, 3);
  EXPECT_EQ(g.Com.Garmin.GRMprotocol, 1);
  Child<QRadioButton>(&form, "GpsType4")->setChecked(true);
  // Hiding the box does not clear it. With type 5 the protocol flag is still stored as 1, so going
  // back to type 3 finds the earlier choice.
  EXPECT_TRUE(grm->isHidden());
  EXPECT_TRUE(grm->isChecked());
  form.StoreSettings(g, a, n);
  EXPECT_EQ(g.Com.DeviceType, 5);
  EXPECT_EQ(g.Com.Garmin.GRMprotocol, 1);
}

TEST_F(CommOptions, SwitchingAndAlarmEnableTheirFields) {
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  auto* sw = Child<QCheckBox>(&form, "SwitchingCheck");
  EXPECT_FALSE(Child<QTimeEdit>(&form, "ChBtime1Edit")->isEnabled());
  // Switching and the fixed channel exclude each other: the times become editable, the channel
  // group is disabled, and 'X' is stored in place of a channel letter.
  sw->setChecked(true);
  EXPECT_TRUE(Child<QTimeEdit>(&form, "ChBtime1Edit")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>(&form, "FixedChannel")->isEnabled());
  Child<QTimeEdit>(&form, "ChBtime1Edit")->setTime(QTime(6, 7, 8));
  ConnectRec g, a, n;
  form.StoreSettings(g, a, n);
  EXPECT_EQ(n.Status.Channel, 'X');
  // Single digits are filled up with zeros, which keeps the text at six characters.
  EXPECT_EQ(n.Status.ChBtime1, "060708");
  auto* alarm = Child<QCheckBox>(&form, "AisAlarmCheck");
  EXPECT_TRUE(Child<QLineEdit>(&form, "AisRangeEdit")->isEnabled());
  alarm->setChecked(false);
  EXPECT_FALSE(Child<QLineEdit>(&form, "AisRangeEdit")->isEnabled());
}

// The NAVTEX page is offered only with its program; without it there is no
// empty third tab.
TEST_F(CommOptions, NavtexTabOnlyWithItsProgram) {
  for (bool offered : {false, true}) {
    SCOPED_TRACE(offered);
    // The second argument tells whether the NAVTEX page is offered.
    TCommOptionForm form(nullptr, offered);
    auto* tabs = Child<QTabBar>(&form, "TabSet");
    auto* pages = Child<QStackedWidget>(&form, "Pages");
    ASSERT_EQ(tabs->count(), offered ? 3 : 2);
    for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->tabText(i).isEmpty()) << i;
    // The last tab is where tabs and pages would come apart if a page were left out of only one of
    // them. Both must give index 1 without NAVTEX and 2 with it.
    tabs->setCurrentIndex(tabs->count() - 1);
    EXPECT_EQ(pages->currentIndex(), tabs->count() - 1);
  }
}

// A settings file maps COM1 to a pseudo-terminal: the list shows it; choosing
// another device for the number goes into the table and the "Ports" section.
TEST_F(CommOptions, PortItemsShowTheirDeviceAndTheChoiceIsWrittenToPorts) {
  // Pseudo-terminals are real terminal devices with paths of their own, so the list has something
  // present to show on a machine without serial ports.
  Pty first, second;
  ASSERT_TRUE(first.ok() && second.ok());
  TempDir dir;
  WriteFile(dir.file("z.ini"), "[Ports]\r\nCOM1=" + first.SlavePath() + "\r\nCOM2=" + second.SlavePath() + "\r\n");
  ports::LoadDevices(IniFile(dir.file("z.ini")));
  GpsConnection.Com.port = 0;
  AisConnection.Com.port = 1;
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  EXPECT_EQ(Child<QRadioButton>(&form, "GpsComPort0")->text().toStdString(), "COM 1 (" + first.SlavePath() + ")");
  EXPECT_EQ(Child<QRadioButton>(&form, "AisComPort1")->text().toStdString(), "COM 2 (" + second.SlavePath() + ")");
  EXPECT_EQ(Child<QRadioButton>(&form, "GpsComPort4")->text(), "COM 5 (/dev/ttyUSB4)");
  auto* device = Child<QComboBox>(&form, "GpsDevice");
  EXPECT_EQ(device->currentText().toStdString(), first.SlavePath());
  const int other = device->findText(PathToQ(second.SlavePath()));
  // findText gives -1 for a path that is not in the list, and selecting that would empty the box.
  ASSERT_GE(other, 0);
  device->setCurrentIndex(other);
  // Qt sends this signal only when a user picks an entry, not for setCurrentIndex, so the test
  // sends it itself.
  emit device->textActivated(device->currentText());
  // Every page names the number's new device; nothing is stored before OK.
  EXPECT_EQ(Child<QRadioButton>(&form, "AisComPort0")->text().toStdString(), "COM 1 (" + second.SlavePath() + ")");
  EXPECT_EQ(ports::DeviceOf(0), first.SlavePath());
  form.StoreSettings(GpsConnection, AisConnection, NavtexConnection);
  EXPECT_EQ(ports::DeviceOf(0), second.SlavePath());
  IniFile ini(dir.file("z.ini"));
  ports::SaveDevices(ini);
  EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), second.SlavePath());
  // COM2 keeps its path, so the two numbers now share one device: choosing a device for one number
  // does not take it away from another.
  EXPECT_EQ(ini.ReadString("Ports", "COM2", ""), second.SlavePath());
}

// The list holds the devices present and the configured ones, those that
// are not there marked; a number's default device is not offered for others.
TEST_F(CommOptions, DeviceListOffersPresentAndMarksAbsentDevices) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ports::SetDevice(0, pty.SlavePath());
  // A configured path with no device behind it, as when an adapter has been unplugged. It must
  // stay in the list, or the setting could not be seen.
  ports::SetDevice(2, "/dev/zorvant-pulled");
  GpsConnection.Com.port = 0;
  TCommOptionForm form;
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  auto* device = Child<QComboBox>(&form, "GpsDevice");
  QStringList items;
  for (int i = 0; i < device->count(); ++i) items << device->itemText(i);
  EXPECT_EQ(device->currentText().toStdString(), pty.SlavePath());
  EXPECT_TRUE(items.contains("/dev/zorvant-pulled  (absent)")) << items.join("|").toStdString();
  const std::vector<std::string> present = ports::PresentDevices();
  for (int i = 1; i < 16; ++i) {
    if (i == 2) continue;
    const std::string fallback = "/dev/ttyUSB" + std::to_string(i);
    // A default path is checked only where this machine has no such device. If one is plugged in,
    // it is rightly listed as present.
    if (std::find(present.begin(), present.end(), fallback) == present.end()) {
      EXPECT_FALSE(items.contains(QString::fromStdString(fallback))) << fallback;
    }
  }
  // Choosing the marked one takes its path; the number's default is marked.
  emit device->textActivated("/dev/zorvant-pulled  (absent)");
  EXPECT_EQ(Child<QRadioButton>(&form, "AisComPort0")->text().toStdString(), "COM 1 (/dev/zorvant-pulled)");
  // Selecting another port number moves the device box to that number's own path.
  Child<QRadioButton>(&form, "GpsComPort4")->setChecked(true);
  if (std::find(present.begin(), present.end(), "/dev/ttyUSB4") == present.end()) {
    EXPECT_EQ(device->currentText(), "/dev/ttyUSB4  (absent)");
  }
}

// Without a "Ports" section the file gets the defaults of the ports in use.
TEST_F(CommOptions, PortsSectionNamesTheDefaultsOfThePortsInUse) {
  TempDir dir;
  // Entries are named by COM number, one above the index: port 2 is written as COM3 with the
  // default /dev/ttyUSB2.
  GpsConnection.Com.port = 2;
  AisConnection.Com.port = 5;
  IniFile ini(dir.file("z.ini"));
  ports::SaveDevices(ini);
  EXPECT_EQ(ini.ReadString("Ports", "COM3", ""), "/dev/ttyUSB2");
  EXPECT_EQ(ini.ReadString("Ports", "COM6", ""), "/dev/ttyUSB5");
  // No connection uses COM1, so it has no entry and the read returns the fallback given here.
  EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "");
}

// Present devices are listed once, in pattern order, and none is opened to
// tell (an open can reset a receiver); a dangling link, a folder and a
// legacy serial port without a UART are left out.
TEST_F(CommOptions, PresentDevicesAreToldWithoutOpeningThem) {
  TempDir dir;
  // Ordinary files are enough to stand for devices, as an ordinary file with a matching name
  // counts as present.
  WriteFile(dir.file("ttyUSB0"), "");
  WriteFile(dir.file("ttyACM0"), "");
  ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("ttyUSB1").c_str()), 0);
  paths::ForceDirectories(dir.file("ttyUSB2"));
  // Non-blocking, so that the reading loop below ends when no event is left instead of waiting for
  // one.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch begins after the files are made, so writing them does not count as opening them.
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_OPEN), 0);
  // The last pattern matches everything the first two do, yet nothing may be listed twice. ttyUSB0
  // comes before ttyACM0 because its pattern does; sorting by name would turn them round.
  EXPECT_EQ(ports::PresentDevices({dir.file("ttyUSB*"), dir.file("ttyACM*"), dir.file("tty*")}),
            (std::vector<std::string>{dir.file("ttyUSB0"), dir.file("ttyACM0")}));
  // The buffer is read as inotify_event structures and has to be aligned like one.
  alignas(inotify_event) char events[4096];
  std::vector<std::string> opened;
  // One read can bring several events. Each is a fixed header followed by len bytes of name, so
  // the inner loop moves on by both together. With the queue empty, read returns -1 and the outer
  // loop ends.
  for (ssize_t n = ::read(watch, events, sizeof events); n > 0; n = ::read(watch, events, sizeof events))
    for (char* p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
      const auto* e = reinterpret_cast<inotify_event*>(p);
      // Listing a folder opens the folder itself. Such events carry the directory flag or no name,
      // and are not the opening of a device.
      if (e->len > 0 && !(e->mask & IN_ISDIR)) opened.push_back(e->name);
    }
  ::close(watch);
  // The text after the check is built only when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(opened.empty()) << opened.front();
  // A character device whose driver reports no UART is no port.
  TempDir sys;
  // This folder takes the place of the system's device information, with one subfolder for each
  // device name. /dev/null serves because it is a character device on any Linux machine. With no
  // type file it counts as present, with type 0 it does not, and with type 4 it does again.
  paths::ForceDirectories(sys.file("null"));
  EXPECT_TRUE(ports::DevicePresent("/dev/null", sys.path()));
  WriteFile(sys.file("null/type"), "0\n");
  EXPECT_FALSE(ports::DevicePresent("/dev/null", sys.path()));
  WriteFile(sys.file("null/type"), "4\n");
  EXPECT_TRUE(ports::DevicePresent("/dev/null", sys.path()));
}

TEST_F(CommOptions, HelpShowsTheTextOfThePageInView) {
  TCommOptionForm form;
  ScriptedPrompt prompt;
  // The text depends on the outer tab and on the inner page: first the GPS tab with its first
  // page, then the AIS tab with its second. One call goes to the handler and one through the
  // button, which also checks that the two are connected.
  prompt.Expect(prompt::Answer::Ok, "GPS serial port").Expect(prompt::Answer::Ok, "AIS type");
  form.HelpButtonClick();
  Child<QTabBar>(&form, "TabSet")->setCurrentIndex(1);
  Child<QTabWidget>(&form, "AisPages")->setCurrentIndex(1);
  Child<QPushButton>(&form, "HelpButton")->click();
  EXPECT_EQ(prompt.Pending(), 0u);
}

}  // namespace
