#include "Project.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "Datalib.h"
#include "Filelib.h"
#include "GPXimport.h"
#include "GpxWrite.h"
#include "HeldFiles.h"
#include "IniFile.h"
#include "KeptFile.h"
#include "MainMessages.h"
#include "NumText.h"
#include "Paths.h"
#include "ProjectRec.h"
#include "StoreEvents.h"
#include "System.h"
#include "TextFile.h"
#include "UserPrompt.h"
#include "dd_lognotes.h"
#include "dd_route.h"
#include "dd_shipslog.h"
#include "dd_track.h"
#include "dd_waypoint.h"

const char* const ProjectSection = "projectdata";
const char* const NoProjectText = "project : noting in use";

namespace {

ProjectView* view = nullptr;
ProjectView fallbackView;

ProjectView& View() { return view ? *view : fallbackView; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos).append(to);
    pos = hit + from.size();
  }
  return out.append(s, pos, std::string::npos);
}

// The name with the extension, keeping a name that already has it in any case.
bool Exists(const std::string& path) { return !path.empty() && tf::FileExists(path); }

// The log of a project whose file names none (projects of older versions).
std::string DefaultShipslog() { return paths::ChangeFileExt("shipslog", ".spl"); }

// A new project's own log, named after its project file as the project
// dialog shows it; a name that meets an existing file in any case (the shared
// "shipslog.spl" of older projects, another project's log) gets a number.
std::string NewProjectShipslog(const std::string& projectFile) {
  const std::string folder = paths::ExtractFilePath(projectFile);
  const std::string base = paths::ChangeFileExt(paths::ExtractFileName(projectFile), "");
  std::string name = base + ".SPL";
  std::error_code ec;
  for (int n = 2; n < 100000 && std::filesystem::exists(ExistingFileName(folder + name), ec); ++n)
    name = base + num::FormatInt(n) + ".SPL";
  return name;
}

void ResetProjectRecord() {
  CurrentProject.projectfile.clear();
  CurrentProject.chart.clear();
  CurrentProject.map.clear();
  CurrentProject.name = "no name";
  CurrentProject.remark = "no remark";
  CurrentProject.startup = -1;
}

void ShowChartFiles() {
  std::string text;
  if (Exists(CurrentProject.chart)) text = Lower(paths::ExtractFileName(CurrentProject.chart));
  if (Exists(CurrentProject.map)) text += "      " + paths::ExtractFileName(CurrentProject.map);
  if (!text.empty()) View().SetChartStatus(text);
}

// Tells that the project's log is a link whose target is not there (a folder
// not mounted), so that the empty log shown is not taken for it. A plain
// missing log is the log of a project that has none yet: a file that appears
// there later is kept before a save replaces it.
void TellLogMissing(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path link(file);
  if (!std::filesystem::is_symlink(link, ec)) return;
  const std::string target = std::filesystem::read_symlink(link, ec).string();
  prompt::Warning("Shipslog : " + paths::ExtractFileName(file) + " is a link to\r" + target +
                  "\rwhich cannot be found (a folder that is not there?).\r\rThe log is shown empty; a log found "
                  "there later is kept before it is written over.");
}

void LoadLogbook(bool tellMissing) {
  if (CurrentProject.shipslog.empty()) CurrentProject.shipslog = DefaultShipslog();
  const std::string file = ExistingFileName(paths::WithSlash(WorkingDir) + CurrentProject.shipslog);
  const bool present = tf::FileExists(file);
  // What is there now is what a save may replace: the log read, or nothing.
  tf::NoteFileRead(file);
  LogbookDays = std::make_unique<TShipslogClass>(present, file);
  LogbookNotes = std::make_unique<TLogNoteClass>(present, file);
  if (!present) {
    if (tellMissing) TellLogMissing(file);
    return;
  }
  // A load is no edit: the log is linked, not written.
  LinkNotesToDays();
}

// True when the file at path is the one read or last written there.
bool AsRead(const std::string& path) {
  std::string target;
  return !path.empty() && tf::StandsAsNoted(path, target);
}

