// The ship's log window with its day and note windows, without a server.
#include "records/LogbookForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iterator>

#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "WriteFailure.h"
#include "charts/ChartImage.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Filelib.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/RecordText.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "records/LogbookTree.h"
#include "records/Logbooknote.h"
#include "records/TrackSummary.h"
#include "records/logbookday.h"
#include "ui/QtServices.h"
#include "ui/QtText.h"

namespace {

using fixture::Day;
using fixture::Time;

class LogbookWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    WorkingDir = dir.path();
    LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("voyage.spl"));
    LogbookNotes = std::make_unique<TLogNoteClass>(false, dir.file("voyage.spl"));
    SftpSettings = MySFTPRec{};
    ResetSftpNotice();
    savedHost = WebMapHost;
    WebMapHost = "http://maps.test";
  }
  void TearDown() override {
    LogbookDays.reset();
    LogbookNotes.reset();
    CurrentTrack.reset();
    WorkingDir.clear();
    paths::SetProgramDir("");
    WebMapHost = savedHost;
  }
  TShipslogRec* AddDay(TDateTime day, const std::string& from, const std::string& to) {
    TShipslogRec r;
    ClearShipslogRec(r);
    r.Id = LogbookDays->MaxId() + 1;
    r.day = day;
    r.departure = from;
    r.destination = to;
    r.OnServer = 1;
    LogbookDays->Add(r);
    return LogbookDays->FindById(r.Id);
  }
  TLogNoteRec* AddNote(TDateTime day, TDateTime time, const std::string& text) {
    TLogNoteRec n;
    ClearLogNoteRec(n);
    n.Id = LogbookNotes->MaxId() + 1;
    n.noteday = day;
    n.notetime = time;
    n.note = text;
    LogbookNotes->Add(n);
    return LogbookNotes->FindById(n.Id);
  }
  std::vector<std::string> TreeTexts(QTreeWidget* tree) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      std::string indent;
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) indent += "  ";
      out.push_back(indent + FromQ((*it)->text(0)));
    }
    return out;
  }
  // "Modify a Note", its window cancelled: the text of the note it opened.
  static std::string NoteOpenedByModify(TLogbookForm& form, ScriptedPrompt& prompts) {
    std::string opened;
    prompts.ModalAnswer([&opened](void* w) {
      opened = static_cast<TLogbooknote*>(static_cast<QDialog*>(w))->opmerkingenMemo->toPlainText().toStdString();
      return int(QDialog::Rejected);
    });
    prompts.Expect(prompt::Answer::Ok, "no store");
    form.Modifyanote1Click();
    return opened;
  }
  void MakeJpeg(const std::string& path, int w, int h) {
    paths::ForceDirectories(paths::ExtractFilePath(path));
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(PathToQ(path), "JPG"));
  }
  TempDir dir;
  FakeClock clock;
  std::string savedHost;
};

TEST_F(LogbookWindows, TreeNewestFirstAtEveryLevel) {
  AddDay(Day(2013, 8, 5), "Harlingen", "Vlieland");
  AddDay(Day(2014, 1, 2), "Vlieland", "");
  AddDay(Day(2013, 8, 17), "Terschelling", "Harlingen");
  TLogbookForm form;
  EXPECT_EQ(TreeTexts(form.TreeView1),
            (std::vector<std::string>{"2014", "  1", "    2 Vlieland-", "2013", "  8", "    17 Terschelling-Harlingen",
                                      "    5 Harlingen-Vlieland"}));
  EXPECT_TRUE(form.ModifyDay1->isEnabled());
  EXPECT_EQ(TreeNodeOrder("17 a", "5 b"), -1);
  EXPECT_EQ(TreeNodeOrder("5 b", "17 a"), 1);
  EXPECT_EQ(TreeNodeOrder("x", "5"), 0);

  // The first day shown on the Day tab, with the caption and the tank rule.
  form.SelectFirstDay();
  ASSERT_NE(form.CurrentDay, nullptr);
  EXPECT_EQ(IsoDateText(form.CurrentDay->day), "2014-01-02");
  EXPECT_EQ(form.windowTitle().toStdString(), "Ships Log : 02 Jan 2014, at Vlieland");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
  EXPECT_EQ(form.Label9->text(), "water");
  form.SelectNode(form.FindDayNode(LogbookDays->FindByDay(Day(2013, 8, 5))));
  EXPECT_EQ(form.windowTitle().toStdString(), "Ships Log : 05 Aug 2013, from Harlingen to Vlieland");
  EXPECT_EQ(form.Label9->text(), "water");
  form.SelectNode(form.FindDayNode(LogbookDays->FindByDay(Day(2013, 8, 17))));
  EXPECT_EQ(form.VanEdit->text(), "Terschelling");

  const struct {
    double value;
    int digits;
    const char* text;
  } numbers[] = {{0, 3, "0.0"},       {4.26, 3, "4.3"},        {12.34, 3, "12.3"},
                 {123.4, 3, "123.0"}, {12345.6, 5, "12346.0"}, {1234.0, 3, "1.23E+3"}};
  for (const auto& n : numbers) EXPECT_EQ(OneDecimal(n.value, n.digits), n.text) << n.value;
}

