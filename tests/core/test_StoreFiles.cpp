// Every store's file against hostile texts and numbers, and against section
// counts that do not match the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Readfile.h"
#include "core/RecordRules.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {
// A text with every character the record format cannot hold.
const std::string kHostile = std::string("a\rb\nc\td") + '\0' + "e\"f\x81g";
constexpr double kHuge = 1e70;

TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  dt::TryEncodeDate(y, m, d, v);
  return v;
}

// Printable Windows-1252 plus CR LF; with lineBreaksInQuotes the line breaks
// may also stand inside a quoted text.
void ExpectPrintable(const std::string& path) {
  const std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty()) << path;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    const bool undefined = u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
    const bool ok = (u >= 32 && u != 127 && !undefined) || u == '\r' || u == '\n';
    ASSERT_TRUE(ok) << path << ": byte " << int(u) << " at " << i;
  }
  // No line break other than CR LF pairs.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      EXPECT_EQ(i + 1 < text.size() ? text[i + 1] : 0, '\n') << path << " at " << i;
    }
    if (text[i] == '\n') {
      EXPECT_EQ(i > 0 ? text[i - 1] : 0, '\r') << path << " at " << i;
    }
  }
}

TWayPointRec Point(int32_t n, const std::string& name, const std::string& comment) {
  TWayPointRec w;
  ClearWaypoint(w);
  w.Number = n;
  w.Data.Name = name;
  w.Data.Comment = comment;
  w.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  return w;
}

TRouteRec Route(int32_t n, const std::string& name, std::vector<int32_t> pts) {
  TRouteRec r;
  ClearRoute(r);
  r.Number = n;
  r.Name = name;
  r.Points = std::make_unique<TIntList>();
  int32_t k = 0;
  for (int32_t v : pts) r.Points->Add(++k, v);
  return r;
}

TTrackPointRec TrackPoint(int32_t id, const std::string& time) {
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = id;
  p.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  p.TimeText = time;
  p.DateText = "01062024";
  return p;
}

// Routes longer than the default limit read without the limit's question.
struct RouteLimit {
  RouteLimit() : old(MaxRoutePoints) { MaxRoutePoints = 50; }
  ~RouteLimit() { MaxRoutePoints = old; }
  int32_t old;
};

struct UseReader {
  explicit UseReader(int32_t v) : old(UseOldFileReader) { UseOldFileReader = v; }
  ~UseReader() { UseOldFileReader = old; }
  int32_t old;
};
}  // namespace

