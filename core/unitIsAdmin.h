// Administrator check: the user may write the program folder and the folder
// of the executable, or is root.
#pragma once

#include <functional>
#include <string>

// The effective user may create files in the folder.
bool EffectiveUserCanWrite(const std::string& dir);

using WriteProbe = std::function<bool(const std::string& dir)>;
// The rule itself, for any user id and pair of folders; the write test is
// the probe given.
bool IsAdminFor(unsigned userId, const std::string& programDir, const std::string& executableDir,
                const WriteProbe& canWrite = EffectiveUserCanWrite);

// The current user runs with administrator rights.
bool IsUserAnAdminCompat();

// The answer the version check acts on: IsUserAnAdminCompat unless a probe
// is installed (tests run as root and install their own).
using AdminProbe = bool (*)();
// Installs probe (nullptr restores the real check); returns the previous one.
AdminProbe SetAdminProbe(AdminProbe probe);
bool AdminRightsProbe();