TEST_F(LogbookWindows, AddDayTwiceAndNotesWithinAMinute) {
  clock.local = Day(2024, 6, 1) + Time(10, 15, 30);
  TLogbookForm form;
  ScriptedPrompt prompts;
  std::vector<std::string> dates;
  for (int i = 0; i < 2; ++i) {
    prompts.Expect(prompt::Answer::Yes, "Are you sure to add a day to the log?");
    prompts.ModalAnswer([&](void* w) {
      auto* day = static_cast<Tlogbookday*>(static_cast<QDialog*>(w));
      // Already in the store when the window opens.
      EXPECT_EQ(LogbookDays->Count, i + 1);
      EXPECT_TRUE(day->NewDayMode);
      dates.push_back(day->DateTimePicker1->date().toString("yyyy-MM-dd").toStdString());
      day->NaarEdit->setText("Den Helder");
      return int(QDialog::Accepted);
    });
    form.AddDay1Click();
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"2024-06-01", "2024-06-02"}));
  ASSERT_NE(form.CurrentDay, nullptr);
  EXPECT_EQ(form.CurrentDay->destination, "Den Helder");
  EXPECT_EQ(form.CurrentDay->departure, "from A");

  // The file: one day section, then one note section; it reads back equal.
  const std::string file = ReadFile(dir.file("voyage.spl"));
  EXPECT_EQ(file.find("[SHIPSLOG]"), file.rfind("[SHIPSLOG]"));
  EXPECT_NE(file.find("[LOGNOTE]"), std::string::npos);
  EXPECT_LT(file.find("[SHIPSLOG]"), file.find("[LOGNOTE]"));

  std::vector<std::string> times;
  for (int i = 0; i < 2; ++i) {
    prompts.ModalAnswer([&](void* w) {
      auto* note = static_cast<TLogbooknote*>(static_cast<QDialog*>(w));
      EXPECT_TRUE(note->NewNoteMode);
      times.push_back(note->DateTimePicker2->time().toString("hh:mm:ss").toStdString());
      note->opmerkingenMemo->setPlainText("note " + QString::number(i));
      return int(QDialog::Accepted);
    });
    form.Addanote1Click();
  }
  EXPECT_EQ(times, (std::vector<std::string>{"10:15:30", "10:16:30"}));
  EXPECT_EQ(form.StringGrid1->rowCount(), 2);
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text(), "note 0");
  EXPECT_EQ(form.StringGrid1->item(1, 0)->text(), "10:16:30");

  TShipslogClass days(false, dir.file("voyage.spl"));
  TLogNoteClass notes(false, dir.file("voyage.spl"));
  ASSERT_TRUE(days.LoadFromFile());
  ASSERT_TRUE(notes.LoadFromFile());
  EXPECT_EQ(days.SectionText(), LogbookDays->SectionText());
  EXPECT_EQ(notes.SectionText(), LogbookNotes->SectionText());
  EXPECT_EQ(notes.Count, 2);

  // Cancelled: "no store", the added day stays.
  prompts.Expect(prompt::Answer::Yes, "Are you sure to add a day");
  prompts.ModalAnswer([](void*) { return int(QDialog::Rejected); });
  prompts.Expect(prompt::Answer::Ok, "no store");
  form.AddDay1Click();
  EXPECT_EQ(LogbookDays->Count, 3);
}

TEST_F(LogbookWindows, WriteErrorKeepsTheOldFile) {
  AddDay(Day(2013, 8, 5), "Harlingen", "Vlieland");
  ASSERT_TRUE(RelinkShipsLog());
  const std::string before = ReadFile(dir.file("voyage.spl"));
  TLogbookForm form;
  form.SelectFirstDay();
  ScriptedPrompt prompts;
  prompts.ModalAnswer([](void* w) {
    static_cast<Tlogbookday*>(static_cast<QDialog*>(w))->VanEdit->setText("Texel");
    return int(QDialog::Accepted);
  });
  prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !");
  {
    FileSizeLimit limit(8);
    form.ModifyDay1Click();
  }
  EXPECT_EQ(ReadFile(dir.file("voyage.spl")), before);
  EXPECT_TRUE(LogbookDays->Modified());
}

TEST_F(LogbookWindows, NotesNeedADayAndACell) {
  TLogbookForm form;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "select a day first");
  form.Addanote1Click();
  AddDay(Day(2013, 8, 5), "A", "B");
  form.FillDayTree();
  form.SelectFirstDay();
  prompts.Expect(prompt::Answer::Ok, "select a cell first");
  form.Modifyanote1Click();
}

TEST_F(LogbookWindows, ChoosingADaySelectsItsFirstNote) {
  const TDateTime d = Day(2013, 8, 5);
  TShipslogRec* day = AddDay(d, "A", "B");
  TLogNoteRec* later = AddNote(d, Time(11, 0, 0), "later");
  TLogNoteRec* first = AddNote(d, Time(9, 0, 0), "first");
  (void)later;
  first->picture = "harbour";
  MakeJpeg(dir.file("2013/08/harbours.JPG"), 200, 120);
  TLogbookForm form;
  form.SelectFirstDay();
  ASSERT_EQ(form.StringGrid1->rowCount(), 2);
  EXPECT_EQ(form.CurrentNote, first);
  EXPECT_EQ(form.StringGrid1->currentRow(), 0);
  EXPECT_EQ(form.StringGrid1->currentColumn(), 0);
  EXPECT_FALSE(form.fotopanel2->isHidden());

  // "Modify a Note" opens that note at once.
  ScriptedPrompt prompts;
  EXPECT_EQ(NoteOpenedByModify(form, prompts), "first");
  (void)day;
}

TEST_F(LogbookWindows, NotSynchronisedShownWithoutNotes) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  day->OnServer = 0;
  TLogbookForm form;
  form.SelectFirstDay();
  form.PageControl1->setCurrentWidget(form.TabSheet2);
  EXPECT_TRUE(form.SynchroLabel->isVisibleTo(&form));
  day->OnServer = 1;
  form.ShowDay();
  EXPECT_FALSE(form.SynchroLabel->isVisibleTo(&form));
  // No day: nothing of it shown.
  day->OnServer = 0;
  form.CurrentDay = nullptr;
  form.ShowDay();
  EXPECT_FALSE(form.SynchroLabel->isVisibleTo(&form));
}

TEST_F(LogbookWindows, TrackIconAndWebMap) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  CurrentTrack = std::make_unique<TTrackPointClass>(false, "");
  TLogbookForm form;
  FakeSystem system;
  form.SelectFirstDay();
  EXPECT_TRUE(form.GooglePanel->isHidden());
  auto addPoint = [&](const char* time, const char* lat) {
    TTrackPointRec p;
    p.Id = CurrentTrack->MaxId() + 1;
    p.TimeText = time;
    p.DateText = "05082013";
    p.Pos = {lat, 'N', "00512.000", 'E'};
    ASSERT_TRUE(CurrentTrack->Add(p));
  };
  addPoint("101500", "5310.500");
  // A point of another day counts for nothing.
  TTrackPointRec other;
  other.Id = 99;
  other.TimeText = "101500";
  other.DateText = "06082013";
  other.Pos = {"5300.000", 'N', "00500.000", 'E'};
  ASSERT_TRUE(CurrentTrack->Add(other));
  form.ShowDay();
  EXPECT_FALSE(form.GooglePanel->isHidden());
  form.TrackDataLabelClick();
  ASSERT_EQ(system.opened.size(), 1u);
  EXPECT_EQ(system.opened[0], WebMapUrl(53.175, 5.2, "(ZORVANT on 2013-08-05 at 10:15:00)"));

  addPoint("111500", "5311.000");
  form.TrackDataLabelClick();
  ASSERT_EQ(system.opened.size(), 2u);
  EXPECT_EQ(system.opened[1], dir.file("track.kml"));
  const std::string kml = ReadFile(dir.file("track.kml"));
  EXPECT_NE(kml.find("53.1833"), std::string::npos);
  EXPECT_EQ(kml.find("53,") == std::string::npos && kml.find("5300") == std::string::npos, true);
  // A full disk: told, and the older file is not shown as this day's track
  // (a new point, so that there is something to write).
  addPoint("121500", "5311.500");
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok, "Error writing " + dir.file("track.kml") + " to disk !");
    FileSizeLimit limit(16);
    form.TrackDataLabelClick();
  }
  EXPECT_EQ(system.opened.size(), 2u);
  (void)day;
}

