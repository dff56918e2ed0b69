/*
 * Checks when the three global alarms go off, what they start and whether they stay armed. Tests
 * of the checking itself put a fake clock, a fake system and a fake reminder in place, set Alarm1
 * to Alarm3, move the clock and call CheckAlarms. They then read the list of reminders shown, the
 * programs started and the active flags. Because the alarms are globals, a scope object clears
 * them before each of these tests and puts them back afterwards. The last tests cover the
 * arithmetic and the date texts, which need none of this.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Fakes.h"
#include "core/AlarmCheck.h"
#include "core/DateTime.h"

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t = 0;
  // A date that does not exist fails the test here instead of quietly becoming 0.
  EXPECT_TRUE(dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, t));
  return t;
}

// Records the reminders; onShow runs while the reminder is "open".
class FakeReminder : public AlarmReminder {
 public:
  // Installs itself and remembers the reminder it displaced, which the destructor puts back.
  // Nested instances must therefore end in reverse order, as locals do.
  FakeReminder() { previous_ = InstallAlarmReminder(this); }
  ~FakeReminder() override { InstallAlarmReminder(previous_); }
  std::vector<std::string> shown;
  std::function<void()> onShow;
  bool IsOpen() override { return open_; }
  void Show(const AlarmRec& alarm) override {
    shown.push_back(alarm.text);
    // The flag is set only while onShow runs. A CheckAlarms called from there sees an open
    // reminder, as a timer would while a real dialog waits.
    open_ = true;
    if (onShow) onShow();
    open_ = false;
  }

 private:
  bool open_ = false;
  AlarmReminder* previous_;
};

struct AlarmsScope {
  // Member initializers run before the constructor body, so the alarms are saved before they are
  // cleared.
  AlarmRec saved[3] = {Alarm1, Alarm2, Alarm3};
  AlarmsScope() { Alarm1 = Alarm2 = Alarm3 = AlarmRec{}; }
  ~AlarmsScope() {
    Alarm1 = saved[0];
    Alarm2 = saved[1];
    Alarm3 = saved[2];
  }
};

AlarmRec Make(const std::string& text, TDateTime when, bool daily, bool active = true) {
  // The task stays as AlarmRec sets it; tests that want a program started fill it in afterwards.
  AlarmRec a;
  a.text = text;
  a.when = when;
  a.daily = daily;
  a.active = active;
  return a;
}

}  // namespace

TEST(AlarmCheck, OneShotFiresOnlyOnItsDateWithinTenSeconds) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  Alarm1 = Make("noon", At(2024, 6, 4, 12, 0, 0), false);
  // Three days earlier at the same time of day: nothing.
  clock.local = At(2024, 6, 1, 11, 59, 55);
  // By time of day alone the alarm is 5 s away and would fire. Only the date, three days off,
  // keeps it quiet.
  CheckAlarms();
  EXPECT_TRUE(Alarm1.active);
  EXPECT_TRUE(reminder.shown.empty());
  // On its date, 10 s ahead is still too early, 9 s ahead fires.
  clock.local = At(2024, 6, 4, 11, 59, 50);
  CheckAlarms();
  EXPECT_TRUE(reminder.shown.empty());
  clock.local = At(2024, 6, 4, 11, 59, 51);
  CheckAlarms();
  EXPECT_EQ(reminder.shown, std::vector<std::string>{"noon"});
  // A one-shot alarm switches itself off once it has fired, so no alarm is left active.
  EXPECT_FALSE(Alarm1.active);
  EXPECT_FALSE(AnyAlarmActive());
}

TEST(AlarmCheck, PassedOneShotIsDeactivatedAndNeverFires) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  Alarm2 = Make("late", At(2024, 6, 4, 12, 0, 0), false);
  Alarm2.task = "/bin/true";
  // One second late is enough: the alarm is switched off, with neither a reminder nor its task.
  clock.local = At(2024, 6, 4, 12, 0, 1);
  EXPECT_TRUE(AnyAlarmActive());
  CheckAlarms();
  EXPECT_FALSE(Alarm2.active);
  EXPECT_TRUE(reminder.shown.empty());
  EXPECT_TRUE(system.starts.empty());
}

TEST(AlarmCheck, DailyFiresEveryDayAndIsReactivated) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  TempDir dir;
  // The file must exist, because a task that cannot be found is not started.
  WriteFile(dir.file("task.sh"), "#!/bin/sh\n");
  // For a daily alarm only the time of day counts, so a date in 2001 still fires in 2024.
  Alarm3 = Make("tea", At(2001, 1, 1, 16, 30, 0), true);
  Alarm3.task = dir.file("task.sh");
  for (int day = 10; day <= 12; ++day) {
    clock.local = At(2024, 6, day, 16, 29, 55);
    CheckAlarms();
    clock.local = At(2024, 6, day, 16, 30, 5);  // passed: a daily alarm stays armed
    CheckAlarms();
  }
  // Six checks on three days give one reminder a day: the one 5 s before the time fires, the one 5
  // s after does not.
  EXPECT_EQ(reminder.shown.size(), 3u);
  EXPECT_TRUE(Alarm3.active);
  ASSERT_EQ(system.starts.size(), 3u);
  EXPECT_EQ(system.starts[0].program, dir.file("task.sh"));
  EXPECT_TRUE(system.starts[0].args.empty());
  // The task is started without waiting for it to end, so it does not hold up the checks.
  EXPECT_FALSE(system.starts[0].options.wait);
  EXPECT_FALSE(system.starts[0].options.hidden);
}

TEST(AlarmCheck, MissingTaskIsNotStarted) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  TempDir dir;
  Alarm1 = Make("x", At(2024, 6, 4, 12, 0, 0), false);
  // This file is never created. The missing task must not suppress the reminder.
  Alarm1.task = dir.file("gone.sh");
  clock.local = At(2024, 6, 4, 11, 59, 58);
  CheckAlarms();
  EXPECT_TRUE(system.starts.empty());
  EXPECT_EQ(reminder.shown.size(), 1u);
}

TEST(AlarmCheck, DailyDueWhileAReminderIsOpenIsArmedAgain) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  TempDir dir;
  WriteFile(dir.file("b.sh"), "#!/bin/sh\n");
  Alarm1 = Make("first", At(2024, 6, 4, 12, 0, 0), false);
  Alarm2 = Make("second", At(2000, 1, 1, 12, 0, 30), true);
  Alarm2.task = dir.file("b.sh");
  clock.local = At(2024, 6, 4, 11, 59, 55);
  // While the first reminder is open the timer keeps checking, every second.
  reminder.onShow = [&] {
    // The second alarm is due at 12:00:30, so these ten checks run from 9 s to 0 s before it, all
    // of them inside its window. Its task must still start only once, and its reminder is not
    // shown over the open one.
    for (int s = 21; s <= 30; ++s) {
      clock.local = At(2024, 6, 4, 12, 0, s);
      CheckAlarms();
    }
  };
  CheckAlarms();
  EXPECT_EQ(reminder.shown, std::vector<std::string>{"first"});
  EXPECT_EQ(system.starts.size(), 1u);  // its task, once
  EXPECT_TRUE(Alarm2.active);           // armed again
  // Five seconds before the time on the same day, inside the window again. The alarm is armed but
  // has already gone off today, so nothing happens.
  clock.local = At(2024, 6, 4, 12, 0, 25);
  CheckAlarms();
  EXPECT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(reminder.shown.size(), 1u);
  // onShow is still set, so showing "second" runs the nested checks again with the clock put back
  // to the day before. The number of starts still goes up by just one.
  clock.local = At(2024, 6, 5, 12, 0, 25);  // the next day
  CheckAlarms();
  EXPECT_EQ(system.starts.size(), 2u);
  EXPECT_EQ(reminder.shown, (std::vector<std::string>{"first", "second"}));
}

TEST(AlarmCheck, DailyClosedWithinItsWindowFiresOnce) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  TempDir dir;
  WriteFile(dir.file("task.sh"), "#!/bin/sh\n");
  Alarm1 = Make("again", At(2024, 6, 4, 12, 0, 0), true);
  Alarm1.task = dir.file("task.sh");
  clock.local = At(2024, 6, 4, 11, 59, 52);
  // The reminder closes after 3 s, with 5 s of the window left. The two checks that follow find
  // the alarm active and due, and must not fire it again.
  reminder.onShow = [&] { clock.local = At(2024, 6, 4, 11, 59, 55); };
  CheckAlarms();
  CheckAlarms();
  clock.local = At(2024, 6, 4, 11, 59, 59);
  CheckAlarms();
  EXPECT_EQ(reminder.shown.size(), 1u);
  EXPECT_EQ(system.starts.size(), 1u);
  EXPECT_TRUE(Alarm1.active);
}

TEST(AlarmCheck, DailyWithoutTimeNeverFires) {
  AlarmsScope scope;
  FakeClock clock;
  FakeSystem system;
  FakeReminder reminder;
  // -1 stands for no time set. Its fraction is 0, which as a time of day would be midnight, so the
  // clock is set to midnight, the moment when a missing test for -1 would show.
  Alarm1 = Make("unset", -1.0, true);
  clock.local = At(2024, 6, 4, 0, 0, 0);
  CheckAlarms();
  EXPECT_TRUE(reminder.shown.empty());
  EXPECT_TRUE(Alarm1.active);
}

TEST(AlarmCheck, SecondsToGo) {
  const TDateTime now = At(2024, 6, 4, 12, 0, 0);
  EXPECT_DOUBLE_EQ(AlarmSecondsToGo(Make("", At(2024, 6, 4, 12, 0, 9), false), now), 9.0);
  EXPECT_DOUBLE_EQ(AlarmSecondsToGo(Make("", At(2024, 6, 7, 12, 0, 0), false), now), 3 * 86400.0);
  // A daily alarm is measured by time of day only: 11:00 seen from noon is -3600, not wrapped
  // round to the next day. For a one-shot alarm the days count, as in the row above.
  EXPECT_DOUBLE_EQ(AlarmSecondsToGo(Make("", At(2020, 1, 1, 11, 0, 0), true), now), -3600.0);
  EXPECT_DOUBLE_EQ(AlarmSecondsToGo(Make("", At(2030, 1, 1, 13, 0, 0), true), now), 3600.0);
}

TEST(AlarmCheck, WhenTexts) {
  EXPECT_EQ(AlarmWhenText(-1.0), "");
  // Day and month come first and have two digits, while the hour has no leading zero.
  EXPECT_EQ(AlarmWhenText(At(2024, 6, 4, 7, 5, 9)), "04-06-2024 7:05:09");
  TDateTime t = 0;
  ASSERT_TRUE(ParseAlarmWhen("04-06-2024 7:05:09", t));
  EXPECT_DOUBLE_EQ(t, At(2024, 6, 4, 7, 5, 9));
  // An empty text is valid input and means no time set, the reverse of the first check.
  ASSERT_TRUE(ParseAlarmWhen("", t));
  EXPECT_EQ(t, -1.0);
  // A marker value: if parsing fails, as for 31 February, the caller's variable must keep what it
  // held.
  t = 5;
  EXPECT_FALSE(ParseAlarmWhen("31-02-2024 7:05:09", t));
  EXPECT_FALSE(ParseAlarmWhen("garbage", t));
  EXPECT_EQ(t, 5);
}
