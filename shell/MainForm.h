// The main window: the launcher of the program's windows and commands, the
// start-up and close of the program, and the AIS port.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MainMessages.h"
#include "core/Project.h"
#include "link/AisPortLoop.h"
#include "shell/Startup.h"

class QAction;
class QEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolButton;
class QLayout;
class QWidget;
class SerialPortNG;
class TClickLabel;

class TMainForm : public QMainWindow, public MainMessageReceiver, public ProjectView, public StartupView {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The window's creation values and the start-up armed (Timer1); args
  // without the program, executable the program file.
  void FormCreate(const std::vector<std::string>& args = {}, const std::string& executable = "");
  // The one-shot start-up; then the exit, or a close held during it.
  void Timer1Timer();
  // Every second: alarm label, time alarms, GRIB label.
  void Timer2Timer();
  // The question about changed data; true when the window may close.
  bool FormCloseQuery();
  // Settings, AIS port, AIS log, polar file and GRIB work files.
  void FormClose();
  // The code the program ends with.
  int ExitCode() const { return exitCode_; }
  StartupSequence* Startup() const { return startup_.get(); }

  // The menu commands, by handler name.
  QAction* CommandAction(const std::string& handler) const;
  // Connects a command row to its handler: the row becomes usable (subject to
  // the menus and the project and line chart states).
  void ConnectCommand(const std::string& handler, std::function<void()> run);
  bool CommandConnected(const std::string& handler) const;

  void EnableMenus(bool on) override;
  void UpdateAlarmLabel() override;
  void UpdateGRIBLabel() override;
  void HideNAVTEX() override;

  // StartupView.
  void CreateWaitCursor() override;
  void EnableWindow() override;
  void SetCaption(const std::string& text) override;
  void SetText(const std::string& control, const std::string& text) override;
  void SetHint(const std::string& control, const std::string& text) override;
  void ShowControl(const std::string& control, bool visible) override;
  void ShowNotice(const std::string& text) override;
  void EnableCommand(const std::string& name, bool on) override;
  void ShowCommand(const std::string& handler, bool visible) override;
  // A command the start-up runs (the command line, the project's start-up
  // action), also while the menus are off.
  void RunCommand(const std::string& handler) override;
  // The one door of every command the user chooses (a menu item, a picture
  // button, a chart's clock or about box): nothing while the menus are off,
  // that is until the start-up has run.
  void UserCommand(const std::string& handler);
  void PrepareAlarmSound(const std::string& wavFile) override;
  void StopTimers() override;
  void BusySQL() override;
  void ShowLatestUpdate() override;
  void RestoreCursor() override;
  void ResetCursor() override;

  // ProjectView.
  void SetProjectStatus(const std::string& text) override;
  void SetChartStatus(const std::string& text) override;
  void EnableProjectItems(bool on) override;
  void EnableLineChartItems(bool on) override;
  void ShowChartPanel() override;

  // Commands built here.
  void MNewClick();
  void MOpenClick();
  void MSaveClick();
  void ProjectData1Click();
  void MExitClick();
  void MRecieveClick();
  void importWaypointsASCII1Click();
  void ImportKMLfromGoogle1Click();
  void exportWaypointsASCII1Click();
  void ExportMySQLscript1Click();
  void AISdata1Click();
  void Show1Click();
  void SaveTrackClick();
  void MYSQLexport1Click();
  void LoadTrackClick();
  void ClearTRACKdata1Click();
  void POLARData1Click();
  void Cleardatafiles1Click();
  void SAILplan1Click();
  void Import2Click();
  void Export1Click();
  void DeleteAll1Click();
  void Communication1Click();
  void SetAlarm1Click();
  void MTestAlarmClick();
  void MWaterDepthClick();
  void MNAVTEXClick();
  void MNewChartClick();
  void ImportLINESfromGoogleEarthKML1Click();
  void MManualClick();
  void MAboutClick();
  // Labels.
  void PatchLabelClick();
  void Label1Click();
  void GRIBLabelClick();
  void DateLabelClick();

