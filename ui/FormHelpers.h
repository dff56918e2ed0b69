// Small builders shared by the windows that show received data.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <string>

#include "ui/QtText.h"

// A read-only field of a fixed width.
inline QLineEdit* ReadOnlyEdit(QWidget* parent, const QString& name, int width) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFixedWidth(width);
  return e;
}

// A label that shows its text as plain text (texts from a device are never markup).
inline QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Sets a Windows-1252 text only when it changed (no repaint otherwise).
inline void SetTextIfChanged(QLineEdit* e, const std::string& text) {
  const QString q = ToQ(text);
  if (e->text() != q) e->setText(q);
}

inline void SetTextIfChanged(QLabel* l, const std::string& text) {
  const QString q = ToQ(text);
  if (l->text() != q) l->setText(q);
}