TEST_F(LogbookWindows, NotePhotographShownThenHidden) {
  const TDateTime d = Day(2013, 8, 5);
  AddDay(d, "A", "B");
  TLogNoteRec* with = AddNote(d, Time(9, 0, 0), "with photo");
  AddNote(d, Time(10, 0, 0), "without");
  with->picture = "harbour";
  with->pictitle = "The harbour";
  MakeJpeg(dir.file("2013/08/harbours.JPG"), 120, 200);
  TLogbookForm form;
  form.SelectFirstDay();
  ASSERT_EQ(form.StringGrid1->rowCount(), 2);
  form.StringGrid1SelectCell(0, 0);
  EXPECT_EQ(form.CurrentNote, with);
  EXPECT_FALSE(form.fotopanel2->isHidden());
  EXPECT_EQ(form.fotopanel2->width(), 154);  // portrait
  EXPECT_EQ(form.pictitelEdit2->text(), "The harbour");
  form.StringGrid1SelectCell(1, 0);
  EXPECT_TRUE(form.fotopanel2->isHidden());
  // A position naming no known waypoint opens nothing.
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  LogbookNotes->FindById(2)->id_waypoint = "NOWHERE";
  form.StringGrid1SelectCell(1, 3);
  CurrentWaypoints.reset();
}

// A 54-megapixel photograph shows in the ship's log and in the day window,
// before a chart was read and after: one reader, one bound.
TEST_F(LogbookWindows, LargePhotographShowsWhetherOrNotAChartWasRead) {
  const TDateTime d = Day(2013, 8, 5);
  AddDay(d, "A", "B");
  AddNote(d, Time(9, 0, 0), "with photo")->picture = "harbour";
  const std::string photo = dir.file("2013/08/harbours.JPG");
  {
    Bitmap b;
    b.SetSize(9000, 6000);
    ASSERT_TRUE(SaveJpegBitmap(b, paths::ExtractFilePath(photo), paths::ExtractFileName(photo), 75));
  }
  const auto shown = [&] {
    TLogbookForm form;
    form.SelectFirstDay();
    form.StringGrid1SelectCell(0, 0);
    QWidget area;
    LogbookMediaControls media(&area, "VideoTitelEdit");
    return std::make_pair(!form.fotopanel2->isHidden(), media.ShowPicture(photo));
  };
  EXPECT_EQ(shown(), std::make_pair(true, true));
  QImage chart(8000, 6000, QImage::Format_Mono);
  chart.fill(0);
  ASSERT_TRUE(chart.save(PathToQ(dir.file("chart.bmp")), "BMP"));
  ASSERT_TRUE(ReadPicture(dir.file("chart.bmp")).Ok());
  EXPECT_EQ(shown(), std::make_pair(true, true));
}

// A photograph is read by its content: a PNG saved under a ".JPG" name
// shows in the ship's log and the day window, while a chart of that name
// must be a JPEG.
TEST_F(LogbookWindows, PhotographOfAnotherFormatUnderAJpgNameShows) {
  const TDateTime d = Day(2013, 8, 6);
  AddDay(d, "A", "B");
  AddNote(d, Time(9, 0, 0), "with photo")->picture = "quay";
  const std::string photo = dir.file("2013/08/quays.JPG");
  QImage png(40, 30, QImage::Format_RGB32);
  png.fill(Qt::blue);
  ASSERT_TRUE(QDir().mkpath(PathToQ(paths::ExtractFilePath(photo))));
  ASSERT_TRUE(png.save(PathToQ(photo), "PNG"));
  EXPECT_FALSE(ReadPicture(photo).Ok());
  EXPECT_TRUE(ReadPicture(photo, PictureRule::ByContent).Ok());
  TLogbookForm form;
  form.SelectFirstDay();
  form.StringGrid1SelectCell(0, 0);
  EXPECT_FALSE(form.fotopanel2->isHidden());
  QWidget area;
  LogbookMediaControls media(&area, "VideoTitelEdit");
  EXPECT_TRUE(media.ShowPicture(photo));
}

TEST_F(LogbookWindows, DayWindowRulesAndEdits) {
  TShipslogRec* day = AddDay(Day(2013, 8, 4), "Harlingen", "");
  Tlogbookday window;
  window.SetDay(day, false);
  EXPECT_EQ(window.windowTitle().toStdString(), "Ships Log : 04 Aug 2013, at Harlingen");
  EXPECT_EQ(window.Label9->text(), "water BB");
  EXPECT_FALSE(window.waterSBComboBox->isHidden());
  window.DateTimePicker1->setDate(QDate(2013, 8, 5));
  EXPECT_EQ(window.Label9->text(), "water");
  EXPECT_TRUE(window.waterSBComboBox->isHidden());
  EXPECT_TRUE(window.PetroleumComboBox->isHidden());

  ScriptedPrompt prompts;
  const struct {
    const char* typed;
    const char* message;  // "" for none
    const char* after;
  } amounts[] = {
      {"12,5", "", "12.5"}, {"-3", "positive value expected!", "0.0"}, {"abc", "Digit value expected", "0.0"}};
  for (const auto& a : amounts) {
    window.dieselEdit->setText(a.typed);
    if (*a.message) prompts.Expect(prompt::Answer::Ok, a.message);
    window.AmountEditChange(window.dieselEdit);
    EXPECT_EQ(window.dieselEdit->text().toStdString(), a.after) << a.typed;
  }
  window.motorurenEdit->setText("");
  window.AmountEditExit(window.motorurenEdit);
  EXPECT_EQ(window.motorurenEdit->text(), "0.0");

  // A time that is no time keeps the window open with its message.
  window.show();
  window.HWEdit->setText("25:00");
  prompts.Expect(prompt::Answer::Ok, "'25:00' is not a valid time");
  window.BitBtn1Click();
  EXPECT_TRUE(window.isVisible());
  window.HWEdit->setText("13:05:00");
  window.VanEdit->setText("Say \"hi\"");
  window.BitBtn1Click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  TShipslogRec out;
  EXPECT_TRUE(window.GetDay(out));  // changed, not connected: saved, not on the server
  EXPECT_EQ(out.departure, "Say 'hi'");
  EXPECT_EQ(ColonTimeText(out.HW), "13:05:00");
  EXPECT_EQ(out.OnServer, 0);

  // Unchanged and on the server: nothing to save.
  Tlogbookday again;
  day->OnServer = 1;
  again.SetDay(day, false);
  EXPECT_FALSE(again.GetDay(out));
}