TEST(StoreFiles, HostileRecordsSaveAndLoadBack) {
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  TempDir d;

  // Waypoints and routes as a server row or an import may bring them.
  {
    TWayPointClass w(false, d.file("h.WQD"), 0);
    w.Add(Point(1, "AB" + kHostile, kHostile));
    TWayPointRec odd = Point(2, "CD", "x");
    odd.Data.Pos.Lat = "1e70";
    w.Add(odd);
    w.Add(Point(3, "EF", "y"));
    TRouteClass r(false, d.file("h.WQD"), 0);
    TRouteRec a = Route(1, kHostile, {1, 2, 3});
    a.Speed = kHuge;
    r.Add(a);
    r.Add(Route(2, "02", {3, 1}));
    ASSERT_TRUE(SaveDataFile(d.file("h.WQD"), w, r));
    ExpectPrintable(d.file("h.WQD"));
    for (int32_t old : {0, 1}) {
      UseReader u(old);
      TWayPointClass w2(true, d.file("h.WQD"), 0);
      TRouteClass r2(true, d.file("h.WQD"), 0);
      // The "1e70" position is refused by the stored rule; the hostile name
      // is kept as the file holds it, and the file reads on.
      EXPECT_EQ(w2.Count, 2) << old;
      EXPECT_EQ(w2.LoadRefused, 1) << old;
      ASSERT_NE(w2.FindByNumber(1), nullptr);
      EXPECT_EQ(w2.FindByNumber(1)->Data.Name, rules::StoredName(w2.FindByNumber(1)->Data.Name)) << old;
      // What the rule refused is only in the file: it is kept before a write over it.
      EXPECT_TRUE(w2.FileLostRecords) << old;
      EXPECT_EQ(r2.Count, 2) << old;
      ASSERT_NE(w2.FindByNumber(3), nullptr);
      EXPECT_EQ(w2.FindByNumber(0), nullptr);
      ASSERT_NE(r2.FindByNumber(1), nullptr);
      EXPECT_LT(r2.FindByNumber(1)->Speed, 1e6);  // written as no planned speed
    }
  }

  // Track: course and speed beyond any real one are written as unknown.
  {
    TTrackPointClass t(false, d.file("h.TRC"));
    TTrackPointRec p = TrackPoint(1, "120000");
    p.Pos.Lat = kHostile;
    p.Cog = kHuge;
    p.Sog = -kHuge;
    ASSERT_TRUE(t.Add(p));
    ASSERT_TRUE(t.Add(TrackPoint(2, "120100")));
    ASSERT_TRUE(t.SaveToFile());
    ExpectPrintable(d.file("h.TRC"));
    TTrackPointClass t2(true, d.file("h.TRC"));
    EXPECT_EQ(t2.Count, 2);
  }

  // Ship's log and notes: line breaks stay inside the quotes, the rest is blanked.
  {
    TShipslogClass days(false, d.file("h.spl"));
    TLogNoteClass notes(false, d.file("h.spl"));
    for (int i = 1; i <= 2; ++i) {
      TShipslogRec r;
      ClearShipslogRec(r);
      r.Id = i;
      r.day = Date(2024, 6, i);
      r.remarks = "two\r\nlines" + kHostile;
      r.departure = kHostile;
      r.diesel = kHuge;
      r.enginehours = -kHuge;
      r.harbourdues = kHuge;
      days.Add(r);
      TLogNoteRec n;
      ClearLogNoteRec(n);
      n.Id = i;
      n.noteday = Date(2024, 6, i);
      n.note = kHostile;
      n.id_waypoint = kHostile;
      n.log = kHuge;
      n.speed = kHuge;
      n.depth = -kHuge;
      n.windspeed = kHuge;
      n.tidalspeed = kHuge;
      notes.Add(n);
    }
    ASSERT_TRUE(SaveShipsLog(days, notes));
    const std::string text = ReadFile(d.file("h.spl"));
    for (char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 32 || c == '\r' || c == '\n') << int(u);
    }
    TShipslogClass d2(true, d.file("h.spl"));
    TLogNoteClass n2(true, d.file("h.spl"));
    EXPECT_EQ(d2.Count, 2);
    EXPECT_EQ(n2.Count, 2);
    EXPECT_FALSE(d2.LoadHadErrors);
    ASSERT_NE(d2.Oldest, nullptr);
    EXPECT_EQ(d2.Oldest->remarks.substr(0, 10), "two\r\nlines");
    EXPECT_EQ(d2.Oldest->diesel, kHuge);
  }

  // AIS log: a ship name holds what the sender put there.
  {
    TAISClass ais(false, d.file("h.AIS"));
    TAISRec a;
    ClearTAisRec(a);
    a.Number = 1;
    a.Report.MMSI = 244000001;
    a.Report.ShipName = kHostile;
    a.Report.SOG = kHuge;
    a.Report.COG = -kHuge;
    ais.Add(a);
    ASSERT_TRUE(ais.SaveToFile());
    ExpectPrintable(d.file("h.AIS"));
  }
}

namespace {
const std::string kWaypointLine = " \"5230.000\" \"N\" \"00430.000\" \"E\" \"P\" \"0\" \"\" 0 0 1 1";
std::string WaypointLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + kWaypointLine + "\r\n";
  return s;
}

struct CountCase {
  const char* what;
  const char* count;
  size_t records;  // records present in the section
  size_t loaded;   // records a load takes
  bool message;    // one message about the count
};
const CountCase kCounts[] = {
    {"exact", "2", 2, 2, false},    {"too high", "50", 2, 2, true},     {"too low", "1", 2, 1, true},
    {"negative", "-3", 2, 0, true}, {"huge", "2147483647", 2, 2, true},
};
}  // namespace

