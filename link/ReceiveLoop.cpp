#include "ReceiveLoop.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <unordered_map>

#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/NumText.h"
#include "core/PointMatch.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/RecordRules.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"
#include "link/GpsUpload.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

ReceiveProjectOps ReceiveProject;

std::string CleanReceivedField(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '@' || static_cast<unsigned char>(c) < 32 || c == 127) c = '-';
  return out;
}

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

// Digits with at most one decimal point, at least one digit.
bool IsDecimalText(const std::string& text) {
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A route transfer text with its waypoint names as the stored rule keeps
// them, so that they find the stored points ("------" is an empty slot); the
// id and the group numbers stay.
std::string StoredRouteText(const std::string& text) {
  std::vector<std::string> items = SplitTabs(text);
  std::string out = items[0];
  for (size_t i = 1; i < items.size(); ++i) out += "\t" + ((i - 1) % 6 == 0 ? items[i] : rules::StoredName(items[i]));
  return out;
}

// ParseWPL's name for a WPL without one.
constexpr const char* kNoName = "noname";
// The names a GPS holds: a longer received name is stored as the name it gives.
constexpr size_t kReceivedNameWidth = 6;

}  // namespace

void ReceiveLoop::Reset() {
  Buffer.Clear();
  LastParsedLine = 1;
  Waypoints.clear();
  RteSentences.clear();
  RteOrder.clear();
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

const ReceiveLoop::HandlerRec ReceiveLoop::kHandlers[] = {
    {skWPL, &ReceiveLoop::OnWPL}, {skRTE, &ReceiveLoop::OnRTE}, {skVTG, &ReceiveLoop::OnVTG},
    {skGGA, &ReceiveLoop::OnGGA}, {skRMC, &ReceiveLoop::OnRMC}, {skGLL, &ReceiveLoop::OnGLL},
    {skRMB, &ReceiveLoop::OnRMB}, {skBWC, &ReceiveLoop::OnBWC}, {skZTG, &ReceiveLoop::OnZTG},
    {skZDA, &ReceiveLoop::OnZDA}, {skXTE, &ReceiveLoop::OnXTE},
};

void ReceiveLoop::HandleLine(int32_t index, int32_t lineCount, const std::string& line) {
  int32_t cs = 0;
  const int32_t kind = ClassifySentence(line, GpsConnection.Com.DeviceType, cs);
  if (TestMode != 0 && LinkHasData)
    WriteReceiveLog(ReceiveLogLine(index, lineCount, SentenceIdText(kind), line, ChecksumStateText(cs)));
  if (!ReceiverAcceptsChecksum(SentenceReceiver::ReceiveWindow, kind, cs, line)) return;
  for (const HandlerRec& h : kHandlers)
    if (h.Kind == kind) {
      (this->*h.Handle)(kind, line);
      return;
    }
}

void ReceiveLoop::SetStatus(int32_t kind, const std::string& line) {
  StatusText = SentenceIdText(kind) + " " + line.substr(0, 6);
  Timer2On = false;
}

void ReceiveLoop::OnWPL(int32_t, const std::string& line) {
  // A position that is no number or a hemisphere that is none is no waypoint.
  const std::string ns = NmeaField(3, line), ew = NmeaField(5, line);
  if (!IsDecimalText(NmeaField(2, line)) || !IsDecimalText(NmeaField(4, line)) || (ns != "N" && ns != "S") ||
      (ew != "E" && ew != "W"))
    return;
  std::string text = CleanReceivedField(line);
  ParseWPL(text, GpsConnection.Com.DeviceType);
  const size_t at = text.find('@');
  if (at == std::string::npos) return;
  std::string name = text.substr(0, at);
  if (name.empty()) name = kNoName;
  text = name + text.substr(at);
  StatusText = "WPL " + name;
  text = Replace(text, '@', '\t');
  if (Waypoints.insert(text).second) Received = true;
}

void ReceiveLoop::OnRTE(int32_t, const std::string& line) {
  StatusText = "RTE " + NmeaField(5, line);
  const std::string sentence = CleanReceivedField(line);
  RteSentences.insert(sentence);
  if (RteOrder.size() >= kMaxRteOrder) RteOrder.erase(RteOrder.begin(), RteOrder.begin() + kMaxRteOrder / 2);
  RteOrder.push_back(sentence);
}

void ReceiveLoop::ShowPosition(const std::string& lat, char ns, const std::string& lon, char ew) {
  if (lat.empty() || lon.empty()) return;
  Display.Lat = LatDisplayText(lat);
  Display.NS = std::string(1, ns);
  Display.Lon = LonDisplayText(lon);
  Display.EW = std::string(1, ew);
}

void ReceiveLoop::OnVTG(int32_t kind, const std::string& line) {
  SetStatus(kind, line);
  VtgFields f;
  ParseVTG(line, GpsConnection.Com.DeviceType, f);
  ShowValue(Display.Course, f.Course);
  ShowValue(Display.Speed, f.Speed);
}

void ReceiveLoop::OnGGA(int32_t kind, const std::string& line) {
  SetStatus(kind, line);
  GgaFields f;
  ParseGGA(line, GpsConnection.Com.DeviceType, f);
  ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
}

void ReceiveLoop::OnRMC(int32_t kind, const std::string& line) {
  SetStatus(kind, line);
  RmcFields f;
  ParseRMC(line, GpsConnection.Com.DeviceType, f);
  ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
  ShowValue(Display.Course, f.Course);
  ShowValue(Display.Speed, f.Speed);
}

void ReceiveLoop::OnGLL(int32_t kind, const std::string& line) {
  SetStatus(kind, line);
  GllFields f;
  ParseGLL(line, GpsConnection.Com.DeviceType, f);
  ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
}

// The navigation sentences are parsed and shown by their id only.
void ReceiveLoop::OnRMB(int32_t kind, const std::string& line) {
  RmbFields f;
  ParseRMB(line, GpsConnection.Com.DeviceType, f);
  SetStatus(kind, line);
}

void ReceiveLoop::OnBWC(int32_t kind, const std::string& line) {
  BwcFields f;
  ParseBWC(line, GpsConnection.Com.DeviceType, f);
  SetStatus(kind, line);
}

void ReceiveLoop::OnZTG(int32_t kind, const std::string& line) {
  ZtgFields f;
  ParseZTG(line, GpsConnection.Com.DeviceType, f);
  SetStatus(kind, line);
}

void ReceiveLoop::OnZDA(int32_t kind, const std::string& line) {
  ZdaFields f;
  ParseZDA(line, GpsConnection.Com.DeviceType, f);
  SetStatus(kind, line);
}

void ReceiveLoop::OnXTE(int32_t kind, const std::string& line) {
  XteFields f;
  ParseXTE(line, GpsConnection.Com.DeviceType, f);
  SetStatus(kind, line);
}

bool ReceiveLoop::EndOfTransferTick() {
  // A comparison every second tick against the counts of the one before; a
  // change starts the count again, so the transfer ends 5 s after its last
  // new waypoint or RTE sentence.
  if (StableCounter < 5 && !Waypoints.empty() && !RteSentences.empty()) {
    Timer2Tag = Timer2Tag == 1 ? 0 : 1;
    if (Timer2Tag == 0) {
      if (LastWaypointCount == Waypoints.size() && LastRteCount == RteSentences.size()) {
        ++StableCounter;
      } else {
        StableCounter = 0;
        LastWaypointCount = Waypoints.size();
        LastRteCount = RteSentences.size();
      }
    }
  }
  if (StableCounter == 5) {
    StableCounter = 6;
    return true;
  }
  return false;
}

void ReceiveLoop::BuildRoutes() {
  // A transfer: sentences of one count, each number once, in any order; a
  // number the open transfer already holds, or another count, opens the next
  // one. A sentence repeated at once is the same sentence.
  struct Transfer {
    int32_t Total = 0, Last = 0;
    std::map<int32_t, const std::string*> ByNumber;
    bool Complete() const {
      return Total >= 1 && ByNumber.size() == static_cast<size_t>(Total) && ByNumber.begin()->first == 1 &&
             ByNumber.rbegin()->first == Total;
    }
  };
  std::map<std::string, std::vector<Transfer>> byRoute;
  for (const std::string& sentence : RteOrder) {
    // A sentence with its route id and no point is one: the last of a route
    // of 0, 5, 10 ... points.
    if (sentence.rfind("$GPRTE", 0) != 0 || NmeaFieldCount(sentence) < 5) continue;
    const int32_t total = TextToInt(NmeaField(2, sentence)), number = TextToInt(NmeaField(3, sentence));
    std::vector<Transfer>& transfers = byRoute[NmeaField(5, sentence)];
    if (!transfers.empty() && transfers.back().Last == number && *transfers.back().ByNumber[number] == sentence)
      continue;
    if (transfers.empty() || transfers.back().Total != total || transfers.back().ByNumber.count(number) != 0)
      transfers.push_back(Transfer{total, 0, {}});
    transfers.back().Last = number;
    transfers.back().ByNumber[number] = &sentence;
  }
  for (const auto& [id, transfers] : byRoute) {
    auto newest = std::find_if(transfers.rbegin(), transfers.rend(), [](const Transfer& t) { return t.Complete(); });
    std::string collected;
    if (newest != transfers.rend())
      for (const auto& numbered : newest->ByNumber) {
        CollectRTE(collected, *numbered.second, GpsConnection.Com.DeviceType);
        if (collected.empty()) break;  // out of sequence: the message has been shown
      }
    else prompt::Error("Error in sequence of RTE sentences");
    // A route with no complete transfer keeps the route received before.
    if (collected.empty() || collected.find(',') != std::string::npos) continue;
    const std::string text = Replace(collected, '@', '\t');
    // The route id is matched as the whole first item: a text of route "12"
    // must not take the sentences of route "1".
    auto it = std::find_if(Routes.begin(), Routes.end(),
                           [&, &routeId = id](const std::string& r) { return SameRouteId(RouteIdOf(r), routeId); });
    if (it != Routes.end()) *it = text;
    else Routes.push_back(text);
  }
  std::sort(Routes.begin(), Routes.end());
  RteSentences.clear();
  RteOrder.clear();
}

bool SameRouteId(const std::string& a, const std::string& b) {
  if (!rules::AllDigits(a) || !rules::AllDigits(b)) return a == b;
  const size_t za = std::min(a.find_first_not_of('0'), a.size() - 1);
  const size_t zb = std::min(b.find_first_not_of('0'), b.size() - 1);
  return a.compare(za, std::string::npos, b, zb, std::string::npos) == 0;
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

size_t RoutePointsHeld(int32_t deviceType) {
  size_t held = static_cast<size_t>(RoutePointsSent(deviceType, std::numeric_limits<int32_t>::max()));
  if (MaxRoutePoints > 0) held = std::min(held, static_cast<size_t>(MaxRoutePoints));
  return held;
}

rules::RefusedRecords MergeReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes,
                                    std::vector<std::string>* renamed) {
  if (!CurrentWaypoints || !CurrentRoutes) return {};
  // Each received point is the stored point the match takes it for (one of
  // its name, or of a name its name gives, at its place), or a new point: a
  // stored point is never moved. New numbers are above every number a route
  // names, so that a route over a point the load dropped never runs to a
  // received one.
  // A name comes back as the sentence carried it, whole or cut.
  PointMatch match(*CurrentWaypoints, kReceivedNameWidth, true, SentWholeName, PaddedSentName);
  std::unordered_map<std::string, const TWayPointRec*> taken;
  std::vector<TWayPointRec> received;
  for (const std::string& text : waypoints) {
    TWayPointRec node;
    if (!ParseWaypointText(text, node.Data)) continue;
    // A WPL without a name: each gets a default name of its own.
    if (node.Data.Name == kNoName) node.Data.Name.clear();
    node.Data.ChartDatum = -1;
    match.Expect(node);
    received.push_back(node);
  }
  for (const TWayPointRec& node : received) {
    const std::string name = rules::StoredName(node.Data.Name);
    const PointMatch::Result got = match.Take(node);
    // A route names the first point received under that name.
    if (got.Point && !name.empty()) taken.emplace(name, got.Point);
  }
  if (renamed) *renamed = match.Renamed();
  const size_t held = RoutePointsHeld(GpsConnection.Com.DeviceType);
  for (const std::string& text : routes) {
    TRouteRec route;
    ParseRouteText(CurrentWaypoints.get(), route, StoredRouteText(text), &taken);
    if (!route.Points || route.Points->Count == 0 || !rules::ApplyRouteRule(route)) continue;
    // A route the GPS was sent comes back under the number the upload gave
    // it: it is the stored route of its points, whatever its number. The
    // store as it is now: a route replaced before is no longer there.
    if (KnownRoutes(*CurrentRoutes, held).Has(route, false)) continue;
    // One changed on the GPS is the route the upload sent under its number;
    // another, the route of the same name. Updated in place: windows may
    // hold its node.
    const auto nextName = [] {
      const int32_t next = CurrentRoutes->MaxNumber() + 1;
      return (next - 1 < 9 ? "0" : "") + num::FormatInt(next);
    };
    const GpsRoute gps = RouteSentAs(*CurrentRoutes, route.Name);
    TRouteRec* old = gps.Route;
    if (!gps.Sent) {
      if (!rules::AllDigits(route.Name)) route.Name = nextName();
      old = CurrentRoutes->FindByName(route.Name);
    } else if (!old) {
      // The route sent is gone from the store: its number names another.
      route.Name = nextName();
    }
    if (old) {
      // The route sent was cut to what the GPS holds: the points it never
      // held stay behind the ones it gave back, and the GPS now holds as
      // many of its first points as came back.
      if (gps.Sent && old == gps.Route && old->Points) {
        const auto kept = static_cast<int32_t>(std::min(held, static_cast<size_t>(gps.Held)));
        RouteHeldAs(route.Name, route.Points->Count);
        int32_t at = route.Points->MaxKey();
        int32_t position = 0;
        for (int32_t k = 1; k <= old->Points->MaxKey(); ++k)
          if (const IntListNode* n = old->Points->FindKey(k); n && ++position > kept) route.Points->Add(++at, n->Value);
        // The same edit received again.
        if (!IntListsDiffer(old->Points.get(), route.Points.get())) continue;
      }
      old->Points = std::move(route.Points);
    } else {
      route.Number = CurrentRoutes->MaxNumber() + 1;
      CurrentRoutes->Add(route);
    }
    CurrentRoutes->SetModified();
  }
  // Recomputed, not added onto the counts of before.
  CurrentWaypoints->ResetRouteUseCounts();
  CurrentRoutes->UpdateBoundsAndUseCounts(CurrentWaypoints.get());
  if (match.AddedCount() > 0) CurrentWaypoints->SetModified();
  return match.Refused();
}

bool StoreReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes, bool& received) {
  if (!received) return false;
  if (waypoints.empty()) {
    prompt::Info("No data to store");
    return false;
  }
  if (!ProjectOpen) {
    if (!(ReceiveProject.NewProject ? ReceiveProject.NewProject() : NewProject())) return false;
    ProjectOpen = true;
    const std::string file = CurrentProject.projectfile;
    if (ReceiveProject.ShowProject)
      ReceiveProject.ShowProject("project : " + std::filesystem::path(file).filename().string());
    // The new project's stores are used; made only when it has none.
    if (!CurrentWaypoints || !CurrentRoutes) {
      ProjectDataFile = std::filesystem::path(file).replace_extension(".WQD").string();
      CurrentWaypoints = std::make_unique<TWayPointClass>(false, ProjectDataFile, 0);
      CurrentRoutes = std::make_unique<TRouteClass>(false, ProjectDataFile, 0);
    }
  }
  std::vector<std::string> renamed;
  const rules::RefusedRecords refused = MergeReceived(waypoints, routes, &renamed);
  if (refused.Count() > 0)
    prompt::Info(refused.Text("waypoints") + "\r\rThey are not stored: closing the window asks before they are lost.");
  if (!renamed.empty())
    prompt::Info(
        PointMatch::ListText(renamed, " received under a new name, a stored point of that name lies elsewhere"));
  if (!prompt::AskYesNoDestructive(
          "Data will be added to your database,existing data will be\rreplaced by the received data "
          "from the GPS.\r\rDo want to continue?"))
    return false;
  // The project's save writes the data file whole in one atomic save and
  // reports a failure itself.
  const bool saved = ReceiveProject.SaveProject ? ReceiveProject.SaveProject() : SaveProject(true);
  // What was refused is still unstored.
  if (saved && refused.Count() == 0) received = false;
  return saved;
}
