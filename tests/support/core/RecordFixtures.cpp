/*
 * Builds waypoints, routes, track fixes and ship's log days for tests. The small builders take
 * their values from the caller, the Random ones draw from the caller's generator, and LogSeason
 * computes its fields from running numbers. The order of draws is therefore part of the random
 * data: an added or moved rng call changes what a seed yields from there on. LogSeason uses no
 * randomness, so filling two pairs of stores alike gives records that DayDiffs and NoteDiffs can
 * compare field by field.
 */
#include "RecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/NumText.h"
#include "core/Readfile.h"
#include "core/RecordRules.h"

namespace fixture {

// The stores live outside this object: the constructor replaces them and the destructor leaves
// them null instead of putting earlier ones back, so two of these must not overlap in scope.
ProjectStores::ProjectStores() {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
}

ProjectStores::~ProjectStores() {
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
}

TWayPointRec Point(int32_t n, const std::string& name, const std::string& lat, const std::string& lon, char icon,
                   const std::string& comment) {
  TWayPointRec w;
  w.Number = n;
  w.Data.Name = name;
  w.Data.Pos = PositionRec{lat, 'N', lon, 'E'};
  w.Data.Icon = icon;
  w.Data.Comment = comment;
  w.Data.ChartDatum = 1;
  return w;
}

TDateTime Moment(const char* timeDate, double extraSeconds) {
  TDateTime t = 0;
  EXPECT_TRUE(TryTimeDateText(timeDate, t)) << timeDate;
  // A TDateTime counts days, so 43200 extra seconds add 0.5.
  return t + extraSeconds / 86400.0;
}

TRouteRec Route(int32_t n, const std::string& name, TDateTime when, const std::vector<int32_t>& points) {
  TRouteRec r;
  r.Number = n;
  r.Name = name;
  r.When = when;
  r.Speed = 5;
  r.Points = std::make_unique<TIntList>();
  int32_t k = 0;
  // Keys run from 1 without gaps, in travel order, which is how PointsOf walks them.
  for (int32_t v : points) r.Points->Add(++k, v);
  return r;
}

std::vector<int32_t> PointsOf(const TRouteRec* r) {
  std::vector<int32_t> out;
  // A null route or one without a list gives an empty result, so a test can compare without
  // checking first.
  if (r == nullptr || !r->Points) return out;
  for (int32_t k = 1; k <= r->Points->MaxKey(); ++k)
    if (const IntListNode* n = r->Points->FindKey(k)) out.push_back(n->Value);
  return out;
}

namespace {
// A sound position of random digits, as the data file writes one.
PositionRec RandomPosition(std::mt19937& rng) {
  // Fixed widths keep the digits in their columns: latitude draws of 5, 7 and 42 give "0507.042".
  // Degrees stay below 90 and 180 and minutes below 60, so the poles and the 180th meridian are
  // not reached.
  auto digits = [&](int32_t value, int32_t width) { return ZeroPad(num::FormatInt(value), width); };
  PositionRec p;
  p.Lat = digits(rng() % 90, 2) + digits(rng() % 60, 2) + "." + digits(rng() % 1000, 3);
  p.Lon = digits(rng() % 180, 3) + digits(rng() % 60, 2) + "." + digits(rng() % 1000, 3);
  p.NS = rng() % 2 ? 'N' : 'S';
  p.EW = rng() % 2 ? 'E' : 'W';
  return p;
}

// Points numbered 1..n: each filled by fill (given the points kept so far),
// given a random icon and datum, and kept where its name is new and not empty.
template <class Fill>
std::vector<TWayPointRec> DistinctPoints(std::mt19937& rng, int32_t n, Fill fill) {
  std::vector<TWayPointRec> points;
  std::set<std::string> names;
  // Runs until n points are kept, so fill must be able to yield n different names or the loop does
  // not end.
  while (static_cast<int32_t>(points.size()) < n) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = static_cast<int32_t>(points.size()) + 1;
    fill(w, points);
    // Icon and datum are set after fill and override what it put there.
    w.Data.Icon = static_cast<char>('0' + rng() % 10);
    // The cast comes before the subtraction, so the result is -1, 0 or 1 and does not wrap as
    // unsigned.
    w.Data.ChartDatum = static_cast<int32_t>(rng() % 3) - 1;
    // A rejected point is not stored, so the next try gets the same number and the numbering stays
    // without gaps.
    if (w.Data.Name.empty() || !names.insert(w.Data.Name).second) continue;
    points.push_back(w);
  }
  return points;
}
}  // namespace

