/*
 * Builds a hidden chart view with one line series on two value axes, and later refills that
 * series. The axes attached at building are the ones rescaled by each refill that has points.
 */
#include "ui/LineChart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

QChartView* MakeChart(QWidget* parent, const char* name, const char* title, const char* leftTitle, const QColor& colour,
                      QLineSeries*& series, QValueAxis*& bottomAxis) {
  auto* chart = new QChart;
  chart->setTitle(QString::fromLatin1(title));
  chart->legend()->hide();
  series = new QLineSeries(chart);
  series->setColor(colour);
  chart->addSeries(series);
  bottomAxis = new QValueAxis(chart);
  auto* left = new QValueAxis(chart);
  left->setTitleText(QString::fromLatin1(leftTitle));
  chart->addAxis(bottomAxis, Qt::AlignBottom);
  chart->addAxis(left, Qt::AlignLeft);
  // attachAxis needs the series and both axes to be in the chart already, hence the order here.
  series->attachAxis(bottomAxis);
  series->attachAxis(left);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(name);
  view->setRubberBand(QChartView::NoRubberBand);
  view->hide();
  return view;
}

void SetChartPoints(QLineSeries* series, const QList<QPointF>& points) {
  series->replace(points);
  // Without points there are no bounds to compute, so the axes keep their last ranges.
  if (points.isEmpty()) return;
  double x0 = points.front().x(), x1 = x0, y0 = points.front().y(), y1 = y0;
  for (const QPointF& p : points) {
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  // The vertical axis takes in zero, and flat data gets room above: the single point (4, 5) gives
  // 4 to 5 across and 0 to 6 upwards.
  for (QAbstractAxis* a : series->attachedAxes()) {
    if (a->orientation() == Qt::Horizontal) a->setRange(x0, x1 > x0 ? x1 : x0 + 1);
    else a->setRange(std::min(0.0, y0), y1 > y0 ? y1 : y0 + 1);
  }
}
