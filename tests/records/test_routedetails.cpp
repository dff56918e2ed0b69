/*
 * Drives the route details dialog through its named widgets and public methods, then checks what
 * the widgets show and what ends up in the route record. The dialog edits the record handed to
 * SetRoute in place, so tests read the fixture's route straight after a click and GetRoute only
 * for a copy and the changed flag. Shared state is global: the waypoint and route stores, the
 * server id and the simulation speed. Tests call SetRoute first and fire Timer1Timer by hand
 * instead of waiting for the timer. Scripted prompt answers must be queued before the step that
 * raises the prompt.
 */
#include "records/routedetails.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "QtTestSupport.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/SimulateRec.h"
#include "core/Unitlib.h"
#include "core/dd_waypoint.h"
#include "records/PolarData.h"
#include "ui/QtText.h"

namespace {

// An invalid date is reported as a non-fatal failure, because ASSERT cannot be used in a function
// that returns a value; the caller still gets v.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime v = 0;
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
  return v;
}

// Empty parts are kept, so blank lines count in comparisons and an empty memo gives one empty
// string, not an empty vector.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
  std::vector<std::string> out;
  for (const QString& l : memo->toPlainText().split('\n')) out.push_back(FromQ(l));
  return out;
}

// Each test gets fresh stores, a temporary program directory and a three-point route. The form is
// a local of the test body, so it is destroyed before TearDown resets the stores it works on.
class RouteDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    SetRecordDialogFormats();
    // With id 0, SetRoute neither starts the comparison timer nor shows the status bar, so the
    // tests stay offline unless they set an id themselves.
    MySqlServerId = 0;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    // Three points along the meridian 4° E, heading north.
    AddPoint(1, "HAVENH", "5200.000", "harbour");
    AddPoint(2, "BUOY", "5205.000", "");
    // Latitudes are written as degrees followed by minutes: 5212.500 is 52 degrees 12.5 minutes,
    // or 52 + 12.5/60 = 52.208333, the figure the KML test looks for.
    AddPoint(3, "MARINA", "5212.500", "berth 7");
    route.Number = 3;
    route.Name = "03";
    route.Points = std::make_unique<TIntList>();
    // The first number is the place in the route, the second the waypoint number. Here they
    // coincide; the KML test uses Add(1, 4) to put waypoint 4 first.
    for (int k = 1; k <= 3; ++k) route.Points->Add(k, k);
    route.When = At(2012, 6, 1, 10, 0, 0);
    // 0 makes the planned time the departure, 1 the arrival.
    route.DepartArrival = 0;
    route.Speed = 5;
    route.Upload = false;
  }
  void TearDown() override {
    CurrentRoutes.reset();
    CurrentWaypoints.reset();
    paths::SetProgramDir("");
  }
  // ASSERT_NE leaves only this helper when Add returns null; the calling test runs on with the
  // failure recorded.
  void AddPoint(int n, const std::string& name, const std::string& lat, const std::string& comment) {
    TWayPointRec w;
    w.Number = n;
    w.Data.Name = name;
    w.Data.Pos = {lat, 'N', "00400.000", 'E'};
    w.Data.Comment = comment;
    w.Upload = false;
    ASSERT_NE(CurrentWaypoints->Add(w), nullptr);
  }
  TempDir dir;
  FakeSystem system;
  ScriptedPrompt prompt;
  TRouteRec route;
};

