/*
 * Drives the chart window on generated pictures and catalogues, and the picture reader on files
 * built byte by byte. The fixture opens the form with a 400 by 300 view; tests then load a chart,
 * use the mouse, menus or timer handlers called by hand, and compare labels, maps.ini and pixels
 * of the drawing buffer. Chart, waypoints, routes, track and AIS targets are globals that the
 * window reads, so tests fill them first and the fixture clears them. Dialogs are answered by
 * ScriptedPrompt, whose answers must be queued before the action that opens them.
 */
#include "charts/map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <set>
#include "ui/Tablist.h"

#include "ChartFolders.h"
#include "ChartWindowState.h"
#include "Fakes.h"
#include "charts/heading.h"
#include "Pty.h"
#include "QtTestSupport.h"
#include "WriteFailure.h"
#include "charts/ChartImage.h"
#include "charts/MapCalc.h"
#include "charts/MapCanvas.h"
#include "charts/MapCatalogue.h"
#include "charts/MapProperties.h"
#include "charts/MapRoutes.h"
#include "charts/MapSet.h"
#include "charts/MapTools.h"
#include "charts/SubFrameProperties.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Filelib.h"
#include "core/GPXimport.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"
#include "link/AISDetails.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"
#include "link/Position.h"
#include "link/PositionLoop.h"
#include "link/SerialPortNG.h"
#include "plot/plot.h"
#include "records/ChartRefresh.h"
#include "records/DatabaseLogic.h"
#include "ui/QtText.h"
#include "ui/Waitfrm.h"
#include "ui/waitcursor.h"

namespace {

// The fixture chart: white with coloured blocks at known pixels.
struct Block {
  QRect rect;
  QColor colour;
};
// At 100 % with the view at the top left, the first two blocks are visible and the third is not.
// It appears after scrolling to the far corner, which makes it a test of the scroll offset.
const Block kBlocks[] = {{QRect(40, 40, 60, 60), QColor(255, 0, 0)},
                         {QRect(300, 200, 80, 80), QColor(0, 0, 255)},
                         {QRect(600, 450, 100, 100), QColor(0, 160, 0)}};

// Drawing is clipped to the requested size, so a small picture such as 80 by 60 holds just a part
// of the first block. QRect's right and bottom are the last pixels inside, hence the <= in the
// loops.
QImage FixtureImage(int w = 800, int h = 600) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(Qt::white);
  for (const Block& b : kBlocks)
    for (int y = b.rect.top(); y <= b.rect.bottom() && y < h; ++y)
      for (int x = b.rect.left(); x <= b.rect.right() && x < w; ++x) image.setPixelColor(x, y, b.colour);
  return image;
}

// Writes through the program's own JPEG encoder. Its Rgb buffer holds three bytes per pixel with
// no padding between rows, so pixel (x, y) starts at (y * width + x) * 3.
bool SaveJpeg(const QImage& image, const std::string& path) {
  Bitmap b;
  b.SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      uint8_t* p = &b.Rgb[(static_cast<size_t>(y) * image.width() + x) * 3];
      p[0] = static_cast<uint8_t>(c.red());
      p[1] = static_cast<uint8_t>(c.green());
      p[2] = static_cast<uint8_t>(c.blue());
    }
  return SaveJpegBitmap(b, paths::ExtractFilePath(path), paths::ExtractFileName(path), 95);
}

// The CRC-32 that PNG stores behind each chunk, computed bit by bit without a table. Speed does
// not matter for these small inputs.
uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) {
    c ^= static_cast<uint8_t>(ch);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// The shifts bind tighter than the masks, so v >> 16 & 0xFF picks one byte. PNG and JPEG store
// sizes with the high byte first.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
// Low byte first, as BMP, GIF and icon files need. Bits above 16 are dropped silently, so a 32-bit
// value must be split into two halves by the caller.
std::string Le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// A PNG whose header names w x h pixels, with one short row of data.
std::string PngClaiming(uint32_t w, uint32_t h) {
  // The length counts the data alone, whereas the checksum covers the type and the data.
  auto chunk = [](const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
  };
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end at the first one.
  const std::string ihdr = Be32(w) + Be32(h) + std::string("\x08\x02\0\0\0", 5);
  const std::string idat("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9);
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// An icon file whose one directory entry (256 x 256) holds a w x h RGBA PNG
// of zeros: its header tells nothing of the size it decodes to. The zlib
// stream is written by hand with fixed codes (runs of 258).
std::string IconHoldingPng(uint32_t w, uint32_t h) {
  std::string deflate = std::string("\x78\x01", 2);
  uint32_t acc = 0;
  int bits = 0;
  // Collects bits in acc and emits a byte as soon as eight are there, so fewer than eight bits
  // wait between calls. That leaves ample room in 32 bits for the next value.
  const auto put = [&](uint32_t value, int n) {  // n bits, least first
    acc |= value << bits;
    bits += n;
    while (bits >= 8) {
      deflate += char(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  // Deflate packs numbers from the lowest bit but Huffman codes from the highest, so a code goes
  // out one bit at a time in reverse order.
  const auto code = [&](uint32_t c, int n) {  // a Huffman code, most first
    for (int k = n - 1; k >= 0; --k) put(c >> k & 1, 1);
  };
  // Each PNG row is one filter byte plus four bytes per pixel. For 12000 by 12000 this is 12000 *
  // 48001 = 576,012,000 bytes. The arithmetic is done in 64 bits, so larger sizes do not wrap.
  const uint64_t total = static_cast<uint64_t>(h) * (1 + 4ull * w);
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  // At least one literal zero must come first, since a run at distance 1 copies the byte before
  // it. The remainder is added so that the rest divides by 258. For 300 by 200: total 240,200, so
  // 2 literals and 931 runs.
  const uint64_t literals = 1 + (total - 1) % 258;
  for (uint64_t i = 0; i < literals; ++i) code(0x30, 8);
  for (uint64_t i = 0; i < (total - literals) / 258; ++i) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  // Fills the last byte with zero bits, because the checksum that follows starts on a byte
  // boundary.
  if (bits > 0) put(0, 8 - bits);
  // With zeros as input the low Adler sum stays 1, and the high sum grows by 1 for each byte. The
  // result is therefore the byte count modulo 65521 in the upper half and 1 in the lower.
  deflate += Be32(static_cast<uint32_t>((total % 65521) << 16 | 1));  // Adler-32 of zeros
  auto chunk = [](const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
  };
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) +
                          chunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5)) + chunk("IDAT", deflate) +
                          chunk("IEND", "");
  const auto le32 = [](uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); };
  // The icon header takes 6 bytes and its directory entry 16, so the PNG starts at offset 22.
  // Width and height bytes of 0 stand for 256 in this format.
  return std::string("\0\0\x01\0\x01\0", 6) + std::string("\0\0\0\0\x01\0\x20\0", 8) +
         le32(static_cast<uint32_t>(png.size())) + le32(22) + png;
}

// A GIF whose screen and image name w x h pixels, with one code of data.
std::string GifClaiming(uint32_t w, uint32_t h) {
  return "GIF89a" + Le16(w) + Le16(h) + std::string("\x80\0\0\0\0\0\xFF\xFF\xFF", 9) + "," +
         Le16(0) + Le16(0) + Le16(w) + Le16(h) + std::string("\0\x02\x02\x4C\x01\0;", 8);
}

// A small real JPEG with the size in its frame header changed to w x h.
std::string JpegClaiming(const std::string& jpeg, uint32_t w, uint32_t h) {
  std::string data = jpeg;
  // Starts behind the two-byte start marker and looks for a frame header, FF C0 or FF C1. The
  // height comes first, five bytes after the marker, followed by the width. Four bytes replace
  // four, so the other offsets stay valid, and sizes are limited to 65535.
  for (size_t i = 2; i + 9 < data.size(); ++i)
    if (static_cast<uint8_t>(data[i]) == 0xFF && (static_cast<uint8_t>(data[i + 1]) & 0xFE) == 0xC0) {
      data.replace(i + 5, 4, Be32(h).substr(2) + Be32(w).substr(2));
      break;
    }
  return data;
}

// Compares channel by channel, for pictures that went through lossy JPEG compression.
bool Close(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Looks for the exact colour in the 3 by 3 pixels around the point. A line or outline may thus lie
// one pixel off, but its colour may not differ. Neighbours outside the image are skipped.
bool ColourNear(const QImage& image, int x, int y, const QColor& colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.rect().contains(x + dx, y + dy) && image.pixelColor(x + dx, y + dy) == colour) return true;
  return false;
}

// One sentence into the navigation state, as the GPS window hands it on.
void FeedGps(NavStateRec& nav, const std::string& line) {
  int32_t cs = 0;
  // The result in cs is not looked at here, which is why sentences ending in *00 can be fed
  // throughout these tests.
  UpdateNavState(nav, ClassifySentence(line, 5, cs), line, 5, NavUpdater::GpsWindow);
}

// A catalogue section with a linear calibration of 0.1' per pixel from 53 N 5 E.
std::string Section(const std::string& file, int w, int h, const std::string& extra = "") {
  // Pixel (x, y) lies at 5 + x/600 E and 53 - y/600 N, the formula behind most positions below.
  // The keys hs and vs in extra give the right and bottom edge of the view in the picture, so
  // hs=400 shows columns 0 to 399 of a 400 wide view.
  return "[" + file + "]\nMapName=" + file + "\nChartLabel=1810\nDescription=IJsselmeer!#north\n" +
         "scaletype=0\nxpixels=" + std::to_string(w) + "\nypixels=" + std::to_string(h) +
         "\nx0=5\nxscale=0.00166666666666667\ny0=53\nyscale=0.00166666666666667\nzoomindex=3\n" + extra;
}

class MapWindow : public ::testing::Test {
 protected:
  // The window goes before the stores, since it reads them. form is a QPointer, so a window that a
  // test has already destroyed reads as null here. The remaining resets keep global state from
  // leaking into the next test.
  void TearDown() override {
    if (form) {
      form->close();
      delete form;
    }
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentTrack.reset();
    AisTargets.reset();
    MapShowFlags = ShowFlagsRec{};
    paths::SetExecutableDir("");
  }
  // Written as the catalogue writes itself: CR LF.
  void WriteCatalogue(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), crlf));
  }
  // Creates the form directly, so the open flag must be set by hand. The fixed view size makes
  // pixel numbers in the tests predictable; Pump lets the layout settle, and the start timer's
  // handler is called instead of waited for.
  void Open() {
    form = new TMapForm;
    form->MapImage->setFixedSize(400, 300);
    form->show();
    CurrentMap.MapWindowOpen = 1;
    Pump(20);
    form->Timer1Timer();
    ASSERT_EQ(form->MapImage->size(), QSize(400, 300));
  }
  // Refers to the live buffer, so later repaints show through it. A test that compares before and
  // after has to take a copy.
  QImage& Buffer() { return form->MapImage->Canvas(); }
  // The fixture chart open with waypoints 1 and 2 at pixels (100, 100) and
  // (200, 200).
  void OpenOnTwoWaypoints() {
    ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
    WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
    for (int n : {1, 2}) {
      TWayPointRec w;
      w.Number = n;
      w.Data.Name = "WP" + std::to_string(n);
      // Waypoint n lies 100 * n pixels from both edges, because 1/600 degree is one pixel.
      w.Data.Pos = LatLonToPosition(53.0 - 100 * n / 600.0, 5.0 + 100 * n / 600.0);
      CurrentWaypoints->Add(w);
    }
    Open();
    form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  }

  // The fixture chart open, the own position at pixel (200, 150).
  NavStateRec& OpenWithPosition() {
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a reference does not allow.
    EXPECT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
    WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
    Open();
    form->LoadChart(CurrentMap, dir.file("chart.bmp"));
    NavStateRec& nav = CurrentMap.NavState;
    nav.PositionValid = 1;
    nav.LatDeg = 53.0 - 150 / 600.0;
    nav.LonDeg = 5.0 + 200 / 600.0;
    // Writing the numbers is not enough: NavGiven marks the position as received, and the window
    // shows just the values marked that way.
    NavGiven(nav, nvPosition);
    return nav;
  }

  // Declared first and therefore destroyed last, so the folder still exists while the other
  // members go.
  TempDir dir;
  ChartFolders folders{dir.path(), dir.path()};
  ChartWindowState chartState;
  ScriptedPrompt prompts;
  QPointer<TMapForm> form;
};

TEST_F(MapWindow, LoadsACalibratedBmpAndDrawsWaypoints) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TWayPointRec w;
  w.Number = 1;
  w.Data.Pos = LatLonToPosition(53.0 - 250 / 600.0, 5.0 + 200 / 600.0);  // pixel (200, 250)
  w.Data.Name = "WP";
  w.Data.Comment = "groen";
  CurrentWaypoints->Add(w);
  MapShowFlags.Waypoints = true;
  Open();
  EXPECT_EQ(form->objectName(), "MapForm");
  EXPECT_EQ(form->windowTitle(), "Chart ");
  EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->currentIndex()), "Data");

  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  EXPECT_TRUE(prompts.Records().empty());
  EXPECT_EQ(CurrentMap.ChartLoaded, 1);
  EXPECT_EQ(CurrentMap.Calibrated, 1);
  EXPECT_EQ(form->StatusPanels[4]->text(), "800x600");
  EXPECT_EQ(form->StatusPanels[1]->text(), "chart.bmp");
  // The stored description is "IJsselmeer!#north", but the caption uses just the part before the
  // "!#" separator.
  EXPECT_EQ(form->windowTitle(), "Chart (1810) : IJsselmeer");
  EXPECT_TRUE(form->CalibrateDone->isChecked());
  EXPECT_FALSE(form->Panel2->isHidden());
  // The scroll range is the picture's width and the scroll value is hs, the right edge of the
  // view. A value of 400 therefore means the leftmost position.
  EXPECT_EQ(form->HorScrollBar->maximum(), 800);
  EXPECT_EQ(form->HorScrollBar->value(), 400);
  EXPECT_TRUE(form->NewWaypointItem->isEnabled());
  // The chart part at 100 %: blocks at their pixels, the waypoint's disc.
  const QImage& b = Buffer();
  EXPECT_EQ(b.pixelColor(70, 70), QColor(255, 0, 0));
  EXPECT_EQ(b.pixelColor(340, 240), QColor(0, 0, 255));
  EXPECT_EQ(b.pixelColor(200, 250), QColor(0, 128, 0));
  EXPECT_EQ(b.pixelColor(10, 10), QColor(Qt::white));

  // Scrolled to the right edge: the green block at 600-400.
  form->ScrollTo(800, 600);
  EXPECT_EQ(CurrentMap.hs, 800);
  // Scrolled to (800, 600), the view starts at picture pixel (400, 300). Screen (250, 200) is
  // picture (650, 500), inside the third block.
  EXPECT_EQ(Buffer().pixelColor(250, 200), QColor(0, 160, 0));
  // Loading shows a wait cursor and a wait window; both must be gone afterwards, or the program
  // would look busy for good.
  EXPECT_EQ(WaitCursor->Count(), 0);
  EXPECT_EQ(WaitForm, nullptr);
}

TEST_F(MapWindow, ZoomBeyondTheBitmapStaysWhite) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // "25 %" on a bitmap narrower than four view widths: maximum Round(W x 4).
  form->ZoomButtons->button(7)->setChecked(true);
  // The handler is called directly after checking the button, so the test does not depend on which
  // button signal is connected.
  form->ZoomChanged(7);
  EXPECT_EQ(form->HorScrollBar->maximum(), 1600);
  EXPECT_GE(form->HorScrollBar->value(), 1600);
  EXPECT_EQ(CurrentMap.zoomindex, 7);
  // The bitmap fills the left half; beyond it white.
  EXPECT_EQ(Buffer().pixelColor(17, 17), QColor(255, 0, 0));
  EXPECT_EQ(Buffer().pixelColor(300, 100), QColor(Qt::white));
  EXPECT_EQ(Buffer().pixelColor(399, 299), QColor(Qt::white));
}

// A 256-colour GIF of w x h with real data: the LZW codes held at 9 bits
// by a clear code every 254 pixels.
std::string GifOf(int w, int h) {
  std::string gif = "GIF89a" + Le16(w) + Le16(h) + std::string("\xF7\0\0", 3);
  for (int i = 0; i < 256; ++i) gif += std::string{char(i), char(255 - i), char(i / 2)};
  gif += "," + Le16(0) + Le16(0) + Le16(w) + Le16(h) + std::string("\0\x08", 2);
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  // Writes 9-bit codes from the lowest bit, as GIF requires, and emits the finished bytes. Fewer
  // than eight bits remain in acc after each call.
  const auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += 9; bits >= 8; bits -= 8, acc >>= 8) data += char(acc & 0xFF);
  };
  put(256);
  // The decoder adds a table entry for each code after the first one, starting at 258. After 254
  // pixels the last entry is 510, so codes still take 9 bits; the clear code then empties the
  // table before the width would grow.
  for (int i = 0, run = 0; i < w * h; ++i) {
    put(i * 7 % 256);
    if (++run == 254) put(256), run = 0;
  }
  put(257);
  if (bits > 0) data += char(acc & 0xFF);
  // GIF data travel in blocks of up to 255 bytes, each led by its length. The zero-length block
  // appended at the return ends the list.
  for (size_t i = 0; i < data.size(); i += 255)
    gif += char(std::min<size_t>(255, data.size() - i)) + data.substr(i, 255);
  return gif + std::string("\0;", 2);
}

// An 8-bit run-length BMP of w x h: runs of 10, an end of line per row and
// the end-of-bitmap mark.
std::string RunLengthBmpOf(int w, int h) {
  std::string runs;
  for (int y = 0; y < h; ++y) {
    // The colour index is taken from the first column of the run, so ten neighbouring pixels share
    // it. The last run is shortened if w is not a multiple of 10.
    for (int x = 0; x < w; x += 10) runs += std::string{char(std::min(10, w - x)), char((x + y) % 256)};
    runs += std::string("\0\0", 2);
  }
  runs += std::string("\0\1", 2);
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(255 - i), char(i / 2), 0};
  const auto le32 = [](uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); };
  // The pixel data start behind the 14-byte file header, the 40-byte info header and 256 palette
  // entries of four bytes, at offset 1078.
  const uint32_t offset = 14 + 40 + 1024;
  return "BM" + le32(offset + runs.size()) + le32(0) + le32(offset) + le32(40) + le32(w) + le32(h) + Le16(1) + Le16(8) +
         le32(1) + le32(runs.size()) + le32(2835) + le32(2835) + le32(256) + le32(0) + palette + runs;
}

