/*
 * Carries one waypoint through an edit run, and holds the helpers that read and fill a set of
 * waypoint edits. SetWaypoint copies the caller's record into setUp_, fills the fields and may
 * start Timer1; when that fires, Timer1Timer logs in and Compare reads the same-named row into
 * server_ and sets state_. StoreBitBtnClick builds edited_ from the fields, offers an upload
 * according to state_ and closes the dialog. GetWaypoint then hands edited_ back, so the order is
 * SetWaypoint, run, GetWaypoint. The caller's record stays untouched until that last call.
 */
#include "records/waypoint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cctype>

#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/SqlNames.h"
#include "core/System.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "records/PolarData.h"
#include "records/TrackSummary.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

// The neutral caption. A comparison result stands in the title only until the next edit, when
// ResetCaption puts this text back.
const char* const kBaseCaption = "LAT | LON";

// A length limit for typing only: a text set by the program may be longer,
// and an edit that does not lengthen it is accepted.
class TypingLimit : public QValidator {
 public:
  // The edit is the validator's parent, so the two are destroyed together; setValidator alone
  // takes no ownership.
  TypingLimit(QLineEdit* edit, int maxLength) : QValidator(edit), max_(maxLength) {
    // The length before an edit: textChanged follows only accepted changes.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { last_ = text.size(); });
  }
  // With a limit of 6 and a text of 9 set by the program, last_ is 9: typing a tenth character is
  // refused, deleting one is accepted and lowers last_ to 8, and after that a ninth character is
  // refused too. So an overlong text can shrink but not grow back.
  State validate(QString& input, int&) const override {
    return input.size() <= max_ || input.size() <= last_ ? Acceptable : Invalid;
  }
  // Before the program sets a text: it is accepted whatever its length (a
  // refused set would leave the edit's input state invalid, and typing
  // beyond the limit would then pass).
  void Allow(qsizetype length) { last_ = std::max(last_, length); }

 private:
  int max_;
  // Length of the text as last accepted, kept by the textChanged handler; Allow raises it ahead of
  // a set.
  qsizetype last_ = 0;
};

}  // namespace

// Call this before the edit gets its text: last_ starts at 0 and learns the length only from later
// changes.
void LimitTyping(QLineEdit* edit, int maxLength) { edit->setValidator(new TypingLimit(edit, maxLength)); }

// Takes the texts as typed, with no check of their ranges. Only S and W are asked for, so N and E
// are the result whenever those are unchecked.
WaypointFields ReadWaypointEdits(const WaypointEdits& e) {
  WaypointFields f;
  f.Name = FromQ(e.Name->text());
  f.LatDeg = FromQ(e.LatDeg->text());
  f.LatMin = FromQ(e.LatMin->text());
  f.NS = e.S->isChecked() ? 'S' : 'N';
  f.LonDeg = FromQ(e.LonDeg->text());
  f.LonMin = FromQ(e.LonMin->text());
  f.EW = e.W->isChecked() ? 'W' : 'E';
  f.Icon = FromQ(e.Icon->currentText());
  f.DatumIndex = e.Datum->currentIndex();
  f.Comment = FromQ(e.Comment->text());
  return f;
}

// Allow has to come before setText, because the validator judges the text while it is being set.
// The textChanged that follows brings last_ to the new length. The const_cast is needed since
// validator() returns a const pointer and Allow changes last_. An edit without a TypingLimit
// simply gets the text.
void SetLimitedText(QLineEdit* edit, const QString& text) {
  if (auto* limit = dynamic_cast<TypingLimit*>(const_cast<QValidator*>(edit->validator()))) limit->Allow(text.size());
  edit->setText(text);
}

