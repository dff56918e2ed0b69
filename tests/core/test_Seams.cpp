#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "EnvValue.h"
#include "Fakes.h"
#include "ProgramFolderRule.h"
#include "ScriptedPrompt.h"
#include "WriteFailure.h"
#include "core/Codepage.h"
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"

TEST(ScriptedPrompt, AnswersFromQueueAndRecords) {
  ScriptedPrompt p;
  p.Expect(prompt::Answer::No, "without saving").InputAnswer(true, "abc");
  EXPECT_FALSE(prompt::AskYesNo("Close without saving this changed data?"));
  std::string v = "x";
  EXPECT_TRUE(prompt::Input("Name", "Route name", v));
  EXPECT_EQ(v, "abc");
  ASSERT_EQ(p.Records().size(), 2u);
  EXPECT_EQ(p.Records()[0].kind, prompt::Kind::Confirmation);
}

TEST(ScriptedPrompt, UnexpectedPromptFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompt p;
        prompt::Error("Waypoints : Read from disk error !");
      },
      "unexpected message");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompt p;
        p.Answer(prompt::Answer::Ok);
      },
      "not used");
}

TEST(IniFile, RulesOfProfileFiles) {
  IniFile ini;
  ini.LoadFromText("; comment\r\n[QL880]\nPort=3\nport=9\nEmpty=\n[Other]\nkey = spaced value \nodd line\n");
  EXPECT_EQ(ini.ReadInteger("ql880", "PORT", 0), 3);  // case-free, first wins
  EXPECT_EQ(ini.ReadString("QL880", "Empty", "def"), "");
  EXPECT_EQ(ini.ReadString("QL880", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("other", "KEY", ""), "spaced value");
  EXPECT_EQ(ini.ReadInteger("QL880", "Empty", 7), 7);
  EXPECT_TRUE(ini.WriteString("Ql880", "Baud", "4800"));
  EXPECT_TRUE(ini.WriteString("QL880", "PORT", "4"));
  EXPECT_TRUE(ini.WriteString("New", "A", "line1\r\nline2"));
  EXPECT_FALSE(ini.WriteString("New", "a=b", "x"));
  EXPECT_FALSE(ini.WriteString("New", "[a]", "x"));
  EXPECT_EQ(ini.Text(),
            "; comment\r\n[QL880]\r\nPort=4\r\nport=9\r\nEmpty=\r\nBaud=4800\r\n[Other]\r\nkey = spaced value \r\n"
            "odd line\r\n\r\n[New]\r\nA=line1  line2\r\n");
  EXPECT_EQ(ini.ReadSection("ql880"), (std::vector<std::string>{"Port", "Empty", "Baud"}));
}

// Hand-edited files: values read as the Windows profile functions read them.
TEST(IniFile, HandEditedValues) {
  struct Row {
    const char* text;
    const char* key;
    const char* value;
  };
  const Row rows[] = {
      {"[S]\nworkingdir = /x/\n", "workingdir", "/x/"},
      {"[S]\r\nChartZOOM\t=\t3\r\n", "ChartZOOM", "3"},
      {"\xEF\xBB\xBF[S]\r\nname=Summer\r\n", "name", "Summer"},
      {"[S]\nremark=  two  inner  blanks\t \n", "remark", "two  inner  blanks"},
      {"[S]\nempty=   \n", "empty", ""},
      {"  [ S ]  \nk=v", "k", "v"},  // no line end at the end
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    IniFile ini;
    ini.LoadFromText(r.text);
    EXPECT_EQ(ini.ReadString("s", r.key, "def"), r.value);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"S"});
    EXPECT_EQ(ini.ReadSectionValues("S").at(0).second, r.value);
  }
  // A value written back over a hand-edited line is found once, in place.
  IniFile ini;
  ini.LoadFromText("\xEF\xBB\xBF[projectdata]\r\nname\t= Summer\r\n");
  EXPECT_TRUE(ini.WriteString("projectdata", "name", "Winter"));
  EXPECT_TRUE(ini.WriteInteger("ProjectData", "startup", 3));
  EXPECT_EQ(ini.Text(), "[projectdata]\r\nname=Winter\r\nstartup=3\r\n");
  EXPECT_EQ(ini.ReadInteger("projectdata", "STARTUP", 0), 3);
}

