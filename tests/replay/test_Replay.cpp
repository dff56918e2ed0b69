// Golden replays: every real log of the corpus goes through the GPS window's
// sentence loop and the main window's AIS port loop, line by line as the
// port delivers it, and what each sentence changed (shown values, navigation
// state, track points kept, AIS targets) is written as text. The text must
// equal the committed .chk beside this file; a change of behaviour shows as a
// diff of the .chk, rewritten only with ZORVANT_UPDATE_REFERENCES=1.
// The corpus is the shared one beside the source tree; ZORVANT_CORPUS_DIR
// names another copy (the test is skipped when there is none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/NavState.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/AisPortLoop.h"
#include "link/PositionLoop.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// Control bytes and bytes above 126 shown as \xNN, so every .chk is plain
// ASCII with one line per sentence (and git shows its diffs as text).
std::string Printable(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

std::string Num(double v) { return num::FormatFixed(v, 6); }

void AddNavState(Snapshot& s) {
  const NavStateRec& n = CurrentMap.NavState;
  s["nav.valid"] = num::FormatInt(n.PositionValid);
  s["nav.lat"] = Num(n.LatDeg);
  s["nav.lon"] = Num(n.LonDeg);
  s["nav.sog"] = Num(n.BoatSpeed);
  s["nav.cog"] = Num(n.BoatCourse);
  s["nav.depth"] = Num(n.Depth);
  s["nav.water"] = Num(n.WaterTemp);
  s["nav.hdgm"] = Num(n.HeadingMag);
  s["nav.hdgt"] = Num(n.HeadingTrue);
  s["nav.stw"] = Num(n.SpeedWater);
  s["nav.windrel"] = Num(n.WindSpeedRel) + "@" + Num(n.WindAngleRel);
  s["nav.windtrue"] = Num(n.WindSpeedTrue) + "@" + Num(n.WindAngleTrue) + "/" + Num(n.WindDirTrue);
}

void AddStores(Snapshot& s) {
  s["track"] = num::FormatInt(CurrentTrack ? CurrentTrack->Count : 0);
  if (CurrentTrack && CurrentTrack->Last)
    s["track.last"] = CurrentTrack->Last->Pos.Lat + CurrentTrack->Last->Pos.NS + " " + CurrentTrack->Last->Pos.Lon +
                      CurrentTrack->Last->Pos.EW + " " + CurrentTrack->Last->TimeText;
  s["ais"] = num::FormatInt(AisTargets ? AisTargets->Count : 0);
  if (AisTargets && AisTargets->Newest) {
    const AISRec& r = AisTargets->Newest->Report;
    s["ais.newest"] = num::FormatInt(r.MMSI) + " type " + num::FormatInt(r.MessageId) + " " + r.Pos.Lat + r.Pos.NS +
                      " " + r.Pos.Lon + r.Pos.EW + " sog " + Num(r.SOG) + " cog " + Num(r.COG) + " \"" + r.ShipName +
                      "\"";
  }
}

Snapshot PositionSnapshot(const PositionLoop& loop) {
  Snapshot s;
  const PositionDisplay& d = loop.Display;
  s["pos"] = d.Lat + d.NS + " " + d.Lon + d.EW;
  s["course"] = d.Course;
  s["speed"] = d.Speed;
  s["depth"] = d.Depth;
  s["wind"] = d.Wind;
  s["utc"] = d.UtcLabel + " " + d.DateLabel;
  s["fix"] = d.FixLabel + " " + d.DopLabel;
  s["wp"] = d.FromWpLabel + ">" + d.ToWpLabel + " " + d.ArrivalLabel + " " + d.XteLabel + d.SideLabel + " " +
            d.BearingLabel + " " + d.RangeLabel + " " + d.TimeToGoLabel;
  std::string bars;
  for (const SatBarText& b : d.Bars)
    if (!b.Label.empty() || b.Position) bars += b.Label + ":" + num::FormatInt(b.Position) + " ";
  s["sats"] = bars;
  s["status"] = d.StatusText;
  s["time"] = loop.UtcTime + " " + loop.UtcDate;
  AddNavState(s);
  AddStores(s);
  return s;
}

Snapshot AisPortSnapshot(const AisPortLoop& loop) {
  Snapshot s;
  s["panel1"] = loop.Panel1;
  s["panel3"] = loop.Panel3;
  s["time"] = loop.UtcTime + " " + loop.UtcDate;
  AddNavState(s);
  AddStores(s);
  return s;
}

// "key=value" for each value that differs from before, or "-".
std::string Changes(const Snapshot& before, const Snapshot& after) {
  std::string t;
  for (const auto& [key, value] : after) {
    auto it = before.find(key);
    if (it != before.end() && it->second == value) continue;
    t += " " + key + "=" + Printable(value);
  }
  return t.empty() ? " -" : t;
}

std::string Head(const std::string& line) { return Printable(line.substr(0, std::min<size_t>(line.find(','), 12))); }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    ResetConnections();
    GpsConnection.Com.DeviceType = 5;
    GpsConnection.Com.AutoUpdate = 1;  // the track records
    GpsConnection.Com.TrackDist = 0;
    GpsConnection.CableOk = 1;
    AisConnection.CableOk = 1;
    ResetNavState(CurrentMap.NavState, false);
    TestMode = 0;
  }
  void TearDown() override {
    CurrentTrack.reset();
    AisTargets.reset();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
    paths::SetProgramDir("");
  }
  void Fresh() {
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("replay.TRC"));
    AisTargets.reset();
    ResetNavState(CurrentMap.NavState, false);
  }

  std::string PositionReplay(const std::vector<std::string>& lines) {
    Fresh();
    PositionLoop loop;
    loop.Reset();
    std::string out = "== position loop\n";
    Snapshot before = PositionSnapshot(loop);
    for (size_t i = 0; i < lines.size(); ++i) {
      loop.Receive(lines[i] + "\r\n");
      loop.Tick();
      const Snapshot after = PositionSnapshot(loop);
      out += num::FormatInt(static_cast<int64_t>(i + 1)) + " " + Head(lines[i]) + Changes(before, after) + "\n";
      before = after;
    }
    return out;
  }

  std::string AisPortReplay(const std::vector<std::string>& lines) {
    Fresh();
    AisPortLoop loop;
    loop.ResetTerminal(1);
    std::string out = "== AIS port loop\n";
    Snapshot before = AisPortSnapshot(loop);
    for (size_t i = 0; i < lines.size(); ++i) {
      loop.Receive(lines[i] + "\r\n");
      loop.Tick();
      const Snapshot after = AisPortSnapshot(loop);
      out += num::FormatInt(static_cast<int64_t>(i + 1)) + " " + Head(lines[i]) + Changes(before, after) + "\n";
      before = after;
    }
    return out;
  }

  FakeClock clock;
  ScriptedPrompt prompt;
  TempDir dir;
};

TEST_F(Replay, EveryCorpusLogMatchesItsCheckFile) {
  const char* other = std::getenv("ZORVANT_CORPUS_DIR");
  const std::string corpus = other && *other ? other : ZORVANT_CORPUS;
  if (!std::filesystem::is_directory(corpus + "/nmea")) GTEST_SKIP() << "no corpus at " << corpus;
  int logs = 0;
  for (const char* folder : {"nmea", "ais"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(corpus + "/" + folder))
      if (e.is_regular_file() && e.path().extension() != ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      SCOPED_TRACE(file.string());
      std::string text;
      ASSERT_TRUE(tf::ReadWholeFile(file.string(), text));
      std::vector<std::string> lines = tf::SplitLines(text);
      if (!lines.empty() && lines.back().empty()) lines.pop_back();
      const std::string replay = PositionReplay(lines) + AisPortReplay(lines);
      ExpectTextAsReferenceFile(replay, std::string(ZORVANT_SOURCE_DIR) + "/tests/replay/" + folder + "/" +
                                            file.filename().string() + ".chk");
      ++logs;
    }
  }
  EXPECT_GE(logs, 15);
}

}  // namespace
