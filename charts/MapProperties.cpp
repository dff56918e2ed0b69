/*
 * Builds the dialog in which a chart's descriptive data and neighbour links are edited, and holds
 * the free functions that vet a picked chart file. The constructor creates the widgets,
 * LoadFromMapRec fills them from a record and StoreToMapRec writes the editable ones back, so a
 * caller loads, runs the dialog and then stores. The link buttons go through PickChartFileFrom and
 * CheckedChartChoice, which hand back the current path when a choice is cancelled or refused, so a
 * link changes only to an accepted file. Paths cross between bytes and Qt text by the file-name
 * codec, other texts through ToQ and FromQ.
 */
#include "charts/MapProperties.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/MapCalc.h"
#include "charts/MapCatalogue.h"
#include "charts/MapSet.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "ui/QtText.h"

// Set by the constructor to the dialog built last; the destructor resets it.
TMapPropertiesForm* MapPropertiesForm = nullptr;

namespace {

// Changes the ASCII letters a to z and passes other bytes through, so the result does not hang on
// the locale and multi-byte characters in a path stay whole.
std::string Upper(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

// These two are a pair: a path put into an edit by PathQ must be read back by PathS. Using ToQ or
// FromQ on one side could change the bytes of a name that is not plain ASCII.
QString PathQ(const std::string& p) { return QFile::decodeName(p.c_str()); }
std::string PathS(const QString& p) { return QFile::encodeName(p).toStdString(); }

}  // namespace

// The search starts at index limit - 1, so the first part, its slash included, is at most limit
// characters long, while the second may be longer. With limit 5, "ab/cd/ef" has its last usable
// slash at index 2 and becomes "ab/" and "cd/ef". When false is returned the two outputs keep what
// they held on entry.
bool SplitPathText(const std::string& path, size_t limit, std::string& first, std::string& second) {
  if (path.size() <= limit) {
    first = path;
    second.clear();
    return true;
  }
  const size_t cut = path.find_last_of('/', limit - 1);
  if (cut == std::string::npos) return false;
  first = path.substr(0, cut + 1);
  second = path.substr(cut + 1);
  return true;
}

std::string ImageTypeText(const std::string& path) {
  const std::string ext = paths::ExtractFileExt(path);
  // The four characters include the dot, so ".jpg" gives "JPG" while ".jpeg", with five, gives
  // "unknown".
  if (ext.size() != 4) return "unknown";
  return Upper(ext.substr(1));
}

std::string CheckedChartChoice(const std::string& current, const std::string& chosen) {
  const std::string ext = Upper(paths::ExtractFileExt(chosen));
  // A file of another type is turned down without a message; the comparison is in upper case, so
  // "a.Bmp" passes.
  if (ext != ".BMP" && ext != ".WMF" && ext != ".EMF" && ext != ".JPG") return current;
  // Picking the present file again ends here, before the folder is looked at, so it raises no
  // message even when that file lies outside ChartDir.
  if (chosen == current) return current;
  // Compared as the file system compares: exactly.
  const std::string dir = ChartDir.empty() ? std::string() : paths::WithSlash(ChartDir);
  // The closing slash in dir matters: without it "/charts2/a.bmp" would count as lying inside
  // "/charts". An empty ChartDir leaves dir empty, and the choice then falls through to the
  // message below.
  if (!dir.empty() && chosen.compare(0, dir.size(), dir) == 0) {
    // A link to it must read back as the same file.
    const std::string fault = CatalogueNameFault(chosen);
    if (fault.empty()) return chosen;
    prompt::Error(fault);
    return current;
  }
  prompt::Error("Chart is outside the ChartDirectory system");
  return current;
}

std::string PickChartFileFrom(const std::string& current) {
  prompt::FileChoice choice;
  choice.caption = "Open Chart";
  choice.filter = "All (*.bmp *.wmf *.jpg *.emf)|*.BMP;*.WMF;*.JPG;*.EMF";
  choice.defaultExt = "BMP";
  // The dialog opens in the first of these folders that is set: ChartDir, then WorkingDir, then
  // the program's own.
  choice.folder = !ChartDir.empty() ? ChartDir : !WorkingDir.empty() ? WorkingDir : paths::ProgramDir();
  prompt::UserPrompt* p = prompt::Current();
  // With no prompt installed, or when the user cancels, the link keeps its present path.
  if (!p || !p->ChoosePicture(choice)) return current;
  return CheckedChartChoice(current, choice.fileName);
}

// The widgets get the dialog or one of its pages as parent, directly or through a layout or tab,
// so Qt deletes them with the dialog and the pointer members need no cleaning up.
TMapPropertiesForm::TMapPropertiesForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MapPropertiesForm"));
  setWindowTitle(QStringLiteral("MapPropertiesForm"));
  MapPropertiesForm = this;
  auto* v = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  v->addWidget(PageControl1);

