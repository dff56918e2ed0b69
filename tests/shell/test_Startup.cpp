/*
 * Runs the program's start-up sequence in a temporary program folder and checks its result, the
 * files it leaves and what it does to the window. A test writes its files and settings, queues the
 * message boxes it expects together with their answers, and then calls RunAll, which builds a
 * sequence and calls Create before Run. The window is a recording view, so texts, menu states and
 * commands can be read back afterwards. Much of the outcome sits in globals such as TestMode,
 * ProjectOpen, GribAvailable and the record stores. The fixture therefore clears shared state
 * around each test, and tests that loop over cases clear part of it again themselves.
 */
#include "shell/Startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "core/unitIsAdmin.h"
#include "grib/GribLoad.h"

namespace {

// Records what the start-up does to the window.
class RecordingView : public StartupView {
 public:
  // Kept as a list, not as a last value, so that a test can prove both the order and the number of
  // switches, as in {false, true}.
  void EnableMenus(bool on) override { menus.push_back(on); }
  void EnableWindow() override { windowEnabled = true; }
  void SetCaption(const std::string& text) override { caption = text; }
  // A later text for the same control replaces the earlier one. Reading a missing key with [] in a
  // test adds an empty entry, so a test that must prove a control was left alone asks count()
  // instead.
  void SetText(const std::string& c, const std::string& t) override { texts[c] = t; }
  void SetHint(const std::string& c, const std::string& t) override { hints[c] = t; }
  void ShowControl(const std::string& c, bool v) override { shown[c] = v; }
  void EnableCommand(const std::string& n, bool on) override { enabled[n] = on; }
  void ShowCommand(const std::string& h, bool v) override { visible[h] = v; }
  // The command is stored before the callback runs, so the callback already finds it in ran. An
  // empty std::function throws when called, hence the test of onRun.
  void RunCommand(const std::string& h) override {
    ran.push_back(h);
    if (onRun) onRun(h);
  }
  void HideNAVTEX() override { ++navtexHidden; }
  void StopTimers() override { timersStopped = true; }
  void StartAISPort() override { ++aisStarted; }
  void UpdateGRIBLabel() override { ++gribLabel; }
  void UpdateAlarmLabel() override { ++alarmLabel; }
  // A counter and not a flag: BusySQL and RestoreCursor must come in pairs for it to end at 0, and
  // a value above 0 means the busy cursor is still showing.
  void BusySQL() override { ++busy; }
  void RestoreCursor() override { --busy; }
  void ShowLatestUpdate() override { ++latestShown; }

  std::vector<bool> menus;
  bool windowEnabled = false;
  std::string caption;
  std::map<std::string, std::string> texts, hints;
  std::map<std::string, bool> shown, enabled, visible;
  std::vector<std::string> ran;
  std::function<void(const std::string&)> onRun;
  int navtexHidden = 0, aisStarted = 0, gribLabel = 0, alarmLabel = 0, busy = 0, latestShown = 0;
  bool timersStopped = false;
};

class StartupTest : public ::testing::Test {
 protected:
  // GribConverterFile must be set before PlaceConverter, which writes to that path. The stores are
  // freed here as well as in TearDown, so a test does not depend on what ran before it.
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    GribConverterFile = dir.file("aeolyx");
    PlaceConverter();
    FreeGlobalStores();
    TestMode = 0;
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
    UpdateSettings = WWWUpdateRec{};
    // The probe denies administrator rights, so with the automatic check on the start-up shows its
    // rights box. The old probe is kept, because TearDown has to put it back.
    previousProbe = SetAdminProbe([] { return false; });
  }
  void TearDown() override {
    SetAdminProbe(previousProbe);
    UpdateSettings = WWWUpdateRec{};
    FreeGlobalStores();
    GribConverterFile.clear();
    TestMode = 0;
    ProjectOpen = false;
    paths::SetProgramDir("");
  }
  std::string SettingsFile() const { return OwnSettingsFile(); }
  // A converter of the build's size (sparse), so the start-up offers no download.
  void PlaceConverter() {
    WriteFile(GribConverterFile, "");
    // truncate lengthens the empty file to the full size without writing its content, which is
    // enough because the tests only need the size to be right.
    ASSERT_EQ(::truncate(GribConverterFile.c_str(), AeolyxBuildSize), 0);
  }
  // A settings file with folders that exist, so no question comes.
  void WriteSettingsWith(const std::string& extra) {
    paths::ForceDirectories(dir.file("database"));
    paths::ForceDirectories(dir.file("charts"));
    // wwwAutomat=0 turns the automatic check off and with it the box about missing rights. The
    // extra text follows directly, so its keys belong to [QL880] unless it opens a section of its
    // own, and its lines must end in \r\n.
    WriteFile(SettingsFile(), "[QL880]\r\nwwwAutomat=0\r\n" + extra);
  }
  // The third argument is the path of the program file, which need not exist; the -i test creates
  // it because its size is written out there. Create has to come before Run.
  StartupResult RunAll(const std::vector<std::string>& args = {}) {
    StartupSequence s(view, args, dir.file("exe"));
    s.Create();
    return s.Run();
  }

