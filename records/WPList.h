// The waypoint picker: one waypoint of CurrentWaypoints, or one chart point of
// ChartPoints, chosen by first letter.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dd_waypoint.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabBar;

// The chosen point, kept after the picker is freed until the next choice.
extern TWayPointRec* PickerSelection;
// Chart points instead of waypoints; cleared when a picker is created.
extern bool PickerChartMode;

// The line that stands for "no point".
extern const char* const PickerEmptyLine;
// One list line and the number of the point it stands for (none for the
// empty line).
struct PickerLine {
  std::string Text;
  std::optional<int32_t> Number;
  bool operator==(const PickerLine&) const = default;
};
// The list lines for a letter: chart points by name, waypoints as the name
// padded to 6 + " | " + comment; last the empty line. Empty store: only it.
std::vector<PickerLine> PickerLines(const TWayPointClass* store, char letter, bool chartMode);
// The point a line stands for, by its number; none for the empty line.
TWayPointRec* PickerLookup(TWayPointClass* store, const PickerLine& line);

class TWPListForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWPListForm(QWidget* parent = nullptr);

  void Prepare(bool chartPoints);
  void Preselect(TWayPointRec* point);
  TWayPointRec* GetSelected() const { return PickerSelection; }

  void TabSet1Click();
  void TabListBox1Click();
  void BitBtn1Click();     // Cancel
  void BitBtn2Click();     // OK
  void reject() override;  // Cancel clears the selection

 private:
  void FormCreate();
  void Fill(char letter);
  static PickerLine LineOf(const QListWidgetItem* item);
  TWayPointClass* Store() const;

  QTabBar* TabSet1 = nullptr;
  QListWidget* TabListBox1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QWidget* listPanel_ = nullptr;
};
