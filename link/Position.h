// The live GPS window: owns the GPS port, runs the sentence loop (PositionLoop)
// every second, shows position, course, speed, depth, wind, navigation data
// and satellites, and connects in a cycle. Modeless, on top, at most one.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <string>

#include "core/ConnectRec.h"
#include "core/SimulateRec.h"
#include "core/UserPrompt.h"
#include "core/Unitlib.h"
#include "link/PositionLoop.h"
#include "link/Simulation.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QWidget;
class SerialPortNG;
struct TRouteRec;

class TPositionForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TPositionForm(QWidget* parent = nullptr);
  ~TPositionForm() override;

  // The route followed: name, and its first and last waypoint names.
  void SetActiveRoute(const std::string& routeName);
  // The same for that route of CurrentRoutes (none clears it).
  void SetActiveRouteNode(const TRouteRec* route);
  // The route followed was renamed or changed: its name and text again.
  void ActiveRouteRenamed();
  // Hides the line buffer, sets the route, runs the cable check and goes on
  // line (or into automatic mode when the link records the track).
  void ConnectWithRoute(ConnectRec& connection, const std::string& routeName);
  // The same with that route of CurrentRoutes (none: no route).
  void ConnectWithRoute(ConnectRec& connection, const TRouteRec* route);
  bool GoOnline();
  void GoOffline();
  // Waits up to 3 s for data; true when data was seen. A port opened for
  // the check is closed again, unless keepOpen and the check passed.
  bool CheckCable(bool keepOpen = false);
  // Closes the port unless a cable check waits; saves the track.
  void ClosePort();
  void StopSimulation();
  // Decodes a complete AIS payload into AisTargets.
  bool HandleAisPayload(const std::string& payload);

  // Timer handlers (public so that tests can tick them).
  void TimerTimer();
  void Timer1Timer();
  void UpLinkTimerTimer();
  void DataTimerTimer();

  // Menu handlers.
  void ShowGPSdataClick();
  void CloseClick();
  void OnLineClick();
  void OffLineClick();
  void AutomaticClick();
  void SimulateClick();
  void CheckCableClick();
  void HelpClick();
  void NavCheckBoxClick();

  // Window state.
  PositionLoop Loop;
  int32_t CableCheckIdle = 1;
  std::string ActiveRouteName;
  std::string ActiveRouteText;
  // The route followed, looked up by its Id (no node is held across events;
  // renumbering renames it, the name and text follow).
  TRouteRec* ActiveRoute() const;
  uint64_t ActiveRouteId = 0;
  SimulationState Sim;
  bool DataTimerMark = false;

  SerialPortNG* GpsPort;

  // Controls.
  QLineEdit* LATPosEdit;
  QLineEdit* NSPosEdit;
  QLineEdit* LONPosEdit;
  QLineEdit* EWPosEdit;
  QLineEdit* PosCourseEdit;
  QLineEdit* PosSpeedEdit;
  QLineEdit* PosDepthEdit;
  QLineEdit* WindSpeedEdit;
  QLabel* OnLinePanel;
  QCheckBox* NavCheckBox;
  QWidget* Panel5;
  QWidget* SatPanel;
  QWidget* Panel6;
  QWidget* MemoPanel;
  QPlainTextEdit* MemoMain;
  QLabel* UtcLabel;
  QLabel* DateLabel;
  QLabel* FixLabel;
  QLabel* DopLabel;
  QLabel* FromWpLabel;
  QLabel* ToWpLabel;
  QLabel* ArrivalLabel;
  QLabel* XteLabel;
  QLabel* SideLabel;
  QLabel* BearingLabel;
  QLabel* RangeLabel;
  QLabel* TimeToGoLabel;
  std::array<QProgressBar*, 12> SatBars{};
  std::array<QLabel*, 12> SatLabels{};
  QLabel* StatusLabel;

  // Menu.
  QMenu* DataMenu;
  QAction* ShowGPSdataItem;
  QAction* CloseItem;
  QAction* OnLineItem;
  QAction* OffLineItem;
  QAction* AutomaticItem;
  QAction* SimulateItem;
  QAction* CheckCableItem;
  QAction* HelpItem;
  QAction* CableItem;

  // Timers.
  QTimer* Timer;
  QTimer* Timer1;
  QTimer* UpLinkTimer;
  QTimer* DataTimer;

  static constexpr int kFirstUpLinkMs = 10000;
  static constexpr int kCableWaitMs = 3000;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hides the line buffer, runs the cable check and goes on line.
  void ConnectLink(ConnectRec& connection);
  void BuildControls();
  void BuildMenu();
  void OnRxCluster();
  void OnRxChar();
  // The device went away under the open port: off line, said in the status
  // and the cable item; the connection cycle finds it again.
  void OnDeviceLost();
  // The feed is gone: no value is current; the window shows them empty.
  void FeedLost();
  // Empties the shown values that are no longer current.
  void ShowNotCurrent();
  // Empties the navigation panel's values (fix quality, route values).
  void ClearNavPanel();
  // A connection failure: a box for a connection the user asked for, the
  // reason kept for the status line in the unattended cycle.
  void ConnectionFailure(prompt::Kind kind, const std::string& text);
  void ShowCycleState(const std::string& text);
  void ClearSilentState();
  void ClearCycleState();
  void SaveTrack();
  void SetLamp(bool on);
  void ShowDisplay();
  void ResetLineBuffer(const std::string& note);
  void AppendMemo(const std::string& text);
  void SendQueries();
  void StartSimulation();
  void SimulationStep();
  void ReportTrackSaveError();
  void FitHeight();
  void ShowTrackSaveProblem(const std::string& text);
  std::string PortText() const;

  // Boxes of the connection open now: no cycle runs meanwhile.
  int connectionBoxes_ = 0;
  // A box of the connection (an error or an information).
  prompt::Answer ConnectionBox(prompt::Kind kind, const std::string& text, unsigned buttons);
  bool trackSaveFailed_ = false;
  std::string lostText_;  // the status text of the last device loss
  bool cycleRunning_ = false;  // a connection of the timer-driven cycle
  std::string cycleReason_;    // why its connection failed
  std::string cycleText_;      // its state shown in the status line
  int routesRenamedListener_ = 0;
  bool offlineAsked_ = false;  // "OffLine" clicked since the last GoOnline began
  int64_t lastDataMs_ = 0;     // when the port last brought data
  bool silent_ = false;        // on line, and nothing received for a while
  std::string silentText_;     // the status text of a silent feed
};

// The one live GPS window, or null.
extern TPositionForm* PositionForm;

// The "Connect GPS" command of a chart window: creates the window (or, when
// it exists and is minimised, shows it again after a question), connects with
// the route and shows it.
void ConnectGps(const std::string& routeName, QWidget* parent = nullptr);
// The same with that route of CurrentRoutes, held by its identity.
void ConnectGps(const TRouteRec* route, QWidget* parent = nullptr);
