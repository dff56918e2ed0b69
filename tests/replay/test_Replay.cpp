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
#include <functional>
#include <map>
#include <random>
#include <set>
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
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "link/AisPortLoop.h"
#include "link/Interpreter.h"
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

// withCsOk false: panel 3 without the " Cs=ok" of a good checksum.
Snapshot AisPortSnapshot(const AisPortLoop& loop, bool withCsOk) {
  Snapshot s;
  s["panel1"] = loop.Panel1;
  s["panel3"] = loop.Panel3;
  const size_t csOk = loop.Panel3.find(" Cs=ok");
  if (!withCsOk && csOk != std::string::npos) s["panel3"].erase(csOk);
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

// Called after each replayed line; the live GPS window's display, or null for
// the AIS port.
using LineSeen = std::function<void(const PositionDisplay*)>;

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::SetProgramDir(dir.path());
    TestMode = 0;
    Fresh();
  }
  void TearDown() override {
    CurrentTrack.reset();
    AisTargets.reset();
    ResetConnections();
    ResetNavState(CurrentMap.NavState, false);
    paths::SetProgramDir("");
  }
  // Every replay starts from the same links, stores and navigation values.
  void Fresh() {
    ResetConnections();
    GpsConnection.Com.DeviceType = 5;
    GpsConnection.Com.AutoUpdate = 1;  // the track records
    GpsConnection.Com.TrackDist = 0;
    GpsConnection.CableOk = 1;
    AisConnection.CableOk = 1;
    CurrentTrack = std::make_unique<TTrackPointClass>(false, dir.file("replay.TRC"));
    AisTargets.reset();
    ResetNavState(CurrentMap.NavState, false);
  }

  std::string PositionReplay(const std::vector<std::string>& lines, const LineSeen& seen = {}) {
    Fresh();
    PositionLoop loop;
    loop.Reset();
    std::string out = "== position loop\n";
    Snapshot before = PositionSnapshot(loop);
    for (size_t i = 0; i < lines.size(); ++i) {
      loop.Receive(lines[i] + "\r\n");
      loop.Tick();
      if (seen) seen(&loop.Display);
      const Snapshot after = PositionSnapshot(loop);
      out += num::FormatInt(static_cast<int64_t>(i + 1)) + " " + Head(lines[i]) + Changes(before, after) + "\n";
      before = after;
    }
    return out;
  }

  std::string AisPortReplay(const std::vector<std::string>& lines, const LineSeen& seen = {}, bool withCsOk = true) {
    Fresh();
    AisPortLoop loop;
    loop.ResetTerminal(1);
    std::string out = "== AIS port loop\n";
    Snapshot before = AisPortSnapshot(loop, withCsOk);
    for (size_t i = 0; i < lines.size(); ++i) {
      loop.Receive(lines[i] + "\r\n");
      loop.Tick();
      if (seen) seen(nullptr);
      const Snapshot after = AisPortSnapshot(loop, withCsOk);
      out += num::FormatInt(static_cast<int64_t>(i + 1)) + " " + Head(lines[i]) + Changes(before, after) + "\n";
      before = after;
    }
    return out;
  }

  FakeClock clock;
  ScriptedPrompt prompt;
  TempDir dir;
};

struct CorpusLog {
  std::string folder;
  std::filesystem::path file;
  std::vector<std::string> lines;
};

// Every log of the corpus folders, in name order; empty without a corpus.
std::vector<CorpusLog> CorpusLogs() {
  const char* other = std::getenv("ZORVANT_CORPUS_DIR");
  const std::string corpus = other && *other ? other : ZORVANT_CORPUS;
  std::vector<CorpusLog> logs;
  if (!std::filesystem::is_directory(corpus + "/nmea")) return logs;
  for (const char* folder : {"nmea", "ais"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(corpus + "/" + folder))
      if (e.is_regular_file() && e.path().extension() != ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string text;
      EXPECT_TRUE(tf::ReadWholeFile(file.string(), text)) << file;
      std::vector<std::string> lines = tf::SplitLines(text);
      if (!lines.empty() && lines.back().empty()) lines.pop_back();
      logs.push_back({folder, file, std::move(lines)});
    }
  }
  return logs;
}

TEST_F(Replay, EveryCorpusLogMatchesItsCheckFile) {
  const std::vector<CorpusLog> logs = CorpusLogs();
  if (logs.empty()) GTEST_SKIP() << "no corpus";
  for (const CorpusLog& log : logs) {
    SCOPED_TRACE(log.file.string());
    const std::string replay = PositionReplay(log.lines) + AisPortReplay(log.lines);
    ExpectTextAsReferenceFile(replay, std::string(ZORVANT_SOURCE_DIR) + "/tests/replay/" + log.folder + "/" +
                                          log.file.filename().string() + ".chk");
  }
  EXPECT_GE(logs.size(), 15u);
}

// The values a user sees: the live GPS window's fields, the navigation
// values, the track and every AIS target's position and motion. Each is kept
// by itself, so a run that misses some lines shows only values of the full run.
struct ShownValues {
  std::set<std::string> values;

  void Add(const std::string& key, const std::string& value) { values.insert(key + "=" + Printable(value)); }

