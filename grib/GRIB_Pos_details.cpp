/*
 * Builds a dialog that shows the wind forecast at one position as a list and line charts. The
 * constructor creates the widgets and starts a one-second timer; ShowPositionForecast stores the
 * data and position, fills the heading labels and restarts the timer, whose next tick does the
 * calculation and fills the list and charts. The caller thus gets control back before the long
 * work begins. The data are held by a plain pointer, so they must stay alive until the calculation
 * has ended.
 */
#include "grib/GRIB_Pos_details.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "core/EventWait.h"
#include "core/NumText.h"
#include "grib/GRIBdetails.h"
#include "grib/GribDisplay.h"
#include "grib/dd_grib.h"
#include "ui/FormHelpers.h"
#include "ui/LineChart.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

QList<QPointF> Points(const std::vector<GribChartPoint>& points) {
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(points.size()));
  for (const GribChartPoint& p : points) list.append(QPointF(p.X, p.Y));
  return list;
}

// QProgressBar counts in int, so a 64-bit count above 2147483647 is held at that value and a
// negative one at 0.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

}  // namespace

TGRIBPosDetailsForm::TGRIBPosDetailsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GRIBPosDetailsForm");
  setWindowTitle("GRIB forecast for :");
  resize(760, 640);
  auto* top = new QVBoxLayout(this);

  auto* group = new QGroupBox("GRIB details", this);
  auto* g = new QGridLayout(group);
  g->addWidget(PlainLabel(group, nullptr, "File"), 0, 0);
  Label6 = PlainLabel(group, "Label6");
  g->addWidget(Label6, 0, 1);
  g->addWidget(PlainLabel(group, nullptr, "nr of forecasts"), 1, 0);
  Label8 = PlainLabel(group, "Label8");
  g->addWidget(Label8, 1, 1);
  g->addWidget(PlainLabel(group, nullptr, "nr of observations"), 2, 0);
  Label9 = PlainLabel(group, "Label9");
  g->addWidget(Label9, 2, 1);
  ProgressBar1 = new QProgressBar(group);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->hide();
  g->addWidget(ProgressBar1, 3, 0, 1, 2);
  Label17 = PlainLabel(group, "Label17", "Base date of Analysis");
  g->addWidget(Label17, 0, 2);
  YearLabel = PlainLabel(group, "YearLabel");
  DateLabel = PlainLabel(group, "DateLabel");
  TimeLabel = PlainLabel(group, "TimeLabel");
  g->addWidget(YearLabel, 1, 2);
  g->addWidget(DateLabel, 2, 2);
  g->addWidget(TimeLabel, 3, 2);
  top->addWidget(group);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // The series and axis members have no value until they are passed to MakeChart, so a series can
  // be named only after its call.
  Chart1 =
      MakeChart(PageControl1, "Chart1", "Wind forecast    [knots]", "wind speed", Qt::red, KnotsSeries, knotsAxis_);
  KnotsSeries->setName("wind [knots]");
  Chart3 = MakeChart(PageControl1, "Chart3", "Wind forecast  [Beaufort]", "wind speed", Qt::blue, BeaufortSeries,
                     beaufortAxis_);
  BeaufortSeries->setName("wind [Bf]");
  PageControl1->addTab(Chart1, "Knots");
  PageControl1->addTab(Chart3, "Beaufort");
  // Selects the second tab at the start; a page can be made current only after addTab.
  PageControl1->setCurrentWidget(Chart3);
  top->addWidget(PageControl1, 2);
  Chart2 = MakeChart(this, "Chart2", "Wind direction forecast 0-360 degrees true", "wind direction", Qt::red,
                     DirectionSeries, directionAxis_);
  DirectionSeries->setName("true direction");
  top->addWidget(Chart2, 2);

  auto* captions = new QHBoxLayout;
  for (const char* c : {"Forecast", "Day", "LAT", "LON", "m/s", "knots", "deg", "Beaufort"})
    captions->addWidget(PlainLabel(this, nullptr, c));
  top->addLayout(captions);
  TabListBox1 = new TTabListBox(this);
  TabListBox1->setObjectName("TabListBox1");
  // With sorting on, rows take their place by item order, not by the order in which they are
  // added.
  TabListBox1->setSortingEnabled(true);
  TabListBox1->SetTabPercentages("25, 40, 55, 67, 76, 85, 94");
  top->addWidget(TabListBox1, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
}

