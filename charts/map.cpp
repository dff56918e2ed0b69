#include "charts/map.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "charts/ChartImage.h"
#include "charts/MapCalc.h"
#include "charts/MapCatalogue.h"
#include "charts/MapCommands.h"
#include "charts/MapProperties.h"
#include "charts/MapRoutes.h"
#include "charts/MapSet.h"
#include "charts/MapTools.h"
#include "charts/SubFrameProperties.h"
#include "charts/heading.h"
#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/MainMessages.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GRIBdetails.h"
#include "grib/GribDisplay.h"
#include "grib/GribLoad.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "link/AISDetails.h"
#include "link/AISForm.h"
#include "link/Position.h"
#include "plot/plot.h"
#include "records/ChartRefresh.h"
#include "records/routedetails.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "records/waypoint.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/Waitfrm.h"
#include "ui/waitcursor.h"

QPointer<TMapForm> MapForm;

namespace {

const char* const PageNames[] = {"Digitize", "Setup", "View", "Data", "Range", "Frames", "Grib"};

const char* const EstimatedCaptions[] = {"off", "15 minutes", "30 minutes", "45 minutes", "60 minutes"};
constexpr double EstimatedHours[] = {0, 0.25, 0.5, 0.75, 1.0};

std::string UpperExt(const std::string& path) {
  std::string ext = paths::ExtractFileExt(path);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text = "0") {
  auto* e = new QLineEdit(QString::fromLatin1(text), parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
  auto* c = new QCheckBox(QString::fromLatin1(text), parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
  auto* g = new QGroupBox(QString::fromLatin1(title), parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

// Local time in the long time format "h:mm:ss"; UTC as "hh:mm:ss".
std::string TimeText(TDateTime t, bool leadingZero) {
  int h = 0, m = 0, s = 0, ms = 0;
  dt::DecodeTime(t, h, m, s, ms);
  auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
  return (leadingZero || h >= 10 ? two(h) : num::FormatInt(h)) + ":" + two(m) + ":" + two(s);
}

class ProgressScope {
 public:
  ProgressScope() {
    if (WaitCursor) {
      WaitCursor->BusyHourGlass();
      busy_ = true;
    }
    if (!WaitForm) {
      new TWaitForm();
      created_ = true;
    }
    WaitForm->Setup(0, 100, "");
  }
  ~ProgressScope() {
    if (WaitForm) delete WaitForm;
    if (busy_ && WaitCursor) WaitCursor->Restore();
  }
  void Step(const char* text, int position) {
    if (WaitForm) WaitForm->ShowStep(text, position);
  }

 private:
  bool busy_ = false;
  bool created_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation.

TMapForm::TMapForm(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setObjectName(QStringLiteral("MapForm"));
  setWindowTitle(QStringLiteral("Chart "));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 700);
  BuildControls();
  BuildMenus();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TMapForm::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(2000);
  Timer2->setSingleShot(true);
  connect(Timer2, &QTimer::timeout, this, &TMapForm::Timer2Timer);
  positionTimer = new QTimer(this);
  positionTimer->setObjectName(QStringLiteral("positionTimer"));
  positionTimer->setInterval(10000);
  connect(positionTimer, &QTimer::timeout, this, &TMapForm::positionTimerTimer);
  Timer3 = new QTimer(this);
  Timer3->setObjectName(QStringLiteral("Timer3"));
  Timer3->setInterval(1000);
  connect(Timer3, &QTimer::timeout, this, &TMapForm::Timer3Timer);
  ClockTimer = new QTimer(this);
  ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
  ClockTimer->setInterval(1000);
  connect(ClockTimer, &QTimer::timeout, this, &TMapForm::ClockTimerTimer);

  connect(CalPickULButton, &QPushButton::clicked, this, [this] { CalPickClick(true); });
  connect(CalPickLRButton, &QPushButton::clicked, this, [this] { CalPickClick(false); });
  connect(CalDetailsULButton, &QPushButton::clicked, this, [this] { CalDetailsClick(true); });
  connect(CalDetailsLRButton, &QPushButton::clicked, this, [this] { CalDetailsClick(false); });
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { RangePickClick(true); });
  connect(SpeedButton5, &QPushButton::clicked, this, [this] { RangePickClick(false); });
  connect(SpeedButton6, &QPushButton::clicked, this, [this] { FramePickClick(true); });
  connect(SpeedButton7, &QPushButton::clicked, this, [this] { FramePickClick(false); });
  connect(SpeedButton3, &QPushButton::clicked, this, &TMapForm::SpeedButton3Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TMapForm::BitBtn3Click);
  for (QLineEdit* e : {Edit5, Edit6}) {
    connect(e, &QLineEdit::textChanged, this, [this, e] { StartNumberChanged(e); });
    connect(e, &QLineEdit::editingFinished, this, [this, e] { StartNumberExit(e); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("EscapeShortcut"));
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TMapForm::DigitiserEscape);
  connect(PopItem("OpenActiveFrame1"), &QAction::triggered, this, &TMapForm::OpenActiveFrameClick);
  connect(PopItem("ActiveFrameProperties1"), &QAction::triggered, this, &TMapForm::ActiveFrameProperties1Click);
  Panel4->installEventFilter(this);
  ConnectCommands();
  connect(NewWaypointItem, &QAction::triggered, this, &TMapForm::NewWaypointClick);
  connect(NewWaypointPopItem, &QAction::triggered, this, &TMapForm::NewWaypointClick);
  connect(NewWaypointButton, &QPushButton::clicked, this, &TMapForm::NewWaypointClick);

  // FormCreate.
  CurrentMap.OpenChartOnStart = 0;
  ActiveRouteName.clear();
  SelectedWaypoint = nullptr;
  SelectedForecast.clear();
  OwnPositionKnown = false;
  ButtonDown = false;
  const std::string digitize = paths::Join(paths::ProgramDir(), "digitize.cht");
  DigitizedPoints = std::make_unique<TWayPointClass>(false, digitize, 1);
  DigitizedLines = std::make_unique<TRouteClass>(false, digitize, 1);
  MapForm = this;
  // Every replacement of the stores reaches the window on the manager's path.
  previousStoresHook_ = SetStoresReplacedHook([] { RefreshChart(ChartRefreshKind::Stores); });
  routesRenamedListener_ = AddRoutesRenamedListener([this](const TRouteClass& routes) {
    if (&routes == CurrentRoutes.get()) ActiveRouteRenamed();
  });

  Timer1->start();
  positionTimer->start();
  Timer3->start();
  ClockTimer->start();
}

TMapForm::~TMapForm() {
  // FormDestroy.
  DigitizedPoints.reset();
  DigitizedLines.reset();
  SetStoresReplacedHook(std::move(previousStoresHook_));
  RemoveRoutesRenamedListener(routesRenamedListener_);
  if (MapForm == this) MapForm = nullptr;
}

QAction* TMapForm::Item(QMenu* menu, const char* name, const char* caption) {
  auto* a = new QAction(QString::fromLatin1(caption), this);
  a->setObjectName(QString::fromLatin1(name));
  menu->addAction(a);
  return a;
}

QAction* TMapForm::FindAction(const std::string& caption) const {
  for (QAction* a : findChildren<QAction*>())
    if (FromQ(a->text()) == caption) return a;
  return nullptr;
}

void TMapForm::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QHBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);

  // The view with its scroll bars.
  auto* viewBox = new QWidget(central);
  auto* grid = new QGridLayout(viewBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  MapImage = new TPaintBox(viewBox);
  MapImage->setObjectName(QStringLiteral("MapImage"));
  MapImage->SetColor(Qt::white);
  MapImage->setMouseTracking(true);
  MapImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  MapImage->installEventFilter(this);
  HorScrollBar = new QScrollBar(Qt::Horizontal, viewBox);
  HorScrollBar->setObjectName(QStringLiteral("HorScrollBar"));
  VerScrollBar = new QScrollBar(Qt::Vertical, viewBox);
  VerScrollBar->setObjectName(QStringLiteral("VerScrollBar"));
  grid->addWidget(MapImage, 0, 0);
  grid->addWidget(VerScrollBar, 0, 1);
  grid->addWidget(HorScrollBar, 1, 0);
  connect(HorScrollBar, &QScrollBar::valueChanged, this, &TMapForm::HorScrollChanged);
  connect(VerScrollBar, &QScrollBar::valueChanged, this, &TMapForm::VerScrollChanged);
  outer->addWidget(viewBox, 1);

  // The tool panel.
  Panel2 = new QWidget(central);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedWidth(300);
  auto* side = new QVBoxLayout(Panel2);
  side->setContentsMargins(2, 2, 2, 2);
  PageControl1 = new QTabWidget(Panel2);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  DigitizePage = BuildDigitizePage();
  SetupPage = BuildSetupPage();
  ViewPage = BuildViewPage();
  DataPage = BuildDataPage();
  RangePage = BuildRangePage();
  FramesPage = BuildFramesPage();
  GribPage = BuildGribPage();
  QWidget* pages[] = {DigitizePage, SetupPage, ViewPage, DataPage, RangePage, FramesPage, GribPage};
  for (int i = 0; i < 7; ++i) {
    pages[i]->setObjectName(QString::fromLatin1(PageNames[i]) + "Page");
    PageControl1->addTab(pages[i], QString::fromLatin1(PageNames[i]));
  }
  PageControl1->setCurrentIndex(mappage::Data);
  LastPageIndex = mappage::Data;
  connect(PageControl1, &QTabWidget::currentChanged, this, &TMapForm::PageChanged);
  side->addWidget(PageControl1, 1);
  side->addWidget(BuildPanel4());
  outer->addWidget(Panel2);
  Panel2->hide();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(StatusBar1);
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    StatusPanels[i] = Label(StatusBar1, ("StatusPanel" + std::to_string(i)).c_str());
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(StatusPanels[i], i == 1 ? 1 : 0);
  }
  StatusPanels[0]->setText(QStringLiteral("Digitised Map"));
  StatusPanels[2]->setText(QStringLiteral("x="));
  StatusPanels[3]->setText(QStringLiteral("y="));
  StatusPanels[5]->setText(QStringLiteral("LAT"));
  StatusPanels[7]->setText(QStringLiteral("LON"));
}

QWidget* TMapForm::BuildDigitizePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  DigitizePanel = new QWidget(page);
  DigitizePanel->setObjectName(QStringLiteral("DigitizePanel"));
  auto* d = new QVBoxLayout(DigitizePanel);
  nPointslabel = Label(DigitizePanel, "nPointslabel", "Points : 0");
  TabListBox1 = new TTabListBox(DigitizePanel);
  TabListBox1->setObjectName(QStringLiteral("TabListBox1"));
  nLinesLabel = Label(DigitizePanel, "nLinesLabel", "Lines : 0");
  TabListBox2 = new TTabListBox(DigitizePanel);
  TabListBox2->setObjectName(QStringLiteral("TabListBox2"));
  SpeedButton3 = Button(DigitizePanel, "SpeedButton3", "Start");
  SpeedButton3->setToolTip(QStringLiteral("Select a point with mouse "));
  auto* start = Group(DigitizePanel, "StartNumberGroup", "Start number");
  auto* s = new QHBoxLayout(start);
  Edit5 = Edit(start, "Edit5", "1");
  Edit6 = Edit(start, "Edit6", "1");
  for (QLineEdit* e : {Edit5, Edit6}) {
    e->setToolTip(QStringLiteral("empty this field for auto numbering"));
    s->addWidget(e);
  }
  BitBtn3 = Button(DigitizePanel, "BitBtn3", "Help");
  for (QWidget* w : std::initializer_list<QWidget*>{nPointslabel, TabListBox1, nLinesLabel, TabListBox2, SpeedButton3,
                                                    start, BitBtn3})
    d->addWidget(w);
  NotYetCalibratedLabel = Label(page, "NotYetCalibratedLabel", "Not yet\ncalibrated");
  v->addWidget(DigitizePanel);
  v->addWidget(NotYetCalibratedLabel);
  DigitizePanel->hide();
  return page;
}

QWidget* TMapForm::BuildSetupPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  UpperLeftGroup = Group(page, "UpperLeftGroup", "Upper Left");
  LowerRightGroup = Group(page, "LowerRightGroup", "Lower Right");
  Edit1 = Edit(UpperLeftGroup, "Edit1");
  Edit2 = Edit(UpperLeftGroup, "Edit2");
  CalPickULButton = Button(UpperLeftGroup, "CalPickULButton", "Pick");
  CalDetailsULButton = Button(UpperLeftGroup, "CalDetailsULButton", "Details");
  Edit3 = Edit(LowerRightGroup, "Edit3");
  Edit4 = Edit(LowerRightGroup, "Edit4");
  CalPickLRButton = Button(LowerRightGroup, "CalPickLRButton", "Pick");
  CalDetailsLRButton = Button(LowerRightGroup, "CalDetailsLRButton", "Details");
  auto* ul = new QGridLayout(UpperLeftGroup);
  ul->addWidget(Edit1, 0, 0);
  ul->addWidget(Edit2, 0, 1);
  ul->addWidget(CalPickULButton, 1, 0);
  ul->addWidget(CalDetailsULButton, 1, 1);
  auto* lr = new QGridLayout(LowerRightGroup);
  lr->addWidget(Edit3, 0, 0);
  lr->addWidget(Edit4, 0, 1);
  lr->addWidget(CalPickLRButton, 1, 0);
  lr->addWidget(CalDetailsLRButton, 1, 1);
  CalibrateRadioGroup = Group(page, "CalibrateRadioGroup", "");
  auto* cr = new QHBoxLayout(CalibrateRadioGroup);
  CalibrateNew = new QRadioButton(QStringLiteral("new"), CalibrateRadioGroup);
  CalibrateNew->setObjectName(QStringLiteral("CalibrateNew"));
  CalibrateDone = new QRadioButton(QStringLiteral("done"), CalibrateRadioGroup);
  CalibrateDone->setObjectName(QStringLiteral("CalibrateDone"));
  CalibrateNew->setChecked(true);
  cr->addWidget(CalibrateNew);
  cr->addWidget(CalibrateDone);
  connect(CalibrateNew, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !resetting_) CalibrateRadioChanged(true);
  });
  LinearScaleCheckBox = Check(page, "LinearScaleCheckBox", "linear scale");
  for (QWidget* w :
       std::initializer_list<QWidget*>{UpperLeftGroup, LowerRightGroup, CalibrateRadioGroup, LinearScaleCheckBox})
    v->addWidget(w);
  v->addStretch();
  return page;
}

