// The start-up sequence over a large last project: 10,000 waypoints, 1,000
// routes, a 200,000-point track, a 40-record 200 x 200 forecast and a
// 50,000-point wind farm; the window is a view that does nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GribLoad.h"
#include "shell/Startup.h"

namespace {

// Writes a program folder with project, track, chart and forecast files, then times
// StartupSequence loading it. MakeProgramFolder runs once before the timed loop, and its helpers
// generate data that depends only on an index, so every run loads the same content. The settings
// file ties the folder together by naming the project to open. Each pass frees the global stores,
// creates and runs a sequence, and checks the outcome through ProjectOpen and GribAvailable.
std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

// Latitude minutes step with every point and longitude minutes with every 60th, so positions
// repeat after 3600 points; 61 gives "5201.123" and "00401.456".
PositionRec Pos(int i) { return PositionRec{"52" + Two(i % 60) + ".123", 'N', "004" + Two(i / 60 % 60) + ".456", 'E'}; }

void MakePoints(TWayPointClass& p, int n) {
  for (int i = 1; i <= n; ++i) {
    TWayPointRec w;
    w.Number = i;
    w.Data.Name = DefaultPointName(i);
    w.Data.Pos = Pos(i);
    p.Add(w);
  }
}

// Routes or lines of eleven points each, numbered from 1.
void MakeRoutes(TRouteClass& r, int n, int points) {
  for (int k = 0; k < n; ++k) {
    TRouteRec route;
    route.Number = k + 1;
    route.Name = RouteNumberName(k + 1);
    route.Points = std::make_unique<TIntList>();
    // Each route starts where the one before ended: 1 to 11, then 11 to 21. With 1000 routes over
    // 10,000 points the modulo turns the very last reference, 10001, into 1.
    for (int j = 0; j <= 10; ++j) route.Points->Add(j + 1, (k * 10 + j) % points + 1);
    r.Add(route);
  }
}

void MakeTrack(const std::string& path, int n) {
  TTrackPointClass t(false, path);
  for (int i = 0; i < n; ++i) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = i + 1;
    const int secs = i * 10;
    const int day = 1 + secs / 86400;
    const int s = secs % 86400;
    p.TimeText = Two(s / 3600) + Two(s / 60 % 60) + Two(s % 60);
    // Months count 28 days here: day 27 gives "28" in month "03", day 28 gives "01" in month "04".
    // The 200,000 points end on day 24, still in the first month.
    p.DateText = Two(day % 28 + 1) + Two(3 + day / 28) + "2023";
    p.Pos = Pos(i);
    p.Cog = 90;
    p.Sog = 5;
    t.Add(p);
  }
  t.SaveToFile();
}

void MakeForecast(const std::string& folder) {
  const int nx = 200, ny = 200, times = 20;
  std::string ini = "[grib]\r\nconst=1\r\nnrec=" + std::to_string(2 * times) + "\r\n[records]\r\n";
  std::string dump;
  int key = 1;
  for (int t = 0; t < times; ++t) {
    for (const char* desc : {"u wind [m/s]", "v wind [m/s]"}) {
      // The grid size is spelled out here and in the dump header, not taken from nx and ny, so all
      // of them must change together. The corners fit 200 values 0.1 apart: 60.0 - 199 * 0.1 =
      // 40.1.
      ini += std::to_string(key++) + "=" + std::to_string(6 * t) +
             "hr fcst:@200@200@60.000000@40.100000@-10.000000@9.900000@2024060112@" + desc + "\r\n";
      dump += "200 200\r\n";
      // Values climb from -10 to 9.95 in steps of 0.05 and start again after 400, which is every
      // two rows.
      for (int k = 0; k < nx * ny; ++k) dump += num::FormatGeneral((k % 400) * 0.05 - 10, 6) + "\r\n";
    }
  }
  tf::SaveFileAtomic(folder + "ZORVANT_grib.INI", ini);
  tf::SaveFileAtomic(folder + "ZORVANT_grib.dat", dump);
}

std::string MakeProgramFolder() {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/bench_startup/";
  // Clears what an interrupted run may have left, so the folder holds just the files written
  // below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "database");
  std::filesystem::create_directories(dir + "charts");
  std::filesystem::create_directories(dir + "GRIBDATA");
  paths::SetProgramDir(dir);

  const std::string data = dir + "database/big.WQD";
  {
    TWayPointClass points(false, data, 0);
    TRouteClass routes(false, data, 0);
    MakePoints(points, 10000);
    MakeRoutes(routes, 1000, 10000);
    SaveDataFile(data, points, routes);
  }
  MakeTrack(dir + "database/big.TRC", 200000);
  tf::SaveFileAtomic(dir + "database/big.gpr", "[projectdata]\r\nname=big\r\nstartup=-1\r\n");
  {
    const std::string farm = dir + "windfarm.cht";
    TWayPointClass points(false, farm, 1);
    TRouteClass lines(false, farm, 1);
    MakePoints(points, 50000);
    MakeRoutes(lines, 5000, 50000);
    SaveDataFile(farm, points, lines);
  }
  MakeForecast(dir);
  // A converter of the build's size makes the forecast count.
  GribConverterFile = dir + "aeolyx";
  tf::SaveFileAtomic(GribConverterFile, "");
  // Grows the empty file to the expected size without writing data, so the file has to exist
  // first. A failure is ignored here and left to the GribAvailable check in BM_Startup.
  if (AeolyxBuildSize > 0 && ::truncate(GribConverterFile.c_str(), AeolyxBuildSize) != 0) {}
  tf::SaveFileAtomic(OwnSettingsFile(),
                     "[QL880]\r\nwwwAutomat=0\r\nais_AutoActive=0\r\nopenlastproject=1\r\n"
                     "lastproject=" +
                         dir + "database/big.gpr\r\n");
  return dir;
}

void BM_Startup(benchmark::State& state) {
  const std::string dir = MakeProgramFolder();
  StartupView view;
  for (auto _ : state) {
    FreeGlobalStores();
    // Cleared so that the check below sees this pass's load and not the last one's.
    ProjectOpen = false;
    StartupSequence s(view, {}, "");
    s.Create();
    const StartupResult r = s.Run();
    benchmark::DoNotOptimize(r.LastStep);
    // A start that loads nothing would be fast and look like a gain, so it is reported as an error
    // instead.
    if (!ProjectOpen || !GribAvailable) state.SkipWithError("the last project or the forecast was not loaded");
  }
  FreeGlobalStores();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

}  // namespace
