/*
 * Lets the user edit the chart points and chart lines held in the global stores ChartPoints and
 * ChartLines, copy them to the clipboard and upload them over a serial port. A list click turns a
 * name into a record number, and the commands look the node up again through PointNode or
 * LineNode. Point fields are written back on Store, while a line's slots change the line at once.
 * RecountChartPointUse has to follow changes to the lines, because a point's use count decides
 * whether it may be modified or deleted. An upload sets busy_, which holds off menus, slot clicks
 * and closing until it ends.
 */
#include "linechart/ChartDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/System.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "linechart/ChartDatabaseLogic.h"
#include "link/DeviceLink.h"
#include "link/OutlineProgress.h"
#include "link/OutlineUpload.h"
#include "link/SerialPortNG.h"
#include "records/WPList.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

// Folds only ASCII capitals, so "Kiel" gives 'k'. An empty name gives 'a', and any other first
// character comes back as it is, which ShowTabOf then maps to the first tab.
char LowerFirst(const std::string& name) {
  if (name.empty()) return 'a';
  const char c = name[0];
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Text(const QLineEdit* e) { return FromQ(e->text()); }

// Asked by SendPointsBtnClick after the link is open; only a Yes starts the upload. The \r
// characters are the line breaks of the message.
constexpr const char* kOutlineQuestion =
    "To start uploading activate ENTER CHART OUTLINE on the Norvik QL880:\r- press menu button\r- select PLOTTER "
    "MENU or press 4\r- select ENTER CHART or press 5\r- start uploading the OCL (Outline Chart Ledger) data\r- after "
    "upload select SAVE CHART OUTLINE on the Norvik QL880\r\rDo you want to start uploading the OCL data to the GPS ?";

}  // namespace

// ---------------------------------------------------------------------------

TChartDatabaseForm::TChartDatabaseForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ChartDatabaseForm");
  // Must come first: the rest of the constructor works on the widgets and the port created here.
  BuildControls();
  // FormCreate.
  UploadAllowed = false;
  // Only sets the port up from the GPS connection options; it is opened later by CheckLink or
  // OpenLink.
  ConfigureSerialPort(*SerialPortNG1, GpsConnection.Com, 0);
  CableOk = false;
  DataSeen = false;
  // The title drops the text from the last dot on: "coast.v2.dat" shows as "coast.v2". Without a
  // dot rfind gives npos and substr keeps the whole name.
  const std::string name = paths::ExtractFileName(LineChartFile);
  setWindowTitle(PathToQ("Chart : " + name.substr(0, name.rfind('.'))));
  TabSet1->setCurrentIndex(0);
  WaypointDataGroupBox->hide();
  RouteGroupBox->hide();
  ClearSlots();
  // Counts the uses before anything can be selected, since the "in use" box and the modify and
  // delete checks rely on RouteUseCount.
  if (ChartPoints && ChartLines) RecountChartPointUse(*ChartPoints, *ChartLines);
  FillPointList('a');
  FillLineList();
}

TChartDatabaseForm::~TChartDatabaseForm() = default;

// Creates a menu entry that calls a member function of the form. The form is the action's parent;
// the menu merely shows it.
QAction* TChartDatabaseForm::AddAction(QMenu* menu, const char* caption, const char* name,
                                       void (TChartDatabaseForm::*handler)()) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [this, handler] {
    // busy_ is tested when the entry is triggered, so a menu that was already open when an upload
    // began can't change the stores under it.
    if (!busy_) (this->*handler)();
  });
  menu->addAction(a);
  return a;
}

