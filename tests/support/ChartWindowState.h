// A test scope for the chart window's globals: it sets them for one test and
// gives the old values back when it ends.
#pragma once

#include <memory>

#include "core/MapRec.h"
#include "ui/waitcursor.h"

// A fresh chart state and a wait cursor for the chart window.
class ChartWindowState {
 public:
  ChartWindowState() : savedMap_(CurrentMap) {
    CurrentMap = MapRec{};
    WaitCursor = std::make_unique<TWaitCursor>();
  }
  ~ChartWindowState() {
    WaitCursor.reset();
    CurrentMap = savedMap_;
  }
  ChartWindowState(const ChartWindowState&) = delete;
  ChartWindowState& operator=(const ChartWindowState&) = delete;

 private:
  MapRec savedMap_;
};
