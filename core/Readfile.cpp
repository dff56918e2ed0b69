#include "Readfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Codepage.h"
#include "IniFile.h"
#include "NumText.h"
#include "Paths.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"

namespace {
constexpr uint64_t kMaxDataFileBytes = 1ull << 30;

bool IsLineEndChar(int c) { return c == '\r' || c == '\n'; }
}  // namespace

// ---------------------------------------------------------------------------
// TextIn

bool TextIn::Open(const std::string& path) {
  Close();
  std::string text;
  if (!tf::ReadWholeFile(path, text, kMaxDataFileBytes)) return false;
  Assign(std::move(text));
  return true;
}

void TextIn::Assign(std::string text) {
  text_ = std::move(text);
  pos_ = 0;
  open_ = true;
  exhausted_ = false;
  messages_ = 5;
  badTokens_ = 0;
}

void TextIn::Close() {
  text_.clear();
  pos_ = 0;
  open_ = false;
  exhausted_ = false;
}

bool TextIn::SkipLineEnd() {
  size_t next = 0;
  if (AtEnd() || tf::LineEnd(text_, pos_, next) != pos_) return false;
  pos_ = next;
  return true;
}

std::string TextIn::RestOfLine() {
  if (AtEnd()) {
    exhausted_ = true;
    return {};
  }
  size_t next = 0;
  const size_t end = tf::LineEnd(text_, pos_, next);
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = next;
  return line;
}

std::string TextIn::RestOfLineWithEnd() {
  if (AtEnd()) {
    exhausted_ = true;
    return {};
  }
  size_t next = 0;
  tf::LineEnd(text_, pos_, next);
  std::string line = text_.substr(pos_, next - pos_);
  pos_ = next;
  return line;
}

bool TextIn::LineDone() const {
  if (pos_ > 0 && pos_ <= text_.size() && IsLineEndChar(static_cast<unsigned char>(text_[pos_ - 1]))) return true;
  size_t i = pos_;
  while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
  return i >= text_.size() || IsLineEndChar(static_cast<unsigned char>(text_[i])) || text_[i] == '#';
}

// ---------------------------------------------------------------------------
// Reading routines

std::string ReadToken(TextIn& in) {
  // Skip blanks; a "#" skips the rest of its line; a line end ends the token.
  for (;;) {
    const int c = in.Peek();
    if (c < 0) {
      in.MarkExhausted();
      return {};
    }
    if (c == ' ' || c == '\t') {
      in.Get();
    } else if (c == '#') {
      while (!in.AtEnd() && !IsLineEndChar(in.Peek())) in.Get();
      in.SkipLineEnd();
    } else if (IsLineEndChar(c)) {
      in.SkipLineEnd();
      return {};
    } else {
      break;
    }
  }
  std::string token;
  bool semicolon = false;
  for (;;) {
    const int c = in.Peek();
    if (c < 0) break;
    if (c == ' ' || c == '\t') {
      in.Get();
      break;
    }
    if (IsLineEndChar(c)) {
      in.SkipLineEnd();
      break;
    }
    if (c == ';') {
      semicolon = true;
      break;
    }
    if (c == 0) {
      in.Get();
      break;
    }
    if (token.size() >= 255) {
      if (c == '#') semicolon = true;
      break;
    }
    token += static_cast<char>(in.Get());
  }
  if (semicolon) {
    while (!in.AtEnd() && !IsLineEndChar(in.Peek())) in.Get();
    in.SkipLineEnd();
    return ";";
  }
  return token;
}

void SkipToken(TextIn& in) { ReadToken(in); }

std::string ReadDataLine(TextIn& in) {
  for (;;) {
    if (in.AtEnd()) {
      in.MarkExhausted();
      return {};
    }
    std::string line = in.RestOfLine();
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) continue;
    return line;
  }
}

std::string ReadQuoted(TextIn& in) {
  int c;
  while ((c = in.Get()) >= 0 && c != '"') {}
  if (c < 0) {
    in.MarkExhausted();
    return {};
  }
  std::string text;
  while ((c = in.Get()) >= 0 && c != '"') text += static_cast<char>(c);
  return text;
}

std::string ReadNextQuoted(TextIn& in) {
  int c;
  while ((c = in.Peek()) == ' ' || c == '\t' || IsLineEndChar(c)) in.Get();
  if (c >= 0 && c != '"') in.MarkBadToken();
  return ReadQuoted(in);
}

namespace {
// Position (1-based) at which an integer conversion stops.
size_t BadIntegerPosition(const std::string& t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return (i < t.size() ? i : t.size()) + 1;
}

bool ReadIntToken(TextIn& in, int32_t& value, std::string& token) {
  token = ReadToken(in);
  if (token.empty() && in.Exhausted()) {
    value = 0;
    return true;
  }
  std::string t = token;
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (num::ParseInt32(t, value)) return true;
  value = 0;
  return false;
}
}  // namespace

