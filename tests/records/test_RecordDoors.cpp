// One waypoint rule at every door: the same awkward records through the
// manager's store check, the GPS receive, the server merge and the data-file
// loader give the same stored record or a refusal; and a server import cycle
// (import, save, reopen, import) leaves the project's count unchanged.
#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/RecordRules.h"
#include "core/ServerMerge.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/ReceiveLoop.h"
#include "records/DatabaseLogic.h"
#include "records/WaypointRules.h"

namespace {

struct Awkward {
  const char* what;
  std::string name, lat, comment;
  // The stored name ("" when every door refuses the record).
  std::string stored;
  // Typed into the manager, when that differs: "," is a typed decimal mark.
  const char* typed = nullptr;
};

const std::string kLong36(36, 'L');
const std::string kComment150 = std::string(150, 'c');

const Awkward kCases[] = {
    {"lower case", "Lighthouse", "5408.000", "", "LIGHTHOUSE"},
    {"trailing blank", "PAD ", "5408.000", "", "PAD"},
    {"sign", "SIGN", "+5408.0", "", ""},
    {"letters", "LETTER", "ABC", "", ""},
    {"36 characters", kLong36, "5408.000", "", kLong36},
    {"150-character comment", "LONGC", "5408.000", kComment150, "LONGC"},
    {"@ in the name", "A@B", "5408.000", "", ""},
    {"not A-Z", "\xD6-HAFEN", "5408.000", "", ""},
    {"comma minutes", "COMMA", "5401,500", "", "", "COMMA"},
};

TWayPointRec Record(const Awkward& c, int32_t number) {
  TWayPointRec w;
  w.Number = number;
  w.Data.Name = c.name;
  w.Data.Pos = PositionRec{c.lat, 'N', "00430.000", 'E'};
  w.Data.Comment = c.comment;
  return w;
}

// What a door left: the stored name, or "" when nothing was stored.
std::string StoredName(TWayPointClass& s) { return s.Count == 1 ? s.Oldest->Data.Name : std::string(); }

std::string ThroughManager(const Awkward& c) {
  TWayPointClass store(false, "", 0);
  TWayPointRec fresh;
  fresh.Number = 1;
  TWayPointRec* node = store.Add(fresh);
  WaypointFields f = FieldsFromWaypoint(Record(c, 1).Data);
  if (!ManagerStoreFault(f, nullptr, &store).empty()) return "";
  ManagerStoreFields(f, true, *node, store);
  return node->Data.Name;
}

std::string ThroughReceive(const Awkward& c) {
  CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
  CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);
  MergeReceived({c.name + "\t" + c.lat + "\tN\t00430.000\tE\t0\t" + c.comment}, {});
  const std::string stored = StoredName(*CurrentWaypoints);
  CurrentWaypoints.reset();
  CurrentRoutes.reset();
  return stored;
}

std::string ThroughServer(const Awkward& c) {
  TWayPointClass project(false, "", 0), server(false, "", 0);
  server.Add(Record(c, 40));
  int32_t refused = 0;
  MergeServerWaypoints(project, server, &refused);
  EXPECT_EQ(refused, 1 - project.Count) << c.what;
  return StoredName(project);
}

std::string ThroughLoader(const Awkward& c, TempDir& d) {
  const std::string file = d.file("doors.WQD");
  WriteFile(file, "[FILE]\r\nname=doors.WQD\r\ntype=navdata\r\nfs=FNT\r\n\r\n[WAYPOINTS] 1\r\n1 \"" + c.lat +
                      "\" \"N\" \"00430.000\" \"E\" \"" + c.name + "\" \"0\" \"" + c.comment + "\" -1 0 0 1\r\n\r\n");
  ScriptedPrompt prompt;
  prompt.AllowAnyMessage(true);
  TWayPointClass store(true, file, 0);
  EXPECT_EQ(store.LoadRefused, 1 - store.Count) << c.what;
  // A refused record is counted in one message, as at the batch doors.
  EXPECT_EQ(prompt.MessageTexts().size(), static_cast<size_t>(store.LoadRefused)) << c.what;
  return StoredName(store);
}

}  // namespace