QWidget* TMapForm::BuildViewPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  ZoomRadioGroup = Group(page, "ZoomRadioGroup", "zoom");
  ZoomButtons = new QButtonGroup(this);
  auto* zg = new QGridLayout(ZoomRadioGroup);
  for (int i = 0; i < static_cast<int>(ZoomTable.size()); ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(ZoomTable[static_cast<size_t>(i)].Caption), ZoomRadioGroup);
    r->setObjectName(QStringLiteral("ZoomRadio%1").arg(i));
    ZoomButtons->addButton(r, i);
    zg->addWidget(r, i % 5, i / 5);
  }
  ZoomButtons->button(DefaultZoomIndex)->setChecked(true);
  connect(ZoomButtons, &QButtonGroup::idClicked, this, &TMapForm::ZoomChanged);
  WayPointsCheckBox = Check(page, "WayPointsCheckBox", "WayPoints");
  NamesCheckBox = Check(page, "NamesCheckBox", "Names");
  TrackPointsCheckBox = Check(page, "TrackPointsCheckBox", "TrackPoints");
  CalibrationCheckBox = Check(page, "CalibrationCheckBox", "Calibration");
  for (QCheckBox* c : {WayPointsCheckBox, TrackPointsCheckBox})
    connect(c, &QCheckBox::clicked, this, [this] {
      if (!CurrentMap.RepaintSuppressed) RedrawChart();
    });
  connect(NamesCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      CurrentMap.RepaintSuppressed = 1;
      WayPointsCheckBox->setChecked(true);
      CurrentMap.RepaintSuppressed = 0;
    }
    RedrawChart();
  });
  auto* links = new QWidget(page);
  auto* lg = new QGridLayout(links);
  NButton = Button(links, "NButton", "N");
  SButton = Button(links, "SButton", "S");
  WButton = Button(links, "WButton", "W");
  EButton = Button(links, "EButton", "E");
  OButton = Button(links, "OButton", "O");
  MapSetButton = Button(links, "MapSetButton", "Map Sets");
  lg->addWidget(NButton, 0, 1);
  lg->addWidget(WButton, 1, 0);
  lg->addWidget(OButton, 1, 1);
  lg->addWidget(EButton, 1, 2);
  lg->addWidget(SButton, 2, 1);
  lg->addWidget(MapSetButton, 3, 0, 1, 3);
  connect(NButton, &QPushButton::clicked, this, [this] { NextMapClick(CurrentMap.NorthMap); });
  connect(SButton, &QPushButton::clicked, this, [this] { NextMapClick(CurrentMap.SouthMap); });
  connect(WButton, &QPushButton::clicked, this, [this] { NextMapClick(CurrentMap.WestMap); });
  connect(EButton, &QPushButton::clicked, this, [this] { NextMapClick(CurrentMap.EastMap); });
  connect(OButton, &QPushButton::clicked, this, [this] { NextMapClick(CurrentMap.OverSailorMap); });
  connect(MapSetButton, &QPushButton::clicked, this, &TMapForm::OpenMapSetClick);
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomRadioGroup, WayPointsCheckBox, NamesCheckBox,
                                                    TrackPointsCheckBox, CalibrationCheckBox, links})
    v->addWidget(w);
  v->addStretch();
  return page;
}

