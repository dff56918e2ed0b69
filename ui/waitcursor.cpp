#include "ui/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

std::unique_ptr<TWaitCursor> WaitCursor;

namespace {
// The screen cursor is one override cursor of the application while it is not
// the arrow; the arrow means no override of ours.
Qt::CursorShape g_screenCursor = Qt::ArrowCursor;
bool g_overrideActive = false;
}  // namespace

Qt::CursorShape ScreenCursor() { return g_screenCursor; }

void SetScreenCursor(Qt::CursorShape cursor) {
  g_screenCursor = cursor;
  if (!qGuiApp) return;
  if (cursor == Qt::ArrowCursor) {
    if (g_overrideActive) QGuiApplication::restoreOverrideCursor();
    g_overrideActive = false;
  } else if (g_overrideActive) {
    QGuiApplication::changeOverrideCursor(QCursor(cursor));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(cursor));
    g_overrideActive = true;
  }
}

TWaitCursor::TWaitCursor() : remembered(ScreenCursor()) {}

TWaitCursor::~TWaitCursor() { SetScreenCursor(remembered); }

void TWaitCursor::BusyHourGlass() {
  ++count;
  SetScreenCursor(Qt::WaitCursor);
}

void TWaitCursor::BusySQL() {
  ++count;
  SetScreenCursor(Qt::BusyCursor);
}

void TWaitCursor::Restore() {
  if (count <= 0) return;
  --count;
  if (count == 0) SetScreenCursor(remembered);
}

void TWaitCursor::SetCursor(Qt::CursorShape cursor) { SetScreenCursor(cursor); }