// A stray quote typed into one day's remark in the file: the next day keeps
// its own Id and its edit through the day window is stored; a close with
// no edit leaves the file as it was.
TEST_F(LogbookWindows, StrayQuoteInTheFileKeepsTheNextDayEditable) {
  for (int i = 1; i <= 3; ++i) AddDay(Day(2024, 5, 11 + i), "Harlingen", "Vlieland")->remarks = "Wind NW\r\nrain";
  ASSERT_TRUE(RelinkShipsLog());
  std::string text = ReadFile(dir.file("voyage.spl"));
  text.insert(text.find("Wind NW") + 5, "\"");
  WriteFile(dir.file("voyage.spl"), text);
  const auto load = [&](const char* told) {
    ScriptedPrompt loading;
    if (*told) loading.Expect(prompt::Answer::Ok, told);
    LogbookDays = std::make_unique<TShipslogClass>(true, dir.file("voyage.spl"));
    LogbookNotes = std::make_unique<TLogNoteClass>(true, dir.file("voyage.spl"));
    LinkNotesToDays();
  };
  load("Shipslog : 1 record(s) read with damaged values");
  ASSERT_EQ(LogbookDays->Count, 3);
  EXPECT_EQ(LogbookDays->Oldest->remarks, "Wind 'NW\r\nrain");
  for (const TShipslogRec* d = LogbookDays->Oldest; d; d = d->Newer) EXPECT_EQ(d->Id, DayNumber(d->day) - DayNumber(Day(2024, 5, 11)));
  {
    // Closed with no edit: nothing written.
    TLogbookForm form;
    form.SelectFirstDay();
  }
  EXPECT_FALSE(LogbookDays->Modified() || LogbookNotes->Modified());
  EXPECT_EQ(ReadFile(dir.file("voyage.spl")), text);

  TLogbookForm form;
  form.CurrentDay = LogbookDays->FindByDay(Day(2024, 5, 13));
  ASSERT_NE(form.CurrentDay, nullptr);
  ScriptedPrompt prompts;
  prompts.ModalAnswer([](void* w) {
    static_cast<Tlogbookday*>(static_cast<QDialog*>(w))->VanEdit->setText("Texel");
    return int(QDialog::Accepted);
  });
  // The file as read is kept before the first write over it.
  prompts.AllowAnyMessage(true);
  form.ModifyDay1Click();
  bool keptTold = false;
  for (const std::string& m : prompts.MessageTexts()) keptTold = keptTold || m.find("is kept as") != std::string::npos;
  EXPECT_TRUE(keptTold) << testing::PrintToString(prompts.MessageTexts());
  load("");
  const TShipslogRec* edited = LogbookDays->FindByDay(Day(2024, 5, 13));
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->departure, "Texel");
  EXPECT_EQ(edited->Id, 2);
}

TEST_F(LogbookWindows, NewDateInUseLocally) {
  AddDay(Day(2013, 8, 5), "A", "B");
  TShipslogRec* added = AddDay(Day(2013, 8, 6), "from A", "to B");
  Tlogbookday window;
  window.SetDay(added, true);
  window.show();
  ScriptedPrompt prompts;
  window.DateTimePicker1->setDate(QDate(2013, 8, 5));
  prompts.Expect(prompt::Answer::Ok, "date already in use (local data)");
  window.BitBtn1Click();
  EXPECT_TRUE(window.isVisible());
  window.DateTimePicker1->setDate(QDate(2013, 8, 7));
  window.BitBtn1Click();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(LogbookWindows, PhotographFromOutsideIntoTheMediaFolder) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  SftpSettings.delay = 0;
  const std::string outside = dir.file("camera/IMG_7.jpg");
  MakeJpeg(outside, 2048, 1536);
  Tlogbookday window;
  window.SetDay(day, false);
  ScriptedPrompt prompts;
  prompts.FileAnswer(true, outside);
  prompts.Expect(prompt::Answer::Ok, "No sftp service available");
  window.SpeedButton1Click();
  EXPECT_EQ(window.Media->PhotoPath, dir.file("2013/08/IMG_7.JPG"));
  EXPECT_TRUE(tf::FileExists(dir.file("2013/08/IMG_7s.jpg")));
  EXPECT_FALSE(window.Media->pictureImage->isHidden());
  EXPECT_EQ(window.Media->fotoPanel->width(), 205);  // landscape
  EXPECT_FALSE(window.Media->SpeedButton2->isHidden());

  // The small copy chosen: redirected to the large file.
  prompts.FileAnswer(true, dir.file("2013/08/IMG_7s.jpg"));
  prompts.Expect(prompt::Answer::Ok, "You selected the small " + dir.file("2013/08/IMG_7s.jpg") +
                                         " file, redirected to " + dir.file("2013/08/IMG_7.JPG"));
  window.SpeedButton1Click();
  TShipslogRec out;
  EXPECT_TRUE(window.GetDay(out));
  EXPECT_EQ(out.picture, "IMG_7");

  window.SpeedButton2Click();
  EXPECT_TRUE(window.Media->pictureImage->isHidden());
  EXPECT_FALSE(window.GetDay(out));  // back as loaded, and on the server
  EXPECT_EQ(out.picture, "");
}

