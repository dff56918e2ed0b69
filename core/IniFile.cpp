/*
 * Keeps an ini file in memory as a list of lines, so that comments, blank lines and their order
 * survive a change and a save. Loaded lines are offsets into one text buffer, while lines written
 * later have their text in a separate list. Lookups find the section through an index that is
 * built when first needed, then scan its lines for the key. Names match without regard to case,
 * and the first of several equal names is the one read. Changes reach the disk only through a
 * save.
 */
#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "NumText.h"
#include "TextFile.h"

namespace {
// Folds each byte the way Folded does, so that a key search and the sets that filter duplicates
// agree on which names are equal.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The form under which names that match without regard to case are equal.
std::string Folded(const std::string& s) {
  std::string t = s;
  // The cast to unsigned char is needed because tolower is undefined for the negative values that
  // bytes above 127 have where char is signed.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// The "]" that closes the header whose "[" is at open: the first after
// which the line holds only blanks or a comment, so that a name may hold a
// "]" itself ("[chart].png]") and a comment may follow the header
// ("[QL880] ; moved [2024]"); a doubled "]" typed by hand ("[QL880]]") closes
// at the first when the name holds no open "[". Without such a "]", the
// first.
size_t HeaderClose(std::string_view t, size_t open) {
  auto restIsComment = [&t](size_t from) {
    const size_t c = t.find_first_not_of(" \t", from);
    return c == std::string_view::npos || t[c] == ';' || t[c] == '#';
  };
  // Counts the "[" still open inside the name. In "[a[1]]" the first "]" meets depth 1 and only
  // lowers it, so the header closes at the last one and the name is "a[1]".
  int depth = 0;
  for (size_t p = open + 1; p < t.size(); ++p) {
    if (t[p] == '[') ++depth;
    if (t[p] != ']') continue;
    if (restIsComment(p + 1)) return p;
    // When nothing but "]" and blanks follow, the search gives npos, which restIsComment takes as
    // the end of the line.
    if (depth == 0 && restIsComment(t.find_first_not_of("] \t", p + 1))) return p;
    if (depth > 0) --depth;
  }
  return t.find(']', open);
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}
}  // namespace

bool IniFile::Load(const std::string& path, bool noteRead) {
  // The path is set and the old lines are dropped before reading, so after a failed load the
  // object is empty and already belongs to the new path.
  path_ = path;
  Take(std::string());
  // A save of this file replaces what is read here, lines kept.
  if (noteRead) tf::NoteFileRead(path);
  // A missing file counts as loaded and empty, and a later save can create it; a directory of that
  // name is a failure.
  if (!tf::FileExists(path)) return !tf::DirectoryExists(path);
  std::string text;
  if (!tf::ReadWholeFile(path, text)) return false;
  Take(std::move(text));
  return true;
}

void IniFile::Scan(std::string_view t, Line& l) {
  // Blank lines, comments and lines of no known form stay Other: lookups pass over them, but their
  // text is kept for the save.
  l.kind = Line::Other;
  const size_t a = t.find_first_not_of(" \t");
  if (a == std::string_view::npos) return;
  // The name or value between from and to without the blanks and tabs around it.
  auto span = [&t](size_t from, size_t to, uint32_t& at, uint32_t& len) {
    while (from < to && (t[from] == ' ' || t[from] == '\t')) ++from;
    while (to > from && (t[to - 1] == ' ' || t[to - 1] == '\t')) --to;
    // The offsets count from the start of the line, not of the buffer, so they serve buffered and
    // owned lines alike.
    at = static_cast<uint32_t>(from);
    len = static_cast<uint32_t>(to - from);
  };
  if (t[a] == '[') {
    const size_t close = HeaderClose(t, a);
    if (close != std::string_view::npos && close > a) {
      l.kind = Line::Section;
      span(a + 1, close, l.nameAt, l.nameLen);
    }
  } else if (t[a] != ';') {
    // The first "=" divides the line, so a value may hold more of them: "a = b=c" gives the name
    // "a" and the value "b=c".
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      l.kind = Line::Key;
      span(0, eq, l.nameAt, l.nameLen);
      span(eq + 1, t.size(), l.valueAt, l.valueLen);
    }
  }
}

