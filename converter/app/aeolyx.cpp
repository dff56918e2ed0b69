// The converter program: one window that decodes one GRIB file per start.
#include <QApplication>

#include <clocale>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "Form1.h"
#include "decoder/AeolyxRun.h"
#include "decoder/ProgramFolder.h"

namespace {
std::string g_programDir;  // "" when the folder was refused

void ReportException(const char* what) {
  grib::ErrorFile ef;
  if (!g_programDir.empty() && ef.Open(g_programDir + "error.txt")) ef.Write(std::string("exception: ") + what + "\n");
}

// No exception leaves an event handler: it goes to the error file and ends
// the program with a non-zero code.
class AeolyxApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("unknown");
    }
    QCoreApplication::exit(1);
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail, not the program end.
  std::signal(SIGXFSZ, SIG_IGN);
  AeolyxApp app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string folderError;
  g_programDir = aeolyx::TakeProgramFolder(folderError);
  try {
    TForm1 form(args, g_programDir.empty() ? aeolyx::DefaultProgramFolder() : g_programDir, folderError,
                QCoreApplication::applicationFilePath().toStdString());
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    ReportException(e.what());
    return 1;
  }
}
