/*
 * Carries out the chart window's menu, button and digitiser commands on the current waypoint,
 * route, GRIB, track, polar and map records. ConnectCommands ties menu items and widgets to the
 * handlers; a handler usually checks its data, asks or opens a dialog, changes the record, marks
 * the list as modified and then refreshes lists and chart. Commands that need a chart position
 * only set a pending flag and a cross cursor here. The route commands share the active route and
 * the waypoints' RouteUseCount, which must match the routes because it decides whether a waypoint
 * may be edited or deleted. Results of the digitiser are shown through one method,
 * ShowDigitiserResult.
 */
#include "charts/MapCommands.h"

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
#include "charts/MapMouse.h"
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
#include "core/RecordRules.h"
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
#include "grib/GribDisplay.h"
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

// ---------------------------------------------------------------------------
// Waypoint and route commands.

void TMapForm::AddWaypointAt(const std::string& lat, const std::string& lon, char ew, char ns) {
  if (!CurrentWaypoints) return;
  // The parameters arrive as lat, lon, ew, ns while PositionRec takes lat, ns, lon, ew. Both
  // hemisphere letters are char, so swapping them would compile and put the waypoint in the wrong
  // half of the globe.
  TWayPointRec w = NewWaypointAt(*CurrentWaypoints, PositionRec{lat, ns, lon, ew});
  // The rule gets the record before it is added, so a refused waypoint never enters the list and
  // the user sees the reason.
  if (!rules::ApplyWaypointRule(w, false)) {
    prompt::Error(rules::WaypointFault(w.Data));
    return;
  }
  CurrentWaypoints->Add(w);
  // The waypoint is looked up again by its number to confirm that the list took it; only then is
  // the list on screen refilled.
  if (CurrentWaypoints->FindByNumber(w.Number)) FillWaypointList();
  else prompt::Error("Fatal pointer error : can not add data records !");
}

void TMapForm::NewWaypointClick() {
  if (!CurrentWaypoints) {
    prompt::Ask(prompt::Kind::Error, "No database available", prompt::Cancel, "Error");
    return;
  }
  // Nothing is created yet, as the position is still unknown: the flag and the cursor only arm the
  // command for a later click on the chart.
  CurrentMap.NewWaypointPending = 1;
  MapImage->setCursor(Qt::CrossCursor);
}

// ---------------------------------------------------------------------------
// Active route.

void TMapForm::RouteDetailsClick() {
  TRouteRec* r = ActiveRoute();
  if (!r) {
    prompt::Info("No active ROUTE");
    return;
  }
  TRouteDetailsForm form(this);
  form.SetRoute(*r, false);
  RunDialog(form);
  bool changed = false;
  // GetRoute writes straight into the active record and reports through changed whether there was
  // an edit. Without one, the list is neither marked as modified nor renumbered.
  form.GetRoute(*r, changed);
  if (!changed) return;
  CurrentRoutes->SetModified();
  CurrentRoutes->Renumber();
  // FillRouteTree hands back the route it shows as selected. On null the active route is left as
  // it is.
  if (TRouteRec* shown = FillRouteTree(r)) SetActiveRouteNode(shown);
}

void TMapForm::NewRouteClick() {
  if (!CurrentRoutes) return;
  // One above the highest number in use, so gaps are not filled: routes 1, 2 and 5 give 6.
  const int32_t number = CurrentRoutes->MaxNumber() + 1;
  TRouteRec r;
  r.Number = number;
  r.Name = FreeRouteName(*CurrentRoutes, number);
  r.Points = std::make_unique<TIntList>();
  r.Flag = false;
  r.Upload = false;
  r.Attr = 0;
  r.When = clk::NowLocal();
  r.DepartArrival = 0;
  r.Speed = DefaultRouteSpeed;
  TRouteRec* added = CurrentRoutes->Add(r);
  prompt::Info("Route " + r.Name + " created and set as active route.");
  // Must be read before SetActiveRouteNode, after which there is an active route in any case and
  // the old state could no longer be told.
  const bool hadActive = !ActiveRouteName.empty();
  SetActiveRouteNode(added);
  FillRouteTree(added);
  // The new route has no points and adds nothing to the picture. A redraw is needed only to take
  // away the highlighting of the route that was active before.
  if (hadActive) RedrawChart();
}

