// The main window's commands: their notices, the windows they open, the
// import and export files they write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QListWidget>

#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "WriteFailure.h"
#include "charts/heading.h"
#include "charts/map.h"
#include "core/MapRec.h"
#include "linechart/ChartDatabase.h"
#include "linechart/linechart.h"
#include "core/AlarmRec.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_lognotes.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GribLoad.h"
#include "records/ChartRefresh.h"
#include "records/MySqlImport.h"
#include "records/WPList.h"
#include "records/database.h"
#include "shell/MainCommands.h"
#include "shell/MainForm.h"
#include "shell/project.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace {

// Gives a test its own folder, scripted answers, fake clock and fake system, and a new main form.
// The commands work on global stores, flags and paths, so these are reset both before and after a
// test; otherwise an open project or a leftover store would change the notices the next test
// expects.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder and the executable's folder differ on purpose, so a test can tell which
    // one a command looks in. The bin folder is only named here; a test that needs it creates it.
    paths::SetProgramDir(dir.path());
    paths::SetExecutableDir(dir.file("bin/"));
    FreeGlobalStores();
    ResetConnections();
    TestMode = 0;
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
    CurrentProject = ProjectRec{};
    WorkingDir = dir.path();
    MaxRoutePoints = 20;
    // Built last, when the globals already have their starting values.
    form = new TMainForm;
  }
  void TearDown() override {
    // The form goes first, while the stores and folders it was working with are still there.
    delete form;
    FreeGlobalStores();
    ProjectOpen = false;
    LineChartOpen = false;
    TestMode = 0;
    paths::SetProgramDir("");
    paths::SetExecutableDir("");
  }
  // An open project with two waypoints, one route, a track point and the logbook.
  void OpenProject() {
    // The project is copied into the test's folder, so saving and exporting change the copies and
    // not the reference data.
    for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC"})
      WriteFile(dir.file(f), ReadFile(TestData(std::string("reference/project/") + f)));
    LoadProject(dir.file("voyage.gpr"), false);
    ASSERT_TRUE(ProjectOpen);
  }
  // Looks the command up by its handler name, checks that the menu action exists and is connected,
  // and then runs it. Answers must be queued before this call, since the command asks while it
  // runs.
  void Run(const char* handler) {
    QAction* a = form->CommandAction(handler);
    ASSERT_NE(a, nullptr) << handler;
    ASSERT_TRUE(form->CommandConnected(handler)) << handler;
    form->RunCommand(handler);
  }

  TempDir dir;
  ScriptedPrompt prompt;
  FakeClock clock;
  FakeSystem system;
  // Owned by the fixture and deleted in TearDown, which runs before the members above are
  // destroyed.
  TMainForm* form = nullptr;
};

