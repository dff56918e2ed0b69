// A load is no edit and a save replaces only what this program read or
// wrote: opening and closing a project leaves every file as it was, and no
// save replaces a file it did not read, whatever the caller did first, in
// another process, behind a link, on a medium re-mounted or write-protected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "WriteFailure.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

namespace fs = std::filesystem;

const char* const kCloseQuestion = "Are you sure, your current project will be stored \rand closed !";
// Accounts no one has here: the user of a child process and a crew mate.
constexpr uid_t kUser = 54321, kCrewMate = 54322;

struct RecordingView : ProjectView {
  void SetProjectStatus(const std::string&) override {}
  void SetChartStatus(const std::string&) override {}
  void EnableProjectItems(bool) override {}
  void EnableLineChartItems(bool) override {}
};

// What stands at a name: its bytes (a link's target text) and its inode.
struct Entry {
  bool link = false;
  std::string bytes;
  ino_t ino = 0;
  bool operator==(const Entry& o) const { return link == o.link && bytes == o.bytes && ino == o.ino; }
};

// Every name under folder (links not followed).
std::map<std::string, Entry> Snapshot(const std::string& folder) {
  std::map<std::string, Entry> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    const std::string p = it->path().string();
    if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    Entry e;
    e.link = S_ISLNK(st.st_mode);
    e.bytes = e.link ? fs::read_symlink(p, ec).string() : ReadFile(p);
    e.ino = st.st_ino;
    out[p.substr(folder.size())] = e;
  }
  return out;
}

std::string Changed(const std::map<std::string, Entry>& before, const std::map<std::string, Entry>& after) {
  std::string s;
  for (const auto& [name, e] : after) {
    const auto it = before.find(name);
    if (it == before.end()) s += " new:" + name;
    else if (!(it->second == e)) s += (it->second.bytes == e.bytes ? " inode:" : " bytes:") + name;
  }
  for (const auto& [name, e] : before)
    if (!after.count(name)) s += " gone:" + name;
  return s;
}

