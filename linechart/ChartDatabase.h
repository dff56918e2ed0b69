// The chart point and chart line editor of the open line chart: points by
// first letter, lines of up to 20 point slots, datum shift, clean-up,
// compression, a clipboard report and the upload of the outline to a
// plotter. It changes ChartPoints and ChartLines in place and marks them
// modified; saving is the shell's.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "linechart/ChartDatabaseLogic.h"
#include "records/waypoint.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class SerialPortNG;
class TTabListBox;
struct TRouteRec;
struct TWayPointRec;

// Unnamed controls: PointsLabel, LinesLabel, PointsPopupMenu, LinesPopupMenu,
// StatusBar1 with SendingPanel and LinkPanel; the pop-up items are QActions
// named after their handlers.
class TChartDatabaseForm : public QDialog {
  Q_OBJECT
 public:
  explicit TChartDatabaseForm(QWidget* parent = nullptr);
  ~TChartDatabaseForm() override;

  void SetUploadAllowed(bool allowed);

  void FillPointList(char letter);
  void FillLineList();
  void ShowPoint();
  void ShowLine();
  void EnablePointEdit();
  void DisablePointEdit();
  void EnableSlots();
  void DisableSlots();
  void ClearSlots();
  bool ChooseSlotPoint(int32_t slot, std::string& name);
  bool CheckLink();
  bool OpenLink();
  void ClosePort();

  void TabSet1Click();
  void TabListBox1Click();
  void TabListBox2Click();
  void TabListBox1MouseDown();
  void TabListBox2MouseDown();
  void WPNewClick();
  void WPModifyClick();
  void WPDelClick();
  void CheckPoints1Click();
  void WPConvertChartDatumClick();
  void NewClick();
  void Modify1Click();
  void Del1Click();
  void CheckLines1Click();
  void CompressData1Click();
  void StoreBitBtnClick();
  void BitBtn2Click();
  void EditMouseDown(int32_t slot);  // Edit1MouseDown .. Edit20MouseDown
  void NameEditExit();
  void commentEditExit();
  void LATDegEditChange();
  void LONDegEditChange();
  void LATDegEditExit();
  void LONDegEditExit();
  void LATMinEditChange();
  void LONMinEditChange();
  void LATMinEditExit();
  void LONMinEditExit();
  void SendPointsBtnClick();
  void BitBtn3Click();
  void BitBtn1Click();

  // The point and the line shown, by their numbers; 0 none. A number whose
  // record is gone selects nothing.
  int32_t SelectedChartPoint = 0;
  int32_t SelectedChartLine = 0;
  bool UploadAllowed = false;
  // The dialog's own link flags (those of GpsConnection belong to the live
  // GPS window).
  bool CableOk = false;
  bool DataSeen = false;

  QLabel* PointsLabel;
  TTabListBox* TabListBox1;
  QTabBar* TabSet1;
  QLabel* LinesLabel;
  TTabListBox* TabListBox2;
  QGroupBox* WaypointDataGroupBox;
  QLineEdit* NameEdit;
  QLineEdit* LATDegEdit;
  QLineEdit* LATMinEdit;
  QGroupBox* NSRadioGroup;
  QRadioButton* nsN;
  QRadioButton* nsS;
  QLineEdit* LONDegEdit;
  QLineEdit* LONMinEdit;
  QGroupBox* EWRadioGroup;
  QRadioButton* ewE;
  QRadioButton* ewW;
  QComboBox* IconComboBox;
  QComboBox* DatumComboBox;
  QLineEdit* commentEdit;
  QCheckBox* CheckBox1;
  QPushButton* StoreBitBtn;
  QGroupBox* RouteGroupBox;
  QLineEdit* Edits[20];
  QPushButton* BitBtn2;
  QPushButton* SendPointsBtn;
  QPushButton* BitBtn3;
  QPushButton* BitBtn1;
  QMenu* PointsPopupMenu;
  QMenu* LinesPopupMenu;
  QStatusBar* StatusBar1;
  QLabel* SendingPanel;
  QLabel* LinkPanel;
  SerialPortNG* SerialPortNG1;

  bool Busy() const { return busy_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QAction* AddAction(QMenu* menu, const char* caption, const char* name, void (TChartDatabaseForm::*handler)());
  TWayPointRec* PointNode() const;
  TRouteRec* LineNode() const;
  // False, with the error, while the line being edited holds one point.
  bool LineEditMayEnd();
  void ShowTabOf(const std::string& name);
  void SelectPointItem(const std::string& name);
  WaypointFields Fields() const;
  WaypointEdits PointEdits() const;
  void DegreesChange(QLineEdit* edit, bool lon);
  void MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon);
  bool FormClose();

  std::string originalName_;
  bool slotsEnabled_ = false;
  bool filling_ = false;
  bool busy_ = false;
  bool closed_ = false;
};

// "Points and Lines": with an open line chart the editor modally, sending
// allowed; else "No project in use".
void ShowChartDatabase(QWidget* parent);
