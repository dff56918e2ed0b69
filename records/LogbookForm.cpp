/*
 * Shows the ship's log in a modal window, with a year, month and day tree on the left and tabs for
 * the chosen day and its notes on the right. A tree selection sets CurrentDay and runs ShowDay,
 * which fills the Day tab and ends in ShowDayNotes; that fills the grid and makes the first note
 * CurrentNote through ShowNote. The hidden TijdListBox ties grid rows to note Ids, so it must be
 * filled before a row is looked up. EditDay and EditNote run their own windows, copy an accepted
 * result into the stored record and then redraw from the stores.
 */
#include "records/LogbookForm.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "charts/ChartImage.h"
#include "core/Clock.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/RecordText.h"
#include "core/System.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "records/LogbookMedia.h"
#include "records/LogbookTree.h"
#include "records/Logbooknote.h"
#include "records/TrackSummary.h"
#include "records/logbookday.h"
#include "records/routedetails.h"
#include "records/waypoint.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

const char* kTreeHint = "use right mouse button for details";

// Tree items sorted by the node order of the ship's log.
class DayTreeItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return TreeNodeOrder(FromQ(text(0)), FromQ(other.text(0))) < 0;
  }
};

// The log record behind a tree item. Year and month items carry no record in their user data, so
// they give nullptr just like a missing item; callers use this to tell day items from the levels
// above.
TShipslogRec* DayOf(const QTreeWidgetItem* item) {
  return item ? static_cast<TShipslogRec*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// A line edit that shows a value but takes no typing. The object name is set so that the widget
// can be found by name.
QLineEdit* Field(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

// A box of level texts: seven entries for scale 0, five for another scale. The entry's index is
// the level itself, since ShowDay passes the stored level straight to setCurrentIndex; changing
// the order or count here changes what stored days show.
QComboBox* Levels(QWidget* parent, const char* name, int scale) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (int i = 0; i < (scale == 0 ? 7 : 5); ++i) c->addItem(ToQ(LevelText(scale, i)));
  return c;
}

QToolButton* Icon(QWidget* parent, const char* name, const char* text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  return b;
}

// Loads a photograph into label and sizes its panel; false when unreadable.
bool LoadPhoto(QFrame* panel, QLabel* label, const std::string& path) {
  // An empty path skips the read and leaves a null image, so that "no photograph" and "photograph
  // not readable" both arrive in the branch below, where the path tells them apart.
  const Picture picture = path.empty() ? Picture{} : ReadPicture(path, PictureRule::ByContent);
  const QImage& image = picture.Image;
  if (image.isNull()) {
    label->clear();
    label->setToolTip("");
    // No photograph was stored, so the whole panel disappears. With a path the panel stays, in
    // landscape size, and shows the reason instead.
    if (path.empty()) {
      panel->hide();
      return false;
    }
    // Where the photograph would be: why it is not.
    panel->setFixedSize(205, 154);
    label->setGeometry(0, 0, panel->width(), panel->height());
    label->setWordWrap(true);
    label->setText(ToQ(PhotoNotShownText(picture.Error)));
    label->setToolTip(PathToQ(path));
    label->show();
    panel->show();
    return false;
  }
  // The panel takes one of two 4:3 sizes and the label stretches the picture over it. An image of
  // 3000 x 4000 gets 154 x 205 and one of 4000 x 3000 gets 205 x 154; a square one is not portrait
  // and gets the landscape size, so it is drawn wider than it is.
  const bool portrait = image.width() < image.height();
  panel->setFixedSize(portrait ? 154 : 205, portrait ? 205 : 154);
  label->setGeometry(0, 0, panel->width(), panel->height());
  label->setPixmap(QPixmap::fromImage(image));
  label->setToolTip(PathToQ(path));
  label->show();
  panel->show();
  return true;
}

}  // namespace

