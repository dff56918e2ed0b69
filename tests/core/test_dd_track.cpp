#include "core/dd_track.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "WriteFailure.h"
#include "core/Readfile.h"
#include "core/TextFile.h"

namespace {
TTrackPointRec Pt(int32_t id, const std::string& time, const std::string& date, const std::string& lat = "5230.000",
                  const std::string& lon = "00430.000") {
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = id;
  p.Pos = PositionRec{lat, 'N', lon, 'E'};
  p.TimeText = time;
  p.DateText = date;
  return p;
}

std::vector<int32_t> Ids(const TTrackPointClass& t) {
  std::vector<int32_t> v;
  for (TTrackPointRec* p = t.First; p; p = p->Later) v.push_back(p->Id);
  return v;
}

struct TrackGlobal {
  TrackGlobal() { CurrentTrack = std::make_unique<TTrackPointClass>(false, "t.TRC"); }
  ~TrackGlobal() { CurrentTrack.reset(); }
};
}  // namespace

TEST(Track, AddKeepsTimeOrderDropsDuplicatesAndInvalid) {
  FakeClock clock;
  TTrackPointClass t(false, "x.TRC");
  EXPECT_TRUE(t.Add(Pt(1, "120000", "150323")));
  EXPECT_TRUE(t.Add(Pt(2, "110000", "15032023")));   // earlier: becomes First
  EXPECT_FALSE(t.Add(Pt(3, "120000", "15032023")));  // same moment
  EXPECT_TRUE(t.Add(Pt(4, "13000012", "150323")));   // eight characters: first six
  for (const char* d : {"000000", "320199", "999999", "15032", "abcdef"}) EXPECT_FALSE(t.Add(Pt(5, "120000", d))) << d;
  for (const char* tm : {"250000", "999999", "1200", "12:00:00"}) EXPECT_FALSE(t.Add(Pt(5, tm, "150323"))) << tm;
  EXPECT_EQ(Ids(t), (std::vector<int32_t>{2, 1, 4}));
  EXPECT_EQ(t.First->Earlier, nullptr);
  EXPECT_EQ(t.Count, 3);
  EXPECT_EQ(t.First->DateText, "15032023");  // kept in the eight-character form
  EXPECT_EQ(t.Last->TimeText, "130000");
  EXPECT_EQ(t.MaxId(), 4);
  EXPECT_EQ(t.Delete(1)->Id, 4);
  EXPECT_EQ(t.Delete(4), nullptr);
  EXPECT_EQ(t.MaxId(), 2);
  EXPECT_EQ(t.Delete(99), nullptr);
  t.Clear();
  EXPECT_EQ(t.Count, 0);
  EXPECT_EQ(t.MaxId(), 0);
}

TEST(Track, DerivesCourseAndSpeedFromThePreviousId) {
  FakeClock clock;
  TTrackPointClass t(false, "x.TRC");
  t.Add(Pt(4, "120000", "150323"));
  t.Add(Pt(5, "130000", "150323"));  // same position: a leg of no length has no course
  TTrackPointRec* p5 = t.FindById(5);
  ASSERT_NE(p5, nullptr);
  EXPECT_DOUBLE_EQ(p5->Cog, 0.0);
  EXPECT_DOUBLE_EQ(p5->Sog, 0.0);
  t.Add(Pt(6, "140000", "150323", "5231.000"));  // one minute north in an hour
  TTrackPointRec* p6 = t.FindById(6);
  EXPECT_NEAR(p6->Sog, 1.0, 0.01);
  EXPECT_NEAR(p6->Cog, 360.0, 1e-6);
}

