/*
 * Turns mouse events on the chart image into picks, waypoint edits, popup menus, chart changes and
 * scrolling. A left press is converted to a bitmap pixel and handed with a MapClickTools to
 * RunLeftClick, which calls back the tool methods here; a right press opens AIS details or the
 * popup menu. Moving keeps the hover state (SelectedWaypoint, FrameUnderMouse, MoveX and MoveY)
 * that later clicks and the release read. The release compares the press point with the last move
 * to tell a click on an edge band from a drag. Pick buttons raise flags in CurrentMap beforehand,
 * and two-point picks pass their corners on through PickPoint1 and PickPoint2.
 */
#include "charts/MapMouse.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "charts/ChartImage.h"
#include "charts/MapCalc.h"
#include "charts/MapCatalogue.h"
#include "charts/MapCommands.h"
#include "charts/MapProperties.h"
#include "charts/MapRouteTree.h"
#include "charts/MapRoutes.h"
#include "charts/MapSet.h"
#include "charts/MapTools.h"
#include "charts/SubFrameProperties.h"
#include "charts/heading.h"
#include "charts/map.h"
#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/MainMessages.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GRIBdetails.h"
#include "grib/GribLoad.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "link/AISDetails.h"
#include "link/AISForm.h"
#include "link/Position.h"
#include "plot/plot.h"
#include "records/routedetails.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "records/waypoint.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/Waitfrm.h"
#include "ui/waitcursor.h"

// Reads the view anew at each call, so the result holds for the present scroll and zoom. Picks are
// kept as bitmap pixels because these stay the same when the view moves.
PixelPair TMapForm::BitmapPixel(int32_t x, int32_t y) const {
  const ChartView v = View();
  return {ScreenToBitmapX(CurrentMap, v, x), ScreenToBitmapY(CurrentMap, v, y)};
}

// Draws outside a repaint, so the dot is one of the canvas's marks and goes with the next full
// repaint. The inner block ends the canvas before the widget is asked to show the image.
void TMapForm::DrawPick(PixelPair pixel, int32_t colour) {
  {
    QtChartCanvas canvas(MapImage->Canvas(), &Chart, ChartKey, Background);
    const MapWindowState state = DrawState();
    TMapDrawing(canvas, CurrentMap, state).DrawMarker(pixel, MarkerDisc, colour);
  }
  MapImage->update();
}

// The pointer leads into the waypoint store and is not owned by the caller. Without a store the
// answer is null, which callers take as no waypoint here.
TWayPointRec* TMapForm::WaypointNear(const TWayPointRec& point) const {
  return CurrentWaypoints ? CurrentWaypoints->FindNear(point) : nullptr;
}

TAISRec* TMapForm::AISTargetNear(const TWayPointRec& point) const {
  return AisTargets ? AisTargets->FindNear(point.Data.Pos) : nullptr;
}

// First corner of a new sub-frame. The swap of the two buttons leads the user on to the second
// corner.
void MapClickTools::PickFrameUL() {
  MapRec& m = CurrentMap;
  m.PickPixel1 = pixel_;
  f_.DrawPick(pixel_, mapcolour::Green);
  // The pixel numbers go in first and SetFrameCornerUL then replaces them with latitude and
  // longitude. Without a calibration it returns early, so a pick at (120, 45) leaves 120 and 45
  // standing.
  f_.Edit12->setText(QString::number(pixel_.x));
  f_.Edit13->setText(QString::number(pixel_.y));
  f_.SetFrameCornerUL(pixel_, f_.Edit13, f_.Edit12);
  f_.SpeedButton6->hide();
  f_.SpeedButton7->show();
}

void MapClickTools::PickFrameLR() {
  MapRec& m = CurrentMap;
  m.PickPixel2 = pixel_;
  f_.DrawPick(pixel_, mapcolour::Green);
  f_.Edit14->setText(QString::number(pixel_.x));
  f_.Edit15->setText(QString::number(pixel_.y));
  // Must come before AddSubFrame, which copies PickPoint2 into the new frame; AddSubFrame also
  // sets the edits and buttons back for the next pick.
  f_.SetFrameCornerLR(pixel_, f_.Edit15, f_.Edit14);
  f_.SpeedButton7->hide();
  f_.AddSubFrame();
}

