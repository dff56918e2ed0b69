// The logbook note window: edits one note of the ship's log with its
// photograph and video, and keeps it in step with the server's notes table.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "core/MySql.h"
#include "core/dd_lognotes.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimeEdit;
class QTimer;
class LogbookMediaControls;

// The integer edits: a text that is no integer gives "integer value
// expected", a complete integer below 0 "positive value expected!"; both
// become "0". True when kept.
bool CheckIntegerText(std::string& text, std::string& error);
// Leaving: empty or no integer becomes "0".
std::string IntegerExitText(const std::string& text);

class TLogbooknote : public QDialog {
  Q_OBJECT
 public:
  explicit TLogbooknote(QWidget* parent = nullptr);
  ~TLogbooknote() override;

  bool SetLogin(const TSQLlogin& login, bool start, TDateTime dayDate);
  void SetNote(const TLogNoteRec* note, bool timeEditable);
  bool GetNote(TLogNoteRec& record);

  void ShowNote();
  void CheckTime();
  bool Connect();
  void PullDayNotes(bool asking);
  bool NoteChanged(const TLogNoteRec& record) const;
  std::string ServerIdForTime(TDateTime time) const;
  bool UploadNote(const TLogNoteRec& record);
  void Timer1Timer();
  void BitBtn1Click();
  void DateTimePicker2CloseUp();
  void wpEditMouseDown();
  void RealEditChange(QLineEdit* edit);
  void RealEditExit(QLineEdit* edit);
  void IntegerEditChange(QLineEdit* edit);
  void IntegerEditExit(QLineEdit* edit);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void Image1Click();
  bool FormCloseQuery();
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  bool DateAccepted = true;
  bool Connected = false;
  bool NewNoteMode = false;
  std::vector<std::string> ServerNotes;
  TSQLdata Session;

  QDateEdit* DateTimePicker1;
  QTimeEdit* DateTimePicker2;
  QComboBox* ComboBox3;
  QLineEdit* wpEdit;
  QPlainTextEdit* opmerkingenMemo;
  QLineEdit* headingEdit;
  QLineEdit* LogEdit;
  QLineEdit* SpeedEdit;
  QLineEdit* depthEdit;
  QLineEdit* windspeedEdit;
  QLineEdit* winddireEdit;
  QLineEdit* baroEdit;
  QLineEdit* tidalspeedEdit;
  QLineEdit* tidalDireEdit;
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  LogbookMediaControls* Media;
  QPushButton* BitBtn1;
  QStatusBar* StatusBar;
  QLabel* StatusPanel[3];
  QListWidget* DataBaseListBox;
  QTimer* Timer1;

 private:
  TLogNoteRec note_;
};

// The instance the program creates at start-up; creating it loads the MySQL
// client library, so a missing library is reported then.
extern QPointer<TLogbooknote> Logbooknote;
TLogbooknote* CreateLogbooknote(QWidget* owner);
