#include "MainForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "MainMessages.h"
#include "charts/map.h"
#include "shell/SettingsForm.h"
#include "shell/UpdateForm.h"
#include "ui/QtText.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "link/AISsentence.h"
#include "link/DeviceLink.h"
#include "ui/ModalRun.h"
#include "link/SerialPortNG.h"
#include "link/Position.h"
#include "ui/waitcursor.h"

namespace {
TMainForm* g_mainForm = nullptr;
}

TMainForm* MainForm() { return g_mainForm; }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(ToQ(ProgramTitle));
  resize(800, 600);
  auto* label = new QLabel(ToQ(ProgramTitle), this);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  statusBar();

  // Provisional: the chart windows own the real "Connect GPS" commands.
  auto* connectGps = new QAction("Connect GPS", this);
  connectGps->setObjectName("ConnectGPSClick");
  connect(connectGps, &QAction::triggered, this, [this] { ConnectGps("", this); });
  menuBar()->addMenu("GPS")->addAction(connectGps);

  // Provisional: the main window's menu table takes these over.
  QMenu* dataAndMap = menuBar()->addMenu("Data and Map");
  auto* showMap = new QAction("Show Map", this);
  showMap->setObjectName("BitMapChart1Click");
  connect(showMap, &QAction::triggered, this, [this] { ShowMapWindow(this); });
  dataAndMap->addAction(showMap);
  auto* mapSets = new QAction("Map set  available", this);
  mapSets->setObjectName("Mapset1Click");
  connect(mapSets, &QAction::triggered, this, [this] { ShowMapSets(this); });
  dataAndMap->addAction(mapSets);
  QMenu* options = menuBar()->addMenu("Options");
  auto* settings = new QAction("Settings", this);
  settings->setObjectName("Settings1Click");
  connect(settings, &QAction::triggered, this, [this] { Settings1Click(this); });
  options->addAction(settings);
  // Stands in for the click on the release date label.
  auto* latest = new QAction("Latest Update", this);
  latest->setObjectName("DateLabelClick");
  connect(latest, &QAction::triggered, this, [this] { ShowLatestUpdate(this); });
  options->addAction(latest);

  LoadPanel = new QLabel(this);
  LoadPanel->setObjectName("LoadPanel");
  LoadPanel->setTextFormat(Qt::PlainText);
  LoadPanel->setAlignment(Qt::AlignCenter);
  LoadPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  LoadPanel->setAutoFillBackground(true);
  QFont font = LoadPanel->font();
  font.setBold(true);
  LoadPanel->setFont(font);
  LoadPanel->hide();
  PlaceLoadPanel();

  BuildAISPort();

  WaitCursor = std::make_unique<TWaitCursor>();
  g_mainForm = this;
  previousReceiver_ = SetMainMessageReceiver(this);
}

TMainForm::~TMainForm() {
  StopAISPort();
  if (CurrentMainMessageReceiver() == this) SetMainMessageReceiver(previousReceiver_);
  FreeGlobalStores();
  WaitCursor.reset();
  if (g_mainForm == this) g_mainForm = nullptr;
}

void TMainForm::WMUser(int32_t code, int32_t lParam) {
  switch (code) {
    case MsgShowLoadPanel:
      LoadPanel->setText(ToQ(LoadPanelText(lParam)));
      LoadPanel->show();
      LoadPanel->raise();
      break;
    case MsgHideLoadPanel:
      LoadPanel->hide();
      break;
    case MsgGribLabelOn:
      GribLabelRefresh = true;
      break;
    case MsgGribLabelOff:
      GribLabelRefresh = false;
      break;
    case MsgOwnPositionUpdated:
      CheckAISProximity();
      break;
    default:
      break;
  }
}

void TMainForm::CheckAISProximity() { ::CheckAISProximity(AisAlarmSound); }

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceLoadPanel();
}

