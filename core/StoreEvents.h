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