TEST_F(MapWindow, LoadingRefusals) {
  ASSERT_TRUE(FixtureImage(80, 60).save(QString::fromStdString(dir.file("good.bmp"))));
  // Broken files are made by cutting or patching whole ones, so just one property is wrong in
  // each.
  const std::string good = ReadFile(dir.file("good.bmp"));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("short.bmp"), good.substr(0, good.size() - 500)));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("real.wmf"), std::string("\xD7\xCD\xC6\x9A\0\0", 6) + std::string(200, 'x')));
  // A .png name is refused for its extension, with another message than unreadable contents get.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("pic.png"), "png"));
  ASSERT_TRUE(SaveJpeg(FixtureImage(80, 60), dir.file("good.jpg")));
  const std::string jpeg = ReadFile(dir.file("good.jpg"));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("short.jpg"), jpeg.substr(0, jpeg.size() / 2)));
  WriteCatalogue("[x]\n");
  Open();
  struct Case {
    const char* file;
    std::string message;  // the whole text; "" for the path and its reason
    std::string reason;
  };
  // PNG bytes under a .bmp name: the size limit has to work on what the file holds, whatever it is
  // called. The header names 510 million pixels.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("huge.bmp"), PngClaiming(30000, 17000)));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("huge.jpg"), JpegClaiming(jpeg, 20000, 20000)));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("icon.bmp"), IconHoldingPng(12000, 12000)));
  const std::string gif = GifOf(80, 60);
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("gif-short.bmp"), gif.substr(0, gif.size() / 2)));
  const Case cases[] = {
      {"missing.bmp", "Map not found", ""},
      {"pic.png", "only BMP, JPG, EMF or WMF allowed", ""},
      {"short.bmp", "", "bitmap data cut short"},
      {"real.wmf", "", "Unsupported image format"},
      {"huge.bmp", "", kImageTooLarge},
      {"huge.jpg", "", kImageTooLarge},
      {"icon.bmp", "", kPictureTooManyBytes},
      {"short.jpg", "", "not a readable JPEG"},
      {"gif-short.bmp", "", "picture data cut short"},
  };
  for (const Case& c : cases) {
    // An empty message in the table means the general text with the file's path and the specific
    // reason, separated by a carriage return.
    const std::string text =
        c.message.empty() ? "Map could not be read : " + dir.file(c.file) + "\r" + c.reason : c.message;
    prompts.Expect(prompt::Answer::Ok, text);
    form->LoadChart(CurrentMap, dir.file(c.file));
    // A refused chart must leave nothing half loaded, and the wait cursor and window must be
    // released on the failure path too.
    EXPECT_EQ(CurrentMap.ChartLoaded, 0) << c.file;
    EXPECT_EQ(WaitCursor->Count(), 0) << c.file;
    EXPECT_EQ(WaitForm, nullptr) << c.file;
    ASSERT_FALSE(prompts.MessageTexts().empty());
    // An expectation is met by part of a message, so the complete text is compared here.
    EXPECT_EQ(prompts.MessageTexts().back(), text) << c.file;
  }
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(MapWindow, JpegUnderItsOwnNameAndAWmfHoldingABitmap) {
  ASSERT_TRUE(SaveJpeg(FixtureImage(), dir.file("y.Jpg")));
  ASSERT_TRUE(FixtureImage(80, 60).save(QString::fromStdString(dir.file("bmp.wmf")), "BMP"));
  // The second section is given a width of 90 although the picture is 80 wide, to provoke the size
  // check further down.
  WriteCatalogue(Section("y.Jpg", 800, 600, "hs=400\nvs=300\n") + Section("bmp.wmf", 90, 60));
  Open();
  form->LoadChart(CurrentMap, dir.file("y.Jpg"));
  EXPECT_EQ(CurrentMap.ChartLoaded, 1);
  EXPECT_EQ(CurrentMap.MapName, dir.file("y.Jpg"));
  EXPECT_EQ(CurrentMap.Calibrated, 1);
  // Inside flat blocks, within the JPEG's tolerance.
  EXPECT_TRUE(Close(Buffer().pixelColor(70, 70), QColor(255, 0, 0), 12));
  EXPECT_TRUE(Close(Buffer().pixelColor(340, 240), QColor(0, 0, 255), 12));

  // Another stored size: loaded, uncalibrated, the values kept.
  prompts.Expect(prompt::Answer::Ok, "Calibration not used : the chart is 80x60 pixels, its calibration is for 90x60");
  form->ChangeChart(dir.file("bmp.wmf"));
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(CurrentMap.ChartLoaded, 1);
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  // The scale stays in memory although the calibration is not used: the check switches it off
  // instead of wiping the stored values.
  EXPECT_NE(CurrentMap.xscale, 0);
  EXPECT_FALSE(form->CalibrateDone->isChecked());
  EXPECT_EQ(form->StatusPanels[4]->text(), "80x60");
}

TEST_F(MapWindow, CloseStoresTheViewAndReopenRestoresIt) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n") + "[other]\nMapName=other.bmp\n");
  const std::string before = ReadFile(dir.file("maps.ini"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->ScrollTo(700, 500);
  form->close();
  // The window deletes itself through a deferred event when closed. No event loop runs in the
  // test, so those events are delivered by hand. Until then the object would still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(CurrentMap.MapWindowOpen, 0);
  const std::string after = ReadFile(dir.file("maps.ini"));
  EXPECT_NE(after.find("hs=700"), std::string::npos);
  EXPECT_NE(after.find("vs=500"), std::string::npos);
  // Other keys byte for byte.
  EXPECT_EQ(after.substr(after.find("[other]")), before.substr(before.find("[other]")));
  // 700 and 500 have as many digits as the 400 and 300 they replace, so an unchanged file size
  // means that no other key was added or dropped.
  EXPECT_EQ(after.size(), before.size());

  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  EXPECT_EQ(CurrentMap.hs, 700);
  EXPECT_EQ(CurrentMap.vs, 500);
  EXPECT_EQ(form->HorScrollBar->value(), 700);
}

TEST_F(MapWindow, ChartChangeKeepsTheDigitisedWork) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("a.bmp"))));
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("b.bmp"))));
  WriteCatalogue(Section("a.bmp", 800, 600, "EastMap=b.bmp\n") + Section("b.bmp", 800, 600));
  Open();
  form->LoadChart(CurrentMap, dir.file("a.bmp"));
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  CurrentMap.Digitising = 1;
  TWayPointRec p;
  p.Number = 1;
  // Puts a point straight into the digitiser's store, as if one had been traced, so the chart
  // change has some work to lose.
  DigitizedPoints->Add(p);
  form->Edit5->setText("5");
  CurrentMap.DigitPointStart = 5;
  // Following a neighbour link loads another chart. Digitised points, start number and active
  // digitiser have to survive this load, unlike a fresh start by the user.
  form->NextMapClick(CurrentMap.EastMap);
  EXPECT_EQ(CurrentMap.MapName, dir.file("b.bmp"));
  ASSERT_TRUE(DigitizedPoints);
  EXPECT_EQ(DigitizedPoints->Count, 1);
  EXPECT_EQ(CurrentMap.DigitPointStart, 5);
  EXPECT_EQ(CurrentMap.Digitising, 1);
  EXPECT_EQ(form->StatusPanels[0]->text(), "Digitiser active");
  // The user's own "new" empties them.
  form->CalibrateNew->setChecked(true);
  EXPECT_EQ(DigitizedPoints->Count, 0);
  EXPECT_EQ(CurrentMap.Digitising, 0);
  // An empty or missing link does nothing.
  const std::string shown = CurrentMap.MapName;
  form->NextMapClick("");
  form->NextMapClick(dir.file("gone.bmp"));
  EXPECT_EQ(CurrentMap.MapName, shown);
}

TEST_F(MapWindow, PositionTickDrawsTheCrossAndSetsTheCaption) {
  NavStateRec& nav = OpenWithPosition();
  // The depth reference decides the suffix and the hint: here 1 gives "BW", depth below waterline.
  nav.DepthRef = 1;
  nav.Depth = 2.5;
  NavGiven(nav, nvDepth);
  form->positionTimerTimer();
  // The caption is a QString compared with a UTF-8 literal, so the degree sign takes the two bytes
  // C2 B0. Texts held in std::string use the single byte B0.
  EXPECT_EQ(form->windowTitle(), "Chart (1810), current position : 52\xC2\xB0 45.000 N   005\xC2\xB0 20.000 E");
  EXPECT_TRUE(ColourNear(Buffer(), 200, 150, QColor(0, 0, 255)));
  EXPECT_TRUE(ColourNear(Buffer(), 205, 150, QColor(0, 0, 255)));
  EXPECT_TRUE(form->OwnPositionKnown);
  EXPECT_TRUE(form->HeadingRangeItem->isEnabled());
  EXPECT_EQ(form->DepthLabel->text(), "2.5 m BW");
  EXPECT_EQ(form->DepthLabel->toolTip(), "depth below waterline");
  // Without a position: the menu item off, "mouse", the vector choice kept.
  nav.PositionValid = 0;
  nav.VectorHours = 0;
  form->positionTimerTimer();
  EXPECT_FALSE(form->HeadingRangeItem->isEnabled());
  EXPECT_EQ(form->modeLabel->text(), "mouse");
  // Losing the position must not reset the vector length that the user chose.
  EXPECT_EQ(nav.VectorHours, 0);
  EXPECT_EQ(form->windowTitle(), "Chart (1810) : IJsselmeer");
}

// AIS reports arriving: the tick repaints the chart for them and the own
// ship stays on the picture it leaves.
TEST_F(MapWindow, OwnPositionStaysWhileAisReportsArrive) {
  NavStateRec& nav = OpenWithPosition();
  nav.BoatSpeed = 6;
  nav.CourseGround = nav.BoatCourse = 90;
  for (NavValue v : {nvBoatSpeed, nvBoatCourse, nvCourseGround}) NavGiven(nav, v);
  // One hour at 6 knots east is 6 miles, more than 60 columns at 100 %. The vector thus reaches
  // well past the point 12 pixels east that is checked below.
  nav.VectorHours = 1;
  AisTargets = std::make_unique<TAISClass>(false, "");
  for (int zoom : {3, 5}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    form->ZoomButtons->button(zoom)->setChecked(true);
    form->ZoomChanged(zoom);
    const ChartView view = form->View();
    int32_t bx = 0, by = 0;
    PositionToPixel(CurrentMap, nav.LatDeg, nav.LonDeg, bx, by);
    // The expected point comes from the same two steps the drawing uses: position to picture
    // pixel, then picture pixel to screen for the current zoom and scroll.
    const int sx = BitmapToScreenX(CurrentMap, view, bx), sy = BitmapToScreenY(CurrentMap, view, by);
    for (int32_t mmsi : {244000001, 244000002}) {
      TAISRec t;
      t.Number = AisTargets->MaxNumber() + 1;
      // Adding the zoom number keeps the identities different between the two passes: 244000004
      // and 5, then 6 and 7.
      t.Report.MMSI = mmsi + zoom;
      // The target lies 0.05 degree north, 30 picture pixels above the own ship, so its own
      // drawing does not cover the cross being checked.
      t.Report.Pos = LatLonToPosition(nav.LatDeg + 0.05, nav.LonDeg);
      AisTargets->Add(t);
      ASSERT_TRUE(AisTargets->Modified);
      form->positionTimerTimer();
      // The tick consumes the Modified mark. It was set just before, so this shows that the tick
      // noticed the new report and repainted.
      EXPECT_FALSE(AisTargets->Modified);
      // The cross's arm (west of the vector) and the vector east of it.
      EXPECT_TRUE(ColourNear(Buffer(), sx - 4, sy, QColor(0, 0, 255))) << sx << "," << sy;
      EXPECT_TRUE(ColourNear(Buffer(), sx + 12, sy, QColor(0, 0, 255))) << sx << "," << sy;
    }
  }
}

// The raster chart through a device loss, a silent feed (no data at the
// cable check) and a receiver without a fix (RMC "V" for more than 10 s):
// no "current position", no own ship, no SOG, no depth at POS, no AIS range;
// a new fix makes everything live again.
TEST_F(MapWindow, LostSilentOrFixlessFeedShowsNoCurrentPosition) {
  FakeClock clock;
  OpenWithPosition();
  NavStateRec& nav = CurrentMap.NavState;
  // Removes the position set by the fixture, so what follows can come from the sentences alone.
  ResetNavState(nav, true);
  auto feed = [&nav](const std::string& line) { FeedGps(nav, line); };
  // 52 degrees 45 minutes N and 5 degrees 20 minutes E is pixel (200, 150): 0.25 * 600 rows and
  // 0.3333 * 600 columns.
  const std::string fix = "$GPRMC,094737,A,5245.000,N,00520.000,E,6.0,90.0,200818,,,A*00";
  TAISRec target;
  target.Report.MMSI = 244000001;
  target.Report.Pos = LatLonToPosition(52.80, 5.3333);
  TAISDetailsForm details;
  // Runs the chart and clock handlers once, then checks each place that shows the own position.
  // They have to agree: a position that is gone in the caption but still drawn on the chart would
  // mislead the user.
  auto live = [&](bool expected) {
    form->positionTimerTimer();
    form->ClockTimerTimer();
    const std::string caption = FromQ(form->windowTitle()), clockBar = FromQ(form->ClockItem->text());
    ShowAisDetails(details, target, form->OwnPosition, form->OwnPositionKnown);
    const std::string aisText = FromQ(details.Memo1->toPlainText());
    EXPECT_EQ(caption.find("current position") != std::string::npos, expected) << caption;
    EXPECT_EQ(ColourNear(Buffer(), 200, 150, QColor(0, 0, 255)), expected) << "own ship";
    // Twelve pixels east lies beyond the arms of the cross, so blue there must come from the
    // vector on course 90.
    EXPECT_EQ(ColourNear(Buffer(), 212, 150, QColor(0, 0, 255)), expected) << "its vector";
    EXPECT_EQ(FromQ(form->SOGLabel->text()), expected ? "6.0" : "");
    EXPECT_EQ(clockBar.find("depth at POS") != std::string::npos, expected) << clockBar;
    EXPECT_EQ(aisText.find("NO current position available") == std::string::npos, expected);
    EXPECT_EQ(form->HeadingRangeItem->isEnabled(), expected);
  };
  feed(fix);
  feed("$SDDPT,2.5,0.0,*00");
  live(true);
  // The device lost, then the cable check without data: the same state.
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "device lost" : "no data at the cable check");
    // Both ways reach the chart as a lost feed. The second pass also shows that a loss after a
    // recovery behaves like the first.
    NavFeedLost(nav);
    live(false);
    EXPECT_EQ(FromQ(form->DepthLabel->text()), "");
    feed(fix);
    feed("$SDDPT,2.5,0.0,*00");
    live(true);
  }
  // RMC "V" every second while the sounder talks: after 10 s no fix.
  for (int s = 1; s <= 11; ++s) {
    clock.AdvanceMs(1000);
    feed("$GPRMC,094738,V,,,,,,,200818,,,N*00");
    feed("$SDDPT,2.5,0.0,*00");
    // The last good fix came at second 0. After ten steps exactly 10 s have passed and the fix
    // still counts; the eleventh exceeds the limit.
    const bool expired = NavExpireFix(nav, clk::MonotonicMs());
    EXPECT_EQ(expired, s == 11) << s << " s";
  }
  live(false);
  // The sounder kept talking, so its value stays. Expiry works per value and not for the whole
  // feed.
  EXPECT_EQ(FromQ(form->DepthLabel->text()), "2.5 m BT") << "the depth is current";
  feed(fix);
  live(true);
}

// The range and bearing tool fed from the own position shows none once the
// fix stops being current (here: 10 s of GGA without a fix).
TEST_F(MapWindow, HeadingToolLosesTheOwnPositionWithTheFix) {
  FakeClock clock;
  NavStateRec& nav = OpenWithPosition();
  form->positionTimerTimer();
  // The tool is made a child of the chart window and takes its start position from it, which is
  // how the position tick can reach it later.
  THeadingForm* tool = EnsureHeadingForm(form);
  tool->ShowHeadingAndRange(form->OwnPosition, LatLonToPosition(53.1, 5.0));
  ASSERT_NE(FromQ(tool->Label10->text()), "");
  for (int s = 1; s <= 11; ++s) {
    clock.AdvanceMs(1000);
    // The sentence still carries coordinates, but its quality field is 0, meaning no fix. They
    // must not renew the position.
    FeedGps(nav, "$GPGGA,094738,5245.000,N,00520.000,E,0,00,,,M,,M,,*00");
    NavExpireFix(nav, clk::MonotonicMs());
    form->positionTimerTimer();
  }
  for (QLabel* label : {tool->LATlabel1, tool->LONLabel1, tool->Label10, tool->Label11})
    EXPECT_EQ(FromQ(label->text()), "") << FromQ(label->objectName());
  EXPECT_NE(FromQ(tool->LATlabel2->text()), "") << "the picked point stays";
  ReleaseHeadingForm();
}

// The fix goes on (GGA) while the speed and course stop (no RMC, no VTG):
// after 10 s the own ship stays, its vector from the old speed goes.
TEST_F(MapWindow, VectorOnlyWhileSpeedAndCourseAreCurrent) {
  FakeClock clock;
  OpenWithPosition();
  NavStateRec& nav = CurrentMap.NavState;
  ResetNavState(nav, true);
  auto feed = [&nav](const std::string& line) { FeedGps(nav, line); };
  feed("$GPRMC,094737,A,5245.000,N,00520.000,E,6.0,90.0,200818,,,A*00");
  form->positionTimerTimer();
  ASSERT_TRUE(ColourNear(Buffer(), 212, 150, QColor(0, 0, 255))) << "its vector";
  for (int s = 1; s <= 11; ++s) {
    clock.AdvanceMs(1000);
    // Quality 1 renews the position every second, while nothing in this sentence renews speed or
    // course.
    feed("$GPGGA,094738,5245.000,N,00520.000,E,1,12,0.60,-4,M,46.8,M,,*00");
    NavExpireFix(nav, clk::MonotonicMs());
    form->positionTimerTimer();
  }
  ASSERT_TRUE(NavPositionCurrent(nav));
  EXPECT_EQ(FromQ(form->SOGLabel->text()), "");
  EXPECT_TRUE(ColourNear(Buffer(), 200, 150, QColor(0, 0, 255))) << "own ship";
  // The chart is repainted and the own ship drawn anew, so a vector left over from an earlier tick
  // cannot be mistaken for a current one.
  form->RedrawChart();
  form->positionTimerTimer();
  EXPECT_FALSE(ColourNear(Buffer(), 212, 150, QColor(0, 0, 255))) << "no vector from a speed no longer current";
}

