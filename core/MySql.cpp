#include "core/MySql.h"

#include <dlfcn.h>
#include <mysql.h>

#include <algorithm>
#include <cstdlib>

#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/SqlScript.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_waypoint.h"

TSQLdata SqlConnection;
const std::string MySqlServerFile = "zorvantMySQL.ini";
const std::string MySqlServerSection = "MySQLservers";

namespace {

// Entry points of the client library, resolved when it is loaded.
struct ClientApi {
  decltype(&::mysql_server_init) server_init;
  decltype(&::mysql_init) init;
  decltype(&::mysql_options) options;
  decltype(&::mysql_real_connect) real_connect;
  decltype(&::mysql_get_server_info) get_server_info;
  decltype(&::mysql_get_client_info) get_client_info;
  decltype(&::mysql_get_client_version) get_client_version;
  decltype(&::mysql_character_set_name) character_set_name;
  decltype(&::mysql_set_character_set) set_character_set;
  decltype(&::mysql_list_dbs) list_dbs;
  decltype(&::mysql_list_tables) list_tables;
  decltype(&::mysql_select_db) select_db;
  decltype(&::mysql_real_query) real_query;
  decltype(&::mysql_store_result) store_result;
  decltype(&::mysql_num_fields) num_fields;
  decltype(&::mysql_num_rows) num_rows;
  decltype(&::mysql_data_seek) data_seek;
  decltype(&::mysql_fetch_row) fetch_row;
  decltype(&::mysql_fetch_lengths) fetch_lengths;
  decltype(&::mysql_fetch_field) fetch_field;
  decltype(&::mysql_fetch_field_direct) fetch_field_direct;
  decltype(&::mysql_free_result) free_result;
  decltype(&::mysql_close) close;
  decltype(&::mysql_error) error;
  decltype(&::mysql_real_escape_string) real_escape_string;
  decltype(&::mysql_row_tell) row_tell;
  decltype(&::mysql_row_seek) row_seek;
};

template <typename T>
bool Bind(void* lib, const char* name, T& fn) {
  void* p = dlsym(lib, name);
  if (p == nullptr) return false;
  fn = reinterpret_cast<T>(p);
  return true;
}

bool BindAll(void* lib, ClientApi& api, std::string& missing) {
#define ZV_BIND(field, symbol)         \
  if (!Bind(lib, symbol, api.field)) { \
    missing = symbol;                  \
    return false;                      \
  }
  ZV_BIND(server_init, "mysql_server_init")
  ZV_BIND(init, "mysql_init")
  ZV_BIND(options, "mysql_options")
  ZV_BIND(real_connect, "mysql_real_connect")
  ZV_BIND(get_server_info, "mysql_get_server_info")
  ZV_BIND(get_client_info, "mysql_get_client_info")
  ZV_BIND(get_client_version, "mysql_get_client_version")
  ZV_BIND(character_set_name, "mysql_character_set_name")
  ZV_BIND(set_character_set, "mysql_set_character_set")
  ZV_BIND(list_dbs, "mysql_list_dbs")
  ZV_BIND(list_tables, "mysql_list_tables")
  ZV_BIND(select_db, "mysql_select_db")
  ZV_BIND(real_query, "mysql_real_query")
  ZV_BIND(store_result, "mysql_store_result")
  ZV_BIND(num_fields, "mysql_num_fields")
  ZV_BIND(num_rows, "mysql_num_rows")
  ZV_BIND(data_seek, "mysql_data_seek")
  ZV_BIND(fetch_row, "mysql_fetch_row")
  ZV_BIND(fetch_lengths, "mysql_fetch_lengths")
  ZV_BIND(fetch_field, "mysql_fetch_field")
  ZV_BIND(fetch_field_direct, "mysql_fetch_field_direct")
  ZV_BIND(free_result, "mysql_free_result")
  ZV_BIND(close, "mysql_close")
  ZV_BIND(error, "mysql_error")
  ZV_BIND(real_escape_string, "mysql_real_escape_string")
  ZV_BIND(row_tell, "mysql_row_tell")
  ZV_BIND(row_seek, "mysql_row_seek")
#undef ZV_BIND
  return true;
}

// The process's client library: loaded once, held by every session that
// loaded it, freed when the last one lets go.
struct Library {
  void* handle = nullptr;
  ClientApi api{};
  int holders = 0;
  MySqlLibraryState state = MySqlUndefined;
  std::vector<void*> initialised;  // mysql_server_init runs once per library file
};

Library& Lib() {
  static Library lib;
  return lib;
}

const ClientApi* Api() { return Lib().handle != nullptr ? &Lib().api : nullptr; }

void ReleaseLibrary() {
  Library& lib = Lib();
  if (lib.holders > 0 && --lib.holders == 0) {
    // Opened with RTLD_NODELETE: the code stays mapped, so a later load needs
    // no second mysql_server_init and nothing the library set up is torn down.
    dlclose(lib.handle);
    lib.handle = nullptr;
    lib.state = MySqlUndefined;
  }
}

MySqlLibraryState AcquireLibrary(std::string& errorText) {
  Library& lib = Lib();
  if (lib.handle != nullptr) {
    ++lib.holders;
    return MySqlLoaded;
  }
  std::vector<std::string> names;
  if (const char* env = std::getenv("ZORVANT_MYSQL_LIBRARY"); env != nullptr && *env != '\0') {
    names.push_back(env);
  } else {
    names = {"libmariadb.so.3", "libmysqlclient.so"};
  }
  void* handle = nullptr;
  std::string file;
  for (const auto& n : names) {
    handle = dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle != nullptr) {
      file = n;
      break;
    }
  }
  if (handle == nullptr) {
    errorText = "MySQL client library " + names.front() + " not found";
    lib.state = MySqlMissing;
    return lib.state;
  }
  ClientApi api{};
  std::string missing;
  if (!BindAll(handle, api, missing)) {
    dlclose(handle);
    errorText = "MySQL client library " + file + " is incompatible: no entry point " + missing;
    lib.state = MySqlIncompatible;
    return lib.state;
  }
  const unsigned long version = api.get_client_version();
  if (!MySqlClientVersionAccepted(version)) {
    dlclose(handle);
    errorText = "MySQL client version " + num::FormatInt(static_cast<int64_t>(version)) + " (" + api.get_client_info() +
                ") is not supported";
    lib.state = MySqlIncompatible;
    return lib.state;
  }
  // With RTLD_NODELETE a file opened again gets the same handle.
  if (std::find(lib.initialised.begin(), lib.initialised.end(), handle) == lib.initialised.end()) {
    if (api.server_init(0, nullptr, nullptr) != 0) {
      dlclose(handle);
      errorText = "MySQL client library " + file + " could not be initialised";
      lib.state = MySqlIncompatible;
      return lib.state;
    }
    lib.initialised.push_back(handle);
  }
  lib.handle = handle;
  lib.api = api;
  lib.holders = 1;
  lib.state = MySqlLoaded;
  return lib.state;
}