void TMainForm::PlaceLoadPanel() {
  const int w = 240, h = 40;
  LoadPanel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// ---------------------------------------------------------------------------
// The AIS port.

namespace {
const int kAisParserMs = 1000;
const int kAisConnectMs = 30000;
const int64_t kAisCableWaitMs = 3000;
}  // namespace

void TMainForm::BuildAISPort() {
  SerialPortNG2 = new SerialPortNG(this);
  SerialPortNG2->setObjectName("SerialPortNG2");
  connect(SerialPortNG2, &SerialPortNG::RxClusterEvent, this, &TMainForm::OnAISCluster);
  connect(SerialPortNG2, &SerialPortNG::DeviceLost, this, [this] {
    AisConnection.DataSeen = 0;
    AisLoop.Panel1 = "not connected";
    AISlabel->setText("AIS not connected");
    ShowAISStatus();
  });

  auto* dock = new QDockWidget(this);
  dock->setObjectName("AISDock");
  dock->setTitleBarWidget(new QWidget(dock));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  auto* box = new QWidget(dock);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  AISlabel = new QLabel("AIS not connected", box);
  AISlabel->setObjectName("AISlabel");
  AISlabel->setTextFormat(Qt::PlainText);
  AISlabel->setToolTip("click for status");
  AISTerminal = new QPlainTextEdit(box);
  AISTerminal->setObjectName("AISTerminal");
  AISTerminal->setReadOnly(true);
  AISTerminal->setToolTip("Left mouse button to copy to clipboard, right button to send sentence");
  AISTerminal->hide();
  StatusBar3 = new QStatusBar(box);
  StatusBar3->setObjectName("StatusBar3");
  StatusBar3->setSizeGripEnabled(false);
  static const char* const kPanels[4] = {"AIS status :", "not checked", "received :", "none"};
  for (int i = 0; i < 4; ++i) {
    StatusBar3Panels[i] = new QLabel(kPanels[i], StatusBar3);
    StatusBar3Panels[i]->setObjectName(QString("StatusBar3Panel%1").arg(i));
    StatusBar3Panels[i]->setTextFormat(Qt::PlainText);
    StatusBar3->addWidget(StatusBar3Panels[i], i == 3 ? 1 : 0);
  }
  AISlabel->installEventFilter(this);
  AISTerminal->viewport()->installEventFilter(this);
  layout->addWidget(AISlabel);
  layout->addWidget(AISTerminal);
  layout->addWidget(StatusBar3);
  dock->setWidget(box);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  AISParserTimer = new QTimer(this);
  AISParserTimer->setObjectName("AISParserTimer");
  AISParserTimer->setInterval(kAisParserMs);
  connect(AISParserTimer, &QTimer::timeout, this, &TMainForm::AISParserTimerTimer);
  AISConnectTimer = new QTimer(this);
  AISConnectTimer->setObjectName("AISConnectTimer");
  AISConnectTimer->setInterval(kAisConnectMs);
  connect(AISConnectTimer, &QTimer::timeout, this, &TMainForm::AISConnectTimerTimer);

  AisLoop.OnBufferTrimmed = [this] { AISTerminal->setPlainText(ToQ(AisLoop.Buffer.Pending())); };
  AisLoop.OnPosition = [this] { CheckAISProximity(); };

  const std::string wav = paths::ProgramDir() + AisAlarmSoundFile;
  if (tf::FileExists(wav)) AisAlarmSound = wav;
}

void TMainForm::StartAISPort() {
  AisConnection.CableOk = 0;
  AisConnection.DataSeen = 0;
  ConfigureSerialPort(*SerialPortNG2, AisConnection.Com, 0);
  ResetAISTerminal();
  if (AisConnection.Com.AutoActive == 1) {
    AISParserTimer->start();
    AISConnectTimer->start();
  } else {
    AisLoop.Panel1 = "disabled";
  }
  ShowAISStatus();
}

void TMainForm::RestartAISPort() {
  AISParserTimer->stop();
  AISConnectTimer->stop();
  if (AisConnection.DataSeen != 0) DisconnectAIS();
  ConfigureSerialPort(*SerialPortNG2, AisConnection.Com, 0);
  ResetAISTerminal();
  if (AisConnection.Com.AutoActive == 1) {
    AisLoop.Panel1 = "not checked";
    AISParserTimer->start();
    AISConnectTimer->start();
  } else {
    AisLoop.Panel1 = "disabled";
  }
  ShowAISStatus();
}

void TMainForm::StopAISPort() {
  if (AisConnection.DataSeen == 0) return;
  AISParserTimer->stop();
  AISConnectTimer->stop();
  CloseAISPort();
}

void TMainForm::ResetAISTerminal() {
  AisLoop.ResetTerminal(AisConnection.Com.port);
  AISTerminal->setPlainText(ToQ(AisLoop.Buffer.LineAt(0)));
}

void TMainForm::OnAISCluster() {
  while (SerialPortNG2->NextClusterSize() >= 0) {
    const std::string text = SerialPortNG2->ReadNextClusterAsString();
    if (!AisLoop.Receive(text)) continue;
    AisConnection.DataSeen = 1;
    QTextCursor c(AISTerminal->document());
    c.movePosition(QTextCursor::End);
    std::string t;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] != '\0') t += text[i] == '\r' ? '\n' : text[i];
    }
    c.insertText(ToQ(t));
  }
}

