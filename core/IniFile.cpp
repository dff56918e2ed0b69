#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "NumText.h"
#include "TextFile.h"

namespace {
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
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}
}  // namespace

bool IniFile::Load(const std::string& path) {
  path_ = path;
  lines_.clear();
  modified_ = false;
  if (!tf::FileExists(path)) return !tf::DirectoryExists(path);
  std::string text;
  if (!tf::ReadWholeFile(path, text)) return false;
  LoadFromText(text);
  return true;
}

void IniFile::LoadFromText(const std::string& text) {
  lines_.clear();
  modified_ = false;
  std::string current;
  for (std::string& raw : tf::SplitLines(text)) {
    Line l;
    l.text = raw;
    std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      if (close != std::string::npos) {
        l.isSection = true;
        l.sectionName = Trim(t.substr(1, close - 1));
        current = l.sectionName;
      }
    } else if (!t.empty() && t.front() != ';') {
      size_t eq = raw.find('=');
      if (eq != std::string::npos) {
        l.isKey = true;
        l.key = Trim(raw.substr(0, eq));
        l.value = raw.substr(eq + 1);
        l.sectionName = current;
      }
    }
    lines_.push_back(std::move(l));
  }
}

int IniFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].isSection && SameName(lines_[i].sectionName, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && !lines_[i].isSection) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(int header, const std::string& key) const {
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const Line& l = lines_[static_cast<size_t>(i)];
    if (l.isKey && SameName(l.key, key)) return i;
  }
  return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  int h = FindSection(section);
  if (h < 0) return def;
  int k = FindKey(h, key);
  if (k < 0) return def;
  return lines_[static_cast<size_t>(k)].value;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  std::string v = Trim(ReadString(section, key, ""));
  int32_t out = def;
  if (v.empty()) return def;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    try {
      size_t used = 0;
      long long x = std::stoll(v.substr(2), &used, 16);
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
    if (!l.isKey) continue;
    if (seen.insert(Folded(l.key)).second) keys.push_back(l.key);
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
    if (l.isKey && seen.insert(Folded(l.key)).second) out.emplace_back(l.key, l.value);
  }
  return out;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // first occurrence wins
  for (const Line& l : lines_) {
    if (!l.isSection) continue;
    if (seen.insert(Folded(l.sectionName)).second) out.push_back(l.sectionName);
  }
  return out;
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (key.empty() || Trim(key).empty() || key.find_first_of("=[]\r\n") != std::string::npos) return false;
  if (section.find_first_of("]\r\n") != std::string::npos) return false;
  std::string v = value;
  std::replace(v.begin(), v.end(), '\r', ' ');
  std::replace(v.begin(), v.end(), '\n', ' ');
  int h = FindSection(section);
  if (h < 0) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    Line sec;
    sec.isSection = true;
    sec.sectionName = section;
    sec.text = "[" + section + "]";
    lines_.push_back(sec);
    h = static_cast<int>(lines_.size()) - 1;
  }
  int k = FindKey(h, key);
  if (k >= 0) {
    Line& l = lines_[static_cast<size_t>(k)];
    if (l.value != v) modified_ = true;
    l.value = v;
    l.text = l.key + "=" + v;
    return true;
  }
  // After the section's last key (blank lines and comments at its end stay after it).
  int end = SectionEnd(h);
  int insertAt = h + 1;
  for (int i = h + 1; i < end; ++i) {
    if (lines_[static_cast<size_t>(i)].isKey) insertAt = i + 1;
  }
  Line nl;
  nl.isKey = true;
  nl.key = Trim(key);
  nl.value = v;
  nl.sectionName = lines_[static_cast<size_t>(h)].sectionName;
  nl.text = nl.key + "=" + v;
  lines_.insert(lines_.begin() + insertAt, nl);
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
  while ((h = FindSection(section)) >= 0) {
    int end = SectionEnd(h);
    lines_.erase(lines_.begin() + h, lines_.begin() + end);
    modified_ = true;
  }
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  int h = FindSection(section);
  if (h < 0) return;
  int k = FindKey(h, key);
  if (k < 0) return;
  lines_.erase(lines_.begin() + k);
  modified_ = true;
}

std::string IniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  return out;
}

bool IniFile::Save(bool ownerOnly) const { return tf::SaveFileAtomic(path_, Text(), ownerOnly); }

bool IniFile::SaveAs(const std::string& path, bool ownerOnly) {
  path_ = path;
  bool ok = Save(ownerOnly);
  if (ok) modified_ = false;
  return ok;
}
