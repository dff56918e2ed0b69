/*
 * Drives the settings dialog the way a user would and checks that values travel from the program's
 * global settings into the controls and back. The fixture puts known values into the globals and
 * points the program at a temporary folder; LoadSettings then fills the controls, and
 * StoreSettings writes them to the globals and the MySQL server list to its ini file. Message
 * boxes and modal windows are answered by a script, so an expected prompt has to be queued before
 * the action that raises it, and Pending() being 0 afterwards shows that it came. Field checks are
 * started by events sent straight to a widget or by simulated typing. The connection tests at the
 * end talk to a real MySQL server and are skipped when none is configured, unless one is required.
 */
#include "shell/SettingsForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>

#include "QtTestSupport.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "core/SimulateRec.h"
#include "core/TextFile.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_waypoint.h"
#include "records/WPList.h"
#include "shell/DirectoryForm.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"

namespace {

// Builds a waypoint for the fixture's list. Positions are text with degrees and minutes joined:
// "5310.500" is 53 degrees 10.500 minutes, and a longitude has three degree digits, so "00445.250"
// is 4 degrees 45.250 minutes.
TWayPointRec Point(int32_t nr, const std::string& name, const std::string& lat, char ns, const std::string& lon,
                   char ew, const std::string& comment) {
  TWayPointRec p;
  p.Number = nr;
  p.Data.Name = name;
  p.Data.Pos = {lat, ns, lon, ew};
  p.Data.Comment = comment;
  p.Data.Icon = '1';
  return p;
}

// Builds a server entry; the database stays empty unless given, as for an entry whose database was
// never chosen.
TSQLlogin Server(const std::string& name, const std::string& host, const std::string& user, const std::string& password,
                 const std::string& database = "") {
  TSQLlogin l;
  l.ServerName = name;
  l.Host = host;
  l.User = user;
  l.Password = password;
  l.Database = database;
  return l;
}

// Every global the dialog edits, saved and restored.
struct Globals {
  // The member initializers do the saving: constructing a Globals copies the current values, so
  // the moment of construction decides what Restore puts back. A new global edited by the dialog
  // needs both an initializer here and a line in Restore.
  std::string working = WorkingDir, chart = ChartDir, last = StartWithLastProject;
  int32_t oldReader = UseOldFileReader, clean = CleanGrib, server = MySqlServerId;
  WWWUpdateRec update = UpdateSettings;
  ShowFlagsRec map = MapShowFlags, line = LineChartShowFlags;
  SimulateRec simulation = SimulationStart;
  void Restore() const {
    WorkingDir = working;
    ChartDir = chart;
    StartWithLastProject = last;
    UseOldFileReader = oldReader;
    CleanGrib = clean;
    MySqlServerId = server;
    UpdateSettings = update;
    MapShowFlags = map;
    LineChartShowFlags = line;
    SimulationStart = simulation;
  }
};

// Gives each test known globals, a temporary program folder, scripted prompts and a fresh dialog.
// The dialog is constructed as a member, before SetUp runs, so a test has to call LoadSettings
// before the controls show the values set here.
class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server list is found through the program folder, so this keeps the dialog's reads and
    // writes of it inside the temporary folder, at ServerPath().
    paths::SetProgramDir(dir.path());
    WorkingDir = "/data/work/";
    ChartDir = "/data/charts/";
    StartWithLastProject = "1";
    UseOldFileReader = 0;
    CleanGrib = 1;
    MySqlServerId = 0;
    UpdateSettings = WWWUpdateRec{};
    UpdateSettings.url = "https://site.two/";
    UpdateSettings.versionfile = "internet_version.ini";
    UpdateSettings.automatic = false;
    // The two flag sets are exact opposites, so a check box wired to the wrong chart's flag, or to
    // the wrong flag of a pair, shows up as a wrong value.
    MapShowFlags = {.Waypoints = true, .Names = false, .Track = false, .Grib = true};
    LineChartShowFlags = {.Waypoints = false, .Names = true, .Track = true, .Grib = false};
    SimulationStart.Name = "HAVEN";
    // South and west differ from the N and E of the simulation tests' later choices, so the
    // hemisphere buttons must really be loaded and stored.
    SimulationStart.Start = {"5230.250", 'S', "00430.500", 'W'};
    SimulationStart.Speed = 6.5;
    SimulationStart.Course = 45;
    // Two stored waypoints for the name lookup and the picker. KANAAL differs from HAVEN in
    // degrees, minutes and hemispheres, so a test can tell whose position was copied.
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("trip.WQD"), 0);
    CurrentWaypoints->Add(Point(1, "HAVEN", "5230.000", 'N', "00430.000", 'E', "ENTRANCE"));
    CurrentWaypoints->Add(Point(2, "KANAAL", "5310.500", 'S', "00445.250", 'W', "LOCK"));
  }
  void TearDown() override {
    // The list and the picker's pointer, which a test takes from that list, are dropped together
    // so that neither outlives the test. This happens while the temporary folder still exists,
    // since the fixture's members are destroyed after TearDown.
    CurrentWaypoints.reset();
    PickerSelection = nullptr;
    saved.Restore();
    paths::SetProgramDir("");
  }
  template <typename T>
  T* C(const char* name) {
    return Child<T>(&form, name);
  }
  // Delivers a focus-out event directly, which runs the widget's exit check without moving the
  // real focus. A focus change seen afterwards is therefore the dialog's own doing.
  void Exit(const char* name) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(C<QWidget>(name), &out);
  }
  // Sends the key press straight to the named widget, so it does not matter whether the window
  // system has made the dialog active.
  void Enter(const char* name) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(C<QWidget>(name), &key);
  }
  // setText emits textChanged but not textEdited, which Qt keeps for the user's own edits; tests
  // of checks made while typing use QTest::keyClicks instead.
  void Set(const char* name, const std::string& text) { C<QLineEdit>(name)->setText(ToQ(text)); }
  std::string Get(const char* name) { return FromQ(C<QLineEdit>(name)->text()); }
  // Asks the dialog for its own focus widget, not the application for the active one, so the
  // answer does not depend on the window being active. Empty when no child has the focus.
  std::string FocusName() { return form.focusWidget() ? form.focusWidget()->objectName().toStdString() : ""; }
  std::string ServerPath() { return dir.file("zorvantMySQL.ini"); }

  // Members are constructed in this order and destroyed in reverse: saved copies the globals
  // before SetUp changes them, and the dialog goes first, while the prompts, the fake system and
  // the folder still exist.
  Globals saved;
  TempDir dir;
  ScriptedPrompt prompts;
  FakeSystem system;
  TSettingsForm form;
};

