/*
 * Drives the chart point and line editor window through its public widgets and click handlers, and
 * checks what ends up in the global lists ChartPoints and ChartLines. The fixture builds those
 * lists, each test fills them and then opens the form, and edits go from the widgets through a
 * store click into the list records. Message boxes and the point picker are answered by scripted
 * replies, which must be queued before the click that raises them. The last two tests upload to a
 * pseudo-terminal and count what arrives at its other end.
 */
#include "linechart/ChartDatabase.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "Pty.h"
#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "linechart/ChartDatabaseLogic.h"
#include "link/SerialPortNG.h"
#include "records/WPList.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

// Counts sentence starts, so a sentence whose tail has not arrived yet is already included. The
// search resumes one character past each hit, which moves it on to the next "$CCWPL" instead of
// finding the same one again.
size_t WaypointSentences(const std::string& received) {
  size_t sentences = 0;
  for (size_t at = received.find("$CCWPL"); at != std::string::npos; at = received.find("$CCWPL", at + 1)) ++sentences;
  return sentences;
}

// The chart lists, the chart file name, the open flag and the GPS connection are globals shared
// with the form, so they are set up before each test and put back afterwards to keep one test's
// state out of the next.
class ChartEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    LineChartFile = "/charts/coast.CHT";
    LineChartOpen = true;
    ChartPoints = std::make_unique<TWayPointClass>(false, "", 1);
    ChartLines = std::make_unique<TRouteClass>(false, "", 1);
  }
  void TearDown() override {
    // The form goes first, while the lists it works on still exist. This delete also runs after
    // tests that have closed the window, so the form must not delete itself on close. For a test
    // that never opened one, the pointer is null and the delete does nothing.
    delete form;
    ChartPoints.reset();
    ChartLines.reset();
    LineChartOpen = false;
    LineChartFile.clear();
    ResetConnections();
  }
  // Positions are text in degrees and minutes run together: "5200.000" is 52 degrees 00.000
  // minutes, and "00500.000" is 5 degrees, with three digits for the degrees of longitude. Fields
  // not set here keep what ClearWaypoint gave them. The returned pointer is the one Add hands
  // back, not the local record.
  TWayPointRec* Point(int32_t number, const std::string& name, const std::string& lat = "5200.000",
                      const std::string& lon = "00500.000", int32_t datum = 0) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = number;
    w.Data.Name = name;
    w.Data.Pos = {lat, 'N', lon, 'E'};
    w.Data.ChartDatum = datum;
    return ChartPoints->Add(w);
  }
  // A line stores point numbers, not names. Each entry's key is its slot, counted from 1, and its
  // value is the point number, so {1, 2, 3} becomes 1:1, 2:2, 3:3. An empty vector gives a line
  // without points.
  TRouteRec* Line(int32_t number, const std::vector<int32_t>& entries) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = number;
    r.Name = RouteNumberName(number);
    r.Points = std::make_unique<TIntList>();
    int32_t k = 0;
    for (int32_t p : entries) r.Points->Add(++k, p);
    return ChartLines->Add(r);
  }
  // Points 1..count named "P<n>", in lines of 20 points each.
  void PointsInLinesOf20(int32_t count) {
    for (int32_t k = 1; k <= count; ++k) Point(k, "P" + std::to_string(k));
    for (int32_t first = 1; first <= count; first += 20) {
      std::vector<int32_t> keys;
      for (int32_t k = first; k < first + 20; ++k) keys.push_back(k);
      Line(first / 20 + 1, keys);
    }
  }
  // Call this after the points and lines are added: tests read the list boxes and counts straight
  // after construction, with no refresh in between.
  void Open() { form = new TChartDatabaseForm(); }
  // The point list shows one initial letter at a time, so the tab has to be chosen before the row.
  // The name must start with a capital: "P3" gives tab 15. If no row has that text, the current
  // row is left alone.
  void SelectPoint(const std::string& name) {
    form->TabSet1->setCurrentIndex(name[0] - 'A');
    for (int i = 0; i < form->TabListBox1->count(); ++i)
      if (form->TabListBox1->item(i)->text().toStdString() == name) form->TabListBox1->setCurrentRow(i);
  }
  void SelectLine(const std::string& name) {
    for (int i = 0; i < form->TabListBox2->count(); ++i)
      if (form->TabListBox2->item(i)->text().toStdString() == name) form->TabListBox2->setCurrentRow(i);
  }
  // The picker's next run chooses the point (nullptr: the empty line).
  void PickerChooses(TWayPointRec* point) {
    // The answer only runs when the picker opens, so this must come before the EditMouseDown that
    // opens it, once for each run. The window arrives as void* and is cast to QDialog first and
    // then down to the picker, because a void* has to go back to the type it was made from.
    prompt.ModalAnswer([point](void* w) {
      auto* picker = static_cast<TWPListForm*>(static_cast<QDialog*>(w));
      picker->Preselect(point);
      return int(QDialog::Accepted);
    });
  }

  // Belongs to the fixture and not to a test body, so it is still there when TearDown deletes the
  // form.
  ScriptedPrompt prompt;
  TChartDatabaseForm* form = nullptr;
};

