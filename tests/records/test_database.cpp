// The waypoint and route manager driven through its controls, the picker and
// the route details scripted through their modal runs, and its upload to a
// pseudo-terminal GPS.
#include "records/database.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "Pty.h"
#include "QtTestSupport.h"
#include "Reference.h"
#include "WriteFailure.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/Unitlib.h"
#include "link/DeviceLink.h"
#include "link/SerialPortNG.h"
#include "records/ChartRefresh.h"
#include "records/TrackSummary.h"
#include "records/WPList.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/Waitfrm.h"

namespace {

// A date that cannot be encoded fails the test but still returns a value, so the caller goes on.
TDateTime At(int y, int mo, int d, int h = 10) {
  TDateTime v = 0;
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, 0, 0, 0, v));
  return v;
}

// The window works on program-wide globals: the stores, the project, the connection settings and
// the test mode. SetUp gives each of them a known value and TearDown clears them, so that no test
// inherits the data of another. Tests fill the stores first and then call Open.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    // Comes before the settings below, which it would otherwise wipe out.
    ResetConnections();
    GpsConnection.Com.DeviceType = 1;
    // Port numbers count from 0, so this is COM1.
    GpsConnection.Com.port = 0;
    GpsConnection.Com.uploadMaxWP = 500;
    GpsConnection.Com.uploadMaxRoute = 20;
    TestMode = 0;
    MaxRoutePoints = 20;
    ProjectOpen = true;
    CurrentProject.projectfile = dir.file("trip.2012.prj");
    CurrentProject.name = "Swan";
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    CurrentMap.MapWindowOpen = 1;
    // Each chart refresh the window asks for is recorded in order, so tests can check the last one
    // or count them. The former hook is kept for TearDown.
    previousHook = SetChartRefreshHook([this](ChartRefreshKind k) { refreshes.push_back(k); });
  }
  void TearDown() override {
    // The window goes first, while the stores it shows still exist. Deleting null is harmless for
    // a test that never opened it.
    delete form;
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    SetChartRefreshHook(previousHook);
    CurrentMap.MapWindowOpen = 0;
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    ProjectOpen = false;
    CurrentProject = ProjectRec{};
    MaxRoutePoints = 0;
    TestMode = 0;
    ports::ClearDevices();
    ResetConnections();
    paths::SetProgramDir("");
  }
  // Returns the node in the store, not the local record. The latitude minutes are 10 + n % 40,
  // which keeps them at two digits: number 1 lies at 5211.125. Numbers 40 apart share a position.
  TWayPointRec* Point(int32_t n, const std::string& name, const std::string& comment = "", bool upload = false) {
    TWayPointRec w;
    w.Number = n;
    w.Data.Name = name;
    w.Data.Pos = {"52" + std::to_string(10 + n % 40) + ".125", 'N', "00405.500", 'E'};
    w.Data.Icon = '2';
    w.Data.Comment = comment;
    w.Upload = upload;
    return CurrentWaypoints->Add(w);
  }
  // The points are stored as slot and waypoint number, with slots counted from 1. The numbers are
  // not checked here, so a route may name a repeated waypoint number.
  TRouteRec* Route(int32_t number, TDateTime when, const std::vector<int32_t>& wps, bool upload = false) {
    TRouteRec r;
    r.Number = number;
    r.Name = RouteNumberName(number);
    r.When = when;
    r.Upload = upload;
    r.Points = std::make_unique<TIntList>();
    int32_t k = 0;
    for (int32_t w : wps) r.Points->Add(++k, w);
    return CurrentRoutes->Add(r);
  }
  // Does not delete an earlier window; a test that opens a second one has to delete the first
  // itself.
  void Open() { form = new TDatabaseForm(); }
  // Selects the waypoint's line on its tab.
  void Select(const TWayPointRec* w) {
    // Works only for names that begin with a letter: ALPHA gives tab 0. Names under the "#" tab
    // have to be selected by hand.
    form->TabSet1->setCurrentIndex(std::tolower(w->Data.Name[0]) - 'a');
    // The name is filled up to six characters and followed by a blank, as in the list lines. The
    // blank keeps HARBOU from matching the line of HARBOUR, and A1 from matching A10.
    std::string head = w->Data.Name;
    while (head.size() < 6) head += ' ';
    head += ' ';
    for (int i = 0; i < form->TabListBox1->count(); ++i)
      if (FromQ(form->TabListBox1->item(i)->text()).rfind(head, 0) == 0) {
        form->TabListBox1->setCurrentRow(i);
        // Setting the row from code is no click in Qt, so the handler is called directly.
        form->TabListBox1Click();
        return;
      }
    ADD_FAILURE() << "no line for " << w->Data.Name;
  }
  // The picker answers with the given waypoint (null: the empty entry).
  void PickNext(TWayPointRec* w) {
    prompt.ModalAnswer([w](void* d) {
      // The dialog arrives as a plain pointer; the checked cast turns a wrong dialog into a failed
      // expectation instead of a call on the wrong class.
      auto* picker = qobject_cast<TWPListForm*>(static_cast<QDialog*>(d));
      EXPECT_NE(picker, nullptr);
      if (picker) picker->Preselect(w);
      return int(QDialog::Accepted);
    });
  }
  std::string Text(QLineEdit* e) { return FromQ(e->text()); }

  TempDir dir;
  FakeClock clock;
  // Holds the address of the clock, which is therefore declared before it and destroyed after it.
  FakeEventWait wait{&clock};
  FakeSystem system;
  ScriptedPrompt prompt;
  std::vector<ChartRefreshKind> refreshes;
  ChartRefreshHook previousHook;
  // Owned by the fixture and deleted in TearDown.
  TDatabaseForm* form = nullptr;
};

TEST_F(ManagerTest, ControlsCaptionAndUploadButton) {
  Point(1, "ALPHA");
  Open();
  EXPECT_EQ(form->objectName(), "DatabaseForm");
  // The title takes the file name without its folder and only up to the first dot: trip.2012.prj
  // gives trip.
  EXPECT_EQ(form->windowTitle(), "Database: trip, Swan");
  for (const char* name :
       {"NameEdit", "LATDegEdit", "LATMinEdit", "LONDegEdit", "LONMinEdit", "commentEdit", "Edit1", "Edit20"})
    Child<QLineEdit>(form, name);
  Child<TTabListBox>(form, "TabListBox1");
  Child<QTabBar>(form, "TabSet1");
  Child<QTreeWidget>(form, "TreeView1");
  for (const char* name : {"StoreBitBtn", "BitBtn1", "BitBtn2", "BitBtn3", "SendPointsBtn", "RoutePlannerButton"})
    Child<QPushButton>(form, name);
  for (const char* name : {"WayPointsPopMenu", "RoutesPopMenu", "RouteListPopUP"}) Child<QMenu>(form, name);
  for (const char* name : {"WPNewClick", "WPConvertChartDatumClick", "NewRouteClick", "Add1Click", "Modify1Click"})
    Child<QAction>(form, name);
  EXPECT_EQ(form->TabSet1->count(), 27);  // "a".."z" and "#" for the other names
  EXPECT_EQ(form->TabSet1->tabText(26), "#");
  EXPECT_EQ(FromQ(form->Label2->text()), "Waypoints:1");
  EXPECT_EQ(form->TabListBox1->count(), 1);
  // The window is never shown in this test, so isVisible() would be false for everything;
  // isVisibleTo() tells whether the button would appear along with the window.
  EXPECT_FALSE(form->SendPointsBtn->isVisibleTo(form));
  EXPECT_EQ(FromQ(form->Panels[1]->text()), "not allowed");
  form->SetUploadAllowed(true);
  EXPECT_TRUE(form->SendPointsBtn->isVisibleTo(form));
  EXPECT_EQ(FromQ(form->Panels[1]->text()), "allowed");
  EXPECT_FALSE(form->WaypointDataGroupBox->isVisibleTo(form));
  EXPECT_EQ(SelectedWaypoint, nullptr);
  EXPECT_EQ(SelectedRoute, nullptr);
}

