/*
 * Builds the about box and serves its clickable labels. The constructor puts the program lines,
 * the GPS settings and the licence text into read-only memos and connects each label to a handler,
 * which opens the mail request, the web page or a further dialog. The texts are fixed when the box
 * is built, so a later change of TestMode shows only in a new box.
 */
#include "About.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ErrorReport.h"
#include "Patch.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/unitIsAdmin.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

const std::string MakerWebPage = "https://zorvant.example.org/";
const std::string AboutCreditLine = "Zorvant for Linux, built with Qt 6";

// QLabel has no clicked signal of its own. The base class handles the event first, then a left
// release is reported; other buttons emit nothing.
void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

// Takes both states as arguments instead of reading them, so the result depends on them and on the
// program's constants only. In test mode " T" follows the version.
std::vector<std::string> AboutMemoLines(bool testMode, bool admin) {
  return {ProgramTitle,    ProgramVersionText + (testMode ? " T" : ""),
          ReleaseDate,     "Use with any generic GPS",
          AboutCreditLine, admin ? "running with administrator rights" : "!!not running with administrator rights!!"};
}

// Lines end in CRLF here; the constructor turns them into plain line feeds for the memo.
std::string AboutGpsSettingsText() {
  return "Recommended settings of the QL880:\r\n"
         "  serial input: NMEA 0183 (for WPL, RTE and OCL charts)\r\n"
         "  serial output: waypoints and routes,\r\n"
         "    NMEA 0183 2.0 position, course and speed\r\n"
         "\r\n"
         "Sentences taken by the program:\r\n"
         "  position: GGA, GLL or RMC\r\n"
         "  speed: VTG or RMC\r\n"
         "  navigation: RMB, BWC, ZDA, XTE, ZTG\r\n"
         "  satellites: GSA and GSV\r\n"
         "  heading and depth: HDM, HDT, DPT, DBT\r\n"
         "  wind: MWV, VWR and MWD\r\n"
         "  AIS: VDM messages 1-5, 18 and 24\r\n"
         "\r\n"
         "4800 baud, 2 stop bits (1 or 1.5 if errors occur),\r\n"
         "no parity, 8 data bits (7 if errors occur)";
}

namespace {

const char* const LicenseText =
    "This program is free software: you can redistribute it and/or modify it\n"
    "under the terms of its licence. It comes without any warranty; in\n"
    "particular it is no replacement for official charts and proper seamanship.";

// The label belongs to parent, which deletes it. The hand cursor marks it as clickable, but the
// caller still has to connect clicked.
TClickLabel* Link(const char* name, const QString& text, QWidget* parent) {
  auto* l = new TClickLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

QPlainTextEdit* ReadOnlyMemo(const char* name, const QString& text, QWidget* parent) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(QString::fromLatin1(name));
  m->setReadOnly(true);
  m->setPlainText(text);
  return m;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  // Closing only hides the box; whoever created it has to destroy it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* grid = new QGridLayout(this);

  QStringList lines;
  for (const std::string& l : AboutMemoLines(TestMode != 0, IsUserAnAdminCompat())) lines << ToQ(l);
  Memo1 = ReadOnlyMemo("Memo1", lines.join('\n'), this);
  Image1 = Link("Image1", "", this);
  Image1->setMinimumSize(32, 32);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  GpsSettingsMemo = ReadOnlyMemo("GpsSettingsMemo", ToQ(AboutGpsSettingsText()).replace("\r\n", "\n"), this);
  LicenseMemo = ReadOnlyMemo("LicenseMemo", QString::fromLatin1(LicenseText), this);
  PageControl1->addTab(GpsSettingsMemo, "GPS Settings");
  PageControl1->addTab(LicenseMemo, "License");

  Label2 = Link("Label2", "ZORVANT web site", this);
  Label1 = Link("Label1", "e-mail", this);
  Label3 = Link("Label3", "Patches and fixed bugs", this);
  Label4 = Link("Label4", "Report errors", this);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");

  grid->addWidget(Image1, 0, 0);
  grid->addWidget(Memo1, 0, 1, 1, 3);
  grid->addWidget(PageControl1, 1, 0, 1, 4);
  grid->addWidget(Label2, 2, 0);
  grid->addWidget(Label1, 2, 1);
  grid->addWidget(Label3, 2, 2);
  grid->addWidget(Label4, 2, 3);
  grid->addWidget(OKButton, 3, 3);

  connect(Label1, &TClickLabel::clicked, this, &TAboutBox::Label1Click);
  connect(Label2, &TClickLabel::clicked, this, &TAboutBox::Label2Click);
  connect(Label3, &TClickLabel::clicked, this, &TAboutBox::Label3Click);
  // The picture is a second way to the patch dialog and shares the handler of Label3.
  connect(Image1, &TClickLabel::clicked, this, &TAboutBox::Label3Click);
  connect(Label4, &TClickLabel::clicked, this, &TAboutBox::Label4Click);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // Places the box relative to the main window: with that at (100, 200) it opens at (235, 245).
  // Without a main window the position is left to the system.
  if (mainWindow) move(mainWindow->x() + 135, mainWindow->y() + 45);
}

void TAboutBox::Label1Click() { MailInfoRequest(); }

void TAboutBox::Label2Click() { OpenWithShell(MakerWebPage); }

// The form is a local object with this box as parent. It is destroyed on return and leaves the
// parent's child list then, so it is not deleted twice. Label4Click does the same.
void TAboutBox::Label3Click() {
  TPatchForm form(this);
  RunDialog(form);
}

void TAboutBox::Label4Click() {
  TErrorReportForm form(this);
  RunDialog(form);
}