// Filter 1 stands for .TXT, 2 for .GPX and 3 for .sql. A name that already has the filter's
// extension, in either case, is kept; any other gets it appended, not exchanged: "a.gpx" under
// filter 1 gives "a.gpx.TXT".
TEST(ExportFileNameTest, FilterGivesTheExtension) {
  struct Case {
    const char* name;
    int filter;
    const char* out;
  } cases[] = {
      {"a", 1, "a.TXT"},         {"a.gpx", 1, "a.gpx.TXT"}, {"a.txt", 1, "a.txt"}, {"a", 2, "a.GPX"},
      {"a.gpx", 2, "a.gpx"},     {"a.txt", 2, "a.txt.GPX"}, {"a", 3, "a.sql"},     {"a.gpx", 3, "a.gpx.sql"},
      {"a.txt", 3, "a.txt.sql"}, {"a.SQL", 3, "a.SQL"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportFileName(c.name, c.filter), c.out) << c.name << " " << c.filter;
}

TEST(LineChartCaptionTest, ProjectAndChartNamesUpToTheirFirstPoint) {
  // The folder is dropped as well, so "/p/voyage.2024.gpr" comes out as "voyage". Without an open
  // project the whole project part is left out.
  EXPECT_EQ(LineChartCaption(true, "/p/voyage.2024.gpr", "/c/coast.CHT"), "project: voyage   chart: coast");
  EXPECT_EQ(LineChartCaption(false, "", "/c/coast.CHT"), "chart: coast");
}

TEST(SiblingProgramsTest, BesideTheProgramFolder) {
  // The last folder of the given path is replaced by the sibling's: "/opt/zorvant/" leads to
  // "/opt/" and from there to "Sondrel/Sondrel". The folder form keeps its final slash, as it is
  // handed to the program as an argument.
  EXPECT_EQ(WaterDepthProgram("/opt/zorvant/"), "/opt/Sondrel/Sondrel");
  EXPECT_EQ(WaterDepthFolder("/opt/zorvant/"), "/opt/Sondrel/");
  EXPECT_EQ(NavtexProgram("/opt/zorvant/"), "/opt/Qui-llon/Quillon");
}

TEST_F(CommandTest, PreconditionNotices) {
  // A row names a command, the state it is run in and the notice it must give. A command can have
  // two rows where different things are missing: AISdata1Click says one thing without a store and
  // another with an empty store.
  struct Case {
    const char* handler;
    // Called after the reset in the loop, so a row starts with no project and no stores and adds
    // only what it needs.
    std::function<void()> setUp;
    // Compared as a part of the message: the manual's row stops where the folder name would
    // follow.
    const char* text;
  } cases[] = {
      {"importWaypointsASCII1Click", [] {}, "No active project"},
      {"exportWaypointsASCII1Click", [] {}, "No active project"},
      {"ExportMySQLscript1Click", [] { ProjectOpen = true; }, "No active database"},
      {"Show1Click", [] {}, "no TRACK data available"},
      {"MYSQLexport1Click", [] {}, "No track points available"},
      {"LoadTrackClick", [] {}, "No current memory for TrackPoints."},
      {"AISdata1Click", [] {}, "no AIS data received"},
      {"AISdata1Click", [this] { AisTargets = std::make_unique<TAISClass>(false, dir.file("a.log")); },
       "No AIS records stored."},
      {"ProjectData1Click", [] {}, "No project in use"},
      {"Import2Click", [] {}, "No project in use, open or create a project"},
      {"Import2Click", [] { ProjectOpen = true; }, "No shipslog created, report to your vendor"},
      {"Export1Click", [] { ProjectOpen = true; }, "No shipslog active."},
      {"DeleteAll1Click", [] { ProjectOpen = true; }, "No shipslog active."},
      {"ClearTRACKdata1Click", [this] { CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("t.TRC")); },
       "Track list is empty."},
      {"MManualClick", [] {}, "Help document not in the program root directory : \r- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    // An earlier row may have set ProjectOpen or created a store, and either would lead the next
    // command past the notice it is tested for.
    FreeGlobalStores();
    ProjectOpen = false;
    c.setUp();
    prompt.Expect(prompt::Answer::Ok, c.text);
    Run(c.handler);
    // Nothing left in the queue means the notice was really shown, not just that no other one
    // came.
    EXPECT_EQ(prompt.Pending(), 0u);
  }
  // The last rows may only pretend that a project is open, so the flag is cleared before the form
  // is taken down.
  ProjectOpen = false;
}

TEST_F(CommandTest, StartupActionSixWithoutAisStoreBecomesNone) {
  ProjectOpen = true;
  // Action 6 is the one tied to the AIS window. With no store to show, the command gives its
  // notice and sets the action to -1, so the project does not keep an action that cannot work.
  CurrentProject.startup = 6;
  prompt.Expect(prompt::Answer::Ok, "no AIS data received");
  Run("AISdata1Click");
  EXPECT_EQ(CurrentProject.startup, -1);
  ProjectOpen = false;
}

TEST_F(CommandTest, NewProjectCancelledIsAnError) {
  // The file dialog is answered with cancel, and the command must then report the failure and
  // leave no project open.
  prompt.FileAnswer(false, "").Expect(prompt::Answer::Ok, "Action aborted or error in creating a new project");
  Run("MNewClick");
  EXPECT_FALSE(ProjectOpen);
}

// Every wired and provisional command opens its window.
TEST_F(CommandTest, MenuReachesTheLandedWindows) {
  OpenProject();
  AisTargets = std::make_unique<TAISClass>(false, dir.file("ZORVANT_AIS.log"));
  // The store needs targets: with an empty one the AIS command gives a notice and opens no window.
  AddTestTargets();
  PolarRecords = std::make_unique<TPolarClass>(false, dir.file("ZORVANT_polar.dat"));
  TestMode = 1;
  struct Case {
    const char* handler;
    // Object names of the windows in the order they must open. The loop queues one modal answer
    // for each, so the length of the list also sets how many windows may open.
    std::vector<std::string> windows;
  } cases[] = {
      {"MRecieveClick", {"ReceiveForm"}},
      {"AISdata1Click", {"AIS"}},
      {"Communication1Click", {"TCommOptionForm"}},
      {"Show1Click", {"TrackDetailsForm"}},
      {"POLARData1Click", {"PolarDataForm"}},
      {"SAILplan1Click", {"SailPlanForm"}},
      {"SetAlarm1Click", {"AlarmForm"}},
      {"MTestAlarmClick", {"RingAlarmForm"}},
      {"MAboutClick", {"AboutBox"}},
      {"ProjectData1Click", {"ProjectForm"}},
      {"Database1Click", {"DatabaseForm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    std::vector<std::string> opened;
    for (size_t i = 0; i < c.windows.size(); ++i)
      prompt.ModalAnswer([&](void* w) {
        // The prompt passes the window as void*, so it is cast to QDialog before anything is read
        // from it.
        auto* d = static_cast<QDialog*>(w);
        opened.push_back(d->objectName().toStdString());
        if (auto* picker = qobject_cast<TWPListForm*>(d)) picker->Preselect(CurrentWaypoints->Oldest);
        return int(QDialog::Accepted);
      });
    // Only the windows are tested here; messages a command shows on its way are let through.
    prompt.AllowAnyMessage(true);
    Run(c.handler);
    // Comparing whole lists catches a window that did not open as well as a wrong one.
    EXPECT_EQ(opened, c.windows);
  }

  std::vector<std::string> opened;
  prompt.ModalAnswer([&](void* w) {
    opened.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return int(QDialog::Accepted);
  });
  // The patch label is not a menu command, so its handler is called directly and its window gets
  // its own answer.
  form->PatchLabelClick();
  EXPECT_EQ(opened, std::vector<std::string>{"PatchForm"});
  TestMode = 0;
}

TEST_F(CommandTest, CommandsAreOnWithAProjectAndALineChart) {
  // The three switches are set by hand, without loading a project or a chart, so the test covers
  // the enabling alone.
  form->EnableMenus(true);
  form->EnableProjectItems(true);
  form->EnableLineChartItems(true);
  for (const char* row : {"Database1Click", "ShowLocalShipsLogClick", "test21Click"})
    EXPECT_TRUE(form->CommandAction(row)->isEnabled()) << row;
  for (const char* mysql : {"CompareData1Click", "MySQL_WP_RTEClick", "MySQL_TRCKClick", "MySQLserver1Click"})
    EXPECT_TRUE(form->CommandAction(mysql)->isEnabled()) << mysql;
  EXPECT_TRUE(form->CommandAction("ProjectData1Click")->isEnabled());
  EXPECT_TRUE(form->CommandAction("ImportLINESfromGoogleEarthKML1Click")->isEnabled());
}

TEST_F(CommandTest, MySqlRowsRunTheirCommands) {
  OpenProject();
  // Zero means that no server is chosen, which is what the login notice below depends on.
  MySqlServerId = 0;
  std::vector<std::string> opened;
  prompt.ModalAnswer([&](void* w) {
    opened.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return int(QDialog::Accepted);
  });
  Run("CompareData1Click");
  EXPECT_EQ(opened, std::vector<std::string>{"DataCompareForm"});
  // No server chosen: said as the imports say it.
  prompt.Expect(prompt::Answer::Ok, "No MySQL-server login");
  Run("MySQLserver1Click");
  // Answering No ends the import before it needs a server.
  prompt.Expect(prompt::Answer::No, "Only TRACKPOINTS can be imported");
  Run("MySQL_TRCKClick");
  // The import moves stored points to the server's places: Enter keeps them.
  prompt.Enter("Only WAYPOINTS and ROUTES can be imported");
  Run("MySQL_WP_RTEClick");
  // The last record is the import question. Its Destructive flag marks it as one where Enter takes
  // the keeping answer.
  EXPECT_TRUE(prompt.Records().back().buttons & prompt::Destructive);
  // A refused import must not leave the commands switched off.
  EXPECT_TRUE(form->CommandAction("MySQL_TRCKClick")->isEnabled());
}

// An import switches the MySQL commands off while it runs, "Compare Data"
// among them (it would close the import's session); on again only with a
// project.
TEST_F(CommandTest, CompareDataIsOffDuringAnImport) {
  form->EnableMenus(true);
  ProjectOpen = true;
  form->EnableProjectItems(true);
  // Checked as a value first, since the calls below go through it.
  ASSERT_TRUE(EnableMySqlCommands);
  EnableMySqlCommands(false);
  for (const char* name : {"CompareData1Click", "MySQL_WP_RTEClick", "MySQL_TRCKClick", "MySQLserver1Click"})
    EXPECT_FALSE(form->CommandAction(name)->isEnabled()) << name;
  // Uses trigger() because a disabled QAction ignores it, just as it ignores a click in the menu.
  // No modal answer is queued for a window here.
  form->CommandAction("CompareData1Click")->trigger();  // refused: no window opens
  EnableMySqlCommands(true);
  EXPECT_TRUE(form->CommandAction("CompareData1Click")->isEnabled());
  // Without a project, switching off and on again must bring back the import commands but not
  // Compare Data, which depends on the project.
  ProjectOpen = false;
  EnableMySqlCommands(false);
  EnableMySqlCommands(true);
  EXPECT_FALSE(form->CommandAction("CompareData1Click")->isEnabled());
  EXPECT_TRUE(form->CommandAction("MySQL_WP_RTEClick")->isEnabled());
}

TEST_F(CommandTest, SiblingsAppearOnlyWhenPresentAndStartWithArgumentVectors) {
  form->EnableMenus(true);
  // The menus are on, but nothing lies beside the executable's folder yet, so both entries stay
  // hidden.
  EXPECT_FALSE(form->CommandAction("MWaterDepthClick")->isVisible());
  EXPECT_FALSE(form->CommandAction("MNAVTEXClick")->isVisible());
  TempDir root;
  // Builds a program folder with both siblings next to it under one root, in the layout the
  // sibling paths are worked out from.
  const std::string program = root.file("zorvant/");
  paths::ForceDirectories(program);
  paths::ForceDirectories(root.file("Sondrel"));
  paths::ForceDirectories(root.file("Qui-llon"));
  // Empty files are enough, as the entries depend on the files being present.
  WriteFile(root.file("Sondrel/Sondrel"), "");
  WriteFile(root.file("Qui-llon/Quillon"), "");
  // Beside the executable's folder, not the program folder.
  paths::SetProgramDir(program);
  // Visibility is worked out in EnableMenus, so it has to be called again after a path changes.
  // Here only the program folder has siblings, which must not count.
  form->EnableMenus(true);
  EXPECT_FALSE(form->CommandAction("MWaterDepthClick")->isVisible());
  paths::SetProgramDir(dir.path());
  // Now the executable's folder is the one with the siblings, and the entries appear.
  paths::SetExecutableDir(program);
  form->EnableMenus(true);
  EXPECT_TRUE(form->CommandAction("MWaterDepthClick")->isVisible());
  EXPECT_TRUE(form->CommandAction("MNAVTEXClick")->isVisible());
  Run("MWaterDepthClick");
  Run("MNAVTEXClick");
  ASSERT_EQ(system.starts.size(), 2u);
  EXPECT_EQ(system.starts[0].program, root.file("Sondrel/Sondrel"));
  // The folder is passed as one element of a list, so spaces in a path would not split it. The
  // other sibling gets no arguments.
  EXPECT_EQ(system.starts[0].args, std::vector<std::string>{root.file("Sondrel/")});
  // The sibling runs on its own; the main window does not wait for it to end.
  EXPECT_FALSE(system.starts[0].options.wait);
  EXPECT_EQ(system.starts[1].program, root.file("Qui-llon/Quillon"));
  EXPECT_TRUE(system.starts[1].args.empty());
  // The files still exist, so this shows that switching the menus off hides the entries too.
  form->EnableMenus(false);
  EXPECT_FALSE(form->CommandAction("MWaterDepthClick")->isVisible());
}

// The manual lies beside the executable and opens in the desktop's viewer;
// one in the program folder is not the program's.
TEST_F(CommandTest, ManualBesideTheExecutableOpensInTheViewer) {
  // Put in the program folder only. The command must still say that the manual is lacking, name
  // the bin folder it looked in and start nothing.
  WriteFile(dir.file("MANUAL ZORVANT.pdf"), "%PDF");
  prompt.Expect(prompt::Answer::Ok, "Help document not in the program root directory : \r- " + dir.file("bin/"));
  Run("MManualClick");
  EXPECT_TRUE(system.starts.empty());

  // The fixture only named this folder, so it is created before the manual is written into it.
  paths::ForceDirectories(dir.file("bin"));
  WriteFile(dir.file("bin/MANUAL ZORVANT.pdf"), "%PDF");
  // The fake system starts no child: as an xdg-open that is not there.
  prompt.Expect(prompt::Answer::Ok, "No viewer for PDF files was found (xdg-open).\r\rThe manual is :\r- " +
                                        dir.file("bin/MANUAL ZORVANT.pdf"));
  Run("MManualClick");
  // The failed start is still recorded, which lets the viewer and its argument be checked.
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].program, "xdg-open");
  EXPECT_EQ(system.starts[0].args, std::vector<std::string>{dir.file("bin/MANUAL ZORVANT.pdf")});
  EXPECT_FALSE(system.starts[0].options.wait);
  form->Label1Click();
  ASSERT_EQ(system.opened.size(), 1u);
}

TEST_F(CommandTest, MarkedExportRefusedOverwriteExportsNothing) {
  OpenProject();
  // The dialog returns "out" with filter 2, which becomes "out.GPX", so this is the file the
  // overwrite question is about.
  WriteFile(dir.file("out.GPX"), "old");
  // Answers are queued in the order of the questions: the one before the dialog, the file dialog,
  // the overwrite question and the closing notice.
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("out"), 2)
      .Expect(prompt::Answer::No, "File exists, over write it?")
      .Expect(prompt::Answer::Ok, "no data exported");
  Run("exportWaypointsASCII1Click");
  EXPECT_EQ(ReadFile(dir.file("out.GPX")), "old");

  // A ".txt" name under the GPX filter gets ".GPX" and GPX content.
  prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file("a.txt"), 2);
  Run("exportWaypointsASCII1Click");
  EXPECT_NE(ReadFile(dir.file("a.txt.GPX")).find("<gpx"), std::string::npos);
  // The content must go to the extended name only, not to the name that was typed.
  EXPECT_FALSE(tf::FileExists(dir.file("a.txt")));
}

