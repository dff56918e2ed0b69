#include "core/Project.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "WriteFailure.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_route.h"
#include "core/dd_shipslog.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"

namespace {

struct RecordingView : ProjectView {
  std::vector<std::string> project, chart;
  bool projectItems = false, chartItems = false;
  void SetProjectStatus(const std::string& t) override { project.push_back(t); }
  void SetChartStatus(const std::string& t) override { chart.push_back(t); }
  void EnableProjectItems(bool on) override { projectItems = on; }
  void EnableLineChartItems(bool on) override { chartItems = on; }
};

// The track file names its own path: the temporary folder reads as "DIR/".
std::string Track(const std::string& text, const std::string& folder) {
  std::string out = text;
  for (size_t at = out.find(folder); at != std::string::npos; at = out.find(folder))
    out.replace(at, folder.size(), "DIR/");
  return out;
}

// Every file write larger than a few bytes fails while one is alive.
struct FailingWrites : FileSizeLimit {
  FailingWrites() : FileSizeLimit(8) {}
};

// A logbook day on 1 June of the year.
TShipslogRec Day(int32_t id, int year) {
  TShipslogRec d;
  ClearShipslogRec(d);
  d.Id = id;
  dt::TryEncodeDate(year, 6, 1, d.day);
  d.departure = "Harlingen";
  d.destination = "Vlieland";
  return d;
}

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeGlobalStores();
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
    LastProjectFile.clear();
    MaxRoutePoints = 50;
    CurrentProject = ProjectRec{};
    CurrentProject.name = "no name";
    CurrentProject.remark = "no remark";
    WorkingDir = dir.path();
    ChartDir = dir.file("charts/");
    SetProjectView(&view);
  }
  void TearDown() override {
    SetProjectView(nullptr);
    FreeGlobalStores();
    ProjectOpen = false;
    LineChartOpen = false;
    LineChartFile.clear();
  }

  // A new project "voyage.GPR" with two waypoints, a route, a track point,
  // a two-line remark, a chart in the project folder and a map.
  void MakeProject(ScriptedPrompt& prompts) {
    prompts.FileAnswer(true, dir.file("voyage.GPR"));
    ASSERT_TRUE(NewProject());
    ASSERT_TRUE(ProjectOpen);
    const char* names[] = {"HOME", "PORT"};
    for (int i = 0; i < 2; ++i) {
      TWayPointRec w;
      w.Number = i + 1;
      w.Data.Name = names[i];
      w.Data.Pos = PositionRec{i ? "5312.500" : "5230.000", 'N', "00430.000", 'E'};
      CurrentWaypoints->Add(w);
    }
    TRouteRec r;
    r.Number = 1;
    r.Name = "01";
    r.When = 45000.25;
    r.Points = std::make_unique<TIntList>();
    r.Points->Add(1, 1);
    r.Points->Add(2, 2);
    CurrentRoutes->Add(r);
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Id = 1;
    p.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
    p.TimeText = "120000";
    p.DateText = "01062024";
    ASSERT_TRUE(CurrentTrack->Add(p));
    CurrentProject.name = "Summer";
    CurrentProject.remark = "first line\r\nsecond line";
    CurrentProject.chart = dir.file("coast.CHT");
    CurrentProject.map = dir.file("charts/sea.jpg");
    CurrentProject.shipslog = "voyage.spl";
    CurrentProject.startup = 3;
    WriteFile(dir.file("coast.CHT"), ReadFile(TestData("reference/project/coast.CHT")));
  }

  FakeClock clock;
  TempDir dir;
  RecordingView view;
};

const char* const kCloseQuestion = "Are you sure, your current project will be stored \rand closed !";

TEST_F(ProjectTest, NewSaveCloseOpenRoundTrip) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  EXPECT_EQ(ReadFile(dir.file("voyage.GPR")).find("name=no name"), 15u);  // written at once
  ASSERT_TRUE(SaveProject(true));
  ExpectSameAsReference(dir.file("voyage.GPR"), "project/voyage.gpr");
  ExpectSameAsReference(dir.file("voyage.WQD"), "project/voyage.WQD");
  ExpectTextAsReference(Track(ReadFile(dir.file("voyage.TRC")), dir.path()), "project/voyage.TRC");
  ExpectSameAsReference(dir.file("voyage.GPX"), "project/voyage.GPX");
  EXPECT_EQ(CurrentProject.remark, "first line\r\nsecond line");

  // An unchanged track is left alone at close.
  WriteFile(dir.file("voyage.GPX"), "marker");
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  EXPECT_FALSE(ProjectOpen);
  EXPECT_FALSE(CurrentWaypoints || CurrentRoutes || CurrentTrack || LogbookDays || LogbookNotes);
  EXPECT_EQ(ReadFile(dir.file("voyage.GPX")), "marker");
  EXPECT_EQ(CurrentProject.name, "no name");
  EXPECT_EQ(CurrentProject.startup, -1);
  EXPECT_FALSE(view.projectItems);

  LastProjectFile = "voyage.GPR";  // found in WorkingDir
  OpenLastProject();
  ASSERT_TRUE(ProjectOpen);
  EXPECT_EQ(view.project.back(), "project : voyage.GPR");
  EXPECT_TRUE(view.projectItems);
  EXPECT_EQ(CurrentProject.name, "Summer");
  EXPECT_EQ(CurrentProject.remark, "first line\r\nsecond line");
  EXPECT_EQ(CurrentProject.chart, dir.file("coast.CHT"));
  EXPECT_EQ(CurrentProject.map, dir.file("charts/sea.jpg"));
  EXPECT_EQ(CurrentProject.startup, 3);
  EXPECT_EQ(CurrentWaypoints->Count, 2);
  EXPECT_EQ(CurrentRoutes->Count, 1);
  EXPECT_EQ(CurrentTrack->Count, 1);
  ASSERT_TRUE(LogbookDays && LogbookNotes);
  EXPECT_EQ(LogbookDays->FileName, dir.file("voyage.spl"));
  EXPECT_TRUE(LineChartOpen);
  EXPECT_EQ(LineChartFile, dir.file("coast.CHT"));
  EXPECT_TRUE(view.chartItems);
  EXPECT_EQ(view.chart.back(), "coast.cht");  // the map file does not exist

  ASSERT_TRUE(SaveProject(true));
  ExpectSameAsReference(dir.file("voyage.GPR"), "project/voyage.gpr");
  ExpectSameAsReference(dir.file("voyage.WQD"), "project/voyage.WQD");

  // "New Project" over the existing file: the data file becomes empty, the
  // track file stays and the open line chart becomes the project's chart.
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.FileAnswer(true, dir.file("voyage.GPR"));
  prompts.Expect(prompt::Answer::Yes, "Project already exists, overwrite ?");
  ASSERT_TRUE(NewProject());
  EXPECT_EQ(CurrentProject.chart, dir.file("coast.CHT"));
  // Its ship's log at once, named after the project file as the project
  // dialog shows it, and named in the project file.
  ASSERT_TRUE(LogbookDays && LogbookNotes);
  EXPECT_EQ(CurrentProject.shipslog, "voyage.SPL");
  EXPECT_EQ(LogbookDays->FileName, dir.file("voyage.SPL"));
  EXPECT_EQ(LogbookNotes->FileName, dir.file("voyage.SPL"));
  EXPECT_EQ(LogbookDays->Count + LogbookNotes->Count, 0);
  EXPECT_NE(ReadFile(dir.file("voyage.GPR")).find("\r\nshipslog=voyage.SPL\r\n"), std::string::npos);
  ExpectTextAsReference(Track(ReadFile(dir.file("voyage.TRC")), dir.path()), "project/voyage.TRC");
  ExpectSameAsReference(dir.file("coast.CHT"), "project/coast.CHT");
  prompts.Expect(prompt::Answer::Ok, "Waypoints : empty [WAYPOINTS] table!");
  TWayPointClass reread(true, dir.file("voyage.WQD"), 0);
  EXPECT_EQ(reread.Count, 0);
}