  TempDir dir;
  ScriptedPrompt prompt;
  FakeClock clock;
  FakeSystem system;
  RecordingView view;
  AdminProbe previousProbe = nullptr;
};

TEST_F(StartupTest, EmptyFolderIsFixedOnYesAndComesUpEnabled) {
  // Takes away the converter that SetUp placed, so that the download offer comes.
  tf::DeleteFile(GribConverterFile);
  prompt.Expect(prompt::Answer::Yes, "ZORVANT directory structure incorrect");
  // No settings file: the automatic check is on, and the probe says no rights.
  prompt.Expect(prompt::Answer::Ok, "No admin rights, re-start");
  // Declining the download still brings the failure box, so two boxes have to be queued for the
  // one missing converter.
  prompt.Expect(prompt::Answer::No, "GRIB converter aeolyx.exe missing in program root.");
  prompt.Expect(prompt::Answer::Ok, "GRIB converter download failed.");
  const StartupResult r = RunAll();
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  // A finished run reports step 27. Runs that end early report the step where they stopped, such
  // as 6 for the -i mode and 8 for a folder that cannot be created.
  EXPECT_EQ(r.LastStep, 27);
  // The negative value keeps a finished run apart from the exit codes 0 of the -i mode and 1 of
  // the folder error.
  EXPECT_LT(r.ExitCode, 0);
  EXPECT_TRUE(tf::DirectoryExists(dir.file("database/")));
  EXPECT_TRUE(tf::DirectoryExists(dir.file("charts/")));
  EXPECT_TRUE(tf::DirectoryExists(dir.file("GRIBDATA")));
  EXPECT_TRUE(view.windowEnabled);
  EXPECT_EQ(view.caption, ProgramTitle);
  EXPECT_EQ(view.texts["StatusBar1Panel2"], "project : noting in use");
  const std::string& p0 = view.texts["StatusBar1Panel0"];
  // Guards the substr below: with fewer than four characters size() - 4 would wrap round to a huge
  // position and substr would throw.
  ASSERT_GE(p0.size(), 4u);
  EXPECT_EQ(p0.substr(p0.size() - 4), "[ms]");
  EXPECT_EQ(view.texts["VersionLabel"], ProgramVersionText);
  EXPECT_EQ(view.hints["VersionLabel"], "data dir: " + WorkingDir);
  EXPECT_EQ(view.hints["ProgramLabel"], "used ini file : " + paths::ExtractFileName(SettingsFile()));
  // Menus off at creation, on at step 21, nothing after.
  EXPECT_EQ(view.menus, (std::vector<bool>{false, true}));
  EXPECT_EQ(view.navtexHidden, 1);
  EXPECT_EQ(view.aisStarted, 1);
  EXPECT_FALSE(view.enabled["GRIBData1"]);  // no converter, download declined
  EXPECT_FALSE(GribAvailable);
  EXPECT_EQ(view.latestShown, 0);
  EXPECT_TRUE(view.ran.empty());
  EXPECT_FALSE(tf::FileExists(SettingsFile()));  // the start-up writes none
  // The store must exist even though it holds no records; the fatal check comes first because the
  // next line dereferences it.
  ASSERT_TRUE(PolarRecords);
  EXPECT_EQ(PolarRecords->Count, 0);
}