QWidget* TMapForm::BuildDataPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  Label13 = Label(page, "Label13", "Waypoints:");
  TabListBox3 = new TTabListBox(page);
  TabListBox3->setObjectName(QStringLiteral("TabListBox3"));
  TabListBox3->setSortingEnabled(true);
  TabListBox3->setToolTip(QStringLiteral("Use right mouse button for details"));
  Label17 = Label(page, "Label17", "Routes:");
  TreeView1 = new QTreeWidget(page);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setToolTip(QStringLiteral("Use right mouse button for details"));
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NewWaypointButton = Button(page, "NewWaypointButton", "New WAYPOINT");
  NewRouteButton = Button(page, "NewRouteButton", "New ROUTE");
  ViewTrackButton = Button(page, "ViewTrackButton", "View Track Data");
  for (QWidget* w : std::initializer_list<QWidget*>{Label13, TabListBox3, Label17, TreeView1, NewWaypointButton,
                                                    NewRouteButton, ViewTrackButton})
    v->addWidget(w);
  return page;
}

QWidget* TMapForm::BuildRangePage() {
  auto* page = new QWidget;
  auto* g = new QGridLayout(page);
  g->addWidget(Label(page, "RangePoint1Label", "Point 1"), 0, 0);
  Edit8 = Edit(page, "Edit8");
  Edit9 = Edit(page, "Edit9");
  SpeedButton4 = Button(page, "SpeedButton4", "Pick");
  g->addWidget(Edit8, 0, 1);
  g->addWidget(Edit9, 0, 2);
  g->addWidget(SpeedButton4, 0, 3);
  g->addWidget(Label(page, "RangePoint2Label", "Point 2"), 1, 0);
  Edit10 = Edit(page, "Edit10");
  Edit11 = Edit(page, "Edit11");
  SpeedButton5 = Button(page, "SpeedButton5", "Pick");
  g->addWidget(Edit10, 1, 1);
  g->addWidget(Edit11, 1, 2);
  g->addWidget(SpeedButton5, 1, 3);
  SpeedButton5->hide();
  g->setRowStretch(2, 1);
  return page;
}

QWidget* TMapForm::BuildFramesPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  UpperLeftCornerGroup = Group(page, "UpperLeftCornerGroup", "Upper Left Corner");
  auto* u = new QHBoxLayout(UpperLeftCornerGroup);
  Edit12 = Edit(UpperLeftCornerGroup, "Edit12");
  Edit13 = Edit(UpperLeftCornerGroup, "Edit13");
  SpeedButton6 = Button(UpperLeftCornerGroup, "SpeedButton6", "Pick");
  u->addWidget(Edit12);
  u->addWidget(Edit13);
  u->addWidget(SpeedButton6);
  LowerRightCornerGroup = Group(page, "LowerRightCornerGroup", "Lower Right Corner");
  auto* l = new QHBoxLayout(LowerRightCornerGroup);
  Edit14 = Edit(LowerRightCornerGroup, "Edit14");
  Edit15 = Edit(LowerRightCornerGroup, "Edit15");
  SpeedButton7 = Button(LowerRightCornerGroup, "SpeedButton7", "Pick");
  l->addWidget(Edit14);
  l->addWidget(Edit15);
  l->addWidget(SpeedButton7);
  SpeedButton7->hide();
  FramesNotCalibratedLabel = Label(page, "FramesNotCalibratedLabel", "map not calibrated");
  v->addWidget(UpperLeftCornerGroup);
  v->addWidget(LowerRightCornerGroup);
  v->addWidget(FramesNotCalibratedLabel);
  v->addStretch();
  UpperLeftCornerGroup->hide();
  LowerRightCornerGroup->hide();
  return page;
}

QWidget* TMapForm::BuildGribPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  GRIBFileLabel = Label(page, "GRIBFileLabel", "<none>");
  ForeCastLabel = Label(page, "ForeCastLabel", "<none>");
  CurrentForeCastLabel = Label(page, "CurrentForeCastLabel", "<none>");
  GribListGroup = Group(page, "GribListGroup", "");
  auto* g = new QVBoxLayout(GribListGroup);
  GRIBListBox = new QListWidget(GribListGroup);
  GRIBListBox->setObjectName(QStringLiteral("GRIBListBox"));
  GRIBListBox->setSortingEnabled(true);
  ShowOnMapCheckBox = Check(GribListGroup, "ShowOnMapCheckBox", "Show on map");
  g->addWidget(GRIBListBox);
  g->addWidget(ShowOnMapCheckBox);
  connect(GRIBListBox, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { GribForecastSelected(item->text()); });
  connect(ShowOnMapCheckBox, &QCheckBox::clicked, this, [this] {
    if (!CurrentMap.RepaintSuppressed) RedrawChart();
  });
  LoadGribButton = Button(page, "LoadGribButton", "Load GRIB");
  for (QWidget* w : std::initializer_list<QWidget*>{GRIBFileLabel, ForeCastLabel, CurrentForeCastLabel, GribListGroup,
                                                    LoadGribButton})
    v->addWidget(w);
  GribListGroup->hide();
  return page;
}

