// The ship's log through its SQL scripts, a real MariaDB server, the
// server's own XML output and the XML import.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "TestServer.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"

namespace {

// Runs the server's command-line client with input from a file (or none)
// and its output to the file out; that output.
std::string RunClient(const std::vector<std::string>& args, const std::string& input, const std::string& out,
                      bool& ok) {
  // Host, port, user and database go on the command line, but the password travels only in the
  // child's environment (MYSQL_PWD), so it does not show in the process list.
  TSQLlogin login;
  TestServerLogin(login);
  std::vector<std::string> argv = {"mariadb",
                                   "--no-defaults",
                                   "-h",
                                   login.Host,
                                   "-P",
                                   std::getenv("ZORVANT_TEST_MYSQL_PORT"),
                                   "-u",
                                   login.User,
                                   "zorvant_other"};
  // The caller's options follow the database name; {"-e", "DROP ..."} runs one statement, and an
  // empty list makes the client read its statements from standard input.
  argv.insert(argv.end(), args.begin(), args.end());
  // execvp wants a null-terminated array of writable strings. The pointers lead into argv, so argv
  // must not change after this loop.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("MYSQL_PWD", login.Password.c_str(), 1);
    // Without an input file the client reads /dev/null and meets the end of input at once, instead
    // of waiting on the terminal of the test run.
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    execvp("mariadb", cargv.data());
    // _exit leaves the child without running the exit handlers or flushing the buffers it copied
    // from the test program. Both 126 and 127 end up as ok == false in the parent.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ReadFile(out);
}

// The client's XML ("<row>" with "<field name=...>" items) in the element
// form the import reads: each row a recordTag element of one line per field.
std::string ElementForm(const std::string& xml, const std::string& recordTag) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<shipslog>\n";
  const std::string fieldOpen = "<field name=\"";
  size_t at = 0;
  // Each row is handled between its "<row>" and "</row>"; the inner loop stops at rowEnd, so a
  // field of the next row is never taken into this one.
  while ((at = xml.find("<row>", at)) != std::string::npos) {
    const size_t rowEnd = xml.find("</row>", at);
    out += "  <" + recordTag + ">\n";
    for (size_t f = xml.find(fieldOpen, at); f != std::string::npos && f < rowEnd; f = xml.find(fieldOpen, f)) {
      const size_t nameEnd = xml.find('"', f + fieldOpen.size());
      const std::string name = xml.substr(f + fieldOpen.size(), nameEnd - f - fieldOpen.size());
      const size_t value = xml.find('>', nameEnd) + 1;
      const size_t valueEnd = xml.find("</field>", value);
      // For example <field name="gas">3</field> becomes <gas>3</gas>. The text is copied with its
      // XML escapes as they are, so the import has to decode what the server encoded.
      out += "    <" + name + ">" + xml.substr(value, valueEnd - value) + "</" + name + ">\n";
      f = valueEnd;
    }
    out += "  </" + recordTag + ">\n";
    at = rowEnd;
  }
  return out + "</shipslog>\n";
}

}  // namespace

// Every field of every day and note of a season comes back as it was
// written, line breaks, quotes and Latin-1 letters included.
TEST(LogbookXml, SeasonThroughTheServerComesBackFieldByField) {
  TSQLlogin login;
  REQUIRE_TEST_SERVER(login);
  TempDir dir;
  ScriptedPrompt prompts;
  TShipslogClass days(false, dir.file("season.spl"));
  TLogNoteClass notes(false, dir.file("season.spl"));
  // 120 days with 3 notes each give the 360 notes asserted below.
  fixture::LogSeason(days, notes, 120, 3);
  ASSERT_EQ(notes.Count, 360);
  bool ok = false;
  const std::string out = dir.file("client.out");
  // Tables left by an earlier run go first, so that the rows read back can only come from the two
  // scripts.
  RunClient({"-e", "DROP TABLE IF EXISTS logbook, notes"}, "", out, ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(days.ExportSql(dir.file("days.sql")));
  ASSERT_TRUE(notes.ExportSql(dir.file("notes.sql")));
  RunClient({}, dir.file("days.sql"), out, ok);
  ASSERT_TRUE(ok);
  RunClient({}, dir.file("notes.sql"), out, ok);
  ASSERT_TRUE(ok);
  // The output is asked for in utf8mb4 because ElementForm declares its document as utf-8; Latin-1
  // letters are thus converted on the way out and must be converted back by the import.
  const std::string dayXml =
      RunClient({"--xml", "--default-character-set=utf8mb4", "-e",
                 "SELECT day,departure,destination,standardport,HW,sunrise,sunset,remarks,weather,food,enginehours,"
                 "harbourdues,diesel,waterBB,waterSB,petroleum,gas,startbattery,servicebattery,picture,pictitle,"
                 "video,videotitle FROM logbook ORDER BY day"},
                "", out, ok);
  ASSERT_TRUE(ok);
  const std::string noteXml =
      RunClient({"--xml", "--default-character-set=utf8mb4", "-e", "SELECT * FROM notes ORDER BY id_nr"}, "", out, ok);
  ASSERT_TRUE(ok);
  RunClient({"-e", "DROP TABLE IF EXISTS logbook, notes"}, "", out, ok);
  WriteFile(dir.file("logbook.xml"), ElementForm(dayXml, "logbook"));
  WriteFile(dir.file("notes.xml"), ElementForm(noteXml, "notes"));

  TShipslogClass daysBack(false, dir.file("back.spl"));
  TLogNoteClass notesBack(false, dir.file("back.spl"));
  daysBack.ImportXml(dir.file("logbook.xml"));
  notesBack.ImportXml(dir.file("notes.xml"));
  ASSERT_EQ(daysBack.Count, days.Count);
  ASSERT_EQ(notesBack.Count, notes.Count);
  int changed = 0;
  // Both lists are walked in step from the oldest record. The counts were asserted equal before,
  // so no record is left over at the end of either list.
  for (const TShipslogRec *a = days.Oldest, *b = daysBack.Oldest; a && b; a = a->Newer, b = b->Newer) {
    const std::vector<std::string> diffs = fixture::DayDiffs(*a, *b);
    // The counter rises for every changed record, while only the first three days print their
    // differences.
    if (!diffs.empty() && changed++ < 3) ADD_FAILURE() << "day " << a->Id << ": " << testing::PrintToString(diffs);
  }
  for (const TLogNoteRec *a = notes.Oldest, *b = notesBack.Oldest; a && b; a = a->Newer, b = b->Newer) {
    const std::vector<std::string> diffs = fixture::NoteDiffs(*a, *b);
    // The counter goes on from the days: after 2 changed days up to 4 notes are printed, after 6
    // none, but all are counted.
    if (!diffs.empty() && changed++ < 6) ADD_FAILURE() << "note " << a->Id << ": " << testing::PrintToString(diffs);
  }
  EXPECT_EQ(changed, 0) << "records changed";
}
