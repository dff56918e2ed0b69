/*
 * Runs the manager window for the waypoints and routes of the current project and sends them to
 * the GPS. FillWaypointList and FillRouteTree turn the two stores into lines_ and tree_, whose
 * items lead back to store nodes; a click sets SelectedWaypoint or SelectedRoute, on which the
 * menu commands act. Dialogs and waits run the event loop, so handlers look a held node up in its
 * store again after a dialog. Two flags gate the handlers: filling_ while code writes the fields,
 * uploading_ while an upload runs. The upload goes through OpenLink, CheckLink, RunGpsUpload and
 * ClosePort.
 */
#include "records/database.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/System.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "link/DeviceLink.h"
#include "link/GpsUpload.h"
#include "link/SerialPortNG.h"
#include "records/ChartRefresh.h"
#include "records/TrackSummary.h"
#include "records/WPList.h"
#include "records/routedetails.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/Waitfrm.h"

// Both selections point into the stores and own nothing. Whoever frees the node has to clear or
// replace them, as WPDelClick and DelRouteClick do; WaypointInStore and RouteInStore test them
// where the node may be gone.
TWayPointRec* SelectedWaypoint = nullptr;
TRouteRec* SelectedRoute = nullptr;

namespace {

// A waypoint line carries its index into lines_, a day node of the route tree the address of its
// route.
constexpr int kLineRole = Qt::UserRole;
constexpr int kRouteRole = Qt::UserRole + 1;

// Letters outside a..z stay as they are, whatever the locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const char* const kHelpLines[5] = {
    "Mark and un-mark Waypoints and Routes",     "for upload to the GPS or for the export",
    "with the upload boxes or with the",         "right mouse button menus.",
    "Only marked data can be send or exported.",
};

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// The project file's name without folder and extension (text before the first point).
std::string ProjectBaseName(const std::string& path) {
  std::string name = paths::ExtractFileName(path);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// Year and month nodes carry no route data; the empty value reads as 0 and so gives null, the same
// as no item.
TRouteRec* RouteOf(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<TRouteRec*>(item->data(0, kRouteRole).value<quintptr>());
}

// Addresses are compared and the given route is never read, so a pointer to a route already freed
// can be tested here.
bool RouteInStore(const TRouteRec* route) {
  if (!route || !CurrentRoutes) return false;
  for (const TRouteRec* r = CurrentRoutes->Newest; r; r = r->Older)
    if (r == route) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window.

TDatabaseForm::TDatabaseForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DatabaseForm");
  setWindowTitle("Database :");
  resize(900, 640);

  auto* outer = new QVBoxLayout(this);
  content_ = new QWidget(this);
  content_->setObjectName("ContentPanel");
  outer->addWidget(content_, 1);
  auto* main = new QGridLayout(content_);

  // Waypoint side.
  auto* wpSide = new QVBoxLayout;
  Label2 = new QLabel("Waypoints:", content_);
  Label2->setObjectName("Label2");
  Label2->setTextFormat(Qt::PlainText);
  wpSide->addWidget(Label2);
  TabListBox1 = new TTabListBox(content_);
  TabListBox1->setObjectName("TabListBox1");
  TabListBox1->setFont(FixedFont());
  TabListBox1->setToolTip("use right mouse button for options");
  // Mouse presses in a list or tree arrive at its viewport, not at the widget itself, so the
  // filter has to sit there.
  TabListBox1->viewport()->installEventFilter(this);
  wpSide->addWidget(TabListBox1, 1);
  TabSet1 = new QTabBar(content_);
  TabSet1->setObjectName("TabSet1");
  TabSet1->setUsesScrollButtons(true);
  TabSet1->setExpanding(false);
  for (int i = 0; i < WaypointTabCount; ++i) TabSet1->addTab(QString(QChar(WaypointTabLetter(i))));
  wpSide->addWidget(TabSet1);
  main->addLayout(wpSide, 0, 0);

  WaypointDataGroupBox = new QGroupBox(content_);
  WaypointDataGroupBox->setObjectName("WaypointDataGroupBox");
  auto* wg = new QGridLayout(WaypointDataGroupBox);
  // The filter on these boxes is what calls the Exit handlers: eventFilter watches for their
  // FocusOut.
  auto edit = [this](const char* name, int maxLength) {
    auto* e = new QLineEdit(WaypointDataGroupBox);
    e->setObjectName(name);
    LimitTyping(e, maxLength);
    e->installEventFilter(this);
    return e;
  };
  NameEdit = edit("NameEdit", 6);
  LATDegEdit = edit("LATDegEdit", 2);
  LATMinEdit = edit("LATMinEdit", 6);
  LONDegEdit = edit("LONDegEdit", 3);
  LONMinEdit = edit("LONMinEdit", 6);
  commentEdit = edit("commentEdit", 22);
  auto radio = [this](const char* name, const char* a, const char* b, QRadioButton*& ra, QRadioButton*& rb) {
    auto* g = new QGroupBox(WaypointDataGroupBox);
    g->setObjectName(name);
    auto* l = new QHBoxLayout(g);
    ra = new QRadioButton(a, g);
    rb = new QRadioButton(b, g);
    // The first button is the default, so a fresh form stands on N and E.
    ra->setChecked(true);
    l->addWidget(ra);
    l->addWidget(rb);
    return g;
  };
  NSRadioGroup = radio("NSRadioGroup", "N", "S", nsN, nsS);
  EWRadioGroup = radio("EWRadioGroup", "E", "W", ewE, ewW);
  IconComboBox = new QComboBox(WaypointDataGroupBox);
  IconComboBox->setObjectName("IconComboBox");
  for (char c = '0'; c <= '7'; ++c) IconComboBox->addItem(QString(QChar(c)));
  DatumComboBox = new QComboBox(WaypointDataGroupBox);
  DatumComboBox->setObjectName("DatumComboBox");
  DatumComboBox->addItems({"not set", "ED50", "WGS84"});
  CheckBox1 = new QCheckBox("in use", WaypointDataGroupBox);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setEnabled(false);
  CheckBox2 = new QCheckBox("upload", WaypointDataGroupBox);
  CheckBox2->setObjectName("CheckBox2");
  StoreBitBtn = new QPushButton("Store", WaypointDataGroupBox);
  StoreBitBtn->setObjectName("StoreBitBtn");
  StoreBitBtn->setToolTip("Store in memory");
  WaypointGooglePanel = new QFrame(WaypointDataGroupBox);
  WaypointGooglePanel->setObjectName("WaypointGooglePanel");
  WaypointGooglePanel->setFrameShape(QFrame::StyledPanel);
  WaypointGooglePanel->installEventFilter(this);
  auto* gl = new QVBoxLayout(WaypointGooglePanel);
  Image1 = new QToolButton(WaypointGooglePanel);
  Image1->setObjectName("Image1");
  Image1->setText("map");
  gl->addWidget(Image1);
  wg->addWidget(new QLabel("name", WaypointDataGroupBox), 0, 0);
  wg->addWidget(NameEdit, 0, 1);
  wg->addWidget(new QLabel("LAT", WaypointDataGroupBox), 1, 0);
  wg->addWidget(LATDegEdit, 1, 1);
  wg->addWidget(LATMinEdit, 1, 2);
  wg->addWidget(NSRadioGroup, 1, 3);
  wg->addWidget(new QLabel("LON", WaypointDataGroupBox), 2, 0);
  wg->addWidget(LONDegEdit, 2, 1);
  wg->addWidget(LONMinEdit, 2, 2);
  wg->addWidget(EWRadioGroup, 2, 3);
  wg->addWidget(new QLabel("icon", WaypointDataGroupBox), 3, 0);
  wg->addWidget(IconComboBox, 3, 1);
  wg->addWidget(DatumComboBox, 3, 2);
  wg->addWidget(new QLabel("comment", WaypointDataGroupBox), 4, 0);
  wg->addWidget(commentEdit, 4, 1, 1, 3);
  wg->addWidget(CheckBox1, 5, 1);
  wg->addWidget(CheckBox2, 5, 2);
  wg->addWidget(StoreBitBtn, 6, 1);
  wg->addWidget(WaypointGooglePanel, 6, 2);
  main->addWidget(WaypointDataGroupBox, 1, 0);

  // Route side.
  auto* rtSide = new QVBoxLayout;
  Label1 = new QLabel("Routes", content_);
  Label1->setObjectName("Label1");
  Label1->setTextFormat(Qt::PlainText);
  rtSide->addWidget(Label1);
  TreeView1 = new QTreeWidget(content_);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setColumnCount(1);
  TreeView1->setHeaderLabels({"year / month / day route start and end point"});
  TreeView1->setToolTip("use right mouse button for options");
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSortingEnabled(false);
  TreeView1->viewport()->installEventFilter(this);
  rtSide->addWidget(TreeView1, 1);
  main->addLayout(rtSide, 0, 1);

  RouteGroupBox = new QGroupBox(content_);
  RouteGroupBox->setObjectName("RouteGroupBox");
  auto* rg = new QGridLayout(RouteGroupBox);
  for (int i = 0; i < 20; ++i) {
    auto* e = new QLineEdit(RouteGroupBox);
    e->setObjectName(QString("Edit%1").arg(i + 1));
    e->setReadOnly(true);
    e->setFont(FixedFont());
    e->setToolTip(QString("nr %1").arg(i + 1));
    // The slots stay disabled until ModifyRouteClick; eventFilter passes a press on to
    // EditMouseDown for an enabled slot alone.
    e->setEnabled(false);
    e->installEventFilter(this);
    Edits[i] = e;
    // Slots run down the first column, then the second: i = 12 is Edit13, in row 2 of column 1.
    rg->addWidget(e, i % 10, i / 10);
  }
  RouteListBox = new QListWidget(RouteGroupBox);
  RouteListBox->setObjectName("RouteListBox");
  RouteListBox->viewport()->installEventFilter(this);
  rg->addWidget(RouteListBox, 0, 2, 8, 1);
  Memo2 = new QPlainTextEdit(RouteGroupBox);
  Memo2->setObjectName("Memo2");
  Memo2->setReadOnly(true);
  Memo2->setPlainText("Modify the route, then use the right mouse button\nto add, change or delete its waypoints.");
  rg->addWidget(Memo2, 8, 2, 2, 1);
  BitBtn2 = new QPushButton("Store", RouteGroupBox);
  BitBtn2->setObjectName("BitBtn2");
  CheckBox3 = new QCheckBox("upload", RouteGroupBox);
  CheckBox3->setObjectName("CheckBox3");
  CheckBox3->setToolTip("mark Route and associated Waypoints to be uploaded to GPS");
  RouteGooglePanel = new QFrame(RouteGroupBox);
  RouteGooglePanel->setObjectName("RouteGooglePanel");
  RouteGooglePanel->setFrameShape(QFrame::StyledPanel);
  RouteGooglePanel->installEventFilter(this);
  auto* rgl = new QVBoxLayout(RouteGooglePanel);
  Image2 = new QToolButton(RouteGooglePanel);
  Image2->setObjectName("Image2");
  Image2->setText("KML");
  rgl->addWidget(Image2);
  RoutePlannerButton = new QPushButton("Route Planner", RouteGroupBox);
  RoutePlannerButton->setObjectName("RoutePlannerButton");
  rg->addWidget(BitBtn2, 10, 0);
  rg->addWidget(CheckBox3, 10, 1);
  rg->addWidget(RouteGooglePanel, 10, 2);
  rg->addWidget(RoutePlannerButton, 11, 0, 1, 2);
  main->addWidget(RouteGroupBox, 1, 1);

  // Bottom.
  auto* bottom = new QHBoxLayout;
  Memo1 = new QPlainTextEdit(content_);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  QStringList help;
  for (const char* l : kHelpLines) help << l;
  Memo1->setPlainText(help.join('\n'));
  Memo1->setMaximumHeight(90);
  bottom->addWidget(Memo1, 1);
  SendPointsBtn = new QPushButton("Send to GPS", content_);
  SendPointsBtn->setObjectName("SendPointsBtn");
  SendPointsBtn->hide();
  BitBtn3 = new QPushButton("Clipboard", content_);
  BitBtn3->setObjectName("BitBtn3");
  bottom->addWidget(SendPointsBtn);
  bottom->addWidget(BitBtn3);
  main->addLayout(bottom, 2, 0, 1, 2);
  BitBtn1 = new QPushButton("Close", this);
  BitBtn1->setObjectName("BitBtn1");
  outer->addWidget(BitBtn1, 0, Qt::AlignRight);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  const char* panelTexts[2] = {"sending", "not allowed"};
  for (int i = 0; i < 2; ++i) {
    Panels[i] = new QLabel(panelTexts[i], StatusBar1);
    Panels[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
    Panels[i]->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(Panels[i], 1);
  }
  outer->addWidget(StatusBar1);
  // The boxes take the height they need, the lists the rest: the window
  // opens tall enough for the lists' own height with both boxes shown
  // (within the screen).
  main->setRowStretch(0, 1);
  const int boxes = std::max(WaypointDataGroupBox->sizeHint().height(), RouteGroupBox->sizeHint().height());
  int height = outer->sizeHint().height() + boxes + main->verticalSpacing();
  if (const QScreen* s = screen()) height = std::min(height, s->availableGeometry().height());
  resize(900, std::max(640, height));

  // Menus.
  WayPointsPopMenu = new QMenu(this);
  WayPointsPopMenu->setObjectName("WayPointsPopMenu");
  AddCommand(WayPointsPopMenu, "WPNewClick", "New", &TDatabaseForm::WPNewClick);
  AddCommand(WayPointsPopMenu, "WPModifyClick", "Modify", &TDatabaseForm::WPModifyClick);
  AddCommand(WayPointsPopMenu, "WPDelClick", "Del", &TDatabaseForm::WPDelClick);
  AddCommand(WayPointsPopMenu, "WPConvertChartDatumClick", "Convert Chart Datum",
             &TDatabaseForm::WPConvertChartDatumClick);
  AddCommand(WayPointsPopMenu, "MarkAllWaypointsClick", "Mark all Waypoints for upload/export",
             &TDatabaseForm::MarkAllWaypointsClick);
  AddCommand(WayPointsPopMenu, "UnmarkAllClick", "Un-mark all Waypoints and Routes for upload/export",
             &TDatabaseForm::UnmarkAllClick);
  RoutesPopMenu = new QMenu(this);
  RoutesPopMenu->setObjectName("RoutesPopMenu");
  AddCommand(RoutesPopMenu, "NewRouteClick", "New", &TDatabaseForm::NewRouteClick);
  AddCommand(RoutesPopMenu, "Copy1Click", "Copy", &TDatabaseForm::Copy1Click);
  AddCommand(RoutesPopMenu, "Reverse1Click", "Reverse", &TDatabaseForm::Reverse1Click);
  AddCommand(RoutesPopMenu, "ModifyRouteClick", "Modify", &TDatabaseForm::ModifyRouteClick);
  AddCommand(RoutesPopMenu, "DelRouteClick", "Del", &TDatabaseForm::DelRouteClick);
  AddCommand(RoutesPopMenu, "MdetailsClick", "Details and Route Planner", &TDatabaseForm::MdetailsClick);
  AddCommand(RoutesPopMenu, "CheckRoutes1Click", "Clean up Routes", &TDatabaseForm::CheckRoutes1Click);
  AddCommand(RoutesPopMenu, "UnmarkRoutesClick", "Un-mark all Routes (not the associated Waypoints)",
             &TDatabaseForm::UnmarkRoutesClick);
  AddCommand(RoutesPopMenu, "MarkAllRoutesClick", "Mark all Routes and associated Waypoints",
             &TDatabaseForm::MarkAllRoutesClick);
  RouteListPopUP = new QMenu(this);
  RouteListPopUP->setObjectName("RouteListPopUP");
  AddCommand(RouteListPopUP, "Add1Click", "Add", &TDatabaseForm::Add1Click);
  Modify1 = AddCommand(RouteListPopUP, "Modify1Click", "Modify / Del", &TDatabaseForm::Modify1Click);

  SerialPortNG1 = new SerialPortNG(this);
  SerialPortNG1->setObjectName("SerialPortNG1");
  connect(SerialPortNG1, &SerialPortNG::RxCharEvent, this, [this] { dataSeen_ = true; });
  // The clusters are read to empty the port and then dropped; CheckLink wants to know merely that
  // something came.
  connect(SerialPortNG1, &SerialPortNG::RxClusterEvent, this, [this] {
    dataSeen_ = true;
    while (SerialPortNG1->NextClusterSize() >= 0) SerialPortNG1->ReadNextClusterAsString();
  });
  connect(SerialPortNG1, &SerialPortNG::WriteDone, this, [this](qint64 bytes) {
    dataSeen_ = true;
    if (bytes > 0) SetStatus(1, "send : " + num::FormatInt(bytes) + " bytes");
  });
  // Kept until the next upload starts; its PortLost hook reads the flag to stop sending.
  connect(SerialPortNG1, &SerialPortNG::DeviceLost, this, [this] { portLost_ = true; });

  // These signals also fire when code changes a tab, text or check mark. Code that does so must
  // hold a QSignalBlocker or set filling_, unless it wants the handler to run.
  connect(TabSet1, &QTabBar::currentChanged, this, [this] { TabSet1Click(); });
  connect(TabListBox1, &QListWidget::itemClicked, this, [this] { TabListBox1Click(); });
  connect(StoreBitBtn, &QPushButton::clicked, this, [this] { StoreBitBtnClick(); });
  connect(LATDegEdit, &QLineEdit::textChanged, this, [this] { LATDegEditChange(); });
  connect(LATMinEdit, &QLineEdit::textChanged, this, [this] { LATMinEditChange(); });
  connect(LONDegEdit, &QLineEdit::textChanged, this, [this] { LONDegEditChange(); });
  connect(LONMinEdit, &QLineEdit::textChanged, this, [this] { LONMinEditChange(); });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
  connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
  connect(Image1, &QToolButton::clicked, this, [this] { Image1Click(); });
  connect(Image2, &QToolButton::clicked, this, [this] { Image2Click(); });
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1GetSelectedIndex(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(RoutePlannerButton, &QPushButton::clicked, this, [this] { RoutePlannerButtonClick(); });
  connect(SendPointsBtn, &QPushButton::clicked, this, [this] { SendPointsBtnClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  // Comes last, since it fills and hides widgets and configures the port, all of which must exist
  // by now.
  FormCreate();
}

TDatabaseForm::~TDatabaseForm() {
  // The port is a child object and is freed after this body has run, so it can still be used here.
  if (SerialPortNG1->Active()) SerialPortNG1->Close();
}

// Builds a menu entry whose handler is skipped while an upload runs. Handlers reached through a
// menu therefore need no uploading_ test of their own; those called by widget signals or by
// eventFilter do. The action is returned for callers that change it later, as with Modify1.
QAction* TDatabaseForm::AddCommand(QMenu* menu, const char* name, const char* text, void (TDatabaseForm::*handler)()) {
  auto* a = new QAction(QString::fromUtf8(text), this);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [this, handler] {
    if (!uploading_) (this->*handler)();
  });
  menu->addAction(a);
  return a;
}

// Puts the window into its first state: no selection, upload not allowed, both data boxes hidden,
// then both sides filled from the stores. RefreshRoutes comes after ClearRouteDetails because it
// selects and shows the first route of the tree.
void TDatabaseForm::FormCreate() {
  SelectedWaypoint = nullptr;
  SelectedRoute = nullptr;
  SetUploadAllowed(false);
  ConfigureSerialPort(*SerialPortNG1, GpsConnection.Com, 1);
  linkOk_ = false;
  dataSeen_ = false;
  std::string caption = "Database: " + ProjectBaseName(CurrentProject.projectfile);
  if (!CurrentProject.name.empty()) caption += ", " + CurrentProject.name;
  setWindowTitle(MessageToQ(caption));
  {
    // Without the blocker a change of tab would fill the list here and FillWaypointList would fill
    // it a second time below.
    const QSignalBlocker block(TabSet1);
    TabSet1->setCurrentIndex(0);
  }
  WaypointDataGroupBox->hide();
  RouteGroupBox->hide();
  SetWaypointEditing(false);
  ClearRouteDetails();
  FillWaypointList('a');
  // With false the routes keep their numbers; opening the window does not renumber them.
  RefreshRoutes(false);
}

// The button and the flag go together, and SendPointsBtnClick tests the flag again, so hiding the
// button is not the sole bar to an upload.
void TDatabaseForm::SetUploadAllowed(bool allowed) {
  uploadAllowed_ = allowed;
  SetStatus(1, allowed ? "allowed" : "not allowed");
  SendPointsBtn->setVisible(allowed);
}

// Panel is 0 or 1, an index into the two labels made by the constructor; it is not checked.
void TDatabaseForm::SetStatus(int panel, const std::string& text) { Panels[panel]->setText(ToQ(text)); }

// Turns raw presses and focus losses into handler calls. The event is not swallowed: it goes on to
// the base class and then to the widget, so a press still selects, and a box still loses its
// focus, as usual.
bool TDatabaseForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (watched == TabListBox1->viewport()) {
      TabListBox1MouseDown(me->button());
    } else if (watched == TreeView1->viewport()) {
      // The press selects and shows the node once (no second showing from
      // the selection change or the click that follows).
      if (QTreeWidgetItem* item = TreeView1->itemAt(me->pos())) {
        const QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(item);
      }
      // Also runs for a press beside the nodes; the current node then stays and is shown again.
      TreeView1MouseDown(me->button());
    } else if (watched == RouteListBox->viewport()) {
      RouteListBoxMouseDown(me->button(), me->pos());
    } else if (watched == WaypointGooglePanel) {
      WaypointGooglePanelClick();
    } else if (watched == RouteGooglePanel) {
      RouteGooglePanelClick();
    } else {
      // Slots count from 1, so Edits[0] is reported as slot 1.
      for (int i = 0; i < 20; ++i)
        if (watched == Edits[i] && Edits[i]->isEnabled()) EditMouseDown(i + 1);
    }
  } else if (event->type() == QEvent::FocusOut) {
    if (watched == NameEdit) NameEditExit();
    else if (watched == commentEdit) commentEditExit();
    else if (watched == LATDegEdit) LATDegEditExit();
    else if (watched == LATMinEdit) LATMinEditExit();
    else if (watched == LONDegEdit) LONDegEditExit();
    else if (watched == LONMinEdit) LONMinEditExit();
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Waypoint side.

char TDatabaseForm::CurrentLetter() const {
  return WaypointTabLetter(TabSet1->currentIndex());
}

// The tab moves without a refill, as the blocker keeps TabSet1Click from running. Callers follow
// up with FillWaypointList for the same letter, else the tab and the list would disagree.
void TDatabaseForm::SelectTab(char letter) {
  const QSignalBlocker block(TabSet1);
  TabSet1->setCurrentIndex(WaypointTabIndex(letter));
}

void TDatabaseForm::RefreshWaypointLabel() { Label2->setText(ToQ(WaypointsLabelText(CurrentWaypoints.get()))); }

void TDatabaseForm::RefreshRouteLabel() { Label1->setText(ToQ(RoutesLabelText(CurrentRoutes.get()))); }

// Rebuilds the list for one letter and hides the data box. lines_ holds node pointers, so it has
// to be refilled after a waypoint is added, deleted or renamed. SelectedWaypoint is left alone: it
// may still be set although no line is selected.
void TDatabaseForm::FillWaypointList(char letter) {
  WaypointDataGroupBox->hide();
  TabListBox1->clear();
  RefreshWaypointLabel();
  lines_ = ManagerListLines(CurrentWaypoints.get(), letter);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto* item = new QListWidgetItem(ToQ(lines_[i].Text));
    item->setData(kLineRole, static_cast<int>(i));
    TabListBox1->addItem(item);
  }
}

void TDatabaseForm::TabSet1Click() {
  if (uploading_) return;
  FillWaypointList(CurrentLetter());
}

// Finds the line by its node. Setting the row from code sends no itemClicked, so TabListBox1Click
// does not run and the caller shows the record itself, as WPNewClick does. A node with no line
// changes nothing.
void TDatabaseForm::SelectWaypointLine(const TWayPointRec* node) {
  for (int i = 0; i < TabListBox1->count(); ++i) {
    const int k = TabListBox1->item(i)->data(kLineRole).toInt();
    if (k >= 0 && static_cast<size_t>(k) < lines_.size() && lines_[k].Node == node) {
      TabListBox1->setCurrentRow(i);
      return;
    }
  }
}

void TDatabaseForm::TabListBox1Click() {
  QListWidgetItem* item = TabListBox1->currentItem();
  TWayPointRec* node = nullptr;
  if (item) {
    const int k = item->data(kLineRole).toInt();
    if (k >= 0 && static_cast<size_t>(k) < lines_.size()) node = lines_[k].Node;
  }
  // A line may lead to no node, or to one deleted since the list was filled; both end with no
  // selection and a hidden box. The store test must come before the node is read.
  if (!node || !WaypointInStore(CurrentWaypoints.get(), node)) {
    SelectedWaypoint = nullptr;
    WaypointDataGroupBox->hide();
    return;
  }
  SelectedWaypoint = node;
  // Choosing a line ends an edit that was not stored: the fields go back to read-only and
  // ShowWaypoint overwrites what was typed.
  SetWaypointEditing(false);
  WaypointDataGroupBox->show();
  ShowWaypoint();
}

void TDatabaseForm::TabListBox1MouseDown(Qt::MouseButton button) {
  if (button != Qt::RightButton || uploading_) return;
  WayPointsPopMenu->popup(mapToGlobal(QPoint(100, 80)));
}

// The members are filled by position, so this order must follow the declaration of WaypointEdits;
// two swapped edits of the same type would still compile.
WaypointEdits TDatabaseForm::PointEdits() const {
  return {NameEdit,   LATDegEdit, LATMinEdit, nsN,          nsS,           LONDegEdit,
          LONMinEdit, ewE,        ewW,        IconComboBox, DatumComboBox, commentEdit};
}

// filling_ holds back the Change handlers, which the new texts would otherwise start. They would
// check half-filled fields, such as new minutes against the old degrees, and could raise messages.
void TDatabaseForm::ShowFields(const WaypointFields& f) {
  filling_ = true;
  ShowWaypointEdits(PointEdits(), f);
  filling_ = false;
}

WaypointFields TDatabaseForm::ReadFields() const { return ReadWaypointEdits(PointEdits()); }

void TDatabaseForm::ShowWaypoint() {
  if (!SelectedWaypoint) return;
  const TWayPointRec& w = *SelectedWaypoint;
  ShowFields(FieldsFromWaypoint(w.Data));
  // ShowFields has set the flag back to false, so it is raised again; without it CheckBox2Click
  // would run from the setChecked below.
  filling_ = true;
  if (w.RouteUseCount == 0) {
    CheckBox1->setChecked(false);
    CheckBox1->setText("in use");
  } else {
    CheckBox1->setChecked(true);
    CheckBox1->setText(ToQ("in use (" + num::FormatInt(w.RouteUseCount) + ")"));
  }
  CheckBox2->setChecked(w.Upload);
  filling_ = false;
}

// Switches the fields between showing and editing. The enabled state is also what the Change and
// Exit handlers test, so no rule runs on a field that is merely shown. CheckBox2 is not in the
// list: the upload mark can be changed without editing.
void TDatabaseForm::SetWaypointEditing(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{NameEdit, LATDegEdit, LATMinEdit, NSRadioGroup, LONDegEdit,
                                                    LONMinEdit, EWRadioGroup, IconComboBox, DatumComboBox, commentEdit})
    w->setEnabled(on);
  StoreBitBtn->setVisible(on);
  WaypointGooglePanel->setVisible(!on);
}

void TDatabaseForm::DegreesChange(QLineEdit* edit, bool lon) {
  if (filling_ || !edit->isEnabled() || edit->text().isEmpty()) return;
  std::string text = FromQ(edit->text());
  std::string error;
  if (!CheckDegreesText(text, lon, error)) {
    // This starts the handler once more, but the "00" or "000" put in passes the check, so it ends
    // there. The text is reset before the message, so the faulty value is gone while the message
    // is open.
    edit->setText(ToQ(text));
    prompt::Error(error);
  }
}

void TDatabaseForm::MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon) {
  if (filling_ || !edit->isEnabled()) return;
  std::string text = FromQ(edit->text());
  if (text.empty()) return;
  const std::string before = text;
  std::string error;
  const bool ok = CheckMinutesText(text, FromQ(degrees->text()), lon, error);
  // The text can change without a fault: "5,2" passes and comes back as "5.2". It has been checked
  // already, so it is put in with the signal blocked; an unchanged text is left alone, since
  // setText would move the cursor to the end.
  if (text != before) {
    const QSignalBlocker block(edit);
    edit->setText(ToQ(text));
  }
  if (!ok) prompt::Error(error);
}

void TDatabaseForm::DegreesExit(QLineEdit* edit, bool lon) {
  if (filling_ || !edit->isEnabled()) return;
  const std::string text = DegreesExitText(FromQ(edit->text()), lon);
  if (ToQ(text) != edit->text()) {
    // The padded text is not typed input; blocked, it does not pass through the Change handler.
    const QSignalBlocker block(edit);
    edit->setText(ToQ(text));
  }
}

void TDatabaseForm::MinutesExit(QLineEdit* edit) {
  if (filling_ || !edit->isEnabled()) return;
  const std::string text = MinutesExitText(FromQ(edit->text()));
  if (ToQ(text) != edit->text()) {
    const QSignalBlocker block(edit);
    edit->setText(ToQ(text));
  }
}

void TDatabaseForm::LATDegEditChange() { DegreesChange(LATDegEdit, false); }
void TDatabaseForm::LONDegEditChange() { DegreesChange(LONDegEdit, true); }
// The minutes check needs the degrees of the same axis, as the limit at 90 or 180 degrees depends
// on both.
void TDatabaseForm::LATMinEditChange() { MinutesChange(LATMinEdit, LATDegEdit, false); }
void TDatabaseForm::LONMinEditChange() { MinutesChange(LONMinEdit, LONDegEdit, true); }
void TDatabaseForm::LATDegEditExit() { DegreesExit(LATDegEdit, false); }
void TDatabaseForm::LONDegEditExit() { DegreesExit(LONDegEdit, true); }
void TDatabaseForm::LATMinEditExit() { MinutesExit(LATMinEdit); }
void TDatabaseForm::LONMinEditExit() { MinutesExit(LONMinEdit); }

void TDatabaseForm::NameEditExit() {
  if (filling_ || !NameEdit->isEnabled()) return;
  WaypointFields f = ReadFields();
  // A name that was not touched is not judged, so the user is not held in the field by a loaded
  // name that the typing rules would refuse.
  if (SelectedWaypoint && !EditedAgainst(f, SelectedWaypoint->Data).Name) return;  // kept as loaded
  std::string error =
      WaypointNameFault(f.Name, true, SelectedWaypoint ? SelectedWaypoint->Data.Name : "", CurrentWaypoints.get());
  if (error.empty() && CurrentWaypoints) {
    // WaypointNameFault skips the list when the upper-cased name equals the original. With "abc"
    // loaded and "ABC" typed it passes, and this second search still finds another record of that
    // name. Finding the selected record itself is no clash.
    const TWayPointRec* other = CurrentWaypoints->FindByName(Upper(f.Name));
    if (other && other != SelectedWaypoint) error = "Name already in list !";
  }
  if (error.empty()) return;
  prompt::Error(error);
  NameEdit->setFocus();
}

void TDatabaseForm::commentEditExit() {
  if (filling_ || !commentEdit->isEnabled()) return;
  if (SelectedWaypoint && !EditedAgainst(ReadFields(), SelectedWaypoint->Data).Comment) return;  // kept as loaded
  const std::string error = WaypointCommentFault(FromQ(commentEdit->text()));
  if (error.empty()) return;
  prompt::Error(error);
  commentEdit->setFocus();
}

void TDatabaseForm::WPModifyClick() {
  if (!TabListBox1->currentItem() || !SelectedWaypoint) return;
  // The count covers uses by routes and is kept up to date by RecountRouteUses. A waypoint in use
  // stays read-only until no route holds it.
  if (SelectedWaypoint->RouteUseCount > 0) {
    prompt::Warning("Waypoint in use, can not change !");
    return;
  }
  SetWaypointEditing(true);
}

// Writes the edited fields into the selected record. On a fault nothing is written, editing stays
// on and the user can correct the field. The record's tab is worked out afterwards from the stored
// name, as a rename may move it to another letter.
void TDatabaseForm::StoreBitBtnClick() {
  if (!SelectedWaypoint || !CurrentWaypoints || !WaypointInStore(CurrentWaypoints.get(), SelectedWaypoint)) return;
  WaypointFields f = ReadFields();
  const std::string fault = ManagerStoreFault(f, SelectedWaypoint, CurrentWaypoints.get());
  if (!fault.empty()) {
    ShowFields(f);  // the reset field
    prompt::Error(fault);
    return;
  }
  SetWaypointEditing(false);
  // The node stays the same through the store, so SelectedWaypoint remains valid although
  // FillWaypointList hides the box.
  TWayPointRec* node = SelectedWaypoint;
  ManagerStoreFields(f, CheckBox2->isChecked(), *node, *CurrentWaypoints);
  const char letter = WaypointTabOf(node->Data.Name);
  SelectTab(letter);
  FillWaypointList(letter);
  CurrentWaypoints->SetModified();
  RefreshChart(ChartRefreshKind::Waypoints);
}

void TDatabaseForm::WPNewClick() {
  if (!CurrentWaypoints) return;
  const TWayPointRec fresh = NewManagerWaypoint(*CurrentWaypoints);
  TWayPointRec* node = CurrentWaypoints->Add(fresh);
  // The new record must be the one its number leads to; routes refer to waypoints by number, and
  // an earlier record with the same number would be found in its place.
  if (!node || CurrentWaypoints->FindByNumber(fresh.Number) != node) {
    prompt::Error("Fatal pointer error : can not add data records !");
    return;
  }
  SelectedWaypoint = node;
  // The letter is fixed, so the name given by NewManagerWaypoint has to belong to this tab;
  // otherwise SelectWaypointLine finds no line for the node.
  SelectTab('n');
  FillWaypointList('n');
  SelectWaypointLine(node);
  // The box is shown after the refill because FillWaypointList hides it, and editing goes on last,
  // once the fields hold the new record.
  WaypointDataGroupBox->show();
  ShowWaypoint();
  SetWaypointEditing(true);
  RefreshChart(ChartRefreshKind::Waypoints);
}

void TDatabaseForm::WPDelClick() {
  if (!TabListBox1->currentItem() || !SelectedWaypoint || !CurrentWaypoints) return;
  if (SelectedWaypoint->RouteUseCount > 0) {
    prompt::Warning("Can not delete, waypoint still in use !");
    return;
  }
  // Copied now, as the node is freed before the name is used to find the tab to show.
  const std::string name = SelectedWaypoint->Data.Name;
  if (!prompt::AskYesNoDestructive("Remove : " + name + " ?")) return;
  // The store may change while the question is open, so the node is looked up again before it is
  // deleted.
  if (!WaypointInStore(CurrentWaypoints.get(), SelectedWaypoint)) return;
  // The selected node itself: another record may carry the same number.
  CurrentWaypoints->DeleteNode(SelectedWaypoint);
  SelectedWaypoint = nullptr;
  const char letter = WaypointTabOf(name);
  SelectTab(letter);
  FillWaypointList(letter);
  WaypointDataGroupBox->hide();
  RefreshChart(ChartRefreshKind::Waypoints);
}

// The mark goes into the record at once, without Store, and the label is rebuilt to match.
// filling_ keeps ShowWaypoint from writing the mark back while it shows a record.
void TDatabaseForm::CheckBox2Click() {
  if (filling_ || !SelectedWaypoint) return;
  SelectedWaypoint->Upload = CheckBox2->isChecked();
  RefreshWaypointLabel();
}

void TDatabaseForm::WPConvertChartDatumClick() {
  if (!CurrentWaypoints) return;
  // Every stored position changes: Enter keeps them.
  if (prompt::Ask(prompt::Kind::Warning, "Change Chart Datum of all Waypoints ?",
                  prompt::Yes | prompt::No | prompt::Destructive) != prompt::Answer::Yes)
    return;
  // The store counts as modified when at least one position was converted; the chart is redrawn in
  // either case.
  if (ConvertWaypointDatum(*CurrentWaypoints) > 0) CurrentWaypoints->SetModified();
  // The shown fields still hold the old position. Reading them again from the record also drops
  // typing that was not stored.
  if (SelectedWaypoint && WaypointDataGroupBox->isVisible()) ShowWaypoint();
  RefreshChart(ChartRefreshKind::Waypoints);
  sys::Beep();
}

void TDatabaseForm::MarkAllWaypointsClick() {
  if (!CurrentWaypoints) return;
  for (TWayPointRec* p = CurrentWaypoints->Newest; p; p = p->Older) p->Upload = true;
  RefreshWaypointLabel();
  // Brings the upload box in line with the new mark; does nothing when no waypoint is selected.
  ShowWaypoint();
}

void TDatabaseForm::UnmarkAllClick() {
  if (CurrentWaypoints) CurrentWaypoints->ClearUploadMarks();
  RefreshWaypointLabel();
  ShowWaypoint();
  {
    // Clearing the box would call CheckBox3Click for the selected route; ClearUploadMarks below
    // deals with all routes at once.
    const QSignalBlocker block(CheckBox3);
    CheckBox3->setChecked(false);
  }
  if (CurrentRoutes) CurrentRoutes->ClearUploadMarks();
  RefreshRouteLabel();
}

void TDatabaseForm::WaypointGooglePanelClick() {
  if (!SelectedWaypoint || uploading_) return;
  const WayPointRec& d = SelectedWaypoint->Data;
  sys::OpenWithShell(WebMapUrl(PosTextToDegrees(d.Pos.Lat, d.Pos.NS), PosTextToDegrees(d.Pos.Lon, d.Pos.EW),
                               d.Name + " - " + d.Comment));
}

// ---------------------------------------------------------------------------
// Route side.

void TDatabaseForm::ClearRouteDetails() {
  RouteGroupBox->setTitle("");
  RouteGooglePanel->hide();
  CheckBox3->hide();
  RoutePlannerButton->hide();
  BitBtn2->setVisible(routeEditMode_ == 1);
  for (QLineEdit* e : Edits) e->clear();
}

// Rebuilds the tree and selects a node: the given route, or the first day when route is null.
// Returns the route selected, null when there is none or the given one is not in the tree; callers
// assign the result to SelectedRoute. The selection is shown through TreeView1Click.
TRouteRec* TDatabaseForm::FillRouteTree(TRouteRec* route) {
  {
    // Clearing changes the current item; unblocked, that would run TreeView1Click in the middle of
    // the rebuild.
    const QSignalBlocker block(TreeView1);
    TreeView1->clear();
  }
  RefreshRouteLabel();
  // Kept after the tree is drawn, because RefreshRoutes renumbers the routes in this order.
  tree_ = CurrentRoutes ? GroupRoutesByDay(*CurrentRoutes, CurrentWaypoints.get()) : std::vector<RouteYearNode>{};
  QTreeWidgetItem* wanted = nullptr;
  QTreeWidgetItem* first = nullptr;
  {
    const QSignalBlocker block(TreeView1);
    for (const RouteYearNode& y : tree_) {
      auto* yi = new QTreeWidgetItem(TreeView1, {ToQ(y.Text)});
      for (const RouteMonthNode& m : y.Months) {
        auto* mi = new QTreeWidgetItem(yi, {ToQ(m.Text)});
        for (const RouteDayNode& d : m.Days) {
          auto* di = new QTreeWidgetItem(mi, {ToQ(d.Text)});
          di->setData(0, kRouteRole, QVariant::fromValue(reinterpret_cast<quintptr>(d.Route)));
          if (!first) first = di;
          if (route && d.Route == route) wanted = di;
        }
      }
    }
  }
  QTreeWidgetItem* pick = route ? wanted : first;
  if (!pick) return nullptr;
  // Closes the other years and months; scrollToItem then opens the parents of the wanted node
  // again.
  if (route) TreeView1->collapseAll();
  {
    const QSignalBlocker block(TreeView1);
    TreeView1->setCurrentItem(pick);
  }
  TreeView1->scrollToItem(pick);
  TreeView1->setFocus();
  // Called directly, since the selection above was made with the signal blocked.
  TreeView1Click();
  return RouteOf(pick);
}

// Shows the route of the current node. A year or month node, or a route no longer in the store,
// clears the selection and hides the box. Does nothing during an upload, so the selected route
// cannot change under it.
void TDatabaseForm::TreeView1Click() {
  if (uploading_) return;
  TRouteRec* route = RouteOf(TreeView1->currentItem());
  if (!route || !RouteInStore(route)) {
    SelectedRoute = nullptr;
    ClearRouteDetails();
    RouteGroupBox->hide();
    return;
  }
  SelectedRoute = route;
  ClearRouteDetails();
  ShowRoute();
  RouteGroupBox->show();
}

void TDatabaseForm::TreeView1MouseDown(Qt::MouseButton button) {
  if (uploading_) return;
  // The node under the mouse is selected before the menu opens, so the menu's commands act on that
  // route.
  TreeView1Click();
  if (button == Qt::RightButton) RoutesPopMenu->popup(mapToGlobal(QPoint(100, 380)));
}

// Serves changes of node that do not come from a mouse press, such as the arrow keys; eventFilter
// blocks the signal for a press.
void TDatabaseForm::TreeView1GetSelectedIndex() { TreeView1Click(); }

void TDatabaseForm::SetRouteSlotsEnabled(bool on) {
  for (QLineEdit* e : Edits) e->setEnabled(on);
}

// Fills the route box from SelectedRoute and the waypoint store, replacing what the slots and the
// list held. A route without a point list shows its caption alone. Outside the edit mode it also
// brings back the controls that ClearRouteDetails has hidden.
void TDatabaseForm::ShowRoute() {
  ClearRouteDetails();
  RouteListBox->clear();
  if (!SelectedRoute) return;
  const RouteShowRec s = RouteShowData(*SelectedRoute, CurrentWaypoints.get());
  RouteGroupBox->setTitle(ToQ(s.Caption));
  if (SelectedRoute->Points) {
    {
      const QSignalBlocker block(CheckBox3);
      CheckBox3->setChecked(SelectedRoute->Upload);
    }
    // The mark rule runs for the shown mark, whether the box changed or not.
    CheckBox3Click();
    for (const std::string& n : s.Names) RouteListBox->addItem(ToQ(n));
    // A route of up to 20 points fits the edit boxes; with a larger limit the list takes their
    // place. Both are filled, and one is visible.
    const bool listMode = MaxRoutePoints > 20;
    RouteListBox->setVisible(listMode);
    Memo2->setVisible(listMode);
    for (int i = 0; i < 20; ++i) {
      Edits[i]->setVisible(!listMode);
      Edits[i]->setText(ToQ(s.Slots[i]));
    }
    for (int32_t missing : s.Missing)
      prompt::Error("Can not find this (nr=" + num::FormatInt(missing) + ") WayPoint !");
  }
  if (routeEditMode_ == 0) {
    RouteGooglePanel->show();
    CheckBox3->show();
    RoutePlannerButton->show();
  }
}

// Selects the first route of the tree, whichever was selected before. The renumbering comes last,
// as it follows tree_, which FillRouteTree has just rebuilt.
void TDatabaseForm::RefreshRoutes(bool renumber) {
  ClearRouteDetails();
  SelectedRoute = FillRouteTree(nullptr);
  if (SelectedRoute) ShowRoute();
  if (renumber && CurrentRoutes) RenumberRoutesByTree(*CurrentRoutes, tree_);
}

void TDatabaseForm::ModifyRouteClick() {
  if (!SelectedRoute) return;
  RouteGooglePanel->hide();
  CheckBox3->hide();
  RoutePlannerButton->hide();
  BitBtn2->show();
  // Mode 1 lasts until BitBtn2Click. Another route picked in the tree meanwhile is shown in the
  // edit mode too.
  routeEditMode_ = 1;
  SetRouteSlotsEnabled(true);
}

// Lets the user pick a waypoint for a slot and writes it into the route at once. Slots count from
// 1; -1, used by Add1Click, asks for a new one. On true, name is the text to show. False means
// that nothing changed: no route, the picker cancelled, or the route gone when it closed.
bool TDatabaseForm::ChooseRouteSlotWaypoint(int32_t slot, std::string& name) {
  if (!SelectedRoute) return false;
  TRouteRec* route = SelectedRoute;
  TWPListForm picker(this);
  picker.Prepare(false);
  TWayPointRec* current = nullptr;
  // A new slot has no waypoint yet, so the picker then opens with nothing preselected.
  if (route->Points && slot > 0)
    if (IntListNode* n = route->Points->FindKey(slot))
      current = CurrentWaypoints ? CurrentWaypoints->FindByNumber(n->Value) : nullptr;
  picker.Preselect(current);
  if (RunDialog(picker) != QDialog::Accepted) return false;
  if (!RouteInStore(route)) return false;
  TWayPointRec* chosen = picker.GetSelected();
  // A point deleted while the picker was open is handled as the picker's empty line, which gives
  // null as well.
  if (chosen && !WaypointInStore(CurrentWaypoints.get(), chosen)) chosen = nullptr;
  name = ApplySlotChoice(*route, slot, chosen, MaxRoutePoints);
  // The new use takes effect at once, so a waypoint just put into the route
  // cannot be deleted before the route is stored.
  RecountRouteUses(CurrentWaypoints.get(), CurrentRoutes.get());
  if (CurrentRoutes) CurrentRoutes->SetModified();
  return true;
}

void TDatabaseForm::EditMouseDown(int slot) {
  if (uploading_ || routeEditMode_ != 1 || slot < 1 || slot > 20) return;
  std::string name;
  if (!ChooseRouteSlotWaypoint(slot, name)) return;
  ShowRoute();
  // Set after ShowRoute, which refills all the slots from the route and would overwrite it.
  Edits[slot - 1]->setText(ToQ(name));
  RouteGroupBox->show();
}

void TDatabaseForm::RouteListBoxMouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton || routeEditMode_ != 1 || uploading_) return;
  QListWidgetItem* item = RouteListBox->itemAt(pos);
  if (item) {
    RouteListBox->setCurrentItem(item);
    // Row 0 of the list is slot 1; 0 stands for no line, and Modify1Click then does nothing.
    routeListLine_ = RouteListBox->row(item) + 1;
    Modify1->setEnabled(true);
    Modify1->setText("Modify / Del " + item->text());
  } else {
    routeListLine_ = 0;
    Modify1->setEnabled(false);
    Modify1->setText("Modify / Del");
  }
  // The press is given in viewport coordinates, the menu needs screen ones: first to the window,
  // then 100 to the right, then to the screen.
  const QPoint at = RouteListBox->viewport()->mapTo(this, pos) + QPoint(100, 0);
  RouteListPopUP->popup(mapToGlobal(at));
}

