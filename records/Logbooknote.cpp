/*
 * Runs a modal dialog that edits a single log note. SetLogin stores the day and may start Timer1,
 * SetNote copies the caller's record into note_ and fills the widgets, and after closing GetNote
 * builds a new record from the widgets, compares it with note_ and tries to upload it. Timer1
 * connects to the server and loads ServerNotes, the "time#id" list by which CheckTime finds
 * occupied moments and UploadNote finds the row to update. While Connected is false the server
 * steps are passed over and the note can still be edited locally.
 */
#include "records/Logbooknote.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Filelib.h"
#include "core/NumText.h"
#include "core/RecordText.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_waypoint.h"
#include "records/LogbookMedia.h"
#include "records/LogbookServer.h"
#include "records/WPList.h"
#include "records/logbookday.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (const char* i : items) c->addItem(i);
  return c;
}

// Drops the milliseconds, so a stored time shown in the picker and read back with DayTime may
// differ from the original by a fraction of a second.
QTime TimeOfDay(TDateTime t) {
  int h = 0, m = 0, s = 0, ms = 0;
  dt::DecodeTime(t, h, m, s, ms);
  return QTime(h, m, s);
}

TDateTime DayTime(const QTime& t) {
  TDateTime v = 0;
  dt::TryEncodeTime(t.hour(), t.minute(), t.second(), 0, v);
  return v;
}

}  // namespace

using namespace logbookui;

bool CheckIntegerText(std::string& text, std::string& error) {
  error.clear();
  if (!IsIntegerText(text)) {
    error = "integer value expected";
    text = "0";
    return false;
  }
  // Only text that IsNumberEntry accepts as a finished number is converted, so an entry that
  // passes the first test but is still incomplete may stand while typing; IntegerExitText turns it
  // into "0" on leaving. A typed "-5" converts to -5, is refused and becomes "0".
  if (IsNumberEntry(text) && TextToInt(text) < 0) {
    error = "positive value expected!";
    text = "0";
    return false;
  }
  return true;
}

std::string IntegerExitText(const std::string& text) {
  if (text.empty() || !IsIntegerText(text) || !IsNumberEntry(text)) return "0";
  return text;
}

