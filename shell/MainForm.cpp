/*
 * Runs the main window: its controls and menus, the start-up, the AIS and NAVTEX panels, and
 * closing. FormCreate disables the window and starts Timer1, whose tick runs the StartupSequence
 * that was given this window. Menu picks and picture buttons go through UserCommand, which obeys
 * commandsOn_, while RunCommand calls the connected handler directly. AIS text comes from
 * SerialPortNG2 through OnAISCluster into AisLoop, which AISParserTimer drives, and
 * AisConnection.DataSeen tells the connect, send and stop routines whether the feed is alive.
 * Calls that can let events run are followed by a QPointer test, since the window may be gone when
 * they return.
 */
#include "MainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>

#include "About.h"
#include "MainCommands.h"
#include "MainMessages.h"
#include "UpdateForm.h"
#include "alarm.h"
#include "charts/heading.h"
#include "core/AlarmCheck.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "grib/GribLoad.h"
#include "grib/GribLoadForm.h"
#include "link/AISsentence.h"
#include "link/DeviceLink.h"
#include "link/OutlineUpload.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "plot/syntax.h"
#include "records/Logbooknote.h"
#include "records/MySqlBrowser.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {
// Set at the end of the constructor and cleared by the destructor, so MainForm() returns null
// before and after the window's life.
TMainForm* g_mainForm = nullptr;

// The message texts break lines with "\r"; a tooltip needs "\n".
QString HintText(const std::string& text) {
  QString q = MessageToQ(text);
  q.replace('\r', '\n');
  return q;
}

// Returns the widget with its own type, so that a control can be created, named and stored in one
// expression.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}

TClickLabel* NewLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* l = Named(new TClickLabel(text, parent), name);
  // Plain text keeps a caption that looks like markup from being drawn as rich text.
  l->setTextFormat(Qt::PlainText);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// A picture button with its caption below it.
QWidget* NewPictureButton(QWidget* parent, const char* panel, const char* image, const char* label, const char* caption,
                          int x, TClickLabel*& imageOut, TClickLabel*& labelOut) {
  auto* p = Named(new QWidget(parent), panel);
  p->setGeometry(x, 150, 90, 100);
  imageOut = Named(new TClickLabel(caption, p), image);
  imageOut->setTextFormat(Qt::PlainText);
  imageOut->setAlignment(Qt::AlignCenter);
  imageOut->setFrameStyle(QFrame::Panel | QFrame::Raised);
  imageOut->setGeometry(13, 0, 64, 64);
  imageOut->setCursor(Qt::PointingHandCursor);
  // The caption is a child of parent, not of the panel, so hiding the panel leaves it on screen.
  // EnableMenus and EnableLineChartItems therefore switch both. The picture ends at y = 150 + 64 =
  // 214 and the caption starts at 220.
  labelOut = Named(new TClickLabel(caption, parent), label);
  labelOut->setTextFormat(Qt::PlainText);
  labelOut->setAlignment(Qt::AlignCenter);
  labelOut->setGeometry(x, 220, 90, 20);
  return p;
}

// The application's event hook.
class ApplicationEvents : public QObject {
 public:
  explicit ApplicationEvents(QObject* parent) : QObject(parent) { setObjectName("ApplicationEvents1"); }

 protected:
  // A true result stops the event, so a wheel turn that became a key press does not also scroll
  // the widget under the mouse.
  bool eventFilter(QObject*, QEvent* event) override { return TranslateWheel(event); }
};

}  // namespace

TMainForm* MainForm() { return g_mainForm; }

// Turns a vertical wheel event into one Up or Down key for the widget that has the focus, wherever
// the mouse is. The size of the turn does not matter: a delta of 120 and one of 15 both give one
// key press.
bool TranslateWheel(QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  const auto* wheel = static_cast<QWheelEvent*>(event);
  const int delta = wheel->angleDelta().y();
  if (delta == 0) return false;  // horizontal only
  QWidget* target = QApplication::focusWidget();
  // With no focus widget the event goes on to its normal receiver.
  if (!target) return false;
  const int key = delta > 0 ? Qt::Key_Up : Qt::Key_Down;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  // The key press may have moved the focus or destroyed the target. The old pointer is only
  // compared here, and the release is sent only if that widget still has the focus.
  if (target == QApplication::focusWidget()) QApplication::sendEvent(target, &release);
  event->accept();
  return true;
}

