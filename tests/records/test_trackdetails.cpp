/*
 * Runs the track dialog against a small made-up track and checks its table, totals, charts,
 * removal menu, web map and KML output. The fixture points the program directory at a temporary
 * folder and sets WebMapHost and GpsConnection.Com, while MakeTrack fills the global CurrentTrack;
 * ShowTrack then brings all this into the form. Messages and questions are scripted before the
 * step that raises them, and opened addresses and files are read back from FakeSystem. Grid rows
 * run from the newest point to the oldest.
 */
#include "records/trackdetails.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QValueAxis>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Unitlib.h"
#include "core/dd_track.h"
#include "records/TrackSummary.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

// GoogleTest builds the form together with the fixture object, before SetUp runs, so settings made
// in SetUp or in a test reach the form only through ShowTrack. The form is declared last and is
// therefore destroyed first, while the scripted prompt and the fake system still exist.
class TrackDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    savedHost = WebMapHost;
    WebMapHost = "http://maps.test";
    GpsConnection.Com.AutoUpdate = 0;
    GpsConnection.Com.TrackDist = 0.25;
  }
  void TearDown() override {
    CurrentTrack.reset();
    paths::SetProgramDir("");
    WebMapHost = savedHost;
    GpsConnection.Com.AutoUpdate = 0;
    GpsConnection.Com.TrackDist = 0;
  }
  // n points ten minutes apart sailing north at 6 knots, day by day as given.
  void MakeTrack(int n, const char* date = "01062024", int firstMinute = 0) {
    // A second call adds to the same track, which lets one test build several days.
    if (!CurrentTrack) CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
    for (int i = 0; i < n; ++i) {
      TTrackPointRec r;
      // Numbers continue after the highest one present: calls with 2 and then 3 points give 1 to
      // 5.
      r.Id = CurrentTrack->MaxId() + 1;
      const int minutes = firstMinute + 10 * i;
      const int m = minutes % 60;
      // The text is HHMMSS with a fixed leading 1: minute 30 gives 103000, shown as 10:30:00. The
      // hour part must stay one digit, so the minutes have to stay below 600.
      r.TimeText = "1" + num::FormatInt(minutes / 60) + (m < 10 ? "0" : "") + num::FormatInt(m) + "00";
      r.DateText = date;
      // Each point lies one minute of latitude north of the last, which is one nautical mile in
      // ten minutes and so fits the 6 knots below. The index is used as the minutes, so n may not
      // exceed 60.
      r.Pos = {"52" + std::string(i < 10 ? "0" : "") + num::FormatInt(i) + ".000", 'N', "00400.000", 'E'};
      r.Sog = 6;
      r.Cog = 360;
      ASSERT_TRUE(CurrentTrack->Add(r));
    }
  }
  std::string Cell(int row, int column) { return FromQ(form.StringGrid1->item(row, column)->text()); }

  TempDir dir;
  std::string savedHost;
  FakeSystem system;
  ScriptedPrompt prompt;
  TTrackDetailsForm form;
};

TEST_F(TrackDetailsTest, ControlsBeforeFilling) {
  EXPECT_EQ(form.windowTitle(), "Track : ");
  for (const char* name : {"StringGrid1", "Memo1", "GooglePanel", "Image1", "Chart1", "Chart2", "CheckBox1", "Edit3",
                           "PopupMenu1", "Delcurrentday1Click", "Removeevery2nditem1Click", "Removezerospeed1Click"})
    EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
  auto* grid = Child<QTableWidget>(&form, "StringGrid1");
  ASSERT_EQ(grid->columnCount(), 7);
  const char* headings[7] = {"index", "LAT", "LON", "UTC", "DATE", "SOG", "COG"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headings[c]);
  EXPECT_EQ(Child<QChartView>(&form, "Chart1")->chart()->title(), "Speed over Ground [knots]");
  EXPECT_EQ(Child<QChartView>(&form, "Chart2")->chart()->title(), "Course over Ground [0-360 degrees]");
  EXPECT_TRUE(form.Chart1->isHidden());
  EXPECT_EQ(Child<QCheckBox>(&form, "CheckBox1")->text(), "Tracking every ");
  EXPECT_EQ(Child<QLineEdit>(&form, "Edit3")->toolTip(), "0 .. 100 n.m.");
  EXPECT_EQ(Child<QAction>(&form, "Removeevery2nditem1Click")->text(), "Remove every 2nd item");
}

