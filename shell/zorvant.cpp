// The program's main block.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "shell/MainForm.h"
#include "shell/ZorvantApp.h"
#include "ui/QtServices.h"

int main(int argc, char** argv) {
  ZorvantApp app(argc, argv);
  FixNumberLocale();
  InstallQtServices();
  const std::string dir = paths::ProgramDir();
  if (::chdir(dir.c_str()) != 0) {
    // Files without a folder then resolve against the start folder.
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string executable = paths::ExecutableDir() + paths::ExecutableName();
  std::unique_ptr<TMainForm> form(CreateMainForms(args, executable));
  form->show();
  QApplication::exec();
  return form->ExitCode();
}
