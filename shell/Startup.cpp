/*
 * Brings the program from bare start values to a usable window in two phases that share the core
 * globals and result_. Create sets the defaults, decides whether the GRIB converter is usable and
 * turns the menus off; it belongs before Run, because later steps read GribAvailable and the other
 * start values. Run then walks the Steps table once: a step returns true to go on, returns false
 * to end the sequence early, or throws, which Run turns into one error box and the Error outcome.
 * The window is reached only through StartupView, message boxes through the prompt functions.
 */
#include "Startup.h"

#include <exception>
#include <memory>
#include <utility>

#include "MainCommands.h"
#include "Update.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/MapRec.h"
#include "core/MediaUpload.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/Settings.h"
#include "core/SimulateRec.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "grib/GribLoad.h"
#include "grib/dd_grib.h"

#include <sys/stat.h>

// CheckFolders asks this; the answer "no" leaves the folders as they are and the start-up goes on.
const char* const DirectoryQuestion =
    "ZORVANT directory structure incorrect:\r - database directory missing and/or\r - charts directory "
    "missing\r\rEither set the variables workingdir and chartdir in the zorvant.ini\rto the correct "
    "(complete) path or let this program automatically fix this problem.\r\rFix this problem "
    "automatically ?";

namespace {

// StartupTime appends the elapsed time, so the trailing space counts: 850 ms reads "start-up
// 850[ms]".
const char* const kCreditText = "ZORVANT navigation  -  start-up ";

// A step that fails raises this; the message is shown once.
struct StartupError : std::exception {
  // The exception owns its text, so the pointer from what() stays valid until Run has copied it
  // into its own string.
  explicit StartupError(std::string t) : text(std::move(t)) {}
  const char* what() const noexcept override { return text.c_str(); }
  std::string text;
};

// Plain concatenation: it relies on ProgramDir ending with a slash.
std::string InProgramDir(const std::string& name) { return paths::ProgramDir() + name; }

// Gives -1 for a missing path or anything but a regular file, so the result never equals a real
// size, not even that of an empty file.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// True only for a path below the folder, compared as text. The slash keeps a neighbour out:
// "/opt/zz/a" is not inside "/opt/z/". The search for "/.." starts at the folder's own last slash,
// so "/opt/z/../a" is refused as well; starting one character later would miss it.
bool InsideFolder(const std::string& path, const std::string& folder) {
  const std::string f = paths::WithSlash(folder);
  return path.size() > f.size() && path.compare(0, f.size(), f) == 0 &&
         path.find("/..", f.size() - 1) == std::string::npos;
}

// The chart-folder file of a name when the program folder has none.
std::string ProgramOrChartFile(const std::string& name) {
  // The program folder wins when both have the file. The chart-folder path is returned without a
  // check, so callers must test that the file exists.
  const std::string inProgram = InProgramDir(name);
  if (tf::FileExists(inProgram)) return inProgram;
  return paths::WithSlash(ChartDir) + name;
}

}  // namespace

// Only a reference to the view is kept, so the window must outlive the sequence; the arguments and
// the program path are owned here.
StartupSequence::StartupSequence(StartupView& view, std::vector<std::string> args, std::string executable)
    : view_(view), args_(std::move(args)), executable_(std::move(executable)) {}

// ---------------------------------------------------------------------------
// Creation.

void StartupSequence::Create() {
  // The order matters for the GRIB flags: LogAndGribFlags sets GribAvailable to false, and
  // CheckGribConverter after it may set it to true. Swapped, a usable converter would be
  // forgotten.
  FixFormats();
  NewWaitCursor();
  SettingsStartValues();
  ParseProgramVersion();
  UpdateStartValues();
  ShowFlagsOn();
  SimulationStartValues();
  LogAndGribFlags();
  CheckGribConverter();
  MenusOff();
}

void StartupSequence::FixFormats() { SetFixedFormats(); }

void StartupSequence::NewWaitCursor() { view_.CreateWaitCursor(); }

void StartupSequence::SettingsStartValues() {
  // ResetState copies this into CurrentMap.SailPlan at step 10.
  StoredSailPlan = 11;
  SftpSettings.available = false;
  SftpSettings.rmscript = "yes";
  SftpSettings.delay = 3500;
  UseOldFileReader = 0;
  MySqlServerId = 0;
  SqlConnection.Loaded = false;
  SqlConnection.Connected = false;
  SqlConnection.Names.clear();
}