TEST_F(ProjectTest, ChartInsideOutsideAndByBareName) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  struct Row {
    std::string chart;    // as the project holds it
    std::string written;  // the "chart" line
  };
  for (const Row& r :
       {Row{dir.file("coast.CHT"), "chart=coast.CHT\r\n"}, Row{dir.file("sub/coast.CHT"), "chart=sub/coast.CHT\r\n"},
        Row{"/elsewhere/coast.CHT", "chart=/elsewhere/coast.CHT\r\n"}}) {
    SCOPED_TRACE(r.chart);
    CurrentProject.chart = r.chart;
    ASSERT_TRUE(SaveProject(false));
    EXPECT_NE(ReadFile(dir.file("voyage.GPR")).find(r.written), std::string::npos) << ReadFile(dir.file("voyage.GPR"));
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    ASSERT_TRUE(CloseProject());
    LastProjectFile = dir.file("voyage.GPR");
    OpenLastProject();
    EXPECT_EQ(CurrentProject.chart, r.chart);
  }
  // A file of an older version holding only the name: inside the project folder.
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  std::string gpr = ReadFile(dir.file("voyage.GPR"));
  gpr.replace(gpr.find("chart=/elsewhere/coast.CHT"), 26, "chart=coast.CHT");
  WriteFile(dir.file("voyage.GPR"), gpr);
  LastProjectFile = dir.file("voyage.GPR");
  OpenLastProject();
  EXPECT_EQ(CurrentProject.chart, dir.file("coast.CHT"));
}

// A project file saved by an editor with a byte-order mark and blanks around
// its values opens with its own name and remark and is written back once.
TEST_F(ProjectTest, HandEditedProjectFile) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  // Every line end reads as one: CR LF, LF and a lone CR.
  for (const char* end : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    const std::string e = end;
    WriteFile(dir.file("voyage.GPR"), "\xEF\xBB\xBF[projectdata]" + e + "name = Summer " + e + "remark=\tfirst!#second" +
                                          e + "shipslog = voyage.spl" + e + "startup = 3" + e);
    LastProjectFile = dir.file("voyage.GPR");
    OpenLastProject();
    ASSERT_TRUE(ProjectOpen);
    EXPECT_EQ(CurrentProject.name, "Summer");
    EXPECT_EQ(CurrentProject.remark, "first\r\nsecond");
    EXPECT_EQ(CurrentProject.startup, 3);
    EXPECT_EQ(LogbookDays->FileName, dir.file("voyage.spl"));
    if (e == "\r\n") break;
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    ASSERT_TRUE(CloseProject());
  }
  ASSERT_TRUE(SaveProject(false));
  const std::string gpr = ReadFile(dir.file("voyage.GPR"));
  EXPECT_EQ(gpr.find("[projectdata]"), gpr.rfind("[projectdata]"));
  EXPECT_NE(gpr.find("\r\nname=Summer\r\n"), std::string::npos);
}

