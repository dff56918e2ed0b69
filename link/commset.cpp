/*
 * Turns the stored settings of the GPS, AIS and NAVTEX links into a dialog and back. The records
 * become one CommOptionView, the form's widgets show and return that view, and only an accepted
 * dialog writes it into the records again. Entries are checked as a field is left; a refused one
 * is replaced by a default. The three port pages share one table of serial devices by COM number,
 * kept as a copy in the form until the settings are stored. Settings must be loaded before they
 * are stored, because an emptied timing field falls back to its loaded text.
 */
#include "commset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "link/SerialPortNG.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

// In the same order as kQueryFields and kQueryNames: one index picks the caption, the record flag
// and the object name of a check box. A new sentence needs an entry at the same place in all
// three, since a missing one would be filled with a null pointer.
const char* const kQueryCaptions[kQueryCount] = {"BWC bearing and dist", "GGA position",     "GLL position",
                                                 "RMB min nav info",     "RMC min nav info", "RTE route",
                                                 "VTG speed info",       "WPL waypoint",     "XTE cross track error",
                                                 "ZDA time and date",    "ZTG time to dest"};

// The defaults offered here are 180 and 30, set in FieldExit; they equal the put-back texts of the
// two timing rows in kFieldRules, so change them together.
const char* const kTimingQuestion = "Cycle interval less than twice the duration, use defaults ?";

namespace {

// The query flags of a record in the dialog's order.
const std::array<int32_t ComRec::*, kQueryCount> kQueryFields = {
    &ComRec::qBWC, &ComRec::qGGA, &ComRec::qGLL, &ComRec::qRMB, &ComRec::qRMC, &ComRec::qRTE,
    &ComRec::qVTG, &ComRec::qWPL, &ComRec::qXTE, &ComRec::qZDA, &ComRec::qZTG};

const char* const kQueryNames[kQueryCount] = {"QueryBWC", "QueryGGA", "QueryGLL", "QueryRMB", "QueryRMC", "QueryRTE",
                                              "QueryVTG", "QueryWPL", "QueryXTE", "QueryZDA", "QueryZTG"};

// The position is the radio button's id, and DeviceType is that id plus 1: GARMIN at index 2 is
// stored as 3. Reordering the list changes the meaning of stored records and breaks the test for
// id 2 in UpdateEnabled.
const char* const kGpsTypes[] = {"Brightmar NorvikQL880", "FURUNO", "GARMIN", "MAGELLAN", "NMEA 0183"};
// For stop bits and parity the list index is itself the stored value, so new entries belong at the
// end, and the matching limit in PortFrom has to grow with them.
const char* const kStopBits[] = {"One", "One5", "Two"};
// The index is the number of data bits less 5; PortFrom and PortTo hold that offset.
const char* const kWordLengths[] = {"5", "6", "7", "8"};
const char* const kParities[] = {"None", "Odd", "Even", "Mark", "Space"};

// Pulls a stored number into 0 .. count - 1, so that it names an existing button or array entry.
// With a count of 16, -1 gives 0 and 20 gives 15.
int32_t Clamp(int32_t v, int32_t count) { return std::clamp<int32_t>(v, 0, count - 1); }

// The limits are the numbers of choices the dialog offers. Values outside them move to the nearest
// choice, and that choice is what gets stored if the dialog is accepted.
PortView PortFrom(const ComRec& c) {
  PortView p;
  p.port = Clamp(c.port, 16);
  p.baud = Clamp(c.baud, 10);
  p.stopbits = Clamp(c.stopbits, 3);
  // 8 data bits give index 3 and 7 give index 2; anything below 5 shows as 5, anything above 8 as
  // 8.
  p.wordLength = Clamp(c.databits - 5, 4);
  p.parity = Clamp(c.parity, 5);
  return p;
}

// The reverse of PortFrom. It does no range check of its own and relies on the view holding valid
// button ids.
void PortTo(const PortView& p, ComRec& c) {
  c.port = p.port;
  c.baud = p.baud;
  c.stopbits = p.stopbits;
  c.databits = p.wordLength + 5;
  c.parity = p.parity;
}

// An empty or unreadable time counts as midnight. The explicit 0 at the end holds whatever a
// failed conversion may have left in t.
TDateTime TimeOf(const std::string& text) {
  TDateTime t = 0;
  if (!text.empty() && TryHhmmssToTime(text, t)) return t;
  return 0;
}

// One row per checked field.
struct FieldRule {
  CommField field;
  bool integer;
  // Both limits are themselves valid entries.
  double low, high;
  const char* rangeMessage;
  // The text that replaces a refused entry; it has to pass its own row's check.
  const char* putBack;
  // True where a blank entry is accepted. The two timing fields allow it because StoreSettings
  // then uses the loaded text; the distances have no such fallback and get their default at once.
  bool emptyStands;
};

const FieldRule kFieldRules[] = {
    {CommField::Cycle, true, 60, 3600, "Valid value from 60 up to 3600 seconds!", "180", true},
    {CommField::Duration, true, 5, 60, "Valid value from 5 up to 60 seconds!", "30", true},
    {CommField::TrackDist, false, 0, 100, "Valid value from 0 up to 100 nautical miles!", "0.25", false},
    {CommField::AisRange, false, 0, 100, "Valid value from 0 up to 100 nautical miles!", "2.5", false},
};

// Finds the row by its field, so the order of the table is free. The first row is returned for a
// field without one, which keeps the reference valid; a new CommField therefore needs its own row,
// or it is checked as a cycle interval.
const FieldRule& RuleOf(CommField field) {
  for (const FieldRule& r : kFieldRules)
    if (r.field == field) return r;
  return kFieldRules[0];
}

std::string Trimmed(const std::string& text) {
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  return t;
}

// Only the fraction of the day counts: 0.75 gives 64800 seconds, which is 18:00:00. Subtracting
// the floor keeps the fraction non-negative for a negative time too.
QTime ToQTime(TDateTime t) {
  double f = t - std::floor(t);
  // A fraction just below 1 can round up to 86400 seconds; the remainder turns that into midnight.
  int secs = static_cast<int>(std::lround(f * 86400.0)) % 86400;
  return QTime(0, 0).addSecs(secs);
}

// Milliseconds since midnight as a fraction of a day, so 18:00:00 is 64800000 / 86400000 = 0.75.
// An invalid time gives 0, and no date part is ever added.
TDateTime FromQTime(const QTime& q) { return q.isValid() ? q.msecsSinceStartOfDay() / 86400000.0 : 0; }

// The hint texts separate their lines with \r, while Qt's tooltips break at \n.
QString Hint(const char* text) {
  QString s = ToQ(text);
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// A group without a checked button reports -1; it is read as the first choice, so the ids in a
// view are never negative.
int Checked(const QButtonGroup* g) { return std::max(0, g->checkedId()); }
// An id without a button leaves the present choice as it is.
void Check(QButtonGroup* g, int id) {
  if (QAbstractButton* b = g->button(id)) b->setChecked(true);
}

// A group box of radio buttons; the group's id of a button is its index.
QButtonGroup* RadioGroup(QWidget* owner, QLayout* into, const std::string& name, const QString& caption,
                         const QStringList& items, int columns, const QString& hint) {
  // The owner gets the box at once, before the layout is attached to a page. BuildNavtexTypePage
  // depends on this when it looks the box up by name.
  auto* box = new QGroupBox(caption, owner);
  box->setObjectName(QString::fromStdString(name));
  box->setToolTip(hint);
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  // The box and its button group need different object names, hence the suffix.
  group->setObjectName(QString::fromStdString(name + "Buttons"));
  // Rounded up, so that the last items still get a place: 5 items in 2 columns need (5 + 1) / 2 =
  // 3 rows.
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], box);
    b->setObjectName(QString::fromStdString(name + num::FormatInt(i)));
    group->addButton(b, i);
    // Filled column by column. With 16 ports in 2 columns there are 8 rows, and index 9 lands in
    // row 1 of the second column.
    grid->addWidget(b, i % rows, i / rows);
  }
  into->addWidget(box);
  return group;
}

}  // namespace