int32_t ReadLongint(TextIn& in) {
  int32_t v = 0;
  std::string token;
  if (!ReadIntToken(in, v, token) && in.TakeMessage())
    prompt::ShowMessage(token + " error reading longint at position :" +
                        num::FormatInt(static_cast<int64_t>(BadIntegerPosition(token))));
  return v;
}

int32_t ReadInteger(TextIn& in) {
  int32_t v = 0;
  std::string token;
  if (!ReadIntToken(in, v, token) && in.TakeMessage())
    prompt::ShowMessage(token + " error reading integer at position :" +
                        num::FormatInt(static_cast<int64_t>(BadIntegerPosition(token))));
  return v;
}

uint8_t ReadByteCode(TextIn& in) {
  const int32_t v = ReadInteger(in);
  if (v >= 0 && v <= 255) return static_cast<uint8_t>(v);
  in.MarkBadToken();
  return 0;
}

double ReadDouble(TextIn& in) {
  const std::string token = ReadToken(in);
  if (token.empty() && in.Exhausted()) return 0;
  double v = 0;
  std::string t = token;
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (num::ParseDouble(t, v)) return v;
  size_t i = 0;
  while (i < token.size() &&
         ((token[i] >= '0' && token[i] <= '9') || token[i] == '.' || token[i] == '-' || token[i] == '+'))
    ++i;
  if (in.TakeMessage())
    prompt::ShowMessage("error reading double (" + token +
                        ") at position :" + num::FormatInt(static_cast<int64_t>(i + 1)));
  return 0;
}

namespace {
bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if ((c >> 4) == 0xE) n = 2;
    else if (c >= 0xF0 && c <= 0xF4) n = 3;
    else return false;
    for (size_t k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}
}  // namespace

std::string ReadTaggedValue(TextIn& in, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  std::string text;
  do {
    if (in.AtEnd()) {
      in.MarkExhausted();
      return {};
    }
    text = in.RestOfLineWithEnd();
  } while (text[0] == '#' || text[0] == ';');
  size_t start = text.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  // A value over several lines keeps each line break as the file holds it,
  // and its lines as they are (one that starts with "#" is text).
  size_t end;
  while ((end = text.find(close, start)) == std::string::npos) {
    if (in.AtEnd()) {
      end = text.size();
      while (end > start && IsLineEndChar(static_cast<unsigned char>(text[end - 1]))) --end;
      break;
    }
    text += in.RestOfLineWithEnd();
  }
  return TaggedText(text.substr(start, end - start));
}

std::string TaggedText(std::string value) {
  // Files written as UTF-8 are decoded; bytes of a Latin-1 file stay.
  bool ascii = true;
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (!ascii && IsValidUtf8(value)) value = cp::Utf8ToWin1252(value);
  return value;
}

std::string ElementValue(const std::string& record, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  size_t start = record.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  size_t end = record.find("</" + tag + ">", start);
  if (end == std::string::npos) {
    end = record.size();
    while (end > start && IsLineEndChar(static_cast<unsigned char>(record[end - 1]))) --end;
  }
  return TaggedText(record.substr(start, end - start));
}

bool FileHasTagPair(const std::string& path, const std::string& tag1, const std::string& tag2) {
  TextIn in;
  if (!in.Open(path)) return false;
  const std::string t1 = "<" + tag1 + ">";
  const std::string t2 = "<" + tag2 + ">";
  while (!in.AtEnd()) {
    const std::string line = ReadDataLine(in);
    if (line.find(t1) != std::string::npos) {
      if (in.AtEnd()) return false;
      const std::string next = ReadDataLine(in);
      if (next.find(t2) != std::string::npos) return true;
    }
  }
  return false;
}

int32_t CharPos(const std::string& text, char c) {
  const size_t p = text.find(c);
  return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

void DeleteChar(std::string& text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != c) out += ch;
  text = std::move(out);
}

// ---------------------------------------------------------------------------
// Header and sections

FileSystemRec ReadFileSystemHeader(const std::string& path, const FileSystemRec& def) {
  FileSystemRec r = def;
  if (!tf::FileExists(path)) return r;
  // The header stands before the first data section: the sections of a
  // large file are not read as INI lines.
  std::string head;
  {
    TextIn in;
    if (!in.Open(path)) return r;
    while (!in.AtEnd()) {
      const std::string line = in.RestOfLine();
      if (!line.empty() && line[0] == '[') {
        std::string t = line;
        TrimRight(t);
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t != "[file]") break;
      }
      head += line + "\n";
    }
  }
  IniFile ini;
  ini.LoadFromText(head);
  const std::string name = ini.ReadString("FILE", "name", "");
  const std::string fs = ini.ReadString("FILE", "fs", "");
  const std::string comment = ini.ReadString("FILE", "comment", "");
  if (!name.empty()) r.Name = name;
  if (!fs.empty()) r.Fs = fs;
  if (!comment.empty()) r.Comment = comment;
  r.IsChartData = ini.ReadString("FILE", "type", "") == "chartdata";
  return r;
}

