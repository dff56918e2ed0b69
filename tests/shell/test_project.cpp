/*
 * Drives TProjectForm through its named child widgets and checks it against the global project
 * record, chart and waypoint stores. Both tests set the globals first, make the form, call
 * LoadProjectData(), act on widgets and then read back what StoreProjectData() wrote. Answers for
 * dialogs are queued in a ScriptedPrompt before the click that asks for them. The globals outlive
 * a test, so clean-up stands at the end of both.
 */
#include "shell/project.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "QtTestSupport.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/dd_waypoint.h"

namespace {

TEST(ProjectForm, LoadStoreAndChartChoice) {
  ScriptedPrompt prompts;
  FreeGlobalStores();
  ProjectOpen = true;
  ProjectDataFile = "/p/voyage.WQD";
  ProjectTrackFile = "/p/voyage.TRC";
  CurrentProject = ProjectRec{};
  CurrentProject.name = "Summer";
  CurrentProject.remark = "one\r\ntwo";
  CurrentProject.projectfile = "/p/voyage.GPR";
  CurrentProject.chart = "/p/coast.CHT";
  CurrentProject.startup = 9;  // out of range: "NO ACTION"
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, ProjectDataFile, 0);
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "HOME";
  // Not marked for upload, so the count label starts at 0 and the click on Button3 has something
  // to change.
  w.Upload = false;
  CurrentWaypoints->Add(w);

  TProjectForm form;
  form.LoadProjectData();
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit1")->text(), "Summer");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit7")->text(), "voyage.SPL");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit4")->text(), "coast.CHT");
  // The record keeps CRLF line ends while the memo shows plain LF; storing has to turn them back,
  // as checked further down.
  EXPECT_EQ(Child<QPlainTextEdit>(&form, "RemarkMemo")->toPlainText(), "one\ntwo");
  EXPECT_EQ(form.RadioItems->checkedId(), 7);
  EXPECT_EQ(Child<QLabel>(&form, "n_uploadLabel")->text(), "0 Wapoints");
  Child<QPushButton>(&form, "Button3")->click();
  EXPECT_EQ(Child<QLabel>(&form, "n_uploadLabel")->text(), "1 Wapoints");

  // The same chart again leaves the flag clear; another one sets it.
  prompts.FileAnswer(true, "/p/COAST.cht");
  // This answer differs from the stored path in case alone, which counts as the same chart.
  Child<QToolButton>(&form, "SpeedButton1")->click();
  EXPECT_FALSE(form.ChartChanged);
  prompts.FileAnswer(true, "/p/harbour.CHT");
  Child<QToolButton>(&form, "SpeedButton1")->click();
  EXPECT_TRUE(form.ChartChanged);

  Child<QLineEdit>(&form, "Edit1")->setText("Autumn");
  Child<QPlainTextEdit>(&form, "RemarkMemo")->setPlainText("a\nb");
  form.RadioItems->button(3)->setChecked(true);
  EXPECT_TRUE(form.StoreProjectData());
  EXPECT_EQ(CurrentProject.name, "Autumn");
  EXPECT_EQ(CurrentProject.remark, "a\r\nb");
  EXPECT_EQ(CurrentProject.chart, "/p/harbour.CHT");
  EXPECT_EQ(CurrentProject.startup, 3);
  // Button 7 is what the out-of-range 9 was loaded as; it is stored as -1, not as its own id.
  form.RadioItems->button(7)->setChecked(true);
  form.StoreProjectData();
  EXPECT_EQ(CurrentProject.startup, -1);

  FreeGlobalStores();
  ProjectOpen = false;
}

// The "Bitmap Chart" button and a double click on its name both open the
// picture dialog; only pictures inside the chart folder are taken.
TEST(ProjectForm, BitmapChartChoiceOpensThePictureDialogInsideChartDir) {
  ScriptedPrompt prompts;
  const std::string savedChartDir = ChartDir;
  const MapRec savedMap = CurrentMap;
  ChartDir = "/sea/charts/";
  CurrentMap.MapName = "/sea/charts/north.jpg";
  CurrentProject = ProjectRec{};
  CurrentProject.map = "/sea/charts/north.jpg";
  TProjectForm form;
  form.LoadProjectData();
  auto* edit5 = Child<QLineEdit>(&form, "Edit5");

  // The rows run in order on one form, so a refused file must leave the name from the row before:
  // rows three and four still show harbour.jpg. The last row's folder differs from ChartDir in
  // case alone and is taken.
  struct Case {
    const char* how;
    const char* file;
    const char* error;  // "" none
    bool changed;
    const char* shown;
  } cases[] = {
      {"button", "/sea/charts/NORTH.JPG", "", false, "north.jpg"},
      {"double click", "/sea/charts/west/harbour.jpg", "", true, "harbour.jpg"},
      {"button", "/home/me/photo.jpg", "Chart is outside the ChartDirectory system", false, "harbour.jpg"},
      {"double click", "/sea/charts/readme.txt", "", false, "harbour.jpg"},
      {"button", "/SEA/CHARTS/south.bmp", "", true, "south.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Index of the first prompt this row causes, which must be the picture dialog; an error
    // message can only follow it.
    const size_t before = prompts.Records().size();
    // Cleared by hand so that the check below sees this row's effect alone.
    form.MapChanged = false;
    prompts.FileAnswer(true, c.file, 3);
    if (*c.error) prompts.Expect(prompt::Answer::Ok, c.error);
    if (std::string(c.how) == "button") Child<QToolButton>(&form, "SpeedButton2")->click();
    else QTest::mouseDClick(edit5, Qt::LeftButton);
    ASSERT_GT(prompts.Records().size(), before);
    const PromptRecord& r = prompts.Records()[before];
    EXPECT_EQ(r.type, PromptRecord::Type::Picture);
    EXPECT_EQ(r.caption, "Open Chart");
    EXPECT_EQ(r.text, "All (*.bmp *.wmf *.jpg *.emf)|*.BMP;*.WMF;*.JPG;*.EMF");
    EXPECT_EQ(form.MapChanged, c.changed);
    EXPECT_EQ(edit5->text().toStdString(), c.shown);
  }
  // The path is kept as answered, not rewritten to the case of ChartDir.
  EXPECT_EQ(CurrentMap.MapName, "/SEA/CHARTS/south.bmp");
  form.StoreProjectData();
  EXPECT_EQ(CurrentProject.map, "/SEA/CHARTS/south.bmp");
  ChartDir = savedChartDir;
  CurrentMap = savedMap;
  CurrentProject = ProjectRec{};
}

}  // namespace
