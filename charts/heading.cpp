/*
 * Shows the range and course between two positions in a small tool window that stays on top.
 * HeadingDisplayOf computes numbers and texts without a window, and UpdateDisplay puts them into
 * the labels from the stored FromPos and ToPos. One shared form is made on demand by
 * EnsureHeadingForm, survives being closed, and is destroyed by ReleaseHeadingForm or along with
 * its owner.
 */
#include "charts/heading.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>

#include "core/MapRec.h"
#include "core/NumText.h"
#include "ui/QtText.h"

// A QPointer turns null by itself when the owner window deletes the form, so EnsureHeadingForm
// then makes a new one instead of using a dead pointer.
QPointer<THeadingForm> HeadingForm;

// DistanceAndCourse fills Range and Bearing first, since the two texts are made from them: a range
// of 12.5 reads "12.50 nautical miles".
HeadingDisplay HeadingDisplayOf(const PositionRec& from, const PositionRec& to) {
  HeadingDisplay d;
  DistanceAndCourse(from, to, d.Range, d.Bearing);
  d.FromLat = LatDisplayText(from.Lat) + " " + from.NS;
  d.FromLon = LonDisplayText(from.Lon) + " " + from.EW;
  d.ToLat = LatDisplayText(to.Lat) + " " + to.NS;
  d.ToLon = LonDisplayText(to.Lon) + " " + to.EW;
  d.RangeText = num::FormatFixed(d.Range, 2) + " nautical miles";
  d.BearingText = num::FormatFixed(d.Bearing, 0) + " \xB0 true bearing";
  return d;
}

namespace {

QFrame* NavyPanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setGeometry(left, top, width, height);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  // Without this a child widget does not paint its palette background, and the navy would not
  // show. The labels inside inherit the yellow text colour from this palette.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 128));
  pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
  panel->setPalette(pal);
  return panel;
}

// Label kinds: a caption (bold Arial 16), a value (bold 15), the mode line (12).
enum class LabelKind { Caption, Value, Mode };

QLabel* PanelLabel(QWidget* panel, const char* name, const char* text, LabelKind kind, int left, int top, int width,
                   int height) {
  auto* label = new QLabel(QString::fromLatin1(text), panel);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(left, top, width, height);
  // Starts from the font inherited from the form, so only captions change the family. Sizes are in
  // pixels because the label rectangles are fixed in pixels too.
  QFont f = label->font();
  if (kind == LabelKind::Caption) f.setFamily(QStringLiteral("Arial"));
  f.setBold(kind != LabelKind::Mode);
  f.setPixelSize(kind == LabelKind::Caption ? 16 : kind == LabelKind::Value ? 15 : 12);
  // The panels are sized for narrow fonts; a wide substitute gets condensed.
  f.setStretch(QFont::SemiCondensed);
  label->setFont(f);
  return label;
}

}  // namespace

