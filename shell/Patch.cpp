/*
 * Builds a dialog that shows the upload limits, the program version and a read-only release
 * history. The constructor reads the limits and the version text once, so later changes do not
 * appear in an open window. PatchVersion splits the version text into caption, label and hint, and
 * the constructor shows the label only when that succeeded. The three click labels lead to the
 * error report form, a mail request and the web page.
 */
#include "Patch.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "About.h"
#include "ErrorReport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

const char* const ReleaseHistory = "1.4.4.26 jun 19, 2016 TRACK record tweaks and AIS receiving improved\n";

PatchVersionTexts PatchVersion(const std::string& versionText) {
  PatchVersionTexts t;
  VersionRec v;
  // On failure parsed keeps its default false and label and hint stay empty; the raw version text
  // goes into the caption, so it can still be read there.
  if (ParseVersionText(versionText, v)) {
    t.parsed = true;
    t.caption = "Program patches:";
    t.label = "version : " + v.VersionText;
    t.hint = v.Title;
  } else {
    t.caption = "Program patches: ..... " + versionText;
  }
  return t;
}

TPatchForm::TPatchForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PatchForm");
  auto* grid = new QGridLayout(this);
  Label7 = new QLabel("Maximum numbers", this);
  Label7->setObjectName("Label7");
  Label7->setToolTip("change in zorvant.ini file");
  Label4 = new QLabel(ToQ("upload WP " + std::to_string(GpsConnection.Com.uploadMaxWP)), this);
  Label4->setObjectName("Label4");
  Label5 = new QLabel(ToQ("upload ROUTE " + std::to_string(GpsConnection.Com.uploadMaxRoute)), this);
  Label5->setObjectName("Label5");
  Label6 = new QLabel(ToQ("WP per ROUTE " + std::to_string(MaxRoutePoints)), this);
  Label6->setObjectName("Label6");
  vLabel = new QLabel(this);
  vLabel->setObjectName("vLabel");
  vLabel->setTextFormat(Qt::PlainText);
  const PatchVersionTexts v = PatchVersion(ProgramVersionText);
  setWindowTitle(ToQ(v.caption));
  if (v.parsed) {
    vLabel->setText(ToQ(v.label));
    vLabel->setToolTip(ToQ(v.hint));
  }
  // Hidden when there is no parsed version, so that no empty label takes up room in the grid.
  vLabel->setVisible(v.parsed);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Trimming drops the line break that ends the history text, which would otherwise show as an
  // empty last line.
  Memo1->setPlainText(QString::fromLatin1(ReleaseHistory).trimmed());
  Label1 = new TClickLabel("Report your errors...", this);
  Label1->setObjectName("Label1");
  Label2 = new TClickLabel("e-mail", this);
  Label2->setObjectName("Label2");
  Label3 = new TClickLabel("ZORVANT web site", this);
  Label3->setObjectName("Label3");
  grid->addWidget(Label7, 0, 0);
  grid->addWidget(Label4, 1, 0);
  grid->addWidget(Label5, 2, 0);
  grid->addWidget(Label6, 3, 0);
  grid->addWidget(vLabel, 0, 1);
  grid->addWidget(Memo1, 4, 0, 1, 3);
  grid->addWidget(Label1, 5, 0);
  grid->addWidget(Label2, 5, 1);
  grid->addWidget(Label3, 5, 2);
  connect(Label1, &TClickLabel::clicked, this, &TPatchForm::Label1Click);
  connect(Label2, &TClickLabel::clicked, this, &TPatchForm::Label2Click);
  connect(Label3, &TClickLabel::clicked, this, &TPatchForm::Label3Click);
}

void TPatchForm::Label1Click() {
  TErrorReportForm form(this);
  RunDialog(form);
}

void TPatchForm::Label2Click() { MailInfoRequest(); }

void TPatchForm::Label3Click() { OpenWithShell(MakerWebPage); }
