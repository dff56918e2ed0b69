/*
 * Shows and edits the data of the current project in a tabbed dialog. LoadProjectData copies
 * CurrentProject into the controls and has to run before the dialog is shown; StoreProjectData
 * copies back the name, the charts, the remark and the start-up action when the caller asks for
 * it. Each chart is kept twice, as a full path in a hidden field and as a bare file name in the
 * visible one, so a change has to set both. The track and upload buttons act on the program's
 * current data directly, outside this load and store pair.
 */
#include "project.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "records/trackdetails.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

// The order matters: the index is the button id in RadioItems and the start-up number kept in the
// project. "NO ACTION" must stay last, since StartupItem and StartupAction treat the last index as
// none; inserting an item elsewhere shifts the numbers already stored.
const char* const kStartupItems[] = {"Receive from GPS",
                                     "Database Waypoints and Routes",
                                     "Database Chartpoints and Lines",
                                     "Line Chart",
                                     "Bitmap Chart",
                                     "Logbook",
                                     "AIS data",
                                     "NO ACTION"};
constexpr int kItemCount = static_cast<int>(sizeof kStartupItems / sizeof kStartupItems[0]);

// Changes ASCII letters only; the bytes of other characters pass unchanged, so names that differ
// in the case of an accented letter compare as different.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The search goes on behind the inserted text. With "\n" replaced by "\r\n" it would otherwise
// find the new "\n" again and never end. from must not be empty, as an empty text is found at
// every position.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setReadOnly(true);
  return e;
}

// Folder to start a chart choice in: the file's folder inside ChartDir, else
// ChartDir, else WorkingDir, else the program folder.
std::string ChartStartFolder(const std::string& current) {
  const std::string folder = paths::ExtractFilePath(current);
  // Upper on both sides makes the test ignore case. Position 0 is asked for because the folder has
  // to begin with ChartDir, not merely contain it.
  if (!ChartDir.empty() && !folder.empty() && Upper(folder).find(Upper(ChartDir)) == 0) return folder;
  if (!ChartDir.empty()) return ChartDir;
  if (!WorkingDir.empty()) return WorkingDir;
  return paths::ProgramDir();
}

}  // namespace

std::string UploadCountText() {
  if (!ProjectOpen || !CurrentWaypoints || CurrentWaypoints->Count == 0) return "n.a.n.";
  return std::to_string(CurrentWaypoints->UploadCount()) + " Wapoints";
}

// Turns a stored start-up number into a list index. With eight items, 0 to 6 map to themselves,
// and -1, 7 or any other number gives 7, "NO ACTION", so the result is always a valid button id.
int StartupItem(int32_t startup) {
  return startup < 0 || startup >= kItemCount - 1 ? kItemCount - 1 : static_cast<int>(startup);
}

// The reverse of StartupItem: 0 to 6 stay and 7 becomes -1. The -1 that QButtonGroup::checkedId
// returns when nothing is checked stays -1 as well.
int32_t StartupAction(int item) { return item < 0 || item >= kItemCount - 1 ? -1 : item; }

