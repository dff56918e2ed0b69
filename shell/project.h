// The project dialog "Database Data": name, files, remark and start-up action.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TProjectForm : public QDialog {
  Q_OBJECT
 public:
  explicit TProjectForm(QWidget* parent = nullptr);

  void LoadProjectData();
  // Returns the chart-changed flag.
  bool StoreProjectData();

  QLineEdit* Edit1;  // name
  QLineEdit* Edit2;  // project file
  QLineEdit* Edit3;  // data file
  QLineEdit* Edit6;  // track file
  QLineEdit* Edit7;  // logbook file
  QLineEdit* Edit4;  // "Digital Chart"
  QLineEdit* Edit5;  // "Bitmap Chart"
  QLineEdit* ChartNameEdit;
  QLineEdit* MapNameEdit;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton4;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QLabel* n_uploadLabel;
  QPlainTextEdit* RemarkMemo;
  QGroupBox* RadioGroup1;
  QButtonGroup* RadioItems;
  QPushButton* OKButton;
  QPushButton* CancelButton;

  bool ChartChanged = false;
  bool MapChanged = false;

 public slots:
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Button1Click();
  void Button3Click();
  void Button4Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void Button2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowUploadCount();
};

// The upload count text: "n.a.n." without an open project or waypoints.
std::string UploadCountText();
// The start-up item for a start-up action, and back (the last item is -1).
int StartupItem(int32_t startup);
int32_t StartupAction(int item);
