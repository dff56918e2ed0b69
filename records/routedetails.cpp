/*
 * Edits the planning values of one route, shows its computed legs and waypoints, exports it as KML
 * and offers to bring the MySQL server up to date. SetRoute borrows the caller's record and
 * remembers its four planner values; the handlers then write straight into that record, and
 * GetRoute reports whether they differ from the remembered ones. One second after SetRoute,
 * Timer1Timer looks the route up on the server and sets compareState_. Closing by any result
 * passes through done and CloseSteps, which relies on that state and the open session to decide
 * whether to ask for an upload.
 */
#include "records/routedetails.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/SimulateRec.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_waypoint.h"
#include "records/PolarData.h"
#include "records/waypoint.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

const char* const kRouteTable = "route";

}  // namespace

TRouteDetailsForm::TRouteDetailsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RouteDetailsForm");
  setWindowTitle("Route details");
  SetRecordDialogFormats();
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);

  TabControl1 = new QTabBar(this);
  TabControl1->setObjectName("TabControl1");
  TabControl1->addTab("Route Details");
  TabControl1->addTab("Waypoint Details");
  layout->addWidget(TabControl1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  auto* heads = new QHBoxLayout(Panel1);
  for (const char* text :
       {"From", "To", "nautical\nmiles", "true\ncourse", "cummulative\nnautical miles", "arrival\ndate and time"})
    heads->addWidget(new QLabel(text, Panel1));
  layout->addWidget(Panel1);

  Memo2Panel = new QLabel("Waypoint Details", this);
  Memo2Panel->setObjectName("Memo2Panel");
  layout->addWidget(Memo2Panel);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName("Memo2");
  for (QPlainTextEdit* memo : {Memo1, Memo2}) {
    memo->setReadOnly(true);
    memo->setFont(fixed);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo, 1);
  }
  Memo2Panel->setGeometry(Memo2->x(), Memo2Panel->y(), Memo2->width(), Memo2Panel->height());

  auto* bottom = new QHBoxLayout;
  ReverseCheckBox = new QCheckBox("Reverse Route", this);
  ReverseCheckBox->setObjectName("ReverseCheckBox");
  bottom->addWidget(ReverseCheckBox);

  GroupBox1 = new QGroupBox("Planner", this);
  GroupBox1->setObjectName("GroupBox1");
  auto* planner = new QGridLayout(GroupBox1);
  DateTimePicker2 = new QDateEdit(GroupBox1);
  DateTimePicker2->setObjectName("DateTimePicker2");
  DateTimePicker2->setDisplayFormat("yyyy-MM-dd");
  DateTimePicker1 = new QTimeEdit(GroupBox1);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setDisplayFormat("HH:mm:ss");
  Edit3 = new QLineEdit(GroupBox1);
  Edit3->setObjectName("Edit3");
  Edit3->setToolTip("0 .. 550 knots");
  CheckBox1 = new QCheckBox("departure", GroupBox1);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox2 = new QCheckBox("arrival", GroupBox1);
  CheckBox2->setObjectName("CheckBox2");
  BitBtn2 = new QPushButton("Recalculate", GroupBox1);
  BitBtn2->setObjectName("BitBtn2");
  planner->addWidget(DateTimePicker2, 0, 0);
  planner->addWidget(DateTimePicker1, 0, 1);
  planner->addWidget(CheckBox1, 0, 2);
  planner->addWidget(Edit3, 1, 0);
  planner->addWidget(new QLabel("knots", GroupBox1), 1, 1);
  planner->addWidget(CheckBox2, 1, 2);
  planner->addWidget(BitBtn2, 1, 3);
  bottom->addWidget(GroupBox1);

  CheckBox3 = new QCheckBox("Marked for GPS-upload", this);
  CheckBox3->setObjectName("CheckBox3");
  bottom->addWidget(CheckBox3);

  GooglePanel = new QFrame(this);
  GooglePanel->setObjectName("GooglePanel");
  GooglePanel->setFrameShape(QFrame::StyledPanel);
  // A QFrame has no clicked signal, so eventFilter turns a mouse release on the panel into
  // GooglePanelClick. The button inside has its own handler.
  GooglePanel->installEventFilter(this);
  auto* kml = new QVBoxLayout(GooglePanel);
  Image1 = new QToolButton(GooglePanel);
  Image1->setObjectName("Image1");
  Image1->setText("KML");
  kml->addWidget(Image1);
  bottom->addWidget(GooglePanel);

  BitBtn1 = new QPushButton("Close", this);
  BitBtn1->setObjectName("BitBtn1");
  bottom->addWidget(BitBtn1);
  layout->addLayout(bottom);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
    StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  // The bar stays hidden until SetRoute finds a chosen server.
  StatusBar->hide();
  layout->addWidget(StatusBar);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // One shot per SetRoute: the comparison blocks the window's thread while it connects, so it
  // waits a second instead of running inside SetRoute.
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);

  serverRoute_.Points = std::make_unique<TIntList>();

  // Connected only after all controls exist: adding the first tab already emits currentChanged,
  // and its handler reaches Plan, which uses the memos. The check boxes use clicked, which
  // setChecked does not emit. The pickers' timeChanged and dateChanged are also emitted when code
  // sets them, hence the filling_ guard.
  connect(Timer1, &QTimer::timeout, this, &TRouteDetailsForm::Timer1Timer);
  connect(ReverseCheckBox, &QCheckBox::clicked, this, &TRouteDetailsForm::ReverseCheckBoxClick);
  connect(TabControl1, &QTabBar::currentChanged, this, &TRouteDetailsForm::TabControl1Change);
  connect(CheckBox1, &QCheckBox::clicked, this, &TRouteDetailsForm::CheckBox1Click);
  connect(CheckBox2, &QCheckBox::clicked, this, &TRouteDetailsForm::CheckBox2Click);
  connect(DateTimePicker1, &QTimeEdit::timeChanged, this, &TRouteDetailsForm::DateTimePicker1Change);
  connect(DateTimePicker2, &QDateEdit::dateChanged, this, &TRouteDetailsForm::DateTimePicker2Change);
  connect(Edit3, &QLineEdit::editingFinished, this, &TRouteDetailsForm::Edit3Exit);
  connect(BitBtn2, &QPushButton::clicked, this, &TRouteDetailsForm::BitBtn2Click);
  connect(CheckBox3, &QCheckBox::clicked, this, &TRouteDetailsForm::CheckBox3Click);
  connect(Image1, &QToolButton::clicked, this, &TRouteDetailsForm::Image1Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TRouteDetailsForm::BitBtn1Click);
}

