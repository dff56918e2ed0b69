/*
 * Tests the waypoint text rules, the waypoint dialog, the picker and the comparison with a MySQL
 * table. In the dialog tests data goes from a record through SetWaypoint into the controls, is
 * changed there, and comes back through GetWaypoint after StoreBitBtn. The fixtures set or clear
 * the globals the tested code works with: CurrentWaypoints, ChartPoints, PickerSelection,
 * MySqlServerId, WebMapHost and the program directory. Prompts have to be scripted before the call
 * that raises them. With a server entry, Timer1Timer has to run before the comparison state can be
 * checked.
 */
#include "records/waypoint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "QtTestSupport.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "records/TrackSummary.h"
#include "records/WPList.h"
#include "ui/QtText.h"

namespace {

// Builds a free record that is linked in no list. The position is text: 5230.000 is 52 degrees
// 30.000 minutes, and 00430.000 is 4 degrees 30.000 minutes.
TWayPointRec Point(int32_t nr, const std::string& name, const std::string& lat, char ns, const std::string& lon,
                   char ew, const std::string& comment, char icon = '1', int32_t datum = 1) {
  TWayPointRec p;
  p.Number = nr;
  p.Data.Name = name;
  p.Data.Pos = {lat, ns, lon, ew};
  p.Data.Comment = comment;
  p.Data.Icon = icon;
  p.Data.ChartDatum = datum;
  p.Upload = false;
  return p;
}

// Gives each test a fresh program directory and a waypoint list with numbers 1 to 3. Server number
// 0 leaves the dialog without a server entry, even where a test asks for the comparison. TearDown
// also clears PickerSelection, because that global pointer could otherwise still point into a
// destroyed list.
class WaypointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    savedServer = MySqlServerId;
    MySqlServerId = 0;
    savedHost = WebMapHost;
    WebMapHost = "http://maps.test";
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("trip.WQD"), 0);
    CurrentWaypoints->Add(Point(1, "HAVEN", "5230.000", 'N', "00430.000", 'E', "ENTRANCE"));
    CurrentWaypoints->Add(Point(2, "KANAAL", "5310.500", 'N', "00445.250", 'E', "LOCK"));
    CurrentWaypoints->Add(Point(3, "HOORN", "5238.000", 'N', "00504.000", 'E', ""));
  }
  void TearDown() override {
    CurrentWaypoints.reset();
    ChartPoints.reset();
    PickerSelection = nullptr;
    MySqlServerId = savedServer;
    WebMapHost = savedHost;
    paths::SetProgramDir("");
  }
  // setText emits textChanged when the text changes, so checks made during typing run, but
  // editingFinished does not come; Exit supplies that.
  static void Type(QLineEdit* e, const std::string& text) { e->setText(ToQ(text)); }
  // Stands for leaving the field, the moment when numbers are padded and names are checked.
  static void Exit(QLineEdit* e) { emit e->editingFinished(); }

  TempDir dir;
  int32_t savedServer = 0;
  std::string savedHost;
};

// Both checks change the text in place: a refused text becomes zeros of the field's width, 00 or
// 000 for degrees and 00.000 for minutes, and error gets the message. An accepted text stays as
// typed, apart from a comma turned into a point, so 5. and 7 are left for the exit step to
// complete.
TEST(WaypointFields, CoordinateRulesAsTyped) {
  struct Case {
    const char* text;
    bool lon;
    const char* degrees;  // for minutes
    bool minutes;
    bool ok;
    const char* after;
    const char* error;
  };
  // The minutes limit depends on the degrees: 90 of latitude or 180 of longitude leave room only
  // for zero minutes, so 0.001 is refused after 90 while 00.000 passes. Elsewhere 59.999 still
  // passes and 60 is refused. Empty degrees are accepted.
  const Case cases[] = {
      {"52", false, "", false, true, "52", ""},
      {"", false, "", false, true, "", ""},
      {"90", false, "", false, true, "90", ""},
      {"91", false, "", false, false, "00", "Valid LAT from 0 up to 90 degrees!"},
      {"180", true, "", false, true, "180", ""},
      {"181", true, "", false, false, "000", "Valid LON from 0 up to 180 degrees!"},
      {"5a", false, "", false, false, "00", "Integer value expected"},
      {"4.5", true, "", false, false, "000", "Integer value expected"},
      {"12,5", false, "52", true, true, "12.5", ""},
      {"59.999", false, "52", true, true, "59.999", ""},
      {"60", false, "52", true, false, "00.000", "Max 59.999 minutes !"},
      {"0.001", false, "90", true, false, "00.000", "Max LAT is 90 00.000 degrees !"},
      {"00.000", false, "90", true, true, "00.000", ""},
      {"1", true, "180", true, false, "00.000", "Max LON is 180 00.000 degrees !"},
      {"x1", true, "10", true, false, "00.000", "Digit value expected"},
      {"5.", false, "52", true, true, "5.", ""},
      {"7", true, "", false, true, "7", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text, error;
    const bool ok = c.minutes ? CheckMinutesText(text, c.degrees, c.lon, error) : CheckDegreesText(text, c.lon, error);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Degrees are digits only; minutes digits with at most one separator.
  for (const char* bad : {"+5", "-0", "1e2", "5e", " 5", "5,5,5", "5.5,5"})
    for (bool lon : {false, true}) {
      std::string degrees = bad, minutes = bad, error;
      EXPECT_FALSE(CheckDegreesText(degrees, lon, error)) << bad;
      EXPECT_EQ(degrees, lon ? "000" : "00") << bad;
      EXPECT_FALSE(CheckMinutesText(minutes, "10", lon, error)) << bad;
      EXPECT_EQ(minutes, "00.000") << bad;
      // Both calls share error and the minutes check ran last, so this is its message; the degrees
      // check words its own differently.
      EXPECT_EQ(error, "Digit value expected") << bad;
    }
}

// The same texts typed into the dialog are refused and reset.
TEST_F(WaypointTest, SignsAndExponentsAreRefusedAsTyped) {
  ScriptedPrompt prompts;
  TWaypointForm form;
  TWayPointRec rec = *CurrentWaypoints->FindByName("HAVEN");
  // The first argument true leaves out the server check, so no connection is needed here.
  form.SetWaypoint(true, &rec, true, false, false, false);
  struct Field {
    const char* name;
    const char* reset;
    const char* error;
  } fields[] = {{"LATDegEdit", "00", "Integer value expected"},
                {"LONDegEdit", "000", "Integer value expected"},
                {"LATMinEdit", "00.000", "Digit value expected"},
                {"LONMinEdit", "00.000", "Digit value expected"}};
  for (const char* bad : {"+5", "-0", "1e2", "5e", " 5", "5,5,5"})
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(f.name) + " " + bad);
      auto* edit = Child<QLineEdit>(&form, f.name);
      // The message comes up inside setText, so its answer must be in place before Type. The text
      // put in as a reset is itself valid.
      prompts.Expect(prompt::Answer::Ok, f.error);
      Type(edit, bad);
      EXPECT_EQ(FromQ(edit->text()), f.reset);
    }
}

