#include "MainForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "MainMessages.h"
#include "QtText.h"
#include "core/Datalib.h"
#include "link/Position.h"
#include "waitcursor.h"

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

  WaitCursor = std::make_unique<TWaitCursor>();
  g_mainForm = this;
  previousReceiver_ = SetMainMessageReceiver(this);
}

TMainForm::~TMainForm() {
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

// Filled in with the main window's AIS port.
void TMainForm::CheckAISProximity() {}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceLoadPanel();
}

void TMainForm::PlaceLoadPanel() {
  const int w = 240, h = 40;
  LoadPanel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}
