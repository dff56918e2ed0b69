/*
 * Builds small tracks from literal points, runs the summary, removal and distance functions on
 * them and compares the results with worked-out texts and numbers. Fill turns the literals into
 * stored points numbered from 1, so Ids can tell afterwards which ones survived a removal. The
 * summary tests read one record that holds the table rows, the totals and the chart values. The
 * last test swaps the global web map host and must put it back.
 */
#include "records/TrackSummary.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/NumText.h"
#include "core/Unitlib.h"
#include "core/dd_track.h"

namespace {

// The texts are borrowed pointers, so their owner must live until Fill has run. Positions are
// degrees and minutes, times hhmmss, dates ddmmyyyy; a point given without speed and course has 0
// for both.
struct Pt {
  const char* lat;
  const char* lon;
  const char* time;
  const char* date;
  double sog = 0;
  double cog = 0;
};

// Ids follow the order of the list, starting at 1. A failed ASSERT leaves only this helper, so the
// calling test would go on with a shorter track.
void Fill(TTrackPointClass& track, const std::vector<Pt>& points) {
  int32_t id = 0;
  for (const Pt& p : points) {
    TTrackPointRec r;
    r.Id = ++id;
    r.Pos = {p.lat, 'N', p.lon, 'E'};
    r.TimeText = p.time;
    r.DateText = p.date;
    r.Sog = p.sog;
    r.Cog = p.cog;
    ASSERT_TRUE(track.Add(r)) << p.time << " " << p.date;
  }
}

std::vector<int32_t> Ids(const TTrackPointClass& track) {
  std::vector<int32_t> ids;
  for (const TTrackPointRec* p = track.First; p; p = p->Later) ids.push_back(p->Id);
  return ids;
}

// The chart unit from the span between the earliest and the latest point.
TEST(TrackSummary, TimeUnitOfTheCharts) {
  // The spans are 1800 s, 47 hours and three days. The 47 hours (169200 s) cross midnight and
  // still count in hours.
  struct Case {
    std::vector<Pt> points;
    double unit;
    const char* title;
  } cases[] = {
      {{{"5200.000", "00400.000", "100000", "01062024", 1, 0}, {"5201.000", "00400.000", "103000", "01062024", 1, 0}},
       60,
       "minutes from start of recorded TRACK"},
      {{{"5200.000", "00400.000", "000000", "01062024", 1, 0}, {"5201.000", "00400.000", "230000", "02062024", 1, 0}},
       3600,
       "hours from start of recorded TRACK"},
      {{{"5200.000", "00400.000", "000000", "01062024", 1, 0}, {"5201.000", "00400.000", "000000", "04062024", 1, 0}},
       86400,
       "days from start of recorded TRACK"},
  };
  for (const Case& c : cases) {
    TTrackPointClass track(false, "");
    Fill(track, c.points);
    const TrackSummaryRec s = SummarizeTrack(track);
    EXPECT_EQ(s.UnitSeconds, c.unit);
    EXPECT_EQ(s.AxisTitle, c.title);
  }
  // Each unit starts exactly at its limit: hours at 3600 s, days only at two full days, 172800 s.
  // One second less keeps the smaller unit.
  EXPECT_EQ(TrackUnitSeconds(3599), 60);
  EXPECT_EQ(TrackUnitSeconds(3600), 3600);
  EXPECT_EQ(TrackUnitSeconds(172799), 3600);
  EXPECT_EQ(TrackUnitSeconds(172800), 86400);
}

TEST(TrackSummary, OneNauticalMileInTenMinutes) {
  TTrackPointClass track(false, "");
  // 0.998 minutes of latitude is 1 nm on the program's sphere.
  Fill(track, {{"5200.000", "00400.000", "120000", "01062024", 5.5, 12},
               {"5200.998", "00400.000", "121000", "01062024", 6.04, 359.6}});
  const TrackSummaryRec s = SummarizeTrack(track);
  ASSERT_EQ(s.Rows.size(), 2u);
  // Latest first, with its speed and course as every other point.
  EXPECT_EQ(s.Rows[0].Index, "2");
  EXPECT_EQ(s.Rows[0].Lat, LatDisplayText("5200.998") + " N");
  EXPECT_EQ(s.Rows[0].Lon, LonDisplayText("00400.000") + " E");
  EXPECT_EQ(s.Rows[0].Utc, "12:10:00");
  EXPECT_EQ(s.Rows[0].Date, "01-06-2024");
  // The speed is shown with one decimal, so 6.04 becomes 6.0. The course is rounded to whole
  // degrees, and 359.6 gives 360, not 0.
  EXPECT_EQ(s.Rows[0].Sog, "6.0");
  EXPECT_EQ(s.Rows[0].Cog, "360");
  EXPECT_EQ(s.Rows[1].Sog, "5.5");
  EXPECT_EQ(s.Rows[1].Cog, "12");
  EXPECT_EQ(s.Seconds, 600u);
  const std::string duration = DurationText(600);
  // The maximum comes from the legs, 1 nm in 600 s or 6.00 knots, not from the recorded 6.04.
  EXPECT_EQ(s.Totals, (std::vector<std::string>{"", "  TOTAL distance  : 1.00 n.m.", "  TOTAL time      : " + duration,
                                                "  AVERAGE speed   : 6.00 knots    MAXIMUM speed : 6.00 knots"}));
  EXPECT_EQ(s.Summary, " 1.00 nm in " + duration + "    [average 6.00 knots]  [max 6.00 knots]");
  // Charts have one value per leg, so two points give a single one, placed at the start of the
  // leg.
  ASSERT_EQ(s.Speed.size(), 1u);
  EXPECT_NEAR(s.Speed[0].Y, 6.0, 0.01);
  EXPECT_EQ(s.Speed[0].X, 0);
  // Sailed north: 360.
  EXPECT_NEAR(s.Course[0].Y, 360, 1e-6);
}

TEST(TrackSummary, LegsOfAThreePointTrack) {
  TTrackPointClass track(false, "");
  // Due east 1 nm in 10 minutes, then 20 minutes lying still.
  Fill(track, {{"0000.000", "00000.000", "100000", "01062024", 1, 1},
               {"0000.000", "00000.998", "101000", "01062024", 1, 1},
               {"0000.000", "00000.998", "103000", "01062024", 1, 1}});
  const TrackSummaryRec s = SummarizeTrack(track);
  ASSERT_EQ(s.Speed.size(), 2u);
  // The later leg comes first; x is the leg's earlier point in minutes.
  EXPECT_DOUBLE_EQ(s.Speed[0].X, 10);
  EXPECT_DOUBLE_EQ(s.Speed[0].Y, 0);
  EXPECT_DOUBLE_EQ(s.Speed[1].X, 0);
  EXPECT_NEAR(s.Speed[1].Y, 6.0, 0.01);
  // From the earlier to the later point: east is 90, not 270.
  EXPECT_NEAR(s.Course[1].Y, 90, 1e-6);
  EXPECT_NEAR(s.MaxSpeed, 6.0, 0.01);
  // The still leg adds time but no distance: 1 nm in half an hour averages 2.00 knots, while the
  // first leg alone sets the maximum of 6.00.
  EXPECT_EQ(s.Summary, " 1.00 nm in " + DurationText(1800) + "    [average 2.00 knots]  [max 6.00 knots]");
}

TEST(TrackSummary, LegWithoutTimeAndTrackWithoutDistance) {
  TTrackPointClass track(false, "");
  Fill(track, {{"5200.000", "00400.000", "120000", "01062024"}, {"5201.000", "00400.000", "121000", "01062024"}});
  // A time text that is no time: leg time 0, leg speed 0, no average.
  track.Last->TimeText = "12x000";
  TrackSummaryRec s = SummarizeTrack(track);
  EXPECT_EQ(s.Rows[0].Utc, "no signal");
  EXPECT_EQ(s.Speed[0].Y, 0);
  EXPECT_EQ(s.Seconds, 0u);
  // One line fewer than the four of a timed track, and the summary ends after the duration,
  // without the speeds in brackets.
  ASSERT_EQ(s.Totals.size(), 3u);
  EXPECT_EQ(s.Summary, " " + num::FormatFixed(s.Distance, 2) + " nm in " + DurationText(0));

  // Ten minutes pass here but the position stays the same; without distance there are neither
  // totals nor a summary.
  TTrackPointClass still(false, "");
  Fill(still, {{"5200.000", "00400.000", "120000", "01062024"}, {"5200.000", "00400.000", "121000", "01062024"}});
  s = SummarizeTrack(still);
  EXPECT_TRUE(s.Totals.empty());
  EXPECT_EQ(s.Summary, "");

  TTrackPointClass empty(false, "");
  s = SummarizeTrack(empty);
  EXPECT_TRUE(s.Rows.empty());
  EXPECT_TRUE(s.Speed.empty());
}

// The points keep pointers into the static strings, so a result is valid only until the next call.
// The strings are all added before the first pointer is taken, since a growing vector would move
// them. The index is the minute after 12:00, so n must not exceed 60.
std::vector<Pt> Points(int n, const std::vector<int>& idle) {
  static std::vector<std::string> times;
  times.clear();
  for (int i = 0; i < n; ++i) {
    const int m = i;
    times.push_back("12" + std::string(m < 10 ? "0" : "") + num::FormatInt(m) + "00");
  }
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) {
    // The idle numbers count from 1, like the ids Fill gives. All points share one position, so
    // only speed and course mark a point as idle.
    const bool still = std::find(idle.begin(), idle.end(), i + 1) != idle.end();
    pts.push_back({"5200.000", "00400.000", times[static_cast<size_t>(i)].c_str(), "01062024", still ? 0.0 : 3.0,
                   still ? 0.0 : 45.0});
  }
  return pts;
}

