/*
 * Forwards each wait to the installed EventWait, or to a built-in one that merely sleeps and runs
 * no events.
 */
#include "EventWait.h"

#include <chrono>
#include <thread>

#include "Clock.h"

namespace ewait {
namespace {

class SleepWait final : public EventWait {
 public:
  void DelayMs(int32_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) override {
    const int64_t end = clk::MonotonicMs() + timeoutMs;
    // done is asked before the deadline is checked, so a timeout of 0 still tests it once.
    while (!done()) {
      if (clk::MonotonicMs() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void ProcessEvents() override {}
};

SleepWait g_sleep;
EventWait* g_wait = &g_sleep;
}  // namespace

void DelayMs(int32_t ms) { g_wait->DelayMs(ms); }
bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) { return g_wait->WaitUntil(done, timeoutMs); }
void ProcessEvents() { g_wait->ProcessEvents(); }

EventWait* Install(EventWait* w) {
  // The default is reported as nullptr, which restores it when handed back to Install.
  EventWait* old = g_wait == &g_sleep ? nullptr : g_wait;
  g_wait = w ? w : &g_sleep;
  return old;
}

}  // namespace ewait
