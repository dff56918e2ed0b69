/*
 * Decides whether the user counts as an administrator by testing write access to two folders; root
 * passes outright, and an installed probe replaces the whole check.
 */
#include "unitIsAdmin.h"

#include <fcntl.h>
#include <unistd.h>

#include "Paths.h"

bool EffectiveUserCanWrite(const std::string& dir) {
  // AT_EACCESS tests the effective user id, the one geteuid gives below; creating files needs
  // search permission as well as write.
  return !dir.empty() && faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsAdminFor(unsigned userId, const std::string& programDir, const std::string& executableDir,
                const WriteProbe& canWrite) {
  if (userId == 0) return true;
  return !programDir.empty() && !executableDir.empty() && canWrite(programDir) && canWrite(executableDir);
}

bool IsUserAnAdminCompat() {
  return IsAdminFor(static_cast<unsigned>(geteuid()), paths::ProgramDir(), paths::ExecutableDir());
}

namespace {
AdminProbe installedProbe = nullptr;
}  // namespace

AdminProbe SetAdminProbe(AdminProbe probe) {
  AdminProbe previous = installedProbe;
  installedProbe = probe;
  return previous;
}

bool AdminRightsProbe() { return installedProbe != nullptr ? installedProbe() : IsUserAnAdminCompat(); }