// A data file damaged by hand loses records on reading. The close writes
// the user's edit, and before that keeps the file as read beside it and says
// where; nothing that was in the file is gone from both.
TEST_F(ProjectTest, DamagedDataFileIsKeptBeforeTheFirstWrite) {
  struct Row {
    const char* what;
    const char* from;
    const char* to;
    bool pointDropped;  // a route still names it
  };
  const Row rows[] = {
      {"count lowered by one", "[WAYPOINTS] 2", "[WAYPOINTS] 1", true},
      {"cut record", "06000015032023 0 5.00", "0600", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FreeGlobalStores();
    ProjectOpen = false;
    for (const char* f : {"voyage.WQD", "voyage.WQD.bak", "voyage.GPR", "voyage.TRC", "voyage.GPX"})
      tf::DeleteFile(dir.file(f));
    ScriptedPrompt prompts;
    MakeProject(prompts);
    ASSERT_TRUE(SaveProject(true));
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    ASSERT_TRUE(CloseProject());
    std::string damaged = ReadFile(dir.file("voyage.WQD"));
    ASSERT_NE(damaged.find(r.from), std::string::npos);
    damaged.replace(damaged.find(r.from), strlen(r.from), r.to);
    WriteFile(dir.file("voyage.WQD"), damaged);

    prompts.AllowAnyMessage(true);  // the loaders' own messages
    LastProjectFile = dir.file("voyage.GPR");
    OpenLastProject();
    ASSERT_TRUE(ProjectOpen);
    EXPECT_LT(CurrentWaypoints->Count + CurrentRoutes->Count, 3);
    TWayPointRec w;
    w.Number = 3;
    w.Data.Name = "BUOY";
    w.Data.Pos = PositionRec{"5300.000", 'N', "00500.000", 'E'};
    CurrentWaypoints->Add(w);
    prompts.AllowAnyMessage(false);
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    prompts.Expect(prompt::Answer::Ok, "voyage.WQD lost records when it was read. \rThe file as read is kept as \r" +
                                           dir.file("voyage.WQD.bak"));
    ASSERT_TRUE(CloseProject());
    EXPECT_EQ(ReadFile(dir.file("voyage.WQD.bak")), damaged);
    prompts.AllowAnyMessage(true);
    OpenLastProject();
    ASSERT_TRUE(ProjectOpen);
    EXPECT_NE(CurrentWaypoints->FindByName("BUOY"), nullptr);
    EXPECT_FALSE(CurrentWaypoints->FileLostRecords);
    // A route over the dropped point keeps its number; the file as read is
    // kept, and the one written since is this program's own: not kept again.
    EXPECT_FALSE(CurrentRoutes->FileLostRecords);
    if (r.pointDropped) {
      const TRouteRec* route = CurrentRoutes->FindByName("01");
      ASSERT_TRUE(route && route->Points);
      EXPECT_EQ(route->Points->Newest->Value, 2);
    }
  }
}

// The line chart file follows the same rule.
TEST_F(ProjectTest, DamagedLineChartIsKeptBeforeTheFirstWrite) {
  ScriptedPrompt prompts;
  std::string chart = ReadFile(TestData("reference/project/coast.CHT"));
  const size_t tag = chart.find("[CHARTPOINTS] ");
  ASSERT_NE(tag, std::string::npos);
  // The count lowered by one: the last point is not read.
  const size_t end = chart.find("\r\n", tag);
  const int32_t count = std::stoi(chart.substr(tag + 14, end - tag - 14));
  chart.replace(tag + 14, end - tag - 14, std::to_string(count - 1));
  WriteFile(dir.file("coast.CHT"), chart);
  prompts.AllowAnyMessage(true);
  OpenLineChart(dir.file("coast.CHT"));
  ASSERT_TRUE(LineChartOpen);
  prompts.AllowAnyMessage(false);
  ChartPoints->SetModified();
  prompts.Expect(prompt::Answer::Ok, "coast.CHT lost records when it was read.");
  ASSERT_TRUE(CloseLineChart());
  EXPECT_EQ(ReadFile(dir.file("coast.CHT.bak")), chart);
}

// A chart whose positions have comma decimals: its points are refused and
// its lines name points it no longer has. The first close after an edit
// keeps the file as read and says so; every later open and close of the file
// it wrote loses nothing more: no further copy and no keep box, the file as it was.
TEST_F(ProjectTest, LossyChartIsKeptOnceNotAtEveryClose) {
  std::string chart = ReadFile(TestData("reference/project/coast.CHT"));
  for (size_t at = chart.find("000\" \""); at != std::string::npos; at = chart.find("000\" \"", at + 1))
    if (chart[at - 1] == '.') chart[at - 1] = ',';
  ASSERT_NE(chart.find(",000\" \"N\""), std::string::npos);
  const std::string path = dir.file("comma.CHT");
  WriteFile(path, chart);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);  // the open tells what it refused
    OpenLineChart(path);
    ASSERT_TRUE(LineChartOpen);
    EXPECT_EQ(ChartPoints->Count, 0);
    ASSERT_GT(ChartLines->Count, 0);
    const size_t opened = prompts.Records().size();
    const std::string before = ReadFile(path);
    if (round == 0) ChartPoints->SetModified();  // an edit: a load alone writes nothing
    ASSERT_TRUE(CloseLineChart());
    std::vector<std::string> closeBoxes;
    for (size_t i = opened; i < prompts.Records().size(); ++i) closeBoxes.push_back(prompts.Records()[i].text);
    if (round == 0) {
      ASSERT_EQ(closeBoxes.size(), 1u);
      EXPECT_NE(closeBoxes[0].find("comma.CHT lost records when it was read."), std::string::npos);
      EXPECT_EQ(ReadFile(path + ".bak"), chart);
    } else {
      EXPECT_TRUE(closeBoxes.empty()) << closeBoxes.front();
      EXPECT_EQ(ReadFile(path), before);
    }
    EXPECT_FALSE(tf::FileExists(path + ".bak2"));
  }
}

// The project file follows the same rule: one that another program put in
// its place is kept before a save writes over it, and only once.
TEST_F(ProjectTest, ProjectFileReplacedMeanwhileIsKeptBeforeASave) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  ASSERT_TRUE(SaveProject(true));
  const std::string project = dir.file("voyage.GPR");
  WriteFile(dir.file("other.GPR"), "theirs\r\n");
  ASSERT_EQ(std::rename(dir.file("other.GPR").c_str(), project.c_str()), 0);
  prompts.Expect(prompt::Answer::Ok, "voyage.GPR on disk is not the file that was read or last saved here.");
  ASSERT_TRUE(SaveProject(true));
  EXPECT_EQ(ReadFile(project + ".bak"), "theirs\r\n");
  EXPECT_NE(ReadFile(project).find("name="), std::string::npos);
  ASSERT_TRUE(SaveProject(true));
  EXPECT_FALSE(std::filesystem::exists(project + ".bak2"));
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(ProjectTest, ShipsLogWithLoadErrorsIsNotRewritten) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  // A deleted day's placeholder (the days store counts itself modified) and a
  // note whose date does not exist (the notes store reports a load error).
  const std::string log =
      "[SHIPSLOG] 2\r\n"
      "1 \"empty\" 0\r\n"
      "2 \"2013-08-17\" \"Terschelling\" \"\" \"\" \"00:00:00\" \"00:00:00\" \"00:00:00\" \"\" \"\" \"\" \"\" \"\" v2 "
      "\"\" \"\" 0 0 0 0 0 0  0.00000000000000E+0000  0.00000000000000E+0000  0.00000000000000E+0000 0 0 0 1\r\n"
      "\r\n"
      "[LOGNOTE] 1\r\n"
      "1 \"2013-02-30\" \"10:15:00\" 0 \"cast off\" \"HARL\"  1.02150000000000E+0003  5.50000000000000E+0000  "
      "3.20000000000000E+0000 275 1013 2 3 310  4.00000000000000E+0000  90  1.50000000000000E+0000 \"IMG_0003\" \"\" "
      "v2 \"\" \"\" 0 0 0 1\r\n"
      "\r\n";
  WriteFile(dir.file("voyage.spl"), log);
  prompts.AllowAnyMessage(true);  // the stores report what they skipped
  LastProjectFile = dir.file("voyage.GPR");
  OpenLastProject();
  ASSERT_TRUE(LogbookNotes);
  EXPECT_TRUE(LogbookNotes->LoadHadErrors);
  EXPECT_EQ(ReadFile(dir.file("voyage.spl")), log);

  // The first write after a day is added keeps the file as read and says where.
  prompts.AllowAnyMessage(false);
  LogbookDays->Add(Day(3, 2024));
  prompts.Expect(prompt::Answer::Ok, "voyage.spl lost records when it was read. \rThe file as read is kept as \r" +
                                         dir.file("voyage.spl.bak"));
  ASSERT_TRUE(RelinkShipsLog());
  EXPECT_EQ(ReadFile(dir.file("voyage.spl.bak")), log);
  const std::string written = ReadFile(dir.file("voyage.spl"));
  EXPECT_NE(written.find("\"Terschelling\""), std::string::npos);
  EXPECT_NE(written.find("\"2024-06-01\""), std::string::npos);
}

