#include <gtest/gtest.h>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/DateTime.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace {
TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  dt::TryEncodeDate(y, m, d, v);
  return v;
}
TDateTime Time(int h, int m, int s) {
  TDateTime v = 0;
  dt::TryEncodeTime(h, m, s, 0, v);
  return v;
}

TShipslogRec Day(int32_t id, TDateTime day) {
  TShipslogRec r;
  ClearShipslogRec(r);
  r.Id = id;
  r.day = day;
  return r;
}

TShipslogRec FullDay() {
  TShipslogRec r = Day(1, Date(2013, 8, 5));
  r.departure = "Harlingen";
  r.destination = "Terschelling";
  r.standardport = "Den Helder";
  r.HW = Time(10, 15, 0);
  r.sunrise = Time(6, 1, 30);
  r.sunset = Time(21, 12, 5);
  r.diesel = 12.5;
  r.waterBB = 6;
  r.waterSB = 3;
  r.petroleum = 2;
  r.gas = 5;
  r.startbattery = 4;
  r.servicebattery = 2;
  r.enginehours = 1234.75;
  r.harbourdues = 18.4;
  r.remarks = "Wind NW 4\r\nrain at noon";
  r.weather = "cloudy";
  r.picture = "IMG_0001";
  r.pictitle = "Brandaris";
  r.video = "MOV_0002";
  r.videotitle = "leaving";
  r.food = "pasta";
  r.OnServer = 1;
  r.Value = 3;
  return r;
}
}  // namespace

TEST(Shipslog, LevelsAndRecordReset) {
  EXPECT_EQ(LevelText(1, 2), "1/2");
  EXPECT_EQ(LevelText(0, 2), "1/3");
  EXPECT_EQ(LevelText(1, 5), "");
  EXPECT_EQ(LevelText(0, 7), "");
  EXPECT_EQ(LevelText(2, 0), "");
  EXPECT_EQ(LevelCode(0, "max"), 6);
  EXPECT_EQ(LevelCode(1, "max"), 4);
  EXPECT_EQ(LevelCode(1, "1/3"), 0);
  FakeClock clock;
  TShipslogRec r = FullDay();
  r.NoteList->Add(1, 9);
  ClearShipslogRec(r);
  EXPECT_EQ(r.day, clock.local);
  EXPECT_TRUE(r.departure.empty());
  ASSERT_NE(r.NoteList, nullptr);
  EXPECT_EQ(r.NoteList->Count, 0);
  EXPECT_EQ(r.Flag2, 1);
  EXPECT_EQ(r.OnServer, 0);
}

TEST(Shipslog, RecordLine) {
  EXPECT_EQ(ShipslogLine(FullDay()),
            "1 \"2013-08-05\" \"Harlingen\" \"Terschelling\" \"Den Helder\" \"10:15:00\" \"06:01:30\" \"21:12:05\" "
            "\"Wind NW 4\r\nrain at noon\" \"cloudy\" \"pasta\" \"IMG_0001\" \"Brandaris\" v2 \"MOV_0002\" \"leaving\" "
            "6 3 2 5 4 2  1.25000000000000E+0001  1.23475000000000E+0003  1.84000000000000E+0001 3 1 0 1");
}

TEST(Shipslog, FindAndIsNewDayAndQuotes) {
  TShipslogClass s(false, "x.spl");
  TShipslogRec r = Day(1, Date(2014, 1, 2) + Time(8, 0, 0));
  r.remarks = "the \"Pride\" left";
  s.Add(r);
  EXPECT_EQ(s.Newest->remarks, "the 'Pride' left");
  EXPECT_FALSE(s.IsNewDay(Date(2014, 1, 2) + Time(20, 0, 0)));
  EXPECT_TRUE(s.IsNewDay(Date(2014, 1, 3)));
  EXPECT_EQ(s.FindByDay(Date(2014, 1, 2)), nullptr);
  EXPECT_EQ(s.FindByDay(Date(2014, 1, 2) + Time(8, 0, 0)), s.Newest);
  s.Add(Day(7, Date(2014, 1, 3)));
  EXPECT_EQ(s.MaxId(), 7);
  EXPECT_EQ(s.FindById(1), s.Oldest);
  EXPECT_EQ(s.FindById(3), nullptr);
  EXPECT_TRUE(s.Modified());
}

