// Loading a ship's log of 5,000 days and 20,000 notes, its day tree and the
// relink after a change (goal: each well under a second).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"
#include "records/LogbookTree.h"

namespace {

// Writes a generated ship's log to a temporary file once and returns its path, so the benchmarks
// share the same data. Loading and day grouping only read that file; the relink benchmark rewrites
// its log and therefore works on a copy. Each day gets four notes with the same date, at 8, 9, 10
// and 11 o'clock. Note ids continue across days: the first day has 1 to 4, the second 5 to 8, and
// the last ends at 20000.
const std::string& LogFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/zorvant_bench_logXXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    const std::string file = tmpl;
    TShipslogClass days(false, file);
    TLogNoteClass notes(false, file);
    TDateTime start = 0;
    dt::TryEncodeDate(2000, 1, 1, start);
    for (int32_t i = 0; i < 5000; ++i) {
      TShipslogRec d;
      ClearShipslogRec(d);
      d.Id = i + 1;
      d.day = start + i;
      d.departure = "Harlingen";
      d.destination = "Terschelling";
      d.remarks = "Wind NW 4\r\nrain at noon";
      d.diesel = 12.5;
      days.Add(d);
      for (int32_t k = 0; k < 4; ++k) {
        TLogNoteRec n;
        ClearLogNoteRec(n);
        n.Id = i * 4 + k + 1;
        n.noteday = d.day;
        n.notetime = (8 + k) / 24.0;
        n.note = "course change";
        n.log = 1000 + i;
        notes.Add(n);
      }
    }
    SaveShipsLog(days, notes);
    return file;
  }();
  return path;
}

void LoadShipsLog(benchmark::State& state) {
  const std::string& file = LogFile();
  for (auto _ : state) {
    TShipslogClass days(true, file);
    TLogNoteClass notes(true, file);
    benchmark::DoNotOptimize(days.Count + notes.Count);
    // Checks the counts on each pass, so a partial load is reported as an error and not as a fast
    // time.
    if (days.Count != 5000 || notes.Count != 20000) state.SkipWithError("ship's log did not load whole");
  }
}
BENCHMARK(LoadShipsLog)->Unit(benchmark::kMillisecond);

// The day tree of the ship's log window over 5,000 days.
void GroupDayTree(benchmark::State& state) {
  // Loaded outside the loop, so only the grouping is timed.
  TShipslogClass days(true, LogFile());
  for (auto _ : state) {
    const std::vector<DayTreeYear> tree = GroupDays(days);
    benchmark::DoNotOptimize(tree.size());
  }
}
BENCHMARK(GroupDayTree)->Unit(benchmark::kMillisecond);

// Every day or note change rewrites the log and relinks 20,000 notes to 5,000 days.
void RelinkWholeLog(benchmark::State& state) {
  char tmpl[] = "/tmp/zorvant_bench_relinkXXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  // Taken after mkstemp, which writes the final name into tmpl; the descriptor is closed because
  // the log classes work by file name.
  const std::string copy = tmpl;
  {
    TShipslogClass days(true, LogFile());
    TLogNoteClass notes(true, LogFile());
    // Both stores are pointed at the copy before saving, so the shared log stays as it was for the
    // other benchmarks.
    days.FileName = copy;
    notes.FileName = copy;
    SaveShipsLog(days, notes);
  }
  // RelinkShipsLog takes no arguments, so the log is set up in the global stores first, loaded
  // from the copy.
  LogbookDays = std::make_unique<TShipslogClass>(true, copy);
  LogbookNotes = std::make_unique<TLogNoteClass>(true, copy);
  for (auto _ : state) {
    if (!RelinkShipsLog()) state.SkipWithError("ship's log not written");
  }
  // Empties the global stores before their file is deleted, leaving no log behind for later code
  // in the process.
  LogbookDays.reset();
  LogbookNotes.reset();
  std::remove(copy.c_str());
}
BENCHMARK(RelinkWholeLog)->Unit(benchmark::kMillisecond);

}  // namespace