// Goes through load, store unchanged, store with the controls changed, and the defaults button,
// comparing the globals after each step.
TEST_F(SettingsFormTest, EveryTabLoadsAndStoresItsGlobals) {
  form.LoadSettings();
  EXPECT_EQ(form.windowTitle(), "Program Settings");
  EXPECT_EQ(Get("WorkingDirEdit"), "/data/work/");
  EXPECT_EQ(C<QComboBox>("UpdateCombo")->currentText(), "https://site.two/");
  EXPECT_EQ(C<QComboBox>("UpdateCombo")->count(), 2);
  EXPECT_EQ(Get("IniFileEdit"), "internet_version.ini");
  EXPECT_EQ(Get("LATDegEdit"), "52");
  EXPECT_EQ(Get("LATMinEdit"), "30.250");
  EXPECT_EQ(Get("LONDegEdit"), "004");
  EXPECT_EQ(Get("LONMinEdit"), "30.500");
  EXPECT_TRUE(C<QRadioButton>("nsS")->isChecked());
  EXPECT_EQ(Get("speedEdit"), "6.5");
  // With no server list file the box still has one entry, the one for no server, which belongs to
  // id 0.
  EXPECT_EQ(C<QComboBox>("aSQLServerComboBox")->count(), 1);

  // Back unchanged, then with every control changed.
  const Globals loaded;
  // Storing an untouched dialog must give back what was loaded, including text that was split for
  // display: "5230.250" was shown as 52 and 30.250 and has to be joined again exactly.
  form.StoreSettings();
  EXPECT_EQ(WorkingDir, loaded.working);
  EXPECT_EQ(StartWithLastProject, "1");
  EXPECT_EQ(CleanGrib, 1);
  EXPECT_EQ(UpdateSettings.url, "https://site.two/");
  EXPECT_EQ(UpdateSettings.versionfile, "internet_version.ini");
  EXPECT_FALSE(UpdateSettings.automatic);
  EXPECT_TRUE(MapShowFlags.Waypoints && !MapShowFlags.Names && MapShowFlags.Grib && !MapShowFlags.Track);
  EXPECT_TRUE(!LineChartShowFlags.Waypoints && LineChartShowFlags.Names && !LineChartShowFlags.Grib &&
              LineChartShowFlags.Track);
  EXPECT_EQ(SimulationStart.Start.Lat, "5230.250");
  EXPECT_EQ(SimulationStart.Start.Lon, "00430.500");
  EXPECT_EQ(SimulationStart.Start.NS, 'S');
  EXPECT_EQ(SimulationStart.Speed, 6.5);
  EXPECT_EQ(SimulationStart.Course, 45);

  // Toggling instead of setting makes every expected value below the opposite of the one the
  // fixture set, so a box that is not stored cannot pass by chance.
  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "wwwUpdateCheckbox", "CheckBox4", "CheckBox5",
                          "CheckBox6", "CheckBox7", "CheckBox8", "CheckBox9", "CheckBox10", "CheckBox11"})
    C<QCheckBox>(box)->toggle();
  emit C<QPushButton>("BitBtn2")->clicked();  // update defaults
  // No exit event follows these edits, so the checks below cover what storing does by itself:
  // "ma7" comes back as "MA7", and the speed "x" falls back to the default.
  Set("NameEdit", "ma7");
  C<QRadioButton>("nsN")->setChecked(true);
  C<QRadioButton>("ewE")->setChecked(true);
  Set("speedEdit", "x");
  Set("courseEdit", "");
  form.StoreSettings();
  EXPECT_EQ(StartWithLastProject, "0");
  EXPECT_EQ(UseOldFileReader, 1);
  EXPECT_EQ(CleanGrib, 0);
  EXPECT_EQ(UpdateSettings.url, UpdateSettings.site1);
  EXPECT_EQ(UpdateSettings.versionfile, "internet_version.ini.txt");
  EXPECT_EQ(UpdateSettings.updater, "zorvantupdater.exe");
  EXPECT_TRUE(UpdateSettings.automatic);
  EXPECT_TRUE(!MapShowFlags.Waypoints && MapShowFlags.Names && !MapShowFlags.Grib && MapShowFlags.Track);
  EXPECT_TRUE(LineChartShowFlags.Waypoints && !LineChartShowFlags.Names && LineChartShowFlags.Grib &&
              !LineChartShowFlags.Track);
  EXPECT_EQ(SimulationStart.Name, "MA7");
  EXPECT_EQ(SimulationStart.Start.NS, 'N');
  EXPECT_EQ(SimulationStart.Start.EW, 'E');
  EXPECT_EQ(SimulationStart.Speed, DefaultRouteSpeed);  // not a number
  EXPECT_EQ(SimulationStart.Course, 0);                 // empty passes as a number

  // Simulation defaults at once.
  emit C<QPushButton>("Button1")->clicked();
  // No StoreSettings comes between the click and these checks: this button changes the globals as
  // well as the fields.
  EXPECT_EQ(SimulationStart.Name, "MA5");
  EXPECT_EQ(SimulationStart.Start.Lat, "5303.470");
  EXPECT_EQ(SimulationStart.Course, 190.0);
  EXPECT_EQ(Get("LONMinEdit"), "21.780");
}