TEST(Shipslog, WholeLogMatchesReferenceAndLoadsBack) {
  ScriptedPrompt prompts;
  TempDir dir;
  TShipslogClass days(false, dir.file("voyage.spl"));
  TLogNoteClass notes(false, dir.file("voyage.spl"));
  days.Add(FullDay());
  TShipslogRec second = Day(2, Date(2013, 8, 17));
  second.departure = "Terschelling";
  days.Add(second);
  TLogNoteRec n;
  ClearLogNoteRec(n);
  n.Id = 1;
  n.noteday = Date(2013, 8, 5);
  n.notetime = Time(10, 15, 0);
  n.notetype = 0;
  n.note = "cast off";
  n.id_waypoint = "HARL";
  n.log = 1021.5;
  n.speed = 5.5;
  n.depth = 3.2;
  n.heading = 275;
  n.barometer = 1013;
  n.foresail = 2;
  n.mainsail = 3;
  n.winddire = 310;
  n.windspeed = 4;
  n.tidaldire = 90;
  n.tidalspeed = 1.5;
  n.picture = "IMG_0003";
  notes.Add(n);
  ASSERT_TRUE(SaveShipsLog(days, notes));
  EXPECT_FALSE(days.Modified());
  EXPECT_FALSE(notes.Modified());
  ExpectSameAsReference(days.FileName, "logbook/voyage.spl");

  TShipslogClass d2(true, days.FileName);
  TLogNoteClass n2(true, days.FileName);
  ASSERT_EQ(d2.Count, 2);
  ASSERT_EQ(n2.Count, 1);
  EXPECT_FALSE(d2.Modified());  // a load is no edit
  EXPECT_FALSE(d2.LoadHadErrors);
  EXPECT_EQ(ShipslogLine(*d2.Oldest), ShipslogLine(*days.Oldest));
  EXPECT_EQ(ShipslogLine(*d2.Newest), ShipslogLine(*days.Newest));
  EXPECT_EQ(LogNoteLine(*n2.Oldest), LogNoteLine(*notes.Oldest));
  EXPECT_EQ(d2.Oldest->remarks, "Wind NW 4\r\nrain at noon");
}

TEST(Shipslog, OlderFormsEmptyRecordsAndDuplicates) {
  ScriptedPrompt prompts;
  TempDir dir;
  const std::string texts = " \"a\" \"b\" \"c\" \"01:00:00\" \"02:00:00\" \"03:00:00\" \"r\" \"w\" \"f\" \"p\" \"pt\"";
  WriteFile(dir.file("old.spl"),
            "[SHIPSLOG] 5\r\n"
            "1 \"2012-06-01\"" +
                texts +
                " 4 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
                "2 \"empty\" 0\r\n"
                "3 \"2012-06-02\"" +
                texts +
                " x 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
                "4 \"2012-06-01\"" +
                texts +
                " 4 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
                "5 \"2012-06-03\"" +
                texts +
                " v2 \"vid\" \"vt\" 5 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 9 0 1 0\r\n"
                "\r\n");
  prompts.Expect(prompt::Answer::Ok, "2012-06-01 already in database, data skipped");
  prompts.Expect(prompt::Answer::Ok, "Shipslog : 1 record(s) read with damaged values");
  TShipslogClass s(true, dir.file("old.spl"));
  ASSERT_EQ(s.Count, 3);
  const TShipslogRec* a = s.Oldest;
  EXPECT_EQ(a->waterBB, 4);
  EXPECT_EQ(a->video, "");
  EXPECT_EQ(a->HW, Time(1, 0, 0));
  EXPECT_EQ(a->day, Date(2012, 6, 1));
  const TShipslogRec* b = a->Newer;
  EXPECT_EQ(b->Id, 3);
  EXPECT_EQ(b->waterBB, 0);  // neither v2 nor an integer
  EXPECT_EQ(b->waterSB, 1);
  EXPECT_EQ(b->harbourdues, 3.0);
  const TShipslogRec* c = b->Newer;
  EXPECT_EQ(c->video, "vid");
  EXPECT_EQ(c->waterBB, 5);
  EXPECT_EQ(c->Value, 9);
  EXPECT_EQ(c->OnServer, 0);
  EXPECT_EQ(c->Flag1, 1);
  // The skipped duplicate and the token of neither form: a lossy load, not
  // written back by itself.
  EXPECT_TRUE(s.LoadHadErrors);
  EXPECT_TRUE(s.FileLostRecords);
  EXPECT_FALSE(s.Modified());

  WriteFile(dir.file("zero.spl"), "[SHIPSLOG] 0\r\n\r\n[LOGNOTE] 0\r\n\r\n");
  TShipslogClass z(false, dir.file("zero.spl"));
  EXPECT_TRUE(z.LoadFromFile());
  EXPECT_EQ(z.Count, 0);

  prompts.Expect(prompt::Answer::Ok, "Shipslog : Read from disk error !");
  TShipslogClass m(false, dir.file("missing.spl"));
  EXPECT_FALSE(m.LoadFromFile());
}