void TMapForm::CopyRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!active) {
    prompt::Info("No active ROUTE");
    return;
  }
  const int32_t number = CurrentRoutes->MaxNumber() + 1;
  TRouteRec copy;
  ClearRoute(copy);
  CopyRoute(active, &copy);
  // From here on the copy gets its own identity: CopyRoute brought over the source's number, name,
  // time and marks, and two routes with one number could not be told apart by FindByNumber.
  copy.Number = number;
  copy.Name = FreeRouteName(*CurrentRoutes, number);
  copy.When = clk::NowLocal();
  copy.Flag = false;
  copy.Upload = false;
  copy.Attr = 0;
  CurrentRoutes->Add(copy);
  // Has to come before Renumber below, while the record still carries the number given to it
  // above.
  TRouteRec* found = CurrentRoutes->FindByNumber(number);
  if (!found) return;
  prompt::Info("Route " + found->Name + " created and set as active route.");
  // The copy uses the waypoints too.
  RefreshRouteUseCounts();
  if (CurrentWaypoints) CurrentWaypoints->SetModified();
  SetActiveRouteNode(found);
  CurrentRoutes->Renumber();
  FillRouteTree(found);
  RedrawChart();
}

void TMapForm::ReverseRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!active) {
    prompt::Info("No active ROUTE");
    return;
  }
  // Turns the points round in the record itself. The same waypoints stay in use, so the use counts
  // need no refresh here, unlike after a copy or a delete.
  CurrentRoutes->Reverse(active);
  CurrentRoutes->SetModified();
  SetActiveRouteNode(active);
  FillRouteTree(active);
  RedrawChart();
}

void TMapForm::DeleteRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!active) {
    prompt::Info("No active ROUTE");
    return;
  }
  // The question is built from the route's name and its end points, so it has to be asked before
  // DeleteNode. After that call active must not be used any more.
  if (prompt::Ask(prompt::Kind::Confirmation,
                  "Delete active ROUTE : " + active->Name + "\r" + CurrentRoutes->FromToText(active, 2) + " ?",
                  prompt::Yes | prompt::No | prompt::Destructive) != prompt::Answer::Yes)
    return;
  CurrentRoutes->DeleteNode(active);
  DropActiveRoute();
  // Counted again once the route is gone: a waypoint used once here and once in another route goes
  // from 2 to 1, one used only here goes from 1 to 0 and can then be edited and deleted.
  RefreshRouteUseCounts();
  if (CurrentWaypoints) CurrentWaypoints->SetModified();
  // Refilled without a selection: no other route becomes active.
  FillRouteNodes();
  TreeView1->setToolTip(QStringLiteral("Use right mouse button for details"));
  RedrawChart();
}

void TMapForm::RoutePointsChanged() {
  // Common end of adding, inserting and removing a route point. The caller must have changed the
  // points and RouteUseCount already, because the redraw shows what the records hold now.
  // CurrentRoutes must exist; it is not tested here.
  CurrentRoutes->SetModified();
  // The waypoint list counts as modified too, since RouteUseCount is kept in its records.
  if (CurrentWaypoints) CurrentWaypoints->SetModified();
  SetActiveRouteNode(ActiveRoute());
  RedrawChart();
}

void TMapForm::AddToRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!SelectedWaypoint || !active) return;
  // A route may have no point list at all; that counts as 0 points.
  const int32_t count = active->Points ? active->Points->Count : 0;
  if (count >= MaxRoutePoints) {
    prompt::Error("Route already contains " + num::FormatInt(MaxRoutePoints) + " waypoints.");
    return;
  }
  if (prompt::Ask(
          prompt::Kind::Information,
          "Add " + SelectedWaypoint->Data.Name + " to active route " + CurrentRoutes->FromToText(active, 2) + "?",
          prompt::Yes | prompt::No) != prompt::Answer::Yes)
    return;
  // The point and the count go together: each entry in a route adds one to RouteUseCount, so a
  // waypoint entered twice counts twice.
  AppendRoutePoint(*active, SelectedWaypoint->Number);
  ++SelectedWaypoint->RouteUseCount;
  RoutePointsChanged();
}