void StartupSequence::ParseProgramVersion() {
  // Both versions are cleared first. UpdateVersion stays empty until StartupVersionCheck has
  // parsed a version from an update site.
  ProgramVersion = VersionRec{};
  UpdateVersion = VersionRec{};
  ParseVersionText(ProgramVersionText, ProgramVersion);
}

void StartupSequence::UpdateStartValues() { UpdateSettings = WWWUpdateRec{}; }

void StartupSequence::ShowFlagsOn() {
  LineChartShowFlags = ShowFlagsRec{true, true, true, true};
  MapShowFlags = ShowFlagsRec{true, true, true, true};
}

void StartupSequence::SimulationStartValues() {
  SimulationStart.Name = "MA5";
  SimulationStart.Start = PositionRec{"5303.470", 'N', "00521.780", 'E'};
  SimulationStart.Speed = DefaultRouteSpeed;
  SimulationStart.Course = 190.0;
}

void StartupSequence::LogAndGribFlags() {
  // A log that is still open is closed before its handle is dropped, so a repeated call neither
  // leaks the file nor closes it twice.
  for (MyFileRec* f : {&SendLogFile, &ReceiveLogFile}) {
    if (f->File) std::fclose(f->File);
    f->File = nullptr;
    f->Name.clear();
    f->Open = false;
  }
  CleanGrib = 0;
  GribLabelRefresh = true;
  GribAvailable = false;
}

// Sets GribAvailable when the converter has exactly the size of the one built with this release. A
// file of another size in the program folder is deleted, which lets OfferConverter offer a new
// download at step 22, since it asks only when no file is there.
void StartupSequence::CheckGribConverter() {
  const std::string folder = InProgramDir("GRIBDATA");
  if (!tf::DirectoryExists(folder)) paths::ForceDirectories(folder);
  const std::string converter = GribConverterPath();
  if (tf::DirectoryExists(folder) && tf::FileExists(converter)) {
    if (FileSize(converter) == AeolyxBuildSize) {
      GribAvailable = true;
    } else if (InsideFolder(converter, paths::ProgramDir())) {
      // Only a converter of our own folder is ours to remove.
      tf::DeleteFile(converter);
    }
  }
  // Step 22 sets this command again from the outcome of the download offer.
  if (!GribAvailable) view_.EnableCommand("GRIBData1", false);
}

void StartupSequence::MenusOff() { view_.EnableMenus(false); }

// ---------------------------------------------------------------------------
// The one-shot sequence.

// The steps in their order, by number; the menus come on after the last one
// (Run), so there is no step of their own.
const StartupSequence::Step StartupSequence::Steps[] = {
    {1, &StartupSequence::ClearStartupTimer}, {2, &StartupSequence::LineChartStartValues},
    {3, &StartupSequence::ConnectionStartValues}, {4, &StartupSequence::AlarmSound},
    {5, &StartupSequence::ReadSettingsFile}, {6, &StartupSequence::CommandLine},
    {7, &StartupSequence::NavtexHidden}, {8, &StartupSequence::CheckFolders},
    {9, &StartupSequence::FolderHints}, {10, &StartupSequence::ResetState},
    {11, &StartupSequence::TestNavState}, {12, &StartupSequence::EnableMainWindow},
    {13, &StartupSequence::TestTargets}, {14, &StartupSequence::LoadGrib},
    {15, &StartupSequence::LoadPolar}, {16, &StartupSequence::AlarmLabel},
    {17, &StartupSequence::AfterUpdate}, {18, &StartupSequence::VersionCheck},
    {19, &StartupSequence::UpdateCleanUp}, {20, &StartupSequence::AisPort},
    {22, &StartupSequence::ConverterOffer}, {23, &StartupSequence::LoadWindFarm},
    {24, &StartupSequence::LoadRigs}, {25, &StartupSequence::LastProject},
    {26, &StartupSequence::StartupTime}, {27, &StartupSequence::StartupAction},
};

