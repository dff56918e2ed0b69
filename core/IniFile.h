// INI files with the profile-file rules: section and key names matched
// without regard to case, the first occurrence wins, values without the
// blanks and tabs around them, a leading byte-order mark skipped, unknown
// lines and their order kept, one atomic save. The sections are indexed, so a
// lookup walks only its own section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Loads path when it exists; a missing file is an empty one.
  explicit IniFile(const std::string& path) { Load(path); }

  // False when the file exists but cannot be read (the content is then empty).
  // noteRead false reads the lines without making the file the one a save
  // may replace unasked (a merge just before a save).
  bool Load(const std::string& path, bool noteRead = true);
  void LoadFromText(const std::string& text);
  const std::string& FileName() const { return path_; }
  void SetFileName(const std::string& path) { path_ = path; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  // "1"/"0" as written by WriteBool; other integers count as true when non-zero.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The keys of a section in file order (first occurrence of each).
  std::vector<std::string> ReadSection(const std::string& section) const;
  // The keys of a section with their values, as ReadSection and ReadString
  // give them, in one pass.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
  std::vector<std::string> ReadSections() const;

  // False when the key holds "=", "[", "]" or a line break, or the section
  // name a line break. CR and LF in a value become a blank. A section name
  // is read up to the first "]" after which the line holds only blanks or a
  // comment (";" or "#"), so that it may hold a "]" itself, or up to a
  // doubled "]" when it holds no open "["; else up to the first "]". Like a
  // key and a value, it is read without the blanks and tabs around it.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
  bool WriteFloat(const std::string& section, const std::string& key, double value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // The whole file as text, CR LF line ends.
  std::string Text() const;
  // Atomic save to FileName(); ownerOnly gives mode 0600.
  bool Save(bool ownerOnly = false) const;
  bool SaveAs(const std::string& path, bool ownerOnly = false);
  bool Modified() const { return modified_; }
  // True when the file at path holds the lines of Text(), whatever its line
  // ends (a leading byte-order mark aside): a save would change nothing read.
  bool LinesAsIn(const std::string& path) const;

 private:
  // One line of the file, kept once: where its text lies (in the file as
  // read, or in an edited line of its own) and where its names lie in it.
  struct Line {
    enum Kind : uint8_t { Other, Section, Key };
    uint32_t at = 0, len = 0;          // in buffer_, or the whole of owned_[own]
    int32_t own = -1;                  // an edited or added line
    uint32_t nameAt = 0, nameLen = 0;  // section name or key, from the line's start
    uint32_t valueAt = 0, valueLen = 0;
    Kind kind = Other;
  };
  void Take(std::string text);
  // Finds the kind and the names of a line's text.
  static void Scan(std::string_view t, Line& l);
  // A line of its own text (kept in slot when that is >= 0).
  Line Own(std::string text, int32_t slot = -1);
  std::string_view TextOf(const Line& l) const;
  std::string NameOf(const Line& l) const;
  std::string ValueOf(const Line& l) const;
  int FindSection(const std::string& section) const;  // index of the header line
  // Index of the first key line in the section beginning at header, or -1.
  int FindKey(int header, const std::string& key) const;
  int SectionEnd(int header) const;  // one past the last line of the section
  void InsertLine(size_t at, Line line);
  void EraseLines(size_t from, size_t to);
  void BuildIndex() const;

  std::string path_;
  std::string buffer_;               // the text as read
  std::vector<std::string> owned_;   // edited and added lines
  std::vector<Line> lines_;
  bool modified_ = false;
  // Header line indices in file order, and the first header of each name
  // (folded) as a position in headers_; rebuilt when lines are removed.
  mutable std::vector<int> headers_;
  mutable std::unordered_map<std::string, size_t> firstHeader_;
  mutable bool indexed_ = false;
};