TEST(Track, LiveFixTable) {
  FakeClock clock;
  TrackGlobal g;
  PositionRec a{"5230.000", 'N', "00430.000", 'E'};
  PositionRec b{"5230.100", 'N', "00430.000", 'E'};
  double d = 0, c = 0;
  DistanceAndCourse(a, b, d, c);
  LiveFix f{"120000", "150323", a.Lat, a.Lon, 'N', 'E', d};
  EXPECT_TRUE(AddLiveTrackPoint(f));  // the first fix is always kept
  EXPECT_EQ(CurrentTrack->Last->Cog, 0);
  LiveFix same = f;
  same.TimeText = "130000";  // exactly 3600 s, no move
  EXPECT_FALSE(AddLiveTrackPoint(same));
  LiveFix far = f;
  far.TimeText = "120100";
  far.Lat = b.Lat;  // exactly the tracking distance
  EXPECT_FALSE(AddLiveTrackPoint(far));
  far.TrackingDistance = d - 1.0 / 1852.0;  // one metre farther than the distance
  EXPECT_TRUE(AddLiveTrackPoint(far));
  EXPECT_NEAR(CurrentTrack->Last->Sog, d * 60, 1e-6);
  LiveFix later = far;
  later.TimeText = "130101";  // 3601 s after the newest point
  later.TrackingDistance = 100;
  EXPECT_TRUE(AddLiveTrackPoint(later));
  LiveFix back = later;
  back.TimeText = "100000";  // before the newest point
  back.TrackingDistance = 0;
  back.Lat = "5300.000";
  EXPECT_FALSE(AddLiveTrackPoint(back));
  LiveFix decimals = later;
  decimals.TimeText = "150000.00";
  decimals.Lat = "5400.000";
  EXPECT_FALSE(AddLiveTrackPoint(decimals));  // "999999", then dropped
  LiveFix badDate = decimals;
  badDate.TimeText = "150000";
  badDate.DateText = "320123";
  EXPECT_FALSE(AddLiveTrackPoint(badDate));
  LiveFix lower = decimals;
  lower.TimeText = "150000";
  lower.NS = 'n';
  lower.EW = 'e';
  EXPECT_TRUE(AddLiveTrackPoint(lower));
  EXPECT_EQ(CurrentTrack->Last->Pos.NS, 'N');
  EXPECT_EQ(CurrentTrack->Count, 4);
  CurrentTrack.reset();
  EXPECT_FALSE(AddLiveTrackPoint(lower));
}

TEST(Track, RolledDateOverMidnight) {
  struct Case {
    const char *date, *ref, *time, *want;
  } cases[] = {
      {"170826", "235959", "000001", "18082026"},    // past midnight: the next day
      {"31122026", "235500", "000500", "01012027"},  // and the next year
      {"180826", "000001", "235959", "17082026"},    // a fix of the day before
      {"170826", "120000", "080000", "17082026"},    // earlier the same day
      {"170826", "120000", "999999", "17082026"},    // time unknown
      {"999999", "120000", "120000", ""},            // no date
  };
  for (const Case& c : cases) EXPECT_EQ(RolledDate(c.date, c.ref, c.time), c.want) << c.date << " " << c.time;
}

// Until the GPS gives a date the computer's stands in; a computer a day ahead
// must not block the GPS-dated fixes that follow.
TEST(Track, ComputerDatedPointsTakeTheFirstGpsDate) {
  FakeClock clock;
  TrackGlobal g;
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"100000", "16032023", "5230.000", "00430.000", 'N', 'E', 0.01, false}));
  // Reopened window, computer clock a day ahead: two time-only fixes.
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"110000", "17032023", "5231.000", "00430.000", 'N', 'E', 0.01, true}));
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"110100", "17032023", "5232.000", "00430.000", 'N', 'E', 0.01, true}));
  EXPECT_TRUE(CurrentTrack->Last->ComputerDated);
  // The first GPS date: the marked points take it, and this fix is kept.
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"110200", "160323", "5233.000", "00430.000", 'N', 'E', 0.01, false}));
  ASSERT_EQ(CurrentTrack->Count, 4);
  std::vector<std::string> dates;
  for (TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) {
    EXPECT_FALSE(p->ComputerDated);
    dates.push_back(p->DateText + " " + p->TimeText);
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"16032023 100000", "16032023 110000", "16032023 110100",
                                              "16032023 110200"}));
  // Re-dated courses and speeds come from their real neighbours: 1' in 60 s.
  EXPECT_NEAR(CurrentTrack->Last->Earlier->Sog, 60.0, 0.5);
  EXPECT_NEAR(CurrentTrack->Last->Earlier->Earlier->Sog, 1.0, 0.01);
  // The next fixes go on.
  EXPECT_TRUE(AddLiveTrackPoint(LiveFix{"110300", "160323", "5234.000", "00430.000", 'N', 'E', 0.01, false}));
  EXPECT_EQ(CurrentTrack->Count, 5);
}