// Builds the widgets, connects them and then fills them. The fill comes last because FillDayTree
// and ShowDay touch widgets of both tabs, which must exist by then. Qt parents own the widgets, so
// the destructor has nothing to delete.
TLogbookForm::TLogbookForm(QWidget* parent) : QDialog(parent) {
  setObjectName("LogbookForm");
  setWindowTitle("Ships Log");
  setModal(true);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  outer->addLayout(left);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setToolTip(kTreeHint);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Items stay in the order in which FillDayTree adds them, which is the order GroupDays delivers.
  TreeView1->setSortingEnabled(false);
  // Two filters are needed: key presses go to the tree itself, while mouse presses go to its
  // viewport. The grid below is set up the same way, and eventFilter tells the four objects apart
  // by pointer.
  TreeView1->installEventFilter(this);
  TreeView1->viewport()->installEventFilter(this);
  left->addWidget(TreeView1);
  auto* buttons = new QHBoxLayout();
  SpeedButton1 = Icon(this, "SpeedButton1", "i");
  BitBtn1 = new QPushButton("Close", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setToolTip("Close window");
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(BitBtn1);
  left->addLayout(buttons);

  LogBookPopUpMenu = new QMenu(this);
  LogBookPopUpMenu->setObjectName("LogBookPopUpMenu");
  AddDay1 = LogBookPopUpMenu->addAction("Add Day");
  AddDay1->setObjectName("AddDay1");
  ModifyDay1 = LogBookPopUpMenu->addAction("Modify Day");
  ModifyDay1->setObjectName("ModifyDay1");
  LogNotePopupMenu = new QMenu(this);
  LogNotePopupMenu->setObjectName("LogNotePopupMenu");
  Addanote1 = LogNotePopupMenu->addAction("Add a note");
  Addanote1->setObjectName("Addanote1");
  Modifyanote1 = LogNotePopupMenu->addAction("Modify a Note");
  Modifyanote1->setObjectName("Modifyanote1");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1, 1);

  // The Day tab: a read-only copy of the day window's fields.
  TabSheet1 = new QWidget();
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, "Day");
  auto* dayLayout = new QVBoxLayout(TabSheet1);
  Panel1 = new QWidget(TabSheet1);
  Panel1->setObjectName("Panel1");
  // Disabling the parent disables its children too. The combo boxes and memos depend on this, as
  // they are not made read-only one by one the way the Field edits are.
  Panel1->setEnabled(false);
  dayLayout->addWidget(Panel1);
  auto* g = new QGridLayout(Panel1);
  DateTimePicker1 = new QDateEdit(Panel1);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setDisplayFormat("yyyy-MM-dd");
  g->addWidget(DateTimePicker1, 0, 0, 1, 2);
  int row = 1;
  // Places a caption and its widget side by side in the current row. The row is captured by
  // reference, so each ++row between the calls moves the next pair down. The caption is returned
  // for the callers that must hide it later together with its widget.
  auto put = [&](const char* label, QWidget* w, int column) {
    auto* caption = new QLabel(label, Panel1);
    g->addWidget(caption, row, column);
    g->addWidget(w, row, column + 1);
    return caption;
  };
  VanEdit = Field(Panel1, "VanEdit");
  NaarEdit = Field(Panel1, "NaarEdit");
  put("From", VanEdit, 0);
  put("To", NaarEdit, 2);
  ++row;
  standaardhavenEdit = Field(Panel1, "standaardhavenEdit");
  HWEdit = Field(Panel1, "HWEdit");
  put("standard tidal port", standaardhavenEdit, 0);
  put("HW", HWEdit, 2);
  ++row;
  zonopkomstEdit = Field(Panel1, "zonopkomstEdit");
  zonondergangEdit = Field(Panel1, "zonondergangEdit");
  put("sun +", zonopkomstEdit, 0);
  put("sun -", zonondergangEdit, 2);
  ++row;
  // Placed by hand instead of through put because DateTimePicker1Change rewrites this caption when
  // the number of water tanks differs.
  Label9 = new QLabel("water Port", Panel1);
  Label9->setObjectName("Label9");
  waterBBComboBox = Levels(Panel1, "waterBBComboBox", 0);
  waterSBComboBox = Levels(Panel1, "waterSBComboBox", 0);
  g->addWidget(Label9, row, 0);
  g->addWidget(waterBBComboBox, row, 1);
  waterSBLabel_ = put("water SB", waterSBComboBox, 2);
  ++row;
  PetroleumComboBox = Levels(Panel1, "PetroleumComboBox", 0);
  GasComboBox = Levels(Panel1, "GasComboBox", 0);
  petroleumLabel_ = put("petroleum", PetroleumComboBox, 0);
  put("gas", GasComboBox, 2);
  ++row;
  startAccuComboBox = Levels(Panel1, "startAccuComboBox", 1);
  LichtAccuComboBox = Levels(Panel1, "LichtAccuComboBox", 1);
  put("start battery", startAccuComboBox, 0);
  put("service battery", LichtAccuComboBox, 2);
  ++row;
  dieselEdit = Field(Panel1, "dieselEdit");
  havengeldEdit = Field(Panel1, "havengeldEdit");
  motorurenEdit = Field(Panel1, "motorurenEdit");
  put("diesel", dieselEdit, 0);
  put("harbour dues", havengeldEdit, 2);
  ++row;
  put("engine hrs", motorurenEdit, 0);
  ++row;
  opmerkingenMemo = new QPlainTextEdit(Panel1);
  opmerkingenMemo->setObjectName("opmerkingenMemo");
  weerbeeldMemo = new QPlainTextEdit(Panel1);
  weerbeeldMemo->setObjectName("weerbeeldMemo");
  etenMemo = new QPlainTextEdit(Panel1);
  etenMemo->setObjectName("etenMemo");
  put("note", opmerkingenMemo, 0);
  put("weather", weerbeeldMemo, 2);
  ++row;
  put("food", etenMemo, 0);
  ++row;
  fotoPanel = new QFrame(Panel1);
  fotoPanel->setObjectName("fotoPanel");
  fotoPanel->setFrameShape(QFrame::Box);
  pictureImage = new QLabel(fotoPanel);
  pictureImage->setObjectName("pictureImage");
  pictureImage->setScaledContents(true);
  pictitelEdit = Field(Panel1, "pictitelEdit");
  g->addWidget(fotoPanel, row, 0, 1, 2);
  g->addWidget(pictitelEdit, row, 2, 1, 2);
  ++row;
  VidPanel = new QFrame(Panel1);
  VidPanel->setObjectName("VidPanel");
  auto* vl = new QHBoxLayout(VidPanel);
  Image3 = Icon(VidPanel, "Image3", "video");
  vl->addWidget(Image3);
  videotitelEdit1 = Field(Panel1, "videotitelEdit1");
  g->addWidget(VidPanel, row, 0, 1, 2);
  g->addWidget(videotitelEdit1, row, 2, 1, 2);
  ++row;
  // Outside the disabled panel: these stay usable.
  GroupBox2 = new QGroupBox("Used Routes", TabSheet1);
  GroupBox2->setObjectName("GroupBox2");
  auto* rl = new QHBoxLayout(GroupBox2);
  RouteComboBox = new QComboBox(GroupBox2);
  RouteComboBox->setObjectName("RouteComboBox");
  Button1 = new QPushButton("Show", GroupBox2);
  Button1->setObjectName("Button1");
  rl->addWidget(RouteComboBox, 1);
  rl->addWidget(Button1);
  dayLayout->addWidget(GroupBox2);
  GooglePanel = new QFrame(TabSheet1);
  GooglePanel->setObjectName("GooglePanel");
  GooglePanel->setToolTip("Open TRACK in Google Earth");
  auto* gl = new QHBoxLayout(GooglePanel);
  Image1 = Icon(GooglePanel, "Image1", "track");
  Image1->setToolTip("Open TRACK in Google Earth");
  // The "#" target leads nowhere; the link is there so that a click raises linkActivated, which
  // runs TrackDataLabelClick. Label53 on the Notes tab uses the same means.
  TrackDataLabel = new QLabel("<a href=\"#\">Track Data</a>", GooglePanel);
  TrackDataLabel->setObjectName("TrackDataLabel");
  gl->addWidget(Image1);
  gl->addWidget(TrackDataLabel);
  dayLayout->addWidget(GooglePanel);
  StatusBar1 = new QStatusBar(TabSheet1);
  StatusBar1->setObjectName("StatusBar1");
  FitStatusMessage(StatusBar1, "Use the right mouse button in the navigator window on the left to add or modify data");
  dayLayout->addWidget(StatusBar1);

  // The Notes tab.
  TabSheet2 = new QWidget();
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addTab(TabSheet2, "Notes");
  auto* notesLayout = new QVBoxLayout(TabSheet2);
  Panel3 = new QWidget(TabSheet2);
  Panel3->setObjectName("Panel3");
  notesLayout->addWidget(Panel3);
  auto* nl = new QGridLayout(Panel3);
  StringGrid1 = new QTableWidget(0, 15, Panel3);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setToolTip("use right mouse buttun to add or modify data");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->installEventFilter(this);
  StringGrid1->viewport()->installEventFilter(this);
  // One width per column, in the order of the cells array in ShowDayNotes. A column added or moved
  // there needs the same change here, in the column count of the grid and in the column test of
  // ShowNote.
  const int widths[15] = {45, 50, 225, 60, 30, 35, 55, 30, 25, 30, 25, 35, 35, 30, 45};
  for (int c = 0; c < 15; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  nl->addWidget(StringGrid1, 0, 0, 1, 3);
  fotopanel2 = new QFrame(Panel3);
  fotopanel2->setObjectName("fotopanel2");
  fotopanel2->setFrameShape(QFrame::Box);
  PictureImage2 = new QLabel(fotopanel2);
  PictureImage2->setObjectName("PictureImage2");
  PictureImage2->setScaledContents(true);
  pictitelEdit2 = Field(Panel3, "pictitelEdit2");
  nl->addWidget(fotopanel2, 1, 0);
  nl->addWidget(pictitelEdit2, 1, 1);
  VideoPanel = new QFrame(Panel3);
  VideoPanel->setObjectName("VideoPanel");
  auto* vl2 = new QHBoxLayout(VideoPanel);
  Image2 = Icon(VideoPanel, "Image2", "video");
  vl2->addWidget(Image2);
  videotitelEdit2 = Field(Panel3, "videotitelEdit2");
  nl->addWidget(VideoPanel, 2, 0);
  nl->addWidget(videotitelEdit2, 2, 1);
  // Outside the notes panel: shown for a day without notes too.
  SynchroLabel = new QLabel("not synchronised", TabSheet2);
  SynchroLabel->setObjectName("SynchroLabel");
  SynchroLabel->setToolTip("use Modify to re-upload");
  SynchroLabel->setStyleSheet("color: red");
  notesLayout->addWidget(SynchroLabel);
  noNotesLine_ = new QWidget(TabSheet2);
  auto* hereRow = new QHBoxLayout(noNotesLine_);
  hereRow->setContentsMargins(0, 0, 0, 0);
  hereRow->addWidget(new QLabel("No log notes available, click ", noNotesLine_));
  Label53 = new QLabel("<a href=\"#\">here</a>", noNotesLine_);
  Label53->setObjectName("Label53");
  hereRow->addWidget(Label53);
  hereRow->addWidget(new QLabel("to add notes.", noNotesLine_));
  hereRow->addStretch();
  notesLayout->addWidget(noNotesLine_);
  TijdListBox = new QListWidget(TabSheet2);
  TijdListBox->setObjectName("TijdListBox");
  // Never shown to the user: this list sorts the day's notes and maps a grid row to a note Id.
  // Entry i belongs to grid row i.
  TijdListBox->setSortingEnabled(true);
  TijdListBox->hide();
  StatusBar2 = new QStatusBar(TabSheet2);
  StatusBar2->setObjectName("StatusBar2");
  FitStatusMessage(StatusBar2, "Use the right mouse button in the grid above to add or modify data");
  notesLayout->addWidget(StatusBar2);
  PageControl1->setCurrentWidget(TabSheet2);

  // A mouse click shows the day through itemClicked. A change of the current item does so just
  // when daySelectPending_ was set first, by a key press or by SelectFirstDay; this way a click is
  // not handled twice and a refill of the tree does not trigger a display by itself.
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] {
    if (!daySelectPending_) return;
    // Cleared before the call so that one request shows the day once, and so that SelectNode can
    // see that the request has been served.
    daySelectPending_ = false;
    TreeView1Click();
  });
  connect(AddDay1, &QAction::triggered, this, &TLogbookForm::AddDay1Click);
  connect(ModifyDay1, &QAction::triggered, this, &TLogbookForm::ModifyDay1Click);
  connect(Addanote1, &QAction::triggered, this, &TLogbookForm::Addanote1Click);
  connect(Modifyanote1, &QAction::triggered, this, &TLogbookForm::Modifyanote1Click);
  connect(Label53, &QLabel::linkActivated, this, &TLogbookForm::Label53Click);
  // Every change of the current cell (mouse or keys) shows its note; a click
  // or Enter selects the cell, which opens the waypoint of a position cell.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this,
          [this](int row, int column) { ShowNote(row, column, false); });
  connect(StringGrid1, &QTableWidget::cellClicked, this,
          [this](int row, int column) { StringGrid1SelectCell(row, column); });
  connect(Button1, &QPushButton::clicked, this, &TLogbookForm::Button1Click);
  connect(TrackDataLabel, &QLabel::linkActivated, this, &TLogbookForm::TrackDataLabelClick);
  connect(Image1, &QToolButton::clicked, this, &TLogbookForm::Image1Click);
  connect(Image2, &QToolButton::clicked, this, &TLogbookForm::Image2Click);
  connect(Image3, &QToolButton::clicked, this, &TLogbookForm::Image3Click);
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TLogbookForm::DateTimePicker1Change);
  connect(SpeedButton1, &QToolButton::clicked, this, &TLogbookForm::SpeedButton1Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TLogbookForm::BitBtn1Click);

  // The tree comes first because it hides the route box, which ShowDay shows again when the
  // current day has routes.
  FillDayTree();
  ShowDay();
}

