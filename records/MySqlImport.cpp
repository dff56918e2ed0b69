#include "records/MySqlImport.h"

#include <QPointer>
#include <QProgressBar>
#include <memory>
#include <string>
#include <vector>

#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/MySql.h"
#include "core/NumText.h"
#include "core/PointMatch.h"
#include "core/RecordRules.h"
#include "core/ServerMerge.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "ui/QtText.h"
#include "ui/Waitfrm.h"

std::function<void(bool enabled)> EnableMySqlCommands;

namespace {

bool importing = false;

enum class Target { WaypointsAndRoutes, Track };

bool StoresExist(Target t) {
  return t == Target::Track ? CurrentTrack != nullptr : CurrentWaypoints != nullptr && CurrentRoutes != nullptr;
}

// One run of an import: the commands are off, and the scratch stores, the
// progress window and the session are cleaned up at every end.
class ImportRun {
 public:
  explicit ImportRun(Target t) : target_(t) {
    if (EnableMySqlCommands) EnableMySqlCommands(false);
  }
  ~ImportRun() {
    if (progress_) delete progress_.data();
    OtherWaypoints.reset();
    OtherRoutes.reset();
    OtherTrack.reset();
    MySqlDisconnect();
    if (EnableMySqlCommands) EnableMySqlCommands(true);
    // A server error is shown once everything is cleaned up.
    if (!serverError_.empty()) prompt::Error(serverError_);
  }
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The common start; true when connected and the progress window is up.
  bool Start() {
    if (!ProjectOpen) {
      prompt::Info("No project in use, start or create a project");
      return false;
    }
    if (!StoresExist(target_)) {
      prompt::Info("no local data storage, this is weird");
      return false;
    }
    const std::string question =
        target_ == Target::Track
            ? "Only TRACKPOINTS can be imported from a MySQL server:\r\r- if the server data is specified as "
              "described in the manual,\r- and the Zorvant program is connected to the database\r\rDo you want to "
              "continue?"
            : "Only WAYPOINTS and ROUTES can be imported from a MySQL server:\r\r- if the server data is specified "
              "as described in the manual,\r- and the the Zorvant program is connected to the database\r\rDo you "
              "want to continue?";
    // The server's waypoints move the project's of their names: Enter keeps
    // them.
    if (!(target_ == Target::Track ? prompt::AskYesNo(question) : prompt::AskYesNoDestructive(question))) return false;
    std::string libraryState, errorText;
    if (!MySqlLoadLibrary(libraryState, errorText)) {
      prompt::Error(errorText.empty() ? libraryState : errorText);
      return false;
    }
    const std::string clientText = "MySQL " + MySqlClientInfo();
    if (!MySqlReadServer() || SqlConnection.Login.Index <= 0) {
      prompt::Info("No MySQL-server login");
      return false;
    }
    std::string charset, state, server;
    const std::string table = target_ == Target::Track ? SqlTrackTable : SqlWaypointTable;
    if (!MySqlConnect(charset, state, server, table, errorText)) {
      // A refused login comes with the client's text.
      if (state != "no MySQL connection" && !errorText.empty())
        prompt::Error(errorText);
      else
        prompt::Info("No MySQL database connection\r" + charset + "\r" + server +
                     (errorText.empty() ? "" : "\r" + errorText));
      return false;
    }
    progress_ = new TWaitForm();
    const std::string hint = libraryState + " " + clientText + " " + charset + " " + state + " " + server;
    progress_->Setup(400, 0, hint);
    // The hint holds the server's texts: never shown as markup.
    progress_->ProgressBar1->setToolTip("<p>" + ToQ(hint).toHtmlEscaped() + "</p>");
    if (!Step("connected", 20)) return false;
    return Step(target_ == Target::Track ? "downloading TRACKPOINTS" : "downloading WAYPOINTS", 60);
  }

  // A progress step and its pause; false when the project or its stores
  // went away meanwhile.
  bool Step(const std::string& text, int position, bool pause = true) {
    if (progress_) progress_->ShowStep(text, position);
    if (pause) ewait::DelayMs(500);
    return ProjectOpen && StoresExist(target_);
  }

  // The rows of a table; false on an error, whose text the end of the run
  // shows.
  bool Rows(const std::string& table, std::vector<std::vector<std::string>>& rows) {
    std::string errorText;
    if (MySqlSelect(SqlConnection, "select * from " + SqlName(table), rows, errorText)) return true;
    serverError_ = errorText.empty() ? "no MySQL connection" : errorText;
    return false;
  }