// Hand edits of the project's files: open, edit, close with Yes. Every record
// line of the edited file is in the new file or in the copy kept as read,
// and a load that changed or dropped a value said so and kept the file as
// read (the open itself does not rewrite such a log).
TEST_F(ProjectTest, HandEditsAreKeptOrReadWhole) {
  using Edit = std::string (*)(std::string);
  struct Row {
    const char* what;
    const char* file;
    Edit edit;
    bool lossless;
  };
  static const auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  static const auto crOnly = [](std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
      if (!(s[i] == '\n' && i > 0 && s[i - 1] == '\r')) out += s[i];
    return out;
  };
  // The record line that begins with start, and where it ends.
  static const auto line = [](const std::string& s, const std::string& start) {
    const size_t a = s.find(start);
    return s.substr(a, s.find("\r\n", a) + 2 - a);
  };
  const Row rows[] = {
      {"comma decimal", "voyage.spl",
       [](std::string s) { return replace(s, "1.25000000000000E+0001", "1,25000000000000E+0001"); }, false},
      {"stray quote", "voyage.spl", [](std::string s) { return replace(s, "\"Harlingen\"", "\"Harl\"ingen\""); },
       false},
      {"duplicate date", "voyage.spl",
       [](std::string s) {
         const std::string day = line(s, "1 \"2024-06-01\"");
         return replace(replace(s, "[SHIPSLOG] 1", "[SHIPSLOG] 2"), day, day + "2" + day.substr(1));
       },
       false},
      {"duplicate note", "voyage.spl",
       [](std::string s) {
         const std::string note = line(s, "1 \"2024-06-01\" \"10:15:00\"");
         return replace(replace(s, "[LOGNOTE] 1", "[LOGNOTE] 2"), note, note + "2" + note.substr(1));
       },
       false},
      {"level out of range", "voyage.spl", [](std::string s) { return replace(s, " 3 0 0 0 0 0 ", " 300 0 0 0 0 0 "); },
       false},
      {"count lowered", "voyage.spl", [](std::string s) { return replace(s, "[LOGNOTE] 1", "[LOGNOTE] 0"); }, false},
      {"route point x", "voyage.WQD", [](std::string s) { return replace(s, "\"01\" 2 1 1 2 2", "\"01\" 2 1 x 2 2"); },
       false},
      {"blank line in the log", "voyage.spl", [](std::string s) { return replace(s, "\r\n[LOGNOTE]", "\r\n\r\n[LOGNOTE]"); },
       true},
      {"CR line ends of the log", "voyage.spl", [](std::string s) { return crOnly(s); }, true},
      {"CR line ends of the data file", "voyage.WQD", [](std::string s) { return crOnly(s); }, true},
      {"CR line ends of the track", "voyage.TRC", [](std::string s) { return crOnly(s); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FreeGlobalStores();
    ProjectOpen = false;
    for (const char* f : {"voyage.WQD", "voyage.WQD.bak", "voyage.GPR", "voyage.TRC", "voyage.GPX", "voyage.SPL",
                          "voyage.SPL.bak"})
      tf::DeleteFile(dir.file(f));
    ScriptedPrompt prompts;
    MakeProject(prompts);
    TShipslogRec day = Day(1, 2024);
    day.diesel = 12.5;
    day.waterBB = 3;
    LogbookDays->Add(day);
    TLogNoteRec note;
    ClearLogNoteRec(note);
    note.Id = 1;
    note.noteday = day.day;
    ASSERT_TRUE(dt::TryEncodeTime(10, 15, 0, 0, note.notetime));
    note.note = "cast off";
    LogbookNotes->Add(note);
    ASSERT_TRUE(RelinkShipsLog());
    // The new project's own log, which the project file names in another case.
    const std::string file = std::string(r.file) == "voyage.spl" ? LogbookDays->FileName : dir.file(r.file);
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    ASSERT_TRUE(CloseProject());
    const std::string edited = r.edit(ReadFile(file));
    WriteFile(file, edited);

    prompts.AllowAnyMessage(true);
    LastProjectFile = dir.file("voyage.GPR");
    const size_t before = prompts.Records().size();
    OpenLastProject();
    ASSERT_TRUE(ProjectOpen && LogbookDays && LogbookNotes);
    const bool told = prompts.Records().size() > before;
    if (!r.lossless) {
      EXPECT_TRUE(told);
      EXPECT_EQ(ReadFile(file), edited);  // not rewritten by the open
    }
    EXPECT_EQ(CurrentWaypoints->Count, 2);
    TWayPointRec w;
    w.Number = 3;
    w.Data.Name = "BUOY";
    w.Data.Pos = PositionRec{"5300.000", 'N', "00500.000", 'E'};
    CurrentWaypoints->Add(w);
    LogbookDays->Add(Day(LogbookDays->MaxId() + 1, 2025));
    ASSERT_TRUE(RelinkShipsLog());
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    ASSERT_TRUE(CloseProject());
    const std::string written = ReadFile(file);
    const std::string kept = tf::FileExists(file + ".bak") ? ReadFile(file + ".bak") : std::string();
    if (r.lossless) {
      EXPECT_TRUE(kept.empty());
    } else {
      EXPECT_EQ(kept, edited);
    }
    for (const std::string& l : tf::SplitLines(edited)) {  // the section counts grew with the edit
      if (!l.empty() && l[0] != '[') {
        EXPECT_TRUE(written.find(l) != std::string::npos || kept == edited) << l;
      }
    }
  }
}

// A day whose save hit a full disk is not dropped at the close: the close
// writes it, or, while the disk stays full, refuses and keeps the project.
TEST_F(ProjectTest, ShipsLogWriteFailureIsWrittenAtTheClose) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  LogbookDays->Add(Day(1, 2024));
  {
    FailingWrites failing;
    prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !");
    EXPECT_FALSE(RelinkShipsLog());
  }
  EXPECT_TRUE(LogbookDays->Modified());
  // A folder in the log's place: only the log fails, and the close is refused.
  const std::string log = LogbookDays->FileName;
  ASSERT_EQ(::mkdir(log.c_str(), 0755), 0);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !");
  EXPECT_FALSE(CloseProject());
  ASSERT_TRUE(ProjectOpen && LogbookDays);
  EXPECT_EQ(LogbookDays->Count, 1);
  ASSERT_EQ(::rmdir(log.c_str()), 0);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  LastProjectFile = dir.file("voyage.GPR");
  OpenLastProject();
  ASSERT_TRUE(LogbookDays);
  EXPECT_EQ(LogbookDays->FileName, log);
  EXPECT_EQ(LogbookDays->Count, 1);
}

// Every new project has its own log; an older project that names the shared
// "shipslog.spl" still opens it.
TEST_F(ProjectTest, EachNewProjectHasItsOwnShipsLog) {
  ScriptedPrompt prompts;
  prompts.FileAnswer(true, dir.file("first.GPR"));
  ASSERT_TRUE(NewProject());
  LogbookDays->Add(Day(1, 2024));
  ASSERT_TRUE(RelinkShipsLog());
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.FileAnswer(true, dir.file("second.GPR"));
  ASSERT_TRUE(NewProject());
  EXPECT_EQ(LogbookDays->FileName, dir.file("second.SPL"));
  EXPECT_EQ(LogbookDays->Count, 0);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  prompts.AllowAnyMessage(true);  // the empty tables
  LastProjectFile = dir.file("first.GPR");
  OpenLastProject();
  EXPECT_EQ(LogbookDays->FileName, dir.file("first.SPL"));
  EXPECT_EQ(LogbookDays->Count, 1);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());

  std::string gpr = ReadFile(dir.file("first.GPR"));
  gpr.replace(gpr.find("shipslog=first.SPL"), 18, "shipslog=shipslog.spl");
  WriteFile(dir.file("first.GPR"), gpr);
  std::rename(dir.file("first.SPL").c_str(), dir.file("shipslog.spl").c_str());
  OpenLastProject();
  EXPECT_EQ(LogbookDays->FileName, dir.file("shipslog.spl"));
  EXPECT_EQ(LogbookDays->Count, 1);

  // A new project whose name meets that shared log in another case, or meets
  // another project's log, gets a log of its own.
  const std::string shared = ReadFile(dir.file("shipslog.spl"));
  WriteFile(dir.file("SHIPSLOG2.spl"), "");
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.FileAnswer(true, dir.file("Shipslog.GPR"));
  ASSERT_TRUE(NewProject());
  EXPECT_EQ(LogbookDays->FileName, dir.file("Shipslog3.SPL"));
  EXPECT_EQ(LogbookDays->Count, 0);
  EXPECT_EQ(CurrentProject.shipslog, "Shipslog3.SPL");
  EXPECT_EQ(ReadFile(dir.file("shipslog.spl")), shared);
}

