/*
 * Tests alarms from the check that finds one due to the windows that show and edit it. CheckAlarms
 * works on the globals Alarm1 to Alarm3 and passes a due alarm to the installed reminder, here
 * either the real ringing window or a class that counts calls. The editor copies three records
 * into its rows and back, and opens a picker for the time of one row. Clock, sound and dialogs are
 * faked, so timer ticks are called by hand and a modal answer must be set before the call that
 * opens the dialog.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "QtTestSupport.h"
#include "core/AlarmCheck.h"
#include "core/DateTime.h"
#include "core/Paths.h"
#include "shell/alarm.h"

namespace {

// EXPECT_TRUE is used because the fatal ASSERT_TRUE compiles only in functions that return void.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, t));
  return t;
}

// Declare it after the TempDir it points to: locals are destroyed in reverse order, so the path is
// reset before the directory object goes.
struct ProgramDirScope {
  explicit ProgramDirScope(const std::string& dir) { paths::SetProgramDir(dir); }
  ~ProgramDirScope() { paths::SetProgramDir(""); }
};

// The alarms are globals shared by all tests in the program. The copies are taken when the scope
// is built, so it has to come before the first change to an alarm.
struct AlarmsScope {
  AlarmRec saved[3] = {Alarm1, Alarm2, Alarm3};
  ~AlarmsScope() {
    Alarm1 = saved[0];
    Alarm2 = saved[1];
    Alarm3 = saved[2];
    InstallAlarmReminder(nullptr);
  }
};

}  // namespace

TEST(RingAlarm, ShowsTheAlarmAndRingsEveryFiveSeconds) {
  TempDir dir;
  // The file must exist, or the timer does not start, as SilentWithoutTheSoundFile shows. Its
  // content does not matter to the fake system.
  WriteFile(dir.file("ql880.wav"), "RIFF");
  ProgramDirScope programDir(dir.path());
  FakeSystem system;
  TRingAlarmForm form;
  EXPECT_EQ(form.windowTitle(), "Reminder : Alarm Activated");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  AlarmRec a;
  a.text = "reef the main";
  a.when = At(2024, 6, 4, 7, 5, 9);
  form.ShowAlarm(a);
  EXPECT_EQ(Child<QLabel>(&form, "AlarmLabel1")->text(), "reef the main");
  // The hour has no leading zero, while day, month, minutes and seconds are padded to two digits.
  EXPECT_EQ(Child<QLabel>(&form, "TimeDateLabel")->text(), "04-06-2024 7:05:09");
  EXPECT_EQ(Child<QLabel>(&form, "Label1")->text(), "alarm set for :");
  EXPECT_EQ(Child<QPushButton>(&form, "BitBtn1")->toolTip(), "Remark : daily alarms are automatically re-activated");
  auto* timer = Child<QTimer>(&form, "Timer1");
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 5000);
  EXPECT_TRUE(system.sounds.empty());  // the first ring comes after 5 s
  form.Timer1Timer();
  form.Timer1Timer();
  ASSERT_EQ(system.sounds.size(), 2u);
  EXPECT_EQ(system.sounds[0], dir.file("ql880.wav"));
  auto* disable = Child<QCheckBox>(&form, "CheckBox1");
  EXPECT_EQ(disable->text(), "Disable Alarm");
  disable->setChecked(true);
  form.Timer1Timer();
  EXPECT_EQ(system.sounds.size(), 2u);
  // A time of -1.0 means that none is set, and it is shown as an empty text.
  a.when = -1.0;
  form.ShowAlarm(a);
  EXPECT_EQ(Child<QLabel>(&form, "TimeDateLabel")->text(), "");
}

TEST(RingAlarm, BellRingsAgainOnlyAfterTheSoundEnded) {
  TempDir dir;
  WriteFile(dir.file("ql880.wav"), "RIFF");
  ProgramDirScope programDir(dir.path());
  FakeClock clock;
  FakeSystem system;
  system.soundLengthMs = 7000;
  TRingAlarmForm form;
  form.ShowAlarm(AlarmRec{});
  // The sound lasts 7 s. The ring at 5 s ends at 12 s, so the tick at 10 s is silent and the one
  // at 15 s rings; that ring ends at 22 s, so 20 s is silent again.
  const size_t expected[] = {1, 1, 2, 2};  // at 5, 10, 15 and 20 s
  for (size_t tick = 0; tick < 4; ++tick) {
    clock.AdvanceMs(5000);
    form.Timer1Timer();
    EXPECT_EQ(system.sounds.size(), expected[tick]) << "at " << (tick + 1) * 5 << " s";
  }
  Child<QCheckBox>(&form, "CheckBox1")->setChecked(true);  // "Disable Alarm"
  // This moves the clock to 30 s, past the end of the last ring at 22 s, so only the checkbox can
  // keep the bell silent.
  clock.AdvanceMs(10000);
  form.Timer1Timer();
  EXPECT_EQ(system.sounds.size(), 2u);
}

TEST(Sound, WavLength) {
  TempDir dir;
  // 8000 bytes a second, 56000 bytes of data, an extra chunk before the data.
  std::string wav = "RIFF";
  // WAV numbers are little-endian. Shifting gives that order on any host: 8000 is 0x1F40 and
  // becomes 40 1F 00 00.
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  };
  // The RIFF size counts what follows it: 4 for "WAVE", 24 for the fmt chunk, 10 for LIST with its
  // pad byte, 8 for the data header and the samples, 56046 in all.
  wav += u32(4 + 24 + 10 + 8 + 56000) + "WAVE";
  // The explicit length 4 is needed because these literals contain zero bytes, at which a plain
  // conversion to std::string would stop.
  wav += "fmt " + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(8000) +
         std::string("\x01\x00\x08\x00", 4);
  // A chunk of odd size is followed by a pad byte that its size field does not count. A reader
  // that skips just 1 byte here would miss the data chunk.
  wav += "LIST" + u32(1) + "x" + std::string(1, '\0');
  wav += "data" + u32(56000) + std::string(56000, '\x80');
  WriteFile(dir.file("bell.wav"), wav);
  // 56000 bytes at 8000 bytes a second are 7 s. A cut header and a missing file both give -1
  // below.
  EXPECT_EQ(sys::WavLengthMs(dir.file("bell.wav")), 7000);
  WriteFile(dir.file("bad.wav"), "RIFF");
  EXPECT_EQ(sys::WavLengthMs(dir.file("bad.wav")), -1);
  EXPECT_EQ(sys::WavLengthMs(dir.file("none.wav")), -1);
}

TEST(RingAlarm, SilentWithoutTheSoundFile) {
  TempDir dir;
  ProgramDirScope programDir(dir.path());
  FakeSystem system;
  TRingAlarmForm form;
  EXPECT_FALSE(Child<QTimer>(&form, "Timer1")->isActive());
  form.Timer1Timer();
  EXPECT_TRUE(system.sounds.empty());
}

TEST(RingAlarm, CheckShowsTheWindowAndRearmsADailyAlarm) {
  AlarmsScope scope;
  TempDir dir;
  ProgramDirScope programDir(dir.path());
  ScriptedPrompt prompt;
  FakeClock clock;
  FakeSystem system;
  UseAlarmReminderWindow();
  // The date is years in the past, but for a daily alarm only the time of day counts. 12:00:05 is
  // already due when the clock says 12:00:00.
  Alarm1 = AlarmRec{"coffee", "", At(2020, 1, 1, 12, 0, 5), true, true};
  Alarm2 = Alarm3 = AlarmRec{};
  clock.local = At(2024, 6, 4, 12, 0, 0);
  std::string shownText;
  // Called from inside CheckAlarms while the window is open. At that moment the global pointer is
  // set and the alarm is switched off; both are undone once the window has closed.
  prompt.ModalAnswer([&](void* w) {
    auto* form = static_cast<QDialog*>(w);
    EXPECT_EQ(RingAlarmForm, form);
    EXPECT_FALSE(Alarm1.active);
    shownText = Child<QLabel>(form, "AlarmLabel1")->text().toStdString();
    return int(QDialog::Accepted);
  });
  CheckAlarms();
  EXPECT_EQ(shownText, "coffee");
  EXPECT_EQ(RingAlarmForm, nullptr);
  EXPECT_TRUE(Alarm1.active);
}

TEST(AlarmEditor, ANewTimeFiresAgain) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  struct CountingReminder : AlarmReminder {
    int shown = 0;
    // Reports that no reminder is open, so an earlier one never holds back the next.
    bool IsOpen() override { return false; }
    void Show(const AlarmRec&) override { ++shown; }
  } reminder;
  InstallAlarmReminder(&reminder);
  Alarm1 = AlarmRec{"once", "", At(2024, 6, 4, 12, 0, 5), false, true};
  Alarm2 = Alarm3 = AlarmRec{};
  clock.local = At(2024, 6, 4, 12, 0, 0);
  CheckAlarms();
  ASSERT_EQ(reminder.shown, 1);
  TAlarmForm editor;
  editor.LoadAlarms(Alarm1, Alarm2, Alarm3);
  // The array counts from 0, while widget names and row arguments count from 1. Ticking the box
  // alone must not ring again, as 12:00:05 has already fired.
  editor.CheckBox[0]->setChecked(true);
  editor.StoreAlarms(Alarm1, Alarm2, Alarm3);  // same time: it stays fired
  CheckAlarms();
  EXPECT_EQ(reminder.shown, 1);
  // The clock stands still, so the second reminder can come only from the changed time.
  editor.TimeDate[0]->setText("04-06-2024 12:00:08");
  editor.StoreAlarms(Alarm1, Alarm2, Alarm3);
  CheckAlarms();
  EXPECT_EQ(reminder.shown, 2);
}

TEST(TimeDatePicker, TodayForAnUnsetAlarmAndRoundTrip) {
  FakeClock clock;
  clock.local = At(2024, 6, 4, 15, 16, 17);
  TTimeDateForm picker;
  EXPECT_EQ(picker.windowTitle(), "Set Alarm");
  AlarmRec a;
  a.text = "watch";
  // A default record has no time yet, so the picker starts from the clock's date and time.
  picker.LoadAlarm(a);
  auto* cal = Child<QCalendarWidget>(&picker, "MonthCalendar1");
  auto* time = Child<QTimeEdit>(&picker, "DateTimePicker1");
  ASSERT_TRUE(cal && time);
  EXPECT_EQ(cal->selectedDate(), QDate(2024, 6, 4));
  EXPECT_EQ(time->time(), QTime(15, 16, 17));
  EXPECT_EQ(Child<QLabel>(&picker, "Label3")->text(), "watch");
  EXPECT_EQ(cal->toolTip(), "click on the month or year to modify it");
  EXPECT_EQ(time->toolTip(), "select hh, mm or ss and use arrows to modify");

  a.when = At(2025, 12, 31, 23, 59, 58);
  picker.LoadAlarm(a);
  EXPECT_EQ(cal->selectedDate(), QDate(2025, 12, 31));
  EXPECT_EQ(time->time(), QTime(23, 59, 58));
  cal->setSelectedDate(QDate(2026, 2, 28));
  time->setTime(QTime(6, 30, 0));
  picker.StoreAlarmTime(a);
  EXPECT_DOUBLE_EQ(a.when, At(2026, 2, 28, 6, 30, 0));
}

TEST(AlarmEditor, LoadAndStoreTheThreeRows) {
  ScriptedPrompt prompt;
  TAlarmForm form;
  EXPECT_EQ(form.windowTitle(), "Set the Alarm (local time)");
  AlarmRec a1{"one", "/bin/true", At(2024, 6, 4, 7, 5, 9), false, true};
  // An unset time shows as an empty field and has to be stored as -1.0 again.
  AlarmRec a2{"two", "", -1.0, true, false};
  AlarmRec a3;
  form.LoadAlarms(a1, a2, a3);
  EXPECT_EQ(Child<QLineEdit>(&form, "TimeDate1")->text(), "04-06-2024 7:05:09");
  EXPECT_EQ(Child<QLineEdit>(&form, "TimeDate2")->text(), "");
  EXPECT_EQ(Child<QLineEdit>(&form, "TimeDate1")->toolTip(), "double click to modify");
  EXPECT_EQ(Child<QLineEdit>(&form, "AlarmMessage1")->text(), "one");
  EXPECT_EQ(Child<QLineEdit>(&form, "ProgNameEdit1")->text(), "/bin/true");
  EXPECT_TRUE(Child<QCheckBox>(&form, "CheckBox1")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&form, "DailyBox1")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&form, "DailyBox2")->isChecked());
  EXPECT_EQ(Child<QCheckBox>(&form, "CheckBox3")->text(), "activated");
  EXPECT_EQ(Child<QToolButton>(&form, "SpeedButton3")->toolTip(), "select a task");

  Child<QLineEdit>(&form, "AlarmMessage3")->setText("three");
  Child<QCheckBox>(&form, "CheckBox3")->setChecked(true);
  form.ClearTask(1);
  // Fresh records, so every value checked below must have come from the form.
  AlarmRec b1, b2, b3;
  form.StoreAlarms(b1, b2, b3);
  EXPECT_EQ(b1.text, "one");
  EXPECT_EQ(b1.task, "");
  EXPECT_DOUBLE_EQ(b1.when, a1.when);
  EXPECT_TRUE(b1.active);
  EXPECT_FALSE(b1.daily);
  EXPECT_EQ(b2.when, -1.0);
  EXPECT_TRUE(b2.daily);
  EXPECT_EQ(b3.text, "three");
  EXPECT_TRUE(b3.active);
}

TEST(AlarmEditor, DoubleClickOpensThePickerAndOkSetsTheTime) {
  ScriptedPrompt prompt;
  FakeClock clock;
  clock.local = At(2024, 6, 4, 15, 16, 17);
  TAlarmForm form;
  AlarmRec none;
  form.LoadAlarms(none, none, none);
  // Typed after loading, so the picker has to take its label from the row's field and not from the
  // loaded record.
  Child<QLineEdit>(&form, "AlarmMessage2")->setText("dinner");
  prompt.ModalAnswer([](void* w) {
    auto* picker = static_cast<QDialog*>(w);
    EXPECT_EQ(picker->objectName(), "TimeDateForm");
    EXPECT_EQ(Child<QLabel>(picker, "Label3")->text(), "dinner");
    EXPECT_EQ(Child<QCalendarWidget>(picker, "MonthCalendar1")->selectedDate(), QDate(2024, 6, 4));
    // Only the time is changed; the date stays at the clock's day, which gives 04-06-2024
    // 19:00:00.
    Child<QTimeEdit>(picker, "DateTimePicker1")->setTime(QTime(19, 0, 0));
    return int(QDialog::Accepted);
  });
  QTest::mouseDClick(Child<QLineEdit>(&form, "TimeDate2"), Qt::LeftButton);
  EXPECT_EQ(Child<QLineEdit>(&form, "TimeDate2")->text(), "04-06-2024 19:00:00");
  // A rejected picker must leave the time as it was.
  prompt.ModalAnswer([](void*) { return int(QDialog::Rejected); });
  form.TimeDateDblClick(2);
  EXPECT_EQ(Child<QLineEdit>(&form, "TimeDate2")->text(), "04-06-2024 19:00:00");
}

TEST(AlarmEditor, ChoosingATask) {
  ScriptedPrompt prompt;
  TempDir dir;
  ProgramDirScope programDir(dir.path());
  WriteFile(dir.file("horn.sh"), "#!/bin/sh\n");
  TAlarmForm form;
  prompt.FileAnswer(true, dir.file("horn.sh"));
  Child<QToolButton>(&form, "SpeedButton1")->click();
  EXPECT_EQ(Child<QLineEdit>(&form, "ProgNameEdit1")->text().toStdString(), dir.file("horn.sh"));
  const PromptRecord& r = prompt.Records().back();
  EXPECT_EQ(r.type, PromptRecord::Type::OpenFile);
  EXPECT_EQ(r.caption, "select a task");
  // A chosen file that does not exist changes nothing.
  prompt.FileAnswer(true, dir.file("gone.sh"));
  form.SelectTask(1);
  EXPECT_EQ(Child<QLineEdit>(&form, "ProgNameEdit1")->text().toStdString(), dir.file("horn.sh"));
  prompt.FileAnswer(false, "");
  // A double click on the field opens the same choice as the button; cancelling it leaves the
  // field empty.
  QTest::mouseDClick(Child<QLineEdit>(&form, "ProgNameEdit3"), Qt::LeftButton);
  EXPECT_EQ(Child<QLineEdit>(&form, "ProgNameEdit3")->text(), "");
}