void FreeResult(TSQLdata& s) {
  if (s.Result != nullptr && Api() != nullptr) Api()->free_result(s.Result);
  s.Result = nullptr;
}

void CloseConnection(TSQLdata& s) {
  FreeResult(s);
  if (s.Connection != nullptr && Api() != nullptr) Api()->close(s.Connection);
  s.Connection = nullptr;
  s.Connected = false;
}

// Every row's first field of a listing into names; the result is freed.
void ReadNames(TSQLdata& s, MYSQL_RES* res) {
  const ClientApi& a = *Api();
  s.Result = res;
  while (MYSQL_ROW row = a.fetch_row(res)) {
    unsigned long* len = a.fetch_lengths(res);
    if (row[0] != nullptr) s.Names.emplace_back(row[0], len != nullptr ? len[0] : std::string(row[0]).size());
  }
  FreeResult(s);
}

// The session gets the program's one sql_mode, whatever the server's
// default (EMPTY_STRING_IS_NULL, NO_ZERO_DATE, ANSI and the others), and it
// is read back.
bool MakeLiteralsPlain(TSQLdata& s, std::string& errorText) {
  if (!MySqlExecute(s, std::string("SET SESSION sql_mode = '") + kSqlSessionMode + "'", errorText)) return false;
  std::vector<std::vector<std::string>> rows;
  if (!MySqlSelect(s, "SELECT @@SESSION.sql_mode", rows, errorText)) return false;
  const std::string set = rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  if (set == kSqlSessionMode) return true;
  errorText = "sql_mode still " + set;
  return false;
}

