// The application object: no exception leaves an event handler.
#pragma once

#include <QApplication>

class ZorvantApp : public QApplication {
 public:
  ZorvantApp(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Locale settings every program run needs: "C" numbers for the C library and Qt.
void FixNumberLocale();
// A file-size limit (ulimit -f) makes a write fail, which the writer reports,
// instead of ending the program.
void IgnoreFileSizeSignal();
