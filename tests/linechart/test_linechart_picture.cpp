// The line chart drawn figure by figure (the extent and every layer, each
// figure with a painter of its own) and by the window's redraw, which leaves
// out figures that the wind grid paints over and the grid's figures that its
// later ones paint over, draws repeated labels from kept tables, keeps the
// picture after the track and the whole picture and adds new fixes to the first: the same picture at the zoom list's near, middle
// and far ends, after a pan, new fixes, an edit and the wind grid hidden.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ChartScene.h"
#include "core/Datalib.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"
#include "linechart/linechart.h"
#include "linechart/linechart_sinks.h"
#include "linechart/linechart_view.h"
#include "plot/plot.h"

namespace {

using StyleChange = std::function<void(TrackLayerStyle&, GribLayerStyle&)>;

// The layers' tables with a change made, for as long as it lives.
class ChangedLayerStyles {
 public:
  explicit ChangedLayerStyles(const StyleChange& change) {
    TrackLayerStyle track = TrackLayerStyles();
    GribLayerStyle grib = GribLayerStyles();
    change(track, grib);
    override_.emplace(track, grib);
  }

 private:
  std::optional<LayerStylesOverride> override_;
};

void Scene() {
  static bool built = false;
  if (built) return;
  ChartSceneSize size;
  size.TrackPoints = 4000;
  size.Waypoints = 300;
  size.RoutePoints = 30;
  size.AisTargets = 40;
  size.GribSide = 80;
  size.CoastPoints = 3000;
  ASSERT_TRUE(BuildChartScene(size));
  GribAvailable = true;
  built = true;
}

std::unique_ptr<TChartForm> Form(int32_t zoom) {
  const ChartSceneArea a = SceneArea();
  // On the track's first row of passages.
  LineChartLat = a.North - 0.02;
  LineChartLon = a.West + 0.2;
  LineChartZoom = zoom;
  LineChartShowFlags = {true, true, true, false};
  auto form = std::make_unique<TChartForm>();
  form->HideAis = false;
  form->Prepare("test");
  return form;
}

// The plain drawing: extent and every layer, figure by figure.
QImage Plain(TChartForm& form) {
  form.SetExtent();
  form.PaintChart();
  return form.ChartPaintBox->Canvas().copy();
}

// The same pixels exactly, and a picture with figures at all.
void ExpectSame(const QImage& a, const QImage& b, const QColor& paper) {
  ASSERT_EQ(a.size(), b.size());
  int differ = 0, drawn = 0;
  const QRgb white = paper.rgb();
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p != q) ++differ;
      if (p != white) ++drawn;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(drawn, a.width() * a.height() / 200);
}

// The benchmark's scene with a track of 4,000 fixes, at the zoom given.
class LineChartPicture : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    Scene();
    BuildSceneTrack(4000);
  }
};

TEST_P(LineChartPicture, KeptPicturesAndNewFixesDrawThePlainPicture) {
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  kept->Redraw();
  const QImage first = kept->ChartPaintBox->Canvas().copy();
  ExpectSame(Plain(*plain), first, paper);
  // The coast's short steps drawn as polylines in the middle view; in the
  // far view the coast lies wholly under the wind grid and is left out.
  if (GetParam() == 3) {
    EXPECT_GT(kept->Plot->PolylineSegments(), 0);
  }
  // Under the middle and far views' wind grid lie figures to leave out, and
  // in the far view the grid's crowded figures lie under its later ones.
  if (GetParam() > 0) {
    EXPECT_GT(kept->LeftOutFigures, kept->LeftOutGribFigures);
  }
  if (GetParam() == 6) {
    EXPECT_GT(kept->LeftOutGribFigures, 0);
  }
  // Nothing changed: the kept picture.
  kept->Redraw();
  ExpectSame(first, kept->ChartPaintBox->Canvas(), paper);
  // A new view, and back: labels now from their tables; then views north,
  // where the grid's edge crosses the track.
  for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, 1}, std::pair{0, -2}}) {
    kept->Pan(dx, dy);
    plain->ChartCentreLon = kept->ChartCentreLon;
    plain->ChartCentreLat = kept->ChartCentreLat;
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
    if (GetParam() == 6 && dy == 0) {
      EXPECT_GT(kept->LeftOutGribFigures, 0);
    }
  }
  // New fixes: added to the kept picture after the track.
  for (int k = 0; k < 150; ++k) AddSceneFix(10);
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  // A waypoint renamed: drawn again.
  CurrentWaypoints->Rename(CurrentWaypoints->Oldest->Newer, "RENAMED");
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  // The wind grid hidden: what lay under it is drawn.
  kept->ShowGrib = plain->ShowGrib = false;
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  EXPECT_EQ(kept->LeftOutGribFigures, 0);
  // The chart points shown: a marker and label at each point, its segment
  // drawn after them.
  kept->ShowChartPoints = plain->ShowChartPoints = true;
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  kept->ShowChartPoints = plain->ShowChartPoints = false;
  kept->ShowGrib = plain->ShowGrib = true;
  CurrentWaypoints->Rename(CurrentWaypoints->Oldest->Newer, "WP1");
}

