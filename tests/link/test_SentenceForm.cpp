/*
 * Drives the sentence tool's window: choosing a GPS type, loading its samples from sentence.ini,
 * offering to create that file, and showing a report for a clicked line. Opening the window or
 * choosing a type only starts a one-shot timer, and LoadSamples then fills the list. Most tests
 * stop the timer and call LoadSamples themselves to avoid waiting; the main window test lets the
 * timer run. The GPS link, TestMode, the program folder and MaxRoutePoints are globals, which the
 * fixture sets and restores.
 */
#include "link/SentenceForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "link/SentenceSamples.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"

namespace {

const char kMissing[] = "No sentence.ini file found in the application directory, create one ?";

class SentenceFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConnections();
    GpsConnection.Com.DeviceType = 1;
    TestMode = 0;
    paths::SetProgramDir(dir.path());
    savedMax_ = MaxRoutePoints;
    MaxRoutePoints = 20;
  }
  void TearDown() override {
    MaxRoutePoints = savedMax_;
    paths::SetProgramDir("");
    ResetConnections();
    TestMode = 0;
  }
  // The opening steps, then the timer's load.
  void Open() {
    // FormShow takes the type from the GPS link, so a test that wants another type must set it
    // before calling Open. The timer is stopped so that it cannot load a second time if events are
    // pumped later.
    form.FormShow();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(form.Timer1->isSingleShot());
    form.Timer1->stop();
    form.LoadSamples();
  }
  QStringList Items() {
    QStringList out;
    for (int i = 0; i < form.ListBox1->count(); ++i) out << form.ListBox1->item(i)->text();
    return out;
  }
  void Choose(int type) {
    // The click empties the list at once, before the load, so lines of the former type are not
    // left on show meanwhile.
    Child<QRadioButton>(&form, ("RadioButton" + std::to_string(type)).c_str())->click();
    EXPECT_EQ(form.ListBox1->count(), 0);
    form.Timer1->stop();
    form.LoadSamples();
  }

  // Members are destroyed in reverse order, so the form goes before the prompt and the folder. The
  // form is also built before SetUp runs, so it must pick up the globals when it opens, not in its
  // constructor.
  TempDir dir;
  ScriptedPrompt prompt;
  TSentenceForm form;
  int32_t savedMax_ = 0;
};

}  // namespace

TEST_F(SentenceFormTest, ControlsAndTheTypeOfTheGpsLink) {
  EXPECT_EQ(form.objectName(), "SentenceForm");
  EXPECT_EQ(form.windowTitle(), "SentenceForm");
  auto* group = Child<QGroupBox>(&form, "RadioGroup1");
  EXPECT_EQ(group->title(), "GPS type");
  EXPECT_EQ(group->toolTip(), "Select the type of GPS to load the related sentences");
  const char* names[] = {"NorvikQL880", "FURUNO", "GARMIN", "MAGELLAN", "NMEA0183"};
  // Button ids run from 1 to 5 like the device types, while the array starts at 0.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(form.RadioButtons->button(i)->text(), names[i - 1]);
  EXPECT_EQ(Child<QPushButton>(&form, "Button1")->text(), "Close");
  EXPECT_EQ(Child<QPushButton>(&form, "Button2")->text(), "Test build in sentences");
  Child<QListWidget>(&form, "ListBox1");
  Child<QTimer>(&form, "Timer1");

  ASSERT_TRUE(CreateSentenceIni(SentenceIniPath()));
  GpsConnection.Com.DeviceType = 5;
  Open();
  EXPECT_EQ(form.ChosenType(), 5);
  EXPECT_EQ(Items().size(), 5);
  // isVisibleTo asks whether the button would show along with the form, so the form itself need
  // not be on screen.
  EXPECT_FALSE(form.Button2->isVisibleTo(&form));
  Choose(1);
  EXPECT_EQ(Items().size(), 16);
  EXPECT_EQ(Items().at(0), "$--ABC,,,,this is an unknown NMEA command*3E");
  Choose(3);
  EXPECT_TRUE(Items().isEmpty());
  // A type without samples chooses nothing.
  GpsConnection.Com.DeviceType = 10;
  Open();
  EXPECT_EQ(form.ChosenType(), 0);
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_TRUE(prompt.Records().empty());
}