bool TMainForm::VerifyAISPort() {
  bool opened = false;
  if (!SerialPortNG2->Active()) {
    if (!SerialPortNG2->Open()) {
      AisLoop.Panel1 = "cable or port error";
      ShowAISStatus();
      return false;
    }
    opened = true;
  }
  QPointer<TMainForm> self(this);
  const int64_t start = clk::MonotonicMs();
  while (AisConnection.DataSeen == 0) {
    const int64_t left = kAisCableWaitMs - (clk::MonotonicMs() - start);
    if (left <= 0) break;
    AisLoop.Panel1 = "wait .. " + num::FormatFixed(static_cast<double>(left) / 1000.0, 1) + " s";
    ShowAISStatus();
    ewait::DelayMs(100);
    if (!self) return false;
  }
  const bool seen = AisConnection.DataSeen != 0;
  if (opened) SerialPortNG2->Close();
  AisLoop.Panel1 = seen ? "connected" : "check connection";
  ShowAISStatus();
  return seen;
}

bool TMainForm::ConnectAIS() {
  if (aisConnecting_) return false;
  aisConnecting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{aisConnecting_};
  QPointer<TMainForm> self(this);
  // Ticks that come while the box is open are skipped by the guard above.
  if (GpsConnection.DataSeen != 0 && GpsConnection.Com.port == AisConnection.Com.port) {
    prompt::Info(
        "Connecting AIS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
    return false;
  }
  AisConnection.CableOk = VerifyAISPort() ? 1 : 0;
  if (!self || AisConnection.CableOk == 0) return false;
  if (!SerialPortNG2->Open()) AisConnection.DataSeen = 0;
  if (AisConnection.DataSeen != 0) {
    AisLoop.Panel1 = PortNameOf(AisConnection.Com.port) + " Online";
    AISlabel->setText("AIS connected");
  } else {
    AisLoop.Panel1 = "not connected";
    AISlabel->setText("AIS not connected");
    SerialPortNG2->Close();
  }
  ShowAISStatus();
  return AisConnection.DataSeen != 0;
}

void TMainForm::CloseAISPort() {
  if (SerialPortNG2->Active()) SerialPortNG2->Close();
  AisConnection.DataSeen = 0;
}

void TMainForm::DisconnectAIS() {
  CloseAISPort();
  AisLoop.Panel1 = "off line";
  AISlabel->setText("AIS not connected");
  ResetAISTerminal();
  ShowAISStatus();
}

void TMainForm::AISParserTimerTimer() {
  QPointer<TMainForm> self(this);
  if (!AisLoop.Tick() || !self) return;
  ShowAISStatus();
}

void TMainForm::AISConnectTimerTimer() {
  if (AisConnection.DataSeen == 0) ConnectAIS();
}

void TMainForm::PlayAISAlarm() { ::PlayAISAlarm(AisAlarmSound); }

void TMainForm::ShowAISLogError() {
  const std::string error = TakeLogError();
  if (error.empty()) return;
  AisLoop.Panel1 = error;
  ShowAISStatus();
}

void TMainForm::ShowAISStatus() {
  const QString p1 = ToQ(AisLoop.Panel1), p3 = ToQ(AisLoop.Panel3);
  if (StatusBar3Panels[1]->text() != p1) StatusBar3Panels[1]->setText(p1);
  if (StatusBar3Panels[3]->text() != p3) StatusBar3Panels[3]->setText(p3);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* m = static_cast<QMouseEvent*>(event);
    if (watched == AISlabel) {
      SendAISSentence();
      return true;
    }
    if (watched == AISTerminal->viewport()) {
      if (m->button() == Qt::RightButton) {
        SendAISSentence();
      } else if (m->button() == Qt::LeftButton) {
        AISTerminal->selectAll();
        QApplication::clipboard()->setText(AISTerminal->toPlainText());
      }
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SendAISSentence() {
  if (AisConnection.DataSeen == 0 && TestMode == 0) {
    prompt::Info("AIS not active.\r" + AisLoop.Panel1);
    return;
  }
  QPointer<TMainForm> self(this);
  TAISsendForm dialog(this);
  dialog.SetStatus(AisConnection.Status);
  if (RunDialog(dialog) != QDialog::Accepted || !self) return;
  const std::string sentence = dialog.GetSentence();
  if (sentence.empty()) return;
  if (AisConnection.DataSeen != 0) {
    SerialLinePort line(*SerialPortNG2);
    SendLinePaced(line, sentence);
    if (!self) return;
    ShowAISLogError();
    prompt::Info("send to AIS: " + sentence);
  } else {
    prompt::Info("AIS not active.\r" + sentence + " not send");
  }
}
