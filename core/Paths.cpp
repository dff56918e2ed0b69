#include "Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace paths {
namespace {
std::string g_programDir;
std::string g_executableDir;
}

std::string WithSlash(const std::string& dir) {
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

bool ForceDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  struct stat st {};
  if (::stat(d.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = d.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (!ForceDirectories(d.substr(0, slash))) return false;
  }
  if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DefaultProgramDir() {
  if (const char* env = std::getenv("ZORVANT_PROGRAM_DIR"); env && *env) return WithSlash(env);
  // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return WithSlash(data) + "zorvant/";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/zorvant/";
}

std::string ProgramDir() {
  if (!g_programDir.empty()) return g_programDir;
  const std::string dir = DefaultProgramDir();
  ForceDirectories(dir);
  g_programDir = dir;
  return g_programDir;
}

void SetProgramDir(const std::string& dir) { g_programDir = dir.empty() ? "" : WithSlash(dir); }

void SetExecutableDir(const std::string& dir) { g_executableDir = dir.empty() ? "" : WithSlash(dir); }

std::string ProgramOrShippedFile(const std::string& name) {
  const std::string own = ProgramDir() + name;
  struct stat st {};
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
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace paths