// Missing file: No writes nothing, Yes writes it; the list stays empty until
// a type is chosen again.
TEST_F(SentenceFormTest, MissingFileIsOfferedForCreation) {
  const std::string path = dir.file("sentence.ini");
  prompt.Expect(prompt::Answer::No, kMissing);
  Open();
  EXPECT_FALSE(tf::FileExists(path));
  EXPECT_TRUE(Items().isEmpty());
  prompt.Expect(prompt::Answer::Yes, kMissing);
  Open();
  EXPECT_TRUE(tf::FileExists(path));
  EXPECT_TRUE(Items().isEmpty());
  Choose(1);
  EXPECT_EQ(Items().size(), 16);
}

// A click shows the line's report; the RTE lines grow the remembered text
// until the window is opened again.
TEST_F(SentenceFormTest, ClickShowsTheReport) {
  ASSERT_TRUE(CreateSentenceIni(SentenceIniPath()));
  Open();
  auto click = [&](int row) {
    form.ListBox1->setCurrentRow(row);
    // Setting the current row does not count as a click in Qt, so the handler is called directly.
    form.ListBox1Click(form.ListBox1->item(row));
    return prompt.Records().back().text;
  };
  prompt.AllowAnyMessage(true);
  EXPECT_EQ(click(0),
            "sentence : $--ABC,,,,this is an unknown NMEA command*3E<CR><LF>\rGps : Brightmar QL880"
            "\rcommand : unknown command\rChecksum=wrong");
  std::string last;
  // Rows 6 to 9 hold the four RTE lines. They must be clicked in order, since each one extends
  // State.RouteText, and the last report shows the whole text.
  for (int row = 6; row <= 9; ++row) last = click(row);
  const std::string route = form.State.RouteText;
  EXPECT_TRUE(route.starts_with("02@")) << route;
  EXPECT_NE(last.find("RTE\r" + route + "\rChecksum=ok"), std::string::npos) << last;
  Open();
  EXPECT_TRUE(form.State.RouteText.empty());
  EXPECT_NE(click(6).find("RTE\r02@1@OUDEHA"), std::string::npos);
}

TEST_F(SentenceFormTest, TestModeRunsTheSelfTest) {
  ASSERT_TRUE(CreateSentenceIni(SentenceIniPath()));
  TestMode = 1;
  Open();
  EXPECT_TRUE(form.Button2->isVisibleTo(&form));
  prompt.AllowAnyMessage(true);
  form.Button2->click();
  ASSERT_EQ(prompt.Records().size(), 33u);
  EXPECT_EQ(prompt.Records().front().text.rfind("sentence : $GPWPL,5253.0800", 0), 0u);
}

// "test GPS sentences" of the main window opens the tool, which loads the
// samples of the GPS link's type.
TEST_F(SentenceFormTest, MainWindowCommandOpensTheTool) {
  ASSERT_TRUE(CreateSentenceIni(SentenceIniPath()));
  TMainForm main;
  main.EnableMenus(true);
  QAction* command = main.CommandAction("test21Click");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "test GPS sentences");
  EXPECT_TRUE(command->isEnabled());
  // Stays -1 if the modal handler is not reached, which tells that case from an empty list.
  int items = -1;
  prompt.ModalAnswer([&](void* w) {
    auto* d = static_cast<QDialog*>(w);
    EXPECT_EQ(d->objectName(), "SentenceForm");
    auto* list = Child<QListWidget>(d, "ListBox1");
    // The list is filled by the timer, so events are pumped until lines appear, for at most 50
    // rounds so that a failed load cannot hang the test.
    for (int i = 0; i < 50 && list->count() == 0; ++i) Pump(10);
    items = list->count();
    return int(QDialog::Accepted);
  });
  command->trigger();
  EXPECT_EQ(items, 16);
}
