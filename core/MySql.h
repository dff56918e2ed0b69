// MySQL session and server list. The client library is loaded at run time
// (dlopen) and shared by all sessions of the process; each session holds it
// while it is loaded and the last one to let go frees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct st_mysql;
struct st_mysql_res;
struct st_mysql_field;

// One entry of the server list.
struct TSQLlogin {
  int32_t Index = 0;       // 1-based entry number; 0 = no entry
  std::string ServerName;  // the entry's key in the server list
  std::string Host;
  std::string User;
  std::string Password;  // never logged or shown
  std::string Database;  // kept; every connection selects "shipslog"
};

// One MySQL session.
struct TSQLdata {
  st_mysql* Connection = nullptr;
  st_mysql_res* Result = nullptr;
  std::vector<std::string> Names;  // databases, then tables, of the last listing
  bool Loaded = false;             // this session holds the loaded client library
  bool Connected = false;
  TSQLlogin Login;

  TSQLdata() = default;
  TSQLdata(const TSQLdata&) = delete;
  TSQLdata& operator=(const TSQLdata&) = delete;
};

// The session shared by the waypoint and route dialogs, the data comparison
// and the imports.
extern TSQLdata SqlConnection;

// File name and section of the server list in the program folder.
extern const std::string MySqlServerFile;     // "zorvantMySQL.ini"
extern const std::string MySqlServerSection;  // "MySQLservers"

// Client library states.
enum MySqlLibraryState : int32_t {
  MySqlUndefined = 0,
  MySqlMissing = 1,
  MySqlIncompatible = 2,
  MySqlLoaded = 3,
};
// "mysqlDLL undefined", "mysqlDLL missing", "mysqlDLL incompatible", "mysqlDLL loaded".
std::string MySqlStateText(int32_t state);
// The state of the process's client library.
MySqlLibraryState MySqlLibraryStatus();
// Client versions above 6.0.99 are refused.
bool MySqlClientVersionAccepted(unsigned long version);
// The loaded client library's version text ("3.3.20"); empty when none is loaded.
std::string MySqlClientInfo();

// Loads the client library for the session: ZORVANT_MYSQL_LIBRARY when set,
// else "libmariadb.so.3", else "libmysqlclient.so". Clears the session's loaded
// and connected flags first (and lets go of a library it held). Returns the
// loaded flag; a missing or incompatible library leaves errorText naming the
// file or the client version, for the caller to show.
bool MySqlLoadLibrary(TSQLdata& session, std::string& stateText, std::string& errorText);
bool MySqlLoadLibrary(std::string& stateText, std::string& errorText);

// Fills SqlConnection's login from entry MySqlServerId of the server list.
// False (and the information "no MySQL server data found in settings" when
// an entry was asked for) when there is no usable entry.
bool MySqlReadServer(TSQLdata& session);
bool MySqlReadServer();
// The entry with the given 1-based number; false when missing or malformed.
bool MySqlFindServer(const std::string& iniPath, int32_t id, TSQLlogin& login);

// The server list as stored (names in file order, entries decoded); an entry
// that does not split into three parts keeps only its name.
std::vector<TSQLlogin> MySqlReadServerList(const std::string& iniPath);
// Rewrites the whole server section (file owner-only); false on a failed
// save or a name the file cannot hold.
bool MySqlWriteServerList(const std::string& iniPath, const std::vector<TSQLlogin>& servers);
// The stored (scrambled) form of an entry, and back. "@" and "%" inside a
// field are percent-encoded; entries without "%" read as plain text.
std::string MySqlEncodeServer(const TSQLlogin& login);
bool MySqlDecodeServer(const std::string& stored, TSQLlogin& login);

// The sql_mode a session sets from the server's: ANSI_QUOTES,
// NO_BACKSLASH_ESCAPES and the composite modes (ANSI, ORACLE, DB2, MSSQL,
// POSTGRESQL, MAXDB, ...), which MariaDB would expand again, removed; their
// other members stay.
std::string PlainSqlMode(const std::string& serverMode);

// How a login ended.
enum class MySqlLoginResult {
  Connected,
  NoLibrary,       // the session holds no client library
  InitFailed,      // no connection could be set up ("mysql_init failed")
  Refused,         // login refused or server unreachable
  CharsetRefused,  // the server refused the character set latin1
  ModeRefused,     // the session's sql_mode could not be set
};

