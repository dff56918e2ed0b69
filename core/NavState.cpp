/*
 * Tracks how fresh each navigation value is with two bit masks and a time stamp per value. Giving
 * a value sets its bit in both masks; a lost feed or an expiry clears only the bit in Current, so
 * Given still tells that the value has arrived since the reset.
 */
#include "NavState.h"

#include "Clock.h"

namespace {
uint32_t Bit(NavValue v) { return uint32_t(1) << v; }
}  // namespace

void ResetNavState(NavStateRec& state, bool keepWindow) {
  const uint8_t window = state.GpsWindowOpen;
  state = NavStateRec{};
  if (keepWindow) state.GpsWindowOpen = window;
}

void NavGiven(NavStateRec& state, NavValue value) {
  if (value >= nvCount) return;
  state.Given |= Bit(value);
  state.Current |= Bit(value);
  state.GivenAtMs[value] = clk::MonotonicMs();
}

void NavGivenAll(NavStateRec& state) {
  for (int v = 0; v < nvCount; ++v) NavGiven(state, static_cast<NavValue>(v));
}

bool NavIsGiven(const NavStateRec& state, NavValue value) { return value < nvCount && (state.Given & Bit(value)); }

bool NavIsCurrent(const NavStateRec& state, NavValue value) {
  return value < nvCount && (state.Given & state.Current & Bit(value));
}

bool NavPositionCurrent(const NavStateRec& state) {
  return state.PositionValid == 1 && NavIsCurrent(state, nvPosition);
}

void NavFeedLost(NavStateRec& state) { state.Current = 0; }

bool NavExpireFix(NavStateRec& state, int64_t nowMs) {
  const bool was = NavIsCurrent(state, nvPosition);
  // The limit itself still counts as current: a value given at 5000 holds at 15000 and drops at
  // 15001.
  for (int i = 0; i < nvCount; ++i)
    if (const NavValue v = static_cast<NavValue>(i); NavIsCurrent(state, v) && nowMs - state.GivenAtMs[v] > kFixCurrentMs) state.Current &= ~Bit(v);
  return was && !NavIsCurrent(state, nvPosition);
}