TEST_F(ManagerTest, StoreWritesTheFields) {
  TWayPointRec* w = Point(1, "ALPHA", "OLD");
  Point(2, "BRAVO");
  w->Data.Icon = '9';
  w->Data.ChartDatum = 0;
  w->Data.Picture = "photo.jpg";
  Open();
  // Degrees are filled up to two digits and minutes to two digits and three decimals. Further
  // decimals are cut, not rounded: 12.34567 gives 12.345.
  struct Case {
    const char* deg;
    const char* min;
    const char* lat;
  } cases[] = {
      {"52", "5", "5205.000"}, {"52", "5.5", "5205.500"}, {"52", "12.34567", "5212.345"}, {"5", "5", "0505.000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    Select(w);
    ASSERT_EQ(SelectedWaypoint, w);
    // The fields are locked after selecting a waypoint; Modify unlocks them, so each round has to
    // call it again.
    form->WPModifyClick();
    ASSERT_TRUE(form->LATMinEdit->isEnabled());
    form->LATDegEdit->setText(c.deg);
    form->LATMinEdit->setText(c.min);
    form->nsS->setChecked(true);
    form->commentEdit->setText("new text");
    form->StoreBitBtnClick();
    EXPECT_EQ(w->Data.Pos.Lat, c.lat);
    EXPECT_EQ(w->Data.Pos.NS, 'S');
    EXPECT_EQ(w->Data.Comment, "NEW TEXT");
    // The lookup by position must follow the edit, or the waypoint could no longer be found where
    // it now lies.
    EXPECT_EQ(CurrentWaypoints->FindByPosition(*w), w);
  }
  // The icon without an entry, the datum and the picture stay.
  EXPECT_EQ(w->Data.Icon, '9');
  EXPECT_EQ(w->Data.ChartDatum, 0);
  EXPECT_EQ(w->Data.Picture, "photo.jpg");
  EXPECT_TRUE(CurrentWaypoints->Modified);
  EXPECT_EQ(refreshes.back(), ChartRefreshKind::Waypoints);

  // "Store" repeats the checks: nothing is stored on a failure.
  const PositionRec before = w->Data.Pos;
  Select(w);
  form->WPModifyClick();
  // 90 degrees alone is within the limit; the 0.001 minutes put the latitude just past it. Only
  // Store sees the two fields together, so the message comes there.
  form->LATMinEdit->setText("0.001");
  form->LATDegEdit->setText("90");
  prompt.Expect(prompt::Answer::Ok, "Max LAT is 90 00.000 degrees !");
  form->StoreBitBtnClick();
  EXPECT_EQ(w->Data.Pos.Lat, before.Lat);
  // A refused Store stays in edit mode, which is why the next lines can correct the fields without
  // calling Modify again.
  EXPECT_TRUE(form->StoreBitBtn->isVisibleTo(form));
  form->LATDegEdit->setText("52");
  // The name check ignores case, so bravo collides with BRAVO.
  form->NameEdit->setText("bravo");
  prompt.Expect(prompt::Answer::Ok, "Name already in list !");
  form->StoreBitBtnClick();
  EXPECT_EQ(w->Data.Name, "ALPHA");
  EXPECT_EQ(CurrentWaypoints->FindByName("BRAVO")->Number, 2);
}

// "Store" writes back only what was edited: a name or comment longer than
// the typing limits, as a data file or an import holds them, stays whole.
TEST_F(ManagerTest, StoreKeepsWhatWasNotEdited) {
  const std::string comment = "ENTRANCE OF THE OLD HARBOUR 12";  // 30 characters
  // Each case makes one edit, or none that counts, and gives the latitude and datum expected after
  // Store. Waypoint 1 starts at 5211.125 with datum 1.
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::string lat;
    int32_t datum;
  } cases[] = {
      {"minutes only", [this] { form->LATMinEdit->setText("30.5"); }, "5230.500", 1},
      {"datum box without an entry", [this] { form->DatumComboBox->setCurrentIndex(-1); }, "5211.125", 1},
      {"typing past the limit",
       [this] {
         // Key presses go through the typing limit of the field. Both texts are already longer
         // than that, so the extra letters must be dropped without cutting what is there.
         form->NameEdit->setFocus();
         form->NameEdit->end(false);
         QTest::keyClicks(form->NameEdit, "X");
         form->commentEdit->end(false);
         QTest::keyClicks(form->commentEdit, "Y");
       },
       "5211.125", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    TWayPointRec* w = Point(1, "HARBOUR", comment);
    // This is the first six letters of HARBOUR: a name shortened on its way through the field
    // would collide with it.
    Point(2, "HARBOU");
    w->Data.ChartDatum = 1;
    // The old window must go before Open overwrites the pointer; in the first round it is null.
    delete form;
    Open();
    Select(w);
    ASSERT_EQ(SelectedWaypoint, w);
    form->WPModifyClick();
    c.edit();
    // Checked before Store, to tell a text cut in the field from one cut while storing.
    EXPECT_EQ(Text(form->NameEdit), "HARBOUR");
    EXPECT_EQ(Text(form->commentEdit), comment);
    form->StoreBitBtnClick();
    EXPECT_EQ(w->Data.Name, "HARBOUR");
    EXPECT_EQ(w->Data.Comment, comment);
    EXPECT_EQ(w->Data.Pos.Lat, c.lat);
    EXPECT_EQ(w->Data.ChartDatum, c.datum);
    EXPECT_EQ(CurrentWaypoints->FindByName("HARBOUR"), w);
  }
}

// Two records of one number (data files keep their numbers): "Del" removes
// the selected one, not the newest of its number that two routes use.
TEST_F(ManagerTest, DelRemovesTheSelectedRecordOfARepeatedNumber) {
  TWayPointRec* spare = Point(5, "ALPHA");
  TWayPointRec* used = Point(5, "BRAVO");
  TRouteRec* older = Route(3, At(2012, 3, 5), {5});
  TRouteRec* newer = Route(3, At(2012, 3, 6), {5});
  // Both routes refer to number 5 only, and the count goes to the record added last: BRAVO gets 2
  // and ALPHA stays at 0, so ALPHA may be deleted.
  RecountRouteUses(CurrentWaypoints.get(), CurrentRoutes.get());
  ASSERT_EQ(used->RouteUseCount, 2);
  ASSERT_EQ(spare->RouteUseCount, 0);
  Open();
  Select(spare);
  prompt.Expect(prompt::Answer::Yes, "Remove : ALPHA ?");
  form->WPDelClick();
  ASSERT_EQ(CurrentWaypoints->Count, 1);
  EXPECT_EQ(CurrentWaypoints->FindByName("BRAVO"), used);
  EXPECT_EQ(CurrentWaypoints->FindByName("ALPHA"), nullptr);

  // The route commands work on the global SelectedRoute, so the route that FillRouteTree returns
  // is put there by hand.
  SelectedRoute = form->FillRouteTree(older);
  ASSERT_EQ(SelectedRoute, older);
  prompt.Answer(prompt::Answer::Yes);
  form->DelRouteClick();
  ASSERT_EQ(CurrentRoutes->Count, 1);
  // Both routes are number 3; comparing the pointer shows that the newer record is the one left.
  EXPECT_EQ(CurrentRoutes->Newest, newer);
}

// Texts with a sign, an exponent, a blank or a second separator are refused
// as typed and never reach the store.
TEST_F(ManagerTest, SignsAndExponentsAreRefused) {
  TWayPointRec* w = Point(1, "ALPHA");
  Open();
  Select(w);
  form->WPModifyClick();
  // The text a field falls back to after a refused entry, and the message that goes with it.
  struct Field {
    QLineEdit* edit;
    const char* reset;
    const char* error;
  } fields[] = {{form->LATDegEdit, "00", "Integer value expected"},
                {form->LONDegEdit, "000", "Integer value expected"},
                {form->LATMinEdit, "00.000", "Digit value expected"},
                {form->LONMinEdit, "00.000", "Digit value expected"}};
  for (const char* bad : {"+5", "-0", "1e2", "5e", " 5", "5,5,5"})
    for (const Field& f : fields) {
      SCOPED_TRACE(FromQ(f.edit->objectName()) + " " + bad);
      // The message comes up inside setText, through the change handler, so it has to be scripted
      // beforehand.
      prompt.Expect(prompt::Answer::Ok, f.error);
      f.edit->setText(bad);
      EXPECT_EQ(Text(f.edit), f.reset);
    }
  // "Store" checks the same: a text that passed no change handler is refused.
  for (const char* bad : {"+5", "1e2", " 5"}) {
    SCOPED_TRACE(bad);
    {
      // Blocks the change signal so that the bad text stays in the field. The inner braces end the
      // block before Store runs.
      const QSignalBlocker block(form->LATDegEdit);
      form->LATDegEdit->setText(bad);
    }
    prompt.Expect(prompt::Answer::Ok, "Integer value expected");
    form->StoreBitBtnClick();
    EXPECT_EQ(w->Data.Pos.Lat, "5211.125");
  }
}

TEST_F(ManagerTest, NewModifyDeleteAndInUse) {
  Open();
  // Drops whatever opening the window recorded, so that the count below covers just the three new
  // waypoints.
  refreshes.clear();
  // The first new waypoint is called NEW; when that name is taken, a number from 0 is added until
  // it is free.
  for (const char* want : {"NEW", "NEW0", "NEW1"}) {
    form->WPNewClick();
    ASSERT_NE(SelectedWaypoint, nullptr);
    EXPECT_EQ(SelectedWaypoint->Data.Name, want);
    EXPECT_EQ(Text(form->NameEdit), want);
    EXPECT_TRUE(form->NameEdit->isEnabled());
    EXPECT_EQ(form->DatumComboBox->currentText(), "not set");
    EXPECT_FALSE(form->CheckBox2->isChecked());
  }
  EXPECT_EQ(form->TabSet1->currentIndex(), 'n' - 'a');
  EXPECT_EQ(refreshes.size(), 3u);
  TWayPointRec* used = CurrentWaypoints->FindByName("NEW0");
  // Set by hand, as there is no route here; the count alone decides whether the waypoint is in
  // use.
  used->RouteUseCount = 2;
  Select(used);
  EXPECT_EQ(form->CheckBox1->text(), "in use (2)");
  // Scripted answers are used up in order: the first message belongs to Modify, the second to Del.
  prompt.Expect(prompt::Answer::Ok, "Waypoint in use, can not change !")
      .Expect(prompt::Answer::Ok, "Can not delete, waypoint still in use !");
  form->WPModifyClick();
  EXPECT_FALSE(form->NameEdit->isEnabled());
  form->WPDelClick();
  Select(CurrentWaypoints->FindByName("NEW"));
  // The same question twice: No leaves all three waypoints, Yes removes one and clears the
  // selection.
  prompt.Expect(prompt::Answer::No, "Remove : NEW ?").Expect(prompt::Answer::Yes, "Remove : NEW ?");
  form->WPDelClick();
  EXPECT_EQ(CurrentWaypoints->Count, 3);
  form->WPDelClick();
  EXPECT_EQ(CurrentWaypoints->Count, 2);
  EXPECT_EQ(SelectedWaypoint, nullptr);
  EXPECT_FALSE(form->WaypointDataGroupBox->isVisibleTo(form));
  EXPECT_EQ(form->TabListBox1->count(), 2);
}

// Both names share their first six letters, so a lookup by a shortened name would find HARBOU for
// either line. The row has to lead to its own record.
TEST_F(ManagerTest, LinesSelectTheirOwnNode) {
  TWayPointRec* seven = Point(1, "HARBOUR", "quay");
  Point(2, "HARBOU");
  Open();
  form->TabSet1->setCurrentIndex('h' - 'a');
  ASSERT_EQ(form->TabListBox1->count(), 2);
  form->TabListBox1->setCurrentRow(1);
  EXPECT_EQ(FromQ(form->TabListBox1->currentItem()->text()), "HARBOUR quay");
  form->TabListBox1Click();
  EXPECT_EQ(SelectedWaypoint, seven);
  // A line whose node left the store hides the box.
  CurrentWaypoints->Delete(1);
  // The waypoint was deleted behind the window, so its line is still in the list; the click has to
  // notice that the record is gone.
  form->TabListBox1Click();
  EXPECT_EQ(SelectedWaypoint, nullptr);
  EXPECT_FALSE(form->WaypointDataGroupBox->isVisibleTo(form));
}

TEST_F(ManagerTest, DatumMarksAndWebMap) {
  TWayPointRec* w = Point(1, "ALPHA", "PIER & BAY #2");
  Open();
  prompt.Expect(prompt::Answer::Yes, "Change Chart Datum of all Waypoints ?")
      .Expect(prompt::Answer::Yes, "Change Chart Datum of all Waypoints ?");
  // Cleared after opening, so that a set flag can only come from the conversion.
  CurrentWaypoints->Modified = false;
  form->WPConvertChartDatumClick();
  const std::string lat = w->Data.Pos.Lat;
  EXPECT_NE(lat, "5211.125");
  EXPECT_EQ(w->Data.ChartDatum, 1);
  EXPECT_TRUE(CurrentWaypoints->Modified);
  // The waypoint already has datum 1, so a second run must leave the position as it is. Converting
  // again would shift it once more.
  form->WPConvertChartDatumClick();
  EXPECT_EQ(w->Data.Pos.Lat, lat);
  EXPECT_EQ(system.beeps, 2);

  Select(w);
  form->WaypointGooglePanelClick();
  ASSERT_EQ(system.opened.size(), 1u);
  const std::string& url = system.opened[0];
  // The label is the name and the comment joined by a dash. The next check compares with a
  // literal, so it does not depend on WebMapUrl being right.
  EXPECT_EQ(url, WebMapUrl(PosTextToDegrees(w->Data.Pos.Lat, 'N'), PosTextToDegrees(w->Data.Pos.Lon, 'E'),
                           "ALPHA - PIER & BAY #2"));
  EXPECT_NE(url.find("(ALPHA%20-%20PIER%20%26%20BAY%20%232)"), std::string::npos) << url;

  form->MarkAllWaypointsClick();
  EXPECT_TRUE(form->CheckBox2->isChecked());
  // The marked count appears in the caption only when it is not zero, as the check after unmarking
  // shows.
  EXPECT_EQ(FromQ(form->Label2->text()), "Waypoints:1, marked for GPS upload: 1");
  form->UnmarkAllClick();
  EXPECT_FALSE(w->Upload);
  EXPECT_EQ(FromQ(form->Label2->text()), "Waypoints:1");
}

// Every stored waypoint is under exactly one tab, whatever its name begins
// with, and can be selected, edited and deleted there.
TEST_F(ManagerTest, EveryWaypointIsListedUnderExactlyOneTab) {
  std::vector<std::string> names = {"001", "1MILE", "\xD6-HAFEN", "ALFA", "alfa2", "_X", " LEAD", "", "Z9", "\xE9T\xC9"};
  // The fixed seed keeps the random names the same from run to run. They may repeat, which does no
  // harm because records are counted by address and not by name.
  std::mt19937 rng(68);
  const std::string bytes = "ABCZabcz09-_. \xC4\xD6\xDC\xE9\xFF!@";
  for (int i = 0; i < 40; ++i) {
    std::string n;
    for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; --k)
      n += bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng)];
    names.push_back(n);
  }
  for (size_t i = 0; i < names.size(); ++i) Point(static_cast<int32_t>(i + 1), names[i]);
  Open();
  std::map<const TWayPointRec*, int> seen;
  for (int t = 0; t < form->TabSet1->count(); ++t) {
    form->TabSet1->setCurrentIndex(t);
    for (int i = 0; i < form->TabListBox1->count(); ++i) {
      form->TabListBox1->setCurrentRow(i);
      form->TabListBox1Click();
      // A click that selects nothing counts under the null key, which makes the map one entry too
      // large.
      ++seen[SelectedWaypoint];
    }
  }
  // Has to come before the loop below: seen[p] adds a missing record with 0 and would hide the
  // difference.
  EXPECT_EQ(seen.size(), names.size());
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    EXPECT_EQ(seen[p], 1) << "[" << p->Data.Name << "]";
  // "001" is reachable: selected on its tab and deleted.
  form->TabSet1->setCurrentIndex(26);
  TWayPointRec* first = CurrentWaypoints->FindByName("001");
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < form->TabListBox1->count(); ++i)
    if (FromQ(form->TabListBox1->item(i)->text()).rfind("001 ", 0) == 0) {
      form->TabListBox1->setCurrentRow(i);
      form->TabListBox1Click();
    }
  ASSERT_EQ(SelectedWaypoint, first);
  prompt.Expect(prompt::Answer::Yes, "Remove : 001 ?");
  form->WPDelClick();
  EXPECT_EQ(CurrentWaypoints->FindByName("001"), nullptr);
  // Deleting must not jump to another tab.
  EXPECT_EQ(form->TabSet1->currentIndex(), 26);
  // The picker has the same tabs.
  TWPListForm picker;
  picker.Prepare(false);
  auto* tabs = Child<QTabBar>(&picker, "TabSet1");
  ASSERT_EQ(tabs->count(), 27);
  size_t listed = 0;
  for (int t = 0; t < tabs->count(); ++t) {
    tabs->setCurrentIndex(t);
    listed += static_cast<size_t>(Child<QListWidget>(&picker, "TabListBox1")->count() - 1);  // less the empty entry
  }
  // Adding up all tabs shows that no waypoint is missing or listed twice; one less than before,
  // because 001 was deleted above.
  EXPECT_EQ(listed, names.size() - 1);
  picker.Preselect(CurrentWaypoints->FindByName("1MILE"));
  EXPECT_EQ(tabs->currentIndex(), 26);
}

