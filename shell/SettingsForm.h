// The settings dialog "Program Settings": folders and start-up switches, the
// update site, the default chart layers, the start of the route simulation
// and the list of MySQL servers with a connection check. There is no Cancel:
// whoever runs it stores it whenever it closes.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/MySql.h"
#include "core/Unitlib.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

// Why "Store" refuses a new alias: "" when it may be added. aliases are the
// existing ones.
std::string ServerAliasFault(const std::string& alias, const std::vector<std::string>& aliases);

class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingsForm(QWidget* parent = nullptr);
  ~TSettingsForm() override;

  void LoadSettings();
  void LoadSimulation();
  void StoreSettings();

  // Handlers.
  void SpeedButton1Click();
  void SpeedButton2Click();
  void BitBtn2Click();
  void UpdateComboChange(int index);
  void UpdateComboExit();
  void UpdateComboDblClick();
  void LATDegEditChange();
  void LATDegEditExit();
  void LONDegEditChange();
  void LONDegEditExit();
  void LATMinEditChange();
  void LATMinEditExit();
  void LONMinEditChange();
  void LONMinEditExit();
  void speedEditExit();
  void courseEditExit();
  void NameEditExit();
  void WayPointButtonClick();
  void Button1Click();
  void aSQLServerComboBoxChange();
  void NewSpeedButtonClick();
  void DelSpeedButtonClick();
  void BitBtn3Click();
  void databasecomboboxChange(int index);
  void CheckMySQLSpeedButtonClick();
  void PageControl1Change();

  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildGeneral();
  QWidget* BuildUpdater();
  QWidget* BuildLayers(int first, const char* note);
  QWidget* BuildSimulation();
  QWidget* BuildMySql();
  void ExitCheck(QObject* watched);
  void FocusNext(QObject* watched);
  void ChooseFolder(std::string& folder, QLineEdit* edit, const std::string& caption);
  void FillPosition(const std::string& name, const PositionRec& pos);
  TSQLlogin EntryFromEdits(const std::string& alias) const;
  void ReleaseSession();

  QTabWidget* PageControl1 = nullptr;
  // General settings.
  QLineEdit* WorkingDirEdit = nullptr;
  QLineEdit* ChartDirEdit = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  // Internet updater.
  QComboBox* UpdateCombo = nullptr;
  QLineEdit* IniFileEdit = nullptr;
  QLineEdit* UpdaterEdit = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QCheckBox* wwwUpdateCheckbox = nullptr;
  // Layers: CheckBox4..7 raster chart, CheckBox8..11 line chart.
  QCheckBox* LayerBoxes[8] = {};
  // Simulation.
  QLineEdit* NameEdit = nullptr;
  QToolButton* WayPointButton = nullptr;
  QLineEdit* LATDegEdit = nullptr;
  QLineEdit* LATMinEdit = nullptr;
  QGroupBox* NSRadioGroup = nullptr;
  QRadioButton* nsN = nullptr;
  QRadioButton* nsS = nullptr;
  QLineEdit* LONDegEdit = nullptr;
  QLineEdit* LONMinEdit = nullptr;
  QGroupBox* EWRadioGroup = nullptr;
  QRadioButton* ewE = nullptr;
  QRadioButton* ewW = nullptr;
  QLineEdit* speedEdit = nullptr;
  QLineEdit* courseEdit = nullptr;
  QPushButton* Button1 = nullptr;
  // MySQL server.
  QComboBox* aSQLServerComboBox = nullptr;
  QToolButton* NewSpeedButton = nullptr;
  QToolButton* DelSpeedButton = nullptr;
  QGroupBox* ServerGroupBox = nullptr;
  QLineEdit* AliasEdit = nullptr;
  QLineEdit* HostEdit = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswdEdit = nullptr;
  QLabel* databaseLabel = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QGroupBox* CheckGroupBox = nullptr;
  QToolButton* CheckMySQLSpeedButton = nullptr;
  QComboBox* databasecombobox = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanels[2] = {};
  QPushButton* BitBtn1 = nullptr;

  bool newServer_ = false;
  bool serverDeleted_ = false;
  bool inExitCheck_ = false;
  // The entries in the order of the aliases (entry i is combo item i + 1).
  std::vector<TSQLlogin> serveroptions;
  // The dialog's own session; it lets go of the client library at close.
  TSQLdata session_;
};

// "Options" -> "Settings": the dialog loaded, run and stored.
void Settings1Click(QWidget* parent = nullptr);