// A count that does not match its records: one message, nothing from the
// next section, and the next save does not grow the file.
TEST(StoreFiles, CorruptCountsInDataFiles) {
  struct RouteLimit {
    RouteLimit() : old(MaxRoutePoints) { MaxRoutePoints = 20; }
    ~RouteLimit() { MaxRoutePoints = old; }
    int32_t old;
  } limit;
  for (const CountCase& c : kCounts) {
    for (int32_t old : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (old ? " token reader" : " line reader"));
      UseReader u(old);
      TempDir d;
      const std::string file = d.file("c.WQD");
      // The route section follows; its records must never be read as waypoints.
      WriteFile(file, FileHeaderText("c.WQD", false) + "[WAYPOINTS] " + c.count + "\r\n" +
                          WaypointLines(static_cast<int>(c.records)) + "\r\n[ROUTES] " + c.count +
                          "\r\n1 \"01\" 2 1 1 2 2 0 0 1 12000001062024 0 5.00\r\n"
                          "2 \"02\" 2 1 2 2 1 0 0 1 12000001062024 0 5.00\r\n\r\n");
      std::vector<std::string> texts;
      {
        ScriptedPrompt prompts;
        prompts.AllowAnyMessage(true);
        TWayPointClass w(true, file, 0);
        TRouteClass r(true, file, 0);
        texts = prompts.MessageTexts();
        EXPECT_EQ(static_cast<size_t>(w.Count), c.loaded);
        EXPECT_EQ(static_cast<size_t>(r.Count), c.loaded);
        EXPECT_EQ(w.FindByNumber(0), nullptr);
        for (TWayPointRec* p = w.Newest; p; p = p->Older) EXPECT_EQ(p->Data.Name, "P");
        ASSERT_TRUE(SaveDataFile(d.file("again.WQD"), w, r));
      }
      size_t syntax = 0;
      for (const std::string& t : texts)
        if (t.find("syntax error in file!") != std::string::npos) ++syntax;
      EXPECT_EQ(syntax, c.message ? 2u : 0u);  // one for each section
      EXPECT_EQ(texts.size(), syntax) << (texts.empty() ? "" : texts[0]);
      // The next save holds the records taken, nothing more.
      ScriptedPrompt quiet;
      quiet.AllowAnyMessage(true);
      TWayPointClass w2(true, d.file("again.WQD"), 0);
      TRouteClass r2(true, d.file("again.WQD"), 0);
      EXPECT_EQ(static_cast<size_t>(w2.Count), c.loaded);
      EXPECT_EQ(static_cast<size_t>(r2.Count), c.loaded);
    }
  }
}