// A PNG under a ".JPG" name chosen in the day window: shown when chosen and
// again when the day is opened later, in the day window and the log window;
// a photograph the reader refuses says why where it would be.
TEST_F(LogbookWindows, PngUnderAJpgNameShowsWhenChosenAndAfter) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  SftpSettings.delay = 0;
  const std::string outside = dir.file("camera/IMG_0001.JPG");
  QImage png(60, 40, QImage::Format_RGB32);
  png.fill(Qt::green);
  ASSERT_TRUE(QDir().mkpath(PathToQ(dir.file("camera"))));
  ASSERT_TRUE(png.save(PathToQ(outside), "PNG"));
  ScriptedPrompt prompts;
  {
    Tlogbookday window;
    window.SetDay(day, false);
    prompts.FileAnswer(true, outside);
    prompts.Expect(prompt::Answer::Ok, "No sftp service available");
    window.Media->ChoosePhoto(day->day);
    EXPECT_FALSE(window.Media->pictureImage->isHidden());
    ASSERT_FALSE(window.Media->pictureImage->pixmap().isNull());
    TShipslogRec out;
    EXPECT_TRUE(window.GetDay(out));
    EXPECT_EQ(out.picture, "IMG_0001");
    CopyShipslogRec(&out, day);
  }
  Tlogbookday again;
  again.SetDay(day, false);
  EXPECT_FALSE(again.Media->pictureImage->isHidden());
  EXPECT_FALSE(again.Media->pictureImage->pixmap().isNull());
  EXPECT_EQ(again.Media->pictureImage->pixmap().width(), 60);
  TLogbookForm form;
  form.SelectFirstDay();
  EXPECT_FALSE(form.fotoPanel->isHidden());
  EXPECT_FALSE(form.pictureImage->pixmap().isNull());

  // A file the reader refuses: the reason where the photograph would be.
  WriteFile(dir.file("2013/08/IMG_0001.JPG"), "not a picture at all");
  Tlogbookday refused;
  refused.SetDay(day, false);
  EXPECT_FALSE(refused.Media->pictureImage->isHidden());
  EXPECT_EQ(refused.Media->pictureImage->text().toStdString().rfind("Photo not shown: ", 0), 0u)
      << refused.Media->pictureImage->text().toStdString();
  TLogbookForm form2;
  form2.SelectFirstDay();
  EXPECT_FALSE(form2.fotoPanel->isHidden());
  EXPECT_EQ(form2.pictureImage->text().toStdString().rfind("Photo not shown: ", 0), 0u);
}

// A photograph chosen and then removed from the media folder: the day
// window and the log window say why where it would be.
TEST_F(LogbookWindows, PhotographGoneAfterItWasChosenSaysSo) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  SftpSettings.delay = 0;
  MakeJpeg(dir.file("camera/Hafen 1.JPG"), 300, 200);
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  {
    Tlogbookday window;
    window.SetDay(day, false);
    prompts.FileAnswer(true, dir.file("camera/Hafen 1.JPG"));
    window.Media->ChoosePhoto(day->day);
    ASSERT_FALSE(window.Media->pictureImage->pixmap().isNull());
    TShipslogRec out;
    ASSERT_TRUE(window.GetDay(out));
    CopyShipslogRec(&out, day);
  }
  std::filesystem::remove_all(dir.file("2013/08"));
  const std::string said = "Photo not shown: file not found";
  Tlogbookday again;
  again.SetDay(day, false);
  EXPECT_FALSE(again.Media->pictureImage->isHidden());
  EXPECT_EQ(again.Media->pictureImage->text().toStdString(), said);
  TShipslogRec out;
  ASSERT_TRUE(again.GetDay(out));
  EXPECT_EQ(out.picture, day->picture);  // the stored name stays
  TLogbookForm form;
  form.SelectFirstDay();
  EXPECT_FALSE(form.fotoPanel->isHidden());
  EXPECT_EQ(form.pictureImage->text().toStdString(), said);
}

// A panorama beyond the pixel bound chosen: its small copy is made from a
// reduced decode and shown; a 16-bit PNG within the bound shows at 8 bits.
TEST_F(LogbookWindows, PanoramaAndSixteenBitPhotographsShow) {
  TShipslogRec* day = AddDay(Day(2013, 8, 5), "A", "B");
  SftpSettings.delay = 0;
  const std::string outside = dir.file("camera/PANO_1.jpg");
  {
    QImage pano(12000, 8000, QImage::Format_Grayscale8);
    pano.fill(128);
    ASSERT_TRUE(QDir().mkpath(PathToQ(dir.file("camera"))));
    ASSERT_TRUE(pano.save(PathToQ(outside), "JPG"));
  }
  Tlogbookday window;
  window.SetDay(day, false);
  ScriptedPrompt prompts;
  prompts.FileAnswer(true, outside);
  prompts.Expect(prompt::Answer::Ok, "No sftp service available");
  window.Media->ChoosePhoto(day->day);
  EXPECT_TRUE(tf::FileExists(dir.file("2013/08/PANO_1s.jpg")));
  EXPECT_FALSE(window.Media->pictureImage->pixmap().isNull()) << window.Media->pictureImage->text().toStdString();
  const Picture large = ReadPicture(dir.file("2013/08/PANO_1.JPG"), PictureRule::ByContent);
  ASSERT_TRUE(large.Ok()) << large.Error;
  EXPECT_EQ(large.Image.width(), 10500);  // 7/8: within 80 megapixels
  EXPECT_FALSE(ReadPicture(dir.file("2013/08/PANO_1.JPG")).Ok());  // a chart is never reduced

  // 8200 x 5000 at 16 bits a channel: 328 MB decoded, 41 megapixels.
  {
    QImage deep(8200, 5000, QImage::Format_RGBA64);
    deep.fill(QColor(10, 200, 30));
    ASSERT_TRUE(deep.save(PathToQ(dir.file("deep.png")), "PNG"));
  }
  const Picture deep = ReadPicture(dir.file("deep.png"), PictureRule::ByContent);
  ASSERT_TRUE(deep.Ok()) << deep.Error;
  EXPECT_EQ(deep.Image.depth(), 32);
  EXPECT_EQ(deep.Image.pixelColor(4000, 2500), QColor(10, 200, 30));
}