// A load that read a value other than the file holds, or skipped a
// duplicate, is lossy like one that dropped a record: it says so, keeps the
// store unmodified (no rewrite by the load) and marks the file to be kept as
// read. A blank line or CR line ends change nothing.
TEST(Shipslog, ChangedValuesCountAsLost) {
  struct Row {
    const char* what;
    const char* from;
    const char* to;
    const char* message;  // "" for a load that read every value
    bool notes;           // the notes store reports it
  };
  const Row rows[] = {
      {"comma decimal", "1.25000000000000E+0001", "1,25000000000000E+0001",
       "Shipslog : 1 record(s) read with damaged values", false},
      // read with its quote as an apostrophe: the one way its fields pair up
      {"stray quote", "\"Harlingen\"", "\"Harl\"ingen\"", "Shipslog : 1 record(s) read with damaged values", false},
      {"stray quotes", "\"Harlingen\"", "\"Harl\"in\"gen\"", "Shipslog : 1 record(s) of the file not shown", false},
      {"Id 0", "2 \"2013-08-17\"", "0 \"2013-08-17\"",
       "Shipslog : 1 record(s) with Id 0 or an Id read twice given a new Id", false},
      {"Id twice", "2 \"2013-08-17\"", "1 \"2013-08-17\"",
       "Shipslog : 1 record(s) with Id 0 or an Id read twice given a new Id", false},
      {"duplicate date", "2 \"2013-08-17\"", "2 \"2013-08-05\"", "2013-08-05 already in database, data skipped", false},
      {"level out of range", "leaving\" 6 3", "leaving\" 600 3", "Shipslog : 1 record(s) read with damaged values",
       false},
      {"field left over", " 3 1 0 1\r\n", " 3 1 0 1 7\r\n", "Shipslog : 1 record(s) read with damaged values", false},
      {"bad note integer", " 275 1013 ", " 275 1013.5 ", "LogNote : 1 record(s) read with damaged values", true},
      {"blank line", "0 1\r\n2 \"2013-08-17\"", "0 1\r\n\r\n2 \"2013-08-17\"", "", false},
  };
  const std::string reference = ReadFile(TestData("reference/logbook/voyage.spl"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    std::string text = reference;
    ASSERT_NE(text.find(r.from), std::string::npos);
    text.replace(text.find(r.from), strlen(r.from), r.to);
    WriteFile(dir.file("v.spl"), text);
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    TShipslogClass days(true, dir.file("v.spl"));
    TLogNoteClass notes(true, dir.file("v.spl"));
    const std::vector<std::string> said = prompts.MessageTexts();
    const bool lossy = *r.message != '\0';
    EXPECT_EQ(days.LoadHadErrors || notes.LoadHadErrors, lossy);
    EXPECT_EQ(days.FileLostRecords || notes.FileLostRecords, lossy);
    EXPECT_EQ(r.notes ? notes.FileLostRecords : days.FileLostRecords, lossy);
    if (lossy) {
      EXPECT_FALSE(days.Modified() && days.LoadHadErrors);
      EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                              [&](const std::string& m) { return m.find(r.message) != std::string::npos; }))
          << testing::PrintToString(said);
    } else {
      EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
      EXPECT_EQ(days.Count, 2);
      EXPECT_EQ(notes.Count, 1);
    }
  }
  // CR line ends: every value as written.
  TempDir dir;
  std::string cr;
  for (size_t i = 0; i < reference.size(); ++i)
    if (!(reference[i] == '\n' && reference[i - 1] == '\r')) cr += reference[i];
  WriteFile(dir.file("cr.spl"), cr);
  TShipslogClass days(true, dir.file("cr.spl"));
  TLogNoteClass notes(true, dir.file("cr.spl"));
  EXPECT_FALSE(days.FileLostRecords || notes.FileLostRecords);
  ASSERT_EQ(days.Count, 2);
  ASSERT_EQ(notes.Count, 1);
  EXPECT_EQ(days.Oldest->harbourdues, 18.4);
  EXPECT_EQ(days.Oldest->remarks, "Wind NW 4\rrain at noon");
  EXPECT_EQ(notes.Oldest->tidalspeed, 1.5);
}

