// Small records the store, merge and window tests build their cases from.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace fixture {

// Empty project stores (waypoints and routes) for a test's scope.
struct ProjectStores {
  ProjectStores();
  ~ProjectStores();
};

// A waypoint at lat N, lon E on datum 1.
TWayPointRec Point(int32_t n, const std::string& name, const std::string& lat, const std::string& lon, char icon = '1',
                   const std::string& comment = "");
// "hhmmssddmmyyyy" plus some seconds; a failed test for a text that is no moment.
TDateTime Moment(const char* timeDate, double extraSeconds = 0);
// A route at 5 knots over the numbered points.
TRouteRec Route(int32_t n, const std::string& name, TDateTime when, const std::vector<int32_t>& points);
// The point numbers of a route in their order.
std::vector<int32_t> PointsOf(const TRouteRec* r);
// Random points as the stored rule keeps them, within what the 6-character
// formats hold: names of 1..6 characters of any printable Windows-1252 byte
// (distinct, since the imports match by name), comments of up to 22 without
// a trailing "-" (the ASCII file's filler), sound positions, icons, datums.
std::vector<TWayPointRec> RandomStoredPoints(std::mt19937& rng, int32_t n);
// Random points for the exchange formats, as the stored rule keeps them:
// names of 1..30 characters of any byte 0x01..0xFF (distinct), a third of
// them sharing their first 6 or 20 characters with an earlier name;
// comments empty, of 1..21 dashes, or of up to 22 characters beginning with
// no blank and ending with no "-" (the GPX reader trims, the ASCII reader
// takes trailing dashes for its filler); one point in five at the place of
// an earlier one.
std::vector<TWayPointRec> RandomExchangePoints(std::mt19937& rng, int32_t n);
// Routes numbered from 1 over points 1..count: of 1, 2 and 250 points, then
// a few of 2..12; a number may repeat within a route.
std::vector<TRouteRec> RandomExchangeRoutes(std::mt19937& rng, int32_t count);
// A track fix at 52°30'N 4°30'E.
TTrackPointRec Fix(int32_t id, const char* time, const char* date);
// A date and a time of day; a failed test for one that does not exist.
TDateTime Day(int y, int m, int d);
TDateTime Time(int h, int m, int s);

// A season of the ship's log from 2024-04-01 on: days numbered 1..days, each
// with notesPerDay notes numbered on from 1. Texts hold "\xF6", "\x80", both
// quote kinds, "<&>", lines that start with "#", ";" or "[LOGNOTE] 1", and
// CR LF, LF and lone CR line breaks; numbers and levels fit the server's
// columns. The stores are empty before.
void LogSeason(TShipslogClass& days, TLogNoteClass& notes, int32_t dayCount, int32_t notesPerDay);
// The names of the fields in which two days (two notes) differ, links and
// note lists aside.
std::vector<std::string> DayDiffs(const TShipslogRec& a, const TShipslogRec& b);
std::vector<std::string> NoteDiffs(const TLogNoteRec& a, const TLogNoteRec& b);

}  // namespace fixture