// Opens the dialog through the menu command and leaves it in two ways. Even a Rejected result must
// store, so the result code must not be used to decide whether to call StoreSettings.
TEST_F(SettingsFormTest, EveryCloseStoresTheCloseBoxToo) {
  for (const bool viaCloseBox : {true, false}) {
    SCOPED_TRACE(viaCloseBox ? "close box" : "OK");
    // Set again in each round; otherwise the 0 left by the first round would let the second pass
    // without storing anything.
    CleanGrib = 1;
    // The callback plays the user in place of a modal loop: it gets the open window, works its
    // controls and returns the dialog's result code.
    prompts.ModalAnswer([&](void* window) {
      auto* dialog = static_cast<QDialog*>(window);
      EXPECT_EQ(dialog->objectName(), "SettingsForm");
      Child<QCheckBox>(dialog, "CheckBox3")->setChecked(false);
      if (viaCloseBox) {
        dialog->close();
        return static_cast<int>(QDialog::Rejected);
      }
      emit Child<QPushButton>(dialog, "BitBtn1")->clicked();
      return dialog->result();
    });
    Settings1Click();
    EXPECT_EQ(CleanGrib, 0);
  }
}

TEST_F(SettingsFormTest, MinutesAndDegreesStoredAsPositionText) {
  form.LoadSettings();
  struct Case {
    const char* deg;
    const char* min;
    const char* lat;
  };
  // Degrees are padded to two digits, minutes to two digits and three decimals, and an empty field
  // counts as zero. With 52 and 5.5 the result is "5205.500"; joined without padding it would be
  // "525.500", and the place where the degrees end would be lost. 29.8912 is rounded to 29.891.
  const Case cases[] = {
      {"52", "5.5", "5205.500"}, {"52", "29.8912", "5229.891"}, {"9", "", "0900.000"},
      {"", "", "0000.000"},      {"52", "7", "5207.000"},
  };
  for (const Case& c : cases) {
    Set("LATDegEdit", c.deg);
    Set("LATMinEdit", c.min);
    // Stored without any exit event, so the formatting has to happen in StoreSettings too and not
    // just when a field is left.
    form.StoreSettings();
    EXPECT_EQ(SimulationStart.Start.Lat, c.lat) << c.deg << " " << c.min;
  }
  // Longitude has three degree digits: 5 and 5.5 give "00505.500".
  Set("LONDegEdit", "5");
  Set("LONMinEdit", "5.5");
  form.StoreSettings();
  EXPECT_EQ(SimulationStart.Start.Lon, "00505.500");
  // The exit checks format the same way.
  Set("LATMinEdit", "29.8912");
  Exit("LATMinEdit");
  EXPECT_EQ(Get("LATMinEdit"), "29.891");
  Set("LONDegEdit", "7");
  Exit("LONDegEdit");
  EXPECT_EQ(Get("LONDegEdit"), "007");
}

