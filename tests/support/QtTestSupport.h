// Helpers for window tests.
#pragma once

#include <QDialog>
#include <QString>
#include <ostream>

#include "Fakes.h"
#include "ScriptedPrompt.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Finds a named child of the given type, failing the test when it is missing.
template <typename T>
T* Child(QObject* parent, const char* name) {
  T* c = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << "no child named " << name;
  return c;
}

// Runs the event loop for ms milliseconds.
void Pump(int ms);