  void Take(const PositionDisplay* d) {
    const NavStateRec& n = CurrentMap.NavState;
    if (n.PositionValid) Add("fix", Num(n.LatDeg) + " " + Num(n.LonDeg));
    Add("sog", Num(n.BoatSpeed));
    Add("cog", Num(n.BoatCourse));
    Add("depth", Num(n.Depth));
    Add("wind.rel.speed", Num(n.WindSpeedRel));
    Add("wind.rel.angle", Num(n.WindAngleRel));
    Add("wind.true.speed", Num(n.WindSpeedTrue));
    Add("wind.true.angle", Num(n.WindAngleTrue));
    Add("wind.true.dir", Num(n.WindDirTrue));
    if (d) {
      Add("shown.pos", d->Lat + d->NS + " " + d->Lon + d->EW);
      Add("shown.course", d->Course);
      Add("shown.speed", d->Speed);
      Add("shown.depth", d->Depth);
      Add("shown.wind", d->Wind);
    }
    if (CurrentTrack && CurrentTrack->Last) {
      const PositionRec& p = CurrentTrack->Last->Pos;
      Add("track", p.Lat + p.NS + " " + p.Lon + p.EW);
    }
    for (const TAISRec* t = AisTargets ? AisTargets->Newest : nullptr; t; t = t->Older) {
      const AISRec& r = t->Report;
      const std::string mmsi = num::FormatInt(r.MMSI);
      Add("ais", mmsi);
      for (const std::string* text : {&r.ShipName, &r.CallSign, &r.Destination})
        if (!text->empty()) Add("ais.static", mmsi + " " + *text);
      // A target heard only by its static report shows no position or motion.
      if (!IsValidPosition(r.Pos.Lat, r.Pos.Lon, r.Pos.NS, r.Pos.EW)) continue;
      Add("ais.pos", mmsi + " " + r.Pos.Lat + r.Pos.NS + " " + r.Pos.Lon + r.Pos.EW);
      Add("ais.motion", mmsi + " sog " + Num(r.SOG) + " cog " + Num(r.COG));
    }
  }
};

// The log with a share of its sentences that have a good checksum changed in
// one character of their body, the old checksum kept.
std::vector<std::string> Corrupted(const std::vector<std::string>& lines, uint32_t seed, double share, int& corrupted) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pick(0, 1);
  std::vector<std::string> out = lines;
  corrupted = 0;
  for (std::string& line : out) {
    int32_t cs = 0;
    ClassifySentence(line, 5, cs);
    if (cs != csOk || pick(rng) >= share) continue;
    const size_t star = line.find('*');
    if (star < 2) continue;
    const size_t at = std::uniform_int_distribution<size_t>(1, star - 1)(rng);
    char c = line[at];
    // Any printable character but the checksum marker.
    while (c == line[at] || c == '*') c = static_cast<char>(std::uniform_int_distribution<int>(32, 126)(rng));
    line[at] = c;
    ++corrupted;
  }
  return out;
}

TEST_F(Replay, CorruptedSentencesShowNothingTheIntactLogDoesNot) {
  const std::vector<CorpusLog> logs = CorpusLogs();
  if (logs.empty()) GTEST_SKIP() << "no corpus";
  int total = 0;
  size_t intactValues = 0, shownValues = 0;
  for (const CorpusLog& log : logs) {
    SCOPED_TRACE(log.file.string());
    ShownValues intact;
    const LineSeen takeIntact = [&](const PositionDisplay* d) { intact.Take(d); };
    PositionReplay(log.lines, takeIntact);
    AisPortReplay(log.lines, takeIntact);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      int corrupted = 0;
      const std::vector<std::string> lines = Corrupted(log.lines, seed, 0.3, corrupted);
      total += corrupted;
      ShownValues shown;
      const LineSeen take = [&](const PositionDisplay* d) { shown.Take(d); };
      PositionReplay(lines, take);
      AisPortReplay(lines, take);
      intactValues += intact.values.size();
      shownValues += shown.values.size();
      std::vector<std::string> extra;
      std::set_difference(shown.values.begin(), shown.values.end(), intact.values.begin(), intact.values.end(),
                          std::back_inserter(extra));
      std::string first;
      for (size_t i = 0; i < extra.size() && i < 5; ++i) first += "\n  " + extra[i];
      EXPECT_TRUE(extra.empty()) << "seed " << seed << ": " << corrupted << " lines corrupted, " << extra.size()
                                 << " values the intact log never shows, such as" << first;
    }
  }
  EXPECT_GT(total, 1000);
  // The runs still show most of what the intact log shows.
  EXPECT_GT(shownValues, intactValues / 2);
}

// A device that writes its checksums in lower case is heard as one that
// writes them in upper case; only the status text's " Cs=ok" tells them apart.
TEST_F(Replay, LowerCaseChecksumsShowWhatUpperCaseOnesShow) {
  const std::vector<CorpusLog> logs = CorpusLogs();
  if (logs.empty()) GTEST_SKIP() << "no corpus";
  int lowered = 0;
  for (const CorpusLog& log : logs) {
    SCOPED_TRACE(log.file.string());
    std::vector<std::string> lines = log.lines;
    for (std::string& line : lines) {
      const size_t star = line.find('*');
      if (star == std::string::npos || line.size() < star + 3) continue;
      for (size_t i = star + 1; i < star + 3; ++i)
        if (line[i] >= 'A' && line[i] <= 'F') {
          line[i] = static_cast<char>(line[i] - 'A' + 'a');
          ++lowered;
        }
    }
    const std::vector<std::string> got = tf::SplitLines(PositionReplay(lines) + AisPortReplay(lines, {}, false));
    const std::vector<std::string> want =
        tf::SplitLines(PositionReplay(log.lines) + AisPortReplay(log.lines, {}, false));
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(g == got.end() && w == want.end()) << "first difference:\n  " << (g == got.end() ? "(end)" : *g)
                                                   << "\n  instead of\n  " << (w == want.end() ? "(end)" : *w);
  }
  EXPECT_GT(lowered, 1000);
}

}  // namespace