std::string FileHeaderText(const std::string& fileName, bool isChartData) {
  return "[FILE]\r\nname=" + fileName + "\r\ntype=" + (isChartData ? "chartdata" : "navdata") + "\r\nfs=FNT\r\n\r\n";
}

bool AppendDataSection(const std::string& path, bool isChartData, const std::string& section, FileSystemRec& header) {
  std::string content;
  const bool exists = tf::FileExists(path);
  if (exists) {
    if (!tf::ReadWholeFile(path, content, kMaxDataFileBytes)) return false;
  } else {
    content = FileHeaderText(paths::ExtractFileName(path), isChartData);
  }
  content += section;
  if (!tf::SaveFileAtomic(path, content)) return false;
  if (!exists) {
    header.Name = paths::ExtractFileName(path);
    header.Fs = "FNT";
    header.IsChartData = isChartData;
  }
  return true;
}

std::string WaypointSectionTag(bool isChartData) { return isChartData ? "[CHARTPOINTS]" : "[WAYPOINTS]"; }
std::string RouteSectionTag(bool isChartData) { return isChartData ? "[CHARTLINES]" : "[ROUTES]"; }

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool IsSectionEndLine(const std::string& line) {
  const size_t i = line.find_first_not_of(" \t");
  return i == std::string::npos || line[i] == '[';
}

size_t NextRecordLine(const std::vector<std::string>& lines, size_t at) {
  while (at < lines.size() && lines[at].find_first_not_of(" \t") == std::string::npos) ++at;
  return at;
}

bool AtSectionEnd(TextIn& in) {
  for (;;) {
    int c = in.Peek();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      in.Get();
      c = in.Peek();
    }
    if (c != '#' && c != ';') return c < 0 || c == '[';
    while (!in.AtEnd() && !IsLineEndChar(in.Peek())) in.Get();
  }
}

namespace {
bool HoldsHiddenSection(const std::string& t);
bool SeekLogSection(TextIn& in, const std::string& tag);
int32_t LogRecordsLeft(TextIn& in);
}  // namespace

SectionLoad LoadCountedSection(const std::string& fileName, const std::string& tag, const std::string& what,
                               const std::function<SectionRecord(TextIn&)>& readOne) {
  SectionLoad result;
  TextIn in;
  tf::NoteFileRead(fileName);
  if (!in.Open(fileName)) {
    prompt::Error(what + " : Read from disk error !");
    return result;
  }
  result.Read = true;
  if (!SeekLogSection(in, tag)) {
    // A damaged tag line hides the section: its records are not shown, and
    // the file is not written back as if it had none.
    if (HoldsHiddenSection(in.Text())) {
      prompt::Error(what + " : syntax error, missing " + tag + " in file!");
      result.HadErrors = true;
    }
    return result;
  }
  result.Found = true;
  // One summary at the end tells the damage: no box per bad token.
  in.Quiet();
  int32_t bad = 0, damaged = 0, duplicates = 0, taken = 0, dropped = 0, fragments = 0, newIds = 0;
  bool cutShort = false;
  const int32_t n = ReadLongint(in);
  const bool countRead = in.BadTokens() == 0;
  int32_t i = 0;
  for (; i < n; ++i) {
    if (AtSectionEnd(in)) {
      cutShort = true;
      break;
    }
    const int before = in.BadTokens();
    const SectionRecord r = readOne(in);
    if (r == SectionRecord::CutShort) {
      cutShort = true;
      break;
    }
    if (r == SectionRecord::Fragment) {
      ++fragments;
      --i;  // no record of the count
      continue;
    }
    if (r == SectionRecord::BadMoment) ++bad;
    if (r == SectionRecord::Duplicate) ++duplicates;
    if (r == SectionRecord::Skipped) ++dropped;
    if (r == SectionRecord::NewId) ++newIds;
    if (r == SectionRecord::Taken || r == SectionRecord::NewId) {
      ++taken;
      if (in.BadTokens() > before || !in.LineDone()) ++damaged;
    }
  }
  const bool countLow = !cutShort && (n < 0 || !countRead || !AtSectionEnd(in));
  // Records beyond the count are not read: each line left in the section is one.
  const int32_t beyond = countLow ? LogRecordsLeft(in) : 0;
  // Against the count the file gives, also when it is cut short.
  const int64_t notShown = std::max<int64_t>(0, int64_t{std::max(n, 0)} - taken - dropped) + beyond;
  std::vector<std::string> told;
  if (notShown > 0) told.push_back(what + " : " + num::FormatInt(notShown) + " record(s) of the file not shown");
  if (cutShort) told.push_back(what + " : unexpected end of file, data incomplete !");
  if (countLow) told.push_back(what + " : syntax error in file!");
  if (bad > 0) told.push_back(what + " : " + num::FormatInt(bad) + " record(s) with an invalid date or time skipped");
  if (damaged > 0) told.push_back(DamagedValuesText(what, damaged));
  if (newIds > 0) told.push_back(NewIdText(what, newIds));
  if (fragments > 0)
    told.push_back(what + " : " + num::FormatInt(fragments) + " damaged line(s) that hold no record skipped");
  if (!told.empty()) {
    std::string text = told[0];
    for (size_t k = 1; k < told.size(); ++k) text += "\r" + told[k];
    prompt::Error(text);
  }
  result.HadErrors = cutShort || countLow || bad > 0 || damaged > 0 || duplicates > 0 || newIds > 0 || fragments > 0 ||
                     notShown > 0;
  return result;
}