  // Controls.
  QLabel* Image1;
  TClickLabel* ProgramLabel;
  TClickLabel* VersionLabel;
  TClickLabel* DateLabel;
  TClickLabel* TestLabel;
  TClickLabel* AlarmLabel;
  TClickLabel* wwwLabel;
  TClickLabel* GRIBLabel;
  TClickLabel* Label1;
  TClickLabel* Image3;
  QWidget* MapPanel;
  TClickLabel* Image4;
  TClickLabel* MapLabel;
  QWidget* ChartPanel;
  TClickLabel* Image5;
  TClickLabel* ChartLabel;
  QWidget* logbookpanel;
  TClickLabel* Image6;
  TClickLabel* LogbookLabel;
  QStatusBar* StatusBar1;
  QLabel* StatusBar1Panels[3];
  QStatusBar* StatusBar2;
  QLabel* StatusBar2Panels[2];
  QTimer* Timer1;
  QTimer* Timer2;

  // The main-window messages (loading panel, GRIB label switch, AIS check).
  void WMUser(int32_t code, int32_t lParam) override;
  // The AIS proximity alarm after a new own position.
  void CheckAISProximity();

  QLabel* LoadPanel;

  // The AIS port.
  // Start-up: flags cleared, the port configured, the buffer reset; with
  // automatic connection both timers start.
  void StartAISPort();
  // After the communication options changed.
  void RestartAISPort();
  // At close: timers stopped and the port closed when the link has data.
  void StopAISPort();
  void ResetAISTerminal();
  bool VerifyAISPort();
  bool ConnectAIS();
  void CloseAISPort();
  void DisconnectAIS();
  void AISParserTimerTimer();
  void AISConnectTimerTimer();
  void PlayAISAlarm();
  // The AIS send dialog and the sending of its sentence.
  void SendAISSentence();

  // Shows or hides the AIS buffer (the Image2 button).
  void ToggleTerminal();

  // The dormant NAVTEX link: its controls are made hidden, nothing connects
  // it and nothing reads its port.
  bool ConnectNAVTEX();
  void StartNAVTEX();
  // The right button on the NAVTEX buffer: "$V" to the device, port closed again.
  void SendNAVTEXVersionRequest();
  void ToggleNAVTEXTerminal();

  SerialPortNG* SerialPortNG2;
  QTimer* AISParserTimer;
  QTimer* AISConnectTimer;
  QPlainTextEdit* AISTerminal;
  QLabel* AISlabel;
  QStatusBar* StatusBar3;
  QLabel* StatusBar3Panels[4];
  QToolButton* Image2;
  SerialPortNG* SerialPortNG3;
  QTimer* NAVTEXConnectTimer;
  QPlainTextEdit* NAVTEXTerminal;
  QLabel* NAVTEXLabel;
  QStatusBar* StatusBar4;
  AisPortLoop AisLoop;
  // The alarm wave ("" when the program folder has none: the beep).
  std::string AisAlarmSound;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  // A label's command behind the door of UserCommand.
  std::function<void()> Gated(std::function<void()> command);
  void WireCommands();
  void Exit(int code);
  QWidget* Control(const std::string& name) const;
  struct Command {
    QAction* action = nullptr;
    std::function<void()> run;
  };
  std::map<std::string, Command> commands_;
  std::map<std::string, QMenu*> menus_;
  std::unique_ptr<StartupSequence> startup_;
  bool closePending_ = false;
  // The menus and the labels that run commands are on.
  bool commandsOn_ = false;
  bool exiting_ = false;
  int exitCode_ = 0;
  ProjectView* previousProjectView_ = nullptr;
  QObject* ApplicationEvents1 = nullptr;

  void PlaceLoadPanel();
  void BuildAISPort();
  void BuildNAVTEX(QWidget* box, QLayout* layout);
  bool navtexSending_ = false;
  void OnAISCluster();
  void ShowAISStatus();
  // A stopped test-mode log, once, in the connection panel.
  void ShowAISLogError();
  bool aisConnecting_ = false;
  MainMessageReceiver* previousReceiver_ = nullptr;
};

// The one main window of the run, or null.
TMainForm* MainForm();

// The top-level windows in the main block's order: the main window (its
// creation run) and the plot syntax dialog. The caller owns the window.
TMainForm* CreateMainForms(const std::vector<std::string>& args, const std::string& executable);

// The application-wide wheel translation: a vertical wheel turn becomes an
// Up (delta above 0) or Down key press and release to the focus widget.
bool TranslateWheel(QEvent* event);
