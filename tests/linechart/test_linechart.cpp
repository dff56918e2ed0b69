/*
 * Drives the line chart window and its companions (GPS window, heading window, track window, GRIB
 * list, upload progress) through their handlers, then checks widgets, global stores, files and
 * bytes sent. The windows work on global stores and settings, so the fixture sets these up first
 * and a test adds its data before or after calling Open. Dialogs are answered from a script queued
 * before the click that raises them. The upload tests add a pseudo-terminal and a fake clock,
 * whose wait steps let a test act in the middle of a transfer. The last test draws the graticule
 * on a plot without the window.
 */
#include "linechart/linechart.h"
#include "linechart/linechart_view.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>

#include "Pty.h"
#include "QtTestSupport.h"
#include "Reference.h"
#include "WriteFailure.h"
#include "charts/heading.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/MapRec.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"
#include "link/DeviceLink.h"
#include "link/Position.h"
#include "link/SerialPortNG.h"
#include "plot/plot.h"
#include "records/trackdetails.h"
#include "ui/QtText.h"
#include "ui/Waitfrm.h"

namespace {

// The degrees are turned into position text, so a value read back is rounded; comparisons of moved
// points need a tolerance.
TWayPointRec Point(int32_t number, const std::string& name, double lat, double lon, char icon = '0') {
  TWayPointRec w;
  ClearWaypoint(w);
  w.Number = number;
  w.Data.Name = name;
  w.Data.Icon = icon;
  w.Data.Pos = LatLonToPosition(lat, lon);
  return w;
}

// Each slot key is one above the highest so far, which keeps the points in the order of the
// argument. The number and name given may be replaced when the chart is prepared.
TRouteRec Route(int32_t number, const std::string& name, int y, int m, int d, const std::vector<int32_t>& points) {
  TRouteRec r;
  ClearRoute(r);
  r.Number = number;
  r.Name = name;
  dt::TryEncodeDate(y, m, d, r.When);
  r.Points = std::make_unique<TIntList>();
  for (int32_t p : points) r.Points->Add(r.Points->MaxKey() + 1, p);
  return r;
}

class ChartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closing a chart writes centre and zoom back to these globals, so they are set afresh for
    // each test. A test that needs another view changes them before Open, as the window takes them
    // over there.
    LineChartLat = 53.0;
    LineChartLon = 5.0;
    LineChartZoom = 3;
    LineChartShowFlags = {true, true, false, false};
    GribAvailable = false;
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
    ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  }
  void TearDown() override {
    // The windows go before the stores they draw from. Deleting a null pointer does nothing, so a
    // test may already have closed or deleted a window, provided the pointer was cleared.
    delete form;
    ReleaseHeadingForm();
    delete PositionForm;
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    ChartPoints.reset();
    ChartLines.reset();
    AisTargets.reset();
    CurrentGrib.reset();
    GribAvailable = false;
    ports::ClearDevices();
    ResetConnections();
  }
  void Open() {
    // The pointer owns the window. A test that opens a second one has to delete the first and
    // clear the pointer beforehand.
    form = new TChartForm();
    form->Prepare("chart: test");
  }
  // The box pixel of a position.
  QPoint PixelOf(double lat, double lon) const {
    // A linear map of the extent onto the 558 pixel box. Pixel rows count downwards, hence North
    // minus lat; a longitude midway between West and East gives 0.5 * 558 = 279.
    const LineChartExtent& e = form->Extent;
    return QPoint(static_cast<int>(std::lround((lon - e.West) / (e.East - e.West) * 558)),
                  static_cast<int>(std::lround((e.North - lat) / (e.North - e.South) * 558)));
  }

  // Answers message boxes, file dialogs and modal windows from a queue. Answers are queued before
  // the click, since the handler does not return until its dialogs are done.
  ScriptedPrompt prompt;
  TChartForm* form = nullptr;
};

TEST_F(ChartWindowTest, ControlsAndExtent) {
  Open();
  EXPECT_EQ(form->objectName(), "ChartForm");
  EXPECT_EQ(form->windowTitle(), "chart: test");
  // The names are looked up at run time, so renaming a control or action breaks this list without
  // a compile error.
  for (const char* name :
       {"ChartPaintBox", "PanTopLeft", "PanBottomRight", "ZoomRadioGroup", "TabListBox1", "TreeView1", "GRIBListBox",
        "ActiveRouteEdit", "PositionTimer", "ClockTimer", "HideWaypointsClick", "CopyvisiblecharttoFileClick",
        "SendvisiblecharttoGPSClick", "MoveClick", "DeleteLineClick", "PropertiesClick", "SaveTRACKasClick"})
    EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
  EXPECT_EQ(form->ChartPaintBox->width(), 558);
  EXPECT_TRUE(form->ChartReady);
  // At zoom 3 the north edge lies 10 minutes above the centre.
  EXPECT_NEAR(form->Extent.North, 53.0 + 10.0 / 60, 1e-9);
  // The items count from 0 and the zoom levels from 1: zoom 3 is item 2, and clicking item 5 below
  // gives zoom 6. The zoom-one button sets 0, which lies outside that scheme.
  EXPECT_TRUE(form->ZoomItems[2]->isChecked());
  // Zoom and close write the settings back.
  form->ZoomRadioGroupClick(5);
  EXPECT_EQ(form->ZoomIndex, 6);
  form->ZoomOneButtonClick();
  EXPECT_EQ(form->ZoomIndex, 0);
  form->Pan(1, 0);
  EXPECT_TRUE(form->close());
  // The globals are read after the close, where the zoom of 0 and the centre panned east have
  // arrived.
  EXPECT_EQ(LineChartZoom, 0);
  EXPECT_GT(LineChartLon, 5.0);
}

