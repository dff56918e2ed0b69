// Asks the raster chart window, while it is open (MapWindowOpen), to refill its route tree or
// waypoint list and to repaint. Tests replace the hook with a recording one.
#pragma once

#include <functional>

enum class ChartRefreshKind { Waypoints, Routes };

// Refills what kind names and repaints.
void RefreshChart(ChartRefreshKind kind);

// Replaces what RefreshChart does (an empty function restores the chart
// window's); returns the previous hook.
using ChartRefreshHook = std::function<void(ChartRefreshKind)>;
ChartRefreshHook SetChartRefreshHook(ChartRefreshHook hook);