// Every export command over a write that fails: a folder standing at the
// file's name, and a full disk over an older file the user agreed to replace.
// Each says so and leaves the old file whole; none says it worked.
TEST_F(CommandTest, ExportsTellAWriteFailureAndKeepTheOldFile) {
  // One failing write per row. Without fullDisk a folder stands in the file's place; with it an
  // older file exists and the write is cut off by a size limit.
  struct Row {
    const char* command;
    int filter;           // of the save dialog
    const char* chosen;   // the name typed in the dialog
    const char* written;  // the file the command writes
    const char* error;    // the box; empty: the file's own write error
    bool fullDisk;
  };
  const Row rows[] = {
      {"exportWaypointsASCII1Click", 1, "out", "out.TXT", "", false},
      {"exportWaypointsASCII1Click", 1, "out", "out.TXT", "", true},
      {"exportWaypointsASCII1Click", 2, "out", "out.GPX", "", false},
      {"exportWaypointsASCII1Click", 2, "out", "out.GPX", "", true},
      {"exportWaypointsASCII1Click", 3, "out", "out.sql", "", false},
      {"exportWaypointsASCII1Click", 3, "out", "out.sql", "", true},
      {"ExportMySQLscript1Click", 1, "all", "all.sql", "", false},
      {"ExportMySQLscript1Click", 1, "all", "all.sql", "", true},
      {"MYSQLexport1Click", 1, "trk", "trk.sql", "", false},
      {"MYSQLexport1Click", 1, "trk", "trk.sql", "", true},
      // The track's copy: the GPX beside it, or the track file first.
      {"SaveTrackClick", 1, "copy", "copy.GPX", "", false},
      {"SaveTrackClick", 1, "copy", "copy.TRC", "Error writing track points to disk !", true},
      // Files > Save of a changed track writes its GPX beside it.
      {"MSaveClick", 0, "", "voyage.GPX", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + " " + r.written + (r.fullDisk ? " full disk" : " folder"));
    // Copies the project files and loads them again, so a row does not start from what the one
    // before it saved.
    OpenProject();
    // Save writes the track and its GPX copy only when the track has changed, so the change is
    // marked by hand.
    if (std::string(r.command) == "MSaveClick") CurrentTrack->IsModified = true;
    const std::string file = dir.file(r.written);
    // The file's content, "old", is what must still be there after the failed write.
    if (r.fullDisk) WriteFile(file, "old");
    else std::filesystem::create_directory(file);
    // Save has no dialog, which its empty chosen name marks, so no answers are queued for it.
    if (*r.chosen) prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file(r.chosen), r.filter);
    // The question comes up for an existing file but not for a folder of that name.
    if (r.fullDisk) prompt.Expect(prompt::Answer::Yes, "File exists, over write it?");
    prompt.Expect(prompt::Answer::Ok, *r.error ? std::string(r.error) : "Error writing " + file + " to disk !");
    {
      // Held in an optional so that one block serves both kinds of row. The limit ends with the
      // block, before the test itself writes files again.
      std::optional<FileSizeLimit> limit;
      if (r.fullDisk) limit.emplace(64);
      Run(r.command);
    }
    EXPECT_EQ(prompt.Pending(), 0u);
    if (std::string(r.command) == "MSaveClick") {
      // The track is saved: its copy alone does not make the save (and the close) fail.
      EXPECT_FALSE(CurrentTrack->Modified());
      // The flag is set again to take the same path through SaveProject, whose result must be true
      // although the GPX copy fails.
      CurrentTrack->IsModified = true;
      prompt.Expect(prompt::Answer::Ok, "Error writing " + file + " to disk !");
      EXPECT_TRUE(SaveProject(true));
    }
    if (r.fullDisk) EXPECT_EQ(ReadFile(file), "old");
    else EXPECT_TRUE(std::filesystem::is_directory(file));
    // No temporary file left, nothing kept aside.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      // Looks for names that go on after the file's own: "out.TXT.x" would be found, while
      // "out.TXT" itself has no further point and is not.
      EXPECT_NE(name.rfind(std::string(r.written) + ".", 0), 0u) << name;
      EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
    }
    std::error_code ec;
    // Clears away the file or the folder, whichever the row made, because the next row may need
    // the other kind under the same name.
    std::filesystem::remove_all(file, ec);
    // The stores are dropped with the row, so the next OpenProject loads a fresh set.
    FreeGlobalStores();
    ProjectOpen = false;
  }
}