TEST(WaypointFields, ExitTextsAndPositions) {
  // Left of the decimal point the text is brought to two digits, right of it to three. Extra
  // decimals are cut and not rounded: 12.34567 gives 12.345, where rounding would give 12.346.
  // Surplus leading zeros drop out, so 0012 is 12.000, and values too large for minutes, such as
  // 100, become 00.000.
  const std::pair<const char*, const char*> minutes[] = {
      {"", "00.000"},     {"5", "05.000"},        {"5.5", "05.500"},     {"12.34567", "12.345"},
      {".5", "00.500"},   {"7.", "07.000"},       {"29.8912", "29.891"}, {"005.5", "05.500"},
      {"0012", "12.000"}, {"12345.67", "00.000"}, {"100", "00.000"}};
  for (const auto& [in, out] : minutes) EXPECT_EQ(MinutesExitText(in), out) << in;
  EXPECT_EQ(DegreesExitText("", false), "00");
  EXPECT_EQ(DegreesExitText("5", true), "005");
  // Latitude degrees get two digits and longitude degrees three. Empty minutes count as zero, so 9
  // alone gives 0900.000.
  EXPECT_EQ(PositionFromParts("5", "5", false), "0505.000");
  EXPECT_EQ(PositionFromParts("4", "30", true), "00430.000");
  EXPECT_EQ(PositionFromParts("9", "", false), "0900.000");

  WayPointRec w;
  w.Name = "HAVEN";
  w.Pos = {"5230.000", 'N', "00430.000", 'W'};
  w.Icon = '9';
  // The list index is the datum plus one, because index 0 stands for -1: datum 0 is index 1.
  w.ChartDatum = 0;
  w.Comment = "ENTRANCE";
  w.Picture = "pic.jpg";
  WaypointFields f = FieldsFromWaypoint(w);
  EXPECT_EQ(f.LatDeg, "52");
  EXPECT_EQ(f.LatMin, "30.000");
  EXPECT_EQ(f.LonDeg, "004");
  EXPECT_EQ(f.LonMin, "30.000");
  EXPECT_EQ(f.DatumIndex, 1);
  f.Name = "haven";
  f.Comment = "entrance";
  const WayPointRec back = WaypointFromFields(f);
  EXPECT_EQ(back.Name, "HAVEN");
  EXPECT_EQ(back.Comment, "ENTRANCE");
  EXPECT_EQ(back.Pos.Lat, w.Pos.Lat);
  EXPECT_EQ(back.Pos.Lon, w.Pos.Lon);
  EXPECT_EQ(back.Pos.EW, 'W');
  EXPECT_EQ(back.Icon, '9');
  EXPECT_EQ(back.ChartDatum, 0);
  // The picture does not survive this round trip through the fields. The dialog has to keep it in
  // the record it fills, which StoreKeepsNumberFlagsAndPicture checks.
  EXPECT_EQ(back.Picture, "");
}

TEST(WaypointFields, NamesCommentsAndSelect) {
  TWayPointClass list(false, "x.WQD", 0);
  list.Add(Point(1, "HAVEN", "5230.000", 'N', "00430.000", 'E', ""));
  // With false the name is not looked up in the list, so a known name passes.
  EXPECT_EQ(WaypointNameFault("haven", false, "", &list), "");
  // The third argument is the name the point already has, and finding that one is no duplicate.
  // Against OTHER the same name is refused. The lookup succeeds although the name is typed in
  // small letters.
  EXPECT_EQ(WaypointNameFault("haven", true, "HAVEN", &list), "");
  EXPECT_EQ(WaypointNameFault("haven", true, "OTHER", &list), "Name already in list !");
  // Digits belong to the valid characters named in the message, but a name may not begin with one.
  EXPECT_EQ(WaypointNameFault("1ABC", true, "", &list), "Not a valid text A-Z 0-9 - or space !");
  EXPECT_EQ(WaypointNameFault("A;B", false, "", &list), "Not a valid text A-Z 0-9 - or space !");
  EXPECT_EQ(WaypointCommentFault(""), "");
  EXPECT_EQ(WaypointCommentFault("north quay"), "");
  EXPECT_EQ(WaypointCommentFault("it's"), "Not a valid text A-Z 0-9 - or space !");
  TSQLdata none;
  // Both kinds of quote get a backslash, so the name stays inside the SQL string. The text is
  // built here without a connection.
  EXPECT_EQ(WaypointSelectSql(none, "O'B\""),
            "SELECT id_nr,name,lat,ns,lon,ew,comment,icon,chartdatum,picture FROM `waypoint` WHERE name='O\\'B\\\"'");
}

