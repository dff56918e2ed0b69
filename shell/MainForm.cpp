#include "MainForm.h"

#include <QLabel>
#include <QStatusBar>

#include "QtText.h"
#include "core/Datalib.h"

namespace {
TMainForm* g_mainForm = nullptr;
}

TMainForm* MainForm() { return g_mainForm; }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(ToQ(ProgramTitle));
  resize(800, 600);
  auto* label = new QLabel(ToQ(ProgramTitle), this);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  statusBar();
  g_mainForm = this;
}

TMainForm::~TMainForm() {
  FreeGlobalStores();
  if (g_mainForm == this) g_mainForm = nullptr;
}
