// The main window.
#pragma once

#include <QMainWindow>

#include "core/MainMessages.h"
#include "link/AisPortLoop.h"

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class SerialPortNG;

class TMainForm : public QMainWindow, public MainMessageReceiver {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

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

  SerialPortNG* SerialPortNG2;
  QTimer* AISParserTimer;
  QTimer* AISConnectTimer;
  QPlainTextEdit* AISTerminal;
  QLabel* AISlabel;
  QStatusBar* StatusBar3;
  QLabel* StatusBar3Panels[4];
  AisPortLoop AisLoop;
  // The alarm wave ("" when the program folder has none: the beep).
  std::string AisAlarmSound;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceLoadPanel();
  void BuildAISPort();
  void OnAISCluster();
  void ShowAISStatus();
  // A stopped test-mode log, once, in the connection panel.
  void ShowAISLogError();
  bool aisConnecting_ = false;
  MainMessageReceiver* previousReceiver_ = nullptr;
};

// The one main window of the run, or null.
TMainForm* MainForm();