TEST_F(ProjectTest, FailedSaveKeepsFilesAndFlags) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  ASSERT_TRUE(SaveProject(true));
  const std::string gpr = ReadFile(dir.file("voyage.GPR"));
  const std::string wqd = ReadFile(dir.file("voyage.WQD"));
  const std::string trc = ReadFile(dir.file("voyage.TRC"));
  TWayPointRec w;
  w.Number = 3;
  w.Data.Name = "BUOY";
  w.Data.Pos = PositionRec{"5300.000", 'N', "00500.000", 'E'};
  CurrentWaypoints->Add(w);
  CurrentRoutes->SetModified();
  TTrackPointRec p;
  ClearTrackPoint(p);
  p.Id = 2;
  p.Pos = PositionRec{"5231.000", 'N', "00430.000", 'E'};
  p.TimeText = "130000";
  p.DateText = "01062024";
  ASSERT_TRUE(CurrentTrack->Add(p));
  CurrentProject.name = "Changed";
  {
    FailingWrites failing;
    // One box names the three files.
    const std::string told = "Error writing project file to disk !\r" + dir.file("voyage.GPR") +
                             "\rError writing waypoints to disk !\rError writing routes to disk !\r" +
                             dir.file("voyage.WQD") + "\rError writing track points to disk !\r" +
                             dir.file("voyage.TRC");
    prompts.Expect(prompt::Answer::Ok, told);
    EXPECT_FALSE(SaveProject(true));
    // Closing saves first; the project stays open when that fails.
    prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
    prompts.Expect(prompt::Answer::Ok, told);
    EXPECT_FALSE(CloseProject());
    EXPECT_EQ(prompts.MessageTexts().back(), told);
  }
  EXPECT_EQ(ReadFile(dir.file("voyage.GPR")), gpr);
  EXPECT_EQ(ReadFile(dir.file("voyage.WQD")), wqd);
  EXPECT_EQ(ReadFile(dir.file("voyage.TRC")), trc);
  EXPECT_TRUE(ProjectOpen);
  ASSERT_TRUE(CurrentWaypoints && CurrentRoutes && CurrentTrack);
  EXPECT_TRUE(CurrentWaypoints->IsModified());
  EXPECT_TRUE(CurrentRoutes->IsModified());
  EXPECT_TRUE(CurrentTrack->Modified());
  EXPECT_EQ(CurrentWaypoints->Count, 3);
}

// A save onto a full disk tells once: one error box names every file it did
// not write, with the words of that file's error, and each file is as it was
// or as saved, never half written; over every file-size limit from nothing
// written to all written, by Save and by the close.
TEST_F(ProjectTest, AFullDiskSaveTellsOnceNamingEveryFileNotWritten) {
  struct File {
    const char* name;
    const char* error;  // the words of its failure
  };
  const File files[] = {{"voyage.gpr", "Error writing project file to disk !"},
                        {"voyage.WQD", "Error writing waypoints to disk !\rError writing routes to disk !"},
                        {"voyage.TRC", "Error writing track points to disk !"},
                        {"voyage.GPX", "Error writing "}};
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  // The reference project in folder, opened and edited in every file.
  const auto openAndEdit = [&](const TempDir& d) {
    for (const File& f : files)
      WriteFile(d.file(f.name), ReadFile(TestData(std::string("reference/project/") + f.name)));
    WorkingDir = d.path();
    LoadProject(d.file("voyage.gpr"), false);
    if (!ProjectOpen || !CurrentWaypoints || !CurrentTrack) return false;
    CurrentProject.name = "Autumn";
    CurrentWaypoints->Add(fixture::Point(CurrentWaypoints->MaxNumber() + 1, "BUOY", "5300.000", "00500.000"));
    TTrackPointRec p;
    ClearTrackPoint(p);
    p.Pos = PositionRec{"5231.000", 'N', "00431.000", 'E'};
    p.TimeText = "130000";
    p.DateText = "01062024";
    return CurrentTrack->Add(p);
  };
  const auto contents = [&](const TempDir& d) {
    std::map<std::string, std::string> out;
    for (const File& f : files) out[f.name] = ReadFile(d.file(f.name));
    return out;
  };
  for (const bool close : {false, true}) {
    for (rlim_t limit = 0; limit <= 640; limit += 16) {
      SCOPED_TRACE((close ? "close, limit " : "save, limit ") + std::to_string(limit));
      TempDir d;
      // What the save writes where the disk takes it.
      ASSERT_TRUE(openAndEdit(d));
      ASSERT_TRUE(SaveProject(true));
      const auto saved = contents(d);
      prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
      ASSERT_TRUE(CloseProject());
      // The same edits onto the full disk.
      ASSERT_TRUE(openAndEdit(d));
      const auto before = contents(d);
      const size_t boxesBefore = prompts.MessageTexts().size();
      bool ok = false;
      {
        FileSizeLimit full(limit);
        if (close) prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
        ok = close ? CloseProject() : SaveProject(true);
      }
      std::vector<std::string> boxes = prompts.MessageTexts();
      boxes.erase(boxes.begin(), boxes.begin() + static_cast<long>(boxesBefore) + (close ? 1 : 0));
      // A close that cannot store the project keeps it open.
      EXPECT_EQ(ProjectOpen, !ok || !close);
      auto after = contents(d);
      bool anyNotWritten = false;
      for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string& now = after[f.name];
        EXPECT_TRUE(now == before.at(f.name) || now == saved.at(f.name)) << now;
        const bool notWritten = now != saved.at(f.name);
        // The copy is written after the track only.
        const bool tried = std::string(f.name) != "voyage.GPX" || after["voyage.TRC"] == saved.at("voyage.TRC");
        const std::string named = d.file(f.name);
        const bool told = boxes.size() == 1 && boxes[0].find(named) != std::string::npos &&
                          boxes[0].find(f.error) != std::string::npos;
        if (notWritten && tried) EXPECT_TRUE(told) << testing::PrintToString(boxes);
        if (!notWritten) EXPECT_FALSE(boxes.size() == 1 && boxes[0].find(named) != std::string::npos) << boxes[0];
        anyNotWritten = anyNotWritten || notWritten;
      }
      EXPECT_EQ(boxes.size(), anyNotWritten ? 1u : 0u) << testing::PrintToString(boxes);
      if (ProjectOpen) {
        prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
        EXPECT_TRUE(CloseProject());
      }
    }
  }
}

