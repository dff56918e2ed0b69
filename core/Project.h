// The open project and the open line chart: the project file (".gpr"), its
// data file (".WQD"), track file (".TRC") and logbook, and the line chart
// file (".CHT").
#pragma once

#include <string>

// What the main window shows of the project; the window installs one.
class ProjectView {
 public:
  virtual ~ProjectView() = default;
  virtual void SetProjectStatus(const std::string& /*text*/) {}  // StatusBar1 panel 2
  virtual void SetChartStatus(const std::string& /*text*/) {}    // StatusBar2 panel 1
  // "Waypoints and Routes", "Compare Data", "Project Data".
  virtual void EnableProjectItems(bool /*on*/) {}
  // "Points and Lines", "Show Line Drawn Map", "Import LINES from Google Earth (KML)".
  virtual void EnableLineChartItems(bool /*on*/) {}
  virtual void ShowChartPanel() {}  // ChartPanel and ChartLabel
};

// Installs v (not owned; nullptr removes it) and returns the previous one.
ProjectView* SetProjectView(ProjectView* v);

// The project file's section and the text of an unused project.
extern const char* const ProjectSection;
extern const char* const NoProjectText;

// The project named by LastProjectFile, at start-up.
void OpenLastProject();
// Asks for a project or line chart file and opens it.
void OpenProject();
// Steps shared by both opens: read the project file and load its stores.
// lastProject: show the project in the status bar before the data file test.
void LoadProject(const std::string& fileName, bool lastProject);
// Closes the current project and creates a new, empty one.
bool NewProject();
// Writes the project file; with data also the data file and a changed track.
// False when any file could not be written (the old file is kept).
bool SaveProject(bool withData);
// Asks, saves and closes the open project. False when the user keeps it or
// its data could not be written (it then stays open).
bool CloseProject();

bool NewLineChart();
void OpenLineChart(const std::string& fileName);
bool SaveLineChart();
// False when the chart could not be written (it then stays open).
bool CloseLineChart();

// KML imports into the project's routes and into the line chart.
void ImportKMLRoute();
void ImportKMLLines();
// Loads a ".TRC" file into the track, or imports the tracks of a ".GPX" file.
void LoadTrackFromFile();
// Writes the track to another ".TRC" file and its GPX copy. False when
// nothing was written.
bool SaveTrackAs();
// Asks twice, then clears the track and writes its file.
void ClearTrackData();

// The project file's text as SaveProject writes it.
std::string ProjectFileText();
// path when it exists, else a file in its folder whose name matches it
// without regard to case, else path.
std::string ExistingFileName(const std::string& path);