std::string NewIdText(const std::string& what, int32_t n) {
  return what + " : " + num::FormatInt(n) + " record(s) with Id 0 or an Id read twice given a new Id";
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A word between a record's quoted texts: a number, or the form word "v2".
bool IsFieldWord(const std::string& w) {
  if (w == "v2") return true;
  for (size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    const bool sign = (c == '-' || c == '+') && (i == 0 || w[i - 1] == 'E' || w[i - 1] == 'e');
    if (!sign && !((c >= '0' && c <= '9') || c == '.' || c == ',' || c == 'E' || c == 'e')) return false;
  }
  return !w.empty();
}

// Every word of t[from, to) is a field word.
bool FieldWordsOnly(const std::string& t, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    while (i < to && IsBlank(t[i])) ++i;
    const size_t start = i;
    while (i < to && !IsBlank(t[i])) ++i;
    if (i > start && !IsFieldWord(t.substr(start, i - start))) return false;
  }
  return true;
}

// The quotes of a record's text pair up into texts that stand apart: an
// even number, a number before the first, and between two texts nothing but
// field words; with the counts of a section, as many texts as its records
// have and field words after the last, as every record ends.
// The counts of quoted texts a record of a section has: the current form
// and the older one without the video fields.
struct TextCounts {
  int Current = 0, Older = 0;
};

bool QuotesPairCleanly(const std::string& text, const TextCounts* counts = nullptr) {
  size_t q = text.find('"');
  if (!FieldWordsOnly(text, 0, q == std::string::npos ? text.size() : q)) return false;
  for (int texts = 1; q != std::string::npos; ++texts) {
    const size_t close = text.find('"', q + 1);
    if (close == std::string::npos) return false;
    const size_t next = text.find('"', close + 1);
    if (next == std::string::npos)
      return !counts || ((texts == counts->Current || texts == counts->Older) &&
                         FieldWordsOnly(text, close + 1, text.size()) &&
                         text.find_first_not_of(" \t\r\n", close + 1) != std::string::npos);
    if (!FieldWordsOnly(text, close + 1, next)) return false;
    q = next;
  }
  return true;
}



bool RecordOrSectionFollows(const std::string& t, size_t end, bool sections = true);

// QuotedLineEnd of the text from `from` with the quote at `stray` read as
// none; npos when the text then ends inside quotes.
size_t StrayQuoteEnd(const std::string& t, size_t from, size_t stray) {
  bool quoted = false, texts = false;
  for (size_t i = from; i < t.size(); ++i) {
    if (t[i] == '"' && i != stray) quoted = !quoted, texts = true;
    else if (!quoted && texts && IsLineEndChar(static_cast<unsigned char>(t[i])) && RecordOrSectionFollows(t, i))
      return i;
  }
  return quoted ? std::string::npos : t.size();
}

// The end of the record that starts at `from` when its quotes are counted:
// the first line end outside quotes after its first text that a record, a
// section or the end follows; npos when the text ends inside quotes.
size_t QuotedLineEnd(const std::string& t, size_t from) { return StrayQuoteEnd(t, from, std::string::npos); }

// A line that starts a record ("<number> \"") or a section ("[").
bool StartsRecordOrSection(const std::string& t, size_t at) {
  while (at < t.size() && (t[at] == ' ' || t[at] == '\t')) ++at;
  if (at < t.size() && t[at] == '[') return true;
  // A stray quote at the number is the record's damage, not its end.
  bool stray = at < t.size() && t[at] == '"';
  if (stray) ++at;
  if (at < t.size() && t[at] == '-') ++at;
  const size_t digits = at;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
  if (at == digits) return false;
  if (!stray && at < t.size() && t[at] == '"') ++at;
  // The token reader takes a line end between the fields as a blank.
  if (at >= t.size() || !IsBlank(t[at])) return false;
  size_t quote = at;
  while (quote < t.size() && t[quote] != '"' && (IsBlank(t[quote]) || t[quote] == 'v' || IsFieldWord(t.substr(quote, 1))))
    ++quote;
  return quote < t.size() && t[quote] == '"' && FieldWordsOnly(t, at, quote);
}