TEST_F(ManagerTest, RouteTreeRenumberingAndDelete) {
  Point(1, "HAVENH");
  Point(2, "MARINA");
  TRouteRec* may11 = Route(7, At(2011, 5, 1), {1, 2});
  TRouteRec* mar5 = Route(8, At(2012, 3, 5), {1, 2});
  TRouteRec* mar20 = Route(9, At(2012, 3, 20), {2, 1});
  Open();
  // The tree goes from year to month to route, the latest first on each level: 2012 before 2011,
  // and the 20th before the 5th.
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->text(0), "2012");
  QTreeWidgetItem* march = form->TreeView1->topLevelItem(0)->child(0);
  EXPECT_EQ(march->text(0), "3");
  EXPECT_TRUE(march->child(0)->text(0).startsWith("20 "));
  // The line holds the day, the names of the end points, and the route name after an R.
  EXPECT_EQ(FromQ(march->child(1)->text(0)), "5 HAVENH - MARINA R08");
  EXPECT_EQ(SelectedRoute, mar20);  // the first route node
  EXPECT_TRUE(form->RouteGroupBox->isVisibleTo(form));
  EXPECT_EQ(FromQ(form->Label1->text()), "Routes:3");

  // A month is no route, so selecting it clears the selection and hides the box.
  form->TreeView1->setCurrentItem(march);
  EXPECT_EQ(SelectedRoute, nullptr);
  EXPECT_FALSE(form->RouteGroupBox->isVisibleTo(form));

  // Numbers 7, 8 and 9 close up to 1, 2 and 3, and the names follow the numbers. The lookup by
  // name below has to find the new ones.
  form->CheckRoutes1Click();
  EXPECT_EQ(may11->Number, 1);
  EXPECT_EQ(may11->Name, "01");
  EXPECT_EQ(mar5->Name, "02");
  EXPECT_EQ(mar20->Name, "03");
  EXPECT_EQ(CurrentRoutes->FindByName("02"), mar5);

  // A fourth route with the same day text gets its own node and number.
  TRouteRec* twin = Route(2, At(2012, 3, 5, 18), {1, 2});
  twin->Name = "02";
  // The name was written directly into the record, past the store, so the lookup tables have to be
  // rebuilt.
  CurrentRoutes->Reindex();
  form->CheckRoutes1Click();
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->child(0)->childCount(), 3);
  // A set drops repeated values, so four entries prove that the four routes have different
  // numbers.
  std::set<int32_t> numbers;
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) numbers.insert(r->Number);
  EXPECT_EQ(numbers, (std::set<int32_t>{1, 2, 3, 4}));

  // Del asks with the end points and the index; routes are not renumbered.
  SelectedRoute = form->FillRouteTree(mar20);
  ASSERT_EQ(SelectedRoute, mar20);
  // Read after the renumbering, since the question names the current number.
  const int32_t number = mar20->Number;
  prompt.Expect(prompt::Answer::Yes, "Remove Route : MARINA - HAVENH\rwith index " + std::to_string(number) + " ?");
  form->DelRouteClick();
  EXPECT_EQ(CurrentRoutes->Count, 3);
  EXPECT_EQ(refreshes.back(), ChartRefreshKind::Routes);
}