// Files > Save onto a full disk: one box names the project's files and the
// line chart, which stay as they were.
TEST_F(CommandTest, SaveOntoAFullDiskTellsEveryFileInOneBox) {
  // Has to be there before the project is loaded, since loading opens the line chart along with
  // it.
  WriteFile(dir.file("coast.CHT"), ReadFile(TestData("reference/project/coast.CHT")));
  OpenProject();
  ASSERT_TRUE(LineChartOpen);
  // The changes from here on touch the project file, the waypoint file, the line chart and the
  // track, so that Save has to write all four.
  CurrentProject.name = "Autumn";
  // A new record takes the highest number plus one, which keeps the numbers unique.
  CurrentWaypoints->Add(fixture::Point(CurrentWaypoints->MaxNumber() + 1, "BUOY", "5300.000", "00500.000"));
  ChartPoints->Add(fixture::Point(ChartPoints->MaxNumber() + 1, "BUOY", "5300.000", "00500.000"));
  CurrentTrack->IsModified = true;
  std::map<std::string, std::string> before;
  const char* const files[] = {"voyage.gpr", "voyage.WQD", "voyage.TRC", "coast.CHT"};
  // Read before the limit is set; these bytes are what the files must still hold afterwards.
  for (const char* f : files) before[f] = ReadFile(dir.file(f));
  // Any message is let through so that the count below can find a second box, instead of the run
  // stopping at it.
  prompt.AllowAnyMessage(true);
  {
    // A limit of 8 is too small for any of the four files, so they all fail in the same Save.
    FileSizeLimit full(8);
    Run("MSaveClick");
  }
  ASSERT_EQ(prompt.MessageTexts().size(), 1u) << testing::PrintToString(prompt.MessageTexts());
  const std::string box = prompt.MessageTexts()[0];
  for (const char* f : files) {
    // The box must give the full path of each file, so the user can tell which ones were not
    // saved.
    EXPECT_NE(box.find(dir.file(f)), std::string::npos) << f << ": " << box;
    EXPECT_EQ(ReadFile(dir.file(f)), before[f]) << f;
  }
  // The chart's points and lines are two writes to one file, and both are reported, the points
  // first.
  EXPECT_NE(box.find("Error writing chartpoints to disk !\rError writing chartlines to disk !"), std::string::npos);
}

// An export over a file the user chose and agreed to replace replaces it,
// also when another program rewrote it since this program's last export
// there: no copy is kept and no box says so.
TEST_F(CommandTest, ExportOverAChosenFileReplacesItAsAsked) {
  struct Row {
    const char* command;
    int filter;
    const char* chosen;
    const char* written;
    const char* content;  // a part of the export
  };
  const Row rows[] = {
      {"exportWaypointsASCII1Click", 2, "out", "out.GPX", "<gpx"},
      {"ExportMySQLscript1Click", 1, "all", "all.sql", "INSERT INTO waypoint"},
      {"MYSQLexport1Click", 1, "trk", "trk.sql", "INSERT INTO track"},
      {"SaveTrackClick", 1, "copy", "copy.TRC", "[TRACK]"},
  };
  // Loaded once for all rows: these exports read the stores and do not change them.
  OpenProject();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    const std::string file = dir.file(r.written);
    // The file does not exist on this first run, so no overwrite question is queued. The run makes
    // the program the last writer of the file.
    prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file(r.chosen), r.filter);
    Run(r.command);
    ASSERT_NE(ReadFile(file).find(r.content), std::string::npos);
    // Another program saves its own version by a rename.
    WriteFile(file + ".new", "theirs");
    // A rename puts a different file at the name in one step. To the program it looks like a file
    // that it did not write itself.
    ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
    prompt.Answer(prompt::Answer::Yes)
        .FileAnswer(true, dir.file(r.chosen), r.filter)
        .Expect(prompt::Answer::Yes, "File exists, over write it?");
    // With the overwrite question answered by Yes, the foreign content must be gone and no .bak
    // may appear.
    Run(r.command);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_NE(ReadFile(file).find(r.content), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  }
}

TEST_F(CommandTest, SqlDumpCancelGivesBothNotices) {
  OpenProject();
  // A cancelled dialog is reported twice: first the selection, then the missing file name that
  // results from it.
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(false, "")
      .Expect(prompt::Answer::Ok, "File selection cancelled")
      .Expect(prompt::Answer::Ok, "No valid mysql filename specified");
  Run("ExportMySQLscript1Click");
  // After a cancel the same command must work as usual. The typed name "all" gets its .sql
  // extension from the command.
  prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file("all"));
  Run("ExportMySQLscript1Click");
  EXPECT_NE(ReadFile(dir.file("all.sql")).find("INSERT INTO waypoint"), std::string::npos);
}

// A route too long for the route table is named at the end of the dump.
TEST_F(CommandTest, SqlDumpNamesTheRouteItLeftOut) {
  OpenProject();
  TRouteRec r;
  r.Number = CurrentRoutes->MaxNumber() + 1;
  r.Name = "LONG";
  r.When = 1000.5;
  r.Points = std::make_unique<TIntList>();
  // Builds 80 waypoints, MARK0 to MARK79, and lists them in the route at positions 1 to 80. Ten
  // names of five characters and seventy of six make 470 characters, before anything is put
  // between them.
  for (int32_t k = 0; k < 80; ++k) {
    TWayPointRec w;
    // Worked out anew each time, after the previous point was added, so no two points share a
    // number.
    w.Number = CurrentWaypoints->MaxNumber() + 1;
    w.Data.Name = "MARK" + num::FormatInt(k);
    w.Data.Pos = {"5200.000", 'N', "00400.000", 'E'};
    ASSERT_NE(CurrentWaypoints->Add(w), nullptr);
    r.Points->Add(k + 1, w.Number);
  }
  CurrentRoutes->Add(r);
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("all"))
      .Expect(prompt::Answer::Ok, "SQL script written without ROUTE LONG: its list of WAYPOINT names is longer");
  Run("ExportMySQLscript1Click");
  EXPECT_EQ(prompt.Pending(), 0u);
  const std::string script = ReadFile(dir.file("all.sql"));
  // The project's own route is still written; only the long one is left out.
  EXPECT_NE(script.find("INSERT INTO route"), std::string::npos);
  // In a route's list a name stands between @ signs. Searching for that form leaves out the
  // waypoint's own row, which may well be in the dump.
  EXPECT_EQ(script.find("@MARK79@"), std::string::npos);
}

// A full disk at any step of a waypoint and route export is said, and a file
// whose waypoints could not be written is left as it was, with no routes
// appended to it.
TEST_F(CommandTest, ExportsNotWrittenWholeSaySo) {
  OpenProject();
  // Marks all waypoints and one route, so that an export choosing by mark has both kinds to write.
  for (TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) w->Upload = true;
  CurrentRoutes->Oldest->Upload = true;
  struct Door {
    const char* handler;
    int filter;
    const char* ext;
  } doors[] = {{"exportWaypointsASCII1Click", 1, ".TXT"},
               {"exportWaypointsASCII1Click", 2, ".GPX"},
               {"exportWaypointsASCII1Click", 3, ".sql"},
               {"ExportMySQLscript1Click", 1, ".sql"}};
  int n = 0;
  for (const Door& d : doors) {
    SCOPED_TRACE(std::string(d.handler) + d.ext);
    // The counter gives each pass its own names: w1 is the complete export used for measuring, f1
    // the one that is made to fail.
    const std::string whole = dir.file("w" + std::to_string(++n)), out = dir.file("f" + std::to_string(n));
    prompt.Answer(prompt::Answer::Yes).FileAnswer(true, whole, d.filter);
    Run(d.handler);
    const size_t size = ReadFile(whole + d.ext).size();
    // Makes sure that a limit of 60 really falls inside the export and far from its end.
    ASSERT_GT(size, 200u);
    // 60 bytes cut the write short near the start. One byte less than the full size lets
    // everything through but the last byte, so a failure at the very end must be noticed too.
    for (const rlim_t limit : {rlim_t{60}, rlim_t{size - 1}}) {
      WriteFile(out + d.ext, "old");
      prompt.Answer(prompt::Answer::Yes)
          .FileAnswer(true, out, d.filter)
          .Expect(prompt::Answer::Yes, "File exists, over write it?")
          .Expect(prompt::Answer::Ok, "Error writing " + out + d.ext + " to disk !\rNothing is exported.");
      {
        // Covers the command only, so that the writes and reads of the test itself are not cut
        // off.
        FileSizeLimit full(limit);
        Run(d.handler);
      }
      EXPECT_EQ(prompt.Pending(), 0u) << limit;
      // The old content is promised when the waypoints could not be written, which is the case of
      // the small limit. For the other limit only the notice is checked.
      if (limit == 60) {
        EXPECT_EQ(ReadFile(out + d.ext), "old");
      }
    }
  }
}