void MapClickTools::PickCalibrationUL() { Calibration(true); }

void MapClickTools::PickCalibrationLR() { Calibration(false); }

void MapClickTools::PickRange1() {
  f_.MapImage->unsetCursor();
  CurrentMap.PickPixel1 = pixel_;
  f_.DrawPick(pixel_, mapcolour::Red);
  f_.Edit8->setText(QString::number(pixel_.x));
  f_.Edit9->setText(QString::number(pixel_.y));
  f_.SetFrameCornerUL(pixel_, f_.Edit9, f_.Edit8);
  // From here until ShowRange, SpeedButton5 is shown, and that is the sign of a half-finished
  // range: SubFramesOpen and OpenActiveFrameClick test it so that no sub-frame opens between the
  // two picks.
  f_.SpeedButton4->hide();
  f_.SpeedButton5->show();
}

void MapClickTools::PickRange2() {
  f_.MapImage->unsetCursor();
  CurrentMap.PickPixel2 = pixel_;
  f_.DrawPick(pixel_, mapcolour::Red);
  f_.Edit10->setText(QString::number(pixel_.x));
  f_.Edit11->setText(QString::number(pixel_.y));
  f_.SetFrameCornerLR(pixel_, f_.Edit11, f_.Edit10);
  f_.SpeedButton5->hide();
  // Last, since it measures between PickPoint1 and PickPoint2 and checks the four edits filled by
  // both picks.
  f_.ShowRange();
}

void MapClickTools::Digitise() { f_.ShowDigitiserResult(f_.Digitizer.Step(pixel_)); }

// The selection comes from the last mouse move or right click, not from the pixel of this click.
bool MapClickTools::WaypointSelected() { return f_.SelectedWaypoint != nullptr; }

// Number 0 stands for no held move. The waypoint is held by number rather than by pointer, so its
// deletion meanwhile leaves nothing dangling.
bool MapClickTools::MoveHeld() { return f_.MoveWaypointNumber != 0; }

void MapClickTools::MoveWaypoint() {
  // Only in the store as it was: any change since "Move" (a waypoint deleted
  // and another made with its number, another project) cancels the move.
  TWayPointRec* w = CurrentWaypoints ? CurrentWaypoints->FindByNumber(f_.MoveWaypointNumber) : nullptr;
  const bool unchanged = w && CurrentWaypoints->Generation() == f_.MoveWaypointGeneration;
  // Cleared before the outcome is acted on, so a cancelled move and a finished one both leave
  // nothing held.
  f_.SelectedWaypoint = nullptr;
  f_.MoveWaypointNumber = 0;
  f_.MoveWaypointGeneration = 0;
  if (!unchanged) {
    f_.MapImage->unsetCursor();
    // A null w means that the number is no longer in the store; otherwise the waypoint is there
    // but the store's generation differs from the remembered one.
    f_.StatusBar1->showMessage(w ? QStringLiteral("Waypoints changed, move cancelled")
                                 : QStringLiteral("Waypoint to move is gone, move cancelled"));
    return;
  }
  double lat = 0, lon = 0;
  PixelToPosition(CurrentMap, pixel_.x, pixel_.y, lat, lon);
  CurrentWaypoints->Move(w, ClickPosition(lat, lon));
  CurrentWaypoints->SetModified();
  f_.MapImage->unsetCursor();
  sys::Beep();
  f_.RedrawChart();
}

void MapClickTools::AddWaypoint() {
  double lat = 0, lon = 0;
  PixelToPosition(CurrentMap, pixel_.x, pixel_.y, lat, lon);
  const PositionRec p = ClickPosition(lat, lon);
  f_.AddWaypointAt(p.Lat, p.Lon, p.EW, p.NS);
  f_.MapImage->unsetCursor();
  f_.RedrawChart();
}

// Without a loaded forecast the click does nothing but give the normal cursor back. The form
// borrows the forecast while the dialog runs.
void MapClickTools::GribForecast() {
  if (CurrentGrib) {
    double lat = 0, lon = 0;
    PixelToPosition(CurrentMap, pixel_.x, pixel_.y, lat, lon);
    TGRIBPosDetailsForm form(&f_);
    form.ShowPositionForecast(CurrentGrib.get(), lat, lon);
    RunDialog(form);
  }
  f_.MapImage->unsetCursor();
}