// A reconnect with the computer clock a year ahead: its first fix, a GGA 2 s
// after the last kept point at the same place, is kept only for its stand-in
// date; the RMC's date puts it back beside that point, where it is no move.
TEST(Track, RedatedFixThatDidNotMoveIsDropped) {
  FakeClock clock;
  TrackGlobal g;
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"100000", "16032023", "5230.000", "00430.000", 'N', 'E', 0.01, false}));
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"100002", "16032024", "5230.000", "00430.000", 'N', 'E', 0.01, true}));
  const uint64_t drawn = CurrentTrack->EditGeneration();
  EXPECT_FALSE(AddLiveTrackPoint(LiveFix{"100003", "160323", "5230.000", "00430.000", 'N', 'E', 0.01, false}));
  EXPECT_NE(CurrentTrack->EditGeneration(), drawn);  // a re-dating is an edit
  for (TTrackPointRec* p = CurrentTrack->First; p; p = p->Later) {
    EXPECT_FALSE(p->ComputerDated);
    if (!p->Earlier) continue;
    double d = 0, c = 0;
    uint64_t s = 0;
    TrackLegBetween(*p, *p->Earlier, d, c, s);
    EXPECT_GT(d, 0.01) << p->TimeText;
  }
  EXPECT_EQ(CurrentTrack->Count, 1);
  // Where it moved, it stays, dated by the GPS, in time order.
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"100500", "16032024", "5231.000", "00430.000", 'N', 'E', 0.01, true}));
  ASSERT_TRUE(AddLiveTrackPoint(LiveFix{"101000", "160323", "5232.000", "00430.000", 'N', 'E', 0.01, false}));
  ASSERT_EQ(CurrentTrack->Count, 3);
  EXPECT_EQ(CurrentTrack->Last->Earlier->DateText, "16032023");
  EXPECT_NEAR(CurrentTrack->Last->Earlier->Sog, 12.0, 0.1);  // 1' in 5 minutes
}

TEST(Track, FileGoldenAndRoundTrip) {
  FakeClock clock;
  TempDir dir;
  TTrackPointClass t(false, dir.file("small.TRC"));
  TTrackPointRec a = Pt(1, "120000", "150323");
  a.Flag = 1;
  a.Value = 7;
  t.Add(a);
  TTrackPointRec b = Pt(2, "121500", "15032023", "5231.234", "00432.100");
  b.Cog = 12.345;
  b.Sog = 5.5;
  t.Add(b);
  t.Add(Pt(3, "123000", "150323", "5232.000", "00433.000"));
  std::string text = t.TrackFileText();
  const std::string marker = "   file=";
  text.replace(text.find(marker) + marker.size(), dir.file("small.TRC").size(), "small.TRC");
  ExpectTextAsReference(text, "track_small.TRC");
  ASSERT_TRUE(t.SaveToFile());
  EXPECT_FALSE(t.IsModified);
  TTrackPointClass r(true, dir.file("small.TRC"));
  EXPECT_FALSE(r.IsModified);
  ASSERT_EQ(r.Count, 3);
  for (TTrackPointRec *p = t.First, *q = r.First; p && q; p = p->Later, q = q->Later) {
    EXPECT_EQ(p->Id, q->Id);
    EXPECT_EQ(p->Pos.Lat, q->Pos.Lat);
    EXPECT_EQ(p->DateText, q->DateText);
    EXPECT_NEAR(p->Cog, q->Cog, 0.005);
    EXPECT_NEAR(p->Sog, q->Sog, 0.005);
    EXPECT_EQ(p->Stamp, q->Stamp);
    EXPECT_EQ(p->Flag, q->Flag);
    EXPECT_EQ(p->Value, q->Value);
  }
}

// The record windows and logbook readers set other global date formats: the
// track file keeps its own.
TEST(Track, FileDateFollowsNoGlobalFormat) {
  FakeClock clock;
  TTrackPointClass t(false, "x.TRC");
  const FormatSettingsRec saved = FormatSettings;
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.DateSeparator = '/';
  FormatSettings.LongTimeFormat = "hh:mm:ss";
  const std::string text = t.TrackFileText();
  FormatSettings = saved;
  EXPECT_NE(text.find("\r\n   date=15-03-2023\r\n   time=12:00:00\r\n"), std::string::npos) << text;
}