TEST(RecordDoors, SameRecordOrRefusalAtEveryDoor) {
  ScriptedPrompt prompt;
  TempDir d;
  for (const Awkward& c : kCases) {
    EXPECT_EQ(ThroughManager(c), c.typed ? c.typed : c.stored) << c.what;
    EXPECT_EQ(ThroughReceive(c), c.stored) << c.what;
    EXPECT_EQ(ThroughServer(c), c.stored) << c.what;
    EXPECT_EQ(ThroughLoader(c, d), c.stored) << c.what;
  }
  // An empty name: typed, it is refused; brought by a batch, it gets the
  // data file's default name (the server's after the row's id, so the next
  // import finds it again).
  const Awkward empty{"empty", "", "5408.000", "", ""};
  EXPECT_EQ(ThroughManager(empty), "");
  EXPECT_EQ(ThroughServer(empty), "A00040");
  EXPECT_EQ(ThroughLoader(empty, d), "A00001");
}

// Server rows as a user types them into the table: an import, a save, a
// reopen and the next import leave the project as it was.
TEST(RecordDoors, ServerImportCycleDoesNotGrowTheProject) {
  ScriptedPrompt prompt;
  TempDir d;
  TWayPointClass server(false, "", 0);
  int32_t id = 40;
  for (const char* name : {"Lighthouse", "PAD ", "", "BAD", "A@B"}) {
    TWayPointRec w = Record(Awkward{"", name, "5408.000", "", ""}, ++id);
    if (std::string(name) == "BAD") w.Data.Pos.Lat = "ABC";
    server.Add(w);
  }
  const std::string file = d.file("cycle.WQD");
  auto project = std::make_unique<TWayPointClass>(false, file, 0);
  TWayPointRec home;
  home.Number = 1;
  home.Data.Name = "HOME";
  home.Data.Pos = PositionRec{"5230.000", 'N', "00430.000", 'E'};
  project->Add(home);
  std::vector<int32_t> counts;
  for (int round = 0; round < 3; ++round) {
    int32_t refused = 0;
    MergeServerWaypoints(*project, server, &refused);
    EXPECT_EQ(refused, 2);
    counts.push_back(project->Count);
    TRouteClass routes(false, file, 0);
    ASSERT_TRUE(SaveDataFile(file, *project, routes));
    project = std::make_unique<TWayPointClass>(true, file, 0);
    EXPECT_EQ(project->LoadRefused, 0);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{4, 4, 4}));
  EXPECT_NE(project->FindByName("LIGHTHOUSE"), nullptr);
  EXPECT_NE(project->FindByName("PAD"), nullptr);
}

// The manager's store step on its own: what was not edited is kept as
// loaded, what was edited is checked.
TEST(RecordDoors, ManagerStoreKeepsUneditedAndChecksEdited) {
  TWayPointClass store(false, "", 0);
  TWayPointRec a;
  a.Number = 1;
  a.Data.Name = "ALPHA";
  a.Data.Pos = PositionRec{"5230.5", 'N', "00430.000", 'E'};  // a short text, as an old file may hold
  TWayPointRec* node = store.Add(a);
  TWayPointRec b = a;
  b.Number = 2;
  b.Data.Name = "BRAVO";
  store.Add(b);

  WaypointFields f = FieldsFromWaypoint(node->Data);
  const EditedFields none = EditedAgainst(f, node->Data);
  EXPECT_FALSE(none.Name || none.Comment || none.Lat || none.Lon);
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "");
  f.LonMin = "31,5";
  const EditedFields lon = EditedAgainst(f, node->Data);
  EXPECT_TRUE(lon.Lon && !lon.Lat && !lon.Name && !lon.Comment);
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "");
  ManagerStoreFields(f, true, *node, store);
  EXPECT_EQ(node->Data.Pos.Lat, "5230.5");  // not edited: kept as loaded
  EXPECT_EQ(node->Data.Pos.Lon, "00431.500");

  f = FieldsFromWaypoint(node->Data);
  f.Name = "bravo ";
  EXPECT_EQ(ManagerStoreFault(f, node, &store), "Name already in list !");
  f.Name = "A@B";
  EXPECT_EQ(ManagerStoreFault(f, node, &store), rules::kNameFault);
}

TEST(RecordDoors, RouteIdsCompareByValue) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {{"1", "01", true}, {"01", "1", true},  {"0", "00", true},    {"12", "1", false},
               {"A", "a", false}, {"1a", "01a", false}, {"", "0", false}, {"007", "7", true}};
  for (const auto& c : cases) EXPECT_EQ(SameRouteId(c.a, c.b), c.same) << c.a << " " << c.b;
}
