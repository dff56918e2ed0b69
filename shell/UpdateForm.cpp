/*
 * Builds the window that tells the user what a freshly installed release brings. The constructor
 * lays out the fixed text and leaves Label3 and Label5 to SetInfo, which has to run before the
 * dialog is shown. ShowInstalledUpdate is the conditional way in and ShowLatestUpdate the
 * unconditional one; the first calls the second once the leftovers of an update have been found
 * and removed.
 */
#include "shell/UpdateForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/WWWUpdateRec.h"
#include "shell/About.h"
#include "shell/Update.h"
#include "ui/FormHelpers.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

TUpdateForm::TUpdateForm(QWidget* parent) : QDialog(parent) {
  setObjectName("UpdateForm");
  setWindowTitle("Latest Update");
  auto* box = new QVBoxLayout(this);
  box->addWidget(PlainLabel(this, "Label1", "Dear ZORVANT user,"));
  box->addWidget(PlainLabel(this, "Label2", "This latest release"));
  Label3 = PlainLabel(this, "Label3");
  QFont bold = Label3->font();
  bold.setBold(true);
  Label3->setFont(bold);
  box->addWidget(Label3);
  box->addWidget(PlainLabel(this, "Label4", "contains the following  changes:"));
  Label5 = PlainLabel(this, "Label5");
  // The issue line can be longer than the window is wide; without wrapping, the label would ask
  // for its full length on one line.
  Label5->setWordWrap(true);
  box->addWidget(Label5);
  box->addWidget(PlainLabel(this, "Label6", "I will be very grateful if you help me with further improvements,"));
  auto* mailRow = new QHBoxLayout;
  mailRow->addWidget(PlainLabel(this, "Label7", "so do not hesitate to send me an"));
  Label10 = new TClickLabel("e-mail", this);
  Label10->setObjectName("Label10");
  Label10->setTextFormat(Qt::PlainText);
  QFont link = Label10->font();
  link.setUnderline(true);
  Label10->setFont(link);
  Label10->setStyleSheet("color: blue;");
  Label10->setCursor(Qt::PointingHandCursor);
  mailRow->addWidget(Label10);
  mailRow->addWidget(PlainLabel(this, "Label8", "with your questions and/ or"));
  mailRow->addStretch();
  box->addLayout(mailRow);
  box->addWidget(PlainLabel(this, "Label9", "remarks."));
  connect(Label10, &TClickLabel::clicked, this, &TUpdateForm::Label10Click);
}

void TUpdateForm::SetInfo(const std::string& versionNumber, const std::string& issueLine) {
  Label3->setText(ToQ(versionNumber));
  Label5->setText(ToQ(issueLine));
}

void TUpdateForm::Label10Click() { MailInfoRequest(); }

void ShowLatestUpdate(QWidget* parent) {
  TUpdateForm form(parent);
  form.SetInfo(RunningVersion().VersionText, ReleaseNote);
  RunDialog(form);
}

// TakeInstalledUpdate deletes the updater file it finds, so once that file is gone a later call
// returns false and shows nothing.
bool ShowInstalledUpdate(QWidget* parent) {
  if (!TakeInstalledUpdate()) return false;
  ShowLatestUpdate(parent);
  return true;
}
