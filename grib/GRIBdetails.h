// "GRIB details : " - every node of one forecast time of the loaded forecast
// with its wind components, speed, direction and force.
#pragma once

#include <QDialog>
#include <QListWidgetItem>
#include <cstdint>
#include <string>

#include "core/DateTime.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

// A line of a sorted forecast list, in the order of GribForecastBefore by
// the valid time it is given.
class GribForecastItem : public QListWidgetItem {
 public:
  GribForecastItem(const QString& text, TDateTime orderTime);
  bool operator<(const QListWidgetItem& other) const override;
};

class TGRIBForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGRIBForm(QWidget* parent = nullptr);

  // Fills the dialog from CurrentGrib (nothing without one).
  void DisplayGribData();
  void SetColumnLabels(const std::string& name1, const std::string& name2);
  void FormCreate();
  void ListBox1Click();
  void CheckBox1Click();

  int32_t Units = 0;  // 0 m/s, 1 knots
  double BaseDateTime = 0;

  QLabel* TypeLabel;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* FieldCountLabel;
  QLabel* Label17;
  QLabel* YearLabel;
  QLabel* DateLabel;
  QLabel* TimeLabel;
  QLabel* ForecastLabel;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QListWidget* ListBox1;
  QCheckBox* CheckBox1;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QPlainTextEdit* Memo1;
};