TEST(StoreFiles, CorruptCountsInTrackAndLogbook) {
  for (const CountCase& c : kCounts) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // Track file.
    {
      std::string text = "[TIMESTAMP]\r\n   date=01-06-2024\r\n\r\n[TRACK] " + std::string(c.count) + "\r\n";
      for (size_t i = 1; i <= c.records; ++i)
        text += std::to_string(i) + " \"5230.000\" \"N\" \"00430.000\" \"E\" \"12000" + std::to_string(i) +
                "01062024\"  cogsog 1.00 2.00 0 0\r\n";
      WriteFile(
          d.file("c.TRC"),
          text +
              "\r\n[OTHER] 1\r\n9 \"5230.000\" \"N\" \"00430.000\" \"E\" \"13000001062024\"  cogsog 1.00 2.00 0 0\r\n");
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);
      TTrackPointClass t(true, d.file("c.TRC"));
      EXPECT_EQ(static_cast<size_t>(t.Count), c.loaded);
      EXPECT_EQ(t.FindById(9), nullptr);
      EXPECT_EQ(prompts.MessageTexts().size(), c.message ? 1u : 0u);
      ASSERT_TRUE(t.SaveToFile());
      TTrackPointClass again(true, d.file("c.TRC"));
      EXPECT_EQ(again.Count, t.Count);
    }
    // Ship's log followed by its notes.
    {
      const std::string day =
          " \"a\" \"b\" \"c\" \"01:00:00\" \"02:00:00\" \"03:00:00\" \"r\" \"w\" \"f\" \"p\" \"pt\""
          " v2 \"\" \"\" 1 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n";
      std::string text = "[SHIPSLOG] " + std::string(c.count) + "\r\n";
      for (size_t i = 1; i <= c.records; ++i)
        text += std::to_string(i) + " \"2024-06-0" + std::to_string(i) + "\"" + day;
      const std::string note =
          " \"12:00:00\" 2 \"n\" \"\"  1.0E+0000  1.0E+0000  1.0E+0000 0 0 0 0 0  1.0E+0000  0  1.0E+0000 \"\" \"\" v2 "
          "\"\" \"\" 0 0 0 0\r\n";
      text += "\r\n[LOGNOTE] " + std::string(c.count) + "\r\n";
      for (size_t i = 1; i <= c.records; ++i)
        text += std::to_string(i) + " \"2024-06-0" + std::to_string(i) + "\"" + note;
      WriteFile(d.file("c.spl"), text + "\r\n");
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);
      TShipslogClass days(true, d.file("c.spl"));
      TLogNoteClass notes(true, d.file("c.spl"));
      EXPECT_EQ(static_cast<size_t>(days.Count), c.loaded);
      EXPECT_EQ(static_cast<size_t>(notes.Count), c.loaded);
      EXPECT_EQ(days.FindById(0), nullptr);
      EXPECT_EQ(prompts.MessageTexts().size(), c.message ? 2u : 0u);  // one per section
      EXPECT_EQ(days.LoadHadErrors, c.message);
      ASSERT_TRUE(SaveShipsLog(days, notes));
      TShipslogClass days2(true, d.file("c.spl"));
      TLogNoteClass notes2(true, d.file("c.spl"));
      EXPECT_EQ(days2.Count, days.Count);
      EXPECT_EQ(notes2.Count, notes.Count);
    }
  }
}

// Ids that are not positive int32 values are error records; the reader's
// look-up of the previous point never overflows.
TEST(StoreFiles, TrackIdsOutsideTheRangeAreSkipped) {
  TempDir d;
  std::string text = "[TRACK] 5\r\n";
  const char* ids[] = {"-2147483648", "0", "2147483648", "2147483647", "7"};
  int minute = 10;
  for (const char* id : ids)
    text += std::string(id) + " \"5230.000\" \"N\" \"00430.000\" \"E\" \"12" + std::to_string(minute++) +
            "0001062024\"  cogsog 0.00 0.00 0 0\r\n";
  WriteFile(d.file("ids.TRC"), text + "\r\n");
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  TTrackPointClass t(true, d.file("ids.TRC"));
  EXPECT_EQ(t.Count, 2);
  // One box for the section, counting the bad ids.
  EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{"Fatal error in reading TRACK data\r3 damaged track lines"});
  // The highest id leaves no room for new fixes: renumbered in time order.
  ASSERT_NE(t.FindById(1), nullptr);
  ASSERT_NE(t.FindById(2), nullptr);
  EXPECT_EQ(t.FindById(2)->Earlier, t.FindById(1));
  EXPECT_EQ(t.NextId(), 3);
}

// A data file with names as receivers and other programs give them opens
// whole; a point whose position is not sound is skipped, named in the load's
// one message, and the file keeps it.
TEST(StoreFiles, WaypointsTheRuleRefusesAreCountedAtTheLoad) {
  TempDir d;
  {
    ScriptedPrompt prompts;
    TWayPointClass w(false, d.file("r.WQD"), 0);
    w.Add(Point(1, "HOME", "x"));
    w.Add(Point(2, "\xC4RO", "y"));  // "ÄRO" in the file's code page
    w.Add(Point(3, "O'BRIEN", "z"));
    TWayPointRec bad = Point(4, "001", "w");
    bad.Data.Pos.Lon = "18100.000";
    w.Add(bad);
    TRouteClass r(false, d.file("r.WQD"), 0);
    ASSERT_TRUE(SaveDataFile(d.file("r.WQD"), w, r));
  }
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "1 waypoints skipped: a position that the record rules refuse: 001");
  TWayPointClass w2(true, d.file("r.WQD"), 0);
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(w2.Count, 3);
  EXPECT_NE(w2.FindByName("\xC4RO"), nullptr);
  EXPECT_NE(w2.FindByName("O'BRIEN"), nullptr);
  EXPECT_TRUE(w2.FileLostRecords);
}