// A new day's date moved after its photograph and video were chosen: the
// media follow the date saved, and the day shows its photograph after a
// reload.
TEST_F(LogbookWindows, MediaFollowTheDateSaved) {
  SftpSettings.delay = 0;
  const std::string outside = dir.file("camera/sunset.jpg");
  MakeJpeg(outside, 1536, 2048);
  WriteFile(dir.file("camera/harbour.mp4"), "mp4");
  // Already in September: a photograph chosen in place is copied, not moved.
  MakeJpeg(dir.file("2013/09/mast.JPG"), 300, 200);
  // "Add Day": a new day whose date may still change.
  const auto newDay = [](int32_t id, TDateTime date) {
    TShipslogRec r;
    ClearShipslogRec(r);
    r.Id = id;
    r.day = date;
    return r;
  };
  const TShipslogRec added = newDay(1, Day(2013, 9, 2));
  Tlogbookday window;
  window.SetDay(&added, true);
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  prompts.FileAnswer(true, outside);
  window.SpeedButton1Click();
  prompts.FileAnswer(true, dir.file("camera/harbour.mp4"));
  window.SpeedButton3Click();
  ASSERT_EQ(window.Media->PhotoPath, dir.file("2013/09/sunset.JPG"));
  ASSERT_TRUE(tf::FileExists(dir.file("2013/09/sunsets.jpg")));
  window.DateTimePicker1->setDate(QDate(2013, 8, 30));
  TShipslogRec out;
  ASSERT_TRUE(window.GetDay(out));
  EXPECT_EQ(out.day, Day(2013, 8, 30));
  EXPECT_EQ(out.picture, "sunset");
  EXPECT_EQ(out.video, "harbour");
  EXPECT_EQ(ReadFile(dir.file("2013/08/sunset.JPG")), ReadFile(outside));
  EXPECT_TRUE(tf::FileExists(dir.file("2013/08/sunsets.jpg")));
  EXPECT_EQ(ReadFile(dir.file("2013/08/harbour.MP4")), "mp4");
  // The copies made for September moved along.
  EXPECT_FALSE(tf::FileExists(dir.file("2013/09/sunset.JPG")));
  EXPECT_FALSE(tf::FileExists(dir.file("2013/09/sunsets.jpg")));
  EXPECT_FALSE(tf::FileExists(dir.file("2013/09/harbour.MP4")));

  LogbookDays->Add(out);
  Tlogbookday reloaded;
  reloaded.SetDay(LogbookDays->FindById(1), false);
  EXPECT_FALSE(reloaded.Media->pictureImage->isHidden());
  EXPECT_EQ(reloaded.Media->PhotoPath, dir.file("2013/08/sunsets.jpg"));
  EXPECT_FALSE(reloaded.Media->Image1->isHidden());

  // A file chosen where it lies stays there; the day gets its own copy.
  const TShipslogRec second = newDay(2, Day(2013, 9, 3));
  Tlogbookday other;
  other.SetDay(&second, true);
  prompts.FileAnswer(true, dir.file("2013/09/mast.JPG"));
  other.SpeedButton1Click();
  other.DateTimePicker1->setDate(QDate(2013, 8, 31));
  ASSERT_TRUE(other.GetDay(out));
  EXPECT_EQ(out.picture, "mast");
  EXPECT_TRUE(tf::FileExists(dir.file("2013/09/mast.JPG")));
  EXPECT_TRUE(tf::FileExists(dir.file("2013/08/mast.JPG")));
  EXPECT_TRUE(tf::FileExists(dir.file("2013/08/masts.jpg")));
}

// The whole photograph operation (copy, its wait, the small copy, the
// upload) runs under the program's event wait: Save, Esc and the title bar
// keep the window open and the media buttons stay off until it has ended.
TEST_F(LogbookWindows, NoClosingDuringAPhotoOperation) {
  const TDateTime d = Day(2013, 8, 5);
  TShipslogRec* day = AddDay(d, "A", "B");
  TLogNoteRec* note = AddNote(d, Time(9, 0, 0), "n");
  MakeJpeg(dir.file("camera/IMG_7.jpg"), 64, 48);
  SftpSettings.delay = 400;
  QtEventWait qtWait;
  ewait::EventWait* previous = ewait::Install(&qtWait);
  bool first = true;
  const auto check = [&](QDialog& window, LogbookMediaControls* media, QPushButton* save,
                         const std::function<void()>& choose) {
    window.show();
    std::vector<std::string> seen;
    QTimer::singleShot(100, &window, [&] {
      save->click();
      seen.push_back(std::string("save ") + (window.isVisible() ? "open" : "closed"));
      QTest::keyClick(&window, Qt::Key_Escape);
      seen.push_back(std::string("esc ") + (window.isVisible() ? "open" : "closed"));
      window.close();
      seen.push_back(std::string("title bar ") + (window.isVisible() ? "open" : "closed"));
      for (QToolButton* b : {media->SpeedButton1, media->SpeedButton3})
        seen.push_back(b->objectName().toStdString() + (b->isEnabled() ? " on" : " off"));
    });
    ScriptedPrompt prompts;
    prompts.FileAnswer(true, dir.file("camera/IMG_7.jpg"));
    // Said at the first photograph of the run only.
    if (first) prompts.Expect(prompt::Answer::Ok, "No sftp service available");
    first = false;
    choose();
    EXPECT_EQ(seen, (std::vector<std::string>{"save open", "esc open", "title bar open", "SpeedButton1 off",
                                              "SpeedButton3 off"}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(media->SpeedButton1->isEnabled());
    EXPECT_EQ(media->PhotoPath, dir.file("2013/08/IMG_7.JPG"));
    save->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
  };
  {
    Tlogbookday window;
    window.SetDay(day, false);
    check(window, window.Media, window.BitBtn1, [&] { window.SpeedButton1Click(); });
  }
  {
    TLogbooknote window;
    window.SetNote(note, false);
    check(window, window.Media, window.BitBtn1, [&] { window.SpeedButton1Click(); });
  }
  ewait::Install(previous);
}

TEST_F(LogbookWindows, NoteWindowEditsAndTimeInUse) {
  const TDateTime d = Day(2013, 8, 5);
  AddDay(d, "A", "B");
  AddNote(d, Time(9, 0, 0), "first");
  TLogNoteRec* added = AddNote(d, Time(9, 30, 0), "");
  TLogbooknote window;
  window.SetNote(added, true);
  EXPECT_EQ(window.windowTitle().toStdString(), "Ships Log Note : 05 Aug 2013, time 09:30:00");
  ScriptedPrompt prompts;
  const struct {
    const char* typed;
    const char* message;
    const char* after;
  } ints[] = {{"1.5", "integer value expected", "0"}, {"-4", "positive value expected!", "0"}, {"270", "", "270"}};
  for (const auto& i : ints) {
    window.winddireEdit->setText(i.typed);
    if (*i.message) prompts.Expect(prompt::Answer::Ok, i.message);
    window.IntegerEditChange(window.winddireEdit);
    EXPECT_EQ(window.winddireEdit->text().toStdString(), i.after) << i.typed;
  }
  window.SpeedEdit->setText("-2");
  prompts.Expect(prompt::Answer::Ok, "positive value expected!");
  window.RealEditChange(window.SpeedEdit);
  EXPECT_EQ(window.SpeedEdit->text(), "0.0");

  window.show();
  window.DateTimePicker2->setTime(QTime(9, 0, 0));
  prompts.Expect(prompt::Answer::Ok, "time already in use (local data)");
  window.BitBtn1Click();
  EXPECT_TRUE(window.isVisible());
  window.DateTimePicker2->setTime(QTime(9, 45, 0));
  window.opmerkingenMemo->setPlainText("a \"quoted\" note");
  window.BitBtn1Click();
  EXPECT_FALSE(window.isVisible());
  TLogNoteRec out;
  EXPECT_TRUE(window.GetNote(out));
  EXPECT_EQ(ColonTimeText(out.notetime), "09:45:00");
  EXPECT_EQ(out.note, "a 'quoted' note");
  EXPECT_EQ(out.winddire, 270);
}

}  // namespace

namespace {

// A solid JPEG of that colour.
void SolidJpeg(const std::string& path, int w, int h, QColor colour) {
  paths::ForceDirectories(paths::ExtractFilePath(path));
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(PathToQ(path), "JPG"));
}

bool ShowsColour(const std::string& path, QColor colour) {
  const QImage image(PathToQ(path));
  if (image.isNull()) return false;
  const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
  return std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
         std::abs(c.blue() - colour.blue()) < 24;
}

// The put lines of the upload script written for file.
std::vector<std::string> PutLines(const std::string& file) {
  std::vector<std::string> puts;
  EXPECT_TRUE(WriteSftpScript(file, "2013/08")) << file;
  std::string text = ReadFile(SftpSettings.scriptfile);
  for (size_t at = 0; (at = text.find("put \"", at)) != std::string::npos; at += 5)
    puts.push_back(text.substr(at + 5, text.find("\"\r\n", at) - at - 5));
  return puts;
}

}  // namespace

