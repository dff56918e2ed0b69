/*
 * Runs the dialog that downloads waypoints and routes from a GPS over a serial port. Port events
 * feed received text to Loop, which holds the data, and the widgets are refreshed from it. Timer1
 * drives the parsing and the refresh, while Timer2 watches for the end of a transfer, then goes
 * off line and builds the routes. GoOnline checks the cable, opens the port and sends the queries;
 * GoOffline takes all of that down and can be called in any state. While waiting_ is set or Loop
 * is busy, storing and closing are refused, and code that waits or asks then checks that the form
 * still exists.
 */
#include "Receive.h"

#include "ui/FormHelpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/OutlineUpload.h"
#include "link/SerialPortNG.h"
#include "records/ChartRefresh.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/waitcursor.h"

namespace {

const char* const kHelpText =
    "Serial settings of the chart plotter:\r\r"
    "- for transfers of waypoints and routes set its output to waypoints and routes,\r"
    "- for the live position set its output to NMEA 0183.\r\r"
    "Port: 4800 baud, two stop bits, no parity, 8 data bits.";

const char* const kFirstTransferQuestion =
    "In order to download Waypoints and Routes make sure that\rthe GPS output type is WPTS + RTES\r\r"
    "Check this on the Norvik QL880 with:\rMAIN MENU -> SYSTEM MENU -> INPUT/OUTPUT -> SERIAL OUTPUT\r\r"
    "Start with uploading all data ?";

// Called on every refreshing tick, so an unchanged list is left alone: clear() would drop the
// user's selection and scroll position. Rows are compared by index, so the same lines in another
// order cause a rebuild.
void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  if (list->count() == static_cast<int>(lines.size())) {
    bool same = true;
    // Equal counts were checked above, which keeps lines[i] in range; the loop stops at the first
    // difference.
    for (int i = 0; same && i < list->count(); ++i) same = FromQ(list->item(i)->text()) == lines[i];
    if (same) return;
  }
  list->clear();
  for (const std::string& l : lines) list->addItem(ToQ(l));
}

}  // namespace

TReceiveForm::TReceiveForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ReceiveForm");
  setWindowTitle("Receive:  Offline");
  GpsPort = new SerialPortNG(this);
  GpsPort->setObjectName("GpsPort");
  connect(GpsPort, &SerialPortNG::RxClusterEvent, this, &TReceiveForm::OnRxCluster);
  // Any received character counts as a sign of life, before a whole cluster has been read.
  // CheckCable waits for this flag.
  connect(GpsPort, &SerialPortNG::RxCharEvent, this, [this] { DataSeen = 1; });
  connect(GpsPort, &SerialPortNG::DeviceLost, this, [this] {
    // Cleared before GoOffline, which picks "cable connected" or "cable error" from this flag.
    DataSeen = 0;
    GoOffline();
  });
  Busy = std::make_unique<TWaitCursor>();
  BuildControls();
  BuildMenu();

  // After a trim the loop holds just the unfinished line, so the memo is cut down to the same
  // text.
  Loop.OnBufferTrimmed = [this] { MemoMain->setPlainText(ToQ(Loop.Buffer.Pending())); };

  Loop.Reset();
  WaypointDataGroupBox->hide();
  RouteGroupBox->hide();
  SetPanel(0, "CIL=0");
  SetPanel(1, "PIL=0");
  Com = GpsConnection.Com;
  ConfigureSerialPort(*GpsPort, Com, 0);
  CableOk = 0;
  DataSeen = 0;
  FirstTransfer = true;

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, &TReceiveForm::Timer1Timer);
  // Runs on line and off line alike, until closeEvent or the destructor stops it.
  Timer1->start(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  connect(Timer2, &QTimer::timeout, this, &TReceiveForm::Timer2Timer);
  Timer2->start(500);
}

TReceiveForm::~TReceiveForm() {
  // The timers stop first so that no tick reaches a form being taken down. GoOffline is not used
  // here: it writes to the widgets and starts Timer2 again.
  Timer1->stop();
  Timer2->stop();
  if (GpsPort->Active()) {
    GpsPort->Close();
    // The receive log is opened by GoOnline in test mode, so it is closed together with the port.
    if (TestMode != 0) CloseReceiveLog();
    DataSeen = 0;
  }
}