// A log kept in a synced folder through a symbolic link stays a link.
TEST(Shipslog, LogBehindASymbolicLinkKeepsItsLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("cloud"));
  std::filesystem::create_symlink(dir.file("cloud/voyage.spl"), dir.file("voyage.spl"));
  TShipslogClass days(false, dir.file("voyage.spl"));
  TLogNoteClass notes(false, dir.file("voyage.spl"));
  days.Add(FullDay());
  ASSERT_TRUE(SaveShipsLog(days, notes));
  days.Add(Day(2, Date(2013, 8, 17)));
  ASSERT_TRUE(SaveShipsLog(days, notes));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("voyage.spl")));
  TShipslogClass again(true, dir.file("cloud/voyage.spl"));
  EXPECT_EQ(again.Count, 2);
}

TEST(Shipslog, DamagedFileKeepsTheOriginal) {
  ScriptedPrompt prompts;
  TempDir dir;
  const std::string texts = " \"a\" \"b\" \"c\" \"01:00:00\" \"02:00:00\" \"03:00:00\" \"r\" \"w\" \"f\" \"p\" \"pt\"";
  // an impossible date, an impossible time, then the file ends early for a huge count
  WriteFile(
      dir.file("bad.spl"),
      "[SHIPSLOG] 99999999\r\n"
      "1 \"2012-02-30\"" +
          texts +
          " 4 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
          "2 \"2012-06-02\" \"a\" \"b\" \"c\" \"25:00:00\" \"02:00:00\" \"03:00:00\" \"r\" \"w\" \"f\" \"p\" \"pt\""
          " 4 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
          "3 \"2012-06-03\"" +
          texts +
          " 4 1 2 3 4 1  1.0E+0000  2.0E+0000  3.0E+0000 0 1 0 1\r\n"
          "4 \"2012-06-04\" \"a\" \"b");
  // One box, counted against the count the file gives.
  prompts.Expect(
      prompt::Answer::Ok,
      "Shipslog : 99999998 record(s) of the file not shown\rShipslog : unexpected end of file, data incomplete "
      "!\rShipslog : 2 record(s) with an invalid date or time skipped");
  TShipslogClass s(true, dir.file("bad.spl"));
  ASSERT_EQ(s.Count, 1);
  EXPECT_EQ(s.Oldest->Id, 3);
  EXPECT_TRUE(s.LoadHadErrors);
  EXPECT_FALSE(s.Modified());  // no automatic rewrite over the damaged file
}

TEST(Shipslog, XmlImport) {
  ScriptedPrompt prompts;
  TShipslogClass s(false, "x.spl");
  s.Add(Day(1, Date(2013, 8, 17)));
  // The skipped day is told after the import has ended.
  prompts.Expect(prompt::Answer::Ok, "XML import error on\rday\r\rimport aborted");
  prompts.Expect(prompt::Answer::Ok, "2013-08-17 already in database, data skipped");
  s.ImportXml(TestData("logbook/logbook.xml"));
  ASSERT_EQ(s.Count, 2);  // the day after the error is not read
  const TShipslogRec* r = s.Newest;
  EXPECT_EQ(r->Id, 2);
  EXPECT_EQ(r->day, Date(2013, 8, 5));
  EXPECT_EQ(r->departure,
            "L\xFC"
            "beck & Kiel");
  EXPECT_EQ(r->remarks, "first line \nsecond line");
  EXPECT_EQ(r->HW, Time(10, 15, 0));
  EXPECT_EQ(r->diesel, 12.5);
  EXPECT_EQ(r->harbourdues, 18.4);
  EXPECT_EQ(r->waterBB, 6);
  EXPECT_EQ(r->startbattery, 2);  // "1/2" on the battery scale
  EXPECT_EQ(r->picture, ".__etc_passwd");  // a path becomes a name inside the media folder
  EXPECT_EQ(r->video, "MOV_0002");
  EXPECT_EQ(r->pictitle, "the 'Pride'");
  EXPECT_EQ(r->OnServer, 1);
  EXPECT_EQ(r->Flag2, 0);
}