// "Add POLAR data" stores the apparent wind as received: VWR's angle, or an
// MWV relative angle folded to 0..180; without an apparent wind (true wind
// only) or a log it is off, so no record holds a 0 never received.
TEST_F(MapWindow, AddPolarTakesOnlyTheWindReceived) {
  OpenWithPosition();
  NavStateRec& nav = CurrentMap.NavState;
  // The angle is rounded to whole degrees after folding: 300.1 becomes 360 - 300.1 = 59.9 and is
  // stored as 60, and 57.5 is stored as 58. The last case sends true wind alone, so no record is
  // possible.
  struct Case {
    const char* wind;
    bool enabled;
    int32_t angle;
    double speed;
  } cases[] = {
      {"$IIVWR,045.0,L,12.0,N,6.2,M,22.2,K*00", true, 45, 12.0},
      {"$WIMWV,300.1,R,13.0,N,A*00", true, 60, 13.0},
      {"$WIMWV,57.5,R,13.0,N,A*00", true, 58, 13.0},
      {"$WIMWD,328.2,T,326.8,M,11.2,N,5.8,M*00", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wind);
    ResetNavState(nav, true);
    // A new store for each case, so a count of 1 proves that exactly this click added the record.
    PolarRecords = std::make_unique<TPolarClass>(false, "");
    for (const std::string& line : {std::string("$GPRMC,094737,A,5245.000,N,00520.000,E,6.0,90.0,200818,,,A*00"),
                                   std::string("$SDVHW,,T,25.0,M,5.9,N,10.9,K*00"), std::string(c.wind)})
      FeedGps(nav, line);
    // The menu item is enabled by this tick and not by the arriving sentence, so the tick has to
    // run before the check.
    form->positionTimerTimer();
    EXPECT_EQ(form->AddPolarItem->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    form->AddPolarClick();
    ASSERT_EQ(PolarRecords->Count, 1);
    EXPECT_EQ(PolarRecords->Newest->Data.WindAngle, c.angle);
    EXPECT_DOUBLE_EQ(PolarRecords->Newest->Data.WindSpeed, c.speed);
    EXPECT_DOUBLE_EQ(PolarRecords->Newest->Data.BoatSpeed, 5.9);
  }
  PolarRecords.reset();
}

// A boat without wind instruments and a log: nothing in the panel reads 0.
TEST_F(MapWindow, PanelShowsOnlyValuesReceived) {
  OpenWithPosition();
  NavStateRec& nav = CurrentMap.NavState;
  ResetNavState(nav, true);
  for (const char* line : {"$GPRMC,094737,A,5245.000,N,00520.000,E,6.0,90.0,200818,,,A*00", "$HEHDT,000,T*00"})
    FeedGps(nav, line);
  form->positionTimerTimer();
  for (QLabel* l : {form->TWSLabel, form->TWDLabel, form->TWALabel, form->BSPLabel, form->DepthLabel, form->TempLabel})
    EXPECT_EQ(FromQ(l->text()), "") << FromQ(l->objectName());
  EXPECT_EQ(FromQ(form->SOGLabel->text()), "6.0");
  // Zero is a valid heading. Whether a value is shown depends on its having been received, not on
  // its being different from 0.
  EXPECT_EQ(FromQ(form->HDTLabel->text()), "0.0\xB0") << "a heading of 000 is north";
  EXPECT_FALSE(form->AddPolarItem->isEnabled());
}

TEST_F(MapWindow, CloseWaitsForTheGpsWindowsCableCheck) {
  Open();
  auto* gps = new TPositionForm(form);
  CurrentMap.NavState.GpsWindowOpen = 1;
  // While the GPS window's check is running, that window must not be destroyed under it. The chart
  // window owns it and therefore refuses to close.
  gps->CableCheckIdle = 0;  // its cable check runs
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(CurrentMap.MapWindowOpen, 1);
  gps->CableCheckIdle = 1;
  // With the check idle the close goes through, and the chart window takes the GPS window with it
  // as its child.
  EXPECT_TRUE(form->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(PositionForm, nullptr);
  EXPECT_EQ(CurrentMap.NavState.GpsWindowOpen, 0);
  EXPECT_EQ(CurrentMap.MapWindowOpen, 0);
  EXPECT_TRUE(form.isNull());
}

// After the loader: a kept forecast stays listed; one that left an empty
// store leaves no list, no labels and no pick.
TEST_F(MapWindow, ForecastListAfterALoadThatKeptOrLostTheForecast) {
  for (const bool kept : {true, false}) {
    CurrentGrib = std::make_unique<TGRIBClass>("", false);
    TGRIBRec rec;
    rec.basedate = 2024060112;
    rec.forecast = "006hr fcst:";
    CurrentGrib->Add(rec);
    rec.forecast = "012hr fcst:";
    CurrentGrib->Add(rec);
    GribAvailable = true;
    Open();
    ASSERT_EQ(form->GRIBListBox->count(), 2);
    // Plays the loader dialog: it either leaves the forecast store alone or replaces it with an
    // empty one, as a failed load would. The window must look at the store again after the dialog.
    prompts.ModalAnswer([&](void*) {
      if (!kept) {
        CurrentGrib = std::make_unique<TGRIBClass>("", false);
        GribAvailable = false;
      }
      return 0;
    });
    form->LoadGribClick();
    EXPECT_EQ(form->GRIBListBox->count(), kept ? 2 : 0) << kept;
    EXPECT_EQ(form->GribListGroup->isHidden(), !kept) << kept;
    EXPECT_EQ(form->GribForecastItem->isEnabled(), kept) << kept;
    // With the forecast kept, the earlier choice stays selected; with an empty store the name must
    // be cleared, or later code would look up a forecast that is gone.
    EXPECT_EQ(form->SelectedForecast, kept ? "006hr fcst:" : "") << kept;
    EXPECT_EQ(form->ForeCastLabel->text() == "<none>", !kept) << kept;
    EXPECT_EQ(form->CurrentForeCastLabel->text() == "<none>", !kept) << kept;
    EXPECT_EQ(form->GRIBFileLabel->text() == "<none>", !kept) << kept;
    form->close();
    delete form;
    // Each pass needs a window of its own, so the old one is deleted here before its forecast
    // store is released.
    form = nullptr;
    CurrentGrib.reset();
    GribAvailable = false;
  }
}

TEST_F(MapWindow, ForecastListSelectsTheFirstRecord) {
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  TGRIBRec rec;
  // The base date reads year, month, day and hour: 1 June 2024, 12 h. Adding the 6 hours of the
  // forecast gives the 18:00 expected below.
  rec.basedate = 2024060112;
  rec.forecast = "006hr fcst:";
  CurrentGrib->Add(rec);
  rec.forecast = "012hr fcst:";
  CurrentGrib->Add(rec);
  const bool saved = GribAvailable;
  GribAvailable = true;
  Open();
  EXPECT_EQ(form->SelectedForecast, "006hr fcst:");
  EXPECT_EQ(form->CurrentForeCastLabel->text(), "Sat 1 Jun 18:00 2024");
  EXPECT_EQ(form->GRIBListBox->count(), 2);
  EXPECT_FALSE(form->GribListGroup->isHidden());
  // A forecast in minutes is shown at its own minute.
  rec.forecast = "30min fcst:";
  CurrentGrib->Add(rec);
  // The unit is read from the forecast text, so 30 minutes after 12:00 shows as 12:30 and not as
  // 30 hours later.
  form->GribForecastSelected("30min fcst:");
  EXPECT_EQ(form->CurrentForeCastLabel->text(), "Sat 1 Jun 12:30 2024");
  GribAvailable = saved;
  CurrentGrib.reset();
}

// The window's forecast list, sorted as the GRIB dialogs sort theirs: by
// valid time, so forecasts in minutes stand among the hours.
TEST_F(MapWindow, ForecastListRunsInValidTimeOrder) {
  CurrentGrib = std::make_unique<TGRIBClass>("", false);
  // Added out of order on purpose. In minutes the five stand for 150, 0, 2880, 30 and 360; sorting
  // by text would put "150min" before "30min" and ahead of its time.
  for (const char* forecast : {"150min fcst:", "000hr fcst:", "048hr fcst:", "30min fcst:", "006hr fcst:"}) {
    TGRIBRec rec;
    rec.basedate = 2024060112;
    rec.forecast = forecast;
    CurrentGrib->Add(rec);
  }
  const bool saved = GribAvailable;
  GribAvailable = true;
  Open();
  std::vector<std::string> listed;
  for (int i = 0; i < form->GRIBListBox->count(); ++i) listed.push_back(FromQ(form->GRIBListBox->item(i)->text()));
  EXPECT_EQ(listed,
            (std::vector<std::string>{"000hr fcst:", "30min fcst:", "150min fcst:", "006hr fcst:", "048hr fcst:"}));
  GribAvailable = saved;
  CurrentGrib.reset();
}

TEST_F(MapWindow, ShowMapAsksWhenOpen) {
  // With no chart named in the project, the window opens empty and asks for nothing.
  CurrentProject.map = "";
  QWidget owner;
  ShowMapWindow(&owner);
  ASSERT_FALSE(MapForm.isNull());
  form = MapForm.data();
  EXPECT_EQ(form->parent(), &owner);
  EXPECT_EQ(CurrentMap.MapWindowOpen, 1);
  EXPECT_EQ(CurrentMap.OpenChartOnStart, 1);
  prompts.Expect(prompt::Answer::No, "Window with map already active, switch to it ?");
  // There can be one chart window at a time. The second call asks, and on No the existing window
  // stays as it is.
  ShowMapWindow(&owner);
  EXPECT_EQ(MapForm.data(), form.data());
  EXPECT_EQ(prompts.Pending(), 0u);
  form->close();
  // Deleted while its owner, a local declared earlier, still exists. form turns null with it,
  // which leaves nothing for TearDown.
  delete form;
}

// ---------------------------------------------------------------------------
// Live: real logs through the sentence loop onto a chart of the IJsselmeer.

// The corpus beside the tree (a worktree sits one folder deeper).
std::string CorpusFile(const char* name) {
  // Tries both places in turn and returns the first hit; an empty result means the log is not
  // available, and callers skip on it.
  for (const std::string& base :
       {std::string(ZORVANT_CORPUS), std::string(ZORVANT_SOURCE_DIR) + "/../../shared/corpus"})
    if (tf::FileExists(base + "/nmea/" + name)) return base + "/nmea/" + name;
  return "";
}

// Splits on line feeds and drops a trailing carriage return, empty lines and lines starting with
// '#'. A last line without a line feed is still returned.
std::vector<std::string> LogLines(const char* name) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(CorpusFile(name));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_F(MapWindow, LiveLogsOnAChartOfTheIJsselmeer) {
  if (CorpusFile("bundg_zeus_9.log").empty() || CorpusFile("ais-nmea.log").empty())
    GTEST_SKIP() << "the NMEA corpus is not there";
  // 800 x 600 pixels over 52.7 .. 53.0 N, 5.2 .. 5.8 E; at "50 %" all in view.
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("ijssel.bmp"))));
  // 0.6 degree over 800 columns gives 0.00075 per pixel, and 0.3 degree over 600 rows gives
  // 0.0005. Zoom index 5 shows two picture pixels per screen pixel, so the 400 by 300 view holds
  // the whole chart.
  WriteCatalogue(
      "[ijssel.bmp]\nMapName=ijssel.bmp\nChartLabel=1810\nscaletype=0\nxpixels=800\n"
      "ypixels=600\nx0=5.2\nxscale=0.00075\ny0=53\nyscale=0.0005\nzoomindex=5\n"
      "hs=800\nvs=600\n");
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0.01;
  GpsConnection.CableOk = 1;
  AisConnection.Com.range = 0.5;
  AisConnection.Com.hide = 0;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("t.TRC"));
  AisTargets = std::make_unique<TAISClass>(false, "");
  ResetNavState(CurrentMap.NavState, false);
  MapShowFlags.Track = true;
  Open();
  form->LoadChart(CurrentMap, dir.file("ijssel.bmp"));
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  ASSERT_EQ(CurrentMap.zoomindex, 5);
  const ChartView view = form->View();

  PositionLoop loop;
  loop.Reset();
  loop.UtcDate = "200818";  // the log's day, before its first date arrives
  const std::vector<std::string> lines = LogLines("bundg_zeus_9.log");
  // The log is fed in portions of 40 lines. After each portion the loop handles the sentences and
  // the chart then ticks, the order in which the timers work in the program.
  for (size_t i = 0; i < lines.size(); i += 40) {
    std::string chunk;
    for (size_t k = i; k < std::min(lines.size(), i + 40); ++k) chunk += lines[k] + "\r\n";
    loop.Receive(chunk);
    loop.Tick();
    form->positionTimerTimer();
  }
  const NavStateRec& nav = CurrentMap.NavState;
  ASSERT_EQ(nav.PositionValid, 1);
  const PositionRec own = LatLonToPosition(nav.LatDeg, nav.LonDeg);
  // The expected caption is built from the navigation state reached at the end, so the test does
  // not hold on to one particular log position.
  EXPECT_EQ(FromQ(form->windowTitle()), "Chart (1810), current position : " + LatDisplayText(own.Lat) + " " + own.NS +
                                            "   " + LonDisplayText(own.Lon) + " " + own.EW);
  int32_t bx = 0, by = 0;
  PositionToPixel(CurrentMap, nav.LatDeg, nav.LonDeg, bx, by);
  const int sx = BitmapToScreenX(CurrentMap, view, bx), sy = BitmapToScreenY(CurrentMap, view, by);
  EXPECT_TRUE(ColourNear(Buffer(), sx + 4, sy, QColor(0, 0, 255))) << sx << "," << sy;
  EXPECT_EQ(FromQ(form->TWSLabel->text()), num::FormatFixed(nav.WindSpeedTrue, 1));
  // Guards the comparison above: without it, a wind that was never parsed would show and compare
  // as 0 and pass.
  EXPECT_NE(nav.WindSpeedTrue, 0);
  EXPECT_EQ(FromQ(form->DepthLabel->text()), NavPanelOf(nav).Depth);
  EXPECT_NE(nav.Depth, 0);

  // After a repaint the track's circles at their pixels.
  ASSERT_GT(CurrentTrack->Count, 3);
  // The live ticks draw on top of the existing picture. A full repaint draws the track afresh from
  // the store, which is what the loop below counts.
  form->RedrawChart();
  int found = 0;
  for (const TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) {
    PositionToPixel(CurrentMap, PosTextToDegrees(p->Pos.Lat, p->Pos.NS), PosTextToDegrees(p->Pos.Lon, p->Pos.EW), bx,
                    by);
    // Adds 1 for each track point whose own pixel is blue. Points falling on the same pixel are
    // each counted, so the total can equal the track's length.
    found += Buffer().pixelColor(BitmapToScreenX(CurrentMap, view, bx), BitmapToScreenY(CurrentMap, view, by)) ==
             QColor(0, 0, 255);
  }
  EXPECT_EQ(found, CurrentTrack->Count);

  // The AIS targets of the other log, squares in view.
  for (const std::string& line : LogLines("ais-nmea.log")) loop.Receive(line + "\r\n");
  loop.Tick();
  form->RedrawChart();
  ASSERT_GT(AisTargets->Count, 0);
  int inView = 0, drawn = 0;
  const ChartExtent e = VisibleExtent(CurrentMap, view);
  for (const TAISRec* t = AisTargets->Oldest; t; t = t->Newer) {
    const double lat = PosTextToDegrees(t->Report.Pos.Lat, t->Report.Pos.NS);
    const double lon = PosTextToDegrees(t->Report.Pos.Lon, t->Report.Pos.EW);
    // Targets outside the visible part are not drawn and must not be counted as missing.
    if (lat < e.minLat || lat > e.maxLat || lon < e.minLon || lon > e.maxLon) continue;
    ++inView;
    PositionToPixel(CurrentMap, lat, lon, bx, by);
    const int x = BitmapToScreenX(CurrentMap, view, bx), y = BitmapToScreenY(CurrentMap, view, by);
    // The square's edges (texts of neighbours may cover some of them).
    bool edge = false;
    // The four points are the middles of the square's sides, five pixels from its centre. One side
    // in red or green is enough.
    for (auto [dx, dy] : {std::pair{-5, 0}, {5, 0}, {0, -5}, {0, 5}})
      edge |= ColourNear(Buffer(), x + dx, y + dy, QColor(255, 0, 0)) ||
              ColourNear(Buffer(), x + dx, y + dy, QColor(0, 128, 0));
    drawn += edge;
  }
  // Without this, a log with no target in view would pass the next line with 0 equal to 0.
  EXPECT_GT(inView, 0);
  EXPECT_EQ(drawn, inView);
  ResetConnections();
}

// ---------------------------------------------------------------------------

TEST(ChartImages, LargeOneBitBmpAndExifJpeg) {
  TempDir dir;
  // 36 million pixels take 4.5 MB at one bit each but 108 MB at three bytes. The depth check below
  // makes sure that the reader does not expand them.
  QImage mono(6000, 6000, QImage::Format_Mono);
  mono.fill(1);
  ASSERT_TRUE(mono.save(QString::fromStdString(dir.file("mono.bmp")), "BMP"));
  Picture image = ReadPicture(dir.file("mono.bmp"));
  ASSERT_TRUE(image.Ok()) << image.Error;
  EXPECT_EQ(image.Image.size(), QSize(6000, 6000));
  EXPECT_LE(image.Image.depth(), 8);  // kept as decoded

  // A JPEG marked "rotate 90" keeps its stored size.
  ASSERT_TRUE(SaveJpeg(FixtureImage(80, 60), dir.file("exif.jpg")));
  std::string data = ReadFile(dir.file("exif.jpg"));
  const std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  // The segment length includes its own two bytes but not the marker: 6 + 26 + 2 = 34.
  const uint16_t len = static_cast<uint16_t>(exif.size() + 2);
  // Inserted behind the two-byte start marker, where readers expect this segment. The bytes of the
  // picture itself do not change.
  data.insert(2, std::string("\xFF\xE1", 2) + char(len >> 8) + char(len & 0xFF) + exif);
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("exif.jpg"), data));
  image = ReadPicture(dir.file("exif.jpg"));
  ASSERT_TRUE(image.Ok());
  // A reader that obeyed the orientation tag would return 60 by 80. Calibrations refer to stored
  // pixels, so a turned picture would no longer match its catalogue entry.
  EXPECT_EQ(image.Image.size(), QSize(80, 60));
}

TEST(ChartImages, CutShortBitmapLengthRule) {
  QImage rgb(10, 4, QImage::Format_RGB888);
  rgb.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(rgb.save(&buffer, "BMP"));
  const std::string bmp = bytes.toStdString();
  // The rule compares the length that the header implies with the real one, and a single missing
  // byte fails. Data that are no BMP pass, since the rule has nothing to say about them.
  EXPECT_TRUE(BmpLengthIsComplete(bmp, bmp.size()));
  EXPECT_FALSE(BmpLengthIsComplete(bmp, bmp.size() - 1));
  EXPECT_TRUE(BmpLengthIsComplete("not a bitmap", 3));
}

// Qt returns a GIF or a run-length BMP whose data stop early at full size,
// the rest blank: refused, saying so, however much is missing; whole ones,
// and a GIF that lacks only what follows its first picture, load.
TEST(ChartImages, CutShortGifAndRunLengthBitmapAreRefused) {
  TempDir dir;
  const std::string gif = GifOf(300, 200);
  const std::string rle = RunLengthBmpOf(300, 200);
  // The two offsets mark where picture data begin: 13 bytes of signature and screen, 768 of
  // colours and 10 of image header for the GIF, and the three leading parts of the BMP.
  const size_t gifData = 13 + 768 + 10;  // screen, colours, image header
  const size_t rleData = 14 + 40 + 1024;
  // The GIF ends with its last data byte, a zero-length block and the trailer, so cutting 3 bytes
  // hits the data while cutting 1 does not. The run-length file ends with four mark bytes, so
  // cutting 5 reaches into the last run.
  const struct {
    const char* file;
    std::string bytes;
    std::string error;  // "" loads
  } cases[] = {
      {"whole-gif.bmp", gif, ""},
      {"gif-without-trailer.wmf", gif.substr(0, gif.size() - 1), ""},
      {"gif-header.bmp", gif.substr(0, gifData), "picture data cut short"},
      {"gif-tenth.emf", gif.substr(0, gif.size() / 10), "picture data cut short"},
      {"gif-last-block.bmp", gif.substr(0, gif.size() - 3), "picture data cut short"},
      {"whole-rle.bmp", rle, ""},
      {"rle-header.bmp", rle.substr(0, rleData), "bitmap data cut short"},
      {"rle-half.bmp", rle.substr(0, rle.size() / 2), "bitmap data cut short"},
      {"rle-last-row.bmp", rle.substr(0, rle.size() - 5), "bitmap data cut short"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tf::SaveFileAtomic(dir.file(c.file), c.bytes));
    const Picture p = ReadPicture(dir.file(c.file));
    EXPECT_EQ(p.Error, c.error) << c.file;
    EXPECT_EQ(p.Ok() ? p.Image.size() : QSize(), c.error.empty() ? QSize(300, 200) : QSize()) << c.file;
  }
  // The whole ones as they were made: the last pixel's colour.
  const QImage g = ReadPicture(dir.file("whole-gif.bmp")).Image;
  // Pixel 59999 has colour index 59999 * 7 mod 256 = 153, whose palette entry is (153, 102, 76).
  const int last = (300 * 200 - 1) * 7 % 256;
  EXPECT_EQ(g.pixel(299, 199), qRgb(last, 255 - last, last / 2));
  const QImage r = ReadPicture(dir.file("whole-rle.bmp")).Image;
  // BMP rows run from bottom to top, so the top row of the image is file row 199. Its last run
  // starts at column 290, giving index 489 mod 256 = 233. Palette entries are stored blue first,
  // hence the order of the three values.
  EXPECT_EQ(r.pixel(299, 0), qRgb(((290 + 199) % 256) / 2, 255 - (290 + 199) % 256, (290 + 199) % 256));
}