void TMapForm::InsertToRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!SelectedWaypoint || !CurrentRoutes || !active || !CurrentWaypoints) {
    prompt::Error("no WAYPOINT selected or ROUTE data-error");
    return;
  }
  const int32_t count = active->Points ? active->Points->Count : 0;
  if (count >= MaxRoutePoints) {
    prompt::Error("Route already contains " + num::FormatInt(MaxRoutePoints) + " waypoints.");
    return;
  }
  TWayPointRec* w = SelectedWaypoint;
  if (prompt::Ask(
          prompt::Kind::Information,
          "insert " + w->Data.Name + " to ROUTE : " + active->Name + "\r" + CurrentRoutes->FromToText(active, 2) + " ?",
          prompt::Yes | prompt::No) != prompt::Answer::Yes)
    return;
  // Route positions start at 1. 0 means that there is no neighbour, which is passed on to
  // InsertRoutePoint when the route is still empty and no question about before or after is asked.
  int32_t nearest = 0;
  bool before = false;
  if (count > 0) {
    // Example: with points A, B, C at positions 1, 2, 3 and B nearest to the new waypoint, nearest
    // is 2. Yes then gives A, new, B, C and No gives A, B, new, C.
    nearest = NearestRoutePoint(*active, *CurrentWaypoints, w->Data.Pos);
    // Two steps from position to waypoint: the point list is searched by position, and the value
    // found there is the number under which the waypoint list knows the record. If either step
    // fails, nothing is inserted.
    const IntListNode* n = nearest > 0 ? active->Points->FindKey(nearest) : nullptr;
    const TWayPointRec* near = n ? CurrentWaypoints->FindByNumber(n->Value) : nullptr;
    if (!near) {
      prompt::Error("bizar error pointer to selected waypoint lost!");
      return;
    }
    before = prompt::Ask(prompt::Kind::Confirmation,
                         "Insert WP: " + w->Data.Name + " before " + near->Data.Name + " ?\r\r(YES=before,  NO=after)",
                         prompt::Yes | prompt::No) == prompt::Answer::Yes;
  }
  std::string fault;
  if (!InsertRoutePoint(*active, nearest, before, w->Number, fault)) {
    prompt::Error(fault);
    return;
  }
  // Reached only after a successful insert; counting earlier would leave the waypoint locked as in
  // use when InsertRoutePoint refuses.
  ++w->RouteUseCount;
  RoutePointsChanged();
}

void TMapForm::DelFromRouteClick() {
  TRouteRec* active = ActiveRoute();
  if (!SelectedWaypoint || !active) return;
  // A waypoint can stand in the route more than once; one position is chosen and only that entry
  // goes. 0 means that the waypoint is not on the active route, and the command ends without a
  // message.
  const int32_t at = NewestRoutePosition(*active, SelectedWaypoint->Number);
  if (at == 0) return;
  if (prompt::Ask(prompt::Kind::Confirmation,
                  "Delete WAYPOINT : " + SelectedWaypoint->Data.Name + "\r" + SelectedWaypoint->Data.Comment +
                      "\r\r from ROUTE : " + active->Name + " ?",
                  prompt::Yes | prompt::No | prompt::Destructive) != prompt::Answer::Yes) {
    prompt::ShowMessage("delete cancelled");
    return;
  }
  if (!DeleteRoutePoint(*active, at)) return;
  // Takes off one use for the one entry removed: a waypoint with count 2 goes to 1 and still
  // cannot be deleted. The test keeps the count from going below 0.
  if (SelectedWaypoint->RouteUseCount > 0) --SelectedWaypoint->RouteUseCount;
  RoutePointsChanged();
}

// ---------------------------------------------------------------------------
// Waypoint pop-up commands.

void TMapForm::ModifyWaypointClick() {
  TWayPointRec* w = SelectedWaypoint;
  if (!w || !CurrentWaypoints) return;
  TWaypointForm form(this);
  // A waypoint that is on a route is shown with other form settings and only its upload mark is
  // taken back, so name and position cannot change under the routes that use it.
  if (w->RouteUseCount != 0) {
    form.SetWaypoint(false, w, false, true, true, false);
    RunDialog(form);
    TWayPointRec shown = *w;
    form.GetWaypoint(shown, nullptr);
    w->Upload = shown.Upload;
  } else {
    form.SetWaypoint(false, w, true, false, false, false);
    RunDialog(form);
    // The form fills a copy, so the record in the list still holds the old values for the
    // comparison below.
    TWayPointRec edited = *w;
    form.GetWaypoint(edited, nullptr);
    // Extra, RouteUseCount and Upload are compared beside SameWaypoint. When nothing differs, the
    // list is not marked as modified and not refilled.
    if (!SameWaypoint(&edited, w) || edited.Extra != w->Extra || edited.RouteUseCount != w->RouteUseCount ||
        edited.Upload != w->Upload) {
      // Name and position are changed through the list's own methods, which take the record still
      // holding its old values. The other fields can be written directly. Do not assign Name or
      // Pos here yourself.
      CurrentWaypoints->Rename(w, edited.Data.Name);
      CurrentWaypoints->Move(w, edited.Data.Pos);
      w->Data.ChartDatum = edited.Data.ChartDatum;
      w->Data.Icon = edited.Data.Icon;
      w->Data.Comment = edited.Data.Comment;
      w->Data.Picture = edited.Data.Picture;
      w->Extra = edited.Extra;
      w->RouteUseCount = edited.RouteUseCount;
      w->Upload = edited.Upload;
      CurrentWaypoints->SetModified();
      FillWaypointList();
    }
  }
  RedrawChart();
  // The selection ends with the command, so the next waypoint command needs a fresh one. The same
  // is done after a delete, where the pointer would no longer be valid.
  SelectedWaypoint = nullptr;
}