// Builds the widgets first, then the connections, and calls LoadClient last because it reports
// into StatusPanel[0], which BuildFoot has to fill in before.
TLogbooknote::TLogbooknote(QWidget* parent) : QDialog(parent) {
  setObjectName("Logbooknote");
  setWindowTitle("Logbooknote");
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  outer->addLayout(grid);
  DateTimePicker1 = new QDateEdit(this);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setDisplayFormat("yyyy-MM-dd");
  DateTimePicker1->setEnabled(false);
  DateTimePicker2 = new QTimeEdit(this);
  DateTimePicker2->setObjectName("DateTimePicker2");
  DateTimePicker2->setDisplayFormat("hh:mm:ss");
  DateTimePicker2->setEnabled(false);
  // The position in a list is the stored value: GetNote writes the indexes of ComboBox3, ComboBox1
  // and ComboBox2 to notetype, foresail and mainsail, and ShowNote selects by them. An arrival is
  // thus 1 and a "reef 1" mainsail 3; inserting or reordering items would change the meaning of
  // notes already stored.
  ComboBox3 = List(this, "ComboBox3", {"departure", "arrival", "note"});
  wpEdit = Edit(this, "wpEdit", "use mouse button to select from WAYPOINT list");
  wpEdit->setReadOnly(true);
  // The field is read-only, so its text comes from the waypoint picker, which eventFilter opens on
  // a mouse press.
  wpEdit->installEventFilter(this);
  opmerkingenMemo = new QPlainTextEdit(this);
  opmerkingenMemo->setObjectName("opmerkingenMemo");
  grid->addWidget(new QLabel("date", this), 0, 0);
  grid->addWidget(DateTimePicker1, 0, 1);
  grid->addWidget(new QLabel("registration time", this), 0, 2);
  grid->addWidget(DateTimePicker2, 0, 3);
  grid->addWidget(new QLabel("type of note to the log", this), 1, 0);
  grid->addWidget(ComboBox3, 1, 1);
  grid->addWidget(new QLabel("Waypoint ID", this), 1, 2);
  grid->addWidget(wpEdit, 1, 3);
  grid->addWidget(new QLabel("note", this), 2, 0);
  grid->addWidget(opmerkingenMemo, 2, 1, 1, 3);

  auto group = [&](const char* title, int row, int column) {
    auto* g = new QGroupBox(title, this);
    grid->addWidget(g, row, column, 1, 2);
    return new QGridLayout(g);
  };
  // The labels need no parent here: l is the layout of a group box, and addWidget hands the label
  // and the edit over to that box.
  auto field = [](QGridLayout* l, int row, const char* label, QLineEdit* e, const char* unit) {
    l->addWidget(new QLabel(label), row, 0);
    l->addWidget(e, row, 1);
    l->addWidget(new QLabel(unit), row, 2);
  };
  QGridLayout* ship = group("Ship data", 3, 0);
  headingEdit = Edit(this, "headingEdit", "true bearing");
  LogEdit = Edit(this, "LogEdit");
  SpeedEdit = Edit(this, "SpeedEdit");
  depthEdit = Edit(this, "depthEdit");
  field(ship, 0, "heading", headingEdit, "degrees");
  field(ship, 1, "log", LogEdit, "n.m.");
  field(ship, 2, "speed", SpeedEdit, "knots");
  field(ship, 3, "depth", depthEdit, "m");
  // The doubled ampersand shows as a single one; a lone one would be taken as a shortcut mark.
  QGridLayout* wind = group("Wind && Weather data", 3, 2);
  windspeedEdit = Edit(this, "windspeedEdit");
  winddireEdit = Edit(this, "winddireEdit", "true bearing");
  baroEdit = Edit(this, "baroEdit");
  field(wind, 0, "speed", windspeedEdit, "Bf");
  field(wind, 1, "direction", winddireEdit, "degrees");
  field(wind, 2, "barometer", baroEdit, "mbar");
  QGridLayout* tide = group("Tidal data", 4, 0);
  tidalspeedEdit = Edit(this, "tidalspeedEdit");
  tidalDireEdit = Edit(this, "tidalDireEdit", "true bearing");
  field(tide, 0, "speed", tidalspeedEdit, "knots");
  field(tide, 1, "direction", tidalDireEdit, "degrees");
  QGridLayout* sails = group("Sails", 4, 2);
  ComboBox1 = List(this, "ComboBox1", {"none", "high aspect", "genua", "jager", "standard jib"});
  ComboBox2 = List(this, "ComboBox2", {"none", "max", "flattener", "reef 1", "reef 2"});
  sails->addWidget(new QLabel("Foresaill"), 0, 0);
  sails->addWidget(ComboBox1, 0, 1);
  sails->addWidget(new QLabel("Mainsail"), 1, 0);
  sails->addWidget(ComboBox2, 1, 1);

  auto* area = new QWidget(this);
  area->setObjectName("MediaArea");
  Media = new LogbookMediaControls(area, "VideotitelEdit");
  outer->addWidget(area);
  BuildFoot(this, outer, BitBtn1, StatusBar, StatusPanel, DataBaseListBox);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);

  connect(Timer1, &QTimer::timeout, this, &TLogbooknote::Timer1Timer);
  connect(BitBtn1, &QPushButton::clicked, this, &TLogbooknote::BitBtn1Click);
  connect(DateTimePicker2, &QTimeEdit::editingFinished, this, &TLogbooknote::DateTimePicker2CloseUp);
  // textEdited fires for typing but not for setText, so neither ShowNote nor a correction made
  // inside a handler sets off the checks again.
  for (QLineEdit* e : {LogEdit, SpeedEdit, depthEdit, windspeedEdit, tidalspeedEdit}) {
    connect(e, &QLineEdit::textEdited, this, [this, e] { RealEditChange(e); });
    connect(e, &QLineEdit::editingFinished, this, [this, e] { RealEditExit(e); });
  }
  for (QLineEdit* e : {headingEdit, winddireEdit, baroEdit, tidalDireEdit}) {
    connect(e, &QLineEdit::textEdited, this, [this, e] { IntegerEditChange(e); });
    if (e != headingEdit) connect(e, &QLineEdit::editingFinished, this, [this, e] { IntegerEditExit(e); });
  }
  ConnectMediaButtons(Media, this);

  LoadClient(Session, StatusPanel[0]);
}

// A QPointer turns null when the dialog is destroyed, for instance along with its owner, so
// CreateLogbooknote then builds a new one instead of returning a dangling pointer.
QPointer<TLogbooknote> Logbooknote;

TLogbooknote* CreateLogbooknote(QWidget* owner) {
  if (!Logbooknote) Logbooknote = new TLogbooknote(owner);
  return Logbooknote;
}