// Points 2, 4 and so on go, but the first and the last stay: of four points only 2 is removed, and
// of two points none.
TEST(TrackRemoval, EverySecondPoint) {
  struct Case {
    int n;
    std::vector<int32_t> left;
  } cases[] = {{5, {1, 3, 5}}, {2, {1, 2}}, {3, {1, 3}}, {4, {1, 3, 4}}};
  for (const Case& c : cases) {
    TTrackPointClass track(false, "");
    Fill(track, Points(c.n, {}));
    RemoveEverySecondPoint(track);
    EXPECT_EQ(Ids(track), c.left) << c.n;
  }
}

TEST(TrackRemoval, IdlePoints) {
  TTrackPointClass track(false, "");
  Fill(track, Points(21, {3, 4, 5, 6}));
  // Of the idle run 3 to 6 the first point stays, so three go.
  EXPECT_EQ(RemoveIdlePoints(track), 3);
  std::vector<int32_t> left = {1, 2, 3};
  for (int32_t i = 7; i <= 21; ++i) left.push_back(i);
  EXPECT_EQ(Ids(track), left);

  // 20 points: nothing. The latest point stays however still it lies.
  TTrackPointClass twenty(false, "");
  Fill(twenty, Points(20, {3, 4, 5}));
  EXPECT_EQ(RemoveIdlePoints(twenty), 0);
  TTrackPointClass atEnd(false, "");
  // The run 19 to 21 keeps 19 as its first point and 21 as the latest, so only 20 is removed.
  Fill(atEnd, Points(21, {19, 20, 21}));
  EXPECT_EQ(RemoveIdlePoints(atEnd), 1);
  EXPECT_EQ(atEnd.Last->Id, 21);
}