// A negative slot adds a new text; otherwise the text in that slot is replaced, so writing one key
// repeatedly does not make the list grow. Lines refer to their text by index, which stays valid
// when owned_ moves its contents.
IniFile::Line IniFile::Own(std::string text, int32_t slot) {
  Line l;
  if (slot < 0) {
    slot = static_cast<int32_t>(owned_.size());
    owned_.push_back(std::move(text));
  } else {
    owned_[static_cast<size_t>(slot)] = std::move(text);
  }
  l.own = slot;
  l.len = static_cast<uint32_t>(owned_[static_cast<size_t>(slot)].size());
  Scan(owned_[static_cast<size_t>(slot)], l);
  return l;
}

// The view points into buffer_ or owned_ and is good only until that text changes. NameOf and
// ValueOf return copies, which outlast such a change.
std::string_view IniFile::TextOf(const Line& l) const {
  if (l.own >= 0) return owned_[static_cast<size_t>(l.own)];
  return std::string_view(buffer_).substr(l.at, l.len);
}

std::string IniFile::NameOf(const Line& l) const { return std::string(TextOf(l).substr(l.nameAt, l.nameLen)); }

std::string IniFile::ValueOf(const Line& l) const { return std::string(TextOf(l).substr(l.valueAt, l.valueLen)); }

void IniFile::LoadFromText(const std::string& text) { Take(text); }

void IniFile::Take(std::string text) {
  lines_.clear();
  owned_.clear();
  // The index holds line numbers of the old text, so it must not outlive it.
  indexed_ = false;
  modified_ = false;
  buffer_ = std::move(text);
  lines_.reserve(static_cast<size_t>(std::count(buffer_.begin(), buffer_.end(), '\n')) + 1);
  // The mark is skipped so that it does not become part of the first line; otherwise a header
  // there would not be recognized.
  size_t start = buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // byte-order mark
  while (start < buffer_.size()) {
    size_t next = 0;
    const size_t len = tf::LineEnd(buffer_, start, next) - start;
    Line l;
    l.at = static_cast<uint32_t>(start);
    l.len = static_cast<uint32_t>(len);
    Scan(std::string_view(buffer_).substr(start, len), l);
    lines_.push_back(l);
    start = next;
  }
}

// headers_ lists the line numbers of all headers in ascending order, repeated names included.
// firstHeader_ maps a folded name to a place in headers_, not to a line number, so an inserted
// line only needs headers_ corrected. emplace leaves an existing entry alone, which makes the
// first section of a name win.
void IniFile::BuildIndex() const {
  headers_.clear();
  firstHeader_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Line::Section) continue;
    firstHeader_.emplace(Folded(NameOf(lines_[i])), headers_.size());
    headers_.push_back(static_cast<int>(i));
  }
  indexed_ = true;
}

void IniFile::InsertLine(size_t at, Line line) {
  const bool isSection = line.kind == Line::Section;
  // The name is taken before the line is moved into the list.
  const std::string name = isSection ? Folded(NameOf(line)) : std::string();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  if (!indexed_) return;
  if (isSection) {
    // Only new sections at the end keep the index.
    if (at + 1 != lines_.size()) {
      // A header between others would shift the places that firstHeader_ refers to, so the next
      // lookup builds the index again.
      indexed_ = false;
      return;
    }
    firstHeader_.emplace(name, headers_.size());
    headers_.push_back(static_cast<int>(at));
    return;
  }
  // Headers at or below the insertion point move down by one. With headers at 0, 5 and 9, a line
  // inserted at 5 gives 0, 6 and 10.
  for (auto it = std::lower_bound(headers_.begin(), headers_.end(), static_cast<int>(at)); it != headers_.end(); ++it)
    ++*it;
}