std::string WithLineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += end;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The reference project "voyage" (project, data, track, its GPX copy, line
// chart, ship's log with a note) in folder, with the given line ends.
void WriteProject(const std::string& folder, const std::string& end = "\r\n") {
  for (const char* f : {"voyage.gpr", "voyage.WQD", "voyage.TRC", "voyage.GPX", "coast.CHT"})
    WriteFile(folder + f, WithLineEnds(ReadFile(TestData(std::string("reference/project/") + f)), end));
  WriteFile(folder + "voyage.spl", WithLineEnds(ReadFile(TestData("reference/logbook/voyage.spl")), end));
}

// The result of a child's last step: code when the boxes shown are not the
// count expected (and then they go to standard error).
int Boxes(const ScriptedPrompt& p, size_t expected, int code) {
  if (p.MessageTexts().size() == expected) return 0;
  for (const std::string& m : p.MessageTexts()) std::fprintf(stderr, "box: %s\n", m.c_str());
  return code;
}

bool AnySaid(const ScriptedPrompt& p, const std::string& part) {
  for (const std::string& m : p.MessageTexts())
    if (m.find(part) != std::string::npos) return true;
  return false;
}

// Runs body in a child process; its result is the child's exit code (0 when
// all went as expected, else the number of the first failed step).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Runs a program with arguments; true when it ended with 0.
bool RunProgram(std::vector<std::string> args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// Mounts made in the calling (single-threaded) process stay in its own mount
// namespace: a plain one where the kernel allows it, else one in a user
// namespace of its own, where the caller is root over its own ids only (a
// tmpfs mount and a read-only re-mount are allowed there, a loop device and
// another user's files are not).
bool PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + uid + " 1") || !WriteText("/proc/self/gid_map", "0 " + gid + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// tools/test.sh sets it when run as root.
bool MountsRequired() {
  const char* required = std::getenv("ZORVANT_REQUIRE_MOUNTS");
  return required != nullptr && std::string(required) == "1";
}

// A test the machine cannot run skips, or fails where it must run.
#define SKIP_UNLESS_REQUIRED(why)                                           \
  do {                                                                      \
    if (MountsRequired()) FAIL() << why << " but ZORVANT_REQUIRE_MOUNTS=1"; \
    GTEST_SKIP() << why;                                                    \
  } while (false)

class OpenWritesNothing : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    MaxRoutePoints = 50;
    WorkingDir = dir.path();
    ChartDir = dir.file("charts/");
    SetProjectView(&view);
  }
  void TearDown() override {
    SetProjectView(nullptr);
    Reset();
    paths::SetProgramDir("");
  }
  static void Reset() {
    FreeGlobalStores();
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
    LastProjectFile.clear();
    CurrentProject = ProjectRec{};
    CurrentProject.name = "no name";
    CurrentProject.remark = "no remark";
  }
  // Opens the project in folder with its line chart and closes both again
  // (the project with Yes).
  static bool OpenAndClose(ScriptedPrompt& prompts, const std::string& folder) {
    WorkingDir = folder;
    LoadProject(folder + "voyage.gpr", false);
    if (!ProjectOpen || !LogbookDays || !LineChartOpen) return false;
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    return CloseProject() && CloseLineChart();
  }
  static void AddWaypoint() {
    TWayPointRec w;
    w.Number = CurrentWaypoints->MaxNumber() + 1;
    w.Data.Name = "NEW";
    w.Data.Pos = PositionRec{"5300.000", 'N', "00500.000", 'E'};
    CurrentWaypoints->Add(w);
  }
  static TTrackPointRec TrackPoint() {
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Pos = PositionRec{"5231.000", 'N', "00431.000", 'E'};
    p.TimeText = "130000";
    p.DateText = "01062024";
    return p;
  }
  static TShipslogRec Day(int32_t id) {
    TShipslogRec d;
    ClearShipslogRec(d);
    d.Id = id;
    dt::TryEncodeDate(2024, 6, 1, d.day);
    d.departure = "Vlieland";
    return d;
  }

  // The log behind the link home + "voyage.spl" is log, in another folder:
  // an open and a close write nothing; a save on a full disk fails with its box
  // naming the link and leaves the link, the log and the modified flag; a save
  // then writes the log through the link. Run in a child: the number of the
  // first step that failed, 0 when all held.
  static int LinkedLogSaves(const std::string& home, const std::string& log) {
    const std::string link = home + "voyage.spl";
    const std::string season = ReadFile(log);
    struct stat found {};
    if (season.empty() || ::stat(log.c_str(), &found) != 0) return 20;
    const auto logAsFound = [&] {
      struct stat now {};
      return fs::is_symlink(link) && ::stat(log.c_str(), &now) == 0 && now.st_ino == found.st_ino &&
             ReadFile(log) == season;
    };
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    if (!OpenAndClose(prompts, home)) return 21;
    if (!logAsFound()) return 22;
    LoadProject(home + "voyage.gpr", false);
    if (!LogbookDays || !LogbookNotes) return 23;
    LogbookDays->Add(Day(3));
    {
      FileSizeLimit full(season.size());
      if (SaveShipsLog(*LogbookDays, *LogbookNotes)) return 24;
    }
    if (!logAsFound() || !LogbookDays->Modified()) return 25;
    if (!AnySaid(prompts, "Shipslog : Write to disk error !\r" + link)) return Boxes(prompts, 0, 26);
    size_t names = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(log).parent_path())) ++names;
    if (names != 1) return 27;  // no temporary file left beside the log
    if (!SaveShipsLog(*LogbookDays, *LogbookNotes)) return 28;
    if (!fs::is_symlink(link) || ReadFile(log).find("\"Vlieland\"") == std::string::npos) return 29;
    return Boxes(prompts, 2, 30);  // the close question and the full disk
  }

  // The synced log in sync/, linked from the project folder home/ (which may
  // be another file system).
  static void LinkTheLog(const std::string& home, const std::string& sync) {
    WriteProject(home);
    WriteFile(sync + "voyage.spl", ReadFile(home + "voyage.spl"));
    fs::remove(home + "voyage.spl");
    fs::create_symlink(sync + "voyage.spl", home + "voyage.spl");
  }

  TempDir dir;
  RecordingView view;
};

