// The AIS target list: every target of AisTargets with its distance and
// bearing from the boat, refreshed every 30 s; a right click on a line shows
// that target's details.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "core/NavState.h"
#include "core/Unitlib.h"

class QCheckBox;
class QLabel;
class QStatusBar;
class QTimer;
class TAISClass;
class TTabListBox;
struct ComRec;
struct TAISRec;

// The name column: "not avail   " for no name, else the name cut or padded
// with blanks to 12 characters.
std::string AisNameColumn(const std::string& name);
// One TAB-separated list line: padded MMSI, name column, latitude, longitude,
// distance and bearing with one decimal ("n.a." without an own position).
std::string AisListLine(const TAISRec& target, const PositionRec& own, bool ownValid);
// The list lines of a store, oldest target first (the list sorts them).
std::vector<std::string> AisListLines(const TAISClass& store, const PositionRec& own, bool ownValid);
// "AIS alarm for nearby ships ( < " + range + " n.m.)"; while the alarm is on
// and the own fix is not current (no range, no alarm) it says so.
std::string AisAlarmCaption(double range, bool alarmOn, bool fixCurrent);
// The seven status panels for the navigation state; own is set from it when
// the position is valid.
std::array<std::string, 7> AisStatusPanels(const NavStateRec& nav, PositionRec& own, bool& ownValid);

class TAIS : public QDialog {
  Q_OBJECT
 public:
  explicit TAIS(QWidget* parent = nullptr);
  ~TAIS() override;

  // The refresh of creation and of every Timer1 tick.
  void Timer1Timer();
  // Rebuilds the list from AisTargets.
  void FillTargetList();
  // Right mouse button on a list line: the details of its target, modally.
  void AISListBoxRightClick(int row);
  void AlarmCheckBoxClick();
  void HideCheckBoxClick();
  // Once a second: the list is refreshed at once when the own fix stops
  // being current, so no range is shown from it.
  void WatchOwnFix();
  // The alarm box's caption for the alarm switch and the own fix now.
  void ShowAlarmState();

  PositionRec OwnPosition{"", 'N', "", 'E'};
  bool OwnPositionValid = false;

  TTabListBox* AISListBox;
  QCheckBox* AlarmCheckBox;
  QCheckBox* HideCheckBox;
  QStatusBar* StatusBar1;
  std::array<QLabel*, 7> StatusPanels{};
  QTimer* Timer1;
  QTimer* FixTimer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool refreshing_ = false;
  bool showingDetails_ = false;
};
