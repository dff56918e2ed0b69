/*
 * Checks how a list of project waypoints is compared with a second list, first through CompareList
 * alone and then through the window that shows both lists and the result. The second list comes
 * from a data file or from a MySQL table, and the third list holds the project names that fit the
 * chosen option. The tests work on program-wide globals (project, waypoints, routes, server id),
 * which the fixture fills beforehand and clears afterwards. Dialog answers are scripted before the
 * click that asks for them.
 */
#include "records/CompData.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/SqlNames.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "ui/QtText.h"

namespace {

using fixture::Point;

// Returns the texts in row order, so comparing with a fixed list checks the sorting as well as the
// content.
QStringList Items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Each test gets three waypoints in a temporary folder. The window reads them through the globals,
// so SetUp must run before a form is prepared.
class CompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir_.path());
    savedServer_ = MySqlServerId;
    // With id 0 the window offers no server; the server test sets 1 before it builds its form.
    MySqlServerId = 0;
    ProjectOpen = true;
    CurrentProject.projectfile = dir_.file("trip.zpr");
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir_.file("trip.WQD"), 0);
    CurrentWaypoints->Add(Point(1, "HAVEN", "5230.000", "00430.000", '1', "ENTRANCE"));
    CurrentWaypoints->Add(Point(2, "KANAAL", "5310.500", "00445.250", '1', "LOCK"));
    CurrentWaypoints->Add(Point(3, "HOORN", "5238.000", "00504.000"));
    CurrentRoutes = std::make_unique<TRouteClass>(false, dir_.file("trip.WQD"), 0);
  }
  void TearDown() override {
    MySqlDisconnect();
    // SetUp never fills this list, so a second list left behind by one test is dropped here before
    // the next one starts.
    OtherWaypoints.reset();
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentProject = ProjectRec{};
    ProjectOpen = false;
    MySqlServerId = savedServer_;
    paths::SetProgramDir("");
  }
  // A data file with the project's waypoints, changed by edit.
  std::string CopyOfProject(const std::string& name, const std::function<void(TWayPointClass&)>& edit) {
    // Works on a separate list, so edit can change or delete points while CurrentWaypoints stays
    // as the reference side of the comparison.
    TWayPointClass copy(false, "", 0);
    for (const TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) copy.Add(*w);
    edit(copy);
    TRouteClass routes(false, "", 0);
    const std::string path = dir_.file(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(SaveDataFile(path, copy, routes));
    return path;
  }
  void Choose(TDataCompareForm& form, ScriptedPrompt& prompts, const std::string& path) {
    // The answer has to be queued first: the click asks for the file name while it is still
    // running.
    prompts.FileAnswer(true, path);
    form.NorthSpeedButton->click();
  }
  // Entry 0 lists identical points, 1 those in both lists that differ, 2 those not in the second
  // list.
  void Option(TDataCompareForm& form, int entry) { form.RadioButtons[entry]->click(); }

  TempDir dir_;
  int32_t savedServer_ = 0;
};

// Results hold names from the first list only: ELSEWHERE, present just in the second, turns up
// under no option. HAVEN, KANAAL and HOORN each fall under exactly one.
TEST_F(CompareTest, ThirdListByOption) {
  TWayPointClass second(false, "", 0);
  second.Add(Point(1, "HAVEN", "5230.000", "00430.000", '1', "ENTRANCE"));  // identical
  second.Add(Point(2, "KANAAL", "5310.500", "00445.250", '7', "LOCK"));     // icon differs
  second.Add(Point(3, "ELSEWHERE", "5000.000", "00400.000"));
  EXPECT_EQ(CompareList(CurrentWaypoints.get(), &second, CompareIdentical), std::vector<std::string>{"HAVEN"});
  EXPECT_EQ(CompareList(CurrentWaypoints.get(), &second, CompareDifferent), std::vector<std::string>{"KANAAL"});
  EXPECT_EQ(CompareList(CurrentWaypoints.get(), &second, CompareMissing), std::vector<std::string>{"HOORN"});
  // Without a first list the result is empty rather than a crash.
  EXPECT_TRUE(CompareList(nullptr, &second, CompareMissing).empty());
}