// A new project beside an open line chart whose file cannot be kept as read
// on a full disk: the keep's own words join the one box, and the chart is
// named once.
TEST_F(ProjectTest, AKeepThatFailsIsToldInTheSaveBox) {
  ScriptedPrompt prompts;
  prompts.AllowAnyMessage(true);
  std::string chart = ReadFile(TestData("reference/project/coast.CHT"));
  chart.replace(chart.find("[CHARTLINES] 1"), 14, "[CHARTLINES] 2");
  chart += "2 \"02\" 2 1 1 2 9 0 0 1 5240.000N00420.000E 5235.000N00420.000E\r\n";
  WriteFile(dir.file("coast.CHT"), chart);
  OpenLineChart(dir.file("coast.CHT"));
  ASSERT_TRUE(LineChartOpen);
  ChartPoints->SetModified();
  const size_t before = prompts.MessageTexts().size();
  {
    FileSizeLimit full(8);
    prompts.FileAnswer(true, dir.file("fresh.GPR"));
    EXPECT_TRUE(NewProject());
  }
  const std::vector<std::string> all = prompts.MessageTexts();
  ASSERT_EQ(all.size(), before + 1) << testing::PrintToString(all);
  const std::string& box = all.back();
  for (const char* part : {"Error writing project file to disk !", "fresh.GPR", "fresh.WQD",
                           "coast.CHT lost records when it was read and cannot be kept as read"})
    EXPECT_NE(box.find(part), std::string::npos) << part << ": " << box;
  EXPECT_EQ(box.find(dir.file("coast.CHT")), box.rfind(dir.file("coast.CHT"))) << box;
  EXPECT_EQ(ReadFile(dir.file("coast.CHT")), chart);
}

TEST_F(ProjectTest, MissingFilesAndRefusals) {
  ScriptedPrompt prompts;
  // A last project that is gone is forgotten.
  LastProjectFile = "gone.GPR";
  OpenLastProject();
  EXPECT_EQ(LastProjectFile, "");

  // A project file without its data file opens nothing of the project, and
  // says which file is missing.
  WriteFile(dir.file("lone.gpr"), "[projectdata]\r\nname=Lone\r\n");
  OpenLastProject();
  LastProjectFile = dir.file("lone.gpr");
  prompts.Expect(prompt::Answer::Ok, "Project data file missing :\r" + dir.file("lone.WQD"));
  OpenLastProject();
  EXPECT_FALSE(ProjectOpen);
  EXPECT_EQ(view.project.back(), "project : noting in use");
  EXPECT_FALSE(CurrentWaypoints || CurrentRoutes || CurrentTrack || LogbookDays || LogbookNotes);
  EXPECT_EQ(CurrentProject.projectfile, "");
  EXPECT_FALSE(view.projectItems);

  // Cancelling the open dialog leaves no project in use.
  prompts.FileAnswer(false, "");
  OpenProject();
  EXPECT_EQ(view.project.back(), "project : noting in use");

  // No to the close question keeps the open project, saved nowhere.
  MakeProject(prompts);
  const std::string gpr = ReadFile(dir.file("voyage.GPR"));
  prompts.Expect(prompt::Answer::No, kCloseQuestion);
  OpenProject();
  prompts.Expect(prompt::Answer::No, kCloseQuestion);
  EXPECT_FALSE(NewProject());
  EXPECT_TRUE(ProjectOpen);
  EXPECT_EQ(CurrentWaypoints->Count, 2);
  EXPECT_EQ(ReadFile(dir.file("voyage.GPR")), gpr);

  // Refusing to overwrite an existing project leaves none in use.
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.FileAnswer(true, dir.file("voyage.GPR"));
  prompts.Expect(prompt::Answer::No, "Project already exists, overwrite ?");
  EXPECT_FALSE(NewProject());
  EXPECT_FALSE(ProjectOpen);
  EXPECT_EQ(view.project.back(), "project : noting in use");
}

// Opening a project whose data file is missing over an edited one: the
// edited one is stored and closed, the missing file is named, no project is
// in use, and no ship's log of the folder that was current opens. Its line
// chart, found beside it, opens as before.
TEST_F(ProjectTest, ProjectWithoutItsDataFileOpenedOverAnEditedOne) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  CurrentWaypoints->Oldest->Data.Comment = "edited";
  CurrentWaypoints->SetModified();
  LogbookDays->Add(Day(1, 2024));
  const std::string log = LogbookDays->FileName;
  ASSERT_TRUE(paths::ForceDirectories(dir.file("other")));
  WriteFile(dir.file("other/lost.gpr"), "[projectdata]\r\nname=Lost\r\nchart=lost.CHT\r\n");
  WriteFile(dir.file("other/lost.CHT"), ReadFile(TestData("reference/project/coast.CHT")));
  WriteFile(dir.file("shipslog.spl"), "");  // a log of the current folder: not this project's
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  prompts.FileAnswer(true, dir.file("other/lost.gpr"));
  prompts.Expect(prompt::Answer::Ok, "Project data file missing :\r" + dir.file("other/lost.WQD") +
                                         "\r\rThe project is not opened.");
  OpenProject();
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(prompts.Records().back().kind, prompt::Kind::Error);
  EXPECT_FALSE(ProjectOpen);
  EXPECT_FALSE(CurrentWaypoints || CurrentRoutes || CurrentTrack || LogbookDays || LogbookNotes);
  EXPECT_EQ(view.project.back(), "project : noting in use");
  EXPECT_FALSE(view.projectItems);
  EXPECT_EQ(CurrentProject.projectfile, "");
  EXPECT_EQ(ProjectDataFile, "");
  EXPECT_EQ(WorkingDir, dir.path());
  EXPECT_TRUE(LineChartOpen);
  EXPECT_EQ(LineChartFile, dir.file("other/lost.CHT"));
  // The edited project and its log were written before it closed.
  EXPECT_NE(ReadFile(dir.file("voyage.WQD")).find("\"EDITED\""), std::string::npos);
  EXPECT_NE(ReadFile(log), "");
}

