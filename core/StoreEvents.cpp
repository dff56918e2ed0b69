/*
 * Keeps one replaceable hook for replaced stores and a numbered table of listeners for renamed
 * routes, both in function-local statics that come into being on first use.
 */
#include "StoreEvents.h"

#include <map>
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

namespace {
std::map<int, RoutesRenamedHook>& RenameListeners() {
  static std::map<int, RoutesRenamedHook> listeners;
  return listeners;
}
}  // namespace

int AddRoutesRenamedListener(RoutesRenamedHook hook) {
  static int last = 0;
  // Ids count up from 1 and are not given out again after a removal.
  RenameListeners()[++last] = std::move(hook);
  return last;
}

void RemoveRoutesRenamedListener(int id) { RenameListeners().erase(id); }

void RoutesRenamed(const TRouteClass& routes) {
  // A listener may remove itself (or another) while it runs.
  const std::map<int, RoutesRenamedHook> listeners = RenameListeners();
  // The copy keeps each function alive while it runs; a listener added meanwhile waits for the
  // next call.
  for (const auto& [id, hook] : listeners)
    if (RenameListeners().count(id) && hook) hook(routes);
}
