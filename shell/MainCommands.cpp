/*
 * Holds the menu tree and the command line as static tables, and computes the texts and paths that
 * the commands show or use. The main window builds its menus from MainMenus and MainCommandRows
 * and finds commands again by handler name, so the names in the tables and in the name arrays must
 * agree. The lower part reads the global data stores: ChangedDataItems collects what is unsaved
 * and CloseQuestionText turns that list into the question asked at closing. The stores may be
 * null, so each is tested before use.
 */
#include "MainCommands.h"

#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/dd_grib.h"

namespace {

// Changes ASCII letters and leaves other bytes alone, so the result does not depend on the locale
// and multi-byte characters stay whole.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Cuts at the first point, not the last: "north.v2.x" gives "north". Without a point, find returns
// npos and substr keeps the whole name.
std::string UpToFirstPoint(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

// These are the menus with an empty Parent in MainMenus; the submenus hang inside them and need no
// entry. EnableMenus uses each looked-up menu without a null test, so a name that is not in
// MainMenus would crash it.
const char* const MainMenuNames[5] = {"Files1", "DataandMap1", "Options1", "LineDrawnMap1", "Help1"};
// Each name here and in the next array must be a Handler in MainCommandRows, because the main
// window uses the action it finds without a null test.
const char* const ProjectCommandNames[3] = {"Database1Click", "CompareData1Click", "ProjectData1Click"};
const char* const LineChartCommandNames[3] = {"ChartData1Click", "Chart1Click", "ImportLINESfromGoogleEarthKML1Click"};

// Built at the first call and kept until the program ends, so references and pointers into the
// table stay valid. In the captions "&&" shows one ampersand, while a single "&" marks the
// shortcut letter, as in "&Files".
const std::vector<MenuDef>& MainMenus() {
  static const std::vector<MenuDef> menus = {
      {"Files1", "&Files", ""},
      {"DataandMap1", "Data and Map", ""},
      {"WAYPOINTROUTEData1", "WAYPOINT && ROUTE Data", "DataandMap1"},
      {"ImportExport1", "Import / Export", "DataandMap1"},
      {"TRACKData1", "TRACK Data", "DataandMap1"},
      {"GRIBData1", "GRIB Data", "DataandMap1"},
      {"ShipsLog1", "Ships Log", "DataandMap1"},
      {"Options1", "Options", ""},
      {"LineDrawnMap1", "Line Drawn Map", ""},
      {"Help1", "Help", ""},
  };
  return menus;
}

// The order of the rows is the order on screen, and the first row of a submenu fixes where that
// submenu stands. A Handler must be unique, since the main window keys its commands by it and a
// second row of the same name would replace the first one's action.
const std::vector<CommandRow>& MainCommandRows() {
  static const std::vector<CommandRow> rows = {
      {"Files1", "New Project", "MNewClick", ""},
      {"Files1", "Open", "MOpenClick", ""},
      {"Files1", "Save", "MSaveClick", ""},
      {"Files1", "Project Data", "ProjectData1Click", ""},
      {"Files1", "E&xit", "MExitClick", ""},
      {"DataandMap1", "Show Map", "BitMapChart1Click", ""},
      {"DataandMap1", "Map set  available", "Mapset1Click", ""},
      {"WAYPOINTROUTEData1", "Waypoints and Routes", "Database1Click", ""},
      {"WAYPOINTROUTEData1", "Recieve from GPS", "MRecieveClick", ""},
      {"ImportExport1", "Import data (ASCII or GPX)", "importWaypointsASCII1Click", "WAYPOINTS and ROUTES only"},
      {"ImportExport1", "Import ROUTE from Google Earth (KML)", "ImportKMLfromGoogle1Click", ""},
      {"ImportExport1", "Export marked data (ASCII, GPX or MYSQL) ", "exportWaypointsASCII1Click",
       "WAYPOINTS and ROUTES only"},
      {"ImportExport1", "Export all data to a MySQL dump", "ExportMySQLscript1Click", ""},
      {"ImportExport1", "Import Waypoints and Routes from MySQL server", "MySQL_WP_RTEClick", ""},
      {"ImportExport1", "Compare Data", "CompareData1Click", ""},
      {"DataandMap1", "AIS Data", "AISdata1Click", ""},
      {"TRACKData1", "Show current data", "Show1Click", ""},
      {"TRACKData1", "Save TRACK as ..", "SaveTrackClick", ""},
      {"TRACKData1", "Export to a MySQL dump", "MYSQLexport1Click", ""},
      {"TRACKData1", "Load TRACK from ..", "LoadTrackClick", ""},
      {"TRACKData1", "Import TrackPoints from MySQL server", "MySQL_TRCKClick", ""},
      {"TRACKData1", "Clear TRACK data", "ClearTRACKdata1Click", ""},
      {"DataandMap1", "POLAR Data", "POLARData1Click", ""},
      {"GRIBData1", "Show current data", "Showcurrentdata1Click", ""},
      {"GRIBData1", "Load GRIB file", "LoadGRIBfile1Click", ""},
      {"GRIBData1", "Clear GRIB data", "Cleardatafiles1Click", ""},
      {"DataandMap1", "SAIL plan", "SAILplan1Click", ""},
      {"ShipsLog1", "Show local data", "ShowLocalShipsLogClick", ""},
      {"ShipsLog1", "MySQL server data", "MySQLserver1Click", ""},
      {"ShipsLog1", "Import", "Import2Click", ""},
      {"ShipsLog1", "Export", "Export1Click", ""},
      {"ShipsLog1", "Delete All", "DeleteAll1Click", ""},
      {"Options1", "AIS && GPS connection", "Communication1Click", ""},
      {"Options1", "Settings", "Settings1Click", ""},
      {"Options1", "Set Alarm", "SetAlarm1Click", ""},
      {"Options1", "test GPS sentences", "test21Click", ""},
      {"Options1", "test alarm", "MTestAlarmClick", ""},
      {"Options1", "Water Depth", "MWaterDepthClick", ""},
      {"Options1", "NAVTEX", "MNAVTEXClick", ""},
      {"LineDrawnMap1", "Show Line Drawn Map", "Chart1Click", ""},
      {"LineDrawnMap1", "New Line Map", "MNewChartClick", ""},
      {"LineDrawnMap1", "Points and Lines", "ChartData1Click", ""},
      {"LineDrawnMap1", "Import LINES from Google Earth (KML)", "ImportLINESfromGoogleEarthKML1Click", ""},
      {"Help1", "Manual", "MManualClick", ""},
      {"Help1", "About", "MAboutClick", ""},
  };
  return rows;
}

// The returned pointer leads into the static table, so the caller must not delete it.
const CommandRow* FindCommandRow(const std::string& handler) {
  for (const CommandRow& r : MainCommandRows())
    if (handler == r.Handler) return &r;
  return nullptr;
}

// The action number is the index into the handlers: 0 gives "MRecieveClick", 4 gives
// "BitMapChart1Click" and 6 gives "AISdata1Click".
std::string StartupActionHandler(int32_t action) {
  static const char* const handlers[] = {"MRecieveClick", "Database1Click",    "ChartData1Click",
                                         "Chart1Click",   "BitMapChart1Click", "ShowLocalShipsLogClick",
                                         "AISdata1Click"};
  // The limit 6 is the last index of the array and has to grow with it; -1 or 7 gives the empty
  // string.
  if (action < 0 || action > 6) return "";
  return handlers[action];
}

const std::vector<CommandLineRow>& CommandLineOptions() {
  static const std::vector<CommandLineRow> rows = {
      {"-t", CommandLineOption::TestMode},
      {"-h", CommandLineOption::Manual},
      {"-info", CommandLineOption::About},
      {"-i", CommandLineOption::VersionInfo},
  };
  return rows;
}

// Whole arguments are compared, so "-info" is not also taken as "-i", and "-T" matches nothing. An
// option given twice appears twice in the result.
std::vector<CommandLineOption> ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<CommandLineOption> out;
  for (const std::string& a : args)
    for (const CommandLineRow& r : CommandLineOptions())
      if (a == r.Text) out.push_back(r.Option);
  return out;
}

// With ext ".TXT", "a.txt" comes back unchanged, with its own spelling, while "a.gpx" becomes
// "a.gpx.TXT": another extension is kept, not replaced.
std::string WithExtension(const std::string& name, const std::string& ext) {
  const std::string u = Upper(name), e = Upper(ext);
  // The size test has to come first, because the subtraction of unsigned sizes would wrap for a
  // name shorter than the extension.
  if (u.size() >= e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0) return name;
  return name + ext;
}

std::string ExportFileName(const std::string& name, int filterIndex) {
  switch (filterIndex) {
    case 1: return WithExtension(name, ".TXT");
    case 3: return WithExtension(name, ".sql");
    // Any filter index other than 1 and 3 counts as GPX, so an unexpected value still gives a
    // usable name.
    default: return WithExtension(name, ".GPX");
  }
}

// An open project "tour.a" and a chart "north.b" give "project: tour   chart: north"; without a
// project the text is just "chart: north".
std::string LineChartCaption(bool projectOpen, const std::string& projectFile, const std::string& chartFile) {
  std::string text;
  if (projectOpen) text = "project: " + UpToFirstPoint(paths::ExtractFileName(projectFile)) + "   ";
  return text + "chart: " + UpToFirstPoint(paths::ExtractFileName(chartFile));
}

// "/opt/app/bin/" gives "/opt/app/". The closing slash goes first, so that rfind finds the slash
// before the last folder name. When no slash is left, as for "/", the result is empty.
std::string ParentFolder(const std::string& programDir) {
  std::string dir = paths::WithSlash(programDir);
  dir.pop_back();
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

// A program folder "/opt/app/bin/" leads to "/opt/app/Sondrel/", a folder next to "bin".
std::string WaterDepthFolder(const std::string& programDir) { return ParentFolder(programDir) + "Sondrel/"; }
std::string WaterDepthProgram(const std::string& programDir) { return WaterDepthFolder(programDir) + "Sondrel"; }
std::string NavtexProgram(const std::string& programDir) { return ParentFolder(programDir) + "Qui-llon/Quillon"; }

std::string VersionInfoText(const std::string& progSize) {
  tf::TextWriter w;
  w.WriteLine("[zorvant]");
  w.WriteLine("version=" + ProgramVersionText);
  w.WriteLine("date=" + ReleaseDate);
  w.WriteLine("prog_size=" + progSize);
  return w.Content();
}

bool WriteVersionInfo(const std::string& executable, const std::string& programDir) {
  const std::string copy = paths::WithSlash(programDir) + "_$zorvant";
  CopyFileChecked(executable, copy);
  if (!tf::FileExists(copy)) return false;
  // The size has to be read before the copy is deleted in the next step.
  const std::string size = FileSizeText(copy, true);
  tf::DeleteFile(copy);
  const std::string info = paths::WithSlash(programDir) + "current_version.ini";
  tf::MayReplace(info);  // the program's own, made at each run of this mode
  return tf::SaveFileAtomic(info, VersionInfoText(size));
}

std::string VersionInfoMessage() {
  return "Program in -i mode terminated\r\rversion " + ProgramVersionText + "\r" + "date    " + ReleaseDate + "\r\r" +
         "Info in current_version.ini stored.";
}

// The pointer is tested before Count is called, so the question may be asked with no forecast
// loaded.
bool GribLabelDue() { return GribAvailable && CurrentGrib && CurrentGrib->Count() > 0; }

// Works without a forecast too: the file name is then empty and the date reads "unknown". The date
// is the plain number in basedate, not formatted.
std::string GribLabelHint() {
  std::string date = "unknown";
  if (CurrentGrib && CurrentGrib->Oldest()) date = std::to_string(CurrentGrib->Oldest()->basedate);
  const std::string file = CurrentGrib ? CurrentGrib->GribFileName() : std::string();
  return "GRIB FILE : " + file + "\r" + "analysis of :" + date;
}

std::vector<std::string> ChangedDataItems() {
  bool points = false, track = false, log = false, chart = false, fileSystem = false;
  // Waypoints, routes and the track are looked at only while a project is open; otherwise both
  // flags stay false.
  if (ProjectOpen) {
    points = (CurrentWaypoints && CurrentWaypoints->IsModified()) || (CurrentRoutes && CurrentRoutes->IsModified());
    track = CurrentTrack && CurrentTrack->Modified();
  }
  // A day or note stays modified only when its write failed; a loaded log
  // counts whether or not a project is open.
  log = (LogbookDays && LogbookDays->Modified()) || (LogbookNotes && LogbookNotes->Modified());
  // The same holds for chart points and lines: they count only while a line chart is open.
  if (LineChartOpen) {
    chart = (ChartPoints && ChartPoints->IsModified()) || (ChartLines && ChartLines->IsModified());
    // An empty Fs in either header adds its own line to the list, even when no point or line was
    // changed.
    fileSystem =
        (ChartPoints && ChartPoints->FileHeader.Fs.empty()) || (ChartLines && ChartLines->FileHeader.Fs.empty());
  }
  // Polar data are written at the close query; they stay modified only when that write failed.
  const bool polar = PolarRecords && PolarRecords->IsModified;
  // Each kind of data adds at most one line, so changed waypoints and changed routes together
  // still give a single entry. An empty list means that closing needs no question.
  std::vector<std::string> items;
  if (points) items.push_back("  - waypoints or routes changed");
  if (chart) items.push_back("  - chart points or lines changed");
  if (track) items.push_back("  - track changed");
  if (log) items.push_back("  - ship's log changed");
  if (polar) items.push_back("  - polar data changed");
  if (fileSystem) items.push_back("  - save updated file chart system");
  return items;
}

// Each item ends with "\r", and one more "\r" leaves a blank line before the question. The caller
// leaves the question out when the list is empty.
std::string CloseQuestionText(const std::vector<std::string>& items) {
  std::string text = "Your data has been changed:\r";
  for (const std::string& i : items) text += i + "\r";
  return text + "\r" + "Close without saving this changed data?";
}
