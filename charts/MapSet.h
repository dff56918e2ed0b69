// The chart catalogue dialog: the catalogued charts by set, to pick one to
// open, edit its properties or check the catalogue's integrity. The list
// lines, tabs and integrity lines are plain functions over one read of
// "maps.ini".
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;
class QWidget;
class TTabListBox;

// One section of the catalogue, read once.
struct CatalogueEntry {
  std::string Section;
  std::string MapName;  // relative to ChartDir; empty when the key is missing
  std::string ChartLabel;
  std::string PublicationYear;
  std::string RevisionDate;
  std::string Description;  // stored form
  std::string MapSet;
};

// The sections in file order; false without "maps.ini". descriptionDefault
// is the Description of a section without one.
bool ReadCatalogue(std::vector<CatalogueEntry>& entries, const std::string& descriptionDefault);
// label (MapName without one) TAB year TAB revision TAB description line TAB
// TAB TAB "#mapname#" MapName.
std::string CatalogueLine(const CatalogueEntry& entry);
// The text after the last "#mapname#" ("" without one).
std::string CatalogueLineEntry(const std::string& line);
// "All Maps", "Default", then every other set in the order of its first section.
std::vector<std::string> CatalogueTabs(const std::vector<CatalogueEntry>& entries);
// The lines of a tab: "All Maps" every section with a MapName, sorted; another
// tab the sections of that set, sorted when asked.
std::vector<std::string> CatalogueLines(const std::vector<CatalogueEntry>& entries, const std::string& tab,
                                        bool sorted);
// "no maps for this section found", "1 map listed", "n maps listed".
std::string CatalogueCountText(size_t count);
// The full path of an entry: ChartDir + the catalogue's MapName.
std::string CatalogueFullPath(const std::string& mapName);
// The integrity report of one section (its lines, possibly none).
std::vector<std::string> IntegrityLines(const CatalogueEntry& entry);

class TMapSetsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMapSetsForm(QWidget* parent = nullptr);
  ~TMapSetsForm() override;

  void SetBrowseOnly();
  void FillCatalogue(const std::string& currentPath);
  std::string SelectedMap() const { return selected_; }
  void TabChanged(int index);
  void ListClicked(QListWidgetItem* item);
  void ListDoubleClicked(QListWidgetItem* item);
  void PropertiesClick();
  void IntegrityCheckClick();
  bool CheckRunning() const { return checkRunning_; }

  QTabBar* TabControl1;
  QLabel* ColumnTitles;
  TTabListBox* TabListBox1;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label7;
  QCheckBox* CheckBox1;
  QPushButton* IntegrityButton;
  QPushButton* OpenButton;
  QPushButton* CloseButton;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel0;
  QWidget* CheckPanel;
  QPlainTextEdit* Memo1;
  QProgressBar* ProgressBar1;
  QPushButton* CheckCloseButton;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild();
  void AddCatalogueLine(const std::string& line);
  std::string selected_;
  bool browseOnly_ = false;
  bool checkRunning_ = false;
  bool stopCheck_ = false;
};

extern TMapSetsForm* MapSetsForm;
