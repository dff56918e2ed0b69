#include "NavState.h"

void ResetNavState(NavStateRec& state, bool keepWindow) {
  const uint8_t window = state.GpsWindowOpen;
  state = NavStateRec{};
  if (keepWindow) state.GpsWindowOpen = window;
}