// The end of the lines from `from` up to the next line that starts a record
// or a section, blank lines aside, or the end of the text.
// After the line end at `end`: the next line that is not blank starts a
// record or a section, or the text ends.
// With sections false, only a record's start counts.
bool RecordOrSectionFollows(const std::string& t, size_t end, bool sections) {
  size_t probe = 0;
  tf::LineEnd(t, end, probe);
  for (;;) {
    size_t i = probe;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i >= t.size()) return true;
    if (!IsLineEndChar(static_cast<unsigned char>(t[i])))
      return (sections || t[i] != '[') && StartsRecordOrSection(t, probe);
    tf::LineEnd(t, i, probe);
  }
}

size_t RecordLinesEnd(const std::string& t, size_t from, bool sections = true) {
  for (size_t end = from;;) {
    size_t next = 0;
    end = tf::LineEnd(t, end, next);
    if (next >= t.size()) return t.size();
    if (RecordOrSectionFollows(t, end, sections)) return end;
    end = next;
  }
}

// Where the record that starts at `from` ends: where its quotes end when its
// texts stand apart there; with one stray quote, where they end without it;
// else before the next line that starts a record or a section.
size_t LogRecordEnd(const std::string& t, size_t from, const TextCounts* counts) {
  const size_t quotedEnd = QuotedLineEnd(t, from);
  if (quotedEnd != std::string::npos && QuotesPairCleanly(t.substr(from, quotedEnd - from), counts)) return quotedEnd;
  // Balanced quotes end the record also when its words are damaged.
  const size_t linesEnd = quotedEnd != std::string::npos ? quotedEnd : RecordLinesEnd(t, from);
  // The ends that a stray quote's candidates give; one end is the record's.
  // The stray quote may stand in a text line that looks like a section's.
  const size_t reach = RecordLinesEnd(t, from, false);
  size_t found = std::string::npos;
  for (size_t q = t.find('"', from); q != std::string::npos && q < reach; q = t.find('"', q + 1)) {
    const size_t end = StrayQuoteEnd(t, from, q);
    if (end == std::string::npos || end <= q || end == found) continue;
    std::string candidate = t.substr(from, end - from);
    candidate[q - from] = '\'';
    std::string without = t.substr(from, end - from);
    without.erase(q - from, 1);
    if (!QuotesPairCleanly(candidate, counts) && !QuotesPairCleanly(without, counts)) continue;
    if (found != std::string::npos) return linesEnd;
    found = end;
  }
  return found != std::string::npos ? found : linesEnd;
}

// The log's sections and the texts of their records.
struct LogSection {
  const char* Tag;
  TextCounts Texts;
};
constexpr LogSection kLogSections[] = {{"[SHIPSLOG]", {14, 12}}, {"[LOGNOTE]", {8, 6}}};

const LogSection* LogSectionAt(const std::string& t, size_t i) {
  for (const LogSection& s : kLogSections)
    if (t.compare(i, std::strlen(s.Tag), s.Tag) == 0) return &s;
  return nullptr;
}

// Calls line(start of its text, whether it starts a record) for each line
// of a log file outside its records' texts, until line returns true. A
// record is passed by the texts its section's records have.
template <class Line>
void WalkLogLines(const std::string& t, size_t at, Line&& line) {
  if (at == 0 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  const TextCounts* counts = nullptr;
  while (at < t.size()) {
    size_t i = at;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const bool record = i < t.size() && t[i] != '[' && StartsRecordOrSection(t, i);
    if (line(i, record)) return;
    if (const LogSection* s = LogSectionAt(t, i)) counts = &s->Texts;
    size_t next = 0;
    tf::LineEnd(t, record ? LogRecordEnd(t, i, counts) : i, next);
    at = next;
  }
}

// The first place from `from` where the log's section tag starts a line
// outside every record's texts; npos when none does.
size_t LogSectionTagAt(const std::string& t, size_t from, const std::string& tag) {
  size_t found = std::string::npos;
  WalkLogLines(t, from, [&](size_t i, bool) {
    if (t.compare(i, tag.size(), tag) != 0) return false;
    found = i;
    return true;
  });
  return found;
}

// Moves past the log's section tag.
bool SeekLogSection(TextIn& in, const std::string& tag) {
  const size_t found = LogSectionTagAt(in.Text(), in.Position() - 1, tag);
  if (found == std::string::npos) {
    in.MarkExhausted();
    return false;
  }
  in.SeekTo(found + tag.size());
  return true;
}
}  // namespace

size_t LogSectionLine(const std::string& text, const std::string& tag) {
  const size_t at = LogSectionTagAt(text, 0, tag);
  if (at == std::string::npos) return at;
  size_t line = at;
  while (line > 0 && !IsLineEndChar(static_cast<unsigned char>(text[line - 1]))) --line;
  return line;
}

