/*
 * Sends a change of the stores to the chart windows: the line chart is served first, then the
 * raster chart, unless an installed hook takes over both refills. The hook sits in one
 * function-local static that RefreshChart and SetChartRefreshHook share.
 */
#include "records/ChartRefresh.h"

#include "charts/map.h"
#include "core/MapRec.h"
#include "linechart/linechart.h"

namespace {
ChartRefreshHook& Hook() {
  static ChartRefreshHook hook;
  return hook;
}
}  // namespace

void RefreshChart(ChartRefreshKind kind) {
  if (kind == ChartRefreshKind::Grib && ChartForm && !Hook()) ChartForm->GribReplacedRefresh();
  if ((kind == ChartRefreshKind::Waypoints || kind == ChartRefreshKind::Routes) && ChartForm && !Hook() &&
      !ChartForm->Busy())
    ChartForm->StoreListsRefresh();
  // The line chart has its own open test above, so a closed raster window stops the work only
  // here, before the hook too.
  if (!CurrentMap.MapWindowOpen) return;
  // Nodes of the stores are not held across a refresh, whoever refills.
  if (MapForm) MapForm->DropSelection();
  if (Hook()) {
    Hook()(kind);
    return;
  }
  if (!MapForm) return;
  if (kind == ChartRefreshKind::Stores) {
    MapForm->StoresReplacedRefresh();
    return;
  }
  if (kind == ChartRefreshKind::Grib) {
    MapForm->GribReplacedRefresh();
    return;
  }
  if (kind == ChartRefreshKind::Routes) MapForm->RoutesChangedRefresh();
  else MapForm->FillWaypointList();
  MapForm->RedrawChart();
}

ChartRefreshHook SetChartRefreshHook(ChartRefreshHook hook) {
  ChartRefreshHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
