/*
 * Shows the stored AIS targets as a sorted list between two option boxes and a status line. A 30 s
 * timer drives the full refresh: it takes the switches from AisConnection, derives the own
 * position from CurrentMap, expires old targets and then rebuilds the list, which needs the
 * position just set. A one second timer watches the own fix in between and starts a refresh early
 * when the fix is lost. A right click finds its target through the MMSI at the start of the line.
 * Events run while the list is filled and while details are open, so two flags keep these steps
 * from being entered twice.
 */
#include "AISForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "AISDetails.h"
#include "core/ConnectRec.h"
#include "core/EventWait.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/dd_ais.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

std::string AisNameColumn(const std::string& name) {
  // This holds for an empty name only; a name of blanks goes on to PadOrCut. The literal is 12
  // characters long, so the column keeps its width.
  if (name.empty()) return "not avail   ";
  return PadOrCut(AisDisplayText(name), 12, ' ');
}

std::string AisListLine(const TAISRec& target, const PositionRec& own, bool ownValid) {
  const AISRec& r = target.Report;
  // The MMSI must stay the first field, because AISListBoxRightClick reads it back from the text
  // of the line. Both branches below add exactly two fields, so the number of columns does not
  // depend on the position.
  std::string line = AisMmsiText(r.MMSI) + "\t" + AisNameColumn(r.ShipName) + "\t" + LatDisplayText(r.Pos.Lat) + " " +
                     std::string(1, r.Pos.NS) + "\t" + LonDisplayText(r.Pos.Lon) + " " + std::string(1, r.Pos.EW) +
                     "\t";
  // A target that has not sent a position yet has no distance either.
  if (ownValid && IsValidPosition(r.Pos.Lat, r.Pos.Lon, r.Pos.NS, r.Pos.EW)) {
    double distance = 0, bearing = 0;
    DistanceAndCourse(own, r.Pos, distance, bearing);
    line += num::FormatFixed(distance, 1) + "\t" + num::FormatFixed(bearing, 1);
  } else {
    line += "n.a.\tn.a.";
  }
  return line;
}

std::vector<std::string> AisListLines(const TAISClass& store, const PositionRec& own, bool ownValid) {
  std::vector<std::string> lines;
  // A negative Count cast to size_t would become a huge number and make reserve throw, hence the
  // floor of 0.
  lines.reserve(static_cast<size_t>(store.Count > 0 ? store.Count : 0));
  for (const TAISRec* p = store.Oldest; p; p = p->Newer) lines.push_back(AisListLine(*p, own, ownValid));
  return lines;
}

std::string AisAlarmCaption(double range, bool alarmOn, bool fixCurrent) {
  std::string caption = "AIS alarm for nearby ships ( < " + num::FormatGeneral(range) + " n.m.)";
  if (alarmOn && !fixCurrent) caption += "   alarm inactive: no current position";
  return caption;
}

std::array<std::string, 7> AisStatusPanels(const NavStateRec& nav, PositionRec& own, bool& ownValid) {
  ownValid = NavPositionCurrent(nav);
  // own is left untouched here, so a caller must look at ownValid before using it. The seven texts
  // stand in the order of the labels in StatusPanels.
  if (!ownValid) return {"GPS position", "not avail", "list update every 30 s", "LAT", "", "LON", ""};
  own = LatLonToPosition(nav.LatDeg, nav.LonDeg);
  return {"GPS position",
          "avail",
          "list update every 30 s",
          "LAT",
          LatDisplayText(own.Lat) + " " + std::string(1, own.NS),
          "LON",
          LonDisplayText(own.Lon) + " " + std::string(1, own.EW)};
}

