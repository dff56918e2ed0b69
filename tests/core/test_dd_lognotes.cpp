/*
 * Exercises the store of logbook notes together with the store of days that shares its file.
 * Records made by small helpers go in through Add, a text file or an XML import, and are then
 * checked as record lines, SQL text or reloaded stores. Message boxes are scripted: a test queues
 * the texts it expects before the call that raises them. Several tests save one store after the
 * other has written, since both own a section of the same file and neither may harm the other's.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/DateTime.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"

namespace {
// The success flag of the encoder is dropped, so callers must pass dates that exist in the
// calendar.
TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  dt::TryEncodeDate(y, m, d, v);
  return v;
}
// Gives a fraction of a day, so it can be added to a Date: 11:00:00 is 11/24, about 0.458.
// Milliseconds are fixed at zero.
TDateTime Time(int h, int m, int s) {
  TDateTime v = 0;
  dt::TryEncodeTime(h, m, s, 0, v);
  return v;
}
// Clears the record first, so fields a test does not set hold what ClearLogNoteRec leaves there.
TLogNoteRec Note(int32_t id, TDateTime day, TDateTime time, const std::string& text = "note") {
  TLogNoteRec n;
  ClearLogNoteRec(n);
  n.Id = id;
  n.noteday = day;
  n.notetime = time;
  n.note = text;
  return n;
}

// Saves days and notes into one file and restores both stores' globals.
struct Globals {
  // Passing false builds empty stores without reading the file. Both get the same path, because
  // days and notes are sections of one file.
  Globals(const std::string& file) {
    LogbookDays = std::make_unique<TShipslogClass>(false, file);
    LogbookNotes = std::make_unique<TLogNoteClass>(false, file);
  }
  // Runs also when an ASSERT leaves the test early, so the next test does not meet these stores.
  ~Globals() {
    LogbookDays.reset();
    LogbookNotes.reset();
  }
};
}  // namespace

// Checks the tables between codes and words in both directions. A code outside a table, such as 3
// or -1, gives an empty text, and "depart" and "departure" are both read as 0.
TEST(LogNotes, CodeTexts) {
  EXPECT_EQ(NoteTypeText(2), "note");
  EXPECT_EQ(NoteTypeText(3), "");
  EXPECT_EQ(NoteTypeCode("depart"), 0);
  EXPECT_EQ(NoteTypeCode("departure"), 0);
  EXPECT_EQ(NoteTypeCode("arrival"), 1);
  // The first argument selects the table: code 4 is "standard" under 0 but "reef2" under 1. Under
  // 1, "genua" comes back as 0.
  EXPECT_EQ(SailCode(0, "standard"), 4);
  EXPECT_EQ(SailCode(1, "reef2"), 4);
  EXPECT_EQ(SailCode(1, "genua"), 0);
  EXPECT_EQ(ForesailText(1), "highaspect");
  EXPECT_EQ(MainsailText(2), "flat");
  EXPECT_EQ(MainsailText(-1), "");
}

// Numbers that stand next to each other in the line get different values, so two swapped columns
// would show in the text.
TEST(LogNotes, RecordLine) {
  TLogNoteRec n = Note(4, Date(2013, 8, 5), Time(10, 15, 30), "reef \"now\"");
  n.notetype = 2;
  n.id_waypoint = "WP1";
  n.log = 12.5;
  n.speed = 6;
  n.depth = -1.5;
  n.heading = 275;
  n.barometer = 1013;
  n.foresail = 4;
  n.mainsail = 3;
  n.winddire = 310;
  n.windspeed = 5;
  n.tidaldire = 90;
  n.tidalspeed = 0.5;
  n.video = "MOV";
  n.Value = 2;
  n.OnServer = 1;
  // Floating values keep a place for the sign, hence two blanks before 1.25E+0001 and one before
  // -1.5E+0000. Double quotes inside the note become single ones, since a double quote ends a
  // field. The v2 token announces the form that carries the two video texts, here "MOV" and an
  // empty title.
  EXPECT_EQ(LogNoteLine(n),
            "4 \"2013-08-05\" \"10:15:30\" 2 \"reef 'now'\" \"WP1\"  1.25000000000000E+0001  6.00000000000000E+0000 "
            "-1.50000000000000E+0000 275 1013 4 3 310  5.00000000000000E+0000  90  5.00000000000000E-0001 \"\" \"\" v2 "
            "\"MOV\" \"\" 2 1 0 1");
}

TEST(LogNotes, FindByDateTime) {
  TLogNoteClass s(false, "x.spl");
  s.Add(Note(1, Date(2013, 8, 5), Time(10, 15, 0)));
  s.Add(Note(2, Date(2013, 8, 5), Time(10, 15, 30)));
  s.Add(Note(3, Date(2013, 8, 6), Time(10, 15, 0)));
  s.Add(Note(4, Date(2013, 8, 6), Date(2013, 8, 6) + Time(11, 0, 0)));  // time with a date part
  // The day is matched without its time part: 5 August plus 20:00 still finds note 2. The time is
  // matched without its date part, which note 4 shows. One second off, 10:15:01, finds nothing.
  const struct {
    TDateTime day, time;
    int32_t id;
  } cases[] = {
      {Date(2013, 8, 5), Time(10, 15, 0), 1}, {Date(2013, 8, 5) + Time(20, 0, 0), Time(10, 15, 30), 2},
      {Date(2013, 8, 6), Time(10, 15, 0), 3}, {Date(2013, 8, 6), Time(11, 0, 0), 4},
      {Date(2013, 8, 7), Time(10, 15, 0), 0}, {Date(2013, 8, 5), Time(10, 15, 1), 0},
  };
  for (const auto& c : cases) {
    const TLogNoteRec* n = s.FindByDateTime(c.day, c.time);
    // A null result is turned into 0, an id that none of the added notes has.
    EXPECT_EQ(n ? n->Id : 0, c.id);
  }
  EXPECT_EQ(s.MaxId(), 4);
  EXPECT_EQ(s.FindById(2)->Newer->Id, 3);
}

TEST(LogNotes, OlderFormsAndDuplicates) {
  ScriptedPrompt prompts;
  TempDir dir;
  // Holds the fields from the note type to the picture title, so the lines below differ only in
  // id, time and tail.
  const std::string mid =
      " 0 \"n\" \"wp\"  1.0E+0000  2.0E+0000  3.0E+0000 10 1000 1 2 20  4.0E+0000  30  5.0E+0000 \"pic\" \"pt\"";
  // Three tails are mixed in one section: v2 with two video texts and four numbers, the older form
  // with the four numbers alone, and zz, which is neither. The form therefore has to be decided
  // for each line, not once for the file.
  WriteFile(dir.file("n.spl"),
            "[SHIPSLOG] 0\r\n\r\n[LOGNOTE] 5\r\n"
            "1 \"2013-08-05\" \"10:15:00\"" +
                mid +
                " v2 \"vid\" \"vt\" 4 1 0 1\r\n"
                "2 \"2013-08-05\" \"10:16:00\"" +
                mid +
                " 7 0 1 0\r\n"
                "3 \"empty\" x\r\n"
                "4 \"2013-08-05\" \"10:15:00\"" +
                mid +
                " 7 0 1 0\r\n"
                "5 \"2013-08-05\" \"10:17:00\"" +
                mid + " zz 1 1 1\r\n\r\n");
  // Queued before the store is built, because the constructor reads the file when its first
  // argument is true.
  prompts.Expect(prompt::Answer::Ok, "2013-08-05,10:15:00 already in database, data skipped");
  prompts.Expect(prompt::Answer::Ok, "LogNote : 1 record(s) read with damaged values");
  TLogNoteClass s(true, dir.file("n.spl"));
  ASSERT_EQ(s.Count, 3);
  const TLogNoteRec* a = s.Oldest;
  EXPECT_EQ(a->video, "vid");
  EXPECT_EQ(a->Value, 4);
  EXPECT_EQ(a->winddire, 20);
  EXPECT_EQ(a->windspeed, 4.0);
  EXPECT_EQ(a->tidaldire, 30);
  const TLogNoteRec* b = a->Newer;
  EXPECT_EQ(b->Value, 7);  // older form after a current-form record
  // Empty texts here prove that "vid" and "vt" of the first record do not carry over into a record
  // that has no video fields.
  EXPECT_EQ(b->video, "");
  EXPECT_EQ(b->videotitle, "");
  EXPECT_EQ(b->OnServer, 0);
  EXPECT_EQ(b->Flag1, 1);
  const TLogNoteRec* c = b->Newer;
  EXPECT_EQ(c->Id, 5);
  // The unreadable zz costs only its own field: Value becomes 0, while the numbers behind it are
  // still read and Flag2 is 1.
  EXPECT_EQ(c->Value, 0);
  EXPECT_EQ(c->Flag2, 1);
  // The skipped duplicate and the token of neither form: lossy, not written
  // back by the load.
  EXPECT_TRUE(s.FileLostRecords);
  EXPECT_FALSE(s.Modified());
}

// Minute 61 cannot be encoded, so note 1 is dropped and reading goes on with the next line. The
// error is kept in LoadHadErrors, while Modified stays false: a load by itself does not mark the
// store as changed.
TEST(LogNotes, ImpossibleTimeSkipsOnlyThatNote) {
  ScriptedPrompt prompts;
  TempDir dir;
  const std::string mid =
      " 0 \"n\" \"wp\"  1.0E+0000  2.0E+0000  3.0E+0000 10 1000 1 2 20  4.0E+0000  30  5.0E+0000 \"pic\" \"pt\"";
  WriteFile(dir.file("n.spl"), "[LOGNOTE] 2\r\n1 \"2013-08-05\" \"10:61:00\"" + mid +
                                   " 0 0 0 0\r\n2 \"2013-08-05\" \"10:15:00\"" + mid + " 0 0 0 0\r\n");
  prompts.Expect(prompt::Answer::Ok, "LogNote : 1 record(s) with an invalid date or time skipped");
  TLogNoteClass s(true, dir.file("n.spl"));
  ASSERT_EQ(s.Count, 1);
  EXPECT_EQ(s.Oldest->Id, 2);
  EXPECT_TRUE(s.LoadHadErrors);
  EXPECT_FALSE(s.Modified());
}

// The imported data meets a store that already holds a note for 09:00, which gives the box about a
// duplicate. The other box names the element that was missing.
TEST(LogNotes, XmlImportStopsOnlyAtAMissingDate) {
  ScriptedPrompt prompts;
  TLogNoteClass s(false, "x.spl");
  s.Add(Note(1, Date(2013, 8, 5), Time(9, 0, 0)));
  prompts.Expect(prompt::Answer::Ok, "XML import error on\rnoteday\r\rimport aborted");
  prompts.Expect(prompt::Answer::Ok, "2013-08-05,09:00:00 already in database, data skipped");
  s.ImportXml(TestData("logbook/notes.xml"));
  // One note was there and two were added: what was imported before the abort stays in the store.
  ASSERT_EQ(s.Count, 3);
  const TLogNoteRec* a = s.Oldest->Newer;
  // Imported notes are numbered on from the highest id present, so after note 1 they become 2 and
  // 3.
  EXPECT_EQ(a->Id, 2);
  EXPECT_EQ(a->note, "cast off");
  EXPECT_EQ(a->notetime, Time(10, 15, 0));
  EXPECT_EQ(a->notetype, 1);
  EXPECT_EQ(a->heading, 275);
  EXPECT_EQ(a->log, 1021.5);
  EXPECT_EQ(a->foresail, 2);
  EXPECT_EQ(a->mainsail, 3);
  EXPECT_EQ(a->tidalspeed, 1.5);
  EXPECT_EQ(a->picture, "IMG_0003");
  EXPECT_EQ(a->video, "sub_MOV_1");  // a folder in a media name becomes part of the name
  EXPECT_EQ(a->OnServer, 1);
  const TLogNoteRec* b = a->Newer;
  EXPECT_EQ(b->Id, 3);
  EXPECT_EQ(b->note, "");  // an empty note text is imported
  EXPECT_EQ(b->notetype, 2);
}

// Follows a note into its SQL forms: the values of an insert, the assignments of an update and a
// whole script.
TEST(LogNotes, SqlTextsAndScript) {
  ScriptedPrompt prompts;
  TempDir dir;
  TLogNoteClass s(false, dir.file("voyage.spl"));
  prompts.Expect(prompt::Answer::Ok, "No LogNote data for Export available");
  s.ExportSql("");
  // An empty store shows its box and leaves no script behind, not even under the store's own name
  // with the sql ending.
  EXPECT_FALSE(tf::FileExists(dir.file("voyage.sql")));
  TLogNoteRec n = Note(1, Date(2013, 8, 5), Time(10, 15, 0), "O'Brien \\ 'x'\n");
  n.notetype = 1;
  n.speed = 5.5;
  // A backslash goes before the apostrophe and the backslash, and the line feed becomes the two
  // characters \n, so the text stays inside its quotes. Note type 1 is written as the word
  // arrival, and numbers are quoted as well.
  EXPECT_EQ(TLogNoteClass::ValuesStatement(n),
            "VALUES ('2013-08-05','10:15:00','arrival','O\\'Brien \\\\ \\'x\\'\\n','','0','0','5.5','0','0','0','0',"
            "'0','0','0','0','','','','');");
  // The row to update is taken from the argument, 42, and not from the record's own Id, which is
  // 1. Only the two ends of the text are compared, 37 characters in front and 17 behind.
  const std::string u = TLogNoteClass::UpdateStatement(n, 42);
  EXPECT_EQ(u.substr(0, 37), " SET noteday='2013-08-05',notetime='1");
  EXPECT_EQ(u.substr(u.size() - 17), " WHERE id_nr='42'");
  s.Add(n);
  s.Add(Note(2, Date(2013, 8, 5), Time(11, 0, 0), "second"));
  s.Add(Note(5, Date(2013, 8, 6), Time(8, 30, 0), "fifth"));
  s.ExportSql(dir.file("notes.sql"));
  ExpectSameAsReference(dir.file("notes.sql"), "logbook/notes.sql");
}

TEST(ShipsLogFile, OneWriterAndRelink) {
  ScriptedPrompt prompts;
  TempDir dir;
  // Declared after the folder, so the stores are destroyed first, while the folder object still
  // exists.
  Globals g(dir.file("log.spl"));
  TShipslogRec d;
  ClearShipslogRec(d);
  d.Id = 1;
  d.day = Date(2013, 8, 5);
  LogbookDays->Add(d);
  d.Id = 2;
  d.day = Date(2013, 8, 6);
  LogbookDays->Add(d);
  LogbookNotes->Add(Note(1, Date(2013, 8, 5), Time(10, 0, 0)));
  LogbookNotes->Add(Note(2, Date(2013, 8, 6), Time(9, 0, 0)));
  LogbookNotes->Add(Note(3, Date(2013, 8, 5), Time(12, 0, 0)));
  // Relinking rebuilds each day's list of notes and also writes the file. Notes 1 and 3 belong to
  // 5 August, note 2 to 6 August.
  ASSERT_TRUE(RelinkShipsLog());
  const std::string text = ReadFile(dir.file("log.spl"));
  // A search backwards from position 0 can match only at the start, so the file must begin with
  // the section of days.
  EXPECT_EQ(text.rfind("[SHIPSLOG] 2\r\n", 0), 0u);
  EXPECT_EQ(text.find("[LOGNOTE]"), text.rfind("[LOGNOTE]"));  // one notes section
  const TIntList* first = LogbookDays->Oldest->NoteList.get();
  ASSERT_EQ(first->Count, 2);
  // A list entry has a running key and the note's id as its value: key 1 holds note 3 of 12:00,
  // and the last entry holds note 1 of 10:00.
  EXPECT_EQ(first->Oldest->Key, 1);
  EXPECT_EQ(first->Oldest->Value, 3);  // newest note first
  EXPECT_EQ(first->Newest->Value, 1);
  EXPECT_EQ(LogbookDays->Newest->NoteList->Count, 1);

  // saving the notes alone replaces their section instead of adding a second
  LogbookNotes->Add(Note(4, Date(2013, 8, 6), Time(18, 0, 0)));
  ASSERT_TRUE(LogbookNotes->SaveToFile());
  const std::string again = ReadFile(dir.file("log.spl"));
  // The first section with count 4 must also be the last notes section. Two failed searches would
  // compare equal too, which the reload below rules out.
  EXPECT_EQ(again.find("[LOGNOTE] 4"), again.rfind("[LOGNOTE]"));
  TLogNoteClass back(true, dir.file("log.spl"));
  EXPECT_EQ(back.Count, 4);

  // a failed write keeps the old file and the modified flags, and names the
  // file it could not write
  LogbookDays->FileName = dir.file("missing/log.spl");
  // Set by hand, so the check after the failed write shows that the flag survived.
  LogbookDays->IsModified = true;
  prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !\r" + dir.file("missing/log.spl"));
  EXPECT_FALSE(RelinkShipsLog());
  EXPECT_TRUE(LogbookDays->Modified());

  // A day without its list cannot take notes; linking reports this in a box.
  LogbookDays->Oldest->NoteList.reset();
  prompts.Expect(prompt::Answer::Ok, "Fatal error, no NotesList in ShipsLog");
  LinkNotesToDays();
}

namespace {
// An XML export of days (table logbook) or notes (table notes), one record
// per date of August 2013, notesPerDay notes a day; the other elements empty.
std::string XmlExport(bool notes, int days, int notesPerDay) {
  const char* dayColumns[] = {
      "departure",    "destination",    "standardport", "HW",       "sunrise", "sunset",    "remarks",   "weather",
      "food",         "enginehours",    "harbourdues",  "diesel",   "waterBB", "waterSB",   "petroleum", "gas",
      "startbattery", "servicebattery", "picture",      "pictitle", "video",   "videotitle"};
  const char* noteColumns[] = {"notetype",  "note",       "id_waypoint", "heading",   "log",      "speed",
                               "depth",     "foresail",   "mainsail",    "barometer", "winddire", "windspeed",
                               "tidaldire", "tidalspeed", "picture",     "pictitle",  "video",    "videotitle"};
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<shipslog>\n";
  for (int d = 1; d <= days; ++d) {
    const std::string date = "2013-08-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    // Days ignore notesPerDay and give one record per date.
    for (int k = 0; k < (notes ? notesPerDay : 1); ++k) {
      if (notes) {
        // Ids are ten times the day plus the index: the fifth note of 3 August gets 34 and
        // 04:00:00. More than ten notes a day would repeat ids and break the two-digit hour.
        xml += "  <notes>\n    <id_nr>" + std::to_string(d * 10 + k) + "</id_nr>\n    <noteday>" + date +
               "</noteday>\n    <notetime>0" + std::to_string(k) + ":00:00</notetime>\n";
        for (const char* c : noteColumns) xml += std::string("    <") + c + "></" + c + ">\n";
        xml += "  </notes>\n";
      } else {
        xml += "  <logbook>\n    <day>" + date + "</day>\n";
        for (const char* c : dayColumns) xml += std::string("    <") + c + "></" + c + ">\n";
        xml += "  </logbook>\n";
      }
    }
  }
  return xml + "</shipslog>\n";
}
}  // namespace

// A repeated import skips every record with one box that counts them.
TEST(ShipsLogFile, RepeatedXmlImportOneSummaryBox) {
  TempDir dir;
  WriteFile(dir.file("days.xml"), XmlExport(false, 30, 0));
  WriteFile(dir.file("notes.xml"), XmlExport(true, 30, 5));
  ScriptedPrompt prompts;
  TShipslogClass days(false, dir.file("log.spl"));
  TLogNoteClass notes(false, dir.file("log.spl"));
  days.ImportXml(dir.file("days.xml"));
  notes.ImportXml(dir.file("notes.xml"));
  ASSERT_EQ(days.Count, 30);
  ASSERT_EQ(notes.Count, 150);
  EXPECT_EQ(prompts.Records().size(), 0u);

  // The first duplicate is named and the summary counts it too: 30 days, not 29. For the notes the
  // total is 30 times 5, so 150.
  prompts.Expect(prompt::Answer::Ok,
                 "2013-08-01 already in database, data skipped\rShipslog : 30 record(s) already "
                 "in database, data skipped");
  days.ImportXml(dir.file("days.xml"));
  prompts.Expect(prompt::Answer::Ok,
                 "2013-08-01,00:00:00 already in database, data skipped\rLogNote : 150 "
                 "record(s) already in database, data skipped");
  notes.ImportXml(dir.file("notes.xml"));
  EXPECT_EQ(days.Count, 30);
  EXPECT_EQ(notes.Count, 150);
  EXPECT_EQ(prompts.Records().size(), 2u);
  // Two boxes shown and none left waiting: each import raised exactly its one box.
  EXPECT_EQ(prompts.Pending(), 0u);
}

// The notes saved alone replace their own section, not a day's text line
// that reads "[LOGNOTE]".
TEST(LogNotes, SavedAloneKeepsADayTextThatReadsLikeTheTag) {
  TempDir dir;
  ScriptedPrompt prompts;
  TShipslogClass days(false, dir.file("log.spl"));
  TLogNoteClass notes(false, dir.file("log.spl"));
  TShipslogRec d;
  ClearShipslogRec(d);
  d.Id = 1;
  d.day = Date(2013, 8, 5);
  // The middle line of the remarks looks just like the head of a notes section with nine records.
  d.remarks = "moored\r\n[LOGNOTE] 9\r\nrain";
  days.Add(d);
  notes.Add(Note(1, Date(2013, 8, 5), Time(9, 0, 0)));
  ASSERT_TRUE(SaveShipsLog(days, notes));
  notes.Add(Note(2, Date(2013, 8, 5), Time(10, 0, 0)));
  // This save has to find the real section behind the day's text. Replacing from the line in the
  // remarks would cut the day's record in two.
  ASSERT_TRUE(notes.SaveToFile());
  TShipslogClass daysBack(true, dir.file("log.spl"));
  TLogNoteClass notesBack(true, dir.file("log.spl"));
  ASSERT_EQ(daysBack.Count, 1);
  EXPECT_EQ(daysBack.Oldest->remarks, d.remarks);
  EXPECT_EQ(notesBack.Count, 2);
}