// A hand edit that lowers the waypoint count drops a point that a route
// still names: the load names the route and keeps the file as read, and no
// new waypoint takes the dropped number.
TEST(StoreFiles, RouteOverADroppedWaypointIsNeverRepointed) {
  TempDir d;
  const std::string path = d.file("back.WQD");
  {
    ScriptedPrompt prompts;
    TWayPointClass w(false, path, 0);
    w.Add(Point(1, "HAVEN", "x"));
    w.Add(Point(2, "PAD", "y"));
    TWayPointRec far = Point(3, "SKAGEN", "z");
    far.Data.Pos = PositionRec{"5704.444", 'N', "01144.345", 'E'};
    w.Add(far);
    TRouteClass r(false, path, 0);
    r.Add(Route(1, "BACK", {3, 1}));
    r.Add(Route(2, "OUT", {1, 2}));
    ASSERT_TRUE(SaveDataFile(path, w, r));
  }
  std::string text = ReadFile(path);
  const size_t tag = text.find("[WAYPOINTS] 3");
  ASSERT_NE(tag, std::string::npos);
  text.replace(tag, 13, "[WAYPOINTS] 2");
  const size_t third = text.find("\r\n3 ", tag);
  ASSERT_NE(third, std::string::npos);
  text.erase(third, text.find("\r\n", third + 2) - third);  // the record line goes with its count
  WriteFile(path, text);

  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  TWayPointClass w2(true, path, 0);
  TRouteClass r2(true, path, 0);
  ASSERT_EQ(w2.Count, 2);
  prompts.AllowAnyMessage(false);
  prompts.Expect(prompt::Answer::Ok, "BACK");
  EXPECT_EQ(CheckRoutePoints(r2, w2), (std::vector<std::string>{"BACK"}));
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_TRUE(r2.FileLostRecords);
  EXPECT_EQ(w2.MaxNumber(), 2);
  EXPECT_EQ(NewWaypointNumber(w2, &r2), 4);
  EXPECT_EQ(NewWaypointNumber(w2, nullptr), 3);
  // Routes over stored points say nothing.
  r2.Delete(r2.FindByName("BACK")->Number);
  r2.FileLostRecords = false;
  EXPECT_TRUE(CheckRoutePoints(r2, w2).empty());
  EXPECT_FALSE(r2.FileLostRecords);
}