TEST_F(SettingsFormTest, FieldChecksAsTypedAndOnExit) {
  form.LoadSettings();
  form.show();
  // While typed; the dialog's own resets do not check again.
  Set("LATDegEdit", "");
  // The check runs per keystroke: "9" is accepted, and the following "5" makes 95, which is over
  // the limit, so the field is reset to "00". One prompt is queued, as the reset must not raise a
  // second one.
  prompts.Expect(prompt::Answer::Ok, "Valid LAT from 0 up to 90 degrees!");
  QTest::keyClicks(C<QLineEdit>("LATDegEdit"), "95");
  EXPECT_EQ(Get("LATDegEdit"), "00");
  // 180 degrees is allowed only with zero minutes, so the first digit typed into the minutes
  // already goes over the limit, and it is the minutes that are reset.
  Set("LONDegEdit", "180");
  Set("LONMinEdit", "");
  prompts.Expect(prompt::Answer::Ok, "Max LON is 180 00.000 degrees !");
  QTest::keyClicks(C<QLineEdit>("LONMinEdit"), "1");
  EXPECT_EQ(Get("LONMinEdit"), "00.000");
  Set("LATMinEdit", "");
  // A typed decimal comma is turned into a point, so the minutes can be read as a number.
  QTest::keyClicks(C<QLineEdit>("LATMinEdit"), "12,5");
  EXPECT_EQ(Get("LATMinEdit"), "12.5");
  EXPECT_EQ(prompts.Pending(), 0u);

  // One exit check: the text put into the field, the prompt it raises, the text left behind and
  // the field that has the focus afterwards.
  struct Case {
    const char* edit;
    const char* text;
    const char* message;  // "" none
    const char* after;
    const char* focus;  // "" unchanged
  };
  // Numbers out of range are replaced without a message, while text that is no number gets one.
  // The replacement can depend on the side: a course of 400 becomes 0 and moves the focus to the
  // speed, but -5 becomes 190 and leaves the focus alone. A refused name keeps its text, so the
  // user can correct it.
  const Case cases[] = {
      {"speedEdit", "600", "", "5", "speedEdit"},
      {"speedEdit", "-1", "", "5", "speedEdit"},
      {"speedEdit", "fast", "Digit value expected", "5", ""},
      {"courseEdit", "400", "", "0", "speedEdit"},
      {"courseEdit", "-5", "", "190", ""},
      {"courseEdit", "x", "Digit value expected", "190", ""},
      {"courseEdit", "359", "", "359", ""},
      {"NameEdit", "a*b", "Not a valid text A-Z 0-9 - or space !", "a*b", "NameEdit"},
      {"NameEdit", "", "Not a valid text A-Z 0-9 - or space !", "", "NameEdit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + c.text);
    // Parks the focus on a widget that no case names, so an exit check that leaves the focus alone
    // can be told from one that moves it.
    C<QPushButton>("BitBtn1")->setFocus();
    Set(c.edit, c.text);
    if (*c.message != '\0') prompts.Expect(prompt::Answer::Ok, c.message);
    Exit(c.edit);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Get(c.edit), c.after);
    EXPECT_EQ(FocusName(), *c.focus != '\0' ? c.focus : "BitBtn1");
  }

  // A stored waypoint's name offers its position.
  Set("NameEdit", "kanaal");
  // The name was entered as "kanaal", so the lookup works on the upper-cased text. Yes copies the
  // waypoint's position and hemispheres into the fields.
  prompts.Expect(prompt::Answer::Yes, "Name KANAAL in WAYPOINT list, select values from database?\r\rLAT " +
                                          LatDisplayText("5310.500") + " S  LON " + LonDisplayText("00445.250") +
                                          " W\rLOCK");
  Exit("NameEdit");
  EXPECT_EQ(Get("NameEdit"), "KANAAL");
  EXPECT_EQ(Get("LATDegEdit"), "53");
  EXPECT_EQ(Get("LATMinEdit"), "10.500");
  EXPECT_EQ(Get("LONDegEdit"), "004");
  EXPECT_EQ(Get("LONMinEdit"), "45.250");
  EXPECT_TRUE(C<QRadioButton>("nsS")->isChecked());
  EXPECT_TRUE(C<QRadioButton>("ewW")->isChecked());
  // After No the fields must keep KANAAL's position: the degrees stay 53, where HAVEN would have
  // given 52.
  prompts.Expect(prompt::Answer::No, "Name HAVEN in WAYPOINT list");
  Set("NameEdit", "HAVEN");
  Exit("NameEdit");
  EXPECT_EQ(Get("LATDegEdit"), "53");

  // The picker fills the fields.
  prompts.ModalAnswer([&](void* window) {
    // The picker hands its choice over in the global PickerSelection, and the Accepted result
    // tells the dialog to use it.
    EXPECT_EQ(static_cast<QDialog*>(window)->objectName(), "WPListForm");
    PickerSelection = CurrentWaypoints->FindByName("HAVEN");
    return QDialog::Accepted;
  });
  emit C<QToolButton>("WayPointButton")->clicked();
  EXPECT_EQ(Get("NameEdit"), "HAVEN");
  EXPECT_EQ(Get("LATMinEdit"), "30.000");
  EXPECT_TRUE(C<QRadioButton>("ewE")->isChecked());
}

// Enter in a field goes to the next one instead of pressing a default button, which would close
// the dialog; that is why it must still be visible at the end.
TEST_F(SettingsFormTest, EnterMovesTheFocusInOrder) {
  form.LoadSettings();
  form.show();
  C<QLineEdit>("NameEdit")->setFocus();
  const char* const order[] = {"NameEdit",   "LATDegEdit", "LATMinEdit", "LONDegEdit",
                               "LONMinEdit", "speedEdit",  "courseEdit", "BitBtn1"};
  // The loop stops one before the end because each step looks at the next name: eight names make
  // seven moves.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    Enter(order[i]);
    EXPECT_EQ(FocusName(), order[i + 1]);
  }
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(C<QLineEdit>("PasswdEdit")->echoMode(), QLineEdit::Password);
  // 35 is the character code of "#", which the field shows in place of each typed character.
  EXPECT_TRUE(C<QLineEdit>("PasswdEdit")->styleSheet().contains("lineedit-password-character: 35"));
}