// A pipe named as a chart is refused at once, not read until it ends.
TEST(ChartImages, APipeIsRefusedWithoutWaiting) {
  TempDir dir;
  // No writer ever opens this pipe. A plain open for reading would wait for one, and the test
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
  const Picture p = ReadPicture(dir.file("pipe.bmp"));
  EXPECT_FALSE(p.Ok());
  EXPECT_EQ(p.Error, "not a regular file");
}

// A 66-byte run-length BMP naming 4 x 50,000,000 pixels is refused before
// the reader allocates them; 80 megapixels is the bound.
TEST(ChartImages, BitmapHeaderBeyondTheJpegBoundIsRefused) {
  const auto le32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  };
  const auto header = [&](uint32_t w, uint32_t h) {
    // 66 is the file length and 54 the offset of the data: 14 + 40 bytes of headers followed by 12
    // bytes of runs.
    std::string b = "BM" + le32(66) + le32(0) + le32(54);
    b += le32(40) + le32(w) + le32(h) + std::string("\x01\0\x08\0", 4) + le32(1);  // RLE8
    b += le32(12) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return b + std::string("\x04\x01\0\x01\0\x00\0\x01\0\x00\0\x01", 12);
  };
  TempDir dir;
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("rle.bmp"), header(4, 50000000)));
  EXPECT_EQ(ReadFile(dir.file("rle.bmp")).size(), 66u);
  const Picture image = ReadPicture(dir.file("rle.bmp"));
  EXPECT_FALSE(image.Ok());
  EXPECT_EQ(image.Error, kImageTooLarge);
  // The bound is 80 * 1024 * 1024 pixels: 8192 * 10240 = 83,886,080 is still allowed, and one more
  // row is refused.
  EXPECT_TRUE(ImagePixelsAreBounded(8192, 10240));
  EXPECT_FALSE(ImagePixelsAreBounded(8192, 10241));
  // The low 32 bits of this height are zero, so a check that cut the value to 32 bits would miss
  // its size. Zero and negative sides are refused as well.
  EXPECT_FALSE(ImagePixelsAreBounded(1, int64_t{1} << 40));
  EXPECT_FALSE(ImagePixelsAreBounded(0, 10));
  EXPECT_FALSE(ImagePixelsAreBounded(10, -1));
  // No pixels is no picture either.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("empty.bmp"), header(0, 8)));
  EXPECT_FALSE(ReadPicture(dir.file("empty.bmp")).Ok());
}

// An icon named .bmp whose header names 256 x 256 but that decodes to
// 12,000 x 12,000 (576 MB) is refused by its decoded size, and so is a
// picture that decodes beyond the pixel bound in few bytes; the same kinds
// within the bound load.
TEST(ChartImages, DecodedSizeIsBoundedWhateverTheHeaderSays) {
  TempDir dir;
  // The header check passes because the icon's entry says 256 by 256. Only the size found at
  // decoding, 12000 * 12000 * 4 = 576,000,000 bytes, stops it, and it gives another reason than
  // the pixel bound.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("icon.bmp"), IconHoldingPng(12000, 12000)));
  const Picture icon = ReadPicture(dir.file("icon.bmp"));
  EXPECT_FALSE(icon.Ok());
  EXPECT_EQ(icon.Error, kPictureTooManyBytes);
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("small-icon.bmp"), IconHoldingPng(300, 200)));
  const Picture small = ReadPicture(dir.file("small-icon.bmp"));
  EXPECT_TRUE(small.Ok()) << small.Error;
  // The picture has the size of the PNG inside and not the 256 by 256 of the directory entry.
  EXPECT_EQ(small.Image.size(), QSize(300, 200));
}

// Whatever its name, an image whose header names more pixels than the bound
// is refused before it is decoded, with the bound's reason; the same bytes
// within the bound load.
TEST(ChartImages, EveryFormatBeyondTheBoundIsRefusedFromItsHeader) {
  TempDir dir;
  ASSERT_TRUE(SaveJpeg(FixtureImage(16, 16), dir.file("small.jpg")));
  const std::string jpeg = ReadFile(dir.file("small.jpg"));
  QByteArray bmpBytes;
  {
    QBuffer buffer(&bmpBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(FixtureImage(16, 16).save(&buffer, "BMP"));
  }
  std::string bmp = bmpBytes.toStdString();
  const auto bmpClaiming = [&](uint32_t w, uint32_t h) {
    // Run-length data have no fixed length: only the pixel bound holds it.
    std::string b = bmp;
    // Writes the width at offset 18 and the height at offset 22, low byte first. The
    // multiplication binds tighter than the shift, so byte k is taken from bit 8 * k.
    for (int k = 0; k < 4; ++k) {
      b[18 + k] = char(w >> 8 * k & 0xFF);
      b[22 + k] = char(h >> 8 * k & 0xFF);
    }
    // Eight bits per pixel with compression 1 marks the data as run-length coded. As plain data
    // the file would be refused for its length instead, and the pixel bound would not be tested.
    b[28] = 8;
    b[30] = 1;
    return b;
  };
  // 9200 x 9200 is 84.6 megapixels; 20000 x 20000 as a log's chart gave.
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"big.bmp", bmpClaiming(9200, 9200)},           {"big.jpg", JpegClaiming(jpeg, 9200, 9200)},
      {"jpeg.bmp", JpegClaiming(jpeg, 20000, 20000)}, {"jpeg-near.bmp", JpegClaiming(jpeg, 9200, 9200)},
      {"big.png", PngClaiming(9200, 9200)},           {"png.bmp", PngClaiming(30000, 17000)},
      {"big.gif", GifClaiming(9200, 9200)},           {"gif.wmf", GifClaiming(65535, 65535)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tf::SaveFileAtomic(dir.file(c.file), c.bytes));
    const Picture image = ReadPicture(dir.file(c.file));
    EXPECT_FALSE(image.Ok()) << c.file;
    EXPECT_EQ(image.Error, kImageTooLarge) << c.file;
  }
  // Within the bound the same forms load.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("small.bmp"), jpeg));
  const Picture small = ReadPicture(dir.file("small.bmp"));
  // The name says BMP and the bytes are JPEG; the picture still loads with its real size.
  EXPECT_EQ(small.Image.size(), QSize(16, 16));
  // Read by the one JPEG decoder, as a .jpg is.
  EXPECT_EQ(small.Image, ReadPicture(dir.file("small.jpg")).Image);
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("gif.bmp"), GifClaiming(4, 2)));
  const Picture gif = ReadPicture(dir.file("gif.bmp"));
  EXPECT_TRUE(gif.Ok()) << gif.Error;
}

TEST(ChartCanvas, StampedMarkersMatchDirectDrawing) {
  for (int32_t shape = 0; shape <= 4; ++shape) {
    QImage stamped(60, 60, QImage::Format_RGB32), direct(60, 60, QImage::Format_RGB32);
    stamped.fill(Qt::white);
    direct.fill(Qt::white);
    ChartBackground bg;
    {
      QtChartCanvas canvas(stamped, nullptr, 0, bg);
      // 255 is the same colour as the QColor(255, 0, 0) used below: red sits in the low byte of a
      // colour number.
      canvas.Marker(30, 29, shape, 255);
    }
    {
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing, false);
      PaintMarkerDirect(p, 30, 29, shape, QColor(255, 0, 0));
    }
    EXPECT_EQ(stamped, direct) << shape;
    EXPECT_NE(stamped, QImage(60, 60, QImage::Format_RGB32)) << shape;
  }
}

TEST(ChartCanvas, TextInAThirteenPixelCell) {
  // Text positions on the chart count on lines of 13 pixels. A taller font would run into the line
  // below, and a much smaller one would be hard to read.
  EXPECT_LE(QFontMetrics(ChartTextFont()).height(), 13);
  EXPECT_GE(QFontMetrics(ChartTextFont()).height(), 11);
  QImage image(100, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  ChartBackground bg;
  {
    QtChartCanvas canvas(image, nullptr, 0, bg);
    canvas.Text(10, 10, "M 12", 0);
    canvas.Text(10, 25, "5.50 / 270", 0);  // a number label: a glyph run
  }
  int ink = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) (y >= 10 && y < 38 && x >= 10 ? ink : outside)++;
  // Counts coloured pixels inside and outside the area from row 10 to 37 and from column 10 on,
  // which spans both text lines. Ink above or left of the given corner would count as outside.
  int numberInk = 0;
  // The second text is counted by itself because number labels are drawn in another way; if they
  // failed, the first text could hide it.
  for (int y = 25; y < 38; ++y)
    for (int x = 10; x < 100; ++x) numberInk += image.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(numberInk, 20);
  EXPECT_GT(ink, 10);
  EXPECT_EQ(outside, 0);
}

// ---------------------------------------------------------------------------
// Mouse tools.

void Press(QWidget* w, int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(w, b, {}, QPoint(x, y)); }
void Release(QWidget* w, int x, int y, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseRelease(w, b, {}, QPoint(x, y));
}
void Move(QWidget* w, int x, int y) { QTest::mouseMove(w, QPoint(x, y)); }
// Press and release at the same point without a move in between, so the window sees a click and
// not a drag.
void ClickAt(QWidget* w, int x, int y) {
  Press(w, x, y);
  Release(w, x, y);
}

// Fills the waypoint dialog's position and presses "Store".
std::function<int(void*)> EnterPosition(const char* latDeg, const char* lonDeg, const char* latMin = "00.000",
                                        const char* lonMin = "00.000") {
  // The returned function runs later, when the dialog opens. It copies the pointers and not the
  // texts, so the arguments must live until then; string literals do. The hemisphere is fixed to N
  // and E.
  return [=](void* window) {
    auto* form = static_cast<QDialog*>(window);
    form->findChild<QLineEdit*>("LATDegEdit")->setText(latDeg);
    form->findChild<QLineEdit*>("LATMinEdit")->setText(latMin);
    form->findChild<QRadioButton*>("NSRadioGroupN")->setChecked(true);
    form->findChild<QLineEdit*>("LONDegEdit")->setText(lonDeg);
    form->findChild<QLineEdit*>("LONMinEdit")->setText(lonMin);
    form->findChild<QRadioButton*>("EWRadioGroupE")->setChecked(true);
    // Pressing the real button runs the dialog's own checks, and result() then tells whether it
    // accepted the position.
    form->findChild<QPushButton*>("StoreBitBtn")->click();
    return form->result();
  };
}

TEST_F(MapWindow, EdgeBandsOpenNeighboursAndADragScrolls) {
  for (const char* f : {"c.bmp", "w.bmp", "e.bmp", "n.bmp", "s.bmp"})
    ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file(f))));
  WriteCatalogue(Section("c.bmp", 800, 600, "WestMap=w.bmp\nEastMap=e.bmp\nNorthMap=n.bmp\nSouthMap=s.bmp\n"));
  Open();
  // Expecting "c.bmp" means that the click opens nothing: outside the middle half of the side, or
  // exactly on the edge of a band.
  struct Case {
    int x, y;
    const char* opens;
  } cases[] = {{20, 150, "w.bmp"},  {20, 60, "c.bmp"},  {40, 150, "c.bmp"},  {380, 150, "e.bmp"},
               {360, 150, "c.bmp"}, {200, 10, "n.bmp"}, {200, 290, "s.bmp"}, {90, 10, "c.bmp"}};
  for (const Case& c : cases) {
    // A click that opened a neighbour has replaced the chart, so each case starts by loading the
    // centre one again.
    form->LoadChart(CurrentMap, dir.file("c.bmp"));
    // A move elsewhere first: the press itself makes it a click.
    Move(form->MapImage, 200, 150);
    ClickAt(form->MapImage, c.x, c.y);
    EXPECT_EQ(paths::ExtractFileName(CurrentMap.MapName), c.opens) << c.x << "," << c.y;
  }
  // An empty link does nothing.
  form->LoadChart(CurrentMap, dir.file("c.bmp"));
  CurrentMap.WestMap.clear();
  ClickAt(form->MapImage, 20, 150);
  EXPECT_EQ(paths::ExtractFileName(CurrentMap.MapName), "c.bmp");

  // A drag of half the view to the right scrolls back by half the maximum.
  form->ScrollTo(800, 600);
  ASSERT_EQ(CurrentMap.hs, 800);
  Press(form->MapImage, 100, 150);
  Move(form->MapImage, 300, 150);
  Release(form->MapImage, 300, 150);
  // 200 of 400 columns is half the view, so half the maximum of 800 is taken off: 800 - 400 = 400.
  // The mouse stayed on its row, so vs does not change.
  EXPECT_EQ(CurrentMap.hs, 400);
  EXPECT_EQ(CurrentMap.vs, 600);
  EXPECT_EQ(paths::ExtractFileName(CurrentMap.MapName), "c.bmp");
}

TEST_F(MapWindow, MovesShowWaypointsFramesAndPositions) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  // 1/512 degree per pixel with 0 N 0 E at pixel (200, 150): exact in binary.
  WriteCatalogue(
      "[chart.bmp]\nMapName=chart.bmp\nscaletype=0\nxpixels=800\nypixels=600\nx0=-0.390625\n"
      "xscale=0.001953125\ny0=0.29296875\nyscale=0.001953125\nhs=400\nvs=300\n"
      "subframe3=255@chart.bmp@0006.000@N@00000.000@E@0006.000@S@00018.000@E\n");
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  TWayPointRec w;
  w.Number = 1;
  w.Data.Pos = LatLonToPosition(-50 / 512.0, -100 / 512.0);  // pixel (100, 200)
  w.Data.Name = "BUOY";
  w.Data.Comment = "red buoy";
  CurrentWaypoints->Add(w);
  MapShowFlags.Waypoints = true;
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  Move(form->MapImage, 100, 200);
  EXPECT_EQ(form->WPLabel->text(), "BUOY");
  EXPECT_EQ(form->WPRemarkLabel->text(), "red buoy");
  EXPECT_EQ(form->MouseOverWaypointGroupBox->toolTip(), "Mouse over Waypoint");
  EXPECT_EQ(form->SelectedWaypoint, CurrentWaypoints->Oldest);
  EXPECT_EQ(form->StatusPanels[2]->text(), "x=100");
  EXPECT_EQ(form->StatusPanels[3]->text(), "y=200");
  // The origin: 0 shows S and W.
  Move(form->MapImage, 200, 150);
  // Leaving the waypoint clears both the label and the selection; a command from the menu must not
  // act on a waypoint that the mouse has left.
  EXPECT_EQ(form->WPLabel->text(), "");
  EXPECT_EQ(form->SelectedWaypoint, nullptr);
  EXPECT_EQ(form->LATLabel->text(), QString::fromUtf8("00° 00.000 S"));
  // The exact binary scale matters here: with a rounded one the origin could come out slightly
  // north or east, and the S and W shown for zero would not be tested.
  EXPECT_EQ(form->LONLabel->text(), QString::fromUtf8("000° 00.000 W"));
  EXPECT_EQ(form->StatusPanels[6]->text(), form->LATLabel->text());
  EXPECT_EQ(form->StatusBar1->toolTip(), "LAT and LON of current mouse position");
  // Inside sub-frame 3.
  Move(form->MapImage, 260, 150);
  // The frame reaches 6 minutes = 0.1 degree north and south of row 150, about 51 rows each way,
  // and 18 minutes or about 154 columns east of column 200. Pixel (260, 150) lies inside.
  EXPECT_EQ(form->subframeactive->text(), "subframe 3 active");
  EXPECT_EQ(CurrentMap.FrameUnderMouse, 3);
  Move(form->MapImage, 20, 20);
  EXPECT_EQ(form->subframeactive->text(), "");
  EXPECT_EQ(CurrentMap.FrameUnderMouse, 0);
  // A frame corner at the origin is N and E.
  form->SpeedButton6->click();
  ClickAt(form->MapImage, 200, 150);
  EXPECT_EQ(CurrentMap.PickPoint1.Data.Pos.NS, 'N');
  EXPECT_EQ(CurrentMap.PickPoint1.Data.Pos.EW, 'E');
  // The same click gives two texts: the stored corner uses N and E for zero, while the edit shows
  // the click's S and W.
  EXPECT_EQ(form->Edit12->text(), QString::fromUtf8("00° 00.000 S"));
  // The two corner buttons take turns: once the first corner is set, its button gives way to the
  // one for the second.
  EXPECT_TRUE(form->SpeedButton6->isHidden());
  EXPECT_FALSE(form->SpeedButton7->isHidden());
  EXPECT_TRUE(ColourNear(Buffer(), 200, 150, QColor(0, 128, 0)));
  // A pending pick shows the pixel under the mouse in its edits.
  form->SpeedButton7->click();
  Move(form->MapImage, 300, 250);
  EXPECT_EQ(form->Edit14->text(), "300");
  EXPECT_EQ(form->Edit15->text(), "250");
}

