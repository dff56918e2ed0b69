/*
 * Checks the window that lists received polar records, both through the plain row texts from
 * PolarGridRows and through the Qt grid that FillGrid fills. The records come from the global
 * store PolarRecords, and their texts depend on the program-wide FormatSettings, which creating
 * the window changes. The fixture therefore drops the store and restores the formats after each
 * test.
 */
#include "records/PolarData.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "QtTestSupport.h"
#include "core/Unitlib.h"
#include "core/dd_polar.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

class PolarDataTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = FormatSettings; }
  void TearDown() override {
    PolarRecords.reset();
    FormatSettings = saved;
  }
  // Creates the store with the first record, so a test can first look at the window while no store
  // exists. Ids count up from the highest one present: 1, 2, 3.
  void AddRecord(int32_t angle, double wind, double boat, int32_t plan, TDateTime at) {
    if (!PolarRecords) PolarRecords = std::make_unique<TPolarClass>(false, "");
    TPolarRec node;
    node.Id = PolarRecords->MaxId() + 1;
    node.Data.WindAngle = angle;
    node.Data.WindSpeed = wind;
    node.Data.BoatSpeed = boat;
    node.Data.SailPlan = plan;
    node.Data.Time = at;
    PolarRecords->Add(node);
  }
  static TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v = 0;
    EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
    return v;
  }
  FormatSettingsRec saved;
  ScriptedPrompt prompt;
};

TEST_F(PolarDataTest, CreatingTheWindowSetsTheProgramWideFormats) {
  SetFixedFormats();
  // Starts from a comma so that the point found below must come from creating the window.
  FormatSettings.DecimalSeparator = ',';
  TPolarDataForm form;
  EXPECT_EQ(form.windowTitle(), "Polar Data");
  EXPECT_EQ(FormatSettings.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(FormatSettings.ShortTimeFormat, "hh:mm:ss");
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  // The long time format is left as it was.
  EXPECT_EQ(FormatSettings.LongTimeFormat, "h:mm:ss");
}

TEST_F(PolarDataTest, RowsNewestFirst) {
  SetFixedFormats();
  // Sets the record windows' formats directly, since no window is created in this test.
  SetRecordDialogFormats();
  AddRecord(45, 12.5, 6.25, 11, At(2024, 6, 1, 9, 5, 7));
  AddRecord(90, 15, 7, 20, At(2024, 6, 2, 14, 30, 0));
  AddRecord(135, 8.1, 5.3, 7, At(2024, 12, 31, 23, 59, 59));
  const std::vector<PolarGridRow> rows = PolarGridRows(PolarRecords.get());
  ASSERT_EQ(rows.size(), 3u);
  // Rows run from the highest id down. Numbers appear without padding, 15 and not 15.0, the sail
  // plan number is replaced by its name, and an hour below ten has no leading zero.
  EXPECT_EQ(rows[0], (PolarGridRow{"3", "135", "8.1", "5.3", "code zero", "2024-12-31 23:59:59"}));
  EXPECT_EQ(rows[1], (PolarGridRow{"2", "90", "15", "7", "main 1 reef", "2024-06-02 14:30:00"}));
  EXPECT_EQ(rows[2], (PolarGridRow{"1", "45", "12.5", "6.25", "main + 105% Genua furl", "2024-06-01 9:05:07"}));
  EXPECT_TRUE(PolarGridRows(nullptr).empty());
}

TEST_F(PolarDataTest, GridShowsTheLastAddedRecordFirst) {
  TPolarDataForm form;
  auto* grid = Child<QTableWidget>(&form, "StringGrid1");
  auto* close = Child<QPushButton>(&form, "CloseBtn");
  ASSERT_TRUE(grid && close);
  EXPECT_EQ(grid->toolTip(), "Select to see details");
  ASSERT_EQ(grid->columnCount(), 6);
  const char* headings[6] = {"index", "app wind angle", "wind speed", "boat speed", "sailplan", "received"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headings[c]);
  EXPECT_EQ(grid->horizontalHeaderItem(1)->toolTip(), "apparent angle from bow (0..180)");
  EXPECT_EQ(grid->horizontalHeaderItem(2)->toolTip(), "knots");

  // Filling the grid before any record has arrived must give an empty grid and not fail on the
  // null store.
  form.FillGrid();
  EXPECT_EQ(grid->rowCount(), 0);  // no store

  AddRecord(30, 10, 5, 11, At(2024, 1, 1, 12, 0, 0));
  AddRecord(60, 11, 6, 12, At(2024, 1, 1, 13, 0, 0));
  AddRecord(150, 20, 8, 9, At(2024, 1, 2, 10, 0, 0));
  form.FillGrid();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 0)->text(), "3");
  EXPECT_EQ(grid->item(0, 1)->text(), "150");
  EXPECT_EQ(grid->item(0, 4)->text(), "spi");
  EXPECT_EQ(grid->item(0, 5)->text(), "2024-01-02 10:00:00");
  EXPECT_EQ(grid->item(2, 0)->text(), "1");
  EXPECT_EQ(grid->columnWidth(4), 130);

  // Has to be set before RunDialog, which returns just when the dialog is closed. The click on the
  // close button is expected to end it as accepted.
  prompt.ModalAnswer([](void* w) {
    auto* dialog = static_cast<QDialog*>(w);
    Child<QPushButton>(dialog, "CloseBtn")->click();
    return dialog->result();
  });
  EXPECT_EQ(RunDialog(form), QDialog::Accepted);
}

}  // namespace
