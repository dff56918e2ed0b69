// The list both logbook stores keep: the record list with the section load
// and its flags, the XML import and the store's SQL script files.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "NumText.h"
#include "Readfile.h"
#include "RecordList.h"
#include "RecordText.h"
#include "SqlScript.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"

// What one record of an XML import came to.
enum class XmlRecord { Read, Duplicate, BadMoment, Abort };

// Reads on to the next line that holds the record's start tag ("<notes>");
// false at the end of the file.
inline bool SeekXmlRecordStart(TextIn& in, const char* startTag) {
  while (!in.Exhausted())
    if (ReadDataLine(in).find(startTag) != std::string::npos) return true;
  return false;
}

// The record's text after its start tag, up to its end tag ("</notes>") or
// the next start tag; its elements are found by their tags in any order or
// line, a missing one is empty.
inline std::string XmlRecordText(TextIn& in, const char* startTag) {
  const std::string& t = in.Text();
  const std::string tag = startTag;
  const size_t from = t.rfind(tag, in.Position() - 1) + tag.size();
  const std::string endTag = "</" + tag.substr(1);
  size_t end = std::min(t.find(endTag, from), t.find(tag, from));
  if (end == std::string::npos) end = t.size();
  in.SeekTo(t.compare(end, endTag.size(), endTag) == 0 ? end + endTag.size() : end);
  return t.substr(from, end - from);
}

template <class Rec>
class TLogbookList : public TRecordList<Rec> {
 public:
  using TRecordList<Rec>::Newest;
  using TRecordList<Rec>::FileName;
  using TRecordList<Rec>::Count;
  using TRecordList<Rec>::HighestId;
  using TRecordList<Rec>::IsModified;

  // The last load or import met a bad record or a short file.
  bool LoadHadErrors = false;
  // The last load of FileName lost records (or could not read it): the file
  // as read is kept before it is written over (KeepFileAsRead). An import's
  // errors are not the file's.
  bool FileLostRecords = false;

  bool Modified() const { return IsModified; }

  Rec* FindById(int32_t id) const {
    for (Rec* p = Newest; p; p = p->Older)
      if (p->Id == id) return p;
    return nullptr;
  }

 protected:
  explicit TLogbookList(const std::string& fileName) : TRecordList<Rec>(fileName) {}
  ~TLogbookList() = default;

  // Loads the counted section tag of the file. A load is no edit: the store
  // is as modified as it was before. A file that could not be read leaves
  // the error flag as it was; a load that lost records notes the errors.
  // False when the tag is missing.
  template <class ReadOne>
  bool LoadSection(const char* tag, const char* what, ReadOne&& readOne) {
    const typename TRecordList<Rec>::Loading loading(*this);
    const bool hadErrors = LoadHadErrors;
    LoadHadErrors = false;
    const SectionLoad load = LoadCountedSection(FileName, tag, what, std::forward<ReadOne>(readOne));
    FileLostRecords = load.Read ? load.HadErrors : tf::FileExists(FileName);
    if (!load.Read) LoadHadErrors = hadErrors;
    else if (load.HadErrors) LoadHadErrors = true;
    return load.Found;
  }

  // The id of a record imported next.
  int32_t NextId() const { return HighestId < std::numeric_limits<int32_t>::max() ? HighestId + 1 : HighestId; }

  // Imports the records of an XML file, each behind a line with startTag,
  // through readOne(record text, duplicateText); the count of records with a bad date
  // or time is shown as "<what> : N record(s) with an invalid date or time
  // skipped". Records already in the store are told in one box at the end:
  // the first one's duplicateText, and with more than one the line
  // "<what> : N record(s) already in database, data skipped".
  template <class ReadOne>
  void ImportXmlRecords(const std::string& fileName, const char* startTag, const char* what, ReadOne&& readOne) {
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.ShortTimeFormat = "hh:mm:ss";
    FormatSettings.DecimalSeparator = '.';
    TextIn in;
    if (!in.Open(fileName)) return;
    LoadHadErrors = false;
    int32_t bad = 0, duplicates = 0;
    std::string firstDuplicate, text;
    while (SeekXmlRecordStart(in, startTag)) {
      const XmlRecord r = readOne(XmlRecordText(in, startTag), text);
      if (r == XmlRecord::Abort) break;
      if (r == XmlRecord::BadMoment) ++bad;
      if (r == XmlRecord::Duplicate && duplicates++ == 0) firstDuplicate = text;
    }
    if (duplicates > 0)
      prompt::Info(firstDuplicate + (duplicates == 1 ? std::string()
                                                     : "\r" + std::string(what) + " : " + num::FormatInt(duplicates) +
                                                           " record(s) already in database, data skipped"));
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
  std::string SqlPath(const std::string& fileName) const { return SqlScriptPath(FileName, fileName); }
  // The whole script; with no records only the message empty, which is no failure.
  bool ExportSqlScript(const std::string& fileName, const char* empty, const char* create,
                       const std::string& inserts) const {
    if (Count == 0) {
      prompt::Info(empty);
      return true;
    }
    return WriteSqlScript(SqlPath(fileName), create, inserts);
  }
  void WriteSqlScriptCreate(const std::string& fileName, const char* create) const {
    WriteSqlScript(SqlPath(fileName), create);
  }
  // Appends to an existing script only.
  void AppendSqlScript(const std::string& fileName, const std::string& lines) const {
    ::AppendSqlScript(SqlPath(fileName), lines);
  }
};