TProjectForm::TProjectForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ProjectForm");
  setWindowTitle("Database Data");
  auto* tabs = new QTabWidget(this);

  auto* general = new QWidget(tabs);
  auto* form = new QFormLayout(general);
  Edit1 = Named(new QLineEdit(general), "Edit1");
  Edit2 = ReadOnlyEdit(general, "Edit2");
  Edit3 = ReadOnlyEdit(general, "Edit3");
  Edit6 = ReadOnlyEdit(general, "Edit6");
  Edit6->setToolTip("generated name, can not be modified");
  Edit7 = ReadOnlyEdit(general, "Edit7");
  Edit4 = ReadOnlyEdit(general, "Edit4");
  Edit5 = ReadOnlyEdit(general, "Edit5");
  ChartNameEdit = ReadOnlyEdit(general, "ChartNameEdit");
  MapNameEdit = ReadOnlyEdit(general, "MapNameEdit");
  // These two hold the full paths that StoreProjectData reads back. They are in no layout, as the
  // user sees only the file names in Edit4 and Edit5.
  ChartNameEdit->hide();
  MapNameEdit->hide();
  SpeedButton1 = Named(new QToolButton(general), "SpeedButton1");
  SpeedButton2 = Named(new QToolButton(general), "SpeedButton2");
  SpeedButton3 = Named(new QToolButton(general), "SpeedButton3");
  SpeedButton4 = Named(new QToolButton(general), "SpeedButton4");
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) b->setText("...");
  const auto row = [&](QLineEdit* e, QToolButton* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(e);
    if (b) h->addWidget(b);
    return h;
  };
  form->addRow("Name", Edit1);
  form->addRow("Project file", Edit2);
  form->addRow("Data file", row(Edit3, SpeedButton4));
  form->addRow("Track file", Edit6);
  form->addRow("Logbook", row(Edit7, SpeedButton3));
  form->addRow("Digital Chart", row(Edit4, SpeedButton1));
  form->addRow("Bitmap Chart", row(Edit5, SpeedButton2));
  auto* track = new QHBoxLayout;
  Button2 = Named(new QPushButton("Show ", general), "Button2");
  Button5 = Named(new QPushButton("Save As", general), "Button5");
  Button6 = Named(new QPushButton("Load From", general), "Button6");
  Button1 = Named(new QPushButton("Clear ", general), "Button1");
  for (QPushButton* b : {Button2, Button5, Button6, Button1}) track->addWidget(b);
  form->addRow("Track", track);
  auto* upload = new QHBoxLayout;
  Button3 = Named(new QPushButton("mark all Waypoints", general), "Button3");
  Button4 = Named(new QPushButton("un-mark all Waypoints and Routes", general), "Button4");
  n_uploadLabel = Named(new QLabel(general), "n_uploadLabel");
  upload->addWidget(Button3);
  upload->addWidget(Button4);
  upload->addWidget(n_uploadLabel);
  form->addRow("GPS upload", upload);
  tabs->addTab(general, "General");

  RemarkMemo = Named(new QPlainTextEdit(tabs), "RemarkMemo");
  tabs->addTab(RemarkMemo, "Remarks");

  auto* startup = new QWidget(tabs);
  auto* startupLayout = new QVBoxLayout(startup);
  RadioGroup1 = Named(new QGroupBox("Action after re-loading project data", startup), "RadioGroup1");
  RadioItems = new QButtonGroup(RadioGroup1);
  auto* items = new QVBoxLayout(RadioGroup1);
  for (int i = 0; i < kItemCount; ++i) {
    auto* r = new QRadioButton(kStartupItems[i], RadioGroup1);
    r->setObjectName(QString("RadioGroup1Item%1").arg(i));
    // The list index serves as the id, so checkedId can go straight to StartupAction, and button()
    // finds the item again from StartupItem's result.
    RadioItems->addButton(r, i);
    items->addWidget(r);
  }
  startupLayout->addWidget(RadioGroup1);
  tabs->addTab(startup, "Start up");

  auto* buttons = new QDialogButtonBox(this);
  OKButton = Named(buttons->addButton(QDialogButtonBox::Ok), "OKButton");
  CancelButton = Named(buttons->addButton(QDialogButtonBox::Cancel), "CancelButton");
  // OK and Cancel only end the dialog with a result; storing is left to the caller.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);

  connect(SpeedButton1, &QToolButton::clicked, this, &TProjectForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TProjectForm::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TProjectForm::SpeedButton3Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TProjectForm::SpeedButton4Click);
  connect(Button1, &QPushButton::clicked, this, &TProjectForm::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TProjectForm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TProjectForm::Button4Click);
  connect(Button2, &QPushButton::clicked, this, &TProjectForm::Button2Click);
  connect(Button5, &QPushButton::clicked, this, [] { SaveTrackAs(); });
  connect(Button6, &QPushButton::clicked, this, [] { LoadTrackFromFile(); });
  Edit4->installEventFilter(this);
  Edit5->installEventFilter(this);
}