bool MapClickTools::SubFramesOpen() {
  const int page = f_.PageControl1->currentIndex();
  // On the Digitize and Setup pages a click is meant for the page's own work. isHidden tells
  // whether the button itself was hidden; isVisible would also be false when merely its tab page
  // is not in front.
  return f_.SpeedButton5->isHidden() && page != mappage::Digitize && page != mappage::Setup;
}

void MapClickTools::OpenSubFrame(int32_t slot) { f_.OpenSubFrame(slot); }

bool MapClickTools::LinearScale() { return f_.LinearScaleCheckBox->isChecked(); }

void MapClickTools::Calibrated() {
  // setChecked emits its change signal before it returns, so the flag has to be up around the call
  // for a handler to tell this from a click by the user.
  f_.resetting_ = true;
  f_.CalibrateDone->setChecked(true);
  f_.resetting_ = false;
  f_.ShowCalibratedControls(true);
  f_.SetEnabledNewCommands();
  f_.ShowCursorPosition(pixel_.x, pixel_.y);
  sys::Beep();
  f_.RedrawChart();
}

// Enters one calibration corner: the pixel is taken and shown at once, then the dialog asks for
// its position. Only an accepted dialog changes the point and its degrees.
void MapClickTools::Calibration(bool upperLeft) {
  MapRec& m = CurrentMap;
  auto& pixel = upperLeft ? m.CalPixelUL : m.CalPixelLR;
  QLineEdit* xEdit = upperLeft ? f_.Edit1 : f_.Edit3;
  QLineEdit* yEdit = upperLeft ? f_.Edit2 : f_.Edit4;
  // Copied before the new pixel overwrites it, so that leaving the dialog can put the corner back.
  const auto pixelBefore = pixel;
  pixel = pixel_;
  f_.DrawPick(pixel_, mapcolour::Red);
  xEdit->setText(QString::number(pixel_.x));
  yEdit->setText(QString::number(pixel_.y));
  TWayPointRec& point = upperLeft ? m.CalPointUL : m.CalPointLR;
  {
    TWaypointForm form(&f_);
    form.SetWaypoint(true, &point, false, false, false, true);
    if (RunDialog(form) != QDialog::Accepted) {
      // Left with Escape or the close box: nothing is entered, the corner
      // keeps what it had.
      pixel = pixelBefore;
      // Puts the old pixel numbers back in the edits; the redraw then takes the red dot off the
      // chart.
      f_.ShowCalibrationPixels(m);
      f_.RedrawChart();
      return;
    }
    form.GetWaypoint(point, nullptr);
  }
  point.Extra = true;
  // The numeric calibration values are derived from the accepted position text, so the two agree.
  // Index 1 is the upper left corner and index 2 the lower right.
  const double lat = PosTextToDegrees(point.Data.Pos.Lat, point.Data.Pos.NS);
  const double lon = PosTextToDegrees(point.Data.Pos.Lon, point.Data.Pos.EW);
  (upperLeft ? m.CalLat1 : m.CalLat2) = lat;
  (upperLeft ? m.CalLon1 : m.CalLon2) = lon;
}