  auto* props = new QWidget;
  props->setObjectName(QStringLiteral("PropertiesPage"));
  auto* f = new QFormLayout(props);
  // Plain text format is set because these labels show file names, which Qt could otherwise take
  // for rich text when they hold something like "<b>".
  auto label = [props](const char* name, const char* text = "") {
    auto* l = new QLabel(QString::fromLatin1(text), props);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  NameLabel = label("NameLabel");
  NameLabel2 = label("NameLabel2");
  f->addRow(QStringLiteral("Map data :"), NameLabel);
  f->addRow(QString(), NameLabel2);
  DescriptionMemo = new QPlainTextEdit(props);
  DescriptionMemo->setObjectName(QStringLiteral("DescriptionMemo"));
  f->addRow(QStringLiteral("Description :"), DescriptionMemo);
  PixelSizeLabel = label("PixelSizeLabel");
  f->addRow(QStringLiteral("Map size :"), PixelSizeLabel);
  TypeLabel = label("TypeLabel");
  f->addRow(QStringLiteral("Type :"), TypeLabel);
  SizeLabel = label("SizeLabel");
  f->addRow(QString(), SizeLabel);
  Label10 = label("Label10");
  f->addRow(QStringLiteral("h-sroll ="), Label10);
  Label12 = label("Label12");
  f->addRow(QStringLiteral("v-sroll ="), Label12);
  auto* zoom = new QGroupBox(QStringLiteral("zoom:"), props);
  zoom->setObjectName(QStringLiteral("ZoomRadioGroup"));
  ZoomRadioGroup = new QButtonGroup(this);
  auto* zl = new QHBoxLayout(zoom);
  for (int i = 0; i < static_cast<int>(ZoomTable.size()); ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(ZoomTable[static_cast<size_t>(i)].Caption), zoom);
    // The button's id is its index in ZoomTable. LoadFromMapRec and StoreToMapRec use zoomindex
    // directly as that id, so the buttons must follow the table's order.
    ZoomRadioGroup->addButton(r, i);
    zl->addWidget(r);
  }
  f->addRow(zoom);
  Label24 = label("Label24", "linear");
  f->addRow(Label24, label("InterpolationLabel", "interpolation"));
  ComboBox1 = new QComboBox(props);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::InsertAtBottom);
  ComboBox1->setToolTip(QStringLiteral("Specify a set name to which trhis map belongs"));
  ComboBox1->addItem(QStringLiteral("Default"));
  f->addRow(QStringLiteral("Map set :"), ComboBox1);
  NoteMemo = new QPlainTextEdit(props);
  NoteMemo->setObjectName(QStringLiteral("NoteMemo"));
  f->addRow(QStringLiteral("Note :"), NoteMemo);
  YearEdit = new QLineEdit(props);
  YearEdit->setObjectName(QStringLiteral("YearEdit"));
  // The mask limits the field to four digit places, and the text set by LoadFromMapRec passes
  // through it too.
  YearEdit->setInputMask(QStringLiteral("9999"));
  f->addRow(QStringLiteral("Year of\npublication"), YearEdit);
  RevisionEdit = new QLineEdit(props);
  RevisionEdit->setObjectName(QStringLiteral("RevisionEdit"));
  f->addRow(QStringLiteral("Latest\nrevisions"), RevisionEdit);
  ChartDatumComboBox = new QComboBox(props);
  ChartDatumComboBox->setObjectName(QStringLiteral("ChartDatumComboBox"));
  ChartDatumComboBox->setEditable(true);
  for (const char* d :
       {"WGS 84", "WGS 72", "EUR 1950", "NORTH AMERICAN 1927", "NORTH AMERICAN 1983", "SOUTH AMERICAN 1969",
        "SOUTH ASIA", "TOKYO", "ZANDERIJ", "CAPE CANAVERAL", "AUSTRALIAN GEODETIC 1984"})
    ChartDatumComboBox->addItem(QString::fromLatin1(d));
  f->addRow(QStringLiteral("Chart\ndatum"), ChartDatumComboBox);
  ChartLabelEdit = new QLineEdit(props);
  ChartLabelEdit->setObjectName(QStringLiteral("ChartLabelEdit"));
  f->addRow(QStringLiteral("Chart\nlabel or nr"), ChartLabelEdit);
  PageControl1->addTab(props, QStringLiteral("Properties"));

  auto* related = new QWidget;
  related->setObjectName(QStringLiteral("RelatedMapsPage"));
  auto* rv = new QVBoxLayout(related);
  auto* group = new QGroupBox(QStringLiteral("Related Maps"), related);
  group->setObjectName(QStringLiteral("RelatedMapsGroup"));
  auto* rf = new QFormLayout(group);
  // Builds one row of the page. The edit and button arrive as references to the members, which are
  // filled here. The edit is read-only and disabled, so the user can change a path only by the
  // button and its checks.
  auto link = [this, group, rf](const char* caption, const char* editName, const char* buttonName, QLineEdit*& edit,
                                QPushButton*& button) {
    edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setReadOnly(true);
    edit->setEnabled(false);
    button = new QPushButton(QStringLiteral("..."), group);
    button->setObjectName(QString::fromLatin1(buttonName));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    rf->addRow(QString::fromLatin1(caption), row);
    // The handler runs long after this lambda has returned, so it holds its own copy of the
    // pointer.
    QLineEdit* e = edit;
    connect(button, &QPushButton::clicked, this, [this, e] {
      const std::string current = PathS(e->text());
      const std::string chosen = PickChartFile(current);
      if (chosen != current) e->setText(PathQ(chosen));
    });
  };
  link("North", "NorthEdit", "NorthButton", NorthEdit, NorthButton);
  link("South", "SouthEdit", "SouthButton", SouthEdit, SouthButton);
  link("East", "EastEdit", "EastButton", EastEdit, EastButton);
  link("West", "WestEdit", "WestButton", WestEdit, WestButton);
  link("OverSailor", "OverSailorEdit", "OverSailorButton", OverSailorEdit, OverSailorButton);
  rv->addWidget(group);
  rv->addStretch();
  PageControl1->addTab(related, QStringLiteral("Related Maps"));

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(OKButton);
  // Adds a newly typed set name to the list once editing ends, so that it can be picked again. The
  // search is exact and keeps a listed name from appearing twice. Storing does not depend on this,
  // as StoreToMapRec reads the current text.
  connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    const QString text = ComboBox1->currentText();
    if (!text.isEmpty() && ComboBox1->findText(text) < 0) ComboBox1->addItem(text);
  });
}

