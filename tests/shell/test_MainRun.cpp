// The real main window built as the main block builds it: start-up, close,
// timers, wheel and the command line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "EnvValue.h"
#include "HttpServer.h"
#include "Pty.h"
#include "QtTestSupport.h"
#include "SigningKey.h"
#include "WriteFailure.h"
#include "charts/heading.h"
#include "core/AlarmRec.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/dd_shipslog.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "core/unitIsAdmin.h"
#include "grib/GribLoad.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "plot/syntax.h"
#include "records/Logbooknote.h"
#include "records/MySqlBrowser.h"
#include "shell/About.h"
#include "shell/MainCommands.h"
#include "shell/MainForm.h"
#include "shell/Startup.h"
#include "shell/Update.h"
#include "ui/QtServices.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

class MainRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    GribConverterFile = dir.file("aeolyx");
    // A converter of the build's size (sparse), so the start-up offers no download.
    WriteFile(GribConverterFile, "");
    ASSERT_EQ(::truncate(GribConverterFile.c_str(), AeolyxBuildSize), 0);
    FreeGlobalStores();
    ResetConnections();
    ports::ClearDevices();
    TestMode = 0;
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
    UpdateSettings = WWWUpdateRec{};
    Alarm1 = Alarm2 = Alarm3 = AlarmRec{};
    paths::ForceDirectories(dir.file("database"));
    paths::ForceDirectories(dir.file("charts"));
  }
  void TearDown() override {
    delete form;
    FreeGlobalStores();
    ports::ClearDevices();
    GribConverterFile.clear();
    TestMode = 0;
    UpdateSettings = WWWUpdateRec{};
    paths::SetProgramDir("");
  }
  // The settings file; the first occurrence of a key wins, so extra comes first.
  void Settings(const std::string& extra) {
    WriteFile(OwnSettingsFile(), "[QL880]\r\n" + extra + "wwwAutomat=0\r\nais_AutoActive=0\r\n");
  }
  // The reference project in the data folder with the given start-up action.
  std::string Voyage(const std::string& startup) {
    const std::string project = dir.file("database/voyage.gpr");
    for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC"})
      WriteFile(dir.file(std::string("database/") + f), ReadFile(TestData(std::string("reference/project/") + f)));
    std::string gpr = ReadFile(project);
    gpr.replace(gpr.find("startup=3"), 9, "startup=" + startup);
    WriteFile(project, gpr);
    return project;
  }
  // Creates the window as the main block does and runs its start-up.
  void Start(const std::vector<std::string>& args = {}) {
    form = CreateMainForms(args, dir.file("exe"));
    form->Timer1Timer();
  }
  QString Panel(const char* name) { return Child<QLabel>(form, name)->text(); }
  // Runs the start-up of the window made already with a 100 ms timer ticking
  // (counted in ticks, each tick also running everyTick); the milliseconds
  // it took.
  int64_t TimedStartup(int& ticks, const std::function<void()>& everyTick = {}) {
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      if (everyTick) everyTick();
    });
    ticker.start();
    QElapsedTimer elapsed;
    elapsed.start();
    form->Timer1Timer();
    const int64_t ms = elapsed.elapsed();
    ticker.stop();
    return ms;
  }
  void OpenProjectWithChanges() {
    ProjectOpen = true;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("database/p.WQD"), 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("database/p.WQD"), 0);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("database/p.TRC"));
  }

  TempDir dir;
  ScriptedPrompt prompt;
  FakeClock clock;
  FakeSystem system;
  TMainForm* form = nullptr;
};

TEST_F(MainRunTest, ComesUpEnabledWithAisSwitchedBySettings) {
  Settings("ais_AutoActive=1\r\n");
  form = CreateMainForms({}, dir.file("exe"));
  EXPECT_FALSE(form->centralWidget()->isEnabled());
  EXPECT_FALSE(form->menuBar()->isEnabled());
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->Timer1->isSingleShot());
  EXPECT_EQ(form->Timer1->interval(), 100);
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_EQ(form->Timer2->interval(), 1000);
  EXPECT_NE(SyntaxErrorDlg.data(), nullptr);
  form->Timer1Timer();
  EXPECT_TRUE(form->centralWidget()->isEnabled());
  EXPECT_TRUE(form->menuBar()->isEnabled());
  EXPECT_EQ(Panel("StatusBar1Panel2"), "project : noting in use");
  EXPECT_TRUE(Panel("StatusBar1Panel0").endsWith("[ms]"));
  EXPECT_TRUE(form->AISParserTimer->isActive());
  EXPECT_TRUE(form->AISConnectTimer->isActive());
  EXPECT_EQ(form->CommandAction("Communication1Click")->text(), "GPS && AIS connection");
  for (const char* m : {"Files1", "DataandMap1", "Options1", "LineDrawnMap1", "Help1"})
    EXPECT_TRUE(Child<QMenu>(form, m)->menuAction()->isEnabled()) << m;
  delete form;
  form = nullptr;

  Settings("ais_AutoActive=0\r\n");
  Start();
  EXPECT_FALSE(form->AISParserTimer->isActive());
  EXPECT_EQ(Panel("StatusBar3Panel1"), "disabled");
  // A port that does not open names its device.
  ports::SetDevice(AisConnection.Com.port, dir.file("no-ais-device"));
  EXPECT_FALSE(form->VerifyAISPort());
  EXPECT_EQ(FromQ(Panel("StatusBar3Panel1")),
            "cable or port error: " + ports::PortCaption(AisConnection.Com.port));
  EXPECT_NE(FromQ(Panel("StatusBar3Panel1")).find(dir.file("no-ais-device")), std::string::npos);
  ports::ClearDevices();
}