TLogbookForm::~TLogbookForm() = default;

// Catches the right mouse button on the tree and the grid, and the keys that select in them. What
// is not consumed here goes on to the dialog's own filter.
bool TLogbookForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Returning true swallows the press, so a right click opens the menu without moving the
    // selection: the menu acts on the day or note that was already current. The menus open at
    // fixed points of the window, not at the mouse.
    if (mouse->button() == Qt::RightButton) {
      if (watched == TreeView1->viewport()) {
        LogBookPopUpMenu->popup(mapToGlobal(QPoint(100, 100)));
        return true;
      }
      if (watched == StringGrid1->viewport()) {
        LogNotePopupMenu->popup(mapToGlobal(QPoint(307, 150)));
        return true;
      }
    }
  } else if (event->type() == QEvent::KeyPress && watched == StringGrid1) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter acts like a click on the current cell. It is consumed so that it does not travel on to
    // the dialog, where Enter can press the default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      StringGrid1SelectCell(StringGrid1->currentRow(), StringGrid1->currentColumn());
      return true;
    }
  } else if (event->type() == QEvent::KeyPress && watched == TreeView1) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The filter runs before the tree handles the key, so this only announces that a selection is
    // coming. The key is not consumed: the tree moves its current item itself, and the
    // currentItemChanged handler then shows the new day.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down ||
        key == Qt::Key_Left || key == Qt::Key_Right)
      daySelectPending_ = true;
  }
  return QDialog::eventFilter(watched, event);
}

