/*
 * Lets the user pick a point from lists split over letter tabs. PickerLines makes the lines of one
 * tab, Fill stores each point's number with its list item, and a click looks that number up again
 * to set PickerSelection, which outlives the dialog. The constructor resets the shared mode and
 * selection; Prepare then chooses store and layout, and Preselect has to follow it because Prepare
 * goes back to the first tab.
 */
#include "records/WPList.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "records/DatabaseLogic.h"
#include "ui/QtText.h"

// Points into the current store and owns nothing, so it is valid only as long as that point exists
// there.
TWayPointRec* PickerSelection = nullptr;
bool PickerChartMode = false;
const char* const PickerEmptyLine = "* empty *";

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string PadName(const std::string& name) {
  std::string s = name;
  while (s.size() < 6) s += ' ';
  return s;
}

constexpr int kListHeight = 300;

}  // namespace

std::vector<PickerLine> PickerLines(const TWayPointClass* store, char letter, bool chartMode) {
  std::vector<PickerLine> lines;
  if (store != nullptr) {
    for (const TWayPointRec* p = store->Newest; p != nullptr; p = p->Older) {
      const std::string& name = p->Data.Name;
      // A letter is matched in either case; OtherNamesTab is compared unchanged.
      if (WaypointTabOf(name) != (letter == OtherNamesTab ? letter : Lower(letter))) continue;
      lines.push_back({chartMode ? name : PadName(name) + " | " + p->Data.Comment, p->Number});
    }
  }
  // Added to every tab, even one with points. It carries no number, so choosing it selects
  // nothing.
  lines.push_back({PickerEmptyLine, std::nullopt});
  return lines;
}

TWayPointRec* PickerLookup(TWayPointClass* store, const PickerLine& line) {
  if (store == nullptr || !line.Number) return nullptr;
  return store->FindByNumber(*line.Number);
}

TWPListForm::TWPListForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WPListForm");
  setWindowTitle("WayPoints");

  listPanel_ = new QWidget(this);
  listPanel_->setObjectName("ListPanel");
  TabListBox1 = new QListWidget(listPanel_);
  TabListBox1->setObjectName("TabListBox1");
  // The list orders items by text, so a row number says nothing about the place in PickerLines.
  TabListBox1->setSortingEnabled(true);
  TabListBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  TabSet1 = new QTabBar(this);
  TabSet1->setObjectName("TabSet1");
  TabSet1->setUsesScrollButtons(true);
  TabSet1->setExpanding(false);
  for (int i = 0; i < WaypointTabCount; ++i) TabSet1->addTab(QString(QChar(WaypointTabLetter(i))));
  BitBtn1 = new QPushButton("Cancel", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2 = new QPushButton("OK", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setDefault(true);

  // Chart-points layout; waypoint mode widens it.
  resize(280, kListHeight + 44);
  listPanel_->setGeometry(4, 4, 190, kListHeight);
  TabListBox1->setGeometry(8, 0, 174, kListHeight);
  TabSet1->setGeometry(4, kListHeight + 8, 190, 28);
  BitBtn2->setGeometry(200, 8, 72, 28);
  BitBtn1->setGeometry(200, 44, 72, 28);

  // Connected after the tabs are added, since adding the first tab already emits currentChanged.
  connect(TabSet1, &QTabBar::currentChanged, this, &TWPListForm::TabSet1Click);
  connect(TabListBox1, &QListWidget::itemClicked, this, &TWPListForm::TabListBox1Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TWPListForm::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TWPListForm::BitBtn2Click);

  FormCreate();
}

void TWPListForm::FormCreate() {
  PickerChartMode = false;
  PickerSelection = nullptr;
}

TWayPointClass* TWPListForm::Store() const { return PickerChartMode ? ChartPoints.get() : CurrentWaypoints.get(); }

void TWPListForm::Prepare(bool chartPoints) {
  // False does not switch chart mode off; that relies on the reset in FormCreate.
  if (chartPoints) PickerChartMode = true;
  if (!PickerChartMode) {
    resize(347, height());
    listPanel_->setGeometry(4, 4, 256, kListHeight);
    TabListBox1->setGeometry(8, 0, 240, kListHeight);
    TabSet1->setGeometry(4, kListHeight + 8, 256, 28);
    BitBtn2->move(268, BitBtn2->y());
    BitBtn1->move(268, BitBtn1->y());
  } else {
    setWindowTitle("Chart Points");
  }
  if (Store() != nullptr) {
    // Signals are blocked so that the tab change does not fill the list as well. Fill is called
    // directly because setting an index that is already current emits nothing.
    const QSignalBlocker block(TabSet1);
    TabSet1->setCurrentIndex(0);
    Fill('a');
  }
}

namespace {
constexpr int kNumberRole = Qt::UserRole;
}

void TWPListForm::Fill(char letter) {
  TabListBox1->clear();
  for (const PickerLine& line : PickerLines(Store(), letter, PickerChartMode)) {
    auto* item = new QListWidgetItem(ToQ(line.Text));
    if (line.Number) item->setData(kNumberRole, *line.Number);
    TabListBox1->addItem(item);
  }
}

PickerLine TWPListForm::LineOf(const QListWidgetItem* item) {
  PickerLine line{FromQ(item->text()), std::nullopt};
  const QVariant number = item->data(kNumberRole);
  // The empty line has no data under this role, so its Number stays unset.
  if (number.isValid()) line.Number = number.toInt();
  return line;
}

void TWPListForm::TabSet1Click() {
  const int i = TabSet1->currentIndex();
  if (i >= 0 && i < WaypointTabCount) Fill(WaypointTabLetter(i));
}

void TWPListForm::Preselect(TWayPointRec* point) {
  PickerSelection = point;
  const int tab = point != nullptr ? WaypointTabIndex(WaypointTabOf(point->Data.Name)) : 0;
  {
    const QSignalBlocker block(TabSet1);
    TabSet1->setCurrentIndex(tab);
  }
  Fill(WaypointTabLetter(tab));
  if (point == nullptr) return;
  // The row has to be searched for because of the sorting. The number is compared, so points with
  // equal names are not confused, and the empty line matches no point.
  for (int i = 0; i < TabListBox1->count(); ++i) {
    if (LineOf(TabListBox1->item(i)).Number == point->Number) {
      TabListBox1->setCurrentRow(i);
      break;
    }
  }
  setWindowTitle(ToQ("selected : " + point->Data.Name));
}

void TWPListForm::TabListBox1Click() {
  QListWidgetItem* item = TabListBox1->currentItem();
  // Choosing the empty line clears an earlier selection, so OK can close the dialog with
  // PickerSelection null.
  PickerSelection = item != nullptr ? PickerLookup(Store(), LineOf(item)) : nullptr;
  if (PickerSelection != nullptr) setWindowTitle(ToQ("selected : " + PickerSelection->Data.Name));
  else setWindowTitle("nothing selected");
}

void TWPListForm::BitBtn1Click() { reject(); }

// Qt also calls reject for the Escape key and when the window is closed, so clearing here covers
// these ways out as well as Cancel.
void TWPListForm::reject() {
  PickerSelection = nullptr;
  QDialog::reject();
}

void TWPListForm::BitBtn2Click() { accept(); }