TEST_F(TrackDetailsTest, NoTrack) {
  prompt.Expect(prompt::Answer::Ok, "No track points stored");
  form.ShowTrack();
  EXPECT_EQ(form.StringGrid1->rowCount(), 0);
  EXPECT_EQ(form.windowTitle(), "Track : ");
}

TEST_F(TrackDetailsTest, ShowTrackFillsTableTotalsChartsAndSettings) {
  GpsConnection.Com.AutoUpdate = 1;
  GpsConnection.Com.TrackDist = 0.5;
  MakeTrack(4);
  form.ShowTrack();
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_TRUE(form.Edit3->isEnabled());
  EXPECT_EQ(form.Edit3->text(), "0.5");
  ASSERT_EQ(form.StringGrid1->rowCount(), 4);
  EXPECT_EQ(Cell(0, 0), "4");
  EXPECT_EQ(Cell(0, 3), "10:30:00");
  EXPECT_EQ(Cell(0, 4), "01-06-2024");
  EXPECT_EQ(Cell(0, 5), "6.0");  // the newest point as every other
  EXPECT_EQ(Cell(0, 6), "360");
  EXPECT_EQ(Cell(3, 5), "6.0");
  EXPECT_EQ(Cell(3, 6), "360");
  const TrackSummaryRec s = SummarizeTrack(*CurrentTrack);
  EXPECT_EQ(form.windowTitle(), ToQ("Track : " + s.Summary));
  EXPECT_TRUE(form.Memo1->toPlainText().contains("  TOTAL distance  : "));
  EXPECT_TRUE(form.Memo1->toPlainText().contains("MAXIMUM speed : "));
  EXPECT_FALSE(form.Chart1->isHidden());
  EXPECT_FALSE(form.Chart2->isHidden());
  // The series hold one value fewer than there are points: 4 points give 3 values.
  EXPECT_EQ(form.SpeedSeries->count(), 3);
  EXPECT_EQ(form.CourseSeries->count(), 3);
  EXPECT_EQ(form.SpeedTimeAxis->titleText(), "minutes from start of recorded TRACK");
  EXPECT_EQ(form.CourseTimeAxis->titleText(), "minutes from start of recorded TRACK");
  EXPECT_EQ(form.Chart1->rubberBand(), QChartView::NoRubberBand);
}

TEST_F(TrackDetailsTest, RemovalsRefillOnce) {
  MakeTrack(5);
  form.ShowTrack();
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.Edit3->isEnabled());
  prompt.Expect(prompt::Answer::Ok, "Every 2th track entry deleted.");
  form.Removeevery2nditem1->trigger();
  ASSERT_EQ(form.StringGrid1->rowCount(), 3);
  // Counted from the newest, points 4 and 2 go while 5, 3 and 1 stay.
  EXPECT_EQ(Cell(0, 0), "5");
  EXPECT_EQ(Cell(1, 0), "3");
  EXPECT_EQ(form.SpeedSeries->count(), 2);
  // One occurrence of each part shows that refilling builds the title anew and does not append to
  // it.
  EXPECT_EQ(form.windowTitle().count("Track : "), 1);
  EXPECT_EQ(form.windowTitle().count(" nm in "), 1);
  // 20 points or fewer: the idle removal does nothing and says nothing.
  form.Removezerospeed1->trigger();
  EXPECT_EQ(CurrentTrack->Count, 3);
}

