// Load and save speed of the track file and the data file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/NumText.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {
// Times reading and writing of the track and data files, the joining of chart lines, and the GPX
// and KML imports. Each benchmark first generates its input file under a fixed name in the
// temporary folder, loops over it, and removes it at the end; benchmarks that share a name
// therefore rely on running one after another. The item and byte totals are set after the loop,
// when the number of passes is known, and turn the times into rates.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("zorvant-bench-" + name)).string();
}

std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

// A track of n points, one every 10 s from 2023-03-01.
std::string MakeTrackFile(int n) {
  TTrackPointClass t(false, TempPath("track.TRC"));
  for (int i = 0; i < n; ++i) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = i + 1;
    const int secs = i * 10;
    const int day = 1 + secs / 86400;
    const int s = secs % 86400;
    // Built from s, the second within the day: i = 8640 is 86400 seconds on, so it reads "000000"
    // again with the next day's date.
    p.TimeText = Two(s / 3600) + Two(s / 60 % 60) + Two(s % 60);
    p.DateText = Two(day % 28 + 1) + Two(3 + day / 28) + "2023";
    p.Pos = PositionRec{"52" + Two(i % 60) + ".123", 'N', "004" + Two(i / 60 % 60) + ".456", 'E'};
    p.Cog = 90;
    p.Sog = 5;
    t.Add(p);
  }
  t.SaveToFile();
  // The name is taken from the store, so the caller opens exactly the file that was saved.
  return t.FileName;
}

void BM_TrackLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = MakeTrackFile(n);
  for (auto _ : state) {
    // With true the constructor itself reads the file, so this one line is the load being
    // measured; MakeTrackFile passes false to start empty.
    TTrackPointClass t(true, path);
    benchmark::DoNotOptimize(t.Count);
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::remove(path.c_str());
}
BENCHMARK(BM_TrackLoad)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_TrackSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = MakeTrackFile(n);
  // Loaded once before the clock starts; every pass then writes the same points to the same file.
  TTrackPointClass t(true, path);
  for (auto _ : state) benchmark::DoNotOptimize(t.SaveToFile());
  state.SetItemsProcessed(state.iterations() * n);
  std::remove(path.c_str());
}
BENCHMARK(BM_TrackSave)->Arg(200000)->Unit(benchmark::kMillisecond);

// A chart file of n points and n / 10 lines of 11 points each, joined end to end.
std::string MakeChartFile(int n) {
  const std::string path = TempPath("chart.CHT");
  // A file left by an interrupted run must not be there when the new one is saved.
  std::remove(path.c_str());
  // Points and lines go into one file, so both stores carry the same path. The third argument is 1
  // here and wherever the file is read back.
  TWayPointClass p(false, path, 1);
  TRouteClass l(false, path, 1);
  for (int i = 1; i <= n; ++i) {
    TWayPointRec w;
    w.Number = i;
    w.Data.Name = DefaultPointName(i);
    w.Data.Pos = PositionRec{"52" + Two(i % 60) + ".123", 'N', "004" + Two(i / 60 % 60) + ".456", 'E'};
    p.Add(w);
  }
  for (int k = 0; k < n / 10; ++k) {
    TRouteRec r;
    r.Number = k + 1;
    r.Name = RouteNumberName(k + 1);
    r.Points = std::make_unique<TIntList>();
    for (int j = 0; j <= 10; ++j) r.Points->Add(j + 1, std::min(n, k * 10 + j + 1));
    l.Add(r);
  }
  SaveDataFile(path, p, l);
  return path;
}