// The browser and the note window are made with the main window; each loads
// the client library then, so a missing one is reported at start-up.
TEST_F(MainRunTest, StartupMakesTheBrowserAndNoteWindowAndReportsAMissingClient) {
  Settings("");
  form = CreateMainForms({}, dir.file("exe"));
  ASSERT_NE(MySQLServer.data(), nullptr);
  ASSERT_NE(Logbooknote.data(), nullptr);
  EXPECT_FALSE(MySQLServer->isVisible());
  EXPECT_FALSE(Logbooknote->isVisible());
  EXPECT_TRUE(prompt.MessageTexts().empty());
  delete form;
  form = nullptr;
  EXPECT_EQ(MySQLServer.data(), nullptr);
  EXPECT_EQ(Logbooknote.data(), nullptr);

  setenv("ZORVANT_MYSQL_LIBRARY", dir.file("libnone.so").c_str(), 1);
  const std::string missing = "MySQL client library " + dir.file("libnone.so") + " not found";
  prompt.Expect(prompt::Answer::Ok, missing).Expect(prompt::Answer::Ok, missing);
  form = CreateMainForms({}, dir.file("exe"));
  unsetenv("ZORVANT_MYSQL_LIBRARY");
  EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(MainRunTest, EarlyStopEndsWithCodeOneAndWritesNothing) {
  WriteFile(dir.file("plain"), "x");
  Settings("workingdir=" + dir.file("plain/sub/") + "\r\n");
  const std::string before = ReadFile(OwnSettingsFile());
  prompt.Expect(prompt::Answer::Yes, "ZORVANT directory structure incorrect")
      .Expect(prompt::Answer::Ok, "Cannot create : ");
  Start();
  EXPECT_EQ(form->ExitCode(), 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ReadFile(OwnSettingsFile()), before);
}

TEST_F(MainRunTest, CloseQuestionListsTheChangedItems) {
  Settings("");
  Start();
  struct Case {
    const char* name;
    bool points, track, log, chart, emptyTag, updating;
    std::vector<std::string> lines;  // empty: no question
  } cases[] = {
      {"nothing", false, false, false, false, false, false, {}},
      {"all",
       true,
       true,
       false,
       true,
       true,
       false,
       {"  - waypoints or routes changed", "  - chart points or lines changed", "  - track changed",
        "  - save updated file chart system"}},
      {"empty tag only", false, false, false, false, true, false, {"  - save updated file chart system"}},
      // A ship's log whose write failed is not dropped without a word.
      {"ship's log only", false, false, true, false, false, false, {"  - ship's log changed"}},
      {"updating", true, true, false, false, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeGlobalStores();
    OpenProjectWithChanges();
    if (c.points) CurrentWaypoints->SetModified();
    if (c.track) CurrentTrack->IsModified = true;
    if (c.log) {
      LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("database/p.SPL"));
      LogbookDays->IsModified = true;
    }
    LineChartOpen = c.chart || c.emptyTag;
    if (LineChartOpen) {
      ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("charts/c.CHT"), 1);
      ChartLines = std::make_unique<TRouteClass>(false, dir.file("charts/c.CHT"), 1);
      ChartPoints->FileHeader.Fs = ChartLines->FileHeader.Fs = c.emptyTag ? "" : "FNT";
      if (c.chart) ChartLines->SetModified();
    }
    UpdateSettings.updating = c.updating;
    if (c.lines.empty()) {
      EXPECT_TRUE(form->FormCloseQuery());
      continue;
    }
    std::string text = "Your data has been changed:\r";
    for (const std::string& l : c.lines) text += l + "\r";
    text += "\rClose without saving this changed data?";
    prompt.Expect(prompt::Answer::Cancel, text).Expect(prompt::Answer::Ok, text);
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_TRUE(form->FormCloseQuery());
  }
  UpdateSettings.updating = false;
  LineChartOpen = false;
  ProjectOpen = false;
  // A loaded log counts without an open project too.
  FreeGlobalStores();
  LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("database/p.SPL"));
  LogbookDays->IsModified = true;
  prompt.Expect(prompt::Answer::Cancel, "  - ship's log changed\r");
  EXPECT_FALSE(form->FormCloseQuery());
}

// The session's polar records are written at the close question; a failed
// write is listed in it, so the records are not dropped after one box.
TEST_F(MainRunTest, CloseQuestionListsPolarDataWhoseWriteFailed) {
  Start();
  const std::string file = dir.file("ZORVANT_polar.dat");
  PolarRecords = std::make_unique<TPolarClass>(false, file);
  TPolarRec p;
  InitPolarNode(p);
  PolarRecords->Add(p);
  ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);  // a folder in the file's place
  const std::string text =
      "Your data has been changed:\r  - polar data changed\r\rClose without saving this changed data?";
  prompt.Expect(prompt::Answer::Ok, "POLAR : Write to disk error !").Expect(prompt::Answer::Cancel, text);
  EXPECT_FALSE(form->FormCloseQuery());
  ASSERT_EQ(::rmdir(file.c_str()), 0);
  EXPECT_TRUE(form->FormCloseQuery());  // written now: no question
  EXPECT_FALSE(PolarRecords->IsModified);
  EXPECT_NE(ReadFile(file).find("[POLAR] 1"), std::string::npos);
}

