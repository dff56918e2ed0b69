/*
 * Chooses the folder for the program's files, makes it when missing, and refuses it when its owner
 * or write permissions, or those of the folders above it, break the rule. TakeProgramFolder drives
 * the rest: it takes the caller's folder or the environment's choice, checks the nearest existing
 * ancestor, creates what is missing, checks the result and returns its resolved path. The helpers
 * report failure as an empty path, false or a reason text, and an empty reason means no objection.
 * Nothing is kept between calls.
 */
#include "decoder/ProgramFolder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace aeolyx {
namespace {

// An empty path stays empty, because it means "no folder" here and a slash would turn it into the
// root.
std::string WithSlash(const std::string& d) { return d.empty() || d.back() == '/' ? d : d + "/"; }

// Works on the text alone: "/a/b" gives "/a" and "/a" gives "/", so repeated calls on an absolute
// path end at the root.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string CurrentFolder() {
  char buf[PATH_MAX + 1];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // The lookup returns 0 even when the user has no entry, so found must be tested as well.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return "";
  return found->pw_dir;
}

// The user's private group: named after the user, no other member listed.
bool PrivateGroup(gid_t gid) {
  // One buffer serves both lookups: the first 16384 bytes hold the user's strings, the rest the
  // group's. A failed lookup counts as not private, so group write access is then refused.
  std::vector<char> buf(65536);
  struct passwd pw {};
  struct passwd* user = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), 16384, &user) != 0 || !user || !user->pw_name) return false;
  const std::string name = user->pw_name;
  struct group gr {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &gr, buf.data() + 16384, buf.size() - 16384, &found) != 0 || !found || !found->gr_name)
    return false;
  if (name != found->gr_name) return false;
  for (char** m = found->gr_mem; m && *m; ++m)
    if (name != *m) return false;
  return true;
}

bool OthersCanWrite(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !PrivateGroup(st.st_gid));
}

// Climbs by text, so folder must already be a resolved absolute path. A sticky folder may be
// writable by others, since there they cannot rename or remove entries they do not own.
std::string ChainProblem(std::string folder) {
  for (;;) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "it is not a folder";
    const bool ownerOk = st.st_uid == ::geteuid() || st.st_uid == 0;
    if (!ownerOk || (OthersCanWrite(st) && (st.st_mode & S_ISVTX) == 0))
      return "other users can replace it (" + folder + ")";
    if (folder == "/") return "";
    folder = ParentOf(folder);
  }
}

// The real path of an existing path; "" when there is none.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX + 1];
  return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// The folder itself is made mode (its parents 0755).
bool MakeFolders(const std::string& dir, mode_t mode) {
  // With a trailing slash left on, ParentOf("/a/b/") would give "/a/b" itself instead of "/a".
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  struct stat st {};
  if (::stat(d.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (d.rfind('/') != std::string::npos && d.rfind('/') > 0 && !MakeFolders(ParentOf(d), 0755)) return false;
  // EEXIST is accepted because another process may have made the folder since the stat above; the
  // last line confirms that it is a folder.
  if (::mkdir(d.c_str(), mode) != 0 && errno != EEXIST) return false;
  return ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DefaultProgramFolder() {
  if (const char* env = std::getenv("ZORVANT_PROGRAM_DIR"); env && *env) {
    if (env[0] == '/') return WithSlash(env);
    const std::string start = CurrentFolder();
    return start.empty() ? std::string() : WithSlash(start) + WithSlash(env);
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return WithSlash(data) + "zorvant/";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : WithSlash(home) + ".local/share/zorvant/";
}

std::string ProgramFolderProblem(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (OthersCanWrite(st)) return "other users can write to it";
  // Symbolic links are resolved first, so the chain checked is the one above the real folder, not
  // above the link.
  const std::string folder = RealPath(dir);
  if (folder.empty()) return "it is not a folder";
  return folder == "/" ? "" : ChainProblem(ParentOf(folder));
}

std::string TakeProgramFolder(std::string& error, const std::string& dir) {
  error.clear();
  const std::string chosen = dir.empty() ? DefaultProgramFolder() : WithSlash(dir);
  if (chosen.empty()) {
    error = "Cannot create : the program folder, the user has no home folder";
    return "";
  }
  // Nothing is made inside a folder that other users control.
  struct stat st {};
  // Climbs to the nearest existing ancestor and checks it before anything is made. If
  // /home/u/.local is missing, the check covers /home/u, /home and the root.
  if (::stat(chosen.c_str(), &st) != 0) {
    std::string existing = chosen;
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    while (existing.size() > 1 && ::stat(existing.c_str(), &st) != 0) existing = ParentOf(existing);
    if (const std::string real = RealPath(existing); !real.empty()) {
      if (const std::string problem = ChainProblem(real); !problem.empty()) {
        error = "Cannot use the program folder : " + chosen + "\n" + problem;
        return "";
      }
    }
  }
  if (!MakeFolders(chosen, 0700)) {
    error = "Cannot create : " + chosen;
    return "";
  }
  // This also covers a folder that already existed, for which the ancestor check was skipped.
  if (const std::string problem = ProgramFolderProblem(chosen); !problem.empty()) {
    error = "Cannot use the program folder : " + chosen + "\n" + problem;
    return "";
  }
  const std::string real = RealPath(chosen);
  if (real.empty()) {
    error = "Cannot create : " + chosen;
    return "";
  }
  return WithSlash(real);
}

}  // namespace aeolyx
