// The day and note windows against the MariaDB test server of tools/test.sh.
#include "records/LogbookServer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimeEdit>

#include "QtTestSupport.h"
#include "RecordFixtures.h"
#include "TestServer.h"
#include "core/DateTime.h"
#include "core/RecordText.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"
#include "records/Logbooknote.h"
#include "records/logbookday.h"
#include "ui/QtText.h"

namespace {

using fixture::Day;
using fixture::Time;

// Gives each test two empty server tables and two empty local stores. Tests plant and read rows
// through admin_, while the windows log in by themselves with login_, so a check through Rows sees
// what the server really holds.
class LogbookServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER(login_);
    std::string state, error;
    ASSERT_TRUE(MySqlLoadLibrary(admin_, state, error)) << error;
    admin_.Login = login_;
    LogbookConnection shown;
    LogbookConnect(admin_, shown, error);
    ASSERT_NE(admin_.Connection, nullptr) << shown.Status << " " << error;
    // Dropped before they are created, so that rows or columns left by a run that broke off cannot
    // reach this one.
    Exec("DROP TABLE IF EXISTS logbook, notes");
    for (const std::string& create : {CreateStatement(true), CreateStatement(false)}) Exec(create);
    LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("log.spl"));
    LogbookNotes = std::make_unique<TLogNoteClass>(false, dir.file("log.spl"));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so the connection may be null
    // here and Exec would only add a second failure.
    if (admin_.Connection) Exec("DROP TABLE IF EXISTS logbook, notes");
    MySqlDisconnect(admin_);
    LogbookDays.reset();
    LogbookNotes.reset();
  }
  // The CREATE TABLE of the store's script.
  std::string CreateStatement(bool days) {
    const std::string file = dir.file(days ? "days.sql" : "notes.sql");
    if (days) TShipslogClass(false, "").WriteSqlCreate(file);
    else TLogNoteClass(false, "").WriteSqlCreate(file);
    const std::string text = ReadFile(file);
    const size_t at = text.find("CREATE TABLE");
    // Cuts out one statement, from CREATE TABLE up to and including the first semicolon after it;
    // the + 1 keeps the semicolon. The script must hold that statement, since substr throws when
    // find returned npos.
    return text.substr(at, text.find(';', at) - at + 1);
  }
  void Exec(const std::string& sql) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(admin_, sql, error)) << sql << ": " << error;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(MySqlSelect(admin_, sql, rows, error)) << error;
    return rows;
  }
  TShipslogRec MakeDay(TDateTime d, const std::string& from) {
    TShipslogRec r;
    ClearShipslogRec(r);
    r.day = d;
    r.departure = from;
    r.destination = "Vlieland";
    r.diesel = 12.5;
    return r;
  }
  // Takes the next Id and returns the record looked up in the store after Add, not the argument:
  // the windows and later changes must work on the one the store holds.
  TShipslogRec* AddLocal(TShipslogRec&& r, bool onServer) {
    r.Id = LogbookDays->MaxId() + 1;
    r.OnServer = onServer;
    LogbookDays->Add(r);
    return LogbookDays->FindById(r.Id);
  }
  void ServerDay(const TShipslogRec& r) {
    std::string error;
    EXPECT_TRUE(InsertServerDay(admin_, r, error)) << error;
  }
  void ServerNote(TDateTime d, TDateTime t, const std::string& text) {
    TLogNoteRec n;
    ClearLogNoteRec(n);
    n.noteday = d;
    n.notetime = t;
    n.note = text;
    n.notetype = 2;
    std::string error;
    EXPECT_TRUE(InsertServerNote(admin_, n, error)) << error;
  }
  // A connected day window on the day (editable date for a new day).
  std::unique_ptr<Tlogbookday> DayWindow(TShipslogRec* day, bool isNew) {
    auto w = std::make_unique<Tlogbookday>();
    // The login has to be there before the timer runs. Timer1Timer is called directly instead of
    // waiting for the event loop, so the window is connected, and missing days are pulled, when
    // the helper returns.
    EXPECT_TRUE(w->SetLogin(login_, false));
    w->SetDay(day, isNew);
    w->Timer1Timer();
    EXPECT_TRUE(w->Connected) << w->StatusPanel[2]->text().toStdString();
    return w;
  }

  TSQLlogin login_;
  TSQLdata admin_;
  TempDir dir;
};