TEST_F(ChartWindowTest, PrepareNumbersRoutesInTreeOrder) {
  CurrentWaypoints->Add(Point(1, "HAVEN", 53.0, 5.0));
  CurrentWaypoints->Add(Point(2, "MARINA", 53.1, 5.1));
  CurrentRoutes->Add(Route(7, "R1", 2023, 3, 5, {1, 2}));
  CurrentRoutes->Add(Route(3, "R2", 2024, 1, 2, {2, 1}));
  CurrentRoutes->Add(Route(9, "R3", 2023, 3, 5, {1, 2}));
  CurrentRoutes->Add(Route(1, "R1", 2023, 3, 5, {2, 1}));  // the day text of the first again
  // Adding routes may set the flag, so it is cleared here; the check after Open then shows that
  // renumbering for the tree does not count as a change by the user.
  CurrentRoutes->Modified = false;
  TRouteRec* first = CurrentRoutes->Oldest;
  TRouteRec* second = first->Newer;
  TRouteRec* third = second->Newer;
  TRouteRec* fourth = third->Newer;
  Open();
  // The tree puts 2024 above 2023, so the route added second becomes 01. The three of 5 March 2023
  // follow in the order they were added, as 02, 03 and 04, whatever numbers and names they came
  // with.
  EXPECT_EQ(second->Name, "01");
  EXPECT_EQ(first->Name, "02");
  EXPECT_EQ(third->Name, "03");
  EXPECT_EQ(fourth->Name, "04");
  EXPECT_EQ(fourth->Number, 4);
  EXPECT_FALSE(CurrentRoutes->Modified);
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->text(0), "2024");
  // The levels are year, month, day. All three routes of the same day have a node of their own; a
  // node's text is the day, a space and the route's name.
  QTreeWidgetItem* day = form->TreeView1->topLevelItem(1)->child(0);
  ASSERT_EQ(day->childCount(), 3);
  EXPECT_EQ(day->child(0)->text(0), "5 02");
  EXPECT_EQ(day->child(2)->text(0), "5 04");
  // Choosing a node makes its route the active one.
  form->TreeView1->setCurrentItem(day->child(1));
  EXPECT_EQ(form->ActiveRouteName, "03");
  EXPECT_FALSE(form->ActiveRouteEdit->text().isEmpty());
}

// The active route is held by identity: a renumber renames it (the GPS
// window follows the same route), and of two routes of one name the chosen
// one is followed.
TEST_F(ChartWindowTest, ActiveRouteIsTheChosenOneThroughARenumber) {
  for (int32_t k = 1; k <= 4; ++k) CurrentWaypoints->Add(Point(k, "P" + std::to_string(k), 53.0 + k / 100.0, 5.0));
  // Each route has its own day in June, which later tells the nodes apart when the names no longer
  // do. The last route runs from point 4 back to point 1, since 4 % 4 + 1 = 1.
  for (int32_t k = 1; k <= 4; ++k) CurrentRoutes->Add(Route(k, "0" + std::to_string(k), 2024, 6, k, {k, k % 4 + 1}));
  Open();
  auto* gps = new TPositionForm();
  // With the timers stopped, no tick can change the window between two checks.
  gps->Timer1->stop();
  gps->UpLinkTimer->stop();
  // Matches the end of the node text with the space included, so the day in front of the name is
  // not mistaken for it.
  auto nodeOf = [&](const TRouteRec* r) -> QTreeWidgetItem* {
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
      if ((*it)->text(0).endsWith(" " + ToQ(r->Name))) return *it;
    return nullptr;
  };
  TRouteRec* chosen = CurrentRoutes->FindByNumber(3);
  form->TreeView1->setCurrentItem(nodeOf(chosen));
  ASSERT_EQ(form->ActiveRoute(), chosen);
  ASSERT_EQ(gps->ActiveRoute(), chosen);
  // The route numbered 1 goes; the renumber moves the names down.
  const std::string before = chosen->Name;
  // The id is read before the node is deleted, as the record is gone afterwards. It is needed
  // below to recognise the tree node that still refers to this route.
  const uint64_t deleted = CurrentRoutes->FindByNumber(1)->Id;
  CurrentRoutes->DeleteNode(CurrentRoutes->FindByNumber(1));
  CurrentRoutes->Renumber();
  // Guards the checks that follow: if the name had stayed the same, following the route by name
  // would pass as well. Here number 3 moves down to 2.
  ASSERT_NE(chosen->Name, before);
  EXPECT_EQ(form->ActiveRoute(), chosen);
  EXPECT_EQ(form->ActiveRouteName, chosen->Name);
  EXPECT_EQ(gps->ActiveRoute(), chosen);
  EXPECT_EQ(gps->ActiveRouteName, chosen->Name);
  // Routes of one name: each node still makes its own route the one
  // followed (its day is in the node's text).
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) CurrentRoutes->Rename(r, "HOME");
  int days = 0;
  for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it) {
    const QVariant id = (*it)->data(0, Qt::UserRole);
    // Year and month nodes carry no id, and the deleted route's node is still in the tree because
    // it was not refilled.
    if (!id.isValid() || id.toULongLong() == deleted) continue;
    form->TreeView1->setCurrentItem(*it);
    const TRouteRec* r = form->ActiveRoute();
    ASSERT_NE(r, nullptr);
    int y = 0, m = 0, d = 0;
    dt::DecodeDate(r->When, y, m, d);
    // The space after the day keeps day 1 from matching a text that begins with 10.
    EXPECT_TRUE((*it)->text(0).startsWith(QString::number(d) + " ")) << FromQ((*it)->text(0));
    EXPECT_EQ(gps->ActiveRoute(), r);
    ++days;
  }
  // Four routes less the deleted one; the count also shows that the loop did not skip nodes it
  // should have checked.
  EXPECT_EQ(days, 3);
}

TEST_F(ChartWindowTest, DraggingPansAlsoWestOfGreenwich) {
  LineChartLon = -3.0;
  Open();
  const double width = form->Extent.East - form->Extent.West;
  form->ChartLeftDown(100, 200);
  form->ChartLeftUp(200, 200);
  // The chart follows the mouse: 100 pixels to the right moves the centre west by 100/558 of the
  // width. Both clicks are on row 200, so the latitude stays.
  EXPECT_NEAR(form->ChartCentreLon, -3.0 - 100.0 / 558 * width, 1e-9);
  EXPECT_NEAR(form->ChartCentreLat, 53.0, 1e-9);
  // A click without moving does not pan; a pan across 180 folds.
  form->ChartLeftDown(10, 10);
  form->ChartLeftUp(10, 10);
  EXPECT_NEAR(form->ChartCentreLon, -3.0 - 100.0 / 558 * width, 1e-9);
  form->ChartCentreLon = 179.9;
  // The step east from 179.9 passes 180 and comes back at the negative end, just above -180.
  form->Pan(1, 0);
  EXPECT_LT(form->ChartCentreLon, -179.0);
}

