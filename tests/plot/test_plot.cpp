#include "plot/plot.h"
#include "plot/plot_batch.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "QtTestSupport.h"
#include "plot/syntax.h"

namespace {

// ---------------------------------------------------------------------------
// Plain arithmetic.

TEST(PlotArithmetic, WorldToDeviceTable) {
  const PlotWindow w{0, 10, 0, 10, 0, 0};
  struct Case {
    double x, y, dx, dy;
  };
  const Case cases[] = {
      {5, 5, 100, 50},    {0, 10, 0, 0},        {10, 0, 200, 100},
      {2.5, 7.5, 50, 25}, {-5, 20, -100, -100},  // outside the window: off the device, no clamp
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    ASSERT_TRUE(PlotWorldToDevice(w, 200, 100, x, y));
    EXPECT_DOUBLE_EQ(x, c.dx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(y, c.dy) << c.x << "," << c.y;
  }
  // A window spanning a chart: longitude across, latitude up.
  const PlotWindow chart{4.716666, 5.283333, 52.833333, 53.166666, 0, 0};
  double x = 5.0, y = 53.0;
  ASSERT_TRUE(PlotWorldToDevice(chart, 558, 558, x, y));
  EXPECT_NEAR(x, 279.0, 0.01);
  EXPECT_NEAR(y, 279.0, 0.01);
}

TEST(PlotArithmetic, InvalidWindowsLeaveThePointAlone) {
  EXPECT_TRUE(PlotWindowIsValid(0, 1e-6, 0, 1e-6));
  const PlotWindow invalid[] = {{},
                                {1, 1, 0, 10, 0, 0},
                                {0, 10, 3, 3 + 1e-7, 0, 0},
                                {0, NAN, 0, 1, 0, 0},
                                {0, INFINITY, 0, 1, 0, 0},
                                {-INFINITY, 0, 0, 1, 0, 0},
                                {0, 1, 0, INFINITY, 0, 0}};
  for (const PlotWindow& w : invalid) {
    double x = 3, y = 4;
    EXPECT_FALSE(PlotWorldToDevice(w, 200, 100, x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
  }
}

TEST(PlotArithmetic, PixelsTruncateTowardsZero) {
  EXPECT_EQ(PlotPixel(99.99), 99);
  EXPECT_EQ(PlotPixel(-3.9), -3);
  EXPECT_EQ(PlotPixel(-0.5), 0);
  EXPECT_EQ(PlotPixel(NAN), 0);
  // Far off the device: clamped where the painter's arithmetic still holds.
  EXPECT_EQ(PlotPixel(1e20), 10000000);
  EXPECT_EQ(PlotPixel(-1e20), -10000000);
  EXPECT_EQ(PlotPixel(INFINITY), 10000000);
  EXPECT_EQ(PlotPixel(9999999.5), 9999999);
}

TEST(PlotArithmetic, PaletteScreenAndPrinter) {
  PlotColourRec c;
  ResolvePlotColour(1, false, c);
  EXPECT_EQ(c.Name, "WHITE");
  EXPECT_EQ(c.Colour, 0xFFFFFF);
  EXPECT_EQ(c.AltIndex, 15);
  ResolvePlotColour(1, true, c);
  EXPECT_EQ(c.Name, "BLACK");
  EXPECT_EQ(c.Colour, 0);
  EXPECT_EQ(c.AltIndex, 0);
  ResolvePlotColour(0, true, c);
  EXPECT_EQ(c.Name, "WHITE");
  EXPECT_EQ(c.RefColour, 0xFFFFFF);

  ResolvePlotColour(4, false, c);
  EXPECT_EQ(c.Name, "RED");
  EXPECT_EQ(c.Rgb.R, 249);
  EXPECT_EQ(c.Rgb.G, 120);
  EXPECT_EQ(c.Rgb.B, 43);
  EXPECT_EQ(c.Colour, 249 + 256 * 120 + 65536 * 43);
  EXPECT_EQ(c.RefColour, 0x0000FF);
  EXPECT_EQ(c.AltIndex, 3);
  ResolvePlotColour(15, true, c);  // only 0 and 1 swap
  EXPECT_EQ(c.Name, "DARKBLUE");
  EXPECT_EQ(c.AltIndex, 1);

  // Outside 0..15: only the index is stored.
  for (int32_t index : {16, -1}) {
    ResolvePlotColour(12, false, c);
    ResolvePlotColour(index, false, c);
    EXPECT_EQ(c.Index, index);
    EXPECT_EQ(c.Name, "DARKRED");
    EXPECT_EQ(c.Colour, 255);
  }
}

TEST(PlotArithmetic, StyleTables) {
  const PlotPenStyle pens[] = {PlotPenStyle::None,    PlotPenStyle::Solid,      PlotPenStyle::Dash, PlotPenStyle::Dot,
                               PlotPenStyle::DashDot, PlotPenStyle::DashDotDot, PlotPenStyle::Solid};
  for (int32_t code = 0; code <= 6; ++code) EXPECT_EQ(PlotPenStyleOf(code), pens[code]) << code;
  EXPECT_EQ(PlotPenStyleOf(-1), PlotPenStyle::Solid);

  EXPECT_EQ(PlotFillStyleOf(0), PlotFillStyle::None);
  EXPECT_EQ(PlotFillStyleOf(1), PlotFillStyle::Solid);
  EXPECT_EQ(PlotFillStyleOf(9), PlotFillStyle::Solid);
  EXPECT_EQ(PlotFillStyleOf(2), PlotFillStyle::Horizontal);
  EXPECT_EQ(PlotFillStyleOf(12), PlotFillStyle::ForwardDiagonal);
  EXPECT_EQ(PlotFillStyleOf(7), PlotFillStyle::DiagonalCross);
  EXPECT_EQ(PlotFillStyleOf(15), PlotFillStyle::DiagonalCross);
  for (int32_t code : {8, 16, -1}) EXPECT_EQ(PlotFillStyleOf(code), PlotFillStyle::None) << code;

  const char* fonts[] = {"Courier New", "MS Sans Serif", "Times New Roman", "Courier New",
                         "Arial",       "Modern",        "Symbol",          "System"};
  for (int32_t code = 0; code <= 7; ++code) EXPECT_EQ(PlotFontName(code), fonts[code]);
  EXPECT_EQ(PlotFontName(-1), "System");

  struct StyleCase {
    int32_t code;
    bool b, i, u, s;
  };
  const StyleCase styles[] = {
      {1, false, false, false, false}, {2, true, false, false, false}, {3, false, true, false, false},
      {4, false, false, true, false},  {5, false, false, false, true}, {6, true, true, false, false},
      {7, true, false, true, false},   {8, true, false, false, true},  {9, false, true, true, false},
      {10, false, true, false, true},  {11, true, true, false, true},  {12, true, true, true, false},
      {13, false, false, false, false}};
  for (const StyleCase& c : styles) {
    const PlotTextStyleRec r = PlotTextStyleOf(c.code);
    EXPECT_EQ(r.Bold, c.b) << c.code;
    EXPECT_EQ(r.Italic, c.i) << c.code;
    EXPECT_EQ(r.Underline, c.u) << c.code;
    EXPECT_EQ(r.StrikeOut, c.s) << c.code;
  }

  const std::pair<double, int32_t> sizes[] = {{0, 8},     {0.99, 8}, {1, 10},   {2, 12},    {3.5, 14}, {4, 18},
                                              {4.99, 18}, {5, 24},   {100, 24}, {-0.1, -1}, {NAN, -1}};
  for (auto [s, points] : sizes) EXPECT_EQ(PlotFontSize(s), points) << s;
}

TEST(PlotArithmetic, ArrowHeadDefaultsAndGivenPlaces) {
  const PlotWindow square{0, 10, 0, 10, 0, 0};
  // p and q outside 0..length: base at 90 %, wings 0.2 x the head length aside.
  ArrowHeadRec h = PlotArrowHead(square, 0, 0, 10, 0, -1, 11);
  EXPECT_TRUE(h.Head);
  EXPECT_DOUBLE_EQ(h.a, 0.9);
  EXPECT_DOUBLE_EQ(h.b, 0.2);
  EXPECT_DOUBLE_EQ(h.Base.x, 9);
  EXPECT_NEAR(h.Wing1.x, 9, 1e-12);
  EXPECT_NEAR(h.Wing1.y, -0.2, 1e-12);
  EXPECT_NEAR(h.Wing2.y, 0.2, 1e-12);

  // Given places, on a window twice as wide as high: the x offsets scale by 2.
  const PlotWindow wide{0, 20, 0, 10, 0, 0};
  h = PlotArrowHead(wide, 0, 0, 0, 10, 8, 1);
  EXPECT_DOUBLE_EQ(h.a, 0.8);
  EXPECT_DOUBLE_EQ(h.b, 0.1);
  EXPECT_DOUBLE_EQ(h.Base.y, 8);
  EXPECT_NEAR(h.Wing1.x, 0.1 * 2 * 2, 1e-12);
  EXPECT_NEAR(h.Wing2.x, -0.4, 1e-12);
  EXPECT_NEAR(h.Wing1.y, 8, 1e-12);

  // A head position of 0 gives no head; a zero-length arrow takes the defaults.
  EXPECT_FALSE(PlotArrowHead(square, 0, 0, 10, 0, 0, 1).Head);
  h = PlotArrowHead(square, 3, 3, 3, 3, 5, 5);
  EXPECT_TRUE(h.Head);
  EXPECT_DOUBLE_EQ(h.a, 0.9);
}

TEST(PlotArithmetic, MarkerShapesAndSizes) {
  const std::pair<int32_t, MarkerShape> shapes[] = {
      {0, MarkerShape::CircleCross},   {-3, MarkerShape::CircleCross},   {19, MarkerShape::CircleCross},
      {1, MarkerShape::Circle},        {9, MarkerShape::Circle},         {2, MarkerShape::CircleCross},
      {10, MarkerShape::CircleCross},  {3, MarkerShape::Diamond},        {11, MarkerShape::Diamond},
      {4, MarkerShape::Square},        {12, MarkerShape::Square},        {5, MarkerShape::TriangleDown},
      {13, MarkerShape::TriangleDown}, {6, MarkerShape::TriangleUp},     {14, MarkerShape::TriangleUp},
      {7, MarkerShape::TriangleRight}, {15, MarkerShape::TriangleRight}, {8, MarkerShape::TriangleLeft},
      {16, MarkerShape::TriangleLeft}, {17, MarkerShape::Nothing},       {18, MarkerShape::Plus}};
  for (auto [type, shape] : shapes) EXPECT_EQ(MarkerShapeOf(type), shape) << type;
  for (int32_t type : {1, 2, 17, 18}) EXPECT_EQ(MarkerPenWidth(type), 1) << type;
  for (int32_t type : {0, 3, 9, 10, 16, 19, -1}) EXPECT_EQ(MarkerPenWidth(type), 2) << type;

  EXPECT_DOUBLE_EQ(MarkerExtent({0, 20, 0, 10, 0, 0}, 2), 10 * 2 * 0.0075);
  EXPECT_DOUBLE_EQ(MarkerExtent({0, 4, 0, 10, 0, 0}, 1), 4 * 0.0075);

  MarkerFigure f = MarkerFigureOf(0, 1, 2, 4);
  EXPECT_TRUE(f.HasCircle);
  EXPECT_DOUBLE_EQ(f.CircleSize, 4);
  ASSERT_EQ(f.Lines.size(), 2u);
  EXPECT_DOUBLE_EQ(f.Lines[0].From.x, -2);
  EXPECT_DOUBLE_EQ(f.Lines[0].To.x, 4);
  EXPECT_DOUBLE_EQ(f.Lines[1].From.y, -1);
  EXPECT_DOUBLE_EQ(f.Lines[1].To.y, 5);

  f = MarkerFigureOf(13, 0, 0, 6);  // triangle pointing down
  ASSERT_EQ(f.Polygon.size(), 3u);
  EXPECT_DOUBLE_EQ(f.Polygon[0].x, -3);
  EXPECT_DOUBLE_EQ(f.Polygon[0].y, 2);
  EXPECT_DOUBLE_EQ(f.Polygon[2].y, -4);
  EXPECT_FALSE(f.HasCircle);

  f = MarkerFigureOf(18, 0, 0, 6);
  EXPECT_FALSE(f.HasCircle);
  EXPECT_TRUE(f.Polygon.empty());
  ASSERT_EQ(f.Lines.size(), 2u);
  EXPECT_DOUBLE_EQ(f.Lines[0].From.x, -3);

  f = MarkerFigureOf(17, 0, 0, 6);
  EXPECT_FALSE(f.HasCircle);
  EXPECT_TRUE(f.Polygon.empty());
  EXPECT_TRUE(f.Lines.empty());
}

TEST(PlotArithmetic, TextOrigin) {
  struct Case {
    int32_t h, v, left, top;
  };
  const Case cases[] = {{2, 2, 100 - 15, 50 - 6}, {3, 3, 69, 37}, {1, 1, 100, 50}, {0, 2, 100, 44}, {2, 7, 85, 50}};
  for (const Case& c : cases) {
    int32_t left = 0, top = 0;
    PlotTextOrigin(100, 50, 31, 13, c.h, c.v, left, top);
    EXPECT_EQ(left, c.left) << c.h << "/" << c.v;
    EXPECT_EQ(top, c.top) << c.h << "/" << c.v;
  }
}

// ---------------------------------------------------------------------------
// Drawing into the paint box.

QColor Pal(int32_t index) {
  PlotColourRec c;
  ResolvePlotColour(index, false, c);
  return QColor(c.Rgb.R, c.Rgb.G, c.Rgb.B);
}

bool Near(const QImage& image, int x, int y, const QColor& colour, int radius = 1) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < image.width() && py < image.height() && image.pixelColor(px, py) == colour)
        return true;
    }
  return false;
}

// Columns and rows holding pixels that differ from the background.
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Ink InkOf(const QImage& image, const QColor& background) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != background) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

class PlotDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test's plot learns its labels afresh.
    TWPPlot::ForgetKeptFigures();
    box.SetColor(Qt::white);
    box.resize(200, 100);
    plot = std::make_unique<TWPPlot>(&box);
    ASSERT_TRUE(plot->SetScale(0, 0, 10, 0, 10, 0));
    plot->Clear();
  }
  QImage& image() { return box.Canvas(); }
  // The scene drawn figure by figure, then again in one batch: the first
  // picture (the second stays on the canvas).
  QImage OneByOneThenBatched(const std::function<void()>& draw) {
    plot->Reset();
    plot->Clear();
    draw();
    const QImage single = image().copy();
    plot->Reset();
    plot->Clear();
    {
      PlotBatch batch(*plot);
      draw();
    }
    return single;
  }

  ScriptedPrompt prompts;
  TPaintBox box;
  std::unique_ptr<TWPPlot> plot;
};

TEST_F(PlotDrawing, DeviceAndResetState) {
  EXPECT_EQ(plot->DeviceKind, "screen");
  int32_t w = 0, h = 0;
  plot->GetSize(w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(plot->Background, QColor(Qt::white));
  EXPECT_EQ(plot->LineStyle, 1);
  EXPECT_EQ(plot->LineColour.Name, "WHITE");
  EXPECT_EQ(plot->TextHAlign, 2);
  EXPECT_EQ(plot->TextVAlign, 2);
  EXPECT_EQ(plot->FillStyle, 0);
  EXPECT_EQ(plot->MarkerType, 1);
  EXPECT_EQ(plot->MarkerColour.Name, "RED");
  EXPECT_EQ(plot->CanvasBrush.style(), Qt::NoBrush);
  ASSERT_NE(plot->SyntaxDialog(), nullptr);
  EXPECT_FALSE(plot->SyntaxDialog()->isVisible());
  // The whole device is cleared to the background.
  image().fill(Qt::green);
  plot->Clear();
  EXPECT_EQ(image().pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(image().pixelColor(100, 50), QColor(Qt::white));
  EXPECT_EQ(image().pixelColor(199, 99), QColor(Qt::white));
}

TEST_F(PlotDrawing, LinesCirclesAndPolygonsLandOnTheirPixels) {
  plot->SetLineStyle(1, 1, 4);
  plot->Line(0, 5, 10, 5);  // device y 50
  EXPECT_EQ(image().pixelColor(100, 50), Pal(4));
  EXPECT_EQ(image().pixelColor(10, 50), Pal(4));
  EXPECT_EQ(image().pixelColor(100, 45), QColor(Qt::white));

  // Pen style 0 draws nothing.
  plot->SetLineStyle(0, 1, 7);
  plot->Line(5, 0, 5, 10);
  EXPECT_EQ(image().pixelColor(100, 20), QColor(Qt::white));

  // A circle of size 2 is 40 pixels across (along x), centred on (150, 50).
  plot->SetLineStyle(1, 1, 7);
  plot->Circle(7.5, 5, 2);
  EXPECT_TRUE(Near(image(), 130, 50, Pal(7)));
  EXPECT_TRUE(Near(image(), 170, 50, Pal(7)));
  EXPECT_TRUE(Near(image(), 150, 30, Pal(7)));
  EXPECT_EQ(image().pixelColor(150, 40), QColor(Qt::white));  // no fill

  // A filled polygon: solid brush from the fill style.
  plot->SetFillStyle(1, 0, 14);
  plot->Polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
  EXPECT_EQ(image().pixelColor(40, 80), Pal(14));
  EXPECT_EQ(plot->FillStyle, 0);  // applied, not recorded
}

// One painter for a run of figures paints what a painter per figure paints.
TEST_F(PlotDrawing, BatchPaintsTheSamePixels) {
  auto draw = [this] {
    plot->SetLineStyle(3, 1, 4);
    plot->Line(0, 5, 10, 5);
    plot->SetMarkerStyle(2, 12, 3);
    plot->Marker(3, 3);
    plot->SetTextStyle(4, 0, 0, 1, 0, 1);
    plot->Text("AB", 7, 7);
    plot->SetLineStyle(1, 2, 12);
    plot->Arrow(0, 1, 1, 8, 8, -1, -1);
  };
  draw();
  const QImage single = image().copy();
  plot->Clear();
  {
    PlotBatch batch(*plot);
    PlotBatch inner(*plot);  // nested: the outer one paints
    draw();
  }
  EXPECT_EQ(image(), single);
}

// A track of many fixes per pixel: repeated markers and labels at one place
// are drawn once per place in a batch, with the pixels of drawing each one.
TEST_F(PlotDrawing, BatchOfRepeatsPaintsTheSamePixels) {
  auto track = [this](int32_t type, int32_t markerColour, int32_t textColour, const std::string& label) {
    plot->SetLineStyle(1, 1, 9);
    plot->Line(0, 4.3, 10, 4.6);
    plot->SetTextStyle(4, 0, 0, 1, textColour, 1);
    plot->SetMarkerStyle(type, markerColour, 3);
    double x = 0, y = 0;
    for (int32_t k = 0; k < 1500; ++k) {
      x = 2 + k * 0.0016;  // 0.032 pixel a fix across, 0.012 down
      y = 4 + k * 0.0012;
      plot->Marker(x, y);
      if (!label.empty()) plot->Text(label, x + 0.1, y + 0.25);
    }
    plot->Marker(x, y);  // once more after the last label
  };
  struct Case {
    const char* name;
    std::function<void()> draw;
  } cases[] = {
      {"filled, label in the marker colour", [&] { track(10, 7, 7, "6.50 / 60"); }},
      {"filled, label in another colour", [&] { track(10, 12, 14, "6.50 / 60"); }},
      {"hollow marker over the line", [&] { track(2, 12, 0, "244000001"); }},
      {"markers alone", [&] { track(4, 3, 0, ""); }},
      {"label with a tab", [&] { track(10, 7, 12, "a\tb"); }},
      {"hatched marker",
       [&] {
         plot->SetFillStyle(2, 0, 3);
         track(12, 7, 0, "x");
       }},
      {"labels that change",
       [&] {
         plot->SetMarkerStyle(10, 7, 3);
         for (int32_t k = 0; k < 100; ++k) {
           plot->Marker(5, 5);
           plot->Text(k % 3 ? "A" : "B", 5, 6);
           if (k % 7 == 0) plot->Text("C", 5, 6);
         }
       }},
      {"lines drawn again, with figures and other pens between",
       [&] {
         // A coast of many short segments on few pixels, its lines drawn
         // again after a label, a marker and an arrow over them.
         for (int32_t round = 0; round < 3; ++round) {
           plot->SetLineStyle(1, 1 + round % 2, round ? 0 : 8);
           for (int32_t k = 0; k < 400; ++k) plot->Line(3.5 + (k % 9) * 0.01, 5, 4.5 + (k % 5) * 0.01, 5.05);
           plot->SetTextStyle(4, 0, 0, 1, 12, 1);
           for (double y : {5.15, 5.3, 5.45, 5.6}) plot->Text("WWWWWW", 4, y);
           plot->Line(3.5, 5, 4.5, 5.05);
           plot->SetMarkerStyle(10, 3, 5);
           plot->Marker(4, 5.02);
           plot->Line(3.5, 5, 4.5, 5.05);
           plot->SetLineStyle(1, 1, 12);
           plot->Arrow(0, 3.6, 5.3, 4.4, 4.8, -1, -1);
           plot->SetLineStyle(1, 1 + round % 2, round ? 0 : 8);
           plot->Line(3.5, 5, 4.5, 5.05);
           // A filled figure with the same pen, then the line again.
           plot->SetFillStyle(1, 0, 4);
           plot->Polygon({{3.4, 4.9}, {4.6, 4.9}, {4.6, 5.1}, {3.4, 5.1}});
           plot->Line(3.5, 5, 4.5, 5.05);
           plot->SetFillStyle(0, 0, 0);
         }
       }},
      {"a line drawn again over a marker and label held back",
       [&] {
         // Lines, a marker and label over them held back, the lines' pen
         // again, a line that draws the marker and label first, and the
         // lines again over them.
         plot->SetMarkerStyle(10, 4, 4);
         plot->SetTextStyle(4, 0, 0, 1, 12, 1);
         const std::vector<PlotPoint> run = {{3, 4}, {4, 5.2}, {4.5, 5}, {4.55, 5.05}, {4.6, 5.1}};
         for (bool polyline : {false, true}) {
           plot->SetLineStyle(1, 1, 0);
           if (polyline) plot->Polyline(run);
           else plot->Line(3, 4, 6, 6);
           plot->Marker(4.5, 5.02);
           plot->Text("  P1", 4.5, 5.02);
           plot->SetLineStyle(1, 1, 0);
           plot->Line(7, 3 + polyline, 8, 3);
           if (polyline) plot->Polyline(run);
           else plot->Line(3, 4, 6, 6);
         }
       }},
      {"polylines drawn again, with figures and other pens between",
       [&] {
         // Short steps with a long one now and then, drawn again whole and
         // in part, and a line of them again, with a label and a marker
         // over them between.
         std::vector<PlotPoint> coast;
         for (int32_t k = 0; k < 300; ++k)
           coast.push_back({3.5 + (k % 13) * 0.012 + k * 0.004 + (k % 50 == 0 ? 0.5 : 0), 5 + (k % 7) * 0.04});
         const std::vector<PlotPoint> part(coast.begin() + 100, coast.begin() + 200);
         for (int32_t round = 0; round < 3; ++round) {
           auto pen = [&] { plot->SetLineStyle(1, 1 + round % 2, round ? 0 : 8); };
           pen();
           plot->Polyline(coast);
           plot->Line(coast[5].x, coast[5].y, coast[6].x, coast[6].y);
           plot->Polyline(part);
           plot->SetTextStyle(4, 0, 0, 1, 12, 1);
           plot->Text("WWWWWWWW", 4.2, 5.1);
           pen();
           plot->Polyline(part);
           plot->SetMarkerStyle(10, 3, 5);
           plot->Marker(4.1, 5.1);
           pen();
           plot->Line(coast[5].x, coast[5].y, coast[6].x, coast[6].y);
           plot->Polyline(coast);
         }
       }},
  };
  for (const Case& c : cases) {
    const int64_t polylines = plot->Polylines();
    const QImage single = OneByOneThenBatched(c.draw);
    EXPECT_EQ(image(), single) << c.name;
    if (std::string(c.name).starts_with("polylines")) {
      EXPECT_GT(plot->Polylines(), polylines);
    }
  }
}

// Runs of device pixels drawn as polylines in a batch set the pixels of
// their lines drawn one by one. Every pair of steps up to the longest a
// polyline takes (4 pixels across and down with the 1-px pen, 7 with the
// 2-px pen), pairs with a step a pixel longer, and generated runs of steps
// of several sizes, some along the device's edges and on the pixels just
// after its right and bottom edges.
TEST_F(PlotDrawing, PolylinesSetThePixelsOfTheirLinesDrawnOneByOne) {
  constexpr int32_t W = 558, H = 380;
  TPaintBox device;
  device.SetColor(Qt::white);
  device.resize(W, H);
  TWPPlot on(&device);
  ASSERT_TRUE(on.SetScale(0, 0, W, 0, H, 0));
  // A pixel's centre in world units, so that both drawings take that pixel.
  auto world = [](const std::vector<QPoint>& run) {
    std::vector<PlotPoint> w;
    for (QPoint p : run) w.push_back({p.x() + 0.5, H - p.y() - 0.5});
    return w;
  };
  // The runs (apart, or one) drawn both ways; the segments drawn in polylines.
  auto check = [&](int32_t width, const std::vector<std::vector<QPoint>>& runs, const std::string& what) {
    std::vector<std::vector<PlotPoint>> points;
    for (const auto& run : runs) points.push_back(world(run));
    on.Clear();
    on.SetLineStyle(1, width, width == 2 ? 8 : 0);
    {
      PlotBatch batch(on);
      for (const auto& run : points)
        for (size_t k = 1; k < run.size(); ++k) on.Line(run[k - 1].x, run[k - 1].y, run[k].x, run[k].y);
    }
    const QImage lines = device.Canvas().copy();
    const int64_t before = on.PolylineSegments();
    on.Clear();
    on.SetLineStyle(1, width, width == 2 ? 8 : 0);
    {
      PlotBatch batch(on);
      for (const auto& run : points) on.Polyline(run);
    }
    EXPECT_TRUE(device.Canvas() == lines) << what;
    return on.PolylineSegments() - before;
  };
  struct Pen {
    int32_t width, longest;
  };
  // Every step the plot takes into a polyline, for each pen it takes.
  auto longest = [&](int32_t width) {
    on.SetLineStyle(1, width, 0);
    return plotrooms::PolylineStepLimit(on.CanvasPen);
  };
  EXPECT_EQ(longest(3), 0);
  for (const Pen pen : {Pen{1, longest(1)}, Pen{2, longest(2)}}) {
    ASSERT_GT(pen.longest, 0);
    SCOPED_TRACE(pen.width);
    // Pairs of steps round a joint, each pair in a cell of its own.
    const int32_t k = pen.longest, cell = 2 * (k + 1) + 6;
    std::vector<std::vector<QPoint>> runs;
    int64_t inPolylines = 0, pairs = 0;
    std::string stage = "pairs";
    auto add = [&](QPoint d1, QPoint d2) {
      const int32_t c = static_cast<int32_t>(runs.size());
      const QPoint joint((c % (W / cell)) * cell + cell / 2, (c / (W / cell)) * cell + cell / 2);
      runs.push_back({joint - d1, joint, joint + d2});
      ++pairs;
      if (static_cast<int32_t>(runs.size()) == (W / cell) * (H / cell)) {
        inPolylines += check(pen.width, runs, stage);
        runs.clear();
      }
    };
    for (int32_t a = -k; a <= k; ++a)
      for (int32_t b = -k; b <= k; ++b)
        for (int32_t c = -k; c <= k; ++c)
          for (int32_t d = -k; d <= k; ++d) add({a, b}, {c, d});
    if (!runs.empty()) inPolylines += check(pen.width, runs, stage);
    runs.clear();
    EXPECT_EQ(inPolylines, 2 * pairs);
    // A step a pixel longer than the polylines take, beside short ones.
    stage = "a longer step";
    for (int32_t a = -k - 1; a <= k + 1; ++a)
      for (int32_t b = -k - 1; b <= k + 1; ++b)
        if (std::max(std::abs(a), std::abs(b)) == k + 1)
          for (int32_t c = -2; c <= 2; ++c)
            for (int32_t d = -2; d <= 2; ++d) {
              add({a, b}, {c, d});
              add({c, d}, {a, b});
            }
    if (!runs.empty()) check(pen.width, runs, stage);
    runs.clear();
    // Long runs, each alone, by their largest step.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int32_t>((seed >> 8) % n);
    };
    for (int32_t step : {1, 2, 4, 5, 7, 8, 12, 40}) {
      int64_t segments = 0;
      for (int32_t r = 0; r < 30; ++r) {
        const bool edge = r % 3 == 1;  // starts on an edge, often moving along it
        std::vector<QPoint> run{edge ? QPoint(r % 2 ? 0 : W, next(H + 1)) : QPoint(next(W + 1), next(H + 1))};
        const int32_t length = 2 + (r % 10 == 0 ? 600 : next(60));
        for (int32_t i = 1; i < length; ++i) {
          QPoint d(next(2 * step + 1) - step, next(2 * step + 1) - step);
          if (edge && next(2)) d.setX(0);
          const QPoint p = run.back() + d;
          run.push_back({std::clamp(p.x(), 0, W), std::clamp(p.y(), 0, H)});
        }
        segments += check(pen.width, {run}, "a run of steps up to " + std::to_string(step));
      }
      if (step <= pen.longest) {
        EXPECT_GT(segments, 0) << step;
      }
    }
  }
}

TEST_F(PlotDrawing, KeptLabelStampsPaintTheSamePixels) {
  // Labels of a few texts in a few colours, over lines, markers and open
  // arrows (their shapes repeated), some across the device's edges: drawn
  // one by one, and in batches that make and keep the label tables and the
  // arrows' pixels.
  auto scene = [this](int32_t round) {
    plot->SetLineStyle(1, 2, 8);
    for (int32_t k = 0; k < 12; ++k) plot->Line(0, k * 0.9, 10, 10 - k * 0.7);
    for (int32_t k = 0; k < 300; ++k) {
      const double x = -0.5 + (k * 41 % 1100) / 100.0, y = -0.5 + (k * 29 % 1100) / 100.0;
      plot->SetLineStyle(1, 1 + k % 2, k % 3 ? 0 : 12);
      plot->Arrow(0, x, y, x + 0.5 + k % 4 * 0.3, y - 0.2 * (k % 3), -1, -1);
    }
    const char* texts[] = {"6.50 / 60", "4 Bf", "270.0 \xB0", "'quoted'", "a\tb", "006hr fcst:"};
    const int32_t colours[] = {7, 0, 12, 14};
    for (int32_t k = 0; k < 900; ++k) {
      const double x = -0.5 + (k * 37 % 1100) / 100.0, y = -0.5 + (k * 53 % 1100) / 100.0;
      plot->SetMarkerStyle(10, colours[(k + round) % 4], 2);
      if (k % 5 == 0) plot->Marker(x, y);
      plot->SetTextStyle(4, 0, 0, 1, colours[k % 4], 1 + k % 2);
      plot->Text(texts[k % 6], x, y);
    }
    // Texts whose layout is not one run of one font's glyphs: DEL and the
    // bytes without a character (C1 controls), a soft hyphen, and
    // characters a font may take from another, in the typewriter fonts too.
    const char* odd[] = {"a\x7F"
                         "b",
                         "\x81x\x8D", "\x8Fy\x90", "z\x9D", "soft\xADhyphen", "\x80\x99\x9C\x8C\xBD\xBE"};
    const int32_t fonts[] = {0, 5, 4};
    for (int32_t k = 0; k < 1080; ++k) {
      const double x = -0.5 + (k * 43 % 1100) / 100.0, y = -0.5 + (k * 31 % 1100) / 100.0;
      plot->SetTextStyle(fonts[k / 6 % 3], 0, 0, 1, colours[k / 18 % 2], 1);
      plot->Text(odd[k % 6], x, y);
    }
  };
  for (int32_t round = 0; round < 3; ++round) {
    const QImage single = OneByOneThenBatched([&] { scene(round); });
    EXPECT_EQ(image(), single) << "round " << round;
  }
}

TEST_F(PlotDrawing, KeptFiguresFilledUpDropTheLeastUsed) {
  // One label and one arrow shape used all along while more labels and
  // shapes than are kept come and go: they keep their tables and stamp.
  plot->SetLineStyle(1, 1, 12);
  plot->SetTextStyle(4, 0, 0, 1, 7, 1);
  auto used = [this] {
    plot->Arrow(0, 5, 5, 5.6, 4.6, -1, -1);
    plot->Text("6.50 / 60", 5, 5);
  };
  {
    PlotBatch batch(*plot);
    for (int32_t k = 0; k < 30; ++k) used();
    for (int32_t k = 0; k < 21000; ++k) {
      if (k % 500 == 0) used();
      if (k < 9000) plot->Arrow(0, 0.5, 5, 0.5 + (1 + k % 100) * 0.05, 5 - (1 + k / 100) * 0.1, -1, -1);
      plot->Text("WP" + std::to_string(k), 2, 2);
    }
  }
  EXPECT_EQ(TWPPlot::ArrowShapesBuilt(), 9000);  // one of them is the used one
  EXPECT_EQ(plot->LabelTablesMade(), 1);
  {
    PlotBatch batch(*plot);
    for (int32_t k = 0; k < 30; ++k) used();
  }
  EXPECT_EQ(TWPPlot::ArrowShapesBuilt(), 9000);
  EXPECT_EQ(plot->LabelTablesMade(), 1);
}

TEST_F(PlotDrawing, PlainDrawingSwitchKeepsNothing) {
  // With the switch on, a batch draws figure by figure: no label tables,
  // no arrow stamps, nothing proven covered.
  auto scene = [this] {
    plot->SetLineStyle(1, 1, 12);
    plot->SetTextStyle(4, 0, 0, 1, 7, 1);
    plot->SetMarkerStyle(10, 7, 2);
    for (int32_t k = 0; k < 60; ++k) {
      plot->Arrow(0, 1 + k * 0.1, 5, 1.6 + k * 0.1, 4.6, -1, -1);
      plot->Marker(5, 5);
      plot->Text("6.50 / 60", 5 + k * 0.05, 5);
    }
  };
  ASSERT_EQ(setenv("ZORVANT_PLAIN_DRAWING", "1", 1), 0);
  EXPECT_TRUE(PlotPlainDrawing());
  const QImage single = OneByOneThenBatched(scene);
  PlotCover cover(image().width(), image().height());
  bool covered = false;
  {
    PlotBatch batch(*plot);
    covered = plot->CoverMarker(cover, 5, 5) || plot->CoverText(cover, "6.50 / 60", 5, 5);
  }
  unsetenv("ZORVANT_PLAIN_DRAWING");
  EXPECT_EQ(image(), single);
  EXPECT_EQ(plot->LabelTablesMade(), 0);
  EXPECT_EQ(TWPPlot::ArrowShapesBuilt(), 0);
  EXPECT_FALSE(covered);
  EXPECT_FALSE(PlotPlainDrawing());
}

TEST_F(PlotDrawing, OpenArrowsMovedAcrossTheEdgesPixelByPixelPaintTheSamePixels) {
  // One shape of arrow, its stamp checked in the middle, then moved a pixel
  // at a time out over the right and the bottom edge (20 px a unit across,
  // 10 down).
  auto scene = [this] {
    plot->SetLineStyle(1, 1, 12);
    for (int32_t k = 0; k < 12; ++k) plot->Arrow(0, 2 + k * 0.5, 5, 2.6 + k * 0.5, 4.6, -1, -1);
    for (int32_t k = 0; k < 40; ++k) plot->Arrow(0, 9 + k * 0.05, 5, 9.6 + k * 0.05, 4.6, -1, -1);
    for (int32_t k = 0; k < 20; ++k) plot->Arrow(0, 5, 1.5 - k * 0.1, 5.6, 1.1 - k * 0.1, -1, -1);
  };
  const QImage single = OneByOneThenBatched(scene);
  EXPECT_EQ(image(), single);
}

TEST_F(PlotDrawing, LabelTablesTakenFromTheirColoursPoolPaintTheSamePixels) {
  // Many different labels, each drawn often enough to get tables: most are
  // made from the tables their colour's pool was seeded with or learned
  // from earlier ones, by how their pixels come out over a few greys. Over
  // lines of every grey, in colours whose channels differ; drawn one by one
  // and in batches.
  auto scene = [this](int32_t round) {
    for (int32_t k = 0; k < 40; ++k) {
      plot->SetLineStyle(1, 3, k % 16);
      plot->Line(0, k * 0.25, 10, 10 - k * 0.2);
    }
    const int32_t colours[] = {7, 0, 12, 3};
    for (int32_t k = 0; k < 2400; ++k) {
      const int32_t label = k % 80;
      const double x = -0.3 + (k * 37 % 1060) / 100.0, y = -0.3 + (k * 53 % 1060) / 100.0;
      plot->SetTextStyle(4, 0, 0, 1, colours[(label + round) % 4], 1);
      const std::string text = label < 40 ? std::to_string(label * 7 % 10) + "." + std::to_string(label * 13 % 100) +
                                                " / " + std::to_string(label * 47 % 360)
                                          : "WP" + std::to_string(label * 101);
      plot->Text(text, x, y);
    }
  };
  for (int32_t round = 0; round < 2; ++round) {
    const QImage single = OneByOneThenBatched([&] { scene(round); });
    EXPECT_EQ(plot->StampFailures(), 0) << round;
    EXPECT_EQ(image(), single) << "round " << round;
    // Most take their tables from the pool's seeds and what it learned
    // before; only those with pixels two glyphs touch in new ways are
    // drawn over every grey (without seeds, more than half).
    EXPECT_LT(plot->LabelsLearnedAlone() * 3, plot->LabelTablesMade()) << round;
  }
}

TEST_F(PlotDrawing, LabelsExpectedOftenGetTablesAtTheirFirstDrawing) {
  // A label expected to be drawn often in a batch has tables after its first
  // drawing there: in the next batch it is proven covered by the pixels it
  // changes alone, where one without tables needs its whole reach.
  const std::string text = "6.50 / 60";
  plot->SetTextStyle(4, 0, 0, 1, 7, 1);
  std::vector<QPoint> touched;
  {
    plot->Clear();
    const QImage white = image().copy();
    plot->Text(text, 5, 5);
    const QImage overWhite = image().copy();
    plot->SetFillStyle(1, 0, 0);
    plot->Polygon({{-1, -1}, {11, -1}, {11, 11}, {-1, 11}});
    plot->SetFillStyle(0, 0, 0);
    const QImage black = image().copy();
    plot->Text(text, 5, 5);
    for (int y = 0; y < image().height(); ++y)
      for (int x = 0; x < image().width(); ++x)
        if (overWhite.pixel(x, y) != white.pixel(x, y) || image().pixel(x, y) != black.pixel(x, y))
          touched.emplace_back(x, y);
  }
  ASSERT_FALSE(touched.empty());
  for (const bool expected : {false, true}) {
    TWPPlot::ForgetKeptFigures();
    plot = std::make_unique<TWPPlot>(&box);
    ASSERT_TRUE(plot->SetScale(0, 0, 10, 0, 10, 0));
    plot->SetTextStyle(4, 0, 0, 1, 7, 1);
    {
      PlotBatch batch(*plot);
      plot->Clear();
      if (expected) plot->ExpectText(text, 40);
      plot->Text(text, 2, 2);
    }
    PlotBatch batch(*plot);
    PlotCover cover(image().width(), image().height());
    for (QPoint p : touched) cover.SetPixel(p.x(), p.y());
    TWPPlot::TextMemo memo{nullptr, -1, false};
    EXPECT_EQ(plot->CoverText(cover, text, 5, 5, &memo), expected);
  }
  // Drawn often over lines of every grey, as expected and more often: the
  // first drawings compared with the tables, then drawn from them.
  auto scene = [this, &text](int32_t uses, int32_t expect) {
    for (int32_t k = 0; k < 16; ++k) {
      plot->SetLineStyle(1, 3, k);
      plot->Line(0, k * 0.6, 10, 10 - k * 0.5);
    }
    plot->SetTextStyle(4, 0, 0, 1, 12, 1);
    if (expect > 0) plot->ExpectText(text, expect);
    for (int32_t k = 0; k < uses; ++k) plot->Text(text, -0.3 + (k * 37 % 1060) / 100.0, -0.3 + (k * 53 % 1060) / 100.0);
  };
  for (const auto& [uses, expect] : {std::pair{40, 40}, std::pair{12, 30}, std::pair{60, 24}}) {
    TWPPlot::ForgetKeptFigures();
    plot = std::make_unique<TWPPlot>(&box);
    ASSERT_TRUE(plot->SetScale(0, 0, 10, 0, 10, 0));
    plot->Clear();
    scene(uses, 0);
    const QImage single = image().copy();
    plot->Reset();
    {
      PlotBatch batch(*plot);
      plot->Clear();
      scene(uses, expect);
    }
    EXPECT_EQ(plot->StampFailures(), 0) << uses;
    EXPECT_EQ(image(), single) << uses;
  }
}

// With no font on the machine the font's metrics are those of Qt's own box
// font, many thousands of pixels each way: a label expected often is drawn
// as the plain drawing draws it, with no overflow in its table bound. Run in
// a child process whose font configuration lists no folder.
TEST(PlotNoFonts, LabelsExpectedOftenDrawAsPlainWithNoFontInstalled) {
  if (qEnvironmentVariableIsSet("ZORVANT_PLOT_NO_FONTS_CHILD")) {
    TWPPlot::ForgetKeptFigures();
    TPaintBox box;
    box.SetColor(Qt::white);
    box.resize(200, 100);
    auto scene = [](TWPPlot& plot, bool expect) {
      plot.SetScale(0, 0, 10, 0, 10, 0);
      plot.Clear();
      plot.SetTextStyle(4, 0, 0, 1, 7, 1);
      if (expect) plot.ExpectText("6.50 / 60", 40);
      for (int k = 0; k < 40; ++k) plot.Text("6.50 / 60", (k * 37 % 1000) / 100.0, (k * 53 % 1000) / 100.0);
    };
    TWPPlot plain(&box);
    scene(plain, false);
    const QImage single = box.Canvas().copy();
    TWPPlot fast(&box);
    {
      PlotBatch batch(fast);
      scene(fast, true);
    }
    EXPECT_EQ(box.Canvas(), single);
    EXPECT_EQ(fast.StampFailures(), 0);
    return;
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile conf(dir.filePath("fonts.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write(("<?xml version=\"1.0\"?><fontconfig><dir>" + dir.filePath("none") + "</dir><cachedir>" +
              dir.filePath("cache") + "</cachedir></fontconfig>\n")
                 .toUtf8());
  conf.close();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FONTCONFIG_FILE", conf.fileName());
  env.insert("ZORVANT_PLOT_NO_FONTS_CHILD", "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=PlotNoFonts.LabelsExpectedOftenDrawAsPlainWithNoFontInstalled"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST_F(PlotDrawing, LabelsDrawnOnceARedrawPaintTheSamePixels) {
  // Names drawn once in each of several batches (as each redraw draws a
  // waypoint's name), over lines, in two colours, half of them after a
  // marker (held back with its name): laid out once after their first
  // batch, drawn as drawing the text draws it.
  auto scene = [this] {
    plot->SetLineStyle(1, 3, 9);
    for (int32_t k = 0; k < 10; ++k) plot->Line(0, k, 10, 10 - k);
    for (int32_t k = 0; k < 200; ++k) {
      const double x = (k * 37 % 100) / 10.0, y = (k * 53 % 100) / 10.0;
      if (k % 4 < 2) {
        plot->SetMarkerStyle(1, 3, 3);
        plot->Marker(x, y - 0.3);
      }
      plot->SetTextStyle(4, 0, 0, 1, k % 2 ? 0 : 7, 1);
      plot->Text("WP" + std::to_string(k * 37), x, y);
    }
  };
  plot->Reset();
  plot->Clear();
  scene();
  const QImage single = image().copy();
  for (int32_t redraw = 0; redraw < 3; ++redraw) {
    plot->Reset();
    {
      PlotBatch batch(*plot);
      plot->Clear();
      scene();
    }
    EXPECT_EQ(image(), single) << redraw;
  }
}

TEST(PlotCoverBits, TakenRowsCoverTheirPixelsAtEveryShift) {
  // A 70 x 3 block of bits (two words a row) placed across word edges and
  // the device's edges; off the device everything counts as set.
  for (int32_t left : {-80, -3, 0, 1, 63, 64, 100, 150}) {
    PlotCover cover(200, 50);
    const QRect block(left, 10, 70, 3);
    std::vector<uint64_t> rows(2 * 3, ~uint64_t{0});
    for (int r = 0; r < 3; ++r) rows[static_cast<size_t>(r * 2 + 1)] = (uint64_t{1} << 6) - 1;
    EXPECT_EQ(cover.Holds(block, 2, rows.data()), left + 70 <= 0) << left;
    cover.Take(block, 2, rows.data());
    EXPECT_TRUE(cover.Holds(block, 2, rows.data())) << left;
    EXPECT_FALSE(cover.Holds(block.translated(1, 0), 2, rows.data()) && left > -70 && left < 130) << left;
    cover.Seal();
    EXPECT_TRUE(cover.Covers(block)) << left;
    EXPECT_EQ(cover.Covers(block.adjusted(0, 0, 0, 1)), left + 70 <= 0 || left >= 200) << left;
  }
  PlotCover cover(20, 20);
  cover.Seal();
  EXPECT_TRUE(cover.Covers(QRect(-10, -10, 5, 5)));
  EXPECT_FALSE(cover.Covers(QRect(19, 19, 5, 5)));
}

TEST(PlotCoverBits, RectanglesWithAnUnsetPixelAreNotCovered) {
  // Every device pixel set but one: rectangles of one to five words a row,
  // at every kind of word edge, covered exactly when they leave it out;
  // asked of the bits, then of the sums after Seal.
  const QPoint hole(150, 7);
  PlotCover cover(300, 20);
  std::vector<uint64_t> rows(5 * 20, ~uint64_t{0});
  rows[static_cast<size_t>(hole.y() * 5 + hole.x() / 64)] &= ~(uint64_t{1} << (hole.x() % 64));
  cover.Take(QRect(0, 0, 320, 20), 5, rows.data());
  for (bool sealed : {false, true}) {
    if (sealed) cover.Seal();
    for (int32_t left : {0, 1, 63, 64, 86, 127, 128, 149, 150, 151})
      for (int32_t width : {1, 2, 64, 65, 129, 200})
        for (auto [top, height] : {std::pair{0, 7}, std::pair{5, 3}, std::pair{7, 1}, std::pair{8, 12}}) {
          const QRect r(left, top, width, height);
          EXPECT_EQ(cover.Covers(r), !r.contains(hole)) << sealed << " " << left << " " << width << " " << top;
        }
  }
}

TEST_F(PlotDrawing, FiguresProvenCoveredLeftOutPaintTheSamePixels) {
  // Markers, labels in two colours (a few drawn once, without tables) and
  // open arrows crowded together, as the wind grid draws them, once apart
  // and once piled within a pixel: asked from the last back, those wholly
  // under later ones are left out, and the rest draw the picture of all.
  struct Figure {
    int32_t Kind;  // 0 marker, 1 text, 2 arrow
    double X, Y;
    int32_t Colour;
    std::string Text;
  };
  std::vector<Figure> figures;
  const char* texts[] = {"006hr fcst:", "4 Bf", "270.0 \xB0", "7 Bf"};
  for (int32_t k = 0; k < 800; ++k) {
    const double step = k < 400 ? 0.3 : 0.02;
    const double x = 2 + (k % 20) * step, y = 8 - (k % 400 / 20) * step;
    figures.push_back({0, x, y, 3, ""});
    const bool once = k < 400 ? k % 53 == 0 : k % 4 == 0;
    figures.push_back({1, x, y + 0.9, 0, once ? "once " + std::to_string(k) : texts[0]});
    figures.push_back({1, x, y + 0.6, k % 7 == 0 ? 12 : 0, texts[1 + k % 3]});
    figures.push_back({2, x, y, k % 7 == 0 ? 12 : 0, ""});
  }
  auto style = [this](const Figure& f) {
    if (f.Kind == 0) plot->SetMarkerStyle(10, f.Colour, 3);
    if (f.Kind == 1) plot->SetTextStyle(4, 0, 0, 1, f.Colour, 1);
    if (f.Kind == 2) plot->SetLineStyle(1, f.Colour == 12 ? 2 : 1, f.Colour);
  };
  auto draw = [this](const Figure& f) {
    if (f.Kind == 0) plot->Marker(f.X, f.Y);
    if (f.Kind == 1) plot->Text(f.Text, f.X, f.Y);
    if (f.Kind == 2) plot->Arrow(0, f.X, f.Y, f.X + 0.4, f.Y - 0.25, -1, -1);
  };
  for (const Figure& f : figures) {
    style(f);
    draw(f);
  }
  const QImage all = image().copy();
  // Twice: the tables made by the first proof, then checked ones.
  for (int32_t round = 0; round < 2; ++round) {
    plot->Reset();
    plot->Clear();
    {
      PlotBatch batch(*plot);
      PlotCover cover(image().width(), image().height());
      std::vector<bool> covered(figures.size());
      for (size_t k = figures.size(); k-- > 0;) {
        style(figures[k]);
        const Figure& f = figures[k];
        if (f.Kind == 0) covered[k] = plot->CoverMarker(cover, f.X, f.Y);
        if (f.Kind == 1) covered[k] = plot->CoverText(cover, f.Text, f.X, f.Y);
        if (f.Kind == 2) covered[k] = plot->CoverArrow(cover, f.X, f.Y, f.X + 0.4, f.Y - 0.25);
      }
      const auto left = std::count(covered.begin(), covered.end(), true);
      EXPECT_GT(left, 100) << round;
      EXPECT_LT(left, static_cast<long>(figures.size())) << round;
      for (size_t k = 0; k < figures.size(); ++k) {
        style(figures[k]);
        plot->SetSuppressed(covered[k]);
        draw(figures[k]);
        plot->SetSuppressed(false);
      }
    }
    EXPECT_EQ(plot->StampFailures(), 0);
    EXPECT_EQ(image(), all) << round;
  }
  // Outside a batch nothing is proven.
  PlotCover cover(image().width(), image().height());
  plot->SetMarkerStyle(10, 3, 3);
  EXPECT_FALSE(plot->CoverMarker(cover, 5, 5));
  EXPECT_FALSE(plot->CoverMarker(cover, 5, 5));
}

TEST_F(PlotDrawing, PiledLabelsSetOnlyPixelsWhoseLaterChangesAreKnown) {
  // A label piled up at one place: its later copies take the pixels it
  // blends strongly to one value, which sets them; under a later figure
  // drawn by the painter (a hatched marker over the pile) only the pixels
  // it sets whatever lay below are set.
  int32_t set[2] = {0, 0};
  for (bool marker : {false, true}) {
    plot->Reset();
    plot->Clear();
    PlotBatch batch(*plot);
    PlotCover cover(image().width(), image().height());
    plot->SetTextStyle(4, 0, 0, 1, 0, 1);
    // Drawn often enough for its tables.
    for (int32_t k = 0; k < 30; ++k) plot->CoverText(cover, "88888", 5, 5);
    cover.Reset(image().width(), image().height());
    plot->SetFillStyle(2, 0, 3);
    plot->SetMarkerStyle(10, 3, 12);
    if (marker) {
      EXPECT_FALSE(plot->CoverMarker(cover, 5, 5));
    }
    plot->SetTextStyle(4, 0, 0, 1, 0, 1);
    for (int32_t k = 0; k < 60; ++k) EXPECT_FALSE(plot->CoverText(cover, "88888", 5, 5));
    for (int y = 0; y < cover.Height(); ++y)
      for (int x = 0; x < cover.Width(); ++x) set[marker] += cover.IsSet(x, y);
  }
  EXPECT_GT(set[0], set[1]);
}

TEST_F(PlotDrawing, SuppressedFiguresPaintNothingAndKeepTheAttributes) {
  auto figures = [this] {
    plot->SetMarkerStyle(10, 7, 3);
    plot->Marker(5, 5);
    plot->SetTextStyle(4, 0, 0, 1, 7, 1);
    plot->Text("label", 5, 6);
    plot->SetLineStyle(1, 2, 12);
    plot->Arrow(0, 0, 1, 3, 4, -1, -1);
    plot->Line(1, 1, 9, 9);
  };
  figures();
  const QPen pen = plot->CanvasPen;
  const QBrush brush = plot->CanvasBrush;
  plot->Clear();
  const QImage empty = image().copy();
  plot->SetSuppressed(true);
  figures();
  plot->SetSuppressed(false);
  EXPECT_EQ(image(), empty);
  EXPECT_EQ(plot->CanvasPen, pen);
  EXPECT_EQ(plot->CanvasBrush, brush);
  // The marker after a suppressed label is drawn as after a drawn one:
  // without the fill the label took away.
  plot->SetMarkerStyle(10, 7, 3);
  plot->SetSuppressed(true);
  plot->Text("x", 5, 5);
  plot->SetSuppressed(false);
  plot->Marker(5, 5);
  const QImage afterSuppressed = image().copy();
  plot->Clear();
  plot->SetMarkerStyle(10, 7, 3);
  plot->Text("x", 0.5, 0.5);
  plot->Clear();
  plot->Marker(5, 5);
  EXPECT_EQ(image(), afterSuppressed);
}

TEST_F(PlotDrawing, TextAndMarkerReachHoldTheirPixels) {
  const QRgb paper = QColor(Qt::white).rgb();
  auto inkOutside = [&](const QRect& reach) {
    int outside = 0;
    for (int y = 0; y < image().height(); ++y)
      for (int x = 0; x < image().width(); ++x)
        if (image().pixel(x, y) != paper && !reach.contains(x, y)) ++outside;
    return outside;
  };
  for (const char* text : {"WP1234", "6.50 / 60", "MMWW", "(j)", "\xB0\xE9"})
    for (int32_t hAlign : {1, 2, 3})
      for (int32_t vAlign : {1, 2, 3}) {
        plot->Clear();
        plot->SetTextStyle(4, 0, 0, 1, 0, vAlign);
        plot->TextHAlign = hAlign;
        const QRect reach = plot->TextReach(text, 5, 5);
        plot->Text(text, 5, 5);
        EXPECT_EQ(inkOutside(reach), 0) << text << " " << hAlign << " " << vAlign;
      }
  for (int32_t type : {0, 2, 4, 7, 10, 18}) {
    plot->Clear();
    plot->SetMarkerStyle(type, 0, 4);
    const QRect reach = plot->MarkerReach(3.3, 6.7);
    plot->Marker(3.3, 6.7);
    EXPECT_EQ(inkOutside(reach), 0) << type;
  }
}

TEST_F(PlotDrawing, MarkersUseTheMarkerColourAndBrush) {
  // From the default (clear) brush: giving it a colour makes it solid.
  ASSERT_EQ(plot->CanvasBrush.style(), Qt::NoBrush);
  plot->SetMarkerStyle(12, 7, 10);  // square, filled in the marker colour
  EXPECT_EQ(plot->CanvasBrush.style(), Qt::SolidPattern);
  plot->Marker(5, 5);
  // s = min(10, 10) x 10 x 0.0075 = 0.75 world: 15 x 7.5 pixels.
  EXPECT_EQ(image().pixelColor(100, 50), Pal(7));
  EXPECT_EQ(image().pixelColor(120, 50), QColor(Qt::white));
  EXPECT_EQ(plot->LineWidth, 2);
  EXPECT_EQ(plot->LineColour.Name, "BLUE");

  // Type 17 draws nothing but still takes the pen.
  plot->SetMarkerStyle(17, 12, 10);
  const QImage before = image().copy();
  plot->Marker(2, 2);
  EXPECT_EQ(image(), before);
  EXPECT_EQ(plot->CanvasPen.color(), Pal(12));
  EXPECT_EQ(plot->LineColour.Name, "DARKRED");
  EXPECT_EQ(plot->LineWidth, 1);

  // Types 9 and below fill with the background: a square of type 4 over a
  // line blanks the line inside it.
  plot->SetLineStyle(1, 1, 12);
  plot->Line(0, 2, 10, 2);  // device y 80
  ASSERT_EQ(image().pixelColor(60, 80), Pal(12));
  plot->SetMarkerStyle(4, 7, 10);
  EXPECT_EQ(plot->CanvasBrush.style(), Qt::SolidPattern);
  plot->Marker(3, 2);  // centre (60, 80)
  EXPECT_EQ(image().pixelColor(60, 80), QColor(Qt::white));
  EXPECT_EQ(image().pixelColor(30, 80), Pal(12));
  for (int32_t type : {-10, -9}) {
    plot->SetMarkerStyle(type, 4, 10);
    EXPECT_EQ(plot->CanvasBrush.style(), Qt::SolidPattern) << type;
    EXPECT_EQ(plot->CanvasBrush.color(), QColor(Qt::white)) << type;
  }
  // A hatch set before keeps its pattern.
  plot->SetFillStyle(2, 0, 3);
  plot->SetMarkerStyle(12, 7, 1);
  EXPECT_EQ(plot->CanvasBrush.style(), Qt::HorPattern);
  EXPECT_EQ(plot->CanvasBrush.color(), Pal(7));
}

TEST_F(PlotDrawing, ArrowHeadsFilledOrOpen) {
  box.resize(200, 200);
  plot->SetDevice(&box);
  plot->Clear();
  plot->SetLineStyle(1, 1, 12);
  // Shaft at device y 180 from x 20 to 180; head base at x 164, wings 3.2 px.
  plot->Arrow(1, 1, 1, 9, 1, -1, -1);
  EXPECT_EQ(image().pixelColor(100, 180), Pal(12));
  EXPECT_EQ(image().pixelColor(167, 178), Pal(12));
  EXPECT_EQ(image().pixelColor(167, 182), Pal(12));
  // Open head: the inside stays background.
  plot->Arrow(0, 1, 5, 9, 5, -1, -1);
  EXPECT_EQ(image().pixelColor(167, 98), QColor(Qt::white));
  EXPECT_EQ(image().pixelColor(100, 100), Pal(12));
  // The brush is back to the recorded fill style.
  EXPECT_EQ(plot->CanvasBrush.style(), Qt::NoBrush);
}

TEST_F(PlotDrawing, QuotedTextIsDrawnWithoutQuotesCentred) {
  plot->SetTextStyle(4, 2, 0, 2, 7, 2);
  EXPECT_EQ(plot->TextHAlign, 2);
  plot->Text("\"MMM\"", 5, 5);
  const Ink quoted = InkOf(image(), Qt::white);
  ASSERT_GE(quoted.right, 0) << "no text drawn";
  EXPECT_NEAR((quoted.left + quoted.right) / 2.0, 100, 2);
  EXPECT_NEAR((quoted.top + quoted.bottom) / 2.0, 50, 4);
  EXPECT_TRUE(Near(image(), (quoted.left + quoted.right) / 2, 50, Pal(7), 6));

  plot->Clear();
  plot->Text("MMM", 5, 5);
  const Ink plain = InkOf(image(), Qt::white);
  EXPECT_EQ(plain.left, quoted.left);
  EXPECT_EQ(plain.right, quoted.right);

  // Right and bottom alignment put the text above and left of its point.
  plot->Clear();
  plot->SetTextStyle(0, 0, 0, 1, 0, 3);
  plot->TextHAlign = 3;
  plot->Text("x", 5, 5);
  const Ink corner = InkOf(image(), Qt::white);
  EXPECT_LE(corner.right, 100);
  EXPECT_LE(corner.bottom, 50);
  EXPECT_GT(corner.left, 80);
}

TEST_F(PlotDrawing, TextSizesGrowWithTheSizeValue) {
  plot->SetTextStyle(1, 0, 0, 0, 1, 2);
  const int small = QFontMetrics(plot->CanvasFont, &image()).height();
  plot->SetTextStyle(1, 0, 0, 5, 1, 2);
  const int large = QFontMetrics(plot->CanvasFont, &image()).height();
  // Cell heights of 8 and 24 points at 96 dpi.
  EXPECT_NEAR(small, 11, 1);
  EXPECT_NEAR(large, 32, 1);
  // A negative size leaves the font alone.
  plot->SetTextStyle(1, 2, 0, -1, 1, 2);
  EXPECT_EQ(QFontMetrics(plot->CanvasFont, &image()).height(), large);
  EXPECT_TRUE(plot->CanvasFont.bold());

  // Every family is asked for with a hint of its kind, so a missing one falls
  // back to a font of that kind; a missing "Symbol" keeps the font. The
  // fixed-pitch names draw fixed-pitch on any machine: where the font set
  // maps them to a proportional family (as fonts-urw-base35 and
  // fonts-noto-mono do), a fixed-pitch family stands in.
  struct FontCase {
    int32_t code;
    QFont::StyleHint hint;
  };
  const FontCase fonts[] = {{0, QFont::TypeWriter}, {1, QFont::SansSerif}, {2, QFont::Serif},
                            {3, QFont::TypeWriter}, {4, QFont::SansSerif}, {5, QFont::TypeWriter},
                            {7, QFont::SansSerif}};
  for (const FontCase& c : fonts) {
    plot->SetTextStyle(c.code, 0, 0, 1, 1, 2);
    EXPECT_EQ(plot->CanvasFont.styleHint(), c.hint) << c.code;
    if (c.hint == QFont::TypeWriter) {
      EXPECT_TRUE(QFontInfo(plot->CanvasFont).fixedPitch()) << c.code;
      const QFontMetrics m(plot->CanvasFont, &image());
      EXPECT_EQ(m.horizontalAdvance("iiii"), m.horizontalAdvance("WWWW")) << c.code;
    } else {
      EXPECT_EQ(plot->CanvasFont.family(), QString::fromStdString(PlotFontName(c.code))) << c.code;
    }
  }
  plot->SetTextStyle(4, 0, 0, 1, 1, 2);
  EXPECT_FALSE(QFontInfo(plot->CanvasFont).fixedPitch());
  plot->SetTextStyle(6, 0, 0, 1, 1, 2);
  EXPECT_EQ(plot->CanvasFont.family(), QFontDatabase::hasFamily("Symbol") ? QString("Symbol") : QString("Arial"));
}

TEST_F(PlotDrawing, ColourIndexOutsideThePaletteKeepsTheColour) {
  plot->SetLineStyle(1, 1, 6);
  plot->SetLineStyle(2, 3, 16);
  EXPECT_EQ(plot->LineColour.Index, 16);
  EXPECT_EQ(plot->CanvasPen.color(), Pal(6));
  EXPECT_EQ(plot->CanvasPen.style(), Qt::DashLine);
  EXPECT_EQ(plot->CanvasPen.width(), 3);
  plot->SetLineStyle(1, 1, 1);
  EXPECT_EQ(plot->CanvasPen.color(), QColor(Qt::white));
}

TEST_F(PlotDrawing, DegenerateWindowsAreRefusedWithOneBox) {
  // Repeated invalid calls (a timer) show one box; a valid window re-arms it.
  prompts.Expect(prompt::Answer::Cancel, "Fatal SetScale command");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(plot->SetScale(0, 3, 3, 0, 10, 0));
  EXPECT_FALSE(plot->SetScale(0, 0, 1, 0, INFINITY, 0));
  EXPECT_DOUBLE_EQ(plot->Window.xmax, 10);  // the window stays
  EXPECT_EQ(prompts.Records().size(), 1u);
  ASSERT_TRUE(plot->SetScale(0, 0, 10, 0, 10, 0));
  prompts.Expect(prompt::Answer::Cancel, "Fatal SetScale command");
  EXPECT_FALSE(plot->SetScale(0, 3, 3, 0, 10, 0));
  EXPECT_FALSE(plot->SetScale(0, 3, 3, 0, 10, 0));
  EXPECT_EQ(prompts.Records().size(), 2u);
  EXPECT_EQ(prompts.Pending(), 0u);

  // A plot whose scale was never set draws nothing and says so once.
  TPaintBox other;
  other.resize(50, 50);
  TWPPlot fresh(&other);
  prompts.Expect(prompt::Answer::Cancel, "error in plot size in WPlot2DevXY routine");
  fresh.Clear();
  const QImage before = other.Canvas().copy();
  fresh.Line(0, 0, 1, 1);
  fresh.Marker(0, 0);
  fresh.Text("a", 0, 0);
  fresh.Arrow(1, 0, 0, 1, 1, -1, -1);
  double x = 1, y = 2;
  EXPECT_FALSE(fresh.WorldToDevice(x, y));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(other.Canvas(), before);
  ASSERT_EQ(prompts.Records().size(), 3u);
  EXPECT_EQ(prompts.Records()[2].buttons, unsigned(prompt::Cancel));
  EXPECT_EQ(prompts.Records()[2].kind, prompt::Kind::Error);
}

TEST(PlotDevice, UnknownSurfaceIsRefused) {
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Cancel, "Fatal device error");
  QImage image(10, 10, QImage::Format_RGB32);
  TWPPlot plot(&image);
  EXPECT_EQ(plot.DeviceKind, "none");
  plot.SetDevice(&image);  // still no device: no second box
  EXPECT_EQ(prompts.Records().size(), 1u);
  TPaintBox box;
  box.resize(20, 20);
  plot.SetDevice(&box);
  EXPECT_EQ(plot.DeviceKind, "screen");
  prompts.Expect(prompt::Answer::Cancel, "Fatal device error");
  plot.SetDevice(&image);  // re-armed by the valid device
  EXPECT_EQ(prompts.Records().size(), 2u);
  EXPECT_TRUE(plot.SetScale(0, 0, 1, 0, 1, 0));
  plot.Clear();
  plot.Line(0, 0, 1, 1);
  plot.Text("x", 0.5, 0.5);
}

TEST(PlotDevice, PrintsToAPdfFile) {
  ScriptedPrompt prompts;
  TempDir dir;
  const std::string path = dir.file("chart.pdf");
  {
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    TWPPlot plot(&printer);
    EXPECT_EQ(plot.DeviceKind, "printer");
    int32_t w = 0, h = 0;
    plot.GetSize(w, h);
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    // Index 1 is black on paper.
    PlotColourRec c;
    plot.ResolveColour(1, c);
    EXPECT_EQ(c.Name, "BLACK");
    ASSERT_TRUE(plot.SetScale(0, 0, 10, 0, 10, 0));
    plot.SetLineStyle(1, 2, 1);
    plot.Line(0, 0, 10, 10);
    plot.SetMarkerStyle(10, 4, 3);
    plot.Marker(5, 5);
    plot.SetTextStyle(4, 0, 0, 2, 7, 2);
    plot.Text("'page one'", 5, 8);
    plot.Clear();  // a second page
    plot.Arrow(1, 1, 1, 9, 9, -1, -1);
  }
  const std::string pdf = ReadFile(path);
  ASSERT_GT(pdf.size(), 200u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
}

TEST(SyntaxDialog, HiddenWithItsTexts) {
  QWidget owner;
  TSyntaxErrorDlg* dlg = CreateSyntaxErrorDlg(&owner);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(CreateSyntaxErrorDlg(&owner), dlg);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle(), "Dialog");
  EXPECT_EQ(Child<QLabel>(dlg, "Label1")->text(), "Syntax error :");
  EXPECT_EQ(Child<QLabel>(dlg, "Label2")->text(), "(plot.ini)");
  EXPECT_TRUE(Child<QLabel>(dlg, "Label1")->font().bold());
  EXPECT_TRUE(Child<QPushButton>(dlg, "OKBtn")->isDefault());
  EXPECT_EQ(Child<QPlainTextEdit>(dlg, "Memo1")->font().family(), "Courier New");
}

}  // namespace
