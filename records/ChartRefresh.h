// Asks the raster chart window, while it is open (MapWindowOpen), to refill its route tree or
// waypoint list and to repaint; after the stores were replaced or freed (the
// project's open, new and close), to drop what it held of them and refill
// both. After the forecast store was loaded, replaced or freed, both charts
// (the line chart too when open) refill their forecast lists and repaint.
// A waypoint or route refresh refills the line chart's lists too when it is
// open. Every refresh drops the raster chart's selected waypoint and AIS target.
// Tests replace the hook with a recording one.
#pragma once

#include <functional>

enum class ChartRefreshKind { Waypoints, Routes, Stores, Grib };

// Refills what kind names and repaints.
void RefreshChart(ChartRefreshKind kind);

// Replaces what RefreshChart does (an empty function restores the chart
// window's); returns the previous hook.
using ChartRefreshHook = std::function<void(ChartRefreshKind)>;
ChartRefreshHook SetChartRefreshHook(ChartRefreshHook hook);