// Each set fires the change signals of its widget at once; a caller whose handlers must not react
// has to block them itself, as ShowFields does with filling_.
void ShowWaypointEdits(const WaypointEdits& e, const WaypointFields& f) {
  SetLimitedText(e.Name, ToQ(f.Name));
  e.LatDeg->setText(ToQ(f.LatDeg));
  e.LatMin->setText(ToQ(f.LatMin));
  (f.NS == 'S' ? e.S : e.N)->setChecked(true);
  e.LonDeg->setText(ToQ(f.LonDeg));
  e.LonMin->setText(ToQ(f.LonMin));
  (f.EW == 'W' ? e.W : e.E)->setChecked(true);
  // findText gives -1 for an icon that is not listed, and index -1 clears the selection of a fixed
  // box.
  if (e.Icon->isEditable()) e.Icon->setCurrentText(ToQ(f.Icon));
  else e.Icon->setCurrentIndex(e.Icon->findText(ToQ(f.Icon)));
  e.Datum->setCurrentIndex(f.DatumIndex);
  SetLimitedText(e.Comment, ToQ(f.Comment));
}

// ServerNotChecked and unknown values fall to the default and get the neutral caption.
std::string WaypointCaption(int32_t state) {
  switch (state) {
    case ServerNotFound: return "LAT | LON - waypoint not found on MySQL-server";
    case ServerDiffers: return "LAT | LON - differs to MySQL-server";
    case ServerIdentical: return "LAT | LON - identical to MySQL-server";
    default: return kBaseCaption;
  }
}

// WaypointFromSqlRow receives bare values without column names, so the order of this list and the
// order it reads them in must be changed together.
std::string WaypointSelectSql(const TSQLdata& session, const std::string& name) {
  return "SELECT id_nr,name,lat,ns,lon,ew,comment,icon,chartdatum,picture FROM " + SqlName("waypoint") +
         " WHERE name=" + SqlLiteral(session, name);
}

// Blanks out the login password wherever it occurs in the chosen text. With the password "abc",
// "login abc, abc" becomes "login ***, ***": the first hit is at 6, the search goes on from 9 and
// finds the next at 11.
std::string RecordServerError(const TSQLdata& session, const std::string& stateText, const std::string& errorText) {
  std::string text = errorText.empty() ? stateText : errorText;
  const std::string& password = session.Login.Password;
  // An empty password would match at every position and the loop would not end, hence the test.
  // Going on at + 3 steps over the inserted stars, so a password made of stars is not found again
  // in its own replacement.
  if (!password.empty())
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
      text.replace(at, password.size(), "***");
  return text;
}

// ---------------------------------------------------------------------------
// TWaypointForm

