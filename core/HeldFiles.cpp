/*
 * Gathers the file names of the stores that are open at the moment and tests a path against them.
 * The list is built anew from the global stores at each call, so an answer holds only until a
 * store is opened, closed or renamed.
 */
#include "HeldFiles.h"

#include <filesystem>

#include "Datalib.h"
#include "ProjectRec.h"
#include "dd_ais.h"
#include "dd_lognotes.h"
#include "dd_polar.h"
#include "dd_route.h"
#include "dd_shipslog.h"
#include "dd_track.h"
#include "dd_waypoint.h"

std::vector<std::string> HeldFiles() {
  std::vector<std::string> held;
  auto add = [&held](const std::string& file) {
    if (!file.empty()) held.push_back(file);
  };
  // The loop runs over the addresses of the store pointers, because a store that does not exist is
  // a null pointer and must be passed over.
  for (const auto* points : {&CurrentWaypoints, &ChartPoints, &DigitizedPoints, &WindFarmPoints, &RigPoints})
    if (*points) add((*points)->FileName);
  for (const auto* lines : {&CurrentRoutes, &ChartLines, &DigitizedLines, &WindFarmLines})
    if (*lines) add((*lines)->FileName);
  if (CurrentTrack) add(CurrentTrack->FileName);
  if (LogbookDays) add(LogbookDays->FileName);
  if (LogbookNotes) add(LogbookNotes->FileName);
  if (PolarRecords) add(PolarRecords->FileName);
  if (AisTargets) add(AisTargets->FileName);
  if (LineChartOpen) add(LineChartFile);
  if (ProjectOpen) {
    add(CurrentProject.projectfile);
    add(ProjectDataFile);
    add(ProjectTrackFile);
  }
  add(SettingsFileName);
  return held;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code e1, e2, e3;
  // The normalized names are compared first, since equivalent can only match files that exist. The
  // error codes turn a failing lookup into a result instead of an exception.
  if (std::filesystem::absolute(a, e1).lexically_normal() == std::filesystem::absolute(b, e2).lexically_normal())
    return true;
  return std::filesystem::equivalent(a, b, e3);
}

bool IsHeldFile(const std::string& path) {
  for (const std::string& file : HeldFiles())
    if (SameFile(file, path)) return true;
  return false;
}
