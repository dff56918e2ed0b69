// The "Latest Update" window: the version just installed and its issue line.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class TClickLabel;

class TUpdateForm : public QDialog {
  Q_OBJECT
 public:
  explicit TUpdateForm(QWidget* parent = nullptr);

  void SetInfo(const std::string& versionNumber, const std::string& issueLine);

  QLabel* Label3;  // version number text
  QLabel* Label5;  // issue line
  TClickLabel* Label10;

 public slots:
  void Label10Click();
};

// Shows the window modally with the running version and the release note.
void ShowLatestUpdate(QWidget* parent = nullptr);
// After an update: the updater file is deleted and the window shown; the
// leftover version files are deleted. True when the window was shown.
bool ShowInstalledUpdate(QWidget* parent = nullptr);
