// The "Program patches" window: upload limits, version and the release
// history, with links to the error report, mail and the web site.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class TClickLabel;

// Caption and version label text from a program version text; the label
// text is empty when the version does not parse.
struct PatchVersionTexts {
  std::string caption;
  std::string label;
  std::string hint;
  bool parsed = false;
};
PatchVersionTexts PatchVersion(const std::string& versionText);
// The release history, newest first.
extern const char* const ReleaseHistory;

class TPatchForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPatchForm(QWidget* parent = nullptr);

  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* vLabel;
  QPlainTextEdit* Memo1;
  TClickLabel* Label1;
  TClickLabel* Label2;
  TClickLabel* Label3;

 public slots:
  void Label1Click();
  void Label2Click();
  void Label3Click();
};
