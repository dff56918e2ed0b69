/*
 * Runs the modal chart window: it builds the controls and menus, turns mouse and menu input into
 * view changes or store edits, and follows the own position and clock with two one-second timers.
 * The view is a centre, a zoom index and layer flags; handlers change these and call Redraw, and
 * SetExtent derives the Extent used to convert pixels to positions. Points are remembered by
 * number and routes by Id, because the stores can change while a dialog runs. The window must be
 * constructed, then prepared, then run. Closing can be refused during an upload or a cable check.
 */
#include "linechart/linechart.h"
#include "linechart/linechart_sinks.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "charts/heading.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/EventWait.h"
#include "core/HeldFiles.h"
#include "core/KeptFile.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/StoreEvents.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GRIBdetails.h"
#include "grib/GribDisplay.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "link/AISDetails.h"
#include "link/AISForm.h"
#include "link/DeviceLink.h"
#include "link/OutlineProgress.h"
#include "link/OutlineUpload.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "plot/plot.h"
#include "records/RoutePlan.h"
#include "records/routedetails.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "records/waypoint.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/waitcursor.h"

// The open chart window, or null. The constructor sets it and the destructor clears it, but only
// while it still points to that same window.
TChartForm* ChartForm = nullptr;

namespace {

// Side of the square chart in pixels. The paint box has this fixed size, so a drag of 279 pixels
// is half the view.
constexpr int kBoxSize = 558;
constexpr const char* kTreeHint = "use right mouse button for details";

// Tree nodes ordered by their first word as a number, larger first.
class RouteTreeItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return TreeTextCompare(FromQ(text(0)), FromQ(other.text(0))) < 0;
  }
};

// Searches one level of the tree for an exact text; a null parent means the top level. Returns
// null when nothing matches, on which AddRouteToTree creates the node.
QTreeWidgetItem* FindChild(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text) {
  const int n = parent ? parent->childCount() : tree->topLevelItemCount();
  for (int i = 0; i < n; ++i) {
    QTreeWidgetItem* c = parent ? parent->child(i) : tree->topLevelItem(i);
    if (c->text(0) == text) return c;
  }
  return nullptr;
}

std::string TimeText(TDateTime t) {
  int h = 0, m = 0, s = 0, ms = 0;
  dt::DecodeTime(t, h, m, s, ms);
  auto two = [](int v) { return ZeroPad(num::FormatInt(v), 2); };
  return two(h) + ":" + two(m) + ":" + two(s);
}

std::string PositionLine(const PositionRec& p, bool lat) {
  return lat ? LatDisplayText(p.Lat) + " " + p.NS : LonDisplayText(p.Lon) + " " + p.EW;
}