// Opens the Day tab on the topmost day of the tree; an empty tree leaves the window as it is.
void TLogbookForm::SelectFirstDay() {
  if (TreeView1->topLevelItemCount() == 0) return;
  TijdListBox->clear();
  PageControl1->setCurrentWidget(TabSheet1);
  // Must be set before SelectNode, as the change of the current item fires inside setCurrentItem.
  daySelectPending_ = true;
  SelectNode(FirstDayNode());
}

// Makes the node current and sees to it that its day is shown, whether or not Qt reports a change.
void TLogbookForm::SelectNode(QTreeWidgetItem* node) {
  if (!node) return;
  TreeView1->setCurrentItem(node);
  // The selection event showed the day when one was pending.
  if (daySelectPending_ || DayOf(node) != CurrentDay) {
    daySelectPending_ = false;
    TreeView1Click();
  }
}

// Rebuilds the tree from the stored days and selects the current day again. Run it after a day was
// added or its date changed, as the items hold texts and pointers taken at the time of filling.
void TLogbookForm::FillDayTree() {
  TreeView1->clear();
  ModifyDay1->setEnabled(false);
  GroupBox2->hide();
  if (LogbookDays) {
    for (const DayTreeYear& y : GroupDays(*LogbookDays)) {
      auto* yi = new DayTreeItem(TreeView1, QStringList(ToQ(y.Text)));
      for (const DayTreeMonth& m : y.Months) {
        auto* mi = new DayTreeItem(yi, QStringList(ToQ(m.Text)));
        for (const DayTreeDay& d : m.Days) {
          auto* di = new DayTreeItem(mi, QStringList(ToQ(d.Text)));
          // Day items alone get a record pointer. The store keeps ownership; the item merely
          // refers to the record, so it must not outlive it.
          di->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d.Day)));
        }
      }
    }
    ModifyDay1->setEnabled(LogbookDays->Count > 0);
  }
  TreeView1->expandAll();
  // Found by record and not by text, so a day whose date was just edited is selected at its new
  // place. With no request pending this marks the item without running ShowDay.
  if (CurrentDay) {
    if (QTreeWidgetItem* node = FindDayNode(CurrentDay)) TreeView1->setCurrentItem(node);
  }
}