// Stores rebuilt as the program rebuilds them, with the same shape and other
// values, then a redraw with no view change: the plain picture.
TEST_P(LineChartPicture, StoresRebuiltInPlaceDrawThePlainPicture) {
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  const struct {
    const char* what;
    uint64_t (*rebuild)();
  } rows[] = {{"forecast", RebuildSceneForecast},
              {"waypoints", RebuildSceneWaypoints},
              {"track", RebuildSceneTrack},
              {"AIS targets", RebuildSceneAisTargets}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    kept->Redraw();
    const QImage before = kept->ChartPaintBox->Canvas().copy();
    row.rebuild();
    kept->Redraw();
    // The other values show at every zoom for the wind grid (a store moved
    // by less than a pixel draws as before).
    if (row.rebuild == RebuildSceneForecast) {
      EXPECT_FALSE(kept->ChartPaintBox->Canvas() == before) << "the new forecast is drawn";
    }
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  }
}

// Names with letters beyond ASCII, quotes, soft hyphens and every byte of
// the code page, on waypoints and targets: kept pictures and their label
// tables draw them as the plain drawing does.
TEST_P(LineChartPicture, AwkwardNamesDrawThePlainPicture) {
  std::vector<std::string> waypointNames, shipNames;
  int32_t i = 0;
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer, ++i) {
    waypointNames.push_back(p->Data.Name);
    CurrentWaypoints->Rename(p, SceneAwkwardName(i));
  }
  i = 0;
  for (TAISRec* t = AisTargets->Oldest; t; t = t->Newer, ++i) {
    shipNames.push_back(t->Report.ShipName);
    t->Report.ShipName = SceneAwkwardName(i + 3);
  }
  AisTargets->Modified = true;
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  // There and back: the second time from the labels' tables.
  for (int32_t side : {1, -1}) {
    kept->Pan(side, 0);
    plain->ChartCentreLon = kept->ChartCentreLon;
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  }
  i = 0;
  for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) CurrentWaypoints->Rename(p, waypointNames[i++]);
  i = 0;
  for (TAISRec* t = AisTargets->Oldest; t; t = t->Newer) t->Report.ShipName = shipNames[i++];
  AisTargets->Modified = true;
}

// A marker or label size changed in a layer's style table changes the
// drawing and the proofs that leave figures out alike: the kept picture is
// still the plain one, and another than before.
TEST_P(LineChartPicture, AStyleChangedInALayersTableChangesDrawingAndProofAlike) {
  const struct {
    const char* what;
    StyleChange change;
  } rows[] = {
      {"track marker", [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Size = 6; }},
      {"track label", [](TrackLayerStyle& t, GribLayerStyle&) { t.Label.Size = 2; }},
      {"wind marker", [](TrackLayerStyle&, GribLayerStyle& g) { g.Marker.Size = 6; }},
      {"wind texts", [](TrackLayerStyle&, GribLayerStyle& g) { g.Text.Size = 2; }},
      {"wind arrows", [](TrackLayerStyle&, GribLayerStyle& g) { g.Arrow = {1, 3, 14}; }},
  };
  auto reference = Form(GetParam());
  const QImage before = Plain(*reference);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ChangedLayerStyles styles(row.change);
    auto kept = Form(GetParam());
    auto plain = Form(GetParam());
    const QColor paper = kept->ChartPaintBox->Color();
    kept->Redraw();
    const QImage shown = kept->ChartPaintBox->Canvas().copy();
    // In the middle view every layer shows (the near and far ones may hold
    // no fix outside the grid).
    if (GetParam() == 3) {
      EXPECT_FALSE(shown == before);
    }
    ExpectSame(Plain(*plain), shown, paper);
    kept->Pan(1, 0);
    plain->ChartCentreLon = kept->ChartCentreLon;
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  }
  // The tables back as they were: the picture before.
  auto after = Form(GetParam());
  EXPECT_TRUE(Plain(*after) == before);
}

