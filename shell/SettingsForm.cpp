/*
 * Builds the tabbed program settings dialog and moves values between its widgets and the
 * program-wide settings. Settings1Click drives the cycle: LoadSettings fills the widgets, the
 * dialog runs modally, and StoreSettings copies the widgets back however the dialog was closed. In
 * between, an event filter and signal handlers correct the typed fields, and a few handlers
 * already write to the shared settings. On the MySQL page the combo box and serveroptions run in
 * parallel: item 0 is "new", and item i stands for serveroptions[i - 1]. Code that adds or removes
 * a server must change both together. One client library session serves the connection check and
 * is released when the dialog ends.
 */
#include "shell/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/SimulateRec.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/WWWUpdateRec.h"
#include "core/dd_waypoint.h"
#include "records/WPList.h"
#include "records/waypoint.h"
#include "shell/DirectoryForm.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

const char* const kCaption = "Program Settings";
const char* const kNameFault = "Not a valid text A-Z 0-9 - or space !";
const char* const kDigitExpected = "Digit value expected";

// Converts plain a-z and leaves other bytes alone, so the result does not depend on the locale and
// multi-byte characters come through intact.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The same byte-wise conversion in the other direction; ServerAliasFault uses it to compare
// aliases without regard to ASCII case.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Text(const QLineEdit* e) { return FromQ(e->text()); }
void SetText(QLineEdit* e, const std::string& t) { e->setText(ToQ(t)); }
// A folder or file name: the bytes the file system holds.
std::string PathText(const QLineEdit* e) { return PathFromQ(e->text()); }
void SetPath(QLineEdit* e, const std::string& path) { e->setText(PathToQ(path)); }

std::string NumberText(double v) { return num::FormatGeneral(v); }

// A maxLength of 0 keeps the default limit of QLineEdit. The object name is set here so that every
// edit made through this helper can be found by name.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QToolButton* Tool(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  if (hint != nullptr) b->setToolTip(hint);
  return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  if (hint != nullptr) c->setToolTip(hint);
  return c;
}

// The two parts are joined as they are, with no separator added between them.
std::string ServerFile() { return paths::ProgramDir() + MySqlServerFile; }

}  // namespace

// Returns the message to show, or an empty string when the alias can be used. The alias becomes a
// key in the server file, which is why characters with a meaning in that format are refused.
std::string ServerAliasFault(const std::string& alias, const std::vector<std::string>& aliases) {
  if (alias.empty()) return "no alias specified";
  // A key beginning with ";" would be read back as a comment.
  if (alias.front() == ';') return "Not a valid alias";
  // Taking the bytes as unsigned matters: with a signed char, bytes above 127 would be negative,
  // count as less than 32 and be refused. As written, "=" and the brackets fail because they would
  // be read as key or section marks, and control characters because they could break the line.
  for (unsigned char c : alias)
    if (c < 32 || c == 127 || c == '=' || c == '[' || c == ']') return "Not a valid alias";
  // Aliases that differ only in ASCII case count as duplicates: with "Home" in the list, "HOME" is
  // refused.
  for (const auto& a : aliases)
    if (LowerAscii(a) == LowerAscii(alias)) return "Not a valid alias";
  return "";
}

// Creates the widgets but leaves them without values; LoadSettings has to run before the dialog is
// shown or stored. The tab handler is connected after the pages are added, so the currentChanged
// signal of the first addTab does not reach it.
TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SettingsForm");
  setWindowTitle(kCaption);
  auto* box = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(BuildGeneral(), "General settings");
  PageControl1->addTab(BuildUpdater(), "Internet updater");
  // The first argument is the start index in LayerBoxes: 0 gives boxes 0 to 3 to the bitmap
  // charts, and the call with 4 below gives boxes 4 to 7 to the line charts. LoadSettings and
  // StoreSettings count on this split.
  PageControl1->addTab(BuildLayers(0, "Every time a bitmap chart is opened the current set defaults \nwill be used."),
                       "Map options");
  PageControl1->addTab(
      BuildLayers(4, "Every time a line drawn chart is opened the current set defaults \nwill be used."),
      "Line chart options");
  PageControl1->addTab(BuildSimulation(), "Simulation");
  PageControl1->addTab(BuildMySql(), "MySQL server");
  box->addWidget(PageControl1);
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  // The push buttons of this dialog all have autoDefault switched off. Otherwise Enter in an edit
  // could click a button, while in the simulation fields it is meant to move to the next field.
  BitBtn1->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  box->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
}

TSettingsForm::~TSettingsForm() { ReleaseSession(); }

QWidget* TSettingsForm::BuildGeneral() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  WorkingDirEdit = Edit(page, "WorkingDirEdit");
  WorkingDirEdit->setReadOnly(true);
  ChartDirEdit = Edit(page, "ChartDirEdit");
  ChartDirEdit->setReadOnly(true);
  SpeedButton1 = Tool(page, "SpeedButton1", "...", nullptr);
  SpeedButton2 = Tool(page, "SpeedButton2", "...", nullptr);
  grid->addWidget(PlainLabel(page, nullptr, "Working directory :"), 0, 0);
  grid->addWidget(WorkingDirEdit, 0, 1);
  grid->addWidget(SpeedButton1, 0, 2);
  grid->addWidget(PlainLabel(page, nullptr, "Main Chart directory :"), 1, 0);
  grid->addWidget(ChartDirEdit, 1, 1);
  grid->addWidget(SpeedButton2, 1, 2);
  CheckBox1 = Check(page, "CheckBox1", "Open last project in use");
  CheckBox2 = Check(page, "CheckBox2", "Optimize for lean memory usage (small amount of RAM)", "default : not checked");
  CheckBox3 = Check(page, "CheckBox3", "Remove last downloaded set of GRIB files", "default : not checked");
  grid->addWidget(CheckBox1, 2, 0, 1, 3);
  grid->addWidget(CheckBox2, 3, 0, 1, 3);
  grid->addWidget(CheckBox3, 4, 0, 1, 3);
  grid->setRowStretch(5, 1);
  // The folder edits are read-only, so their text changes through the folder dialog. The filter
  // lets a double click on the edit open that dialog, as the "..." button does.
  WorkingDirEdit->installEventFilter(this);
  ChartDirEdit->installEventFilter(this);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  return page;
}