TEST_F(RouteDetailsTest, ControlsAndTexts) {
  TRouteDetailsForm form;
  EXPECT_EQ(form.windowTitle(), "Route details");
  // These are Qt object names, which the lookups by string depend on, so renaming one in the form
  // breaks tests without a compile error.
  for (const char* name : {"Panel1", "Memo1", "Memo2", "Memo2Panel", "TabControl1", "ReverseCheckBox", "GroupBox1",
                           "DateTimePicker2", "DateTimePicker1", "Edit3", "CheckBox1", "CheckBox2", "CheckBox3",
                           "GooglePanel", "Image1", "BitBtn1", "BitBtn2", "StatusBar", "Timer1"})
    EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
  EXPECT_EQ(Child<QTabBar>(&form, "TabControl1")->tabText(0), "Route Details");
  EXPECT_EQ(Child<QTabBar>(&form, "TabControl1")->tabText(1), "Waypoint Details");
  EXPECT_EQ(Child<QLabel>(&form, "Memo2Panel")->text(), "Waypoint Details");
  EXPECT_EQ(Child<QCheckBox>(&form, "ReverseCheckBox")->text(), "Reverse Route");
  EXPECT_EQ(Child<QGroupBox>(&form, "GroupBox1")->title(), "Planner");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit3")->toolTip(), "0 .. 550 knots");
  EXPECT_EQ(Child<QCheckBox>(&form, "CheckBox1")->text(), "departure");
  EXPECT_EQ(Child<QCheckBox>(&form, "CheckBox2")->text(), "arrival");
  EXPECT_EQ(Child<QCheckBox>(&form, "CheckBox3")->text(), "Marked for GPS-upload");
  EXPECT_EQ(Child<QPushButton>(&form, "BitBtn1")->text(), "Close");
  EXPECT_EQ(Child<QPushButton>(&form, "BitBtn2")->text(), "Recalculate");
  auto* timer = Child<QTimer>(&form, "Timer1");
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(timer->isActive());  // started only by a SetRoute with a server entry and a named route
  EXPECT_TRUE(form.StatusBar->isHidden());
}

TEST_F(RouteDetailsTest, ShowsThePlanAndSwitchesAreas) {
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  // The expected texts come from ComputeRoutePlan itself, so this checks that the form shows the
  // plan, not that the plan's figures are right.
  EXPECT_EQ(FromQ(form.windowTitle()), ComputeRoutePlan(route, CurrentWaypoints.get(), false).Caption);
  EXPECT_EQ(Lines(form.Memo1), ComputeRoutePlan(route, CurrentWaypoints.get(), false).Legs);
  EXPECT_EQ(Lines(form.Memo2), ComputeRoutePlan(route, CurrentWaypoints.get(), false).Waypoints);
  EXPECT_EQ(form.Edit3->text(), "5");
  EXPECT_EQ(form.DateTimePicker2->date(), QDate(2012, 6, 1));
  EXPECT_EQ(form.DateTimePicker1->time(), QTime(10, 0, 0));
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_FALSE(form.CheckBox3->isChecked());
  // The form is not shown here, so isVisible would be false for every child. isHidden reads the
  // widget's own flag and works without a window.
  EXPECT_FALSE(form.Memo1->isHidden());
  EXPECT_TRUE(form.Memo2->isHidden());

  form.TabControl1->setCurrentIndex(1);
  EXPECT_TRUE(form.Memo1->isHidden());
  EXPECT_FALSE(form.Memo2->isHidden());
  EXPECT_FALSE(form.Memo2Panel->isHidden());

  form.ReverseCheckBox->click();
  EXPECT_EQ(Lines(form.Memo2), ComputeRoutePlan(route, CurrentWaypoints.get(), true).Waypoints);
  EXPECT_NE(form.windowTitle().indexOf("(reverse)"), -1);
}

TEST_F(RouteDetailsTest, LockedPlanner) {
  TRouteDetailsForm form;
  form.SetRoute(route, true);
  EXPECT_EQ(form.GroupBox1->title(), "Planner (locked)");
  EXPECT_FALSE(form.GroupBox1->isEnabled());
  EXPECT_TRUE(form.BitBtn2->isHidden());
  EXPECT_FALSE(form.CheckBox3->isEnabled());
}

