/*
 * Defines the program's shared constants, settings and log records, and runs the release of the
 * global stores. Units add their release functions through RegisterFreeStep, and FreeGlobalStores
 * later calls them sorted by order number.
 */
#include "Datalib.h"

#include <algorithm>
#include <utility>
#include <vector>

const std::string ProgramVersionText = "Win95 .. Windows7 v1.4.4.26";
const std::string ReleaseDate = "18 Jun, 2016";
const std::string ReleaseNote = "TRACK record tweaks and AIS receiving improved";
const std::string ProgramTitle = "GPS Norvik QL880 interface";
const std::string ProgramName = "ZORVANT";
const std::string SqlDatabaseName = "shipslog";
const std::string SqlNotesTable = "notes";
const std::string SqlLogbookTable = "logbook";
const std::string SqlRouteTable = "route";
const std::string SqlWaypointTable = "waypoint";
const std::string SqlTrackTable = "track";
const std::string AlarmSoundFile = "ql880.wav";
const std::string AisAlarmSoundFile = "AISALARM.WAV";
const std::string SendLogName = "sendGPS.log";
const std::string ReceiveLogName = "receiveGPS.log";

double DefaultRouteSpeed = 5.0;
int32_t UseOldFileReader = 0;
int32_t MaxRoutePoints = 0;
bool ProjectOpen = false;
std::string ProjectDataFile;
std::string ProjectTrackFile;
std::string StartWithLastProject;
std::string LastProjectFile;
bool LineChartOpen = false;
std::string LineChartFile;
int32_t LineChartZoom = 0;
double LineChartLat = 0;
double LineChartLon = 0;
ShowFlagsRec LineChartShowFlags;
ShowFlagsRec MapShowFlags;
// These records start closed with a null handle, so log lines are skipped until the matching open
// call succeeds.
MyFileRec SendLogFile;
MyFileRec ReceiveLogFile;
MyFileRec GpxImportFile;
int32_t StoredSailPlan = 0;
std::string WorkingDir;
std::string ChartDir;
std::string SettingsFileName;
int32_t TestMode = 0;
int32_t MySqlServerId = 0;
bool GribAvailable = false;
bool GribLabelRefresh = false;
int32_t CleanGrib = 0;
const char* const DefaultGribServerHost = "grib.zorvant.invalid";
std::string GribServerHost = DefaultGribServerHost;
std::string WindFarmFile;
std::string RigsFile;

namespace {
// The list is created on first use, so a static initialiser in another unit can register before
// this unit's own globals are set up.
std::vector<std::pair<int, FreeStep>>& Steps() {
  static std::vector<std::pair<int, FreeStep>> steps;
  return steps;
}
}  // namespace

// The constant result lets a call serve as the initialiser of a static variable.
bool RegisterFreeStep(int order, FreeStep step) {
  Steps().emplace_back(order, step);
  return true;
}

void FreeGlobalStores() {
  // Sorting a copy leaves the registered list untouched, so a second call runs the same steps
  // again. With the stable sort, order 30 runs before 180 whichever registered first, and equal
  // orders keep their registration order.
  auto steps = Steps();
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& s : steps) s.second();
}
