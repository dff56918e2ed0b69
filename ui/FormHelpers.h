// Small builders and steps shared by the windows.
#pragma once

#include <QCloseEvent>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <algorithm>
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
// A status bar at least as wide as its message under its own font.
inline void FitStatusMessage(QStatusBar* bar, const QString& message) {
  const QFontMetrics fm(bar->font());
  bar->setMinimumWidth(std::max(bar->minimumWidth(), fm.horizontalAdvance(message) + 4 * fm.averageCharWidth()));
  bar->showMessage(message);
}

inline void SetTextIfChanged(QLineEdit* e, const std::string& text) {
  const QString q = ToQ(text);
  if (e->text() != q) e->setText(q);
}

inline void SetTextIfChanged(QLabel* l, const std::string& text) {
  const QString q = ToQ(text);
  if (l->text() != q) l->setText(q);
}

// The connection lamp: green when on, red when off.
inline void SetLampColour(QWidget* lamp, bool on) {
  QPalette pal = lamp->palette();
  pal.setColor(QPalette::Window, on ? QColor(0, 0x80, 0) : QColor(255, 0, 0));
  lamp->setPalette(pal);
}

// The lamp "OnLinePanel", off.
inline QLabel* LampPanel(QWidget* parent) {
  QLabel* lamp = PlainLabel(parent, "OnLinePanel");
  lamp->setFixedSize(24, 24);
  lamp->setAutoFillBackground(true);
  lamp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  SetLampColour(lamp, false);
  return lamp;
}

// Received text at the end of memo: "\r\n" and a lone "\r" end a line, NUL
// bytes are left out.
inline void AppendReceivedText(QPlainTextEdit* memo, const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      shown += '\n';
    } else if (text[i] != '\0') {
      shown += text[i];
    }
  }
  QTextCursor c(memo->document());
  c.movePosition(QTextCursor::End);
  c.insertText(ToQ(shown));
}

// A close from the title bar goes on only when the window allows it; a
// refused one is ignored. True when it goes on.
inline bool CloseAllowed(QCloseEvent* event, bool allowed) {
  if (!allowed) event->ignore();
  return allowed;
}