// Fixes arriving while the track records go into the kept picture, with the
// chart points hidden or shown: no redraw of the whole view, and the plain
// picture, for the styles as the tables hold them and for other styles the
// tables can hold (track markers of types 1 and 3, markers of size 40).
TEST_P(LineChartPicture, NewFixesGoIntoTheKeptPictureWithEveryStyleTheTablesHold) {
  const struct {
    const char* what;
    bool chartPoints;
    StyleChange change;
  } rows[] = {
      {"chart points hidden", false, [](TrackLayerStyle&, GribLayerStyle&) {}},
      {"chart points shown", true, [](TrackLayerStyle&, GribLayerStyle&) {}},
      {"track marker type 1", false, [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Type = 1; }},
      {"track marker type 3", false, [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Type = 3; }},
      {"track marker size 40", false, [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Size = 40; }},
      {"wind marker size 40", false, [](TrackLayerStyle&, GribLayerStyle& g) { g.Marker.Size = 40; }},
      {"track marker type 1, chart points", true, [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Type = 1; }},
      {"track marker size 40, chart points", true, [](TrackLayerStyle& t, GribLayerStyle&) { t.Marker.Size = 40; }},
      {"wind marker size 40, chart points", true, [](TrackLayerStyle&, GribLayerStyle& g) { g.Marker.Size = 40; }},
      // The strong arrows far wider than the pen the node before leaves.
      {"wind arrows 1 and 12 wide, chart points", true,
       [](TrackLayerStyle&, GribLayerStyle& g) {
         g.Arrow.Width = 1;
         g.StrongArrow.Width = 12;
         g.StrongForce = 3;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ChangedLayerStyles styles(row.change);
    BuildSceneTrack(4000);
    auto kept = Form(GetParam());
    auto plain = Form(GetParam());
    kept->ShowChartPoints = plain->ShowChartPoints = row.chartPoints;
    const QColor paper = kept->ChartPaintBox->Color();
    kept->Redraw();
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
    const int32_t whole = kept->WholeRedraws;
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < 40; ++k) AddSceneFix(10);
      kept->Redraw();
      ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
    }
    EXPECT_EQ(kept->WholeRedraws, whole);
  }
  BuildSceneTrack(4000);
}

// The first fixes in a view that held none set the track's styles, which
// the chart points' labels then take: the layers over the track are drawn
// again over the kept picture after it, the plain picture. So too for the
// first fixes of an empty (new or cleared) track.
TEST(LineChartTrack, TheFirstFixesInAViewRestyleTheChartPointsLabels) {
  Scene();
  for (int32_t start : {1, 0}) {
    SCOPED_TRACE(start);
    BuildSceneTrack(start);
    double lat = 0, lon = 0;
    NextSceneFix(lat, lon);
    LineChartLat = lat;
    LineChartLon = lon;
    LineChartZoom = 3;
    LineChartShowFlags = {true, true, true, false};
    TChartForm kept, plain;
    for (TChartForm* f : {&kept, &plain}) {
      f->HideAis = false;
      f->ShowChartPoints = true;
      f->Prepare("test");
    }
    const QColor paper = kept.ChartPaintBox->Color();
    kept.Redraw();
    TrackCache cache;
    ASSERT_TRUE(TrackFiguresInView(kept.Extent, cache).empty());
    ExpectSame(Plain(plain), kept.ChartPaintBox->Canvas(), paper);
    const int32_t whole = kept.WholeRedraws;
    for (int k = 0; k < 3; ++k) {
      AddSceneFix();
      kept.Redraw();
      ExpectSame(Plain(plain), kept.ChartPaintBox->Canvas(), paper);
    }
    EXPECT_FALSE(TrackFiguresInView(kept.Extent, cache).empty());
    EXPECT_EQ(kept.WholeRedraws, whole);
  }
  BuildSceneTrack(4000);
}