// Removes the lines from "from" up to but not including "to". The range may hold headers, so the
// index is dropped.
void IniFile::EraseLines(size_t from, size_t to) {
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(to));
  indexed_ = false;
}

// Gives the line number of the header, or -1. The number is good only until lines are inserted or
// erased before it.
int IniFile::FindSection(const std::string& section) const {
  if (!indexed_) BuildIndex();
  // Names are read without the blanks and tabs around them: so are they looked for.
  const auto it = firstHeader_.find(Folded(Trim(section)));
  return it == firstHeader_.end() ? -1 : headers_[it->second];
}

// The section ends at the next header of whatever name, or at the end of the list for the last
// one. With headers at 0, 6 and 10, the section at 6 ends at 10, a line that is no longer part of
// it.
int IniFile::SectionEnd(int header) const {
  if (!indexed_) BuildIndex();
  const auto it = std::upper_bound(headers_.begin(), headers_.end(), header);
  return it == headers_.end() ? static_cast<int>(lines_.size()) : *it;
}

int IniFile::FindKey(int header, const std::string& key) const {
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const Line& l = lines_[static_cast<size_t>(i)];
    // Comparing the lengths first avoids building a string for names that cannot match.
    if (l.kind == Line::Key && l.nameLen == key.size() && SameName(NameOf(l), key)) return i;
  }
  return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  int h = FindSection(section);
  if (h < 0) return def;
  int k = FindKey(h, key);
  if (k < 0) return def;
  // A key that is present with nothing after its "=" gives an empty text here, not def.
  return ValueOf(lines_[static_cast<size_t>(k)]);
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  std::string v = Trim(ReadString(section, key, ""));
  int32_t out = def;
  if (v.empty()) return def;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    try {
      size_t used = 0;
      long long x = std::stoll(v.substr(2), &used, 16);
      // The whole text must be hex digits, so "0x1G" gives def. Values up to 32 bits are accepted
      // and wrap to negative: 0xFFFFFFFF becomes -1.
      if (used == v.size() - 2 && x >= INT32_MIN && x <= 0xFFFFFFFFLL) return static_cast<int32_t>(x);
    } catch (...) {}
    return def;
  }
  if (!num::ParseInt32(v, out)) return def;
  return out;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  std::string v = Trim(ReadString(section, key, ""));
  double out = def;
  if (v.empty() || !num::ParseDouble(v, out)) return def;
  return out;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any integer other than 0 is true, and a value that does not read as an integer gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  int h = FindSection(section);
  return h >= 0 && FindKey(h, key) >= 0;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  int h = FindSection(section);
  if (h < 0) return keys;
  int end = SectionEnd(h);
  std::unordered_set<std::string> seen;  // first occurrence wins
  for (int i = h + 1; i < end; ++i) {
    const Line& l = lines_[static_cast<size_t>(i)];
    if (l.kind != Line::Key) continue;
    std::string key = NameOf(l);
    // The folded name is only used to detect repeats; the caller gets the key as it is spelled in
    // the file.
    if (seen.insert(Folded(key)).second) keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  int h = FindSection(section);
  if (h < 0) return out;
  int end = SectionEnd(h);
  std::unordered_set<std::string> seen;  // first occurrence wins
  for (int i = h + 1; i < end; ++i) {
    const Line& l = lines_[static_cast<size_t>(i)];
    if (l.kind == Line::Key && seen.insert(Folded(NameOf(l))).second) out.emplace_back(NameOf(l), ValueOf(l));
  }
  return out;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // first occurrence wins
  for (const Line& l : lines_) {
    if (l.kind != Line::Section) continue;
    if (seen.insert(Folded(NameOf(l))).second) out.push_back(NameOf(l));
  }
  return out;
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // Such a key would not read back as itself: a "=" would cut it short, a leading "[" could make
  // it a header, and a line break would split the line. The refusal comes before anything is
  // changed.
  if (key.empty() || Trim(key).empty() || key.find_first_of("=[]\r\n") != std::string::npos) return false;
  if (section.find_first_of("\r\n") != std::string::npos) return false;
  std::string v = value;
  // A value has to stay on one line, so each break character becomes a space; "a\r\nb" is stored
  // with two spaces.
  std::replace(v.begin(), v.end(), '\r', ' ');
  std::replace(v.begin(), v.end(), '\n', ' ');
  int h = FindSection(section);
  if (h < 0) {
    // A blank line sets the new section off, unless the list is empty or already ends in a blank
    // line.
    if (!lines_.empty() && !Trim(std::string(TextOf(lines_.back()))).empty()) InsertLine(lines_.size(), Own(""));
    InsertLine(lines_.size(), Own("[" + section + "]"));
    h = static_cast<int>(lines_.size()) - 1;
  }
  int k = FindKey(h, key);
  if (k >= 0) {
    Line& l = lines_[static_cast<size_t>(k)];
    // Only a different value marks the file as modified, although the line is rewritten either
    // way: "k = 1" written again with 1 becomes "k=1" without setting the mark.
    if (ValueOf(l) != v) modified_ = true;
    // The name keeps the spelling it has in the file. A line still in the buffer has a negative
    // own and gets a new slot, while an owned one reuses its slot.
    l = Own(NameOf(l) + "=" + v, l.own);
    return true;
  }
  // After the section's last key (blank lines and comments at its end stay after it).
  int end = SectionEnd(h);
  // In a section without keys the new line goes directly below the header.
  int insertAt = h + 1;
  for (int i = h + 1; i < end; ++i) {
    if (lines_[static_cast<size_t>(i)].kind == Line::Key) insertAt = i + 1;
  }
  InsertLine(static_cast<size_t>(insertAt), Own(Trim(key) + "=" + v));
  modified_ = true;
  return true;
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  return WriteString(section, key, num::FormatInt(value));
}

