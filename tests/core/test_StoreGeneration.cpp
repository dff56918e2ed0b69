// Every change of a store gives it another generation, and so does a store
// made anew where the one before it was; a save does not. The track's edit
// generation stays while fixes are added at its end.
#include "core/StoreGeneration.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "RecordFixtures.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

TWayPointRec Point(int32_t number, double lat) {
  TWayPointRec w;
  ClearWaypoint(w);
  w.Number = number;
  w.Data.Name = "P" + std::to_string(number);
  w.Data.Pos = LatLonToPosition(lat, 5);
  return w;
}

TTrackPointRec Fix(int32_t id, int32_t second) {
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = id;
  p.Pos = LatLonToPosition(53, 5 + id * 0.001);
  p.DateText = "010624";
  char time[8];
  std::snprintf(time, sizeof time, "1200%02d", second);
  p.TimeText = time;
  return p;
}

TEST(StoreGeneration, EveryChangeOfAStoreGivesAnotherGeneration) {
  auto points = std::make_unique<TWayPointClass>(false, "", 0);
  points->Add(Point(1, 53));
  points->Add(Point(2, 53.1));
  auto routes = std::make_unique<TRouteClass>(false, "", 0);
  routes->Add(fixture::Route(1, "01", 0, {1, 2}));
  auto targets = std::make_unique<TAISClass>(false, "");
  TAISRec t;
  ClearTAisRec(t);
  t.Number = 1;
  targets->Add(t);
  const struct {
    const char* what;
    std::function<uint64_t()> generation;
    std::function<void()> change;
  } rows[] = {
      {"waypoint added", [&] { return points->Generation(); }, [&] { points->Add(Point(3, 53.2)); }},
      {"waypoint renamed", [&] { return points->Generation(); }, [&] { points->Rename(points->Newest, "Q"); }},
      {"waypoint renumbered", [&] { return points->Generation(); }, [&] { points->Renumber(points->Newest, 9); }},
      {"waypoint moved", [&] { return points->Generation(); },
       [&] { points->Move(points->Newest, LatLonToPosition(52, 4)); }},
      {"waypoint edited and marked", [&] { return points->Generation(); },
       [&] {
         points->Newest->Data.Comment = "ROOD";
         points->SetModified();
       }},
      {"waypoint deleted", [&] { return points->Generation(); }, [&] { points->Delete(9); }},
      {"waypoints cleared", [&] { return points->Generation(); }, [&] { points->Clear(); }},
      {"route renamed", [&] { return routes->Generation(); }, [&] { routes->Rename(routes->Newest, "02"); }},
      {"route reversed", [&] { return routes->Generation(); }, [&] { routes->Reverse(routes->Newest); }},
      {"route deleted", [&] { return routes->Generation(); }, [&] { routes->Delete(1); }},
      {"AIS report merged", [&] { return targets->Generation(); }, [&] { targets->Touch(*targets->Newest); }},
      {"AIS target deleted", [&] { return targets->Generation(); }, [&] { targets->Delete(1); }},
      {"store made anew", [&] { return points->Generation(); },
       [&] {
         points.reset();
         points = std::make_unique<TWayPointClass>(false, "", 0);
       }},
  };
  for (const auto& row : rows) {
    const uint64_t before = row.generation();
    row.change();
    EXPECT_NE(row.generation(), before) << row.what;
  }
  // A save clears the flag and keeps the generation.
  const uint64_t before = routes->Generation();
  routes->Modified = false;
  EXPECT_EQ(routes->Generation(), before);
}

TEST(StoreGeneration, TheTracksEditGenerationStaysWhileFixesFollowTheLast) {
  TTrackPointClass track(false, "");
  const uint64_t empty = track.EditGeneration();
  ASSERT_TRUE(track.Add(Fix(1, 10)));
  ASSERT_TRUE(track.Add(Fix(2, 20)));
  EXPECT_EQ(track.EditGeneration(), empty);
  const uint64_t generation = track.Generation();
  // Before the last fix: an edit.
  ASSERT_TRUE(track.Add(Fix(3, 15)));
  EXPECT_NE(track.Generation(), generation);
  const uint64_t inserted = track.EditGeneration();
  EXPECT_NE(inserted, empty);
  ASSERT_TRUE(track.Add(Fix(4, 30)));
  EXPECT_EQ(track.EditGeneration(), inserted);
  // A deletion, and a fix edited in place and marked, are edits too.
  track.Delete(2);
  const uint64_t deleted = track.EditGeneration();
  EXPECT_NE(deleted, inserted);
  track.First->Sog = 4;
  track.IsModified = true;
  EXPECT_NE(track.EditGeneration(), deleted);
}

// What was drawn of a track is kept by the track's generation: the fixes
// added at its end since are told by generations alone, and any other change
// (or a generation of another store) tells nothing.
TEST(StoreGeneration, TheTracksFixesAppendedSinceAGeneration) {
  TTrackPointClass track(false, "");
  const uint64_t empty = track.Generation();
  EXPECT_EQ(track.FixesAppendedSince(empty), 0);
  ASSERT_TRUE(track.Add(Fix(1, 10)));
  const uint64_t one = track.Generation();
  ASSERT_TRUE(track.Add(Fix(2, 20)));
  ASSERT_TRUE(track.Add(Fix(3, 30)));
  EXPECT_EQ(track.FixesAppendedSince(empty), 3);
  EXPECT_EQ(track.FixesAppendedSince(one), 2);
  EXPECT_EQ(track.FixesAppendedSince(track.Generation()), 0);
  const TTrackPointClass other(false, "");
  EXPECT_EQ(track.FixesAppendedSince(other.Generation()), -1);
  // A save keeps the count.
  track.IsModified = false;
  EXPECT_EQ(track.FixesAppendedSince(one), 2);

  const struct {
    const char* what;
    std::function<void()> change;
  } edits[] = {
      {"a fix before the last", [&] { ASSERT_TRUE(track.Add(Fix(10, 25))); }},
      {"a deletion", [&] { track.Delete(10); }},
      {"an edit in place", [&] { track.First->Sog = 4, track.IsModified = true; }},
      {"a clear", [&] { track.Clear(); }},
  };
  int32_t next = 40;
  for (const auto& edit : edits) {
    const uint64_t before = track.Generation();
    edit.change();
    EXPECT_EQ(track.FixesAppendedSince(before), -1) << edit.what;
    const uint64_t after = track.Generation();
    EXPECT_EQ(track.FixesAppendedSince(after), 0) << edit.what;
    ++next;
    ASSERT_TRUE(track.Add(Fix(next, next)));
    EXPECT_EQ(track.FixesAppendedSince(after), 1) << edit.what;
    EXPECT_EQ(track.FixesAppendedSince(before), -1) << edit.what;
  }
}

}  // namespace