// Indexes count from 0 and captions from 1, so index 0 reads "COM 1". The device is filled in
// last, so a percent sign in its path is not taken for a place marker.
QString PortItemText(int32_t index, const std::string& device) {
  return QString("COM %1 (%2)").arg(index + 1).arg(PathToQ(device));
}

// ---------------------------------------------------------------------------
// Transfer

CommOptionView ViewFromRecords(const ConnectRec& gps, const ConnectRec& ais, const ConnectRec& navtex) {
  CommOptionView v;
  const ComRec& g = gps.Com;
  v.gps = PortFrom(g);
  v.ais = PortFrom(ais.Com);
  v.navtex = PortFrom(navtex.Com);
  // Device types count from 1 in the record: 3 becomes id 2, and 0 is raised to the first choice.
  v.gpsType = Clamp(g.DeviceType - 1, 5);
  v.garminProtocol = g.Garmin.GRMprotocol == 1;
  v.cycleText = num::FormatInt(g.AutoCycle);
  v.durationText = num::FormatInt(g.AutoActive);
  v.tracking = g.AutoUpdate == 1;
  v.trackDistText = num::FormatGeneral(g.TrackDist);
  // Only 1 counts as set. Other values show as unchecked and are stored as 0 when the dialog is
  // accepted.
  for (int i = 0; i < kQueryCount; ++i) v.queries[i] = g.*kQueryFields[i] == 1;
  v.nasaEngine = ais.Status.Manufacturer == 5;
  v.aisAuto = ais.Com.AutoActive == 1;
  v.aisAlarm = ais.Com.alarm == 1;
  v.aisRangeText = num::FormatGeneral(ais.Com.range);
  v.navtexAuto = navtex.Com.AutoActive == 1;
  const StatusRec& s = navtex.Status;
  // The one channel character covers two controls. With 'X' for switching the fixed channel is not
  // known any more and shows as A, as it does for any character other than 'B'.
  v.fixedChannel = s.Channel == 'B' ? 1 : 0;
  v.switching = s.Channel == 'X';
  // Both times of channel A come first, then both of channel B; the time edits of the form and
  // RecordsFromView use the same order.
  v.channelTimes = {TimeOf(s.ChAtime1), TimeOf(s.ChAtime2), TimeOf(s.ChBtime1), TimeOf(s.ChBtime2)};
  return v;
}