// A route store replaced under the window (a project reload, an import):
// "Store", "Copy" and "Reverse" leave the new store alone.
TEST_F(ManagerTest, RouteCommandsCheckTheRouteIsStillInTheStore) {
  Point(1, "ALPHA");
  Point(2, "BRAVO");
  Route(1, 45000.0, {1, 2});
  Open();
  SelectedRoute = form->FillRouteTree(CurrentRoutes->Oldest);
  ASSERT_NE(SelectedRoute, nullptr);
  form->ModifyRouteClick();
  // This destroys the route SelectedRoute still points to. The commands may compare that address
  // with the store but must not read through it.
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  // The new route has the same number but its points the other way round. A command that found its
  // route by number would show up as a second route or a changed first point.
  Route(1, 45000.0, {2, 1});
  CurrentRoutes->Modified = false;
  form->Copy1Click();
  form->Reverse1Click();
  form->BitBtn2Click();
  EXPECT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentRoutes->Oldest->Points->FindKey(1)->Value, 2);
}

TEST_F(ManagerTest, SlotsAreStoredInSlotOrder) {
  TWayPointRec* a = Point(1, "ALPHA");
  Point(2, "BRAVO");
  TWayPointRec* c = Point(3, "DELTA HARBOUR");  // a slot shows the whole name
  Open();
  form->NewRouteClick();
  TRouteRec* r = SelectedRoute;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Name, "01");
  form->ModifyRouteClick();
  EXPECT_TRUE(form->Edits[2]->isEnabled());
  EXPECT_TRUE(form->BitBtn2->isVisibleTo(form));
  // The picker runs inside EditMouseDown, so its answer has to be queued first.
  PickNext(c);
  // Slots count from 1 but the Edits array from 0: slot 3 is Edits[2].
  form->EditMouseDown(3);
  EXPECT_EQ(Text(form->Edits[2]), "DELTA HARBOUR");
  // The use counts follow at once: DELTA cannot be deleted before "Store".
  EXPECT_EQ(c->RouteUseCount, 1);
  EXPECT_TRUE(CurrentRoutes->Modified);
  PickNext(a);
  // Slot 1 is filled after slot 3, so the points would come out as 3, 1 if they were stored in the
  // order of picking.
  form->EditMouseDown(1);
  form->BitBtn2Click();
  r = CurrentRoutes->Oldest;
  ASSERT_TRUE(r->Points);
  std::vector<int32_t> values;
  for (IntListNode* n = r->Points->Oldest; n; n = n->Newer) values.push_back(n->Value);
  // These are waypoint numbers, not slots: ALPHA is 1 and DELTA HARBOUR is 3. The empty slot 2
  // leaves no entry.
  EXPECT_EQ(values, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(r->Points->FindKey(1)->Value, 1);
  EXPECT_EQ(a->RouteUseCount, 1);
  EXPECT_FALSE(form->Edits[0]->isEnabled());

  // The empty entry removes a point; the others move down.
  SelectedRoute = form->FillRouteTree(r);
  form->ModifyRouteClick();
  PickNext(nullptr);
  form->EditMouseDown(1);
  // The removal reaches the route at once, without Store: DELTA HARBOUR moves up to slot 1 and the
  // use count of ALPHA falls to 0.
  EXPECT_EQ(r->Points->Count, 1);
  EXPECT_EQ(r->Points->FindKey(1)->Value, 3);
  EXPECT_EQ(a->RouteUseCount, 0);
}