TEST_F(SettingsFormTest, UpdateSiteChecks) {
  form.LoadSettings();
  auto* combo = C<QComboBox>("UpdateCombo");
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it itself.
  emit combo->activated(1);
  EXPECT_EQ(Get("IniFileEdit"), "internet_version.ini");
  // The box's current index is still 1 here, so the file name has to follow the index carried by
  // the signal.
  emit combo->activated(0);
  EXPECT_EQ(Get("IniFileEdit"), "internet_version.ini.txt");
  combo->setEditText("file:///etc/");
  prompts.Expect(prompt::Answer::Ok, "URL address must start with http://, https:// or ftp://");
  // sendEvent does not take ownership of the event, so this one on the stack can be sent again
  // further down. It goes to the line edit inside the box, which is where the text is edited.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(combo->lineEdit(), &out);
  EXPECT_EQ(combo->currentText(), combo->itemText(0));
  EXPECT_EQ(prompts.Pending(), 0u);

  // A double click takes a folder; the exit check then refuses it.
  TempDir folder;
  prompts.ModalAnswer([&](void* window) {
    auto* d = static_cast<QDialog*>(window);
    EXPECT_EQ(d->windowTitle(), "URL for updating [http:\\\\......]");
    auto* tree = Child<QTreeView>(d, "ShellTreeView1");
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    tree->setCurrentIndex(model->index(QString::fromStdString(folder.path())));
    return QDialog::Accepted;
  });
  form.UpdateComboDblClick();
  // The chooser sets the global at once, with no StoreSettings in between.
  EXPECT_EQ(UpdateSettings.url, folder.path());
  EXPECT_EQ(FromQ(combo->currentText()), folder.path());
  prompts.Expect(prompt::Answer::Ok, "URL address must start with http://, https:// or ftp://");
  QApplication::sendEvent(combo->lineEdit(), &out);
  EXPECT_EQ(combo->currentText(), combo->itemText(0));
}

TEST_F(SettingsFormTest, FolderChoosers) {
  TempDir root;
  paths::ForceDirectories(root.file("gps/charts"));
  // Set before loading, so that the chooser starts in a folder that exists and contains the one to
  // be picked.
  WorkingDir = root.path();
  form.LoadSettings();
  prompts.ModalAnswer([&](void* window) {
    auto* d = static_cast<QDialog*>(window);
    EXPECT_EQ(d->objectName(), "DirectoryForm");
    EXPECT_EQ(d->windowTitle(), "Working Directory [e.g. ..\\gps\\]");
    auto* tree = Child<QTreeView>(d, "ShellTreeView1");
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    tree->setCurrentIndex(model->index(QString::fromStdString(root.file("gps"))));
    return QDialog::Accepted;
  });
  emit C<QToolButton>("SpeedButton1")->clicked();
  // An accepted folder goes into both the global and the field immediately, with a "/" added at
  // the end; code that joins a file name to it relies on that.
  EXPECT_EQ(WorkingDir, root.file("gps/"));
  EXPECT_EQ(Get("WorkingDirEdit"), root.file("gps/"));
  // Cancel changes nothing.
  prompts.ModalAnswer([](void* window) {
    EXPECT_EQ(static_cast<QDialog*>(window)->windowTitle(), "Chart Directory [e.g. ..\\gps\\data\\charts]");
    return QDialog::Rejected;
  });
  emit C<QToolButton>("SpeedButton2")->clicked();
  EXPECT_EQ(ChartDir, "/data/charts/");
}

// Checks the folder dialog alone: GetFolder gives the selected folder, or the initial one when
// nothing else was selected, and ends it with "/".
TEST(DirectoryForm, InitialFolderAndSelection) {
  TempDir root;
  paths::ForceDirectories(root.file("a/b"));
  const std::string start = root.file("a");  // without the trailing "/"
  TDirectoryForm form;
  EXPECT_EQ(form.windowTitle(), "Choose a folder");
  form.Init(start, "Pick");
  EXPECT_EQ(form.windowTitle(), "Pick");
  EXPECT_EQ(form.GetFolder(), start + "/");  // nothing selected: the initial folder
  auto* model = static_cast<QFileSystemModel*>(form.ShellTreeView1->model());
  EXPECT_EQ(form.ShellTreeView1->currentIndex(), model->index(QString::fromStdString(start)));
  form.ShellTreeView1->setCurrentIndex(model->index(QString::fromStdString(root.file("a/b"))));
  EXPECT_EQ(form.GetFolder(), root.file("a/b/"));
  // A second Init replaces the selection made before, so the same dialog object can be used again
  // without returning the old folder.
  form.Init(root.path(), "Again");
  EXPECT_EQ(form.GetFolder(), root.path());
}

// ---------------------------------------------------------------------------
// The server list.

