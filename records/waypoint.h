// The waypoint dialog: one waypoint or chart point shown and edited, and
// compared with the same-named row of table waypoint on the MySQL server.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "core/MySql.h"
#include "core/dd_waypoint.h"
#include "records/WaypointRules.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QString;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QButtonGroup;
class QGroupBox;

// The edits of the fields, which the waypoint dialog, the manager and the
// chart point editor each have.
struct WaypointEdits {
  QLineEdit* Name;
  QLineEdit* LatDeg;
  QLineEdit* LatMin;
  QRadioButton* N;
  QRadioButton* S;
  QLineEdit* LonDeg;
  QLineEdit* LonMin;
  QRadioButton* E;
  QRadioButton* W;
  QComboBox* Icon;
  QComboBox* Datum;
  QLineEdit* Comment;
};
WaypointFields ReadWaypointEdits(const WaypointEdits& e);
// An editable icon box takes the text as it is; a fixed one selects its
// item, none when the icon is not listed.
void ShowWaypointEdits(const WaypointEdits& e, const WaypointFields& f);

// Limits typing in the edit to maxLength characters; a text the program sets
// may be longer, and an edit that does not lengthen it is accepted.
void LimitTyping(QLineEdit* edit, int maxLength);
// Sets a text the program gives, longer than the typing limit or not.
void SetLimitedText(QLineEdit* edit, const QString& text);

// Comparison states with the server.
enum WaypointServerState : int32_t {
  ServerNotChecked = -1,
  ServerNotFound = 0,
  ServerDiffers = 1,
  ServerIdentical = 2,
};
// The caption for a comparison state.
std::string WaypointCaption(int32_t state);
// The select of the rows of table waypoint named as given, escaped for the
// session's server (by the script rules without a connection).
std::string WaypointSelectSql(const TSQLdata& session, const std::string& name);
// A server failure as the record dialogs show it: the server's error text,
// else the state text; the login's password never appears in it.
std::string RecordServerError(const TSQLdata& session, const std::string& stateText, const std::string& errorText);

// ---------------------------------------------------------------------------

class TWaypointForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWaypointForm(QWidget* parent = nullptr);
  ~TWaypointForm() override;

  void SetWaypoint(bool mySqlCheckOff, const TWayPointRec* record, bool checkName, bool showUseCount, bool readOnly,
                   bool positionEdit);
  // Takes the result of a run that "Store" ended: the upload mark always,
  // the edited data unless read-only (position edit counts as editable).
  // store holds record (its indexes follow the name and position), or is
  // null for a free copy. A rejected run changes nothing.
  void GetWaypoint(TWayPointRec& record, TWayPointClass* store);

  int32_t CompareState() const { return state_; }
  const TWayPointRec& ServerRecord() const { return server_; }
  // The dialog's own server session.
  const TSQLdata& Session() const { return sql_; }

  // Events.
  void NameEditExit();
  void commentEditExit();
  void LATDegEditChange();
  void LATDegEditExit();
  void LATMinEditChange();
  void LATMinEditExit();
  void LONDegEditChange();
  void LONDegEditExit();
  void LONMinEditChange();
  void LONMinEditExit();
  void StoreBitBtnClick();
  void GooglePanelClick();
  void Image1Click() { GooglePanelClick(); }
  void SpeedButton1Click();
  void Timer1Timer();
  void IconComboBoxChange();
  void DatumComboBoxChange();
  void commentEditChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  WaypointFields ReadFields() const;
  void ShowFields(const WaypointFields& f);
  WaypointEdits PointEdits() const;
  TWayPointRec ReadRecord() const;
  // The record as the server's table holds it: under its server name.
  TWayPointRec ServerForm(TWayPointRec record) const;
  void Compare();
  void ResetCaption();
  void DegreesChange(QLineEdit* edit, bool lon);
  void MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon);

  QLineEdit* NameEdit = nullptr;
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
  QComboBox* IconComboBox = nullptr;
  QComboBox* DatumComboBox = nullptr;
  QLineEdit* commentEdit = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QFrame* GooglePanel = nullptr;
  QToolButton* Image1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* StoreBitBtn = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* panels_[3] = {nullptr, nullptr, nullptr};
  QTimer* Timer1 = nullptr;

  bool mySqlCheckOff_ = true;
  bool checkName_ = false;
  bool showUseCount_ = false;
  bool readOnly_ = false;
  bool positionEdit_ = false;
  bool filling_ = false;
  bool stored_ = false;  // "Store" read the fields
  bool ended_ = false;   // the button ended the run
  std::string originalName_;
  TWayPointRec setUp_;  // the record as set up: number, flags, picture
  TWayPointRec edited_;
  TWayPointRec server_;
  int32_t state_ = ServerNotChecked;
  TSQLdata sql_;
};