std::string PercentEncode(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '%') out += "%25";
    else if (c == '@') out += "%40";
    else out += c;
  }
  return out;
}

std::string PercentDecode(const std::string& field) {
  if (field.find('%') == std::string::npos) return field;
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && field.compare(i, 3, "%25") == 0) {
      out += '%';
      i += 2;
    } else if (field[i] == '%' && field.compare(i, 3, "%40") == 0) {
      out += '@';
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

void FreeSqlConnectionStep() { MySqlDisconnect(SqlConnection); }
const bool kRegistered = RegisterFreeStep(FreeSqlConnection, FreeSqlConnectionStep);

}  // namespace

std::string MySqlStateText(int32_t state) {
  switch (state) {
    case MySqlMissing: return "mysqlDLL missing";
    case MySqlIncompatible: return "mysqlDLL incompatible";
    case MySqlLoaded: return "mysqlDLL loaded";
    default: return "mysqlDLL undefined";
  }
}

MySqlLibraryState MySqlLibraryStatus() { return Lib().state; }

bool MySqlClientVersionAccepted(unsigned long version) { return version <= 60099; }

std::string MySqlClientInfo() {
  const ClientApi* api = Api();
  const char* info = api != nullptr ? api->get_client_info() : nullptr;
  return info != nullptr ? info : "";
}

bool MySqlLoadLibrary(TSQLdata& session, std::string& stateText, std::string& errorText) {
  (void)kRegistered;
  errorText.clear();
  if (session.Loaded) {
    CloseConnection(session);
    session.Loaded = false;
    ReleaseLibrary();
  }
  session.Connected = false;
  const MySqlLibraryState state = AcquireLibrary(errorText);
  stateText = MySqlStateText(state);
  session.Loaded = state == MySqlLoaded;
  return session.Loaded;
}

bool MySqlLoadLibrary(std::string& stateText, std::string& errorText) {
  return MySqlLoadLibrary(SqlConnection, stateText, errorText);
}

std::string MySqlEncodeServer(const TSQLlogin& login) {
  std::string text = PercentEncode(login.Host) + "@" + PercentEncode(login.User) + "@" + PercentEncode(login.Password);
  if (!login.Database.empty()) text += "@" + PercentEncode(login.Database);
  return ScramblePassword(text);
}

bool MySqlDecodeServer(const std::string& stored, TSQLlogin& login) {
  const std::string text = UnscramblePassword(stored);
  // Split without trimming: a password may end in a blank.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find('@', start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() < 3) return false;
  login.Host = PercentDecode(parts[0]);
  login.User = PercentDecode(parts[1]);
  login.Password = PercentDecode(parts[2]);
  login.Database = parts.size() >= 4 ? PercentDecode(parts[3]) : std::string();
  return true;
}

bool MySqlFindServer(const std::string& iniPath, int32_t id, TSQLlogin& login) {
  if (id < 1) return false;
  IniFile ini(iniPath);
  const std::vector<std::string> keys = ini.ReadSection(MySqlServerSection);
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string value = ini.ReadString(MySqlServerSection, keys[i], "");
    if (value.empty()) continue;
    if (static_cast<int32_t>(i + 1) != id) continue;
    TSQLlogin found;
    if (!MySqlDecodeServer(value, found)) return false;
    found.Index = id;
    found.ServerName = keys[i];
    login = found;
    return true;
  }
  return false;
}

