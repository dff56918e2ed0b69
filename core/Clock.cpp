/*
 * Answers the three time reads by forwarding them to whatever object g_clock points at. That is
 * the built-in system clock until Install puts another one in, so callers of the free functions
 * need no change when a test sets the time.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace clk {
namespace {

class SystemClock final : public Clock {
 public:
  TDateTime NowLocal() override {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    // dt::FromUnixSeconds gets the UTC seconds plus the zone offset of that same instant, for
    // example 7200 more at two hours east. The milliseconds survive because only t was cut to
    // whole seconds.
    return dt::FromUnixSeconds(static_cast<double>(ms) / 1000.0 + static_cast<double>(local.tm_gmtoff));
  }
  TDateTime NowUtc() override {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return dt::FromUnixSeconds(static_cast<double>(ms) / 1000.0);
  }
  int64_t MonotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

SystemClock g_system;
Clock* g_clock = &g_system;
}  // namespace

TDateTime NowLocal() { return g_clock->NowLocal(); }
TDateTime NowUtc() { return g_clock->NowUtc(); }
int64_t MonotonicMs() { return g_clock->MonotonicMs(); }

Clock* Install(Clock* c) {
  // The built-in clock is reported as nullptr, so handing the result back to Install restores the
  // earlier state in either case.
  Clock* old = g_clock == &g_system ? nullptr : g_clock;
  g_clock = c ? c : &g_system;
  return old;
}

}  // namespace clk
