// The logbook day window: edits one day of the ship's log, its photograph
// and video (copied into the media folder and uploaded), and keeps the day
// in step with the MySQL server's logbook when a server is chosen.
#pragma once

#include <QDate>
#include <QDialog>
#include <string>
#include <vector>

#include "core/MySql.h"
#include "core/dd_shipslog.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;

// TDateTime <-> QDate / QTime for the pickers.
QDate DateOfDay(TDateTime day);
TDateTime DayOfDate(const QDate& date);

// The photograph and video controls that the day and note windows share.
class LogbookMediaControls {
 public:
  // Builds the controls into area (absolute positions); videoTitleName is
  // the object name of the video title edit.
  LogbookMediaControls(QWidget* area, const char* videoTitleName);

  QFrame* fotoPanel;
  QLabel* pictureImage;
  QLineEdit* pictitelEdit;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton4;
  QFrame* VideoPanel;
  QToolButton* Image1;
  QLineEdit* videoTitle;
  std::string PhotoPath;
  std::string VideoPath;

  // Shows the stored photograph (its small copy) and video of a day.
  void ShowStored(TDateTime day, const std::string& picture, const std::string& pictitle, const std::string& video,
                  const std::string& videotitle);
  // The choices of the four buttons, with the day giving the media folders.
  void ChoosePhoto(TDateTime day);
  void RemovePhoto();
  void ChooseVideo(TDateTime day);
  void RemoveVideo();
  void OpenVideo();
  // Loads and lays out the picture at path; false (hidden) when it cannot be read.
  bool ShowPicture(const std::string& path);
  void ShowVideoIcon(const std::string& path);
  // The buttons follow a running upload.
  void EnableButtons(bool enabled);
};

class Tlogbookday : public QDialog {
  Q_OBJECT
 public:
  explicit Tlogbookday(QWidget* parent = nullptr);
  ~Tlogbookday() override;

  bool SetLogin(const TSQLlogin& login, bool start);
  void SetDay(const TShipslogRec* day, bool dateEditable);
  bool GetDay(TShipslogRec& record);

  // Operations and handlers, public for the tests.
  void ShowDay();
  void CheckDate();
  bool Connect();
  void PullFromServer();
  bool DayChanged(const TShipslogRec& record) const;
  bool DayOnServer(TDateTime date) const;
  bool UploadDay(const TShipslogRec& record);
  void Timer1Timer();
  void BitBtn1Click();
  void DateTimePicker1Change();
  void DateTimePicker1CloseUp();
  void AmountEditChange(QLineEdit* edit);
  void AmountEditExit(QLineEdit* edit);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void Image1Click();
  // The closing check: the date rule and the time texts. True when the window may close.
  bool FormCloseQuery();
  void done(int result) override;

  bool DateAccepted = true;
  bool Connected = false;
  bool NewDayMode = false;
  std::vector<std::string> ServerDays;
  TSQLdata Session;

  QDateEdit* DateTimePicker1;
  QLineEdit* VanEdit;
  QLineEdit* NaarEdit;
  QLineEdit* standaardhavenEdit;
  QLineEdit* HWEdit;
  QLineEdit* zonopkomstEdit;
  QLineEdit* zonondergangEdit;
  QPlainTextEdit* opmerkingenMemo;
  QPlainTextEdit* weerbeeldMemo;
  QPlainTextEdit* etenMemo;
  QLineEdit* havengeldEdit;
  QLineEdit* motorurenEdit;
  QLabel* Label9;
  QComboBox* waterBBComboBox;
  QComboBox* waterSBComboBox;
  QComboBox* PetroleumComboBox;
  QComboBox* GasComboBox;
  QComboBox* startAccuComboBox;
  QComboBox* LichtAccuComboBox;
  QLineEdit* dieselEdit;
  QLabel* waterSBLabel;
  QLabel* PetroleumLabel;
  QWidget* Panel;
  LogbookMediaControls* Media;
  QPushButton* BitBtn1;
  QStatusBar* StatusBar;
  QLabel* StatusPanel[3];
  QListWidget* DataBaseListBox;
  QTimer* Timer1;

 private:
  TShipslogRec day_;
  bool filling_ = false;
};

// The water-tank rule: before 2013-08-05 two water tanks and petroleum.
bool TwoWaterTanks(TDateTime day);

// The amount edits: a number below 0 gives "positive value expected!", a
// text that is no number "Digit value expected"; both become "0.0". The
// text is normalised ("," to "."). True when it was kept.
bool CheckAmountText(std::string& text, std::string& error);
// Leaving: empty or no number becomes "0.0".
std::string AmountExitText(const std::string& text);
