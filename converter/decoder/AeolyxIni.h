// A small INI file with the profile-file rules: section and key names matched
// without regard to case, the first occurrence wins, values verbatim, other
// lines kept in their order, lines read at CR LF, LF or a lone CR (a leading
// byte-order mark dropped), one atomic save (CR LF line ends).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "decoder/TemporaryName.h"
#include "decoder/TextLines.h"

namespace aeolyx {

class IniText {
 public:
  // A missing file is an empty one; a symbolic link in its place is not read.
  void Load(const std::string& path) {
    lines_.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
      ::close(fd);
      return;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    lines_ = grib::SplitLines(grib::WithoutByteOrderMark(text));
  }

  void EraseSection(const std::string& section) {
    int h;
    while ((h = FindSection(section)) >= 0) lines_.erase(lines_.begin() + h, lines_.begin() + SectionEnd(h));
  }

  // A section that is not there yet, with its keys in order: as many
  // WriteString calls would write it, in one pass.
  void AppendSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& keys) {
    if (keys.empty()) return;
    AppendHeader(section);
    for (const auto& [key, value] : keys) lines_.push_back(key + "=" + OneLine(value));
  }

  void WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string v = OneLine(value);
    int h = FindSection(section);
    if (h < 0) {
      AppendHeader(section);
      h = static_cast<int>(lines_.size()) - 1;
    }
    const int end = SectionEnd(h);
    int insertAt = h + 1;
    for (int i = h + 1; i < end; ++i) {
      std::string k;
      if (!KeyOf(lines_[static_cast<size_t>(i)], k)) continue;
      if (SameName(k, key)) {
        lines_[static_cast<size_t>(i)] = k + "=" + v;
        return;
      }
      insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + insertAt, key + "=" + v);
  }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    int h = FindSection(section);
    if (h < 0) return def;
    for (int i = h + 1; i < SectionEnd(h); ++i) {
      std::string k;
      const std::string& l = lines_[static_cast<size_t>(i)];
      if (KeyOf(l, k) && SameName(k, key)) return l.substr(l.find('=') + 1);
    }
    return def;
  }

  std::string Text() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\r\n";
    return out;
  }

  // Writes a new temporary file beside path (one made for this save, never
  // one found there) and renames it over path when every write succeeded;
  // false leaves the old file.
  // A failed save leaves its errno in *error.
  bool Save(const std::string& path, int* error = nullptr) const {
    int first = 0;
    auto failed = [&first] {
      if (first == 0) first = errno;
      return false;
    };
    auto done = [&](bool ok) {
      if (error) *error = ok ? 0 : first;
      return ok;
    };
    std::string tmp = grib::TemporaryTemplate(path);
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return done(failed());
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
      failed();
      ::close(fd);
      std::remove(tmp.c_str());
      return done(false);
    }
    ::fchmod(fd, 0644);
    const std::string text = Text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() || failed();
    ok = (std::fflush(f) == 0 || failed()) && ok;
    ok = (std::fclose(f) == 0 || failed()) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0 || failed();
    if (!ok) std::remove(tmp.c_str());
    return done(ok);
  }

 private:
  // A value kept on its line: line ends become spaces.
  static std::string OneLine(std::string v) {
    for (char& c : v)
      if (c == '\r' || c == '\n') c = ' ';
    return v;
  }
  // A section header at the end, after a blank line.
  void AppendHeader(const std::string& section) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
  }
  static bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }
  static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
  }
  // The "]" that closes a header: the first after which the line holds only
  // blanks or a comment (a name may hold a "]", a comment may follow), or a
  // doubled "]" when the name holds no open "["; without one, the first.
  static size_t HeaderClose(const std::string& t) {
    auto restIsComment = [&t](size_t from) {
      const size_t c = t.find_first_not_of(" \t", from);
      return c == std::string::npos || t[c] == ';' || t[c] == '#';
    };
    int depth = 0;
    for (size_t p = 1; p < t.size(); ++p) {
      if (t[p] == '[') ++depth;
      if (t[p] != ']') continue;
      if (restIsComment(p + 1)) return p;
      if (depth == 0 && restIsComment(t.find_first_not_of("] \t", p + 1))) return p;
      if (depth > 0) --depth;
    }
    return t.find(']');
  }
  static bool SectionOf(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    const size_t close = HeaderClose(t);
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
  }
  static bool KeyOf(const std::string& line, std::string& key) {
    std::string t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(0, eq));
    return true;
  }
  int FindSection(const std::string& section) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (SectionOf(lines_[i], name) && SameName(name, section)) return static_cast<int>(i);
    return -1;
  }
  int SectionEnd(int header) const {
    std::string name;
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines_.size() && !SectionOf(lines_[i], name)) ++i;
    return static_cast<int>(i);
  }

  std::vector<std::string> lines_;
};

}  // namespace aeolyx