// A track file whose last id is the largest int32 is renumbered on load:
// the live fixes after it get unique, increasing ids (the look-ups by
// Id - 1 find the point before).
TEST(Track, IdsRenumberedWhenTheFileLeavesNoRoom) {
  FakeClock clock;
  TempDir dir;
  {
    TTrackPointClass t(false, dir.file("full.TRC"));
    t.Add(Pt(2147483640, "120000", "150323"));
    t.Add(Pt(2147483641, "121000", "150323", "5231.000"));
    t.Add(Pt(2147483647, "122000", "150323", "5232.000"));
    ASSERT_TRUE(t.SaveToFile());
  }
  CurrentTrack = std::make_unique<TTrackPointClass>(true, dir.file("full.TRC"));
  ASSERT_EQ(CurrentTrack->Count, 3);
  const std::string lats[] = {"5233.000", "5234.000", "5235.000"};
  int minute = 30;
  for (const std::string& lat : lats) {
    LiveFix f{"12" + std::to_string(minute++) + "00", "150323", lat, "00430.000", 'N', 'E', 0.1};
    ASSERT_TRUE(AddLiveTrackPoint(f)) << lat;
  }
  const std::vector<int32_t> ids = Ids(*CurrentTrack);
  ASSERT_EQ(ids.size(), 6u);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
  for (const TTrackPointRec* p = CurrentTrack->First->Later; p; p = p->Later)
    EXPECT_EQ(CurrentTrack->FindById(p->Id - 1), p->Earlier);
  CurrentTrack.reset();
}

TEST(Track, OldFormTruncatedAndEmptySections) {
  FakeClock clock;
  TempDir dir;
  WriteFile(dir.file("old.TRC"),
            "[TIMESTAMP]\r\n date=x\r\n[TRACK] 2\r\n"
            "5 \"5230.000\" \"N\" \"00430.000\" \"E\" \"120000150323\" 7 1\r\n"
            "4 \"5230.000\" \"N\" \"00430.000\" \"E\" \"110000150323\"  bogus 3 0\r\n");
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Fatal error in reading TRACK data");
    TTrackPointClass t(true, dir.file("old.TRC"));
    ASSERT_EQ(t.Count, 2);
    EXPECT_EQ(t.Last->Id, 5);
    EXPECT_EQ(t.Last->Value, 7);
    EXPECT_EQ(t.Last->Flag, 1);
    EXPECT_EQ(t.Last->DateText, "15032023");
  }
  WriteFile(
      dir.file("short.TRC"),
      "[TRACK] 100000\r\n1 \"5230.000\" \"N\" \"00430.000\" \"E\" \"12000015032024\"  cogsog 1.00 2.00 0 0\r\n2 \"52");
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Fatal error in reading TRACK data");
    TTrackPointClass t(true, dir.file("short.TRC"));
    EXPECT_EQ(t.Count, 1);
  }
  for (const char* count : {"0", "-3"}) {
    WriteFile(dir.file("e.TRC"), std::string("[TRACK] ") + count + "\r\n");
    TTrackPointClass t(false, dir.file("e.TRC"));
    EXPECT_TRUE(t.LoadFromFile());
    EXPECT_EQ(t.Count, 0);
  }
  TTrackPointClass missing(false, dir.file("none.TRC"));
  EXPECT_FALSE(missing.LoadFromFile());
}