TEST_F(MainRunTest, FormCloseWritesSettingsWithPortsAndTheNonEmptyFiles) {
  Settings("[Ports]\r\nCOM1=/dev/pts/77\r\n");
  Start();
  WriteFile(dir.file("grib.grb"), "g");
  WriteFile(dir.file("ZORVANT_grib.dat"), "d");
  AisTargets = std::make_unique<TAISClass>(false, dir.file("ZORVANT_AIS.log"));
  form->close();
  EXPECT_FALSE(form->isVisible());
  const IniFile ini(OwnSettingsFile());
  EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "/dev/pts/77");
  EXPECT_FALSE(tf::FileExists(dir.file("grib.grb")));
  EXPECT_TRUE(tf::FileExists(dir.file("ZORVANT_grib.dat")));  // kept without CleanGrib
  EXPECT_FALSE(tf::FileExists(dir.file("ZORVANT_AIS.log")));  // empty store
  EXPECT_FALSE(tf::FileExists(dir.file("ZORVANT_polar.dat")));

  // With data and CleanGrib; while updating the settings stay as they are.
  tf::DeleteFile(OwnSettingsFile());
  AddTestTargets();
  TPolarRec p;
  InitPolarNode(p);
  PolarRecords->Add(p);
  CleanGrib = 1;
  UpdateSettings.updating = true;
  form->FormClose();
  EXPECT_FALSE(tf::FileExists(OwnSettingsFile()));
  EXPECT_TRUE(tf::FileExists(dir.file("ZORVANT_AIS.log")));
  EXPECT_TRUE(tf::FileExists(dir.file("ZORVANT_polar.dat")));
  EXPECT_FALSE(tf::FileExists(dir.file("ZORVANT_grib.dat")));
  CleanGrib = 0;
}

TEST_F(MainRunTest, CloseDuringTheStartupRunsAfterIt) {
  const std::string project = Voyage("0");
  Settings("openlastproject=1\r\nlastproject=" + project + "\r\n");
  bool closedInside = true;
  prompt.ModalAnswer([&](void* w) {
    EXPECT_EQ(static_cast<QObject*>(w)->objectName(), "ReceiveForm");
    form->close();
    closedInside = !form->isVisible();
    return int(QDialog::Rejected);
  });
  form = CreateMainForms({}, dir.file("exe"));
  form->show();
  form->Timer1Timer();
  EXPECT_FALSE(closedInside);  // still open during the start-up
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(IniFile(OwnSettingsFile()).ReadString("QL880", "lastproject", ""), project);
}

// Counts the project names the project unit shows and passes them on.
class ProjectOpenCounter : public ProjectView {
 public:
  explicit ProjectOpenCounter(ProjectView* next) : next_(next) {}
  void SetProjectStatus(const std::string& text) override {
    if (text != NoProjectText) ++opened;
    next_->SetProjectStatus(text);
  }
  void SetChartStatus(const std::string& text) override { next_->SetChartStatus(text); }
  void EnableProjectItems(bool on) override { next_->EnableProjectItems(on); }
  void EnableLineChartItems(bool on) override { next_->EnableLineChartItems(on); }
  void ShowChartPanel() override { next_->ShowChartPanel(); }
  int opened = 0;

 private:
  ProjectView* next_;
};