void TReceiveForm::BuildControls() {
  auto* main = new QVBoxLayout(this);

  auto* top = new QHBoxLayout();
  auto* pos = new QGroupBox("Position", this);
  pos->setObjectName("PositionGroup");
  auto* grid = new QGridLayout(pos);
  LATPosEdit = ReadOnlyEdit(pos, "LATPosEdit", 110);
  NSPosEdit = ReadOnlyEdit(pos, "NSPosEdit", 24);
  LONPosEdit = ReadOnlyEdit(pos, "LONPosEdit", 110);
  EWPosEdit = ReadOnlyEdit(pos, "EWPosEdit", 24);
  PosCourseEdit = ReadOnlyEdit(pos, "PosCourseEdit", 80);
  PosSpeedEdit = ReadOnlyEdit(pos, "PosSpeedEdit", 80);
  grid->addWidget(LATPosEdit, 0, 0);
  grid->addWidget(NSPosEdit, 0, 1);
  grid->addWidget(LONPosEdit, 1, 0);
  grid->addWidget(EWPosEdit, 1, 1);
  grid->addWidget(PlainLabel(pos, nullptr, "course"), 0, 2);
  grid->addWidget(PosCourseEdit, 0, 3);
  grid->addWidget(PlainLabel(pos, nullptr, "groundspeed"), 1, 2);
  grid->addWidget(PosSpeedEdit, 1, 3);
  top->addWidget(pos);
  OnLinePanel = LampPanel(this);
  top->addWidget(OnLinePanel, 0, Qt::AlignTop);
  Label14 = PlainLabel(this, "Label14", "GPS = ?");
  top->addWidget(Label14, 0, Qt::AlignTop);
  main->addLayout(top);

  auto* lists = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  Label2 = PlainLabel(this, "Label2", "0 Waypoints");
  TabListBox1 = new TTabListBox(this);
  TabListBox1->setObjectName("TabListBox1");
  TabListBox1->setSortingEnabled(true);
  connect(TabListBox1, &QListWidget::itemClicked, this, &TReceiveForm::ShowWaypoint);
  left->addWidget(Label2);
  left->addWidget(TabListBox1);
  lists->addLayout(left);
  auto* right = new QVBoxLayout();
  Label12 = PlainLabel(this, "Label12", "0 Routes");
  TabListBox2 = new TTabListBox(this);
  TabListBox2->setObjectName("TabListBox2");
  TabListBox2->setSortingEnabled(true);
  connect(TabListBox2, &QListWidget::itemClicked, this, &TReceiveForm::ShowRoute);
  // Never shown: it mirrors the route sentences that have not been built into routes yet.
  tmpRouteTabListBox = new TTabListBox(this);
  tmpRouteTabListBox->setObjectName("tmpRouteTabListBox");
  tmpRouteTabListBox->setSortingEnabled(true);
  tmpRouteTabListBox->hide();
  right->addWidget(Label12);
  right->addWidget(TabListBox2);
  lists->addLayout(right);
  main->addLayout(lists);

  WaypointDataGroupBox = new QGroupBox("Waypoint", this);
  WaypointDataGroupBox->setObjectName("WaypointDataGroupBox");
  auto* wg = new QHBoxLayout(WaypointDataGroupBox);
  NameEdit = ReadOnlyEdit(WaypointDataGroupBox, "NameEdit", 80);
  LATEdit = ReadOnlyEdit(WaypointDataGroupBox, "LATEdit", 100);
  NSEdit = ReadOnlyEdit(WaypointDataGroupBox, "NSEdit", 24);
  LONEdit = ReadOnlyEdit(WaypointDataGroupBox, "LONEdit", 100);
  EWEdit = ReadOnlyEdit(WaypointDataGroupBox, "EWEdit", 24);
  iconEdit = ReadOnlyEdit(WaypointDataGroupBox, "iconEdit", 24);
  commentEdit = ReadOnlyEdit(WaypointDataGroupBox, "commentEdit", 160);
  for (QLineEdit* e : {NameEdit, LATEdit, NSEdit, LONEdit, EWEdit, iconEdit, commentEdit}) wg->addWidget(e);
  main->addWidget(WaypointDataGroupBox);

  RouteGroupBox = new QGroupBox("Route", this);
  RouteGroupBox->setObjectName("RouteGroupBox");
  auto* rg = new QGridLayout(RouteGroupBox);
  RouteWPListBox = new QListWidget(RouteGroupBox);
  RouteWPListBox->setObjectName("RouteWPListBox");
  RouteWPListBox->setToolTip("WP in ROUTE");
  rg->addWidget(RouteWPListBox, 0, 0, 1, 5);
  for (size_t k = 0; k < RouteEdits.size(); ++k) {
    // Five fields to a row, below the list box in row 0: k = 7 becomes "Edit8" in row 2, column 2.
    RouteEdits[k] = ReadOnlyEdit(RouteGroupBox, "Edit" + QString::number(k + 1), 70);
    rg->addWidget(RouteEdits[k], 1 + static_cast<int>(k) / 5, static_cast<int>(k) % 5);
  }
  // Long routes do not fit the separate fields, so above 20 points the list box takes their place.
  // ShowRoute fills both, and just the visibility differs.
  const bool useList = MaxRoutePoints > 20;
  RouteWPListBox->setVisible(useList);
  for (QLineEdit* e : RouteEdits) e->setVisible(!useList);
  main->addWidget(RouteGroupBox);

  main->addWidget(PlainLabel(this, "MemoLabel", "Serial Communication from GPS :"));
  MemoMain = new QPlainTextEdit(this);
  MemoMain->setObjectName("MemoMain");
  MemoMain->setReadOnly(true);
  MemoMain->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Beyond this many blocks Qt removes the oldest ones, so the memo cannot grow without end during
  // a long session.
  MemoMain->setMaximumBlockCount(4 * ReceiveLoop::kMaxLines);
  main->addWidget(MemoMain);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  for (size_t k = 0; k < Panels.size(); ++k) {
    Panels[k] = PlainLabel(StatusBar1, nullptr);
    Panels[k]->setObjectName("Panel" + QString::number(k));
    // The third panel carries the status messages and gets the stretch, so it takes the width the
    // two counters leave.
    StatusBar1->addWidget(Panels[k], k == 2 ? 1 : 0);
  }
  main->addWidget(StatusBar1);
}