// A hand-edited XML file: each element is found by its tag within its
// record, whatever lines the editor left; a missing one stays empty and
// takes no other element's value.
TEST(Shipslog, XmlImportFindsEachElementInItsRecord) {
  const std::string whole =
      "<logbook>\n<day>2024-05-01</day>\n<departure>Harlingen</departure>\n<destination>Kiel</destination>\n"
      "<standardport>Den Helder</standardport>\n<HW>10:15:00</HW>\n<sunrise>06:01:30</sunrise>\n"
      "<sunset>21:12:05</sunset>\n<remarks>a\r\nb</remarks>\n<weather>cloudy</weather>\n<food>pasta</food>\n"
      "<enginehours>7</enginehours>\n<harbourdues>2</harbourdues>\n<diesel>3</diesel>\n<waterBB>max</waterBB>\n"
      "<waterSB></waterSB>\n<petroleum></petroleum>\n<gas></gas>\n<startbattery></startbattery>\n"
      "<servicebattery></servicebattery>\n<picture>IMG_1</picture>\n<pictitle></pictitle>\n<video></video>\n"
      "<videotitle>leaving</videotitle>\n</logbook>\n";
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string t = whole;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"as written", whole},
      {"a line removed", edited("<standardport>Den Helder</standardport>\n", "")},
      {"two elements on a line", edited("</departure>\n", "</departure>")},
      {"elements swapped", edited("<HW>10:15:00</HW>\n<sunrise>06:01:30</sunrise>",
                                  "<sunrise>06:01:30</sunrise>\n<HW>10:15:00</HW>")},
      {"an empty element", edited("<gas></gas>", "<gas/>")},
      {"on the start tag's line", edited("<logbook>\n<day>", "<logbook><day>")},
      {"LF only, blanks", edited("<weather>", "  \n  <weather>")},
  };
  TempDir dir;
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    std::ofstream(dir.file("days.xml"), std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<shipslog>\n" << record << edited("2024-05-01", "2024-05-02") << "</shipslog>\n";
    ScriptedPrompt prompts;  // not a box
    TShipslogClass s(false, dir.file("x.spl"));
    s.ImportXml(dir.file("days.xml"));
    ASSERT_EQ(s.Count, 2);
    const TShipslogRec& r = *s.Oldest;
    EXPECT_EQ(r.day, Date(2024, 5, 1));
    EXPECT_EQ(r.departure, "Harlingen");
    EXPECT_EQ(r.destination, "Kiel");
    EXPECT_EQ(r.standardport, record.find("Den Helder") != std::string::npos ? "Den Helder" : "");
    EXPECT_EQ(r.HW, Time(10, 15, 0));
    EXPECT_EQ(r.sunrise, Time(6, 1, 30));
    EXPECT_EQ(r.remarks, "a\r\nb");
    EXPECT_EQ(r.weather, "cloudy");
    EXPECT_EQ(r.enginehours, 7);
    EXPECT_EQ(r.waterBB, 6);
    EXPECT_EQ(r.picture, "IMG_1");
    EXPECT_EQ(r.videotitle, "leaving");
    EXPECT_EQ(s.Newest->day, Date(2024, 5, 2));
    EXPECT_EQ(s.Newest->videotitle, "leaving");
  }
}