// Texts built here break lines with a carriage return, as the message boxes do; a tooltip needs
// line feeds instead.
QString Hint(const std::string& text) {
  std::string t = text;
  ReplaceChar(t, '\r', '\n');
  return ToQ(t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation.

TChartForm::TChartForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ChartForm");
  setWindowTitle("Chart");
  ChartForm = this;
  // Keeps the stored name of the active route in step when routes are renamed. A rename in any
  // other route store is ignored. The listener captures this window, so the destructor must remove
  // it.
  routesRenamedListener_ = AddRoutesRenamedListener([this](const TRouteClass& routes) {
    if (const TRouteRec* r = &routes == CurrentRoutes.get() ? ActiveRoute() : nullptr) ActiveRouteName = r->Name;
  });
  if (!WaitCursor) WaitCursor = std::make_unique<TWaitCursor>();
  ClearWaypoint(TargetPoint);
  ClearWaypoint(ClickPoint);
  BuildControls();
  BuildMenus();
  // The plot draws on ChartPaintBox, so BuildControls has to come first.
  Plot = std::make_unique<TWPPlot>(ChartPaintBox);

  // The saved flags say what is shown, while two of the fields say what is hidden, hence the
  // negation. Each menu caption names what the next click will do: with ShowTrack true it reads
  // "Hide Track Points".
  HideWaypoints = !LineChartShowFlags.Waypoints;
  HideNames = !LineChartShowFlags.Names;
  ShowTrack = LineChartShowFlags.Track;
  ShowGrib = LineChartShowFlags.Grib;
  HideWaypointsAction->setText(HideWaypoints ? "Show Waypoints" : "Hide Waypoints");
  HideNamesAction->setText(HideNames ? "Show Names" : "Hide Names");
  HideTrackPointsAction->setText(ShowTrack ? "Hide Track Points" : "Show Track Points");
  ShowGRIBdataAction->setText(ShowGrib ? "Hide GRIB data" : "Show GRIB data");
  // AIS targets and chart points start hidden each time, with no saved flag for them.
  HideAis = true;
  HideAISdataAction->setText("Show AIS data");
  ShowChartPoints = false;

  ChartCentreLat = LineChartLat;
  ChartCentreLon = LineChartLon;
  NormalizeChartCentre(ChartCentreLat, ChartCentreLon);
  // Index 0 is the one mile view of the separate button and has no radio button; 1 to 6 belong to
  // ZoomItems[0] to [5]. A saved value outside 0 to 6 becomes 3, which checks "10 mijl".
  ZoomIndex = LineChartZoom >= 0 && LineChartZoom <= 6 ? LineChartZoom : 3;
  if (ZoomIndex >= 1) ZoomItems[ZoomIndex - 1]->setChecked(true);

  // This sets the port up but does not open it; CheckCable and OpenUploadPort open it when an
  // upload asks for it.
  ConfigureSerialPort(*SerialPortNG1, GpsConnection.Com, 0);
  CableConnected = false;
  PortActivity = false;
  if (!GribAvailable) {
    ShowGRIBdataAction->setEnabled(false);
  } else if (CurrentGrib && CurrentGrib->Count() > 0) {
    GRIBListBox->show();
    GribLabel->show();
  }
  // Needs an own position; PositionTimerTimer enables it at the first current fix and disables it
  // when the fix is lost.
  HeadingandRangeAction->setEnabled(false);

  // The GPS window and the range tool belong to this modal window while it
  // is open, or they would get no input.
  if (PositionForm) {
    // The window and its former parent are remembered so that FormClose can hand it back instead
    // of closing it. In Qt setParent hides a widget, which is why show follows.
    sharedGps_ = PositionForm;
    sharedGpsParent_ = PositionForm->parentWidget();
    PositionForm->setParent(this, PositionForm->windowFlags());
    PositionForm->show();
  }
  EnsureHeadingForm(this);
  PositionTimer->start();
  ClockTimer->start();
}

TChartForm::~TChartForm() {
  // Without this a later rename would call into a destroyed window.
  RemoveRoutesRenamedListener(routesRenamedListener_);
  PositionTimer->stop();
  ClockTimer->stop();
  FreeVisible();
  if (ChartForm == this) ChartForm = nullptr;
}

void TChartForm::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  top->addLayout(row);

  // Left panel.
  auto* left = new QVBoxLayout;
  row->addLayout(left);
  WaypointsLabel = new QLabel("Waypoints:", this);
  WaypointsLabel->setObjectName("WaypointsLabel");
  TabListBox1 = new TTabListBox(this);
  TabListBox1->setObjectName("TabListBox1");
  TabListBox1->setSortingEnabled(true);
  RoutesLabel = new QLabel("Routes:", this);
  RoutesLabel->setObjectName("RoutesLabel");
  DayNrLabel = new QLabel("day nr", this);
  DayNrLabel->setObjectName("DayNrLabel");
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setToolTip(kTreeHint);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  GribLabel = new QLabel("GRIB wind ", this);
  GribLabel->setObjectName("GribLabel");
  GRIBListBox = new QListWidget(this);
  GRIBListBox->setObjectName("GRIBListBox");
  GRIBListBox->setToolTip("right button to load GRIB data");
  GRIBListBox->setSortingEnabled(true);
  GRIBListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  GRIBListBox->hide();
  GribLabel->hide();
  LoadGribButton = new QPushButton("Load GRIB", this);
  LoadGribButton->setObjectName("LoadGribButton");
  for (QWidget* w : std::initializer_list<QWidget*>{WaypointsLabel, TabListBox1, RoutesLabel, DayNrLabel, TreeView1,
                                                    GribLabel, GRIBListBox, LoadGribButton})
    left->addWidget(w);
  TabListBox1->setContextMenuPolicy(Qt::CustomContextMenu);

  // The chart framed by the pan panels.
  auto* grid = new QGridLayout;
  row->addLayout(grid);
  ChartPaintBox = new TPaintBox(this);
  ChartPaintBox->setObjectName("ChartPaintBox");
  ChartPaintBox->setFixedSize(kBoxSize, kBoxSize);
  // Without tracking, Qt reports moves only while a button is down, and the position panels would
  // not follow the pointer.
  ChartPaintBox->setMouseTracking(true);
  // Mouse input on the chart reaches this window through eventFilter, not through handlers of the
  // paint box itself.
  ChartPaintBox->installEventFilter(this);
  grid->addWidget(ChartPaintBox, 1, 1);
  // Each panel has its grid cell and its direction: dx 1 is east, dy 1 is north. PanTopLeft with
  // -1 and 1 therefore moves the view north-west.
  static const struct {
    const char* name;
    int row, col, dx, dy;
  } pans[8] = {{"PanTopLeft", 0, 0, -1, 1}, {"PanTop", 0, 1, 0, 1},         {"PanTopRight", 0, 2, 1, 1},
               {"PanLeft", 1, 0, -1, 0},    {"PanRight", 1, 2, 1, 0},       {"PanBottomLeft", 2, 0, -1, -1},
               {"PanBottom", 2, 1, 0, -1},  {"PanBottomRight", 2, 2, 1, -1}};
  for (int i = 0; i < 8; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(pans[i].name);
    b->setToolTip("pan by click");
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setMinimumSize(12, 12);
    // Copied so that each button's lambda keeps its own direction after the loop has moved on.
    const int dx = pans[i].dx, dy = pans[i].dy;
    connect(b, &QToolButton::clicked, this, [this, dx, dy] { Pan(dx, dy); });
    grid->addWidget(b, pans[i].row, pans[i].col);
    PanButtons[i] = b;
  }

  // Right panel.
  auto* right = new QVBoxLayout;
  row->addLayout(right);
  NoGribLabel = new QLabel("<no GRIB forecast>", this);
  NoGribLabel->setObjectName("NoGribLabel");
  NoGribLabel->setTextFormat(Qt::PlainText);
  right->addWidget(NoGribLabel);
  ZoomRadioGroup = new QGroupBox("Zoom range", this);
  ZoomRadioGroup->setObjectName("ZoomRadioGroup");
  auto* zl = new QVBoxLayout(ZoomRadioGroup);
  ZoomButtons = new QButtonGroup(this);
  static const char* const zoomTexts[6] = {"2 mijl", "5 mijl", "10 mijl", "20 mijl", "60 mijl ", "120 mijl"};
  for (int i = 0; i < 6; ++i) {
    ZoomItems[i] = new QRadioButton(zoomTexts[i], ZoomRadioGroup);
    ZoomItems[i]->setObjectName(QString("ZoomItem%1").arg(i + 1));
    // The button id runs from 0 to 5; ZoomRadioGroupClick adds one to get the zoom index.
    ZoomButtons->addButton(ZoomItems[i], i);
    zl->addWidget(ZoomItems[i]);
  }
  connect(ZoomButtons, &QButtonGroup::idClicked, this, [this](int id) { ZoomRadioGroupClick(id); });
  ZoomOneButton = new QPushButton("1", ZoomRadioGroup);
  ZoomOneButton->setObjectName("ZoomOneButton");
  ZoomOneButton->setToolTip("zoom tot 1 mijl");
  zl->addWidget(ZoomOneButton);
  connect(ZoomOneButton, &QPushButton::clicked, this, [this] { ZoomOneButtonClick(); });
  right->addWidget(ZoomRadioGroup);

  GpsGroupBox = new QGroupBox("GPS", this);
  GpsGroupBox->setObjectName("GpsGroupBox");
  auto* gl = new QVBoxLayout(GpsGroupBox);
  LatLabel = new QLabel("LAT", GpsGroupBox);
  LatLabel->setObjectName("LatLabel");
  LonLabel = new QLabel("LON", GpsGroupBox);
  LonLabel->setObjectName("LonLabel");
  ConnectGpsButton = new QPushButton("Connect GPS", GpsGroupBox);
  ConnectGpsButton->setObjectName("ConnectGpsButton");
  ViewTrackButton = new QPushButton("View Track", GpsGroupBox);
  ViewTrackButton->setObjectName("ViewTrackButton");
  TrackMenuButton = new QPushButton("...", GpsGroupBox);
  TrackMenuButton->setObjectName("TrackMenuButton");
  for (QWidget* w :
       std::initializer_list<QWidget*>{LatLabel, LonLabel, ConnectGpsButton, ViewTrackButton, TrackMenuButton})
    gl->addWidget(w);
  right->addWidget(GpsGroupBox);
  ActiveRouteGroupBox = new QGroupBox("ActiveRoute :", this);
  ActiveRouteGroupBox->setObjectName("ActiveRouteGroupBox");
  auto* al = new QVBoxLayout(ActiveRouteGroupBox);
  ActiveRouteEdit = new QLineEdit(ActiveRouteGroupBox);
  ActiveRouteEdit->setObjectName("ActiveRouteEdit");
  ActiveRouteEdit->setReadOnly(true);
  ActiveRouteEdit->installEventFilter(this);
  al->addWidget(ActiveRouteEdit);
  right->addWidget(ActiveRouteGroupBox);
  AisDataButton = new QPushButton("AIS data", this);
  AisDataButton->setObjectName("AisDataButton");
  right->addWidget(AisDataButton);
  right->addStretch();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  // Adds a label to the status bar. Only a width above 200 gets stretch, so the message panel
  // (250) takes the spare room and the others keep theirs.
  auto panel = [this](const char* name, const char* text, int width) {
    auto* l = new QLabel(text, StatusBar1);
    l->setObjectName(name);
    // Ship and waypoint names appear in these panels, and plain text shows them literally even if
    // they contain markup characters.
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(width);
    StatusBar1->addWidget(l, width > 200 ? 1 : 0);
    return l;
  };
  MessagePanel = panel("MessagePanel", "", 250);
  PixelXPanel = panel("PixelXPanel", "Pixel", 60);
  PixelYPanel = panel("PixelYPanel", "", 40);
  LatPanel = panel("LatPanel", "LAT", 110);
  LonPanel = panel("LonPanel", "LON", 120);
  TimePanel = panel("TimePanel", "Time", 170);
  top->addWidget(StatusBar1);

  PositionTimer = new QTimer(this);
  PositionTimer->setObjectName("PositionTimer");
  PositionTimer->setInterval(1000);
  connect(PositionTimer, &QTimer::timeout, this, [this] { PositionTimerTimer(); });
  ClockTimer = new QTimer(this);
  ClockTimer->setObjectName("ClockTimer");
  ClockTimer->setInterval(1000);
  connect(ClockTimer, &QTimer::timeout, this, [this] { ClockTimerTimer(); });

  SerialPortNG1 = new SerialPortNG(this);
  SerialPortNG1->setObjectName("SerialPortNG1");
  // PortActivity is the sign of life that CheckCable waits for. What arrives does not matter, so
  // the clusters are read below only to empty the queue.
  connect(SerialPortNG1, &SerialPortNG::RxCharEvent, this, [this] { PortActivity = true; });
  connect(SerialPortNG1, &SerialPortNG::RxClusterEvent, this, [this] {
    PortActivity = true;
    while (SerialPortNG1->NextClusterSize() >= 0) SerialPortNG1->ReadNextClusterAsString();
  });
  connect(SerialPortNG1, &SerialPortNG::WriteDone, this, [this](int bytes) {
    PortActivity = true;
    if (bytes > 0) SetStatus("send : " + num::FormatInt(bytes) + " bytes");
  });

  connect(TabListBox1, &QListWidget::itemClicked, this, [this] { TabListBox1Click(); });
  // The item under the pointer becomes current first, because the handler works on the current
  // item. A right click beside the items keeps the former one.
  connect(TabListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (QListWidgetItem* it = TabListBox1->itemAt(p)) TabListBox1->setCurrentItem(it);
    TabListBox1RightClick();
  });
  // Keyboard, mouse and activation share one handler and may call it several times for one click.
  // That costs little, since SetActiveRoute redraws only when the route changes.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Click(); });
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
  connect(TreeView1, &QTreeWidget::itemActivated, this, [this] { TreeView1Click(); });
  connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (QTreeWidgetItem* it = TreeView1->itemAt(p)) TreeView1->setCurrentItem(it);
    TreeView1RightClick();
  });
  connect(GRIBListBox, &QListWidget::itemClicked, this, [this] { GRIBListBoxClick(); });
  // A press is also reported for the right button, which opens the GRIB loader; only the left one
  // selects a forecast here.
  connect(GRIBListBox, &QListWidget::itemPressed, this, [this] {
    if (QApplication::mouseButtons() & Qt::LeftButton) GRIBListBoxClick();
  });
  connect(GRIBListBox, &QWidget::customContextMenuRequested, this, [this] { GRIBListBoxRightClick(); });
  connect(LoadGribButton, &QPushButton::clicked, this, [this] { LoadGribButtonClick(); });
  connect(ConnectGpsButton, &QPushButton::clicked, this, [this] { ConnectGpsButtonClick(); });
  connect(ViewTrackButton, &QPushButton::clicked, this, [this] { ViewTrackButtonClick(); });
  connect(TrackMenuButton, &QPushButton::clicked, this, [this] { TrackMenuButtonClick(); });
  connect(AisDataButton, &QPushButton::clicked, this, [this] { AisDataButtonClick(); });
}