// True when the file at gpx is a track copy this program wrote: it opens with
// the copy's start point, which names the file it was stored to.
bool IsTrackCopy(const std::string& gpx) {
  std::string head;
  if (!tf::FileExists(gpx)) return false;
  std::FILE* f = std::fopen(gpx.c_str(), "rb");
  if (!f) return false;
  head.resize(4096);
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  const std::string start = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<gpx>\r\n<wpt ";
  const std::string mark = " <name>START</name>\r\n <cmt>Track from GPS stored to " +
                           XmlText(paths::ExtractFileName(gpx)) + "</cmt>\r\n <sym>1</sym>\r\n</wpt>\r\n";
  const size_t at = head.find(mark);
  if (head.compare(0, start.size(), start) != 0 || at == std::string::npos) return false;
  const std::string next = head.substr(at + mark.size(), 7);
  return next.compare(0, 5, "<trk>") == 0 || next == "</gpx>\r";
}

IniFile ProjectIni() {
  IniFile ini;
  // Its other lines are kept; a file another program put there since the
  // open is kept beside it by the save.
  if (tf::FileExists(CurrentProject.projectfile)) ini.Load(CurrentProject.projectfile, false);
  ini.SetFileName(CurrentProject.projectfile);
  const auto relative = [](const std::string& folder, const std::string& path) {
    return path.empty() ? std::string() : RelativeFileName(folder, path);
  };
  ini.WriteString(ProjectSection, "name", CurrentProject.name);
  // Read by no load: a name that differs only in case is left as it is.
  const std::string name = paths::ExtractFileName(CurrentProject.projectfile);
  if (Lower(ini.ReadString(ProjectSection, "filename", "")) != Lower(name))
    ini.WriteString(ProjectSection, "filename", name);
  // A chart outside the project folder keeps its full path.
  const std::string folder = paths::WithSlash(WorkingDir);
  const std::string& chart = CurrentProject.chart;
  const bool inside = chart.size() > folder.size() && chart.compare(0, folder.size(), folder) == 0;
  ini.WriteString(ProjectSection, "chart", inside ? relative(folder, chart) : chart);
  ini.WriteString(ProjectSection, "shipslog", CurrentProject.shipslog);
  ini.WriteString(ProjectSection, "map", relative(paths::WithSlash(ChartDir), CurrentProject.map));
  ini.WriteString(ProjectSection, "remark", ReplaceAll(CurrentProject.remark, "\r\n", "!#"));
  ini.WriteInteger(ProjectSection, "startup", CurrentProject.startup);
  return ini;
}

}  // namespace

ProjectView* SetProjectView(ProjectView* v) {
  ProjectView* previous = view;
  view = v;
  return previous;
}

std::string ExistingFileName(const std::string& path) {
  if (path.empty() || tf::FileExists(path)) return path;
  std::string folder = paths::ExtractFilePath(path);
  const std::string name = Lower(paths::ExtractFileName(path));
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (Lower(found) == name && it->is_regular_file(ec)) return folder + found;
  }
  return path;
}

std::string ProjectFileText() { return ProjectIni().Text(); }

