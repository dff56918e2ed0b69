// The line-drawn chart window: a vector chart around a centre with the
// project's waypoints and active route, the AIS targets, rigs and wind
// farms, the track, the open line chart, a GRIB wind forecast and the own
// position; with its commands (pan, zoom, layers, point editing, copy of the
// visible chart to a file and its upload to a plotter). The view itself is
// computed in linechart_view.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "core/Unitlib.h"
#include "core/dd_waypoint.h"
#include "linechart/linechart_view.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SerialPortNG;
class TPaintBox;
class TTabListBox;
class TWPPlot;
class PlotCover;
struct UpperLayerTape;

// A marker or text of the chart lines, as their proofs take it: whether it
// came hidden, its place, and its text's place in the texts kept beside.
struct ChartLineFigure {
  bool Text = false, Hidden = false;
  double X = 0, Y = 0;
  size_t From = 0, Length = 0;
};
struct PlotAttributes;
struct TAISRec;
struct TRouteRec;

// Controls without a name of their own carry these role names: ChartPaintBox,
// PanTopLeft, PanTop, PanTopRight, PanLeft, PanRight, PanBottomLeft,
// PanBottom, PanBottomRight, ZoomRadioGroup (items ZoomItem1..ZoomItem6),
// ZoomOneButton, WaypointsLabel, RoutesLabel, DayNrLabel, GribLabel,
// LoadGribButton, NoGribLabel, GpsGroupBox, LatLabel, LonLabel,
// ConnectGpsButton, ViewTrackButton, TrackMenuButton, ActiveRouteGroupBox,
// ActiveRouteEdit, AisDataButton, StatusBar1 with MessagePanel, PixelXPanel,
// PixelYPanel, LatPanel, LonPanel, TimePanel; ChartPopupMenu, PointPopupMenu,
// TrackPopupMenu; PositionTimer, ClockTimer; SerialPortNG1.
class TChartForm : public QDialog {
  Q_OBJECT
 public:
  explicit TChartForm(QWidget* parent = nullptr);
  ~TChartForm() override;

  void Prepare(const std::string& caption);
  void AddRouteToTree(TRouteRec* route, const std::string& name);
  QTreeWidgetItem* FirstRouteNode() const;
  void SetExtent();
  void PaintChart();
  // SetExtent, PaintChart and the box shown again.
  void Redraw();
  void PixelToLatLon(int32_t x, int32_t y, double& lat, double& lon) const;
  void FillGribList();
  // The forecast list emptied and hidden, its texts gone, the menu item off.
  void ClearGribList();
  // After the forecast store was loaded, replaced or freed elsewhere: the
  // list refilled (the forecast kept when it is still there) or emptied, and
  // a redraw.
  void GribReplacedRefresh();
  // After the waypoint or route store changed in place elsewhere (the
  // manager, an import): both lists refilled; the active route kept while it
  // is in the store.
  void StoreListsRefresh();

  // Timers (public so that tests can tick them).
  void PositionTimerTimer();
  void ClockTimerTimer();

  // Panning and zooming.
  void Pan(int32_t dx, int32_t dy);  // quarters of the extent: -1, 0, 1
  void ZoomRadioGroupClick(int32_t item);
  void ZoomOneButtonClick();
  void TabListBox1Click();
  void TabListBox1RightClick();

  // Mouse in the chart (box pixels).
  void ChartMouseMove(int32_t x, int32_t y);
  void ChartLeftDown(int32_t x, int32_t y);
  void ChartLeftUp(int32_t x, int32_t y);
  void ChartRightClick(int32_t x, int32_t y);

  // Commands.
  bool CheckCable();
  bool OpenUploadPort();
  void ClosePort();
  void TreeView1Click();
  void TreeView1RightClick();
  void ActiveRouteEditClick();
  void MoveClick();
  void PropertiesClick();
  void DeleteLineClick();
  void CopyvisiblecharttoFileClick();
  void SendvisiblecharttoGPSClick();
  void ConnectGpsButtonClick();
  void ViewTrackButtonClick();
  void AisDataButtonClick();
  void TrackMenuButtonClick();
  void SaveTRACKasClick();
  void LoadTRACKfromClick();
  void ClearTRACKdataClick();
  void HideWaypointsClick();
  void HideNamesClick();
  void HideTrackPointsClick();
  void HideAISdataClick();
  void ShowChartPointsClick();
  void ShowGRIBdataClick();
  void ShowGRIBdataforthispositionClick();
  void GRIBListBoxClick();
  void GRIBListBoxRightClick();
  void LoadGribButtonClick();
  void MarkALLWaypointsforuploadtoGPSClick();
  void UNMarkALLWaypointsandRoutesforuploadtoGPSClick();
  void MarkVISIBLEWaypointsforuploadtoGPSClick();
  void UNMarkVISIBLEWaypointsforuploadtoGPSClick();
  void HeadingandRangeClick();
  void SAILplanClick();