// Makes a menu item whose object name is derived from its caption: only ASCII letters and digits
// are kept and "Click" is added, so "Save TRACK as .." becomes SaveTRACKasClick. Changing a
// caption here changes that name; a later setText does not.
QAction* TChartForm::AddAction(QMenu* menu, const char* caption, void (TChartForm::*handler)()) {
  std::string name;
  for (const char* c = caption; *c; ++c)
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromStdString(name + "Click"));
  connect(a, &QAction::triggered, this, [this, handler] {
    // One test for all menu items: while an upload runs, no menu command starts, so the menu
    // handlers need not repeat it.
    if (busy_) return;
    (this->*handler)();
  });
  menu->addAction(a);
  return a;
}

void TChartForm::BuildMenus() {
  ChartPopupMenu = new QMenu(this);
  ChartPopupMenu->setObjectName("ChartPopupMenu");
  HideWaypointsAction = AddAction(ChartPopupMenu, "Hide Waypoints", &TChartForm::HideWaypointsClick);
  HideNamesAction = AddAction(ChartPopupMenu, "Hide Names", &TChartForm::HideNamesClick);
  HideTrackPointsAction = AddAction(ChartPopupMenu, "Hide Track Points", &TChartForm::HideTrackPointsClick);
  HideAISdataAction = AddAction(ChartPopupMenu, "Hide AIS data", &TChartForm::HideAISdataClick);
  ShowGRIBdataAction = AddAction(ChartPopupMenu, "Show GRIB data", &TChartForm::ShowGRIBdataClick);
  ShowGRIBdataforthispositionAction =
      AddAction(ChartPopupMenu, "Show GRIB data for this position..", &TChartForm::ShowGRIBdataforthispositionClick);
  HeadingandRangeAction = AddAction(ChartPopupMenu, "Heading and Range", &TChartForm::HeadingandRangeClick);
  AddAction(ChartPopupMenu, "SAIL plan", &TChartForm::SAILplanClick);
  QMenu* marks = ChartPopupMenu->addMenu("Waypoint mark/un-mark for upload to GPS");
  marks->setObjectName("WaypointmarkunmarkforuploadtoGPS");
  AddAction(marks, "Mark ALL Waypoints for upload to GPS", &TChartForm::MarkALLWaypointsforuploadtoGPSClick);
  AddAction(marks, "UN-Mark ALL Waypoints and Routes for upload to GPS",
            &TChartForm::UNMarkALLWaypointsandRoutesforuploadtoGPSClick);
  AddAction(marks, "Mark VISIBLE Waypoints for upload to GPS", &TChartForm::MarkVISIBLEWaypointsforuploadtoGPSClick);
  AddAction(marks, "UN-Mark VISIBLE Waypoints for upload to GPS",
            &TChartForm::UNMarkVISIBLEWaypointsforuploadtoGPSClick);
  ShowChartPointsAction = AddAction(ChartPopupMenu, "Show Chart Points", &TChartForm::ShowChartPointsClick);
  AddAction(ChartPopupMenu, "Copy visible chart to File", &TChartForm::CopyvisiblecharttoFileClick);
  AddAction(ChartPopupMenu, "Send visible chart to GPS", &TChartForm::SendvisiblecharttoGPSClick);

  PointPopupMenu = new QMenu(this);
  PointPopupMenu->setObjectName("PointPopupMenu");
  AddAction(PointPopupMenu, "Move", &TChartForm::MoveClick);
  DeleteLineAction = AddAction(PointPopupMenu, "Delete Line", &TChartForm::DeleteLineClick);
  // Hidden until ChartRightClick finds a chart point; for a waypoint the item makes no sense.
  DeleteLineAction->setVisible(false);
  AddAction(PointPopupMenu, "Properties", &TChartForm::PropertiesClick);

  TrackPopupMenu = new QMenu(this);
  TrackPopupMenu->setObjectName("TrackPopupMenu");
  AddAction(TrackPopupMenu, "Save TRACK as ..", &TChartForm::SaveTRACKasClick);
  AddAction(TrackPopupMenu, "Load TRACK from ..", &TChartForm::LoadTRACKfromClick);
  AddAction(TrackPopupMenu, "Clear TRACK data", &TChartForm::ClearTRACKdataClick);
}

void TChartForm::SetStatus(const std::string& text) { MessagePanel->setText(ToQ(text)); }

// ---------------------------------------------------------------------------
// Lists.

void TChartForm::FillWaypointList() {
  // Without a store the list is left empty and the label shows 0.
  TabListBox1->clear();
  int32_t n = 0;
  if (CurrentWaypoints) {
    for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) TabListBox1->addItem(ToQ(p->Data.Name));
    n = CurrentWaypoints->Count;
  }
  WaypointsLabel->setText(ToQ("Waypoints:" + num::FormatInt(n)));
}

// Files a route under year, month and day with name: route "X" of 5 June 2024 goes to "2024", "6",
// "5 X". Year and month nodes are shared by the routes below them. Only the third level carries
// the route's Id, and the click handler tells routes from dates by that.
void TChartForm::AddRouteToTree(TRouteRec* route, const std::string& name) {
  if (!route) return;
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(route->When, y, m, d);
  const QString texts[3] = {ToQ(num::FormatInt(y)), ToQ(num::FormatInt(m)), ToQ(num::FormatInt(d) + " " + name)};
  QTreeWidgetItem* parent = nullptr;
  for (int level = 0; level < 3; ++level) {
    QTreeWidgetItem* node = FindChild(TreeView1, parent, texts[level]);
    if (!node) {
      node = parent ? new RouteTreeItem(parent) : new RouteTreeItem(TreeView1);
      node->setText(0, texts[level]);
      node->setFlags(node->flags() & ~Qt::ItemIsEditable);
      // By Id: the store may be renumbered while the tree shows it.
      if (level == 2) node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(route->Id)));
    }
    parent = node;
  }
}

void TChartForm::FillRouteTree() {
  // Clearing and refilling would otherwise emit currentItemChanged, and TreeView1Click would
  // change the active route halfway through.
  const QSignalBlocker block(TreeView1);
  TreeView1->clear();
  int32_t n = 0;
  if (CurrentRoutes) {
    for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) AddRouteToTree(r, r->Name);
    n = CurrentRoutes->Count;
  }
  // Ascending order uses RouteTreeItem's comparison, which puts larger numbers first, so the
  // newest year is on top.
  TreeView1->sortItems(0, Qt::AscendingOrder);
  RoutesLabel->setText(ToQ("Routes:" + num::FormatInt(n)));
}

QTreeWidgetItem* TChartForm::FirstRouteNode() const {
  // The iterator walks the tree from top to bottom, so this is the first route as displayed. Null
  // when the tree holds no route.
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).isValid()) return *it;
  return nullptr;
}