TWaypointForm::TWaypointForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WaypointForm");
  setWindowTitle(kBaseCaption);
  // Without the close button in the title, a run ends by StoreBitBtn or is rejected, for example
  // with Esc. A rejected run leaves ended_ false, which GetWaypoint relies on.
  setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  layout->addLayout(grid);

  // Creates a line edit with its typing limit already attached, so last_ follows the text from the
  // first change on.
  auto edit = [this](const char* name, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setValidator(new TypingLimit(e, maxLength));
    return e;
  };
  // Builds a group of two radio buttons and returns them through ra and rb. The first is checked
  // at the start, so N and E are the defaults. Object names are joined from both parts, for
  // example "NSRadioGroupN".
  auto radios = [this](const char* name, const char* a, const char* b, QRadioButton*& ra, QRadioButton*& rb) {
    auto* g = new QGroupBox(this);
    g->setObjectName(name);
    auto* l = new QHBoxLayout(g);
    ra = new QRadioButton(a, g);
    rb = new QRadioButton(b, g);
    ra->setObjectName(QString::fromLatin1(name) + a);
    rb->setObjectName(QString::fromLatin1(name) + b);
    ra->setChecked(true);
    l->addWidget(ra);
    l->addWidget(rb);
    return g;
  };

  NameEdit = edit("NameEdit", 6);
  LATDegEdit = edit("LATDegEdit", 2);
  LATMinEdit = edit("LATMinEdit", 6);
  NSRadioGroup = radios("NSRadioGroup", "N", "S", nsN, nsS);
  LONDegEdit = edit("LONDegEdit", 3);
  LONMinEdit = edit("LONMinEdit", 6);
  EWRadioGroup = radios("EWRadioGroup", "E", "W", ewE, ewW);
  IconComboBox = new QComboBox(this);
  IconComboBox->setObjectName("IconComboBox");
  IconComboBox->setEditable(true);
  for (char c = '0'; c <= '7'; ++c) IconComboBox->addItem(QString(QChar(c)));
  DatumComboBox = new QComboBox(this);
  DatumComboBox->setObjectName("DatumComboBox");
  // The position in this list is the DatumIndex of WaypointFields: 0 for not set, 1 for ED50, 2
  // for WGS84. Reordering the items would change what a stored index shows.
  DatumComboBox->addItems({"not set", "ED50", "WGS84"});
  DatumComboBox->setToolTip("chart datum");
  commentEdit = edit("commentEdit", 22);
  CheckBox1 = new QCheckBox("in use", this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setEnabled(false);
  CheckBox1->setVisible(false);
  CheckBox2 = new QCheckBox("upload", this);
  CheckBox2->setObjectName("CheckBox2");

  grid->addWidget(NameEdit, 0, 0, 1, 3);
  grid->addWidget(LATDegEdit, 1, 0);
  grid->addWidget(LATMinEdit, 1, 1);
  grid->addWidget(NSRadioGroup, 1, 2);
  grid->addWidget(LONDegEdit, 2, 0);
  grid->addWidget(LONMinEdit, 2, 1);
  grid->addWidget(EWRadioGroup, 2, 2);
  grid->addWidget(IconComboBox, 3, 0);
  grid->addWidget(new QLabel("chart datum", this), 3, 1);
  grid->addWidget(DatumComboBox, 3, 2);
  grid->addWidget(commentEdit, 4, 0, 1, 3);
  grid->addWidget(CheckBox1, 5, 0);
  grid->addWidget(CheckBox2, 5, 1);

  auto* row = new QHBoxLayout();
  layout->addLayout(row);
  GooglePanel = new QFrame(this);
  GooglePanel->setObjectName("GooglePanel");
  GooglePanel->setFrameShape(QFrame::StyledPanel);
  // A QFrame has no clicked signal, so its mouse releases are caught in eventFilter. The button
  // inside it gets its own connection below.
  GooglePanel->installEventFilter(this);
  GooglePanel->setVisible(false);
  auto* panelLayout = new QVBoxLayout(GooglePanel);
  Image1 = new QToolButton(GooglePanel);
  Image1->setObjectName("Image1");
  Image1->setText("web map");
  panelLayout->addWidget(Image1);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setToolTip("copy data from server");
  SpeedButton1->setText("<<");
  SpeedButton1->setVisible(false);
  StoreBitBtn = new QPushButton("Store", this);
  StoreBitBtn->setObjectName("StoreBitBtn");
  StoreBitBtn->setDefault(true);
  row->addWidget(GooglePanel);
  row->addWidget(SpeedButton1);
  row->addStretch();
  row->addWidget(StoreBitBtn);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // Panel 0 shows the client library and after the login the character set, panel 1 the connection
  // state, panel 2 the error text of a failed login.
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(StatusBar);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
    StatusBar->addWidget(panels_[i], 1);
  }
  StatusBar->setVisible(false);
  layout->addWidget(StatusBar);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);

  // The signals are connected after the widgets have their initial values, so building the dialog
  // runs none of the handlers.
  connect(NameEdit, &QLineEdit::editingFinished, this, &TWaypointForm::NameEditExit);
  connect(commentEdit, &QLineEdit::editingFinished, this, &TWaypointForm::commentEditExit);
  connect(commentEdit, &QLineEdit::textChanged, this, &TWaypointForm::commentEditChange);
  connect(LATDegEdit, &QLineEdit::textChanged, this, &TWaypointForm::LATDegEditChange);
  connect(LATDegEdit, &QLineEdit::editingFinished, this, &TWaypointForm::LATDegEditExit);
  connect(LATMinEdit, &QLineEdit::textChanged, this, &TWaypointForm::LATMinEditChange);
  connect(LATMinEdit, &QLineEdit::editingFinished, this, &TWaypointForm::LATMinEditExit);
  connect(LONDegEdit, &QLineEdit::textChanged, this, &TWaypointForm::LONDegEditChange);
  connect(LONDegEdit, &QLineEdit::editingFinished, this, &TWaypointForm::LONDegEditExit);
  connect(LONMinEdit, &QLineEdit::textChanged, this, &TWaypointForm::LONMinEditChange);
  connect(LONMinEdit, &QLineEdit::editingFinished, this, &TWaypointForm::LONMinEditExit);
  // The two buttons of a group exclude each other, so N toggles on a change in either direction
  // and S needs no connection of its own. The same holds for E and W.
  connect(nsN, &QRadioButton::toggled, this, [this] { ResetCaption(); });
  connect(ewE, &QRadioButton::toggled, this, [this] { ResetCaption(); });
  connect(IconComboBox, &QComboBox::currentTextChanged, this, &TWaypointForm::IconComboBoxChange);
  connect(DatumComboBox, &QComboBox::currentIndexChanged, this, &TWaypointForm::DatumComboBoxChange);
  connect(StoreBitBtn, &QPushButton::clicked, this, &TWaypointForm::StoreBitBtnClick);
  connect(Image1, &QToolButton::clicked, this, &TWaypointForm::Image1Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TWaypointForm::SpeedButton1Click);
  connect(Timer1, &QTimer::timeout, this, &TWaypointForm::Timer1Timer);

  FormCreate();
}

