#include "RecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/NumText.h"
#include "core/Readfile.h"
#include "core/RecordRules.h"

namespace fixture {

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
  for (int32_t v : points) r.Points->Add(++k, v);
  return r;
}

std::vector<int32_t> PointsOf(const TRouteRec* r) {
  std::vector<int32_t> out;
  if (r == nullptr || !r->Points) return out;
  for (int32_t k = 1; k <= r->Points->MaxKey(); ++k)
    if (const IntListNode* n = r->Points->FindKey(k)) out.push_back(n->Value);
  return out;
}

namespace {
// A sound position of random digits, as the data file writes one.
PositionRec RandomPosition(std::mt19937& rng) {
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
  while (static_cast<int32_t>(points.size()) < n) {
    TWayPointRec w;
    ClearWaypoint(w);
    w.Number = static_cast<int32_t>(points.size()) + 1;
    fill(w, points);
    w.Data.Icon = static_cast<char>('0' + rng() % 10);
    w.Data.ChartDatum = static_cast<int32_t>(rng() % 3) - 1;
    if (w.Data.Name.empty() || !names.insert(w.Data.Name).second) continue;
    points.push_back(w);
  }
  return points;
}
}  // namespace

std::vector<TWayPointRec> RandomStoredPoints(std::mt19937& rng, int32_t n) {
  std::string bytes;
  for (int b = 32; b < 256; ++b)
    if (b != 127 && (b < 128 || b > 159) && b != '"' && b != '@') bytes += static_cast<char>(b);
  auto text = [&](size_t maxLength) {
    std::string t;
    for (size_t k = 1 + rng() % maxLength; k > 0; --k) t += bytes[rng() % bytes.size()];
    return t;
  };
  return DistinctPoints(rng, n, [&](TWayPointRec& w, const std::vector<TWayPointRec>&) {
    w.Data.Name = rules::StoredName(text(6));
    // A comment the ASCII file keeps: no trailing "-" (its filler).
    w.Data.Comment = rules::StoredText(text(22));
    while (!w.Data.Comment.empty() && w.Data.Comment.back() == '-') w.Data.Comment.pop_back();
    w.Data.Pos = RandomPosition(rng);
  });
}

std::vector<TWayPointRec> RandomExchangePoints(std::mt19937& rng, int32_t n) {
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
      const size_t cut = rng() % 2 ? 6 : 20;
      if (earlier.size() >= cut) name = earlier.substr(0, cut) + text(1 + rng() % 6);
    }
    w.Data.Name = rules::StoredName(name);
    switch (rng() % 4) {
      case 0: break;  // empty
      case 1: w.Data.Comment = std::string(1 + rng() % 21, '-'); break;
      default: {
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
  for (int32_t length : {1, 2, 250, 2 + static_cast<int32_t>(rng() % 11), 2 + static_cast<int32_t>(rng() % 11)}) {
    std::vector<int32_t> numbers;
    for (int32_t k = 0; k < length; ++k) numbers.push_back(1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count)));
    const int32_t n = static_cast<int32_t>(routes.size()) + 1;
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

}  // namespace fixture