// A window's first view proves about as many figures painted over as a
// later view of the same place, whose labels have their tables from the
// views before (a text met too seldom here for tables may have earned them
// in a view before).
TEST_P(LineChartPicture, AFirstViewLeavesOutWhatALaterViewLeavesOut) {
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  // A plot that has drawn nothing yet, with nothing kept from plots before.
  TWPPlot::ForgetKeptFigures();
  kept->Plot = std::make_unique<TWPPlot>(kept->ChartPaintBox);
  kept->Pan(1, 0);
  const int32_t first = kept->LeftOutFigures, firstGrib = kept->LeftOutGribFigures;
  plain->ChartCentreLon = kept->ChartCentreLon;
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  kept->Pan(-1, 0);
  kept->Pan(1, 0);
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  EXPECT_GE(first, kept->LeftOutFigures - kept->LeftOutFigures / 1000);
  EXPECT_GE(firstGrib, kept->LeftOutGribFigures - kept->LeftOutGribFigures / 1000);
  if (GetParam() > 0) {
    EXPECT_GT(first, firstGrib);
  }
}

TEST(LineChartPlainDrawing, TheSwitchDrawsEveryViewPlain) {
  // With ZORVANT_PLAIN_DRAWING=1 a redraw leaves nothing out and makes no
  // label tables: the plain picture.
  Scene();
  BuildSceneTrack(4000);
  ASSERT_EQ(setenv("ZORVANT_PLAIN_DRAWING", "1", 1), 0);
  auto form = Form(3);
  auto plain = Form(3);
  const QColor paper = form->ChartPaintBox->Color();
  form->Redraw();
  form->Redraw();
  EXPECT_EQ(form->LeftOutFigures, 0);
  EXPECT_EQ(form->Plot->LabelTablesMade(), 0);
  unsetenv("ZORVANT_PLAIN_DRAWING");
  ExpectSame(Plain(*plain), form->ChartPaintBox->Canvas(), paper);
}

// A window opened again (a new plot) draws its first view from the label
// tables the window before made: none made again, the same picture.
TEST_P(LineChartPicture, AWindowOpenedAgainDrawsFromTheTablesMadeBefore) {
  TWPPlot::ForgetKeptFigures();
  auto first = Form(GetParam());
  const int64_t made = first->Plot->LabelTablesMade();
  first.reset();
  auto again = Form(GetParam());
  auto plain = Form(GetParam());
  ExpectSame(Plain(*plain), again->ChartPaintBox->Canvas(), again->ChartPaintBox->Color());
  if (GetParam() > 0) {
    EXPECT_GT(made, 0);
  }
  EXPECT_EQ(again->Plot->LabelTablesMade(), 0);
  EXPECT_EQ(again->Plot->StampFailures(), 0);
}

// A track crowded onto few pixels, with no wind grid over it: the track's
// figures are proven under its later ones, and what its earlier figures set
// proves nothing of a later one.
TEST(LineChartTrack, ACrowdedTrackAloneDrawsThePlainPicture) {
  Scene();
  BuildSceneTrack(40000);
  auto kept = Form(5);
  auto plain = Form(5);
  kept->ShowGrib = plain->ShowGrib = false;
  kept->HideWaypoints = plain->HideWaypoints = true;
  const QColor paper = kept->ChartPaintBox->Color();
  // There and back: the second time with the labels' tables.
  for (int32_t side : {1, -1, 1}) {
    kept->Pan(side, 0);
    plain->ChartCentreLon = kept->ChartCentreLon;
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  }
  EXPECT_GT(kept->LeftOutFigures, 0);
  BuildSceneTrack(4000);
}