// A hand-damaged track file: a line with a missing field, a line with a bad
// id and a line with an unknown word among good ones. One box for the
// section; only the damaged lines' points are lost, and the first save keeps
// the file as read beside it (once), with the later edits saved.
TEST(Track, DamagedFileOneBoxAndKeptAsRead) {
  FakeClock clock;
  TempDir dir;
  const std::string good = "  cogsog 1.00 2.00 0 0\r\n";
  const std::string text =
      "[TRACK] 6\r\n"
      "6 \"5236.000\" \"N\" \"00430.000\" \"E\" \"12500015032024\"" + good +
      "5 \"5235.000\" \"N\" \"00430.000\" \"E\" \"12400015032024\"" + good +
      "4 \"5234.000\" \"00430.000\" \"E\" \"12300015032024\"" + good +  // NS missing
      "x3 \"5233.000\" \"N\" \"00430.000\" \"E\" \"12200015032024\"" + good +
      "2 \"5232.000\" \"N\" \"00430.000\" \"E\" \"12100015032024\"  bogus 1 0\r\n"
      "1 \"5231.000\" \"N\" \"00430.000\" \"E\" \"12000015032024\"" + good + "\r\n";
  const std::string path = dir.file("trip.TRC");
  WriteFile(path, text);
  ScriptedPrompt sp;
  sp.Expect(prompt::Answer::Ok, "Fatal error in reading TRACK data\r3 damaged track lines");
  TTrackPointClass t(true, path);
  EXPECT_EQ(Ids(t), (std::vector<int32_t>{1, 2, 5, 6}));
  EXPECT_TRUE(t.FileLostRecords);
  t.Add(Pt(7, "130000", "15032024"));
  sp.Expect(prompt::Answer::Ok, "trip.TRC lost records when it was read. \rThe file as read is kept as \r" + path + ".bak");
  ASSERT_TRUE(t.SaveToFile());
  EXPECT_EQ(ReadFile(path + ".bak"), text);
  t.Add(Pt(8, "131000", "15032024"));
  ASSERT_TRUE(t.SaveToFile());  // kept once: no second copy, no box
  EXPECT_FALSE(tf::FileExists(path + ".bak2"));
  EXPECT_EQ(ReadFile(path + ".bak"), text);
  TTrackPointClass back(true, path);
  EXPECT_EQ(Ids(back), (std::vector<int32_t>{1, 2, 5, 6, 7, 8}));
  EXPECT_FALSE(back.FileLostRecords);

  // An older kept copy is never written over; a copy that cannot be made
  // refuses the write.
  WriteFile(path, text);
  sp.Expect(prompt::Answer::Ok, "Fatal error in reading TRACK data");
  TTrackPointClass again(true, path);
  sp.Expect(prompt::Answer::Ok, "kept as \r" + path + ".bak2");
  ASSERT_TRUE(again.SaveToFile());
  EXPECT_EQ(ReadFile(path + ".bak"), text);
  EXPECT_EQ(ReadFile(path + ".bak2"), text);
  WriteFile(path, text);
  sp.Expect(prompt::Answer::Ok, "Fatal error in reading TRACK data");
  TTrackPointClass refused(true, path);
  refused.Add(Pt(9, "132000", "15032024"));
  {
    FileSizeLimit limit(64);
    sp.Expect(prompt::Answer::Ok, "trip.TRC lost records when it was read and cannot be kept as read");
    EXPECT_FALSE(refused.SaveToFile());
  }
  EXPECT_TRUE(refused.IsModified);
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_FALSE(tf::FileExists(path + ".bak3"));
}

TEST(Track, FailedSaveKeepsOldFileAndModifiedFlag) {
  FakeClock clock;
  TempDir dir;
  {
    TTrackPointClass t(false, dir.file("no/such/folder/x.TRC"));
    t.Add(Pt(1, "120000", "150323"));
    EXPECT_FALSE(t.SaveToFile());
    EXPECT_TRUE(t.IsModified);
  }
  // The folder exists and the old file is there: a write that fails half-way
  // (here at a file-size limit, which holds for root too) leaves it as it was.
  TTrackPointClass t(false, dir.file("x.TRC"));
  t.Add(Pt(1, "120000", "150323"));
  ASSERT_TRUE(t.SaveToFile());
  const std::string old = ReadFile(dir.file("x.TRC"));
  for (int m = 1; m < 59; ++m)
    t.Add(Pt(m + 1, "12" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "00", "150323"));
  ASSERT_GT(t.TrackFileText().size(), old.size() + 2048);
  {
    FileSizeLimit limit(old.size() + 1024);
    EXPECT_FALSE(t.SaveToFile());
  }
  EXPECT_TRUE(t.IsModified);
  EXPECT_EQ(ReadFile(dir.file("x.TRC")), old);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST(Track, LoadFromAsksTwiceAndMerges) {
  FakeClock clock;
  TempDir dir;
  TTrackPointClass src(false, dir.file("a.TRC"));
  src.Add(Pt(1, "120000", "150323"));
  src.Add(Pt(2, "130000", "150323"));
  ASSERT_TRUE(src.SaveToFile());
  TTrackPointClass t(false, dir.file("mine.TRC"));
  t.Add(Pt(1, "120000", "150323"));
  t.Add(Pt(9, "090000", "150323"));
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Yes, "Delete current TRACK data?").Expect(prompt::Answer::No, "Are you sure");
    EXPECT_TRUE(t.LoadFrom(dir.file("a.TRC")));
  }
  EXPECT_EQ(t.Count, 3);  // merged, the existing moment skipped
  EXPECT_EQ(t.FileName, dir.file("mine.TRC"));
  EXPECT_TRUE(t.IsModified);
  {
    ScriptedPrompt sp;
    sp.Answer(prompt::Answer::Yes).Answer(prompt::Answer::Yes);
    t.LoadFrom(dir.file("a.TRC"));
  }
  EXPECT_EQ(t.Count, 2);
}

