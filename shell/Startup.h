// The program's start-up: the values set when the main window is created,
// and the one-shot sequence that reads the settings, checks the folders,
// loads the auxiliary data and opens the last project. It reaches the main
// window only through StartupView.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size of the converter built with this release (generated at build time).
extern const int64_t AeolyxBuildSize;

// What the start-up sees of the main window. Controls and commands are
// named by their object names; commands by their handler names.
class StartupView {
 public:
  virtual ~StartupView() = default;
  virtual void CreateWaitCursor() {}
  virtual void EnableMenus(bool /*on*/) {}
  // The window's client area and menu bar become usable.
  virtual void EnableWindow() {}
  virtual void SetCaption(const std::string& /*text*/) {}
  // A label's caption or a status panel's text (StatusBar1Panel2, ...).
  virtual void SetText(const std::string& /*control*/, const std::string& /*text*/) {}
  virtual void SetHint(const std::string& /*control*/, const std::string& /*text*/) {}
  virtual void ShowControl(const std::string& /*control*/, bool /*visible*/) {}
  // A notice in the middle of the window while a step waits ("" hides it).
  virtual void ShowNotice(const std::string& /*text*/) {}
  // A menu (by object name) or a command (by handler name).
  virtual void EnableCommand(const std::string& /*name*/, bool /*on*/) {}
  virtual void ShowCommand(const std::string& /*handler*/, bool /*visible*/) {}
  // Runs a command as if chosen from the menu; nothing for an unconnected one.
  virtual void RunCommand(const std::string& /*handler*/) {}
  virtual void PrepareAlarmSound(const std::string& /*wavFile*/) {}
  virtual void HideNAVTEX() {}
  // "-i": the start-up and housekeeping timers off.
  virtual void StopTimers() {}
  virtual void StartAISPort() {}
  virtual void UpdateGRIBLabel() {}
  virtual void UpdateAlarmLabel() {}
  virtual void BusySQL() {}
  // The "Latest Update" window after an installed update.
  virtual void ShowLatestUpdate() {}
  virtual void RestoreCursor() {}
  // Ends every busy cursor still raised (after a failed step).
  virtual void ResetCursor() {}
};

enum class StartupOutcome { NotRun, Finished, Error, UpdaterStarted, Exit };

struct StartupResult {
  int LastStep = 0;
  StartupOutcome Outcome = StartupOutcome::NotRun;
  // The program ends with this code when it is 0 or more.
  int ExitCode = -1;
  // From the sequence's start to the end of step 25 (monotonic clock).
  int64_t Milliseconds = 0;
};

// The question when the data or chart folder is missing.
extern const char* const DirectoryQuestion;

class StartupSequence {
 public:
  // args: the command line without the program; executable: the program file.
  StartupSequence(StartupView& view, std::vector<std::string> args, std::string executable);

  // The window's creation: values, the GRIB folder and converter, menus off.
  void Create();
  // The one-shot start-up.
  StartupResult Run();

  bool Running() const { return running_; }
  const StartupResult& Result() const { return result_; }

 private:
  // Create, in order.
  void FixFormats();
  void NewWaitCursor();
  void SettingsStartValues();
  void ParseProgramVersion();
  void UpdateStartValues();
  void ShowFlagsOn();
  void SimulationStartValues();
  void LogAndGribFlags();
  void CheckGribConverter();
  void MenusOff();

  // Run, steps 1 to 27; false ends the sequence.
  struct Step {
    int number;
    bool (StartupSequence::*run)();
  };
  static const Step Steps[];
  bool ClearStartupTimer();
  bool LineChartStartValues();
  bool ConnectionStartValues();
  bool AlarmSound();
  bool ReadSettingsFile();
  bool CommandLine();
  bool NavtexHidden();
  bool CheckFolders();
  bool FolderHints();
  bool ResetState();
  bool TestNavState();
  bool EnableMainWindow();
  bool TestTargets();
  bool LoadGrib();
  bool LoadPolar();
  bool AlarmLabel();
  bool AfterUpdate();
  bool VersionCheck();
  bool UpdateCleanUp();
  bool AisPort();
  bool ConverterOffer();
  bool LoadWindFarm();
  bool LoadRigs();
  bool LastProject();
  bool StartupTime();
  bool StartupAction();

  StartupView& view_;
  std::vector<std::string> args_;
  std::string executable_;
  StartupResult result_;
  bool running_ = false;
  int64_t startMs_ = 0;
};