void TReceiveForm::BuildMenu() {
  // Each action is connected to a member function of the form and named, so it can be found by its
  // object name.
  auto action = [this](const char* name, const char* text, void (TReceiveForm::*handler)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  // Needs the layout that BuildControls creates, so BuildControls has to run before BuildMenu.
  layout()->setMenuBar(bar);
  DataMenu = bar->addMenu("Data");
  DataMenu->setObjectName("DataMenu");
  StoreItem = action("StoreClick", "Store", &TReceiveForm::StoreClick);
  CloseItem = action("CloseClick", "Close", &TReceiveForm::CloseClick);
  DataMenu->addAction(StoreItem);
  DataMenu->addAction(CloseItem);
  OnLineItem = action("OnLineClick", "OnLine", &TReceiveForm::OnLineClick);
  OffLineItem = action("OffLineClick", "OffLine", &TReceiveForm::OffLineClick);
  HelpItem = action("HelpClick", "Help", &TReceiveForm::HelpClick);
  OnLineItem->setCheckable(true);
  OffLineItem->setCheckable(true);
  for (QAction* a : {OnLineItem, OffLineItem, HelpItem}) bar->addAction(a);
  // The form starts off line, and the menu offers just the opposite state: OffLine is checked but
  // hidden while OnLine is visible. GoOnline and GoOffline swap the two.
  OffLineItem->setChecked(true);
  OffLineItem->setVisible(false);
}

// ---------------------------------------------------------------------------

void TReceiveForm::ShowDevice(const ComRec& com) {
  // Stored first, because PortText below reads the port from Com, not from the argument.
  Com = com;
  ConfigureSerialPort(*GpsPort, Com, 0);
  Label14->setText(ToQ(DeviceTypeText(com.DeviceType) + " at " + PortText()));
}

std::string TReceiveForm::PortText() const { return ports::PortCaption(Com.port); }

void TReceiveForm::SetLamp(bool on) { SetLampColour(OnLinePanel, on); }

void TReceiveForm::SetPanel(int index, const std::string& text) {
  const QString q = ToQ(text);
  // The index is not checked and must be a place in Panels. Setting the text just on a change
  // spares needless updates on every tick.
  if (Panels[index]->text() != q) Panels[index]->setText(q);
}

void TReceiveForm::OnRxCluster() {
  // One event may stand for several queued clusters, so the queue is read until no size is
  // reported.
  while (GpsPort->NextClusterSize() >= 0) {
    const std::string text = GpsPort->ReadNextClusterAsString();
    DataSeen = 1;
    // Text the loop does not take is not shown either, which keeps the memo and the line buffer in
    // step. It has still counted as data seen.
    if (!Loop.Receive(text)) continue;
    AppendReceivedText(MemoMain, text);
    SetPanel(0, "CIL=" + num::FormatInt(Loop.Buffer.LineCount() + 1));
  }
}

void TReceiveForm::ResetLineBuffer(const std::string& note) {
  // Buffer and memo are reset together; with one alone, the memo would show lines the loop no
  // longer holds.
  Loop.ResetBuffer(note);
  MemoMain->setPlainText(ToQ(note));
}

void TReceiveForm::ShowLists() {
  FillList(TabListBox1, {Loop.Waypoints.begin(), Loop.Waypoints.end()});
  FillList(tmpRouteTabListBox, {Loop.RteSentences.begin(), Loop.RteSentences.end()});
  FillList(TabListBox2, Loop.Routes);
  Label2->setText(QString::number(Loop.Waypoints.size()) + " Waypoints");
  Label12->setText(QString::number(Loop.Routes.size()) + " Routes");
  // The tooltip tells how many route sentences still wait for BuildRoutes; with none it is
  // removed.
  TabListBox2->setToolTip(Loop.RteSentences.empty() ? QString()
                                                    : QString::number(Loop.RteSentences.size()) + " RTE received");
}

void TReceiveForm::ShowDisplay() {
  const ReceiveDisplay& d = Loop.Display;
  SetTextIfChanged(LATPosEdit, d.Lat);
  SetTextIfChanged(NSPosEdit, d.NS);
  SetTextIfChanged(LONPosEdit, d.Lon);
  SetTextIfChanged(EWPosEdit, d.EW);
  SetTextIfChanged(PosCourseEdit, d.Course);
  SetTextIfChanged(PosSpeedEdit, d.Speed);
  SetPanel(2, Loop.StatusText);
}

// ---------------------------------------------------------------------------
// Timers.

void TReceiveForm::Timer1Timer() {
  // The loop has no access to the port, so the form passes it the state of the link before each
  // tick.
  Loop.LinkHasData = DataSeen != 0;
  // A result of 0 means there is nothing to show, so the lists and fields are not refreshed.
  if (Loop.Tick() == 0) return;
  if (Loop.LastParsedLine > 0) SetPanel(1, "PIL=" + num::FormatInt(Loop.LastParsedLine));
  // The loop cannot stop a QTimer itself; it clears Timer2On and the form acts on it here.
  if (!Loop.Timer2On) Timer2->stop();
  ShowLists();
  ShowDisplay();
}

void TReceiveForm::Timer2Timer() {
  // Stopped while the slot works, so no further timeout arrives during the wait cursor or the
  // building of routes. It starts again only if the transfer has not ended.
  Timer2->stop();
  if (!Loop.EndOfTransferTick()) {
    Timer2->start();
    return;
  }
  QPointer<TReceiveForm> self(this);
  GoOffline();
  // GoOffline has just started Timer2 again; without this stop the end of the same transfer would
  // be looked for once more.
  Timer2->stop();
  BuildRoutes();
  if (!self) return;
  ShowLists();
  if (TabListBox1->count() > 0) {
    // Selecting a row by code does not emit itemClicked, so ShowWaypoint is called directly to
    // fill the fields.
    TabListBox1->setCurrentRow(0);
    ShowWaypoint(TabListBox1->item(0));
  }
}

void TReceiveForm::BuildRoutes() {
  // Building runs in the foreground, so the wait cursor is shown around it and the lists are
  // refreshed once it is done.
  Busy->BusyHourGlass();
  Loop.BuildRoutes();
  Busy->Restore();
  ShowLists();
}

// ---------------------------------------------------------------------------
// Connection.

bool TReceiveForm::CheckCable() {
  // Events are still handled during the wait, so this flag turns away menu clicks and closing
  // until the answer is known.
  waiting_ = true;
  SetPanel(2, "check cable");
  bool opened = false;
  // Remembers whether this call opened the port, so that a port already in use is not closed at
  // the end.
  if (!GpsPort->Active()) opened = GpsPort->Open();
  QPointer<TReceiveForm> self(this);
  // Returns when data arrives, when the time is up, or when the form is gone. The last test uses
  // the QPointer, because the other callbacks reach into the form and must not run after its
  // destruction.
  const bool seen = WaitForData([this] { return DataSeen != 0; }, [this](const std::string& s) { SetPanel(2, s); },
                                kCableWaitMs, [&self] { return !self.isNull(); });
  // Nothing of the form may be touched from here on if it was destroyed during the wait, not even
  // waiting_.
  if (!self) return false;
  if (opened) GpsPort->Close();
  waiting_ = false;
  if (!seen) prompt::Error(ports::NoGpsDataText(Com.port));
  // Checked again because the error box above may also have outlasted the form.
  if (self) SetPanel(2, seen ? "cable connected" : "cable error");
  return seen;
}

bool TReceiveForm::GoOnline() {
  QPointer<TReceiveForm> self(this);
  CableOk = CheckCable() ? 1 : 0;
  // self is tested first: without the form, CableOk may not be read.
  if (!self || CableOk == 0) return false;
  if (FirstTransfer) {
    // Cleared before the question is put, so it is asked once per form; after a "No" the next
    // attempt goes straight on.
    FirstTransfer = false;
    if (Com.DeviceType == 1 && !prompt::AskYesNo(kFirstTransferQuestion)) return false;
    if (!self) return false;
  }
  // Opened before the port, so the first sentences received are logged too.
  if (TestMode != 0) OpenReceiveLog();
  SetPanel(2, "cable connected");
  // CheckCable closed the port again if it had opened it, so it is opened here for the transfer. A
  // failure clears DataSeen, which leads to the error branch below.
  if (!GpsPort->Open()) DataSeen = 0;
  if (DataSeen != 0) {
    SetLamp(true);
    if (Com.Garmin.GRMprotocol == 0) {
      // Sending a query may take time, so the form is blocked against clicks and closing, as in
      // CheckCable.
      waiting_ = true;
      SerialLinePort line(*GpsPort);
      if (Com.qRTE == 1) SendQuery(line, Com.DeviceType, skRTE);
      // Routes are asked for first and waypoints second; the form is checked in between because it
      // may vanish during the first query.
      if (self && Com.qWPL == 1) SendQuery(line, Com.DeviceType, skWPL);
      if (!self) return false;
      waiting_ = false;
    }
  } else {
    prompt::Error("Serial communication error,\rcheck the connection with the GPS");
    if (!self) return false;
    SetLamp(false);
    // Undoes what was opened above, port and log, so that a failed attempt leaves nothing open.
    GpsPort->Close();
    if (TestMode != 0) CloseReceiveLog();
    return false;
  }
  setWindowTitle(ToQ("Receive: " + PortText() + " Online"));
  OnLineItem->setChecked(true);
  OnLineItem->setVisible(false);
  OffLineItem->setVisible(true);
  // The loop's flag and the timer are set together; from here Timer2 looks for the end of the
  // transfer.
  Loop.Timer2On = true;
  Timer2->start(500);
  return true;
}

void TReceiveForm::GoOffline() {
  setWindowTitle("Receive: Offline");
  SetPanel(0, "CIL=" + num::FormatInt(Loop.Buffer.LineCount()));
  // Read here, before DataSeen is cleared further down, so the panel tells whether the link was
  // alive when it was shut.
  SetPanel(2, DataSeen == 1 ? "cable connected" : "cable error");
  OnLineItem->setVisible(true);
  OnLineItem->setChecked(false);
  OffLineItem->setChecked(true);
  OffLineItem->setVisible(false);
  Loop.Timer2On = true;
  // Timer2 is left running on purpose of the loop's flag above; callers that are finished with it,
  // Timer2Timer and closeEvent, stop it after this call.
  Timer2->start(500);
  // An inactive port means there is nothing to close, so going off line twice does no harm.
  if (GpsPort->Active()) {
    GpsPort->Close();
    if (TestMode != 0) CloseReceiveLog();
  }
  DataSeen = 0;
  SetLamp(false);
  ResetLineBuffer(PortText() + " port shut down");
}

// ---------------------------------------------------------------------------
// Menu and lists.

void TReceiveForm::OnLineClick() {
  if (waiting_) return;
  QPointer<TReceiveForm> self(this);
  // Qt has already checked the item on the click. After a failed attempt GoOffline unchecks it and
  // restores the off-line state, provided the form still exists.
  if (!GoOnline() && self) GoOffline();
}

void TReceiveForm::OffLineClick() {
  if (waiting_) return;
  QPointer<TReceiveForm> self(this);
  GoOffline();
  // The routes of the transfers so far are built as at the end of a transfer.
  if (self && !Loop.Busy() && !Loop.RteSentences.empty()) BuildRoutes();
}

void TReceiveForm::HelpClick() { prompt::Info(kHelpText, "Help"); }

void TReceiveForm::StoreClick() {
  if (waiting_ || Loop.Busy()) return;
  // Routes still pending (off line by hand, a position sentence, a second
  // transfer) are built first.
  if (!Loop.RteSentences.empty()) BuildRoutes();
  // The generations are noted before storing and compared afterwards: 12 before and 15 after means
  // the waypoints changed and the chart is refreshed, while equal numbers spare the redraw.
  // Waypoints and routes are judged separately.
  const uint64_t waypointsBefore = GenerationOf(CurrentWaypoints.get());
  const uint64_t routesBefore = GenerationOf(CurrentRoutes.get());
  // Loop.Received is passed along because closeEvent uses it to decide whether to warn about data
  // not stored.
  StoreReceived(Loop.Waypoints, Loop.Routes, Loop.Received);
  // The merge changes the stores in place, stored or not: the open chart
  // shows them again.
  if (GenerationOf(CurrentWaypoints.get()) != waypointsBefore) RefreshChart(ChartRefreshKind::Waypoints);
  if (GenerationOf(CurrentRoutes.get()) != routesBefore) RefreshChart(ChartRefreshKind::Routes);
}

void TReceiveForm::CloseClick() { close(); }

// Escape in a QDialog calls reject(), which would hide the window without a close event. Going
// through close() applies the checks of closeEvent.
void TReceiveForm::reject() { close(); }

void TReceiveForm::ShowWaypoint(QListWidgetItem* item) {
  if (!item) return;
  WayPointRec w;
  // The row's text is the only source here; if it does not parse, the fields keep showing the
  // previous waypoint.
  if (!ParseWaypointText(FromQ(item->text()), w)) return;
  NameEdit->setText(ToQ(w.Name));
  LATEdit->setText(ToQ(LatDisplayText(w.Pos.Lat)));
  NSEdit->setText(QString(QChar(w.Pos.NS)));
  LONEdit->setText(ToQ(LonDisplayText(w.Pos.Lon)));
  EWEdit->setText(QString(QChar(w.Pos.EW)));
  iconEdit->setText(ToQ(std::string(1, w.Icon)));
  commentEdit->setText(ToQ(w.Comment));
  // The waypoint and route boxes take turns: showing one hides the other, here and in ShowRoute.
  RouteGroupBox->hide();
  WaypointDataGroupBox->show();
}

void TReceiveForm::ShowRoute(QListWidgetItem* item) {
  if (!item) return;
  const std::string text = FromQ(item->text());
  RouteGroupBox->setTitle(ToQ("Route " + RouteIdOf(text)));
  const std::vector<std::string> names = RouteWaypointNames(text);
  RouteWPListBox->clear();
  for (const std::string& n : names) RouteWPListBox->addItem(ToQ(n));
  // With three names the first three fields are filled and the rest are emptied, so nothing is
  // left from a longer route. Names beyond the last field appear in the list box alone.
  for (size_t k = 0; k < RouteEdits.size(); ++k) RouteEdits[k]->setText(k < names.size() ? ToQ(names[k]) : QString());
  WaypointDataGroupBox->hide();
  RouteGroupBox->show();
}

void TReceiveForm::closeEvent(QCloseEvent* event) {
  // A wait or a running loop still uses the form further up the call stack, so the close is
  // refused, not delayed.
  if (waiting_ || Loop.Busy()) {
    event->ignore();
    return;
  }
  if (Loop.Received &&
      !prompt::AskYesNoDestructive(
          "You received data, and did not store it!\r\rClose window without storing your received data?")) {
    event->ignore();
    return;
  }
  // Must come before the two stops, because GoOffline starts Timer2 again.
  GoOffline();
  Timer1->stop();
  Timer2->stop();
  event->accept();
  // The base version is named explicitly: the form's own reject() calls close() and would lead
  // back here. It hides the dialog and sets its result to rejected.
  QDialog::reject();
}
