/*
 * Shows the current track as a table, totals and two charts, and lets the user open parts of it on
 * a map, thin it out or delete a day. ShowTrack loads the tracking settings from GpsConnection and
 * then calls FillTrack, which rebuilds the whole view from CurrentTrack. A click on a grid cell is
 * dispatched by column: to the removal menu, to a web map or to a KML export. The removal handlers
 * change CurrentTrack itself and call FillTrack again when something was removed. The tracking
 * settings are written back only when the dialog closes, through done.
 */
#include "records/trackdetails.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <filesystem>

#include "core/ConnectRec.h"
#include "core/Filelib.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_track.h"
#include "records/TrackSummary.h"
#include "ui/LineChart.h"
#include "ui/QtText.h"

namespace {

const int kColumnWidths[7] = {55, 90, 90, 115, 115, 45, 45};
// The order must match the header labels, kColumnWidths and the cells array in FillTrack, since
// all of them are indexed by column number.
enum Column { ColIndex, ColLat, ColLon, ColUtc, ColDate, ColSog, ColCog };

const char kTableHint[] =
    "Select LAT/LON or UTC field for specific point in GOOGLE\rSelect DATE field for all TRACK point of a day in "
    "GOOGLE\rSelect index to open removal menu";

// Replaces the points of a series in one call and rescales its axes. The series must already be
// attached to its axes, because they are found through it.
void Plot(QLineSeries* series, const std::vector<TrackChartPoint>& points) {
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(points.size()));
  for (const TrackChartPoint& p : points) list.append(QPointF(p.X, p.Y));
  series->replace(list);
  // Fit both axes to the points.
  const QList<QAbstractAxis*> axes = series->attachedAxes();
  // Without points there is no first element to start the range from, so the axes keep their
  // previous range.
  if (points.empty()) return;
  double x0 = points.front().X, x1 = x0, y0 = points.front().Y, y1 = y0;
  for (const TrackChartPoint& p : points) {
    x0 = std::min(x0, p.X);
    x1 = std::max(x1, p.X);
    y0 = std::min(y0, p.Y);
    y1 = std::max(y1, p.Y);
  }
  // A range needs a width above zero, so equal values are widened by 1: a single point at x = 5
  // gives 5 to 6. The vertical axis also includes zero, so values from 3 to 7 give 0 to 7.
  for (QAbstractAxis* a : axes) {
    if (a->orientation() == Qt::Horizontal) a->setRange(x0, x1 > x0 ? x1 : x0 + 1);
    else a->setRange(std::min(0.0, y0), y1 > y0 ? y1 : y0 + 1);
  }
}

}  // namespace

