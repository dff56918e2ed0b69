// One table of cases for the program folder rule, run against Zorvant's copy
// and the converter's copy, so that the two cannot drift apart.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EnvValue.h"

namespace folderrule {

// One copy of the rule.
struct Rule {
  // The folder chosen from the environment; nothing is made.
  std::function<std::string()> choose;
  // Takes dir: its real path ending with "/", or "" with the reason (the
  // last line of the copy's message) in reason.
  std::function<std::string(const std::string& dir, std::string& reason)> take;
};

// The reason in a refusal: the text after the message's last line break.
inline std::string ReasonOf(const std::string& error) {
  const size_t at = error.find_last_of("\r\n");
  return at == std::string::npos ? error : error.substr(at + 1);
}

class Folder {
 public:
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zorvant-rule-XXXXXX").string();
    path_ = ::mkdtemp(t.data()) ? t : std::string();
    ::chmod(path_.c_str(), 0700);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes dir with mode; owner and group changed when not -1.
inline void MakeFolder(const std::string& dir, mode_t mode, uid_t owner = static_cast<uid_t>(-1),
                       gid_t group = static_cast<gid_t>(-1)) {
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), mode), 0) << dir;
  if (owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) {
    ASSERT_EQ(::chown(dir.c_str(), owner, group), 0) << dir;
  }
}

inline void ExpectRule(const Rule& rule) {
  Folder d;
  ASSERT_FALSE(d.path().empty());
  const std::string start = std::filesystem::current_path().string();
  std::filesystem::current_path(d.path());
  struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string userHome = std::string(pw->pw_dir) + (std::string(pw->pw_dir).back() == '/' ? "" : "/") +
                               ".local/share/zorvant/";
  const std::string home = d / "home";
  const std::string data = d / "data";
  const std::string own = d / "prog";
  // The choice from the environment.
  const struct {
    const char* name;
    const char* home;
    const char* programDir;
    const char* dataHome;
    std::string expected;
  } chosen[] = {
      {"neither set: the home's data folder", home.c_str(), nullptr, nullptr, home + "/.local/share/zorvant/"},
      {"empty XDG_DATA_HOME counts as unset", home.c_str(), nullptr, "", home + "/.local/share/zorvant/"},
      {"relative XDG_DATA_HOME is ignored", home.c_str(), nullptr, "rel/share", home + "/.local/share/zorvant/"},
      {"XDG_DATA_HOME", home.c_str(), nullptr, data.c_str(), data + "/zorvant/"},
      {"ZORVANT_PROGRAM_DIR wins", home.c_str(), own.c_str(), data.c_str(), own + "/"},
      {"relative ZORVANT_PROGRAM_DIR: against the start folder", home.c_str(), "mydata", nullptr, d / "mydata/"},
      {"HOME unset: the password database's home", nullptr, nullptr, nullptr, userHome},
      {"HOME empty: the password database's home", "", nullptr, nullptr, userHome},
      {"HOME relative: the password database's home", "somewhere", nullptr, nullptr, userHome},
  };
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.name);
    EnvValue h("HOME", c.home);
    EnvValue x("XDG_DATA_HOME", c.dataHome);
    EnvValue p("ZORVANT_PROGRAM_DIR", c.programDir);
    EXPECT_EQ(rule.choose(), c.expected);
    EXPECT_NE(rule.choose().rfind("/tmp/.local", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(home));
  EXPECT_FALSE(std::filesystem::exists(d / "mydata"));

  // Folders the user does not alone control are refused, and nothing is made
  // in them.
  const bool root = ::geteuid() == 0;
  MakeFolder(d / "open", 0777);
  MakeFolder(d / "sticky", 01777);
  MakeFolder(d / "shared", 0777);
  MakeFolder(d / "shared/mine", 0700);
  if (root) {
    MakeFolder(d / "foreign", 0755, 65534, 65534);
    // Group-writable, by a group that is not the user's own.
    MakeFolder(d / "group", 0770, static_cast<uid_t>(-1), 65534);
  }
  std::filesystem::create_directory_symlink(root ? d / "foreign" : std::string("/"), d / "link");
  struct Refused {
    const char* name;
    std::string dir;
    std::string reason;
  };
  std::vector<Refused> refused = {
      {"writable by others", d / "open", "other users can write to it"},
      {"sticky and writable by others, as /tmp/.local", d / "sticky", "other users can write to it"},
      {"inside a folder others can write", d / "shared/mine", "other users can replace it (" + (d / "shared") + ")"},
      {"to be made inside a folder others can write", d / "shared/new/zorvant",
       "other users can replace it (" + (d / "shared") + ")"},
      {"owned by another user", root ? d / "foreign" : "/", "it belongs to another user"},
      {"a link to another user's folder", d / "link", "it belongs to another user"},
  };
  if (root) refused.push_back({"group-writable by another group", d / "group", "other users can write to it"});
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(rule.take(c.dir, reason), "");
    EXPECT_EQ(reason, c.reason);
    if (c.dir != "/" && std::filesystem::is_directory(c.dir)) {
      EXPECT_TRUE(std::filesystem::is_empty(c.dir)) << c.dir;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(d / "shared/new"));

  // The user's own folder is taken, by its real path, and a missing one made.
  {
    std::string reason;
    MakeFolder(d / "mine", 0700);
    std::filesystem::create_directory_symlink(d / "mine", d / "minelink");
    EXPECT_EQ(rule.take(d / "minelink", reason), d / "mine/") << reason;
    EXPECT_EQ(rule.take(d / "made/zorvant", reason), d / "made/zorvant/") << reason;
    EXPECT_TRUE(std::filesystem::is_directory(d / "made/zorvant"));
    // A folder made is the user's alone; one that was there keeps its mode.
    struct stat st {};
    ASSERT_EQ(::stat((d / "made/zorvant").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    MakeFolder(d / "kept", 0755);
    EXPECT_EQ(rule.take(d / "kept", reason), d / "kept/") << reason;
    ASSERT_EQ(::stat((d / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
  std::filesystem::current_path(start);
}

}  // namespace folderrule
