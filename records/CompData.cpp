/*
 * Compares the project's waypoints with a second list by name and then by content, and shows the
 * names that fit the chosen option. Prepare fills the first list; each source button replaces
 * OtherWaypoints and ends in FillSecondList, which leads on to BuildThirdList and CompareList.
 * serverNames_ belongs to the second list: it is set for a server table and cleared for a file, so
 * it has to change together with OtherWaypoints. OtherWaypoints is not a member of the dialog and
 * outlasts it.
 */
#include "records/CompData.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/ProjectRec.h"
#include "core/RecordRules.h"
#include "core/ServerMerge.h"
#include "core/SqlNames.h"
#include "core/UserPrompt.h"
#include "core/dd_waypoint.h"
#include "records/waypoint.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

// Walks the project from newest to oldest and looks up each name in the second list, so points
// that exist only in the second list are not reported. A null list gives an empty result.
std::vector<std::string> CompareList(TWayPointClass* project, TWayPointClass* second, int32_t option,
                                     const SqlPointNames* serverNames) {
  std::vector<std::string> names;
  if (project == nullptr || second == nullptr) return names;
  for (TWayPointRec* w = project->Newest; w; w = w->Older) {
    const TWayPointRec* other = second->FindByName(w->Data.Name);
    TWayPointRec row;
    if (!other && serverNames) {
      // The row of the point's server name, unless that name is another
      // project point's own.
      const std::string serverName = serverNames->Of(w);
      if (const TWayPointRec* r = second->FindByName(serverName); r && !project->FindByName(serverName)) {
        // The copy takes the project's name, so that the different server name does not count as a
        // difference, and the stored row keeps its own. It lives for this pass of the loop only,
        // as does the pointer to it.
        row = *r;
        row.Data.Name = w->Data.Name;
        other = &row;
      }
    }
    // A value other than the first two options falls through to the last case, points without a
    // counterpart.
    const bool listed = option == CompareIdentical   ? other != nullptr && SameWaypoint(w, other)
                        : option == CompareDifferent ? other != nullptr && !SameWaypoint(w, other)
                                                     : other == nullptr;
    if (listed) names.push_back(w->Data.Name);
  }
  return names;
}

namespace {

// This table and the next share one index, the id of the radio button. The order is not that of
// the enum: entry 0 is CompareIdentical, whose value is 2.
const char* const kOptionTexts[3] = {"Identical data", "Mutual data but different", "Data not in second list"};
const int32_t kOptionOfEntry[3] = {CompareIdentical, CompareDifferent, CompareMissing};

std::string TotalText(int64_t n) { return "total nr : " + num::FormatInt(n); }

// The widget sorts by text, so the newest-first order in which the callers add names does not
// show.
QListWidget* SortedList(QWidget* parent, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setSortingEnabled(true);
  return l;
}

// The five lines of a waypoint.
QString WaypointLines(const TWayPointRec& w) {
  const WayPointRec& d = w.Data;
  const std::string text = d.Name + "\n" + d.Pos.Lat + " " + d.Pos.NS + "\n" + d.Pos.Lon + " " + d.Pos.EW + "\n" +
                           num::FormatInt(d.ChartDatum) + "\n" + d.Icon + " " + d.Comment;
  return ToQ(text);
}

// Returns the extension with its dot and in ASCII upper case: "/data/trip.wqd" gives ".WQD". A dot
// before the last slash belongs to a folder, so "/data.old/trip" gives an empty text.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

}  // namespace

