/*
 * Lets the user pick a folder from a directory tree that starts at "/". Init sets the starting
 * folder and clears an earlier pick, each change of the current row then records a path, and
 * GetFolder turns that state into the answer. An empty chosen_ means that nothing has been picked
 * since Init. GetFolder does not know how the dialog ended, so the caller has to look at the
 * dialog's result first.
 */
#include "shell/DirectoryForm.h"

#include <QFile>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/TextFile.h"
#include "ui/QtText.h"

TDirectoryForm::TDirectoryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DirectoryForm");
  setWindowTitle("Choose a folder");
  auto* box = new QVBoxLayout(this);
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath("/");
  ShellTreeView1 = new QTreeView(this);
  ShellTreeView1->setObjectName("ShellTreeView1");
  ShellTreeView1->setModel(model_);
  ShellTreeView1->setRootIndex(model_->index("/"));
  // Column 0 holds the folder name; starting at 1 hides the columns with size, type and date.
  for (int c = 1; c < model_->columnCount(); ++c) ShellTreeView1->hideColumn(c);
  ShellTreeView1->header()->hide();
  box->addWidget(ShellTreeView1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2 = new QPushButton("Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  box->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // setModel installs a new selection model, so this connection has to come after it.
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ShellTreeView1Change(); });
  resize(360, 420);
}

void TDirectoryForm::Init(const std::string& initialFolder, const std::string& caption) {
  setWindowTitle(ToQ(caption));
  initial_ = initialFolder;
  chosen_.clear();
  // Open the tree on the initial folder without counting it as a choice.
  const QModelIndex at = model_->index(QFile::decodeName(initialFolder.c_str()));
  if (at.isValid()) {
    const QSignalBlocker block(ShellTreeView1->selectionModel());
    ShellTreeView1->setCurrentIndex(at);
    ShellTreeView1->scrollTo(at);
    ShellTreeView1->expand(at);
  }
}

void TDirectoryForm::ShellTreeView1Change() {
  const QModelIndex at = ShellTreeView1->currentIndex();
  if (!at.isValid()) return;
  const std::string path = QFile::encodeName(model_->filePath(at)).toStdString();
  // A row whose path is no longer a directory counts as the initial folder.
  chosen_ = tf::DirectoryExists(path) ? path : initial_;
}

std::string TDirectoryForm::GetFolder() const {
  std::string folder = chosen_.empty() ? initial_ : chosen_;
  // "/home/a" becomes "/home/a/", "/" stays as it is, and an empty folder stays empty.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
