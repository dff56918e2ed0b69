/*
 * Shows polar records as a read-only table in a dialog. A free function walks the store's linked
 * list from Newest through Older and turns each record into six texts, and the dialog copies those
 * into its grid. The constructor builds an empty table, so FillGrid must be called to show records
 * and again after PolarRecords changes. The constructor also sets the program-wide date formats
 * that the "received" column is written with.
 */
#include "records/PolarData.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_polar.h"
#include "ui/QtText.h"

namespace {

// Smallest column widths in pixels, in the order of the headings and of the fields in
// PolarGridRow; the three must stay in step.
const int kPolarWidths[6] = {55, 90, 60, 60, 130, 115};

}  // namespace

std::vector<PolarGridRow> PolarGridRows(const TPolarClass* store) {
  std::vector<PolarGridRow> rows;
  if (!store) return rows;
  for (const TPolarRec* p = store->Newest; p; p = p->Older)
    rows.push_back({num::FormatInt(p->Id), num::FormatInt(p->Data.WindAngle), num::FormatGeneral(p->Data.WindSpeed),
                    num::FormatGeneral(p->Data.BoatSpeed), SailSetText(p->Data.SailPlan),
                    ShortDateLongTimeText(p->Data.Time)});
  return rows;
}

TPolarDataForm::TPolarDataForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PolarDataForm");
  setWindowTitle("Polar Data");
  SetRecordDialogFormats();
  resize(560, 400);

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);

  auto* data = new QWidget(PageControl1);
  auto* dataLayout = new QVBoxLayout(data);
  StringGrid1 = new QTableWidget(0, 6, data);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setToolTip("Select to see details");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const char* headings[6] = {"index", "app wind angle", "wind speed", "boat speed", "sailplan", "received"};
  const char* hints[6] = {"", "apparent angle from bow (0..180)", "knots", "knots", "", ""};
  for (int c = 0; c < 6; ++c) {
    auto* item = new QTableWidgetItem(QString::fromLatin1(headings[c]));
    // An empty hint means the heading gets no tooltip, as for "index".
    if (*hints[c]) item->setToolTip(QString::fromLatin1(hints[c]));
    StringGrid1->setHorizontalHeaderItem(c, item);
  }
  dataLayout->addWidget(StringGrid1);
  PageControl1->addTab(data, "Data");

  auto* graphs = new QWidget(PageControl1);
  auto* graphsLayout = new QVBoxLayout(graphs);
  graphsLayout->addWidget(new QLabel("Not yet available .....", graphs));
  PageControl1->addTab(graphs, "Gaphs");

  CloseBtn = new QPushButton("Close", this);
  CloseBtn->setObjectName("CloseBtn");
  layout->addWidget(CloseBtn, 0, Qt::AlignRight);
  connect(CloseBtn, &QPushButton::clicked, this, &TPolarDataForm::CloseBtnClick);
}

// Rows are cleared before the store is tested, so a missing store leaves an empty grid instead of
// old records.
void TPolarDataForm::FillGrid() {
  StringGrid1->setRowCount(0);
  if (!PolarRecords) return;
  const std::vector<PolarGridRow> rows = PolarGridRows(PolarRecords.get());
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  // A column is at least as wide as its title under the header's font.
  const QFontMetrics fm(StringGrid1->horizontalHeader()->font());
  // With a title 98 pixels wide and an average character of 7, column 1 gets max(90, 98 + 21) =
  // 119.
  for (int c = 0; c < 6; ++c) {
    const QString title = StringGrid1->horizontalHeaderItem(c) ? StringGrid1->horizontalHeaderItem(c)->text() : QString();
    StringGrid1->setColumnWidth(c, std::max(kPolarWidths[c], fm.horizontalAdvance(title) + 3 * fm.averageCharWidth()));
  }
  // The row count must be set before this, since setItem places nothing outside the grid; the
  // table owns the items it takes.
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 6; ++c)
      StringGrid1->setItem(static_cast<int>(r), c, new QTableWidgetItem(ToQ(rows[r][static_cast<size_t>(c)])));
}

void TPolarDataForm::CloseBtnClick() { accept(); }
