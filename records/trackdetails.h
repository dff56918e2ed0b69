// The track details window: the points of CurrentTrack in a table, the
// totals, line charts of speed and course, removal of points and the
// tracking settings of the GPS link. What it shows is computed by
// records/TrackSummary.h.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

class QChartView;
class QLineSeries;
class QValueAxis;

class TTrackDetailsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTrackDetailsForm(QWidget* parent = nullptr);

  void ShowTrack();
  void FillTrack();

  void CheckBox1Click();
  void Edit3Exit();
  void FormClose();
  void StringGrid1SelectCell(int32_t column, int32_t row);
  void Image1Click();
  void GooglePanelClick();
  void Delcurrentday1Click();
  void Removeevery2nditem1Click();
  void Removezerospeed1Click();

  // Index of the point the removal menu was opened on; 0 = none.
  int32_t PopupTag = 0;

  QTabWidget* PageControl1;
  QTableWidget* StringGrid1;
  QPlainTextEdit* Memo1;
  QFrame* GooglePanel;
  QToolButton* Image1;
  QChartView* Chart1;
  QChartView* Chart2;
  QLineSeries* SpeedSeries;
  QLineSeries* CourseSeries;
  QValueAxis* SpeedTimeAxis;
  QValueAxis* CourseTimeAxis;
  QCheckBox* CheckBox1;
  QLineEdit* Edit3;
  QLabel* Label3;
  QPushButton* CloseBtn;
  QMenu* PopupMenu1;
  QAction* Delcurrentday1;
  QAction* Removeevery2nditem1;
  QAction* Removezerospeed1;

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ClearView();
  void OpenTrackKml(double day);
  std::string Cell(int32_t row, int32_t column) const;
};
