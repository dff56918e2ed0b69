// Details of the windows a new user meets first: tabs, colours, texts that
// fit their controls, list columns in line. Sizes are compared with the
// metrics of each control's own font, never with fixed pixel numbers.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <functional>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "link/AISForm.h"
#include "link/commset.h"
#include "records/LogbookForm.h"
#include "records/PolarData.h"
#include "shell/MainForm.h"
#include "shell/project.h"
#include "ui/Tablist.h"

namespace {

// gtest calls TearDown before it destroys the members, so the global stores are freed while dir
// and the fakes still exist.
class WindowDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    // Only the path is set here. The first case puts the other program into opt/Qui-llon, a
    // sibling of this directory, where the form has to find it.
    paths::SetExecutableDir(dir.file("opt/zorvant/"));
    FreeGlobalStores();
    ResetConnections();
  }
  void TearDown() override {
    FreeGlobalStores();
    paths::SetProgramDir("");
    paths::SetExecutableDir("");
  }
  TempDir dir;
  ScriptedPrompt prompt;
  FakeClock clock;
  FakeSystem system;
};

// Each row names the window and what must hold there.
TEST_F(WindowDetails, WindowsShowTheirTextsWhole) {
  struct Case {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"communication options: NAVTEX tab only beside its program",
       [this] {
         TMainForm form;
         std::vector<int> tabs;
         // Runs while the options dialog is open, so its tabs can be counted; Rejected then closes
         // it without accepting anything.
         const auto record = [&](void* w) {
           tabs.push_back(Child<QTabBar>(static_cast<QWidget*>(w), "TabSet")->count());
           return int(QDialog::Rejected);
         };
         prompt.ModalAnswer(record);
         form.RunCommand("Communication1Click");
         paths::ForceDirectories(dir.file("opt/Qui-llon"));
         // An empty file is enough for the third tab. The form is still the same one, so the
         // program must be looked up at each opening and not once at start: 2 tabs, then 3.
         WriteFile(dir.file("opt/Qui-llon/Quillon"), "");
         prompt.ModalAnswer(record);
         form.RunCommand("Communication1Click");
         EXPECT_EQ(tabs, (std::vector<int>{2, 3}));
       }},
      {"main window: the close label is drawn as the other labels",
       [] {
         TMainForm form;
         const QColor white = Child<QLabel>(&form, "ProgramLabel")->palette().color(QPalette::WindowText);
         EXPECT_EQ(white, QColor(Qt::white));
         EXPECT_EQ(Child<QLabel>(&form, "Image3")->palette().color(QPalette::WindowText), white);
       }},
      {"ship's log: both status texts fit their bars",
       [] {
         TLogbookForm form;
         for (const char* name : {"StatusBar1", "StatusBar2"}) {
           auto* bar = Child<QStatusBar>(&form, name);
           const QString text = bar->currentMessage();
           EXPECT_TRUE(text.endsWith("to add or modify data")) << name;
           // The minimum width is what counts, because a layout may shrink the bar down to it.
           EXPECT_GT(bar->minimumWidth(), QFontMetrics(bar->font()).horizontalAdvance(text)) << name;
         }
       }},
      {"polar data: every column is wider than its title",
       [] {
         PolarRecords = std::make_unique<TPolarClass>(false, "");
         TPolarDataForm form;
         form.FillGrid();
         auto* grid = Child<QTableWidget>(&form, "StringGrid1");
         const QFontMetrics fm(grid->horizontalHeader()->font());
         for (int c = 0; c < grid->columnCount(); ++c) {
           const QString title = grid->horizontalHeaderItem(c)->text();
           EXPECT_GT(grid->columnWidth(c), fm.horizontalAdvance(title)) << title.toStdString();
         }
       }},
      {"project dialog: the four browse buttons carry their caption",
       [] {
         TProjectForm form;
         for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"}) {
           auto* b = Child<QToolButton>(&form, name);
           EXPECT_EQ(b->text(), "...") << name;
           // The window is never shown here, so the hint is measured and not the current width.
           EXPECT_GT(b->sizeHint().width(), QFontMetrics(b->font()).horizontalAdvance("...")) << name;
         }
       }},
      {"AIS list: the columns line up whatever the length of a name",
       [] {
         AisTargets = std::make_unique<TAISClass>(false, "");
         AddTestTargets();
         // Set before the form is built, so that the list is filled with it. M and W are among the
         // widest letters, which makes this the worst case for the name column.
         AisTargets->Oldest->Report.ShipName = "MMMMWWWWMMMMWWWW";  // cut to twelve wide letters
         TAIS form;
         auto* list = Child<TTabListBox>(&form, "AISListBox");
         ASSERT_GT(list->count(), 1);
         const QFontMetrics fm(list->font());
         const std::vector<int>& stops = list->TabStopPixels();
         for (int row = 0; row < list->count(); ++row) {
           const QStringList fields = list->item(row)->text().split('\t');
           // A row with n stops has n + 1 fields, for example 4 stops and 5 fields. This has to be
           // an assertion, as the loop below uses the stop number as an index into fields.
           ASSERT_EQ(static_cast<size_t>(fields.size()), stops.size() + 1) << row;
           for (size_t i = 0; i < stops.size(); ++i) {
             // Field i begins at the stop before it and must end before its own: with stops at 100
             // and 160, field 1 has less than 60 pixels. The last field has no stop to its right
             // and is not measured.
             const int start = i == 0 ? 0 : stops[i - 1];
             EXPECT_LT(start + fm.horizontalAdvance(fields[static_cast<int>(i)]), stops[i]) << row << " " << i;
           }
         }
       }},
  };
  // A failed ASSERT leaves only its own lambda, so the stores are still freed and the remaining
  // cases still run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
    FreeGlobalStores();
  }
}

}  // namespace
