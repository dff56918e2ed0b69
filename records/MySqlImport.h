// The main window's imports from the MySQL server: waypoints and routes, and
// track points, merged into the open project's stores.
#pragma once

#include <functional>

// Set by the main window: enables or disables its MySQL commands while an
// import runs.
extern std::function<void(bool enabled)> EnableMySqlCommands;

// "Import Waypoints and Routes from MySQL server".
void MySQL_WP_RTEClick();
// "Import TrackPoints from MySQL server".
void MySQL_TRCKClick();
