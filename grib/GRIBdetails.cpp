/*
 * Builds and runs the dialog that shows one record of the global CurrentGrib at a time.
 * DisplayGribData fills a sorted list with the records' forecast texts and selects the first row.
 * From then on a change of row or of the unit box ends in ListBox1Click, which finds the record
 * again by its text and puts the texts from GribRecordDisplay into the labels and the memo. Units
 * is the state both paths share.
 */
#include "grib/GRIBdetails.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/NumText.h"
#include "grib/GribDisplay.h"
#include "grib/dd_grib.h"
#include "ui/FormHelpers.h"
#include "ui/QtText.h"

GribForecastItem::GribForecastItem(const QString& text, TDateTime orderTime) : QListWidgetItem(text) {
  // The time is kept beside the text as a number, and operator< reads it back from both items.
  setData(Qt::UserRole, orderTime);
}

// QListWidget uses this to place items while sorting is on. It needs no cast of other, since it
// reads only data and text; an item without a time in the user role would count as time 0.
bool GribForecastItem::operator<(const QListWidgetItem& other) const {
  return GribForecastBefore(data(Qt::UserRole).toDouble(), FromQ(text()), other.data(Qt::UserRole).toDouble(),
                            FromQ(other.text()));
}

TGRIBForm::TGRIBForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GRIBForm");
  setWindowTitle("GRIB details : ");
  resize(760, 560);
  auto* top = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  auto* group = new QGroupBox(this);
  auto* g = new QGridLayout(group);
  TypeLabel = PlainLabel(group, "TypeLabel");
  Label1 = PlainLabel(group, "Label1");
  Label2 = PlainLabel(group, "Label2");
  Label3 = PlainLabel(group, "Label3");
  Label4 = PlainLabel(group, "Label4");
  FieldCountLabel = PlainLabel(group, "FieldCountLabel");
  Label17 = PlainLabel(group, "Label17", "Base date of Analysis");
  YearLabel = PlainLabel(group, "YearLabel");
  DateLabel = PlainLabel(group, "DateLabel");
  TimeLabel = PlainLabel(group, "TimeLabel");
  ForecastLabel = PlainLabel(group, "ForecastLabel");
  Label5 = PlainLabel(group, "Label5");
  Label6 = PlainLabel(group, "Label6");
  Label7 = PlainLabel(group, "Label7");
  Label8 = PlainLabel(group, "Label8");
  g->addWidget(TypeLabel, 0, 0, 1, 2);
  g->addWidget(Label1, 1, 0);
  g->addWidget(Label2, 1, 1);
  g->addWidget(Label3, 2, 0);
  g->addWidget(Label4, 2, 1);
  g->addWidget(FieldCountLabel, 3, 0, 1, 2);
  g->addWidget(Label17, 0, 2);
  g->addWidget(YearLabel, 1, 2);
  g->addWidget(DateLabel, 2, 2);
  g->addWidget(TimeLabel, 3, 2);
  g->addWidget(ForecastLabel, 4, 2);
  g->addWidget(Label5, 0, 3);
  g->addWidget(Label6, 1, 3);
  g->addWidget(Label7, 2, 3);
  g->addWidget(Label8, 3, 3);
  head->addWidget(group, 1);

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // With sorting on before items arrive, each one goes to its sorted place, so a row number says
  // nothing about the record's position in the store.
  ListBox1->setSortingEnabled(true);
  ListBox1->setFixedWidth(120);
  head->addWidget(ListBox1);
  auto* units = new QVBoxLayout;
  units->addWidget(PlainLabel(this, nullptr, "wind velocity in:"));
  CheckBox1 = new QCheckBox("Knots", this);
  CheckBox1->setObjectName("CheckBox1");
  units->addWidget(CheckBox1);
  units->addStretch(1);
  head->addLayout(units);
  top->addLayout(head);

  auto* captions = new QHBoxLayout;
  captions->addWidget(PlainLabel(this, nullptr, " LAT                         LON"));
  Label10 = PlainLabel(this, "Label10");
  Label11 = PlainLabel(this, "Label11");
  Label12 = PlainLabel(this, "Label12", "wind [m/s]");
  captions->addWidget(Label10);
  captions->addWidget(Label11);
  captions->addWidget(Label12);
  auto* direction = new QVBoxLayout;
  direction->addWidget(PlainLabel(this, nullptr, "direction"));
  direction->addWidget(PlainLabel(this, nullptr, "from "));
  captions->addLayout(direction);
  captions->addWidget(PlainLabel(this, nullptr, "Bf"));
  top->addLayout(captions);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  top->addWidget(Memo1, 1);

  // Follows the current row rather than mouse clicks, so moving by keyboard updates the dialog
  // too.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) { ListBox1Click(); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool) { CheckBox1Click(); });
  FormCreate();
}