// Stores edited in place (same store, same count, same records) and marked
// changed, as every edit path marks them: the kept pictures must not be
// shown again, the edited picture is drawn.
TEST(LineChartEdits, InPlaceEditsOfWhatTheLayersDrawFromAreDrawn) {
  Scene();
  BuildSceneTrack(4000);
  auto kept = Form(3);
  auto plain = Form(3);
  const QColor paper = kept->ChartPaintBox->Color();
  kept->Redraw();
  const QImage before = kept->ChartPaintBox->Canvas().copy();
  TGRIBRec* rec = CurrentGrib->FindByForecast(kept->SelectedGrib);
  ASSERT_TRUE(rec && rec->values);
  const double lat = kept->ChartCentreLat, lon = kept->ChartCentreLon;
  struct Edit {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Edit> edits = {
      {"one wind value in the view",
       [&] {
         for (GribValue& v : *rec->values) {
           double nodeLat = 0, nodeLon = 0;
           GribNodePosition(*rec, static_cast<int32_t>(&v - rec->values->data()) + 1, nodeLat, nodeLon);
           if (std::fabs(nodeLat - lat) < 0.01 && std::fabs(nodeLon - lon) < 0.02) {
             v.X = -v.X + 7;
             return;
           }
         }
         FAIL() << "no wind node near the centre";
       }},
      {"every waypoint comment", [] {
         for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) p->Data.Comment += " green";
       }},
      {"every waypoint's latitude text", [&] {
         for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) {
           char ns = p->Data.Pos.NS;
           p->Data.Pos.Lat = DegreesToPosText(ns, lat);
         }
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const auto grid = *rec->values;
    std::vector<WayPointRec> points;
    for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) points.push_back(p->Data);
    edit.apply();
    CurrentGrib->ValuesChanged();
    CurrentWaypoints->SetModified();
    kept->Redraw();
    const QImage edited = kept->ChartPaintBox->Canvas().copy();
    EXPECT_FALSE(edited == before) << "the edit changes the picture";
    ExpectSame(Plain(*plain), edited, paper);
    *rec->values = grid;
    size_t k = 0;
    for (TWayPointRec* p = CurrentWaypoints->Oldest; p; p = p->Newer) p->Data = points[k++];
    CurrentGrib->ValuesChanged();
    CurrentWaypoints->SetModified();
    kept->Redraw();
    ExpectSame(before, kept->ChartPaintBox->Canvas(), paper);
  }
}

