#include "ReceiveLoop.h"

#include <algorithm>
#include <filesystem>

#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/ProjectRec.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

ReceiveProjectOps ReceiveProject;

namespace {

std::string Replace(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t tab = text.find('\t', start);
    items.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return items;
}

bool IsNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void ReceiveLoop::Reset() {
  Buffer.Clear();
  LastParsedLine = 1;
  Waypoints.clear();
  RteSentences.clear();
  Routes.clear();
  Received = false;
  StableCounter = 0;
  LastWaypointCount = 0;
  LastRteCount = 0;
  Timer2Tag = 0;
  Timer2On = true;
  Display = ReceiveDisplay{};
  StatusText.clear();
}

void ReceiveLoop::ResetBuffer(const std::string& note) {
  Buffer.Clear();
  LastParsedLine = 1;
  if (!note.empty()) Buffer.AddNote(note);
}

int32_t ReceiveLoop::Tick() {
  if (running_) return 0;
  running_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  const std::vector<LineBuffer::Line> lines = Buffer.TakeCompleteLines();
  for (const LineBuffer::Line& line : lines) {
    HandleLine(line.index, Buffer.LineCount(), line.text);
    LastParsedLine = line.index;
  }
  // Every complete line is handled before the reset, so none is lost by it;
  // the unfinished line stays and the port stays open.
  if (Buffer.LineCount() > kMaxLines) {
    Buffer.TrimHandled();
    LastParsedLine = 1;
    if (OnBufferTrimmed) OnBufferTrimmed();
  }
  return static_cast<int32_t>(lines.size());
}

void ReceiveLoop::HandleLine(int32_t index, int32_t lineCount, const std::string& line) {
  int32_t cs = 0;
  const int32_t kind = ClassifySentence(line, GpsConnection.Com.DeviceType, cs);
  if (TestMode != 0 && GpsConnection.DataSeen != 0)
    WriteReceiveLog(ReceiveLogLine(index, lineCount, SentenceIdText(kind), line, ChecksumStateText(cs)));
  if (!ReceiverAcceptsChecksum(SentenceReceiver::ReceiveWindow, kind, cs)) return;
  switch (kind) {
    case skWPL: OnWPL(line); break;
    case skRTE: OnRTE(line); break;
    case skVTG:
    case skGGA:
    case skRMC:
    case skGLL: OnPosition(kind, line); break;
    default: OnNavigation(kind, line); break;
  }
}

void ReceiveLoop::SetStatus(int32_t kind, const std::string& line) {
  StatusText = SentenceIdText(kind) + " " + line.substr(0, 6);
  Timer2On = false;
}

void ReceiveLoop::OnWPL(const std::string& line) {
  std::string text = line;
  ParseWPL(text, GpsConnection.Com.DeviceType);
  const size_t at = text.find('@');
  if (at != std::string::npos) StatusText = "WPL " + text.substr(0, at);
  text = Replace(text, '@', '\t');
  if (Waypoints.insert(text).second) Received = true;
}

void ReceiveLoop::OnRTE(const std::string& line) {
  StatusText = "RTE " + NmeaField(5, line);
  RteSentences.insert(line);
}

void ReceiveLoop::OnPosition(int32_t kind, const std::string& line) {
  SetStatus(kind, line);
  const int32_t type = GpsConnection.Com.DeviceType;
  auto show = [this](const std::string& lat, char ns, const std::string& lon, char ew) {
    if (lat.empty() || lon.empty()) return;
    Display.Lat = LatDisplayText(lat);
    Display.NS = std::string(1, ns);
    Display.Lon = LonDisplayText(lon);
    Display.EW = std::string(1, ew);
  };
  if (kind == skGGA) {
    GgaFields f;
    ParseGGA(line, type, f);
    show(f.Lat, f.NS, f.Lon, f.EW);
  } else if (kind == skGLL) {
    GllFields f;
    ParseGLL(line, type, f);
    show(f.Lat, f.NS, f.Lon, f.EW);
  } else if (kind == skRMC) {
    RmcFields f;
    ParseRMC(line, type, f);
    show(f.Lat, f.NS, f.Lon, f.EW);
    Display.Course = f.Course;
    Display.Speed = f.Speed;
  } else {
    VtgFields f;
    ParseVTG(line, type, f);
    Display.Course = f.Course;
    Display.Speed = f.Speed;
  }
}

void ReceiveLoop::OnNavigation(int32_t kind, const std::string& line) {
  const int32_t type = GpsConnection.Com.DeviceType;
  switch (kind) {
    case skRMB: { RmbFields f; ParseRMB(line, type, f); break; }
    case skBWC: { BwcFields f; ParseBWC(line, type, f); break; }
    case skZTG: { ZtgFields f; ParseZTG(line, type, f); break; }
    case skZDA: { ZdaFields f; ParseZDA(line, type, f); break; }
    case skXTE: { XteFields f; ParseXTE(line, type, f); break; }
    default: return;
  }
  SetStatus(kind, line);
}

bool ReceiveLoop::EndOfTransferTick() {
  if (StableCounter < 5 && !Waypoints.empty() && !RteSentences.empty()) {
    Timer2Tag = Timer2Tag == 1 ? 0 : 1;
    if (Timer2Tag == 1) {
      LastWaypointCount = Waypoints.size();
      LastRteCount = RteSentences.size();
    } else if (LastWaypointCount == Waypoints.size() && LastRteCount == RteSentences.size()) {
      ++StableCounter;
    }
  }
  if (StableCounter == 5) {
    StableCounter = 6;
    return true;
  }
  return false;
}

void ReceiveLoop::BuildRoutes() {
  for (const std::string& sentence : RteSentences) {
    if (sentence.rfind("$GPRTE", 0) != 0 || NmeaFieldCount(sentence) <= 5) continue;
    const std::string id = NmeaField(5, sentence);
    // The route id is matched as the whole first item: a text of route "12"
    // must not take the sentences of route "1".
    auto it = std::find_if(Routes.begin(), Routes.end(), [&](const std::string& r) { return RouteIdOf(r) == id; });
    if (it != Routes.end()) {
      std::string collected = Replace(*it, '\t', '@');
      CollectRTE(collected, sentence, GpsConnection.Com.DeviceType);
      Routes.erase(it);
      if (!collected.empty()) Routes.push_back(Replace(collected, '@', '\t'));
    } else {
      std::string collected;
      CollectRTE(collected, sentence, GpsConnection.Com.DeviceType);
      if (!collected.empty()) Routes.push_back(Replace(collected, '@', '\t'));
    }
    std::sort(Routes.begin(), Routes.end());
  }
  RteSentences.clear();
}

std::string RouteIdOf(const std::string& routeText) { return SplitTabs(routeText).front(); }

std::vector<std::string> RouteWaypointNames(const std::string& routeText) {
  const std::vector<std::string> items = SplitTabs(routeText);
  std::vector<std::string> names;
  // Items are 1-based: 1 the id, then groups of six (number, five names).
  for (size_t g = 0; 1 + g * 6 < items.size(); ++g)
    for (size_t k = 2; k <= 6; ++k) {
      const size_t pos = 1 + g * 6 + k;  // 1-based item
      if (pos <= items.size()) names.push_back(items[pos - 1]);
    }
  return names;
}

// ---------------------------------------------------------------------------
// Storing.

void MergeReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes) {
  if (!CurrentWaypoints || !CurrentRoutes) return;
  for (const std::string& text : waypoints) {
    WayPointRec w;
    if (!ParseWaypointText(text, w)) continue;
    if (TWayPointRec* old = CurrentWaypoints->FindByName(w.Name)) {
      old->Data = w;
      CurrentWaypoints->Reindex();
    } else {
      TWayPointRec node;
      node.Data = w;
      node.Number = CurrentWaypoints->MaxNumber() + 1;
      CurrentWaypoints->Add(node);
    }
    CurrentWaypoints->SetModified();
  }
  for (const std::string& text : routes) {
    TRouteRec route;
    ParseRouteText(CurrentWaypoints.get(), route, text);
    if (!route.Points || route.Points->Count == 0) continue;
    if (!IsNumber(route.Name)) {
      const int32_t next = CurrentRoutes->MaxNumber() + 1;
      route.Name = (next - 1 < 9 ? "0" : "") + num::FormatInt(next);
    }
    if (TRouteRec* old = CurrentRoutes->FindByName(route.Name)) {
      route.Number = old->Number;
      CurrentRoutes->Delete(old->Number);
    } else {
      route.Number = CurrentRoutes->MaxNumber() + 1;
    }
    CurrentRoutes->Add(route);
    CurrentRoutes->SetModified();
  }
  CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
}

bool StoreReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes,
                   bool& received) {
  if (!received) return false;
  if (waypoints.empty()) {
    prompt::Info("No data to store");
    return false;
  }
  if (!ProjectOpen) {
    if (!ReceiveProject.NewProject || !ReceiveProject.NewProject()) return false;
    ProjectOpen = true;
    const std::string file = CurrentProject.projectfile;
    if (ReceiveProject.ShowProject)
      ReceiveProject.ShowProject("project : " + std::filesystem::path(file).filename().string());
    const std::string data = std::filesystem::path(file).replace_extension(".WQD").string();
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, data, 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, data, 0);
  }
  MergeReceived(waypoints, routes);
  if (!prompt::AskYesNo("Data will be added to your database,existing data will be\rreplaced by the received data "
                        "from the GPS.\r\rDo want to continue?"))
    return false;
  bool saved = false;
  if (ReceiveProject.SaveProject) {
    saved = ReceiveProject.SaveProject();
  } else if (CurrentWaypoints && CurrentRoutes) {
    // The data file is written whole in one atomic save, which replaces it.
    saved = SaveDataFile(CurrentWaypoints->FileName, *CurrentWaypoints, *CurrentRoutes);
  }
  if (saved) received = false;
  return saved;
}