// Open, close, and the settings written at the end of the program: whatever
// the line ends, and with the log behind the user's own link, no file
// changes its bytes or its inode and no file is added.
TEST_F(OpenWritesNothing, OpenAndCloseWithoutAnEditLeaveEveryFileAsItWas) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    for (const bool linkedLog : {false, true}) {
      SCOPED_TRACE(std::string(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF") + (linkedLog ? ", linked log" : ""));
      TempDir d;
      paths::SetProgramDir(d.file("program"));
      paths::ForceDirectories(d.file("program"));
      WriteProject(d.path(), end);
      if (linkedLog) {
        fs::create_directory(d.file("sync"));
        fs::rename(d.file("voyage.spl"), d.file("sync/voyage.spl"));
        fs::create_symlink("sync/voyage.spl", d.file("voyage.spl"));
      }
      {
        // The settings as the program writes them, then with these line ends.
        ScriptedPrompt quiet;
        quiet.AllowAnyMessage(true);
        ProjectOpen = false;
        ReadSettings();  // the defaults
        WorkingDir = d.path();
        ASSERT_TRUE(WriteSettings());
        WriteFile(OwnSettingsFile(), WithLineEnds(ReadFile(OwnSettingsFile()), end));
        ReadSettings();
      }
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);  // what a load says of lines it reads
      const auto before = Snapshot(d.path());
      EXPECT_TRUE(OpenAndClose(prompts, d.path()));
      EXPECT_TRUE(WriteSettings());
      EXPECT_EQ(Changed(before, Snapshot(d.path())), "");
      EXPECT_FALSE(AnySaid(prompts, "error")) << testing::PrintToString(prompts.MessageTexts());
      Reset();
    }
  }
}

// However the name came to be unnoted or noted, a file this program did not
// read or write is kept (".bak") before a save replaces it, and one it did is
// replaced without a copy or a box.
TEST_F(OpenWritesNothing, NoSaveReplacesAFileItDidNotReadOrWrite) {
  struct Row {
    const char* what;
    std::function<void(const TempDir&)> before;  // the folder before the save
    std::function<bool(const TempDir&)> save;
    const char* kept;   // the name whose ".bak" holds what was found ("" none)
    const char* found;  // what it holds
  };
  const auto openProject = [](const TempDir& d) {
    WriteProject(d.path());
    WorkingDir = d.path();
    LoadProject(d.file("voyage.gpr"), false);
  };
  const Row rows[] = {
      {"a name nobody noted: the data file of a store made without a load",
       [](const TempDir& d) { WriteFile(d.file("trip.WQD"), "theirs\r\n"); },
       [](const TempDir& d) {
         TWayPointClass points(false, d.file("trip.WQD"), 0);
         TRouteClass routes(false, d.file("trip.WQD"), 0);
         return SaveDataFile(d.file("trip.WQD"), points, routes);
       },
       "trip.WQD", "theirs\r\n"},
      {"a name nobody noted: a log bound to a store without a load",
       [](const TempDir& d) { WriteFile(d.file("season.spl"), "[SHIPSLOG] 0\r\n"); },
       [](const TempDir& d) {
         TShipslogClass days(false, d.file("season.spl"));
         TLogNoteClass notes(false, d.file("season.spl"));
         days.Add(Day(1));
         return SaveShipsLog(days, notes);
       },
       "season.spl", "[SHIPSLOG] 0\r\n"},
      {"the same bytes and time at another inode (a re-mount) after the open",
       [&](const TempDir& d) {
         openProject(d);
         struct stat st {};
         ::stat(d.file("voyage.WQD").c_str(), &st);
         WriteFile(d.file("copy"), ReadFile(d.file("voyage.WQD")));
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, d.file("copy").c_str(), times, 0);
         fs::rename(d.file("copy"), d.file("voyage.WQD"));
       },
       [](const TempDir&) {
         AddWaypoint();
         return SaveProject(true);
       },
       "", ""},
      {"a second instance only opened and closed the project",
       [&](const TempDir& d) {
         openProject(d);
         const int second = InChild([&] {
           Reset();
           ScriptedPrompt prompts;
           prompts.AllowAnyMessage(true);
           return OpenAndClose(prompts, d.path()) ? 0 : 1;
         });
         EXPECT_EQ(second, 0);
       },
       [](const TempDir&) {
         AddWaypoint();
         LogbookDays->Add(Day(3));
         return SaveProject(true) && SaveShipsLog(*LogbookDays, *LogbookNotes);
       },
       "", ""},
      {"the track's GPX copy over the user's own route file",
       [&](const TempDir& d) {
         openProject(d);
         WriteFile(d.file("voyage.GPX"), ReadFile(TestData("reference/routes.gpx")));
       },
       [](const TempDir&) { return CurrentTrack->Add(TrackPoint()) && SaveProject(true); },
       "voyage.GPX", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir d;
    {
      ScriptedPrompt loads;
      loads.AllowAnyMessage(true);
      r.before(d);
    }
    const std::string found = *r.kept ? ReadFile(d.file(r.kept)) : "";
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    EXPECT_TRUE(r.save(d));
    if (*r.kept) {
      EXPECT_EQ(ReadFile(d.file(std::string(r.kept) + ".bak")), r.found ? r.found : found);
      EXPECT_TRUE(AnySaid(prompts, "The file found is kept as")) << testing::PrintToString(prompts.MessageTexts());
    } else {
      EXPECT_TRUE(prompts.MessageTexts().empty()) << testing::PrintToString(prompts.MessageTexts());
      for (const auto& [name, e] : Snapshot(d.path())) EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
    }
    Reset();
  }
}