std::vector<TWayPointRec> RandomStoredPoints(std::mt19937& rng, int32_t n) {
  // The alphabet is 32..126 and 160..255 without the double quote and "@", 189 bytes in all.
  std::string bytes;
  for (int b = 32; b < 256; ++b)
    if (b != 127 && (b < 128 || b > 159) && b != '"' && b != '@') bytes += static_cast<char>(b);
  auto text = [&](size_t maxLength) {
    std::string t;
    for (size_t k = 1 + rng() % maxLength; k > 0; --k) t += bytes[rng() % bytes.size()];
    return t;
  };
  return DistinctPoints(rng, n, [&](TWayPointRec& w, const std::vector<TWayPointRec>&) {
    // The stored rule is applied before DistinctPoints looks at the name, so names count as
    // distinct in the form they are kept in.
    w.Data.Name = rules::StoredName(text(6));
    // A comment the ASCII file keeps: no trailing "-" (its filler).
    w.Data.Comment = rules::StoredText(text(22));
    while (!w.Data.Comment.empty() && w.Data.Comment.back() == '-') w.Data.Comment.pop_back();
    w.Data.Pos = RandomPosition(rng);
  });
}

std::vector<TWayPointRec> RandomExchangePoints(std::mt19937& rng, int32_t n) {
  // 1 + 0..254 covers all byte values but zero.
  auto byte = [&] { return static_cast<char>(1 + rng() % 255); };
  auto text = [&](size_t length) {
    std::string t;
    for (size_t k = 0; k < length; ++k) t += byte();
    return t;
  };
  return DistinctPoints(rng, n, [&](TWayPointRec& w, const std::vector<TWayPointRec>& points) {
    std::string name = text(1 + rng() % 30);
    if (!points.empty() && rng() % 3 == 0) {
      // The first 6 or 20 characters of an earlier name, then others.
      const std::string& earlier = points[rng() % points.size()].Data.Name;
      // Names alike in their first 6 or 20 characters become equal when cut to that length. With a
      // cut of 6, "ABCDEFGH" gives "ABCDEF" plus 1 to 6 new bytes; with 20 it is too short, and
      // the fresh random name stays.
      const size_t cut = rng() % 2 ? 6 : 20;
      if (earlier.size() >= cut) name = earlier.substr(0, cut) + text(1 + rng() % 6);
    }
    w.Data.Name = rules::StoredName(name);
    switch (rng() % 4) {
      case 0: break;  // empty
      case 1: w.Data.Comment = std::string(1 + rng() % 21, '-'); break;
      default: {
        // Half of these draws ask for the full 22 characters, so the length limit is met often.
        // Trimming comes after the stored rule and may leave nothing.
        std::string c = rules::StoredText(text(rng() % 2 ? 22 : 1 + rng() % 22));
        while (!c.empty() && (c.back() == '-' || c.back() == ' ')) c.pop_back();
        while (!c.empty() && c.front() == ' ') c.erase(0, 1);
        w.Data.Comment = c;
      }
    }
    if (!points.empty() && rng() % 5 == 0) {
      w.Data.Pos = points[rng() % points.size()].Data.Pos;
    } else {
      w.Data.Pos = RandomPosition(rng);
    }
  });
}

std::vector<TRouteRec> RandomExchangeRoutes(std::mt19937& rng, int32_t count) {
  std::vector<TRouteRec> routes;
  // The list is built before the loop starts, so both random lengths are drawn ahead of the first
  // point number.
  for (int32_t length : {1, 2, 250, 2 + static_cast<int32_t>(rng() % 11), 2 + static_cast<int32_t>(rng() % 11)}) {
    std::vector<int32_t> numbers;
    // count is the divisor here and must be at least 1.
    for (int32_t k = 0; k < length; ++k) numbers.push_back(1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count)));
    const int32_t n = static_cast<int32_t>(routes.size()) + 1;
    // The two literals join to one "hhmmssddmmyyyy" text, noon on 1 June 2024; route n lies n
    // hours later, so the five run from 13:00 to 17:00.
    TRouteRec r = Route(n, RouteNumberName(n), Moment("120000" "01062024", 3600.0 * n), numbers);
    r.Upload = true;
    routes.push_back(std::move(r));
  }
  return routes;
}