// The section index follows every edit: inserted keys, new sections, erased ones.
TEST(IniFile, IndexFollowsEdits) {
  IniFile ini;
  ini.LoadFromText("[A]\na=1\n[B]\nb=1\n[a]\nshadow=1\n[C]\nc=1\n");
  EXPECT_TRUE(ini.WriteString("A", "x", "2"));  // shifts B, a and C
  EXPECT_TRUE(ini.WriteString("D", "d", "4"));  // a section at the end
  EXPECT_EQ(ini.ReadString("b", "b", ""), "1");
  EXPECT_EQ(ini.ReadString("C", "c", ""), "1");
  EXPECT_EQ(ini.ReadString("d", "D", ""), "4");
  EXPECT_EQ(ini.ReadString("a", "shadow", "none"), "none");  // first [A] wins
  ini.EraseSection("a");  // both of that name
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.ReadString("C", "c", ""), "1");
  ini.DeleteKey("B", "b");
  EXPECT_FALSE(ini.ValueExists("B", "b"));
  EXPECT_TRUE(ini.WriteString("B", "b", "5"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(ini.Text(), "[B]\r\nb=5\r\n[C]\r\nc=1\r\n\r\n[D]\r\nd=4\r\n");
}

// Every section name a file name can give is written once and read back:
// brackets, quotes, "=", ";" and non-ASCII bytes; blanks around a name are
// not part of it (as the profile functions read it), so a second write finds
// the first section instead of adding one. Only a line break is refused.
TEST(IniFile, SectionNamesRoundTrip) {
  const char* names[] = {"Chart [2].bmp", "a]b].bmp", "[x].bmp", " lead.bmp", "trail.bmp\t", "\xC3\xB6.bmp",
                         "\"quoted\".bmp", "it's.bmp", "a=b.bmp", ";semi.bmp", "#hash.bmp", "plain.bmp"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    IniFile ini;
    ini.LoadFromText("[other.bmp]\r\nMapName=other.bmp\r\n");
    ASSERT_TRUE(ini.WriteString(name, "MapName", "m"));
    ASSERT_TRUE(ini.WriteString(name, "x0", "5"));
    IniFile back;
    back.LoadFromText(ini.Text());
    EXPECT_EQ(back.ReadString(name, "MapName", ""), "m");
    EXPECT_EQ(back.ReadString(name, "x0", ""), "5");
    EXPECT_EQ(back.ReadString("other.bmp", "MapName", ""), "other.bmp");
    ASSERT_TRUE(back.WriteString(name, "x0", "6"));
    EXPECT_EQ(back.ReadSections().size(), 2u) << back.Text();
    EXPECT_EQ(back.ReadString(name, "x0", ""), "6");
  }
  IniFile ini;
  EXPECT_FALSE(ini.WriteString("two\nlines.bmp", "k", "v"));
  EXPECT_FALSE(ini.WriteString("cr\r.bmp", "k", "v"));
  EXPECT_EQ(ini.Text(), "");
}

TEST(IniFile, RoundTripThroughDiskKeepsUnknownLines) {
  TempDir d;
  const std::string text = "[A]\r\nx=1\r\n# free text\r\n\r\n[B]\r\ny=2\r\n";
  WriteFile(d.file("a.ini"), text);
  IniFile ini(d.file("a.ini"));
  EXPECT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(d.file("a.ini")), text);
  ini.WriteString("a", "z", "3");
  EXPECT_TRUE(ini.Save(true));
  struct stat st {};
  ASSERT_EQ(stat(d.file("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  IniFile again(d.file("a.ini"));
  EXPECT_EQ(again.ReadString("A", "Z", ""), "3");
}

TEST(TextFile, AtomicSaveLeavesOldFileWhenWriteFails) {
  TempDir d;
  const std::string target = d.file("keep.txt");
  WriteFile(target, "old content");
  {
    // A write that fails half-way (a file-size limit holds for root too).
    FileSizeLimit limit(4);
    EXPECT_FALSE(tf::SaveFileAtomic(target, "new content"));
  }
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), std::filesystem::directory_iterator()), 1);
  // A folder in the target's place cannot be replaced.
  std::filesystem::create_directory(d.file("dir.txt"));
  EXPECT_FALSE(tf::SaveFileAtomic(d.file("dir.txt"), "new"));
  EXPECT_TRUE(std::filesystem::is_directory(d.file("dir.txt")));
  // A full device fails the write (root ignores folder modes).
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(tf::SaveFileAtomic("/dev/full/x", "new"));
  }
  // A target inside a missing folder fails and creates nothing.
  EXPECT_FALSE(tf::SaveFileAtomic(d.file("missing/x.txt"), "new"));
  EXPECT_TRUE(tf::SaveFileAtomic(target, "new"));
  EXPECT_EQ(ReadFile(target), "new");
}