// The form gets no parent, so its lifetime is left to the caller. The three helper windows made
// after it are deleted in the form's destructor.
TMainForm* CreateMainForms(const std::vector<std::string>& args, const std::string& executable) {
  auto* form = new TMainForm;
  form->FormCreate(args, executable);
  CreateSyntaxErrorDlg(form);
  CreateMySQLServer(form);
  CreateLogbooknote(form);
  return form;
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(ToQ(ProgramTitle));
  // The window must stay hidden until LoadPanel exists: resizeEvent places that panel without a
  // null test, and Qt holds back the resize event of a hidden widget until it is shown.
  resize(800, 600);
  BuildControls();
  BuildMenus();

  // The panel is in no layout and floats over the window; PlaceLoadPanel centres it, and WMUser
  // and ShowNotice show and hide it.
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
  // Has to follow BuildMenus, because ConnectCommand ignores a handler that has no action yet.
  WireCommands();

  Timer1 = Named(new QTimer(this), "Timer1");
  // One shot of 100 ms, started by FormCreate, moves the start-up into the event loop instead of
  // running it inside FormCreate.
  Timer1->setSingleShot(true);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  Timer2 = Named(new QTimer(this), "Timer2");
  Timer2->setInterval(1000);
  connect(Timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);
  Timer2->start();

  ApplicationEvents1 = new ApplicationEvents(this);
  // A filter on the application sees the events of all widgets in this thread, not just those of
  // this window, so the destructor has to take it off again.
  qApp->installEventFilter(ApplicationEvents1);
  UseAlarmReminderWindow();

  WaitCursor = std::make_unique<TWaitCursor>();
  g_mainForm = this;
  // The former receiver and project view are kept so that the destructor can put them back.
  previousReceiver_ = SetMainMessageReceiver(this);
  previousProjectView_ = SetProjectView(this);
}

// Whatever can call back into the form goes first: timers, event filter, AIS port and the two
// registrations. Only then are windows and stores taken down.
TMainForm::~TMainForm() {
  Timer1->stop();
  Timer2->stop();
  qApp->removeEventFilter(ApplicationEvents1);
  StopAISPort();
  // Put back only if this form is still the receiver; one that was set later stays in place.
  if (CurrentMainMessageReceiver() == this) SetMainMessageReceiver(previousReceiver_);
  SetProjectView(previousProjectView_);
  // Other top-level windows go before the stores they show.
  delete PositionForm;
  ReleaseHeadingForm();
  delete SyntaxErrorDlg.data();
  delete MySQLServer.data();
  delete Logbooknote.data();
  FreeGlobalStores();
  WaitCursor.reset();
  if (g_mainForm == this) g_mainForm = nullptr;
}

void TMainForm::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("MainClient");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* canvas = new QWidget(central);
  canvas->setObjectName("MainCanvas");
  canvas->setMinimumSize(640, 300);
  layout->addWidget(canvas, 1);

  Image1 = Named(new QLabel(canvas), "Image1");
  // Made first, so that the controls created after it lie on top, and made larger than the usual
  // window, so that it need not follow a resize.
  Image1->setGeometry(0, 0, 2000, 2000);
  Image1->setAutoFillBackground(true);
  QPalette pal = Image1->palette();
  pal.setColor(QPalette::Window, QColor(0, 48, 96));
  Image1->setPalette(pal);

  ProgramLabel = NewLabel(canvas, "ProgramLabel", "", 16, 16);
  VersionLabel = NewLabel(canvas, "VersionLabel", "", 16, 44);
  DateLabel = NewLabel(canvas, "DateLabel", "", 16, 66);
  TestLabel = NewLabel(canvas, "TestLabel", "T", 300, 16);
  TestLabel->hide();
  AlarmLabel = NewLabel(canvas, "AlarmLabel", "Alarm Activated", 16, 96);
  AlarmLabel->hide();
  wwwLabel = NewLabel(canvas, "wwwLabel", "", 16, 118);
  wwwLabel->setToolTip("version check");
  wwwLabel->setMinimumWidth(160);
  GRIBLabel = NewLabel(canvas, "GRIBLabel", "GRIB file read", 16, 270);
  GRIBLabel->hide();
  Label1 = NewLabel(canvas, "Label1", "ZORVANT web site", 16, 292);
  Label1->setCursor(Qt::PointingHandCursor);
  Image3 = NewLabel(canvas, "Image3", "X", 600, 27);
  Image3->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Image3->setAlignment(Qt::AlignCenter);
  Image3->adjustSize();  // again: the frame adds to the glyph's size
  Image3->setToolTip("close");
  MapPanel = NewPictureButton(canvas, "MapPanel", "Image4", "MapLabel", "Map", 260, Image4, MapLabel);
  ChartPanel = NewPictureButton(canvas, "ChartPanel", "Image5", "ChartLabel", "Line Chart", 370, Image5, ChartLabel);
  logbookpanel =
      NewPictureButton(canvas, "logbookpanel", "Image6", "LogbookLabel", "Logbook", 480, Image6, LogbookLabel);
  // The Line Chart button stays hidden until EnableLineChartItems reports an open chart.
  ChartPanel->hide();
  ChartLabel->hide();
  for (QLabel* l : std::initializer_list<QLabel*>{ProgramLabel, VersionLabel, DateLabel, TestLabel, AlarmLabel, wwwLabel,
                                                 GRIBLabel, Label1, MapLabel, ChartLabel, LogbookLabel, Image3}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    // The larger width wins, so wwwLabel keeps its 160 while the others get at least 90.
    if (l != Image3) l->setMinimumWidth(std::max(l->minimumWidth(), 90));
  }

  StatusBar2 = Named(new QStatusBar(central), "StatusBar2");
  StatusBar2->setSizeGripEnabled(false);
  static const char* const kPanels2[2] = {"chart :", ""};
  for (int i = 0; i < 2; ++i) {
    StatusBar2Panels[i] = new QLabel(kPanels2[i], StatusBar2);
    StatusBar2Panels[i]->setObjectName(QString("StatusBar2Panel%1").arg(i));
    StatusBar2Panels[i]->setTextFormat(Qt::PlainText);
    // The index serves as the stretch factor: panel 0 takes just its text, and panel 1, which
    // shows the chart file, fills the rest.
    StatusBar2->addWidget(StatusBar2Panels[i], i);
  }
  layout->addWidget(StatusBar2);
  setCentralWidget(central);

  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  static const char* const kPanels1[3] = {"", "navigation for the yachtsman", ""};
  for (int i = 0; i < 3; ++i) {
    StatusBar1Panels[i] = new QLabel(kPanels1[i], StatusBar1);
    StatusBar1Panels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
    StatusBar1Panels[i]->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(StatusBar1Panels[i], i == 2 ? 1 : 0);
  }

  connect(ProgramLabel, &TClickLabel::clicked, this, Gated([this] { PatchLabelClick(); }));
  connect(VersionLabel, &TClickLabel::clicked, this, Gated([this] { PatchLabelClick(); }));
  connect(DateLabel, &TClickLabel::clicked, this, Gated([this] { DateLabelClick(); }));
  connect(Label1, &TClickLabel::clicked, this, Gated([this] { Label1Click(); }));
  connect(GRIBLabel, &TClickLabel::clicked, this, Gated([this] { GRIBLabelClick(); }));
  // Closing is not gated, so it works while the commands are switched off. The picture buttons
  // below need no Gated wrapper, since UserCommand makes the same test.
  connect(Image3, &TClickLabel::clicked, this, [this] { close(); });
  connect(Image4, &TClickLabel::clicked, this, [this] { UserCommand("BitMapChart1Click"); });
  connect(Image5, &TClickLabel::clicked, this, [this] { UserCommand("Chart1Click"); });
  connect(Image6, &TClickLabel::clicked, this, [this] { UserCommand("ShowLocalShipsLogClick"); });
}

