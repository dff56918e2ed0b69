/*
 * Collects an error report in a dialog, turns it into one HTML text and hands that to the mail
 * client. SendButtonClick checks the fields with ErrorReportComplete, splits the memo into lines,
 * builds the text with BuildErrorReport and passes it to MailErrorReport. The dialog closes with
 * accept only when that last call succeeds; after a failed check or a failed mailing it stays open
 * with the entries kept.
 */
#include "ErrorReport.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Filelib.h"
#include "core/UserPrompt.h"
#include "ui/QtText.h"

// The order is sender, address, GPS type, a gap, then one paragraph for each line of the
// description. With no lines the closing tag follows the gap directly.
std::string BuildErrorReport(const std::string& name, const std::string& mail, const std::string& gpsType,
                             const std::vector<std::string>& lines) {
  std::string r = "<html>\r";
  r += "from :" + name + "<br><br>" + "\r";
  r += "email to :" + mail + "<br><br>" + "\r";
  r += "GPS type :" + gpsType + "<br><br>" + "\r";
  r += "<br><br><br><br>\r";
  for (const std::string& line : lines) r += line + "<br><br>" + "\r";
  r += "</html>";
  return r;
}

// The GPS type and the description are not tested, so both may be empty. The "@" may stand
// anywhere: "x@y" passes, "x.y" does not.
bool ErrorReportComplete(const std::string& name, const std::string& mail) {
  return !name.empty() && mail.find('@') != std::string::npos;
}

namespace {

// The parent owns the label; the object name is what findChild looks for.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

TErrorReportForm::TErrorReportForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ErrorReportForm");
  setWindowTitle("Report your errors from ZORVANT");
  auto* grid = new QGridLayout(this);
  nameEdit = new QLineEdit(this);
  nameEdit->setObjectName("nameEdit");
  mailEdit = new QLineEdit(this);
  mailEdit->setObjectName("mailEdit");
  GPSEdit = new QLineEdit(this);
  GPSEdit->setObjectName("GPSEdit");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  grid->addWidget(NamedLabel("nameLabel", "name", this), 0, 0);
  grid->addWidget(nameEdit, 0, 1);
  grid->addWidget(NamedLabel("mailLabel", "e-mail", this), 1, 0);
  grid->addWidget(mailEdit, 1, 1);
  grid->addWidget(NamedLabel("GPSLabel", "GPS type", this), 2, 0);
  grid->addWidget(GPSEdit, 2, 1);
  grid->addWidget(NamedLabel("MemoLabel", "description of the problem or your comments:", this), 3, 0, 1, 2);
  grid->addWidget(Memo1, 4, 0, 1, 2);

  auto* note = new QVBoxLayout;
  const char* noteLines[] = {"This dialog form uses your", "default e-mail client to send",
                             "your error report by e-mail.", "If no client is available please",
                             "send your comments to"};
  int i = 1;
  for (const char* line : noteLines) {
    // The counter runs on after each line, which names the labels NoteLabel1 to NoteLabel5.
    note->addWidget(NamedLabel(("NoteLabel" + std::to_string(i++)).c_str(), line, this));
  }
  emailLabel = NamedLabel("emailLabel", ToQ(SupportMailAddress), this);
  emailLabel->setTextFormat(Qt::PlainText);
  note->addWidget(emailLabel);
  // The note fills column 2 beside rows 0 to 4, which leaves row 5 free for the buttons.
  grid->addLayout(note, 0, 2, 5, 1);

  SendButton = new QPushButton("Send", this);
  SendButton->setObjectName("SendButton");
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  grid->addWidget(SendButton, 5, 1);
  grid->addWidget(CancelButton, 5, 2);
  connect(SendButton, &QPushButton::clicked, this, &TErrorReportForm::SendButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TErrorReportForm::SendButtonClick() {
  const std::string name = FromQ(nameEdit->text());
  const std::string mail = FromQ(mailEdit->text());
  if (!ErrorReportComplete(name, mail)) {
    prompt::Error("Fill in all fields");
    return;
  }
  std::vector<std::string> lines;
  const QStringList memo = Memo1->toPlainText().split('\n');
  // Splitting an empty text yields one empty string, so without this test an empty memo would add
  // a blank paragraph to the report.
  if (!Memo1->toPlainText().isEmpty())
    for (const QString& l : memo) lines.push_back(FromQ(l));
  // Without a mail program the report stays, to be sent another way.
  if (!MailErrorReport(BuildErrorReport(name, mail, FromQ(GPSEdit->text()), lines))) {
    prompt::Error("No e-mail client available");
    return;
  }
  accept();
}