bool IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  return WriteString(section, key, num::FormatGeneral(value, 15));
}

bool IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(const std::string& section) {
  int h;
  // Removes every section of this name, where a read sees only the first. Each pass has to search
  // again, because the erase shifts the lines and drops the index.
  while ((h = FindSection(section)) >= 0) {
    EraseLines(static_cast<size_t>(h), static_cast<size_t>(SectionEnd(h)));
    modified_ = true;
  }
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  int h = FindSection(section);
  if (h < 0) return;
  int k = FindKey(h, key);
  if (k < 0) return;
  // Only the first match goes; if the section repeats the key, the next one becomes the one read.
  EraseLines(static_cast<size_t>(k), static_cast<size_t>(k) + 1);
  modified_ = true;
}

std::string IniFile::Text() const {
  std::string out;
  // Two bytes per line leave room for the line ends, which are written as CR LF whatever the
  // loaded file had.
  out.reserve(buffer_.size() + 2 * lines_.size());
  for (const Line& l : lines_) {
    out += TextOf(l);
    out += "\r\n";
  }
  return out;
}

// Compares line by line rather than byte by byte, after dropping the byte-order mark that Take
// skips too. A file that cannot be read counts as different.
bool IniFile::LinesAsIn(const std::string& path) const {
  std::string now;
  if (!tf::ReadFileUnnoted(path, now)) return false;
  if (now.compare(0, 3, "\xEF\xBB\xBF") == 0) now.erase(0, 3);
  return tf::SplitLines(now) == tf::SplitLines(Text());
}

// Being const, this leaves the modified mark as it is; SaveAs clears it after a successful save.
bool IniFile::Save(bool ownerOnly) const { return tf::SaveFileAtomic(path_, Text(), ownerOnly); }

bool IniFile::SaveAs(const std::string& path, bool ownerOnly) {
  // The new path stays in force even when the save fails, so a later Save goes there as well.
  path_ = path;
  bool ok = Save(ownerOnly);
  if (ok) modified_ = false;
  return ok;
}
