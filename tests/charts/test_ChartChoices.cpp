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
#include <iterator>

#include "ChartFolders.h"
#include "ChartWindowState.h"
#include "QtTestSupport.h"
#include "charts/MapCatalogue.h"
#include "charts/MapProperties.h"
#include "charts/SubFrameProperties.h"
#include "plot/plot.h"
#include "charts/map.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "ui/QtText.h"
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
  void TearDown() override {
    if (form) {
      form->close();
      delete form;
    }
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
  ChartFolders folders{dir.path(), dir.path()};
  ChartWindowState chartState;
  ScriptedPrompt prompts;
  FakeSystem system;
  QPointer<TMapForm> form;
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

// The corner pixel fields show the stored corners: after "new" and after a
// pick left with Escape, whatever the mouse showed meanwhile.
TEST_F(ChartChoices, CornerPixelFieldsShowTheStoredCorners) {
  SaveChart("chart.bmp");
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  const auto fields = [&] {
    return FromQ(form->Edit1->text() + "," + form->Edit2->text() + "," + form->Edit3->text() + "," +
                 form->Edit4->text());
  };
  const auto stored = [&] {
    const MapRec& m = CurrentMap;
    return std::to_string(m.CalPixelUL.x) + "," + std::to_string(m.CalPixelUL.y) + "," +
           std::to_string(m.CalPixelLR.x) + "," + std::to_string(m.CalPixelLR.y);
  };
  for (int round = 0; round < 2; ++round) {
    CalibrateByClicks();
    ASSERT_EQ(CurrentMap.Calibrated, 1);
    EXPECT_EQ(fields(), "100,50,700,550");
    form->CalibrateNew->setChecked(true);
    ASSERT_EQ(CurrentMap.Calibrated, 0);
    EXPECT_EQ(stored(), "0,0,0,0");
    EXPECT_EQ(fields(), stored()) << "after new, round " << round;
    // One corner picked, then the other left with Escape after the mouse
    // crossed the chart.
    form->CalPickULButton->click();
    prompts.ModalAnswer(EnterPosition("53", "004"));
    ClickAt(form->MapImage, 120, 60);
    EXPECT_EQ(fields(), stored());
    for (int corner = 0; corner < 2; ++corner) {
      (corner == 0 ? form->CalPickULButton : form->CalPickLRButton)->click();
      QTest::mouseMove(form->MapImage, QPoint(333, 222));
      Pump(5);
      prompts.ModalAnswer([](void* window) {
        auto* d = static_cast<QDialog*>(window);
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
      });
      ClickAt(form->MapImage, 444, 333);
      EXPECT_EQ(fields(), stored()) << "cancelled corner " << corner << ", round " << round;
      EXPECT_EQ(CurrentMap.CalPixelUL.x, 120);
    }
  }
}

// The chart properties left with Escape or the close box store nothing; OK stores.
TEST_F(ChartChoices, PropertiesLeftWithEscapeStoreNothing) {
  SaveChart("chart.bmp");
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  CalibrateByClicks();
  const std::string stored = ReadFile(dir.file("maps.ini"));
  auto edit = [](bool escape) {
    return [escape](void* window) {
      auto* d = static_cast<QDialog*>(window);
      d->findChild<QLineEdit*>("ChartLabelEdit")->setText("NL 1810");
      if (escape) QTest::keyClick(d, Qt::Key_Escape);
      else d->close();
      return d->result();
    };
  };
  for (bool escape : {true, false}) {
    prompts.ModalAnswer(edit(escape));
    form->MapPropertiesItem->trigger();
    EXPECT_EQ(CurrentMap.ChartLabel, "");
    EXPECT_EQ(ReadFile(dir.file("maps.ini")), stored);
  }
  prompts.ModalAnswer([](void* window) {
    auto* d = static_cast<QDialog*>(window);
    d->findChild<QLineEdit*>("ChartLabelEdit")->setText("NL 1810");
    d->findChild<QPushButton*>("OKButton")->click();
    return d->result();
  });
  form->MapPropertiesItem->trigger();
  EXPECT_EQ(CurrentMap.ChartLabel, "NL 1810");
  EXPECT_NE(ReadFile(dir.file("maps.ini")).find("ChartLabel=NL 1810\r\n"), std::string::npos);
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

// A table of chart file names: calibrated by two picks, the window closed,
// opened again: each is calibrated as it was. A name the catalogue cannot
// keep is refused as it is chosen, with the reason, and the chart shown stays.
TEST_F(ChartChoices, EveryChartNameKeepsItsCalibrationThroughCloseAndReopen) {
  ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  const char* names[] = {"Chart [2].bmp", "\xC3\xB6.bmp", "\"Haven\".bmp", "it's.bmp", "a=b.bmp", ";x.bmp", "p q.bmp"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    SaveChart(name);
    Open();
    form->LoadChart(CurrentMap, dir.file(name));
    ASSERT_EQ(CurrentMap.ChartLoaded, 1);
    CalibrateByClicks();
    ASSERT_EQ(CurrentMap.Calibrated, 1);
    const double x0 = CurrentMap.x0, yscale = CurrentMap.yscale;
    form->close();
    delete form;
    CurrentMap = MapRec{};
    Open();
    form->LoadChart(CurrentMap, dir.file(name));
    EXPECT_EQ(CurrentMap.Calibrated, 1);
    EXPECT_TRUE(form->CalibrateDone->isChecked());
    EXPECT_EQ(CurrentMap.x0, x0);
    EXPECT_EQ(CurrentMap.yscale, yscale);
    form->close();
    delete form;
  }
  EXPECT_EQ(IniFile(dir.file("maps.ini")).ReadSections().size(), 1 + std::size(names));
  const std::string before = ReadFile(dir.file("maps.ini"));
  SaveChart("chart.bmp");
  Open();
  form->LoadChart(CurrentMap, dir.file("chart.bmp"));
  for (const char* name : {" lead.bmp", "trail.bmp ", "two\nlines.bmp", "back\\slash.bmp"}) {
    SCOPED_TRACE(name);
    SaveChart(name);
    prompts.Expect(prompt::Answer::Ok, "cannot be used: its calibration cannot be kept in maps.ini");
    form->LoadChart(CurrentMap, dir.file(name));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(CurrentMap.MapName, dir.file("chart.bmp"));
  }
  form->close();
  EXPECT_EQ(ReadFile(dir.file("maps.ini")).substr(0, before.size()), before);
}

// Links and sub-frames name charts in the catalogue too: a name that would
// read back as another file is refused where it is chosen.
TEST_F(ChartChoices, LinksAndFramesRefuseNamesTheCatalogueCannotKeep) {
  EXPECT_EQ(CheckedChartChoice("", dir.file("Chart [2].bmp")), dir.file("Chart [2].bmp"));
  EXPECT_EQ(CheckedChartChoice("", dir.file("a@b.bmp")), dir.file("a@b.bmp"));
  prompts.Expect(prompt::Answer::Ok, "begins or ends with a blank");
  EXPECT_EQ(CheckedChartChoice(dir.file("old.bmp"), dir.file(" lead.bmp")), dir.file("old.bmp"));
  TSubFrameForm frame;
  prompts.FileAnswer(true, dir.file("a@b.bmp"));
  prompts.Expect(prompt::Answer::Ok, "holds a \"@\"");
  frame.FileButton->click();
  EXPECT_EQ(frame.NameEdit->text(), "");
  prompts.FileAnswer(true, dir.file("Chart [2].bmp"));
  frame.FileButton->click();
  EXPECT_EQ(FromQ(frame.NameEdit->text()), dir.file("Chart [2].bmp"));
}

}  // namespace