StartupResult StartupSequence::Run() {
  // The sequence runs once. A call while it is still running, or after it has ended, gets the
  // stored result and repeats no step.
  if (running_ || result_.Outcome != StartupOutcome::NotRun) return result_;
  running_ = true;
  // Clears running_ on every way out, including the early returns inside the loop.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  // Set in advance: a step that ends the sequence early replaces it with Exit or UpdaterStarted
  // before it returns false.
  result_.Outcome = StartupOutcome::Finished;
  startMs_ = clk::MonotonicMs();
  for (const Step& step : Steps) {
    // Noted before the call, so after an exception it names the step that failed.
    result_.LastStep = step.number;
    std::string error;
    try {
      // A step that ends the sequence leaves the menus off, because the program is about to close.
      if (!(this->*step.run)()) return result_;
      continue;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error";
    }
    prompt::Error(error);
    result_.Outcome = StartupOutcome::Error;
    // Step 12 enables the window. A failure in step 8, for example, ends the program with code 1,
    // while one in step 23 keeps the window open with the menus on and the remaining steps
    // skipped.
    if (result_.LastStep < 12) {
      // The window was never usable: end the program.
      result_.ExitCode = 1;
    } else {
      view_.EnableMenus(true);
      view_.ResetCursor();
    }
    return result_;
  }
  // No user command while a step with a transfer or a load remains.
  view_.EnableMenus(true);
  return result_;
}

bool StartupSequence::ClearStartupTimer() {
  // The label stays blank unless VersionCheck gets a text for it, so with the automatic check
  // switched off nothing is shown.
  view_.SetText("wwwLabel", "");
  return true;
}

bool StartupSequence::LineChartStartValues() {
  LineChartZoom = 3;
  LineChartLat = 53.0;
  LineChartLon = 5.0;
  return true;
}

bool StartupSequence::ConnectionStartValues() {
  ResetConnections();
  return true;
}

bool StartupSequence::AlarmSound() {
  // An empty name is passed on when the sound file is found nowhere.
  const std::string wav = paths::ProgramOrShippedFile(AisAlarmSoundFile);
  view_.PrepareAlarmSound(tf::FileExists(wav) ? wav : std::string());
  return true;
}

bool StartupSequence::ReadSettingsFile() {
  ReadSettings();
  return true;
}

bool StartupSequence::CommandLine() {
  // Options take effect in the order they are parsed, after the settings have been read. TestMode
  // is set here, so only later steps can rely on it.
  for (CommandLineOption option : ParseCommandLine(args_)) {
    switch (option) {
      case CommandLineOption::TestMode: TestMode = 1; break;
      case CommandLineOption::Manual: view_.RunCommand("MManualClick"); break;
      case CommandLineOption::About: view_.RunCommand("MAboutClick"); break;
      case CommandLineOption::VersionInfo:
        view_.StopTimers();
        // Writing the version information is a complete run of its own: the program ends with code
        // 0. If the write fails, the loop goes on with the next option.
        if (WriteVersionInfo(executable_, paths::ProgramDir())) {
          prompt::ShowMessage(VersionInfoMessage());
          result_.Outcome = StartupOutcome::Exit;
          result_.ExitCode = 0;
          return false;
        }
        break;
    }
  }
  return true;
}

bool StartupSequence::NavtexHidden() {
  view_.HideNAVTEX();
  return true;
}

bool StartupSequence::CheckFolders() {
  // Needs the folder names from the settings file, hence its place after step 5.
  if (tf::DirectoryExists(WorkingDir) && tf::DirectoryExists(ChartDir)) return true;
  if (!prompt::AskYesNo(DirectoryQuestion)) return true;
  // Only the missing folder is created. An empty name cannot be created and raises the error too;
  // as this is step 8, Run then ends the program.
  for (const std::string* dir : {&WorkingDir, &ChartDir}) {
    if (tf::DirectoryExists(*dir)) continue;
    if (dir->empty() || !paths::ForceDirectories(*dir)) throw StartupError("Cannot create : " + *dir);
  }
  return true;
}

bool StartupSequence::FolderHints() {
  // The folders are tested again because the user may have declined to create them; a missing one
  // gets no hint.
  if (tf::DirectoryExists(WorkingDir)) view_.SetHint("VersionLabel", "data dir: " + WorkingDir);
  if (tf::DirectoryExists(ChartDir)) view_.SetHint("DateLabel", "chart dir: " + ChartDir);
  if (TestMode != 0) view_.SetHint("TestLabel", "TEST MODE\rused ini file : " + SettingsFileName);
  view_.SetHint("ProgramLabel", "used ini file : " + paths::ExtractFileName(OwnSettingsFile()));
  return true;
}

bool StartupSequence::ResetState() {
  // ProjectOpen must be false before LastProject, which skips an open project.
  ProjectOpen = false;
  LineChartOpen = false;
  CurrentMap.MapWindowOpen = 0;
  CurrentMap.CatalogueChanged = 0;
  ResetNavState(CurrentMap.NavState, false);
  CurrentMap.SailPlan = StoredSailPlan;
  return true;
}