TAIS::TAIS(QWidget* parent) : QDialog(parent) {
  setObjectName("AIS");
  setWindowTitle("AIS ");
  resize(640, 420);
  // FormatSettings is program-wide, so this outlives the window: nothing here sets the separator
  // back.
  FormatSettings.DecimalSeparator = '.';

  auto* layout = new QVBoxLayout(this);
  auto* boxes = new QHBoxLayout;
  AlarmCheckBox = new QCheckBox(this);
  AlarmCheckBox->setObjectName("AlarmCheckBox");
  boxes->addWidget(AlarmCheckBox);
  HideCheckBox = new QCheckBox("hide non moving vessels", this);
  HideCheckBox->setObjectName("HideCheckBox");
  HideCheckBox->setToolTip("moored or sog=0.0");
  boxes->addWidget(HideCheckBox);
  boxes->addStretch();
  layout->addLayout(boxes);

  AISListBox = new TTabListBox(this);
  AISListBox->setObjectName("AISListBox");
  AISListBox->SetTabPercentages("0, 20, 40, 60, 80");
  // The list sorts by text, and the zero padding makes that the numeric order of the MMSI:
  // 002111234 comes before 123456789, while an unpadded 2111234 would come after it.
  AISListBox->setSortingEnabled(true);
  layout->addWidget(AISListBox, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  const char* initial[7] = {"GPS position", "", "list update every 30 s", "LAT", "", "LON", ""};
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* panel = new QLabel(initial[i], StatusBar1);
    panel->setObjectName(QString("StatusPanel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    // Panels 4 and 6 hold the latitude and longitude values and get twice the stretch of the
    // others.
    StatusBar1->addWidget(panel, (i == 4 || i == 6) ? 2 : 1);
    StatusPanels[i] = panel;
  }
  layout->addWidget(StatusBar1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(30000);
  FixTimer = new QTimer(this);
  FixTimer->setObjectName("FixTimer");
  FixTimer->setInterval(1000);

  // clicked comes from the user and not from setChecked, so Timer1Timer can copy the stored
  // switches into the boxes without these handlers writing them back.
  connect(AlarmCheckBox, &QCheckBox::clicked, this, [this] { AlarmCheckBoxClick(); });
  connect(HideCheckBox, &QCheckBox::clicked, this, [this] { HideCheckBoxClick(); });
  // Mouse events of a scrolling list arrive at its viewport, and itemAt expects viewport
  // coordinates.
  AISListBox->viewport()->installEventFilter(this);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(FixTimer, &QTimer::timeout, this, [this] { WatchOwnFix(); });

  // The first tick of Timer1 comes only after 30 s, so the first refresh is called directly. It
  // can run events, so the widgets and connections must be complete by now.
  Timer1Timer();
  Timer1->start();
  FixTimer->start();
}

TAIS::~TAIS() = default;

bool TAIS::eventFilter(QObject* watched, QEvent* event) {
  if (watched == AISListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      QListWidgetItem* item = AISListBox->itemAt(mouse->position().toPoint());
      if (item) AISListBoxRightClick(AISListBox->row(item));
      // A right press beside the items is swallowed too, so it does not reach the list box and
      // change its selection.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TAIS::Timer1Timer() {
  // FillTargetList runs events between its rows. A timer tick among them would clear the list and
  // fill it while the outer call goes on adding its own rows, so a nested call is dropped.
  ewait::ReentryGuard guard(refreshing_);
  if (!guard.entered()) return;
  const ComRec& com = AisConnection.Com;
  ShowAlarmState();
  AlarmCheckBox->setChecked(com.alarm == 1);
  HideCheckBox->setChecked(com.hide == 1);
  // Without a store the boxes are up to date, but the panels, the own position and the list stay
  // as they were.
  if (!AisTargets) return;

  const auto panels = AisStatusPanels(CurrentMap.NavState, OwnPosition, OwnPositionValid);
  for (size_t i = 0; i < panels.size(); ++i) StatusPanels[i]->setText(ToQ(panels[i]));

  // Targets silent for too long leave the store at each refresh.
  AisTargets->ExpireOld();
  FillTargetList();
}

void TAIS::WatchOwnFix() {
  // A full refresh sets OwnPositionValid to false, so a lost fix triggers this once and not every
  // second. If the call is dropped because a refresh is under way, the flag stays true and the
  // next tick tries again.
  if (OwnPositionValid && !NavPositionCurrent(CurrentMap.NavState)) Timer1Timer();
  ShowAlarmState();
}

void TAIS::ShowAlarmState() {
  const ComRec& com = AisConnection.Com;
  // Asks the navigation state itself and not OwnPositionValid, which may date from the last
  // refresh.
  const QString caption = ToQ(AisAlarmCaption(com.range, com.alarm == 1, NavPositionCurrent(CurrentMap.NavState)));
  if (AlarmCheckBox->text() != caption) AlarmCheckBox->setText(caption);
}

void TAIS::FillTargetList() {
  AISListBox->clear();
  if (!AisTargets) return;
  // The lines are made first: the store may change while events run.
  const std::vector<std::string> lines = AisListLines(*AisTargets, OwnPosition, OwnPositionValid);
  for (const std::string& line : lines) {
    AISListBox->addItem(ToQ(line));
    ewait::ProcessEvents();
  }
  AISListBox->FitTabStopsToFields(QFontMetrics(AISListBox->font()).averageCharWidth() * 2);
  // With sorting on, row 0 is the lowest MMSI and not the oldest target, which was added first.
  if (AISListBox->count() > 0) AISListBox->setCurrentRow(0);
}

void TAIS::AISListBoxRightClick(int row) {
  if (row < 0 || row >= AISListBox->count() || !AisTargets) return;
  ewait::ReentryGuard guard(showingDetails_);
  if (!guard.entered()) return;
  const std::string line = FromQ(AISListBox->item(row)->text());
  // A row number says nothing about the place in the store, so the target is looked up by its
  // number: the text up to the first tab, 002111234, parses to 2111234.
  const std::string word = line.substr(0, line.find_first_of("\t "));
  int32_t mmsi = 0;
  if (!num::ParseInt32(word, mmsi)) return;
  const TAISRec* target = AisTargets->FindByMmsi(mmsi);
  // The target may have left the store since the list was built; the click then has no effect.
  if (!target) return;
  // The own position now: the list's may be up to 30 s old and no longer current.
  PositionRec own;
  bool ownValid = false;
  AisStatusPanels(CurrentMap.NavState, own, ownValid);
  TAISDetailsForm details(this);
  ShowAisDetails(details, *target, own, ownValid);
  // Events run while the dialog is open and a refresh may expire the target, so target must not be
  // used from here on.
  RunDialog(details);
}

void TAIS::AlarmCheckBoxClick() {
  AisConnection.Com.alarm = AlarmCheckBox->isChecked() ? 1 : 0;
  // Changes the caption at once instead of at the next tick of FixTimer.
  ShowAlarmState();
}

void TAIS::HideCheckBoxClick() { AisConnection.Com.hide = HideCheckBox->isChecked() ? 1 : 0; }