TTrackDetailsForm::TTrackDetailsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TrackDetailsForm");
  setWindowTitle("Track : ");
  resize(640, 520);

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);

  auto* data = new QWidget(PageControl1);
  auto* dataLayout = new QVBoxLayout(data);
  StringGrid1 = new QTableWidget(0, 7, data);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"index", "LAT", "LON", "UTC", "DATE", "SOG", "COG"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  dataLayout->addWidget(StringGrid1, 1);
  auto* bottom = new QHBoxLayout;
  Memo1 = new QPlainTextEdit(data);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  QFont fixed("DejaVu Sans Mono");
  fixed.setStyleHint(QFont::Monospace);
  Memo1->setFont(fixed);
  Memo1->setMaximumHeight(90);
  bottom->addWidget(Memo1, 1);
  GooglePanel = new QFrame(data);
  GooglePanel->setObjectName("GooglePanel");
  GooglePanel->setFrameShape(QFrame::StyledPanel);
  GooglePanel->setToolTip("Open all TRACK data");
  // A QFrame has no clicked signal, so its mouse release is caught in eventFilter.
  GooglePanel->installEventFilter(this);
  auto* panelLayout = new QVBoxLayout(GooglePanel);
  Image1 = new QToolButton(GooglePanel);
  Image1->setObjectName("Image1");
  Image1->setText("Open all TRACK data");
  Image1->setToolTip("Open all TRACK data");
  panelLayout->addWidget(Image1);
  bottom->addWidget(GooglePanel);
  dataLayout->addLayout(bottom);
  PageControl1->addTab(data, "Data");

  auto* graphs = new QWidget(PageControl1);
  auto* graphsLayout = new QVBoxLayout(graphs);
  // ClearView and FillTrack work on the series and time axes named here, so the charts must be
  // made before either runs.
  Chart1 = MakeChart(graphs, "Chart1", "Speed over Ground [knots]", "speed", Qt::red, SpeedSeries, SpeedTimeAxis);
  Chart2 = MakeChart(graphs, "Chart2", "Course over Ground [0-360 degrees]", "course", Qt::blue, CourseSeries,
                     CourseTimeAxis);
  graphsLayout->addWidget(Chart1);
  graphsLayout->addWidget(Chart2);
  PageControl1->addTab(graphs, "Gaphs");

  auto* settings = new QHBoxLayout;
  CheckBox1 = new QCheckBox("Tracking every ", this);
  CheckBox1->setObjectName("CheckBox1");
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName("Edit3");
  Edit3->setToolTip("0 .. 100 n.m.");
  Edit3->setMaximumWidth(80);
  Label3 = new QLabel("nautical miles", this);
  Label3->setObjectName("Label3");
  CloseBtn = new QPushButton("Close", this);
  CloseBtn->setObjectName("CloseBtn");
  settings->addWidget(CheckBox1);
  settings->addWidget(Edit3);
  settings->addWidget(Label3);
  settings->addStretch(1);
  settings->addWidget(CloseBtn);
  layout->addLayout(settings);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto action = [this](const char* name, const char* text, void (TTrackDetailsForm::*handler)()) {
    auto* a = PopupMenu1->addAction(QString::fromLatin1(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Delcurrentday1 = action("Delcurrentday1Click", "Del current day", &TTrackDetailsForm::Delcurrentday1Click);
  Removeevery2nditem1 =
      action("Removeevery2nditem1Click", "Remove every 2nd item", &TTrackDetailsForm::Removeevery2nditem1Click);
  Removezerospeed1 = action("Removezerospeed1Click", "Remove idle entries", &TTrackDetailsForm::Removezerospeed1Click);

  // The clicked signal is not sent by setChecked, which is why ShowTrack sets the enabled state of
  // Edit3 itself.
  connect(CheckBox1, &QCheckBox::clicked, this, &TTrackDetailsForm::CheckBox1Click);
  connect(Edit3, &QLineEdit::editingFinished, this, &TTrackDetailsForm::Edit3Exit);
  // The signal delivers row before column, the handler expects column before row.
  connect(StringGrid1, &QTableWidget::cellClicked, this,
          [this](int row, int column) { StringGrid1SelectCell(column, row); });
  connect(Image1, &QToolButton::clicked, this, &TTrackDetailsForm::Image1Click);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

bool TTrackDetailsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GooglePanel && event->type() == QEvent::MouseButtonRelease) {
    GooglePanelClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Accept, Esc and the window's close button all end up here, so the tracking settings are taken
// over whichever way the dialog is left. There is no way out that discards them.
void TTrackDetailsForm::done(int r) {
  FormClose();
  QDialog::done(r);
}

// The distance is shown even when tracking is off; the field is then only disabled.
void TTrackDetailsForm::ShowTrack() {
  ClearView();
  Edit3->setText(ToQ(num::FormatGeneral(GpsConnection.Com.TrackDist)));
  const bool tracking = GpsConnection.Com.AutoUpdate == 1;
  CheckBox1->setChecked(tracking);
  Edit3->setEnabled(tracking);
  FillTrack();
}

// Resetting PopupTag matters as much as emptying the widgets: it holds the id of a clicked point,
// which may no longer exist once the track has changed. Setting the row count to 0 deletes the
// cell items but keeps the column headers.
void TTrackDetailsForm::ClearView() {
  Memo1->clear();
  StringGrid1->setRowCount(0);
  SpeedSeries->clear();
  CourseSeries->clear();
  setWindowTitle("Track : ");
  PopupTag = 0;
}

// Starts from an empty view, so without a track the old rows and curves are gone by the time the
// message appears. Also run after each removal, which brings rows, totals and charts back in line
// with the track.
void TTrackDetailsForm::FillTrack() {
  ClearView();
  if (!CurrentTrack) {
    prompt::Info("No track points stored");
    return;
  }
  StringGrid1->setToolTip(ToQ(std::string(kTableHint)).replace('\r', '\n'));
  const TrackSummaryRec s = SummarizeTrack(*CurrentTrack);
  // The rows must exist before setItem is called, as the table does not accept items outside its
  // size. The table then owns the items.
  StringGrid1->setRowCount(static_cast<int>(s.Rows.size()));
  for (int c = 0; c < 7; ++c) StringGrid1->setColumnWidth(c, kColumnWidths[c]);
  for (size_t r = 0; r < s.Rows.size(); ++r) {
    const TrackRow& row = s.Rows[r];
    const std::string* cells[7] = {&row.Index, &row.Lat, &row.Lon, &row.Utc, &row.Date, &row.Sog, &row.Cog};
    for (int c = 0; c < 7; ++c) StringGrid1->setItem(static_cast<int>(r), c, new QTableWidgetItem(ToQ(*cells[c])));
  }
  SpeedTimeAxis->setTitleText(ToQ(s.AxisTitle));
  CourseTimeAxis->setTitleText(ToQ(s.AxisTitle));
  Plot(SpeedSeries, s.Speed);
  Plot(CourseSeries, s.Course);
  QStringList lines;
  for (const std::string& line : s.Totals) lines << ToQ(line);
  Memo1->setPlainText(lines.join('\n'));
  setWindowTitle(ToQ("Track : " + s.Summary));
  Chart1->setRubberBand(QChartView::NoRubberBand);
  Chart2->setRubberBand(QChartView::NoRubberBand);
  Chart1->show();
  Chart2->show();
}

void TTrackDetailsForm::CheckBox1Click() { Edit3->setEnabled(CheckBox1->isChecked()); }

// Runs on Enter and when the field loses focus. CheckTrackDistance may rewrite both text and
// error: the field is updated only when the check returns false, and the message depends on error
// alone.
void TTrackDetailsForm::Edit3Exit() {
  std::string text = FromQ(Edit3->text());
  std::string error;
  if (!CheckTrackDistance(text, error)) Edit3->setText(ToQ(text));
  if (!error.empty()) prompt::Error(error);
}

// AutoUpdate and TrackDist are set together, and only if the text yields a value; otherwise both
// keep their old settings. Switching tracking off leaves the stored distance alone, so it is shown
// again next time.
void TTrackDetailsForm::FormClose() {
  if (CheckBox1->isChecked()) {
    double value = 0;
    if (TrackDistanceValue(FromQ(Edit3->text()), value)) {
      GpsConnection.Com.AutoUpdate = 1;
      GpsConnection.Com.TrackDist = value;
    }
  } else {
    GpsConnection.Com.AutoUpdate = 0;
  }
}

// A cell without an item reads as empty text, so callers need no null check.
std::string TTrackDetailsForm::Cell(int32_t row, int32_t column) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? FromQ(item->text()) : std::string();
}

// The row must carry a valid date whichever column was clicked, so a row reading "no signal" opens
// neither the map nor the removal menu. The dashes are taken out before parsing: "14-07-23"
// becomes "140723".
void TTrackDetailsForm::StringGrid1SelectCell(int32_t column, int32_t row) {
  if (row < 0 || row >= StringGrid1->rowCount()) return;
  const std::string dateCell = Cell(row, ColDate);
  std::string ddmmyy = dateCell;
  ReplaceAll(ddmmyy, "-", "");
  TDateTime day = 0;
  if (dateCell.empty() || dateCell == "no signal" || !TryDdmmyyToDate(ddmmyy, day)) {
    prompt::Error("No date recorded for this TRACK point");
    return;
  }
  const std::string indexCell = Cell(row, ColIndex);
  switch (column) {
    case ColIndex:
      // The menu opens without waiting for a choice, so the id is kept in PopupTag for
      // Delcurrentday1Click to read later. There 0 means that no point was selected.
      PopupTag = TextToInt(indexCell);
      PopupMenu1->popup(mapToGlobal(QPoint(100, 100)));
      break;
    case ColLat:
    case ColLon:
    case ColUtc: {
      int32_t id = 0;
      if (!CurrentTrack || !num::ParseInt32(indexCell, id)) return;
      // The point is looked up by the id in the index cell, not by the row number.
      const TTrackPointRec* p = CurrentTrack->FindById(id);
      if (!p) return;
      OpenWithShell(WebMapUrl(PosTextToDegrees(p->Pos.Lat, p->Pos.NS), PosTextToDegrees(p->Pos.Lon, p->Pos.EW),
                              "ZORVANT on " + dateCell + " at " + Cell(row, ColUtc)));
      break;
    }
    case ColDate: OpenTrackKml(day); break;
    default: break;
  }
}

// Day 0 stands for the whole track, as passed by Image1Click; a click in the date column passes
// that row's day.
void TTrackDetailsForm::OpenTrackKml(double day) {
  if (!CurrentTrack) return;
  const std::string file = paths::Join(paths::ProgramDir(), "track.kml");
  // Opened only when this export wrote it.
  std::error_code ec;
  // The error_code overload does not throw when the file is missing or cannot be removed.
  std::filesystem::remove(file, ec);
  CurrentTrack->ExportKml(file, day);
  if (std::filesystem::exists(file, ec)) OpenWithShell(file);
}

// Needs at least two rows; with fewer, the click does nothing.
void TTrackDetailsForm::Image1Click() {
  if (StringGrid1->rowCount() > 1) OpenTrackKml(0);
}

void TTrackDetailsForm::GooglePanelClick() { Image1Click(); }

// Deletes the whole day of the clicked point, not just that point, after two separate
// confirmations. Does nothing if the id is unset or no longer found.
void TTrackDetailsForm::Delcurrentday1Click() {
  if (PopupTag == 0 || !CurrentTrack) return;
  const TTrackPointRec* p = CurrentTrack->FindById(PopupTag);
  if (!p) return;
  // Copied before the deletion, because p refers to one of the points about to be removed.
  const std::string day = p->DateText;
  if (!prompt::AskYesNoDestructive("Do you want to delete all trackpoints recorded on " + DashDate(day) + "?")) return;
  if (!prompt::AskYesNoDestructive("Are you sure, this action can not be undone!")) return;
  const int32_t n = DeleteTrackDay(*CurrentTrack, day);
  prompt::Info("All track entries recorded on " + day + " have been deleted.");
  if (n > 0) FillTrack();
}

// Works on the whole track and ignores PopupTag, whichever row opened the menu. Tracks of two
// points or fewer are left untouched, without a message.
void TTrackDetailsForm::Removeevery2nditem1Click() {
  if (!CurrentTrack || CurrentTrack->Count <= 2) return;
  const int32_t n = RemoveEverySecondPoint(*CurrentTrack);
  prompt::Info("Every " + std::string("2") + "th track entry deleted.");
  if (n > 0) FillTrack();
}

// Also covers the whole track, but requires at least 21 points; shorter tracks are left as they
// are.
void TTrackDetailsForm::Removezerospeed1Click() {
  if (!CurrentTrack || CurrentTrack->Count <= 20) return;
  const int32_t n = RemoveIdlePoints(*CurrentTrack);
  prompt::Info("Idle entries in track deleted.");
  // Rebuilding is needed only if points went away; it also clears PopupTag.
  if (n > 0) FillTrack();
}