void TMapForm::MoveWaypointClick() {
  // The number is kept, not the pointer: the move ends with a later click, and by then the record
  // may have been deleted or the list replaced. The generation of the list is stored with it so
  // that such a change can be noticed; 0 stands for no selected waypoint.
  MoveWaypointNumber = SelectedWaypoint ? SelectedWaypoint->Number : 0;
  MoveWaypointGeneration = GenerationOf(CurrentWaypoints.get());
  CurrentMap.MovePending = 1;
  MapImage->setCursor(Qt::CrossCursor);
}

void TMapForm::DeleteWaypointClick() {
  TWayPointRec* w = SelectedWaypoint;
  if (!w || !CurrentWaypoints) return;
  // The route points refer to waypoints by number. Deleting one still in use would leave a route
  // with a number that finds no record.
  if (w->RouteUseCount != 0) {
    prompt::Warning("Can not delete, waypoint still in use !");
    return;
  }
  if (prompt::Ask(prompt::Kind::Information, "Remove : " + w->Data.Name + " ?", prompt::Yes | prompt::No | prompt::Destructive) !=
      prompt::Answer::Yes)
    return;
  CurrentWaypoints->Delete(w->Number);
  FillWaypointList();
  SelectedWaypoint = nullptr;
  RedrawChart();
}

void TMapForm::MarkWaypoints(bool all, bool mark) {
  if (!CurrentWaypoints) return;
  // Unmarking all is the one case that also clears the marks of the routes. Marking all, and both
  // commands for the visible part, touch waypoints only.
  if (all && !mark) {
    CurrentWaypoints->ClearUploadMarks();
    if (CurrentRoutes) CurrentRoutes->ClearUploadMarks();
    return;
  }
  const ChartExtent e = VisibleExtent(CurrentMap, View());
  for (TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) {
    if (!all) {
      const double lat = PosTextToDegrees(w->Data.Pos.Lat, w->Data.Pos.NS);
      const double lon = PosTextToDegrees(w->Data.Pos.Lon, w->Data.Pos.EW);
      // The edges belong to the visible part: with latitudes 50 to 52 shown, a waypoint at 52.0 is
      // changed and one at 52.01 is passed over. Waypoints outside keep the mark they had.
      if (lat < e.minLat || lat > e.maxLat || lon < e.minLon || lon > e.maxLon) continue;
    }
    w->Upload = mark;
  }
}

void TMapForm::WaypointListDetails(const QString& name) {
  if (!CurrentWaypoints) return;
  // The list on screen gives only a name, so the record is found through it; a name no longer in
  // the list does nothing.
  TWayPointRec* w = CurrentWaypoints->FindByName(FromQ(name));
  if (!w) return;
  TWaypointForm form(this);
  form.SetWaypoint(false, w, false, true, true, false);
  RunDialog(form);
  TWayPointRec shown = *w;
  form.GetWaypoint(shown, nullptr);
  // The details are for viewing: whatever else the form returns is dropped, and only a changed
  // upload mark is stored and marks the list as modified.
  if (shown.Upload != w->Upload) {
    w->Upload = shown.Upload;
    CurrentWaypoints->SetModified();
  }
}

// ---------------------------------------------------------------------------
// GRIB.

void TMapForm::GribForecastSelected(const QString& text) {
  if (!CurrentGrib) return;
  const TGRIBRec* rec = CurrentGrib->FindByForecast(FromQ(text));
  if (!rec) return;
  SelectedForecast = rec->forecast;
  TDateTime when = 0;
  if (GribBaseDateTime(rec->basedate, when)) {
    // when first holds the base time of the data and is also an input of ForecastOffset; adding
    // the result turns it into the time the forecast is for.
    when += ForecastOffset(rec->forecast, when);
    SelectedForecastTime = when;
    GRIBListBox->setToolTip(ToQ(GribDayText(when, true)));
    CurrentForeCastLabel->setText(ToQ(GribDayText(when, true)));
  }
  GribForecastItem->setEnabled(true);
  RedrawChart();
}

