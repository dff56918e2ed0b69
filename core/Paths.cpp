/*
 * Chooses, creates and claims the folder the program works in, and takes path texts apart or joins
 * them. ProgramDirClaim::Take runs the whole sequence: pick the folder, check who controls it,
 * create it, lock it, change into it and store its path. The lock lives as long as the claim's
 * open descriptor. ProgramDir returns the stored path and works out the default only when none is
 * stored, so a folder chosen by the caller has to be set before the first file name is built.
 */
#include "Paths.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace paths {
namespace {
// Both are either empty, meaning not set, or end in a slash, so that a file name can be appended
// directly.
std::string g_programDir;
std::string g_executableDir;
}

std::string WithSlash(const std::string& dir) {
  // An empty folder stays empty; adding a slash would turn it into the root folder.
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return WithSlash(dir) + name;
}

std::string ExecutableDir() {
  if (!g_executableDir.empty()) return g_executableDir;
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  // readlink does not terminate the text, so its length must come from the returned count.
  std::string p(buf, static_cast<size_t>(n));
  return ExtractFilePath(p);
}

std::string ExecutableName() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "zorvant";
  return ExtractFileName(std::string(buf, static_cast<size_t>(n)));
}

bool IsWritableDir(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK) == 0;
}

bool ForceDirectories(const std::string& dir, unsigned mode) {
  if (dir.empty()) return false;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  struct stat st {};
  if (::stat(d.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = d.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Missing parents are created first and get the declaration's default mode; the caller's mode
    // applies to the last folder only.
    if (!ForceDirectories(d.substr(0, slash))) return false;
  }
  // Another process may create the folder between the stat and the mkdir, so EEXIST is no failure
  // here; the stat that follows decides whether it is a folder.
  if (::mkdir(d.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string CurrentFolder() {
  char buf[PATH_MAX + 1];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string UserName() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return "";
  return found->pw_name;
}

// HOME when it is an absolute path; else (a service, env -i) the password
// database's home of the user.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return "";
  return found->pw_dir;
}

// A group that holds the user alone: the user's private group (named after
// the user, no other members listed).
bool PrivateGroup(gid_t gid) {
  struct group gr {};
  struct group* found = nullptr;
  std::vector<char> buf(65536);
  // A failed lookup counts as not private, so OthersCanWrite then treats group write permission as
  // access by others.
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found || !found->gr_name) return false;
  const std::string user = UserName();
  if (user.empty() || user != found->gr_name) return false;
  for (char** m = found->gr_mem; m && *m; ++m)
    if (user != *m) return false;
  return true;
}

// Mode 0775 passes when the group is the user's private one, while 0777 counts as writable by
// others whatever the group.
bool OthersCanWrite(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !PrivateGroup(st.st_gid));
}

}  // namespace

std::string DefaultProgramDir() {
  if (const char* env = std::getenv("ZORVANT_PROGRAM_DIR"); env && *env) {
    // Relative to the folder the program was started in, before it changes
    // into the program folder.
    if (env[0] == '/') return WithSlash(env);
    const std::string start = CurrentFolder();
    // Started in /srv with the value "nav", this gives "/srv/nav/".
    return start.empty() ? std::string() : WithSlash(Join(start, env));
  }
  // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return WithSlash(data) + "zorvant/";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : WithSlash(home) + ".local/share/zorvant/";
}

namespace {
// "/a/b" gives "/a", and both "/a" and "/" give "/", so a loop that climbs with it ends at the
// root.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Why folder (a real path) and the folders above it let another user replace
// what lies in them ("" when they do not): each must be owned by the user or
// root and be writable by others only when sticky.
std::string ChainProblem(std::string folder) {
  for (;;) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "it is not a folder";
    const bool ownerOk = st.st_uid == ::geteuid() || st.st_uid == 0;
    // In a sticky folder only the owner of an entry, the owner of the folder or root can rename or
    // remove the entry. A root-owned /tmp with mode 1777 therefore passes, while the same folder
    // with mode 0777 does not.
    if (!ownerOk || (OthersCanWrite(st) && (st.st_mode & S_ISVTX) == 0))
      return "other users can replace it (" + folder + ")";
    if (folder == "/") return "";
    folder = ParentOf(folder);
  }
}
}  // namespace

// The folder itself is held to stricter rules than those above it: root as owner is not accepted,
// and the sticky bit does not excuse write access by others. Links are resolved before the climb,
// so the parents checked are those of the real location.
std::string ProgramDirProblem(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (OthersCanWrite(st)) return "other users can write to it";
  char real[PATH_MAX + 1];
  if (!::realpath(dir.c_str(), real)) return "it is not a folder";
  const std::string folder = real;
  return folder == "/" ? "" : ChainProblem(ParentOf(folder));
}

