/*
 * Reads the chart catalogue, an ini file with one section per entry, and shows it in a dialog with
 * a tab for each map set. ReadCatalogue yields the entries, CatalogueLines turns those of one tab
 * into tab-separated lines, and AddCatalogueLine lists each line with its map name as item data,
 * which a click copies into selected_. Opening closes the dialog with accept, while a right click
 * edits the selected entry, writes it and rebuilds the list. Entries are not kept between these
 * steps: each rebuild reads the file again. The integrity check walks the same entries and lets
 * events through after each one.
 */
#include "charts/MapSet.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "charts/MapCatalogue.h"
#include "charts/MapProperties.h"
#include "charts/map.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/IniFile.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

TMapSetsForm* MapSetsForm = nullptr;

namespace {
// Stands between the visible columns of a list line and the entry's map name; CatalogueLine writes
// it and CatalogueLineEntry looks for it.
const char* const kMarker = "#mapname#";

// In a stored description "!#" stands for a line break, so "one!#two" becomes two lines. The
// search goes on behind the two characters just put in.
std::string Unstored(std::string text) {
  for (size_t p = text.find("!#"); p != std::string::npos; p = text.find("!#", p + 2)) text.replace(p, 2, "\r\n");
  return text;
}
}  // namespace

// The entries are cleared first, so a missing file leaves them empty and a caller may ignore the
// result. Sections without a map name are returned too; CatalogueLines leaves them out, while the
// integrity check reports on them.
bool ReadCatalogue(std::vector<CatalogueEntry>& entries, const std::string& descriptionDefault) {
  entries.clear();
  const std::string path = paths::ProgramDir() + MapCatalogueFileName;
  if (!tf::FileExists(path)) return false;
  IniFile ini(path);
  for (const std::string& section : ini.ReadSections()) {
    CatalogueEntry e;
    e.Section = section;
    e.MapName = ini.ReadString(section, "MapName", "");
    e.ChartLabel = ini.ReadString(section, "ChartLabel", "");
    e.PublicationYear = ini.ReadString(section, "PublicationYear", "");
    e.RevisionDate = ini.ReadString(section, "RevisionDate", "");
    e.Description = ini.ReadString(section, "Description", descriptionDefault);
    e.MapSet = ini.ReadString(section, "MapSet", "Default");
    entries.push_back(std::move(e));
  }
  return true;
}

std::string CatalogueLine(const CatalogueEntry& e) {
  // A chart catalogued without a label shows its file in the Map column, so
  // its line is never blank; the entry itself stays out of view behind the
  // last tab stop.
  const std::string map = e.ChartLabel.empty() ? e.MapName : e.ChartLabel;
  // An entry "north.bmp" of 1998 with neither label nor revision starts with "north.bmp", tab,
  // "1998", two tabs and then its description. The three tabs before the marker push the entry
  // name out of view.
  return map + "\t" + e.PublicationYear + "\t" + e.RevisionDate + "\t" +
         MapDescriptionLine(Unstored(e.Description)) + "\t\t\t" + kMarker + e.MapName;
}

std::string CatalogueLineEntry(const std::string& line) {
  // Searched from the end, so marker text within a label or description does not cut the line too
  // early.
  const size_t p = line.rfind(kMarker);
  if (p == std::string::npos) return "";
  return line.substr(p + std::string(kMarker).size());
}

std::vector<std::string> CatalogueTabs(const std::vector<CatalogueEntry>& entries) {
  // These two keep the places 0 and 1, which the dialog's constructor also gives them;
  // FillCatalogue adds from place 2 on. Further sets follow in the order the catalogue first names
  // them.
  std::vector<std::string> tabs{"All Maps", "Default"};
  for (const CatalogueEntry& e : entries)
    if (e.MapSet != "Default" && std::find(tabs.begin() + 1, tabs.end(), e.MapSet) == tabs.end())
      tabs.push_back(e.MapSet);
  return tabs;
}

std::vector<std::string> CatalogueLines(const std::vector<CatalogueEntry>& entries, const std::string& tab,
                                        bool sorted) {
  std::vector<std::string> lines;
  const bool all = tab == "All Maps";
  for (const CatalogueEntry& e : entries) {
    if (e.MapName.empty()) continue;
    if (!all && e.MapSet != tab) continue;
    lines.push_back(CatalogueLine(e));
  }
  // "All Maps" is sorted whatever the flag says, other tabs only on request and otherwise in
  // catalogue order. Whole lines are compared, so the map column decides first, with capitals
  // ahead of small letters.
  if (all || sorted) std::sort(lines.begin(), lines.end());
  return lines;
}

std::string CatalogueCountText(size_t count) {
  if (count == 0) return "no maps for this section found";
  if (count == 1) return "1 map listed";
  return num::FormatInt(static_cast<int64_t>(count)) + " maps listed";
}

