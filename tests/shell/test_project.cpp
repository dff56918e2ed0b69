#include "shell/project.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "QtTestSupport.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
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
  w.Upload = false;
  CurrentWaypoints->Add(w);

  TProjectForm form;
  form.LoadProjectData();
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit1")->text(), "Summer");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit7")->text(), "voyage.SPL");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit4")->text(), "coast.CHT");
  EXPECT_EQ(Child<QPlainTextEdit>(&form, "RemarkMemo")->toPlainText(), "one\ntwo");
  EXPECT_EQ(form.RadioItems->checkedId(), 7);
  EXPECT_EQ(Child<QLabel>(&form, "n_uploadLabel")->text(), "0 Wapoints");
  Child<QPushButton>(&form, "Button3")->click();
  EXPECT_EQ(Child<QLabel>(&form, "n_uploadLabel")->text(), "1 Wapoints");

  // The same chart again leaves the flag clear; another one sets it.
  prompts.FileAnswer(true, "/p/COAST.cht");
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
  form.RadioItems->button(7)->setChecked(true);
  form.StoreProjectData();
  EXPECT_EQ(CurrentProject.startup, -1);

  FreeGlobalStores();
  ProjectOpen = false;
}

}  // namespace
