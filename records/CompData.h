// The data comparison window: the project's waypoints against those of
// another data file or of table waypoint on the MySQL server.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class SqlPointNames;
class TWayPointClass;

// Options of the third list.
enum CompareOption : int32_t {
  CompareMissing = 0,    // not in the second list
  CompareDifferent = 1,  // in both, not equal
  CompareIdentical = 2,  // in both, equal in every field
};

// The names of the project's waypoints that the option lists. With the
// project's server names (second list read from the server), a point whose
// name the second list lacks is compared with the row of its server name
// (the name it was uploaded under), as the server import takes that row.
std::vector<std::string> CompareList(TWayPointClass* project, TWayPointClass* second, int32_t option,
                                     const SqlPointNames* serverNames = nullptr);

class TDataCompareForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDataCompareForm(QWidget* parent = nullptr);
  ~TDataCompareForm() override;

  void Prepare();
  void NorthSpeedButtonClick();
  void SpeedButton1Click();
  void ListBox1Click();
  void ListBox2Click();
  void copy1Click();
  void paste1Click();
  void print1Click();
  void RadioGroup1Click();

  int32_t Option() const { return option_; }

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QListWidget* ListBox1;
  QListWidget* ListBox2;
  QListWidget* ListBox3;
  QToolButton* NorthSpeedButton;
  QToolButton* SpeedButton1;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QGroupBox* RadioGroup1;
  QRadioButton* RadioButtons[3];
  QMenu* PopupMenu1;
  QAction* CopyAction;
  QAction* DeleteAction;
  QAction* PrintAction;
  QPushButton* CloseButton;
  QStatusBar* StatusBar;
  QLabel* StatusPanels[3];

 private:
  void FillSecondList();
  void BuildThirdList();
  void AskAbout(const std::string& verb, const std::string& answer);

  int32_t option_ = CompareIdentical;
  QButtonGroup* radioGroup_;
  // The project's server names while the second list is the server's.
  std::unique_ptr<SqlPointNames> serverNames_;
};

// The main window's command "Compare Data".
void CompareData1Click(QWidget* parent);
