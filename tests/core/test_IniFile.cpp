// The INI reader against the files users keep: settings, projects, the chart
// catalogue and the forecast summary, as written and as edited by hand.
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "Reference.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TextFile.h"

namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// How the earlier build read a file: a header's name up to its line's first
// "]", keys up to "=", names without regard to case, the first occurrence
// wins, the blanks around names and values dropped.
Sections EarlierReading(const std::string& text) {
  Sections out;
  std::string* section = nullptr;
  std::map<std::string, std::string>* keys = nullptr;
  (void)section;
  for (std::string line : tf::SplitLines(text)) {
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const std::string t = Trimmed(line);
    if (t.empty()) continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      if (close == std::string::npos) continue;
      const std::string name = Lower(Trimmed(t.substr(1, close - 1)));
      keys = out.count(name) ? nullptr : &out[name];  // a later header of the same name is not looked in
      continue;
    }
    const size_t eq = line.find('=');
    if (t[0] == ';' || eq == std::string::npos || !keys) continue;
    keys->try_emplace(Lower(Trimmed(line.substr(0, eq))), Trimmed(line.substr(eq + 1)));
  }
  return out;
}

// The same text with every header line changed by edit.
std::string EditHeaders(const std::string& text, std::string (*edit)(const std::string&)) {
  std::string out;
  for (const std::string& line : tf::SplitLines(text)) {
    const std::string t = Trimmed(line);
    out += (!t.empty() && t[0] == '[' ? edit(line) : line) + "\r\n";
  }
  return out;
}

struct Edit {
  const char* what;
  std::string (*apply)(const std::string& text);
};

const Edit kEdits[] = {
    {"as written", [](const std::string& t) { return t; }},
    {"a comment with brackets after each header",
     [](const std::string& t) {
       return EditHeaders(t, [](const std::string& l) { return l + " ; moved from the old laptop [2024]"; });
     }},
    {"a comment without brackets after each header",
     [](const std::string& t) { return EditHeaders(t, [](const std::string& l) { return l + "\t# old"; }); }},
    {"a doubled closing bracket",
     [](const std::string& t) { return EditHeaders(t, [](const std::string& l) { return l + "]"; }); }},
    {"blanks around the header and its name",
     [](const std::string& t) {
       return EditHeaders(t, [](const std::string& l) {
         std::string n = l;
         n.insert(n.find('[') + 1, " ");
         n.insert(n.find(']'), "\t");
         return "  " + n + "   ";
       });
     }},
    {"text after the header",
     [](const std::string& t) { return EditHeaders(t, [](const std::string& l) { return l + " x"; }); }},
    {"lone CR line ends and a byte-order mark",
     [](const std::string& t) {
       std::string out = "\xEF\xBB\xBF";
       for (const std::string& l : tf::SplitLines(t)) out += l + "\r";
       return out;
     }},
};

const char* const kFiles[] = {
    "settings/zorvant.ini",
    "project/voyage.gpr",
    "charts/maps_linear.ini",
    "grib/wind.summary.ref",
};

std::string ReferenceText(const std::string& name) {
  std::string text;
  EXPECT_TRUE(reference::ReadAll(reference::Path(name), text)) << name;
  return text;
}

}  // namespace

// Every section and key the earlier build found in a file, as written or
// edited by hand, is found with the same value.
TEST(IniFileReading, EveryFileTheEarlierBuildReadReadsTheSame) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : kFiles) files.emplace_back(name, ReferenceText(name));
  files.emplace_back("the converter's summary", ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
  files.emplace_back("hand-written settings", "; Zorvant\r\n[QL880] ; moved from the old laptop [2024]\r\n"
                                              "workingdir=/home/nav/database/\r\nGRIBserver=grib.example\r\n\r\n"
                                              "[alarm1]]\r\nactive=1\r\n[ empty ]\r\n");
  for (const auto& [name, original] : files) {
    ASSERT_FALSE(original.empty()) << name;
    for (const Edit& edit : kEdits) {
      SCOPED_TRACE(name + ", " + edit.what);
      const std::string text = edit.apply(original);
      const Sections earlier = EarlierReading(text);
      IniFile ini;
      ini.LoadFromText(text);
      size_t keys = 0;
      for (const auto& [section, values] : earlier) {
        EXPECT_TRUE(ini.SectionExists(section)) << section;
        for (const auto& [key, value] : values) {
          EXPECT_EQ(ini.ReadString(section, key, "(missing)"), value) << "[" << section << "] " << key;
          ++keys;
        }
      }
      EXPECT_EQ(ini.ReadSections().size(), earlier.size());
      EXPECT_GT(keys, 0u);
    }
  }
}

// Chart names with brackets, as the catalogue writes them, read back, also
// with a comment after them.
TEST(IniFileReading, SectionNamesWithBracketsReadBack) {
  const char* const names[] = {"chart [1].png", "chart].png", "[old] chart.jpg", "a]b]c.png", "x[y.png"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    IniFile written;
    ASSERT_TRUE(written.WriteString(name, "MapName", name));
    IniFile ini;
    ini.LoadFromText(written.Text());
    EXPECT_EQ(ini.ReadString(name, "MapName", ""), name);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{name});
    ini.LoadFromText("[" + std::string(name) + "]   ; calibrated [2024]\r\nMapName=" + name + "\r\n");
    EXPECT_EQ(ini.ReadString(name, "MapName", ""), name);
  }
}

// A commented header of the settings file: the working folder and the GRIB
// server are the file's, and a save keeps one section.
TEST(IniFileReading, CommentedSettingsHeaderKeepsTheSettings) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  for (const char* header : {"[QL880] ; moved from the old laptop [2024]", "[QL880]]", "  [ QL880 ]\t; x"}) {
    SCOPED_TRACE(header);
    WriteFile(OwnSettingsFile(), std::string(header) +
                                     "\r\nworkingdir=/home/nav/database/\r\nGRIBserver=grib.example.org\r\n");
    ReadSettings();
    EXPECT_EQ(WorkingDir, "/home/nav/database/");
    EXPECT_EQ(GribServerHost, "grib.example.org");
    IniFile ini(OwnSettingsFile());
    ASSERT_TRUE(ini.WriteString("QL880", "workingdir", "/home/nav/other/"));
    EXPECT_EQ(ini.ReadSections().size(), 1u);
  }
  paths::SetProgramDir("");
}