// While the start-up still has transfers and loads to run (here the
// converter download of step 22 from a silent site), nothing the user clicks
// runs a command; the last project opens once at step 25, and never over a
// project that is open already.
TEST_F(MainRunTest, NoUserCommandBeforeTheLastStepAndTheLastProjectOpensOnce) {
  const std::string project = Voyage("-1");
  tf::DeleteFile(GribConverterFile);  // no converter: step 22 offers the download
  SilentServer site;
  const DownloadOptions savedOptions = ConverterDownloadOptions;
  ConverterDownloadOptions.totalMs = 400;
  Settings("openlastproject=1\r\nlastproject=" + project + "\r\nUpdateURL=" + site.Url("") + "\r\n");

  for (const bool projectOpenAlready : {false, true}) {
    SCOPED_TRACE(projectOpenAlready ? "a project open already" : "no project open");
    prompt.Expect(prompt::Answer::Yes, "GRIB converter aeolyx.exe missing")
        .Expect(prompt::Answer::Ok, "GRIB converter download failed");
    form = CreateMainForms({}, dir.file("exe"));
    form->show();
    ProjectOpenCounter counter(form);
    ProjectView* previousView = SetProjectView(&counter);
    TWayPointClass* usersWaypoints = nullptr;
    int stepsInDownload = 0;
    FakeEventWait wait;
    wait.onStep = [&] {
      if (form->Startup()->Result().LastStep != 22) return;
      ++stepsInDownload;
      for (const char* m : MainMenuNames) EXPECT_FALSE(Child<QMenu>(form, m)->menuAction()->isEnabled()) << m;
      for (QWidget* w : std::initializer_list<QWidget*>{form->ProgramLabel, form->VersionLabel, form->DateLabel,
                                                        form->Label1, form->GRIBLabel, form->Image4})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
      // Clicks that open windows do nothing: no patch or update window, no
      // AIS send box (the prompt would fail on either).
      QTest::mouseClick(form->DateLabel, Qt::LeftButton);
      QTest::mouseClick(form->VersionLabel, Qt::LeftButton);
      QTest::mousePress(form->AISlabel, Qt::LeftButton);
      if (stepsInDownload == 1) {
        // Every command, as a shortcut or a script would trigger it, and
        // every picture button and label: none runs.
        const size_t prompts = prompt.Records().size();
        const int windows = static_cast<int>(QApplication::topLevelWidgets().size());
        for (QAction* a : form->findChildren<QAction*>()) a->trigger();
        for (TClickLabel* l : form->findChildren<TClickLabel*>())
          if (l != form->Image3) emit l->clicked();
        EXPECT_EQ(prompt.Records().size(), prompts);
        EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windows);
        EXPECT_TRUE(system.starts.empty());
        EXPECT_TRUE(system.opened.empty());
        EXPECT_FALSE(ProjectOpen);
      }
      if (projectOpenAlready && !usersWaypoints) {
        OpenProjectWithChanges();
        CurrentWaypoints->SetModified();
        usersWaypoints = CurrentWaypoints.get();
      }
    };
    form->Timer1Timer();
    wait.onStep = nullptr;
    SetProjectView(previousView);
    EXPECT_GT(stepsInDownload, 0);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(form->Startup()->Result().LastStep, 27);
    for (const char* m : MainMenuNames) EXPECT_TRUE(Child<QMenu>(form, m)->menuAction()->isEnabled()) << m;
    EXPECT_TRUE(form->DateLabel->isEnabled());
    EXPECT_TRUE(ProjectOpen);
    if (projectOpenAlready) {
      EXPECT_EQ(counter.opened, 0);
      EXPECT_EQ(CurrentWaypoints.get(), usersWaypoints);
      EXPECT_TRUE(CurrentWaypoints->IsModified());
    } else {
      EXPECT_EQ(counter.opened, 1);
      EXPECT_EQ(CurrentProject.projectfile, project);
    }
    delete form;
    form = nullptr;
    FreeGlobalStores();
    ProjectOpen = false;
  }
  ConverterDownloadOptions = savedOptions;
}

// The converter missing and a site that trickles a byte every 100 ms: the
// download ends at the program's own bound, says while it runs that it runs
// and for how long at most, keeps a 100 ms timer ticking, and the failure
// names its reason.
TEST_F(MainRunTest, ConverterDownloadAtStartupIsBoundedShownAndExplained) {
  EXPECT_GT(ConverterDownloadOptions.totalMs, 0);
  EXPECT_LE(ConverterDownloadOptions.totalMs, 30000);
  EXPECT_LE(ConverterDownloadOptions.stallMs, 10000);
  EXPECT_LE(ConverterDownloadOptions.connectTimeoutMs, 10000);
  tf::DeleteFile(GribConverterFile);
  EndlessServer site(100);
  Settings("UpdateURL=" + site.Url("") + "\r\n");
  QtEventWait qtWait;
  ewait::EventWait* previousWait = ewait::Install(&qtWait);
  const std::string bound = std::to_string(ConverterDownloadOptions.totalMs / 1000);
  prompt.Expect(prompt::Answer::Yes, "GRIB converter aeolyx.exe missing")
      .Expect(prompt::Answer::Ok, "GRIB converter download failed.\rCheck installation, GRIB disabled.\r\rnot complete after " +
                                      bound + " s");
  form = CreateMainForms({}, dir.file("exe"));
  form->show();
  int ticks = 0, shown = 0;
  const int64_t ms = TimedStartup(ticks, [&] {
    clock.AdvanceMs(100);
    if (form->Startup()->Result().LastStep == 22 && form->LoadPanel->isVisible() &&
        form->LoadPanel->text() == QString::fromStdString("downloading the GRIB converter (at most " + bound + " s) ..."))
      ++shown;
  });
  ewait::Install(previousWait);
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(form->Startup()->Result().LastStep, 27);
  EXPECT_GT(site.sent(), 0u);
  EXPECT_GE(ms, ConverterDownloadOptions.totalMs);
  EXPECT_LT(ms, ConverterDownloadOptions.totalMs + 5000);
  EXPECT_GE(ticks, static_cast<int>(ms / 100 / 2));
  EXPECT_GE(shown, ticks / 2);
  EXPECT_FALSE(form->LoadPanel->isVisible());
  EXPECT_FALSE(Child<QMenu>(form, "GRIBData1")->menuAction()->isEnabled());
  // The start-up time counts the whole sequence.
  EXPECT_GE(form->Startup()->Result().Milliseconds, ticks * 100);
  EXPECT_TRUE(Panel("StatusBar1Panel0").startsWith("ZORVANT navigation  -  start-up "));
  EXPECT_FALSE(Panel("StatusBar1Panel0").startsWith("ZORVANT navigation  -  start-up 0[ms]"));
}