bool MySqlReadServer(TSQLdata& session) {
  if (MySqlServerId < 1) return false;
  if (MySqlFindServer(paths::ProgramDir() + MySqlServerFile, MySqlServerId, session.Login)) return true;
  prompt::Info("no MySQL server data found in settings");
  return false;
}

bool MySqlReadServer() { return MySqlReadServer(SqlConnection); }

std::vector<TSQLlogin> MySqlReadServerList(const std::string& iniPath) {
  std::vector<TSQLlogin> out;
  IniFile ini(iniPath);
  const std::vector<std::string> keys = ini.ReadSection(MySqlServerSection);
  for (size_t i = 0; i < keys.size(); ++i) {
    TSQLlogin l;
    MySqlDecodeServer(ini.ReadString(MySqlServerSection, keys[i], ""), l);
    l.Index = static_cast<int32_t>(i + 1);
    l.ServerName = keys[i];
    out.push_back(l);
  }
  return out;
}

bool MySqlWriteServerList(const std::string& iniPath, const std::vector<TSQLlogin>& servers) {
  IniFile ini(iniPath);
  ini.SetFileName(iniPath);
  ini.EraseSection(MySqlServerSection);
  for (const auto& s : servers)
    if (!ini.WriteString(MySqlServerSection, s.ServerName, MySqlEncodeServer(s))) return false;
  return ini.Save(true);
}

std::string PlainSqlMode(const std::string& serverMode) {
  // The composites expand again when set by name: ANSI, ORACLE and the others
  // would bring ANSI_QUOTES back. Their members are listed beside them.
  static const char* const kDropped[] = {"ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI",     "DB2",
                                         "MAXDB",       "MSSQL",                "MYSQL323", "MYSQL40",
                                         "ORACLE",      "POSTGRESQL",           "TRADITIONAL"};
  std::string kept;
  size_t start = 0;
  while (start <= serverMode.size()) {
    size_t comma = serverMode.find(',', start);
    if (comma == std::string::npos) comma = serverMode.size();
    std::string mode = serverMode.substr(start, comma - start);
    for (char& c : mode)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool drop = mode.empty();
    for (const char* d : kDropped) drop = drop || mode == d;
    // Only names of letters, digits and underscores go into the statement.
    for (char c : mode) drop = drop || !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!drop) {
      if (!kept.empty()) kept += ',';
      kept += mode;
    }
    start = comma + 1;
  }
  return kept;
}

