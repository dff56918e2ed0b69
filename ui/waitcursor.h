// A nesting busy cursor: busy requests raise a count, each Restore lowers it,
// and the outermost Restore brings back the cursor remembered at creation.
#pragma once

#include <Qt>
#include <cstdint>
#include <memory>

// The application-wide ("screen") cursor.
Qt::CursorShape ScreenCursor();
void SetScreenCursor(Qt::CursorShape cursor);

class TWaitCursor {
 public:
  TWaitCursor();
  virtual ~TWaitCursor();  // the remembered cursor comes back, whatever the count
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

  void BusyHourGlass();
  void BusySQL();
  void Restore();
  void SetCursor(Qt::CursorShape cursor);

  int32_t Count() const { return count; }
  Qt::CursorShape Remembered() const { return remembered; }

 private:
  Qt::CursorShape remembered;
  int32_t count = 0;
};

// The shared instance, created by the main window (and the line chart window).
extern std::unique_ptr<TWaitCursor> WaitCursor;