bool StartupSequence::TestNavState() {
  // Runs after ResetState, which would otherwise wipe these values. The position is 53 degrees 1
  // minute north (about 53.017) and 5 degrees 17 minutes east (about 5.283).
  if (TestMode == 0) return true;
  NavStateRec& n = CurrentMap.NavState;
  n.LatDeg = 53.0 + 1.0 / 60.0;
  n.LonDeg = 5.0 + 17.0 / 60.0;
  n.PositionValid = 1;
  n.Depth = 2.4;
  n.DepthRef = 1;
  n.WindRef = 0;
  n.WindSide = 1;
  n.WindAngle = 34;
  n.WindAngleRel = 34;
  n.WindSpeedRel = 16.5;
  n.BoatSpeed = 0;
  n.SpeedWater = 7.8;
  n.CourseGround = 180;
  n.BoatCourse = 180;
  // The values filled in above are reported as given one by one; BoatSpeed is among them although
  // it is 0. A test value added above needs its entry here.
  for (NavValue v : {nvPosition, nvDepth, nvWindAngle, nvWindAngleRel, nvWindSpeedRel, nvBoatSpeed, nvSpeedWater,
                     nvCourseGround, nvBoatCourse})
    NavGiven(n, v);
  return true;
}

bool StartupSequence::EnableMainWindow() {
  // From this step on Run treats an error as one the program can survive.
  view_.EnableWindow();
  view_.SetCaption(ProgramTitle);
  view_.SetText("StatusBar1Panel2", NoProjectText);
  view_.SetText("ProgramLabel", ProgramTitle);
  view_.SetText("VersionLabel", ProgramVersionText);
  view_.SetText("DateLabel", ReleaseDate);
  return true;
}

bool StartupSequence::TestTargets() {
  if (TestMode == 0) return true;
  view_.ShowControl("TestLabel", true);
  // Test mode starts from the four test targets: the old log is overwritten.
  tf::NoteFileRead(InProgramDir("ZORVANT_AIS.log"));  // this program's own log, replaced
  AisTargets = std::make_unique<TAISClass>(false, InProgramDir("ZORVANT_AIS.log"));
  AddTestTargets();
  // The targets are written to the log before AisPort starts the port at step 20.
  AisTargets->SaveToFile();
  sys::Beep();
  return true;
}

bool StartupSequence::LoadGrib() {
  // Without a converter no forecast is loaded; one that was set aside earlier is put back instead.
  if (!GribAvailable) {
    RestoreSetAsideForecast();
    return true;
  }
  CurrentGrib = LoadStartForecast();
  // The loader may return nothing or an empty forecast. Both are normal and only leave the label
  // as it was.
  if (CurrentGrib && CurrentGrib->Count() > 0) {
    if (TestMode != 0) CurrentGrib->WriteListing();
    view_.UpdateGRIBLabel();
  }
  return true;
}

bool StartupSequence::LoadPolar() {
  const std::string file = InProgramDir("ZORVANT_polar.dat");
  // With a file, the polar command is visible only if at least one record was read.
  if (tf::FileExists(file)) {
    PolarRecords = std::make_unique<TPolarClass>(true, file);
    view_.ShowCommand("POLARData1Click", PolarRecords->Count > 0);
    return true;
  }
  // Without a file an empty collection is created, so PolarRecords is set after this step in both
  // cases. Test mode adds one record to it, with an id one above the highest.
  PolarRecords = std::make_unique<TPolarClass>(false, file);
  if (TestMode != 0) {
    TPolarRec node;
    InitPolarNode(node);
    node.Id = PolarRecords->MaxId() + 1;
    node.Data.WindAngle = 29;
    node.Data.WindSpeed = 24.0;
    node.Data.BoatSpeed = 8.5;
    node.Data.Time = clk::NowLocal();
    node.Data.SailPlan = 11;
    PolarRecords->Add(node);
  }
  return true;
}

bool StartupSequence::AlarmLabel() {
  view_.UpdateAlarmLabel();
  return true;
}

// The window after an installed update and the removal of the version files.
bool StartupSequence::AfterUpdate() {
  // Must come before VersionCheck: it uses up the record of the updater started by an earlier run
  // and deletes the old version files, which the new check then writes afresh.
  if (TakeInstalledUpdate()) view_.ShowLatestUpdate();
  return true;
}