QWidget* TMapForm::BuildPanel4() {
  Panel4 = new QWidget;
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setToolTip(QStringLiteral("if GPS connected, click with mouse for NAV data"));
  auto* v = new QVBoxLayout(Panel4);
  auto* pos = new QGridLayout;
  LatCaption = Label(Panel4, "LatCaption", "LAT");
  LonCaption = Label(Panel4, "LonCaption", "LON");
  LATLabel = Label(Panel4, "LATLabel");
  LONLabel = Label(Panel4, "LONLabel");
  modeLabel = Label(Panel4, "modeLabel", "mouse");
  pos->addWidget(LatCaption, 0, 0);
  pos->addWidget(LATLabel, 0, 1);
  pos->addWidget(LonCaption, 1, 0);
  pos->addWidget(LONLabel, 1, 1);
  pos->addWidget(modeLabel, 2, 0, 1, 2);
  v->addLayout(pos);
  ActiveRouteBox = Group(Panel4, "ActiveRouteBox", "ActiveRoute :");
  auto* ar = new QVBoxLayout(ActiveRouteBox);
  Edit7 = Edit(ActiveRouteBox, "Edit7", "");
  Edit7->setReadOnly(true);
  Edit7->setToolTip(QStringLiteral("Click for details"));
  ar->addWidget(Edit7);
  MouseOverWaypointGroupBox = Group(Panel4, "MouseOverWaypointGroupBox", "");
  auto* mo = new QVBoxLayout(MouseOverWaypointGroupBox);
  WPLabel = Label(MouseOverWaypointGroupBox, "WPLabel");
  WPRemarkLabel = Label(MouseOverWaypointGroupBox, "WPRemarkLabel");
  subframeactive = Label(MouseOverWaypointGroupBox, "subframeactive", "no frame");
  mo->addWidget(WPLabel);
  mo->addWidget(WPRemarkLabel);
  mo->addWidget(subframeactive);
  NotePanel = new QWidget(Panel4);
  NotePanel->setObjectName(QStringLiteral("NotePanel"));
  auto* np = new QVBoxLayout(NotePanel);
  NoteMemo = new QPlainTextEdit(NotePanel);
  NoteMemo->setObjectName(QStringLiteral("NoteMemo"));
  NoteMemo->setReadOnly(true);
  HideNoteButton = Button(NotePanel, "HideNoteButton", "hide");
  connect(HideNoteButton, &QPushButton::clicked, NotePanel, &QWidget::hide);
  np->addWidget(NoteMemo);
  np->addWidget(HideNoteButton);
  NotePanel->hide();
  NavPanel = new QWidget(Panel4);
  NavPanel->setObjectName(QStringLiteral("NavPanel"));
  auto* nav = new QGridLayout(NavPanel);
  const std::pair<const char*, QLabel**> navLabels[] = {{"TWS", &TWSLabel},     {"TWD", &TWDLabel},  {"TWA", &TWALabel},
                                                        {"BSP", &BSPLabel},     {"SOG", &SOGLabel},  {"HDT", &HDTLabel},
                                                        {"depth", &DepthLabel}, {"temp", &TempLabel}};
  int row = 0;
  for (auto [caption, label] : navLabels) {
    nav->addWidget(Label(NavPanel, (std::string(caption) + "Caption").c_str(), QString::fromLatin1(caption)), row, 0);
    *label = Label(NavPanel, (std::string(caption) + "Label").c_str());
    nav->addWidget(*label, row++, 1);
  }
  TWSLabel->setObjectName(QStringLiteral("TWSLabel"));
  DepthLabel->setObjectName(QStringLiteral("DepthLabel"));
  TempLabel->setObjectName(QStringLiteral("TempLabel"));
  NavPanel->hide();
  ConnectGPSButton = Button(Panel4, "ConnectGPSButton", "Connect GPS");
  ConnectGPSButton->setToolTip(QStringLiteral("GPS settings can be found in main menu under options->communication"));
  connect(ConnectGPSButton, &QPushButton::clicked, this, [this] {
    if (CurrentMap.NavState.GpsWindowOpen == 0) CurrentMap.NavState.GpsWindowOpen = 1;
    ConnectGps(ActiveRoute(), this);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{ActiveRouteBox, MouseOverWaypointGroupBox, NotePanel, NavPanel,
                                                    ConnectGPSButton})
    v->addWidget(w);
  return Panel4;
}

void TMapForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("File"));
  connect(Item(file, "OpenFile1", "Open File"), &QAction::triggered, this, &TMapForm::OpenFileClick);
  connect(Item(file, "OpenMapSet1", "Open Map Set"), &QAction::triggered, this, &TMapForm::OpenMapSetClick);
  file->addSeparator();
  connect(Item(file, "Close1", "Close"), &QAction::triggered, this, &TMapForm::CloseClick);

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  QMenu* zoom = view->addMenu(QStringLiteral("Zoom"));
  const char* zoomCaptions[] = {"400 %", "200 %", "150 %", "100 %", "75 %", "50 %", "33 %", "25 %", "20 %", "16%"};
  for (int i = 0; i < 10; ++i) {
    ZoomItems[static_cast<size_t>(i)] = Item(zoom, ("Zoom" + std::to_string(i)).c_str(), zoomCaptions[i]);
    connect(ZoomItems[static_cast<size_t>(i)], &QAction::triggered, this, [this, i] {
      ZoomButtons->button(i)->setChecked(true);
      ZoomChanged(i);
    });
  }
  ToolPanelItem = Item(view, "ToolPanel1", "Show Tool Panel");
  connect(ToolPanelItem, &QAction::triggered, this, &TMapForm::ToggleToolPanelClick);
  connect(Item(view, "MapSets1", "Map Sets"), &QAction::triggered, this, &TMapForm::OpenMapSetClick);
  MapPropertiesItem = Item(view, "Mapproperties1", "Map properties");
  MapPropertiesItem->setVisible(false);
  NoteItems[0] = Item(view, "Note1", "Note");
  connect(NoteItems[0], &QAction::triggered, this, &TMapForm::NoteClick);
  QMenu* estimated = view->addMenu(QStringLiteral("Estimated position"));
  for (int i = 0; i < 5; ++i) {
    EstimatedItems[static_cast<size_t>(i)] =
        Item(estimated, ("Estimated" + std::to_string(i)).c_str(), EstimatedCaptions[i]);
    connect(EstimatedItems[static_cast<size_t>(i)], &QAction::triggered, this,
            [this, i] { EstimatedPositionClick(i); });
  }

  QMenu* data = bar->addMenu(QStringLiteral("Data"));
  NewWaypointItem = Item(data, "NewWaypoint1", "New Waypoint");
  NewActiveRouteItem = Item(data, "NewActiveRoute1", "New Active Route");
  Item(data, "ShowDetailsActiveRoute1", "Show Details Active Route");
  Item(data, "CopyActiveRoute1", "Copy Active Route");
  Item(data, "ReverseActiveRoute1", "Reverse ActiveRoute");
  Item(data, "DelActiveRoute1", "Del Active Route");
  QMenu* track = data->addMenu(QStringLiteral("TRACK Data"));
  Item(track, "ShowTrackData1", "Show current data");
  Item(track, "ClearTrackData1", "Clear TRACK data");
  Item(track, "SaveTrackAs1", "Save TRACK as ..");
  Item(track, "LoadTrackFrom1", "Load TRACK from ..");
  QMenu* grib = data->addMenu(QStringLiteral("GRIB Data"));
  GribDataItem = Item(grib, "ShowGribData1", "Show current data");
  Item(grib, "LoadGribData1", "Load GRIB data");
  Item(grib, "ClearGribData1", "Clear GRIB data");
  Item(data, "AISdata1", "AIS data");
  connect(Item(data, "ConnectGPS1", "Connect GPS"), &QAction::triggered, ConnectGPSButton, &QPushButton::click);
  AddPolarItem = Item(data, "AddPolarData1", "Add POLAR data");
  AddPolarItem->setEnabled(false);
  ClockItem = Item(bar->addMenu(QStringLiteral("Time")), "Clock1", "Clock");
  SailPlanItem = Item(bar->addMenu(QStringLiteral("Sails")), "SailPlan1", "SailPlan");
  QMenu* help = bar->addMenu(QStringLiteral("Help"));
  Item(help, "Info1", "Info");
  Item(help, "Manual1", "Manual");

  WayPointsPopMenu = new QMenu(this);
  WayPointsPopMenu->setObjectName(QStringLiteral("WayPointsPopMenu"));
  QMenu* pop = WayPointsPopMenu;
  NewWaypointPopItem = Item(pop, "NewWaypoint2", "New Waypoint");
  Item(pop, "ModifyViewProperties1", "Modify / view properties");
  Item(pop, "Move1", "Move");
  Item(pop, "Del1", "Del");
  pop->addSeparator();
  Item(pop, "AddToActiveRoute1", "Add to active Route");
  Item(pop, "InsertToActiveRoute1", "Insert to active Route");
  Item(pop, "DelFromActiveRoute1", "Del from active Route");
  NewActiveRoutePopItem = Item(pop, "NewActiveRoute2", "New (active) Route");
  Item(pop, "ShowDetailsActiveRoute2", "Show Details (active) Route");
  Item(pop, "CopyActiveRoute2", "Copy (active) Route");
  Item(pop, "ReverseActiveRoute2", "Reverse (active) Route");
  Item(pop, "DelActiveRoute2", "Del (active) Route");
  pop->addSeparator();
  Item(pop, "MarkAll1", "Mark ALL Waypoints for upload to GPS or export to ASCII file");
  Item(pop, "UnMarkAll1", "UN-Mark ALL Waypoints and Routes for upload to GPS or export to ASCII file");
  Item(pop, "MarkVisible1", "Mark VISIBLE Waypoints for upload to GPS or export to ASCII file");
  Item(pop, "UnMarkVisible1", "UN-Mark VISIBLE Waypoints for upload to GPS or export to ASCII file");
  pop->addSeparator();
  HeadingRangeItem = Item(pop, "HeadingandRange1", "Heading and Range");
  HeadingRangeItem->setEnabled(false);
  Item(pop, "MapProperties2", "Map Properties");
  GribForecastItem = Item(pop, "GRIBforecast1", "GRIB forecast");
  QMenu* popView = pop->addMenu(QStringLiteral("View"));
  Item(popView, "Waypoints2", "Waypoints");
  Item(popView, "TrackPoints2", "Track Points");
  Item(popView, "Hidenames1", "Hide names");
  Item(popView, "GRIBdata2", "GRIB data");
  Item(pop, "OpenActiveFrame1", "Open Active Frame");
  Item(pop, "ActiveFrameProperties1", "Active Frame Properties");
  NoteItems[1] = Item(pop, "Note2", "Note");
  connect(NoteItems[1], &QAction::triggered, this, &TMapForm::NoteClick);
}