void TMapForm::ShowGribDetails() {
  if (!CurrentGrib) return;
  TGRIBForm form(this);
  form.DisplayGribData();
  RunDialog(form);
}

void TMapForm::LoadGribClick() { RunGribLoader(this); }

void TMapForm::ShowGribDataClick() {
  // With data loaded the details are shown. Without data the command turns into an offer to start
  // the loader, and No leaves everything as it was.
  if (CurrentGrib) {
    ShowGribDetails();
    return;
  }
  if (prompt::Ask(prompt::Kind::Confirmation, "No GRIB data loaded, download from internet ?",
                  prompt::Yes | prompt::No) == prompt::Answer::Yes)
    LoadGribClick();
}

void TMapForm::ClearGribClick() { ClearGribData(); }

void TMapForm::ClearGribList() {
  GRIBListBox->clear();
  // Cleared together with the list box, so that no forecast stays selected after its entry is
  // gone. GribForecastSelected enables the forecast item again once a new one is chosen.
  SelectedForecast.clear();
  GRIBFileLabel->setText(QStringLiteral("<none>"));
  ForeCastLabel->setText(QStringLiteral("<none>"));
  CurrentForeCastLabel->setText(QStringLiteral("<none>"));
  GRIBListBox->setToolTip(QString());
  GribForecastItem->setEnabled(false);
  GribListGroup->hide();
}

void TMapForm::GribForecastClick() {
  if (!CurrentGrib || !GribAvailable) {
    prompt::Ask(prompt::Kind::Error, "No GRIB available", prompt::Cancel, "Error");
    return;
  }
  CurrentMap.GribPickPending = 1;
  MapImage->setCursor(Qt::CrossCursor);
}

// ---------------------------------------------------------------------------
// Track, AIS, tools.

void TMapForm::ViewTrackClick() {
  if (!CurrentTrack || CurrentTrack->Count == 0) {
    // No track list and an empty track list are told apart in the message; both end here, so the
    // form opens only with at least one point.
    prompt::Info(CurrentTrack ? "No track data stored" : "No track data registered");
    return;
  }
  TTrackDetailsForm form(this);
  form.ShowTrack();
  RunDialog(form);
}

void TMapForm::ClearTrackClick() {
  ClearTrackData();
  RedrawChart();
}

void TMapForm::SaveTrackClick() {
  if (CurrentTrack && CurrentTrack->Count > 0) SaveTrackAs();
}

void TMapForm::LoadTrackClick() {
  if (!CurrentTrack) {
    prompt::Info("No current memory for TrackPoints.");
    return;
  }
  LoadTrackFromFile();
  RedrawChart();
}

void TMapForm::AisDataClick() {
  if (!AisTargets || AisTargets->Count == 0) {
    prompt::Info(AisTargets ? "No AIS records stored." : "No AIS data received");
    return;
  }
  TAIS form(this);
  RunDialog(form);
}

void TMapForm::HeadingRangeClick() {
  const NavStateRec& nav = CurrentMap.NavState;
  // An arrow needs both ends and a scale: a current own position and a calibrated chart. If one is
  // missing the command ends without a message.
  if (!NavPositionCurrent(nav) || CurrentMap.Calibrated != 1 || !OwnPositionKnown) return;
  // The target gets its own copy, so it stays where it was chosen while MousePoint may change.
  HeadingTarget = MousePoint;
  THeadingForm* heading = EnsureHeadingForm(this);
  {
    QtChartCanvas canvas(MapImage->Canvas(), &Chart, ChartKey, Background);
    // Drawn from the own position: the next tick draws it from the new one.
    canvas.SetMarking(false);
    const MapWindowState state = DrawState();
    // Longitude comes before latitude for both ends in this call: first the target, read from its
    // position text, then the own position, already in degrees.
    TMapDrawing(canvas, CurrentMap, state)
        .DrawArrowBetween(
            mapcolour::Red, -1, -1, PosTextToDegrees(HeadingTarget.Data.Pos.Lon, HeadingTarget.Data.Pos.EW),
            PosTextToDegrees(HeadingTarget.Data.Pos.Lat, HeadingTarget.Data.Pos.NS), nav.LonDeg, nav.LatDeg);
  }
  // Stands after the inner block, so the canvas on the image is already destroyed when the widget
  // is told to paint the result.
  MapImage->update();
  heading->ShowHeadingAndRange(OwnPosition, HeadingTarget.Data.Pos);
  heading->show();
}