TEST_F(ManagerTest, RouteMarksListModeAndMissingWaypoints) {
  for (int i = 1; i <= 22; ++i) Point(i, "P" + std::to_string(i));
  std::vector<int32_t> all;
  for (int i = 1; i <= 22; ++i) all.push_back(i);
  TRouteRec* big = Route(1, At(2012, 1, 1), all, true);
  TRouteRec* other = Route(2, At(2011, 1, 1), {1, 2});
  // Raised from the 20 of SetUp before the window is built. The 22 points are more than the twenty
  // fields can show, and the list box is expected in their place.
  MaxRoutePoints = 50;
  Open();
  ASSERT_EQ(SelectedRoute, big);
  // Showing a marked route marks its waypoints.
  EXPECT_EQ(CurrentWaypoints->UploadCount(), 22);
  EXPECT_TRUE(form->RouteListBox->isVisibleTo(form));
  EXPECT_TRUE(form->Memo2->isVisibleTo(form));
  EXPECT_FALSE(form->Edits[0]->isVisibleTo(form));
  // The fields are filled even while hidden.
  EXPECT_EQ(Text(form->Edits[19]), "P20");
  EXPECT_EQ(form->RouteListBox->count(), 22);
  // Un-marking the route leaves the waypoints marked.
  form->CheckBox3->setChecked(false);
  EXPECT_FALSE(big->Upload);
  EXPECT_EQ(CurrentWaypoints->UploadCount(), 22);
  form->UnmarkAllClick();
  form->MarkAllRoutesClick();
  EXPECT_TRUE(other->Upload);
  EXPECT_TRUE(form->CheckBox3->isChecked());

  // A point of a deleted waypoint: not shown, one error per showing.
  CurrentWaypoints->Delete(2);
  // Two showings follow, FillRouteTree and ShowRoute, and each reports the missing waypoint once.
  prompt.Expect(prompt::Answer::Ok, "Can not find this (nr=2) WayPoint !")
      .Expect(prompt::Answer::Ok, "Can not find this (nr=2) WayPoint !");
  SelectedRoute = form->FillRouteTree(other);
  EXPECT_EQ(form->RouteListBox->count(), 1);
  form->ShowRoute();
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(ManagerTest, KmlClipboardAndDetails) {
  Point(1, "ALPHA", "", true);
  Point(2, "BRAVO", "", true);
  TRouteRec* one = Route(1, At(2012, 1, 1), {1}, true);
  TRouteRec* two = Route(2, At(2012, 2, 1), {1, 2}, true);
  Open();
  SelectedRoute = form->FillRouteTree(one);
  prompt.Expect(prompt::Answer::Ok, "Route incomplete,\rat least two WayPoints in a Route required.");
  form->RouteGooglePanelClick();
  EXPECT_TRUE(system.opened.empty());
  SelectedRoute = form->FillRouteTree(two);
  form->RouteGooglePanelClick();
  // The file goes into the program directory, which SetUp points at the temporary folder.
  const std::string kml = dir.file("zorvant.kml");
  ASSERT_EQ(system.opened, std::vector<std::string>{kml});
  EXPECT_NE(ReadFile(kml).find("ALPHA - BRAVO"), std::string::npos);
  // A full disk: the older file is not shown as this route (a point renamed, so
  // that there is something to write).
  const std::string older = ReadFile(kml);
  CurrentWaypoints->Rename(CurrentWaypoints->FindByNumber(2), "CHARLY");
  prompt.Expect(prompt::Answer::Ok, "Route incomplete or disk acces problems");
  {
    // The braces keep the limit to this one call. Sixteen bytes are too few for the file, so the
    // write fails.
    FileSizeLimit limit(16);
    form->RouteGooglePanelClick();
  }
  EXPECT_EQ(system.opened.size(), 1u);
  // A failed write leaves the earlier file complete instead of half overwritten.
  EXPECT_EQ(ReadFile(kml), older);

  form->BitBtn3Click();
  std::string want;
  // Each line of the report ends with a line feed, the last one too.
  for (const std::string& l : ClipboardReport(CurrentWaypoints.get(), CurrentRoutes.get())) want += l + "\n";
  EXPECT_EQ(FromQ(QGuiApplication::clipboard()->text()), want);
  EXPECT_NE(want.find("CUMULATIVE RESULT"), std::string::npos);

  // The details dialog runs on the selected route, not locked.
  prompt.ModalAnswer([](void* d) {
    EXPECT_EQ(static_cast<QDialog*>(d)->objectName(), "RouteDetailsForm");
    return int(QDialog::Rejected);
  });
  form->MdetailsClick();
}

// ---------------------------------------------------------------------------
// Upload to a pseudo-terminal GPS on COM1.

class UploadWindowTest : public ManagerTest {
 protected:
  void SetUp() override {
    // Runs first because it resets the connection settings and the test mode that the upload
    // depends on.
    ManagerTest::SetUp();
    ASSERT_TRUE(pty.ok());
    ports::SetDevice(0, pty.SlavePath());
    // The upload runs inside the button click, on the same thread as the test. Each of its waits
    // comes here, where events are handled and the bytes sent so far are collected. The hook of
    // the test runs last, so it sees the latest bytes and can act in the middle of the upload.
    wait.onStep = [this] {
      Pump(2);
      wire += pty.Read(0);
      if (onStep) onStep();
    };
  }
  // The data of the recorded QL880 upload.
  void ReferenceData() {
    // The recorded files hold exactly these names, comments and points, so a change here breaks
    // the byte comparisons.
    for (int i = 1; i <= 3; ++i) Point(i, "W" + std::to_string(i), "POINT " + std::to_string(i), true);
    const std::vector<std::vector<int32_t>> pts = {{1, 2}, {2, 3}, {1, 3}, {3, 1}, {3, 2, 1}};
    // Routes 2, 3 and 5 are marked, on consecutive days.
    for (int i = 1; i <= 5; ++i) Route(i, 41000 + i, pts[i - 1], i == 2 || i == 3 || i == 5);
  }
  // Collects what is still on its way after the click has returned; without it the end of the
  // upload could be missing from the comparison.
  void Drain() {
    for (int i = 0; i < 20; ++i) {
      Pump(5);
      wire += pty.Read(5);
    }
  }

  Pty pty;
  std::string wire;
  std::function<void()> onStep;
};

TEST_F(UploadWindowTest, QL880WireAsRecorded) {
  ReferenceData();
  Open();
  form->SetUploadAllowed(true);
  prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn");
  form->SendPointsBtnClick();
  Drain();
  EXPECT_FALSE(form->SerialPortNG1->Active());
  EXPECT_EQ(WaitForm, nullptr);
  std::string expected;
  ASSERT_TRUE(reference::ReadAll(reference::Path("upload_ql880.txt"), expected));
  // The link test's CR comes first.
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.substr(0, 1), "\r");
  EXPECT_EQ(wire.substr(1), expected);
  std::vector<int32_t> indexes;
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) indexes.push_back(r->UploadIndex);
  // Only marked routes get an index, counted from 0 in store order: 2, 3 and 5 become 0, 1 and 2,
  // and the others hold -1.
  EXPECT_EQ(indexes, (std::vector<int32_t>{-1, 0, 1, -1, 2}));
  EXPECT_EQ(FromQ(form->Panels[1]->text()).rfind("send : ", 0), 0u);
}