// Media is deleted here by hand, while the widgets it was built on still exist; the child widgets
// go later, in the base class destructor.
TLogbooknote::~TLogbooknote() {
  MySqlDisconnect(Session);
  delete Media;
}

// Returning true swallows the press, so the line edit itself never handles it; other events take
// the normal route.
bool TLogbooknote::eventFilter(QObject* watched, QEvent* event) {
  if (watched == wpEdit && event->type() == QEvent::MouseButtonPress) {
    wpEditMouseDown();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The day is stored even when the client library is not loaded and false is returned. The timer's
// later query uses note_.noteday, and the delay lets the caller go on to SetNote and show the
// window before connecting.
bool TLogbooknote::SetLogin(const TSQLlogin& login, bool start, TDateTime dayDate) {
  note_.noteday = dayDate;
  if (!Session.Loaded) return false;
  Session.Login = login;
  if (start) Timer1->start();
  return true;
}

// An editable time is what makes a note new: NewNoteMode is read back from the picker and then
// steers CheckTime, GetNote and UploadNote. A null note sets Id to 0, on which ShowNote leaves the
// widgets as they are and GetNote returns false.
void TLogbooknote::SetNote(const TLogNoteRec* note, bool timeEditable) {
  DateAccepted = true;
  DateTimePicker2->setEnabled(timeEditable);
  NewNoteMode = DateTimePicker2->isEnabled();
  if (note) {
    CopyLogNoteRec(note, &note_);
  } else {
    note_.Id = 0;
  }
  ShowNote();
}

void TLogbooknote::ShowNote() {
  if (note_.Id == 0) return;
  setWindowTitle(ToQ("Ships Log Note : " + CaptionDate(note_.noteday) + ", time " + ColonTimeText(note_.notetime)));
  DateTimePicker1->setDate(DateOfDay(note_.noteday));
  DateTimePicker2->setTime(TimeOfDay(note_.notetime));
  SetIndex(ComboBox3, note_.notetype);
  SetIndex(ComboBox1, note_.foresail);
  SetIndex(ComboBox2, note_.mainsail);
  wpEdit->setText(ToQ(note_.id_waypoint));
  opmerkingenMemo->setPlainText(ToQ(note_.note));
  headingEdit->setText(ToQ(num::FormatInt(note_.heading)));
  winddireEdit->setText(ToQ(num::FormatInt(note_.winddire)));
  baroEdit->setText(ToQ(num::FormatInt(note_.barometer)));
  tidalDireEdit->setText(ToQ(num::FormatInt(note_.tidaldire)));
  LogEdit->setText(ToQ(num::FormatGeneral(note_.log)));
  SpeedEdit->setText(ToQ(num::FormatGeneral(note_.speed)));
  depthEdit->setText(ToQ(num::FormatGeneral(note_.depth)));
  windspeedEdit->setText(ToQ(num::FormatGeneral(note_.windspeed)));
  tidalspeedEdit->setText(ToQ(num::FormatGeneral(note_.tidalspeed)));
  Media->ShowStored(note_.noteday, note_.picture, note_.pictitle, note_.video, note_.videotitle);
}

// Tests only new notes, since the time of an existing one cannot be edited. The local search is
// skipped while the picked time still equals the note's own, so a note does not collide with
// itself: with 10:15:00 in note_, picking 10:15:00 gives no local clash, but picking 10:20:00 does
// if the day already has a note then. The outcome stays in DateAccepted, which decides whether the
// window may close.
void TLogbooknote::CheckTime() {
  if (!NewNoteMode) return;
  const TDateTime picked = DayTime(DateTimePicker2->time());
  const bool local = ColonTimeText(picked) != ColonTimeText(note_.notetime) && LogbookNotes &&
                     LogbookNotes->FindByDateTime(note_.noteday, picked);
  const bool server = Connected && !ServerIdForTime(picked).empty();
  DateAccepted = CheckMomentFree("time", local, server);
}

bool TLogbooknote::FormCloseQuery() {
  if (MediaOperationRunning()) return false;
  CheckTime();
  return DateAccepted;
}

// QDialog sends accept, reject, Escape and the close box through here, so no way of closing skips
// FormCloseQuery. The result argument is ignored and the dialog always ends as Accepted; whether
// there is anything to store is told by GetNote. The timer is stopped so that no connection
// attempt begins after closing.
void TLogbooknote::done(int) {
  if (!FormCloseQuery()) return;
  Timer1->stop();
  QDialog::done(QDialog::Accepted);
}

void TLogbooknote::BitBtn1Click() { done(QDialog::Accepted); }
void TLogbooknote::DateTimePicker2CloseUp() { CheckTime(); }

void TLogbooknote::Timer1Timer() {
  Timer1->stop();
  if (!Connect()) return;
  Connected = true;
  PullDayNotes(true);
}

bool TLogbooknote::Connect() { return logbookui::Connect(Session, StatusBar, StatusPanel, DataBaseListBox); }

// Refreshes ServerNotes for the day and then offers the server's notes that the local list lacks.
// A note goes into the local list only after the user says yes to it.
void TLogbooknote::PullDayNotes(bool asking) {
  if (!Connected) return;
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!SelectServerNotes(Session, note_.noteday, ServerNotes, rows, error)) {
    prompt::Error(error);
    return;
  }
  for (const auto& row : rows) {
    TLogNoteRec rec;
    if (!NoteFromRow(row, rec) || !LogbookNotes) continue;  // a row shorter than its table is skipped
    // With asking false the loop adds nothing, and the call serves just to refresh ServerNotes.
    if (LogbookNotes->FindByDateTime(note_.noteday, rec.notetime) || !asking) continue;
    const std::string day = IsoDateText(note_.noteday);
    if (prompt::Ask(prompt::Kind::Error,
                    "RARE PROBLEM: Note with day=" + day + " and time=" + ColonTimeText(rec.notetime) + "\r" +
                        "is not locally available, dowload it from the server?",
                    prompt::Yes | prompt::No) != prompt::Answer::Yes)
      continue;
    // The note gets the next free local Id, not the server's. OnServer is 1 because the row came
    // from there, so GetNote will not upload it again unless it is changed.
    rec.Id = LogbookNotes->MaxId() + 1;
    rec.OnServer = 1;
    // Looked up once more, now by the day in the row itself, so that a second note for the same
    // day and time is not added.
    if (!LogbookNotes->FindByDateTime(rec.noteday, rec.notetime)) LogbookNotes->Add(rec);
  }
}

// Splits an entry at its first '#': "10:15:00#42" gives the time 10:15:00 and the id "42". The
// time is parsed and formatted again before comparing, so both sides have the same form. Entries
// without '#' or with an unreadable time are passed over, the first match wins, and an empty
// result means no known row.
std::string TLogbooknote::ServerIdForTime(TDateTime time) const {
  if (!Connected) return "";
  const std::string wanted = ColonTimeText(time);
  for (const std::string& item : ServerNotes) {
    const size_t hash = item.find('#');
    TDateTime t = 0;
    if (hash != std::string::npos && TryColonTimeToTime(item.substr(0, hash), t) && ColonTimeText(t) == wanted)
      return item.substr(hash + 1);
  }
  return "";
}

// Leaves note_ untouched, because NoteChanged needs the original values to compare with. True
// tells the caller that record is to be stored, even if the upload did not succeed.
bool TLogbooknote::GetNote(TLogNoteRec& record) {
  if (note_.Id == 0) return false;
  CopyLogNoteRec(&note_, &record);
  record.Id = note_.Id;
  record.noteday = note_.noteday;
  // An existing note keeps its stored time rather than the picker's, which has lost the
  // milliseconds.
  record.notetime = NewNoteMode ? DayTime(DateTimePicker2->time()) : note_.notetime;
  record.notetype = IndexOf(ComboBox3);
  record.id_waypoint = FromQ(wpEdit->text());
  record.note = NoQuotes(FromQ(opmerkingenMemo->toPlainText()));
  record.windspeed = TextToFloat(FromQ(windspeedEdit->text()));
  record.log = TextToFloat(FromQ(LogEdit->text()));
  record.speed = TextToFloat(FromQ(SpeedEdit->text()));
  record.depth = TextToFloat(FromQ(depthEdit->text()));
  record.tidalspeed = TextToFloat(FromQ(tidalspeedEdit->text()));
  record.winddire = TextToInt(FromQ(winddireEdit->text()));
  record.barometer = TextToInt(FromQ(baroEdit->text()));
  record.heading = TextToInt(FromQ(headingEdit->text()));
  record.tidaldire = TextToInt(FromQ(tidalDireEdit->text()));
  record.foresail = IndexOf(ComboBox1);
  record.mainsail = IndexOf(ComboBox2);
  Media->FollowDate(record.noteday);
  record.picture = Media->PictureName();
  record.video = Media->VideoName();
  record.pictitle = NoQuotes(FromQ(Media->pictitelEdit->text()));
  record.videotitle = NoQuotes(FromQ(Media->videoTitle->text()));
  // An unchanged note is finished only if it is already on the server; one still marked as local
  // goes on, so its upload is tried again.
  if (!NoteChanged(record) && record.OnServer) return false;
  // UploadNote still sees the old OnServer value, as the assignment follows the call. Without a
  // connection the flag becomes 0, which makes a later GetNote try once more.
  record.OnServer = UploadNote(record) ? 1 : 0;
  return true;
}

// Day and time are compared as formatted text, so differences too small to show do not count as a
// change. A field added to the record must be added here too, or an edit to it alone is dropped
// for a note already on the server.
bool TLogbooknote::NoteChanged(const TLogNoteRec& r) const {
  if (NewNoteMode) return true;
  const TLogNoteRec& n = note_;
  return r.note != n.note || r.id_waypoint != n.id_waypoint || IsoDateText(r.noteday) != IsoDateText(n.noteday) ||
         ColonTimeText(r.notetime) != ColonTimeText(n.notetime) || r.notetype != n.notetype ||
         r.foresail != n.foresail || r.mainsail != n.mainsail || r.heading != n.heading || r.barometer != n.barometer ||
         r.winddire != n.winddire || r.tidaldire != n.tidaldire || r.log != n.log || r.depth != n.depth ||
         r.windspeed != n.windspeed || r.speed != n.speed || r.tidalspeed != n.tidalspeed || r.picture != n.picture ||
         r.pictitle != n.pictitle || r.video != n.video || r.videotitle != n.videotitle;
}

// Passes both ways of writing as callbacks to UploadLogbookRecord, along with whether the note is
// new, whether the server has a row at its time and whether it was marked as uploaded.
bool TLogbooknote::UploadNote(const TLogNoteRec& record) {
  if (!Connected || !LogbookNotes) return false;
  auto insert = [&](std::string& error) {
    if (!InsertServerNote(Session, record, error)) return false;
    std::string id;
    // The new id is added to ServerNotes so that ServerIdForTime finds the row from now on. The
    // insert counts as done even when the id cannot be fetched.
    if (FetchServerNoteId(Session, record, id, error) && !id.empty())
      ServerNotes.push_back(ColonTimeText(record.notetime) + "#" + id);
    return true;
  };
  const std::string serverId = NewNoteMode ? "" : ServerIdForTime(record.notetime);
  auto update = [&](std::string& error) { return UpdateServerNote(Session, record, TextToInt(serverId), error); };
  return UploadLogbookRecord(NewNoteMode, !serverId.empty(), record.OnServer != 0, insert, update);
}

// Cancelling the picker keeps the present waypoint, whereas accepting it with nothing selected
// empties the field.
void TLogbooknote::wpEditMouseDown() {
  TWPListForm picker(this);
  picker.Prepare(false);
  picker.Preselect(CurrentWaypoints ? CurrentWaypoints->FindByName(FromQ(wpEdit->text())) : nullptr);
  if (RunDialog(picker) != QDialog::Accepted) return;
  TWayPointRec* chosen = picker.GetSelected();
  wpEdit->setText(chosen ? ToQ(chosen->Data.Name) : QString());
}

void TLogbooknote::RealEditChange(QLineEdit* edit) { AmountChanged(edit); }
void TLogbooknote::RealEditExit(QLineEdit* edit) { AmountLeft(edit); }

void TLogbooknote::IntegerEditChange(QLineEdit* edit) {
  std::string text = FromQ(edit->text());
  std::string error;
  if (!CheckIntegerText(text, error)) {
    prompt::Error(error);
    edit->setText(ToQ(text));
  }
}

// The text is set only when it differs, because setText would also move the cursor and clear the
// undo history.
void TLogbooknote::IntegerEditExit(QLineEdit* edit) {
  const QString text = ToQ(IntegerExitText(FromQ(edit->text())));
  if (text != edit->text()) edit->setText(text);
}

// Both choosing calls pass the day held in note_, so SetLogin or SetNote must have set it before.
void TLogbooknote::SpeedButton1Click() { Media->ChoosePhoto(note_.noteday); }
void TLogbooknote::SpeedButton2Click() { Media->RemovePhoto(); }
void TLogbooknote::SpeedButton3Click() { Media->ChooseVideo(note_.noteday); }
void TLogbooknote::SpeedButton4Click() { Media->RemoveVideo(); }
void TLogbooknote::Image1Click() { Media->OpenVideo(); }
