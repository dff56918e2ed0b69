#include "records/PolarData.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cctype>

#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_polar.h"
#include "ui/QtText.h"

void SetRecordDialogFormats() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.ShortTimeFormat = "hh:mm:ss";
  FormatSettings.DecimalSeparator = '.';
}

namespace {

std::string Two(int v) { return v < 10 ? "0" + num::FormatInt(v) : num::FormatInt(v); }

// Date and time format letters: d, m (minutes right after h), n, h, s, y, and
// the separators "/" and ":".
std::string FormatPart(const std::string& format, int y, int mo, int d, int h, int mi, int s) {
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t n = 1;
    while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c) ++n;
    auto put = [&](int v) { out += n >= 2 ? Two(v) : num::FormatInt(v); };
    switch (c) {
      case 'd': put(d); break;
      case 'm': put(afterHour ? mi : mo); break;
      case 'n': put(mi); break;
      case 'h': put(h); break;
      case 's': put(s); break;
      case 'y': out += n <= 2 ? Two(y % 100) : num::FormatInt(y); break;
      case '/': out.append(n, FormatSettings.DateSeparator); break;
      case ':': out.append(n, FormatSettings.TimeSeparator); break;
      default: out.append(format, i, n); break;
    }
    if (c == 'h') afterHour = true;
    else if (c == 'm' || c == 'n' || c == 'd' || c == 'y') afterHour = false;
    i += n;
  }
  return out;
}

const int kPolarWidths[6] = {55, 90, 60, 60, 130, 115};

}  // namespace

std::string ShortDateLongTimeText(TDateTime value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return FormatPart(FormatSettings.ShortDateFormat, y, mo, d, h, mi, s) + " " +
         FormatPart(FormatSettings.LongTimeFormat, y, mo, d, h, mi, s);
}

std::vector<PolarGridRow> PolarGridRows(const TPolarClass* store) {
  std::vector<PolarGridRow> rows;
  if (!store) return rows;
  for (const TPolarRec* p = store->Newest; p; p = p->Older)
    rows.push_back({num::FormatInt(p->Id), num::FormatInt(p->Data.WindAngle),
                    num::FormatGeneral(p->Data.WindSpeed), num::FormatGeneral(p->Data.BoatSpeed),
                    SailSetText(p->Data.SailPlan), ShortDateLongTimeText(p->Data.Time)});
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

void TPolarDataForm::FillGrid() {
  StringGrid1->setRowCount(0);
  if (!PolarRecords) return;
  const std::vector<PolarGridRow> rows = PolarGridRows(PolarRecords.get());
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int c = 0; c < 6; ++c) StringGrid1->setColumnWidth(c, kPolarWidths[c]);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 6; ++c)
      StringGrid1->setItem(static_cast<int>(r), c, new QTableWidgetItem(ToQ(rows[r][static_cast<size_t>(c)])));
}

void TPolarDataForm::CloseBtnClick() { accept(); }
