/*
 * Runs the window that receives navigation sentences from a serial port and shows their values.
 * Received text goes into Loop, which keeps a display record; ShowDisplay copies that record to
 * the widgets. Going on line checks the cable, opens the port and sends queries, on a click or by
 * a cycle of two timers. These steps keep the event loop running, so clicks and timers arrive in
 * the middle of them: CableCheckIdle holds the port and window in place, offlineAsked_ passes on a
 * stop, and a QPointer tells whether the window still exists.
 */
#include "Position.h"

#include "ui/FormHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/StoreEvents.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/OutlineUpload.h"
#include "link/SerialPortNG.h"
#include "ui/QtText.h"
#include "ui/Waitfrm.h"

TPositionForm* PositionForm = nullptr;

namespace {

const char* const kOfflineCaption = "Position: Offline";
const char* const kWaitingCaption = "Position: Offline + waiting for auto connection";

const char* const kHelpText =
    "Serial settings of the chart plotter:\r\r"
    "- for transfers of waypoints and routes set its output to waypoints and routes,\r"
    "- for the live position set its output to NMEA 0183.\r\r"
    "The window reads GGA, GLL, RMC, VTG, RMB, BWC, ZTG, ZDA, XTE, GSA, GSV, HDM, HDT,\r"
    "DPT, DBT, MTW, MWD, MWV, VHW, VWR, VDM and PNMLS.\r\r"
    "Port: 4800 baud, two stop bits, no parity, 8 data bits.";

// The queries sent on going on line, in their order.
struct QueryRec {
  // Points to the member of ComRec that switches the query on. SendQueries sends the query only
  // when that member is exactly 1, and goes through the table from top to bottom.
  int32_t ComRec::*Flag;
  int32_t Kind;
};
const QueryRec kQueries[] = {
    {&ComRec::qBWC, skBWC}, {&ComRec::qGGA, skGGA}, {&ComRec::qGLL, skGLL}, {&ComRec::qRMB, skRMB},
    {&ComRec::qRMC, skRMC}, {&ComRec::qRTE, skRTE}, {&ComRec::qVTG, skVTG}, {&ComRec::qWPL, skWPL},
    {&ComRec::qXTE, skXTE}, {&ComRec::qZDA, skZDA}, {&ComRec::qZTG, skZTG},
};

// Starts a timer with an interval in seconds; one of 0 or less is not
// started (a Qt timer of interval 0 would fire without pause).
bool StartSeconds(QTimer* timer, int32_t seconds) {
  // A timer that already runs is stopped as well, so a cycle time changed to 0 takes effect at the
  // next turn. A value of 30 starts the timer with 30000 ms.
  if (seconds <= 0) {
    timer->stop();
    return false;
  }
  timer->start(seconds * 1000);
  return true;
}

}  // namespace

TPositionForm::TPositionForm(QWidget* parent) : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("PositionForm");
  // An accepted close deletes the window. This is why methods that run the event loop or open a
  // message box hold a QPointer to the window and test it before they touch a member again.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Position:  Offline");
  PositionForm = this;
  // The listener hears of renames in any route list, so the address is compared: only a rename in
  // the current list can concern the active route. The destructor removes the listener, because
  // the lambda holds this.
  routesRenamedListener_ = AddRoutesRenamedListener([this](const TRouteClass& routes) {
    if (&routes == CurrentRoutes.get()) ActiveRouteRenamed();
  });

  GpsPort = new SerialPortNG(this);
  GpsPort->setObjectName("GpsPort");
  connect(GpsPort, &SerialPortNG::RxClusterEvent, this, &TPositionForm::OnRxCluster);
  connect(GpsPort, &SerialPortNG::RxCharEvent, this, &TPositionForm::OnRxChar);
  connect(GpsPort, &SerialPortNG::DeviceLost, this, &TPositionForm::OnDeviceLost);

  // The controls must exist before the callbacks below are set and the timers start, as both write
  // to them.
  BuildControls();
  BuildMenu();

  // When Loop drops old lines from its buffer, the memo is filled anew from what is left, so that
  // the two show the same text.
  Loop.OnBufferTrimmed = [this] { MemoMain->setPlainText(ToQ(Loop.Buffer.Pending())); };
  Loop.OnTickStart = [this](int32_t count) {
    if (!WaitForm) new TWaitForm();
    WaitForm->Setup(500, count, "");
  };
  // The progress window can be deleted while lines are still being shown, for example when this
  // window is minimised, so each call tests WaitForm again.
  Loop.OnLineShown = [](int32_t position, const std::string& text) {
    if (WaitForm) WaitForm->ShowStep(text, position);
  };
  Loop.OnSimulationStep = [this] { SimulationStep(); };

  // State of a new window.
  Loop.Reset();
  ConfigureSerialPort(*GpsPort, GpsConnection.Com, 0);
  // CheckCable takes a DataSeen that is not 0 as proof of a working cable. It is reset here so
  // that a result from an earlier window does not count for this one.
  GpsConnection.CableOk = 0;
  GpsConnection.DataSeen = 0;
  GpsConnection.Status.SignalLevel = -1;
  GpsConnection.Status.Threshold = -1;
  GpsConnection.Status.Interval = -1;
  CurrentMap.NavState.GpsWindowOpen = 1;

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  connect(Timer, &QTimer::timeout, this, &TPositionForm::TimerTimer);
  Timer->start(50);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, &TPositionForm::Timer1Timer);
  Timer1->start(1000);
  // This timer runs from the start, so a new window is already waiting for an automatic
  // connection. OnLineClick, once it succeeds, OffLineClick and StartSimulation stop it.
  UpLinkTimer = new QTimer(this);
  UpLinkTimer->setObjectName("UpLinkTimer");
  connect(UpLinkTimer, &QTimer::timeout, this, &TPositionForm::UpLinkTimerTimer);
  UpLinkTimer->start(kFirstUpLinkMs);
  // Not started here: UpLinkTimerTimer starts it once a connection of the cycle stands, to limit
  // how long that connection lasts.
  DataTimer = new QTimer(this);
  DataTimer->setObjectName("DataTimer");
  connect(DataTimer, &QTimer::timeout, this, &TPositionForm::DataTimerTimer);
}