TEST_F(UploadWindowTest, GarminAt9600) {
  ReferenceData();
  GpsConnection.Com.DeviceType = 3;
  // The settings have to be in place before Open, as the window sets up its port from them; the
  // speed is checked right after.
  GpsConnection.Com.Garmin.GRMprotocol = 1;
  Open();
  EXPECT_EQ(form->SerialPortNG1->BaudRate(), 9600);
  form->SetUploadAllowed(true);
  prompt.Expect(prompt::Answer::Yes, "Make sure your device is set to Garmin Protocol");
  form->SendPointsBtnClick();
  Drain();
  std::string expected;
  ASSERT_TRUE(reference::ReadAll(reference::Path("upload_garmin.bin"), expected));
  ASSERT_FALSE(wire.empty());
  // The first byte belongs to the link test and is not in the recording.
  EXPECT_EQ(wire.substr(1), expected);
}

TEST_F(UploadWindowTest, NoLinkNothingSent) {
  ReferenceData();
  // The AIS receiver is set to the same port as the GPS and has delivered data, so the link test
  // ends before anything is sent.
  AisConnection.DataSeen = 1;
  AisConnection.Com.port = 0;
  Open();
  form->SetUploadAllowed(true);
  prompt.Expect(prompt::Answer::Ok, "AIS uses the same Com Port as the GPS")
      .Expect(prompt::Answer::Ok, "Not connected");
  form->SendPointsBtnClick();
  Drain();
  EXPECT_EQ(wire, "");

  AisConnection.DataSeen = 0;
  ports::SetDevice(0, dir.file("no-such-device"));
  // The port was set up when the window opened, so it has to be configured again to pick up the
  // other device.
  ConfigureSerialPort(*form->SerialPortNG1, GpsConnection.Com, 1);
  prompt
      .Expect(prompt::Answer::Ok,
              "No data received from GPS at COM1 (" + dir.file("no-such-device") + "),\rcheck the connection.")
      .Expect(prompt::Answer::Ok, "Not connected");
  form->SendPointsBtnClick();
  EXPECT_EQ(wire, "");
  EXPECT_FALSE(form->Uploading());
}