// Three silent update sites, then three trickling ones: each version file
// transfer ends at the short limit, so the start-up reaches its last step
// after about three limits, with the event loop keeping a 100 ms timer
// ticking all the while.
TEST_F(MainRunTest, DeadUpdateSitesHoldTheStartupOnlyForTheShortLimits) {
  // With the program's limits three dead sites cost well under a minute.
  EXPECT_GT(VersionDownloadOptions.totalMs, 0);
  EXPECT_LE(3 * VersionDownloadOptions.totalMs, 30000);
  EXPECT_GT(AuxiliaryDownloadOptions.totalMs, 0);
  EXPECT_LE(AuxiliaryDownloadOptions.totalMs, 15000);
  const DownloadOptions saved = VersionDownloadOptions;
  VersionDownloadOptions.totalMs = 300;
  QtEventWait qtWait;
  ewait::EventWait* previousWait = ewait::Install(&qtWait);
  const AdminProbe previousProbe = SetAdminProbe([] { return true; });

  for (const bool trickling : {false, true}) {
    SCOPED_TRACE(trickling ? "trickling sites" : "silent sites");
    std::vector<std::unique_ptr<SilentServer>> silent;
    std::vector<std::unique_ptr<EndlessServer>> endless;
    std::vector<std::string> sites;
    for (int i = 0; i < 3; ++i) {
      if (trickling) {
        endless.push_back(std::make_unique<EndlessServer>(100));
        sites.push_back(endless.back()->Url(""));
      } else {
        silent.push_back(std::make_unique<SilentServer>());
        sites.push_back(silent.back()->Url(""));
      }
    }
    Settings("wwwAutomat=1\r\nUpdateURL=" + sites[0] + "\r\n");
    form = CreateMainForms({}, dir.file("exe"));
    UpdateSettings.site1 = sites[1];
    UpdateSettings.site2 = sites[2];
    int ticks = 0;
    const int64_t ms = TimedStartup(ticks);
    EXPECT_EQ(form->Startup()->Result().LastStep, 27);
    EXPECT_FALSE(UpdateSettings.checked);
    EXPECT_EQ(Panel("wwwLabel"), "");
    EXPECT_GE(ms, 3 * 300);
    EXPECT_LT(ms, 10000) << "the program-file limits are 15 s to connect and 120 s in all";
    EXPECT_GE(ticks, static_cast<int>(ms / 100 / 2));
    if (trickling) {
      for (const auto& s : endless) EXPECT_GT(s->sent(), 0u);
    }
    delete form;
    form = nullptr;
  }
  SetAdminProbe(previousProbe);
  ewait::Install(previousWait);
  VersionDownloadOptions = saved;
}

// A settings file that cannot be written (a folder in its place, which
// stops root as well): the window closes and says so.
TEST_F(MainRunTest, AFailedSettingsWriteAtCloseIsShown) {
  Settings("");
  Start();
  ASSERT_TRUE(tf::DeleteFile(OwnSettingsFile()));
  ASSERT_TRUE(paths::ForceDirectories(OwnSettingsFile()));
  prompt.Expect(prompt::Answer::Ok, "Cannot create : " + OwnSettingsFile());
  form->close();
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(prompt.Records().back().kind, prompt::Kind::Error);
  EXPECT_FALSE(form->isVisible());
}

// A settings file that cannot be read (a folder in its place, which holds for
// root too) is told at the start; the session runs on the defaults, and the
// close names the cause instead of claiming the file cannot be created.
TEST_F(MainRunTest, AnUnreadableSettingsFileIsToldAtTheStartAndTheClose) {
  ASSERT_TRUE(paths::ForceDirectories(OwnSettingsFile()));
  prompt.Expect(prompt::Answer::Ok, "Settings : " + OwnSettingsFile() + " cannot be read.");
  Start();
  EXPECT_EQ(prompt.Pending(), 0u);
  prompt.Expect(prompt::Answer::Ok, "Cannot create : " + OwnSettingsFile() + "\rA folder stands in its place.");
  form->close();
  EXPECT_EQ(prompt.Pending(), 0u);
}

// The program opens its last project at the start and closes: with every
// file in LF line ends (a hand edit that loses nothing), no file it read -
// project, data, track, its GPX copy, line chart, ship's log with notes,
// settings, the chart catalogue - changes its bytes or its inode.
TEST_F(MainRunTest, AStartAndACloseWithoutAnEditWriteNoFile) {
  const std::string project = Voyage("-1");
  for (const char* f : {"voyage.GPX", "coast.CHT"})
    WriteFile(dir.file(std::string("database/") + f), ReadFile(TestData(std::string("reference/project/") + f)));
  WriteFile(dir.file("database/voyage.spl"), ReadFile(TestData("reference/logbook/voyage.spl")));
  WriteFile(dir.file("maps.ini"), ReadFile(TestData("reference/charts/maps_linear.ini")));
  Settings("openlastproject=1\r\nlastproject=" + project + "\r\n");
  prompt.AllowAnyMessage(true);
  Start();  // the settings as the program writes them
  ASSERT_TRUE(ProjectOpen);
  form->close();
  delete form;
  form = nullptr;
  FreeGlobalStores();
  ProjectOpen = false;
  LineChartOpen = false;
  LineChartFile.clear();

  std::vector<std::string> files = {OwnSettingsFile(), dir.file("maps.ini")};
  for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC", "voyage.GPX", "coast.CHT", "voyage.spl"})
    files.push_back(dir.file(std::string("database/") + f));
  std::vector<std::pair<std::string, ino_t>> before;
  for (const std::string& f : files) {
    std::string text = ReadFile(f), lf;
    for (size_t i = 0; i < text.size(); ++i)
      if (text.compare(i, 2, "\r\n") != 0) lf += text[i];
    WriteFile(f, lf);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    before.emplace_back(lf, st.st_ino);
  }
  Start();
  ASSERT_TRUE(ProjectOpen);
  EXPECT_TRUE(LogbookDays && LogbookDays->Count == 2);
  form->close();
  EXPECT_FALSE(form->isVisible());
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(files[i].c_str(), &st), 0) << files[i];
    EXPECT_EQ(ReadFile(files[i]), before[i].first) << files[i];
    EXPECT_EQ(st.st_ino, before[i].second) << files[i];
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".bak"), std::string::npos) << e.path();
}

