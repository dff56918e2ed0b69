// The polar data window: the records of PolarRecords in a grid, newest first.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "records/RecordFormats.h"

class QPushButton;
class QTableWidget;
class QTabWidget;
class TPolarClass;

using PolarGridRow = std::array<std::string, 6>;
// index, app wind angle, wind speed, boat speed, sailplan, received; newest
// record first. Empty without a store.
std::vector<PolarGridRow> PolarGridRows(const TPolarClass* store);

class TPolarDataForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPolarDataForm(QWidget* parent = nullptr);

  void FillGrid();
  void CloseBtnClick();

  QTabWidget* PageControl1;
  QTableWidget* StringGrid1;
  QPushButton* CloseBtn;
};