void TDatabaseForm::Add1Click() {
  std::string name;
  if (!ChooseRouteSlotWaypoint(-1, name)) return;
  RouteListBox->addItem(ToQ(name));
  const int line = RouteListBox->count();
  // The list may be longer than the 20 boxes, so a later line has no box to write to.
  if (line <= 20) Edits[line - 1]->setText(ToQ(name));
  ShowRoute();
}

void TDatabaseForm::Modify1Click() {
  if (routeListLine_ < 1) return;
  const int line = routeListLine_;
  std::string name;
  if (!ChooseRouteSlotWaypoint(line, name)) return;
  // Lines count from 1 and rows from 0; item() gives null for a row that does not exist.
  if (QListWidgetItem* item = RouteListBox->item(line - 1)) item->setText(ToQ(name));
  ShowRoute();
}

// Ends the edit mode. The chosen points are already in the route, so this puts them in order,
// recounts the uses and renumbers. RefreshRoutes then selects the first route of the tree, not the
// one just edited.
void TDatabaseForm::BitBtn2Click() {
  SetRouteSlotsEnabled(false);
  // Has to be 0 before ShowRoute, which shows the upload box and the planner button in mode 0
  // alone.
  routeEditMode_ = 0;
  // A route deleted or replaced meanwhile (an import, a receive) is not touched.
  if (SelectedRoute && !RouteInStore(SelectedRoute)) SelectedRoute = nullptr;
  if (SelectedRoute) OrderRoutePointsBySlot(*SelectedRoute);
  ShowRoute();
  TabListBox1->clearSelection();
  // Clearing the selection leaves the current line in place. WPModifyClick and WPDelClick test for
  // a current line, so it is taken away as well.
  TabListBox1->setCurrentRow(-1);
  WaypointDataGroupBox->hide();
  RecountRouteUses(CurrentWaypoints.get(), CurrentRoutes.get());
  BitBtn2->hide();
  if (!CurrentRoutes) return;
  CurrentRoutes->SetModified();
  CurrentRoutes->Renumber();
  RefreshRoutes(true);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::NewRouteClick() {
  if (!CurrentRoutes) return;
  TRouteRec r;
  NextRouteNumber(*CurrentRoutes, true, r.Number, r.Name);
  // A new route gets an empty list, not a null one: ShowRoute fills in the points, the mark and
  // the slots only when there is a list.
  r.Points = std::make_unique<TIntList>();
  r.When = clk::NowLocal();
  r.DepartArrival = 0;
  r.Speed = DefaultRouteSpeed;
  r.Upload = false;
  r.Flag = false;
  r.Attr = 0;
  TRouteRec* added = CurrentRoutes->Add(r);
  SelectedRoute = FillRouteTree(added);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::Copy1Click() {
  if (!SelectedRoute || !CurrentRoutes || !RouteInStore(SelectedRoute)) return;
  TRouteRec copy;
  ClearRoute(copy);
  CopyRoute(SelectedRoute, &copy);
  // Number and name are set after the copying, which would otherwise put those of the source route
  // back.
  NextRouteNumber(*CurrentRoutes, false, copy.Number, copy.Name);
  copy.When = clk::NowLocal();
  copy.Upload = false;
  copy.Flag = false;
  copy.Attr = 0;
  SelectedRoute = CurrentRoutes->Add(copy);
  CurrentRoutes->Renumber();
  // This replaces the selection set two lines above: after a copy the first route of the tree is
  // selected.
  RefreshRoutes(true);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::Reverse1Click() {
  // The selected route is turned round in place, and no second route is made; as after a copy,
  // RefreshRoutes then moves the selection to the first route.
  if (!SelectedRoute || !CurrentRoutes || !RouteInStore(SelectedRoute)) return;
  CurrentRoutes->Reverse(SelectedRoute);
  CurrentRoutes->SetModified();
  CurrentRoutes->Renumber();
  RefreshRoutes(true);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::CheckRoutes1Click() {
  if (!CurrentRoutes) return;
  CurrentRoutes->Renumber();
  RefreshRoutes(true);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::DelRouteClick() {
  if (!SelectedRoute || !CurrentRoutes) return;
  TRouteRec* route = SelectedRoute;
  if (!prompt::AskYesNoDestructive(RouteDeleteQuestion(*route, CurrentWaypoints.get()))) return;
  // The question runs the event loop, so the route is looked up again before it is deleted.
  if (!RouteInStore(route)) return;
  RouteGroupBox->hide();
  CurrentRoutes->DeleteNode(route);
  SelectedRoute = nullptr;
  // Takes the deleted route out of the waypoints' use counts, so a waypoint it alone used can be
  // changed or deleted again.
  RecountRouteUses(CurrentWaypoints.get(), CurrentRoutes.get());
  SelectedRoute = FillRouteTree(nullptr);
  RefreshChart(ChartRefreshKind::Routes);
}

void TDatabaseForm::MdetailsClick() {
  if (!SelectedRoute || !CurrentRoutes || uploading_) return;
  TRouteRec* route = SelectedRoute;
  bool changed = false;
  {
    TRouteDetailsForm details(this);
    details.SetRoute(*route, false);
    RunDialog(details);
    // The route may have gone while the dialog was open; GetRoute would then write into freed
    // memory.
    if (!RouteInStore(route)) return;
    details.GetRoute(*route, changed);
  }
  if (!changed) return;
  CurrentRoutes->SetModified();
  CurrentRoutes->Renumber();
  // Given the route, the tree keeps it selected even if a new date moves it to another day;
  // RefreshRoutes would go to the first one.
  SelectedRoute = FillRouteTree(route);
  RefreshChart(ChartRefreshKind::Routes);
}

// Marking a route marks its waypoints too, but taking the mark off leaves them marked, as another
// route may need them. ShowRoute calls this directly, so it must also be right when the box did
// not change.
void TDatabaseForm::CheckBox3Click() {
  if (!SelectedRoute) return;
  const bool on = CheckBox3->isChecked();
  if (on) MarkRouteWaypoints(*SelectedRoute, CurrentWaypoints.get());
  SelectedRoute->Upload = on;
  RefreshWaypointLabel();
  RefreshRouteLabel();
  if (SelectedWaypoint && WaypointDataGroupBox->isVisible()) {
    // The waypoint's record already holds the mark; the box just follows it, so CheckBox2Click
    // need not run.
    const QSignalBlocker block(CheckBox2);
    CheckBox2->setChecked(SelectedWaypoint->Upload);
  }
}

void TDatabaseForm::UnmarkRoutesClick() {
  {
    const QSignalBlocker block(CheckBox3);
    CheckBox3->setChecked(false);
  }
  // Waypoint marks stay here, in contrast to UnmarkAllClick.
  if (CurrentRoutes) CurrentRoutes->ClearUploadMarks();
  RefreshRouteLabel();
}

void TDatabaseForm::MarkAllRoutesClick() {
  if (CurrentRoutes)
    for (TRouteRec* r = CurrentRoutes->Newest; r; r = r->Older) {
      r->Upload = true;
      MarkRouteWaypoints(*r, CurrentWaypoints.get());
    }
  RefreshWaypointLabel();
  RefreshRouteLabel();
  // The loop has marked the selected route already; without the blocker CheckBox3Click would do it
  // once more.
  const QSignalBlocker block(CheckBox3);
  CheckBox3->setChecked(true);
}

void TDatabaseForm::RouteGooglePanelClick() {
  if (!SelectedRoute || !CurrentRoutes || uploading_) return;
  if (!SelectedRoute->Points || SelectedRoute->Points->Count < 2) {
    prompt::Info("Route incomplete,\rat least two WayPoints in a Route required.");
    return;
  }
  const std::string file = paths::Join(paths::ProgramDir(), "zorvant.kml");
  // An older file there is never shown as this route.
  if (CurrentRoutes->ExportRouteKml(*SelectedRoute, file)) sys::OpenWithShell(file);
}

// ---------------------------------------------------------------------------
// Bottom.

void TDatabaseForm::BitBtn3Click() {
  if (uploading_) return;
  QStringList lines;
  for (const std::string& l : ClipboardReport(CurrentWaypoints.get(), CurrentRoutes.get())) lines << ToQ(l);
  // The last line ends with a line break too, so text pasted after it starts on a new line.
  QGuiApplication::clipboard()->setText(lines.join('\n') + '\n');
}

void TDatabaseForm::BitBtn1Click() {
  if (uploading_) return;
  close();
}

void TDatabaseForm::closeEvent(QCloseEvent* event) {
  // An upload is asked to stop after its point; the window stays till then.
  if (uploading_ && WaitForm) WaitForm->RequestCancel();
  if (CloseAllowed(event, !uploading_)) QDialog::closeEvent(event);
}

void TDatabaseForm::done(int result) {
  // The upload's waits run the event loop: the window stays while it runs.
  if (uploading_) {
    if (WaitForm) WaitForm->RequestCancel();
    return;
  }
  // Closing by the button, the window frame or Escape ends up here, as QDialog::closeEvent calls
  // reject and that calls done. The port is thus closed before the dialog finishes.
  FormClose();
  QDialog::done(result);
}

void TDatabaseForm::FormClose() { ClosePort(); }

// ---------------------------------------------------------------------------
// The upload.

void TDatabaseForm::ClosePort() {
  if (SerialPortNG1->Active()) SerialPortNG1->Close();
  if (TestMode) CloseSendLog();
}

// Opens the port if needed, sends a carriage return and waits up to 3 seconds for dataSeen_. The
// flag is cleared first, so data from before does not count. A port opened here is closed again;
// one that was open stays open.
bool TDatabaseForm::CheckLink() {
  const int64_t start = clk::MonotonicMs();
  dataSeen_ = false;
  bool opened = false;
  if (!SerialPortNG1->Active()) opened = SerialPortNG1->Open();
  if (SerialPortNG1->Active()) {
    SerialPortNG1->SendString("\r");
    ewait::DelayMs(50);
    // The time counts from the start of the function, so opening the port and the first 50 ms use
    // up part of it: after 1200 ms, 1800 are left, shown as 1.8 s. It may go below zero, hence the
    // max with 0.
    const auto remaining = [start] { return 3000 - (clk::MonotonicMs() - start); };
    ewait::WaitUntil(
        [&] {
          if (dataSeen_) return true;
          SetStatus(1, "wait .. " + num::FormatGeneral(std::max<int64_t>(remaining(), 0) / 1000.0, 1) + " s");
          return false;
        },
        static_cast<int32_t>(std::max<int64_t>(remaining(), 0)));
  }
  if (!dataSeen_) prompt::Error(ports::NoGpsDataText(GpsConnection.Com.port));
  if (opened) SerialPortNG1->Close();
  return dataSeen_;
}

bool TDatabaseForm::OpenLink() {
  // One port cannot serve both receivers, so this is refused before the port is touched.
  if (AisConnection.DataSeen && AisConnection.Com.port == GpsConnection.Com.port) {
    prompt::Info("Connecting GPS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
    return false;
  }
  linkOk_ = CheckLink();
  // Opened even when the link has failed, since in test mode the upload goes on and logs its
  // lines.
  if (TestMode) OpenSendLog();
  if (!linkOk_) return false;
  SetStatus(1, "cable connected");
  // CheckLink has closed the port again if it was the one that opened it.
  if (!SerialPortNG1->Active()) SerialPortNG1->Open();
  return true;
}

void TDatabaseForm::SendPointsBtnClick() {
  if (!uploadAllowed_) return;
  // Keeps uploading_ set until the function returns and refuses a second start meanwhile. The
  // refill at the end calls FillWaypointList directly, because TabSet1Click does nothing while the
  // flag is set.
  ewait::ReentryGuard guard(uploading_);
  if (!guard.entered()) return;
  // The upload's waits run the event loop, so the controls would otherwise take clicks and change
  // the stores while they are being sent. Both ways out of the function enable them again.
  content_->setEnabled(false);
  BitBtn1->setEnabled(false);
  // A loss noted during an earlier upload would stop this one at once.
  portLost_ = false;
  if (!OpenLink()) {
    prompt::Info("Not connected");
    if (TestMode == 0) {
      ClosePort();
      content_->setEnabled(true);
      BitBtn1->setEnabled(true);
      return;
    }
    // Test mode goes on through the closed port: every line is logged as simulated.
    if (SerialPortNG1->Active()) SerialPortNG1->Close();
  }
  SerialLinePort line(*SerialPortNG1);
  UploadHooks hooks;
  // The progress window over this one (modal), so that its Cancel can be
  // used; a request stays when the route part starts over.
  bool cancelAsked = false;
  const auto progress = [this, &cancelAsked] {
    // The new object is not kept here: WaitForm must be set by its creation and null again after
    // the delete below, else the next upload would use a freed window.
    if (!WaitForm) {
      new TWaitForm(this);
      WaitForm->OfferCancel(true);
    }
    if (cancelAsked) WaitForm->RequestCancel();
    return WaitForm;
  };
  hooks.ShowStep = [progress](const std::string& message, int32_t position) {
    progress()->ShowStep(message, position);
  };
  hooks.ResetProgress = [progress] { progress()->Setup(0, 0, ""); };
  // In test mode a lost port does not stop the run, as it may be working through a closed one.
  hooks.PortLost = [this] { return TestMode == 0 && portLost_; };
  hooks.Cancelled = [&cancelAsked] {
    // Once asked for, the cancel stays, even if the progress window is made anew or its own
    // request is reset.
    cancelAsked = cancelAsked || (WaitForm && WaitForm->CancelRequested());
    return cancelAsked;
  };
  // Runs to its end before returning, which matters because the hooks refer to cancelAsked, a
  // local variable.
  RunGpsUpload(line, GpsConnection, CurrentWaypoints.get(), CurrentRoutes.get(), hooks);
  // No window exists if no step was ever shown; deleting null does nothing.
  delete WaitForm;
  ClosePort();
  content_->setEnabled(true);
  BitBtn1->setEnabled(true);
  // Sent names are upper case now.
  FillWaypointList(CurrentLetter());
}
