// The "GRIB File Loader" window over GribLoaderLogic: the region list, the
// status of the download and the buttons shown after it.
#pragma once

#include <QDialog>
#include <cstdint>

#include "grib/GribLoad.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TGribLoaderForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGribLoaderForm(QWidget* parent = nullptr);
  ~TGribLoaderForm() override;

  void FormCreate();
  void FormDestroy();
  // The clicked row, -1 for none.
  void ListBox1Click(int32_t row);
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();

  GribLoaderLogic Logic;

  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QPushButton* BitBtn4;
  QLabel* Label4;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QProgressBar* ProgressBar1;
  QListWidget* ListBox1;

  // Refuses to close while a download runs.
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowView();
};

// "Load GRIB file" (of the main window and both charts): the loader, modal;
// when it loaded or deleted the forecast, the open charts are refreshed.
void RunGribLoader(QWidget* parent);
// "Clear GRIB data": DeleteGribData, and the open charts refreshed when the
// forecast went.
void ClearGribData();
// "Show current data": the details of the loaded forecast, or the question
// whether to download one.
void ShowCurrentGribData(QWidget* parent);