TEST(TrackRemoval, OneDay) {
  TTrackPointClass track(false, "");
  Fill(track, {{"5200.000", "00400.000", "120000", "01062024"},
               {"5200.000", "00400.000", "120000", "02062024"},
               {"5200.000", "00400.000", "130000", "02062024"},
               {"5200.000", "00400.000", "120000", "03062024"}});
  EXPECT_EQ(DeleteTrackDay(track, "02062024"), 2);
  EXPECT_EQ(Ids(track), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(DeleteTrackDay(track, "020624"), 0);

  // A repeated index: the other day's point is not taken along.
  TTrackPointRec again = *track.Last;
  again.Id = 1;
  again.DateText = "05062024";
  ASSERT_TRUE(track.Add(again));
  DeleteTrackDay(track, "05062024");
  EXPECT_EQ(track.First->DateText, "01062024");
  EXPECT_EQ(track.Count, 3);
}

TEST(TrackDistance, FieldCheck) {
  // An empty or refused text is replaced by 0.25, the empty one without a message. Both limits, 0
  // and 100, are accepted, and a decimal comma is kept as typed.
  struct Case {
    const char* in;
    const char* out;
    const char* error;
    bool kept;
  } cases[] = {
      {"", "0.25", "", false},
      {"150", "0.25", "Valid value from 0 up to 100 nautical miles!", false},
      {"-1", "0.25", "Valid value from 0 up to 100 nautical miles!", false},
      {"abc", "0.25", "Number value expected", false},
      {"0", "0", "", true},
      {"100", "100", "", true},
      {"0,5", "0,5", "", true},
  };
  for (const Case& c : cases) {
    std::string text = c.in, error;
    EXPECT_EQ(CheckTrackDistance(text, error), c.kept) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
    EXPECT_EQ(error, c.error) << c.in;
  }
  // Starting at -1 shows that the value was really written.
  double v = -1;
  EXPECT_TRUE(TrackDistanceValue("0,5", v));
  EXPECT_EQ(v, 0.5);
  EXPECT_FALSE(TrackDistanceValue("101", v));
}

TEST(WebMap, AddressWithEncodedLabel) {
  // The host is a global, so it is restored at the end; the checks are EXPECT, which lets a
  // failing test still get there.
  const std::string saved = WebMapHost;
  WebMapHost = "http://maps.test";
  EXPECT_EQ(WebMapUrl(52.5, -4.25, "ZORVANT on 01-06-2024 at 12:00:00"),
            "http://maps.test/maps?q=52.5,-4.25(ZORVANT%20on%2001-06-2024%20at%2012:00:00)");
  // An unencoded & would end the query value and a # would start the fragment, cutting off the
  // label.
  EXPECT_EQ(WebMapUrl(0, 0, "a&b#c"), "http://maps.test/maps?q=0,0(a%26b%23c)");
  WebMapHost = saved;
}

}  // namespace