// A file-size limit (ulimit -f) at the close, with no signal handling of the
// test's own: the settings write fails with its message instead of ending
// the program, no temporary file is left, and the steps after it still run.
TEST_F(MainRunTest, AFileSizeLimitAtTheCloseIsAFailedWrite) {
  Settings("");
  Start();
  const std::string before = ReadFile(OwnSettingsFile());
  WriteFile(dir.file("grib.grb"), "GRIB");
  prompt.AllowAnyMessage(true);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limit = old;
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  form->close();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(form->isVisible());
  const std::vector<std::string> texts = prompt.MessageTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot create : " + OwnSettingsFile()), texts.end());
  EXPECT_EQ(ReadFile(OwnSettingsFile()), before);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("zorvant.ini.", 0), std::string::npos) << e.path();
  EXPECT_FALSE(tf::FileExists(dir.file("grib.grb")));
}

// Names outside ASCII, as the file system holds them (UTF-8), show as they
// are written in every place the program shows a file or folder name: the
// status lines, the captions of the line chart, the chart point editor and
// the waypoint manager, and the settings dialog's folders, which also come
// back as they were.
TEST_F(MainRunTest, FileAndFolderNamesShowAsTheyAreWritten) {
  const std::string folder = dir.file("T\xC3\xB6rn");  // "Törn"
  ASSERT_TRUE(paths::ForceDirectories(folder));
  const std::string project = folder + "/G\xC3\xB6ta Bob's.gpr";  // "Göta Bob's"
  std::string gpr = ReadFile(TestData("reference/project/voyage.gpr"));
  gpr.replace(gpr.find("name=Summer"), 11, "name=Gr\xF6n");
  gpr.replace(gpr.find("startup=3"), 9, "startup=-1");  // the project's name: Windows-1252 text
  gpr.replace(gpr.find("chart=coast.CHT"), 15, "chart=V\xC3\xA4" "der\xC3\xB6.CHT");  // "Väderö"
  WriteFile(project, gpr);
  WriteFile(folder + "/G\xC3\xB6ta Bob's.WQD", ReadFile(TestData("reference/project/voyage.WQD")));
  WriteFile(folder + "/V\xC3\xA4" "der\xC3\xB6.CHT", ReadFile(TestData("reference/project/coast.CHT")));
  Settings("openlastproject=1\r\nlastproject=" + project + "\r\n");
  Start();
  ASSERT_TRUE(ProjectOpen);
  EXPECT_EQ(Panel("StatusBar1Panel2"), QString::fromUtf8("project : G\xC3\xB6ta Bob's.gpr"));
  EXPECT_EQ(Panel("StatusBar2Panel1"), QString::fromUtf8("v\xC3\xA4" "der\xC3\xB6.cht"));
  std::vector<QString> captions;
  QString shownFolder;
  const auto title = [&](void* w) {
    captions.push_back(static_cast<QWidget*>(w)->windowTitle());
    return int(QDialog::Rejected);
  };
  prompt.ModalAnswer(title).ModalAnswer(title).ModalAnswer(title).ModalAnswer([&](void* w) {
    shownFolder = static_cast<QWidget*>(w)->findChild<QLineEdit*>("WorkingDirEdit")->text();
    return int(QDialog::Accepted);
  });
  for (const char* command : {"Chart1Click", "ChartData1Click", "Database1Click", "Settings1Click"})
    form->CommandAction(command)->trigger();
  EXPECT_EQ(prompt.Pending(), 0u);
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[0], QString::fromUtf8("project: G\xC3\xB6ta Bob's   chart: V\xC3\xA4" "der\xC3\xB6"));
  EXPECT_EQ(captions[1], QString::fromUtf8("Chart : V\xC3\xA4" "der\xC3\xB6"));
  EXPECT_EQ(captions[2], QString::fromUtf8("Database: G\xC3\xB6ta Bob's, Gr\xC3\xB6n"));
  EXPECT_EQ(shownFolder, QString::fromUtf8(folder.c_str()) + "/");
  EXPECT_EQ(WorkingDir, folder + "/");
}