// The session belongs to this dialog and is kept from Timer1Timer until here, so Compare and a
// later upload share one login.
TWaypointForm::~TWaypointForm() { MySqlDisconnect(sql_); }

void TWaypointForm::FormCreate() { SetRecordDialogFormats(); }

// The event goes on to QDialog in any case; the click is noticed, not consumed.
bool TWaypointForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GooglePanel && event->type() == QEvent::MouseButtonRelease) GooglePanelClick();
  return QDialog::eventFilter(watched, event);
}

// Sets the mode first, then the fields, then the server check. Position edit is built on
// read-only: with readOnly false and positionEdit true, readOnly_ becomes true, the first block
// locks everything, and the second reopens coordinates, hemispheres and comment. Name, icon and
// datum stay locked. A null record leaves the fields alone and skips the server check.
void TWaypointForm::SetWaypoint(bool mySqlCheckOff, const TWayPointRec* record, bool checkName, bool showUseCount,
                                bool readOnly, bool positionEdit) {
  mySqlCheckOff_ = mySqlCheckOff;
  checkName_ = checkName;
  positionEdit_ = positionEdit;
  readOnly_ = readOnly || positionEdit;
  showUseCount_ = showUseCount || positionEdit;

  CheckBox1->setVisible(showUseCount_);
  QWidget* const locked[] = {NameEdit,    LATDegEdit,   LATMinEdit,   LONDegEdit,   LONMinEdit,
                             commentEdit, NSRadioGroup, EWRadioGroup, IconComboBox, DatumComboBox};
  if (readOnly_) {
    StoreBitBtn->setText("Close");
    for (QWidget* w : locked) w->setEnabled(false);
    // Both marks are set because the change and exit handlers test isEnabled as well as
    // isReadOnly; the position block below has to undo both.
    for (QLineEdit* e : {NameEdit, LATDegEdit, LATMinEdit, LONDegEdit, LONMinEdit, commentEdit}) e->setReadOnly(true);
    CheckBox1->setEnabled(false);
    GooglePanel->setVisible(true);
  }
  if (positionEdit_) {
    // The button's text is more than a label: StoreBitBtnClick reads the fields into edited_ only
    // when it says "Store".
    StoreBitBtn->setText("Store");
    for (QLineEdit* e : {LATDegEdit, LATMinEdit, LONDegEdit, LONMinEdit, commentEdit}) {
      e->setReadOnly(false);
      e->setEnabled(true);
    }
    NSRadioGroup->setEnabled(true);
    EWRadioGroup->setEnabled(true);
    GooglePanel->setVisible(false);
  }

  if (record != nullptr) {
    setUp_ = *record;
    // The copy is no member of the caller's list, so it must not carry the list's links along.
    setUp_.Newer = setUp_.Older = nullptr;
    // Kept for NameEditExit, which passes the name the record came with to the name check along
    // with the typed one.
    originalName_ = record->Data.Name;
    ShowFields(FieldsFromWaypoint(record->Data));
    if (record->RouteUseCount == 0) {
      CheckBox1->setChecked(false);
      CheckBox1->setText("in use");
    } else {
      CheckBox1->setChecked(true);
      CheckBox1->setText("in use (" + QString::number(record->RouteUseCount) + ")");
    }
    CheckBox2->setChecked(record->Upload);
    edited_.Upload = record->Upload;
  }

  if (!mySqlCheckOff_ && record != nullptr) {
    state_ = ServerNotChecked;
    std::string stateText, errorText;
    const bool loaded = MySqlLoadLibrary(sql_, stateText, errorText);
    panels_[0]->setText(ToQ(loaded ? "MySQL " + MySqlClientInfo() : stateText));
    if (MySqlReadServer(sql_) && sql_.Login.Index > 0) {
      StatusBar->setVisible(true);
      // The login waits for the timer, so SetWaypoint returns without connecting. An empty name
      // has no row to look for, and state_ then stays ServerNotChecked, for which no upload is
      // offered.
      if (!NameEdit->text().isEmpty()) Timer1->start();
    }
  }
}

