#include "records/ChartRefresh.h"

#include "charts/map.h"
#include "core/MapRec.h"

namespace {
ChartRefreshHook& Hook() {
  static ChartRefreshHook hook;
  return hook;
}
}  // namespace

void RefreshChart(ChartRefreshKind kind) {
  if (!CurrentMap.MapWindowOpen) return;
  if (Hook()) {
    Hook()(kind);
    return;
  }
  if (!MapForm) return;
  if (kind == ChartRefreshKind::Stores) {
    MapForm->StoresReplacedRefresh();
    return;
  }
  if (kind == ChartRefreshKind::Routes) MapForm->FillRouteTree(nullptr);
  else MapForm->FillWaypointList();
  MapForm->RedrawChart();
}

ChartRefreshHook SetChartRefreshHook(ChartRefreshHook hook) {
  ChartRefreshHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