// Works in three steps: create all menus, hang the top-level ones in the bar, then walk the
// command rows and attach each submenu when its first command turns up.
void TMainForm::BuildMenus() {
  auto* bar = menuBar();
  bar->setObjectName("MainMenu1");
  std::map<std::string, bool> placed;
  for (const MenuDef& m : MainMenus()) {
    auto* menu = new QMenu(ToQ(m.Caption), this);
    menu->setObjectName(m.Name);
    menu->menuAction()->setObjectName(m.Name);
    menus_[m.Name] = menu;
  }
  // Attaches a menu once, its parent before it. The entry in placed is set before the recursion,
  // so later rows of the same menu return at once. WAYPOINTROUTEData1, for example, first appears
  // after two rows of DataandMap1 and so becomes the third item there.
  const std::function<void(const std::string&)> place = [&](const std::string& name) {
    if (placed[name]) return;
    placed[name] = true;
    const MenuDef* def = nullptr;
    for (const MenuDef& m : MainMenus())
      if (name == m.Name) def = &m;
    if (!def || !*def->Parent) {
      bar->addMenu(menus_[name]);
      return;
    }
    place(def->Parent);
    menus_[def->Parent]->addMenu(menus_[name]);
  };
  // The top-level menus are placed first, so the bar follows the order of MainMenus and not that
  // of the command rows.
  for (const MenuDef& m : MainMenus())
    if (!*m.Parent) place(m.Name);
  for (const CommandRow& r : MainCommandRows()) {
    place(r.Menu);
    auto* action = new QAction(ToQ(r.Caption), this);
    action->setObjectName(r.Handler);
    if (*r.Hint) {
      action->setToolTip(ToQ(r.Hint));
      action->setStatusTip(ToQ(r.Hint));
    }
    // Usable once its window connects it.
    action->setEnabled(false);
    menus_[r.Menu]->addAction(action);
    const std::string handler = r.Handler;
    connect(action, &QAction::triggered, this, [this, handler] { UserCommand(handler); });
    // Creates the entry with an empty run function, so CommandConnected stays false until
    // ConnectCommand supplies one.
    commands_[handler].action = action;
  }
  // EnableMenus decides later whether these three are shown.
  for (const char* hidden : {"MWaterDepthClick", "MNAVTEXClick", "POLARData1Click"})
    commands_[hidden].action->setVisible(false);
}

QAction* TMainForm::CommandAction(const std::string& handler) const {
  auto it = commands_.find(handler);
  return it == commands_.end() ? nullptr : it->second.action;
}

bool TMainForm::CommandConnected(const std::string& handler) const {
  auto it = commands_.find(handler);
  return it != commands_.end() && static_cast<bool>(it->second.run);
}

// Stores the handler and enables its action, for project and line chart commands only while a
// project or chart is open. An empty function disconnects the command and disables it. Unknown
// handlers are ignored.
void TMainForm::ConnectCommand(const std::string& handler, std::function<void()> run) {
  auto it = commands_.find(handler);
  if (it == commands_.end() || !it->second.action) return;
  it->second.run = std::move(run);
  bool on = static_cast<bool>(it->second.run);
  for (const char* p : ProjectCommandNames)
    if (handler == p) on = on && ProjectOpen;
  for (const char* c : LineChartCommandNames)
    if (handler == c) on = on && LineChartOpen;
  it->second.action->setEnabled(on);
}

