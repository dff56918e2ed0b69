// The logbook day window: edits one day of the ship's log, its photograph
// and video (copied into the media folder and uploaded), and keeps the day
// in step with the MySQL server's logbook when a server is chosen.
#pragma once

#include <QDate>
#include <QDialog>
#include <QToolButton>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/MySql.h"
#include "core/dd_shipslog.h"

class QBoxLayout;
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
class QWidget;

// TDateTime <-> QDate / QTime for the pickers.
QDate DateOfDay(TDateTime day);
TDateTime DayOfDate(const QDate& date);

// The photograph shown for a stored name in its media folder: its small
// copy, else the large file (a picture the small copy could not be made of);
// for a name whose files are gone, the large file's path, so the reader says so.
std::string StoredPhotoShown(const std::string& folder, const std::string& picture);
// "Photo not shown: " + why, where a photograph that cannot be read would be.
std::string PhotoNotShownText(const std::string& why);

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
  // The bases the record keeps for PhotoPath and VideoPath.
  std::string PictureName() const;
  std::string VideoName() const;
  // At the save: a photograph or video chosen for another month than the
  // day saved is moved into the day's media folder (a file this window
  // copied) or copied there (a file chosen in place), and uploaded there.
  void FollowDate(TDateTime day);

 private:
  // The path ShowStored set and the stored base it came from.
  std::pair<std::string, std::string> storedPhoto_, storedVideo_;
  // The files this window wrote into a media folder (to move, not copy).
  std::string madePhoto_, madeSmallCopy_, madeVideo_;
};

// The controls and steps the day and note windows build and run alike.
namespace logbookui {
QLineEdit* Edit(QWidget* parent, const char* name, const char* hint = nullptr);
// '"' becomes "'".
std::string NoQuotes(std::string text);

// A list's index from a stored code (the first item outside the list), and back.
void SetIndex(QComboBox* box, int code);
uint8_t IndexOf(const QComboBox* box);
// The day in the caption, "dd MMM yyyy".
std::string CaptionDate(TDateTime day);
// At the foot of outer: the Save button, the status bar with its three
// panels; and the hidden list of the server's databases.
void BuildFoot(QWidget* window, QBoxLayout* outer, QPushButton*& save, QStatusBar*& bar, QLabel* (&panels)[3],
               QListWidget*& list);
// Loads the client library for session: "MySQL Client " + its version in
// panel, else its error.
void LoadClient(TSQLdata& session, QLabel* panel);
// Logs session in, shows the connection in the bar, its panels and the
// list, and an error met; true when the log is there.
bool Connect(TSQLdata& session, QStatusBar* bar, QLabel* const (&panels)[3], QListWidget* list);
// An amount edit while typed in and when left.
void AmountChanged(QLineEdit* edit);
void AmountLeft(QLineEdit* edit);

// The four media buttons and the video to the window's handlers.
template <class Window>
void ConnectMediaButtons(LogbookMediaControls* media, Window* window) {
  QObject::connect(media->SpeedButton1, &QToolButton::clicked, window, &Window::SpeedButton1Click);
  QObject::connect(media->SpeedButton2, &QToolButton::clicked, window, &Window::SpeedButton2Click);
  QObject::connect(media->SpeedButton3, &QToolButton::clicked, window, &Window::SpeedButton3Click);
  QObject::connect(media->SpeedButton4, &QToolButton::clicked, window, &Window::SpeedButton4Click);
  QObject::connect(media->Image1, &QToolButton::clicked, window, &Window::Image1Click);
}
}  // namespace logbookui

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