ProgramDirClaim::~ProgramDirClaim() { Release(); }

void ProgramDirClaim::Release() {
  if (fd_ >= 0) ::close(fd_);  // ends the lock
  // Resetting the number keeps a second Release, such as the destructor's, from closing a
  // descriptor that has since been reused.
  fd_ = -1;
}

bool ProgramDirClaim::Take(std::string& error, const std::string& dir) {
  error.clear();
  // The earlier lock has to go first: flock treats a second open of the same file as a rival, even
  // within one process. A failed Take thus leaves the claim holding nothing.
  Release();
  const std::string chosen = dir.empty() ? DefaultProgramDir() : WithSlash(dir);
  if (chosen.empty()) {
    error = "Cannot create : the program folder, the user has no home folder";
    return false;
  }
  // Nothing is made inside a folder that other users control.
  std::string existing = chosen;
  while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
  struct stat st {};
  while (existing.size() > 1 && ::stat(existing.c_str(), &st) != 0) existing = ParentOf(existing);
  char realExisting[PATH_MAX + 1];
  // For "/a/b/c/" where only "/a" exists, the chain is checked from "/a" upwards before anything
  // is created. A folder that already exists is left to ProgramDirProblem below.
  if (::stat(chosen.c_str(), &st) != 0 && ::realpath(existing.c_str(), realExisting)) {
    if (const std::string problem = ChainProblem(realExisting); !problem.empty()) {
      error = "Cannot use the program folder : " + chosen + "\r" + problem;
      return false;
    }
  }
  // Made for the user alone: it holds the projects, the log and the settings.
  if (!ForceDirectories(chosen, 0700)) {
    error = "Cannot create : " + chosen;
    return false;
  }
  if (const std::string problem = ProgramDirProblem(chosen); !problem.empty()) {
    error = "Cannot use the program folder : " + chosen + "\r" + problem;
    return false;
  }
  char real[PATH_MAX + 1];
  if (!::realpath(chosen.c_str(), real)) {
    error = "Cannot create : " + chosen;
    return false;
  }
  const std::string folder = WithSlash(real);
  const std::string lockFile = folder + "zorvant.lock";
  // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
  // lock beyond this process. O_NOFOLLOW makes the open fail when the lock's name is a symbolic
  // link.
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "Cannot create : " + lockFile;
    return false;
  }
  // LOCK_NB makes a second instance fail at once instead of waiting for the first one to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    error = "ZORVANT already runs with the program folder :\r" + folder;
    return false;
  }
  if (::chdir(folder.c_str()) != 0) {
    ::close(fd);
    error = "Cannot create : " + folder;
    return false;
  }
  // The claim takes over the descriptor only after the last step that can fail; until then each
  // error path closes it itself.
  fd_ = fd;
  SetProgramDir(folder);
  return true;
}

std::string ProgramDir() {
  if (!g_programDir.empty()) return g_programDir;
  const std::string dir = DefaultProgramDir();
  ForceDirectories(dir, 0700);
  g_programDir = dir;
  return g_programDir;
}

// An empty dir clears the stored path, and the next ProgramDir call works out the default again.
void SetProgramDir(const std::string& dir) { g_programDir = dir.empty() ? "" : WithSlash(dir); }

void SetExecutableDir(const std::string& dir) { g_executableDir = dir.empty() ? "" : WithSlash(dir); }

std::string ProgramOrShippedFile(const std::string& name) {
  const std::string own = ProgramDir() + name;
  struct stat st {};
  // A regular file in the program folder takes precedence over the one beside the executable; the
  // latter path is returned without a check that it exists.
  if (::stat(own.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return own;
  return ExecutableDir() + name;
}

std::string ManualFile() { return ExecutableDir() + "MANUAL ZORVANT.pdf"; }

std::string WindowsDir() { return ""; }

std::string ExtractFilePath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  // The dot belongs to the extension: "a.tar.gz" gives ".gz", and ".profile" is all extension.
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: "/a.d/file" gets ext appended rather than being cut at
  // "/a".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string WithExt(const std::string& path, const std::string& ext) {
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  // Case is ignored for ASCII letters, so "CHART.TXT" stays as it is when ".txt" is asked for.
  if (upper(ExtractFileExt(path)) == upper(ext)) return path;
  return ChangeFileExt(path, ext);
}

}  // namespace paths