// The start-up starts a verified updater: the window closes by itself,
// without the close question for the changed data and without writing the
// settings.
TEST_F(MainRunTest, CloseAfterTheUpdaterStartedAsksNothingAndWritesNothing) {
  TempDir site;
  HttpServer server(site.path());
  ASSERT_TRUE(server.started());
  SigningKey key;
  const std::string savedKey = UpdatePublicKey;
  UpdatePublicKey = key.PublicHex();
  const AdminProbe previousProbe = SetAdminProbe([] { return true; });
  const std::string updater(3000, 'u');
  WriteFile(site.file("zorvantupdater.exe"), updater);
  ASSERT_TRUE(key.SignFile(site.file("zorvantupdater.exe")));
  WriteFile(site.file("internet_version.ini.txt"),
            "[zorvant]\r\nversion=Zorvant v9.0.0.0\r\ndate=01 Jan, 2030\r\nupd_size=3000\r\n");
  Settings("wwwAutomat=1\r\nUpdateURL=" + server.Url("") + "\r\n");
  const std::string before = ReadFile(OwnSettingsFile());
  prompt.AllowAnyMessage(false);
  prompt.Expect(prompt::Answer::Yes, "Do you want to update ?");

  form = CreateMainForms({}, dir.file("exe"));
  form->show();
  // The window says while the updater downloads that it does; changed data
  // appears while the updater is being started.
  FakeEventWait wait;
  int shown = 0;
  wait.onStep = [&] {
    if (form->LoadPanel->isVisible() && form->LoadPanel->text() == QString::fromStdString(UpdaterDownloadText()))
      ++shown;
    if (system.starts.empty() || ProjectOpen) return;
    OpenProjectWithChanges();
    CurrentWaypoints->SetModified();
  };
  form->Timer1Timer();
  wait.onStep = nullptr;
  SetAdminProbe(previousProbe);
  UpdatePublicKey = savedKey;

  EXPECT_GT(shown, 0);
  EXPECT_FALSE(form->LoadPanel->isVisible());
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].program, dir.file("zorvantupdater.exe"));
  EXPECT_TRUE(UpdateSettings.updating);
  EXPECT_TRUE(ProjectOpen);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(prompt.Records().size(), 1u);
  EXPECT_EQ(ReadFile(OwnSettingsFile()), before);
  ProjectOpen = false;
}

// A step after the window became usable throws: one error, the menus on and
// the busy cursor gone.
TEST_F(MainRunTest, AStepAfterTwelveThatThrowsLeavesTheWindowUsable) {
  const std::string project = Voyage("0");
  Settings("openlastproject=1\r\nlastproject=" + project + "\r\n");
  // The start-up action's window fails while the cursor is busy.
  prompt.ModalAnswer([&](void*) -> int {
    if (WaitCursor) WaitCursor->BusySQL();
    throw std::runtime_error("the window failed");
  });
  prompt.Expect(prompt::Answer::Ok, "the window failed");
  form = CreateMainForms({}, dir.file("exe"));
  form->show();
  form->Timer1Timer();
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->ExitCode(), 0);
  EXPECT_TRUE(form->menuBar()->isEnabled());
  for (QAction* a : form->menuBar()->actions()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  ASSERT_NE(WaitCursor, nullptr);
  EXPECT_EQ(WaitCursor->Count(), 0);
  EXPECT_EQ(ScreenCursor(), WaitCursor->Remembered());
}

TEST_F(MainRunTest, TeardownWithTheGpsWindowAndRangeToolOpen) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FakeEventWait wait(&clock);
  wait.onStep = [] { Pump(5); };
  Settings("[Ports]\r\nCOM1=" + pty.SlavePath() + "\r\n[QL880]\r\n");
  Start();
  prompt.AllowAnyMessage(true);  // the GPS window may find no data
  ConnectGps("", form);
  ASSERT_NE(PositionForm, nullptr);
  EnsureHeadingForm(form)->show();
  delete form;
  form = nullptr;
  EXPECT_EQ(PositionForm, nullptr);
  EXPECT_EQ(HeadingForm.data(), nullptr);
}

TEST_F(MainRunTest, HousekeepingRingsADueAlarmAndFollowsTheAlarmState) {
  Settings("");
  Start();
  form->show();
  clock.local = 45000.5;
  Alarm1 = AlarmRec{"coffee", "", 45000.5 + 5.0 / 86400.0, false, true};  // due within 10 s
  std::string shown;
  prompt.ModalAnswer([&](void* w) {
    shown = static_cast<QObject*>(w)->objectName().toStdString();
    return int(QDialog::Accepted);
  });
  form->Timer2Timer();
  EXPECT_EQ(shown, "RingAlarmForm");
  EXPECT_TRUE(form->AlarmLabel->isVisible());  // shown before the check
  form->Timer2Timer();
  EXPECT_FALSE(form->AlarmLabel->isVisible());
}

// The proximity alarm rings for a target near by only while its own reports
// keep coming, with no AIS window or chart open to clear the silent ones.
TEST_F(MainRunTest, TheProximityAlarmRingsOnlyForATargetStillHeard) {
  Settings("");
  Start();
  AisTargets = std::make_unique<TAISClass>(false, "");
  TAISRec target;
  ClearTAisRec(target);
  target.Number = 1;
  target.Report.MMSI = 244000001;
  target.Report.Pos = {"5300.000", 'N', "00500.000", 'E'};
  TAISRec* node = AisTargets->Add(target);
  AisConnection.Com.alarm = 1;
  AisConnection.Com.range = 2.5;
  auto ownFixNearBy = [] {
    NavStateRec& nav = CurrentMap.NavState;
    nav.LatDeg = 53.0 + 1.0 / 60.0;  // 1 nm north
    nav.LonDeg = 5.0;
    nav.PositionValid = 1;
    NavGiven(nav, nvPosition);
  };
  const int before = system.beeps;
  ownFixNearBy();
  SendMainMessage(MsgOwnPositionUpdated);
  EXPECT_EQ(system.beeps, before + 1);
  clock.AdvanceMs(15 * 60000);
  AisTargets->Touch(*node);  // heard again
  ownFixNearBy();
  SendMainMessage(MsgOwnPositionUpdated);
  EXPECT_EQ(system.beeps, before + 2);
  clock.AdvanceMs(16 * 60000);  // silent since
  ownFixNearBy();
  SendMainMessage(MsgOwnPositionUpdated);
  EXPECT_EQ(system.beeps, before + 2);
  EXPECT_EQ(AisTargets->Count, 0);
}

