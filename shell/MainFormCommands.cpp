// The main window's menu commands and label clicks.
#include <QAction>
#include <QPointer>
#include <cstdio>
#include <functional>

#include "About.h"
#include "MainCommands.h"
#include "MainForm.h"
#include "Patch.h"
#include "alarm.h"
#include "charts/map.h"
#include "core/AlarmRec.h"
#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/EventWait.h"
#include "core/Filelib.h"
#include "core/GPXimport.h"
#include "core/KeptFile.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/StoreGeneration.h"
#include "core/Readfile.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GribLoad.h"
#include "grib/GribLoadForm.h"
#include "linechart/ChartDatabase.h"
#include "linechart/linechart.h"
#include "link/AISForm.h"
#include "link/Receive.h"
#include "link/SentenceForm.h"
#include "link/commset.h"
#include "records/CompData.h"
#include "records/LogbookForm.h"
#include "records/MySqlBrowser.h"
#include "records/MySqlImport.h"
#include "records/ChartRefresh.h"
#include "records/PolarData.h"
#include "records/WPList.h"
#include "records/database.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "shell/SettingsForm.h"
#include "shell/UpdateForm.h"
#include "shell/project.h"
#include "ui/ModalRun.h"
#include "ui/waitcursor.h"

namespace {

// The closing boxes of a waypoint and route script that had to cut texts or
// leave out routes.
void ReportSqlCut(int32_t cut) {
  // Runs after the script has been written, so both boxes speak of a file that is on disk. The two
  // reports are independent: routes left out give an error box, and a cut count above zero gives
  // an information box after it. Without a route store only the cut count matters.
  if (CurrentRoutes && !CurrentRoutes->SqlLeftOut.empty())
    prompt::Error("SQL script written without " + SqlRouteTooLongText(CurrentRoutes->SqlLeftOut));
  if (cut > 0)
    prompt::Info("SQL script written: " + num::FormatInt(cut) +
                 " text(s) longer than their table column were cut to the column's width");
}

// The waypoint and route script in one write (mode 1: marked records only).
void ExportPointsSql(const std::string& file, int32_t mode) {
  // One counter goes through both script builders and then to ReportSqlCut, so the user sees a
  // single total for waypoints and routes together.
  int32_t cut = 0;
  std::string text = CurrentWaypoints->SqlScriptText(file, mode, cut);
  // The route part is appended only after this check, so routes are not written without a waypoint
  // part in front of them. Returning here also leaves an existing file untouched.
  if (text.empty()) return;  // no points, no script
  if (CurrentRoutes) text += CurrentRoutes->SqlText(mode, cut);
  if (WriteExportFile(file, text)) ReportSqlCut(cut);
}

// Shifts only the ASCII letters, for example 'g' - 'a' + 'A' gives 'G'. Other bytes pass unchanged
// whatever the locale, so multi-byte characters in a file name stay whole. The import commands use
// it to compare extensions without regard to case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The busy cursor for a scope.
struct BusyScope {
  // The constructor and destructor form a pair, so the cursor is restored on every way out of the
  // scope, early returns and exceptions included.
  BusyScope() {
    if (WaitCursor) WaitCursor->BusySQL();
  }
  ~BusyScope() {
    if (WaitCursor) WaitCursor->Restore();
  }
  // A copy would run the destructor a second time and restore the cursor while the first scope is
  // still busy.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// The project and waypoint store checks of the import and export commands.
bool WaypointDataReady() {
  // The callers use CurrentWaypoints without testing it again, so they must stop when this returns
  // false. CurrentRoutes is not covered here and is tested where it is used.
  if (!ProjectOpen) {
    prompt::Error("No active project");
    return false;
  }
  if (!CurrentWaypoints) {
    prompt::Info("No active database");
    return false;
  }
  return true;
}

// The save dialog of an SQL dump; "" when nothing is to be written.
std::string ChooseSqlFile(const std::string& caption) {
  prompt::FileChoice choice;
  choice.caption = caption;
  choice.filter = "SQL file (*.sql)|*.sql";
  choice.defaultExt = "sql";
  choice.folder = paths::ProgramDir();
  // A missing prompt handler counts as a cancel. The name is cleared because the dialog may have
  // left text in it, and the check below relies on an empty name to end the command.
  if (!prompt::Current() || !prompt::Current()->SaveFile(choice)) {
    prompt::Info("File selection cancelled");
    choice.fileName.clear();
  }
  if (choice.fileName.empty()) {
    prompt::Error("No valid mysql filename specified");
    return "";
  }
  // The extension is settled before the existence test, so the overwrite question concerns the
  // very name that is returned and written.
  const std::string file = WithExtension(choice.fileName, ".sql");
  if (tf::FileExists(file) && !prompt::AskYesNoDestructive("File exists, over write it?")) return "";
  return file;
}

// The ship's log checks: an open project and both logbook stores.
bool ShipsLogReady(const char* missingText) {
  // Once this has returned true, both logbook stores can be used without a further null test. The
  // project is checked first, so its message wins when both are missing.
  if (!ProjectOpen) {
    prompt::Error("No project in use, open or create a project");
    return false;
  }
  if (!LogbookDays || !LogbookNotes) {
    prompt::Error(missingText);
    return false;
  }
  return true;
}

std::string TodayText() {
  int y = 0, m = 0, d = 0;
  // Zero padding keeps the text at eight digits, so file names sort by date: 7 March 2024 gives
  // 20240307. The local clock decides the day.
  dt::DecodeDate(clk::NowLocal(), y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

// The ship's log window on its first day; without the logbook stores an open
// project's start-up action "ship's log" is dropped.
void ShowLocalShipsLog(QWidget* parent) {
  if (!LogbookDays || !LogbookNotes) {
    if (ProjectOpen && CurrentProject.startup == 5) CurrentProject.startup = -1;
    return;
  }
  TLogbookForm form(parent);
  form.SelectFirstDay();
  RunDialog(form);
}

// Runs what may change the stores in place (an import, a save that
// renumbers) and has the open charts show the stores again after it.
void RefreshChartsAfter(const std::function<void()>& change) {
  // The generation numbers are read before and after the change, and a chart is refreshed only for
  // a store whose number differs. With waypoints going from 7 to 8 and routes staying at 3, only
  // the waypoints are redrawn. The store pointers are fetched anew after the call, because the
  // change may have put another object in their place.
  const uint64_t waypointsBefore = GenerationOf(CurrentWaypoints.get());
  const uint64_t routesBefore = GenerationOf(CurrentRoutes.get());
  change();
  if (GenerationOf(CurrentWaypoints.get()) != waypointsBefore) RefreshChart(ChartRefreshKind::Waypoints);
  if (GenerationOf(CurrentRoutes.get()) != routesBefore) RefreshChart(ChartRefreshKind::Routes);
}

}  // namespace

void TMainForm::WireCommands() {
  // Ties a handler name to a member function. The inner lambda copies fn, because the parameters
  // of wire are gone by the time the command runs. The name strings must match those used by
  // RunCommand and UserCommand, since commands are found by name.
  const auto wire = [this](const char* handler, void (TMainForm::*fn)()) {
    ConnectCommand(handler, [this, fn] { (this->*fn)(); });
  };
  wire("MNewClick", &TMainForm::MNewClick);
  wire("MOpenClick", &TMainForm::MOpenClick);
  wire("MSaveClick", &TMainForm::MSaveClick);
  wire("ProjectData1Click", &TMainForm::ProjectData1Click);
  wire("MExitClick", &TMainForm::MExitClick);
  wire("MRecieveClick", &TMainForm::MRecieveClick);
  wire("importWaypointsASCII1Click", &TMainForm::importWaypointsASCII1Click);
  wire("ImportKMLfromGoogle1Click", &TMainForm::ImportKMLfromGoogle1Click);
  wire("exportWaypointsASCII1Click", &TMainForm::exportWaypointsASCII1Click);
  wire("ExportMySQLscript1Click", &TMainForm::ExportMySQLscript1Click);
  wire("AISdata1Click", &TMainForm::AISdata1Click);
  wire("Show1Click", &TMainForm::Show1Click);
  wire("SaveTrackClick", &TMainForm::SaveTrackClick);
  wire("MYSQLexport1Click", &TMainForm::MYSQLexport1Click);
  wire("LoadTrackClick", &TMainForm::LoadTrackClick);
  wire("ClearTRACKdata1Click", &TMainForm::ClearTRACKdata1Click);
  wire("POLARData1Click", &TMainForm::POLARData1Click);
  wire("Cleardatafiles1Click", &TMainForm::Cleardatafiles1Click);
  wire("SAILplan1Click", &TMainForm::SAILplan1Click);
  wire("Import2Click", &TMainForm::Import2Click);
  wire("Export1Click", &TMainForm::Export1Click);
  wire("DeleteAll1Click", &TMainForm::DeleteAll1Click);
  wire("Communication1Click", &TMainForm::Communication1Click);
  wire("SetAlarm1Click", &TMainForm::SetAlarm1Click);
  wire("MTestAlarmClick", &TMainForm::MTestAlarmClick);
  wire("MWaterDepthClick", &TMainForm::MWaterDepthClick);
  wire("MNAVTEXClick", &TMainForm::MNAVTEXClick);
  wire("MNewChartClick", &TMainForm::MNewChartClick);
  wire("ImportLINESfromGoogleEarthKML1Click", &TMainForm::ImportLINESfromGoogleEarthKML1Click);
  wire("MManualClick", &TMainForm::MManualClick);
  wire("MAboutClick", &TMainForm::MAboutClick);
  // The map window's clock and about commands are led back to this window's own commands. They are
  // set before the window is shown, so that they are in place when the user can first click there.
  ConnectCommand("BitMapChart1Click", [this] {
    MapClockCommand = [this](QWidget*) { UserCommand("SetAlarm1Click"); };
    MapAboutCommand = [this](QWidget*) { UserCommand("MAboutClick"); };
    ShowMapWindow(this);
  });
  // The caption is worked out at each click, so it follows the project and line chart in use at
  // that moment and not those at start-up.
  ConnectCommand("Chart1Click", [this] {
    ShowLineChartWindow(this, LineChartCaption(ProjectOpen, CurrentProject.projectfile, LineChartFile));
  });
  ConnectCommand("ChartData1Click", [this] { ShowChartDatabase(this); });
  ConnectCommand("Mapset1Click", [this] { ShowMapSets(this); });
  ConnectCommand("Settings1Click", [this] { Settings1Click(this); });
  ConnectCommand("Showcurrentdata1Click", [this] { ShowCurrentGribData(this); });
  ConnectCommand("LoadGRIBfile1Click", [this] { RunGribLoader(this); });
  ConnectCommand("Database1Click", [this] {
    if (!ProjectOpen) {
      prompt::Info("No project in use");
      return;
    }
    TDatabaseForm manager(this);
    manager.SetUploadAllowed(true);
    RunDialog(manager);
  });
  ConnectCommand("ShowLocalShipsLogClick", [this] { ShowLocalShipsLog(this); });
  // The release date label's command.
  auto* latest = new QAction("Latest Update", this);
  latest->setObjectName("DateLabelClick");
  connect(latest, &QAction::triggered, this, Gated([this] { ::ShowLatestUpdate(this); }));
  addAction(latest);
  ConnectCommand("MySQLserver1Click", [this] { MySQLserver1Click(this); });
  // This import can change waypoints and routes, so it runs inside RefreshChartsAfter. The track
  // command below is called directly, since that helper compares only the waypoint and route
  // generations.
  ConnectCommand("MySQL_WP_RTEClick", [] { RefreshChartsAfter([] { MySQL_WP_RTEClick(); }); });
  ConnectCommand("MySQL_TRCKClick", [] { MySQL_TRCKClick(); });
  ConnectCommand("CompareData1Click", [this] { CompareData1Click(this); });
  // The MySQL commands are off while an import runs, "Compare Data" among
  // them: it shares the import's session. It comes back only with a project.
  EnableMySqlCommands = [self = QPointer<TMainForm>(this)](bool on) {
    if (!self) return;
    for (const char* name : {"MySQLserver1Click", "MySQL_WP_RTEClick", "MySQL_TRCKClick"})
      if (QAction* a = self->CommandAction(name)) a->setEnabled(on && self->CommandConnected(name));
    if (QAction* a = self->CommandAction("CompareData1Click"))
      a->setEnabled(on && ProjectOpen && self->CommandConnected("CompareData1Click"));
  };
  ConnectCommand("test21Click", [this] { ShowSentenceForm(this); });
}

// ---------------------------------------------------------------------------
// Files.

void TMainForm::MNewClick() {
  // A new project leads straight into its data dialog. NewProject gives the same false for a
  // refusal and for a failure, which is why one message covers both.
  if (NewProject()) ProjectData1Click();
  else prompt::Error("Action aborted or error in creating a new project");
}

void TMainForm::MOpenClick() {
  BusyScope busy;
  OpenProject();
  // Only start-up actions 0 to 4 are run from here; -1 stands for none, and 5 and 6, which other
  // commands in this code test for, are passed over. The busy cursor lasts until the method ends,
  // so it covers the start-up command too.
  if (ProjectOpen && CurrentProject.startup >= 0 && CurrentProject.startup <= 4)
    RunCommand(StartupActionHandler(CurrentProject.startup));
}

void TMainForm::MSaveClick() {
  // The report object must be created before the first save and live past the last one, or their
  // messages would not end up together. The line chart is saved even when no project is open.
  SaveReport report;  // the project's files and the line chart in one box
  if (ProjectOpen) RefreshChartsAfter([] { SaveProject(true); });
  if (LineChartOpen) SaveLineChart();
}

void TMainForm::ProjectData1Click() {
  if (!ProjectOpen) {
    prompt::Info("No project in use");
    return;
  }
  // The modal loop handles other events, so this window may be gone when the dialog returns. The
  // pointer is then null, and nothing of the window may be touched after that test.
  QPointer<TMainForm> self(this);
  TProjectForm form(this);
  form.LoadProjectData();
  if (RunDialog(form) != QDialog::Accepted || !self) return;
  BusyScope busy;
  // The order matters: the form's values go into the project first, then the project is saved with
  // them, and only then is a changed chart opened from CurrentProject.chart.
  const bool chartChanged = form.StoreProjectData();
  RefreshChartsAfter([] { SaveProject(false); });
  if (chartChanged) OpenLineChart(CurrentProject.chart);
  // Builds the status text from the files that exist on disk: the line chart name in lower case,
  // six spaces, then the map name in its own case. Coast.dat and North.bmp give "coast.dat
  // North.bmp". When neither exists, the status is set to an empty text.
  std::string text;
  if (LineChartOpen && tf::FileExists(LineChartFile)) text = Lower(paths::ExtractFileName(LineChartFile));
  if (!CurrentProject.map.empty() && tf::FileExists(CurrentProject.map))
    text += "      " + paths::ExtractFileName(CurrentProject.map);
  SetChartStatus(text);
}

// Leaves through the window's normal close path, so Qt's close event is delivered just as with the
// title bar button.
void TMainForm::MExitClick() { close(); }

// ---------------------------------------------------------------------------
// Waypoints, routes, import and export.

void TMainForm::MRecieveClick() {
  QPointer<TMainForm> self(this);
  TReceiveForm form(this);
  form.ShowDevice(GpsConnection.Com);
  if (RunDialog(form) == QDialog::Accepted && self) sys::Beep();
}

void TMainForm::importWaypointsASCII1Click() {
  if (!WaypointDataReady()) return;
  if (!prompt::AskYesNo("WAYPOINTS and ROUTES can be imported in two formats:\r\r- ZORVANT data format (ASCII) "
                        "as described in the manual,\r- GPX file exchange format (<?xml> format)\r\rIf TRACK data "
                        "is present in the GPX file it will be added to the current TRACK.\r\rDo you want to "
                        "continue?"))
    return;
  prompt::FileChoice choice;
  choice.caption = "Open formatted file with WayPoints";
  choice.filter = "WP file (*.txt)|*.TXT| GPX file (*.gpx)|*.gpx";
  // Filter indexes count from 1, so 2 preselects GPX. The filter only narrows the list; the import
  // is chosen from the file's extension below.
  choice.filterIndex = 2;
  choice.defaultExt = "GPX";
  choice.folder = paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  const std::string ext = Upper(paths::ExtractFileExt(choice.fileName));
  // Capturing by reference is sound because RefreshChartsAfter runs the lambda before it returns.
  // An extension other than .TXT or .GPX changes no store, so no chart is refreshed either.
  RefreshChartsAfter([&] {
    if (ext == ".TXT") {
      // The same text file is read twice, once by each store: the waypoints first, then the routes
      // when there is a route store.
      CurrentWaypoints->ImportAscii(choice.fileName);
      if (CurrentRoutes) CurrentRoutes->ImportAscii(choice.fileName);
    } else if (ext == ".GPX") {
      ImportGpx(choice.fileName, true, true, true);
    }
  });
}

void TMainForm::ImportKMLfromGoogle1Click() { RefreshChartsAfter([] { ImportKMLRoute(); }); }

void TMainForm::exportWaypointsASCII1Click() {
  if (!WaypointDataReady()) return;
  if (!prompt::AskYesNo("Marked WAYPOINTS and ROUTES can be exported in several formats:\r\r- ZORVANT data "
                        "format (ASCII) as described in the manual,\r- GPX file exchange format (<?xml> "
                        "format)\r- MYSQL script file database exchange format (<sql> format)\r\rDo you want to "
                        "continue?"))
    return;
  // Only marked waypoints are exported, so the command ends before the file dialog when none is
  // marked.
  if (CurrentWaypoints->UploadCount() == 0) {
    prompt::Info("No selected WAYPOINTS for upload/export");
    return;
  }
  prompt::FileChoice choice;
  choice.caption = "Specify (ASCII or GPX) file for export of MARKED WayPoints";
  choice.filter = "WP file (*.txt)|*.TXT|GPX file (*.gpx)|*.gpx|MYSQL file (*.sql)|*.sql";
  choice.filterIndex = 2;
  choice.defaultExt = "GPX";
  choice.folder = paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->SaveFile(choice) || choice.fileName.empty()) {
    prompt::Info("File selection cancelled");
    return;
  }
  // The chosen filter decides the format: 1 text, 2 GPX, 3 SQL. An index outside 1 to 3, such as 0
  // from a dialog that sets none, falls back to GPX. The file name is then fitted to that format
  // before the overwrite question.
  const int format = choice.filterIndex >= 1 && choice.filterIndex <= 3 ? choice.filterIndex : 2;
  const std::string file = ExportFileName(choice.fileName, format);
  if (tf::FileExists(file) && !prompt::AskYesNoDestructive("File exists, over write it?")) {
    prompt::Info("no data exported");
    return;
  }
  // Each format in one write: a failure leaves the old file whole.
  switch (format) {
    case 1:
      WriteExportFile(file, CurrentWaypoints->AsciiText(file) + (CurrentRoutes ? CurrentRoutes->AsciiText() : ""));
      break;
    case 2:
      // The argument tells the waypoint part whether it stands alone: false when the route text
      // follows and completes the file, true when there is no route store.
      WriteExportFile(file, CurrentRoutes ? CurrentWaypoints->GpxText(false) + CurrentRoutes->GpxText()
                                          : CurrentWaypoints->GpxText(true));
      break;
    default: ExportPointsSql(file, 1); break;
  }
}

void TMainForm::ExportMySQLscript1Click() {
  if (!WaypointDataReady()) return;
  if (!prompt::AskYesNo("WAYPOINTS and ROUTES can be exported to MySQL database\rvia a mysql script file with "
                        "extension<sql>.\r\rDo you want to continue?"))
    return;
  const std::string file = ChooseSqlFile("Specify (SQL) file for export of all Waypoint and Route data");
  if (file.empty()) return;
  // Mode 0 takes the whole stores, where the export of marked records passes 1.
  ExportPointsSql(file, 0);
}

void TMainForm::AISdata1Click() {
  // No store at all and an empty store are told apart. Only the first also drops start-up action 6
  // from the open project; an empty store leaves the setting alone.
  if (!AisTargets) {
    prompt::Info("no AIS data received");
    if (ProjectOpen && CurrentProject.startup == 6) CurrentProject.startup = -1;
    return;
  }
  if (AisTargets->Count == 0) {
    prompt::Info("No AIS records stored.");
    return;
  }
  TAIS form(this);
  RunDialog(form);
}

// ---------------------------------------------------------------------------
// Track.

void TMainForm::Show1Click() {
  if (!CurrentTrack) {
    prompt::Info("no TRACK data available");
    return;
  }
  TTrackDetailsForm form(this);
  form.ShowTrack();
  RunDialog(form);
}

void TMainForm::SaveTrackClick() {
  if (CurrentTrack && CurrentTrack->Count > 0) SaveTrackAs();
}

void TMainForm::MYSQLexport1Click() {
  if (!CurrentTrack) {
    prompt::Info("No track points available");
    return;
  }
  if (!prompt::AskYesNo("TRACK points can be exported to MySQL database\rvia a mysql script file with "
                        "extension<sql>.\r\rDo you want to continue?"))
    return;
  const std::string file = ChooseSqlFile("Specify (SQL) file for export of all Track points");
  if (file.empty()) return;
  // An empty track writes nothing, so an existing file chosen above keeps its contents.
  if (CurrentTrack->Count > 0) WriteExportFile(file, CurrentTrack->SqlScriptText(file));
}

void TMainForm::LoadTrackClick() {
  if (!CurrentTrack) {
    prompt::Info("No current memory for TrackPoints.");
    return;
  }
  LoadTrackFromFile();
}

void TMainForm::ClearTRACKdata1Click() { ClearTrackData(); }

// ---------------------------------------------------------------------------
// Polar, GRIB, sail plan.

void TMainForm::POLARData1Click() {
  TPolarDataForm form(this);
  form.FillGrid();
  RunDialog(form);
}

void TMainForm::Cleardatafiles1Click() { ClearGribData(); }

void TMainForm::SAILplan1Click() {
  QPointer<TMainForm> self(this);
  TSailPlanForm form(this);
  form.LoadSailPlan(CurrentMap.SailPlan);
  RunDialog(form);
  // The form hands its result over in SailPlanChoice and not through the dialog's return value, so
  // it is copied back however the form was closed.
  if (self) CurrentMap.SailPlan = SailPlanChoice;
}

// ---------------------------------------------------------------------------
// Ship's log.

void TMainForm::Import2Click() {
  if (!ShipsLogReady("No shipslog created, report to your vendor")) return;
  if (!prompt::AskYesNo("SHIPS LOG contains two MySQL tables which can be imported in <?xml> format.\rImport "
                        "twice a file, first one with the <logbook> table and the second one with the <notes> "
                        "table.\r\rDo you want to continue?"))
    return;
  prompt::FileChoice choice;
  choice.caption = "Open xml file with Ships Log tables in xml format";
  choice.filter = "XML file (*.xml)|*.XML";
  choice.defaultExt = "XML";
  choice.folder = paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  const std::string file = choice.fileName;
  if (Upper(paths::ExtractFileExt(file)) != ".XML") return;
  const char* table = nullptr;
  // The table is recognised by the tags in the file, not by its name. The logbook is tested first,
  // so one import fills one table at most, and a file holding both would give only the logbook. If
  // neither pair is found, table stays null and the warning below is shown.
  if (FileHasTagPair(file, "logbook", "day")) {
    LogbookDays->ImportXml(file);
    table = "logbook";
  } else if (FileHasTagPair(file, "notes", "id_nr")) {
    LogbookNotes->ImportXml(file);
    table = "notes";
  }
  if (!table) {
    // Another XML form (a server client's "<row><field name=...>" rows) is told, not ignored.
    prompt::Warning("No <logbook> or <notes> table found in " + file + ", nothing imported");
    return;
  }
  // The import stays in memory when the file cannot be written; the close writes it.
  if (RelinkShipsLog()) prompt::Info(std::string("XML data with <") + table + "> table imported");
  else prompt::Warning(std::string("XML data with <") + table + "> table imported, but not written to disk !");
}

void TMainForm::Export1Click() {
  if (!ShipsLogReady("No shipslog active.")) return;
  if (!prompt::AskYesNo("The SHIPS LOG data can be exported as MySQL script file (*.sql).\r\r- daily logbook "
                        "reports will be stored in data folder as logbook_yyyymmdd.sql,\r- notes will be stored "
                        "in the data folder as notes_yyyymmdd.sql\r\rThese files can be loaded into a MySQL "
                        "database with mysql.\r\rDo you want to continue?"))
    return;
  const std::string folder = paths::WithSlash(WorkingDir);
  // The date is taken once for both names, so an export running past midnight still gives two
  // files of the same day, such as logbook_20240307.sql and notes_20240307.sql.
  const std::string date = TodayText();
  const std::string logbook = folder + "logbook_" + date + ".sql";
  const std::string notes = folder + "notes_" + date + ".sql";
  // The program's own names, told above: a second export of the day replaces them.
  tf::MayReplace(logbook);
  tf::MayReplace(notes);
  // Both exports are tried even when the first one fails, each with its own error box. The closing
  // message appears only if both succeeded.
  bool ok = true;
  if (!LogbookDays->ExportSql(logbook)) {
    prompt::Error("Cannot create : " + logbook);
    ok = false;
  }
  if (!LogbookNotes->ExportSql(notes)) {
    prompt::Error("Cannot create : " + notes);
    ok = false;
  }
  if (ok) prompt::Info("MySQL data exported to " + folder + " folder.");
}

void TMainForm::DeleteAll1Click() {
  if (!ShipsLogReady("No shipslog active.")) return;
  if (!prompt::AskYesNoDestructive("SHIPS LOG " + paths::ExtractFileName(LogbookDays->FileName) +
                        " will be removed, deleted data can not be retrieved," + "\r\r" + "Do you want to continue?"))
    return;
  // The question names only the logbook file, but the notes go as well. Both stores are emptied
  // before RelinkShipsLog, so that what it writes is the emptied state.
  LogbookDays->Clear();
  LogbookNotes->Clear();
  RelinkShipsLog();
}

// ---------------------------------------------------------------------------
// Options.

void TMainForm::Communication1Click() {
  QPointer<TMainForm> self(this);
  // The dialog is told whether the NAVTEX program is installed. The port is restarted only after
  // accepted changes, and self is tested after the dialog has returned, as the window may have
  // gone meanwhile.
  if (EditCommOptions(this, tf::FileExists(NavtexProgram(paths::ExecutableDir()))) && self) RestartAISPort();
}

void TMainForm::SetAlarm1Click() {
  QPointer<TMainForm> self(this);
  TAlarmForm form(this);
  form.LoadAlarms(Alarm1, Alarm2, Alarm3);
  if (RunDialog(form) != QDialog::Accepted || !self) return;
  // The alarms are written back only after an accepted dialog, so a cancel keeps the three as they
  // were. The label is updated last because it has to show the new values.
  form.StoreAlarms(Alarm1, Alarm2, Alarm3);
  UpdateAlarmLabel();
}

void TMainForm::MTestAlarmClick() { ShowAlarmReminder(Alarm1); }

void TMainForm::MWaterDepthClick() {
  const std::string dir = paths::ExecutableDir();
  const std::string program = WaterDepthProgram(dir);
  // The program receives its data folder as the only argument. When it is not installed the
  // command does nothing.
  if (tf::FileExists(program)) sys::StartProgram(program, {WaterDepthFolder(dir)});
}

void TMainForm::MNAVTEXClick() {
  const std::string program = NavtexProgram(paths::ExecutableDir());
  if (tf::FileExists(program)) sys::StartProgram(program, {});
}

// ---------------------------------------------------------------------------
// Line chart.

void TMainForm::MNewChartClick() {
  // The chart database is opened by its command name, because it is wired as a lambda in
  // WireCommands and has no member function to call.
  if (NewLineChart()) UserCommand("ChartData1Click");
}

void TMainForm::ImportLINESfromGoogleEarthKML1Click() { ImportKMLLines(); }

// ---------------------------------------------------------------------------
// Help and labels.

void TMainForm::MManualClick() {
  const std::string manual = paths::ManualFile();
  if (!tf::FileExists(manual)) {
    prompt::Info("Help document not in the program root directory : \r- " + paths::ExtractFilePath(manual) +
                 "\r\r" + "Check your installation!");
    return;
  }
  // The flag is static so that a second call, arriving while the wait below handles events, sees
  // it and returns instead of starting another viewer.
  static bool opening = false;
  ewait::ReentryGuard guard(opening);
  if (!guard.entered()) return;
  // The desktop's default viewer: xdg-open ends at once with a failure when
  // there is none; one still running after the check has handed the file on
  // (or shows it itself) and is left running.
  constexpr int32_t kViewerCheckMs = 3000;
  std::unique_ptr<sys::ChildProcess> opener = sys::StartChild("xdg-open", {manual});
  // A process that could not be started counts as a failure at once. If it ends within 3000 ms,
  // its exit code decides: 0 is success, anything else a failure. If the time runs out, failed
  // stays false and no message appears.
  bool failed = !opener;
  if (opener && ewait::WaitUntil([&] { return opener->Finished(); }, kViewerCheckMs))
    failed = opener->ExitCode() != 0;
  if (failed)
    prompt::Info("No viewer for PDF files was found (xdg-open).\r\rThe manual is :\r- " + manual);
}

void TMainForm::MAboutClick() {
  TAboutBox box(this);
  RunDialog(box);
}

void TMainForm::PatchLabelClick() {
  TPatchForm form(this);
  RunDialog(form);
}

void TMainForm::Label1Click() { OpenWithShell(MakerWebPage); }

void TMainForm::GRIBLabelClick() {
  // The click is passed on only while GribLabelDue holds; otherwise the label is plain text.
  if (GribLabelDue()) UserCommand("Showcurrentdata1Click");
}

// The "Latest Update" window.
void TMainForm::DateLabelClick() {
  // Triggering the action sends the label click through the same gated path as the action itself.
  // Before WireCommands has run there is no such action, and the click is ignored.
  if (auto* a = findChild<QAction*>("DateLabelClick")) a->trigger();
}
