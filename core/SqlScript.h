#pragma once
// SQL script files: the comment header every script opens with, the file
// steps every store's script goes through, and the quoting of values in
// statements.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one sql_mode of the program's sessions and scripts: literals mean what
// they say (no ANSI_QUOTES, no NO_BACKSLASH_ESCAPES), an empty text stays a
// text and a date as written stays one; strict, as a server's default.
inline constexpr const char* kSqlSessionMode = "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";

// The comment lines at the top of every SQL script, naming the script file.
std::string SqlScriptHeader(const std::string& fileName);
// The statements after the header: the character set of the script's bytes
// (Windows-1252, the server's latin1) and the session's sql_mode, so that a
// client sourcing it reads the literals as written.
std::string SqlScriptSettings();
// A text cut to the width of its column; cut counts the texts that were.
std::string SqlFit(const std::string& text, size_t width, int32_t& cut);

// The script file: the one named, else the store's file with ".sql".
std::string SqlScriptPath(const std::string& storeFile, const std::string& fileName);
// Writes a new script: the header, the settings, the CREATE statement and
// CR LF, then the insert lines. False when it cannot be written.
bool WriteSqlScript(const std::string& path, const std::string& create, const std::string& inserts = {});
// Appends text to an existing script only; false when there is none or it
// cannot be read or written.
bool AppendSqlScript(const std::string& path, const std::string& text);

// The rule for text placed in SQL statements and in SQL script files, as the
// MySQL client's escape function applies it: a backslash before NUL (as
// "\0"), line feed ("\n"), carriage return ("\r"), backslash, single quote,
// double quote and Ctrl-Z ("\Z").
std::string SqlEscape(const std::string& text);
// The escaped text in single quotes.
std::string SqlQuoted(const std::string& text);
// Each value quoted, separated by ",".
std::string SqlQuotedList(const std::vector<std::string>& values);
// " SET col=value,... WHERE id_nr=id" over parallel column and value lists.
std::string SqlUpdateSet(const char* const* columns, const std::vector<std::string>& values, const std::string& id);