QWidget* TMainForm::Control(const std::string& name) const { return findChild<QWidget*>(QString::fromStdString(name)); }

// Prepares the start-up but does not run it: Create is called at once, Run only when Timer1 fires.
// EnableWindow undoes the disabling below.
void TMainForm::FormCreate(const std::vector<std::string>& args, const std::string& executable) {
  SetSettingsHooks(ports::LoadDevices, ports::SaveDevices);
  startup_ = std::make_unique<StartupSequence>(*this, args, executable);
  // Designed disabled: nothing can be chosen until the start-up has run.
  centralWidget()->setEnabled(false);
  menuBar()->setEnabled(false);
  startup_->Create();
  Timer1->start();
}

void TMainForm::Timer1Timer() {
  Timer1->stop();
  if (!startup_) return;
  // Run may let events through, and the form can be deleted meanwhile; no member may be touched
  // before the test of self.
  QPointer<TMainForm> self(this);
  const StartupResult result = startup_->Run();
  if (!self) return;
  // A negative code means that the program goes on. Zero is a real exit code and ends it too.
  if (result.ExitCode >= 0) {
    Exit(result.ExitCode);
    return;
  }
  // closePending_ stands for a close request that closeEvent held back during the start-up; it is
  // carried out here.
  if (result.Outcome == StartupOutcome::UpdaterStarted || closePending_) {
    closePending_ = false;
    close();
  }
}

void TMainForm::Exit(int code) {
  exitCode_ = code;
  // Set before close, so that closeEvent accepts at once: this way out asks no question and does
  // not run FormClose.
  exiting_ = true;
  close();
  QCoreApplication::exit(code);
}

void TMainForm::Timer2Timer() {
  UpdateAlarmLabel();
  CheckAlarms();
  // GribLabelRefresh is switched by the messages in WMUser, so the label may follow the message by
  // up to one second.
  if (GribLabelRefresh) UpdateGRIBLabel();
}

// Returns true when the window may close: nothing has changed, an update is running, or the user
// answers Ok.
bool TMainForm::FormCloseQuery() {
  // The session's polar records are written before the question, so that a
  // failed write is listed in it rather than lost after its box.
  if (PolarRecords && PolarRecords->Count > 0 && PolarRecords->IsModified) PolarRecords->SaveToFile();
  const std::vector<std::string> items = ChangedDataItems();
  if (items.empty() || UpdateSettings.updating) return true;
  return prompt::Ask(prompt::Kind::Confirmation, CloseQuestionText(items),
                     prompt::Ok | prompt::Cancel | prompt::Destructive) == prompt::Answer::Ok;
}

// Runs after the close question has been passed. During an update the settings are not written.
void TMainForm::FormClose() {
  // The window closes anyway; a failed write is not silent.
  if (!UpdateSettings.updating && !WriteSettings() && !SettingsWriteError().empty()) prompt::Error(SettingsWriteError());
  // The port goes first, so that a live feed no longer changes the targets while they are saved.
  StopAISPort();
  // An empty list is not written, so the data saved earlier are not replaced by nothing.
  if (AisTargets && AisTargets->Count > 0) AisTargets->SaveToFile();
  // A second attempt for polar records that are still modified after the write in FormCloseQuery.
  if (PolarRecords && PolarRecords->Count > 0 && PolarRecords->IsModified) PolarRecords->SaveToFile();
  CleanGribWorkFiles();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Set by Exit, or by an earlier close that was accepted; a repeated close event must not ask or
  // save again.
  if (exiting_) {
    event->accept();
    return;
  }
  if (startup_ && startup_->Running()) {
    // Held until the start-up has run.
    closePending_ = true;
    event->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  exiting_ = true;
  event->accept();
  // exitCode_ is handed to the event loop here, because accepting the close event sets no exit
  // code.
  QCoreApplication::exit(exitCode_);
}

// commandsOn_ is the gate that UserCommand, Gated and eventFilter test, so it covers clicks that
// do not pass through a menu. Only the five top-level menus are switched, and their submenus go
// with them.
void TMainForm::EnableMenus(bool on) {
  commandsOn_ = on;
  for (const char* name : MainMenuNames) menus_[name]->menuAction()->setEnabled(on);
  // The labels that open windows are commands too.
  for (QWidget* w : std::initializer_list<QWidget*>{ProgramLabel, VersionLabel, DateLabel, GRIBLabel, Label1, Image4,
                                                    Image5, Image6})
    w->setEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(MapPanel), static_cast<QWidget*>(MapLabel),
                     static_cast<QWidget*>(logbookpanel), static_cast<QWidget*>(LogbookLabel)})
    w->setVisible(on);
  // Looked up at each call, so a sibling program shows its command when the menus are next enabled
  // after it was installed.
  const std::string dir = paths::ExecutableDir();
  CommandAction("MWaterDepthClick")->setVisible(on && tf::FileExists(WaterDepthProgram(dir)));
  CommandAction("MNAVTEXClick")->setVisible(on && tf::FileExists(NavtexProgram(dir)));
  if (!on) CommandAction("POLARData1Click")->setVisible(false);
  else if (PolarRecords) CommandAction("POLARData1Click")->setVisible(PolarRecords->Count > 0);
  update();
}