// A loaded log is written at the close and counted by the close question
// whether or not a project counts as open; a failed write keeps it.
TEST_F(ProjectTest, ALoadedLogIsNeverDroppedWithoutAProject) {
  ScriptedPrompt prompts;
  LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("loose.spl"));
  LogbookNotes = std::make_unique<TLogNoteClass>(false, dir.file("loose.spl"));
  LogbookDays->Add(Day(1, 2024));
  ASSERT_FALSE(ProjectOpen);
  ASSERT_EQ(::mkdir(dir.file("loose.spl").c_str(), 0755), 0);
  prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !");
  EXPECT_FALSE(CloseProject());
  ASSERT_TRUE(LogbookDays);
  EXPECT_EQ(LogbookDays->Count, 1);
  ASSERT_EQ(::rmdir(dir.file("loose.spl").c_str()), 0);
  EXPECT_TRUE(CloseProject());
  EXPECT_FALSE(LogbookDays || LogbookNotes);
  EXPECT_NE(ReadFile(dir.file("loose.spl")), "");
}

// The overwrite question is about the file the new chart goes to, whatever
// extension was typed; No keeps it.
TEST_F(ProjectTest, ANewChartAsksBeforeReplacingTheFileItGoesTo) {
  WriteFile(dir.file("harbour.CHT"), "kept");
  for (const char* typed : {"harbour", "harbour.txt", "harbour.CHT"}) {
    SCOPED_TRACE(typed);
    ScriptedPrompt prompts;
    prompts.FileAnswer(true, dir.file(typed)).Expect(prompt::Answer::No, "Chart already exists, overwrite ?");
    EXPECT_FALSE(NewLineChart());
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_FALSE(LineChartOpen);
  }
  EXPECT_EQ(ReadFile(dir.file("harbour.CHT")), "kept");
}

// Lines or routes that name points not in their file are told at the first
// open of that file, not at every open of it: not after a close without an
// edit, nor after a save that kept them; a file changed elsewhere to name
// another missing point is told, a repaired file says nothing, and one broken
// again after its repair is told again. Through the line chart and the project.
TEST_F(ProjectTest, MissingPointsAreToldOncePerFileUntilItChanges) {
  struct Door {
    const char* what;
    const char* file;  // the file of the routes
    const char* section;
    const char* pointName;  // of a point in the file
    std::function<void(const std::string&)> open;
    std::function<bool(ScriptedPrompt&)> close;
    std::function<TWayPointClass*()> points;
    std::function<TRouteClass*()> routes;
  };
  const Door doors[] = {
      {"line chart", "coast.CHT", "[CHARTLINES] ", "\"A00001\"", [](const std::string& f) { OpenLineChart(f); },
       [](ScriptedPrompt&) { return CloseLineChart(); }, [] { return ChartPoints.get(); },
       [] { return ChartLines.get(); }},
      {"project", "voyage.WQD", "[ROUTES] ", "\"HOME\"",
       [](const std::string& f) { LoadProject(paths::ChangeFileExt(f, ".gpr"), false); },
       [](ScriptedPrompt& p) {
         p.Expect(prompt::Answer::Yes, kCloseQuestion);
         return CloseProject();
       },
       [] { return CurrentWaypoints.get(); }, [] { return CurrentRoutes.get(); }},
  };
  // The file as another program leaves it: one more route or line, over the
  // first one's first point and point missing.
  const auto addBroken = [](const std::string& path, const char* section, const std::string& name, int missing) {
    std::string text = ReadFile(path);
    const size_t tag = text.find(section);
    const size_t count = tag + std::strlen(section), end = text.find("\r\n", count);
    const int n = std::stoi(text.substr(count, end - count));
    text.replace(count, end - count, std::to_string(n + 1));
    const size_t first = text.find("\r\n", count) + 2;
    std::string line = text.substr(first, text.find("\r\n", first) - first);
    line.replace(0, line.find(' '), std::to_string(n + 1));
    line.replace(line.find("\"01\""), 4, "\"" + name + "\"");
    line.replace(line.find(" 2 2 "), 5, " 2 " + std::to_string(missing) + " ");
    text.insert(text.find("\r\n", first) + 2, line + "\r\n");
    WriteFile(path, text);
  };
  for (const Door& door : doors) {
    SCOPED_TRACE(door.what);
    TempDir d;
    WorkingDir = d.path();
    const std::string path = d.file(door.file);
    WriteFile(path, ReadFile(TestData(std::string("reference/project/") + door.file)));
    if (std::string(door.file) == "voyage.WQD")
      WriteFile(d.file("voyage.gpr"), ReadFile(TestData("reference/project/voyage.gpr")));
    addBroken(path, door.section, "02", 9);
    ScriptedPrompt prompts;
    prompts.AllowAnyMessage(true);
    // The boxes about missing points of one open.
    const auto open = [&] {
      const size_t before = prompts.MessageTexts().size();
      door.open(path);
      std::vector<std::string> told;
      const std::vector<std::string> all = prompts.MessageTexts();
      for (size_t i = before; i < all.size(); ++i)
        if (all[i].find("naming points not in the file") != std::string::npos) told.push_back(all[i]);
      return told;
    };
    const auto edit = [&] {
      door.points()->Add(fixture::Point(door.points()->MaxNumber() + 1, "NEW", "5300.000", "00500.000"));
    };
    std::vector<std::string> told = open();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("02"), std::string::npos) << told[0];
    const std::string asRead = ReadFile(path);
    ASSERT_TRUE(door.close(prompts));
    EXPECT_EQ(ReadFile(path), asRead);  // a load is no edit
    EXPECT_TRUE(open().empty()) << "a second open";
    edit();
    ASSERT_TRUE(door.close(prompts));
    EXPECT_NE(ReadFile(path), asRead);
    EXPECT_TRUE(open().empty()) << "an open after a save that kept the route";
    EXPECT_EQ(door.routes()->Count, 2);
    EXPECT_EQ(ReadFile(path + ".bak"), asRead);
    // This program's own file is not kept again: the close says nothing
    // (but its question).
    edit();
    const size_t boxes = prompts.MessageTexts().size() + (std::string(door.what) == "project" ? 1 : 0);
    ASSERT_TRUE(door.close(prompts));
    EXPECT_EQ(prompts.MessageTexts().size(), boxes) << prompts.MessageTexts().back();
    EXPECT_FALSE(tf::FileExists(path + ".bak2"));
    EXPECT_TRUE(open().empty()) << "an open after a second save";
    ASSERT_TRUE(door.close(prompts));
    // Another program's file over the same missing points is kept before
    // the first write over it.
    std::string theirs = ReadFile(path);
    theirs.replace(theirs.find(door.pointName), std::strlen(door.pointName), "\"THEIRS\"");
    WriteFile(path, theirs);
    EXPECT_TRUE(open().empty()) << "their file";
    edit();
    ASSERT_TRUE(door.close(prompts));
    EXPECT_EQ(ReadFile(path + ".bak2"), theirs);

    addBroken(path, door.section, "03", 8);
    told = open();
    ASSERT_EQ(told.size(), 1u) << "changed elsewhere";
    EXPECT_NE(told[0].find("03"), std::string::npos) << told[0];
    for (const char* name : {"02", "03"}) door.routes()->Delete(door.routes()->FindByName(name)->Number);
    ASSERT_TRUE(door.close(prompts));
    EXPECT_TRUE(open().empty()) << "repaired";
    ASSERT_TRUE(door.close(prompts));
    addBroken(path, door.section, "02", 9);
    told = open();
    EXPECT_EQ(told.size(), 1u) << "broken again";
    ASSERT_TRUE(door.close(prompts));
  }
}

