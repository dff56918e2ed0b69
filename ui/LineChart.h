// Line charts of the windows: one chart view with one line series, its
// titles, no legend and no zoom.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

class QChartView;
class QLineSeries;
class QValueAxis;
class QWidget;

// A hidden chart view named name with a title, a left axis title and one
// series in colour; series and the bottom axis come back for filling.
QChartView* MakeChart(QWidget* parent, const char* name, const char* title, const char* leftTitle, const QColor& colour,
                      QLineSeries*& series, QValueAxis*& bottomAxis);
// Replaces the series' points and fits both attached axes to them.
void SetChartPoints(QLineSeries* series, const QList<QPointF>& points);