// The iterator visits a parent before its children, so the first item with a record is the topmost
// day.
QTreeWidgetItem* TLogbookForm::FirstDayNode() const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if (DayOf(*it)) return *it;
  return nullptr;
}

// The day must not be null: year and month items have no record and would match it. FillDayTree
// checks CurrentDay before it calls.
QTreeWidgetItem* TLogbookForm::FindDayNode(const TShipslogRec* day) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if (DayOf(*it) == day) return *it;
  return nullptr;
}

// Takes the day from the current tree item and redraws the window. A year or month item yields no
// day, which ShowDay answers by hiding the day's panels. The note is dropped first because it
// belongs to the day being left.
void TLogbookForm::TreeView1Click() {
  TShipslogRec* day = DayOf(TreeView1->currentItem());
  CurrentNote = nullptr;
  CurrentDay = day;
  if (day) {
    // The C locale gives English month names whatever the language of the system is.
    const std::string date = FromQ(QLocale::c().toString(DateOfDay(day->day), "yyyy-MMM-dd"));
    TreeView1->setToolTip(ToQ(date + ", " + day->departure + "-" + day->destination + "\n" + kTreeHint));
  } else {
    TreeView1->setToolTip(kTreeHint);
  }
  ShowDay();
}

// Copies CurrentDay into the Day tab, then hands over to ShowDayNotes. It reads the record and
// writes nothing back, so it can be called after any edit to refresh the window.
void TLogbookForm::ShowDay() {
  TShipslogRec* d = CurrentDay;
  if (!d) {
    setWindowTitle("Ships Log");
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, GroupBox2, GooglePanel, Panel3, SynchroLabel}) w->hide();
    return;
  }
  const std::string date = FromQ(QLocale::c().toString(DateOfDay(d->day), "dd MMM yyyy"));
  // A day without a destination was spent in one place, so the title says "at" the departure
  // instead of "from ... to".
  setWindowTitle(ToQ(d->destination.empty()
                         ? "Ships Log : " + date + ", at " + d->departure
                         : "Ships Log : " + date + ", from " + d->departure + " to " + d->destination));
  TijdListBox->clear();
  RouteComboBox->clear();
  GroupBox2->hide();
  DateTimePicker1->setDate(DateOfDay(d->day));
  // setDate raises dateChanged just when the date differs. The direct call makes the tank fields
  // right also when the picker held this date already.
  DateTimePicker1Change();
  VanEdit->setText(ToQ(d->departure));
  NaarEdit->setText(ToQ(d->destination));
  standaardhavenEdit->setText(ToQ(d->standardport));
  HWEdit->setText(ToQ(ColonTimeText(d->HW)));
  zonopkomstEdit->setText(ToQ(ColonTimeText(d->sunrise)));
  zonondergangEdit->setText(ToQ(ColonTimeText(d->sunset)));
  // Stored levels are box indexes, see Levels; an index of -1 would leave a box without a
  // selection.
  waterBBComboBox->setCurrentIndex(d->waterBB);
  waterSBComboBox->setCurrentIndex(d->waterSB);
  PetroleumComboBox->setCurrentIndex(d->petroleum);
  GasComboBox->setCurrentIndex(d->gas);
  startAccuComboBox->setCurrentIndex(d->startbattery);
  LichtAccuComboBox->setCurrentIndex(d->servicebattery);
  dieselEdit->setText(ToQ(num::FormatGeneral(d->diesel)));
  havengeldEdit->setText(ToQ(num::FormatGeneral(d->harbourdues)));
  motorurenEdit->setText(ToQ(num::FormatGeneral(d->enginehours)));
  opmerkingenMemo->setPlainText(ToQ(d->remarks));
  weerbeeldMemo->setPlainText(ToQ(d->weather));
  etenMemo->setPlainText(ToQ(d->food));

  // Used routes: those planned for the day.
  if (CurrentRoutes) {
    const std::string dayText = IsoDateText(d->day);
    // Both dates are compared as date text, which leaves out the time of day a route may carry.
    // The number is put first in the entry because Button1Click reads it back as the first word to
    // find the route.
    for (TRouteRec* r = CurrentRoutes->Newest; r; r = r->Older)
      if (IsoDateText(r->When) == dayText)
        RouteComboBox->addItem(ToQ(num::FormatInt(r->Number) + " " + CurrentRoutes->FromToText(r, 0)));
  }
  // The box was hidden above and returns when at least one route matched; the first entry is
  // selected so that "Show" has something to open.
  if (RouteComboBox->count() > 0) {
    RouteComboBox->setCurrentIndex(0);
    GroupBox2->show();
  }

  const std::string folder = MediaFolder(d->day);
  const std::string video = StoredVideo(folder, d->video);
  // The tool tip also serves as storage: Image3Click opens the path it finds here. An empty path
  // hides the button's panel and the title.
  Image3->setToolTip(PathToQ(video));
  VidPanel->setVisible(!video.empty());
  videotitelEdit1->setText(video.empty() ? QString() : ToQ(d->videotitle));
  videotitelEdit1->setVisible(!video.empty());

  // Without track points for this day there is nothing for TrackDataLabelClick to open, so its
  // panel is hidden.
  const bool track = CurrentTrack && CurrentTrack->CountOfDay(d->day) > 0;
  GooglePanel->setVisible(track);

  // The panel's visibility is settled inside LoadPhoto: hidden without a stored photograph, shown
  // with the picture or with the reason it could not be read.
  LoadPhoto(fotoPanel, pictureImage, StoredPhotoShown(folder, d->picture));
  pictitelEdit->setText(ToQ(d->pictitle));
  // A zero OnServer means this day is not marked as being on the server, which brings up the red
  // line on the Notes tab.
  SynchroLabel->setVisible(d->OnServer == 0);
  Panel1->show();
  // A refresh drops the selected note; ShowDayNotes then makes the first note of the day current,
  // if there is one.
  CurrentNote = nullptr;
  ShowDayNotes();
}