TEST(Track, DaysAndRows) {
  FakeClock clock;
  TTrackPointClass t(false, "x.TRC");
  t.Add(Pt(1, "120000", "150323"));
  t.Add(Pt(2, "130000", "150323"));
  t.Add(Pt(3, "130000", "160323"));
  TDateTime day = 0;
  ASSERT_TRUE(TryDdmmyyToDate("15032023", day));
  EXPECT_EQ(t.FirstOfDay(day)->Id, 2);
  EXPECT_EQ(t.CountOfDay(day), 2);
  EXPECT_EQ(t.FindByStamp("130000", "16032023")->Id, 3);

  TTrackPointRec p;
  EXPECT_TRUE(TrackPointFromRow({"7", "2024-03-15", "12:30:15", "5230.000", "s", "00430.000", "w", "12.5", "3"}, 9, p));
  EXPECT_EQ(p.DateText, "15032024");
  EXPECT_EQ(p.TimeText, "123015");
  EXPECT_EQ(p.Pos.NS, 'S');
  EXPECT_EQ(p.Pos.EW, 'W');
  EXPECT_EQ(p.Cog, 12.5);
  ScriptedPrompt sp;
  sp.Expect(prompt::Answer::Ok,
            "Server data ERROR:\rrecord=8\rLAT=5230.000 X LON=00430.000 E\rtime=12:30:15 date=2024-02-30");
  EXPECT_FALSE(TrackPointFromRow({"8", "2024-02-30", "12:30:15", "5230.000", "X", "00430.000", "E", "0", "0"}, 9, p));
}

TEST(Track, Exports) {
  FakeClock clock;
  TempDir dir;
  TTrackPointClass t(false, dir.file("trip.TRC"));
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "No valid track data found");
    t.ExportKml(dir.file("t.kml"), 0);
    EXPECT_FALSE(tf::FileExists(dir.file("t.kml")));
  }
  t.Add(Pt(1, "120000", "150323", "5230.000", "00430.000"));
  t.ExportGpx(dir.file("one.gpx"));
  const std::string one = ReadFile(dir.file("one.gpx"));
  EXPECT_NE(one.find("<name>START</name>"), std::string::npos);
  EXPECT_EQ(one.find("<trk>"), std::string::npos);
  TTrackPointRec b = Pt(2, "121500", "150323", "5231.000", "00000.001");
  b.Cog = 90;
  b.Sog = 5;
  t.Add(b);
  t.ExportGpx(dir.file("t&<x>.gpx"));
  ExpectSameAsReference(dir.file("t&<x>.gpx"), "track_small.gpx");
  t.ExportKml(dir.file("t.kml"), 0);
  ExpectSameAsReference(dir.file("t.kml"), "track_small.kml");
  t.ExportSql(dir.file("t.sql"));
  ExpectSameAsReference(dir.file("t.sql"), "track_small.sql");
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "No valid track data found");
    TDateTime other = 0;
    ASSERT_TRUE(TryDdmmyyToDate("16032023", other));
    t.ExportKml(dir.file("day.kml"), other);
    EXPECT_FALSE(tf::FileExists(dir.file("day.kml")));
  }
}