void LoadProject(const std::string& fileName, bool lastProject) {
  SendMainMessage(MsgShowLoadPanel, 0);
  CurrentProject.projectfile = fileName;
  tf::NoteFileRead(fileName);
  IniFile ini(fileName);
  CurrentProject.name = ini.ReadString(ProjectSection, "name", "no name");
  CurrentProject.remark = ReplaceAll(ini.ReadString(ProjectSection, "remark", "no remark"), "!#", "\r\n");
  const std::string map = ini.ReadString(ProjectSection, "map", "");
  CurrentProject.map = map.empty() ? std::string() : paths::WithSlash(ChartDir) + map;
  CurrentProject.shipslog = ini.ReadString(ProjectSection, "shipslog", "");
  CurrentProject.chart = ini.ReadString(ProjectSection, "chart", "");
  CurrentProject.startup = ini.ReadInteger(ProjectSection, "startup", -1);
  const std::string shown = "project : " + paths::ExtractFileName(fileName);
  if (lastProject) View().SetProjectStatus(shown);

  SendMainMessage(MsgShowLoadPanel, 1);
  ProjectDataFile = ExistingFileName(paths::ChangeFileExt(fileName, ".WQD"));
  ProjectTrackFile = ExistingFileName(paths::ChangeFileExt(fileName, ".TRC"));
  const bool dataFound = tf::FileExists(ProjectDataFile);
  if (dataFound) {
    ProjectOpen = true;
    WorkingDir = paths::ExtractFilePath(fileName);
    // An absolute chart path reads as it stands.
    if (!CurrentProject.chart.empty() && CurrentProject.chart[0] != '/')
      CurrentProject.chart = ExistingFileName(paths::WithSlash(WorkingDir) + CurrentProject.chart);
    if (!lastProject) View().SetProjectStatus(shown);
    CurrentWaypoints = std::make_unique<TWayPointClass>(true, ProjectDataFile, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(true, ProjectDataFile, 0);
    CheckRoutePoints(*CurrentRoutes, *CurrentWaypoints);
    CurrentTrack = std::make_unique<TTrackPointClass>(true, ProjectTrackFile);
    StoresReplaced();
    LoadLogbook(true);
    View().EnableProjectItems(true);
  }

  SendMainMessage(MsgShowLoadPanel, 2);
  if (!dataFound) {
    // Without its data file nothing of the project opens, and no log of the
    // folder that was current; only its line chart, found beside it.
    const std::string missing = ProjectDataFile;
    const std::string& chart = CurrentProject.chart;
    if (!chart.empty()) OpenLineChart(chart[0] == '/' ? chart : paths::ExtractFilePath(fileName) + chart);
    if (LineChartOpen) View().SetChartStatus(Lower(paths::ExtractFileName(LineChartFile)));
    ResetProjectRecord();
    ProjectDataFile.clear();
    ProjectTrackFile.clear();
    View().SetProjectStatus(NoProjectText);
    SendMainMessage(MsgHideLoadPanel);
    prompt::Error("Project data file missing :\r" + missing + "\r\rThe project is not opened.");
    return;
  }
  OpenLineChart(CurrentProject.chart);
  ShowChartFiles();
  SendMainMessage(MsgHideLoadPanel);
}

void OpenLastProject() {
  if (!tf::FileExists(LastProjectFile)) {
    const std::string inWorkingDir = paths::WithSlash(WorkingDir) + LastProjectFile;
    if (LastProjectFile.empty() || !tf::FileExists(inWorkingDir)) {
      LastProjectFile.clear();
      return;
    }
    LastProjectFile = inWorkingDir;
  }
  LoadProject(LastProjectFile, true);
}

void OpenProject() {
  if (!CloseProject()) return;
  prompt::FileChoice choice;
  choice.caption = "Open Project";
  choice.filter = "GPS project (*.gpr)|*.GPR|GPS chart   (*.cht)|*.CHT";
  choice.filterIndex = 1;
  choice.defaultExt = "GPR";
  choice.folder = WorkingDir;
  const bool chosen = prompt::Current() && prompt::Current()->OpenFile(choice);
  const std::string ext = chosen ? Upper(paths::ExtractFileExt(choice.fileName)) : std::string();
  if (ext == ".GPR") {
    LoadProject(choice.fileName, false);
    return;
  }
  View().SetProjectStatus(NoProjectText);
  if (ext == ".CHT") {
    OpenLineChart(choice.fileName);
    if (LineChartOpen) View().SetChartStatus(Lower(paths::ExtractFileName(LineChartFile)));
  }
}

bool NewProject() {
  if (!CloseProject()) return false;
  prompt::FileChoice choice;
  choice.caption = "New Project Name";
  choice.filter = " GPS project (*.gpr)|*.GPR";
  choice.defaultExt = "GPR";
  choice.folder = WorkingDir;
  bool ok = prompt::Current() && prompt::Current()->SaveFile(choice) && !choice.fileName.empty();
  // Every file the project writes: any one of them there is a project there.
  const std::string track = ExistingFileName(paths::ChangeFileExt(choice.fileName, ".TRC"));
  const std::string files[] = {choice.fileName, paths::ChangeFileExt(choice.fileName, ".WQD"), track,
                               paths::ChangeFileExt(track, ".GPX")};
  bool found = false;
  for (const std::string& f : files) found = found || Exists(f);
  if (ok && found)
    ok = prompt::Ask(prompt::Kind::Information, "Project already exists, overwrite ?", prompt::Yes | prompt::No | prompt::Destructive) ==
         prompt::Answer::Yes;
  if (!ok) {
    View().SetProjectStatus(NoProjectText);
    ProjectOpen = false;
    View().EnableProjectItems(false);
    return false;
  }
  CurrentProject.projectfile = choice.fileName;
  // The user chose to write over what stands at these names.
  for (const std::string& f : files) tf::MayReplace(f);
  ProjectOpen = true;
  WorkingDir = paths::ExtractFilePath(choice.fileName);
  View().SetProjectStatus("project : " + paths::ExtractFileName(choice.fileName));
  CurrentProject.name = "no name";
  CurrentProject.remark = "no remark";
  CurrentProject.chart = LineChartOpen ? LineChartFile : std::string();
  ProjectDataFile = paths::ChangeFileExt(choice.fileName, ".WQD");
  ProjectTrackFile = track;
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, ProjectDataFile, 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, ProjectDataFile, 0);
  CurrentWaypoints->SetModified();  // the new project's data replaces the file
  CurrentRoutes->SetModified();
  CurrentTrack = std::make_unique<TTrackPointClass>(false, ProjectTrackFile);
  // Its own ship's log: two projects of one folder never share one.
  CurrentProject.shipslog = NewProjectShipslog(choice.fileName);
  LoadLogbook(false);
  StoresReplaced();
  View().EnableProjectItems(true);
  View().EnableLineChartItems(LineChartOpen);
  SaveReport report;
  SaveProject(true);
  if (LineChartOpen) SaveLineChart();
  return true;
}