// The grid's labels keep clear of the wind's texts drawn over them, at every
// zoom and over the whole wind grid of the scene, the cells measured on the
// window's own plot; every parallel whose label fits at its place beside
// the west edge is labelled there, and labels that meet the wind there
// slide along their lines where they fit.
TEST(LineChartGraticule, GridLabelsKeepClearOfTheWindsTexts) {
  Scene();
  BuildSceneTrack(4000);
  auto form = Form(2);
  // Records the cell of every text as the plot measures it and the lines,
  // and draws nothing.
  struct Watch final : ForwardingSink {
    explicit Watch(PlotSink& to) : ForwardingSink(to) {}
    struct Cell {
      std::string text;
      double x, y;
      QRect rect;
    };
    std::vector<Cell> cells;
    std::vector<double> parallels, meridians;
    void Line(double x1, double y1, double x2, double y2) override {
      if (y1 == y2) parallels.push_back(y1);
      else if (x1 == x2) meridians.push_back(x1);
    }
    void Marker(double, double) override {}
    void Arrow(double, double, double, double) override {}
    // Each text measured once in a style, its cell moved with its anchor's
    // pixel.
    std::map<std::string, QRect> about;
    void TextStyle(int32_t font, int32_t style, double size, int32_t colour, int32_t vAlign) override {
      about.clear();
      to_.TextStyle(font, style, size, colour, vAlign);
    }
    void TextAlign(int32_t hAlign) override {
      about.clear();
      to_.TextAlign(hAlign);
    }
    void Text(const std::string& text, double x, double y) override {
      int32_t l = 0, t = 0, r = 0, b = 0, px = 0, py = 0;
      ASSERT_TRUE(to_.DevicePixel(x, y, px, py));
      auto [at, made] = about.try_emplace(text);
      if (made) {
        ASSERT_TRUE(to_.TextBox(text, x, y, l, t, r, b));
        at->second = QRect(QPoint(l, t), QPoint(r, b)).translated(-px, -py);
      }
      cells.push_back({text, x, y, at->second.translated(px, py)});
    }
  };
  const ChartSceneArea a = SceneArea();
  int32_t labels = 0, windows = 0, fitting = 0, slid = 0;
  for (int32_t zoom = 0; zoom <= 6; ++zoom)
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE("zoom " + std::to_string(zoom) + " window " + std::to_string(i) + " " + std::to_string(j));
        const LineChartExtent e =
            ChartExtentOf(a.South + (a.North - a.South) * (i + 0.5) / 5, a.West + (a.East - a.West) * (j + 0.5) / 5, zoom);
        LineChartLayers layers;
        layers.ZoomIndex = zoom;
        layers.ShowGrib = true;
        layers.SelectedGrib = kSceneForecast;
        const std::vector<GribNodeFigures> wind = GribNodesInView(e, layers);
        if (wind.empty()) continue;
        ++windows;
        WPPlotSink plot(*form->Plot);
        Watch grid(plot), over(plot);
        DrawGraticule(grid, e, zoom, &wind);
        PaintGribLayer(over, wind);
        // The wind's cells by their top row, for the cells that meet a rectangle.
        std::vector<QRect> windCells;
        int maxHeight = 0;
        for (const auto& c : over.cells) {
          windCells.push_back(c.rect);
          maxHeight = std::max(maxHeight, c.rect.height());
        }
        auto byTop = [](const QRect& p, const QRect& q) { return p.top() < q.top(); };
        std::sort(windCells.begin(), windCells.end(), byTop);
        auto underWind = [&](const QRect& r) {
          auto it = std::lower_bound(windCells.begin(), windCells.end(), QRect(0, r.top() - maxHeight, 1, 1), byTop);
          for (; it != windCells.end() && it->top() <= r.bottom(); ++it)
            if (it->intersects(r)) return true;
          return false;
        };
        for (const auto& label : grid.cells) {
          ++labels;
          EXPECT_FALSE(underWind(label.rect)) << label.text << " under a wind text";
        }
        // A parallel's label at its place, in the labels' style.
        const double x = e.West + 0.00625 * (e.East - e.West), foot = e.South + 0.025 * (e.North - e.South);
        plot.TextStyle(0, 0, 2, 7, 1);
        plot.TextAlign(1);
        for (double lat : grid.parallels) {
          const std::string label = GridLabel(lat);
          int32_t l = 0, t = 0, r = 0, b = 0;
          if (!plot.TextInside(label, x, lat) || !plot.TextBox(label, x, lat, l, t, r, b)) continue;
          const QRect here(QPoint(l, t), QPoint(r, b));
          if (underWind(here)) continue;
          ++fitting;
          EXPECT_TRUE(std::any_of(grid.cells.begin(), grid.cells.end(),
                                  [&](const auto& c) { return c.text == label && c.x == x && c.y == lat; }))
              << label << " fits at its place";
        }
        // A label off its place stays on its line.
        for (const auto& c : grid.cells) {
          if (c.x == x || c.y == foot) continue;
          ++slid;
          EXPECT_TRUE(c.text == GridLabel(c.y) || c.text == GridLabel(c.x)) << c.text;
        }
      }
  EXPECT_GT(windows, 100);
  EXPECT_GT(labels, 3 * windows);
  EXPECT_GT(fitting, windows);
  EXPECT_GT(slid, windows / 4);
}