// Runs one record through the whole dialog: set up, edited field by field, stored and read back.
// Each scripted message stands before the input that causes it.
TEST_F(WaypointTest, EditedThroughControlsAndStored) {
  ScriptedPrompt prompts;
  TWaypointForm form;
  TWayPointRec rec = *CurrentWaypoints->FindByName("HAVEN");
  form.SetWaypoint(true, &rec, true, false, false, false);
  auto* lat = Child<QLineEdit>(&form, "LATDegEdit");
  auto* latMin = Child<QLineEdit>(&form, "LATMinEdit");
  auto* lon = Child<QLineEdit>(&form, "LONDegEdit");
  auto* lonMin = Child<QLineEdit>(&form, "LONMinEdit");
  auto* comment = Child<QLineEdit>(&form, "commentEdit");
  auto* store = Child<QPushButton>(&form, "StoreBitBtn");
  EXPECT_EQ(form.windowTitle(), "LAT | LON");
  EXPECT_EQ(lat->text(), "52");
  EXPECT_EQ(latMin->text(), "30.000");
  EXPECT_EQ(Child<QComboBox>(&form, "IconComboBox")->currentText(), "1");
  EXPECT_EQ(Child<QComboBox>(&form, "DatumComboBox")->currentText(), "WGS84");
  EXPECT_FALSE(Child<QCheckBox>(&form, "CheckBox1")->isVisible());
  EXPECT_FALSE(Child<QStatusBar>(&form, "StatusBar")->isVisibleTo(&form));
  EXPECT_EQ(store->text(), "Store");

  // Bad values are reported and reset; good ones stay.
  prompts.Expect(prompt::Answer::Ok, "Valid LAT from 0 up to 90 degrees!");
  Type(lat, "95");
  EXPECT_EQ(lat->text(), "00");
  // A single digit is accepted while typing and is padded only on leaving the field.
  Type(lat, "5");
  Exit(lat);
  EXPECT_EQ(lat->text(), "05");
  prompts.Expect(prompt::Answer::Ok, "Max 59.999 minutes !");
  Type(latMin, "61");
  EXPECT_EQ(latMin->text(), "00.000");
  Type(latMin, "5,5");
  EXPECT_EQ(latMin->text(), "5.5");
  Exit(latMin);
  EXPECT_EQ(latMin->text(), "05.500");
  prompts.Expect(prompt::Answer::Ok, "Integer value expected");
  Type(lon, "x");
  EXPECT_EQ(lon->text(), "000");
  // The longitude fields are not exited, so storing itself must pad and cut: 7 and 12.34567 end as
  // 00712.345.
  Type(lon, "7");
  Type(lonMin, "12.34567");
  Child<QRadioButton>(&form, "EWRadioGroupW")->setChecked(true);
  Child<QComboBox>(&form, "IconComboBox")->setCurrentIndex(3);
  // Index 0 is read back as datum -1, and icon index 3 above as the character 3.
  Child<QComboBox>(&form, "DatumComboBox")->setCurrentIndex(0);
  prompts.Expect(prompt::Answer::Ok, "Not a valid text A-Z 0-9 - or space !");
  Type(comment, "a;b");
  Exit(comment);
  Type(comment, "outer mole");
  Exit(comment);
  // This box carries the upload mark, read back as out.Upload below.
  Child<QCheckBox>(&form, "CheckBox2")->setChecked(true);

  store->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  TWayPointRec out = rec;
  // The null second argument fits a target that is a free copy, in no list whose lookups would
  // have to follow the change.
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Name, "HAVEN");
  EXPECT_EQ(out.Data.Pos.Lat, "0505.500");
  EXPECT_EQ(out.Data.Pos.Lon, "00712.345");
  EXPECT_EQ(out.Data.Pos.EW, 'W');
  EXPECT_EQ(out.Data.Icon, '3');
  EXPECT_EQ(out.Data.ChartDatum, -1);
  EXPECT_EQ(out.Data.Comment, "OUTER MOLE");
  EXPECT_TRUE(out.Upload);
  EXPECT_EQ(out.Number, 1);  // the set-up record's number stays
}

// A refused login and a closed port show the client's own text (it holds no
// password).
TEST_F(WaypointTest, FailedLoginShowsTheClientsText) {
  TSQLlogin login;
  REQUIRE_TEST_SERVER(login);
  TSQLlogin wrong = login, closed = login;
  wrong.Password += "x";
  closed.Host = "127.0.0.2";  // loopback, where the server does not listen
  // The first case reaches the server and is turned away, the second finds nothing listening at
  // its address, so the two messages come from different stages of connecting.
  const std::pair<TSQLlogin, const char*> cases[] = {{wrong, "Access denied"}, {closed, "Can't connect"}};
  const TWayPointRec rec = *CurrentWaypoints->FindByName("HAVEN");
  for (const auto& [l, text] : cases) {
    SCOPED_TRACE(text);
    // The server list is rewritten for each case and holds one login, which number 1 selects.
    ASSERT_TRUE(MySqlWriteServerList(dir.file(MySqlServerFile), {l}));
    MySqlServerId = 1;
    ScriptedPrompt prompts;
    TWaypointForm form;
    form.SetWaypoint(false, &rec, false, false, false, false);
    // Called by hand instead of waiting for the timer; this step tries the connection.
    form.Timer1Timer();
    EXPECT_FALSE(form.Session().Connected);
    EXPECT_EQ(Child<QLabel>(&form, "StatusPanel2")->text(), "no MySQL connection");
    const std::string shown = FromQ(Child<QLabel>(&form, "StatusPanel3")->text());
    EXPECT_NE(shown.find(text), std::string::npos) << shown;
    EXPECT_EQ(shown.find(wrong.Password), std::string::npos);
  }
}

TEST_F(WaypointTest, NameExitChecks) {
  ScriptedPrompt prompts;
  {
    // Without the server check every exit of the name only warns.
    TWaypointForm form;
    TWayPointRec rec = *CurrentWaypoints->FindByName("HAVEN");
    form.SetWaypoint(true, &rec, true, false, false, false);
    prompts.Expect(prompt::Answer::Cancel, "Serious error");
    emit Child<QLineEdit>(&form, "NameEdit")->editingFinished();
  }
  TWaypointForm form;
  TWayPointRec rec = *CurrentWaypoints->FindByName("HAVEN");
  form.SetWaypoint(false, &rec, true, false, false, false);  // no server entry: no comparison
  auto* name = Child<QLineEdit>(&form, "NameEdit");
  EXPECT_FALSE(Child<QStatusBar>(&form, "StatusBar")->isVisibleTo(&form));
  // This is the point's own name in small letters, so no message is scripted for it.
  Type(name, "haven");
  Exit(name);
  // KANAAL is another point in the fixture's list, so taking its name makes a duplicate.
  prompts.Expect(prompt::Answer::Ok, "Name already in list !");
  Type(name, "kanaal");
  Exit(name);
  prompts.Expect(prompt::Answer::Ok, "Not a valid text A-Z 0-9 - or space !");
  Type(name, "9X");
  Exit(name);
  Type(name, "newone");
  Exit(name);
  Child<QPushButton>(&form, "StoreBitBtn")->click();  // state not checked: asks nothing
  TWayPointRec out;
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Name, "NEWONE");
}