void TMainForm::UpdateAlarmLabel() { AlarmLabel->setVisible(AnyAlarmActive()); }

void TMainForm::UpdateGRIBLabel() {
  // isHidden tells whether the label itself was hidden, even while the main window is not on
  // screen. Once the label is shown, later ticks return here and its hint stays as it was.
  if (!GribLabelDue() || !GRIBLabel->isHidden()) return;
  GRIBLabel->setToolTip(HintText(GribLabelHint()));
  GRIBLabel->show();
}

void TMainForm::HideNAVTEX() {
  CommandAction("Communication1Click")->setText("GPS && AIS connection");
  for (const char* name : {"StatusBar4", "NAVTEXLabel"})
    if (QWidget* w = Control(name)) w->hide();
  for (const char* name : {"Image2", "Image3"})
    if (QWidget* w = Control(name)) w->move(w->x(), w->y() - 19);
}

void TMainForm::CreateWaitCursor() {
  if (!WaitCursor) WaitCursor = std::make_unique<TWaitCursor>();
}

void TMainForm::EnableWindow() {
  centralWidget()->setEnabled(true);
  menuBar()->setEnabled(true);
}

void TMainForm::SetCaption(const std::string& text) { setWindowTitle(ToQ(text)); }

// Does nothing when the name belongs to no control or to one that is not a label.
void TMainForm::SetText(const std::string& control, const std::string& text) {
  if (auto* l = qobject_cast<QLabel*>(Control(control))) {
    l->setText(MessageToQ(text));
    l->adjustSize();
    // Labels in a status bar are sized by its layout. For the others the adjusted width becomes
    // the minimum, at least 90, so a shorter text set later does not make the label narrower.
    if (l->parentWidget() && qobject_cast<QStatusBar*>(l->parentWidget()) == nullptr)
      l->setMinimumWidth(std::max(l->width(), 90));
  }
}

void TMainForm::SetHint(const std::string& control, const std::string& text) {
  if (QWidget* w = Control(control)) w->setToolTip(HintText(text));
}

void TMainForm::ShowControl(const std::string& control, bool visible) {
  if (QWidget* w = Control(control)) w->setVisible(visible);
}

// The name may be a menu or a handler. A menu is simply switched, but a command without a
// connected handler stays disabled even when on is true.
void TMainForm::EnableCommand(const std::string& name, bool on) {
  if (auto m = menus_.find(name); m != menus_.end()) {
    m->second->menuAction()->setEnabled(on);
    return;
  }
  if (QAction* a = CommandAction(name)) a->setEnabled(on && CommandConnected(name));
}

void TMainForm::ShowCommand(const std::string& handler, bool visible) {
  if (QAction* a = CommandAction(handler)) a->setVisible(visible);
}

// Runs the command whether or not the menus are on; clicks by the user go through UserCommand
// instead. A handler that is unknown or not connected does nothing.
void TMainForm::RunCommand(const std::string& handler) {
  auto it = commands_.find(handler);
  if (it != commands_.end() && it->second.run) it->second.run();
}

void TMainForm::UserCommand(const std::string& handler) {
  if (commandsOn_) RunCommand(handler);
}

// The test is made at each click, not when the signal is connected, so labels wired in
// BuildControls follow every later call of EnableMenus.
std::function<void()> TMainForm::Gated(std::function<void()> command) {
  return [this, command = std::move(command)] {
    if (commandsOn_) command();
  };
}

void TMainForm::PrepareAlarmSound(const std::string& wavFile) { AisAlarmSound = wavFile; }

void TMainForm::StopTimers() {
  Timer1->stop();
  Timer2->stop();
}

void TMainForm::BusySQL() {
  if (WaitCursor) WaitCursor->BusySQL();
}

// The "::" is needed because the member of the same name hides the free function.
void TMainForm::ShowLatestUpdate() { ::ShowLatestUpdate(this); }

void TMainForm::RestoreCursor() {
  if (WaitCursor) WaitCursor->Restore();
}

// Takes off all waits that are still counted, where RestoreCursor calls Restore once.
void TMainForm::ResetCursor() {
  while (WaitCursor && WaitCursor->Count() > 0) WaitCursor->Restore();
}

// Both name files.
void TMainForm::SetProjectStatus(const std::string& text) { StatusBar1Panels[2]->setText(PathToQ(text)); }

void TMainForm::SetChartStatus(const std::string& text) { StatusBar2Panels[1]->setText(PathToQ(text)); }

// A command whose handler is not connected stays disabled, as in ConnectCommand.
void TMainForm::EnableProjectItems(bool on) {
  for (const char* name : ProjectCommandNames) CommandAction(name)->setEnabled(on && CommandConnected(name));
}