// Photographs chosen from a camera folder, each on a day of its own in one
// media folder: copy, small copy, the day's record, the log file, a reopen,
// the log window and the upload script all keep each photograph apart.
TEST_F(LogbookWindows, EveryPhotographKeepsItsOwnName) {
  SftpSettings.delay = 0;
  const struct {
    const char* file;     // in the camera folder
    const char* picture;  // the base kept
  } cases[] = {
      {"Dolphins.jpg", "Dolphins"},         {"Dolphin.jpg", "Dolphin-1"},  // Dolphins.JPG would be its small copy
      {"IMG_1234.JPG.jpg", "IMG_1234.JPG"}, {"Say \"cheese\".jpg", "Say 'cheese'"},
      {"harbours.JPG", "harbours"},         {"G\xC3\xB6teborg hamn.jpg", "G\xC3\xB6teborg hamn"},
      {"Bob's boat.jpg", "Bob's boat"},
  };
  const size_t n = std::size(cases);
  std::vector<QColor> colours;
  {
    ScriptedPrompt prompts;
    for (size_t i = 0; i < n; ++i) {
      colours.push_back(QColor::fromHsv(static_cast<int>(i) * 45, 255, 230));
      const std::string outside = dir.file(std::string("camera/") + cases[i].file);
      SolidJpeg(outside, 320 + static_cast<int>(i), 240, colours[i]);
      TShipslogRec* day = AddDay(Day(2013, 8, 1 + static_cast<int>(i)), "A", "B");
      Tlogbookday window;
      window.SetDay(day, false);
      prompts.FileAnswer(true, outside);
      if (i == 0) prompts.Expect(prompt::Answer::Ok, "No sftp service available");
      window.SpeedButton1Click();
      TShipslogRec out;
      ASSERT_TRUE(window.GetDay(out)) << cases[i].file;
      EXPECT_EQ(out.picture, cases[i].picture) << cases[i].file;
      CopyShipslogRec(&out, day);
    }
    EXPECT_EQ(prompts.Pending(), 0u);
  }
  ASSERT_TRUE(RelinkShipsLog());
  LogbookDays = std::make_unique<TShipslogClass>(true, dir.file("voyage.spl"));
  LogbookNotes = std::make_unique<TLogNoteClass>(true, dir.file("voyage.spl"));
  ASSERT_EQ(LogbookDays->Count, static_cast<int32_t>(n));

  SftpSettings.available = true;
  SftpSettings.programdir = "/usr/local/bin/";
  SftpSettings.progname = "winscp-run";
  SftpSettings.mediaroot = "/var/www/media/";
  SftpSettings.scriptfile = "upload.txt";
  SftpSettings.id = ScramblePassword("skipper@media.example.org");
  SftpSettings.key = ScramblePassword("ssh-ed25519 255 x6Jv8vM0bL3Yk1fSJ7jE1mYQpS8v7Yq3z0nT1cQ2w9s=");
  const std::string media = dir.file("2013/08/");
  TLogbookForm form;
  for (size_t i = 0; i < n; ++i) {
    const char* name = cases[i].file;
    TShipslogRec* day = LogbookDays->FindByDay(Day(2013, 8, 1 + static_cast<int>(i)));
    ASSERT_NE(day, nullptr) << name;
    EXPECT_EQ(day->picture, cases[i].picture) << name;
    const std::string large = FindMediaFile(media, day->picture + ".JPG");
    const std::string small = FindMediaFile(media, day->picture + "s.jpg");
    EXPECT_EQ(ReadFile(large), ReadFile(dir.file(std::string("camera/") + name))) << name;
    EXPECT_TRUE(ShowsColour(small, colours[i])) << name;

    // The log window shows the day's own small copy.
    form.CurrentDay = day;
    form.ShowDay();
    EXPECT_FALSE(form.pictureImage->isHidden()) << name;
    EXPECT_EQ(PathFromQ(form.pictureImage->toolTip()), small) << name;

    // The day window reads back the same name, and its script puts the two files.
    day->OnServer = 1;  // so an unchanged day has nothing to save
    Tlogbookday window;
    window.SetDay(day, false);
    EXPECT_TRUE(ShowsColour(window.Media->PhotoPath, colours[i])) << name;
    TShipslogRec out;
    EXPECT_FALSE(window.GetDay(out)) << name;  // unchanged
    EXPECT_EQ(out.picture, day->picture) << name;
    EXPECT_EQ(PutLines(large), (std::vector<std::string>{large, small})) << name;
  }

  // A stored photograph whose files are gone keeps its name.
  TShipslogRec* day = LogbookDays->FindByDay(Day(2013, 8, 1));
  day->picture = "Lost seals";
  day->OnServer = 1;
  Tlogbookday window;
  window.SetDay(day, false);
  TShipslogRec out;
  EXPECT_FALSE(window.GetDay(out));
  EXPECT_EQ(out.picture, "Lost seals");
}