TEST_F(MapWindow, RightClicksOpenAisDetailsOrTheMenu) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  AisTargets = std::make_unique<TAISClass>(false, "");
  TWayPointRec w;
  w.Number = 7;
  w.Data.Pos = LatLonToPosition(53.0 - 100 / 600.0, 5.0 + 100 / 600.0);  // pixel (100, 100)
  w.Data.Name = "WP7";
  CurrentWaypoints->Add(w);
  TRouteRec r;
  r.Number = 1;
  r.Name = "01";
  r.Points = std::make_unique<TIntList>();
  // The key is the place in the route and the value the waypoint's number, so waypoint 7 comes
  // first in this route.
  r.Points->Add(1, 7);
  CurrentRoutes->Add(r);
  TAISRec t;
  t.Report.MMSI = 244000001;
  t.Report.ShipName = "ZEEMEEUW";
  t.Report.Pos = LatLonToPosition(53.0 - 200 / 600.0, 5.0 + 300 / 600.0);  // pixel (300, 200)
  AisTargets->Add(t);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  std::string shown;
  // Stands in for the dialog and notes its object name, which shows that one was opened.
  prompts.ModalAnswer([&](void* window) {
    shown = static_cast<QDialog*>(window)->objectName().toStdString();
    return 0;
  });
  Press(form->MapImage, 300, 200, Qt::RightButton);
  EXPECT_FALSE(shown.empty());
  // A right click on a ship opens its details and must not open the menu as well.
  EXPECT_FALSE(form->WayPointsPopMenu->isVisible());
  Move(form->MapImage, 300, 200);
  EXPECT_EQ(form->WPLabel->text(), "MMSI = 244000001");
  EXPECT_EQ(form->WPRemarkLabel->text(), "ZEEMEEUW");

  // On a waypoint: its items, the route items with an active route.
  form->SetActiveRoute("01");
  Press(form->MapImage, 100, 100, Qt::RightButton);
  EXPECT_TRUE(form->WayPointsPopMenu->isVisible());
  EXPECT_FALSE(form->NewWaypointPopItem->isEnabled());
  for (const char* name :
       {"ModifyViewProperties1", "Move1", "Del1", "AddToActiveRoute1", "InsertToActiveRoute1", "DelFromActiveRoute1"})
    EXPECT_TRUE(form->PopItem(name)->isEnabled()) << name;
  // The click is not inside a sub-frame, so there is none to open.
  EXPECT_FALSE(form->PopItem("OpenActiveFrame1")->isEnabled());
  form->WayPointsPopMenu->hide();
  // On empty chart: only "New Waypoint".
  Press(form->MapImage, 200, 250, Qt::RightButton);
  EXPECT_TRUE(form->WayPointsPopMenu->isVisible());
  EXPECT_TRUE(form->NewWaypointPopItem->isEnabled());
  EXPECT_FALSE(form->PopItem("Move1")->isEnabled());
  EXPECT_FALSE(form->PopItem("AddToActiveRoute1")->isEnabled());
  form->WayPointsPopMenu->hide();
}

TEST_F(MapWindow, CalibratedByTwoClicksInTheWaypointDialog) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  WriteCatalogue("[other.bmp]\nMapName=other.bmp\n");
  FakeSystem system;
  Open();
  // The view is made as large as the picture, so once scrolled to its far corner a screen pixel
  // and a picture pixel have the same numbers.
  form->MapImage->setFixedSize(800, 600);
  Pump(20);
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ASSERT_EQ(CurrentMap.Calibrated, 0);
  form->ScrollTo(800, 600);
  form->PageControl1->setCurrentWidget(form->SetupPage);

  form->CalPickULButton->click();
  // The click opens the waypoint dialog and does not return until it is closed, so the answer must
  // be in place beforehand.
  prompts.ModalAnswer(EnterPosition("53", "004"));
  ClickAt(form->MapImage, 100, 50);
  EXPECT_TRUE(ColourNear(Buffer(), 100, 50, QColor(255, 0, 0)));
  EXPECT_EQ(form->Edit1->text(), "100");
  EXPECT_EQ(form->Edit2->text(), "50");
  EXPECT_TRUE(CurrentMap.CalPointUL.Extra);
  EXPECT_EQ(CurrentMap.CalLat1, 53.0);
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  form->CalPickLRButton->click();
  bool lrRed = false;
  prompts.ModalAnswer([&](void* window) {
    // Checked while the dialog is open: the mark must be painted before the user is asked for the
    // position, so they can see which point is meant.
    lrRed = ColourNear(Buffer(), 700, 550, QColor(255, 0, 0));
    return EnterPosition("52", "005", "30.000")(window);
  });
  ClickAt(form->MapImage, 700, 550);
  EXPECT_TRUE(lrRed);
  EXPECT_EQ(CurrentMap.Calibrated, 1);
  EXPECT_TRUE(form->CalibrateDone->isChecked());
  EXPECT_FALSE(form->DigitizePanel->isHidden());
  EXPECT_EQ(system.beeps, 1);
  const std::string ini = ReadFile(dir.file("maps.ini"));
  EXPECT_NE(ini.find("x0=3.8333333333333335\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("xscale=0.0016666666666666668\r\n"), std::string::npos);
  EXPECT_NE(ini.find("y0=53.05\r\n"), std::string::npos);
  const size_t yscale = ini.find("yscale=");
  ASSERT_NE(yscale, std::string::npos);
  double value = 0;
  // Parsed instead of compared as text, since the last digits of the computed scale can differ
  // from those of 0.001.
  ASSERT_TRUE(num::ParseDouble(ini.substr(yscale + 7, ini.find('\r', yscale) - yscale - 7), value));
  EXPECT_NEAR(value, 0.5 / 500, 1e-15);
  EXPECT_NE(ini.find("scaletype=0\r\n"), std::string::npos);

  // A new waypoint lands at its computed position: 53.05 - 0.3, 3.8333 + 0.6667.
  form->NewWaypointItem->trigger();
  ClickAt(form->MapImage, 400, 300);
  ASSERT_EQ(CurrentWaypoints->Count, 1);
  // Pixel (400, 300) is 400/600 degree east of 3.8333 and 0.3 south of 53.05: 52.75 N and 4.5 E,
  // or 52 degrees 45 minutes and 4 degrees 30 minutes.
  EXPECT_EQ(CurrentWaypoints->Newest->Data.Pos.Lat, "5245.000");
  EXPECT_EQ(CurrentWaypoints->Newest->Data.Pos.Lon, "00430.000");
  EXPECT_EQ(CurrentWaypoints->Newest->Data.Name, "NEW");
  EXPECT_EQ(CurrentMap.NewWaypointPending, 0);
  EXPECT_EQ(form->TabListBox3->count(), 1);
}

TEST_F(MapWindow, CalibrationMercatorAndRefusal) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue("[other.bmp]\nMapName=other.bmp\n");
  const std::string before = ReadFile(dir.file("maps.ini"));
  FakeSystem system;
  Open();
  form->MapImage->setFixedSize(800, 600);
  Pump(20);
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->ScrollTo(800, 600);
  // Enters both points at the same pixels and varies the second latitude alone. A refusal message
  // is queued just before the second click, because it appears once that dialog has closed.
  auto calibrate = [&](const char* lat2, bool refused) {
    form->CalPickULButton->click();
    prompts.ModalAnswer(EnterPosition("60", "004"));
    ClickAt(form->MapImage, 100, 50);
    form->CalPickLRButton->click();
    prompts.ModalAnswer(EnterPosition(lat2, "005"));
    if (refused) prompts.Expect(prompt::Answer::Ok, "Calibration points must differ in latitude and longitude");
    ClickAt(form->MapImage, 700, 550);
  };
  calibrate("60", true);
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
  // The beep signals success, so a refused calibration must stay silent.
  EXPECT_EQ(system.beeps, 0);

  // The refused points are entered again.
  EXPECT_FALSE(CurrentMap.CalPointUL.Extra);
  EXPECT_FALSE(CurrentMap.CalPointLR.Extra);
  calibrate("50", false);
  EXPECT_EQ(CurrentMap.Calibrated, 1);
  // The points now span 10 degrees of latitude, and scale type 1 is stored. The half degree of the
  // previous test gave type 0.
  EXPECT_NE(ReadFile(dir.file("maps.ini")).find("scaletype=1\r\n"), std::string::npos);
}

TEST_F(MapWindow, RangeAndSubFrames) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("sub.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // Range: 60 pixels south = 0.1 degree of a sphere of 6378 km.
  form->SpeedButton4->click();
  EXPECT_EQ(form->MapImage->cursor().shape(), Qt::CrossCursor);
  ClickAt(form->MapImage, 100, 100);
  EXPECT_TRUE(form->SpeedButton4->isHidden());
  form->SpeedButton5->click();
  prompts.Expect(prompt::Answer::Ok, "distance = 6.01 nm \rcourse   = 180 \xB0 true bearing");
  ClickAt(form->MapImage, 100, 160);
  // With the second point the measurement is finished: the edits go back to "0" and the first
  // button returns for the next one.
  EXPECT_EQ(form->Edit8->text(), "0");
  EXPECT_FALSE(form->SpeedButton4->isHidden());
  EXPECT_TRUE(form->SpeedButton5->isHidden());

  // A frame with a file is stored; one without is refused.
  auto frame = [&](const std::string& file) {
    form->SpeedButton6->click();
    ClickAt(form->MapImage, 50, 50);
    form->SpeedButton7->click();
    prompts.Expect(prompt::Answer::Yes, "Add new SubFrame ?");
    // Captures the file name by value, because the dialog opens at a later click, after this
    // helper has returned.
    prompts.ModalAnswer([file](void* window) {
      auto* d = static_cast<TSubFrameForm*>(window);
      d->findChild<QLineEdit*>("NameEdit")->setText(QString::fromStdString(file));
      d->accept();
      return int(QDialog::Accepted);
    });
  };
  frame("");
  // A dialog accepted without a chart name leads to this message, and the catalogue must not
  // receive a subframe line.
  prompts.Expect(prompt::Answer::Ok, "No Map linked to this frame, frame not stored!");
  ClickAt(form->MapImage, 150, 150);
  EXPECT_EQ(ReadFile(dir.file("maps.ini")).find("subframe"), std::string::npos);
  frame(dir.file("sub.bmp"));
  ClickAt(form->MapImage, 150, 150);
  EXPECT_NE(ReadFile(dir.file("maps.ini")).find("subframe1="), std::string::npos);
  EXPECT_EQ(form->Edit12->text(), "0");
  EXPECT_FALSE(CurrentMap.SubFrames[0].ChartFile.empty());

  // A waypoint added inside the frame keeps the chart; a plain click opens it.
  Move(form->MapImage, 100, 100);
  // Opening depends on the frame found by the last mouse move, so the test checks it before
  // clicking.
  ASSERT_EQ(CurrentMap.FrameUnderMouse, 1);
  form->NewWaypointItem->trigger();
  ClickAt(form->MapImage, 100, 100);
  // The pending new waypoint takes the click, so the chart stays although the mouse is inside the
  // frame.
  EXPECT_EQ(CurrentWaypoints->Count, 1);
  EXPECT_EQ(paths::ExtractFileName(CurrentMap.MapName), "chart.bmp");
  Move(form->MapImage, 110, 110);
  ASSERT_EQ(CurrentMap.FrameUnderMouse, 1);
  ClickAt(form->MapImage, 110, 110);
  EXPECT_EQ(paths::ExtractFileName(CurrentMap.MapName), "sub.bmp");
}

TEST_F(MapWindow, DigitiserTracesTwoChartsIntoOneFile) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("a.bmp"))));
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("b.bmp"))));
  WriteCatalogue(Section("a.bmp", 800, 600, "hs=400\nvs=300\nEastMap=b.bmp\n") +
                 Section("b.bmp", 800, 600, "hs=400\nvs=300\n"));
  FakeSystem system;
  Open();
  form->LoadChart(CurrentMap, dir.file("a.bmp"));
  form->PageControl1->setCurrentWidget(form->DigitizePage);
  // Start numbers: refused texts return to the default.
  prompts.Expect(prompt::Answer::Ok, "Integer value expected");
  form->Edit5->setText("abc");
  // The edit checks its text at each change. A refused one falls back to the default 1, so the
  // start number in use stays a valid one.
  EXPECT_EQ(form->Edit5->text(), "1");
  prompts.Expect(prompt::Answer::Ok, "Valid number smaller than 0 !");
  form->Edit6->setText("0");
  EXPECT_EQ(form->Edit6->text(), "1");
  form->Edit5->setText("5");
  EXPECT_EQ(CurrentMap.DigitPointStart, 5);

  form->SpeedButton3->click();
  EXPECT_EQ(form->StatusPanels[0]->text(), "Digitiser active");
  ClickAt(form->MapImage, 100, 100);
  ClickAt(form->MapImage, 200, 100);
  EXPECT_TRUE(ColourNear(Buffer(), 100, 100, QColor(255, 0, 0)));
  EXPECT_TRUE(ColourNear(Buffer(), 150, 100, QColor(255, 0, 0)));  // the line between
  EXPECT_EQ(form->nPointslabel->text(), "Points : 2");
  // The start number is locked once points carry numbers counted from it; changing it then would
  // break the series.
  EXPECT_FALSE(form->Edit5->isEnabled());
  EXPECT_EQ(form->TabListBox1->count(), 2);
  EXPECT_EQ(system.beeps, 2);
  // "Start" during a line keeps it.
  form->SpeedButton3->click();
  // Pressing Start again closes the line of two points and opens the next one; nothing traced so
  // far is dropped.
  EXPECT_EQ(form->nLinesLabel->text(), "Lines : 1");
  EXPECT_FALSE(form->Edit6->isEnabled());
  ClickAt(form->MapImage, 300, 200);
  ClickAt(form->MapImage, 300, 250);
  form->DigitiserEscape();
  EXPECT_EQ(form->StatusPanels[0]->text(), "Digitised Map");
  EXPECT_EQ(form->TabListBox2->count(), 2);
  // After the chart change the work goes on.
  form->NextMapClick(CurrentMap.EastMap);
  ASSERT_EQ(paths::ExtractFileName(CurrentMap.MapName), "b.bmp");
  // Digitising resumes on the second chart with the same stores, so the numbers go on where the
  // first chart left off.
  form->SpeedButton3->click();
  ClickAt(form->MapImage, 50, 50);
  ClickAt(form->MapImage, 60, 60);
  form->DigitiserEscape();

  // A start number of 5 asks no merge question at close.
  ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("line.cht"), 1);
  ChartLines = std::make_unique<TRouteClass>(false, dir.file("line.cht"), 1);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TWayPointClass points(false, dir.file("digitize.cht"), 1);
  TRouteClass lines(false, dir.file("digitize.cht"), 1);
  ASSERT_TRUE(points.LoadFromFile());
  ASSERT_TRUE(lines.LoadFromFile());
  // Two lines of two points on the first chart and one on the second. Counting from 5, the points
  // are numbered 5 to 10, so the second point of line "03" is number 10.
  EXPECT_EQ(points.Count, 6);
  EXPECT_NE(points.FindByNumber(5), nullptr);
  EXPECT_NE(points.FindByNumber(10), nullptr);
  ASSERT_EQ(lines.Count, 3);
  EXPECT_NE(lines.FindByName("03"), nullptr);
  EXPECT_EQ(lines.FindByName("03")->Points->FindKey(2)->Value, 10);
  EXPECT_EQ(ChartPoints->Count, 0);
  ChartPoints.reset();
  ChartLines.reset();
}

TEST_F(MapWindow, DigitiserMergeAndAFailedSave) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("a.bmp"))));
  WriteCatalogue(Section("a.bmp", 800, 600, "hs=400\nvs=300\n"));
  ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("line.cht"), 1);
  ChartLines = std::make_unique<TRouteClass>(false, dir.file("line.cht"), 1);
  TWayPointRec p;
  p.Number = 120;
  ChartPoints->Add(p);
  FakeSystem system;
  Open();
  form->LoadChart(CurrentMap, dir.file("a.bmp"));
  // The first free number: the highest point in the current line chart is 120. Starting there lets
  // the digitised points be merged without a clash.
  EXPECT_EQ(form->Edit5->text(), "121");
  // A line of one point is refused with the chart file's error; its point stays.
  form->SpeedButton3->click();
  ClickAt(form->MapImage, 100, 100);
  prompts.Expect(prompt::Answer::Ok, "ROUTE/CHART nr 01 error : one POINT in segment.");
  QTest::keyClick(form, Qt::Key_Escape);
  if (CurrentMap.Digitising == 1) form->DigitiserEscape();  // no active window offscreen
  EXPECT_EQ(form->TabListBox2->count(), 0);
  // No line has been stored yet, so its start number can still be changed, unlike that of the
  // points.
  EXPECT_TRUE(form->Edit6->isEnabled());
  form->SpeedButton3->click();
  ClickAt(form->MapImage, 120, 100);
  ClickAt(form->MapImage, 140, 100);
  QTest::keyClick(form, Qt::Key_Escape);
  if (CurrentMap.Digitising == 1) form->DigitiserEscape();
  ASSERT_EQ(form->TabListBox2->count(), 1);
  EXPECT_EQ(form->TabListBox2->item(0)->text(), "01");
  // A folder with the name of the output file makes the save fail.
  ASSERT_EQ(mkdir(dir.file("digitize.cht").c_str(), 0700), 0);
  prompts.Expect(prompt::Answer::Ok, "Error writing digitize.cht to disk !");
  // The failed save must not cost the user the work: the merge into the line chart is still
  // offered afterwards.
  prompts.Expect(prompt::Answer::Yes, "Add digitized line chart data to current line chart");
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(ChartPoints->FindByNumber(121), nullptr);
  EXPECT_EQ(ChartPoints->FindByNumber(121)->Data.Name, "A00121");
  EXPECT_EQ(ChartLines->Count, 1);
  ChartPoints.reset();
  ChartLines.reset();
}

// ---------------------------------------------------------------------------
// Commands.

