// The program's main block.
#include <unistd.h>

#include "shell/MainForm.h"
#include "ui/QtServices.h"
#include "shell/ZorvantApp.h"
#include "core/Paths.h"

int main(int argc, char** argv) {
  ZorvantApp app(argc, argv);
  FixNumberLocale();
  InstallQtServices();
  const std::string dir = paths::ProgramDir();
  if (::chdir(dir.c_str()) != 0) {
    // Files without a folder then resolve against the start folder.
  }
  TMainForm form;
  form.show();
  return QApplication::exec();
}