// Arrow keys in the note grid select the note: its photograph is shown and
// "Modify a Note" edits it. A click on another cell opens the waypoint once.
TEST_F(LogbookWindows, KeyboardSelectsTheNote) {
  const TDateTime d = Day(2013, 8, 5);
  AddDay(d, "A", "B");
  TLogNoteRec* notes[3] = {AddNote(d, Time(9, 0, 0), "first"), AddNote(d, Time(10, 0, 0), "second"),
                           AddNote(d, Time(11, 0, 0), "third")};
  notes[2]->picture = "dock";
  MakeJpeg(dir.file("2013/08/docks.JPG"), 200, 120);
  TLogbookForm form;
  form.show();
  form.SelectFirstDay();
  form.PageControl1->setCurrentWidget(form.TabSheet2);
  ASSERT_EQ(form.CurrentNote, notes[0]);
  EXPECT_TRUE(form.fotopanel2->isHidden());
  form.StringGrid1->setFocus();
  QTest::keyClick(form.StringGrid1, Qt::Key_Down);
  EXPECT_EQ(form.CurrentNote, notes[1]);
  QTest::keyClick(form.StringGrid1, Qt::Key_Down);
  EXPECT_EQ(form.CurrentNote, notes[2]);
  EXPECT_FALSE(form.fotopanel2->isHidden());
  EXPECT_EQ(PathFromQ(form.PictureImage2->toolTip()), dir.file("2013/08/docks.JPG"));

  ScriptedPrompt prompts;
  EXPECT_EQ(NoteOpenedByModify(form, prompts), "third");

  // A click on the position cell of a note with a known waypoint: one dialog.
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  TWayPointRec wp;
  wp.Data.Name = "BUOY";
  CurrentWaypoints->Add(wp);
  notes[0]->id_waypoint = "BUOY";
  int dialogs = 0;
  const auto waypointDialog = [&dialogs](void*) {
    ++dialogs;
    return int(QDialog::Rejected);
  };
  prompts.ModalAnswer(waypointDialog);  // a second one would be unexpected
  const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(0, 3));
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(form.CurrentNote, notes[0]);
  EXPECT_EQ(dialogs, 1);
  // The same cell clicked again opens it again.
  prompts.ModalAnswer(waypointDialog);
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(dialogs, 2);
  // Moving through the position column by keys opens nothing; Enter on a
  // position cell opens it.
  for (TLogNoteRec* n : notes) n->id_waypoint = "BUOY";
  QTest::keyClick(form.StringGrid1, Qt::Key_Down);
  QTest::keyClick(form.StringGrid1, Qt::Key_Down);
  QTest::keyClick(form.StringGrid1, Qt::Key_Up);
  EXPECT_EQ(form.CurrentNote, notes[1]);
  EXPECT_EQ(dialogs, 2);
  prompts.ModalAnswer(waypointDialog);
  QTest::keyClick(form.StringGrid1, Qt::Key_Return);
  EXPECT_EQ(dialogs, 3);
  CurrentWaypoints.reset();
}

// The Notes tab: one empty row and the "click here" line for a day without
// notes; the line gone and the time column wide enough with one.
TEST_F(LogbookWindows, NotesTabWithAndWithoutNotes) {
  const TDateTime d = Day(2013, 8, 5);
  TShipslogRec* empty = AddDay(Day(2013, 8, 4), "A", "B");
  TShipslogRec* day = AddDay(d, "B", "C");
  AddNote(d, Time(9, 41, 0), "n");
  TLogbookForm form;
  form.show();
  form.PageControl1->setCurrentWidget(form.TabSheet2);
  QLabel* line = nullptr;
  for (QLabel* l : form.TabSheet2->findChildren<QLabel*>())
    if (l->text().startsWith("No log notes available")) line = l;
  ASSERT_NE(line, nullptr);

  form.CurrentDay = empty;
  form.ShowDay();
  EXPECT_TRUE(form.Panel3->isVisible());
  EXPECT_EQ(form.StringGrid1->rowCount(), 1);
  EXPECT_TRUE(line->isVisible());
  EXPECT_TRUE(form.Label53->isVisible());
  EXPECT_EQ(form.CurrentNote, nullptr);
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "select a cell first");
  form.Modifyanote1Click();

  form.CurrentDay = day;
  form.ShowDay();
  ASSERT_EQ(form.StringGrid1->rowCount(), 1);
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), "09:41:00");
  EXPECT_FALSE(line->isVisible());
  EXPECT_FALSE(form.Label53->isVisible());
  EXPECT_GE(form.StringGrid1->columnWidth(0), form.StringGrid1->fontMetrics().horizontalAdvance("09:41:00") + 6);
  EXPECT_GE(form.StringGrid1->columnWidth(0), 45);
}

// From 2013-08-05 on the log window shows one water tank: the second tank's
// and the petroleum's labels go with their lists, as in the day window.
TEST_F(LogbookWindows, OneWaterTankHidesTheLabelsToo) {
  AddDay(Day(2013, 8, 4), "A", "B");
  TShipslogRec* later = AddDay(Day(2013, 8, 5), "B", "C");
  TLogbookForm form;
  form.show();
  form.SelectFirstDay();
  const auto label = [&form](const char* text) -> QLabel* {
    for (QLabel* l : form.Panel1->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  };
  ASSERT_NE(label("water SB"), nullptr);
  ASSERT_NE(label("petroleum"), nullptr);
  ASSERT_EQ(form.CurrentDay, later);
  EXPECT_EQ(form.Label9->text(), "water");
  for (const char* text : {"water SB", "petroleum"}) EXPECT_FALSE(label(text)->isVisible()) << text;
  EXPECT_FALSE(form.waterSBComboBox->isVisible());
  form.CurrentDay = LogbookDays->FindByDay(Day(2013, 8, 4));
  form.ShowDay();
  EXPECT_EQ(form.Label9->text(), "water BB");
  for (const char* text : {"water SB", "petroleum"}) EXPECT_TRUE(label(text)->isVisible()) << text;
}