// The flags are set to 1 beforehand so that a form resetting them during construction would show
// up as a 0.
TEST_F(ChartEditorTest, CreationLeavesTheGpsWindowsFlags) {
  GpsConnection.CableOk = 1;
  GpsConnection.DataSeen = 1;
  Point(1, "ALFA");
  Point(2, "BRAVO");
  Line(1, {1, 2});
  Open();
  EXPECT_EQ(form->objectName(), "ChartDatabaseForm");
  EXPECT_EQ(form->windowTitle(), "Chart : coast");
  EXPECT_EQ(GpsConnection.CableOk, 1);
  EXPECT_EQ(GpsConnection.DataSeen, 1);
  // Only ALFA falls under the first tab, while the label below counts the points of the whole
  // chart, BRAVO included.
  EXPECT_EQ(form->TabListBox1->count(), 1);  // tab "a"
  EXPECT_EQ(form->PointsLabel->text(), "Chart Points :2");
  EXPECT_EQ(form->TabListBox2->count(), 1);
  EXPECT_TRUE(form->WaypointDataGroupBox->isHidden());
  EXPECT_EQ(form->SelectedChartPoint, 0);
  // Use counts are recounted at creation.
  EXPECT_EQ(ChartPoints->FindByNumber(1)->RouteUseCount, 1);
  // Upload allowed only shows the button; only a QL880 enables it.
  GpsConnection.Com.DeviceType = 2;
  form->SetUploadAllowed(true);
  EXPECT_FALSE(form->SendPointsBtn->isHidden());
  EXPECT_FALSE(form->SendPointsBtn->isEnabled());
  EXPECT_EQ(form->SendPointsBtn->toolTip(), "Upload chart points and lines to GPS, only for Norvik QL880");
  GpsConnection.Com.DeviceType = 1;
  form->SetUploadAllowed(true);
  EXPECT_TRUE(form->SendPointsBtn->isEnabled());
  EXPECT_EQ(form->LinkPanel->text(), "allowed for Norvik QL880 GPS-type");
}

TEST_F(ChartEditorTest, NewPointAndNewLine) {
  Point(1, "ALFA");
  Point(2, "A00003");  // the name a point numbered 3 would get
  for (int32_t k = 1; k <= 9; ++k) Line(k, {});
  Open();
  form->WPNewClick();
  TWayPointRec* added = ChartPoints->FindByNumber(3);
  ASSERT_NE(added, nullptr);
  // A name the chart file keeps: DefaultPointName of a number no point bears.
  EXPECT_EQ(added->Data.Name, "A00004");
  EXPECT_EQ(added->Data.Pos.Lat, "5200.000");
  EXPECT_EQ(added->Data.Comment, std::string(22, '-'));
  EXPECT_EQ(form->TabSet1->currentIndex(), 0);
  EXPECT_EQ(form->SelectedChartPoint, 3);
  EXPECT_TRUE(form->NameEdit->isEnabled());
  EXPECT_TRUE(ChartPoints->Modified);
  form->NewClick();
  EXPECT_NE(ChartLines->FindByName("10"), nullptr);
  EXPECT_EQ(form->SelectedChartLine, 10);
}