TEST_F(WaypointTest, ReadOnlyInUseAndCopyRefused) {
  ScriptedPrompt prompts;
  FakeSystem system;
  TWayPointRec rec = *CurrentWaypoints->FindByName("KANAAL");
  // The count appears in the box's text as "in use (2)"; the box only displays the use and so
  // stays disabled.
  rec.RouteUseCount = 2;
  TWaypointForm form;
  form.SetWaypoint(true, &rec, true, true, true, false);
  auto* inUse = Child<QCheckBox>(&form, "CheckBox1");
  EXPECT_TRUE(inUse->isVisibleTo(&form));
  EXPECT_TRUE(inUse->isChecked());
  EXPECT_FALSE(inUse->isEnabled());
  EXPECT_EQ(inUse->text(), "in use (2)");
  // In read-only mode the store button remains the way out, with Close as its text.
  EXPECT_EQ(Child<QPushButton>(&form, "StoreBitBtn")->text(), "Close");
  for (const char* n : {"NameEdit", "LATDegEdit", "LATMinEdit", "LONDegEdit", "LONMinEdit", "commentEdit"})
    EXPECT_FALSE(Child<QLineEdit>(&form, n)->isEnabled()) << n;
  for (const char* n : {"IconComboBox", "DatumComboBox"}) EXPECT_FALSE(Child<QComboBox>(&form, n)->isEnabled()) << n;
  EXPECT_FALSE(Child<QGroupBox>(&form, "NSRadioGroup")->isEnabled());
  EXPECT_TRUE(Child<QFrame>(&form, "GooglePanel")->isVisibleTo(&form));

  // The server holds something else; copying is refused in read-only mode.
  prompts.Expect(prompt::Answer::Yes, "Do you want to copy the data from the server?");
  prompts.Expect(prompt::Answer::Ok, "Protected data in read only mode,\rno data copied from server.");
  // A yes to the first question still ends in the refusal, so the name field must show KANAAL
  // unchanged.
  form.SpeedButton1Click();
  EXPECT_EQ(Child<QLineEdit>(&form, "NameEdit")->text(), "KANAAL");

  Child<QToolButton>(&form, "Image1")->click();
  ASSERT_EQ(system.opened.size(), 1u);
  EXPECT_NE(system.opened[0].find("KANAAL"), std::string::npos) << system.opened[0];
  // rfind with start 0 can match only at the beginning, so this checks the prefix.
  EXPECT_EQ(system.opened[0].rfind("http://maps.test/maps?q=", 0), 0u) << system.opened[0];

  Child<QPushButton>(&form, "StoreBitBtn")->click();
  TWayPointRec out = rec;
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Number, 2);  // read-only: only the upload mark is taken
  EXPECT_EQ(out.Data.Comment, "LOCK");
}

TEST_F(WaypointTest, PositionEditUnlocksPositionAndComment) {
  ScriptedPrompt prompts;
  TWayPointRec rec = *CurrentWaypoints->FindByName("HOORN");
  TWaypointForm form;
  // With just the last flag set, name, icon and datum are locked while position and comment stay
  // open.
  form.SetWaypoint(true, &rec, false, false, false, true);
  EXPECT_EQ(Child<QPushButton>(&form, "StoreBitBtn")->text(), "Store");
  EXPECT_TRUE(Child<QCheckBox>(&form, "CheckBox1")->isVisibleTo(&form));
  EXPECT_FALSE(Child<QFrame>(&form, "GooglePanel")->isVisibleTo(&form));
  EXPECT_FALSE(Child<QLineEdit>(&form, "NameEdit")->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(&form, "IconComboBox")->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(&form, "DatumComboBox")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>(&form, "EWRadioGroup")->isEnabled());
  // This replaces the minutes alone; the degrees loaded from 5238.000 stay, and storing pads the
  // result to 5240.000.
  Type(Child<QLineEdit>(&form, "LATMinEdit"), "40");
  Type(Child<QLineEdit>(&form, "commentEdit"), "pier");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  TWayPointRec out = rec;
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Pos.Lat, "5240.000");
  EXPECT_EQ(out.Data.Comment, "PIER");
  EXPECT_EQ(out.Data.Name, "HOORN");
}

TEST_F(WaypointTest, IconOutsideTheListIsShownAsText) {
  ScriptedPrompt prompts;
  // Icon x and datum 5 are in neither list. The icon is shown as text and survives storing, while
  // the datum leaves its list at index -1 and is stored as -1 in place of 5.
  TWayPointRec rec = Point(9, "ODD", "5230.000", 'N', "00430.000", 'E', "", 'x', 5);
  TWaypointForm form;
  form.SetWaypoint(true, &rec, false, false, false, false);
  EXPECT_EQ(Child<QComboBox>(&form, "IconComboBox")->currentText(), "x");
  EXPECT_EQ(Child<QComboBox>(&form, "DatumComboBox")->currentIndex(), -1);
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  TWayPointRec out;
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Icon, 'x');
  EXPECT_EQ(out.Data.ChartDatum, -1);
}

TEST_F(WaypointTest, StoreKeepsNumberFlagsAndPicture) {
  ScriptedPrompt prompts;
  TWayPointRec rec = Point(7, "BOEI", "5230.000", 'N', "00430.000", 'E', "RED");
  rec.Extra = true;
  rec.RouteUseCount = 2;
  rec.Data.Picture = "p.jpg";
  TWaypointForm form;
  form.SetWaypoint(true, &rec, false, true, false, false);
  Type(Child<QLineEdit>(&form, "commentEdit"), "green");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  TWayPointRec out = rec;
  // GetWaypoint must leave alone what the dialog does not edit, so number, flags, use count and
  // picture of the target come through beside the new comment.
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Comment, "GREEN");
  EXPECT_EQ(out.Number, 7);
  EXPECT_TRUE(out.Extra);
  EXPECT_EQ(out.RouteUseCount, 2);
  EXPECT_EQ(out.Data.Picture, "p.jpg");
}

TEST_F(WaypointTest, StoredPointIsRenamedAndMovedInItsStore) {
  ScriptedPrompt prompts;
  // This is the node inside the list, not a copy, so the edit below has to keep the list
  // consistent.
  TWayPointRec* node = CurrentWaypoints->FindByName("HOORN");
  TWayPointRec* newer = node->Newer;
  TWayPointRec* older = node->Older;
  // Copied before the edit, because GetWaypoint overwrites the node's own position.
  const TWayPointRec oldPos = *node;
  TWaypointForm form;
  form.SetWaypoint(true, node, true, false, false, false);
  Type(Child<QLineEdit>(&form, "NameEdit"), "enkh");
  Type(Child<QLineEdit>(&form, "LATMinEdit"), "42.5");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  // The list goes along as second argument because its lookups must follow the node: ENKH and
  // 5242.500 now find it, while HOORN and the old position find nothing. Number and neighbours
  // stay, so the node keeps its place in the list's order.
  form.GetWaypoint(*node, CurrentWaypoints.get());
  EXPECT_EQ(CurrentWaypoints->FindByName("ENKH"), node);
  EXPECT_EQ(CurrentWaypoints->FindByName("HOORN"), nullptr);
  EXPECT_EQ(CurrentWaypoints->FindByPosition(*node), node);
  EXPECT_EQ(CurrentWaypoints->FindByPosition(oldPos), nullptr);
  EXPECT_EQ(node->Data.Pos.Lat, "5242.500");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(3), node);
  EXPECT_EQ(node->Newer, newer);
  EXPECT_EQ(node->Older, older);
}

