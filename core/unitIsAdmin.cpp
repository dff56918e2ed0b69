#include "unitIsAdmin.h"

#include <unistd.h>

#include "Paths.h"

namespace {

bool CanWrite(const std::string& dir) {
  return !dir.empty() && access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool IsAdminFor(unsigned userId, const std::string& programDir, const std::string& executableDir) {
  if (userId == 0) return true;
  return CanWrite(programDir) && CanWrite(executableDir);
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
