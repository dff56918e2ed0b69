/*
 * Puts one catch around the delivery of Qt events and sets process-wide signal and number
 * handling.
 */
#include "ZorvantApp.h"

#include <QLocale>
#include <clocale>
#include <csignal>
#include <exception>

#include "charts/ChartImage.h"
#include "core/UserPrompt.h"

// Every picture is read under one allocation limit, from the start.
ZorvantApp::ZorvantApp(int& argc, char** argv) : QApplication(argc, argv) { InitPictureReader(); }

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

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// Call it after the application object exists: on Unix the QApplication constructor adopts the
// system locale and would undo this.
void FixNumberLocale() {
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
}