// The grid of the day's notes, ordered by time through TijdListBox.
void TLogbookForm::ShowDayNotes() {
  // Filling moves the current cell: the note is shown once, at the end.
  const QSignalBlocker quiet(StringGrid1);
  TijdListBox->clear();
  StringGrid1->setRowCount(0);
  noNotesLine_->show();
  if (!CurrentDay || !LogbookNotes) return;
  const std::string dayText = IsoDateText(CurrentDay->day);
  // An entry is the time text, a space and the Id. The time in front makes the text sort follow
  // the time, and the Id behind it lets a row lead back to its note; notes of the same time are
  // told apart by it.
  for (TLogNoteRec* n = LogbookNotes->Newest; n; n = n->Older)
    if (IsoDateText(n->noteday) == dayText)
      TijdListBox->addItem(ToQ(ColonTimeText(n->notetime) + " " + num::FormatInt(n->Id)));
  TijdListBox->sortItems();
  // A day without notes: one empty row.
  StringGrid1->setRowCount(std::max(1, TijdListBox->count()));
  for (int row = 0; row < TijdListBox->count(); ++row) {
    int32_t id = 0;
    // The second word is the Id, so an entry such as "09:05 12" leads to note 12.
    num::ParseInt32(WordItem(2, FromQ(TijdListBox->item(row)->text())), id);
    const TLogNoteRec* n = LogbookNotes->FindById(id);
    // A note that is not found leaves its row blank instead of removing it, so that grid rows and
    // list entries keep the same index.
    if (!n) continue;
    // The order is fixed by the column widths in the constructor and by ShowNote, which takes
    // column 3 for the waypoint name.
    const std::string cells[15] = {ColonTimeText(n->notetime),
                                   NoteTypeText(n->notetype),
                                   n->note,
                                   n->id_waypoint,
                                   num::FormatInt(n->barometer),
                                   MainsailText(n->mainsail),
                                   ForesailText(n->foresail),
                                   OneDecimal(n->windspeed, 3),
                                   num::FormatInt(n->winddire),
                                   OneDecimal(n->tidalspeed, 3),
                                   num::FormatInt(n->tidaldire),
                                   OneDecimal(n->depth, 3),
                                   OneDecimal(n->speed, 3),
                                   num::FormatInt(n->heading),
                                   OneDecimal(n->log, 5)};
    // The table takes ownership of the new items and deletes them when the rows are reset.
    for (int c = 0; c < 15; ++c) StringGrid1->setItem(row, c, new QTableWidgetItem(ToQ(cells[c])));
  }
  // The time column at least as wide as its texts.
  StringGrid1->resizeColumnToContents(0);
  StringGrid1->setColumnWidth(0, std::max(45, StringGrid1->columnWidth(0)));
  Panel3->show();
  noNotesLine_->setVisible(TijdListBox->count() == 0);
  VideoPanel->hide();
  fotopanel2->hide();
  // The first note selected and shown.
  if (TijdListBox->count() > 0) {
    // The grid's signals are blocked here, so setting the cell does not show the note and ShowNote
    // has to be called directly.
    StringGrid1->setCurrentCell(0, 0);
    ShowNote(0, 0);
  }
}