void TMapForm::MapImageMouseDown(QMouseEvent* event) {
  if (CurrentMap.ChartLoaded != 1) {
    sys::Beep();
    return;
  }
  const int32_t x = RoundChart(event->position().x()), y = RoundChart(event->position().y());
  if (event->button() == Qt::RightButton) {
    RightClick(x, y, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // The route items start disabled after each left press; a right click on a waypoint enables
  // those that fit.
  for (const char* name : {"AddToActiveRoute1", "InsertToActiveRoute1", "DelFromActiveRoute1"})
    if (QAction* a = PopItem(name)) a->setEnabled(false);
  ButtonDown = true;
  // Move starts equal to Down, so a release with no mouse move between counts as a click and not
  // as a drag from an older position.
  DownX = MoveX = x;
  DownY = MoveY = y;
  MapClickTools tools(*this, BitmapPixel(x, y));
  RunLeftClick(CurrentMap, tools, ButtonDown);
}

// An AIS target near the point wins over a waypoint: its details are shown and no menu opens. With
// neither a target nor a waypoint, the menu needs a calibrated chart.
void TMapForm::RightClick(int32_t x, int32_t y, const QPoint& global) {
  MapRec& m = CurrentMap;
  const PixelPair p = BitmapPixel(x, y);
  double lat = 0, lon = 0;
  PixelToPosition(m, p.x, p.y, lat, lon);
  MousePoint.Data.Pos = ClickPosition(lat, lon);
  SelectedWaypoint = WaypointNear(MousePoint);
  TAISRec* target = AISTargetNear(MousePoint);
  if (target) {
    TAISDetailsForm form(this);
    ShowAisDetails(form, *target, OwnPosition, OwnPositionKnown);
    RunDialog(form);
    return;
  }
  const char* const waypointItems[] = {"ModifyViewProperties1", "Move1", "Del1"};
  const char* const routeItems[] = {"AddToActiveRoute1", "InsertToActiveRoute1", "DelFromActiveRoute1"};
  if (SelectedWaypoint) {
    NewWaypointPopItem->setEnabled(false);
    for (const char* name : waypointItems) PopItem(name)->setEnabled(true);
    TRouteRec* active = ActiveRoute();
    if (active) {
      PopItem("AddToActiveRoute1")->setEnabled(true);
      PopItem("InsertToActiveRoute1")->setEnabled(true);
      if (active->Points && active->Points->HasValue(SelectedWaypoint->Number))
        PopItem("DelFromActiveRoute1")->setEnabled(true);
    }
  } else if (m.Calibrated == 1) {
    NewWaypointPopItem->setEnabled(CurrentWaypoints != nullptr);
    for (const char* name : waypointItems) PopItem(name)->setEnabled(false);
    for (const char* name : routeItems) PopItem(name)->setEnabled(false);
  } else {
    return;
  }
  const bool frame = m.FrameUnderMouse != 0;
  // The slot is saved for the menu actions, which run after popup has returned; by then mouse
  // moves may have changed FrameUnderMouse. Tag 0 means no frame.
  MenuFrameTag = frame ? m.FrameUnderMouse : 0;
  m.FrameUnderMouse = 0;
  PopItem("OpenActiveFrame1")->setEnabled(frame);
  PopItem("ActiveFrameProperties1")->setEnabled(frame);
  WayPointsPopMenu->popup(global);
}

void TMapForm::MapImageMouseMove(QMouseEvent* event) {
  MapRec& m = CurrentMap;
  const int32_t x = RoundChart(event->position().x()), y = RoundChart(event->position().y());
  WPLabel->clear();
  WPRemarkLabel->clear();
  subframeactive->clear();
  MouseOverWaypointGroupBox->setToolTip(QString());
  // Cleared before the check for a chart, so no slot of an earlier position or chart is left over.
  m.FrameUnderMouse = 0;
  if (m.ChartLoaded != 1) return;
  const PixelPair p = BitmapPixel(x, y);
  const QString px = QString::number(p.x), py = QString::number(p.y);
  // While one of these is pending, the edits of the pick follow the cursor and MoveX and MoveY
  // stand still, so such movement does not become a drag on release.
  if (m.FramePickUL || m.FramePickLR || m.CalPickUL || m.CalPickLR || m.MovePending) {
    const std::pair<uint8_t, std::pair<QLineEdit*, QLineEdit*>> picks[] = {{m.FramePickUL, {Edit12, Edit13}},
                                                                           {m.FramePickLR, {Edit14, Edit15}},
                                                                           {m.CalPickUL, {Edit1, Edit2}},
                                                                           {m.CalPickLR, {Edit3, Edit4}}};
    for (const auto& [pending, edits] : picks)
      if (pending) {
        edits.first->setText(px);
        edits.second->setText(py);
      }
  } else {
    MoveX = x;
    MoveY = y;
    double lat = 0, lon = 0;
    PixelToPosition(m, p.x, p.y, lat, lon);
    MousePoint.Data.Pos = ClickPosition(lat, lon);
    TAISRec* target = AISTargetNear(MousePoint);
    // Set even when waypoints are not shown, because the click tools read it; the check box
    // decides about the labels alone.
    SelectedWaypoint = WaypointNear(MousePoint);
    bool over = false;
    if (SelectedWaypoint && WayPointsCheckBox->isChecked()) {
      WPLabel->setText(ToQ(SelectedWaypoint->Data.Name));
      WPRemarkLabel->setText(ToQ(SelectedWaypoint->Data.Comment));
      over = true;
    }
    // Comes after the waypoint, so where both lie under the mouse the labels show the target.
    if (target) {
      WPLabel->setText(ToQ("MMSI = " + num::FormatInt(target->Report.MMSI)));
      WPRemarkLabel->setText(ToQ(target->Report.ShipName));
      over = true;
    }
    if (over) MouseOverWaypointGroupBox->setToolTip(QStringLiteral("Mouse over Waypoint"));
    // Slots count from 1, and 0 means that the position is in no sub-frame.
    if (const int32_t slot = SubFrameAt(m, lat, lon)) {
      subframeactive->setText(ToQ("subframe " + num::FormatInt(slot) + " active"));
      m.FrameUnderMouse = slot;
    }
  }
  StatusPanels[2]->setText("x=" + px);
  StatusPanels[3]->setText("y=" + py);
  ShowCursorPosition(p.x, p.y);
}

void TMapForm::MapImageMouseUp(QMouseEvent*) {
  if (!ButtonDown) return;
  ButtonDown = false;
  MapRec& m = CurrentMap;
  const int32_t W = MapImage->width(), H = MapImage->height();
  // The press point alone picks the edge band. A click in no band does nothing here, as the tools
  // already ran on the press.
  if (DownX == MoveX && DownY == MoveY) {
    switch (ClickEdgeBand(W, H, DownX, DownY)) {
      case EdgeBand::West: NextMapClick(m.WestMap); break;
      case EdgeBand::East: NextMapClick(m.EastMap); break;
      case EdgeBand::North: NextMapClick(m.NorthMap); break;
      case EdgeBand::South: NextMapClick(m.SouthMap); break;
      case EdgeBand::None: break;
    }
    return;
  }
  const int32_t h = DragScrollPosition(HorScrollBar->value(), HorScrollBar->maximum(), DownX, MoveX, W);
  const int32_t v = DragScrollPosition(VerScrollBar->value(), VerScrollBar->maximum(), DownY, MoveY, H);
  // Both bars move under suppression so that one redraw serves the two changes. The earlier value
  // is put back: if it was 0, one redraw follows; if it was 1, the redraw is left to whoever
  // raised it.
  const uint8_t suppressed = m.RepaintSuppressed;
  m.RepaintSuppressed = 1;
  SetScrollPosition(HorScrollBar, h);
  SetScrollPosition(VerScrollBar, v);
  m.RepaintSuppressed = suppressed;
  if (!suppressed) RedrawChart();
}

// Qt delivers the press and release of the first click before the double click, so that click has
// already had its effect.
void TMapForm::MapImageDblClick() { NextMapClick(CurrentMap.OverSailorMap); }

// Takes bitmap pixels, not screen ones. A calibrated chart shows GPS or mouse coordinates, a
// loaded but uncalibrated one the bare pixel numbers; with no chart loaded the labels stay as they
// are.
void TMapForm::ShowCursorPosition(int32_t x, int32_t y) {
  MapRec& m = CurrentMap;
  if (m.x0 != 0 && m.xscale != 0 && m.y0 != 0 && m.yscale != 0 && m.Calibrated == 1) {
    LatCaption->show();
    LonCaption->show();
    if (CursorMode == "GPS") {
      if (NavPositionCurrent(m.NavState)) {
        const std::string lat = LatDisplayText(OwnPosition.Lat) + " " + OwnPosition.NS;
        const std::string lon = LonDisplayText(OwnPosition.Lon) + " " + OwnPosition.EW;
        LATLabel->setText(ToQ(lat));
        StatusPanels[6]->setText(ToQ(lat));
        LONLabel->setText(ToQ(lon));
        StatusPanels[8]->setText(ToQ(lon));
        StatusBar1->setToolTip(QStringLiteral("LAT and LON of current GPS position"));
      } else {
        CursorMode = "mouse";
        modeLabel->setText(QStringLiteral("mouse"));
      }
    }
    // A separate test and not an else: when the GPS position has just gone stale, the mode was
    // changed above and this same call fills in the mouse position.
    if (CursorMode == "mouse") {
      double lat = 0, lon = 0;
      PixelToPosition(m, x, y, lat, lon);
      NavPanel->hide();
      StatusBar1->setToolTip(QStringLiteral("LAT and LON of current mouse position"));
      LATLabel->setText(ToQ(LatitudeLabel(lat)));
      StatusPanels[6]->setText(LATLabel->text());
      LONLabel->setText(ToQ(LongitudeLabel(lon)));
      StatusPanels[8]->setText(LONLabel->text());
    }
  } else if (m.ChartLoaded == 1) {
    CursorMode = "mouse";
    modeLabel->setText(QStringLiteral("mouse"));
    LatCaption->hide();
    LonCaption->hide();
    LATLabel->setText(QString::number(x));
    LONLabel->setText(QString::number(y));
    StatusBar1->setToolTip(QStringLiteral("no LAT and LON, calibrate first"));
    StatusPanels[6]->setText(QStringLiteral("no data"));
    StatusPanels[8]->setText(QStringLiteral("no data"));
  }
}

// Ignored without a current fix and a calibrated chart, since GPS mode would have nothing to show.
void TMapForm::Panel4Click() {
  if (!NavPositionCurrent(CurrentMap.NavState) || CurrentMap.Calibrated != 1) return;
  CursorMode = CursorMode == "mouse" ? "GPS" : "mouse";
  modeLabel->setText(ToQ(CursorMode));
  NavPanel->setVisible(CursorMode == "GPS");
}

// The longitude edit comes before the latitude edit. Without a full calibration nothing is
// changed: the edits keep their pixel numbers and PickPoint1 its earlier position.
void TMapForm::SetFrameCornerUL(PixelPair pixel, QLineEdit* lonEdit, QLineEdit* latEdit) {
  MapRec& m = CurrentMap;
  if (m.x0 == 0 || m.xscale == 0 || m.y0 == 0 || m.yscale == 0 || m.Calibrated != 1) return;
  double lat = 0, lon = 0;
  PixelToPosition(m, pixel.x, pixel.y, lat, lon);
  m.PickPoint1.Data.Pos = CornerPosition(lat, lon);
  latEdit->setText(ToQ(LatitudeLabel(lat)));
  lonEdit->setText(ToQ(LongitudeLabel(lon)));
}

// The same for the second corner, kept in PickPoint2; the range and the new sub-frame both read
// the pair.
void TMapForm::SetFrameCornerLR(PixelPair pixel, QLineEdit* lonEdit, QLineEdit* latEdit) {
  MapRec& m = CurrentMap;
  if (m.x0 == 0 || m.xscale == 0 || m.y0 == 0 || m.yscale == 0 || m.Calibrated != 1) return;
  double lat = 0, lon = 0;
  PixelToPosition(m, pixel.x, pixel.y, lat, lon);
  m.PickPoint2.Data.Pos = CornerPosition(lat, lon);
  latEdit->setText(ToQ(LatitudeLabel(lat)));
  lonEdit->setText(ToQ(LongitudeLabel(lon)));
}

void TMapForm::ShowRange() {
  bool picked = true;
  // The text 0 marks an edit as not yet picked, which is why the edits are set back to it once the
  // range has been shown. The distance itself comes from the pick points, not from these texts.
  for (QLineEdit* e : {Edit8, Edit9, Edit10, Edit11}) picked = picked && e->text() != "0";
  if (picked) {
    double distance = 0, course = 0;
    DistanceAndCourse(CurrentMap.PickPoint1.Data.Pos, CurrentMap.PickPoint2.Data.Pos, distance, course);
    prompt::ShowMessage(RangeMessage(distance, course));
    for (QLineEdit* e : {Edit8, Edit9, Edit10, Edit11}) e->setText(QStringLiteral("0"));
    RedrawChart();
  }
  // Runs in both cases, so the tool returns to its first pick even when nothing was measured.
  SpeedButton4->show();
  SpeedButton5->hide();
}

// Slot counts from 1 and must be checked by the caller, as it indexes SubFrames at slot - 1: slot
// 1 is element 0. Returns false when the dialog of an existing frame is left without accepting,
// and then nothing is changed or written.
bool TMapForm::StoreFrameFromDialog(int32_t slot, bool fresh) {
  SubFrameRec& frame = CurrentMap.SubFrames[static_cast<size_t>(slot - 1)];
  TSubFrameForm form(this);
  form.LoadFrame(frame, slot);
  if (RunDialog(form) == QDialog::Accepted) form.StoreFrame(frame);
  else if (!fresh) return false;
  // Comes before any redraw by the caller: the kept chart layers are matched by the chart record's
  // generation, so an edit has to be announced for the frames to be drawn anew.
  ChartRecordChanged(CurrentMap);
  if (frame.ChartFile.empty()) prompt::Info("No Map linked to this frame, frame not stored!");
  WriteMapCalibrationOrSay(CurrentMap, MapGroupSubFrames);
  return true;
}

void TMapForm::AddSubFrame() {
  MapRec& m = CurrentMap;
  if (prompt::AskYesNo("Add new SubFrame ?")) {
    // Slot 0 means that none is free; the question was answered but no frame is added.
    if (const int32_t slot = FreeSubFrameSlot(m)) {
      SubFrameRec& frame = m.SubFrames[static_cast<size_t>(slot - 1)];
      frame.UpperLeft = m.PickPoint1;
      frame.LowerRight = m.PickPoint2;
      // Red in the colour coding of red + 256 * green + 65536 * blue.
      frame.BorderColour = 255;
      frame.ChartFile.clear();
      StoreFrameFromDialog(slot, true);
    }
  }
  // Done whether or not a frame was added, so the next sub-frame starts again at its first corner
  // without the old dots.
  for (QLineEdit* e : {Edit12, Edit13, Edit14, Edit15}) e->setText(QStringLiteral("0"));
  RedrawChart();
  SpeedButton6->show();
  SpeedButton7->hide();
}

void TMapForm::OpenSubFrame(int32_t slot) {
  if (slot < 1 || slot > SubFrameCount) return;
  // A copy rather than a reference, because the name lives in CurrentMap, the very record that
  // changing the chart may replace.
  const std::string file = CurrentMap.SubFrames[static_cast<size_t>(slot - 1)].ChartFile;
  if (file.empty()) return;
  if (!tf::FileExists(file)) {
    prompt::Error("File with map not found");
    return;
  }
  ChangeChart(file);
}

void TMapForm::OpenActiveFrameClick() {
  // Does nothing between the two picks of a range. A tag of 0 is turned away by the slot check in
  // OpenSubFrame.
  if (SpeedButton5->isHidden()) OpenSubFrame(MenuFrameTag);
}

void TMapForm::ActiveFrameProperties1Click() {
  if (MenuFrameTag < 1 || MenuFrameTag > SubFrameCount) return;
  if (StoreFrameFromDialog(MenuFrameTag, false)) RedrawChart();
}

// Takes no point itself: the raised flag makes mouse moves show the pixel in this corner's edits
// until a click on the chart enters it.
void TMapForm::CalPickClick(bool upperLeft) {
  if (CurrentMap.ChartLoaded != 1) {
    prompt::Info("No map loaded");
    return;
  }
  (upperLeft ? CurrentMap.CalPickUL : CurrentMap.CalPickLR) = 1;
}

// Shows the stored corner; the dialog's result is not looked at and no values are fetched from the
// form.
void TMapForm::CalDetailsClick(bool upperLeft) {
  TWaypointForm form(this);
  form.SetWaypoint(true, upperLeft ? &CurrentMap.CalPointUL : &CurrentMap.CalPointLR, false, false, true, false);
  RunDialog(form);
}

void TMapForm::RangePickClick(bool first) {
  if (CurrentMap.ChartLoaded != 1) {
    prompt::Info("No map loaded");
    return;
  }
  (first ? CurrentMap.RangePick1 : CurrentMap.RangePick2) = 1;
  // The cross stays until PickRange1 or PickRange2 takes the point and unsets it.
  MapImage->setCursor(Qt::CrossCursor);
}

// Arms one corner of a sub-frame. Mouse moves then write the pixel to Edit12 and Edit13 for the
// upper left, or Edit14 and Edit15 for the lower right.
void TMapForm::FramePickClick(bool upperLeft) {
  if (CurrentMap.ChartLoaded != 1) {
    prompt::Info("No map loaded");
    return;
  }
  (upperLeft ? CurrentMap.FramePickUL : CurrentMap.FramePickLR) = 1;
}