TPositionForm::~TPositionForm() {
  // Removed first, so that no rename can call into a window that is being destroyed.
  RemoveRoutesRenamedListener(routesRenamedListener_);
  Timer->stop();
  Timer1->stop();
  UpLinkTimer->stop();
  DataTimer->stop();
  // closeEvent has normally closed the port by now. This branch serves a window that is deleted
  // without a close event, such as one that goes with its parent.
  if (GpsPort->Active()) {
    GpsPort->Close();
    if (TestMode != 0) CloseReceiveLog();
    GpsConnection.DataSeen = 0;
  }
  CurrentMap.NavState.GpsWindowOpen = 0;
  // Cleared only when it still points here, so that another window registered since keeps its
  // entry.
  if (PositionForm == this) PositionForm = nullptr;
}

void TPositionForm::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("PositionPanel");
  auto* main = new QVBoxLayout(central);
  // The layout holds the panel at its preferred size, so showing or hiding an inner panel changes
  // the height that FitHeight then passes on to the window.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // Position group, lamp and "nav".
  auto* top = new QHBoxLayout();
  auto* group = new QGroupBox("Position", central);
  group->setObjectName("PositionGroup");
  auto* grid = new QGridLayout(group);
  LATPosEdit = ReadOnlyEdit(group, "LATPosEdit", 110);
  NSPosEdit = ReadOnlyEdit(group, "NSPosEdit", 24);
  LONPosEdit = ReadOnlyEdit(group, "LONPosEdit", 110);
  EWPosEdit = ReadOnlyEdit(group, "EWPosEdit", 24);
  PosCourseEdit = ReadOnlyEdit(group, "PosCourseEdit", 110);
  PosSpeedEdit = ReadOnlyEdit(group, "PosSpeedEdit", 110);
  PosDepthEdit = ReadOnlyEdit(group, "PosDepthEdit", 110);
  PosDepthEdit->setToolTip("below keel, transducer or waterline");
  WindSpeedEdit = ReadOnlyEdit(group, "WindSpeedEdit", 180);
  grid->addWidget(LATPosEdit, 0, 0);
  grid->addWidget(NSPosEdit, 0, 1);
  grid->addWidget(LONPosEdit, 1, 0);
  grid->addWidget(EWPosEdit, 1, 1);
  grid->addWidget(PlainLabel(group, "CourseLabel", "course"), 0, 2);
  grid->addWidget(PosCourseEdit, 0, 3);
  grid->addWidget(PlainLabel(group, "SpeedLabel", "groundspeed"), 1, 2);
  grid->addWidget(PosSpeedEdit, 1, 3);
  grid->addWidget(PlainLabel(group, "KnotsLabel", "knots"), 1, 4);
  grid->addWidget(PlainLabel(group, "DepthLabel", "depth"), 2, 2);
  grid->addWidget(PosDepthEdit, 2, 3);
  grid->addWidget(PlainLabel(group, "MetreLabel", "m"), 2, 4);
  grid->addWidget(PlainLabel(group, "WindLabel", "wind"), 3, 2);
  grid->addWidget(WindSpeedEdit, 3, 3, 1, 2);
  top->addWidget(group);

  auto* side = new QVBoxLayout();
  OnLinePanel = LampPanel(central);
  OnLinePanel->setToolTip("no status");
  side->addWidget(OnLinePanel);
  NavCheckBox = new QCheckBox("nav", central);
  NavCheckBox->setObjectName("NavCheckBox");
  connect(NavCheckBox, &QCheckBox::clicked, this, &TPositionForm::NavCheckBoxClick);
  side->addWidget(NavCheckBox);
  side->addStretch();
  top->addLayout(side);
  main->addLayout(top);

  // Navigation panel: satellites or navigation data, a click swaps them.
  Panel5 = new QWidget(central);
  Panel5->setObjectName("Panel5");
  auto* p5 = new QVBoxLayout(Panel5);
  p5->setContentsMargins(0, 0, 0, 0);
  SatPanel = new QWidget(Panel5);
  SatPanel->setObjectName("SatPanel");
  auto* sats = new QGridLayout(SatPanel);
  // Names and captions count from 1 while the array counts from 0: entry 0 becomes "SatBar1" with
  // the caption "sat 1". Bar and label share a grid column.
  for (size_t k = 0; k < SatBars.size(); ++k) {
    const QString n = QString::number(k + 1);
    SatBars[k] = new QProgressBar(SatPanel);
    SatBars[k]->setObjectName("SatBar" + n);
    SatBars[k]->setOrientation(Qt::Vertical);
    SatBars[k]->setRange(0, 100);
    SatBars[k]->setValue(0);
    SatBars[k]->setTextVisible(false);
    SatBars[k]->setFixedSize(14, 60);
    SatLabels[k] = PlainLabel(SatPanel, nullptr, "sat " + n);
    SatLabels[k]->setObjectName("SatLabel" + n);
    sats->addWidget(SatBars[k], 0, static_cast<int>(k), Qt::AlignHCenter);
    sats->addWidget(SatLabels[k], 1, static_cast<int>(k), Qt::AlignHCenter);
  }
  // Clicks on this panel and on Panel6 reach eventFilter of the window, which swaps the two.
  SatPanel->installEventFilter(this);
  p5->addWidget(SatPanel);

  Panel6 = new QWidget(Panel5);
  Panel6->setObjectName("Panel6");
  auto* nav = new QGridLayout(Panel6);
  UtcLabel = PlainLabel(Panel6, "UtcLabel");
  DateLabel = PlainLabel(Panel6, "DateLabel");
  FixLabel = PlainLabel(Panel6, "FixLabel");
  DopLabel = PlainLabel(Panel6, "DopLabel");
  FromWpLabel = PlainLabel(Panel6, "FromWpLabel");
  ToWpLabel = PlainLabel(Panel6, "ToWpLabel");
  ArrivalLabel = PlainLabel(Panel6, "ArrivalLabel");
  XteLabel = PlainLabel(Panel6, "XteLabel");
  SideLabel = PlainLabel(Panel6, "SideLabel");
  BearingLabel = PlainLabel(Panel6, "BearingLabel");
  RangeLabel = PlainLabel(Panel6, "RangeLabel");
  TimeToGoLabel = PlainLabel(Panel6, "TimeToGoLabel");
  const std::pair<const char*, QLabel*> rows[] = {
      {"UTC", UtcLabel},     {"date", DateLabel},       {"fix", FixLabel},         {"DOP", DopLabel},
      {"from", FromWpLabel}, {"to", ToWpLabel},         {"arrival", ArrivalLabel}, {"XTE", XteLabel},
      {"steer", SideLabel},  {"bearing", BearingLabel}, {"range", RangeLabel},     {"time to go", TimeToGoLabel},
  };
  int row = 0;
  for (const auto& [caption, label] : rows) {
    // Two pairs of caption and value stand in each grid row. Entry 5, "to", goes to row 5 / 2 = 2,
    // with its caption in column 2 and its value in column 3.
    nav->addWidget(PlainLabel(Panel6, nullptr, caption), row / 2, (row % 2) * 2);
    nav->addWidget(label, row / 2, (row % 2) * 2 + 1);
    ++row;
  }
  Panel6->installEventFilter(this);
  // Just one of SatPanel and Panel6 may be switched on at a time: the swap in eventFilter looks at
  // SatPanel alone and gives Panel6 the opposite state.
  Panel6->hide();
  p5->addWidget(Panel6);
  Panel5->hide();
  main->addWidget(Panel5);

  // Line buffer.
  MemoPanel = new QWidget(central);
  MemoPanel->setObjectName("MemoPanel");
  auto* memo = new QVBoxLayout(MemoPanel);
  memo->setContentsMargins(0, 0, 0, 0);
  memo->addWidget(PlainLabel(MemoPanel, "MemoLabel", "Serial Communication from GPS :"));
  MemoMain = new QPlainTextEdit(MemoPanel);
  MemoMain->setObjectName("MemoMain");
  MemoMain->setReadOnly(true);
  MemoMain->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A limit of the view's own, besides the trimming in Loop: Qt drops the oldest lines once the
  // text has more blocks than this.
  MemoMain->setMaximumBlockCount(4 * PositionLoop::kMaxLines);
  MemoMain->setFixedSize(480, 200);
  memo->addWidget(MemoMain);
  MemoPanel->hide();
  main->addWidget(MemoPanel);

  StatusLabel = PlainLabel(central, "StatusLabel");
  main->addWidget(StatusLabel);
  setCentralWidget(central);
}

