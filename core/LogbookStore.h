// The list both logbook stores keep: records linked newest to oldest through
// Newer/Older, with the count, the highest id and the modified flag beside
// it, the section load with its flags, the XML import and the store's SQL
// script files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "NumText.h"
#include "Paths.h"
#include "Readfile.h"
#include "RecordText.h"
#include "SqlScript.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"

// What one record of an XML import came to.
enum class XmlRecord { Read, BadMoment, Abort };

// Reads on to the next line that holds the record's start tag ("<notes>");
// false at the end of the file.
inline bool SeekXmlRecordStart(TextIn& in, const char* startTag) {
  while (!in.Exhausted())
    if (ReadDataLine(in).find(startTag) != std::string::npos) return true;
  return false;
}

template <class Rec>
class TLogbookList {
 public:
  TLogbookList(const TLogbookList&) = delete;
  TLogbookList& operator=(const TLogbookList&) = delete;

  Rec* Newest = nullptr;
  std::string FileName;
  Rec* Oldest = nullptr;
  int32_t Count = 0;
  int32_t HighestId = 0;
  bool IsModified = false;
  // The last load or import met a bad record or a short file; the load then
  // leaves the store unmodified so the file is not rewritten.
  bool LoadHadErrors = false;

  bool Modified() const { return IsModified; }
  int32_t MaxId() const { return HighestId; }

  Rec* FindById(int32_t id) const {
    for (Rec* p = Newest; p; p = p->Older)
      if (p->Id == id) return p;
    return nullptr;
  }

  void Clear() {
    Rec* p = Oldest;
    while (p) {
      Rec* next = p->Newer;
      delete p;
      p = next;
    }
    Newest = Oldest = nullptr;
    Count = 0;
    HighestId = 0;
    IsModified = true;
  }

 protected:
  explicit TLogbookList(const std::string& fileName) : FileName(fileName) {}
  ~TLogbookList() { Clear(); }

  // Puts a new node at the newest end.
  void LinkNewest(Rec* n) {
    n->Newer = nullptr;
    n->Older = Newest;
    if (Newest) Newest->Newer = n;
    Newest = n;
    if (!Oldest) Oldest = n;
    ++Count;
    if (Count == 1 || n->Id > HighestId) HighestId = n->Id;
    IsModified = true;
  }

  // Loads the counted section tag of the file. A file that could not be read
  // leaves both flags as they were; a load that lost records leaves the
  // store unmodified and notes the errors. False when the tag is missing.
  template <class ReadOne>
  bool LoadSection(const char* tag, const char* what, ReadOne&& readOne) {
    const bool wasModified = IsModified, hadErrors = LoadHadErrors;
    IsModified = false;
    LoadHadErrors = false;
    const SectionLoad load = LoadCountedSection(FileName, tag, what, std::forward<ReadOne>(readOne));
    if (!load.Read) {
      IsModified = wasModified;
      LoadHadErrors = hadErrors;
    } else if (load.HadErrors) {
      LoadHadErrors = true;
      IsModified = false;
    }
    return load.Found;
  }

  // The id of a record imported next.
  int32_t NextId() const { return HighestId < std::numeric_limits<int32_t>::max() ? HighestId + 1 : HighestId; }

  // Imports the records of an XML file, each behind a line with startTag,
  // through readOne; the count of records with a bad date or time is shown
  // as "<what> : N record(s) with an invalid date or time skipped".
  template <class ReadOne>
  void ImportXmlRecords(const std::string& fileName, const char* startTag, const char* what, ReadOne&& readOne) {
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.ShortTimeFormat = "hh:mm:ss";
    FormatSettings.DecimalSeparator = '.';
    TextIn in;
    if (!in.Open(fileName)) return;
    LoadHadErrors = false;
    int32_t bad = 0;
    while (SeekXmlRecordStart(in, startTag)) {
      const XmlRecord r = readOne(in);
      if (r == XmlRecord::Abort) break;
      if (r == XmlRecord::BadMoment) ++bad;
    }
    if (bad > 0) {
      LoadHadErrors = true;
      prompt::Error(std::string(what) + " : " + num::FormatInt(bad) +
                    " record(s) with an invalid date or time skipped");
    }
  }

  // "VALUES (" + the values as SQL literals + ");".
  template <size_t N>
  static std::string ValuesText(const std::array<std::string, N>& values) {
    std::string s = "VALUES (";
    for (size_t i = 0; i < N; ++i) s += (i ? "," : "") + SqlLiteral(values[i]);
    return s + ");";
  }

  // The script file: the one named, else the store's file with ".sql".
  std::string SqlPath(const std::string& fileName) const {
    return fileName.empty() ? paths::ChangeFileExt(FileName, ".sql") : fileName;
  }
  // The whole script; with no records only the message empty, which is no failure.
  bool ExportSqlScript(const std::string& fileName, const char* empty, const char* create,
                       const std::string& inserts) const {
    if (Count == 0) {
      prompt::Info(empty);
      return true;
    }
    const std::string path = SqlPath(fileName);
    return tf::SaveFileAtomic(path, SqlScriptHeader(path) + create + std::string("\r\n") + inserts);
  }
  void WriteSqlScriptCreate(const std::string& fileName, const char* create) const {
    const std::string path = SqlPath(fileName);
    tf::SaveFileAtomic(path, SqlScriptHeader(path) + create + std::string("\r\n"));
  }
  // Appends to an existing script only.
  void AppendSqlScript(const std::string& fileName, const std::string& lines) const {
    const std::string path = SqlPath(fileName);
    std::string content;
    if (!tf::FileExists(path) || !tf::ReadWholeFile(path, content)) return;
    tf::SaveFileAtomic(path, content + lines);
  }
};
