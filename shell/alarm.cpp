/*
 * Lets the user edit three alarms and reminds him when one goes off. The editor works on text:
 * LoadAlarms fills the fields, a double click on a time opens the picker, whose result comes back
 * as text, and StoreAlarms parses that text into the caller's records, which stay untouched until
 * then. On the other side, UseAlarmReminderWindow hands the alarm check an object that opens the
 * reminder and tells, through RingAlarmForm, whether one is open. Between the editor and the
 * picker a when of -1.0 stands for no time set.
 */
#include "alarm.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "core/AlarmCheck.h"
#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

TRingAlarmForm* RingAlarmForm = nullptr;

namespace {

QString Numbered(const char* name, int n) { return QString::fromLatin1(name) + QString::number(n); }

QDate ToQDate(TDateTime value) {
  int y, m, d;
  dt::DecodeDate(value, y, m, d);
  return QDate(y, m, d);
}

// QTime accepts hours 0 to 23 only, so an hour of 24 would give an invalid time. Such a value
// becomes 23:59:59, the last second the picker can show; milliseconds are dropped.
QTime ToQTime(TDateTime value) {
  int h, mi, s, ms;
  dt::DecodeTime(value, h, mi, s, ms);
  if (h >= 24) h = 23, mi = 59, s = 59;
  return QTime(h, mi, s);
}

// The alarm check's view of the reminder. IsOpen follows the RingAlarmForm pointer, so it depends
// on ShowAlarmReminder setting and clearing that pointer around the dialog.
class ReminderWindow final : public AlarmReminder {
 public:
  bool IsOpen() override { return RingAlarmForm != nullptr; }
  void Show(const AlarmRec& alarm) override { ShowAlarmReminder(alarm); }
};

ReminderWindow gReminderWindow;

}  // namespace

// ---------------------------------------------------------------------------
// Reminder.

TRingAlarmForm::TRingAlarmForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RingAlarmForm");
  setWindowTitle("Reminder : Alarm Activated");
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel("alarm set for :", this);
  Label1->setObjectName("Label1");
  TimeDateLabel = new QLabel(this);
  TimeDateLabel->setObjectName("TimeDateLabel");
  AlarmLabel1 = new QLabel(this);
  AlarmLabel1->setObjectName("AlarmLabel1");
  AlarmLabel1->setTextFormat(Qt::PlainText);
  CheckBox1 = new QCheckBox("Disable Alarm", this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setToolTip("disable the bell");
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setToolTip("Remark : daily alarms are automatically re-activated");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(TimeDateLabel, 0, 1);
  grid->addWidget(AlarmLabel1, 1, 0, 1, 2);
  grid->addWidget(CheckBox1, 2, 0);
  grid->addWidget(BitBtn1, 2, 1);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The interval is 5 seconds, and the first sound also waits for the first tick.
  Timer1->setInterval(5000);
  connect(Timer1, &QTimer::timeout, this, &TRingAlarmForm::Timer1Timer);
  SoundFile = paths::ProgramOrShippedFile(AlarmSoundFile);
  // Without the sound file the timer is not started and PlayerEnabled stays false: the reminder
  // then shows silently.
  if (tf::FileExists(SoundFile)) {
    PlayerEnabled = true;
    Timer1->start();
  }
}

void TRingAlarmForm::ShowAlarm(const AlarmRec& alarm) {
  AlarmLabel1->setText(ToQ(alarm.text));
  TimeDateLabel->setText(ToQ(AlarmWhenText(alarm.when)));
}

// Runs on each timer tick. Ticking CheckBox1 silences this window from the next tick on; it does
// not stop a sound already playing and is not written to the alarm.
void TRingAlarmForm::Timer1Timer() {
  // Rings again only once the last sound has ended.
  if (PlayerEnabled && !CheckBox1->isChecked() && !sys::SoundPlaying()) sys::PlaySound(SoundFile);
}

void ShowAlarmReminder(const AlarmRec& alarm) {
  const AlarmRec copy = alarm;
  TRingAlarmForm form;
  // Set before the dialog runs, since RunDialog handles events until the window closes and IsOpen
  // has to be true meanwhile. It is cleared afterwards because form is a local object and the
  // pointer would dangle.
  RingAlarmForm = &form;
  form.ShowAlarm(copy);
  RunDialog(form);
  RingAlarmForm = nullptr;
}

void UseAlarmReminderWindow() { InstallAlarmReminder(&gReminderWindow); }

// ---------------------------------------------------------------------------
// Date and time picker.

