// The receive window: takes the waypoints and routes that the GPS sends in
// one transfer, shows them and stores them into the open project. The logic
// is in ReceiveLoop; the window wires port, timers, lists and prompts.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ConnectRec.h"
#include "link/ReceiveLoop.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class SerialPortNG;
class TTabListBox;
class TWaitCursor;

class TReceiveForm : public QDialog {
  Q_OBJECT
 public:
  explicit TReceiveForm(QWidget* parent = nullptr);
  ~TReceiveForm() override;

  // Keeps the port settings of com and shows the device.
  void ShowDevice(const ComRec& com);
  bool GoOnline();
  void GoOffline();
  // Waits up to 5 s for data; true when data was seen.
  bool CheckCable();
  void BuildRoutes();

  // Timer handlers (public so that tests can tick them).
  void Timer1Timer();
  void Timer2Timer();

  // Menu handlers.
  void StoreClick();
  void CloseClick();
  void OnLineClick();
  void OffLineClick();
  void HelpClick();

  // List clicks.
  void ShowWaypoint(QListWidgetItem* item);
  void ShowRoute(QListWidgetItem* item);

  ReceiveLoop Loop;
  // The window's own cable and data flags (the GPS link's stay untouched).
  int32_t CableOk = 0;
  int32_t DataSeen = 0;
  bool FirstTransfer = true;
  ComRec Com;  // the port settings in use
  SerialPortNG* GpsPort;
  std::unique_ptr<TWaitCursor> Busy;

  // Controls.
  QLineEdit* LATPosEdit;
  QLineEdit* NSPosEdit;
  QLineEdit* LONPosEdit;
  QLineEdit* EWPosEdit;
  QLineEdit* PosCourseEdit;
  QLineEdit* PosSpeedEdit;
  QLabel* OnLinePanel;
  QPlainTextEdit* MemoMain;
  TTabListBox* TabListBox1;
  TTabListBox* TabListBox2;
  TTabListBox* tmpRouteTabListBox;
  QLabel* Label2;
  QLabel* Label12;
  QLabel* Label14;
  QGroupBox* WaypointDataGroupBox;
  QLineEdit* NameEdit;
  QLineEdit* LATEdit;
  QLineEdit* NSEdit;
  QLineEdit* LONEdit;
  QLineEdit* EWEdit;
  QLineEdit* iconEdit;
  QLineEdit* commentEdit;
  QGroupBox* RouteGroupBox;
  QListWidget* RouteWPListBox;
  std::array<QLineEdit*, 20> RouteEdits{};  // Edit1 .. Edit20
  QStatusBar* StatusBar1;
  std::array<QLabel*, 3> Panels{};  // the status bar's panels 0..2

  // Menu.
  QMenu* DataMenu;
  QAction* StoreItem;
  QAction* CloseItem;
  QAction* OnLineItem;
  QAction* OffLineItem;
  QAction* HelpItem;

  QTimer* Timer1;
  QTimer* Timer2;

  static constexpr int kCableWaitMs = 5000;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void BuildMenu();
  void OnRxCluster();
  void SetLamp(bool on);
  void SetPanel(int index, const std::string& text);
  void ShowLists();
  void ShowDisplay();
  void ResetLineBuffer(const std::string& note);
  std::string PortText() const;

  bool waiting_ = false;  // a cable check or a send keeps the event loop running
};