TEST_F(WaypointTest, HemispheresReadWithoutRegardToCase) {
  ScriptedPrompt prompts;
  struct Row {
    char ns, ew, storedNs, storedEw;
  };
  // The second row mixes capitals and small letters and the third has small ones only. The radio
  // buttons must match them all the same, and storing writes capitals back.
  for (const Row& r : {Row{'N', 'W', 'N', 'W'}, Row{'S', 'w', 'S', 'W'}, Row{'s', 'e', 'S', 'E'}}) {
    SCOPED_TRACE(std::string(1, r.ns) + r.ew);
    TWayPointRec rec = Point(5, "ZUID", "3330.000", r.ns, "15115.000", r.ew, "");
    TWaypointForm form;
    form.SetWaypoint(true, &rec, false, false, false, false);
    EXPECT_EQ(Child<QRadioButton>(&form, "NSRadioGroupS")->isChecked(), r.storedNs == 'S');
    EXPECT_EQ(Child<QRadioButton>(&form, "EWRadioGroupW")->isChecked(), r.storedEw == 'W');
    Child<QPushButton>(&form, "StoreBitBtn")->click();
    form.GetWaypoint(rec, nullptr);
    EXPECT_EQ(rec.Data.Pos.NS, r.storedNs);
    EXPECT_EQ(rec.Data.Pos.EW, r.storedEw);
  }
}

TEST_F(WaypointTest, LengthsLimitTypingOnly) {
  ScriptedPrompt prompts;
  const std::string longComment = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
  // Name and comment exceed the 6 and 22 characters that typing allows, yet loading and storing
  // must not cut them.
  TWayPointRec rec = Point(4, "UL-cpoint", "5230.000", 'N', "00430.000", 'E', longComment);
  TWaypointForm form;
  form.SetWaypoint(true, &rec, false, false, false, false);
  auto* name = Child<QLineEdit>(&form, "NameEdit");
  auto* comment = Child<QLineEdit>(&form, "commentEdit");
  EXPECT_EQ(name->text(), "UL-cpoint");
  EXPECT_EQ(comment->text(), ToQ(longComment));
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  TWayPointRec out = rec;
  form.GetWaypoint(out, nullptr);
  EXPECT_EQ(out.Data.Name, "UL-CPOINT");
  EXPECT_EQ(out.Data.Comment, longComment);

  TWaypointForm typed;
  TWayPointRec blank = Point(4, "", "5230.000", 'N', "00430.000", 'E', "");
  typed.SetWaypoint(true, &blank, false, false, false, false);
  auto* typedName = Child<QLineEdit>(&typed, "NameEdit");
  auto* typedComment = Child<QLineEdit>(&typed, "commentEdit");
  // Key events are used here because the limit concerns typing: of ten letters the first six stay.
  QTest::keyClicks(typedName, "ABCDEFGHIJ");
  EXPECT_EQ(typedName->text(), "ABCDEF");
  QTest::keyClicks(typedComment, QString::fromStdString(longComment));
  EXPECT_EQ(typedComment->text(), ToQ(longComment.substr(0, 22)));
  QTest::keyClick(typedComment, Qt::Key_Backspace);  // shortening still works
  EXPECT_EQ(typedComment->text().size(), 21);
}

TEST_F(WaypointTest, EscapeAndCloseRejectAndChangeNothing) {
  ScriptedPrompt prompts;
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close");
    TWayPointRec rec = *CurrentWaypoints->FindByName("KANAAL");
    TWaypointForm form;
    form.SetWaypoint(true, &rec, false, false, false, false);
    // Shown first, because a form that was never visible would pass the isVisible check below
    // without having been closed.
    form.show();
    Type(Child<QLineEdit>(&form, "commentEdit"), "changed");
    Child<QCheckBox>(&form, "CheckBox2")->setChecked(true);
    if (escape) {
      QTest::keyClick(&form, Qt::Key_Escape);
    } else {
      QCloseEvent close;
      QApplication::sendEvent(&form, &close);
    }
    // Rejected is also a dialog's starting result, so this check alone proves little; the hidden
    // form and the unchanged record complete it.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    TWayPointRec out = rec;
    // After a rejected dialog the record is left alone: neither the typed comment nor the upload
    // mark arrives.
    form.GetWaypoint(out, nullptr);
    EXPECT_EQ(out.Data.Comment, "LOCK");
    EXPECT_FALSE(out.Upload);
  }
}

// ---------------------------------------------------------------------------
// Picker

TEST_F(WaypointTest, PickerListsAndChooses) {
  ScriptedPrompt prompts;
  // Lines come newest first, here number 3 before 1, with the name padded to six places before the
  // bar. The closing empty line carries no number and stands for choosing nothing.
  EXPECT_EQ(PickerLines(CurrentWaypoints.get(), 'H', false),
            (std::vector<PickerLine>{{"HOORN  | ", 3}, {"HAVEN  | ENTRANCE", 1}, {"* empty *", std::nullopt}}));
  EXPECT_EQ(PickerLines(nullptr, 'a', false), (std::vector<PickerLine>{{"* empty *", std::nullopt}}));

  // Set on purpose, since creating a picker has to switch chart mode off again.
  PickerChartMode = true;
  TWPListForm picker;
  EXPECT_FALSE(PickerChartMode);
  picker.Prepare(false);
  EXPECT_EQ(picker.width(), 347);
  EXPECT_EQ(Child<QPushButton>(&picker, "BitBtn2")->x(), 268);
  auto* tabs = Child<QTabBar>(&picker, "TabSet1");
  auto* list = Child<QListWidget>(&picker, "TabListBox1");
  ASSERT_EQ(tabs->count(), 27);
  EXPECT_EQ(tabs->tabText(0), "a");
  EXPECT_EQ(tabs->tabText(25), "z");
  EXPECT_EQ(tabs->tabText(26), "#");
  // No name in the list starts with a, so the first tab holds just the empty line.
  ASSERT_EQ(list->count(), 1);
  tabs->setCurrentIndex('h' - 'a');
  ASSERT_EQ(list->count(), 3);
  // In the list widget the empty line comes first, though PickerLines puts it last, so a row
  // number is no index into the result of PickerLines.
  EXPECT_EQ(list->item(0)->text(), "* empty *");
  EXPECT_EQ(list->item(1)->text(), "HAVEN  | ENTRANCE");

  list->setCurrentRow(1);
  // Setting the current row is not a click, so the handler that takes over the choice is called by
  // hand.
  picker.TabListBox1Click();
  EXPECT_EQ(picker.windowTitle(), "selected : HAVEN");
  EXPECT_EQ(picker.GetSelected(), CurrentWaypoints->FindByName("HAVEN"));
  list->setCurrentRow(0);
  picker.TabListBox1Click();
  EXPECT_EQ(picker.windowTitle(), "nothing selected");
  Child<QPushButton>(&picker, "BitBtn2")->click();
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  // The empty line undid the earlier choice of HAVEN: the dialog is accepted, but with no
  // waypoint, so a caller must test for null.
  EXPECT_EQ(picker.GetSelected(), nullptr);
}

