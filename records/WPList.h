// The waypoint picker: one waypoint of CurrentWaypoints, or one chart point of
// ChartPoints, chosen by first letter.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/dd_waypoint.h"

class QListWidget;
class QPushButton;
class QTabBar;

// The chosen point, kept after the picker is freed until the next choice.
extern TWayPointRec* PickerSelection;
// Chart points instead of waypoints; cleared when a picker is created.
extern bool PickerChartMode;

// The line that stands for "no point".
extern const char* const PickerEmptyLine;
// The list lines for a letter: chart points by name, waypoints as the name
// padded to 6 + " | " + comment; last the empty line. Empty store: only it.
std::vector<std::string> PickerLines(const TWayPointClass* store, char letter, bool chartMode);
// The point a line stands for: its first 6 characters, trailing blanks
// removed, looked up by name; none for the empty line.
TWayPointRec* PickerLookup(TWayPointClass* store, const std::string& line);

class TWPListForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWPListForm(QWidget* parent = nullptr);

  void Prepare(bool chartPoints);
  void Preselect(TWayPointRec* point);
  TWayPointRec* GetSelected() const { return PickerSelection; }

  void TabSet1Click();
  void TabListBox1Click();
  void BitBtn1Click();  // Cancel
  void BitBtn2Click();  // OK
  void reject() override;  // Cancel clears the selection

 private:
  void FormCreate();
  void Fill(char letter);
  TWayPointClass* Store() const;

  QTabBar* TabSet1 = nullptr;
  QListWidget* TabListBox1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QWidget* listPanel_ = nullptr;
};