namespace {

// The records left before the next section or the end: lines that begin as
// a record does (a number, then a quoted text), each record's texts passed.
int32_t LogRecordsLeft(TextIn& in) {
  const std::string& t = in.Text();
  int32_t records = 0;
  WalkLogLines(t, in.Position() - 1, [&](size_t i, bool record) {
    records += record;
    return i < t.size() && t[i] == '[';
  });
  return records;
}

// A log file whose lines show a section that the tag search could not find:
// record lines before the first section tag, or a line that begins as a tag
// or a number does and is neither a log section's tag nor a record.
bool HoldsHiddenSection(const std::string& t) {
  bool tagSeen = false, hidden = false;
  WalkLogLines(t, 0, [&](size_t i, bool record) {
    if (LogSectionAt(t, i)) tagSeen = true;
    else if (record) hidden = !tagSeen;
    else hidden = i < t.size() && (t[i] == '[' || (t[i] >= '0' && t[i] <= '9') || t[i] == '-');
    return hidden;
  });
  return hidden;
}

struct RecordParse {
  SectionRecord Kind = SectionRecord::CutShort;
  bool Whole = false;    // every field read, the texts standing apart
  bool Damaged = false;  // a value did not convert, or words are left over
};

RecordParse ParseRecord(const std::string& text, const std::function<SectionRecord(TextIn&)>& parse) {
  RecordParse r;
  TextIn sub;
  sub.Assign(text);
  sub.Quiet();
  r.Kind = parse(sub);
  r.Whole = r.Kind != SectionRecord::CutShort && !sub.Exhausted() && QuotesPairCleanly(text);
  size_t i = sub.Position() - 1;
  while (i < text.size() && IsBlank(text[i])) ++i;
  r.Damaged = sub.BadTokens() > 0 || i < text.size();
  return r;
}
}  // namespace

SectionRecord ReadRecordText(TextIn& in, const std::function<SectionRecord(TextIn&)>& parse,
                             const std::function<SectionRecord()>& take) {
  const std::string& t = in.Text();
  const size_t from = in.Position() - 1;
  const auto finish = [&](size_t end, const RecordParse& p, bool changed) {
    in.SeekTo(end);
    if (p.Kind == SectionRecord::Skipped) return p.Kind;
    if (p.Damaged || changed) in.MarkBadToken();
    return take();
  };
  const size_t quotedEnd = QuotedLineEnd(t, from);
  if (quotedEnd != std::string::npos) {
    const RecordParse byQuotes = ParseRecord(t.substr(from, quotedEnd - from), parse);
    if (byQuotes.Whole) return finish(quotedEnd, byQuotes, false);
  }
  const size_t linesEnd = quotedEnd != std::string::npos ? quotedEnd : RecordLinesEnd(t, from);
  const std::string text = t.substr(from, linesEnd - from);
  if (linesEnd != quotedEnd) {
    const RecordParse byLines = ParseRecord(text, parse);
    if (byLines.Whole) return finish(linesEnd, byLines, false);
  }
  // One stray quote: the one way its fields pair up without it, read as an
  // apostrophe (in a text) or as nothing (between fields). The record then
  // ends where its quotes say.
  std::string repaired;
  size_t repairedEnd = 0, repairAt = std::string::npos;
  int ways = 0;
  const std::string reach = t.substr(from, RecordLinesEnd(t, from, false) - from);
  for (size_t q = reach.find('"'); q != std::string::npos && ways < 2; q = reach.find('"', q + 1)) {
    const size_t end = StrayQuoteEnd(t, from, from + q);
    if (end == std::string::npos || end <= from + q) continue;
    for (const char* as : {"'", ""}) {
      std::string candidate = t.substr(from, end - from);
      candidate.replace(q, 1, as);
      const RecordParse p = ParseRecord(candidate, parse);
      if (p.Whole && !p.Damaged) {
        if (repairAt != q) ++ways;
        repairAt = q;
        repaired = std::move(candidate);
        repairedEnd = end;
        break;
      }
    }
  }
  if (ways == 1) return finish(repairedEnd, ParseRecord(repaired, parse), true);
  in.SeekTo(linesEnd);
  return StartsRecordOrSection(t, from) ? SectionRecord::Damaged : SectionRecord::Fragment;
}

std::string DamagedValuesText(const std::string& what, int32_t n) {
  return what + " : " + num::FormatInt(n) + " record(s) read with damaged values";
}

std::string DamagedLinesText(const std::string& text, int32_t n, const std::string& kind) {
  return n > 1 ? text + "\r" + num::FormatInt(n) + " damaged " + kind + " lines" : text;
}