TEST(Shipslog, SqlTexts) {
  TShipslogRec r = FullDay();
  r.remarks = "it's \\ \"x\"\r\n\x1a";
  r.weather = "'); DROP TABLE logbook; --";
  r.diesel = 0;
  EXPECT_EQ(TShipslogClass::ValuesStatement(r),
            "VALUES ('2013-08-05','Harlingen','Terschelling','Den Helder','10:15:00','06:01:30','21:12:05',"
            "'it\\'s \\\\ \\\"x\\\"\\r\\n\\Z','\\'); DROP TABLE logbook; --','pasta','1234.75','18.4','0','max',"
            "'1/2','1/3','3/4','max','1/2','IMG_0001','Brandaris','MOV_0002','leaving');");
  const std::string u = TShipslogClass::UpdateStatement(r);
  EXPECT_EQ(u.rfind(" SET departure='Harlingen',destination='Terschelling',", 0), 0u);
  EXPECT_EQ(u.substr(u.size() - 23), " WHERE day='2013-08-05'");
  EXPECT_EQ(TShipslogClass::ColumnList().back(), ' ');
}

TEST(Shipslog, SqlScript) {
  ScriptedPrompt prompts;
  TempDir dir;
  TShipslogClass s(false, dir.file("logbook.spl"));
  prompts.Expect(prompt::Answer::Ok, "No Ships Log data for Export available");
  s.ExportSql("");
  EXPECT_FALSE(tf::FileExists(dir.file("logbook.sql")));
  s.Add(FullDay());
  s.Add(Day(2, Date(2013, 8, 17)));
  s.ExportSql("");
  ExpectSameAsReference(dir.file("logbook.sql"), "logbook/logbook.sql");
}

namespace {
// A season of 24 days and 72 notes, one file as the program writes it.
std::string SeasonText(const std::string& path, const std::string& departure = "Harlingen") {
  TShipslogClass days(false, path);
  TLogNoteClass notes(false, path);
  for (int i = 1; i <= 24; ++i) {
    TShipslogRec d = Day(i, Date(2024, 5, i));
    d.departure = i == 7 ? departure : "Harlingen";
    d.remarks = "Wind NW " + std::to_string(i % 7) + "\r\nrain at noon";
    days.Add(d);
    for (int k = 0; k < 3; ++k) {
      TLogNoteRec n;
      ClearLogNoteRec(n);
      n.Id = 3 * i + k;
      n.noteday = Date(2024, 5, i);
      n.notetime = Time(8 + 4 * k, 0, 0);
      n.note = "note " + std::to_string(n.Id);
      n.speed = 5.5;
      notes.Add(n);
    }
  }
  EXPECT_TRUE(SaveShipsLog(days, notes));
  return ReadFile(path);
}

// The number in "<what> : N record(s) of the file not shown", 0 without one.
int NotShown(const std::vector<std::string>& said, const std::string& what) {
  const std::string tail = " record(s) of the file not shown";
  for (const std::string& m : said) {
    const size_t at = m.find(what + " : ");
    const size_t end = m.find(tail);
    if (at == 0 && end != std::string::npos) return std::atoi(m.c_str() + what.size() + 3);
  }
  return 0;
}
}  // namespace

// A section tag inside a day's text is no tag: the notes are found at the
// tag that starts a line outside quotes.
TEST(ShipslogFile, LogNoteTagInADaysTextDropsNoNote) {
  TempDir dir;
  for (const char* departure : {"[LOGNOTE] 3", "x\r\n[LOGNOTE] 3", "\r\n[SHIPSLOG] 1"}) {
    SCOPED_TRACE(departure);
    const std::string path = dir.file("season.spl");
    SeasonText(path, departure);
    ScriptedPrompt prompts;  // not a box
    TShipslogClass days(true, path);
    TLogNoteClass notes(true, path);
    EXPECT_EQ(days.Count, 24);
    EXPECT_EQ(notes.Count, 72);
    EXPECT_FALSE(days.FileLostRecords || notes.FileLostRecords);
  }
}