// The chart points shown where the coast's labels pile up round the view's
// centre: the labels and markers proven painted over by the later ones and
// by the wind grid are left out without being laid out, and every view is
// the plain one, when the points are switched on, after pans there and back,
// after new fixes, and with the grid hidden.
TEST_P(LineChartPicture, PiledUpChartPointsLeaveOutTheLabelsPaintedOver) {
  const ChartSceneArea a = SceneArea();
  auto centred = [&](TChartForm& form) {
    form.ChartCentreLat = (a.North + a.South) / 2;
    form.ChartCentreLon = (a.West + a.East) / 2;
  };
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  centred(*kept);
  centred(*plain);
  kept->Redraw();
  const int64_t failures = kept->Plot->StampFailures();
  kept->ShowChartPointsClick();
  plain->ShowChartPoints = true;
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  // The grid and the view as the redraw before left them: its proofs kept.
  EXPECT_EQ(kept->KeptGridProofs, 1);
  const int32_t shown = kept->LeftOutChartLabels, wholeLines = kept->LeftOutChartLines;
  if (GetParam() > 0) {
    EXPECT_GT(shown, 100);
  }
  // At the far zoom nearly every line lies wholly under the grid by its
  // labels' ink: left out whole (149 of some 158 alone in a process, 130
  // after the other tests' tables; a box from the text's reach gives < 110).
  if (GetParam() == 6) {
    EXPECT_GT(wholeLines, 120);
  }
  for (int32_t side : {1, -1, -1, 1}) {
    kept->Pan(side, 0);
    plain->ChartCentreLon = kept->ChartCentreLon;
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
    if (GetParam() > 0) {
      EXPECT_GT(kept->LeftOutChartLabels, 0);
    }
    if (GetParam() == 6) {
      EXPECT_GT(kept->LeftOutChartLines, 10);
    }
  }
  // Back at the first view a line may be left out whole where its labels
  // were proven one by one, or the other way (the grid's tables made by
  // then): the counts need not be the first view's.
  // New fixes at the centre: drawn into the kept picture, the chart lines'
  // figures over them drawn again from the tape.
  const int32_t whole = kept->WholeRedraws;
  for (int k = 0; k < 3; ++k) {
    AddSceneFix();
    kept->Redraw();
    ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  }
  EXPECT_EQ(kept->WholeRedraws, whole);
  // Names of other characters among them: those labels proven by their
  // reach, and drawn as ever.
  std::vector<std::pair<TWayPointRec*, std::string>> renamed;
  int32_t i = 0;
  for (TWayPointRec* p = ChartPoints->Oldest; p; p = p->Newer)
    if (++i % 5 == 0) renamed.emplace_back(p, p->Data.Name);
  for (size_t k = 0; k < renamed.size(); ++k)
    ChartPoints->Rename(renamed[k].first, k % 2 ? SceneAwkwardName(static_cast<int32_t>(k)) : "wp " + std::to_string(k));
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  for (auto& [p, name] : renamed) ChartPoints->Rename(p, name);
  // The points hidden and shown again after the edits: the grid's proofs
  // of that view kept.
  const int32_t keptProofs = kept->KeptGridProofs;
  kept->ShowChartPointsClick();
  kept->ShowChartPointsClick();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  EXPECT_EQ(kept->KeptGridProofs, keptProofs + 2);
  // Without the grid: proven by the later chart figures alone.
  kept->ShowGrib = plain->ShowGrib = false;
  kept->Redraw();
  ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
  EXPECT_EQ(kept->Plot->StampFailures(), failures);
  if (GetParam() > 0) {
    EXPECT_GT(kept->Plot->LabelsChecked(), 0);
  }
  BuildSceneTrack(4000);
}

// Where the grid's figures crowd, at the far zoom only (a sweep takes long).
class LineChartSweep : public LineChartPicture {};