// Fills the lists and shows the first picture; called once, after construction and before the
// dialog runs.
void TChartForm::Prepare(const std::string& caption) {
  BaseCaption = caption;
  setWindowTitle(MessageToQ(caption));
  FillWaypointList();
  FillRouteTree();
  if (CurrentRoutes && CurrentRoutes->Count > 0) {
    // The routes are renumbered to match the order of the tree, which is then built again from the
    // changed store.
    NumberRoutesInTreeOrder(*CurrentRoutes);
    FillRouteTree();
    TreeView1->collapseAll();
    TreeView1Click();
  }
  if (GribAvailable && CurrentGrib) {
    FillGribList();
    if (CurrentGrib->Count() > 0) {
      // The oldest forecast is shown at the start, which switches the GRIB layer on even if the
      // saved flag was off.
      SelectedGrib = CurrentGrib->Oldest()->forecast;
      ShowGrib = true;
      ShowGRIBdataAction->setText("Hide GRIB data");
    }
  }
  // PaintChart and the drawing part of the position timer do nothing until this is set, so it must
  // come before Redraw.
  ChartReady = true;
  Redraw();
}

// ---------------------------------------------------------------------------
// View.

LineChartLayers TChartForm::Layers() const {
  LineChartLayers l;
  l.ZoomIndex = ZoomIndex;
  l.HideWaypoints = HideWaypoints;
  l.HideNames = HideNames;
  l.HideAis = HideAis;
  l.ShowTrack = ShowTrack;
  l.ShowChartPoints = ShowChartPoints;
  l.ShowGrib = ShowGrib;
  // An Id whose route has been deleted is passed on as 0, so the drawing code does not look for a
  // route that is gone.
  l.ActiveRouteId = ActiveRoute() ? ActiveRouteId : 0;
  l.SelectedGrib = SelectedGrib;
  return l;
}

void TChartForm::SetExtent() {
  // Panning and dragging only add to the centre, so it is brought back into range here, before the
  // extent is taken from it.
  NormalizeChartCentre(ChartCentreLat, ChartCentreLon);
  Extent = ChartExtentOf(ChartCentreLat, ChartCentreLon, ZoomIndex);
  // Extent is valid even without a plot; only the drawing of the graticule is left out.
  if (!Plot) return;
  // The grid's labels keep clear of the wind's texts drawn over them.
  std::vector<GribNodeFigures> wind;
  GribNodesInView(Extent, Layers(), wind);
  WPPlotSink sink(*Plot);
  DrawGraticule(sink, Extent, ZoomIndex, &wind);
}

void TChartForm::PaintChart() {
  if (!ChartReady || !Plot) return;
  if (WaitCursor) WaitCursor->BusyHourGlass();
  WPPlotSink sink(*Plot);
  // Draws with the Extent last set by SetExtent. The two caches keep work between paints, so
  // whoever changes the chart points, lines or the track must invalidate the one concerned.
  PaintChartLayers(sink, Extent, Layers(), lineCache_, trackCache_);
  if (WaitCursor) WaitCursor->Restore();
}

void TChartForm::PixelToLatLon(int32_t x, int32_t y, double& lat, double& lon) const {
  // Valid for the Extent of the last SetExtent. After a change of centre or zoom, positions are
  // right again only once the extent has been set anew.
  ChartPixelToLatLon(Extent, ChartPaintBox->width(), ChartPaintBox->height(), x, y, lat, lon);
}

void TChartForm::ShowGribTimes() {
  if (!CurrentGrib || CurrentGrib->Count() == 0) return;
  const TGRIBRec* first = CurrentGrib->Oldest();
  // With nothing selected, or a forecast that the file lacks, the times of the oldest record are
  // shown.
  const TGRIBRec* shown = SelectedGrib.empty() ? nullptr : CurrentGrib->FindByForecast(SelectedGrib);
  if (!shown) shown = first;
  TDateTime base = 0;
  // If the base date can not be read, the former times and texts stay.
  if (!GribBaseDateTime(first->basedate, base)) return;
  GribBaseTime = base;
  // The valid time is the issue time plus the forecast's offset.
  GribValidTime = base + ForecastOffset(shown->forecast, base);
  const std::string valid = GribDayText(GribValidTime, true);
  GRIBListBox->setToolTip(ToQ(valid));
  NoGribLabel->setText(ToQ("GRIB: " + valid));
}

void TChartForm::FillGribList() {
  if (!CurrentGrib || CurrentGrib->Count() == 0) return;
  GRIBListBox->clear();
  const TGRIBRec* first = CurrentGrib->Oldest();
  std::string caption = BaseCaption + "  GRIB " + paths::ExtractFileName(CurrentGrib->GribFileName());
  ShowGribTimes();
  caption += " issued at: " + GribBaseDayText(first->basedate, true) + " " + GribBaseHourText(first->basedate);
  setWindowTitle(MessageToQ(caption));
  // The list box sorts itself. Each item is given the order time of its record besides the text,
  // so the order need not follow the letters of the forecast.
  for (const TGRIBRec& r : CurrentGrib->Records())
    GRIBListBox->addItem(new GribForecastItem(ToQ(r.forecast), GribOrderTime(r)));
  GRIBListBox->show();
  GribLabel->show();
  ShowGRIBdataAction->setEnabled(true);
}

void TChartForm::GribReplacedRefresh() {
  if (!CurrentGrib || CurrentGrib->Count() == 0) {
    ClearGribList();
  } else {
    // The forecast shown before is chosen again if the new data has it; otherwise the oldest
    // record takes its place.
    const std::string kept = SelectedGrib;
    FillGribList();
    SelectGribRecord(kept);
    if (SelectedGrib.empty()) SelectGribRecord(CurrentGrib->Oldest()->forecast);
  }
  Redraw();
}

void TChartForm::StoreListsRefresh() {
  FillWaypointList();
  FillRouteTree();
  // When the active route has gone, SetActiveRoute redraws by itself because the Id changes. The
  // other branch redraws, so either way it happens once.
  if (ActiveRouteId != 0 && !ActiveRoute()) SetActiveRoute(nullptr);
  else Redraw();
}

void TChartForm::ClearGribList() {
  ShowGRIBdataAction->setEnabled(false);
  GRIBListBox->clear();
  GRIBListBox->setToolTip(QString());
  GRIBListBox->hide();
  GribLabel->hide();
  SelectedGrib.clear();
  NoGribLabel->setText(QStringLiteral("<no GRIB forecast>"));
  setWindowTitle(MessageToQ(BaseCaption));
}

void TChartForm::SelectGribRecord(const std::string& forecast) {
  if (!CurrentGrib) return;
  const TGRIBRec* rec = CurrentGrib->FindByForecast(forecast);
  // An unknown forecast clears the selection. Nothing is drawn here; callers redraw when the layer
  // is visible.
  SelectedGrib = rec ? rec->forecast : std::string();
  ShowGribTimes();
}

// ---------------------------------------------------------------------------
// Timers.

void TChartForm::PositionTimerTimer() {
  // Runs every second. With a current fix it updates the labels and draws the ship, and the range
  // arrow if that tool is active; without one it takes them away.
  const NavStateRec& nav = CurrentMap.NavState;
  if (NavPositionCurrent(nav)) {
    OwnPosition = LatLonToPosition(nav.LatDeg, nav.LonDeg);
    LatLabel->setText(ToQ("LAT : " + PositionLine(OwnPosition, true)));
    LonLabel->setText(ToQ("LON : " + PositionLine(OwnPosition, false)));
    OwnPositionKnown = true;
    HeadingandRangeAction->setEnabled(true);
    if (ChartReady && Plot) {
      // New fixes of the track are shown: the kept picture takes them.
      const TTrackPointClass* t = CurrentTrack.get();
      // A changed number of fixes or a different last fix means the picture is out of date. The
      // redraw comes before the marker, which is drawn on top of the picture.
      if (ShowTrack && t && (t->Count != kept_.TrackCount || t->Last != kept_.TrackLast)) Redraw();
      Plot->SetMarkerStyle(10, 4, 3);
      Plot->Marker(nav.LonDeg, nav.LatDeg);
      // The arrow is drawn again at each tick because the ship moves, while TargetPoint stays as
      // HeadingandRangeClick set it.
      if (HeadingToolActive()) {
        Plot->SetLineStyle(1, 1, 12);
        Plot->Arrow(0, nav.LonDeg, nav.LatDeg, PosTextToDegrees(TargetPoint.Data.Pos.Lon, TargetPoint.Data.Pos.EW),
                    PosTextToDegrees(TargetPoint.Data.Pos.Lat, TargetPoint.Data.Pos.NS), -1, -1);
        HeadingForm->ShowHeadingAndRange(OwnPosition, TargetPoint.Data.Pos);
      }
    }
  } else {
    // The own ship drawn on the kept picture goes with the fix.
    const bool wasKnown = OwnPositionKnown;
    LatLabel->setText("LAT : ");
    LonLabel->setText("LON : ");
    HeadingandRangeAction->setEnabled(false);
    OwnPositionKnown = false;
    if (HeadingForm) HeadingForm->ShowNoCurrentPosition();
    // Only the tick on which the fix is lost redraws; later ticks without a position leave the
    // picture alone.
    if (wasKnown && ChartReady && Plot) Redraw();
  }
}