// The counterpart of ViewFromRecords; a field added to one has to be added to the other, or it is
// lost between loading and storing. Only the fields named here are written, and the rest of the
// records stays as it was. Numbers are converted without a range check, which is the task of
// CheckCommField on leaving a field.
void RecordsFromView(const CommOptionView& v, ConnectRec& gps, ConnectRec& ais, ConnectRec& navtex) {
  ComRec& g = gps.Com;
  PortTo(v.gps, g);
  PortTo(v.ais, ais.Com);
  PortTo(v.navtex, navtex.Com);
  g.DeviceType = v.gpsType + 1;
  g.Garmin.GRMprotocol = v.garminProtocol ? 1 : 0;
  g.AutoCycle = TextToInt(v.cycleText);
  g.AutoActive = TextToInt(v.durationText);
  g.AutoUpdate = v.tracking ? 1 : 0;
  g.TrackDist = TextToFloat(v.trackDistText);
  for (int i = 0; i < kQueryCount; ++i) g.*kQueryFields[i] = v.queries[i] ? 1 : 0;
  ais.Status.Manufacturer = v.nasaEngine ? 5 : 0;
  ais.Com.AutoActive = v.aisAuto ? 1 : 0;
  ais.Com.alarm = v.aisAlarm ? 1 : 0;
  ais.Com.range = TextToFloat(v.aisRangeText);
  navtex.Com.AutoActive = v.navtexAuto ? 1 : 0;
  StatusRec& s = navtex.Status;
  // Switching takes precedence over the fixed channel, so the choice between A and B is dropped
  // from the record while switching is on.
  s.Channel = v.switching ? 'X' : (v.fixedChannel == 1 ? 'B' : 'A');
  s.ChAtime1 = TimeToHhmmss(v.channelTimes[0]);
  s.ChAtime2 = TimeToHhmmss(v.channelTimes[1]);
  s.ChBtime1 = TimeToHhmmss(v.channelTimes[2]);
  s.ChBtime2 = TimeToHhmmss(v.channelTimes[3]);
}

// Returns true when the entry stands, with text untouched. Otherwise text is replaced by the
// field's default, and message says why; it stays empty for a blank entry, which is replaced
// without a message. For example, "50" as cycle is an integer but below 60: the range message is
// set and text becomes "180".
bool CheckCommField(CommField field, std::string& text, std::string& message) {
  const FieldRule& r = RuleOf(field);
  message.clear();
  std::string t = Trimmed(text);
  if (t.empty()) {
    if (r.emptyStands) return true;
    text = r.putBack;
    return false;
  }
  double value = 0;
  bool ok = false;
  if (r.integer) {
    int32_t i = 0;
    ok = num::ParseInt32(t, i);
    value = i;
  } else {
    // Works on the trimmed copy, so an accepted number keeps the spelling the user gave it. The
    // order matters: the decimal sign has to be normalized before the number is parsed.
    ok = IsNumberEntry(t) && NormalizeDecimal(t) && num::ParseDouble(t, value);
  }
  if (!ok) {
    message = r.integer ? "Integer value expected" : "Number value expected";
  } else if (value < r.low || value > r.high) {
    message = r.rangeMessage;
  } else {
    return true;
  }
  text = r.putBack;
  return false;
}

// With cycle 180 and duration 30 the doubled duration is 60 and there is no conflict; with 100 and
// 60 it is 120, and there is one. A cycle of 0 or less raises none, as there is no interval to
// compare with.
bool TimingConflict(bool enabled, const std::string& cycleText, const std::string& durationText) {
  if (!enabled) return false;
  // 64 bits wide, so that doubling a large 32-bit number cannot overflow.
  const int64_t cycle = TextToInt(cycleText);
  const int64_t duration = TextToInt(durationText);
  return cycle > 0 && 2 * duration >= cycle;
}

// The first index is the link (GPS, AIS, NAVTEX), the second is 0 for the serial port page and 1
// for the type page. Values outside the table are pulled to its nearest entry.
std::string CommHelpText(int32_t link, int32_t page) {
  static const char* const texts[3][2] = {
      {"GPS serial port\r\r"
       "Connect the GPS with a serial cable or a USB-serial adapter and choose its port.\r"
       "When a USB adapter gives errors, try one stop bit and word length 7.\r"
       "Garmin devices can use the Garmin protocol for uploads at 9600 baud.",
       "GPS type\r\r"
       "The connection to the GPS is always cyclic: it is active for the duration\r"
       "and starts again after the cycle interval.\r"
       "A track point is stored when the distance from the last one exceeds the setting."},
      {"AIS serial port\r\r"
       "The AIS port must differ from the GPS port, unless no GPS is connected.",
       "AIS type\r\r"
       "The AIS connection is continuous; the device is detected every 30 seconds.\r"
       "Relayed GPS sentences and VDM messages of types 1 - 5, 18 and 24 are processed.\r"
       "The AIS engine reports its status with the sentence $PNMLS,ss,tt,r*cc:\r"
       "signal level, threshold and interval.\r"
       "Received AIS data is logged in the program folder."},
      {"NAVTEX serial port\r\r"
       "Connect the NAVTEX receiver with a serial cable or a USB-serial adapter.",
       "NAVTEX type\r\r"
       "The NAVTEX engine receives on a fixed channel, or switches between\r"
       "channel A and channel B at the switch times set here."}};
  return texts[Clamp(link, 3)][Clamp(page, 2)];
}