bool SaveProject(bool withData) {
  if (!ProjectOpen) return false;
  SaveReport report;  // one box for every file not written
  // What is as it was read is not written: the files stay as they are.
  const IniFile ini = ProjectIni();
  bool ok = (AsRead(CurrentProject.projectfile) && ini.LinesAsIn(CurrentProject.projectfile)) || ini.Save();
  if (!ok) SaveReport::NotWritten("Error writing project file to disk !", CurrentProject.projectfile);
  if (!withData) return ok;
  if (CurrentWaypoints && CurrentRoutes) {
    RefreshRouteUseCounts();
    const bool changed = CurrentWaypoints->IsModified() || CurrentRoutes->IsModified() || !AsRead(ProjectDataFile);
    // One atomic save of the whole file: a failure leaves both sections as they were.
    if (changed && !SaveDataFile(ProjectDataFile, *CurrentWaypoints, *CurrentRoutes)) {
      SaveReport::NotWritten("Error writing waypoints to disk !\rError writing routes to disk !", ProjectDataFile);
      ok = false;
    }
  }
  if (CurrentTrack && CurrentTrack->Modified()) {
    if (CurrentTrack->SaveToFile()) {
      const std::string gpx = paths::ChangeFileExt(CurrentTrack->FileName, ".GPX");
      // The copy replaces the one this program wrote there; another file of
      // that name is kept as found. Told; the track itself is saved, so the
      // close is not held up by its copy.
      if (IsTrackCopy(gpx)) tf::MayReplace(gpx);
      if (!CurrentTrack->ExportGpx(gpx)) TellExportError(gpx);
    } else {
      SaveReport::NotWritten("Error writing track points to disk !", CurrentTrack->FileName);
      ok = false;
    }
  }
  return ok;
}

bool CloseProject() {
  if (ProjectOpen) {
    if (prompt::Ask(prompt::Kind::Information, "Are you sure, your current project will be stored \rand closed !",
                    prompt::Yes | prompt::No) != prompt::Answer::Yes)
      return false;
    // Data that could not be written stays open rather than being dropped.
    if (!SaveProject(true)) return false;
  }
  // A loaded log is written and freed whether or not a project counts as
  // open: it is never dropped unwritten.
  if (LogbookDays && LogbookNotes && (LogbookDays->Modified() || LogbookNotes->Modified()) &&
      !SaveShipsLog(*LogbookDays, *LogbookNotes))
    return false;
  if (ProjectOpen || LogbookDays || LogbookNotes) {
    CurrentWaypoints.reset();
    CurrentRoutes.reset();
    CurrentTrack.reset();
    LogbookDays.reset();
    LogbookNotes.reset();
    StoresReplaced();
  }
  ProjectOpen = false;
  ResetProjectRecord();
  ProjectDataFile.clear();
  ProjectTrackFile.clear();
  View().EnableProjectItems(false);
  return true;
}