void TMapForm::MapPropertiesClick(bool /*popup*/) {
  // Without a chart the record holds a reset: written, it would wipe the entry.
  if (CurrentMap.ChartLoaded != 1) {
    prompt::Info("no map loaded");
    return;
  }
  TMapPropertiesForm form(this);
  form.LoadFromMapRec(CurrentMap);
  // Left with Escape or the close box: nothing is taken, nothing stored.
  if (RunDialog(form) != QDialog::Accepted) return;
  form.StoreToMapRec(CurrentMap);
  WriteMapCalibrationOrSay(CurrentMap, MapGroupAll);
  // Set whatever came of the write, because CurrentMap has already taken the new values from the
  // form.
  CurrentMap.CatalogueChanged = 1;
}

void TMapForm::SailPlanClick() {
  TSailPlanForm form(this);
  form.LoadSailPlan(CurrentMap.SailPlan);
  RunDialog(form);
  // The code is taken from the form however it was closed; the result of RunDialog is not looked
  // at, unlike in MapPropertiesClick.
  CurrentMap.SailPlan = form.SailPlanCode();
}

void TMapForm::AddPolarClick() {
  if (!PolarRecords) return;
  const NavStateRec& nav = CurrentMap.NavState;
  TPolarRec node;
  InitPolarNode(node);
  // One above the highest id, so the new record does not share an id with an existing one. The
  // rest is a snapshot of the current wind, speed through the water and sail plan.
  node.Id = PolarRecords->MaxId() + 1;
  node.Data.WindAngle = RoundChart(PolarWindAngle(nav));
  node.Data.WindSpeed = nav.WindSpeedRel;
  node.Data.BoatSpeed = nav.SpeedWater;
  node.Data.SailPlan = CurrentMap.SailPlan;
  node.Data.Time = clk::NowLocal();
  PolarRecords->Add(node);
}

void TMapForm::ManualClick() {
  const std::string manual = paths::ManualFile();
  // Tested first because the viewer runs as a program of its own; if it were started on a missing
  // file, the message below could not be given.
  if (tf::FileExists(manual)) {
    sys::StartProgram("xdg-open", {manual});
    return;
  }
  prompt::Info("Help document not in the program root directory : \r- " + paths::ExtractFilePath(manual) +
               "\r\rCheck your installation!");
}

void TMapForm::ToggleView(int which) {
  MapRec& m = CurrentMap;
  switch (which) {
    case 0:  // "Waypoints"
      if (WayPointsCheckBox->isChecked()) {
        WayPointsCheckBox->setChecked(false);
      } else {
        // Suppression covers only the change of the names box. The flag must be back at 0 before
        // the end of the method, or the closing RedrawChart would be skipped.
        m.RepaintSuppressed = 1;
        NamesCheckBox->setChecked(true);
        m.RepaintSuppressed = 0;
        WayPointsCheckBox->setChecked(true);
      }
      break;
    case 1:  // "Track Points"
      TrackPointsCheckBox->setChecked(!TrackPointsCheckBox->isChecked());
      break;
    case 2:  // "Hide names"
      NamesCheckBox->setChecked(!NamesCheckBox->isChecked());
      // Names go with waypoints: switching names on also switches the waypoints on, while
      // switching names off leaves the waypoints as they are.
      if (NamesCheckBox->isChecked()) WayPointsCheckBox->setChecked(true);
      break;
    case 3:  // "GRIB data"
      ShowOnMapCheckBox->setChecked(!ShowOnMapCheckBox->isChecked());
      break;
    default: return;
  }
  if (!m.RepaintSuppressed) RedrawChart();
}

// Both hooks may stay empty, and calling an empty std::function throws, so the menu handlers test
// them first. The test is made at each click, so a hook can also be set after ConnectCommands has
// run.
std::function<void(QWidget*)> MapClockCommand;
std::function<void(QWidget*)> MapAboutCommand;