TEST_F(SettingsFormTest, ServerEntriesStayAlignedWithTheirAliases) {
  // Server ids are positions in the list counted from 1, with 0 for no server. If reading skipped
  // the empty entry in the middle, gamma would move from 3 to 2 and the aliases would show each
  // other's login data.
  ASSERT_TRUE(MySqlWriteServerList(ServerPath(), {Server("alpha", "a.host", "ann", "pa"), Server("beta", "", "", ""),
                                                  Server("gamma", "g.host", "gus", "pg", "shipslog")}));
  // An empty value between two entries.
  IniFile ini(ServerPath());
  ini.WriteString("MySQLservers", "beta", "");
  ASSERT_TRUE(ini.Save(true));
  MySqlServerId = 3;
  form.LoadSettings();
  auto* servers = C<QComboBox>("aSQLServerComboBox");
  ASSERT_EQ(servers->count(), 4);
  EXPECT_EQ(servers->currentText(), "gamma");
  EXPECT_EQ(Get("HostEdit"), "g.host");
  EXPECT_EQ(Get("UserEdit"), "gus");
  EXPECT_EQ(C<QLabel>("databaseLabel")->text(), "shipslog");
  // The alias can be typed only for a new entry; for an existing one it identifies what is being
  // edited.
  EXPECT_FALSE(C<QLineEdit>("AliasEdit")->isEnabled());
  servers->setCurrentIndex(2);
  EXPECT_EQ(Get("HostEdit"), "");
  EXPECT_EQ(Get("PasswdEdit"), "");
  servers->setCurrentIndex(0);
  // isHidden is used because the dialog was never shown: isVisible would be false for all its
  // children, hidden on purpose or not.
  EXPECT_TRUE(C<QGroupBox>("ServerGroupBox")->isHidden());
  EXPECT_TRUE(C<QGroupBox>("CheckGroupBox")->isHidden());
  // The selected entry is what StoreSettings saves as the server id, so gamma is chosen again
  // before storing.
  servers->setCurrentIndex(3);
  form.StoreSettings();
  EXPECT_EQ(MySqlServerId, 3);
  const std::vector<TSQLlogin> back = MySqlReadServerList(ServerPath());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].ServerName, "beta");
  EXPECT_EQ(back[1].Host, "");
  EXPECT_EQ(back[2].ServerName, "gamma");
  EXPECT_EQ(back[2].Host, "g.host");
  EXPECT_EQ(back[2].Password, "pg");
}

// "@" and "%40" would be damaged by a format that joins user and host with "@" or decodes percent
// codes without escaping them first. The alias is cleaned instead: outer spaces are removed and
// inner runs become one.
TEST_F(SettingsFormTest, NewServerWithAtAndPercentRoundTrips) {
  form.LoadSettings();
  emit C<QToolButton>("NewSpeedButton")->clicked();
  EXPECT_TRUE(C<QLineEdit>("AliasEdit")->isEnabled());
  Set("AliasEdit", "  home   server ");
  Set("HostEdit", "db@home");
  Set("UserEdit", "me%40");
  Set("PasswdEdit", "p@ss%40w@rd");
  emit C<QPushButton>("BitBtn3")->clicked();
  auto* servers = C<QComboBox>("aSQLServerComboBox");
  EXPECT_EQ(servers->currentText(), "home server");
  form.StoreSettings();
  EXPECT_EQ(MySqlServerId, 1);
  const std::vector<TSQLlogin> back = MySqlReadServerList(ServerPath());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].ServerName, "home server");
  EXPECT_EQ(back[0].Host, "db@home");
  EXPECT_EQ(back[0].User, "me%40");
  EXPECT_EQ(back[0].Password, "p@ss%40w@rd");
  struct stat st {};
  ASSERT_EQ(::stat(ServerPath().c_str(), &st), 0);
  // The file holds login data, so its owner alone may read and write it. The mask 0777 cuts off
  // the file type bits that stat also returns.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The password is never in the file as it is.
  EXPECT_EQ(ReadFile(ServerPath()).find("p@ss"), std::string::npos);

  // "Store" on a selected alias replaces its entry.
  Set("UserEdit", "other");
  emit C<QPushButton>("BitBtn3")->clicked();
  form.StoreSettings();
  EXPECT_EQ(MySqlReadServerList(ServerPath())[0].User, "other");
}

TEST_F(SettingsFormTest, DeletingTheLastAliasEmptiesTheSection) {
  ASSERT_TRUE(MySqlWriteServerList(ServerPath(), {Server("only", "h", "u", "secret")}));
  MySqlServerId = 1;
  form.LoadSettings();
  prompts.Expect(prompt::Answer::No,
                 "Are you certain to delete the server entry:\r\r   - only ?\r\r"
                 "Remind: You can not undo the removal of server settings.");
  emit C<QToolButton>("DelSpeedButton")->clicked();
  // After No both entries are still there: the one for no server and "only".
  EXPECT_EQ(C<QComboBox>("aSQLServerComboBox")->count(), 2);
  prompts.Expect(prompt::Answer::Yes, "Are you certain to delete the server entry");
  emit C<QToolButton>("DelSpeedButton")->clicked();
  EXPECT_EQ(C<QComboBox>("aSQLServerComboBox")->count(), 1);
  EXPECT_FALSE(C<QToolButton>("NewSpeedButton")->isHidden());
  form.StoreSettings();
  // With its entry gone the stored id must fall back to 0, or it would point past the end of the
  // list.
  EXPECT_EQ(MySqlServerId, 0);
  EXPECT_TRUE(MySqlReadServerList(ServerPath()).empty());
  EXPECT_EQ(ReadFile(ServerPath()).find("only"), std::string::npos);
}