// A fresh connection of the session to its login's server, without a
// database: an open connection is closed and the name list cleared first.
// The connection has time-outs, the character set latin1 and plain literals
// (single-quoted, backslash-escaped, whatever the server's default modes).
// On failure the connection is closed and errorText holds the reason (the
// server's text, "mysql_init failed" or "no MySQL connection"). The password
// is never put into a text.
MySqlLoginResult MySqlLogin(TSQLdata& session, std::string& errorText);

// Queries of a logged-in session; without a connection the text is empty.
std::string MySqlServerVersion(const TSQLdata& session);
std::string MySqlCharacterSet(const TSQLdata& session);

// Listings of a logged-in session, into names and the session's name list.
// False with the server's error text (or "no MySQL connection").
bool MySqlListDatabases(TSQLdata& session, std::vector<std::string>& names, std::string& errorText);
bool MySqlListTables(TSQLdata& session, std::vector<std::string>& names, std::string& errorText);
// Makes the database the session's current one.
bool MySqlSelectDatabase(TSQLdata& session, const std::string& database, std::string& errorText);

// Connects the session to its login's server and checks for the database
// "shipslog" and the table. Returns the connected flag. errorText is set when
// the login was refused or the server not reached (the client's text, state
// "no MySQL connection"), or when a listing or selection failed after the
// login (the server's error text).
bool MySqlConnect(TSQLdata& session, std::string& charsetName, std::string& stateText, std::string& serverText,
                  const std::string& tableName, std::string& errorText);
bool MySqlConnect(std::string& charsetName, std::string& stateText, std::string& serverText,
                  const std::string& tableName, std::string& errorText);

// Logs the session in (MySqlLogin), lists the databases into names and
// closes the connection again. serverText is "host: " + host + " server
// info: " + the server's version. False when the login or the listing
// failed; errorText then names the reason.
bool MySqlListDatabases(TSQLdata& session, std::string& serverText, std::string& charsetName,
                        std::vector<std::string>& names, std::string& errorText);

// Frees the result set, closes the connection, lets go of the client library
// and clears the flags and the name list.
void MySqlDisconnect(TSQLdata& session);
void MySqlDisconnect();

// Statement helpers on a connected session.
// The value's content escaped for the session's server (by the client
// library); without a connection, by the same rules for a script file.
std::string MySqlEscape(const TSQLdata& session, const std::string& value);
// The value as a single-quoted string literal.
std::string SqlLiteral(const TSQLdata& session, const std::string& value);
// A table or column name in back-ticks (a back-tick inside is doubled).
std::string SqlName(const std::string& name);

// Runs a statement; false with the server's error text on failure.
bool MySqlExecute(TSQLdata& session, const std::string& sql, std::string& errorText);
// Runs a select and returns all rows (a NULL field is empty).
bool MySqlSelect(TSQLdata& session, const std::string& sql, std::vector<std::vector<std::string>>& rows,
                 std::string& errorText);

// One column of a stored result.
struct MySqlColumn {
  std::string Name;
  int32_t Type = 0;     // the client library's field type number
  uint64_t Length = 0;  // the column's declared length
  uint32_t Flags = 0;   // the client library's field flag bits
};

// A stored result with its columns, read cell by cell: each row is reached
// through the offset taken once when the result was stored, so a cell of the
// last row costs what one of the first costs. Free it before its session's
// connection closes.
class MySqlTable {
 public:
  MySqlTable() = default;
  ~MySqlTable() { Free(); }
  MySqlTable(const MySqlTable&) = delete;
  MySqlTable& operator=(const MySqlTable&) = delete;

  // Runs the statement on the session's connection and stores its rows;
  // an earlier result is freed first. False with the server's error text.
  bool Open(TSQLdata& session, const std::string& sql, std::string& errorText);
  void Free();
  bool IsOpen() const { return result_ != nullptr; }

  const std::vector<MySqlColumn>& Columns() const { return columns_; }
  uint64_t RowCount() const { return offsets_.size(); }
  // The cell's bytes; false for NULL or a cell outside the result.
  bool Cell(uint64_t row, size_t column, std::string& text) const;

 private:
  st_mysql_res* result_ = nullptr;
  std::vector<MySqlColumn> columns_;
  std::vector<void*> offsets_;
};

// The browser's name of a field type number ("VAR_STRING" for 253, "unknown"
// for a number it does not know).
std::string FieldTypeName(int32_t type);
// The flag words of a field's flag bits, joined by ",".
std::string FieldFlagWords(uint32_t flags);