void TMapForm::ConnectCommands() {
  // Maps menu item names to the methods without arguments; two names for one method let two menu
  // items run the same command. Call ConnectCommands once per form: a second call would connect
  // everything again and run each command twice per click.
  const std::pair<const char*, void (TMapForm::*)()> items[] = {
      {"NewActiveRoute1", &TMapForm::NewRouteClick},
      {"NewActiveRoute2", &TMapForm::NewRouteClick},
      {"ShowDetailsActiveRoute1", &TMapForm::RouteDetailsClick},
      {"ShowDetailsActiveRoute2", &TMapForm::RouteDetailsClick},
      {"CopyActiveRoute1", &TMapForm::CopyRouteClick},
      {"CopyActiveRoute2", &TMapForm::CopyRouteClick},
      {"ReverseActiveRoute1", &TMapForm::ReverseRouteClick},
      {"ReverseActiveRoute2", &TMapForm::ReverseRouteClick},
      {"DelActiveRoute1", &TMapForm::DeleteRouteClick},
      {"DelActiveRoute2", &TMapForm::DeleteRouteClick},
      {"AddToActiveRoute1", &TMapForm::AddToRouteClick},
      {"InsertToActiveRoute1", &TMapForm::InsertToRouteClick},
      {"DelFromActiveRoute1", &TMapForm::DelFromRouteClick},
      {"ModifyViewProperties1", &TMapForm::ModifyWaypointClick},
      {"Move1", &TMapForm::MoveWaypointClick},
      {"Del1", &TMapForm::DeleteWaypointClick},
      {"ShowTrackData1", &TMapForm::ViewTrackClick},
      {"ClearTrackData1", &TMapForm::ClearTrackClick},
      {"SaveTrackAs1", &TMapForm::SaveTrackClick},
      {"LoadTrackFrom1", &TMapForm::LoadTrackClick},
      {"ShowGribData1", &TMapForm::ShowGribDataClick},
      {"LoadGribData1", &TMapForm::LoadGribClick},
      {"ClearGribData1", &TMapForm::ClearGribClick},
      {"GRIBforecast1", &TMapForm::GribForecastClick},
      {"AISdata1", &TMapForm::AisDataClick},
      {"HeadingandRange1", &TMapForm::HeadingRangeClick},
      {"AddPolarData1", &TMapForm::AddPolarClick},
      {"SailPlan1", &TMapForm::SailPlanClick},
      {"Manual1", &TMapForm::ManualClick},
  };
  for (const auto& [name, fn] : items) connect(PopItem(name), &QAction::triggered, this, fn);
  connect(PopItem("MarkAll1"), &QAction::triggered, this, [this] { MarkWaypoints(true, true); });
  connect(PopItem("UnMarkAll1"), &QAction::triggered, this, [this] { MarkWaypoints(true, false); });
  connect(PopItem("MarkVisible1"), &QAction::triggered, this, [this] { MarkWaypoints(false, true); });
  connect(PopItem("UnMarkVisible1"), &QAction::triggered, this, [this] { MarkWaypoints(false, false); });
  connect(PopItem("Mapproperties1"), &QAction::triggered, this, [this] { MapPropertiesClick(false); });
  connect(PopItem("MapProperties2"), &QAction::triggered, this, [this] { MapPropertiesClick(true); });
  // The order is fixed by ToggleView: the index is its case number, so "Hidenames1" at index 2
  // switches the names. A new item needs its place here and a case there.
  const char* const views[] = {"Waypoints2", "TrackPoints2", "Hidenames1", "GRIBdata2"};
  for (int i = 0; i < 4; ++i) connect(PopItem(views[i]), &QAction::triggered, this, [this, i] { ToggleView(i); });
  connect(PopItem("Clock1"), &QAction::triggered, this, [this] {
    if (MapClockCommand) MapClockCommand(this);
  });
  connect(PopItem("Info1"), &QAction::triggered, this, [this] {
    if (MapAboutCommand) MapAboutCommand(this);
  });
  connect(NewRouteButton, &QPushButton::clicked, this, &TMapForm::NewRouteClick);
  connect(ViewTrackButton, &QPushButton::clicked, this, &TMapForm::ViewTrackClick);
  connect(LoadGribButton, &QPushButton::clicked, this, &TMapForm::LoadGribClick);
  // Qt passes null as the current item when there is none, and that null goes on to
  // TreeNodeSelected.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { TreeNodeSelected(current); });
  // Mouse events of an item view go to its viewport, so a filter on the tree itself would not see
  // them.
  TreeView1->viewport()->installEventFilter(this);
  Edit7->installEventFilter(this);
  // Without this policy Qt does not send customContextMenuRequested. The handler below does
  // nothing when the right click hits no item.
  TabListBox3->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TabListBox3, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (QListWidgetItem* item = TabListBox3->itemAt(pos)) WaypointListDetails(item->text());
  });
  GRIBListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GRIBListBox, &QWidget::customContextMenuRequested, this, [this] { ShowGribDetails(); });
}

// ---------------------------------------------------------------------------
// Digitiser.

