/*
 * Tests the MySQL layer from the inside out: the scrambled server list and the text helpers, the
 * loading of the client library, and then sessions on a real test server. The export tests run a
 * circle: the stores write an SQL script, a session or the mariadb client runs it, and the rows
 * are read back into records and compared or merged. A session must load the library before it
 * logs in and must be disconnected at the end, because sessions share one loaded library. The
 * server number, program folder, environment and current stores are global to the process, so
 * small scope objects set them and clean up after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "Fakes.h"
#include "SshServer.h"
#include "ScriptedPrompt.h"
#include "TestServer.h"
#include "RecordFixtures.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Readfile.h"
#include "core/ServerMerge.h"
#include "core/SqlNames.h"
#include "core/SqlScript.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

// Every route row of the server, in the order of their numbers.
const char* const RouteRowsQuery =
    "SELECT id_nr,name,routeday,routetime,depart_arrival,speed,n,waypointlist FROM route ORDER BY id_nr";

// Sets (or removes) an environment variable for one scope.
class EnvScope {
 public:
  // The old value is copied because setenv may invalidate the text getenv points to. A null value
  // removes the variable for the scope, which is not the same as setting it to an empty text.
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the scope; the tests pass string literals.
  const char* name_;
  // Empty when the variable did not exist before; the destructor then removes it again instead of
  // leaving an empty one.
  std::optional<std::string> old_;
};

// The member initialiser of saved runs before the constructor's body, so it holds the old number
// by the time the new one is assigned.
struct ServerIdScope {
  int32_t saved = MySqlServerId;
  explicit ServerIdScope(int32_t id) { MySqlServerId = id; }
  ~ServerIdScope() { MySqlServerId = saved; }
};

// The end of the scope sets an empty program folder, not the one that was set before, so these
// scopes are not meant to be nested.
struct ProgramDirScope {
  explicit ProgramDirScope(const std::string& dir) { paths::SetProgramDir(dir); }
  ~ProgramDirScope() { paths::SetProgramDir(""); }
};

// A server list written the way the Windows program wrote it: plain
// scrambled "host@user@password[@database]".
void WriteList(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "[MySQLservers]\r\n";
  // An entry with an empty text is written as a bare "name=" without scrambling, so the key is
  // there and takes a number but has no value.
  for (const auto& [name, plain] : entries)
    text += name + "=" + (plain.empty() ? "" : ScramblePassword(plain)) + "\r\n";
  WriteFile(path, text);
}

}  // namespace

TEST(MySqlServerList, ReadsTheChosenEntry) {
  TempDir dir;
  ProgramDirScope pd(dir.path());
  // The entries are numbered from 1 in file order: home is 1, blank is 4 and last is 6.
  WriteList(dir.file("zorvantMySQL.ini"), {{"home", "10.0.0.1@skipper@pw1"},
                                           {"boat", "192.168.1.5@mate@secret"},
                                           {"club", "db.example@cook@pw3@logs"},
                                           {"blank", ""},
                                           {"short", "host@only"},
                                           {"last", "h5@u5@p5"}});
  struct Case {
    int32_t id;
    bool found;
    const char* host;
    const char* user;
    const char* password;
    const char* database;
    const char* name;
  };
  const Case cases[] = {
      {2, true, "192.168.1.5", "mate", "secret", "", "boat"},
      {3, true, "db.example", "cook", "pw3", "logs", "club"},
      {6, true, "h5", "u5", "p5", "", "last"},  // numbers count the empty-valued key too
      {4, false, "", "", "", "", ""},           // empty value: passed over
      {5, false, "", "", "", "", ""},           // fewer than three parts
      {7, false, "", "", "", "", ""},           // beyond the end
  };
  for (const auto& c : cases) {
    // Each case has its own server number and its own prompt script, so a message box is expected
    // exactly in the cases that find no server.
    ServerIdScope id(c.id);
    ScriptedPrompt prompts;
    if (!c.found) prompts.Expect(prompt::Answer::Ok, "no MySQL server data found in settings");
    TSQLdata session;
    EXPECT_EQ(MySqlReadServer(session), c.found) << c.id;
    // Nothing is promised about the login after a failed read, so it is not compared.
    if (!c.found) continue;
    EXPECT_EQ(session.Login.Index, c.id);
    EXPECT_EQ(session.Login.ServerName, c.name);
    EXPECT_EQ(session.Login.Host, c.host);
    EXPECT_EQ(session.Login.User, c.user);
    EXPECT_EQ(session.Login.Password, c.password);
    EXPECT_EQ(session.Login.Database, c.database);
  }
}

TEST(MySqlServerList, FieldsAreNotTrimmed) {
  TempDir dir;
  WriteList(dir.file("zorvantMySQL.ini"), {{"a", "host@user@pass "}, {"b", " host@ user@ pw @ db "}});
  TSQLlogin l;
  ASSERT_TRUE(MySqlFindServer(dir.file("zorvantMySQL.ini"), 1, l));
  // The blank at the end belongs to the password; a reader that trimmed the entry would log in
  // with a wrong one.
  EXPECT_EQ(l.Password, "pass ");
  ASSERT_TRUE(MySqlFindServer(dir.file("zorvantMySQL.ini"), 2, l));
  // " host@ user@ pw @ db " is cut at its three "@" signs and nowhere else, so the blanks on both
  // sides of a sign stay with their fields.
  EXPECT_EQ(l.Host, " host");
  EXPECT_EQ(l.User, " user");
  EXPECT_EQ(l.Password, " pw ");
  EXPECT_EQ(l.Database, " db ");
  // The same login goes through the writer and the reader once more, which shows that the writer
  // keeps the blanks too.
  l.ServerName = "again";
  ASSERT_TRUE(MySqlWriteServerList(dir.file("again.ini"), {l}));
  TSQLlogin back;
  ASSERT_TRUE(MySqlFindServer(dir.file("again.ini"), 1, back));
  EXPECT_EQ(back.Password, " pw ");
  EXPECT_EQ(back.Database, " db ");
}

TEST(MySqlServerList, NoServerChosenOrNoFile) {
  TempDir dir;
  ProgramDirScope pd(dir.path());
  ScriptedPrompt prompts;  // no prompt for id 0
  {
    // Number 0 stands for no chosen server: the read fails without a message box. Number 1 without
    // a list file fails with one.
    ServerIdScope id(0);
    EXPECT_FALSE(MySqlReadServer());
  }
  ServerIdScope id(1);
  prompts.Expect(prompt::Answer::Ok, "no MySQL server data found in settings");
  EXPECT_FALSE(MySqlReadServer());  // no "zorvantMySQL.ini"
}

TEST(MySqlServerList, WriteKeepsAtSignsAndIsOwnerOnly) {
  TempDir dir;
  const std::string path = dir.file("zorvantMySQL.ini");
  TSQLlogin a;
  a.ServerName = "boat";
  a.Host = "127.0.0.1";
  // "@" is also the separator of the list, so the user and the password carry one each. The
  // password holds a literal "%40" as well: a reader that took it for an encoded "@" would return
  // another password than the one written.
  a.User = "mate@sea";
  a.Password = "p@ss%40word'\"\\";
  TSQLlogin b;
  b.ServerName = "club";
  b.Host = "db.example";
  b.User = "cook";
  b.Password = "x";
  b.Database = "logs";
  ASSERT_TRUE(MySqlWriteServerList(path, {a, b}));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Read and write for the owner and nothing for others, since the list holds logins.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Scrambled whole: neither the password nor the host stands in the file.
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("p@ss"), std::string::npos);
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);

  const auto list = MySqlReadServerList(path);
  ASSERT_EQ(list.size(), 2u);
  TSQLlogin found;
  ASSERT_TRUE(MySqlFindServer(path, 1, found));
  EXPECT_EQ(found.User, "mate@sea");
  EXPECT_EQ(found.Password, "p@ss%40word'\"\\");
  EXPECT_EQ(found.Database, "");
  ASSERT_TRUE(MySqlFindServer(path, 2, found));
  EXPECT_EQ(found.ServerName, "club");
  EXPECT_EQ(found.Database, "logs");
  EXPECT_EQ(list[1].Password, "x");
  // Rewriting replaces the whole section.
  ASSERT_TRUE(MySqlWriteServerList(path, {b}));
  // Two entries were there before; only the one just written may be left.
  EXPECT_EQ(MySqlReadServerList(path).size(), 1u);
}

// The session's mode: both literal flags and every composite go (MariaDB
// would expand a composite again), the composites' members stay.
TEST(MySqlSession, PlainSqlModeDropsFlagsAndComposites) {
  // Pairs of the server's mode and the mode the session should get. In the second one ANSI goes
  // together with ANSI_QUOTES and NO_BACKSLASH_ESCAPES, while its other members stay. Lower-case
  // words come back in capitals, and the odd word "X');DROP" is left out, so it cannot reach a
  // statement that sets the mode.
  const std::pair<const char*, const char*> cases[] = {
      {"ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES", "STRICT_TRANS_TABLES"},
      {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI,NO_BACKSLASH_ESCAPES",
       "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE"},
      {"PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS,"
       "NO_AUTO_CREATE_USER,SIMULTANEOUS_ASSIGNMENT,ORACLE",
       "PIPES_AS_CONCAT,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS,NO_AUTO_CREATE_USER,"
       "SIMULTANEOUS_ASSIGNMENT"},
      {"DB2,MSSQL,POSTGRESQL,MAXDB,MYSQL323,MYSQL40,TRADITIONAL", ""},
      {"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO", "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO"},
      {"", ""},
      {"ansi_quotes,strict_all_tables", "STRICT_ALL_TABLES"},
      {"STRICT_ALL_TABLES,X');DROP", "STRICT_ALL_TABLES"},
  };
  for (const auto& [server, session] : cases) EXPECT_EQ(PlainSqlMode(server), session) << server;
}

TEST(MySqlLibrary, StateTextsAndVersionRule) {
  EXPECT_EQ(MySqlStateText(0), "mysqlDLL undefined");
  EXPECT_EQ(MySqlStateText(1), "mysqlDLL missing");
  EXPECT_EQ(MySqlStateText(2), "mysqlDLL incompatible");
  EXPECT_EQ(MySqlStateText(3), "mysqlDLL loaded");
  // The number is major * 10000 + minor * 100 + patch, so 30320 is 3.3.20. The rule ends between
  // 60099 and 60100, which also shuts out 80036, that is 8.0.36.
  EXPECT_TRUE(MySqlClientVersionAccepted(30320));  // Connector/C 3.3
  EXPECT_TRUE(MySqlClientVersionAccepted(60099));
  EXPECT_FALSE(MySqlClientVersionAccepted(60100));
  EXPECT_FALSE(MySqlClientVersionAccepted(80036));
}

// Stand-in client libraries built beside the tests (tests/support/fakemysql).
TEST(MySqlLibrary, StatesOfStandInLibraries) {
  struct Case {
    const char* file;
    bool loaded;
    const char* state;
    const char* inError;
  };
  const Case cases[] = {
      {FAKE_MYSQL_LOADED, true, "mysqlDLL loaded", ""},
      {FAKE_MYSQL_NEWER, false, "mysqlDLL incompatible", "60100"},
      {FAKE_MYSQL_NOESCAPE, false, "mysqlDLL incompatible", "mysql_real_escape_string"},
      {"/nonexistent/libnothing.so", false, "mysqlDLL missing", "/nonexistent/libnothing.so"},
  };
  for (const auto& c : cases) {
    // The variable names the library file to load, and the scope puts the old value back before
    // the next case.
    EnvScope env("ZORVANT_MYSQL_LIBRARY", c.file);
    std::string state, error;
    TSQLdata session;
    EXPECT_EQ(MySqlLoadLibrary(session, state, error), c.loaded) << c.file;
    EXPECT_EQ(state, c.state) << c.file;
    EXPECT_EQ(session.Loaded, c.loaded) << c.file;
    // The status is asked without a session: it belongs to the process and must agree with the
    // text and the flag the session got.
    EXPECT_EQ(MySqlLibraryStatus(),
              c.loaded ? MySqlLoaded : (c.state == std::string("mysqlDLL missing") ? MySqlMissing : MySqlIncompatible));
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.file << ": " << error;
    // The stand-in has no server: the connection fails without a crash.
    std::string cs, server;
    // Tried in all four cases, also after a failed load, so connecting without a usable library
    // must return false and overwrite the state text of the load.
    EXPECT_FALSE(MySqlConnect(session, cs, state, server, "waypoint", error));
    EXPECT_EQ(state, "no MySQL connection");
    EXPECT_FALSE(session.Connected);
    MySqlDisconnect(session);
    // The session was the only holder, so giving it up ends the loaded state; in the failed cases
    // that state was never reached.
    EXPECT_NE(MySqlLibraryStatus(), MySqlLoaded) << c.file;
  }
}

// A failure after the login leaves no state text of an earlier run.
TEST(MySqlLibrary, FailureAfterTheLoginSetsTheStateText) {
  // This library loads and lets the login through but refuses the character set, so the failure
  // comes after the connection has been made.
  EnvScope env("ZORVANT_MYSQL_LIBRARY", FAKE_MYSQL_REFUSE_CHARSET);
  TSQLdata session;
  std::string state = "MySQL to waypoint", error, cs, server;
  ASSERT_TRUE(MySqlLoadLibrary(session, state, error)) << error;
  state = "MySQL to waypoint";  // what an earlier connection left
  // Set only so that the check below can look for it: the state text is shown to users and must
  // not carry the password.
  session.Login.Password = "secret";
  EXPECT_FALSE(MySqlConnect(session, cs, state, server, "waypoint", error));
  EXPECT_EQ(state, "no MySQL connection: character set latin1 refused");
  EXPECT_EQ(error, "character set refused");
  EXPECT_EQ(state.find("secret"), std::string::npos);
  EXPECT_FALSE(session.Connected);
  MySqlDisconnect(session);
}

TEST(MySqlLibrary, LoadedOnceAndHeldBySessions) {
  // With the variable removed, the library is looked for in its usual place.
  EnvScope env("ZORVANT_MYSQL_LIBRARY", nullptr);
  std::string state, error;
  TSQLdata a, b;
  ASSERT_TRUE(MySqlLoadLibrary(a, state, error)) << error;
  EXPECT_EQ(state, "mysqlDLL loaded");
  ASSERT_TRUE(MySqlLoadLibrary(b, state, error));
  EXPECT_TRUE(MySqlLoadLibrary(b, state, error));  // a second load by one session holds it once
  // The library is counted by session, not by load call. Although b loaded twice, giving up a
  // leaves one holder, and a single disconnect of b then unloads it.
  MySqlDisconnect(a);
  EXPECT_FALSE(a.Loaded);
  EXPECT_EQ(MySqlLibraryStatus(), MySqlLoaded);  // b still holds it
  MySqlDisconnect(b);
  // After the last holder the status is undefined again, not missing, so a later load starts
  // afresh, as the end of the test shows.
  EXPECT_EQ(MySqlLibraryStatus(), MySqlUndefined);
  MySqlDisconnect(b);                              // harmless twice
  ASSERT_TRUE(MySqlLoadLibrary(a, state, error));  // loads again
  MySqlDisconnect(a);
}

TEST(MySqlText, NamesAndOfflineEscapes) {
  EXPECT_EQ(SqlName("waypoint"), "`waypoint`");
  // A backtick inside a name is doubled, so it cannot end the quoted name early.
  EXPECT_EQ(SqlName("a`b"), "`a``b`");
  TSQLdata offline;
  // Without a connection the client library cannot escape, so the program does it with
  // backslashes: a quote becomes \', a line feed \n, byte 26 \Z and a zero byte \0. The zero byte
  // is added as a char because a text literal turned into a string ends at its first zero.
  EXPECT_EQ(SqlLiteral(offline, std::string("O'B\\\"\r\n\x1a") + '\0' + "x"), "'O\\'B\\\\\\\"\\r\\n\\Z\\0x'");
}

// Against the test server started by tools/test.sh.
class MySqlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER(login_);
    // Optional: where the variable is not set, the name stays empty and the test skips the part
    // that needs such a user.
    if (const char* nodb = std::getenv("ZORVANT_TEST_MYSQL_NODB_USER")) nodbUser_ = nodb;
  }

  // False does not mean that there is no session. When only the table is missing the login still
  // stands and statements work, so callers that need no particular table look at s.Connection
  // instead of the result. Texts of a failed connection stay in error_ for their messages.
  bool Connect(TSQLdata& s, const std::string& table, const TSQLlogin& login) {
    std::string error;
    EXPECT_TRUE(MySqlLoadLibrary(s, state_, error)) << error;
    s.Login = login;
    const bool ok = MySqlConnect(s, charset_, state_, server_, table, error_);
    return ok;
  }
  bool Connect(TSQLdata& s, const std::string& table) { return Connect(s, table, login_); }

  void Exec(TSQLdata& s, const std::string& sql) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(s, sql, error)) << sql << ": " << error;
  }

  // A session on a database of its own, away from the tables other tests
  // keep in "shipslog".
  void ConnectOther(TSQLdata& s) {
    // The result is ignored because it depends on whether "shipslog" has a waypoint table at the
    // moment. The assertion leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    Connect(s, "waypoint");
    ASSERT_NE(s.Connection, nullptr) << state_ << " " << error_;
    Exec(s, "USE zorvant_other");
  }

  TSQLlogin login_;
  std::string nodbUser_;
  std::string charset_, state_, server_, error_;
};

TEST_F(MySqlServerTest, ConnectStatesForTableDatabaseAndLogin) {
  TSQLdata s;
  // The database is there, the table not (yet).
  EXPECT_FALSE(Connect(s, "zv_connect_probe"));
  // Three outcomes are told apart by this text: the database without the table, here; no login at
  // all; and a login that may not use the database.
  EXPECT_EQ(state_, "MySQL to SHIPSLOG");
  EXPECT_FALSE(s.Connected);
  EXPECT_EQ(error_, "");
  // rfind with position 0 tests only the start of the text, so the server's own version may
  // follow.
  EXPECT_EQ(server_.rfind("host: " + login_.Host + " server info: ", 0), 0u) << server_;
  EXPECT_EQ(charset_, "latin1");
  EXPECT_EQ(server_.find(login_.Password), std::string::npos);
  // Literals mean what they say whatever the server's default modes.
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(s, "SELECT @@SESSION.sql_mode", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].find("NO_BACKSLASH_ESCAPES"), std::string::npos) << rows[0][0];
  EXPECT_EQ(rows[0][0].find("ANSI_QUOTES"), std::string::npos) << rows[0][0];
  // Runs on the session whose Connect just returned false, which also shows that the connection is
  // usable.
  Exec(s, "CREATE TABLE IF NOT EXISTS " + SqlName("zv_connect_probe") + " (id INT)");

  // Connecting again on the same session, without a disconnect between, now finds the table.
  EXPECT_TRUE(Connect(s, "zv_connect_probe"));
  EXPECT_EQ(state_, "MySQL to zv_connect_probe");
  EXPECT_TRUE(s.Connected);
  Exec(s, "DROP TABLE " + SqlName("zv_connect_probe"));
  MySqlDisconnect(s);
  EXPECT_FALSE(s.Loaded);
  EXPECT_EQ(s.Connection, nullptr);

  TSQLlogin wrong = login_;
  wrong.Password += "x";
  EXPECT_FALSE(Connect(s, "waypoint", wrong));
  EXPECT_EQ(state_, "no MySQL connection");
  EXPECT_EQ(s.Connection, nullptr);
  // The refused login left no connection, but the session still holds the library and has to give
  // it up.
  MySqlDisconnect(s);

  if (!nodbUser_.empty()) {
    TSQLlogin nodb = login_;
    nodb.User = nodbUser_;
    // The login itself is accepted here, but the user has no right to the database.
    EXPECT_FALSE(Connect(s, "waypoint", nodb));
    EXPECT_EQ(state_, "no MySQL to waypoint");
    MySqlDisconnect(s);
  }
}

TEST_F(MySqlServerTest, HostileValuesRoundTrip) {
  TSQLdata s;
  // No such table need exist yet, so only the connection is checked.
  Connect(s, "zv_hostile");
  ASSERT_NE(s.Connection, nullptr) << state_ << " " << error_;
  const std::string table = SqlName("zv_hostile");
  Exec(s, "DROP TABLE IF EXISTS " + table);
  Exec(s, "CREATE TABLE " + table + " (id INT, v TEXT CHARACTER SET latin1)");
  // The explicit length 8 keeps the zero byte and the text after it. "51\xB0" stands apart from
  // "12.345'N" because a hex escape takes in all hex digits that follow it.
  const std::vector<std::string> values = {
      "O'Brien",
      "it''s",
      "back\\slash\\",
      "\\'; DROP TABLE zv_hostile; -- ",
      "\"double\" `tick`",
      std::string("nul\0byte", 8),
      "cr\rlf\nend",
      "\x1a ctrl-z",
      "51\xB0"
      "12.345'N",
      "",
  };
  // The server's default modes (ANSI_QUOTES, NO_BACKSLASH_ESCAPES) were undone
  // at connect; then the same with NO_BACKSLASH_ESCAPES set again by hand,
  // where the client library escapes quotes by doubling.
  for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
    // The empty mode is the first pass and leaves the session as the connect made it.
    if (*mode) Exec(s, std::string("SET SESSION sql_mode = '") + mode + "'");
    Exec(s, "DELETE FROM " + table);
    // The index is stored as id, so that ordering by id brings row i back beside values[i].
    for (size_t i = 0; i < values.size(); ++i)
      Exec(s, "INSERT INTO " + table + " (id, v) VALUES (" + SqlLiteral(s, num::FormatInt(static_cast<int64_t>(i))) +
                  ", " + SqlLiteral(s, values[i]) + ")");
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(MySqlSelect(s, "SELECT v FROM " + table + " ORDER BY id", rows, error)) << error;
    ASSERT_EQ(rows.size(), values.size()) << mode;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i][0], values[i]) << mode << " row " << i;
  }
  Exec(s, "DROP TABLE " + table);
  MySqlDisconnect(s);
}

TEST_F(MySqlServerTest, OneSessionClosingLeavesTheOtherWorking) {
  TSQLdata a, b;
  Connect(a, "zv_none");
  Connect(b, "zv_none");
  ASSERT_NE(a.Connection, nullptr);
  ASSERT_NE(b.Connection, nullptr);
  // The library is shared: if closing a unloaded it, the next statement of b would call into code
  // that is gone.
  MySqlDisconnect(a);
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(b, "SELECT 1 + 1", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "2");
  MySqlDisconnect(b);
}

namespace {

// Runs a script of the program's SQL exports statement by statement: "#"
// lines are comments, a statement ends with ";" at the end of a line.
int RunScript(TSQLdata& s, const std::string& path) {
  const std::string text = ReadFile(path);
  EXPECT_FALSE(text.empty()) << path;
  int count = 0;
  std::string statement;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Takes the CR off, so scripts with CR LF and with LF alone run alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The lines of a statement are joined without a blank between them, so a script must carry its
    // own blanks where a line break separates two words.
    statement += line;
    // Only a ";" at the very end of a line closes the statement. One inside a quoted text, as in
    // the comment "quay "north"; -- #", does not split it.
    if (statement.back() != ';') continue;
    std::string error;
    EXPECT_TRUE(MySqlExecute(s, statement, error)) << statement << ": " << error;
    ++count;
    statement.clear();
  }
  // Text left over here means a last statement without its ";", which was never sent.
  EXPECT_EQ(statement, "") << path;
  return count;
}

// Installs a fresh pair of global stores. The waypoint store comes first and goes last, because a
// route holds point numbers only and needs that store to find their names. Both globals are null
// afterwards, whatever they held before.
struct StoreScope {
  StoreScope(const std::string& file) {
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, file, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, file, 0);
  }
  ~StoreScope() {
    CurrentRoutes.reset();
    CurrentWaypoints.reset();
  }
};

TWayPointRec Point(int32_t n, const std::string& name, const std::string& lat, char ns, const std::string& lon, char ew,
                   const std::string& comment, int32_t datum, char icon, const std::string& picture) {
  TWayPointRec w;
  w.Number = n;
  w.Data.Name = name;
  w.Data.Pos = PositionRec{lat, ns, lon, ew};
  w.Data.Comment = comment;
  w.Data.ChartDatum = datum;
  w.Data.Icon = icon;
  w.Data.Picture = picture;
  return w;
}

TRouteRec Route(int32_t n, const std::string& name, const std::vector<int32_t>& points, const char* timeDate,
                int32_t departArrival, double speed) {
  // The record owns its point list through a unique_ptr, so it is moved to the caller and cannot
  // be copied by a plain assignment.
  TRouteRec r;
  r.Number = n;
  r.Name = name;
  r.Points = std::make_unique<TIntList>();
  // List positions count from 1: for the points {3, 1} the list gets (1, 3) and (2, 1).
  int32_t k = 0;
  for (int32_t v : points) r.Points->Add(++k, v);
  // The text is the time followed by the date, hhmmssddmmyyyy: "12304515062022" is 12:30:45 on 15
  // June 2022.
  EXPECT_TRUE(TryTimeDateText(timeDate, r.When));
  r.DepartArrival = departArrival;
  r.Speed = speed;
  return r;
}

TTrackPointRec Fix(int32_t id, const char* time, const char* date, const char* lat, char ns, const char* lon, char ew,
                   double cog, double sog) {
  TTrackPointRec p;
  // Clears the record first, so that fields not set below have defined values too.
  ClearTrackPoint(p);
  p.Id = id;
  p.Pos = PositionRec{lat, ns, lon, ew};
  p.TimeText = time;
  p.DateText = date;
  p.Cog = cog;
  p.Sog = sog;
  return p;
}

}  // namespace

// The waypoint, route and track exports, run on the server, create their
// tables and fill them with the values the stores hold.
TEST_F(MySqlServerTest, ExportScriptsCreateAndFillTheirTables) {
  FakeClock clock;
  TempDir dir;
  StoreScope stores(dir.file("trip.WQD"));
  TWayPointClass& points = *CurrentWaypoints;
  // The three points carry what could break a statement: quotes, a backslash, a backtick, comment
  // marks after a semicolon, and Latin-1 bytes. They also cover both hemispheres and the chart
  // datum values 1, 0 and -1.
  points.Add(
      Point(1, "O'HARA", "5230.000", 'N', "00430.000", 'E', "quay \"north\"; -- #", 1, '2', "c:\\pics\\home.jpg"));
  points.Add(Point(2, "TEXEL\\NOORD", "5310.500", 'N', "00445.250", 'E', "caf\xE9 \xB0 `x`", 0, '9', ""));
  points.Add(Point(3, "A00003", "0100.000", 'S', "17959.999", 'W', "", -1, '0', ""));
  TRouteClass& routes = *CurrentRoutes;
  routes.Add(Route(1, "Texel 'run'", {1, 2, 3}, "12304515062022", 1, 5.5));
  routes.Add(Route(2, "back\\home", {3, 1}, "06000001012023", 0, 6.25));
  const std::string script = dir.file("trip.sql");
  points.ExportSql(script, 0);
  routes.ExportSql(script, 0);  // appended to the waypoint script

  TTrackPointClass track(false, dir.file("trip.TRC"));
  ASSERT_TRUE(track.Add(Fix(1, "120000", "15032023", "5230.000", 'N', "00430.000", 'E', 0, 0)));
  ASSERT_TRUE(track.Add(Fix(2, "121500", "15032023", "5231.000", 'N', "00000.001", 'W', 90, 5)));
  ASSERT_TRUE(track.Add(Fix(3, "235959", "31122023", "0000.001", 'S', "17959.999", 'E', 359.99, 12.34)));
  const std::string trackScript = dir.file("track.sql");
  track.ExportSql(trackScript);

  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  Exec(s, "DROP TABLE IF EXISTS waypoint, route, track");
  // Two settings, then the statements.
  EXPECT_EQ(RunScript(s, script), 2 + 1 + 3 + 1 + 2);
  // Two settings, one table and three rows. The script before it had one table and three rows for
  // the points and one table and two rows for the routes, 9 statements with its settings.
  EXPECT_EQ(RunScript(s, trackScript), 2 + 1 + 3);

  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(
      s, "SELECT id_nr,name,lat,ns,lon,ew,comment,icon,chartdatum,picture FROM waypoint ORDER BY id_nr", rows, error))
      << error;
  ASSERT_EQ(rows.size(), 3u);
  int32_t k = 0;
  // The points were added in the order of their numbers, so the walk from the oldest meets the
  // rows ordered by id_nr one for one.
  for (const TWayPointRec* p = points.Oldest; p; p = p->Newer, ++k) {
    TWayPointRec back;
    ASSERT_TRUE(WaypointFromSqlRow(rows[static_cast<size_t>(k)], 10, back));
    EXPECT_TRUE(SameWaypoint(p, &back)) << p->Data.Name << " / " << back.Data.Name << " / " << back.Data.Comment;
  }

  ASSERT_TRUE(MySqlSelect(
      s, RouteRowsQuery, rows,
      error))
      << error;
  ASSERT_EQ(rows.size(), 2u);
  // The server keeps a route as the names of its points between "@" signs, not as numbers, because
  // numbers mean something only within one project.
  EXPECT_EQ(rows[0][7], "@O'HARA@TEXEL\\NOORD@A00003@");
  k = 0;
  for (const TRouteRec* r = routes.Oldest; r; r = r->Newer, ++k) {
    TRouteRec back;
    // The names are looked up in the given store to get point numbers again; 8 is the number of
    // columns the query selects.
    ASSERT_TRUE(RouteFromSqlRow(rows[static_cast<size_t>(k)], 8, back, &points)) << r->Name;
    EXPECT_EQ(back.Name, r->Name);
    bool planner = false, pointList = false;
    EXPECT_TRUE(CompareRoutes(r, &back, planner, pointList)) << r->Name << " " << planner << pointList;
  }

  ASSERT_TRUE(MySqlSelect(
      s, "SELECT id_nr,trackday,tracktime,lat,ns,lon,ew,cog,sog FROM track ORDER BY trackday,tracktime", rows, error))
      << error;
  ASSERT_EQ(rows.size(), 3u);
  k = 0;
  // The track runs by time from First through Later, which is the order the query asks for by day
  // and time.
  for (const TTrackPointRec* p = track.First; p; p = p->Later, ++k) {
    TTrackPointRec back;
    ASSERT_TRUE(TrackPointFromRow(rows[static_cast<size_t>(k)], 9, back));
    EXPECT_EQ(back.DateText, p->DateText);
    EXPECT_EQ(back.TimeText, p->TimeText);
    EXPECT_EQ(back.Pos.Lat, p->Pos.Lat);
    EXPECT_EQ(back.Pos.NS, p->Pos.NS);
    EXPECT_EQ(back.Pos.Lon, p->Pos.Lon);
    EXPECT_EQ(back.Pos.EW, p->Pos.EW);
    // Course and speed are compared as texts of two decimals, so a smaller difference from the
    // number format of the column does not count.
    EXPECT_EQ(num::FormatFixed(back.Cog, 2), num::FormatFixed(p->Cog, 2));
    EXPECT_EQ(num::FormatFixed(back.Sog, 2), num::FormatFixed(p->Sog, 2));
  }
  Exec(s, "DROP TABLE waypoint, route, track");

  // The logbook stores' scripts, as their tests compare them byte for byte.
  const std::pair<const char*, const char*> logScripts[] = {{"reference/logbook/logbook.sql", "logbook"},
                                                            {"reference/logbook/notes.sql", "notes"}};
  for (const auto& [file, table] : logScripts) {
    Exec(s, std::string("DROP TABLE IF EXISTS ") + table);
    const std::string text = ReadFile(TestData(file));
    int inserts = 0;
    // The rows to expect are counted in the script itself. The line break in the search text makes
    // sure that only statements at the start of a line count.
    for (size_t at = text.find("\nINSERT INTO "); at != std::string::npos; at = text.find("\nINSERT INTO ", at + 1))
      ++inserts;
    // Two settings, the table and one statement for each row.
    EXPECT_EQ(RunScript(s, TestData(file)), 2 + 1 + inserts) << file;
    ASSERT_TRUE(MySqlSelect(s, std::string("SELECT COUNT(*) FROM ") + table, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], num::FormatInt(inserts)) << file;
    Exec(s, std::string("DROP TABLE ") + table);
  }
  MySqlDisconnect(s);
}

// The waypoint and route script sourced with the mariadb client, under the
// server's own default sql_mode: "Ã–" comes back as it was, a comment
// longer than its column is cut (and counted) and stops no row, and the
// route table follows.
TEST_F(MySqlServerTest, ScriptSourcedWithTheClientLoadsEveryRow) {
  FakeClock clock;
  TempDir dir;
  StoreScope stores(dir.file("trip.WQD"));
  const std::string thirty = "THIRTY CHARACTERS OF COMMENT X";
  ASSERT_EQ(thirty.size(), 30u);
  CurrentWaypoints->Add(Point(1, "HAFEN", "5230.000", 'N', "00430.000", 'E', "\xD6-HAFEN", 1, '2', ""));
  CurrentWaypoints->Add(Point(2, "LONG", "5231.000", 'N', "00431.000", 'E', thirty, 0, '0', ""));
  CurrentWaypoints->Add(Point(3, "BACK", "5232.000", 'N', "00432.000", 'E', "a\\b 'q'", 0, '0', ""));
  CurrentRoutes->Add(Route(1, "01", {1, 2, 3}, "12304515062022", 1, 5.5));
  const std::string script = dir.file("trip.sql");
  // The exports return how many texts they had to cut. Only the 30-character comment is too long,
  // hence 1.
  EXPECT_EQ(CurrentWaypoints->ExportSql(script, 0) + CurrentRoutes->ExportSql(script, 0), 1);

  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  Exec(s, "DROP TABLE IF EXISTS waypoint, route");
  // The client reads its login from an owner-only file.
  const std::string options = dir.file("client.cnf");
  // protocol=TCP makes the client use the given port even where the host name would lead it to the
  // local socket. The password stands in quotes so that special characters stay part of it.
  WriteFile(options, "[client]\nhost=" + login_.Host + "\nport=" + std::getenv("ZORVANT_TEST_MYSQL_PORT") +
                         "\nuser=" + login_.User + "\npassword=\"" + login_.Password + "\"\nprotocol=TCP\n");
  ASSERT_EQ(chmod(options.c_str(), 0600), 0);
  std::string output;
  // The client gets a "source" command on its standard input, as a user would type it, and so
  // reads the script with its own parser instead of RunScript's.
  EXPECT_EQ(RunProgram({"mariadb", "--defaults-file=" + options, "zorvant_other"}, output, "source " + script + ";\n"),
            0)
      << output;

  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(s, "SELECT name,comment FROM waypoint ORDER BY id_nr", rows, error)) << error;
  ASSERT_EQ(rows.size(), 3u) << output;
  EXPECT_EQ(rows[0][1], "\xD6-HAFEN");
  // The comment column holds 22 characters; the first 22 of the 30 are kept and the row itself is
  // not lost.
  EXPECT_EQ(rows[1][1], thirty.substr(0, 22));
  EXPECT_EQ(rows[2][1], "a\\b 'q'");
  ASSERT_TRUE(MySqlSelect(s, "SELECT name,waypointlist FROM route", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "@HAFEN@LONG@BACK@");
  Exec(s, "DROP TABLE waypoint, route");
  MySqlDisconnect(s);
}

namespace {

std::string PlaceText(const PositionRec& p) { return p.Lat + p.NS + p.Lon + p.EW; }

// The mariadb client sources a script under the server's own sql_mode.
int SourceWithClient(const TSQLlogin& login, TempDir& dir, const std::string& script, std::string& output) {
  // Gives back the client's exit status, 0 when the whole script ran, and puts what it printed in
  // output for the failure messages.
  const std::string options = dir.file("client.cnf");
  WriteFile(options, "[client]\nhost=" + login.Host + "\nport=" + std::getenv("ZORVANT_TEST_MYSQL_PORT") +
                         "\nuser=" + login.User + "\npassword=\"" + login.Password + "\"\nprotocol=TCP\n");
  EXPECT_EQ(chmod(options.c_str(), 0600), 0);
  return RunProgram({"mariadb", "--defaults-file=" + options, "zorvant_other"}, output, "source " + script + ";\n");
}

// The rows of table waypoint as a server store whose newest node is the
// first row, so that a merge adds them in row order.
void ReadServerPoints(TSQLdata& s, TWayPointClass& server) {
  // On a failed query the assertion leaves only this function and the server store stays empty;
  // the caller's count of points then shows it.
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(
      s, "SELECT id_nr,name,lat,ns,lon,ew,comment,icon,chartdatum,picture FROM waypoint ORDER BY id_nr DESC", rows,
      error))
      << error;
  // The rows come with the highest number first, so the point with the lowest number is added last
  // and becomes the newest node.
  for (const auto& row : rows) {
    TWayPointRec w;
    ASSERT_TRUE(WaypointFromSqlRow(row, 10, w));
    server.Add(w);
  }
}

}  // namespace

// The SQL dump of awkward records (names of 1-30 characters of any byte,
// meeting after 20 characters; empty and dash comments; shared places),
// loaded by the server with the mariadb client, and its tables merged into
// an empty project give back what was written: every point, its name whole
// where it fits the column and else one the column keeps apart, every route
// over the points of its file positions; a second merge adds nothing.
TEST_F(MySqlServerTest, DumpThroughTheServerReadsBackWhatWasWritten) {
  FakeClock clock;
  TempDir dir;
  // A fixed seed, so a failing round comes back with the same records in the next run.
  std::mt19937 rng(1062);
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  int32_t lostRounds = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    StoreScope stores(dir.file("x.WQD"));
    const std::vector<TWayPointRec> points = fixture::RandomExchangePoints(rng, 40);
    for (const TWayPointRec& p : points) CurrentWaypoints->Add(p);
    std::vector<std::vector<int32_t>> routes;
    for (TRouteRec& r : fixture::RandomExchangeRoutes(rng, 40)) {
      // A list of more than the column's 512 characters is left out (and named).
      std::string list;
      // Builds the same text the export would write, so that the routes list holds just those the
      // dump is expected to carry.
      WaypointListText(r.Points.get(), list);
      if (list.size() > 512) continue;
      // Numbered anew after the routes kept so far, so a skipped one leaves no gap.
      r.Number = CurrentRoutes->MaxNumber() + 1;
      // The point numbers are noted while r still has its list, before the record goes to the
      // store.
      routes.push_back(fixture::PointsOf(&r));
      CurrentRoutes->Add(r);
    }
    const std::string script = dir.file("x.sql");
    // The waypoints are exported first because the route export appends to the script it finds.
    CurrentWaypoints->ExportSql(script, 0);
    CurrentRoutes->ExportSql(script, 0);
    Exec(s, "DROP TABLE IF EXISTS waypoint, route");
    std::string output;
    const int status = SourceWithClient(login_, dir, script, output);
    // The project starts empty, so whatever it holds after the merge must have come through the
    // dump.
    TWayPointClass server(false, "", 0), project(false, "", 0);
    ReadServerPoints(s, server);
    int32_t refused = 0;
    MergeServerWaypoints(project, server, &refused);
    std::vector<std::string> faults;
    if (status != 0) faults.push_back("the client stopped: " + output);
    if (project.Count != static_cast<int32_t>(points.size()))
      faults.push_back(num::FormatInt(project.Count) + " points read, 40 written");
    // The project numbers the merged points itself, so this maps each number written to the number
    // read. The routes below are compared through it.
    std::map<int32_t, int32_t> readNumber;
    std::set<std::string> names;
    // The merge adds the points in row order, so the project's list runs in step with the points
    // written.
    const TWayPointRec* r = project.Oldest;
    for (const TWayPointRec& x : points) {
      if (!r) break;
      readNumber[x.Number] = r->Number;
      const WayPointRec& a = r->Data;
      // insert reports false for a name already in the set, which would make a route list
      // ambiguous.
      if (!names.insert(a.Name).second) faults.push_back("name twice: " + a.Name);
      // Up to 20 characters the name must be the same. A longer one, say of 21, may come back
      // changed but must fit into the 20 of the column.
      if (x.Data.Name.size() <= 20 ? a.Name != x.Data.Name : a.Name.size() > 20)
        faults.push_back("name " + a.Name + " for " + x.Data.Name);
      if (PlaceText(a.Pos) != PlaceText(x.Data.Pos) || a.Comment != x.Data.Comment || a.Icon != x.Data.Icon ||
          a.ChartDatum != x.Data.ChartDatum)
        faults.push_back(x.Data.Name + " changed");
      r = r->Newer;
    }
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(MySqlSelect(
        s, RouteRowsQuery,
        rows, error))
        << error;
    if (rows.size() != routes.size()) faults.push_back(num::FormatInt(static_cast<int32_t>(rows.size())) + " routes read");
    for (size_t k = 0; k < rows.size() && k < routes.size(); ++k) {
      TRouteRec back;
      std::vector<int32_t> expected;
      // A point that was not read stands in the list as its negative number, so its route is
      // reported instead of matching by chance.
      for (int32_t n : routes[k]) expected.push_back(readNumber.count(n) ? readNumber[n] : -n);
      if (!RouteFromSqlRow(rows[k], 8, back, &project) || fixture::PointsOf(&back) != expected)
        faults.push_back("route " + num::FormatInt(static_cast<int32_t>(k + 1)) + " runs elsewhere");
    }
    // Merging the same rows again must recognise every point, also those whose names the dump had
    // to change.
    EXPECT_EQ(MergeServerWaypoints(project, server), 0) << "a second merge";
    // At most five faults of a round are printed, but a single one is enough to count the round as
    // lost.
    for (size_t k = 0; k < faults.size() && k < 5; ++k) ADD_FAILURE() << faults[k];
    if (!faults.empty()) ++lostRounds;
  }
  EXPECT_EQ(lostRounds, 0) << "of 6 rounds lost records";
  Exec(s, "DROP TABLE IF EXISTS waypoint, route");
  MySqlDisconnect(s);
}

// Two 21-character names that meet in the 20-character UNIQUE column: the
// dump loads both under names the column keeps apart, and the route over
// them runs to both.
TEST_F(MySqlServerTest, NamesMeetingInTheNameColumnLoadApart) {
  FakeClock clock;
  TempDir dir;
  StoreScope stores(dir.file("trip.WQD"));
  // Both names have 21 characters and differ only in the last, so a plain cut at 20 would make
  // them the same.
  CurrentWaypoints->Add(Point(1, "NORTH CARDINAL BUOY 1", "5230.000", 'N', "00430.000", 'E', "", 1, '2', ""));
  CurrentWaypoints->Add(Point(2, "NORTH CARDINAL BUOY 2", "5231.000", 'N', "00431.000", 'E', "", 1, '2', ""));
  // Apart in the store, one name to the column's case- and accent-blind order.
  CurrentWaypoints->Add(Point(3, "\xC9TANG", "5232.000", 'N', "00432.000", 'E', "", 1, '2', ""));
  CurrentWaypoints->Add(Point(4, "ETANG", "5233.000", 'N', "00433.000", 'E', "", 1, '2', ""));
  CurrentRoutes->Add(Route(1, "01", {1, 2}, "12304515062022", 1, 5.5));
  const std::string script = dir.file("trip.sql");
  CurrentWaypoints->ExportSql(script, 0);
  CurrentRoutes->ExportSql(script, 0);
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  Exec(s, "DROP TABLE IF EXISTS waypoint, route");
  std::string output;
  EXPECT_EQ(SourceWithClient(login_, dir, script, output), 0) << output;
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(s, "SELECT name,lat FROM waypoint ORDER BY id_nr", rows, error)) << error;
  ASSERT_EQ(rows.size(), 4u) << output;
  // The cut at 20 characters leaves a blank at the end, which goes too, so 19 remain. The second
  // point ends in a 2 instead and fills the 20 exactly.
  EXPECT_EQ(rows[0][0], "NORTH CARDINAL BUOY");
  EXPECT_EQ(rows[1][0], "NORTH CARDINAL BUOY2");
  EXPECT_EQ(rows[2][0], "\xC9TANG");
  // ETANG fits the column but meets the name in the row before it once accents are ignored, so the
  // later of the two gets a suffix.
  EXPECT_EQ(rows[3][0], "ETANG-1");
  ASSERT_TRUE(MySqlSelect(s, "SELECT waypointlist FROM route", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  // The route list must use the changed names, not those of the store; otherwise it would name
  // points the waypoint table does not have.
  EXPECT_EQ(rows[0][0], "@NORTH CARDINAL BUOY@NORTH CARDINAL BUOY2@");
  Exec(s, "DROP TABLE waypoint, route");
  MySqlDisconnect(s);
}

// The tables of database zorvant_other made in one character set for a
// scope (the server's default collation of it), latin1 again after.
class CharsetScope {
 public:
  // Changing the database's character set affects only tables created afterwards, so a test has to
  // drop its tables and create them within the scope.
  CharsetScope(TSQLdata& s, const std::string& charset) : s_(s) { Alter(charset); }
  ~CharsetScope() { Alter("latin1"); }

 private:
  void Alter(const std::string& charset) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(s_, "ALTER DATABASE zorvant_other CHARACTER SET " + charset, error)) << error;
  }
  // The destructor sends one more statement, so the session must stay connected until the scope
  // has ended.
  TSQLdata& s_;
};

// The keys meet where the name column of a latin1 and of a utf8mb4 table
// compares names equal, and only there: every byte alone, blanks after a
// name, the empty name.
TEST_F(MySqlServerTest, NameKeysMeetWhereTheNameColumnCompares) {
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  std::vector<std::string> names = {"", "A ", "a  ", "BAY", "BAU", "\xC5LAND", "ALAND", "\xC9TANG", "ETANG"};
  // Adds 223 names of one byte, from 0x20 to 0xFF without 0x7F, to the nine above. The counter is
  // an int because a char would wrap before it got to the end.
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != 0x7F) names.push_back(std::string(1, static_cast<char>(b)));
  const struct {
    const char* charset;
    std::string (*key)(const std::string&);
  } cases[] = {{"latin1", SqlLatin1NameKey}, {"utf8mb4", SqlUtf8NameKey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    CharsetScope charset(s, c.charset);
    Exec(s, "DROP TABLE IF EXISTS namekeys");
    Exec(s, "CREATE TABLE namekeys (k INT NOT NULL, name VARCHAR(20) NOT NULL)");
    std::string insert = "INSERT INTO namekeys VALUES ";
    // Each row carries its index in names, so the pairs the server reports can be compared with
    // index pairs worked out here.
    for (size_t k = 0; k < names.size(); ++k)
      insert += std::string(k ? "," : "") + "('" + std::to_string(k) + "'," + SqlLiteral(s, names[k]) + ")";
    Exec(s, insert);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    // The join gives every two names the server holds equal. a.k < b.k lists each pair once with
    // the smaller index first, and leaves out a name paired with itself.
    ASSERT_TRUE(
        MySqlSelect(s, "SELECT a.k, b.k FROM namekeys a JOIN namekeys b ON a.name = b.name AND a.k < b.k", rows, error))
        << error;
    std::set<std::pair<size_t, size_t>> server, keys;
    for (const auto& r : rows) server.insert({std::stoul(r[0]), std::stoul(r[1])});
    // Builds the same kind of pairs from the program's keys, again with i < j.
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = i + 1; j < names.size(); ++j)
        if (c.key(names[i]) == c.key(names[j])) keys.insert({i, j});
    // The two sets are compared in both directions. A pair only the server has means the dump
    // would run into a refused row; a pair only the keys have means it would rename a point
    // without need.
    for (const auto& [i, j] : server)
      if (!keys.count({i, j})) ADD_FAILURE() << "the server holds as one: '" << names[i] << "' '" << names[j] << "'";
    for (const auto& [i, j] : keys)
      if (!server.count({i, j})) ADD_FAILURE() << "the server holds apart: '" << names[i] << "' '" << names[j] << "'";
    // These two are one name in utf8mb4 but two in latin1; SqlNamesMeet has to say yes already
    // when one of the character sets joins them, since the dump may be loaded into either.
    EXPECT_TRUE(SqlNamesMeet("\xC5LAND", "ALAND"));
    EXPECT_FALSE(SqlNamesMeet("BAY", "BAU"));
    Exec(s, "DROP TABLE namekeys");
  }
  MySqlDisconnect(s);
}

// The dump of names a latin1 and a utf8mb4 table hold apart loads into
// either without a refused row, under the stored names where both hold them
// apart; imported back into the same project it adds and changes nothing,
// and its routes run to the points they ran to.
TEST_F(MySqlServerTest, DumpImportedBackAddsNothingInEitherCharset) {
  FakeClock clock;
  TempDir dir;
  StoreScope stores(dir.file("trip.WQD"));
  const char* const names[] = {"BAY", "BAU", "\xC5LAND", "ALAND", "B\xDCY"};
  for (int32_t k = 1; k <= 5; ++k) {
    // Point 1 gets the minutes 30.000 and point 5 gets 34.000, so no two points share a place.
    const std::string minutes = std::to_string(29 + k) + ".000";
    CurrentWaypoints->Add(Point(k, names[k - 1], "52" + minutes, 'N', "004" + minutes, 'E', "", 1, '2', ""));
  }
  CurrentRoutes->Add(Route(1, "01", {2, 3, 4}, "12304515062022", 1, 5.5));
  CurrentRoutes->Add(Route(2, "02", {1, 5, 4}, "12304516062022", 1, 5.5));
  // Written once, before the loop: the very same script has to load under both character sets.
  const std::string script = dir.file("trip.sql");
  CurrentWaypoints->ExportSql(script, 0);
  CurrentRoutes->ExportSql(script, 0);
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  for (const char* charset : {"latin1", "utf8mb4"}) {
    SCOPED_TRACE(charset);
    CharsetScope scope(s, charset);
    Exec(s, "DROP TABLE IF EXISTS waypoint, route");
    std::string output;
    EXPECT_EQ(SourceWithClient(login_, dir, script, output), 0) << output;
    TWayPointClass server(false, "", 0);
    ReadServerPoints(s, server);
    ASSERT_EQ(server.Count, 5) << output;
    // ALAND meets ÅLAND in utf8mb4 only; BAY, BAU and BÜY keep their names.
    for (const char* name : {"BAY", "BAU", "\xC5LAND", "ALAND-1", "B\xDCY"})
      EXPECT_NE(server.FindByName(name), nullptr) << name;
    // Starts at -1 so that the 0 below can only have been set by the merge.
    int32_t refused = -1;
    // The return value 0 says that no point was added, although the server's row for point 4 bears
    // the name ALAND-1.
    EXPECT_EQ(MergeServerWaypoints(*CurrentWaypoints, server, &refused), 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(CurrentWaypoints->Count, 5);
    // The changed name exists for the server's table only and must not replace the name in the
    // project.
    EXPECT_EQ(CurrentWaypoints->FindByNumber(4)->Data.Name, "ALAND");
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(MySqlSelect(
        s, RouteRowsQuery, rows,
        error))
        << error;
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<int32_t> runs[] = {{2, 3, 4}, {1, 5, 4}};
    for (size_t k = 0; k < 2; ++k) {
      TRouteRec back;
      // The stored lists name point 4 as ALAND-1, which the project does not have under that name,
      // and still have to lead back to number 4.
      EXPECT_TRUE(RouteFromSqlRow(rows[k], 8, back, CurrentWaypoints.get())) << rows[k][7];
      EXPECT_EQ(fixture::PointsOf(&back), runs[k]) << rows[k][7];
    }
  }
  Exec(s, "DROP TABLE IF EXISTS waypoint, route");
  MySqlDisconnect(s);
}

// A route list is stored whole or not at all: 73 names of six fill the
// column's 512 characters and load; 74 are left out of the dump and named,
// and the route after them still loads.
TEST_F(MySqlServerTest, RouteListLongerThanItsColumnIsLeftOutAndNamed) {
  FakeClock clock;
  TempDir dir;
  StoreScope stores(dir.file("long.WQD"));
  std::vector<int32_t> all;
  for (int32_t k = 1; k <= 74; ++k) {
    // The names run from MARK01 to MARK74, six characters each. k % 60 keeps the minutes below 60,
    // so points 61 to 74 lie where 1 to 14 lie.
    CurrentWaypoints->Add(Point(k, "MARK" + ZeroPad(num::FormatInt(k), 2), "5230.000", 'N',
                                "004" + ZeroPad(num::FormatInt(k % 60), 2) + ".000", 'E', "", 1, '2', ""));
    all.push_back(k);
  }
  // The first 73 points. Their list takes 73 * 6 characters and 74 "@" signs, 512 in all; with the
  // 74th point it would be 519.
  const std::vector<int32_t> full(all.begin(), all.end() - 1);
  CurrentRoutes->Add(Route(1, "01", full, "12304515062022", 1, 5.5));
  CurrentRoutes->Add(Route(2, "02", all, "12304516062022", 1, 5.5));
  CurrentRoutes->Add(Route(3, "03", {74, 1}, "12304517062022", 1, 5.5));
  const std::string script = dir.file("long.sql");
  EXPECT_EQ(CurrentWaypoints->ExportSql(script, 0), 0);
  // A route left out is not counted as a cut text; it is reported only through SqlLeftOut.
  EXPECT_EQ(CurrentRoutes->ExportSql(script, 0), 0);
  EXPECT_EQ(CurrentRoutes->SqlLeftOut, std::vector<std::string>{"02"});
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  Exec(s, "DROP TABLE IF EXISTS waypoint, route");
  std::string output;
  EXPECT_EQ(SourceWithClient(login_, dir, script, output), 0) << output;
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(
      s, RouteRowsQuery, rows,
      error))
      << error;
  // Routes 1 and 3. The one between them is missing without stopping the script.
  ASSERT_EQ(rows.size(), 2u) << output;
  EXPECT_EQ(rows[0][7].size(), 512u);
  const std::vector<std::vector<int32_t>> expected = {full, {74, 1}};
  for (size_t k = 0; k < rows.size(); ++k) {
    TRouteRec back;
    EXPECT_TRUE(RouteFromSqlRow(rows[k], 8, back, CurrentWaypoints.get())) << k;
    EXPECT_EQ(fixture::PointsOf(&back), expected[k]) << k;
  }
  // The upload-marked dump leaves it out the same way; a dump without it
  // names nothing.
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer) r->Upload = r->Number != 1;
  // With 1 as the second argument only marked records are written. Routes 2 and 3 are marked, so
  // the one that is too long is met again.
  CurrentWaypoints->ExportSql(script, 1);
  CurrentRoutes->ExportSql(script, 1);
  EXPECT_EQ(CurrentRoutes->SqlLeftOut, std::vector<std::string>{"02"});
  // Without route 2 the next export has nothing to leave out, and the list must be emptied instead
  // of keeping the name from the export before.
  CurrentRoutes->Delete(2);
  CurrentWaypoints->ExportSql(script, 0);
  CurrentRoutes->ExportSql(script, 0);
  EXPECT_TRUE(CurrentRoutes->SqlLeftOut.empty());
  // The names are joined with a comma and a blank, and the lone CR in the text separates its two
  // lines.
  EXPECT_EQ(SqlRouteTooLongText({"02", "05"}),
            "ROUTES 02, 05: their lists of WAYPOINT names are longer than the 512 characters the server's route table "
            "holds.\rSplit the route to store it on a MySQL-server.");
  Exec(s, "DROP TABLE waypoint, route");
  MySqlDisconnect(s);
}

// Whatever the server's default, every session runs under the program's one
// sql_mode; an empty text is written as a text.
TEST_F(MySqlServerTest, SessionSqlModeIsTheProgramsOwn) {
  TSQLdata s;
  ASSERT_NO_FATAL_FAILURE(ConnectOther(s));
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(MySqlSelect(s, "SELECT @@SESSION.sql_mode", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  // The whole text is compared, so a server default that adds even one mode would show here.
  EXPECT_EQ(rows[0][0], kSqlSessionMode);
  Exec(s, "DROP TABLE IF EXISTS zv_empty_text");
  Exec(s, "CREATE TABLE zv_empty_text (day DATE NOT NULL, departure VARCHAR(35) NOT NULL)");
  Exec(s, "INSERT INTO zv_empty_text (day,departure) VALUES ('2024-06-01','')");
  // MariaDB has a mode that turns '' into NULL, which the NOT NULL column would refuse. The answer
  // 0 shows that the empty text was stored as a text.
  ASSERT_TRUE(MySqlSelect(s, "SELECT departure IS NULL FROM zv_empty_text", rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "0");
  Exec(s, "DROP TABLE zv_empty_text");
  MySqlDisconnect(s);
}

// A password that ends in a blank survives the server list and logs in.
TEST_F(MySqlServerTest, PasswordEndingInABlankRoundTripsAndLogsIn) {
  // The server needs a user made for this test, so the test is skipped where none is named.
  const char* blankUser = std::getenv("ZORVANT_TEST_MYSQL_BLANK_USER");
  if (!blankUser) GTEST_SKIP() << "no user with a blank at the end of its password";
  TempDir dir;
  TSQLlogin l = login_;
  l.User = blankUser;
  l.Password = login_.Password + " ";
  l.ServerName = "blank";
  ASSERT_TRUE(MySqlWriteServerList(dir.file("zorvantMySQL.ini"), {l}));
  TSQLlogin back;
  ASSERT_TRUE(MySqlFindServer(dir.file("zorvantMySQL.ini"), 1, back));
  EXPECT_EQ(back.Password, l.Password);
  TSQLdata s;
  Connect(s, "zv_none", back);
  EXPECT_NE(s.Connection, nullptr) << state_ << " " << error_;
  // The login with the blank was accepted; the text names the database only because there is no
  // table zv_none.
  EXPECT_EQ(state_, "MySQL to SHIPSLOG");
  MySqlDisconnect(s);
  // Without the blank the server refuses: the blank really is part of it.
  back.Password.pop_back();
  EXPECT_FALSE(Connect(s, "zv_none", back));
  EXPECT_EQ(state_, "no MySQL connection");
  MySqlDisconnect(s);
}

namespace {
// Disconnects the session also when an assertion ends the test early.
struct SessionScope {
  // A reference, so the guard must be declared after its session and is then destroyed before it.
  // A test may still disconnect by itself at the end, since a second call does no harm.
  TSQLdata& s;
  ~SessionScope() { MySqlDisconnect(s); }
};
}  // namespace

// The login and listing steps the windows with sessions of their own use.
TEST_F(MySqlServerTest, LoginListsSelectsAndTellsTheServer) {
  TSQLdata s;
  SessionScope closeAtEnd{s};
  std::string error;
  // A login before the library is loaded has a result of its own, different from a refused login.
  EXPECT_EQ(MySqlLogin(s, error), MySqlLoginResult::NoLibrary);
  EXPECT_EQ(error, "no MySQL connection");
  ASSERT_TRUE(MySqlLoadLibrary(s, state_, error)) << error;
  s.Login = login_;
  ASSERT_EQ(MySqlLogin(s, error), MySqlLoginResult::Connected) << error;
  EXPECT_EQ(MySqlCharacterSet(s), "latin1");
  EXPECT_NE(MySqlServerVersion(s).find("MariaDB"), std::string::npos) << MySqlServerVersion(s);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(MySqlSelect(s, "SELECT @@SESSION.sql_mode", rows, error)) << error;
  EXPECT_EQ(rows[0][0].find("NO_BACKSLASH_ESCAPES"), std::string::npos) << rows[0][0];

  std::vector<std::string> names;
  ASSERT_TRUE(MySqlListDatabases(s, names, error)) << error;
  EXPECT_NE(std::find(names.begin(), names.end(), "shipslog"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "zorvant_other"), names.end());
  // The list is kept in the session as well as handed to the caller.
  EXPECT_EQ(s.Names, names);
  // A database that does not exist is an error, but the connection survives it: the next selection
  // runs on the same session.
  EXPECT_FALSE(MySqlSelectDatabase(s, "zv_no_such_database", error));
  EXPECT_NE(error.find("zv_no_such_database"), std::string::npos) << error;
  ASSERT_TRUE(MySqlSelectDatabase(s, "zorvant_other", error)) << error;
  Exec(s, "CREATE TABLE IF NOT EXISTS " + SqlName("zv_listed") + " (id INT)");
  ASSERT_TRUE(MySqlListTables(s, names, error)) << error;
  EXPECT_NE(std::find(names.begin(), names.end(), "zv_listed"), names.end());
  Exec(s, "DROP TABLE " + SqlName("zv_listed"));

  // A second login replaces the connection; a refused one leaves none.
  ASSERT_EQ(MySqlLogin(s, error), MySqlLoginResult::Connected) << error;
  // The login is now wrong while a working connection is open. The refusal must not leave the old
  // one in place, or later statements would run under a login that is no longer the chosen one.
  s.Login.Password += "x";
  EXPECT_EQ(MySqlLogin(s, error), MySqlLoginResult::Refused);
  EXPECT_NE(error, "");
  EXPECT_EQ(error.find(s.Login.Password), std::string::npos);
  EXPECT_EQ(s.Connection, nullptr);
  // Without a connection the version is an empty text and the listing fails with a message;
  // neither may touch the missing connection.
  EXPECT_EQ(MySqlServerVersion(s), "");
  EXPECT_FALSE(MySqlListTables(s, names, error));
  EXPECT_EQ(error, "no MySQL connection");
  MySqlDisconnect(s);
}

TEST_F(MySqlServerTest, TableReadsColumnsAndCellsByRow) {
  TSQLdata s;
  SessionScope closeAtEnd{s};
  std::string error;
  ASSERT_TRUE(MySqlLoadLibrary(s, state_, error)) << error;
  s.Login = login_;
  ASSERT_EQ(MySqlLogin(s, error), MySqlLoginResult::Connected) << error;
  ASSERT_TRUE(MySqlSelectDatabase(s, "zorvant_other", error)) << error;
  // The backtick in the table name shows that SqlName's quoting holds in every statement below.
  const std::string table = SqlName("zv_cells`x");
  Exec(s, "DROP TABLE IF EXISTS " + table);
  Exec(s, "CREATE TABLE " + table +
              " (id INT AUTO_INCREMENT PRIMARY KEY, txt LONGTEXT, bin BLOB, day DATE) CHARACTER SET latin1");
  // The insert below recurses up to 10000, so the session's limit has to lie above that or rows
  // would be missing.
  Exec(s, "SET SESSION max_recursive_iterations = 100000");
  // Row n gets the text "row n", which lets a cell tell which row it came from. bin stays NULL in
  // all rows at first.
  Exec(s, "INSERT INTO " + table +
              " (id, txt, bin, day) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
              "WHERE n < 10000) SELECT n, CONCAT('row ', n), NULL, '2024-06-01' FROM c");
  // Only the row with id 2 has bytes in bin, with a zero in the middle, and no day; the other rows
  // have it the other way round.
  Exec(s, "UPDATE " + table + " SET bin = " + SqlLiteral(s, std::string("a\0b", 3)) + ", day = NULL WHERE id = 2");

  MySqlTable t;
  EXPECT_FALSE(t.Open(s, "SELECT * FROM " + SqlName("zv_no_such_table"), error));
  EXPECT_NE(error.find("zv_no_such_table"), std::string::npos) << error;
  EXPECT_FALSE(t.IsOpen());
  ASSERT_TRUE(t.Open(s, "SELECT * FROM " + table + " ORDER BY id", error)) << error;
  ASSERT_EQ(t.Columns().size(), 4u);
  EXPECT_EQ(t.Columns()[0].Name, "id");
  EXPECT_EQ(t.Columns()[0].Type, 3);  // INTEGER
  // The four bits are those that FieldFlagWords names NUM, AUTO_INCREMENT, PRI_KEY and NOT_NULL.
  // The mask ignores other bits the server may set.
  EXPECT_EQ(t.Columns()[0].Flags & (32768u | 512u | 2u | 1u), 32768u | 512u | 2u | 1u);
  // The largest length of a LONGTEXT, 2^32 - 1, which needs all 32 bits without a sign.
  EXPECT_EQ(t.Columns()[1].Length, 4294967295u);
  EXPECT_EQ(t.Columns()[3].Type, 10);  // DATE
  ASSERT_EQ(t.RowCount(), 10000u);
  std::string text;
  // Out of order: each cell reaches its own row.
  ASSERT_TRUE(t.Cell(9999, 1, text));
  EXPECT_EQ(text, "row 10000");
  ASSERT_TRUE(t.Cell(0, 0, text));
  EXPECT_EQ(text, "1");
  ASSERT_TRUE(t.Cell(1, 2, text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  // A NULL gives false and empties the text, so the bytes read just before do not stay in it.
  EXPECT_FALSE(t.Cell(1, 3, text));  // NULL
  EXPECT_EQ(text, "");
  EXPECT_FALSE(t.Cell(0, 2, text));
  ASSERT_TRUE(t.Cell(9998, 3, text));
  EXPECT_EQ(text, "2024-06-01");
  // The last row is 9999 and the last column 3. An index beyond them gives false like a NULL, so a
  // caller that has to tell them apart checks RowCount and Columns.
  EXPECT_FALSE(t.Cell(10000, 0, text));
  EXPECT_FALSE(t.Cell(0, 4, text));

  Exec(s, "DELETE FROM " + table);
  // Opened again without a Free between, the table must take the new result. An empty one still
  // knows its four columns.
  ASSERT_TRUE(t.Open(s, "SELECT * FROM " + table, error)) << error;
  EXPECT_EQ(t.RowCount(), 0u);
  EXPECT_EQ(t.Columns().size(), 4u);
  Exec(s, "DROP TABLE " + table);
  t.Free();
  EXPECT_FALSE(t.IsOpen());
  MySqlDisconnect(s);
}

TEST(MySqlFields, TypeNamesAndFlagWords) {
  const std::pair<int32_t, const char*> types[] = {
      {0, "NUMERIC"},      {3, "INTEGER"},  {6, "T_NULL"},     {10, "DATE"},        {15, "VARCHAR"},
      {16, "BIT"},         {17, "unknown"}, {245, "unknown"},  {246, "NEWDECIMAL"}, {252, "BLOB"},
      {253, "VAR_STRING"}, {254, "STRING"}, {255, "GEOMETRY"}, {-1, "unknown"},     {256, "unknown"}};
  for (const auto& [type, name] : types) EXPECT_EQ(FieldTypeName(type), name) << type;
  int known = 0;
  for (int32_t t = -5; t < 300; ++t) known += FieldTypeName(t) != "unknown";
  // The known numbers are 0 to 16, which are 17, and 246 to 255, which are 10. The loop starts
  // below 0 and runs past 255 to show that numbers outside are unknown and do not reach past a
  // table.
  EXPECT_EQ(known, 17 + 10);

  // Each case is a sum of bits with the words expected for it. In the first one 16384 adds no
  // word, and in the fifth the words come in a fixed order of their own, not by the size of their
  // bits.
  const std::pair<uint32_t, const char*> flags[] = {
      {32768 + 16384 + 512 + 2 + 1, "NUM,AUTO_INCREMENT,NOT_NULL,PRI_KEY"},
      {256 + 4096 + 1, "ENUM,NOT_NULL,NO_DEFAULT_VALUE"},
      {32768 + 256, "NUM"},  // ENUM and SET only without the numeric flag
      {32768 + 32 + 64, "NUM,UNSIGNED,ZEROFILL"},
      {2048 + 16 + 128 + 1024 + 8 + 4, "SET,BLOB,UNIQUE_KEY,MULTIPLE_KEY,BINARY,TIMESTAMP"},
      {0, ""},
  };
  for (const auto& [bits, words] : flags) EXPECT_EQ(FieldFlagWords(bits), words) << bits;
}