bool FindSectionLines(const std::vector<std::string>& lines, const std::string& tag, const std::string& what,
                      size_t& first, int32_t& count) {
  // The tag starts its line (after blanks): in a quoted name or comment it is text.
  const auto isTagLine = [&tag](const std::string& line) {
    size_t at = line.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    at = line.find_first_not_of(" \t", at);
    return at != std::string::npos && line.compare(at, tag.size(), tag) == 0;
  };
  size_t i = 0;
  while (i < lines.size() && !isTagLine(lines[i])) ++i;
  if (i == lines.size()) {
    prompt::Warning(what + " : syntax error, missing " + tag + " in file!");
    return false;
  }
  std::string line = lines[i];
  TrimRight(line);
  const std::vector<std::string> words = SplitWords(line);
  if (words.size() != 2) {
    prompt::Error(what + " : syntax error in file!");
    return false;
  }
  count = TextToInt(words[1]);
  first = i + 1;
  if (count == 0) prompt::Warning(what + " : empty " + tag + " table!");
  return true;
}

// ---------------------------------------------------------------------------
// Record lines

void CleanFieldText(std::string& text, bool keepLineBreaks) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') c = '\'';
    else if (keepLineBreaks && (c == '\r' || c == '\n')) continue;
    else if (u < 32 || u == 127 || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D) c = ' ';
  }
}

std::string QuotedField(const std::string& text, bool keepLineBreaks) {
  std::string t = text;
  CleanFieldText(t, keepLineBreaks);
  return "\"" + t + "\"";
}

namespace {
std::string Quoted(const std::string& text) { return QuotedField(text); }

std::string CharText(char c) { return std::string(1, c); }

// The quoted items of a line, in order; an unterminated item is dropped.
std::vector<std::string> QuotedItems(const std::string& line, size_t& afterLast) {
  std::vector<std::string> items;
  afterLast = std::string::npos;
  size_t i = 0;
  for (;;) {
    const size_t a = line.find('"', i);
    if (a == std::string::npos) break;
    const size_t b = line.find('"', a + 1);
    if (b == std::string::npos) break;
    items.push_back(line.substr(a + 1, b - a - 1));
    afterLast = b + 1;
    i = b + 1;
  }
  return items;
}

char FirstChar(const std::string& s, char def) { return s.empty() ? def : s[0]; }

bool IntWord(const std::string& w, int32_t& out) {
  std::string t = w;
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  return num::ParseInt32(t, out);
}

}  // namespace

int32_t FileInt(const std::string& w, bool& bad) {
  int32_t v = 0;
  if (IntWord(w, v)) return v;
  bad = true;
  return 0;
}

std::string FormatWaypointLine(const WaypointLine& w) {
  return num::FormatInt(w.Number) + " " + Quoted(w.Lat) + " " + Quoted(CharText(w.NS)) + " " + Quoted(w.Lon) + " " +
         Quoted(CharText(w.EW)) + " " + Quoted(w.Name) + " " + Quoted(CharText(w.Icon)) + " " + Quoted(w.Comment) +
         " " + num::FormatInt(w.ChartDatum) + " " + num::FormatInt(w.RouteUseCount) + " " + (w.Extra ? "1" : "0") +
         " " + (w.Upload ? "1" : "0");
}

bool ParseWaypointLine(const std::string& line, WaypointLine& w) {
  const std::vector<std::string> first = SplitWords(line);
  w.BadNumber = false;
  w.Number = first.empty() ? 0 : FileInt(first[0], w.BadNumber);
  size_t after = 0;
  std::vector<std::string> items = QuotedItems(line, after);
  // The writer gives seven quoted fields; any other count is a shifted line.
  const bool shifted = items.size() != 7;
  items.resize(7);
  w.Lat = items[0];
  w.NS = FirstChar(items[1], 'N');
  w.Lon = items[2];
  w.EW = FirstChar(items[3], 'E');
  w.Name = items[4];
  w.Icon = FirstChar(items[5], '0');
  w.Comment = items[6];
  std::string rest = after == std::string::npos ? std::string() : line.substr(after);
  TrimLeft(rest);
  TrimRight(rest);
  const std::vector<std::string> words = SplitWords(rest);
  if (words.size() != 4) return false;
  int32_t datum = -1;
  w.ChartDatum = IntWord(words[0], datum) ? datum : -1;
  w.RouteUseCount = FileInt(words[1], w.BadNumber);
  w.Extra = FileInt(words[2], w.BadNumber) != 0;
  w.Upload = FileInt(words[3], w.BadNumber) != 0;
  return !shifted;
}

std::string TimeDateText(TDateTime value) { return TimeToHhmmss(value) + DateToDdmmyyyy(value); }

bool TryTimeDateText(const std::string& text, TDateTime& out) {
  std::string t = text;
  if (t.size() != 12 && t.size() != 14) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  TDateTime time = 0, date = 0;
  if (!TryHhmmssToTime(t.substr(0, 6), time)) return false;
  if (!TryDdmmyyToDate(t.substr(6), date)) return false;
  out = dt::DatePart(date) + dt::TimePart(time);
  return true;
}

namespace {
std::string CornerText(const std::string& lat, char ns, const std::string& lon, char ew) {
  return lat + CharText(ns) + lon + CharText(ew);
}
}  // namespace