// One line splitter for every reader: a line ends at CR LF, LF or a lone CR.
TEST(TextFile, EveryReaderTakesEveryLineEnd) {
  struct Row {
    const char* text;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb\r\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"", {}},
  };
  TempDir d;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(tf::SplitLines(r.text), r.lines);
    WriteFile(d.file("t.txt"), r.text);
    tf::TextReader reader(d.file("t.txt"));
    std::string line;
    std::vector<std::string> lines;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, r.lines);
    EXPECT_TRUE(reader.Eof());
    EXPECT_FALSE(reader.Failed());
  }
  // The INI reader: a settings or project file saved with CR line ends.
  IniFile ini;
  ini.LoadFromText("[projectdata]\rname=Summer\rshipslog=voyage.SPL\r");
  EXPECT_EQ(ini.ReadString("projectdata", "name", "no name"), "Summer");
  EXPECT_EQ(ini.ReadString("projectdata", "shipslog", ""), "voyage.SPL");
  tf::TextReader missing(d.file("none"));
  EXPECT_FALSE(missing.IsOpen());
}

// A save through a symbolic link writes beside the link's target and keeps
// the link, also for a link to a link and a relative one.
TEST(TextFile, AtomicSaveKeepsASymbolicLink) {
  TempDir d;
  std::filesystem::create_directory(d.file("synced"));
  WriteFile(d.file("synced/log.spl"), "old");
  std::filesystem::create_symlink("synced/log.spl", d.file("hop.spl"));
  std::filesystem::create_symlink(d.file("hop.spl"), d.file("voyage.spl"));
  tf::NoteFileRead(d.file("voyage.spl"));  // the load: what a save may replace
  for (const char* text : {"first", "second"}) {
    ASSERT_TRUE(tf::SaveFileAtomic(d.file("voyage.spl"), text));
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("voyage.spl")));
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("hop.spl")));
    EXPECT_EQ(ReadFile(d.file("synced/log.spl")), text);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.file("synced")), std::filesystem::directory_iterator()),
            1);
  // A dangling link: the file is made where it points.
  std::filesystem::create_symlink("synced/new.spl", d.file("new.spl"));
  ASSERT_TRUE(tf::SaveFileAtomic(d.file("new.spl"), "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(d.file("new.spl")));
  EXPECT_EQ(ReadFile(d.file("synced/new.spl")), "made");
}

TEST(NumText, ParseRejectsWhatTheFilesNeverHold) {
  double v = 0;
  for (const char* bad : {"", "+1", "inf", "nan", "1.5x", " 1", "1,5", "infinity", "-"}) {
    EXPECT_FALSE(num::ParseDouble(bad, v)) << bad;
  }
  EXPECT_TRUE(num::ParseDouble("-12.5e1", v));
  EXPECT_EQ(v, -125.0);
  int32_t i = 0;
  EXPECT_FALSE(num::ParseInt32("2147483648", i));
  EXPECT_TRUE(num::ParseInt32("-2147483648", i));
}

TEST(NumText, Formatting) {
  struct Case {
    double v;
    int d;
    const char* fixed;
  } cases[] = {{2.675, 2, "2.68"}, {-0.0004, 3, "0.000"}, {9.9996, 3, "10.000"},
               {5, 1, "5.0"},      {-1.25, 1, "-1.3"},    {1234567.891, 0, "1234568"}};
  for (const auto& c : cases) EXPECT_EQ(num::FormatFixed(c.v, c.d), c.fixed) << c.v;
  EXPECT_EQ(num::FormatGeneral(1.5), "1.5");
  EXPECT_EQ(num::FormatGeneral(100), "100");
  EXPECT_EQ(num::FormatGeneral(1e-7), "0.0000001");
  EXPECT_EQ(num::FormatGeneral(0.1 + 0.2), "0.3");
  EXPECT_EQ(num::FormatGeneral(-52.123456789012345), "-52.1234567890123");
}

// Values whose fixed form is hundreds of digits long come out whole and read
// back, never as bytes of a short buffer.
TEST(NumText, HugeAndTinyValuesFormatWhole) {
  for (double v : {1e64, 1e70, -1e70, 1.7976931348623157e308, 5e-324}) {
    for (int d : {0, 2, 20}) {
      const std::string s = num::FormatFixed(v, d);
      for (char c : s) ASSERT_TRUE((c >= '0' && c <= '9') || c == '.' || c == '-') << v;
      double back = 0;
      ASSERT_TRUE(num::ParseDouble(s, back)) << s;
      if (std::fabs(v) > 1) {
        EXPECT_EQ(back, v) << s;
      }
    }
    const std::string g = num::FormatGeneral(v);
    double back = 0;
    EXPECT_TRUE(num::ParseDouble(g, back)) << g;
  }
  EXPECT_EQ(num::FormatFixed(1e70, 0).size(), 71u);
  EXPECT_EQ(num::FormatFixed(-1e70, 2).size(), 75u);
}

TEST(DateTime, EncodeDecodeAndInvalidDates) {
  TDateTime t = 0;
  EXPECT_TRUE(dt::TryEncodeDate(1899, 12, 30, t));
  EXPECT_EQ(t, 0);
  EXPECT_TRUE(dt::TryEncodeDateTime(2016, 6, 18, 12, 30, 15, 500, t));
  int y, mo, d, h, mi, s, ms;
  dt::DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2016, 6, 18, 12, 30, 15, 500}));
  TDateTime keep = 7;
  EXPECT_FALSE(dt::TryEncodeDate(2023, 2, 29, keep));
  EXPECT_FALSE(dt::TryEncodeTime(24, 0, 0, 0, keep));
  EXPECT_EQ(keep, 7);
  EXPECT_TRUE(dt::TryEncodeDate(2024, 2, 29, t));
  EXPECT_EQ(dt::DayOfWeek(t), 5);  // Thursday
  dt::DecodeDateTime(-1.5, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h}), (std::vector<int>{1899, 12, 29, 12}));
}