// Takes over the result in two ways. A record held by a store is changed field by field, its
// links, Seq and Number staying as they are. A free copy is overwritten as a whole and then gets
// its own links and Seq back, because those in edited_ come from setUp_, where the links were
// cleared.
void TWaypointForm::GetWaypoint(TWayPointRec& record, TWayPointClass* store) {
  if (!ended_) return;  // not ended by its button
  record.Upload = edited_.Upload;
  if (!stored_) return;  // read-only
  if (store != nullptr) {
    // Through the store, so its name and position indexes follow.
    store->Rename(&record, edited_.Data.Name);
    if (record.Data.Pos.Lat != edited_.Data.Pos.Lat || record.Data.Pos.NS != edited_.Data.Pos.NS ||
        record.Data.Pos.Lon != edited_.Data.Pos.Lon || record.Data.Pos.EW != edited_.Data.Pos.EW)
      store->Move(&record, edited_.Data.Pos);
    record.Data.Icon = edited_.Data.Icon;
    record.Data.ChartDatum = edited_.Data.ChartDatum;
    record.Data.Comment = edited_.Data.Comment;
    record.Data.Picture = edited_.Data.Picture;
    record.Extra = edited_.Extra;
    record.RouteUseCount = edited_.RouteUseCount;
    return;
  }
  TWayPointRec* newer = record.Newer;
  TWayPointRec* older = record.Older;
  const uint64_t seq = record.Seq;
  record = edited_;
  record.Newer = newer;
  record.Older = older;
  record.Seq = seq;
}

// The list fills WaypointEdits by position. Most entries share one pointer type, so two swapped
// edits would still compile; keep the order of the struct.
WaypointEdits TWaypointForm::PointEdits() const {
  return {NameEdit,   LATDegEdit, LATMinEdit, nsN,          nsS,           LONDegEdit,
          LONMinEdit, ewE,        ewW,        IconComboBox, DatumComboBox, commentEdit};
}

WaypointFields TWaypointForm::ReadFields() const { return ReadWaypointEdits(PointEdits()); }

// The widgets send their change signals while they are being set, so filling_ must span the whole
// call. Otherwise the handlers would check half-filled fields and reset the caption.
void TWaypointForm::ShowFields(const WaypointFields& f) {
  filling_ = true;
  ShowWaypointEdits(PointEdits(), f);
  filling_ = false;
}