TEST_F(RouteDetailsTest, PlannerControlsWriteIntoTheRoute) {
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  // Starts as true so that the check fails if GetRoute leaves the flag untouched instead of
  // clearing it.
  bool changed = true;
  TRouteRec copy;
  form.GetRoute(copy, changed);
  EXPECT_FALSE(changed);

  form.CheckBox2->click();
  EXPECT_EQ(route.DepartArrival, 1);
  EXPECT_FALSE(form.CheckBox1->isChecked());
  form.CheckBox2->click();  // unchecking changes nothing
  EXPECT_EQ(route.DepartArrival, 1);
  form.CheckBox1->click();
  EXPECT_EQ(route.DepartArrival, 0);
  EXPECT_FALSE(form.CheckBox2->isChecked());
  // Leaves arrival chosen, so that the time set below must appear on the ARRIVAL line.
  form.CheckBox2->click();

  const QString before = form.Memo1->toPlainText();
  form.DateTimePicker2->setDate(QDate(2012, 6, 3));
  EXPECT_EQ(ShortDateLongTimeText(route.When), "2012-06-03 10:00:00");
  EXPECT_EQ(form.Memo1->toPlainText(), before);  // the date alone does not recompute
  form.DateTimePicker1->setTime(QTime(18, 30, 0));
  EXPECT_EQ(ShortDateLongTimeText(route.When), "2012-06-03 18:30:00");
  EXPECT_NE(form.Memo1->toPlainText().indexOf("ARRIVAL  \t2012-06-03 18:30:00"), -1);

  form.Edit3->setText("6.5");
  form.BitBtn2->click();
  // 6.5, like the 7.5 used elsewhere, has an exact binary form, so comparing doubles for equality
  // is sound.
  EXPECT_EQ(route.Speed, 6.5);

  form.GetRoute(copy, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(copy.When, route.When);
  EXPECT_EQ(copy.DepartArrival, 1);
  EXPECT_EQ(copy.Speed, 6.5);
}

TEST_F(RouteDetailsTest, SpeedResetIsTheSimulationSpeedAsAPlainNumber) {
  struct Row {
    double simulation;
    const char* field;
  };
  // The valid range excludes 0 and includes 550. A simulation speed inside it is used as it
  // stands, 5.5 keeping its decimal, while 0, 600 and -1 fall back to 5.
  for (const Row& r : {Row{12, "12"}, Row{550, "550"}, Row{0, "5"}, Row{5.5, "5.5"}, Row{600, "5"}, Row{-1, "5"}}) {
    SCOPED_TRACE(r.simulation);
    EXPECT_EQ(SpeedResetText(r.simulation), r.field);
    SimulationStart.Speed = r.simulation;
    TRouteDetailsForm form;
    form.SetRoute(route, false);
    prompt.Expect(prompt::Answer::Ok, "Valid value <0,550] knots!");
    // 0 is refused, which raises the prompt and makes Edit3Exit put the reset text in the field.
    form.Edit3->setText("0");
    form.Edit3Exit();
    EXPECT_EQ(form.Edit3->text(), r.field);
  }
  // The simulation speed is a global that TearDown does not restore.
  SimulationStart.Speed = 0;
}

TEST_F(RouteDetailsTest, ComparisonTimerNeedsAnEntryAndAName) {
  TSQLlogin login;
  login.Index = 1;
  login.ServerName = "test";
  login.Host = "127.0.0.1";
  login.User = "nobody";
  // The list goes into the temporary directory that SetUp made the program directory.
  ASSERT_TRUE(MySqlWriteServerList(dir.file(MySqlServerFile), {login}));
  struct Row {
    int32_t serverId;
    const char* name;
    bool started;
  };
  // The status bar depends on the server id alone, the timer on the name as well: the second row
  // shows the bar but starts no timer.
  for (const Row& r : {Row{0, "03", false}, Row{1, "", false}, Row{1, "03", true}}) {
    SCOPED_TRACE(std::to_string(r.serverId) + " '" + r.name + "'");
    MySqlServerId = r.serverId;
    route.Name = r.name;
    TRouteDetailsForm form;
    EXPECT_FALSE(form.Timer1->isActive());
    form.SetRoute(route, false);
    EXPECT_EQ(form.Timer1->isActive(), r.started);
    EXPECT_EQ(form.StatusBar->isHidden(), r.serverId == 0);
  }
  MySqlServerId = 0;
}

TEST_F(RouteDetailsTest, EveryWayOutRunsTheCloseSteps) {
  for (const int way : {0, 1, 2}) {
    SCOPED_TRACE(way);
    // The round before left 7.5 in the shared route, which would hide a missing change in this
    // one.
    route.Speed = 5;
    TRouteDetailsForm form;
    form.SetRoute(route, false);
    // Without showing the form first, the later check that it is no longer visible would pass for
    // nothing.
    form.show();
    form.Edit3->setText("7.5");  // typed, not yet left
    if (way == 0) {
      QTest::keyClick(&form, Qt::Key_Escape);
    } else if (way == 1) {
      QCloseEvent close;
      // Sending the event directly bypasses QWidget::close, so the hiding has to come from the
      // form's own close handling.
      QApplication::sendEvent(&form, &close);
    } else {
      form.BitBtn1->click();
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(route.Speed, 7.5);
    bool changed = false;
    TRouteRec copy;
    form.GetRoute(copy, changed);
    EXPECT_TRUE(changed);
  }
}

TEST_F(RouteDetailsTest, SpeedFieldRefusesBadValues) {
  SimulationStart.Speed = 4;
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {{"0", "Valid value <0,550] knots!"},
               {"600", "Valid value <0,550] knots!"},
               {"abc", "Number value expected"},
               {"", "Number value expected"}};
  // Numbers out of range and text that is no number, the empty field included, get different
  // messages, but both end with the simulation speed 4 in field and route.
  for (const Case& c : cases) {
    prompt.Expect(prompt::Answer::Ok, c.message);
    // Set again for each case, since the previous one already left 4 and a missing write would go
    // unnoticed.
    route.Speed = 9;
    form.Edit3->setText(c.text);
    form.Edit3Exit();
    EXPECT_EQ(form.Edit3->text(), "4") << c.text;
    EXPECT_EQ(route.Speed, 4) << c.text;
  }
  form.Edit3->setText("550");
  form.Edit3Exit();
  EXPECT_EQ(route.Speed, 550);
  SimulationStart.Speed = 0;
}

TEST_F(RouteDetailsTest, UploadMark) {
  TRouteRec empty;
  empty.Points = std::make_unique<TIntList>();
  empty.Upload = false;
  {
    TRouteDetailsForm form;
    form.SetRoute(empty, false);
    form.CheckBox3->click();
    // A route without points does not take the mark.
    EXPECT_FALSE(empty.Upload);
  }
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  form.CheckBox3->click();
  EXPECT_TRUE(route.Upload);
  // Marking the route also marks the waypoints it uses. After unmarking, only the route's own flag
  // is checked.
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(CurrentWaypoints->FindByNumber(n)->Upload) << n;
  form.CheckBox3->click();
  EXPECT_FALSE(route.Upload);
}

TEST_F(RouteDetailsTest, KmlNeedsTwoPoints) {
  CurrentRoutes->Add(route);
  TRouteRec one = route;
  // The copy must own its list of points: clearing it may not touch route, which is exported below
  // with all three.
  one.Points->Clear();
  one.Points->Add(1, 1);
  {
    TRouteDetailsForm form;
    form.SetRoute(one, false);
    prompt.Expect(prompt::Answer::Ok, "Route incomplete,\rat least two WayPoints in a Route required.");
    form.GooglePanelClick();
    EXPECT_TRUE(system.opened.empty());
  }
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  form.Image1->click();
  const std::string file = paths::Join(dir.path(), "zorvant.kml");
  // Fatal on purpose, because the next line indexes the first entry.
  ASSERT_EQ(system.opened.size(), 1u);
  EXPECT_EQ(system.opened[0], file);
  EXPECT_NE(ReadFile(file).find("HAVENH"), std::string::npos);
}

TEST_F(RouteDetailsTest, KmlIsTheDialogsOwnRoute) {
  AddPoint(4, "NOORD", "5300.000", "");
  AddPoint(5, "ZUID", "5100.000", "");
  TRouteRec other;
  other.Number = 9;
  other.Name = "03";  // the same name, other points
  other.Points = std::make_unique<TIntList>();
  other.Points->Add(1, 4);
  other.Points->Add(2, 5);
  other.When = route.When;
  other.Speed = 5;
  const std::string file = paths::Join(dir.path(), "zorvant.kml");
  for (const bool inStore : {true, false}) {
    SCOPED_TRACE(inStore ? "in the store" : "outside the store");
    // In the second round the store holds only the other route, so a lookup there by name could
    // not find the right points.
    CurrentRoutes->Clear();
    if (inStore) CurrentRoutes->Add(route);
    CurrentRoutes->Add(other);  // newer: found first by name
    TRouteDetailsForm form;
    form.SetRoute(route, false);
    form.GooglePanelClick();
    const std::string kml = ReadFile(file);
    // Coordinates are longitude, then latitude. The line end is part of the search text because
    // "4,52" alone would also match MARINA's 4,52.208333.
    EXPECT_NE(kml.find("      4,52\r\n"), std::string::npos) << kml;     // HAVENH
    EXPECT_NE(kml.find("      4,52.208333"), std::string::npos) << kml;  // MARINA
    EXPECT_EQ(kml.find("      4,53\r\n"), std::string::npos) << kml;     // not the other route's NOORD
  }
  EXPECT_EQ(system.opened.size(), 2u);
}

TEST_F(RouteDetailsTest, WithoutServerNothingIsAskedAtClose) {
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  form.Edit3->setText("7");
  form.Timer1Timer();
  // -1 is the state when no comparison took place; the server tests expect 0 for a route the
  // server does not have.
  EXPECT_EQ(form.CompareState(), -1);
  form.BitBtn1->click();
  EXPECT_EQ(route.Speed, 7);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt.Records().empty());
}

// ---------------------------------------------------------------------------
// Against the test server started by tools/test.sh.

// A refused login and a closed port show the client's own text.
TEST_F(RouteDetailsTest, FailedLoginShowsTheClientsText) {
  TSQLlogin login;
  REQUIRE_TEST_SERVER(login);
  TSQLlogin wrong = login, closed = login;
  wrong.Password += "x";
  closed.Host = "127.0.0.2";  // loopback, where the server does not listen
  const std::pair<TSQLlogin, const char*> cases[] = {{wrong, "Access denied"}, {closed, "Can't connect"}};
  // The timer handler runs the login at once, and the client's message must reach the second
  // status panel.
  for (const auto& [l, text] : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(MySqlWriteServerList(dir.file(MySqlServerFile), {l}));
    MySqlServerId = 1;
    TRouteDetailsForm form;
    form.SetRoute(route, false);
    form.Timer1Timer();
    EXPECT_FALSE(form.Session().Connected);
    const std::string shown = FromQ(form.StatusPanels[1]->text());
    EXPECT_NE(shown.find(text), std::string::npos) << shown;
    EXPECT_EQ(shown.find(wrong.Password), std::string::npos);
  }
  MySqlServerId = 0;
}

class RouteServerTest : public RouteDetailsTest {
 protected:
  // The base SetUp has to run first, since it creates the program directory setting and the route
  // changed here. Table preparation uses a connection of its own, closed before a form opens one.
  void SetUp() override {
    RouteDetailsTest::SetUp();
    TSQLlogin login;
    REQUIRE_TEST_SERVER(login);
    ASSERT_TRUE(MySqlWriteServerList(dir.file(MySqlServerFile), {login}));
    MySqlServerId = 1;
    TSQLdata s;
    std::string state, error, charset, server;
    ASSERT_TRUE(MySqlLoadLibrary(s, state, error)) << error;
    s.Login = login;
    MySqlConnect(s, charset, state, server, "route", error);
    ASSERT_NE(s.Connection, nullptr) << state << " " << error;
    // The table is created only if absent. Rows of the test's day are deleted before each test
    // rather than after it, so the last test's rows remain until the next SetUp.
    for (const char* sql :
         {"CREATE TABLE IF NOT EXISTS route (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,name VARCHAR(64) NOT "
          "NULL,routeday DATE NOT NULL,routetime TIME NOT NULL,depart_arrival INT NOT NULL,speed DECIMAL(5,2) NOT "
          "NULL,n INT NOT NULL,waypointlist VARCHAR(512) NOT NULL)",
          "DELETE FROM route WHERE routeday = '2031-07-01'"})
      EXPECT_TRUE(MySqlExecute(s, sql, error)) << sql << ": " << error;
    MySqlDisconnect(s);
    // Moves the route to the day that the clean-up and ServerRows select, keeping other rows out
    // of the results.
    route.When = At(2031, 7, 1, 10, 0, 0);
  }
  void TearDown() override {
    MySqlServerId = 0;
    RouteDetailsTest::TearDown();
  }
  // The columns of the server's rows of the test's day.
  std::vector<std::vector<std::string>> ServerRows(const std::string& columns) {
    // Reads through a separate session, so the result shows what the server stored and not what
    // the form believes.
    TSQLdata s;
    std::string state, error, charset, server;
    EXPECT_TRUE(MySqlLoadLibrary(s, state, error)) << error;
    EXPECT_TRUE(TestServerLogin(s.Login));
    MySqlConnect(s, charset, state, server, "route", error);
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(MySqlSelect(s, "SELECT " + columns + " FROM route WHERE routeday = '2031-07-01'", rows, error))
        << error;
    MySqlDisconnect(s);
    return rows;
  }
};

TEST_F(RouteServerTest, EscapeAfterATypedSpeedAsksTheUploadQuestion) {
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  ASSERT_TRUE(form.Timer1->isActive());
  form.Timer1Timer();
  ASSERT_TRUE(form.Session().Connected) << form.StatusPanels[1]->text().toStdString();
  EXPECT_EQ(form.CompareState(), 0);
  EXPECT_EQ(form.StatusPanels[2]->text(), "route not found on MySQL-server");
  form.show();
  form.Edit3->setText("7.5");
  // Queued before the key press because the question comes up while the form closes. The zero
  // pending count below proves that it was asked.
  prompt.Expect(prompt::Answer::No, "ROUTE not on server \rDo you want to upload the current local data");
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(route.Speed, 7.5);
  EXPECT_EQ(prompt.Pending(), 0u);
}

// The upload over a differing server row replaces it: Enter keeps the row.
TEST_F(RouteServerTest, EnterOnTheDifferingRowKeepsTheServerRoute) {
  const auto speeds = [this] {
    std::vector<std::string> out;
    for (const auto& r : ServerRows("speed")) out.push_back(r.at(0));
    return out;
  };
  // The first round finds no row and uploads 7.5. The second starts with that same speed, so the
  // difference arises only from the typed 9.0, and Enter takes the default answer.
  for (const char* speed : {"7.5", "9.0"}) {
    SCOPED_TRACE(speed);
    TRouteDetailsForm form;
    form.SetRoute(route, false);
    form.Timer1Timer();
    ASSERT_TRUE(form.Session().Connected) << form.StatusPanels[1]->text().toStdString();
    form.show();
    form.Edit3->setText(speed);
    const bool first = std::string(speed) == "7.5";
    if (first) prompt.Expect(prompt::Answer::Yes, "ROUTE not on server \rDo you want to upload the current local data");
    else prompt.Enter("ROUTE differs on server \rDo you want to upload the current local data");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(prompt.Pending(), 0u);
    // Only the question about overwriting an existing row carries the Destructive flag.
    EXPECT_EQ(static_cast<bool>(prompt.Records().back().buttons & prompt::Destructive), !first);
    // One row must remain in both rounds; the DECIMAL(5,2) column returns 7.5 as 7.50.
    EXPECT_EQ(speeds(), std::vector<std::string>{"7.50"});
  }
}

// A route whose list of names does not fit the route table's column is not
// offered for upload: the close names it and says why, and the server keeps
// no cut row of it.
TEST_F(RouteServerTest, RouteTooLongForTheTableIsRefusedByName) {
  // The 80 names come to 16 + 6*5 + 71*6 = 472 characters. One separator between each pair adds
  // 79, giving 551, which exceeds the column's 512; with fewer points the list could fit.
  for (int k = 4; k <= 80; ++k) AddPoint(k, "MARK" + num::FormatInt(k), "5215.000", "");
  for (int k = 4; k <= 80; ++k) route.Points->Add(k, k);
  TRouteDetailsForm form;
  form.SetRoute(route, false);
  form.Timer1Timer();
  ASSERT_TRUE(form.Session().Connected) << form.StatusPanels[1]->text().toStdString();
  EXPECT_EQ(form.CompareState(), 0);
  // A plain notice takes the place of the upload question, so there is no answer that would send
  // the route.
  prompt.Expect(prompt::Answer::Ok,
                "Upload to the MySQL-server refused for ROUTE 03: its list of WAYPOINT names is "
                "longer than the 512 characters");
  form.reject();
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_TRUE(ServerRows("id_nr").empty());
}

}  // namespace