// Over many damaged forms of one season: each store tells its losses in one
// box, and the count of records not shown is true.
TEST(ShipslogFile, LossyLoadSummaryCountsEveryRecordNotShown) {
  TempDir dir;
  const std::string good = SeasonText(dir.file("good.spl"));
  std::vector<std::pair<std::string, std::string>> damaged;
  // A stray quote in each day's remark, and in notes.
  for (size_t at = good.find("Wind NW"); at != std::string::npos; at = good.find("Wind NW", at + 1))
    damaged.push_back({"stray quote at " + std::to_string(at), std::string(good).insert(at + 4, "\"")});
  for (size_t at = good.find("note "); at != std::string::npos; at = good.find("note ", at + 200))
    damaged.push_back({"stray quote in a note at " + std::to_string(at), std::string(good).insert(at + 2, "\"")});
  // Comma decimals, and files cut short.
  std::string comma = good;
  for (size_t at = comma.find("E+"); at != std::string::npos; at = comma.find("E+", at + 1)) {
    const size_t dot = comma.rfind('.', at);
    if (dot != std::string::npos) comma[dot] = ',';
  }
  damaged.push_back({"comma decimals", comma});
  for (size_t cut = good.size() / 7; cut < good.size(); cut += good.size() / 7)
    damaged.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    WriteFile(dir.file("season.spl"), text);
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    TShipslogClass days(true, dir.file("season.spl"));
    const std::vector<std::string> daysSaid = prompts.MessageTexts();
    TLogNoteClass notes(true, dir.file("season.spl"));
    std::vector<std::string> notesSaid = prompts.MessageTexts();
    notesSaid.erase(notesSaid.begin(), notesSaid.begin() + static_cast<long>(daysSaid.size()));
    // Boxes besides the one per duplicate that the load shows.
    const auto boxes = [](const std::vector<std::string>& said) {
      return std::count_if(said.begin(), said.end(),
                           [&](const std::string& m) { return m.find("already in database") == std::string::npos; });
    };
    EXPECT_LE(boxes(daysSaid), 1) << testing::PrintToString(daysSaid);
    EXPECT_LE(boxes(notesSaid), 1) << testing::PrintToString(notesSaid);
    EXPECT_EQ(NotShown(daysSaid, "Shipslog"), 24 - days.Count) << testing::PrintToString(daysSaid);
    // Notes are counted against their section's count when it was found.
    if (text.find("[LOGNOTE] 72") != std::string::npos) {
      EXPECT_EQ(NotShown(notesSaid, "LogNote"), 72 - notes.Count) << testing::PrintToString(notesSaid);
    }
    if (days.Count < 24 || notes.Count < 72) {
      EXPECT_TRUE(days.FileLostRecords || notes.FileLostRecords);
    }
  }
}

namespace {
// The damaged load's records against the file's: each shown record is one
// of the file's (by its day, its moment for a note), with its own Id or a
// new one that the load told, and at most one field other than written.
struct DamageCheck {
  const TShipslogClass& days0;
  const TLogNoteClass& notes0;

  template <class Rec, class Store, class Same, class Diffs>
  void Records(const Store& shown, const Store& written, bool lossy, bool quote, Same same, Diffs diffs,
               int& checked) const {
    std::set<int32_t> ids;
    for (const Rec* s = shown.Oldest; s; s = s->Newer) {
      EXPECT_NE(s->Id, 0);
      EXPECT_TRUE(ids.insert(s->Id).second) << "Id " << s->Id << " twice";
      // The file's record of that Id, or of that day: the one it differs from least.
      const Rec* o = nullptr;
      std::vector<std::string> d;
      for (const Rec* p = written.Oldest; p; p = p->Newer) {
        if (p->Id != s->Id && !same(*p, *s)) continue;
        std::vector<std::string> pd = diffs(*p, *s);
        if (!pd.empty() && pd[0] == "Id") pd.erase(pd.begin());
        if (!o || pd.size() < d.size()) o = p, d = pd;
      }
      if (!o) {
        ADD_FAILURE() << "record " << s->Id << " is none of the file's";
        continue;
      }
      const bool newId = o->Id != s->Id;
      // A number split by a line end shifts the numbers after it: told as damaged.
      if (quote || !lossy) {
        EXPECT_LE(d.size(), 1u) << "record " << o->Id << " shifted: " << testing::PrintToString(d);
      }
      if (newId) {
        // A new Id the file gave (a digit more) is its own; one the load gave is told.
        bool another = false;
        for (const Rec* p = written.Oldest; p; p = p->Newer) another = another || p->Id == s->Id;
        EXPECT_TRUE(lossy || !another) << "record " << o->Id << " shown with Id " << s->Id;
      }
      if (quote && !d.empty()) {
        EXPECT_TRUE(lossy) << "record " << o->Id << " changed by a quote, not told: " << testing::PrintToString(d);
      }
      ++checked;
    }
  }
};

// The number in "<what> : N record(s) of the file not shown", 0 without one.
int NotShownIn(const std::vector<std::string>& said, const std::string& what) {
  const std::string tail = " record(s) of the file not shown";
  int n = 0;
  for (const std::string& m : said) {
    for (size_t at = m.find(what + " : "); at != std::string::npos; at = m.find(what + " : ", at + 1)) {
      const size_t end = m.find(tail, at);
      const size_t digits = at + what.size() + 3;
      if (end != std::string::npos && m.find_first_not_of("0123456789", digits) == end) n += std::atoi(m.c_str() + digits);
    }
  }
  return n;
}
}  // namespace

