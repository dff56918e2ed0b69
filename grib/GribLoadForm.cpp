/*
 * Shows the region list and the download status and passes what the user does on to
 * GribLoaderLogic. A click goes to Logic, which changes its View and calls OnChange; ShowView then
 * copies the whole View onto the widgets, so the window keeps no download state of its own. Logic
 * may run the event loop inside a click, which is why both ways of closing ask Logic.Busy() first.
 * The free functions at the end run the window or the deletion and refresh the charts when the
 * forecast store has changed.
 */
#include "grib/GribLoadForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "core/UserPrompt.h"
#include "grib/GRIBdetails.h"
#include "grib/dd_grib.h"
#include "records/ChartRefresh.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

// Fits a 64-bit count to the int a progress bar takes: -5 gives 0, and 3000000000 gives 2147483647
// instead of wrapping to a negative number.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them, "Del
  // GRIB data" included.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TGribLoaderForm::TGribLoaderForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GribLoaderForm");
  setWindowTitle("GRIB File Loader");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* top = new QVBoxLayout(this);

  // Banner.
  auto* banner = new QFrame(this);
  banner->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* bannerRow = new QHBoxLayout(banner);
  auto* icon = new QLabel(banner);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(32, 32));
  bannerRow->addWidget(icon);
  auto* title = PlainLabel(banner, nullptr, "GRIB File Loader");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  bannerRow->addWidget(title, 1);
  BitBtn1 = Button(banner, "BitBtn1", "Close");
  bannerRow->addWidget(BitBtn1);
  top->addWidget(banner);

  // Status.
  auto* status = new QFrame(this);
  status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* grid = new QGridLayout(status);
  grid->addWidget(PlainLabel(status, nullptr, "Download GRIB files from URL :"), 0, 0);
  Label4 = PlainLabel(status, "Label4");
  grid->addWidget(Label4, 0, 1);
  grid->addWidget(PlainLabel(status, nullptr, "Selected GRIB file :"), 1, 0);
  Label6 = PlainLabel(status, "Label6", "unknown");
  grid->addWidget(Label6, 1, 1);
  grid->addWidget(PlainLabel(status, nullptr, "uncompressing:"), 2, 0);
  ProgressBar1 = new QProgressBar(status);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  grid->addWidget(ProgressBar1, 2, 1);
  Label9 = PlainLabel(status, "Label9", "Stored in data folder:");
  grid->addWidget(Label9, 3, 0);
  Label7 = PlainLabel(status, "Label7", "unknown");
  grid->addWidget(Label7, 3, 1);
  grid->setColumnStretch(1, 1);
  top->addWidget(status);

  // Main panel.
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // Added in table order and never sorted: the row of a click is used directly as the index into
  // GribRegions.
  for (const GribRegion& r : GribRegions) ListBox1->addItem(ToQ(r.Text));
  ListBox1->setMinimumSize(460, 300);
  top->addWidget(ListBox1, 1);
  Label10 = PlainLabel(this, "Label10", "no GRIB file found");
  Label11 = PlainLabel(this, "Label11", "no records in GRIB");
  top->addWidget(Label10);
  top->addWidget(Label11);
  BitBtn2 = Button(this, "BitBtn2", "Show Data");
  BitBtn3 = Button(this, "BitBtn3", "Download another GRIB file");
  BitBtn4 = Button(this, "BitBtn4", "Del GRIB data");
  BitBtn4->setToolTip("Use in case of malfuntion after download");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn3);
  buttons->addWidget(BitBtn4);
  buttons->addStretch(1);
  top->addLayout(buttons);
  top->addStretch(0);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(ListBox1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ListBox1Click(item ? ListBox1->row(item) : -1); });

  // Set after every widget exists, because ShowView writes to them all, and before FormCreate, so
  // that a change it reports is shown.
  Logic.OnChange = [this] { ShowView(); };
  FormCreate();

  // The size must be settled first, as the centring uses it: a 500 wide window on an area from 0
  // to 1919 has its centre at 959 and its left edge at 709.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center().x() - width() / 2, area.center().y() - height() / 2);
  }
}