// Builds the widgets, which Qt's parent chain owns and deletes, and connects them last. The lists
// stay empty until Prepare runs.
TDataCompareForm::TDataCompareForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DataCompareForm");
  setWindowTitle("Compare Data");
  setModal(true);
  resize(640, 520);

  auto* layout = new QVBoxLayout(this);
  auto* lists = new QGridLayout;
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    // File paths and server names are put into these labels later; plain text keeps Qt from
    // reading them as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  Label1 = label("Label1", "Waypoints in active database:");
  Label2 = label("Label2", "Compare with :");
  Label3 = label("Label3", "");
  Label4 = label("Label4", "");
  Label5 = label("Label5", "");
  Label6 = label("Label6", "Identical data:");
  Label7 = label("Label7", "");
  ListBox1 = SortedList(this, "ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListBox2 = SortedList(this, "ListBox2");
  ListBox3 = SortedList(this, "ListBox3");
  NorthSpeedButton = new QToolButton(this);
  NorthSpeedButton->setObjectName("NorthSpeedButton");
  NorthSpeedButton->setText("...");
  NorthSpeedButton->setToolTip("database file");
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("SQL");
  SpeedButton1->setToolTip("MySQL server");
  // Prepare shows the button once it finds a configured server.
  SpeedButton1->setVisible(false);

  auto* source = new QHBoxLayout;
  source->addWidget(Label2);
  source->addWidget(NorthSpeedButton);
  source->addWidget(SpeedButton1);
  source->addStretch();
  lists->addWidget(Label1, 0, 0);
  lists->addLayout(source, 0, 1);
  lists->addWidget(Label6, 0, 2);
  lists->addWidget(Label3, 1, 1);
  lists->addWidget(ListBox1, 2, 0);
  lists->addWidget(ListBox2, 2, 1);
  lists->addWidget(ListBox3, 2, 2);
  lists->addWidget(Label4, 3, 0);
  lists->addWidget(Label5, 3, 1);
  lists->addWidget(Label7, 3, 2);
  layout->addLayout(lists, 1);

  auto* bottom = new QHBoxLayout;
  auto memo = [&](const char* name) {
    auto* m = new QPlainTextEdit(this);
    m->setObjectName(name);
    m->setReadOnly(true);
    bottom->addWidget(m);
    return m;
  };
  Memo1 = memo("Memo1");
  Memo2 = memo("Memo2");
  RadioGroup1 = new QGroupBox("Options: ", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* radios = new QVBoxLayout(RadioGroup1);
  radioGroup_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    RadioButtons[i] = new QRadioButton(kOptionTexts[i], RadioGroup1);
    RadioButtons[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
    // The id given here is the index that RadioGroup1Click uses in the two option tables.
    radioGroup_->addButton(RadioButtons[i], i);
    radios->addWidget(RadioButtons[i]);
  }
  // Agrees with the start value of option_ and the first text of Label6; all three must change
  // together.
  RadioButtons[0]->setChecked(true);
  bottom->addWidget(RadioGroup1);
  layout->addLayout(bottom);

  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");
  // A push button in a dialog is an auto-default button otherwise, and Enter could close the
  // window.
  CloseButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusPanels[i], 1);
  }
  StatusBar->setVisible(false);
  layout->addWidget(StatusBar);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  CopyAction = PopupMenu1->addAction("copy");
  CopyAction->setObjectName("copy1Click");
  DeleteAction = PopupMenu1->addAction("delete");
  DeleteAction->setObjectName("paste1Click");
  PrintAction = PopupMenu1->addAction("print");
  PrintAction->setObjectName("print1Click");

  connect(NorthSpeedButton, &QToolButton::clicked, this, [this] { NorthSpeedButtonClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
  // Only the height follows the pointer: the menu opens 100 pixels from the dialog's left edge,
  // wherever in the row the click was.
  connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QPoint pointer = ListBox1->mapTo(this, at);
    PopupMenu1->popup(mapToGlobal(QPoint(100, pointer.y())));
  });
  connect(CopyAction, &QAction::triggered, this, [this] { copy1Click(); });
  connect(DeleteAction, &QAction::triggered, this, [this] { paste1Click(); });
  connect(PrintAction, &QAction::triggered, this, [this] { print1Click(); });
  connect(radioGroup_, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

// A server connection made by SpeedButton1Click is kept while the window exists and ends here.
TDataCompareForm::~TDataCompareForm() { MySqlDisconnect(); }

// Has to run before the dialog is shown. Without an open project the first list stays empty, but
// the server part is still set up.
void TDataCompareForm::Prepare() {
  if (CurrentWaypoints) {
    setWindowTitle(PathToQ("Compare : " + CurrentProject.projectfile));
    Label4->setText(ToQ(TotalText(CurrentWaypoints->Count)));
    ListBox1->clear();
    for (const TWayPointRec* w = CurrentWaypoints->Newest; w; w = w->Older) ListBox1->addItem(ToQ(w->Data.Name));
  }
  std::string state, errorText;
  // Whether the client library loads decides only the text of the first panel. The SQL button
  // depends on the server settings, with a login index above zero.
  if (MySqlLoadLibrary(state, errorText)) StatusPanels[0]->setText(ToQ("MySQL " + MySqlClientInfo()));
  else StatusPanels[0]->setText(ToQ(state));
  if (MySqlReadServer() && SqlConnection.Login.Index > 0) {
    StatusBar->setVisible(true);
    SpeedButton1->setVisible(true);
  }
}

// Common end of both sources, called after OtherWaypoints was replaced. The total reads 0 when
// there is no second list, and the comparison runs only when that list has points.
void TDataCompareForm::FillSecondList() {
  ListBox2->clear();
  Label5->setText(ToQ(TotalText(OtherWaypoints ? OtherWaypoints->Count : 0)));
  if (!OtherWaypoints) return;
  for (const TWayPointRec* w = OtherWaypoints->Newest; w; w = w->Older) ListBox2->addItem(ToQ(w->Data.Name));
  if (OtherWaypoints->Count > 0) BuildThirdList();
}

// Reads the option and the server names as they are now. CurrentWaypoints may be null here;
// CompareList then returns nothing and the total is 0.
void TDataCompareForm::BuildThirdList() {
  ListBox3->clear();
  const std::vector<std::string> names =
      CompareList(CurrentWaypoints.get(), OtherWaypoints.get(), option_, serverNames_.get());
  for (const auto& n : names) ListBox3->addItem(ToQ(n));
  Label7->setText(ToQ(TotalText(static_cast<int64_t>(names.size()))));
}

// Loads the second list from a file the user picks. Cancelling, or having no prompt installed,
// leaves the window as it was.
void TDataCompareForm::NorthSpeedButtonClick() {
  prompt::FileChoice choice;
  choice.caption = "Open Data File";
  choice.filter = "GPS data file (*.wqd)|*.WQD";
  choice.defaultExt = "WQD";
  if (!WorkingDir.empty()) choice.folder = WorkingDir;
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  // The dialog's filter does not bind the name that comes back, so the extension is tested again,
  // in either case of letters.
  if (ExtensionOf(choice.fileName) != ".WQD") return;
  Label3->setText(PathToQ(choice.fileName));
  ListBox2->clear();
  // Must be gone before FillSecondList compares, or names from an earlier server list would be
  // looked up in the file's points.
  serverNames_.reset();
  OtherWaypoints = std::make_unique<TWayPointClass>(true, choice.fileName, 0);
  FillSecondList();
}

// Loads the second list from the server: connect, show the state, read the table, then pass each
// row through the import's rules into a new store.
void TDataCompareForm::SpeedButton1Click() {
  if (MySqlServerId <= 0) return;
  std::string charset, state, server, errorText;
  bool connected = false;
  {
    if (WaitCursor) WaitCursor->BusySQL();
    connected = MySqlConnect(charset, state, server, SqlWaypointTable, errorText);
    // The normal cursor returns before a message can open below.
    if (WaitCursor) WaitCursor->Restore();
  }
  StatusPanels[0]->setText(ToQ(charset));
  StatusPanels[1]->setText(ToQ(state));
  StatusPanels[2]->setText("");
  // The server's text: never shown as markup.
  StatusBar->setToolTip(server.empty() ? QString() : "<p>" + ToQ(server).toHtmlEscaped() + "</p>");
  if (!connected) {
    // A refused login's client text stays in the status bar.
    if (state == "no MySQL connection") StatusPanels[2]->setText(ToQ(RecordServerError(SqlConnection, "", errorText)));
    else if (!errorText.empty()) prompt::Error(errorText);
    return;
  }
  // The angle brackets appear literally because the label is set to plain text.
  Label3->setText(ToQ("<" + SqlConnection.Login.Host + " " + SqlWaypointTable + ">"));
  std::vector<std::vector<std::string>> rows;
  if (!MySqlSelect(SqlConnection, "select * from " + SqlName(SqlWaypointTable), rows, errorText)) {
    prompt::Error(errorText);
    return;
  }
  // Replaced only after the query succeeded, so a failed one keeps the points loaded before.
  OtherWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  serverNames_.reset(CurrentWaypoints ? new SqlPointNames(*CurrentWaypoints) : nullptr);
  // An empty table is no error: the message is shown, and the empty store still goes on to
  // FillSecondList.
  if (rows.empty()) prompt::Info("Found no WAYPOINT on MySQL server");
  // The rows as the import stores them ("Lighthouse" is "LIGHTHOUSE"); a row
  // without a name takes the name of the project point that the import takes
  // it for, else one that no point of either list bears.
  rules::RefusedRecords refused;
  std::unique_ptr<UnnamedPoints> unnamed;
  if (CurrentWaypoints) unnamed = std::make_unique<UnnamedPoints>(*CurrentWaypoints);
  for (const auto& row : rows) {
    TWayPointRec w;
    WaypointFromSqlRow(row, static_cast<int32_t>(row.size()), w);
    // Taken before the rule runs, because the rule may rewrite the record and its name.
    const bool nameless = rules::StoredName(w.Data.Name).empty();
    if (!rules::ApplyWaypointRule(w, false, OtherWaypoints.get())) {
      // Refused rows are collected and reported in one message after the loop, so that a bad table
      // does not open a prompt for each row.
      refused.Add(rules::RefusedLabel(w));
      continue;
    }
    // The name has to be set before Add, since later rows are checked and named against the points
    // already in OtherWaypoints.
    if (nameless) w.Data.Name = UnnamedRowName(w, unnamed.get(), CurrentWaypoints.get(), *OtherWaypoints);
    OtherWaypoints->Add(w);
  }
  if (refused.Count() > 0) prompt::Info(refused.Text("WAYPOINT rows"));
  FillSecondList();
}

// Finds the point again by the item's text, as the list items hold no pointer to it. If the name
// is not found, the memo keeps its former text.
void TDataCompareForm::ListBox1Click() {
  const QListWidgetItem* item = ListBox1->currentItem();
  if (item == nullptr || !CurrentWaypoints) return;
  if (const TWayPointRec* w = CurrentWaypoints->FindByName(FromQ(item->text()))) Memo1->setPlainText(WaypointLines(*w));
}

void TDataCompareForm::ListBox2Click() {
  const QListWidgetItem* item = ListBox2->currentItem();
  if (item == nullptr || !OtherWaypoints) return;
  if (const TWayPointRec* w = OtherWaypoints->FindByName(FromQ(item->text()))) Memo2->setPlainText(WaypointLines(*w));
}

// Lists the selected names that the project still has, then asks; the answer appears only after
// Yes. With BUOY1 selected and the verb COPY the text ends in "BUOY1", an empty line and "Are you
// sure to COPY these waypoints ?".
void TDataCompareForm::AskAbout(const std::string& verb, const std::string& answer) {
  std::string text = "Selected waypoints :\r";
  for (int i = 0; i < ListBox1->count(); ++i) {
    const QListWidgetItem* item = ListBox1->item(i);
    if (!item->isSelected() || !CurrentWaypoints) continue;
    const std::string name = FromQ(item->text());
    if (CurrentWaypoints->FindByName(name)) text += name + "\r";
  }
  text += "\rAre you sure to " + verb + " these waypoints ?";
  if (prompt::AskYesNo(text)) prompt::Info(answer);
}

// The three menu commands differ only in their texts, and none of them changes a store.
void TDataCompareForm::copy1Click() { AskAbout("COPY", "Copy option not yet implemented"); }
void TDataCompareForm::paste1Click() { AskAbout("DELETE", "Delete option not yet implemented"); }
void TDataCompareForm::print1Click() { AskAbout("PRINT", "Print option not yet implemented"); }

void TDataCompareForm::RadioGroup1Click() {
  // The shown result belongs to the former option, so it is cleared; the new option_ takes effect
  // the next time BuildThirdList runs.
  Label7->setText("<>");
  ListBox3->clear();
  const int entry = radioGroup_->checkedId();
  // checkedId is -1 when no button is checked, which would index outside the tables.
  if (entry < 0 || entry > 2) return;
  option_ = kOptionOfEntry[entry];
  Label6->setText(kOptionTexts[entry]);
}

void CompareData1Click(QWidget* parent) {
  // The dialog lives on the stack, so its destructor, which disconnects from the server, runs when
  // this function returns.
  TDataCompareForm form(parent);
  form.Prepare();
  RunDialog(form);
}
