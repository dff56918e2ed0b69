#include "ZorvantApp.h"

#include <QLocale>
#include <clocale>
#include <exception>

#include "core/UserPrompt.h"

ZorvantApp::ZorvantApp(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZorvantApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    prompt::Error(e.what());
  } catch (...) {
    prompt::Error("Unknown error");
  }
  return false;
}

void FixNumberLocale() {
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
}
