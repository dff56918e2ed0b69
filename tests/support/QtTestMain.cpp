// main for window tests: the application is created only after gtest has
// seen its flags, so listing tests needs no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "QtTestSupport.h"
#include "shell/ZorvantApp.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // As the program's main block does: window tests take its path.
  IgnoreFileSizeSignal();
  ZorvantApp app(argc, argv);
  FixNumberLocale();
  return RUN_ALL_TESTS();
}