TEST_F(WaypointTest, PickerPreselectsAndCancelClears) {
  ScriptedPrompt prompts;
  TWayPointRec* kanaal = CurrentWaypoints->FindByName("KANAAL");
  {
    TWPListForm picker;
    picker.Prepare(false);
    picker.Preselect(kanaal);
    // Preselecting moves to the tab of the first letter, highlights the line and sets title and
    // choice, so OK works without a click.
    EXPECT_EQ(Child<QTabBar>(&picker, "TabSet1")->currentIndex(), 'k' - 'a');
    auto* list = Child<QListWidget>(&picker, "TabListBox1");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "KANAAL | LOCK");
    EXPECT_EQ(picker.windowTitle(), "selected : KANAAL");
    Child<QPushButton>(&picker, "BitBtn2")->click();
    EXPECT_EQ(picker.GetSelected(), kanaal);
  }
  EXPECT_EQ(PickerSelection, kanaal);  // kept after the picker is gone
  TWPListForm picker;
  picker.Prepare(false);
  picker.Preselect(kanaal);
  Child<QPushButton>(&picker, "BitBtn1")->click();
  EXPECT_EQ(picker.result(), QDialog::Rejected);
  // Cancel drops even a preselected waypoint.
  EXPECT_EQ(picker.GetSelected(), nullptr);
}

TEST_F(WaypointTest, PickerChartPointsByName) {
  ScriptedPrompt prompts;
  ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("chart.WQD"), 1);
  ChartPoints->Add(Point(1, "BUOY1", "5230.000", 'N', "00430.000", 'E', "GREEN"));
  ChartPoints->Add(Point(2, "BEACONWEST", "5231.000", 'N', "00431.000", 'E', ""));
  TWPListForm picker;
  picker.Prepare(true);
  EXPECT_EQ(picker.windowTitle(), "Chart Points");
  picker.Prepare(false);  // stays in chart-points mode
  EXPECT_TRUE(PickerChartMode);
  auto* tabs = Child<QTabBar>(&picker, "TabSet1");
  auto* list = Child<QListWidget>(&picker, "TabListBox1");
  // Tab 1 is b. Chart points are listed by name alone, so the comment GREEN does not appear, and
  // row 0 is again the empty line.
  tabs->setCurrentIndex(1);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "BEACONWEST");
  EXPECT_EQ(list->item(2)->text(), "BUOY1");
  list->setCurrentRow(2);
  picker.TabListBox1Click();
  EXPECT_EQ(picker.GetSelected(), ChartPoints->FindByName("BUOY1"));
  list->setCurrentRow(1);  // a name longer than 6 characters
  picker.TabListBox1Click();
  EXPECT_EQ(picker.GetSelected(), ChartPoints->FindByName("BEACONWEST"));
  EXPECT_EQ(picker.windowTitle(), "selected : BEACONWEST");
}

TEST_F(WaypointTest, PickerChoosesByNumberNotByNamePrefix) {
  ScriptedPrompt prompts;
  CurrentWaypoints->Add(Point(7, "HAVENM", "5231.000", 'N', "00431.000", 'E', "SHORT"));
  CurrentWaypoints->Add(Point(8, "HAVENMOND", "5232.000", 'N', "00432.000", 'E', "LONG"));
  TWPListForm picker;
  picker.Prepare(false);
  auto* list = Child<QListWidget>(&picker, "TabListBox1");
  Child<QTabBar>(&picker, "TabSet1")->setCurrentIndex('h' - 'a');
  // HAVENM equals the first six characters of HAVENMOND, so a choice made by a name cut to six
  // places could hit the wrong point. Each exact line is highlighted in turn, and the picker must
  // return that very record.
  for (auto [name, line] : {std::pair{"HAVENM", "HAVENM | SHORT"}, std::pair{"HAVENMOND", "HAVENMOND | LONG"},
                            std::pair{"HAVEN", "HAVEN  | ENTRANCE"}}) {
    SCOPED_TRACE(name);
    const auto found = list->findItems(line, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found[0]);
    picker.TabListBox1Click();
    EXPECT_EQ(picker.GetSelected(), CurrentWaypoints->FindByName(name));
  }
  picker.Preselect(CurrentWaypoints->FindByName("HAVENMOND"));
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(), "HAVENMOND | LONG");
}

TEST_F(WaypointTest, NewPickerForgetsThePreviousChoice) {
  ScriptedPrompt prompts;
  {
    TWPListForm picker;
    picker.Prepare(false);
    picker.Preselect(CurrentWaypoints->FindByName("KANAAL"));
    Child<QPushButton>(&picker, "BitBtn2")->click();
  }
  // Makes sure that there is an old choice to forget.
  ASSERT_NE(PickerSelection, nullptr);
  TWPListForm picker;
  picker.Prepare(false);
  Child<QPushButton>(&picker, "BitBtn2")->click();  // OK without a click
  EXPECT_EQ(picker.GetSelected(), nullptr);
}

// ---------------------------------------------------------------------------
// Against the test server started by tools/test.sh.