// Chart lines of one to three points, with names of wide and narrow
// letters, digits and "-" of 1 to 10 characters, swept a pixel at a time
// over the wind grid's edges and the gaps between its figures, with nothing
// else drawn: the lines left out whole are those wholly painted over, so
// the picture is the plain one in every sweep, and many are left out.
TEST_P(LineChartSweep, ChartLinesSweptOverTheGridsEdgesLeaveOutOnlyWhatIsPaintedOver) {
  const ChartSceneArea a = SceneArea();
  // The scene's chart stores put back however the test ends.
  struct SceneStores {
    std::unique_ptr<TWayPointClass> points = std::move(ChartPoints);
    std::unique_ptr<TRouteClass> lines = std::move(ChartLines);
    ~SceneStores() {
      ChartPoints = std::move(points);
      ChartLines = std::move(lines);
    }
  } scene;
  auto kept = Form(GetParam());
  auto plain = Form(GetParam());
  const QColor paper = kept->ChartPaintBox->Color();
  for (TChartForm* f : {kept.get(), plain.get()}) {
    f->ShowTrack = false;
    f->HideWaypoints = true;
    f->HideAis = true;
    f->ShowChartPoints = true;
  }
  // The whole grid in view; cells round it and over it, a line in each,
  // its first point moved through every pixel of the cell in x and through
  // the cell's rows in y: every pixel offset from the cover's edges, inside
  // and out. The lines overlap: the later ones' figures cover too.
  constexpr int32_t kCellW = 42, kCellH = 3, kSteps = kCellW;
  // Of the characters the labels' glyph bits take: the line's box from its
  // labels' ink.
  const std::string letters = "WMI1-08TJ4L-Q7";
  int32_t placed = 0, wholeOut = 0;
  kept->ChartCentreLat = plain->ChartCentreLat = (a.North + a.South) / 2;
  kept->ChartCentreLon = plain->ChartCentreLon = (a.West + a.East) / 2;
  ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
  ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  kept->Redraw();
  const PlotWindow w = kept->Plot->Window;
  const int32_t width = kept->Plot->DeviceWidth, height = kept->Plot->DeviceHeight;
  double west = a.West, north = a.North, east = a.East, south = a.South;
  ASSERT_TRUE(PlotWorldToDevice(w, width, height, west, north));
  ASSERT_TRUE(PlotWorldToDevice(w, width, height, east, south));
  const QRect around(QPoint(PlotPixel(west) - 140, PlotPixel(north) - 80),
                     QPoint(PlotPixel(east) + 80, PlotPixel(south) + 60));
  ASSERT_TRUE(QRect(0, 0, width, height).contains(around));
  {
    for (int32_t step = 0; step < kSteps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      auto points = std::make_unique<TWayPointClass>(false, "", 1);
      auto lines = std::make_unique<TRouteClass>(false, "", 1);
      int32_t number = 0, cell = 0;
      for (int32_t cy = around.top(); cy < around.bottom(); cy += kCellH)
        for (int32_t cx = around.left(); cx < around.right(); cx += kCellW, ++cell) {
          const int32_t ox = step, oy = (step * 5 + cell) % kCellH;
          TRouteRec l;
          ClearRoute(l);
          l.Number = cell + 1;
          l.Name = RouteNumberName(cell + 1);
          l.Points = std::make_unique<TIntList>();
          const int32_t count = 1 + (cell % 5 == 4) + (cell % 10 == 9);
          for (int32_t k = 0; k < count; ++k) {
            std::string name;
            const size_t length = 1 + (cell * 3 + step + k) % 10;
            for (size_t c = 0; c < length; ++c) name += letters[(cell + step * 5 + c * 3 + k) % letters.size()];
            // The pixel's centre in the world.
            const double px = cx + ox + 5 * k + 0.25, py = cy + oy + 3 * k + 0.25;
            TWayPointRec p;
            ClearWaypoint(p);
            p.Number = ++number;
            p.Data.Name = name;
            p.Data.Pos = LatLonToPosition(w.ymax - py / height * (w.ymax - w.ymin),
                                          w.xmin + px / width * (w.xmax - w.xmin));
            points->Add(p);
            l.Points->Add(l.Points->MaxKey() + 1, number);
          }
          lines->Add(l);
          ++placed;
        }
      ChartPoints = std::move(points);
      ChartLines = std::move(lines);
      kept->Redraw();
      ExpectSame(Plain(*plain), kept->ChartPaintBox->Canvas(), paper);
      wholeOut += kept->LeftOutChartLines;
      if (HasFailure()) break;
    }
  }
  // Many lines left out whole, and most drawn: the sweep crosses the
  // cover's edges.
  EXPECT_GT(wholeOut, kSteps) << placed << " lines placed";
  EXPECT_LT(wholeOut, placed / 2) << placed << " lines placed";
}

INSTANTIATE_TEST_SUITE_P(Zooms, LineChartPicture, ::testing::Values(0, 3, 6),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "Zoom" + std::to_string(i.param); });
INSTANTIATE_TEST_SUITE_P(Far, LineChartSweep, ::testing::Values(6));

}  // namespace
