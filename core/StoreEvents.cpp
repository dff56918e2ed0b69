#include "StoreEvents.h"

#include <utility>

namespace {
StoresReplacedHook& Hook() {
  static StoresReplacedHook hook;
  return hook;
}
}  // namespace

StoresReplacedHook SetStoresReplacedHook(StoresReplacedHook hook) {
  StoresReplacedHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

void StoresReplaced() {
  if (Hook()) Hook()();
}