TEST(Codepage, DegreeSignAndUnmappable) {
  EXPECT_EQ(cp::Win1252ToUtf8("52\xB0"
                              "30"),
            "52\xC2\xB0"
            "30");
  EXPECT_EQ(cp::Utf8ToWin1252("\xE2\x82\xAC \xC2\xB0 \xE4\xB8\xAD"), "\x80 \xB0 ?");
  EXPECT_EQ(cp::Utf8ToWin1252("\xC3"), "?");
}

// A message naming a file: the path's UTF-8 kept, the text's own bytes read
// as Windows-1252.
TEST(Codepage, MixedTextKeepsPathsAsTheFileSystemNamesThem) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "Map could not be read : a.jpg", "Map could not be read : a.jpg"},
      {"path with \xC3\xB6", "read : /t/T\xC3\xB6rn.gpx", "read : /t/T\xC3\xB6rn.gpx"},
      {"outside the code page",
       "/t/\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "/t/\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"text degree sign beside a path", "52\xB0 /t/\xC3\xB6", "52\xC2\xB0 /t/\xC3\xB6"},
      {"lone lead byte", "\xC3 x", "\xC3\x83 x"},
      {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"cut short at the end", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp::MixedToUtf8(c.in), c.out);
  }
}

namespace {
// Changes the current folder for a scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

std::string Cwd() { return paths::WithSlash(std::filesystem::current_path().string()); }
}  // namespace

