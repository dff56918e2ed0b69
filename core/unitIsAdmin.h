// Administrator check: the user may write the program folder and the folder
// of the executable, or is root.
#pragma once

#include <string>

// The rule itself, for any user id and pair of folders.
bool IsAdminFor(unsigned userId, const std::string& programDir, const std::string& executableDir);

// The current user runs with administrator rights.
bool IsUserAnAdminCompat();