TRouteDetailsForm::~TRouteDetailsForm() {
  serverRoute_.Points.reset();
  MySqlDisconnect(sql_);
}

bool TRouteDetailsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GooglePanel && event->type() == QEvent::MouseButtonRelease) {
    GooglePanelClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TRouteDetailsForm::SetStatus(int panel, const std::string& text) { StatusPanels[panel]->setText(ToQ(text)); }

// Keeps the address of route, not a copy, so the record must outlive the window's use of it,
// including done. Locking disables the planner and the GPS mark, while reversing, the tabs and the
// KML export stay available.
void TRouteDetailsForm::SetRoute(TRouteRec& route, bool locked) {
  route_ = &route;
  oldWhen_ = route.When;
  oldDepartArrival_ = route.DepartArrival;
  oldSpeed_ = route.Speed;
  oldUpload_ = route.Upload;
  GroupBox1->setTitle(locked ? "Planner (locked)" : "Planner");
  GroupBox1->setEnabled(!locked);
  BitBtn2->setVisible(!locked);
  CheckBox3->setEnabled(!locked);
  // compareState_ is -1 while no comparison has succeeded, 0 when the server has no such route, 1
  // when it differs and 2 when it is identical. CloseSteps offers nothing at -1.
  compareState_ = -1;
  std::string stateText, errorText;
  const bool loaded = MySqlLoadLibrary(sql_, stateText, errorText);
  SetStatus(0, loaded ? "MySQL " + MySqlClientInfo() : stateText);
  // The comparison needs a server entry and a route with a name.
  Timer1->stop();
  // The stop above drops a comparison still pending from an earlier SetRoute. Without a server or
  // a route name the timer never starts, so compareState_ stays -1.
  if (MySqlReadServer(sql_) && sql_.Login.Index > 0) {
    StatusBar->show();
    if (!route.Name.empty()) Timer1->start();
  }
  ShowPlanner();
}

// Compares with the values remembered by SetRoute, so an edit that was undone counts as no change.
// When nothing changed, route is left untouched; otherwise just the four planner values are
// copied, not the name or the points.
void TRouteDetailsForm::GetRoute(TRouteRec& route, bool& changed) {
  changed = false;
  if (!route_) return;
  changed = route_->When != oldWhen_ || route_->DepartArrival != oldDepartArrival_ || route_->Speed != oldSpeed_ ||
            route_->Upload != oldUpload_;
  if (!changed) return;
  route.When = route_->When;
  route.DepartArrival = route_->DepartArrival;
  route.Speed = route_->Speed;
  route.Upload = route_->Upload;
}

void TRouteDetailsForm::FillPickers() {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeDateTime(route_->When, y, mo, d, h, mi, s, ms);
  DateTimePicker2->setDate(QDate(y, mo, d));
  DateTimePicker1->setTime(QTime(h, mi, s));
}

void TRouteDetailsForm::ShowPlanner() {
  if (!route_) return;
  filling_ = true;
  Edit3->setText(ToQ(num::FormatGeneral(route_->Speed)));
  FillPickers();
  // Any value other than 0 or 1 leaves both boxes clear.
  CheckBox1->setChecked(route_->DepartArrival == 0);
  CheckBox2->setChecked(route_->DepartArrival == 1);
  CheckBox3->setChecked(route_->Upload);
  filling_ = false;
  Plan();
}

// Rebuilds both memos and the caption from route_ as it stands, whichever tab is shown. The
// reverse box is only an argument of the computation; this window does not store it in the route.
void TRouteDetailsForm::Plan() {
  Memo1->clear();
  Memo2->clear();
  if (!route_) return;
  const RoutePlanRec plan = ComputeRoutePlan(*route_, CurrentWaypoints.get(), ReverseCheckBox->isChecked());
  for (const std::string& line : plan.Legs) Memo1->appendPlainText(ToQ(line));
  for (const std::string& line : plan.Waypoints) Memo2->appendPlainText(ToQ(line));
  setWindowTitle(ToQ(plan.Caption));
  ShowArea();
}

void TRouteDetailsForm::ShowArea() {
  const bool legs = TabControl1->currentIndex() == 0;
  Memo1->setVisible(legs);
  Panel1->setVisible(legs);
  Memo2->setVisible(!legs);
  Memo2Panel->setVisible(!legs);
}

// Text that is no number gives 0. The range is not checked here but in Edit3Exit.
double TRouteDetailsForm::FieldSpeed() const {
  double v = 0;
  if (!num::ParseDouble(FromQ(Edit3->text()), v)) return 0;
  return v;
}

void TRouteDetailsForm::ReverseCheckBoxClick() { Plan(); }
void TRouteDetailsForm::TabControl1Change() { Plan(); }

// Only a tick writes DepartArrival. Clearing the other box from code emits no clicked, so the two
// handlers do not call each other.
void TRouteDetailsForm::CheckBox1Click() {
  if (filling_ || !route_ || !CheckBox1->isChecked()) return;
  route_->DepartArrival = 0;
  CheckBox2->setChecked(false);
}

void TRouteDetailsForm::CheckBox2Click() {
  if (filling_ || !route_ || !CheckBox2->isChecked()) return;
  route_->DepartArrival = 1;
  CheckBox1->setChecked(false);
}

// Replaces the day and keeps the time: a When of 45000.25 (06:00) moved ten days on becomes
// 45010.25. A date that cannot be encoded leaves When alone.
void TRouteDetailsForm::DateTimePicker2Change() {
  if (filling_ || !route_) return;
  const QDate d = DateTimePicker2->date();
  TDateTime date = 0;
  if (!dt::TryEncodeDate(d.year(), d.month(), d.day(), date)) return;
  route_->When = date + dt::TimePart(route_->When);
}

// The counterpart for the time: 45000.25 set to 18:00 becomes 45000.75. Milliseconds become zero.
void TRouteDetailsForm::DateTimePicker1Change() {
  if (filling_ || !route_) return;
  const QTime t = DateTimePicker1->time();
  TDateTime time = 0;
  if (!dt::TryEncodeTime(t.hour(), t.minute(), t.second(), 0, time)) return;
  route_->When = dt::DatePart(route_->When) + time;
  Plan();
}

void TRouteDetailsForm::Edit3Exit() {
  if (!route_) return;
  double v = 0;
  const std::string text = FromQ(Edit3->text());
  bool ok = false;
  // Accepts speeds above 0 up to and including 550: 550 passes, 0 and 550.1 do not. The negated
  // test also turns away NaN, for which both comparisons are false.
  if (text.empty() || !num::ParseDouble(text, v)) prompt::Error("Number value expected");
  else if (!(v > 0 && v <= 550)) prompt::Error("Valid value <0,550] knots!");
  else ok = true;
  if (!ok) Edit3->setText(ToQ(SpeedResetText(SimulationStart.Speed)));
  // Read back from the edit in both cases, so after a refusal the route takes the reset speed now
  // shown, not the rejected one.
  route_->Speed = FieldSpeed();
}

void TRouteDetailsForm::BitBtn2Click() {
  if (!route_) return;
  route_->Speed = FieldSpeed();
  Plan();
}

void TRouteDetailsForm::CheckBox3Click() {
  if (!route_) return;
  // Unticking clears the route's mark only; waypoints marked earlier keep theirs, as this route
  // alone cannot tell whether they are wanted for something else.
  if (!CheckBox3->isChecked()) {
    route_->Upload = false;
    return;
  }
  if (!route_->Points || route_->Points->Count == 0) return;
  // Marks the route's waypoints in the shared list as well, from oldest to newest. Numbers with no
  // waypoint in that list are passed over.
  if (CurrentWaypoints)
    for (const IntListNode* n = route_->Points->Oldest; n; n = n->Newer)
      if (TWayPointRec* w = CurrentWaypoints->FindByNumber(n->Value)) w->Upload = true;
  route_->Upload = true;
}

void TRouteDetailsForm::WriteKml() {
  if (!route_) return;
  const std::string file = paths::Join(paths::ProgramDir(), "zorvant.kml");
  std::error_code ec;
  // The earlier export goes first, so the exists test below can tell whether this export wrote a
  // file. The error code keeps a missing file from throwing.
  std::filesystem::remove(file, ec);
  // Stands in for the shared route store when none is loaded, since the export is a method of that
  // class.
  TRouteClass scratch(false, "", 0);
  (CurrentRoutes ? *CurrentRoutes : scratch).ExportRouteKml(*route_, file);
  if (std::filesystem::exists(file, ec)) OpenWithShell(file);
}

void TRouteDetailsForm::GooglePanelClick() {
  if (!route_) return;
  if (!route_->Points || route_->Points->Count < 2) {
    prompt::Warning("Route incomplete,\rat least two WayPoints in a Route required.");
    return;
  }
  WriteKml();
}

void TRouteDetailsForm::Image1Click() { WriteKml(); }

// Connects, selects the server's rows by the route's When and compares them. A failed connection
// or query returns with compareState_ still -1, so closing will not offer an upload based on an
// unknown server state.
void TRouteDetailsForm::Timer1Timer() {
  Timer1->stop();
  if (MySqlServerId <= 0 || !route_) return;
  std::string charset, state, server, error;
  bool connected = false;
  {
    TWaitCursor busy;
    busy.BusySQL();
    connected = MySqlConnect(sql_, charset, state, server, kRouteTable, error);
  }
  if (!connected) {
    SetStatus(1, RecordServerError(sql_, state, error));
    SetStatus(2, "no MySQL database connection available");
    return;
  }
  SetStatus(0, charset);
  SetStatus(1, state);
  SetStatus(2, "");
  StatusBar->setToolTip(ToQ(server));
  serverRoute_.Points = std::make_unique<TIntList>();
  std::vector<std::vector<std::string>> rows;
  if (!MySqlSelect(sql_, RouteSelectSql(sql_, route_->When), rows, error)) {
    prompt::Error(RecordServerError(sql_, "", error));
    return;
  }
  if (rows.empty()) {
    compareState_ = 0;
    SetStatus(2, "route not found on MySQL-server");
    return;
  }
  // Unreadable rows are skipped. With several readable rows, serverRoute_, serverId_ and
  // compareState_ all describe the last one.
  for (const auto& row : rows) {
    TRouteRec candidate;
    if (!RouteFromSqlRow(row, static_cast<int32_t>(row.size()), candidate)) continue;
    CopyRoute(&candidate, &serverRoute_);
    serverId_ = candidate.Number;
    if (CompareRoutes(route_, &serverRoute_, plannerEqual_, pointsEqual_)) {
      compareState_ = 2;
      SetStatus(2, "route identical on MySQL-server");
    } else {
      compareState_ = 1;
      // Reached only when the routes differ: equal points mean the planning differs, equal
      // planning means the waypoints differ, and neither equal gives the general text.
      SetStatus(2, pointsEqual_    ? "route planning differs on MySQL-server"
                   : plannerEqual_ ? "route waypoints differs on MySQL-server"
                                   : "route differs on MySQL-server");
    }
  }
}

void TRouteDetailsForm::BitBtn1Click() { accept(); }

void TRouteDetailsForm::done(int result) {
  // Guards against a second call of done while a question from CloseSteps is still open, which
  // would otherwise ask and upload twice.
  if (!closing_) {
    closing_ = true;
    CloseSteps();
  }
  QDialog::done(result);
}

void TRouteDetailsForm::CloseSteps() {
  // Taken before the comparison, because the window can close while the edit holds a speed not yet
  // stored in the route.
  if (route_) route_->Speed = FieldSpeed();
  if (!route_ || !sql_.Connected || compareState_ < 0) return;
  // The route may have been edited since the timer compared it, so 1 and 2 are worked out afresh:
  // an identical route that was then changed goes from 2 to 1 and is offered. State 0 stays, as
  // there is no server row to compare with.
  if (compareState_ >= 1) compareState_ = CompareRoutes(route_, &serverRoute_, plannerEqual_, pointsEqual_) ? 2 : 1;
  if (compareState_ > 1) return;
  // A list longer than the table's column is refused by the server, or cut.
  std::string list;
  WaypointListText(route_->Points.get(), list);
  // Counted in bytes of the list text; a list exactly as long as the column still passes.
  if (list.size() > kSqlWaypointListWidth) {
    prompt::Error("Upload to the MySQL-server refused for " + SqlRouteTooLongText({route_->Name}));
    return;
  }
  // Over a differing row the upload replaces the server's data.
  const std::string question = std::string(compareState_ == 0 ? "ROUTE not on server \r" : "ROUTE differs on server \r") +
                               "Do you want to upload the current local data to the MySQL-server";
  if (!(compareState_ == 0 ? prompt::AskYesNo(question) : prompt::AskYesNoDestructive(question))) return;
  TWaitCursor busy;
  busy.BusySQL();
  TRouteClass scratch(false, "", 0);
  TRouteClass& store = CurrentRoutes ? *CurrentRoutes : scratch;
  std::string error;
  if (compareState_ == 0) {
    if (!MySqlExecute(
            sql_,
            "INSERT INTO " + SqlName(kRouteTable) + " " + TRouteClass::SqlColumns() + store.SqlValuesText(*route_),
            error)) {
      // The wait cursor is taken back before the message waits for the user. A failed upload is
      // only reported; done still closes the window.
      busy.Restore();
      prompt::Error("access to MySQL database on server not granted\rChange your user rights on the server.\r\r" +
                    RecordServerError(sql_, "", error));
    }
  } else if (serverId_ > 0) {
    // Uses the number read from the server's row, because the local When may have changed since
    // the row was found by it.
    if (!MySqlExecute(sql_, "UPDATE " + SqlName(kRouteTable) + store.SqlUpdateText(*route_, num::FormatInt(serverId_)),
                      error)) {
      busy.Restore();
      prompt::Error("Access to MySQL database on server not granted\rChange your user rights on the server.\r\r" +
                    RecordServerError(sql_, "", error));
    }
  }
}
