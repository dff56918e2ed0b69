// The converter program: one window that decodes one GRIB file per start.
#include <QApplication>

#include <clocale>
#include <exception>
#include <string>
#include <vector>

#include "Form1.h"
#include "decoder/AeolyxRun.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
  const std::string programDir = aeolyx::ProgramFolder(exeDir);
  try {
    TForm1 form(args, programDir, QCoreApplication::applicationFilePath().toStdString());
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    grib::ErrorFile ef;
    if (ef.Open(programDir + "error.txt")) ef.Write(std::string("exception: ") + e.what() + "\n");
    return 1;
  }
}