TEST_F(ChartEditorTest, StoreChecksEveryField) {
  Point(1, "ALFA");
  Point(2, "BRAVO");
  // Each row is the text of the edit fields plus the fault expected. Degrees and minutes are also
  // checked together: 90 and 30.000 are each within their own range, but the latitude they form is
  // beyond the pole.
  struct Case {
    const char *name, *latDeg, *latMin, *lonDeg, *lonMin, *comment, *fault;
  } cases[] = {
      {"ALFA", "52", "00.000", "005", "00.000", "", ""},
      {"ALFA", "91", "00.000", "005", "00.000", "", "Valid LAT from 0 up to 90 degrees!"},
      {"ALFA", "x", "00.000", "005", "00.000", "", "Integer value expected"},
      {"ALFA", "52", "00.000", "181", "00.000", "", "Valid LON from 0 up to 180 degrees!"},
      {"ALFA", "52", "ab", "005", "00.000", "", "Digit value expected"},
      {"ALFA", "90", "30.000", "005", "00.000", "", "Max LAT is 90 00.000 degrees !"},
      {"ALFA", "52", "00.000", "180", "0.5", "", "Max LON is 180 00.000 degrees !"},
      {"ALFA", "52", "60.000", "005", "00.000", "", "Max 59.999 minutes !"},
      {"1AB", "52", "00.000", "005", "00.000", "", "Not a valid text A-Z 0-9 - or space !"},
      {"bravo", "52", "00.000", "005", "00.000", "", "Name already in list !"},
      // Names the chart file would rename at the next save or load.
      {"NEW", "52", "00.000", "005", "00.000", "", kChartNameFault},
      {"brygga", "52", "00.000", "005", "00.000", "", kChartNameFault},
      {"-X", "52", "00.000", "005", "00.000", "", "Not a valid text A-Z 0-9 - or space !"},
      {"aland 2", "52", "00.000", "005", "00.000", "", ""},
      {"ALFA", "52", "00.000", "005", "00.000", "a*b", "Not a valid text A-Z 0-9 - or space !"},
  };
  for (const Case& c : cases) {
    WaypointFields f;
    f.Name = c.name;
    f.LatDeg = c.latDeg;
    f.LatMin = c.latMin;
    f.LonDeg = c.lonDeg;
    f.LonMin = c.lonMin;
    f.Comment = c.comment;
    // The last argument is the name the edited point has now. It lets ALFA keep its own name,
    // whereas "bravo" clashes with BRAVO because the comparison ignores case.
    EXPECT_EQ(ChartPointStoreFault(f, ChartPoints.get(), "ALFA"), c.fault) << c.name << " " << c.latDeg;
  }

  // In the window: minutes 30 first, then degrees 90; "Store" refuses and
  // stores nothing.
  Open();
  SelectPoint("ALFA");
  ASSERT_EQ(form->SelectedChartPoint, 1);
  form->WPModifyClick();
  ASSERT_TRUE(form->LATMinEdit->isEnabled());
  // The order matters: 30 minutes are fine beside 52 degrees, so the pair only becomes impossible
  // when the degrees change afterwards, and it is left to the store click to catch it.
  form->LATMinEdit->setText("30.000");
  form->LATMinEditChange();
  form->LATDegEdit->setText("90");
  form->LATDegEditChange();
  prompt.Expect(prompt::Answer::Ok, "Max LAT is 90 00.000 degrees !");
  form->StoreBitBtnClick();
  EXPECT_EQ(ChartPoints->FindByNumber(1)->Data.Pos.Lat, "5200.000");
  // isVisibleTo asks whether the button would show if the form did. The tests never show the form,
  // so isVisible could not tell an edit in progress from a finished one.
  EXPECT_TRUE(form->StoreBitBtn->isVisibleTo(form));
  // Valid fields store; an empty icon box keeps the icon.
  form->LATDegEdit->setText("53");
  form->NameEdit->setText("alfa2");
  form->IconComboBox->setCurrentIndex(-1);
  form->StoreBitBtnClick();
  TWayPointRec* p = ChartPoints->FindByNumber(1);
  EXPECT_EQ(p->Data.Name, "ALFA2");
  EXPECT_EQ(p->Data.Pos.Lat, "5330.000");
  EXPECT_EQ(p->Data.Icon, '0');
  // The lookup by name has to follow the rename, and the typed "alfa2" is stored in capitals.
  EXPECT_EQ(ChartPoints->FindByName("ALFA2"), p);
  EXPECT_FALSE(form->NameEdit->isEnabled());
}