TTimeDateForm::TTimeDateForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TimeDateForm");
  setWindowTitle("Set Alarm");
  auto* grid = new QGridLayout(this);
  MonthCalendar1 = new QCalendarWidget(this);
  MonthCalendar1->setObjectName("MonthCalendar1");
  MonthCalendar1->setToolTip("click on the month or year to modify it");
  DateTimePicker1 = new QTimeEdit(this);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setDisplayFormat("HH:mm:ss");
  DateTimePicker1->setToolTip("select hh, mm or ss and use arrows to modify");
  auto* timeLabel = new QLabel("Time", this);
  timeLabel->setObjectName("Label1");
  auto* forLabel = new QLabel("Set alarm for :", this);
  forLabel->setObjectName("Label2");
  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setTextFormat(Qt::PlainText);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  grid->addWidget(forLabel, 0, 0);
  grid->addWidget(Label3, 0, 1);
  grid->addWidget(MonthCalendar1, 1, 0, 1, 2);
  grid->addWidget(timeLabel, 2, 0);
  grid->addWidget(DateTimePicker1, 2, 1);
  grid->addWidget(OKButton, 3, 0);
  grid->addWidget(CancelButton, 3, 1);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Start from the present local time; LoadAlarm relies on this and leaves it in place for an
  // alarm without a time.
  const TDateTime now = clk::NowLocal();
  MonthCalendar1->setSelectedDate(ToQDate(now));
  DateTimePicker1->setTime(ToQTime(now));
}

void TTimeDateForm::LoadAlarm(const AlarmRec& alarm) {
  if (alarm.when != -1.0) {
    MonthCalendar1->setSelectedDate(ToQDate(alarm.when));
    DateTimePicker1->setTime(ToQTime(alarm.when));
  }
  Label3->setText(ToQ(alarm.text));
}

// Only alarm.when is written, with milliseconds 0. If the date and time cannot be encoded, it
// keeps its old value.
void TTimeDateForm::StoreAlarmTime(AlarmRec& alarm) {
  const QDate d = MonthCalendar1->selectedDate();
  const QTime t = DateTimePicker1->time();
  TDateTime when = 0;
  if (dt::TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0, when)) alarm.when = when;
}

// ---------------------------------------------------------------------------
// Alarm editor.

TAlarmForm::TAlarmForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AlarmForm");
  setWindowTitle("Set the Alarm (local time)");
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    const int n = i + 1;
    // Each alarm takes three grid rows: i = 1 starts at row 3 and uses 3, 4 and 5. Together they
    // fill rows 0 to 8, which is why OK and Cancel sit in row 9.
    const int r = i * 3;
    auto* title = new QLabel(Numbered("alarm nr ", n), this);
    title->setObjectName(Numbered("AlarmLabel", n));
    TimeDate[i] = new QLineEdit(this);
    TimeDate[i]->setObjectName(Numbered("TimeDate", n));
    // Read-only, so that the text comes from AlarmWhenText and not from typing; a double click
    // caught by the event filter opens the picker instead.
    TimeDate[i]->setReadOnly(true);
    TimeDate[i]->setToolTip("double click to modify");
    TimeDate[i]->installEventFilter(this);
    AlarmMessage[i] = new QLineEdit(this);
    AlarmMessage[i]->setObjectName(Numbered("AlarmMessage", n));
    auto* progLabel = new QLabel("Execute program :", this);
    progLabel->setObjectName(Numbered("ProgLabel", n));
    ProgNameEdit[i] = new QLineEdit(this);
    ProgNameEdit[i]->setObjectName(Numbered("ProgNameEdit", n));
    ProgNameEdit[i]->setReadOnly(true);
    ProgNameEdit[i]->installEventFilter(this);
    ProgNameEdit[i]->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->setObjectName(Numbered("PopupMenu", n));
    QAction* clear = menu->addAction("clear");
    clear->setObjectName(Numbered("ClearTask", n));
    // n is captured by value, as the loop variable is gone when the menu is used. The slots count
    // rows from 1, the arrays from 0.
    connect(clear, &QAction::triggered, this, [this, n] { ClearTask(n); });
    QAction* modify = menu->addAction("modify");
    modify->setObjectName(Numbered("SelectTask", n));
    connect(modify, &QAction::triggered, this, [this, n] { SelectTask(n); });
    connect(ProgNameEdit[i], &QWidget::customContextMenuRequested, this,
            [this, menu, i](const QPoint& p) { menu->popup(ProgNameEdit[i]->mapToGlobal(p)); });
    SpeedButton[i] = new QToolButton(this);
    SpeedButton[i]->setObjectName(Numbered("SpeedButton", n));
    SpeedButton[i]->setText("...");
    SpeedButton[i]->setToolTip("select a task");
    connect(SpeedButton[i], &QToolButton::clicked, this, [this, n] { SelectTask(n); });
    CheckBox[i] = new QCheckBox("activated", this);
    CheckBox[i]->setObjectName(Numbered("CheckBox", n));
    CheckBox[i]->setToolTip("non daily alarms are deactivated after expired date");
    DailyBox[i] = new QCheckBox("daily", this);
    DailyBox[i]->setObjectName(Numbered("DailyBox", n));
    DailyBox[i]->setToolTip("if activated daily alarms are automatically re-activated");

    grid->addWidget(title, r, 0);
    grid->addWidget(TimeDate[i], r, 1);
    grid->addWidget(CheckBox[i], r, 2);
    grid->addWidget(DailyBox[i], r, 3);
    grid->addWidget(AlarmMessage[i], r + 1, 0, 1, 4);
    grid->addWidget(progLabel, r + 2, 0);
    grid->addWidget(ProgNameEdit[i], r + 2, 1, 1, 2);
    grid->addWidget(SpeedButton[i], r + 2, 3);
  }
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  grid->addWidget(OKButton, 9, 2);
  grid->addWidget(CancelButton, 9, 3);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Handles double clicks on the two read-only fields of each row. Returning true ends the event