TEST_F(CompareTest, FileOfTheProjectsOwnDataAndItsChanges) {
  ScriptedPrompt prompts;
  TDataCompareForm form;
  form.Prepare();
  EXPECT_EQ(form.objectName(), "DataCompareForm");
  EXPECT_EQ(form.windowTitle(), PathToQ("Compare : " + CurrentProject.projectfile));
  EXPECT_EQ(form.Label4->text(), "total nr : 3");
  // Sorted by name: the points were added as HAVEN, KANAAL, HOORN.
  EXPECT_EQ(Items(form.ListBox1), (QStringList{"HAVEN", "HOORN", "KANAAL"}));
  // isVisibleTo is used because the form is not shown; isVisible would be false for any child of a
  // hidden window.
  EXPECT_FALSE(form.SpeedButton1->isVisibleTo(&form));
  EXPECT_FALSE(form.StatusBar->isVisibleTo(&form));
  EXPECT_EQ(form.Option(), CompareIdentical);

  // Lower case extension here, upper case for the changed file below: both are accepted.
  const std::string same = CopyOfProject("same.wqd", [](TWayPointClass&) {});
  Choose(form, prompts, same);
  EXPECT_EQ(form.Label3->text(), PathToQ(same));
  EXPECT_EQ(form.Label5->text(), "total nr : 3");
  EXPECT_EQ(Items(form.ListBox3), (QStringList{"HAVEN", "HOORN", "KANAAL"}));
  EXPECT_EQ(form.Label7->text(), "total nr : 3");
  for (int entry : {1, 2}) {
    Option(form, entry);
    // Changing the option does not recompute. It empties the third list and shows "<>" until a
    // file is chosen again, so a result never stands under the wrong heading.
    EXPECT_EQ(form.Label7->text(), "<>");
    EXPECT_EQ(form.ListBox3->count(), 0);
    Choose(form, prompts, same);
    EXPECT_EQ(form.ListBox3->count(), 0) << entry;
    // An unchanged copy has nothing different and nothing missing, hence 0 for both entries.
    EXPECT_EQ(form.Label7->text(), "total nr : 0");
  }
  EXPECT_EQ(form.Label6->text(), "Data not in second list");

  // An icon change, a missing name.
  const std::string changed = CopyOfProject("changed.WQD", [](TWayPointClass& w) {
    // Icon '1' becomes '8', so KANAAL is in both lists but differs; HOORN is removed and so
    // becomes the missing one.
    w.FindByName("KANAAL")->Data.Icon = '8';
    w.Delete(w.FindByName("HOORN")->Number);
  });
  // Option 2 is still set from the loop above, so this lists what is missing.
  Choose(form, prompts, changed);
  EXPECT_EQ(Items(form.ListBox3), QStringList{"HOORN"});
  Option(form, 1);
  EXPECT_EQ(form.Label6->text(), "Mutual data but different");
  Choose(form, prompts, changed);
  EXPECT_EQ(Items(form.ListBox3), QStringList{"KANAAL"});

  // Another extension changes nothing.
  WriteFile(dir_.file("notes.txt"), "x");
  Choose(form, prompts, dir_.file("notes.txt"));
  EXPECT_EQ(form.Label3->text(), PathToQ(changed));
  EXPECT_EQ(Items(form.ListBox3), QStringList{"KANAAL"});

  // A click shows the waypoint.
  form.ListBox1->setCurrentRow(0);
  // Called directly, since setting the current row is not a click.
  form.ListBox1Click();
  EXPECT_EQ(form.Memo1->toPlainText(), "HAVEN\n5230.000 N\n00430.000 E\n1\n1 ENTRANCE");
  EXPECT_TRUE(form.Memo1->isReadOnly());
}