TEST_F(CommandTest, ShipsLogExportFailureIsNoSuccess) {
  OpenProject();
  WriteFile(dir.file("logbook_src.xml"), ReadFile(TestData("logbook/logbook.xml")));
  prompt.AllowAnyMessage(true);  // the fixture ends in a bad record
  // Days are needed in memory, since the export would otherwise have nothing to fail on.
  LogbookDays->ImportXml(dir.file("logbook_src.xml"));
  prompt.AllowAnyMessage(false);
  ASSERT_GT(LogbookDays->Count, 0);
  // The folder is never created. The first notice ends at "logbook_" because the date follows
  // there.
  WorkingDir = dir.file("missing/");  // a folder nothing can be written in
  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Ok, "Cannot create : " + dir.file("missing/logbook_"))
      .Expect(prompt::Answer::Ok, "No LogNote data for Export available");
  Run("Export1Click");
  // The success text may not appear among the messages, even though the command went on to the
  // notes after the first failure.
  for (const std::string& t : prompt.MessageTexts()) EXPECT_EQ(t.find("MySQL data exported"), std::string::npos);

  // With a folder that can be written, the same days are exported. The notes store is still empty,
  // so its notice comes before the success.
  WorkingDir = dir.path();
  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Ok, "No LogNote data for Export available")
      .Expect(prompt::Answer::Ok, "MySQL data exported to " + dir.path() + " folder.");
  Run("Export1Click");
}

// The day's export files are named by the program: an export of an earlier
// session is replaced with no copy and no box.
TEST_F(CommandTest, ShipsLogExportReplacesTheDaysEarlierExport) {
  OpenProject();
  prompt.AllowAnyMessage(true);  // the fixtures end in a bad record
  WriteFile(dir.file("days.xml"), ReadFile(TestData("logbook/logbook.xml")));
  LogbookDays->ImportXml(dir.file("days.xml"));
  WriteFile(dir.file("notes.xml"), ReadFile(TestData("logbook/notes.xml")));
  LogbookNotes->ImportXml(dir.file("notes.xml"));
  prompt.AllowAnyMessage(false);
  ASSERT_GT(LogbookDays->Count, 0);
  // Both stores must hold something: an empty one would bring its own notice, and no answer is
  // queued for that.
  ASSERT_GT(LogbookNotes->Count, 0);
  const std::string earlier = "# an earlier session's export\r\n";
  // The date in the names has to agree with the fixture's fake clock, otherwise the export would
  // write beside these files and not over them.
  const std::vector<std::string> files = {dir.file("logbook_20230315.sql"), dir.file("notes_20230315.sql")};
  for (const std::string& f : files) WriteFile(f, earlier);
  prompt.Answer(prompt::Answer::Yes).Expect(prompt::Answer::Ok, "MySQL data exported to " + dir.path() + " folder.");
  Run("Export1Click");
  EXPECT_EQ(prompt.Pending(), 0u);
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    // The earlier line has no INSERT, so finding one shows that the content was replaced.
    EXPECT_NE(ReadFile(f).find("INSERT INTO"), std::string::npos);
    EXPECT_FALSE(tf::FileExists(f + ".bak"));
  }
}

TEST_F(CommandTest, SaveTrackAsFailureWritesNoCopy) {
  OpenProject();
  // An empty track would have nothing to write, and the test would then show nothing.
  ASSERT_GT(CurrentTrack->Count, 0);
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("missing/copy"))
      .Expect(prompt::Answer::Ok, "Error writing track points to disk !");
  Run("SaveTrackClick");
  // The GPX copy comes after the track file and must not be tried once that has failed.
  EXPECT_FALSE(tf::FileExists(dir.file("missing/copy.GPX")));

  // The same command with a folder that exists writes both files from one typed name.
  prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file("copy"));
  Run("SaveTrackClick");
  EXPECT_TRUE(tf::FileExists(dir.file("copy.TRC")));
  EXPECT_TRUE(tf::FileExists(dir.file("copy.GPX")));
}

TEST_F(CommandTest, LogbookXmlImportRewritesTheShipsLog) {
  OpenProject();
  // Put together as the working folder and the name kept in the project. OpenProject copies no
  // ship's log, so the file must not exist yet.
  const std::string log = paths::WithSlash(WorkingDir) + CurrentProject.shipslog;
  EXPECT_FALSE(tf::FileExists(log));
  WriteFile(dir.file("days.xml"), ReadFile(TestData("logbook/logbook.xml")));
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("days.xml"))
      .Expect(prompt::Answer::Ok, "XML import error on")  // the fixture's last record
      .Expect(prompt::Answer::Ok, "XML data with <logbook> table imported");
  Run("Import2Click");
  // The bad last record is reported, but the days read before it stay.
  EXPECT_GT(LogbookDays->Count, 0);
  // The import writes the log at once, without waiting for a Save of the project.
  EXPECT_TRUE(tf::FileExists(log));
}

// An XML file of neither table's form (the server client's field rows) is
// told, and nothing is written.
TEST_F(CommandTest, LogbookXmlImportOfAnotherFormIsTold) {
  OpenProject();
  const std::string log = paths::WithSlash(WorkingDir) + CurrentProject.shipslog;
  // Well-formed XML that does mention logbook, but only inside an attribute. The import has to
  // look for the table element and not just for the word.
  WriteFile(dir.file("rows.xml"),
            "<?xml version=\"1.0\"?>\n<resultset statement=\"SELECT * FROM logbook\">\n  <row>\n"
            "\t<field name=\"day\">2013-08-05</field>\n  </row>\n</resultset>\n");
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("rows.xml"))
      .Expect(prompt::Answer::Ok, "No <logbook> or <notes> table found in " + dir.file("rows.xml") +
                                      ", nothing imported");
  Run("Import2Click");
  EXPECT_EQ(LogbookDays->Count, 0);
  // With nothing imported the log must not be created, not even as an empty file.
  EXPECT_FALSE(tf::FileExists(log));
}

// An import whose write fails says so; the days stay in memory for the close.
TEST_F(CommandTest, LogbookXmlImportSaysWhenItsWriteFailed) {
  OpenProject();
  const std::string log = paths::WithSlash(WorkingDir) + CurrentProject.shipslog;
  // A folder of that name makes the write fail for any user, which taking away write permission
  // would not do for root.
  ASSERT_EQ(::mkdir(log.c_str(), 0755), 0);  // a folder in the file's place
  WriteFile(dir.file("days.xml"), ReadFile(TestData("logbook/logbook.xml")));
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("days.xml"))
      .Expect(prompt::Answer::Ok, "XML import error on")
      .Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !")
      .Expect(prompt::Answer::Ok, "XML data with <logbook> table imported, but not written to disk !");
  Run("Import2Click");
  EXPECT_GT(LogbookDays->Count, 0);
  // The days must still count as changed, so that closing the project tries to write them again.
  EXPECT_TRUE(LogbookDays->Modified());
  ::rmdir(log.c_str());
}