// Works on its own copy, so only the name in the result changes. Whatever is compared with server_
// or written to the server goes through here first, so that both sides use the server's naming.
TWayPointRec TWaypointForm::ServerForm(TWayPointRec record) const {
  record.Data.Name = SqlPointName(CurrentWaypoints.get(), record);
  return record;
}

TWayPointRec TWaypointForm::ReadRecord() const {
  // Number, extra flag, use count and picture are the set-up record's.
  TWayPointRec r = setUp_;
  // The fields hold no picture, so the rebuilt Data has to get it back from setUp_, where
  // SpeedButton1Click also puts a picture taken from the server.
  r.Data = WaypointFromFields(ReadFields());
  r.Data.Picture = setUp_.Data.Picture;
  return r;
}

void TWaypointForm::ResetCaption() {
  if (!filling_) setWindowTitle(kBaseCaption);
}

// CheckDegreesText may change the text it is given; on a failure that text replaces the typed one.
// The setText fires textChanged again, so this method is entered a second time with the replaced
// text.
void TWaypointForm::DegreesChange(QLineEdit* edit, bool lon) {
  if (filling_ || !edit->isEnabled() || edit->isReadOnly()) return;
  ResetCaption();
  std::string text = FromQ(edit->text()), error;
  if (!CheckDegreesText(text, lon, error)) {
    prompt::Error(error);
    edit->setText(ToQ(text));
  }
}

// The degrees go into the check along with the minutes. The text is written back only if the check
// changed it, since each setText enters this method again.
void TWaypointForm::MinutesChange(QLineEdit* edit, QLineEdit* degrees, bool lon) {
  if (filling_ || !edit->isEnabled() || edit->isReadOnly()) return;
  ResetCaption();
  const std::string before = FromQ(edit->text());
  std::string text = before, error;
  const bool ok = CheckMinutesText(text, FromQ(degrees->text()), lon, error);
  if (!ok) prompt::Error(error);
  if (text != before) {
    const int pos = edit->cursorPosition();
    edit->setText(ToQ(text));
    // setText moves the cursor to the end; after a passed check it returns to where the user was
    // typing.
    if (ok) edit->setCursorPosition(pos);
  }
}

void TWaypointForm::LATDegEditChange() { DegreesChange(LATDegEdit, false); }
void TWaypointForm::LONDegEditChange() { DegreesChange(LONDegEdit, true); }
void TWaypointForm::LATMinEditChange() { MinutesChange(LATMinEdit, LATDegEdit, false); }
void TWaypointForm::LONMinEditChange() { MinutesChange(LONMinEdit, LONDegEdit, true); }

// Runs when the edit loses focus or Enter is pressed, and puts the finished form of the number in.
// If that differs from the typed text, the change handler runs on it as well. The other three exit
// handlers work alike.
void TWaypointForm::LATDegEditExit() {
  if (LATDegEdit->isEnabled() && !LATDegEdit->isReadOnly())
    LATDegEdit->setText(ToQ(DegreesExitText(FromQ(LATDegEdit->text()), false)));
}
void TWaypointForm::LONDegEditExit() {
  if (LONDegEdit->isEnabled() && !LONDegEdit->isReadOnly())
    LONDegEdit->setText(ToQ(DegreesExitText(FromQ(LONDegEdit->text()), true)));
}
void TWaypointForm::LATMinEditExit() {
  if (LATMinEdit->isEnabled() && !LATMinEdit->isReadOnly())
    LATMinEdit->setText(ToQ(MinutesExitText(FromQ(LATMinEdit->text()))));
}
void TWaypointForm::LONMinEditExit() {
  if (LONMinEdit->isEnabled() && !LONMinEdit->isReadOnly())
    LONMinEdit->setText(ToQ(MinutesExitText(FromQ(LONMinEdit->text()))));
}