TEST_F(CompareTest, PopupAsksAndChangesNothing) {
  ScriptedPrompt prompts;
  TDataCompareForm form;
  form.Prepare();
  // Rows 0 and 2 of the sorted list are HAVEN and KANAAL; HOORN between them must not appear in
  // the question.
  form.ListBox1->item(0)->setSelected(true);
  form.ListBox1->item(2)->setSelected(true);
  prompts.Expect(prompt::Answer::Yes,
                 "Selected waypoints :\rHAVEN\rKANAAL\r\rAre you sure to DELETE these waypoints ?");
  prompts.Expect(prompt::Answer::Ok, "Delete option not yet implemented");
  form.DeleteAction->trigger();
  // Answering No ends the action: no second message is scripted for it, unlike after the two Yes
  // answers.
  prompts.Expect(prompt::Answer::No, "Are you sure to COPY these waypoints ?");
  form.CopyAction->trigger();
  prompts.Expect(prompt::Answer::Yes, "Are you sure to PRINT these waypoints ?");
  prompts.Expect(prompt::Answer::Ok, "Print option not yet implemented");
  form.PrintAction->trigger();
  EXPECT_EQ(CurrentWaypoints->Count, 3);
}

TEST_F(CompareTest, ServerAsTheSecondList) {
  TSQLlogin login;
  REQUIRE_TEST_SERVER(login);
  ASSERT_TRUE(MySqlWriteServerList(dir_.file(MySqlServerFile), {login}));
  MySqlServerId = 1;
  // A connection of the test's own, apart from the SqlConnection the window uses, to prepare and
  // change the table.
  TSQLdata admin;
  std::string state, error, charset, server;
  ASSERT_TRUE(MySqlLoadLibrary(admin, state, error)) << error;
  admin.Login = login;
  MySqlConnect(admin, charset, state, server, "waypoint", error);
  ASSERT_NE(admin.Connection, nullptr) << state << " " << error;
  auto exec = [&](const std::string& sql) { EXPECT_TRUE(MySqlExecute(admin, sql, error)) << sql << ": " << error; };
  exec("DROP TABLE IF EXISTS waypoint");
  TWayPointClass(false, "", 0).WriteSqlHeader(dir_.file("create.sql"));
  const std::string script = ReadFile(dir_.file("create.sql"));
  const size_t create = script.find("CREATE TABLE");
  ASSERT_NE(create, std::string::npos);
  // Runs only the CREATE TABLE statement, from its first letter up to but without the next
  // semicolon. The rest of the written script is left out.
  exec(script.substr(create, script.find(';', create) - create));

  ScriptedPrompt prompts;
  {
    TDataCompareForm form;
    form.Prepare();
    EXPECT_TRUE(form.SpeedButton1->isVisibleTo(&form));
    EXPECT_TRUE(form.StatusBar->isVisibleTo(&form));
    // An empty table is reported, yet the window still names the server as its second list with 0
    // points.
    prompts.Expect(prompt::Answer::Ok, "Found no WAYPOINT on MySQL server");
    form.SpeedButton1->click();
    EXPECT_EQ(form.Label3->text(), "<127.0.0.1 waypoint>");
    EXPECT_EQ(form.ListBox2->count(), 0);
    EXPECT_EQ(form.Label5->text(), "total nr : 0");
    EXPECT_EQ(form.StatusPanels[1]->text(), "MySQL to waypoint");

    TWayPointRec kanaal = *CurrentWaypoints->FindByName("KANAAL");
    // The project's KANAAL has icon '1', so this row differs while HAVEN's row is identical.
    kanaal.Data.Icon = '5';
    exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() + TWayPointClass::SqlValuesText(kanaal));
    exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() +
         TWayPointClass::SqlValuesText(*CurrentWaypoints->FindByName("HAVEN")));
    Option(form, 1);
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox2), (QStringList{"HAVEN", "KANAAL"}));
    EXPECT_EQ(Items(form.ListBox3), QStringList{"KANAAL"});
    EXPECT_TRUE(SqlConnection.Connected);

    // Rows as a user types them are compared as the import stores them: no
    // project point is listed missing that the import merged, and a nameless
    // row or one without a sound position is compared with no project point.
    TWayPointRec light = Point(4, "LIGHTHOUSE", "5231.000", "00431.000", '1', "WHITE");
    CurrentWaypoints->Add(light);
    // The name carries the 6 given to the nameless row below, but the position is another one, so
    // this point must stay listed as missing.
    CurrentWaypoints->Add(Point(5, "A00006", "5600.000", "00600.000"));
    // Other case and a trailing blank in the name, and a lower case comment, still count as
    // identical to LIGHTHOUSE.
    light.Data.Name = "Lighthouse ";
    light.Data.Comment = "white";
    exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() + TWayPointClass::SqlValuesText(light));
    exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() +
         TWayPointClass::SqlValuesText(Point(6, "", "5800.000", "01100.000")));
    exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() +
         TWayPointClass::SqlValuesText(Point(7, "HOORN", "ABC", "00504.000")));
    Option(form, 2);
    // Every read of the table reports the HOORN row with latitude "ABC", so this answer is queued
    // again before each click.
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"A00006", "HOORN"}));
    // Five rows are in the table; the HOORN row is left out, the nameless one is counted.
    EXPECT_EQ(form.ListBox2->count(), 4);
    EXPECT_TRUE(form.ListBox2->findItems("A00006", Qt::MatchExactly).isEmpty());
    Option(form, 0);
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"HAVEN", "LIGHTHOUSE"}));

    // The point an import made of the nameless row is that row, as the next
    // import takes it: identical, not missing.
    CurrentWaypoints->Add(Point(8, "A00008", "5800.000", "01100.000"));
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"A00008", "HAVEN", "LIGHTHOUSE"}));
    Option(form, 2);
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"A00006", "HOORN"}));

    // A point uploaded under a server name other than its own is compared
    // with the row of that name, as the server import takes it.
    CurrentWaypoints->Add(Point(9, "ALAND", "6000.000", "01950.000"));
    TWayPointRec aland = Point(10, "\xC5LAND", "6006.000", "01956.000", '2', "HARBOUR");
    CurrentWaypoints->Add(aland);
    // Taken after the point was added, as the server name depends on the whole list, where ALAND
    // is already present.
    aland.Data.Name = SqlPointNames(*CurrentWaypoints).Of(10);
    // If both names were equal, the checks below would prove nothing about the renaming.
    ASSERT_NE(aland.Data.Name, "\xC5LAND");
    for (const TWayPointRec& row : {*CurrentWaypoints->FindByName("ALAND"), aland})
      exec("INSERT INTO waypoint " + TWayPointClass::SqlColumns() + TWayPointClass::SqlValuesText(row));
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"A00006", "HOORN"}));
    Option(form, 0);
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    // The list shows the point's own name, not the name its row has on the server.
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"A00008", "ALAND", "HAVEN", "LIGHTHOUSE", ToQ("\xC5LAND")}));
    // Its row changed: different, not missing.
    exec("UPDATE waypoint SET comment = 'MOVED' WHERE name = '" + aland.Data.Name + "'");
    Option(form, 1);
    prompts.Expect(prompt::Answer::Ok, "HOORN");
    form.SpeedButton1->click();
    // KANAAL is still here because its row kept icon '5'.
    EXPECT_EQ(Items(form.ListBox3), (QStringList{"KANAAL", ToQ("\xC5LAND")}));
  }
  EXPECT_EQ(SqlConnection.Connection, nullptr);  // closed with the window
  // The form has gone out of scope by now, so only the test's own connection is left to clean up
  // with.
  exec("DROP TABLE waypoint");
  MySqlDisconnect(admin);
}

}  // namespace