// Loaded names and comments are shown whole (the length limits are typing
// limits), and minutes typed with "," store what was checked.
TEST_F(ChartEditorTest, LoadedTextsWholeAndCommaMinutesStored) {
  Point(1, "ALFA");
  const std::string longName = "ALFALONGNAME", longComment(30, 'C');
  ChartPoints->FindByNumber(1)->Data.Comment = longComment;
  // The name goes through Rename, unlike the comment, because the list also finds points by name.
  ChartPoints->Rename(ChartPoints->FindByNumber(1), longName);
  Open();
  SelectPoint(longName);
  EXPECT_EQ(FromQ(form->NameEdit->text()), longName);
  EXPECT_EQ(FromQ(form->commentEdit->text()), longComment);
  form->WPModifyClick();
  // The comma is taken as the decimal separator and the minutes are padded when stored: 52 degrees
  // and "1,5" become "5201.500". The long name and comment must pass through the same store uncut.
  form->LATMinEdit->setText("1,5");
  form->StoreBitBtnClick();
  TWayPointRec* p = ChartPoints->FindByNumber(1);
  EXPECT_EQ(p->Data.Pos.Lat, "5201.500");
  EXPECT_EQ(p->Data.Name, longName);
  EXPECT_EQ(p->Data.Comment, longComment);
}

// Texts with a sign, an exponent, a blank or a second separator never reach
// the chart file: "Store" refuses them.
TEST_F(ChartEditorTest, SignsAndExponentsAreRefused) {
  Point(1, "ALFA");
  Open();
  SelectPoint("ALFA");
  form->WPModifyClick();
  struct Field {
    QLineEdit* edit;
    const char* good;
    const char* error;
  } fields[] = {{form->LATDegEdit, "52", "Integer value expected"},
                {form->LONDegEdit, "005", "Integer value expected"},
                {form->LATMinEdit, "00.000", "Digit value expected"},
                {form->LONMinEdit, "00.000", "Digit value expected"}};
  for (const char* bad : {"+5", "-0", "1e2", "5e", " 5", "5,5,5"})
    for (const Field& f : fields) {
      SCOPED_TRACE(f.edit->objectName().toStdString() + " " + bad);
      f.edit->setText(bad);
      prompt.Expect(prompt::Answer::Ok, f.error);
      form->StoreBitBtnClick();
      // Putting the good text back leaves a single bad field in each round, so the message always
      // belongs to the field under test. The edit stays open after a refusal, so WPModifyClick is
      // needed only once.
      f.edit->setText(f.good);
      const TWayPointRec* p = ChartPoints->FindByNumber(1);
      EXPECT_EQ(p->Data.Pos.Lat, "5200.000");
      EXPECT_EQ(p->Data.Pos.Lon, "00500.000");
    }
}

TEST_F(ChartEditorTest, SlotsThroughThePicker) {
  for (int32_t k = 1; k <= 6; ++k) Point(k, "P" + std::to_string(k));
  Line(1, {1, 2, 3});
  Point(7, "AFREE HARBOUR");
  Open();
  SelectLine("01");
  ASSERT_EQ(form->SelectedChartLine, 1);
  // Slots are numbered from 1 in EditMouseDown and from 0 in Edits, so slot 3 is Edits[2].
  EXPECT_EQ(form->Edits[2]->text(), "P3");
  // Slots only react while enabled.
  form->EditMouseDown(5);
  EXPECT_EQ(prompt.Records().size(), 0u);
  form->Modify1Click();
  // Slot 5 is filled while slot 4 is still empty, then slot 4 gets point 7. The stored order
  // follows the slots, not the clicks, giving 1, 2, 3, 7, 5.
  PickerChooses(ChartPoints->FindByNumber(5));
  form->EditMouseDown(5);
  PickerChooses(ChartPoints->FindByNumber(7));
  form->EditMouseDown(4);
  EXPECT_EQ(form->Edits[3]->text(), "AFREE HARBOUR");
  // A point just put into a slot is in use.
  SelectPoint("AFREE HARBOUR");
  // The line has not been stored yet, so the use count must already rise when the point is picked.
  // Otherwise the point could be deleted while the edited line refers to it.
  prompt.Expect(prompt::Answer::Ok, "Can not delete, chartpoint still in use !");
  form->WPDelClick();
  EXPECT_NE(ChartPoints->FindByNumber(7), nullptr);
  form->BitBtn2Click();
  std::vector<int32_t> values;
  for (IntListNode* n = ChartLines->FindByNumber(1)->Points->Oldest; n; n = n->Newer) {
    // Stored keys must run from 1 without a gap.
    EXPECT_EQ(n->Key, static_cast<int32_t>(values.size()) + 1);
    values.push_back(n->Value);
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 7, 5}));
  // Emptying slot 2 moves the later slots down.
  form->Modify1Click();
  // Choosing the empty line clears the slot: 1, 2, 3, 7, 5 becomes 1, 3, 7, 5, so P3 moves to
  // Edits[1] and the fifth edit is blank.
  PickerChooses(nullptr);
  form->EditMouseDown(2);
  EXPECT_EQ(form->Edits[1]->text(), "P3");
  EXPECT_EQ(form->Edits[4]->text(), "");
  EXPECT_TRUE(ChartLines->Modified);
  // "Clean up points" deletes exactly the points no slot refers to.
  form->BitBtn2Click();
  form->CheckPoints1Click();
  // Points 1, 3, 5 and 7 are still referred to. Point 2 went out of use when its slot was emptied,
  // and 4 and 6 were never in a line.
  EXPECT_EQ(ChartPoints->Count, 4);
  EXPECT_EQ(ChartPoints->FindByNumber(2), nullptr);
  EXPECT_EQ(ChartPoints->FindByNumber(4), nullptr);
  EXPECT_EQ(ChartPoints->FindByNumber(6), nullptr);
}