TEST_F(UploadWindowTest, TestModeSimulatesWithoutAGps) {
  ReferenceData();
  TestMode = 1;
  ports::SetDevice(0, dir.file("no-such-device"));
  Open();
  form->SetUploadAllowed(true);
  // The failed link is still reported first. In test mode the upload then goes on, with the
  // sentences written to the log instead of the port.
  prompt.Expect(prompt::Answer::Ok, "No data received from GPS")
      .Expect(prompt::Answer::Ok, "Not connected")
      .Expect(prompt::Answer::Yes, "Start uploading all marked data ?");
  form->SendPointsBtnClick();
  const std::string log = ReadFile(dir.file(SendLogName));
  EXPECT_NE(log.find("sending WAYPOINTS"), std::string::npos);
  EXPECT_NE(log.find("send simulate : $CCWPL,5211.125,N"), std::string::npos);
  EXPECT_NE(log.find("sending ROUTES"), std::string::npos);
  EXPECT_NE(log.find("send simulate : $CCRTE,4,1,C,02"), std::string::npos);
  // Every sentence of a route, as the device would get them.
  EXPECT_NE(log.find("send simulate : $CCRTE,4,4,C,02"), std::string::npos);
}

TEST_F(UploadWindowTest, NamesUpperCasedAfterTheUpload) {
  TWayPointRec* haven = Point(1, "haven", "", true);
  Open();
  form->SetUploadAllowed(true);
  prompt.Answer(prompt::Answer::Yes);
  form->SendPointsBtnClick();
  EXPECT_EQ(haven->Data.Name, "HAVEN");
  // The lookup by name has to follow the change to capitals, too.
  EXPECT_EQ(CurrentWaypoints->FindByName("HAVEN"), haven);
}

// A failed link test closes the port as every other way out does.
TEST_F(UploadWindowTest, FailedLinkTestClosesThePort) {
  ReferenceData();
  AisConnection.DataSeen = 1;
  AisConnection.Com.port = 0;
  Open();
  form->SetUploadAllowed(true);
  // Opened by hand, so that there is an open port for the failed test to close.
  ASSERT_TRUE(form->SerialPortNG1->Open());
  prompt.Expect(prompt::Answer::Ok, "AIS uses the same Com Port as the GPS")
      .Expect(prompt::Answer::Ok, "Not connected");
  form->SendPointsBtnClick();
  EXPECT_FALSE(form->SerialPortNG1->Active());
  EXPECT_FALSE(form->Uploading());
}

// While the upload runs, the menu commands are refused through their
// actions; a hang-up during the routes stops it with the rest unsent.
TEST_F(UploadWindowTest, MenuRefusedAndHangUpDuringTheRoutes) {
  ReferenceData();
  Open();
  form->show();
  form->SetUploadAllowed(true);
  bool tried = false;
  onStep = [&] {
    // Waits also happen during the link test, before the upload proper begins.
    if (!form->Uploading()) return;
    // The hook runs at every wait, but the commands are tried just once.
    if (!tried) {
      tried = true;
      for (const char* name : {"WPNewClick", "NewRouteClick", "WPConvertChartDatumClick"})
        Child<QAction>(form, name)->trigger();
      EXPECT_EQ(CurrentWaypoints->Count, 3);
      EXPECT_EQ(CurrentRoutes->Count, 5);
    }
    // Cut off at the first sentence of route 01: route 00 has gone out by then, and route 02 must
    // never appear.
    if (wire.find("RTE,4,1,C,01") != std::string::npos) pty.Hangup();
  };
  prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn")
      .Expect(prompt::Answer::Ok, "Serial communication error,\rcheck the connection with the GPS");
  form->SendPointsBtnClick();
  Drain();
  EXPECT_TRUE(tried);
  EXPECT_NE(wire.find("RTE,4,1,C,00"), std::string::npos);
  EXPECT_EQ(wire.find("RTE,4,1,C,02"), std::string::npos);
  EXPECT_FALSE(form->Uploading());
  EXPECT_FALSE(form->SerialPortNG1->Active());
  // The controls are locked during the upload and must work again after the failure.
  EXPECT_TRUE(form->findChild<QWidget*>("ContentPanel")->isEnabled());
}

TEST_F(UploadWindowTest, HangUpStopsTheUploadAndTheWindowStaysUsable) {
  // The names are in small letters because a waypoint gets its capitals as it is sent; the case
  // then shows how far the upload came.
  for (int i = 1; i <= 4; ++i) Point(i, "w" + std::to_string(i), "", true);
  Open();
  form->show();
  form->SetUploadAllowed(true);
  bool tried = false;
  onStep = [&] {
    // Waits until the second waypoint is on the wire, so that the calls below run in the middle of
    // the upload.
    if (!form->Uploading() || wire.find("W2") == std::string::npos) return;
    if (!tried) {
      tried = true;
      // A second click is refused while the upload runs; a close asks it
      // to stop and the window stays.
      form->SendPointsBtnClick();
      form->BitBtn1Click();
      form->close();
      form->reject();
      EXPECT_TRUE(form->isVisible());
    }
    pty.Hangup();
  };
  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Ok, "Serial communication error,\rcheck the connection with the GPS");
  form->SendPointsBtnClick();
  EXPECT_TRUE(tried);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Name, "W2");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(4)->Data.Name, "w4");  // never sent
  EXPECT_FALSE(form->Uploading());
  EXPECT_TRUE(form->findChild<QWidget*>("ContentPanel")->isEnabled());
  EXPECT_TRUE(form->isVisible());
  // With the upload over, the same button that was refused before closes the window.
  form->BitBtn1Click();
  EXPECT_FALSE(form->isVisible());
}

