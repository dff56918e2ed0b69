// The folder chooser "Choose a folder": a tree of the folders below "/".
#pragma once

#include <QDialog>
#include <string>

class QFileSystemModel;
class QPushButton;
class QTreeView;

class TDirectoryForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDirectoryForm(QWidget* parent = nullptr);

  // Caption and initial folder; the tree opens on that folder.
  void Init(const std::string& initialFolder, const std::string& caption);
  // The chosen folder ending in "/"; the initial folder when nothing was
  // selected.
  std::string GetFolder() const;

  QTreeView* ShellTreeView1;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel

 private:
  void ShellTreeView1Change();

  QFileSystemModel* model_;
  std::string initial_ = "/";
  std::string chosen_;
};