TEST_F(StartupTest, UncreatableFolderStopsWithOneErrorAndExitCodeOne) {
  // "plain" is an ordinary file, so a folder below it cannot be made whatever rights the test runs
  // with.
  WriteFile(dir.file("plain"), "x");
  WriteFile(SettingsFile(), "[QL880]\r\nworkingdir=" + dir.file("plain/sub/") + "\r\n");
  prompt.Expect(prompt::Answer::Yes, "ZORVANT directory structure incorrect")
      .Expect(prompt::Answer::Ok, "Cannot create : " + dir.file("plain/sub/"));
  const StartupResult r = RunAll();
  EXPECT_EQ(r.Outcome, StartupOutcome::Error);
  EXPECT_EQ(r.LastStep, 8);
  EXPECT_EQ(r.ExitCode, 1);
  // The error at step 8 comes before the window is enabled and before the AIS port is started, so
  // neither may have happened.
  EXPECT_FALSE(view.windowEnabled);
  EXPECT_EQ(view.aisStarted, 0);
  // Exactly the question and the error box: the run must stop there without reporting further
  // trouble.
  EXPECT_EQ(prompt.MessageTexts().size(), 2u);
}

TEST_F(StartupTest, NoToTheQuestionGoesOnWithoutFolders) {
  prompt.Expect(prompt::Answer::No, "ZORVANT directory structure incorrect");
  // There is no settings file in this test, so the automatic check is on and the rights box still
  // follows the declined question.
  prompt.Expect(prompt::Answer::Ok, "No admin rights, re-start");
  const StartupResult r = RunAll();
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  EXPECT_FALSE(tf::DirectoryExists(dir.file("database/")));
  // Asked with count(), since [] would create the entry. After a "Yes" this hint names the data
  // folder; after a "No" it is not set at all.
  EXPECT_EQ(view.hints.count("VersionLabel"), 0u);
}