// Makes the note of a grid row current and shows its photograph and video. The Id comes from the
// TijdListBox entry of the same row; row -1, and the single empty row of a day without notes, have
// no entry and leave no current note.
void TLogbookForm::ShowNote(int row, int column, bool openWaypoint) {
  CurrentNote = nullptr;
  int32_t id = 0;
  if (LogbookNotes && row >= 0 && row < TijdListBox->count())
    num::ParseInt32(WordItem(2, FromQ(TijdListBox->item(row)->text())), id);
  TLogNoteRec* n = LogbookNotes && id > 0 ? LogbookNotes->FindById(id) : nullptr;
  if (!n) {
    fotopanel2->hide();
    return;
  }
  CurrentNote = n;
  pictitelEdit2->setText(ToQ(n->pictitle));
  // Opening the waypoint takes an explicit request, so that moving through the grid with the arrow
  // keys does not raise a window at each position cell. A name without a stored waypoint opens
  // nothing.
  if (openWaypoint && column == 3 && !n->id_waypoint.empty() && CurrentWaypoints) {
    if (TWayPointRec* wp = CurrentWaypoints->FindByName(n->id_waypoint)) {
      TWaypointForm form(this);
      form.SetWaypoint(true, wp, false, false, true, false);
      RunDialog(form);
    }
  }
  const std::string folder = MediaFolder(n->noteday);
  const std::string video = StoredVideo(folder, n->video);
  // As on the Day tab, the tool tip holds the path that Image2Click will open.
  Image2->setToolTip(PathToQ(video));
  VideoPanel->setVisible(!video.empty());
  videotitelEdit2->setText(video.empty() ? QString() : ToQ(n->videotitle));
  videotitelEdit2->setVisible(!video.empty());
  LoadPhoto(fotopanel2, PictureImage2, StoredPhotoShown(folder, n->picture));
}

// Adds a day or edits the current one. In both cases the window works on a record from the store,
// and its result comes back in a local record that is copied over the stored one after OK.
void TLogbookForm::EditDay(bool add) {
  if (!LogbookDays) return;
  if (!add && !CurrentDay) return;
  // Asked before anything is changed, since the new day goes into the store ahead of its window.
  if (add && !prompt::AskYesNo("Are you sure to add a day to the log?\r\r[..you can not undo this action..]")) return;
  Tlogbookday window(this);
  // The window gets the login when the server settings can be read and a login index above 0 is
  // set; without that it runs on the local log alone.
  if (MySqlReadServer() && SqlConnection.Login.Index > 0) window.SetLogin(SqlConnection.Login, true);
  TShipslogRec record;
  ClearShipslogRec(record);
  if (!add) {
    window.SetDay(CurrentDay, false);
  } else {
    // Starts today and steps on until a date is free: with 5 and 6 March already in the log on 5
    // March, the new day becomes 7 March.
    TDateTime date = dt::DatePart(clk::NowLocal());
    while (!LogbookDays->IsNewDay(date)) date += 1;
    record.day = date;
    // One above the largest Id in the store, so it cannot collide and FindById below returns this
    // very record.
    record.Id = LogbookDays->MaxId() + 1;
    record.departure = "from A";
    record.destination = "to B";
    // Stored before the window opens, because SetDay is given the store's own record and not this
    // local one.
    LogbookDays->Add(record);
    window.SetDay(LogbookDays->FindById(record.Id), true);
  }
  if (RunDialog(window) == QDialog::Accepted) {
    // For an edit the local record was merely cleared until now, so the Id used below comes from
    // the window. The stored record is looked up again by that Id instead of using an older
    // pointer, as the day may have left the log while the window was open.
    const bool changed = window.GetDay(record);
    // An OK stores the day or says why it cannot.
    if (TShipslogRec* stored = record.Id != 0 ? LogbookDays->FindById(record.Id) : nullptr) {
      CopyShipslogRec(&record, stored);
      CurrentDay = stored;
      // A change to the notes counts too, as days and notes are linked to each other; the links
      // are renewed after either one changed.
      if (changed || LogbookDays->Modified() || (LogbookNotes && LogbookNotes->Modified())) {
        LogbookDays->IsModified = true;
        RelinkShipsLog();
      }
    } else {
      prompt::Error("Day not stored: it is no longer in the log");
    }
    ModifyDay1->setEnabled(true);
  } else {
    prompt::ShowMessage("no store");
  }
  // Runs before the tree is rebuilt; FillDayTree then puts the selection back on CurrentDay.
  ShowDay();
  FillDayTree();
}

// Adds a note to the current day or edits the current note, along the same path as EditDay. Adding
// needs a day, and editing needs a note as well; a missing one is reported before anything is
// created.
void TLogbookForm::EditNote(bool add) {
  if (!CurrentDay) {
    prompt::Error("select a day first");
    return;
  }
  if (!add && !CurrentNote) {
    prompt::Error("select a cell first");
    return;
  }
  if (!LogbookNotes) return;
  TLogbooknote window(this);
  if (MySqlReadServer() && SqlConnection.Login.Index > 0) window.SetLogin(SqlConnection.Login, true, CurrentDay->day);
  TLogNoteRec record;
  ClearLogNoteRec(record);
  // A new note belongs to the day on display, not to today; just its time is taken from the clock.
  record.noteday = CurrentDay->day;
  if (!add) {
    window.SetNote(CurrentNote, false);
  } else {
    // Decoding and encoding again with 0 for the milliseconds gives a time of whole seconds.
    int h = 0, m = 0, s = 0, ms = 0;
    dt::DecodeTime(clk::NowLocal(), h, m, s, ms);
    dt::TryEncodeTime(h, m, s, 0, record.notetime);
    // Day and time together must be unique, so a taken time moves on by one minute (1/1440 of a
    // day). Past midnight it wraps within the same day: 23:59:30 becomes 00:00:30, and noteday
    // stays as it is.
    while (LogbookNotes->FindByDateTime(record.noteday, record.notetime)) {
      record.notetime += 1.0 / 1440;
      if (record.notetime >= 1) record.notetime -= 1;
    }
    record.Id = LogbookNotes->MaxId() + 1;
    // The note is in the store before SetNote asks for it by its Id, as the window works on the
    // stored record.
    LogbookNotes->Add(record);
    window.SetNote(LogbookNotes->FindById(record.Id), true);
  }
  if (RunDialog(window) == QDialog::Accepted) {
    // The window's values go into the local record first and reach the stored note when its Id is
    // still found; otherwise the user is told that nothing was stored.
    const bool changed = window.GetNote(record);
    if (TLogNoteRec* stored = record.Id != 0 ? LogbookNotes->FindById(record.Id) : nullptr) {
      CopyLogNoteRec(&record, stored);
      CurrentNote = stored;
      if (changed || LogbookNotes->Modified() || (LogbookDays && LogbookDays->Modified())) {
        LogbookNotes->IsModified = true;
        RelinkShipsLog();
      }
    } else {
      prompt::Error("Note not stored: it is no longer in the log");
    }
  } else {
    prompt::ShowMessage("no store");
  }
  // The whole day is drawn again because an edited time can move the note to another row. The
  // first note becomes current afterwards, whichever one was edited.
  ShowDay();
}