  // Unit state.
  double ChartCentreLat = 0;
  double ChartCentreLon = 0;
  LineChartExtent Extent;  // ChartSW and ChartNE
  // Window state.
  bool ChartReady = false;
  std::unique_ptr<TWPPlot> Plot;
  int32_t ZoomIndex = 3;
  bool ShowTrack = false;
  bool ShowChartPoints = false;
  bool HideNames = false;
  bool HideAis = true;
  bool HideWaypoints = false;
  bool ShowGrib = false;
  bool MoveMode = false;
  bool GribPickMode = false;
  PositionRec OwnPosition{"", 'N', "", 'E'};
  bool OwnPositionKnown = false;
  TWayPointRec TargetPoint;
  TWayPointRec ClickPoint;
  // The point picked by a right click, by its number, and whether it is a
  // chart point (then "Delete Line" applies); 0 none.
  int32_t SelectedPoint = 0;
  bool SelectedIsChartPoint = false;
  int32_t SelectedTarget = -1;  // MMSI of the AIS target; -1 none
  std::string SelectedGrib;     // forecast text
  double GribBaseTime = 0;
  double GribValidTime = 0;
  std::string BaseCaption = "Chart";
  std::string ActiveRouteName;
  // The active route, held by its Id: a renumber renames it, never swaps it.
  uint64_t ActiveRouteId = 0;
  TRouteRec* ActiveRoute() const;
  int routesRenamedListener_ = 0;
  bool CableConnected = false;
  bool PortActivity = false;
  QPoint DragStart;
  QPoint DragEnd;
  bool Dragging = false;

  // Controls.
  TTabListBox* TabListBox1;
  QTreeWidget* TreeView1;
  QListWidget* GRIBListBox;
  QLabel* WaypointsLabel;
  QLabel* RoutesLabel;
  QLabel* DayNrLabel;
  QLabel* GribLabel;
  QPushButton* LoadGribButton;
  TPaintBox* ChartPaintBox;
  QToolButton* PanButtons[8];
  QLabel* NoGribLabel;
  QGroupBox* ZoomRadioGroup;
  QButtonGroup* ZoomButtons;
  QRadioButton* ZoomItems[6];
  QPushButton* ZoomOneButton;
  QGroupBox* GpsGroupBox;
  QLabel* LatLabel;
  QLabel* LonLabel;
  QPushButton* ConnectGpsButton;
  QPushButton* ViewTrackButton;
  QPushButton* TrackMenuButton;
  QGroupBox* ActiveRouteGroupBox;
  QLineEdit* ActiveRouteEdit;
  QPushButton* AisDataButton;
  QStatusBar* StatusBar1;
  QLabel* MessagePanel;
  QLabel* PixelXPanel;
  QLabel* PixelYPanel;
  QLabel* LatPanel;
  QLabel* LonPanel;
  QLabel* TimePanel;
  QMenu* ChartPopupMenu;
  QMenu* PointPopupMenu;
  QMenu* TrackPopupMenu;
  QAction* HideWaypointsAction;
  QAction* HideNamesAction;
  QAction* HideTrackPointsAction;
  QAction* HideAISdataAction;
  QAction* ShowGRIBdataAction;
  QAction* ShowGRIBdataforthispositionAction;
  QAction* HeadingandRangeAction;
  QAction* ShowChartPointsAction;
  QAction* DeleteLineAction;
  QTimer* PositionTimer;
  QTimer* ClockTimer;
  SerialPortNG* SerialPortNG1;

  // Figures of the last redraw that drew the layers over the track left out
  // as painted over (with those under the track when it drew every layer),
  // and of those the wind grid's own, painted over by its later ones.
  int32_t LeftOutFigures = 0;
  int32_t LeftOutGribFigures = 0;
  // Of the chart points' labels of the last drawing of the chart lines,
  // those proven painted over by later figures and left out.
  int32_t LeftOutChartLabels = 0;
  // The chart lines of that drawing left out whole, every figure of them
  // under what the wind grid surely sets.
  int32_t LeftOutChartLines = 0;
  // Redraws that drew every layer, none taken from a kept picture.
  int32_t WholeRedraws = 0;
  // Redraws of the layers over the track that took the wind grid's proofs
  // from the view before, the grid's figures and view as then.
  int32_t KeptGridProofs = 0;