void TChartForm::ClockTimerTimer() {
  TimePanel->setText(ToQ(TimeText(clk::NowLocal()) + " UTC " + TimeText(clk::NowUtc())));
  if (CurrentMap.ChartRedrawRequest != 0) {
    // Reset before the redraw, so a request made while Redraw runs is kept for the next tick.
    CurrentMap.ChartRedrawRequest = 0;
    Redraw();
  }
}

// ---------------------------------------------------------------------------
// Panning and zooming.

void TChartForm::Pan(int32_t dx, int32_t dy) {
  if (busy_) return;
  // One click moves the view by a quarter of its size. With a view from 4 to 5 degrees east, dx -1
  // moves the centre 0.25 degrees west. SetExtent later brings the centre back into range.
  ChartCentreLon += 0.25 * dx * (Extent.East - Extent.West);
  ChartCentreLat += 0.25 * dy * (Extent.North - Extent.South);
  Redraw();
}

void TChartForm::ZoomRadioGroupClick(int32_t item) {
  if (busy_ || item < 0 || item > 5) return;
  ZoomIndex = item + 1;
  Redraw();
}

void TChartForm::ZoomOneButtonClick() {
  if (busy_) return;
  // An exclusive group does not let its checked button be cleared, so exclusivity is lifted for a
  // moment. Zoom index 0 then shows as no radio button checked.
  ZoomButtons->setExclusive(false);
  for (QRadioButton* b : ZoomItems) b->setChecked(false);
  ZoomButtons->setExclusive(true);
  ZoomIndex = 0;
  Redraw();
}

void TChartForm::TabListBox1Click() {
  if (busy_ || !CurrentWaypoints || !TabListBox1->currentItem()) return;
  TWayPointRec* p = CurrentWaypoints->FindByName(FromQ(TabListBox1->currentItem()->text()));
  // A waypoint that is gone or has an invalid position leaves the view where it is.
  if (!p || !IsValidPosition(p->Data.Pos.Lat, p->Data.Pos.Lon, p->Data.Pos.NS, p->Data.Pos.EW)) return;
  ChartCentreLat = PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS);
  ChartCentreLon = PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW);
  Redraw();
}

void TChartForm::TabListBox1RightClick() {
  if (busy_ || !CurrentWaypoints || !TabListBox1->currentItem()) return;
  TWayPointRec* p = CurrentWaypoints->FindByName(FromQ(TabListBox1->currentItem()->text()));
  if (!p) return;
  TWaypointForm form(this);
  form.SetWaypoint(true, p, false, true, true, false);
  RunDialog(form);
}

// ---------------------------------------------------------------------------
// Mouse.

bool TChartForm::eventFilter(QObject* watched, QEvent* event) {
  // Coordinates are pixels of the paint box. Events are only watched: each one still goes on to
  // QDialog's filter at the end.
  if (watched == ChartPaintBox) {
    if (event->type() == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(event);
      ChartMouseMove(m->position().toPoint().x(), m->position().toPoint().y());
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      if (m->button() == Qt::LeftButton) ChartLeftDown(p.x(), p.y());
      else if (m->button() == Qt::RightButton) ChartRightClick(p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) ChartLeftUp(m->position().toPoint().x(), m->position().toPoint().y());
    }
  } else if (watched == ActiveRouteEdit && event->type() == QEvent::MouseButtonPress) {
    // The field is read-only, so a press in it opens the details of the active route instead.
    ActiveRouteEditClick();
  }
  return QDialog::eventFilter(watched, event);
}

void TChartForm::ChartMouseMove(int32_t x, int32_t y) {
  double lat = 0, lon = 0;
  PixelToLatLon(x, y, lat, lon);
  // ClickPoint follows the pointer and also serves as the search position for the name shown in
  // the status bar.
  ClickPoint.Data.Pos = LatLonToPosition(lat, lon);
  std::string text;
  if (CurrentWaypoints) {
    if (TWayPointRec* w = CurrentWaypoints->FindNear(ClickPoint)) text = w->Data.Name;
  }
  // A waypoint near the pointer goes before a ship; AIS targets are tried only when no waypoint
  // gave a name.
  if (text.empty() && AisTargets) {
    if (TAISRec* t = AisTargets->FindNear(ClickPoint.Data.Pos)) text = "AIS - " + t->Report.ShipName;
  }
  SetStatus(text);
  PixelXPanel->setText(ToQ("Pixel " + num::FormatInt(x)));
  PixelYPanel->setText(ToQ(num::FormatInt(y)));
  LatPanel->setText(ToQ(PositionLine(ClickPoint.Data.Pos, true)));
  LonPanel->setText(ToQ(PositionLine(ClickPoint.Data.Pos, false)));
}

void TChartForm::ChartLeftDown(int32_t x, int32_t y) {
  if (busy_) return;
  double lat = 0, lon = 0;
  PixelToLatLon(x, y, lat, lon);
  // A pending move comes first, then a pending GRIB pick; only without either does the press start
  // a drag.
  if (MoveMode) {
    SetMovedPosition(lat, lon);
    return;
  }
  if (GribPickMode) {
    // Ended before the dialog opens, so one menu command gives one pick.
    GribPickMode = false;
    ChartPaintBox->setCursor(Qt::ArrowCursor);
    TGRIBPosDetailsForm form(this);
    form.ShowPositionForecast(CurrentGrib.get(), lat, lon);
    RunDialog(form);
    return;
  }
  DragStart = QPoint(x, y);
  Dragging = true;
}

void TChartForm::ChartLeftUp(int32_t x, int32_t y) {
  if (!Dragging) return;
  Dragging = false;
  DragEnd = QPoint(x, y);
  // A press and release on the same pixel is a plain click and does not move the view.
  if (DragEnd == DragStart || busy_) return;
  const double w = ChartPaintBox->width(), h = ChartPaintBox->height();
  // The chart follows the hand, so the centre moves the other way: 279 pixels to the right in a
  // box of 558 moves it west by half the view's width. Latitude has the opposite sign because
  // pixel rows count downwards.
  ChartCentreLon -= (DragEnd.x() - DragStart.x()) / w * (Extent.East - Extent.West);
  ChartCentreLat += (DragEnd.y() - DragStart.y()) / h * (Extent.North - Extent.South);
  Redraw();
}

TWayPointRec* TChartForm::SelectedPointNode() const {
  // Number 0 means no selection. The flag tells which store the number belongs to, since chart
  // points and waypoints are numbered separately.
  if (SelectedPoint == 0) return nullptr;
  TWayPointClass* store = SelectedIsChartPoint ? ChartPoints.get() : CurrentWaypoints.get();
  return store ? store->FindByNumber(SelectedPoint) : nullptr;
}

void TChartForm::PopupAt(QMenu* menu, int32_t x, int32_t y) {
  menu->popup(ChartPaintBox->mapToGlobal(QPoint(0, 0)) + QPoint(x, y));
}

