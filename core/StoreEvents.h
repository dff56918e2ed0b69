// Tells the one listener (the raster chart window while it is open) that the
// project's waypoint and route stores were replaced or freed: every pointer
// into the old ones is gone.
#pragma once

#include <functional>

using StoresReplacedHook = std::function<void()>;

// Installs hook (an empty one removes it) and returns the previous one.
StoresReplacedHook SetStoresReplacedHook(StoresReplacedHook hook);

// Called after CurrentWaypoints and CurrentRoutes were replaced or freed.
void StoresReplaced();

class TRouteClass;

// Tells every listener (the windows that hold an active route) that routes of
// the store were renamed or renumbered: a name held from before may now be
// another route's. Listeners look their route up again by its Id.
using RoutesRenamedHook = std::function<void(const TRouteClass&)>;
int AddRoutesRenamedListener(RoutesRenamedHook hook);
void RemoveRoutesRenamedListener(int id);
void RoutesRenamed(const TRouteClass& routes);
