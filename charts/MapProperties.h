// The chart properties dialog: a chart's descriptive data and its neighbour
// links. The caller supplies a copy of the record and stores it back after the
// dialog closes.
#pragma once

#include <QDialog>
#include <string>

#include "core/MapRec.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTabWidget;

// The image path on one line, or split after the last "/" among its first
// 50 characters (both parts) when longer; with no "/" there, second is empty
// and split false.
bool SplitPathText(const std::string& path, size_t limit, std::string& first, std::string& second);
// "BMP" for "x.bmp"; "unknown" unless the extension has four characters.
std::string ImageTypeText(const std::string& path);
// The choice of a chart file for a link: the chosen path when it is a chart
// inside ChartDir (compared exactly), else the current path (after the
// message for a file outside).
std::string CheckedChartChoice(const std::string& current, const std::string& chosen);
// The file dialog for a link or a frame, then CheckedChartChoice.
std::string PickChartFileFrom(const std::string& current);

class TMapPropertiesForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMapPropertiesForm(QWidget* parent = nullptr);
  ~TMapPropertiesForm() override;

  void LoadFromMapRec(const MapRec& map);
  void StoreToMapRec(MapRec& map) const;
  std::string PickChartFile(const std::string& current);

  QTabWidget* PageControl1;
  QLabel* NameLabel;
  QLabel* NameLabel2;
  QPlainTextEdit* DescriptionMemo;
  QLabel* PixelSizeLabel;
  QLabel* TypeLabel;
  QLabel* SizeLabel;
  QLabel* Label10;
  QLabel* Label12;
  QButtonGroup* ZoomRadioGroup;
  QLabel* Label24;
  QComboBox* ComboBox1;
  QPlainTextEdit* NoteMemo;
  QLineEdit* YearEdit;
  QLineEdit* RevisionEdit;
  QComboBox* ChartDatumComboBox;
  QLineEdit* ChartLabelEdit;
  QPushButton* OKButton;
  QLineEdit* NorthEdit;
  QLineEdit* SouthEdit;
  QLineEdit* EastEdit;
  QLineEdit* WestEdit;
  QLineEdit* OverSailorEdit;
  QPushButton* NorthButton;
  QPushButton* SouthButton;
  QPushButton* EastButton;
  QPushButton* WestButton;
  QPushButton* OverSailorButton;
};

extern TMapPropertiesForm* MapPropertiesForm;