void TChartForm::ChartRightClick(int32_t x, int32_t y) {
  if (busy_) return;
  double lat = 0, lon = 0;
  PixelToLatLon(x, y, lat, lon);
  ClickPoint.Data.Pos = LatLonToPosition(lat, lon);
  // The old selection is dropped before the search, so a click on empty water can not act on an
  // earlier point.
  SelectedPoint = 0;
  SelectedIsChartPoint = false;
  SelectedTarget = -1;
  if (CurrentWaypoints) {
    if (TWayPointRec* w = CurrentWaypoints->FindNear(ClickPoint)) SelectedPoint = w->Number;
  }
  if (SelectedPoint == 0 && AisTargets) {
    if (TAISRec* t = AisTargets->FindNear(ClickPoint.Data.Pos)) SelectedTarget = t->Report.MMSI;
  }
  // While chart points are shown they alone can be selected: the result of this search replaces a
  // waypoint found above, even when no chart point is near.
  if (ShowChartPoints && ChartPoints) {
    TWayPointRec* c = ChartPoints->FindNear(ClickPoint);
    SelectedPoint = c ? c->Number : 0;
    SelectedIsChartPoint = c != nullptr;
  }
  if (SelectedPoint != 0) {
    // The menu then opens beside the point. Its commands find the point again through
    // SelectedPointNode.
    DeleteLineAction->setVisible(SelectedIsChartPoint);
    PopupAt(PointPopupMenu, x + 20, y + 80);
  } else if (SelectedTarget >= 0 && AisTargets) {
    if (TAISRec* t = AisTargets->FindByMmsi(SelectedTarget)) {
      TAISDetailsForm form(this);
      ShowAisDetails(form, *t, OwnPosition, OwnPositionKnown);
      RunDialog(form);
    }
  } else {
    PopupAt(ChartPopupMenu, 20, 80);
  }
}

// ---------------------------------------------------------------------------
// Point commands.

void TChartForm::SetMovedPosition(double lat, double lon) {
  // The move ends with this click, whether or not the point still exists.
  MoveMode = false;
  TWayPointRec* node = SelectedPointNode();
  if (node) {
    TWayPointClass* store = SelectedIsChartPoint ? ChartPoints.get() : CurrentWaypoints.get();
    store->Move(node, LatLonToPosition(lat, lon));
    store->SetModified();
    // Chart lines run through their points, so the cached lines are out of date once a point has
    // moved.
    lineCache_.Invalidate();
  }
  SelectedPoint = 0;
  SelectedIsChartPoint = false;
  Redraw();
}

void TChartForm::MoveClick() {
  // Nothing moves yet: the next left press on the chart gives the new position in ChartLeftDown.
  if (SelectedPointNode()) MoveMode = true;
}

void TChartForm::PropertiesClick() {
  TWayPointRec* node = SelectedPointNode();
  if (!node) return;
  const bool chart = SelectedIsChartPoint;
  // The number and the store are kept in locals because the selection fields are reset below,
  // before the result is used.
  const int32_t number = SelectedPoint;
  TWayPointRec copy;
  CopyWaypoint(node, &copy);
  // The dialog runs its own event loop, in which this window can be destroyed. The pointer then
  // turns null and no member may be touched any more.
  QPointer<TChartForm> self(this);
  TWaypointForm form(this);
  form.SetWaypoint(true, &copy, false, false, false, true);
  const int result = RunDialog(form);
  if (!self) return;
  SelectedPoint = 0;
  SelectedIsChartPoint = false;
  if (result != QDialog::Accepted) return;
  form.GetWaypoint(copy, nullptr);
  // The point may have gone while the dialog ran: look it up again.
  TWayPointClass* store = chart ? ChartPoints.get() : CurrentWaypoints.get();
  TWayPointRec* again = store ? store->FindByNumber(number) : nullptr;
  if (!again) return;
  // Of the edited copy only the position is written back.
  store->Move(again, copy.Data.Pos);
  store->SetModified();
  lineCache_.Invalidate();
  Redraw();
}

void TChartForm::DeleteLineClick() {
  if (!SelectedIsChartPoint || !ChartLines) return;
  TWayPointRec* node = SelectedPointNode();
  SelectedPoint = 0;
  SelectedIsChartPoint = false;
  if (!node) return;
  // Deletes one line that uses the point, not the point itself. A point without a line ends the
  // command quietly.
  TRouteRec* line = ChartLines->FindUsingWaypoint(node->Number);
  if (!line) return;
  // Kept as a number because the question runs events, after which the line's pointer may no
  // longer be valid.
  const int32_t lineNumber = line->Number;
  if (!prompt::AskYesNoDestructive("Found chartpoint " + num::FormatInt(node->Number) +
                        " in line : " + num::FormatInt(lineNumber) + "\r" + "\r" + "Delete this chart line ?"))
    return;
  if (!ChartLines) return;
  ChartLines->Delete(lineNumber);
  ChartLines->SetModified();
  lineCache_.Invalidate();
  Redraw();
}

// ---------------------------------------------------------------------------
// Route tree.

void TChartForm::SetActiveRoute(TRouteRec* route) {
  // Compared at the end, so selecting the same route again refreshes the texts and the GPS window
  // without a redraw.
  const uint64_t before = ActiveRouteId;
  // A route counts as active only while the route store exists; otherwise the Id is 0, the value
  // for none.
  ActiveRouteId = route && CurrentRoutes ? route->Id : 0;
  if (route && CurrentRoutes) {
    TreeView1->setToolTip(
        Hint(MonthDateText(route->When) + ", " + CurrentRoutes->FromToText(route, 2) + "\r" + kTreeHint));
    ActiveRouteEdit->setText(ToQ(CurrentRoutes->FromToText(route, 0)));
    ActiveRouteName = route->Name;
  } else {
    TreeView1->setToolTip(kTreeHint);
    ActiveRouteEdit->clear();
    ActiveRouteName.clear();
  }
  if (PositionForm) PositionForm->SetActiveRouteNode(ActiveRoute());
  if (ActiveRouteId != before) Redraw();
}

TRouteRec* TChartForm::ActiveRoute() const {
  // Looked up at each call rather than kept as a pointer, so a deleted route gives null.
  return CurrentRoutes && ActiveRouteId != 0 ? CurrentRoutes->FindById(ActiveRouteId) : nullptr;
}

void TChartForm::TreeView1Click() {
  QTreeWidgetItem* item = TreeView1->currentItem();
  TRouteRec* route = nullptr;
  // Year and month nodes carry no Id. Choosing one of them, or nothing, clears the active route.
  if (item && CurrentRoutes && item->data(0, Qt::UserRole).isValid())
    route = CurrentRoutes->FindById(item->data(0, Qt::UserRole).toULongLong());
  SetActiveRoute(route);
}

void TChartForm::TreeView1RightClick() {
  if (busy_) return;
  // The node under the pointer becomes the active route first, since the details are those of the
  // active route.
  TreeView1Click();
  ActiveRouteEditClick();
}

void TChartForm::ActiveRouteEditClick() {
  if (busy_ || !CurrentRoutes) return;
  TRouteRec* route = ActiveRoute();
  if (!route) return;
  QPointer<TChartForm> self(this);
  TRouteDetailsForm form(this);
  form.SetRoute(*route, false);
  const int result = RunDialog(form);
  if (!self || result != QDialog::Accepted || !CurrentRoutes) return;
  // Looked up again: the store may have changed while the dialog was open.
  route = ActiveRoute();
  if (!route) return;
  bool changed = false;
  form.GetRoute(*route, changed);
  // An accepted dialog without changes neither marks the store modified nor redraws.
  if (changed) {
    CurrentRoutes->SetModified();
    Redraw();
  }
}

// ---------------------------------------------------------------------------
// Copy and upload of the visible chart.

void TChartForm::FreeVisible() {
  VisiblePoints.reset();
  VisibleLines.reset();
}

void TChartForm::CollectVisibleChart(const std::string& fileName) {
  // Collects what the view shows into two temporary stores, which the caller releases with
  // FreeVisible. SetExtent also draws the graticule on the plot, so both callers redraw
  // afterwards. Points and lines are collected before the lines are compressed.
  VisiblePoints = std::make_unique<TWayPointClass>(false, fileName, 1);
  VisibleLines = std::make_unique<TRouteClass>(false, fileName, 1);
  SetExtent();
  CollectVisible(Extent, *VisiblePoints, *VisibleLines);
  CompressChartLines(VisiblePoints.get(), VisibleLines, 0, 0);
}