// The server has 5 and 17 August, the local store only the 5th. The 5th keeps its local departure
// Harlingen over the server's Elsewhere, and the 17th comes with its two notes. The third note
// belongs to the 5th and stays behind, since notes come only with a day that was added.
TEST_F(LogbookServerTest, PullAddsOnlyMissingDaysWithTheirNotes) {
  TShipslogRec* kept = AddLocal(MakeDay(Day(2013, 8, 5), "Harlingen"), false);
  TShipslogRec serverCopy = MakeDay(Day(2013, 8, 5), "Elsewhere");
  ServerDay(serverCopy);
  ServerDay(MakeDay(Day(2013, 8, 17), "Terschelling"));
  ServerNote(Day(2013, 8, 17), Time(9, 0, 0), "morning");
  ServerNote(Day(2013, 8, 17), Time(17, 30, 0), "evening");
  ServerNote(Day(2013, 8, 5), Time(8, 0, 0), "not pulled: the day is local");

  auto w = DayWindow(kept, false);
  EXPECT_EQ(w->StatusPanel[2]->text(), "connected with SHIPSLOGBOOK database, all required tables available");
  EXPECT_EQ(w->StatusPanel[1]->text(), "latin1");
  EXPECT_NE(w->StatusBar->toolTip().toStdString().find("host: "), std::string::npos);
  EXPECT_EQ(LogbookDays->Count, 2);
  EXPECT_EQ(LogbookDays->FindByDay(Day(2013, 8, 5))->departure, "Harlingen");
  const TShipslogRec* added = LogbookDays->FindByDay(Day(2013, 8, 17));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->departure, "Terschelling");
  EXPECT_EQ(added->diesel, 12.5);
  EXPECT_TRUE(added->OnServer);
  EXPECT_FALSE(added->NotesPending);
  ASSERT_EQ(LogbookNotes->Count, 2);
  for (const TLogNoteRec* n = LogbookNotes->Newest; n; n = n->Older) {
    EXPECT_TRUE(n->OnServer);
    EXPECT_EQ(IsoDateText(n->noteday), "2013-08-17");
  }
  // Tells what the server holds, not what the local record says: the 5th was added with OnServer
  // false and still counts.
  EXPECT_TRUE(w->DayOnServer(Day(2013, 8, 5)));
  EXPECT_FALSE(w->DayOnServer(Day(2013, 8, 6)));
}

