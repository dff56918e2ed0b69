// What the navigator chose on a raster chart stays: a calibration corner's
// dialog left with Escape or its close box enters nothing, and every chart
// file name keeps its calibration in maps.ini.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "QtTestSupport.h"
#include "charts/MapCatalogue.h"
#include "plot/plot.h"
#include "charts/map.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "ui/waitcursor.h"

namespace {

std::function<int(void*)> EnterPosition(const char* latDeg, const char* lonDeg) {
  return [=](void* window) {
    auto* form = static_cast<QDialog*>(window);
    form->findChild<QLineEdit*>("LATDegEdit")->setText(latDeg);
    form->findChild<QLineEdit*>("LATMinEdit")->setText("00.000");
    form->findChild<QRadioButton*>("NSRadioGroupN")->setChecked(true);
    form->findChild<QLineEdit*>("LONDegEdit")->setText(lonDeg);
    form->findChild<QLineEdit*>("LONMinEdit")->setText("00.000");
    form->findChild<QRadioButton*>("EWRadioGroupE")->setChecked(true);
    form->findChild<QPushButton*>("StoreBitBtn")->click();
    return form->result();
  };
}

void ClickAt(QWidget* w, int x, int y) {
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(x, y));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(x, y));
}

class ChartChoices : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMap_ = CurrentMap;
    savedChartDir_ = ChartDir;
    TestMode = 0;
    paths::SetProgramDir(dir.path());
    ChartDir = dir.path();
    CurrentMap = MapRec{};
    WaitCursor = std::make_unique<TWaitCursor>();
  }
  void TearDown() override {
    if (form) {
      form->close();
      delete form;
    }
    WaitCursor.reset();
    paths::SetProgramDir("");
    ChartDir = savedChartDir_;
    CurrentMap = savedMap_;
  }
  void SaveChart(const std::string& name) {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file(name)), "BMP"));
  }
  void Open() {
    form = new TMapForm;
    form->MapImage->setFixedSize(800, 600);
    form->show();
    CurrentMap.MapWindowOpen = 1;
    Pump(20);
    form->Timer1Timer();
  }
  // Both corners picked: upper left (100, 50) at 53 N 4 E, lower right
  // (700, 550) at 52 N 5 E.
  void CalibrateByClicks() {
    form->CalPickULButton->click();
    prompts.ModalAnswer(EnterPosition("53", "004"));
    ClickAt(form->MapImage, 100, 50);
    form->CalPickLRButton->click();
    prompts.ModalAnswer(EnterPosition("52", "005"));
    ClickAt(form->MapImage, 700, 550);
  }

  TempDir dir;
  ScriptedPrompt prompts;
  FakeSystem system;
  QPointer<TMapForm> form;

 private:
  MapRec savedMap_;
  std::string savedChartDir_;
};

// Escape or the close box on either corner, then a normal pick of the other:
// nothing is entered, maps.ini stays byte for byte, the chart is not "done".
TEST_F(ChartChoices, ACancelledCornerEntersNothing) {
  SaveChart("chart.bmp");
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  CalibrateByClicks();
  ASSERT_EQ(CurrentMap.Calibrated, 1);
  const std::string stored = ReadFile(dir.file("maps.ini"));
  ASSERT_NE(stored.find("x0="), std::string::npos);
  const std::function<int(void*)> leave[] = {
      [](void* window) {
        auto* d = static_cast<QDialog*>(window);
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
      },
      [](void* window) {
        auto* d = static_cast<QDialog*>(window);
        d->close();
        return d->result();
      },
  };
  for (int corner = 0; corner < 2; ++corner)
    for (int how = 0; how < 2; ++how) {
      const std::string step = "corner " + std::to_string(corner) + " way " + std::to_string(how);
      if (form->CalibrateDone->isChecked()) form->CalibrateNew->setChecked(true);
      else form->RestartCalibration();  // "new" again: both corners cleared
      ASSERT_EQ(CurrentMap.Calibrated, 0) << step;
      const int beeps = system.beeps;
      const QString edits[] = {form->Edit1->text(), form->Edit2->text(), form->Edit3->text(), form->Edit4->text()};
      const PixelPair ul = CurrentMap.CalPixelUL, lr = CurrentMap.CalPixelLR;
      (corner == 0 ? form->CalPickULButton : form->CalPickLRButton)->click();
      prompts.ModalAnswer(leave[how]);
      ClickAt(form->MapImage, corner == 0 ? 300 : 500, corner == 0 ? 200 : 400);
      EXPECT_FALSE((corner == 0 ? CurrentMap.CalPointUL : CurrentMap.CalPointLR).Extra) << step;
      EXPECT_EQ(form->Edit1->text(), edits[0]) << step;
      EXPECT_EQ(form->Edit2->text(), edits[1]) << step;
      EXPECT_EQ(form->Edit3->text(), edits[2]) << step;
      EXPECT_EQ(form->Edit4->text(), edits[3]) << step;
      EXPECT_EQ(CurrentMap.CalPixelUL.x, ul.x) << step;
      EXPECT_EQ(CurrentMap.CalPixelLR.y, lr.y) << step;
      // The other corner, picked as usual.
      (corner == 0 ? form->CalPickLRButton : form->CalPickULButton)->click();
      prompts.ModalAnswer(corner == 0 ? EnterPosition("52", "005") : EnterPosition("53", "004"));
      ClickAt(form->MapImage, corner == 0 ? 700 : 100, corner == 0 ? 550 : 50);
      EXPECT_EQ(ReadFile(dir.file("maps.ini")), stored) << step;
      EXPECT_EQ(CurrentMap.Calibrated, 0) << step;
      EXPECT_FALSE(form->CalibrateDone->isChecked()) << step;
      EXPECT_EQ(system.beeps, beeps) << step;
    }
  // Picked again in full, the chart is calibrated as before.
  CalibrateByClicks();
  EXPECT_EQ(CurrentMap.Calibrated, 1);
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), stored);
}

// Corners that mirror the chart are refused with their reason; nothing is stored.
TEST_F(ChartChoices, MirroredCornersAreRefusedAndSaid) {
  SaveChart("chart.bmp");
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  const std::string before = ReadFile(dir.file("maps.ini"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  form->CalPickULButton->click();
  prompts.ModalAnswer(EnterPosition("53", "005"));
  ClickAt(form->MapImage, 100, 50);
  form->CalPickLRButton->click();
  prompts.ModalAnswer(EnterPosition("52", "004"));
  prompts.Expect(prompt::Answer::Ok, "east edge of the chart west of its west edge");
  ClickAt(form->MapImage, 700, 550);
  EXPECT_EQ(CurrentMap.Calibrated, 0);
  EXPECT_FALSE(form->CalibrateDone->isChecked());
  EXPECT_EQ(ReadFile(dir.file("maps.ini")), before);
  EXPECT_EQ(system.beeps, 0);
}

}  // namespace