// Catalogue names are relative to ChartDir; with no ChartDir set the name is used as it stands.
std::string CatalogueFullPath(const std::string& mapName) {
  return (ChartDir.empty() ? std::string() : paths::WithSlash(ChartDir)) + mapName;
}

// Returns one line for an empty entry and one for each named file that does not exist; an entry
// with nothing to report gives no lines.
std::vector<std::string> IntegrityLines(const CatalogueEntry& entry) {
  std::vector<std::string> lines;
  MapRec work;
  // The names start out empty, so that only files the calibration read puts in are looked for.
  work.MapName.clear();
  work.OverSailorMap.clear();
  work.NorthMap.clear();
  work.SouthMap.clear();
  work.EastMap.clear();
  work.WestMap.clear();
  for (SubFrameRec& f : work.SubFrames) f.ChartFile.clear();
  // Read under the entry's full path, so that a chart in a sub-folder is found.
  if (!entry.MapName.empty()) ReadMapCalibration(CatalogueFullPath(entry.MapName), 0, 0, work);
  // The section "info" is exempt, as it does not have to name a chart. An entry without a map name
  // was not read above, so work.MapName is still empty here.
  if (!entry.Section.empty() && entry.Section != "info" && work.MapName.empty())
    lines.push_back("    + " + entry.Section + " is an empty entry");
  // The pointers lead into work, which outlives the list. A link or sub-frame with an empty name
  // is not in use and is skipped below.
  std::vector<const std::string*> files{&work.MapName,  &work.OverSailorMap, &work.NorthMap,
                                        &work.SouthMap, &work.EastMap,       &work.WestMap};
  for (const SubFrameRec& f : work.SubFrames) files.push_back(&f.ChartFile);
  for (const std::string* f : files)
    if (!f->empty() && !tf::FileExists(*f)) lines.push_back("    + " + *f + " file not found");
  return lines;
}

// ---------------------------------------------------------------------------

