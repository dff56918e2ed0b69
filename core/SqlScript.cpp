/*
 * Builds the text of SQL scripts and the quoted values used in statements. WriteSqlScript joins
 * header, session settings, CREATE statement and inserts into one string and saves it in one go;
 * AppendSqlScript reads the whole script back and saves it with the new text behind. SqlFit
 * measures unescaped bytes, so it belongs before SqlQuoted: cutting an escaped text could split a
 * backslash from its character.
 */
#include "SqlScript.h"

#include "Paths.h"
#include "TextFile.h"

namespace {
// Drops the bytes below 32. A line feed in a file name would end the "#" comment line, and the
// rest of the name would be read as a statement. The cast keeps bytes from 128 up, which a signed
// char would make negative.
std::string WithoutControls(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}
}  // namespace

std::string SqlScriptHeader(const std::string& fileName) {
  const std::string name = WithoutControls(paths::ExtractFileName(fileName));
  tf::TextWriter w;
  for (const std::string& line : {"# mysql script file: " + name,
                                  std::string("# ............................................................"),
                                  std::string("# Created by ZORVANT"),
                                  std::string("#"),
                                  std::string("# MySQL usage on your LAMP server in 5 steps:"),
                                  std::string("# 1) start mysql-client from a commandline in a terminal with:"),
                                  std::string("#      mysql -u root -p"),
                                  std::string("#"),
                                  std::string("# 2) select an existing database:"),
                                  std::string("#      use mydatabase;"),
                                  std::string("#"),
                                  std::string("# 3) read this generated script file:"),
                                  "#      source /path_to/" + name + ";",
                                  std::string("#"),
                                  std::string("# 4) show present tables:"),
                                  std::string("#      SHOW TABLES;"),
                                  std::string("#"),
                                  std::string("# 5) show table structure:"),
                                  std::string("#      EXPLAIN tablename;"),
                                  std::string("#"),
                                  std::string("# Delete a complete table (be careful) with:"),
                                  std::string("#      DROP TABLE tablename;"),
                                  std::string("#"),
                                  std::string("# note:"),
                                  std::string("# Use phpMyAdmin to create a database or add specific data."),
                                  std::string("#"),
                                  std::string("# ............................................................")})
    w.WriteLine(line);
  return w.Content();
}

std::string SqlScriptSettings() {
  // Must stand before the CREATE and insert statements, because the client reads their literals
  // under these settings.
  return std::string("SET NAMES latin1;\r\nSET SESSION sql_mode = '") + kSqlSessionMode + "';\r\n";
}

std::string SqlFit(const std::string& text, size_t width, int32_t& cut) {
  if (text.size() <= width) return text;
  // Added to and never reset, so one counter can run over many values. At width 20 a text of 25
  // bytes keeps its first 20 and counts once; one of exactly 20 passes untouched.
  ++cut;
  return text.substr(0, width);
}

std::string SqlScriptPath(const std::string& storeFile, const std::string& fileName) {
  return fileName.empty() ? paths::ChangeFileExt(storeFile, ".sql") : fileName;
}

bool WriteSqlScript(const std::string& path, const std::string& create, const std::string& inserts) {
  return tf::SaveFileAtomic(path, SqlScriptHeader(path) + SqlScriptSettings() + create + "\r\n" + inserts);
}

bool AppendSqlScript(const std::string& path, const std::string& text) {
  std::string content;
  if (!tf::FileExists(path) || !tf::ReadWholeFile(path, content)) return false;
  return tf::SaveFileAtomic(path, content + text);
}

std::string SqlEscape(const std::string& text) {
  std::string out;
  // Each escape adds one byte, so this leaves room for eight; with more the string simply grows.
  out.reserve(text.size() + 8);
  for (char c : text) {
    // One pass over the source bytes, so the backslashes added here are not escaped again: a'b
    // becomes a\'b. The loop goes by the string's size, which is why a NUL inside the text is
    // reached at all.
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\x1a': out += "\\Z"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SqlQuoted(const std::string& text) { return "'" + SqlEscape(text) + "'"; }

std::string SqlQuotedList(const std::vector<std::string>& values) {
  std::string s;
  // The comma goes before each value but the first, so an empty list gives an empty text.
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + SqlQuoted(values[i]);
  return s;
}

std::string SqlUpdateSet(const char* const* columns, const std::vector<std::string>& values, const std::string& id) {
  std::string s = " SET ";
  // columns needs at least as many entries as values, in the same order; only the length of values
  // is looked at. Column names go in unquoted, so they have to be plain identifiers. Columns a and
  // b with values 1 and x and id 7 give " SET a='1',b='x' WHERE id_nr='7'".
  for (size_t i = 0; i < values.size(); ++i) s += std::string(i ? "," : "") + columns[i] + "=" + SqlQuoted(values[i]);
  return s + " WHERE id_nr=" + SqlQuoted(id);
}
