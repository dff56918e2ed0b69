// The one save unit: what a save may replace, through which links, and what
// it keeps first; and every writer of the program going through it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "WriteFailure.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/KeptFile.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/Settings.h"
#include "core/SqlScript.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_lognotes.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

namespace fs = std::filesystem;

// A uid that no account here has: the owner of another user's link.
constexpr uid_t kOtherUser = 54321;

// Another program's save: a new file renamed over the name.
void ReplaceOnDisk(const std::string& path, const std::string& text) {
  WriteFile(path + ".other", text);
  ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
}

// A link owned by another user; false where this user cannot make one (not root).
bool OtherUsersLink(const std::string& target, const std::string& link) {
  fs::create_symlink(target, link);
  return ::lchown(link.c_str(), kOtherUser, kOtherUser) == 0;
}

std::string KindOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device";
  return "other";
}

bool AnySaid(const ScriptedPrompt& p, const std::string& part) {
  for (const std::string& m : p.MessageTexts())
    if (m.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

// One table of cases against the one save unit. name is what the program
// saves to; "victim" is a file that must never change.
TEST(SaveUnit, ReplacesOnlyWhatWasReadAndFollowsOnlyTrustedLinks) {
  struct Row {
    const char* what;
    // Makes the folder's state as it was at the load; false skips the row
    // (something only root can make).
    std::function<bool(const TempDir&)> atLoad;
    // What happens on disk between the load and the save.
    std::function<void(const TempDir&)> meanwhile;
    bool saved;          // the save succeeds
    const char* nameIs;  // what stands at the name afterwards
    const char* target;  // the file that holds the saved text ("" when none)
    const char* kept;    // what the ".bak" beside the name holds ("" when none)
    // Where that ".bak" is: beside this file (a followed link's target) when given.
    const char* keptBeside = nullptr;
  };
  const auto sticky = [](const TempDir& d) {
    fs::create_directory(d.file("shared"));
    ::chmod(d.file("shared").c_str(), 01777);
  };
  const auto victim = [](const TempDir& d) { WriteFile(d.file("victim"), "victim"); };
  const Row rows[] = {
      {"a file read and saved",
       [](const TempDir& d) {
         WriteFile(d.file("name"), "read");
         return true;
       },
       nullptr, true, "file", "name", ""},
      {"replaced by another program before the save: kept as found",
       [](const TempDir& d) {
         WriteFile(d.file("name"), "read");
         return true;
       },
       [](const TempDir& d) { ReplaceOnDisk(d.file("name"), "theirs"); }, true, "file", "name", "theirs"},
      {"rewritten in place by another program (one inode, new content): kept as found",
       [](const TempDir& d) {
         WriteFile(d.file("name"), "read");
         return true;
       },
       [](const TempDir& d) { WriteFile(d.file("name"), "theirs"); }, true, "file", "name", "theirs"},
      {"nothing at the load, a file there at the save: kept", [](const TempDir&) { return true; },
       [](const TempDir& d) { WriteFile(d.file("name"), "theirs"); }, true, "file", "name", "theirs"},
      {"the user's own link: written where it points, the link stays",
       [](const TempDir& d) {
         WriteFile(d.file("season"), "read");
         fs::create_symlink("season", d.file("name"));
         return true;
       },
       nullptr, true, "link", "season", ""},
      {"own link whose target was away at the load and is back at the save",
       [](const TempDir& d) {
         fs::create_symlink(d.file("usb/log.spl"), d.file("name"));
         return true;
       },
       [](const TempDir& d) {
         fs::create_directory(d.file("usb"));
         WriteFile(d.file("usb/log.spl"), "season");
       },
       true, "link", "usb/log.spl", "season", "usb/log.spl"},
      {"another user's link in a sticky folder: the link is replaced, not its target",
       [&](const TempDir& d) {
         sticky(d);
         victim(d);
         return OtherUsersLink(d.file("victim"), d.file("shared/name"));
       },
       nullptr, true, "file", "shared/name", ""},
      {"another user's dangling link in a sticky folder whose target appears later",
       [&](const TempDir& d) {
         sticky(d);
         return OtherUsersLink(d.file("victim"), d.file("shared/name"));
       },
       victim, true, "file", "shared/name", ""},
      {"own link to another user's link in a sticky folder",
       [&](const TempDir& d) {
         sticky(d);
         victim(d);
         fs::create_symlink(d.file("shared/hop"), d.file("name"));
         return OtherUsersLink(d.file("victim"), d.file("shared/hop"));
       },
       nullptr, true, "link", "shared/hop", ""},
      {"another user's link in a group folder that is not sticky: followed, as the kernel does",
       [](const TempDir& d) {
         fs::create_directory(d.file("shared"));
         ::chmod(d.file("shared").c_str(), 0775);
         WriteFile(d.file("season"), "read");
         return OtherUsersLink(d.file("season"), d.file("shared/name"));
       },
       nullptr, true, "link", "season", ""},
      {"another user's link in a sticky folder of that user: followed, as the kernel does",
       [&](const TempDir& d) {
         sticky(d);
         WriteFile(d.file("season"), "read");
         return OtherUsersLink(d.file("season"), d.file("shared/name")) &&
                ::chown(d.file("shared").c_str(), kOtherUser, kOtherUser) == 0;
       },
       nullptr, true, "link", "season", ""},
      {"a name nobody noted with a file there: kept as found",
       [](const TempDir& d) {
         WriteFile(d.file("name"), "theirs");
         return true;
       },
       nullptr, true, "file", "name", "theirs"},
      {"another user's link in a folder nobody else can write: followed",
       [](const TempDir& d) {
         WriteFile(d.file("season"), "read");
         return OtherUsersLink(d.file("season"), d.file("name"));
       },
       nullptr, true, "link", "season", ""},
      {"own link to a FIFO: refused",
       [](const TempDir& d) {
         fs::create_symlink(d.file("fifo"), d.file("name"));
         return ::mkfifo(d.file("fifo").c_str(), 0644) == 0;
       },
       nullptr, false, "link", "", ""},
      {"own link to a device node: refused",
       [](const TempDir& d) {
         fs::create_symlink(d.file("dev"), d.file("name"));
         return ::mknod(d.file("dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       nullptr, false, "link", "", ""},
      {"a FIFO at the name: refused", [](const TempDir& d) { return ::mkfifo(d.file("name").c_str(), 0644) == 0; },
       nullptr, false, "fifo", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir d;
    if (!r.atLoad(d)) {
      EXPECT_NE(::geteuid(), 0u) << "root can make this case";
      continue;
    }
    const std::string name = d.file(fs::is_symlink(d.file("shared/name")) ? "shared/name" : "name");
    const struct stat none {};
    struct stat before = none;
    const bool fifo = KindOf(d.file("fifo")) == "fifo", dev = KindOf(d.file("dev")) == "device";
    ::lstat(name.c_str(), &before);
    if (std::string(r.what).find("nobody noted") == std::string::npos) tf::NoteFileRead(name);
    if (r.meanwhile) r.meanwhile(d);
    const bool targetWasLink = *r.target && KindOf(d.file(r.target)) == "link";
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    EXPECT_EQ(tf::SaveFileAtomic(name, "saved"), r.saved);
    EXPECT_EQ(KindOf(name), r.nameIs);
    if (*r.target) {
      EXPECT_EQ(ReadFile(d.file(r.target)), "saved");
    }
    EXPECT_EQ(ReadFile((r.keptBeside ? d.file(r.keptBeside) : name) + ".bak"), r.kept);
    if (*r.kept) {
      EXPECT_TRUE(AnySaid(prompts, "is kept as")) << testing::PrintToString(prompts.MessageTexts());
    }
    // A link replaced instead of followed is told.
    EXPECT_EQ(AnySaid(prompts, "link of another user"), targetWasLink && KindOf(d.file(r.target)) == "file");
    if (fs::exists(d.file("victim"))) {
      EXPECT_EQ(ReadFile(d.file("victim")), "victim");
    }
    if (!r.saved) {
      EXPECT_TRUE(AnySaid(prompts, "not a file: it is not written")) << testing::PrintToString(prompts.MessageTexts());
    }
    if (fifo) {
      EXPECT_EQ(KindOf(d.file("fifo")), "fifo");
    }
    if (dev) {
      EXPECT_EQ(KindOf(d.file("dev")), "device");
    }
  }
}

// After its own save the unit knows the file: a second save needs no copy.
TEST(SaveUnit, ItsOwnSavesAndDeletesAreWhatItLastWrote) {
  TempDir d;
  const std::string name = d.file("chart.CHT");
  ScriptedPrompt prompts;  // no message at all
  tf::NoteFileRead(name);
  ASSERT_TRUE(tf::SaveFileAtomic(name, "one"));
  ASSERT_TRUE(tf::SaveFileAtomic(name, "two"));
  ASSERT_TRUE(tf::DeleteFile(name));
  ASSERT_TRUE(tf::SaveFileAtomic(name, "three"));
  EXPECT_EQ(ReadFile(name), "three");
  EXPECT_FALSE(fs::exists(name + ".bak"));
}

// Another file at the name that cannot be kept is not written over.
TEST(SaveUnit, RefusesWhenTheFileFoundCannotBeKept) {
  TempDir d;
  const std::string name = d.file("log.spl");
  WriteFile(name, "read");
  tf::NoteFileRead(name);
  ReplaceOnDisk(name, std::string(4000, 's'));
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  {
    FileSizeLimit limit(100);
    EXPECT_FALSE(tf::SaveFileAtomic(name, "saved"));
  }
  EXPECT_EQ(ReadFile(name), std::string(4000, 's'));
  EXPECT_TRUE(AnySaid(prompts, "it is not written over"));
}

// The file found is kept once: a save that then fails (a full disk) and its
// retries make no second copy.
TEST(SaveUnit, KeepsTheFileFoundOnceOverFailedRetries) {
  TempDir d;
  const std::string name = d.file("route.WQD");
  WriteFile(name, "read");
  tf::NoteFileRead(name);
  ReplaceOnDisk(name, "theirs");
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  const std::string big(4000, 'x');
  {
    FileSizeLimit limit(100);
    EXPECT_FALSE(tf::SaveFileAtomic(name, big));
    EXPECT_FALSE(tf::SaveFileAtomic(name, big));
  }
  EXPECT_EQ(ReadFile(name), "theirs");
  EXPECT_TRUE(tf::SaveFileAtomic(name, big));
  EXPECT_EQ(ReadFile(name), big);
  EXPECT_EQ(ReadFile(name + ".bak"), "theirs");
  EXPECT_FALSE(fs::exists(name + ".bak2"));
}

// One row per writer: each goes through the unit, so that a file put at its
// name after the name was read is kept before the writer replaces it.
TEST(SaveUnit, EveryWriterGoesThroughTheUnit) {
  TempDir d;
  paths::SetProgramDir(d.path());
  struct Row {
    const char* writer;
    std::string file;
    std::function<bool()> write;
  };
  const std::string log = d.file("voyage.SPL"), data = d.file("trip.WQD"), chart = d.file("coast.CHT");
  const std::string track = d.file("trip.TRC");
  std::vector<Row> rows = {
      {"ship's log", log,
       [&] {
         TShipslogClass days(false, log);
         TLogNoteClass notes(false, log);
         return SaveShipsLog(days, notes);
       }},
      {"waypoints and routes", data,
       [&] {
         TWayPointClass points(false, data, 0);
         TRouteClass routes(false, data, 0);
         return SaveDataFile(data, points, routes);
       }},
      {"line chart", chart,
       [&] {
         ChartPoints = std::make_unique<TWayPointClass>(false, chart, 1);
         ChartLines = std::make_unique<TRouteClass>(false, chart, 1);
         LineChartFile = chart;
         LineChartOpen = true;
         const bool ok = SaveLineChart();
         LineChartOpen = false;
         LineChartFile.clear();
         ChartPoints.reset();
         ChartLines.reset();
         return ok;
       }},
      {"track", track, [&] { return TTrackPointClass(false, track).SaveToFile(); }},
      {"track GPX", d.file("trip.GPX"),
       [&] {
         TTrackPointClass(false, track).ExportGpx(d.file("trip.GPX"));
         return true;
       }},
      {"waypoint GPX", d.file("wp.gpx"),
       [&] {
         TWayPointClass(false, data, 0).ExportGpx(d.file("wp.gpx"), true);
         return true;
       }},
      {"polar", d.file("ZORVANT_polar.dat"),
       [&] {
         TPolarClass polar(false, d.file("ZORVANT_polar.dat"));
         return polar.SaveToFile();
       }},
      {"AIS log", d.file("ZORVANT_AIS.log"), [&] { return TAISClass(false, d.file("ZORVANT_AIS.log")).SaveToFile(); }},
      {"SQL script", d.file("x.sql"), [&] { return WriteSqlScript(d.file("x.sql"), "CREATE TABLE t (a INT);"); }},

      {"INI files (project, catalogue, server list)", d.file("p.gpr"),
       [&] {
         IniFile ini;
         ini.SetFileName(d.file("p.gpr"));
         ini.WriteString("projectdata", "name", "x");
         return ini.Save();
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.writer);
    tf::NoteFileRead(r.file);  // nothing there at the load
    WriteFile(r.file, "theirs");
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    EXPECT_TRUE(r.write());
    EXPECT_EQ(ReadFile(r.file + ".bak"), "theirs");
    EXPECT_NE(ReadFile(r.file), "theirs");
  }
  // INI files are read whole at their save and written back with every line
  // kept: the settings file found is what the save starts from.
  {
    WriteFile(OwnSettingsFile(), "[other]\r\ntheirs=1\r\n");
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    EXPECT_TRUE(WriteSettings());
    EXPECT_NE(ReadFile(OwnSettingsFile()).find("theirs=1"), std::string::npos);
  }
  // Another user's link at an INI file's name is replaced, not followed.
  WriteFile(d.file("victim"), "victim");
  fs::create_directory(d.file("sticky"));
  ::chmod(d.file("sticky").c_str(), 01777);
  fs::create_symlink(d.file("victim"), d.file("sticky/zorvant.ini"));
  if (::lchown(d.file("sticky/zorvant.ini").c_str(), kOtherUser, kOtherUser) == 0) {
    IniFile ini(d.file("sticky/zorvant.ini"));
    ini.WriteString("QL880", "x", "1");
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(d.file("victim")), "victim");
    EXPECT_EQ(KindOf(d.file("sticky/zorvant.ini")), "file");
  }
  paths::SetProgramDir("");
}

// A save of the bytes that are there writes nothing: the inode and the time
// stay, and a file nobody noted that holds them needs no copy.
TEST(SaveUnit, TheBytesThatAreThereAreNotWrittenAgain) {
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "noted" : "nobody noted");
    TempDir d;
    const std::string name = d.file("voyage.WQD");
    WriteFile(name, "same\r\n");
    if (noted) tf::NoteFileRead(name);
    struct stat before {}, after {};
    ::stat(name.c_str(), &before);
    ScriptedPrompt prompts;  // no message at all
    EXPECT_TRUE(tf::SaveFileAtomic(name, "same\r\n"));
    ::stat(name.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(name + ".bak"));
    // What stands there now is what the unit knows: the next save needs no copy.
    EXPECT_TRUE(tf::SaveFileAtomic(name, "other\r\n"));
    EXPECT_EQ(ReadFile(name), "other\r\n");
    EXPECT_FALSE(fs::exists(name + ".bak"));
  }
}

// One refusal, one box that names its cause: the caller's own box follows
// only a failure the unit did not tell.
TEST(SaveUnit, ARefusalGivesOneBox) {
  TempDir d;
  ASSERT_EQ(::mkfifo(d.file("pipe").c_str(), 0644), 0);
  fs::create_symlink(d.file("pipe"), d.file("route.gpx"));
  {
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    EXPECT_FALSE(WriteExportFile(d.file("route.gpx"), "gpx"));
    ASSERT_EQ(prompts.MessageTexts().size(), 1u) << testing::PrintToString(prompts.MessageTexts());
    EXPECT_TRUE(AnySaid(prompts, "which is a device or a pipe, not a file"));
  }
  {
    // A full disk is no refusal: the caller's box tells it.
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    FileSizeLimit limit(10);
    EXPECT_FALSE(WriteExportFile(d.file("wp.gpx"), std::string(4000, 'g')));
    EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{"Error writing " + d.file("wp.gpx") +
                                                               " to disk !\rNothing is exported."});
  }
}

// A load that lost records, then another instance's file at the name: the
// file found is kept once, as found, not once more as "read".
TEST(SaveUnit, ALossyLoadAndAFileFoundMakeOneCopy) {
  TempDir d;
  const std::string name = d.file("voyage.spl");
  WriteFile(name, "read");
  tf::NoteFileRead(name);
  ReplaceOnDisk(name, "theirs");
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  bool lost = true;
  EXPECT_TRUE(KeepFileAsRead(name, lost));
  EXPECT_TRUE(tf::SaveFileAtomic(name, "saved"));
  EXPECT_EQ(ReadFile(name + ".bak"), "theirs");
  EXPECT_FALSE(fs::exists(name + ".bak2"));
  EXPECT_EQ(prompts.MessageTexts().size(), 1u) << testing::PrintToString(prompts.MessageTexts());
}