TMapSetsForm::TMapSetsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MapSetsForm"));
  setWindowTitle(QStringLiteral("Available map sets "));
  MapSetsForm = this;
  auto* v = new QVBoxLayout(this);
  TabControl1 = new QTabBar(this);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->addTab(QStringLiteral("All Maps"));
  TabControl1->addTab(QStringLiteral("Default"));
  // Chosen before the signal is connected, so that building the dialog does not set off
  // TabChanged; the list stays empty until FillCatalogue.
  TabControl1->setCurrentIndex(1);
  connect(TabControl1, &QTabBar::currentChanged, this, &TMapSetsForm::TabChanged);
  ColumnTitles = new QLabel(QStringLiteral("Map\tYear\tRevision\tDescription"), this);
  ColumnTitles->setObjectName(QStringLiteral("ColumnTitles"));
  TabListBox1 = new TTabListBox(this);
  TabListBox1->setObjectName(QStringLiteral("TabListBox1"));
  TabListBox1->SetTabPercentages("15, 30, 45, 120");
  TabListBox1->setToolTip(QStringLiteral("Right Mouse Button for properties, double click to open"));
  // Mouse events of a list widget go to its viewport, so the filter for the right button has to
  // sit there and not on the list itself.
  TabListBox1->viewport()->installEventFilter(this);
  connect(TabListBox1, &QListWidget::itemClicked, this, &TMapSetsForm::ListClicked);
  connect(TabListBox1, &QListWidget::itemDoubleClicked, this, &TMapSetsForm::ListDoubleClicked);
  Label3 = new QLabel(QStringLiteral("Chart directory :"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label4 = new QLabel(this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label7 = new QLabel(ToQ(CatalogueCountText(0)), this);
  Label7->setObjectName(QStringLiteral("Label7"));
  for (QLabel* l : {ColumnTitles, Label3, Label4, Label7}) l->setTextFormat(Qt::PlainText);
  CheckBox1 = new QCheckBox(QStringLiteral("Sort list by Map"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { Rebuild(); });
  IntegrityButton = new QPushButton(QStringLiteral("check integrity"), this);
  IntegrityButton->setObjectName(QStringLiteral("IntegrityButton"));
  IntegrityButton->setToolTip(QStringLiteral("check integrity"));
  connect(IntegrityButton, &QPushButton::clicked, this, &TMapSetsForm::IntegrityCheckClick);
  OpenButton = new QPushButton(QStringLiteral("Open"), this);
  OpenButton->setObjectName(QStringLiteral("OpenButton"));
  OpenButton->setToolTip(QStringLiteral("select a map"));
  connect(OpenButton, &QPushButton::clicked, this, &QDialog::accept);
  CloseButton = new QPushButton(QStringLiteral("Close"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusPanel0 = new QLabel(QStringLiteral("nothing selected"), StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setTextFormat(Qt::PlainText);
  StatusBar1->addWidget(StatusPanel0, 1);

  // Stays hidden until an integrity check shows it. Its own Close button hides just this panel,
  // not the dialog.
  CheckPanel = new QWidget(this);
  CheckPanel->setObjectName(QStringLiteral("CheckPanel"));
  auto* cp = new QVBoxLayout(CheckPanel);
  Memo1 = new QPlainTextEdit(CheckPanel);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("0 %"), CheckPanel));
  ProgressBar1 = new QProgressBar(CheckPanel);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  bar->addWidget(ProgressBar1, 1);
  bar->addWidget(new QLabel(QStringLiteral("100 %"), CheckPanel));
  CheckCloseButton = new QPushButton(QStringLiteral("Close"), CheckPanel);
  CheckCloseButton->setObjectName(QStringLiteral("CheckCloseButton"));
  connect(CheckCloseButton, &QPushButton::clicked, CheckPanel, &QWidget::hide);
  cp->addWidget(Memo1);
  cp->addLayout(bar);
  cp->addWidget(CheckCloseButton);
  CheckPanel->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox1);
  buttons->addStretch();
  buttons->addWidget(IntegrityButton);
  buttons->addWidget(OpenButton);
  buttons->addWidget(CloseButton);
  for (QWidget* w : std::initializer_list<QWidget*>{TabControl1, ColumnTitles, TabListBox1, Label3, Label4, Label7})
    v->addWidget(w);
  v->addLayout(buttons);
  v->addWidget(CheckPanel);
  v->addWidget(StatusBar1);
  resize(640, 480);
}

TMapSetsForm::~TMapSetsForm() {
  stopCheck_ = true;
  if (MapSetsForm == this) MapSetsForm = nullptr;
}

// For a caller that wants the list without opening a chart: the Open button goes, and a double
// click then merely selects.
void TMapSetsForm::SetBrowseOnly() {
  browseOnly_ = true;
  OpenButton->hide();
  TabListBox1->setToolTip(QStringLiteral("Right Mouse Button for properties"));
}

// Meant to run once per dialog, as each run appends the set tabs again. It lists the "Default"
// set, then switches to the set of the chart at currentPath when the catalogue has that chart.
void TMapSetsForm::FillCatalogue(const std::string& currentPath) {
  const std::string dirText = "Chart directory : ";
  if (ChartDir.size() <= 40) {
    Label3->setText(QFile::decodeName((dirText + ChartDir).c_str()));
  } else {
    // A path of more than 40 characters is broken behind the last slash among the first 40, or at
    // 40 when there is none. With that slash at index 30, the first label takes 31 characters and
    // the second the rest.
    const size_t cut = ChartDir.find_last_of('/', 39);
    const size_t at = cut == std::string::npos ? 40 : cut + 1;
    Label3->setText(QFile::decodeName((dirText + ChartDir.substr(0, at)).c_str()));
    Label4->setText(QFile::decodeName(ChartDir.substr(at).c_str()));
  }
  std::vector<CatalogueEntry> entries;
  if (!ReadCatalogue(entries, "none")) {
    // No catalogue: nothing is listed, and the count says so.
    TabListBox1->clear();
    Label7->setText(ToQ(CatalogueCountText(0)));
    return;
  }
  const std::vector<std::string> tabs = CatalogueTabs(entries);
  {
    QSignalBlocker block(TabControl1);
    for (size_t i = 2; i < tabs.size(); ++i) TabControl1->addTab(ToQ(tabs[i]));
  }
  // If several entries name the current chart, the set of the last one counts.
  std::string remembered;
  for (const CatalogueEntry& e : entries)
    if (!currentPath.empty() && !e.MapName.empty() && CatalogueFullPath(e.MapName) == currentPath)
      remembered = e.MapSet;
  TabListBox1->clear();
  const std::vector<std::string> lines = CatalogueLines(entries, "Default", false);
  for (const std::string& line : lines) AddCatalogueLine(line);
  Label7->setText(ToQ(CatalogueCountText(lines.size())));
  if (remembered.empty()) return;
  for (int i = 0; i < TabControl1->count(); ++i)
    if (FromQ(TabControl1->tabText(i)) == remembered) {
      // The signal is held back and TabChanged called directly, because currentChanged is not sent
      // when this tab is already the current one.
      QSignalBlocker block(TabControl1);
      TabControl1->setCurrentIndex(i);
      TabChanged(i);
    }
}

// A line shows its file name as the file system holds it; the entry it
// names is kept beside it as those bytes.
void TMapSetsForm::AddCatalogueLine(const std::string& line) {
  auto* item = new QListWidgetItem(MessageToQ(line), TabListBox1);
  item->setData(Qt::UserRole, QByteArray::fromStdString(CatalogueLineEntry(line)));
}

void TMapSetsForm::Rebuild() { TabChanged(TabControl1->currentIndex()); }

void TMapSetsForm::TabChanged(int index) {
  std::vector<CatalogueEntry> entries;
  // On a missing catalogue the entries are empty and the tab simply shows no maps.
  ReadCatalogue(entries, "");
  const std::string tab = FromQ(TabControl1->tabText(index));
  const bool all = tab == "All Maps";
  // The box has no effect on "All Maps", which is sorted in any case.
  CheckBox1->setVisible(!all);
  const std::vector<std::string> lines = CatalogueLines(entries, tab, CheckBox1->isChecked());
  TabListBox1->clear();
  for (const std::string& line : lines) AddCatalogueLine(line);
  Label7->setText(ToQ(CatalogueCountText(lines.size())));
  // The items are new, so the old selection no longer points to a line and must be forgotten.
  selected_.clear();
  StatusPanel0->setText(QStringLiteral("nothing selected"));
}

// Both the stored selection and the status text follow the item; no item, or one without an entry
// name, means nothing is selected.
void TMapSetsForm::ListClicked(QListWidgetItem* item) {
  selected_ = item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
  StatusPanel0->setText(selected_.empty() ? QStringLiteral("nothing selected")
                                          : QFile::decodeName(("Selected map : " + selected_).c_str()));
}

void TMapSetsForm::ListDoubleClicked(QListWidgetItem* item) {
  // Taken as a click first, so that selected_ names this very line before the dialog closes.
  ListClicked(item);
  if (!browseOnly_ && !selected_.empty()) accept();
}

// Works on the line last clicked, since the event filter passes on no position; with no selection
// it does nothing.
void TMapSetsForm::PropertiesClick() {
  if (selected_.empty()) return;
  // Kept by value: the rebuilt list selects nothing.
  const std::string entry = selected_;
  MapRec work;
  work.MapName = selected_;
  ReadMapCalibration(CatalogueFullPath(selected_), 0, 0, work);
  {
    TMapPropertiesForm form(this);
    form.LoadFromMapRec(work);
    // The way the dialog was closed is not asked: its fields go back into work and are written.
    RunDialog(form);
    form.StoreToMapRec(work);
  }
  WriteMapCalibrationOrSay(work, MapGroupDescription);
  Rebuild();
  // The chart on screen takes the edit, so the window's next write keeps it.
  if (CurrentMap.MapWindowOpen == 1 && CurrentMap.MapName == CatalogueFullPath(entry)) {
    // An existing chart window is told at once; otherwise the flag in CurrentMap records the
    // change.
    if (MapForm) MapForm->CatalogueEntryChanged();
    else CurrentMap.CatalogueChanged = 1;
  }
}

bool TMapSetsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabListBox1->viewport() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    PropertiesClick();
    // The press is used up here, so the list does not see it and its current line stays put.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Open, Close and a double click all pass through here, as Qt's accept and reject both call done.
void TMapSetsForm::done(int result) {
  // Closing the dialog ends a running check.
  stopCheck_ = true;
  QDialog::done(result);
}

void TMapSetsForm::IntegrityCheckClick() {
  // Events are let through during the check, so a second start could arrive while the first is
  // still in its loop.
  if (checkRunning_) return;
  checkRunning_ = true;
  // Closing the dialog sets this flag, so it has to be reset before each run.
  stopCheck_ = false;
  IntegrityButton->setEnabled(false);
  CheckPanel->show();
  // Out of sight until the run ends, so that the panel cannot be closed under a running check.
  CheckCloseButton->hide();
  Memo1->clear();
  std::vector<CatalogueEntry> entries;
  ReadCatalogue(entries, "");
  Memo1->appendPlainText(ToQ("--> start integrity check, " + num::FormatInt(static_cast<int64_t>(entries.size()) - 1) +
                             " entries (charts)"));
  ProgressBar1->setRange(0, static_cast<int>(entries.size()));
  // Becomes null if the dialog is deleted while events are processed. The entries and the counter
  // are locals, so the loop can still be left in good order.
  QPointer<TMapSetsForm> self(this);
  int done = 0;
  for (const CatalogueEntry& e : entries) {
    for (const std::string& line : IntegrityLines(e)) Memo1->appendPlainText(QFile::decodeName(line.c_str()));
    ProgressBar1->setValue(++done);
    ewait::ProcessEvents();
    // self has to be tested first, because stopCheck_ belongs to the dialog and may no longer
    // exist.
    if (!self || stopCheck_) break;
  }
  // From here on members are used again, which needs a living dialog.
  if (!self) return;
  // A check that was cut short gets no closing line, but the buttons and the running flag below
  // are restored either way, so that it can be started again.
  if (!stopCheck_) Memo1->appendPlainText(QStringLiteral("--> end of check"));
  CheckCloseButton->show();
  IntegrityButton->setEnabled(true);
  checkRunning_ = false;
}