// Two points of one number from a hand edit: both load and save as read,
// and the load names the number, its points and the one a route runs to; in
// both readers.
TEST(StoreFiles, DuplicateNumbersAreNamedAtTheLoad) {
  RouteLimit limit;
  TempDir d;
  const std::string path = d.file("dup.WQD");
  {
    ScriptedPrompt prompts;
    TWayPointClass w(false, path, 0);
    w.Add(Point(1, "HAVEN", "x"));
    w.Add(Point(3, "ROCK", "y"));
    w.Add(Point(2, "MARINA", "z"));
    TRouteClass r(false, path, 0);
    r.Add(Route(1, "OUT", {1, 3}));
    ASSERT_TRUE(SaveDataFile(path, w, r));
  }
  std::string text = ReadFile(path);
  const size_t marina = text.find("\r\n2 ");
  ASSERT_NE(marina, std::string::npos);
  text.replace(marina, 4, "\r\n3 ");  // MARINA typed over to number 3
  WriteFile(path, text);
  for (int32_t oldReader : {0, 1}) {
    SCOPED_TRACE(oldReader);
    const int32_t keep = UseOldFileReader;
    UseOldFileReader = oldReader;
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok,
                   "Waypoints : 1 number(s) given to more than one point:\r3: ROCK, MARINA (a route runs to MARINA)");
    TWayPointClass w2(true, path, 0);
    UseOldFileReader = keep;
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(w2.Count, 3);
    EXPECT_TRUE(w2.FileLostRecords);
    EXPECT_EQ(w2.FindByNumber(3)->Data.Name, "MARINA");
    TRouteClass r2(true, path, 0);
    // An edit: the save keeps the file as read beside it, and writes both
    // points.
    w2.Add(Point(4, "BUOY", "w"));
    prompts.Expect(prompt::Answer::Ok, "The file as read is kept as");
    ASSERT_TRUE(SaveDataFile(path, w2, r2));
    EXPECT_EQ(ReadFile(path + ".bak"), text);
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("\"ROCK\""), std::string::npos);
    EXPECT_NE(saved.find("\"MARINA\""), std::string::npos);
    std::remove((path + ".bak").c_str());
    WriteFile(path, text);
    // Unedited, the save holds the file's own bytes: the load lost nothing,
    // and nothing is kept or written.
    prompts.Expect(prompt::Answer::Ok, "number(s) given to more than one point");
    TWayPointClass w3(true, path, 0);
    TRouteClass r3(true, path, 0);
    ASSERT_TRUE(w3.FileLostRecords);
    ASSERT_TRUE(SaveDataFile(path, w3, r3));
    EXPECT_FALSE(w3.FileLostRecords);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_FALSE(tf::FileExists(path + ".bak"));
  }
}

// A blank line typed between records of a section does not end the read, in
// either reader; a count too low is still found past blank lines.
TEST(StoreFiles, BlankLinesInsideASectionAreSkipped) {
  TempDir d;
  RouteLimit limit;
  const std::string path = d.file("gaps.WQD");
  {
    ScriptedPrompt prompts;
    TWayPointClass w(false, path, 0);
    for (int32_t n = 1; n <= 3; ++n) w.Add(Point(n, "P" + std::to_string(n), ""));
    TRouteClass r(false, path, 0);
    r.Add(Route(1, "ONE", {1, 2}));
    r.Add(Route(2, "TWO", {2, 3}));
    ASSERT_TRUE(SaveDataFile(path, w, r));
  }
  const std::string saved = ReadFile(path);
  std::string gaps = saved;
  for (const char* record : {"\r\n2 \"", "\r\n3 \"", "\r\n2 \"TWO\""}) {
    const size_t at = gaps.find(record, gaps.find(record[4] == 'T' ? "[ROUTES]" : "[WAYPOINTS]"));
    ASSERT_NE(at, std::string::npos) << record;
    gaps.insert(at, "\r\n  \r\n");
  }
  for (int32_t old : {0, 1}) {
    UseReader u(old);
    WriteFile(path, gaps);
    ScriptedPrompt prompts;
    TWayPointClass w2(true, path, 0);
    TRouteClass r2(true, path, 0);
    EXPECT_EQ(w2.Count, 3) << old;
    EXPECT_EQ(r2.Count, 2) << old;
    EXPECT_FALSE(w2.FileLostRecords || r2.FileLostRecords) << old;
    // The count lowered: the record past the blank line is not lost silently.
    std::string low = gaps;
    low.replace(low.find("[WAYPOINTS] 3"), 13, "[WAYPOINTS] 2");
    WriteFile(path, low);
    prompts.Expect(prompt::Answer::Ok, "Waypoints : syntax error in file!");
    TWayPointClass w3(true, path, 0);
    EXPECT_EQ(w3.Count, 2) << old;
    EXPECT_TRUE(w3.FileLostRecords) << old;
    EXPECT_EQ(prompts.Pending(), 0u) << old;
  }
}