// A chart file keeps no line of one point: the line being edited cannot be
// left with one point, whichever way the edit would end.
TEST_F(ChartEditorTest, ALineOfOnePointIsNotLeft) {
  const std::string message = "ROUTE/CHART nr 02 error : one POINT in segment.";
  Point(1, "ALFA");
  Point(2, "BRAVO");
  Line(1, {1, 2});
  Open();
  struct Leave {
    const char* how;
    std::function<bool()> leave;  // true when the edit ended
  };
  const std::vector<Leave> ways = {
      {"store",
       [&] {
         form->BitBtn2Click();
         return !form->BitBtn2->isVisibleTo(form);
       }},
      {"another line",
       [&] {
         SelectLine("01");
         return form->SelectedChartLine == 1;
       }},
      {"new line",
       [&] {
         form->NewClick();
         return form->SelectedChartLine != 2;
       }},
      {"clean up lines",
       [&] {
         form->CheckLines1Click();
         return form->SelectedChartLine != 2;
       }},
      {"close", [&] { return form->close(); }},
  };
  form->NewClick();
  ASSERT_EQ(form->SelectedChartLine, 2);
  form->Modify1Click();
  PickerChooses(ChartPoints->FindByNumber(1));
  form->EditMouseDown(1);
  for (const Leave& w : ways) {
    SCOPED_TRACE(w.how);
    prompt.Expect(prompt::Answer::Ok, message);
    EXPECT_FALSE(w.leave());
    EXPECT_EQ(form->SelectedChartLine, 2);
    EXPECT_EQ(form->TabListBox2->currentItem()->text(), "02");
    EXPECT_EQ(form->Edits[0]->text(), "ALFA");
  }
  // A second point, and the line is stored and read back whole.
  PickerChooses(ChartPoints->FindByNumber(2));
  form->EditMouseDown(2);
  form->BitBtn2Click();
  EXPECT_FALSE(form->BitBtn2->isVisibleTo(form));
  EXPECT_EQ(ChartLines->FindByNumber(2)->Points->Count, 2);
  // Emptying a slot of a two-point line is refused the same way.
  form->Modify1Click();
  PickerChooses(nullptr);
  form->EditMouseDown(2);
  // The refusal leaves the edit open, which is what allows slot 1 to be emptied next and the
  // window to close with no points in the line.
  prompt.Expect(prompt::Answer::Ok, message);
  EXPECT_FALSE(form->close());
  PickerChooses(nullptr);
  form->EditMouseDown(1);  // no point left: an empty line may be left
  EXPECT_TRUE(form->close());
}