bool NewLineChart() {
  prompt::FileChoice choice;
  choice.caption = "New Chart Name";
  choice.filter = "GPS chart (*.cht)|*.CHT";
  choice.defaultExt = "CHT";
  choice.folder = !ChartDir.empty() ? ChartDir : !WorkingDir.empty() ? WorkingDir : paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->SaveFile(choice) || choice.fileName.empty()) return false;
  // The open chart is closed first; a file another store holds is not replaced.
  // The question is about the file the chart goes to, whatever name was typed.
  const std::string held = paths::WithExt(choice.fileName, ".CHT");
  if (IsHeldFile(held) && !(LineChartOpen && SameFile(held, LineChartFile))) {
    prompt::Error(held + " is in use by the program\rA new chart can not replace it: choose another file");
    return false;
  }
  if (tf::FileExists(held) && prompt::Ask(prompt::Kind::Information, "Chart already exists, overwrite ?",
                                                     prompt::Yes | prompt::No | prompt::Destructive) != prompt::Answer::Yes)
    return false;
  if (!CloseLineChart()) return false;
  LineChartFile = paths::WithExt(choice.fileName, ".CHT");
  tf::MayReplace(LineChartFile);  // the user chose to write over it
  ChartPoints = std::make_unique<TWayPointClass>(false, LineChartFile, 1);
  ChartLines = std::make_unique<TRouteClass>(false, LineChartFile, 1);
  ChartPoints->SetModified();  // the new chart replaces the file
  ChartLines->SetModified();
  LineChartOpen = true;
  View().EnableLineChartItems(true);
  View().SetChartStatus(Lower(paths::ExtractFileName(LineChartFile)));
  return true;
}

void OpenLineChart(const std::string& fileName) {
  if (fileName.empty()) return;
  const std::string file = ExistingFileName(paths::WithExt(fileName, ".CHT"));
  if (Lower(file) == Lower(LineChartFile) || !tf::FileExists(file)) return;
  if (!CloseLineChart()) return;
  LineChartFile = file;
  LineChartOpen = true;
  ChartPoints = std::make_unique<TWayPointClass>(true, file, 1);
  ChartLines = std::make_unique<TRouteClass>(true, file, 1);
  CheckRoutePoints(*ChartLines, *ChartPoints);
  ChartLines->ComputeBounds(ChartPoints.get());
  View().EnableLineChartItems(true);
}

bool SaveLineChart() {
  if (!LineChartOpen || !ChartPoints || !ChartLines) return false;
  // A chart as read stays as it is.
  if (!ChartPoints->IsModified() && !ChartLines->IsModified() && AsRead(LineChartFile)) return true;
  if (SaveDataFile(LineChartFile, *ChartPoints, *ChartLines)) return true;
  SaveReport::NotWritten("Error writing chartpoints to disk !\rError writing chartlines to disk !", LineChartFile);
  return false;
}

bool CloseLineChart() {
  if (!LineChartOpen) return true;
  if (!SaveLineChart()) return false;
  ChartPoints.reset();
  ChartLines.reset();
  LineChartOpen = false;
  LineChartFile.clear();
  View().EnableLineChartItems(false);
  return true;
}

namespace {

std::string WorkingOrProgramDir() { return !WorkingDir.empty() ? WorkingDir : paths::ProgramDir(); }

// An open-file choice; "" when cancelled.
std::string ChooseFile(const std::string& caption, const std::string& filter, const std::string& ext) {
  prompt::FileChoice choice;
  choice.caption = caption;
  choice.filter = filter;
  choice.defaultExt = ext;
  choice.folder = WorkingOrProgramDir();
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return "";
  return choice.fileName;
}

void ImportKmlInto(const std::string& question, const std::string& filter, int32_t mode) {
  if (!prompt::AskOkCancel(question)) return;
  const std::string file = ChooseFile("Open KML data file", filter, "KML");
  if (Upper(paths::ExtractFileExt(file)) != ".KML") return;
  const bool present = mode == 0 ? CurrentWaypoints && CurrentRoutes : ChartPoints && ChartLines;
  if (present) ImportKml(file, mode);
}

}  // namespace

