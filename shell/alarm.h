// The alarm windows: the reminder that rings the bell, the editor of the
// three alarms, and the date and time picker.
#pragma once

#include <QDialog>
#include <array>

#include "core/AlarmRec.h"

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class QToolButton;

// The reminder window (caption "Reminder : Alarm Activated").
class TRingAlarmForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRingAlarmForm(QWidget* parent = nullptr);
  void ShowAlarm(const AlarmRec& alarm);

  QLabel* AlarmLabel1;
  QLabel* TimeDateLabel;
  QLabel* Label1;
  QCheckBox* CheckBox1;
  QPushButton* BitBtn1;
  QTimer* Timer1;
  bool PlayerEnabled = false;
  std::string SoundFile;

 public slots:
  void Timer1Timer();
};

// The open reminder window, or null.
extern TRingAlarmForm* RingAlarmForm;

// Shows the reminder for a copy of the alarm modally.
void ShowAlarmReminder(const AlarmRec& alarm);
// Makes the alarm check show its reminders in this window.
void UseAlarmReminderWindow();

// The date and time picker (caption "Set Alarm").
class TTimeDateForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTimeDateForm(QWidget* parent = nullptr);
  void LoadAlarm(const AlarmRec& alarm);
  void StoreAlarmTime(AlarmRec& alarm);

  QCalendarWidget* MonthCalendar1;
  QTimeEdit* DateTimePicker1;
  QLabel* Label3;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

// The alarm editor (caption "Set the Alarm (local time)").
class TAlarmForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAlarmForm(QWidget* parent = nullptr);
  void LoadAlarms(const AlarmRec& alarm1, const AlarmRec& alarm2, const AlarmRec& alarm3);
  void StoreAlarms(AlarmRec& alarm1, AlarmRec& alarm2, AlarmRec& alarm3);

  // Row i (0..2) holds the controls named ...1 .. ...3.
  std::array<QLineEdit*, 3> TimeDate{};
  std::array<QLineEdit*, 3> AlarmMessage{};
  std::array<QLineEdit*, 3> ProgNameEdit{};
  std::array<QToolButton*, 3> SpeedButton{};
  std::array<QCheckBox*, 3> CheckBox{};
  std::array<QCheckBox*, 3> DailyBox{};
  QPushButton* OKButton;
  QPushButton* CancelButton;

 public slots:
  // Row 1..3.
  void TimeDateDblClick(int row);
  void SelectTask(int row);
  void ClearTask(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Store(int i, AlarmRec& alarm);
};
