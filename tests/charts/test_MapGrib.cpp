// A forecast loaded or cleared in the raster chart window and from the main
// window's menu, with the raster chart and the line chart open: each window
// shows its plain drawing afterwards, no arrow of a forecast that is gone.
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <memory>

#include "ChartFolders.h"
#include "ChartWindowState.h"
#include "ChartScene.h"
#include "QtTestSupport.h"
#include "charts/MapCanvas.h"
#include "charts/MapDraw.h"
#include "charts/map.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "linechart/linechart.h"
#include "plot/plot.h"
#include "ui/waitcursor.h"

namespace {

// The raster chart: 800 x 600 pixels over the scene's area.
constexpr int kChartW = 800, kChartH = 600;

class BothCharts : public ::testing::Test {
 protected:
  void SetUp() override {
    ChartSceneSize size;
    size.TrackPoints = 300;
    size.Waypoints = 40;
    size.RoutePoints = 8;
    size.AisTargets = 6;
    size.GribSide = 7;
    size.CoastPoints = 200;
    ASSERT_TRUE(BuildChartScene(size));
    // The scene's forecast under a dump name of the test's folder.
    records_.assign(CurrentGrib->Records().begin(), CurrentGrib->Records().end());
    Forecast(false);
    GribAvailable = true;
    MapShowFlags = {true, true, true, true};
    const ChartSceneArea a = SceneArea();
    QImage chart(kChartW, kChartH, QImage::Format_RGB888);
    chart.fill(QColor(200, 220, 255));
    ASSERT_TRUE(chart.save(QString::fromStdString(dir.file("chart.bmp"))));
    const std::string ini = "[chart.bmp]\r\nMapName=chart.bmp\r\nscaletype=0\r\nxpixels=800\r\nypixels=600\r\nx0=" +
                            std::to_string(a.West) + "\r\nxscale=" + std::to_string((a.East - a.West) / kChartW) +
                            "\r\ny0=" + std::to_string(a.North) +
                            "\r\nyscale=" + std::to_string((a.North - a.South) / kChartH) +
                            "\r\nzoomindex=5\r\nhs=800\r\nvs=600\r\n";
    ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), ini));

    map = new TMapForm;
    map->MapImage->setFixedSize(400, 300);
    map->show();
    CurrentMap.MapWindowOpen = 1;
    Pump(20);
    map->Timer1Timer();
    map->LoadChart(CurrentMap, dir.file("chart.bmp"));
    ASSERT_EQ(CurrentMap.Calibrated, 1);

    LineChartLat = (a.North + a.South) / 2;
    LineChartLon = (a.West + a.East) / 2;
    LineChartZoom = 4;
    LineChartShowFlags = {true, true, true, false};
    line = std::make_unique<TChartForm>();
    line->Prepare("test");
    ASSERT_TRUE(line->ShowGrib);
  }
  void TearDown() override {
    line.reset();
    if (map) {
      map->close();
      delete map;
    }
    CurrentGrib.reset();
    GribAvailable = false;
    MapShowFlags = ShowFlagsRec{};
  }

  // The forecast store made anew as the GRIB loader makes it, its values
  // other than before when swapped.
  void Forecast(bool swapped) {
    std::vector<TGRIBRec> records = records_;
    CurrentGrib.reset();
    CurrentGrib = std::make_unique<TGRIBClass>(dir.file("ZORVANT_grib.dat"), false);
    for (TGRIBRec& r : records) {
      if (swapped)
        for (GribValue& v : *r.values) std::swap(v.X, v.Y);
      CurrentGrib->Add(r);
    }
    GribAvailable = true;
  }

  // Each window's picture against its plain drawing; with arrows when a
  // forecast is shown.
  void ExpectPlainPictures(const char* what) {
    SCOPED_TRACE(what);
    const QImage raster = map->MapImage->Canvas().copy();
    QImage plain(raster.size(), QImage::Format_RGB32);
    {
      ChartBackground background;
      QtChartCanvas canvas(plain, &map->Chart, 1, background, true);
      const MapWindowState state = map->DrawState();
      TMapDrawing(canvas, CurrentMap, state).PaintChart();
    }
    EXPECT_TRUE(raster == plain) << "the raster chart";
    const QImage lineChart = line->ChartPaintBox->Canvas().copy();
    line->SetExtent();
    line->PaintChart();
    EXPECT_TRUE(lineChart == line->ChartPaintBox->Canvas()) << "the line chart";
  }

  TempDir dir;
  ChartFolders folders{dir.path(), dir.path()};
  ChartWindowState chartState;
  ScriptedPrompt prompts;
  QPointer<TMapForm> map;
  std::unique_ptr<TChartForm> line;

 private:
  std::vector<TGRIBRec> records_;
};

TEST_F(BothCharts, LoadAndClearInTheChartWindowAndFromTheMainWindow) {
  const QImage first = map->MapImage->Canvas().copy();
  ExpectPlainPictures("opened");
  // The raster chart's "Load GRIB": a newer forecast of the same grid.
  prompts.ModalAnswer([&](void*) {
    Forecast(true);
    return 0;
  });
  map->LoadGribClick();
  EXPECT_FALSE(map->MapImage->Canvas() == first) << "the new arrows are shown";
  ExpectPlainPictures("loaded in the chart window");
  // Its "Clear GRIB data".
  prompts.Expect(prompt::Answer::Yes, "Delete GRIB data");
  map->ClearGribClick();
  EXPECT_EQ(CurrentGrib, nullptr);
  EXPECT_EQ(map->GRIBListBox->count(), 0);
  ExpectPlainPictures("cleared in the chart window");

  // What the main window's "Load GRIB file" and "Clear data files" run.
  prompts.ModalAnswer([&](void*) {
    Forecast(true);
    return 0;
  });
  RunGribLoader(nullptr);
  EXPECT_EQ(map->GRIBListBox->count(), 1);
  ExpectPlainPictures("loaded from the main window");
  prompts.Expect(prompt::Answer::Yes, "Delete GRIB data");
  ClearGribData();
  ExpectPlainPictures("cleared from the main window");
}

}  // namespace