TMapPropertiesForm::~TMapPropertiesForm() {
  // A dialog built later may have taken over the pointer, and then it must stay.
  if (MapPropertiesForm == this) MapPropertiesForm = nullptr;
}

void TMapPropertiesForm::LoadFromMapRec(const MapRec& map) {
  std::vector<CatalogueEntry> entries;
  // The sets named in the catalogue join the list, each once. Without a catalogue the list keeps
  // what it had.
  if (ReadCatalogue(entries, "none"))
    for (const CatalogueEntry& e : entries)
      if (ComboBox1->findText(ToQ(e.MapSet)) < 0) ComboBox1->addItem(ToQ(e.MapSet));
  std::string first, second;
  if (SplitPathText(map.MapName, 50, first, second)) {
    NameLabel->setText(PathQ(first));
    NameLabel2->setText(PathQ(second));
  }
  // Every value other than 1 is shown as linear.
  Label24->setText(map.scaletype == 1 ? QStringLiteral("nonlinear") : QStringLiteral("linear"));
  NoteMemo->setPlainText(ToQ(map.Note));
  ChartLabelEdit->setText(ToQ(map.ChartLabel));
  DescriptionMemo->setPlainText(ToQ(map.Description));
  ComboBox1->setCurrentText(ToQ(map.MapSetName));
  YearEdit->setText(ToQ(map.PublicationYear));
  RevisionEdit->setText(ToQ(map.RevisionDate));
  ChartDatumComboBox->setCurrentText(ToQ(map.ChartDatumName));
  OverSailorEdit->setText(PathQ(map.OverSailorMap));
  NorthEdit->setText(PathQ(map.NorthMap));
  SouthEdit->setText(PathQ(map.SouthMap));
  EastEdit->setText(PathQ(map.EastMap));
  WestEdit->setText(PathQ(map.WestMap));
  // An index with no button gives null; nothing is then checked in a fresh dialog, and
  // StoreToMapRec leaves the record's index alone.
  if (QAbstractButton* b = ZoomRadioGroup->button(map.zoomindex)) b->setChecked(true);
  Label10->setText(ToQ(num::FormatInt(map.hs) + " pixels"));
  Label12->setText(ToQ(num::FormatInt(map.vs) + " pixels"));
  PixelSizeLabel->setText(ToQ(num::FormatInt(map.xpixels) + " x " + num::FormatInt(map.ypixels) + " pixels"));
  SizeLabel->setText(ToQ(FileSizeText(map.MapName, false) + " Mb (file size)"));
  TypeLabel->setText(ToQ(ImageTypeText(map.MapName)));
}