class WaypointServerTest : public WaypointTest {
 protected:
  // The base setup has to run first: it sets the program directory and puts MySqlServerId to 0,
  // and this method then writes the server list into that directory and selects entry 1. A failed
  // ASSERT here keeps the test body from running, while TearDown still runs.
  void SetUp() override {
    WaypointTest::SetUp();
    TSQLlogin login;
    REQUIRE_TEST_SERVER(login);
    ASSERT_TRUE(MySqlWriteServerList(dir.file(MySqlServerFile), {login}));
    MySqlServerId = 1;
    // The table, and no rows of this test's names.
    TSQLdata s;
    std::string state, error, charset, server;
    ASSERT_TRUE(MySqlLoadLibrary(s, state, error)) << error;
    // The login has to be in s before MySqlConnect, which is given no other login.
    s.Login = login;
    MySqlConnect(s, charset, state, server, "waypoint", error);
    ASSERT_NE(s.Connection, nullptr) << state << " " << error;
    Exec(s,
         "CREATE TABLE IF NOT EXISTS waypoint (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,name VARCHAR(20) NOT "
         "NULL UNIQUE,lat VARCHAR(8) NOT NULL,ns CHAR NOT NULL,lon VARCHAR(9) NOT NULL,ew CHAR NOT NULL,comment "
         "VARCHAR(22),icon CHAR NOT NULL,chartdatum INT NOT NULL,picture VARCHAR(256))");
    // Each test owns one row name: the tests run in parallel processes.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    struct Row {
      const char* test;
      const char* name;
      const char* values;  // the row the test starts from, or none
    };
    // Maps the running test to its row. The values follow the column order of the INSERT below,
    // from lat to picture, and a null leaves the server without the row. A new test of this
    // fixture needs an entry here, or the ASSERT below stops it.
    const Row rows[] = {
        {"IdenticalWhenOnlyTheIconDiffers", "ZVDLGA", "'5230.000','N','00430.000','E','QUAY','5','1',''"},
        {"DiffersCopiedFromServerOrUploaded", "ZVDLGB", "'5230.000','N','00430.000','E','OLD','1','1',''"},
        {"NotFoundInsertedOnYes", "ZVDLGC", nullptr},
        {"PictureTakesPartAndStaysOnUpload", "ZVDLGD", "'5230.000','N','00430.000','E','MOLE','1','1','p.jpg'"},
        {"EachDialogHasItsOwnSession", "ZVDLGE", "'5230.000','N','00430.000','E','ONE','1','1',''"},
        {"TooLongForTheTableIsRefusedByName", "ZVDLGF", nullptr},
    };
    const Row* row = nullptr;
    for (const Row& r : rows)
      if (test == r.test) row = &r;
    ASSERT_NE(row, nullptr) << "no row for " << test;
    const std::string name = row->name;
    // The pattern ends in % so that longer names built on the same stem go too. No stem in the
    // table is the beginning of another, so tests running in parallel keep their rows.
    Exec(s, "DELETE FROM waypoint WHERE name LIKE '" + name + "%'");
    if (row->values != nullptr)
      Exec(s, "INSERT INTO waypoint (name,lat,ns,lon,ew,comment,icon,chartdatum,picture) VALUES ('" + name + "'," +
                  row->values + ")");
    MySqlDisconnect(s);
  }
  void TearDown() override {
    MySqlDisconnect();
    WaypointTest::TearDown();
  }
  static void Exec(TSQLdata& s, const std::string& sql) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(s, sql, error)) << sql << ": " << error;
  }
  // Reads the table over a connection of its own, so the result shows what reached the server and
  // not what a form remembers. Columns follow WaypointSelectSql, counted from 0: 2 is lat, 6
  // comment and 9 picture.
  static std::vector<std::vector<std::string>> Rows(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    TSQLdata s;
    std::string state, charset, server;
    EXPECT_TRUE(MySqlLoadLibrary(s, state, error)) << error;
    EXPECT_TRUE(MySqlReadServer(s));
    EXPECT_TRUE(MySqlConnect(s, charset, state, server, "waypoint", error)) << state << " " << error;
    EXPECT_TRUE(MySqlSelect(s, WaypointSelectSql(s, name), rows, error)) << error;
    MySqlDisconnect(s);
    return rows;
  }
  // A dialog set up with the server check, its comparison run.
  void Open(TWaypointForm& form, const TWayPointRec& rec) {
    form.SetWaypoint(false, &rec, false, false, false, false);
    EXPECT_TRUE(Child<QStatusBar>(&form, "StatusBar")->isVisibleTo(&form));
    form.Timer1Timer();
    // A failing ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(form.Session().Connected);
  }
};

TEST_F(WaypointServerTest, IdenticalWhenOnlyTheIconDiffers) {
  ScriptedPrompt prompts;
  TWaypointForm form;
  // The icon is 2 here and 5 in the server's row, while the other fields agree, so the icon must
  // not count in the comparison.
  Open(form, Point(1, "ZVDLGA", "5230.000", 'N', "00430.000", 'E', "QUAY", '2', 1));
  EXPECT_EQ(form.CompareState(), ServerIdentical);
  EXPECT_EQ(form.windowTitle(), "LAT | LON - identical to MySQL-server");
  EXPECT_TRUE(Child<QToolButton>(&form, "SpeedButton1")->isVisibleTo(&form));
  EXPECT_GT(form.ServerRecord().Number, 0);
  prompts.Expect(prompt::Answer::Ok, "Essential data on server is identical,\rno data copied.");
  form.SpeedButton1Click();
  Child<QComboBox>(&form, "IconComboBox")->setCurrentIndex(4);
  // Editing a field takes the comparison result out of the title.
  EXPECT_EQ(form.windowTitle(), "LAT | LON");
  Child<QPushButton>(&form, "StoreBitBtn")->click();  // identical: asks nothing
}