TEST_F(SettingsFormTest, StoreRefusesUnsafeAliases) {
  ASSERT_TRUE(MySqlWriteServerList(ServerPath(), {Server("Home", "h", "u", "p")}));
  // An alias becomes a key in an ini section, so "=", brackets, control characters and a leading
  // ";" are refused, as they could change how the line is read. " ;boat" is refused too, because
  // the ";" leads once outer spaces are removed. Names are compared without regard to case, so
  // "home" clashes with the stored "Home".
  const std::pair<const char*, const char*> cases[] = {
      {"", "no alias specified"},     {"   ", "no alias specified"},      {"home", "Not a valid alias"},
      {"HOME", "Not a valid alias"},  {"a=b", "Not a valid alias"},       {"[x", "Not a valid alias"},
      {"x]", "Not a valid alias"},    {"tab\there", "Not a valid alias"}, {"bell\x07", "Not a valid alias"},
      {";boat", "Not a valid alias"}, {" ;boat", "Not a valid alias"},
  };
  form.LoadSettings();
  for (const auto& [alias, message] : cases) {
    SCOPED_TRACE(alias);
    emit C<QToolButton>("NewSpeedButton")->clicked();
    Set("AliasEdit", alias);
    prompts.Expect(prompt::Answer::Ok, message);
    emit C<QPushButton>("BitBtn3")->clicked();
    EXPECT_EQ(prompts.Pending(), 0u);
    // Still the entry for no server and "Home": a refused alias must not leave a half-made entry
    // behind.
    EXPECT_EQ(C<QComboBox>("aSQLServerComboBox")->count(), 2);
  }
  EXPECT_EQ(ServerAliasFault("boat", {"Home"}), "");
}

// Picking an existing alias ends the entry of a new one. Otherwise the store button would treat
// "Home" as a new name and refuse it as a duplicate.
TEST_F(SettingsFormTest, ChoosingAnAliasAfterNewStoresIt) {
  ASSERT_TRUE(MySqlWriteServerList(ServerPath(), {Server("Home", "h", "u", "p")}));
  form.LoadSettings();
  emit C<QToolButton>("NewSpeedButton")->clicked();
  auto* servers = C<QComboBox>("aSQLServerComboBox");
  servers->setCurrentIndex(1);
  Set("UserEdit", "changed");
  emit C<QPushButton>("BitBtn3")->clicked();
  EXPECT_TRUE(prompts.Records().empty());
  EXPECT_EQ(servers->count(), 2);
  form.StoreSettings();
  const std::vector<TSQLlogin> back = MySqlReadServerList(ServerPath());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].User, "changed");
}

// Esc leaves without any focus change: the exits' rules still hold.
TEST_F(SettingsFormTest, LeavingByEscAppliesTheFieldRules) {
  form.LoadSettings();
  form.show();
  C<QComboBox>("UpdateCombo")->setEditText("foo");
  Set("speedEdit", "600");
  Set("courseEdit", "400");
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  // Queued only after Esc because closing itself raises no message: StoreSettings applies the
  // rules. The numbers get the same replacements as on a normal exit, 600 becoming 5 and 400
  // becoming 0.
  prompts.Expect(prompt::Answer::Ok, "URL address must start with http://, https:// or ftp://");
  form.StoreSettings();
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(UpdateSettings.url, FromQ(C<QComboBox>("UpdateCombo")->itemText(0)));
  EXPECT_TRUE(IsUpdateSiteAddress(UpdateSettings.url));
  EXPECT_EQ(SimulationStart.Speed, 5);
  EXPECT_EQ(SimulationStart.Course, 0);
}

// ---------------------------------------------------------------------------
// The connection check against the test server.

class SettingsFormServerTest : public SettingsFormTest {
 protected:
  // Gets the test server's login, or returns false and leaves the arguments alone. The name hides
  // the free function Server inside this class, which is why Select writes ::Server.
  bool Server(std::string& host, std::string& user, std::string& password) {
    TSQLlogin login;
    if (!TestServerLogin(login)) return false;
    host = login.Host;
    user = login.User;
    password = login.Password;
    return true;
  }
  // Makes the login the sole entry of the list and selects it by id 1, so the dialog opens with
  // its fields filled. A failed ASSERT here leaves just this function; the calling test goes on.
  void Select(const std::string& host, const std::string& user, const std::string& password) {
    ASSERT_TRUE(MySqlWriteServerList(ServerPath(), {::Server("test", host, user, password)}));
    MySqlServerId = 1;
    form.LoadSettings();
  }
};

// A macro, because FAIL and GTEST_SKIP work by returning from the function they stand in; inside a
// helper they would not end the test.
#define REQUIRE_SERVER(host, user, password)                               \
  if (!Server(host, user, password)) {                                     \
    if (TestServerRequired()) FAIL() << "no MySQL test server";            \
    GTEST_SKIP() << "no MySQL test server (ZORVANT_TEST_MYSQL_* not set)"; \
  }

