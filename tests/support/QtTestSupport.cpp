/*
 * Runs a local event loop until a one-shot timer quits it.
 */
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::AllEvents);
}
