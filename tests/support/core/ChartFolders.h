// A test scope for the chart folders' globals: it sets them for one test and
// gives the old values back when it ends.
#pragma once

#include <cstdint>
#include <string>

#include "core/Datalib.h"
#include "core/Paths.h"

// The program folder and the chart folder set, test mode off.
class ChartFolders {
 public:
  ChartFolders(const std::string& programDir, const std::string& chartDir)
      : savedChartDir_(ChartDir), savedTestMode_(TestMode) {
    TestMode = 0;
    paths::SetProgramDir(programDir);
    ChartDir = chartDir;
  }
  ~ChartFolders() {
    paths::SetProgramDir("");
    ChartDir = savedChartDir_;
    TestMode = savedTestMode_;
  }
  ChartFolders(const ChartFolders&) = delete;
  ChartFolders& operator=(const ChartFolders&) = delete;

 private:
  std::string savedChartDir_;
  int32_t savedTestMode_;
};
