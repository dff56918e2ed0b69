// The communication options dialog: the serial settings of the GPS, AIS and
// NAVTEX links, the GPS type and timing, the sentence queries, the AIS alarm
// and the NAVTEX channel. The transfer between the records and the controls
// and the field checks are plain functions below the window.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ConnectRec.h"
#include "core/DateTime.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTimeEdit;

// The serial port page of one link: radio indexes.
struct PortView {
  int32_t port = 0;        // 0..15, "1".."16"
  int32_t baud = 0;        // 0..9
  int32_t stopbits = 0;    // 0..2
  int32_t wordLength = 0;  // 0..3, 5..8 bits
  int32_t parity = 0;      // 0..4
};

// The sentence queries in the order of the dialog.
constexpr int kQueryCount = 11;
extern const char* const kQueryCaptions[kQueryCount];

// What the controls hold.
struct CommOptionView {
  PortView gps, ais, navtex;
  int32_t gpsType = 0;  // 0..4
  bool garminProtocol = false;
  std::string cycleText, durationText;
  bool tracking = false;
  std::string trackDistText;
  std::array<bool, kQueryCount> queries{};
  bool nasaEngine = false;
  bool aisAuto = false;
  bool aisAlarm = false;
  std::string aisRangeText;
  bool navtexAuto = false;
  int32_t fixedChannel = 0;  // 0 A, 1 B
  bool switching = false;
  // ChAtime1, ChAtime2, ChBtime1, ChBtime2 as times of day.
  std::array<TDateTime, 4> channelTimes{};
};

// Record -> controls. Indexes outside their item lists are brought inside.
CommOptionView ViewFromRecords(const ConnectRec& gps, const ConnectRec& ais, const ConnectRec& navtex);
// Controls -> records; fields the dialog does not show stay as they are.
void RecordsFromView(const CommOptionView& view, ConnectRec& gps, ConnectRec& ais, ConnectRec& navtex);

// The checked fields.
enum class CommField { Cycle, Duration, TrackDist, AisRange };
// Checks a field's text when it is left. True when it stands; otherwise text
// gets the value put back and message the text to show ("" for none).
bool CheckCommField(CommField field, std::string& text, std::string& message);
// True when the timing fields are enabled, the cycle is above 0 and twice the
// duration is at least the cycle.
bool TimingConflict(bool enabled, const std::string& cycleText, const std::string& durationText);
extern const char* const kTimingQuestion;
// The help text of a page: link 0 GPS, 1 AIS, 2 NAVTEX; page 0 serial port,
// 1 device type (the GPS "Advanced" page has the type's text).
std::string CommHelpText(int32_t link, int32_t page);

class TCommOptionForm : public QDialog {
  Q_OBJECT
 public:
  // The NAVTEX page is offered only with the NAVTEX program.
  explicit TCommOptionForm(QWidget* parent = nullptr, bool navtexOffered = false);

  void LoadSettings(const ConnectRec& gps, const ConnectRec& ais, const ConnectRec& navtex);
  void StoreSettings(ConnectRec& gps, ConnectRec& ais, ConnectRec& navtex) const;

  CommOptionView View() const;
  void SetView(const CommOptionView& view);

  // The handlers, public for the tests.
  void CycleEditExit();
  void DurationEditExit();
  void TrackDistEditExit();
  void AisRangeEditExit();
  void HelpButtonClick();

 private:
  struct PortGroups {
    QButtonGroup* port = nullptr;
    QButtonGroup* baud = nullptr;
    QButtonGroup* stopbits = nullptr;
    QButtonGroup* wordLength = nullptr;
    QButtonGroup* parity = nullptr;
    QComboBox* device = nullptr;  // the device of the checked number
  };
  QWidget* BuildPortPage(const std::string& prefix, PortGroups& groups, const char* baudHint, const char* stopHint);
  QWidget* BuildGpsTypePage();
  QWidget* BuildAdvancedPage();
  QWidget* BuildAisTypePage();
  QWidget* BuildNavtexTypePage();
  void FieldExit(CommField field, QLineEdit* edit, bool timing);
  void UpdateEnabled();
  void TabSetChange(int index);
  void ShowDevice(PortGroups& groups, int index);
  void ChooseDevice(PortGroups& groups, const QString& text);

  QTabBar* TabSet = nullptr;
  QStackedWidget* Pages = nullptr;
  QTabWidget* GpsPages = nullptr;
  QTabWidget* AisPages = nullptr;
  QTabWidget* NavtexPages = nullptr;
  PortGroups gps_, ais_, navtex_;
  QButtonGroup* GpsType = nullptr;
  QCheckBox* GarminProtocolCheck = nullptr;
  QLineEdit* CycleEdit = nullptr;
  QLineEdit* DurationEdit = nullptr;
  QCheckBox* TrackingCheck = nullptr;
  QLineEdit* TrackDistEdit = nullptr;
  std::array<QCheckBox*, kQueryCount> QueryChecks{};
  QCheckBox* NasaEngineCheck = nullptr;
  QCheckBox* AisAutoCheck = nullptr;
  QCheckBox* AisAlarmCheck = nullptr;
  QLineEdit* AisRangeEdit = nullptr;
  QCheckBox* NavtexAutoCheck = nullptr;
  QGroupBox* FixedChannelGroup = nullptr;
  QButtonGroup* FixedChannel = nullptr;
  QCheckBox* SwitchingCheck = nullptr;
  std::array<QTimeEdit*, 4> ChannelTimeEdits{};
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;
  bool checking_ = false;
  std::array<std::string, 16> devices_;  // the port table as edited
  std::array<bool, 16> configured_{};    // named by the table or chosen here
  std::vector<std::string> present_;     // serial devices of this system
  std::vector<PortGroups*> allPorts_;
  std::string loadedCycleText_ = "180";
  std::string loadedDurationText_ = "30";
};

// "COM N (device)": a port number's item.
QString PortItemText(int32_t index, const std::string& device);

// Opens the dialog on the three global links; true when OK stored the edits.
bool EditCommOptions(QWidget* parent, bool navtexOffered = false);
