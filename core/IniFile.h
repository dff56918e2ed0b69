// INI files with the profile-file rules: section and key names matched
// without regard to case, the first occurrence wins, values verbatim, unknown
// lines and their order kept, one atomic save.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Loads path when it exists; a missing file is an empty one.
  explicit IniFile(const std::string& path) { Load(path); }

  // False when the file exists but cannot be read (the content is then empty).
  bool Load(const std::string& path);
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
  // name a "]" or a line break. CR and LF in a value become a blank.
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

 private:
  struct Line {
    std::string text;  // the line as read, for lines that are not key=value
    std::string key;   // empty for other lines
    std::string value;
    bool isSection = false;
    bool isKey = false;
    std::string sectionName;
  };
  int FindSection(const std::string& section) const;  // index of the header line
  // Index of the first key line in the section beginning at header, or -1.
  int FindKey(int header, const std::string& key) const;
  int SectionEnd(int header) const;  // one past the last line of the section

  std::string path_;
  std::vector<Line> lines_;
  bool modified_ = false;
};