// ---------------------------------------------------------------------------
// Lists.

void TMapForm::FillWaypointList() {
  TabListBox3->clear();
  if (!CurrentWaypoints) return;
  Label13->setText(ToQ("Waypoints:" + num::FormatInt(CurrentWaypoints->Count)));
  // Added unsorted and sorted once.
  QStringList names;
  names.reserve(CurrentWaypoints->Count);
  for (const TWayPointRec* n = CurrentWaypoints->Oldest; n; n = n->Newer)
    if (!n->Data.Name.empty()) names.push_back(ToQ(n->Data.Name));
  TabListBox3->setSortingEnabled(false);
  TabListBox3->addItems(names);
  TabListBox3->setSortingEnabled(true);
  TabListBox3->sortItems();
}

void TMapForm::StoresReplacedRefresh() {
  if (CurrentMap.MovePending == 1) {
    MapImage->unsetCursor();
    StatusBar1->showMessage(QStringLiteral("Waypoint to move is gone, move cancelled"));
  }
  SelectedWaypoint = nullptr;
  CurrentMap.MovePending = 0;
  MoveWaypointNumber = 0;
  MoveWaypointGeneration = 0;
  // A project closed with an active route: that route is active again when
  // the same data file opens (a close saves first, under the names and
  // numbers held). One closed after its route was dropped opens with none.
  if (!ActiveRouteName.empty() && !activeRouteFile_.empty()) {
    keptRouteFile_ = activeRouteFile_;
    keptRouteName_ = ActiveRouteName;
    keptRouteNumber_ = activeRouteNumber_;
  }
  SetActiveRoute("");
  TRouteRec* again = nullptr;
  bool none = false;
  if (CurrentRoutes) {
    if (!keptRouteFile_.empty() && CurrentRoutes->FileName == keptRouteFile_) {
      again = CurrentRoutes->FindByNumber(keptRouteNumber_);
      if (!again || again->Name != keptRouteName_) again = CurrentRoutes->FindByName(keptRouteName_);
    }
    keptRouteFile_.clear();
    keptRouteName_.clear();
    keptRouteNumber_ = 0;
    none = activeRouteDropped_ && !again && CurrentRoutes->FileName == droppedRouteFile_;
    if (!none) activeRouteDropped_ = false;
  }
  FillWaypointList();
  if (none) FillRouteNodes();
  else FillRouteTree(again);
  SetEnabledNewCommands();
  RedrawChart();
}

void TMapForm::GribReplacedRefresh() {
  if (CurrentGrib && GribAvailable && CurrentGrib->Count() > 0) FillGribList();
  else ClearGribList();
  RedrawChart();
}

void TMapForm::DropSelection() { SelectedWaypoint = nullptr; }