// The version check and update offer (the window says that the updater
// download runs, and for how long at most); false when the updater was started
// (result_.Outcome is then UpdaterStarted).
bool StartupSequence::VersionCheck() {
  const auto downloading = [this](bool on) { view_.ShowNotice(on ? UpdaterDownloadText() : std::string()); };
  const VersionCheckResult r = StartupVersionCheck(downloading);
  // Empty texts are skipped, so they do not overwrite what the label already shows.
  if (!r.label.empty()) view_.SetText("wwwLabel", r.label);
  if (!r.hint.empty()) view_.SetHint("wwwLabel", r.hint);
  if (r.updaterStarted) {
    result_.Outcome = StartupOutcome::UpdaterStarted;
    return false;
  }
  return true;
}

// The updater and the version files removed again.
bool StartupSequence::UpdateCleanUp() {
  // Not reached when VersionCheck has started an updater, so the running updater and its version
  // file are left alone.
  DeleteUpdateFiles();
  return true;
}

bool StartupSequence::AisPort() {
  view_.StartAISPort();
  return true;
}

// Without a usable converter: the offer to download it; the window says that
// the download runs, and for how long at most.
bool StartupSequence::ConverterOffer() {
  if (GribAvailable) return true;
  const auto downloading = [this](bool on) { view_.ShowNotice(on ? ConverterDownloadText() : std::string()); };
  // The download is finished before the command is set. OfferConverter also updates GribAvailable,
  // so flag and menu agree.
  view_.EnableCommand("GRIBData1", OfferConverter(AeolyxBuildSize, downloading));
  return true;
}

bool StartupSequence::LoadWindFarm() {
  WindFarmFile = ProgramOrChartFile("windfarm.cht");
  if (!tf::FileExists(WindFarmFile)) return true;
  // The old objects are released first, so two sets are never held together and a failed load
  // leaves empty pointers rather than the previous data.
  WindFarmPoints.reset();
  WindFarmLines.reset();
  // Points and lines come from the same file. The points must be loaded first, because
  // ComputeBounds works out the bounds of the lines from them.
  WindFarmPoints = std::make_unique<TWayPointClass>(true, WindFarmFile, 1);
  WindFarmLines = std::make_unique<TRouteClass>(true, WindFarmFile, 1);
  WindFarmLines->ClosedOutline = true;
  WindFarmLines->ComputeBounds(WindFarmPoints.get());
  if (TestMode != 0)
    prompt::ShowMessage("WindFarm data read from\r\r" + WindFarmFile + "\r\r" +
                        "nr of points=" + std::to_string(WindFarmPoints->Count) + "\r" +
                        "nr of segments=" + std::to_string(WindFarmLines->Count));
  return true;
}

bool StartupSequence::LoadRigs() {
  RigsFile = ProgramOrChartFile("rigs.cht");
  // A missing file is no error; the step is simply passed over.
  if (!tf::FileExists(RigsFile)) return true;
  RigPoints.reset();
  RigPoints = std::make_unique<TWayPointClass>(true, RigsFile, 0);
  if (TestMode != 0)
    prompt::ShowMessage("RigPoins data read from\r\r" + RigsFile + "\r\r" +
                        "nr of rig points=" + std::to_string(RigPoints->Count));
  return true;
}

// The menus are still off; a project that is open already is never replaced
// here (that would drop it without the close question).
bool StartupSequence::LastProject() {
  // The setting is text, and only "1" switches this on.
  if (StartWithLastProject != "1" || ProjectOpen) return true;
  view_.BusySQL();
  // Restores the cursor even when OpenLastProject throws.
  struct Restore {
    StartupView& v;
    ~Restore() { v.RestoreCursor(); }
  } restore{view_};
  OpenLastProject();
  return true;
}

bool StartupSequence::StartupTime() {
  // Measured after the project is open, so its loading counts, and so does the time spent waiting
  // in message boxes.
  result_.Milliseconds = clk::MonotonicMs() - startMs_;
  view_.SetText("StatusBar1Panel0", kCreditText + std::to_string(result_.Milliseconds) + "[ms]");
  return true;
}

bool StartupSequence::StartupAction() {
  // Depends on step 25 having opened a project. The command runs while the menus are still off,
  // since Run enables them only after this last step.
  if (!ProjectOpen) return true;
  const std::string handler = StartupActionHandler(CurrentProject.startup);
  if (!handler.empty()) view_.RunCommand(handler);
  return true;
}