TEST_F(TrackDetailsTest, DeleteTheDayOfTheSelectedPoint) {
  MakeTrack(2, "01062024");
  MakeTrack(3, "02062024");
  form.ShowTrack();
  ASSERT_EQ(form.StringGrid1->rowCount(), 5);
  // Index column of a point of 2 June: the removal menu gets its index.
  form.StringGrid1SelectCell(0, 1);
  // The arguments are column, then row. Row 1 is the second newest of points 1 to 5, hence number
  // 4.
  EXPECT_EQ(form.PopupTag, 4);
  form.PopupMenu1->hide();
  prompt.Expect(prompt::Answer::No, "Do you want to delete all trackpoints recorded on 02-06-2024?");
  form.Delcurrentday1->trigger();
  EXPECT_EQ(CurrentTrack->Count, 5);
  prompt.Expect(prompt::Answer::Yes, "recorded on 02-06-2024?")
      .Expect(prompt::Answer::Yes, "Are you sure, this action can not be undone!")
      .Expect(prompt::Answer::Ok, "All track entries recorded on 02062024 have been deleted.");
  form.Delcurrentday1->trigger();
  EXPECT_EQ(CurrentTrack->Count, 2);
  EXPECT_EQ(form.StringGrid1->rowCount(), 2);
  // The number of a deleted point must not stay behind as the target of a later removal.
  EXPECT_EQ(form.PopupTag, 0);
  EXPECT_EQ(prompt.Records().back().kind, prompt::Kind::Information);
}

TEST_F(TrackDetailsTest, WebMapAndKml) {
  MakeTrack(3);
  form.ShowTrack();
  form.StringGrid1SelectCell(1, 0);
  ASSERT_EQ(system.opened.size(), 1u);
  // Latitude 5202.000 is 52 degrees and 2 minutes, and 2 / 60 gives 0.03333333. Date and time of
  // the point go into the label with blanks written as %20.
  EXPECT_EQ(system.opened[0], "http://maps.test/maps?q=52.03333333,4(ZORVANT%20on%2001-06-2024%20at%2010:20:00)");
  form.StringGrid1SelectCell(5, 0);  // SOG: nothing
  EXPECT_EQ(system.opened.size(), 1u);

  // A click in the DATE column writes the KML of that point's day, while Image1 further down
  // writes the same file for all days.
  form.StringGrid1SelectCell(4, 2);
  ASSERT_EQ(system.opened.size(), 2u);
  EXPECT_EQ(system.opened[1], dir.file("track.kml"));
  EXPECT_NE(ReadFile(dir.file("track.kml")).find("<description>Track of 2024-06-01</description>"), std::string::npos);

  form.Image1->click();
  ASSERT_EQ(system.opened.size(), 3u);
  EXPECT_NE(ReadFile(dir.file("track.kml")).find("<description>Track of all data</description>"), std::string::npos);

  // A point whose date is no date.
  CurrentTrack->First->DateText = "999999";
  // First is the oldest point and so sits in the last grid row, row 2, which is clicked below.
  form.FillTrack();
  prompt.Expect(prompt::Answer::Ok, "No date recorded for this TRACK point");
  form.StringGrid1SelectCell(1, 2);
  EXPECT_EQ(system.opened.size(), 3u);
}

TEST_F(TrackDetailsTest, TrackingSettingsWrittenOnClose) {
  MakeTrack(2);
  form.ShowTrack();
  form.CheckBox1->click();
  EXPECT_TRUE(form.Edit3->isEnabled());
  form.Edit3->setText("150");
  prompt.Expect(prompt::Answer::Ok, "Valid value from 0 up to 100 nautical miles!");
  // setText does not emit editingFinished, so the exit handler is called directly.
  form.Edit3Exit();
  // 150 lies outside 0 to 100, so the field goes back to the stored 0.25.
  EXPECT_EQ(form.Edit3->text(), "0.25");
  form.Edit3->setText("0");
  form.Edit3Exit();
  EXPECT_EQ(form.Edit3->text(), "0");
  prompt.ModalAnswer([](void* w) {
    auto* dialog = static_cast<QDialog*>(w);
    Child<QPushButton>(dialog, "CloseBtn")->click();
    return dialog->result();
  });
  RunDialog(form);
  EXPECT_EQ(GpsConnection.Com.AutoUpdate, 1);
  EXPECT_EQ(GpsConnection.Com.TrackDist, 0);

  form.CheckBox1->click();
  EXPECT_FALSE(form.Edit3->isEnabled());
  // Leaving by reject stores the settings too: the box was just cleared, and AutoUpdate follows it
  // to 0.
  form.reject();
  EXPECT_EQ(GpsConnection.Com.AutoUpdate, 0);
}

}  // namespace