TEST_F(MapWindow, RouteOfARealFileEditedOnTheChart) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  // 1/2048 degree of longitude and 1/8192 of latitude per pixel from 65.56 N 22.2 E.
  WriteCatalogue(
      "[chart.bmp]\nMapName=chart.bmp\nscaletype=0\nxpixels=800\nypixels=600\nx0=22.2\n"
      "xscale=0.00048828125\ny0=65.56\nyscale=0.0001220703125\n");
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, dir.file("wp.dat"), 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, dir.file("wp.dat"), 0);
  // The limit is a global setting. It is raised so that the imported route has room for more
  // points, and put back at the end.
  const int32_t savedMax = MaxRoutePoints;
  MaxRoutePoints = 50;
  prompts.AllowAnyMessage(true);
  ImportGpx(std::string(ZORVANT_TEST_DATA) + "/foo.gpx", true, true, false);
  prompts.AllowAnyMessage(false);
  ASSERT_EQ(CurrentRoutes->Count, 1);
  TRouteRec* foo = CurrentRoutes->Oldest;
  ASSERT_EQ(foo->Points->Count, 13);
  FakeSystem system;
  Open();
  form->MapImage->setFixedSize(800, 600);
  Pump(20);
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->ScrollTo(800, 600);
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  // Given no preference, the tree picks a route itself, makes it active and returns it.
  EXPECT_EQ(form->FillRouteTree(nullptr), foo);
  EXPECT_EQ(form->ActiveRouteName, foo->Name);
  EXPECT_FALSE(form->Edit7->text().isEmpty());
  // Not red before the insertion. The same pixel is tested again afterwards, so the change must
  // come from the new leg.
  EXPECT_FALSE(ColourNear(Buffer(), 231, 205, QColor(255, 0, 0)));

  // A new waypoint near the third point, inserted after it.
  form->NewWaypointItem->trigger();
  ClickAt(form->MapImage, 215, 200);
  TWayPointRec* added = CurrentWaypoints->FindByName("NEW");
  ASSERT_NE(added, nullptr);
  const std::string third = CurrentWaypoints->FindByNumber(foo->Points->FindKey(3)->Value)->Data.Name;
  // Cleared so that the marks seen below come from the next command.
  CurrentRoutes->Modified = CurrentWaypoints->Modified = false;
  // The right press selects the waypoint under the mouse, and the menu commands work on that
  // selection.
  Press(form->MapImage, 215, 200, Qt::RightButton);
  ASSERT_TRUE(form->PopItem("InsertToActiveRoute1")->isEnabled());
  form->WayPointsPopMenu->hide();
  prompts.Expect(prompt::Answer::Yes, "insert NEW to ROUTE : " + foo->Name);
  // Two questions follow each other: whether to insert, then on which side of the nearest point.
  // No means after, so the new point becomes the fourth.
  prompts.Expect(prompt::Answer::No, "Insert WP: NEW before " + third + " ?\r\r(YES=before,  NO=after)");
  form->PopItem("InsertToActiveRoute1")->trigger();
  ASSERT_EQ(foo->Points->Count, 14);
  EXPECT_EQ(foo->Points->FindKey(4)->Value, added->Number);
  EXPECT_EQ(added->RouteUseCount, 1);
  EXPECT_TRUE(CurrentRoutes->Modified);
  EXPECT_TRUE(CurrentWaypoints->Modified);
  // The red route now runs from the new point to the old fourth.
  EXPECT_TRUE(ColourNear(Buffer(), 231, 205, QColor(255, 0, 0)));

  CurrentRoutes->Modified = false;
  form->PopItem("ReverseActiveRoute1")->trigger();
  // In a route of 14 points, place 4 becomes 15 - 4 = 11 when reversed.
  EXPECT_EQ(foo->Points->FindKey(11)->Value, added->Number);
  EXPECT_TRUE(CurrentRoutes->Modified);

  CurrentRoutes->Modified = CurrentWaypoints->Modified = false;
  Press(form->MapImage, 215, 200, Qt::RightButton);
  ASSERT_TRUE(form->PopItem("DelFromActiveRoute1")->isEnabled());
  form->WayPointsPopMenu->hide();
  prompts.Expect(prompt::Answer::Yes, "Delete WAYPOINT : NEW\r----------------------\r\r from ROUTE : " + foo->Name);
  form->PopItem("DelFromActiveRoute1")->trigger();
  EXPECT_EQ(foo->Points->Count, 13);
  // The third point stood at place 12 after the reversal. Removing place 11 closes the gap, so it
  // moves down to 11.
  EXPECT_EQ(foo->Points->FindKey(11)->Value, CurrentWaypoints->FindByName(third)->Number);
  EXPECT_EQ(added->RouteUseCount, 0);
  EXPECT_TRUE(CurrentRoutes->Modified);
  EXPECT_TRUE(CurrentWaypoints->Modified);

  prompts.Expect(prompt::Answer::Ok, "Route 02 created and set as active route.");
  form->PopItem("CopyActiveRoute1")->trigger();
  ASSERT_EQ(CurrentRoutes->Count, 2);
  EXPECT_EQ(form->ActiveRouteName, "02");
  EXPECT_NE(CurrentRoutes->FindByName(foo->Name), CurrentRoutes->FindByName("02"));
  // The copy has points of its own and counts as a second user of each waypoint.
  EXPECT_EQ(CurrentWaypoints->FindByName(third)->RouteUseCount, 2);
  MaxRoutePoints = savedMax;
}

// Two routes of one name on one day: each has its node, and a click on
// either makes that one the active route.
TEST_F(MapWindow, RoutesOfOneNameAndDayEachHaveTheirNode) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  for (int n : {1, 2}) {
    TRouteRec r;
    r.Number = n;
    r.Name = "HOME";
    // Same day, but 9 and 10 o'clock. The nodes show day and name, so both read "1 HOME" and the
    // text cannot tell them apart.
    ASSERT_TRUE(dt::TryEncodeDateTime(2024, 6, 1, 8 + n, 0, 0, 0, r.When));
    r.Points = PointListOf({});
    CurrentRoutes->Add(r);
  }
  Open();
  form->FillRouteTree(nullptr);
  QTreeWidgetItem* month = form->TreeView1->topLevelItem(0)->child(0);
  ASSERT_EQ(month->childCount(), 2);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* node = month->child(i);
    EXPECT_EQ(node->text(0), "1 HOME");
    form->TreeView1->setCurrentItem(node);
    form->TreeNodeSelected(node);
    // Name and node text are equal, so the node must lead to its own record. A lookup by name
    // would return the same route twice.
    EXPECT_EQ(form->ActiveRoute(), CurrentRoutes->FindByNumber(i + 1)) << i;
  }
}

TEST_F(MapWindow, RouteAndWaypointCommandTable) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  const int32_t savedMax = MaxRoutePoints;
  MaxRoutePoints = 3;
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "USED";
  w.Data.Pos = LatLonToPosition(52.9, 5.1);
  // Set by hand to a value that does not match the nine uses in the routes below; it matters for
  // the recount at the end.
  w.RouteUseCount = 3;
  CurrentWaypoints->Add(w);
  auto route = [&](int number, const std::string& name, int year, int month, int day) {
    TRouteRec r;
    r.Number = number;
    r.Name = name;
    ASSERT_TRUE(dt::TryEncodeDate(year, month, day, r.When));
    // Three points equal the limit set above, so each of these routes is full from the start.
    r.Points = PointListOf({1, 1, 1});
    CurrentRoutes->Add(r);
  };
  route(8, "08", 2023, 5, 1);
  route(3, "03", 2024, 2, 9);
  route(4, "04", 2024, 11, 3);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // The tree: years and months descending.
  form->FillRouteTree(nullptr);
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->text(0), "2024");
  EXPECT_EQ(form->TreeView1->topLevelItem(1)->text(0), "2023");
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->child(0)->text(0), "11");
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->child(0)->child(0)->text(0), "3 04");
  EXPECT_EQ(form->Label17->text(), "Routes:3");
  // Without a choice by the user the first node becomes active, which is the newest route.
  EXPECT_EQ(form->ActiveRouteName, "04");

  prompts.Expect(prompt::Answer::Ok, "Route 09 created and set as active route.");
  form->NewRouteButton->click();
  EXPECT_EQ(form->ActiveRouteName, "09");
  ASSERT_NE(CurrentRoutes->FindByName("09"), nullptr);
  // The new number is the highest in use plus one, 8 + 1 = 9, and not the count plus one, which
  // would give 4 and collide with an existing route.
  EXPECT_EQ(CurrentRoutes->FindByName("09")->Number, 9);
  prompts.Expect(prompt::Answer::Ok, "Route 10 created and set as active route.");
  form->NewRouteButton->click();

  // A full route refuses another point.
  form->SetActiveRoute("08");
  form->SelectedWaypoint = CurrentWaypoints->Oldest;
  prompts.Expect(prompt::Answer::Ok, "Route already contains 3 waypoints.");
  form->PopItem("AddToActiveRoute1")->trigger();
  // A waypoint in use opens read-only and cannot be deleted.
  prompts.Expect(prompt::Answer::Ok, "Can not delete, waypoint still in use !");
  form->PopItem("Del1")->trigger();
  EXPECT_EQ(CurrentWaypoints->Count, 1);
  QString button;
  prompts.ModalAnswer([&](void* window) {
    button = static_cast<QDialog*>(window)->findChild<QPushButton*>("StoreBitBtn")->text();
    return 0;
  });
  form->SelectedWaypoint = CurrentWaypoints->Oldest;
  form->PopItem("ModifyViewProperties1")->trigger();
  // The button reads "Close" because a waypoint used by routes cannot be changed here.
  EXPECT_EQ(button, "Close");
  EXPECT_EQ(form->SelectedWaypoint, nullptr);

  // Deleting the active route recounts the uses.
  form->SetActiveRoute("08");
  prompts.Expect(prompt::Answer::Yes, "Delete active ROUTE : 08\r");
  form->PopItem("DelActiveRoute1")->trigger();
  EXPECT_EQ(CurrentRoutes->FindByName("08"), nullptr);
  // The uses are counted anew over the remaining routes, "03" and "04" with three points each: 6.
  // Subtracting from the old value of 3 would have given 0.
  EXPECT_EQ(CurrentWaypoints->Oldest->RouteUseCount, 6);
  form->SetActiveRoute("");
  prompts.Expect(prompt::Answer::Ok, "No active ROUTE");
  form->PopItem("ReverseActiveRoute2")->trigger();
  MaxRoutePoints = savedMax;
}

TEST_F(MapWindow, TrackPolarAndManualCommands) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  FakeSystem system;
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // Each command is tried before its store exists: it has to say so and must not touch the null
  // pointer.
  prompts.Expect(prompt::Answer::Ok, "No track data registered");
  form->ViewTrackButton->click();
  prompts.Expect(prompt::Answer::Ok, "No current memory for TrackPoints.");
  form->PopItem("LoadTrackFrom1")->trigger();
  prompts.Expect(prompt::Answer::Ok, "No AIS data received");
  form->PopItem("AISdata1")->trigger();

  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("track.trk"));
  TTrackPointRec p;
  p.Id = 1;
  p.Pos = LatLonToPosition(52.9, 5.1);
  p.TimeText = "120000";
  p.DateText = "150323";
  ASSERT_TRUE(CurrentTrack->Add(p));
  // Clearing cannot be undone, hence two questions. Both must be answered with Yes.
  prompts.Expect(prompt::Answer::Yes, "This will clear the current track list data, are you sure ?");
  prompts.Expect(prompt::Answer::Yes, "You can not retrieve this data, do you still want to proceed ?");
  form->PopItem("ClearTrackData1")->trigger();
  EXPECT_EQ(CurrentTrack->Count, 0);
  EXPECT_TRUE(tf::FileExists(dir.file("track.trk")));
  EXPECT_EQ(system.beeps, 1);
  prompts.Expect(prompt::Answer::Ok, "Track list is empty.");
  form->PopItem("ClearTrackData1")->trigger();

  PolarRecords = std::make_unique<TPolarClass>(false, dir.file("polar.dat"));
  CurrentMap.NavState.WindAngle = 42.6;
  CurrentMap.NavState.WindSpeedRel = 14.5;
  CurrentMap.NavState.SpeedWater = 6.25;
  // Marks the three values as received, without which they would not count as measured.
  for (NavValue v : {nvWindAngle, nvWindSpeedRel, nvSpeedWater}) NavGiven(CurrentMap.NavState, v);
  CurrentMap.SailPlan = 23;
  form->AddPolarItem->setEnabled(true);  // as the own-position tick does with wind and speed
  form->PopItem("AddPolarData1")->trigger();
  ASSERT_EQ(PolarRecords->Count, 1);
  EXPECT_EQ(PolarRecords->Newest->Id, 1);
  // The wind angle is stored in whole degrees, 42.6 as 43, while the speeds keep their fractions.
  EXPECT_EQ(PolarRecords->Newest->Data.WindAngle, 43);
  EXPECT_EQ(PolarRecords->Newest->Data.WindSpeed, 14.5);
  EXPECT_EQ(PolarRecords->Newest->Data.BoatSpeed, 6.25);
  EXPECT_EQ(PolarRecords->Newest->Data.SailPlan, 23);
  PolarRecords.reset();

  // The manual lies beside the executable and opens in the desktop's viewer.
  paths::SetExecutableDir(dir.file("bin/"));
  const size_t started = system.starts.size();
  // Placed one folder above the executable first, where it must not be found. The message names
  // the folder that was searched.
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("MANUAL ZORVANT.pdf"), "%PDF"));
  prompts.Expect(prompt::Answer::Ok, "Help document not in the program root directory : \r- " + dir.file("bin/"));
  form->PopItem("Manual1")->trigger();
  paths::ForceDirectories(dir.file("bin"));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("bin/MANUAL ZORVANT.pdf"), "%PDF"));
  form->PopItem("Manual1")->trigger();
  paths::SetExecutableDir("");
  // One start more than before: the first attempt, which failed, launched nothing.
  ASSERT_EQ(system.starts.size(), started + 1);
  EXPECT_EQ(system.starts.back().program, "xdg-open");
  EXPECT_EQ(system.starts.back().args, std::vector<std::string>{dir.file("bin/MANUAL ZORVANT.pdf")});

  // The pop-up View items.
  form->WayPointsCheckBox->setChecked(false);
  form->NamesCheckBox->setChecked(false);
  // This item switches waypoints and names on together, though both boxes were off.
  form->PopItem("Waypoints2")->trigger();
  EXPECT_TRUE(form->WayPointsCheckBox->isChecked());
  EXPECT_TRUE(form->NamesCheckBox->isChecked());
  form->PopItem("Waypoints2")->trigger();
  EXPECT_FALSE(form->WayPointsCheckBox->isChecked());
  form->PopItem("Hidenames1")->trigger();
  EXPECT_FALSE(form->NamesCheckBox->isChecked());
  form->PopItem("Hidenames1")->trigger();
  // Names cannot stand without their waypoints, so showing the names turns the waypoints back on
  // too.
  EXPECT_TRUE(form->WayPointsCheckBox->isChecked());
}

TEST_F(MapWindow, EditedWaypointKeepsItsNumberAndIndexes) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TWayPointRec w;
  w.Number = 12;
  w.Data.Name = "OLD";
  w.Data.Pos = LatLonToPosition(52.9, 5.1);
  CurrentWaypoints->Add(w);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // The address is kept to show that the edit changes the record in place. Routes refer to the
  // number, which must not change either.
  TWayPointRec* node = CurrentWaypoints->Oldest;
  form->SelectedWaypoint = node;
  prompts.ModalAnswer([](void* window) {
    auto* d = static_cast<QDialog*>(window);
    d->findChild<QLineEdit*>("NameEdit")->setText("HAVEN");
    d->findChild<QLineEdit*>("LATDegEdit")->setText("52");
    d->findChild<QLineEdit*>("LATMinEdit")->setText("30.000");
    d->findChild<QPushButton*>("StoreBitBtn")->click();
    return d->result();
  });
  form->PopItem("ModifyViewProperties1")->trigger();
  EXPECT_EQ(CurrentWaypoints->FindByName("HAVEN"), node);
  // The old name has to leave the name index; otherwise a search would still find the record under
  // it.
  EXPECT_EQ(CurrentWaypoints->FindByName("OLD"), nullptr);
  EXPECT_EQ(node->Number, 12);
  EXPECT_EQ(node->Data.Pos.Lat, "5230.000");
  EXPECT_TRUE(CurrentWaypoints->Modified);
  EXPECT_EQ(form->TabListBox3->item(0)->text(), "HAVEN");
  // Deleted on Yes.
  form->SelectedWaypoint = node;
  prompts.Expect(prompt::Answer::Yes, "Remove : HAVEN ?");
  form->PopItem("Del1")->trigger();
  EXPECT_EQ(CurrentWaypoints->Count, 0);
  EXPECT_EQ(form->TabListBox3->count(), 0);
}

TEST_F(MapWindow, ConnectGpsAsksToShowAMinimisedWindow) {
  Open();
  auto* gps = new TPositionForm(form);
  gps->showMinimized();
  CurrentMap.NavState.GpsWindowOpen = 1;
  prompts.Expect(prompt::Answer::Yes, "GPS already active, show it ?");
  form->ConnectGPSButton->click();
  // Yes restores the existing window; a second one would compete for the same port.
  EXPECT_FALSE(gps->isMinimized());
  EXPECT_EQ(PositionForm, gps);
}

TEST_F(MapWindow, TreeClicksAndRefusalsWithoutData) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  TRouteRec r;
  r.Number = 1;
  r.Name = "01";
  ASSERT_TRUE(dt::TryEncodeDate(2024, 6, 5, r.When));
  CurrentRoutes->Add(r);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->FillRouteTree(nullptr);
  ASSERT_EQ(form->ActiveRouteName, "01");
  EXPECT_TRUE(form->TreeView1->toolTip().startsWith("2024-Jun-05, "));
  // A click on a year node only sets the hint; on empty space the route goes.
  form->TreeView1->expandAll();
  // The tree must be laid out before visualItemRect returns usable positions.
  Pump(20);
  QTreeWidgetItem* year = form->TreeView1->topLevelItem(0);
  QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, form->TreeView1->visualItemRect(year).center());
  EXPECT_EQ(form->TreeView1->toolTip(), "use right mouse button for details");
  EXPECT_EQ(form->ActiveRouteName, "01");
  // A point near the bottom of the tree lies below its few rows, on empty space.
  QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                    QPoint(5, form->TreeView1->viewport()->height() - 5));
  EXPECT_EQ(form->ActiveRouteName, "");
  EXPECT_EQ(form->Edit7->text(), "");
  prompts.Expect(prompt::Answer::Ok, "No active ROUTE");
  QTest::mouseClick(form->Edit7, Qt::LeftButton);

  prompts.Expect(prompt::Answer::Cancel, "No GRIB available");
  // (Their menu items are off without GRIB data.)
  form->GribForecastClick();
  EXPECT_EQ(CurrentMap.GribPickPending, 0);
  prompts.Expect(prompt::Answer::No, "No GRIB data loaded, download from internet ?");
  form->ShowGribDataClick();
  // Without a chart the pick buttons refuse.
  form->RestartCalibration();
  CurrentMap.ChartLoaded = 0;
  prompts.Expect(prompt::Answer::Ok, "No map loaded");
  form->SpeedButton4->click();
  // The refused pick must not stay pending, or the next click would be taken for a range point.
  EXPECT_EQ(CurrentMap.RangePick1, 0);
}

// The route the navigator chose stays active across a change of other
// routes elsewhere (the manager, a receive), and goes when it is deleted.
TEST_F(MapWindow, ActiveRouteStaysAcrossEditsOfOtherRoutes) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  for (int k : {1, 2}) {
    TRouteRec r;
    r.Number = k;
    r.Name = "0" + std::to_string(k);
    // Route "01" falls on 7 June and "02" on 6 June. Newest come first, so "01" is what a refill
    // would choose by default.
    ASSERT_TRUE(dt::TryEncodeDate(2024, 6, 8 - k, r.When));  // "01" is the tree's first node
    CurrentRoutes->Add(r);
  }
  Open();
  ASSERT_EQ(form->ActiveRouteName, "01");
  form->FillRouteTree(CurrentRoutes->FindByName("02"));
  ASSERT_EQ(form->ActiveRouteName, "02");
  auto* gps = new TPositionForm(form);
  // The window's own timer is stopped so that no tick changes its state between the steps.
  gps->Timer1->stop();
  CurrentMap.NavState.GpsWindowOpen = 1;
  gps->SetActiveRoute("02");
  gps->Loop.Simulating = true;
  // Compares chart window, GPS window and tree in one go. A node reads "6 02", so dropping two
  // characters removes the one-digit day and the space and leaves the name.
  auto expectActive = [&](const std::string& name, bool simulating, const char* step) {
    EXPECT_EQ(form->ActiveRouteName, name) << step;
    EXPECT_EQ(gps->ActiveRouteName, name) << step;
    EXPECT_EQ(gps->Loop.Simulating, simulating) << step;
    const QTreeWidgetItem* current = form->TreeView1->currentItem();
    EXPECT_EQ(current ? FromQ(current->text(0)).substr(2) : std::string(), name) << step;
  };
  // The manager edits route "01".
  CurrentRoutes->FindByName("01")->Speed = 7;
  CurrentRoutes->SetModified();
  RefreshChart(ChartRefreshKind::Routes);
  expectActive("02", true, "edit of 01");
  // A route received from the GPS.
  TRouteRec received;
  received.Number = 3;
  received.Name = "03";
  // A newer date puts the received route at the top of the tree. "02" must stay active although
  // the default choice has changed.
  ASSERT_TRUE(dt::TryEncodeDate(2024, 6, 9, received.When));
  CurrentRoutes->Add(received);
  RefreshChart(ChartRefreshKind::Routes);
  expectActive("02", true, "received 03");
  // Route "02" deleted in the manager: none is active, and the GPS window knows.
  CurrentRoutes->Delete(2);
  RefreshChart(ChartRefreshKind::Routes);
  // The simulation was sailing the deleted route, so it has to stop along with the loss of the
  // active name.
  expectActive("", false, "02 deleted");
  EXPECT_EQ(form->Edit7->text(), "");
  CurrentMap.NavState.GpsWindowOpen = 0;
  delete gps;
}