// The "Line Chart" picture button shows whenever a line chart is open.
void TMainForm::EnableLineChartItems(bool on) {
  for (const char* name : LineChartCommandNames) CommandAction(name)->setEnabled(on && CommandConnected(name));
  ChartPanel->setVisible(on);
  ChartLabel->setVisible(on);
}

void TMainForm::ShowChartPanel() { EnableLineChartItems(true); }

// Receives the numbered messages of the main window. Codes not listed are ignored, and lParam is
// used only to choose the load panel's text.
void TMainForm::WMUser(int32_t code, int32_t lParam) {
  switch (code) {
    case MsgShowLoadPanel:
      LoadPanel->setText(ToQ(LoadPanelText(lParam)));
      LoadPanel->show();
      LoadPanel->raise();
      break;
    case MsgHideLoadPanel: LoadPanel->hide(); break;
    // Only sets the flag; the next Timer2 tick shows the label. The off message stops that check
    // but does not hide a label already shown.
    case MsgGribLabelOn: GribLabelRefresh = true; break;
    case MsgGribLabelOff: GribLabelRefresh = false; break;
    case MsgOwnPositionUpdated: CheckAISProximity(); break;
    default: break;
  }
}

void TMainForm::CheckAISProximity() {
  // Only targets still heard ring, whether or not a window that lists them is open.
  if (AisTargets) AisTargets->ExpireOld();
  ::CheckAISProximity(AisAlarmSound);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceLoadPanel();
}