void ImportKMLRoute() {
  ImportKmlInto(
      "This will import the ROUTE data from a specified KML\rfile (GOOGLE) in to the current Route "
      "data of this project.",
      "ROUTE data (*.kml)|*.KML", 0);
}

void ImportKMLLines() {
  ImportKmlInto(
      "This will import the LINE CHART data from a specified KML\rfile (GOOGLE) in to the current "
      "Line Chart data file (*.CHT).",
      "CHART data (*.kml)|*.KML", 1);
}

void LoadTrackFromFile() {
  if (!CurrentTrack) return;
  if (!prompt::AskOkCancel(
          "This will load the TRACK data from a specified file \rin to the current Track File of this project. "
          "The current \rTRACK data will be changed!\r\rAfter selecting OK you will be asked to add the TRACK "
          "or to replace the current TRACK.\rOnly unique track points (date and time) will be added.\r\rSelect "
          "Cancel and store your TRACK data first if you want\rto save your current TRACK data!"))
    return;
  const std::string file =
      ChooseFile("Open TRACK data file", "TRACK data (*.trc)|*.TRC|TRACK data (*.gpx)|*.GPX", "TRC");
  const std::string ext = Upper(paths::ExtractFileExt(file));
  if (ext == ".TRC") {
    CurrentTrack->LoadFrom(file);
  } else if (ext == ".GPX") {
    if (CurrentTrack->Count > 0 && prompt::AskYesNoDestructive("Delete current TRACK data?") &&
        prompt::AskYesNoDestructive("Are you sure to delete the existing TRACK data?\r (You can not undo this action)"))
      CurrentTrack->Clear();
    ImportGpx(file, false, false, true);
  }
}

bool SaveTrackAs() {
  if (!CurrentTrack || CurrentTrack->Count == 0) {
    prompt::Info("Track list is empty.");
    return false;
  }
  if (!prompt::AskYesNo("This will store the current TRACK data to a specified file,\rthe current Track File "
                        "of this project is not affected. So \rthe ships position will still be stored in the "
                        "current Project Track File."))
    return false;
  prompt::FileChoice choice;
  choice.caption = "Specify file for export of TRACK data";
  choice.filter = "TRACK file (*.trc)|*.TRC";
  choice.defaultExt = "TRC";
  choice.folder = WorkingOrProgramDir();
  if (!prompt::Current() || !prompt::Current()->SaveFile(choice) || choice.fileName.empty()) {
    prompt::Info("File selection cancelled");
    return false;
  }
  std::string file = choice.fileName;
  if (Upper(paths::ExtractFileExt(file)) != ".TRC") file += ".TRC";
  // The GPX copy beside it is asked about as the track file is.
  const std::string gpx = paths::ChangeFileExt(file, ".GPX");
  if ((tf::FileExists(file) || tf::FileExists(gpx)) && !prompt::AskYesNoDestructive("File exists, over write it?")) return false;
  tf::MayReplace(file);  // replaced as the user chose
  tf::MayReplace(gpx);
  if (!CurrentTrack->SaveAs(file)) {
    SaveReport::NotWritten("Error writing track points to disk !", file);
    return false;
  }
  if (CurrentTrack->ExportGpx(gpx)) return true;
  TellExportError(gpx);
  return false;
}

void ClearTrackData() {
  if (!CurrentTrack || CurrentTrack->Count == 0) {
    prompt::Info("Track list is empty.");
    return;
  }
  if (!prompt::AskYesNoDestructive("This will clear the current track list data, are you sure ?")) return;
  if (!prompt::AskYesNoDestructive("You can not retrieve this data, do you still want to proceed ?")) return;
  sys::Beep();
  CurrentTrack->Clear();
  CurrentTrack->SaveToFile();
}