 private:
  Target target_;
  std::string serverError_;
  QPointer<TWaitForm> progress_;
};

// The route part: true when it ran to its end.
bool ImportRoutes(ImportRun& run) {
  std::string charset, state, server, errorText;
  if (!MySqlConnect(charset, state, server, SqlRouteTable, errorText)) return true;  // routes left out
  if (!run.Step("downloading ROUTES", 60)) return false;
  OtherRoutes = std::make_unique<TRouteClass>(false, "", 0);
  std::vector<std::vector<std::string>> rows;
  if (!run.Rows(SqlRouteTable, rows)) return false;
  int32_t skipped = 0;
  if (rows.empty()) {
    prompt::Info("Found no ROUTE on MySQL server");
  } else {
    TRouteRec work;
    ResetRoute(work);
    for (const auto& row : rows) {
      ResetRoute(work);
      // The route's name as the data file can hold it.
      if (RouteFromSqlRow(row, static_cast<int32_t>(row.size()), work, CurrentWaypoints.get()) &&
          rules::ApplyRouteRule(work))
        OtherRoutes->Add(work);
      else ++skipped;
    }
    MergeServerRoutes(*CurrentRoutes, *OtherRoutes);
  }
  if (!run.Step("chek database integrity", 80)) return false;
  CurrentRoutes->Renumber();
  if (skipped > 0)
    prompt::Info("ROUTE rows skipped: " + num::FormatInt(skipped) +
                 "\r(an unknown waypoint name, a wrong waypoint count, or a day or time that does not read)");
  return true;
}

}  // namespace

void MySQL_WP_RTEClick() {
  ewait::ReentryGuard guard(importing);
  if (!guard.entered()) return;
  ImportRun run(Target::WaypointsAndRoutes);
  if (!run.Start()) return;
  OtherWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  std::vector<std::vector<std::string>> rows;
  if (!run.Rows(SqlWaypointTable, rows)) return;
  bool merged = false;
  if (rows.empty()) {
    prompt::Info("Found no WAYPOINT on MySQL server");
  } else {
    for (const auto& row : rows) {
      TWayPointRec w;
      ClearWaypoint(w);
      WaypointFromSqlRow(row, static_cast<int32_t>(row.size()), w);
      OtherWaypoints->Add(w);
    }
    int32_t refused = 0;
    std::vector<std::string> moved;
    merged = MergeServerWaypoints(*CurrentWaypoints, *OtherWaypoints, &refused, &moved) > 0;
    if (refused > 0) prompt::Info(rules::SkippedText(refused, "WAYPOINT rows"));
    if (!moved.empty()) prompt::Info(PointMatch::ListText(moved, " moved to the server's position"));
  }
  const bool routesRan = ImportRoutes(run);
  // An overwritten waypoint took the server's use count: count again, also
  // when the routes were left out.
  if ((routesRan || merged) && CurrentWaypoints && CurrentRoutes) RefreshRouteUseCounts();
}

void MySQL_TRCKClick() {
  ewait::ReentryGuard guard(importing);
  if (!guard.entered()) return;
  ImportRun run(Target::Track);
  if (!run.Start()) return;
  OtherTrack = std::make_unique<TTrackPointClass>(false, "");
  std::vector<std::vector<std::string>> rows;
  if (!run.Rows(SqlTrackTable, rows)) return;
  if (rows.empty()) prompt::Info("Found no TRACKPOINT on MySQL server");
  // One box for the rows not taken: the first of them and their count. A row
  // that forms no point, has no time of day, or repeats a moment of the
  // table is counted; none is lost without a word.
  std::string firstError, error;
  int64_t bad = 0;
  for (const auto& row : rows) {
    TTrackPointRec p;
    ClearTrackPoint(p);
    const bool formed = TrackPointFromRow(row, static_cast<int32_t>(row.size()), p, &error);
    if (formed) {
      p.Id = OtherTrack->NextId();
      if (OtherTrack->Add(p)) continue;
      error = TrackRowText(row, static_cast<int32_t>(row.size()));
    }
    if (bad++ == 0) firstError = error;
  }
  if (!run.Step(num::FormatInt(OtherTrack->Count) + " TRACK points read from server", 80, false)) return;
  int32_t refused = 0;
  MergeServerTrack(*CurrentTrack, *OtherTrack, &refused);
  bad += refused;
  const std::string count = num::FormatInt(bad) + " server rows with errors skipped";
  if (bad == 1 && !firstError.empty()) prompt::ShowMessage(firstError);
  else if (bad > 0) prompt::ShowMessage(firstError.empty() ? count : firstError + "\r\r" + count);
}