std::string FormatRouteLine(const RouteLine& r, bool isChartData, bool writeCorners) {
  std::string s =
      num::FormatInt(r.Number) + " " + Quoted(r.Name) + " " + num::FormatInt(static_cast<int64_t>(r.Points.size()));
  int32_t k = 0;
  for (int32_t v : r.Points) s += " " + num::FormatInt(++k) + " " + num::FormatInt(v);
  s += " " + num::FormatInt(r.Attr) + " " + (r.Flag ? "1" : "0") + " " + (r.Upload ? "1" : "0");
  if (!isChartData) {
    s += " " + TimeDateText(r.When) + " " + num::FormatInt(r.DepartArrival) + " " +
         // A speed beyond any real one is written as 0, which the readers
         // take as "no speed planned".
         (std::isfinite(r.Speed) && std::fabs(r.Speed) < 1e6 ? num::FormatFixed(r.Speed, 2) : "0.00");
  } else if (writeCorners) {
    s += " " + CornerText(r.NWLat, r.NWNS, r.NWLon, r.NWEW) + " " + CornerText(r.SELat, r.SENS, r.SELon, r.SEEW);
  }
  return s;
}

bool SplitCorner(const std::string& word, std::string& lat, char& ns, std::string& lon, char& ew) {
  size_t p = word.find('N');
  if (p == std::string::npos) p = word.find('S');
  if (p == std::string::npos || word.size() < p + 2) return false;
  lat = word.substr(0, p);
  ns = word[p];
  lon = word.substr(p + 1, word.size() - p - 2);
  ew = word.back();
  return true;
}

bool ParseRouteLine(const std::string& line, RouteLine& r) {
  const std::vector<std::string> first = SplitWords(line);
  r.BadNumber = false;
  r.Number = first.empty() ? 0 : FileInt(first[0], r.BadNumber);
  size_t after = 0;
  const std::vector<std::string> items = QuotedItems(line, after);
  r.Name = items.empty() ? std::string() : items[0];
  std::string rest = after == std::string::npos || after + 1 > line.size() ? std::string() : line.substr(after + 1);
  const std::vector<std::string> w = SplitWords(rest);
  if (w.empty()) return false;
  const int64_t n = TextToInt(w[0]);
  if (n < 0) return false;
  const int64_t u = static_cast<int64_t>(w.size());
  if (u == 2 * n + 4) r.Form = 1;
  else if (u == 2 * n + 6) r.Form = 2;
  else if (u == 2 * n + 7) r.Form = 3;
  else return false;
  r.Points.clear();
  r.Points.reserve(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) r.Points.push_back(FileInt(w[static_cast<size_t>(2 + 2 * k)], r.BadNumber));
  // Words 2n+2 .. (1-based) are at index 2n+1 ..
  const size_t b = static_cast<size_t>(2 * n + 1);
  r.Attr = FileInt(w[b], r.BadNumber);
  r.Flag = FileInt(w[b + 1], r.BadNumber) != 0;
  r.Upload = FileInt(w[b + 2], r.BadNumber) != 0;
  r.CornersValid = false;
  r.HasWhen = false;
  r.DepartArrival = 0;
  r.Speed = 0;
  if (r.Form == 2) {
    r.CornersValid = SplitCorner(w[b + 3], r.NWLat, r.NWNS, r.NWLon, r.NWEW) &&
                     SplitCorner(w[b + 4], r.SELat, r.SENS, r.SELon, r.SEEW);
  } else if (r.Form == 3) {
    std::string t = w[b + 3];
    TDateTime when = 0;
    if (NormalizeDecimal(t) && TryTimeDateText(t, when)) {
      r.HasWhen = true;
      r.When = when;
    }
    r.DepartArrival = TextToInt(w[b + 4]);
    r.Speed = TextToFloat(w[b + 5]);
  }
  return true;
}

namespace {
// Moves past the first tag that starts a line (after blanks); with outside,
// only one that stands outside a quoted text, which may span lines.
bool SeekLineTag(TextIn& in, const std::string& tag, bool outside) {
  bool quoted = false, lineStart = true;
  if (in.StartsWith("\xEF\xBB\xBF")) in.Skip(3);
  while (!in.AtEnd()) {
    if (lineStart && !(outside && quoted)) {
      while (in.Peek() == ' ' || in.Peek() == '\t') in.Get();
      if (in.StartsWith(tag)) {
        in.Skip(tag.size());
        return true;
      }
    }
    const int c = in.Get();
    lineStart = IsLineEndChar(c);
    if (c == '"') quoted = !quoted;
  }
  return false;
}
}  // namespace

bool SeekSectionToken(TextIn& in, const std::string& tag) {
  const size_t from = in.Position() - 1;
  if (SeekLineTag(in, tag, true)) return true;
  // A stray quote hides the tag from the first search.
  in.SeekTo(from);
  if (SeekLineTag(in, tag, false)) return true;
  in.MarkExhausted();
  return false;
}