void TMapForm::FillGribList() {
  if (!CurrentGrib || !GribAvailable) return;
  GRIBListBox->clear();
  SelectedForecast.clear();
  GribForecastItem->setEnabled(false);
  if (const TGRIBRec* first = CurrentGrib->Oldest()) {
    TDateTime when = 0;
    if (GribBaseDateTime(first->basedate, when)) {
      when += ForecastOffset(first->forecast, when);
      const std::string text = GribDayText(when, true);
      GRIBListBox->setToolTip(ToQ(text));
      CurrentForeCastLabel->setText(ToQ(text));
    }
    ForeCastLabel->setText(ToQ(GribBaseDayText(first->basedate, false) + ", " + GribBaseHourText(first->basedate)));
  }
  // In valid-time order, as the GRIB dialogs list them.
  for (const TGRIBRec& rec : CurrentGrib->Records())
    GRIBListBox->addItem(new ::GribForecastItem(ToQ(rec.forecast), GribOrderTime(rec)));
  if (GRIBListBox->count() > 0 && CurrentGrib->Oldest()) SelectedForecast = CurrentGrib->Oldest()->forecast;
  GRIBFileLabel->setText(PathToQ(paths::ExtractFileName(CurrentGrib->GribFileName())));
  GribListGroup->show();
  GribForecastItem->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Drawing.

ChartView TMapForm::View() const { return {MapImage->width(), MapImage->height(), CurrentMap.hs, CurrentMap.vs}; }

MapWindowState TMapForm::DrawState() const {
  MapWindowState s;
  s.View = View();
  s.Visible = isVisible();
  s.ShowWaypoints = WayPointsCheckBox->isChecked();
  s.ShowNames = NamesCheckBox->isChecked();
  s.ShowTrack = TrackPointsCheckBox->isChecked();
  s.ShowGrib = ShowOnMapCheckBox->isChecked();
  const int page = PageControl1->currentIndex();
  s.DigitizeOrSetupPage = page == mappage::Digitize || page == mappage::Setup;
  s.ActiveRouteId = ActiveRoute() ? ActiveRouteId : 0;
  s.OwnPosition = OwnPosition;
  s.OwnPositionKnown = OwnPositionKnown;
  s.SelectedForecast = SelectedForecast;
  s.HeadingActive = HeadingToolActive();
  s.HeadingTarget = HeadingTarget.Data.Pos;
  s.GpsWindowExists = PositionForm != nullptr;
  return s;
}

void TMapForm::PaintChart(MapRec& map) {
  if (painting_) return;
  painting_ = true;
  {
    QImage& buffer = MapImage->Canvas();
    QtChartCanvas canvas(buffer, &Chart, ChartKey, Background);
    const MapWindowState state = DrawState();
    TMapDrawing(canvas, map, state).PaintChart();
  }
  MapImage->update();
  painting_ = false;
}

void TMapForm::RedrawChart() { PaintChart(CurrentMap); }

// ---------------------------------------------------------------------------
// Timers.

void TMapForm::Timer1Timer() {
  Timer1->stop();
  SizeStatusPanel1();
  NamesCheckBox->setChecked(MapShowFlags.Names);
  WayPointsCheckBox->setChecked(MapShowFlags.Waypoints);
  TrackPointsCheckBox->setChecked(MapShowFlags.Track);
  ShowOnMapCheckBox->setChecked(MapShowFlags.Grib);
  FillWaypointList();
  FillRouteTree(nullptr);
  FillGribList();
  if (GribAvailable && CurrentGrib && CurrentGrib->Count() > 0) {
    GribForecastItem->setEnabled(true);
    GribDataItem->setEnabled(true);
  } else if (!GribAvailable) {
    GribForecastItem->setEnabled(false);
    GribDataItem->setEnabled(false);
  }
  ResetChart(CurrentMap);
  if (CurrentMap.OpenChartOnStart == 1) Timer2->start();
}

void TMapForm::Timer2Timer() {
  Timer2->stop();
  const std::string name = CurrentMap.MapName;
  LoadChart(CurrentMap, name);
}

void TMapForm::positionTimerTimer() {
  MapTickResult r;
  {
    QtChartCanvas canvas(MapImage->Canvas(), &Chart, ChartKey, Background);
    const MapWindowState state = DrawState();
    r = TMapDrawing(canvas, CurrentMap, state).PositionTick();
  }
  MapImage->update();
  if (!r.Ran) return;
  if (r.CaptionSet) setWindowTitle(ToQ(r.Caption));
  if (r.OwnPositionSet) {
    OwnPosition = r.OwnPosition;
    OwnPositionKnown = true;
  }
  if (r.OwnPositionCleared) OwnPositionKnown = false;
  if (r.SetHeadingEnabled) HeadingRangeItem->setEnabled(r.HeadingEnabled);
  if (r.SetHeadingEnabled && !r.HeadingEnabled && HeadingForm) HeadingForm->ShowNoCurrentPosition();
  if (r.ModeMouse) modeLabel->setText(QStringLiteral("mouse"));
  if (r.NavPanelSet) {
    TWSLabel->setText(ToQ(r.Nav.TWS));
    TWDLabel->setText(ToQ(r.Nav.TWD));
    TWALabel->setText(ToQ(r.Nav.TWA));
    BSPLabel->setText(ToQ(r.Nav.BSP));
    SOGLabel->setText(ToQ(r.Nav.SOG));
    HDTLabel->setText(ToQ(r.Nav.HDT));
    DepthLabel->setText(ToQ(r.Nav.Depth));
    DepthLabel->setToolTip(ToQ(r.Nav.DepthHint));
    TempLabel->setText(ToQ(r.Nav.Temp));
    AddPolarItem->setEnabled(r.PolarEnabled);
  }
  if (r.FeedHeading && HeadingForm) HeadingForm->ShowHeadingAndRange(r.HeadingFrom, r.HeadingTo);
  if (r.Repaint) {
    // The AIS store changed: its nodes (and the waypoint's) are not held on.
    DropSelection();
    RedrawChart();
  } else if (r.Redraw) {
    RedrawChart();
  }
  if (r.SendOwnPositionUpdated) SendMainMessage(MsgOwnPositionUpdated);
}

void TMapForm::ShowCaption() { setWindowTitle(ToQ(MapCaption(CurrentMap))); }

void TMapForm::Timer3Timer() {
  if (CurrentMap.MapWindowOpen != 1 || CurrentMap.CatalogueChanged != 1) return;
  const MapRec& m = CurrentMap;
  ShowCaption();
  OButton->setToolTip(m.OverSailorMap.empty() ? QStringLiteral("no OverSailor specified")
                                              : QFile::decodeName(paths::ExtractFileName(m.OverSailorMap).c_str()));
  const std::pair<QPushButton*, const std::string*> links[] = {
      {NButton, &m.NorthMap}, {SButton, &m.SouthMap}, {EButton, &m.EastMap}, {WButton, &m.WestMap}};
  for (auto [button, link] : links) button->setToolTip(QFile::decodeName(paths::ExtractFileName(*link).c_str()));
  for (QAction* a : NoteItems) a->setEnabled(!m.Note.empty());
  NoteMemo->setPlainText(ToQ(m.Note));
  CurrentMap.CatalogueChanged = 0;
}

void TMapForm::ClockTimerTimer() {
  const NavStateRec& nav = CurrentMap.NavState;
  std::string text = TimeText(clk::NowLocal(), false) + " = UTC " + TimeText(clk::NowUtc(), true);
  if (NavPositionCurrent(nav) && NavIsCurrent(nav, nvDepth) && nav.Depth != 0) {
    text += " depth at POS " + num::FormatFixed(nav.Depth, 2);
    if (nav.DepthRef == -1) text += " below keel";
    if (nav.DepthRef == 0) text += " below transducer";
    if (nav.DepthRef == 1) text += " below water line";
  }
  ClockItem->setText(ToQ(text));
  SailPlanItem->setText(ToQ(CurrentMap.SailPlan == 0 ? std::string("no sails") : SailSetText(CurrentMap.SailPlan)));
  if (CurrentMap.ChartRedrawRequest == 1) {
    CurrentMap.ChartRedrawRequest = 0;
    RedrawChart();
  }
}

// ---------------------------------------------------------------------------
// Reset and load.

int32_t TMapForm::HighestPointNumber() const { return ChartPoints ? ChartPoints->MaxNumber() : 0; }
int32_t TMapForm::HighestLineNumber() const { return ChartLines ? ChartLines->MaxNumber() : 0; }

void TMapForm::ShowCalibratedControls(bool calibrated) {
  CalibrationCheckBox->setChecked(!calibrated);
  CalibrationCheckBox->setVisible(!calibrated);
  UpperLeftGroup->setVisible(!calibrated);
  LowerRightGroup->setVisible(!calibrated);
  UpperLeftCornerGroup->setVisible(calibrated);
  LowerRightCornerGroup->setVisible(calibrated);
  FramesNotCalibratedLabel->setVisible(!calibrated);
  LATLabel->setVisible(calibrated);
  LONLabel->setVisible(calibrated);
  DigitizePanel->setVisible(calibrated);
  NotYetCalibratedLabel->setVisible(!calibrated);
}

void TMapForm::ShowCalibrationPixels(const MapRec& m) {
  Edit1->setText(QString::number(m.CalPixelUL.x));
  Edit2->setText(QString::number(m.CalPixelUL.y));
  Edit3->setText(QString::number(m.CalPixelLR.x));
  Edit4->setText(QString::number(m.CalPixelLR.y));
}

void TMapForm::RestartCalibration() {
  MapRec& m = CurrentMap;
  m.Calibrated = 0;
  m.Digitising = 0;
  m.NewLinePending = 0;
  m.CalPickUL = 0;
  m.CalPickLR = 0;
  const std::string digitize = paths::Join(paths::ProgramDir(), "digitize.cht");
  DigitizedPoints = std::make_unique<TWayPointClass>(false, digitize, 1);
  DigitizedLines = std::make_unique<TRouteClass>(false, digitize, 1);
  TabListBox1->clear();
  TabListBox2->clear();
  Digitizer.Clear();
  nPointslabel->setText(QStringLiteral("Points : 0"));
  nLinesLabel->setText(QStringLiteral("Lines : 0"));
  ResetCalibrationPoints(m);
  ShowCalibrationPixels(m);
  ShowCalibratedControls(false);
  StatusPanels[6]->clear();
  StatusPanels[8]->clear();
  // The start numbers follow the line chart, as their fields show them, so a
  // merge adds no number that the line chart holds.
  Edit5->setEnabled(true);
  Edit6->setEnabled(true);
  m.DigitPointStart = HighestPointNumber() + 1;
  m.DigitLineStart = HighestLineNumber() + 1;
  {
    QSignalBlocker b5(Edit5), b6(Edit6);
    Edit5->setText(ToQ(num::FormatInt(m.DigitPointStart)));
    Edit6->setText(ToQ(num::FormatInt(m.DigitLineStart)));
  }
  RedrawChart();
}

void TMapForm::CalibrateRadioChanged(bool toNew) {
  if (toNew) RestartCalibration();
}

void TMapForm::ResetChart(MapRec& map) {
  const bool wasDigitising = map.Digitising == 1;
  const int32_t pointStart = map.DigitPointStart, lineStart = map.DigitLineStart;
  ::ResetChart(map);
  Chart = QImage();
  Background.Clear();
  resetting_ = true;
  ZoomButtons->button(DefaultZoomIndex)->setChecked(true);
  for (int i = 0; i < 5; ++i)
    EstimatedItems[static_cast<size_t>(i)]->setText(QString::fromLatin1(EstimatedCaptions[i]) + (i == 1 ? " <" : ""));
  if (CalibrateDone->isChecked()) {
    // The restart of a chart change keeps what was digitised: only the
    // user's own "new" empties the digitiser.
    CalibrateNew->setChecked(true);
    map.Calibrated = 0;
    map.Digitising = 0;
    map.NewLinePending = 0;
  }
  ShowCalibratedControls(false);
  ShowCalibrationPixels(map);
  const bool digitised =
      (DigitizedPoints && DigitizedPoints->Count > 0) || (DigitizedLines && DigitizedLines->Count > 0);
  if (digitised) {
    map.DigitPointStart = pointStart;
    map.DigitLineStart = lineStart;
  } else {
    Edit5->setEnabled(true);
    Edit5->setText(ToQ(num::FormatInt(HighestPointNumber() + 1)));
    map.DigitPointStart = HighestPointNumber() + 1;
    Edit6->setEnabled(true);
    Edit6->setText(ToQ(num::FormatInt(HighestLineNumber() + 1)));
    map.DigitLineStart = HighestLineNumber() + 1;
  }
  for (QAction* a : NoteItems) a->setEnabled(false);
  NotePanel->hide();
  MapPropertiesItem->setVisible(false);
  NewWaypointItem->setEnabled(false);
  NewWaypointPopItem->setEnabled(false);
  NewWaypointButton->setEnabled(false);
  NewActiveRouteItem->setEnabled(false);
  NewActiveRoutePopItem->setEnabled(false);
  NewRouteButton->setEnabled(false);
  if (wasDigitising) {
    map.Digitising = 1;
    map.NewLinePending = 1;
    StatusPanels[0]->setText(QStringLiteral("Digitiser active"));
  }
  resetting_ = false;
}

void TMapForm::SetEnabledNewCommands() {
  // Without stores (a project closed) there is nothing to add to.
  const bool on = CurrentMap.Calibrated == 1 && CurrentWaypoints && CurrentRoutes;
  for (QAction* a : {NewWaypointItem, NewWaypointPopItem, NewActiveRouteItem, NewActiveRoutePopItem}) a->setEnabled(on);
  NewWaypointButton->setEnabled(on);
  NewRouteButton->setEnabled(on);
}

void TMapForm::LoadChart(MapRec& map, const std::string& fileName) {
  ProgressScope progress;
  progress.Step("Loading map", 10);
  const std::string name = fileName;
  bool loaded = false;
  if (!name.empty()) {
    if (!tf::FileExists(name)) {
      prompt::Error("Map not found");
    } else if (const std::string fault = CatalogueNameFault(name); !fault.empty()) {
      prompt::Error(fault);  // refused as it is chosen: the current chart stays
    } else {
      ResetChart(map);
      {
        QtChartCanvas canvas(MapImage->Canvas(), nullptr, ChartKey, Background);
        if (isVisible()) canvas.Clear();
      }
      const std::string ext = UpperExt(name);
      if (ext != ".BMP" && ext != ".WMF" && ext != ".JPG" && ext != ".EMF") {
        prompt::Error("only BMP, JPG, EMF or WMF allowed");
      } else {
        if (ext == ".JPG") progress.Step("JPEG Loading", 50);
        // The file under its own name: on Linux another case is another file.
        Picture image = ReadPicture(name);
        if (!image.Ok()) {
          prompt::Error("Map could not be read : " + name + "\r" + image.Error);
        } else {
          Chart = std::move(image.Image);
          ++ChartKey;
          ChartRecordChanged(map);
          Background.Clear();
          progress.Step("Map Loaded", 75);
          progress.Step("data read", 95);
          loaded = true;
        }
      }
    }
  }
  if (loaded) {
    const int32_t w = Chart.width(), h = Chart.height();
    const int32_t W = MapImage->width(), H = MapImage->height();
    StatusPanels[4]->setText(ToQ(num::FormatInt(w) + "x" + num::FormatInt(h)));
    map.RepaintSuppressed = 1;
    HorScrollBar->setMaximum(std::max(w, W));
    VerScrollBar->setMaximum(std::max(h, H));
    StatusPanels[1]->setText(QFile::decodeName(paths::ExtractFileName(name).c_str()));
    Panel2->show();
    ToolPanelItem->setText(QStringLiteral("Hide Tools Panel"));
    map.ChartLoaded = 1;
    map.MapName = name;
    map.xpixels = w;
    map.ypixels = h;
    SetScrollPosition(HorScrollBar, W);
    SetScrollPosition(VerScrollBar, H);
    map.RepaintSuppressed = 0;
    if (ReadMapCalibration(name, w, h, map)) {
      if (map.Calibrated == 1) {
        resetting_ = true;
        CalibrateDone->setChecked(true);
        resetting_ = false;
        ShowCalibratedControls(true);
        map.RepaintSuppressed = 1;
        SetScrollPosition(HorScrollBar, map.hs);
        SetScrollPosition(VerScrollBar, map.vs);
        map.RepaintSuppressed = 0;
        if (!map.Note.empty()) {
          for (QAction* a : NoteItems) a->setEnabled(true);
          NoteMemo->setPlainText(ToQ(map.Note));
          NotePanel->show();
        }
      }
    } else {
      // Another image size: the stored calibration belongs to another pixel grid.
      if (map.Calibrated == 1 && (map.xpixels != w || map.ypixels != h))
        prompt::Info("Calibration not used : the chart is " + num::FormatInt(w) + "x" + num::FormatInt(h) +
                     " pixels, its calibration is for " + num::FormatInt(map.xpixels) + "x" +
                     num::FormatInt(map.ypixels));
      map.Calibrated = 0;
    }
    ShowCaption();
    PaintChart(map);
    if (map.zoomindex != ZoomButtons->checkedId() && map.zoomindex >= 0 &&
        map.zoomindex < static_cast<int32_t>(ZoomTable.size())) {
      ZoomButtons->button(map.zoomindex)->setChecked(true);
      ZoomChanged(map.zoomindex);
    }
  }
  if (map.ChartLoaded == 1) {
    SetEnabledNewCommands();
    MapPropertiesItem->setVisible(true);
    map.CatalogueChanged = 1;
    ScrollTo(map.hs, map.vs);
  }
}

void TMapForm::CatalogueEntryChanged() {
  if (CurrentMap.ChartLoaded == 1) {
    MapRec entry;
    ReadMapCalibration(CurrentMap.MapName, CurrentMap.xpixels, CurrentMap.ypixels, entry);
    if (!entry.MapName.empty()) CopyMapDescription(entry, CurrentMap);
  }
  CurrentMap.CatalogueChanged = 1;
}

void TMapForm::ChangeChart(const std::string& fileName) {
  // The line being traced ends on the chart it was drawn on.
  ShowDigitiserResult(Digitizer.FinishOpenLine());
  if (CurrentMap.ChartLoaded == 1) WriteMapCalibrationOrSay(CurrentMap, MapGroupView);
  LoadChart(CurrentMap, fileName);
}

// ---------------------------------------------------------------------------
// View.

void TMapForm::SetScrollPosition(QScrollBar* bar, int position) {
  {
    QSignalBlocker block(bar);
    bar->setValue(position);
  }
  if (bar == HorScrollBar) HorScrollChanged(bar->value());
  else VerScrollChanged(bar->value());
}

void TMapForm::HorScrollChanged(int position) {
  MapRec& m = CurrentMap;
  if (m.ChartLoaded != 1) return;
  const int lo = RoundChart(MapImage->width() * m.ZoomFactor);
  if (position < lo) {
    QSignalBlocker block(HorScrollBar);
    HorScrollBar->setValue(lo);
    position = HorScrollBar->value();
  }
  m.hs = position;
  if (!m.RepaintSuppressed) RedrawChart();
}

void TMapForm::VerScrollChanged(int position) {
  MapRec& m = CurrentMap;
  if (m.ChartLoaded != 1) return;
  const int lo = RoundChart(MapImage->height() * m.ZoomFactor);
  if (position < lo) {
    QSignalBlocker block(VerScrollBar);
    VerScrollBar->setValue(lo);
    position = VerScrollBar->value();
  }
  m.vs = position;
  if (!m.RepaintSuppressed) RedrawChart();
}

void TMapForm::ZoomChanged(int index) {
  MapRec& m = CurrentMap;
  if (m.ChartLoaded != 1 || index < 0 || index >= static_cast<int>(ZoomTable.size())) return;
  m.ZoomFactor = ZoomFactorOf(index);
  m.zoomindex = index;
  m.RepaintSuppressed = 1;
  {
    QSignalBlocker h(HorScrollBar), v(VerScrollBar);
    if (HorScrollBar->value() > m.xpixels) HorScrollBar->setValue(m.xpixels);
    if (VerScrollBar->value() > m.ypixels) VerScrollBar->setValue(m.ypixels);
    HorScrollBar->setMaximum(std::max(m.xpixels, RoundChart(MapImage->width() * m.ZoomFactor)));
    VerScrollBar->setMaximum(std::max(m.ypixels, RoundChart(MapImage->height() * m.ZoomFactor)));
  }
  HorScrollChanged(HorScrollBar->value());
  VerScrollChanged(VerScrollBar->value());
  m.RepaintSuppressed = 0;
  RedrawChart();
}

void TMapForm::ScrollTo(int32_t x, int32_t y) {
  MapRec& m = CurrentMap;
  if (x > m.xpixels) x = RoundChart(m.xpixels * 0.975);
  if (y > m.ypixels) y = RoundChart(m.ypixels * 0.975);
  if (m.ChartLoaded != 1) return;
  m.RepaintSuppressed = 1;
  SetScrollPosition(HorScrollBar, x);
  SetScrollPosition(VerScrollBar, y);
  m.RepaintSuppressed = 0;
  RedrawChart();
}

void TMapForm::ToggleToolPanelClick() {
  const bool show = Panel2->isHidden();
  Panel2->setVisible(show);
  ToolPanelItem->setText(show ? QStringLiteral("Hide Tools Panel") : QStringLiteral("Show Tool Panel"));
  // The view width changes: the zoom applies again.
  if (centralWidget()->layout()) centralWidget()->layout()->activate();
  ZoomChanged(CurrentMap.zoomindex);
}

void TMapForm::EstimatedPositionClick(int index) {
  if (CurrentMap.MapWindowOpen != 1 || index < 0 || index > 4) return;
  CurrentMap.NavState.VectorHours = EstimatedHours[index];
  for (int i = 0; i < 5; ++i) {
    QString caption = QString::fromLatin1(EstimatedCaptions[i]);
    if (i == 0 && index == 2) caption = QStringLiteral("Off");
    if (i == index) caption += " <";
    EstimatedItems[static_cast<size_t>(i)]->setText(caption);
  }
  RedrawChart();
}

void TMapForm::NoteClick() {
  if (!CurrentMap.Note.empty()) NotePanel->show();
}

void TMapForm::PageChanged(int index) {
  const auto special = [](int i) { return i == mappage::Digitize || i == mappage::Setup; };
  const bool leftSpecial = special(LastPageIndex);
  LastPageIndex = index;
  const bool calibrated = CurrentMap.ChartLoaded == 1 && CurrentMap.Calibrated == 1;
  UpperLeftCornerGroup->setVisible(calibrated);
  LowerRightCornerGroup->setVisible(calibrated);
  if (!GribAvailable) GribListGroup->hide();
  if (CurrentGrib) GribListGroup->show();
  if (leftSpecial || special(index)) RedrawChart();
}

void TMapForm::SizeStatusPanel1() {
  // Panel 1 takes what the other panels leave (its stretch in the bar).
  StatusPanels[1]->setMinimumWidth(0);
}

// ---------------------------------------------------------------------------
// Chart changes.

void TMapForm::OpenFileClick() {
  prompt::FileChoice choice;
  choice.folder = ChartDir;
  choice.filter =
      "All|*.bmp;*.emf;*.wmf;*.jpg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|"
      "Metafiles (*.wmf)|*.wmf|JPEG (*.jpg)|*.jpg";
  if (!prompt::Current() || !prompt::Current()->ChoosePicture(choice)) return;
  if (!tf::FileExists(choice.fileName)) return;
  ChangeChart(choice.fileName);
}

void TMapForm::NextMapClick(const std::string& link) {
  if (link.empty() || !tf::FileExists(link)) return;
  const std::string name = link;
  ChangeChart(name);
}

void TMapForm::OpenMapSetClick() {
  TMapSetsForm form(this);
  form.FillCatalogue(CurrentMap.MapName);
  const int result = RunDialog(form);
  const std::string entry = form.SelectedMap();
  if (result != QDialog::Accepted || entry.empty()) return;
  const std::string path = CatalogueFullPath(entry);
  if (!tf::FileExists(path)) {
    prompt::Error("File with map not found");
    return;
  }
  ChangeChart(path);
}

void TMapForm::CloseClick() { close(); }

// ---------------------------------------------------------------------------
// Events.

void TMapForm::closeEvent(QCloseEvent* event) {
  MapRec& m = CurrentMap;
  if (m.NavState.GpsWindowOpen == 1 && PositionForm) {
    // The live GPS window refuses while its cable check runs: so does this one.
    if (!PositionForm->close()) {
      event->ignore();
      return;
    }
  }
  if (m.NavState.GpsWindowOpen == 1) {
    m.NavState.GpsWindowOpen = 0;
    OwnPositionKnown = false;
    HeadingRangeItem->setEnabled(false);
  }
  ReleaseHeadingForm();
  if (m.ChartLoaded == 1) WriteMapCalibrationOrSay(m, MapGroupView);
  DigitiserClose();
  if (DigitiserCloseStep) DigitiserCloseStep();
  m.MapWindowOpen = 0;
  positionTimer->stop();
  Timer3->stop();
  ClockTimer->stop();
  event->accept();
}

void TMapForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  RedrawChart();
}

void TMapForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  SizeStatusPanel1();
}

QAction* TMapForm::PopItem(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

bool TMapForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel4 && event->type() == QEvent::MouseButtonPress) Panel4Click();
  if (watched == Edit7 && event->type() == QEvent::MouseButtonPress) RouteDetailsClick();
  if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = TreeView1->itemAt(mouse->position().toPoint());
    if (!item) {
      {
        QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(nullptr);
      }
      TreeNodeSelected(nullptr);
      return true;
    }
    if (mouse->button() == Qt::RightButton) {
      {
        QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(item);
      }
      TreeNodeSelected(item);
      if (RouteOfNode(item)) RouteDetailsClick();
      return true;
    }
  }
  if (watched == MapImage) {
    switch (event->type()) {
      case QEvent::Resize:
        // The scroll clamp of the new view size, as a zoom change applies it,
        // so that drawing and the mouse use one view origin; its one repaint
        // draws into a buffer of the new size (the buffer follows the box).
        ZoomChanged(CurrentMap.zoomindex);
        break;
      case QEvent::MouseButtonPress: MapImageMouseDown(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseMove: MapImageMouseMove(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: MapImageMouseUp(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonDblClick: MapImageDblClick(); break;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void ShowMapWindow(QWidget* owner) {
  if (CurrentMap.MapWindowOpen == 0 || !MapForm) {
    auto* form = new TMapForm(owner);
    form->show();
    CurrentMap.MapWindowOpen = 1;
    CurrentMap.OpenChartOnStart = 1;
    CurrentMap.MapName = CurrentProject.map;
    return;
  }
  if (prompt::AskYesNo("Window with map already active, switch to it ?") && MapForm) {
    MapForm->showMaximized();
    MapForm->raise();
    MapForm->activateWindow();
  }
}

void ShowMapSets(QWidget* owner) {
  TMapSetsForm form(owner);
  form.SetBrowseOnly();
  form.FillCatalogue(CurrentMap.ChartLoaded == 1 ? CurrentMap.MapName : std::string());
  RunDialog(form);
}