MySqlLoginResult MySqlLogin(TSQLdata& session, std::string& errorText) {
  errorText.clear();
  session.Names.clear();
  CloseConnection(session);
  const ClientApi* a = session.Loaded ? Api() : nullptr;
  if (a == nullptr) {
    errorText = "no MySQL connection";
    return MySqlLoginResult::NoLibrary;
  }
  session.Connection = a->init(nullptr);
  if (session.Connection == nullptr) {
    errorText = "mysql_init failed";
    return MySqlLoginResult::InitFailed;
  }
  // An unreachable host must not hold the program for minutes.
  const unsigned int connectTimeout = 10, ioTimeout = 30;
  a->options(session.Connection, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  a->options(session.Connection, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
  a->options(session.Connection, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
  const TSQLlogin& l = session.Login;
  if (a->real_connect(session.Connection, l.Host.c_str(), l.User.c_str(), l.Password.c_str(), nullptr, 0, nullptr, 0) ==
      nullptr) {
    errorText = a->error(session.Connection);
    CloseConnection(session);
    return MySqlLoginResult::Refused;
  }
  // The program's text is Windows-1252, and its literals are single-quoted
  // and backslash-escaped.
  if (a->set_character_set(session.Connection, "latin1") != 0) {
    errorText = a->error(session.Connection);
    CloseConnection(session);
    return MySqlLoginResult::CharsetRefused;
  }
  if (!MakeLiteralsPlain(session, errorText)) {
    if (errorText.empty()) errorText = a->error(session.Connection);
    CloseConnection(session);
    return MySqlLoginResult::ModeRefused;
  }
  return MySqlLoginResult::Connected;
}

std::string MySqlServerVersion(const TSQLdata& session) {
  const ClientApi* a = session.Loaded ? Api() : nullptr;
  if (a == nullptr || session.Connection == nullptr) return "";
  const char* info = a->get_server_info(session.Connection);
  return info != nullptr ? info : "";
}

std::string MySqlCharacterSet(const TSQLdata& session) {
  const ClientApi* a = session.Loaded ? Api() : nullptr;
  if (a == nullptr || session.Connection == nullptr) return "";
  const char* name = a->character_set_name(session.Connection);
  return name != nullptr ? name : "";
}

// The client of an open session; null with the error text when there is none.
static const ClientApi* ConnectedApi(const TSQLdata& session, std::string& errorText) {
  const ClientApi* a = session.Loaded ? Api() : nullptr;
  if (a == nullptr || session.Connection == nullptr) {
    errorText = "no MySQL connection";
    return nullptr;
  }
  return a;
}

bool MySqlListDatabases(TSQLdata& session, std::vector<std::string>& names, std::string& errorText) {
  names.clear();
  session.Names.clear();
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  MYSQL_RES* dbs = a->list_dbs(session.Connection, nullptr);
  if (dbs == nullptr) {
    errorText = a->error(session.Connection);
    return false;
  }
  ReadNames(session, dbs);
  names = session.Names;
  return true;
}

bool MySqlSelectDatabase(TSQLdata& session, const std::string& database, std::string& errorText) {
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  if (a->select_db(session.Connection, database.c_str()) != 0) {
    errorText = a->error(session.Connection);
    return false;
  }
  return true;
}

bool MySqlListTables(TSQLdata& session, std::vector<std::string>& names, std::string& errorText) {
  names.clear();
  session.Names.clear();
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  MYSQL_RES* tables = a->list_tables(session.Connection, nullptr);
  if (tables == nullptr) {
    errorText = a->error(session.Connection);
    return false;
  }
  ReadNames(session, tables);
  names = session.Names;
  return true;
}

bool MySqlConnect(TSQLdata& session, std::string& charsetName, std::string& stateText, std::string& serverText,
                  const std::string& tableName, std::string& errorText) {
  serverText.clear();
  errorText.clear();
  session.Connected = false;
  switch (MySqlLogin(session, errorText)) {
    case MySqlLoginResult::Connected: break;
    case MySqlLoginResult::InitFailed: stateText = "no MySQL connection"; return false;
    case MySqlLoginResult::NoLibrary:
      stateText = "no MySQL connection";
      errorText.clear();
      return false;
    case MySqlLoginResult::Refused:
      // errorText keeps the client's text ("Access denied ...", "Can't
      // connect ..."); it holds no password.
      stateText = "no MySQL connection";
      return false;
    case MySqlLoginResult::CharsetRefused:
      stateText = "no MySQL connection: character set latin1 refused";
      return false;
    case MySqlLoginResult::ModeRefused: stateText = "no MySQL connection: sql_mode not set"; return false;
  }
  serverText = "host: " + session.Login.Host + " server info: " + MySqlServerVersion(session);
  charsetName = MySqlCharacterSet(session);

  std::vector<std::string> names;
  if (!MySqlListDatabases(session, names, errorText)) {
    stateText = "no MySQL database list";
    return false;
  }
  if (names.empty()) {
    stateText = "no MySQL to " + tableName;
    return false;
  }
  if (std::find(names.begin(), names.end(), SqlDatabaseName) == names.end()) {
    stateText = "no MySQL to " + tableName;
    return false;
  }
  stateText = "MySQL to SHIPSLOG";
  session.Names.clear();
  if (!MySqlSelectDatabase(session, SqlDatabaseName, errorText)) return false;
  if (!MySqlListTables(session, names, errorText)) return false;
  if (std::find(names.begin(), names.end(), tableName) != names.end()) {
    stateText = "MySQL to " + tableName;
    session.Connected = true;
    return true;
  }
  return false;
}

bool MySqlConnect(std::string& charsetName, std::string& stateText, std::string& serverText,
                  const std::string& tableName, std::string& errorText) {
  return MySqlConnect(SqlConnection, charsetName, stateText, serverText, tableName, errorText);
}

bool MySqlListDatabases(TSQLdata& session, std::string& serverText, std::string& charsetName,
                        std::vector<std::string>& names, std::string& errorText) {
  serverText.clear();
  charsetName.clear();
  names.clear();
  if (MySqlLogin(session, errorText) != MySqlLoginResult::Connected) return false;
  serverText = "host: " + session.Login.Host + " server info: " + MySqlServerVersion(session);
  charsetName = MySqlCharacterSet(session);
  const bool listed = MySqlListDatabases(session, names, errorText);
  session.Names.clear();
  CloseConnection(session);
  return listed;
}

void MySqlDisconnect(TSQLdata& session) {
  CloseConnection(session);
  if (session.Loaded) ReleaseLibrary();
  session.Loaded = false;
  session.Connected = false;
  session.Names.clear();
}

void MySqlDisconnect() { MySqlDisconnect(SqlConnection); }

std::string MySqlEscape(const TSQLdata& session, const std::string& value) {
  const ClientApi* a = Api();
  if (a != nullptr && session.Loaded && session.Connection != nullptr) {
    std::string out(value.size() * 2 + 1, '\0');
    const unsigned long n = a->real_escape_string(session.Connection, out.data(), value.data(), value.size());
    if (n != static_cast<unsigned long>(-1)) {
      out.resize(n);
      return out;
    }
  }
  // Without a connection: the rule of the SQL script files.
  return SqlEscape(value);
}

std::string SqlLiteral(const TSQLdata& session, const std::string& value) {
  return "'" + MySqlEscape(session, value) + "'";
}

std::string SqlName(const std::string& name) {
  std::string out = "`";
  for (char c : name) {
    out += c;
    if (c == '`') out += '`';
  }
  return out + "`";
}

bool MySqlExecute(TSQLdata& session, const std::string& sql, std::string& errorText) {
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  if (a->real_query(session.Connection, sql.data(), sql.size()) != 0) {
    errorText = a->error(session.Connection);
    return false;
  }
  // A statement that yields rows must have them read before the next one.
  session.Result = a->store_result(session.Connection);
  FreeResult(session);
  return true;
}

bool MySqlSelect(TSQLdata& session, const std::string& sql, std::vector<std::vector<std::string>>& rows,
                 std::string& errorText) {
  rows.clear();
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  if (a->real_query(session.Connection, sql.data(), sql.size()) != 0) {
    errorText = a->error(session.Connection);
    return false;
  }
  session.Result = a->store_result(session.Connection);
  if (session.Result == nullptr) {
    errorText = a->error(session.Connection);
    return errorText.empty();  // a statement without rows
  }
  const unsigned int fields = a->num_fields(session.Result);
  while (MYSQL_ROW row = a->fetch_row(session.Result)) {
    unsigned long* len = a->fetch_lengths(session.Result);
    std::vector<std::string> r(fields);
    for (unsigned int f = 0; f < fields; ++f)
      if (row[f] != nullptr && len != nullptr) r[f].assign(row[f], len[f]);
    rows.push_back(std::move(r));
  }
  FreeResult(session);
  return true;
}

bool MySqlTable::Open(TSQLdata& session, const std::string& sql, std::string& errorText) {
  Free();
  const ClientApi* a = ConnectedApi(session, errorText);
  if (a == nullptr) return false;
  FreeResult(session);
  if (a->real_query(session.Connection, sql.data(), sql.size()) != 0) {
    errorText = a->error(session.Connection);
    return false;
  }
  MYSQL_RES* res = a->store_result(session.Connection);
  if (res == nullptr) {
    errorText = a->error(session.Connection);
    if (errorText.empty()) errorText = "no result";
    return false;
  }
  result_ = res;
  const unsigned int n = a->num_fields(res);
  columns_.reserve(n);
  for (unsigned int i = 0; i < n; ++i) {
    const MYSQL_FIELD* f = a->fetch_field_direct(res, i);
    MySqlColumn c;
    if (f != nullptr) {
      if (f->name != nullptr) c.Name.assign(f->name, f->name_length);
      c.Type = static_cast<int32_t>(f->type);
      c.Length = f->length;
      c.Flags = f->flags;
    }
    columns_.push_back(std::move(c));
  }
  offsets_.reserve(a->num_rows(res));
  for (;;) {
    MYSQL_ROW_OFFSET at = a->row_tell(res);
    if (a->fetch_row(res) == nullptr) break;
    offsets_.push_back(at);
  }
  return true;
}

void MySqlTable::Free() {
  if (result_ != nullptr && Api() != nullptr) Api()->free_result(result_);
  result_ = nullptr;
  columns_.clear();
  offsets_.clear();
}

bool MySqlTable::Cell(uint64_t row, size_t column, std::string& text) const {
  text.clear();
  const ClientApi* a = Api();
  if (a == nullptr || result_ == nullptr || row >= offsets_.size() || column >= columns_.size()) return false;
  a->row_seek(result_, static_cast<MYSQL_ROW_OFFSET>(offsets_[row]));
  MYSQL_ROW r = a->fetch_row(result_);
  if (r == nullptr || r[column] == nullptr) return false;
  const unsigned long* len = a->fetch_lengths(result_);
  if (len != nullptr) text.assign(r[column], len[column]);
  else text.assign(r[column]);
  return true;
}

namespace {

struct TypeName {
  int32_t type;
  const char* name;
};
const TypeName kTypeNames[] = {
    {0, "NUMERIC"},     {1, "TINYINT"},       {2, "SMALLINT"},     {3, "INTEGER"}, {4, "FLOAT"},
    {5, "DOUBLE"},      {6, "T_NULL"},        {7, "TIMESTAMP"},    {8, "BIGINT"},  {9, "MEDIUMINT"},
    {10, "DATE"},       {11, "TIME"},         {12, "DATETIME"},    {13, "YEAR"},   {14, "NEWDATE"},
    {15, "VARCHAR"},    {16, "BIT"},          {246, "NEWDECIMAL"}, {247, "ENUM"},  {248, "SET"},
    {249, "TINY_BLOB"}, {250, "MEDIUM_BLOB"}, {251, "LONG_BLOB"},  {252, "BLOB"},  {253, "VAR_STRING"},
    {254, "STRING"},    {255, "GEOMETRY"},
};

struct FlagWord {
  uint32_t bit;
  const char* word;
};
// With the numeric flag set.
const FlagWord kNumericWords[] = {{32768, "NUM"}, {32, "UNSIGNED"}, {512, "AUTO_INCREMENT"}};
// Without it.
const FlagWord kOtherWords[] = {{256, "ENUM"}, {2048, "SET"}, {16, "BLOB"}};
// In every case.
const FlagWord kCommonWords[] = {{1, "NOT_NULL"},  {2, "PRI_KEY"},  {4, "UNIQUE_KEY"},          {8, "MULTIPLE_KEY"},
                                 {64, "ZEROFILL"}, {128, "BINARY"}, {4096, "NO_DEFAULT_VALUE"}, {1024, "TIMESTAMP"}};

}  // namespace

std::string FieldTypeName(int32_t type) {
  for (const auto& t : kTypeNames)
    if (t.type == type) return t.name;
  return "unknown";
}

std::string FieldFlagWords(uint32_t flags) {
  std::string out;
  auto add = [&](const auto& table) {
    for (const FlagWord& w : table) {
      if ((flags & w.bit) == 0) continue;
      if (!out.empty()) out += ',';
      out += w.word;
    }
  };
  if ((flags & 32768u) != 0) add(kNumericWords);
  else add(kOtherWords);
  add(kCommonWords);
  return out;
}