// The prompts are queued one per click, in the order the clicks come. The one-point line is
// allowed here because it is never opened for editing.
TEST_F(ChartEditorTest, DatumClipboardAndLineDelete) {
  FakeSystem system;
  Point(1, "ALFA", "5200.000", "00500.000", 0);
  Line(1, {1});
  Open();
  prompt.Expect(prompt::Answer::Yes, "Change Chart Datum of all Chart Points ?");
  form->WPConvertChartDatumClick();
  prompt.Expect(prompt::Answer::Yes, "Change Chart Datum of all Chart Points ?");
  form->WPConvertChartDatumClick();
  // The result of both conversions together: 5200.000 has moved 0.045 minutes south and 00500.000
  // has moved 0.099 minutes west, each borrowing from the degrees. One beep is counted per
  // conversion.
  EXPECT_EQ(ChartPoints->FindByNumber(1)->Data.Pos.Lat, "5159.955");
  EXPECT_EQ(ChartPoints->FindByNumber(1)->Data.Pos.Lon, "00459.901");
  EXPECT_EQ(system.beeps, 2);
  form->BitBtn3Click();
  // Compares with the text built from the same lists, so this checks that the button copies it,
  // not how it is laid out.
  EXPECT_EQ(FromQ(QApplication::clipboard()->text()), ChartClipboardText(*ChartPoints, *ChartLines));
  SelectLine("01");
  prompt.Expect(prompt::Answer::Yes, "Remove : 1 ?");
  form->Del1Click();
  EXPECT_EQ(ChartLines->Count, 0);
  EXPECT_EQ(form->SelectedChartLine, 0);
  // Deleting the line must release its points, or ALFA would still count as in use.
  EXPECT_EQ(ChartPoints->FindByNumber(1)->RouteUseCount, 0);
  EXPECT_TRUE(form->close());
}

// The upload on a pseudo-terminal: the link check passes on the write-done
// event of its carriage return; lines of more than 250 points stop at 250.
TEST_F(ChartEditorTest, UploadStopsAtTheCapWithTheNotice) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  // Port 0 now leads to the pseudo-terminal. The mapping outlives the test body, hence
  // ClearDevices at the end.
  ports::SetDevice(0, pty.SlavePath());
  GpsConnection.Com.DeviceType = 1;
  FakeClock clock;
  FakeEventWait wait(&clock);
  std::string received;
  // Runs while the upload waits: it lets Qt deliver the port's events and drains the terminal,
  // whose buffer is limited. The read after the click collects whatever was still on its way.
  wait.onStep = [&] {
    Pump(2);
    received += pty.Read(0);
  };
  PointsInLinesOf20(260);
  Open();
  form->SetUploadAllowed(true);
  // 260 points against a cap of 250 leave the 10 named in the notice.
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the OCL data to the GPS ?")
      .Expect(prompt::Answer::Ok, "Upload limit reached: 10 points not sent");
  form->SendPointsBtnClick();
  received += pty.Read(100);
  EXPECT_EQ(WaypointSentences(received), 250u);
  EXPECT_TRUE(form->CableOk);
  EXPECT_EQ(GpsConnection.CableOk, 0);  // the GPS window's flag is not touched
  EXPECT_FALSE(form->SerialPortNG1->Active());
  ports::ClearDevices();
}

// The editor's "Send to GPS" takes the chart window's path: a plotter that
// goes mid-upload stops it, saying where and why.
TEST_F(ChartEditorTest, UploadToAPlotterThatGoesSaysWhereItStopped) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ports::SetDevice(0, pty.SlavePath());
  GpsConnection.Com.DeviceType = 1;
  FakeClock clock;
  FakeEventWait wait(&clock);
  std::string received;
  size_t sentences = 0;
  wait.onStep = [&] {
    Pump(2);
    received += pty.Read(0);
    sentences = WaypointSentences(received);
    // The line drops once the fifth sentence has been seen, so the sixth point is the one reported
    // as not sent. The count is taken over everything received so far, so a sentence start split
    // between two reads is still found.
    if (sentences == 5) pty.Hangup();
  };
  PointsInLinesOf20(40);
  Open();
  form->SetUploadAllowed(true);
  prompt.Expect(prompt::Answer::Yes, "Do you want to start uploading the OCL data to the GPS ?")
      .Expect(prompt::Answer::Ok, "Check the connection with the GPS device\rThe upload stopped at point 6 of 40");
  form->SendPointsBtnClick();
  // Nothing left pending shows that the stop notice really appeared and was answered.
  EXPECT_EQ(prompt.Pending(), 0u);
  EXPECT_EQ(sentences, 5u);
  EXPECT_FALSE(form->SerialPortNG1->Active());
  ports::ClearDevices();
}

}  // namespace
