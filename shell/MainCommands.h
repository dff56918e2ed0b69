// The main window's menu tree and command line as tables, and the plain
// routines its commands use: file names for exports, the line chart caption,
// the sibling programs and the "-i" version information file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One menu: its object name, caption and the menu it hangs in ("" = menu bar).
struct MenuDef {
  const char* Name;
  const char* Caption;
  const char* Parent;
};

// One command: the menu it lives in, its caption, the handler its QAction is
// named after, and its hint ("" = none).
struct CommandRow {
  const char* Menu;
  const char* Caption;
  const char* Handler;
  const char* Hint;
};

// The menus in the order they are created; a submenu appears in its parent
// where its first command row stands.
const std::vector<MenuDef>& MainMenus();
// Every command in menu order.
const std::vector<CommandRow>& MainCommandRows();
// The row of a handler, or null.
const CommandRow* FindCommandRow(const std::string& handler);

// The five menus that EnableMenus switches.
extern const char* const MainMenuNames[5];

// Commands that need an open project or an open line chart.
extern const char* const ProjectCommandNames[3];
extern const char* const LineChartCommandNames[3];

// The handler a project's start-up action runs ("" for none). Actions 5 and 6
// are taken only at start-up.
std::string StartupActionHandler(int32_t action);

// Command-line options, compared exactly (case matters).
enum class CommandLineOption { TestMode, Manual, About, VersionInfo };
struct CommandLineRow {
  const char* Text;
  CommandLineOption Option;
};
const std::vector<CommandLineRow>& CommandLineOptions();
// The options among the arguments, in order; other arguments are skipped.
std::vector<CommandLineOption> ParseCommandLine(const std::vector<std::string>& args);

// The name a marked-data export writes to: filter 1 ASCII (".TXT"), 2 GPX
// (".GPX"), 3 SQL (".sql"), the extension appended unless the name already
// ends in it (compared in upper case).
std::string ExportFileName(const std::string& name, int filterIndex);
// The name with ext appended unless it already ends in it (upper case compare).
std::string WithExtension(const std::string& name, const std::string& ext);

// The line chart window's caption text.
std::string LineChartCaption(bool projectOpen, const std::string& projectFile, const std::string& chartFile);

// The sibling programs beside the program folder's parent.
std::string ParentFolder(const std::string& programDir);
std::string WaterDepthProgram(const std::string& programDir);
std::string WaterDepthFolder(const std::string& programDir);
std::string NavtexProgram(const std::string& programDir);

// The text of "current_version.ini".
std::string VersionInfoText(const std::string& progSize);
// "-i": copies executable to programDir + "_$zorvant", takes its size, deletes
// the copy and writes programDir + "current_version.ini". True when the file
// was stored (the caller then ends the program with exit code 0).
bool WriteVersionInfo(const std::string& executable, const std::string& programDir);
std::string VersionInfoMessage();

// The GRIB label: due when a forecast with records is loaded; its hint.
bool GribLabelDue();
std::string GribLabelHint();

// The close question's lines for what changed, in the question's order.
std::vector<std::string> ChangedDataItems();
std::string CloseQuestionText(const std::vector<std::string>& items);