void TWaypointForm::NameEditExit() {
  if (!NameEdit->isEnabled() || NameEdit->isReadOnly()) return;
  if (mySqlCheckOff_) {
    prompt::Ask(prompt::Kind::Warning, "Serious error", prompt::Cancel, "Warning");
    return;
  }
  const std::string fault =
      WaypointNameFault(FromQ(NameEdit->text()), checkName_, originalName_, CurrentWaypoints.get());
  if (!fault.empty()) {
    prompt::Error(fault);
    // Focus goes back to the name so that it can be corrected at once; the text itself is left as
    // typed.
    NameEdit->setFocus();
  }
}

void TWaypointForm::commentEditExit() {
  if (!commentEdit->isEnabled() || commentEdit->isReadOnly()) return;
  const std::string fault = WaypointCommentFault(FromQ(commentEdit->text()));
  if (!fault.empty()) {
    prompt::Error(fault);
    commentEdit->setFocus();
  }
}

void TWaypointForm::IconComboBoxChange() { ResetCaption(); }
void TWaypointForm::DatumComboBoxChange() { ResetCaption(); }
void TWaypointForm::commentEditChange() { ResetCaption(); }

void TWaypointForm::Timer1Timer() {
  Timer1->stop();
  if (MySqlServerId <= 0) return;
  std::string charset, stateText, serverText, errorText;
  bool connected = false;
  {
    TWaitCursor busy;
    busy.BusySQL();
    connected = MySqlConnect(sql_, charset, stateText, serverText, "waypoint", errorText);
  }
  if (!connected) {
    panels_[1]->setText(ToQ(stateText));
    panels_[2]->setText(ToQ(RecordServerError(sql_, stateText, errorText)));
    return;
  }
  panels_[0]->setText(ToQ(charset));
  panels_[1]->setText(ToQ(stateText));
  panels_[2]->clear();
  StatusBar->setToolTip(ToQ(serverText));
  Compare();
}

// Compares the fields as they are now, not the record as set up. If the select fails, state_ keeps
// its value and no copy button appears.
void TWaypointForm::Compare() {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  const TWayPointRec local = ServerForm(ReadRecord());
  if (!MySqlSelect(sql_, WaypointSelectSql(sql_, local.Data.Name), rows, error)) {
    prompt::Error(RecordServerError(sql_, "", error));
    return;
  }
  if (rows.empty()) {
    state_ = ServerNotFound;
  } else {
    // Each pass overwrites server_ and state_, so with several rows of one name the last row
    // counts, both here and for a later copy or update.
    for (const auto& row : rows) {
      WaypointFromSqlRow(row, static_cast<int32_t>(row.size()), server_);
      state_ = SameWaypointData(&local, &server_) ? ServerIdentical : ServerDiffers;
    }
    SpeedButton1->setVisible(true);
  }
  setWindowTitle(ToQ(WaypointCaption(state_)));
}

