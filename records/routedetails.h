// Route details and route planner: the legs of a route with distances, true
// courses, cumulative distance and planned times, its waypoints, and the
// planning values (date, time, departure or arrival, speed, upload mark).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/MySql.h"
#include "core/dd_route.h"
#include "records/RoutePlan.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTimeEdit;
class QTimer;
class QToolButton;

class TRouteDetailsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRouteDetailsForm(QWidget* parent = nullptr);
  ~TRouteDetailsForm() override;

  void SetRoute(TRouteRec& route, bool locked);
  void GetRoute(TRouteRec& route, bool& changed);
  void ShowPlanner();

  void Timer1Timer();
  void ReverseCheckBoxClick();
  void TabControl1Change();
  void CheckBox1Click();
  void CheckBox2Click();
  void DateTimePicker1Change();
  void DateTimePicker2Change();
  void Edit3Exit();
  void BitBtn2Click();
  void CheckBox3Click();
  void GooglePanelClick();
  void Image1Click();
  void BitBtn1Click();

  // -1 not checked, 0 not found, 1 differs, 2 identical.
  int32_t CompareState() const { return compareState_; }
  // The dialog's own server session.
  const TSQLdata& Session() const { return sql_; }

  // Every way out (Esc, the window's close, "Close") runs the close steps once.
  void done(int result) override;

  QFrame* Panel1;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QLabel* Memo2Panel;
  QTabBar* TabControl1;
  QCheckBox* ReverseCheckBox;
  QGroupBox* GroupBox1;
  QDateEdit* DateTimePicker2;
  QTimeEdit* DateTimePicker1;
  QLineEdit* Edit3;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QFrame* GooglePanel;
  QToolButton* Image1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QStatusBar* StatusBar;
  QLabel* StatusPanels[3];
  QTimer* Timer1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Plan();
  void ShowArea();
  void WriteKml();
  double FieldSpeed() const;
  void SetStatus(int panel, const std::string& text);
  void CloseSteps();
  void FillPickers();

  TRouteRec* route_ = nullptr;
  TDateTime oldWhen_ = 0;
  int32_t oldDepartArrival_ = 0;
  double oldSpeed_ = 0;
  bool oldUpload_ = false;
  TRouteRec serverRoute_;
  int32_t serverId_ = 0;
  int32_t compareState_ = -1;
  bool plannerEqual_ = false;
  bool pointsEqual_ = false;
  bool filling_ = false;
  bool closing_ = false;
  TSQLdata sql_;
};