void TMainForm::PlaceLoadPanel() {
  // The text width plus 24, but at least 240. A text 300 wide gives 324, which in a window 800
  // wide starts at (800 - 324) / 2 = 238.
  const int w = std::max(240, LoadPanel->fontMetrics().horizontalAdvance(LoadPanel->text()) + 24), h = 40;
  LoadPanel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// An empty text hides the panel. The text has to be set before PlaceLoadPanel, which measures it.
void TMainForm::ShowNotice(const std::string& text) {
  LoadPanel->setText(ToQ(text));
  PlaceLoadPanel();
  LoadPanel->setVisible(!text.empty());
  if (!text.empty()) LoadPanel->raise();
}

// ---------------------------------------------------------------------------
// The AIS port.

namespace {
// The parser runs once a second and a connection is tried every 30 seconds. During such a try
// VerifyAISPort waits up to 3 seconds for data.
const int kAisParserMs = 1000;
const int kAisConnectMs = 30000;
const int32_t kAisCableWaitMs = 3000;
}  // namespace

// Builds the port, the dock with label, terminal and status bar, and the timers. Nothing is opened
// or started here; StartAISPort starts the timers when the connection is set to be active.
void TMainForm::BuildAISPort() {
  SerialPortNG2 = new SerialPortNG(this);
  SerialPortNG2->setObjectName("SerialPortNG2");
  connect(SerialPortNG2, &SerialPortNG::RxClusterEvent, this, &TMainForm::OnAISCluster);
  connect(SerialPortNG2, &SerialPortNG::DeviceLost, this, [this] {
    // Clearing DataSeen lets the next AISConnectTimer tick try to connect again, if that timer is
    // running.
    AisConnection.DataSeen = 0;
    AisLoop.FeedGone();
    AisLoop.Panel1 = "device lost: " + ports::PortCaption(AisConnection.Com.port);
    AISlabel->setText("AIS not connected");
    ShowAISStatus();
  });

  auto* dock = new QDockWidget(this);
  dock->setObjectName("AISDock");
  // An empty widget as title bar removes the dock's own title.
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
  // A text edit receives its mouse presses on its viewport, so the filter has to sit there and not
  // on the terminal itself.
  AISTerminal->viewport()->installEventFilter(this);
  Image2 = new QToolButton(box);
  Image2->setObjectName("Image2");
  Image2->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  Image2->setAutoRaise(true);
  connect(Image2, &QToolButton::clicked, this, &TMainForm::ToggleTerminal);
  auto* top = new QHBoxLayout();
  top->addWidget(Image2);
  top->addWidget(AISlabel, 1);
  layout->addLayout(top);
  layout->addWidget(AISTerminal);
  layout->addWidget(StatusBar3);
  BuildNAVTEX(box, layout);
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

  // When the buffer drops old text, the terminal is rewritten from what is still pending, so that
  // both show the same.
  AisLoop.OnBufferTrimmed = [this] { AISTerminal->setPlainText(ToQ(AisLoop.Buffer.Pending())); };
  AisLoop.OnPosition = [this] { CheckAISProximity(); };

  const std::string wav = paths::ProgramOrShippedFile(AisAlarmSoundFile);
  // Without the sound file AisAlarmSound keeps the value it had.
  if (tf::FileExists(wav)) AisAlarmSound = wav;
}

void TMainForm::BuildNAVTEX(QWidget* box, QLayout* layout) {
  SerialPortNG3 = new SerialPortNG(this);
  SerialPortNG3->setObjectName("SerialPortNG3");
  // The same kind of set-up as for AIS, but with the NAVTEX settings.
  ConfigureSerialPort(*SerialPortNG3, NavtexConnection.Com, 0);
  // Nothing reads the NAVTEX port: its clusters are dropped.
  connect(SerialPortNG3, &SerialPortNG::RxClusterEvent, this, [this] {
    while (SerialPortNG3->NextClusterSize() >= 0) SerialPortNG3->ReadNextClusterAsString();
  });
  NAVTEXConnectTimer = new QTimer(this);
  NAVTEXConnectTimer->setObjectName("NAVTEXConnectTimer");
  NAVTEXConnectTimer->setInterval(kAisConnectMs);
  NAVTEXLabel = new QLabel("NAVTEX not connected", box);
  NAVTEXLabel->setObjectName("NAVTEXLabel");
  NAVTEXLabel->setTextFormat(Qt::PlainText);
  NAVTEXTerminal = new QPlainTextEdit(box);
  NAVTEXTerminal->setObjectName("NAVTEXTerminal");
  NAVTEXTerminal->setReadOnly(true);
  StatusBar4 = new QStatusBar(box);
  StatusBar4->setObjectName("StatusBar4");
  StatusBar4->setSizeGripEnabled(false);
  NAVTEXLabel->installEventFilter(this);
  NAVTEXTerminal->viewport()->installEventFilter(this);
  layout->addWidget(NAVTEXLabel);
  layout->addWidget(NAVTEXTerminal);
  layout->addWidget(StatusBar4);
  NAVTEXLabel->hide();
  NAVTEXTerminal->hide();
  StatusBar4->hide();
}

bool TMainForm::ConnectNAVTEX() { return false; }

void TMainForm::StartNAVTEX() {}

// isHidden reports the terminal's own state, so the toggle also works while the dock or the window
// is not visible.
void TMainForm::ToggleTerminal() { AISTerminal->setVisible(AISTerminal->isHidden()); }

void TMainForm::ToggleNAVTEXTerminal() { NAVTEXTerminal->setVisible(NAVTEXTerminal->isHidden()); }

void TMainForm::SendNAVTEXVersionRequest() {
  // DelayMs can let events run, so another right click may arrive before the request is done; the
  // flag turns it away.
  if (navtexSending_) return;
  navtexSending_ = true;
  QPointer<TMainForm> self(this);
  const bool opened = SerialPortNG3->Open();
  ewait::DelayMs(100);
  if (!self) return;
  // Tested again after the delay, because the device may have been lost in the meantime.
  if (opened && SerialPortNG3->Active()) {
    SerialLinePort line(*SerialPortNG3);
    SendLine(line, "$V");
    if (!self) return;
  } else {
    prompt::Info("ok this will come soon");
    if (!self) return;
  }
  // Left open the device would stay locked against the GPS and AIS links.
  SerialPortNG3->Close();
  // Cleared only after the port is closed, so a new request starts with a closed port.
  navtexSending_ = false;
}

// Resets the connection state and starts the timers if AutoActive is 1. The port is not opened
// here: the first AISConnectTimer tick, 30 seconds later, calls ConnectAIS.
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
  // The timers stop first, so that no tick opens the port while its settings change.
  AISParserTimer->stop();
  AISConnectTimer->stop();
  if (AisConnection.DataSeen != 0) DisconnectAIS();
  ConfigureSerialPort(*SerialPortNG2, AisConnection.Com, 0);
  ResetAISTerminal();
  if (AisConnection.Com.AutoActive == 1) {
    // Replaces the "off line" that DisconnectAIS may just have set.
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
  // Shows the buffer's first line, so the terminal starts from the same text as the reset buffer.
  AISTerminal->setPlainText(ToQ(AisLoop.Buffer.LineAt(0)));
}

void TMainForm::OnAISCluster() {
  // Empties the queue, since more than one cluster may be waiting. A negative size means that none
  // is left.
  while (SerialPortNG2->NextClusterSize() >= 0) {
    const std::string text = SerialPortNG2->ReadNextClusterAsString();
    // Text that Receive refuses is not shown and does not count as a sign of a live feed.
    if (!AisLoop.Receive(text)) continue;
    // This is the flag that WaitForData in VerifyAISPort is waiting for.
    AisConnection.DataSeen = 1;
    AppendReceivedText(AISTerminal, text);
  }
}

// Tests the cable by listening: true when data arrive within 3 seconds, or have been seen already.
// A port opened just for the test is closed again, while one that was open before stays open.
bool TMainForm::VerifyAISPort() {
  bool opened = false;
  if (!SerialPortNG2->Active()) {
    if (!SerialPortNG2->Open()) {
      AisLoop.Panel1 = "cable or port error: " + ports::PortCaption(AisConnection.Com.port);
      ShowAISStatus();
      return false;
    }
    opened = true;
  }
  QPointer<TMainForm> self(this);
  // OnAISCluster sets DataSeen while this waits. The second function puts the progress text in the
  // status bar, and the last one ends the wait when the window is gone.
  const bool seen = WaitForData([] { return AisConnection.DataSeen != 0; },
                                [this](const std::string& s) {
                                  AisLoop.Panel1 = s;
                                  ShowAISStatus();
                                },
                                kAisCableWaitMs, [&self] { return !self.isNull(); });
  if (!self) return false;
  // ConnectAIS opens the port again after a good test; DataSeen keeps the result until then.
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
    // Reached only while the GPS is receiving on that same port. Equal port settings alone,
    // without GPS data, do not stop the attempt.
    prompt::Info("Connecting AIS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
    return false;
  }
  AisConnection.CableOk = VerifyAISPort() ? 1 : 0;
  if (!self) return false;
  if (AisConnection.CableOk == 0) {
    AisLoop.FeedGone();
    return false;
  }
  // The test may have closed the port, so it is opened here for the lasting connection. If that
  // fails, clearing DataSeen leads into the "not connected" branch.
  if (!SerialPortNG2->Open()) AisConnection.DataSeen = 0;
  if (AisConnection.DataSeen != 0) {
    AisLoop.Panel1 = ports::PortCaption(AisConnection.Com.port) + " Online";
    AISlabel->setText("AIS connected");
  } else {
    AisLoop.Panel1 = "not connected";
    AISlabel->setText("AIS not connected");
    SerialPortNG2->Close();
    AisLoop.FeedGone();
  }
  ShowAISStatus();
  // DataSeen is the result: 1 only when data were seen and the port could then be opened.
  return AisConnection.DataSeen != 0;
}

// Ends the feed without touching label or status text, which is enough at shutdown; DisconnectAIS
// adds the display for a window that stays open.
void TMainForm::CloseAISPort() {
  if (SerialPortNG2->Active()) SerialPortNG2->Close();
  AisConnection.DataSeen = 0;
  AisLoop.FeedGone();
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
  // Tick can call back into the form through OnPosition, so self is tested before the status is
  // drawn. A false result means that there is nothing new to show.
  if (!AisLoop.Tick() || !self) return;
  ShowAISStatus();
}

void TMainForm::AISConnectTimerTimer() {
  // Tries again only while no feed is known; a live connection is left alone.
  if (AisConnection.DataSeen == 0) ConnectAIS();
}

void TMainForm::PlayAISAlarm() { ::PlayAISAlarm(AisAlarmSound); }

void TMainForm::ShowAISLogError() {
  // Nothing happens when no log error is waiting, so this may be called after any sending.
  const std::string error = TakeLogError();
  if (error.empty()) return;
  AisLoop.Panel1 = error;
  ShowAISStatus();
}

void TMainForm::ShowAISStatus() {
  const QString p1 = ToQ(AisLoop.Panel1), p3 = ToQ(AisLoop.Panel3);
  // The text is set only when it differs, which spares the labels a redraw at each parser tick.
  if (StatusBar3Panels[1]->text() != p1) StatusBar3Panels[1]->setText(p1);
  if (StatusBar3Panels[3]->text() != p3) StatusBar3Panels[3]->setText(p3);
}

// Handles the clicks on the AIS and NAVTEX labels and terminals. Returning true swallows the
// press, so the widget does not act on it as well.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && !commandsOn_) {
    // No command while the menus are off: the send dialog and the NAVTEX request.
    const bool right = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    // With the commands off, copying from the AIS terminal with the left button and opening the
    // NAVTEX terminal still work.
    if (watched == AISlabel || (right && (watched == AISTerminal->viewport() || watched == NAVTEXTerminal->viewport())))
      return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* m = static_cast<QMouseEvent*>(event);
    if (watched == AISlabel) {
      SendAISSentence();
      return true;
    }
    if (watched == NAVTEXLabel) {
      ToggleNAVTEXTerminal();
      return true;
    }
    if (watched == NAVTEXTerminal->viewport()) {
      if (m->button() == Qt::RightButton) SendNAVTEXVersionRequest();
      // Presses of the other buttons are swallowed too, so no selection can be started with the
      // mouse here.
      return true;
    }
    if (watched == AISTerminal->viewport()) {
      if (m->button() == Qt::RightButton) {
        SendAISSentence();
      } else if (m->button() == Qt::LeftButton) {
        // Selecting all marks what has been copied; the clipboard text itself is taken from the
        // whole terminal.
        AISTerminal->selectAll();
        QApplication::clipboard()->setText(AISTerminal->toPlainText());
      }
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SendAISSentence() {
  // In test mode the dialog opens even without a feed. The sentence then ends in the "not send"
  // message and nothing goes to the port.
  if (AisConnection.DataSeen == 0 && TestMode == 0) {
    prompt::Info("AIS not active.\r" + AisLoop.Panel1);
    return;
  }
  QPointer<TMainForm> self(this);
  TAISsendForm dialog(this);
  dialog.SetStatus(AisConnection.Status);
  // The dialog lets events run, so besides the answer the window itself has to be checked.
  if (RunDialog(dialog) != QDialog::Accepted || !self) return;
  const std::string sentence = dialog.GetSentence();
  if (sentence.empty()) return;
  // Read again after the dialog, because the feed may have been lost while it was open.
  if (AisConnection.DataSeen != 0) {
    SerialLinePort line(*SerialPortNG2);
    SendLinePaced(line, sentence);
    // The paced sending can let events run as well, so the members are used only after this test.
    if (!self) return;
    ShowAISLogError();
    prompt::Info("send to AIS: " + sentence);
  } else {
    prompt::Info("AIS not active.\r" + sentence + " not send");
  }
}