void TChartForm::CopyvisiblecharttoFileClick() {
  prompt::FileChoice choice;
  choice.caption = "Save chart as";
  choice.filter = "GPS chart (*.cht)|*.CHT";
  choice.defaultExt = "CHT";
  choice.folder = WorkingDir;
  choice.confirmOverwrite = false;  // asked below
  // Cancelling or an empty name ends here, before anything is collected.
  if (!prompt::Current() || !prompt::Current()->SaveFile(choice) || choice.fileName.empty()) return;
  // A chart file, whatever name was typed: the held-file and overwrite
  // questions are about the file written.
  const std::string path = paths::WithExt(choice.fileName, ".CHT");
  // The copy holds only the view: over a file the program holds (the open
  // chart, the wind farms, the rigs) it would lose the rest, and the stores
  // would not know.
  if (IsHeldFile(path)) {
    prompt::Error("The open chart is kept in " + path + "\rA copy of the view can not replace it: choose another file");
    return;
  }
  if (tf::FileExists(path) && !prompt::AskYesNoDestructive("File already exists, overwrite ?")) return;
  tf::MayReplace(path);  // replaced as the user chose
  CollectVisibleChart(path);
  if (!SaveDataFile(path, *VisiblePoints, *VisibleLines))  // one file, one box
    SaveReport::NotWritten("Error writing chartpoints to disk !\rError writing chartlines to disk !", path);
  Redraw();
  FreeVisible();
}

bool TChartForm::CheckCable() {
  // Only a port opened by this check is closed again; one that was open already stays open.
  bool opened = false;
  if (!SerialPortNG1->Active()) opened = SerialPortNG1->Open();
  SerialLinePort port(*SerialPortNG1);
  QPointer<TChartForm> self(this);
  // The wait processes events, through which the port's signals can set PortActivity. The status
  // text is written only while the window still exists.
  const bool seen = WaitForLink(
      port, [this] { return PortActivity; },
      [this, self](const std::string& s) {
        if (self) SetStatus(s);
      });
  if (opened) SerialPortNG1->Close();
  if (!seen) prompt::Error(ports::NoGpsDataText(GpsConnection.Com.port));
  return seen;
}

bool TChartForm::OpenUploadPort() {
  // A successful check is remembered, so later uploads from this window go straight to opening the
  // port.
  if (!CableConnected) CableConnected = CheckCable();
  if (!CableConnected) return false;
  SetStatus("cable connected");
  if (!SerialPortNG1->Active()) SerialPortNG1->Open();
  // In test mode a send log is opened with the port; ClosePort closes it.
  if (TestMode != 0) {
    OpenSendLog();
    WriteSendLog("sending CHARTPOINTS");
  }
  // The result is the real state of the port, so a failed Open is seen by the caller.
  return SerialPortNG1->Active();
}

void TChartForm::ClosePort() {
  // May be called when the port never opened, as after a failed OpenUploadPort; the log is closed
  // in that case too.
  if (SerialPortNG1->Active()) SerialPortNG1->Close();
  if (TestMode != 0) CloseSendLog();
}

void TChartForm::SendvisiblecharttoGPSClick() {
  // Holds busy_ for the whole command. Questions and waits process events, so clicks arrive
  // meanwhile; the other handlers test busy_, and FormClose turns a close into a request to stop
  // the upload.
  ewait::ReentryGuard guard(busy_);
  if (!guard.entered()) return;
  if (GpsConnection.Com.DeviceType != 1) {
    prompt::Error("Option only available for Norvik QL880 GPS-type");
    return;
  }
  if (prompt::Ask(prompt::Kind::Information,
                  "To start uploading activate ENTER CHART OUTLINE on the Norvik QL880:\r- press menu button\r- "
                  "select PLOTTER MENU or press 4\r- select ENTER CHART or press 5\r- start uploading the OCL "
                  "(Outline Chart Ledger) data\r- after upload select SAVE CHART OUTLINE on the Norvik QL880\r\rDo "
                  "you want to start uploading the current chart view to the GPS ?",
                  prompt::Yes | prompt::No) != prompt::Answer::Yes)
    return;
  // The stores need no file name, because this copy is sent and never saved.
  CollectVisibleChart("");
  Redraw();
  // The limit is tested after compression, on the points that would really be sent.
  if (VisiblePoints->Count > OutlineUploadLimit) {
    prompt::Error("Too many points (max 250) or lines (max 20) for this device");
    FreeVisible();
    return;
  }
  if (!OpenUploadPort()) {
    prompt::Error("Check the connection with the GPS device");
    ClosePort();
    FreeVisible();
    return;
  }
  SerialLinePort port(*SerialPortNG1);
  SendLinePaced(port, " ");
  // Answering No skips the transfer only; the port is closed and the copy released below either
  // way.
  if (prompt::AskYesNo("Start uploading " + num::FormatInt(VisiblePoints->Count) + " points and " +
                       num::FormatInt(VisibleLines->Count) + " lines ?")) {
    UploadOutlineShowingProgress(port, *VisiblePoints, *VisibleLines);
  }
  ClosePort();
  FreeVisible();
}

// ---------------------------------------------------------------------------
// Side panel commands.

void TChartForm::ConnectGpsButtonClick() {
  if (busy_) return;
  ConnectGps(ActiveRoute(), this);
}

void TChartForm::ViewTrackButtonClick() {
  if (busy_) return;
  if (!CurrentTrack) {
    prompt::Info("No track data registered");
    return;
  }
  if (CurrentTrack->Count == 0) {
    prompt::Info("No track data stored");
    return;
  }
  // The track window may run long enough for this window to be destroyed, so it is tested before
  // the redraw.
  QPointer<TChartForm> self(this);
  {
    // The inner block destroys the track window before the chart is drawn again.
    TTrackDetailsForm form(this);
    form.ShowTrack();
    RunDialog(form);
  }
  // The window may have removed fixes.
  if (self) Redraw();
}

void TChartForm::AisDataButtonClick() {
  if (busy_) return;
  if (!AisTargets) {
    prompt::Info("No AIS data received");
    return;
  }
  if (AisTargets->Count == 0) {
    prompt::Info("No AIS records stored.");
    return;
  }
  TAIS form(this);
  RunDialog(form);
}

void TChartForm::TrackMenuButtonClick() {
  if (busy_) return;
  // The menu opens at the upper right corner of the GPS box, whatever the position of the pointer.
  TrackPopupMenu->popup(GpsGroupBox->mapToGlobal(QPoint(GpsGroupBox->width(), 0)));
}

void TChartForm::SaveTRACKasClick() {
  if (CurrentTrack && CurrentTrack->Count > 0) SaveTrackAs();
}

void TChartForm::LoadTRACKfromClick() {
  if (!CurrentTrack) {
    prompt::Info("No current memory for TrackPoints.");
    return;
  }
  QPointer<TChartForm> self(this);
  LoadTrackFromFile();
  if (!self) return;
  // The cache was built from the former track; without this its old course could still be drawn.
  trackCache_.Invalidate();
  Redraw();
}

void TChartForm::ClearTRACKdataClick() {
  QPointer<TChartForm> self(this);
  ClearTrackData();
  if (!self) return;
  // As after loading: the cached course must go along with the fixes.
  trackCache_.Invalidate();
  Redraw();
}

void TChartForm::HideWaypointsClick() {
  HideWaypoints = !HideWaypoints;
  HideWaypointsAction->setText(HideWaypoints ? "Show Waypoints" : "Hide Waypoints");
  Redraw();
}

void TChartForm::HideNamesClick() {
  HideNames = !HideNames;
  HideNamesAction->setText(HideNames ? "Show Names" : "Hide Names");
  Redraw();
}

void TChartForm::HideTrackPointsClick() {
  ShowTrack = !ShowTrack;
  HideTrackPointsAction->setText(ShowTrack ? "Hide Track Points" : "Show Track Points");
  Redraw();
}

void TChartForm::HideAISdataClick() {
  HideAis = !HideAis;
  // The caption is turned with the flag, so it again offers the opposite of the present state.
  HideAISdataAction->setText(HideAis ? "Show AIS data" : "Hide AIS data");
  Redraw();
}

void TChartForm::ShowChartPointsClick() {
  ShowChartPoints = !ShowChartPoints;
  ShowChartPointsAction->setText(ShowChartPoints ? "Hide Chart Points" : "Show Chart Points");
  Redraw();
}