TTrackPointRec Fix(int32_t id, const char* time, const char* date) {
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = id;
  p.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  // Time and date are stored as given, without the check Moment makes, so a test can pass
  // malformed texts.
  p.TimeText = time;
  p.DateText = date;
  return p;
}

TDateTime Day(int y, int m, int d) {
  TDateTime t = 0;
  EXPECT_TRUE(dt::TryEncodeDate(y, m, d, t));
  return t;
}

TDateTime Time(int h, int m, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(dt::TryEncodeTime(h, m, s, 0, t));
  return t;
}

namespace {
// One of the season's texts, its lines broken by the three line ends in turn.
std::string SeasonText(int32_t i, const char* head, size_t room) {
  // i decides the number of added lines (i % 4) and where both tables are entered. For i = 2 a
  // lone CR and "[LOGNOTE] 1" follow the head, then CR LF and the "Wind" line.
  static const char* kBreaks[] = {"\r\n", "\n", "\r"};
  static const char* kLines[] = {"# kein Kommentar", "; Zeile", "[LOGNOTE] 1", "Wind \"NW\" 4 's", "<&> 5\x80"};
  std::string t = std::string(head) + " \xF6" + std::to_string(i);
  for (int32_t k = 0; k < i % 4; ++k) t += kBreaks[(i + k) % 3] + std::string(kLines[(i + k) % 5]);
  // The cut counts bytes and may fall inside a line or between CR and LF.
  return t.substr(0, room);
}
}  // namespace

void LogSeason(TShipslogClass& days, TLogNoteClass& notes, int32_t dayCount, int32_t notesPerDay) {
  // Runs on across the days: with 3 notes a day, day 2 holds notes 4 to 6.
  int32_t noteId = 0;
  for (int32_t i = 1; i <= dayCount; ++i) {
    TShipslogRec d;
    ClearShipslogRec(d);
    d.Id = i;
    // Adding whole days crosses month ends by itself: day 31 is 1 May.
    d.day = Day(2024, 4, 1) + (i - 1);
    d.departure = SeasonText(i, "\xD6lhafen", 35);
    d.destination = i % 5 == 0 ? "" : "Terschelling";
    d.standardport = "Den Helder";
    d.HW = Time(i % 24, i % 60, 7);
    d.sunrise = Time(5, 30, i % 60);
    d.sunset = Time(21, i % 60, 0);
    // Runs from 0.5 to 9.9 in steps of a tenth.
    d.diesel = (i % 95 + 5) / 10.0;
    // The four levels are shifted against each other, so within a day they all differ and two
    // swapped fields show up in DayDiffs.
    d.waterBB = static_cast<uint8_t>(i % 7);
    d.waterSB = static_cast<uint8_t>((i + 1) % 7);
    d.petroleum = static_cast<uint8_t>((i + 2) % 7);
    d.gas = static_cast<uint8_t>((i + 3) % 7);
    d.startbattery = static_cast<uint8_t>(i % 5);
    d.servicebattery = static_cast<uint8_t>((i + 1) % 5);
    d.enginehours = 1000 + i * 1.25;
    d.harbourdues = i % 3 == 0 ? 0 : (184 + 10 * i) / 10.0;
    // The last line is added after the cut, so remarks hold a line break even where i % 4 is 0.
    d.remarks = SeasonText(i, "Remark", 4000) + "\r\nzweite Zeile";
    d.weather = SeasonText(i + 1, "Wetter", 4000);
    d.food = SeasonText(i + 2, "K\xE4se", 4000);
    // Pictures fall on odd days and videos on multiples of 3, which covers all mixes: day 1 has a
    // picture, day 2 neither, day 3 both, day 6 a video.
    d.picture = i % 2 ? "IMG_" + std::to_string(1000 + i) : "";
    d.pictitle = i % 2 ? SeasonText(i, "Titel", 128) : "";
    d.video = i % 3 == 0 ? "MOV_" + std::to_string(i) : "";
    d.videotitle = i % 3 == 0 ? "Hafen \"Nord\"" : "";
    d.OnServer = 1;
    d.Flag2 = 0;
    days.Add(d);
    for (int32_t k = 0; k < notesPerDay; ++k) {
      TLogNoteRec n;
      ClearLogNoteRec(n);
      n.Id = ++noteId;
      n.noteday = d.day;
      // The hour is 6 + ((5 * k) % 18), within 6..23, and does not rise steadily: k = 3 gives 21,
      // k = 4 gives 8. k is also the second, so notesPerDay must not exceed 60.
      n.notetime = Time(6 + 5 * k % 18, (7 * k + i) % 60, k);
      n.notetype = static_cast<uint8_t>(k % 3);
      n.note = SeasonText(noteId, "Notiz", 65);
      n.id_waypoint = k % 2 ? "WP \xF6" + std::to_string(k) : "";
      n.heading = (noteId * 37) % 360;
      n.barometer = 990 + noteId % 40;
      n.winddire = (noteId * 11) % 360;
      n.tidaldire = (noteId * 13) % 360;
      n.log = 100 + noteId * 2.25;
      n.speed = (noteId % 99) / 10.0;
      n.depth = (noteId % 500) / 10.0;
      n.windspeed = (noteId % 90) / 10.0;
      n.tidalspeed = (noteId % 30) / 10.0;
      n.foresail = static_cast<uint8_t>(noteId % 5);
      n.mainsail = static_cast<uint8_t>((noteId + 2) % 5);
      // Just the second note of a day has a picture, so a season with one note a day has no note
      // pictures.
      n.picture = k == 1 ? "IMG_N" + std::to_string(noteId) : "";
      n.pictitle = k == 1 ? "Boje 'rot'" : "";
      n.OnServer = 1;
      n.Flag2 = 0;
      notes.Add(n);
    }
  }
}