// ---------------------------------------------------------------------------
// Repairs: the stores changed under the open window, clicks where the chart
// is drawn, no lost catalogue entry, calibration or digitised line.

// The Setup page's two picks, 53 N 4 E at ul and 52 30 N 5 E at lr; expected
// (a message text) is queued after the second position.
void CalibrateByClicks(TMapForm* form, ScriptedPrompt& prompts, QPoint ul, QPoint lr, const char* expected = nullptr) {
  // The upper left point is picked first and the lower right one second. The calibration starts on
  // the second click, which is why an expected refusal is queued just before it.
  form->CalPickULButton->click();
  prompts.ModalAnswer(EnterPosition("53", "004"));
  ClickAt(form->MapImage, ul.x(), ul.y());
  form->CalPickLRButton->click();
  prompts.ModalAnswer(EnterPosition("52", "005", "30.000"));
  if (expected) prompts.Expect(prompt::Answer::Ok, expected);
  ClickAt(form->MapImage, lr.x(), lr.y());
}

TEST_F(MapWindow, MoveOfAWaypointDeletedMeanwhileIsDropped) {
  FakeSystem system;
  OpenOnTwoWaypoints();
  Move(form->MapImage, 100, 100);
  ASSERT_NE(form->SelectedWaypoint, nullptr);
  // The command remembers the selected waypoint and waits for the next click to place it.
  form->PopItem("Move1")->trigger();
  ASSERT_EQ(CurrentMap.MovePending, 1);
  // The manager deletes it and tells the window.
  CurrentWaypoints->Delete(1);
  // The refresh drops the selection, which pointed into the record that has just been deleted.
  RefreshChart(ChartRefreshKind::Waypoints);
  ClickAt(form->MapImage, 300, 250);
  EXPECT_EQ(CurrentMap.MovePending, 0);
  EXPECT_EQ(form->SelectedWaypoint, nullptr);
  EXPECT_EQ(form->StatusBar1->currentMessage(), "Waypoint to move is gone, move cancelled");
  // The remaining waypoint must not be moved in place of the deleted one.
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lat, LatLonToPosition(53.0 - 200 / 600.0, 0).Lat);

  // A move of a waypoint that is still there lands at the click.
  Move(form->MapImage, 200, 200);
  form->PopItem("Move1")->trigger();
  ClickAt(form->MapImage, 300, 250);
  EXPECT_EQ(CurrentMap.MovePending, 0);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lat, LatLonToPosition(53.0 - 250 / 600.0, 0).Lat);

  // Another store in its place (another project) drops the pending move too.
  Move(form->MapImage, 300, 250);
  form->PopItem("Move1")->trigger();
  // A different store that also has a waypoint number 2. No refresh is sent here, so the click
  // itself must notice that the store was exchanged.
  auto other = std::make_unique<TWayPointClass>(false, "", 0);
  TWayPointRec w;
  w.Number = 2;
  w.Data.Name = "ELSEWHERE";
  w.Data.Pos = LatLonToPosition(52.0, 4.0);
  other->Add(w);
  CurrentWaypoints = std::move(other);
  ClickAt(form->MapImage, 100, 100);
  EXPECT_EQ(CurrentMap.MovePending, 0);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lat, LatLonToPosition(52.0, 4.0).Lat);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lon, LatLonToPosition(52.0, 4.0).Lon);
}

// A refresh drops the selected waypoint also when a hook does the refilling.
TEST_F(MapWindow, ARefreshThroughTheHookDropsTheSelection) {
  OpenOnTwoWaypoints();
  std::vector<ChartRefreshKind> seen;
  // The hook replaces the usual refilling of the lists. The previous hook is kept and put back,
  // since it is global.
  const ChartRefreshHook previous = SetChartRefreshHook([&](ChartRefreshKind k) { seen.push_back(k); });
  int32_t at = 100;
  for (const ChartRefreshKind kind :
       {ChartRefreshKind::Waypoints, ChartRefreshKind::Routes, ChartRefreshKind::Stores}) {
    // Over waypoint 1 and 2 in turn: a move to where the mouse is is none.
    Move(form->MapImage, at, at);
    // Alternates between 100 and 200: 300 - 100 = 200 and 300 - 200 = 100, the pixels of the two
    // waypoints.
    at = 300 - at;
    ASSERT_NE(form->SelectedWaypoint, nullptr);
    RefreshChart(kind);
    EXPECT_EQ(form->SelectedWaypoint, nullptr);
  }
  SetChartRefreshHook(previous);
  EXPECT_EQ(seen.size(), 3u);
}

// "Move" on the highest-numbered waypoint, then "Del" and "New" in the
// manager (the new one takes the number), then a click: nothing moves.
TEST_F(MapWindow, MoveOfAWaypointWhoseNumberANewOneTookIsCancelled) {
  FakeSystem system;
  OpenOnTwoWaypoints();
  Move(form->MapImage, 200, 200);
  ASSERT_EQ(form->SelectedWaypoint, CurrentWaypoints->FindByNumber(2));
  form->PopItem("Move1")->trigger();
  // The manager's "Del" and "New", each telling the chart.
  CurrentWaypoints->DeleteNode(CurrentWaypoints->FindByNumber(2));
  RefreshChart(ChartRefreshKind::Waypoints);
  EXPECT_EQ(form->SelectedWaypoint, nullptr);
  const TWayPointRec fresh = NewManagerWaypoint(*CurrentWaypoints);
  // The deleted waypoint had the highest number, so the next new one receives the same. A pending
  // move that remembered just the number would now hit the wrong waypoint.
  ASSERT_EQ(fresh.Number, 2);
  CurrentWaypoints->Add(fresh);
  RefreshChart(ChartRefreshKind::Waypoints);
  ClickAt(form->MapImage, 300, 250);
  EXPECT_EQ(CurrentMap.MovePending, 0);
  // Number 2 exists again, so the message differs from the one for a waypoint that is simply gone.
  EXPECT_EQ(form->StatusBar1->currentMessage(), "Waypoints changed, move cancelled");
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lat, fresh.Data.Pos.Lat);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(2)->Data.Pos.Lon, fresh.Data.Pos.Lon);
  EXPECT_EQ(CurrentWaypoints->FindByNumber(1)->Data.Pos.Lat, LatLonToPosition(53.0 - 100 / 600.0, 0).Lat);
}

// One repaint per resize, into the buffer of the new size: a store changed
// after the resize without a refresh is not drawn by a repaint posted later.
TEST_F(MapWindow, AResizeRepaintsOnce) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  MapShowFlags.Waypoints = true;
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  Pump(20);
  form->MapImage->setFixedSize(360, 280);
  EXPECT_EQ(Buffer().size(), QSize(360, 280));
  // A deep copy, since Buffer refers to the picture that later repaints change.
  const QImage resized = Buffer().copy();
  TWayPointRec w;
  w.Number = 1;
  w.Data.Pos = LatLonToPosition(53.0 - 150 / 600.0, 5.0 + 150 / 600.0);
  // No refresh follows this change. A repaint still waiting in the event queue would draw the
  // waypoint at (150, 150) and make the buffers differ.
  CurrentWaypoints->Add(w);
  Pump(20);
  EXPECT_EQ(Buffer(), resized);
}

TEST_F(MapWindow, ProjectOpenAndCloseRefillTheOpenWindow) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  const std::string savedWorkingDir = WorkingDir;
  WorkingDir = dir.path();
  // Answers the file dialog that NewProject opens. The project then creates the stores itself,
  // unlike in the other tests.
  prompts.FileAnswer(true, dir.file("voyage.GPR"));
  ASSERT_TRUE(NewProject());
  TRouteRec r;
  r.Number = 1;
  r.Name = "01";
  ASSERT_TRUE(dt::TryEncodeDate(2024, 6, 5, r.When));
  r.Points = std::make_unique<TIntList>();
  CurrentRoutes->Add(r);
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "HOME";
  w.Data.Pos = LatLonToPosition(52.9, 5.1);
  CurrentWaypoints->Add(w);
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->FillRouteTree(nullptr);
  ASSERT_EQ(form->ActiveRouteName, "01");
  ASSERT_EQ(form->TabListBox3->count(), 1);

  // A right click on a route node opens its details: closed unchanged.
  auto clickRouteNode = [&] {
    form->TreeView1->expandAll();
    Pump(20);
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
      if ((*it)->childCount() == 0) {
        prompts.ModalAnswer([](void*) { return int(QDialog::Rejected); });
        QTest::mouseClick(form->TreeView1->viewport(), Qt::RightButton, {},
                          form->TreeView1->visualItemRect(*it).center());
        return true;
      }
    return false;
  };
  // "Move" chosen on HOME (pixel 60, 60), then the project closes.
  Move(form->MapImage, 60, 60);
  ASSERT_NE(form->SelectedWaypoint, nullptr);
  form->PopItem("Move1")->trigger();
  prompts.Expect(prompt::Answer::Yes, "Are you sure, your current project will be stored");
  ASSERT_TRUE(CloseProject());
  // The pending move is dropped when the stores go, without waiting for a click that might come
  // after another project has been opened.
  EXPECT_EQ(CurrentMap.MovePending, 0);
  EXPECT_EQ(form->StatusBar1->currentMessage(), "Waypoint to move is gone, move cancelled");
  EXPECT_EQ(form->ActiveRouteName, "");
  EXPECT_EQ(form->Edit7->text(), "");
  EXPECT_EQ(form->SelectedWaypoint, nullptr);
  EXPECT_EQ(form->TreeView1->topLevelItemCount(), 0);
  EXPECT_EQ(form->TabListBox3->count(), 0);
  EXPECT_FALSE(clickRouteNode());
  // Without stores the new commands have nothing to add to.
  const auto newCommandsOn = [&] {
    int on = 0;
    for (QAction* a :
         {form->NewWaypointItem, form->NewWaypointPopItem, form->NewActiveRouteItem, form->NewActiveRoutePopItem})
      on += a->isEnabled();
    return on + form->NewWaypointButton->isEnabled() + form->NewRouteButton->isEnabled();
  };
  EXPECT_EQ(newCommandsOn(), 0);

  // Opened again: the new stores' routes are in the tree, and a node click
  // reaches a route of the new store.
  LoadProject(dir.file("voyage.GPR"), false);
  ASSERT_TRUE(CurrentRoutes);
  EXPECT_EQ(form->TabListBox3->count(), 1);
  EXPECT_EQ(newCommandsOn(), 6);
  ASSERT_TRUE(clickRouteNode());
  prompts.AllowAnyMessage(true);
  EXPECT_EQ(form->ActiveRouteName, "01");
  // The route must come from the reloaded store. A tree still holding the old records would point
  // at freed memory.
  EXPECT_EQ(form->ActiveRoute(), CurrentRoutes->FindByNumber(1));
  prompts.Expect(prompt::Answer::Yes, "Are you sure, your current project will be stored");
  EXPECT_TRUE(CloseProject());
  WorkingDir = savedWorkingDir;
}

// Every pixel of the picture holds its own (x, y): red x mod 256, green
// y mod 256, blue 128 + 8 (x div 256) + (y div 256). No pixel has the
// green waypoint disc's blue of 0.
QImage CodedImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uchar>(x & 0xFF);
      row[3 * x + 1] = static_cast<uchar>(y & 0xFF);
      // The third channel takes the parts above 255: 8 for each 256 columns and 1 for each 256
      // rows. Pixel (600, 300) becomes (88, 44, 145). This stays unique up to 4096 columns and
      // 2048 rows.
      row[3 * x + 2] = static_cast<uchar>(128 + 8 * (x >> 8) + (y >> 8));
    }
  }
  return image;
}

QPoint Decoded(const QColor& c) {
  // Reverses the coding: blue 145 gives 17, so 17 / 8 = 2 and 17 mod 8 = 1. Red 88 + 512 = 600 and
  // green 44 + 256 = 300.
  return {c.red() + 256 * ((c.blue() - 128) / 8), c.green() + 256 * ((c.blue() - 128) % 8)};
}

// The centre of the waypoint disc's pixels (twice, to stay whole), or (-1, -1).
QPoint DiscCentreTwice(const QImage& image) {
  // Takes the box around the pixels of exactly that colour and adds its opposite edges. A disc
  // from 195 to 204 gives 399, twice the centre of 199.5, so no fraction is lost.
  int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(0, 128, 0)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? QPoint(-1, -1) : QPoint(x0 + x1, y0 + y1);
}

TEST_F(MapWindow, PixelPlacementTable) {
  ASSERT_TRUE(CodedImage(1000, 800).save(QString::fromStdString(dir.file("coded.bmp"))));
  const std::string linear =
      "[coded.bmp]\nMapName=coded.bmp\nscaletype=0\nxpixels=1000\nypixels=800\nx0=5\n"
      "xscale=0.001\ny0=53\nyscale=0.001\nzoomindex=3\n";
  const std::string mercator =
      "[coded.bmp]\nMapName=coded.bmp\nscaletype=1\nxpixels=1000\nypixels=800\nx0=5\n"
      "xscale=0.001\ny0=700\nyscale=0.0006\nLAT0=52.6\nzoomindex=3\n";
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  MapShowFlags.Waypoints = true;
  for (const std::string& section : {linear, mercator}) {
    SCOPED_TRACE(section.substr(section.find("scaletype"), 11));
    WriteCatalogue(section);
    Open();
    form->LoadChart(CurrentMap, dir.file("coded.bmp"));
    ASSERT_EQ(CurrentMap.Calibrated, 1);
    // Names are switched off so that their letters cannot cover the disc whose outline is
    // measured.
    form->NamesCheckBox->setChecked(false);
    for (int zoom : {0, 1, 2, 3, 4, 5, 9})
      for (bool scrolled : {false, true}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom) + (scrolled ? " scrolled" : ""));
        form->ZoomButtons->button(zoom)->setChecked(true);
        form->ZoomChanged(zoom);
        form->ScrollTo(scrolled ? 1000 : 0, scrolled ? 800 : 0);
        const ChartView v = form->View();
        // A waypoint a third into the view's part of the picture.
        const double z = CurrentMap.ZoomFactor;
        const int left = std::max(0, RoundChart(v.hs - v.Width * z)),
                  top = std::max(0, RoundChart(v.vs - v.Height * z));
        // With z = 1 and hs = 1000, the view starts at column 600 and the waypoint goes to 600 +
        // 133 = 733. The minimum keeps it inside the picture when the view is larger.
        const int bx = std::min(999, left + RoundChart(v.Width * z / 3)),
                  by = std::min(799, top + RoundChart(v.Height * z / 3));
        double lat = 0, lon = 0;
        PixelToPosition(CurrentMap, bx, by, lat, lon);
        CurrentWaypoints->Clear();
        TWayPointRec w;
        w.Number = 1;
        w.Data.Name = "WP";
        w.Data.Comment = "groen";
        w.Data.Pos = LatLonToPosition(lat, lon);
        CurrentWaypoints->Add(w);
        // The position was rounded to a thousandth of a minute when turned into text. The expected
        // pixel is therefore worked out from the stored text and not taken from bx and by.
        PixelPair p;
        PositionToPixel(CurrentMap, PosTextToDegrees(w.Data.Pos.Lat, w.Data.Pos.NS),
                        PosTextToDegrees(w.Data.Pos.Lon, w.Data.Pos.EW), p.x, p.y);
        const QPoint screen(BitmapToScreenX(CurrentMap, v, p.x), BitmapToScreenY(CurrentMap, v, p.y));
        form->WayPointsCheckBox->setChecked(true);
        form->RedrawChart();
        // The disc (an even number of pixels across) is centred on the pixel to half a pixel.
        const QPoint centre = DiscCentreTwice(Buffer());
        EXPECT_LE(std::abs(centre.x() - 2 * screen.x()), 1) << centre.x() << " " << screen.x();
        EXPECT_LE(std::abs(centre.y() - 2 * screen.y()), 1) << centre.y() << " " << screen.y();
        // Under the disc: the waypoint's own bitmap pixel, to a screen pixel's width.
        form->WayPointsCheckBox->setChecked(false);
        form->RedrawChart();
        const QPoint shown = Decoded(Buffer().pixelColor(screen));
        EXPECT_LE(std::abs(shown.x() - p.x), std::max(1, RoundChart(z))) << shown.x() << " " << p.x;
        EXPECT_LE(std::abs(shown.y() - p.y), std::max(1, RoundChart(z))) << shown.y() << " " << p.y;
      }
    form->close();
    // The old window must be gone before the next pass opens another one on the other kind of
    // scale.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The view grown to twice its size (as maximising does): the click at the
  // drawn waypoint reports its position.
  WriteCatalogue(linear);
  Open();
  form->LoadChart(CurrentMap, dir.file("coded.bmp"));
  form->NamesCheckBox->setChecked(false);
  ASSERT_EQ(CurrentMap.hs, 400);
  CurrentWaypoints->Clear();
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "HERE";
  w.Data.Comment = "groen";
  w.Data.Pos = LatLonToPosition(53.0 - 0.15, 5.0 + 0.2);  // pixel (200, 150)
  CurrentWaypoints->Add(w);
  // The view doubles while hs stays at 400. The computed left edge would be 400 - 800, below zero,
  // and is held at 0, so the picture keeps its place.
  form->MapImage->setFixedSize(800, 600);
  Pump(20);
  ASSERT_EQ(form->MapImage->size(), QSize(800, 600));
  form->WayPointsCheckBox->setChecked(true);
  form->RedrawChart();
  const QPoint twice = DiscCentreTwice(Buffer());
  // DiscCentreTwice returns doubled values: 400 and 300 stand for the pixel (200, 150).
  ASSERT_LE(std::abs(twice.x() - 400), 1);
  ASSERT_LE(std::abs(twice.y() - 300), 1);
  const QPoint disc(200, 150);
  Move(form->MapImage, disc.x(), disc.y());
  EXPECT_EQ(form->WPLabel->text(), "HERE");
  EXPECT_EQ(form->StatusPanels[2]->text(), "x=200");
  EXPECT_EQ(form->LATLabel->text(), ToQ(LatitudeLabel(53.0 - 0.15)));
  EXPECT_EQ(form->LONLabel->text(), ToQ(LongitudeLabel(5.0 + 0.2)));
}