TGribLoaderForm::~TGribLoaderForm() {
  // Cut first, so that nothing Logic does while it is shut down calls ShowView on a window being
  // destroyed.
  Logic.OnChange = nullptr;
  FormDestroy();
}

void TGribLoaderForm::FormCreate() { Logic.FormCreate(); }

void TGribLoaderForm::FormDestroy() { Logic.FormDestroy(); }

void TGribLoaderForm::ListBox1Click(int32_t row) { Logic.ListBox1Click(ListBox1->count() == 0 ? -1 : row); }

// accept() ends in done(), so the Busy check there holds for this button too.
void TGribLoaderForm::BitBtn1Click() { accept(); }

void TGribLoaderForm::BitBtn2Click() {
  // BitBtn4Click leaves View as it is, so this button can still be visible after the store was
  // freed.
  if (!CurrentGrib) {
    prompt::Error("No GRIB data loaded.");
    return;
  }
  TGRIBForm details(this);
  details.DisplayGribData();
  RunDialog(details);
}

void TGribLoaderForm::BitBtn3Click() { Logic.BitBtn3Click(); }

void TGribLoaderForm::BitBtn4Click() { DeleteGribData(); }

// Accepting and rejecting (Escape) both come through here. Closing during a run would let the
// owner destroy Logic while its ListBox1Click is still on the call stack.
void TGribLoaderForm::done(int result) {
  if (Logic.Busy()) return;
  QDialog::done(result);
}

void TGribLoaderForm::closeEvent(QCloseEvent* event) {
  if (CloseAllowed(event, !Logic.Busy())) QDialog::closeEvent(event);
}

void TGribLoaderForm::ShowView() {
  const GribLoaderView& v = Logic.View;
  SetTextIfChanged(Label4, v.Label4);
  SetTextIfChanged(Label6, v.Label6);
  SetTextIfChanged(Label7, v.Label7);
  SetTextIfChanged(Label9, v.Label9);
  SetTextIfChanged(Label10, v.Label10);
  SetTextIfChanged(Label11, v.Label11);
  const int max = ClampToInt(v.ProgressMax);
  // The range goes before the value, since QProgressBar ignores a value outside its range: going
  // from 100 to 5000, a value of 3000 set first would be lost.
  if (ProgressBar1->maximum() != max) ProgressBar1->setRange(0, max);
  const int value = std::min(ClampToInt(v.Progress), max);
  if (ProgressBar1->value() != value) {
    ProgressBar1->setValue(value);
    // Paints at once, so the bar moves even while the caller does not return to the event loop.
    ProgressBar1->repaint();
  }
  ListBox1->setEnabled(v.ListEnabled);
  ListBox1->setVisible(v.ListVisible);
  BitBtn1->setEnabled(v.CloseEnabled);
  BitBtn1->setVisible(v.CloseVisible);
  BitBtn2->setVisible(v.ButtonsVisible);
  BitBtn3->setVisible(v.ButtonsVisible);
  BitBtn4->setVisible(v.ButtonsVisible);
}

namespace {
// Runs what may replace or free the forecast store, then refreshes the
// charts when it did.
template <class Work>
void RefreshingCharts(Work work) {
  // Compares generations and not pointers, because a new store may get the address of the freed
  // one.
  const uint64_t before = GenerationOf(CurrentGrib.get());
  work();
  if (GenerationOf(CurrentGrib.get()) != before) RefreshChart(ChartRefreshKind::Grib);
}
}  // namespace

void RunGribLoader(QWidget* parent) {
  RefreshingCharts([parent] {
    // Lives inside the lambda, so the window is gone and FormDestroy has run before the generation
    // is read again; the charts are refreshed once, after closing.
    TGribLoaderForm loader(parent);
    RunDialog(loader);
  });
}

void ClearGribData() {
  // When the user declines the deletion, the store keeps its generation and no chart is refreshed.
  RefreshingCharts([] { DeleteGribData(); });
}

void ShowCurrentGribData(QWidget* parent) {
  if (CurrentGrib) {
    TGRIBForm details(parent);
    details.DisplayGribData();
    RunDialog(details);
    return;
  }
  if (prompt::AskYesNo("No GRIB data loaded, download from internet ?")) RunGribLoader(parent);
}