TEST_F(MainRunTest, WheelMovesTheFocusedListLikeTheArrowKeys) {
  Settings("");
  Start();
  QListWidget list;
  list.addItems({"a", "b", "c"});
  list.show();
  list.setFocus();
  QApplication::setActiveWindow(&list);
  list.setCurrentRow(1);
  Pump(10);
  ASSERT_EQ(QApplication::focusWidget(), &list);
  const auto wheel = [&](QPoint delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(list.viewport(), &e);
  };
  wheel(QPoint(0, 120));
  EXPECT_EQ(list.currentRow(), 0);
  wheel(QPoint(0, -120));
  wheel(QPoint(0, -120));
  EXPECT_EQ(list.currentRow(), 2);
  wheel(QPoint(120, 0));
  EXPECT_EQ(list.currentRow(), 2);
}

TEST_F(MainRunTest, CommandLineTestModeAndAboutOnce) {
  Settings("");
  int about = 0;
  prompt.ModalAnswer([&](void* w) {
    about += static_cast<QObject*>(w)->objectName() == "AboutBox";
    return int(QDialog::Accepted);
  });
  prompt.AllowAnyMessage(true);
  Start({"-t", "-info"});
  EXPECT_EQ(TestMode, 1);
  EXPECT_EQ(about, 1);
  EXPECT_TRUE(form->TestLabel->isVisibleTo(form));
}

TEST_F(MainRunTest, CommandLineUpperCaseIsNoOption) {
  Settings("");
  Start({"-T"});
  EXPECT_EQ(TestMode, 0);
  EXPECT_LT(form->ExitCode(), 1);
  EXPECT_TRUE(form->centralWidget()->isEnabled());
}

TEST_F(MainRunTest, VersionInfoModeEndsWithCodeZeroWithoutCloseSteps) {
  Settings("");
  WriteFile(dir.file("exe"), "12345");
  tf::DeleteFile(OwnSettingsFile());
  prompt.Expect(prompt::Answer::Ok, "Info in current_version.ini stored.");
  Start({"-i"});
  EXPECT_EQ(form->ExitCode(), 0);
  EXPECT_EQ(ReadFile(dir.file("current_version.ini")),
            "[zorvant]\r\nversion=" + ProgramVersionText + "\r\ndate=" + ReleaseDate + "\r\nprog_size=5\r\n");
  EXPECT_FALSE(tf::FileExists(dir.file("_$zorvant")));
  EXPECT_FALSE(tf::FileExists(OwnSettingsFile()));
  EXPECT_FALSE(form->Timer2->isActive());
}

TEST_F(MainRunTest, VersionInfoModeInAReadOnlyFolderGoesOnWithTimersOff) {
  Settings("");
  WriteFile(dir.file("exe"), "12345");
  prompt.AllowAnyMessage(true);
  {
    FileSizeLimit limit(8);
    Start({"-i"});
  }
  EXPECT_LT(form->ExitCode(), 1);
  EXPECT_TRUE(form->centralWidget()->isEnabled());
  EXPECT_FALSE(form->Timer2->isActive());
  EXPECT_FALSE(tf::FileExists(dir.file("current_version.ini")));
}

bool Inside(const std::string& path, const std::string& folder) { return path.rfind(folder, 0) == 0; }

// A new user: no settings, an empty home. The question makes the folders in
// the home's data folder; nothing lands beside the executable, and the
// program's own files are looked up there.
TEST_F(MainRunTest, FreshHomeGetsItsFoldersAfterTheQuestionAndNothingBesideTheExecutable) {
  const std::string home = dir.file("home");
  EnvValue h("HOME", home.c_str());
  EnvValue x("XDG_DATA_HOME", nullptr);
  EnvValue p("ZORVANT_PROGRAM_DIR", nullptr);
  paths::SetProgramDir("");
  const std::string program = home + "/.local/share/zorvant/";
  const std::string exe = paths::ExecutableDir();
  prompt.Expect(prompt::Answer::Yes, "ZORVANT directory structure incorrect");
  Start();
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(paths::ProgramDir(), program);
  EXPECT_EQ(WorkingDir, program + "database/");
  EXPECT_EQ(ChartDir, program + "charts/");
  for (const char* folder : {"database", "charts", "GRIBDATA"})
    EXPECT_TRUE(tf::DirectoryExists(program + folder)) << folder;
  form->close();
  EXPECT_TRUE(tf::FileExists(OwnSettingsFile()));
  for (const std::string& path : {paths::ProgramDir(), WorkingDir, ChartDir, OwnSettingsFile()}) {
    EXPECT_TRUE(Inside(path, program)) << path;
    EXPECT_FALSE(Inside(path, exe)) << path;
  }
  // The converter, the upload runner and the manual are the executable's.
  GribConverterFile.clear();
  EXPECT_EQ(GribConverterPath(), exe + "aeolyx");
  EXPECT_EQ(SftpSettings.programdir, exe);
  EXPECT_EQ(paths::ManualFile(), exe + "MANUAL ZORVANT.pdf");
}

}  // namespace