// A project filled before the stored rule (names from a receiver, a server
// and hand edits) opens with all its waypoints and both routes, in either
// reader, and is written back byte for byte.
TEST(StoreFiles, ProjectWithReceiverNamesOpensWhole) {
  TempDir d;
  const std::string path = d.file("oldnames.WQD");
  const std::string original = ReadFile(TestData("project/oldnames.WQD"));
  RouteLimit limit;
  for (int32_t old : {0, 1}) {
    UseReader u(old);
    WriteFile(path, original);
    ScriptedPrompt prompts;  // no message
    TWayPointClass w(true, path, 0);
    TRouteClass r(true, path, 0);
    EXPECT_EQ(w.Count, 15) << old;
    for (const char* name : {"001", "WPT001", "\xD6-HAFEN", "KAPT'N", "ST.MAR", "BUOY 3", "1MILE", "N.O.ROCK"})
      EXPECT_NE(w.FindByName(name), nullptr) << old << " " << name;
    ASSERT_EQ(r.Count, 2) << old;
    const TRouteRec* back = r.FindByName("BACK");
    ASSERT_NE(back, nullptr);
    std::vector<int32_t> points;
    for (IntListNode* n = back->Points->Oldest; n; n = n->Newer) points.push_back(n->Value);
    EXPECT_EQ(points, (std::vector<int32_t>{5, 6, 1, 9})) << old;
    EXPECT_TRUE(CheckRoutePoints(r, w).empty()) << old;
    EXPECT_FALSE(w.FileLostRecords || r.FileLostRecords) << old;
    ASSERT_TRUE(SaveDataFile(path, w, r));
    EXPECT_EQ(ReadFile(path), original) << old;
  }
}

namespace {

// Records of any Windows-1252 bytes put through the stored rule.
struct RandomRecords {
  explicit RandomRecords(uint32_t seed) : rng(seed) {}
  std::mt19937 rng;
  int32_t Below(int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); }
  std::string Bytes(int32_t maxLength) {
    std::string s(static_cast<size_t>(Below(maxLength + 1)), ' ');
    for (char& c : s) c = static_cast<char>(Below(256));
    return s;
  }
  std::string Coordinate(int32_t degreeDigits, int32_t maxDegrees) {
    const int32_t d = Below(maxDegrees + 1);
    const int32_t m = d == maxDegrees ? 0 : Below(60000);
    char text[16];
    std::snprintf(text, sizeof text, "%0*d%02d.%03d", degreeDigits, d, m / 1000, m % 1000);
    return text;
  }
  TWayPointRec Point(int32_t number, bool chart, TWayPointClass& store) {
    TWayPointRec p;
    ClearWaypoint(p);
    p.Number = number;
    p.Data.Name = (chart && Below(2) ? "A" : "") + Bytes(10);
    p.Data.Comment = Bytes(20);
    p.Data.Pos = PositionRec{Coordinate(2, 90), Below(2) ? 'N' : 's', Coordinate(3, 180), Below(2) ? 'E' : 'w'};
    p.Data.Icon = static_cast<char>(Below(256));
    p.Data.ChartDatum = Below(3) - 1;
    p.RouteUseCount = Below(4);
    p.Extra = Below(2);
    p.Upload = Below(2);
    EXPECT_TRUE(rules::ApplyWaypointRule(p, chart, &store));
    return p;
  }
  TRouteRec Line(int32_t number, const std::vector<int32_t>& numbers) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = number;
    r.Name = Bytes(10);
    rules::ApplyRouteRule(r);
    // The token reader names a route with an empty or numeric name after its number.
    std::string numeric = r.Name;
    if (r.Name.empty() || NormalizeDecimal(numeric)) r.Name = "R" + r.Name;
    r.Points = std::make_unique<TIntList>();
    const int32_t n = 2 + Below(6);
    for (int32_t k = 1; k <= n; ++k) r.Points->Add(k, numbers[static_cast<size_t>(Below(static_cast<int32_t>(numbers.size())))]);
    r.Attr = Below(10);
    r.Flag = Below(2);
    r.Upload = Below(2);
    dt::TryEncodeDate(2000 + Below(40), 1 + Below(12), 1 + Below(28), r.When);
    r.When += (Below(86400)) / 86400.0;
    r.DepartArrival = Below(2);
    r.Speed = (1 + Below(2000)) / 100.0;
    return r;
  }
};