  // True while a link check or an upload waits: commands and closing are
  // refused then.
  bool Busy() const { return busy_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Every way of closing (Escape, the dialog's own end) runs the close.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  QAction* AddAction(QMenu* menu, const char* caption, void (TChartForm::*handler)());
  void SetStatus(const std::string& text);
  void FillWaypointList();
  void FillRouteTree();
  void SetActiveRoute(TRouteRec* route);
  void SelectGribRecord(const std::string& forecast);
  void ShowGribTimes();
  void SetMovedPosition(double lat, double lon);
  TWayPointRec* SelectedPointNode() const;
  void PopupAt(QMenu* menu, int32_t x, int32_t y);
  void CollectVisibleChart(const std::string& fileName);
  void FreeVisible();
  bool FormClose();
  // A GPS window that was open before this one: shared, handed back to its
  // parent at the close; only one opened here is closed with this window.
  QPointer<QWidget> sharedGps_;
  QPointer<QWidget> sharedGpsParent_;

  LineChartLayers Layers() const;
  ChartLineCache lineCache_;
  TrackCache trackCache_;
  // The picture after the track layer and the whole picture of the last
  // redraw, with what they were drawn from: a redraw of the same stores and
  // view shows them again, one after new fixes adds those to the first.
  struct KeptPicture {
    bool Valid = false;
    uint64_t Lower = 0;  // view, switches and the stores under the track
    uint64_t Upper = 0;  // chart lines and wind grid
    uint64_t Track = 0;  // the track's edit generation (0 for none)
    const void* TrackLast = nullptr;
    int32_t TrackCount = 0;
    bool Culled = false;  // AfterTrack lacks figures under the wind grid
    // The track layer set its styles (it drew a fix in the view).
    bool TrackStyled = false;
    // The plot's attributes after the track: the layers over it start from
    // them.
    std::shared_ptr<PlotAttributes> AfterTrackState;
    QImage AfterTrack;
    QImage Whole;
    // What the layers over the track did in Whole's drawing, for new fixes.
    std::unique_ptr<UpperLayerTape> Tape;
  } kept_;
  uint64_t LowerLayersHash() const;
  // With grib, the record drawn and its hash (when one is drawn).
  uint64_t UpperLayersHash(GribRecordKey* grib = nullptr) const;
  // Every figure of the chart lines and the wind grid's nodes, put on the
  // kept tape. With gribCovered, the wind grid figures proven painted over
  // are hidden.
  // With underGrid, what the wind grid surely sets: the chart lines'
  // figures wholly under it are left out.
  void PaintUpperLayers(const std::vector<GribNodeFigures>& gribNodes, const std::vector<uint8_t>* gribCovered = nullptr,
                        const PlotCover* underGrid = nullptr);
  // Room kept from redraw to redraw: the wind grid's nodes in view, the
  // track's figures, and their bits of figures proven painted over.
  std::vector<GribNodeFigures> gribNodes_;
  std::vector<TrackFigure> trackFigures_;
  std::vector<uint8_t> gribCovered_, trackCovered_;
  // Set while a redraw is made again without leaving figures out.
  bool noCulling_ = false;
  // The pixels the figures of a new view surely set, kept for its buffers.
  std::unique_ptr<PlotCover> cover_;
  // What the wind grid of the kept whole picture surely sets (none when its
  // redraw left nothing out), for the chart lines drawn again under it.
  std::unique_ptr<PlotCover> gridCover_;
  // What the wind grid's proofs found (gridCover_ and these bits by node),
  // with what they were found for: the layers under the track, the record
  // drawn, and the failures of kept tables and stamps until then (after a
  // failure none is taken again).
  struct GridProof {
    bool Valid = false;
    uint64_t Lower = 0, Grib = 0;
    const void* Rec = nullptr;
    int64_t Failures = 0;
    std::vector<uint8_t> Covered;
  };
  GridProof gridProof_;
  // Room for the proofs of the chart lines' figures: the cover from the
  // grid's on, their markers and texts, whether each line's area is unseen.
  std::unique_ptr<PlotCover> lineCover_;
  std::vector<ChartLineFigure> lineFigures_;
  std::string lineTexts_;
  std::vector<uint8_t> lineUnseen_;  // the record's answers for the lines' areas
  // The last drawing of the chart lines met other figures than its proofs.
  bool lineProofsMissed_ = false;
  bool busy_ = false;
};

// The window while it exists.
extern TChartForm* ChartForm;

// "Show Line Drawn Map": while a line chart is open, the window modally with
// the caption the main window builds.
void ShowLineChartWindow(QWidget* parent, const std::string& caption);