// ended_ is set for "Close" too, so the upload mark reaches the caller from a read-only run, while
// stored_ stays false and holds back the data.
void TWaypointForm::StoreBitBtnClick() {
  ended_ = true;
  edited_.Upload = CheckBox2->isChecked();
  if (StoreBitBtn->text() == "Store") {
    const bool upload = edited_.Upload;
    edited_ = ReadRecord();
    edited_.Upload = upload;
    stored_ = true;
    // The fields may have changed since Compare, so state_ is worked out anew: a point made equal
    // to server_ brings no question, one edited away from it does. ServerNotFound stays, as there
    // is no row to compare with.
    if (sql_.Connected && (state_ == ServerDiffers || state_ == ServerIdentical)) {
      const TWayPointRec mine = ServerForm(edited_);
      state_ = SameWaypointData(&mine, &server_) ? ServerIdentical : ServerDiffers;
    }
  }
  // Only a finished comparison can have set these two states, so a run without one closes here
  // without a question.
  if (!mySqlCheckOff_ && (state_ == ServerNotFound || state_ == ServerDiffers)) {
    if (!sql_.Connected) {
      prompt::Info("No MySQL-server connection");
    } else if (const std::string tooLong = SqlWaypointTooLongText(ReadRecord()); !tooLong.empty()) {
      // The server refuses it (or cuts it) for its column widths.
      prompt::Error("Upload to the MySQL-server refused for " + tooLong);
    } else {
      const std::string head = state_ == ServerNotFound ? "WAYPOINT not on server \r" : "WAYPOINT differs on server \r";
      // Over a differing row the upload replaces the server's data.
      const std::string question = head + "Do you want to upload the current local data to the MySQL-server";
      if (state_ == ServerDiffers ? prompt::AskYesNoDestructive(question) : prompt::AskYesNo(question)) {
        TWaitCursor busy;
        busy.BusySQL();
        // Read from the fields again, because edited_ is filled only when the button says "Store".
        const TWayPointRec rec = ServerForm(ReadRecord());
        std::string error;
        if (state_ == ServerNotFound) {
          const std::string sql = "INSERT INTO " + SqlName("waypoint") + " " + TWayPointClass::SqlColumns() +
                                  TWayPointClass::SqlValuesText(rec);
          if (!MySqlExecute(sql_, sql, error)) {
            // busy lives until the end of the block, so the cursor is restored by hand before the
            // message waits for the user.
            busy.Restore();
            prompt::Error("access to MySQL database on server not granted\rChange your user rights on the server.\r\r" +
                          RecordServerError(sql_, "", error));
          }
        } else if (server_.Number > 0) {
          // The row is addressed by the number read from the server, not by the local record's own
          // number.
          const std::string sql =
              "UPDATE " + SqlName("waypoint") + TWayPointClass::SqlUpdateText(rec, num::FormatInt(server_.Number));
          if (!MySqlExecute(sql_, sql, error)) {
            busy.Restore();
            prompt::Error("Access to MySQL database on server not granted\rChange your user rights on the server.\r\r" +
                          RecordServerError(sql_, "", error));
          }
        }
      }
    }
  }
  // Reached after a refused or failed upload as well: the local result does not depend on the
  // server.
  accept();
}

// The button is hidden while the messages are open and shown again on every path. Copied data only
// fills the fields and setUp_; the caller's record changes after "Store".
void TWaypointForm::SpeedButton1Click() {
  SpeedButton1->setVisible(false);
  const TWayPointRec local = ServerForm(ReadRecord());
  if (SameWaypointData(&local, &server_)) {
    prompt::Info("Essential data on server is identical,\rno data copied.");
  } else if (!prompt::AskYesNoDestructive("Do you want to copy the data from the server?")) {
    prompt::Info("No data copied from server.");
  } else if (readOnly_) {
    prompt::Info("Protected data in read only mode,\rno data copied from server.");
  } else {
    // The point keeps its own name: the server's is the one it gives it.
    WayPointRec data = server_.Data;
    data.Name = FromQ(NameEdit->text());
    ShowFields(FieldsFromWaypoint(data));
    // The picture has no field to go into, so it is put where ReadRecord fetches it.
    setUp_.Data.Picture = server_.Data.Picture;
    // Has to follow ShowFields and sets only the title; state_ is brought up to date by
    // StoreBitBtnClick.
    setWindowTitle(ToQ(WaypointCaption(ServerIdentical)));
  }
  SpeedButton1->setVisible(true);
}

// Shows the stored point of that name, so coordinates edited but not yet stored do not appear on
// the map. Without a list, or when the name is not in it, nothing opens.
void TWaypointForm::GooglePanelClick() {
  if (!CurrentWaypoints) return;
  const TWayPointRec* p = CurrentWaypoints->FindByName(FromQ(NameEdit->text()));
  if (p == nullptr) return;
  sys::OpenWithShell(WebMapUrl(PosTextToDegrees(p->Data.Pos.Lat, p->Data.Pos.NS),
                               PosTextToDegrees(p->Data.Pos.Lon, p->Data.Pos.EW),
                               p->Data.Name + " - " + p->Data.Comment));
}