// Builds the widgets, menus and port, then connects the controls. The control signals come last so
// that adding tabs and items here does not run handlers on a half-built form.
void TChartDatabaseForm::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  top->addLayout(row);
  auto* left = new QVBoxLayout;
  row->addLayout(left);
  PointsLabel = new QLabel("Chart Points :", this);
  PointsLabel->setObjectName("PointsLabel");
  TabListBox1 = new TTabListBox(this);
  TabListBox1->setObjectName("TabListBox1");
  // The point list sorts itself by name; the line list has no sorting and keeps the order of the
  // store.
  TabListBox1->setSortingEnabled(true);
  TabListBox1->setToolTip("use right mouse button for action");
  TabListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  TabSet1 = new QTabBar(this);
  TabSet1->setObjectName("TabSet1");
  // Tab index and letter are tied together: index 0 is 'a' and 25 is 'z'. TabSet1Click and
  // ShowTabOf calculate with this.
  for (char c = 'a'; c <= 'z'; ++c) TabSet1->addTab(QString(QChar(c)));
  LinesLabel = new QLabel("Chart Lines :", this);
  LinesLabel->setObjectName("LinesLabel");
  TabListBox2 = new TTabListBox(this);
  TabListBox2->setObjectName("TabListBox2");
  TabListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QWidget* w : std::initializer_list<QWidget*>{PointsLabel, TabListBox1, TabSet1, LinesLabel, TabListBox2})
    left->addWidget(w);

  auto* mid = new QVBoxLayout;
  row->addLayout(mid);
  WaypointDataGroupBox = new QGroupBox(this);
  WaypointDataGroupBox->setObjectName("WaypointDataGroupBox");
  auto* g = new QGridLayout(WaypointDataGroupBox);
  auto edit = [this](const char* name, int maxLength, const char* hint) {
    auto* e = new QLineEdit(WaypointDataGroupBox);
    e->setObjectName(name);
    // A typing limit, as the manager has: loaded texts are shown whole.
    LimitTyping(e, maxLength);
    if (hint) e->setToolTip(hint);
    return e;
  };
  // Makes a pair of buttons in a group box of its own. Radio buttons exclude each other within one
  // parent, so N/S and E/W need separate boxes to be chosen independently. The first button starts
  // checked.
  auto radios = [this](const char* name, const char* a, const char* b, QRadioButton*& ra, QRadioButton*& rb) {
    auto* box = new QGroupBox(WaypointDataGroupBox);
    box->setObjectName(name);
    auto* l = new QHBoxLayout(box);
    ra = new QRadioButton(a, box);
    rb = new QRadioButton(b, box);
    l->addWidget(ra);
    l->addWidget(rb);
    ra->setChecked(true);
    return box;
  };
  NameEdit = edit("NameEdit", 6, nullptr);
  LATDegEdit = edit("LATDegEdit", 2, "LAT 0-90 degrees");
  LATMinEdit = edit("LATMinEdit", 6, "decimal minutes (e.g. 29.89)");
  NSRadioGroup = radios("NSRadioGroup", "N", "S", nsN, nsS);
  LONDegEdit = edit("LONDegEdit", 3, "LON 0-180 degrees");
  LONMinEdit = edit("LONMinEdit", 6, "decimal minutes (e.g. 29.89)");
  EWRadioGroup = radios("EWRadioGroup", "E", "W", ewE, ewW);
  IconComboBox = new QComboBox(WaypointDataGroupBox);
  IconComboBox->setObjectName("IconComboBox");
  for (char c = '0'; c <= '7'; ++c) IconComboBox->addItem(QString(QChar(c)));
  DatumComboBox = new QComboBox(WaypointDataGroupBox);
  DatumComboBox->setObjectName("DatumComboBox");
  DatumComboBox->addItems({"not set", "ED50", "WGS84"});
  commentEdit = edit("commentEdit", 22, nullptr);
  CheckBox1 = new QCheckBox("in use", WaypointDataGroupBox);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setToolTip("used in a route");
  // Display only: ShowPoint ticks it from the use count, and the user can't change it.
  CheckBox1->setEnabled(false);
  StoreBitBtn = new QPushButton("Store", WaypointDataGroupBox);
  StoreBitBtn->setObjectName("StoreBitBtn");
  StoreBitBtn->setToolTip("Store in memory");
  StoreBitBtn->hide();
  g->addWidget(new QLabel("Name", WaypointDataGroupBox), 0, 0);
  g->addWidget(NameEdit, 0, 1, 1, 3);
  g->addWidget(new QLabel("LAT", WaypointDataGroupBox), 1, 0);
  g->addWidget(LATDegEdit, 1, 1);
  g->addWidget(new QLabel("o", WaypointDataGroupBox), 1, 2);
  g->addWidget(LATMinEdit, 1, 3);
  g->addWidget(NSRadioGroup, 1, 4);
  g->addWidget(new QLabel("LON", WaypointDataGroupBox), 2, 0);
  g->addWidget(LONDegEdit, 2, 1);
  g->addWidget(LONMinEdit, 2, 3);
  g->addWidget(EWRadioGroup, 2, 4);
  g->addWidget(new QLabel("icon", WaypointDataGroupBox), 3, 0);
  g->addWidget(IconComboBox, 3, 1);
  g->addWidget(DatumComboBox, 3, 3);
  g->addWidget(new QLabel("comment", WaypointDataGroupBox), 4, 0);
  g->addWidget(commentEdit, 4, 1, 1, 3);
  g->addWidget(CheckBox1, 5, 1);
  g->addWidget(StoreBitBtn, 5, 3);
  mid->addWidget(WaypointDataGroupBox);

  RouteGroupBox = new QGroupBox("Chart Lines : ", this);
  RouteGroupBox->setObjectName("RouteGroupBox");
  auto* rg = new QGridLayout(RouteGroupBox);
  // The twenty slots fill a grid of five rows column by column: i = 7 is Edit8 with the tip "nr
  // 8", in row 2 of column 1, both counted from 0.
  for (int i = 0; i < 20; ++i) {
    auto* e = new QLineEdit(RouteGroupBox);
    e->setObjectName(QString("Edit%1").arg(i + 1));
    e->setToolTip(QString("nr %1").arg(i + 1));
    // A slot takes no typing; a mouse press, caught by the event filter, opens the point picker
    // instead.
    e->setReadOnly(true);
    e->installEventFilter(this);
    rg->addWidget(e, i % 5, i / 5);
    Edits[i] = e;
  }
  BitBtn2 = new QPushButton("Store", RouteGroupBox);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->hide();
  rg->addWidget(BitBtn2, 5, 3);
  mid->addWidget(RouteGroupBox);

  auto* buttons = new QHBoxLayout;
  mid->addLayout(buttons);
  SendPointsBtn = new QPushButton("Send to GPS", this);
  SendPointsBtn->setObjectName("SendPointsBtn");
  // Stays hidden and disabled until SetUploadAllowed has looked at the permission and the device
  // type.
  SendPointsBtn->hide();
  SendPointsBtn->setEnabled(false);
  BitBtn3 = new QPushButton("Clipboard", this);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setToolTip("All Points and Lines to clipboard");
  BitBtn1 = new QPushButton("Close", this);
  BitBtn1->setObjectName("BitBtn1");
  buttons->addWidget(SendPointsBtn);
  buttons->addWidget(BitBtn3);
  buttons->addWidget(BitBtn1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  SendingPanel = new QLabel("sending", StatusBar1);
  SendingPanel->setObjectName("SendingPanel");
  LinkPanel = new QLabel("not allowed", StatusBar1);
  LinkPanel->setObjectName("LinkPanel");
  // Status texts from the link check are shown literally, never interpreted as rich text.
  LinkPanel->setTextFormat(Qt::PlainText);
  StatusBar1->addWidget(SendingPanel);
  StatusBar1->addWidget(LinkPanel, 1);
  top->addWidget(StatusBar1);

  PointsPopupMenu = new QMenu(this);
  PointsPopupMenu->setObjectName("PointsPopupMenu");
  AddAction(PointsPopupMenu, "New", "WPNewClick", &TChartDatabaseForm::WPNewClick);
  AddAction(PointsPopupMenu, "Modify", "WPModifyClick", &TChartDatabaseForm::WPModifyClick);
  AddAction(PointsPopupMenu, "Del", "WPDelClick", &TChartDatabaseForm::WPDelClick);
  AddAction(PointsPopupMenu, "Clean up points", "CheckPoints1Click", &TChartDatabaseForm::CheckPoints1Click);
  AddAction(PointsPopupMenu, "Convert Chart Datum", "WPConvertChartDatumClick",
            &TChartDatabaseForm::WPConvertChartDatumClick);
  LinesPopupMenu = new QMenu(this);
  LinesPopupMenu->setObjectName("LinesPopupMenu");
  AddAction(LinesPopupMenu, "New", "NewClick", &TChartDatabaseForm::NewClick);
  AddAction(LinesPopupMenu, "Modify", "Modify1Click", &TChartDatabaseForm::Modify1Click);
  AddAction(LinesPopupMenu, "Del", "Del1Click", &TChartDatabaseForm::Del1Click);
  AddAction(LinesPopupMenu, "Clean up lines", "CheckLines1Click", &TChartDatabaseForm::CheckLines1Click);
  AddAction(LinesPopupMenu, "Compress Data", "CompressData1Click", &TChartDatabaseForm::CompressData1Click);

  SerialPortNG1 = new SerialPortNG(this);
  SerialPortNG1->setObjectName("SerialPortNG1");
  connect(SerialPortNG1, &SerialPortNG::RxCharEvent, this, [this] { DataSeen = true; });
  // Only the arrival of data matters here, so the clusters are read and thrown away until
  // NextClusterSize turns negative. This keeps them from piling up while the form is open.
  connect(SerialPortNG1, &SerialPortNG::RxClusterEvent, this, [this] {
    DataSeen = true;
    while (SerialPortNG1->NextClusterSize() >= 0) SerialPortNG1->ReadNextClusterAsString();
  });
  connect(SerialPortNG1, &SerialPortNG::WriteDone, this, [this](int bytes) {
    if (bytes > 0) LinkPanel->setText(ToQ("send : " + num::FormatInt(bytes) + " bytes"));
    DataSeen = true;
  });

  connect(TabSet1, &QTabBar::currentChanged, this, [this] { TabSet1Click(); });
  connect(TabListBox1, &QListWidget::itemSelectionChanged, this, [this] { TabListBox1Click(); });
  connect(TabListBox2, &QListWidget::itemSelectionChanged, this, [this] { TabListBox2Click(); });
  connect(TabListBox1, &QWidget::customContextMenuRequested, this, [this] { TabListBox1MouseDown(); });
  connect(TabListBox2, &QWidget::customContextMenuRequested, this, [this] { TabListBox2MouseDown(); });
  connect(NameEdit, &QLineEdit::editingFinished, this, [this] { NameEditExit(); });
  connect(commentEdit, &QLineEdit::editingFinished, this, [this] { commentEditExit(); });
  // textEdited fires for typing but not for setText, so a handler that corrects the text does not
  // call itself again.
  connect(LATDegEdit, &QLineEdit::textEdited, this, [this] { LATDegEditChange(); });
  connect(LONDegEdit, &QLineEdit::textEdited, this, [this] { LONDegEditChange(); });
  connect(LATMinEdit, &QLineEdit::textEdited, this, [this] { LATMinEditChange(); });
  connect(LONMinEdit, &QLineEdit::textEdited, this, [this] { LONMinEditChange(); });
  connect(LATDegEdit, &QLineEdit::editingFinished, this, [this] { LATDegEditExit(); });
  connect(LONDegEdit, &QLineEdit::editingFinished, this, [this] { LONDegEditExit(); });
  connect(LATMinEdit, &QLineEdit::editingFinished, this, [this] { LATMinEditExit(); });
  connect(LONMinEdit, &QLineEdit::editingFinished, this, [this] { LONMinEditExit(); });
  connect(StoreBitBtn, &QPushButton::clicked, this, [this] { StoreBitBtnClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(SendPointsBtn, &QPushButton::clicked, this, [this] { SendPointsBtnClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // The fields start locked; WPNewClick and WPModifyClick unlock them.
  DisablePointEdit();
}

// ---------------------------------------------------------------------------
// Lists and groups.

TWayPointRec* TChartDatabaseForm::PointNode() const {
  // The selection is kept as a number and looked up on each use, so a deleted point gives null
  // instead of a dangling pointer. Number 0 means nothing is selected.
  return SelectedChartPoint != 0 && ChartPoints ? ChartPoints->FindByNumber(SelectedChartPoint) : nullptr;
}

// Works as PointNode does, for the selected line.
TRouteRec* TChartDatabaseForm::LineNode() const {
  return SelectedChartLine != 0 && ChartLines ? ChartLines->FindByNumber(SelectedChartLine) : nullptr;
}

// Slots change the line in place; a chart file drops a line of one point, so
// the edit cannot end there.
bool TChartDatabaseForm::LineEditMayEnd() {
  // Returns true when no slots are being edited. Otherwise a line with exactly one point is
  // refused; a line with none or with two or more may be left.
  if (!slotsEnabled_) return true;
  const TRouteRec* line = LineNode();
  if (!line || !line->Points || line->Points->Count != 1) return true;
  prompt::Error(OnePointLineMessage(line->Name));
  // The user may have clicked another line already, so the selection is put back on the edited
  // one. Without the blocker this would run TabListBox2Click, which calls this method again.
  const QSignalBlocker block(TabListBox2);
  for (int i = 0; i < TabListBox2->count(); ++i)
    if (FromQ(TabListBox2->item(i)->text()) == line->Name) TabListBox2->setCurrentRow(i);
  return false;
}

// Refills the list with the points of one tab letter. Signals are blocked because clearing and
// filling would otherwise run TabListBox1Click. The selected number is left alone, so a caller
// that needs a row marked calls SelectPointItem afterwards.
void TChartDatabaseForm::FillPointList(char letter) {
  const QSignalBlocker block(TabListBox1);
  WaypointDataGroupBox->hide();
  TabListBox1->clear();
  // The label counts the whole store, not just the points under this letter.
  PointsLabel->setText(ToQ("Chart Points :" + num::FormatInt(ChartPoints ? ChartPoints->Count : 0)));
  if (!ChartPoints) return;
  // Nameless points are skipped explicitly, since LowerFirst would place them under 'a'.
  for (TWayPointRec* p = ChartPoints->Oldest; p; p = p->Newer)
    if (!p->Data.Name.empty() && LowerFirst(p->Data.Name) == letter) TabListBox1->addItem(ToQ(p->Data.Name));
}

// Rebuilds the list in store order and empties the slots. SelectedChartLine is not touched, so
// callers that renumber or replace lines reset it themselves.
void TChartDatabaseForm::FillLineList() {
  const QSignalBlocker block(TabListBox2);
  TabListBox2->clear();
  ClearSlots();
  LinesLabel->setText(ToQ("Chart Lines :" + num::FormatInt(ChartLines ? ChartLines->Count : 0)));
  if (!ChartLines) return;
  for (TRouteRec* r = ChartLines->Oldest; r; r = r->Newer) TabListBox2->addItem(ToQ(r->Name));
}

// Copies the selected point into the edit fields; without a selected point the fields keep what
// they had.
void TChartDatabaseForm::ShowPoint() {
  TWayPointRec* p = PointNode();
  if (!p) return;
  // Makes DegreesChange and MinutesChange return at once while the fields are being filled by the
  // program.
  filling_ = true;
  const WaypointFields f = FieldsFromWaypoint(p->Data);
  // Remembers the name as stored before editing. The name checks on leaving the field and on Store
  // receive it along with the name typed.
  originalName_ = p->Data.Name;
  ShowWaypointEdits(PointEdits(), f);
  CheckBox1->setChecked(p->RouteUseCount > 0);
  filling_ = false;
}

void TChartDatabaseForm::ClearSlots() {
  for (QLineEdit* e : Edits) e->clear();
}

// Redraws the slots from the selected line. With no line, no point list or no point store they are
// left empty.
void TChartDatabaseForm::ShowLine() {
  ClearSlots();
  RouteGroupBox->setTitle("Chart Lines : ");
  TRouteRec* line = LineNode();
  if (!line || !line->Points || !ChartPoints) return;
  for (IntListNode* n = line->Points->Oldest; n; n = n->Newer) {
    // A line stores point numbers, not names. A number that finds no point is reported and its
    // slot stays blank, while the other slots are still filled.
    TWayPointRec* p = ChartPoints->FindByNumber(n->Value);
    if (!p) {
      prompt::Error("Can not find this ChartPoint !");
      continue;
    }
    // Key is the slot number from 1, so key 7 goes to Edits[6]. An entry outside 1 to 20 has no
    // field and is not shown, but it stays in the line.
    if (n->Key >= 1 && n->Key <= 20) Edits[n->Key - 1]->setText(ToQ(p->Data.Name));
  }
}

// The enabled state is more than looks: the change and exit handlers test it and do nothing for a
// locked field.
void TChartDatabaseForm::EnablePointEdit() {
  for (QWidget* w : std::initializer_list<QWidget*>{NameEdit, LATDegEdit, LATMinEdit, NSRadioGroup, LONDegEdit,
                                                    LONMinEdit, EWRadioGroup, IconComboBox, DatumComboBox, commentEdit})
    w->setEnabled(true);
  StoreBitBtn->show();
}

void TChartDatabaseForm::DisablePointEdit() {
  for (QWidget* w : std::initializer_list<QWidget*>{NameEdit, LATDegEdit, LATMinEdit, NSRadioGroup, LONDegEdit,
                                                    LONMinEdit, EWRadioGroup, IconComboBox, DatumComboBox, commentEdit})
    w->setEnabled(false);
  StoreBitBtn->hide();
}

// The slot fields look the same either way. The flag decides whether a click opens the picker and
// whether LineEditMayEnd has anything to check.
void TChartDatabaseForm::EnableSlots() { slotsEnabled_ = true; }
void TChartDatabaseForm::DisableSlots() { slotsEnabled_ = false; }

// Brings up the tab a name belongs to: "Kiel" gives 'k' and index 10. A first character outside a
// to z gives index 0. The tab's signal is blocked and the list filled directly, so it is filled
// once even if the tab was already current.
void TChartDatabaseForm::ShowTabOf(const std::string& name) {
  const char letter = LowerFirst(name);
  const int index = letter >= 'a' && letter <= 'z' ? letter - 'a' : 0;
  const QSignalBlocker block(TabSet1);
  TabSet1->setCurrentIndex(index);
  FillPointList(static_cast<char>('a' + index));
}

// Marks the row with exactly this text, so the right tab must be filled first. As signals are
// blocked, TabListBox1Click does not run and the caller decides what is shown and unlocked.
void TChartDatabaseForm::SelectPointItem(const std::string& name) {
  const QSignalBlocker block(TabListBox1);
  for (int i = 0; i < TabListBox1->count(); ++i)
    if (FromQ(TabListBox1->item(i)->text()) == name) TabListBox1->setCurrentRow(i);
}

void TChartDatabaseForm::TabSet1Click() {
  // currentIndex is -1 when a tab bar has no current tab; max turns that into the first letter.
  FillPointList(static_cast<char>('a' + std::max(0, TabSet1->currentIndex())));
}

void TChartDatabaseForm::TabListBox1Click() {
  QListWidgetItem* item = TabListBox1->currentItem();
  // Qt can keep an item current after it is deselected, so the selected state is tested too.
  if (!item || !item->isSelected() || !ChartPoints) {
    WaypointDataGroupBox->hide();
    return;
  }
  TWayPointRec* p = ChartPoints->FindByName(FromQ(item->text()));
  SelectedChartPoint = p ? p->Number : 0;
  WaypointDataGroupBox->show();
  // Picking a point ends any edit in progress. Fields that were not stored are overwritten by
  // ShowPoint.
  DisablePointEdit();
  ShowPoint();
}

void TChartDatabaseForm::TabListBox2Click() {
  QListWidgetItem* item = TabListBox2->currentItem();
  if (!item || !item->isSelected() || !ChartLines) return;
  // Must run before SelectedChartLine changes, because it judges the line that has been edited up
  // to now.
  if (!LineEditMayEnd()) return;
  ClearSlots();
  TRouteRec* r = ChartLines->FindByName(FromQ(item->text()));
  SelectedChartLine = r ? r->Number : 0;
  // The newly selected line starts locked until Modify is chosen.
  DisableSlots();
  BitBtn2->hide();
  ShowLine();
  RouteGroupBox->show();
}

void TChartDatabaseForm::TabListBox1MouseDown() {
  if (!busy_) PointsPopupMenu->popup(mapToGlobal(QPoint(100, 80)));
}

void TChartDatabaseForm::TabListBox2MouseDown() {
  if (!busy_) LinesPopupMenu->popup(mapToGlobal(QPoint(100, 380)));
}

// ---------------------------------------------------------------------------
// Point commands.

void TChartDatabaseForm::WPNewClick() {
  // Adds a point with placeholder data and opens it for editing. It is in the store from this
  // moment on; Store later only replaces its fields.
  if (!ChartPoints) return;
  TWayPointRec w;
  ClearWaypoint(w);
  w.Number = NewWaypointNumber(*ChartPoints);
  w.Data.Pos = {"5200.000", 'N', "00500.000", 'E'};
  w.Data.Name = NewChartPointName(*ChartPoints, w.Number);
  w.Data.Icon = '0';
  // Fills the comment to the 22 characters that commentEdit accepts.
  w.Data.Comment = std::string(22, '-');
  ChartPoints->Add(w);
  ChartPoints->SetModified();
  // Fetches the node from the store instead of going on with the local w, and so also notices when
  // adding failed.
  TWayPointRec* added = ChartPoints->FindByName(w.Data.Name);
  if (!added) {
    prompt::Error("Fatal pointer error : can not add data records !");
    return;
  }
  SelectedChartPoint = added->Number;
  ShowTabOf(added->Data.Name);
  SelectPointItem(added->Data.Name);
  WaypointDataGroupBox->show();
  ShowPoint();
  // Comes after the list has been filled and marked, so the new point ends up shown and unlocked.
  EnablePointEdit();
}

void TChartDatabaseForm::WPModifyClick() {
  TWayPointRec* p = PointNode();
  if (!p) return;
  // A point that a line refers to may not be changed; it must first be taken out of the lines.
  if (p->RouteUseCount != 0) {
    prompt::Warning("Chartpoint in use, can not change !");
    return;
  }
  EnablePointEdit();
}

void TChartDatabaseForm::WPDelClick() {
  TWayPointRec* p = PointNode();
  if (!p) return;
  if (p->RouteUseCount != 0) {
    prompt::Warning("Can not delete, chartpoint still in use !");
    return;
  }
  // Name and number are copied because both are needed after the question, and the name even after
  // Delete, when the node can no longer be read.
  const std::string name = p->Data.Name;
  const int32_t number = p->Number;
  if (!prompt::AskYesNoDestructive("Remove : " + name + " ?") || !ChartPoints) return;
  ChartPoints->Delete(number);
  ChartPoints->SetModified();
  SelectedChartPoint = 0;
  ShowTabOf(name);
  WaypointDataGroupBox->hide();
}

void TChartDatabaseForm::CheckPoints1Click() {
  if (!ChartPoints || !ChartLines) return;
  if (CleanUpChartPoints(*ChartPoints, *ChartLines) > 0) {
    ChartPoints->SetModified();
    // The clean-up may have removed the selected point, in which case its number no longer finds
    // anything.
    if (!PointNode()) SelectedChartPoint = 0;
    ShowTabOf("a");
  }
}

void TChartDatabaseForm::WPConvertChartDatumClick() {
  if (!ChartPoints) return;
  // Every stored position changes: Enter keeps them.
  if (prompt::Ask(prompt::Kind::Warning, "Change Chart Datum of all Chart Points ?",
                  prompt::Yes | prompt::No | prompt::Destructive) != prompt::Answer::Yes)
    return;
  if (ConvertChartDatum(*ChartPoints) > 0) ChartPoints->SetModified();
  // Refreshes the fields, which still show the position from before the conversion.
  ShowPoint();
  sys::Beep();
}

// ---------------------------------------------------------------------------
// Field checks.

void TChartDatabaseForm::DegreesChange(QLineEdit* edit, bool lon) {
  // Checks the degrees on each typed change. CheckDegreesText takes the text by reference, and
  // what it leaves there replaces the field when the check fails.
  if (filling_ || !edit->isEnabled()) return;
  std::string text = Text(edit), error;
  if (!CheckDegreesText(text, lon, error)) {
    prompt::Error(error);
    edit->setText(ToQ(text));
  }
}

void TChartDatabaseForm::MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon) {
  // The check also needs the degrees, since the minutes allowed can depend on them. Unlike
  // DegreesChange, it writes the text back whenever it was altered, even when the check passed,
  // and leaves the field and cursor alone otherwise.
  if (filling_ || !edit->isEnabled()) return;
  const std::string before = Text(edit);
  std::string text = before, error;
  const bool ok = CheckMinutesText(text, Text(degrees), lon, error);
  if (!ok) prompt::Error(error);
  if (text != before) edit->setText(ToQ(text));
}

void TChartDatabaseForm::LATDegEditChange() { DegreesChange(LATDegEdit, false); }
void TChartDatabaseForm::LONDegEditChange() { DegreesChange(LONDegEdit, true); }
void TChartDatabaseForm::LATMinEditChange() { MinutesChange(LATMinEdit, LATDegEdit, false); }
void TChartDatabaseForm::LONMinEditChange() { MinutesChange(LONMinEdit, LONDegEdit, true); }

// The four exit handlers rewrite the text in its final form once Enter is pressed or the focus
// leaves; a locked field keeps the stored text.
void TChartDatabaseForm::LATDegEditExit() {
  if (LATDegEdit->isEnabled()) LATDegEdit->setText(ToQ(DegreesExitText(Text(LATDegEdit), false)));
}
void TChartDatabaseForm::LONDegEditExit() {
  if (LONDegEdit->isEnabled()) LONDegEdit->setText(ToQ(DegreesExitText(Text(LONDegEdit), true)));
}
void TChartDatabaseForm::LATMinEditExit() {
  if (LATMinEdit->isEnabled()) LATMinEdit->setText(ToQ(MinutesExitText(Text(LATMinEdit))));
}
void TChartDatabaseForm::LONMinEditExit() {
  if (LONMinEdit->isEnabled()) LONMinEdit->setText(ToQ(MinutesExitText(Text(LONMinEdit))));
}

void TChartDatabaseForm::NameEditExit() {
  if (!NameEdit->isEnabled()) return;
  // Reports a bad name as soon as the field is left and returns the focus to it. StoreBitBtnClick
  // checks again before anything is written.
  const std::string fault = WaypointNameFault(Text(NameEdit), true, originalName_, ChartPoints.get());
  if (!fault.empty()) {
    prompt::Error(fault);
    NameEdit->setFocus();
  }
}

void TChartDatabaseForm::commentEditExit() {
  if (!commentEdit->isEnabled()) return;
  const std::string fault = WaypointCommentFault(Text(commentEdit));
  if (!fault.empty()) {
    prompt::Error(fault);
    commentEdit->setFocus();
  }
}

// The order has to match the members of WaypointEdits, as the list initialises them by position.
// Swapping two entries of the same type would compile and mix up the fields.
WaypointEdits TChartDatabaseForm::PointEdits() const {
  return {NameEdit,   LATDegEdit, LATMinEdit, nsN,          nsS,           LONDegEdit,
          LONMinEdit, ewE,        ewW,        IconComboBox, DatumComboBox, commentEdit};
}

WaypointFields TChartDatabaseForm::Fields() const { return ReadWaypointEdits(PointEdits()); }

void TChartDatabaseForm::StoreBitBtnClick() {
  TWayPointRec* p = PointNode();
  if (!p || !ChartPoints) return;
  // The fields are read and checked as a whole before the record is touched, so a fault leaves the
  // point as it was and the edit open.
  WaypointFields f = Fields();
  const std::string fault = ChartPointStoreFault(f, ChartPoints.get(), originalName_);
  if (!fault.empty()) {
    prompt::Error(fault);
    return;
  }
  DisablePointEdit();
  StoreChartPointFields(*ChartPoints, p, f);
  ChartPoints->SetModified();
  // The name is taken from the record after storing, and the tab follows it: renaming "Buoy" to
  // "Wreck" moves the list from b to w.
  const std::string name = p->Data.Name;
  ShowTabOf(name);
  SelectPointItem(name);
}

// ---------------------------------------------------------------------------
// Line commands.

void TChartDatabaseForm::NewClick() {
  // Starts a new, empty line in the store and selects it. A line being edited that has one point
  // must be completed or emptied first.
  if (!ChartLines || !LineEditMayEnd()) return;
  TRouteRec r;
  ClearRoute(r);
  NewChartLineName(*ChartLines, r.Number, r.Name);
  // The new line gets an empty list, not a null one; LineEditMayEnd and ShowLine treat a null list
  // as a separate case.
  r.Points = std::make_unique<TIntList>();
  const std::string name = r.Name;
  ChartLines->Add(r);
  ChartLines->SetModified();
  FillLineList();
  // Signals are not blocked here, so marking the row runs TabListBox2Click, which locks the slots
  // and hides the Store button. The selection is then set once more directly, so it also holds
  // when no signal comes.
  for (int i = 0; i < TabListBox2->count(); ++i)
    if (FromQ(TabListBox2->item(i)->text()) == name) TabListBox2->setCurrentRow(i);
  TRouteRec* added = ChartLines->FindByName(name);
  SelectedChartLine = added ? added->Number : 0;
  ShowLine();
  RouteGroupBox->show();
}

void TChartDatabaseForm::Modify1Click() {
  if (!LineNode()) return;
  BitBtn2->show();
  EnableSlots();
}

// Lets the user pick the point for one slot. Returns true when the slot was set or emptied, and
// false when the picker was cancelled or the form or line is gone.
bool TChartDatabaseForm::ChooseSlotPoint(int32_t slot, std::string& name) {
  TRouteRec* line = LineNode();
  if (!line || !ChartPoints) return false;
  // Only the number is kept across the dialog; the pointer may be stale by the time it closes.
  const int32_t lineNumber = line->Number;
  TWayPointRec* current = nullptr;
  // Finds the point now in the slot, to preselect it in the picker; an empty slot gives null.
  if (line->Points)
    if (IntListNode* n = line->Points->FindKey(slot)) current = ChartPoints->FindByNumber(n->Value);
  QPointer<TChartDatabaseForm> self(this);
  TWPListForm picker(this);
  picker.Prepare(true);
  picker.Preselect(current);
  const int result = RunDialog(picker);
  if (!self || result != QDialog::Accepted) return false;
  // The line and the point are looked up again after the picker.
  line = ChartLines ? ChartLines->FindByNumber(lineNumber) : nullptr;
  if (!line) return false;
  TWayPointRec* chosen = picker.GetSelected();
  // Accepts the choice only if the store still holds that very node under its number. Accepting
  // the dialog without such a point empties the slot.
  if (chosen && ChartPoints->FindByNumber(chosen->Number) == chosen) {
    SetChartLineSlot(*line, slot, chosen->Number);
    name = chosen->Data.Name;
  } else {
    EmptyChartLineSlot(*line, slot);
    name.clear();
  }
  // The slot change may have freed one point and taken another, so the counts are renewed at once
  // and not only on Store.
  if (ChartLines) RecountChartPointUse(*ChartPoints, *ChartLines);
  ShowLine();
  return true;
}

void TChartDatabaseForm::EditMouseDown(int32_t slot) {
  if (!slotsEnabled_ || busy_) return;
  std::string name;
  ChooseSlotPoint(slot, name);
}

void TChartDatabaseForm::BitBtn2Click() {
  // Must precede DisableSlots: with the slots locked the check returns true without looking at the
  // line.
  if (!LineEditMayEnd()) return;
  TRouteRec* line = LineNode();
  DisableSlots();
  if (line) StoreChartLineSlots(*line);
  // Redraws the slots from the line as it stands after storing.
  ShowLine();
  TabListBox1->clearSelection();
  WaypointDataGroupBox->hide();
  if (ChartPoints && ChartLines) RecountChartPointUse(*ChartPoints, *ChartLines);
  BitBtn2->hide();
  if (ChartLines) ChartLines->SetModified();
}

void TChartDatabaseForm::Del1Click() {
  TRouteRec* line = LineNode();
  if (!line) return;
  // Number and name are copied because the question is shown before the deletion, and the
  // selection may change while the row is removed.
  const int32_t number = line->Number;
  const std::string name = line->Name;
  if (!prompt::AskYesNoDestructive("Remove : " + num::FormatInt(number) + " ?") || !ChartLines) return;
  RouteGroupBox->hide();
  // Runs from the end because taking out a row moves the later ones up: after removing row 3, the
  // old row 4 is row 3. takeItem hands over the item, so it has to be deleted here.
  for (int i = TabListBox2->count() - 1; i >= 0; --i)
    if (FromQ(TabListBox2->item(i)->text()) == name) delete TabListBox2->takeItem(i);
  ChartLines->Delete(number);
  ChartLines->SetModified();
  SelectedChartLine = 0;
  // The points of the deleted line may now be free to modify or delete.
  if (ChartPoints) RecountChartPointUse(*ChartPoints, *ChartLines);
}

void TChartDatabaseForm::CheckLines1Click() {
  if (!ChartLines || !LineEditMayEnd()) return;
  ChartLines->Renumber();
  // After renumbering, the old number could mean a different line, so the selection is dropped.
  SelectedChartLine = 0;
  RouteGroupBox->hide();
  FillLineList();
}

void TChartDatabaseForm::CompressData1Click() {
  if (!ChartLines || !LineEditMayEnd()) return;
  // Nothing is refreshed or marked modified unless the call returns true. The selected number is
  // then dropped, as it may no longer fit the compressed lines.
  if (CompressChartLines(ChartPoints.get(), ChartLines, 1, 0)) {
    ChartLines->SetModified();
    SelectedChartLine = 0;
    RouteGroupBox->hide();
    ClearSlots();
    FillLineList();
    if (ChartPoints) RecountChartPointUse(*ChartPoints, *ChartLines);
  }
}

// ---------------------------------------------------------------------------
// Clipboard, upload, close.

void TChartDatabaseForm::BitBtn3Click() {
  if (!ChartPoints || !ChartLines) return;
  QApplication::clipboard()->setText(ToQ(ChartClipboardText(*ChartPoints, *ChartLines)));
}

// Shows the upload button when allowed, but enables it for device type 1 only. With another type
// the button is visible yet disabled, and its tip says why.
void TChartDatabaseForm::SetUploadAllowed(bool allowed) {
  UploadAllowed = allowed;
  if (GpsConnection.Com.DeviceType == 1) {
    SendPointsBtn->setEnabled(true);
    SendPointsBtn->setToolTip("Upload chart points and lines to GPS, Norvik QL880 version implemented");
  } else {
    SendPointsBtn->setToolTip("Upload chart points and lines to GPS, only for Norvik QL880");
  }
  LinkPanel->setText(allowed ? "allowed for Norvik QL880 GPS-type" : "not allowed");
  SendPointsBtn->setVisible(allowed);
}

// Waits for a sign of life from the GPS, which the port's signal handlers record in DataSeen. A
// port that was already open stays open; one opened here is closed again, so OpenLink has to
// reopen it.
bool TChartDatabaseForm::CheckLink() {
  bool opened = false;
  if (!SerialPortNG1->Active()) opened = SerialPortNG1->Open();
  SerialLinePort port(*SerialPortNG1);
  QPointer<TChartDatabaseForm> self(this);
  const bool seen = WaitForLink(
      port, [this] { return DataSeen; },
      [this, self](const std::string& s) {
        // Events run during the wait, so the callback tests that the form still exists before it
        // writes to the label.
        if (self) LinkPanel->setText(ToQ(s));
      });
  if (opened) SerialPortNG1->Close();
  if (!seen) prompt::Error("No data received from GPS,\rcheck the connection.");
  return seen;
}

bool TChartDatabaseForm::OpenLink() {
  // One serial port can't serve both devices, so the link is refused once AIS data has been seen
  // on the port chosen for the GPS.
  if (AisConnection.DataSeen != 0 && AisConnection.Com.port == GpsConnection.Com.port) {
    prompt::Info("Connecting GPS:\r\rAIS uses the same Com Port as the GPS,\rcheck the AIS & GPS connection Options.");
    return false;
  }
  // A successful check is remembered for as long as the form lives; a failed one is repeated at
  // the next attempt.
  if (!CableOk) CableOk = CheckLink();
  if (!CableOk) return false;
  LinkPanel->setText("cable connected");
  // The result of Open is not passed on, which is why SendPointsBtnClick tests Active itself.
  if (!SerialPortNG1->Active()) SerialPortNG1->Open();
  if (TestMode != 0) {
    OpenSendLog();
    WriteSendLog("sending CHARTPOINTS");
  }
  return true;
}

// Ends what OpenLink began, the log included. It is also called on closing, when the port may
// never have been opened.
void TChartDatabaseForm::ClosePort() {
  if (SerialPortNG1->Active()) SerialPortNG1->Close();
  if (TestMode != 0) CloseSendLog();
}

void TChartDatabaseForm::SendPointsBtnClick() {
  // Holds busy_ for the whole method, through all its returns. A second click that arrives while
  // events run in here finds it set and leaves.
  ewait::ReentryGuard guard(busy_);
  if (!guard.entered()) return;
  QPointer<TChartDatabaseForm> self(this);
  // self is tested after OpenLink, since the form may have been destroyed during the wait.
  if (!OpenLink() || !self) return;
  if (!SerialPortNG1->Active()) {
    if (UploadAllowed) {
      LinkPanel->setText("allowed but failed, check connection");
      SendPointsBtn->show();
    } else {
      LinkPanel->setText("not allowed");
      SendPointsBtn->hide();
    }
    ClosePort();
    return;
  }
  SerialLinePort port(*SerialPortNG1);
  SendLinePaced(port, " ");
  // The order of the tests matters: the form first, then the stores, then the question, which is
  // asked only when there are both points and lines. Form and stores are tested again afterwards
  // because the question runs events.
  if (self && ChartPoints && ChartLines && ChartPoints->Count > 0 && ChartLines->Count > 0 &&
      prompt::Ask(prompt::Kind::Information, kOutlineQuestion, prompt::Yes | prompt::No) == prompt::Answer::Yes &&
      self && ChartPoints && ChartLines) {
    UploadOutlineShowingProgress(port, *ChartPoints, *ChartLines);
  }
  // Without the form there is no port member left to close.
  if (self) ClosePort();
}

void TChartDatabaseForm::BitBtn1Click() { close(); }

// Decides whether the form may close and does the closing work once; closed_ makes later calls
// return true at once.
bool TChartDatabaseForm::FormClose() {
  if (closed_) return true;
  // During an upload the first attempt only asks it to stop and keeps the form open; the user
  // closes again after it has ended.
  if (busy_) {
    CancelOutlineUpload();  // an upload stops after its point and says so
    return false;
  }
  if (!LineEditMayEnd()) return false;
  ClosePort();
  closed_ = true;
  return true;
}

void TChartDatabaseForm::closeEvent(QCloseEvent* event) {
  // QDialog::closeEvent leads to reject and so to done, which asks FormClose a second time;
  // closed_ keeps that from repeating the work.
  if (CloseAllowed(event, FormClose())) QDialog::closeEvent(event);
}

void TChartDatabaseForm::done(int result) {
  // Covers the ways out that skip closeEvent, such as the Escape key.
  if (!FormClose()) return;
  QDialog::done(result);
}

bool TChartDatabaseForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < 20; ++i)
      if (watched == Edits[i]) {
        // Slots count from 1, fields from 0. The press is swallowed even when the slots are
        // locked, so the field itself never handles it.
        EditMouseDown(i + 1);
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowChartDatabase(QWidget* parent) {
  // The form needs an open chart and both stores; otherwise the user is only told so.
  if (!LineChartOpen || !ChartPoints || !ChartLines) {
    prompt::Info("No project in use");
    return;
  }
  TChartDatabaseForm form(parent);
  // Has to come before the dialog runs, as the upload button is hidden until then.
  form.SetUploadAllowed(true);
  RunDialog(form);
}
