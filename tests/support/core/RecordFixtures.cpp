#include "RecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/Readfile.h"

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