TEST_F(MapWindow, MapPropertiesAfterAFailedLoadLeavesTheCatalogue) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("bad.jpg"), "not a picture"));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\nsubframe1=255@other.bmp@53@N@005@E@52@N@006@E\n"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  // Opened and closed once before the comparison text is read, so changes from a normal close are
  // already in the file.
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const std::string before = ReadFile(dir.file("maps.ini"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ASSERT_TRUE(form->MapPropertiesItem->isVisible());
  prompts.Expect(prompt::Answer::Ok, "Map could not be read");
  form->ChangeChart(dir.file("bad.jpg"));
  ASSERT_EQ(CurrentMap.ChartLoaded, 0);
  EXPECT_FALSE(form->MapPropertiesItem->isVisible());
  prompts.Expect(prompt::Answer::Ok, "no map loaded");
  // Triggered although hidden, to show that the command itself refuses. Otherwise it could write
  // the record of a failed load over a good entry.
  form->MapPropertiesItem->trigger();
  EXPECT_EQ(prompts.Pending(), 0u);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
}

TEST_F(MapWindow, CatalogueEditOfTheShownChartSurvivesTheWindowsWrite) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ASSERT_EQ(form->windowTitle(), "Chart (1810) : IJsselmeer");
  {
    TMapSetsForm sets(form);
    // The catalogue window edits the entry in the file while the chart window holds its own copy
    // of the same entry in memory.
    sets.FillCatalogue(CurrentMap.MapName);
    ASSERT_GT(sets.TabListBox1->count(), 0);
    sets.ListClicked(sets.TabListBox1->item(0));
    prompts.ModalAnswer([](void* window) {
      auto* props = static_cast<QDialog*>(window);
      props->findChild<QLineEdit*>("ChartLabelEdit")->setText("1811");
      props->findChild<QPlainTextEdit*>("DescriptionMemo")->setPlainText("Waddenzee");
      return int(QDialog::Accepted);
    });
    sets.PropertiesClick();
  }
  // This handler makes the open window take over the changed entry, label and description
  // included.
  form->Timer3Timer();
  EXPECT_EQ(form->windowTitle(), "Chart (1811) : Waddenzee");
  // The window's next write (the view at close) keeps the edit.
  form->ScrollTo(700, 500);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Read back from the file into a fresh record, so nothing the window still holds in memory can
  // make the test pass.
  MapRec read;
  ASSERT_TRUE(ReadMapCalibration(dir.file("chart.bmp"), 800, 600, read));
  EXPECT_EQ(read.ChartLabel, "1811");
  EXPECT_EQ(read.Description, "Waddenzee");
  EXPECT_EQ(read.hs, 700);
}

TEST_F(MapWindow, ACalibrationThatWasNotWrittenIsNotMarkedDone) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue("[other.bmp]\nMapName=other.bmp\n");
  const std::string before = ReadFile(dir.file("maps.ini"));
  FakeSystem system;
  Open();
  form->MapImage->setFixedSize(800, 600);
  Pump(20);
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  ASSERT_EQ(CurrentMap.ChartLoaded, 1);
  form->ScrollTo(800, 600);
  {
    // The catalogue cannot be saved.
    FileSizeLimit limit(16);
    CalibrateByClicks(form, prompts, {100, 50}, {700, 550}, "Error writing maps.ini to disk !");
    EXPECT_EQ(prompts.Pending(), 0u);
    // The calibration would be valid in itself, but marking it done without a written entry would
    // lose it unnoticed at the next start.
    EXPECT_EQ(CurrentMap.Calibrated, 0);
    EXPECT_FALSE(form->CalibrateDone->isChecked());
    EXPECT_EQ(system.beeps, 0);
    EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
    // Shown once: the next click asks for the points again.
    const size_t shown = prompts.MessageTexts().size();
    ClickAt(form->MapImage, 400, 300);
    EXPECT_EQ(prompts.MessageTexts().size(), shown);
    // The view is not stored at close either, and that is said.
    prompts.Expect(prompt::Answer::Ok, "Error writing maps.ini to disk !");
    form->close();
    EXPECT_EQ(prompts.Pending(), 0u);
  }
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
}

// Every write of the catalogue that fails says so: the properties, a
// sub-frame, the view at a chart change and at close.
TEST_F(MapWindow, FailedCatalogueWritesAreSaid) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("chart.bmp"))));
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("sub.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  const std::string before = ReadFile(dir.file("maps.ini"));
  const std::string failed = "Error writing maps.ini to disk !";
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  {
    FileSizeLimit limit(16);
    // The properties dialog is accepted unchanged; its write is attempted all the same, and the
    // failure must be shown.
    prompts.ModalAnswer([](void*) { return int(QDialog::Accepted); });
    prompts.Expect(prompt::Answer::Ok, failed);
    form->MapPropertiesItem->trigger();
    EXPECT_EQ(prompts.Pending(), 0u);

    form->SpeedButton6->click();
    ClickAt(form->MapImage, 50, 50);
    form->SpeedButton7->click();
    prompts.Expect(prompt::Answer::Yes, "Add new SubFrame ?");
    prompts.ModalAnswer([&](void* window) {
      static_cast<TSubFrameForm*>(window)
          ->findChild<QLineEdit*>("NameEdit")
          ->setText(QString::fromStdString(dir.file("sub.bmp")));
      return int(QDialog::Accepted);
    });
    // The order of the queue follows the click: the question about adding, then the dialog, then
    // the message from the failed write.
    prompts.Expect(prompt::Answer::Ok, failed);
    ClickAt(form->MapImage, 150, 150);
    EXPECT_EQ(prompts.Pending(), 0u);

    // The catalogue on disk already holds what the change would write:
    // nothing is written, so nothing fails.
    form->ChangeChart(dir.file("sub.bmp"));
    EXPECT_EQ(prompts.Pending(), 0u);
    prompts.Expect(prompt::Answer::Ok, failed);
    form->close();
    EXPECT_EQ(prompts.Pending(), 0u);
  }
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
}

// A chart whose stored calibration was made for another pixel size opens
// uncalibrated, and says why.
TEST_F(MapWindow, ACalibrationOfAnotherSizeIsDroppedWithAWord) {
  // The picture is 500 rows high where the entry says 600. Using the entry's scale on it could put
  // positions in the wrong place.
  ASSERT_TRUE(FixtureImage(800, 500).save(QString::fromStdString(dir.file("chart.bmp"))));
  WriteCatalogue(Section("chart.bmp", 800, 600, "hs=400\nvs=300\n"));
  Open();
  prompts.Expect(prompt::Answer::Ok,
                 "Calibration not used : the chart is 800x500 pixels, its calibration is for 800x600");
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(CurrentMap.ChartLoaded, 1);
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  // An entry without a calibration says nothing.
  const size_t shown = prompts.MessageTexts().size();
  // Sizes are given but no scale, so there is no calibration to drop and no reason for a message.
  WriteCatalogue("[chart.bmp]\nMapName=chart.bmp\nxpixels=800\nypixels=600\n");
  form->ChangeChart(dir.file("chart.bmp"));
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  EXPECT_EQ(prompts.MessageTexts().size(), shown);
}

TEST_F(MapWindow, TheLineBeingTracedIsKeptAtAChartChangeAndAtClose) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("a.bmp"))));
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("b.bmp"))));
  WriteCatalogue(Section("a.bmp", 800, 600, "hs=400\nvs=300\nEastMap=b.bmp\n") +
                 Section("b.bmp", 800, 600, "hs=400\nvs=300\n"));
  FakeSystem system;
  Open();
  form->LoadChart(CurrentMap, dir.file("a.bmp"));
  form->SpeedButton3->click();
  // Three points and no Escape: the line is still open when the chart changes.
  for (int x : {100, 150, 200}) ClickAt(form->MapImage, x, 100);
  form->NextMapClick(CurrentMap.EastMap);
  ASSERT_EQ(paths::ExtractFileName(CurrentMap.MapName), "b.bmp");
  // The change of chart closed the open line and stored it, as Escape would have done.
  EXPECT_EQ(form->TabListBox2->count(), 1);
  // Three more on the next chart, then the window closes during the line.
  for (int x : {100, 150, 200}) ClickAt(form->MapImage, x, 200);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TWayPointClass points(false, dir.file("digitize.cht"), 1);
  TRouteClass lines(false, dir.file("digitize.cht"), 1);
  ASSERT_TRUE(points.LoadFromFile());
  ASSERT_TRUE(lines.LoadFromFile());
  EXPECT_EQ(points.Count, 6);
  ASSERT_EQ(lines.Count, 2);
  // Both lines have their three points. A line carried over to the next chart would show as one
  // with six.
  for (const TRouteRec* l = lines.Oldest; l; l = l->Newer) EXPECT_EQ(l->Points->Count, 3) << l->Name;
}

TEST_F(MapWindow, MergeAfterANewCalibrationAddsNoNumberTwice) {
  ASSERT_TRUE(FixtureImage().save(QString::fromStdString(dir.file("a.bmp"))));
  WriteCatalogue(Section("a.bmp", 800, 600, "hs=400\nvs=300\n"));
  ChartPoints = std::make_unique<TWayPointClass>(false, dir.file("line.cht"), 1);
  ChartLines = std::make_unique<TRouteClass>(false, dir.file("line.cht"), 1);
  // Points 1 to 3 are taken in the line chart, so the digitiser has to start at 4.
  for (int n = 1; n <= 3; ++n) {
    TWayPointRec p;
    p.Number = n;
    ChartPoints->Add(p);
  }
  TRouteRec line;
  line.Number = 1;
  line.Name = "01";
  line.Points = std::make_unique<TIntList>();
  ChartLines->Add(line);
  FakeSystem system;
  Open();
  form->LoadChart(CurrentMap, dir.file("a.bmp"));
  ASSERT_EQ(form->Edit5->text(), "4");
  // "new", calibrated again by two clicks, then digitised.
  form->PageControl1->setCurrentWidget(form->SetupPage);
  form->CalibrateNew->setChecked(true);
  // "New" empties the digitiser and sets its start numbers again. Edit and record must agree, or
  // the user would see another number than the one used.
  EXPECT_EQ(form->Edit5->text().toInt(), CurrentMap.DigitPointStart);
  EXPECT_EQ(form->Edit6->text().toInt(), CurrentMap.DigitLineStart);
  CalibrateByClicks(form, prompts, {50, 50}, {350, 250});
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  form->PageControl1->setCurrentWidget(form->DigitizePage);
  form->SpeedButton3->click();
  for (int x : {100, 150}) ClickAt(form->MapImage, x, 100);
  form->DigitiserEscape();
  prompts.Expect(prompt::Answer::Yes, "Add digitized line chart data to current line chart");
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(prompts.Pending(), 0u);
  std::set<int32_t> numbers;
  // insert reports false in second when the number is already in the set, which exposes a
  // duplicate.
  for (const TWayPointRec* p = ChartPoints->Oldest; p; p = p->Newer)
    EXPECT_TRUE(numbers.insert(p->Number).second) << p->Number;
  // Three existing points plus two digitised ones; likewise one line plus one.
  EXPECT_EQ(ChartPoints->Count, 5);
  std::set<int32_t> lineNumbers;
  for (const TRouteRec* l = ChartLines->Oldest; l; l = l->Newer)
    EXPECT_TRUE(lineNumbers.insert(l->Number).second) << l->Number;
  EXPECT_EQ(ChartLines->Count, 2);
  ChartPoints.reset();
  ChartLines.reset();
}

// A real voyage through a pseudo-terminal into the GPS window with the raster
// chart open: the plug pulled and put back, the receiver without a fix for a
// minute, then the instrument silent. While no fix is current the chart shows
// no own ship and no current position, the panel no speed, and the track
// takes no point; each good fix makes it all live again.
TEST_F(MapWindow, TrialVoyageWithLossNoFixAndSilence) {
  std::string text;
  for (const std::string& base :
       {std::string(ZORVANT_CORPUS), std::string(ZORVANT_SOURCE_DIR) + "/../../shared/corpus"})
    if (tf::ReadWholeFile(base + "/nmea/bundg_zeus_9.log", text)) break;
  if (text.empty()) GTEST_SKIP() << "no corpus";
  // One second of the log per RMC.
  std::vector<std::string> seconds(1);
  for (const std::string& line : tf::SplitLines(text)) {
    // A new group starts at each RMC sentence, so what came before the first one forms a group of
    // its own. The emptiness check avoids a blank first group.
    if (line.rfind("$GPRMC", 0) == 0 && !seconds.back().empty()) seconds.emplace_back();
    if (!line.empty()) seconds.back() += line + "\r\n";
  }
  ASSERT_GT(seconds.size(), 100u);
  FakeClock clock;
  FakeEventWait wait{&clock};
  // Whenever the program waits, real events are handled for a moment, so bytes from the terminal
  // can arrive although the clock is artificial.
  wait.onStep = [] { Pump(5); };
  auto pty = std::make_unique<Pty>();
  ASSERT_TRUE(pty->ok());
  // Maps the first port to the terminal's far end; the program opens it like a serial device.
  ports::SetDevice(0, pty->SlavePath());
  ResetConnections();
  GpsConnection.Com.DeviceType = 5;
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0;
  GpsConnection.Com.AutoCycle = 10;
  GpsConnection.Com.AutoActive = 0;
  CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("voyage.TRC"));
  OpenWithPosition();
  ResetNavState(CurrentMap.NavState, true);
  auto* gps = new TPositionForm(form);
  // Written before the connection is tried, so that data are waiting on the port when the GPS
  // window opens it.
  ASSERT_TRUE(pty->Write("$GPTXT,01,01,02,hello*00\r\n"));
  gps->UpLinkTimerTimer();
  ASSERT_TRUE(gps->GpsPort->Active());
  TAISRec target;
  target.Report.MMSI = 244000001;
  target.Report.Pos = LatLonToPosition(52.80, 5.3333);
  TAISDetailsForm details;
  size_t next = 0;
  // Plays one second: bytes in, real time for them to arrive, the clock forward, then the
  // handlers. The GPS window comes first, because the chart shows the state it has just updated.
  auto second = [&](const std::string& bytes) {
    if (!bytes.empty()) {
      ASSERT_TRUE(pty->Write(bytes));
    }
    Pump(bytes.empty() ? 2 : 40);
    clock.AdvanceMs(1000);
    gps->Timer1Timer();
    form->positionTimerTimer();
    form->ClockTimerTimer();
  };
  // Continues from where the last call stopped, so the voyage goes on after each interruption; it
  // stops quietly at the end of the log.
  auto sail = [&](int n) {
    for (int i = 0; i < n && next < seconds.size(); ++i) second(seconds[next++]);
  };
  auto live = [&](bool expected, const char* when) {
    SCOPED_TRACE(when);
    const std::string caption = FromQ(form->windowTitle()), clockBar = FromQ(form->ClockItem->text());
    ShowAisDetails(details, target, form->OwnPosition, form->OwnPositionKnown);
    const std::string aisText = FromQ(details.Memo1->toPlainText());
    EXPECT_EQ(caption.find("current position") != std::string::npos, expected) << caption;
    EXPECT_EQ(clockBar.find("depth at POS") != std::string::npos, expected) << clockBar;
    EXPECT_EQ(aisText.find("NO current position available") == std::string::npos, expected);
    EXPECT_EQ(FromQ(gps->LATPosEdit->text()).empty(), !expected);
    EXPECT_EQ(form->HeadingRangeItem->isEnabled(), expected);
  };
  sail(30);
  live(true, "sailing");
  EXPECT_FALSE(FromQ(form->BSPLabel->text()).empty()) << "speed through water from VHW";
  EXPECT_FALSE(FromQ(form->TWSLabel->text()).empty());
  const int32_t sailed = CurrentTrack->Count;
  EXPECT_GT(sailed, 0);

  // The plug pulled for 30 s.
  pty->Hangup();
  // The hangup is noticed through the event loop, so it is awaited for up to 50 short rounds
  // instead of being expected at once.
  for (int i = 0; i < 50 && gps->GpsPort->Active(); ++i) Pump(10);
  ASSERT_FALSE(gps->GpsPort->Active());
  for (int i = 0; i < 30; ++i) second("");
  live(false, "plug pulled");
  for (QLabel* l : {form->SOGLabel, form->BSPLabel, form->DepthLabel}) EXPECT_EQ(FromQ(l->text()), "");
  EXPECT_EQ(CurrentTrack->Count, sailed);
  // Loads the track file into a separate store and compares the count: the points must be on disk
  // already at the loss and not just at the end.
  EXPECT_EQ(TTrackPointClass(true, dir.file("voyage.TRC")).Count, sailed) << "saved at the loss";
  EXPECT_TRUE(prompts.Records().empty());

  // Put back: the cycle's next connection reads it again.
  pty = std::make_unique<Pty>();
  ASSERT_TRUE(pty->ok());
  ports::SetDevice(0, pty->SlavePath());
  ASSERT_TRUE(pty->Write("$GPTXT,01,01,02,hello*00\r\n"));
  gps->UpLinkTimerTimer();
  ASSERT_TRUE(gps->GpsPort->Active());
  sail(20);
  live(true, "plugged back");
  const int32_t back = CurrentTrack->Count;
  EXPECT_GT(back, sailed);

  // A minute of RMC "V" while the log and the sounder talk.
  for (int i = 0; i < 60; ++i) {
    second(NmeaSentence("GPRMC,101010,V,,,,,,,200818,,,N") + "\r\n" + NmeaSentence("SDVHW,,T,25.0,M,5.9,N,10.9,K") +
           "\r\n" + NmeaSentence("SDDPT,5.3,0.4,") + "\r\n");
    // Index 8 is the ninth second, still within the 10 s for which the last fix counts.
    if (i == 8) live(true, "9 s without a fix");
  }
  live(false, "a minute without a fix");
  EXPECT_EQ(FromQ(form->BSPLabel->text()), "5.9");
  // The sentence gives 5.3 m with an offset of 0.4 m. A positive offset is the distance up to the
  // waterline, so 5.7 m is shown.
  EXPECT_EQ(FromQ(form->DepthLabel->text()), "5.7 m BW");
  EXPECT_EQ(CurrentTrack->Count, back);
  sail(5);
  live(true, "fix back");
  const int32_t fixed = CurrentTrack->Count;
  EXPECT_GT(fixed, back);

  // The instrument silent, the port open: nothing it sent is current.
  for (int i = 0; i < 15; ++i) second("");
  live(false, "silent");
  // Silence is not a loss: the port stays open, so data can resume without connecting again.
  EXPECT_TRUE(gps->GpsPort->Active());
  EXPECT_EQ(FromQ(gps->StatusLabel->text()), "No data from GPS: COM1 (" + pty->SlavePath() + ")");
  EXPECT_EQ(FromQ(form->SOGLabel->text()), "");
  for (QLabel* l : {form->TWSLabel, form->TWDLabel, form->TWALabel, form->BSPLabel, form->DepthLabel, form->TempLabel,
                    form->HDTLabel})
    EXPECT_EQ(FromQ(l->text()), "") << FromQ(l->objectName());
  EXPECT_EQ(FromQ(gps->PosDepthEdit->text()), "");
  EXPECT_EQ(FromQ(gps->WindSpeedEdit->text()), "");
  EXPECT_EQ(CurrentTrack->Count, fixed);
  sail(5);
  live(true, "talking again");
  // The "no data" status goes away by itself once sentences arrive again.
  EXPECT_EQ(FromQ(gps->StatusLabel->text()), "");
  EXPECT_FALSE(FromQ(form->DepthLabel->text()).empty());
  EXPECT_TRUE(prompts.Records().empty());
  // The connection is closed before its device mapping is removed, and the global settings are put
  // back for the following tests.
  gps->OffLineClick();
  ports::ClearDevices();
  ResetConnections();
}

}  // namespace