// The far end goes mid-upload: the upload stops at that waypoint with the
// cause and what went, the progress window goes; a second upload to a
// device that is there again sends everything.
TEST_F(UploadWindowTest, AGpsGoneMidUploadStopsItAtThePointAndASecondOneGoes) {
  for (int i = 1; i <= 6; ++i) Point(i, "W" + std::to_string(i), "", true);
  Route(1, At(2012, 1, 1), {1, 2}, true);
  Route(2, At(2012, 1, 2), {3, 4}, true);
  Open();
  form->show();
  form->SetUploadAllowed(true);
  // Gone after the LF before waypoint 3's line.
  onStep = [&] {
    // The line of W2 ends with CR LF and one more LF comes before the next waypoint, so this
    // ending marks the gap before W3. The size check keeps substr within the text.
    if (wire.find(",W2 ") != std::string::npos && wire.size() > 3 && wire.substr(wire.size() - 3) == "\r\n\n")
      pty.Hangup();
  };
  prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn")
      .Expect(prompt::Answer::Ok,
              "Serial communication error,\rcheck the connection with the GPS\rThe upload stopped at waypoint 3 of 6 "
              "(W3): the device went away (");
  form->SendPointsBtnClick();
  EXPECT_EQ(prompt.Pending(), 0u);
  // The scripted text stops at the bracket where the cause begins, so the rest of the message is
  // checked in the record of the prompts.
  EXPECT_NE(prompt.Records().back().text.find("\r2 waypoints and 0 routes were sent"), std::string::npos);
  EXPECT_EQ(prompt.Records().back().kind, prompt::Kind::Error);
  // Routes follow the waypoints, so an upload that stops at a waypoint has sent none.
  EXPECT_EQ(wire.find("RTE"), std::string::npos);
  EXPECT_EQ(WaitForm, nullptr);
  EXPECT_FALSE(form->Uploading());
  EXPECT_FALSE(form->SerialPortNG1->Active());

  Pty again;
  ASSERT_TRUE(again.ok());
  ports::SetDevice(0, again.SlavePath());
  ConfigureSerialPort(*form->SerialPortNG1, GpsConnection.Com, 1);
  std::string second;
  // Replaces the hook of the fixture, which read the old terminal and would run the hang-up again.
  wait.onStep = [&] {
    Pump(2);
    second += again.Read(0);
  };
  prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn");
  form->SendPointsBtnClick();
  for (int i = 0; i < 20; ++i) {
    Pump(5);
    second += again.Read(5);
  }
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_NE(second.find(",W6 "), std::string::npos);
  // The fourth of four sentences of the second route: the upload went through to its end.
  EXPECT_NE(second.find("RTE,4,4,C,01"), std::string::npos);
  EXPECT_EQ(WaitForm, nullptr);
}

// The progress window's Cancel, its close and the window's own close or
// Escape each stop the upload after the waypoint being sent and say what
// went; the progress window stays until then.
TEST_F(UploadWindowTest, CancelStopsAfterTheWaypointAndSaysWhatWent) {
  for (int i = 1; i <= 6; ++i) Point(i, "W" + std::to_string(i), "", true);
  Route(1, At(2012, 1, 1), {1, 2}, true);
  Open();
  form->show();
  form->SetUploadAllowed(true);
  // Four ways to ask for the same stop. All of them run on one window, so each round also shows
  // that the window can upload again after a cancel.
  const struct {
    const char* name;
    std::function<void(TDatabaseForm*)> cancel;
  } ways[] = {
      {"Cancel", [](TDatabaseForm*) { WaitForm->CancelButton->click(); }},
      {"closing the progress window",
       [](TDatabaseForm*) {
         // The close is refused and taken as a request to stop; the progress window must stay
         // until the waypoint is finished.
         EXPECT_FALSE(WaitForm->close());
         EXPECT_TRUE(WaitForm->isVisible());
       }},
      {"closing the window", [](TDatabaseForm* f) { EXPECT_FALSE(f->close()); }},
      {"Escape on the window", [](TDatabaseForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Otherwise the W2 of the previous round would trigger the cancel at the first wait.
    wire.clear();
    bool asked = false;
    onStep = [&] {
      // Asks only once, as soon as W2 is on the wire. W2 is still completed, which makes 2 of 6,
      // and W3 is never begun.
      if (!asked && wire.find(",W2 ") != std::string::npos) {
        asked = true;
        ASSERT_TRUE(WaitForm);
        EXPECT_TRUE(WaitForm->CancelButton->isVisible());
        EXPECT_TRUE(WaitForm->isVisible());
        way.cancel(form);
      }
    };
    prompt.Expect(prompt::Answer::Yes, "Routes will be renumbered from 00 to nn")
        .Expect(prompt::Answer::Ok, "Upload cancelled: 2 of 6 waypoints and 0 of 1 routes sent");
    form->SendPointsBtnClick();
    Drain();
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(wire.find(",W3 "), std::string::npos);
    EXPECT_EQ(wire.find("RTE"), std::string::npos);
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_FALSE(form->Uploading());
    EXPECT_TRUE(form->isVisible());
  }
  form->BitBtn1Click();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace

// Every renumbering door asks the chart to show the new names.
TEST_F(ManagerTest, DetailsRenumberRefreshesChart) {
  Point(1, "ALPHA", "", true);
  Point(2, "BRAVO", "", true);
  Route(2, At(2012, 1, 1), {1, 2}, true);
  TRouteRec* three = Route(3, At(2012, 2, 1), {2, 1}, true);
  Open();
  SelectedRoute = form->FillRouteTree(three);
  // Only the refreshes caused by the details dialog are to count.
  refreshes.clear();
  prompt.ModalAnswer([](void* d) {
    auto* dialog = static_cast<QDialog*>(d);
    auto* speed = dialog->findChild<QLineEdit*>("Edit3");
    EXPECT_NE(speed, nullptr);
    if (speed) {
      speed->setText("7.5");
      // Setting the text from code does not emit this signal in Qt, so it is sent by hand, as if
      // the user had left the field.
      emit speed->editingFinished();
    }
    return int(QDialog::Accepted);
  });
  form->MdetailsClick();
  EXPECT_EQ(three->Speed, 7.5);
  // Routes 2 and 3 close up to 1 and 2, so this one is now the second.
  EXPECT_EQ(three->Name, RouteNumberName(2));
  ASSERT_FALSE(refreshes.empty());
  EXPECT_EQ(refreshes.back(), ChartRefreshKind::Routes);
}

// With a waypoint and a route shown, the boxes take the height they need
// and the lists the rest: their own height, or all that the screen leaves.
TEST_F(ManagerTest, ListsTakeTheFreeHeight) {
  // All forty names fall under tab "a", so the list has good use for extra height.
  for (int i = 1; i <= 40; ++i) Point(i, "A" + std::to_string(i));
  Open();
  form->show();
  Select(CurrentWaypoints->FindByName("A1"));
  form->FillRouteTree(Route(1, 45000.5, {1, 2}));
  // The layout is settled by events, so the sizes are right only after this.
  QApplication::processEvents();
  ASSERT_TRUE(form->WaypointDataGroupBox->isVisible() && form->RouteGroupBox->isVisible());
  // The taller of the two boxes sets the height for both.
  const int boxes = std::max(form->WaypointDataGroupBox->sizeHint().height(), form->RouteGroupBox->sizeHint().height());
  EXPECT_EQ(form->RouteGroupBox->height(), boxes);
  const int screen = form->screen()->availableGeometry().height();
  // A list passes if it got its full height or if the window already fills the screen, so the
  // result does not depend on the screen size.
  for (QWidget* list : {static_cast<QWidget*>(form->TabListBox1), static_cast<QWidget*>(form->TreeView1)})
    EXPECT_TRUE(list->height() >= list->sizeHint().height() || form->frameGeometry().height() >= screen)
        << FromQ(list->objectName()) << " " << list->height() << " of " << form->height();
}