TEST_F(ProjectTest, LineChartNewSaveClose) {
  ScriptedPrompt prompts;
  prompts.FileAnswer(true, dir.file("harbour"));
  ASSERT_TRUE(NewLineChart());
  EXPECT_EQ(LineChartFile, dir.file("harbour.CHT"));
  EXPECT_EQ(view.chart.back(), "harbour.cht");
  EXPECT_FALSE(tf::FileExists(LineChartFile));  // written by the next save or close
  TWayPointRec w;
  w.Number = 1;
  w.Data.Name = "P1";
  w.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  ChartPoints->Add(w);
  TRouteRec line;
  line.Number = 1;
  line.Points = std::make_unique<TIntList>();
  line.Points->Add(1, 1);
  line.Points->Add(2, 1);
  ChartLines->Add(line);
  ASSERT_TRUE(CloseLineChart());
  EXPECT_FALSE(LineChartOpen);
  EXPECT_FALSE(view.chartItems);
  OpenLineChart(dir.file("harbour.CHT"));
  ASSERT_TRUE(LineChartOpen);
  EXPECT_EQ(ChartPoints->Count, 1);
  w.Number = 2;
  ChartPoints->Add(w);  // an edit, so the close writes
  {
    FailingWrites failing;
    prompts.Expect(prompt::Answer::Ok, "Error writing chartpoints to disk !\rError writing chartlines to disk !");
    EXPECT_FALSE(CloseLineChart());
  }
  EXPECT_TRUE(LineChartOpen);
}

}  // namespace

// The season lives behind a link in a folder that is away at the open (a USB
// stick, a network share): the open says so, a save while it is away fails,
// and once it is back the season is kept before the new days are written.
TEST_F(ProjectTest, SeasonBehindALinkWhoseFolderIsAwayIsToldAndKept) {
  ScriptedPrompt prompts;
  MakeProject(prompts);
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
  ASSERT_EQ(::mkdir(dir.file("usb").c_str(), 0755), 0);
  {
    TShipslogClass season(false, dir.file("usb/voyage.spl"));
    TLogNoteClass notes(false, dir.file("usb/voyage.spl"));
    for (int i = 1; i <= 4; ++i) season.Add(Day(i, 2020 + i));
    ASSERT_TRUE(SaveShipsLog(season, notes));
  }
  std::filesystem::remove(dir.file("voyage.SPL"));
  std::filesystem::create_symlink(dir.file("usb/voyage.spl"), dir.file("voyage.spl"));
  ASSERT_EQ(std::rename(dir.file("usb").c_str(), dir.file("away").c_str()), 0);

  LastProjectFile = dir.file("voyage.GPR");
  prompts.Expect(prompt::Answer::Ok, "which cannot be found");
  OpenLastProject();
  ASSERT_TRUE(ProjectOpen && LogbookDays && LogbookNotes);
  EXPECT_EQ(LogbookDays->Count, 0);
  LogbookDays->Add(Day(5, 2025));
  LogbookDays->Add(Day(6, 2026));
  prompts.Expect(prompt::Answer::Ok, "Shipslog : Write to disk error !");
  EXPECT_FALSE(RelinkShipsLog());

  ASSERT_EQ(std::rename(dir.file("away").c_str(), dir.file("usb").c_str()), 0);
  prompts.Expect(prompt::Answer::Ok, "is kept as");
  EXPECT_TRUE(RelinkShipsLog());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("voyage.spl")));
  // Kept beside the season itself, in the folder that is synced.
  EXPECT_EQ(TShipslogClass(true, dir.file("usb/voyage.spl.bak")).Count, 4);
  EXPECT_EQ(TShipslogClass(true, dir.file("usb/voyage.spl")).Count, 2);
  // Its own save is what it last wrote: the next one needs no copy.
  LogbookDays->Add(Day(7, 2027));
  EXPECT_TRUE(RelinkShipsLog());
  EXPECT_FALSE(std::filesystem::exists(dir.file("usb/voyage.spl.bak2")));
  prompts.Expect(prompt::Answer::Yes, kCloseQuestion);
  ASSERT_TRUE(CloseProject());
}

// A second instance saves the chart with a new point; this one, unedited,
// saves: the other's file is kept, not lost without a word.
TEST_F(ProjectTest, ChartChangedByASecondInstanceIsKeptBeforeAnUneditedSave) {
  ScriptedPrompt prompts;
  const std::string chart = dir.file("coast.CHT");
  WriteFile(chart, ReadFile(TestData("reference/project/coast.CHT")));
  OpenLineChart(chart);
  ASSERT_TRUE(LineChartOpen && ChartPoints);
  const int32_t before = ChartPoints->Count;
  {
    // The other instance: its save is a new file renamed over the chart.
    TWayPointClass points(true, chart, 1);
    TRouteClass lines(true, chart, 1);
    TWayPointRec w;
    w.Number = 900;
    w.Data.Name = "ADDED";
    w.Data.Pos = PositionRec{"5300.000", 'N', "00500.000", 'E'};
    points.Add(w);
    ASSERT_TRUE(SaveDataFile(dir.file("other.CHT"), points, lines));
    ASSERT_EQ(std::rename(dir.file("other.CHT").c_str(), chart.c_str()), 0);
  }
  prompts.Expect(prompt::Answer::Ok, "is kept as");
  EXPECT_TRUE(SaveLineChart());
  EXPECT_EQ(TWayPointClass(true, chart + ".bak", 1).Count, before + 1);
}
