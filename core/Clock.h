// The clock: local time, UTC and a monotonic counter, read through one seam
// that tests can set.
#pragma once

#include <cstdint>

#include "DateTime.h"

namespace clk {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime NowLocal() = 0;
  virtual TDateTime NowUtc() = 0;
  // Milliseconds on a clock that never jumps.
  virtual int64_t MonotonicMs() = 0;
};

TDateTime NowLocal();
TDateTime NowUtc();
int64_t MonotonicMs();

// Installs c (not owned); nullptr restores the system clock. Returns the previous one.
Clock* Install(Clock* c);

}  // namespace clk