TEST_F(OpenWritesNothing, TheUsersOwnLogLinkStaysALink) {
  const std::string home = dir.file("home/"), sync = dir.file("sync/");
  fs::create_directories(home);
  fs::create_directories(sync);
  LinkTheLog(home, sync);
  EXPECT_EQ(InChild([&] { return LinkedLogSaves(home, sync + "voyage.spl"); }), 0);
}

// Lays folder open to this process as another user's: an idmapped mount of
// it over itself that shows every name there as owned by an id this
// process's user namespace does not map (a user namespace maps one id
// without a helper program, so no file of one's own can be another's
// otherwise). Needs a kernel whose tmpfs takes idmapped mounts.
bool ShowAsAnotherUsers(const std::string& folder) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t holder = ::fork();
  if (holder == 0) {
    char c = ::unshare(CLONE_NEWUSER) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 'n';
  (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  // The holder's id 7 is this namespace's only id: the files' owner is none.
  const std::string proc = "/proc/" + std::to_string(holder) + "/";
  bool ok = c == 'y' && WriteText((proc + "uid_map").c_str(), "7 0 1") &&
            WriteText((proc + "setgroups").c_str(), "deny") && WriteText((proc + "gid_map").c_str(), "7 0 1");
  const int ns = ok ? ::open((proc + "ns/user").c_str(), O_RDONLY | O_CLOEXEC) : -1;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  const int tree =
      ns < 0
          ? -1
          : static_cast<int>(::syscall(SYS_open_tree, AT_FDCWD, folder.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
  struct mount_attr attr {};
  attr.attr_set = MOUNT_ATTR_IDMAP;
  attr.userns_fd = static_cast<uint64_t>(ns);
  ok = tree >= 0 && ::syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &attr, sizeof attr) == 0 &&
       ::syscall(SYS_move_mount, tree, "", AT_FDCWD, folder.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
  if (tree >= 0) ::close(tree);
  if (ns >= 0) ::close(ns);
  return ok;
}

// A crew mate's link to the synced log, in a folder the user may read: the
// kernel follows it, and so does every save (it refuses only in sticky
// folders that others may write); the open writes nothing.
TEST_F(OpenWritesNothing, ACrewMatesLogLinkStaysALink) {
  const std::string home = dir.file("home/"), sync = dir.file("sync/");
  fs::create_directories(home);
  fs::create_directories(sync);
  const int result = InChild([&] {
    // In a user namespace of its own this process is root over its own id
    // only: the project folder a tmpfs, handed over once it holds the files.
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + uid + " 1") || !WriteText("/proc/self/gid_map", "0 " + gid + " 1") ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("home", home.c_str(), "tmpfs", 0, "mode=0775,size=4m") != 0)
      return 1;
    LinkTheLog(home, sync);
    if (!ShowAsAnotherUsers(home)) return 1;
    struct stat st {};
    if (::lstat((home + "voyage.spl").c_str(), &st) != 0 || st.st_uid == ::geteuid() || st.st_uid == 0) return 2;
    return LinkedLogSaves(home, sync + "voyage.spl");
  });
  if (result != 1) {
    EXPECT_EQ(result, 0);
    return;
  }
  // Without idmapped mounts another user's link is one whose owner was
  // changed, which a privileged process may do: the link is the crew
  // mate's, everything else the user's, and the user runs it.
  LinkTheLog(home, sync);
  const std::string link = home + "voyage.spl";
  if (::lchown(link.c_str(), kCrewMate, kCrewMate) != 0)
    SKIP_UNLESS_REQUIRED("no idmapped tmpfs mount, nor the right to give a link to another user");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.path() != link) ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0775), 0);
  EXPECT_EQ(InChild([&] {
              if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) return 1;
              return LinkedLogSaves(home, sync + "voyage.spl");
            }),
            0);
}