void TPositionForm::BuildMenu() {
  // Makes an action owned by the window. A null handler leaves it unconnected, as for CableItem,
  // which only shows the state of the cable in the menu bar.
  auto action = [this](const char* name, const char* text, void (TPositionForm::*handler)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (handler) connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenuBar* bar = menuBar();
  DataMenu = bar->addMenu("Data");
  DataMenu->setObjectName("DataMenu");
  ShowGPSdataItem = action("ShowGPSdataClick", "Show GPS data", &TPositionForm::ShowGPSdataClick);
  CloseItem = action("CloseClick", "Close", &TPositionForm::CloseClick);
  DataMenu->addAction(ShowGPSdataItem);
  DataMenu->addAction(CloseItem);
  OnLineItem = action("OnLineClick", "OnLine", &TPositionForm::OnLineClick);
  OffLineItem = action("OffLineClick", "OffLine", &TPositionForm::OffLineClick);
  AutomaticItem = action("AutomaticClick", "Automatic", &TPositionForm::AutomaticClick);
  SimulateItem = action("SimulateClick", "Simulate", &TPositionForm::SimulateClick);
  CheckCableItem = action("CheckCableClick", "Check Cable", &TPositionForm::CheckCableClick);
  HelpItem = action("HelpClick", "Help", &TPositionForm::HelpClick);
  CableItem = action("CableItem", "", nullptr);
  for (QAction* a : {OnLineItem, OffLineItem, AutomaticItem}) a->setCheckable(true);
  for (QAction* a : {OnLineItem, OffLineItem, AutomaticItem, SimulateItem, CheckCableItem, HelpItem, CableItem})
    bar->addAction(a);
  // The window begins off line, so "OffLine" is marked as the present state and hidden as a
  // choice. GoOnline and GoOffline swap the visible items from then on.
  OffLineItem->setChecked(true);
  OffLineItem->setVisible(false);
  CheckCableItem->setVisible(TestMode != 0);
}

// ---------------------------------------------------------------------------
// Receiving.

void TPositionForm::OnRxCluster() {
  // One signal may stand for several waiting clusters, so the queue is emptied here. Only a
  // negative size ends the loop; a cluster of size 0 is still taken from the queue.
  while (GpsPort->NextClusterSize() >= 0) {
    const std::string text = GpsPort->ReadNextClusterAsString();
    Loop.Receive(text);
    AppendMemo(text);
    GpsConnection.DataSeen = 1;
    // Timer1Timer measures the silence from this moment, so it must be renewed with each cluster.
    lastDataMs_ = clk::MonotonicMs();
    // Data again after a silence: the cable item says so as the status does.
    if (silent_) CableItem->setText("[ cable connected ]");
    ClearSilentState();
  }
}

void TPositionForm::ClearSilentState() {
  // The status text is cleared only while it is still the one that the silence put there. A
  // message written since by another step stays.
  silent_ = false;
  if (!silentText_.empty() && Loop.Display.StatusText == silentText_) Loop.Display.StatusText.clear();
  silentText_.clear();
}

// A single character is enough to end the wait in CheckCable, before a whole cluster is there. The
// clock of the silence test is left alone.
void TPositionForm::OnRxChar() { GpsConnection.DataSeen = 1; }

void TPositionForm::OnDeviceLost() {
  GpsConnection.DataSeen = 0;
  GpsConnection.CableOk = 0;
  // Log and track are dealt with here and not left to GoOffline alone: its ClosePort returns
  // early, without doing either, when the port is no longer active or a cable check runs.
  if (TestMode != 0) CloseReceiveLog();
  SaveTrack();
  GoOffline();
  CableItem->setText("[ cable error ]");
  // A copy is kept so that GoOnline can later take away this message and no other.
  lostText_ = "GPS device lost: " + PortText();
  Loop.Display.StatusText = lostText_;
  FeedLost();
}

void TPositionForm::FeedLost() {
  // The last values are not current any more, for every reader: empty until
  // they are given again.
  NavFeedLost(CurrentMap.NavState);
  // The navigation state has to be marked before this, because ShowNotCurrent asks it which values
  // still count and empties the others.
  ClearNavPanel();
  ShowNotCurrent();
}

void TPositionForm::ClearNavPanel() {
  // Changes only the display record; the labels follow at the next ShowDisplay. UTC, date,
  // waypoint names and arrival are left as they are.
  PositionDisplay& d = Loop.Display;
  for (std::string* field :
       {&d.FixLabel, &d.DopLabel, &d.XteLabel, &d.SideLabel, &d.BearingLabel, &d.RangeLabel, &d.TimeToGoLabel})
    field->clear();
}

void TPositionForm::ShowNotCurrent() {
  const NavStateRec& nav = CurrentMap.NavState;
  PositionDisplay& d = Loop.Display;
  // The four position fields go together, so that no hemisphere letter is left beside an empty
  // coordinate.
  if (!NavPositionCurrent(nav))
    for (std::string* field : {&d.Lat, &d.NS, &d.Lon, &d.EW}) field->clear();
  // Each text with the value it was made from: the log's speed through
  // water keeps no ground speed or course current.
  if (!NavIsCurrent(nav, d.CourseFrom)) d.Course.clear();
  if (!NavIsCurrent(nav, nvBoatSpeed)) d.Speed.clear();
  if (!NavIsCurrent(nav, nvDepth)) d.Depth.clear();
  // One field serves both kinds of wind, so it is emptied only when neither the relative nor the
  // true speed is current.
  if (!NavIsCurrent(nav, nvWindSpeedRel) && !NavIsCurrent(nav, nvWindSpeedTrue)) d.Wind.clear();
  ShowDisplay();
}

void TPositionForm::AppendMemo(const std::string& text) { AppendReceivedText(MemoMain, text); }

void TPositionForm::ResetLineBuffer(const std::string& note) {
  // Buffer and memo are both set to the note, otherwise the memo would go on showing text that
  // Loop no longer holds.
  Loop.ResetBuffer(note);
  MemoMain->setPlainText(ToQ(note));
}

// ---------------------------------------------------------------------------
// Timers.

void TPositionForm::Timer1Timer() {
  // isHidden tells whether the panel itself is switched off, whatever the state of the window
  // around it. The progress display is wanted only in test mode and while the window is not
  // minimised.
  Loop.NavPanelVisible = !Panel5->isHidden();
  Loop.ShowProgress = TestMode != 0 && !isMinimized();
  // A false from Tick ends the turn without expiry tests or a refresh of the display. After a
  // true, self is tested before any member is used again.
  QPointer<TPositionForm> self(this);
  if (!Loop.Tick()) return;
  if (!self) return;
  // No valid position for a while (a receiver without a fix still talks, the
  // wire is loose, or the cycle is between connections): the fix is no
  // longer current.
  if (!Loop.Simulating) NavExpireFix(CurrentMap.NavState, clk::MonotonicMs());
  // On line and nothing at all received for as long: the instrument is off or
  // its wire loose, so no value it gave is current.
  // Once: what another feed (the AIS port) gives afterwards stays current.
  if (!silent_ && !Loop.Simulating && GpsPort->Active() && clk::MonotonicMs() - lastDataMs_ > kFixCurrentMs) {
    // Stays set until data comes or the connection changes, so the steps below run once for each
    // silence. A repeat would also wipe values that the AIS port has given in the meantime.
    silent_ = true;
    NavFeedLost(CurrentMap.NavState);
    ClearNavPanel();
    // The port is open and brings nothing: no cable that works.
    CableItem->setText("[ cable error ]");
    // A message that is already shown is not replaced. silentText_ then stays empty, and
    // ClearSilentState later leaves that message alone.
    if (Loop.Display.StatusText.empty()) {
      silentText_ = "No data from GPS: " + PortText();
      Loop.Display.StatusText = silentText_;
    }
  }
  // Runs at the end of each completed turn, since a value can lose its currency by time alone,
  // with no new sentence to cause a refresh.
  ShowNotCurrent();
}

void TPositionForm::TimerTimer() {
  // The caption is worked out again at every timeout, 20 times a second, and set only when it
  // differs. With an open port and no simulation the method returns early and keeps the title that
  // GoOnline has set.
  std::string caption;
  if (Loop.Simulating) {
    caption = "Simulated Position   ";
    if (!ActiveRouteName.empty()) caption += " route " + ActiveRouteName + " : " + ActiveRouteText;
  } else if (!GpsPort->Active()) {
    caption = UpLinkTimer->isActive() ? kWaitingCaption : kOfflineCaption;
  } else {
    return;
  }
  const QString q = ToQ(caption);
  if (windowTitle() != q) setWindowTitle(q);
}

void TPositionForm::UpLinkTimerTimer() {
  // A turn that falls into an open message box or a running cable check is skipped. The timer
  // keeps its interval, so the next turn tries again.
  if (connectionBoxes_ > 0 || CableCheckIdle == 0) return;
  // Without a positive cycle time this connection is the cycle's last.
  StartSeconds(UpLinkTimer, GpsConnection.Com.AutoCycle);
  // The cycle runs unattended: what fails is said in the status line, and
  // "OffLine" ends the automatic connection.
  QPointer<TPositionForm> self(this);
  cycleRunning_ = true;
  // The reason given if nothing more exact turns up: ConnectionFailure and GoOnline overwrite it
  // during the attempt.
  cycleReason_ = "no connection";
  // A turn that comes while the last turn's connection still runs (a cycle
  // no longer than two connection periods) leaves its end as it was: else
  // the connection would never end.
  const bool running = DataTimer->isActive() && GpsPort->Active();
  const bool online = GoOnline();
  if (!self) return;
  cycleRunning_ = false;
  if (online) {
    if (running && DataTimer->isActive()) return;
    // The mark makes the first timeout of DataTimer pass without effect, so a connection lasts two
    // periods: with AutoActive 10 it ends after 20 s. With 0 or less no timer runs and the cycle
    // sets no end to it.
    DataTimerMark = true;
    StartSeconds(DataTimer, GpsConnection.Com.AutoActive);
    return;
  }
  // The failed attempt may have left the menu and lamp half changed; GoOffline puts them back.
  // After a click on "OffLine" the failure is not reported, since the user ended the attempt.
  GoOffline();
  if (!offlineAsked_) ShowCycleState("Can not uplink to GPS: " + cycleReason_);
}

void TPositionForm::ShowCycleState(const std::string& text) {
  // The copy lets ClearCycleState recognise its own message later. The label is written at once,
  // without waiting for the next refresh.
  cycleText_ = text;
  Loop.Display.StatusText = text;
  SetTextIfChanged(StatusLabel, text);
}

void TPositionForm::ClearCycleState() {
  if (!cycleText_.empty() && Loop.Display.StatusText == cycleText_) {
    Loop.Display.StatusText.clear();
    SetTextIfChanged(StatusLabel, std::string());
  }
  cycleText_.clear();
}

void TPositionForm::ConnectionFailure(prompt::Kind kind, const std::string& text) {
  // Outside the cycle a person has asked for the connection and gets a message box. Within it the
  // text is only stored, and UpLinkTimerTimer shows it in the status line.
  if (!cycleRunning_) {
    ConnectionBox(kind, text, prompt::Ok);
    return;
  }
  // One line: the message box's line breaks become blanks.
  std::string line = text;
  // Two breaks in a row become two blanks, which the loop below joins to one: "Connecting
  // GPS:\r\rAIS uses" ends as "Connecting GPS: AIS uses".
  for (char& c : line)
    if (c == '\r') c = ' ';
  while (line.find("  ") != std::string::npos) line.replace(line.find("  "), 2, " ");
  cycleReason_ = line;
}

prompt::Answer TPositionForm::ConnectionBox(prompt::Kind kind, const std::string& text, unsigned buttons) {
  QPointer<TPositionForm> self(this);
  // While the box is open its event loop lets the timers run on, and this count makes
  // UpLinkTimerTimer skip its turns. It is a count and not a flag, so an inner box that closes
  // does not release an outer one.
  ++connectionBoxes_;
  const prompt::Answer a = prompt::Ask(kind, text, buttons, kind == prompt::Kind::Error ? "Error" : "Information");
  if (self) --connectionBoxes_;
  return a;
}

void TPositionForm::DataTimerTimer() {
  // The first timeout only takes the mark away; the second one closes the connection.
  if (DataTimerMark) {
    DataTimerMark = false;
    return;
  }
  GoOffline();
  DataTimer->stop();
}

// ---------------------------------------------------------------------------
// Display.

void TPositionForm::SetLamp(bool on) { SetLampColour(OnLinePanel, on); }

void TPositionForm::ShowDisplay() {
  // The copy goes one way, from the display record to the widgets. Text put into a widget directly
  // is therefore overwritten here unless the record holds it too.
  const PositionDisplay& d = Loop.Display;
  SetTextIfChanged(LATPosEdit, d.Lat);
  SetTextIfChanged(NSPosEdit, d.NS);
  SetTextIfChanged(LONPosEdit, d.Lon);
  SetTextIfChanged(EWPosEdit, d.EW);
  SetTextIfChanged(PosCourseEdit, d.Course);
  SetTextIfChanged(PosSpeedEdit, d.Speed);
  SetTextIfChanged(PosDepthEdit, d.Depth);
  SetTextIfChanged(WindSpeedEdit, d.Wind);
  SetTextIfChanged(UtcLabel, d.UtcLabel);
  SetTextIfChanged(DateLabel, d.DateLabel);
  SetTextIfChanged(FixLabel, d.FixLabel);
  SetTextIfChanged(DopLabel, d.DopLabel);
  if (DopLabel->toolTip() != ToQ(d.DopHint)) DopLabel->setToolTip(ToQ(d.DopHint));
  SetTextIfChanged(FromWpLabel, d.FromWpLabel);
  SetTextIfChanged(ToWpLabel, d.ToWpLabel);
  SetTextIfChanged(ArrivalLabel, d.ArrivalLabel);
  SetTextIfChanged(XteLabel, d.XteLabel);
  SetTextIfChanged(SideLabel, d.SideLabel);
  SetTextIfChanged(BearingLabel, d.BearingLabel);
  SetTextIfChanged(RangeLabel, d.RangeLabel);
  SetTextIfChanged(TimeToGoLabel, d.TimeToGoLabel);
  for (size_t k = 0; k < SatBars.size(); ++k) {
    const SatBarText& b = d.Bars[k];
    // An empty label means that there is nothing to show for this bar, which then keeps its last
    // value, hint and caption.
    if (b.Label.empty()) continue;
    SatBars[k]->setValue(b.Position);
    SatBars[k]->setToolTip(ToQ(b.Hint));
    SetTextIfChanged(SatLabels[k], b.Label);
  }
  if (OnLinePanel->toolTip() != ToQ(d.LampHint)) OnLinePanel->setToolTip(ToQ(d.LampHint));
  SetTextIfChanged(StatusLabel, d.StatusText);
}

void TPositionForm::FitHeight() {
  // The inner panel is sized before the window, whose own size depends on it.
  centralWidget()->adjustSize();
  adjustSize();
}

// ---------------------------------------------------------------------------
// Connection.

bool TPositionForm::CheckCable(bool keepOpen) {
  // While this is 0 the wait below still lets clicks through, but closeEvent refuses to close,
  // ClosePort does nothing, and neither the cycle nor "Check Cable" starts a second check.
  CableCheckIdle = 0;
  bool opened = false;
  if (!GpsPort->Active()) {
    opened = GpsPort->Open();
    if (opened) Loop.PortOpened();
  }
  // The condition is tested before the first pause, so a DataSeen that is already set ends the
  // wait at once. Otherwise the remaining time is shown in the menu bar until data comes or
  // kCableWaitMs have passed.
  const bool seen =
      WaitForData([] { return GpsConnection.DataSeen != 0; },
                  [this](const std::string& s) { CableItem->setText(ToQ("[ " + s + " ]")); }, kCableWaitMs);
  // A port opened for the check is closed directly: DataSeen keeps the
  // result. Going on line keeps it open: a close and a reopen at once can
  // fail on a real device and leave the window off line without a word.
  if (opened && !(keepOpen && seen)) GpsPort->Close();
  // Released before the message box for a failure opens, so that the window can be closed and the
  // port handled again while the box is there.
  CableCheckIdle = 1;
  CableItem->setText(seen ? "[ cable connected ]" : "[ cable error ]");
  if (!seen) {
    // No data: nothing received before is current any more.
    FeedLost();
    ConnectionFailure(prompt::Kind::Error, ports::NoGpsDataText(GpsConnection.Com.port));
  }
  return seen;
}

bool TPositionForm::GoOnline() {
  // Tested before the port is touched: when the AIS connection has seen data on the same port, the
  // attempt ends here with no cable check.
  if (AisConnection.DataSeen != 0 && AisConnection.Com.port == GpsConnection.Com.port) {
    ConnectionFailure(
        prompt::Kind::Information,
        "Connecting GPS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
    return false;
  }
  QPointer<TPositionForm> self(this);
  // Cleared at the start, so only a click on "OffLine" during this attempt counts. The two tests
  // below read it after each step that ran the event loop.
  offlineAsked_ = false;
  GpsConnection.CableOk = CheckCable(true) ? 1 : 0;
  if (!self || GpsConnection.CableOk == 0) return false;
  // The click has already run GoOffline, but ClosePort did nothing then because the cable check
  // was still on. Now the check is over and the second call does close the port.
  if (offlineAsked_) {
    // "OffLine" was clicked during the check: the port it kept open closes.
    GoOffline();
    return false;
  }
  // The check normally leaves the port open. Loop is told of an opening only when the port was
  // closed before, so that one opening is not reported twice.
  const bool wasOpen = GpsPort->Active();
  if (!GpsPort->Open()) {
    GpsConnection.DataSeen = 0;
  } else if (!wasOpen) {
    Loop.PortOpened();
  }
  // Reached when the port did not open, as the branch above sets DataSeen to 0. Nothing has been
  // shown as on line by then except the cable text.
  if (GpsConnection.DataSeen == 0) {
    SetLamp(false);
    GpsPort->Close();
    cycleReason_ = "port " + PortText() + " did not open";
    return false;
  }
  if (TestMode != 0) OpenReceiveLog();
  SetLamp(true);
  // Back on line: the loss is over.
  if (!lostText_.empty() && Loop.Display.StatusText == lostText_) Loop.Display.StatusText.clear();
  lostText_.clear();
  ClearCycleState();
  // The silence is counted from now on. With the time of an earlier connection, Timer1Timer could
  // report missing data before the device had a chance to send.
  lastDataMs_ = clk::MonotonicMs();
  ClearSilentState();
  // Sending the queries runs the event loop too, hence the tests of self and offlineAsked_ that
  // follow.
  if (GpsConnection.Com.Garmin.GRMprotocol == 0) SendQueries();
  if (!self) return false;
  if (offlineAsked_) {
    // "OffLine" was clicked while the queries went out.
    GoOffline();
    return false;
  }
  setWindowTitle(ToQ("Position: " + PortText() + " Online"));
  OnLineItem->setChecked(true);
  OnLineItem->setVisible(false);
  OffLineItem->setVisible(true);
  AutomaticItem->setVisible(false);
  return true;
}

void TPositionForm::SendQueries() {
  // The paced sends keep the event loop running: the port stays open and the
  // window stays until they are done.
  CableCheckIdle = 0;
  // Wraps the port for SendQuery, and lives only as long as this round of queries.
  SerialLinePort line(*GpsPort);
  for (const QueryRec& q : kQueries)
    if (GpsConnection.Com.*q.Flag == 1) SendQuery(line, GpsConnection.Com.DeviceType, q.Kind);
  CableCheckIdle = 1;
}

void TPositionForm::ClosePort() {
  // Returning early for a port that is not active means that repeated calls of GoOffline do not
  // save the track each time. The second test keeps the port open under a running cable check or
  // query.
  if (!GpsPort->Active() || CableCheckIdle == 0) return;
  GpsPort->Close();
  if (TestMode != 0) CloseReceiveLog();
  // Without this the next cable check would pass on old data and never wait for new.
  GpsConnection.DataSeen = 0;
  SaveTrack();
}

void TPositionForm::SaveTrack() {
  if (CurrentTrack) {
    if (CurrentTrack->SaveToFile()) {
      trackSaveFailed_ = false;
    } else if (!trackSaveFailed_) {
      // Shown once until a save succeeds again.
      trackSaveFailed_ = true;
      // Written to the display record and to the label: the record keeps the text over later
      // refreshes, the label shows it without waiting for one.
      Loop.Display.StatusText = "Track not saved: " + CurrentTrack->FileName;
      SetTextIfChanged(StatusLabel, Loop.Display.StatusText);
    }
  }
}

void TPositionForm::GoOffline() {
  ClosePort();
  // The caption depends on whether the cycle's timer runs, so a caller that ends the cycle must
  // stop UpLinkTimer before it calls this, as OffLineClick does.
  setWindowTitle(UpLinkTimer->isActive() ? kWaitingCaption : kOfflineCaption);
  OnLineItem->setVisible(true);
  OnLineItem->setChecked(false);
  AutomaticItem->setVisible(true);
  AutomaticItem->setChecked(false);
  OffLineItem->setChecked(true);
  OffLineItem->setVisible(false);
  SetLamp(false);
  ClearSilentState();
  // The note names the port and replaces the received lines in both the buffer and the memo.
  ResetLineBuffer(PortText() + " port shut down");
}

std::string TPositionForm::PortText() const { return ports::PortCaption(GpsConnection.Com.port); }

void TPositionForm::ConnectWithRoute(ConnectRec& connection, const std::string& routeName) {
  SetActiveRoute(routeName);
  ConnectLink(connection);
}

void TPositionForm::ConnectWithRoute(ConnectRec& connection, const TRouteRec* route) {
  SetActiveRouteNode(route);
  ConnectLink(connection);
}

void TPositionForm::ConnectLink(ConnectRec& connection) {
  MemoPanel->hide();
  ShowGPSdataItem->setText("Show GPS data");
  QPointer<TPositionForm> self(this);
  // This first check may wait and show a message box, during which the window can go. When it
  // succeeds, DataSeen stays set, so the check that GoOnline makes next passes without another
  // wait.
  const bool seen = CheckCable();
  if (!self) return;
  connection.DataSeen = seen ? 1 : 0;
  if (!seen) return;
  // AutoUpdate 1 hands the connection over to the cycle, whose first turn comes after the timer's
  // interval; any other value goes on line right now.
  if (connection.Com.AutoUpdate == 1) AutomaticClick();
  else OnLineClick();
}

void TPositionForm::SetActiveRoute(const std::string& routeName) {
  SetActiveRouteNode(SimulationRoute(routeName));
  // A name without a matching route is kept all the same, for the window title. ActiveRoute then
  // gives null.
  if (!ActiveRoute()) ActiveRouteName = routeName;
}

void TPositionForm::SetActiveRouteNode(const TRouteRec* route) {
  // A running simulation follows the old route, so it ends before the route changes.
  StopSimulation();
  // The Id is stored instead of the pointer, because the route may be freed while the window is
  // open. 0 stands for no route.
  ActiveRouteId = route ? route->Id : 0;
  ActiveRouteName = route ? route->Name : std::string();
  ActiveRouteText = route && CurrentRoutes ? CurrentRoutes->FromToText(route, 2) : std::string();
}

void TPositionForm::ActiveRouteRenamed() {
  const TRouteRec* route = ActiveRoute();
  if (!route) return;
  // The Id survives a rename, so only the texts made from the route have to be renewed.
  ActiveRouteName = route->Name;
  ActiveRouteText = CurrentRoutes->FromToText(route, 2);
}

TRouteRec* TPositionForm::ActiveRoute() const {
  // Looked up afresh on each call; null when there is no route list, no active route, or the route
  // is no longer in the list.
  return CurrentRoutes && ActiveRouteId != 0 ? CurrentRoutes->FindById(ActiveRouteId) : nullptr;
}

// ---------------------------------------------------------------------------
// Simulation.

void TPositionForm::StartSimulation() {
  // The cycle must not go on line in the middle of a simulation. The interval is set back after
  // the stop, since on a stopped timer this only stores the value that "Automatic" starts with
  // later.
  UpLinkTimer->stop();
  UpLinkTimer->setInterval(kFirstUpLinkMs);
  ResetLineBuffer(PortText() + " port inactive (simulation)");
  StartSimulationState(Sim, Loop, CurrentMap.NavState);
  SetLamp(true);
  SimulateItem->setText("Simulate OFF");
}

void TPositionForm::StopSimulation() {
  // Lets callers such as SetActiveRouteNode call this without asking first: with no simulation
  // running, lamp and menu text stay untouched.
  if (!Loop.Simulating) return;
  StopSimulationState(Loop, CurrentMap.NavState);
  SetLamp(false);
  SimulateItem->setText("Simulate");
  // The hint is copied by hand because this method does not call ShowDisplay.
  if (OnLinePanel->toolTip() != ToQ(Loop.Display.LampHint)) OnLinePanel->setToolTip(ToQ(Loop.Display.LampHint));
}

void TPositionForm::SimulationStep() {
  QPointer<TPositionForm> self(this);
  // Looked up at every step: the route may have been replaced or freed since.
  SimulatedPos(Sim, Loop, CurrentMap.NavState, ActiveRoute());
  // The step itself finds the end of the route and raises EndOfRoute; the simulation then stops
  // without a click.
  if (!self || !Sim.EndOfRoute) return;
  setWindowTitle(kEndOfRouteCaption);
  StopSimulation();
}

bool TPositionForm::HandleAisPayload(const std::string& payload) { return Loop.HandleAisPayload(payload); }

// ---------------------------------------------------------------------------
// Menu.

void TPositionForm::ShowGPSdataClick() {
  const bool show = !MemoPanel->isVisible();
  MemoPanel->setVisible(show);
  ShowGPSdataItem->setText(show ? "Hide GPS data" : "Show GPS data");
  FitHeight();
}

void TPositionForm::CloseClick() {
  GoOffline();
  close();
}

void TPositionForm::OnLineClick() {
  QPointer<TPositionForm> self(this);
  const bool online = GoOnline();
  if (!self) return;
  if (online) {
    // Chosen by the user: the automatic cycle would end it at its next turn
    // ("Automatic" starts the cycle again).
    UpLinkTimer->stop();
    UpLinkTimer->setInterval(kFirstUpLinkMs);
    // A timer left over from a connection of the cycle would otherwise close the one that the user
    // has just chosen.
    DataTimer->stop();
    DataTimerMark = false;
    return;
  }
  GoOffline();
  // The simulation is offered only in test mode, and not when the attempt ended by a click on
  // "OffLine".
  if (TestMode == 0 || offlineAsked_) return;
  // self is tested after the answer, as the window may go while the question is open.
  if (prompt::AskYesNo("Start simulation ?\r\r(Activated route will be simulated \r otherwise simulation starts at " +
                       SimulationStart.Name + ")") &&
      self)
    StartSimulation();
}

void TPositionForm::OffLineClick() {
  // Asked by the user: the automatic connection ends too, and a connection
  // still checking the cable or sending its queries does not go on line.
  offlineAsked_ = true;
  // The timers stop before GoOffline runs: it then picks the plain off-line caption, and no turn
  // of the cycle can reopen the port.
  UpLinkTimer->stop();
  UpLinkTimer->setInterval(kFirstUpLinkMs);
  DataTimer->stop();
  ClearCycleState();
  GoOffline();
}

void TPositionForm::AutomaticClick() {
  setWindowTitle(kWaitingCaption);
  // Starts with the interval already stored: the short first wait after an "OffLine" or a
  // simulation, or the cycle time when the cycle has already made a turn.
  if (UpLinkTimer->interval() > 0) UpLinkTimer->start();
  AutomaticItem->setVisible(false);
  OnLineItem->setVisible(false);
  OffLineItem->setVisible(true);
}

void TPositionForm::SimulateClick() {
  if (Loop.Simulating) {
    StopSimulation();
    return;
  }
  // Live and simulated values would write to the same navigation state, so a connection that
  // brings data has to be ended first.
  if (GpsPort->Active() && GpsConnection.DataSeen != 0) {
    prompt::Error("GPS is connected, click OffLine first.");
    return;
  }
  QPointer<TPositionForm> self(this);
  if (!prompt::AskYesNo("Start simulation ?\r\r(Activated route will be simulated \r otherwise simulation starts at " +
                        SimulationStart.Name + ")") ||
      !self)
    return;
  StartSimulation();
}

void TPositionForm::CheckCableClick() {
  // The wait in CheckCable lets menu clicks through, so the item can be chosen again while a check
  // or the sending of queries still runs.
  if (CableCheckIdle == 0) return;
  CheckCable();
}

void TPositionForm::HelpClick() { prompt::Info(kHelpText, "Help"); }

void TPositionForm::NavCheckBoxClick() {
  const bool show = NavCheckBox->isChecked();
  Panel5->setVisible(show);
  // Told to Loop at once; Timer1Timer would do so only at its next turn.
  Loop.NavPanelVisible = show;
  if (show) {
    // The labels are filled from the last time and date received, without waiting for a new
    // sentence. A text of another length, such as the empty one before the first sentence, leaves
    // the label as it is.
    if (Loop.UtcTime.size() == 6) Loop.Display.UtcLabel = ColonTime(Loop.UtcTime);
    if (Loop.UtcDate.size() == 6 || Loop.UtcDate.size() == 8) Loop.Display.DateLabel = DashDate(Loop.UtcDate);
    ShowDisplay();
  }
  FitHeight();
}

// ---------------------------------------------------------------------------
// Window events.

bool TPositionForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the handling of the click. All other events go on to the base class.
  if ((watched == SatPanel || watched == Panel6) && event->type() == QEvent::MouseButtonPress) {
    const bool sats = SatPanel->isVisible();
    SatPanel->setVisible(!sats);
    Panel6->setVisible(sats);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TPositionForm::changeEvent(QEvent* event) {
  // ShowProgress turns false only at the next turn of Timer1Timer, so a progress window that is
  // already open is removed here.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TestMode != 0 && WaitForm) delete WaitForm;
  QMainWindow::changeEvent(event);
}

void TPositionForm::closeEvent(QCloseEvent* event) {
  // A cable check, the sending of queries or a turn of Loop is then still active further up the
  // call stack. Accepting the close would delete the window under it.
  if (CableCheckIdle == 0 || Loop.Running()) {
    event->ignore();
    return;
  }
  // The timers stop first, so that none of them starts work on a port that is being closed.
  // ClosePort is sure to act on an open port here, because the test above has ruled out a running
  // cable check.
  Timer->stop();
  Timer1->stop();
  UpLinkTimer->stop();
  DataTimer->stop();
  ClosePort();
  if (TestMode != 0 && WaitForm) delete WaitForm;
  // Takes this window's values out of the navigation state that the other windows read, now that
  // nothing renews them.
  ResetNavState(CurrentMap.NavState, false);
  ActiveRouteName.clear();
  ActiveRouteText.clear();
  ActiveRouteId = 0;
  event->accept();
}

// ---------------------------------------------------------------------------

namespace {
// The window made and shown, or none when one is there already.
TPositionForm* NewGpsWindow(QWidget* parent) {
  // Only one window may exist. The last test of PositionForm is needed because the window can
  // close while the question is open. Null tells ConnectGps to leave the existing window's
  // connection and route as they are.
  if (PositionForm) {
    if (PositionForm->isMinimized() && prompt::AskYesNo("GPS already active, show it ?") && PositionForm)
      PositionForm->showNormal();
    return nullptr;
  }
  auto* form = new TPositionForm(parent);
  form->show();
  return form;
}
}  // namespace

void ConnectGps(const std::string& routeName, QWidget* parent) {
  // The window is shown before it connects, so the progress of the cable check can be seen in its
  // menu bar.
  if (TPositionForm* form = NewGpsWindow(parent)) form->ConnectWithRoute(GpsConnection, routeName);
}

void ConnectGps(const TRouteRec* route, QWidget* parent) {
  if (TPositionForm* form = NewGpsWindow(parent)) form->ConnectWithRoute(GpsConnection, route);
}
