// The about box: program title, version and release, the administrator
// state, the recommended GPS settings, the licence, and links to the web
// site, mail, the patch window and the error report window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// A label that reports a mouse click.
class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TClickLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The maker's web page (build content).
extern const std::string MakerWebPage;
extern const std::string AboutCreditLine;

// The six lines of the about box's memo.
std::vector<std::string> AboutMemoLines(bool testMode, bool admin);
// The recommended settings text of the "GPS Settings" tab.
std::string AboutGpsSettingsText();

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  // Placed at the main window's left + 135 and top + 45.
  explicit TAboutBox(QWidget* mainWindow = nullptr);

  QPlainTextEdit* Memo1;
  QTabWidget* PageControl1;
  QPlainTextEdit* GpsSettingsMemo;
  QPlainTextEdit* LicenseMemo;
  TClickLabel* Label1;
  TClickLabel* Label2;
  TClickLabel* Label3;
  TClickLabel* Label4;
  TClickLabel* Image1;
  QPushButton* OKButton;

 public slots:
  void Label1Click();  // mail to the maker
  void Label2Click();  // web site
  void Label3Click();  // patch window
  void Label4Click();  // error report
};