// A fresh project has its (empty) ship's log at once: every logbook command works.
TEST_F(CommandTest, NewProjectHasAWorkingShipsLog) {
  // The file dialog names the project, and the modal window that follows is answered with
  // Rejected. The project must be open all the same.
  prompt.FileAnswer(true, dir.file("fresh.gpr")).ModalAnswer([](void*) { return int(QDialog::Rejected); });
  Run("MNewClick");
  ASSERT_TRUE(ProjectOpen);
  ASSERT_TRUE(LogbookDays && LogbookNotes);
  const std::string log = dir.file("fresh.SPL");
  // Days and notes are two stores over one file, so both must carry the same name.
  EXPECT_EQ(LogbookDays->FileName, log);
  EXPECT_EQ(LogbookNotes->FileName, log);

  std::vector<std::string> opened;
  const auto record = [&opened](void* w) {
    opened.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return int(QDialog::Rejected);
  };
  prompt.ModalAnswer(record);
  Run("ShowLocalShipsLogClick");
  EXPECT_EQ(opened, std::vector<std::string>{"LogbookForm"});

  WriteFile(dir.file("days.xml"), ReadFile(TestData("logbook/logbook.xml")));
  // The import is run on a log that started out empty, with the same notices as in a loaded
  // project.
  prompt.Answer(prompt::Answer::Yes)
      .FileAnswer(true, dir.file("days.xml"))
      .Expect(prompt::Answer::Ok, "XML import error on")  // the fixture's last record
      .Expect(prompt::Answer::Ok, "XML data with <logbook> table imported");
  Run("Import2Click");
  EXPECT_GT(LogbookDays->Count, 0);
  EXPECT_TRUE(tf::FileExists(log));

  prompt.Answer(prompt::Answer::Yes)
      .Expect(prompt::Answer::Ok, "No LogNote data for Export available")
      .Expect(prompt::Answer::Ok, "MySQL data exported to " + dir.path() + " folder.");
  Run("Export1Click");

  // One Yes to the delete question empties the store of days.
  prompt.Answer(prompt::Answer::Yes);
  Run("DeleteAll1Click");
  EXPECT_EQ(LogbookDays->Count, 0);

  // The project file names the logbook; reopened, the same file.
  Run("MSaveClick");
  // The project file keeps the log's name without its folder.
  EXPECT_NE(ReadFile(dir.file("fresh.gpr")).find("shipslog=fresh.SPL"), std::string::npos);
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(CommandTest, ImportAndKmlCommandsOnCorpusFiles) {
  OpenProject();
  // Taken before the import, so the check is on growth and does not depend on how many points the
  // project holds.
  const int32_t points = CurrentWaypoints->Count;
  WriteFile(dir.file("pass.gpx"), ReadFile(TestData("gpxpassthrough11.gpx")));
  // The imports show notices of their own; what counts here is the data that arrives.
  prompt.AllowAnyMessage(true);
  prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file("pass.gpx"), 2);
  Run("importWaypointsASCII1Click");
  EXPECT_GT(CurrentWaypoints->Count, points);

  const int32_t routes = CurrentRoutes->Count;
  WriteFile(dir.file("points.kml"), ReadFile(TestData("kml-points.kml")));
  prompt.Answer(prompt::Answer::Ok).FileAnswer(true, dir.file("points.kml"));
  Run("ImportKMLfromGoogle1Click");
  // Points and routes are added together, as the test does not say which of the two the file
  // brings.
  EXPECT_GT(CurrentWaypoints->Count + CurrentRoutes->Count, points + routes);

  // Into a line chart.
  LineChartOpen = true;
  LineChartFile = dir.file("c.CHT");
  // The first argument, false, leaves the store empty instead of reading the file, which does not
  // exist. Points found afterwards can only come from the import.
  ChartPoints = std::make_unique<TWayPointClass>(false, LineChartFile, 1);
  ChartLines = std::make_unique<TRouteClass>(false, LineChartFile, 1);
  prompt.Answer(prompt::Answer::Ok).FileAnswer(true, dir.file("points.kml"));
  Run("ImportLINESfromGoogleEarthKML1Click");
  EXPECT_GT(ChartPoints->Count, 0);
  // The chart was opened by setting globals, so it is closed in the same way before the fixture
  // cleans up.
  LineChartOpen = false;
}

// The route names a tree shows, one per route node, sorted.
std::vector<std::string> TreeRouteNames(QTreeWidget* tree) {
  std::vector<std::string> names;
  // Walks all nodes of the tree, at any depth. Route nodes are the ones that carry a value under
  // UserRole.
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).isValid()) {
      // The text is a number, a space and the name, so "3 HOME" gives "HOME". Without a space find
      // returns npos, and npos + 1 wraps to 0, which keeps the whole text.
      const std::string text = (*it)->text(0).toStdString();
      names.push_back(text.substr(text.find(' ') + 1));
    }
  // Sorted so that the comparison does not depend on the order in which a tree lists its routes.
  std::sort(names.begin(), names.end());
  return names;
}

// The store's side of the comparison. Follows the chain from the oldest route to the newest and
// leaves out routes without a name.
std::vector<std::string> StoreRouteNames() {
  std::vector<std::string> names;
  for (const TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer)
    if (!r->Name.empty()) names.push_back(r->Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Imports from the main menu and a save that renumbers reach the open
// charts: their lists show the stores, the active route stays the chosen one.
TEST_F(CommandTest, ImportsAndSaveRefreshTheOpenCharts) {
  OpenProject();
  // CurrentMap is global and is not reset by the fixture, so it is kept here and put back at the
  // end.
  const MapRec savedMap = CurrentMap;
  CurrentMap = MapRec{};
  auto* map = new TMapForm;
  map->show();
  // Marks the map window as open, so that a refresh from a command reaches it.
  CurrentMap.MapWindowOpen = 1;
  // Lets Qt handle the events that show() has queued before the lists are read.
  Pump(20);
  map->FillRouteTree(nullptr);
  ASSERT_NE(map->ActiveRoute(), nullptr);
  // The id is kept instead of the number or the name, since a save may change both of those.
  const uint64_t chosen = map->ActiveRouteId;
  // Stored in the global pointer through which a refresh finds the line chart window.
  ChartForm = new TChartForm;
  ChartForm->Prepare("chart: test");
  const auto lineChartRoutes = [] { return TreeRouteNames(ChartForm->findChild<QTreeWidget*>("TreeView1")); };
  const auto lineChartPoints = [] { return ChartForm->findChild<QListWidget*>("TabListBox1")->count(); };
  // Run after each step: counts and names in both windows must match the stores, and the active
  // route must still be the one chosen at the start.
  const auto shows = [&](const std::string& step) {
    EXPECT_EQ(FromQ(map->Label17->text()), "Routes:" + std::to_string(CurrentRoutes->Count)) << step;
    EXPECT_EQ(TreeRouteNames(map->TreeView1), StoreRouteNames()) << step;
    EXPECT_EQ(map->TabListBox3->count(), CurrentWaypoints->Count) << step;
    EXPECT_EQ(lineChartRoutes(), StoreRouteNames()) << step;
    EXPECT_EQ(lineChartPoints(), CurrentWaypoints->Count) << step;
    EXPECT_EQ(map->ActiveRouteId, chosen) << step;
    // Leaves the lambda here if the route is gone, so the next line does not follow a null
    // pointer.
    ASSERT_NE(map->ActiveRoute(), nullptr) << step;
    EXPECT_EQ(map->ActiveRouteName, map->ActiveRoute()->Name) << step;
  };

  const int32_t routes = CurrentRoutes->Count;
  WriteFile(dir.file("pass.gpx"), ReadFile(TestData("gpxpassthrough11.gpx")));
  prompt.AllowAnyMessage(true);
  prompt.Answer(prompt::Answer::Yes).FileAnswer(true, dir.file("pass.gpx"), 2);
  Run("importWaypointsASCII1Click");
  // If no route came in, unchanged lists would pass the check without having been refreshed.
  ASSERT_GT(CurrentRoutes->Count, routes);
  shows("gpx");

  WriteFile(dir.file("points.kml"), ReadFile(TestData("kml-points.kml")));
  prompt.Answer(prompt::Answer::Ok).FileAnswer(true, dir.file("points.kml"));
  Run("ImportKMLfromGoogle1Click");
  shows("kml");

  // The manager deletes the lowest numbered route other than the chosen one
  // (no renumber); the save renumbers, and the trees show the new names.
  TRouteRec* other = nullptr;
  // Finds the lowest route that is not the chosen one. With routes 1 (chosen), 2 and 3 this gives
  // other = 2 and highest = 3.
  int32_t highest = 0;
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) {
    highest = std::max(highest, r->Number);
    if (r->Id != chosen && (!other || r->Number < other->Number)) other = r;
  }
  ASSERT_NE(other, nullptr);
  // The deleted route must lie below another one; only then is there a gap that makes the save
  // renumber.
  ASSERT_LT(other->Number, highest);
  CurrentRoutes->DeleteNode(other);
  // The windows are told of the deletion first, so that what they show after the save is the
  // effect of the save alone.
  RefreshChart(ChartRefreshKind::Routes);
  const std::vector<std::string> before = StoreRouteNames();
  Run("MSaveClick");
  // Shows that the save really renamed routes; otherwise the last check would compare names that
  // never changed.
  EXPECT_NE(StoreRouteNames(), before);
  shows("save");

  delete ChartForm;
  // The pointer is global and would dangle after the delete, so it is cleared at once.
  ChartForm = nullptr;
  // The window is marked as closed before the map is deleted, so nothing tries to refresh it
  // afterwards.
  CurrentMap.MapWindowOpen = 0;
  delete map;
  CurrentMap = savedMap;
}

}  // namespace