TEST_F(StartupTest, ConverterCountsOnlyAtTheBuildSizeAndIsDeletedOnlyInTheProgramFolder) {
  TempDir elsewhere;
  // available is what GribAvailable must be after Create, and kept is whether the file must still
  // exist. A file of 1234 bytes is refused in both places, but is deleted only inside the program
  // folder; outside it stays untouched.
  struct Case {
    const char* name;
    bool inProgramDir;
    int64_t size;  // -1: no file
    bool available;
    bool kept;
  } cases[] = {
      {"none", true, -1, false, false},
      {"right size", true, AeolyxBuildSize, true, true},
      {"wrong size inside", true, 1234, false, false},
      {"wrong size outside", false, 1234, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (c.inProgramDir ? dir : elsewhere).file("aeolyx");
    // The cases inside the program folder share one path, and SetUp has put a converter there, so
    // the old file must go before the case sets its own.
    tf::DeleteFile(file);
    GribConverterFile = file;
    if (c.size >= 0) {
      WriteFile(file, "");
      ASSERT_EQ(::truncate(file.c_str(), c.size), 0);
    }
    // A new view for each case, otherwise a GRIBData1 entry from an earlier case would still be
    // counted.
    RecordingView v;
    StartupSequence s(v, {}, "");
    // Create alone judges the converter's size; Run is left out, so no download is offered and no
    // boxes need answers.
    s.Create();
    EXPECT_EQ(GribAvailable, c.available);
    EXPECT_EQ(tf::FileExists(file), c.kept);
    // With a usable converter the command is not touched, so it has no entry. Without one it gets
    // an entry, so the count is 1 and both sides are false.
    EXPECT_EQ(v.enabled.count("GRIBData1") == 0, c.available);
  }
}

TEST_F(StartupTest, InstalledUpdateShowsTheLatestUpdateAndTheUpdateFilesGo) {
  WriteSettingsWith("");
  // The content is one byte long to agree with size=1 in the record below. A recorded size that
  // differs from the file would not count as an installed update.
  WriteFile(dir.file(kDefaultUpdater), "x");
  // The record that the verified download left.
  WriteFile(dir.file(UpdaterRecordFile), std::string("[updater]\r\nname=") + kDefaultUpdater + "\r\nsize=1\r\n");
  WriteFile(dir.file("internet_version.ini"), "[zorvant]\r\n");
  WriteFile(dir.file("internet_version.ini.txt"), "[zorvant]\r\n");
  const StartupResult r = RunAll();
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  EXPECT_EQ(view.latestShown, 1);
  for (const char* f : {kDefaultUpdater, UpdaterRecordFile, "internet_version.ini", "internet_version.ini.txt"}) {
    EXPECT_FALSE(tf::FileExists(dir.file(f))) << f;
  }
  EXPECT_TRUE(GribAvailable);
  EXPECT_EQ(view.enabled.count("GRIBData1"), 0u);
}

TEST_F(StartupTest, AutomaticCheckWithoutAdministratorRightsWarnsAndGoesOn) {
  // Set up by hand, because WriteSettingsWith switches the automatic check off and this test needs
  // it on. The folders must exist so that the directory question stays away.
  paths::ForceDirectories(dir.file("database"));
  paths::ForceDirectories(dir.file("charts"));
  WriteFile(SettingsFile(), "[QL880]\r\nwwwAutomat=1\r\n");
  prompt.Expect(prompt::Answer::Ok, "No admin rights, re-start");
  const StartupResult r = RunAll();
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  EXPECT_EQ(r.LastStep, 27);
  EXPECT_EQ(view.texts["wwwLabel"], "internet not checked");
  EXPECT_EQ(view.hints["wwwLabel"], "version check failed on Administrator Rights");
  EXPECT_EQ(view.latestShown, 0);
}

TEST_F(StartupTest, TestModeBringsDemonstrationData) {
  WriteSettingsWith("");
  // The reference project files serve as the wind farm and the rigs. Their contents decide the
  // counts in the boxes below: 2 points with 1 segment, and 2 rig points.
  WriteFile(dir.file("windfarm.cht"), ReadFile(TestData("reference/project/coast.CHT")));
  WriteFile(dir.file("charts/rigs.cht"), ReadFile(TestData("reference/project/voyage.WQD")));
  // Test mode shows the internet status box even though the settings have the automatic check off;
  // ERR=-1 means that no site delivered a version file.
  prompt
      .Expect(prompt::Answer::Ok,
              "www ERR=-1\rinternet automat = false\rinternet checked = false\rno administrator rights")
      .Expect(prompt::Answer::Ok,
              "WindFarm data read from\r\r" + dir.file("windfarm.cht") + "\r\rnr of points=2\rnr of segments=1")
      .Expect(prompt::Answer::Ok,
              "RigPoins data read from\r\r" + dir.file("charts/rigs.cht") + "\r\rnr of rig points=2");
  const StartupResult r = RunAll({"-t"});
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  EXPECT_EQ(TestMode, 1);
  const NavStateRec& n = CurrentMap.NavState;
  EXPECT_EQ(n.PositionValid, 1);
  // The demonstration position is given in degrees and minutes: 53 degrees 1 minute is 53 + 1/60,
  // about 53.0167, and 5 degrees 17 minutes is about 5.2833.
  EXPECT_DOUBLE_EQ(n.LatDeg, 53.0 + 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(n.LonDeg, 5.0 + 17.0 / 60.0);
  EXPECT_DOUBLE_EQ(n.Depth, 2.4);
  EXPECT_EQ(n.DepthRef, 1);
  EXPECT_DOUBLE_EQ(n.WindAngleRel, 34);
  EXPECT_DOUBLE_EQ(n.WindSpeedRel, 16.5);
  EXPECT_DOUBLE_EQ(n.SpeedWater, 7.8);
  EXPECT_DOUBLE_EQ(n.CourseGround, 180);
  ASSERT_TRUE(AisTargets);
  EXPECT_EQ(AisTargets->Count, 4);
  EXPECT_TRUE(tf::FileExists(dir.file("ZORVANT_AIS.log")));
  ASSERT_TRUE(PolarRecords);
  ASSERT_EQ(PolarRecords->Count, 1);
  EXPECT_EQ(PolarRecords->Oldest->Data.WindAngle, 29);
  EXPECT_DOUBLE_EQ(PolarRecords->Oldest->Data.BoatSpeed, 8.5);
  ASSERT_TRUE(WindFarmLines);
  EXPECT_TRUE(WindFarmLines->ClosedOutline);
  ASSERT_TRUE(RigPoints);
  EXPECT_EQ(RigPoints->Count, 2);
  EXPECT_TRUE(view.shown["TestLabel"]);
  EXPECT_EQ(view.hints["TestLabel"], "TEST MODE\rused ini file : " + SettingsFileName);
  EXPECT_EQ(system.beeps, 1);
}

TEST_F(StartupTest, CommandLineOptionsAreExact) {
  WriteSettingsWith("");
  // "-T" has the wrong case and "info" lacks its dash, so neither has an effect, and the stray "x"
  // is ignored too. That leaves "-h" and "-info" for the two commands. "-info" is not taken for
  // "-i" either, or the outcome would be Exit.
  const StartupResult r = RunAll({"-T", "info", "-h", "-info", "x"});
  EXPECT_EQ(r.Outcome, StartupOutcome::Finished);
  EXPECT_EQ(TestMode, 0);
  EXPECT_EQ(view.ran, (std::vector<std::string>{"MManualClick", "MAboutClick"}));
}

TEST_F(StartupTest, VersionInfoModeWritesTheFileAndEnds) {
  WriteSettingsWith("");
  // Ten bytes at the path that RunAll passes as the program file, which gives prog_size=10 in the
  // written file.
  WriteFile(dir.file("exe"), "0123456789");
  prompt.Expect(prompt::Answer::Ok, "Program in -i mode terminated\r\rversion " + ProgramVersionText);
  const StartupResult r = RunAll({"-i"});
  EXPECT_EQ(r.Outcome, StartupOutcome::Exit);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.LastStep, 6);
  EXPECT_TRUE(view.timersStopped);
  EXPECT_EQ(ReadFile(dir.file("current_version.ini")),
            "[zorvant]\r\nversion=" + ProgramVersionText + "\r\ndate=" + ReleaseDate + "\r\nprog_size=10\r\n");
  EXPECT_FALSE(tf::FileExists(dir.file("_$zorvant")));
}

TEST_F(StartupTest, StartupActionRunsItsCommand) {
  paths::ForceDirectories(dir.file("database"));
  for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC"})
    WriteFile(dir.file(std::string("database/") + f), ReadFile(TestData(std::string("reference/project/") + f)));
  WriteSettingsWith("openlastproject=1\r\nlastproject=" + dir.file("database/voyage.gpr") + "\r\n");
  const char* expected[] = {"",
                            "MRecieveClick",
                            "Database1Click",
                            "ChartData1Click",
                            "Chart1Click",
                            "BitMapChart1Click",
                            "ShowLocalShipsLogClick",
                            "AISdata1Click",
                            ""};
  // The actions 0 to 6 have a command; -1 and 7 lie just outside on either side and must run
  // nothing. The table starts at -1, hence the index action + 1: action 0 reads expected[1], which
  // is MRecieveClick.
  for (int action = -1; action <= 7; ++action) {
    SCOPED_TRACE(action);
    std::string gpr = ReadFile(TestData("reference/project/voyage.gpr"));
    // The 9 characters of "startup=3" are replaced, so the reference project must contain that
    // text; if find gave npos, replace would throw.
    gpr.replace(gpr.find("startup=3"), 9, "startup=" + std::to_string(action));
    WriteFile(dir.file("database/voyage.gpr"), gpr);
    // The round before left a project open and its stores filled, so both are cleared to make this
    // round open the project anew.
    FreeGlobalStores();
    ProjectOpen = false;
    RecordingView v;
    int busyDuringOpen = 0;
    // Notes the busy counter at the moment the command runs. It must be 0 by then: the busy cursor
    // of opening the project is restored before the command starts.
    v.onRun = [&](const std::string&) { busyDuringOpen = v.busy; };
    StartupSequence s(v, {}, "");
    s.Create();
    s.Run();
    EXPECT_TRUE(ProjectOpen);
    const std::string want = expected[action + 1];
    if (want.empty()) EXPECT_TRUE(v.ran.empty());
    else EXPECT_EQ(v.ran, std::vector<std::string>{want});
    EXPECT_EQ(busyDuringOpen, 0);
    EXPECT_EQ(v.busy, 0);
    // Menus off from the creation to the end of the last step.
    EXPECT_EQ(v.menus, (std::vector<bool>{false, true}));
  }
}

// A conversion cut short by the program's end leaves the loaded forecast set
// aside: the next start-up puts it back unless the conversion left a whole
// dump and summary that give a forecast. A whole pair the store refuses
// gives way to the set-aside one, and a box says so.
TEST_F(StartupTest, AForecastSetAsideByACutConversionIsBack) {
  const std::string dat = ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat"));
  const std::string ini = ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI"));
  // An earlier forecast of another date and name.
  std::string earlierIni = ini;
  // "[data]\r\n" is 8 characters long, so the new key lands directly below the section line. It
  // gives the earlier forecast a name of its own, by which the checks tell the two apart.
  earlierIni.insert(earlierIni.find("[data]\r\n") + 8, "gribfile=Canada.wind.grb.bz2\r\n");
  // In newDump and newSummary null writes no file, an empty string writes the good reference
  // content, and other text is written as it stands.
  const struct {
    const char* name;
    const char* newDump;  // what the conversion left, null for nothing
    const char* newSummary;
    bool earlierBack;
    const char* box;  // the box at start, null for none
  } cases[] = {
      {"nothing written", nullptr, nullptr, true, nullptr},
      {"half a dump", "4 3\r\n1\r\n2\r\n", nullptr, true, nullptr},
      {"a whole conversion the store refuses", "whole", "[grib]\r\nnrec=0\r\n[data]\r\ngribfile=Atlantic.wind.grb.bz2\r\n",
       true,
       "GRIB : the forecast converted last (Atlantic.wind.grb.bz2) is not loaded:\rGRIB : the file holds no GRIB "
       "edition 1 wind record"},
      {"a whole conversion that gives a forecast", "", "", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the forecast loaded in the case before, so that CurrentGrib below can only come from
    // this run.
    FreeGlobalStores();
    WriteSettingsWith("");
    for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI"}) tf::DeleteFile(dir.file(f));
    WriteFile(dir.file("ZORVANT_grib.dat.old"), dat);
    WriteFile(dir.file("ZORVANT_grib.INI.old"), earlierIni);
    // The first character decides: an empty string has only its terminator, so *c.newDump is 0 and
    // the reference dump is written.
    if (c.newDump) WriteFile(dir.file("ZORVANT_grib.dat"), *c.newDump ? c.newDump : dat);
    if (c.newSummary) WriteFile(dir.file("ZORVANT_grib.INI"), *c.newSummary ? c.newSummary : ini);
    if (c.box) prompt.Expect(prompt::Answer::Ok, c.box);
    EXPECT_EQ(RunAll().Outcome, StartupOutcome::Finished);
    EXPECT_EQ(prompt.Pending(), 0u);
    // Whichever forecast wins, the set-aside pair must be gone, or the next start would find it
    // again.
    EXPECT_FALSE(tf::FileExists(dir.file("ZORVANT_grib.dat.old")));
    EXPECT_FALSE(tf::FileExists(dir.file("ZORVANT_grib.INI.old")));
    ASSERT_NE(CurrentGrib, nullptr);
    EXPECT_EQ(CurrentGrib->Count(), 1);
    if (c.earlierBack) {
      EXPECT_EQ(ReadFile(dir.file("ZORVANT_grib.dat")), dat);
      EXPECT_EQ(ReadFile(dir.file("ZORVANT_grib.INI")), earlierIni);
      EXPECT_EQ(CurrentGrib->GribFileName(), "Canada.wind.grb.bz2");
    } else {
      EXPECT_EQ(ReadFile(dir.file("ZORVANT_grib.INI")), ini);
      // The reference summary is used without the inserted gribfile key, so the name falls back to
      // this text.
      EXPECT_EQ(CurrentGrib->GribFileName(), "unknown .grb");
    }
  }
  ASSERT_GE(prompt.Records().size(), 1u);
  // The last case shows no box, so the latest record is still the one from the refused conversion.
  // Its ending is checked here, as the expected text above covers only the beginning.
  const std::string& box = prompt.Records().back().text;
  EXPECT_NE(box.find("\r\rThe earlier forecast of "), std::string::npos) << box;
  EXPECT_NE(box.find(" (Canada.wind.grb.bz2) is still shown."), std::string::npos) << box;
}

}  // namespace