// GetDay settles the upload by the state of the day. A new day is inserted without a question. An
// unchanged one is offered for upload if the server lacks it, and otherwise left alone with false
// returned. A changed one that the server has needs a yes to overwrite. After a no or a server
// error the result is still true, with OnServer false.
TEST_F(LogbookServerTest, UploadTable) {
  ScriptedPrompt prompts;
  // A new day: inserted; hostile texts read back exact.
  TShipslogRec* fresh = AddLocal(MakeDay(Day(2014, 1, 2), "from A"), false);
  {
    auto w = DayWindow(fresh, true);
    // Quote, backslash, line break and a complete second statement: unless the text is escaped,
    // the INSERT breaks or the table goes.
    const QString hostile = "It's a \\ test\r\nline'); DROP TABLE logbook; --";
    w->opmerkingenMemo->setPlainText(hostile);
    w->VanEdit->setText("O'Neill \\ Harbour");
    TShipslogRec out;
    ASSERT_TRUE(w->GetDay(out));
    EXPECT_TRUE(out.OnServer);
    const auto rows = Rows("SELECT departure, remarks FROM logbook WHERE day='2014-01-02'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "O'Neill \\ Harbour");
    // Compared with the memo's own text, since QPlainTextEdit does not keep CR LF as it was set.
    EXPECT_EQ(rows[0][1], FromQ(w->opmerkingenMemo->toPlainText()));
    EXPECT_EQ(rows[0][1].find('\r') != std::string::npos || rows[0][1].find('\n') != std::string::npos, true);
  }
  // A new day on a date the server has: closing refused.
  ServerDay(MakeDay(Day(2014, 1, 5), "Server"));
  TShipslogRec* second = AddLocal(MakeDay(Day(2014, 1, 6), "from A"), false);
  {
    auto w = DayWindow(second, true);
    // Shown first, since only a visible window can prove that the refused click left it open.
    w->show();
    // The pull brought 2014-01-05 in: now it is in use both locally and on the server.
    w->DateTimePicker1->setDate(QDate(2014, 1, 5));
    prompts.Expect(prompt::Answer::Ok, "date already in use (local and server)");
    w->BitBtn1Click();
    EXPECT_TRUE(w->isVisible());
  }

  // Unchanged and on the server: nothing; unchanged, not on the server: asked.
  TShipslogRec* offServer = AddLocal(MakeDay(Day(2014, 2, 1), "Local"), false);
  {
    auto w = DayWindow(offServer, false);
    TShipslogRec out;
    prompts.Expect(prompt::Answer::No, "Existing local data record is not on server, upload?");
    EXPECT_TRUE(w->GetDay(out));
    EXPECT_FALSE(out.OnServer);
    prompts.Expect(prompt::Answer::Yes, "Existing local data record is not on server, upload?");
    EXPECT_TRUE(w->GetDay(out));
    EXPECT_TRUE(out.OnServer);
    EXPECT_EQ(Rows("SELECT day FROM logbook WHERE day='2014-02-01'").size(), 1u);
  }
  TShipslogRec* onServer = LogbookDays->FindByDay(Day(2014, 2, 1));
  // Marked by hand, so that the next window takes the day as one the server has.
  onServer->OnServer = 1;
  {
    auto w = DayWindow(onServer, false);
    TShipslogRec out;
    EXPECT_FALSE(w->GetDay(out));  // unchanged: no question
    w->NaarEdit->setText("Texel");
    prompts.Expect(prompt::Answer::No, "Data record exists on server, overwrite?");
    EXPECT_TRUE(w->GetDay(out));
    // False although the server has a row for this day: the flag says whether this version of the
    // record is there.
    EXPECT_FALSE(out.OnServer);
    prompts.Expect(prompt::Answer::Yes, "Data record exists on server, overwrite?");
    EXPECT_TRUE(w->GetDay(out));
    EXPECT_TRUE(out.OnServer);
    EXPECT_EQ(Rows("SELECT destination FROM logbook WHERE day='2014-02-01'")[0][0], "Texel");

    // A diesel the column cannot hold: the server's reason is shown.
    w->dieselEdit->setText("150");
    prompts.Expect(prompt::Answer::Yes, "Data record exists on server, overwrite?");
    prompts.Expect(prompt::Answer::Ok,
                   "Access to MySQL database on server not granted\rChange your user rights on the "
                   "server.\rOut of range value for column 'diesel'");
    EXPECT_TRUE(w->GetDay(out));
    EXPECT_FALSE(out.OnServer);
  }
}

// The server has a note at 09:00, the local store one at 10:00. The timer finds the server's note
// missing locally and offers it; then a new note is tried at a taken time, at a free one and with
// too long a text.
TEST_F(LogbookServerTest, NoteWindowServerTimes) {
  const TDateTime d = Day(2013, 8, 17);
  AddLocal(MakeDay(d, "Terschelling"), true);
  ServerNote(d, Time(9, 0, 0), "server only");
  TLogNoteRec n;
  ClearLogNoteRec(n);
  n.Id = 1;
  n.noteday = d;
  n.notetime = Time(10, 0, 0);
  LogbookNotes->Add(n);

  ScriptedPrompt prompts;
  TLogbooknote w;
  ASSERT_TRUE(w.SetLogin(login_, false, d));
  w.SetNote(LogbookNotes->FindById(1), true);
  prompts.Expect(prompt::Answer::Yes,
                 "RARE PROBLEM: Note with day=2013-08-17 and time=09:00:00\ris not locally "
                 "available, dowload it from the server?");
  w.Timer1Timer();
  ASSERT_TRUE(w.Connected);
  ASSERT_EQ(LogbookNotes->Count, 2);
  const TLogNoteRec* fetched = LogbookNotes->FindByDateTime(d, Time(9, 0, 0));
  ASSERT_NE(fetched, nullptr);
  EXPECT_EQ(fetched->note, "server only");
  EXPECT_TRUE(fetched->OnServer);
  EXPECT_FALSE(w.ServerIdForTime(Time(9, 0, 0)).empty());

  // A new note at a time the server has: refused at closing.
  LogbookNotes->FindByDateTime(d, Time(9, 0, 0))->notetime = Time(9, 0, 1);  // not local any more
  w.show();
  // The local note was moved to 09:00:01, so 09:00:00 is free in the store and only the server
  // check can refuse it.
  w.DateTimePicker2->setTime(QTime(9, 0, 0));
  prompts.Expect(prompt::Answer::Ok, "time already in use on server");
  w.BitBtn1Click();
  EXPECT_TRUE(w.isVisible());

  // Saved at a free time: inserted, its server id learnt.
  w.DateTimePicker2->setTime(QTime(11, 0, 0));
  w.opmerkingenMemo->setPlainText("It's \\ here");
  w.BitBtn1Click();
  TLogNoteRec out;
  ASSERT_TRUE(w.GetNote(out));
  EXPECT_TRUE(out.OnServer);
  EXPECT_FALSE(w.ServerIdForTime(Time(11, 0, 0)).empty());
  EXPECT_EQ(Rows("SELECT note FROM notes WHERE notetime='11:00:00'")[0][0], "It's \\ here");

  // A note longer than the column: the server's reason. (The store as the
  // ship's log window leaves it.)
  CopyLogNoteRec(&out, LogbookNotes->FindById(1));
  // Back to 09:00:00, which the server has: otherwise the second window would ask about a missing
  // note, and no answer is scripted for that.
  LogbookNotes->FindByDateTime(d, Time(9, 0, 1))->notetime = Time(9, 0, 0);
  TLogbooknote again;
  ASSERT_TRUE(again.SetLogin(login_, false, d));
  again.SetNote(&out, true);
  again.Timer1Timer();
  again.DateTimePicker2->setTime(QTime(12, 0, 0));
  again.opmerkingenMemo->setPlainText(QString(66, 'x'));
  prompts.Expect(prompt::Answer::Ok,
                 "access to MySQL database on server not granted\rChange your user rights on the "
                 "server.\rData too long for column 'note'");
  TLogNoteRec refused;
  EXPECT_TRUE(again.GetNote(refused));
  EXPECT_FALSE(refused.OnServer);
}

TEST_F(LogbookServerTest, RefusedWritesKeepTheDayLocal) {
  const char* limited = std::getenv("ZORVANT_TEST_MYSQL_LIMITED_USER");
  ASSERT_NE(limited, nullptr) << "ZORVANT_TEST_MYSQL_LIMITED_USER not set";
  // Changed after SetUp, so only the window gets the limited user; admin_ keeps the rights to
  // create the tables and to read them below.
  login_.User = limited;
  ScriptedPrompt prompts;
  TShipslogRec* fresh = AddLocal(MakeDay(Day(2015, 5, 1), "Enkhuizen"), false);
  auto w = DayWindow(fresh, true);
  prompts.Expect(prompt::Answer::Ok,
                 "access to MySQL database on server not granted\rChange your user rights on "
                 "the server.\rINSERT command denied");
  TShipslogRec out;
  EXPECT_TRUE(w->GetDay(out));
  EXPECT_FALSE(out.OnServer);
  EXPECT_TRUE(Rows("SELECT day FROM logbook").empty());
}

// Needs no server, as the rows are built by hand. A day row must have 23 columns and a note row
// 21; with one column less the row is refused as a whole.
TEST(LogbookRows, ShortRowsAreSkipped) {
  std::vector<std::string> row(23, "");
  row[0] = "2013-08-05";
  row[12] = "12.5";
  row[13] = "1/2";
  TShipslogRec day;
  ASSERT_TRUE(DayFromRow(row, day));
  EXPECT_EQ(day.diesel, 12.5);
  EXPECT_EQ(day.waterBB, 3);
  // Media names take the one rule of every door: inside the media folder,
  // and what the log file holds as it is.
  row[19] = "../../etc/pass\"wd";
  row[21] = "2013/08/MOV_1";
  ASSERT_TRUE(DayFromRow(row, day));
  // In each pair of dots the second becomes '_', as does every slash, and the double quote becomes
  // a single one: "../" turns into ".__", so the name can no longer lead out of the folder.
  EXPECT_EQ(day.picture, ".__.__etc_pass'wd");
  EXPECT_EQ(day.video, "2013_08_MOV_1");
  row.pop_back();
  EXPECT_FALSE(DayFromRow(row, day));
  std::vector<std::string> note(20, "");
  TLogNoteRec n;
  EXPECT_FALSE(NoteFromRow(note, n));
  note.resize(21);
  note[1] = "2013-08-05";
  note[17] = "a/../b";
  note[19] = "..\\v";
  ASSERT_TRUE(NoteFromRow(note, n));
  EXPECT_EQ(n.picture, "a_.__b");
  EXPECT_EQ(n.video, ".__v");

  TDateTime t = 0;
  // Hours may have one digit, seconds may be missing and outer spaces are ignored.
  for (const char* good : {"13:05", "13:05:09", "0:00", " 23:59:59 "}) EXPECT_TRUE(ParseTimeText(good, t)) << good;
  // Refused are an hour or minute out of range, one part or four, an empty part, a letter and a
  // sign.
  for (const char* bad : {"25:00", "", "12", "12:60", "12:00:00:00", "1a:00", "12:", "-1:00"})
    EXPECT_FALSE(ParseTimeText(bad, t)) << bad;
}

}  // namespace