// Opens the details of the route chosen in the box. The route is found again by the number that
// starts the entry, so a route that is no longer stored, or an empty box, opens nothing.
void TLogbookForm::Button1Click() {
  if (!CurrentRoutes || RouteComboBox->currentIndex() < 0) return;
  int32_t number = 0;
  if (!num::ParseInt32(WordItem(1, FromQ(RouteComboBox->currentText())), number)) return;
  TRouteRec* route = CurrentRoutes->FindByNumber(number);
  if (!route) return;
  TRouteDetailsForm form(this);
  form.SetRoute(*route, true);
  RunDialog(form);
}

// One point has no line to draw and opens as a marked place on a web map; two or more are exported
// as a track file. A day without points does nothing.
void TLogbookForm::TrackDataLabelClick() {
  if (!CurrentTrack || !CurrentDay) return;
  const int32_t n = CurrentTrack->CountOfDay(CurrentDay->day);
  if (n == 1) {
    const TTrackPointRec* p = CurrentTrack->FirstOfDay(CurrentDay->day);
    if (!p) return;
    // The stored position is text with its hemisphere kept apart; both are needed to get the
    // degrees for the address.
    sys::OpenWithShell(WebMapUrl(PosTextToDegrees(p->Pos.Lat, p->Pos.NS), PosTextToDegrees(p->Pos.Lon, p->Pos.EW),
                                 "(ZORVANT on " + IsoDateText(p->Stamp) + " at " + ColonTimeText(p->Stamp) + ")"));
  } else if (n > 1) {
    // The file name is the same for each export, so it holds the day exported last. It is opened
    // just when the export reports success, which keeps an older track from being shown for this
    // day.
    const std::string file = paths::WithSlash(paths::ProgramDir()) + "track.kml";
    if (CurrentTrack->ExportKml(file, CurrentDay->day)) sys::OpenWithShell(file);
  }
}

// Opens the video of the current note by the path ShowNote left in the tool tip. That text is thus
// data: giving the button another hint would break this.
void TLogbookForm::Image2Click() {
  const std::string target = PathFromQ(Image2->toolTip());
  if (!target.empty()) sys::OpenWithShell(target);
}

// The same for the day's video, whose path ShowDay put into the tool tip.
void TLogbookForm::Image3Click() {
  const std::string target = PathFromQ(Image3->toolTip());
  if (!target.empty()) sys::OpenWithShell(target);
}

// Fits the tank fields to the date in the picker: with two water tanks the second water box and
// the petroleum box appear with their captions, otherwise they are hidden and the first box is
// plainly called "water". ShowDay also calls this directly.
void TLogbookForm::DateTimePicker1Change() {
  const bool two = TwoWaterTanks(DayOfDate(DateTimePicker1->date()));
  Label9->setText(two ? "water BB" : "water");
  for (QWidget* w : std::initializer_list<QWidget*>{waterSBComboBox, waterSBLabel_, PetroleumComboBox, petroleumLabel_})
    w->setVisible(two);
}

// Shows the log's file name and its counts of days and notes. Both stores must be loaded for that;
// if one is absent, a single line says so and the general text still follows.
void TLogbookForm::SpeedButton1Click() {
  std::string text;
  if (LogbookDays && LogbookNotes) {
    text = "Logbook    : " + paths::ExtractFileName(LogbookDays->FileName) + "\r" + std::string(36, '_') + "\r" +
           "nr of days  : " + num::FormatInt(LogbookDays->Count) + "\r" +
           "nr of notes : " + num::FormatInt(LogbookNotes->Count);
  } else {
    text = "No Shipslog data available";
  }
  text +=
      "\r\rThe local Shipslog can be synchronised with a MySQL\rweb based server module to publish the logbook\r"
      "on internet. The server module and PHP based\rweb site are not included in this free version\r"
      "of the ZORVANT program.";
  prompt::Info(text);
}

// Accepted edits were already copied into the stores when their own windows closed, so there is
// nothing left to save here.
void TLogbookForm::BitBtn1Click() { accept(); }
