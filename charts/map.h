// The raster chart window: shows a calibrated chart image, scrolls and zooms
// it, moves to neighbouring charts, and draws the live position, track,
// waypoints, active route, AIS targets and GRIB wind through TMapDrawing.
// Modeless, at most one, owned by the main window, deleted on close.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "charts/Digitizer.h"
#include "charts/MapCanvas.h"
#include "charts/MapDraw.h"
#include "core/MapRec.h"
#include "core/StoreEvents.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QButtonGroup;
class TPaintBox;
class TTabListBox;
struct TRouteRec;
class TWayPointClass;
struct TAISRec;

// The tool panel's pages by their tab index.
namespace mappage {
inline constexpr int Digitize = 0;
inline constexpr int Setup = 1;
inline constexpr int Data = 3;
}  // namespace mappage

// The window is defined in map.cpp, its commands in MapCommands.cpp, its mouse
// steps in MapMouse.cpp and its route tree in MapRouteTree.cpp.
class TMapForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMapForm(QWidget* owner = nullptr);
  ~TMapForm() override;

  // Called by the waypoint and route manager.
  void RedrawChart();
  void FillWaypointList();
  TRouteRec* FillRouteTree(TRouteRec* route);
  // After routes changed elsewhere: the tree is refilled; the active route
  // stays while a route of its name is in the store, and is cleared (the GPS
  // window told) only when it is gone.
  void RoutesChangedRefresh();
  // After the project's stores were replaced or freed: drops the selection,
  // the pending move and the active route, refills both lists and repaints.
  void StoresReplacedRefresh();
  // After the forecast store was loaded, replaced or freed: the forecast
  // list refilled or emptied, and a repaint.
  void GribReplacedRefresh();
  // The selected waypoint and AIS target let go (their nodes may be gone).
  void DropSelection();
  // The catalogue changed the entry of the chart on screen: its descriptive
  // data are read again.
  void CatalogueEntryChanged();

  // Own routines.
  void LoadChart(MapRec& map, const std::string& fileName);
  void ResetChart(MapRec& map);
  void ScrollTo(int32_t x, int32_t y);
  void PaintChart(MapRec& map);
  void FillGribList();
  // The forecast list emptied, its labels "<none>", the pick off.
  void ClearGribList();
  // The calibration restart of the "new" choice.
  void RestartCalibration();
  // The corner pixel fields of the setup page from the stored corners.
  void ShowCalibrationPixels(const MapRec& map);
  // Leaves the current chart for another: its view group first.
  void ChangeChart(const std::string& fileName);
  // The chart view as the drawing sees it.
  MapWindowState DrawState() const;
  ChartView View() const;

  // Timers (public so that tests can tick them).
 public slots:
  void Timer1Timer();
  void Timer2Timer();
  void positionTimerTimer();
  void Timer3Timer();
  void ClockTimerTimer();

 public:
  // Commands of this window.
  void OpenFileClick();
  void CloseClick();
  void NextMapClick(const std::string& link);
  void OpenMapSetClick();
  void ToggleToolPanelClick();
  void ZoomChanged(int index);
  void HorScrollChanged(int position);
  void VerScrollChanged(int position);
  void EstimatedPositionClick(int index);
  void NoteClick();
  void CalibrateRadioChanged(bool toNew);
  void PageChanged(int index);
  // The mouse tools.
  void MapImageMouseDown(QMouseEvent* event);
  void MapImageMouseMove(QMouseEvent* event);
  void MapImageMouseUp(QMouseEvent* event);
  // As the "O" button.
  void MapImageDblClick();
  void Panel4Click();
  void ShowCursorPosition(int32_t x, int32_t y);
  void SetFrameCornerUL(PixelPair pixel, QLineEdit* lonEdit, QLineEdit* latEdit);
  void SetFrameCornerLR(PixelPair pixel, QLineEdit* lonEdit, QLineEdit* latEdit);
  void AddSubFrame();
  void OpenSubFrame(int32_t slot);
  void ShowRange();
  TWayPointRec* WaypointNear(const TWayPointRec& point) const;
  TAISRec* AISTargetNear(const TWayPointRec& point) const;
  // Setup, Range and Frames pages.
  void CalPickClick(bool upperLeft);
  void CalDetailsClick(bool upperLeft);
  void RangePickClick(bool first);
  void FramePickClick(bool upperLeft);
  void OpenActiveFrameClick();
  void ActiveFrameProperties1Click();
  // The digitiser.
  void SpeedButton3Click();
  void DigitiserEscape();
  void StartNumberChanged(QLineEdit* edit);
  void StartNumberExit(QLineEdit* edit);
  void BitBtn3Click();
  void DigitiserClose();
  // Waypoint and route commands.
  void AddRouteNode(TRouteRec* route, const std::string& name);
  void TreeNodeSelected(QTreeWidgetItem* item);
  // The tree refilled from the store; true when it shows a route.
  bool FillRouteNodes();
  // The node of the route, or the first route node for none.
  QTreeWidgetItem* RouteNode(const TRouteRec* route) const;
  // Made current, the tree collapsed, without the selection's handler.
  void ShowRouteNode(QTreeWidgetItem* node);
  void ShowRouteHint(const TRouteRec& route);
  // The active route, held by its Id: renumbering renames it, never swaps it.
  TRouteRec* ActiveRoute() const;
  // The route of that name (none for an empty or unknown name) becomes active.
  void SetActiveRoute(const std::string& name);
  void SetActiveRouteNode(const TRouteRec* route);
  // The navigator's active route is deleted or cleared: none is active, and
  // refills of the tree keep none active until a route is chosen.
  void DropActiveRoute();
  // Routes of the store were renamed: the name shown follows the route held.
  void ActiveRouteRenamed();
  void RouteDetailsClick();
  void NewRouteClick();
  void CopyRouteClick();
  void ReverseRouteClick();
  void DeleteRouteClick();
  void AddToRouteClick();
  void InsertToRouteClick();
  void DelFromRouteClick();
  void ModifyWaypointClick();
  void MoveWaypointClick();
  void DeleteWaypointClick();
  void MarkWaypoints(bool all, bool mark);
  void WaypointListDetails(const QString& name);
  void GribForecastSelected(const QString& text);
  void ShowGribDetails();
  void LoadGribClick();
  void ShowGribDataClick();
  void ClearGribClick();
  void GribForecastClick();
  void ViewTrackClick();
  void ClearTrackClick();
  void SaveTrackClick();
  void LoadTrackClick();
  void AisDataClick();
  void HeadingRangeClick();
  void MapPropertiesClick(bool popup);
  void SailPlanClick();
  void AddPolarClick();
  void ManualClick();
  // The pop-up View items: 0 "Waypoints", 1 "Track Points", 2 "Hide names", 3 "GRIB data".
  void ToggleView(int which);
  void NewWaypointClick();
  void AddWaypointAt(const std::string& lat, const std::string& lon, char ew, char ns);

  // Window state.
  std::string ActiveRouteName;
  uint64_t ActiveRouteId = 0;
  TWayPointRec* SelectedWaypoint = nullptr;
  // "Move" holds its waypoint by number and the generation of the store it
  // was chosen in: any change of the store meanwhile cancels the move.
  int32_t MoveWaypointNumber = 0;
  uint64_t MoveWaypointGeneration = 0;
  PositionRec OwnPosition;
  bool OwnPositionKnown = false;
  TWayPointRec MousePoint;
  TWayPointRec HeadingTarget;
  bool ButtonDown = false;
  int32_t DownX = 0, DownY = 0, MoveX = 0, MoveY = 0;
  std::string SelectedForecast;  // kept by its text; looked up at every paint
  TDateTime SelectedForecastTime = 0;
  QImage Chart;         // the chart bitmap
  qint64 ChartKey = 0;  // changes with every loaded image
  ChartBackground Background;
  int LastPageIndex = -1;
  TDigitizer Digitizer{CurrentMap};
  std::string CursorMode = "mouse";  // "mouse" or "GPS"
  int32_t MenuFrameTag = 0;          // the pop-up's sub-frame slot

  // Controls.
  TPaintBox* MapImage;
  QScrollBar* HorScrollBar;
  QScrollBar* VerScrollBar;
  QStatusBar* StatusBar1;
  std::array<QLabel*, 9> StatusPanels{};
  QWidget* Panel2;
  QTabWidget* PageControl1;
  QWidget* DigitizePage;
  QWidget* SetupPage;
  QWidget* ViewPage;
  QWidget* DataPage;
  QWidget* RangePage;
  QWidget* FramesPage;
  QWidget* GribPage;
  // Setup.
  QGroupBox* UpperLeftGroup;
  QGroupBox* LowerRightGroup;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QPushButton* CalPickULButton;
  QPushButton* CalPickLRButton;
  QPushButton* CalDetailsULButton;
  QPushButton* CalDetailsLRButton;
  QGroupBox* CalibrateRadioGroup;
  QRadioButton* CalibrateNew;
  QRadioButton* CalibrateDone;
  QCheckBox* LinearScaleCheckBox;
  // View.
  QGroupBox* ZoomRadioGroup;
  QButtonGroup* ZoomButtons;
  QCheckBox* WayPointsCheckBox;
  QCheckBox* NamesCheckBox;
  QCheckBox* TrackPointsCheckBox;
  QCheckBox* CalibrationCheckBox;
  QPushButton* NButton;
  QPushButton* SButton;
  QPushButton* WButton;
  QPushButton* EButton;
  QPushButton* OButton;
  QPushButton* MapSetButton;
  // Data.
  TTabListBox* TabListBox3;
  QLabel* Label13;
  QTreeWidget* TreeView1;
  QLabel* Label17;
  QPushButton* NewWaypointButton;
  QPushButton* NewRouteButton;
  QPushButton* ViewTrackButton;
  // Range.
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QLineEdit* Edit10;
  QLineEdit* Edit11;
  QPushButton* SpeedButton4;
  QPushButton* SpeedButton5;
  // Frames.
  QGroupBox* UpperLeftCornerGroup;
  QGroupBox* LowerRightCornerGroup;
  QLineEdit* Edit12;
  QLineEdit* Edit13;
  QLineEdit* Edit14;
  QLineEdit* Edit15;
  QPushButton* SpeedButton6;
  QPushButton* SpeedButton7;
  QLabel* FramesNotCalibratedLabel;
  // Grib.
  QLabel* GRIBFileLabel;
  QLabel* ForeCastLabel;
  QLabel* CurrentForeCastLabel;
  QGroupBox* GribListGroup;
  QListWidget* GRIBListBox;
  QCheckBox* ShowOnMapCheckBox;
  QPushButton* LoadGribButton;
  // Digitize.
  QWidget* DigitizePanel;
  TTabListBox* TabListBox1;
  QLabel* nPointslabel;
  TTabListBox* TabListBox2;
  QLabel* nLinesLabel;
  QPushButton* SpeedButton3;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QPushButton* BitBtn3;
  QLabel* NotYetCalibratedLabel;
  // Panel4.
  QWidget* Panel4;
  QLabel* LatCaption;
  QLabel* LonCaption;
  QLabel* LATLabel;
  QLabel* LONLabel;
  QLabel* modeLabel;
  QGroupBox* ActiveRouteBox;
  QLineEdit* Edit7;
  QGroupBox* MouseOverWaypointGroupBox;
  QLabel* WPLabel;
  QLabel* WPRemarkLabel;
  QLabel* subframeactive;
  QWidget* NotePanel;
  QPlainTextEdit* NoteMemo;
  QPushButton* HideNoteButton;
  QWidget* NavPanel;
  QLabel* TWSLabel;
  QLabel* TWDLabel;
  QLabel* TWALabel;
  QLabel* BSPLabel;
  QLabel* SOGLabel;
  QLabel* HDTLabel;
  QLabel* DepthLabel;
  QLabel* TempLabel;
  QPushButton* ConnectGPSButton;
  // Timers.
  QTimer* Timer1;
  QTimer* Timer2;
  QTimer* positionTimer;
  QTimer* Timer3;
  QTimer* ClockTimer;
  // Menu and pop-up items, by caption.
  QMenu* WayPointsPopMenu;
  QAction* FindAction(const std::string& caption) const;
  QAction* ToolPanelItem;
  QAction* MapPropertiesItem;
  QAction* ClockItem;
  QAction* SailPlanItem;
  QAction* AddPolarItem;
  QAction* HeadingRangeItem;
  QAction* NewWaypointItem;
  QAction* NewWaypointPopItem;
  QAction* NewActiveRouteItem;
  QAction* NewActiveRoutePopItem;
  QAction* GribForecastItem;
  QAction* GribDataItem;
  std::array<QAction*, 5> EstimatedItems{};
  std::array<QAction*, 2> NoteItems{};
  std::array<QAction*, 10> ZoomItems{};

  // A hook run at close after the digitiser's close step.
  std::function<void()> DigitiserCloseStep;
  QAction* PopItem(const char* name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class MapClickTools;
  PixelPair BitmapPixel(int32_t x, int32_t y) const;
  void DrawPick(PixelPair pixel, int32_t colour);
  void ShowDigitiserResult(const DigitiserResult& r);
  void RightClick(int32_t x, int32_t y, const QPoint& global);
  // The sub-frame dialog for a slot; true when the frame was stored (a fresh
  // one is, even when the dialog is cancelled).
  bool StoreFrameFromDialog(int32_t slot, bool fresh);
  int32_t DefaultStartNumber(QLineEdit* edit) const;
  TRouteRec* RouteOfNode(QTreeWidgetItem* item) const;
  void RoutePointsChanged();
  void ConnectCommands();
  std::unordered_map<std::string, QTreeWidgetItem*> treeNodes_;  // year, year+month
  void BuildControls();
  void BuildMenus();
  QWidget* BuildSetupPage();
  QWidget* BuildViewPage();
  QWidget* BuildDataPage();
  QWidget* BuildRangePage();
  QWidget* BuildFramesPage();
  QWidget* BuildGribPage();
  QWidget* BuildDigitizePage();
  QWidget* BuildPanel4();
  QAction* Item(QMenu* menu, const char* name, const char* caption);
  void SizeStatusPanel1();
  void SetScrollPosition(QScrollBar* bar, int position);
  void ApplyZoom();
  void ShowCalibratedControls(bool calibrated);
  int32_t HighestPointNumber() const;
  int32_t HighestLineNumber() const;
  void SetEnabledNewCommands();
  void ShowCaption();
  StoresReplacedHook previousStoresHook_;
  int routesRenamedListener_ = 0;
  // The data file of the active route's store; across a close of the project
  // the route's file and name, found again when that file is opened.
  std::string activeRouteFile_;
  int32_t activeRouteNumber_ = 0;
  std::string keptRouteFile_;
  std::string keptRouteName_;
  int32_t keptRouteNumber_ = 0;
  // Set by DropActiveRoute, cleared when a route is chosen; the data file of
  // the store it was dropped in, so a reopen of that file keeps none active.
  bool activeRouteDropped_ = false;
  std::string droppedRouteFile_;
  bool closing_ = false;
  bool painting_ = false;
  bool resetting_ = false;
};

// The alarm editor and the about box of the main window, installed by it.
extern std::function<void(QWidget*)> MapClockCommand;
extern std::function<void(QWidget*)> MapAboutCommand;

// The one chart window, or null.
extern QPointer<TMapForm> MapForm;

// "Show Map" of the main window: opens the chart window with the project's
// chart, or offers to switch to the open one.
void ShowMapWindow(QWidget* owner);

// The main window's catalogue command: the catalogue, browse-only, with the
// current chart preselected.
void ShowMapSets(QWidget* owner);
