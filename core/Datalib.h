// The records that several parts of the program share, and the single
// instances of them and of the record stores the whole program works on.
// Store globals are null until their owner creates them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A text file kept open across calls.
struct MyFileRec {
  std::string Name;
  std::FILE* File = nullptr;
  bool Open = false;
};

// Constants.
extern const std::string ProgramVersionText;
extern const std::string ReleaseDate;
extern const std::string ReleaseNote;
extern const std::string ProgramTitle;
extern const std::string ProgramName;
extern const std::string SqlDatabaseName;
extern const std::string SqlNotesTable;
extern const std::string SqlLogbookTable;
extern const std::string SqlRouteTable;
extern const std::string SqlWaypointTable;
extern const std::string SqlTrackTable;
extern const std::string AlarmSoundFile;
extern const std::string AisAlarmSoundFile;
extern const std::string SendLogName;
extern const std::string ReceiveLogName;

// Settings and state.
extern double DefaultRouteSpeed;
extern int32_t UseOldFileReader;
extern int32_t MaxRoutePoints;
extern bool ProjectOpen;
extern std::string ProjectDataFile;
extern std::string ProjectTrackFile;
extern std::string StartWithLastProject;
extern std::string LastProjectFile;
extern bool LineChartOpen;
extern std::string LineChartFile;
extern int32_t LineChartZoom;
extern double LineChartLat;
extern double LineChartLon;

// Layers shown on a chart.
struct ShowFlagsRec {
  bool Waypoints = false;
  bool Names = false;
  bool Track = false;
  bool Grib = false;
};
extern ShowFlagsRec LineChartShowFlags;
extern ShowFlagsRec MapShowFlags;

extern MyFileRec SendLogFile;
extern MyFileRec ReceiveLogFile;
extern MyFileRec GpxImportFile;
extern int32_t StoredSailPlan;
extern std::string WorkingDir;
extern std::string ChartDir;
extern std::string SettingsFileName;
extern int32_t TestMode;
extern int32_t MySqlServerId;
extern bool GribAvailable;
extern bool GribLabelRefresh;
extern int32_t CleanGrib;
// The GRIB file server: a host, optionally with a port or an "http://" or
// "https://" prefix; key "gribserver" of the settings.
extern const char* const DefaultGribServerHost;
extern std::string GribServerHost;
extern std::string WindFarmFile;
extern std::string RigsFile;

// Frees the global stores in their fixed order and resets each to null.
void FreeGlobalStores();

// Registers a step of FreeGlobalStores: each store unit adds the release of
// its globals at its fixed position (order) when it is linked in.
using FreeStep = void (*)();
bool RegisterFreeStep(int order, FreeStep step);

// Positions of the stores in the release order.
enum FreeOrder : int {
  FreeCurrentWaypoints = 10,
  FreeCurrentRoutes = 20,
  FreeChartPoints = 30,
  FreeChartLines = 40,
  FreeCurrentTrack = 50,
  FreeAisTargets = 60,
  FreeSparePoints = 70,
  FreeVisibleLines = 80,
  FreeCompressedLines = 90,
  FreeSecondAisTargets = 100,
  FreeForecastStore = 110,
  FreePolarRecords = 120,
  FreeWindFarmPoints = 130,
  FreeWindFarmLines = 140,
  FreeRigPoints = 150,
  FreeLogbookDays = 160,
  FreeLogbookNotes = 170,
  FreeSqlConnection = 180,
};