TEST_F(WaypointServerTest, DiffersCopiedFromServerOrUploaded) {
  ScriptedPrompt prompts;
  {
    TWaypointForm form;
    Open(form, Point(1, "ZVDLGB", "5230.000", 'N', "00430.000", 'E', "NEW", '1', 1));
    EXPECT_EQ(form.CompareState(), ServerDiffers);
    EXPECT_EQ(form.windowTitle(), "LAT | LON - differs to MySQL-server");
    // The first answer is no, to show that nothing is copied; the second click then copies, and
    // the comment changes from NEW to OLD.
    prompts.Expect(prompt::Answer::No, "Do you want to copy the data from the server?");
    prompts.Expect(prompt::Answer::Ok, "No data copied from server.");
    form.SpeedButton1Click();
    prompts.Expect(prompt::Answer::Yes, "Do you want to copy the data from the server?");
    form.SpeedButton1Click();
    EXPECT_EQ(Child<QLineEdit>(&form, "commentEdit")->text(), "OLD");
    EXPECT_EQ(form.windowTitle(), "LAT | LON - identical to MySQL-server");
    Child<QPushButton>(&form, "StoreBitBtn")->click();  // now equal: asks nothing
  }
  {
    // The upload replaces the server's row: Enter keeps it.
    TWaypointForm form;
    Open(form, Point(1, "ZVDLGB", "5230.000", 'N', "00430.000", 'E', "O'NEW", '1', 1));
    prompts.Enter("WAYPOINT differs on server \rDo you want to upload the current local data");
    Child<QPushButton>(&form, "StoreBitBtn")->click();
    // The question has to be marked as destructive, since a yes overwrites the row.
    EXPECT_TRUE(prompts.Records().back().buttons & prompt::Destructive);
    ASSERT_EQ(Rows("ZVDLGB").size(), 1u);
    EXPECT_EQ(Rows("ZVDLGB")[0][6], "OLD");
  }
  TWaypointForm form;
  // The quote in the comment also tests the upload's escaping: left as it is, it would end the SQL
  // string early.
  Open(form, Point(1, "ZVDLGB", "5230.000", 'N', "00430.000", 'E', "O'NEW", '1', 1));
  prompts.Expect(prompt::Answer::Yes, "WAYPOINT differs on server \rDo you want to upload the current local data");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  const auto rows = Rows("ZVDLGB");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][6], "O'NEW");
}

TEST_F(WaypointServerTest, NotFoundInsertedOnYes) {
  ScriptedPrompt prompts;
  TWaypointForm form;
  // 17959.999 fills the nine characters of the lon column, and datum 0 checks that zero is stored
  // as a real value.
  Open(form, Point(1, "ZVDLGC", "0100.000", 'S', "17959.999", 'W', "FAR", '3', 0));
  EXPECT_EQ(form.CompareState(), ServerNotFound);
  EXPECT_EQ(form.windowTitle(), "LAT | LON - waypoint not found on MySQL-server");
  EXPECT_FALSE(Child<QToolButton>(&form, "SpeedButton1")->isVisibleTo(&form));
  prompts.Expect(prompt::Answer::Yes,
                 "WAYPOINT not on server \rDo you want to upload the current local data to the MySQL-server");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  const auto rows = Rows("ZVDLGC");
  ASSERT_EQ(rows.size(), 1u);
  TWayPointRec back;
  // The SELECT has 10 columns. Turning the row back into a record covers both directions, to the
  // server and from it.
  WaypointFromSqlRow(rows[0], 10, back);
  EXPECT_EQ(back.Data.Pos.Lat, "0100.000");
  EXPECT_EQ(back.Data.Pos.NS, 'S');
  EXPECT_EQ(back.Data.Pos.EW, 'W');
  EXPECT_EQ(back.Data.Icon, '3');
  EXPECT_EQ(back.Data.ChartDatum, 0);
}

}  // namespace

namespace {

// A name or comment longer than its column is not offered for upload: the
// store names the waypoint and the column, and the server gets no row.
TEST_F(WaypointServerTest, TooLongForTheTableIsRefusedByName) {
  // This makes 36 characters against a column of 20; the comment in the second case has 150
  // against 22.
  const std::string longName = "ZVDLGF" + std::string(30, 'L');
  const struct {
    TWayPointRec point;
    const char* said;
  } cases[] = {
      {Point(1, longName, "5230.000", 'N', "00430.000", 'E', "X"),
       ": its name is longer than the 20 characters the server's waypoint table holds."},
      {Point(1, "ZVDLGF", "5230.000", 'N', "00430.000", 'E', std::string(150, 'c')),
       ": its comment is longer than the 22 characters the server's waypoint table holds."},
  };
  for (const auto& c : cases) {
    ScriptedPrompt prompts;
    TWaypointForm form;
    Open(form, c.point);
    EXPECT_EQ(form.CompareState(), ServerNotFound);
    prompts.Expect(prompt::Answer::Ok,
                   "Upload to the MySQL-server refused for WAYPOINT " + c.point.Data.Name + c.said);
    Child<QPushButton>(&form, "StoreBitBtn")->click();
    // The refusal takes the place of the upload question, and nothing scripted may be left unused.
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(Rows(c.point.Data.Name).empty());
    EXPECT_TRUE(Rows("ZVDLGF").empty());
  }
}

TEST_F(WaypointServerTest, PictureTakesPartAndStaysOnUpload) {
  ScriptedPrompt prompts;
  TWayPointRec rec = Point(4, "ZVDLGD", "5230.000", 'N', "00430.000", 'E', "MOLE", '1', 1);
  // Point leaves the picture empty, so it is set here to match the server's row.
  rec.Data.Picture = "p.jpg";
  {
    TWaypointForm form;
    Open(form, rec);
    EXPECT_EQ(form.CompareState(), ServerIdentical);
  }
  TWaypointForm form;
  // Only the latitude changes, so the update has to carry the picture along: column 9 must still
  // be p.jpg.
  rec.Data.Pos.Lat = "5231.000";
  Open(form, rec);
  EXPECT_EQ(form.CompareState(), ServerDiffers);
  prompts.Expect(prompt::Answer::Yes, "WAYPOINT differs on server \rDo you want to upload the current local data");
  Child<QPushButton>(&form, "StoreBitBtn")->click();
  const auto rows = Rows("ZVDLGD");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "5231.000");
  EXPECT_EQ(rows[0][9], "p.jpg");
}

TEST_F(WaypointServerTest, EachDialogHasItsOwnSession) {
  ScriptedPrompt prompts;
  const TWayPointRec rec = Point(4, "ZVDLGE", "5230.000", 'N', "00430.000", 'E', "TWO", '1', 1);
  // Held by pointer so that it can be destroyed while the second dialog is still open.
  auto first = std::make_unique<TWaypointForm>();
  TWaypointForm second;
  Open(*first, rec);
  Open(second, rec);
  EXPECT_EQ(second.CompareState(), ServerDiffers);
  first.reset();  // closing one dialog leaves the other's connection
  ASSERT_TRUE(second.Session().Connected);
  prompts.Expect(prompt::Answer::Yes, "WAYPOINT differs on server \rDo you want to upload the current local data");
  // Connected alone could be a stale mark, so an upload is made over the second dialog's
  // connection and its row is read back.
  Child<QPushButton>(&second, "StoreBitBtn")->click();
  const auto rows = Rows("ZVDLGE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][6], "TWO");
}

}  // namespace