namespace {

TEST_F(CommandTest, ProjectDialogTrackButtonsAndChartDoubleClick) {
  OpenProject();
  TProjectForm dialog;
  // Fills the dialog from the open project before its buttons are used.
  dialog.LoadProjectData();
  std::vector<std::string> opened;
  prompt.ModalAnswer([&](void* w) {
    opened.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return int(QDialog::Rejected);
  });
  dialog.Button2->click();
  EXPECT_EQ(opened, std::vector<std::string>{"TrackDetailsForm"});

  // Refused, as only the question is tested and the track should stay as it is. The load question
  // below is ended by Cancel instead of No.
  prompt.Expect(prompt::Answer::No, "This will store the current TRACK data");
  dialog.Button5->click();
  prompt.Expect(prompt::Answer::Cancel, "This will load the TRACK data");
  dialog.Button6->click();

  prompt.FileAnswer(false, "");
  // A double click on the field must open the chart dialog. Cancelling it is enough, because the
  // record keeps its caption.
  QTest::mouseDClick(dialog.Edit4, Qt::LeftButton);
  ASSERT_FALSE(prompt.Records().empty());
  EXPECT_EQ(prompt.Records().back().type, PromptRecord::Type::OpenFile);
  EXPECT_EQ(prompt.Records().back().caption, "Open Chart");
}

TEST_F(CommandTest, ClearTrackAsksTwiceThenWritesTheEmptyTrack) {
  OpenProject();
  ASSERT_GT(CurrentTrack->Count, 0);
  // Yes to the first question and No to the second must still keep the track; only two times Yes
  // clears it.
  prompt.Expect(prompt::Answer::Yes, "This will clear the current track list data")
      .Expect(prompt::Answer::No, "You can not retrieve this data");
  Run("ClearTRACKdata1Click");
  EXPECT_GT(CurrentTrack->Count, 0);
  prompt.Answer(prompt::Answer::Yes).Answer(prompt::Answer::Yes);
  Run("ClearTRACKdata1Click");
  EXPECT_EQ(CurrentTrack->Count, 0);
  // One beep over both runs, so the refused one did not add any.
  EXPECT_EQ(system.beeps, 1);
  // Reads the file into a new store, which proves that the empty track was written and not just
  // cleared in memory.
  EXPECT_EQ(TTrackPointClass(true, ProjectTrackFile).Count, 0);
}

}  // namespace

// A point of an awkward name and comment on the project's route, out and
// back in through the export and import commands: GPX and ASCII give the
// point (its name cut to six) with its comment, and the route over it.
TEST_F(CommandTest, AwkwardRoutePointThroughExportAndImportCommands) {
  OpenProject();
  TWayPointRec* port = CurrentWaypoints->FindByName("PORT");
  ASSERT_NE(port, nullptr);
  // Seven single-byte characters, the first outside ASCII. Cut to six it becomes "\xD6-HAFE", the
  // name that is looked up after the import.
  port->Data.Name = "\xD6-HAFEN";
  // Shaped like a bracketed section head, and the other point's comment like a ruled line. A
  // reader that took either for part of the file's layout would lose the points or the route.
  port->Data.Comment = "[ROUTES] 5";
  CurrentWaypoints->FindByName("HOME")->Data.Comment = "----------";
  prompt.AllowAnyMessage(true);
  // GPX first, then ASCII, over the same project.
  for (int filter : {2, 1}) {
    SCOPED_TRACE(filter);
    const std::string file = dir.file(filter == 2 ? "out.GPX" : "out.TXT");
    prompt.FileAnswer(true, dir.file("out"), filter);
    Run("exportWaypointsASCII1Click");
    ASSERT_TRUE(tf::FileExists(file));
    // The SQL dump is only written and searched, as the import below reads the other two formats.
    prompt.FileAnswer(true, dir.file("all"), 1);
    Run("ExportMySQLscript1Click");
    EXPECT_NE(ReadFile(dir.file("all.sql")).find("[ROUTES] 5"), std::string::npos);
    // Into empty stores of the open project.
    CurrentWaypoints->Clear();
    // Both stores are emptied, so whatever is found afterwards has come from the file.
    CurrentRoutes->Clear();
    prompt.FileAnswer(true, file, filter);
    Run("importWaypointsASCII1Click");
    const TWayPointRec* back = CurrentWaypoints->FindByName("\xD6-HAFE");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Data.Comment, "[ROUTES] 5");
    ASSERT_NE(CurrentWaypoints->FindByName("HOME"), nullptr);
    EXPECT_EQ(CurrentWaypoints->FindByName("HOME")->Data.Comment, "----------");
    ASSERT_EQ(CurrentRoutes->Count, 1);
    // The route must lead to the point under its shortened name, which shows that the link between
    // them survived the cut.
    EXPECT_EQ(CurrentRoutes->FromToText(CurrentRoutes->Oldest, 2), "HOME - \xD6-HAFE");
    // Back to the project's names for the next format.
    CurrentWaypoints->FindByName("\xD6-HAFE")->Data.Name = "\xD6-HAFEN";
  }
}

