// The sentence test tool: sample lines of "sentence.ini" for a GPS type,
// each clicked line's report in a message box, and in test mode the
// built-in self-test. The reports are built by link/SentenceReport.
#pragma once

#include <QDialog>

#include "link/SentenceReport.h"

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class TSentenceForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSentenceForm(QWidget* parent = nullptr);

  QGroupBox* RadioGroup1;
  QButtonGroup* RadioButtons;  // ids 1..5, the device types
  QListWidget* ListBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QTimer* Timer1;

  // The steps of opening: a new run, the type of the GPS link, the samples
  // loaded by the timer.
  void FormShow();
  // Reads the section of the chosen type into the list; offers to create a
  // missing file.
  void LoadSamples();
  void ListBox1Click(QListWidgetItem* item);
  void Button2Click();
  // The chosen type (1..5), or 0 when none is chosen.
  int32_t ChosenType() const;

  SelfTestState State;

 private:
  void StartLoad();
};

// Opens the tool modally.
void ShowSentenceForm(QWidget* parent);
