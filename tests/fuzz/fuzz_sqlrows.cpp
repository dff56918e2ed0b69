// Server result rows into records. The input is a result: rows end with a
// line end, fields are separated by TABs, "\N" is NULL (an empty text). Every
// row is read as a waypoint (kept, so route rows find their points), then as
// a route, a track point, a log day and a log note.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "records/LogbookServer.h"

namespace {
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> row;
    size_t f = start;
    for (;;) {
      size_t tab = text.find('\t', f);
      if (tab == std::string::npos || tab > end) tab = end;
      std::string field = text.substr(f, tab - f);
      row.push_back(field == "\\N" ? std::string() : field);
      if (tab >= end) break;
      f = tab + 1;
    }
    rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  const std::vector<std::vector<std::string>> rows = Rows(std::string(reinterpret_cast<const char*>(data), size));
  TWayPointClass points(false, "", 0);
  for (const auto& row : rows) {
    TWayPointRec w;
    if (WaypointFromSqlRow(row, static_cast<int32_t>(row.size()), w) && points.NameIsFree(w.Data.Name))
      points.Add(w);
  }
  for (const auto& row : rows) {
    const int32_t n = static_cast<int32_t>(row.size());
    TRouteRec route;
    if (RouteFromSqlRow(row, n, route, &points)) RouteLength(route, &points);
    TRouteRec bare;
    RouteFromSqlRow(row, n - 1, bare, nullptr);
    TTrackPointRec point;
    TrackPointFromRow(row, n, point);
    TShipslogRec day;
    DayFromRow(row, day);
    TLogNoteRec note;
    NoteFromRow(row, note);
  }
  return 0;
}