QWidget* TSettingsForm::BuildUpdater() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  UpdateCombo = new QComboBox(page);
  UpdateCombo->setObjectName("UpdateCombo");
  UpdateCombo->setEditable(true);
  // NoInsert keeps a typed address out of the list. Items 0 and 1 must remain the two known sites,
  // because UpdateComboChange chooses the version file by index and the fallback for a bad address
  // is itemText(0).
  UpdateCombo->setInsertPolicy(QComboBox::NoInsert);
  UpdateCombo->setToolTip("change only if default file server is down");
  IniFileEdit = Edit(page, "IniFileEdit");
  IniFileEdit->setEnabled(false);
  UpdaterEdit = Edit(page, "UpdaterEdit");
  UpdaterEdit->setEnabled(false);
  BitBtn2 = new QPushButton("Defaults", page);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setAutoDefault(false);
  wwwUpdateCheckbox =
      Check(page, "wwwUpdateCheckbox", "automatic check for updates", "switches the internet check ON or OFF");
  grid->addWidget(PlainLabel(page, nullptr, "URL for web updater"), 0, 0);
  grid->addWidget(UpdateCombo, 0, 1);
  grid->addWidget(PlainLabel(page, nullptr, "version file on internet"), 1, 0);
  grid->addWidget(IniFileEdit, 1, 1);
  grid->addWidget(PlainLabel(page, nullptr, "updater program"), 2, 0);
  grid->addWidget(UpdaterEdit, 2, 1);
  grid->addWidget(BitBtn2, 3, 1, Qt::AlignRight);
  grid->addWidget(wwwUpdateCheckbox, 4, 0, 1, 2);
  grid->addWidget(PlainLabel(page, nullptr, "Only change URL for web updater if"), 5, 0, 1, 2);
  grid->addWidget(PlainLabel(page, nullptr, "the developer requests this by mail."), 6, 0, 1, 2);
  grid->setRowStretch(7, 1);
  UpdateCombo->installEventFilter(this);
  // An editable combo box shows its text in an inner QLineEdit, and double clicks on the text
  // arrive there and not at the combo box, so that edit needs the filter as well.
  UpdateCombo->lineEdit()->installEventFilter(this);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  // The activated signal comes from a choice made by the user, not from setEditText, so filling
  // the address from code leaves the version file as it was set.
  connect(UpdateCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { UpdateComboChange(i); });
  return page;
}

// Makes one page of four layer boxes, used for both chart kinds. The order of the texts must match
// the order in which LoadSettings and StoreSettings read the flags: waypoints, names, GRIB, track.
QWidget* TSettingsForm::BuildLayers(int first, const char* note) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  const char* const texts[4] = {"Show WAYPOINTS", "Show Names", "Show GRIB data", "Show TRACK points"};
  for (int i = 0; i < 4; ++i) {
    // The offset of 4 continues after CheckBox1 to CheckBox3 of the general page: first = 0 gives
    // CheckBox4 to CheckBox7, and first = 4 gives CheckBox8 to CheckBox11, so the object names
    // stay distinct.
    const std::string name = "CheckBox" + std::to_string(first + i + 4);
    LayerBoxes[first + i] = Check(page, name.c_str(), texts[i]);
    v->addWidget(LayerBoxes[first + i]);
  }
  v->addWidget(PlainLabel(page, nullptr, note));
  v->addStretch();
  return page;
}