// there, so the line edit does not also select a word; other events go on to QDialog.
bool TAlarmForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 3; ++i) {
      if (watched == TimeDate[i]) {
        TimeDateDblClick(i + 1);
        return true;
      }
      if (watched == ProgNameEdit[i]) {
        SelectTask(i + 1);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// lastFired has no control here and stays in the caller's records, so StoreAlarms needs the same
// records in the same order.
void TAlarmForm::LoadAlarms(const AlarmRec& alarm1, const AlarmRec& alarm2, const AlarmRec& alarm3) {
  const AlarmRec* alarms[3] = {&alarm1, &alarm2, &alarm3};
  for (int i = 0; i < 3; ++i) {
    const AlarmRec& a = *alarms[i];
    TimeDate[i]->setText(ToQ(AlarmWhenText(a.when)));
    AlarmMessage[i]->setText(ToQ(a.text));
    ProgNameEdit[i]->setText(PathToQ(a.task));
    CheckBox[i]->setChecked(a.active);
    DailyBox[i]->setChecked(a.daily);
  }
}

// Copies row i (0 to 2) into the alarm. The parsed time is compared with the one held before, so
// that an alarm whose time did not change keeps its lastFired.
void TAlarmForm::Store(int i, AlarmRec& alarm) {
  alarm.active = CheckBox[i]->isChecked();
  alarm.daily = DailyBox[i]->isChecked();
  alarm.text = FromQ(AlarmMessage[i]->text());
  alarm.task = PathFromQ(ProgNameEdit[i]->text());
  // A text that does not read back keeps the alarm's time; a new time may
  // fire again.
  const TDateTime before = alarm.when;
  ParseAlarmWhen(FromQ(TimeDate[i]->text()), alarm.when);
  if (alarm.when != before) alarm.lastFired = -1.0;
}

void TAlarmForm::StoreAlarms(AlarmRec& alarm1, AlarmRec& alarm2, AlarmRec& alarm3) {
  Store(0, alarm1);
  Store(1, alarm2);
  Store(2, alarm3);
}

void TAlarmForm::TimeDateDblClick(int row) {
  if (row < 1 || row > 3) return;
  const int i = row - 1;
  AlarmRec alarm;
  alarm.text = FromQ(AlarmMessage[i]->text());
  // A field that does not parse counts as no time, so the picker opens at the present time.
  if (!ParseAlarmWhen(FromQ(TimeDate[i]->text()), alarm.when)) alarm.when = -1.0;
  TTimeDateForm picker(this);
  picker.LoadAlarm(alarm);
  // On Cancel the field keeps its text. On OK the new time goes into the field only; the alarm
  // here is a scratch record, and the real one changes in Store.
  if (RunDialog(picker) == QDialog::Accepted) {
    picker.StoreAlarmTime(alarm);
    TimeDate[i]->setText(ToQ(AlarmWhenText(alarm.when)));
  }
}

void TAlarmForm::SelectTask(int row) {
  if (row < 1 || row > 3) return;
  prompt::FileChoice choice;
  choice.caption = "select a task";
  // Programs here rarely carry an extension: all files are offered too.
  choice.filter = "tasks (*.exe *.com *.bat)|*.EXE;*.COM;*.BAT|all files (*)|*";
  choice.defaultExt = "EXE";
  choice.folder = paths::ProgramDir();
  // A typed name can be a file that is not there, so existence is checked; a cancelled or missing
  // choice leaves the old task in place.
  if (prompt::Current()->OpenFile(choice) && tf::FileExists(choice.fileName))
    ProgNameEdit[row - 1]->setText(PathToQ(choice.fileName));
}

// Clears the field only; the alarm's task changes when Store runs.
void TAlarmForm::ClearTask(int row) {
  if (row >= 1 && row <= 3) ProgNameEdit[row - 1]->clear();
}