void TChartForm::ShowGRIBdataClick() {
  // Switching off needs no data. Switching on may first offer to load some, and the layer stays
  // off if there is still none afterwards or no forecast could be selected.
  if (ShowGrib) {
    ShowGrib = false;
    ShowGRIBdataAction->setText("Show GRIB data");
    Redraw();
    return;
  }
  QPointer<TChartForm> self(this);
  if ((!CurrentGrib || CurrentGrib->Count() == 0) && prompt::AskYesNo("No GRIB data loaded, connect to internet ?")) {
    RunGribLoader(this);
    if (!self) return;
  }
  if (!CurrentGrib || CurrentGrib->Count() == 0) return;
  // A list that is filled already is kept, so the forecast chosen in it stays current.
  if (GRIBListBox->count() == 0) FillGribList();
  QListWidgetItem* item = GRIBListBox->currentItem() ? GRIBListBox->currentItem() : GRIBListBox->item(0);
  if (item) SelectGribRecord(FromQ(item->text()));
  if (!SelectedGrib.empty()) {
    ShowGrib = true;
    ShowGRIBdataAction->setText("Hide GRIB data");
    Redraw();
  }
}

void TChartForm::ShowGRIBdataforthispositionClick() {
  if (!CurrentGrib || CurrentGrib->Count() == 0) return;
  // The next left press on the chart opens the forecast for that spot, and the cross cursor shows
  // that it is awaited.
  GribPickMode = true;
  ChartPaintBox->setCursor(Qt::CrossCursor);
}

void TChartForm::GRIBListBoxClick() {
  if (busy_) return;
  // Without a current item the first of the list is taken; an empty list ends the handler.
  QListWidgetItem* item = GRIBListBox->currentItem() ? GRIBListBox->currentItem() : GRIBListBox->item(0);
  if (!item) return;
  SelectGribRecord(FromQ(item->text()));
  // With the layer hidden the choice is only remembered, and drawn when the layer is switched on.
  if (ShowGrib) Redraw();
}

void TChartForm::GRIBListBoxRightClick() {
  if (busy_) return;
  QPointer<TChartForm> self(this);
  RunGribLoader(this);
  if (!self) return;
  // The loader can leave no data at all; the list, the caption and the selection are then emptied
  // together.
  if (!CurrentGrib || CurrentGrib->Count() == 0) {
    ClearGribList();
    Redraw();
    return;
  }
  ShowGrib = true;
  ShowGRIBdataAction->setText("Hide GRIB data");
  // Refilling clears the current item, so the handler called next selects the first forecast of
  // the list.
  FillGribList();
  GRIBListBoxClick();
  Redraw();
}

void TChartForm::LoadGribButtonClick() {
  if (busy_) return;
  QPointer<TChartForm> self(this);
  RunGribLoader(this);
  if (!self) return;
  if (!CurrentGrib || CurrentGrib->Count() == 0) {
    // This setting lives outside the window, so the next chart window also starts with its GRIB
    // command disabled.
    GribAvailable = false;
    ClearGribList();
    Redraw();
    return;
  }
  GribAvailable = true;
  FillGribList();
  // Unlike the right click on the list, this picks the oldest record of the data, not the first
  // item of the sorted list.
  SelectedGrib = CurrentGrib->Oldest()->forecast;
  ShowGribTimes();
  ShowGrib = true;
  ShowGRIBdataAction->setText("Hide GRIB data");
  Redraw();
}

void TChartForm::MarkALLWaypointsforuploadtoGPSClick() {
  if (!CurrentWaypoints) return;
  // The marks are set on the waypoints without SetModified, so marking alone does not ask for a
  // save.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) p->Upload = true;
}

void TChartForm::UNMarkALLWaypointsandRoutesforuploadtoGPSClick() {
  if (CurrentWaypoints) CurrentWaypoints->ClearUploadMarks();
  if (CurrentRoutes) CurrentRoutes->ClearUploadMarks();
}

void TChartForm::MarkVISIBLEWaypointsforuploadtoGPSClick() {
  if (!CurrentWaypoints) return;
  // Inside takes latitude before longitude. Waypoints outside the view keep the mark they had.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    if (Extent.Inside(PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS),
                      PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW)))
      p->Upload = true;
}

void TChartForm::UNMarkVISIBLEWaypointsforuploadtoGPSClick() {
  if (!CurrentWaypoints) return;
  // Marks outside the view are left alone, so a selection can be built up from several views.
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer)
    if (Extent.Inside(PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS),
                      PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW)))
      p->Upload = false;
}

void TChartForm::HeadingandRangeClick() {
  // Both tests are needed: the flag is up to a second old, and the fix may have expired since the
  // last tick.
  if (!OwnPositionKnown || !NavPositionCurrent(CurrentMap.NavState)) return;
  // A copy, because ClickPoint goes on following the pointer while the target has to stay where it
  // was chosen.
  TargetPoint = ClickPoint;
  THeadingForm* tool = EnsureHeadingForm(this);
  if (Plot) {
    const NavStateRec& nav = CurrentMap.NavState;
    Plot->SetLineStyle(1, 1, 12);
    // Arrow takes longitude before latitude for both ends, from the ship to the target.
    Plot->Arrow(0, nav.LonDeg, nav.LatDeg, PosTextToDegrees(ClickPoint.Data.Pos.Lon, ClickPoint.Data.Pos.EW),
                PosTextToDegrees(ClickPoint.Data.Pos.Lat, ClickPoint.Data.Pos.NS), -1, -1);
  }
  tool->ShowHeadingAndRange(OwnPosition, ClickPoint.Data.Pos);
  tool->show();
}

void TChartForm::SAILplanClick() {
  QPointer<TChartForm> self(this);
  TSailPlanForm form(this);
  form.LoadSailPlan(CurrentMap.SailPlan);
  RunDialog(form);
  // The plan is taken over however the dialog was ended; its result is not asked.
  if (self) CurrentMap.SailPlan = SailPlanChoice;
}

// ---------------------------------------------------------------------------
// Closing.

bool TChartForm::FormClose() {
  // A missing plot marks a window that has been closed. The test is needed because QDialog's close
  // handling calls done, so one close can come here twice.
  if (!Plot) return true;  // closed already
  if (busy_) {
    // An upload stops after its point and says how many went.
    CancelOutlineUpload();
    // The close is refused for now; the user can close the window once the upload has ended.
    return false;
  }
  if (PositionForm && PositionForm == sharedGps_) {
    // Shared with the window that had it: it stays and goes on (not while
    // its cable check waits, as below).
    if (PositionForm->CableCheckIdle == 0) return false;
    // Given back to its former parent before this window goes, since Qt destroys children with
    // their parent. It is shown again because setParent hides it.
    PositionForm->setParent(sharedGpsParent_, PositionForm->windowFlags());
    PositionForm->show();
  } else if (PositionForm) {
    // The GPS window refuses while its cable check waits: so does this one.
    if (!PositionForm->close()) return false;
    delete PositionForm;
  }
  sharedGps_ = nullptr;
  HeadingandRangeAction->setEnabled(false);
  OwnPositionKnown = false;
  // From here on the close is certain. The refusals stand above, so a refused close leaves the
  // port, timers and plot in use.
  ClosePort();
  ReleaseHeadingForm();
  // Zoom and centre are kept outside the window, and the next one starts from them in its
  // constructor.
  LineChartZoom = ZoomIndex;
  LineChartLat = ChartCentreLat;
  LineChartLon = ChartCentreLon;
  // The timers stop before the plot goes, so no tick can ask for drawing on a closed window.
  PositionTimer->stop();
  ClockTimer->stop();
  Plot.reset();
  ChartReady = false;
  return true;
}

void TChartForm::closeEvent(QCloseEvent* event) {
  if (CloseAllowed(event, FormClose())) QDialog::closeEvent(event);
}

void TChartForm::done(int result) {
  // Escape and the dialog's own endings pass here without a close event, so the same refusals
  // apply to them.
  if (!FormClose()) return;
  QDialog::done(result);
}

// ---------------------------------------------------------------------------

void ShowLineChartWindow(QWidget* parent, const std::string& caption) {
  if (!LineChartOpen) return;
  // Building the window takes a while. The events are processed so that the load panel is really
  // painted before the work begins.
  SendMainMessage(MsgShowLoadPanel, 4);
  ewait::ProcessEvents();
  TChartForm form(parent);
  form.Prepare(caption);
  // Taken away before the modal run, which returns only when the chart is closed.
  SendMainMessage(MsgHideLoadPanel);
  RunDialog(form);
}