// Writes only what the user can edit. The chart's name, size, scroll position and scale type stay
// as map holds them, so pass the record that was loaded, not an empty one.
void TMapPropertiesForm::StoreToMapRec(MapRec& map) const {
  auto text = [](const QString& q) {
    std::string t = FromQ(q);
    // The memo's line breaks are the catalogue's CR LF.
    std::string out;
    // The memo gives a bare line feed for each break, so "a" and "b" on two lines become "a", CR,
    // LF, "b".
    for (char c : t) {
      if (c == '\n') out += "\r\n";
      else out += c;
    }
    return out;
  };
  map.Note = text(NoteMemo->toPlainText());
  map.ChartLabel = FromQ(ChartLabelEdit->text());
  map.Description = text(DescriptionMemo->toPlainText());
  map.MapSetName = FromQ(ComboBox1->currentText());
  map.PublicationYear = FromQ(YearEdit->text());
  map.RevisionDate = FromQ(RevisionEdit->text());
  map.ChartDatumName = FromQ(ChartDatumComboBox->currentText());
  map.OverSailorMap = PathS(OverSailorEdit->text());
  map.NorthMap = PathS(NorthEdit->text());
  map.SouthMap = PathS(SouthEdit->text());
  map.EastMap = PathS(EastEdit->text());
  map.WestMap = PathS(WestEdit->text());
  // The id is -1 when no button is checked, and the record's zoom is then kept.
  if (ZoomRadioGroup->checkedId() >= 0) map.zoomindex = ZoomRadioGroup->checkedId();
}

std::string TMapPropertiesForm::PickChartFile(const std::string& current) { return PickChartFileFrom(current); }
