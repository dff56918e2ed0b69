// The waypoint and route manager: the open project's waypoints by first
// letter and its routes by date, their editing, upload marks, the report of
// the marked data, the web map and KML views, and the upload to the GPS.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "records/DatabaseLogic.h"
#include "records/waypoint.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SerialPortNG;
class TTabListBox;

// The nodes shown in the boxes; null when nothing is selected.
extern TWayPointRec* SelectedWaypoint;
// Both selections are globals, not members of the dialog, so code outside the class can read and
// change them as well. Treat them as shared state whenever a node is freed or a list is refilled.
extern TRouteRec* SelectedRoute;

class TDatabaseForm : public QDialog {
  Q_OBJECT
 public:
  // With a parent, Qt deletes the dialog along with it; with the default null parent the creator
  // has to delete it.
  explicit TDatabaseForm(QWidget* parent = nullptr);
  ~TDatabaseForm() override;

  void SetUploadAllowed(bool allowed);

  // Waypoint side.
  void TabSet1Click();
  void TabListBox1Click();
  void TabListBox1MouseDown(Qt::MouseButton button);
  void WPNewClick();
  void WPModifyClick();
  void WPDelClick();
  void StoreBitBtnClick();
  void NameEditExit();
  void commentEditExit();
  void LATDegEditChange();
  void LATDegEditExit();
  void LATMinEditChange();
  void LATMinEditExit();
  void LONDegEditChange();
  void LONDegEditExit();
  void LONMinEditChange();
  void LONMinEditExit();
  void CheckBox2Click();
  void WPConvertChartDatumClick();
  void MarkAllWaypointsClick();
  void UnmarkAllClick();
  void WaypointGooglePanelClick();
  // The picture button only forwards to the panel's handler, so both clicks run the same code and
  // a change belongs in that one place.
  void Image1Click() { WaypointGooglePanelClick(); }

  // Route side.
  void TreeView1Click();
  void TreeView1MouseDown(Qt::MouseButton button);
  void TreeView1GetSelectedIndex();
  // A constant answer that looks at no node, so it is the same for year lines and route lines.
  bool TreeView1Editing() const { return false; }
  void NewRouteClick();
  void Copy1Click();
  void Reverse1Click();
  void ModifyRouteClick();
  void DelRouteClick();
  void MdetailsClick();
  void RoutePlannerButtonClick() { MdetailsClick(); }
  void CheckRoutes1Click();
  void UnmarkRoutesClick();
  void MarkAllRoutesClick();
  void BitBtn2Click();
  void EditMouseDown(int slot);  // Edit1MouseDown .. Edit20MouseDown
  void Add1Click();
  void Modify1Click();
  void RouteListBoxMouseDown(Qt::MouseButton button, const QPoint& pos);
  void CheckBox3Click();
  void RouteGooglePanelClick();
  void Image2Click() { RouteGooglePanelClick(); }

  // Bottom.
  void BitBtn3Click();
  void SendPointsBtnClick();
  void BitBtn1Click();

  // The upload link.
  bool OpenLink();
  bool CheckLink();
  void ClosePort();

  // Internal operations, public for the tests.
  void FillWaypointList(char letter);
  void ShowWaypoint();
  TRouteRec* FillRouteTree(TRouteRec* route);
  void RefreshRoutes(bool renumber);
  void ShowRoute();
  void ClearRouteDetails();
  bool ChooseRouteSlotWaypoint(int32_t slot, std::string& name);
  // Read-only view of uploading_, which starts as false; the flag itself can be changed only from
  // inside the class.
  bool Uploading() const { return uploading_; }

  // In QDialog both accept() and reject() end in done(), so an override here also sees Esc, which
  // arrives as a reject.
  void done(int result) override;

  // The widget pointers start as null, so an access before the window is built meets a null
  // pointer and not a stray address.
  QTabBar* TabSet1 = nullptr;
  TTabListBox* TabListBox1 = nullptr;
  QLabel* Label2 = nullptr;
  QGroupBox* WaypointDataGroupBox = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* LATDegEdit = nullptr;
  QLineEdit* LATMinEdit = nullptr;
  QGroupBox* NSRadioGroup = nullptr;
  QRadioButton* nsN = nullptr;
  QRadioButton* nsS = nullptr;
  QLineEdit* LONDegEdit = nullptr;
  QLineEdit* LONMinEdit = nullptr;
  QGroupBox* EWRadioGroup = nullptr;
  QRadioButton* ewE = nullptr;
  QRadioButton* ewW = nullptr;
  QComboBox* IconComboBox = nullptr;
  QComboBox* DatumComboBox = nullptr;
  QLineEdit* commentEdit = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* StoreBitBtn = nullptr;
  QFrame* WaypointGooglePanel = nullptr;
  QToolButton* Image1 = nullptr;

  QTreeWidget* TreeView1 = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* RouteGroupBox = nullptr;
  // The empty braces set the whole array to null. Valid indexes run from 0 to 19, one lower than
  // the numbers in the names Edit1 to Edit20.
  QLineEdit* Edits[20] = {};
  QListWidget* RouteListBox = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QFrame* RouteGooglePanel = nullptr;
  QToolButton* Image2 = nullptr;
  QPushButton* RoutePlannerButton = nullptr;

  QPushButton* SendPointsBtn = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // Two labels, so a panel number used as an index here must be 0 or 1.
  QLabel* Panels[2] = {nullptr, nullptr};
  QPlainTextEdit* Memo1 = nullptr;

  QMenu* WayPointsPopMenu = nullptr;
  QMenu* RoutesPopMenu = nullptr;
  QMenu* RouteListPopUP = nullptr;
  QAction* Modify1 = nullptr;

  SerialPortNG* SerialPortNG1 = nullptr;

 protected:
  // Returning true keeps the event from the watched widget, while false lets it through. A line
  // edit or a plain frame emits no signal for a mouse press, so a filter is the way to notice one
  // without subclassing.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Qt keeps the window open when the event is ignored and closes it when the event is accepted.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void SetWaypointEditing(bool on);
  void SetRouteSlotsEnabled(bool on);
  WaypointFields ReadFields() const;
  void ShowFields(const WaypointFields& f);
  WaypointEdits PointEdits() const;
  void RefreshWaypointLabel();
  void RefreshRouteLabel();
  void SelectTab(char letter);
  char CurrentLetter() const;
  void DegreesChange(QLineEdit* edit, bool lon);
  void MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon);
  void DegreesExit(QLineEdit* edit, bool lon);
  void MinutesExit(QLineEdit* edit);
  void SelectWaypointLine(const TWayPointRec* node);
  void SetStatus(int panel, const std::string& text);
  // The handler type takes no arguments and returns nothing, so WPNewClick fits, while
  // EditMouseDown with its slot number does not.
  QAction* AddCommand(QMenu* menu, const char* name, const char* text, void (TDatabaseForm::*handler)());

  // Both vectors hold their entries by value, so a refill makes earlier pointers and references to
  // the entries invalid.
  std::vector<ManagerListLine> lines_;
  std::vector<RouteYearNode> tree_;
  bool linkOk_ = false;
  bool dataSeen_ = false;
  bool uploadAllowed_ = false;
  bool portLost_ = false;
  bool uploading_ = false;
  bool filling_ = false;
  int32_t routeEditMode_ = 0;  // 0 viewing, 1 editing
  int32_t routeListLine_ = 0;  // line of "Modify / Del", 1-based
  QWidget* content_ = nullptr;
};