namespace {

// The "Line Chart" picture button shows whenever a line chart is open: after
// New Line Map as after an open, and not after the close.
TEST_F(CommandTest, LineChartPictureButtonFollowsTheOpenChart) {
  form->EnableMenus(true);
  QWidget* button = form->findChild<QWidget*>("ChartPanel");
  QWidget* caption = form->findChild<QWidget*>("ChartLabel");
  ASSERT_TRUE(button && caption);
  // isHidden reads the widget's own state. isVisible would be false for it as long as the main
  // window is not shown, whatever the command did.
  EXPECT_TRUE(button->isHidden());
  // The first answer names the new chart, the second dismisses the window that follows. The chart
  // stays open, and so the button must show.
  prompt.FileAnswer(true, dir.file("harbour.CHT")).ModalAnswer([](void*) { return int(QDialog::Rejected); });
  Run("MNewChartClick");
  ASSERT_TRUE(LineChartOpen);
  EXPECT_FALSE(button->isHidden());
  EXPECT_FALSE(caption->isHidden());
  ASSERT_TRUE(CloseLineChart());
  EXPECT_TRUE(button->isHidden());
  EXPECT_TRUE(caption->isHidden());
  WriteFile(dir.file("coast.CHT"), ReadFile(TestData("reference/project/coast.CHT")));
  // The second way to open a chart, called directly and not through the menu, has to show the
  // button as well.
  OpenLineChart(dir.file("coast.CHT"));
  EXPECT_FALSE(button->isHidden());
}

// Every question that deletes, discards or replaces answers Enter with the
// answer that keeps, and what it would delete is still there. Each row
// queues its own answers, Enter for its question.
TEST_F(CommandTest, EnterOnADestructiveQuestionKeeps) {
  // run brings up the question and answers it with Enter; kept looks afterwards at what a Yes
  // would have destroyed. Both are called late, so they see the stores as they are at that moment.
  struct Row {
    const char* question;
    std::function<void()> run;
    std::function<bool()> kept;
  };
  const std::string taken = dir.file("taken.gpx");
  // Every position and datum of a store, and whether a Yes would change one.
  std::vector<std::string> places;
  const auto PlacesOf = [](const TWayPointClass* store) {
    std::vector<std::string> out;
    for (const TWayPointRec* p = store ? store->Oldest : nullptr; p; p = p->Newer) {
      // Latitude, longitude and datum number in one string per point, so a change to any of them
      // shows in the comparison.
      out.push_back(p->Data.Pos.Lat + p->Data.Pos.Lon + std::to_string(p->Data.ChartDatum));
      // A point that already has datum 1 would come through a conversion unchanged, and the test
      // could not tell Enter from Yes.
      EXPECT_NE(p->Data.ChartDatum, 1) << "a point the conversion leaves";
    }
    return out;
  };
  // The manager's conversion of every point's datum, Enter to its question.
  const auto ConvertIn = [&]<class Form>(Form*, const char* command, const char* question, TWayPointClass* store) {
    // Noted before the command runs; the row's kept compares the store with this list.
    places = PlacesOf(store);
    prompt.ModalAnswer([](void* w) {
      // The null pointer passed as the first argument only carries the window's type and is never
      // followed. The void* goes back to QDialog first and from there to that type.
      static_cast<Form*>(static_cast<QDialog*>(w))->WPConvertChartDatumClick();
      return int(QDialog::Rejected);
    });
    prompt.Enter(question);
    Run(command);
  };
  const Row rows[] = {
      {"will be removed, deleted data can not be retrieved",
       [&] {
         // One day is added, so that there is something to delete and a count of 1 proves that it
         // stayed.
         TShipslogRec d;
         ClearShipslogRec(d);
         d.Id = 1;
         dt::TryEncodeDate(2024, 6, 1, d.day);
         LogbookDays->Add(d);
         prompt.Enter("will be removed, deleted data can not be retrieved");
         Run("DeleteAll1Click");
       },
       [] { return LogbookDays->Count == 1; }},
      {"Close without saving this changed data?",
       [&] {
         // Without a change there would be nothing to lose and no question on closing.
         CurrentWaypoints->SetModified();
         prompt.Enter("Close without saving this changed data?");
         // False means that the close was refused, so the project and its changes stay open.
         EXPECT_FALSE(form->FormCloseQuery());
       },
       [] { return CurrentWaypoints->Count == 2; }},
      {"This will clear the current track list data, are you sure ?",
       [&] {
         prompt.Enter("This will clear the current track list data, are you sure ?");
         Run("ClearTRACKdata1Click");
       },
       [] { return CurrentTrack->Count > 0; }},
      {"Chart already exists, overwrite ?",
       [&] {
         WriteFile(dir.file("old.CHT"), "old");
         // The dialog picks an existing file, and Enter must leave both its content and the closed
         // state of the line chart alone.
         prompt.FileAnswer(true, dir.file("old.CHT")).Enter("Chart already exists, overwrite ?");
         Run("MNewChartClick");
       },
       [&] { return ReadFile(dir.file("old.CHT")) == "old" && !LineChartOpen; }},
      {"File exists, over write it?",
       [&] {
         WriteFile(taken, "old");
         prompt.Answer(prompt::Answer::Yes)
             .FileAnswer(true, taken, 2)
             .Enter("File exists, over write it?")
             .Expect(prompt::Answer::Ok, "no data exported");
         Run("exportWaypointsASCII1Click");
       },
       [&] { return ReadFile(taken) == "old"; }},
      {"Change Chart Datum of all Waypoints ?",
       [&] { ConvertIn(static_cast<TDatabaseForm*>(nullptr), "Database1Click", "Change Chart Datum of all Waypoints ?",
                       CurrentWaypoints.get()); },
       [&] { return PlacesOf(CurrentWaypoints.get()) == places; }},
      {"Change Chart Datum of all Chart Points ?",
       [&] {
         WriteFile(dir.file("coast.CHT"), ReadFile(TestData("reference/project/coast.CHT")));
         OpenLineChart(dir.file("coast.CHT"));
         ConvertIn(static_cast<TChartDatabaseForm*>(nullptr), "ChartData1Click",
                   "Change Chart Datum of all Chart Points ?", ChartPoints.get());
       },
       [&] { return PlacesOf(ChartPoints.get()) == places; }},
  };
  // Opened before the first row runs. The rows share this project, so a row that really lost data
  // would also upset those after it.
  OpenProject();
  ASSERT_FALSE(LineChartOpen);
  ASSERT_TRUE(LogbookDays && CurrentTrack && CurrentTrack->Count > 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.question);
    // Earlier rows have left records too, so the search below starts with the ones this row adds.
    const size_t first = prompt.Records().size();
    row.run();
    EXPECT_TRUE(row.kept());
    bool asked = false;
    for (size_t i = first; i < prompt.Records().size(); ++i) {
      const PromptRecord& r = prompt.Records()[i];
      if (r.type != PromptRecord::Type::Message || r.text.find(row.question) == std::string::npos) continue;
      asked = true;
      EXPECT_TRUE(r.buttons & prompt::Destructive);
      // The keeping answer depends on the buttons: No where the question has a No button, Cancel
      // otherwise.
      EXPECT_EQ(prompt::EnterAnswer(r.buttons), (r.buttons & prompt::No) ? prompt::Answer::No : prompt::Answer::Cancel);
    }
    // A command that stopped before its question would also keep the data, so the question must
    // have been seen.
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompt.Pending(), 0u);
  }
}

// No command writes over a file the program holds, whichever store holds
// it: the wind farms and the rigs read at the start, the raster chart's
// digitised lines, the open line chart and the project. "Copy visible chart
// to File" and New Line Map, given each of them by its own name, by a name
// with "./", by a hard link and by a symbolic link, with Yes to every
// question, leave every held file as it was.
TEST_F(CommandTest, NoCommandWritesOverAHeldFile) {
  ChartDir = dir.file("charts/");
  ASSERT_TRUE(paths::ForceDirectories(ChartDir));
  const std::string coast = ReadFile(TestData("reference/project/coast.CHT"));
  WriteFile(dir.file("windfarm.cht"), coast);
  // The rigs store is read as plain waypoints, so a copy of the project's waypoint file serves for
  // it.
  WriteFile(dir.file("charts/rigs.cht"), ReadFile(TestData("reference/project/voyage.WQD")));
  WriteFile(dir.file("charts/digitize.cht"), coast);
  WriteFile(dir.file("coast.CHT"), coast);
  OpenProject();
  // Held as the start-up and the raster chart window hold them.
  WindFarmFile = dir.file("windfarm.cht");
  // Here the first argument is true: the store reads the file and from then on belongs to it.
  WindFarmPoints = std::make_unique<TWayPointClass>(true, WindFarmFile, 1);
  WindFarmLines = std::make_unique<TRouteClass>(true, WindFarmFile, 1);
  RigsFile = dir.file("charts/rigs.cht");
  RigPoints = std::make_unique<TWayPointClass>(true, RigsFile, 0);
  DigitizedPoints = std::make_unique<TWayPointClass>(true, dir.file("charts/digitize.cht"), 1);
  DigitizedLines = std::make_unique<TRouteClass>(true, dir.file("charts/digitize.cht"), 1);
  OpenLineChart(dir.file("coast.CHT"));
  ASSERT_TRUE(LineChartOpen);
  // An empty store would mean that the file was not read, and then nothing would be at stake.
  ASSERT_GT(WindFarmPoints->Count, 0);
  ASSERT_GT(RigPoints->Count, 0);

  std::vector<std::string> held = {WindFarmFile, RigsFile, dir.file("charts/digitize.cht"), LineChartFile};
  std::map<std::string, std::string> before;
  for (const std::string& f : held) before[f] = ReadFile(f);
  // The project's files are watched like the others but are not themselves offered as targets.
  for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC"}) before[dir.file(f)] = ReadFile(dir.file(f));

  TChartForm* chart = new TChartForm();
  chart->Prepare("chart: test");
  int n = 0;
  for (const std::string& file : held) {
    const std::string name = paths::ExtractFileName(file);
    const std::string hard = dir.file("hard" + std::to_string(n) + ".cht");
    const std::string soft = dir.file("soft" + std::to_string(n) + ".cht");
    ++n;
    // A hard link is a second name for the same data. Comparing paths cannot reveal it, yet
    // writing through it would change the held file.
    ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), soft.c_str()), 0);
    // For the rigs this gives "charts/./rigs.cht", a different text that leads to the same file.
    const std::string dotted = paths::ExtractFilePath(file) + "./" + name;
    for (const std::string& target : {file, dotted, hard, soft}) {
      SCOPED_TRACE(target);
      prompt.AllowAnyMessage(true);
      prompt.FileAnswer(true, target);
      chart->CopyvisiblecharttoFileClick();
      if (file != LineChartFile) {  // New Line Map closes the open chart first: replacing it is its work
        prompt.FileAnswer(true, target);
        Run("MNewChartClick");
      }
      EXPECT_EQ(prompt.Pending(), 0u);
      // All files are compared after each try, not just the target, because a write could also go
      // to the wrong one.
      for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFile(f), bytes) << f;
    }
  }
  delete chart;
  prompt.AllowAnyMessage(true);
  ASSERT_TRUE(CloseLineChart());
  // Closing may save the project, which is why the voyage files are left out of the comparison
  // that follows.
  ASSERT_TRUE(CloseProject());
  for (const auto& [f, bytes] : before) {
    if (f.find("voyage") == std::string::npos) {
      EXPECT_EQ(ReadFile(f), bytes) << f;
    }
  }
  // The store in memory and a fresh reading of its file must agree, so the tries changed neither
  // side.
  EXPECT_EQ(WindFarmPoints->Count, TWayPointClass(true, WindFarmFile, 1).Count);
}

}  // namespace