void TGRIBForm::FormCreate() { Units = 0; }

// Adds to what is there: the title grows by the file name and the list is not cleared, so it
// expects a newly built dialog.
void TGRIBForm::DisplayGribData() {
  if (!CurrentGrib) return;
  const TGRIBClass& grib = *CurrentGrib;
  setWindowTitle(windowTitle() + PathToQ(GribShownFileName(grib)));
  TypeLabel->setText(grib.ConstGrid() == 1 ? "GRIB : constant grid" : "GRIB : variable grid");
  Label4->setText(ToQ("nrec=" + num::FormatInt(grib.Count())));
  FieldCountLabel->setText(ToQ("nr of observations: " + num::FormatInt(grib.ValueCount())));
  {
    // Without the block, a change of the current row during filling would run ListBox1Click early,
    // and the call at the end would repeat the work.
    const QSignalBlocker block(ListBox1);
    for (const TGRIBRec& rec : grib.Records())
      ListBox1->addItem(new GribForecastItem(ToQ(rec.forecast), GribOrderTime(rec)));
  }
  if (ListBox1->count() > 0) {
    const QSignalBlocker block(ListBox1);
    ListBox1->setCurrentRow(0);
  }
  // Called directly because the row was set with signals blocked. Without records the current row
  // is -1, and the call returns with the labels untouched.
  ListBox1Click();
}

void TGRIBForm::SetColumnLabels(const std::string& name1, const std::string& name2) {
  std::string l10, l11, l12;
  GribColumnLabels(name1, name2, Units == 1, l10, l11, l12);
  Label10->setText(ToQ(l10));
  Label11->setText(ToQ(l11));
  Label12->setText(ToQ(l12));
}

void TGRIBForm::ListBox1Click() {
  const int row = ListBox1->currentRow();
  if (row < 0 || row >= ListBox1->count() || !CurrentGrib) return;
  // The forecast text is the key back to the record, so the item must show exactly what
  // rec.forecast holds.
  const TGRIBRec* rec = CurrentGrib->FindByForecast(FromQ(ListBox1->item(row)->text()));
  if (!rec) return;
  GribBaseDateTime(rec->basedate, BaseDateTime);
  const GribRecordView v = GribRecordDisplay(*rec, Units == 1);
  ForecastLabel->setText(ToQ(v.ForecastLabel));
  ForecastLabel->setToolTip(ToQ(v.ForecastHint));
  Label1->setText(ToQ(v.Label1));
  Label2->setText(ToQ(v.Label2));
  SetColumnLabels(rec->name1, rec->name2);
  Label3->setText(ToQ(v.Label3));
  Label5->setText(ToQ(v.Label5));
  Label6->setText(ToQ(v.Label6));
  Label7->setText(ToQ(v.Label7));
  Label8->setText(ToQ(v.Label8));
  YearLabel->setText(ToQ(v.YearLabel));
  DateLabel->setText(ToQ(v.DateLabel));
  TimeLabel->setText(ToQ(v.TimeLabel));
  Memo1->setPlainText(ToQ(v.Memo));
}

void TGRIBForm::CheckBox1Click() {
  // Set before the redraw, which reads it. The texts are rebuilt from the stored values, so
  // switching back and forth adds no rounding.
  Units = CheckBox1->isChecked() ? 1 : 0;
  ListBox1Click();
}