// ---------------------------------------------------------------------------
// Window

TCommOptionForm::TCommOptionForm(QWidget* parent, bool navtexOffered) : QDialog(parent) {
  setObjectName("TCommOptionForm");
  // The form works on its own copy of the port table, so a cancelled dialog leaves the real one
  // alone. It has to be filled before the port pages are built, because their radio captions show
  // the devices.
  for (int32_t i = 0; i < 16; ++i) {
    devices_[static_cast<size_t>(i)] = ports::DeviceOf(i);
    configured_[static_cast<size_t>(i)] = ports::HasDevice(i);
  }
  // Read once when the form opens; ListedDevice asks again for a device that is not in this list.
  present_ = ports::PresentDevices();
  setWindowTitle("Communication Options");

  auto* main = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  main->addLayout(body);

  TabSet = new QTabBar(this);
  TabSet->setObjectName("TabSet");
  TabSet->setShape(QTabBar::RoundedWest);
  TabSet->addTab("GPS");
  TabSet->addTab("AIS");
  // Only the tab is optional. The NAVTEX pages are built in either case, because View, SetView and
  // UpdateEnabled use their widgets and the NAVTEX record has to pass through the dialog.
  if (navtexOffered) TabSet->addTab("NAVTEX");
  body->addWidget(TabSet, 0, Qt::AlignTop);

  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  body->addWidget(Pages, 1);

  GpsPages = new QTabWidget(Pages);
  GpsPages->setObjectName("GpsPages");
  GpsPages->addTab(BuildPortPage("Gps", gps_, "default : 4800", "Norvik QL880 default  : Two\rOne if problems occur"),
                   "Serial Port");
  GpsPages->addTab(BuildGpsTypePage(), "GPS type");
  GpsPages->addTab(BuildAdvancedPage(), "Advanced");
  Pages->addWidget(GpsPages);

  AisPages = new QTabWidget(Pages);
  AisPages->setObjectName("AisPages");
  AisPages->addTab(BuildPortPage("Ais", ais_, "default : 38400", "NASA AIS default  : One "), "Serial Port");
  AisPages->addTab(BuildAisTypePage(), "AIS type");
  Pages->addWidget(AisPages);

  NavtexPages = new QTabWidget(Pages);
  NavtexPages->setObjectName("NavtexPages");
  NavtexPages->addTab(BuildPortPage("Navtex", navtex_, "default : 38400", "NASA AIS default  : One "), "Serial Port");
  NavtexPages->addTab(BuildNavtexTypePage(), "NAVTEX type");
  Pages->addWidget(NavtexPages);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton("Help", this);
  HelpButton->setObjectName("HelpButton");
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  main->addLayout(buttons);

  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
  // Connected only after the tabs are added: the first tab added to an empty bar becomes current
  // and emits this signal, at a time when Pages does not exist yet.
  connect(TabSet, &QTabBar::currentChanged, this, [this](int i) { TabSetChange(i); });
  connect(CycleEdit, &QLineEdit::editingFinished, this, [this] { CycleEditExit(); });
  connect(DurationEdit, &QLineEdit::editingFinished, this, [this] { DurationEditExit(); });
  connect(TrackDistEdit, &QLineEdit::editingFinished, this, [this] { TrackDistEditExit(); });
  connect(AisRangeEdit, &QLineEdit::editingFinished, this, [this] { AisRangeEditExit(); });
  connect(TrackingCheck, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(AisAlarmCheck, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(SwitchingCheck, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(GpsType, &QButtonGroup::idToggled, this, [this](int, bool) { UpdateEnabled(); });
  // The toggled signals come only with a change, so the initial state has to be set by hand.
  UpdateEnabled();
}

// Builds the same page for each link and stores its controls in groups. The prefix keeps the
// object names of the three pages apart.
QWidget* TCommOptionForm::BuildPortPage(const std::string& prefix, PortGroups& groups, const char* baudHint,
                                        const char* stopHint) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromStdString(prefix + "SerialPage"));
  auto* grid = new QGridLayout(page);
  QStringList ports;
  for (int i = 0; i < 16; ++i) ports << PortItemText(i, devices_[static_cast<size_t>(i)]);
  QStringList bauds;
  for (int32_t b : BaudRates) bauds << QString::number(b);
  auto list = [](const auto& items) {
    QStringList l;
    for (const char* s : items) l << s;
    return l;
  };
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  groups.port = RadioGroup(page, left, prefix + "ComPort", "Com Port", ports, 2, Hint("check cable connection"));
  // The device behind the chosen number, from the devices present.
  auto* deviceRow = new QHBoxLayout;
  auto* deviceLabel = new QLabel("Device", page);
  deviceLabel->setObjectName(QString::fromStdString(prefix + "DeviceLabel"));
  groups.device = new QComboBox(page);
  groups.device->setObjectName(QString::fromStdString(prefix + "Device"));
  groups.device->setEditable(true);
  // Typed text must not enter the list by itself; ShowDevice composes the list from the devices
  // table.
  groups.device->setInsertPolicy(QComboBox::NoInsert);
  groups.device->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  groups.device->setToolTip(Hint("the serial device of the chosen Com Port"));
  deviceLabel->setBuddy(groups.device);
  deviceRow->addWidget(deviceLabel);
  deviceRow->addWidget(groups.device, 1);
  left->addLayout(deviceRow);
  // The handlers keep this pointer as long as the form lives, so groups has to be a member of the
  // form and not a local variable.
  PortGroups* g = &groups;
  connect(groups.port, &QButtonGroup::idToggled, this, [this, g](int id, bool on) {
    // A change of port toggles two buttons, the old one off and the new one on; only the new one
    // has a device to show.
    if (on) ShowDevice(*g, id);
  });
  // A pick from the list and the end of typing both lead to ChooseDevice. Two calls for one choice
  // do no harm, as the second writes the same device again.
  connect(groups.device, &QComboBox::textActivated, this, [this, g](const QString& text) { ChooseDevice(*g, text); });
  connect(groups.device->lineEdit(), &QLineEdit::editingFinished, this,
          [this, g] { ChooseDevice(*g, g->device->currentText()); });
  // ChooseDevice goes through this list to bring the other port pages up to date.
  allPorts_.push_back(g);
  groups.baud = RadioGroup(page, left, prefix + "BaudRate", "Baud Rate", bauds, 2, Hint(baudHint));
  groups.stopbits = RadioGroup(page, right, prefix + "StopBits", "Stop Bits", list(kStopBits), 1, Hint(stopHint));
  groups.wordLength = RadioGroup(page, right, prefix + "WordLength", "Word Length", list(kWordLengths), 2,
                                 Hint("default : 8\r7 if problems occur"));
  groups.parity = RadioGroup(page, right, prefix + "Parity", "Parity", list(kParities), 1, Hint("default : None"));
  return page;
}

QWidget* TCommOptionForm::BuildGpsTypePage() {
  auto* page = new QWidget;
  page->setObjectName("GpsTypePage");
  auto* v = new QVBoxLayout(page);
  QStringList types;
  for (const char* t : kGpsTypes) types << t;
  GpsType = RadioGroup(page, v, "GpsType", "", types, 1, Hint("Furuno and Garmin are treated as NMEA0183"));

  GarminProtocolCheck = new QCheckBox("Garmin protocol for upload", page);
  GarminProtocolCheck->setObjectName("GarminProtocolCheck");
  GarminProtocolCheck->setToolTip(Hint("use Serial/USB Garmin protocol, automatic switch to 9600 baud"));
  v->addWidget(GarminProtocolCheck);

  auto* timing = new QGroupBox("Timing in seconds", page);
  timing->setObjectName("TimingGroup");
  auto* tg = new QGridLayout(timing);
  CycleEdit = new QLineEdit(timing);
  CycleEdit->setObjectName("CycleEdit");
  CycleEdit->setToolTip(Hint("60 .. 3600 seconds"));
  DurationEdit = new QLineEdit(timing);
  DurationEdit->setObjectName("DurationEdit");
  DurationEdit->setToolTip(Hint("5 .. 60 seconds"));
  auto* cycleLabel = new QLabel("Cycle interval", timing);
  cycleLabel->setObjectName("CycleLabel");
  auto* durationLabel = new QLabel("duration ", timing);
  durationLabel->setObjectName("DurationLabel");
  auto* note = new QLabel("Cycle interval time \nmust be at least \ntwice the duration\nof the connection.", timing);
  note->setObjectName("TimingNote");
  tg->addWidget(cycleLabel, 0, 0);
  tg->addWidget(CycleEdit, 0, 1);
  tg->addWidget(durationLabel, 1, 0);
  tg->addWidget(DurationEdit, 1, 1);
  tg->addWidget(note, 0, 2, 2, 1);
  v->addWidget(timing);

  auto* track = new QHBoxLayout;
  TrackingCheck = new QCheckBox("Tracking every ", page);
  TrackingCheck->setObjectName("TrackingCheck");
  TrackingCheck->setToolTip(Hint("If Active the current position is stored in a list with TRACKPOINTS"));
  TrackDistEdit = new QLineEdit(page);
  TrackDistEdit->setObjectName("TrackDistEdit");
  auto* nm = new QLabel("nautical miles", page);
  nm->setObjectName("TrackDistLabel");
  nm->setToolTip(Hint("0 .. 100 n.m. and at least every hour"));
  TrackDistEdit->setToolTip(nm->toolTip());
  track->addWidget(TrackingCheck);
  track->addWidget(TrackDistEdit);
  track->addWidget(nm);
  v->addLayout(track);
  v->addStretch(1);
  return page;
}

QWidget* TCommOptionForm::BuildAdvancedPage() {
  auto* page = new QWidget;
  page->setObjectName("GpsAdvancedPage");
  auto* v = new QVBoxLayout(page);
  auto* box = new QGroupBox("Query for sentences:", page);
  box->setObjectName("QueryGroup");
  box->setToolTip(Hint("Ask for these sentences (only if GPS allows Query)"));
  auto* grid = new QGridLayout(box);
  for (int i = 0; i < kQueryCount; ++i) {
    QueryChecks[i] = new QCheckBox(kQueryCaptions[i], box);
    QueryChecks[i]->setObjectName(kQueryNames[i]);
    // Six rows, then the next column: index 7 is in row 1 of the second column.
    grid->addWidget(QueryChecks[i], i % 6, i / 6);
  }
  v->addWidget(box);
  v->addStretch(1);
  return page;
}

QWidget* TCommOptionForm::BuildAisTypePage() {
  auto* page = new QWidget;
  page->setObjectName("AisTypePage");
  auto* v = new QVBoxLayout(page);
  static const char* const lines[] = {
      "Generic AIS device implemented .", "Serial communication with !AIVDM data sentence",
      "message 1 - 5, 18 and 24 can be received.", "Relayed GPS sentences will also be processed.",
      "Automatic AIS connection is used unless this is turned off:"};
  for (int i = 0; i < 5; ++i) {
    auto* l = new QLabel(lines[i], page);
    l->setObjectName(QString("AisTypeLabel%1").arg(i + 1));
    // Index 3 is the line about relayed GPS sentences, and the tooltip lists their types.
    if (i == 3) l->setToolTip(Hint("GLL, RMC, HDM, HDT, DBT, DPT, MTW, MWD, MWV, VHW, VTG, VWR, VWT"));
    v->addWidget(l);
  }
  NasaEngineCheck = new QCheckBox("Nasa AIS Engine", page);
  NasaEngineCheck->setObjectName("NasaEngineCheck");
  AisAutoCheck = new QCheckBox("automatic AIS detection (every 30 sec.)", page);
  AisAutoCheck->setObjectName("AisAutoCheck");
  v->addWidget(NasaEngineCheck);
  v->addWidget(AisAutoCheck);
  auto* alarm = new QHBoxLayout;
  AisAlarmCheck = new QCheckBox("AIS alarm for nearby ships closer than:", page);
  AisAlarmCheck->setObjectName("AisAlarmCheck");
  AisRangeEdit = new QLineEdit(page);
  AisRangeEdit->setObjectName("AisRangeEdit");
  auto* nm = new QLabel("nautical miles", page);
  nm->setObjectName("AisRangeLabel");
  nm->setToolTip(Hint("0 .. 100 n.m."));
  AisRangeEdit->setToolTip(nm->toolTip());
  alarm->addWidget(AisAlarmCheck);
  alarm->addWidget(AisRangeEdit);
  alarm->addWidget(nm);
  v->addLayout(alarm);
  v->addStretch(1);
  return page;
}

QWidget* TCommOptionForm::BuildNavtexTypePage() {
  auto* page = new QWidget;
  page->setObjectName("NavtexTypePage");
  auto* v = new QVBoxLayout(page);
  NavtexAutoCheck = new QCheckBox("automatic NAVTEX detection (every 30 sec.)", page);
  NavtexAutoCheck->setObjectName("NavtexAutoCheck");
  v->addWidget(NavtexAutoCheck);

  auto* fixedLayout = new QVBoxLayout;
  FixedChannel = RadioGroup(page, fixedLayout, "FixedChannel", "Fixed Channel",
                            QStringList{"A [518 kHz]", "B [490 kHz]"}, 1, QString());
  // RadioGroup returns only the button group; UpdateEnabled needs the surrounding box to disable
  // caption and buttons together.
  FixedChannelGroup = page->findChild<QGroupBox*>("FixedChannel");
  v->addLayout(fixedLayout);

  auto* sw = new QGroupBox("Switching Channels", page);
  sw->setObjectName("SwitchingGroup");
  auto* grid = new QGridLayout(sw);
  SwitchingCheck = new QCheckBox("enabled", sw);
  SwitchingCheck->setObjectName("SwitchingCheck");
  grid->addWidget(SwitchingCheck, 0, 0, 1, 3);
  static const char* const names[] = {"ChAtime1Edit", "ChAtime2Edit", "ChBtime1Edit", "ChBtime2Edit"};
  auto* la = new QLabel("switch to Ch A:", sw);
  la->setObjectName("ChALabel");
  auto* lb = new QLabel("switch to Ch B:", sw);
  lb->setObjectName("ChBLabel");
  grid->addWidget(la, 1, 0);
  grid->addWidget(lb, 2, 0);
  for (int i = 0; i < 4; ++i) {
    auto* e = new QTimeEdit(sw);
    e->setObjectName(names[i]);
    e->setDisplayFormat("HH:mm:ss");
    e->setToolTip(Hint("select hh, mm or ss and use arrows to modify"));
    e->setTime(QTime(0, 0));
    ChannelTimeEdits[i] = e;
    // Indexes 0 and 1 go into row 1 beside the channel A label, 2 and 3 into row 2 beside channel
    // B, in the order of channelTimes.
    grid->addWidget(e, 1 + i / 2, 1 + i % 2);
  }
  v->addWidget(sw);
  v->addStretch(1);
  return page;
}

// Reads disabled and hidden controls as well, so a setting keeps its value while the option it
// belongs to is off. The texts are returned as they stand, without a check.
CommOptionView TCommOptionForm::View() const {
  CommOptionView v;
  auto port = [](const PortGroups& g) {
    PortView p;
    p.port = Checked(g.port);
    p.baud = Checked(g.baud);
    p.stopbits = Checked(g.stopbits);
    p.wordLength = Checked(g.wordLength);
    p.parity = Checked(g.parity);
    return p;
  };
  v.gps = port(gps_);
  v.ais = port(ais_);
  v.navtex = port(navtex_);
  v.gpsType = Checked(GpsType);
  v.garminProtocol = GarminProtocolCheck->isChecked();
  v.cycleText = FromQ(CycleEdit->text());
  v.durationText = FromQ(DurationEdit->text());
  v.tracking = TrackingCheck->isChecked();
  v.trackDistText = FromQ(TrackDistEdit->text());
  for (int i = 0; i < kQueryCount; ++i) v.queries[i] = QueryChecks[i]->isChecked();
  v.nasaEngine = NasaEngineCheck->isChecked();
  v.aisAuto = AisAutoCheck->isChecked();
  v.aisAlarm = AisAlarmCheck->isChecked();
  v.aisRangeText = FromQ(AisRangeEdit->text());
  v.navtexAuto = NavtexAutoCheck->isChecked();
  v.fixedChannel = Checked(FixedChannel);
  v.switching = SwitchingCheck->isChecked();
  for (int i = 0; i < 4; ++i) v.channelTimes[i] = FromQTime(ChannelTimeEdits[i]->time());
  return v;
}

void TCommOptionForm::SetView(const CommOptionView& v) {
  auto port = [](PortGroups& g, const PortView& p) {
    // Checking the port button also fills the device box, through idToggled and ShowDevice.
    Check(g.port, p.port);
    Check(g.baud, p.baud);
    Check(g.stopbits, p.stopbits);
    Check(g.wordLength, p.wordLength);
    Check(g.parity, p.parity);
  };
  port(gps_, v.gps);
  port(ais_, v.ais);
  port(navtex_, v.navtex);
  Check(GpsType, v.gpsType);
  GarminProtocolCheck->setChecked(v.garminProtocol);
  // Setting a text does not emit editingFinished, so loaded values are shown without a check or a
  // message until the user edits the field.
  CycleEdit->setText(ToQ(v.cycleText));
  DurationEdit->setText(ToQ(v.durationText));
  TrackingCheck->setChecked(v.tracking);
  TrackDistEdit->setText(ToQ(v.trackDistText));
  for (int i = 0; i < kQueryCount; ++i) QueryChecks[i]->setChecked(v.queries[i]);
  NasaEngineCheck->setChecked(v.nasaEngine);
  AisAutoCheck->setChecked(v.aisAuto);
  AisAlarmCheck->setChecked(v.aisAlarm);
  AisRangeEdit->setText(ToQ(v.aisRangeText));
  NavtexAutoCheck->setChecked(v.navtexAuto);
  Check(FixedChannel, v.fixedChannel);
  SwitchingCheck->setChecked(v.switching);
  for (int i = 0; i < 4; ++i) ChannelTimeEdits[i]->setTime(ToQTime(v.channelTimes[i]));
  // Needed even after the check boxes were set, because one that already had the right state sends
  // no toggled signal.
  UpdateEnabled();
}

void TCommOptionForm::LoadSettings(const ConnectRec& gps, const ConnectRec& ais, const ConnectRec& navtex) {
  const CommOptionView v = ViewFromRecords(gps, ais, navtex);
  // Kept for StoreSettings, which puts these texts back for timing fields that were emptied.
  loadedCycleText_ = v.cycleText;
  loadedDurationText_ = v.durationText;
  SetView(v);
}

void TCommOptionForm::StoreSettings(ConnectRec& gps, ConnectRec& ais, ConnectRec& navtex) const {
  // Changes are made to this local view only, so the widgets keep showing what the user left in
  // them.
  CommOptionView v = View();
  // An emptied timing field keeps its loaded value: 0 would stop the
  // automatic connection.
  if (IsBlank(v.cycleText)) v.cycleText = loadedCycleText_;
  if (IsBlank(v.durationText)) v.durationText = loadedDurationText_;
  RecordsFromView(v, gps, ais, navtex);
  // A chosen device goes into the port table (and so to "Ports").
  for (int32_t i = 0; i < 16; ++i) {
    const std::string& device = devices_[static_cast<size_t>(i)];
    // Only devices that differ from the table are written, so ports the user did not touch cause
    // no write.
    if (device != ports::DeviceOf(i)) ports::SetDevice(i, device);
  }
}

namespace {
// Added by ListedDevice for display and cut off again by ChooseDevice; both have to use this same
// text, or the mark would become part of a device path.
const QString kAbsentMark = QStringLiteral("  (absent)");

// A configured device as listed: marked when it is not there.
QString ListedDevice(const std::string& device, const std::vector<std::string>& present) {
  const bool there = std::find(present.begin(), present.end(), device) != present.end() || ports::DevicePresent(device);
  return PathToQ(device) + (there ? QString() : kAbsentMark);
}
}  // namespace

// Rebuilds the device list for one port number: the devices present, the number's own device in
// front if it is not among them, then those configured for other numbers. Two lists grow side by
// side, items with the texts shown and paths with the bare paths, because the absent mark would
// hide a duplicate.
void TCommOptionForm::ShowDevice(PortGroups& groups, int index) {
  if (index < 0 || index > 15) return;
  QStringList items, paths;
  for (const std::string& d : present_) {
    items << PathToQ(d);
    paths << PathToQ(d);
  }
  const std::string& mine = devices_[static_cast<size_t>(index)];
  const QString current = ListedDevice(mine, present_);
  if (!paths.contains(PathToQ(mine))) {
    items.prepend(current);
    paths.prepend(PathToQ(mine));
  }
  // The devices the other numbers are configured with are offered too.
  for (size_t i = 0; i < devices_.size(); ++i)
    if (configured_[i] && !paths.contains(PathToQ(devices_[i]))) {
      items << ListedDevice(devices_[i], present_);
      paths << PathToQ(devices_[i]);
    }
  // Clearing and refilling would otherwise make the box report changes the user did not make.
  QSignalBlocker block(groups.device);
  groups.device->clear();
  groups.device->addItems(items);
  // Set last, since adding items to an emptied box selects the first of them.
  groups.device->setCurrentText(current);
}

// Assigns a device to the port number now chosen on this page. The number is shared by the three
// links, so its caption changes on all port pages. Without a chosen port or with blank text
// nothing is changed. The choice stays in the form until StoreSettings.
void TCommOptionForm::ChooseDevice(PortGroups& groups, const QString& text) {
  const int index = groups.port->checkedId();
  QString path = text;
  // The mark is cut off before trimming and only at the end of the text, so a path that was typed
  // without it passes unchanged.
  if (path.endsWith(kAbsentMark)) path.chop(kAbsentMark.size());
  const std::string device = PathFromQ(path.trimmed());
  if (index < 0 || index > 15 || device.empty()) return;
  devices_[static_cast<size_t>(index)] = device;
  // From now on ShowDevice offers this device under the other numbers too, even if it is not
  // present.
  configured_[static_cast<size_t>(index)] = true;
  for (PortGroups* g : allPorts_) g->port->button(index)->setText(PortItemText(index, device));
  // Pages that have the same number chosen must show the new device; the page being edited already
  // holds the choice in its box.
  for (PortGroups* g : allPorts_)
    if (g != &groups && g->port->checkedId() == index) ShowDevice(*g, index);
}

// Sets the dependent controls from the check boxes alone and changes no value, so it can be called
// at any time once all pages are built.
void TCommOptionForm::UpdateEnabled() {
  const bool tracking = TrackingCheck->isChecked();
  CycleEdit->setEnabled(tracking);
  DurationEdit->setEnabled(tracking);
  TrackDistEdit->setEnabled(tracking);
  AisRangeEdit->setEnabled(AisAlarmCheck->isChecked());
  const bool switching = SwitchingCheck->isChecked();
  FixedChannelGroup->setEnabled(!switching);
  for (QTimeEdit* e : ChannelTimeEdits) e->setEnabled(switching);
  // Id 2 is GARMIN in kGpsTypes. For other types the box is hidden but keeps its check mark, and
  // View still reads it.
  GarminProtocolCheck->setVisible(GpsType->checkedId() == 2);
}

// Checks one field as it is left, then the two timing fields against each other. The order
// matters: a refused entry is replaced first, so the comparison uses the corrected text. A cycle
// of "20", for example, becomes "180" and then stands against a duration of 60 without a question,
// since 120 is below 180.
void TCommOptionForm::FieldExit(CommField field, QLineEdit* edit, bool timing) {
  if (checking_) return;  // a box taking the focus ends the edit again
  checking_ = true;
  std::string text = FromQ(edit->text());
  std::string message;
  if (!CheckCommField(field, text, message)) {
    if (!message.empty()) prompt::ShowMessage(message);
    edit->setText(ToQ(text));
  }
  // Asked only while both fields can be edited. Answering no keeps the two values as they are.
  if (timing && CycleEdit->isEnabled() && DurationEdit->isEnabled() &&
      TimingConflict(true, FromQ(CycleEdit->text()), FromQ(DurationEdit->text()))) {
    if (prompt::AskYesNo(kTimingQuestion)) {
      CycleEdit->setText("180");
      DurationEdit->setText("30");
    }
  }
  // Has to be reached on each way out after the flag was set; an early return above would switch
  // off the checks of all four fields.
  checking_ = false;
}

void TCommOptionForm::CycleEditExit() { FieldExit(CommField::Cycle, CycleEdit, true); }
void TCommOptionForm::DurationEditExit() { FieldExit(CommField::Duration, DurationEdit, true); }
void TCommOptionForm::TrackDistEditExit() { FieldExit(CommField::TrackDist, TrackDistEdit, false); }
void TCommOptionForm::AisRangeEditExit() { FieldExit(CommField::AisRange, AisRangeEdit, false); }

// The tabs and the stacked pages are added in the same order, so one index serves both.
void TCommOptionForm::TabSetChange(int index) { Pages->setCurrentIndex(index); }

void TCommOptionForm::HelpButtonClick() {
  const int link = Pages->currentIndex();
  const QTabWidget* pages = link == 0 ? GpsPages : link == 1 ? AisPages : NavtexPages;
  // The GPS link has a third page, "Advanced", without a text of its own; index 2 is lowered to 1
  // and shows the help on the GPS type.
  prompt::Info(CommHelpText(link, std::min(pages->currentIndex(), 1)), "Help");
}

// Edits the three global connection records. A cancelled dialog returns false and leaves them and
// the port table unchanged; true means OK was chosen, even if no value differs.
bool EditCommOptions(QWidget* parent, bool navtexOffered) {
  TCommOptionForm form(parent, navtexOffered);
  form.LoadSettings(GpsConnection, AisConnection, NavtexConnection);
  if (RunDialog(form) != QDialog::Accepted) return false;
  form.StoreSettings(GpsConnection, AisConnection, NavtexConnection);
  return true;
}