std::vector<int32_t> Values(const TRouteRec& r) {
  std::vector<int32_t> v;
  for (IntListNode* n = r.Points->Oldest; n; n = n->Newer) v.push_back(n->Value);
  return v;
}

}  // namespace

// What the data-file writer writes from records under the stored rule is
// read back whole, field by field, by both readers: waypoints and routes of
// a project, chart points and chart lines of a chart.
TEST(StoreFiles, WrittenRecordsReadBackWhole) {
  TempDir d;
  RouteLimit limit;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    RandomRecords g(seed);
    const bool chart = seed % 3 == 0;
    const std::string path = d.file(chart ? "p.CHT" : "p.WQD");
    tf::DeleteFile(path);
    TWayPointClass w(false, path, chart ? 1 : 0);
    TRouteClass r(false, path, chart ? 1 : 0);
    std::vector<int32_t> numbers;
    const int32_t count = 1 + g.Below(8);
    for (int32_t i = 0; i < count; ++i) {
      numbers.push_back(3 * i + 1 + g.Below(3));
      w.Add(g.Point(numbers.back(), chart, w));
    }
    const int32_t routes = 1 + g.Below(3);  // an empty section is warned of
    for (int32_t i = 1; i <= routes; ++i) r.Add(g.Line(i, numbers));
    if (chart) r.ComputeBounds(&w);
    ASSERT_TRUE(SaveDataFile(path, w, r));
    for (int32_t old : {0, 1}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " reader " + std::to_string(old));
      UseReader u(old);
      ScriptedPrompt prompts;  // no message
      TWayPointClass w2(true, path, chart ? 1 : 0);
      TRouteClass r2(true, path, chart ? 1 : 0);
      ASSERT_EQ(w2.Count, w.Count);
      for (TWayPointRec *a = w.Oldest, *b = w2.Oldest; a && b; a = a->Newer, b = b->Newer) {
        EXPECT_EQ(b->Number, a->Number);
        EXPECT_EQ(b->Data.Name, a->Data.Name);
        EXPECT_EQ(b->Data.Comment, a->Data.Comment);
        EXPECT_EQ(b->Data.Pos.Lat, a->Data.Pos.Lat);
        EXPECT_EQ(b->Data.Pos.NS, a->Data.Pos.NS);
        EXPECT_EQ(b->Data.Pos.Lon, a->Data.Pos.Lon);
        EXPECT_EQ(b->Data.Pos.EW, a->Data.Pos.EW);
        EXPECT_EQ(b->Data.Icon, a->Data.Icon);
        EXPECT_EQ(b->Data.ChartDatum, a->Data.ChartDatum);
        EXPECT_EQ(b->RouteUseCount, a->RouteUseCount);
        EXPECT_EQ(b->Extra, a->Extra);
        EXPECT_EQ(b->Upload, a->Upload);
      }
      ASSERT_EQ(r2.Count, r.Count);
      for (TRouteRec *a = r.Oldest, *b = r2.Oldest; a && b; a = a->Newer, b = b->Newer) {
        EXPECT_EQ(b->Name, a->Name);
        EXPECT_EQ(Values(*b), Values(*a));
        EXPECT_EQ(b->Attr, a->Attr);
        EXPECT_EQ(b->Flag, a->Flag);
        EXPECT_EQ(b->Upload, a->Upload);
        if (chart) {
          EXPECT_EQ(b->BoundsNW.Lat, a->BoundsNW.Lat);
          EXPECT_EQ(b->BoundsSE.Lon, a->BoundsSE.Lon);
        } else {
          EXPECT_NEAR(b->When, a->When, 0.5 / 86400);
          EXPECT_EQ(b->DepartArrival, a->DepartArrival);
          EXPECT_DOUBLE_EQ(b->Speed, a->Speed);
        }
      }
      EXPECT_TRUE(CheckRoutePoints(r2, w2).empty());
      EXPECT_FALSE(w2.FileLostRecords || r2.FileLostRecords);
    }
  }
}