QWidget* TSettingsForm::BuildSimulation() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* start = new QGroupBox("Start Point", page);
  start->setObjectName("StartGroupBox");
  auto* grid = new QGridLayout(start);
  NameEdit = Edit(start, "NameEdit", 6);
  NameEdit->setToolTip("start with letter");
  WayPointButton = Tool(start, "WayPointButton", "...", "select existing WAYPOINT");
  LATDegEdit = Edit(start, "LATDegEdit", 2);
  LATDegEdit->setToolTip("LAT 0-90 degrees");
  LATMinEdit = Edit(start, "LATMinEdit", 6);
  LATMinEdit->setToolTip("decimal minutes (e.g. 29.89)");
  LONDegEdit = Edit(start, "LONDegEdit", 3);
  LONDegEdit->setToolTip("LON 0-180 degrees");
  LONMinEdit = Edit(start, "LONMinEdit", 6);
  LONMinEdit->setToolTip("decimal minutes (e.g. 29.89)");
  // Radio buttons with the same parent exclude each other. N/S and E/W each need a group box of
  // their own, or choosing W would clear the choice of N.
  NSRadioGroup = new QGroupBox(start);
  NSRadioGroup->setObjectName("NSRadioGroup");
  auto* ns = new QHBoxLayout(NSRadioGroup);
  nsN = new QRadioButton("N", NSRadioGroup);
  nsN->setObjectName("nsN");
  nsS = new QRadioButton("S", NSRadioGroup);
  nsS->setObjectName("nsS");
  ns->addWidget(nsN);
  ns->addWidget(nsS);
  EWRadioGroup = new QGroupBox(start);
  EWRadioGroup->setObjectName("EWRadioGroup");
  auto* ew = new QHBoxLayout(EWRadioGroup);
  ewE = new QRadioButton("E", EWRadioGroup);
  ewE->setObjectName("ewE");
  ewW = new QRadioButton("W", EWRadioGroup);
  ewW->setObjectName("ewW");
  ew->addWidget(ewE);
  ew->addWidget(ewW);
  grid->addWidget(PlainLabel(start, nullptr, "name"), 0, 0);
  grid->addWidget(NameEdit, 0, 1);
  grid->addWidget(WayPointButton, 0, 2);
  grid->addWidget(PlainLabel(start, nullptr, "LAT"), 1, 0);
  grid->addWidget(LATDegEdit, 1, 1);
  grid->addWidget(LATMinEdit, 1, 2);
  grid->addWidget(NSRadioGroup, 1, 3);
  grid->addWidget(PlainLabel(start, nullptr, "LON"), 2, 0);
  grid->addWidget(LONDegEdit, 2, 1);
  grid->addWidget(LONMinEdit, 2, 2);
  grid->addWidget(EWRadioGroup, 2, 3);
  v->addWidget(start);
  auto* motion = new QGridLayout;
  speedEdit = Edit(page, "speedEdit");
  speedEdit->setToolTip("[0,550] knots");
  courseEdit = Edit(page, "courseEdit");
  courseEdit->setToolTip("[0,360> degrees");
  motion->addWidget(PlainLabel(page, nullptr, "speed"), 0, 0);
  motion->addWidget(speedEdit, 0, 1);
  motion->addWidget(PlainLabel(page, nullptr, "knots"), 0, 2);
  motion->addWidget(PlainLabel(page, nullptr, "course"), 1, 0);
  motion->addWidget(courseEdit, 1, 1);
  motion->addWidget(PlainLabel(page, nullptr, "degrees (true bearing)"), 1, 2);
  v->addLayout(motion);
  Button1 = new QPushButton("Defaults", page);
  Button1->setObjectName("Button1");
  Button1->setAutoDefault(false);
  v->addWidget(Button1, 0, Qt::AlignRight);
  v->addStretch();

  for (QLineEdit* e : {NameEdit, LATDegEdit, LATMinEdit, LONDegEdit, LONMinEdit, speedEdit, courseEdit})
    e->installEventFilter(this);
  // The textEdited signal is sent for typing and not for setText. The handlers can therefore write
  // a corrected text back without calling themselves, and loading values does not start the
  // checks.
  connect(LATDegEdit, &QLineEdit::textEdited, this, [this] { LATDegEditChange(); });
  connect(LONDegEdit, &QLineEdit::textEdited, this, [this] { LONDegEditChange(); });
  connect(LATMinEdit, &QLineEdit::textEdited, this, [this] { LATMinEditChange(); });
  connect(LONMinEdit, &QLineEdit::textEdited, this, [this] { LONMinEditChange(); });
  connect(WayPointButton, &QToolButton::clicked, this, [this] { WayPointButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  return page;
}

QWidget* TSettingsForm::BuildMySql() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  aSQLServerComboBox = new QComboBox(page);
  aSQLServerComboBox->setObjectName("aSQLServerComboBox");
  NewSpeedButton = Tool(page, "NewSpeedButton", "+", "new setup");
  DelSpeedButton = Tool(page, "DelSpeedButton", "-", "delete");
  top->addWidget(aSQLServerComboBox, 1);
  top->addWidget(NewSpeedButton);
  top->addWidget(DelSpeedButton);
  v->addLayout(top);

  ServerGroupBox = new QGroupBox("server settings :", page);
  ServerGroupBox->setObjectName("ServerGroupBox");
  auto* grid = new QGridLayout(ServerGroupBox);
  AliasEdit = Edit(ServerGroupBox, "AliasEdit");
  AliasEdit->setToolTip("one word without spaces or tabs");
  HostEdit = Edit(ServerGroupBox, "HostEdit");
  UserEdit = Edit(ServerGroupBox, "UserEdit");
  PasswdEdit = Edit(ServerGroupBox, "PasswdEdit");
  PasswdEdit->setEchoMode(QLineEdit::Password);
  PasswdEdit->setStyleSheet("lineedit-password-character: 35");
  databaseLabel = PlainLabel(ServerGroupBox, "databaseLabel");
  BitBtn3 = new QPushButton("Store", ServerGroupBox);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setAutoDefault(false);
  grid->addWidget(PlainLabel(ServerGroupBox, nullptr, "alias"), 0, 0);
  grid->addWidget(AliasEdit, 0, 1);
  grid->addWidget(PlainLabel(ServerGroupBox, nullptr, "host"), 1, 0);
  grid->addWidget(HostEdit, 1, 1);
  grid->addWidget(PlainLabel(ServerGroupBox, nullptr, "user"), 2, 0);
  grid->addWidget(UserEdit, 2, 1);
  grid->addWidget(PlainLabel(ServerGroupBox, nullptr, "password"), 3, 0);
  grid->addWidget(PasswdEdit, 3, 1);
  grid->addWidget(PlainLabel(ServerGroupBox, nullptr, "database"), 4, 0);
  grid->addWidget(databaseLabel, 4, 1);
  grid->addWidget(BitBtn3, 5, 1, Qt::AlignRight);
  v->addWidget(ServerGroupBox);

  CheckGroupBox = new QGroupBox("check connection:", page);
  CheckGroupBox->setObjectName("CheckGroupBox");
  auto* check = new QVBoxLayout(CheckGroupBox);
  auto* row = new QHBoxLayout;
  CheckMySQLSpeedButton = Tool(CheckGroupBox, "CheckMySQLSpeedButton", "check", "Check connection");
  databasecombobox = new QComboBox(CheckGroupBox);
  databasecombobox->setObjectName("databasecombobox");
  databasecombobox->setToolTip("select database");
  // Editable with a read-only line edit: setEditText can show a stored database name that is not
  // in the list, while the user can choose from the list but not type.
  databasecombobox->setEditable(true);
  databasecombobox->lineEdit()->setReadOnly(true);
  databasecombobox->setVisible(false);
  row->addWidget(CheckMySQLSpeedButton);
  row->addWidget(databasecombobox, 1);
  check->addLayout(row);
  StatusBar1 = new QStatusBar(CheckGroupBox);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = PlainLabel(StatusBar1, i == 0 ? "StatusPanel0" : "StatusPanel1");
    StatusBar1->addWidget(StatusPanels[i], 1);
  }
  check->addWidget(StatusBar1);
  v->addWidget(CheckGroupBox);
  auto* note = PlainLabel(page, nullptr,
                          "The server list is kept in zorvantMySQL.ini beside the program. Choose \"new\" and "
                          "the + button to add a server, store it, then check the connection.");
  note->setWordWrap(true);
  v->addWidget(note);
  v->addStretch();

  // Unlike activated, currentIndexChanged is also sent when code changes the index. BitBtn3Click
  // relies on that to show a new entry, whereas LoadSettings and DelSpeedButtonClick block the
  // signal and call the handler themselves.
  connect(aSQLServerComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { aSQLServerComboBoxChange(); });
  connect(NewSpeedButton, &QToolButton::clicked, this, [this] { NewSpeedButtonClick(); });
  connect(DelSpeedButton, &QToolButton::clicked, this, [this] { DelSpeedButtonClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(databasecombobox, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { databasecomboboxChange(i); });
  connect(CheckMySQLSpeedButton, &QToolButton::clicked, this, [this] { CheckMySQLSpeedButtonClick(); });
  return page;
}

// ---------------------------------------------------------------------------
// Load and store.

void TSettingsForm::LoadSettings() {
  // Fills all pages from the shared settings and resets the state of the server page.
  // StoreSettings later writes back whatever the widgets hold, so a setting added there must be
  // loaded here too, or closing the dialog would overwrite it with an empty widget value.
  SetPath(WorkingDirEdit, WorkingDir);
  SetPath(ChartDirEdit, ChartDir);
  CheckBox1->setChecked(StartWithLastProject == "1");
  CheckBox2->setChecked(UseOldFileReader == 1);
  CheckBox3->setChecked(CleanGrib == 1);

  const WWWUpdateRec& u = UpdateSettings;
  UpdateCombo->clear();
  UpdateCombo->addItem(ToQ(u.site1));
  UpdateCombo->addItem(ToQ(u.site2));
  // With no address chosen so far, the first site is shown together with its own version file.
  // Otherwise the stored address and version file are shown as a pair.
  if (u.url.empty()) {
    UpdateCombo->setEditText(ToQ(u.site1));
    SetPath(IniFileEdit, u.versionfile1);
  } else {
    UpdateCombo->setEditText(ToQ(u.url));
    SetPath(IniFileEdit, u.versionfile);
  }
  SetPath(UpdaterEdit, u.updater);
  wwwUpdateCheckbox->setChecked(u.automatic);

  // Index 0 is the bitmap chart set and index 1 the line chart set, four boxes each: the GRIB box
  // of the line charts is 1 * 4 + 2 = 6.
  const ShowFlagsRec* flags[2] = {&MapShowFlags, &LineChartShowFlags};
  for (int i = 0; i < 2; ++i) {
    LayerBoxes[i * 4 + 0]->setChecked(flags[i]->Waypoints);
    LayerBoxes[i * 4 + 1]->setChecked(flags[i]->Names);
    LayerBoxes[i * 4 + 2]->setChecked(flags[i]->Grib);
    LayerBoxes[i * 4 + 3]->setChecked(flags[i]->Track);
  }

  LoadSimulation();

  newServer_ = false;
  serverDeleted_ = false;
  serveroptions.clear();
  // Clearing and refilling would send index changes while the items and serveroptions do not match
  // yet. The block holds to the end of the method.
  const QSignalBlocker block(aSQLServerComboBox);
  aSQLServerComboBox->clear();
  aSQLServerComboBox->addItem("new");
  if (tf::FileExists(ServerFile())) {
    // Every key is an entry, an empty or short value too, so entries and
    // aliases stay aligned.
    serveroptions = MySqlReadServerList(ServerFile());
    for (const auto& s : serveroptions) aSQLServerComboBox->addItem(ToQ(s.ServerName));
  }
  // The stored index can be out of date when the file has changed. With "new" and two servers the
  // count is 3, so 0 to 2 are kept, and a stored 5 or a negative value falls back to 0, which is
  // "new".
  const int id = MySqlServerId >= 0 && MySqlServerId < aSQLServerComboBox->count() ? MySqlServerId : 0;
  aSQLServerComboBox->setCurrentIndex(id);
  // Called directly because the signal is blocked here; this brings the group boxes and edits in
  // line with the chosen item, also when the index did not change.
  aSQLServerComboBoxChange();
}

// Splits the packed position into fields: latitude has two digits of degrees and longitude three,
// followed by the minutes. "5303.470" becomes "53" and "03.470"; "00521.780" becomes "005" and
// "21.780".
void TSettingsForm::LoadSimulation() {
  const SimulateRec& s = SimulationStart;
  SetText(NameEdit, s.Name);
  SetText(LATDegEdit, s.Start.Lat.substr(0, 2));
  // The size test is needed because substr throws when its start lies beyond the end of the
  // string; an empty or short position gives an empty minutes field instead.
  SetText(LATMinEdit, s.Start.Lat.size() > 2 ? s.Start.Lat.substr(2, 6) : "");
  (s.Start.NS == 'S' ? nsS : nsN)->setChecked(true);
  SetText(LONDegEdit, s.Start.Lon.substr(0, 3));
  SetText(LONMinEdit, s.Start.Lon.size() > 3 ? s.Start.Lon.substr(3, 6) : "");
  (s.Start.EW == 'W' ? ewW : ewE)->setChecked(true);
  SetText(speedEdit, NumberText(s.Speed));
  SetText(courseEdit, NumberText(s.Course));
}

void TSettingsForm::StoreSettings() {
  // Reads the widgets after the dialog has closed, so values are checked again here and faulty
  // ones replaced, as there is no field left to send the user back to.
  WorkingDir = PathText(WorkingDirEdit);
  ChartDir = PathText(ChartDirEdit);
  StartWithLastProject = CheckBox1->isChecked() ? "1" : "0";
  UseOldFileReader = CheckBox2->isChecked() ? 1 : 0;
  CleanGrib = CheckBox3->isChecked() ? 1 : 0;

  WWWUpdateRec& u = UpdateSettings;
  // The checks of the fields' exits hold for every way out of the dialog.
  if (!IsUpdateSiteAddress(FromQ(UpdateCombo->currentText()))) {
    prompt::Error("URL address must start with http://, https:// or ftp://");
    UpdateCombo->setEditText(UpdateCombo->itemText(0));
  }
  u.url = FromQ(UpdateCombo->currentText());
  u.versionfile = PathText(IniFileEdit);
  u.updater = PathText(UpdaterEdit);
  u.automatic = wwwUpdateCheckbox->isChecked();

  ShowFlagsRec* flags[2] = {&MapShowFlags, &LineChartShowFlags};
  for (int i = 0; i < 2; ++i) {
    flags[i]->Waypoints = LayerBoxes[i * 4 + 0]->isChecked();
    flags[i]->Names = LayerBoxes[i * 4 + 1]->isChecked();
    flags[i]->Grib = LayerBoxes[i * 4 + 2]->isChecked();
    flags[i]->Track = LayerBoxes[i * 4 + 3]->isChecked();
  }

  SimulateRec& s = SimulationStart;
  // The name field keeps the case as typed; the stored name is converted here.
  s.Name = Upper(Text(NameEdit));
  s.Start.NS = nsS->isChecked() ? 'S' : 'N';
  s.Start.EW = ewW->isChecked() ? 'W' : 'E';
  // Puts degrees and minutes back into the one packed text that LoadSimulation takes apart; the
  // last argument tells longitude (true) from latitude (false).
  s.Start.Lat = PositionFromParts(Text(LATDegEdit), Text(LATMinEdit), false);
  s.Start.Lon = PositionFromParts(Text(LONDegEdit), Text(LONMinEdit), true);
  const std::string speed = Text(speedEdit), course = Text(courseEdit);
  // Two fallbacks apply in turn. Text that is not a number gives DefaultRouteSpeed, and a number
  // outside 0 to 550 gives 5, so "600" is stored as 5. The course works alike: no number or a
  // negative one gives 190, and one above 359 gives 0.
  s.Speed = IsFloatText(speed) ? TextToFloat(speed) : DefaultRouteSpeed;
  if (s.Speed > 550 || s.Speed < 0) s.Speed = 5;
  s.Course = IsFloatText(course) ? TextToFloat(course) : 190.0;
  if (s.Course > 359) s.Course = 0;
  else if (s.Course < 0) s.Course = 190.0;

  // The index itself is what is remembered, so it is meaningful only together with the order in
  // which the list is written below. No selection (-1) is stored as 0.
  MySqlServerId = aSQLServerComboBox->currentIndex() < 0 ? 0 : aSQLServerComboBox->currentIndex();
  // A deleted last alias is removed from the file too.
  if (aSQLServerComboBox->count() > 1 || serverDeleted_) {
    std::vector<TSQLlogin> list = serveroptions;
    // The alias shown in the combo box is the one written. The + 1 skips "new": entry 0 takes its
    // name from item 1.
    for (size_t i = 0; i < list.size(); ++i) list[i].ServerName = FromQ(aSQLServerComboBox->itemText(int(i) + 1));
    if (!MySqlWriteServerList(ServerFile(), list)) prompt::Error("Can not write " + ServerFile());
  }
}

// ---------------------------------------------------------------------------
// Events.

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
  // Sees the events of the watched edits before they do. Focus changes and double clicks are acted
  // on and then passed on through the base class; Enter in a simulation field is the one event
  // that is consumed.
  switch (event->type()) {
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Only a move to another control of the dialog is an exit.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ExitCheck(watched);
      break;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched->parent() != nullptr) {
        for (QObject* o :
             {static_cast<QObject*>(NameEdit), static_cast<QObject*>(LATDegEdit), static_cast<QObject*>(LATMinEdit),
              static_cast<QObject*>(LONDegEdit), static_cast<QObject*>(LONMinEdit), static_cast<QObject*>(speedEdit),
              static_cast<QObject*>(courseEdit)}) {
          if (o == watched) {
            FocusNext(watched);
            // Returning true keeps the key from the edit and from the dialog, so Enter does
            // nothing beyond moving the focus.
            return true;
          }
        }
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (watched == WorkingDirEdit) SpeedButton1Click();
      else if (watched == ChartDirEdit) SpeedButton2Click();
      else if (watched == UpdateCombo || watched == UpdateCombo->lineEdit()) UpdateComboDblClick();
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TSettingsForm::ExitCheck(QObject* watched) {
  // The boxes of the checks move the focus themselves.
  if (inExitCheck_) return;
  // When a check puts the focus back, the control that was just entered gets a FocusOut of its
  // own, which comes through here again. Without the flag the check of that second field would run
  // in the middle of the first. An early return added between setting and clearing the flag would
  // switch off all later checks.
  inExitCheck_ = true;
  if (watched == LATDegEdit) LATDegEditExit();
  else if (watched == LONDegEdit) LONDegEditExit();
  else if (watched == LATMinEdit) LATMinEditExit();
  else if (watched == LONMinEdit) LONMinEditExit();
  else if (watched == speedEdit) speedEditExit();
  else if (watched == courseEdit) courseEditExit();
  else if (watched == NameEdit) NameEditExit();
  else if (watched == UpdateCombo->lineEdit()) UpdateComboExit();
  inExitCheck_ = false;
}

// Walks the simulation fields in entry order and ends at the OK button. The loop stops one short
// of the end so that order[i + 1] exists. The tab focus reason makes the field being left pass the
// test in eventFilter, so its exit check runs as it does for the Tab key.
void TSettingsForm::FocusNext(QObject* watched) {
  QWidget* const order[] = {NameEdit, LATDegEdit, LATMinEdit, LONDegEdit, LONMinEdit, speedEdit, courseEdit, BitBtn1};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    if (order[i] == watched) {
      order[i + 1]->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

// Both accept and reject end in done, so the MySQL session is released on either way out. The
// widgets keep their values, which StoreSettings needs afterwards.
void TSettingsForm::done(int result) {
  ReleaseSession();
  QDialog::done(result);
}

void TSettingsForm::ReleaseSession() {
  // Lets go of a client library that only this session holds.
  if (session_.Loaded || session_.Connection != nullptr) MySqlDisconnect(session_);
}

// The connection check puts the server text in the window title; changing the page brings the
// normal caption back.
void TSettingsForm::PageControl1Change() { setWindowTitle(kCaption); }

// General settings.

void TSettingsForm::ChooseFolder(std::string& folder, QLineEdit* edit, const std::string& caption) {
  // The folder argument is the shared setting itself, so an accepted choice takes effect at once.
  // The edit has to follow, because StoreSettings reads the edit and would otherwise put the old
  // folder back. Cancelling or choosing the same folder changes neither.
  TDirectoryForm form(this);
  form.Init(folder, caption);
  if (RunDialog(form) != QDialog::Accepted) return;
  const std::string chosen = form.GetFolder();
  if (chosen == folder) return;
  folder = chosen;
  SetPath(edit, chosen);
}

void TSettingsForm::SpeedButton1Click() {
  ChooseFolder(WorkingDir, WorkingDirEdit, "Working Directory [e.g. ..\\gps\\]");
}

void TSettingsForm::SpeedButton2Click() {
  ChooseFolder(ChartDir, ChartDirEdit, "Chart Directory [e.g. ..\\gps\\data\\charts]");
}

// Internet updater.

void TSettingsForm::BitBtn2Click() {
  // Changes the fields and nothing else; the values reach UpdateSettings through StoreSettings.
  // The automatic check box keeps its state.
  UpdateCombo->setEditText(UpdateCombo->itemText(0));
  SetText(IniFileEdit, "internet_version.ini.txt");
  SetText(UpdaterEdit, "zorvantupdater.exe");
}

void TSettingsForm::UpdateComboChange(int index) {
  // Each of the two sites goes with its own name of the version file, matched by the item order
  // that LoadSettings sets up.
  if (index == 0) SetText(IniFileEdit, "internet_version.ini.txt");
  else if (index == 1) SetText(IniFileEdit, "internet_version.ini");
}

void TSettingsForm::UpdateComboExit() {
  if (IsUpdateSiteAddress(FromQ(UpdateCombo->currentText()))) return;
  prompt::Error("URL address must start with http://, https:// or ftp://");
  UpdateCombo->setEditText(UpdateCombo->itemText(0));
  UpdateCombo->setFocus(Qt::OtherFocusReason);
}

void TSettingsForm::UpdateComboDblClick() {
  // Uses the folder dialog as an editor for the address. Setting the combo text as well as
  // UpdateSettings.url is needed, since StoreSettings takes the address from the combo box and
  // checks it there.
  std::string url = FromQ(UpdateCombo->currentText());
  TDirectoryForm form(this);
  form.Init(url, "URL for updating [http:\\\\......]");
  if (RunDialog(form) != QDialog::Accepted) return;
  const std::string chosen = form.GetFolder();
  if (chosen == url) return;
  UpdateSettings.url = chosen;
  UpdateCombo->setEditText(ToQ(chosen));
}

// Simulation.

void TSettingsForm::LATDegEditChange() {
  // Runs for each edit by the user on a copy of the text. When CheckDegreesText refuses it, the
  // message is shown and the text as the check left it replaces the field. LONDegEditChange does
  // the same with the longitude flag set.
  std::string text = Text(LATDegEdit), error;
  if (!CheckDegreesText(text, false, error)) {
    prompt::Error(error);
    SetText(LATDegEdit, text);
  }
}

void TSettingsForm::LONDegEditChange() {
  std::string text = Text(LONDegEdit), error;
  if (!CheckDegreesText(text, true, error)) {
    prompt::Error(error);
    SetText(LONDegEdit, text);
  }
}

void TSettingsForm::LATDegEditExit() { SetText(LATDegEdit, DegreesExitText(Text(LATDegEdit), false)); }
void TSettingsForm::LONDegEditExit() { SetText(LONDegEdit, DegreesExitText(Text(LONDegEdit), true)); }

void TSettingsForm::LATMinEditChange() {
  std::string text = Text(LATMinEdit), error;
  // The minutes are judged together with the degrees field, so both texts go into the check.
  const bool ok = CheckMinutesText(text, Text(LATDegEdit), false, error);
  if (!ok) prompt::Error(error);
  // The check may alter the text even when it accepts it, so the comparison is separate from the
  // result. Skipping an equal text matters because setText moves the cursor to the end, which
  // would disturb typing in the middle.
  if (text != Text(LATMinEdit)) SetText(LATMinEdit, text);
}

void TSettingsForm::LONMinEditChange() {
  std::string text = Text(LONMinEdit), error;
  const bool ok = CheckMinutesText(text, Text(LONDegEdit), true, error);
  if (!ok) prompt::Error(error);
  if (text != Text(LONMinEdit)) SetText(LONMinEdit, text);
}

void TSettingsForm::LATMinEditExit() { SetText(LATMinEdit, MinutesExitText(Text(LATMinEdit))); }
void TSettingsForm::LONMinEditExit() { SetText(LONMinEdit, MinutesExitText(Text(LONMinEdit))); }

// Uses the limits of StoreSettings, but while the user can still react: "abc" brings a message and
// the default speed, while "600" becomes "5" and the focus returns to the field.
void TSettingsForm::speedEditExit() {
  const std::string text = Text(speedEdit);
  if (!IsFloatText(text)) {
    prompt::Error(kDigitExpected);
    SetText(speedEdit, NumberText(DefaultRouteSpeed));
    return;
  }
  const double v = TextToFloat(text);
  if (v > 550 || v < 0) {
    SetText(speedEdit, "5");
    speedEdit->setFocus(Qt::OtherFocusReason);
  }
}

// Applies the replacements of StoreSettings in the field itself: "abc" brings a message and "190",
// "400" becomes "0", and "-5" becomes "190".
void TSettingsForm::courseEditExit() {
  const std::string text = Text(courseEdit);
  if (!IsFloatText(text)) {
    prompt::Error(kDigitExpected);
    SetText(courseEdit, "190");
    return;
  }
  const double v = TextToFloat(text);
  if (v > 359) {
    SetText(courseEdit, "0");
    speedEdit->setFocus(Qt::OtherFocusReason);
  } else if (v < 0) {
    SetText(courseEdit, "190");
  }
}

// Takes over a waypoint with the same split of the packed position as LoadSimulation. It touches
// the fields alone; SimulationStart follows in StoreSettings.
void TSettingsForm::FillPosition(const std::string& name, const PositionRec& pos) {
  SetText(NameEdit, name);
  SetText(LATDegEdit, pos.Lat.substr(0, 2));
  SetText(LATMinEdit, pos.Lat.size() > 2 ? pos.Lat.substr(2, 6) : "");
  (pos.NS == 'S' ? nsS : nsN)->setChecked(true);
  SetText(LONDegEdit, pos.Lon.substr(0, 3));
  SetText(LONMinEdit, pos.Lon.size() > 3 ? pos.Lon.substr(3, 6) : "");
  (pos.EW == 'W' ? ewW : ewE)->setChecked(true);
}

void TSettingsForm::NameEditExit() {
  // The upper case form is used for the check and the search, so "ma5" finds a waypoint stored as
  // "MA5".
  const std::string name = Upper(Text(NameEdit));
  if (!IsValidName(name)) {
    prompt::Error(kNameFault);
    NameEdit->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Without a waypoint list, or without a match in it, the typed name stands and the position
  // fields stay as they are. A match replaces them only after the user agrees.
  if (!CurrentWaypoints) return;
  const TWayPointRec* w = CurrentWaypoints->FindByName(name);
  if (w == nullptr) return;
  const WayPointRec& d = w->Data;
  const std::string question = "Name " + d.Name + " in WAYPOINT list, select values from database?" + "\r\r" + "LAT " +
                               LatDisplayText(d.Pos.Lat) + " " + d.Pos.NS + "  " + "LON " + LonDisplayText(d.Pos.Lon) +
                               " " + d.Pos.EW + "\r" + d.Comment;
  if (prompt::AskYesNo(question)) FillPosition(d.Name, d.Pos);
}

void TSettingsForm::WayPointButtonClick() {
  TWPListForm picker(this);
  picker.Prepare(false);
  if (RunDialog(picker) != QDialog::Accepted) return;
  // An accepted picker can still have nothing selected, hence the test. The data is copied into
  // the fields while the picker exists.
  if (const TWayPointRec* w = picker.GetSelected()) FillPosition(w->Data.Name, w->Data.Pos);
}

void TSettingsForm::Button1Click() {
  // Writes the defaults straight into SimulationStart and shows them through LoadSimulation, so
  // the setting has changed before the dialog closes. The position is 53 degrees 03.470 minutes
  // north, 5 degrees 21.780 minutes east.
  SimulateRec& s = SimulationStart;
  s.Name = "MA5";
  s.Start.Lat = "5303.470";
  s.Start.NS = 'N';
  s.Start.Lon = "00521.780";
  s.Start.EW = 'E';
  s.Speed = 5.0;
  s.Course = 190.0;
  LoadSimulation();
}

// MySQL server.

TSQLlogin TSettingsForm::EntryFromEdits(const std::string& alias) const {
  // The alias is passed in because its source differs: the cleaned input for a new server, the
  // combo item for an existing one. The database comes from the label and not from
  // databasecombobox, so the label must be up to date before the call.
  TSQLlogin l;
  l.ServerName = alias;
  l.Host = Text(HostEdit);
  l.User = Text(UserEdit);
  l.Password = Text(PasswdEdit);
  l.Database = FromQ(databaseLabel->text());
  return l;
}

// Brings the page in line with the chosen item. For "new" or no selection both group boxes are
// hidden and + is offered; for an existing server its entry is shown, with the alias locked
// because it identifies the entry.
void TSettingsForm::aSQLServerComboBoxChange() {
  setWindowTitle(kCaption);
  const int i = aSQLServerComboBox->currentIndex();
  if (i <= 0) {
    NewSpeedButton->setVisible(true);
    DelSpeedButton->setVisible(false);
    CheckGroupBox->setVisible(false);
    ServerGroupBox->setVisible(false);
    return;
  }
  // An existing alias chosen: no new server is being set up any more.
  newServer_ = false;
  NewSpeedButton->setVisible(false);
  DelSpeedButton->setVisible(true);
  AliasEdit->setEnabled(false);
  // Guards the index into serveroptions: item 1 uses entry 0, so i may be at most the number of
  // entries.
  if (static_cast<size_t>(i) <= serveroptions.size()) {
    const TSQLlogin& l = serveroptions[static_cast<size_t>(i) - 1];
    AliasEdit->setText(aSQLServerComboBox->itemText(i));
    SetText(HostEdit, l.Host);
    SetText(UserEdit, l.User);
    SetText(PasswdEdit, l.Password);
    databasecombobox->setEditText(ToQ(l.Database));
    databaseLabel->setText(ToQ(l.Database));
    CheckGroupBox->setVisible(true);
  }
  ServerGroupBox->setVisible(true);
}

void TSettingsForm::NewSpeedButtonClick() {
  NewSpeedButton->setVisible(false);
  // From here until the entry is stored or another server is chosen, the Store button adds an
  // entry instead of changing one. The connection check stays hidden until then, as it is shown
  // for stored entries.
  newServer_ = true;
  AliasEdit->setEnabled(true);
  AliasEdit->clear();
  HostEdit->clear();
  UserEdit->clear();
  PasswdEdit->clear();
  ServerGroupBox->setVisible(true);
}

// Stores in memory; the server file is written by StoreSettings. A refused alias returns with
// newServer_ still set, so the user can correct it and press Store again.
void TSettingsForm::BitBtn3Click() {
  if (newServer_) {
    std::string alias = Text(AliasEdit);
    CleanText(alias);
    std::vector<std::string> aliases;
    // Starts at 1 because item 0 is "new" and not a server.
    for (int i = 1; i < aSQLServerComboBox->count(); ++i) aliases.push_back(FromQ(aSQLServerComboBox->itemText(i)));
    const std::string fault = ServerAliasFault(alias, aliases);
    if (!fault.empty()) {
      prompt::Error(fault);
      return;
    }
    // The entry must be added before the index changes, since setCurrentIndex calls
    // aSQLServerComboBoxChange, which reads it back into the edits. With two servers present the
    // new item gets index 3 and shows serveroptions[2].
    serveroptions.push_back(EntryFromEdits(alias));
    aSQLServerComboBox->addItem(ToQ(alias));
    newServer_ = false;
    aSQLServerComboBox->setCurrentIndex(aSQLServerComboBox->count() - 1);
    return;
  }
  const int i = aSQLServerComboBox->currentIndex();
  if (i > 0 && static_cast<size_t>(i) <= serveroptions.size())
    serveroptions[static_cast<size_t>(i) - 1] = EntryFromEdits(FromQ(aSQLServerComboBox->itemText(i)));
}

void TSettingsForm::databasecomboboxChange(int index) {
  if (index < 0) return;
  // The label goes first because EntryFromEdits reads the database from it. The whole entry is
  // rebuilt, so host, user and password as they stand in the edits are stored along with the new
  // database.
  databaseLabel->setText(databasecombobox->itemText(index));
  const int i = aSQLServerComboBox->currentIndex();
  if (i > 0 && static_cast<size_t>(i) <= serveroptions.size())
    serveroptions[static_cast<size_t>(i) - 1] = EntryFromEdits(FromQ(aSQLServerComboBox->itemText(i)));
}

void TSettingsForm::DelSpeedButtonClick() {
  const int i = aSQLServerComboBox->currentIndex();
  if (i <= 0) return;
  const std::string alias = FromQ(aSQLServerComboBox->itemText(i));
  if (!prompt::AskYesNoDestructive("Are you certain to delete the server entry:\r\r   - " + alias + " ?" + "\r\r" +
                        "Remind: You can not undo the removal of server settings."))
    return;
  // Item i belongs to entry i - 1. The entry and the combo item have to go together, or every
  // later server would show the data of its neighbour.
  if (static_cast<size_t>(i) <= serveroptions.size()) serveroptions.erase(serveroptions.begin() + (i - 1));
  // Tells StoreSettings to write the file even when no server is left; the count alone would then
  // skip the write and the deleted entry would come back on the next load.
  serverDeleted_ = true;
  {
    // Removing the current item makes the combo box select another one and report it. The signals
    // are held back until the index is 0, and the page is then refreshed once by the call below.
    const QSignalBlocker block(aSQLServerComboBox);
    aSQLServerComboBox->removeItem(i);
    aSQLServerComboBox->setCurrentIndex(0);
  }
  aSQLServerComboBoxChange();
}

void TSettingsForm::CheckMySQLSpeedButtonClick() {
  // The library is loaded at the first check and kept for later ones until ReleaseSession. After a
  // failed load session_.Loaded is tested again on the next click, so the user can retry.
  if (!session_.Loaded) {
    std::string stateText, errorText;
    if (!MySqlLoadLibrary(session_, stateText, errorText)) {
      prompt::Error(stateText + (errorText.empty() ? std::string() : "\r" + errorText));
      StatusPanels[0]->setText("mysql.dll");
      StatusPanels[1]->setText("load error");
      return;
    }
  }
  StatusPanels[0]->setText(ToQ("Client " + MySqlClientInfo()));
  databasecombobox->clear();
  // The login is taken from the edits as they stand, so changed values can be tried before they
  // are stored.
  session_.Login = EntryFromEdits(FromQ(AliasEdit->text()));
  std::string serverText, charsetName, errorText;
  std::vector<std::string> names;
  if (!MySqlListDatabases(session_, serverText, charsetName, names, errorText)) {
    // The error text is compared literally, so this must match the wording that MySqlListDatabases
    // uses. Other failures get the general message.
    if (errorText == "mysql_init failed") prompt::Error(errorText);
    else prompt::Info("No connection possible with MySQL-server");
    return;
  }
  setWindowTitle(ToQ(serverText));
  StatusPanels[1]->setText(ToQ(charsetName));
  for (const auto& n : names) databasecombobox->addItem(ToQ(n));
  const bool any = !names.empty();
  databasecombobox->setEnabled(any);
  databasecombobox->setVisible(any);
  // Filling an empty combo box selects its first item, so the stored database has to be shown
  // again afterwards. The label is not touched by the filling, because the activated signal is
  // sent only for a choice by the user.
  if (any) databasecombobox->setEditText(databaseLabel->text());
}

// The dialog result is ignored on purpose of the flow: settings are stored after OK and after
// closing the window alike. The form must outlive RunDialog, since StoreSettings reads its
// widgets.
void Settings1Click(QWidget* parent) {
  TSettingsForm form(parent);
  form.LoadSettings();
  RunDialog(form);
  form.StoreSettings();
}