// The hints give a title bar with a close button but none to minimise or maximise. All positions
// are fixed for a window of 327 x 160: the right panel ends at 168 + 153 = 321, which leaves a
// margin of 6.
THeadingForm::THeadingForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("HeadingForm"));
  setWindowTitle(QStringLiteral("Heading and Range"));
  setFixedSize(327, 160);
  QFont base(QStringLiteral("MS Sans Serif"));
  base.setPixelSize(11);
  // Set before the panels are built, because PanelLabel derives each label's font from the
  // inherited one.
  setFont(base);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 327, 160);
  Panel1->setAutoFillBackground(true);
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, QColor(0, 128, 128));
  Panel1->setPalette(pal);

  Panel2 = NavyPanel(Panel1, "Panel2", 8, 8, 153, 73);
  modeLabel = PanelLabel(Panel2, "modeLabel", "FROM GPS position", LabelKind::Mode, 6, 3, 141, 16);
  Label8 = PanelLabel(Panel2, "Label8", "LAT", LabelKind::Caption, 4, 24, 38, 20);
  Label1 = PanelLabel(Panel2, "Label1", "LON", LabelKind::Caption, 4, 47, 38, 20);
  LATlabel1 = PanelLabel(Panel2, "LATlabel1", "", LabelKind::Value, 42, 25, 110, 19);
  LONLabel1 = PanelLabel(Panel2, "LONLabel1", "", LabelKind::Value, 42, 48, 110, 19);

  Panel3 = NavyPanel(Panel1, "Panel3", 168, 8, 153, 73);
  Label6 = PanelLabel(Panel3, "Label6", "TO", LabelKind::Mode, 6, 3, 141, 16);
  Label2 = PanelLabel(Panel3, "Label2", "LAT", LabelKind::Caption, 4, 24, 38, 20);
  Label3 = PanelLabel(Panel3, "Label3", "LON", LabelKind::Caption, 4, 47, 38, 20);
  LATlabel2 = PanelLabel(Panel3, "LATlabel2", "", LabelKind::Value, 42, 25, 110, 19);
  LONlabel2 = PanelLabel(Panel3, "LONlabel2", "", LabelKind::Value, 42, 48, 110, 19);

  Panel4 = NavyPanel(Panel1, "Panel4", 8, 88, 313, 65);
  Label7 = PanelLabel(Panel4, "Label7", "RANGE", LabelKind::Caption, 8, 10, 80, 20);
  Label9 = PanelLabel(Panel4, "Label9", "COURSE", LabelKind::Caption, 8, 36, 80, 20);
  Label10 = PanelLabel(Panel4, "Label10", "", LabelKind::Value, 92, 11, 214, 19);
  Label11 = PanelLabel(Panel4, "Label11", "", LabelKind::Value, 92, 37, 214, 19);
}

// The positions are stored first because UpdateDisplay reads them from the form. Old texts are
// cleared before the window appears, so it does not open with the previous values.
void THeadingForm::ShowHeadingAndRange(const PositionRec& from, const PositionRec& to) {
  FromPos = from;
  ToPos = to;
  for (QLabel* label : {LATlabel1, LONLabel1, LATlabel2, LONlabel2, Label10, Label11}) label->clear();
  if (!isVisible()) show();
  UpdateDisplay();
}

void THeadingForm::UpdateDisplay() {
  const HeadingDisplay d = HeadingDisplayOf(FromPos, ToPos);
  Range = d.Range;
  Bearing = d.Bearing;
  LATlabel1->setText(ToQ(d.FromLat));
  LONLabel1->setText(ToQ(d.FromLon));
  LATlabel2->setText(ToQ(d.ToLat));
  LONlabel2->setText(ToQ(d.ToLon));
  Label10->setText(ToQ(d.RangeText));
  Label11->setText(ToQ(d.BearingText));
}

// Blanks the FROM and result texts and leaves the TO position standing. FromPos, Range and Bearing
// keep their values, so a later UpdateDisplay shows the stored position again.
void THeadingForm::ShowNoCurrentPosition() {
  for (QLabel* label : {LATlabel1, LONLabel1, Label10, Label11}) label->clear();
}

void THeadingForm::closeEvent(QCloseEvent* event) {
  // Asks for a chart redraw whenever the tool is closed, by the user or through
  // ReleaseHeadingForm.
  CurrentMap.ChartRedrawRequest = 1;
  event->accept();  // hides; the object stays
}

THeadingForm* EnsureHeadingForm(QWidget* owner) {
  if (!HeadingForm) {
    HeadingForm = new THeadingForm(owner);
  } else if (HeadingForm->parentWidget() != owner) {
    // The window that feeds the tool owns it, so a modal chart window does
    // not block a tool made by another one. The flags stay as they are.
    const bool shown = HeadingForm->isVisible();
    HeadingForm->setParent(owner, HeadingForm->windowFlags());
    if (shown) HeadingForm->show();
  }
  return HeadingForm;
}

// True only while the tool itself is the active window; being visible behind another window is not
// enough.
bool HeadingToolActive() {
  return HeadingForm && HeadingForm->isVisible() && QApplication::activeWindow() == HeadingForm;
}

void ReleaseHeadingForm() {
  if (!HeadingForm) return;
  THeadingForm* form = HeadingForm;
  // The shared pointer is cleared first, so code that runs during the close finds no form to use.
  // The close comes before the delete because destroying a widget sends no close event, and the
  // redraw request would be lost.
  HeadingForm = nullptr;
  form->close();
  delete form;
}