void TGRIBPosDetailsForm::FormCreate() {
  Grib = nullptr;
  TimeAxis = 0;
  Timer1->start();
}

void TGRIBPosDetailsForm::ShowPositionForecast(const TGRIBClass* grib, double lat, double lon) {
  setWindowTitle(windowTitle() + ToQ(GribPositionCaption(lat, lon)));
  // Stored before the null test, so a null grib also replaces earlier data and sends the next tick
  // into its idle branch.
  Grib = grib;
  if (!grib) return;
  Lat = lat;
  Lon = lon;
  // The base date below is read from the oldest record, so an empty set must leave here, with the
  // labels as they were.
  if (grib->Count() == 0 || grib->ValueCount() == 0) return;
  Label6->setText(PathToQ(GribShownFileName(*grib)));
  Label8->setText(ToQ(num::FormatInt(grib->Count())));
  Label9->setText(ToQ(num::FormatInt(grib->ValueCount())));
  const uint32_t basedate = grib->Oldest()->basedate;
  YearLabel->setText(ToQ("Year : " + GribBaseYearText(basedate)));
  DateLabel->setText(ToQ("Date : " + GribBaseDayText(basedate, true)));
  TimeLabel->setText(ToQ("Time : " + GribBaseHourText(basedate)));
  // BaseDateTime is filled by the call itself, and the tooltip changes only when the date could be
  // worked out.
  if (GribBaseDateTime(basedate, BaseDateTime)) Label17->setToolTip(ToQ(GribDayText(BaseDateTime, true)));
  // A count of zero has already returned above; a range of 0 to 0 would make Qt show a busy
  // indicator instead of progress.
  ProgressBar1->setRange(0, ClampToInt(grib->ValueCount()));
  ProgressBar1->setValue(0);
  // Starting a running timer begins its interval anew, so a full second passes before the
  // calculation.
  Timer1->start();
  ProgressBar1->show();
}

void TGRIBPosDetailsForm::Timer1Timer() {
  // Without data the timer is left running, so a later tick finds data set in the meantime.
  if (!Grib) {
    TabListBox1->hide();
    return;
  }
  // Must come before the calculation: its progress callback processes events, and a tick arriving
  // there would start a second calculation inside the first.
  Timer1->stop();
  TabListBox1->clear();
  for (QValueAxis* axis : {knotsAxis_, beaufortAxis_, directionAxis_}) axis->setTitleText("Day forecast");

  const GribPositionForecast f = GribForecastAt(*Grib, Lat, Lon, [this](int64_t counted) {
    // QProgressBar ignores a value outside its range, so a count past the maximum is held at the
    // maximum to let the bar fill.
    ProgressBar1->setValue(std::min(ClampToInt(counted), ProgressBar1->maximum()));
    ewait::ProcessEvents();
  });
  if (!Grib->Records().empty()) {
    TDateTime when = 0;
    // The time goes through a local variable so that ShownDateTime keeps its former value when the
    // last record gives no valid time.
    if (GribValidTime(Grib->Records().back(), when)) ShownDateTime = when;
  }
  // Rows and RowTimes run in parallel, one time for each text, and the item keeps both together
  // when the list sorts.
  for (size_t i = 0; i < f.Rows.size(); ++i) TabListBox1->addItem(new GribForecastItem(ToQ(f.Rows[i]), f.RowTimes[i]));
  SetChartPoints(KnotsSeries, Points(f.Knots));
  SetChartPoints(BeaufortSeries, Points(f.Beaufort));
  SetChartPoints(DirectionSeries, Points(f.Direction));

  ProgressBar1->hide();
  for (QChartView* view : {Chart1, Chart2, Chart3}) {
    // Turns off zooming by dragging a rectangle in the charts.
    view->setRubberBand(QChartView::NoRubberBand);
    view->show();
  }
}