TEST_F(SettingsFormServerTest, CheckConnectionListsTheDatabases) {
  std::string host, user, password;
  REQUIRE_SERVER(host, user, password);
  Select(host, user, password);
  EXPECT_TRUE(C<QComboBox>("databasecombobox")->isHidden());
  emit C<QToolButton>("CheckMySQLSpeedButton")->clicked();
  EXPECT_TRUE(form.windowTitle().startsWith(ToQ("host: " + host + " server info: ")))
      << form.windowTitle().toStdString();
  EXPECT_TRUE(C<QLabel>("StatusPanel0")->text().startsWith("Client "));
  EXPECT_EQ(C<QLabel>("StatusPanel1")->text(), "latin1");
  auto* dbs = C<QComboBox>("databasecombobox");
  EXPECT_FALSE(dbs->isHidden());
  EXPECT_GE(dbs->findText("shipslog"), 0);
  EXPECT_GE(dbs->findText("zorvant_other"), 0);
  EXPECT_EQ(MySqlLibraryStatus(), MySqlLoaded);
  // Choosing a database puts it into the entry.
  const int at = dbs->findText("zorvant_other");
  dbs->setCurrentIndex(at);
  emit dbs->activated(at);
  EXPECT_EQ(C<QLabel>("databaseLabel")->text(), "zorvant_other");
  // Changing the tab takes the server information out of the caption again.
  C<QTabWidget>("PageControl1")->setCurrentIndex(5);
  EXPECT_EQ(form.windowTitle(), "Program Settings");
  // The chosen database reaches the file without a click on the entry's own store button.
  form.StoreSettings();
  EXPECT_EQ(MySqlReadServerList(ServerPath())[0].Database, "zorvant_other");
  // Closing lets go of the library only this dialog held.
  form.done(QDialog::Accepted);
  // The next test needs this release: a library still loaded would hide the missing one it sets
  // up.
  EXPECT_EQ(MySqlLibraryStatus(), MySqlUndefined);
  for (const auto& r : prompts.Records()) EXPECT_EQ(r.text.find(password), std::string::npos);
}

TEST_F(SettingsFormServerTest, WrongPasswordAndMissingLibrary) {
  std::string host, user, password;
  REQUIRE_SERVER(host, user, password);
  // The missing library first: the process has loaded none yet.
  const char* before = std::getenv("ZORVANT_MYSQL_LIBRARY");
  // Copied because a later setenv may overwrite or free the text getenv points to. The pointer is
  // used afterwards only to tell an unset variable from an empty one.
  const std::string kept = before != nullptr ? before : "";
  setenv("ZORVANT_MYSQL_LIBRARY", "/nowhere/libmysqlclient.so", 1);
  Select(host, user, password);
  prompts.Expect(prompt::Answer::Ok, "mysqlDLL missing");
  emit C<QToolButton>("CheckMySQLSpeedButton")->clicked();
  EXPECT_EQ(C<QLabel>("StatusPanel0")->text(), "mysql.dll");
  EXPECT_EQ(C<QLabel>("StatusPanel1")->text(), "load error");
  if (before != nullptr) setenv("ZORVANT_MYSQL_LIBRARY", kept.c_str(), 1);
  else unsetenv("ZORVANT_MYSQL_LIBRARY");

  // The same dialog now tries again with the library path restored, so a failed load must not be
  // remembered as final.
  Set("PasswdEdit", password + "wrong");
  prompts.Expect(prompt::Answer::Ok, "No connection possible with MySQL-server");
  emit C<QToolButton>("CheckMySQLSpeedButton")->clicked();
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(form.windowTitle(), "Program Settings");
  EXPECT_TRUE(C<QComboBox>("databasecombobox")->isHidden());
}

}  // namespace

namespace {

// Runs both commands from the main window's menu. There is no fixture here, so the test saves and
// restores the globals itself.
TEST(SettingsCommand, MainWindowOpensTheSettingsAndTheLatestUpdate) {
  const Globals saved;
  ScriptedPrompt prompts;
  TMainForm main;
  main.EnableMenus(true);  // as after the start-up: the commands' gate open
  QAction* settings = main.findChild<QAction*>("Settings1Click");
  QAction* latest = main.findChild<QAction*>("DateLabelClick");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(latest, nullptr);
  CleanGrib = 1;
  prompts.ModalAnswer([](void* window) {
    auto* d = static_cast<QDialog*>(window);
    EXPECT_EQ(d->objectName(), "SettingsForm");
    Child<QCheckBox>(d, "CheckBox3")->setChecked(false);
    return static_cast<int>(QDialog::Accepted);
  });
  // trigger does nothing on a disabled action, so this depends on EnableMenus above. It returns
  // after the command has finished, and the result can be checked at once.
  settings->trigger();
  EXPECT_EQ(CleanGrib, 0);
  prompts.ModalAnswer([](void* window) {
    EXPECT_EQ(static_cast<QDialog*>(window)->objectName(), "UpdateForm");
    return static_cast<int>(QDialog::Accepted);
  });
  latest->trigger();
  EXPECT_EQ(prompts.Pending(), 0u);
  saved.Restore();
}

}  // namespace