// A project on a card whose file system is read-only opens and closes with
// no error box.
TEST_F(OpenWritesNothing, AProjectOnAReadOnlyMediumOpensAndClosesWithoutABox) {
  const std::string card = dir.file("card/");
  fs::create_directories(card);
  const int result = InChild([&] {
    if (!PrivateMounts() || ::mount("card", card.c_str(), "tmpfs", 0, "size=4m") != 0) return 1;
    WriteProject(card);
    if (::mount(nullptr, card.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 2;
    // The card refuses every write, whoever asks.
    const int probe = ::open((card + "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (probe >= 0 || errno != EROFS) return 5;
    const int data = ::open((card + "voyage.WQD").c_str(), O_WRONLY | O_CLOEXEC);
    if (data >= 0 || errno != EROFS) return 6;
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    if (!OpenAndClose(prompts, card)) return Boxes(prompts, 0, 3);
    return Boxes(prompts, 1, 4);  // the close question only
  });
  if (result == 1) SKIP_UNLESS_REQUIRED("no private tmpfs mount on this machine");
  EXPECT_EQ(result, 0);
}

// The stick is pulled and plugged in again between the open and the save: a
// new device for every file, and the save says nothing and keeps no copy.
// The stick is an ext2 image, mounted each time on a loop device of its own
// (the inodes stay), or a tmpfs whose files are put back on a new one with
// their bytes and times (the inodes as that mount numbers them).
TEST_F(OpenWritesNothing, AReMountBetweenOpenAndSaveIsTheSameFiles) {
  const std::string image = dir.file("stick.img"), stick = dir.file("stick/");
  fs::create_directories(stick);
  ASSERT_TRUE(RunProgram({"truncate", "-s", "8M", image}));
  ASSERT_TRUE(RunProgram({"mke2fs", "-q", "-F", image}));
  // Each mount on a loop device of its own (the first stays attached), so
  // that the second mount has another device number.
  const auto mountImage = [&] {
    if (!RunProgram({"sh", "-c", "losetup -f --show " + image + " > " + dir.file("loop") + " 2>/dev/null"}))
      return false;
    const std::string device = ReadFile(dir.file("loop"));
    return ::mount(device.substr(0, device.find('\n')).c_str(), stick.c_str(), "ext2", 0, nullptr) == 0;
  };
  const auto mountTmpfs = [&](const std::string& at) {
    return ::mount("stick", at.c_str(), "tmpfs", 0, "size=8m") == 0;
  };
  // The stick's files with their bytes and times on a new tmpfs at spare
  // (made while the first is mounted, so that it has another device number).
  const std::string spare = dir.file("spare/");
  fs::create_directories(spare);
  const auto copyToSpare = [&] {
    if (!mountTmpfs(spare)) return false;
    for (const auto& e : fs::directory_iterator(stick)) {
      struct stat st {};
      if (!e.is_regular_file() || ::stat(e.path().c_str(), &st) != 0) continue;
      const std::string copy = spare + e.path().filename().string();
      WriteFile(copy, ReadFile(e.path().string()));
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (::utimensat(AT_FDCWD, copy.c_str(), times, 0) != 0) return false;
    }
    return true;
  };
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "ext2 on loop devices" : "tmpfs");
    const int result = InChild([&] {
      if (!PrivateMounts()) return 1;
      if (!(loop ? mountImage() : mountTmpfs(stick))) return 2;
      WriteProject(stick);
      ScriptedPrompt prompts;
      prompts.AllowAnyMessage(true);
      WorkingDir = stick;
      LoadProject(stick + "voyage.gpr", false);
      if (!ProjectOpen || !LogbookDays) return 3;
      struct stat was {}, now {};
      ::stat((stick + "voyage.WQD").c_str(), &was);
      if (!loop && !copyToSpare()) return 5;
      if (::umount(stick.c_str()) != 0) return 4;
      if (!(loop ? mountImage() : ::mount(spare.c_str(), stick.c_str(), nullptr, MS_MOVE, nullptr) == 0)) return 5;
      ::stat((stick + "voyage.WQD").c_str(), &now);
      if (now.st_dev == was.st_dev || now.st_size != was.st_size || now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
          now.st_mtim.tv_nsec != was.st_mtim.tv_nsec)
        return 6;
      AddWaypoint();
      LogbookDays->Add(Day(3));
      const bool saved = SaveProject(true) && SaveShipsLog(*LogbookDays, *LogbookNotes);
      const bool copies = fs::exists(stick + "voyage.WQD.bak") || fs::exists(stick + "voyage.spl.bak");
      ::umount(stick.c_str());
      if (!saved) return 7;
      if (copies) return 8;
      return Boxes(prompts, 0, 9);
    });
    if (loop) RunProgram({"sh", "-c", "losetup -j " + image + " -O NAME -n | xargs -r losetup -d"});
    if (result == 1) SKIP_UNLESS_REQUIRED("no private mount on this machine");
    // Loop devices need root outside any user namespace and a machine that
    // gives them; the tmpfs row proves the same on any machine that mounts.
    if (result == 2 && loop) {
      std::cerr << "note: no loop device mount here; the re-mount is shown by the tmpfs row only\n";
      continue;
    }
    EXPECT_EQ(result, 0);
  }
}

// New Project over a folder that holds only the data file of that name asks
// first; No leaves it, Yes replaces it as the user chose.
TEST_F(OpenWritesNothing, NewProjectOverALoneDataFileAsks) {
  const std::string data = ReadFile(TestData("reference/project/voyage.WQD"));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    TempDir d;
    WorkingDir = d.path();
    WriteFile(d.file("voyage.WQD"), data);
    ScriptedPrompt prompts;
    prompts.FileAnswer(true, d.file("voyage.GPR"));
    prompts.Expect(yes ? prompt::Answer::Yes : prompt::Answer::No, "Project already exists, overwrite ?");
    EXPECT_EQ(NewProject(), yes);
    EXPECT_EQ(prompts.Pending(), 0u);
    if (yes) {
      EXPECT_NE(ReadFile(d.file("voyage.WQD")), data);
      EXPECT_FALSE(fs::exists(d.file("voyage.WQD.bak")));
      prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
      EXPECT_TRUE(CloseProject());
    } else {
      EXPECT_EQ(ReadFile(d.file("voyage.WQD")), data);
      EXPECT_FALSE(fs::exists(d.file("voyage.GPR")));
    }
    Reset();
  }
}

// Save Track As asks about the GPX file beside the chosen name as it asks
// about the track file: No leaves the user's file, Yes replaces it.
TEST_F(OpenWritesNothing, SaveTrackAsAsksAboutItsGpxFile) {
  const std::string route = ReadFile(TestData("reference/routes.gpx"));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    TempDir d;
    WorkingDir = d.path();
    WriteFile(d.file("passage.GPX"), route);
    CurrentTrack = std::make_unique<TTrackPointClass>(false, d.file("voyage.TRC"));
    ASSERT_TRUE(CurrentTrack->Add(TrackPoint()));
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, "This will store the current TRACK data");
    prompts.FileAnswer(true, d.file("passage"));
    prompts.Expect(yes ? prompt::Answer::Yes : prompt::Answer::No, "File exists, over write it?");
    EXPECT_EQ(SaveTrackAs(), yes);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(ReadFile(d.file("passage.GPX")) == route, !yes);
    EXPECT_EQ(fs::exists(d.file("passage.TRC")), yes);
    EXPECT_FALSE(fs::exists(d.file("passage.GPX.bak")));
    Reset();
  }
}

}  // namespace
