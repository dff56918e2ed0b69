// Administrator check: the user may write the program folder and the folder
// of the executable, or is root.
#pragma once

#include <string>

// The rule itself, for any user id and pair of folders.
bool IsAdminFor(unsigned userId, const std::string& programDir, const std::string& executableDir);

// The current user runs with administrator rights.
bool IsUserAnAdminCompat();

// The answer the version check acts on: IsUserAnAdminCompat unless a probe
// is installed (tests run as root and install their own).
using AdminProbe = bool (*)();
// Installs probe (nullptr restores the real check); returns the previous one.
AdminProbe SetAdminProbe(AdminProbe probe);
bool AdminRightsProbe();
