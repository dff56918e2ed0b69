// "GRIB forecast for :" - the wind at the grid node nearest to a position
// for every forecast time, as a list and as three line charts.
#pragma once

#include <QDialog>
#include <cstdint>

class QChartView;
class QLabel;
class QLineSeries;
class QProgressBar;
class QTabWidget;
class QTimer;
class QValueAxis;
class TGRIBClass;
class TTabListBox;

class TGRIBPosDetailsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGRIBPosDetailsForm(QWidget* parent = nullptr);

  // grib may be null; latitude and longitude in degrees, north and east positive.
  void ShowPositionForecast(const TGRIBClass* grib, double lat, double lon);
  void FormCreate();
  // The computation, once.
  void Timer1Timer();

  const TGRIBClass* Grib = nullptr;
  double Lat = 0;
  double Lon = 0;
  double BaseDateTime = 0;
  double ShownDateTime = 0;
  int32_t TimeAxis = 0;  // always 0: the axes count days

  QLabel* Label6;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label17;
  QLabel* YearLabel;
  QLabel* DateLabel;
  QLabel* TimeLabel;
  QProgressBar* ProgressBar1;
  QTabWidget* PageControl1;
  QChartView* Chart1;
  QChartView* Chart2;
  QChartView* Chart3;
  QLineSeries* KnotsSeries;
  QLineSeries* BeaufortSeries;
  QLineSeries* DirectionSeries;
  TTabListBox* TabListBox1;
  QTimer* Timer1;

 private:
  QValueAxis* knotsAxis_;
  QValueAxis* beaufortAxis_;
  QValueAxis* directionAxis_;
};
