// The error report window: name, e-mail, GPS type and a description, sent
// as an HTML mail message through the mail client.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QPushButton;

// The report text of the "Send" button.
std::string BuildErrorReport(const std::string& name, const std::string& mail, const std::string& gpsType,
                             const std::vector<std::string>& lines);
// Name not empty and an "@" in the e-mail.
bool ErrorReportComplete(const std::string& name, const std::string& mail);

class TErrorReportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TErrorReportForm(QWidget* parent = nullptr);

  QLineEdit* nameEdit;
  QLineEdit* mailEdit;
  QLineEdit* GPSEdit;
  QPlainTextEdit* Memo1;
  QLabel* emailLabel;
  QPushButton* SendButton;
  QPushButton* CancelButton;

 public slots:
  void SendButtonClick();
};