void BM_DataFileLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = MakeChartFile(n);
  for (auto _ : state) {
    TWayPointClass p(true, path, 1);
    // The lines come from the same path as the points, so one pass covers opening the file for
    // both stores.
    TRouteClass l(true, path, 1);
    benchmark::DoNotOptimize(p.Count + l.Count);
  }
  // Points and lines both count as items: 100,000 + 10,000 for each pass.
  state.SetItemsProcessed(state.iterations() * (n + n / 10));
  std::remove(path.c_str());
}
BENCHMARK(BM_DataFileLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DataFileSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = MakeChartFile(n);
  TWayPointClass p(true, path, 1);
  TRouteClass l(true, path, 1);
  for (auto _ : state) benchmark::DoNotOptimize(SaveDataFile(path, p, l));
  state.SetItemsProcessed(state.iterations() * (n + n / 10));
  std::remove(path.c_str());
}
BENCHMARK(BM_DataFileSave)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompressChartLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  // MakeChartFile makes one line for every ten points, so ten times the wanted number of lines is
  // asked for.
  const std::string path = MakeChartFile(lines * 10);
  TRouteClass source(true, path, 1);
  for (auto _ : state) {
    state.PauseTiming();
    // The compression works on a fresh copy each time; without it the second pass would be given
    // lines already joined.
    auto l = std::make_unique<TRouteClass>(false, "", 1);
    // Follows the store's own chain from Oldest through Newer until null, which keeps the lines in
    // their loaded order, each one beginning at its predecessor's end.
    for (TRouteRec* r = source.Oldest; r; r = r->Newer) l->Add(*r);
    state.ResumeTiming();
    // The unique_ptr is passed by reference, as it cannot be copied, so the callee may alter the
    // store or replace it; l is not used again afterwards.
    benchmark::DoNotOptimize(CompressChartLines(nullptr, l, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * lines);
  std::remove(path.c_str());
}
BENCHMARK(BM_CompressChartLines)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GpxTrackImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = TempPath("track.gpx");
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n";
  for (int i = 0; i < n; ++i) {
    const int s = i % 86400;
    // The index is appended as plain digits, so 5 and 50 both mean 52.5, while all values stay
    // between 52 and 53. Times advance by one second; 50,000 points end at 13:53:19 on the first
    // day.
    gpx += "<trkpt lat=\"52." + num::FormatInt(i) + "\" lon=\"4." + num::FormatInt(i) + "\"><time>2023-03-" +
           Two(1 + i / 86400) + "T" + Two(s / 3600) + ":" + Two(s / 60 % 60) + ":" + Two(s % 60) +
           "Z</time><speed>2.5</speed></trkpt>\n";
  }
  gpx += "</trkseg></trk>\n</gpx>\n";
  tf::SaveFileAtomic(path, gpx);
  for (auto _ : state) {
    // A new empty track for each pass, so that no import adds to the points of the one before.
    CurrentTrack = std::make_unique<TTrackPointClass>(false, "x.TRC");
    // The last flag is the one set for tracks, where BM_GpxLongNameImport sets the first for
    // waypoints.
    ImportGpx(path, false, false, true);
    benchmark::DoNotOptimize(CurrentTrack->Count);
  }
  CurrentTrack.reset();
  state.SetItemsProcessed(state.iterations() * n);
  std::remove(path.c_str());
}
BENCHMARK(BM_GpxTrackImport)->Arg(50000)->Unit(benchmark::kMillisecond);

// One waypoint whose name (and comment) is a text of the given size: only six
// (and 22) characters are kept, so a long one should cost about the parse.
void BM_GpxLongNameImport(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string path = TempPath("name.gpx");
  const std::string text(n, 'N');
  tf::SaveFileAtomic(path, "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<wpt lat=\"52.5\" lon=\"4.5\"><name>" +
                               text + "</name><cmt>" + text + "</cmt></wpt>\n</gpx>\n");
  for (auto _ : state) {
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "x.WQD", 0);
    ImportGpx(path, true, false, false);
    benchmark::DoNotOptimize(CurrentWaypoints->Count);
  }
  CurrentWaypoints.reset();
  // Name and comment hold n bytes each, hence 2 * n; the surrounding markup is not counted.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * n));
  std::remove(path.c_str());
}
// Size 6 is the baseline, a name kept whole. 50 << 20 is 52,428,800 bytes, and as the text occurs
// twice the file exceeds 100 MB.
BENCHMARK(BM_GpxLongNameImport)->Arg(6)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

void BM_KmlCoastlineImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = TempPath("coast.kml");
  std::string kml =
      "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString><coordinates>\n";
  // KML writes longitude before latitude, the reverse of the attribute order in the GPX text
  // above. All n points belong to a single line string.
  for (int i = 0; i < n; ++i) kml += "4." + num::FormatInt(i) + ",52." + num::FormatInt(i) + ",0\n";
  kml += "</coordinates></LineString></Placemark></kml>\n";
  tf::SaveFileAtomic(path, kml);
  for (auto _ : state) {
    // The import needs both stores, since a line holds only references to points; both start empty
    // so that passes do not pile up.
    ChartPoints = std::make_unique<TWayPointClass>(false, "c.CHT", 1);
    ChartLines = std::make_unique<TRouteClass>(false, "c.CHT", 1);
    ImportKml(path, 1);
    benchmark::DoNotOptimize(ChartLines->Count);
  }
  ChartPoints.reset();
  ChartLines.reset();
  state.SetItemsProcessed(state.iterations() * n);
  std::remove(path.c_str());
}
BENCHMARK(BM_KmlCoastlineImport)->Arg(50000)->Unit(benchmark::kMillisecond);
}  // namespace