TEST_F(ChartWindowTest, GribLayerFollowsTheForecastText) {
  TempDir dir;
  WriteFile(dir.file("ZORVANT_grib.INI"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
  WriteFile(dir.file("ZORVANT_grib.dat"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
  CurrentGrib = std::make_unique<TGRIBClass>(dir.file("ZORVANT_grib.dat"), true);
  GribAvailable = true;
  LineChartLat = 51.0;
  LineChartLon = 3.5;
  LineChartZoom = 6;
  Open();
  EXPECT_EQ(form->SelectedGrib, "006hr fcst:");
  EXPECT_TRUE(form->ShowGrib);
  // Open does not show the window, and a child of an unshown window is not visible in Qt. isHidden
  // tells whether the list itself was hidden.
  EXPECT_TRUE(form->GRIBListBox->isVisible() || !form->GRIBListBox->isHidden());
  EXPECT_EQ(form->GRIBListBox->count(), 1);
  EXPECT_TRUE(form->windowTitle().contains("issued at:"));
  // The loader replaces the store between two paints.
  CurrentGrib = std::make_unique<TGRIBClass>(dir.file("ZORVANT_grib.dat"), true);
  form->Redraw();
  // GribAvailable is still true here with no store behind it, so a redraw has to look at the store
  // pointer too. The choice of forecast outlives the store.
  CurrentGrib.reset();
  form->Redraw();
  EXPECT_EQ(form->SelectedGrib, "006hr fcst:");
}

// The texts a paint draws.
struct GribRecorder final : PlotSink {
  // Kept in drawing order, so comparing the whole vector also checks that nothing more was drawn.
  std::vector<std::string> texts;
  void Clear() override {}
  void SetScale(double, double, double, double) override {}
  void LineStyle(int32_t, int32_t, int32_t) override {}
  void TextStyle(int32_t, int32_t, double, int32_t, int32_t) override {}
  void TextAlign(int32_t) override {}
  void MarkerStyle(int32_t, int32_t, double) override {}
  void Line(double, double, double, double) override {}
  void Marker(double, double) override {}
  void Text(const std::string& text, double, double) override { texts.push_back(text); }
  void Arrow(double, double, double, double) override {}
};

// Two forecast times on one node: the list's second entry draws that
// record's text and direction.
TEST_F(ChartWindowTest, ChoosingTheSecondForecastDrawsIt) {
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  TGRIBRec rec;
  ClearGribRec(rec);
  // Year, month, day and hour: 1 June 2024, 12 h. The times expected below are this plus the
  // forecast's own span, so 12 hours give 2 June 00 h and 90 minutes give 1 June 13:30.
  rec.basedate = 2024060112;
  // A grid of a single node at the chart's centre, so one set of texts is drawn for each forecast.
  rec.nx = rec.ny = 1;
  rec.lat1 = rec.lat2 = 53.0;
  rec.lon1 = rec.lon2 = 5.0;
  rec.forecast = "006hr fcst:";
  rec.values = std::vector<GribValue>{{1, 5, 0}};  // from the west
  CurrentGrib->Add(rec);
  rec.forecast = "012hr fcst:";
  rec.values = std::vector<GribValue>{{1, 0, -5}};  // from the north
  CurrentGrib->Add(rec);
  GribAvailable = true;
  Open();
  ASSERT_EQ(form->GRIBListBox->count(), 2);
  form->GRIBListBox->setCurrentRow(1);
  form->GRIBListBoxClick();
  EXPECT_EQ(form->SelectedGrib, "012hr fcst:");
  EXPECT_TRUE(form->NoGribLabel->text().startsWith("GRIB: Sun 2 Jun 00")) << form->NoGribLabel->text().toStdString();
  GribRecorder r;
  // The layer is painted straight into the recorder with the window's own choice copied over,
  // which ties the drawn record to the list entry clicked.
  LineChartLayers layers;
  layers.ZoomIndex = form->ZoomIndex;
  layers.ShowGrib = form->ShowGrib;
  layers.SelectedGrib = form->SelectedGrib;
  PaintGribLayer(r, form->Extent, layers);
  // A wind of 5 m/s is 3 Bf. The components 0 and -5 blow towards the south, so the direction it
  // comes from is north, written as 360.0 rather than 0.
  EXPECT_EQ(r.texts, (std::vector<std::string>{"012hr fcst:", "3 Bf", "360.0 \xB0"}));

  // A forecast in minutes is listed and shown at its own minute.
  rec.forecast = "90min fcst:";
  CurrentGrib->Add(rec);
  form->FillGribList();
  ASSERT_EQ(form->GRIBListBox->count(), 3);
  // Listed by time, not by text or order of adding: 90 minutes come before 6 hours, although
  // "90min" would sort after "006hr" as text and was added last.
  EXPECT_EQ(form->GRIBListBox->item(0)->text(), "90min fcst:");
  form->GRIBListBox->setCurrentRow(0);
  form->GRIBListBoxClick();
  EXPECT_EQ(form->NoGribLabel->text(), "GRIB: Sat 1 Jun 13:30 2024");
}

// After the loader, by either of its two ways: a kept forecast stays listed;
// one that left an empty store leaves no list, no texts and no menu item.
TEST_F(ChartWindowTest, ForecastListAfterALoadThatKeptOrLostTheForecast) {
  TempDir dir;
  WriteFile(dir.file("ZORVANT_grib.INI"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
  WriteFile(dir.file("ZORVANT_grib.dat"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
  for (const bool rightClick : {false, true}) {
    for (const bool kept : {true, false}) {
      CurrentGrib = std::make_unique<TGRIBClass>(dir.file("ZORVANT_grib.dat"), true);
      GribAvailable = true;
      Open();
      ASSERT_EQ(form->GRIBListBox->count(), 1);
      // Runs while the loader window would be open and swaps the store as the loader does. Both
      // outcomes return the same 0, so the chart has to judge by the store and the flag, not by
      // the dialog's result.
      prompt.ModalAnswer([&](void*) {
        if (!kept) {
          CurrentGrib = std::make_unique<TGRIBClass>(dir.file("nothing.dat"), true);
          GribAvailable = false;
        }
        return 0;
      });
      if (rightClick) form->GRIBListBoxRightClick();
      else form->LoadGribButtonClick();
      // Names the pass in a failure message, since the same checks run four times.
      const std::string row = std::string(rightClick ? "right click" : "load button") + (kept ? ", kept" : ", lost");
      EXPECT_EQ(GribAvailable, kept) << row;
      EXPECT_EQ(form->GRIBListBox->count(), kept ? 1 : 0) << row;
      EXPECT_EQ(form->GRIBListBox->isHidden(), !kept) << row;
      EXPECT_EQ(form->ShowGRIBdataAction->isEnabled(), kept) << row;
      EXPECT_EQ(form->SelectedGrib, kept ? "006hr fcst:" : "") << row;
      EXPECT_EQ(form->NoGribLabel->text() == "<no GRIB forecast>", !kept) << row;
      EXPECT_EQ(form->windowTitle().contains("GRIB"), kept) << row;
      delete form;
      // Cleared for the next Open, and so that TearDown does not delete the window twice.
      form = nullptr;
    }
  }
}

// The raster chart's GPS window, shared while the line chart is open: it
// stays when the line chart closes and goes on updating.
TEST_F(ChartWindowTest, SharedGpsWindowStaysWhenTheChartCloses) {
  GpsConnection.Com.DeviceType = 5;
  QWidget rasterChart;
  // A QPointer turns null when its widget is deleted, so the check after the chart is gone can
  // tell whether the GPS window went with it.
  QPointer<TPositionForm> gps = new TPositionForm(&rasterChart);
  Open();
  // Opening the line chart takes the window over as its child. It has to go back to its first
  // parent on close, because Qt deletes children with their parent and the chart is deleted below.
  EXPECT_EQ(gps->parentWidget(), form);
  EXPECT_TRUE(HeadingForm && HeadingForm->parentWidget() == form);
  // While the GPS window's cable check waits, the chart does not close.
  gps->CableCheckIdle = 0;
  EXPECT_FALSE(form->close());
  gps->CableCheckIdle = 1;
  EXPECT_TRUE(form->close());
  delete form;
  form = nullptr;
  ASSERT_TRUE(gps);
  EXPECT_EQ(PositionForm, gps.data());
  EXPECT_EQ(gps->parentWidget(), &rasterChart);
  EXPECT_TRUE(gps->Timer1->isActive());
  EXPECT_EQ(HeadingForm, nullptr);
  GpsConnection.CableOk = 1;
  // A sentence fed straight into the receive loop, followed by the timer handler called by hand,
  // shows that the window still turns input into text: 5251.0094 is 52 degrees 51.0094 minutes,
  // shown as 51.00.
  gps->Loop.Receive("\r\n\r\n" + NmeaSentence("GPGLL,5251.0094,N,00518.8172,E,094736,A,A") + "\r\n");
  gps->Timer1Timer();
  EXPECT_EQ(FromQ(gps->LATPosEdit->text()), "52\xB0 51.00");
  delete gps.data();
}

// One opened from the line chart closes with it.
TEST_F(ChartWindowTest, OwnGpsWindowClosesWithTheChart) {
  GpsConnection.Com.DeviceType = 5;
  Open();
  auto* gps = new TPositionForm(form);
  ASSERT_EQ(PositionForm, gps);
  EXPECT_TRUE(form->close());
  // Here the window was created with the chart as its parent and has no earlier one to return to.
  EXPECT_EQ(PositionForm, nullptr);
}

TEST_F(ChartWindowTest, RightClickBesideAnAisTargetOpensItsDetails) {
  AisTargets = std::make_unique<TAISClass>(false, "");
  TAISRec t;
  ClearTAisRec(t);
  t.Report.MMSI = 244123456;
  t.Report.Pos = LatLonToPosition(53.02, 5.02);
  AisTargets->Add(t);
  CurrentWaypoints->Add(Point(1, "FAR", 53.1, 5.1));
  Open();
  std::vector<std::string> opened;
  // The window arrives as a void pointer, so it is cast back to QDialog before its name is read.
  // Recording each name shows that exactly one window opened, not one for the waypoint as well.
  prompt.ModalAnswer([&](void* w) {
    opened.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return int(QDialog::Accepted);
  });
  const QPoint p = PixelOf(53.02, 5.02);
  form->ChartRightClick(p.x(), p.y());
  EXPECT_EQ(opened, std::vector<std::string>{"AISDetailsForm"});
  // Nothing near: the chart menu.
  form->ChartRightClick(5, 5);
  EXPECT_TRUE(form->ChartPopupMenu->isVisible());
  form->ChartPopupMenu->hide();
}

// Fixes removed in the track window opened from the chart, with no GPS
// ticking: the chart shows the track as it is when the window closes.
TEST_F(ChartWindowTest, TheTrackAsTheTrackWindowLeftIt) {
  // The fixture neither creates nor resets the track, so this test does both.
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  for (int32_t k = 0; k < 12; ++k) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = k + 1;
    p.Pos = LatLonToPosition(52.99 + 0.002 * k, 4.99 + 0.003 * k);
    p.Sog = 5.5;
    p.Cog = 45;
    p.DateText = "010924";
    // Pads the seconds to two digits, so the times run from 120000 to 120011.
    p.TimeText = "1200" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    ASSERT_TRUE(CurrentTrack->Add(p));
  }
  LineChartShowFlags = {true, true, true, false};
  Open();
  prompt.ModalAnswer([](void* w) {
    // A dynamic_cast cannot start from a void pointer, so the first cast goes to QDialog. Any
    // other dialog is just accepted.
    if (auto* track = dynamic_cast<TTrackDetailsForm*>(static_cast<QDialog*>(w))) track->Removeevery2nditem1Click();
    return int(QDialog::Accepted);
  });
  prompt.Answer(prompt::Answer::Ok);
  form->ViewTrackButtonClick();
  // Seven of the twelve are left: taking out every second one would leave six, so one of those is
  // spared.
  ASSERT_EQ(CurrentTrack->Count, 7);
  // A second window painted from the present track gives the expected picture; the canvases are
  // compared as a whole, so a stale track line in the first one would show.
  TChartForm fresh;
  fresh.Prepare("chart: test");
  EXPECT_TRUE(form->ChartPaintBox->Canvas() == fresh.ChartPaintBox->Canvas());
  CurrentTrack.reset();
}

// The own ship is drawn only while the fix is current; after a loss the
// labels are empty, the range tool off, and the drawn mark goes.
TEST_F(ChartWindowTest, OwnShipOnlyWhileTheFixIsCurrent) {
  Open();
  form->show();
  NavStateRec& nav = CurrentMap.NavState;
  // The navigation state is global and outlives the window, so it is reset here and again at the
  // end.
  ResetNavState(nav, false);
  const QPoint p = PixelOf(53.0, 5.0);
  // Grabs the widget as shown instead of reading the canvas, so a mark drawn over the chart counts
  // too. The pixel is the chart's centre, where the ship is placed.
  auto pixel = [&] { return form->ChartPaintBox->grab().toImage().pixelColor(p); };
  Pump(20);
  const QColor bare = pixel();
  nav.LatDeg = 53.0;
  nav.LonDeg = 5.0;
  nav.PositionValid = 1;
  // The coordinates are filled in first and then declared current. The display follows at the next
  // timer call, made by hand here.
  NavGiven(nav, nvPosition);
  form->PositionTimerTimer();
  EXPECT_TRUE(form->OwnPositionKnown);
  EXPECT_NE(FromQ(form->LatLabel->text()), "LAT : ");
  EXPECT_NE(pixel(), bare) << "own ship drawn";
  // The range and bearing tool from the own position loses it with the fix.
  EnsureHeadingForm(form)->ShowHeadingAndRange(form->OwnPosition, LatLonToPosition(53.1, 5.0));
  ASSERT_NE(FromQ(HeadingForm->Label10->text()), "");
  NavFeedLost(nav);
  form->PositionTimerTimer();
  for (QLabel* label : {HeadingForm->LATlabel1, HeadingForm->LONLabel1, HeadingForm->Label10, HeadingForm->Label11})
    EXPECT_EQ(FromQ(label->text()), "") << FromQ(label->objectName());
  EXPECT_NE(FromQ(HeadingForm->LATlabel2->text()), "") << "the picked point stays";
  EXPECT_FALSE(form->OwnPositionKnown);
  EXPECT_EQ(FromQ(form->LatLabel->text()), "LAT : ");
  EXPECT_FALSE(form->HeadingandRangeAction->isEnabled());
  EXPECT_EQ(pixel(), bare) << "own ship gone";
  // Declaring the position current again is enough; the coordinates and the valid flag are not set
  // a second time.
  NavGiven(nav, nvPosition);
  form->PositionTimerTimer();
  EXPECT_TRUE(form->OwnPositionKnown);
  ResetNavState(nav, false);
}

TEST_F(ChartWindowTest, ChartPointKeepsItsIconThroughMenuAndMove) {
  ChartPoints->Add(Point(1, "CP1", 53.0, 5.0, '4'));
  // The icon differs from the helper's default '0', so a menu or move that puts back a standard
  // icon would be noticed.
  ChartPoints->Add(Point(2, "CP2", 53.05, 5.05, '4'));
  TRouteRec line = Route(1, "01", 2024, 1, 1, {1, 2});
  ChartLines->Add(line);
  Open();
  form->ShowChartPointsClick();
  const QPoint p = PixelOf(53.0, 5.0);
  form->ChartRightClick(p.x(), p.y());
  EXPECT_TRUE(form->PointPopupMenu->isVisible());
  EXPECT_TRUE(form->DeleteLineAction->isVisible());
  form->PointPopupMenu->hide();  // dismissed
  TWayPointRec* cp = ChartPoints->FindByNumber(1);
  EXPECT_EQ(cp->Data.Icon, '4');
  form->ChartRightClick(p.x(), p.y());
  form->PointPopupMenu->hide();
  // Move mode takes the point last chosen by right click, even though its menu has closed, and the
  // next left press puts it down and ends the mode.
  form->MoveClick();
  const QPoint to = PixelOf(52.95, 4.9);
  form->ChartLeftDown(to.x(), to.y());
  EXPECT_EQ(cp->Data.Icon, '4');
  EXPECT_TRUE(ChartPoints->Modified);
  // The target goes through a whole pixel and then through position text. With 10 minutes above
  // the centre a pixel is about 0.0006 degree high, so 0.002 leaves room for both roundings.
  EXPECT_NEAR(PosTextToDegrees(cp->Data.Pos.Lat, cp->Data.Pos.NS), 52.95, 0.002);
  EXPECT_EQ(ChartPoints->FindByPosition(*cp), cp);  // the index follows
  EXPECT_FALSE(form->MoveMode);
  // "Delete Line" names the line and deletes it on Yes.
  const QPoint again =
      PixelOf(PosTextToDegrees(cp->Data.Pos.Lat, cp->Data.Pos.NS), PosTextToDegrees(cp->Data.Pos.Lon, cp->Data.Pos.EW));
  // The pixel is worked out again from the stored position, as the old place no longer has the
  // point.
  form->ChartRightClick(again.x(), again.y());
  form->PointPopupMenu->hide();
  prompt.Expect(prompt::Answer::Yes, "Found chartpoint 1 in line : 1\r\rDelete this chart line ?");
  form->DeleteLineClick();
  EXPECT_EQ(ChartLines->Count, 0);
}

TEST_F(ChartWindowTest, CopyOfTheVisibleChart) {
  TempDir dir;
  // Works on a copy in a temporary directory, so the test data stays as it is whatever the window
  // writes.
  WriteFile(dir.file("coast.CHT"), ReadFile(TestData("project/coast.CHT")));
  ChartPoints = std::make_unique<TWayPointClass>(true, dir.file("coast.CHT"), 1);
  ChartLines = std::make_unique<TRouteClass>(true, dir.file("coast.CHT"), 1);
  ASSERT_EQ(ChartPoints->Count, 6);
  ASSERT_EQ(ChartLines->Count, 3);
  Open();
  const std::string target = dir.file("view.CHT");
  prompt.FileAnswer(true, target);
  form->CopyvisiblecharttoFileClick();
  ASSERT_FALSE(prompt.Records().empty());
  EXPECT_EQ(prompt.Records()[0].caption, "Save chart as");
  ExpectSameAsReference(target, "charts/coast_view.CHT");
  // The selection made for the copy lives in a global and has to be released when the copy is
  // done.
  EXPECT_EQ(VisiblePoints, nullptr);
  EXPECT_EQ(ChartLines->Count, 3);  // the open chart is not touched

  // "No" to the overwrite question keeps the file; so does a failed save.
  WriteFile(target, "old");
  prompt.FileAnswer(true, target).Expect(prompt::Answer::No, "File already exists, overwrite ?");
  form->CopyvisiblecharttoFileClick();
  EXPECT_EQ(ReadFile(target), "old");
  // A name without ".CHT" (in any case) is the chart file of that name, as
  // a new chart's is.
  for (const auto& [typed, written] : std::vector<std::pair<std::string, std::string>>{
           {"bare", "bare.CHT"}, {"other.txt", "other.CHT"}, {"lower.cht", "lower.cht"}, {"two.dots.x", "two.dots.CHT"}}) {
    SCOPED_TRACE(typed);
    prompt.FileAnswer(true, dir.file(typed));
    form->CopyvisiblecharttoFileClick();
    std::string text = ReadFile(dir.file(written));
    // The file carries its own name in this line. Putting the reference's name in its place lets
    // one reference serve all four targets.
    const std::string header = "name=" + written + "\r";
    ASSERT_NE(text.find(header), std::string::npos);
    ExpectTextAsReference(text.replace(text.find(header), header.size(), "name=view.CHT\r"), "charts/coast_view.CHT");
    // Only the last extension is replaced, so two.dots.x becomes two.dots.CHT, and no file may be
    // left under the typed name.
    if (typed != written) EXPECT_FALSE(tf::FileExists(dir.file(typed)));
  }
  // The question is asked about the completed name: "view" becomes view.CHT, which exists.
  prompt.FileAnswer(true, dir.file("view")).Expect(prompt::Answer::No, "File already exists, overwrite ?");
  form->CopyvisiblecharttoFileClick();
  EXPECT_EQ(ReadFile(target), "old");
  // The directory does not exist, so points and lines both fail; the two errors are joined in one
  // message that ends with the path.
  const std::string missing = dir.file("missing/view.CHT");
  const std::string notWritten = "Error writing chartpoints to disk !\rError writing chartlines to disk !\r";
  prompt.FileAnswer(true, missing).Expect(prompt::Answer::Ok, notWritten + missing);
  form->CopyvisiblecharttoFileClick();
  {
    // A write that fails half-way keeps the old file.
    FileSizeLimit limit(8);
    prompt.FileAnswer(true, target)
        .Expect(prompt::Answer::Yes, "File already exists, overwrite ?")
        .Expect(prompt::Answer::Ok, notWritten + target);
    // The limit of 8 bytes lets a write begin and then fail. It holds for this block only, and the
    // old content has to survive although the overwrite was agreed to.
    form->CopyvisiblecharttoFileClick();
  }
  EXPECT_EQ(ReadFile(target), "old");
}

// A copy of the view over the open chart's own file, by its name or by
// another name of the file, is refused and leaves the file whole; the
// overwrite question of another file is asked once, by the window alone.
TEST_F(ChartWindowTest, CopyOntoTheOpenChartIsRefused) {
  TempDir dir;
  const std::string chart = dir.file("coast.CHT");
  WriteFile(chart, ReadFile(TestData("project/coast.CHT")));
  // A hard link is a second name for the same file, so comparing paths is not enough to recognise
  // the open chart.
  ASSERT_EQ(::link(chart.c_str(), dir.file("other.CHT").c_str()), 0);
  ChartPoints = std::make_unique<TWayPointClass>(true, chart, 1);
  ChartLines = std::make_unique<TRouteClass>(true, chart, 1);
  Open();
  const std::string before = ReadFile(chart);
  // The three targets are the same path, the same path spelled differently and the link. The
  // message repeats the name as it was chosen.
  for (const std::string& target : {chart, dir.file("./coast.CHT"), dir.file("other.CHT")}) {
    prompt.FileAnswer(true, target).Expect(prompt::Answer::Ok, "The open chart is kept in " + target);
    form->CopyvisiblecharttoFileClick();
    EXPECT_EQ(ReadFile(chart), before) << target;
  }
  // So is a name that becomes the chart's with the extension.
  for (const char* typed : {"coast", "coast.txt"}) {
    // Here the message gives the completed name, since the extension is added before the
    // comparison.
    prompt.FileAnswer(true, dir.file(typed)).Expect(prompt::Answer::Ok, "The open chart is kept in " + chart);
    form->CopyvisiblecharttoFileClick();
    EXPECT_EQ(ReadFile(chart), before) << typed;
  }
  // All the queued answers were used, so each refusal was actually shown.
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(ChartPoints->Count, 6);
  EXPECT_EQ(ChartLines->Count, 3);

  const std::string view = dir.file("view.CHT");
  WriteFile(view, "old");
  const size_t first = prompt.Records().size();
  prompt.FileAnswer(true, view).Expect(prompt::Answer::Yes, "File already exists, overwrite ?");
  form->CopyvisiblecharttoFileClick();
  ExpectSameAsReference(view, "charts/coast_view.CHT");
  int questions = 0;
  for (size_t i = first; i < prompt.Records().size(); ++i) {
    const PromptRecord& r = prompt.Records()[i];
    // Counts both places where an overwrite question can come from, the file dialog's own and the
    // window's message. Records before this copy are left out by starting at first.
    if (r.type == PromptRecord::Type::SaveFile && r.confirmOverwrite) ++questions;
    if (r.type == PromptRecord::Type::Message && r.text.find("overwrite") != std::string::npos) ++questions;
  }
  EXPECT_EQ(questions, 1);
}

// The upload on a pseudo-terminal: waits advance a fake clock and let the
// port's events run.
class ChartUploadTest : public ChartWindowTest {
 protected:
  void SetUp() override {
    ChartWindowTest::SetUp();
    ASSERT_TRUE(pty.ok());
    // The program opens the slave end as its serial port while the test reads what was sent from
    // the other end. Port index 0 is the one messages call COM1.
    ports::SetDevice(0, pty.SlavePath());
    ResetConnections();
    GpsConnection.Com.DeviceType = 1;
    // At each wait step the events run first, then the bytes sent so far are collected, and the
    // test's own hook comes last, so that it sees an up-to-date count.
    wait.onStep = [this] {
      Pump(2);
      received += pty.Read(0);
      if (onStep) onStep();
    };
  }
  // count points along a line through the view, in lines of up to 20.
  void ChartOf(int32_t count) {
    for (int32_t k = 1; k <= count; ++k) ChartPoints->Add(Point(k, "P", 53.0, 4.8 + k * 0.001));
    int32_t number = 0;
    // The step of 19 makes each line begin with the last point of the one before. 195 points give
    // 11 lines with 10 shared points, 205 entries in all; 250 points give 14 lines and 263
    // entries. The test first < count prevents a last line of one point.
    for (int32_t first = 1; first < count; first += 19) {
      std::vector<int32_t> pts;
      for (int32_t k = first; k <= std::min(count, first + 19); ++k) pts.push_back(k);
      ++number;
      ChartLines->Add(Route(number, RouteNumberName(number), 2024, 1, 1, pts));
    }
  }
  size_t Sentences() const {
    size_t n = 0;
    // Counts sentence heads, so a sentence is included as soon as its start has arrived.
    for (size_t at = received.find("$CCWPL"); at != std::string::npos; at = received.find("$CCWPL", at + 1)) ++n;
    return n;
  }

  // Declared before wait, which is given its address; members are initialised in the order of
  // declaration.
  FakeClock clock;
  FakeEventWait wait{&clock};
  Pty pty;
  std::string received;
  std::function<void()> onStep;
};

TEST_F(ChartUploadTest, MoreThanTheCapIsRefusedBeforeThePortOpens) {
  // One point over the limit of 250 but only 14 lines, so it is the points that cause the refusal.
  ChartOf(251);
  Open();
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the current chart view to the GPS ?")
      .Expect(prompt::Answer::Ok, "Too many points (max 250) or lines (max 20) for this device");
  form->SendvisiblecharttoGPSClick();
  received += pty.Read(50);
  EXPECT_EQ(received, "");
  EXPECT_FALSE(form->SerialPortNG1->Active());
}

TEST_F(ChartUploadTest, MissingDeviceIsNamedInTheCableCheck) {
  ChartOf(3);
  // Set before the window opens, replacing the pseudo-terminal from the fixture.
  ports::SetDevice(0, "/dev/zorvant-pulled");
  Open();
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the current chart view to the GPS ?")
      .Expect(prompt::Answer::Ok, "No data received from GPS at COM1 (/dev/zorvant-pulled),\rcheck the connection.")
      .Expect(prompt::Answer::Ok, "Check the connection with the GPS device");
  form->SendvisiblecharttoGPSClick();
  EXPECT_FALSE(form->CableConnected);
}

// The plotter goes away after point 16: the upload stops at the next and
// says so, with the point reached and the cause; nothing more is sent.
TEST_F(ChartUploadTest, APlotterThatGoesMidUploadStopsItWithTheCause) {
  ChartOf(195);
  Open();
  bool gone = false;
  int64_t goneAt = 0;
  onStep = [&] {
    // The flag makes the hang-up happen once; the hook runs again at later wait steps.
    if (!gone && Sentences() >= 16) {
      gone = true;
      goneAt = clock.monotonic;
      pty.Hangup();
    }
  };
  // The total in the message is 205, not 195, as it counts the entries of the joined lines. The
  // expected text stops at the bracket, after which the cause follows.
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the current chart view to the GPS ?")
      .Expect(prompt::Answer::Yes, "Start uploading 195 points and")
      .Expect(prompt::Answer::Ok,
              "Check the connection with the GPS device\rThe upload stopped at point 17 of 205 (line: 01 point: 17 "
              "= A00017): the device went away (");
  form->SendvisiblecharttoGPSClick();
  EXPECT_TRUE(gone);
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(Sentences(), 16u);
  // Measured on the fake clock, so it limits the waiting the upload asks for and does not depend
  // on the speed of the machine.
  EXPECT_LT(clock.monotonic - goneAt, 2000);
  EXPECT_EQ(prompt.Records().back().kind, prompt::Kind::Error);
  EXPECT_FALSE(form->SerialPortNG1->Active());
  EXPECT_EQ(WaitForm, nullptr);
}

TEST_F(ChartUploadTest, SendsTheViewAndASecondSendMeanwhileDoesNothing) {
  ChartOf(250);
  Open();
  bool tried = false;
  onStep = [&] {
    // The flag is set before the click, so a wait inside the second send could not start a third.
    // No answers are queued for it, so a second start would also use up those meant for the first.
    if (!tried && Sentences() > 3) {
      tried = true;
      form->SendvisiblecharttoGPSClick();  // a second send inside the first does nothing
    }
  };
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the current chart view to the GPS ?")
      .Expect(prompt::Answer::Yes, "Start uploading 250 points and")
      // The joined lines repeat their junctions: more entries than the cap.
      .Expect(prompt::Answer::Ok, "Upload limit reached: ");
  form->SendvisiblecharttoGPSClick();
  received += pty.Read(100);
  EXPECT_TRUE(form->CableConnected);
  // The 263 entries are cut off at the limit, so exactly 250 sentences go out before the message.
  EXPECT_EQ(Sentences(), 250u);
  EXPECT_TRUE(tried);
  EXPECT_FALSE(form->SerialPortNG1->Active());
  EXPECT_EQ(form->MessagePanel->text().left(6), "send :");
  EXPECT_TRUE(form->close());
}

// The progress window's Cancel, its close and the chart window's close or
// Escape each stop the upload after the point being sent and say how many
// went; the progress window stays until then, and the chart window closes
// after.
TEST_F(ChartUploadTest, CancelStopsAfterThePointAndSaysHowManyWent) {
  const struct {
    const char* name;
    std::function<void(TChartForm*)> cancel;
  } ways[] = {
      {"Cancel",
       [](TChartForm*) {
         ASSERT_TRUE(WaitForm);
         WaitForm->CancelButton->click();
       }},
      {"closing the progress window",
       [](TChartForm*) {
         ASSERT_TRUE(WaitForm);
         // The close is refused and only asks for the stop: the window has to stay until the
         // upload has wound up.
         EXPECT_FALSE(WaitForm->close());
         EXPECT_TRUE(WaitForm->isVisible());
       }},
      {"closing the chart", [](TChartForm* f) { EXPECT_FALSE(f->close()); }},
      {"Escape on the chart", [](TChartForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
  };
  for (const auto& way : ways) {
    // Fresh stores for each way, as ChartOf adds to what is there. The bytes received are cleared
    // as well, because Sentences counts from the start of the string.
    ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
    ChartLines = std::make_unique<TRouteClass>(false, "", 1);
    ChartOf(250);
    received.clear();
    Open();
    bool asked = false;
    onStep = [&] {
      // Acting when the tenth sentence appears fixes the result: that point is completed, no
      // further one begins, and the message says 10 of 250.
      if (!asked && Sentences() == 10) {
        asked = true;
        ASSERT_TRUE(WaitForm);
        EXPECT_TRUE(WaitForm->CancelButton->isVisible()) << way.name;
        way.cancel(form);
      }
    };
    prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the current chart view to the GPS ?")
        .Expect(prompt::Answer::Yes, "Start uploading 250 points and")
        .Expect(prompt::Answer::Ok, "Upload cancelled: 10 of 250 points sent");
    form->SendvisiblecharttoGPSClick();
    received += pty.Read(100);
    EXPECT_TRUE(asked) << way.name;
    EXPECT_EQ(prompt.Pending(), 0u) << way.name;
    EXPECT_EQ(Sentences(), 10u) << way.name;
    EXPECT_EQ(WaitForm, nullptr) << way.name;
    EXPECT_FALSE(form->SerialPortNG1->Active()) << way.name;
    // The same close that was refused during the upload succeeds once it has ended.
    EXPECT_TRUE(form->close()) << way.name;
    delete form;
    form = nullptr;
  }
}

}  // namespace

namespace {

TEST(LineChartGraticule, LabelsTheEdgeWouldCutAreLeftOut) {
  // The graticule on a plot the chart's size: every label drawn lies wholly
  // inside, measured apart from the sink's own answer; the others are left
  // out, the lines stay.
  struct OnPlot final : PlotSink {
    TWPPlot& plot;
    std::vector<std::pair<std::string, QRect>> texts;
    int lines = 0;
    explicit OnPlot(TWPPlot& p) : plot(p) {}
    void Clear() override {}
    void SetScale(double w, double e, double s, double n) override { plot.SetScale(0, w, e, s, n, 0); }
    void LineStyle(int32_t, int32_t, int32_t) override {}
    // Passed on to the plot because font, size and alignment decide how large a label is and where
    // it lies.
    void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
      plot.SetTextStyle(font, style, 0, size, colour, vAlign);
    }
    void TextAlign(int32_t hAlign) override { plot.TextHAlign = hAlign; }
    void MarkerStyle(int32_t, int32_t, double) override {}
    void Line(double, double, double, double) override { ++lines; }
    void Marker(double, double) override {}
    void Arrow(double, double, double, double) override {}
    // Works out the label's cell from the font metrics and the text origin instead of calling
    // TextCell, which TextInside relies on. A wrong answer there would otherwise confirm itself.
    void Text(const std::string& text, double x, double y) override {
      double dx = x, dy = y;
      plot.WorldToDevice(dx, dy);
      const QFontMetrics fm(plot.CanvasFont, &box().Canvas());
      const int w = fm.horizontalAdvance(QString::fromLatin1(text.c_str())), h = fm.height();
      int32_t left = 0, top = 0;
      PlotTextOrigin(PlotPixel(dx), PlotPixel(dy), w, h, plot.TextHAlign, plot.TextVAlign, left, top);
      texts.emplace_back(text, QRect(left, top, w, h));
    }
    bool TextInside(const std::string& text, double x, double y) override {
      const QRect cell = plot.TextCell(text, x, y);
      return QRect(0, 0, plot.DeviceWidth, plot.DeviceHeight).contains(cell);
    }
    bool TextColumns(const std::string& text, double x, double y, int32_t& left, int32_t& right) override {
      const QRect cell = plot.TextCell(text, x, y);
      left = cell.left();
      right = cell.right();
      return !cell.isEmpty();
    }
    // A function with a static inside, as a local class cannot have static data members. The box
    // is made at first use, when the application object that a widget needs exists.
    static TPaintBox& box() {
      static TPaintBox b;
      b.resize(558, 558);
      return b;
    }
  };
  // The cases include a view across both the equator and Greenwich, where the signs change, and
  // high latitudes up to 78.2 at several zooms.
  struct Case {
    double lat, lon;
    int32_t zoom;
  } cases[] = {{57.9976, 11.7512, 4}, {57.9976, 11.7512, 5}, {53.1, 4.9, 3}, {0.02, -0.03, 6},
               {64.0, -21.9, 5},       {64.0, -21.9, 6},       {69.5, 18.9, 6}, {69.5, 18.9, 5},
               {78.2, 15.6, 5},        {78.2, 15.6, 6},        {78.2, 15.6, 4}};
  for (const Case& c : cases) {
    TWPPlot plot(&OnPlot::box());
    OnPlot sink(plot);
    const LineChartExtent e = ChartExtentOf(c.lat, c.lon, c.zoom);
    DrawGraticule(sink, e, c.zoom);
    EXPECT_GT(sink.lines, 2) << c.zoom;
    // Also guarantees that there is a last text for the search of the foot labels below.
    EXPECT_GE(sink.texts.size(), 2u) << c.zoom;
    for (const auto& [text, cell] : sink.texts)
      EXPECT_TRUE(QRect(0, 0, 558, 558).contains(cell)) << c.lat << " " << c.zoom << " " << text;
    // The meridians' labels along the foot, west to east: a blank column at
    // least between each and the next, so that none runs into another.
    std::vector<QRect> foot;
    // Relies on the drawing order: the last label drawn is one at the foot, and the labels with
    // the same top form its row.
    for (const auto& [text, cell] : sink.texts)
      if (cell.top() == sink.texts.back().second.top()) foot.push_back(cell);
    std::sort(foot.begin(), foot.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    EXPECT_GE(foot.size(), 2u) << c.lat << " " << c.zoom;
    // QRect's right is the last column inside the cell. If one label ends in column 99, the next
    // must begin at 101 or later, which leaves column 100 blank.
    for (size_t k = 1; k < foot.size(); ++k)
      EXPECT_GT(foot[k].left(), foot[k - 1].right() + 1) << c.lat << " " << c.zoom << " label " << k;
  }
}

}  // namespace