// For every one-character damage of a log file (a quote, a line end or a
// digit put in, a digit changed), no record is shown with another record's
// Id, with Id 0, or with its fields shifted, and the summary counts the
// records it could not show.
TEST(ShipslogFile, EveryOneCharacterDamageIsReadOrTold) {
  TempDir dir;
  TShipslogClass days0(false, dir.file("w.spl"));
  TLogNoteClass notes0(false, dir.file("w.spl"));
  fixture::LogSeason(days0, notes0, 2, 1);
  ASSERT_TRUE(SaveShipsLog(days0, notes0));
  const std::string good = ReadFile(dir.file("w.spl"));
  const size_t notesTag = good.find("[LOGNOTE] " + std::to_string(notes0.Count) + "\r\n");
  ASSERT_NE(notesTag, std::string::npos);
  const DamageCheck check{days0, notes0};
  int cases = 0, checked = 0, lossyCases = 0;
  for (size_t at = 0; at <= good.size(); ++at) {
    std::vector<std::pair<const char*, std::string>> damages = {
        {"quote", std::string(good).insert(at, "\"")},
        {"line end", std::string(good).insert(at, "\r\n")}};
    const auto digit = [&](size_t i) { return i < good.size() && good[i] >= '0' && good[i] <= '9'; };
    // A digit more where numbers stand: in a number, or as one more.
    if (digit(at) || (at > 0 && digit(at - 1))) damages.push_back({"digit", std::string(good).insert(at, "7")});
    if (digit(at)) {
      std::string t = good;
      t[at] = t[at] == '3' ? '4' : '3';
      damages.push_back({"digit changed", t});
    }
    // The two section lines are counted by what they name.
    const bool header = at <= good.find("\r\n") || (at >= notesTag && at <= good.find("\r\n", notesTag));
    for (const auto& [kind, text] : damages) {
      SCOPED_TRACE(std::string(kind) + " at " + std::to_string(at) + ": ..." +
                   good.substr(at < 20 ? 0 : at - 20, 40) + "...");
      std::ofstream(dir.file("d.spl"), std::ios::binary | std::ios::trunc) << text;  // no sync: thousands of cases
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);
      TShipslogClass days(true, dir.file("d.spl"));
      TLogNoteClass notes(true, dir.file("d.spl"));
      const std::vector<std::string> said = prompts.MessageTexts();
      const bool lossy = days.FileLostRecords || notes.FileLostRecords;
      const bool quote = std::string(kind) == "quote";
      check.Records<TShipslogRec>(
          days, days0, lossy, quote, [](const TShipslogRec& a, const TShipslogRec& b) { return a.day == b.day; },
          fixture::DayDiffs, checked);
      check.Records<TLogNoteRec>(
          notes, notes0, lossy, quote,
          [](const TLogNoteRec& a, const TLogNoteRec& b) {
            return a.noteday == b.noteday && a.notetime == b.notetime;
          },
          fixture::NoteDiffs, checked);
      // A line end may make a piece of a record look like one more: it is
      // counted, never a record lost untold.
      const bool exact = quote || std::string(kind) == "digit changed";
      for (const auto& [what, shown, written] : {std::tuple{"Shipslog", days.Count, days0.Count},
                                                 std::tuple{"LogNote", notes.Count, notes0.Count}}) {
        if (header) break;
        if (exact) {
          EXPECT_EQ(shown + NotShownIn(said, what), written) << testing::PrintToString(said);
        } else {
          EXPECT_GE(shown + NotShownIn(said, what), written) << testing::PrintToString(said);
        }
      }
      if (days.Count < days0.Count || notes.Count < notes0.Count) {
        EXPECT_TRUE(lossy);
      }
      lossyCases += lossy;
      ++cases;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(lossyCases, 0);
  EXPECT_GT(checked, cases * 3);
}