TEST(Paths, ProgramDirFollowsTheEnvironmentNeverTheExecutable) {
  TempDir d;
  ScopedCwd cwd(d.path());
  const std::string home = d.path() + "home";
  const std::string data = d.path() + "data";
  const std::string own = d.path() + "prog";
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const std::string userHome = paths::WithSlash(pw->pw_dir) + ".local/share/zorvant/";
  struct Case {
    const char* name;
    const char* home;
    const char* programDir;
    const char* dataHome;
    std::string expected;
    bool create;  // not in the user's real home
  } cases[] = {
      {"neither set: the home's data folder", home.c_str(), nullptr, nullptr, home + "/.local/share/zorvant/", true},
      {"empty XDG_DATA_HOME counts as unset", home.c_str(), nullptr, "", home + "/.local/share/zorvant/", true},
      {"relative XDG_DATA_HOME is ignored", home.c_str(), nullptr, "rel/share", home + "/.local/share/zorvant/", true},
      {"XDG_DATA_HOME", home.c_str(), nullptr, data.c_str(), data + "/zorvant/", true},
      {"ZORVANT_PROGRAM_DIR wins", home.c_str(), own.c_str(), data.c_str(), own + "/", true},
      {"relative ZORVANT_PROGRAM_DIR: against the start folder", home.c_str(), "mydata", nullptr,
       d.path() + "mydata/", true},
      {"HOME unset: the password database's home", nullptr, nullptr, nullptr, userHome, false},
      {"HOME empty: the password database's home", "", nullptr, nullptr, userHome, false},
  };
  const std::string exeDir = paths::ExecutableDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvValue h("HOME", c.home);
    EnvValue x("XDG_DATA_HOME", c.dataHome);
    EnvValue p("ZORVANT_PROGRAM_DIR", c.programDir);
    paths::SetProgramDir("");
    EXPECT_EQ(paths::DefaultProgramDir(), c.expected);
    EXPECT_NE(paths::DefaultProgramDir().rfind("/tmp/.local", 0), 0u);
    if (!c.create) continue;
    EXPECT_EQ(paths::ProgramDir(), c.expected);
    EXPECT_TRUE(tf::DirectoryExists(c.expected));
    EXPECT_NE(paths::ProgramDir(), exeDir);
  }
  paths::SetProgramDir("");
  EXPECT_EQ(paths::WindowsDir(), "");
  EXPECT_EQ(paths::ChangeFileExt("/a.b/c", ".ini"), "/a.b/c.ini");
  EXPECT_EQ(paths::ChangeFileExt("/a/c.WQD", ".TRC"), "/a/c.TRC");
}

// A relative folder is taken once, before the change into it: the settings
// beside it are the ones found, not a folder nested inside it.
TEST(Paths, ClaimOfARelativeFolderFindsItsFilesAndNestsNothing) {
  TempDir d;
  ScopedCwd cwd(d.path());
  ASSERT_TRUE(paths::ForceDirectories(d.file("mydata")));
  WriteFile(d.file("mydata/zorvant.ini"), "[QL880]\r\n");
  EnvValue p("ZORVANT_PROGRAM_DIR", "mydata");
  paths::ProgramDirClaim claim;
  std::string error;
  ASSERT_TRUE(claim.Take(error)) << error;
  EXPECT_EQ(paths::ProgramDir(), d.file("mydata/"));
  EXPECT_EQ(Cwd(), d.file("mydata/"));
  EXPECT_TRUE(tf::FileExists(paths::ProgramDir() + "zorvant.ini"));
  EXPECT_FALSE(tf::DirectoryExists(d.file("mydata/mydata")));
  claim.Release();
  paths::SetProgramDir("");
}

