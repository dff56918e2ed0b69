// The program's main block.
#include <memory>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "core/UserPrompt.h"
#include "shell/MainForm.h"
#include "shell/ZorvantApp.h"
#include "ui/QtServices.h"

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  ZorvantApp app(argc, argv);
  FixNumberLocale();
  InstallQtServices();
  // Nothing is read from or started in the program folder before it is
  // checked, made the current folder and locked for this run.
  paths::ProgramDirClaim programDir;
  std::string error;
  if (!programDir.Take(error)) {
    prompt::Error(error);
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string executable = paths::ExecutableDir() + paths::ExecutableName();
  std::unique_ptr<TMainForm> form(CreateMainForms(args, executable));
  form->show();
  QApplication::exec();
  return form->ExitCode();
}