namespace {
template <class T>
void Differs(std::vector<std::string>& out, const char* name, const T& a, const T& b) {
  // Compares exactly, with no tolerance for floating-point fields, and needs no more than
  // operator== of the type.
  if (!(a == b)) out.push_back(name);
}
}  // namespace

// Expects locals named out, a and b; #f turns the field into the name that is reported.
#define ZV_FIELD(f) Differs(out, #f, a.f, b.f)
// The fields are listed by hand, so one added to the record goes uncompared until it gets a line
// here.
std::vector<std::string> DayDiffs(const TShipslogRec& a, const TShipslogRec& b) {
  std::vector<std::string> out;
  ZV_FIELD(Id);
  ZV_FIELD(day);
  ZV_FIELD(departure);
  ZV_FIELD(destination);
  ZV_FIELD(standardport);
  ZV_FIELD(HW);
  ZV_FIELD(sunrise);
  ZV_FIELD(sunset);
  ZV_FIELD(diesel);
  ZV_FIELD(waterBB);
  ZV_FIELD(waterSB);
  ZV_FIELD(petroleum);
  ZV_FIELD(startbattery);
  ZV_FIELD(servicebattery);
  ZV_FIELD(gas);
  ZV_FIELD(enginehours);
  ZV_FIELD(harbourdues);
  ZV_FIELD(remarks);
  ZV_FIELD(weather);
  ZV_FIELD(picture);
  ZV_FIELD(pictitle);
  ZV_FIELD(video);
  ZV_FIELD(videotitle);
  ZV_FIELD(food);
  ZV_FIELD(OnServer);
  ZV_FIELD(Flag1);
  ZV_FIELD(Flag2);
  ZV_FIELD(Value);
  return out;
}

// Works as DayDiffs does: names come out in the order listed, and an empty result means that all
// listed fields are equal.
std::vector<std::string> NoteDiffs(const TLogNoteRec& a, const TLogNoteRec& b) {
  std::vector<std::string> out;
  ZV_FIELD(Id);
  ZV_FIELD(note);
  ZV_FIELD(id_waypoint);
  ZV_FIELD(noteday);
  ZV_FIELD(notetime);
  ZV_FIELD(notetype);
  ZV_FIELD(foresail);
  ZV_FIELD(mainsail);
  ZV_FIELD(heading);
  ZV_FIELD(barometer);
  ZV_FIELD(winddire);
  ZV_FIELD(tidaldire);
  ZV_FIELD(log);
  ZV_FIELD(depth);
  ZV_FIELD(speed);
  ZV_FIELD(windspeed);
  ZV_FIELD(tidalspeed);
  ZV_FIELD(picture);
  ZV_FIELD(pictitle);
  ZV_FIELD(video);
  ZV_FIELD(videotitle);
  ZV_FIELD(OnServer);
  ZV_FIELD(Flag1);
  ZV_FIELD(Flag2);
  ZV_FIELD(Value);
  return out;
}
#undef ZV_FIELD

}  // namespace fixture