void TMapForm::ShowDigitiserResult(const DigitiserResult& r) {
  // The parts of a result are independent and one result can carry several, so each is tested on
  // its own instead of in an else chain.
  if (r.PointAdded) {
    // The start number applies from the first point on, so its box is locked once a point exists.
    // Edit6 is locked in the same way when the first line is finished.
    Edit5->setEnabled(false);
    TabListBox1->addItem(ToQ(r.PointLine));
    nPointslabel->setText(ToQ("Points : " + num::FormatInt(TabListBox1->count())));
    {
      QtChartCanvas canvas(MapImage->Canvas(), &Chart, ChartKey, Background);
      const MapWindowState state = DrawState();
      TMapDrawing drawing(canvas, CurrentMap, state);
      drawing.DrawMarker(r.Pixel, MarkerCross, mapcolour::Red);
      // Joins the new point to the one before it; the first point of a line has no such neighbour
      // and gets only its marker.
      if (r.LineFromLast) drawing.DrawPixelLine(r.LastPixel, mapcolour::Red, r.Pixel);
    }
    MapImage->update();
    sys::Beep();
  }
  if (r.LineFinished) {
    TabListBox2->addItem(ToQ(r.LineName));
    nLinesLabel->setText(ToQ("Lines : " + num::FormatInt(TabListBox2->count())));
    Edit6->setEnabled(false);
  }
  if (r.Stopped) StatusPanels[0]->setText(QStringLiteral("Digitised Map"));
  if (r.LimitMessage) prompt::Info("Input stopped, max 15 points per line.");
  if (!r.OnePointLine.empty()) prompt::Error(OnePointLineMessage(r.OnePointLine));
}

void TMapForm::SpeedButton3Click() {
  ShowDigitiserResult(Digitizer.Start());
  // Set after the result is shown: a result with Stopped writes "Digitised Map" into the same
  // panel and would otherwise overwrite this text.
  StatusPanels[0]->setText(QStringLiteral("Digitiser active"));
}

void TMapForm::DigitiserEscape() {
  if (CurrentMap.Digitising != 1) return;
  ShowDigitiserResult(Digitizer.Escape());
}

int32_t TMapForm::DefaultStartNumber(QLineEdit* edit) const {
  // Edit5 stands for points, any other box for lines. With 120 as the highest point number the
  // default is 121.
  return (edit == Edit5 ? HighestPointNumber() : HighestLineNumber()) + 1;
}

void TMapForm::StartNumberChanged(QLineEdit* edit) {
  // An empty box is accepted while typing, so the user can clear it and enter another number;
  // StartNumberExit fills in the default if it is still empty on leaving. A disabled box is locked
  // and ignored.
  if (!edit->isEnabled() || edit->text().isEmpty()) return;
  int32_t value = 0;
  const StartNumberCheck check = CheckStartNumber(FromQ(edit->text()), value);
  if (check != StartNumberCheck::Ok) {
    prompt::Error(check == StartNumberCheck::NotInteger ? "Integer value expected" : "Valid number smaller than 0 !");
    value = DefaultStartNumber(edit);
    // setText would send the box's change signal; blocked, the correction cannot start this check
    // again. The corrected value is stored below in the same way as a typed one.
    QSignalBlocker block(edit);
    edit->setText(ToQ(num::FormatInt(value)));
  }
  (edit == Edit5 ? CurrentMap.DigitPointStart : CurrentMap.DigitLineStart) = value;
}

void TMapForm::StartNumberExit(QLineEdit* edit) {
  if (!edit->isEnabled() || !edit->text().isEmpty()) return;
  const int32_t value = DefaultStartNumber(edit);
  QSignalBlocker block(edit);
  edit->setText(ToQ(num::FormatInt(value)));
  (edit == Edit5 ? CurrentMap.DigitPointStart : CurrentMap.DigitLineStart) = value;
}

void TMapForm::BitBtn3Click() { prompt::Info(DigitiserHelpText); }

void TMapForm::DigitiserClose() {
  // An open line is finished first, so that it is closed before SaveDigitised writes the file and
  // before the question about merging.
  ShowDigitiserResult(Digitizer.FinishOpenLine());
  const std::string path = paths::Join(paths::ProgramDir(), "digitize.cht");
  if (!TDigitizer::SaveDigitised(path)) prompt::Error("Error writing digitize.cht to disk !");
  // MergeWanted gets the texts of both start number boxes and decides whether the user is asked at
  // all; the merge runs only on Yes. A failed save is reported but does not end the method, so the
  // question can still follow.
  if (TDigitizer::MergeWanted(FromQ(Edit5->text()), FromQ(Edit6->text())) &&
      prompt::AskYesNo("Add digitized line chart data to current line chart " + CurrentProject.chart + "?"))
    TDigitizer::MergeIntoLineChart();
}