// Takes a double click on Edit4 or Edit5 as a press of the button beside it. True keeps the event
// from the line edit; everything else goes to QDialog.
bool TProjectForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit4 && event->type() == QEvent::MouseButtonDblClick) {
    SpeedButton1Click();
    return true;
  }
  if (watched == Edit5 && event->type() == QEvent::MouseButtonDblClick) {
    SpeedButton2Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TProjectForm::Button2Click() {
  if (!CurrentTrack) return;
  TTrackDetailsForm form(this);
  // Filled first, since RunDialog returns only when the window is closed.
  form.ShowTrack();
  RunDialog(form);
}

void TProjectForm::LoadProjectData() {
  const ProjectRec& p = CurrentProject;
  Edit1->setText(ToQ(p.name));
  Edit2->setText(PathToQ(paths::ExtractFileName(p.projectfile)));
  Edit3->setText(PathToQ(paths::ExtractFileName(ProjectDataFile)));
  Edit6->setText(PathToQ(paths::ExtractFileName(ProjectTrackFile)));
  // The logbook name shown is derived from the project file, not read from shipslog: a project
  // file "trip.dat" would show as "trip.SPL".
  Edit7->setText(PathToQ(paths::ChangeFileExt(paths::ExtractFileName(p.projectfile), ".SPL")));
  ChartNameEdit->setText(PathToQ(p.chart));
  Edit4->setText(PathToQ(paths::ExtractFileName(p.chart)));
  MapNameEdit->setText(PathToQ(p.map));
  Edit5->setText(PathToQ(paths::ExtractFileName(p.map)));
  // The remark is kept with "\r\n" line ends while the memo works with "\n"; StoreProjectData
  // converts the other way.
  RemarkMemo->setPlainText(ToQ(Replace(p.remark, "\r\n", "\n")));
  // StartupItem returns 0 to 7 and a button exists for each, so the lookup is not null whatever
  // number the project holds.
  RadioItems->button(StartupItem(p.startup))->setChecked(true);
  ShowUploadCount();
}

// Changes CurrentProject in memory; nothing is written to disk here. Edit2, Edit3, Edit6 and Edit7
// are for display and are not read back.
bool TProjectForm::StoreProjectData() {
  CurrentProject.name = FromQ(Edit1->text());
  CurrentProject.chart = PathFromQ(ChartNameEdit->text());
  CurrentProject.map = PathFromQ(MapNameEdit->text());
  CurrentProject.remark = Replace(FromQ(RemarkMemo->toPlainText()), "\n", "\r\n");
  CurrentProject.startup = StartupAction(RadioItems->checkedId());
  return ChartChanged;
}

void TProjectForm::ShowUploadCount() { n_uploadLabel->setText(ToQ(UploadCountText())); }

void TProjectForm::SpeedButton1Click() {
  const std::string chart = PathFromQ(ChartNameEdit->text());
  prompt::FileChoice choice;
  choice.caption = "Open Chart";
  choice.filter = "GPS chart   (*.cht)|*.CHT";
  choice.defaultExt = "CHT";
  choice.folder = ChartStartFolder(chart);
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  // A file filter need not stop a typed name with another extension, so it is checked again,
  // ignoring case; a wrong one is dropped without a message.
  if (Upper(paths::ExtractFileExt(choice.fileName)) != ".CHT") return;
  ChartChanged = Lower(choice.fileName) != Lower(chart);
  if (!ChartChanged) return;
  ChartNameEdit->setText(PathToQ(choice.fileName));
  Edit4->setText(PathToQ(paths::ExtractFileName(choice.fileName)));
}

void TProjectForm::SpeedButton2Click() {
  const std::string map = PathFromQ(MapNameEdit->text());
  prompt::FileChoice choice;
  choice.caption = "Open Chart";
  choice.filter = "All (*.bmp *.wmf *.jpg *.emf)|*.BMP;*.WMF;*.JPG;*.EMF";
  choice.filterIndex = 3;
  choice.defaultExt = "JPG";
  choice.folder = ChartStartFolder(map);
  if (!prompt::Current() || !prompt::Current()->ChoosePicture(choice)) return;
  const std::string ext = Upper(paths::ExtractFileExt(choice.fileName));
  // ext is already in upper case, so "map.jpg" passes as ".JPG"; another extension ends the choice
  // without a message.
  if (ext != ".BMP" && ext != ".WMF" && ext != ".JPG" && ext != ".EMF") return;
  if (Upper(choice.fileName).find(Upper(ChartDir)) == std::string::npos) {
    prompt::Error("Chart is outside the ChartDirectory system");
    return;
  }
  MapChanged = Lower(choice.fileName) != Lower(CurrentMap.MapName);
  if (!MapChanged) return;
  CurrentMap.MapName = choice.fileName;
  MapNameEdit->setText(PathToQ(choice.fileName));
  Edit5->setText(PathToQ(paths::ExtractFileName(choice.fileName)));
}

void TProjectForm::Button1Click() { ClearTrackData(); }

void TProjectForm::Button3Click() {
  // The waypoints form a linked list that runs from Oldest over Newer to null. Only waypoints are
  // marked here, not routes; the count is shown again even when there was nothing to mark.
  if (ProjectOpen && CurrentWaypoints)
    for (TWayPointRec* w = CurrentWaypoints->Oldest; w; w = w->Newer) w->Upload = true;
  ShowUploadCount();
}

void TProjectForm::Button4Click() {
  // Each list is tested by itself, so the marks in one are cleared even when the other is null.
  if (CurrentWaypoints) CurrentWaypoints->ClearUploadMarks();
  if (CurrentRoutes) CurrentRoutes->ClearUploadMarks();
  ShowUploadCount();
}

void TProjectForm::SpeedButton4Click() {
  // Both counts are read below, so no box appears unless a project is open and both lists exist.
  if (!ProjectOpen || !CurrentWaypoints || !CurrentRoutes) return;
  prompt::Info("Navdata    : " + paths::ExtractFileName(ProjectDataFile) + "\r" +
               "____________________________________" + "\r" +
               "nr of WAYPOINTS : " + std::to_string(CurrentWaypoints->Count) + "\r" +
               "nr of ROUTES         : " + std::to_string(CurrentRoutes->Count));
}

void TProjectForm::SpeedButton3Click() {
  // The days and the notes are separate lists, and both must exist before their counts are read.
  if (!ProjectOpen || !LogbookDays || !LogbookNotes) return;
  prompt::Info("Logbook    : " + CurrentProject.shipslog + "\r" + "____________________________________" + "\r" +
               "nr of days  : " + std::to_string(LogbookDays->Count) + "\r" +
               "nr of notes : " + std::to_string(LogbookNotes->Count) + "\r\r" +
               "The local Shipslog can be synchronised with a MySQL\r"
               "web based server module to publish the logbook\r"
               "on internet. The server module and PHP based\r"
               "web site are not included in this free version\r"
               "of the ZORVANT program.");
}