// A folder another user made or can write (or replace) is refused before
// anything in it is read or started: the program folder and the current
// folder stay as they were.
TEST(Paths, ClaimRefusesAFolderOthersControl) {
  TempDir d;
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::string dir;
    std::string openParent;  // made writable by others; "" none
    mode_t mode;
    bool foreignOwner;
    std::string reason;
  } cases[] = {
      {"writable by others", d.file("open"), "", 0777, false, "other users can write to it"},
      {"sticky and writable by others, as /tmp/.local", d.file("sticky"), "", 01777, false,
       "other users can write to it"},
      {"owned by another user", root ? d.file("foreign") : "/", "", 0755, true, "it belongs to another user"},
      {"inside a folder others can write", d.file("shared/mine"), "shared", 0700, false,
       "other users can replace it (" + d.file("shared") + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dir != "/") {
      ASSERT_TRUE(paths::ForceDirectories(c.dir));
      ASSERT_EQ(::chmod(c.dir.c_str(), c.mode), 0);
      if (!c.openParent.empty()) {
        ASSERT_EQ(::chmod(d.file(c.openParent).c_str(), 0777), 0);
      }
      if (c.foreignOwner) {
        ASSERT_EQ(::chown(c.dir.c_str(), 65534, 65534), 0);
      }
      WriteFile(paths::Join(c.dir, "zorvant.ini"), "[QL880]\r\nUpdateURL=http://127.0.0.1:1/\r\n");
    }
    paths::SetProgramDir(d.file("before"));
    ScopedCwd cwd(d.path());
    paths::ProgramDirClaim claim;
    std::string error;
    EXPECT_FALSE(claim.Take(error, c.dir));
    EXPECT_EQ(error, "Cannot use the program folder : " + paths::WithSlash(c.dir) + "\r" + c.reason);
    EXPECT_FALSE(claim.Held());
    EXPECT_EQ(paths::ProgramDir(), d.file("before/"));
    EXPECT_EQ(Cwd(), d.path());
    if (c.dir != "/") {
      EXPECT_FALSE(tf::FileExists(paths::Join(c.dir, "zorvant.lock")));
      ::chmod(c.dir.c_str(), 0700);
    }
  }
  // A folder still to be made inside one that others can write is not made.
  ASSERT_EQ(::chmod(d.file("shared").c_str(), 0777), 0);
  {
    paths::ProgramDirClaim claim;
    std::string error;
    EXPECT_FALSE(claim.Take(error, d.file("shared/new/zorvant")));
    EXPECT_EQ(error, "Cannot use the program folder : " + d.file("shared/new/zorvant/") +
                         "\rother users can replace it (" + d.file("shared") + ")");
    EXPECT_FALSE(tf::DirectoryExists(d.file("shared/new")));
  }
  ::chmod(d.file("shared").c_str(), 0700);

  // The user's own folder is taken.
  const std::string mine = d.file("mine/");
  ASSERT_TRUE(paths::ForceDirectories(mine));
  ScopedCwd cwd(d.path());
  paths::ProgramDirClaim claim;
  std::string error;
  ASSERT_TRUE(claim.Take(error, mine)) << error;
  EXPECT_EQ(paths::ProgramDir(), mine);
  EXPECT_EQ(Cwd(), mine);
  claim.Release();
  paths::SetProgramDir("");
}

// The rule of the program folder, in the table that also runs against the
// converter's copy of it.
TEST(Paths, ProgramDirRuleIsTheConvertersRule) {
  folderrule::ExpectRule({[] { return paths::DefaultProgramDir(); },
                          [](const std::string& dir, std::string& reason) {
                            const std::string cwd = std::filesystem::current_path().string();
                            paths::ProgramDirClaim claim;
                            std::string error;
                            std::string taken;
                            if (claim.Take(error, dir)) {
                              taken = paths::ProgramDir();
                              std::filesystem::remove(taken + "zorvant.lock");
                            }
                            reason = folderrule::ReasonOf(error);
                            claim.Release();
                            paths::SetProgramDir("");
                            std::filesystem::current_path(cwd);
                            return taken;
                          }});
}

// A second instance on the same folder is refused with its message and
// changes nothing: not the first one's files, not its own current folder.
TEST(Paths, SecondClaimOnOneFolderIsRefused) {
  TempDir d;
  ScopedCwd cwd(d.path());
  const std::string folder = d.file("prog/");
  paths::ProgramDirClaim first;
  std::string error;
  ASSERT_TRUE(first.Take(error, folder)) << error;
  for (const char* f : {"zorvant.ini", "grib.grb", "ZORVANT_grib.dat"}) WriteFile(folder + f, f);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string() + "=" + ReadFile(e.path().string()));
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  std::filesystem::current_path(d.path());

  paths::ProgramDirClaim second;
  EXPECT_FALSE(second.Take(error, folder));
  EXPECT_EQ(error, "ZORVANT already runs with the program folder :\r" + folder);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(Cwd(), d.path());

  first.Release();
  EXPECT_TRUE(second.Take(error, folder)) << error;
  second.Release();
  paths::SetProgramDir("");
}
