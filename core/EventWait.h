// Waits that keep the event loop running. The program installs a Qt
// implementation (a nested event loop ended by a timer); tests install a fake
// that advances a fake clock.
#pragma once

#include <cstdint>
#include <functional>

namespace ewait {

class EventWait {
 public:
  virtual ~EventWait() = default;
  // Keeps events flowing for ms milliseconds.
  virtual void DelayMs(int32_t ms) = 0;
  // Keeps events flowing until done() is true or timeoutMs passed; true when done.
  virtual bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) = 0;
  // One pass of the event loop.
  virtual void ProcessEvents() = 0;
};

void DelayMs(int32_t ms);
bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs);
void ProcessEvents();

// Installs w (not owned); nullptr restores the default, which sleeps without
// an event loop. Returns the previous one.
EventWait* Install(EventWait* w);

// Guards a command that waits against being entered again from the event loop.
class ReentryGuard {
 public:
  explicit ReentryGuard(bool& flag) : flag_(flag), entered_(!flag) {
    if (entered_) flag_ = true;
  }
  ~ReentryGuard() {
    if (entered_) flag_ = false;
  }
  // False when the command is already running.
  bool entered() const { return entered_; }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

 private:
  bool& flag_;
  bool entered_;
};

}  // namespace ewait
